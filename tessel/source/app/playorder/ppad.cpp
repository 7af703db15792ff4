/*
 * Keeps one pad's values in step with its receiver, its blink timer and its skin view, and passes
 * application keys to a list of receivers. Changes of the pad button and the menu come in through
 * update() and go out as calls on the receiver; menu picks and restored assignments both pass
 * through setAssignment(). The activity comes the other way: setActivity() stores it and starts or
 * stops the timer whose messages notify() turns into blink phases. The keyboard view hooks itself
 * into the input routing when it is attached inside a window and unhooks when removed or
 * destroyed.
 */
#include "app/playorder/ppad.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/controller/uinputrouting.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ucolor.h"
#include "gui/menus/umenu.h"
#include "gui/values/ucolorvalue.h"
#include "gui/values/umenuvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"

#include <algorithm>

namespace PlayOrder
{

namespace
{

// The menu value takes over a reference: this one is the value's own.
UMenu* heldMenu(UMenu* menu)
{
    if (menu) menu->retain();
    return menu;
}

} // namespace

UPadMenuValue::UPadMenuValue(UMenu* menu) : UMenuValue(heldMenu(menu))
{
}

void UPadMenuValue::decrement()
{
    stepOver(+1);
}

void UPadMenuValue::increment()
{
    stepOver(-1);
}

// Walks from the current entry in one direction until it meets an enabled item that is no
// separator. Where leafAt() gives no item the walk ends and the value stays as it was. With only A
// and C enabled and the value at 0, decrement() passes the disabled 1 and lands on 2.
void UPadMenuValue::stepOver(int32 direction)
{
    int32 position = 0;
    if (usesTags())
    {
        // A tag is no position, so the entry that carries it is looked up first; without one there
        // is nowhere to step from.
        if (!findLeaf(getValue(), &position)) return;
    }
    else
        position = getValue();
    for (position += direction;; position += direction)
    {
        UCommandMenuItem* item = leafAt(position);
        if (!item) return;
        if (item->isSeparator() || !item->isEnabled()) continue;
        editValue(usesTags() ? item->getTag() : position);
        return;
    }
}

PPad::PPad(IPadReceiver* receiver, UMenu* menu) : receiver(receiver), menu(menu)
{
    values = new UValueContainer;
    values->addBoolValue(this, kPadTag, "pad");
    auto* assignment = new UPadMenuValue(menu);
    // Unassigned is 27; a plain 0 would mean the letter A.
    assignment->setValue(kNone);
    values->addValue(assignment, this, kMenuTag, "padMenu");
    values->addValue(new UColorValue, this, kColorTag, "padColor");
    values->addStringValue(this, kLabelTag, "padLabel");
    values->addStringValue(this, kRemoteTag, "padRemote");
    values->addBoolValue(this, kAssignedTag, "padAssigned");
    values->addIntValue(kIdle, kQueued, this, kActivityTag, "padActivity");
    values->addBoolValue(this, kBlinkerTag, "padBlinker");
    setColor(UColor(32));
}

PPad::~PPad()
{
    // The timer and the pad view both refer back to this pad, so both ties are cut before the
    // values go.
    stopBlinking();
    forgetPadView();
    values->releaseRef();
}

void PPad::stopBlinking()
{
    if (!blinkTimer) return;
    // The receiver is cleared first so that no further tick reaches the pad through this timer.
    // The null pointer afterwards is what isBlinking() and setActivity() read as not blinking.
    blinkTimer->clearReceiver();
    UTimer::destroy(blinkTimer);
    blinkTimer = nullptr;
}

void PPad::forgetPadView()
{
    if (!padView) return;
    padView->removeDependent(this);
    padView = nullptr;
}

UValue* PPad::own(int32 tag) const
{
    return values->findValueByTag(tag);
}

int32 PPad::getAssignment() const
{
    UValue* assignment = own(kMenuTag);
    return assignment ? assignment->getValue() : -1;
}

// Also called by update() with the value the menu already holds, to bring the assigned flag and
// the receiver up to date after a pick.
void PPad::setAssignment(int32 index)
{
    if (UValue* assignment = own(kMenuTag)) assignment->setValue(index);
    // Stop counts as assigned: 26 gives 1, and 27 alone gives 0.
    if (UValue* assigned = own(kAssignedTag)) assigned->setValue(index != kNone ? 1 : 0);
    if (receiver) receiver->padAssignmentChanged(this);
}

void PPad::setLabel(const char16* text)
{
    if (UValue* label = own(kLabelTag); label && label->isA("UStringValue"))
        static_cast<UStringValue*>(label)->setString(text ? text : u"");
}

const char16* PPad::getLabel() const
{
    UValue* label = own(kLabelTag);
    const char16* text = label && label->isA("UStringValue")
                             ? static_cast<UStringValue*>(label)->getString().text16()
                             : nullptr;
    return text ? text : u"";
}

void PPad::setColor(const UColor& color)
{
    // The pad view redraws once, when the lock ends.
    UWindowUpdateLock lock(padView, true);
    if (UValue* value = own(kColorTag); value && value->isA("UColorValue"))
        static_cast<UColorValue*>(value)->setColor(color);
}

int32 PPad::getActivity() const
{
    UValue* activity = own(kActivityTag);
    return activity ? activity->getValue() : kIdle;
}

void PPad::setActivity(int32 state)
{
    const int32 current = getActivity();
    // This test comes before the value is written, so pressing the pad of the range that is
    // playing starts no blinking.
    if (state == kQueued && current == kPlaying) return;
    if (state == current) return;
    if (UValue* activity = own(kActivityTag)) activity->setValue(state);
    if (state != kQueued)
    {
        if (blinkTimer)
        {
            stopBlinking();
            // Back to the dark phase, so that the next queued spell does not begin with a phase
            // left over from this one.
            if (UValue* blinker = own(kBlinkerTag)) blinker->setValue(0);
        }
        return;
    }
    if (!blinkTimer) blinkTimer = new UTimer(this, 0, kBlinkMilliseconds);
}

bool PPad::notify(FMessage& message)
{
    if (!message.isMessage("Timer")) return FController::notify(message);
    {
        // The block ends the lock only after the deferred changes went out, so it covers the
        // redraws they ask for.
        UWindowUpdateLock lock(padView, true);
        if (UValue* blinker = own(kBlinkerTag)) blinker->setValue(blinker->getValue() ? 0 : 1);
        // The views hear of the phase in this very pass.
        FDependencies::instance()->flushDeferred();
    }
    return true;
}

UView* PPad::verifyView(UView* view, FViewNode* node)
{
    if (view && node && node->getName() == "PlayOrderPad")
    {
        // A view built again replaces the one watched before; without this the pad would stay a
        // dependent of a view it no longer points to.
        forgetPadView();
        padView = view;
        padView->addDependent(this);
    }
    return view;
}

bool PPad::storeAttributes(FAttributes& attributes)
{
    UValue* label = own(kLabelTag);
    UValue* assignment = own(kMenuTag);
    // Checked before anything is written: a pad adds an entry under both keys or under neither,
    // which keeps the two lists in step.
    if (!label || !assignment) return false;
    attributes.addString("PadLabel", getLabel());
    attributes.addInt("PadAssignment", assignment->getValue());
    return true;
}

bool PPad::restoreAttributes(FAttributes& attributes)
{
    int32 assignment = 0;
    if (!attributes.nextInt32("PadAssignment", assignment)) return false;
    if (!own(kMenuTag)) return false;
    // The assignment goes before the label, because the receiver may reset the label when it hears
    // of the assignment; the stored text then has the last word.
    setAssignment(assignment);
    Veltraxon::String label;
    if (!attributes.nextString("PadLabel", label)) return false;
    UValue* value = own(kLabelTag);
    if (!value || !value->isA("UStringValue")) return false;
    static_cast<UStringValue*>(value)->setString(label.text16());
    return true;
}

UValue* PPad::findValue(const char8* name)
{
    return values->findValue(name);
}

bool PPad::isMyKey(UKeyCode key) const
{
    const UKeyCode normal = key.normalized();
    if (normal.modifiers & (UKeyCode::kOption | UKeyCode::kCommand | UKeyCode::kControl)) return false;
    if (normal.virtualKey >= 128)
    {
        // A letter's virtual key is its character plus the offset, so C gives 67 - 65 = 2 and
        // matches assignment 2. Stop and unassigned, 26 and 27, lie beyond Z's 25.
        const int32 character = normal.virtualKey - UKeyCode::kLetterOffset;
        return character >= 'A' && character <= 'Z' && character - 'A' == getAssignment();
    }
    return normal.virtualKey == UKeyCode::kSpace && getAssignment() == kStop;
}

bool PPad::onKeyDown(UKeyCode key)
{
    return isMyKey(key) && receiver && receiver->padPressed(this);
}

bool PPad::onKeyUp(UKeyCode key)
{
    return isMyKey(key) && receiver && receiver->padReleased(this);
}

void PPad::update(CmObject* sender, int32 code)
{
    if (sender && sender == padView && code == UValue::kDestroyed)
    {
        forgetPadView();
        return;
    }
    if (code == UValue::kChanged && sender)
    {
        if (sender == own(kMenuTag))
        {
            setAssignment(getAssignment());
            return;
        }
        if (sender == own(kPadTag))
        {
            if (receiver)
            {
                if (own(kPadTag)->getValue())
                    receiver->padPressed(this);
                else
                    receiver->padReleased(this);
            }
            return;
        }
    }
    FController::update(sender, code);
}

// ---------------------------------------------------------------------------

KeyboardReceiverView::KeyboardReceiverView(const Veltraxon::Rect& frame) : UView(frame)
{
}

// The receivers are copied but the hook is not: the copy starts unhooked and hooks itself when it
// is attached.
KeyboardReceiverView::KeyboardReceiverView(const KeyboardReceiverView& other)
    : UView(other), IKeyboardHook(), receivers(other.receivers)
{
}

KeyboardReceiverView::~KeyboardReceiverView()
{
    hook(false);
}

void KeyboardReceiverView::addReceiver(IKeyboardReceiver* receiver)
{
    if (receiver) receivers.push_back(receiver);
}

Veltraxon::tresult KeyboardReceiverView::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return UView::queryInterface(iid, obj);
}

