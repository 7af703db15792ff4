#pragma once
// AudioCurveStream: a stretch of a source stream multiplied by a gain curve,
// the fades laid into an event's cluster. Frame i of the stream is frame
// start + i of the source times the curve at i, the curve's x range being
// mapped onto the stream's frames (and its y range onto 0 to 1); past the
// stream's end it is silent. The gain follows lines at most 100 frames long
// that end at the stream's end (ALineGain) and, within the last 100 frames
// of the stream, the exact curve. The curve is copied and mapped when the
// stream is made, so that editing the fade later never reaches a loader
// that reads the stream; without a curve the gain is 1.

#include "audio/streams/audioprocessingstream.h"

class MInterpolator;

class AudioCurveStream : public AudioProcessingStream
{
    CM_DECLARE_CLASS_NO_RECORD(AudioCurveStream, AudioProcessingStream)

    AudioCurveStream(AudioStream* source, int64 startFrame, const MInterpolator* curve, int64 length);
    AudioCurveStream(const AudioCurveStream& other);
    AudioCurveStream& operator=(const AudioCurveStream&) = delete;
    ~AudioCurveStream() override;

    int64 getStartFrame() const { return getWindowStart(); }
    const MInterpolator* getCurve() const { return curve; }
    // The exact gain of frame i of the stream.
    double gainAt(int64 frame) const;

    bool process(float* frames, int32 count, int16 channels, int64 position) override;

private:
    MInterpolator* curve = nullptr;
    int64 length;
};
