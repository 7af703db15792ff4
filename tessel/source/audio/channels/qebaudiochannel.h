#pragma once
// The audio track's channel. Its source is a track operator, which reads the
// channel's playback stream once per block: the stream is the channel's time
// buffer, filled ahead of the engine by the preload threads from a loader and
// read on the audio thread without a lock. The channel also records: the
// recorder arms it, starts it at a transport time and stops it at another,
// and each preload pass hands it what the recorder ring of its input bus
// holds for it. The record "file" is kept in memory until the record files
// of the channel model exist; tests read it from there.
//
// Where the input of a transport time lies in the ring: the ring is stamped
// with engine positions, and its record offset is the engine position minus
// the timeline position of its last block. The audio of timeline sample t
// reached the ring at t + offset + the audio device's record shift, which
// stands for the hardware's input latency.
//
// Threads: everything here runs on the GUI thread except `readPlayback`
// (audio thread) and `writeRecordedAudio` (preload thread, under the preload
// lock). The take is written under a mutex of its own, since the GUI thread
// writes the rest of it when the recording stops. The record marks are
// atomic because the preload thread reads them.

#include "audio/channels/qebchannel.h"
#include "audio/operators/qebplaybackstream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class FNPath;
class IAudioLoader;
class QEBTimeBuffer;
class QebOpBus;
class QebOpRecorder;
class QebOpTrack;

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

    int64 frameCount() const
    {
        return channelCount > 0 ? static_cast<int64>(samples.size()) / channelCount : 0;
    }
};

class QEBAudioChannel : public QEBChannel, public IAudioPlaybackStream
{
    CM_DECLARE_CLASS_IDENTITY(QEBAudioChannel, QEBChannel)

public:
    // Monitoring states and playback modes.
    static constexpr int32 kMonitoringOff = 0;
    static constexpr int32 kMonitoringOn = 2;
    static constexpr int32 kPlaybackNormal = 0;
    static constexpr int32 kPlaybackScrub = 2;
    static constexpr double kDefaultPreloadSeconds = 2.0;

    QEBAudioChannel(const char16* name, CmObject* mixerDevice, int32 channelCount = 2);
    ~QEBAudioChannel() override;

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
    // Whether the preload passes leave this channel out.
    bool isExcluded() const { return excluded.load(std::memory_order_relaxed); }
    void setExcluded(bool state) { excluded.store(state, std::memory_order_relaxed); }

    // ----- Recording -----
    // Above 0 means armed. Setting it tells the value's dependents; the
    // recorder is told by whoever arms the channel.
    int32 getRecordEnable() const { return recordEnable.getValue(); }
    void setRecordEnable(int32 value);
    UIntValue& getRecordEnableValue() { return recordEnable; }
    UValue* findValueByPath(const char8* path) override;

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
    bool startRecording(double time);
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
    // A new prepared take with the current settings, unless recording; no
    // prepared take, nothing to do.
    void renewRecordFile();
    // After a change of the pre-record time: resizes the input recorder's ring.
    void rebuildRecorder();
    // The channel's own record folder; null for the audio device's.
    FNPath* getRecordFolder() const { return recordFolder; }
    void setRecordFolder(FNPath* folder);

    // The recorder operator recorded from: the input bus when it is one.
    QebOpRecorder* getRecordSource() const;

    // The takes: the prepared or open one (GUI thread only while the preload
    // thread may write), and those finished before.
    const QebRecordedTake* getPreparedTake() const { return prepared.get(); }
    int32 countFinishedTakes() const { return static_cast<int32>(finished.size()); }
    const QebRecordedTake* getFinishedTake(int32 index) const;
    // Test hook: the next prepares fail while set.
    void setPrepareFails(bool state) { prepareFails = state; }

    // ----- Monitoring and input -----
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
    // The bus recorded and monitored from (held); becomes the track's monitor
    // source.
    void setInputBus(QebOpBus* bus) override;

    // Answers how many times a finished take was announced ("PostRecord").
    int32 getPostRecordCount() const { return postRecords; }

private:
    // The effective rate transport times are turned into samples at.
    double effectiveRate() const;
    int64 timelineSamples(double time) const;
    // Engine position of a timeline sample, through the ring's current
    // record offset (the last one known when the ring has none).
    int64 engineOf(int64 timeline);
    // Under recordMutex: appends what the ring holds up to `limit`.
    bool appendFromRing(int64 limit);
    // Under recordMutex: the open take goes to the finished ones.
    void finishTake();
    void sizeTimeBuffer();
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
    bool prepareFails = false;
    bool scrubBypassed = false;
    std::atomic<bool> recording{false};
    std::atomic<bool> punchInPending{false};
    std::atomic<bool> punchOutPending{false};
    std::atomic<bool> excluded{false};
};
