/*
 * Binds one automation lane to the controls of its row: named values for the switches, a menu that
 * picks the lane's parameter, and an inspector view. Edits arrive in update(), which passes them
 * to the lane, the device or the recorder. Changes made elsewhere come back through observe() and
 * are copied into the values by syncSwitches() and refreshDevice(). Menu choices that swap or
 * remove lanes are posted as messages and carried out in handleNotify(), after the menu's own
 * handling. The values must exist before observing starts, and observing must end before they are
 * released.
 */
#include "editors/automation/pautotrackcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/automation/pparameterselection.h"
#include "gui/controls/uiconswitch.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawport.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtools.h"
#include "model/automation/mautomationtrack.h"
#include "model/commands/mattributecommands.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using Veltraxon::String;

namespace
{

const char16* autoTrackText(const char16* key)
{
    // Without a translator the key itself is shown, so keys are written as readable English.
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

bool autoTrackIs(const char8* name, const char8* wanted)
{
    // A null name matches nothing, so callers may pass a name straight through.
    return name && std::strcmp(name, wanted) == 0;
}

MAutomationTrackEvent* autoTrackLaneOf(CmObject* object)
{
    // Null for a null object or one of another class, so the cast is made only after isA has
    // confirmed it.
    return object && object->isA("MAutomationTrackEvent") ? static_cast<MAutomationTrackEvent*>(object)
                                                          : nullptr;
}

MAutomationNode* autoTrackNodeOf(MAutomationTrackEvent* lane)
{
    MDataNode* parent = lane ? lane->getParentNode() : nullptr;
    // A lane can be without a parent, or sit under another kind of node; both answer null and
    // callers test for it.
    return parent && parent->isA("MAutomationNode") ? static_cast<MAutomationNode*>(parent) : nullptr;
}

// The node's name as the menus show it: its title, else its identifier.
void autoTrackNodeName(PDeviceNode* node, String& out)
{
    out = node->getTitleString();
    // An untitled node would otherwise leave an empty step in the menu path.
    if (out.isEmpty()) out = String(node->getID().text8());
}

bool autoTrackCanAutomate(PDeviceNode* device)
{
    return device && !device->isAutomationDisabled();
}

void autoTrackPost(CmObject* receiver, FMessage* message)
{
    // With no messenger nobody takes the message over, so the reference from its creation is
    // dropped here. Receivers cancel their queued messages in their destructors.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(receiver, message, false);
    else
        message->releaseRef();
}

CmObject* autoTrackCreateController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    MAutomationTrackEvent* lane =
        autoTrackLaneOf(CmObject::castFromUnknown(context, "MAutomationTrackEvent"));
    // A context that is no lane gets no controller.
    return lane ? new PAutoTrackController(lane) : nullptr;
}

CmObject* autoTrackCreateInspector(CmObject* object, CmObject*)
{
    MAutomationTrackEvent* lane = autoTrackLaneOf(object);
    if (!lane) return nullptr;
    static constexpr const char8* kTemplate = "AutoInspectorView";
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    // Checked before the controller is fetched, so that this early return has no reference to give
    // back.
    if (!description || !description->findTemplate(kTemplate)) return nullptr;
    CmObject* controller = lane->getController();
    IController* face = nullptr;
    // A failed query must leave face null, because it is both handed to the wizard and released
    // below.
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* view = wizard->createView(kTemplate, face);
    // Both references were taken in this function and are given back whether or not a view came
    // out.
    if (face) face->release();
    if (controller) controller->releaseRef();
    return view;
}

// The "meter": the lane's difference (-1 to 1) as a bar from the middle.
void autoTrackDrawMeter(UDrawPort& port, const URect& rect, bool /*pressed*/, UValue* value)
{
    // A missing value draws as zero, which leaves just the background.
    const float difference = value ? value->getFloatValue() : 0.0f;
    const int32 middle = (rect.left + rect.right) / 2;
    // The difference is clamped first so that the bar stays inside the rectangle. With a rectangle
    // from 0 to 100 and a difference of -0.5, middle is 50 and reach is -25, which gives a red bar
    // from 25 to 50.
    const int32 reach = static_cast<int32>(
        std::lround(std::clamp(difference, -1.0f, 1.0f) * static_cast<float>(rect.getWidth() / 2)));
    port.setBrush(UBrush(UColor(UColor::kGray30)));
    port.fillRect(rect);
    if (reach == 0) return;
    port.setBrush(UBrush(UColor(reach > 0 ? UColor::kGreen : UColor::kRed)));
    // Reach is negative for a bar to the left, so min and max put the edges in order.
    port.fillRect(
        URect(std::min(middle, middle + reach), rect.top, std::max(middle, middle + reach), rect.bottom));
}

FInitializer gAutoTrackControllerRecord(&PAutoTrackController::registerComponents, "PAutoTrackController");

} // namespace

// ---------------------------------------------------------------------------
// The parameter menu

PAutoTagListValue::PAutoTagListValue(PAutoTrackController* owner, MAutomationTrackEvent* lane)
    : UMenuValue(nullptr, true), controller(owner), track(lane)
{
}

