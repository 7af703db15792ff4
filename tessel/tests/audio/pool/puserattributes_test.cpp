// The pool's user attributes: IDs that only grow, unique titles, kind names,
// and both stored forms of the list.

#include "audio/pool/puserattributes.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

// Takes one char per UTF-16 unit and is therefore meant for ASCII titles only, as is wide, which
// goes the other way.
std::string ascii(const FString& text)
{
    std::string out;
    for (int32 i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char>(text.getChar16(i)));
    return out;
}

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Titles come in list order, as do the IDs of idsOf, so a comparison checks the order as well as
// the values.
std::vector<std::string> titlesOf(const PUserAttributes& list)
{
    std::vector<std::string> titles;
    for (int32 i = 0; i < list.count(); ++i)
        titles.push_back(ascii(list.at(i)->getTitle()));
    return titles;
}

std::vector<int32> idsOf(const PUserAttributes& list)
{
    std::vector<int32> ids;
    for (int32 i = 0; i < list.count(); ++i)
        ids.push_back(list.at(i)->getID());
    return ids;
}

// The attribute is created with the wanted title, but add gives it its ID and may change the title
// to keep it unique. The new object is handed to the list and not released here.
void addTitled(PUserAttributes& list, const std::string& title, int32 type = PUserAttribute::kNumber)
{
    list.add(new PUserAttribute(wide(title).c_str(), type));
}

} // namespace

