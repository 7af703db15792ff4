#include "model/quantize/mquantizepattern.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "transport/time/isignaturetrack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

CM_IMPLEMENT_CLASS(MQuantizePattern, MMidiQuantize, 1);

namespace
{

std::atomic<MQuantizePattern::GrooveOptionsSource> gQuantizePatternOptions{nullptr};

// Whole ticks; doubles outside the 64-bit range saturate.
int64 quantizePatternTicks(double value)
{
    if (!(value == value)) return 0;
    if (value >= 9.2e18) return static_cast<int64>(9.2e18);
    if (value <= -9.2e18) return static_cast<int64>(-9.2e18);
    return static_cast<int64>(value);
}

// Division and remainder rounding down, so that positions before the
// origin's bar fall into the cycle before it.
int64 quantizePatternDiv(int64 x, int64 l)
{
    int64 q = x / l;
    if ((x % l) != 0 && (x < 0) != (l < 0)) --q;
    return q;
}

int64 quantizePatternMod(int64 x, int64 l)
{
    return x - quantizePatternDiv(x, l) * l;
}

// The start of the bar holding the origin; the origin itself without one.
double quantizePatternBarStart(Veltraxon::ISignatureTrack* signature, double origin)
{
    if (!signature) return origin;
    Veltraxon::BarBeatPosition bar;
    if (!signature->getBarInfo(static_cast<double>(quantizePatternTicks(origin)), bar)) return origin;
    return static_cast<double>(bar.barStart);
}

} // namespace

QUIVRA_SEAM(mQuantizePatternSetGrooveOptionsSourceSeam, "MQuantizePattern::setGrooveOptionsSource",
            "tessel_app");

MQuantizePattern::GrooveOptionsSource MQuantizePattern::setGrooveOptionsSource(GrooveOptionsSource source)
{
    mQuantizePatternSetGrooveOptionsSourceSeam.setInstalled(source != nullptr);
    return gQuantizePatternOptions.exchange(source);
}

MQuantizePattern::GrooveOptions MQuantizePattern::getGrooveOptions()
{
    GrooveOptions options;
    if (GrooveOptionsSource source = gQuantizePatternOptions.load()) source(options);
    return options;
}

MQuantizePattern::MQuantizePattern(const MQuantizePattern& other) : MMidiQuantize(other)
{
    copyFields(other);
}

MQuantizePattern& MQuantizePattern::operator=(const MQuantizePattern& other)
{
    if (this != &other) copyFields(other);
    return *this;
}

void MQuantizePattern::copyFields(const MQuantizePattern& other)
{
    length = other.length;
    originalTempo = other.originalTempo;
    startOffset = other.startOffset;
    ppqOffset = other.ppqOffset;
    numerator = other.numerator;
    denominator = other.denominator;
    numBars = other.numBars;
    moveCC = other.moveCC;
    text = other.text;
    positions = other.positions;
    lengths = other.lengths;
    velocities = other.velocities;
    temporary = false;
}

int64 MQuantizePattern::getBarLength() const
{
    const int64 n = std::max(1, numerator);
    const int64 d = std::max(1, denominator);
    return std::max<int64>(1, n * 1920 / d);
}

double MQuantizePattern::getPosition(int32 index) const
{
    return index >= 0 && index < count() ? positions[static_cast<size_t>(index)] : 0.0;
}

double MQuantizePattern::getLength(int32 index) const
{
    return index >= 0 && static_cast<size_t>(index) < lengths.size() ? lengths[static_cast<size_t>(index)] : 0.0;
}

int16 MQuantizePattern::getVelocity(int32 index) const
{
    return index >= 0 && static_cast<size_t>(index) < velocities.size() ? velocities[static_cast<size_t>(index)]
                                                                        : int16(0);
}

void MQuantizePattern::insertPosition(double position)
{
    positions.insert(std::upper_bound(positions.begin(), positions.end(), position), position);
}

void MQuantizePattern::addPoint(double position, double velocityFactor, double noteLength)
{
    insertPosition(position);
    const double velocity = velocityFactor * 128.0;
    velocities.push_back(static_cast<int16>(std::isfinite(velocity) ? std::clamp(velocity, -32768.0, 32767.0) : 0.0));
    lengths.push_back(noteLength);
}

void MQuantizePattern::addPosition(double position)
{
    insertPosition(position);
}

int32 MQuantizePattern::findNearestIndex(double offset) const
{
    const auto next = std::upper_bound(positions.begin(), positions.end(), offset);
    const auto i = static_cast<int32>(next - positions.begin());
    if (next == positions.end()) return i;
    const double later = *next - offset;
    const double earlier = i == 0 ? 134217727.0 : offset - positions[static_cast<size_t>(i - 1)];
    return earlier <= later ? i - 1 : i;
}

