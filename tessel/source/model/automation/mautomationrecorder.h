#pragma once
// MAutomationRecorder, the program's one automation recorder: it writes
// automation while the user moves parameters and the transport runs.
//
// It follows the global transport (as a listener), the project list and the
// active project's storage, and is an idle client of the controller while
// at least one automation node is active. A touched parameter of a track
// whose write switch is on starts a write pass on its lane (the write state
// below); releasing it ends the pass; everything written between the first
// punch-in and the last punch-out becomes one undo step "Write Automation",
// and the document's action processor stays locked while any pass runs.
//
// Threads. Parameter changes, commands, project notices and the idle pass run
// on the GUI thread. Transport notices come from the transport's timer
// thread: they only store their positions and flags in atomics, in the order
// they came; the next idle pass takes them up and does every punch, chase and
// document change. The recorder lock (recursive) guards the writing list and
// every write state; writing, advancing and ending a pass nest under it.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "model/events/mevent.h"
#include "model/root/iproject.h"
#include "transport/transformer/ieternaltransformer.h"
#include "transport/transport/itransport.h"

#include <atomic>
#include <vector>

class FAttributes;
class GPreferenceValue;
class MAutomationSnapshotSet;
class MAutomationTrack;
class MAutomationTrackEvent;
class MMacroCommand;
class MParamEvent;
class MRoot;
class PAutomationCurve;
class PDeviceNode;
class UValue;

// What the recorder reads of the transport. The program installs the global
// transport's at start-up; tests install a scripted one.
class IRecorderTransport
{
public:
    virtual ~IRecorderTransport() = default;
    // The requested state is "play" (3).
    virtual bool isRunning() = 0;
    // The transport position in seconds.
    virtual double getPosition() = 0;
    // The cursor time: the transport's running (continuous) seconds.
    virtual double getCursorTime() = 0;
    // A running time mapped into project seconds through the time transformer.
    virtual double toProjectTime(double running) = 0;
    // The project pieces of a running interval; false when there are none.
    virtual bool getSlices(double from, double to, TProjectSlices& slices) = 0;
    // The locators in seconds.
    virtual void getLocators(double& left, double& right) = 0;
    virtual bool addListener(ITransport* listener) = 0;
    virtual bool removeListener(ITransport* listener) = 0;
};

// The record of one write pass on a lane; the lane holds the pointer, the
// recorder deletes it at the end of the pass.
struct MAutomationWriteState
{
    enum Flags : uint32
    {
        kTrimPass = 0x1,
        kTrimStopped = 0x2,
        kReleased = 0x4,
        // The lane had no points: the value before the punch-in is its value.
        kNoPriorPoints = 0x8,
        kVirgin = 0x10,
        kAdvanced = 0x20,
        kBackwards = 0x40,
        kEndedByCaller = 0x80,
    };

    MAutomationWriteState(double punchInTime, double punchInValue);
    ~MAutomationWriteState();
    MAutomationWriteState(const MAutomationWriteState&) = delete;
    MAutomationWriteState& operator=(const MAutomationWriteState&) = delete;

    // Points are held by the lane's point list; none of these pointers owns.
    MParamEvent* current = nullptr;
    MParamEvent* hold = nullptr;
    MParamEvent* returnPoint = nullptr;
    MParamEvent* committedHold = nullptr;
    MMacroCommand* command;
    int32 lastWriteTime = 0;
    std::vector<std::pair<MParamEvent*, float>> trimmedPoints;
    PAutomationCurve* trimCurve = nullptr;
    double trimOffset = 0.0;
    double punchInTime;
    double punchInValue;
    double punchOutTime = -1.0;
    double lastPriorPoint = -1.0;
    double coveredStart = 0.0;
    double coveredEnd = 0.0;
    uint32 flags = 0;
};

