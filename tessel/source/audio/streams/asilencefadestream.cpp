#include "audio/streams/asilencefadestream.h"

#include "audio/streams/acrossfadestream.h"
#include "model/curves/minterpolator.h"

AudioStream* createSilenceFadeStream(AudioStream* source, int64 start, int64 length, int64 fade)
{
    if (!source || fade < 0 || 2 * fade >= length) return nullptr;
    MLinearInterpolator out;
    out.setRange(0.0, 1.0, 0.0, 1.0);
    out.addPoint(MPoint(0.0, 1.0));
    out.addPoint(MPoint(1.0, 0.0));
    out.recalculate();
    MLinearInterpolator in;
    in.setRange(0.0, 1.0, 0.0, 1.0);
    in.addPoint(MPoint(0.0, 0.0));
    in.addPoint(MPoint(1.0, 1.0));
    in.recalculate();
    // A fades out from `start`; B (the same source) enters `length - fade`
    // frames later at the far edge and is at full gain after its fade.
    return new ACrossfadeStream(source, start, &out, fade, source, start + length - fade, &in, fade,
                                length - fade, 1.0f);
}