TEST(PUserAttributesTest, IDsCountOnWhateverTheTitlesAndSurviveRemoval)
{
    PUserAttributes list;
    // The second "Mood" becomes "Mood-0", and the untitled attribute becomes "Attr-1" although its
    // ID is 3: title numbers and IDs are counted separately.
    addTitled(list, "Mood");
    addTitled(list, "Mood");
    list.addNew();
    EXPECT_EQ(idsOf(list), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(list.getLastID(), 3);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Mood", "Mood-0", "Attr-1"}));

    // Removes the attribute with ID 3. The index is then out of range, so the same call returns
    // false. The last ID stays 3 and the next attribute gets 4.
    ASSERT_TRUE(list.removeAt(2));
    EXPECT_FALSE(list.removeAt(2));
    addTitled(list, "Key", PUserAttribute::kText);
    EXPECT_EQ(idsOf(list), (std::vector<int32>{1, 2, 4})) << "a removed attribute's ID is not handed out again";
}

TEST(PUserAttributesTest, TakenTitlesAreNumberedOn)
{
    struct Case
    {
        std::vector<std::string> existing;
        std::string added;
        std::string expected;
    };
    // A number at the end is counted on and joined with a hyphen: "Take7" gives "Take-8", and
    // "Take-9" if that is taken too. A title without one starts at 0, but a title of a single
    // character starts at 1, even if it is a digit. 12345678901 does not fit into an int32, so it
    // is dropped and counting starts at 1. Case matters: "mood" does not block "Mood".
    const Case cases[] = {
        {{}, "", "Attr-1"},
        {{"Attr-1"}, "", "Attr-2"},
        {{"Mood"}, "Mood", "Mood-0"},
        {{"Mood", "Mood-0"}, "Mood", "Mood-1"},
        {{"Mood-1"}, "Mood-1", "Mood-2"},
        {{"Take7"}, "Take7", "Take-8"},
        {{"Take7", "Take-8"}, "Take7", "Take-9"},
        {{"A"}, "A", "A-1"},
        {{"9"}, "9", "9-1"},
        {{"x12345678901"}, "x12345678901", "x-1"},
        {{"mood"}, "Mood", "Mood"},
        {{"Mood"}, "Tempo", "Tempo"},
    };
    for (const Case& c : cases)
    {
        PUserAttributes list;
        // The existing titles go through add as well, so each row must list titles that are unique
        // among themselves, or they would be renamed before the case begins.
        for (const std::string& title : c.existing)
            addTitled(list, title);
        addTitled(list, c.added);
        EXPECT_EQ(ascii(list.at(list.count() - 1)->getTitle()), c.expected) << "adding \"" << c.added << "\"";
        EXPECT_EQ(list.at(list.count() - 1)->getID(), static_cast<int32>(c.existing.size()) + 1);
    }
}

TEST(PUserAttributesTest, RenamingKeepsATitleUniqueAmongTheOthers)
{
    PUserAttributes list;
    addTitled(list, "Mood");
    addTitled(list, "Key");
    PUserAttribute* key = list.at(1);
    // The attribute being renamed is left out of the comparison. Otherwise confirming an unchanged
    // title would turn "Key" into a numbered one.
    list.makeUniqueTitle(key, u"Key");
    EXPECT_EQ(ascii(key->getTitle()), "Key") << "its own title is no conflict";
    list.makeUniqueTitle(key, u"Mood");
    EXPECT_EQ(ascii(key->getTitle()), "Mood-0");
    list.makeUniqueTitle(key, u"");
    EXPECT_EQ(ascii(key->getTitle()), "Attr-1");
    EXPECT_EQ(ascii(list.at(0)->getTitle()), "Mood") << "the other attribute keeps its title";
}

TEST(PUserAttributesTest, KindNames)
{
    EXPECT_EQ(std::u16string(PUserAttributes::getTypeName(0)), u"Number");
    EXPECT_EQ(std::u16string(PUserAttributes::getTypeName(1)), u"Text");
    EXPECT_EQ(std::u16string(PUserAttributes::getTypeName(2)), u"Check Mark");
    // Kinds outside 0 to 2 give an empty string and not null, from which the std::u16string here
    // could not be built.
    EXPECT_EQ(std::u16string(PUserAttributes::getTypeName(3)), u"");
    EXPECT_EQ(std::u16string(PUserAttributes::getTypeName(-1)), u"");
}

TEST(PUserAttributesTest, BothStoredFormsKeepTitlesKindsIDsAndTheLastID)
{
    PUserAttributes list;
    addTitled(list, "Mood", PUserAttribute::kText);
    addTitled(list, "Rating");
    addTitled(list, "Done", PUserAttribute::kCheckMark);
    // Leaves the IDs 1 and 3. A reader that numbered the attributes anew would give 1 and 2, so
    // the gap shows that IDs are really stored.
    list.removeAt(1);

    auto check = [](const PUserAttributes& read, const char* form)
    {
        EXPECT_EQ(titlesOf(read), (std::vector<std::string>{"Mood", "Done"})) << form;
        EXPECT_EQ(idsOf(read), (std::vector<int32>{1, 3})) << form;
        // An ASSERT, as the lines below reach into the list by index.
        ASSERT_EQ(read.count(), 2) << form;
        EXPECT_EQ(read.at(0)->getType(), PUserAttribute::kText) << form;
        EXPECT_EQ(read.at(1)->getType(), PUserAttribute::kCheckMark) << form;
        EXPECT_EQ(read.getLastID(), 3) << form;
    };

    {
        FMemoryStream stream;
        {
            // The writer ends with this block, before the stream is rewound and read by a second
            // archive.
            FXmlArchive writer(&stream, true);
            ASSERT_TRUE(writer.addInlineRoot("Attributes", &list));
            ASSERT_TRUE(writer.write("UserAttributesTest"));
        }
        stream.rewind();
        FXmlArchive reader(&stream, false);
        PUserAttributes read;
        // Restoring has to replace what the list held. If it only added to it, "Stale" would
        // appear among the titles.
        addTitled(read, "Stale");
        ASSERT_TRUE(reader.read("UserAttributesTest"));
        ASSERT_TRUE(reader.restoreInlineRoot("Attributes", &read));
        check(read, "attributes");
        addTitled(read, "New");
        EXPECT_EQ(read.at(2)->getID(), 4) << "the next ID follows the stored last ID";
    }
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(archive.writeObject(&list, true));
        }
        stream.rewind();
        FNewArchive archive(&stream, false);
        // This form creates the list itself, so the test owns the reference and gives it back
        // below.
        auto* read = static_cast<PUserAttributes*>(archive.readObject("PUserAttributes", true));
        ASSERT_NE(read, nullptr);
        check(*read, "binary");
        read->releaseRef();
    }
}

TEST(PUserAttributesTest, ACopyIsIndependentAndKeepsTheLastID)
{
    PUserAttributes list;
    addTitled(list, "Mood");
    addTitled(list, "Key");
    // The list now holds one attribute but its last ID is 2. A copy that derived the last ID from
    // its attributes would give the next one 2 instead of 3.
    list.removeAt(1);
    auto* copy = static_cast<PUserAttributes*>(list.clone());
    ASSERT_EQ(copy->count(), 1);
    // The attributes are copied too, not shared. Changing a title in the copy must therefore leave
    // the original alone.
    EXPECT_NE(copy->at(0), list.at(0));
    copy->at(0)->setTitle(u"Changed");
    EXPECT_EQ(ascii(list.at(0)->getTitle()), "Mood");
    copy->addNew();
    EXPECT_EQ(copy->at(1)->getID(), 3);
    copy->releaseRef();

    PUserAttributes assigned;
    addTitled(assigned, "Old");
    assigned = list;
    EXPECT_EQ(titlesOf(assigned), (std::vector<std::string>{"Mood"}));
    EXPECT_EQ(assigned.getLastID(), 2);
}

