#pragma once
// The read-ahead of the engine. The audio thread never touches a disk: every
// audio channel plays from a time buffer that holds a window of decoded audio
// around the playback position, and recording channels write their files from
// the recorder's ring. QEBPreloadThread keeps those windows filled and lets the
// channels write what they recorded; six loader threads help it read.
//
// A pass walks the channels' buffers and then the recorder's extra ones,
// measures how much of each window is missing and makes a task for every
// buffer worth a disk access. The tasks far behind the worst one wait for a
// later pass; the others are handed out through one atomic index to the
// preload thread and the loaders. A pass hands its loaders a round through a
// word of each loader's own, so a round wakes only the loaders it needs; the
// last of them to finish hands the round back through one end word, which
// the pass's thread polls briefly and then sleeps on. Without running
// loaders (synchronous use, tests) the calling thread takes every task
// alone.
//
// A synchronous load (`loadAt`) fills every window whole. Asked for more
// than one thread while the loaders run, it takes the preload thread's place
// and hands the windows out to as many threads as asked (the caller and that
// many loaders less one, the only ones woken), so an offline render on N threads
// loads N channels at once; each window is still filled by one thread with
// the same reads, so what the buffers hold is the same.
//
// Pauses nest through a count kept under a monitor: `pause` returns only once
// no pass runs, and a pass of the preload thread starts only while the count
// is 0, so whoever paused may free what a pass would write. A synchronous
// load (`loadAt`) runs even while paused (the offline renderers load inside
// their own exclusive section), but never beside another pass; whether it
// may use the loaders is decided under the monitor as it begins, and
// stopping withdraws them there and waits for such a load to end before it
// meets the loaders itself.
//
// The threads run between `startThreads` and `stopThreads`. A system thread
// runs once, so every start makes new thread objects; the pause count, the
// meter and the lag belong to the long-lived object. Stopping pauses first,
// so the preload thread is out of its passes before the loaders are woken
// to leave; only then the preload thread ends.

#include "audio/preload/qebloadpace.h"
#include "base/object/cmobject.h"
#include "base/threads/fthread.h"
#include "platform/threads/monitor.h"
#include "platform/threads/wakeword.h"

#include <atomic>
#include <memory>
#include <vector>

class QEBPreloadThread;
class QEBTimeBuffer;

// What a pass reads of the engine around it. The engine's own host reads the
// root, the global transport, the mixer device and the recorder; tests put
// fakes in its place.
class IQebPreloadHost
{
public:
    virtual ~IQebPreloadHost() = default;

    // False while there is no root: a pass then does nothing.
    virtual bool hasEngine() = 0;
    // The engine's current sample position.
    virtual int64 getEnginePosition() = 0;
    // The engine's sample rate (the root's).
    virtual double getSampleRate() = 0;
    // Tells the plug-in stream prefetcher the engine time, once per pass.
    virtual void prefetchPlugins(double seconds) = 0;
    // The transport's state word: 0 idle or playing, 1 offline, 2 scrub.
    virtual int32 getTransportState() = 0;
    virtual bool isTransportRunning() = 0;
    // Nothing moves the engine's position by itself: the transport is
    // neither running nor asked to start. A host that cannot tell answers
    // false, and the passes go on.
    virtual bool isTransportAtRest() { return false; }
    // The scrub source's position in samples; false while there is none.
    virtual bool getScrubPosition(double& samples) = 0;
    // Seconds of the read-ahead window (the recorder's preload time).
    virtual double getPreloadTime() = 0;
    // The audio channels (when `channels`) and the preview channel write
    // what they recorded to their files; true when any of them wrote.
    virtual bool writeRecordedAudio(bool channels) = 0;
    // The preview channel's own read-ahead, when the preview is active.
    virtual void readAheadPreview() = 0;
    // The channels' time buffers (of channels with playback), then the
    // recorder's extra ones.
    virtual void collectTimeBuffers(std::vector<QEBTimeBuffer*>& buffers) = 0;
    // The smallest loaded end of the channels that neither record nor are
    // excluded from playback; false when there is no such channel.
    virtual bool getSmallestLoadedEnd(int64& end) = 0;
    // A punch-out task waits to be carried out.
    virtual bool isPunchOutPending() = 0;
    // The process timer's host time, for the recording pass's limit.
    virtual int64 getHostTimeNanos() = 0;
    // A millisecond clock, for the pass's duration.
    virtual int64 getMilliseconds() = 0;
};

// One read-ahead job of a pass.
class QebPreloadTask : public CmObject
{
    CM_DECLARE_CLASS(QebPreloadTask, CmObject)

public:
    QebPreloadTask() = default;
    QebPreloadTask(QEBTimeBuffer* buffer, int64 position, bool scrub, bool backward)
        : timeBuffer(buffer), position(position), scrub(scrub), backward(backward)
    {
    }

