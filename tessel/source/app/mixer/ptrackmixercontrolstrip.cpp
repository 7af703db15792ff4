/*
 * Holds the switches of a mixer's control strip as values that carry a name, a tag and a "Mixer"
 * command, and keeps them in step with a few central values such as the view type and the display
 * filter. The constructor makes the values from the tables below, and the skin's template reaches
 * them through findValue(). Changes come in through update() and are sorted out by valueChanged(),
 * which acts itself or queues a message to the window. Commands come in through notify(). Switches
 * that merely show a state are set with notification off, so that showing it does not trigger it
 * again.
 */
#include "app/mixer/ptrackmixercontrolstrip.h"

#include "app/mixer/ptrackmixerchannelstrip.h"
#include "app/mixer/ptrackmixerwindow.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/editing/ucommandcontainer.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/menus/umenu.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "model/devices/studio/pstudio.h"

#include <cstring>
#include <string>

namespace
{

FInitializer gTrackMixerViewsStart(&PTrackMixerControlStrip::startUp, "PTrackMixerWindow");

// The values are registered under this category, while notify() tests an incoming action for
// "Mixer*" and then looks its name up under this one.
constexpr const char8* kMixerCategory = "Mixer";

// The order is part of the code: an entry's index is the value of the extended view list and also
// its tag minus 1100. "EQs" has index 4 and tag 1104. The window treats indexes 0 and 1 as strip
// widths and the rest as views, so a new name needs a matching binding at the same position.
const UTranslatedString kStyleNames[] = {
    UTranslatedString(u"Narrow"),      UTranslatedString(u"Wide"),      UTranslatedString(u"Empty"),
    UTranslatedString(u"Inserts"),     UTranslatedString(u"EQs"),       UTranslatedString(u"EQs Curve"),
    UTranslatedString(u"Sends"),       UTranslatedString(u"Sends 1-4"), UTranslatedString(u"Sends 5-8"),
    UTranslatedString(u"Panner"),      UTranslatedString(u"Meter"),     UTranslatedString(u"Overview"),
    UTranslatedString(u"Studio Sends")};
const UTranslatedString kNormal(u"Normal");
const UTranslatedString kExtended(u"Extended");

// Ties together the name a template asks for, the tag by which valueChanged() picks the action,
// and the command that operates the same value.
struct Binding
{
    const char8* name;
    int32 tag;
    const char8* command;
};

// The tags must stay contiguous and in the order of kStyleNames, since valueChanged() subtracts
// kFirstStyleTag to get the list index.
const Binding kStyleBindings[] = {{"windowExtViewNarrowType", 1100, "Width: Narrow"},
                                  {"windowExtViewWideType", 1101, "Width: Wide"},
                                  {"windowExtViewEmptyType", 1102, "Views: Empty"},
                                  {"windowExtViewInsertType", 1103, "Views: Inserts"},
                                  {"windowExtViewEQType", 1104, "Views: EQs"},
                                  {"windowExtViewEQ2Type", 1105, "Views: EQs Curve"},
                                  {"windowExtViewSendType", 1106, "Views: Sends"},
                                  {"windowExtViewSend2Type", 1107, "Views: Sends 1-4"},
                                  {"windowExtViewSend3Type", 1108, "Views: Sends 5-8"},
                                  {"windowExtViewPannerType", 1109, "Views: Panner"},
                                  {"windowExtViewMeterType", 1110, "Views: Meter"},
                                  {"windowExtViewOviewType", 1111, "Views: Overview"},
                                  {"windowExtViewFoldBType", 1112, "Views: Studio Sends"}};

// The tag decides the filter bit, not the position in this table: 1205 stands third here but means
// bit 5, the mask value 32. Tag 1207 lies beyond kLastFilterTag and has no bit; it is a switch
// that acts once.
const Binding kFilterBindings[] = {
    {"displayFilterDisk", 1200, "Hide: Audio"},       {"displayFilterGroup", 1201, "Hide: Groups"},
    {"displayFilterFxReturn", 1205, "Hide: Returns"}, {"displayFilterQEBi", 1202, "Hide: Instruments"},
    {"displayFilterReWire", 1203, "Hide: ReWire"},    {"displayFilterMIDI", 1204, "Hide: MIDI"},
    {"displayFilterHidden", 1206, "Hide: Can Hide"},  {"displayFilterReveal", 1207, "Hide: Reveal All"}};

// Tags 1208 to 1210 become the hide type 0 to 2. The tags from 1211 on are command targets, whose
// command names are sent to the window as they stand, so the names must match those that
// changeCommandMode() compares.
const Binding kHideBindings[] = {{"channelCanHideSet", 1208, "Channels: Can Hide: Set"},
                                 {"channelCanHideClear", 1209, "Channels: Can Hide: Clear"},
                                 {"channelCanHideReset", 1210, "Channels: Can Hide: Reset All"},
                                 {"targetAll", 1211, "Command Target: All Channels"},
                                 {"targetSelected", 1212, "Command Target: Selected Only"},
                                 {"targetExOutput", 1214, "Command Target: Exclude Outputs"}};

const Binding kPresetBindings[] = {
    {"mixerPresetStore", PTrackMixerControlStrip::kPresetStoreTag, "Presets: Store"},
    {"mixerPresetRemove", PTrackMixerControlStrip::kPresetRemoveTag, "Presets: Remove"},
    {"mixerPresetTrigger", PTrackMixerControlStrip::kPresetTriggerTag, "Presets: Popup"}};

// The constructor picks showIO, showExtended and showFaders out of this table by tag and then uses
// them without a null test, so these three entries have to stay.
const Binding kSectionBindings[] = {
    {"showIO", PTrackMixerControlStrip::kShowIOTag, "Section: Routing"},
    {"showExtended", PTrackMixerControlStrip::kShowExtendedTag, "Section: Extended"},
    {"showFaders", PTrackMixerControlStrip::kShowFadersTag, "Section: Faders"},
    {"showQEBConnection", PTrackMixerControlStrip::kConnectionsTag, "Show QEB Connections"}};

// A value set back without anybody hearing of it.
void quietly(UValue& value, int32 number)
{
    // The former state is put back rather than simply switched on, so a value whose notification
    // was already off stays that way.
    const bool notifying = value.isNotifyEnabled();
    value.enableNotify(false);
    value.setValue(number);
    value.enableNotify(notifying);
}

} // namespace

