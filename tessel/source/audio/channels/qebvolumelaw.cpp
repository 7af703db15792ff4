/*
 * Fader conversions are closed formulas, while meter deflections come from one shared table. That
 * table is derived from the meter maximum, so a new maximum must be followed by a rebuild before
 * the next lookup. Meter lookups clamp the amplitude first, which keeps the index inside the
 * table.
 */
#include "audio/channels/qebvolumelaw.h"

#include <cmath>

namespace
{

struct MeterScale
{
    double maximum = QebVolumeLaw::kDefaultMeterMaximum;
    int32 k = 0;
    double c = 0.0;
    double table[QebVolumeLaw::kTableSize] = {};

    MeterScale() { rebuild(); }

    void rebuild()
    {
        // The default maximum gives 0.0316 / 1.4142 * 1000 = 22.36, so k is 22.
        k = static_cast<int32>(std::floor(0.03162277117371559 / maximum * 1000.0 + 0.5));
        // A maximum so low that -30 dBFS lies above it leaves no linear part.
        if (k < 1) k = 1;
        if (k > QebVolumeLaw::kTableSize - 1) k = QebVolumeLaw::kTableSize - 1;
        // Makes entry k equal 1 - 0.8333 = 0.1667, where the linear part ends; for k = 22, c is
        // about 0.503.
        c = -0.8333333134651184 / std::log10(static_cast<double>(k) / 999.0);
        for (int32 i = 0; i < QebVolumeLaw::kTableSize; ++i)
            table[i] = i >= k ? 1.0 + c * std::log10(static_cast<double>(i) / 999.0)
                              : static_cast<double>(i) * 0.16666667 / static_cast<double>(k);
    }
};

MeterScale& scale()
{
    static MeterScale* instance = new MeterScale;
    return *instance;
}

} // namespace

double QebVolumeLaw::positionToGain(double p) QUIVRA_NONBLOCKING
{
    if (p < 18688.0) return 1.43167471e-9 * p * p;
    if (p < kUnityPosition) return 6.975446428e-5 * p - 0.80357142857;
    if (p == kUnityPosition) return 1.0;
    // The straight piece gives 1.99999999744 at the top; the top is exactly 2.
    if (p == kMaxPosition) return 2.0;
    return 0.00014469686 * p - 2.74128201418;
}

double QebVolumeLaw::gainToPosition(double g, bool clampTop)
{
    if (!(g > 0.0)) return 0.0;
    if (g < 0.5) return std::sqrt(698482688.0 * g);
    if (g < 1.0) return (g + 0.80357142857) * 14336.0;
    if (g > 2.0 && clampTop) return kMaxPosition;
    // At gain 1.0 the product falls about 2e-9 short of 25856; the addend keeps a caller that
    // truncates from getting 25855.
    return (g + 2.74128201418) * 6911.0 + 1e-7;
}

double QebVolumeLaw::getMeterMaximum()
{
    return scale().maximum;
}

void QebVolumeLaw::setMeterMaximum(double maximum)
{
    // The negated comparison also catches NaN; a refused value leaves the old scale in force.
    if (!(maximum > 0.0) || !std::isfinite(maximum)) return;
    scale().maximum = maximum;
    scale().rebuild();
}

double QebVolumeLaw::meterDeflection(double amplitude)
{
    const MeterScale& s = scale();
    double a = amplitude;
    if (!(a > 0.0)) a = 0.0;
    if (a > s.maximum) a = s.maximum;
    auto index = static_cast<int32>(a * 999.0 / s.maximum);
    if (index > kTableSize - 1) index = kTableSize - 1;
    return s.table[index];
}

double QebVolumeLaw::tableEntry(int32 index)
{
    if (index < 0 || index >= kTableSize) return 0.0;
    return scale().table[index];
}

int32 QebVolumeLaw::linearEntries()
{
    return scale().k;
}

double QebVolumeLaw::logFactor()
{
    return scale().c;
}

double QebVolumeLaw::gainToDb(double gain)
{
    return gain > 0.0 ? 20.0 * std::log10(gain) : -1000.0;
}

double QebVolumeLaw::dbToGain(double db)
{
    // The -1000 of gainToDb comes back as 1e-50, not as 0.
    return std::pow(10.0, 0.05 * db);
}