PAutoTagListValue::~PAutoTagListValue()
{
    // A queued message must not reach this value once it is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    clearEntries();
}

PParameterDescription* PAutoTagListValue::getEntry(int32 index) const
{
    // Any tag that is no index of the list answers null, so selectItem can pass on whatever tag
    // the switch did not take.
    return index >= 0 && index < countEntries() ? entries[static_cast<size_t>(index)] : nullptr;
}

void PAutoTagListValue::clearEntries()
{
    // The list holds the reference from each entry's creation. Menu items carry indexes into this
    // list, so buildMenu empties the menu and the list together.
    for (PParameterDescription* entry : entries)
        entry->releaseRef();
    entries.clear();
}

void PAutoTagListValue::parameterText(PDeviceNode* device, PDeviceNode* node, int32 tag, String& out)
{
    // Builds "path - parameter" for a sub-device. For a parameter "Gain" of a node "Band" inside
    // "EQ" below the device, the text is "EQ:Band - Gain"; if "EQ" is flagged as shown without a
    // folder, it is "Band - Gain".
    String name;
    if (node) node->getParameterName(tag, name);
    if (name.isEmpty()) name = autoTrackText(u"Unknown");
    out = name;
    // A parameter of the device itself needs no path, and without both nodes none can be built;
    // the bare name stands.
    if (!node || !device || node == device) return;
    // The sub-device's path below the device; nodes shown without a folder
    // of their own are no step of it.
    std::vector<PDeviceNode*> chain;
    // The climb collects the innermost node first, which is why the path is put together from the
    // back of the chain. The device itself is left out.
    for (FNode* up = node; up && up != device; up = up->getParent())
        if (up->isA("PDeviceNode")) chain.push_back(static_cast<PDeviceNode*>(up));
    String path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if ((*it)->getNodeFlags() & PSelectParamDialog::kShownWithoutFolder) continue;
        String step;
        autoTrackNodeName(*it, step);
        if (!path.isEmpty()) path.append(u":");
        path.append(step);
    }
    // If no step of the chain is shown, the name set above stays without a leading " - ".
    if (path.isEmpty()) return;
    path.append(u" - ");
    path.append(name);
    out = path;
}

void PAutoTagListValue::addEntry(const String& text, PDeviceNode* node, int32 tag)
{
    // Taken before the push, this is the index the new entry will have. It becomes the item's tag,
    // by which selectItem finds the entry again.
    const auto index = static_cast<int32>(entries.size());
    entries.push_back(new PParameterDescription(text, node, tag));
    if (UMenu* menu = getMenu()) menu->addCommandItem(text.text16(), index, this);
}

void PAutoTagListValue::addDeviceEntries(PDeviceNode* device, PDeviceNode* node, bool marked)
{
    // Called twice by buildMenu: with marked set it adds parameters whose hidden lane has points,
    // without it the remaining ones that are not on screen.
    MAutomationNode* automation = autoTrackNodeOf(track);
    const bool expanded = automation && automation->isExpanded();
    for (int32 i = 0, n = node->countParameters(); i < n; ++i)
    {
        const int32 tag = node->getParameterTag(i);
        String name;
        // A tag the node cannot name is left out, since the item would have no text to choose it
        // by.
        if (!node->getParameterName(tag, name) || name.isEmpty()) continue;
        MAutomationTrackEvent* lane = automation ? automation->findTrackEvent(tag, node) : nullptr;
        // A lane already on screen is no choice.
        const bool onScreen = lane && (lane->isAppended() || (lane->canHide() && expanded));
        const bool carries = lane && !onScreen && lane->hasPoints();
        // A hidden lane with points passes in the marked round alone; a parameter without a lane,
        // or with a hidden empty one, in the unmarked round alone. A lane on screen has carries
        // false, so the first test drops it when marked and the second when unmarked.
        if (marked != carries || (!marked && onScreen)) continue;
        String text;
        parameterText(device, node, tag, text);
        if (marked) text.append(u" *");
        addEntry(text, node, tag);
    }
    // Sub-devices follow their parent's own parameters. The top device is passed down unchanged
    // because parameterText builds the path relative to it.
    for (int32 i = 0, n = node->getChildCount(); i < n; ++i)
        if (PDeviceNode* child = node->getDeviceChild(i)) addDeviceEntries(device, child, marked);
}

