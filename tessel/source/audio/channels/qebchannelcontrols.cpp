/*
 * Implements the small controls of a channel strip (menus, switches, faders, gain knob and meters)
 * and the functions that create them from skin templates. An initializer object is given
 * registerClasses, which tells UIWizard which creator belongs to which class name. A creator reads
 * bitmaps, offset and style from the template node, usually finds its value in the controller
 * under the node's name, and returns null when something it requires is missing. The controls then
 * show and change that value, looking through a proxy where they need the concrete type behind it.
 * Bitmaps held here are reference counted, and extra values a control watches are forgotten once
 * they report kDestroyed.
 */
#include "audio/channels/qebchannelcontrols.h"

#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebvolumelaw.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/umenuvalue.h"
#include "model/devices/channels/pmixerchannel.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// A bound value proxy stands for its target.
UValue* controlsTargetOf(UValue* value)
{
    // Looks through one proxy only. A proxy without a target is returned itself, so the result is
    // null only for a null argument.
    if (value && value->isA("UValueProxy"))
        if (UValue* target = static_cast<UValueProxy*>(value)->getTarget()) return target;
    return value;
}

void controlsRetain(UBitmap* bitmap)
{
    if (bitmap) bitmap->addRef();
}

// Takes the pointer by reference to clear it, so that releasing the same member twice gives up
// only one reference.
void controlsRelease(UBitmap*& bitmap)
{
    if (bitmap) bitmap->release();
    bitmap = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// QEBMenuControl

QEBMenuControl::QEBMenuControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap, const UPoint& at)
    : UControl(frame, nullptr, value), background(bitmap), offset(at)
{
    // The control holds its own reference, which the destructor gives back.
    controlsRetain(background);
}

// The copy shares the bitmap and needs a reference of its own, since both destructors release one.
QEBMenuControl::QEBMenuControl(const QEBMenuControl& other)
    : UControl(other), background(other.background), textFont(other.textFont), offset(other.offset),
      textAlignment(other.textAlignment), textInvisible(other.textInvisible), showFirst(other.showFirst)
{
    controlsRetain(background);
}

QEBMenuControl::~QEBMenuControl()
{
    controlsRelease(background);
}

bool QEBMenuControl::notify(FMessage& message)
{
    // Wheel messages are reported as handled and go no further, so turning the wheel over a menu
    // does not reach UControl.
    if (message.isMessage("Wheel")) return true;
    return UControl::notify(message);
}

// An empty result means that draw paints the background alone. That happens without a value, with
// the text switched off, and at the first state when showFirst is off.
Veltraxon::String QEBMenuControl::shownText() const
{
    Veltraxon::String text;
    UValue* value = getValue();
    if (!value || textInvisible) return text;
    if (!showFirst && isAtFirst(*value)) return text;
    value->toString(text);
    return text;
}

// Asked by shownText. The bus menu below replaces this test, since its first state is told by the
// bus id and not by the minimum.
bool QEBMenuControl::isAtFirst(const UValue& value) const
{
    return value.getValue() == value.getMin();
}

bool QEBMenuControl::draw(const Veltraxon::Rect& /*update*/)
{
    UDrawPort port(this);
    URect area;
    getLocalRect(area);
    // The offset picks the part of the bitmap to show, at the control's own size. With offset (0,
    // 20) and a control of 60 by 18, the source is (0, 20, 60, 38).
    if (background)
        port.drawBitmapRect(background, Veltraxon::Rect(offset.x, offset.y, offset.x + area.getWidth(),
                                                        offset.y + area.getHeight()),
                            area, 0);
    Veltraxon::String text = shownText();
    if (text.isEmpty()) return true;
    text.toWideString();
    port.setFont(textFont);
    port.drawString(text.text16(), area, textAlignment, 0);
    return true;
}

