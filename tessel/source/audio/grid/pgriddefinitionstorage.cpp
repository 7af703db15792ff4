// PGridDefinition's stored forms (attribute list, binary record, the audio
// file's musical attributes) and its construction from the project's tempo
// and signature tracks.
//
// Whatever comes from a file passes `validate` before the grid converts with
// it: the conversions divide by the signature and the tempi.

#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/uhostlist.h"
#include "base/streams/fstream.h"
#include "base/utilities/cmrational.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace Veltraxon;

namespace
{

// The negated comparison also catches NaN, so 0, -5 and NaN all become 1.0. A value beyond the
// float range, infinity included, becomes FLT_MAX, because converting it as it stands is
// undefined.
float gridStoredTempo(double value)
{
    if (!(value >= 1.0)) return 1.0f;
    return value > FLT_MAX ? FLT_MAX : static_cast<float>(value);
}

// Above 1920 the integer division 1920 / denominator in defineFromProject would give 0 ticks. The
// int64 parameters let the check run before any value is narrowed.
bool gridStoredSignatureIsValid(int64 numerator, int64 denominator)
{
    return numerator >= 1 && numerator <= INT32_MAX && denominator >= 1 && denominator <= 1920;
}

// The interface of an element of an object list as an attribute set, with a
// reference the caller releases.
WzMedia::IAttributes* gridStoredEntry(IList* list, int32 index)
{
    // An absent element, or one without the attribute interface, answers null, and the loops in
    // readFromFile pass over it.
    FUnknown* element = list->getAt(index);
    void* answer = nullptr;
    if (!element || element->queryInterface(WzMedia::IAttributes::iid, &answer) != kResultOk) return nullptr;
    return static_cast<WzMedia::IAttributes*>(answer);
}

} // namespace

// ---------------------------------------------------------------------------
// Validation

void PGridDefinition::validate()
{
    // The tempo comes first because the scaling of every mark is checked against it further down.
    tempo = gridStoredTempo(tempo);
    offsetTempo = gridStoredTempo(offsetTempo);
    if (!std::isfinite(offset)) offset = 0.0;
    if (!gridStoredSignatureIsValid(sigNom, sigDenom))
    {
        // Both halves are replaced together, since a numerator kept from a rejected pair would
        // make a signature nobody stored.
        sigNom = 4;
        sigDenom = 4;
    }
    // The bar in whole notes, so 6/8 gives 0.75. It is derived from the signature and has to be
    // recomputed whenever the two fields are assigned directly.
    barLength = static_cast<double>(sigNom) / sigDenom;

    // Non-finite positions have to go before the sort: a NaN compares false with everything and
    // breaks the ordering std::stable_sort requires.
    std::erase_if(variations, [](const VariationMark& mark)
                  { return !std::isfinite(mark.ppqSource) || !std::isfinite(mark.beatOffset); });
    // The stable sort keeps marks of equal position in their stored order, so the first one stored
    // survives the removal below. Positions 960, 480, 960 become 480, 960 with the offset of the
    // first 960.
    std::stable_sort(variations.begin(), variations.end(),
                     [](const VariationMark& a, const VariationMark& b)
                     { return a.ppqSource < b.ppqSource; });
    variations.erase(std::unique(variations.begin(), variations.end(),
                                 [](const VariationMark& a, const VariationMark& b)
                                 { return a.ppqSource == b.ppqSource; }),
                     variations.end());

    std::erase_if(tempoMarks, [](const TempoMark& mark) { return !std::isfinite(mark.tempoScaling); });
    std::stable_sort(tempoMarks.begin(), tempoMarks.end(),
                     [](const TempoMark& a, const TempoMark& b) { return a.bar < b.bar; });
    // As with the variations, the first mark stored for a bar wins; std::unique finds duplicates
    // only because the sort has made them neighbours.
    tempoMarks.erase(std::unique(tempoMarks.begin(), tempoMarks.end(),
                                 [](const TempoMark& a, const TempoMark& b) { return a.bar == b.bar; }),
                     tempoMarks.end());
    // A mark's tempo (base tempo x scaling) is raised to 1.0 like any other.
    for (TempoMark& mark : tempoMarks)
        if (!(tempo * mark.tempoScaling >= 1.0))
        {
            // The smallest scaling that gives 1.0, so that validating again keeps it.
            mark.tempoScaling = 1.0 / tempo;
            // Rounding can leave the product just below 1.0, so the scaling climbs one
            // representable step at a time. With a base tempo of 120, a scaling of 0.005 (a tempo
            // of 0.6) ends near 0.00833.
            while (tempo * mark.tempoScaling < 1.0)
                mark.tempoScaling = std::nextafter(mark.tempoScaling, 2.0);
        }

    variationCursor = 0;
    // The readers assign the fields directly instead of through the setters, so this is where the
    // cached run starts and line times of the previous grid are dropped for them.
    tempoMapChanged();
}

