#pragma once
// PMidiEffectBase and PMidiEffect, the base of every MIDI insert and send
// effect: a device in one slot of a MIDI channel with input port 0 (a
// PEventReader) and output port 0 (a PDuplicator, for a send a
// PExtendedDuplicator), see peventreader.h.
//
// Slices. The channel sends "Advance" with the player's slice record down the
// chain; each effect plays the slice (`playSlice`) and then hands the message
// to the devices behind its output port, so it finishes a slice before the
// effects behind it. Events received with a position wait in the input queue
// (ticks) and are handed to `processSlice` when due; events without one (live
// input, flag 0x10, or a negative time) go out at once. What an effect puts
// out goes at once (`sendEvent`), in musical time (the direct queue, sent at
// the end of the slice whose bound passes it) or in clock time (the scheduled
// queue, sent from a wake-up).
//
// Threads. The playback thread plays slices, the MIDI input thread delivers
// live events, the transport's wake-up thread drives free-running effects,
// the GUI thread edits and shows them. The slice-side queues (input, direct,
// held, the bypass map) belong to the thread that plays the slices, and the
// scheduled queue to the thread that flushes it; every other thread hands
// its events over through a bounded lock-free inbox that the owner drains
// before it looks at its queue. So no thread waits for another, and the
// playback and input paths neither lock nor allocate: their events come from
// the MIDI event reserve, and the inboxes are made with the effect. An inbox
// that is full drops what does not fit (counted in `getDroppedEvents`).
// Requests to empty the queues from other threads are flags the owner
// carries out at its next entry. The activity meters are fed through four
// such inboxes of times, read by the GUI thread's idle pass; the values a
// playback or input thread would change (automation shown, learned rows) are
// brought up to date there too.
//
// Muting. A muted channel lets no new note-on or other event into the
// direct queue, but note-offs pass, so that notes sounding when the mute
// came do not hang (the channel's own output stage does the same).

#include "base/containers/cmlinkedlist.h"
#include "base/object/fuid.h"
#include "base/threads/fboundedqueue.h"
#include "base/values/uvalue.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/effects/base/pmidichasestate.h"
#include "model/devices/events/peventqueue.h"
#include "model/devices/nodes/pdevice.h"
#include "platform/threads/nonblocking.h"
#include "transport/transport/tgtransport.h"

#include <array>
#include <atomic>
#include <vector>

class FComponentDescription;
class FMessage;
class IDeviceAutomation;
class PMidiChannel;
class PMidiEvent;
class PParamEvent;
class TTask;
class TTime;
class UView;

namespace Veltraxon
{
struct BarBeatPosition;
}

// The identity and record of an effect class, which archives and the
// registry create by name. Most effects are not copied: their `clone`
// answers none.
#define PMIDI_DECLARE_EFFECT(Class, Parent)                                                                  \
    CM_DECLARE_CLASS_IDENTITY(Class, Parent)                                                                 \
    FClass* classInfo() const override                                                                       \
    {                                                                                                        \
        return &Class::classRecord;                                                                          \
    }                                                                                                        \
    CmObject* clone() const override                                                                         \
    {                                                                                                        \
        return nullptr;                                                                                      \
    }                                                                                                        \
    static FClass classRecord;

// The same for an effect that can be copied: `clone` answers a copy made by
// its copy constructor. A copy is a new effect of the class with the
// source's settings, in no slot (attaching it gives it ports of its own),
// with empty queues; what the source's passes own (note tables, cursors,
// engines) it takes only from a source no channel holds, else it starts
// that afresh, since another thread may be changing it.
#define PMIDI_DECLARE_COPYABLE_EFFECT(Class, Parent)                                                         \
    CM_DECLARE_CLASS_IDENTITY(Class, Parent)                                                                 \
    FClass* classInfo() const override                                                                       \
    {                                                                                                        \
        return &Class::classRecord;                                                                          \
    }                                                                                                        \
    CmObject* clone() const override                                                                         \
    {                                                                                                        \
        return new Class(*this);                                                                             \
    }                                                                                                        \
    static FClass classRecord;

// As the component registry declares it.
using ComponentCreateFunction = CmObject* (*)(Veltraxon::FUnknown* context,
                                              FComponentDescription* description);

class PMidiEffectBase : public PDevice, public IMidiAutomationHandler, public IMidiSlotEffect
{
    PMIDI_DECLARE_EFFECT(PMidiEffectBase, PDevice)

