// A content library's record: read from its archive, equal by identifier or
// else by path, stored and read back, opened and closed.

#include "media/content/content.h"
#include "media/content/contentpack.h"

#include "frame/tests/storage/archives/resourcetesting.h"

#include "base/archive/fattributes.h"
#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <string>

using namespace ResourceTesting;

namespace
{

constexpr const char* kContentId = "00112233445566778899AABBCCDDEEFF";

class ContentTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        WzMedia::ContentPack::registerKinds();
        write("kit/Kick.wav", "kick");
    }
    // A library file whose description has the format, edition and flag.
    void library(const std::string& file, const char* format, const char* edition, const char* optional = "0")
    {
        auto* pack = keep(new WzMedia::ContentPack(path(file)));
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->formatVersion.assign(format);
        info->identifier.assign(kContentId);
        info->edition.assign(edition);
        info->shortName.assign("Kit");
        info->longName.assign("Studio Kit");
        info->longFamilyName.assign("Drum Kits");
        info->optional.assign(optional);
        pack->setArchiveInfo(info);
        info->releaseRef();
        ASSERT_TRUE(pack->packFolder(path("kit", FPath::kFolder), 1, nullptr, nullptr));
        ASSERT_TRUE(pack->close());
    }
    WzMedia::Content* record(const std::string& file)
    {
        WzMedia::Content* made = WzMedia::Content::createFromFile(*path(file));
        if (made) keep(made);
        return made;
    }
};

TEST_F(ContentTest, TheKindFollowsTheFormatAndTheIdentityTheDescription)
{
    const struct
    {
        const char* format;
        const char* protocol;
    } cases[] = {{"2", "qebsound"}, {"3", "qebsound"}, {"1", "tonvale"}, {"", "tonvale"}, {"x", "tonvale"}};
    for (const auto& each : cases)
    {
        const std::string file = std::string("kit") + each.format + ".lib";
        library(file, each.format, "4");
        WzMedia::Content* found = record(file);
        ASSERT_NE(found, nullptr) << each.format;
        EXPECT_EQ(found->protocol, each.protocol) << each.format;
        EXPECT_EQ(found->url(), std::string(each.protocol) + "://" + kContentId);
        EXPECT_EQ(found->edition, 4);
        EXPECT_EQ(found->name, u"Kit");
        EXPECT_EQ(found->family, u"Drum Kits");
        char text[33];
        found->identifier.toString(text);
        EXPECT_STREQ(text, kContentId);
        EXPECT_EQ(found->getArchive(), nullptr) << "reading keeps no archive";
    }
    write("plain.txt", "no library");
    EXPECT_EQ(record("plain.txt"), nullptr);
    EXPECT_EQ(record("missing.qebsound"), nullptr);
}

TEST_F(ContentTest, RecordsAreEqualByIdentifierOrWithoutOneByPath)
{
    WzMedia::Content a(*path("one.qebsound"));
    WzMedia::Content b(*path("two.qebsound"));
    EXPECT_FALSE(a.isEqual(&b)) << "no identifiers, other paths";
    WzMedia::Content samePath(*path("one.qebsound"));
    EXPECT_TRUE(a.isEqual(&samePath));
    EXPECT_EQ(a.compare(&samePath), 0);
    b.identifierText = kContentId;
    EXPECT_FALSE(b.isEqual(&a)) << "one with an identifier never equals one without";
    WzMedia::Content c(*path("one.qebsound"));
    c.identifierText = kContentId;
    EXPECT_FALSE(c.isEqual(&a)) << "even on the same path";
    EXPECT_TRUE(c.isEqual(&b)) << "the same identifier on another path";
    EXPECT_EQ(c.compare(&a), -1);

    b.edition = 3;
    c.edition = 5;
    EXPECT_EQ(c.compareEditions(&b), 1);
    EXPECT_EQ(b.compareEditions(&c), -1);
    b.edition = 5;
    EXPECT_EQ(c.compareEditions(&b), 0);
    CmObject other;
    EXPECT_EQ(c.compareEditions(&other), -1);
}

TEST_F(ContentTest, TheRecordReadsBackItsKeysAndACopyLeavesTheArchive)
{
    library("kit.qebsound", "2", "3", "1");
    WzMedia::Content* found = record("kit.qebsound");
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->open());
    EXPECT_TRUE(found->noWarning()) << "\"Optional\" \"1\"";
    EXPECT_NE(found->getArchive(), nullptr);
    EXPECT_TRUE(found->open()) << "open already";

    auto* list = new FAttributes;
    ASSERT_TRUE(found->storeAttributes(*list));
    WzMedia::Content read;
    ASSERT_TRUE(read.restoreAttributes(*list));
    list->releaseRef();
    EXPECT_EQ(read.identifierText, kContentId);
    EXPECT_EQ(read.protocol, "qebsound");
    EXPECT_EQ(read.name, u"Kit");
    EXPECT_EQ(read.edition, 3);
    EXPECT_TRUE(read.noWarning());
    EXPECT_TRUE(read.path == found->path);
    EXPECT_TRUE(read.isEqual(found));

    CmObject* copy = found->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isA("WzMedia::Content"));
    EXPECT_EQ(static_cast<WzMedia::Content*>(copy)->getArchive(), nullptr);
    EXPECT_EQ(static_cast<WzMedia::Content*>(copy)->edition, 3);
    copy->releaseRef();

    EXPECT_TRUE(found->close());
    EXPECT_EQ(found->getArchive(), nullptr);
    EXPECT_FALSE(found->close()) << "nothing open";

    WzMedia::Content unknown(*path("kit.qebsound"));
    EXPECT_FALSE(unknown.open()) << "no kind";
    CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::Content");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<WzMedia::Content*>(made)->edition, -1);
    made->releaseRef();
}

} // namespace
