// PAudioClip: the warp scale and stretch settings, rate changes, the loop
// range and the REX slices.

#include "audio/events/aiffrexdata.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/events/paudioclip.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/streams/audiocluster.h"
#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/pstretchsetup.h"
#include "base/actions/gactionprocessor.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/uhostlist.h"
#include "gui/description/uguidescription.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// A number of the clip's named attributes; false when missing.
bool settingFloat(const PAudioClip& clip, const char8* key, double& value)
{
    // The result of the lookup decides whether value is touched: when the key is missing it keeps
    // what the caller put there, which is how the getters below keep their defaults.
    FStringIDAttribute* entry = clip.find(key);
    if (!entry) return false;
    value = entry->getFloat();
    return true;
}

// A slice value of a file's slice list, as a 32-bit integer (0 when missing).
int32 sliceValue(WzMedia::IAttributes* slice, const char* key)
{
    double value = 0.0;
    // NaN and infinity are turned away here because std::clamp passes NaN through, and casting NaN
    // to an integer is undefined.
    if (!MediaInfo::getNumber(slice, key, value) || !std::isfinite(value)) return 0;
    // Clamping comes before the cast, since a double outside the int32 range has no defined
    // conversion; 3000000000.0 becomes 2147483647.
    return static_cast<int32>(std::clamp(value, -2147483648.0, 2147483647.0));
}

} // namespace

// ---------------------------------------------------------------------------
// Warp scale and stretch settings

CmObject* PAudioClip::getWarpScale() const
{
    return getObject("Warpscale");
}

PAudioWarpScale* PAudioClip::getAudioWarpScale() const
{
    // The static cast relies on the class name handed to getObject, so the two names must stay in
    // step.
    return static_cast<PAudioWarpScale*>(getObject("Warpscale", "PAudioWarpScale"));
}

// A null object removes the attribute and a null key does nothing. A warp scale also gets this
// clip as its owner, so storing one directly with setObject would skip that step.
void PAudioClip::setObjectAttribute(CmObject* object, const char8* key)
{
    if (!key) return;
    if (!object)
    {
        removeAttribute(key);
        return;
    }
    setObject(key, object, 1);
    if (object->isA("PAudioWarpScale")) static_cast<PAudioWarpScale*>(object)->setOwner(this);
}

// Gives -1 when no preset is stored. A stored number is passed on unchecked; ensureStretchPreset
// does the range test.
int32 PAudioClip::getStretchPreset() const
{
    int64 preset = -1;
    return getInt("Stretch Preset", preset) ? static_cast<int32>(preset) : -1;
}

int32 PAudioClip::getGrainSize() const
{
    int64 size = kDefaultGrainSize;
    return getInt("Grain Size", size) ? static_cast<int32>(size) : kDefaultGrainSize;
}

int32 PAudioClip::getWarpPrecision() const
{
    int64 precision = kDefaultWarpPrecision;
    return getInt("Warp Precision", precision) ? static_cast<int32>(precision) : kDefaultWarpPrecision;
}

double PAudioClip::getWarpOverlap() const
{
    double overlap = kDefaultWarpOverlap;
    // The result can be ignored: a missing attribute leaves the default in overlap.
    settingFloat(*this, "Warp Overlap", overlap);
    return overlap;
}

double PAudioClip::getWarpVariance() const
{
    double variance = kDefaultWarpVariance;
    settingFloat(*this, "Warp Variance", variance);
    return variance;
}

// Calls changed itself, unlike the three setters that follow, whose callers have to do so once
// they have set their values.
void PAudioClip::setGrainSize(int32 size)
{
    setInt("Grain Size", size);
    changed(1);
}

void PAudioClip::setWarpPrecision(int32 precision)
{
    setInt("Warp Precision", precision);
}

void PAudioClip::setWarpOverlap(double overlap)
{
    setFloat("Warp Overlap", overlap);
}

void PAudioClip::setWarpVariance(double variance)
{
    setFloat("Warp Variance", variance);
}

// Writes a preset's grain size, overlap and variance into the clip together with its number. A
// refused preset returns false before anything is written, so the clip keeps its old settings.
bool PAudioClip::setStretchPreset(int32 preset)
{
    PStretchSetup setup(4);
    // The setup starts from the clip's present values, so whatever applyPreset leaves alone is
    // written back unchanged.
    setup.grainSize = getGrainSize();
    setup.overlap = getWarpOverlap();
    setup.variance = getWarpVariance();
    if (!setup.applyPreset(preset)) return false;
    setGrainSize(setup.grainSize);
    setWarpOverlap(setup.overlap);
    setWarpVariance(setup.variance);
    setInt("Stretch Preset", preset);
    // The flags go up before changed, because dependents such as PAudioClipViewer::update read
    // them from the clip to decide what to do.
    setFlags(kClipClusterReplaced | kClipStretchChanged);
    changed(1);
    // The project saves the changed stretch settings with itself.
    if (MRoot* project = getRoot()) project->setModified();
    return true;
}

