/*
 * Checks how links read from an XML document are merged into a collection by name and language,
 * and how entries and collections share their URLs when cloned. Documents are made in memory with
 * the same archive class the application code uses, then handed to loadFromStream() with the
 * expected root element. The current language is fixed to German throughout, because it decides
 * which of several entries with one name survives. Entries are reference counted, and the last
 * test depends on who still holds a reference.
 */
#include "gui/presets/gurlcollection.h"

#include "base/archive/fattributes.h"
#include "base/files/furl.h"
#include "base/streams/fmemorystream.h"
#include "gui/translation/ulanguage.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One link of a test document. The order differs from the GUrlEntry constructor, which takes the
// title before the name.
struct LinkRow
{
    const char16* name;
    int32 language;
    const char16* title;
};

// A document as our writer makes it, holding the links in order.
void writeDocument(FMemoryStream& stream, const std::vector<LinkRow>& links)
{
    auto* list = new FAttributes;
    for (const LinkRow& link : links)
    {
        auto* url = new FUrl(u"https://example.org/links/page.html");
        auto* entry = new GUrlEntry(url, link.title, nullptr, link.name, link.language);
        // The entry keeps the URL alive from here on.
        url->releaseRef();
        list->addListObject("Entries", entry, true);
    }
    {
        FXmlArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeDocument("Links", *list));
    }
    list->releaseRef();
    // Writing leaves the position at the end; loading has to start at the first byte.
    stream.rewind();
}

// Titles in collection order, so comparisons also check where a merged entry ends up.
std::vector<std::u16string> collectionTitles(const GUrlCollection& collection)
{
    std::vector<std::u16string> titles;
    for (int32 i = 0; i < collection.count(); ++i)
        titles.emplace_back(collection.at(i)->getTitle().text16());
    return titles;
}

class UrlCollectionTest : public ::testing::Test
{
protected:
    // German is what the cases below call the current language.
    void SetUp() override { ULanguage::instance().setOverride(ULanguage::kGerman); }
    void TearDown() override { ULanguage::instance().setLanguage(-1); }
};

} // namespace