// Offers every state of the value as a menu item, numbered from 0. For a range of 3 to 6 with 5
// current, the items are 0 to 3, the menu opens at item 2, and choosing item 3 sets 6. The value
// is stepped through its whole range to collect the texts, so this suits short ranges.
bool QEBMenuControl::onMouseDown(const Veltraxon::Point& /*where*/)
{
    UValue* value = getValue();
    if (!value) return false;
    const int32 minimum = value->getMin();
    const int32 maximum = value->getMax();
    const int32 current = value->getValue();
    // The texts of every state, taken from the value itself without telling
    // anyone.
    const bool notifying = value->isNotifyEnabled();
    // Dependents must not see the states passed through below. The former setting is kept, so a
    // value that was already silent stays silent.
    value->enableNotify(false);
    UMenu menu;
    for (int32 i = minimum; i <= maximum; ++i)
    {
        value->setValue(i);
        Veltraxon::String text;
        value->toString(text);
        text.toWideString();
        menu.addCommandItem(text.text16(), i - minimum, nullptr);
    }
    // The old state goes back before notification is restored. The other way round, dependents
    // could hear of this reset.
    value->setValue(current);
    value->enableNotify(notifying);
    Veltraxon::Point corner(0, 0);
    localToGlobal(corner);
    const int32 chosen = menu.popup(UPoint(corner.x, corner.y), current - minimum);
    // A negative result means nothing was chosen. The state from before the click is then put back
    // if the value changed while the menu was open.
    if (chosen >= 0)
        value->setValueAndUpdate(minimum + chosen);
    else if (value->getValue() != current)
        value->setValue(current);
    return true;
}

// ---------------------------------------------------------------------------
// QEBChannelBusMenuControl

QEBChannelBusMenuControl::QEBChannelBusMenuControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap,
                                                   const UPoint& at)
    : QEBMenuControl(frame, value, bitmap, at)
{
    // The role can only be read from the routing value itself, so a proxy is looked through first.
    // A send without a bus shows no text; other roles, and values that are no bus value, show
    // their first state too.
    UValue* routing = controlsTargetOf(value);
    const bool send = routing && routing->isA("QEBBusValue") &&
                      static_cast<QEBBusValue*>(routing)->getRole() == QEBBusValue::kSend;
    setShowFirst(!send);
}

bool QEBChannelBusMenuControl::isAtFirst(const UValue& value) const
{
    // The cast only satisfies controlsTargetOf, which takes a non-const pointer; nothing is
    // changed here. For a bus value the first state is bus id 0, wherever its minimum lies.
    UValue* routing = controlsTargetOf(const_cast<UValue*>(&value));
    if (routing && routing->isA("QEBBusValue")) return static_cast<QEBBusValue*>(routing)->getBusId() == 0;
    return QEBMenuControl::isAtFirst(value);
}

// Opens the menu the routing value builds, or, with the command key held, selects the channel that
// owns the current bus. A value that is no QEBBusValue gets the plain list of states from the base
// class.
bool QEBChannelBusMenuControl::onMouseDown(const Veltraxon::Point& where)
{
    UValue* bound = controlsTargetOf(getValue());
    if (!bound || !bound->isA("QEBBusValue")) return QEBMenuControl::onMouseDown(where);
    auto* routing = static_cast<QEBBusValue*>(bound);
    const bool command = (UController::instance().getModifiers() & UController::kCommand) != 0;
    // Each link has to be there: a bus, the mixer and a channel owning that bus. If one is
    // missing, the click goes on to open the menu as usual.
    if (!noSelectBus && command)
        if (QebOpBus* bus = routing->getBus())
            if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
                if (QEBChannel* owner =
                        mixer->findChannelWithBus(bus, routing->getRole() != QEBBusValue::kTrackInput))
                {
                    if (FMessenger* messenger = FMessenger::instance())
                    {
                        auto* message = new FMessage(QEBMixerDevice::kChangeSelectionChannel);
                        message->setObject("QEBChannel", owner, 0);
                        messenger->postMessage(static_cast<CmObject*>(mixer), message, false);
                    }
                    // Once an owner is found the click is used up, even if there was no messenger
                    // to carry the request.
                    return true;
                }
    // The menu is counted and released right after the pop-up, so the choice is carried out of it
    // in the two integers.
    auto* menu = new UMenu(nullptr, 1024);
    routing->buildMenu(*menu, -1, true);
    Veltraxon::Point corner(0, getHeight());
    localToGlobal(corner);
    int32 tag = -1;
    const int32 chosen = menu->popup(UPoint(corner.x, corner.y), -1, &tag, routing->getValue());
    menu->release();
    // The returned position only tells that something was chosen. The value is set from the item's
    // tag.
    if (chosen >= 0) routing->setValueAndUpdate(tag);
    return true;
}

