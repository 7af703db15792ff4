// The program's web links: "urls.xml" read into the list "VeltraxonOnTheWeb",
// the first link of a name with an address, and the opener that hands on
// only web and mail addresses, each as it stands.

#include "app/projectwindow/parrangeweblinks.h"

#include "base/archive/fattributes.h"
#include "base/files/furl.h"
#include "base/streams/fmemorystream.h"
#include "gui/controls/ulinkhelper.h"
#include "gui/presets/gurlcollection.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Shared by the opener below and the tests. The opener is a plain function with no object to keep
// its record in; the static is made on first use.
std::vector<std::string>& openedWebLinks()
{
    static std::vector<std::string> opened;
    return opened;
}

// Takes the place of the real opener: it notes the address and reports success, so no browser
// starts during the tests.
bool recordWebLink(const std::string& uri)
{
    openedWebLinks().push_back(uri);
    return true;
}

struct WebLinkRow
{
    const char16* name;
    const char16* title;
    const char16* address; // none: an entry without a url
};

// A document as the program's writer makes it.
void writeWebLinks(FMemoryStream& stream, const std::vector<WebLinkRow>& rows, const char8* root)
{
    auto* list = new FAttributes;
    for (const WebLinkRow& row : rows)
    {
        // A row without an address makes an entry with a null url, so there is no reference to
        // give up for it afterwards.
        FUrl* url = row.address ? new FUrl(row.address) : nullptr;
        auto* entry = new GUrlEntry(url, row.title, nullptr, row.name);
        if (url) url->releaseRef();
        list->addListObject("Entries", entry, true);
    }
    {
        FXmlArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeDocument(root, *list));
    }
    list->releaseRef();
    stream.rewind();
}

// The link lists and the opener are static, so each test starts with no lists, an empty record and
// the recording opener.
class ArrangeWebLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ArrangeWebLinks::releaseAll();
        openedWebLinks().clear();
        // setOpener() hands back the opener it replaces, which TearDown puts in again.
        before = ULinkHelper::setOpener(&recordWebLink);
    }
    void TearDown() override
    {
        ULinkHelper::setOpener(before);
        ArrangeWebLinks::releaseAll();
    }
    ULinkHelper::Opener before = nullptr;
};

} // namespace

TEST_F(ArrangeWebLinksTest, TheOpenerHandsOnOnlyWebAndMailAddressesAsTheyStand)
{
    struct Case
    {
        const char16* address;
        bool opened;
    };
    // The scheme is compared whole and without regard to case: "HTTPS:" passes, "httpx:" does not.
    // Bare paths, an option-like "-e" and other schemes are refused, and so are empty text and
    // null. The first address has characters a shell would act on, to show that they pass through
    // unchanged.
    const Case cases[] = {
        {u"https://example.org/quivra?a=1&b=$(id)", true},
        {u"http://example.org", true},
        {u"HTTPS://EXAMPLE.ORG/", true},
        {u"mailto:someone@example.org", true},
        {u"file:///usr/share/applications/xterm.desktop", false},
        {u"/usr/bin/xterm", false},
        {u"xterm.desktop", false},
        {u"-e", false},
        {u"javascript:alert(1)", false},
        {u"ftp://example.org/file", false},
        {u"httpx://example.org", false},
        {u"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
    {
        openedWebLinks().clear();
        SCOPED_TRACE(c.address ? std::u16string(c.address).size() : 0);
        EXPECT_EQ(ArrangeWebLinks::isOpenableAddress(c.address), c.opened);
        EXPECT_EQ(ArrangeWebLinks::openAddress(c.address), c.opened);
        // An accepted address reaches the opener exactly once; a refused one must not reach it at
        // all.
        if (c.opened)
        {
            ASSERT_EQ(openedWebLinks().size(), 1u);
            Veltraxon::String expected(c.address);
            expected.toWideString();
            EXPECT_EQ(openedWebLinks()[0], expected.text8());
        }
        else
            EXPECT_TRUE(openedWebLinks().empty());
    }
}

TEST_F(ArrangeWebLinksTest, ADocumentReadReplacesTheListAndAFailedReadKeepsIt)
{
    FMemoryStream first;
    writeWebLinks(first, {{u"home", u"Home Page", u"https://example.org/"}, {u"forum", u"Forum", nullptr}},
                  ArrangeWebLinks::kListName);
    ASSERT_TRUE(ArrangeWebLinks::loadLinks(&first));
    GUrlCollection* links = ArrangeWebLinks::getProgramLinks();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links, ArrangeWebLinks::findList("VeltraxonOnTheWeb"));
    // The forum entry counts though it has no address: such entries are read and kept, and are
    // passed over when an openable link is looked up.
    ASSERT_EQ(links->count(), 2);
    EXPECT_TRUE(links->at(0)->getTitle() == u"Home Page");

    // Another root element is no links document: the list stays.
    FMemoryStream wrong;
    writeWebLinks(wrong, {{u"other", u"Other", u"https://example.com/"}}, "Favorites");
    EXPECT_FALSE(ArrangeWebLinks::loadLinks(&wrong));
    FMemoryStream garbage;
    // Eight bytes, the text without its closing zero.
    garbage.write(const_cast<char*>("<not xml"), 8);
    garbage.rewind();
    EXPECT_FALSE(ArrangeWebLinks::loadLinks(&garbage));
    EXPECT_FALSE(ArrangeWebLinks::loadLinks(nullptr));
    // The same address as before the failed reads: the list was neither replaced nor rebuilt.
    EXPECT_EQ(ArrangeWebLinks::getProgramLinks(), links);

    FMemoryStream second;
    writeWebLinks(second, {{u"shop", u"Shop", u"https://example.net/shop"}}, ArrangeWebLinks::kListName);
    ASSERT_TRUE(ArrangeWebLinks::loadLinks(&second));
    ASSERT_NE(ArrangeWebLinks::getProgramLinks(), nullptr);
    EXPECT_EQ(ArrangeWebLinks::getProgramLinks()->count(), 1);
    // The new list takes the old one's place and is not merged into it, so home is gone.
    EXPECT_EQ(ArrangeWebLinks::findOpenableLink(u"home"), nullptr);
}

TEST_F(ArrangeWebLinksTest, ALinkOpensItsAddressOnlyWhenItHasAWebAddress)
{
    FMemoryStream stream;
    writeWebLinks(stream,
                  {{u"forum", u"Forum", nullptr},
                   {u"home", u"Home", u"https://example.org/home"},
                   {u"notes", u"Notes", u"file:///home/user/notes.desktop"}},
                  ArrangeWebLinks::kListName);
    ASSERT_TRUE(ArrangeWebLinks::loadLinks(&stream));

    // The entry is in the list but has no address, so the look-up gives null rather than the
    // entry.
    EXPECT_EQ(ArrangeWebLinks::findOpenableLink(u"forum"), nullptr);
    GUrlEntry* home = ArrangeWebLinks::findOpenableLink(u"home");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->getTitle() == u"Home");
    EXPECT_TRUE(ArrangeWebLinks::openLink(u"home"));
    ASSERT_EQ(openedWebLinks().size(), 1u);
    // The address as the url writes it (with the scheme's port).
    EXPECT_EQ(openedWebLinks()[0], "https://example.org:443/home");

    // A file address in the links file is never started, nor is a link
    // without an address or one that is not there.
    openedWebLinks().clear();
    EXPECT_FALSE(ArrangeWebLinks::openLink(u"notes"));
    EXPECT_FALSE(ArrangeWebLinks::openLink(u"forum"));
    EXPECT_FALSE(ArrangeWebLinks::openLink(u"missing"));
    EXPECT_FALSE(ArrangeWebLinks::openLink(nullptr));
    EXPECT_TRUE(openedWebLinks().empty());
}