// ---------------------------------------------------------------------------
// Attribute list

bool PGridDefinition::storeAttributes(FAttributes& list)
{
    // The first key that fails ends the chain, and no mark is queued after that.
    if (!list.setFloat("Tempo", tempo) || !list.setInt("SigNom", sigNom) ||
        !list.setInt("SigDenom", sigDenom) || !list.setInt("Beats", beats) ||
        !list.setFloat("Offset", offset) || !list.setFloat("offsetTempo", offsetTempo))
        return false;
    // A grid without marks queues nothing here, which restoreAttributes reads back as empty lists.
    for (const VariationMark& mark : variations)
    {
        auto* entry = new FAttributes;
        entry->setFloat("PPQ Source", mark.ppqSource);
        entry->setFloat("Beat Offset", mark.beatOffset);
        if (!list.queueObject("VariationMark", entry)) return false;
    }
    for (const TempoMark& mark : tempoMarks)
    {
        auto* entry = new FAttributes;
        entry->setInt("Bar", mark.bar);
        entry->setFloat("Tempo-Scaling", mark.tempoScaling);
        if (!list.queueObject("TempoMark", entry)) return false;
    }
    return true;
}

// Works on locals that start with the present values, then assigns what was read, then validates.
// The marks are emptied first, so a failed restore never mixes old marks with new values.
bool PGridDefinition::restoreAttributes(FAttributes& list)
{
    variations.clear();
    tempoMarks.clear();
    float readTempo = tempo, readOffsetTempo = offsetTempo;
    int32 numerator = sigNom, denominator = sigDenom, readBeats = beats;
    double readOffset = offset;
    // Evaluation stops at the first missing key. Without "Beats", for example, the stored tempo
    // and signature are still taken, while the upbeat and its tempo keep their present values.
    const bool singles = list.getFloat("Tempo", readTempo) && list.getInt("SigNom", numerator) &&
                         list.getInt("SigDenom", denominator) && list.getInt("Beats", readBeats) &&
                         list.getFloat("Offset", readOffset) && list.getFloat("offsetTempo", readOffsetTempo);
    // What was read before a missing key is kept; a signature that makes no
    // bar is not taken.
    tempo = readTempo;
    if (gridStoredSignatureIsValid(numerator, denominator))
    {
        sigNom = numerator;
        sigDenom = denominator;
    }
    beats = readBeats;
    offset = readOffset;
    offsetTempo = readOffsetTempo;
    bool complete = singles;
    if (singles)
    {
        while (FAttributes* entry = list.nextObject("VariationMark"))
        {
            VariationMark mark;
            const bool whole = entry->getFloat("PPQ Source", mark.ppqSource) &&
                               entry->getFloat("Beat Offset", mark.beatOffset);
            // Both numbers are already copied into the mark, so the entry can be released before
            // the test and neither outcome leaks it.
            entry->releaseRef();
            if (!whole)
            {
                complete = false;
                break;
            }
            variations.push_back(mark);
        }
        // A damaged variation mark has cleared `complete`, and then no tempo mark is read at all.
        while (complete)
        {
            FAttributes* entry = list.nextObject("TempoMark");
            if (!entry) break;
            TempoMark mark;
            const bool whole =
                entry->getInt("Bar", mark.bar) && entry->getFloat("Tempo-Scaling", mark.tempoScaling);
            entry->releaseRef();
            if (!whole)
            {
                complete = false;
                break;
            }
            tempoMarks.push_back(mark);
        }
        // The loops above moved the read positions of both lists; rewinding lets the same list be
        // restored from again.
        list.rewindList("VariationMark");
        list.rewindList("TempoMark");
    }
    // Runs on failure as well, because the fields have been assigned by now and the conversions
    // must not divide by what was stored.
    validate();
    return complete;
}

