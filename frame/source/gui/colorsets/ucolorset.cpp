/*
 * Keeps colours and their names in two parallel lists, where entry i of one belongs to entry i of
 * the other and the names may be the shorter list. Changes set a pending bit in the flags and call
 * flush, which tells the dependents unless a hold is on; removeAll and restoreDefault work inside
 * a hold. Both loaders take the set's name first and then append entries through insertColor,
 * because the skin lookup made there builds its key from that name. The defaults are a separate
 * pair of lists, and changing them sends no notice.
 */
#include "gui/colorsets/ucolorset.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/schemes/uscheme.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(UColorSet, CmObject, 1);

namespace
{

// Null becomes an empty string. Names pass through here or are widened by the loaders before they
// are stored, so findColorName compares wide text with wide text.
FString colorSetWide(const char16* text)
{
    FString string(text ? text : u"");
    string.toWideString();
    return string;
}

const FString& colorSetOutOfRange()
{
    // Static, because getColorName hands out a reference that has to outlive the call.
    static const FString text(u"Index out of range!");
    return text;
}

// The translation key whose text this is, else the text itself.
const char16* colorSetUntranslated(const FString& text)
{
    const char16* key = UTranslator::global()->findKey(text.text16());
    return key ? key : text.text16();
}

// The smallest stored entry: an empty name record and a colour.
constexpr int64 kColorSetEntryBytes = 8;

} // namespace

UColorSet::UColorSet(const char16* setName) : name(colorSetWide(setName)) {}

void UColorSet::setName(const char16* newName)
{
    name = colorSetWide(newName);
    flags |= kNameChanged;
    flush();
}

UColor UColorSet::getColor(int32 index) const
{
    if (index < 0 || index >= countColors()) return UColor(UColor::kWhite);
    return UColor(colors[size_t(index)]);
}

void UColorSet::setColor(int32 index, const UColor& color)
{
    if (index < 0 || index >= countColors()) return;
    colors[size_t(index)] = color.getRGB();
    flags |= kEntryChanged;
    flush();
}

const FString& UColorSet::getColorName(int32 index) const
{
    if (index < 0 || index >= countColors()) return colorSetOutOfRange();
    // The index is valid for the colours but not for the names: with 3 colours and 2 names, index
    // 2 ends here.
    if (index >= int32(names.size())) return FString::emptyString();
    return names[size_t(index)];
}

void UColorSet::setColorName(int32 index, const char16* colorName)
{
    // The last test guards the names list itself, which may be shorter than the colours; a name
    // for an entry beyond it is not stored.
    if (index >= 0 && index < countColors() && index < int32(names.size()))
        names[size_t(index)] = colorSetWide(colorName);
    flags |= kEntryChanged;
    flush();
}

void UColorSet::insertColor(const char16* colorName, const UColor& color, int32 index)
{
    int32 position = index;
    // An index equal to the count is not an insertion: with 3 entries, index 2 goes before the
    // last one and index 3 takes the append branch.
    if (index >= 0 && index < countColors())
    {
        colors.insert(colors.begin() + index, color.getRGB());
        // A names list shorter than the colours is filled up to the entry
        // first, so that the name lands beside its colour.
        while (int32(names.size()) < index)
            names.emplace_back(u"");
        names.insert(names.begin() + index, colorSetWide(colorName));
    }
    else
    {
        // Taken before the push, so it is the index the new entry will have. With 3 colours and 1
        // name, two empty names are added and the new name lands at index 3.
        position = countColors();
        colors.push_back(color.getRGB());
        while (int32(names.size()) < position)
            names.emplace_back(u"");
        names.push_back(colorSetWide(colorName));
    }
    // Has to follow both insertions: the key is built from the name at this position, and setColor
    // ignores a position that is not yet in the list. When an override is found, setColor flushes
    // by itself, so without a hold its notice goes out before the one below.
    applySkinOverride(position);
    flags |= kEntriesAddedOrRemoved;
    flush();
}

