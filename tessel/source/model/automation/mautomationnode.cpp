/*
 * Keeps the automation of a device as a list of lanes plus an owned array of tracks, where track 0
 * belongs to the device itself and later tracks to its sub-nodes. A lookup climbs from a device
 * node to the node that holds its automation, picks the lane by tag, and may create it.
 * connectDevice pairs loaded tracks with the sub-nodes and migrates old tags; refreshContent and
 * invalidateContexts enter and leave the shared list of active nodes under one lock. Each lane
 * turns its points into a curve through updateCurve, and setCurve swaps that in and asks the track
 * for a rebuild.
 */
#include "model/automation/mautomationnode.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/threads/flock.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationlinks.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/editing/meditmethods.h"
#include "model/root/mroot.h"
#include "transport/time/marchivemode.h"
#include "transport/time/ttime.h"

#include <cmath>
#include <deque>
#include <string>
#include <vector>

CM_IMPLEMENT_CLASS(MAutomationNode, MTrackList, 1);
CM_IMPLEMENT_CLASS(MAutomationTrackEvent, MTrackEvent, 1);

QUIVRA_DEFINE_IID(Veltraxon::IAutomationTrack, "3C4D78BEB7F1425FB0EDE9977B5E43FD");
QUIVRA_DEFINE_IID(Veltraxon::IAutomation2, "22F0A0DFC00D49278C3578765A767B01");
const Veltraxon::FUID Veltraxon::IAutomation2::baseIid =
    Veltraxon::FUID::fromHex("9BBC7D337C3143668DCAC160203586E8");

namespace
{

constexpr const char16* kNodeName = u"Automation";

// Gives null for a null event as well as for other event kinds, so the loops over the event list
// need only this one test.
MAutomationTrackEvent* asLane(MEvent* event)
{
    return event && event->isA("MAutomationTrackEvent") ? static_cast<MAutomationTrackEvent*>(event)
                                                        : nullptr;
}

// Null goes through as null, which lets a walk up the parents end by itself at the first node that
// is not a device node.
PDeviceNode* asDeviceNode(FNode* node)
{
    return node && node->isA("PDeviceNode") ? static_cast<PDeviceNode*>(node) : nullptr;
}

// The node hands its automation to its parent (device-node flag 0x4).
bool delegates(PDeviceNode* node)
{
    return node && (node->getNodeFlags() & AutomationLinks::kAutomationOnParent) != 0;
}

// The node itself, or the first node above it that keeps its own automation;
// none when the walk leaves the device nodes.
PDeviceNode* automationHolder(PDeviceNode* node)
{
    // With the flag set on a node and on its parent, the loop climbs two levels and returns the
    // grandparent. If a delegating node has no device node above it, the result is null, and
    // callers take that as no holder.
    while (node && delegates(node))
        node = asDeviceNode(node->getParent());
    return node;
}

// The sub-nodes of a device, breadth first, without the device itself.
std::vector<PDeviceNode*> subNodesOf(PDeviceNode* device)
{
    // A null device yields an empty result: the queue then starts with one null entry, which
    // counts as having no children.
    std::vector<PDeviceNode*> out;
    std::deque<PDeviceNode*> open{device};
    while (!open.empty())
    {
        PDeviceNode* node = open.front();
        open.pop_front();
        for (int32 i = 0, n = node ? node->countChildren() : 0; i < n; ++i)
            if (PDeviceNode* child = asDeviceNode(node->getChild(i)))
            {
                out.push_back(child);
                open.push_back(child);
            }
    }
    return out;
}

// The text is relative to the given device. nodeAtPath is the way back and has to start from the
// same device.
Veltraxon::String pathBelow(PDeviceNode* node, PDeviceNode* device)
{
    Veltraxon::String path;
    if (node) node->getPath(path, device);
    return path;
}

// Null when the path leads nowhere, and also when it leads to a node that is not a device node.
PDeviceNode* nodeAtPath(PDeviceNode* device, const Veltraxon::String& path)
{
    if (!device) return nullptr;
    FString text(path);
    return asDeviceNode(device->findByPath(text.text8(), true));
}

} // namespace

// ---------------------------------------------------------------------------
// MAutomationNode

FLock& MAutomationNode::getAutomationLock()
{
    // One lock serves all automation nodes, because the list it guards is shared by them. As a
    // function-local static it is constructed on first use.
    static FLock lock;
    return lock;
}

CmArray& MAutomationNode::getActiveNodes()
{
    // Take getAutomationLock around reads and changes of this list. A node enters in
    // refreshContent and leaves in invalidateContexts, or in its destructor if it is still listed
    // then.
    static CmArray nodes(0, 10);
    return nodes;
}

MAutomationNode::MAutomationNode(const char16* name)
    : MTrackList(name ? name : kNodeName), tracks(new CmArray(0, 10))
{
    // The array owns one reference per track. addTrack hands that reference over, so the tracks
    // are not released one by one in the destructor.
    tracks->ownership = 1;
}

MAutomationNode::MAutomationNode(MRoot* root, const PConnectionInfo& connection) : MAutomationNode(kNodeName)
{
    // newTrack returns its track with one reference for the caller, and addTrack takes over
    // exactly that one.
    addTrack(AutomationLinks::newTrack(root, connection));
}

MAutomationNode::MAutomationNode(MAutomationTrack* track) : MAutomationNode(kNodeName)
{
    if (track)
    {
        // addTrack consumes a reference. The additional one taken here leaves the caller's own
        // untouched.
        track->addRef();
        addTrack(track);
    }
}

MAutomationNode::MAutomationNode(const MAutomationNode& other)
    : MTrackList(other), tracks(new CmArray(0, 10)), automationState(other.automationState),
      stateWord(other.stateWord)
{
    tracks->ownership = 1;
    // The new tracks are made in the order of the original's, with the same root and connection.
    // The index of a track in the original therefore names its counterpart in the copy, which the
    // lane loop below relies on.
    for (int32 i = 0, n = other.countTracks(); i < n; ++i)
        addTrack(AutomationLinks::newTrack(AutomationLinks::rootOf(other.getTrack(i)),
                                           other.getTrack(i)->getConnectionInfo()));
    // The copied lanes follow onto the copy's tracks, so that the copy never
    // shares a track with the original.
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
        {
            // The copied lane still points at the original's track, so the lookup goes through the
            // original's array. A lane whose track is not listed there gives a negative index and
            // keeps its track.
            const int32 index = other.tracks->indexOf(lane->getAutomationTrack());
            if (index >= 0) lane->moveToTrack(getTrack(index));
        }
}

MAutomationNode::~MAutomationNode()
{
    // A node released while its project runs (a device that went away takes
    // its track along) undoes its activation here: the recorder walks the
    // active list and would read the freed node.
    bool listed = false;
    {
        // The lock covers only the test and the removal, and is let go before the recorder is
        // called.
        FGuard guard(getAutomationLock());
        listed = getActiveNodes().indexOf(this) >= 0;
        if (listed) getActiveNodes().remove(this);
    }
    // Runs only if the node was still listed. After a regular invalidateContexts it is not, and
    // the recorder is not told a second time.
    if (listed) AutomationLinks::recorderActivated(false);
    // Lanes or others may hold a track beyond the life of this node, so its pointer back to the
    // owner is cleared before the array goes.
    for (int32 i = 0, n = countTracks(); i < n; ++i)
        AutomationLinks::setOwner(getTrack(i), nullptr);
    tracks->release();
}

tresult MAutomationNode::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Both identifiers lead to the same interface part, so callers that ask with the older base
    // identifier are served too.
    if (Veltraxon::iidEqual(iid, Veltraxon::IAutomation2::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::IAutomation2::baseIid))
    {
        // This reference belongs to the caller, who has to release it.
        addRef();
        *obj = static_cast<Veltraxon::IAutomation2*>(this);
        return Veltraxon::kResultOk;
    }
    return MTrackList::queryInterface(iid, obj);
}

int32 MAutomationNode::countTracks() const
{
    return tracks->count();
}