// ---------------------------------------------------------------------------
// QebFxTypeMenu

bool QebFxTypeMenu::onMouseDown(const Veltraxon::Point& /*where*/)
{
    UValue* bound = getValue();
    if (!bound) return false;
    // The value bound to the control decides whether it is enabled, not the target behind a proxy.
    // A disabled menu swallows the click without opening.
    if (!bound->isEnabled()) return true;
    UValue* target = controlsTargetOf(bound);
    if (!target || !target->isA("UMenuValue")) return false;
    auto* menuValue = static_cast<UMenuValue*>(target);
    // The menu and the value may go while the pop-up runs.
    menuValue->retain();
    // Has to come before getMenu, so that the menu fetched is the prepared one.
    menuValue->prepareMenu();
    if (UMenu* menu = menuValue->getMenu())
    {
        menu->retain();
        menu->setFlag(UMenuItem::kFixedMnemonic, true);
        Veltraxon::Point corner(0, getHeight());
        localToGlobal(corner);
        const int32 current = menuValue->getValue();
        UCommandMenuItem* marked = menuValue->itemOfValue(current);
        // The tick is lent to the item for this pop-up and taken back afterwards.
        if (marked) marked->setChecked(true);
        int32 tag = 0;
        const int32 chosen = menu->popup(UPoint(corner.x, corner.y), -1, &tag,
                                         marked ? marked->getTag() : UMenu::kNoInitialTag);
        // The menu may have been rebuilt while it was open, leaving marked pointing at an item
        // that is gone. The item is looked up again and only the pointers are compared before
        // marked is used.
        if (marked && menuValue->itemOfValue(current) == marked) marked->setChecked(false);
        if (chosen >= 0)
        {
            // Depending on the value, its number is either the item's tag or its position in the
            // menu.
            const int32 entry = menuValue->usesTags() ? tag : chosen;
            // Widens the range first so that the entry lies inside it: with a maximum of 10 and a
            // tag of 14, the maximum becomes 14 before 14 is set.
            if (entry > menuValue->getMax()) menuValue->setMax(entry);
            menuValue->setValueAndUpdate(entry);
        }
        menu->release();
    }
    // The entries made for this pop-up go.
    menuValue->menuClosed();
    // Balances the retain above. The value may end here, so nothing may use it afterwards.
    menuValue->release();
    return true;
}

// ---------------------------------------------------------------------------
// QEBSoloControl

QEBSoloControl::QEBSoloControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap, UValue* defeat)
    : USwitch(frame, value, bitmap, 257)
{
    follow(defeat);
}

QEBSoloControl::~QEBSoloControl()
{
    // Leaves the value's list of dependents, which would otherwise keep a pointer to a destroyed
    // control.
    follow(nullptr);
}

// Moves the registration from the old value to the new one, so the control is listed with one
// defeat value at most. Null only detaches.
void QEBSoloControl::follow(UValue* value)
{
    if (soloDefeat) soloDefeat->removeDependent(this);
    soloDefeat = value;
    if (soloDefeat) soloDefeat->addDependent(this);
}

void QEBSoloControl::update(CmObject* sender, int32 message)
{
    // The null test matters because soloDefeat may be null as well, and a message without a sender
    // would then match it.
    if (sender && sender == soloDefeat)
    {
        if (message == UValue::kDestroyed)
        {
            // Going away: it may not be called again.
            soloDefeat = nullptr;
            return;
        }
        // Repainting is enough, since draw reads the defeat value itself.
        invalidate();
        return;
    }
    USwitch::update(sender, message);
}

