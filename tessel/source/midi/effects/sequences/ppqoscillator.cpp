/*
 * Turns a position in ticks into a value scaled to the range from `min` to `max`, by the shape
 * that `type` picks. getValue derives the phase from the position, scales it and also stores the
 * fade level that getFadeLevel reports. The direction is kept between calls: nextCycle turns it at
 * period ends, and getValue reads it for the ping-pong shapes. The main constructor, the
 * assignment and both ways of reading go through clampDividers, since length, density and fade
 * width serve as divisors.
 */
#include "midi/effects/sequences/ppqoscillator.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "midi/effects/base/pmidieffectrandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

CM_IMPLEMENT_CLASS(PpqOscillator, CmObject, 1);
CM_IMPLEMENT_CLASS(PIpsPhraseOscillator, PpqOscillator, 1);

namespace
{

// Converting a double that int32 cannot hold is undefined in C++, so such values stop at the
// nearer limit. The negated test also catches NaN, which fails any ordered comparison and becomes
// INT32_MIN.
int32 truncated(double value)
{
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32>(std::trunc(value));
}

// A tick position as a whole number, kept within half the 64-bit range so
// that a difference of two never overflows (stored starts come from files).
int64 wholeTicks(double value)
{
    constexpr double kLimit = 4.0e18;
    // NaN fails the comparison and takes the low limit. Values at opposite limits differ by
    // 8.0e18, still below the int64 maximum of about 9.22e18.
    if (!(value > -kLimit)) return static_cast<int64>(-kLimit);
    if (value >= kLimit) return static_cast<int64>(kLimit);
    return static_cast<int64>(value);
}

} // namespace

PpqOscillator::PpqOscillator(int32 type, int32 length, int32 density, int32 min, int32 max, double start)
    : type(type), length(length), density(density), min(min), max(max), start(start), fadeWidth(3840.0),
      fadeLevel(1.0)
{
    clampDividers();
    resetDirection();
}

PpqOscillator& PpqOscillator::operator=(const PpqOscillator& other)
{
    // Without this test a self-assignment would reset the direction of a ping-pong shape that is
    // on its way back.
    if (this == &other) return *this;
    type = other.type;
    length = other.length;
    density = other.density;
    min = other.min;
    max = other.max;
    start = other.start;
    fadeWidth = other.fadeWidth;
    clampDividers();
    resetDirection();
    return *this;
}

void PpqOscillator::clampDividers()
{
    if (length < 1) length = 1;
    if (density < 1) density = 1;
    // Written as a negation so that NaN is replaced too.
    if (!(fadeWidth >= 1.0)) fadeWidth = 1.0;
}

void PpqOscillator::resetDirection()
{
    switch (type)
    {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 13:
        direction = 1;
        break;
    case 2:
    case 9:
    case 14:
        direction = -1;
        break;
    // kToCentre, kFromCentre and unknown types keep the direction they had; getValue does not read
    // it for them.
    default:
        break;
    }
}

// kPingPongUp starts at 1: the first call turns it to -1 and answers false, the second turns it
// back to 1 and answers true. A full cycle thus takes two periods.
bool PpqOscillator::nextCycle()
{
    if (type != kPingPongUp && type != kPingPongDown) return true;
    direction = -direction;
    return direction == (type == kPingPongUp ? 1 : -1);
}

void PpqOscillator::setStart(double position)
{
    start = position;
    resetDirection();
}

// A position on the grid gives the following point, not itself: with start 0 and density 120, both
// 120 and 130 give 240. The remainder is taken on whole ticks, so a fraction in the start has no
// effect.
double PpqOscillator::getNextStep(double position)
{
    const double floored = std::floor(position + 0.0001);
    const int64 grid = getDensity();
    const int64 d = (wholeTicks(floored) - wholeTicks(start)) % grid;
    return floored + static_cast<double>(grid - d);
}