MAutomationTrack* MAutomationNode::getTrack(int32 index) const
{
    // An index out of range gives null. Many methods use getTrack(0) in this way to ask whether
    // there is a first track at all.
    return index >= 0 && index < tracks->count() ? static_cast<MAutomationTrack*>(tracks->at(index))
                                                 : nullptr;
}

PDeviceNode* MAutomationNode::getTrackDevice(int32 index) const
{
    MAutomationTrack* track = getTrack(index);
    return track ? AutomationLinks::connectedNode(track) : nullptr;
}

PDeviceNode* MAutomationNode::getDevice() const
{
    // The live connection of the first track comes first. The remembered device answers when that
    // track is disconnected, for instance after resetConnections, which leaves the device field
    // alone.
    if (PDeviceNode* connected = getTrackDevice(0)) return connected;
    return device;
}

// Takes over one reference from the caller in every case: the array keeps it, or it is released
// here when the array refuses the track.
void MAutomationNode::addTrack(MAutomationTrack* track)
{
    if (!track) return;
    AutomationLinks::setOwner(track, this);
    if (!tracks->add(track)) track->release();
}

void MAutomationNode::addTrackOnce(MAutomationTrack* track)
{
    // Compares by identity, so several lanes on one track add it once. The extra reference is
    // needed because the lane keeps its own.
    if (!track || tracks->indexOf(track) >= 0) return;
    track->addRef();
    addTrack(track);
}

// The index counts lanes only. If the list holds a lane, another event and a second lane, index 1
// gives the third event.
MAutomationTrackEvent* MAutomationNode::trackEventAt(int32 index) const
{
    int32 seen = 0;
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
        {
            if (seen == index) return lane;
            ++seen;
        }
    return nullptr;
}

int32 MAutomationNode::countTrackEvents() const
{
    int32 lanes = 0;
    for (int32 i = 0, n = count(); i < n; ++i)
        if (asLane(eventAt(i))) ++lanes;
    return lanes;
}

bool MAutomationNode::isShownAt(int32 index) const
{
    MAutomationTrackEvent* lane = trackEventAt(index);
    return lane && lane->isLaneShown();
}

void MAutomationNode::setShownAt(int32 index, bool state)
{
    if (MAutomationTrackEvent* lane = trackEventAt(index)) lane->setLaneShown(state);
}

bool MAutomationNode::getParameterNameAt(int32 index, Veltraxon::String& text) const
{
    MAutomationTrackEvent* lane = trackEventAt(index);
    if (!lane) return false;
    if (PDeviceNode* node = lane->getDeviceNode())
        if (node->getParameterName(lane->getTag(), text)) return true;
    // Without a name from the device the tag itself becomes the text, so tag 1025 reads "1025".
    // The answer is false only when there is no lane at the index.
    text = FString(std::to_string(lane->getTag()).c_str());
    return true;
}

// ----- Finding -----

MAutomationTrack* MAutomationNode::findTrackFor(PDeviceNode* deviceNode) const
{
    // No node means the first track, and callers such as connectDevice and removeTrackFor inherit
    // that meaning.
    if (!deviceNode) return getTrack(0);
    // A node that hands its automation to its parent has no track of its own, so the search is
    // made for the holder. A null holder must end here, or it would match a track that is not
    // connected.
    PDeviceNode* holder = automationHolder(deviceNode);
    if (!holder) return nullptr;
    for (int32 i = 0, n = countTracks(); i < n; ++i)
        if (AutomationLinks::connectedNode(getTrack(i)) == holder) return getTrack(i);
    return nullptr;
}

// Compares the track itself and not its device, so it also works before any device is connected.
MAutomationTrackEvent* MAutomationNode::findEventOfTrack(MAutomationTrack* track, int32 tag) const
{
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
            if (lane->getTag() == tag && lane->getAutomationTrack() == track) return lane;
    return nullptr;
}

MAutomationTrackEvent* MAutomationNode::findTrackEvent(int32 tag, PDeviceNode* deviceNode) const
{
    // Without a node the search is for the device of the first track.
    PDeviceNode* node = deviceNode ? deviceNode : getTrackDevice(0);
    if (node)
    {
        // Lanes of a delegating node sit on the track of its holder, so the comparison is with the
        // holder and not with the node that was asked for.
        PDeviceNode* holder = automationHolder(node);
        if (!holder) return nullptr;
        for (int32 i = 0, n = count(); i < n; ++i)
            if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
                if (lane->getTag() == tag && lane->getDeviceNode() == holder) return lane;
        return nullptr;
    }
    // With neither a node given nor a device connected, only lanes that have no device themselves
    // can match. distributeTaggedPoints finds its lanes this way while nothing is connected.
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
            if (lane->getTag() == tag && !lane->getDeviceNode()) return lane;
    return nullptr;
}

MAutomationTrack* MAutomationNode::findTrackByPath(const Veltraxon::String& path) const
{
    for (int32 i = 0, n = countTracks(); i < n; ++i)
    {
        Veltraxon::String trackPath;
        // A negative firstDifference means that the two paths do not differ anywhere.
        if (AutomationLinks::getConnectionPath(getTrack(i), trackPath) && trackPath.firstDifference(path) < 0)
            return getTrack(i);
    }
    return nullptr;
}

MAutomationTrackEvent* MAutomationNode::findTrackEventByPath(int32 tag, const Veltraxon::String& path) const
{
    // With a connected device the path is resolved through the device tree, so a delegating node
    // still leads to its holder's lane. Without one, only the path texts of the tracks can be
    // compared.
    if (PDeviceNode* first = getTrackDevice(0))
    {
        PDeviceNode* node = nodeAtPath(first, path);
        return node ? findTrackEvent(tag, node) : nullptr;
    }
    MAutomationTrack* track = findTrackByPath(path);
    return track ? findEventOfTrack(track, tag) : nullptr;
}

// The array owns the new track, and the caller gets a borrowed pointer. The path becomes the
// identity of the connection.
MAutomationTrack* MAutomationNode::makeSubTrack(const Veltraxon::String& path)
{
    MAutomationTrack* first = getTrack(0);
    PConnectionInfo connection(FString(path).text8());
    // connectDevice looks for this type when it pairs tracks with sub-nodes. A track of another
    // type is passed over there.
    connection.type = MTrack::kConvertedDeviceID2;
    auto* track = AutomationLinks::newTrack(first ? AutomationLinks::rootOf(first) : getRoot(), connection);
    if (!track) return nullptr;
    if (first)
    {
        // A new sub-track starts with the read and write state of the first track, so that the
        // lanes of one device agree.
        AutomationLinks::setSwitches(track, AutomationLinks::isRead(first), AutomationLinks::isWrite(first));
    }
    addTrack(track);
    return track;
}

// Follows the same two ways as findTrackEventByPath. With a connected device an unknown path gives
// null, while without one a track is made for the path, to be paired with its node when a device
// is connected.
MAutomationTrackEvent* MAutomationNode::findOrCreateTrackEventByPath(int32 tag, const Veltraxon::String& path)
{
    if (PDeviceNode* first = getTrackDevice(0))
    {
        PDeviceNode* node = nodeAtPath(first, path);
        if (!node) return nullptr;
        if (MAutomationTrackEvent* found = findTrackEvent(tag, node)) return found;
        return createTrackEvent(tag, node);
    }
    MAutomationTrack* track = findTrackByPath(path);
    if (!track) track = makeSubTrack(path);
    if (!track) return nullptr;
    if (MAutomationTrackEvent* found = findEventOfTrack(track, tag)) return found;
    auto* lane = new MAutomationTrackEvent(track, tag);
    if (lane->getPointList()) lane->getPointList()->setDomain(getDomain());
    insertTrackEvent(lane);
    // Must follow the insertion, because updateCurve does nothing for a lane without a parent.
    // Before the root has been activated the refresh is left out.
    if (getRoot() && getRoot()->hasBeenActivated()) lane->refreshContent();
    return lane;
}

// ----- Creating -----

void MAutomationNode::insertTrackEvent(MAutomationTrackEvent* lane)
{
    // Expects a lane that still carries its creator's reference. The accessor is tried first and
    // the direct insertion second; only when both refuse is the reference given back here.
    MAccessor* accessor = createAccessor(MAccessor::kWrite);
    const bool inserted = accessor && accessor->insert(lane);
    if (accessor) accessor->releaseRef();
    if (!inserted && !insertEvent(lane)) lane->releaseRef();
}