bool QEBSoloControl::draw(const Veltraxon::Rect& update)
{
    // Worked out afresh at every draw, so the defeated look needs no state kept in step elsewhere.
    setFlag(kDefeatedLook, soloDefeat && soloDefeat->getValue() != 0);
    return USwitch::draw(update);
}

// ---------------------------------------------------------------------------
// QebTalkbackControl

QebTalkbackControl::QebTalkbackControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap)
    : USwitch(frame, value, bitmap, 257)
{
}

bool QebTalkbackControl::onMouseDown(const Veltraxon::Point& where)
{
    UValue* value = getValue();
    if (!value) return false;
    // Read before the base class handles the press, which may change the value. Only a press that
    // finds the switch off records its time; one that finds it on stores -1.
    pressTime = value->getValue() == value->getMin() ? UController::getSystemTime() : -1;
    return USwitch::onMouseDown(where);
}

// Makes a long press momentary: a switch that was off when pressed goes off again if it was held
// longer than kHoldMilliseconds. The comparison is strict, so a press of exactly that length
// leaves the value alone, as a shorter one does.
void QebTalkbackControl::releaseTalkback()
{
    UValue* value = getValue();
    // An unarmed press counts as one long past: a latched switch goes off.
    if (value && UController::getSystemTime() - pressTime > kHoldMilliseconds &&
        value->getValue() != value->getMin())
        value->setValueAndUpdate(value->getMin());
    pressTime = -1;
}

bool QebTalkbackControl::onMouseUp(const Veltraxon::Point& where)
{
    releaseTalkback();
    return USwitch::onMouseUp(where);
}

bool QebTalkbackControl::onMouseLeave(const Veltraxon::Point& where)
{
    releaseTalkback();
    return USwitch::onMouseLeave(where);
}

// ---------------------------------------------------------------------------
// QebChanFaderControl

QebChanFaderControl::QebChanFaderControl(const Veltraxon::Rect& frame, int32 style, UValue* value,
                                         UBitmap* handle, UBitmap* frozen, UBitmap* background,
                                         const UPoint& offset, UValue* freeze)
    : UBitmapSlider(frame, style, value, handle, background, offset), normalHandle(handle),
      frozenHandle(frozen), freezeValue(freeze)
{
    // Only one of the two handles is installed in the slider at a time, so the control keeps both
    // alive itself to be able to switch between them.
    controlsRetain(normalHandle);
    controlsRetain(frozenHandle);
    if (freezeValue) freezeValue->addDependent(this);
    // Without this, a channel already frozen when its fader is built would show the normal handle
    // until the next change.
    showHandle();
}

QebChanFaderControl::~QebChanFaderControl()
{
    // The pointer is null if the freeze value went first, since update clears it on kDestroyed.
    if (freezeValue) freezeValue->removeDependent(this);
    controlsRelease(normalHandle);
    controlsRelease(frozenHandle);
}

void QebChanFaderControl::showHandle()
{
    // Without a freeze value the normal handle is used.
    setHandleBitmap(freezeValue && freezeValue->getValue() != 0 ? frozenHandle : normalHandle);
}

void QebChanFaderControl::update(CmObject* sender, int32 message)
{
    // Messages from the freeze value concern the handle alone and are not passed to the slider.
    // When that value goes away, the handle stays as it was last shown.
    if (sender && sender == freezeValue)
    {
        if (message == UValue::kDestroyed)
            freezeValue = nullptr;
        else
            showHandle();
        return;
    }
    UBitmapSlider::update(sender, message);
}

// ---------------------------------------------------------------------------
// QEBInputGain

bool QEBInputGain::onMouseDown(const Veltraxon::Point& where)
{
    // Any one of the three keys is enough to turn the knob. A plain click is reported as not
    // handled and leaves the gain alone.
    const int32 keys = UController::instance().getModifiers();
    if ((keys & (UController::kShift | UController::kOption | UController::kCommand)) == 0) return false;
    return UBitmapKnob::onMouseDown(where);
}

// ---------------------------------------------------------------------------
// QebChanRemotedControl

