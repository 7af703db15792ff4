/*
 * Keeps a track of the project together with its track data object, its event node and its
 * automation node, and ties them to the device the data object connects. refreshContent connects
 * and then hooks the track up to the device's selection value, record switch, loop and
 * controllers; invalidateContexts undoes this, and must do so while the device can still be
 * reached. Between the two, update and notify carry device changes to the track list and to the
 * node's dependents. The rest covers lanes, fitting parts to the cycle, the attribute and binary
 * forms, duplicating by a write and read in memory, and changing the time domain through commands.
 * Process-wide state holds two selection preferences, two installable functions and the list of
 * constructors that new tracks are made from.
 */
#include "model/tracks/mtrackevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/controller/icontroller.h"
#include "base/object/fseam.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/object/iids.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mnodecommands.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/project/pprojectedit.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "model/tracks/ptrackcontrollerprovider.h"
#include "model/tracks/trackloophandler.h"
#include "transport/time/marchivemode.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include <cmath>
#include <cstring>

CM_IMPLEMENT_CLASS(MTrackEvent, MEvent, 2);

namespace
{

// The two preferences of track selection.
bool gRecordOnSelect = false;
// Guards both directions: while it is off, setSelected does not tell the mixer and update ignores
// a change of the device's selection value.
bool gMixerSelectionSynced = true;

// Null until one is installed. ensureColorController and ensureIconController then answer null,
// and a mixer channel is attached without track controllers.
MTrackEvent::ColorControllerMaker gColorControllerMaker = nullptr;
// Null until one is installed; the "follow the display" setting then leaves a new track's time
// domain as it is.
MTrackEvent::MainDisplayValueFinder gMainDisplayValueFinder = nullptr;

// Entry options 1 and 2: never stored, never copied.
constexpr int32 kTransientEntry = 3;

// A part's end may differ from the right locator by less than this before it
// is fitted.
constexpr double kCycleEndTolerance = 0.00001;

// Lanes that compacting renumbers.
constexpr int32 kLastCompactedLane = 255;

// These four strings locate the stored settings and differ from the titles shown in the
// preferences. Changing one would leave a value saved under the old string unread.
constexpr const char8* kRecordGroup = "Record";
constexpr const char8* kRecordOnSelectKey = "Enable Record on Select Track";
constexpr const char8* kEditGroup = "Edit";
constexpr const char8* kMixerSelectionKey = "Mixer Selection Follows Project";

void registerTrackPreferences()
{
    MTrackEvent::registerPreferences();
}

// The start-up function of the track event.
FInitializer gTrackPreferences(registerTrackPreferences, "MTrackEvent");

// Accepts a null root, so callers can pass getChildRoot() straight in and test one pointer.
PTrackListCollection* trackListOf(MRoot* root)
{
    return root ? root->getTrackListCollection() : nullptr;
}

// Takes a reference to the new node and ownership, and drops both from the
// old one.
template <class Node>
void replaceOwnedNode(Node*& field, Node* node, MEvent* owner)
{
    // Setting the same node again must not add this owner a second time or drop the reference the
    // field relies on.
    if (node == field) return;
    if (node)
    {
        node->retain();
        node->addOwner(owner);
    }
    // The field is switched before the old node is let go, so code reached through removeOwner or
    // releaseRef already sees the new node.
    Node* old = field;
    field = node;
    if (old)
    {
        old->removeOwner(owner);
        old->releaseRef();
    }
}

// The plug-in value interface of a value, with a reference.
Veltraxon::FUnknown* valueInterfaceOf(UValue* value)
{
    if (!value) return nullptr;
    void* answer = nullptr;
    if (value->queryInterface(Veltraxon::kIValue2Iid, &answer) != Veltraxon::kResultOk) return nullptr;
    return static_cast<Veltraxon::FUnknown*>(answer);
}

bool isTrackAttached(MTrack* data)
{
    return data->isConnected();
}

void attachTrack(MTrack* data)
{
    data->connect();
}

void detachTrack(MTrack* data)
{
    data->disconnect();
}

// The owner-track field of a device of the studio.
void setDeviceOwner(PDeviceNode* device, MTrackEvent* owner)
{
    if (device && device->isA("PDevice")) static_cast<PDevice*>(device)->setOwnerTrack(owner);
}

} // namespace

// ---------------------------------------------------------------------------
// MTrackInterfacePart

tresult MTrackInterfacePart::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return track.queryInterface(iid, obj);
}

// Counting is passed on to the track because this part is a member of it: holding the interface
// must keep the whole track alive, and the part has no lifetime of its own.
uint32 MTrackInterfacePart::addRef()
{
    return track.addRef();
}

uint32 MTrackInterfacePart::release()
{
    return track.release();
}

bool MTrackInterfacePart::isAutomationTrack()
{
    return track.isAutomationTrack();
}

bool MTrackInterfacePart::isFolder()
{
    return track.isFolder();
}

PSoloHandler* MTrackInterfacePart::getSoloHandler()
{
    return track.getSoloHandler();
}

bool MTrackInterfacePart::isFolderData()
{
    return track.isFolderData();
}

int32 MTrackInterfacePart::countSummaryEvents()
{
    return track.countSummaryEvents();
}

double MTrackInterfacePart::getSummaryStart(int32 index)
{
    return track.getSummaryStart(index);
}

double MTrackInterfacePart::getSummaryLength(int32 index)
{
    return track.getSummaryLength(index);
}

// ---------------------------------------------------------------------------
// Construction

MTrackEvent::MTrackEvent() : loopHandler(new TrackLoopHandler(this)) {}

// adoptTrack takes over a reference, so one is added first and the caller keeps its own.
// setChildNode adds its own reference and needs no such step.
MTrackEvent::MTrackEvent(MDataNode* node, MTrack* newTrack) : MTrackEvent()
{
    if (newTrack) newTrack->retain();
    adoptTrack(newTrack);
    setChildNode(node);
}

// The copy shares the track data object, the event node and the automation node with its source,
// and adoptTrack makes the shared data object point back at the copy. For a copy with objects of
// its own use duplicate(0). The loop handler is new because it is bound to one track.
MTrackEvent::MTrackEvent(const MTrackEvent& other)
    : MEvent(other), laneMode(other.laneMode), height(other.height), trackFlags(other.trackFlags),
      start(other.start), length(other.length), delay(other.delay)
{
    loopHandler = new TrackLoopHandler(this);
    if (other.track) other.track->retain();
    adoptTrack(other.track);
    setChildNode(other.childNode);
    setAutomationNode(other.automationNode);
    // These entries describe the source's live state. The copy was not added as a dependent of the
    // selection value, and the dirty range belongs to the source's own edits.
    removeAttribute(kSelectionValueId);
    removeAttribute(kDirtyLeftId);
    removeAttribute(kDirtyRightId);
}

