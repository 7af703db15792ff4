#pragma once
// MAutomationTrack, the track data object of one automated device node (the
// device of a track, or one of its sub-nodes). It holds the read and write
// switches, the lanes of the node (one automation track event per tag) and
// the curve list the engine plays, and is the node's IDeviceAutomation.
//
// How the engine sees the curves. Everything but getCurveList runs on the GUI
// thread. The GUI publishes, through an atomic pointer, an immutable set of
// the lanes' current curves, each with an atomic "playing back" flag (the
// recorder's decision), and then counts the curve list's request generation
// up. The engine, in getCurveList, rebuilds its list from the set it finds
// when a request is pending and acknowledges the generation it saw.
//
// A replaced set goes at once when no rebuild is reading it (a rebuild that
// starts later finds the new one); else it waits, like any object handed to
// deferRelease, until the engine acknowledged a later generation and no one
// else holds it. The engine's list holds a reference to each of its curves,
// and a replaced curve waits in the deferred releases as long as that
// reference lives. So the engine never meets a freed set or curve and never
// drops a last reference: the engine never frees. Curves from the list stay
// valid until the next getCurveList call.

#include "model/automation/pautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "model/tracks/mtrack.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <vector>

class MAutomationNode;
class MAutomationTrackEvent;
class MRoot;
class PDeviceNode;

class MAutomationTrack : public MTrack, public IDeviceAutomation
{
    CM_DECLARE_CLASS(MAutomationTrack, MTrack)

    enum State : uint32
    {
        kIdleClient = 0x1,
        kRead = 0x2,
        kWrite = 0x4,
        kDeferredPending = 0x10,
        kChasing = 0x40,
        kChasePending = 0x80,
    };
    // Change codes it announces.
    static constexpr int32 kConnectionChanged = 1002;
    static constexpr int32 kReadChanged = 1003;
    static constexpr int32 kWriteChanged = 1004;
    static constexpr int32 kParameterNotice = 1024;
    // The touched-state scan runs at most this often.
    static constexpr int64 kScanInterval = 50;

    MAutomationTrack();
    MAutomationTrack(MRoot* root, const PConnectionInfo& connection);
    // Root, connection and switches; no owner, lanes or connected node.
    MAutomationTrack(const MAutomationTrack& other);
    MAutomationTrack& operator=(const MAutomationTrack&) = delete;
    ~MAutomationTrack() override;

    // IDeviceAutomation with a reference added; the rest as an object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return static_cast<uint32>(CmObject::releaseRef()); }

    // ----- CmObject and MTrack operations -----
    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // "Idle" while registered.
    bool notify(FMessage& message) override;
    // The connected object is a device node: connecting (Algorithms of the
    // switches), or none to disconnect.
    bool setChannel(CmObject* node) override;
    // Activation does nothing: the node connects its tracks.
    bool connect() override { return true; }
    // Disconnects the node.
    bool disconnect() override { return resetConnection(); }
    bool isConnected() const override { return getChannel() != nullptr; }
    // A sub-node's track stores its node's path below the owner's device.
    void updateConnectionInfo() override;

    // ----- IDeviceAutomation, in slot order -----
    void reserveCurves(int32 count) override;
    IAutomationCurveList* getCurveList() QUIVRA_NONBLOCKING override;
    bool parameterChanged(double time, PDeviceNode* node, UValue* value) override;
    bool writeValue(double time, UValue* value, bool isEnd) override;
    void removeAutomationOf(PDeviceNode* node) override;
    CmObject* createTrackFor(PDeviceNode* node) override;
    void setWrite(bool state) override;
    void setRead(bool state) override;
    bool isRead() override { return (state.load(std::memory_order_relaxed) & kRead) != 0; }
    bool isWrite() override { return (state.load(std::memory_order_relaxed) & kWrite) != 0; }
    bool isIsolated() override;
    void setIsolated(bool isolated) override;
    // The table's last slot, outside the interface.
    virtual void reservedAutomationSlot() {}

    // ----- The document model's names -----
    bool setConnectedObject(PDeviceNode* node) { return setChannel(node); }
    PDeviceNode* getConnectedNode() const;
    bool resetConnection();
    void refreshConnection() { updateConnectionInfo(); }
    MRoot* getRoot() const { return root; }
    void setRoot(MRoot* newRoot) { root = newRoot; }
    MAutomationNode* getOwner() const { return owner; }
    void setOwner(MAutomationNode* node) { owner = node; }
    uint32 getState() const { return state.load(std::memory_order_relaxed); }

    // ----- Lanes -----
    void addTrackOfTag(MAutomationTrackEvent* track);
    void removeTrackOfTag(MAutomationTrackEvent* track);
    bool hasTrack(MAutomationTrackEvent* track) const;
    int32 countTracks() const;
    MAutomationTrackEvent* trackAt(int32 index) const;
    // The first lane of the tag; with create (and an owner) the owner makes one.
    MAutomationTrackEvent* getTrackOfTag(int32 tag, bool create);

    // ----- Playback -----
    // Publishes the lanes' current curves and asks the engine for a rebuild.
    void requestCurveRebuild();
    // The recorder's decisions for each lane into the published flags; a
    // change asks for a rebuild.
    void updatePlaybackFlags();
    // Keeps the object (taking over the caller's reference) until no one else
    // holds it; released from the idle pass.
    void deferRelease(CmObject* object);
    int32 countDeferred() const { return static_cast<int32>(deferred.size()); }
    // Releases what may go now; answers whether anything is still kept.
    bool releaseDeferred();
    PAutomationCurveList* getCurveListObject() const { return curveList; }

    // ----- Chase -----
    void markChasePending();
    void chase(double time);
    // Every track of every active automation node, under the automation lock.
    static void chaseAll(double time);
    // The connected node's path below the owner's device (or the stored path
    // of a disconnected sub-node track); false without owner.
    bool getConnectionPath(Veltraxon::String& text) const;

    // Runs one idle pass now, as the "Idle" message does.
    void onIdle();

    // A track read from an older file (class versions 0 and 1) kept the
    // points of all its parameters: the node it becomes, with one lane per
    // stored entry, this track its first track and the node converted. One
    // reference for the caller; null for any other track, and once taken.
    MAutomationNode* takeConvertedNode();
    bool hasConvertedNode() const { return convertedPending; }

private:
    class LaneArray;
    class PlaybackSet;

    void setStateBits(uint32 bits, bool on);
    void updateIdleRegistration();
    // The engine's side of getCurveList when a rebuild is pending.
    void rebuildCurveList(int32 seen);
    void replaceLanes(LaneArray* next);
    void defer(CmObject* object, bool untilAcknowledged);
    void scanTouched();
    PDeviceNode* ownerDevice() const;

    MRoot* root = nullptr;
    MAutomationNode* owner = nullptr;
    int64 lastIdleTime = 0;
    LaneArray* lanes;
    struct Deferred
    {
        CmObject* object;
        uint32 generation;
        bool untilAcknowledged;
    };
    std::vector<Deferred> deferred;
    PAutomationCurveList* curveList;
    std::atomic<PlaybackSet*> playback{nullptr};
    // Rebuilds reading the published set now (the engine's, at most one).
    std::atomic<int32> rebuilding{0};
    // What reserveCurves asked for; the list grows to it at its next rebuild.
    std::atomic<int32> wantedCapacity{0};
    std::atomic<uint32> state{0};
    std::vector<int32> convertedTags;
    bool convertedPending = false;
};