void UColorSet::applySkinOverride(int32 position)
{
    UScheme* scheme = UScheme::getDefault();
    if (!scheme) return;
    Veltraxon::String key;
    // A set "Events" with the colour "Red" at position 2 asks the scheme for
    // "ColorSet.Events.2.Red". Since the position is part of the key, the same colour name
    // elsewhere in the set has a different key.
    key.printf(u"ColorSet.%s.%d.%s", colorSetUntranslated(name), int(position),
               colorSetUntranslated(getColorName(position)));
    key.toMultiByte();
    UColor skinColor;
    if (scheme->findColor(key.text8(), skinColor)) setColor(position, skinColor);
}

void UColorSet::removeColor(int32 index)
{
    // Each list has its own bounds test, so an entry without a stored name loses just its colour.
    if (index >= 0 && index < int32(names.size())) names.erase(names.begin() + index);
    if (index >= 0 && index < countColors()) colors.erase(colors.begin() + index);
    flags |= kEntriesAddedOrRemoved;
    flush();
}

void UColorSet::removeAll()
{
    // Holds are not counted, so a release here would also end a hold begun by the caller. It is
    // remembered and left in place, and the notice then waits for the caller's release.
    const bool wasHeld = (flags & kHeld) != 0;
    holdNotifications(true);
    while (countColors() > 0)
        removeColor(0);
    // The loop stops when the colours run out; this drops names that may be left over.
    names.clear();
    if (!wasHeld) holdNotifications(false);
}

int32 UColorSet::findColor(const UColor& color) const
{
    for (int32 i = 0; i < countColors(); ++i)
        if (getColor(i) == color) return i;
    return -1;
}

bool UColorSet::findColorName(const char16* colorName, int32& index) const
{
    index = -1;
    const FString wanted = colorSetWide(colorName);
    // There is no early exit, so a later match overwrites an earlier one: for "A", "B", "A" the
    // result for "A" is 2.
    for (int32 i = 0; i < int32(names.size()); ++i)
        if (names[size_t(i)] == wanted.text16()) index = i;
    return index >= 0;
}

UColor UColorSet::getColorByName(const char16* colorName) const
{
    int32 index = -1;
    findColorName(colorName, index);
    // An unknown name leaves the index at -1, for which getColor returns white. A caller who must
    // tell that from a white entry needs findColorName.
    return getColor(index);
}

void UColorSet::setColorByName(const char16* colorName, const UColor& color)
{
    int32 index = -1;
    if (findColorName(colorName, index)) setColor(index, color);
}

// Moves one HSL component of each entry and writes it back through setColor. Each write flushes,
// so 10 entries mean 10 notices unless the caller holds them.
void UColorSet::adjust(Adjustment adjustment, int32 amount)
{
    for (int32 i = 0; i < countColors(); ++i)
    {
        UColor color = getColor(i);
        int hue = 0, lightness = 0, saturation = 0;
        color.getHSL(hue, lightness, saturation);
        switch (adjustment)
        {
        case Adjustment::darken:
            // Clamping loses information: lightness 20 darkened by 30 becomes 0, and lightening by
            // 30 then gives 30, not 20.
            lightness = std::max(lightness - amount, 0);
            break;
        case Adjustment::lighten:
            lightness = std::min(lightness + amount, 255);
            break;
        case Adjustment::desaturate:
            saturation = std::max(saturation - amount, 0);
            break;
        case Adjustment::saturate:
            saturation = std::min(saturation + amount, 255);
            break;
        }
        color.setHSL(hue, lightness, saturation);
        setColor(i, color);
    }
}

void UColorSet::darken(int32 amount)
{
    adjust(Adjustment::darken, amount);
}

void UColorSet::lighten(int32 amount)
{
    adjust(Adjustment::lighten, amount);
}

void UColorSet::desaturate(int32 amount)
{
    adjust(Adjustment::desaturate, amount);
}

void UColorSet::saturate(int32 amount)
{
    adjust(Adjustment::saturate, amount);
}

void UColorSet::storeAsDefault()
{
    defaultColors.clear();
    defaultNames.clear();
    for (int32 i = 0; i < countColors(); ++i)
    {
        defaultColors.push_back(colors[size_t(i)]);
        // Going through getColorName supplies an empty name where none is stored, so both default
        // lists end up equally long.
        defaultNames.push_back(getColorName(i));
    }
}

