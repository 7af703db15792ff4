/*
 * Builds one channel's column of sections and keeps it in step with the view, width and hide
 * values, the channel's stored attributes and the window's view type. A menu choice goes into a
 * value, the value's change arrives in update(), and update() stores it and queues a message whose
 * handling in notify() calls build(). The strip and its menu each hold references to the shared
 * values, so neither depends on the other for their lifetime. While the window shows no extended
 * sections, the extended view's maximum is -1, and the code that reads or sets the view has to
 * allow for that state.
 */
#include "app/mixer/ptrackmixerchannelstrip.h"

#include "app/mixer/ptrackmixerwindow.h"
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevicenode.h"

#include <cstring>
#include <string_view>

namespace
{

// Indexed directly by view type, so the order has to follow kNormal to kShowIO: value 2 gives
// "Expanded + Show I/O".
const UTranslatedString kViewTypeNames[] = {UTranslatedString(u"Normal"), UTranslatedString(u"Expanded"),
                                            UTranslatedString(u"Expanded + Show I/O"),
                                            UTranslatedString(u"Show I/O")};

// The position here is the menu tag, the offset of the section id and the number stored per
// channel. Moving an entry would change what stored settings show, and kInsertsView and
// kExtendedViewCount have to agree with the table.
const UTranslatedString kExtendedViewNames[] = {
    UTranslatedString(u"Empty"),     UTranslatedString(u"Inserts"),     UTranslatedString(u"EQs"),
    UTranslatedString(u"EQs Curve"), UTranslatedString(u"Sends"),       UTranslatedString(u"Sends 1-4"),
    UTranslatedString(u"Sends 5-8"), UTranslatedString(u"Panner"),      UTranslatedString(u"Meter"),
    UTranslatedString(u"Overview"),  UTranslatedString(u"Studio Sends")};

const UTranslatedString kCanHide(u"Can Hide");
// Runs parallel to kFilterTags, entry by entry, in the order the menu shows.
const UTranslatedString kFilterNames[] = {UTranslatedString(u"Disk"),    UTranslatedString(u"Groups"),
                                          UTranslatedString(u"FX"),      UTranslatedString(u"QEBi"),
                                          UTranslatedString(u"ReWire"),  UTranslatedString(u"MIDI"),
                                          UTranslatedString(u"Can Hide")};
// The tag less 1200 is the channel kind's bit in the display filter, not its place in the menu.
// "FX" stands third but has tag 1205, so it belongs to bit 5.
constexpr int32 kFilterTags[] = {1200, 1201, 1205, 1202, 1203, 1204, 1206};

void hold(UValue* value)
{
    if (value) value->retain();
}

// Clears the caller's pointer as well as giving up the reference, so a second drop of the same
// member does nothing.
void drop(UValue*& value)
{
    if (value) value->releaseRef();
    value = nullptr;
}

} // namespace

// ----- UExtendedValue -----

void UExtendedValue::toString(Veltraxon::String& out) const
{
    const int32 number = getValue();
    // The range is checked before the table is indexed; any other number leaves the caller's text
    // untouched.
    if (number >= kNormal && number <= kShowIO) out.assign(kViewTypeNames[number].getText());
}

// ----- PTrackMixerChannelMenu -----

PTrackMixerChannelMenu::PTrackMixerChannelMenu(UMenu* menu, UValue* width, UValue* extendedView, UValue* hide)
    : UMenuValue(menu, true), width(width), extendedView(extendedView), hide(hide)
{
    hold(width);
    hold(extendedView);
    hold(hide);
}

PTrackMixerChannelMenu::~PTrackMixerChannelMenu()
{
    drop(width);
    drop(extendedView);
    drop(hide);
}

