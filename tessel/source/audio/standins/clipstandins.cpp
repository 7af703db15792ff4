// The clip's stand-ins of time warping: warp scale, rhythm and grid, and hit
// points.

#include "audio/events/streamlimits.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/standins/mhitpointevent.h"
#include "audio/standins/paudiowarpscale.h"
#include "audio/standins/pgriddefinition.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/utilities/cmrational.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PWarpTab, CmObject, 0);
CM_IMPLEMENT_CLASS(PAudioWarpScale, CmObject, 0);
CM_IMPLEMENT_CLASS(PRhythmInfo, CmObject, 0);
CM_IMPLEMENT_CLASS(PGridDefinition, CmObject, 0);

namespace
{

// A stored count of items of `itemSize` bytes: false when negative or larger
// than the data left.
bool readStandinCount(FArchive& archive, int32& count, int64 itemSize)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readInt32(count)) return false;
    return count >= 0 && count <= bytesLeftToRead(archive) / itemSize;
}

bool lessByPosition(const PWarpTab* a, const PWarpTab* b)
{
    return a->position < b->position;
}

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
// Warp scale

bool PWarpTab::storeAttributes(FAttributes& list)
{
    return list.setFloat("Position", position) && list.setFloat("Warped", warped);
}

bool PWarpTab::restoreAttributes(FAttributes& list)
{
    return list.getFloat("Position", position) && list.getFloat("Warped", warped);
}

PAudioWarpScale::PAudioWarpScale(const PAudioWarpScale& other) : CmObject(other), owner(other.owner)
{
    tabs.reserve(other.tabs.size());
    for (const PWarpTab* tab : other.tabs)
        tabs.push_back(new PWarpTab(*tab));
}

PAudioWarpScale::~PAudioWarpScale()
{
    clearTabs();
}

void PAudioWarpScale::clearTabs()
{
    for (PWarpTab* tab : tabs)
        tab->releaseRef();
    tabs.clear();
}

bool PAudioWarpScale::storeAttributes(FAttributes& list)
{
    for (PWarpTab* tab : tabs)
        if (!list.queueObjectState("Tabs", tab, true)) return false;
    return true;
}

bool PAudioWarpScale::restoreAttributes(FAttributes& list)
{
    clearTabs();
    const int32 stored = list.getListCount("Tabs");
    for (int32 i = 0; i < stored; ++i)
    {
        PWarpTab item;
        if (!list.restoreNextObject("Tabs", &item)) return false;
        addTab(item.position, item.warped);
    }
    return true;
}

bool PAudioWarpScale::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(getTabCount())) return false;
    for (const PWarpTab* tab : tabs)
        if (!stream->writeDouble(tab->position) || !stream->writeDouble(tab->warped)) return false;
    return archive.getError() == 0;
}

bool PAudioWarpScale::readBinary(FArchive& archive)
{
    clearTabs();
    int32 count = 0;
    if (!readStandinCount(archive, count, 16)) return false;
    FStream* stream = archive.getStream();
    for (int32 i = 0; i < count; ++i)
    {
        double position = 0.0, warped = 0.0;
        if (!stream->readDouble(position) || !stream->readDouble(warped)) return false;
        addTab(position, warped);
    }
    return archive.getError() == 0;
}

bool PAudioWarpScale::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PAudioWarpScale")) return false;
    const auto& that = static_cast<const PAudioWarpScale*>(other)->tabs;
    return std::equal(tabs.begin(), tabs.end(), that.begin(), that.end(),
                      [](const PWarpTab* a, const PWarpTab* b)
                      { return a->position == b->position && a->warped == b->warped; });
}

int32 PAudioWarpScale::addTab(double position, double warped)
{
    if (!std::isfinite(position) || !std::isfinite(warped)) return -1;
    const int32 existing = tabIndexAt(position);
    if (existing >= 0)
    {
        tabs[static_cast<std::size_t>(existing)]->warped = warped;
        return existing;
    }
    auto* tab = new PWarpTab(position, warped);
    insertTab(tab);
    return indexOfTab(tab);
}

bool PAudioWarpScale::insertTab(PWarpTab* tab)
{
    if (!tab) return false;
    if (indexOfTab(tab) >= 0 || !std::isfinite(tab->position) || !std::isfinite(tab->warped))
    {
        tab->releaseRef();
        return false;
    }
    tabs.insert(std::upper_bound(tabs.begin(), tabs.end(), tab, lessByPosition), tab);
    return true;
}

bool PAudioWarpScale::removeTab(PWarpTab* tab)
{
    return removeTabAt(indexOfTab(tab));
}

bool PAudioWarpScale::removeTabAt(int32 index)
{
    if (index < 0 || index >= getTabCount()) return false;
    PWarpTab* tab = tabs[static_cast<std::size_t>(index)];
    tabs.erase(tabs.begin() + index);
    tab->releaseRef();
    return true;
}

PWarpTab* PAudioWarpScale::getTab(int32 index) const
{
    return index < 0 || index >= getTabCount() ? nullptr : tabs[static_cast<std::size_t>(index)];
}

int32 PAudioWarpScale::indexOfTab(const PWarpTab* tab) const
{
    auto found = std::find(tabs.begin(), tabs.end(), tab);
    return found == tabs.end() || !tab ? -1 : static_cast<int32>(found - tabs.begin());
}