void PAutoTagListValue::buildMenu()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    // Old items point into the old entries, so both go before anything new is added.
    menu->removeAll();
    clearEntries();
    MAutomationNode* automation = autoTrackNodeOf(track);
    PDeviceNode* device = automation ? automation->getTrackDevice(0) : nullptr;
    if (automation && device)
    {
        // Lanes whose tags the device no longer names.
        for (int32 tag = -1;; --tag)
        {
            // The search runs down from -1 and ends at the first tag without a lane. Such lanes
            // must therefore be numbered without gaps: with -1, -2 and -4 present, it stops at -3.
            MAutomationTrackEvent* lane = automation->findTrackEvent(tag);
            if (!lane) break;
            // An empty lane is not listed, but the count goes on to the next tag.
            if (!lane->hasPoints()) continue;
            String text(autoTrackText(u"Unknown"));
            // Tag -2 reads "Unknown 2 *". ownText makes the same text without the mark, and
            // selectCurrent relies on the two agreeing.
            text.append(String(std::string(" " + std::to_string(-tag) + " *").c_str()));
            addEntry(text, device, tag);
        }
        // Two rounds over the same tree put the parameters that already have points above the
        // others.
        addDeviceEntries(device, device, true);
        addDeviceEntries(device, device, false);
    }
    // The dialog item is offered only when at least one parameter was listed.
    if (!entries.empty())
    {
        menu->addCommandItem(autoTrackText(u"More..."), kRunAddDialogTag, this);
        menu->addCommandItem(u"~-~", 0, this);
    }
    const bool appended = track && track->isAppended();
    // A lane that is a track of its own does not get this item.
    if (!appended) menu->addCommandItem(autoTrackText(u"Remove Parameter"), kRemoveParameterTag, this);
    String own;
    ownText(own);
    // The placeholder is replaced by hand because a translation may put it anywhere. A translation
    // without it is shown as it is.
    std::u16string removeThis(autoTrackText(u"Remove %s Automation"));
    if (const size_t at = removeThis.find(u"%s"); at != std::u16string::npos)
        removeThis.replace(at, 2, own.text16());
    menu->addCommandItem(removeThis.c_str(), kRemoveThisTag, this);
    menu->addCommandItem(autoTrackText(u"Remove all Automation of Track"), kRemoveTrackTag, this);
    menu->addCommandItem(autoTrackText(u"Remove Effect Automation"), kRemoveEffectsTag, this);
    menu->addCommandItem(autoTrackText(u"Remove EQ Automation"), kRemoveEqTag, this);
    menu->addCommandItem(autoTrackText(u"Remove Unused Parameters"), kRemoveUnusedTag, this);
    menuChanged();
    // This comes last because the selection is an index into the entries just built.
    selectCurrent();
}

void PAutoTagListValue::ownText(String& out) const
{
    MAutomationNode* automation = autoTrackNodeOf(track);
    PDeviceNode* device = automation ? automation->getTrackDevice(0) : nullptr;
    PDeviceNode* node = track ? track->getDeviceNode() : nullptr;
    // A negative tag may have no name at the device. It then gets the numbered text buildMenu
    // uses, so tag -3 reads "Unknown 3".
    if (track && track->getTag() < 0 &&
        (!node || !node->getParameterName(track->getTag(), out) || out.isEmpty()))
    {
        out = autoTrackText(u"Unknown");
        out.append(String(std::string(" " + std::to_string(-track->getTag())).c_str()));
        return;
    }
    // Without a lane the node is null as well, and the text becomes the translated "Unknown".
    parameterText(device, node, track ? track->getTag() : -1, out);
}

bool PAutoTagListValue::selectCurrent()
{
    UMenu* menu = getMenu();
    if (!menu) return false;
    String own;
    ownText(own);
    String marked(own);
    marked.append(u" *");
    // The lane's entry is found by its text, with or without the " *" mark, and the first match
    // wins. A negative firstDifference is taken as equal. Since buildMenu leaves out lanes on
    // screen, the current parameter is often not in the list; the answer is then false and
    // refreshParameterName uses ownText.
    for (int32 i = 0, n = countEntries(); i < n; ++i)
    {
        const String& text = entries[static_cast<size_t>(i)]->getText();
        if (text.firstDifference(own) < 0 || text.firstDifference(marked) < 0)
        {
            setValue(i);
            changed(kChanged);
            return true;
        }
    }
    return false;
}

bool PAutoTagListValue::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        // The tag is either one of the command tags or an index into the entries; selectItem tells
        // them apart.
        selectItem(static_cast<int32>(message.getInt("Tag")));
        return true;
    }
    return UMenuValue::notify(message);
}

void PAutoTagListValue::selectItem(int32 itemTag)
{
    MAutomationNode* automation = autoTrackNodeOf(track);
    switch (itemTag)
    {
    case kRemoveParameterTag:
        // This request, the dialog and the removal of unused lanes are posted instead of run here,
        // because they can change lanes or rebuild this very menu while it is still handling the
        // choice.
        if (controller) autoTrackPost(controller, new FMessage("RemoveParameter"));
        return;
    case kRunAddDialogTag:
        if (controller) autoTrackPost(controller, new FMessage("RunAddDialog"));
        return;
    case kRemoveUnusedTag:
        if (controller) autoTrackPost(controller, new FMessage("RemoveUnused"));
        return;
    case kRemoveThisTag:
        // Unlike the posted requests, the automation removals act at once and need no controller.
        if (track) MAutomationTools::removeAutomation(track, nullptr);
        return;
    case kRemoveTrackTag:
        // A null group name stands for the whole track; the two cases below narrow it to "inserts"
        // and "eq".
        if (automation) MAutomationTools::removeAutomationOfGroup(automation, nullptr, nullptr);
        return;
    case kRemoveEffectsTag:
        if (automation) MAutomationTools::removeAutomationOfGroup(automation, "inserts", nullptr);
        return;
    case kRemoveEqTag:
        if (automation) MAutomationTools::removeAutomationOfGroup(automation, "eq", nullptr);
        return;
    default:
        break;
    }
    PParameterDescription* entry = getEntry(itemTag);
    // Nothing is sent for an unknown tag, an empty text or a value without a controller. The
    // entries are dropped, and the next buildMenu fills them again.
    if (!entry || entry->getText().isEmpty() || !controller)
    {
        clearEntries();
        return;
    }
    auto* message = new FMessage("SelectTrack");
    // The message carries the tag and the node, not the index, because the list may be rebuilt
    // before the message is delivered.
    message->setInt("Tag", entry->getTag());
    message->setObject("Device", entry->getNode(), 0);
    autoTrackPost(controller, message);
}

