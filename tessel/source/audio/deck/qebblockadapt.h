#pragma once
// Spreading an interleaved block over channel buffers, for whatever reads
// audio in one channel layout and plays it in another: the channels, the
// freeze player and the audio previews.
//
//   same count         de-interleaved as it stands;
//   stereo into mono   (left + right) x the pan-law gain;
//   more into fewer    each destination takes the source of its own speaker,
//                      silence when the source has none;
//   mono into more     the first two get the source x the pan-law gain;
//   stereo into more   the first two get left and right;
//   fewer into more    the first ones get the sources in order.
// Destinations beyond what these fill are silenced.
//
// Speakers compare as ASpeakerArrangement compares them: by magnitude, with 0
// (mono) counting as 1 (left). A layout given without speaker codes is one of
// unnamed speakers -1 .. -n, so that channels then match by position.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class ASpeakerArrangement;

class QebBlockAdapt
{
public:
    // The most speaker codes `speakerCodes` fills.
    static constexpr int32 kMaxSpeakers = 32;

    // Writes `frames` frames of `source` (interleaved, `sourceChannels` to a
    // frame) into the first `destinationChannels` buffers of `destinations`,
    // from frame `startFrame` of each. Touches nothing but its arguments and
    // allocates nothing. Negative counts or a missing buffer do nothing.
    // Speaker codes, when given, hold one code per channel of their side
    // (sourceChannels and destinationChannels of them).
    static void adapt(const float* source, int32 sourceChannels, float* const* destinations,
                      int32 destinationChannels, int32 startFrame, int32 frames, float panLawGain,
                      const int32* sourceSpeakers = nullptr,
                      const int32* destinationSpeakers = nullptr) QUIVRA_NONBLOCKING;

    // The speaker codes of an arrangement, at most `capacity` of them; answers
    // how many were written. Not for the audio thread: prepare them ahead.
    static int32 speakerCodes(const ASpeakerArrangement& arrangement, int32* codes, int32 capacity);

    // The mixer device's pan-law gain, or that of its default law when there
    // is no mixer device. GUI thread.
    static float currentPanLawGain();
};