    // Tasks compare by their missing amounts.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;

    QEBTimeBuffer* timeBuffer = nullptr; // not owned
    int64 position = -1;                 // negative: the engine's current position
    bool scrub = false;
    bool backward = false;
    // A synchronous load's task: the whole window from `position`.
    bool wholeWindow = false;
    int32 missing = 0; // samples; shortfalls below 4096 count as 0
};

class QebLoaderThread : public Veltraxon::FThread
{
public:
    // `index` 0 to 5: a synchronous load on fewer threads leaves the higher ones idle.
    QebLoaderThread(QEBPreloadThread& owner, int32 index);

    int32 run() override;
    void requestTerminate() { terminate.store(true); }

private:
    QEBPreloadThread& owner;
    int32 index;
    std::atomic<bool> terminate{false};
};

class QEBPreloadThread
{
public:
    enum Mode : int32
    {
        kPlay = 0,   // at the engine's position
        kLoadAt = 1, // synchronous, at a given position
        kScrub = 2,  // at the scrub position, in its direction
    };
    enum TransportState : int32
    {
        kTransportIdle = 0,
        kTransportOffline = 1,
        kTransportScrub = 2,
    };

    static constexpr int32 kLoaderCount = 6;
    // How long the pass's thread polls for the end of a round before it sleeps.
    static constexpr int64 kRoundSpinNs = 20000;
    static constexpr int32 kPriority = 1;
    // The window starts this far before the position.
    static constexpr int64 kWindowLead = 2048;
    // Shortfalls below this are not worth a disk access.
    static constexpr int64 kMinMissing = 4096;
    // The step of a load while the shortfall is small.
    static constexpr int64 kSmallStep = 8192;
    // The seconds of a load while the shortfall is large.
    static constexpr double kLargeStepSeconds = 1.3;
    // The meter's window is the preload window less this.
    static constexpr int64 kMeterReserve = 6144;
    static constexpr int64 kRecordingPassLimitNanos = 500000000;
    static constexpr double kMaxLag = 2.5;
    static constexpr int32 kPausedSleepMs = 50;
    static constexpr int32 kIdleSleepMs = 30;
    static constexpr int32 kBusySleepMs = 4;
    static constexpr int32 kQuietSleepMs = 10;
    // A thread at rest passes again after this even when nobody woke it.
    static constexpr int32 kRestWaitMs = 1000;

    struct Window
    {
        int64 start = 0;
        int64 end = 0;
    };

    // A null host reads the engine (QebPreloadEngineHost).
    explicit QEBPreloadThread(IQebPreloadHost* host = nullptr);
    QEBPreloadThread(const QEBPreloadThread&) = delete;
    QEBPreloadThread& operator=(const QEBPreloadThread&) = delete;
    // Stops the threads first.
    virtual ~QEBPreloadThread();

    // The program's one preload thread, made on first use.
    static QEBPreloadThread& instance();

    IQebPreloadHost& getHost() const { return *host; }

    // ----- Threads -----
    // Stops what still runs, then starts six loaders and the preload thread.
    // False, with nothing left running, when a thread could not be made.
    bool startThreads();
    // Pauses, wakes the loaders (which leave at once),
    // ends the preload thread and resumes.
    void stopThreads();
    bool isRunning() const { return runner != nullptr; }
    // A loader waits here before its first round: true once every thread
    // was made, false when the start failed and the loader is to leave.
    bool waitForLoaderStart();

    // ----- Pauses (any thread) -----
    // Returns once no pass runs; until the matching resume no pass of the
    // preload thread starts. Nests.
    void pause();
    // A resume without a pause is ignored.
    void resume();
    bool isPaused() const { return pauseCount.load() > 0; }
    int32 getPauseCount() const { return pauseCount.load(); }

    // Holds the preload thread out of its passes for a scope, for changes to
    // what a pass walks (the mixer's channels, the recorder's buffers).
    class PauseGuard
    {
    public:
        explicit PauseGuard(QEBPreloadThread& thread = instance()) : thread(thread) { thread.pause(); }
        ~PauseGuard() { thread.resume(); }
        PauseGuard(const PauseGuard&) = delete;
        PauseGuard& operator=(const PauseGuard&) = delete;

    private:
        QEBPreloadThread& thread;
    };