// Does not look for an existing lane of the same tag. Callers search with findTrackEvent first, or
// they would end up with two lanes for one parameter.
MAutomationTrackEvent* MAutomationNode::createTrackEvent(int32 tag, PDeviceNode* deviceNode)
{
    MAutomationTrack* track = findTrackFor(deviceNode);
    if (!track) return nullptr;
    auto* lane = new MAutomationTrackEvent(track, tag);
    if (lane->getPointList()) lane->getPointList()->setDomain(getDomain());
    // At this point the lane has no parent, so its updateCurve step returns early. The refresh
    // still registers the lane with its track and takes the value kind from the parameter.
    lane->refreshContent();
    insertTrackEvent(lane);
    return lane;
}

MAutomationTrack* MAutomationNode::createTrackFor(PDeviceNode* deviceNode)
{
    // A delegating node is refused because findTrackFor would never look for a track of its own.
    // Without a first track there is no device to make the path relative to.
    if (!deviceNode || delegates(deviceNode) || countTracks() == 0) return nullptr;
    for (int32 i = 1, n = countTracks(); i < n; ++i)
        if (AutomationLinks::connectedNode(getTrack(i)) == deviceNode) return nullptr;
    MAutomationTrack* track = makeSubTrack(pathBelow(deviceNode, getTrackDevice(0)));
    if (track) AutomationLinks::connect(track, deviceNode);
    return track;
}

// ----- Connecting -----

bool MAutomationNode::connectDevice(PDeviceNode* newDevice)
{
    MAutomationTrack* first = getTrack(0);
    if (!first) return false;
    // The track's own device holds the read and write switches of its lanes:
    // a lane's switch, or the draw tool switching reading on, reaches the
    // automation track through it.
    if (newDevice) newDevice->setNodeFlags(newDevice->getNodeFlags() | PDeviceNode::kAutomationOwner);
    // A null device is still passed on, which disconnects the first track, and the answer is then
    // false. The sub-tracks are not touched in that case.
    if (!AutomationLinks::connect(first, newDevice) || !newDevice) return false;
    device = newDevice;

    struct Matched
    {
        MAutomationTrack* track;
        PDeviceNode* node;
    };
    // First pass: a sub-track whose stored path resolves from the new device is paired with that
    // node. The others are kept aside for a second attempt below.
    std::vector<Matched> matched;
    std::vector<MAutomationTrack*> unmatched;
    for (int32 i = 1, n = countTracks(); i < n; ++i)
    {
        MAutomationTrack* track = getTrack(i);
        if (track->getConnectionInfo().type != MTrack::kConvertedDeviceID2) continue;
        Veltraxon::String path;
        AutomationLinks::getStoredPath(track, path);
        if (PDeviceNode* node = nodeAtPath(newDevice, path))
            matched.push_back({track, node});
        else
            unmatched.push_back(track);
    }

    // Collected and added after the loop, so the new tracks come behind the existing ones, in the
    // breadth-first order of their nodes.
    std::vector<MAutomationTrack*> made;
    for (PDeviceNode* sub : subNodesOf(newDevice))
    {
        // Automation of such a node belongs to its holder, so a track here would never be found
        // again.
        if (delegates(sub)) continue;
        MAutomationTrack* track = nullptr;
        for (const Matched& entry : matched)
            if (entry.node == sub)
            {
                track = entry.track;
                break;
            }
        if (!track)
        {
            PDeviceNode* parent = asDeviceNode(sub->getParent());
            // Second attempt: the stored path may be relative to the direct parent of the
            // sub-node. On a match it is rewritten relative to the device, so that the next
            // connection finds it in the first pass.
            for (auto it = unmatched.begin(); it != unmatched.end(); ++it)
            {
                Veltraxon::String path;
                AutomationLinks::getStoredPath(*it, path);
                if (parent && nodeAtPath(parent, path) == sub)
                {
                    track = *it;
                    AutomationLinks::setStoredPath(track, pathBelow(sub, newDevice));
                    // The erase invalidates the iterator, so the loop has to be left right after
                    // it.
                    unmatched.erase(it);
                    break;
                }
            }
        }
        if (!track)
        {
            PConnectionInfo connection(FString(pathBelow(sub, newDevice)).text8());
            connection.type = MTrack::kConvertedDeviceID2;
            track = AutomationLinks::newTrack(AutomationLinks::rootOf(first), connection);
            if (!track) continue;
            AutomationLinks::setSwitches(track, AutomationLinks::isRead(first),
                                         AutomationLinks::isWrite(first));
            made.push_back(track);
        }
        // Reached for paired and for new tracks alike. Tracks that matched no node stay in the
        // array unconnected, with their lanes.
        AutomationLinks::connect(track, sub);
    }
    for (MAutomationTrack* track : made)
        addTrack(track);

    // Tags are translated on the first connection only. Since kConnectedOnce is set at the end, a
    // later connection does not translate tags that have been translated already.
    if (!(automationState & (kConverted | kConnectedOnce)))
    {
        for (int32 i = 0, n = count(); i < n; ++i)
            if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
                if (PDeviceNode* node = lane->getDeviceNode())
                {
                    // Filled with the present tag in advance, because translateTag may answer
                    // false without writing a result.
                    int32 translated = lane->getTag();
                    if (AutomationLinks::translateTag(node, lane->getTag(), translated))
                        lane->setTag(translated);
                }
    }
    if (automationState & kConverted)
    {
        // Lanes that have points but no new tag get -1, -2 and so on. Distinct negative tags keep
        // their points and prevent two of them from being taken for the same parameter.
        int32 fresh = -1;
        // The lanes are gathered before any is changed, because removing one shifts the positions
        // in the list. Only those on the first track carry old tags to look up.
        std::vector<MAutomationTrackEvent*> lanes;
        for (int32 i = 0, n = count(); i < n; ++i)
            if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
                if (lane->getAutomationTrack() == first) lanes.push_back(lane);
        for (MAutomationTrackEvent* lane : lanes)
        {
            int32 newTag = -1;
            PDeviceNode* sub = nullptr;
            const int32 answer = AutomationLinks::lookupOldTag(newDevice, lane->getTag(), newTag, sub);
            if (answer >= 0 && newTag >= 0)
            {
                // A null sub-node makes findTrackFor return the first track, and the lane then
                // stays where it is.
                MAutomationTrack* target = findTrackFor(sub);
                if (target && target != first) lane->moveToTrack(target);
                lane->setTag(newTag);
            }
            else if (!lane->hasPoints() || answer == AutomationLinks::kOldTagRefused)
            {
                // The root's queue and the lane's contexts let go before removeEvent, which may
                // drop the last reference to the lane.
                if (getRoot()) getRoot()->dequeueNode(lane->getPointList());
                lane->invalidateContexts();
                removeEvent(lane);
            }
            else
                lane->setTag(fresh--);
        }
        // Cleared so that the next connection does not look up the new tags as if they were old
        // ones.
        automationState &= ~kConverted;
    }
    automationState |= kConnectedOnce;
    return true;
}

void MAutomationNode::removeTrackFor(PDeviceNode* deviceNode)
{
    // Inherits the rules of findTrackFor: a null node stands for the first track, and a delegating
    // node for the track of its holder.
    MAutomationTrack* track = findTrackFor(deviceNode);
    if (!track) return;
    // Gathered first, since removing a lane changes the list that is being walked.
    std::vector<MAutomationTrackEvent*> lanes;
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
            if (lane->getAutomationTrack() == track) lanes.push_back(lane);
    if (!lanes.empty() && getRoot())
        for (MAutomationTrackEvent* lane : lanes)
        {
            lane->invalidateContexts();
            removeEvent(lane);
        }
    // Has to come before the removal: the array may hold the last reference, and the track could
    // be gone afterwards.
    AutomationLinks::setOwner(track, nullptr);
    tracks->remove(track);
}