class MAutomationRecorder : public CmObject,
                            public ITransport,
                            public Veltraxon::IProjectNotification,
                            public Veltraxon::IProjectStorageNotification
{
    CM_DECLARE_CLASS_NO_RECORD(MAutomationRecorder, CmObject)

    enum WriteMode : int32
    {
        kTouch = 0,
        kLatch = 1,
        kCrossOver = 2,
    };
    // Fill options, the same bits in the once and always sets.
    enum FillBits : uint16
    {
        kFillToPunch = 1,
        kFillToStart = 2,
        kFillToEnd = 4,
        kFillLoop = 8,
        kFillGaps = 16,
    };
    // Parameter categories, the bits of the suspend masks.
    enum Category : uint16
    {
        kVolume = 1,
        kPan = 2,
        kMute = 4,
        kEq = 8,
        kSends = 16,
        kInserts = 32,
        kOthers = 64,
        kAllCategories = 65535,
    };
    // The state word.
    enum StateBits : uint32
    {
        kPunchOutPending = 0x1,
        kPassesRunning = 0x2,
        kPreviewMode = 0x4,
        kPreviewSuspended = 0x8,
        kTouchCollectAssistant = 0x10,
        kPunchOnPlay = 0x20,
        kAutoPunch = 0x40,
        kUseVirginTerritories = 0x100,
        kTrimUpdatePending = 0x200,
        kLocated = 0x800,
        kJustStopped = 0x1000,
    };
    // Per-lane attributes.
    static constexpr uint32 kOldValueId = fourCharId("OldV");
    static constexpr uint32 kPreviewValueId = fourCharId("PrvV");
    static constexpr uint32 kTouchStartId = fourCharId("ACur");
    static constexpr uint32 kTrimCreatedId = fourCharId("crea");
    // Suspend masks in a project root.
    static constexpr uint32 kExcludeReadId = fourCharId("excR");
    static constexpr uint32 kExcludeWriteId = fourCharId("excW");
    // Change codes of its deferred notices.
    static constexpr int32 kSettingsChanged = 1;
    static constexpr int32 kSnapshotsChanged = 1000;
    // The reduction preference.
    static constexpr int32 kReductionTag = 1000;
    // The held lane bit: not written again until its parameter is released.
    static constexpr uint32 kHeld = 0x20;
    // A lane that the idle pass does not advance.
    static constexpr uint32 kNoIdleAdvance = 0x100;
    static constexpr double kDefaultReturnTime = 0.033;
    // The undo title of a pass.
    static constexpr const char16* kWriteAutomationTitle = u"Write Automation";

    // The one recorder.
    static MAutomationRecorder& instance();

    MAutomationRecorder();
    // Settings, state and the three lane lists; no listener registrations.
    MAutomationRecorder(const MAutomationRecorder& other);
    MAutomationRecorder& operator=(const MAutomationRecorder&) = delete;
    ~MAutomationRecorder() override;

    // The two project interfaces; the transport side is not queryable.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "dropOutMode", "fill", "returnTime", "reductionLevel", "maxSnapShots",
    // "previewGrouping"; only "dropOutMode" is read back.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // "Idle" runs the idle pass.
    bool notify(FMessage& message) override;

    // ----- Start-up -----
    // The transport the recorder reads; not held. Null: the global one.
    static IRecorderTransport* setTransport(IRecorderTransport* transport);
    IRecorderTransport* getTransport() const;
    // What the start-up record does: settings client, project listener, the
    // reduction preference when a preference manager exists.
    void startUp();
    void shutDown();
    // Activations by the automation nodes; the first registers the transport
    // listener and the idle client, the last removes them and empties the
    // lane lists.
    void activate(bool on);
    int32 countActivations() const { return activations; }
    // Ends every pass without fill and starts afresh: the settings at their
    // initial values, no lanes, no pending transport notice. Registrations
    // are kept.
    void reset();

    // ----- Settings -----
    int32 getWriteMode() const { return writeMode; }
    void nextDropOutMode();
    void setFillOnce(uint16 bits, bool on);
    void setFillAlways(uint16 bits, bool on);
    // 1 always, -1 once, 0 off.
    int32 getFillState(uint16 bit) const;
    void toggleFill(uint16 bit);
    uint16 getFillOnce() const { return fillOnce; }
    uint16 getFillAlways() const { return fillAlways; }
    bool isWriteSuspended(uint16 mask) const { return (writeSuspend & mask) != 0; }
    bool isReadSuspended(uint16 mask) const { return (readSuspend & mask) != 0; }
    uint16 getWriteSuspendMask() const { return writeSuspend; }
    uint16 getReadSuspendMask() const { return readSuspend; }
    void setSuspended(uint16 mask, bool reading, bool on);
    void setUseVirginTerritories(bool on);
    bool usesVirginTerritories() const { return (stateWord & kUseVirginTerritories) != 0; }
    void setTouchCollectAssistant(bool on);
    void setPunchOnPlay(bool on);
    void setAutoPunch(bool on);
    int32 getMaxSnapshots() const { return maxSnapshots; }
    void setMaxSnapshots(int32 count);
    double getReturnTime() const { return returnTime; }
    uint32 getStateWord() const { return stateWord; }
    // The next idle pass re-evaluates the trim lanes.
    void markTrimUpdatePending() { stateWord |= kTrimUpdatePending; }
    bool isTrimUpdatePending() const { return (stateWord & kTrimUpdatePending) != 0; }
    double getStopPosition() const { return stopPosition; }
    bool isPreviewMode() const { return (stateWord & kPreviewMode) != 0; }

    // The reduction preference's range: 0 to 500 for the level 0 to 1.
    static int32 reductionLevelToPreference(double level);
    static void applyReductionPreference(UValue* value, int32 direction);

    // ----- Queries -----
    // The category bit of the lane's parameter; -1 when its parameter or
    // device is unknown (never suspended).
    int32 getCategory(MAutomationTrackEvent* track, PDeviceNode* device = nullptr, int32 tag = -1) const;
    bool isExcludedFromWrite(MAutomationTrackEvent* track, PDeviceNode* device = nullptr,
                             int32 tag = -1) const;
    bool isExcludedFromRead(MAutomationTrackEvent* track) const;
    bool followsAutomation(MAutomationTrackEvent* track) const;
    // May the lane's value be read out to its device (idle read-out, chase).
    bool mayStartReading(MAutomationTrackEvent* track) const;
    // Does the lane play back.
    bool isReading(MAutomationTrackEvent* track) const;

    // ----- Notices -----
    bool parameterChanged(MAutomationTrack* owner, double time, UValue* parameter);
    void writeSwitchChanged(MAutomationTrack* owner, bool on);
    bool writeValueAt(MAutomationTrackEvent* track, double time, float value, bool isStart, bool isEnd);
    void trackRemoved(MAutomationTrackEvent* track);

    // ----- ITransport (timer thread: atomics only) -----
    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime& left, const TTime& right) override;

    // ----- Project notices -----
    void projectActivated(Veltraxon::IProject2* project) override;
    void projectDeactivated(Veltraxon::IProject2* project) override;
    void projectAdded(Veltraxon::IProject2* project) override;
    void projectRemoved(Veltraxon::IProject2* project) override;
    tresult canCloseProject(Veltraxon::IProject2* /*project*/) override { return 0; }
    void projectWillSave(Veltraxon::IProject2* project) override;

    // ----- The idle pass and the punches -----
    void onIdle();
    // Project seconds of a running time; ends every pass at a jump.
    double mapTime(double running);
    void punchOut(MAutomationTrackEvent* track, bool withFill, double time);
    void punchOutAll();
    void punchInVolume(double time, MAutomationTrack* owner);

    // ----- The write pass -----
    MAutomationWriteState* beginPass(MAutomationTrackEvent* track, double time, double value);
    void writeValue(MAutomationTrack* owner, MAutomationTrackEvent* track, double time, int32 tag,
                    float value, bool isStart);
    void advance(MAutomationTrackEvent* track, double time, bool final);
    void endPass(MAutomationTrackEvent* track, bool withFill);
    // The value of the existing curve at a time (seconds), as the write logic
    // sees it.
    bool valueAt(MAutomationTrackEvent* track, double time, double& value, PAutomationCurve* curve = nullptr);
    bool getFillRange(MAutomationTrackEvent* track, MAutomationWriteState* state, double& start, double& end,
                      double& value, uint16& bits);
    // Writes the value over [start, end] (seconds; -1 open); null for nothing.
    MMacroCommand* buildFillCommand(MAutomationTrackEvent* track, double start, double end, double value);
    void rememberOldValue(MAutomationTrackEvent* track);
    void restoreOldValue(MAutomationTrackEvent* track);
    // Track times (in the lane's domain).
    double timeBefore(MAutomationTrackEvent* track, double time) const;
    double returnPosition(MAutomationTrackEvent* track, double time, bool backwards) const;
    double secondsBetween(MAutomationTrackEvent* track, double from, double to) const;
    double toTrackTime(MAutomationTrackEvent* track, double seconds) const;
    double toSeconds(MAutomationTrackEvent* track, double trackTime) const;

    // ----- Preview -----
    // On only while nothing is written; off takes every lane out of preview.
    void setPreviewMode(bool on);
    bool setPreview(MAutomationTrackEvent* track, bool on);
    bool setPreviewSuspended(bool on);
    // The idle pass's step for the lanes in preview, at project time t.
    void followPreviews(double t);
    // Writes the previewed values at a time (negative: the transport
    // position): a whole pass each while stopped, running passes otherwise.
    bool punchPreview(double time);
    // The snapshot data of the preview ("data": "devPath", "tag", "value"),
    // one reference for the caller; null when empty or any lane is in trim.
    FAttributes* captureSnapshotData();

    // ----- Trim -----
    // Lanes in trim shift the existing automation by the control's distance
    // from its centre, in the parameter's plain units.
    void updateTrimTracks();
    void setTrim(MAutomationTrackEvent* track, bool on);
    void collectTrimParameters(MAutomationTrack* owner, std::vector<MAutomationTrackEvent*>& list);
    bool writeTrim(MAutomationTrackEvent* track, double time, UValue* parameter, bool isStart, bool cross);
    bool trimRange(MAutomationTrackEvent* track, UValue* parameter, bool isStart);
    void applyTrim(MAutomationTrackEvent* track, bool temporary, double offset, double start, double end);
    bool endTrimPass(MAutomationTrackEvent* track, double time);
    // Points of the trimmed curve outside 0..1 clipped to the limit, with
    // exact crossings; null when every point is inside.
    MMacroCommand* clipTrimmedCurve(MAutomationTrackEvent* track, double from);
    void clearTrimOffset(MAutomationTrackEvent* track);

    // ----- Lists -----
    FLock& getLock() { return lock; }
    int32 countWriting() const { return static_cast<int32>(writing.size()); }
    bool isWriting(MAutomationTrackEvent* track) const;
    const std::vector<MAutomationTrackEvent*>& getPreviewTracks() const { return previewTracks; }
    const std::vector<MAutomationTrackEvent*>& getTrimTracks() const { return trimTracks; }
    MMacroCommand* getPassCommand() const { return passCommand; }
    MAutomationSnapshotSet* getSnapshotSet() const { return snapshots; }
    // Takes a reference of the set (and trims it to the maximum).
    void setSnapshotSet(MAutomationSnapshotSet* set);

    // How many passes ended with the busy cursor shown (more than 250 points).
    int32 countBusyPasses() const { return busyPasses; }

    // Takes up the notices the transport left, in the order they came (the
    // idle pass does this first).
    void takeTransportNotices();
    bool hasPendingNotices() const { return static_cast<int32>(noticeSequence.load() - takenNotices) > 0; }

