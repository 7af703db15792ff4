#include "model/audio/mautofadesetting.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"

CM_IMPLEMENT_CLASS(MAutoFadeSetting, CmObject, 1);

namespace
{
enum FadeBits : int32
{
    kFadeIn = 0x1,
    kFadeOut = 0x2,
    kCrossFade = 0x4,
};
} // namespace

bool MAutoFadeSetting::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("MAutoFadeSetting")) return false;
    const auto* settings = static_cast<const MAutoFadeSetting*>(other);
    return settings->fadeIn == fadeIn && settings->fadeOut == fadeOut && settings->crossFade == crossFade &&
           settings->fadeInLength == fadeInLength && settings->fadeOutLength == fadeOutLength;
}

bool MAutoFadeSetting::storeAttributes(FAttributes& list)
{
    const int32 bits = (fadeIn ? kFadeIn : 0) | (fadeOut ? kFadeOut : 0) | (crossFade ? kCrossFade : 0);
    return list.setInt("Flags", bits) && list.setFloat("FadeIn", fadeInLength) &&
           list.setFloat("FadeOut", fadeOutLength);
}

bool MAutoFadeSetting::restoreAttributes(FAttributes& list)
{
    int32 bits = 0;
    list.getInt("Flags", bits);
    fadeIn = bits & kFadeIn;
    fadeOut = bits & kFadeOut;
    crossFade = bits & kCrossFade;
    list.getFloat("FadeIn", fadeInLength);
    list.getFloat("FadeOut", fadeOutLength);
    return true;
}

bool MAutoFadeSetting::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    const int32 bits = (fadeIn ? kFadeIn : 0) | (fadeOut ? kFadeOut : 0) | (crossFade ? kCrossFade : 0);
    return stream && stream->writeInt32(bits) && stream->writeDouble(fadeInLength) &&
           stream->writeDouble(fadeOutLength) && archive.getError() == 0;
}

bool MAutoFadeSetting::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 bits = 0;
    if (!stream || !stream->readInt32(bits) || !stream->readDouble(fadeInLength) ||
        !stream->readDouble(fadeOutLength))
        return false;
    fadeIn = bits & kFadeIn;
    fadeOut = bits & kFadeOut;
    crossFade = bits & kCrossFade;
    return archive.getError() == 0;
}

MAutoFadeSetting* MAutoFadeSetting::fromPreferences()
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* preference = pool ? pool->getObject(kPreferenceGroup, kPreferenceKey, "MAutoFadeSetting") : nullptr;
    if (preference && preference->isA("MAutoFadeSetting"))
        return static_cast<MAutoFadeSetting*>(preference->clone());
    return new MAutoFadeSetting;
}
