/*
 * Gives device tracks their place in the track list: a controller that hands out values by name,
 * an inspector, a lane view, and a factory that builds view and header row. The controller depends
 * on the track's MTrack and automation node, and update carries changes both ways between these
 * and the values. Names that belong to the device become proxies, which pointProxies retargets
 * when the device link reports a change. The factory keeps the parent context pending until
 * getView builds the view, trying the installed automation maker first and the plain device-track
 * view after it.
 */
#include "app/devicetracks/pdevicetrackcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtrack.h"
#include "transport/time/ttime.h"

#include <cstring>

namespace
{

constexpr int32 kDeviceTrackNameTag = 1024;

// A null name matches nothing; strcmp must not be given one.
bool deviceTrackIs(const char8* name, const char8* wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

// The class is tested before the static cast, so null and objects of other classes both come back
// as null.
MDeviceTrackEvent* deviceTrackOf(CmObject* object)
{
    return object && object->isA("MDeviceTrackEvent") ? static_cast<MDeviceTrackEvent*>(object) : nullptr;
}

CmObject* deviceTrackCreateController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    MDeviceTrackEvent* track = deviceTrackOf(CmObject::castFromUnknown(context, "MDeviceTrackEvent"));
    return track ? new PDeviceTrackController(track) : nullptr;
}

CmObject* deviceTrackCreateFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    MDeviceTrackEvent* track = deviceTrackOf(CmObject::castFromUnknown(context, "MDeviceTrackEvent"));
    return track ? new DeviceTrackEditUnitFactory(track) : nullptr;
}

// The track's controller (made on first request); one reference for the
// caller.
CmObject* deviceTrackController(MDeviceTrackEvent* track)
{
    return track ? track->getController() : nullptr;
}

// Null is a constant initial value, set before dynamic initialization starts. An initializer in
// another file can therefore install a maker during start-up without this definition wiping it out
// later.
DeviceTrackEditUnitFactory::AutomationViewMaker gDeviceTrackAutomationViewMaker = nullptr;

FInitializer deviceTrackInitializer(&PDeviceTrackController::registerComponents, "PDeviceTrackController");

} // namespace

// ---------------------------------------------------------------------------
// The controller

PDeviceTrackController::PDeviceTrackController(MDeviceTrackEvent* track) : PTrackController(track)
{
    // Remembered instead of looked up again, so the destructor unregisters from the same object,
    // and update can recognise its messages by comparing pointers.
    deviceLink = track ? track->getTrack() : nullptr;
    if (deviceLink) deviceLink->addDependent(this);
    if (MAutomationNode* automation = track ? track->getAutomationNode() : nullptr)
        automation->addDependent(this);
}