// ---------------------------------------------------------------------------
// Binary record

bool PGridDefinition::writeBinary(FArchive& archive)
{
    // The record has no keys, so readBinary must take the fields in exactly this order. Each run
    // of marks is preceded by its count.
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(sigNom) || !stream->writeInt32(sigDenom) ||
        !stream->writeInt32(beats) || !stream->writeFloat(tempo) || !stream->writeFloat(offsetTempo) ||
        !stream->writeInt32(static_cast<int32>(variations.size())))
        return false;
    for (const VariationMark& mark : variations)
        if (!stream->writeDouble(mark.ppqSource) || !stream->writeDouble(mark.beatOffset)) return false;
    if (!stream->writeInt32(static_cast<int32>(tempoMarks.size()))) return false;
    for (const TempoMark& mark : tempoMarks)
        if (!stream->writeInt32(mark.bar) || !stream->writeDouble(mark.tempoScaling)) return false;
    // The upbeat stands last and in single precision, so 0.1 comes back as about 0.1000000015.
    return stream->writeFloat(static_cast<float>(offset)) && archive.getError() == 0;
}

bool PGridDefinition::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The fixed fields go into locals, so a record that ends within them returns false with the
    // grid unchanged.
    int32 numerator = 0, denominator = 0, readBeats = 0, count = 0;
    float readTempo = 0.0f, readOffsetTempo = 0.0f;
    // A short record is a damaged one, not a grid of defaults.
    if (!stream->readInt32(numerator) || !stream->readInt32(denominator) || !stream->readInt32(readBeats) ||
        !stream->readFloat(readTempo) || !stream->readFloat(readOffsetTempo) || !stream->readInt32(count))
        return false;
    if (gridStoredSignatureIsValid(numerator, denominator))
    {
        sigNom = numerator;
        sigDenom = denominator;
    }
    beats = readBeats;
    tempo = readTempo;
    offsetTempo = readOffsetTempo;
    variations.clear();
    tempoMarks.clear();
    // The marks grow only with what the stream holds, never by a stored count.
    for (int32 i = 0; i < count; ++i)
    {
        VariationMark mark;
        if (!stream->readDouble(mark.ppqSource) || !stream->readDouble(mark.beatOffset)) break;
        variations.push_back(mark);
    }
    // `count` is reused for the tempo marks; a negative one makes the record invalid.
    bool ok = stream->readInt32(count) && count >= 0;
    for (int32 i = 0; ok && i < count; ++i)
    {
        TempoMark mark;
        ok = stream->readInt32(mark.bar) && stream->readDouble(mark.tempoScaling);
        if (ok) tempoMarks.push_back(mark);
    }
    float readOffset = 0.0f;
    ok = ok && stream->readFloat(readOffset);
    // The upbeat is replaced only when everything before it was read; otherwise the earlier value
    // stays beside the marks read so far.
    if (ok) offset = readOffset;
    // A failed read gets here too, with tempo, signature and marks already replaced, so they are
    // validated before the result is returned.
    validate();
    return ok && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// The audio file's musical attributes