PTrackMixerControlStrip::PTrackMixerControlStrip(PTrackMixerDevice* device, UValue* viewType,
                                                 UValue* presetValue, PTrackMixerWindow* window)
    : UBaseView(URect(0, 0, 82, 288)), device(device), window(window), presetValue(presetValue)
{
    values = new UValueContainer;
    commands = new UCommandContainer;
    // Balanced by the release in the destructor; the caller keeps its own reference.
    if (presetValue) presetValue->retain();
    extendedViewList = new UStringListValue;
    for (const UTranslatedString& name : kStyleNames)
        extendedViewList->appendString(name.getText());
    // Starts on index 4, "EQs", which createStrip() of the window passes to new channel strips as
    // their extended view.
    extendedViewList->setValue(4);
    extendedViewList->setController(this, kExtendedListTag, false);
    for (const Binding& binding : kStyleBindings)
        bind(values->addBoolValue(this, binding.tag, binding.name), binding.command);
    // A view type handed in is shared with the window, so the strip listens as a dependent. A list
    // made here has the strip as its controller instead. ownViewType remembers which of the two
    // links the destructor must undo.
    if (viewType)
    {
        this->viewType = viewType;
        viewType->retain();
        viewType->addDependent(this);
    }
    else
    {
        static const char16* const kTwoTypes[] = {kNormal.getText(), kExtended.getText(), nullptr};
        auto* own = new UStringListValue(kTwoTypes);
        own->setController(this, kViewTypeTag, false);
        this->viewType = own;
        ownViewType = true;
    }
    for (const Binding& binding : kFilterBindings)
        bind(values->addBoolValue(this, binding.tag, binding.name), binding.command);
    // These two values belong to the window, whose update() handles their changes; the strip adds
    // names and commands to them and does not become their controller.
    if (window)
    {
        UValue* inputs = window->getInputsValue();
        UValue* outputs = window->getOutputsValue();
        inputs->retain();
        outputs->retain();
        bind(values->addValue(inputs, "viewInputs"), "Hide: Inputs");
        bind(values->addValue(outputs, "viewOutputs"), "Hide: Outputs");
    }
    hideType = new UIntValue(0, 3);
    hideType->setController(this, kHideTypeTag, false);
    for (const Binding& binding : kHideBindings)
        bind(values->addBoolValue(this, binding.tag, binding.name), binding.command);
    // The strip sends itself the message so that the target switches, which must exist by now,
    // start out showing the present command mode.
    FMessage modeChanged(kCommandModeChanged);
    notify(modeChanged);
    displayFilter = static_cast<UIntValue*>(
        values->addIntValue(0, PTrackMixerWindow::kAllKinds, this, kFilterTag, "displayFilter"));
    // The full mask holds until the window sets the filter stored for its device.
    displayFilter->setValue(PTrackMixerWindow::kAllKinds);
    displayFilter->addDependent(this);
    // The menu works on the three values given here, so the display filter has to be made before
    // it.
    viewMenu = new PTrackMixerViewTypeMenu(new UMenu, this->viewType, extendedViewList, displayFilter);
    viewMenu->setController(this, kMenuTag, false);
    for (const Binding& binding : kPresetBindings)
        bind(values->addBoolValue(this, binding.tag, binding.name), binding.command);
    for (const Binding& binding : kSectionBindings)
    {
        UValue* value = bind(values->addBoolValue(this, binding.tag, binding.name), binding.command);
        if (binding.tag == kShowIOTag) showIO = value;
        if (binding.tag == kShowExtendedTag) showExtended = value;
        if (binding.tag == kShowFadersTag) showFaders = value;
    }
    showFaders->setValue(1);
    showIO->setValue(UExtendedValue::showsIO(this->viewType->getValue()) ? 1 : 0);
    showExtended->setValue(0);
    // Up to here update() handed changes to the base class, so the starting values set above did
    // not count as choices of the user.
    settingUp = false;
    // Comes last because the template's controls look their values up by name while they are
    // created.
    rebuild();
}

