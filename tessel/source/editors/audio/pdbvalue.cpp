/*
 * Keeps levels as decibels and turns them into text in two ways. PDbValue formats its own number
 * and converts through the dsp helpers, while PDbDisplayValue looks its position up in a table
 * shared by all instances. buildTexts fills that table once, from the initializer or from the
 * first textOf, whichever comes earlier.
 */
#include "editors/audio/pdbvalue.h"

#include "audio/dsp/dspmath.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"

#include <array>
#include <cmath>
#include <cstdio>

CM_IMPLEMENT_CLASS(PDbValue, UFloatValue, 1);
CM_IMPLEMENT_CLASS(PDbDisplayValue, UIntValue, 1);

namespace
{

constexpr char16 kMinusInfinity[] = u"-\u221E";
// Below this a minimum stands for silence rather than a level.
constexpr float kSilenceFloor = -100.0f;

// Made on the first call, so the array exists however early in start-up buildTexts runs.
std::array<Veltraxon::String, PDbDisplayValue::kPositions + 1>& dbTexts()
{
    static std::array<Veltraxon::String, PDbDisplayValue::kPositions + 1> texts;
    return texts;
}

bool textsBuilt = false;

FInitializer dbTextsInitializer(&PDbDisplayValue::buildTexts, "PDbDisplayValue");

} // namespace

// ---------------------------------------------------------------------------
// PDbValue

PDbValue::PDbValue(float minimum, float maximum) : UFloatValue(minimum, maximum)
{
    // Steps of 0.05 dB need two decimals to show.
    setPrecision(2);
}

bool PDbValue::getDefaultFloat(float& out) const
{
    out = (getFloatMin() <= 0.0f && 0.0f <= getFloatMax()) ? 0.0f : getFloatMax();
    return true;
}

float PDbValue::stepNow()
{
    return UController::instance().getModifiers() != 0 ? 0.05f : 1.0f;
}

void PDbValue::increment()
{
    editFloat(getFloat() + stepNow());
}

void PDbValue::decrement()
{
    editFloat(getFloat() - stepNow());
}

void PDbValue::toString(Veltraxon::String& out) const
{
    // Both tests count: a range starting at -47 shows its minimum as a number, one starting at
    // -120 shows the sign at -120 only.
    if (getFloat() == getFloatMin() && getFloat() < kSilenceFloor)
        out.assign(kMinusInfinity);
    else
        UFloatValue::toString(out);
}

float PDbValue::getGain() const
{
    return static_cast<float>(decibelsToGain(getFloat()));
}

void PDbValue::setGain(float gain)
{
    setFloat(static_cast<float>(gainToDecibels(gain)));
}

// ---------------------------------------------------------------------------
// PDbDisplayValue

void PDbDisplayValue::buildTexts()
{
    if (textsBuilt) return;
    auto& texts = dbTexts();
    // Both ends are set by hand: position 0 has no finite logarithm, and the top would otherwise
    // read "0.0".
    texts[0].assign(kMinusInfinity);
    texts[kPositions].assign("0");
    char text[32];
    for (int32 position = 1; position < kPositions; ++position)
    {
        // The text gets coarser as the level falls: tenths down to -10 dB, halves down to -20,
        // then whole decibels cut toward zero. Position 64 gives -6.02 and "-6.0", position 30
        // gives -12.60 and "-12.5", position 3 gives -32.60 and "-32".
        const double d = 20.0 * std::log10(static_cast<double>(position) / kPositions);
        if (d >= -10.0)
            std::snprintf(text, sizeof(text), "%.1f", d);
        else if (d > -20.0)
            std::snprintf(text, sizeof(text), "%.1f", std::floor(2.0 * d + 0.5) * 0.5);
        else
            std::snprintf(text, sizeof(text), "%d", static_cast<int>(d));
        texts[position].assign(text);
    }
    textsBuilt = true;
}

const Veltraxon::String& PDbDisplayValue::textOf(int32 position)
{
    buildTexts();
    if (position < 0) position = 0;
    if (position > kPositions) position = kPositions;
    // kPositions itself is a valid index, as the array has one entry more.
    return dbTexts()[position];
}

void PDbDisplayValue::toString(Veltraxon::String& out) const
{
    out = textOf(getValue());
}