// Runs each time the menu is prepared, so the items and check marks follow the current values.
// With the extended view switched off (maximum -1) the loop adds nothing and only the separator
// and "Can Hide" remain.
void PTrackMixerChannelMenu::rebuildMenu()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    menu->removeAll();
    if (extendedView)
        for (int32 index = 0; index <= extendedView->getMax(); ++index)
        {
            Veltraxon::String text;
            extendedView->valueToString(index, text);
            // A view without text gets no item, but the later ones keep their own index as tag, so
            // a choice still names the right view.
            if (text.isEmpty()) continue;
            if (UCommandMenuItem* item = menu->addCommandItem(text.text16(), index, nullptr))
                item->setChecked(index == extendedView->getValue());
        }
    menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    if (UCommandMenuItem* item =
            menu->addCommandItem(kCanHide.getText(), PTrackMixerChannelStrip::kHideTag, nullptr))
        item->setChecked(hide && hide->getValue() != 0);
    // Going back to the resting value is no choice by the user, so it happens with notification
    // off. Index 0 would not do for resting, because it is the tag of "Empty"; 55 lies above the
    // view indices.
    const bool notifying = isNotifyEnabled();
    enableNotify(false);
    updateRange();
    setValue(kRestingValue);
    enableNotify(notifying);
}

void PTrackMixerChannelMenu::fromString(const char16* text)
{
    // The name goes to the extended view itself; the menu's own number is not touched.
    if (extendedView) extendedView->fromString(text);
}

// ----- PTrackMixerViewTypeMenu -----

PTrackMixerViewTypeMenu::PTrackMixerViewTypeMenu(UMenu* menu, UValue* viewType, UValue* extendedViewType,
                                                 UValue* displayFilter)
    : UMenuValue(menu, true), viewType(viewType), extendedViewType(extendedViewType),
      displayFilter(displayFilter)
{
    hold(viewType);
    hold(extendedViewType);
    hold(displayFilter);
}

PTrackMixerViewTypeMenu::~PTrackMixerViewTypeMenu()
{
    drop(viewType);
    drop(extendedViewType);
    drop(displayFilter);
}

// The view items carry tags 1102 to 1112 and the filter items 1200 to 1206, so one menu value
// tells both which group was chosen from and which entry.
void PTrackMixerViewTypeMenu::rebuildMenu()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    menu->removeAll();
    // The views are offered only while the window shows extended sections; otherwise the menu
    // starts with the filters, and the item count check below keeps a separator from leading it.
    if (viewType && UExtendedValue::showsExtended(viewType->getValue()))
        for (int32 i = 0; i < PTrackMixerChannelStrip::kExtendedViewCount; ++i)
        {
            menu->addCommandItem(kExtendedViewNames[i].getText(), kFirstViewTag + i, nullptr);
            if (i == 0) menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
        }
    if (menu->getItemCount() > 0) menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    for (size_t i = 0; i < std::size(kFilterTags); ++i)
        menu->addCommandItem(kFilterNames[i].getText(), kFilterTags[i], nullptr);
    const int32 mask = displayFilter ? displayFilter->getValue() : 0;
    // Checks the filter items by bit and stops at the first tag without an item, here 1207 for bit
    // 7. A mask of 33 has bits 0 and 5 set and so checks tags 1200 and 1205, "Disk" and "FX". This
    // relies on the filter tags having no gaps.
    for (int32 bit = 0; bit < 32; ++bit)
    {
        UCommandMenuItem* item = menu->findItem(kFirstFilterTag + bit);
        if (!item) break;
        item->setChecked((mask & (1 << bit)) != 0);
    }
    const bool notifying = isNotifyEnabled();
    enableNotify(false);
    updateRange();
    setValue(0);
    enableNotify(notifying);
}

// ----- PTrackMixerChannelStrip -----

const char16* PTrackMixerChannelStrip::extendedViewName(int32 index)
{
    if (index < 0 || index >= kExtendedViewCount) return nullptr;
    return kExtendedViewNames[index].getText();
}

// Turns a section id into a skin template name and builds it with the channel as controller. An
// unknown id or a null channel gives null, which appendSection() skips.
UView* PTrackMixerChannelStrip::makeMidiSection(IController* channel, int32 id)
{
    const char8* name = nullptr;
    if (id == kNarrowFader)
        name = "MidiChannelStripSmall";
    else if (id == kWideFader)
        name = "MidiChannelStripNormal";
    else if (id == kNarrowIO)
        name = "MidiChannelExtraStripSmall";
    else if (id == kWideIO)
        name = "MidiChannelExtraLogoStrip";
    else if (id == kWideExtendedFirst + kInsertsView)
        name = "MidiChannelInsertStrip";
    else if (id >= kWideExtendedFirst && id < kWideExtendedFirst + kExtendedViewCount)
        name = "MidiChannelEmptyStrip";
    else if (id >= kNarrowExtendedFirst && id < kNarrowExtendedFirst + kExtendedViewCount)
        name = "MidiChannelEmptyStripSmall";
    return name && channel ? UIWizard::instance()->createView(name, channel) : nullptr;
}