QebChanRemotedControl::QebChanRemotedControl(const Veltraxon::Rect& frame, UValue* value)
    : USwitchBase(frame, value, nullptr, 0), lineColor("trackListLine", UColor::kGray50)
{
}

// Paints only while its value is not 0; otherwise the area is left as it is. The line runs down
// the last column inside the control, at x = 9 for a width of 10.
bool QebChanRemotedControl::draw(const Veltraxon::Rect& /*update*/)
{
    UValue* value = getValue();
    if (!value || value->getValue() == 0) return true;
    UDrawPort port(this);
    URect area;
    getLocalRect(area);
    port.setFillColor(UColor::kWhite);
    port.fillRect(area);
    port.setPen(UPen(lineColor));
    port.moveTo(Veltraxon::Point(area.getWidth() - 1, 0));
    port.lineTo(Veltraxon::Point(area.getWidth() - 1, area.getHeight() - 1));
    return true;
}

// ---------------------------------------------------------------------------
// The meters

float QebMeterBitmapScale::deflectionOf(UValue* value)
{
    // Only a UFloatValue can be measured; anything else, a missing value included, reads as 0. The
    // level and its maximum both pass through here, so they share one scale.
    UValue* level = controlsTargetOf(value);
    if (!level || !level->isA("UFloatValue")) return 0.0f;
    return static_cast<float>(QebVolumeLaw::meterDeflection(static_cast<UFloatValue*>(level)->getFloat()));
}

float QebMeterBitmapScale::getLevel()
{
    return deflectionOf(getValue());
}

float QebMeterBitmapScale::getMaximumLevel()
{
    return deflectionOf(getMaximumValue());
}

QebMeterScale::QebMeterScale(const Veltraxon::Rect& frame, UValue* value, UBitmap* meter, UBitmap* background,
                             const UPoint& at)
    : UControl(frame, nullptr, value), meterBitmap(meter), backgroundBitmap(background), offset(at)
{
    controlsRetain(meterBitmap);
    controlsRetain(backgroundBitmap);
    rebuild();
}

QebMeterScale::QebMeterScale(const QebMeterScale& other)
    : UControl(other), meterBitmap(other.meterBitmap), backgroundBitmap(other.backgroundBitmap),
      offset(other.offset), small(other.small)
{
    controlsRetain(meterBitmap);
    controlsRetain(backgroundBitmap);
}

QebMeterScale::~QebMeterScale()
{
    // The bars go first, because they were given the bitmaps released below.
    removeAllViews();
    controlsRelease(meterBitmap);
    controlsRelease(backgroundBitmap);
}

void QebMeterScale::setValue(UValue* value)
{
    // The base class has to take the new value first, as rebuild reads it back through getValue.
    UControl::setValue(value);
    rebuild();
}

void QebMeterScale::update(CmObject* sender, int32 message)
{
    UControl::update(sender, message);
    // The value's number is the count of bars, so a change in it calls for a new layout, not just
    // a repaint.
    if (sender && sender == getValue() && message == 1) rebuild();
}

