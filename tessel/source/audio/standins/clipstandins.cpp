// The clip's stand-in of time warping: the grid.

#include "audio/events/streamlimits.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/standins/pgriddefinition.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/utilities/cmrational.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PGridDefinition, CmObject, 0);

namespace
{

// The signature of a file's "MusicalSignature" record.
bool fileSignature(AudioFile* file, int32& numerator, int32& denominator)
{
    // The cast gives null both for a missing record and for one of another type; the caller's
    // numbers then stay as they were.
    auto* signature = file ? dynamic_cast<CmRational*>(file->getObjectInfo("MusicalSignature")) : nullptr;
    if (!signature) return false;
    numerator = static_cast<int32>(std::clamp<int64>(signature->getNumerator(), INT32_MIN, INT32_MAX));
    denominator = static_cast<int32>(std::clamp<int64>(signature->getDenominator(), INT32_MIN, INT32_MAX));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Grid

PGridDefinition::PGridDefinition(const PRhythmInfo& rhythm)
    : tempo(rhythm.tempo), numerator(rhythm.numerator), denominator(rhythm.denominator),
      beats(rhythm.bars * rhythm.numerator + rhythm.beats)
{
}

// The attached clip is not carried over: that link belongs to one grid, and a copy needs its own
// attach call.
PGridDefinition::PGridDefinition(const PGridDefinition& other)
    : CmObject(other), tempo(other.tempo), numerator(other.numerator), denominator(other.denominator),
      beats(other.beats), offset(other.offset), changeBits(other.changeBits)
{
}

PGridDefinition::~PGridDefinition()
{
    if (attached) removeDependent(attached);
}

bool PGridDefinition::storeAttributes(FAttributes& list)
{
    // The chain stops at the first value that the list refuses, and the whole store then counts as
    // failed.
    return list.setFloat("Tempo", tempo) && list.setInt("Numerator", numerator) &&
           list.setInt("Denominator", denominator) && list.setInt("Beats", beats) &&
           list.setFloat("Offset", offset) && list.setInt("Changes", changeBits);
}

bool PGridDefinition::restoreAttributes(FAttributes& list)
{
    // The results of the reads are not looked at, so a list that lacks some of these names does
    // not make the restore fail.
    list.getFloat("Tempo", tempo);
    list.getInt("Numerator", numerator);
    list.getInt("Denominator", denominator);
    list.getInt("Beats", beats);
    list.getFloat("Offset", offset);
    list.getInt("Changes", changeBits);
    return true;
}

// The record has no version or field tags, so the order and width of the fields are the format.
// readBinary must take them in exactly this order.
bool PGridDefinition::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeDouble(tempo) && stream->writeInt32(numerator) &&
           stream->writeInt32(denominator) && stream->writeInt32(beats) && stream->writeDouble(offset) &&
           stream->writeInt32(changeBits) && archive.getError() == 0;
}

bool PGridDefinition::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->readDouble(tempo) && stream->readInt32(numerator) &&
           stream->readInt32(denominator) && stream->readInt32(beats) && stream->readDouble(offset) &&
           stream->readInt32(changeBits) && archive.getError() == 0;
}

bool PGridDefinition::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PGridDefinition")) return false;
    const auto* that = static_cast<const PGridDefinition*>(other);
    // The change bits and the attached clip are left out: two grids with the same musical values
    // are equal even if only one was edited.
    return tempo == that->tempo && numerator == that->numerator && denominator == that->denominator &&
           beats == that->beats && offset == that->offset;
}

// Takes over the file's musical values by writing the fields directly, so that no change bit is
// set as the setters would. A signature or upbeat alone is not enough unless force is set. Values
// that the file lacks keep what the grid had.
bool PGridDefinition::readFromFile(AudioFile* file, bool force)
{
    if (!file) return false;
    double fileTempo = 0.0, upbeat = 0.0;
    int64 fileBeats = 0;
    const bool hasTempo = MediaInfo::getNumber(&file->getAttributes(), "MusicalTempo", fileTempo);
    const bool hasBeats = file->getIntInfo("MusicalBeats", fileBeats);
    if (!hasTempo && !hasBeats && !force) return false;
    // A tempo below 1, or one that is not a number, fails this test and leaves the old tempo in
    // place.
    if (hasTempo && fileTempo >= 1.0) tempo = static_cast<float>(fileTempo);
    // Damaged values are taken as they are; readers guard their divisions.
    fileSignature(file, numerator, denominator);
    // A negative count becomes 0, for which lineCount gives no lines.
    if (hasBeats) beats = static_cast<int32>(std::clamp<int64>(fileBeats, 0, INT32_MAX));
    if (MediaInfo::getNumber(&file->getAttributes(), "MusicalUpbeat", upbeat) && std::isfinite(upbeat))
        offset = upbeat;
    return true;
}

