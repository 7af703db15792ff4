#pragma once
// The audio track's channel. Its source is a track operator, which reads the
// channel's playback stream once per block: the stream is the channel's time
// buffer, filled ahead of the engine by the preload threads from a loader and
// read on the audio thread without a lock. The channel also records: the
// recorder arms it, starts it at a transport time and stops it at another,
// and each preload pass hands it what the recorder ring of its input bus
// holds for it. Without a record folder the take is kept in memory, where
// tests read it.
//
// Where the input of a transport time lies in the ring: the ring is stamped
// with engine positions, and its record offset is the engine position minus
// the timeline position of its last block. The audio of timeline sample t
// reached the ring at t + offset + the record latency: the input channel's
// bus latency and the audio device's record shift (the hardware's input
// latency); a recorder of no input channel has none.
//
// Threads: everything here runs on the GUI thread except `readPlayback`
// (audio thread) and `writeRecordedAudio` (preload thread, under the preload
// lock). The take is written under a mutex of its own, since the GUI thread
// writes the rest of it when the recording stops. The record marks are
// atomic because the preload thread reads them.
//
// The channel is its own loader once its track hands it a playlist: the
// loader thread's reads are split into project slices by the time mapping
// and filled from the playlist's events, each read through an accessor kept
// on the event. Edits of the track mark ranges stale, and the next preload
// pass restarts the buffer when the stale range meets what it holds.
//
// Take files: a prepared take also opens a file in the record folder (the
// channel's or the device's), named after the channel and a counter, which
// receives every frame written; without a folder the take stays in memory.
// The recorder thread never shows an alert nor tells a dependent: it posts
// the alert, and the start (1019) and end (1020) of a take, to the channel,
// which hands them on on the GUI thread.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/iaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/operators/qebplaybackstream.h"
#include "base/strings/vstring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AudioAccessor;
class AudioBufferPool;
class FNPath;
class IEternalTransformer;
class PAudioSegment;
class QebOpBus;
class QebProcessChannel;
class QebOpRecorder;
class QebOpTrack;
class QebDirectMonitoringConnection;

// What the channel has recorded since its file was prepared: interleaved
// samples, sample i belonging to engine position startPosition + i. The take
// begins the pre-record time before the punch-in (as far as the recorder
// ring still reached back) and ends at the punch-out.
struct QebRecordedTake
{
    std::vector<float> samples;
    int32 channelCount = 0;
    // Transport time of the punch-in; -1 until recording started.
    double startTime = -1.0;
    // Engine positions of sample 0 and of the punch-in; -1 until started.
    int64 startPosition = -1;
    int64 punchInPosition = -1;
    // Engine position the recording stops at; -1 while open.
    int64 stopPosition = -1;
    int32 sampleWidth = 16;
    int32 formatIndex = 0;
    // Sequence number of the take within the channel, from 1.
    int32 number = 0;
    bool finished = false;
    // The take file, empty without one; its frames are not kept in `samples`.
    std::string path;
    int64 fileFrames = 0;
    // Written into a writer the caller handed over (flag 0x20).
    bool callerFile = false;

    int64 frameCount() const
    {
        if (!path.empty() || callerFile) return fileFrames;
        return channelCount > 0 ? static_cast<int64>(samples.size()) / channelCount : 0;
    }
};

// What scrubbing reads of the project's scrub controller, on the audio
// thread. The engine's scrub clock answers it unless a channel is given
// another source.
class IQebScrubSource
{
public:
    // Off (the clock's mode 3) plays the time buffer as usual.
    virtual bool isScrubbing() const QUIVRA_NONBLOCKING = 0;
    // 0 idle, 1 starting, 2 moving, 3 stopping.
    virtual int32 getScrubMode() const QUIVRA_NONBLOCKING = 0;
    virtual double getScrubSpeed() const QUIVRA_NONBLOCKING = 0;
    // The scrub position `offset` samples into the block, in samples.
    virtual double getScrubPositionAt(double offset) const QUIVRA_NONBLOCKING = 0;

protected:
    ~IQebScrubSource() = default;
};