double MQuantizePattern::getGridPosition(int32 index) const
{
    const int32 n = count();
    if (n == 0) return static_cast<double>(index) * 480.0;
    if (index >= 0 && index < n) return positions[static_cast<size_t>(index)];
    const int32 cycle = index / n;
    int32 within = index % n;
    if (within < 0) within += n;
    return static_cast<double>(cycle) * length + positions[static_cast<size_t>(within)];
}

bool MQuantizePattern::getGridLine(int32 index, double& position, int32& kind) const
{
    position = getGridPosition(index);
    if (length > 0.0 && std::isfinite(ppqOffset)) position -= length - std::fmod(ppqOffset, length);
    const int64 whole = quantizePatternTicks(position);
    if (whole % getBarLength() == 0)
        kind = kBarLine;
    else if (whole % 480 == 0)
        kind = kBeatLine;
    else
        kind = kOtherLine;
    return true;
}

double MQuantizePattern::quantize(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                                  double origin)
{
    const int64 cycle = quantizePatternTicks(length);
    if (cycle <= 0 || positions.empty()) return position;
    int64 d = quantizePatternTicks(position - origin);
    const int64 x = quantizePatternTicks(static_cast<double>(d) + (origin - quantizePatternBarStart(signature, origin)));
    // Before a first position far behind the offset (a stored pattern) the
    // nearest index is -1: the first position stands for it.
    int32 i = findNearestIndex(static_cast<double>(quantizePatternMod(x, cycle)));
    if (mode == 2)
    {
        ++i;
        if (i >= count())
        {
            d += cycle;
            i = 0;
        }
    }
    else
        i = std::clamp(i, 0, count() - 1);
    const int64 target = quantizePatternTicks(static_cast<double>(quantizePatternDiv(x, cycle)) * length +
                                              positions[static_cast<size_t>(i)]);
    return origin + (static_cast<double>(d) - static_cast<double>(x) + static_cast<double>(target));
}

double MQuantizePattern::quantizeEvent(double position, Veltraxon::ISignatureTrack* signature, int32 /*mode*/,
                                       double origin, double* noteLength, int32* velocity)
{
    return quantizeEvent(position, signature, origin, noteLength, velocity, getGrooveOptions());
}

double MQuantizePattern::quantizeEvent(double position, Veltraxon::ISignatureTrack* signature, double origin,
                                       double* noteLength, int32* velocity, const GrooveOptions& options)
{
    const int64 cycle = quantizePatternTicks(length);
    if (cycle <= 0 || !signature || positions.empty()) return position;
    int64 d = quantizePatternTicks(position - origin);

    double quantized = position;
    const int32 k = std::clamp(options.preQuantize, 0, 10);
    if (k != 0)
    {
        MGridQuantize grid;
        grid.setGrid(static_cast<int16>(6 - k / 2));
        grid.setType((k & 1) != 0 ? MGridQuantize::kTriplet : MGridQuantize::kStraight);
        quantized = grid.quantize(position, signature, 0);
        d = quantizePatternTicks(quantized - origin);
    }

    const double inLength = noteLength ? *noteLength : 0.0;
    const int32 inVelocity = noteLength && velocity ? *velocity : 127;
    const int64 x = quantizePatternTicks(static_cast<double>(d) + (origin - quantizePatternBarStart(signature, origin)));

    int64 v = quantizePatternMod(x, cycle);
    if (options.origPosition)
    {
        v = quantizePatternTicks(quantized - ppqOffset);
        if (v < -static_cast<int64>(options.maxMove)) return position;
    }
    int32 i = findNearestIndex(static_cast<double>(v));
    int64 added = 0;
    if (i >= count())
    {
        i = 0;
        added = cycle;
    }
    else if (i < 0)
        i = 0;
    const double at = positions[static_cast<size_t>(i)];
    const int64 target =
        quantizePatternTicks(static_cast<double>(quantizePatternDiv(x, cycle)) * length + at + static_cast<double>(added));
    int64 distance = quantizePatternTicks(static_cast<double>(x) - static_cast<double>(target));
    if (options.origPosition)
        distance = quantizePatternTicks(quantized - static_cast<double>(quantizePatternTicks(at + ppqOffset)));

    if (noteLength)
    {
        const double a = options.lengthAmount / 100.0;
        *noteLength = inLength == 0.0 ? getLength(i) : a * getLength(i) + (1.0 - a) * inLength;
        if (velocity)
        {
            const double b = options.velocityAmount / 100.0;
            const double blended = inVelocity * (1.0 - b) + b * getVelocity(i);
            // Audio grooves store 128, which is no data byte.
            *velocity = std::clamp(static_cast<int32>(std::isfinite(blended) ? std::clamp(blended, -1e9, 1e9) : 127.0),
                                   1, 127);
        }
    }

    // Truncated towards zero as the integer division would; in doubles, so
    // that a stored pattern far off the grid cannot overflow.
    const double move = std::trunc(static_cast<double>(options.positionAmount) * static_cast<double>(distance) / 100.0);
    if (std::fabs(move) < static_cast<double>(options.maxMove)) return origin + (static_cast<double>(d) - move);
    return position;
}

