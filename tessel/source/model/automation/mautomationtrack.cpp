/*
 * Ties the parameter lanes of one device node to the engine and to the recorder. A lane or
 * read-switch change on the GUI side publishes a new PlaybackSet and then counts up the curve
 * list's request; getCurveList sees the pending request and rebuilds the engine's list from that
 * set. Parameter changes run the other way, through parameterChanged and writeValue into
 * MAutomationRecorder. The idle pass moves parameters to their curve values, runs a pending chase
 * and releases deferred objects, and updateIdleRegistration decides from the state bits and the
 * connection whether the track takes part in it.
 */
#include "model/automation/mautomationtrack.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "base/threads/flock.h"
#include "gui/controller/ucontroller.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/devices/nodes/pdevicenode.h"
#include "transport/time/marchivemode.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(MAutomationTrack, MTrack, 2);

namespace
{

// Device-node flags of the switches.
constexpr uint32 kOwnSwitches = PDeviceNode::kAutomationOwner; // 0x8
// Looked at only on the ancestor that owns the switches: set there, and with no automation linked
// to that ancestor, it lets a connecting track push its switches up instead of adopting the
// ancestor's.
constexpr uint32 kAutomationOnParent = 0x4;

// Null comes back both for null and for an object of another class; setChannel compares with what
// it passed in to tell the two apart.
PDeviceNode* trackAsDeviceNode(CmObject* object)
{
    return object && object->isA("PDeviceNode") ? static_cast<PDeviceNode*>(object) : nullptr;
}

// A later generation than `than`, counting round the end of the counter.
bool reached(uint32 acknowledged, uint32 needed)
{
    // The unsigned difference read as signed keeps the order across the wrap: acknowledged 2
    // against needed 0xFFFFFFFE gives 4, reached; 5 against 6 gives -1, not yet. This holds while
    // the two lie less than 2^31 apart.
    return static_cast<int32>(acknowledged - needed) >= 0;
}

} // namespace

// The lanes of the node, replaced as a whole on every change so that a walk
// over them (idle scan, chase) never sees the list change under it. The
// lanes are not held: each leaves on its deactivation.
class MAutomationTrack::LaneArray : public CmObject
{
public:
    // In the order of adding. getTrackOfTag answers the first match, and updatePlaybackFlags
    // matches these lanes to the entries of the PlaybackSet by index.
    std::vector<MAutomationTrackEvent*> lanes;
};

// What the engine reads: the lanes' curves, each held, with the recorder's
// playing decision. Never changed but for the flags.
class MAutomationTrack::PlaybackSet : public CmObject
{
public:
    struct Entry
    {
        // Owns the reference that getCurve hands out; the set's destructor gives it back. Null is
        // allowed and skipped by each reader.
        PAutomationCurve* curve = nullptr;
        // Atomic because updatePlaybackFlags still writes it after publication, when the engine
        // may be reading.
        std::atomic<bool> playing{false};
    };
    // Sized once and for all: an Entry holds an atomic, so it can be neither copied nor moved and
    // the vector could not grow later.
    explicit PlaybackSet(size_t n) : entries(n) {}
    ~PlaybackSet() override
    {
        for (Entry& entry : entries)
            if (entry.curve) entry.curve->releaseRef();
    }
    std::vector<Entry> entries;
};

// ---------------------------------------------------------------------------
// Life

MAutomationTrack::MAutomationTrack() : lanes(new LaneArray), curveList(new PAutomationCurveList) {}

MAutomationTrack::MAutomationTrack(MRoot* root, const PConnectionInfo& connection)
    : MTrack(nullptr, connection), root(root), lanes(new LaneArray), curveList(new PAutomationCurveList)
{
}

