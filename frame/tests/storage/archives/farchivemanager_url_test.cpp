/*
 * Checks that archive URLs given as FUrl objects, whose text carries escapes such as %20, reach
 * the same entries as plain paths do. The fixture registers one archive whose names contain
 * spaces, so a lookup succeeds only if the escapes have been decoded. The tests follow the URL
 * from the manager's lookup, through the conversion in toPath, to reading and listing by the
 * native file system.
 */
#include "storage/archives/farchivemanager.h"

#include "base/files/fnfilesystem.h"
#include "base/files/furl.h"
#include "base/object/fuid.h"
#include "base/streams/fstream.h"
#include "resourcetesting.h"

#include <gtest/gtest.h>

using namespace ResourceTesting;
using Veltraxon::String;

namespace
{

constexpr const char* kUrlId = "0123ABCD89ABCDEF0123456789ABCDEF";
constexpr const char* kUrlIdLower = "0123abcd89abcdef0123456789abcdef";

std::string urlFullText(FPath* path)
{
    String text;
    path->getFullPath(text);
    return utf8(text);
}

// "hello" in a.txt at the top, "abc" in "Sub Folder/b c.txt".
std::string urlSampleArchive()
{
    // The space in each of the nested names is what makes decoding necessary. The positions follow
    // the payload: "hello" takes 5 bytes from 25, so "abc" starts at 30.
    return archiveV1("helloabc", {record(9, 0, 0, "Sub Folder"), record(10, 30, 3, "b c.txt"), endMarker(),
                                  record(10, 25, 5, "a.txt")});
}

// Registers the archive in SetUp, as each test here needs it. The manager is shared by the
// process, hence the terminate calls on both sides of a test.
class ArchiveManagerUrlTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        FArchiveManager::terminate();
        manager = FArchiveManager::instance();
        archive = openBytes(urlSampleArchive());
        ASSERT_NE(archive, nullptr);
        Veltraxon::FUID uid;
        uid.fromString(kUrlId);
        ASSERT_TRUE(manager->registerArchive(archive, String("qebsound"), &uid));
    }

    void TearDown() override
    {
        FArchiveManager::terminate();
        ArchiveTest::TearDown();
    }

    // No kind is passed, so whether the URL means a file or a folder has to come from its text.
    FUrl* url(const std::string& text) { return keep(new FUrl(utf16(text).c_str())); }

    FArchiveManager* manager = nullptr;
    FResourceArchive* archive = nullptr;
};

} // namespace

TEST_F(ArchiveManagerUrlTest, UrlsAreTakenWithTheirEscapesDecoded)
{
    // Each inner path is the decoded text after the identifier. A trailing '/' marks a folder, and
    // a URL that ends with the identifier is the root folder "/". The second row shows that the
    // identifier's case does not matter.
    const struct
    {
        std::string text;
        const char* inner;
        bool folder;
    } cases[] = {
        {std::string("qebsound://") + kUrlId + "/Sub%20Folder/b%20c.txt", "/Sub Folder/b c.txt", false},
        {std::string("qebsound://") + kUrlIdLower + "/Sub%20Folder/b%20c.txt", "/Sub Folder/b c.txt", false},
        // A folder's full text has no trailing separator.
        {std::string("qebsound://") + kUrlId + "/Sub%20Folder/", "/Sub Folder", true},
        {std::string("qebsound://") + kUrlId, "/", true},
    };
    for (const auto& c : cases)
    {
        FUrl* path = url(c.text);
        EXPECT_TRUE(manager->isRegistered(path)) << c.text;
        EXPECT_EQ(manager->getArchive(path), archive) << c.text;
        FPath* inner = manager->getInnerPath(path);
        ASSERT_NE(inner, nullptr) << c.text;
        EXPECT_EQ(urlFullText(inner), c.inner) << c.text;
        EXPECT_EQ(inner->isFolder(), c.folder) << c.text;
        inner->release();
    }
    EXPECT_FALSE(manager->isRegistered(url("qebsound://FEDCBA98765432100123456789ABCDEF/a.txt")));
    // A well-formed URL with a host is not enough; the host must be a registered identifier.
    EXPECT_FALSE(manager->isRegistered(url("http://h/a.txt")));
}

// The caller must release the result in both cases, whether it is a new plain path made from a URL
// or the given path with one more reference. A null path gives null.
TEST_F(ArchiveManagerUrlTest, ToPathMakesAPlainPathOfTheDecodedText)
{
    FUrl* source = url(std::string("qebsound://") + kUrlId + "/Sub%20Folder/");
    FPath* path = FArchiveManager::toPath(source);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(path, source);
    EXPECT_FALSE(path->isA("FUrl"));
    EXPECT_EQ(urlFullText(path), std::string("qebsound://") + kUrlId + "/Sub Folder");
    EXPECT_TRUE(path->isFolder());
    path->release();

    // Other paths are the same object with a further reference.
    FPath* plain = entry("/a.txt");
    // The count is compared with its earlier value because the fixture may hold references to this
    // path too.
    const int32 before = plain->getRefCount();
    FPath* same = FArchiveManager::toPath(plain);
    EXPECT_EQ(same, plain);
    EXPECT_EQ(plain->getRefCount(), before + 1);
    same->release();
    EXPECT_EQ(FArchiveManager::toPath(nullptr), nullptr);
}

TEST_F(ArchiveManagerUrlTest, NativeFileSystemServesArchiveUrls)
{
    FNFileSystem* native = FNFileSystem::instance();
    ASSERT_NE(native, nullptr);
    const std::string prefix = std::string("qebsound://") + kUrlIdLower;
    EXPECT_TRUE(native->exists(url(prefix + "/a.txt")));
    EXPECT_EQ(readEntry(native, url(prefix + "/Sub%20Folder/b%20c.txt")), "abc");
    EXPECT_EQ(native->getFileSize(url(prefix + "/Sub%20Folder/b%20c.txt")), 3);
    EXPECT_FALSE(native->exists(url(prefix + "/missing.txt")));

    // Listing a folder given as a URL yields archive URL texts.
    FFileIterator* iterator = native->newIterator(url(prefix + "/Sub%20Folder/"), true);
    ASSERT_NE(iterator, nullptr);
    std::vector<std::string> items;
    while (FPath* item = iterator->next())
        items.push_back(urlFullText(item));
    iterator->releaseRef();
    // Listed texts have real spaces, not %20, and carry the upper-case identifier although the
    // request used the lower-case one.
    EXPECT_EQ(items, (std::vector<std::string>{std::string("qebsound://") + kUrlId + "/Sub Folder/b c.txt"}));
}