bool PGridDefinition::readFromFile(AudioFile* file, bool forced)
{
    if (!file) return false;
    PRhythmInfo* found = PRhythmInfo::fromAttributes(file, forced);
    if (!found) return false;
    // Copying lets the object be released at once, so the returns below need no cleanup.
    const PRhythmInfo rhythm(*found);
    found->releaseRef();
    // Beats counted in a signature that makes no bar say nothing.
    if (!forced && !gridStoredSignatureIsValid(rhythm.numerator, rhythm.denominator)) return false;
    tempo = gridStoredTempo(rhythm.tempo);
    if (gridStoredSignatureIsValid(rhythm.numerator, rhythm.denominator))
    {
        sigNom = rhythm.numerator;
        sigDenom = rhythm.denominator;
    }
    // Whole bars plus the remaining beats: 2 bars and 3 beats in 4/4 make 11. The product is
    // formed in 64 bits and capped, and a total of 0 leaves the beats as they were.
    const int64 total = static_cast<int64>(rhythm.numerator) * rhythm.bars + rhythm.beats;
    if (total > 0) beats = static_cast<int32>(std::min<int64>(total, INT32_MAX));

    WzMedia::IAttributes* info = &file->getAttributes();
    Variant value;
    // Only a value of the float kind counts; an upbeat that is missing or of another kind means
    // none.
    offset = info->getAttribute("MusicalUpbeat", value) == kResultOk && value.getKind() == Variant::kFloat
                 ? value.floatValue
                 : 0.0;
    double upTempo = 0.0;
    // Tested after the conversion to float, because a tiny double can become 0 there. The fallback
    // needs `tempo` to be set already, which is why it is read earlier.
    offsetTempo = MediaInfo::getNumber(info, "MusicalUpTempo", upTempo) && static_cast<float>(upTempo) != 0.0f
                      ? static_cast<float>(upTempo)
                      : tempo;

    variations.clear();
    tempoMarks.clear();
    // The list is optional. Since the marks were cleared above, a file without one gives a grid
    // without variations.
    if (IList* list = MediaInfo::queryObject<IList>(info, "AudioBeatList"))
    {
        for (int32 i = 0; i < list->getCount(); ++i)
            if (WzMedia::IAttributes* entry = gridStoredEntry(list, i))
            {
                VariationMark mark;
                double number = 0.0;
                // A missing number counts as 0.0, so a mark without a position lands on the first
                // downbeat, where validate keeps only one.
                mark.ppqSource = MediaInfo::getFloat(entry, "AudioMarkerPpq", number) ? number : 0.0;
                mark.beatOffset = MediaInfo::getFloat(entry, "AudioMarkerValue", number) ? number : 0.0;
                entry->release();
                variations.push_back(mark);
            }
        list->release();
    }
    if (IList* list = MediaInfo::queryObject<IList>(info, "AudioTempiList"))
    {
        for (int32 i = 0; i < list->getCount(); ++i)
            if (WzMedia::IAttributes* entry = gridStoredEntry(list, i))
            {
                TempoMark mark;
                int64 bar = 0;
                double number = 0.0;
                // The file holds 64-bit bars; clamping keeps a huge one from wrapping round to
                // some other bar.
                mark.bar = MediaInfo::getInt(entry, "AudioMarkerPosition", bar)
                               ? static_cast<int32>(std::clamp<int64>(bar, INT32_MIN, INT32_MAX))
                               : 0;
                // A missing scaling becomes 0.0, which validate raises to the scaling that gives a
                // tempo of 1.0.
                mark.tempoScaling = MediaInfo::getFloat(entry, "AudioMarkerValue", number) ? number : 0.0;
                entry->release();
                tempoMarks.push_back(mark);
            }
        list->release();
    }
    validate();
    return true;
}

