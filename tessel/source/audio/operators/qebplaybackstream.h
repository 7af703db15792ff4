#pragma once
// The stream a track operator pulls its playback from on the audio thread:
// an audio track's channel, or the preview player.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class IAudioPlaybackStream
{
public:
    // Fills `outputCount` buffers with the samples [start, end) of engine
    // time; answers non-zero when it delivered audio, 0 when it left the
    // buffers as they were.
    virtual int32 process(int64 start, int64 end, int16 outputCount, float** outputs) QUIVRA_NONBLOCKING = 0;

protected:
    ~IAudioPlaybackStream() = default;
};