PDeviceTrackController::~PDeviceTrackController()
{
    if (deviceLink) deviceLink->removeDependent(this);
    if (MDeviceTrackEvent* track = getDeviceTrack())
        if (MAutomationNode* automation = track->getAutomationNode()) automation->removeDependent(this);
    // The cast gives the braced list a single element type; the other two members are already
    // UValue pointers.
    for (UValue* value : {static_cast<UValue*>(nameValue), timeTypeValue, showAutomationValue})
        if (value)
        {
            // Detached before the release: a value that someone else still holds must not report
            // to a controller that is gone.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    for (auto& [name, proxy] : parameterValues)
    {
        // The map's reference is given up, but a bound control may keep the proxy alive, so it
        // must stop pointing at the device's value first.
        proxy->setTarget(nullptr);
        proxy->releaseRef();
    }
}

MDeviceTrackEvent* PDeviceTrackController::getDeviceTrack() const
{
    return deviceTrackOf(getTrack());
}

CmObject* PDeviceTrackController::getDevice() const
{
    MDeviceTrackEvent* track = getDeviceTrack();
    return track ? track->getDevice() : nullptr;
}

// The own values are made on first request and seeded from the track's present state; update keeps
// them in step afterwards. The returned pointer carries no extra reference, because the controller
// keeps the one from creation until its destructor.
UValue* PDeviceTrackController::getValue(const char8* name)
{
    if (!name) return nullptr;
    MDeviceTrackEvent* track = getDeviceTrack();
    // A value first asked for while the track is frozen starts disabled, since setFrozen can reach
    // just the values that existed when it ran.
    const bool locked = (getControlFlags() & kFrozenControls) != 0;
    if (deviceTrackIs(name, "name"))
    {
        if (!nameValue)
        {
            nameValue = new UStringValue(track ? track->getName() : nullptr);
            nameValue->setController(this, 0, false);
        }
        return nameValue;
    }
    if (deviceTrackIs(name, "showAutomation"))
    {
        if (!showAutomationValue)
        {
            showAutomationValue = new UIntValue(0, 1);
            MAutomationNode* automation = track ? track->getAutomationNode() : nullptr;
            showAutomationValue->setValue(automation && automation->isExpanded() ? 1 : 0);
            showAutomationValue->setEnabled(!locked);
            // Attached last: update takes a message from this value as a request to expand or
            // collapse the automation, and filling in the start value is no such request.
            showAutomationValue->setController(this, 0, false);
        }
        return showAutomationValue;
    }
    if (deviceTrackIs(name, "timeType"))
    {
        if (!timeTypeValue)
        {
            timeTypeValue = new UIntValue(0, 1);
            timeTypeValue->setValue(track && track->getDomain().isMusical() ? 1 : 0);
            timeTypeValue->setEnabled(!locked);
            timeTypeValue->setController(this, 0, false);
        }
        return timeTypeValue;
    }
    // An answer from the automation is not stored, so each request that gets here asks the
    // automation controller of that moment, even for a name that has a proxy.
    if (CmObject* automation = getAutomationController())
        if (automation->isA("MEventController"))
            if (UValue* found = static_cast<MEventController*>(automation)->getValue(name)) return found;
    if (auto found = parameterValues.find(name); found != parameterValues.end()) return found->second;
    CmObject* device = getDevice();
    if (device && device->isA("PDeviceNode"))
        if (UValue* parameter = static_cast<PDeviceNode*>(device)->findValueByPath(name))
        {
            auto* proxy = new UValueProxy(parameter);
            // The map copies the name and keeps the proxy's first reference. Asking twice for one
            // path gives the same proxy, and thus the same value object for both controls.
            parameterValues.emplace(name, proxy);
            return proxy;
        }
    if (UValue* base = PTrackController::getValue(name)) return base;
    // An unknown name still gets a value to bind to. A control bound before the device is there
    // comes alive when pointProxies finds the path later. From now on the stored proxy answers
    // this name ahead of the device and the base.
    auto* proxy = new UValueProxy;
    parameterValues.emplace(name, proxy);
    return proxy;
}

// With attach false, or without a device node, the targets become null. The proxies themselves
// stay in the map, so controls bound to them need no rebinding when a device returns.
void PDeviceTrackController::pointProxies(bool attach)
{
    CmObject* device = attach ? getDevice() : nullptr;
    auto* node = device && device->isA("PDeviceNode") ? static_cast<PDeviceNode*>(device) : nullptr;
    for (auto& [name, proxy] : parameterValues)
        proxy->setTarget(node ? node->findValueByPath(name.c_str()) : nullptr);
}

void PDeviceTrackController::update(CmObject* sender, int32 message)
{
    MDeviceTrackEvent* track = getDeviceTrack();
    // This test must come first. The own values are null until requested, so a null sender would
    // match nameValue below and the branch would then use a null pointer.
    if (!sender || !track)
    {
        PTrackController::update(sender, message);
        return;
    }
    if (sender == track)
    {
        if (nameValue)
        {
            const char16* name = track->getName();
            nameValue->setString(name ? name : u"");
        }
        const int32 musical = track->getDomain().isMusical() ? 1 : 0;
        // Set just on a difference, so the track's echo of a toggle that began at this value does
        // not set it again.
        if (timeTypeValue && timeTypeValue->getValue() != musical) timeTypeValue->setValue(musical);
        const bool locked = track->isLocked();
        // The frozen flag is the controller's copy of the track's lock; setFrozen runs when the
        // two disagree, not at every message of the track.
        if (((getControlFlags() & kFrozenControls) != 0) != locked) setFrozen(locked);
        return;
    }
    if (sender == nameValue)
    {
        // Copied before the rename: if the track reports its new name at once, the branch above
        // rewrites nameValue while its text would still be in use.
        const Veltraxon::String text(nameValue->getString());
        track->setName(text.text16());
        const char16* name = track->getName();
        // Read back from the track, so the field shows the name the track really holds.
        nameValue->setString(name ? name : u"");
        return;
    }
    if (sender == timeTypeValue)
    {
        // The value is 1 for a musical time base, so the argument is true when the user has
        // switched to the other one.
        toggleTimebase(timeTypeValue->getValue() == 0);
        return;
    }
    MAutomationNode* automation = track->getAutomationNode();
    if (sender == showAutomationValue)
    {
        if (automation) automation->setExpanded(showAutomationValue->getValue() != 0);
        PTrackController::update(sender, message);
        return;
    }
    if (automation && sender == automation)
    {
        // The reverse of the branch above: the node was expanded or collapsed elsewhere, and the
        // value follows it.
        if (showAutomationValue) showAutomationValue->setValue(automation->isExpanded() ? 1 : 0);
        PTrackController::update(sender, message);
        return;
    }
    if (sender == deviceLink)
    {
        PTrackController::update(sender, message);
        auto* link = static_cast<MTrack*>(deviceLink);
        // Both a channel and a connection are needed. With a channel but no connection the proxies
        // lose their targets, so they do not hold on to values of a device that is cut off.
        pointProxies(link->getChannel() && link->isConnected());
        return;
    }
    PTrackController::update(sender, message);
}

void PDeviceTrackController::setFrozen(bool frozen)
{
    // The bit operators promote to int, hence the cast back to 16 bits. The other control flags
    // keep their state.
    controlFlags =
        static_cast<uint16>(frozen ? controlFlags | kFrozenControls : controlFlags & ~kFrozenControls);
    // A value not made yet needs nothing here; getValue reads the flag when it makes one.
    if (showAutomationValue)
    {
        if (frozen && showAutomationValue->getValue() != 0) showAutomationValue->setValue(0);
        showAutomationValue->setEnabled(!frozen);
    }
    if (timeTypeValue) timeTypeValue->setEnabled(!frozen);
}

bool PDeviceTrackController::checkCondition(const char8* name)
{
    if (!name) return false;
    // A yes from the base settles the question, while a no leaves the name to the tests below.
    if (PTrackController::checkCondition(name)) return true;
    MDeviceTrackEvent* track = getDeviceTrack();
    const int32 kind = track ? track->getKind() : 0;
    CmObject* device = getDevice();
    auto* node = device && device->isA("PDeviceNode") ? static_cast<PDeviceNode*>(device) : nullptr;
    // The name counts as fixed unless the device node has a parameter under the name tag; a track
    // without such a node has a fixed name too.
    if (deviceTrackIs(name, "fixedName")) return !node || !node->getParameterByTag(kDeviceTrackNameTag);
    const struct
    {
        const char8* name;
        int32 kind;
    } kinds[] = {{"isGroupTrack", MDeviceTrackEvent::kGroupChannel},
                 {"isFxTrack", MDeviceTrackEvent::kEffectChannel},
                 {"isPluginTrack", MDeviceTrackEvent::kEffectDevice},
                 {"isInstrumentAuto", MDeviceTrackEvent::kInstrumentDevice},
                 {"isInstrumentTrack", MDeviceTrackEvent::kInstrumentChannel},
                 {"isRewireTrack", MDeviceTrackEvent::kInterAppChannel},
                 {"isIOBusTrack", MDeviceTrackEvent::kInputOutputChannel}};
    // A name in this table is settled here, also when the answer is no, so the device node's
    // property of the same name is not asked.
    for (const auto& each : kinds)
        if (deviceTrackIs(name, each.name)) return kind == each.kind;
    // Input and output busses share one kind, so the class of the device has to tell them apart.
    if (deviceTrackIs(name, "isIBusTrack"))
        return kind == MDeviceTrackEvent::kInputOutputChannel && device && device->isA("QEBInputChannel");
    if (deviceTrackIs(name, "isOBusTrack"))
        return kind == MDeviceTrackEvent::kInputOutputChannel && device && device->isA("QEBOutputChannel");
    if (deviceTrackIs(name, "toggleType") || deviceTrackIs(name, "discreteType"))
    {
        CmObject* automation = getAutomationController();
        return automation && automation->isA("MEventController") &&
               static_cast<MEventController*>(automation)->hasProperty(name);
    }
    if (deviceTrackIs(name, "isMixerChannel")) return device && device->isA("PMixerChannel");
    return node && node->hasProperty(name);
}

void PDeviceTrackController::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    // Set after the registry was found, so a call that comes too early leaves the door open for a
    // later one.
    registered = true;
    registry->registerComponent(MEvent::kControllerCategory, "MDeviceTrackEvent", 1,
                                deviceTrackCreateController);
    registry->registerComponent(EditUnitFactory::kCategory, "MDeviceTrackEvent", 2147483647,
                                deviceTrackCreateFactory);
    registry->registerFactory("MDeviceTrackEvent", "Inspector View",
                              &PDeviceTrackController::createInspector);
}

