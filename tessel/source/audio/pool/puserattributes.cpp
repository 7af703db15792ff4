/*
 * Keeps a list of titled, numbered attributes and saves and loads it in two forms: named entries
 * in an FAttributes list and a binary record in an archive. A new attribute passes through add,
 * which settles its title and then its ID against those already listed. Loading bypasses add: the
 * attributes keep their saved IDs, and lastID is read after them and raised where it lies too low,
 * so that later additions go on from there. The list and lastID therefore have to be copied, saved
 * and loaded together.
 */
#include "audio/pool/puserattributes.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

CM_IMPLEMENT_CLASS(PUserAttribute, CmObject, 0);
CM_IMPLEMENT_CLASS(PUserAttributes, CmObject, 0);

namespace
{

const UTranslatedString strNumberKind("Number");
const UTranslatedString strTextKind("Text");
const UTranslatedString strCheckMarkKind("Check Mark");

std::u16string textOf(const FString& text)
{
    std::u16string out;
    for (int32 i = 0; i < text.length(); ++i)
        out.push_back(text.getChar16(i));
    return out;
}

std::u16string numbered(const std::u16string& base, int64 counter)
{
    std::u16string out = base;
    out.push_back(u'-');
    for (char c : std::to_string(counter))
        out.push_back(static_cast<char16>(c));
    return out;
}

bool isDigit(char16 c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// ---------------------------------------------------------------------------
// PUserAttribute

PUserAttribute::PUserAttribute(const char16* text, int32 type) : type(type)
{
    setTitle(text);
}

bool PUserAttribute::storeAttributes(FAttributes& list)
{
    return list.setWideString("Title", title.text16()) && list.setInt("ID", id) && list.setInt("Type", type);
}

// Missing entries don't fail the load: without "ID" the attribute gets 0, without "Type" it
// becomes a number, and a null title pointer turns into an empty title.
bool PUserAttribute::restoreAttributes(FAttributes& list)
{
    setTitle(list.getWideStringPtr("Title"));
    int32 value = 0;
    id = list.getInt("ID", value) ? value : 0;
    value = 0;
    type = list.getInt("Type", value) ? value : kNumber;
    return true;
}

// The order title, ID, type is the record's layout. Nothing in it names the fields, so readBinary
// has to read them in the same order.
bool PUserAttribute::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && title.writeBinary(archive) && stream->writeInt32(id) && stream->writeInt32(type) &&
           archive.getError() == 0;
}

bool PUserAttribute::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // Both numbers go into locals first, so a record that breaks off between them leaves id and
    // type as they were; the title has been read into the member by then.
    int32 readId = 0;
    int32 readType = 0;
    if (!stream || !title.readBinary(archive) || !stream->readInt32(readId) || !stream->readInt32(readType))
        return false;
    id = readId;
    type = readType;
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// PUserAttributes

PUserAttributes::PUserAttributes() : attributes(0, 10)
{
    attributes.ownership = 1;
}

PUserAttributes::PUserAttributes(const PUserAttributes& other) : CmObject(other), attributes(0, 10)
{
    attributes.ownership = 1;
    *this = other;
}

PUserAttributes& PUserAttributes::operator=(const PUserAttributes& other)
{
    // Without this check, assigning a list to itself would empty it before the copy loop reads
    // from it.
    if (&other == this) return *this;
    attributes.removeAll();
    for (int32 i = 0; i < other.count(); ++i)
        if (PUserAttribute* attribute = other.at(i)) attributes.add(attribute->clone());
    // Taken over and not recomputed from the copies: if the source removed its highest attribute,
    // the copy must still not hand that ID out again.
    lastID = other.lastID;
    return *this;
}

void PUserAttributes::add(PUserAttribute* attribute)
{
    if (!attribute) return;
    makeUniqueTitle(attribute, nullptr);
    // Testing before the increment keeps lastID from overflowing. At the limit lastID stays where
    // it is, and each further attribute takes a gap, which may be the ID of an attribute removed
    // earlier.
    attribute->id = lastID < std::numeric_limits<int32>::max() ? ++lastID : firstFreeID();
    attributes.add(attribute);
}

int32 PUserAttributes::firstFreeID() const
{
    // A stored list can hold the largest ID already: the next one cannot
    // grow, so it takes the lowest that no attribute holds.
    std::vector<int32> taken;
    for (int32 i = 0; i < count(); ++i)
        if (const PUserAttribute* attribute = at(i); attribute && attribute->id > 0)
            taken.push_back(attribute->id);
    std::sort(taken.begin(), taken.end());
    // The walk over the sorted IDs raises the candidate on each match, skips repeats below it and
    // stops at the first gap: 1, 1, 2, 5 gives 3. IDs of 0 or less were left out above, so the
    // result is at least 1.
    int32 free = 1;
    for (int32 id : taken)
        if (id == free)
            ++free;
        else if (id > free)
            break;
    return free;
}

PUserAttribute* PUserAttributes::addNew()
{
    auto* attribute = new PUserAttribute(nullptr, PUserAttribute::kNumber);
    add(attribute);
    return attribute;
}

bool PUserAttributes::removeAt(int32 index)
{
    // Leaves lastID alone: after IDs 1, 2, 3, removing the last one still makes the next attribute
    // 4.
    return index >= 0 && index < count() && attributes.removeAt(index);
}

// Compares exact characters, so "Mood" and "mood" count as different titles. The attribute itself
// is skipped by address, which lets the check serve both one already in the list and one about to
// be added. Comparing lengths first avoids building two strings for most mismatches.
bool PUserAttributes::isTitleTaken(const PUserAttribute* attribute) const
{
    for (int32 i = 0; i < count(); ++i)
    {
        const PUserAttribute* other = at(i);
        if (other && other != attribute && other->title.length() == attribute->title.length() &&
            textOf(other->title) == textOf(attribute->title))
            return true;
    }
    return false;
}

void PUserAttributes::makeUniqueTitle(PUserAttribute* attribute, const char16* newTitle)
{
    if (!attribute) return;
    if (newTitle)
    {
        // Setting the title it already has ends here, before the search, so the title gets no new
        // number.
        if (attribute->title == newTitle) return;
        attribute->setTitle(newTitle);
    }
    if (attribute->title.isEmpty()) attribute->setTitle(u"Attr-1");
    if (!isTitleTaken(attribute)) return;

    const std::u16string title = textOf(attribute->title);
    std::u16string base = title;
    int64 counter = 0;
    // A one-character title is kept whole as the base, even when it is a digit: a taken "7"
    // becomes "7-1", not "-8".
    if (title.size() <= 1)
        counter = 1;
    else if (isDigit(title.back()))
    {
        std::size_t digits = title.size();
        while (digits > 0 && isDigit(title[digits - 1]))
            --digits;
        // The hyphen in front of the digits goes too, since numbered puts one back: a taken
        // "Attr-1" gives base "Attr" and counter 2, hence "Attr-2" and not "Attr--2".
        base = title.substr(0, digits);
        if (!base.empty() && base.back() == u'-') base.pop_back();
        // Digits beyond what a counter holds read as no number.
        const std::size_t count = title.size() - digits;
        if (count > 9)
            counter = 1;
        else
        {
            // At most nine digits get here, so the sum fits easily. Leading zeros are lost:
            // "Take007" reads as 7 and goes on as "Take-8".
            counter = 0;
            for (std::size_t i = digits; i < title.size(); ++i)
                counter = counter * 10 + (title[i] - u'0');
            counter += 1;
        }
    }
    // The candidate has to be set on the attribute before the test, because isTitleTaken compares
    // the attribute's own title. With "Take-8" taken as well, the next round tries "Take-9".
    do
    {
        const std::u16string next = numbered(base, counter++);
        attribute->setTitle(next.c_str());
    } while (isTitleTaken(attribute));
}

const char16* PUserAttributes::getTypeName(int32 type)
{
    switch (type)
    {
    case PUserAttribute::kNumber:
        return strNumberKind.getText();
    case PUserAttribute::kText:
        return strTextKind.getText();
    case PUserAttribute::kCheckMark:
        return strCheckMarkKind.getText();
    // Reachable, since setType and both ways of loading accept any number as the type.
    default:
        return u"";
    }
}

bool PUserAttributes::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < count(); ++i)
        if (PUserAttribute* attribute = at(i); attribute && !list.queueObjectState("Attributes", attribute, false))
            return false;
    return list.setInt("LastID", lastID);
}