PTrackMixerControlStrip::~PTrackMixerControlStrip()
{
    // The views go first because their controls are bound to the values released further down.
    removeAllViews();
    displayFilter->removeDependent(this);
    // A change of the filter that is still waiting, or a message still queued, would otherwise be
    // delivered to an object that is gone.
    FDependencies::instance()->cancelDeferred(displayFilter);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (!ownViewType)
        viewType->removeDependent(this);
    else
        viewType->setController(nullptr, 0, false);
    viewMenu->setController(nullptr, 0, false);
    viewMenu->releaseRef();
    extendedViewList->setController(nullptr, 0, false);
    extendedViewList->releaseRef();
    viewType->releaseRef();
    hideType->setController(nullptr, 0, false);
    hideType->releaseRef();
    if (presetValue) presetValue->releaseRef();
    // Values in the container can outlive it if somebody else holds a reference, so the strip
    // takes itself out as controller. The comparison leaves alone values with a different
    // controller, and the tag is kept.
    for (int32 i = 0; i < values->countValues(); ++i)
        if (UValue* value = values->getValueAt(i); value->getController() == static_cast<CmObject*>(this))
            value->setController(nullptr, value->getTag(), false);
    commands->releaseRef();
    values->releaseRef();
}

tresult PTrackMixerControlStrip::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return UBaseView::queryInterface(queried, obj);
}

// Passes the value through, so that a call can wrap the making of a value and still use the
// result. Nothing is registered when the value or the command is null.
UValue* PTrackMixerControlStrip::bind(UValue* value, const char8* command)
{
    if (value && command) commands->addCommandValue(value, kMixerCategory, command, 0);
    return value;
}

bool PTrackMixerControlStrip::hasTemplate()
{
    // The window asks this before it makes a strip; without the template it runs without one and
    // keeps a display filter of its own.
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description && description->findTemplate(kTemplate);
}

void PTrackMixerControlStrip::rebuild()
{
    // Only views are replaced here. The values stay, so the new controls show the same states and
    // existing pointers to values remain good. If the template yields no view, the strip stays
    // empty and is still sized.
    removeAllViews();
    if (UView* content = UIWizard::instance()->createView(kTemplate, static_cast<IController*>(this)))
    {
        content->sizeToFit(0, 0);
        addView(content);
    }
    sizeToFit(0, 0);
}