int32 PAudioWarpScale::tabIndexAt(double position) const
{
    for (int32 i = 0; i < getTabCount(); ++i)
        if (tabs[static_cast<std::size_t>(i)]->position == position) return i;
    return -1;
}

double PAudioWarpScale::warpedPositionOf(int32 index) const
{
    const PWarpTab* tab = getTab(index);
    return tab ? tab->warped : 0.0;
}

double PAudioWarpScale::mapPosition(double position) const
{
    if (tabs.empty()) return position;
    if (tabs.size() == 1) return position - tabs[0]->position + tabs[0]->warped;
    std::size_t right = 1;
    while (right + 1 < tabs.size() && tabs[right]->position < position)
        ++right;
    const PWarpTab* a = tabs[right - 1];
    const PWarpTab* b = tabs[right];
    const double span = b->position - a->position;
    if (span == 0.0) return a->warped;
    return a->warped + (position - a->position) * (b->warped - a->warped) / span;
}

double PAudioWarpScale::unmapPosition(double warped) const
{
    if (tabs.empty()) return warped;
    if (tabs.size() == 1) return warped - tabs[0]->warped + tabs[0]->position;
    std::size_t right = 1;
    while (right + 1 < tabs.size() && tabs[right]->warped < warped)
        ++right;
    const PWarpTab* a = tabs[right - 1];
    const PWarpTab* b = tabs[right];
    const double span = b->warped - a->warped;
    if (span == 0.0) return a->position;
    return a->position + (warped - a->warped) * (b->position - a->position) / span;
}

void PAudioWarpScale::refresh()
{
    std::stable_sort(tabs.begin(), tabs.end(), lessByPosition);
}

void PAudioWarpScale::scaleBy(double factor)
{
    for (PWarpTab* tab : tabs)
        tab->position *= factor;
}

void PAudioWarpScale::retime(double oldTempo, double newTempo)
{
    // Musical positions of the same audio grow with the tempo.
    if (oldTempo <= 0.0 || newTempo <= 0.0) return;
    for (PWarpTab* tab : tabs)
        tab->warped *= newTempo / oldTempo;
}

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
// Grid

PGridDefinition::PGridDefinition(const PRhythmInfo& rhythm)
    : tempo(rhythm.tempo), numerator(rhythm.numerator), denominator(rhythm.denominator),
      beats(rhythm.bars * rhythm.numerator + rhythm.beats)
{
}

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
    return list.setFloat("Tempo", tempo) && list.setInt("Numerator", numerator) &&
           list.setInt("Denominator", denominator) && list.setInt("Beats", beats) &&
           list.setFloat("Offset", offset) && list.setInt("Changes", changeBits);
}

bool PGridDefinition::restoreAttributes(FAttributes& list)
{
    list.getFloat("Tempo", tempo);
    list.getInt("Numerator", numerator);
    list.getInt("Denominator", denominator);
    list.getInt("Beats", beats);
    list.getFloat("Offset", offset);
    list.getInt("Changes", changeBits);
    return true;
}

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
    return tempo == that->tempo && numerator == that->numerator && denominator == that->denominator &&
           beats == that->beats && offset == that->offset;
}

bool PGridDefinition::readFromFile(AudioFile* file, bool force)
{
    if (!file) return false;
    double fileTempo = 0.0, upbeat = 0.0;
    int64 fileBeats = 0;
    const bool hasTempo = MediaInfo::getNumber(&file->getAttributes(), "MusicalTempo", fileTempo);
    const bool hasBeats = file->getIntInfo("MusicalBeats", fileBeats);
    if (!hasTempo && !hasBeats && !force) return false;
    if (hasTempo && fileTempo >= 1.0) tempo = static_cast<float>(fileTempo);
    // Damaged values are taken as they are; readers guard their divisions.
    fileSignature(file, numerator, denominator);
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
    signature->releaseRef();
    MediaInfo::setInt(info, "MusicalBeats", beats, 0);
    if (offset != 0.0)
        MediaInfo::setFloat(info, "MusicalUpbeat", offset, 0);
    else
        MediaInfo::remove(info, "MusicalUpbeat");
    return true;
}

void PGridDefinition::setTempo(double value)
{
    const double stored = static_cast<float>(value);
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

double PGridDefinition::stepForKind(int32 kind)
{
    return kind >= 0 && kind <= 7 ? 4.0 * kTicksPerQuarter / static_cast<double>(1 << kind) : 0.0;
}

int32 PGridDefinition::lineCount(int32 kind) const
{
    const double step = stepForKind(kind);
    if (step <= 0.0 || beats <= 0) return 0;
    const double total = static_cast<double>(beats) * ticksPerBeat();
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
    const double total = static_cast<double>(frames) / rate * tempo / 60.0 * denominator / 4.0;
    const int64 whole = std::clamp<int64>(std::llround(total), 0, INT32_MAX);
    outBars = static_cast<int32>(whole / numerator);
    outBeats = static_cast<int32>(whole % numerator);
}

void PGridDefinition::attach(CmObject* clip)
{
    if (clip == attached) return;
    if (attached) removeDependent(attached);
    attached = clip;
    if (attached) addDependent(attached);
}

void PGridDefinition::detach(CmObject* clip)
{
    if (!clip || clip != attached) return;
    removeDependent(attached);
    attached = nullptr;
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
