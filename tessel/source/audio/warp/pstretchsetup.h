#pragma once
// The settings of the real-time time-stretch: grain size, overlap and
// variance of the grain stream, set by named presets or by hand.
//
// StretchPresetValues and applyStretchPreset are shared by the clip, the
// sample editor and PStretchSetup, the stored settings of rendering warped
// audio ("BounceWarp"). Presets 0 to 4 have fixed values; 5 ("Advanced")
// asks the user for them through the parameter dialog and may be refused;
// 6 ("Solo") plays through the pitch-mark stream and leaves them; any other
// index gives the standard values.

#include "base/object/cmobject.h"

class UMenuValue;
class UStringListValue;

struct StretchPresetValues
{
    // The preset last applied; negative: none.
    int32 preset = -1;
    int32 grainSize = 1740;
    double overlap = static_cast<double>(0.2f);
    double variance = 1.0;
};

// Writes the preset's values, then its index; true unless "Advanced" was
// refused (then nothing changes).
bool applyStretchPreset(StretchPresetValues& values, int32 index);

class PStretchSetup : public CmObject, public StretchPresetValues
{
    CM_DECLARE_CLASS(PStretchSetup, CmObject)

    struct Preset
    {
        int32 grainSize;
        double overlap;
        double variance;
    };
    static constexpr int32 kPresetCount = 7;
    static constexpr int32 kUserPreset = 5;
    static constexpr int32 kSoloPreset = 6;
    static constexpr int32 kRealtimeAlgorithm = 5;

    // The standard setup: preset 4 ("Mix") applied, the realtime algorithm,
    // nothing excluded; then `preset` when it is another one of 0 to 6 (the
    // dialog is not asked).
    explicit PStretchSetup(int32 preset = 4);
    PStretchSetup(const PStretchSetup& other) = default;
    PStretchSetup& operator=(const PStretchSetup& other) = default;

    // "Algorithm", "Excludes" (only when not 0), "RealTimeGranularity",
    // "RealTimeOverlap", "RealTimeVariance", "RealTimePreset".
    bool storeAttributes(FAttributes& list) override;
    // Missing keys keep their fields; the algorithm always becomes 5.
    bool restoreAttributes(FAttributes& list) override;

    // False, nothing changed, for a preset outside 0 to 6 or "Advanced"
    // refused; otherwise applyStretchPreset.
    bool applyPreset(int32 preset);

    // All excluded (and no algorithm), or none.
    void excludeAll(bool exclude);
    // Clearing a bit brings the realtime algorithm back when none was set.
    void setExcluded(int32 algorithmNumber, bool exclude);
    bool isExcluded(int32 algorithmNumber) const;
    void resetAlgorithm() { algorithm = kRealtimeAlgorithm; }

    // Copied with the object, never stored; -1 means not set (the formant
    // mode then does not apply).
    int32 algorithmMode = -1;
    int32 formantMode = -1;
    // 5, the realtime grain algorithm; -1 none.
    int32 algorithm = kRealtimeAlgorithm;
    uint32 excludes = 0;

    // The fixed values of presets 0 to 4; null for any other index.
    static const Preset* presetValues(int32 preset);
    // The values of an index without fixed ones (the standard values).
    static const Preset& standardValues();

    // Asks the user for the values of "Advanced", starting from those given;
    // false when refused. Without one the values stay as they are. The
    // start-up installs the parameter dialog; answers the one before.
    using ParameterDialog = bool (*)(PStretchSetup& setup);
    static ParameterDialog setParameterDialog(ParameterDialog dialog);
};

// The preset menu: "Drums" to "Mix" (tags 0 to 4) and "Solo" (6); the
// value is the chosen item's tag ("Advanced" has no item).
UMenuValue* createStretchPresetMenuValue();

// The pull-up/pull-down choice: "No preset used", then six factors.
UStringListValue* createPullChoiceValue();
// The factor of a choice (entries 1 to 6); false for any other entry.
bool getPullFactor(int32 choice, double& factor);
// Selects the first entry whose factor is within 1e-7 of `factor`, else
// entry 0.
bool setPullFactor(UStringListValue& choice, double factor);