PTrackMixerChannelStrip::PTrackMixerChannelStrip(const Veltraxon::Rect& frame, const char16* name,
                                                 PDeviceNode* channel, PTrackMixerAttributesSet* attributes,
                                                 UValue* viewType, const char16* extendedViewName)
    : PChannelStrip(frame, 0), attributes(attributes), viewType(viewType)
{
    if (name) setTitle(name);
    // The channel keeps no view settings of its own: the strip holds them.
    extendedView = new UStringListValue;
    for (int32 i = 0; i < kExtendedViewCount; ++i)
        extendedView->appendString(kExtendedViewNames[i].getText());
    // Index 1, "Inserts", is the view of a channel with nothing stored and no name passed in.
    extendedView->setValue(1);
    extendedView->setFormatter(this, kViewTag, false);
    // Taken while the full list is in force, because switching the view off sets the maximum to -1
    // and this number is what brings the list back.
    rememberedMaximum = extendedView->getMax();
    if (viewType)
    {
        viewType->retain();
        viewType->addDependent(this);
    }
    width = new UIntValue(0, 1);
    width->setValue(1);
    width->setFormatter(this, kSizeTag, false);
    hide = new UValue;
    hide->setFormatter(this, kHideTag, false);
    setChannel(channel);
    // Stored settings win over the defaults set above. The passed view name counts only when the
    // channel has no stored view, and without an attribute set or a channel it is not used at all.
    if (attributes && channel)
        if (PTrackMixerAttributesSet::AttributeList* list = attributes->getAttributes(channel, true))
        {
            int64 stored = 0;
            if (list->getInt(PTrackMixerAttributesSet::kSize, stored))
                width->setValue(static_cast<int32>(stored));
            if (list->getInt(PTrackMixerAttributesSet::kView, stored))
                extendedView->setValue(static_cast<int32>(stored));
            else if (extendedViewName)
                extendedView->fromString(extendedViewName);
            if (list->getInt(PTrackMixerAttributesSet::kHide, stored))
                hide->setValue(static_cast<int32>(stored));
        }
    // Made after the three values, since the menu takes its own references to them, and before
    // build(), since the skin's menu strip can ask for it as "viewType".
    channelMenu = new PTrackMixerChannelMenu(new UMenu, width, extendedView, hide);
    channelMenu->setFormatter(this, kMenuTag, false);
    build();
    if (!viewType || !UExtendedValue::showsExtended(viewType->getValue()))
    {
        // The current view is saved before the maximum drops to -1, so that update() can bring it
        // back when the window turns to an extended type. Notification is off so that the switch
        // is not stored as a choice of view.
        hiddenView = extendedView->getValue();
        extendedView->enableNotify(false);
        extendedView->setMax(-1);
        extendedView->enableNotify(true);
    }
    // What the set-up changed is no edit of the strip's.
    FDependencies::instance()->cancelDeferred(extendedView);
    FDependencies::instance()->cancelDeferred(width);
    FDependencies::instance()->cancelDeferred(hide);
    dropQueued();
}

PTrackMixerChannelStrip::~PTrackMixerChannelStrip()
{
    // A message still queued for the strip must not be delivered once it is gone.
    dropQueued();
    // Others may hold these values longer than the strip lives, so each one is detached from it
    // before the references are given up.
    for (UValue* value : {static_cast<UValue*>(extendedView), hide, width, static_cast<UValue*>(channelMenu)})
    {
        FDependencies::instance()->cancelDeferred(value);
        value->setFormatter(nullptr, 0, false);
    }
    drop(hide);
    drop(width);
    if (viewType)
    {
        viewType->removeDependent(this);
        drop(viewType);
    }
    channelMenu->releaseRef();
    channelMenu = nullptr;
    // The member is cleared before the release, so update() finds null if it is called while the
    // list goes away.
    UValue* list = extendedView;
    extendedView = nullptr;
    list->releaseRef();
    removeAllViews();
    // Given up only after the child views are removed, because the channel made most of them.
    if (heldChannel) heldChannel->releaseRef();
    heldChannel = nullptr;
}

