#pragma once
// Fades of audio events. A fade is a gain curve (0.0 to 1.0) over the first
// or last stretch of its event, its x-range running from 0 to the fade's
// length in the event's time domain. A fade set to length 0 parks its curve
// instead of dropping it, so that a later length brings the same shape back.
//
// Crossfades are no objects: two events link each other ('CFNt'/'CFPv', see
// MAudioEvent) and play the earlier one's fade-out against the later one's
// fade-in. MCrossFade is only the crossfade object of older binary archives,
// which the audio event turns into that pair and link as it reads them.
//
// New fades start from the curve stored under "Default Curve" in "Fade In
// Settings" or "Fade Out Settings", else from the built-in straight line.

#include "base/object/cmobject.h"

class MAudioEvent;
class MInterpolator;

class MFade : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(MFade, CmObject)

    // The curve (may be null) becomes the active one; the reference is taken over.
    explicit MFade(MInterpolator* curve = nullptr);
    // Clones both curves.
    MFade(const MFade& other);
    MFade& operator=(const MFade&) = delete;
    ~MFade() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // ----- Own virtual operations, in slot order -----
    // Makes the active curve for a fade of the given length.
    virtual void createDefaultCurve(double length) = 0;
    // Where the fade begins in clip terms.
    virtual double getClipPosition(const MAudioEvent& event) const = 0;

    // The end of the active curve's x-range; 0 without one.
    double getLength() const;
    void setLength(double length);
    // Takes over the caller's reference; the new curve takes over the old
    // one's ranges.
    void setCurve(MInterpolator* curve);
    MInterpolator* getCurve() const { return curve; }
    MInterpolator* getParkedCurve() const { return parked; }
    double getSplice() const { return splice; }
    void setSplice(double value) { splice = value; }

    // The stored defaults of new fades ("Fade In Settings" or "Fade Out
    // Settings"). The curve is a clone for the caller, the built-in straight
    // line when none is stored; the length 0 when none is stored.
    static MInterpolator* getDefaultCurve(bool fadeIn);
    // Stores a clone of the curve.
    static bool setDefaultCurve(bool fadeIn, const MInterpolator* curve);
    static double getDefaultLength(bool fadeIn);
    static bool setDefaultLength(bool fadeIn, double length);

protected:
    // The default curve of the kind, scaled to 0..length and 0..1.
    void makeDefaultCurve(bool fadeIn, double length);

private:
    void releaseParked();

    MInterpolator* curve = nullptr;
    MInterpolator* parked = nullptr;
    double splice = 0.5;
};

class MFadeIn : public MFade
{
    CM_DECLARE_CLASS(MFadeIn, MFade)

    explicit MFadeIn(MInterpolator* curve = nullptr) : MFade(curve) {}
    MFadeIn(const MFadeIn& other) = default;

    void createDefaultCurve(double length) override { makeDefaultCurve(true, length); }
    // The event's offset.
    double getClipPosition(const MAudioEvent& event) const override;
};

class MFadeOut : public MFade
{
    CM_DECLARE_CLASS(MFadeOut, MFade)

    explicit MFadeOut(MInterpolator* curve = nullptr) : MFade(curve) {}
    MFadeOut(const MFadeOut& other) = default;

    void createDefaultCurve(double length) override { makeDefaultCurve(false, length); }
    // The event's offset plus its length minus the fade's length.
    double getClipPosition(const MAudioEvent& event) const override;
};

// Only read: see the file comment.
class MCrossFade : public CmObject
{
    CM_DECLARE_CLASS(MCrossFade, CmObject)

    MCrossFade() = default;
    MCrossFade(const MCrossFade& other);
    MCrossFade& operator=(const MCrossFade&) = delete;
    ~MCrossFade() override;

    bool readBinary(FArchive& archive) override;
    bool restoreAttributes(FAttributes& list) override;

    MInterpolator* getLeftCurve() const { return left; }
    MInterpolator* getRightCurve() const { return right; }
    // The event it links to (an MAudioEvent), or null; no reference added.
    CmObject* getLinkedEvent() const { return linked; }
    // Hand the curves over to the caller (one reference each).
    MInterpolator* takeLeftCurve();
    MInterpolator* takeRightCurve();

private:
    void setLinked(CmObject* event);

    MInterpolator* left = nullptr;
    MInterpolator* right = nullptr;
    CmObject* linked = nullptr;
};

// Old fade and crossfade records close with data of their time that is read
// and dropped: class version 0 an "AudioFile" object, version 1 a 64-bit
// count and, when above 0, a record. False when that data is damaged.
bool skipOldFadeTail(FArchive& archive, int32 version);
