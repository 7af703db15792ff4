// The archived forms of the clip's stand-ins: warp scale, rhythm and grid,
// REX slices and process history entries.

#include "audio/standins/aiffrexdata.h"
#include "audio/standins/mhitpointevent.h"
#include "audio/standins/paudioeditdata.h"
#include "audio/standins/paudiowarpscale.h"
#include "audio/standins/pgriddefinition.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PWarpTab, CmObject, 0);
CM_IMPLEMENT_CLASS(PAudioWarpScale, CmObject, 0);
CM_IMPLEMENT_CLASS(PRhythmInfo, CmObject, 0);
CM_IMPLEMENT_CLASS(PGridDefinition, CmObject, 0);
CM_IMPLEMENT_CLASS(AiffRexData, CmObject, 0);
CM_IMPLEMENT_CLASS(PAudioEditData, CmObject, 0);

namespace
{

// What remains of the object being read, so that a stored count never takes
// more items than the bytes can hold.
int64 bytesLeft(FArchive& archive)
{
    if (auto* binary = dynamic_cast<FNewArchive*>(&archive)) return binary->bytesLeft();
    FStream* stream = archive.getStream();
    if (!stream) return 0;
    const int64 here = stream->tell();
    const int64 end = stream->seek(0, 2);
    stream->seek(here, 0);
    return here < 0 || end < here ? 0 : end - here;
}

// A stored count of items of `itemSize` bytes: false when negative or larger
// than the data left.
bool readBoundedCount(FArchive& archive, int32& count, int64 itemSize)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readInt32(count)) return false;
    return count >= 0 && count <= bytesLeft(archive) / itemSize;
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

bool PAudioWarpScale::storeAttributes(FAttributes& list)
{
    for (const Tab& tab : tabs)
    {
        PWarpTab item(tab.position, tab.warped);
        if (!list.queueObjectState("Tabs", &item, true)) return false;
    }
    return true;
}

bool PAudioWarpScale::restoreAttributes(FAttributes& list)
{
    tabs.clear();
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
    for (const Tab& tab : tabs)
        if (!stream->writeDouble(tab.position) || !stream->writeDouble(tab.warped)) return false;
    return archive.getError() == 0;
}

bool PAudioWarpScale::readBinary(FArchive& archive)
{
    tabs.clear();
    int32 count = 0;
    if (!readBoundedCount(archive, count, 16)) return false;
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
                      [](const Tab& a, const Tab& b)
                      { return a.position == b.position && a.warped == b.warped; });
}

int32 PAudioWarpScale::addTab(double position, double warped)
{
    if (!std::isfinite(position) || !std::isfinite(warped)) return -1;
    auto at = std::lower_bound(tabs.begin(), tabs.end(), position,
                               [](const Tab& tab, double value) { return tab.position < value; });
    if (at != tabs.end() && at->position == position)
        at->warped = warped;
    else
        at = tabs.insert(at, {position, warped});
    return static_cast<int32>(at - tabs.begin());
}

bool PAudioWarpScale::removeTab(int32 index)
{
    if (index < 0 || index >= getTabCount()) return false;
    tabs.erase(tabs.begin() + index);
    return true;
}

PWarpTab PAudioWarpScale::getTab(int32 index) const
{
    if (index < 0 || index >= getTabCount()) return PWarpTab();
    const Tab& tab = tabs[static_cast<std::size_t>(index)];
    return PWarpTab(tab.position, tab.warped);
}

int32 PAudioWarpScale::tabIndexAt(double position) const
{
    for (int32 i = 0; i < getTabCount(); ++i)
        if (tabs[static_cast<std::size_t>(i)].position == position) return i;
    return -1;
}

double PAudioWarpScale::warpedPositionOf(int32 index) const
{
    return index < 0 || index >= getTabCount() ? 0.0 : tabs[static_cast<std::size_t>(index)].warped;
}

