/*
 * Stores chord and scale events in archives and does the arithmetic that moves notes into a scale.
 * A row index gives a mask, and bit k of that mask answers whether the interval k above a root
 * belongs to the scale. Single notes are corrected through a second table, which gives the
 * neighbours to try for each interval and their order. prepareNoteMap builds on that correction
 * and fills the array that mapNote reads; until it has run, mapNote returns the note itself. A
 * scale event keeps the mask, not the index, and finds its name again by comparing masks.
 */
#include "midi/model/mscaleevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(MChordEvent, MMidiNote, 0);
CM_IMPLEMENT_CLASS(MScaleEvent, MMidiNote, 0);

namespace
{

// A row's position is its scale index, so kNoScale (27) fits only while "No Scale" stays the last
// of the 28 rows.
struct ScaleRow
{
    const char16* name;
    uint32 mask;
};

// Rows 0-20 repeat their 12-bit pattern through all 32 bits; rows 21-26 are
// the major mask shifted right with its sign, so that every row differs.
constexpr ScaleRow kScales[] = {
    {u"Major", 0xB5AB5AB5},
    {u"Harmonic Minor", 0xAD9AD9AD},
    {u"Melodic Minor", 0xADAADAAD},
    {u"Blues 1", 0xED6ED6ED},
    {u"Pentatonic", 0x95295295},
    {u"Myxolydic9/11", 0xD36D36D3},
    {u"Lydic diminished", 0xCDACDACD},
    {u"Blues2", 0x9D29D29D},
    {u"Major Augmented", 0x99999999},
    {u"Arabian", 0x75575575},
    {u"Balinese", 0x8D18D18D},
    {u"Hungarian", 0xCD9CD9CD},
    {u"Oriental", 0x73573573},
    {u"RagaTodi", 0xCB5CB5CB},
    {u"Chinese", 0xD18D18D1},
    {u"Hungarian 2", 0xD96D96D9},
    {u"Japanese 1", 0xA31A31A3},
    {u"Japanese 2", 0xA51A51A5},
    {u"Persian", 0x73973973},
    {u"Diminished", 0x6DB6DB6D},
    {u"Whole Tone", 0x55555555},
    {u"Dorian", 0xED6AD6AD},
    {u"Phrygian", 0xFB5AB5AB},
    {u"Lydian", 0xFDAD5AD5},
    {u"Myxolydian", 0xFF6B56B5},
    {u"Aeolian (nat. minor)", 0xFFDAD5AD},
    {u"Locrian", 0xFFF6B56B},
    {u"No Scale", 0xFFFFFFFF},
};
constexpr int32 kRowCount = static_cast<int32>(sizeof kScales / sizeof kScales[0]);

// The candidates a stage tries after its own interval: (interval, step).
struct Candidate
{
    int32 interval;
    int32 step;
};
// In stage k a candidate's interval is where its step leads, (k + step) modulo 12: stage 0 with
// step -1 tests interval 11. Entries beyond count are fillers and must not be tried.
struct Stage
{
    Candidate candidates[2];
    int32 count;
};
constexpr Stage kStages[12] = {
    {{{11, -1}, {0, 0}}, 1}, {{{2, 1}, {0, -1}}, 2},  {{{1, -1}, {3, 1}}, 2},  {{{4, 1}, {2, -1}}, 2},
    {{{3, -1}, {0, 0}}, 1},  {{{4, -1}, {3, -2}}, 2}, {{{7, 1}, {5, -1}}, 2},  {{{6, -1}, {0, 0}}, 1},
    {{{9, 1}, {7, -1}}, 2},  {{{10, 1}, {8, -1}}, 2}, {{{9, -1}, {11, 1}}, 2}, {{{10, -1}, {9, -2}}, 2},
};

bool hasInterval(uint32 mask, int32 interval)
{
    return (mask >> interval) & 1u;
}

int32 pitchClass(int32 value)
{
    // The remainder of a negative value is not positive in C++: -1 gives -1 + 12 = 11, and the
    // outer remainder turns 12 back into 0.
    return ((value % 12) + 12) % 12;
}

} // namespace

// ---------------------------------------------------------------------------
// Chord and scale events

