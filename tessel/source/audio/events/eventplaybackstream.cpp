#include "audio/events/eventplaybackstream.h"

#include "audio/streams/audiowarpstream.h"

void AudioPitch::splitFactor(double, int32& semitones, int32& cents)
{
    semitones = 0;
    cents = 0;
}

double AudioPitch::joinFactor(int32, int32)
{
    return 1.0;
}

bool EventPlayback::prepareEventWarp(MAudioEvent&, MContext&, TWarpScale&)
{
    return false;
}

AudioWarpStream* EventPlayback::createWarpStream(AudioStream* clipStream, PAudioClip*, int64, int64,
                                                 const TWarpScale*, double)
{
    return new AudioWarpStream(clipStream);
}

AudioStream* EventPlayback::createEventStream(MAudioEvent&, MContext&)
{
    return nullptr;
}
