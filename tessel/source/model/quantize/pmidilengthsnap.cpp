#include "model/quantize/pmidilengthsnap.h"

#include "model/quantize/mgridquantize.h"

#include <algorithm>
#include <cmath>

PMidiLengthSnap* PMidiLengthSnap::createForIndex(int32 index, MMidiQuantize* quantize)
{
    if (index < kLinkedToQuantize || index > kMaximumIndex) return nullptr;
    if (index == kLinkedToQuantize)
    {
        double step = 120.0;
        if (quantize && quantize->isA("MGridQuantize"))
            step = static_cast<MGridQuantize*>(quantize)->getStep();
        return new PMidiLengthSnap(step > 0.0 ? step : 120.0);
    }
    // 1, 2, 3: 1/1 straight, triplet, dotted; 4, 5, 6: 1/2 ...
    const int32 value = (index - 1) / 3;
    const int32 type = (index - 1) % 3;
    const double whole = 1920.0 / std::ldexp(1.0, value);
    static constexpr double kTypeFactor[] = {1.0, 2.0 / 3.0, 1.5};
    return new PMidiLengthSnap(whole * kTypeFactor[type]);
}

double PMidiLengthSnap::snapLength(double /*start*/, Veltraxon::ISignatureTrack* /*signature*/,
                                   double length) const
{
    if (!(step > 0.0)) return length;
    const double steps = std::floor(length / step + 0.5);
    return std::max(1.0, steps) * step;
}