bool PGridDefinition::writeToFile(AudioFile* file) const
{
    if (!file) return false;
    WzMedia::IAttributes* info = &file->getAttributes();
    MediaInfo::setFloat(info, "MusicalTempo", tempo, 0);
    auto* signature = new CmRational(numerator, denominator);
    MediaInfo::setObject(info, "MusicalSignature", signature, 0);
    // Gives up the reference this method has held since the new.
    signature->releaseRef();
    MediaInfo::setInt(info, "MusicalBeats", beats, 0);
    // A zero upbeat removes the entry, so that one written earlier does not come back at the next
    // read.
    if (offset != 0.0)
        MediaInfo::setFloat(info, "MusicalUpbeat", offset, 0);
    else
        MediaInfo::remove(info, "MusicalUpbeat");
    return true;
}

void PGridDefinition::setTempo(double value)
{
    // Rounded to float precision, as readFromFile does, so that setting 120.1 on a grid whose file
    // said 120.1 compares equal and marks no change.
    const double stored = static_cast<float>(value);
    // Written as a negated comparison so that a value that is not a number is refused too.
    if (!(stored >= 1.0) || stored == tempo) return;
    tempo = stored;
    changeBits |= kTempoChanged;
}

void PGridDefinition::getSignature(int32& outNumerator, int32& outDenominator) const
{
    outNumerator = numerator;
    outDenominator = denominator;
}

void PGridDefinition::setSignature(int32 newNumerator, int32 newDenominator)
{
    if (newDenominator == 0 || (newNumerator == numerator && newDenominator == denominator)) return;
    numerator = newNumerator;
    denominator = newDenominator;
    changeBits |= kSignatureChanged;
}

// Unlike the other setters, this one sets its bit for an equal count as well: the call itself
// marks the count as fixed.
void PGridDefinition::setBeatCount(int32 count)
{
    if (count <= 0) return;
    beats = count;
    changeBits |= kBeatsFixed;
}

void PGridDefinition::setOffset(double seconds)
{
    if (!std::isfinite(seconds) || seconds == offset) return;
    offset = seconds;
    changeBits |= kOffsetChanged;
}

// Each kind halves the step, starting from a whole note: kind 0 is four quarters, kind 2 one
// quarter and kind 3 an eighth. Other kinds give 0, which lineCount takes as no grid.
double PGridDefinition::stepForKind(int32 kind)
{
    return kind >= 0 && kind <= 7 ? 4.0 * kTicksPerQuarter / static_cast<double>(1 << kind) : 0.0;
}

int32 PGridDefinition::lineCount(int32 kind) const
{
    const double step = stepForKind(kind);
    if (step <= 0.0 || beats <= 0) return 0;
    const double total = static_cast<double>(beats) * ticksPerBeat();
    // The extra line is the one at position zero. Four beats of a quarter each give 5 lines for
    // kind 2; five such beats give floor(1.25) + 1 = 2 lines for kind 0.
    return static_cast<int32>(std::min<double>(std::floor(total / step) + 1.0, INT32_MAX));
}

double PGridDefinition::linePosition(int32 index, int32 kind) const
{
    if (tempo <= 0.0) return 0.0;
    return static_cast<double>(index) * stepForKind(kind) / kTicksPerQuarter * 60.0 / tempo;
}

void PGridDefinition::computeFromAudio(double rate, int64 frames, int32& outBars, int32& outBeats) const
{
    outBars = 0;
    outBeats = 0;
    if (rate <= 0.0 || frames <= 0 || tempo <= 0.0 || numerator <= 0 || denominator <= 0) return;
    // The tempo counts quarters, so the last factor turns them into beats of the denominator. At
    // rate 48000, 480000 frames last 10 seconds, which at tempo 120 are 20 quarters; in 6/8 these
    // are 40 beats, so 6 bars and 4 beats.
    const double total = static_cast<double>(frames) / rate * tempo / 60.0 * denominator / 4.0;
    const int64 whole = std::clamp<int64>(std::llround(total), 0, INT32_MAX);
    outBars = static_cast<int32>(whole / numerator);
    outBeats = static_cast<int32>(whole % numerator);
}

// One clip is attached at a time: the old link is undone before the new one is made, and null just
// undoes it. The early return keeps the same clip from being registered twice.
void PGridDefinition::attach(CmObject* clip)
{
    if (clip == attached) return;
    if (attached) removeDependent(attached);
    attached = clip;
    if (attached) addDependent(attached);
}

void PGridDefinition::detach(CmObject* clip)
{
    // A clip that was already replaced may still call this; it must not cut the link of the
    // present one.
    if (!clip || clip != attached) return;
    removeDependent(attached);
    attached = nullptr;
}
