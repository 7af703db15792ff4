/*
 * Holds lists of speakers identified by integer codes, names them, and converts a list to and from
 * numbered arrangement types, channel counts, channel masks and stored data. Two codes are the
 * same speaker when their magnitudes agree, and searching, comparing and the set operations all
 * rest on that one rule. Changes take one of two ways in: append keeps the given order and allows
 * duplicates, while addSpeakerIfAbsent refuses a speaker already there and inserts in sorted
 * order. The type table feeds setType, whereas getType works back from the number of speakers and
 * a few telling ones.
 */
#include "audio/streams/aspeakerarrangement.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <cstdlib>

CM_IMPLEMENT_CLASS(ASpeakerProperty, CmObject, 0);
CM_IMPLEMENT_CLASS(ASpeakerArrangement, CmObject, 0);

namespace
{

constexpr int32 kArrangementSpeakers = 20; // codes 0 .. 19

// Indexed by speaker code, so the order is fixed; gShortNames must keep the same order and length.
UTranslatedString gLongNames[kArrangementSpeakers] = {
    UTranslatedString(u"Mono"),
    UTranslatedString(u"Left"),
    UTranslatedString(u"Right"),
    UTranslatedString(u"Center"),
    UTranslatedString(u"Lfe"),
    UTranslatedString(u"Left Surround"),
    UTranslatedString(u"Right Surround"),
    UTranslatedString(u"Left of Center"),
    UTranslatedString(u"Right of Center"),
    UTranslatedString(u"Center Surround"),
    UTranslatedString(u"Side Left"),
    UTranslatedString(u"Side Right"),
    UTranslatedString(u"Top Middle"),
    UTranslatedString(u"Top Front Left"),
    UTranslatedString(u"Top Front Center"),
    UTranslatedString(u"Top Front Right"),
    UTranslatedString(u"Top Rear Left"),
    UTranslatedString(u"Top Rear Center"),
    UTranslatedString(u"Top Rear Right"),
    UTranslatedString(u"Lfe2"),
};
UTranslatedString gUndefinedName(u"Undefined");

// The short names of codes 0 to 3 are used untranslated.
constexpr const char16* kPlainShortNames[4] = {u"M", u"L", u"R", u"C"};
UTranslatedString gShortNames[kArrangementSpeakers] = {
    UTranslatedString(u"M"),   UTranslatedString(u"L"),    UTranslatedString(u"R"),
    UTranslatedString(u"C"),   UTranslatedString(u"Lfe"),  UTranslatedString(u"Ls"),
    UTranslatedString(u"Rs"),  UTranslatedString(u"Lc"),   UTranslatedString(u"Rc"),
    UTranslatedString(u"S"),   UTranslatedString(u"Sl"),   UTranslatedString(u"Sr"),
    UTranslatedString(u"Tm"),  UTranslatedString(u"Tfl"),  UTranslatedString(u"Tfc"),
    UTranslatedString(u"Tfr"), UTranslatedString(u"Trl"),  UTranslatedString(u"Trc"),
    UTranslatedString(u"Trr"), UTranslatedString(u"Lfe2"),
};

// One arrangement type, found by its index in gTypes. Only the first count entries of speakers are
// meaningful: the rest are 0, which is also the code of Mono.
struct ArrangementType
{
    UTranslatedString name;
    UTranslatedString speakerList;
    int32 speakers[14];
    int32 count;
};

// Types 29 (no name) and 30, 31 (named, but setType makes nothing) carry no
// speakers.
ArrangementType gTypes[ASpeakerArrangement::kTypeCount] = {
    {UTranslatedString(u"Mono"), UTranslatedString(u"M"), {0}, 1},
    {UTranslatedString(u"Stereo"), UTranslatedString(u"L R"), {1, 2}, 2},
    {UTranslatedString(u"Stereo (Ls Rs)"), UTranslatedString(u"Ls Rs"), {5, 6}, 2},
    {UTranslatedString(u"Stereo (Lc Rc)"), UTranslatedString(u"Lc Rc"), {7, 8}, 2},
    {UTranslatedString(u"Stereo (Sl Sr)"), UTranslatedString(u"Sl Sr"), {10, 11}, 2},
    {UTranslatedString(u"Stereo (C Lfe)"), UTranslatedString(u"C Lfe"), {3, 4}, 2},
    {UTranslatedString(u"LRC"), UTranslatedString(u"L R C"), {1, 2, 3}, 3},
    {UTranslatedString(u"LRS"), UTranslatedString(u"L R S"), {1, 2, 9}, 3},
    {UTranslatedString(u"LRC+Lfe"), UTranslatedString(u"L R C Lfe"), {1, 2, 3, 4}, 4},
    {UTranslatedString(u"LRS+Lfe"), UTranslatedString(u"L R Lfe S"), {1, 2, 4, 9}, 4},
    {UTranslatedString(u"LRCS"), UTranslatedString(u"L R C S"), {1, 2, 3, 9}, 4},
    {UTranslatedString(u"Quadro"), UTranslatedString(u"L R Ls Rs"), {1, 2, 5, 6}, 4},
    {UTranslatedString(u"LRCS+Lfe"), UTranslatedString(u"L R C Lfe S"), {1, 2, 3, 4, 9}, 5},
    {UTranslatedString(u"Quadro+Lfe"), UTranslatedString(u"L R Lfe Ls Rs"), {1, 2, 4, 5, 6}, 5},
    {UTranslatedString(u"5.0"), UTranslatedString(u"L R C Ls Rs"), {1, 2, 3, 5, 6}, 5},
    {UTranslatedString(u"5.1"), UTranslatedString(u"L R C Lfe Ls Rs"), {1, 2, 3, 4, 5, 6}, 6},
    {UTranslatedString(u"6.0 Cine"), UTranslatedString(u"L R C Ls Rs Cs"), {1, 2, 3, 5, 6, 9}, 6},
    {UTranslatedString(u"6.0 Music"), UTranslatedString(u"L R Ls Rs Sl Sr"), {1, 2, 5, 6, 10, 11}, 6},
    {UTranslatedString(u"6.1 Cine"), UTranslatedString(u"L R C Lfe Ls Rs Cs"), {1, 2, 3, 4, 5, 6, 9}, 7},
    {UTranslatedString(u"6.1 Music"), UTranslatedString(u"L R Lfe Ls Rs Sl Sr"), {1, 2, 4, 5, 6, 10, 11}, 7},
    {UTranslatedString(u"7.0 Cine"), UTranslatedString(u"L R C Ls Rs Lc Rc"), {1, 2, 3, 5, 6, 7, 8}, 7},
    {UTranslatedString(u"7.0 Music"), UTranslatedString(u"L R C Ls Rs Sl Sr"), {1, 2, 3, 5, 6, 10, 11}, 7},
    {UTranslatedString(u"7.1 Cine"),
     UTranslatedString(u"L R C Lfe Ls Rs Lc Rc"),
     {1, 2, 3, 4, 5, 6, 7, 8},
     8},
    {UTranslatedString(u"7.1 Music"),
     UTranslatedString(u"L R C Lfe Ls Rs Sl Sr"),
     {1, 2, 3, 4, 5, 6, 10, 11},
     8},
    {UTranslatedString(u"8.0 Cine"), UTranslatedString(u"L R C Ls Rs Lc Rc Cs"), {1, 2, 3, 5, 6, 7, 8, 9}, 8},
    {UTranslatedString(u"8.0 Music"),
     UTranslatedString(u"L R C Ls Rs Cs Sl Sr"),
     {1, 2, 3, 5, 6, 9, 10, 11},
     8},
    {UTranslatedString(u"8.1 Cine"),
     UTranslatedString(u"L R C Lfe Ls Rs Lc Rc Cs"),
     {1, 2, 3, 4, 5, 6, 7, 8, 9},
     9},
    {UTranslatedString(u"8.1 Music"),
     UTranslatedString(u"L R C Lfe Ls Rs Cs Sl Sr"),
     {1, 2, 3, 4, 5, 6, 9, 10, 11},
     9},
    {UTranslatedString(u"10.2"),
     UTranslatedString(u"L R C Lfe Ls Rs Tfl Tfc Tfr Trl Trr Lfe2"),
     {1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 18, 19},
     12},
    {UTranslatedString(u""), UTranslatedString(u""), {0}, 0},
    {UTranslatedString(u"12.2"),
     UTranslatedString(u"L R C Lfe Ls Rs Lc Rc Tfl Tfc Tfr Trl Trr Lfe2"),
     {0},
     0},
    {UTranslatedString(u"Cube"), UTranslatedString(u"L R Ls Rs Tfl Tfr Trl Trr"), {0}, 0},
};

// The channel-mask table: entry 0 is 0x1 (codes 1, 0), entries 1 to 18 the
// bits 0x2 .. 0x40000 (codes 2 .. 19), entry 19 is 0x80000 (codes 0, 1).
constexpr int32 kMaskEntries = 20;

uint32 maskBitOfEntry(int32 entry)
{
    return uint32(1) << entry;
}

// Gives the code a mask bit is turned into; bit 0x1 therefore becomes 1 (Left), not 0 (Mono).
int32 firstCodeOfEntry(int32 entry)
{
    return entry == 0 ? 1 : (entry == kMaskEntries - 1 ? 0 : entry + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// ASpeakerProperty

int64 ASpeakerProperty::magnitude(int32 code)
{
    // Widened to 64 bits first, since the smallest int32 has no positive counterpart in 32 bits.
    // Codes 0 and 1 both give 1, so Mono and Left are one speaker, and -5 is the same speaker as
    // 5.
    const int64 value = std::llabs(static_cast<int64>(code));
    return value == 0 ? 1 : value;
}

bool ASpeakerProperty::isSameSpeaker(int32 code) const
{
    return magnitude(type) == magnitude(code);
}

bool ASpeakerProperty::isSameSpeaker(const ASpeakerProperty& other) const
{
    return isSameSpeaker(other.type);
}

bool ASpeakerProperty::isEqual(const CmObject* other) const
{
    return other && other->isA("ASpeakerProperty") &&
           isSameSpeaker(*static_cast<const ASpeakerProperty*>(other));
}

// Orders speakers by magnitude, with the undefined one below all others. The result for two
// speakers is 0 exactly when isEqual holds, but an object of another class, or null, also gives 0.
int32 ASpeakerProperty::compare(const CmObject* other) const
{
    if (!other || !other->isA("ASpeakerProperty")) return 0;
    const int64 a = magnitude(type);
    const int64 b = magnitude(static_cast<const ASpeakerProperty*>(other)->type);
    if (a == kUndefined) return b == kUndefined ? 0 : -1;
    if (b == kUndefined) return 1;
    return a == b ? 0 : (b < a ? 1 : -1);
}

uint32 ASpeakerProperty::channelMaskBit(int32 code)
{
    // Entry 0 lists 1 and 0 and so answers both before entry 19 is reached;
    // codes 2 .. 19 sit in entries 1 .. 18.
    const int64 value = std::llabs(static_cast<int64>(code));
    // Code 2 gives entry 1, bit 0x2, and code 19 gives entry 18, bit 0x40000. The sign is ignored,
    // so -3 answers as 3.
    if (value <= 1) return maskBitOfEntry(0);
    if (value <= 19) return maskBitOfEntry(static_cast<int32>(value) - 1);
    return kUnknownMaskBit;
}

uint32 ASpeakerProperty::getChannelMaskBit() const
{
    return channelMaskBit(type);
}

const char16* ASpeakerProperty::getName() const
{
    // Tested before the range check, which would otherwise turn the undefined speaker into a null
    // name.
    if (type == kUndefined) return gUndefinedName.getText();
    if (type < 0 || type >= kArrangementSpeakers) return nullptr;
    return gLongNames[type].getText();
}

// Negative codes are written by number, -5 as "U5"; positive codes beyond the table become "XXX",
// so there is always some text, unlike with getName.
void ASpeakerProperty::getLongName(Veltraxon::String& out) const
{
    if (type >= 0 && type < kArrangementSpeakers)
        out.assign(gLongNames[type].getText());
    else if (type < 0)
        out.printf("U%lld", static_cast<long long>(std::llabs(static_cast<int64>(type))));
    else
        out.assign("XXX");
}

void ASpeakerProperty::getShortName(Veltraxon::String& out) const
{
    if (type >= 0 && type < 4)
        out.assign(kPlainShortNames[type]);
    else if (type >= 0 && type < kArrangementSpeakers)
        out.assign(gShortNames[type].getText());
    else if (type < 0)
        out.printf("U%lld", static_cast<long long>(std::llabs(static_cast<int64>(type))));
    else
        out.assign("XXX");
}

bool ASpeakerProperty::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 code = 0;
    // A failed read ends the record: a corrupt speaker count would otherwise
    // add speakers from an empty stream for a long time.
    if (!stream || !stream->readInt32(code)) return false;
    // Stored only after a successful read, so a failure leaves the previous code in place.
    type = code;
    return archive.getError() == 0;
}

bool ASpeakerProperty::writeBinary(FArchive& archive)
{
    if (FStream* stream = archive.getStream()) stream->writeInt32(type);
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// ASpeakerArrangement

ASpeakerArrangement::ASpeakerArrangement(int32 type)
{
    // Set before the first speaker is added: the list then releases its speakers when they are
    // removed.
    speakers.ownership = 1;
    setType(type);
}

ASpeakerArrangement::ASpeakerArrangement(const ASpeakerArrangement& other) : CmObject(other)
{
    // New speaker objects are made from the codes, so the two arrangements share none; order and
    // duplicates are kept.
    speakers.ownership = 1;
    for (int32 i = 0; i < other.getSpeakerCount(); ++i)
        append(other.getSpeaker(i)->getType());
}

ASpeakerProperty* ASpeakerArrangement::getSpeaker(int32 index) const
{
    // Out of range gives null, which the loops in this class do not check for, because they stay
    // below the count.
    if (index < 0 || index >= speakers.count()) return nullptr;
    return static_cast<ASpeakerProperty*>(speakers.at(index));
}

int32 ASpeakerArrangement::findSpeaker(int32 code) const
{
    for (int32 i = 0; i < speakers.count(); ++i)
        if (getSpeaker(i)->isSameSpeaker(code)) return i;
    return -1;
}

// Adds at the end without looking for duplicates and without calling changed, so callers can add
// several and report once. A speaker the list refuses is released here.
void ASpeakerArrangement::append(int32 code)
{
    auto* speaker = new ASpeakerProperty(code);
    if (!speakers.add(speaker)) speaker->releaseRef();
}

void ASpeakerArrangement::addSpeaker(int32 code)
{
    append(code);
    changed(1);
}

void ASpeakerArrangement::addSpeakerIfAbsent(int32 code)
{
    // Because 0 and 1 are the same speaker, adding Mono to a list that has Left adds nothing. The
    // change is reported either way.
    if (findSpeaker(code) < 0)
    {
        auto* speaker = new ASpeakerProperty(code);
        if (!speakers.addSorted(speaker)) speaker->releaseRef();
    }
    changed(1);
}

void ASpeakerArrangement::removeSpeakerAt(int32 index)
{
    speakers.removeAt(index);
    changed(1);
}

void ASpeakerArrangement::removeAll()
{
    speakers.removeAll();
    changed(1);
}

// Returns the index the speaker had, or -1 when it was absent. Unlike removeSpeakerAt, it does not
// call changed.
int32 ASpeakerArrangement::removeSpeaker(int32 code)
{
    const int32 index = findSpeaker(code);
    if (index >= 0) speakers.removeAt(index);
    return index;
}

void ASpeakerArrangement::moveSpeaker(int32 code, int32 index)
{
    const int32 from = findSpeaker(code);
    // The target is the index after the move. Moving 1 to index 2 in {1, 2, 3} first leaves {2, 3}
    // and then gives {2, 3, 1}; an index below the old count is still a valid place for the
    // insertion.
    if (from < 0 || index < 0 || index >= speakers.count() || index == from) return;
    // Taken out without being released, then put back at its new place.
    CmObject* speaker = speakers.at(from);
    const uint16 mode = speakers.ownership;
    // With ownership on, removeAt would release the speaker that is about to be put back.
    speakers.ownership = 0;
    speakers.removeAt(from);
    speakers.insertAt(index, speaker);
    speakers.ownership = mode;
    changed(1);
}

void ASpeakerArrangement::sortSpeakers()
{
    if (speakers.count() >= 2) speakers.sort();
    changed(1);
}

// Replaces the list by the speakers of a type; a code outside 0 to 28 leaves it empty. Each
// speaker goes through addSpeakerIfAbsent, so the list comes out sorted and changed is called once
// per speaker.
void ASpeakerArrangement::setType(int32 code)
{
    speakers.removeAll();
    if (code < 0 || code > 28) return;
    const ArrangementType& type = gTypes[code];
    for (int32 i = 0; i < type.count; ++i)
        addSpeakerIfAbsent(type.speakers[i]);
}

void ASpeakerArrangement::setChannelCount(int32 count)
{
    removeAll();
    if (count < 1) return;
    // Channels without a position get negative codes: a count of 2 gives -1 and -2, shown as "U1"
    // and "U2". By magnitude they still match Left and Right, so getType calls this pair Stereo.
    for (int32 i = 1; i <= count; ++i)
        append(-i);
    changed(1);
}

void ASpeakerArrangement::setChannelMask(uint32 mask)
{
    removeAll();
    // With bits 0x1 and 0x80000 both set, the last entry's code 0 finds Left already there and
    // adds nothing. Mask 0 leaves the list empty.
    for (int32 entry = 0; entry < kMaskEntries; ++entry)
        if (mask & maskBitOfEntry(entry)) addSpeakerIfAbsent(firstCodeOfEntry(entry));
}

void ASpeakerArrangement::assign(const ASpeakerArrangement& other)
{
    // Assigning to itself must stop here, since the next step empties the list. Lists with the
    // same speakers in another order also count as the same, so nothing is copied or reported.
    if (&other == this || isSameAs(other)) return;
    speakers.removeAll();
    for (int32 i = 0; i < other.getSpeakerCount(); ++i)
        append(other.getSpeaker(i)->getType());
    changed(1);
}

// Gives each speaker once, in sorted order: {1, 2} and {2, 3} become {1, 2, 3}. Where both hold a
// speaker under different codes, the code from a stays because it is added first.
void ASpeakerArrangement::unite(const ASpeakerArrangement& a, const ASpeakerArrangement& b)
{
    // Copies first: either source may be this arrangement.
    const ASpeakerArrangement first(a), second(b);
    removeAll();
    for (int32 i = 0; i < first.getSpeakerCount(); ++i)
        addSpeakerIfAbsent(first.getSpeaker(i)->getType());
    for (int32 i = 0; i < second.getSpeakerCount(); ++i)
        addSpeakerIfAbsent(second.getSpeaker(i)->getType());
}

void ASpeakerArrangement::subtract(const ASpeakerArrangement& a, const ASpeakerArrangement& b)
{
    const ASpeakerArrangement first(a), second(b);
    removeAll();
    for (int32 i = 0; i < first.getSpeakerCount(); ++i)
    {
        const int32 code = first.getSpeaker(i)->getType();
        // Matching is by magnitude, so a 1 in b also takes a 0 or a -1 out of a.
        if (second.findSpeaker(code) < 0) addSpeakerIfAbsent(code);
    }
}

void ASpeakerArrangement::intersect(const ASpeakerArrangement& a, const ASpeakerArrangement& b)
{
    const ASpeakerArrangement first(a), second(b);
    removeAll();
    for (int32 i = 0; i < first.getSpeakerCount(); ++i)
    {
        const int32 code = first.getSpeaker(i)->getType();
        // The code kept is the one from a: with 0 in a and 1 in b, the result holds 0.
        if (second.findSpeaker(code) >= 0) addSpeakerIfAbsent(code);
    }
}

bool ASpeakerArrangement::isSameAs(const ASpeakerArrangement& other) const
{
    if (getSpeakerCount() != other.getSpeakerCount()) return false;
    // Order and sign play no part: {1, 2} is the same as {2, -1}.
    for (int32 i = 0; i < getSpeakerCount(); ++i)
        if (other.findSpeaker(getSpeaker(i)->getType()) < 0) return false;
    return true;
}

// Goes by the number of speakers and a few telling codes, not by the whole list, so an unusual mix
// is given the nearest type of its size. Six speakers with Lfe are always 15 (5.1), which {-1 ..
// -6} from setChannelCount(6) is too, since has matches by magnitude.
int32 ASpeakerArrangement::getType() const
{
    auto has = [this](int32 code) { return findSpeaker(code) >= 0; };
    // Codes 4, 3 and 10 are Lfe, Center and Side Left; among types of seven to nine speakers, Side
    // Left marks the Music layouts.
    const bool lfe = has(4), center = has(3), sideLeft = has(10);
    switch (getSpeakerCount())
    {
    case 1:
        return 0;
    case 2:
        if (has(1)) return 1;
        if (has(5)) return 2;
        if (has(7)) return 3;
        if (sideLeft) return 4;
        if (lfe) return 5;
        return center ? 6 : 7;
    case 3:
        return center ? 6 : 7;
    case 4:
        if (lfe) return center ? 8 : 9;
        return center ? 10 : 11;
    case 5:
        if (!lfe) return 14;
        return center ? 12 : 13;
    case 6:
        if (lfe) return 15;
        return sideLeft ? 17 : 16;
    case 7:
        if (lfe) return sideLeft ? 19 : 18;
        return sideLeft ? 21 : 20;
    case 8:
        if (lfe) return sideLeft ? 23 : 22;
        if (sideLeft) return 25;
        // Top Front Left separates the cube, type 31, from 8.0 Cine. Types 30 and 31 can be
        // reported here although setType builds no speakers for them.
        return has(13) ? 31 : 24;
    case 9:
        return sideLeft ? 27 : 26;
    case 12:
        return 28;
    case 14:
        return 30;
    default:
        // An empty list and sizes with no type, such as 10 or 13, end here.
        return -1;
    }
}

const char16* ASpeakerArrangement::getTypeName(int32 code, bool speakerList)
{
    // Type 29 has a table entry only to keep the indexes in step, so it is answered with null like
    // a code out of range.
    if (code < 0 || code >= kTypeCount || code == 29) return nullptr;
    return speakerList ? gTypes[code].speakerList.getText() : gTypes[code].name.getText();
}

uint32 ASpeakerArrangement::getChannelMask() const
{
    uint32 mask = 0;
    // Speakers that share a bit set it once. The 5.1 codes 1 to 6 give 0x3F.
    for (int32 i = 0; i < getSpeakerCount(); ++i)
        mask |= getSpeaker(i)->getChannelMaskBit();
    return mask;
}

int32 ASpeakerArrangement::nextSpeakerType() const
{
    ASpeakerProperty* greatest = nullptr;
    // Starts from the first speaker and takes another only when it compares greater, so the
    // undefined speaker wins only when nothing else is there.
    for (int32 i = 0; i < getSpeakerCount(); ++i)
        if (!greatest || getSpeaker(i)->compare(greatest) > 0) greatest = getSpeaker(i);
    if (!greatest) return 0;
    const int32 code = greatest->getType();
    // Skips 1, which is the same speaker as 0. Otherwise the step goes away from zero and keeps
    // the sign: after 4 comes 5, after -4 comes -5.
    if (code == 0) return 2;
    return code < 0 ? code - 1 : code + 1;
}

void ASpeakerArrangement::takeStereoForWideRestores()
{
    // Stored arrangements of more than two speakers come back as stereo.
    if (getSpeakerCount() > 2) setType(kStereo);
}

bool ASpeakerArrangement::readBinary(FArchive& archive)
{
    speakers.removeAll();
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (stream && stream->readInt32(count))
        for (int32 i = 0; i < count && archive.getError() == 0; ++i)
        {
            auto* speaker = new ASpeakerProperty;
            // Covers both a failed read and a list that refuses the speaker; either way the list
            // does not hold it, so it is released and reading stops. Speakers read before that
            // stay.
            if (!speaker->readBinary(archive) || !speakers.add(speaker))
            {
                speaker->releaseRef();
                break;
            }
        }
    // Runs after the loop, because the whole record must be consumed before the list is replaced
    // by Left and Right.
    takeStereoForWideRestores();
    return archive.getError() == 0;
}

bool ASpeakerArrangement::writeBinary(FArchive& archive)
{
    if (FStream* stream = archive.getStream())
    {
        // The count comes first, then one code per speaker: the layout readBinary expects.
        stream->writeInt32(getSpeakerCount());
        for (int32 i = 0; i < getSpeakerCount(); ++i)
            getSpeaker(i)->writeBinary(archive);
    }
    return archive.getError() == 0;
}

bool ASpeakerArrangement::storeAttributes(FAttributes& attributes)
{
    // Every speaker is added under the same key, in list order; readStoredTypes collects them by
    // asking for that key until no value is left.
    for (int32 i = 0; i < getSpeakerCount(); ++i)
        attributes.addInt(kTypeKey, getSpeaker(i)->getType());
    return true;
}

// Fills out with the stored codes as they are, however many there are; the limit to stereo is
// applied by restoreAttributes. False means that no speaker was stored.
bool ASpeakerArrangement::readStoredTypes(FAttributes& attributes, ASpeakerArrangement& out)
{
    out.speakers.removeAll();
    int64 code = 0;
    while (attributes.nextInt(kTypeKey, code))
        out.append(static_cast<int32>(code));
    return out.getSpeakerCount() > 0;
}

bool ASpeakerArrangement::restoreAttributes(FAttributes& attributes)
{
    // The result is not needed: without stored speakers the arrangement is simply empty, and
    // restoring still succeeds.
    readStoredTypes(attributes, *this);
    takeStereoForWideRestores();
    return true;
}
