#pragma once
// MAutoFadeSetting, the automatic fades of a project or a track: which of
// fade-in, fade-out and crossfade every segment gets, their length in seconds
// and the four curves they follow. The object under "Auto Fade Settings" /
// "Set" in the defaults pool seeds every new project and track; start-up puts
// one there from the built-in curves when the group is empty.

#include "base/object/cmobject.h"

class MInterpolator;

// The straight fade of two points over 0..1, rising for a fade-in and falling
// for a fade-out, recomputed; one reference for the caller.
MInterpolator* createBuiltInFadeCurve(bool fadeIn);

class MAutoFadeSetting : public CmObject
{
    CM_DECLARE_CLASS(MAutoFadeSetting, CmObject)

    static constexpr const char8* kPreferenceGroup = "Auto Fade Settings";
    static constexpr const char8* kPreferenceKey = "Set";

    enum FadeBits : uint16
    {
        kAutoFadeIn = 0x1,
        kAutoFadeOut = 0x2,
        kAutoCrossFade = 0x4,
    };

    MAutoFadeSetting() = default;
    // Clones the four curves.
    MAutoFadeSetting(const MAutoFadeSetting& other);
    MAutoFadeSetting& operator=(const MAutoFadeSetting&) = delete;
    ~MAutoFadeSetting() override;

    bool isEqual(const CmObject* other) const override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // The object kept under "Set" (no reference added), or a clone of it for
    // the caller; null when the pool holds none.
    static MAutoFadeSetting* getDefault(bool copy);
    // Stores a copy under "Set" only when all four curves exist.
    bool storeAsDefault();
    // Start-up: an empty group gets flags 0, 0.01 s and the built-in curves.
    static void installDefault();
    // A clone of the stored default, or new settings when the pool has none;
    // one reference for the caller.
    static MAutoFadeSetting* fromPreferences();

    uint16 getFlags() const { return flags; }
    void setFlags(uint16 value) { flags = value; }
    bool hasFlag(uint16 bit) const { return (flags & bit) != 0; }
    double getFadeLength() const { return fadeLength; }
    void setFadeLength(double length) { fadeLength = length; }

    // The setters take over the caller's reference; the old curve is released
    // unless it is the same one.
    MInterpolator* getFadeInCurve() const { return curves[0]; }
    MInterpolator* getFadeOutCurve() const { return curves[1]; }
    MInterpolator* getCrossFadeInCurve() const { return curves[2]; }
    MInterpolator* getCrossFadeOutCurve() const { return curves[3]; }
    void setFadeInCurve(MInterpolator* curve) { setCurve(0, curve); }
    void setFadeOutCurve(MInterpolator* curve) { setCurve(1, curve); }
    void setCrossFadeInCurve(MInterpolator* curve) { setCurve(2, curve); }
    void setCrossFadeOutCurve(MInterpolator* curve) { setCurve(3, curve); }

private:
    void setCurve(int32 index, MInterpolator* curve);

    uint16 flags = 0;
    double fadeLength = 0.01;
    // Fade-in, fade-out, crossfade-in, crossfade-out, each owned or null.
    MInterpolator* curves[4] = {nullptr, nullptr, nullptr, nullptr};
};
