/*
 * Turns preset indices into grain size, overlap and variance, stores them with the setup, and maps
 * the pull choices to speed factors. The constructor, applyPreset and the preset menu's controller
 * all go through applyStretchPreset. For the user preset it asks a dialog through a function
 * pointer shared by the whole program, so this code does not depend on the dialog's class.
 * Exclusions are a 32-bit mask, one bit per algorithm number, and an algorithm of -1 means none is
 * chosen.
 */
#include "audio/warp/pstretchsetup.h"

#include "base/archive/fattributes.h"
#include "base/object/fseam.h"
#include "base/values/ustringlistvalue.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"

#include <cmath>
#include <utility>

CM_IMPLEMENT_CLASS(PStretchSetup, CmObject, 0);

namespace
{

// "Drums", "Plucked", "Pads", "Vocals", "Mix".
constexpr PStretchSetup::Preset kStretchPresets[5] = {
    {300, 0.2, 0.8}, {2740, 0.2, 1.0}, {7400, 0.05, 1.0}, {4250, 0.4, 0.3}, {1740, 0.14, 1.0},
};
// Any index without values of its own; the overlap is the 32-bit 0.2 the
// clip stores.
constexpr PStretchSetup::Preset kStretchStandard = {1740, static_cast<double>(0.2f), 1.0};

// Null until setParameterDialog installs one; the user preset is then accepted without asking.
PStretchSetup::ParameterDialog gStretchDialog = nullptr;

// 1/1.001, 1.001, 0.96, 25/24, 25 × 1.001/30, 30/(25 × 1.001).
const double kStretchPullFactors[6] = {1.0 / 1.001,          1.001, 0.96, 25.0 / 24.0, 25.0 * 1.001 / 30.0,
                                       30.0 / (25.0 * 1.001)};

} // namespace

// False only when the dialog is refused, and then `values` is left wholly unchanged, its preset
// index included.
bool applyStretchPreset(StretchPresetValues& values, int32 index)
{
    // Solo changes the index alone; the grain numbers stay as the preset before left them.
    if (index == PStretchSetup::kSoloPreset)
    {
        values.preset = index;
        return true;
    }
    if (index == PStretchSetup::kUserPreset)
    {
        // The dialog writes on every change, so it edits a copy.
        PStretchSetup edited;
        // Copies only the part shared with StretchPresetValues; the algorithm and exclusions of
        // `edited` stay at their defaults.
        static_cast<StretchPresetValues&>(edited) = values;
        if (gStretchDialog && !gStretchDialog(edited)) return false;
        values.grainSize = edited.grainSize;
        values.overlap = edited.overlap;
        values.variance = edited.variance;
        values.preset = index;
        return true;
    }
    // An index without a table entry takes the standard numbers but is still recorded as given, so
    // `preset` may lie outside the table.
    const PStretchSetup::Preset* fixed = PStretchSetup::presetValues(index);
    const PStretchSetup::Preset& chosen = fixed ? *fixed : PStretchSetup::standardValues();
    values.grainSize = chosen.grainSize;
    values.overlap = chosen.overlap;
    values.variance = chosen.variance;
    values.preset = index;
    return true;
}

PStretchSetup::PStretchSetup(int32 preset)
{
    // Mix comes first so that solo and the user preset, which bring no numbers, start from 1740,
    // 0.14 and 1.0. The user preset is then set directly, because applying it would open the
    // dialog. An index out of range stays at 4.
    applyStretchPreset(*this, 4);
    if (preset >= 0 && preset < kPresetCount && preset != 4 && preset != kUserPreset)
        applyStretchPreset(*this, preset);
    else if (preset == kUserPreset)
        this->preset = kUserPreset;
}

const PStretchSetup::Preset* PStretchSetup::presetValues(int32 preset)
{
    return preset >= 0 && preset < 5 ? &kStretchPresets[preset] : nullptr;
}

const PStretchSetup::Preset& PStretchSetup::standardValues()
{
    return kStretchStandard;
}

bool PStretchSetup::applyPreset(int32 index)
{
    // Stricter than applyStretchPreset, which accepts any index. False can also mean that the
    // dialog was refused.
    if (index < 0 || index >= kPresetCount) return false;
    return applyStretchPreset(*this, index);
}

QUIVRA_SEAM(pStretchSetupSetParameterDialogSeam, "PStretchSetup::setParameterDialog", "tessel_audio");