bool PUserAttributes::restoreAttributes(FAttributes& list)
{
    attributes.removeAll();
    while (FAttributes* entry = list.nextObject("Attributes"))
    {
        auto* attribute = new PUserAttribute;
        const bool read = attribute->restoreAttributes(*entry);
        entry->releaseRef();
        if (!read)
        {
            attribute->releaseRef();
            return false;
        }
        attributes.add(attribute);
    }
    int32 stored = 0;
    // Read after the attributes and then checked against them: a stored 3 beside an attribute with
    // ID 7 becomes 7, and the next one added gets 8. A missing entry counts as 0 and is raised in
    // the same way.
    lastID = list.getInt("LastID", stored) ? stored : 0;
    keepIDsUnique();
    return true;
}

bool PUserAttributes::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && attributes.writeBinary(archive) && stream->writeInt32(lastID) && archive.getError() == 0;
}

bool PUserAttributes::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The result is kept for later because the clean-up below must run even after a failed read:
    // at() casts elements to PUserAttribute without a check, so an element of another class must
    // not stay. Counting down keeps the indexes still to be visited valid while elements are
    // removed.
    const bool read = attributes.readBinary(archive);
    // Only attributes belong in the list: anything else a damaged file holds
    // goes, also from a list whose record breaks off (its holder keeps it).
    for (int32 i = attributes.count() - 1; i >= 0; --i)
        if (CmObject* element = attributes.at(i); !element || !element->isA("PUserAttribute"))
            attributes.removeAt(i);
    attributes.ownership = 1;
    if (!read) return false;
    int32 stored = 0;
    if (!stream->readInt32(stored)) return false;
    lastID = stored;
    keepIDsUnique();
    return archive.getError() == 0;
}

void PUserAttributes::keepIDsUnique()
{
    // A damaged list whose last ID lies below one it holds would hand that ID
    // out again, and two attributes would share the media's values.
    for (int32 i = 0; i < count(); ++i)
        if (PUserAttribute* attribute = at(i); attribute && attribute->id > lastID) lastID = attribute->id;
}