void PTrackMixerChannelStrip::setChannel(PDeviceNode* node)
{
    if (node == heldChannel) return;
    // The new channel is retained before the old one is released, so an object kept alive only
    // through the old channel survives the exchange.
    if (node) node->retain();
    if (heldChannel) heldChannel->releaseRef();
    heldChannel = node;
    // The values are not reloaded for the new channel here and no section is rebuilt; "Check View"
    // is what reads the stored settings again.
    holdChannel(node);
    CmArray nested(0, 4);
    nested.ownership = 0;
    findViewsOfClass("PChannelStrip", nested, true);
    for (int32 i = 0; i < nested.count(); ++i)
        if (nested.at(i) != this) static_cast<PChannelStrip*>(nested.at(i))->setChannel(node);
}

UValue* PTrackMixerChannelStrip::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "viewType") == 0) return channelMenu;
    if (std::strcmp(name, "viewType2") == 0) return extendedView;
    if (std::strcmp(name, "viewWidth") == 0) return width;
    if (std::strcmp(name, "viewCanHide") == 0) return hide;
    // Calls the base class explicitly: the strip's own getValue() leads back here and would
    // recurse without end. The four names above hide channel values of the same name.
    return PChannelStrip::getValue(name);
}

UValue* PTrackMixerChannelStrip::getValue(const char8* path)
{
    return findValue(path);
}

bool PTrackMixerChannelStrip::hasProperty(const char8* name)
{
    if (name && std::strcmp(name, "extended") == 0)
        return viewType && viewType->getValue() == UExtendedValue::kExpanded;
    return PChannelStrip::hasProperty(name);
}

// The channel may answer with an object that is no view; that one is released here, as nobody else
// will take it.
UView* PTrackMixerChannelStrip::sectionOf(int32 id)
{
    PDeviceNode* channel = getChannel();
    CmObject* made = channel ? channel->createView(id, 0) : nullptr;
    if (made && made->isA("UView")) return static_cast<UView*>(made);
    if (made) made->releaseRef();
    return nullptr;
}

// Stacks a view below the earlier ones and moves `top` on to its lower edge. After a section 60
// high, one of height 200 gets the frame from 60 to 260 and `top` becomes 260. The height is read
// again after sizeToFit(), which may have changed it.
void PTrackMixerChannelStrip::appendSection(UView* view, int32& top)
{
    if (!view) return;
    const URect& own = view->getFrameRect();
    if (top != 0 || own.left != 0 || own.top != 0)
        view->setFrameRect(URect(0, top, own.getWidth(), top + own.getHeight()), false);
    addView(view);
    sizeToFit(0, 0);
    top += view->getFrameRect().getHeight();
}

// Discards all sections and makes them anew from top to bottom: I/O, extended view, menu strip,
// fader. A section the channel does not supply leaves no gap.
void PTrackMixerChannelStrip::build()
{
    removeAllViews();
    forgetIndexLabel();
    int32 top = 0;
    const bool narrow = isNarrow();
    const int32 type = viewType ? viewType->getValue() : 0;
    if (UExtendedValue::showsIO(type)) appendSection(sectionOf(narrow ? kNarrowIO : kWideIO), top);
    if (UExtendedValue::showsExtended(type))
    {
        // The index is added to the first id of the width in use: "EQs", index 2, is 0x1083 when
        // wide and 0x1182 when narrow.
        const int32 index = extendedView ? extendedView->getValue() - extendedView->getMin() : 0;
        appendSection(sectionOf((narrow ? kNarrowExtendedFirst : kWideExtendedFirst) + index), top);
    }
    // The strip is the controller here, not the channel, so the template's value names are
    // resolved by findValue().
    appendSection(UIWizard::instance()->createView(narrow ? kMenuStripNarrow : kMenuStripWide,
                                                   static_cast<IController*>(this)),
                  top);
    appendSection(sectionOf(narrow ? kNarrowFader : kWideFader), top);
    sizeToFit(0, 0);
}

