#include "audio/streams/audiowarpstream.h"

#include "audio/warp/twarpscale.h"

#include <algorithm>

AudioWarpStream::AudioWarpStream(AudioStream* clipStream)
    : AudioProcessingStream(clipStream, 0, clipStream ? clipStream->getFrameCount() : 0)
{
}

AudioWarpStream::AudioWarpStream(const AudioWarpStream& other)
    : AudioProcessingStream(other), clip(other.clip), grainSize(other.grainSize), precision(other.precision),
      overlap(other.overlap), variance(other.variance), pitchFactor(other.pitchFactor),
      rangeStart(other.rangeStart), rangeEnd(other.rangeEnd), ready(other.ready)
{
    setWarpScale(other.warpScale);
}

AudioWarpStream::~AudioWarpStream()
{
    if (warpScale) warpScale->releaseRef();
}

void AudioWarpStream::setPitchFactor(double factor)
{
    pitchFactor = std::clamp(factor, kMinPitchFactor, kMaxPitchFactor);
}

void AudioWarpStream::setRange(int64 first, int64 end)
{
    rangeStart = first;
    rangeEnd = end;
}

void AudioWarpStream::setWarpScale(const TWarpScale* scale)
{
    TWarpScale* copy = scale ? static_cast<TWarpScale*>(scale->clone()) : nullptr;
    if (warpScale) warpScale->releaseRef();
    warpScale = copy;
}

bool AudioWarpStream::prepareTimeMap(PAudioClip* value, const TWarpContext* /*context*/)
{
    clip = value;
    ready = true;
    return true;
}
