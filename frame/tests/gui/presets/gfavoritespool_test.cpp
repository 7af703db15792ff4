/*
 * Checks how a favourites pool is put together from two XML files, a factory one in the
 * application folder and the user's own in the settings folder. Tests write those files through
 * the fixture, call load(), and read back the titles, factory entries first. The flag on an entry
 * tells the two sources apart: 0 for factory, 1 for the user's, and only the latter go back to
 * disk. The last test covers the shared instance, which outlives a single test unless it is shut
 * down.
 */
#include "gui/presets/gfavoritespool.h"

#include "base/archive/fattributes.h"
#include "base/files/furl.h"
#include "base/streams/fmemorystream.h"
#include "gui/menus/umenu.h"
#include "gui/translation/ulanguage.h"
#include "gui/values/umenuvalue.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/settingstesting.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A favourites document as our writer makes it, one entry per title.
std::string favoritesDocument(const std::vector<const char16*>& titles)
{
    // The title also serves as the entry's name, so entries with different titles have different
    // names and are not merged as one when read.
    auto* list = new FAttributes;
    for (const char16* title : titles)
    {
        auto* url = new FUrl(u"https://example.org/favourite.html");
        list->addListObject("Entries", new GUrlEntry(url, title, nullptr, title), true);
        // The entry holds its own reference to the URL, so the one from new is given up here.
        url->releaseRef();
    }
    FMemoryStream stream;
    {
        // The inner block ends the archive before the bytes are taken from the stream.
        FXmlArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeDocument(GFavoritesPool::kRootElement, *list));
    }
    list->releaseRef();
    return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

std::vector<std::u16string> poolTitles(const GUrlCollection& collection)
{
    std::vector<std::u16string> titles;
    for (int32 i = 0; i < collection.count(); ++i)
        titles.emplace_back(collection.at(i)->getTitle().text16());
    return titles;
}

class FavoritesTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        // A fixed language keeps the results independent of the machine's locale.
        ULanguage::instance().setOverride(ULanguage::kGerman);
    }
    void TearDown() override
    {
        ULanguage::instance().setLanguage(-1);
        SettingsFolderTest::TearDown();
    }

    void writeFactory(const std::vector<const char16*>& titles)
    {
        // A failing ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(QuivraTesting::writeFile(application / "Favorites.xml", favoritesDocument(titles)));
    }
    void writeUser(const std::vector<const char16*>& titles)
    {
        ASSERT_TRUE(QuivraTesting::writeFile(settings / "Favorites", favoritesDocument(titles)));
    }
    // The user's file has no extension, unlike the factory file "Favorites.xml".
    fs::path userFile() const { return settings / "Favorites"; }
};

} // namespace

TEST_F(FavoritesTest, LoadFlagsTheUsersEntriesAndSavesOnlyThose)
{
    writeFactory({u"Shop", u"Forum"});
    writeUser({u"My Page"});
    GFavoritesPool pool;
    pool.load();
    ASSERT_EQ(poolTitles(pool), (std::vector<std::u16string>{u"Shop", u"Forum", u"My Page"}));
    EXPECT_EQ(pool.at(0)->getFlags(), 0);
    EXPECT_EQ(pool.at(1)->getFlags(), 0);
    EXPECT_EQ(pool.at(2)->getFlags(), 1);

    auto* stored = new FAttributes;
    ASSERT_TRUE(pool.storeAttributes(*stored));
    // Three entries are in the pool but one is stored: the two with flag 0 are left out.
    ASSERT_EQ(stored->getListCount("Entries"), 1);
    CmObject* first = stored->nextListObject("Entries", "GUrlEntry");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<GUrlEntry*>(first)->getTitle(), u"My Page");
    // The object handed out by nextListObject carries a reference that the caller must release.
    first->releaseRef();
    stored->releaseRef();

    // An entry added at run time is the user's too, and goes to his file.
    pool.add(new GUrlEntry(nullptr, u"Added", nullptr, u"added"));
    ASSERT_TRUE(pool.save());
    std::string output;
    // xmllint has to be installed. It exits with 0 for well-formed XML, and 2>&1 puts its messages
    // into the text shown on failure.
    EXPECT_EQ(QuivraTesting::runCommand("xmllint --noout '" + userFile().string() + "' 2>&1", output), 0)
        << output;

    // Two factory entries plus the two saved ones give four. Had save() written the factory
    // entries as well, the user's file would no longer hold just "My Page" and "Added".
    GFavoritesPool again;
    again.load();
    EXPECT_EQ(poolTitles(again), (std::vector<std::u16string>{u"Shop", u"Forum", u"My Page", u"Added"}));
    EXPECT_EQ(again.at(3)->getFlags(), 1);
}