    // Parameter tags of the slot switches and of the indexed parameters.
    static constexpr int32 kSendOnTag = 10030;   // + send index
    static constexpr int32 kInsertOnTag = 10052; // + insert index
    static constexpr int32 kFirstIndexTag = 8192;
    // The class identifier of "No Effect".
    static const Veltraxon::FUID kNoEffectId;
    static constexpr const char8* kCategory = "Midi Module Class";
    static constexpr int32 kPriority = 0x7fffffff;
    // Bound of the input handed through unprocessed (`passAllInput`).
    static constexpr double kPassAllBound = 192000000.0;
    // Sizes of the inboxes (events that may arrive between two drains).
    static constexpr uint32 kInputInbox = 1024;
    static constexpr uint32 kOutputInbox = 512;
    static constexpr uint32 kHeldInbox = 256;
    static constexpr uint32 kActivityInbox = 128;
    static constexpr int32 kBypassEntries = 64;

    // The empty effect ("No Effect").
    PMidiEffectBase();
    PMidiEffectBase(const Veltraxon::FUID& classId, const char16* name, PMidiChannel* owner, int32 index,
                    bool isInsert, bool isSend);
    PMidiEffectBase(const PMidiEffectBase&) = delete;
    PMidiEffectBase& operator=(const PMidiEffectBase&) = delete;
    ~PMidiEffectBase() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- CmObject and device node operations -----
    // The slice protocol (see the top); hands every message on.
    bool notify(FMessage& message) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "ModelCompare", "MsgCloseRequest", "Hello MidiEffect".
    tresult handleMessage(FMessage* message) override;
    // "InActivity" and "OutActivity": the meters through the view seam.
    UView* createSubView(FViewNode* node) override;
    bool isAutomatable(int32 tag) override;
    bool getAutomatableTag(int32 index, int32& tag) override;

