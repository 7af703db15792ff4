#pragma once
// The EQ curve as plug-ins and other components see it: the magnitude
// response of a channel EQ sampled between 20 Hz and 20 kHz, in dB / 24, so
// that +-24 dB map to +-1. The slots keep their published order.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IQEBEQGraphic : public FUnknown
{
public:
    // The point count of the last getCurve call.
    virtual tresult getPointCount(int32& count) = 0;
    virtual tresult getGainRange(float& minimum, float& maximum) = 0;
    virtual tresult getFrequencyRange(float& minimum, float& maximum) = 0;
    virtual tresult getQualityRange(float& minimum, float& maximum) = 0;
    // `count` values at f(k) = 20 * 1000^(k / (count - 1)); kResultFalse
    // when nothing could be computed.
    virtual tresult getCurve(int32 count, float* values) = 0;

    static const FUID iid;

protected:
    ~IQEBEQGraphic() = default;
};

} // namespace Veltraxon
