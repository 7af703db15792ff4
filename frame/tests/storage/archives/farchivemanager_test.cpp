#include "storage/archives/farchivemanager.h"

#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/object/fuid.h"
#include "base/streams/fstream.h"
#include "base/time/cmtime.h"
#include "resourcetesting.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ResourceTesting;
using Veltraxon::ConstString;
using Veltraxon::FUID;
using Veltraxon::String;

namespace
{

// kId and kIdLower spell one identifier in two cases: lookups must accept both, while the URLs
// handed back carry the upper-case form. kOtherId is a different identifier.
constexpr const char* kId = "0123ABCD89ABCDEF0123456789ABCDEF";
constexpr const char* kIdLower = "0123abcd89abcdef0123456789abcdef";
constexpr const char* kOtherId = "FEDCBA98765432100123456789ABCDEF";

FUID identifier(const char* text)
{
    FUID id;
    id.fromString(text);
    return id;
}

std::string fullText(FPath* path)
{
    String text;
    path->getFullPath(text);
    return utf8(text);
}

// "hello" in a.txt at the top, "abc" in Sub/b.txt.
std::string sampleArchive()
{
    // The last two numbers of a file record must follow the payload: a.txt has its 5 bytes at 25,
    // so b.txt starts at 25 + 5 = 30 with 3 bytes. The end marker closes Sub; without it a.txt
    // would not be at the top. Changing "helloabc" means changing these numbers too.
    return archiveV1("helloabc", {record(9, 0, 0, "Sub"), record(10, 30, 3, "b.txt"), endMarker(),
                                  record(10, 25, 5, "a.txt")});
}

// Holds the manager and one opened but unregistered sample archive. Tests that need it registered
// call registerSample themselves, so refusals can be tested from an empty registry.
class ArchiveManagerTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        // Drops whatever an earlier test left in the shared instance, so that instance() below
        // makes an empty one.
        FArchiveManager::terminate();
        manager = FArchiveManager::instance();
        archive = openBytes(sampleArchive());
        ASSERT_NE(archive, nullptr);
    }

    void TearDown() override
    {
        // Goes before the base teardown so that the manager gives up its archive references while
        // the base fixture is still intact.
        FArchiveManager::terminate();
        ArchiveTest::TearDown();
    }

    // Returns the manager's answer instead of asserting it, so callers can also expect a refusal.
    // The identifier is a local whose address is valid just for the call.
    bool registerSample(const char* scheme = "qebsound", const char* id = kId)
    {
        const FUID uid = identifier(id);
        return manager->registerArchive(archive, String(scheme), &uid);
    }

    // A native path of an archive URL text, released by the fixture.
    FNPath* url(const std::string& text, int16 kind = FPath::kFile)
    {
        return keep(new FNPath(utf16(text).c_str(), kind));
    }
    // A plain path of a text, released by the fixture.
    FPath* plain(const std::string& text, int16 kind = FPath::kFile) { return entry(text, kind); }

    // Takes over the iterator and releases it. A null iterator gives an empty list, so a
    // comparison with expected entries fails cleanly instead of crashing. Each path is turned into
    // text at once, because the iterator may reuse one path object for later entries.
    std::vector<std::string> walk(FFileIterator* iterator)
    {
        std::vector<std::string> items;
        if (!iterator) return items;
        while (FPath* item = iterator->next())
            items.push_back(fullText(item) + (item->isFolder() ? " [folder]" : ""));
        iterator->release();
        return items;
    }

    FArchiveManager* manager = nullptr;
    FResourceArchive* archive = nullptr;
};

TEST(ArchiveUrlText, SchemeSeparator)
{
    const struct
    {
        const char16* text;
        int32 index;
    } cases[] = {
        {u"qebsound://ABC/Sounds/a.wav", 8},
        {u"qkz://X", 3},
        {u"file:///Users/x", 4},
        {u"", -1},
        {u"no separator", -1},
        {u"/Volumes/Disk/a://b", -1}, // a '/' comes first
        {u"a:/b://c", -1},            // the partial match's '/' counts
        {u"a::/b", -1},               // the second ':' starts no new match
        {u"x:y://z", 3},
    };
    for (const auto& one : cases)
        EXPECT_EQ(FArchiveManager::findSchemeSeparator(ConstString(one.text)), one.index)
            << utf8(String(one.text));
}