int32 PpqOscillator::getValue(double p)
{
    // In 64 bits: stored ends far apart overflow a 32-bit difference.
    const int64 lo = min;
    const int64 hi = max;
    const int64 range = hi - lo;
    const int64 half = range / 2;
    const int32 period = getLength();
    const double L = period;
    const double angle = 2.0 * std::numbers::pi * (p - static_cast<double>(lo)) / L;
    const int32 rel = truncated(p - start);
    const double width = getFadeWidth();
    // Falls from 1 towards 0 over one fade width, then begins again at 1: with width 3840, 960
    // ticks after the start give 0.75. Before the start the remainder is negative, and the clamp
    // holds the level at 1.
    fadeLevel = std::clamp(1.0 - static_cast<double>(rel % truncated(width)) / width, 0.0, 1.0);
    // Types up to kPulse wrap by themselves: with start 0 and period 1920, position 2500 becomes
    // 580. The later ones use the position as given, so the caller must pass one within the period
    // to keep the ramp inside the range.
    const double q = type <= 7 ? static_cast<double>(rel % period) : p;
    const int32 halfPeriod = period / 2;
    double r = 0.0;
    switch (type)
    {
    case kSine:
        // The halved range is a whole number, so an odd range loses its top value: 0 to 127 swings
        // around 63 by 63 and reaches 126.
        return truncated(static_cast<double>(lo + half) + static_cast<double>(half) * std::sin(angle));
    case kRampUp:
    case kRampUpInPeriod:
        r = q / L;
        break;
    case kRampDown:
        r = 1.0 - q / L;
        break;
    case kTriangle:
        r = q / L;
        // The second half mirrors the first, so with period 1920 both 480 and 1440 end at 0.5.
        if (q > halfPeriod) r = 1.0 - r;
        r = 2.0 * r;
        break;
    case kRandom:
        r = PMidiEffectRandom::next31() / 2147483647.0;
        break;
    case kSineFadeIn:
        return truncated(static_cast<double>(lo + half) +
                         static_cast<double>(half) * ((1.0 - fadeLevel) * std::sin(angle)));
    case kSineFadeOut:
        return truncated(static_cast<double>(lo + half) +
                         static_cast<double>(half) * (std::sin(angle) * fadeLevel));
    case kPulse:
        r = q > halfPeriod ? 1.0 : 0.0;
        break;
    case kRampDownShort:
        r = 1.0 - q / L;
        // Keeps the start of the period below the top: with the range 0 to 100 the ramp begins at
        // 99.
        if (r > 0.001) r -= 0.001;
        break;
    case kTriangleShort:
        r = q / L;
        if (q > halfPeriod) r = 1.0 - r;
        if (r > 0.001) r -= 0.001;
        r = 2.0 * r;
        break;
    case kToCentre:
    {
        double u = q / L;
        if (u == 1.0) u = 0.999;
        const int32 v = truncated(static_cast<double>(lo) + u * static_cast<double>(range));
        // Even values are used as they are, odd ones are replaced by the mirrored point, so the
        // result jumps between the two sides. With the range 0 to 100, an eighth of the period
        // gives 12, while a quarter gives 25, which is odd, and so 75.
        if (v % 2 == 0) return v;
        double w = 1.0 - q / L;
        if (w == 1.0) w = 0.999;
        return truncated(static_cast<double>(lo) + w * static_cast<double>(range));
    }
    case kFromCentre:
    {
        double u = q / L;
        if (u == 1.0) u = 0.999;
        const int64 v = truncated(static_cast<double>(lo) + u * static_cast<double>(range));
        const int64 centre = lo + half;
        // The parity of v picks the side of the centre. With the range 0 to 100, an eighth of the
        // period gives v = 12 and 50 - 6 = 44; a quarter gives v = 25 and 50 + 12 = 62.
        return truncated(static_cast<double>(v % 2 != 0 ? centre + v / 2 : centre - v / 2));
    }
    case kPingPongUp:
    case kPingPongDown:
        r = direction == 1 ? q / L : 1.0 - q / L;
        break;
    default:
        r = 0.0;
        break;
    }
    // The small addition keeps a result such as 63.99999, left by rounding, from being cut down to
    // 63.
    return truncated(static_cast<double>(lo) + static_cast<double>(range) * r + 0.0001);
}

bool PpqOscillator::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    return stream->writeInt32(type) && stream->writeInt32(length) && stream->writeInt32(density) &&
           stream->writeInt32(min) && stream->writeInt32(max) && stream->writeDouble(start) &&
           stream->writeDouble(fadeWidth) && archive.getError() == 0;
}

bool PpqOscillator::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const bool ok = stream->readInt32(type) && stream->readInt32(length) && stream->readInt32(density) &&
                    stream->readInt32(min) && stream->readInt32(max) && stream->readDouble(start) &&
                    stream->readDouble(fadeWidth);
    // Done after a failed read too, because the fields read before the failure are already in
    // place and one may be a divisor below 1.
    clampDividers();
    return ok && archive.getError() == 0;
}

bool PpqOscillator::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("type", type);
    attributes.setInt("length", length);
    attributes.setInt("density", density);
    attributes.setInt("min", min);
    attributes.setInt("max", max);
    attributes.setFloat("start", start);
    attributes.setFloat("fadeWidth", fadeWidth);
    return true;
}

bool PpqOscillator::restoreAttributes(FAttributes& attributes)
{
    // A missing type selects the sine instead of keeping the current shape.
    if (!attributes.getInt("type", type)) type = 0;
    attributes.getInt("length", length);
    attributes.getInt("density", density);
    attributes.getInt("min", min);
    attributes.getInt("max", max);
    attributes.getFloat("start", start);
    attributes.getFloat("fadeWidth", fadeWidth);
    clampDividers();
    return true;
}

bool PIpsPhraseOscillator::writeBinary(FArchive& archive)
{
    // The base part goes first and answers false when there is no stream; && then skips the second
    // getStream call.
    return PpqOscillator::writeBinary(archive) && archive.getStream()->writeBool(isPhraseOscillator) &&
           archive.getError() == 0;
}

bool PIpsPhraseOscillator::readBinary(FArchive& archive)
{
    return PpqOscillator::readBinary(archive) && archive.getStream()->readBool(isPhraseOscillator) &&
           archive.getError() == 0;
}

bool PIpsPhraseOscillator::storeAttributes(FAttributes& attributes)
{
    PpqOscillator::storeAttributes(attributes);
    attributes.setInt("isPhraseOscillator", isPhraseOscillator ? 1 : 0);
    return true;
}

bool PIpsPhraseOscillator::restoreAttributes(FAttributes& attributes)
{
    PpqOscillator::restoreAttributes(attributes);
    attributes.getBool("isPhraseOscillator", isPhraseOscillator);
    return true;
}