CmObject* PDeviceTrackController::createInspector(CmObject* object, CmObject*)
{
    MDeviceTrackEvent* track = deviceTrackOf(object);
    if (!track || !track->getDevice()) return nullptr;
    const int32 kind = track->getKind();
    if (kind == MDeviceTrackEvent::kUnknown || kind == MDeviceTrackEvent::kEffectDevice ||
        kind == MDeviceTrackEvent::kMidiDevice)
        return nullptr;
    const char* name = kind == MDeviceTrackEvent::kInstrumentDevice ? "InstrumentAutoTrackInspectorView"
                                                                    : "DeviceInspectorView";
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    // The refusals end here, before the controller is fetched, so none of the early returns has a
    // reference to give back. A description also proves that the wizard is not null.
    if (!description || !description->findTemplate(name)) return nullptr;
    CmObject* controller = deviceTrackController(track);
    IController* face = nullptr;
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* view = wizard->createView(name, face);
    // queryInterface and getController each gave a reference. Both go back after the view is made,
    // whether or not that worked.
    if (face) face->release();
    if (controller) controller->releaseRef();
    return view;
}

// ---------------------------------------------------------------------------
// The view

bool PDeviceTrackView::draw(const Veltraxon::Rect& updateRect)
{
    MTrackEvent* track = getTrack();
    MTrack* link = track ? track->getTrack() : nullptr;
    // The track has lost its device: the area is filled first, and the base then draws its content
    // over it.
    if (link && !link->getChannel())
    {
        UColor back(UColor::kGray40);
        if (UScheme* scheme = UScheme::current()) scheme->findColor("deviceTrackBackground", back);
        UDrawPort port(this);
        port.setBrush(UBrush(back));
        port.fillRect(updateRect);
    }
    return PTrackView::draw(updateRect);
}