TEST(ArchiveUrlText, HostAndRootOfATextAndContentSchemes)
{
    String host;
    EXPECT_TRUE(FArchiveManager::getHostOfText(ConstString(u"qebsound://abc/x"), host));
    EXPECT_EQ(utf8(host), "ABC");
    EXPECT_TRUE(FArchiveManager::getHostOfText(ConstString(u"qkz://abc"), host));
    EXPECT_EQ(utf8(host), "ABC");
    // The host still holds "ABC" from the call before, so the empty result shows that the output
    // is overwritten.
    EXPECT_TRUE(FArchiveManager::getHostOfText(ConstString(u"file:///x"), host));
    EXPECT_TRUE(host.isEmpty());
    EXPECT_FALSE(FArchiveManager::getHostOfText(ConstString(u"qebsound://"), host));
    EXPECT_FALSE(FArchiveManager::getHostOfText(ConstString(u"/Volumes/x://y"), host));

    // One trailing '/' after the identifier still counts as the root, but a further name does not.
    // Without an identifier there is no root, and a null text is answered with false.
    EXPECT_TRUE(FArchiveManager::isArchiveRootText(u"qebsound://ID"));
    EXPECT_TRUE(FArchiveManager::isArchiveRootText(u"qebsound://ID/"));
    EXPECT_FALSE(FArchiveManager::isArchiveRootText(u"qebsound://ID/x"));
    EXPECT_FALSE(FArchiveManager::isArchiveRootText(u"qebsound://"));
    EXPECT_FALSE(FArchiveManager::isArchiveRootText(u"/"));
    EXPECT_FALSE(FArchiveManager::isArchiveRootText(nullptr));

    // Of these schemes "qebsound" and "tonvale" count as content and "qkz" does not. The
    // comparison respects case, unlike the treatment of the host, so "QEBSOUND" is refused.
    FPath content(u"qebsound://ID/a.wav", FPath::kFile);
    FPath other(u"tonvale://ID/a.wav", FPath::kFile);
    FPath upper(u"QEBSOUND://ID/a.wav", FPath::kFile);
    FPath pictures(u"qkz://ID/a.png", FPath::kFile);
    EXPECT_TRUE(FArchiveManager::isContentArchiveUrl(&content));
    EXPECT_TRUE(FArchiveManager::isContentArchiveUrl(&other));
    EXPECT_FALSE(FArchiveManager::isContentArchiveUrl(&upper));
    EXPECT_FALSE(FArchiveManager::isContentArchiveUrl(&pictures));
}

// A key is the scheme, "://" and the upper-case host, with the path left off, so URLs of different
// entries in one archive share a key. A file URL has no host and its key ends at the separator.
TEST(ArchiveUrlText, KeysOfArchiveAndFileUrls)
{
    String key;
    FPath file(u"file:///Users/me/a.wav", FPath::kFile);
    ASSERT_TRUE(FArchiveManager::getArchiveKey(&file, key));
    EXPECT_EQ(utf8(key), "file://");
    FPath sound(u"qebsound://abc/Sounds/a.wav", FPath::kFile);
    ASSERT_TRUE(FArchiveManager::getArchiveKey(&sound, key));
    EXPECT_EQ(utf8(key), "qebsound://ABC");
    String scheme;
    ASSERT_TRUE(FArchiveManager::getScheme(&sound, scheme));
    EXPECT_EQ(utf8(scheme), "qebsound");
    // The '/' at the start comes before "://", so this is a disk path and yields no key.
    FPath disk(u"/Volumes/Disk/a://b", FPath::kFile);
    EXPECT_FALSE(FArchiveManager::getArchiveKey(&disk, key));
    // The separator stands at index 0, which leaves no characters for a scheme.
    FPath noScheme(u"://abc/x", FPath::kFile);
    EXPECT_FALSE(FArchiveManager::getScheme(&noScheme, scheme));
}