// Only the connections go. The device field stays, and refreshContent connects to it again when it
// finds the first track without it.
void MAutomationNode::resetConnections()
{
    for (int32 i = 0, n = countTracks(); i < n; ++i)
        AutomationLinks::connect(getTrack(i), nullptr);
}

// While the flag is set, the next connectDevice treats the tags on the first track as old ones and
// looks them up.
void MAutomationNode::setConverted(bool state)
{
    if (state)
        automationState |= kConverted;
    else
        automationState &= ~kConverted;
}

// Splits one list of mixed points into a lane per old tag. Points tagged 7, 9 and 7 end up in two
// lanes, tag 7 with two points and tag 9 with one. The tags remain old ones until connectDevice
// looks them up.
bool MAutomationNode::distributeTaggedPoints(MAutomationTrackEvent* source)
{
    MDataNode* list = source ? source->getPointList() : nullptr;
    if (!list) return false;
    automationState |= kConverted;
    MAutomationTrack* first = getTrack(0);
    if (first && source->getAutomationTrack())
        AutomationLinks::setSwitches(first, AutomationLinks::isRead(source->getAutomationTrack()),
                                     AutomationLinks::isWrite(source->getAutomationTrack()));
    setDomain(list->getDomain());
    // A copy of the pointers is needed, because points leave the list during the loop below.
    std::vector<MEvent*> points;
    for (int32 i = 0, n = list->count(); i < n; ++i)
        points.push_back(list->eventAt(i));
    for (MEvent* point : points)
    {
        int64 tag = 0;
        // A point without the attribute leaves the tag at 0 and stays in the source list, as does
        // any tag below 1.
        point->getInt(MParamEvent::kOldTagId, tag);
        point->removeAttribute(MParamEvent::kOldTagId);
        if (tag < 1) continue;
        MAutomationTrackEvent* lane = findTrackEvent(static_cast<int32>(tag));
        if (!lane && first)
        {
            // New lanes go on the first track, because connectDevice looks up old tags only for
            // lanes found there.
            lane = new MAutomationTrackEvent(first, static_cast<int32>(tag));
            insertTrackEvent(lane);
        }
        if (!lane || !lane->getPointList()) continue;
        if (lane->getPointList()->getDomain() != getDomain()) lane->getPointList()->setDomain(getDomain());
        // This reference keeps the point alive between the two lists. The receiving list takes it
        // over, and if either step fails it is given back.
        point->addRef();
        if (!list->removeEvent(point) || !lane->getPointList()->insertEvent(point)) point->releaseRef();
    }
    automationState &= ~kExpanded;
    return true;
}

// ----- Showing -----

int32 MAutomationNode::countShown(bool withAppended) const
{
    // A lane that can be hidden and is also appended counts once.
    int32 shown = 0;
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
            if (lane->canHide() || (withAppended && lane->isAppended())) ++shown;
    return shown;
}

void MAutomationNode::clearAppended()
{
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i))) lane->setAppended(false);
}

// Offers the next lane in three steps: an existing hidden one, a new one for the default tag, then
// a new one for the first parameter without a lane. The lane comes back hidden, and showing it is
// up to the caller. Until that happens, another call returns a lane that already exists instead of
// making more.
MAutomationTrackEvent* MAutomationNode::nextTrackEventToShow()
{
    PDeviceNode* first = getTrackDevice(0);
    const int32 defaultTag = first ? AutomationLinks::defaultAutomationTag(first) : -1;
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
            if (!lane->isLaneShown() && !lane->isAppended()) return lane;
    // The search comes before the creation because createTrackEvent would add a second lane for
    // the tag.
    if (defaultTag >= 0 && !findTrackEvent(defaultTag))
    {
        if (MAutomationTrackEvent* made = createTrackEvent(defaultTag, first))
        {
            made->setLaneShown(false);
            return made;
        }
    }
    for (int32 t = 0, tn = countTracks(); t < tn; ++t)
    {
        PDeviceNode* top = getTrackDevice(t);
        if (!top) continue;
        // The device itself is put first because subNodesOf leaves it out.
        std::vector<PDeviceNode*> nodes{top};
        for (PDeviceNode* sub : subNodesOf(top))
            nodes.push_back(sub);
        for (PDeviceNode* node : nodes)
            for (int32 i = 0, n = node->countParameters(); i < n; ++i)
            {
                const int32 tag = node->getParameterTag(i);
                // The search goes through the holder, so a parameter that already has its lane
                // there is skipped even when the walk reaches its node more than once.
                if (findTrackEvent(tag, node)) continue;
                if (MAutomationTrackEvent* made = createTrackEvent(tag, node))
                {
                    made->setLaneShown(false);
                    return made;
                }
            }
    }
    return nullptr;
}

MAutomationTrackEvent* MAutomationNode::appendTrackEvent(bool create)
{
    // A lane that is already appended is returned again, so repeated calls do not append a new one
    // each time.
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i)))
            if (lane->isAppended()) return lane;
    if (!create) return nullptr;
    PDeviceNode* first = getTrackDevice(0);
    const int32 defaultTag = first ? AutomationLinks::defaultAutomationTag(first) : -1;
    if (defaultTag >= 0 && !findTrackEvent(defaultTag))
        if (MAutomationTrackEvent* made = createTrackEvent(defaultTag, first))
        {
            made->setAppended(true);
            return made;
        }
    if (!first) return nullptr;
    // Walks the parameters of the first device and takes the first automatable one whose lane is
    // not shown. A hidden lane is reused with its points, and a new one is made only when none
    // exists.
    for (int32 i = 0, n = AutomationLinks::countAutomatable(first); i < n; ++i)
    {
        PDeviceNode* node = nullptr;
        int32 tag = -1;
        if (!AutomationLinks::getAutomatable(first, i, node, tag) || !node || !node->isAutomatable(tag))
            continue;
        MAutomationTrackEvent* lane = findTrackEvent(tag, node);
        if (lane && lane->isLaneShown()) continue;
        if (!lane) lane = createTrackEvent(tag, node);
        if (!lane) continue;
        lane->setAppended(true);
        return lane;
    }
    return nullptr;
}

MAutomationTrackEvent* MAutomationNode::findStandardTrackEvent(int32 kind, bool create)
{
    // The kind is the index into this table: kind 1 stands for tag 1026. Kinds outside 0 to 2 are
    // refused before the table is read.
    static constexpr int32 kTags[] = {1025, 1026, 1027};
    if (kind < 0 || kind > 2) return nullptr;
    const int32 tag = kTags[kind];
    if (MAutomationTrackEvent* found = findTrackEvent(tag)) return found;
    PDeviceNode* first = getTrackDevice(0);
    // Creates only when the device has a parameter with this tag, so no lane arises without a
    // value behind it.
    if (create && first && first->getParameterByTag(tag)) return createTrackEvent(tag, first);
    return nullptr;
}

Veltraxon::IAutomationTrack* MAutomationNode::getStandardTrackEvent(int32 kind, bool create)
{
    MAutomationTrackEvent* lane = findStandardTrackEvent(kind, create);
    // Unlike queryInterface, this adds no reference for the caller.
    return lane ? static_cast<Veltraxon::IAutomationTrack*>(lane) : nullptr;
}

Veltraxon::IProjectIterator* MAutomationNode::getEventAccessor()
{
    MAccessor* accessor = createAccessor(MAccessor::kRead);
    return accessor ? accessor->getIteratorPart() : nullptr;
}

tresult MAutomationNode::setWriteEnable(bool state)
{
    // The switch is set through the device, not on the track directly. Without a connected device
    // kNoDevice is returned and nothing changes.
    PDeviceNode* first = getTrackDevice(0);
    if (!first) return kNoDevice;
    first->setWriteEnable(state, false);
    return Veltraxon::kResultOk;
}

tresult MAutomationNode::setReadEnable(bool state)
{
    PDeviceNode* first = getTrackDevice(0);
    if (!first) return kNoDevice;
    first->setReadEnable(state, false);
    return Veltraxon::kResultOk;
}

bool MAutomationNode::isReadEnabled()
{
    // Reads the track and not the device, so there is an answer even while no device is connected.
    MAutomationTrack* first = getTrack(0);
    return first && AutomationLinks::isRead(first);
}

