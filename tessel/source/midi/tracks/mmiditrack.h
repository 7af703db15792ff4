#pragma once
// MMidiTrack, the data and engine object behind a MIDI track. It owns the
// track's MIDI mixer channel and two ports: the output port ("MIDI Out") feeds
// the channel's input, the channel's output stage feeds the destination, and
// the input port ("MIDI In") brings the track's MIDI input.
//
// Output. The player and the track's chase queue their events in the MTrack
// queue, sorted by time in transport seconds; once per slice `sendSlice`
// puts them out marked as running time, which the output port turns into
// clock time. The bank and
// program of the patch, "Reset MIDI", the note-offs of a stop and the end of
// an audition note go out at once. `channelStates` keeps what the track sent
// on each of the 16 MIDI channels (controllers, program), and `sounding` the
// notes it let through, so that a locate can chase and a stop can release.
//
// Input. `onMidiEvent` runs on the MIDI input thread: it filters, hands the
// event to the listeners (only trying their lock, so the input thread never
// waits for the GUI), echoes it to the output when the track is monitored or
// record-enabled, and queues a copy for the GUI thread, which drains the
// queue on "Idle".
//
// Locks, in the order they may be taken: the player's lock, then the track
// lock (the MTrack queue lock, recursive); `stateLock` guards the input queue
// and the record state and is never held while a listener lock or the input
// port's delivery is awaited. `receiverLock` is only tried on the input thread.
// Recording takes the application controller's lock before `stateLock` and
// the project model's write lock inside it, while the document changes.
//
// Solo and mute: the track is a PSoloHandler coupled with its channel's, so
// that both solo and mute together through the solo manager.

#include "base/threads/flock.h"
#include "base/values/uvalue.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/effects/base/pmidichasestate.h"
#include "midi/imidieventreceiver.h"
#include "model/devices/channels/psolohandler.h"
#include "model/devices/events/peventqueue.h"
#include "model/tracks/mtrack.h"
#include "transport/transport/tgtransport.h"

#include <array>
#include <atomic>
#include <limits>
#include <utility>
#include <vector>

class FMessage;
class FStream;
class MContext;
class MDataNode;
class MMacroCommand;
class MMidiNote;
class MCycleRecordManager;
class MMidiPartEvent;
class MEvent;
class MRoot;
class PPortFilter;
class PMidiChannel;
class PMidiEvent;
class PMidiInput;
class PMidiOutput;

// One slice of a player pass, in transport (eternal) seconds.
struct MMidiPlaySlice
{
    static constexpr uint32 kJump = 0x1;
    static constexpr uint32 kEndsAtLoopEnd = 0x2;
    static constexpr uint32 kSilent = 0x4;
    static constexpr double kDefaultCutTime = 432000.0;

    double start = 0.0;
    double end = 0.0;
    // Transport time minus project time.
    double offset = 0.0;
    double cutTime = kDefaultCutTime;
    uint32 flags = 0;
    // 0 playback, 1 the chase of a locate.
    int32 mode = 0;
    // Only the tracks that asked for a re-chase take part.
    uint8 restrictedChase = 0;
};

class ITransposeContext;
struct TransposePoint;
template <class T>
class CmTArray;
class MMidiEvent;
class MMidiTrackEvent;