TEST_F(ArrangeWebLinksTest, TheListsHoldOneReferenceEachUntilReleased)
{
    // The count starts at 1 and retain() makes it 2: one for the test and one that storeList()
    // takes over.
    auto* links = new GUrlCollection;
    links->retain();
    ArrangeWebLinks::storeList("A", links);
    EXPECT_EQ(ArrangeWebLinks::findList("A"), links);
    EXPECT_EQ(ArrangeWebLinks::findList("B"), nullptr);
    EXPECT_EQ(ArrangeWebLinks::findList(nullptr), nullptr);
    // Stored again under its own name: still one reference for the list.
    links->retain();
    // The count is 3 here, with one more for the list to take. Storing gives up the reference held
    // before, which leaves 2; without that the count would grow with every store.
    ArrangeWebLinks::storeList("A", links);
    EXPECT_EQ(links->getRefCount(), 2);
    // A null list takes the name out and gives its reference back, which leaves the test's own.
    ArrangeWebLinks::storeList("A", nullptr);
    EXPECT_EQ(ArrangeWebLinks::findList("A"), nullptr);
    EXPECT_EQ(links->getRefCount(), 1);
    links->releaseRef();
}
// The links file the program ships, in the test program's Contents folder.
TEST_F(ArrangeWebLinksTest, TheProgramsLinksFileReadsIntoWebAddresses)
{
    ASSERT_TRUE(ArrangeWebLinks::loadProgramLinks());
    GUrlCollection* links = ArrangeWebLinks::getProgramLinks();
    ASSERT_NE(links, nullptr);
    ASSERT_GE(links->count(), 1);
    for (int32 i = 0; i < links->count(); ++i)
    {
        GUrlEntry* link = links->at(i);
        EXPECT_FALSE(link->getName().isEmpty());
        EXPECT_FALSE(link->getTitle().isEmpty());
        ASSERT_NE(ArrangeWebLinks::findOpenableLink(link->getName().text16()), nullptr);
        // This goes to the recording opener, so the addresses can be checked together below.
        EXPECT_TRUE(ArrangeWebLinks::openLink(link->getName().text16()));
    }
    // One address for each link in the file; fewer would mean that a link did not open.
    ASSERT_EQ(openedWebLinks().size(), static_cast<size_t>(links->count()));
    for (const std::string& address : openedWebLinks())
        EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
}