// ---------------------------------------------------------------------------
// The factory

DeviceTrackEditUnitFactory::DeviceTrackEditUnitFactory(MDeviceTrackEvent* track) : track(track) {}

DeviceTrackEditUnitFactory::DeviceTrackEditUnitFactory(const DeviceTrackEditUnitFactory& other)
    : EditUnitFactory(other), track(other.track), trackView(other.trackView),
      pendingParent(other.pendingParent), lastEditState(other.lastEditState)
{
    // The copy shares the view and the pending context with the original, so it takes references
    // of its own for its destructor to release.
    if (trackView) trackView->retain();
    if (pendingParent) pendingParent->retain();
}

DeviceTrackEditUnitFactory::~DeviceTrackEditUnitFactory()
{
    if (trackView) trackView->releaseRef();
    if (pendingParent) pendingParent->releaseRef();
}

Veltraxon::IEditUnit* DeviceTrackEditUnitFactory::createView(int32 editState, MContext* parent)
{
    if (editState == 1) return nullptr;
    // The view's flags depend on the edit state, so a view made for another state cannot be
    // reused. Going from state 2 to 3 with a parent given drops the old view and builds a new one.
    if (trackView && editState != lastEditState)
    {
        trackView->releaseRef();
        trackView = nullptr;
    }
    if (!trackView && !pendingParent && parent)
    {
        parent->retain();
        pendingParent = parent;
    }
    // Stored before getView runs, because getView reads it to choose the flags.
    lastEditState = editState;
    if (!trackView && pendingParent)
        if (UView* made = getView()) made->releaseRef();
    if (!trackView) return nullptr;
    trackView->addRef();
    return trackView;
}