class QEBAudioChannel : public QEBChannel,
                        public IAudioPlaybackStream,
                        public IAudioLoader,
                        public Veltraxon::IAudioChannel
{
    // The class registry's instance is bare: no track operator, no
    // components, no connections. A copy takes the source's settings and
    // take state with locks, a time buffer and scrub resamplers of its own,
    // and a reference of its own on what it shares; it has no track operator.
    CM_DECLARE_CLASS(QEBAudioChannel, QEBChannel)

public:
    // The flag word.
    enum Flag : uint32
    {
        kReloadPending = 0x1,
        kMonitorOn = 0x2,
        kTakeEndFixed = 0x4,
        kCallerFile = 0x20,
        kTakeStopped = 0x40,
    };
    // Deferred changes the channel's dependents hear on the GUI thread.
    static constexpr int32 kRecordingStarted = 1019;
    static constexpr int32 kRecordingFinished = 1020;
    // The message a change of the recorder thread reaches the GUI thread in.
    static constexpr const char8* kRecordChangeMessage = "QEBAudioChannel.RecordChange";
    // Slices of the time mapping that play nothing.
    static constexpr int32 kSilentSlice = 0x4;
    // The most scrub resamplers a channel has: one per time-buffer channel.
    static constexpr int32 kMaxScrubChannels = QEBTimeBuffer::kMaxChannels;
    static constexpr int32 kMaxBaseNameLength = 32;
    // How many names a take file tries before it gives up.
    static constexpr int32 kMaxTakeNameTries = 1000;
    // The most frames one write moves without a punch-out.
    static constexpr int32 kMaxWriteFrames = 65536;
    static constexpr const char16* kCreateFailedText = u"Could not create record file!";
    static constexpr const char16* kChannelMismatchText =
        u"Can't record: Record File to Input Bus channel count mismatch!";
    static constexpr const char16* kTooManyTracksText = u"Recording Error: Too many tracks recording.";
    static constexpr const char16* kDiskWriteText = u"Recording Error: Disk write error.";
    // The message an alert of the recorder thread reaches the GUI thread in.
    static constexpr const char8* kRecordAlertMessage = "QEBAudioChannel.RecordAlert";
    // The class the third insert is kept on, when the component registry has it.
    static constexpr const char8* kFixedInsertClass = "5B38F28281144FFE80285FF7CCF20483";

    // Monitoring states and playback modes.
    static constexpr int32 kMonitoringOff = 0;
    static constexpr int32 kMonitoringOn = 2;
    static constexpr int32 kPlaybackNormal = 0;
    static constexpr int32 kPlaybackScrub = 2;
    static constexpr double kDefaultPreloadSeconds = 2.0;

    QEBAudioChannel();
    QEBAudioChannel(const char16* name, CmObject* mixerDevice, int32 channelCount = 2);
    QEBAudioChannel(const QEBAudioChannel& other);
    QEBAudioChannel& operator=(const QEBAudioChannel&) = delete;
    ~QEBAudioChannel() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 message) override;
    // The channel's state and its record folder ("RecordDir"); a restore
    // ends by keeping the fixed insert.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The cached event goes with the freeze cache.
    void releaseFreezeCache() override;

    // ----- The track's side (IAudioChannel) -----
    // A playlist makes the channel its time buffer's loader; null lets go.
    void setPlaylist(Veltraxon::IAudioPlaylist* playlist) override;
    Veltraxon::IAudioPlaylist* getPlaylist() const { return playlist.load(std::memory_order_acquire); }
    void setRecordListener(Veltraxon::IAudioRecorder* listener) override;
    Veltraxon::IAudioRecorder* getRecordListener() const { return recordListener; }
    void invalidate(bool markStale, double from, double to) override;
    bool isTakeEndFixed() override { return (flags.load() & kTakeEndFixed) != 0; }
    // The stale range in samples; start > end when none.
    void getStaleRange(int64& start, int64& end);
    uint32 getFlags() const { return flags.load(std::memory_order_acquire); }

    // ----- The loader's side (IAudioLoader) -----
    int32 read(int64 position, int32 count, int32 channels, float** buffers) override;
    // reloadIfStale: a stale buffer is restarted at [from, to).
    bool prefetch(int64 from, int64 to) override;
    int64 getPositionOffset() override { return 0; }
    // [start, start + count) of running time from the playlist into one
    // buffer per time-buffer channel; 0, or -1 on a read error or without a
    // track whose arrangement the buffer has.
    int32 load(int64 start, int32 count, float** buffers);
    // A time mapping of its own (a play order's), used instead of the
    // transport's while set; not held.
    void setPlayContext(IEternalTransformer* context) { playContext.store(context); }
    // The samples the loader counts in, at the device's rate.
    double getSampleRate() const { return effectiveRate(); }

    // ----- Speaker set-up -----
    // An arrangement from `source`: none (stereo), attributes with
    // "speakerArr", an arrangement (more than 2 speakers become stereo) or a
    // memory stream of a type code and a channel count (-2: by count).
    // Counts outside 1..16 are refused. `version` with a "Version" above
    // 0x5FFFFFFF changes nothing.
    void restoreSpeakerSetup(CmObject* source, FAttributes* version);
    // The time buffer takes the channel count (the "SetupBuffers" message).
    bool setupBuffers(int32 channels);
    // Keeps the fixed class on the third insert, when the registry knows it.
    void ensureFixedInsert();

    // ----- Scrubbing -----
    // The preview channel scrubs in the simple form.
    bool isPreviewChannel() const QUIVRA_NONBLOCKING
    {
        return previewChannel.load(std::memory_order_relaxed);
    }
    // The device's scrub gain and simple-scrub flag as the audio thread
    // uses them: taken at construction and by every preload pass.
    void takeScrubSettings();
    // The scrub source looked at; null for the engine's scrub clock. Not held.
    void setScrubSource(IQebScrubSource* source) { scrubSource.store(source); }
    int32 countScrubResamplers() const { return scrubResamplerCount.load(); }
    // The most frames one scrubbed block reads from the time buffer.
    static constexpr int32 kScrubWindow = 8192;
    float getLastScrubSample(int32 channel) const
    {
        return channel >= 0 && channel < kMaxScrubChannels ? lastScrubSample[channel] : 0.0f;
    }

    // The source operator of the channel's unit (held).
    QebOpTrack* getTrack() const { return track; }

    // ----- Playback -----
    QEBTimeBuffer* getTimeBuffer() const { return timeBuffer; }
    // Whether a loader feeds the time buffer.
    bool hasPlayback() const;
    // The loader the time buffer is filled from (not held); null for none.
    // Set while the preload thread is paused; the audio thread sees a new
    // one from its next block.
    void setPlaybackLoader(IAudioLoader* loader);
    IAudioLoader* getPlaybackLoader() const { return loader.load(std::memory_order_acquire); }
    // [start, end) engine samples into `channels` buffers; false (and the
    // buffers untouched) when the time buffer cannot deliver the range.
    bool readPlayback(int64 start, int64 end, int32 channels, float** buffers) QUIVRA_NONBLOCKING;
    // IAudioPlaybackStream: the track operator's read.
    int32 process(int64 start, int64 end, int16 channels, float** buffers) QUIVRA_NONBLOCKING override;
    // Seconds of audio the time buffer holds ahead; resizes it.
    void setPreloadTime(double seconds);
    double getPreloadTime() const { return preloadSeconds; }
    int32 getChannelCount() const { return channelCount; }
    // 0 normal, 2 the time buffer is not read; the track operator gets it too.
    void setStreamMode(int32 mode);
    int32 getStreamMode() const { return streamMode.load(std::memory_order_relaxed); }
    // Whether the preload passes leave this channel out.
    bool isExcluded() const { return excluded.load(std::memory_order_relaxed); }
    void setExcluded(bool state) { excluded.store(state, std::memory_order_relaxed); }

    // ----- Recording -----
    // Above 0 means armed. Setting it tells the value's dependents; the
    // recorder is told by whoever arms the channel.
    int32 getRecordEnable() const { return recordEnable.getValue(); }
    void setRecordEnable(int32 value);
    UIntValue& getRecordEnableValue() { return recordEnable; }
    // "speakerName" is first made with the track's arrangement type name.
    UValue* findValueByPath(const char8* path) override;
    // The record switch under its tag is this channel's own, the one its path
    // and the recorder use: the header's Record Enable toggles it by tag.
    UValue* getParameterByTag(int32 tag) override;
    // An edit of the record switch goes to the recorder service (back to 0
    // without one); armed channels may change the delay-compensation limit.
    bool parameterChanged(UValue* value, double time) override;

    bool isRecording() const { return recording.load(std::memory_order_acquire); }
    bool isPunchInPending() const { return punchInPending.load(std::memory_order_relaxed); }
    void setPunchInPending(bool state) { punchInPending.store(state, std::memory_order_relaxed); }
    bool isPunchOutPending() const { return punchOutPending.load(std::memory_order_relaxed); }

    // Makes the next take with the audio device's format and sample width
    // (the one being recorded stays). False while the hook below asks it to.
    bool prepareRecordFile();
    bool hasPreparedFile() const { return prepared != nullptr; }
    // Starts the prepared take at a transport time, reaching back by the
    // audio device's pre-record time; false without an unused prepared take.
    // A `writer` given (held) replaces the prepared take's file, which goes
    // with its number handed out again: the take starts with what the
    // recorder holds now and the track hears nothing of it (flag 0x20).
    bool startRecording(double time, AudioAccessor* writer = nullptr);
    // Samples the input of an input channel reaches the recorder late by:
    // the input bus's latency and the device's record latency, plus the
    // input channel's processing delay with latency compensation; 0 for an
    // input of no input channel, or without an audio device.
    int32 recordLatency() const;
    // Sets punch-out pending and the stop position.
    void markStopTime(double time);
    // Waits (2 ms steps, at most 502) until the recorder ring has passed the
    // stop position, writes the rest, finishes the take and sends
    // "PostRecord" to the channel's owner. False when it does not record.
    bool stopRecording(double time);
    // Copies what the recorder ring holds for the take since the last call;
    // answers whether anything was written.
    bool writeRecordedAudio();
    // `force`: even while recording.
    void closeRecordFile(bool force);
    // A prepared take that nothing was recorded into goes, its file deleted;
    // `stepBack` hands its name out again. False while recording without
    // `stepBack`.
    bool discardTakeFile(bool stepBack);
    // The take names come from the channel's name: legal for the file
    // system, at most 32 characters, "." as "_". The counter starts again.
    void setRecordBaseName(const char16* name);
    const Veltraxon::String& getRecordBaseName() const { return recordBaseName; }
    int32 getRecordCounter() const { return recordCounter; }
    // The take's time and how far it reached back, in seconds.
    double getTakeStart() const { return takeStart; }
    // Whether the channel takes part in recording: its unit is enabled, it
    // is not frozen, and in stream mode 2 it is not muted.
    bool takesPart();
    // A new prepared take with the current settings, unless recording; no
    // prepared take, nothing to do.
    void renewRecordFile();
    // After a change of the pre-record time: resizes the input recorder's ring.
    void rebuildRecorder();
    // The channel's own record folder; null for the audio device's.
    FNPath* getRecordFolder() const { return recordFolder; }
    // Ignored (false) unless the path is a folder; renews a prepared take.
    bool setRecordFolder(FNPath* folder);

    // The recorder operator recorded from: the input bus when it is one.
    QebOpRecorder* getRecordSource() const;

    // A copy of the track operator's arrangement (the caller's); null
    // without a track operator.
    ASpeakerArrangement* copySpeakerArrangement() const;
    // Nothing for a `version` whose "Version" lies above 0x5FFFFFFF;
    // otherwise the set-up stored in `attributes`.
    void restoreSpeakerSetupFromAttributes(FAttributes& attributes, FAttributes* version);
    // The input bus value takes the first recorder whose arrangement equals
    // `arrangement` (0 when none does) and announces it.
    void connectDefaultInput(const ASpeakerArrangement& arrangement);

    // The takes: the prepared or open one (GUI thread only while the preload
    // thread may write), and those finished before.
    const QebRecordedTake* getPreparedTake() const { return prepared.get(); }
    int32 countFinishedTakes() const { return static_cast<int32>(finished.size()); }
    const QebRecordedTake* getFinishedTake(int32 index) const;
    // The pool the loader and the recorder borrow sample memory from, made
    // by the start-up step "QEBAudioChannel"; null outside it.
    static AudioBufferPool* samplePool();
    // The most bytes one write may borrow; tests make the pool run dry.
    static void setSamplePoolLimit(uint32 bytes);
    // Test hook: the next prepares fail while set.
    void setPrepareFails(bool state) { prepareFails = state; }

    // ----- Monitoring and input -----
    // Mode above 0 monitors (flag 0x2, the monitor value takes the mode):
    // in hardware through the direct-monitoring node when the channel has
    // one, else in software on the track operator. 0 without a track
    // operator, else 1.
    // Then the meter proxies show the input (see `pointMetersAtInput`) when
    // the mode is not 0, the mixer meters the input while monitoring and
    // the channel monitors in hardware; otherwise the channel's own levels.
    int32 setMonitorState(int32 mode) override;
    // The bus recorded from; `inputMeter` is tied, speaker by speaker, to
    // the "meter%d"/"meterMax%d" values of the input channel whose output
    // bus holds the recorder.
    void setInputBus(QebOpBus* bus) override;
    // The mixer's first input channel whose output bus holds the recorder.
    QEBChannel* findRecorderInputChannel() const;
    // The channel's routes to the hardware outputs, each with the speaker of
    // the recorder that feeds it: a channel wider than its recorder repeats
    // the recorder's speakers from the recorder's count on (a mono input
    // feeds both sides of a stereo channel); otherwise the speaker at the
    // route's index in the channel. `list` receives copies.
    void collectDirectMonitoring(CmObject* root, CmContainer* list) override;
    // Both as the channel's, then the monitor state is applied again, so
    // that monitoring moves between the hardware and the engine.
    void releaseDirectMonitoring() override;
    void refreshDirectMonitoring() override;
    // The hardware routes the monitoring made: each from a hardware input
    // to an output, through the channel's nodes.
    int32 countMonitorRoutes() const { return static_cast<int32>(monitorRoutes.size()); }
    int32 getMonitoring() const { return monitoring; }
    // 0 off, 2 on; others are refused. Sets the track's requested monitoring.
    void setMonitoring(int32 state);
    int32 getPlaybackMode() const { return playbackMode; }
    // 0 normal, 2 scrub; the track reads while stopped in scrub mode.
    void setPlaybackMode(int32 mode);
    // On: the active inserts are remembered (bit i for slot i) and bypassed;
    // off: those are switched on again.
    void bypassInsertsForScrub(bool on);
    uint32 getScrubBypassMask() const { return scrubBypassMask; }
    void setHardwareMonitoring(bool state);
    bool isHardwareMonitoring() const { return hardwareMonitoring; }