bool MAutomationNode::isWriteEnabled()
{
    MAutomationTrack* first = getTrack(0);
    return first && AutomationLinks::isWrite(first);
}

void MAutomationNode::bindOwnerDevice()
{
    // An existing connection is left alone. Otherwise the device is found from the first owner by
    // way of its track and that track's automation channel, and if a link in this chain is
    // missing, nothing happens.
    if (getTrackDevice(0)) return;
    MEvent* owner = getFirstOwner();
    MTrack* data =
        owner && owner->isA("MTrackEvent") ? static_cast<MTrackEvent*>(owner)->getTrack() : nullptr;
    CmObject* channel = data ? data->getAutomationChannel() : nullptr;
    if (!channel || !channel->isA("PDeviceNode")) return;
    auto* own = static_cast<PDeviceNode*>(channel);
    // A new track's node has no automation track yet: its first one is made
    // here, in the time domain of the track's own events.
    MRoot* root = getRoot();
    if (countTracks() == 0) addTrack(AutomationLinks::newTrack(root, PConnectionInfo()));
    if (MDataNode* events = owner->getChildNode()) setDomain(events->getDomain());
    connectDevice(own);
}

bool MAutomationNode::setExpanded(bool state)
{
    // The answer tells whether the state changed; setting the same state again sends no message.
    if (isExpanded() == state) return false;
    if (state)
    {
        automationState |= kExpanded;
        if (countShown(false) == 0)
        {
            // nextTrackEventToShow finds parameters through the device of the first track, so that
            // device has to be bound before it is asked.
            bindOwnerDevice();
            if (MAutomationTrackEvent* next = nextTrackEventToShow()) next->setLaneShown(true);
        }
    }
    else
        automationState &= ~kExpanded;
    // The lanes join or leave the track lists: their members change.
    setFlags(MDataNode::kChangeMembers);
    changed(1);
    return true;
}

void MAutomationNode::setIsolated(bool state)
{
    // Without this test, restoring an unchanged state would make every track rebuild its curve.
    if (isIsolated() == state) return;
    if (state)
        automationState |= kIsolated;
    else
        automationState &= ~kIsolated;
    for (int32 i = 0, n = countTracks(); i < n; ++i)
    {
        AutomationLinks::requestCurveRebuild(getTrack(i));
        getTrack(i)->deferChanged(1003);
        getTrack(i)->deferChanged(1004);
    }
}

void MAutomationNode::setAutomationMode(int32 mode)
{
    if (mode == automationMode) return;
    // The sign is tested first because a negative mode means none is set, yet its bits are not
    // empty: -1 has all bits set and would pass for trim mode.
    const bool trimBefore = automationMode >= 0 && (automationMode & kTrimMode);
    const bool trimAfter = mode >= 0 && (mode & kTrimMode);
    // Marked when trim mode is entered, when it is left, and when the mode changes while trim
    // stays on.
    if (trimBefore || trimAfter) AutomationLinks::markTrimUpdatePending();
    automationMode = mode;
    if (MEvent* owner = getFirstOwner())
        if (CmObject* controller = owner->peekController()) controller->changed(1);
}

// ----- Activation -----

bool MAutomationNode::refreshContent()
{
    // A device bound by the track since the last connection is assigned now.
    if (device && getTrack(0) && getTrackDevice(0) != device) connectDevice(device);
    MTrackList::refreshContent();
    AutomationLinks::recorderActivated(true);
    // Test and addition happen under one lock, so that the node is listed once even if its content
    // is refreshed repeatedly.
    FGuard guard(getAutomationLock());
    if (getActiveNodes().indexOf(this) < 0) getActiveNodes().add(this);
    return true;
}

bool MAutomationNode::invalidateContexts()
{
    MTrackList::invalidateContexts();
    MRoot* root = getRoot();
    // Refreshes the connections while the tracks still have their devices; the loop after it
    // disconnects them. The refresh is skipped while the root is activating.
    if (root && !(root->getRootState() & MRoot::kRootActivating))
        for (int32 i = 0, n = countTracks(); i < n; ++i)
            AutomationLinks::refreshConnection(getTrack(i));
    for (int32 i = 0, n = countTracks(); i < n; ++i)
        AutomationLinks::connect(getTrack(i), nullptr);
    AutomationLinks::recorderActivated(false);
    FGuard guard(getAutomationLock());
    // From here on the destructor no longer finds the node in the list and does not deactivate the
    // recorder again.
    getActiveNodes().remove(this);
    return true;
}

void MAutomationNode::setRoot(MRoot* newRoot)
{
    MTrackList::setRoot(newRoot);
    for (int32 i = 0, n = countTracks(); i < n; ++i)
        AutomationLinks::setRoot(getTrack(i), newRoot);
}

// ----- Persistence -----

void MAutomationNode::takeTracksOfEvents()
{
    // Only the first track is stored with the node. The tracks of sub-nodes are gathered from the
    // restored lanes, and one that had no lanes is made anew by connectDevice.
    for (int32 i = 0, n = count(); i < n; ++i)
        if (MAutomationTrackEvent* lane = asLane(eventAt(i))) addTrackOnce(lane->getAutomationTrack());
}

bool MAutomationNode::storeAttributes(FAttributes& list)
{
    MTrackList::storeAttributes(list);
    // With this archive mode only the attributes of the base class are written, neither the track
    // nor the view state.
    if (MArchiveMode.load() & kArchiveNoLocations) return true;
    list.setOptionalObject("Track Device", getTrack(0), 0);
    if (!(MArchiveMode.load() & kArchiveDuplicate))
    {
        list.setInt("Expanded", isExpanded() ? 1 : 0);
        // A negative mode, meaning none, is left out, and restoring then keeps the mode the node
        // has.
        if (automationMode >= 0) list.setInt("automationMode", automationMode);
        if (isIsolated()) list.setInt("Isolated", 1);
    }
    return true;
}

bool MAutomationNode::restoreAttributes(FAttributes& list)
{
    MTrackList::restoreAttributes(list);
    if (CmObject* first = list.getXmlObject("Track Device", "MAutomationTrack"))
    {
        tracks->removeAll();
        // addTrack consumes a reference, so one is taken for it here. readBinary passes on the
        // object it has read without this step.
        first->retain();
        addTrack(static_cast<MAutomationTrack*>(first));
    }
    // Comes after the stored track, which thereby keeps index 0. addTrackOnce skips it when a lane
    // refers to it as well.
    takeTracksOfEvents();
    if (!(MArchiveMode.load() & kArchiveDuplicate))
    {
        bool expanded = false;
        if (list.getBool("Expanded", expanded))
        {
            if (expanded)
                automationState |= kExpanded;
            else
                automationState &= ~kExpanded;
        }
        int32 isolated = 0;
        // Goes through the setter after the tracks have been gathered, so that each of them is
        // asked to rebuild its curve.
        if (list.getInt("Isolated", isolated)) setIsolated(isolated != 0);
    }
    int32 mode = -1;
    // Set directly, not through setAutomationMode, so loading neither marks a trim update nor
    // notifies the owner's controller.
    if (list.getInt("automationMode", mode)) automationMode = mode;
    return true;
}

bool MAutomationNode::writeBinary(FArchive& archive)
{
    if (!MTrackList::writeBinary(archive)) return false;
    // The order is the base data, the first track, then one byte for the expanded state.
    // readBinary has to read in the same order.
    archive.writeObject(getTrack(0), true);
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeUInt8(isExpanded() ? 1 : 0)) return false;
    return archive.getError() == 0;
}

bool MAutomationNode::readBinary(FArchive& archive)
{
    if (!MTrackList::readBinary(archive)) return false;
    const int32 version = archive.getClassVersion("MAutomationNode");
    if (CmObject* first = archive.readObject("MAutomationTrack", true))
    {
        tracks->removeAll();
        addTrack(static_cast<MAutomationTrack*>(first));
    }
    // Starts at 1, so a node whose byte cannot be read comes up expanded.
    uint8 expanded = 1;
    if (FStream* stream = archive.getStream()) stream->readUInt8(expanded);
    if (expanded)
        automationState |= kExpanded;
    else
        automationState &= ~kExpanded;
    // Lanes of class version 0 carry old tags. The flag leaves their translation to connectDevice,
    // and the tracks of the lanes are not gathered.
    if (version == 0)
        automationState |= kConverted;
    else
        takeTracksOfEvents();
    return archive.getError() == 0;
}

