/*
 * Converts between tempo, bars and beats and a length in frames, and moves these values to and
 * from attribute lists, archives and audio file info. Tempo and signature read from outside pass
 * through small checks first, so that the arithmetic gets a signature it can divide by and a
 * finite tempo. PRhythmInfo::fromAttributes ties the parts together: what the file states decides
 * between tempoFromLength and barsFromTempo, and fitTempo then rounds to whole bars where that is
 * asked for. Tempo counts quarter notes per minute whatever the denominator, hence the factor 4 in
 * the formulas.
 */
#include "audio/hitpoints/prhythminfo.h"

#include "audio/files/audiofile.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/utilities/cmrational.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PRhythmInfo, CmObject, 0);

namespace
{

// Truncation toward zero into 32 bits; values beyond the range are clamped
// and what is not a number counts 0, so damaged records cannot wrap.
int32 rhythmTruncate(double value)
{
    // NaN is the one value unequal to itself. The range tests precede the cast because converting
    // a double outside the int32 range is undefined.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32>(value);
}

// A signature read from a file or record is taken only when both parts are
// at least 1: the arithmetic divides by both.
bool rhythmSignatureIsValid(int64 numerator, int64 denominator)
{
    // The parameters are 64 bits wide so that an oversized stored value is refused here instead of
    // being cut to a plausible one by the later cast.
    return numerator >= 1 && numerator <= INT32_MAX && denominator >= 1 && denominator <= INT32_MAX;
}

// A tempo read from a file or record: not a number or negative is none.
double rhythmTempo(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// Storage

bool PRhythmInfo::storeAttributes(FAttributes& list)
{
    return list.setFloat("Tempo", tempo) && list.setInt("SigNom", numerator) &&
           list.setInt("SigDenom", denominator) && list.setInt("Bars", bars) && list.setInt("Beats", beats);
}

bool PRhythmInfo::restoreAttributes(FAttributes& list)
{
    // The current fields stand in for missing keys. The signature is then taken or refused as a
    // pair: a stored 0/8 changes neither part.
    double storedTempo = tempo;
    int64 storedNumerator = numerator, storedDenominator = denominator;
    list.getFloat("Tempo", storedTempo);
    list.getInt64("SigNom", storedNumerator);
    list.getInt64("SigDenom", storedDenominator);
    list.getInt("Bars", bars);
    list.getInt("Beats", beats);
    tempo = rhythmTempo(storedTempo);
    if (rhythmSignatureIsValid(storedNumerator, storedDenominator))
    {
        numerator = static_cast<int32>(storedNumerator);
        denominator = static_cast<int32>(storedDenominator);
    }
    return true;
}

bool PRhythmInfo::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeDouble(tempo) && stream->writeInt32(numerator) &&
           stream->writeInt32(denominator) && stream->writeInt32(bars) && stream->writeInt32(beats) &&
           archive.getError() == 0;
}

bool PRhythmInfo::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    double storedTempo = 0.0;
    int32 values[4] = {};
    // Everything is read before a field changes, so a stream that ends early leaves the record as
    // it was. The order must stay that of writeBinary.
    if (!stream || !stream->readDouble(storedTempo) || !stream->readInt32Array(values, 4)) return false;
    tempo = rhythmTempo(storedTempo);
    if (rhythmSignatureIsValid(values[0], values[1]))
    {
        numerator = values[0];
        denominator = values[1];
    }
    bars = values[2];
    beats = values[3];
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Arithmetic

void PRhythmInfo::tempoFromLength(double sampleRate, int64 length)
{
    if (denominator == 0 || length <= 0)
    {
        tempo = 120.0;
        return;
    }
    // Quarter notes, rounded; counted in double so that no product wraps.
    const double quarters = std::trunc(
        (static_cast<double>(bars) * numerator + beats) * 4.0 / static_cast<double>(denominator) + 0.5);
    // Two bars of 4/4 are 8 quarters; over 176400 frames at 44100 that gives 8 * 60 * 44100 /
    // 176400 = 120. One bar and one beat of 6/8 are 3.5 quarters, rounded to 4.
    tempo = quarters * 60.0 * sampleRate / static_cast<double>(length);
}

void PRhythmInfo::barsFromTempo(double sampleRate, int64 length)
{
    if (!(sampleRate > 0.0) || numerator <= 0)
    {
        bars = 0;
        beats = 0;
        return;
    }
    // At 120 and 44100, 220500 frames are 10 quarters. In 4/4 units is 40, so bars = 40 / 16 = 2
    // and beats = 40 * 0.25 - 2 * 4 = 2.
    const double quarters = rhythmTruncate(static_cast<double>(length) * tempo / (sampleRate * 60.0) + 0.5);
    const double units = quarters * static_cast<double>(denominator);
    bars = rhythmTruncate(units / (static_cast<double>(numerator) * 4.0));
    beats = rhythmTruncate(units * 0.25 - static_cast<double>(bars) * numerator);
}

bool PRhythmInfo::fitTempo(double sampleRate, int64 length)
{
    if (!(sampleRate > 0.0) || length <= 0) return false;
    if (numerator <= 0) numerator = 4;
    if (denominator <= 0) denominator = 4;
    bool guessed = false;
    if (!(tempo > 0.0))
    {
        tempo = 120.0;
        guessed = true;
    }
    const double frames = static_cast<double>(length);
    // Half a quarter note is added before dividing into bars, so a length slightly short of a bar
    // line still counts that bar.
    const double count = (frames * tempo / (sampleRate * 60.0) + 0.5) * denominator / (numerator * 4.0);
    const auto n = count >= 4294967295.0 ? UINT32_MAX : count > 0.0 ? static_cast<uint32>(count) : 0u;
    double lo = n, hi = static_cast<double>(n) + 1.0;
    // With an assumed tempo the candidates are the powers of two around n instead of n and n + 1:
    // n = 5 gives 4 and 8, n = 0 gives 1 and 2.
    if (guessed && n <= 31)
    {
        int32 k = 0;
        for (uint32 rest = n >> 1; rest != 0; rest >>= 1)
            ++k;
        lo = static_cast<double>(1u << k);
        hi = static_cast<double>(1u << (k + 1));
    }
    const auto tempoOf = [&](double barCount)
    { return barCount * numerator * 4.0 / denominator * 60.0 * sampleRate / frames; };
    const double tLo = tempoOf(lo), tHi = tempoOf(hi);
    if (tLo < 1.0 && tHi > 300.0) return false;
    const double below = tempo - tLo, above = tHi - tempo;
    // The nearer tempo wins; a near tie, or a lower candidate of about zero (no bars at all), goes
    // to the higher one. For 10 seconds of 4/4 without a tempo, 4 bars give 96 and 8 give 192; 96
    // is nearer to 120, so 4 bars are kept.
    const bool higher = below > above || std::fabs(below - above) <= 1.0 || std::fabs(tLo) <= 1.0;
    bars = rhythmTruncate(higher ? hi : lo);
    tempo = higher ? tHi : tLo;
    beats = 0;
    return true;
}

PRhythmInfo* PRhythmInfo::fromAttributes(AudioFile* source, bool forced)
{
    if (!source) return nullptr;
    // Beats counted in a signature that makes no bar say nothing.
    auto* signature = dynamic_cast<CmRational*>(source->getObjectInfo("MusicalSignature"));
    if (signature && !rhythmSignatureIsValid(signature->getNumerator(), signature->getDenominator()))
        signature = nullptr;
    int64 fileBeats = 0;
    source->getIntInfo("MusicalBeats", fileBeats);
    // -1 stands for no entry and 0 for one that cannot be read; hasTempo rejects both.
    double fileTempo = -1.0;
    if (source->hasInfo("MusicalTempo") && !source->getFloatInfo("MusicalTempo", fileTempo)) fileTempo = 0.0;
    const bool hasBeats = signature && fileBeats > 0;
    const bool hasTempo = fileTempo > 0.0 && std::isfinite(fileTempo);
    if (!hasBeats && !hasTempo && !forced) return nullptr;

    auto* rhythm = new PRhythmInfo;
    if (hasTempo) rhythm->tempo = fileTempo;
    const double sampleRate = source->getSampleRate();
    const int64 length = source->getFrameCount();
    bool fit = !hasBeats && !hasTempo;
    if (hasBeats)
    {
        rhythm->numerator = static_cast<int32>(signature->getNumerator());
        rhythm->denominator = static_cast<int32>(signature->getDenominator());
        // 18 beats in 4/4 become 4 bars and 2 beats.
        rhythm->bars = static_cast<int32>(std::min<int64>(fileBeats / rhythm->numerator, INT32_MAX));
        rhythm->beats = static_cast<int32>(fileBeats % rhythm->numerator);
        rhythm->tempoFromLength(sampleRate, length);
        // A tempo the file states wins over one that disagrees with it.
        if (hasTempo && std::fabs(rhythm->tempo - fileTempo) > 1.0) rhythm->tempo = fileTempo;
        // Beats that already make whole bars are left alone even when forced; a remainder or a
        // count below one bar is fitted.
        fit = forced && !(rhythm->bars != 0 && rhythm->beats == 0);
    }
    else if (hasTempo)
    {
        rhythm->numerator = 4;
        rhythm->denominator = 4;
        rhythm->barsFromTempo(sampleRate, length);
        fit = forced && (rhythm->bars == 0 || rhythm->beats != 0);
    }
    if (fit && !rhythm->fitTempo(sampleRate, length))
    {
        // The record has not been handed out yet, so this gives up its one reference. On success
        // that reference passes to the caller.
        rhythm->releaseRef();
        return nullptr;
    }
    return rhythm;
}