    // ----- IMidiSlotEffect -----
    PDevice* getEffectDevice() override { return this; }
    // Direct output still queued goes out (it is empty after each slice).
    void deliverOutput(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING override;
    // Drops the queued output (at the owner's next entry).
    void resetOutput() override;

    // ----- Own virtual operations, in slot order -----
    virtual bool isThruEvent(PMidiEvent* /*event*/) QUIVRA_NONBLOCKING { return true; }
    virtual bool processEvent(PEvent* event) QUIVRA_NONBLOCKING;
    // A send sets its channel into the event; output port 0 sends it.
    virtual bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING;
    virtual bool receiveEvent(PEvent* event) QUIVRA_NONBLOCKING;
    bool activate() override;
    bool deactivate() override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    virtual void sendSettings(double /*position*/) {}
    virtual bool hasEditor() { return false; }
    virtual bool hasInspector() { return false; }
    // Kind 0 the inspector, 1 the editor; none in the base.
    virtual CmObject* openView(int32 /*kind*/, const char16* /*title*/) { return nullptr; }
    virtual bool closeViews();
    virtual int32 getMidiChannel();
    virtual bool prepareAt(const TTime& time);
    virtual bool resetTime();
    virtual bool enterFreeRunning();
    virtual bool addTransportOffset() { return false; }
    virtual bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING;
    virtual bool playSlice(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;
    virtual bool processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING;
    virtual void locate(const Veltraxon::BarBeatPosition& /*position*/) {}
    virtual void cycleJump(double /*cycleEnd*/, double /*cycleStart*/,
                           const Veltraxon::BarBeatPosition& /*position*/) QUIVRA_NONBLOCKING
    {
    }
    virtual void stopped() QUIVRA_NONBLOCKING {}
    virtual void started() {}
    virtual void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING;
    // Slot switches are queued 0.001 earlier, so that they apply before the
    // events of their own time.
    virtual void queueParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING;
    bool automationValue(double time, int32 tag, double value) QUIVRA_NONBLOCKING override;
    virtual int32 tagForIndex(int32 index);
    virtual uint8 getEffectState() { return 0; }
    // The idle pass after `requestGuiSync` (GUI thread); nothing here.
    virtual void syncOnGui() {}

    // ----- Helpers for the effects -----
    // The parameter gets edit bracketing; its tag becomes the next index.
    void registerParameter(int32 tag);
    void clearParameterMap() { parameterMap.clear(); }
    int32 countRegisteredParameters() const { return static_cast<int32>(parameterMap.size()); }
    // A copy of the event into the input queue (any thread).
    void queueInput(PEvent* event) QUIVRA_NONBLOCKING;
    // Into the direct queue, which takes its own reference; dropped while the
    // channel is muted, note-offs excepted.
    void queueOutput(PEvent* event) QUIVRA_NONBLOCKING;
    // Times made seconds, into the scheduled queue.
    void scheduleOutput(PEvent* event) QUIVRA_NONBLOCKING;
    // Parameter events ignored; immediate ones scheduled, others queued.
    void sendOutput(PEvent* event) QUIVRA_NONBLOCKING;
    // A copy with times in ticks into the held queue.
    void holdInput(PEvent* event) QUIVRA_NONBLOCKING;
    // The next MIDI event of the queue due before `to`, for the caller to
    // release; parameter events on the way are applied. Null when none.
    PMidiEvent* nextDueInput(double from, double to, PEventQueue& queue) QUIVRA_NONBLOCKING;
    void passAllInput() QUIVRA_NONBLOCKING;
    void dropOutputFrom(bool spareParameters, double time) QUIVRA_NONBLOCKING;
    void flushScheduled(double from, double to) QUIVRA_NONBLOCKING;
    // Empties the inboxes and asks the slice side to empty its input and
    // held queues at its next drain (any thread).
    void clearInputQueues() QUIVRA_NONBLOCKING;
    void sendResetMidi();
    bool isBypassed() const QUIVRA_NONBLOCKING;
    bool isBypassedNow() const QUIVRA_NONBLOCKING;
    bool isMuted() const QUIVRA_NONBLOCKING;
    double ticksFromSeconds(double seconds) const { return seconds / (60.0 / getTempo()) * 480.0; }
    double secondsFromTicks(double ticks) const { return 60.0 / getTempo() * ticks / 480.0; }
    double transportSeconds(double ticks) const QUIVRA_NONBLOCKING;
    void refreshOwnerTrack();
    // " Snd n" or " Ins n" (translated words).
    void appendSlotTitle(Veltraxon::String& text) const;
    // The effect whose editor the window shows; null when none.
    static PMidiEffectBase* findMidiEffect(CmObject* window);
    // An output event passed in (input) or out, for the meters.
    void recordActivity(PEvent* event, bool input, double offset, bool leaveTime) QUIVRA_NONBLOCKING;
    // "Idle": the meters jump to 100 for what passed and fall by 10 every 0.05 s.
    void updateActivity();
    void clearActivity();
    void setActivityMonitoring(bool on);
    // Asks for `syncOnGui` in the GUI thread's next idle pass: the playback
    // and input threads change live copies only, and the values that show
    // them follow there.
    void requestGuiSync() QUIVRA_NONBLOCKING { guiSyncPending.store(true, std::memory_order_release); }
    // True while `syncOnGui` runs: the values then show what was already
    // applied, which is no edit to record or apply again.
    bool isFollowingLive() const { return followingLive; }
    // The held input, drained from its inbox first; slice thread only.
    PEventQueue& getHeldQueue();
    // Reads the base's binary form and keeps nothing (older stored bases).
    static bool skipBinary(FArchive& archive);
    // The object is an effect, else a plug-in host made for it (which then
    // holds the caller's reference); null when neither can be had.
    static PMidiEffectBase* wrapMidiEffect(CmObject* object, const Veltraxon::FUID& classId);
    // Makes the host of a plug-in object, which takes the caller's reference
    // to the object only when it answers the host; installed by the plug-in
    // hosting at start-up.
    using PluginHostMaker = PMidiEffectBase* (*)(CmObject* object, const Veltraxon::FUID& classId);
    static void setPluginHostMaker(PluginHostMaker maker);
    static PluginHostMaker getPluginHostMaker();
    // Registers an effect class under "Midi Module Class" (priority 0x7fffffff).
    static bool registerEffectComponent(const char8* name, const Veltraxon::FUID& id,
                                        ComponentCreateFunction create);
    // "No Effect", once (the start-up initialiser "MModulBase" calls it).
    static void registerNoEffect();

    // ----- Accessors -----
    const Veltraxon::FUID& getClassId() const { return classId; }
    PMidiChannel* getOwner() const { return owner; }
    int32 getIndex() const { return index; }
    bool getIsInsert() const { return isInsert; }
    bool getIsSend() const { return isSend; }
    bool isEmptyEffect() const { return emptyEffect; }
    bool isPlayInStop() const { return playInStop; }
    void setPlayInStop(bool on) { playInStop = on; }
    bool isActive() const { return active.load(std::memory_order_acquire); }
    bool isFreeRunning() const { return freeRunning.load(std::memory_order_acquire); }
    double getTempo() const { return tempo.load(std::memory_order_relaxed); }
    double getPosition() const { return position; }
    double getFreePosition() const { return freePosition; }
    double getCycleEnd() const { return cycleEnd; }
    double getTimeOffset() const { return timeOffset.load(std::memory_order_relaxed); }
    PNoteTracker& getNoteTracker() { return noteTracker; }
    UIntValue& getInActivity() { return inActivity; }
    UIntValue& getOutActivity() { return outActivity; }
    CmLinkedList& getEditSwitches() { return editSwitches; }
    void setActivityWanted(bool on) { activityWanted.store(on); }
    // Events an inbox could not take (it was full).
    int32 getDroppedEvents() const { return dropped.load(std::memory_order_relaxed); }
    // The device name (its title).
    void setEffectName(const char16* name);

    // The automation reader of effects, installed by the automation layer;
    // without one an effect plays no automation.
    struct AutomationReader
    {
        void (*locate)(PMidiEffectBase& effect, double ticks, bool flag);
        // Start, end and bound of the slice in seconds.
        void (*playSlice)(PMidiEffectBase& effect, const PMidiSliceRecord& slice);
    };
    static void setAutomationReader(const AutomationReader* reader);
    static const AutomationReader* getAutomationReader();
    // The node's link (GUI thread), also kept where the playback thread
    // reads it.
    void setAutomationLink(IDeviceAutomation* link) override;
    IDeviceAutomation* getAutomationPlayback() const QUIVRA_NONBLOCKING
    {
        return automationPlayback.load(std::memory_order_acquire);
    }

    // The effects' views, installed by the GUI layer; without them an effect
    // opens none.
    struct ViewSeam
    {
        // Kind 0 inspector, 1 editor: the template of that kind for the effect.
        CmObject* (*openView)(PMidiEffectBase& effect, int32 kind, const char16* title,
                              const char8* windowTemplate, const char8* viewTemplate);
        UView* (*createMeter)(PMidiEffectBase& effect, FViewNode* node, UIntValue& meter);
        // The window that shows the effect, to be closed; null when none.
        CmObject* (*findWindow)(PMidiEffectBase& effect);
        void (*closeWindow)(CmObject* window);
        // A view of an effect's own that this layer cannot make (the chord
        // effect's velocity keyboards); null for any other node.
        UView* (*createView)(PMidiEffectBase& effect, FViewNode* node);
    };
    static void setViewSeam(const ViewSeam* seam);
    static const ViewSeam* getViewSeam();

protected:
    // What a copy takes of the base (see PMIDI_DECLARE_COPYABLE_EFFECT): the
    // name, the slot kind and index, playing in stop and the tempo.
    void copyEffectSettings(const PMidiEffectBase& other);
    // No channel holds the effect, so no pass can be touching it.
    bool isUnplayed() const { return owner == nullptr; }
    // The built-in effects' views through the seam.
    CmObject* openStandardView(int32 kind, const char16* title, const char8* windowTemplate,
                               const char8* viewTemplate);
    // Drains the inboxes of the slice side (slice thread).
    void drainInput() QUIVRA_NONBLOCKING;
    void drainDirect() QUIVRA_NONBLOCKING;
    void drainHeld() QUIVRA_NONBLOCKING;
    void createPorts();
    void setDeviceId();
    void setClassId(const Veltraxon::FUID& id);
    void locateTo(const TTime& time);
    void playAutomation(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;
    void buildBypassMap(double start, double end) QUIVRA_NONBLOCKING;
    bool bypassAt(double time) const QUIVRA_NONBLOCKING;
    void passBypassedInput(double end) QUIVRA_NONBLOCKING;
    void applyDueParameters(double end) QUIVRA_NONBLOCKING;
    void recordInputActivity(double offset) QUIVRA_NONBLOCKING;
    void flushDirect(const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;
    // The send event of output port 0; nothing without a port.
    void sendThroughOutput(PEvent* event) QUIVRA_NONBLOCKING;
    int32 countOutputConnections() QUIVRA_NONBLOCKING;
    // Hands the message to every device behind output port 0.
    void handOn(FMessage& message) QUIVRA_NONBLOCKING;
    // The signature track's record of a tick position.
    static void musicalPositionOf(double ticks, Veltraxon::BarBeatPosition& out);
    void setTempoFromTransport(double ticks);

    Veltraxon::FUID classId;
    PMidiChannel* owner = nullptr;
    bool isInsert = false;
    bool isSend = false;
    bool portsReady = false;
    bool emptyEffect = false;
    int32 index = 0;
    bool playInStop = false;
    bool keepOffset = false;
    std::atomic<bool> freeRunning{false};
    std::atomic<bool> active{false};
    std::atomic<IDeviceAutomation*> automationPlayback{nullptr};
    CmLinkedList editSwitches;
    std::vector<int32> parameterMap;
    struct BypassEntry
    {
        bool bypassed;
        double time;
    };
    std::array<BypassEntry, kBypassEntries> bypassMap{};
    int32 bypassCount = 0;
    PNoteTracker noteTracker;
    PEventQueue inputQueue;
    PEventQueue directQueue;
    PEventQueue heldQueue;
    PEventQueue scheduledQueue;
    std::atomic<bool> activityRegistered{false};
    std::atomic<bool> activityWanted{false};
    UIntValue inActivity{0, 1};
    UIntValue outActivity{0, 1};
    std::atomic<double> nextDecay{0.0};
    // Read by the playback, input and wake-up threads, set by activation and
    // the wake-ups.
    std::atomic<double> timeOffset{0.0};
    double position = 0.0;
    double clockStart = 0.0;
    double freePosition = 0.0;
    std::atomic<double> tempo{120.0};
    double cycleEnd = 0.0;
    std::atomic<bool> cachedBypass{false};
    bool followingLive = false;

private:
    void initQueues();
    void drainScheduled() QUIVRA_NONBLOCKING;
    bool putInbox(FBoundedQueue<PEvent*>& inbox, PEvent* event) QUIVRA_NONBLOCKING;
    void emptyInbox(FBoundedQueue<PEvent*>& inbox) QUIVRA_NONBLOCKING;
    void readActivity(FBoundedQueue<double>& inbox, double now, UIntValue& meter);

    FBoundedQueue<PEvent*> inputInbox{kInputInbox};
    FBoundedQueue<PEvent*> directInbox{kOutputInbox};
    FBoundedQueue<PEvent*> scheduledInbox{kOutputInbox};
    FBoundedQueue<PEvent*> heldInbox{kHeldInbox};
    // Activity times: input and output, each on the engine's clock and on the
    // transport's time line (events flagged 0x800).
    FBoundedQueue<double> inputActivity{kActivityInbox};
    FBoundedQueue<double> outputActivity{kActivityInbox};
    FBoundedQueue<double> inputActivitySeconds{kActivityInbox};
    FBoundedQueue<double> outputActivitySeconds{kActivityInbox};
    // Requests each carried out by the thread that owns the queue: the slice
    // thread's input queue, the live pass's held queue, the delivery's
    // direct queue.
    std::atomic<bool> clearInputRequested{false};
    std::atomic<bool> clearHeldRequested{false};
    std::atomic<bool> dropOutputRequested{false};
    std::atomic<bool> dropScheduledRequested{false};
    std::atomic<bool> flushingScheduled{false};
    std::atomic<int32> dropped{0};
    std::atomic<bool> guiSyncPending{false};
    // An idle client from the first attach on (meters, values to follow).
    bool idleClient = false;
};

// The effects that make events on their own clock (arpeggiators, echoes,
// phrase players) and may keep playing while the transport stands.
class PMidiEffect : public PMidiEffectBase, public IWakeup
{
    PMIDI_DECLARE_EFFECT(PMidiEffect, PMidiEffectBase)

    PMidiEffect();
    PMidiEffect(const Veltraxon::FUID& classId, const char16* name, PMidiChannel* owner, int32 index,
                bool isInsert, bool isSend);
    ~PMidiEffect() override;

    bool notify(FMessage& message) override;
    bool activatePorts() override;
    bool deactivatePorts() override;
    bool resetPorts() override;
    bool activate() override;
    bool deactivate() override;
    bool enterFreeRunning() override;
    bool resetTime() override;
    bool addTransportOffset() override;

    // IWakeup: the transport's wake-up thread.
    void wakeup(int32 message, double time) override { onWakeup(message, time); }

    // ----- Own virtual operations, in slot order -----
    virtual double getWakeupPeriod() { return wakeupPeriod; }
    virtual void onWakeup(int32 id, double time);
    virtual CmObject* getSliceEngine() { return nullptr; }
    virtual CmObject* getLiveEngine() { return nullptr; }

    bool hasMusicalWakeup() const { return musicalWakeup != nullptr; }
    bool hasFreeWakeup() const { return freeWakeup != nullptr; }

protected:
    void removeFreeWakeup();
    void removeMusicalWakeup();

    double wakeupPeriod = 0.0;
    TTask* musicalWakeup = nullptr;
    TTask* freeWakeup = nullptr;
};