MTrackEvent::~MTrackEvent()
{
    // A track destroyed while attached must not stay a dependent of its
    // device's selection value or record switch.
    if (CmObject* value = getObject(kSelectionValueId)) value->removeDependent(this);
    forgetRecordSwitch();
    // The device is found through the track data object, so this has to come before
    // adoptTrack(nullptr). The owner is cleared only if it is still this track, since another
    // track may have claimed the device meanwhile.
    PDeviceNode* device = getDevice();
    if (device && device->isA("PDevice") && static_cast<PDevice*>(device)->getOwnerTrack() == this)
        static_cast<PDevice*>(device)->setOwnerTrack(nullptr);
    adoptTrack(nullptr);
    setChildNode(nullptr);
    setAutomationNode(nullptr);
    // Posted messages such as "RecordStateChanged" name this object as their receiver and must not
    // be delivered after it is gone.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (loopHandler) loopHandler->releaseRef();
    if (iconController) iconController->releaseRef();
    if (colorController) colorController->releaseRef();
}

tresult MTrackEvent::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Both identifiers get the same pointer, to the interface part inside this object, and the
    // reference is counted on the track itself.
    if (Veltraxon::iidEqual(iid, Veltraxon::ITrack2::iid) || Veltraxon::iidEqual(iid, Veltraxon::ITrack::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::ITrack2*>(&interfacePart);
        return Veltraxon::kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// Nodes and the track data object

void MTrackEvent::adoptTrack(MTrack* newTrack)
{
    // Takes over the caller's reference to the new object and gives up the one held on the old.
    // Callers that want to keep theirs retain first, as the constructors do.
    MTrack* old = track;
    track = newTrack;
    if (newTrack) newTrack->setTrackEvent(this);
    if (old && old != newTrack)
    {
        // The old data object may already point at another track event, for instance a copy that
        // shares it; that link must stay.
        if (old->getTrackEvent() == this) old->setTrackEvent(nullptr);
        old->releaseRef();
    }
}

// Unlike adoptTrack this moves no references and leaves the previous data object's back pointer
// alone, so the caller has to keep the counts balanced.
void MTrackEvent::setTrack(MTrack* newTrack)
{
    track = newTrack;
    if (newTrack) newTrack->setTrackEvent(this);
}

bool MTrackEvent::setChildNode(MDataNode* node)
{
    replaceOwnedNode(childNode, node, this);
    return true;
}

bool MTrackEvent::setAutomationNode(MAutomationNode* node)
{
    replaceOwnedNode(automationNode, node, this);
    return true;
}

MAccessor* MTrackEvent::createAutomationAccessor()
{
    return automationNode ? automationNode->createAccessor(0) : nullptr;
}

int64 MTrackEvent::nextPriority()
{
    return getChildNode() ? getChildNode()->nextZOrder() : 0;
}

// Looked up afresh on each call, so the answer changes as the track data object connects and
// disconnects. A channel object that is not a device node, such as a port, gives null too.
PDeviceNode* MTrackEvent::getDevice() const
{
    MTrack* data = getTrack();
    CmObject* channel = data ? data->getChannel() : nullptr;
    return channel && channel->isA("PDeviceNode") ? static_cast<PDeviceNode*>(channel) : nullptr;
}

double MTrackEvent::getLength() const
{
    // With a root the track is as long as the project: the root's length is converted from seconds
    // into the node's own domain, and the stored length is ignored. The stored value counts only
    // while the node is missing or has no root.
    MRoot* root = getChildNode() ? getChildNode()->getRoot() : nullptr;
    if (!root) return length;
    return TTimeDomain::convert(TTimeDomain::secondsDomain, getChildNode()->getDomain(), root->getLength());
}

double MTrackEvent::getTimeOffset() const
{
    // The data object's offset and the track's delay add up: 0.010 and 0.005 give 0.015. Without a
    // data object the delay stands alone.
    MTrack* data = getTrack();
    return data ? data->getTimeOffset() + delay : delay;
}

void MTrackEvent::setRoot(MRoot* root)
{
    MEvent::setRoot(root);
    // The automation node is held in a field of this class beside the child node, so it is handed
    // the root here; setDomain does the same for the domain.
    if (automationNode) automationNode->setRoot(root);
}

void MTrackEvent::setDomain(const TTimeDomain& domain)
{
    MEvent::setDomain(domain);
    if (automationNode) automationNode->setDomain(domain);
}

bool MTrackEvent::isLinearTime() const
{
    return !getDomain().isMusical();
}

// ---------------------------------------------------------------------------
// Flags and states

bool MTrackEvent::isLocked() const
{
    // Three independent sources: the track's own flag, the device's lock and the base event.
    // isTrackRemovable leaves the first out, so a track locked by its own flag alone can still be
    // removed.
    return (trackFlags & kTrackLocked) != 0 || isDeviceLocked() || MEvent::isLocked();
}

bool MTrackEvent::isDeviceLocked() const
{
    PDeviceNode* device = getDevice();
    return device && (device->getNodeFlags() & 0x40) != 0;
}

bool MTrackEvent::isTrackRemovable()
{
    if (flags & kNotRemovable) return false;
    return !isDeviceLocked() && !MEvent::isLocked();
}

bool MTrackEvent::isLoopActive() const
{
    // The flag alone is not enough: while the transport is offline the loop counts as inactive.
    // Without a global transport the flag decides.
    if (!(trackFlags & kTrackLoopActive)) return false;
    TGTransport* transport = TGTransport::getGlobal();
    return !transport || !transport->isOffline();
}

void MTrackEvent::setRecording(bool state)
{
    // The state is stored before the message is posted, because the handler in notify makes the
    // track list read this track again.
    MEvent::setRecording(state);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, new FMessage("RecordStateChanged"), false);
}

void MTrackEvent::setMuted(bool state)
{
    MEvent::setMuted(state);
    if (getChildNode())
    {
        // The change flags are set before changed(1), so that dependents told of the change find
        // out what kind it was.
        getChildNode()->setFlags(MDataNode::kChangeStructure | MDataNode::kChangeContent);
        getChildNode()->changed(1);
    }
    changed(1);
}

void MTrackEvent::setUserFlag(bool state)
{
    MEvent::setUserFlag(state);
    changed(1);
}

double MTrackEvent::mapLoopTime(double position, bool musical)
{
    // The position is taken as seconds unless it is musical and there is a transport to convert
    // it. The loop handler works on seconds, so the conversion has to come first, and the result
    // is not converted back.
    double seconds = position;
    TGTransport* transport = TGTransport::getGlobal();
    if (musical && transport) seconds = transport->ppqToSeconds(position);
    if (isLoopActive() && loopHandler)
        seconds = loopHandler->loopPosition(TTime(TTimeDomain::secondsDomain, seconds));
    return seconds;
}

// ---------------------------------------------------------------------------
// In-place editing and the dirty range

bool MTrackEvent::isInPlaceEditing() const
{
    int64 value = 0;
    return getInt(kInPlaceId, value) && value > 0;
}

void MTrackEvent::setInPlaceEditing(bool state)
{
    // Switching off removes the attribute instead of storing 0, so a track that was never edited
    // in place and one that was switched off look the same.
    if (state)
        setInt(kInPlaceId, 1);
    else
        removeAttribute(kInPlaceId);
    changed(1);
}

void MTrackEvent::extendDirtyRange(double from, double to)
{
    double left = 0.0, right = 0.0;
    // The range only grows. With 4 to 8 noted, a call with 2 to 6 moves the left edge to 2 and
    // keeps the right one, giving 2 to 8. Without a complete range both edges are simply set. from
    // is expected not to exceed to; nothing here checks it.
    if (getDirtyRange(left, right))
    {
        if (left > from) setFloat(kDirtyLeftId, from, kTransientEntry);
        if (to > right) setFloat(kDirtyRightId, to, kTransientEntry);
        return;
    }
    setFloat(kDirtyLeftId, from, kTransientEntry);
    setFloat(kDirtyRightId, to, kTransientEntry);
}

void MTrackEvent::clearDirtyRange()
{
    removeAttribute(kDirtyLeftId);
    removeAttribute(kDirtyRightId);
}

bool MTrackEvent::getDirtyRange(double& left, double& right) const
{
    FIntIDAttribute* leftEntry = find(kDirtyLeftId);
    FIntIDAttribute* rightEntry = find(kDirtyRightId);
    // Half a pair counts as no range, and the two results are then left untouched, so callers must
    // give them values of their own. isDirtyRangeEmpty applies the same test.
    if (!leftEntry || !rightEntry) return false;
    left = leftEntry->getFloat();
    right = rightEntry->getFloat();
    return true;
}

bool MTrackEvent::isDirtyRangeEmpty() const
{
    return !(find(kDirtyLeftId) && find(kDirtyRightId));
}

bool MTrackEvent::flushDirtyRange()
{
    double left = 0.0, right = 0.0;
    if (!getDirtyRange(left, right)) left = right = 0.0;
    // The track data object's dirty-range operation takes nothing in the
    // base, and its answer tells whether the channel state counts as saved:
    // nothing is saved by handing the range over here.
    (void)left;
    (void)right;
    return false;
}

// ---------------------------------------------------------------------------
// Interfaces for plug-ins

Veltraxon::FUnknown* MTrackEvent::getValueInterface(const char8* name)
{
    if (!name) return nullptr;
    // peekController's answer is not released, unlike the one getController gives
    // setViewOrderType, and a track without a controller goes straight on to the device.
    if (CmObject* controller = peekController())
    {
        void* answer = nullptr;
        if (controller->queryInterface(IController::iid, &answer) == Veltraxon::kResultOk && answer)
        {
            auto* asController = static_cast<IController*>(answer);
            UValue* value = asController->getValue(name);
            asController->release();
            // A controller that does not know the name, or whose value lacks the interface, does
            // not end the search; the device is asked next, with the name taken as a path.
            if (Veltraxon::FUnknown* found = valueInterfaceOf(value)) return found;
        }
    }
    if (PDeviceNode* device = getDevice()) return valueInterfaceOf(device->findValueByPath(name));
    return nullptr;
}

Veltraxon::FUnknown* MTrackEvent::getAutomationInterface() const
{
    return automationNode ? automationNode->getInterface() : nullptr;
}

Veltraxon::FUnknown* MTrackEvent::getDeviceInterface() const
{
    PDeviceNode* device = getDevice();
    return device ? device->getDeviceInterface() : nullptr;
}

// ---------------------------------------------------------------------------
// The folder that holds the track

MTrackEvent* MTrackEvent::getEnclosingFolder(bool outermost)
{
    // Climbs from parent node to owning event and stops at the first owner that is not a track
    // event. For a track in folder B, itself in folder A, the answer is B, or A when the outermost
    // is asked for. Owners that are tracks but not folders are passed over.
    MTrackEvent* found = nullptr;
    MDataNode* node = getParentNode();
    while (node)
    {
        MEvent* owner = node->getFirstOwner();
        if (!owner || !owner->isTrack() || !owner->isA("MTrackEvent")) break;
        auto* ownerTrack = static_cast<MTrackEvent*>(owner);
        if (ownerTrack->isFolder())
        {
            found = ownerTrack;
            if (!outermost) return found;
        }
        node = owner->getParentNode();
    }
    return found;
}

// ---------------------------------------------------------------------------
// The cycle

bool MTrackEvent::extendToCycleStart(MEvent* part, MContext* context)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!part || !context || !transport || !transport->isCycleActive()) return true;
    const double left = transport->getLeftLocator().seconds();
    const double partStart = context->getEventStart(part);
    // Only a part that starts late is changed: with the left locator at 10 and the part at 12, the
    // start is trimmed by -2 and so moves back to 10. A part that starts at 8 is left alone. Every
    // path answers true, so the result does not tell whether anything moved.
    if (partStart > left) context->trimEventStart(part, left - partStart);
    return true;
}

