/*
 * Moves time positions onto a rhythmic grid counted from the start of the bar, in ticks of 480 to
 * a quarter note. MMidiQuantize finds the bar through the signature track and scans its grid
 * points; MGridQuantize computes the interval directly and adds swing, tuplets and a magnet range.
 * Settings are kept as they were read, and the accessors named "used" bound them whenever a
 * calculation needs them, so the step is always finite and positive. The current quantize objects
 * come from installed callbacks and are null while none is installed.
 */
#include "model/quantize/mgridquantize.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "transport/time/isignaturetrack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

CM_IMPLEMENT_ABSTRACT_CLASS(MMidiQuantize, CmObject, 0);
CM_IMPLEMENT_CLASS(MGridQuantize, MMidiQuantize, 1);

namespace
{

const UTranslatedString gGridQuantizeTriplet("Triplet");
const UTranslatedString gGridQuantizeDotted("Dotted");
const UTranslatedString gGridQuantizeTuplet("%d-let");
const UTranslatedString gGridQuantizeSwing("Sw-%d%%");
const UTranslatedString gGridQuantizeMagnet("M-%d%%");

// Quarter notes in a whole note of each type.
double gridQuantizeTypeFactor(int16 type)
{
    switch (type)
    {
    case MGridQuantize::kTriplet:
        return 8.0 / 3.0;
    case MGridQuantize::kDotted:
        return 6.0;
    default:
        return 4.0;
    }
}

double gridQuantizeUnit(double value)
{
    // clamp alone would let NaN through, so anything not finite becomes 0 first.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// A translated format with one integer; the key itself when the translation
// asks for anything but that one number, so a catalogue cannot break it.
void gridQuantizeAppendNumber(Veltraxon::String& text, const UTranslatedString& format, const char16* key,
                              int32 number)
{
    const char16* used = format.getText();
    int32 conversions = 0;
    for (const char16* c = used; *c; ++c)
    {
        if (*c != u'%') continue;
        if (c[1] == u'%')
        {
            ++c;
            continue;
        }
        // Only a bare %d is accepted; another letter, a width as in %5d or a lone % at the end
        // pushes the count past 1. "Sw-%d%%" counts one and is used, while "%d/%d" counts two and
        // gives way to the key.
        if (c[1] != u'd') conversions = 99;
        ++conversions;
    }
    if (conversions != 1) used = key;
    Veltraxon::String part;
    part.printf(used, number);
    text.append(u" ");
    text.append(part);
}

std::atomic<MMidiQuantize::QuantizeSource> gMidiQuantizeSource{nullptr};
std::atomic<MGridQuantize::CurrentSource> gGridQuantizeSource{nullptr};

} // namespace

// ---------------------------------------------------------------------------
// The family's base

bool MMidiQuantize::findBar(Veltraxon::ISignatureTrack* signature, double position, double& barStart,
                            double& barLength)
{
    barStart = 0.0;
    barLength = 0.0;
    if (!signature) return false;
    // Casting 2^63 or more to int64 is undefined, so such positions, infinity included, take the
    // largest value. Otherwise the fraction is dropped and the bar is looked up by whole tick.
    const int64 whole = position >= 9.2233720368547758e18 ? std::numeric_limits<int64>::max()
                                                          : static_cast<int64>(position);
    Veltraxon::BarBeatPosition bar;
    if (!signature->getBarInfo(static_cast<double>(whole), bar)) return false;
    barStart = static_cast<double>(bar.barStart);
    barLength = static_cast<double>(bar.barEnd) - static_cast<double>(bar.barStart);
    // An empty or reversed bar counts as not found, since the searches need a positive length as
    // their upper bound.
    return barLength > 0.0;
}

double MMidiQuantize::quantize(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                               double /*origin*/)
{
    // Written as a negation so that NaN ends here along with negative positions.
    if (!(position >= 0.0)) return 0.0;
    double barStart = 0.0;
    double barLength = 0.0;
    if (!findBar(signature, position, barStart, barLength)) return position;
    const double offset = position - barStart;
    double previous = getGridPosition(0);
    if (previous > offset) return position;
    // Looks for the interval that holds the offset, with points past the bar end cut back to it.
    // An offset equal to a point belongs to the interval starting there. If no interval fits
    // within 255 steps, the position comes back unchanged.
    for (int32 i = 1; i <= 255; ++i)
    {
        const double current = std::min(barLength, getGridPosition(i));
        if (offset >= previous && current > offset)
        {
            double chosen = current;
            // Mode 1 takes the point before, mode 2 the point after, any other mode the nearer
            // one, with a tie going to the point before. Between 0 and 480, offset 240 gives 0 and
            // offset 241 gives 480.
            if (mode == 1 || (mode != 2 && !(current - offset < offset - previous))) chosen = previous;
            return barStart + chosen;
        }
        previous = current;
    }
    return position;
}

QUIVRA_SEAM(mMidiQuantizeSetCurrentQuantizeSourceSeam, "MMidiQuantize::setCurrentQuantizeSource",
            "tessel_app");

MMidiQuantize::QuantizeSource MMidiQuantize::setCurrentQuantizeSource(QuantizeSource source)
{
    mMidiQuantizeSetCurrentQuantizeSourceSeam.setInstalled(source != nullptr);
    // The previous source is returned, so a caller can put it back later.
    return gMidiQuantizeSource.exchange(source);
}

MMidiQuantize* MMidiQuantize::getCurrentQuantize()
{
    // Loaded once, so the test and the call use the same pointer even if another thread replaces
    // it in between.
    QuantizeSource source = gMidiQuantizeSource.load();
    return source ? source() : nullptr;
}

// ---------------------------------------------------------------------------
// The grid

int16 MGridQuantize::usedGrid() const
{
    // 0 to 7 stand for 1/1 to 1/128; the bound also keeps the shift in getDescription small.
    return std::clamp<int16>(grid, 0, 7);
}

int16 MGridQuantize::usedType() const
{
    // Relies on kStraight and kDotted being the lowest and highest type values.
    return std::clamp<int16>(type, kStraight, kDotted);
}

int16 MGridQuantize::usedTuplet() const
{
    return std::clamp<int16>(tuplet, 1, 127);
}

double MGridQuantize::usedSwing() const
{
    return gridQuantizeUnit(swing);
}

double MGridQuantize::usedMaxDiff() const
{
    return gridQuantizeUnit(maxDiff);
}

double MGridQuantize::getStep() const
{
    // Straight 1/16 (grid 4) gives 480 * 4 / 16 = 120 ticks, dotted 1/8 gives 480 * 6 / 8 = 360. A
    // tuplet divides the step again: a straight 1/4 of 480 with tuplet 5 becomes 96.
    double step = 480.0 * gridQuantizeTypeFactor(usedType()) / std::ldexp(1.0, usedGrid());
    if (usedTuplet() > 1) step /= usedTuplet();
    return step;
}

double MGridQuantize::getMagneticRange() const
{
    return usedMaxDiff() > 0.0 ? getStep() * usedMaxDiff() : 0.0;
}

double MGridQuantize::swingShift() const
{
    // Triplet, dotted and tuplet grids have no swing.
    if (!(usedSwing() > 0.0) || usedType() != kStraight || usedTuplet() > 1) return 0.0;
    // Full swing moves the off-beat point to the second triplet position of its pair. For 1/8 that
    // is 2 * 1280 / 8 = 320 instead of 240, a shift of 80; a swing of 0.5 shifts by 40.
    return usedSwing() * (2.0 * 480.0 * 8.0 / 3.0 / std::ldexp(1.0, usedGrid()) - getStep());
}

double MGridQuantize::getGridPosition(int32 index) const
{
    if (index == 0) return 0.0;
    double position = static_cast<double>(index) * getStep();
    // Only odd points are delayed. With 1/8 and a swing of 0.5, point 1 lies at 240 + 40 = 280 and
    // point 2 stays at 480.
    if ((index & 1) != 0) position += swingShift();
    return position;
}

bool MGridQuantize::getGridLine(int32 index, double& position, int32& kind) const
{
    position = getGridPosition(index);
    // The bar length is not known here, so only point 0 is a bar line; a later point at 1920 is a
    // beat line. The size test keeps the cast to int64 within range.
    if (position == 0.0)
        kind = kBarLine;
    else if (std::fabs(position) < 9.2e18 && static_cast<int64>(position) % 480 == 0)
        kind = kBeatLine;
    else
        kind = kOtherLine;
    return true;
}

double MGridQuantize::quantize(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                               double /*origin*/)
{
    if (!(position >= 0.0)) return 0.0;
    const double step = getStep();
    double barStart = 0.0;
    double barLength = 0.0;
    // Without a usable bar the grid runs on from the position's own step.
    if (!findBar(signature, position, barStart, barLength))
    {
        barStart = std::floor(position / step) * step;
        barLength = step;
    }
    const double offset = position - barStart;

    // The scan "k = 1, 2, ..." (current = min(bar length, k * step), previous
    // the point before) ends at the first interval holding the offset, and at
    // the latest at the bar end; k is computed rather than counted.
    int64 k = 1;
    // At or past the bar end, k is the interval whose end is cut to the bar length. An offset of 0
    // keeps k at 1.
    if (offset >= barLength)
        k = std::max<int64>(1, static_cast<int64>(std::ceil(barLength / step)));
    else if (offset > 0.0)
    {
        // The division may round to the wrong side of a point, so the two loops move k until the
        // interval really holds the offset. The second one ends because the bar length is above
        // the offset. With a step of 120, offset 250 gives k = 3, the interval 240 to 360.
        k = static_cast<int64>(std::floor(offset / step)) + 1;
        while (k > 1 && static_cast<double>(k - 1) * step > offset) --k;
        while (std::min(barLength, static_cast<double>(k) * step) <= offset) ++k;
    }
    const double current = std::min(barLength, static_cast<double>(k) * step);
    const double previous = k > 1 ? std::min(barLength, static_cast<double>(k - 1) * step) : 0.0;

    int64 index = k;
    double chosen = current;
    // The choice is made between points without swing; index follows it, because its parity
    // decides the shift below.
    if (mode == 1 || (mode != 2 && !(current - offset < offset - previous)))
    {
        chosen = previous;
        index = k - 1;
    }
    double result = barStart + chosen;
    // Same parity rule as getGridPosition. With 1/16 and a swing of 0.5, choosing 360 (index 3)
    // gives 360 + 20 = 380, while 240 (index 2) stays.
    if ((index & 1) != 0) result += swingShift();
    // The magnet limits only mode 0, and the distance is measured after swing. With a step of 120,
    // no swing and maxDiff 0.25 the reach is 30 ticks: offset 250 moves to 240, but 290 is 50 away
    // and stays. A maxDiff of 0 means no limit.
    if (usedMaxDiff() > 0.0 && mode == 0 && std::fabs(result - position) > step * usedMaxDiff())
        return position;
    return result;
}

void MGridQuantize::getDescription(Veltraxon::String& text) const
{
    text.printf("1/%d", 1 << usedGrid());
    if (usedType() == kTriplet)
    {
        text.append(u" ");
        text.append(gGridQuantizeTriplet.getText());
    }
    else if (usedType() == kDotted)
    {
        text.append(u" ");
        text.append(gGridQuantizeDotted.getText());
    }
    if (usedTuplet() > 1) gridQuantizeAppendNumber(text, gGridQuantizeTuplet, u"%d-let", usedTuplet());
    // Shown under the same conditions in which swingShift applies. The percentage is cut, not
    // rounded: 0.125 reads "Sw-12%".
    if (usedSwing() > 0.0 && usedType() == kStraight && usedTuplet() < 2)
        gridQuantizeAppendNumber(text, gGridQuantizeSwing, u"Sw-%d%%", static_cast<int32>(usedSwing() * 100.0));
    if (usedMaxDiff() > 0.0)
        gridQuantizeAppendNumber(text, gGridQuantizeMagnet, u"M-%d%%", static_cast<int32>(usedMaxDiff() * 100.0));
}

bool MGridQuantize::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("MGridQuantize")) return false;
    const auto& q = *static_cast<const MGridQuantize*>(other);
    // Compares the stored values, not the bounded ones, so grids 7 and 9 differ although both act
    // as 1/128. moveCC, unquantized and legato do not count.
    return grid == q.grid && type == q.type && swing == q.swing && maxDiff == q.maxDiff && tuplet == q.tuplet;
}