// ----- Older names -----

MAutomationTrackEvent* MAutomationNode::findOrCreateTrack(int32 parameterTag, const char8* parameterName)
{
    // Looks by tag first and then by name, and makes nothing: null means that neither matched. A
    // negative tag goes straight to the name.
    if (parameterTag >= 0)
        if (MAutomationTrackEvent* found = findTrackEvent(parameterTag)) return found;
    if (!parameterName || !*parameterName) return nullptr;
    for (int32 i = 0, n = count(); i < n; ++i)
    {
        MAutomationTrackEvent* lane = asLane(eventAt(i));
        if (!lane) continue;
        Veltraxon::String name;
        if (lane->getParameterName(name) && FString(name) == parameterName) return lane;
    }
    return nullptr;
}

bool MAutomationNode::adoptTrack(MTrackEvent* found)
{
    if (!found || !found->isAutomationTrack()) return false;
    // The new lane takes the found event's own child node and has no track yet.
    auto* adopted = new MAutomationTrackEvent(found->getChildNode(), nullptr);
    if (MAutomationTrackEvent* source = asLane(found))
    {
        Veltraxon::String name;
        const bool named = source->getParameterName(name);
        // The name is resolved through the source and stored as text, because the adopted lane has
        // no track through which it could ask a device.
        adopted->setParameter(source->getParameterTag(), named ? FString(name).text8() : nullptr);
        adopted->setValueKind(source->getKind());
        adopted->setTrackFlags(source->getTrackFlags(), true);
    }
    if (!insertEvent(adopted))
    {
        adopted->releaseRef();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// MAutomationTrackEvent

namespace
{
// One test for the whole program. While none is installed, usesVirginTerritories answers false.
MAutomationTrackEvent::VirginTerritoryTest gVirginTest = nullptr;
}

QUIVRA_SEAM(mAutomationTrackEventSetVirginTerritoryTestSeam, "MAutomationTrackEvent::setVirginTerritoryTest",
            "tessel_model");

MAutomationTrackEvent::VirginTerritoryTest
MAutomationTrackEvent::setVirginTerritoryTest(VirginTerritoryTest test)
{
    mAutomationTrackEventSetVirginTerritoryTestSeam.setInstalled(test != nullptr);
    // The previous test is returned so that the caller can put it back later.
    VirginTerritoryTest previous = gVirginTest;
    gVirginTest = test;
    return previous;
}

bool MAutomationTrackEvent::usesVirginTerritories()
{
    return gVirginTest && gVirginTest();
}

void MAutomationTrackEvent::initialize(int32 tag)
{
    parameterTag = tag;
    setTrackFlags(kTrackNoLockEdit, true);
    setInt(kMinResolutionId, 1);
    differenceValue.setFloat(0.0f);
    // A lane starts with an empty curve, not a null one, and holds one reference to it.
    curve = AutomationLinks::newEmptyCurve(tag);
}

MAutomationTrackEvent::MAutomationTrackEvent()
{
    initialize(-1);
}

MAutomationTrackEvent::MAutomationTrackEvent(MAutomationTrack* track, int32 tag) : MTrackEvent(nullptr, track)
{
    auto* list = new MAutoListNode;
    setChildNode(list);
    // The event keeps its own reference to the list, so the one from the creation is given back.
    list->release();
    initialize(tag);
}

MAutomationTrackEvent::MAutomationTrackEvent(MDataNode* node, MTrack* track) : MTrackEvent(node, track)
{
    // The tag stays -1 until setParameter or a restore supplies it.
    initialize(-1);
}

MAutomationTrackEvent::MAutomationTrackEvent(const MAutomationTrackEvent& other)
    : MTrackEvent(other), parameterTag(other.parameterTag), valueKind(other.valueKind),
      parameterName(other.parameterName)
{
    differenceValue.setFloat(0.0f);
    // The copy gets an empty curve of its own and does not share the original's, which is tied to
    // that lane's points.
    curve = AutomationLinks::newEmptyCurve(parameterTag);
}

MAutomationTrackEvent::~MAutomationTrackEvent()
{
    // Comes first, while the lane can still reach the channel through its track. Otherwise the
    // channel would keep pointing at the differenceValue of a freed lane.
    linkChannel(false);
    // The track lists its lanes without holding them: a lane that goes while
    // still listed takes itself out, or the track would keep a freed lane.
    if (MAutomationTrack* track = getAutomationTrack(); track && AutomationLinks::hasLane(track, this))
        AutomationLinks::removeLane(track, this);
    if (curve) AutomationLinks::releaseCurve(curve);
}

tresult MAutomationTrackEvent::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IAutomationTrack::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAutomationTrack*>(this);
        return Veltraxon::kResultOk;
    }
    return MTrackEvent::queryInterface(iid, obj);
}

MEditMethods* MAutomationTrackEvent::getEditMethods() const
{
    return &MAutomationTrackEditMethods::getInstance();
}

void MAutomationTrackEvent::setParameter(int32 tag, const char8* name)
{
    parameterTag = tag;
    // A null name is stored as empty, and getParameterName then asks the device.
    parameterName = FString(name ? name : "");
}

bool MAutomationTrackEvent::getParameterName(Veltraxon::String& name) const
{
    // A stored name wins over the device's, and it also serves a lane that has no device.
    if (!parameterName.isEmpty())
    {
        name = parameterName;
        return true;
    }
    PDeviceNode* node = getDeviceNode();
    return node && node->getParameterName(parameterTag, name);
}

MAutomationTrack* MAutomationTrackEvent::getAutomationTrack() const
{
    MTrack* data = getTrack();
    return data && data->isA("MAutomationTrack") ? static_cast<MAutomationTrack*>(data) : nullptr;
}

PDeviceNode* MAutomationTrackEvent::getDeviceNode() const
{
    MAutomationTrack* track = getAutomationTrack();
    return track ? AutomationLinks::connectedNode(track) : nullptr;
}

bool MAutomationTrackEvent::isTrackWriteEnabled() const
{
    MAutomationTrack* track = getAutomationTrack();
    return track && AutomationLinks::isWrite(track);
}

UValue* MAutomationTrackEvent::getParameterValue() const
{
    PDeviceNode* node = getDeviceNode();
    // Looked up anew on each call, so the result follows a change of tag or of connection.
    return node ? node->getParameterByTag(parameterTag) : nullptr;
}

bool MAutomationTrackEvent::isDeviceLocked() const
{
    // A locked device locks only those lanes whose parameter is missing or disabled. A lane with
    // an enabled parameter stays open.
    if (!MTrackEvent::isDeviceLocked()) return false;
    UValue* value = getParameterValue();
    return !value || !value->isEnabled();
}

bool MAutomationTrackEvent::hasPoints() const
{
    return getPointList() && getPointList()->count() > 0;
}

bool MAutomationTrackEvent::getPath(Veltraxon::String& text) const
{
    MAutomationTrack* track = getAutomationTrack();
    return track && AutomationLinks::getConnectionPath(track, text);
}

MAutomationNode* MAutomationTrackEvent::getOwnerNode() const
{
    MDataNode* parent = getParentNode();
    return parent && parent->isA("MAutomationNode") ? static_cast<MAutomationNode*>(parent) : nullptr;
}

void MAutomationTrackEvent::moveToTrack(MAutomationTrack* target)
{
    if (!target || target == getTrack()) return;
    // The new track is held before the switch and the old one released after it, so neither can
    // vanish in between. The early return above spares this when nothing changes.
    target->addRef();
    MTrack* old = getTrack();
    setTrack(target);
    if (old) old->release();
}

// ----- Stored flags -----