// Replaces all bars by a fresh row, one for each channel, laid out to fit the width. The old bars
// go before any check, so without a value, a positive count or a PMixerChannel as the value's
// owner the meter stays empty.
void QebMeterScale::rebuild()
{
    UValue* value = getValue();
    removeAllViews();
    if (!value) return;
    // The channel count is the meter's own, whatever a proxy copied of it.
    int32 n = controlsTargetOf(value)->getValue();
    const int32 w = getWidth();
    Veltraxon::Rect r(0, 0, w, getHeight());
    CmObject* ownerObject = controlsTargetOf(value)->getOwner();
    PMixerChannel* owner =
        ownerObject && ownerObject->isA("PMixerChannel") ? static_cast<PMixerChannel*>(ownerObject) : nullptr;
    UValue* all = nullptr;
    UValue* allMax = nullptr;
    // With more channels than pixels, or in the small form, one bar shows the sum instead,
    // provided the owner has an "allMeter" value. Six channels in a width of 4 become one bar.
    // Without that value the count stays as it was.
    if ((n > w || small) && owner)
        if ((all = owner->findValueByPath("allMeter")))
        {
            n = 1;
            allMax = owner->findValueByPath("allMeterMax");
        }
    if (n <= 0) return;

    UPoint p(offset.x, offset.y);
    // One or two bars are set in from the edges, and p.x moves by the same amount so that the
    // bitmap stays in line with the frame.
    if (n == 1 && w > 7)
    {
        r.left += 3, r.right -= 3;
        p.x += 3;
    }
    else if (n == 2)
    {
        r.left += 2, r.right -= 2;
        p.x += 2;
    }
    const int32 gaps = n - 1;
    int32 width = r.getWidth();
    int32 left = r.left;
    int32 m = 0;
    int32 s = 0;
    if (width > 20)
    {
        if (n == 1)
        {
            // Narrows a single bar to the width each bar of a pair would have. A control 30 wide
            // leaves 24 after the inset; (24 - 3) / 2 is 10, so d is 7 and the bar's space runs
            // from 10 to 20.
            const int32 d = (width - (width - 3) / 2) / 2;
            r.left += d, r.right -= d;
            p.x += d;
            width = r.getWidth();
            left = r.left;
        }
        // m is the width of a bar and s the step from one bar to the next, here with gaps of 3.
        // Two bars in a control 30 wide share 26 pixels: m is (26 - 3 - 1) / 2 = 11 and s is 14.
        m = (width - 3 * gaps - 1) / n;
        s = m + 3;
        // Bars this thin give up a pixel of each gap. Eight bars in 30 pixels first get a width of
        // 1, then (30 - 14) / 8 = 2 with a step of 4, which fills the 30 exactly.
        if (m <= 2)
        {
            m = (width - 2 * gaps) / n;
            s = m + 2;
        }
    }
    else if (n > 2)
    {
        // Narrow meters have gaps of one pixel, and none at all if the bars would vanish. Six bars
        // in 10 pixels give (10 - 5) / 6 = 0, so they become 10 / 6 = 1 wide and touch.
        m = (width - gaps) / n;
        s = m + 1;
        if (m == 0)
        {
            m = width / n;
            s = m;
        }
    }
    else
    {
        m = (width - gaps) / n;
        s = m + 1;
    }
    // The whole row from the first bar to the end of the last. What integer division left over is
    // split, so the row sits in the middle.
    const int32 span = gaps * s + m;
    const int32 x0 = left + (width - span) / 2;
    if (!owner) return;
    for (int32 i = 0; i < n; ++i)
    {
        const int32 x = x0 + i * s;
        // A bar is at least one pixel wide, even when there are more bars than pixels and m is 0.
        const Veltraxon::Rect frame(x, 0, x + (m > 0 ? m : 1), getHeight());
        UValue* level = all;
        UValue* maximum = allMax;
        // Each channel has its own pair of values, counted from 0: the first bar takes "meter0"
        // and "meterMax0".
        if (!all)
        {
            char path[32];
            std::snprintf(path, sizeof path, "meter%d", i);
            level = owner->findValueByPath(path);
            std::snprintf(path, sizeof path, "meterMax%d", i);
            maximum = owner->findValueByPath(path);
        }
        // p.x already contains the inset, so left is taken off again. Each bar thus shows the part
        // of the bitmap that lies at its own place: with offset 0, the second of two bars at x =
        // 16 reads from column 16.
        const UPoint at(frame.left - left + p.x, p.y);
        addView(new QebMeterBitmapScale(frame, level, maximum, UBitmapScale::kVertical, meterBitmap,
                                        backgroundBitmap, at));
    }
}

bool QebMeterScale::onMouseDown(const Veltraxon::Point& /*where*/)
{
    // The hold setting belongs to the mixer, so a click on one meter toggles it for the mixer and
    // not for this channel alone.
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
        if (UValue* hold = mixer->getParameterByTag(PMixerDevice::kMeterHoldTag))
            hold->setValueAndUpdate(hold->getValue() == 0 ? 1 : 0);
    return true;
}

// ---------------------------------------------------------------------------
// The element creators