UValue* PTrackMixerControlStrip::findValue(const char8* name)
{
    if (!name) return nullptr;
    // The strip's own values win over those of the device with the same name; a name that matches
    // nothing here is tried as a path in the device.
    if (UValue* own = values->findValue(name)) return own;
    if (std::strcmp(name, "windowViewMenu") == 0) return viewMenu;
    if (std::strcmp(name, "windowViewType") == 0) return viewType;
    if (std::strcmp(name, "windowExtViewType") == 0) return extendedViewList;
    if (std::strcmp(name, "windowHideType") == 0) return hideType;
    return device ? device->findValueByPath(name) : nullptr;
}

bool PTrackMixerControlStrip::hasProperty(const char8* name)
{
    return device && device->hasProperty(name);
}

CmObject* PTrackMixerControlStrip::queryValue(const char8* name)
{
    return findValue(name);
}

UPresetListValue* PTrackMixerControlStrip::presets() const
{
    // The class is checked before the cast, so a preset value of another kind counts as no
    // presets. The callers in this code test the result for null.
    return presetValue && presetValue->isA("UPresetListValue") ? static_cast<UPresetListValue*>(presetValue)
                                                                : nullptr;
}

UView* PTrackMixerControlStrip::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    if (node->getName() == kPresetMenuView)
        return presets() ? new UPresetOptionMenu(node->getRect(), presets(), kPresetMenuStyle) : nullptr;
    return device ? device->createSubView(node) : nullptr;
}

void PTrackMixerControlStrip::popUpPresets()
{
    UPresetListValue* list = presets();
    UMenu* menu = list ? list->createMenu() : nullptr;
    if (!menu) return;
    // An empty menu is not opened, but it is still released below. The mouse position is used
    // because the request may come from a command, without a control to attach the menu to.
    if (menu->getItemCount() > 0)
    {
        int32 h = 0;
        int32 v = 0;
        UController::instance().getMousePosition(h, v);
        menu->popup(UPoint(h, v));
    }
    menu->releaseRef();
}

tresult PTrackMixerControlStrip::handleMessage(FMessage* message)
{
    // Gives 1 for a handled message and 0 otherwise, also for a null message.
    return message && notify(*message) ? 1 : 0;
}

void PTrackMixerControlStrip::queueToWindow(const char8* name)
{
    // The message carries no value: the window reads the chosen style or hide type from the strip
    // when the message arrives. Posting lets the current change finish first.
    if (!window) return;
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(window), new FMessage(name), true);
}

void PTrackMixerControlStrip::springBack(UValue& value)
{
    // Waiting changes are delivered while the switch still reads 1; a listener reached after the
    // reset would find 0. The reset itself is quiet, so it does not come back into valueChanged().
    FDependencies::instance()->flushDeferred();
    quietly(value, 0);
}

void PTrackMixerControlStrip::setViewTypeFromSections()
{
    const bool io = showIO->getValue() != 0;
    const bool extended = showExtended->getValue() != 0;
    // Both sections give 2, routing alone 3, extended alone 1 and neither 0. The menu branch in
    // valueChanged() uses the same four numbers.
    viewType->setValueAndUpdate(io && extended ? 2 : io ? 3 : extended ? 1 : 0);
}

void PTrackMixerControlStrip::update(CmObject* sender, int32 code)
{
    // Lets through changes of values once the constructor is done; everything else is left to the
    // base class.
    if (settingUp || code != UValue::kChanged || !sender || !sender->isA("UValue"))
        return UBaseView::update(sender, code);
    valueChanged(*static_cast<UValue*>(sender));
}