int32 MAutomationTrackEvent::getStoredFlags() const
{
    // Plain continuous has no bit of its own, so a stored value without a kind bit stands for it.
    int32 stored = 0;
    if (canHide()) stored |= kStoredShown;
    if (isAppended()) stored |= kStoredAppended;
    if (valueKind == kToggle)
        stored |= kStoredToggle;
    else if (valueKind == kContinuous2)
        stored |= kStoredContinuous2;
    else if (valueKind == kDiscrete)
        stored |= kStoredDiscrete;
    return stored;
}

void MAutomationTrackEvent::applyStoredFlags(int32 stored)
{
    setLaneShown((stored & kStoredShown) != 0);
    setAppended((stored & kStoredAppended) != 0);
    // The first matching bit decides, so toggle wins if several are set. Without a kind bit
    // valueKind keeps its value.
    if (stored & kStoredToggle)
        valueKind = kToggle;
    else if (stored & kStoredContinuous2)
        valueKind = kContinuous2;
    else if (stored & kStoredDiscrete)
        valueKind = kDiscrete;
}

bool MAutomationTrackEvent::storeAttributes(FAttributes& list)
{
    MTrackEvent::storeAttributes(list);
    list.setInt("Tag", parameterTag);
    // Zero is not written, and restoreAttributes then leaves the flags as they are.
    if (const int32 stored = getStoredFlags()) list.setInt("TrackFlags", stored);
    return true;
}

bool MAutomationTrackEvent::restoreAttributes(FAttributes& list)
{
    MTrackEvent::restoreAttributes(list);
    int32 tag = -1;
    if (list.getInt("Tag", tag)) parameterTag = tag;
    int32 stored = 0;
    if (list.getInt("TrackFlags", stored)) applyStoredFlags(stored);
    setTrackFlags(kLoaded, true);
    // No collector is given, so points dropped here are released at once.
    cleanUpPoints(nullptr);
    return true;
}