int32 PAudioClip::ensureStretchPreset()
{
    const int32 stored = getStretchPreset();
    // Presets 0 to 6 are accepted as stored; a missing one (-1) or a 7 is replaced by the choice
    // of presetFromCategory.
    if (stored >= 0 && stored <= 6) return stored;
    const int32 preset = presetFromCategory();
    setStretchPreset(preset);
    // Read back rather than returning preset, since setStretchPreset may refuse it; the answer is
    // then still the old stored value.
    return getStretchPreset();
}

// ---------------------------------------------------------------------------
// Rate changes

void PAudioClip::clipRateChanged(float factor)
{
    // The project's history and the clip's own are both emptied before anything moves, so no step
    // recorded at the old positions can be undone on top of the scaled ones.
    if (MRoot* project = getRoot())
        if (GActionProcessor* processor = project->getActionHistory()) processor->clear();
    clearHistory();
    // Users get the factor before the clip's own events and warp scale are moved, so a handler
    // that looks at them still finds the old positions.
    for (int32 i = 0; i < getUsers().count(); ++i)
        if (CmObject* user = getUsers().at(i))
        {
            FMessage message("Clip Rate Changed");
            message.setFloat("Factor", factor);
            user->notify(message);
        }
    {
        // The inner block ends the write accessor's life before the warp scale is changed.
        MAudioClipAccessor writer(this, MAccessor::kWrite, nullptr);
        if (writer.count() == 0) setFlags(kClipDomainReset);
        while (MEvent* event = writer.next())
        {
            event->setStart(event->getStart() * factor);
            // With a factor of 0.5, an event at 48000 with length 1000 moves to 24000 with length
            // 500. A zero or negative length stays as it is.
            if (event->getLength() > 0.0) event->setLength(event->getLength() * factor);
        }
    }
    // Once, after the events: the scale is no event of the list.
    if (PAudioWarpScale* scale = getAudioWarpScale()) scale->scaleBy(factor);
}

// ---------------------------------------------------------------------------
// Loop range

void PAudioClip::getLoopRange(int64& left, int64& right)
{
    // The range comes from the file's first region when the file supports regions, otherwise from
    // the clip's two attributes. The values are not limited to the clip here; getLoopLength does
    // that.
    const int64 length = getFrameCount();
    AudioFile* file = getAudioFile();
    if (file && file->supportsRegions())
    {
        left = 0;
        right = length;
        if (file->getRegion(0, left, right))
        {
            // A region of 0 to 0 counts as unset and means the whole clip.
            if (left == 0 && right == 0) right = length;
        }
        else
        {
            // Both ends are set again, so nothing a failed getRegion may have written gets
            // through.
            left = 0;
            right = length;
        }
        return;
    }
    int64 value = 0;
    // Each end falls back by itself: with just LoopLeft stored, the range runs from there to the
    // clip's end.
    left = getInt("LoopLeft", value) ? value : 0;
    right = getInt("LoopRight", value) ? value : length;
}

bool PAudioClip::setLoopRange(int64 left, int64 right)
{
    AudioFile* file = getAudioFile();
    if (file && file->supportsRegions())
    {
        // Region 0 is the loop, the same one getLoopRange reads; it is changed in place if present
        // and added otherwise.
        const bool kept =
            file->getRegionCount() > 0 ? file->setRegion(0, left, right) : file->addRegion(left, right);
        // When the file does not take the region or cannot be flushed, the rhythm info and the
        // flags stay untouched.
        if (!kept || !file->flushInfo(true)) return false;
    }
    else
    {
        setInt("LoopLeft", left);
        setInt("LoopRight", right);
    }
    if (PRhythmInfo* rhythm = getRhythmInfo(false))
    {
        // Must follow the storing above, as getLoopLength reads the new range back through
        // getLoopRange.
        rhythm->barsFromTempo(getWorkingRate(), getLoopLength());
        setFlags(kClipLoopChanged);
        changed(1);
    }
    return true;
}

int64 PAudioClip::getLoopLength()
{
    const int64 length = getFrameCount();
    int64 left = 0, right = 0;
    getLoopRange(left, right);
    // For a clip of 1000 frames, 200 to 1500 gives 800. A reversed 600 to 400 gives -200 and falls
    // back to the rest after the left end, 400. With the left end at 1200 that is negative too, so
    // the whole 1000 is returned.
    right = std::min(right, length);
    left = std::max<int64>(left, 0);
    int64 loop = right - left;
    if (loop <= 0) loop = length - left;
    if (loop <= 0) loop = length;
    return loop;
}

// ---------------------------------------------------------------------------
// REX slices