// ---------------------------------------------------------------------------
// The controller

void PAutoTrackController::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    // The flag is set only once a registry was there to register with, so a call that comes too
    // early can be repeated.
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent(MEvent::kControllerCategory, "MAutomationTrackEvent", 1,
                                    autoTrackCreateController);
        registry->registerFactory("MAutomationTrackEvent", "Inspector View", &autoTrackCreateInspector);
        registered = true;
    }
}

PAutoTrackController::PAutoTrackController(MAutomationTrackEvent* track) : PTrackController(track)
{
    // Each of these values reports to this controller, and update() tells them apart by comparing
    // the sender's pointer.
    auto bound = [this]()
    {
        auto* value = new UValue;
        value->setController(this, 0, false);
        return value;
    };
    mutedValue = bound();
    addTrackValue = bound();
    hideTrackValue = bound();
    previewValue = bound();
    panelsValue = bound();
    readEnableValue = bound();
    writeEnableValue = bound();
    selectParameterValue = new PAutoTagListValue(this, track);
    selectParameterValue->setController(this, 0, false);
    // The base makes "locked" and keeps the lane's lock bits with it.
    PTrackController::getValue("locked");
    // The switch starts from the lane's present state; the other switches get theirs from
    // syncSwitches below.
    if (track) mutedValue->setValue(track->isMuted() ? 1 : 0);
    // The three calls come after the values are made, because refreshDevice and syncSwitches use
    // them without testing for null. Without a lane, observe and syncSwitches return at once and
    // refreshDevice disables the menu.
    observe(true);
    refreshDevice();
    syncSwitches();
}

PAutoTrackController::~PAutoTrackController()
{
    // Observing ends first, so that no change reaches update() while the values are being
    // released.
    observe(false);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    for (UValue* value : {mutedValue, addTrackValue, hideTrackValue, previewValue, panelsValue,
                          readEnableValue, writeEnableValue, static_cast<UValue*>(selectParameterValue)})
        if (value)
        {
            // Someone else may still hold a reference to the value, and it must not report to a
            // controller that is gone.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    // These three are made in getValue when first asked for, so they may still be null.
    if (parameterValue) parameterValue->releaseRef();
    if (nameValue) nameValue->releaseRef();
    if (parameterNameValue) parameterNameValue->releaseRef();
}

MAutomationTrackEvent* PAutoTrackController::getAutomationTrackEvent() const
{
    return autoTrackLaneOf(event);
}

MAutomationNode* PAutoTrackController::getAutomationNode() const
{
    return autoTrackNodeOf(getAutomationTrackEvent());
}

void PAutoTrackController::observe(bool attach)
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    if (!attach)
    {
        if (lane) lane->removeDependent(this);
        // Detaching uses the remembered node and track instead of asking the lane again, since the
        // lane may hang elsewhere by now.
        if (observedNode) observedNode->removeDependent(this);
        if (observedTrack)
        {
            observedTrack->removeDependent(this);
            // Gives back the reference taken when attaching. The node is observed without one.
            observedTrack->releaseRef();
        }
        // With both cleared, a second detach cannot release the track twice.
        observedNode = nullptr;
        observedTrack = nullptr;
        recorder.removeDependent(this);
        return;
    }
    // Without a lane there is nothing to show, so the recorder is not observed either.
    if (!lane) return;
    lane->addDependent(this);
    observedNode = getAutomationNode();
    if (observedNode) observedNode->addDependent(this);
    observedTrack = lane->getAutomationTrack();
    if (observedTrack)
    {
        // The reference keeps the track alive until the dependency has been removed from it.
        observedTrack->retain();
        observedTrack->addDependent(this);
    }
    recorder.addDependent(this);
}

void PAutoTrackController::refreshName()
{
    // Nobody has asked for the name yet; getValue calls this again when it creates the value.
    if (!nameValue) return;
    MAutomationNode* node = getAutomationNode();
    // The name comes from the track's device, else from the lane's own device, else it is the
    // plain word "Automation".
    PDeviceNode* device = node ? node->getTrackDevice(0) : nullptr;
    if (!device)
    {
        MAutomationTrackEvent* lane = getAutomationTrackEvent();
        device = lane ? lane->getDeviceNode() : nullptr;
    }
    String text;
    if (device)
        device->getFullTitle(text);
    else
        text = autoTrackText(u"Automation");
    nameValue->setString(text);
}

