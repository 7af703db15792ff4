/*
 * Keeps a fade length, flags and four curves, and carries them through copies, comparison, two
 * storage forms and the default pool. A setting owns one reference to each curve it holds:
 * setCurve() takes over the caller's reference, and the destructor gives it back. installDefault()
 * fills an empty preference group, getDefault() reads the stored setting, and storeAsDefault()
 * replaces it with a copy of this one.
 */
#include "model/audio/mautofadesetting.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "model/curves/minterpolator.h"

CM_IMPLEMENT_CLASS(MAutoFadeSetting, CmObject, 0);

namespace
{

// The position in this table is the curve's index. The strings are the stored names, so changing
// one cuts off curves saved under the old one.
constexpr const char8* kCurveKeys[4] = {"FadeIn Curve", "FadeOut Curve", "Crossfade In Curve",
                                        "Crossfade Out Curve"};

MInterpolator* cloneCurve(const MInterpolator* curve)
{
    return curve ? static_cast<MInterpolator*>(curve->clone()) : nullptr;
}

bool sameCurves(const MInterpolator* a, const MInterpolator* b)
{
    if (!a || !b) return a == b;
    return a->isEqual(b);
}

FInitializer gAutoFadeDefaultRecord(MAutoFadeSetting::installDefault, "MAutoFadeSetting");

} // namespace

MInterpolator* createBuiltInFadeCurve(bool fadeIn)
{
    auto* curve = new MLinearInterpolator;
    // The fade-in line runs from 0 to 1 and the fade-out line from 1 to 0: at 0.25 they give 0.25
    // and 0.75.
    curve->addPoint(MPoint(0.0, fadeIn ? 0.0 : 1.0));
    curve->addPoint(MPoint(1.0, fadeIn ? 1.0 : 0.0));
    curve->recalculate();
    return curve;
}

MAutoFadeSetting::MAutoFadeSetting(const MAutoFadeSetting& other)
    : CmObject(other), flags(other.flags), fadeLength(other.fadeLength)
{
    // Cloned, not shared, so that a change to one setting's curve does not show in the other.
    for (int32 i = 0; i < 4; ++i)
        curves[i] = cloneCurve(other.curves[i]);
}

MAutoFadeSetting::~MAutoFadeSetting()
{
    for (MInterpolator*& curve : curves)
    {
        if (curve) curve->releaseRef();
        curve = nullptr;
    }
}

void MAutoFadeSetting::setCurve(int32 index, MInterpolator* curve)
{
    // Without this test, storing the same curve again would release it first and could keep a dead
    // pointer. The index is not checked and must be 0 to 3.
    if (curves[index] == curve) return;
    if (curves[index]) curves[index]->releaseRef();
    curves[index] = curve;
}

bool MAutoFadeSetting::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("MAutoFadeSetting")) return false;
    const auto* settings = static_cast<const MAutoFadeSetting*>(other);
    // No tolerance: an unordered comparison (a NaN length) is unequal.
    if (settings->flags != flags || !(settings->fadeLength == fadeLength)) return false;
    for (int32 i = 0; i < 4; ++i)
        if (!sameCurves(curves[i], settings->curves[i])) return false;
    return true;
}

bool MAutoFadeSetting::storeAttributes(FAttributes& list)
{
    list.setInt("Flags", flags);
    list.setFloat("Fade Length", fadeLength);
    for (int32 i = 0; i < 4; ++i)
        list.setOptionalObject(kCurveKeys[i], curves[i], 0);
    return true;
}

bool MAutoFadeSetting::restoreAttributes(FAttributes& list)
{
    list.getUInt16("Flags", flags);
    list.getFloat("Fade Length", fadeLength);
    for (int32 i = 0; i < 4; ++i)
    {
        // The setting keeps a reference of its own.
        auto* curve = static_cast<MInterpolator*>(list.getXmlObject(kCurveKeys[i], "MInterpolator"));
        if (curve) curve->retain();
        setCurve(i, curve);
    }
    return true;
}

bool MAutoFadeSetting::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt16u(flags) || !stream->writeDouble(fadeLength)) return false;
    // Curves follow in index order, null ones included, because readBinary() reads exactly four.
    for (MInterpolator* curve : curves)
        if (!archive.writeObject(curve)) return false;
    return archive.getError() == 0;
}

bool MAutoFadeSetting::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readInt16u(flags) || !stream->readDouble(fadeLength)) return false;
    // The reference from readObject() passes straight to the setting, without the retain() of
    // restoreAttributes().
    for (int32 i = 0; i < 4; ++i)
        setCurve(i, static_cast<MInterpolator*>(archive.readObject("MInterpolator")));
    return archive.getError() == 0;
}

MAutoFadeSetting* MAutoFadeSetting::getDefault(bool copy)
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* stored = pool ? pool->getObject(kPreferenceGroup, kPreferenceKey, "MAutoFadeSetting") : nullptr;
    if (!stored || !stored->isA("MAutoFadeSetting")) return nullptr;
    // A copy belongs to the caller; without copy the result is the pool's own object, and changing
    // it changes the default.
    return copy ? static_cast<MAutoFadeSetting*>(stored->clone()) : static_cast<MAutoFadeSetting*>(stored);
}

bool MAutoFadeSetting::storeAsDefault()
{
    for (MInterpolator* curve : curves)
        if (!curve) return false;
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && pool->setObject(kPreferenceGroup, kPreferenceKey, clone());
}

void MAutoFadeSetting::installDefault()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kPreferenceGroup) : nullptr;
    // A group that already holds anything is left alone.
    if (!group || !group->isEmpty()) return;
    auto* settings = new MAutoFadeSetting;
    MInterpolator* fadeIn = createBuiltInFadeCurve(true);
    MInterpolator* fadeOut = createBuiltInFadeCurve(false);
    // Every slot releases its curve by itself, so the crossfade slots get clones while the
    // originals go to the plain fades.
    settings->setCrossFadeInCurve(cloneCurve(fadeIn));
    settings->setCrossFadeOutCurve(cloneCurve(fadeOut));
    settings->setFadeInCurve(fadeIn);
    settings->setFadeOutCurve(fadeOut);
    pool->setObject(kPreferenceGroup, kPreferenceKey, settings);
}

MAutoFadeSetting* MAutoFadeSetting::fromPreferences()
{
    if (MAutoFadeSetting* stored = getDefault(true)) return stored;
    return new MAutoFadeSetting;
}
