#pragma once
// The crossfading silence stream: a stream over frames start..start+length of
// a source that fades the source out over the first `fade` frames, is silent
// in between and fades the source back in over the last `fade` frames. Built
// on ACrossfadeStream of the source with itself, with linear fades.

class AudioStream;

#include "base/object/ftypes.h"

// One reference for the caller; null without a source or when twice the
// fade is not shorter than the length.
AudioStream* createSilenceFadeStream(AudioStream* source, int64 start, int64 length, int64 fade);