void PAutoTrackController::refreshParameterName()
{
    if (!selectParameterValue) return;
    String title;
    // A match in the menu gives the item's text, which ends in " *" if the marked entry matched.
    // Otherwise the lane's own text is used without the mark.
    if (selectParameterValue->selectCurrent())
        selectParameterValue->getText(title);
    else
        selectParameterValue->ownText(title);
    if (parameterNameValue) parameterNameValue->setString(title);
}

void PAutoTrackController::refreshDevice()
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    PDeviceNode* device = lane ? lane->getDeviceNode() : nullptr;
    // This is true only for a real device, and a device came from a real lane, so both can be used
    // below without further tests.
    if (autoTrackCanAutomate(device))
    {
        refreshName();
        selectParameterValue->setEnabled(true);
        selectParameterValue->rebuildMenu();
        // The proxy gets a new target instead of being replaced, so controls bound to it keep
        // their value.
        if (parameterValue) parameterValue->setTarget(device->getParameterByTag(lane->getTag()));
    }
    else
    {
        selectParameterValue->setEnabled(false);
        selectParameterValue->rebuildMenu();
        // Takes the proxy off the parameter it showed before.
        if (parameterValue) parameterValue->setTarget(nullptr);
    }
    refreshParameterName();
}

void PAutoTrackController::syncSwitches()
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    if (!lane) return;
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    MAutomationTrack* track = lane->getAutomationTrack();
    const bool automatable = track && autoTrackCanAutomate(lane->getDeviceNode());
    const bool locked = lane->isLocked();
    auto sync = [&](UValue* value, bool on, bool suspended)
    {
        // Suspended shows the switch off and disabled; locked only disables it. With read on, a
        // suspended lane shows 0, while a locked one keeps showing 1.
        value->setValue(on && !suspended ? 1 : 0);
        value->setEnabled(automatable && !locked && !suspended);
    };
    // Suspension by the parameter's category only: a muted or locked lane
    // keeps showing its switches.
    const int32 category = recorder.getCategory(lane);
    // Zero or a negative category becomes mask 0, for which the recorder is not asked and nothing
    // counts as suspended.
    const auto mask = static_cast<uint16>(category > 0 ? category : 0);
    sync(readEnableValue, track && track->isRead(), mask && recorder.isReadSuspended(mask));
    sync(writeEnableValue, track && track->isWrite(), mask && recorder.isWriteSuspended(mask));
    previewValue->setEnabled(recorder.isPreviewMode());
    const uint32 previewBits = MAutomationTrackEvent::kInPreview | MAutomationTrackEvent::kPreviewSuspended;
    // A suspended preview still shows as on, since either bit is enough.
    previewValue->setValue((lane->getTrackFlags() & previewBits) != 0 ? 1 : 0);
    if (lockedValue) lockedValue->setValue(locked ? 1 : 0);
    const bool readOnly = isTrackFrozen() || lane->isDeviceLocked();
    // Called only on a real change, so the three values it enables or disables are not touched on
    // each update.
    if (readOnly != isReadOnly()) setReadOnly(readOnly);
}

void PAutoTrackController::setReadOnly(bool state)
{
    flags = state ? flags | kReadOnly : flags & ~kReadOnly;
    // The lock value can be null, hence the test. Read and write are not in this list;
    // syncSwitches decides on them.
    for (UValue* value : {static_cast<UValue*>(lockedValue), mutedValue, panelsValue})
        if (value) value->setEnabled(!state);
}

void PAutoTrackController::setFrozen(bool frozen)
{
    controlFlags =
        static_cast<uint16>(frozen ? controlFlags | kFrozenControls : controlFlags & ~kFrozenControls);
    setReadOnly(frozen);
}

UValue* PAutoTrackController::getValue(const char8* name)
{
    if (!name) return nullptr;
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    if (autoTrackIs(name, "name"))
    {
        // Made on the first request and kept until the destructor. The values returned here stay
        // the controller's, except "diff", which belongs to the lane.
        if (!nameValue)
        {
            nameValue = new UStringValue;
            refreshName();
        }
        return nameValue;
    }
    if (autoTrackIs(name, "muteAutomation")) return mutedValue;
    if (autoTrackIs(name, "addTrack")) return addTrackValue;
    if (autoTrackIs(name, "hideTrack")) return hideTrackValue;
    if (autoTrackIs(name, "preview")) return previewValue;
    if (autoTrackIs(name, "selectParameter")) return selectParameterValue;
    if (autoTrackIs(name, "panels")) return panelsValue;
    if (autoTrackIs(name, "readEnable")) return readEnableValue;
    if (autoTrackIs(name, "writeEnable")) return writeEnableValue;
    if (autoTrackIs(name, "parameterName"))
    {
        if (!parameterNameValue)
        {
            parameterNameValue = new UStringValue;
            refreshParameterName();
        }
        return parameterNameValue;
    }
    if (autoTrackIs(name, "parameter"))
    {
        if (!parameterValue)
        {
            PDeviceNode* device = lane ? lane->getDeviceNode() : nullptr;
            // A device that cannot be automated gives a proxy without a target; refreshDevice sets
            // one when that changes.
            parameterValue = new UValueProxy(
                autoTrackCanAutomate(device) ? device->getParameterByTag(lane->getTag()) : nullptr);
        }
        return parameterValue;
    }
    if (autoTrackIs(name, "diff")) return lane ? &lane->getDifferenceValue() : nullptr;
    // Names not handled above go to the automation controller first, and to the base only if it
    // has no such value.
    if (automationController && automationController->isA("MEventController"))
        if (UValue* found = static_cast<MEventController*>(automationController)->getValue(name))
            return found;
    return PTrackController::getValue(name);
}