void PTrackMixerControlStrip::valueChanged(UValue& value)
{
    const int32 tag = value.getTag();
    const int32 number = value.getValue();
    if (&value == static_cast<UValue*>(displayFilter))
    {
        // Spreads the mask over the kind switches: 33 has bits 0 and 5 set, so the switches 1200
        // and 1205 go to 1 and the other five to 0. They are set quietly because a notified switch
        // would write the mask again through the filter branch below.
        for (int32 bit = 0; bit <= kLastFilterTag - kFirstFilterTag; ++bit)
            if (UValue* own = values->findValueByTag(kFirstFilterTag + bit))
                quietly(*own, (number & (1 << bit)) != 0 ? 1 : 0);
        return;
    }
    if (&value == viewType)
    {
        // The routing switch is derived from the type itself, so a type chosen in the menu or set
        // by the window reaches it as well.
        showIO->setValue(UExtendedValue::showsIO(number) ? 1 : 0);
        showExtended->setValue(0);
        return;
    }
    if (&value == static_cast<UValue*>(extendedViewList))
    {
        queueToWindow("Change Channel Style");
        return;
    }
    if (&value == static_cast<UValue*>(hideType))
    {
        queueToWindow("Change Channel Hide");
        return;
    }
    if (&value == static_cast<UValue*>(viewMenu))
    {
        // Item 1000 flips the extended section and keeps routing: 0 and 1 change places, and so do
        // 2 and 3. Item 1001 flips routing and keeps the extended section: 0 and 3 change places,
        // and so do 1 and 2.
        const int32 type = viewType->getValue();
        // From 1100 on the item number gives a list index, so 1104 selects "EQs". From 1200 to
        // 1206 it flips one filter bit: with the mask 33, item 1205 gives 33 ^ 32 = 1.
        if (number == 1000)
            viewType->setValueAndUpdate(type == 0 ? 1 : type == 1 ? 0 : type == 2 ? 3 : 2);
        else if (number == 1001)
            viewType->setValueAndUpdate(type == 0 ? 3 : type == 3 ? 0 : type == 1 ? 2 : 1);
        else if (number == 1002)
            viewType->setValueAndUpdate(0);
        else if (number >= 1100 && number <= 1199)
            extendedViewList->setValueAndUpdate(number - 1100);
        else if (number >= kFirstFilterTag && number <= kLastFilterTag)
            displayFilter->setValueAndUpdate(displayFilter->getValue() ^ (1 << (number - kFirstFilterTag)));
        return;
    }
    if (tag == kShowIOTag || tag == kShowExtendedTag)
    {
        setViewTypeFromSections();
        return;
    }
    if (tag == kShowFadersTag)
    {
        // The faders section cannot be switched off; the switch goes straight back to 1 without a
        // further notification.
        quietly(value, 1);
        return;
    }
    // The preset and connections switches act once and spring back, so that
    // their commands act every time they are given.
    if ((tag == kPresetStoreTag || tag == kPresetRemoveTag) && number != 0)
    {
        if (UPresetListValue* list = presets())
        {
            if (tag == kPresetStoreTag)
                list->storePreset(nullptr);
            else
                list->removePreset();
        }
        springBack(value);
        return;
    }
    if (tag == kPresetTriggerTag && number != 0)
    {
        popUpPresets();
        springBack(value);
        return;
    }
    if (tag == kConnectionsTag && number != 0)
    {
        if (PStudio* studio = PStudio::instance()) studio->toggleDevicePanelByName(kConnectionsPanel);
        springBack(value);
        return;
    }
    if (tag >= kFirstFilterTag && tag <= kLastFilterTag)
    {
        // With the mask 5, switching tag 1201 on gives 5 | 2 = 7, and switching tag 1202 off gives
        // 5 & ~4 = 1. The change of the filter then returns through the first branch, which sets
        // the switches quietly and so ends the round.
        const int32 bit = 1 << (tag - kFirstFilterTag);
        const int32 mask = displayFilter->getValue();
        displayFilter->setValueAndUpdate(number != 0 ? (mask | bit) : (mask & ~bit));
        return;
    }
    if (tag == kRevealAllTag && number != 0)
    {
        displayFilter->setValueAndUpdate(PTrackMixerWindow::kAllKinds);
        // Bits 2 and 4 of the command mode stand for input and output channels. Those are brought
        // into view only if commands currently reach them.
        const int32 mode = PTrackMixerDevice::commandMode();
        if ((mode & 2) && window) window->getInputsValue()->setValueAndUpdate(1);
        if ((mode & 4) && window) window->getOutputsValue()->setValueAndUpdate(1);
        springBack(value);
        return;
    }
    if (tag >= kFirstStyleTag && tag <= kLastStyleTag && number != 0)
    {
        // Tag 1105 gives index 5, "EQs Curve". The list's own change then queues the message that
        // makes the window act.
        extendedViewList->setValueAndUpdate(tag - kFirstStyleTag);
        springBack(value);
        return;
    }
    if (tag >= kFirstHideTag && tag <= kLastHideTag && number != 0)
    {
        // 0 sets the mark and 1 clears it on the command targets, while 2 clears it on all
        // channels whatever the target is.
        hideType->setValueAndUpdate(tag - kFirstHideTag);
        springBack(value);
        return;
    }
    if (tag >= kFirstTargetTag && tag <= kLastTargetTag)
    {
        // A target switch acts in both directions and does not spring back. It sends its own
        // command to the window, which changes the mode and answers with kCommandModeChanged; that
        // message then sets the switches to the real mode.
        Veltraxon::String category;
        Veltraxon::String name;
        if (window && commands->getCommandNames(&value, category, name))
        {
            auto* action = new GAction(category.text8(), name.text8());
            FMessage message("Interpret");
            message.setObject("Action", action, 0);
            window->notify(message);
            action->releaseRef();
        }
        return;
    }
}