bool MChordEvent::writeBinary(FArchive& archive)
{
    if (!MMidiNote::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && stream->writeUInt8(chordData) && archive.getError() == 0;
}

bool MChordEvent::readBinary(FArchive& archive)
{
    if (!MMidiNote::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && stream->readUInt8(chordData) && archive.getError() == 0;
}

const char16* MChordEvent::getTypeName() const
{
    return UTranslator::global()->translate(u"Chord Symbol");
}

MScaleEvent::MScaleEvent(int32 root, int32 scaleIndex)
    : scaleRoot(root), scaleMask(MScaleProcessor::getScaleMask(scaleIndex))
{
}

bool MScaleEvent::writeBinary(FArchive& archive)
{
    // The base part and the order of root and mask must match readBinary, as nothing in the record
    // marks the fields.
    if (!writeMidiBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(scaleRoot) && stream->writeInt32u(scaleMask) &&
           archive.getError() == 0;
}

bool MScaleEvent::readBinary(FArchive& archive)
{
    if (!readMidiBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(scaleRoot) && stream->readInt32u(scaleMask) && archive.getError() == 0;
}

bool MScaleEvent::storeAttributes(FAttributes& list)
{
    MMidiNote::storeAttributes(list);
    list.setInt("ScaleRoot", scaleRoot);
    list.setInt("ScaleMask", static_cast<int32>(scaleMask));
    return true;
}

bool MScaleEvent::restoreAttributes(FAttributes& list)
{
    MMidiNote::restoreAttributes(list);
    list.getInt("ScaleRoot", scaleRoot);
    list.getInt("ScaleMask", scaleMask);
    return true;
}

const char16* MScaleEvent::getTypeName() const
{
    // The loop stops before "No Scale", so its mask yields the empty text, as mask 0 does. All 32
    // bits are compared: equal low 12 bits alone find no name.
    for (int32 i = 0; i < MScaleProcessor::kNoScale; ++i)
        if (kScales[i].mask == scaleMask) return UTranslator::global()->translate(kScales[i].name);
    return UTranslator::emptyText();
}

// ---------------------------------------------------------------------------
// MScaleProcessor

MScaleProcessor::MScaleProcessor()
{
    for (int32 n = 0; n < 128; ++n)
        noteMap[n] = n;
}

uint32 MScaleProcessor::getScaleMask(int32 index)
{
    return index >= 0 && index < kRowCount ? kScales[index].mask : kScales[kNoScale].mask;
}

const char16* MScaleProcessor::getScaleKey(int32 index)
{
    return index >= 0 && index < kRowCount ? kScales[index].name : kScales[kNoScale].name;
}

// In Major on root 0, note 61 has interval 1, which is not in the scale; stage 1 tries interval 2
// with step 1 and gives 62. For note 70, stage 10 tries interval 9 first and gives 69.
int32 MScaleProcessor::correctNote(int32 scaleIndex, int32 note, int32 root)
{
    const uint32 mask = getScaleMask(scaleIndex);
    const int32 d = pitchClass(note - root);
    // The stages from the note's interval upwards; each first tries its own
    // interval. A stage after one that tried it as its +1 candidate would
    // only repeat that test, so the order of results is the table's.
    for (int32 k = d; k < 12; ++k)
    {
        const int32 offset = k - d;
        if (hasInterval(mask, k)) return note + offset;
        const Stage& stage = kStages[k];
        for (int32 c = 0; c < stage.count; ++c)
            if (hasInterval(mask, pitchClass(stage.candidates[c].interval)))
                return note + offset + stage.candidates[c].step;
    }
    // No stage matched, so the note rises to the next root, which is in every row. "Balinese" has
    // the intervals 0, 2, 3, 7 and 8: note 70 on root 0 becomes 70 + 1 + 1 = 72.
    return note + (11 - d) + 1;
}

int32 MScaleProcessor::quantize(int32 scaleIndex, int32 note, int32 root) const
{
    const uint32 mask = getScaleMask(scaleIndex);
    if ((mask & 0xFFF) == 0) return note;
    // Six steps either way reach all 12 pitch classes. Below is tested first, so 61 in Major on
    // root 0 gives 60, where correctNote gives 62.
    for (int32 distance = 0; distance <= 6; ++distance)
    {
        if (hasInterval(mask, pitchClass(note - distance - root))) return note - distance;
        if (hasInterval(mask, pitchClass(note + distance - root))) return note + distance;
    }
    return note;
}

int32 MScaleProcessor::mapNote(int32 /*scaleIndex*/, int32 note)
{
    // The scale index plays no part; the answer comes from the map prepared last.
    return note >= 0 && note < 128 ? noteMap[note] : note;
}

int32 MScaleProcessor::isInScale(int32 scaleIndex, int32 note, int32 root)
{
    // correctNote returns the note itself only when its own interval is in the mask, as a later
    // stage that steps back onto it repeats a test that has already failed.
    return correctNote(scaleIndex, note, root) == note ? 1 : 0;
}

int32 MScaleProcessor::getScaleCount()
{
    return getScaleIndex(UTranslator::global()->translate(u"No Scale"));
}

// Names are compared in their translated form, so a key from getScaleKey is found only where its
// translation reads the same.
int32 MScaleProcessor::getScaleIndex(const char16* name)
{
    if (!name) return -1;
    const std::u16string_view wanted(name);
    for (int32 i = 0; i < kRowCount; ++i)
        if (wanted == UTranslator::global()->translate(kScales[i].name)) return i;
    return -1;
}

const char16* MScaleProcessor::getScaleName(int32 index)
{
    if (index < 0 || index >= kNoScale) index = kNoScale;
    return UTranslator::global()->translate(kScales[index].name);
}

void MScaleProcessor::prepareNoteMap(int32 sourceScale, int32 sourceRoot, int32 targetRoot, int32 targetScale,
                                     int32 shift)
{
    for (int32 n = 0; n < 128; ++n)
        noteMap[n] = correctNote(sourceScale, n, sourceRoot);
    // Only here does the corrected map stand; otherwise the last loop overwrites all 128 entries.
    if (targetScale == getScaleCount()) return;

    const uint32 sourceMask = getScaleMask(sourceScale);
    const uint32 targetMask = getScaleMask(targetScale);
    bool inSource[12] = {};
    bool inTarget[12] = {};
    for (int32 i = 0; i < 12; ++i)
    {
        // Both sets hold absolute pitch classes, so scales on different roots can be compared
        // directly.
        if (hasInterval(sourceMask, i)) inSource[pitchClass(sourceRoot + i)] = true;
        if (hasInterval(targetMask, i)) inTarget[pitchClass(targetRoot + shift + i)] = true;
    }

    int32 pc[12];
    std::fill(std::begin(pc), std::end(pc), -1);
    // A value for p: near p, of a pitch class of the source not taken yet;
    // else the nearest source class below; else p itself.
    auto pick = [&](int32 p) -> int32
    {
        int32 counts[12] = {};
        for (int32 value : pc)
            if (value != -1) ++counts[pitchClass(value)];
        for (int32 c : {p, p - 1, p + 1, p + 2, p - 2})
        {
            const int32 cls = (c + 12) % 12;
            if (counts[cls] == 0 && inSource[cls]) return c;
        }
        // This search ignores what is taken, so two pitch classes may end on the same source
        // class.
        for (int32 j = 0; j < 8; ++j)
            if (inSource[(p + 12 - j) % 12]) return p - j;
        return p;
    };
    // Shared classes are fixed first, then the target's other classes choose, and the rest take
    // what remains. From Major to "Dorian", both on root 0, class 3 finds 2 taken and gets 4, so
    // note 63 maps to 64.
    for (int32 p = 0; p < 12; ++p)
        if (inTarget[p] && inSource[p]) pc[p] = p;
    for (int32 p = 0; p < 12; ++p)
        if (inTarget[p] && pc[p] == -1) pc[p] = pick(p);
    for (int32 p = 0; p < 12; ++p)
        if (pc[p] == -1) pc[p] = pick(p);
    // Picks can cross each other; sorting keeps the map from falling within an octave.
    std::sort(std::begin(pc), std::end(pc));
    // A pick may lie below 0 or above 11 and so reach into the neighbouring octave, which at both
    // ends of the range needs the clamp.
    for (int32 n = 0; n < 128; ++n)
        noteMap[n] = std::clamp(12 * (n / 12) + pc[n % 12], 0, 127);
}