    // ----- Passes -----
    // One pass of the preload thread's kind (modes 0 and 2) at `position`
    // (negative: the engine's); answers the milliseconds its loop sleeps
    // after it. `threads` is a synchronous pass's (loadAt).
    int32 pass(int64 position, int32 mode, bool backward, int32 threads = 1);
    // A synchronous pass in mode 1 at `position`: on the caller's thread,
    // and with `threads` above 1 and the loaders running, on up to that many
    // threads. Returns once every window is filled.
    void loadAt(int64 position, int32 threads = 1);
    // The same, but only when a buffer has less than half its window loaded
    // ahead of `position` (or does not hold it): an offline render stepping
    // block by block loads in large pieces. True when it loaded.
    bool loadWhenLow(int64 position, int32 threads = 1);
    // An offline render's loads beside its blocks: on more than one thread
    // with the loaders running, a window with less than three quarters
    // loaded ahead of `position` is filled by `threads` - 1 loaders (at least
    // one) while the caller renders on. Once a window has less than a
    // quarter ahead the caller fills the windows no loader has begun; it
    // waits for one a loader is filling only when a window has less than two
    // blocks of `frames` ahead, or before it starts the next such load.
    // The windows are filled
    // with the same reads as by `loadAt` at the same position, so the blocks
    // read the same samples; the engine's blocks only read what a window
    // held before the load began, which a fill in the ring never takes
    // away. Where that cannot be or gains nothing (one thread, one usable
    // processor, no loaders, a window too short for two blocks), as
    // `loadWhenLow`. Where loading beside measured no clear gain over
    // loading in turn on the caller alone (QebLoadPace: on a machine whose
    // every processor is busy a woken loader takes the render's), the
    // windows are loaded in turn, as `loadWhenLow` on one thread does. True
    // when it started or ran a load.
    // Never on the audio thread: the online read-ahead is the preload
    // thread's.
    bool loadAhead(int64 position, int32 frames, int32 threads);
    // Finishes a load `loadAhead` left running: fills the windows no loader
    // has begun, then waits for those being filled; at once when none runs.
    // On the thread that started it, before the windows or the channels
    // change and before the render's pause ends; stopping the threads does
    // it too.
    void finishLoadAhead();
    bool isLoadingAhead() const { return aheadPending.load(); }
    // How `loadAhead` loads now and what it measured (the render's thread).
    const QebLoadPace& getLoadPace() const { return loadPace; }
    void setLoadPacing(QebLoadPace::Mode mode) { loadPace.setMode(mode); }
    // Offline, a synchronous load at seconds × rate; otherwise waits (at most
    // 1000 ms) until every playing channel has loaded up to `seconds`.
    // False when the wait ran out.
    bool waitForPreload(double seconds);

    // ----- Rest -----
    // While the transport is at rest and a pass found nothing to fill, write
    // or punch out, the preload thread sleeps until `wake` (or the rest
    // wait). Whatever changes the work of a pass wakes it: the transport's
    // start, stop, locate and states (through the audio device), a channel's
    // new playback or buffer size, record arming, and the end of every pause
    // (the channel set, the recorder's buffers).
    void wake();
    // The program's preload thread, when there is one.
    static void wakeInstance();
    bool wasLastPassAtRest() const { return lastPassAtRest.load(std::memory_order_relaxed); }
    // The wakes so far, for tests of who wakes the thread.
    uint32 getWakeCount() const { return wakes.load(); }
    // Milliseconds a thread at rest waits unwoken; negative: until woken
    // (tests, where only the wakes may end a rest).
    void setRestWait(int32 milliseconds) { restWaitMs.store(milliseconds); }

    // ----- Published values (any thread) -----
    float getPeakLoad() const { return peakLoad.load(std::memory_order_relaxed); }
    bool isOverloaded() const { return overload.load(std::memory_order_relaxed); }
    // The display's tests set what a pass would publish.
    void setPeakLoad(float load) { peakLoad.store(load, std::memory_order_relaxed); }
    void setOverloaded(bool state) { overload.store(state, std::memory_order_relaxed); }
    // Seconds by which the last pass lagged while the transport ran.
    double getLag() const { return lag.load(std::memory_order_relaxed); }

    // ----- The arithmetic of a pass -----
    // preload time × rate, truncated; never below 0.
    static int64 preloadSamplesFor(double seconds, double rate);
    // The window around `base` (the position, plus the buffer's offset).
    static Window computeWindow(int64 base, int64 preloadSamples, bool backward);
    // What of the window the loaded range [loadedStart, loadedEnd) lacks;
    // below kMinMissing it is 0.
    static int64 computeMissing(const Window& window, bool loaded, int64 loadedStart, int64 loadedEnd);
    // The load of a gap against the preload window (0 to 1).
    static float loadOfGap(int64 gap, int64 preloadSamples);