// The hash starts at 0 and takes the remainder after each character, not once at the end. Narrow
// and wide texts must give the same value, or a key would land in different slots depending on its
// character type.
TEST(ArchiveUrlText, KeyHashFollowsTheTableRule)
{
    EXPECT_EQ(FArchiveManager::hashKey(ConstString(""), 10), 0u);
    // ((0 * 64 + 'A') % 10 = 5; (5 * 64 + 'B') % 10 = 386 % 10.
    EXPECT_EQ(FArchiveManager::hashKey(ConstString("AB"), 10), 6u);
    EXPECT_EQ(FArchiveManager::hashKey(ConstString(u"AB"), 10), 6u);
}

TEST_F(ArchiveManagerTest, InstanceIsMadeOnceAndTerminateForgetsIt)
{
    EXPECT_EQ(FArchiveManager::instance(), manager);
    ASSERT_TRUE(registerSample());
    // The old pointer is dead after this call, so it is fetched again. The test looks for the lost
    // registration instead of comparing pointers, since a new instance could be given the same
    // address.
    FArchiveManager::terminate();
    manager = FArchiveManager::instance();
    EXPECT_FALSE(manager->containsHost(String(kId)));
}

TEST_F(ArchiveManagerTest, RegistrationIsRefusedWithoutArchiveSchemeOrIdentifier)
{
    const FUID id = identifier(kId);
    // A default-constructed identifier is treated like a missing one.
    const FUID zero;
    EXPECT_FALSE(manager->registerArchive(nullptr, String("qebsound"), &id));
    EXPECT_FALSE(manager->registerArchive(archive, String(""), &id));
    EXPECT_FALSE(manager->registerArchive(archive, String("qebsound"), nullptr));
    EXPECT_FALSE(manager->registerArchive(archive, String("qebsound"), &zero));
    EXPECT_FALSE(manager->containsHost(String(kId)));
    EXPECT_EQ(archive->getRefCount(), 1); // nothing kept
}

// An identifier is unique across schemes, not just within one: the second archive is refused under
// "qkz" as well as under "qebsound". findEntry depends on this, as it is given the identifier
// without a scheme.
TEST_F(ArchiveManagerTest, DuplicateIdentifierIsRefusedAndTheFirstStays)
{
    ASSERT_TRUE(registerSample("qebsound"));
    FResourceArchive* second = openBytes(sampleArchive(), "second.qkz");
    ASSERT_NE(second, nullptr);
    const FUID id = identifier(kId);
    EXPECT_FALSE(manager->registerArchive(second, String("qkz"), &id));
    EXPECT_FALSE(manager->registerArchive(second, String("qebsound"), &id));
    ArchiveEntry* entry = manager->findEntry(String(kId));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getArchive(), archive);
    EXPECT_EQ(utf8(entry->getScheme()), "qebsound");
    EXPECT_EQ(utf8(entry->getIdentifier()), kId);
}

TEST_F(ArchiveManagerTest, UrlReachesTheEntryWithTheIdentifierInEitherCase)
{
    ASSERT_TRUE(registerSample());
    for (const char* id : {kId, kIdLower})
    {
        FNPath* path = url(std::string("qebsound://") + id + "/Sounds/a.wav");
        EXPECT_TRUE(manager->isRegistered(path)) << id;
        EXPECT_EQ(manager->getArchive(path), archive);
        // The inner path is what follows the host, with its leading '/', in the form the archive
        // itself takes. The caller owns the result and must release it.
        FPath* inner = manager->getInnerPath(path);
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(fullText(inner), "/Sounds/a.wav");
        EXPECT_TRUE(inner->isFile());
        inner->release();
        EXPECT_TRUE(manager->isRegisteredText(utf16(std::string("qebsound://") + id + "/x").c_str()));
    }
    EXPECT_NE(manager->findEntry(String(kIdLower)), nullptr);
    EXPECT_EQ(manager->findEntry(String(kOtherId)), nullptr);
    FNPath* unknown = url(std::string("qebsound://") + kOtherId + "/a.wav");
    EXPECT_FALSE(manager->isRegistered(unknown));
    EXPECT_EQ(manager->getArchive(unknown), nullptr);
}