namespace
{

// Gives null for a missing node, attribute or name. Creators that insist on a bitmap rely on this:
// past their check, the node is known to exist.
UBitmap* controlsBitmap(FViewNode* node, const char* attribute)
{
    const char* name = node ? node->getAttribute(attribute) : nullptr;
    if (!name || !*name) return nullptr;
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description ? description->getBitmap(name, true) : nullptr;
}

UPoint controlsOffset(FViewNode* node)
{
    int x = 0;
    int y = 0;
    const char* text = node ? node->getAttribute("offset") : nullptr;
    // Both numbers must be readable. "12,40" gives (12, 40), while "12" alone gives (0, 0) and not
    // (12, 0).
    if (!text || std::sscanf(text, "%d,%d", &x, &y) != 2) return UPoint(0, 0);
    return UPoint(x, y);
}

bool controlsStyleHas(FViewNode* node, const char* word)
{
    const char* style = node ? node->getAttribute("style") : nullptr;
    // Finds the word anywhere in the attribute, also inside a longer one: asking for "invisible"
    // succeeds for "textinvisible" too.
    return style && std::strstr(style, word);
}

UValue* controlsValue(FViewNode* node, IController* controller)
{
    // The node's name doubles as the name of the value, so renaming a node in a template binds it
    // to another value.
    return node && controller ? controller->getValue(node->getName().c_str()) : nullptr;
}

UView* controlsSolo(FViewNode* node, IController* controller)
{
    UBitmap* bitmap = controlsBitmap(node, "bitmap");
    UValue* defeat = controller ? controller->getValue("soloDefeat") : nullptr;
    // The solo button is not built without a defeat value to follow. Its own value is not checked
    // here.
    if (!bitmap || !defeat) return nullptr;
    return new QEBSoloControl(node->getRect(), controlsValue(node, controller), bitmap, defeat);
}

UView* controlsBusMenu(FViewNode* node, IController* controller)
{
    UValue* value = controlsValue(node, controller);
    // A value can only come from an existing node, so this test also covers the use of the node
    // below.
    if (!value) return nullptr;
    auto* menu = new QEBChannelBusMenuControl(node->getRect(), value, controlsBitmap(node, "bitmap"),
                                              controlsOffset(node));
    if (controlsStyleHas(node, "textinvisible")) menu->setTextInvisible(true);
    if (controlsStyleHas(node, "noSelectBus")) menu->setNoSelectBus(true);
    return menu;
}

UView* controlsFxTypeMenu(FViewNode* node, IController* controller, bool showFirst)
{
    UValue* value = controlsValue(node, controller);
    if (!value) return nullptr;
    auto* menu = new QebFxTypeMenu(node->getRect(), value, controlsBitmap(node, "bitmap"), controlsOffset(node));
    if (controlsStyleHas(node, "invisible")) menu->setTextInvisible(true);
    menu->setShowFirst(showFirst);
    return menu;
}

// This function and the next exist because a registered creator takes only a node and a
// controller, which leaves no room for the flag.
UView* controlsFxType(FViewNode* node, IController* controller)
{
    return controlsFxTypeMenu(node, controller, false);
}

UView* controlsFxTypeWithFirst(FViewNode* node, IController* controller)
{
    return controlsFxTypeMenu(node, controller, true);
}

UView* controlsInputGain(FViewNode* node, IController* controller)
{
    UBitmap* handle = controlsBitmap(node, "handle");
    UBitmap* background = controlsBitmap(node, "background");
    if (!handle || !background) return nullptr;
    return new QEBInputGain(node->getRect(), 0, controlsValue(node, controller), handle, background,
                            controlsOffset(node));
}

// The fader background a skin leaves out.
UBitmap* controlsFaderBackground(FViewNode* node)
{
    if (UBitmap* background = controlsBitmap(node, "background")) return background;
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description ? description->getBitmap("bmFaderNoBackgroundFaker", true) : nullptr;
}

UView* controlsFader(FViewNode* node, IController* controller)
{
    UBitmap* handle = controlsBitmap(node, "bitmap");
    UBitmap* frozen = controlsBitmap(node, "bitmap2");
    UValue* value = controlsValue(node, controller);
    UValue* freeze = controller ? controller->getValue("freeze") : nullptr;
    // A channel fader needs the second handle and a "freeze" value from the controller. The studio
    // fader below asks for neither and is a plain slider.
    if (!handle || !frozen || !value || !freeze) return nullptr;
    const int32 style = controlsStyleHas(node, "horizontal") ? USlider::kHorizontal : USlider::kVertical;
    return new QebChanFaderControl(node->getRect(), style, value, handle, frozen, controlsFaderBackground(node),
                                   controlsOffset(node), freeze);
}

UView* controlsStudioFader(FViewNode* node, IController* controller)
{
    UBitmap* handle = controlsBitmap(node, "bitmap");
    UValue* value = controlsValue(node, controller);
    if (!handle || !value) return nullptr;
    const int32 style = controlsStyleHas(node, "horizontal") ? USlider::kHorizontal : USlider::kVertical;
    return new UBitmapSlider(node->getRect(), style, value, handle, controlsFaderBackground(node),
                             controlsOffset(node));
}

UView* controlsRemoted(FViewNode* node, IController* controller)
{
    auto* marker = new QebChanRemotedControl(node->getRect(), controlsValue(node, controller));
    // An attachment of 0 counts as not given and leaves the control's default in place.
    if (node->getAttach()) marker->setAttachment(uint16(node->getAttach()));
    return marker;
}

UView* controlsTalkback(FViewNode* node, IController* controller)
{
    UBitmap* bitmap = controlsBitmap(node, "bitmap");
    if (!bitmap) return nullptr;
    return new QebTalkbackControl(node->getRect(), controlsValue(node, controller), bitmap);
}

// Hands over the registration function. It has to have run before a template naming one of these
// classes is built.
FInitializer gChannelControlsInitializer(&QebChannelControls::registerClasses, "QEBControls");

} // namespace