TEST_F(FavoritesTest, LoadEmptiesThePoolAndSkipsWhatIsMissingOrUnreadable)
{
    struct LoadCase
    {
        const char* what;
        bool factory;
        const char* user; // null: no file; "good": a written one; else its bytes
        std::vector<std::u16string> expected;
    };
    // A damaged user file, or one with a foreign root, must not cost the factory entries: both
    // cases still expect "Shop".
    const LoadCase cases[] = {
        {"no files", false, nullptr, {}},
        {"factory only", true, nullptr, {u"Shop"}},
        {"user only", false, "good", {u"Mine"}},
        {"user file damaged", true, "<Favorites><obj class=\"GUrlEntry\"", {u"Shop"}},
        {"user file of another root", true, "<Other/>", {u"Shop"}},
    };
    for (const LoadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one fixture folder, so files of the previous case must go first.
        // Removing a missing file is no error.
        fs::remove(application / "Favorites.xml");
        fs::remove(userFile());
        if (c.factory) writeFactory({u"Shop"});
        if (c.user && std::string(c.user) == "good")
        {
            writeUser({u"Mine"});
        }
        else if (c.user)
        {
            ASSERT_TRUE(QuivraTesting::writeFile(userFile(), c.user));
        }
        GFavoritesPool pool;
        // Put in before load() and expected in no case, not even when there is no file to read.
        pool.add(new GUrlEntry(nullptr, u"Stale", nullptr, u"stale"));
        pool.load();
        EXPECT_EQ(poolTitles(pool), c.expected);
    }
}

TEST_F(FavoritesTest, SavingWithoutUserEntriesWritesNoFile)
{
    writeFactory({u"Shop"});
    GFavoritesPool pool;
    pool.load();
    ASSERT_EQ(pool.count(), 1);
    // Having nothing to store counts as success, although no file is made.
    EXPECT_TRUE(pool.save());
    EXPECT_FALSE(fs::exists(userFile()));
    // Nor is an earlier file of the user's touched.
    ASSERT_TRUE(QuivraTesting::writeFile(userFile(), "kept"));
    GFavoritesPool empty;
    EXPECT_TRUE(empty.save());
    EXPECT_EQ(QuivraTesting::readFile(userFile()), "kept");
}

TEST_F(FavoritesTest, TheMenuListsEveryEntryByTitleWithItsIndexAsTag)
{
    QuivraTesting::ScopedTranslation translation;
    // Must be in place before createMenuValue(), whose menu title is expected in translation.
    translation.add(u"Favorites", u"Favoriten");
    writeFactory({u"Shop", u"Forum"});
    writeUser({u"Mine"});
    GFavoritesPool pool;
    pool.load();

    UMenu menu(u"Old");
    // With three favourites, a count of 3 shows that fillMenu() drops this item instead of
    // appending to it.
    menu.addCommandItem(u"Left over", 99, nullptr);
    pool.fillMenu(menu);
    ASSERT_EQ(menu.getItemCount(), 3);
    const char16* titles[] = {u"Shop", u"Forum", u"Mine"};
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(menu.getItem(i)->getTitle(), titles[i]);
        // The tag is the position in the pool, so a chosen item leads back to its entry through
        // at().
        EXPECT_EQ(menu.getItem(i)->getTag(), i);
    }

    UMenuValue* value = pool.createMenuValue();
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->getMenu(), nullptr);
    auto* shown = static_cast<UMenu*>(value->getMenu());
    EXPECT_EQ(shown->getTitle(), u"Favoriten");
    EXPECT_EQ(shown->getItemCount(), 3);
    value->releaseRef();
}

TEST_F(FavoritesTest, TheSharedPoolIsLoadedOnFirstUseAndMadeAnewAfterShutDown)
{
    // An earlier user of the shared pool in this process may have left it loaded; without this the
    // factory file below would not be read.
    GFavoritesPool::shutDown();
    writeFactory({u"Shop"});
    GFavoritesPool* first = GFavoritesPool::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(poolTitles(*first), std::vector<std::u16string>{u"Shop"});
    EXPECT_EQ(GFavoritesPool::instance(), first);
    GFavoritesPool::shutDown();
    writeFactory({u"Shop", u"Forum"});
    // The old pool held one entry, so a count of 2 proves a fresh load. Comparing addresses would
    // not, since a new pool may get the old address.
    EXPECT_EQ(GFavoritesPool::instance()->count(), 2);
    GFavoritesPool::shutDown();
}