// The root has several spellings. With or without the trailing '/', the URL is a root, and the
// inner path of the bare URL is the folder "/" rather than an empty text.
TEST_F(ArchiveManagerTest, RootsOfARegisteredArchive)
{
    ASSERT_TRUE(registerSample());
    const std::string prefix = std::string("qebsound://") + kId;

    FNPath* bare = url(prefix, FPath::kFolder);
    FPath* inner = manager->getInnerPath(bare);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(fullText(inner), "/");
    EXPECT_TRUE(inner->isFolder());
    inner->release();
    EXPECT_TRUE(FArchiveManager::isArchiveRoot(bare));
    EXPECT_TRUE(FArchiveManager::isArchiveRoot(url(prefix + "/", FPath::kFolder)));
    EXPECT_FALSE(FArchiveManager::isArchiveRoot(url(prefix + "/x")));

    // A plain path of the bare text (as a URL gives) finds its host too.
    FPath* plainRoot = plain(prefix, FPath::kFolder);
    EXPECT_TRUE(manager->isRegistered(plainRoot));
    inner = manager->getInnerPath(plainRoot);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(fullText(inner), "/");
    inner->release();

    // Asked with the lower-case identifier, the root URL still carries the upper-case one and has
    // no trailing '/'. The caller releases it; for an unknown identifier the result is null.
    FNPath* root = manager->getRootUrl(String(kIdLower));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(fullText(root), prefix);
    EXPECT_TRUE(root->isFolder());
    root->release();
    EXPECT_EQ(manager->getRootUrl(String(kOtherId)), nullptr);

    CmArray roots;
    // Set before the array is filled. The listed path is not released by hand below, unlike the
    // one from getRootUrl.
    roots.ownership = 1;
    manager->appendRoots(&roots);
    ASSERT_EQ(roots.count(), 1);
    auto* listed = static_cast<FPath*>(roots.at(0));
    EXPECT_TRUE(listed->isA("FNPath"));
    EXPECT_EQ(fullText(listed), prefix);
    EXPECT_TRUE(listed->isFolder());
}

TEST_F(ArchiveManagerTest, IteratorYieldsArchiveUrls)
{
    ASSERT_TRUE(registerSample());
    const std::string prefix = std::string("qebsound://") + kId;
    // The listing covers one level, in the order of the archive's records: Sub/b.txt does not show
    // up here.
    EXPECT_EQ(walk(manager->newIterator(url(prefix, FPath::kFolder))),
              (std::vector<std::string>{prefix + "/Sub [folder]", prefix + "/a.txt"}));
    // The folder is asked for as "sub" but listed as "Sub": names match without regard to case and
    // the results use the archive's spelling.
    EXPECT_EQ(walk(manager->newIterator(url(prefix + "/sub", FPath::kFolder))),
              (std::vector<std::string>{prefix + "/Sub/b.txt"}));

    FFileIterator* iterator = manager->newIterator(url(prefix + "/", FPath::kFolder));
    ASSERT_NE(iterator, nullptr);
    EXPECT_TRUE(iterator->isA("FFileIteratorUrlWrapper"));
    // The archive's iterator stands on the first entry from the start.
    FPath* first = iterator->current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fullText(first), prefix + "/Sub");
    EXPECT_TRUE(first->isFolder());
    // The first next() returns the entry that current() already showed, so reading current()
    // beforehand skips nothing.
    FPath* again = iterator->next();
    EXPECT_EQ(again, first); // one shared path
    FPath* file = iterator->next();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fullText(file), prefix + "/a.txt");
    EXPECT_FALSE(file->isFolder());
    EXPECT_EQ(iterator->next(), nullptr);
    iterator->release();

    // A missing folder, an unregistered identifier and an ordinary disk path each give a null
    // iterator, not an empty one, so callers must check before use.
    EXPECT_EQ(manager->newIterator(url(prefix + "/Missing", FPath::kFolder)), nullptr);
    EXPECT_EQ(manager->newIterator(url(std::string("qebsound://") + kOtherId, FPath::kFolder)), nullptr);
    EXPECT_EQ(manager->newIterator(path("somewhere", FPath::kFolder)), nullptr);
}

