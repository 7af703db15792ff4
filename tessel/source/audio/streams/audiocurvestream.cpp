#include "audio/streams/audiocurvestream.h"

#include "model/curves/minterpolator.h"

AudioCurveStream::AudioCurveStream(AudioStream* source, int64 startFrame, const MInterpolator* curve,
                                   int64 length)
    : AudioProcessingStream(source, startFrame, length > 0 ? length : 0), length(length > 0 ? length : 0)
{
    if (curve) this->curve = static_cast<MInterpolator*>(curve->clone());
}

AudioCurveStream::AudioCurveStream(const AudioCurveStream& other)
    : AudioProcessingStream(other), length(other.length)
{
    if (other.curve) curve = static_cast<MInterpolator*>(other.curve->clone());
}

AudioCurveStream::~AudioCurveStream()
{
    if (curve) curve->releaseRef();
}

double AudioCurveStream::gainAt(int64 frame) const
{
    if (!curve || length <= 0) return 1.0;
    const double from = curve->getXMin();
    const double span = curve->getXMax() - from;
    int32 hint = 0;
    return curve->calculate(from + span * static_cast<double>(frame) / static_cast<double>(length), hint);
}

bool AudioCurveStream::process(float* frames, int32 count, int16 channels, int64 position)
{
    if (!curve) return true;
    const double from = curve->getXMin();
    const double span = curve->getXMax() - from;
    int32 hint = 0;
    for (int32 i = 0; i < count; ++i)
    {
        const double x = from + span * static_cast<double>(position + i) / static_cast<double>(length);
        const auto gain = static_cast<float>(curve->calculate(x, hint));
        float* frame = frames + static_cast<size_t>(i) * static_cast<size_t>(channels);
        for (int16 c = 0; c < channels; ++c)
            frame[c] *= gain;
    }
    return true;
}
