#include "editors/audio/pdbvalue.h"

#include "audio/dsp/dspmath.h"
#include "base/guistubs/ucontroller.h"
#include "base/object/finitializer.h"

#include <cmath>
#include <cstdio>
#include <string>

CM_IMPLEMENT_CLASS(PDbValue, UFloatValue, 1);
CM_IMPLEMENT_CLASS(PDbDisplayValue, UIntValue, 1);

namespace
{

constexpr char16 kMinusInfinity[] = {u'-', u'\u221E', 0};

std::u16string gDbTexts[PDbDisplayValue::kPositions + 1];
bool gDbTextsBuilt = false;

std::u16string dbWiden(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c; ++c)
        out += static_cast<char16>(*c);
    return out;
}

FInitializer dbDisplayInitializer(&PDbDisplayValue::buildTexts, "PDbDisplayValue");

} // namespace

PDbValue::PDbValue(float minimum, float maximum) : UFloatValue(minimum, maximum)
{
    setPrecision(2);
}

float PDbValue::step()
{
    return UController::instance().getModifiers() != 0 ? 0.05f : 1.0f;
}

float PDbValue::getNormalized() const
{
    const float range = getFloatMax() - getFloatMin();
    return range > 0.0f ? (getFloat() - getFloatMin()) / range : 0.0f;
}

void PDbValue::setNormalized(float normalized)
{
    setFloat(getFloatMin() + (getFloatMax() - getFloatMin()) * normalized);
}

void PDbValue::increment()
{
    editFloat(getFloat() + step());
}

void PDbValue::decrement()
{
    editFloat(getFloat() - step());
}

void PDbValue::toString(Veltraxon::String& out) const
{
    if (getFloat() == getFloatMin() && getFloat() < -100.0f)
    {
        out.assign(kMinusInfinity);
        return;
    }
    UFloatValue::toString(out);
}

bool PDbValue::getDefaultFloat(float& out) const
{
    out = getFloatMin() <= 0.0f && getFloatMax() >= 0.0f ? 0.0f : getFloatMax();
    return true;
}

float PDbValue::getGain() const
{
    return static_cast<float>(decibelsToGain(getFloat()));
}

void PDbValue::setGain(float gain)
{
    setFloat(static_cast<float>(gainToDecibels(gain)));
}

bool PDbDisplayValue::buildTexts()
{
    if (gDbTextsBuilt) return true;
    gDbTexts[0] = kMinusInfinity;
    gDbTexts[kPositions] = u"0";
    char text[32];
    for (int32 p = 1; p < kPositions; ++p)
    {
        const double d = 20.0 * std::log10(static_cast<double>(p) / kPositions);
        if (d >= -10.0)
            std::snprintf(text, sizeof text, "%.1f", d);
        else if (d > -20.0)
            std::snprintf(text, sizeof text, "%.1f", std::floor(2.0 * d + 0.5) * 0.5);
        else
            std::snprintf(text, sizeof text, "%d", static_cast<int>(d));
        gDbTexts[p] = dbWiden(text);
    }
    gDbTextsBuilt = true;
    return true;
}

const char16* PDbDisplayValue::textAt(int32 position)
{
    if (position < 0 || position > kPositions) return nullptr;
    buildTexts();
    return gDbTexts[position].c_str();
}

void PDbDisplayValue::toString(Veltraxon::String& out) const
{
    if (const char16* text = textAt(getValue())) out.assign(text);
}
