#pragma once
// The stream an audio event plays. Without a clip warp scale, stretch, pitch
// or transposition that is the clip's own stream; otherwise a warp stream
// over it (AudioWarpStream, or AudioZPlaneStream for "Stretch Preset" 6), or,
// when the project's transpose context transposes the event, a cluster over
// the clip stream with one warp stream for every stretch of constant
// transposition. Building warp streams is costly: the player caches the
// answer per event.
//
// The transpose context is looked up among the host classes; without one
// (or for a transpose-locked clip) the event's own pitch factor applies.

#include "base/object/cmobject.h"

class AudioStream;
class AudioWarpStream;
class MAudioEvent;
class MContext;
class PAudioClip;
class ITransposeContext;
class TWarpScale;

namespace AudioPitch
{
// Splits a factor into whole semitones and cents by repeated multiplication
// by 2^(±1/12) and 2^(±1/1200), each rest ending within half a step of 1.
void splitFactor(double factor, int32& semitones, int32& cents);
// Joins them back the same way.
double joinFactor(int32 semitones, int32 cents);
} // namespace AudioPitch

namespace EventPlayback
{
// The value of "Stretch Preset" that asks for the formant-preserving stream.
constexpr int64 kZPlanePreset = 6;
// Transposed stretches of this many frames or fewer keep the clip audio.
constexpr int64 kShortestTransposed = 100;

// What the playback stream reads of the clip's own settings, read once where
// many events of one clip are made in a row (a lookup by key each).
struct ClipFacts
{
    bool warpScale = false;     // the clip has a "Warpscale"
    double transposeLock = 0.0; // "TransposeLock"
    double rootKey = -1.0;      // "MusicalRootKey"

    static ClipFacts of(PAudioClip& clip);
};

// Fills the scale with the clip's "Warpscale" and a factor for a stretch
// other than 1, placed at the event's clip start; true when it holds any.
bool prepareEventWarp(MAudioEvent& event, MContext& context, TWarpScale& scale);
// The same with whether the clip has a "Warpscale" known.
bool prepareEventWarp(MAudioEvent& event, MContext& context, TWarpScale& scale, bool clipWarped);
// A new warp stream (one reference) over [startFrame, endFrame) of the clip
// stream; the scale null when the event is not warped.
AudioWarpStream* createWarpStream(AudioStream* clipStream, PAudioClip* clip, int64 startFrame, int64 endFrame,
                                  const TWarpScale* scale, double pitchFactor);
// The program's transpose context with one reference for the caller, or null.
ITransposeContext* findTransposeContext();
// The event's playback stream, one reference for the caller; null without a
// clip or clip stream.
AudioStream* createEventStream(MAudioEvent& event, MContext& context);
// The same with the given transpose context (null: none).
AudioStream* createEventStream(MAudioEvent& event, MContext& context, ITransposeContext* transpose);
// The same with the facts of the event's clip read before.
AudioStream* createEventStream(MAudioEvent& event, MContext& context, ITransposeContext* transpose,
                               const ClipFacts& facts);
} // namespace EventPlayback