TEST(PUserAttributesTest, AStoredLastIDAtTheTopOfTheRangeGivesTheNextAttributeAFreeID)
{
    // A file can store the largest ID, as the last one or as an attribute's:
    // the next attribute gets the lowest ID no attribute holds, never a
    // wrapped one.
    PUserAttributes list;
    addTitled(list, "Mood");
    addTitled(list, "Key");
    addTitled(list, "Done");
    // Leaves 1 and 3 in use, so 2 is the lowest free ID.
    list.removeAt(1);
    FAttributes stored;
    ASSERT_TRUE(list.storeAttributes(stored));
    ASSERT_TRUE(stored.setInt("LastID", std::numeric_limits<int32>::max()));
    ASSERT_TRUE(FAttributes::resolveObjects(&stored));
    PUserAttributes read;
    ASSERT_TRUE(read.restoreAttributes(stored));
    EXPECT_EQ(read.getLastID(), std::numeric_limits<int32>::max());
    addTitled(read, "Rating");
    addTitled(read, "Tempo");
    // Counting on from the largest int32 would overflow, so free IDs are searched for instead.
    // "Rating" fills the gap at 2; with 1, 2 and 3 in use, "Tempo" gets 4.
    EXPECT_EQ(idsOf(read), (std::vector<int32>{1, 3, 2, 4}));

    // The binary form, the last ID patched in after the list.
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(list.writeBinary(archive));
    }
    ASSERT_GE(stream.getSize(), 4);
    const int64 end = stream.getSize();
    // The last ID is the final four bytes of the record, so writing one int32 there replaces it
    // and leaves the attributes before it as they were.
    stream.seek(end - 4, 0);
    ASSERT_TRUE(stream.writeInt32(std::numeric_limits<int32>::max()));
    stream.rewind();
    FNewArchive reader(&stream, false);
    PUserAttributes binary;
    ASSERT_TRUE(binary.readBinary(reader));
    EXPECT_EQ(binary.getLastID(), std::numeric_limits<int32>::max());
    binary.addNew();
    EXPECT_EQ(idsOf(binary), (std::vector<int32>{1, 3, 2}));
}

TEST(PUserAttributesTest, AListWhoseRecordBreaksOffHoldsOnlyAttributes)
{
    // A damaged list can hold other objects among its attributes; when its
    // record ends early the list read so far is still used by its holder.
    CmArray stored(0, 4);
    stored.ownership = 1;
    stored.add(new PUserAttribute(u"Mood", PUserAttribute::kText));
    stored.add(new FAttributes);
    stored.add(new PUserAttribute(u"Key", PUserAttribute::kText));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        // A plain array writes only its objects, without the last ID that PUserAttributes expects
        // after them. That is why reading fails even when nothing is cut off.
        ASSERT_TRUE(stored.writeBinary(archive));
    }
    // With 0 the objects are complete and only the last ID is missing; with 2 the final two bytes
    // of the array's record are lost as well.
    for (int64 cut : {int64(0), int64(2)})
    {
        FMemoryStream shortened;
        ASSERT_EQ(shortened.writeRaw(stream.getData(), stream.getSize() - cut), stream.getSize() - cut);
        shortened.rewind();
        FNewArchive archive(&shortened, false);
        PUserAttributes read;
        EXPECT_FALSE(read.readBinary(archive)) << "no last ID";
        EXPECT_GE(read.count(), 1) << cut;
        // The foreign object between the two titles must not remain in the list, because at()
        // hands its entries out as attributes.
        for (int32 i = 0; i < read.count(); ++i)
            EXPECT_TRUE(read.at(i)->isA("PUserAttribute")) << cut;
        // Copying and adding go through the entries again, so they show that the list left by a
        // failed read can still be used.
        PUserAttributes copy(read);
        copy.addNew();
        EXPECT_EQ(copy.count(), read.count() + 1);
    }
}