bool MAutomationTrackEvent::writeBinary(FArchive& archive)
{
    if (!MTrackEvent::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    // The layout is the tag, a float that is always zero, and 16 bits of flags. readBinary reads
    // the float and drops it to stay in step.
    if (!stream || !stream->writeInt32(parameterTag) || !stream->writeFloat(0.0f) ||
        !stream->writeInt16u(static_cast<uint16>(getStoredFlags())))
        return false;
    return archive.getError() == 0;
}

bool MAutomationTrackEvent::readBinary(FArchive& archive)
{
    const bool base = MTrackEvent::readBinary(archive);
    // Data of version 0 lacks this block; reading it anyway would take bytes that belong to what
    // follows.
    if (archive.getClassVersion("MAutomationTrackEvent") >= 1)
    {
        FStream* stream = archive.getStream();
        int32 tag = -1;
        float dropped = 0.0f;
        uint16 stored = 0;
        if (!stream || !stream->readInt32(tag) || !stream->readFloat(dropped) || !stream->readInt16u(stored))
            return false;
        parameterTag = tag;
        applyStoredFlags(stored);
        setTrackFlags(kLoaded, true);
    }
    cleanUpPoints(nullptr);
    return base && archive.getError() == 0;
}

void MAutomationTrackEvent::cleanUpPoints(CmContainer* collector)
{
    MDataNode* list = getPointList();
    if (!list) return;
    // The pointers are copied first, since removals shift the positions in the list.
    std::vector<MEvent*> points;
    for (int32 i = 0, n = list->count(); i < n; ++i)
        points.push_back(list->eventAt(i));
    MParamEvent* previous = nullptr;
    for (MEvent* event : points)
    {
        if (!event || !event->isA("MParamEvent")) continue;
        auto* point = static_cast<MParamEvent*>(event);
        // Replaced before the comparison below, because a NaN compares false with everything and
        // would also spread through interpolation.
        if (!std::isfinite(point->getParamValue())) point->setParamValue(1.0f);
        // Both time and value have to agree. Points at 2.0 and 2.0005 that both hold 0.5 lose the
        // second one, while values 0.5 and 0.7 both stay and form a step.
        if (previous && std::fabs(point->getStart() - previous->getStart()) < 0.001 &&
            std::fabs(point->getParamValue() - previous->getParamValue()) < 0.00001f)
        {
            // The list's reference goes with the removal; ours goes to the
            // collector, or away.
            point->addRef();
            if (list->removeEvent(point) && collector)
                collector->add(point);
            else
                point->releaseRef();
            continue;
        }
        // Moves on only to points that are kept. With equal values at 0, 0.0006 and 0.0012 the
        // second goes, and the third, measured from 0, stays.
        previous = point;
    }
}

// ----- Event operations -----

MEvent* MAutomationTrackEvent::duplicate(int32 level)
{
    // Level 1 gives a lane on the same track with the same tag, kind and name, but with an empty
    // point list. Level 2 gives nothing, and the other levels are left to the base class.
    if (level == 1)
    {
        MAutomationTrack* track = getAutomationTrack();

        auto* copy = new MAutomationTrackEvent(track, parameterTag);
        copy->valueKind = valueKind;
        copy->parameterName = parameterName;
        return copy;
    }
    if (level == 2) return nullptr;
    return MTrackEvent::duplicate(level);
}

MTrackEvent* MAutomationTrackEvent::findReferringEntry() const
{
    // The point list can have several owners. The first owner other than this lane that is a track
    // counts as the entry referring to it.
    MDataNode* list = getPointList();
    if (!list) return nullptr;
    for (int32 i = 0, n = list->getOwners().count(); i < n; ++i)
    {
        auto* owner = static_cast<MEvent*>(list->getOwners().at(i));
        if (owner && owner != this && owner->isTrack()) return static_cast<MTrackEvent*>(owner);
    }
    return nullptr;
}

void MAutomationTrackEvent::setSelected(bool state)
{
    // An appended lane passes its selection on to the entry that shares its points, and isSelected
    // reads it from there. Change both methods together, or they will disagree.
    if (isAppended())
        if (MTrackEvent* entry = findReferringEntry()) entry->setSelected(state);
    MTrackEvent::setSelected(state);
}

bool MAutomationTrackEvent::isSelected() const
{
    if (isAppended())
        if (MTrackEvent* entry = findReferringEntry()) return entry->isSelected();
    return MTrackEvent::isSelected();
}

void MAutomationTrackEvent::setRecording(bool state)
{
    if (isAppended())
        if (MTrackEvent* entry = findReferringEntry()) entry->setRecording(state);
    MTrackEvent::setRecording(state);
    // The parameter's value is told separately, with 7000 when recording starts and 7001 when it
    // ends.
    if (UValue* value = getParameterValue()) value->changed(state ? 7000 : 7001);
}

void MAutomationTrackEvent::setMuted(bool state)
{
    if (isMuted() == state) return;
    MEvent::setMuted(state);
    // Playback uses the curve, so a change of the mute state takes effect through a rebuild.
    if (MAutomationTrack* track = getAutomationTrack()) AutomationLinks::requestCurveRebuild(track);
    changed(1);
}

const char16* MAutomationTrackEvent::getName() const
{
    // The name is the title of the connected device, not that of the parameter; the translated
    // word stands in when no device is connected.
    if (PDeviceNode* node = getDeviceNode()) return node->getTitleString().text16();
    return UTranslator::global()->translate(u"Automation");
}

bool MAutomationTrackEvent::setChildNode(MDataNode* node)
{
    // An automation list, or null, is taken as it is. From a plain list only the points are moved
    // over, which leaves that list empty, and other nodes are refused.
    if (!node || node->isA("MAutoListNode")) return MTrackEvent::setChildNode(node);
    if (!node->isA("MListNode")) return false;
    MDataNode* own = getChildNode();
    if (!own)
    {
        // A list made here keeps the given list's name (older files name the
        // point list after the parameter).
        auto* list = new MAutoListNode(node->getName().text16());
        MTrackEvent::setChildNode(list);
        list->release();
        own = getChildNode();
    }
    // The points already present are removed first, so that the given ones replace them and do not
    // mix with them.
    std::vector<MEvent*> dropped;
    for (int32 i = 0, n = own->count(); i < n; ++i)
        dropped.push_back(own->eventAt(i));
    for (MEvent* event : dropped)
        own->removeEvent(event);
    std::vector<MEvent*> taken;
    for (int32 i = 0, n = node->count(); i < n; ++i)
        taken.push_back(node->eventAt(i));
    for (MEvent* event : taken)
    {
        // Keeps the point alive while it belongs to neither list; given back if one of the two
        // steps fails.
        event->addRef();
        if (!node->removeEvent(event) || !own->insertEvent(event)) event->releaseRef();
    }
    return true;
}

// ----- Activation -----

void MAutomationTrackEvent::linkChannel(bool state)
{
    // Only the lane of the volume tag on a mixer channel is linked; for others both directions do
    // nothing.
    if (parameterTag != kVolumeTag) return;
    PDeviceNode* node = getDeviceNode();
    if (!node || !node->isA("PMixerChannel")) return;
    auto& link = static_cast<PMixerChannel*>(node)->getAutomationDiff();
    if (state)
        link.setTarget(&differenceValue);
    else if (link.getTarget() == &differenceValue)
        link.setTarget(nullptr);
}

bool MAutomationTrackEvent::refreshContent()
{
    if (getPointList()) getPointList()->refreshContent();
    linkChannel(true);
    if (MAutomationTrack* track = getAutomationTrack()) AutomationLinks::addLane(track, this);
    // Comes before updateCurve, so that the lane handed to the translation already has the value
    // kind of its parameter.
    syncWithParameter();
    updateCurve();
    return true;
}

bool MAutomationTrackEvent::invalidateContexts()
{
    linkChannel(false);
    if (MAutomationTrack* track = getAutomationTrack()) AutomationLinks::removeLane(track, this);
    // The empty curve takes the place of the old one, so an inactive lane has nothing to play but
    // can still be asked for a curve.
    setCurve(AutomationLinks::newEmptyCurve(parameterTag));
    if (getPointList()) getPointList()->invalidateContexts();
    return true;
}

// ----- Curve and value kind -----

PAutomationCurve* MAutomationTrackEvent::getCurve() const
{
    // The result carries a reference that the caller has to release, as getValueState does.
    if (curve) AutomationLinks::retainCurve(curve);
    return curve;
}

// Takes over the caller's reference to the new curve. The member is switched before the old curve
// is dropped, so it never points at a released one.
void MAutomationTrackEvent::setCurve(PAutomationCurve* newCurve)
{
    PAutomationCurve* old = curve;
    curve = newCurve;
    MAutomationTrack* track = getAutomationTrack();
    if (old) AutomationLinks::dropCurve(track, old);
    if (track) AutomationLinks::requestCurveRebuild(track);
}

void MAutomationTrackEvent::updateCurve()
{
    // Without a parent or a point list the present curve stays.
    if (!getParentNode() || !getPointList()) return;
    PAutomationCurve* made = AutomationLinks::translate(this);
    if (!made) return;
    // Asked before setCurve, which takes over the reference to the new curve.
    const bool hasEnds = AutomationLinks::curveHasEndPoints(made);
    setCurve(made);
    MAutomationTrack* track = getAutomationTrack();
    if (hasEnds && track) AutomationLinks::markChasePending(track);
    if (PDeviceNode* node = getDeviceNode()) AutomationLinks::automationChanged(node, parameterTag);
}

void MAutomationTrackEvent::syncWithParameter()
{
    UValue* value = getParameterValue();
    // Without a parameter the lane keeps the kind it was loaded with.
    if (!value) return;
    differenceValue.setKind(value->getKind());
    switch (value->getKind())
    {
    case 1:
        valueKind = kToggle;
        break;
    case 3:
        valueKind = kDiscrete;
        break;
    case 4:
        valueKind = kContinuous2;
        break;
    default:
        valueKind = kContinuous;
        break;
    }
}

void MAutomationTrackEvent::setWriteState(void* state)
{
    writeState = state;
    if (MAutomationTrack* track = getAutomationTrack()) AutomationLinks::requestCurveRebuild(track);
}

void MAutomationTrackEvent::setPreviewState(bool inPreview, bool suspended)
{
    // The old bits are kept, because the calls below overwrite the flags while later steps still
    // compare with them.
    const uint32 bits = getTrackFlags();
    if (((bits & kInPreview) != 0) == inPreview && ((bits & kPreviewSuspended) != 0) == suspended) return;
    setTrackFlags(kInPreview, inPreview);
    setTrackFlags(kPreviewSuspended, suspended);
    if (MDataNode* list = getPointList())
    {
        list->setFlags(0x80);
        list->changed(1);
    }
    // Only the preview bit concerns the curve; a change of the suspended bit alone causes no
    // rebuild.
    if (((bits & kInPreview) != 0) != inPreview)
        if (MAutomationTrack* track = getAutomationTrack()) AutomationLinks::requestCurveRebuild(track);
    // The value's preview mark follows both bits; it is told when that changes.
    const bool markBefore = (bits & (kInPreview | kPreviewSuspended)) != 0;
    // Going from preview to merely suspended leaves the mark at true, so the value is not told
    // although the curve is rebuilt.
    const bool mark = inPreview || suspended;
    if (UValue* value = getParameterValue(); value && mark != markBefore) value->changed(mark ? 7002 : 7003);
}

// ----- Values -----

bool MAutomationTrackEvent::getValueAt(double time, float& value) const
{
    MDataNode* list = getPointList();
    std::vector<MParamEvent*> points;
    // One walk: a list node's eventAt counts from its head each time, which
    // made this quadratic in the lane's points (every lane redraw asks).
    if (MAccessor* walk = list ? list->createAccessor(MAccessor::kRead) : nullptr)
    {
        points.reserve(static_cast<size_t>(walk->count()));
        walk->first();
        while (MEvent* event = walk->next())
            if (event->isA("MParamEvent")) points.push_back(static_cast<MParamEvent*>(event));
        walk->release();
    }
    if (points.empty())
    {
        // An empty lane has no value while virgin territories are in use. Otherwise it follows the
        // present value of the parameter, or 0 without one.
        if (usesVirginTerritories()) return false;
        UValue* parameter = getParameterValue();
        value = parameter ? parameter->getNormalized() : 0.0f;
        return true;
    }
    // The points keep their times in the domain of the list, so the time asked for is converted
    // once before the comparisons.
    const double local = TTimeDomain::convert(TTimeDomain(), list->getDomain(), time);
    // Before the first point its value holds backwards.
    if (local <= points.front()->getStart())
    {
        value = points.front()->getParamValue();
        return true;
    }
    if (local >= points.back()->getStart())
    {
        value = points.back()->getParamValue();
        // After the last point its value goes on, unless that point is an end point. Exactly at
        // its time the answer is still true.
        return !(local > points.back()->getStart() && points.back()->isEndPoint());
    }
    size_t at = 0;
    // Stops at the last point that is not later than the time. With points at 1, 3, 3 and 5, time
    // 3 gives index 2, so the later of two equal times counts. The checks above ensure that
    // another point follows.
    while (at + 1 < points.size() && points[at + 1]->getStart() <= local)
        ++at;
    MParamEvent* a = points[at];
    MParamEvent* b = points[at + 1];
    value = a->getParamValue();
    // After an end point there is no value until the next point, and value merely holds the level
    // of the end point.
    if (a->isEndPoint()) return false;
    const double span = b->getStart() - a->getStart();
    // Continuous lanes run straight between points: from 0.2 at 2.0 to 0.6 at 4.0, time 3.0 gives
    // 0.4. Toggle and discrete lanes hold the earlier value, as do points at almost the same time,
    // which also avoids a division by zero.
    if ((valueKind == kContinuous || valueKind == kContinuous2) && span > 0.0005)
        value = static_cast<float>(a->getParamValue() + (b->getParamValue() - a->getParamValue()) / span *
                                                            (local - a->getStart()));
    return true;
}

int32 MAutomationTrackEvent::getValueState(double time, double& value) const
{
    // The reference keeps the curve alive during the query, even if setCurve replaces it
    // meanwhile. Without a curve the state is 2 and value is not written.
    PAutomationCurve* held = getCurve();
    if (!held) return 2;
    const int32 state = AutomationLinks::curveValueState(held, time, value);
    AutomationLinks::releaseCurve(held);
    return state;
}