TEST_F(ArchiveManagerTest, NativeFileSystemServesPathsInsideRegisteredArchives)
{
    ASSERT_TRUE(registerSample());
    // The lower-case identifier is used on purpose, so each call below also passes through the
    // case-insensitive lookup.
    const std::string prefix = std::string("qebsound://") + kIdLower;
    FNPath* file = url(prefix + "/a.txt");
    EXPECT_TRUE(native->exists(file));
    EXPECT_EQ(readEntry(native, file), "hello");
    // Whatever mode is asked, an entry is opened for reading.
    FStream* stream = native->openFile(file, 2, nullptr);
    ASSERT_NE(stream, nullptr);
    native->closeFile(stream);
    EXPECT_EQ(native->getFileSize(url(prefix + "/Sub/b.txt")), 3);
    CmTime modified, created;
    // The archive's own answer is the expected value, for a present and a missing entry alike.
    // This ties the file system to the archive without fixing what the archive reports.
    for (const char* name : {"/a.txt", "/missing.txt"})
        EXPECT_EQ(native->getFileDates(url(prefix + name), modified, created),
                  archive->getFileDates(entry(name), modified, created))
            << name;
    EXPECT_FALSE(native->exists(url(prefix + "/missing.txt")));

    // The path is made as a file path on purpose: folderExists turns it into a folder path when it
    // finds the folder, which the check after next confirms.
    FNPath* folder = url(prefix + "/Sub");
    EXPECT_TRUE(native->folderExists(folder));
    EXPECT_TRUE(folder->isFolder());
    EXPECT_FALSE(native->folderExists(url(prefix + "/a.txt")));
    EXPECT_EQ(walk(native->newIterator(url(prefix, FPath::kFolder), true)),
              (std::vector<std::string>{std::string("qebsound://") + kId + "/Sub [folder]",
                                        std::string("qebsound://") + kId + "/a.txt"}));
    // Two entries are counted, the folder Sub and a.txt; b.txt inside Sub is not.
    EXPECT_EQ(native->countFiles(url(prefix, FPath::kFolder), false, true, nullptr), 2);

    EXPECT_FALSE(native->isWritable(file));
    EXPECT_FALSE(native->isHidden(file));
    EXPECT_TRUE(native->isAbsolute(file));
    EXPECT_TRUE(native->isRootFolder(utf16(prefix).c_str()));
    EXPECT_TRUE(native->isRootFolder(utf16(prefix + "/").c_str()));
    EXPECT_FALSE(native->isRootFolder(utf16(prefix + "/a.txt").c_str()));
    // Ordinary disk roots must keep working beside archive roots.
    EXPECT_TRUE(native->isRootFolder(u"/"));
    EXPECT_FALSE(native->isRootFolder(u"//"));
}