bool PGridDefinition::writeToFile(AudioFile* file, bool commit)
{
    if (!file) return false;
    // With `commit` the attributes are written even when the grid has not changed, so that the
    // file is saved in any case.
    if (!commit && !fileDirty) return true;
    WzMedia::IAttributes* info = &file->getAttributes();
    auto* signature = new CmRational(sigNom, sigDenom);
    MediaInfo::setObject(info, "MusicalSignature", signature, 0);
    // Gives back the reference from `new`; the entries and lists below are released the same way
    // once handed over.
    signature->releaseRef();
    MediaInfo::setInt(info, "MusicalBeats", beats, 0);
    MediaInfo::setFloat(info, "MusicalTempo", tempo, 0);
    MediaInfo::setFloat(info, "MusicalUpbeat", offset, 0);
    MediaInfo::setFloat(info, "MusicalUpTempo", offsetTempo, 0);
    // Lists of marks that are gone would come back with the next read.
    if (variations.empty())
        MediaInfo::remove(info, "AudioBeatList");
    else
    {
        IList* list = MediaInfo::newObjectList();
        for (const VariationMark& mark : variations)
        {
            WzMedia::IAttributes* entry = MediaInfo::newAttributeSet();
            MediaInfo::setFloat(entry, "AudioMarkerPpq", mark.ppqSource, 0);
            MediaInfo::setFloat(entry, "AudioMarkerValue", mark.beatOffset, 0);
            list->add(entry);
            entry->release();
        }
        MediaInfo::setObject(info, "AudioBeatList", list, 0);
        list->release();
    }
    if (tempoMarks.empty())
        MediaInfo::remove(info, "AudioTempiList");
    else
    {
        IList* list = MediaInfo::newObjectList();
        for (const TempoMark& mark : tempoMarks)
        {
            WzMedia::IAttributes* entry = MediaInfo::newAttributeSet();
            MediaInfo::setInt(entry, "AudioMarkerPosition", mark.bar, 0);
            MediaInfo::setFloat(entry, "AudioMarkerValue", mark.tempoScaling, 0);
            list->add(entry);
            entry->release();
        }
        MediaInfo::setObject(info, "AudioTempiList", list, 0);
        list->release();
    }
    // The attributes already hold the new grid here. A failed save leaves `fileDirty` set, so the
    // next call writes them again even without `commit`.
    if (commit && !file->saveInfo()) return false;
    fileDirty = false;
    return true;
}

// ---------------------------------------------------------------------------
// From the project