class MMidiTrack : public MTrack,
                   public IMidiEventReceiver,
                   public PSoloHandler,
                   public IMidiChannelTrack,
                   public IRecord
{
    CM_DECLARE_CLASS(MMidiTrack, MTrack)

    // `flags`.
    static constexpr uint16 kTransportRunning = 0x0010;
    static constexpr uint16 kMonitoring = 0x0040;
    static constexpr uint16 kRecordEditing = 0x0100;
    static constexpr uint16 kWriteAccessInRecord = 0x0200;
    static constexpr uint16 kReplaceLocked = 0x0400;
    static constexpr uint16 kDeactivating = 0x0800;

    // Engine event flags used on the output path.
    static constexpr uint32 kSentNow = 0x0010;
    static constexpr uint32 kKeepTime = 0x0040;
    static constexpr uint32 kChased = 0x0100;
    static constexpr uint32 kPreview = 0x0400;
    static constexpr uint32 kSentByTrack = 0x0800;

    // The storage filter: parts a store or restore leaves out (track presets,
    // duplicates).
    static constexpr uint32 kStoreNoChannel = 0x0040;
    static constexpr uint32 kStoreNoMidiChannel = 0x0100;
    static constexpr uint32 kStoreNoPatch = 0x0200;
    static constexpr uint32 kStoreNoInput = 0x0400;
    static constexpr uint32 kStoreDuplicating = 0x2000;
    static uint32 getStorageFilter();
    static void setStorageFilter(uint32 bits, bool on);

    // A chase pass keeps system-exclusive events up to this size.
    static constexpr int32 kMaxChaseSysex = 32;
    // The start of playback delivers the effects' output for this long.
    static constexpr double kStartSpan = 604800.0;

    // The registry's form: no ports, no channel.
    MMidiTrack();
    // With ports and a new channel.
    MMidiTrack(MRoot* root, const PConnectionInfo& output);
    // With ports and the given channel (the track takes over its reference).
    MMidiTrack(MRoot* root, const PConnectionInfo& output, PMidiChannel* channel);
    // The settings (MIDI channel, bank, patch, preset index); no ports, no
    // channel and locks of its own.
    MMidiTrack(const MMidiTrack& other);
    MMidiTrack& operator=(const MMidiTrack&) = delete;
    ~MMidiTrack() override;

    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;

    // ----- Storage -----
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The binary form: the MTrack part, the input routing, the MIDI channel,
    // the solo flags and the channel as an object.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    void storePreset(FAttributes& attributes);
    void restorePreset(FAttributes& attributes);
    // A preset object kept from loading meets the output device's preset
    // list: found there, its index becomes the track's preset index and the
    // object is dropped; not found, the device's current choice becomes the
    // index and the object keeps waiting. Nothing without a waiting object,
    // or while the device offers no preset list and choice.
    void resolvePreset();
    // The routing, bank and patch of another track.
    void copyFrom(const MMidiTrack& other);

    // ----- MTrack -----
    CmObject* getChannel() const override;
    PPort* getPort() override;
    PPort* getSecondPort() override;
    // Queues an event for output (the player's events, the chase's).
    bool queueEvent(PEvent* event) override;
    void resetQueue() override { stop(); }

    // ----- Project life -----
    void setRoot(MRoot* newRoot) { root = newRoot; }
    MRoot* getRoot() const { return root; }
    bool activate();
    bool deactivate();
    bool isActive() const { return active; }

    // ----- Queries -----
    PMidiChannel* getMidiChannelObject() const { return channel; }
    PMidiInput* getInputPort() const { return midiInput; }
    PMidiOutput* getMidiOutput() const { return midiOutput; }
    // The port of the channel's output stage; null without a channel.
    PMidiOutput* getOutputPort() const;
    int32 getMidiChannel() const { return midiChannel.load(); }
    int32 getBank() const { return bank; }
    int32 getPatch() const { return patch; }
    int32 getPresetIndex() const { return presetIndex; }
    void setPresetIndex(int32 index) { presetIndex = index; }
    // Bank and patch as read, without sending them (reading a track event).
    void setStoredPatch(int32 newBank, int32 newPatch)
    {
        bank = newBank;
        patch = newPatch;
    }
    UIntValue& getActivity() { return activity; }
    uint16 getFlags() const { return flags.load(); }
    bool isTrackMutedFlag() const { return (getTrackFlags() & kTrackQueueFlag) != 0; }
    const PConnectionInfo& getInputConnection() const { return inputConnection; }
    void setInputConnection(const PConnectionInfo& info) { inputConnection = info; }
    // The input port's live connection into the record (before storing and
    // on deactivation); an unconnected input keeps the record.
    void rememberInputConnection();

    // ----- Output, chase and patch -----
    void setBank(int32 number);
    void setPatch(int32 number);
    void sendPatch();
    void resetMidi();
    void sendSlice(const MMidiPlaySlice& slice);
    void advanceChannel(const MMidiPlaySlice& slice);
    void start();
    void sendHeldNoteOffs(double time);
    void flushNow();
    void endChase(double time);
    void locate(const MMidiPlaySlice& slice);
    void flushSysex(double time);
    void clearWriteAccessFlag() { flags.fetch_and(uint16(~kWriteAccessInRecord)); }
    void stop();
    void onTransportStop();
    void restartOutput();
    // ----- Audition, scrubbing and chase -----
    static constexpr uint32 kZeroLength = 0x0200;
    // A repeat of the last auditioned note this soon is not sent again.
    static constexpr double kAuditionRepeat = 0.15;
    // A note of the pitch just auditioned waits for the earlier note-off.
    static constexpr double kAuditionDelay = 0.01;
    // Scrubbed events leave this long after now.
    static constexpr double kScrubLead = 0.2;
    // The engine event of a document event in the context: the part's
    // transposition (wrapping at 128) and velocity shift (clamped), the
    // MIDI setup's length correction, the context's time offset unless
    // `noOffset`. Null for an event that is not audible or not MIDI.
    static PMidiEvent* createPlayEvent(MContext& context, MEvent* event, bool noOffset);
    // Plays an event an editor shows as a preview note; false when nothing
    // was sent.
    bool auditionEvent(MEvent* event, MContext* context, bool zeroLength);
    // The last auditioned note is the program's, shared by every track, so a
    // test that starts with a fresh track forgets what an earlier one played.
    static void forgetLastAuditionedForTesting();
    // Plays the events of the part (in the track's context) between the two
    // drag positions at the drag's speed; false when the part is outside.
    bool scrubPart(MContext* context, MEvent* part, double from, double to, bool forward, double speed,
                   bool prepare);
    // The controller state the audible parts that end before `time` leave.
    void chaseControllers(double time, MContext* context);

    // Auditioning sets the preview note; "Idle" stops it a second later.
    void setPreviewNote(int32 pitch, int32 velocity, double time);
    void stopPreviewNote();
    bool isPreviewOn() const { return previewOn; }
    int32 countChaseQueue();
    int32 countOutputQueue();
    const PMidiChaseState& getChannelStates() const { return channelStates; }

    // ----- Input, thru and routing -----
    void addReceiver(IMidiEventReceiver* receiver);
    void removeReceiver(IMidiEventReceiver* receiver);
    int32 onMidiEvent(std::intptr_t source, PMidiEvent* event) override;
    bool isRecordEnabled() const;
    bool isMonitorEnabled() const;
    bool isInputMonitored() const { return (flags & kMonitoring) != 0; }
    void setMonitor(bool on);
    void applyMonitor(bool on);
    void setRecordEnable(bool on);
    // Record enable gives the track a record context: input is echoed and
    // the record filter holds.
    void applyRecordEnable(bool on);
    bool hasRecordContext() const { return recording.load(); }
    void setMidiChannel(int32 channel);
    void chooseDefaultChannel();
    // Connects the input port to `port` (null: to nothing).
    void connectInput(PPort* port);
    // The channel's output stage to `destination` (null: to nothing).
    void setOutput(PPort* destination);
    void sendRecordedNoteOffs(int32 channel);
    void releaseRecordedNotes();
    void showDueActivity(double now);
    // The GUI thread takes what the input queued; each event with a
    // reference for the caller, in the order it arrived.
    std::vector<PMidiEvent*> takeInputEvents();
    // Where every track's drained input goes besides the recording, in the
    // order it arrived: a test looks (the program's receivers listen on the
    // input thread); the events are released after the call. Null: nowhere.
    using InputSink = void (*)(MMidiTrack& track, PMidiEvent* event, void* context);
    static void setInputSink(InputSink sink, void* context);

    // ----- Recording -----
    // IRecord: the transport's punch in and out, in running seconds.
    void punchIn(double time) override;
    void punchOut(double time) override;
    // A new part in the track event from `time`; false when the track
    // records already, has no record context or no track event.
    bool startRecord(double time);
    // Finishes the part: notes still held end at `time`; a part that holds
    // nothing goes without an undo step; the pass's commands go to the
    // project's shared record macro.
    bool stopRecord(double time);
    // One drained input event into the part (under `stateLock`).
    void recordInputEvent(PMidiEvent* event);
    // Held notes and the part grow up to `time` ("Idle", punch out).
    void processRecordedNotes(double time);
    MMidiPartEvent* getRecordPart() const { return recordPart; }
    // The existing part the next punch in records into (an editor's);
    // null records into a new part.
    void setRecordStartPart(MMidiPartEvent* part);
    MMidiPartEvent* getRecordStartPart() const { return recordStartPart; }
    // Some event of the record part carries the lock flag (this pass's own
    // events when recording into an existing part).
    bool hasLockedEvent() const;
    // The channel's record indicators go back to rest.
    void clearRecordActivity();
    // The manager of a recording in a looping cycle; null otherwise.
    MCycleRecordManager* getCycleRecordManager() const { return cycleRecordManager; }
    // A manager that is done leaves the track (under `stateLock`); it is
    // unregistered and released on the next "Idle", outside `stateLock`.
    void retireCycleRecordManager(MCycleRecordManager* manager);
    // Registers a new manager with its transport and releases retired ones;
    // never under `stateLock`.
    void serveCycleRecordManagers();
    std::size_t countRecordHeldNotes() const { return recordHeldNotes.size(); }
    // Stores a recorded note so that playback's transposition gives back the
    // pitch as played; a note-off takes the pitch of its note-on. `time` is
    // in project seconds; a null event forgets the notes seen so far.
    void compensateTranspose(MMidiEvent* event, double time, MMidiTrackEvent* trackEvent);
    void compensateTranspose(MMidiEvent* event, double time, MMidiTrackEvent* trackEvent,
                             ITransposeContext* context);

    // ----- PSoloHandler -----
    bool muteStateChanged(bool mute) override;
    bool soloStateChanged(bool solo) override;
    void setMute(bool mute);

    // ----- IMidiChannelTrack -----
    CmObject* getTrackObject() override { return this; }
    int32 getTrackMidiChannel() override
    {
        const int32 number = midiChannel.load();
        return number < 0 ? 0 : number;
    }
    // Any thread (the channel asks while thru and slices pass): a mirror.
    bool isTrackMuted() override { return mutedMirror.load(std::memory_order_acquire); }
    void addMidiReceiver(IMidiEventReceiver* receiver) override { addReceiver(receiver); }
    void removeMidiReceiver(IMidiEventReceiver* receiver) override { removeReceiver(receiver); }

    // The player that refills the tracks; installed by the MIDI player.
    using RefillRequest = void (*)(MMidiTrack& track);
    static void setRefillRequest(RefillRequest request);
    // The MIDI player takes active tracks of a project as its clients.
    using PlayerRegistration = void (*)(MMidiTrack& track, bool add);
    static void setPlayerRegistration(PlayerRegistration registration);
    // The player whose lock routing changes take before the track lock; set
    // by the MIDI player's start-up, not held.
    static void setPlayerLock(FLock* lock);

    // ----- Output connection and the default MIDI output -----
    // The record names the destination of the channel's output port.
    void updateConnectionInfo() override;
    // Connects the output to the destination the record names when the
    // registry knows it.
    bool connect() override;
    PPort* findRecordedDestination();
    // The ports a track can play to: the computer's MIDI outputs and those
    // the program publishes, the devices of the device manager and the MIDI
    // inputs of plug-ins. The program's inner devices that take MIDI in (the
    // time code reader, the channels, the tempo tapper) play nothing and are
    // left out.
    static PPortFilter destinationFilter();
    // The port a new track plays to: the remembered default when the registry
    // has it, else the first destination it knows (the computer's own first),
    // which is then remembered. Fills `connection` from the port; false
    // without one: the track is not connected then.
    static bool findDefaultMidiOutput(PConnectionInfo& connection);
    // The remembered default's port identifier; null or empty forgets it.
    static void setDefaultMidiOutput(const char8* id);
    static FString getDefaultMidiOutput();

    // ----- The preset object -----
    // The selected preset as stored, waiting for a device that takes it; the
    // track holds a reference.
    CmObject* getPresetObject() const { return presetObject; }
    void setPresetObject(CmObject* object);
    // A binary block holding a binary object archive of one object (the track
    // event's binary form). Reading takes at most `available` bytes; an object
    // that cannot be read leaves `object` null with the block consumed.
    static bool writePresetBlock(FStream& stream, CmObject* object);
    static bool readPresetBlock(FStream& stream, int64 available, CmObject*& object);

    // ----- Playback through the transpose track -----
    // createPlayEvent with the transpose context found by the caller (null:
    // none) and scratch points the caller keeps.
    static PMidiEvent* createPlayEvent(MContext& context, MEvent* event, bool noOffset,
                                       ITransposeContext* transpose, CmTArray<TransposePoint>& points);

    // Locks, for the player and the tests.
    FLock& getTrackLock() { return getQueueLock(); }
    FLock& getStateLock() { return stateLock; }

    // ----- Instrument tracks -----
protected:
    // The track plays through `made` from now on (it takes a reference of
    // its own); null leaves it without MIDI channel.
    void useChannel(PMidiChannel* made);
    // Makes "MIDI In" and "MIDI Out" when the track has none (a track read
    // from an archive is new).
    void ensurePorts();

private:
    friend class MCycleRecordManager;
    void setUpFields();
    void makePorts();
    void takeChannel(PMidiChannel* made);
    void dropChannel();
    // Puts an event out through the output port now.
    void sendNow(PMidiEvent* event);
    void sendToChannelOutput(PMidiEvent* event);
    void thruEvent(PMidiEvent* event);
    void drainInputQueue();
    void requestRefill();
    void countSent(const PMidiEvent& event);
    UValue* channelValue(int32 tag) const;
    static int32 runPhase();
    static FLock* playerLock();
    static double playPosition();
    MDataNode* recordNode() const;
    double toRecordTime(double time) const;
    double nextGridTime(double at) const;
    void takeThruHeldNotes(double position);
    void extendRecordPart(double localEnd);
    // Replace at punch out: events of `node` (whose time 0 lies at `base`)
    // in [from, to) go, a note reaching into it from before ends at `from`,
    // unlocked audible parts are searched in turn and go when left empty;
    // `recorded` is left alone. True when something changed.
    bool replaceRange(MDataNode* node, double base, MMacroCommand* macro, double from, double to,
                      MEvent* recorded);
    // Merge and Replace at punch out, in project seconds: the audible parts
    // that end inside [from, to) grow towards the next part (or `to`), then
    // every event of `recorded` lying in an unlocked audible part moves there.
    void extendPartsIntoRecording(MDataNode* parts, double from, double to, MMacroCommand* macro,
                                  MEvent* recorded);
    void moveRecordedIntoParts(MDataNode* parts, double from, double to, MMidiPartEvent* recorded,
                               MMacroCommand* macro);
    // The stored pitch of the note-on a note-off of `played` belongs to.
    uint8 takeTransposedPitch(int32 channel, uint8 played);

    MRoot* root = nullptr;
    bool active = false;

    // Input.
    FLock inputLock{"MMidiTrack input queue"};
    std::vector<PMidiEvent*> inputQueue;
    std::vector<IMidiEventReceiver*> receivers;
    FLock receiverLock{"MMidiTrack receivers"};
    PConnectionInfo inputConnection;
    PMidiInput* midiInput = nullptr;
    PMidiOutput* midiOutput = nullptr;
    PMidiChannel* channel = nullptr;
    UIntValue activity{0, 127};
    std::vector<PMidiEvent*> pendingActivity;
    double activityHoldUntil = -1.0;
    FLock stateLock{"MMidiTrack state"};
    std::atomic<bool> recording{false};
    std::atomic<bool> mutedMirror{false};

    // Record state, under `stateLock`.
    MMidiPartEvent* recordPart = nullptr;
    MMidiPartEvent* recordStartPart = nullptr;
    // In the record part's local time: where a replace step goes on from.
    double replaceFrom = 0.0;
    MMacroCommand* recordCommands = nullptr;
    std::vector<MMidiNote*> recordHeldNotes;
    MCycleRecordManager* cycleRecordManager = nullptr;
    std::vector<MCycleRecordManager*> retiredCycleRecordManagers;
    // Note-ons that arrived before the punch in and have not ended.
    std::vector<PMidiEvent*> thruHeldNotes;
    double recordStartTime = 0.0;
    bool preRecorded = false;
    // Recorded note-ons whose pitch compensation changed: the pitch as
    // played and as stored, for their note-offs.
    struct TransposedNote
    {
        int32 channel = 0;
        uint8 played = 0;
        uint8 stored = 0;
    };
    std::vector<TransposedNote> transposedNotes;

    // Output.
    PEventQueue chaseQueue;
    PMidiChaseState channelStates;
    // Notes sent and not ended, per channel and pitch; under the track lock.
    // `sounding` counts the open ones, which a note-off of their own ends. A
    // note that carries its length ends by itself where it goes (its
    // receiver makes the note-off): only the latest running-time end of such
    // notes is kept, so that a stop ends what still sounds and nothing that
    // ended before.
    std::array<uint8, 16 * 128> sounding{};
    std::array<double, 16 * 128> soundingUntil = noNotesUntil();
    static constexpr std::array<double, 16 * 128> noNotesUntil()
    {
        std::array<double, 16 * 128> none{};
        none.fill(-std::numeric_limits<double>::infinity());
        return none;
    }
    std::vector<PMidiEvent*> heldNotes; // note-ons sounding through thru
    // Read on the input and player threads, written on the GUI thread.
    std::atomic<uint16> flags{0};
    std::atomic<int32> midiChannel{0};
    int32 bank = -1;
    int32 patch = -1;
    int32 presetIndex = -1;
    double previewNoteTime = 0.0;
    int32 previewPitch = 0;
    bool previewOn = false;

    // ----- Recording: record modes, laps and snapping -----
public:
    // A recorded event into `node` (the record part's) with the Replace
    // handling of "replaceModeInEditors"; the node takes over the event's
    // reference, false leaves it with the caller. Under `stateLock`.
    bool insertRecordedEvent(MDataNode* node, MMidiEvent* event);
    // The older values of the event's controller (channel pressure, pitch
    // bend) on its channel starting in [from, to) go through
    // `recordCommands`; local times of `node`.
    void replaceControllerValues(MDataNode* node, double from, double to, MMidiEvent* event);
    // Every unlocked event of `node` starting in [from, to) goes through
    // `recordCommands`.
    void removeUnlockedEventsInRange(MDataNode* node, double from, double to);
    // Merge's last step: the recorded events lying between the track's
    // other parts move into new parts of their own, through `macro`.
    void mergeIntoGapParts(MMidiTrackEvent* trackEvent, MMidiPartEvent* part, MMacroCommand* macro);
    // 0 nothing pending, 1 a lap began with no note held, 2 with notes held.
    int32 getRecordPhase() const { return recordPhase; }
    // The cycle manager's wrap (under `stateLock`): the lap begins at the
    // left locator, unless the position updates saw it begin already.
    void beginCycleLap();
    // Whether playback of an event at `time` (project seconds) is left out
    // because a Replace recording overwrites it: before a punch in ahead,
    // or while recording into an editor's part with "replaceModeInEditors"
    // "All". Any thread; takes no lock of the track's.
    bool isSuppressedByRecording(double time);
    // The MIDI player's metronome hook: ahead of a Replace recording what
    // the track has queued goes, and its sounding notes end.
    void onMetronome();
    // Project seconds and the track node's domain.
    double recordSecondsToDomain(double seconds) const;
    double recordDomainToSeconds(double value) const;

private:
    // The lap step of the position update: the phase and the held notes
    // that belong to the new lap; `position` in the track node's domain.
    void startRecordLap(double position);
    // Overwrite: every event of the record part but the held notes that
    // starts after `at` or sounds at it past its middle goes (local time).
    void overwriteRecordedAfter(double at);
    // Overwrite at a lap's start: every event but the held notes goes.
    void clearRecordedExceptHeld();
    // With the setup's auto quantize a new note moves to the grid and keeps
    // where it was played as its origin.
    void autoQuantizeRecordedNote(MMidiNote* note);
    // Moves the record part's start back to the bar line at or before it,
    // or to the left locator, as the track event snaps recorded parts.
    void snapRecordPartStart(MMidiPartEvent* part);

    // What the recorded controllers last set, and when (local times of the
    // record part); apart from the output's `channelStates`, whose playback
    // would otherwise erase the record stamps.
    PMidiChaseState recordChannelStates;
    // Running time minus project time at the last position update.
    double lastRecordOffset = 0.0;
    int16 recordPhase = 0;
    // An early event went to the record start; later early ones follow.
    bool snappedToRecordStart = false;
    // Which of the two lap signals came first: the wrap from the cycle
    // manager or the offset change of a position update.
    bool lapSeenByWrap = false;
    bool lapSeenByOffset = false;
    // Held notes moved to the cycle start when their note-off came after
    // the wrap; the lap making leaves them in the record part.
    std::vector<MEvent*> cycleStartNotes;
    // The parts a Replace punch in locked and muted, each with a reference
    // and whether it was locked before.
    std::vector<std::pair<MEvent*, bool>> replaceLockedParts;
    // Mirrors of the record state for the player's threads.
    std::atomic<bool> hasRecordStartPart{false};
    std::atomic<bool> recordingIntoStartPart{false};
    friend class MMidiTrackEvent;

    CmObject* presetObject = nullptr;
    // Set while the base connects: it finds no port to connect by itself.
    bool connectingRecord = false;
};
