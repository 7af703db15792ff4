#pragma once
// The play-order engines: time transformers that make playback follow the
// arranger track's active chain. Installed in the transport's time
// transformer in place of the cycle transformer, they answer every question
// "which project time does this stretch of running (eternal) time cover" with
// project slices that walk through the chain's steps: a step plays its range,
// the next step follows, a Repeat Forever step repeats until left, and a stop
// is scheduled at the chain's end or after a Pause After Repeats item.
//
// The mapping is anchored: the origin is running time minus project time at
// the moment the mapping was (re)made, so the anchored step maps one to one
// and later steps follow it. A quantised jump lets the current material play
// on up to the switch point (a transition piece) before the pending step.
//
// TPlayOrderEngine holds the chain mapping; TPlayOrderTrackEngine adds the
// modes (none, chain, range: one cued range loops), the jump grid and the
// range bookkeeping.
//
// Threads: the GUI thread jumps, cues and syncs; the transport's tick and the
// players map, and the transport side reports boundaries, locates and cursor
// moves. The mapping state is one record, published in one of two slots:
// writers, one at a time under the engine's write lock, fill the other slot
// and publish it; readers count themselves in on the published slot and copy
// it, so nobody sees half a jump and the players never wait for a lock the
// GUI thread holds. The transport listener callbacks only raise flags that
// the GUI thread's idle call works off.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "transport/time/ttime.h"
#include "transport/transformer/ieternaltransformer.h"
#include "transport/transport/itransport.h"

#include <atomic>

class IPlayOrder;
class TGTransport;

class TPlayOrderEngine : public CmObject, public IEternalTransformer, public ITransport
{
    CM_DECLARE_CLASS_NO_RECORD(TPlayOrderEngine, CmObject)

    enum Mode : int32
    {
        kModeNone = 0,
        kModeChain = 1,
        kModeRange = 2,
    };
    // Where a jump takes effect.
    enum JumpGrid : int32
    {
        kGridNone = 0,
        kGrid4Bars = 1,
        kGrid2Bars = 2,
        kGrid1Bar = 3,
        kGrid1Beat = 4,
        kGridEnd = 5,
    };

    // Everything the mapping reads, replaced as a whole.
    struct State
    {
        double origin = 0.0; // running minus project time at the anchoring, seconds
        int32 committedStep = 0;
        bool cycleWasOn = false;
        int32 anchorStep = 0;
        int32 currentStep = 0;
        int32 pendingStep = -1;
        double transitionStart = 0.0;
        double transitionEnd = -1.0;
        double chainDuration = -1.0;
        // Range mode and the modes (the track engine's).
        int32 passEvent = 0;
        int32 currentEvent = 0;
        int32 nextEvent = 0;
        int32 requestedMode = kModeNone;
        int32 mode = kModeNone;
        double loopStart = 0.0;
        double loopEnd = 0.0;
        int32 committedPassEvent = 0;
        int32 committedNextEvent = 0;
    };

    // Listens to the global transport and becomes an idle client.
    explicit TPlayOrderEngine(IPlayOrder* playOrder);
    TPlayOrderEngine(const TPlayOrderEngine& other);
    TPlayOrderEngine& operator=(const TPlayOrderEngine&) = delete;
    ~TPlayOrderEngine() override;

    // CmObject and FUnknown.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // "Idle": the work the transport side left, then stops and re-jumps.
    bool notify(FMessage& message) override;

    // IEternalTransformer.
    tresult reset(bool force) override;
    int32 getChangeCount() override { return changeCount.load(); }
    bool getSlices(double from, double to, const TTimeDomain& domain, TProjectSlices& slices) override;
    double toProjectTime(double time, const TTimeDomain& domain) override;
    tresult locateTo(TTime& time) override;
    tresult boundaryReached() override;
    double getStartTime(const TTimeDomain& domain) override;
    double getEndTime(const TTimeDomain& domain) override;
    tresult cursorMoved(TTime& time) override;
    tresult fromProjectTime(TTime& time) override;
    bool advance() override;

    // ITransport: flags for the next idle call.
    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override { return true; }

    // ----- Engine operations (GUI thread) -----
    virtual bool isMapping() const;
    virtual bool hasMode() const { return enabled.load() != 0; }
    virtual void jumpToStep(int32 step, bool immediate);
    void syncToModel(bool keepPosition);

    // A consistent copy of the state; takes no lock.
    State getState() const;
    int32 getCurrentStep() const { return getState().currentStep; }
    int32 getPendingStep() const { return getState().pendingStep; }
    IPlayOrder* getPlayOrder() const { return playOrder; }

protected:
    // The mapped piece of the chain a time falls in.
    struct Piece
    {
        int32 step = 0;     // the step, or the event in range mode
        double start = 0.0; // in the asked domain
        double end = 0.0;
        bool transition = false;
        bool firstPass = false;
    };