void PTrackMixerChannelStrip::dropQueued()
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

// Dropping first leaves at most one rebuild waiting: a change of view and then of width in the
// same pass gives one build() with both.
void PTrackMixerChannelStrip::queueUpdateView()
{
    dropQueued();
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kUpdateView), true);
}

void PTrackMixerChannelStrip::storeViewAndSize()
{
    // Callers make sure the extended view is switched on; with its maximum at -1 the current
    // number is not the channel's view.
    if (!attributes || !getChannel()) return;
    if (PTrackMixerAttributesSet::AttributeList* list = attributes->getAttributes(getChannel(), true))
    {
        list->setInt(PTrackMixerAttributesSet::kView, extendedView->getValue());
        list->setInt(PTrackMixerAttributesSet::kSize, width->getValue());
    }
}

void PTrackMixerChannelStrip::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged || !sender) return PChannelStrip::update(sender, code);
    if (sender == static_cast<CmObject*>(viewType))
    {
        if (extendedView)
        {
            // Only the window's view type changed, not the strip's choice, so the adjustments
            // below must not come back as edits and overwrite the stored view.
            extendedView->enableNotify(false);
            if (UExtendedValue::showsExtended(viewType->getValue()))
            {
                const bool wasHidden = extendedView->getMax() < 0;
                extendedView->setMax(rememberedMaximum);
                // Starts from the remembered view, which getInt() replaces only when the channel
                // has one stored. Leaving "Sends" (4) for "Normal" keeps 4 in hiddenView, and a
                // return to "Expanded" shows 4 again unless another view was stored meanwhile.
                int64 stored = wasHidden ? hiddenView : extendedView->getValue();
                if (attributes && getChannel())
                    if (PTrackMixerAttributesSet::AttributeList* list =
                            attributes->getAttributes(getChannel(), false))
                        list->getInt(PTrackMixerAttributesSet::kView, stored);
                extendedView->setValue(static_cast<int32>(stored));
            }
            else if (extendedView->getMax() >= 0)
            {
                hiddenView = extendedView->getValue();
                extendedView->setMax(-1);
            }
            extendedView->enableNotify(true);
        }
        queueUpdateView();
        return;
    }
    if (sender == static_cast<CmObject*>(extendedView) || sender == static_cast<CmObject*>(width))
    {
        // A switched-off extended view (maximum -1) keeps the channel's view.
        if (extendedView->getMax() >= 0)
            storeViewAndSize();
        else if (attributes && getChannel())
            if (PTrackMixerAttributesSet::AttributeList* list = attributes->getAttributes(getChannel(), true))
                list->setInt(PTrackMixerAttributesSet::kSize, width->getValue());
        queueUpdateView();
        return;
    }
    if (sender == static_cast<CmObject*>(hide))
    {
        if (attributes && getChannel())
            if (PTrackMixerAttributesSet::AttributeList* list = attributes->getAttributes(getChannel(), true))
                list->setInt(PTrackMixerAttributesSet::kHide, hide->getValue());
        // Switching the flag on also asks the mixer window to take the channel out. The request is
        // posted, so the strip is not removed from within its own update().
        if (hide->getValue() != 0)
            if (UView* window = findAncestorOfType("PTrackMixerWindow"))
                if (FMessenger* messenger = FMessenger::instance())
                {
                    auto* message = new FMessage(PTrackMixerWindow::kRemoveChannel);
                    message->setObject("Channel", getChannel(), 0);
                    messenger->postMessage(static_cast<CmObject*>(window), message, false);
                }
        return;
    }
    if (sender == static_cast<CmObject*>(channelMenu))
    {
        // The choice is only passed on; the changed value comes back through update(), which
        // stores it and queues what is needed. The resting 55 matches neither branch, and while
        // the maximum is -1 no view index is accepted.
        const int32 chosen = channelMenu->getValue();
        if (chosen >= 0 && chosen <= extendedView->getMax())
            extendedView->setValueAndUpdate(chosen);
        else if (chosen == kHideTag)
            hide->setValueAndUpdate(hide->getValue() != 0 ? 0 : 1);
        return;
    }
}