bool MGridQuantize::storeAttributes(FAttributes& list)
{
    list.setInt("Grid", grid);
    list.setInt("Type", type);
    list.setFloat("Swing", swing);
    // Left out at the values that restoreAttributes sets before reading, so both methods must
    // agree on these defaults.
    if (maxDiff != 0.0) list.setFloat("MaxDiff", maxDiff);
    if (tuplet != 1) list.setInt("Tuplet", tuplet);
    if (moveCC) list.setInt("Move CC", 1);
    list.setInt("Unquantized", unquantized ? 1 : 0);
    list.setInt("Legato", legato);
    return true;
}

bool MGridQuantize::restoreAttributes(FAttributes& list)
{
    list.getInt16("Grid", grid);
    list.getInt16("Type", type);
    // Reset before reading, so that a reused object does not keep an old value when the key is
    // absent.
    swing = 0.0;
    list.getFloat("Swing", swing);
    maxDiff = 0.0;
    list.getFloat("MaxDiff", maxDiff);
    tuplet = 1;
    list.getInt16("Tuplet", tuplet);
    moveCC = false;
    list.getBool("Move CC", moveCC);
    unquantized = false;
    list.getBool("Unquantized", unquantized);
    int16 stored = 50;
    list.getInt16("Legato", stored);
    legato = stored;
    return true;
}

