#pragma once
// MAutoFadeSetting, the default fades of a project's audio events: whether
// fades and cross-fades are applied and their lengths in seconds. The
// preference object of the same class under "Auto Fade Settings" / "Set"
// seeds every new project. The audio events replace this small class with the
// full settings.

#include "base/object/cmobject.h"

class MAutoFadeSetting : public CmObject
{
    CM_DECLARE_CLASS(MAutoFadeSetting, CmObject)

    static constexpr const char8* kPreferenceGroup = "Auto Fade Settings";
    static constexpr const char8* kPreferenceKey = "Set";

    MAutoFadeSetting() = default;
    MAutoFadeSetting(const MAutoFadeSetting& other) = default;

    bool isEqual(const CmObject* other) const override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // A clone of the preference object, or new defaults when the defaults
    // pool has none; one reference for the caller.
    static MAutoFadeSetting* fromPreferences();

    bool fadeIn = false;
    bool fadeOut = false;
    bool crossFade = false;
    double fadeInLength = 0.01;
    double fadeOutLength = 0.01;
};
