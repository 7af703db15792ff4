#pragma once
// What the audio engine offers the preview player: the preview channel that
// lends its track operator; suspending the engine and resuming it on the next
// idle pass; and the vector primitives the engine's operators use. The
// "Media previews" issues replace these with the preview handling.

#include "audio/operators/qeboptrack.h"
#include "base/object/cmobject.h"

#include <atomic>

class AudioStreamPlayer;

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
    // What the engine does with the preview track each block until the track
    // runs in the root's graph: pulls its playback stream, or plays silence
    // while suspended or without a stream. Answers 1.
    static int32 pull(QebOpTrack& track, int64 blockStart, int64 blockEnd, int16 outputCount,
                      float** outputs);

private:
    static inline std::atomic<int32> suspended{0};
    static inline std::atomic<int32> pulling{0};
};

// Float block primitives.
struct AudioPrimitives
{
    static void clear(int32 frames, float* block, int32 /*stride*/ = 0) QUIVRA_NONBLOCKING;
    static void copy(int32 frames, const float* source, float* destination) QUIVRA_NONBLOCKING;
};