bool MGridQuantize::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Field order and widths must match readBinary. unquantized and legato are not part of this
    // form.
    stream->writeInt16u(static_cast<uint16>(grid));
    stream->writeInt16u(static_cast<uint16>(type));
    stream->writeDouble(swing);
    stream->writeDouble(maxDiff);
    stream->writeInt16u(static_cast<uint16>(tuplet));
    stream->writeInt16u(moveCC ? 1 : 0);
    return archive.getError() == 0;
}

bool MGridQuantize::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    uint16 word = 0;
    // Each read runs only if the one before succeeded, so after a failure the fields already read
    // keep their new values and the rest stay as they were.
    bool read = stream->readInt16u(word);
    if (read) grid = static_cast<int16>(word);
    read = read && stream->readInt16u(word);
    if (read) type = static_cast<int16>(word);
    read = read && stream->readDouble(swing);
    read = read && stream->readDouble(maxDiff);
    read = read && stream->readInt16u(word);
    if (read) tuplet = static_cast<int16>(word);
    // Version 0 data ends with the tuplet, and moveCC then keeps its present value; a field added
    // later has to go behind it under its own version test.
    if (read && archive.getVersion() > 0)
    {
        read = stream->readInt16u(word);
        if (read) moveCC = word != 0;
    }
    return read && archive.getError() == 0;
}

QUIVRA_SEAM(mGridQuantizeSetCurrentSourceSeam, "MGridQuantize::setCurrentSource", "tessel_app");

MGridQuantize::CurrentSource MGridQuantize::setCurrentSource(CurrentSource source)
{
    mGridQuantizeSetCurrentSourceSeam.setInstalled(source != nullptr);
    return gGridQuantizeSource.exchange(source);
}

MGridQuantize* MGridQuantize::getCurrent()
{
    CurrentSource source = gGridQuantizeSource.load();
    return source ? source() : nullptr;
}