void UColorSet::restoreDefault()
{
    const bool wasHeld = (flags & kHeld) != 0;
    holdNotifications(true);
    // With equal counts the entries are overwritten in place and keep their positions; otherwise
    // the set is emptied and filled again. The first way writes the stored colours as they are,
    // while the second goes through insertColor, where the skin's override can replace them.
    if (countColors() == countDefaultColors())
    {
        for (int32 i = 0; i < countDefaultColors(); ++i)
        {
            setColor(i, UColor(defaultColors[size_t(i)]));
            setColorName(i, i < int32(defaultNames.size()) ? defaultNames[size_t(i)].text16() : u"");
        }
        // Without this bit a listening UColorSetController recolours its cells and leaves its grid
        // as it is.
        flags &= uint16(~kEntriesAddedOrRemoved);
    }
    else
    {
        removeAll();
        // Copies: insertColor may not touch the defaults, but keep them apart.
        const std::vector<uint32> entries = defaultColors;
        const std::vector<FString> entryNames = defaultNames;
        for (size_t i = 0; i < entries.size(); ++i)
            insertColor(i < entryNames.size() ? entryNames[i].text16() : u"", UColor(entries[i]), -1);
        flags |= kEntriesAddedOrRemoved;
    }
    if (!wasHeld) holdNotifications(false);
}

void UColorSet::holdNotifications(bool hold)
{
    if (hold)
    {
        flags |= kHeld;
        return;
    }
    // A release without a hold ends here and does not flush.
    if (!(flags & kHeld)) return;
    // Must be cleared before the flush, which returns at once while the bit is set.
    flags &= uint16(~kHeld);
    flush();
}

void UColorSet::setFixedSize(bool fixed)
{
    // This bit is not in flush's pending mask, so changing it sends no notice.
    if (fixed)
        flags |= kFixedSize;
    else
        flags &= uint16(~kFixedSize);
}

void UColorSet::flush()
{
    constexpr uint16 pending = kEntryChanged | kEntriesAddedOrRemoved | kNameChanged;
    if ((flags & kHeld) || !(flags & pending)) return;
    retain(); // a dependent may drop the last reference while it is told
    changed(1);
    // Cleared only after the notice, because dependents read the flags during it to learn what
    // changed.
    flags &= uint16(~pending);
    // Has to be the last step here, since the set may be destroyed by it.
    release();
}

// Persistence.

bool UColorSet::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.writeBinary(*stream)) return false;
    bool written = stream->writeInt32u(uint32(countColors()));
    // The first failed write ends the loop and skips the later writes. Missing names are written
    // as empty strings, so the reader finds a name before each colour.
    for (int32 i = 0; written && i < countColors(); ++i)
        written = getColorName(i).writeBinary(*stream) && stream->writeInt32u(colors[size_t(i)]);
    written = written && stream->writeInt32u(uint32(countDefaultColors()));
    for (int32 i = 0; written && i < countDefaultColors(); ++i)
    {
        const FString& entryName =
            i < int32(defaultNames.size()) ? defaultNames[size_t(i)] : FString::emptyString();
        written = entryName.writeBinary(*stream) && stream->writeInt32u(defaultColors[size_t(i)]);
    }
    return written && stream->writeInt16u(isFixedSize() ? 1 : 0) && archive.getError() == 0;
}

namespace
{

// At most what the rest of the stream can hold, when its end is known: a
// damaged count then ends the reading instead of looping on.
uint32 colorSetReadableCount(FStream& stream, uint32 count)
{
    // An unknown position or end leaves the count as it was read. Otherwise the stream goes to its
    // end and back to where it stood, and the count is capped: with 80 bytes left, a count of
    // 1000000 becomes 10 and a count of 3 stays 3.
    const int64 here = stream.tell();
    if (here < 0) return count;
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    if (end < here) return count;
    return uint32(std::min<int64>(count, (end - here) / kColorSetEntryBytes));
}

bool colorSetReadEntry(FStream& stream, FString& entryName, uint32& color)
{
    Veltraxon::String read;
    // Reads in the order writeBinary uses, name before colour. The caller's name is assigned only
    // when both reads succeed.
    if (!FString::readFromStreamer(read, stream, true) || !stream.readInt32u(color)) return false;
    entryName = FString(read);
    entryName.toWideString();
    return true;
}

} // namespace