bool PAutoTrackController::checkCondition(const char8* name)
{
    // Without a lane both type questions answer false.
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    if (autoTrackIs(name, "toggleType")) return lane && lane->getKind() == MAutomationTrackEvent::kToggle;
    if (autoTrackIs(name, "discreteType")) return lane && lane->getKind() == MAutomationTrackEvent::kDiscrete;
    if (autoTrackIs(name, "showmeter") || autoTrackIs(name, "canAddTrack")) return true;
    if (autoTrackIs(name, "previewMode")) return false;
    return PTrackController::checkCondition(name);
}

UView* PAutoTrackController::createSubObject(FViewNode* node)
{
    if (node && node->getName() == "meter")
    {
        const char8* options = node->getAttribute("options");
        // Without options, or without this word in them, the plain meter style is used.
        const int32 style =
            options && std::strstr(options, "usebackcolor") ? kMeterBackColorStyle : kMeterStyle;
        return new UCustomSwitch(node->getRect(), getValue("diff"), autoTrackDrawMeter, style, nullptr);
    }
    return PTrackController::createSubObject(node);
}

UView* PAutoTrackController::adaptView(UView* view, FViewNode* node)
{
    if (view && view->isA("UTextDisplay") &&
        static_cast<UTextDisplay*>(view)->getValue() == selectParameterValue)
    {
        // The display bound to the parameter menu gets its text at once, before the base handles
        // it like other views.
        String title;
        selectParameterValue->getText(title);
        static_cast<UTextDisplay*>(view)->setText(title);
    }
    return PTrackController::adaptView(view, node);
}

// ---------------------------------------------------------------------------
// Changes

void PAutoTrackController::update(CmObject* sender, int32 message)
{
    // The observed track, the observed node and the lock value can be null, and a null sender
    // would compare equal to them.
    if (!sender) return;
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    if (sender == hideTrackValue)
    {
        // Switching to 0 hides the lane. It is posted because hiding changes the rows while the
        // switch is still reporting its edit.
        if (hideTrackValue->getValue() == 0) autoTrackPost(this, new FMessage("RemoveAuto"));
        return;
    }
    if (sender == addTrackValue)
    {
        // If no lane could be added, the base gets the change instead.
        if (addTrackValue->getValue() > 0 && !addTrack()) PTrackController::update(sender, message);
        return;
    }
    if (sender == readEnableValue || sender == writeEnableValue)
    {
        MAutomationTrack* track = lane ? lane->getAutomationTrack() : nullptr;
        // Read and write are set at the connected device, not at the lane.
        PDeviceNode* device = track ? track->getConnectedNode() : nullptr;
        const bool on = static_cast<UValue*>(sender)->getValue() != 0;
        if (device && sender == readEnableValue)
            device->setReadEnable(on, false);
        else if (device)
            device->setWriteEnable(on, false);
        // Shows what really became of the switch; without a device it falls back to the track's
        // state.
        syncSwitches();
        return;
    }
    if (sender == previewValue)
    {
        // If the recorder refuses, or there is no lane, the switch returns to the real preview
        // state.
        if (!lane || !MAutomationRecorder::instance().setPreview(lane, previewValue->getValue() != 0))
            syncSwitches();
        return;
    }
    if (sender == mutedValue)
    {
        applyMute(mutedValue->getValue() != 0);
        return;
    }
    if (sender == panelsValue)
    {
        PDeviceNode* device = lane ? lane->getDeviceNode() : nullptr;
        if (device && panelsValue->getValue() > 0)
        {
            PDeviceNode::openDeviceWindow(device, true);
            // The value works as a push button: back at 0, the next press is a change again.
            panelsValue->setValue(0);
        }
        return;
    }
    if (sender == lockedValue)
    {
        // The base keeps the lane's lock bits; the switches follow at once.
        PTrackController::update(sender, message);
        syncSwitches();
        return;
    }
    if (sender == selectParameterValue)
    {
        // The pop-up's edit carries the chosen tag; the choice itself went
        // through "MenuSelect". The value keeps naming the lane's parameter.
        refreshParameterName();
        return;
    }
    if (sender == observedTrack)
    {
        // A new device needs its name, menu and parameter target renewed; changed parameters need
        // only the menu and its text. The switches follow on any message of the track.
        if (message == kDeviceChanged)
            refreshDevice();
        else if (message == kParametersChanged &&
                 autoTrackCanAutomate(lane ? lane->getDeviceNode() : nullptr))
        {
            selectParameterValue->rebuildMenu();
            refreshParameterName();
        }
        syncSwitches();
        return;
    }
    if (lane && (sender == lane || sender == observedNode || sender == &MAutomationRecorder::instance()))
    {
        // Written only when it differs, so a lane change that leaves the mute state alone does not
        // touch the switch.
        if (sender == lane && mutedValue->getValue() != (lane->isMuted() ? 1 : 0))
            mutedValue->setValue(lane->isMuted() ? 1 : 0);
        syncSwitches();
        if (sender == observedNode) PTrackController::update(sender, message);
        return;
    }
    PTrackController::update(sender, message);
}