protected:
    // Set by the preview channel's constructor.
    void setPreviewChannel(bool state) { previewChannel.store(state, std::memory_order_relaxed); }
    // The input bus (recorded and monitored from) becomes the track's
    // monitor source; the channel's unit reads the track.
    void handInputBus(QebOpBus* bus) override;

public:
    // How many recorder alerts asked the GUI thread to stop the transport.
    int32 getTransportStopRequests() const { return transportStopRequests; }
    // Answers how many times a finished take was announced ("PostRecord").
    int32 getPostRecordCount() const { return postRecords; }

private:
    struct ScrubRamp
    {
        float from = 0.0f;
        float to = 0.0f;
    };
    // The next take file's name (base and counter, or the provider's).
    Veltraxon::String nextTakeName();
    // Under recordMutex: opens the take file of a new prepared take; false
    // when no folder or no free name is found, or the file cannot be made.
    bool openTakeFile(QebRecordedTake& take, bool& createFailed);
    // Under recordMutex: the writer let go and, with `remove`, the file
    // deleted.
    void closeTakeFile(bool remove);
    // Error codes of a write: 0 none, 1 the ring lost samples, 2 the disk.
    enum WriteError : int32
    {
        kNoWriteError = 0,
        kRingError = 1,
        kDiskError = 2,
    };
    // An alert for the GUI thread; `stop` stops the transport there too.
    void postRecordAlert(const char16* text, bool stop);
    // A deferred change for the dependents, posted to the GUI thread.
    void postRecordChange(int32 code);
    void showRecordAlert(FMessage& message);
    void takeStartedForListener();
    // Releases the clip.
    void takeFinishedForListener(PAudioSegment* clip, double stopTime);
    int32 readEvents(int64 from, int64 to, int32 channels, float** buffers);
    int32 readEventRange(PAudioSegment& event, int64 eventOffset, int64 count, int32 channels,
                         float** buffers);
    IEternalTransformer* currentMapping() const;
    // False when scrubbing does not apply; else `result` is the read's.
    bool scrubRead(int64 start, int64 end, int32 channels, float** buffers, int32& result) QUIVRA_NONBLOCKING;
    // Channel c of the scrubbed window into `out`; answers the last sample.
    float scrubChannel(int32 channel, float* out, double position, int32 n, double speed, int32 mode,
                       bool simple, int32 windowLength) QUIVRA_NONBLOCKING;
    void makeScrubResamplers(int32 channels);
    // The effective rate transport times are turned into samples at.
    double effectiveRate() const;
    int64 timelineSamples(double time) const;
    // Engine position of a timeline sample, through the ring's current
    // record offset (the last one known when the ring has none).
    int64 engineOf(int64 timeline);
    // Under recordMutex: writes the next run the ring holds up to `limit`
    // (at most 65536 frames without one). Answers the frames written, 0, or
    // a negative WriteError; `stopTransport` when the transport must stop.
    int32 appendFromRing(int64 limit, bool& stopTransport);
    // After the lock: the alert and the transport stop a write asks for.
    void reportWriteResult(int32 result, bool stopTransport);
    // After the lock: the track and the owners hear the finished take.
    void announceFinishedTake(PAudioSegment* clip, double stopTime);
    // Under recordMutex: the open take goes to the finished ones.
    void finishTake();
    void sizeTimeBuffer();
    void tieInputMeter();
    // Routes every hardware output the nodes reach from the hardware input
    // of its source speaker, through the input, panner and output nodes.
    void routeMonitoring();
    // Takes the routes out of the matrix (the output node goes to 0 first).
    void unrouteMonitoring();
    // The driver port recording the recorder's speaker `code`, one reference.
    Veltraxon::Drosk::IPort* monitorInputPort(int32 code) const;
    // The unit's source, when the unit is a channel unit.
    void setSourceOperator(QebOperator* op);

    UIntValue recordEnable{0, 1};
    QebOpTrack* track = nullptr;
    // Owned.
    QEBTimeBuffer* timeBuffer = nullptr;
    std::atomic<IAudioLoader*> loader{nullptr};
    FNPath* recordFolder = nullptr;
    std::unique_ptr<QebRecordedTake> prepared;
    std::vector<std::unique_ptr<QebRecordedTake>> finished;
    double preloadSeconds = kDefaultPreloadSeconds;
    std::mutex recordMutex;
    int64 lastRecordOffset = 0;
    std::vector<int32> channelMap;
    uint32 scrubBypassMask = 0;
    int32 channelCount;
    int32 takeCount = 0;
    int32 monitoring = kMonitoringOff;
    int32 playbackMode = kPlaybackNormal;
    bool hardwareMonitoring = false;
    int32 postRecords = 0;
    int32 transportStopRequests = 0;
    bool prepareFails = false;
    // Set while the channel itself sets the record switch.
    bool quietRecordEnable = false;
    // Set while setMonitorState hands the mode to the monitor value.
    bool settingMonitor = false;
    // One reference each.
    std::vector<QebDirectMonitoringConnection*> monitorRoutes;
    bool scrubBypassed = false;
    // Playback from the playlist, and the stale range.
    std::atomic<Veltraxon::IAudioPlaylist*> playlist{nullptr};
    std::atomic<IEternalTransformer*> playContext{nullptr};
    std::atomic<IQebScrubSource*> scrubSource{nullptr};
    std::atomic<float> scrubGain{1.0f};
    std::atomic<bool> simpleScrub{false};
    // The channel's unit when it is a process channel; read on the audio thread.
    std::atomic<QebProcessChannel*> playUnit{nullptr};
    std::mutex streamMutex;
    PAudioSegment* cachedEvent = nullptr;
    int64 reloadStart = INT64_MAX;
    int64 reloadEnd = 0;
    int32 mapStamp = -1;
    std::atomic<uint32> flags{0};
    std::atomic<int32> streamMode{0};
    // Scratch of the loader thread, grown there.
    std::vector<float> loadScratch;
    // The scrub state, audio thread only: made with the channel.
    struct ScrubResampler
    {
        std::vector<float> window;
    };
    // Entries are only ever added (GUI thread, before the time buffer grows).
    std::unique_ptr<ScrubResampler> scrubResamplers[kMaxScrubChannels];
    std::atomic<int32> scrubResamplerCount{0};
    float* scrubWindows[kMaxScrubChannels] = {};
    // The samples one channel's resampling takes from its window: the
    // channels are scrubbed one after another, so they share it (made with
    // the first resampler, before any is counted).
    std::vector<float> scrubTaken;
    float lastScrubSample[kMaxScrubChannels] = {};
    ScrubRamp scrubRamps[kMaxScrubChannels];
    int32 scrubFadeLength = 0;
    // Recording into files.
    Veltraxon::IAudioRecorder* recordListener = nullptr;
    Veltraxon::String recordBaseName;
    int32 recordCounter = 0;
    AudioAccessor* recordWriter = nullptr;
    PAudioSegment* recordClip = nullptr;
    std::vector<float> listenerScratch;
    static inline std::atomic<uint32> samplePoolLimit{0xFFFFFFFFu};
    double takeStart = -10000.0;
    std::atomic<bool> previewChannel{false};
    std::atomic<bool> recording{false};
    std::atomic<bool> punchInPending{false};
    std::atomic<bool> punchOutPending{false};
    std::atomic<bool> excluded{false};
};
