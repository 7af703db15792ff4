// The clip's stand-ins of time warping: rhythm and grid, and hit points.

#include "audio/events/streamlimits.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/standins/mhitpointevent.h"
#include "audio/standins/pgriddefinition.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/utilities/cmrational.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PRhythmInfo, CmObject, 0);

namespace
{

// The signature of a file's "MusicalSignature" record.
bool fileSignature(AudioFile* file, int32& numerator, int32& denominator)
{
    auto* signature = file ? dynamic_cast<CmRational*>(file->getObjectInfo("MusicalSignature")) : nullptr;
    if (!signature) return false;
    numerator = static_cast<int32>(std::clamp<int64>(signature->getNumerator(), INT32_MIN, INT32_MAX));
    denominator = static_cast<int32>(std::clamp<int64>(signature->getDenominator(), INT32_MIN, INT32_MAX));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Rhythm

bool PRhythmInfo::storeAttributes(FAttributes& list)
{
    return list.setFloat("Tempo", tempo) && list.setInt("Numerator", numerator) &&
           list.setInt("Denominator", denominator) && list.setInt("Bars", bars) &&
           list.setInt("Beats", beats);
}

bool PRhythmInfo::restoreAttributes(FAttributes& list)
{
    list.getFloat("Tempo", tempo);
    list.getInt("Numerator", numerator);
    list.getInt("Denominator", denominator);
    list.getInt("Bars", bars);
    list.getInt("Beats", beats);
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
    return stream && stream->readDouble(tempo) && stream->readInt32(numerator) &&
           stream->readInt32(denominator) && stream->readInt32(bars) && stream->readInt32(beats) &&
           archive.getError() == 0;
}

bool PRhythmInfo::fromFile(AudioFile* file, bool /*flag*/)
{
    if (!file) return false;
    double fileTempo = 0.0;
    int64 fileBeats = 0;
    const bool hasTempo = MediaInfo::getNumber(&file->getAttributes(), "MusicalTempo", fileTempo);
    const bool hasBeats = file->getIntInfo("MusicalBeats", fileBeats);
    if (!hasTempo && !hasBeats) return false;
    if (hasTempo && fileTempo > 0.0) tempo = fileTempo;
    fileSignature(file, numerator, denominator);
    if (hasBeats && numerator > 0)
    {
        bars = static_cast<int32>(std::clamp<int64>(fileBeats / numerator, 0, INT32_MAX));
        beats = static_cast<int32>(fileBeats % numerator);
    }
    return true;
}

void PRhythmInfo::recompute(double rate, int64 frames)
{
    if (rate <= 0.0 || frames <= 0 || tempo <= 0.0 || numerator <= 0 || denominator <= 0) return;
    const double total = static_cast<double>(frames) / rate * tempo / 60.0 * denominator / 4.0;
    const int64 whole = std::clamp<int64>(std::llround(total), 0, INT32_MAX);
    bars = static_cast<int32>(whole / numerator);
    beats = static_cast<int32>(whole % numerator);
}

void PRhythmInfo::recomputeTempo(double rate, int64 frames)
{
    const int64 totalBeats = static_cast<int64>(bars) * numerator + beats;
    if (rate > 0.0 && frames > 0 && totalBeats > 0 && denominator > 0)
        tempo =
            60.0 * static_cast<double>(totalBeats) * rate / static_cast<double>(frames) * 4.0 / denominator;
}

// ---------------------------------------------------------------------------
// Hit points

CM_IMPLEMENT_CLASS(MHitPointEvent, MEvent, 0);

double MHitPointEvent::getWeight(bool detectedOnly) const
{
    if (detectedOnly) return weight;
    return std::clamp(weight + adjustment, 0.0, 1.0);
}

void MHitPointEvent::reset()
{
    adjustment = 0.0;
    hitFlags = 0;
}

void MHitPointEvent::setDisabled(bool on)
{
    if (on)
        hitFlags |= kHitDisabled;
    else
        hitFlags &= ~kHitDisabled;
}

bool MHitPointEvent::storeAttributes(FAttributes& list)
{
    return MEvent::storeAttributes(list) && list.setFloat("Start", start) &&
           list.setFloat("Length", length) && list.setFloat("Weight", weight) &&
           list.setFloat("Adjustment", adjustment) && list.setInt("HitFlags", hitFlags);
}

bool MHitPointEvent::restoreAttributes(FAttributes& list)
{
    if (!MEvent::restoreAttributes(list)) return false;
    list.getFloat("Start", start);
    list.getFloat("Length", length);
    list.getFloat("Weight", weight);
    list.getFloat("Adjustment", adjustment);
    list.getInt("HitFlags", hitFlags);
    return true;
}

bool MHitPointEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && MEvent::writeBinary(archive) && stream->writeDouble(start) &&
           stream->writeDouble(length) && stream->writeDouble(weight) && stream->writeDouble(adjustment) &&
           stream->writeInt32u(hitFlags) && archive.getError() == 0;
}

bool MHitPointEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && MEvent::readBinary(archive) && stream->readDouble(start) && stream->readDouble(length) &&
           stream->readDouble(weight) && stream->readDouble(adjustment) && stream->readInt32u(hitFlags) &&
           archive.getError() == 0;
}

bool MValidHitPointFilter::accepts(MEvent* event)
{
    if (!event || !event->isA("MHitPointEvent")) return false;
    auto* hit = static_cast<MHitPointEvent*>(event);
    return !hit->isDisabled() && hit->getWeight(false) >= threshold;
}
