#pragma once
// Stand-ins for what the audio engine offers the preview player until the
// preview handling provides it: the preview channel's operator track with the
// playback stream it pulls from; suspending the engine and resuming it on the
// next idle pass; and the vector primitives the engine's operators use.
//
// The audio thread reads the track's playback stream; it is written only
// while the engine is suspended, and is atomic so the stand-in is race-free.

#include "audio/operators/qebplaybackstream.h"
#include "base/object/cmobject.h"

#include <atomic>

class AudioStreamPlayer;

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