PStretchSetup::ParameterDialog PStretchSetup::setParameterDialog(ParameterDialog dialog)
{
    pStretchSetupSetParameterDialogSeam.setInstalled(dialog != nullptr);
    // The previous dialog is handed back, so a caller can put it in place again; null uninstalls.
    return std::exchange(gStretchDialog, dialog);
}

bool PStretchSetup::storeAttributes(FAttributes& list)
{
    list.setInt("Algorithm", algorithm);
    if (excludes != 0) list.setInt("Excludes", excludes);
    list.setInt("RealTimeGranularity", grainSize);
    list.setFloat("RealTimeOverlap", overlap);
    list.setFloat("RealTimeVariance", variance);
    list.setInt("RealTimePreset", preset);
    return true;
}

bool PStretchSetup::restoreAttributes(FAttributes& list)
{
    // Only the realtime algorithm exists, whatever was stored.
    algorithm = kRealtimeAlgorithm;
    list.getInt("Excludes", excludes);
    // The numbers are read directly instead of applying the stored preset, so hand-set values
    // survive and no dialog opens.
    list.getInt("RealTimeGranularity", grainSize);
    list.getFloat("RealTimeOverlap", overlap);
    list.getFloat("RealTimeVariance", variance);
    list.getInt("RealTimePreset", preset);
    return true;
}

void PStretchSetup::excludeAll(bool exclude)
{
    excludes = exclude ? 0xFFFFFFFFu : 0u;
    // Only excluding touches the algorithm; excludeAll(false) clears the mask and leaves a -1 as
    // it is.
    if (exclude) algorithm = -1;
}

void PStretchSetup::setExcluded(int32 algorithmNumber, bool exclude)
{
    // Shifting a 32-bit number by 32 or more, or by a negative count, is undefined, so such
    // numbers are ignored. Algorithm 3 uses the bit 1 << 3 = 8.
    if (algorithmNumber < 0 || algorithmNumber > 31) return;
    const uint32 bit = 1u << algorithmNumber;
    if (exclude)
        excludes |= bit;
    else
    {
        // Allowing any one number ends the state without an algorithm that excludeAll leaves.
        if (algorithm < 0) algorithm = kRealtimeAlgorithm;
        excludes &= ~bit;
    }
}

bool PStretchSetup::isExcluded(int32 algorithmNumber) const
{
    return algorithmNumber >= 0 && algorithmNumber <= 31 && (excludes & (1u << algorithmNumber)) != 0;
}

UMenuValue* createStretchPresetMenuValue()
{
    auto* menu = new UMenu;
    // In the order of kStretchPresets, since the tag is the index that applyStretchPreset
    // receives.
    static const char16* const labels[] = {u"Drums", u"Plucked", u"Pads", u"Vocals", u"Mix"};
    for (int32 tag = 0; tag < 5; ++tag)
        menu->addCommandItem(labels[tag], tag, nullptr);
    menu->addCommandItem(u"Solo", PStretchSetup::kSoloPreset, nullptr);
    return new UMenuValue(menu, true);
}

UStringListValue* createPullChoiceValue()
{
    // Entry n belongs to kStretchPullFactors[n - 1], so both lists must keep the same order; the
    // null ends the list.
    static const char16* const texts[] = {
        u"No preset used", u"0.1 % pulldown",       u"0.1 % pullup",       u"4 % pulldown",
        u"4 % pullup",     u"NTSC to PAL pulldown", u"PAL to NTSC pullup", nullptr};
    return new UStringListValue(texts);
}

bool getPullFactor(int32 choice, double& factor)
{
    // Choice 3, "4 % pulldown", gives index 2 and so 0.96. Choice 0 gives -1 and leaves `factor`
    // untouched.
    const int32 index = choice - 1;
    if (index < 0 || index > 5) return false;
    factor = kStretchPullFactors[index];
    return true;
}

bool setPullFactor(UStringListValue& choice, double factor)
{
    int32 entry = 0;
    // The tolerance absorbs rounding: 0.999001 is about 1e-9 from 1/1.001 and selects entry 1,
    // while 0.999 is about 1e-6 away and falls back to entry 0.
    for (int32 i = 0; i < 6; ++i)
        if (std::abs(kStretchPullFactors[i] - factor) < 1e-7)
        {
            entry = i + 1;
            break;
        }
    choice.setValue(entry);
    return true;
}