QUIVRA_SEAM(deviceTrackEditUnitFactorySetAutomationViewMakerSeam,
            "DeviceTrackEditUnitFactory::setAutomationViewMaker", "tessel_app");

DeviceTrackEditUnitFactory::AutomationViewMaker
DeviceTrackEditUnitFactory::setAutomationViewMaker(AutomationViewMaker maker)
{
    deviceTrackEditUnitFactorySetAutomationViewMakerSeam.setInstalled(maker != nullptr);
    AutomationViewMaker before = gDeviceTrackAutomationViewMaker;
    gDeviceTrackAutomationViewMaker = maker;
    return before;
}

MTrackEvent* DeviceTrackEditUnitFactory::firstAutomationTrack() const
{
    MAutomationNode* automation = track ? track->getAutomationNode() : nullptr;
    MAccessor* accessor = automation ? automation->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return nullptr;
    accessor->first();
    // The event is returned without a reference of its own; the accessor is released either way.
    MEvent* first = accessor->next();
    accessor->releaseRef();
    return first && first->isA("MTrackEvent") ? static_cast<MTrackEvent*>(first) : nullptr;
}

UView* DeviceTrackEditUnitFactory::getView()
{
    if (!trackView && pendingParent)
    {
        MTrackEvent* automationTrack = firstAutomationTrack();
        if (automationTrack && gDeviceTrackAutomationViewMaker)
        {
            if (CmObject* controller = track->getController())
            {
                if (controller->isA("PTrackController"))
                    static_cast<PTrackController*>(controller)->setAutomationController(automationTrack);
                controller->releaseRef();
            }
            MEditContext* context =
                pendingParent->isA("MEditContext")
                    ? new MEditContext(*static_cast<MEditContext*>(pendingParent), automationTrack)
                    : new MEditContext(pendingParent->getRoot(), automationTrack->getChildNode());
            trackView = gDeviceTrackAutomationViewMaker(automationTrack, context);
            context->releaseRef();
            // State 3 shows the selection and clears the background bits; state 2 does the
            // opposite. The overlay bit is set in both.
            if (trackView && (lastEditState == 2 || lastEditState == 3))
            {
                const bool three = lastEditState == 3;
                trackView->setViewerFlag(kAutomationViewSelectionShown, three);
                trackView->setViewerFlag(kAutomationViewBackground, !three);
                trackView->setViewerFlag(kAutomationViewOverlay, true);
            }
        }
        // Reached without automation, without a maker, and also when the maker answered null.
        if (!trackView) trackView = new PDeviceTrackView(track, pendingParent);
        pendingParent->releaseRef();
        // Cleared once used, so the next call just returns the cached view with another reference.
        pendingParent = nullptr;
    }
    if (trackView) trackView->retain();
    return trackView;
}

UView* DeviceTrackEditUnitFactory::createControls()
{
    CmObject* controller = deviceTrackController(track);
    if (!controller) return nullptr;
    // Set before the row is built: its controls look up their values by name while binding, and
    // the automation's values have to be found by then.
    if (MTrackEvent* automationTrack = firstAutomationTrack();
        automationTrack && controller->isA("PTrackController"))
        static_cast<PTrackController*>(controller)->setAutomationController(automationTrack);
    UView* row = EditUnitFactory::buildTrackControls(kTemplateName, controller);
    controller->releaseRef();
    if (!row) return nullptr;
    UColor back;
    if (UScheme* scheme = UScheme::current(); scheme && scheme->findColor("deviceTrackBackground", back))
        if (row->isA("PTrackControls")) static_cast<PTrackControls*>(row)->setBackgroundBrush(UBrush(back));
    return row;
}