private:
    void applyStop(double position);
    void applyStart(double position);
    void applyLocate(double seconds);
    void autoPunch();
    void refreshReading();
    void commitPassCommand(MRoot* root);
    void leaveWriting(MAutomationTrackEvent* track);
    void setStateBit(uint32 bit, bool on);
    void announce() { deferChanged(kSettingsChanged); }
    MRoot* rootOf(MAutomationTrackEvent* track) const;
    void insertPoint(MAutomationWriteState* state, MAutomationTrackEvent* track, MParamEvent* point);
    void removePoint(MAutomationWriteState* state, MAutomationTrackEvent* track, MParamEvent* point);
    void movePoint(MAutomationTrackEvent* track, MParamEvent* point, double position, float value);
    void takeOutOfList(MAutomationTrackEvent* track, MParamEvent* point);
    bool isContinuous(MAutomationTrackEvent* track) const;
    // Sets a parameter for the recorder's own reasons (a restored or centred
    // value): the change it reports back is passed on, never recorded.
    void setParameter(UValue* parameter, float normalized);
    double toPlain(MAutomationTrackEvent* track, double normalized) const;
    double toNormalized(MAutomationTrackEvent* track, double plain) const;
    void setPointValue(MAutomationTrackEvent* track, MParamEvent* point, float value);

    // Settings.
    int32 writeMode = kTouch;
    uint16 fillOnce = 0;
    uint16 fillAlways = 0;
    uint16 writeSuspend = 0;
    uint16 readSuspend = 0;
    double returnTime = kDefaultReturnTime;
    int32 maxSnapshots = -1;

    // Run-time state.
    int32 activations = 0;
    std::vector<MAutomationTrackEvent*> writing;
    std::vector<MAutomationTrackEvent*> trimTracks;
    std::vector<MAutomationTrackEvent*> previewTracks;
    MMacroCommand* passCommand = nullptr;
    MRoot* passRoot = nullptr;
    double stopPosition = -1.0;
    double positionOffset = 0.0;
    double lastTransportTime = 0.0;
    double lastProjectTime = 0.0;
    MAutomationSnapshotSet* snapshots = nullptr;
    uint32 stateWord = 0;
    int32 busyPasses = 0;
    int32 settingParameter = 0;

    // Transport notices, each with the sequence number of its arrival.
    std::atomic<uint32> noticeSequence{0};
    std::atomic<uint32> stopNotice{0};
    std::atomic<uint32> startNotice{0};
    std::atomic<uint32> locateNotice{0};
    std::atomic<double> stopNoticePosition{0.0};
    std::atomic<double> startNoticePosition{0.0};
    std::atomic<double> locateNoticePosition{0.0};
    uint32 takenNotices = 0;
    // Locates counted as they come, and the count a stop saw: two locates
    // after a stop chase although only the newest one's position is kept.
    std::atomic<uint32> locateCount{0};
    std::atomic<uint32> locatesAtStop{0};
    uint32 takenLocates = 0;

    FLock lock;
};