bool PTrackMixerControlStrip::notify(FMessage& message)
{
    if (message.isMessage("GetToolTip"))
    {
        CmObject* control = message.getObject("control");
        auto* result = dynamic_cast<CmString*>(message.getObject("result"));
        if (!control || !control->isA("UControl") || !result) return false;
        Veltraxon::String text;
        // The text is written into the string object that the sender put into the message; without
        // a control or that string the request counts as unhandled.
        if (!commands->getToolTipText(static_cast<UControl*>(control), text)) return false;
        result->assign(text.text16());
        return true;
    }
    if (message.isMessage("MenuSelect"))
    {
        const auto tag = static_cast<int32>(message.getInt("Tag"));
        if (UPresetListValue* list = presets())
        {
            if (tag == kPresetRemoveTag) list->removePreset();
            if (tag == kPresetStoreTag) list->storePreset(nullptr);
        }
        return true;
    }
    if (message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return true;
        const auto& action = *static_cast<GAction*>(object);
        if (!(action.getCategory() == "Mixer*")) return false;
        // "Section: Routing" and "Section: Extended" are bound to the two
        // section switches, so carrying out the command toggles them.
        uint32 flags = 0;
        // The lookup comes first so that an unknown name returns false; the window then goes on to
        // interpret the command itself.
        if (commands->findCommandValue(kMixerCategory, action.getName().text8(), flags))
            return commands->interpretCommand(kMixerCategory, action.getName().text8());
        return false;
    }
    if (message.isMessage(kCommandModeChanged))
    {
        const int32 mode = PTrackMixerDevice::commandMode();
        // "All" is on for exactly kAllChannels, "selected" follows bit 8, and "exclude outputs" is
        // on while bit 4 is missing. Mode 9 therefore turns on both of the latter. Setting them
        // quietly matters, as a notified target switch would send its command again.
        if (UValue* all = values->findValue("targetAll"))
            quietly(*all, mode == PTrackMixerDevice::kAllChannels);
        if (UValue* selected = values->findValue("targetSelected")) quietly(*selected, (mode & 8) != 0);
        if (UValue* outputs = values->findValue("targetExOutput")) quietly(*outputs, (mode & 4) == 0);
        return true;
    }
    return false;
}

CmObject* PTrackMixerControlStrip::makeDeviceView(PTrackMixerDevice& device, int32 kind)
{
    // The main window has index 0 and needs the device's attributes set. Without a set, kind 0
    // falls through and is built like kind 1.
    if (kind == 0 && device.getAttributesSet())
        return new PTrackMixerWindow(&device, device.getAttributesSet(), 0);
    if (kind >= 0 && kind <= 3)
    {
        // The further windows share the device's one set, so their settings
        // follow the main window's.
        const int32 index = kind == 0 ? 1 : kind;
        auto* made = new PTrackMixerWindow(&device, device.getAttributesSet(), index);
        // Index 1 gives the suffix "2" and index 3 gives "4". The single character is enough
        // because the index is at most 3.
        const std::u16string title =
            std::u16string(device.getTitleString().text16()) + u" " + static_cast<char16>(u'1' + index);
        made->setTitle(title.c_str());
        const std::string identifier = "PTrackMixerWindow" + std::to_string(index + 1);
        // Replaces the name "mixer" given by the window's constructor, so the further windows keep
        // settings under names of their own.
        made->setSettingsName(Veltraxon::String(identifier.c_str()).text16());
        return made;
    }
    if (kind == 1002) return new PTrackMixerControlStrip(&device, nullptr, nullptr, nullptr);
    if (kind == 1003) return UGuiDescription::createView(kNormalTemplate, static_cast<IController*>(&device));
    return nullptr;
}

void PTrackMixerControlStrip::startUp()
{
    PTrackMixerDevice::setViewFactory(&PTrackMixerControlStrip::makeDeviceView);
}