void PAutoTrackController::applyMute(bool state)
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    // Also ends the round trip when the switch was set from the lane's own state.
    if (!lane || lane->isMuted() == state) return;
    // Muting a lane is no edit of the project: straight to the lane, no undo.
    auto* command = new MMuteCommand(lane, lane->getParentNode(), state);
    command->doIt();
    command->releaseRef();
    // Tells the track's other observers that what it plays may have changed.
    if (MAutomationTrack* track = lane->getAutomationTrack()) track->changed(kReadOrLanesChanged);
}

bool PAutoTrackController::addTrack()
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    MAutomationNode* node = getAutomationNode();
    if (!lane || !node) return false;
    MAutomationTrackEvent* shown = nullptr;
    bool after = false;
    // Looks for the first hidden lane behind this one. With lanes A, B, C and only C hidden, A
    // finds C; asked from C, nothing is behind it and the node is asked for a lane below.
    for (int32 i = 0, n = node->countTrackEvents(); i < n && !shown; ++i)
    {
        MAutomationTrackEvent* candidate = node->trackEventAt(i);
        if (candidate == lane)
            after = true;
        else if (after && !candidate->isLaneShown() && !candidate->isAppended())
            shown = candidate;
    }
    if (!shown) shown = node->nextTrackEventToShow();
    if (!shown || shown == lane) return false;
    shown->setLaneShown(true);
    shown->setSelected(false);
    // The new row appears directly under the one whose switch was used.
    moveBehind(node, lane, shown);
    node->setFlags(MDataNode::kChangeMembers);
    node->changed(1);
    return true;
}

void PAutoTrackController::moveBehind(MAutomationNode* node, MEvent* lane, MEvent* moved)
{
    // A lane cannot be moved behind itself, and removing it first would leave nothing to insert
    // after.
    if (!node || !lane || !moved || lane == moved) return;
    // Already right behind the lane: nothing moves.
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    if (!accessor) return;
    const int32 at = accessor->indexOf(lane);
    if (at < 0 || accessor->at(at + 1) != moved)
    {
        // The extra reference keeps the event alive between leaving the list and entering it
        // again. On success it passes to the list; otherwise it is given back below.
        moved->retain();
        if (accessor->remove(moved) && accessor->insertAfter(lane, moved))
        {
            if (MAutomationTrackEvent* movedLane = autoTrackLaneOf(moved)) movedLane->refreshContent();
        }
        else
            moved->releaseRef();
    }
    accessor->releaseRef();
}

// ---------------------------------------------------------------------------
// Messages

int32 PAutoTrackController::handleNotify(FMessage& message)
{
    // Messages handled here answer 1; others go to the base.
    if (message.isMessage("RemoveAuto"))
    {
        removeAuto();
        return 1;
    }
    if (message.isMessage("RunAddDialog"))
    {
        runAddDialog();
        return 1;
    }
    if (message.isMessage("RemoveParameter"))
    {
        removeParameter();
        return 1;
    }
    if (message.isMessage("RemoveUnused"))
    {
        removeUnused();
        return 1;
    }
    if (message.isMessage("SelectTrack"))
    {
        CmObject* device = message.getObject("Device");
        // An object that is no device node counts as none, and selectTrack then receives null.
        selectTrack(static_cast<int32>(message.getInt("Tag")),
                    device && device->isA("PDeviceNode") ? static_cast<PDeviceNode*>(device) : nullptr);
        return 1;
    }
    return PTrackController::handleNotify(message);
}

void PAutoTrackController::removeAuto()
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    MAutomationNode* node = getAutomationNode();
    if (!lane || !node) return;
    // When this is the last lane shown, the whole node is collapsed instead, and the lane keeps
    // its shown state for the next time it is expanded. With two or more, only this lane is
    // hidden.
    if (node->countShown(false) < 2)
        node->setExpanded(false);
    else
        lane->setShown(false);
    node->setFlags(MDataNode::kChangeMembers);
    node->changed(1);
}

void PAutoTrackController::runAddDialog()
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    if (!lane) return;
    auto* dialog = new PSelectParamDialog(lane);
    dialog->runModal();
    dialog->releaseRef();
}