// Of the state only the two switches are copied. A copied kIdleClient bit would make
// updateIdleRegistration believe that the new object is already registered.
MAutomationTrack::MAutomationTrack(const MAutomationTrack& other)
    : MTrack(other), IDeviceAutomation(), root(other.root), lanes(new LaneArray),
      curveList(new PAutomationCurveList), state(other.state.load() & (kRead | kWrite))
{
    // A copy is connected to nothing; MTrack's copy keeps the channel.
    MTrack::setChannel(nullptr);
}

// Deferred objects are released here whatever their generation, so the engine must have stopped
// calling getCurveList before the last reference goes.
MAutomationTrack::~MAutomationTrack()
{
    if (state.load() & kIdleClient) UController::instance().removeIdleClient(this);
    lanes->releaseRef();
    if (PlaybackSet* set = playback.exchange(nullptr)) set->releaseRef();
    for (const Deferred& entry : deferred)
        entry.object->releaseRef();
    curveList->releaseRef();
}

tresult MAutomationTrack::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IDeviceAutomation::iid))
    {
        // This reference belongs to the caller. The cast below moves the pointer to the
        // IDeviceAutomation part, which need not lie at the start of the object; a plain `this`
        // would hand out the wrong function table.
        addRef();
        *obj = static_cast<IDeviceAutomation*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// One atomic step, since the engine reads the same word in getCurveList. Bits not named keep their
// state: 0x7 with kRead switched off becomes 0x5.
void MAutomationTrack::setStateBits(uint32 bits, bool on)
{
    if (on)
        state.fetch_or(bits, std::memory_order_acq_rel);
    else
        state.fetch_and(~bits, std::memory_order_acq_rel);
}

PDeviceNode* MAutomationTrack::getConnectedNode() const
{
    return trackAsDeviceNode(getChannel());
}

PDeviceNode* MAutomationTrack::ownerDevice() const
{
    return owner ? owner->getTrackDevice(0) : nullptr;
}

// ---------------------------------------------------------------------------
// Connection

bool MAutomationTrack::setChannel(CmObject* object)
{
    PDeviceNode* node = trackAsDeviceNode(object);
    // A foreign object is refused before anything has changed; null passes and means disconnect.
    if (object && !node) return false;
    PDeviceNode* current = getConnectedNode();
    if (node == current) return true;
    if (current)
    {
        // The switches stay with the track while it is disconnected.
        const bool read = current->isReadEnabled();
        const bool write = current->isWriteEnabled();
        current->setAutomationLink(nullptr);
        current->removeDependent(this);
        // Only the bits are set. setRead and setWrite would inform the recorder and announce
        // changes for a node that is just leaving.
        setStateBits(kRead, read);
        setStateBits(kWrite, write);
    }
    MTrack::setChannel(node);
    if (node)
    {
        node->setAutomationLink(this);
        node->addDependent(this);
        // Only tags of 0 and above ask for room: a node with the tags 5, -1, 0 and 7 asks for 3
        // curves.
        int32 tagged = 0;
        for (int32 i = 0, n = node->countParameters(); i < n; ++i)
            if (node->getParameterTag(i) >= 0) ++tagged;
        reserveCurves(tagged);

        // Both are read before the node is touched, so whatever setReadEnable sets off cannot
        // alter the write state passed on after it.
        const bool read = isRead();
        const bool write = isWrite();
        if (node->getNodeFlags() & kOwnSwitches)
        {
            node->setReadEnable(read, false);
            node->setWriteEnable(write, false);
        }
        else
        {
            PDeviceNode* found = nullptr;
            // Finds the nearest ancestor that owns the switches. The walk ends at a parent that is
            // no device node; without a find the track keeps its own state.
            for (PDeviceNode* up = trackAsDeviceNode(node->getParent()); up;
                 up = trackAsDeviceNode(up->getParent()))
                if (up->getNodeFlags() & kOwnSwitches)
                {
                    found = up;
                    break;
                }
            if (found)
            {
                // Decides which side wins. An ancestor with flags 0xC and no linked automation
                // takes the track's switches. One with 0x8 alone, or with a link, keeps its own,
                // and the track adopts them through setRead and setWrite so that recorder and
                // playback follow.
                if ((found->getNodeFlags() & kAutomationOnParent) && !found->getAutomationLink())
                {
                    if (found->isReadEnabled() != read) found->setReadEnable(read, false);
                    if (found->isWriteEnabled() != write) found->setWriteEnable(write, false);
                }
                else
                {
                    setRead(found->isReadEnabled());
                    setWrite(found->isWriteEnabled());
                }
            }
        }
    }
    // Has to follow MTrack::setChannel, because a connected node is part of the condition it
    // tests.
    updateIdleRegistration();
    requestCurveRebuild();
    deferChanged(kConnectionChanged);
    return true;
}

bool MAutomationTrack::resetConnection()
{
    return setChannel(nullptr);
}

void MAutomationTrack::updateConnectionInfo()
{
    if (getConnectionInfo().type != kConvertedDeviceID2)
    {
        MTrack::updateConnectionInfo();
        return;
    }
    PDeviceNode* node = getConnectedNode();
    PDeviceNode* device = ownerDevice();
    // Without both ends no path can be formed. The stored one then stays, and getConnectionPath
    // still answers it for a disconnected track.
    if (!node || !device) return;
    String path;
    node->getPath(path, device);
    PConnectionInfo info(getConnectionInfo());
    info.deviceName = FString(path);
    setConnectionInfo(info);
}

// With an owner the answer is true even when there is no path to tell, and the text is then empty.
// False leaves the text untouched.
bool MAutomationTrack::getConnectionPath(String& text) const
{
    if (!owner) return false;
    PDeviceNode* node = getConnectedNode();
    PDeviceNode* device = ownerDevice();
    if (node && device)
    {
        node->getPath(text, device);
        return true;
    }
    if (!node && getConnectionInfo().type == kConvertedDeviceID2)
        text = getConnectionInfo().deviceName;
    else
        text = FString("");
    return true;
}

void MAutomationTrack::update(CmObject* sender, int32 code)
{
    PDeviceNode* node = getConnectedNode();
    if (!node || sender != node) return;
    switch (code)
    {
    case 2:
    case 3:
    {
        // Whatever the notice sets off, this track lives to the end of the call.
        addRef();
        // Unhooked first, so that the removal below brings no further notice from this node.
        node->removeDependent(this);
        if (owner)
        {
            // The track of the owner's own device leaves the matter to the first event found among
            // the node's owners; for a sub-node the owner removes just the track of that node.
            if (node == ownerDevice())
            {
                const CmLinkedList& owners = owner->getOwners();
                for (int32 i = 0, n = owners.count(); i < n; ++i)
                    if (auto* event = static_cast<MEvent*>(owners.at(i)))
                    {
                        event->update(sender, code);
                        break;
                    }
            }
            else
            {
                owner->removeTrackFor(node);
            }
        }
        // The node is going: it hears nothing more from here.
        if (getConnectedNode() == node) MTrack::setChannel(nullptr);
        // With the channel gone, only pending releases keep the track registered. This must stay
        // ahead of releaseRef, which may destroy the track.
        updateIdleRegistration();
        releaseRef();
        break;
    }
    case 1:
    case 1023:
        changed(code);
        break;
    case kParameterNotice:
    {
        // Walked through a local with its own reference, since a lane's update may lead to
        // replaceLanes, which drops the track's reference to the array.
        LaneArray* walk = lanes;
        walk->addRef();
        for (MAutomationTrackEvent* lane : walk->lanes)
            lane->update(sender, kParameterNotice);
        walk->releaseRef();
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Switches

void MAutomationTrack::setWrite(bool on)
{
    setStateBits(kWrite, on);
    // The bit is already set when the recorder hears of it, and the recorder is told even if the
    // switch stood that way before.
    MAutomationRecorder::instance().writeSwitchChanged(this, on);
    updateIdleRegistration();
    if (getConnectedNode()) changed(kWriteChanged);
}

void MAutomationTrack::setRead(bool on)
{
    // The old state decides only about the rebuild; with a node connected the change is announced
    // even when the switch already stood as asked.
    const bool was = isRead();
    setStateBits(kRead, on);
    updateIdleRegistration();
    // Playing back follows the read switch.
    if (was != on) requestCurveRebuild();
    if (getConnectedNode()) changed(kReadChanged);
}

bool MAutomationTrack::isIsolated()
{
    return owner && owner->isIsolated();
}

void MAutomationTrack::setIsolated(bool isolated)
{
    if (owner) owner->setIsolated(isolated);
}

// Acts only where the wanted state differs from kIdleClient, so repeated calls do no harm. With a
// node, bits 0x2 become 0x3. Switching read off leaves 0x1, which is deregistered, whereas 0x11
// stays registered for its pending releases. Call it after changing the channel, kRead or
// kDeferredPending.
void MAutomationTrack::updateIdleRegistration()
{
    const uint32 bits = state.load();
    const bool wanted = ((bits & kRead) && getConnectedNode()) || (bits & kDeferredPending);
    const bool registered = (bits & kIdleClient) != 0;
    if (wanted == registered) return;
    if (wanted)
        UController::instance().addIdleClient(this);
    else
        UController::instance().removeIdleClient(this);
    setStateBits(kIdleClient, wanted);
}

// ---------------------------------------------------------------------------
// Lanes

void MAutomationTrack::replaceLanes(LaneArray* next)
{
    // The creating reference of the new array passes to the track here.
    LaneArray* old = lanes;
    lanes = next;
    // A walk that still holds the old array keeps it; it goes when the walk does.
    old->releaseRef();
    // Comes after the swap because it reads the lanes from the member.
    requestCurveRebuild();
}

void MAutomationTrack::addTrackOfTag(MAutomationTrackEvent* track)
{
    // A lane entered twice would get two entries in the set and put its curve into the engine's
    // list twice.
    if (!track || hasTrack(track)) return;
    auto* next = new LaneArray;
    next->lanes = lanes->lanes;
    next->lanes.push_back(track);
    replaceLanes(next);
}

void MAutomationTrack::removeTrackOfTag(MAutomationTrackEvent* track)
{
    if (!track || !hasTrack(track)) return;
    // Told before the lane leaves the array, and so before the new set asks the recorder about the
    // lanes that remain.
    MAutomationRecorder::instance().trackRemoved(track);
    auto* next = new LaneArray;
    next->lanes = lanes->lanes;
    next->lanes.erase(std::remove(next->lanes.begin(), next->lanes.end(), track), next->lanes.end());
    replaceLanes(next);
}

bool MAutomationTrack::hasTrack(MAutomationTrackEvent* track) const
{
    return std::find(lanes->lanes.begin(), lanes->lanes.end(), track) != lanes->lanes.end();
}

int32 MAutomationTrack::countTracks() const
{
    return static_cast<int32>(lanes->lanes.size());
}

MAutomationTrackEvent* MAutomationTrack::trackAt(int32 index) const
{
    return index >= 0 && index < countTracks() ? lanes->lanes[static_cast<size_t>(index)] : nullptr;
}

MAutomationTrackEvent* MAutomationTrack::getTrackOfTag(int32 tag, bool create)
{
    for (MAutomationTrackEvent* lane : lanes->lanes)
        if (lane->getParameterTag() == tag) return lane;
    if (create && owner) return owner->createTrackEvent(tag, getConnectedNode());
    return nullptr;
}

void MAutomationTrack::removeAutomationOf(PDeviceNode* node)
{
    if (owner) owner->removeTrackFor(node);
}

CmObject* MAutomationTrack::createTrackFor(PDeviceNode* node)
{
    return owner ? owner->createTrackFor(node) : nullptr;
}

// ---------------------------------------------------------------------------
// Playback

void MAutomationTrack::reserveCurves(int32 count)
{
    // Only ever raises the wish. A failed exchange reloads `wanted`, so the test runs again on the
    // current value: at 8, a call with 5 changes nothing and one with 12 stores 12.
    int32 wanted = wantedCapacity.load();
    while (count > wanted && !wantedCapacity.compare_exchange_weak(wanted, count))
    {
    }
}

void MAutomationTrack::requestCurveRebuild()
{
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    // Filled completely before the exchange below, because the engine may read a set from the
    // moment it is published.
    auto* next = new PlaybackSet(lanes->lanes.size());
    for (size_t i = 0; i < lanes->lanes.size(); ++i)
    {
        MAutomationTrackEvent* lane = lanes->lanes[i];
        next->entries[i].curve = lane->getCurve(); // retained
        next->entries[i].playing.store(recorder.isReading(lane), std::memory_order_relaxed);
    }
    // The engine finds the new set once it sees the request that follows. The
    // old one can go at once unless a rebuild is reading it now: a rebuild
    // that starts later finds the new set (both sides order their steps
    // sequentially consistently). The curves the engine's list holds keep
    // their own references.
    if (PlaybackSet* old = playback.exchange(next, std::memory_order_seq_cst))
    {
        if (rebuilding.load(std::memory_order_seq_cst) == 0)
            old->releaseRef();
        else
            defer(old, true);
    }
    // Must come after the exchange. A request seen earlier could be served from the old set, and
    // the new one would lie unread until the next request.
    curveList->requestRebuild();
}

void MAutomationTrack::updatePlaybackFlags()
{
    PlaybackSet* set = playback.load(std::memory_order_acquire);
    // Flags and lanes are matched by index, so a set of another length is replaced as a whole.
    if (!set || set->entries.size() != lanes->lanes.size())
    {
        requestCurveRebuild();
        return;
    }
    bool changedAny = false;
    for (size_t i = 0; i < set->entries.size(); ++i)
    {
        const bool reading = MAutomationRecorder::instance().isReading(lanes->lanes[i]);
        if (set->entries[i].playing.exchange(reading, std::memory_order_acq_rel) != reading)
            changedAny = true;
    }
    // Left out when no flag changed, which spares the engine a rebuild that would also reset the
    // last value of each playing curve.
    if (changedAny) curveList->requestRebuild();
}

void MAutomationTrack::deferRelease(CmObject* object)
{
    defer(object, false);
}

void MAutomationTrack::defer(CmObject* object, bool untilAcknowledged)
{
    // With 7 requested so far, an entry is stamped 8, the generation of the request that
    // requestCurveRebuild makes right after deferring the old set.
    if (!object) return;
    // A set a rebuild may be reading waits past the rebuild that the next
    // request asks for. Anything else only waits for its other holders: a
    // curve the engine could still take up is held by a set as well.
    deferred.push_back({object, curveList->getRequestedGeneration() + 1, untilAcknowledged});
    // This bit keeps the idle pass running even with read off, until releaseDeferred has emptied
    // the list and clears it.
    setStateBits(kDeferredPending, true);
    updateIdleRegistration();
}

bool MAutomationTrack::releaseDeferred()
{
    const uint32 acknowledged = curveList->getAcknowledgedGeneration();
    std::vector<Deferred> kept;
    std::vector<CmObject*> going;
    for (const Deferred& entry : deferred)
    {
        // A count of 1 means that only this list still holds the object. A curve in the engine's
        // list counts at least 2 and is kept.
        if (entry.object->getRefCount() == 1 &&
            (!entry.untilAcknowledged || reached(acknowledged, entry.generation)))
            going.push_back(entry.object);
        else
            kept.push_back(entry);
    }
    // Swapped before anything is released, so an entry that a release adds through defer goes into
    // the new list and is not lost.
    deferred.swap(kept);
    // A set going releases its curves, which may then be free to go too.
    for (CmObject* object : going)
        object->releaseRef();
    // Goes round again only after something was freed. A replaced set and a curve it holds need
    // two rounds: releasing the set brings the curve's count from 2 to 1, and the next round
    // releases the curve.
    if (!going.empty() && !deferred.empty()) return releaseDeferred();
    if (deferred.empty())
    {
        setStateBits(kDeferredPending, false);
        updateIdleRegistration();
    }
    return !deferred.empty();
}

// The rebuild may grow the list's array, which takes the allocator's lock;
// that path is the one exception the engine's contract allows here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

IAutomationCurveList* MAutomationTrack::getCurveList() QUIVRA_NONBLOCKING
{
    // Read once and acknowledged as read, so a request arriving during the rebuild stays pending
    // for the next call.
    const int32 seen = curveList->getChangeCount();
    if (seen > 0) rebuildCurveList(seen);
    // Tested after the rebuild on purpose: even with read off, the rebuild has to drop the old
    // references and move the acknowledgement on, or deferred sets would go on waiting. Null
    // stands for read off and for an empty list alike.
    if (!(state.load(std::memory_order_acquire) & kRead)) return nullptr;
    return curveList->count() > 0 ? static_cast<IAutomationCurveList*>(curveList) : nullptr;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void MAutomationTrack::rebuildCurveList(int32 seen)
{
    // The references dropped here are never the last: the set the curves
    // came from holds one until this rebuild has been acknowledged.
    curveList->clear();
    const int32 wanted = wantedCapacity.load(std::memory_order_relaxed);
    if (wanted > curveList->getCapacity()) curveList->reserve(wanted);
    if (state.load(std::memory_order_acquire) & kRead)
    {
        // Raised before the pointer is loaded and lowered after the last use of the set. The other
        // way round, requestCurveRebuild could see 0 and release a set that was just picked up.
        rebuilding.fetch_add(1, std::memory_order_seq_cst);
        if (PlaybackSet* set = playback.load(std::memory_order_seq_cst))
            for (PlaybackSet::Entry& entry : set->entries)
                if (entry.curve && entry.playing.load(std::memory_order_acquire))
                {
                    // Taken while the set still holds the curve, so the curve cannot vanish
                    // between the load and the add.
                    entry.curve->addRef();
                    entry.curve->resetLastValue();
                    curveList->add(entry.curve);
                }
        rebuilding.fetch_sub(1, std::memory_order_seq_cst);
    }
    // Stays last: the acknowledgement allows the GUI side to free the set that was read here.
    curveList->acknowledgeRebuild(seen);
}

// ---------------------------------------------------------------------------
// Parameter changes

bool MAutomationTrack::parameterChanged(double time, PDeviceNode* node, UValue* value)
{
    PDeviceNode* connected = getConnectedNode();
    if (!connected || node != connected) return false;
    // During a chase the change stems from the track's own curve. It goes straight to the node, so
    // the recorder does not take it for an edit and write it back.
    if (state.load() & kChasing) return connected->acceptValueChange(value, time);
    return MAutomationRecorder::instance().parameterChanged(this, time, value);
}

bool MAutomationTrack::writeValue(double time, UValue* value, bool isEnd)
{
    if (!value) return false;
    // May create the lane through the owner, so writing to a parameter without automation gives it
    // a lane. Without an owner an unknown tag ends in false.
    MAutomationTrackEvent* track = getTrackOfTag(value->getTag(), true);
    if (!track) return false;
    MAutomationRecorder::instance().writeValueAt(track, time, value->getNormalized(), value->isEditing(),
                                                 isEnd);
    return true;
}

// ---------------------------------------------------------------------------
// Chase and idle

void MAutomationTrack::markChasePending()
{
    // Only noted, and only with read on; onIdle later chases at the position the transport has by
    // then, not the one at this call.
    const uint32 bits = state.load();
    if ((bits & kRead) && !(bits & kChasePending)) setStateBits(kChasePending, true);
}

void MAutomationTrack::chase(double time)
{
    PDeviceNode* node = getConnectedNode();
    if (!node || !isRead()) return;
    LaneArray* walk = lanes;
    walk->addRef();
    // Makes parameterChanged pass the values set below around the recorder. It has to be cleared
    // on every way out, so the loop must not return early.
    setStateBits(kChasing, true);
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    for (MAutomationTrackEvent* lane : walk->lanes)
    {
        if (!recorder.mayStartReading(lane)) continue;
        PAutomationCurve* curve = lane->getCurve();
        if (!curve) continue;
        double value = 0.0;
        // Only behind an end point: elsewhere playback sets the value itself.
        if (curve->hasEndPoints() && curve->getValueState(time, &value) == 1 &&
            curve->getValue(time, 2, &value) == 0)
            if (UValue* parameter = node->getParameterByTag(static_cast<int32>(curve->getTag())))
                parameter->setNormalizedNotify(static_cast<float>(value));
        // Pairs with getCurve and is reached whether or not a value was set.
        curve->releaseRef();
    }
    setStateBits(kChasing, false);
    walk->releaseRef();
}

void MAutomationTrack::chaseAll(double time)
{
    // Held until the last chase is done, so whatever the parameter notices set off runs under this
    // lock too.
    FGuard guard(MAutomationNode::getAutomationLock());
    CmArray& nodes = MAutomationNode::getActiveNodes();
    for (int32 i = 0; i < nodes.count(); ++i)
    {
        auto* node = static_cast<MAutomationNode*>(nodes.at(i));
        if (!node) continue;
        for (int32 t = 0; t < node->countTracks(); ++t)
            if (MAutomationTrack* track = node->getTrack(t)) track->chase(time);
    }
}

bool MAutomationTrack::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return MTrack::notify(message);
    onIdle();
    return true;
}

void MAutomationTrack::scanTouched()
{
    // Used below without a test: onIdle calls this only with a node connected and read on.
    PDeviceNode* node = getConnectedNode();
    const int64 now = UController::getSystemTime();
    // With an interval of 50, a pass 49 after the last scan is skipped and one 50 after it runs.
    if (now - lastIdleTime <= kScanInterval - 1) return;
    lastIdleTime = now;
    TGTransport* transport = TGTransport::getGlobal();
    const double position = transport ? transport->getPositionSeconds() : 0.0;
    LaneArray* walk = lanes;
    walk->addRef();
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    bool touchChanged = false;
    for (MAutomationTrackEvent* lane : walk->lanes)
    {
        UValue* parameter = node->getParameterByTag(lane->getParameterTag());
        const bool editing = parameter && parameter->isEditing();
        // Acts only when the live editing state and the lane's flag differ, so a long touch sets
        // the flag once and not at each scan.
        if (editing != ((lane->getTrackFlags() & MAutomationTrackEvent::kTouched) != 0))
        {
            lane->setTrackFlags(MAutomationTrackEvent::kTouched, editing);
            touchChanged = true;
        }
        if (!recorder.mayStartReading(lane)) continue;
        PAutomationCurve* curve = lane->getCurve();
        if (!curve) continue;
        double value = 0.0;
        if (curve->getValue(position, 0, &value) == 0)
            node->setParameterNormalized(static_cast<int32>(curve->getTag()), static_cast<float>(value));
        curve->releaseRef();
    }
    walk->releaseRef();
    // One rebuild for all lanes whose touch changed. It asks the recorder afresh which of them
    // play back.
    if (touchChanged) requestCurveRebuild();
}

void MAutomationTrack::onIdle()
{
    if (getConnectedNode() && isRead()) scanTouched();
    if (state.load() & kChasePending)
    {
        TGTransport* transport = TGTransport::getGlobal();
        chase(transport ? transport->getPositionSeconds() : 0.0);
        // Cleared after the chase, so a mark set by the chase itself does not start another one at
        // the next idle pass.
        setStateBits(kChasePending, false);
    }
    // Comes last, so that a set replaced by the scan above may already go in the same pass.
    if (state.load() & kDeferredPending) releaseDeferred();
}

// ---------------------------------------------------------------------------
// Persistence

bool MAutomationTrack::storeAttributes(FAttributes& attributes)
{
    MTrack::storeAttributes(attributes);
    // restoreAttributes tests the same flag. The two must stay alike, so that a duplicate neither
    // stores nor restores the switches.
    if (!(MArchiveMode.load() & kArchiveDuplicate))
    {
        attributes.setInt("Read", isRead() ? 1 : 0);
        attributes.setInt("Write", isWrite() ? 1 : 0);
    }
    return true;
}

bool MAutomationTrack::restoreAttributes(FAttributes& attributes)
{
    MTrack::restoreAttributes(attributes);
    if (!(MArchiveMode.load() & kArchiveDuplicate))
    {
        int16 read = 0;
        int16 write = 0;
        attributes.getInt16("Read", read);
        attributes.getInt16("Write", write);
        // Bits only: restoring informs no recorder, announces nothing and asks for no rebuild.
        setStateBits(kRead, read != 0);
        setStateBits(kWrite, write != 0);
        updateIdleRegistration();
    }
    return true;
}

bool MAutomationTrack::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // Two 16-bit words, read before write, ahead of the base's data. readBinary expects this
    // order, so changing it needs a new class version.
    if (!stream || !stream->writeInt16u(isRead() ? 1 : 0) || !stream->writeInt16u(isWrite() ? 1 : 0))
        return false;
    return MTrack::writeBinary(archive);
}

bool MAutomationTrack::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 version = archive.getClassVersion("MAutomationTrack");
    // These versions put a count and its entries ahead of the switches. An entry is a tag and a
    // float, 8 bytes, and version 1 adds a 16-bit word, making 10; skipping that word would
    // misplace all that follows.
    if (version == 0 || version == 1)
    {
        // An older track held the points of all its parameters itself; its
        // entries become the lanes of a node (takeConvertedNode). The count
        // is only the stream's word: reading stops at the first error or at
        // the end of the data, and nothing is reserved from it.
        convertedTags.clear();
        // Set even for a count of 0, so an old track without entries still becomes a node.
        convertedPending = true;
        int32 count = 0;
        if (!stream->readInt32(count) || archive.getError() != 0) return false;
        for (int32 i = 0; i < count; ++i)
        {
            int32 tag = 0;
            float dropped = 0.0f;
            uint16 word = 0;
            if (!stream->readInt32(tag) || !stream->readFloat(dropped) ||
                (version == 1 && !stream->readInt16u(word)) || archive.getError() != 0)
                break;
            // Only a completely read entry gets here. The float and the word are read just to move
            // the stream on.
            convertedTags.push_back(tag);
        }
    }
    uint16 read = 0;
    uint16 write = 0;
    if (!stream->readInt16u(read) || !stream->readInt16u(write)) return false;
    // No idle registration at this point; setChannel sees to it when the node is connected.
    setStateBits(kRead, read != 0);
    setStateBits(kWrite, write != 0);
    return MTrack::readBinary(archive);
}

MAutomationNode* MAutomationTrack::takeConvertedNode()
{
    if (!convertedPending) return nullptr;
    convertedPending = false;
    // The node holds this track as its first track and is its owner.
    auto* node = new MAutomationNode(this);
    node->setConverted(true);
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    for (int32 tag : convertedTags)
    {
        auto* lane = new MAutomationTrackEvent(this, tag);
        // A lane that was not inserted still has its creating reference, which is given back here;
        // the remaining tags are tried all the same.
        if (!accessor || !accessor->insert(lane)) lane->releaseRef();
    }
    if (accessor) accessor->releaseRef();
    convertedTags.clear();
    return node;
}