void KeyboardReceiverView::hook(bool state)
{
    // Makes repeated calls harmless: a second attach adds no second hook, and the destructor after
    // removed() takes nothing out twice.
    if (state == hooked) return;
    hooked = state;
    if (state)
        UInputRouting::addKeyboardHook(this);
    else
        UInputRouting::removeKeyboardHook(this);
}

bool KeyboardReceiverView::attached(UView* parent)
{
    // Attached to a parent that is in no window yet, the view stays unhooked.
    if (getWindow()) hook(true);
    return UView::attached(parent);
}

bool KeyboardReceiverView::removed(UView* parent)
{
    hook(false);
    return UView::removed(parent);
}

bool KeyboardReceiverView::onKeyDown(const UKeyCode& key)
{
    // Stops at the first receiver that returns true; the ones behind it do not see the key.
    // Without receivers the key counts as not taken.
    return std::any_of(receivers.begin(), receivers.end(),
                       [&key](IKeyboardReceiver* receiver) { return receiver->onKeyDown(key); });
}

bool KeyboardReceiverView::onKeyUp(const UKeyCode& key)
{
    return std::any_of(receivers.begin(), receivers.end(),
                       [&key](IKeyboardReceiver* receiver) { return receiver->onKeyUp(key); });
}

} // namespace PlayOrder