bool PAutoTrackController::confirmRemoval()
{
    // Only answer 1 goes ahead; any other one counts as a refusal.
    return UAlert::showMessage(autoTrackText(u"You can not undo this operation! Do you want to go on?"),
                               autoTrackText(u"Remove"), autoTrackText(u"Cancel")) == 1;
}

void PAutoTrackController::removePoints(MAutomationTrackEvent* lane)
{
    MDataNode* points = lane ? lane->getPointList() : nullptr;
    // An empty lane causes no change message.
    if (!points || points->count() == 0) return;
    // Not undoable by design: the user was asked.
    MAccessor* accessor = points->createAccessor(MAccessor::kWrite);
    if (!accessor) return;
    accessor->removeAll();
    // The write accessor is given back before observers are told, and the curve is then rebuilt
    // from the emptied list.
    accessor->releaseRef();
    points->setFlags(MDataNode::kChangeContent);
    points->changed(1);
    lane->updateCurve();
}

void PAutoTrackController::removeParameter()
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    MAutomationNode* node = getAutomationNode();
    // The user is asked before anything is switched, so a refusal leaves the track as it was.
    if (!lane || !confirmRemoval()) return;
    // The lane stays the controller's while the track shows another one.
    lane->retain();
    // A lane that is a track of its own is first replaced by another one. If the node offers none,
    // or offers this same lane, it stays and just loses its points.
    if (lane->isAppended() && node)
        if (MAutomationTrackEvent* next = node->nextTrackEventToShow())
            if (next != lane) selectTrack(next->getTag(), next->getDeviceNode());
    removePoints(lane);
    lane->releaseRef();
}

void PAutoTrackController::removeUnused()
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    MAutomationNode* node = getAutomationNode();
    if (!lane || !node) return;
    std::vector<MAutomationTrackEvent*> unused;
    // The lanes are gathered first and removed later, because removing inside this loop would
    // shift the indexes it counts with.
    for (int32 i = 0, n = node->countTrackEvents(); i < n; ++i)
    {
        MAutomationTrackEvent* candidate = node->trackEventAt(i);
        // The lane of this controller and a lane that is a track of its own
        // stay: their rows still show them.
        if (candidate && candidate != lane && !candidate->isAppended() && !candidate->hasPoints())
            unused.push_back(candidate);
    }
    // With nothing to remove the user is not asked.
    if (unused.empty() || !confirmRemoval()) return;
    for (MAutomationTrackEvent* gone : unused)
    {
        // Done while the node still holds the lane, since removeEvent may give up the last
        // reference.
        gone->invalidateContexts();
        node->removeEvent(gone);
    }
    node->setFlags(MDataNode::kChangeMembers);
    node->changed(1);
    // The menu's choices depend on which lanes exist, so it is built anew. A removed parameter can
    // still be chosen, and selectTrack then creates its lane again.
    selectParameterValue->rebuildMenu();
    refreshParameterName();
}

void PAutoTrackController::selectTrack(int32 tag, PDeviceNode* device)
{
    MAutomationTrackEvent* lane = getAutomationTrackEvent();
    MAutomationNode* node = getAutomationNode();
    if (!lane || !node) return;
    MAutomationTrackEvent* chosen = node->findTrackEvent(tag, device);
    if (!chosen)
    {
        // A parameter without a lane gets one now. It starts hidden, so that it becomes visible
        // through the swap below and not before.
        chosen = node->createTrackEvent(tag, device);
        if (!chosen) return;
        chosen->setShown(false);
    }
    if (chosen == lane) return;
    // The chosen lane already has a row of its own, by the same test that keeps it out of the
    // menu.
    if (!chosen->isAppended() && chosen->canHide() && node->isExpanded()) return;
    if (lane->isAppended())
    {
        // For a lane that is a track of its own, the owner's controller makes the switch. The
        // message can live on the stack because notify handles it before returning.
        MEvent* owner = node->getFirstOwner();
        CmObject* trackController = owner ? owner->getController() : nullptr;
        if (trackController)
        {
            FMessage switchTo("SetAutomationTrack");
            switchTo.setObject("Track", chosen, 0);
            trackController->notify(switchTo);
            trackController->releaseRef();
        }
    }
    else
    {
        // Otherwise the two lanes change places: one is hidden, the other shown, and the selection
        // moves along with the row.
        lane->setShown(false);
        chosen->setShown(true);
        chosen->setSelected(lane->isSelected());
        lane->setSelected(false);
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        const int32 at = accessor ? accessor->indexOf(lane) : -1;
        const bool follows = accessor && at >= 0 && accessor->at(at + 1) == chosen;
        // The read accessor is given back before moveBehind opens one for writing.
        if (accessor) accessor->releaseRef();
        if (follows)
        {
            node->setFlags(MDataNode::kChangeMembers);
            node->changed(1);
        }
        else
        {
            // The chosen lane takes the place right behind the hidden one, so the row stays where
            // it was on screen.
            moveBehind(node, lane, chosen);
            node->setFlags(MDataNode::kChangeMembers);
            node->changed(1);
        }
    }
    refreshParameterName();
}
