#include "audio/standins/pstretchsetup.h"

namespace
{

// Grain size, overlap and variance of the seven presets; the fifth row is
// what the user's preset starts from. The overlaps are the 32-bit values the
// clip stores.
constexpr PStretchSetup::Preset kStretchPresets[PStretchSetup::kPresetCount] = {
    {256, static_cast<double>(0.1f), 0.0},   // percussive
    {512, static_cast<double>(0.15f), 0.5},  // plucked
    {4096, static_cast<double>(0.4f), 1.0},  // pads
    {1024, static_cast<double>(0.25f), 0.5}, // vocal
    {1740, static_cast<double>(0.2f), 1.0},  // standard
    {1740, static_cast<double>(0.2f), 1.0},  // the user's
    {2048, static_cast<double>(0.3f), 0.2},  // solo instruments
};

PStretchSetup::ParameterDialog gStretchDialog = nullptr;

} // namespace

PStretchSetup::PStretchSetup(int32 preset)
{
    const Preset* values = presetValues(preset);
    if (!values) values = presetValues(4);
    grainSize = values->grainSize;
    overlap = values->overlap;
    variance = values->variance;
}

const PStretchSetup::Preset* PStretchSetup::presetValues(int32 preset)
{
    return preset >= 0 && preset < kPresetCount ? &kStretchPresets[preset] : nullptr;
}

bool PStretchSetup::applyPreset(int32 preset)
{
    const Preset* values = presetValues(preset);
    if (!values) return false;
    if (preset == kUserPreset)
    {
        // The user edits a copy; refusing keeps the values.
        PStretchSetup edited = *this;
        if (gStretchDialog && !gStretchDialog(edited)) return false;
        *this = edited;
        return true;
    }
    grainSize = values->grainSize;
    overlap = values->overlap;
    variance = values->variance;
    return true;
}

void PStretchSetup::setParameterDialog(ParameterDialog dialog)
{
    gStretchDialog = dialog;
}