// Stops at the first part that cannot be read, keeps what was loaded up to there and still returns
// true. If the third entry fails, the set holds two entries and the former defaults remain.
bool UColorSet::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return true;
    FString read;
    if (read.readBinary(*stream))
    {
        read.toWideString();
        // Assigned directly, so a load does not raise the name-changed bit. When the name cannot
        // be read, the former one stays.
        name = read;
    }
    removeAll();
    uint32 count = 0;
    if (!stream->readInt32u(count)) return true;
    count = colorSetReadableCount(*stream, count);
    for (uint32 i = 0; i < count; ++i)
    {
        FString entryName;
        uint32 color = 0;
        if (!colorSetReadEntry(*stream, entryName, color)) return true;
        // The mask keeps the low 24 bits: 0xFF112233 is stored as 0x112233.
        insertColor(entryName.text16(), UColor(color & 0xFFFFFFu), -1);
    }
    defaultColors.clear();
    defaultNames.clear();
    if (!stream->readInt32u(count)) return true;
    count = colorSetReadableCount(*stream, count);
    for (uint32 i = 0; i < count; ++i)
    {
        FString entryName;
        uint32 color = 0;
        if (!colorSetReadEntry(*stream, entryName, color)) return true;
        defaultNames.push_back(entryName);
        defaultColors.push_back(color & 0xFFFFFFu);
    }
    uint16 fixed = 0;
    // When the value is missing, the fixed-size bit keeps its former state.
    if (stream->readInt16u(fixed)) setFixedSize(fixed != 0);
    return true;
}

namespace
{

void colorSetQueueEntries(FAttributes& attributes, const char8* key, const std::vector<uint32>& entries,
                          const std::vector<FString>& entryNames)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto* entry = new FAttributes;
        // An entry beyond the names still gets a "Name", because restoreAttributes asks for both
        // fields.
        entry->setStringObject("Name", i < entryNames.size() ? entryNames[i] : FString::emptyString());
        entry->setInt("Color", int64(entries[i]));
        attributes.queueObject(key, entry);
    }
}

} // namespace

bool UColorSet::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("SetName", name);
    // Names of missing entries are empty, as the binary form writes them.
    std::vector<FString> current;
    for (int32 i = 0; i < countColors(); ++i)
        current.push_back(getColorName(i));
    colorSetQueueEntries(attributes, "Set", colors, current);
    colorSetQueueEntries(attributes, "DefSet", defaultColors, defaultNames);
    // Written only when set; restoreAttributes takes a missing value as not fixed.
    if (isFixedSize()) attributes.setInt("FixedSize", 1);
    return true;
}

bool UColorSet::restoreAttributes(FAttributes& attributes)
{
    if (const char16* setName = attributes.getWideStringPtr("SetName")) name = colorSetWide(setName);
    removeAll();
    defaultColors.clear();
    defaultNames.clear();
    attributes.rewindList("Set");
    while (FAttributes* entry = attributes.nextObject("Set"))
    {
        const char16* entryName = entry->getWideStringPtr("Name");
        int64 color = 0;
        // An entry lacking either field is skipped and the reading goes on, so the entries after
        // it move up one position.
        if (entryName && entry->getInt64("Color", color))
            insertColor(entryName, UColor(uint32(color) & 0xFFFFFFu), -1);
        // Each object taken from the list is released, including the skipped ones.
        entry->release();
    }
    attributes.rewindList("DefSet");
    while (FAttributes* entry = attributes.nextObject("DefSet"))
    {
        const char16* entryName = entry->getWideStringPtr("Name");
        int64 color = 0;
        if (entryName && entry->getInt64("Color", color))
        {
            defaultNames.push_back(colorSetWide(entryName));
            defaultColors.push_back(uint32(color) & 0xFFFFFFu);
        }
        entry->release();
    }
    int64 fixed = 0;
    setFixedSize(attributes.getInt64("FixedSize", fixed) && fixed > 0);
    return true;
}
