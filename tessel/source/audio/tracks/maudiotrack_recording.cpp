// The recorder operations of the audio track: what the channel tells the
// track about its takes.

#include "audio/tracks/maudiotrack.h"

bool MAudioTrack::startRecording(PAudioSegment* /*source*/)
{
    return false;
}

void MAudioTrack::shiftRecording(double /*seconds*/) {}

void MAudioTrack::appendRecordImage(float** /*data*/, int32 /*frames*/) {}

void MAudioTrack::updateRecording() {}

void MAudioTrack::stopRecording(PAudioSegment* /*source*/) {}