int32 PGridDefinition::defineFromProject(MRoot* root, double start, double length)
{
    if (!root) return 0;
    MTempoTrackEvent* tempoTrack = root->getTempoTrackEvent();
    MSignatureTrackEvent* signatureTrack = root->getSignatureTrackEvent();
    if (!tempoTrack) return 0;

    int32 numerator = 4, denominator = 4;
    offset = 0.0;
    if (signatureTrack)
    {
        const double startTicks = tempoTrack->secondsToPpq(start);
        BarBeatPosition bar;
        if (signatureTrack->getBarInfo(startTicks, bar) &&
            gridStoredSignatureIsValid(bar.numerator, bar.denominator))
        {
            numerator = bar.numerator;
            denominator = bar.denominator;
            setSignature(numerator, denominator);
            if (static_cast<double>(bar.barStart) < startTicks)
            {
                // A start inside a bar makes the rest of that bar the upbeat. In 4/4 at 120, a
                // start at 1.0 s is tick 960 of a bar ending at tick 1920, or 2.0 s, so the offset
                // is 1.0.
                setOffset(tempoTrack->ppqToSeconds(static_cast<double>(bar.barEnd)) - start);
                if (offset < 0.0) offset = 0.0;
            }
        }
    }
    // The grid's time zero on the project timeline; the line times below are measured from it.
    const double firstDownbeat = start + offset;
    const double p0 = tempoTrack->secondsToPpq(firstDownbeat);
    const double p1 = tempoTrack->secondsToPpq(firstDownbeat + length);
    const double beatTicks = 1920.0 / denominator;
    const double barTicks = static_cast<double>(1920 / denominator * numerator);
    // Whole beats only, counted from the first downbeat: 4 s at 120 in 4/4 are 3840 ticks, or 8
    // beats. Clamping first keeps the conversion to an integer in range.
    const int64 spanBeats = static_cast<int64>(std::clamp((p1 - p0) / beatTicks, -1.0, double(INT32_MAX)));
    if (spanBeats > 0) setBeats(static_cast<int32>(spanBeats));

    // The tempo events inside the span.
    bool offBar = false, ramp = false, any = false;
    if (!tempoTrack->isRehearsalMode())
        for (int32 i = 0; i < tempoTrack->countEvents(); ++i)
        {
            MTempoEvent* event = tempoTrack->eventAt(i);
            if (!event) continue;
            const double at = event->getStart();
            if (at < p0 || at > p1) continue;
            any = true;
            const float bars = static_cast<float>(at / barTicks);
            if (bars != std::trunc(bars)) offBar = true;
            if (event->getFunction() == MTempoEvent::kRamp) ramp = true;
        }
    // Without a tempo event in the span, or in rehearsal mode, one base tempo describes it and no
    // line needs placing.
    if (!any)
    {
        setTempo(tempoTrack->getTempoAtTime(firstDownbeat));
        return 0;
    }
    // Level 0 is enough when tempi change only on bar lines. Otherwise the level is that of the
    // signature's beat, 2 for quarters and 3 for eighths, and a ramp asks for at least sixteenths
    // to follow its curve.
    int32 level = 0;
    if (offBar || ramp)
        for (int32 d = sigDenom; d > 1; d >>= 1)
            ++level;
    if (ramp && level < 4) level = 4;

    // The mean tempo of the upbeat, its quarter notes over its seconds: 960 ticks in 1.0 s give
    // 960 * 60 / 480 = 120.
    const double startTempo = offset > 0.0 ? (p0 - tempoTrack->secondsToPpq(start)) * 60.0 / (offset * 480.0)
                                           : tempoTrack->getTempoAtTime(firstDownbeat);
    if (startTempo > 0.0)
    {
        offsetTempo = gridStoredTempo(startTempo);
        setTempo(static_cast<float>(startTempo));
    }

    // Bar by bar: a tempo mark where the bar's mean tempo changes, and with
    // lines off the bar or ramps every unit of the level placed at its time.
    const auto unitsPerBar =
        std::max<int64>(1, static_cast<int64>(std::ldexp(1.0, level) / denominator * numerator));
    // Rounds a started bar up: 9 beats in 4/4 give 2.25 + 0.99, so 3 bars, while 8 beats give
    // 2.99, so 2.
    const int64 barCount = static_cast<int64>(static_cast<double>(beats) / numerator + 0.99);
    float previous = tempo;
    for (int64 i = 0; i < barCount; ++i)
    {
        const double from = tempoTrack->ppqToSeconds(p0 + static_cast<double>(i) * barTicks);
        const double to = tempoTrack->ppqToSeconds(p0 + static_cast<double>(i + 1) * barTicks);
        // Quarter notes of the bar over its length in seconds: 1920 ticks in 2 s make 120. A bar
        // without a positive length takes the tempo of the one before.
        const float barTempoValue =
            to - from > 0.0 ? static_cast<float>(barTicks * 60.0 / 480.0 / (to - from)) : previous;
        // A mark stays in force until the next, so a bar of unchanged tempo needs none. It has to
        // be set before the bar's lines are placed, because their displacement is measured from
        // the tempo map.
        if (std::fabs(barTempoValue - previous) >= 0.0001f)
            setTempoAtBar(static_cast<int32>(std::min<int64>(i, INT32_MAX)), barTempoValue);
        previous = barTempoValue;
        if (!offBar && !ramp) continue;
        const double unitTicks = 1920.0 / std::ldexp(1.0, level);
        // Starts at 1 because the bar line itself follows from the tempo marks. In 3/4 at level 4
        // a bar has 16 / 4 * 3 = 12 units, so 1 to 11 are placed.
        for (int64 j = 1; j < unitsPerBar; ++j)
        {
            // Stops at the end of the grid within a last, partial bar. With 9 beats in 4/4 at
            // level 4, the third bar reaches 8 + 4 / 4 = 9 at unit 4, so only units 1 to 3 are
            // placed.
            if (static_cast<double>(j) / (std::ldexp(1.0, level) / denominator) +
                    static_cast<double>(i) * numerator >=
                beats)
                break;
            const double ticks = p0 + static_cast<double>(i) * barTicks + static_cast<double>(j) * unitTicks;
            bool before = false, after = false;
            setPositionTime(i * unitsPerBar + j, level, tempoTrack->ppqToSeconds(ticks) - firstDownbeat,
                            before, after);
        }
    }
    return level;
}