TEST_F(UrlCollectionTest, ReadingKeepsTheEntryOfTheCurrentLanguageOverOneForAnyLanguage)
{
    constexpr int32 any = GUrlEntry::kAnyLanguage;
    constexpr int32 current = ULanguage::kGerman;
    constexpr int32 french = ULanguage::kFrench;
    constexpr int32 japanese = ULanguage::kJapanese;
    struct Case
    {
        const char* what;
        std::vector<LinkRow> links;
        std::vector<std::u16string> expected;
    };
    // An entry in the current language replaces an earlier one of the same name, whatever that
    // one's language. An entry for any language is dropped if the name already has one for any or
    // the current language, but is kept beside one in another language. So "any twice" keeps the
    // first and "current twice" the last.
    const Case cases[] = {
        {"any, then current", {{u"help", any, u"Help"}, {u"help", current, u"Hilfe"}}, {u"Hilfe"}},
        {"current, then any", {{u"help", current, u"Hilfe"}, {u"help", any, u"Help"}}, {u"Hilfe"}},
        {"two other languages",
         {{u"help", french, u"Aide"}, {u"help", japanese, u"Herupu"}},
         {u"Aide", u"Herupu"}},
        {"other, then any", {{u"help", french, u"Aide"}, {u"help", any, u"Help"}}, {u"Aide", u"Help"}},
        {"other, then current", {{u"help", french, u"Aide"}, {u"help", current, u"Hilfe"}}, {u"Hilfe"}},
        {"any twice", {{u"help", any, u"First"}, {u"help", any, u"Second"}}, {u"First"}},
        {"current twice", {{u"help", current, u"Erste"}, {u"help", current, u"Zweite"}}, {u"Zweite"}},
        {"names apart", {{u"help", any, u"Help"}, {u"shop", french, u"Boutique"}}, {u"Help", u"Boutique"}},
        // Names compare exactly.
        {"case differs", {{u"help", any, u"Help"}, {u"Help", any, u"HELP"}}, {u"Help", u"HELP"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMemoryStream stream;
        writeDocument(stream, c.links);
        GUrlCollection collection;
        ASSERT_TRUE(collection.loadFromStream(&stream, "Links"));
        EXPECT_EQ(collectionTitles(collection), c.expected);
    }
}

TEST_F(UrlCollectionTest, ReadingMergesIntoTheEntriesAlreadyThereAndFindsTheFirstOfAName)
{
    GUrlCollection collection;
    // Starting from Mine, Aide: "Herupu" is in another language than "Aide" and is appended.
    // "Meins" is German, so "Mine" is removed and "Meins" goes to the end, not into the old place.
    // That leaves Aide, Herupu, Meins.
    collection.add(new GUrlEntry(nullptr, u"Mine", nullptr, u"mine", GUrlEntry::kAnyLanguage));
    collection.add(new GUrlEntry(nullptr, u"Aide", nullptr, u"help", ULanguage::kFrench));

    FMemoryStream stream;
    writeDocument(stream,
                  {{u"help", ULanguage::kJapanese, u"Herupu"}, {u"mine", ULanguage::kGerman, u"Meins"}});
    ASSERT_TRUE(collection.loadFromStream(&stream, "Links"));

    EXPECT_EQ(collectionTitles(collection), (std::vector<std::u16string>{u"Aide", u"Herupu", u"Meins"}));
    ASSERT_NE(collection.findByName(u"help"), nullptr);
    // Two entries are named "help"; the look-up takes the first in order and does not weigh
    // languages.
    EXPECT_EQ(collection.findByName(u"help")->getTitle(), u"Aide");
    EXPECT_EQ(collection.findByName(u"nothing"), nullptr);
    EXPECT_EQ(collection.findByName(nullptr), nullptr);
    // An index just outside either end gives null, as does a null name above.
    EXPECT_EQ(collection.at(-1), nullptr);
    EXPECT_EQ(collection.at(collection.count()), nullptr);
}

TEST_F(UrlCollectionTest, ADocumentThatCannotBeReadFailsAndChangesNothing)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char8* root;
    };
    FMemoryStream good;
    writeDocument(good, {{u"help", GUrlEntry::kAnyLanguage, u"Help"}});
    const std::string whole(static_cast<const char*>(good.getData()), static_cast<size_t>(good.getSize()));
    // The first case uses intact bytes and fails only because the root asked for is not "Links".
    // The second keeps half of the same document.
    const Case cases[] = {
        {"another root element", whole, "Favorites"},
        {"cut short", whole.substr(0, whole.size() / 2), "Links"},
        {"not XML", "just text", "Links"},
        {"empty", "", "Links"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMemoryStream stream;
        stream.write(c.bytes.data(), static_cast<int32>(c.bytes.size()));
        stream.rewind();
        GUrlCollection collection;
        // Must still be the sole entry after the failed load, so a failure neither empties the
        // collection nor adds to it.
        collection.add(new GUrlEntry(nullptr, u"Mine", nullptr, u"mine"));
        EXPECT_FALSE(collection.loadFromStream(&stream, c.root));
        EXPECT_EQ(collectionTitles(collection), std::vector<std::u16string>{u"Mine"});
    }
}

TEST_F(UrlCollectionTest, AnEntryWithoutTitleShowsTheLeafNameOfItsUrl)
{
    struct Case
    {
        const char16* url;
        const char16* title;
        const char16* shown;
    };
    // An empty title and a null one both fall back to the last part of the URL path. With no URL
    // either, the title is empty, not an error.
    const Case cases[] = {
        {u"https://example.org/docs/manual.html", u"", u"manual.html"},
        {u"https://example.org/docs/manual.html", nullptr, u"manual.html"},
        {u"https://example.org/docs/manual.html", u"Manual", u"Manual"},
        {nullptr, u"", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url ? "with url" : "without url");
        FUrl* url = c.url ? new FUrl(c.url) : nullptr;
        auto* entry = new GUrlEntry(url, c.title, nullptr, u"manual");
        if (url) url->releaseRef();
        EXPECT_EQ(entry->getTitle(), c.shown);
        // An entry that was never added to a collection has no flags.
        EXPECT_EQ(entry->getFlags(), 0);
        entry->releaseRef();
    }
}

TEST_F(UrlCollectionTest, AnEntryKeepsItsFieldsThroughTheDocumentAndItsCopiesOutliveTheSource)
{
    FMemoryStream stream;
    writeDocument(stream, {{u"shop", ULanguage::kFrench, u"Boutique"}});
    GUrlCollection read;
    ASSERT_TRUE(read.loadFromStream(&stream, "Links"));
    ASSERT_EQ(read.count(), 1);
    GUrlEntry* entry = read.at(0);
    EXPECT_EQ(entry->getName(), u"shop");
    EXPECT_EQ(entry->getTitle(), u"Boutique");
    EXPECT_EQ(entry->getLanguage(), ULanguage::kFrench);
    ASSERT_NE(entry->getUrl(), nullptr);
    EXPECT_EQ(entry->getUrl()->getHost(), u"example.org");
    EXPECT_EQ(entry->getUrl()->getFile(), u"links/page.html");

    // Copies of the entry and of the collection hold their own references.
    auto* entryCopy = static_cast<GUrlEntry*>(entry->clone());
    // The flag 3 belongs to the collection. It must survive cloning, and the entry added here is
    // expected to count as a user entry in the copy.
    auto* source = new GUrlCollection(3);
    source->add(new GUrlEntry(entry->getUrl(), u"Copied", nullptr, u"copied"));
    auto* collectionCopy = static_cast<GUrlCollection*>(source->clone());
    // A plain pointer without a reference of its own. It stays valid because the two copies hold
    // the URL after their sources are gone.
    FUrl* url = entry->getUrl();
    source->releaseRef();
    // From here on "entry" must not be used, since the collection has given it up.
    read.removeAll();
    // The same address means that cloning shares the URL object instead of duplicating it; the
    // copied collection's entry is checked for this too.
    ASSERT_EQ(entryCopy->getUrl(), url);
    EXPECT_EQ(entryCopy->getUrl()->getFile(), u"links/page.html");
    EXPECT_EQ(collectionCopy->getFlag(), 3);
    ASSERT_EQ(collectionCopy->count(), 1);
    EXPECT_EQ(collectionCopy->at(0)->getTitle(), u"Copied");
    EXPECT_TRUE(collectionCopy->at(0)->isUserEntry());
    EXPECT_EQ(collectionCopy->at(0)->getUrl(), url);
    entryCopy->releaseRef();
    collectionCopy->releaseRef();
}