    bool chainActive() const;
    int32 stepCount() const;
    int32 wrapStep(int32 step) const;
    bool isEndless(int32 step) const;
    void stepRangeSeconds(int32 step, double& start, double& end) const;
    bool stepHolds(int32 step, double seconds, bool endIncluded) const;

    // Chain mapping of one running time, from a copy of the state.
    double mapToProject(const State& state, double time, const TTimeDomain& domain, Piece& piece) const;
    void fetchStep(int32 step, const TTimeDomain& domain, Piece& piece) const;
    // The next piece: the next step, except that a Repeat Forever step stays.
    void advancePiece(const State& state, const TTimeDomain& domain, Piece& piece) const;
    virtual bool splitInterval(const State& state, double from, double to, const TTimeDomain& domain,
                               TProjectSlices& slices, bool pastStop) const;
    // The slices of `remaining` running time from project time `s` in
    // `piece` on; `advance` moves `piece` to the next one.
    template <class Advance>
    bool emitSlices(double from, double s, double remaining, Piece& piece, bool pastStop,
                    TProjectSlices& slices, Advance&& advance) const;
    bool splitChain(const State& state, double from, double to, const TTimeDomain& domain,
                    TProjectSlices& slices, bool pastStop) const;
    double mapRangeLoop(const State& state, double time, const TTimeDomain& domain, Piece& piece) const;

    // Seconds from `position` to the chain's end, plus `base`, less 0.001;
    // -1.0 when a Repeat Forever step lies on the way.
    double remainingChainTime(double position, double base, int32 step) const;
    // Also recomputes the chain duration in `state`.
    void setScheduledStop(State& state, double time) const;
    int32 findStepAt(double seconds) const;
    int32 findEventAt(double seconds) const;
    // The step after the one that holds the running time `cursor`.
    void advanceStep(State& state, double cursor) const;

    // Changes the state under the write lock and publishes it; the function
    // must not ask for the state itself.
    template <class Function>
    void modify(Function&& function);

    static TGTransport* transport();
    static double cursorTime();
    static double toDomain(double seconds, const TTimeDomain& domain);
    static double toSeconds(double value, const TTimeDomain& domain);
    static bool isSamples(const TTimeDomain& domain) { return domain.getType() == TTimeDomain::kSamples; }

    std::atomic<int32> enabled{1};
    IPlayOrder* playOrder = nullptr;
    std::atomic<int32> changeCount{0};
    // The two slots of the state and the one published; a writer waits for
    // the readers counted in on the slot it is about to fill.
    State slots[2];
    std::atomic<int32> published{0};
    mutable std::atomic<int32> slotReaders[2] = {0, 0};
    FLock writeLock{"PlayOrderState"};
    // Raised on the transport side, worked off at idle.
    std::atomic<bool> startedPending{false};
    std::atomic<bool> stoppedPending{false};
    std::atomic<bool> rejumpPending{false};
    std::atomic<bool> advanceOnIdle{false};
    // The scheduled stop the transport held when it stopped.
    std::atomic<double> stopTimeAtStop{-1.0};
};

class TPlayOrderTrackEngine : public TPlayOrderEngine
{
    CM_DECLARE_CLASS_NO_RECORD(TPlayOrderTrackEngine, TPlayOrderEngine)

    explicit TPlayOrderTrackEngine(IPlayOrder* playOrder);
    TPlayOrderTrackEngine(const TPlayOrderTrackEngine& other) = default;

    tresult reset(bool force) override;
    double toProjectTime(double time, const TTimeDomain& domain) override;
    tresult locateTo(TTime& time) override;
    tresult boundaryReached() override;
    double getStartTime(const TTimeDomain& domain) override;
    double getEndTime(const TTimeDomain& domain) override;
    tresult cursorMoved(TTime& time) override;
    tresult fromProjectTime(TTime& time) override;
    bool advance() override;
    bool notify(FMessage& message) override;

    bool isMapping() const override;
    bool hasMode() const override { return getState().mode != kModeNone; }
    void jumpToStep(int32 step, bool immediate) override;
    void cueEvent(int32 eventIndex, bool immediate);
    void syncToModel(bool keepPosition);
    // The switch point of the jump grid after `time` (seconds, in place);
    // false without a signature track or while the transport does not play.
    bool computeSwitchPoint(double& time, bool clampToRangeEnd) const;

    int32 getMode() const { return getState().mode; }
    int32 getCurrentEvent() const { return getState().currentEvent; }
    int32 getNextEvent() const { return getState().nextEvent; }
    int32 jumpGrid = kGridEnd;

protected:
    bool splitInterval(const State& state, double from, double to, const TTimeDomain& domain,
                       TProjectSlices& slices, bool pastStop) const override;

private:
    void activate(bool force);
    void baseJump(int32 step, bool immediate);
    void continueWithStep(bool keepPosition);
    void locateToStep(bool keepPosition);
    void locateToEvent(bool keepPosition);
    void eventRange(int32 index, double& start, double& end) const;
    void transportStarted();
    void transportStopped();
    static void locateTransport(double seconds);
};