TEST_F(ArchiveManagerTest, WritingThroughArchiveUrlsFailsAndTouchesNoDisk)
{
    ASSERT_TRUE(registerSample());
    // Relative folders would land in the current folder: run from the test's own.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // If a URL slipped through to the disk functions, its text would be read as a relative path
    // starting with a folder named "qebsound:". Running from the test's folder puts such a leak
    // where onDisk can find it.
    ASSERT_EQ(chdir(root.c_str()), 0);
    const std::string prefix = std::string("qebsound://") + kId;
    EXPECT_EQ(native->createFile(url(prefix + "/new.txt"), 2, nullptr), nullptr);
    EXPECT_FALSE(native->createFolder(url(prefix + "/Made", FPath::kFolder)));
    EXPECT_FALSE(native->removeFile(url(prefix + "/a.txt")));
    EXPECT_FALSE(native->rename(url(prefix + "/a.txt"), u"b.txt"));
    // The target is a real disk path, so this also shows that a refused move leaves no copy
    // behind.
    EXPECT_FALSE(native->move(url(prefix + "/a.txt"), path("moved.txt"), false));
    EXPECT_FALSE(native->removeFolder(url(prefix + "/Sub", FPath::kFolder), true));
    EXPECT_FALSE(onDisk("qebsound:"));
    EXPECT_FALSE(onDisk("moved.txt"));
    // The current folder belongs to the whole process and must be put back for later tests. The
    // checks since the change are EXPECTs, which carry on after a failure; an ASSERT among them
    // could return before this line.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(readEntry(native, url(prefix + "/a.txt")), "hello");
}

// Scheme and identifier must both match the entry. A mismatch in either, or a null identifier,
// returns false and leaves the registration alone; a second removal also returns false.
TEST_F(ArchiveManagerTest, UnregisteringRemovesTheEntry)
{
    ASSERT_TRUE(registerSample());
    const FUID id = identifier(kId);
    const FUID other = identifier(kOtherId);
    EXPECT_FALSE(manager->unregisterArchive(String("qkz"), &id)); // another scheme
    EXPECT_FALSE(manager->unregisterArchive(String("qebsound"), &other));
    EXPECT_FALSE(manager->unregisterArchive(String("qebsound"), nullptr));
    EXPECT_TRUE(manager->containsHost(String(kId)));

    EXPECT_TRUE(manager->unregisterArchive(String("qebsound"), &id));
    EXPECT_FALSE(manager->containsHost(String(kId)));
    FNPath* file = url(std::string("qebsound://") + kId + "/a.txt");
    EXPECT_FALSE(native->exists(file));
    EXPECT_FALSE(manager->unregisterArchive(String("qebsound"), &id));
    // The identifier is free again.
    EXPECT_TRUE(registerSample("qkz"));
}

TEST_F(ArchiveManagerTest, RegistrationKeepsTheArchiveAlive)
{
    // An archive whose owner lets go while it is registered stays usable
    // until it is unregistered.
    FResourceArchive* owned = new FResourceArchive(path("test.qkz"));
    ASSERT_TRUE(owned->open());
    const FUID id = identifier(kOtherId);
    ASSERT_TRUE(manager->registerArchive(owned, String("qkz"), &id));
    // One reference from new and one from the registration. After the release below the manager
    // holds the last one.
    EXPECT_EQ(owned->getRefCount(), 2);
    owned->release();

    FNPath* file = url(std::string("qkz://") + kOtherId + "/a.txt");
    EXPECT_EQ(readEntry(native, file), "hello");
    // An iterator keeps its archive as well.
    FFileIterator* iterator = manager->newIterator(url(std::string("qkz://") + kOtherId, FPath::kFolder));
    ASSERT_NE(iterator, nullptr);
    // The iterator's own reference now keeps the archive open. The next item still has its full
    // URL, so iterating does not need the registry entry any more.
    EXPECT_TRUE(manager->unregisterArchive(String("qkz"), &id));
    FPath* item = iterator->next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(fullText(item), std::string("qkz://") + kOtherId + "/Sub");
    iterator->release(); // the archive's last reference
    EXPECT_FALSE(native->exists(file));
}

// Terminating gives back the manager's reference, 2 to 1, without closing the archive for its
// other holder. The new instance starts empty, so the same URL no longer resolves.
TEST_F(ArchiveManagerTest, TerminateReleasesTheArchives)
{
    ASSERT_TRUE(registerSample());
    EXPECT_EQ(archive->getRefCount(), 2);
    FArchiveManager::terminate();
    EXPECT_EQ(archive->getRefCount(), 1);
    manager = FArchiveManager::instance();
    EXPECT_FALSE(native->exists(url(std::string("qebsound://") + kId + "/a.txt")));
}

} // namespace