bool PTrackMixerChannelStrip::notify(FMessage& message)
{
    if (message.isMessage(kUpdateView))
    {
        UWindow* window = getWindow();
        // Only the strip that locks the drawing posts "EndScreenUpdate". When several strips
        // rebuild in a row, the later ones find the window locked, leave it so and post nothing.
        const bool wasLocked = window && window->isUpdateLocked();
        if (window && !wasLocked) window->setUpdateLocked(true);
        build();
        // A change between narrow and wide alters the strip's width, so the parent has to fit
        // itself again.
        if (UView* parent = getParent()) parent->sizeToFit(0, 0);
        if (window && !wasLocked)
            if (UView* mixer = findAncestorOfType("PTrackMixerWindow"))
                if (FMessenger* messenger = FMessenger::instance())
                    messenger->postMessage(static_cast<CmObject*>(mixer),
                                           new FMessage(PTrackMixerWindow::kEndScreenUpdate), true);
        invalidate();
        return true;
    }
    if (message.isMessage(kCheckView))
    {
        dropQueued();
        bool changedAny = false;
        if (attributes && getChannel())
            if (PTrackMixerAttributesSet::AttributeList* list =
                    attributes->getAttributes(getChannel(), false))
            {
                // Takes over what another strip of the same channel has stored. Each value is
                // compared first, so a strip that already agrees does not rebuild.
                int64 stored = 0;
                if (list->getInt(PTrackMixerAttributesSet::kView, stored) &&
                    stored != extendedView->getValue())
                {
                    extendedView->setValue(static_cast<int32>(stored));
                    changedAny = true;
                }
                if (list->getInt(PTrackMixerAttributesSet::kSize, stored) && stored != width->getValue())
                {
                    width->setValue(static_cast<int32>(stored));
                    changedAny = true;
                }
            }
        if (changedAny) queueUpdateView();
        return true;
    }
    // Reported as handled without doing anything, so the base class does not see it.
    if (message.isMessage("Wheel")) return true;
    return PChannelStrip::notify(message);
}

bool PTrackMixerChannelStrip::showExtendedView(const char16* name)
{
    if (!name || !getChannel() || !getChannel()->isA("PMixerChannel") || !extendedView) return false;
    const UTranslator* translator = UTranslator::global();
    const char16* own = translator ? translator->translate(name) : nullptr;
    // The list holds translated texts, so the name is translated before comparing; a name without
    // a translation is used as it is.
    const Veltraxon::String translated(own ? own : name);
    if (extendedView->getMax() >= 0)
    {
        Veltraxon::String now;
        extendedView->toString(now);
        // Setting the view that already shows is skipped, which avoids a needless rebuild. The
        // answer is true here even if the list does not know the name.
        if (std::u16string_view(now.text16()) != std::u16string_view(translated.text16()))
            extendedView->fromString(translated.text16());
        return true;
    }
    if (!attributes) return false;
    PTrackMixerAttributesSet::AttributeList* list = attributes->getAttributes(getChannel(), true);
    if (!list) return false;
    // The list is opened to its full range just long enough to look up the name, then switched off
    // again with its old number, all without notification. The state is restored before the result
    // is tested, so an unknown name leaves nothing changed.
    const int32 before = extendedView->getValue();
    const bool notifying = extendedView->isNotifyEnabled();
    extendedView->enableNotify(false);
    extendedView->setMax(rememberedMaximum);
    const int32 index = extendedView->indexOf(translated.text16());
    extendedView->setMax(-1);
    extendedView->setValue(before);
    extendedView->enableNotify(notifying);
    if (index < 0) return false;
    // Nothing is shown now; update() reads this number when the window next turns to an extended
    // type, and prefers it to hiddenView.
    list->setInt(PTrackMixerAttributesSet::kView, index + extendedView->getMin());
    return true;
}