// Only the meter bitmap is required. Without a value the meter is still made, but holds no bars
// until setValue gives it one.
UView* QebChannelControls::createMeter(FViewNode* node, IController* controller)
{
    UBitmap* meter = controlsBitmap(node, "bitmap");
    if (!meter) return nullptr;
    return new QebMeterScale(node->getRect(), controlsValue(node, controller), meter,
                             controlsBitmap(node, "background"), controlsOffset(node));
}

UView* QebChannelControls::createMeterSmall(FViewNode* node, IController* controller)
{
    UView* made = createMeter(node, controller);
    // The class is checked before the cast, and a view of another kind is released here because
    // nobody else has received it.
    if (!made || !made->isA("QebMeterScale"))
    {
        if (made) made->releaseRef();
        return nullptr;
    }
    auto* meter = static_cast<QebMeterScale*>(made);
    meter->setSmall(true);
    // The constructor laid the bars out before the small form was set, so they have to be built
    // again.
    meter->rebuild();
    return meter;
}

// The strings are the names templates use, and they need not match a class here: "QebMeter" makes
// a QebMeterScale and "QebStudioFaderControl" a plain UBitmapSlider. Changing a string cuts off
// the templates that use it.
void QebChannelControls::registerClasses()
{
    UIWizard::registerControlClass("QebSoloControl", &controlsSolo);
    UIWizard::registerControlClass("QebChannelBusMenuControl", &controlsBusMenu);
    UIWizard::registerControlClass("QebMeter", &createMeter);
    UIWizard::registerControlClass("QebMeterSmall", &createMeterSmall);
    UIWizard::registerControlClass("QebInputGain", &controlsInputGain);
    UIWizard::registerControlClass("QebChanFaderControl", &controlsFader);
    UIWizard::registerControlClass("QebFxTypeMenu", &controlsFxType);
    UIWizard::registerControlClass("QebFxTypeMenuWithFirst", &controlsFxTypeWithFirst);
    UIWizard::registerControlClass("QebStudioFaderControl", &controlsStudioFader);
    UIWizard::registerControlClass("QebChanRemotedControl", &controlsRemoted);
    UIWizard::registerControlClass("QebTalkbackControl", &controlsTalkback);
}