AiffRexData* PAudioClip::getRexData()
{
    // Slices already attached to the clip win over the file's list. Otherwise they are built from
    // the list and attached, so later calls end here; an empty list attaches nothing and gives
    // null.
    if (auto* data = static_cast<AiffRexData*>(getObject("RexAttribute", "AiffRexData"))) return data;
    AudioFile* file = getAudioFile();
    auto* list = file ? MediaInfo::queryObject<Veltraxon::IList>(&file->getAttributes(), "AudioREXSliceList")
                      : nullptr;
    if (!list) return nullptr;
    AiffRexData* data = nullptr;
    if (list->getCount() > 0)
    {
        data = new AiffRexData(list->getCount());
        double tempo = 0.0;
        MediaInfo::getNumber(&file->getAttributes(), "MusicalTempo", tempo);
        int64 base = 0;
        MediaInfo::getInt(&file->getAttributes(), "MusicalPPQBase", base);
        data->setTempo(tempo);
        data->setPPQBase(static_cast<int32>(std::clamp<int64>(base, INT32_MIN, INT32_MAX)));
        for (int32 i = 0; i < list->getCount(); ++i)
        {
            void* answer = nullptr;
            Veltraxon::FUnknown* element = list->getAt(i);
            // Elements that are not attribute sets are skipped, so fewer slices than the list's
            // count may be added.
            if (!element ||
                element->queryInterface(WzMedia::IAttributes::iid, &answer) != Veltraxon::kResultOk)
                continue;
            auto* slice = static_cast<WzMedia::IAttributes*>(answer);
            double ppq = 0.0;
            MediaInfo::getNumber(slice, "AudioMarkerRefTime", ppq);
            // AudioMarkerEnd holds a length, not an end position: setRexData writes slice.length
            // under that key. Both sides must change together.
            data->addSlice(sliceValue(slice, "AudioMarkerStart"), sliceValue(slice, "AudioMarkerEnd"), ppq);
            // Gives back the reference that queryInterface added.
            slice->release();
        }
        setObject("RexAttribute", data, 1);
    }
    list->release();
    return data;
}

// Takes over the caller's reference: data is either attached to the clip or, if it has no slices,
// released. Null or empty data clears the slices from both clip and file.
void PAudioClip::setRexData(AiffRexData* data)
{
    removeAttribute("RexAttribute");
    AudioFile* file = getAudioFile();
    if (file) file->removeInfo("AudioREXSliceList");
    if (data && data->countSlices() > 0)
    {
        setObject("RexAttribute", data, 1);
        if (file)
        {
            WzMedia::IAttributes* info = &file->getAttributes();
            Veltraxon::IList* list = MediaInfo::newObjectList();
            for (int32 i = 0; i < data->countSlices(); ++i)
            {
                const AiffRexData::Slice slice = data->getSlice(i);
                WzMedia::IAttributes* entry = MediaInfo::newAttributeSet();
                MediaInfo::setFloat(entry, "AudioMarkerStart", slice.position, 0);
                MediaInfo::setFloat(entry, "AudioMarkerEnd", slice.length, 0);
                MediaInfo::setFloat(entry, "AudioMarkerRefTime", slice.ppq, 0);
                list->add(entry);
                // The list has the entry now, so the reference from newAttributeSet is dropped.
                entry->release();
            }
            MediaInfo::setObject(info, "AudioREXSliceList", list, 0);
            list->release();
            MediaInfo::setFloat(info, "MusicalTempo", data->getTempo(), 0);
            MediaInfo::setInt(info, "MusicalPPQBase", data->getPPQBase(), 0);
        }
    }
    else if (data)
        data->releaseRef();
    setFlags(kClipRexChanged);
    changed(1);
}

const char8* PAudioClip::getIconName()
{
    AudioFile* file = getAudioFile();
    // The file's REX chunk is tested first, so a clip that also has slices attached still shows
    // RexFile.
    if (file && file->hasInfo("ChunkREX")) return "RexFile";
    if (getObject("RexAttribute")) return "SliceFile";
    return "AudioClip";
}

UBitmap* PAudioClip::getIcon()
{
    return UGuiDescription::getBitmap(getIconName());
}

bool PAudioClip::getFileTypeText(Veltraxon::String& text)
{
    AudioFile* file = getAudioFile();
    if (!file) return false;
    // A default that the REX or Broadcast Wave text below replaces.
    text.assign(file->getPath() ? file->getPath()->getFileType().getName().text16() : u"");
    if (auto* rex = dynamic_cast<AiffRexData*>(file->getObjectInfo("RexAttribute")))
    {
        char buffer[64];
        // A tempo of 120 reads "REX - 120.00 bpm".
        std::snprintf(buffer, sizeof buffer, "REX - %3.2lf bpm", rex->getTempo());
        text.fromUtf8(buffer);
    }
    else if (file->hasInfo("ChunkBroadast") && file->hasInfo("AudioBWFDescription"))
        text.fromUtf8("Broadcast Wave File");
    return true;
}
