#pragma once
// Stand-ins for what the audio engine offers the preview player until the
// engine provides it: the mixer device with its pan-law gain, its preview
// channel and its output latency; the preview channel's operator track with
// the playback stream it pulls from; suspending the engine and resuming it on
// the next idle pass; and the vector primitives the engine's operators use.
//
// The audio thread reads the track's playback stream; it is written only
// while the engine is suspended, and is atomic so the stand-in is race-free.

#include "base/object/cmobject.h"

#include <atomic>

class AudioStreamPlayer;

// The stream a preview track pulls audio from on the audio thread.
class IAudioPlaybackStream
{
public:
    // Fills `outputCount` blocks of end - start frames; answers 1.
    virtual int32 process(int64 blockStart, int64 blockEnd, int16 outputCount, float** outputs) = 0;

protected:
    ~IAudioPlaybackStream() = default;
};

class QebOpTrack
{
public:
    IAudioPlaybackStream* getPlaybackStream() const { return playback.load(std::memory_order_acquire); }
    void setPlaybackStream(IAudioPlaybackStream* stream) { playback.store(stream, std::memory_order_release); }

    // What the engine does each block: pulls the stream, or plays silence.
    int32 pull(int64 blockStart, int64 blockEnd, int16 outputCount, float** outputs);

private:
    std::atomic<IAudioPlaybackStream*> playback{nullptr};
};

class QEBMixerChannel
{
public:
    // The operator track; null when the channel has none.
    QebOpTrack* getTrack() const { return track; }
    void setTrack(QebOpTrack* value) { track = value; }

private:
    QebOpTrack* track = nullptr;
};

class QEBMixerDevice
{
public:
    enum PanLaw : int32
    {
        kPanLaw0dB = 0,
        kPanLaw3dB = 1,
        kPanLaw4_5dB = 2,
        kPanLaw6dB = 3,
    };

    // The process-wide mixer device; null when there is none.
    static QEBMixerDevice* getInstance() { return current.load(std::memory_order_acquire); }
    static void setInstance(QEBMixerDevice* device) { current.store(device, std::memory_order_release); }

    void setPanLaw(int32 law) { panLaw = law; }
    // 1.0, 0.70710677, 0.59460354 or 0.5 by the setting; 0.5 otherwise.
    float getPanLawGain() const;

    // The preview channel now playing `player`, or null.
    QEBMixerChannel* startPreview(AudioStreamPlayer* player);
    // Gives the preview track its normal playback stream back.
    void endPreview(AudioStreamPlayer* player);
    void setPreviewChannel(QEBMixerChannel* channel) { previewChannel = channel; }
    // Set by the exporter for the length of an export; previews are refused
    // meanwhile.
    void setExportRunning(bool state) { exportRunning.store(state, std::memory_order_release); }
    bool isExportRunning() const { return exportRunning.load(std::memory_order_acquire); }
    AudioStreamPlayer* getPreviewPlayer() const { return previewPlayer; }

    // The output latency: seconds of the engine's output stage and the frames
    // of the preview path. False without an engine or output stage.
    bool getOutputLatency(double& seconds, int64& extraFrames) const;
    void setOutputLatency(bool present, double seconds, int64 extraFrames);

    // The IO update (every operator's buffers connected again), asked for by
    // the driver buses. Until the engine's mixer device does it, the update
    // counts and calls a hook that tests may set (GUI thread).
    void markIOUpdateNeeded() { ioUpdateNeeded = true; }
    bool isIOUpdateNeeded() const { return ioUpdateNeeded; }
    void updateIO();
    int32 getIOUpdateCount() const { return ioUpdates; }
    void setIOUpdateHook(void (*hook)(void* context), void* context)
    {
        ioUpdateHook = hook;
        ioUpdateContext = context;
    }

private:
    static inline std::atomic<QEBMixerDevice*> current{nullptr};
    int32 panLaw = kPanLaw6dB;
    QEBMixerChannel* previewChannel = nullptr;
    AudioStreamPlayer* previewPlayer = nullptr;
    bool hasEngine = false;
    double latencySeconds = 0.0;
    int64 latencyFrames = 0;
    void (*ioUpdateHook)(void*) = nullptr;
    void* ioUpdateContext = nullptr;
    int32 ioUpdates = 0;
    bool ioUpdateNeeded = false;
    std::atomic<bool> exportRunning{false};
};

// Stopping the preview's audio processing from a non-audio thread, and letting
// it resume on the next idle pass, until the preview track is an operator of
// the root processor's graph and uses the root's own suspend.
// While suspended, operator tracks play silence; `suspend` returns once no
// track is inside its playback stream any more.
class QebPreviewEngineGate
{
public:
    static void suspend();
    static void resumeLater();
    static bool isSuspended() { return suspended.load() > 0; }

private:
    friend class QebOpTrack;
    static inline std::atomic<int32> suspended{0};
    static inline std::atomic<int32> pulling{0};
};

// Float block primitives.
struct AudioPrimitives
{
    static void clear(int32 frames, float* block, int32 /*stride*/ = 0);
    static void copy(int32 frames, const float* source, float* destination);
};