    // A loader's side of a round: waits until it is handed one after the
    // round `seen` and answers its number; then, once its tasks are done,
    // hands it back.
    uint32 awaitRound(int32 loader, uint32 seen);
    void endRound(uint32 round);

    // Runs one task (a loader, the preload thread, or a test).
    void runTask(QebPreloadTask& task);
    // Takes tasks of the current pass until none is left; the preload thread
    // also watches the recording pass's time limit. A synchronous pass is
    // neither paused nor aborted, and `loader` (0 to 5, -1 for the thread
    // that runs the pass) takes part only when the pass asked for it.
    void takeTasks(bool preloadThread, int32 loader = -1);
    // Records a gap of the current pass.
    void meter(int64 gap, bool overrun);

    // What the last pass did, for tests.
    int32 getLastTaskCount() const { return lastTaskCount.load(std::memory_order_relaxed); }
    bool wasLastPassRecording() const { return lastPassRecording.load(std::memory_order_relaxed); }
    int64 getPassCount() const { return passCount.load(std::memory_order_relaxed); }

protected:
    // Starts one of the threads; false when the system refused it.
    virtual bool startThread(Veltraxon::FThread& thread);

private:
    class Runner;
    friend class Runner;

    enum LoaderStart : int32
    {
        kLoadersWaiting,
        kLoadersGo,
        kLoadersLeave,
    };
    void decideLoaderStart(LoaderStart decision);

    bool beginPass(bool synchronous);
    // The synchronous pass's tasks on the loaders and the caller.
    void loadInParallel(const std::vector<QEBTimeBuffer*>& buffers, int64 position, int32 threads);
    void endPass();
    // Hands the running pass's tasks to the first `count` loaders; then waits
    // until they are done (at once for no loaders).
    void startRound(int32 count);
    void awaitRoundEnd();
    // Starts the loaders on every window at `position` and returns while
    // they fill; false (nothing started) when the loaders cannot serve.
    bool beginLoadAhead(int64 position, int32 threads);
    // The smallest number of frames any window holds from `position` on: 0
    // for a window that does not hold `position`; -1 without windows.
    int64 smallestAhead(const std::vector<QEBTimeBuffer*>& buffers, int64 position) const;
    int32 runLoop(Runner& runner);
    int64 windowBase(const QebPreloadTask& task);
    void loadWindowAt(QEBTimeBuffer& buffer, int64 position);
    void clearQueue();

    std::unique_ptr<IQebPreloadHost> ownHost;
    IQebPreloadHost* host;

    // The pause count and the running pass, under the monitor; the count is
    // also read without it inside a pass.
    Platform::Monitor monitor;
    std::atomic<int32> pauseCount{0};
    bool passRunning = false;
    LoaderStart loaderStart = kLoadersWaiting;
    // The loaders may serve a synchronous load: from a complete start until
    // stopping begins.
    bool loadersServe = false;
    // Taken from it as the running pass began.
    bool passMayUseLoaders = false;

    std::atomic<bool> abortPass{false};
    std::atomic<bool> overloadNow{false};
    std::atomic<float> currentLoad{0.0f};
    std::atomic<bool> overload{false};
    std::atomic<float> peakLoad{0.0f};
    std::atomic<double> lag{0.0};

    // Set before a round is handed out, read by every thread of the pass.
    std::vector<QebPreloadTask*> queue;
    std::atomic<int32> nextTask{0};
    // Tasks of the running pass that have ended.
    std::atomic<int32> doneTasks{0};
    // A load that `loadAhead` began runs on the loaders; only its caller
    // ends it.
    std::atomic<bool> aheadPending{false};
    // Whether `loadAhead` loads beside the blocks or in turn with them.
    QebLoadPace loadPace;
    int64 passPreloadSamples = 0;
    double passRate = 44100.0;
    bool passTransportRunning = false;
    bool passSynchronous = false;
    // The loaders that take tasks in this pass.
    int32 passLoaders = kLoaderCount;
    bool recordingPass = false;
    int64 passStartNanos = 0;

    struct Rounds;
    std::unique_ptr<Rounds> rounds;
    std::vector<QebLoaderThread*> loaders;
    Runner* runner = nullptr;

    std::atomic<int32> lastTaskCount{0};
    std::atomic<bool> lastPassRecording{false};
    std::atomic<int64> passCount{0};

    // Counts the wakes; a thread at rest sleeps on it.
    Platform::WakeWord restWake;
    std::atomic<uint32> wakes{0};
    std::atomic<bool> lastPassAtRest{false};
    std::atomic<int32> restWaitMs{kRestWaitMs};

    static inline std::atomic<QEBPreloadThread*> theInstance{nullptr};
};