double PAudioWarpScale::mapPosition(double position) const
{
    if (tabs.empty()) return position;
    if (tabs.size() == 1) return position - tabs[0].position + tabs[0].warped;
    std::size_t right = 1;
    while (right + 1 < tabs.size() && tabs[right].position < position)
        ++right;
    const Tab& a = tabs[right - 1];
    const Tab& b = tabs[right];
    const double span = b.position - a.position;
    if (span == 0.0) return a.warped;
    return a.warped + (position - a.position) * (b.warped - a.warped) / span;
}

void PAudioWarpScale::refresh()
{
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const Tab& a, const Tab& b) { return a.position < b.position; });
}

void PAudioWarpScale::scaleBy(double factor)
{
    for (Tab& tab : tabs)
        tab.warped *= factor;
}

void PAudioWarpScale::retime(double oldTempo, double newTempo)
{
    if (oldTempo > 0.0 && newTempo > 0.0) scaleBy(oldTempo / newTempo);
}

// ---------------------------------------------------------------------------
// Rhythm and grid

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

void PRhythmInfo::recomputeTempo(double rate, int64 frames)
{
    const int64 totalBeats = static_cast<int64>(bars) * numerator + beats;
    if (rate > 0.0 && frames > 0 && totalBeats > 0)
        tempo = 60.0 * totalBeats * rate / static_cast<double>(frames);
}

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

void PGridDefinition::setTempo(double value)
{
    if (value <= 0.0 || value == tempo) return;
    tempo = value;
    changeBits |= kTempoChanged;
    changed(kTempoChanged);
}

void PGridDefinition::getSignature(int32& outNumerator, int32& outDenominator) const
{
    outNumerator = numerator;
    outDenominator = denominator;
}

void PGridDefinition::setBeatCount(int32 count)
{
    if (count < 0 || count == beats) return;
    beats = count;
    changeBits |= kBeatsFixed;
    changed(kBeatsFixed);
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
// REX slices

bool AiffRexData::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(countSlices())) return false;
    for (const Slice& slice : slices)
        if (!stream->writeInt64(slice.position) || !stream->writeInt64(slice.length) ||
            !stream->writeInt32(slice.ppq))
            return false;
    return archive.getError() == 0;
}

bool AiffRexData::readBinary(FArchive& archive)
{
    slices.clear();
    int32 count = 0;
    if (!readBoundedCount(archive, count, 20)) return false;
    FStream* stream = archive.getStream();
    for (int32 i = 0; i < count; ++i)
    {
        Slice slice{};
        if (!stream->readInt64(slice.position) || !stream->readInt64(slice.length) ||
            !stream->readInt32(slice.ppq))
            return false;
        slices.push_back(slice);
    }
    return archive.getError() == 0;
}

bool AiffRexData::storeAttributes(FAttributes& list)
{
    for (const Slice& slice : slices)
        if (!list.addInt("Position", slice.position) || !list.addInt("Length", slice.length) ||
            !list.addInt("PPQ", slice.ppq))
            return false;
    return true;
}

bool AiffRexData::restoreAttributes(FAttributes& list)
{
    slices.clear();
    Slice slice{};
    while (list.nextInt("Position", slice.position) && list.nextInt("Length", slice.length) &&
           list.nextInt32("PPQ", slice.ppq))
        slices.push_back(slice);
    return true;
}

// ---------------------------------------------------------------------------
// Process history entries

PAudioEditData::PAudioEditData(CmObject* command) : command(command)
{
    if (command) command->retain();
}

PAudioEditData::PAudioEditData(const PAudioEditData& other) : CmObject(other), command(other.command)
{
    if (command) command->retain();
}

PAudioEditData::~PAudioEditData()
{
    if (command) command->releaseRef();
}

bool PAudioEditData::writeBinary(FArchive& archive)
{
    return archive.getError() == 0;
}

bool PAudioEditData::readBinary(FArchive& archive)
{
    return archive.getError() == 0;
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