bool MTrackEvent::fitToCycleEnd(MEvent* part, MContext* context)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!part || !context || !transport || !transport->isCycleActive()) return true;
    const double right = transport->getRightLocator().seconds();
    const double partEnd = context->getEventEnd(part);
    const double difference = right - partEnd;
    if (std::fabs(difference) >= kCycleEndTolerance)
    {
        // The end is moved by changing the length. With the right locator at 16, a part of length
        // 6 ending at 18 has a difference of -2 and becomes 4 long. If it started at 20 the
        // difference would be -10 and the length -4, which is raised to 0.
        const double newLength = context->getEventLength(part) + difference;
        context->setEventLength(part, newLength > 0.0 ? newLength : 0.0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Lanes

int32 MTrackEvent::nextFreeLane(MEvent* part, MContext* context)
{
    // Lane mode 1 answers how many parts are sounding at the new part's start, plus one. Other
    // modes answer the lane above the highest one in use by an overlapping part. The two therefore
    // start differently: with no other part, mode 1 gives 1 and the others give 0.
    if (!part || !context || !getChildNode()) return 0;
    const double partStart = context->getEventStart(part);
    const double partEnd = context->getEventEnd(part);
    int32 sounding = 0;
    int32 highest = -1;
    for (int32 i = 0, n = getChildNode()->count(); i < n; ++i)
    {
        MEvent* other = getChildNode()->eventAt(i);
        // The part may already be in the node and must not count itself.
        if (!other || other == part) continue;
        const double otherStart = context->getEventStart(other);
        const double otherEnd = context->getEventEnd(other);
        if (laneMode == 1)
        {
            // The end is exclusive here: a part that starts at 8 does not count one that ends at
            // 8.
            if (partStart >= otherStart && partStart < otherEnd) ++sounding;
            continue;
        }
        // The ends are inclusive here, unlike in mode 1: a part from 4 to 8 overlaps one from 8 to
        // 12 and is given another lane.
        const bool overlaps = (otherStart >= partStart && otherStart <= partEnd) ||
                              (otherEnd >= partStart && otherEnd <= partEnd) ||
                              (partStart >= otherStart && partEnd <= otherEnd) ||
                              (otherStart >= partStart && otherEnd <= partEnd);
        // Parts being recorded do not hold a lane. Gaps are not filled: with overlapping parts on
        // lanes 0 and 2 the answer is 3, not 1. compactLanes is what closes gaps.
        if (overlaps && !other->isRecordingFlag() && other->getVertical() > highest)
            highest = other->getVertical();
    }
    if (laneMode == 1) return sounding + 1;
    return highest + 1;
}

void MTrackEvent::layoutLanes(MContext* context)
{
    MEvent* owner = context ? context->getTrack() : nullptr;
    if (!owner || !owner->isA("MTrackEvent") || !static_cast<MTrackEvent*>(owner)->usesLanes()) return;
}

// ---------------------------------------------------------------------------
// Selection

void MTrackEvent::setSelected(bool state)
{
    // An unchanged state goes no further, so a repeated call touches neither the mixer nor the
    // record switch.
    if (isSelected() == state) return;
    MEvent::setSelected(state);
    if (gMixerSelectionSynced)
        if (PTrackListCollection* lists = trackListOf(getChildRoot())) lists->selectionToMixer(this);
    if (gRecordOnSelect) applyRecordOnSelect(state);
}

MRoot* MTrackEvent::findRoot(MContext* context) const
{
    // The node's own root wins; the context's is used only for a track that is not yet in a
    // project, and only if it is an edit context.
    if (MRoot* root = getChildRoot()) return root;
    if (context && context->isA("MEditContext")) return context->getRoot();
    return nullptr;
}

int32 MTrackEvent::selectThroughTrackList(MContext* context, bool state)
{
    PTrackListCollection* lists = trackListOf(findRoot(context));
    // The list handles the selection when it knows the track. A track it does not hold is set
    // directly, which still passes through setSelected and its two preferences.
    if (lists && lists->hasEntry(this))
        lists->selectEntry(this, state);
    else
        setSelected(state);
    return 0;
}

void MTrackEvent::applyRecordOnSelect(bool state)
{
    MTrack* data = getTrack();
    PDeviceNode* device = getDevice();
    // The record switch belongs to the connected device, so nothing is sent before refreshContent
    // has connected the track.
    if (!data || !device || !isTrackAttached(data)) return;
    UValue* value = device->getParameterByTag(kRecordEnableTag);
    // A disabled switch is left alone. Otherwise selecting arms with 1 and deselecting disarms
    // with 0, even if the track was armed by hand.
    if (value && value->isEnabled()) value->setValueAndUpdate(state ? 1 : 0);
}

bool MTrackEvent::isRecordArmed()
{
    // Either source is enough: the event's own recording flag or the device's switch at 1 or more.
    if (isRecordingFlag()) return true;
    return recordSwitch && recordSwitch->getValue() >= 1;
}

void MTrackEvent::forgetRecordSwitch()
{
    // recordSwitch is a plain pointer without a reference. It stays usable because this track is a
    // dependent of the value and drops it in update when code 2 arrives, so pointer and dependency
    // must always be set and cleared together.
    if (recordSwitch) recordSwitch->removeDependent(this);
    recordSwitch = nullptr;
}

bool MTrackEvent::isRecordOnSelectEnabled()
{
    return gRecordOnSelect;
}

void MTrackEvent::setRecordOnSelectEnabled(bool state)
{
    gRecordOnSelect = state;
}

bool MTrackEvent::isMixerSelectionSynced()
{
    return gMixerSelectionSynced;
}

void MTrackEvent::setMixerSelectionSynced(bool state)
{
    gMixerSelectionSynced = state;
}

void MTrackEvent::registerPreferences()
{
    // The value works directly on the variable whose address it gets, so setSelected and
    // refreshContent can read the plain bool. The storage location has to be set before load.
    auto* recordOnSelect = new GPrefBoolValue(u"Enable Record on Selected Track", &gRecordOnSelect);
    recordOnSelect->setDefaultsLocation(kRecordGroup, kRecordOnSelectKey);
    auto* mixerSelection = new GPrefBoolValue(u"Sync Project and Mixer Selection", &gMixerSelectionSynced);
    mixerSelection->setDefaultsLocation(kEditGroup, kMixerSelectionKey);
    recordOnSelect->load();
    mixerSelection->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Without a preference manager nothing takes the two objects over, so they are released here.
    // With one they are not.
    if (!manager)
    {
        recordOnSelect->releaseRef();
        mixerSelection->releaseRef();
        return;
    }
    // The path ends with a null pointer, which has to stay last when a level is added.
    const char16* path[] = {u"Editing", u"Project & Mixer", nullptr};
    manager->addPreference(recordOnSelect, path);
    manager->addPreference(mixerSelection, path);
}

// ---------------------------------------------------------------------------
// Controllers

QUIVRA_SEAM(mTrackEventSetColorControllerMakerSeam, "MTrackEvent::setColorControllerMaker", "tessel_model");

MTrackEvent::ColorControllerMaker MTrackEvent::setColorControllerMaker(ColorControllerMaker maker)
{
    mTrackEventSetColorControllerMakerSeam.setInstalled(maker != nullptr);
    // The previous maker is handed back so that a caller can put it back later. Controllers
    // already made by it stay with their tracks.
    ColorControllerMaker previous = gColorControllerMaker;
    gColorControllerMaker = maker;
    return previous;
}

CmObject* MTrackEvent::ensureColorController()
{
    // Made once per track and kept until the destructor releases it. While no maker is installed
    // nothing is stored, so a later call tries again.
    if (!colorController && gColorControllerMaker) colorController = gColorControllerMaker(this);
    return colorController;
}

MTrackIconController* MTrackEvent::ensureIconController()
{
    if (iconController) return iconController;
    // The icon controller is built on the colour controller. Without one nothing is cached, and
    // the next call starts over.
    CmObject* colour = ensureColorController();
    if (!colour) return nullptr;
    UValue* value = nullptr;
    void* answer = nullptr;
    if (colour->queryInterface(IController::iid, &answer) == Veltraxon::kResultOk && answer)
    {
        auto* asController = static_cast<IController*>(answer);
        // The value may be null here; the icon controller is made all the same.
        value = asController->getValue("color");
        asController->release();
    }
    iconController = new MTrackIconController(this, colour, value);
    return iconController;
}

void MTrackEvent::setViewOrderType(MTrackEvent* track, int32 type)
{
    if (!track) return;
    // getController answers with a reference, so every path past the null test has to reach the
    // releaseRef at the end. The interface from queryInterface carries a second one, released on
    // its own.
    CmObject* controller = track->getController();
    if (!controller) return;
    void* answer = nullptr;
    if (controller->queryInterface(IController::iid, &answer) == Veltraxon::kResultOk && answer)
    {
        auto* asController = static_cast<IController*>(answer);
        if (UValue* value = asController->getValue("viewOrderType")) value->setValue(type);
        asController->release();
        controller->changed(1);
    }
    controller->releaseRef();
}

// ---------------------------------------------------------------------------
// The time domain of new tracks

QUIVRA_SEAM(mTrackEventSetMainDisplayValueFinderSeam, "MTrackEvent::setMainDisplayValueFinder",
            "tessel_transportdevices");

MTrackEvent::MainDisplayValueFinder MTrackEvent::setMainDisplayValueFinder(MainDisplayValueFinder finder)
{
    // Works like setColorControllerMaker: null uninstalls, and the previous function is returned.
    mTrackEventSetMainDisplayValueFinderSeam.setInstalled(finder != nullptr);
    MainDisplayValueFinder previous = gMainDisplayValueFinder;
    gMainDisplayValueFinder = finder;
    return previous;
}

void MTrackEvent::setEditorTimeDomain(MTrackEvent* track, MRoot* root)
{
    if (!track) return;
    int32 type = -1;
    // With no stored setting the track keeps the domain it has. The same holds for a number other
    // than 0, 1 or 2.
    if (FDefaultPool::instance()->getInt(kSettingsGroup, kDefaultTimeTypeKey, type) != 1) return;
    TTimeDomain domain = track->getDomain();
    auto musical = [&]()
    {
        // A musical domain is tied to the project's tempo and signature tracks. Without a root it
        // is still musical but refers to neither.
        domain = root ? TTimeDomain(root->getTempoTrack(), root->getSignatureTrack())
                      : TTimeDomain(nullptr, nullptr);
    };
    switch (type)
    {
    case 0:
        musical();
        break;
    case 1:
        domain = TTimeDomain::secondsDomain;
        break;
    case 2:
    {
        // The display is asked at this moment only, so a later change of the display does not
        // alter the track. With no finder, no value or a value of another class the domain stays
        // unchanged.
        UValue* value = gMainDisplayValueFinder ? gMainDisplayValueFinder() : nullptr;
        if (!value || !value->isA("TTimeDomainValue")) return;
        if (static_cast<TTimeDomainValue*>(value)->getDomain().isMusical())
            musical();
        else
            domain = TTimeDomain::secondsDomain;
        break;
    }
    default:
        return;
    }
    track->setDomain(domain);
}

// ---------------------------------------------------------------------------
// The constructor list

namespace
{

MTrackEventConstructorArray* gConstructors = nullptr;

void destroyConstructors()
{
    delete gConstructors;
    // Reset so that a call to instance() after this builds a new array instead of answering a
    // deleted one.
    gConstructors = nullptr;
}

FTerminator gConstructorsTerminator(destroyConstructors, "MTrackEventConstructor");

// The choices of the default time type of new tracks (values 0 to 2) and the
// option's title, translated once at start-up.
const char16* const kTrackConstructorTexts[] = {u"Musical", u"Time Linear", u"Follow Transport Main Display",
                                                u"Default Track Time Type"};

void registerTrackConstructors()
{
    // Without a translator the texts are skipped, but the array is still created below.
    if (UTranslator* translator = UTranslator::global())
        for (const char16* text : kTrackConstructorTexts)
            translator->translate(text);
    // The array exists before the track kinds append their constructors.
    MTrackEventConstructorArray::instance();
}

FInitializer gTrackConstructorRecord(registerTrackConstructors, "MTrackEventConstructor");

} // namespace

int32 MTrackEventConstructorArray::countTexts()
{
    // Answers 4: the three choices at 0 to 2 and the title at 3. A loop over the choices alone has
    // to stop before the last text.
    return static_cast<int32>(sizeof(kTrackConstructorTexts) / sizeof(kTrackConstructorTexts[0]));
}

const char16* MTrackEventConstructorArray::getText(int32 index)
{
    return index >= 0 && index < countTexts() ? kTrackConstructorTexts[index] : nullptr;
}

MTrackEventConstructorArray::~MTrackEventConstructorArray()
{
    // The array owns its constructors. They are deleted first and the dangling entries removed
    // afterwards.
    for (int32 i = 0; i < count(); ++i)
        delete *at(i);
    removeAll();
}

MTrackEventConstructorArray& MTrackEventConstructorArray::instance()
{
    // Created on first use, so a track kind can register from its own start-up function whichever
    // one runs first.
    if (!gConstructors) gConstructors = new MTrackEventConstructorArray;
    return *gConstructors;
}

bool MTrackEventConstructorArray::registerConstructor(MTrackEventConstructor* constructor)
{
    // Ownership passes with the call. If the array cannot take the constructor it is deleted, so
    // the caller must not use the pointer after false, unless it was null.
    if (!constructor) return false;
    if (add(constructor)) return true;
    delete constructor;
    return false;
}

MTrackEventConstructor* MTrackEventConstructorArray::findConstructor(CmObject* event, MRoot* root) const
{
    // The first constructor that accepts wins, so the order of registration decides when two
    // accept the same event. A specific kind has to be registered before a more general one.
    for (int32 i = 0; i < count(); ++i)
    {
        MTrackEventConstructor* constructor = *at(i);
        if (constructor->accepts(event, root)) return constructor;
    }
    return nullptr;
}

MTrackEvent* MTrackEventConstructorArray::create(CmObject* event, MRoot* root) const
{
    // Null when no constructor accepts the event.
    MTrackEventConstructor* constructor = findConstructor(event, root);
    return constructor ? constructor->create(event, root) : nullptr;
}

bool MTrackEventConstructorArray::unregisterConstructor(MTrackEventConstructor* constructor)
{
    for (int32 i = 0; i < count(); ++i)
    {
        if (*at(i) != constructor) continue;
        removeAt(i);
        // Found means deleted: after true the pointer is dead. After false the constructor was not
        // in the array and still belongs to the caller.
        delete constructor;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Attaching and detaching

bool MTrackEvent::refreshContent()
{
    if (getChildNode()) getChildNode()->refreshContent();
    MTrack* data = getTrack();
    // connect answers false and does nothing when the track is already connected, so refreshing
    // again is allowed.
    if (data) attachTrack(data);
    // Read only now, because connecting is what may create the channel. Fetched earlier, it would
    // be null on the first refresh.
    PDeviceNode* device = getDevice();
    if (automationNode)
    {
        // The automation may play into another device than the connected one, as with an
        // instrument track. Without a device node the automation node is bound to null.
        CmObject* automated = data ? data->getAutomationChannel() : nullptr;
        automationNode->bind(automated && automated->isA("PDeviceNode") ? static_cast<PDeviceNode*>(automated)
                                                                        : nullptr);
        automationNode->refreshContent();
    }
    if (device) attachDevice();
    if (data && device && isTrackAttached(data))
    {
        UValue* value = device->getParameterByTag(kSelectionTag);
        if (value && value->isTypeOf("UValue"))
        {
            value->addDependent(this);
            // Kept as a transient attribute, so update can recognise the sender and
            // invalidateContexts can find the value again, while it is neither stored nor copied.
            setObject(kSelectionValueId, value, 2, kTransientEntry);
            // On attaching, the track's state wins: a selected track with a device value of 0 sets
            // the device to 1, not the other way round.
            if ((value->getValue() >= 1) != isSelected()) value->setValueAndUpdate(isSelected() ? 1 : 0);
        }
        UValue* armed = device->getParameterByTag(kRecordEnableTag);
        // The same switch is not hooked up twice on a second refresh. A different one replaces it,
        // after the old dependency is dropped.
        if (armed && armed != recordSwitch)
        {
            forgetRecordSwitch();
            armed->addDependent(this);
            recordSwitch = armed;
        }
        setDeviceOwner(device, this);
    }
    // Done last because applyRecordOnSelect needs the connected device.
    if (gRecordOnSelect) applyRecordOnSelect(isSelected());
    return true;
}

void MTrackEvent::attachDevice()
{
    PDeviceNode* device = getDevice();
    // Other devices get only the owner track set in refreshContent; the loop and the controllers
    // are for mixer channels.
    if (!device || !device->isA("PMixerChannel")) return;
    auto* channel = static_cast<PMixerChannel*>(device);
    channel->setTrackLoop(loopHandler);
    auto* provider = new PTrackControllerProvider(this);
    channel->setTrackControllerProvider(provider);
    // Drops the reference from new, now that the provider has been handed to the channel.
    provider->releaseRef();
    CmObject* colour = ensureColorController();
    MTrackIconController* icon = ensureIconController();
    channel->setTrackControllers(colour, icon);
    // The colour controller has to hear of changes in the root. The known class registers itself;
    // any other is added as a plain dependent. invalidateContexts makes the same distinction to
    // undo it.
    if (colour && colour->isA("MTrackEventColorController"))
        static_cast<MTrackEventColorController*>(colour)->startObservingRoot();
    else if (colour)
        if (MRoot* root = getChildRoot()) root->addDependent(colour);
}

void MTrackEvent::detachDevice()
{
    // Must run before the track is disconnected, because afterwards getDevice answers null and the
    // channel would keep its pointers to this track.
    PDeviceNode* device = getDevice();
    if (!device) return;
    setDeviceOwner(device, nullptr);
    if (!device->isA("PMixerChannel")) return;
    auto* channel = static_cast<PMixerChannel*>(device);
    channel->setTrackControllerProvider(nullptr);
    channel->setTrackControllers(nullptr, nullptr);
    // The channel must not keep the loop of a track that may go away.
    channel->setTrackLoop(nullptr);
}

bool MTrackEvent::invalidateContexts()
{
    // The values belong to the device, so the dependencies are dropped first, while it is still
    // connected.
    if (CmObject* value = getObject(kSelectionValueId))
    {
        value->removeDependent(this);
        removeAttribute(kSelectionValueId);
    }
    forgetRecordSwitch();
    if (automationNode)
    {
        // The automation is let go from its device before that device is disconnected below.
        automationNode->invalidateContexts();
        automationNode->unbind();
    }
    detachDevice();
    // Comes after detachDevice, which still needs the channel. This is the reverse of
    // refreshContent, which connects first.
    if (MTrack* data = getTrack()) detachTrack(data);
    if (getChildNode()) getChildNode()->invalidateContexts();
    if (colorController && colorController->isA("MTrackEventColorController"))
        static_cast<MTrackEventColorController*>(colorController)->stopObservingRoot();
    else if (colorController)
        if (MRoot* root = getChildRoot()) root->removeDependent(colorController);
    return true;
}

// ---------------------------------------------------------------------------
// Updates and messages

void MTrackEvent::update(CmObject* sender, int32 code)
{
    // Also keeps the next comparison sound: without a stored selection value getObject answers
    // null, and a null sender would match it.
    if (!sender) return;
    if (sender == getObject(kSelectionValueId))
    {
        // Code 2 ends the link: the dependency and the stored value go together, so nothing here
        // refers to the value afterwards.
        if (code == 2)
        {
            sender->removeDependent(this);
            removeAttribute(kSelectionValueId);
        }
        else if (code == 1 && gMixerSelectionSynced)
        {
            // The mixer's change is taken over only if the list holds this track. The handling
            // goes through the list, as it does in the other direction.
            PTrackListCollection* lists = trackListOf(getChildRoot());
            if (lists && lists->hasEntry(this)) lists->selectionFromMixer(this);
        }
        return;
    }
    if (recordSwitch && sender == recordSwitch)
    {
        // Forgetting comes before the message is posted, so the refresh asks isRecordArmed without
        // the switch that has gone.
        if (code == 2) forgetRecordSwitch();
        // Armed or not: the rows draw the record picture (on the GUI thread,
        // as the recording flag's change does).
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(this, new FMessage("RecordStateChanged"), true);
        return;
    }
    if (automationNode && sender == automationNode)
    {
        // A change of the automation renews the loop only while it is active.
        if (isLoopActive() && loopHandler) loopHandler->set(true, -1.0, -1.0);
        return;
    }
    // A device node's change is passed on as a change of the track's content, so that whoever
    // watches the node is told.
    if (code == 1024 && sender->isA("PDeviceNode") && getChildNode())
    {
        getChildNode()->setFlags(MDataNode::kChangeContent);
        getChildNode()->changed(1);
    }
}

bool MTrackEvent::notify(FMessage& message)
{
    const char8* name = message.getName();
    if (!name) return false;
    if (std::strcmp(name, "RemoveSubeventAttrib") == 0)
    {
        // The identifier travels as a 64-bit integer and is narrowed to the 32 bits attribute
        // identifiers have. The attribute is removed directly from each event in the node, without
        // a command.
        const int64 id = message.getInt("AttrID");
        if (getChildNode())
            for (int32 i = 0, n = getChildNode()->count(); i < n; ++i)
                if (MEvent* event = getChildNode()->eventAt(i))
                    event->removeAttribute(static_cast<uint32>(id));
        return true;
    }
    if (std::strcmp(name, "RecordStateChanged") == 0)
    {
        if (PTrackListCollection* lists = trackListOf(getChildRoot())) lists->refreshRecordState(this);
        return true;
    }
    if (std::strcmp(name, "UpdateState") == 0)
    {
        // Answers true even when there is no device to pass the message to.
        if (PDeviceNode* device = getDevice()) device->notify(message);
        return true;
    }
    if (std::strcmp(name, "HasOutput") == 0)
    {
        if (!getTrack()) return false;
        CmObject* device = getTrack()->getChannel();
        // True only for the very object the track is connected to. The null test comes first, so
        // an unconnected track does not match a message without a device.
        return device && message.getObject("Device") == device;
    }
    if (std::strcmp(name, kUpdateDone) == 0)
    {
        // Passed on to a controller that already exists, but answered with false, so the message
        // does not count as handled.
        if (CmObject* controller = peekController()) controller->notify(message);
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Attribute form

bool MTrackEvent::storeAttributes(FAttributes& list)
{
    if (!MEvent::storeAttributes(list)) return false;
    if (MTrack* data = getTrack()) list.setObject("Track Device", data, 2);
    // A height of 0 or the default is left out, and restoreAttributes puts the default back. In
    // the mode without times the height is neither written nor read.
    if (!(MArchiveMode.load() & kArchiveNoTimes) && height != 0 && height != kDefaultHeight)
        list.setInt("Height", height);
    if (delay != 0.0) list.setFloat("Delay", delay);
    if (automationNode) list.setObject("Automation", automationNode, 2);
    return true;
}

bool MTrackEvent::restoreAttributes(FAttributes& list)
{
    if (!MEvent::restoreAttributes(list)) return false;
    // An existing data object is filled in place, so pointers to it stay valid. Its attributes are
    // looked for in the instance form first and then in the sub-list form.
    if (MTrack* data = getTrack())
    {
        FAttributes* stored = list.getInstanceAttributes("Track Device");
        if (!stored) stored = list.getSubAttributes("Track Device");
        if (stored) data->restoreAttributes(*stored);
    }
    else if (CmObject* restored = list.getXmlObject("Track Device", "MTrack"))
    {
        // adoptTrack takes over a reference, so one is added for it here.
        restored->retain();
        adoptTrack(static_cast<MTrack*>(restored));
    }
    // A track without a data object is not usable, and restoring fails before the remaining fields
    // are read.
    if (!getTrack()) return false;
    if (!(MArchiveMode.load() & kArchiveNoTimes))
    {
        int32 stored = 0;
        // A missing height and a stored 0 both end up as the default.
        height = list.getInt("Height", stored) ? stored : 0;
        if (height == 0) height = kDefaultHeight;
    }
    double storedDelay = 0.0;
    // Zero is never stored, so a missing entry has to reset the delay, not leave the old one.
    delay = list.getFloat("Delay", storedDelay) ? storedDelay : 0.0;
    // An automation node that is already there is kept and the stored one is not read.
    if (!automationNode)
        if (CmObject* node = list.getXmlObject("Automation", "MAutomationNode"))
            setAutomationNode(static_cast<MAutomationNode*>(node));
    if (isMuted()) muteTrack();
    return true;
}

// ---------------------------------------------------------------------------
// Binary form

bool MTrackEvent::writeBinary(FArchive& archive)
{
    // The state word and the lane mode travel as attributes inside the base event's form, so the
    // fields written below keep their layout. A negative state word is not written.
    if (automationNode && automationNode->getStateWord() >= 0)
        setInt(kAutomationStateId, automationNode->getStateWord());
    setInt(kLaneModeId, laneMode);
    const bool savedBase = MEvent::writeBinary(archive);
    // Removed before the result is tested, so that a failed write does not leave these helper
    // attributes on the track either.
    removeAttribute(kAutomationStateId);
    removeAttribute(kLaneModeId);
    if (!savedBase) return false;
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // readBinary expects exactly this order: data object, height, delay, automation node. A change
    // here needs a new class version and a branch there.
    archive.writeObject(getTrack(), true);
    stream->writeInt32(height);
    stream->writeDouble(delay);
    archive.writeObject(automationNode, true);
    return archive.getError() == 0;
}

bool MTrackEvent::readBinary(FArchive& archive)
{
    MEvent::readBinary(archive);
    int64 storedMode = 0;
    // A stream without this entry gives lane mode 0.
    laneMode = getInt(kLaneModeId, storedMode) ? static_cast<uint16>(storedMode) : 0;
    removeAttribute(kLaneModeId);
    flags &= ~(kSavedMute | kUserFlag);
    // The reference that comes with the object read goes to adoptTrack, so it is not released
    // here.
    adoptTrack(static_cast<MTrack*>(archive.readObject("MTrack", true)));
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 version = archive.getClassVersion("MTrackEvent");
    // Version 1 holds a colour and a height, and has neither delay nor automation node. The colour
    // becomes an attribute, and 0 stands for no colour.
    if (version == 1)
    {
        uint32 colour = 0;
        if (stream->readInt32u(colour) && colour != 0) setInt(kColorId, colour);
        int32 storedHeight = 0;
        if (stream->readInt32(storedHeight)) height = storedHeight;
    }
    else if (version >= 2)
    {
        int32 storedHeight = 0;
        if (stream->readInt32(storedHeight)) height = storedHeight;
        double storedDelay = 0.0;
        if (stream->readDouble(storedDelay)) delay = storedDelay;
        CmObject* node = nullptr;
        {
            const FArchive::ClosedTo closed(archive, this);
            node = archive.readObject("MAutomationNode", true);
        }
        // The archive keeps one reference of its own to what it read shared; a
        // node that something read earlier holds as well belongs to that
        // owner.
        if (node && node->getRefCount() <= 2) setAutomationNode(static_cast<MAutomationNode*>(node));
        // setAutomationNode has added a reference of its own, so the one from reading is dropped
        // whether the node was taken or not.
        if (node) node->releaseRef();
    }
    if (isMuted()) muteTrack();
    // Applied only now because the word arrived with the base event, before the automation node
    // existed. The helper attribute is removed even if there is no node.
    int64 state = 0;
    if (automationNode && getInt(kAutomationStateId, state))
        automationNode->setStateWord(static_cast<int32>(state));
    removeAttribute(kAutomationStateId);
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Duplicating

bool MTrackEvent::hasFlaggedChannel() const
{
    MTrack* data = getTrack();
    CmObject* channel = data ? data->getChannel() : nullptr;
    auto* node = channel ? dynamic_cast<PDeviceNode*>(channel) : nullptr;
    return node && (node->getNodeFlags() & kFlaggedChannelBit) != 0;
}

MEvent* MTrackEvent::duplicate(int32 level)
{
    // Only level 0 makes a full copy by writing the track to memory and reading it back; other
    // levels are left to the base class.
    if (level != 0) return MEvent::duplicate(level);
    MEvent* copy = nullptr;
    // The mode bit is process-wide and has to cover both writing and reading. There must be no
    // return between here and the fetch_and below, or later archives would run in duplicate mode.
    MArchiveMode.fetch_or(kArchiveDuplicate);
    {
        FMemoryStream stream;
        bool written = false;
        {
            // The writer lives in its own block so that it is finished before the stream is
            // rewound and read.
            FNewArchive writer(&stream, true);
            written = writer.writeObject(this, true) && writer.getError() == 0;
        }
        if (written && stream.seek(0, 0) >= 0)
        {
            FNewArchive reader(&stream, false);
            CmObject* read = reader.readObject("MTrackEvent", true);
            if (read && reader.getError() == 0)
                copy = static_cast<MEvent*>(read);
            else if (read)
                read->releaseRef();
        }
    }
    MArchiveMode.fetch_and(~static_cast<uint32>(kArchiveDuplicate));
    if (!copy) return nullptr;
    if (CmOrderedArray* entries = copy->getArray())
        for (int32 i = entries->count() - 1; i >= 0; --i)
        {
            auto* entry = static_cast<FIntIDAttribute*>(entries->at(i));
            if (entry && (entry->getFlags() & FAttributeValue::kEntryFlag2)) entries->removeAt(i);
        }
    return copy;
}

// ---------------------------------------------------------------------------
// Lanes, compacted

void MTrackEvent::compactLanes()
{
    if (!getChildNode()) return;
    bool used[kLastCompactedLane + 1] = {};
    const int32 n = getChildNode()->count();
    for (int32 i = 0; i < n; ++i)
        if (MEvent* part = getChildNode()->eventAt(i))
        {
            const int32 lane = part->getVertical();
            // Lanes outside 0 to 255 are not counted here and are skipped again below, so such
            // parts keep their lane.
            if (lane >= 0 && lane <= kLastCompactedLane) used[lane] = true;
        }
    int32 renumbered[kLastCompactedLane + 1];
    // Used lanes get consecutive numbers in their old order: parts on 0, 2 and 5 move to 0, 1 and
    // 2. Unused lanes map to themselves and are never looked up.
    for (int32 lane = 0, next = 0; lane <= kLastCompactedLane; ++lane)
        renumbered[lane] = used[lane] ? next++ : lane;

    auto* macro = new MMacroCommand;
    bool changing = false;
    for (int32 i = 0; i < n; ++i)
    {
        MEvent* part = getChildNode()->eventAt(i);
        if (!part) continue;
        const int32 lane = part->getVertical();
        if (lane < 0 || lane > kLastCompactedLane) continue;
        // Once one part has to move, the parts after it get a command too, even if their lane
        // stays the same. If nothing moves, the macro stays empty and is not performed.
        if (renumbered[lane] != lane) changing = true;
        if (changing) macro->add(new MVerticalCommand(part, getChildNode(), renumbered[lane]));
    }
    if (!macro->isEmpty()) MCommand::perform(macro);
    macro->releaseRef();
}

// ---------------------------------------------------------------------------
// The time domain through the plug-in interface

bool MTrackEvent::changeDomain(MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                               CmContainer& visited)
{
    // Only collects commands in the macro; nothing changes until the caller performs it. On false
    // the macro may be half filled and has to be thrown away.
    if (!MEvent::changeDomain(context, macro, domain, visited)) return false;
    if (!automationNode || !context || !macro || automationNode->getDomain() == domain) return true;
    // The automation tracks lie inside this track, so their commands need a context that includes
    // it.
    MContext inside(*context, this);
    for (int32 i = 0, n = automationNode->count(); i < n; ++i)
    {
        MEvent* automationTrack = automationNode->eventAt(i);
        if (automationTrack && !automationTrack->changeDomain(&inside, macro, domain, visited)) return false;
    }
    macro->add(new MNodeDomainCommand(automationNode, domain));
    return true;
}

int32 MTrackEvent::setTimeDomainForSdk(MContext* context, bool linear, Veltraxon::FUnknown* projectEdit)
{
    // The answers are 0 for done or handed to the transaction, 2 for an unsuitable context and 4
    // when the domain change was refused.
    if (!context || !context->isA("MEditContext")) return 2;
    MRoot* root = findRoot(context);
    const TTimeDomain domain = linear ? TTimeDomain::secondsDomain
                                      : (root ? TTimeDomain(root->getTempoTrack(), root->getSignatureTrack())
                                              : TTimeDomain(nullptr, nullptr));
    // A transaction that performs only changes the track as if there were none.
    PProjectEdit* edit = PProjectEdit::fromUnknown(projectEdit);
    if (edit && edit->getMode() == PProjectEdit::kPerformOnly) edit = nullptr;
    MDataNode* node = getChildNode();
    // Without events there is nothing to convert, so an empty node takes the domain directly, with
    // no command. Within a transaction even this case goes through the macro.
    if (!edit && node && node->count() == 0)
    {
        node->setDomain(domain);
        return 0;
    }
    auto* macro = new MMacroCommand;
    CmLinkedList visited;
    if (!changeDomain(context, macro, domain, visited))
    {
        // The macro was never performed, so releasing it drops the collected commands without
        // touching the track.
        macro->releaseRef();
        return 4;
    }
    if (edit)
    {
        // The macro goes to the transaction and is not released here; it is performed by the
        // transaction, not by this call.
        edit->addCommand(macro);
        return 0;
    }
    if (!macro->isEmpty()) MCommand::perform(macro);
    macro->releaseRef();
    return 0;
}

void MTrackEvent::muteTrack() {}