bool MQuantizePattern::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("MQuantizePattern")) return false;
    const auto& p = *static_cast<const MQuantizePattern*>(other);
    if (p.count() != count()) return false;
    for (int32 i = 0; i < count(); ++i)
        if (getPosition(i) != p.getPosition(i) || getVelocity(i) != p.getVelocity(i) ||
            getLength(i) != p.getLength(i))
            return false;
    return numerator == p.numerator && denominator == p.denominator && numBars == p.numBars &&
           length == p.length && startOffset == p.startOffset && ppqOffset == p.ppqOffset &&
           originalTempo == p.originalTempo && text == p.text.text16();
}

bool MQuantizePattern::storeAttributes(FAttributes& list)
{
    for (double position : positions) list.addFloat("Positions", position);
    for (int16 velocity : velocities) list.addFloat("Velocities", velocity);
    for (double noteLength : lengths) list.addFloat("Lengths", noteLength);
    list.setInt("Numerator", numerator);
    list.setInt("Denominator", denominator);
    list.setInt("NBars", numBars);
    list.setFloat("Length", length);
    list.setFloat("OriginalTempo", originalTempo);
    list.setFloat("PpqOffset", ppqOffset);
    list.setWideString("Text", text.text16());
    if (temporary) list.setInt("IsTemporary", 1);
    list.setInt("Move CC", moveCC ? 1 : 0);
    return true;
}

bool MQuantizePattern::restoreAttributes(FAttributes& list)
{
    double value = 0.0;
    if (list.getAttrList("Positions"))
    {
        positions.clear();
        list.rewindList("Positions");
        while (list.nextFloat("Positions", value)) insertPosition(value);
    }
    if (list.getAttrList("Velocities"))
    {
        velocities.clear();
        list.rewindList("Velocities");
        while (list.nextFloat("Velocities", value))
            velocities.push_back(static_cast<int16>(std::isfinite(value) ? std::clamp(value, -32768.0, 32767.0) : 0.0));
    }
    if (list.getAttrList("Lengths"))
    {
        lengths.clear();
        list.rewindList("Lengths");
        while (list.nextFloat("Lengths", value)) lengths.push_back(value);
    }
    list.getInt("Numerator", numerator);
    list.getInt("Denominator", denominator);
    list.getInt("NBars", numBars);
    list.getFloat("Length", length);
    list.getFloat("OriginalTempo", originalTempo);
    list.getFloat("PpqOffset", ppqOffset);
    Veltraxon::String stored;
    if (list.getString("Text", stored))
        text.assign(stored.text16());
    else
        text.assign(u"");
    list.getBool("IsTemporary", temporary);
    list.getBool("Move CC", moveCC);
    return true;
}

bool MQuantizePattern::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const auto n = static_cast<int32>(positions.size());
    stream->writeInt32(n);
    for (double position : positions) stream->writeDouble(position);
    stream->writeInt32(numerator);
    stream->writeInt32(denominator);
    stream->writeInt32(numBars);
    stream->writeDouble(length);
    stream->writeDouble(originalTempo);
    for (int32 i = 0; i < n; ++i) stream->writeInt16u(static_cast<uint16>(getVelocity(i)));
    for (int32 i = 0; i < n; ++i) stream->writeDouble(getLength(i));
    stream->writeDouble(ppqOffset);
    text.writeBinary(archive);
    stream->writeInt16u(temporary ? 1 : 0);
    stream->writeInt16u(moveCC ? 1 : 0);
    return archive.getError() == 0;
}

bool MQuantizePattern::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 n = 0;
    if (!stream->readInt32(n) || n < 0) return false;
    // Element by element, never reserving from the stored count.
    positions.clear();
    velocities.clear();
    lengths.clear();
    double value = 0.0;
    for (int32 i = 0; i < n; ++i)
    {
        if (!stream->readDouble(value) || archive.getError() != 0) return false;
        insertPosition(value);
    }
    if (!stream->readInt32(numerator) || !stream->readInt32(denominator) || !stream->readInt32(numBars) ||
        !stream->readDouble(length) || !stream->readDouble(originalTempo))
        return false;
    uint16 word = 0;
    for (int32 i = 0; i < n; ++i)
    {
        if (!stream->readInt16u(word) || archive.getError() != 0) return false;
        velocities.push_back(static_cast<int16>(word));
    }
    for (int32 i = 0; i < n; ++i)
    {
        if (!stream->readDouble(value) || archive.getError() != 0) return false;
        lengths.push_back(value);
    }
    if (!stream->readDouble(ppqOffset) || !text.readBinary(archive)) return false;
    if (!stream->readInt16u(word)) return false;
    temporary = word != 0;
    if (archive.getVersion() > 0)
    {
        if (!stream->readInt16u(word)) return false;
        moveCC = word != 0;
    }
    return archive.getError() == 0;
}
