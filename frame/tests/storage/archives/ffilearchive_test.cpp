/*
 * Exercises the general archive contract of FFileArchive through FResourceArchive objects:
 * look-up, listing, writing through the cache folder, removing, renaming, extracting, overlaying
 * outside files and the lifetime of entry streams. Each FileArchiveTest starts from the same
 * nine-record file, opened afresh in SetUp. An entry's content can come from three places, the
 * archive file, a cache copy made by the first write, or an outside file, and the tests tell them
 * apart by the stream's class and by the bytes read back. Many expected numbers follow from the
 * fixture's offsets and sizes, so a change to its records changes the figures in several tests.
 */
#include "frame/tests/base/progress/progresstesting.h"
#include "storage/archives/ffilearchive.h"

#include "base/files/fnfileiterator.h"
#include "base/streams/fmemorystream.h"
#include "base/time/cmtime.h"
#include "resourcetesting.h"
#include "storage/streams/ffilearchivesubstream.h"

#include <gtest/gtest.h>

using namespace ResourceTesting;

namespace
{

// A version 1 file: "Read.me" (first) and "READ.ME" in the root, the folder
// "Docs" with "a.txt" and the folder "Docs/Deep" with "b.txt", and an empty
// entry.
class FileArchiveTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        // The contents follow a header line of 25 bytes, so "first" lies at 25, "SECOND" at 25 + 5
        // = 30, "alpha" at 36 and "beta" at 41. A record of kind 9 opens a folder, 10 is a file;
        // the two end markers close "Deep" and then "Docs", which puts "empty.txt" back in the
        // root.
        bytes = archiveV1("firstSECONDalphabeta", {record(10, 25, 5, "Read.me"), record(10, 30, 6, "READ.ME"),
                                                   record(9, 0, 0, "Docs"), record(10, 36, 5, "a.txt"),
                                                   record(9, 0, 0, "Deep"), record(10, 41, 4, "b.txt"),
                                                   endMarker(), endMarker(), record(10, 25, 0, "empty.txt")});
        archive = openBytes(bytes, "skin.qkz");
        ASSERT_NE(archive, nullptr);
    }

    // What was written to skin.qkz, kept to show that changes to entries leave the archive file
    // itself alone.
    std::string bytes;
    // The open archive on that file. Tests that have to release an archive make one of their own.
    FResourceArchive* archive = nullptr;
};

// The second entry holds "SECOND", so "first" under all three spellings shows that "READ.ME"
// cannot be reached by path, not even by its exact name.
TEST_F(FileArchiveTest, LookupIgnoresCaseAndTheFirstAddedWins)
{
    for (const char* name : {"/Read.me", "/READ.ME", "/read.ME"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(readEntry(archive, name), "first");
    }
    // Blanks around a component are dropped too: " DEEP " finds "Deep".
    EXPECT_EQ(readEntry(archive, " /docs/ DEEP /B.txt"), "beta");
    FFileArchiveNode* node = archive->findNode(entry("/docs/deep", FPath::kFolder));
    ASSERT_NE(node, nullptr);
    FPath back;
    // The path made from a node carries the names as stored, not the lower-case spelling that was
    // looked up.
    archive->nodeToPath(node, back);
    EXPECT_EQ(utf8(back.getFolderPath()), "/Docs/");
    EXPECT_EQ(utf8(back.getName()), "Deep");
    EXPECT_TRUE(back.isFolder());
    EXPECT_EQ(archive->findNode(entry("/", FPath::kFolder)), archive->getRootNode());
    EXPECT_EQ(archive->findNode(entry("/Docs/nothing/b.txt")), nullptr);
}

TEST_F(FileArchiveTest, IteratorListsAFolderInOrder)
{
    // list() marks folders with a trailing slash. The order is that of the records: nothing is
    // sorted, and names that differ only in case both appear.
    EXPECT_EQ(list(archive, "/"), (std::vector<std::string>{"Read.me", "READ.ME", "Docs/", "empty.txt"}));
    // The iterator comes with a reference for the caller, given back by releaseRef below.
    FFileIterator* iterator = archive->newIterator(entry("/Docs", FPath::kFolder), false);
    ASSERT_NE(iterator, nullptr);
    // A fresh iterator stands on the first child.
    ASSERT_NE(iterator->current(), nullptr);
    EXPECT_EQ(utf8(iterator->current()->getName()), "a.txt");
    // The first next() answers the child that current() already showed, so a loop on next() alone
    // still starts with the first child.
    EXPECT_EQ(utf8(iterator->next()->getName()), "a.txt");
    FPath* deep = iterator->next();
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(utf8(deep->getFolderPath()), "/Docs/");
    EXPECT_TRUE(deep->isFolder());
    EXPECT_EQ(iterator->next(), nullptr);
    EXPECT_EQ(iterator->current(), nullptr);
    iterator->reset();
    EXPECT_EQ(utf8(iterator->next()->getName()), "a.txt");
    iterator->releaseRef();
    // A folder that does not exist gives null rather than an iterator without children, so callers
    // have to check for it.
    EXPECT_EQ(archive->newIterator(entry("/Nope", FPath::kFolder), false), nullptr);
    // The contract's own walk over the archive.
    int64 total = 0;
    // Folders are not counted: the five are both spellings of "Read.me", "a.txt", "b.txt" and
    // "empty.txt".
    EXPECT_EQ(archive->countFiles(entry("/", FPath::kFolder), false, true, &total), 5);
    // "/READ.ME" is looked up as "Read.me".
    EXPECT_EQ(total, 5 + 5 + 5 + 4 + 0);
}

TEST_F(FileArchiveTest, WritingCopiesToTheCacheOnce)
{
    // Mode 2 copies the entry to a native file and hands out a stream on that file, where mode 5
    // in later tests gives a stream inside the archive.
    FStream* first = archive->openFile(entry("/Docs/a.txt"), 2, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isA("FFileStream"));
    first->seek(0, 0);
    ASSERT_EQ(first->writeRaw("ALPHA", 5), 5);
    archive->closeFile(first);
    FFileArchiveNode* node = archive->findNode(entry("/Docs/a.txt"));
    // The state tells that the content no longer comes from the archive file; the reads and the
    // size below are answered from the copy.
    EXPECT_TRUE(node->hasState(FFileArchiveNode::kContentOutside));

    // The cache file lies in the archive's cache folder, below "~Cache".
    ASSERT_NE(archive->getCacheFolder(), nullptr);
    const std::string cache = utf8(
        [&]
        {
            Veltraxon::String text;
            archive->getCacheFolder()->getFullPath(text);
            return text;
        }());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(cache.rfind(at("temporary/~Cache/skin.qkz"), 0), 0u);
    // read() takes a path below the temporary folder, so the root and its slash are cut off. The
    // cache folder repeats the archive's own folders.
    EXPECT_EQ(read(cache.substr(root.size() + 1) + "/Docs/a.txt"), "ALPHA");

    // A second open reads and writes the cache file; no new copy is made.
    FStream* second = archive->openFile(entry("/docs/A.TXT"), 2, nullptr);
    ASSERT_NE(second, nullptr);
    // Origin 2 is the end of the file, so "!" is appended. A fresh copy from the archive would
    // give "alpha!" here.
    second->seek(0, 2);
    second->writeRaw("!", 1);
    archive->closeFile(second);
    EXPECT_EQ(readEntry(archive, "/Docs/a.txt"), "ALPHA!");
    EXPECT_EQ(archive->getFileSize(entry("/Docs/a.txt")), 6);
    EXPECT_EQ(read("skin.qkz"), bytes);

    CmTime modified, created;
    EXPECT_TRUE(archive->getFileDates(entry("/Docs/a.txt"), modified, created));
    EXPECT_TRUE(archive->getFileDates(entry("/Read.me"), modified, created));
    EXPECT_FALSE(archive->getFileDates(entry("/none"), modified, created));
}

TEST_F(FileArchiveTest, CacheFolderGoesWithTheArchive)
{
    auto* temporary = new FResourceArchive(path("skin.qkz"));
    ASSERT_TRUE(temporary->open());
    // The folder "new" does not exist yet and is made along with the entry.
    FStream* stream = temporary->createFile(entry("/new/made.txt"), 2, nullptr);
    ASSERT_NE(stream, nullptr);
    stream->writeRaw("made", 4);
    temporary->closeFile(stream);
    EXPECT_EQ(readEntry(temporary, "/new/made.txt"), "made");
    EXPECT_EQ(temporary->getFileSize(entry("/new/made.txt")), 4);
    Veltraxon::String text;
    temporary->getCacheFolder()->getFullPath(text);
    // The path is taken as text before the release, because the archive and its cache folder
    // object must not be asked afterwards.
    const std::string cache = utf8(text);
    EXPECT_TRUE(std::filesystem::exists(cache));
    // The last reference goes here, and the cache folder leaves the disk with the archive.
    temporary->releaseRef();
    EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(FileArchiveTest, ACacheFolderOfTheSameNameGetsANumber)
{
    // Made while the archive is already open and still avoided, so the cache folder's name is not
    // settled by open().
    std::filesystem::create_directories(at("temporary/~Cache/skin.qkz"));
    FStream* stream = archive->openFile(entry("/Read.me"), 2, nullptr);
    ASSERT_NE(stream, nullptr);
    archive->closeFile(stream);
    ASSERT_NE(archive->getCacheFolder(), nullptr);
    // The number goes before the extension: "skin.qkz" becomes "skin-01.qkz".
    EXPECT_EQ(utf8(archive->getCacheFolder()->getName()), "skin-01.qkz");
    // The folder that was there stays.
    EXPECT_TRUE(onDisk("temporary/~Cache/skin.qkz"));
}

TEST_F(FileArchiveTest, RemovedEntriesAreListedButCannotBeOpened)
{
    // Removal marks the node instead of taking it out of the tree: exists and openFile fail, yet
    // the folder's listing still has the name.
    ASSERT_TRUE(archive->removeFile(entry("/Docs/a.txt")));
    EXPECT_FALSE(archive->exists(entry("/Docs/a.txt")));
    EXPECT_EQ(readEntry(archive, "/Docs/a.txt"), std::nullopt);
    EXPECT_EQ(archive->openFile(entry("/Docs/a.txt"), 2, nullptr), nullptr);
    EXPECT_EQ(list(archive, "/Docs"), (std::vector<std::string>{"a.txt", "Deep/"}));
    // Removing an entry twice is no error, but a removed entry can be neither renamed nor created
    // anew.
    EXPECT_TRUE(archive->removeFile(entry("/Docs/a.txt")));
    EXPECT_FALSE(archive->rename(entry("/Docs/a.txt"), u"b.txt"));
    EXPECT_EQ(archive->createFile(entry("/Docs/a.txt"), 2, nullptr), nullptr);
    EXPECT_FALSE(archive->removeFile(entry("/Docs/none.txt")));

    // A rewritten entry loses its cache file when removed.
    FStream* stream = archive->openFile(entry("/Read.me"), 2, nullptr);
    ASSERT_NE(stream, nullptr);
    archive->closeFile(stream);
    Veltraxon::String text;
    archive->getCacheFolder()->getFullPath(text);
    const std::string cacheFile = utf8(text) + "/Read.me";
    EXPECT_TRUE(std::filesystem::exists(cacheFile));
    EXPECT_TRUE(archive->removeFile(entry("/Read.me")));
    EXPECT_FALSE(std::filesystem::exists(cacheFile));
}

TEST_F(FileArchiveTest, EmptyEntryCannotBeOpened)
{
    EXPECT_TRUE(archive->exists(entry("/empty.txt")));
    // The answer is nullopt, not an empty string: a record of size 0 exists but gives no stream.
    EXPECT_EQ(readEntry(archive, "/empty.txt"), std::nullopt);
}

TEST_F(FileArchiveTest, RenamingTakesOnlyPlainNames)
{
    EXPECT_TRUE(archive->rename(entry("/Docs/a.txt"), u"renamed.txt"));
    // Only the name changed; the content is still found in the archive.
    EXPECT_EQ(readEntry(archive, "/Docs/renamed.txt"), "alpha");
    EXPECT_FALSE(archive->exists(entry("/Docs/a.txt")));
    // The empty name, the two dot names and both kinds of slash: none of them names one entry
    // within the same folder.
    for (const char16* name : {u"", u".", u"..", u"x/y", u"x\\y"})
        EXPECT_FALSE(archive->rename(entry("/Docs/renamed.txt"), name));
    EXPECT_FALSE(archive->rename(entry("/", FPath::kFolder), u"root"));
    EXPECT_FALSE(archive->rename(entry("/none"), u"x"));
}

TEST_F(FileArchiveTest, EntryNamesMustBePlainComponents)
{
    struct Case
    {
        const char16* name;
        bool valid;
    };
    // Only "." and ".." are special among the dot names, so "..." and ".hidden" pass.
    for (const Case& one : {Case{u"a.txt", true}, Case{u".hidden", true}, Case{u"...", true},
                            Case{u"caf\u00e9", true}, Case{u"", false}, Case{u".", false}, Case{u"..", false},
                            Case{u"a/b", false}, Case{u"/", false}, Case{u"a\\b", false}})
    {
        SCOPED_TRACE(utf8(Veltraxon::String(one.name)));
        EXPECT_EQ(FFileArchive::isValidEntryName(Veltraxon::String(one.name)), one.valid);
    }
    // Paths that would leave the cache folder make no entry.
    EXPECT_EQ(archive->createFile(entry("/../../escape.txt"), 2, nullptr), nullptr);
    EXPECT_EQ(archive->createFile(entry("/Docs/../x.txt"), 2, nullptr), nullptr);
    EXPECT_EQ(archive->createFile(entry("/a\\..\\..\\x.txt"), 2, nullptr), nullptr);
    // setEntryFile can make missing nodes, as "/More/b.txt" shows in a later test, so it has to
    // refuse the same paths as createFile.
    EXPECT_FALSE(archive->setEntryFile(entry("/../x.txt"), path("x")));
    // The listing is as it was: a refused path leaves no half-made folders in the tree.
    EXPECT_EQ(list(archive, "/"), (std::vector<std::string>{"Read.me", "READ.ME", "Docs/", "empty.txt"}));
    EXPECT_FALSE(onDisk("escape.txt"));
}

TEST_F(FileArchiveTest, ExtractAllMakesTheFoldersAndReportsBytes)
{
    // An empty entry cannot be opened; removed, it is no longer extracted.
    ASSERT_TRUE(archive->removeFile(entry("/empty.txt")));
    std::filesystem::create_directories(at("out"));
    RecordingHook hook;
    bool outerFlag = false;
    // The extraction works with a flag of its own in the hook; the last check on the hook wants
    // this outer one put back.
    hook.setCancelFlag(&outerFlag);
    ASSERT_TRUE(archive->extractAll(path("out", FPath::kFolder), &hook));
    EXPECT_EQ(read("out/Read.me"), "first");
    EXPECT_EQ(read("out/Docs/a.txt"), "alpha");
    EXPECT_EQ(read("out/Docs/Deep/b.txt"), "beta");
    // The shadowed "READ.ME" is looked up as "Read.me".
    EXPECT_EQ(read("out/READ.ME"), "first");
    EXPECT_EQ(hook.getScale(), 1);
    ASSERT_FALSE(hook.maximums.empty());
    // The maximum adds up the sizes in the records, 20 bytes with the 6 of "READ.ME". The progress
    // below ends at 19, because what is copied under that name is the five bytes of "Read.me".
    EXPECT_EQ(hook.maximums.front(), 5 + 6 + 5 + 4);
    EXPECT_EQ(hook.values.front(), 0);
    // The files' bytes add up on the outer display; its range and text are
    // set only by the extraction itself.
    EXPECT_EQ(hook.getProgress(), 5 + 5 + 5 + 4);
    EXPECT_EQ(hook.maximums.size(), 1u);
    EXPECT_EQ(hook.texts.front(), "");
    EXPECT_NE(std::find(hook.texts.begin(), hook.texts.end(), "b.txt"), hook.texts.end());
    EXPECT_EQ(hook.begins, hook.ends);
    EXPECT_EQ(hook.getCancelFlag(), &outerFlag);

    // One folder of the archive into a folder of its name.
    std::filesystem::create_directories(at("part"));
    ASSERT_TRUE(
        archive->extractFolder(entry("/Docs/Deep", FPath::kFolder), path("part", FPath::kFolder), nullptr));
    EXPECT_EQ(read("part/Deep/b.txt"), "beta");
    // A file asked for as a folder fails, and so does a folder whose path is marked as a file.
    EXPECT_FALSE(
        archive->extractFolder(entry("/Docs/a.txt", FPath::kFolder), path("part", FPath::kFolder), nullptr));
    EXPECT_FALSE(archive->extractFolder(entry("/Docs", FPath::kFile), path("part", FPath::kFolder), nullptr));
    EXPECT_TRUE(archive->extractFile(entry("/Docs/a.txt"), path("part", FPath::kFolder), nullptr));
    EXPECT_EQ(read("part/a.txt"), "alpha");
}

TEST_F(FileArchiveTest, ExtractionDoesNotFollowALinkedFolder)
{
    std::filesystem::create_directories(at("out"));
    std::filesystem::create_directories(at("elsewhere"));
    // The link stands where the extraction would make "Docs"; following it would put "a.txt" into
    // "elsewhere", outside the chosen folder.
    std::filesystem::create_directory_symlink(at("elsewhere"), at("out/Docs"));
    EXPECT_FALSE(archive->extractAll(path("out", FPath::kFolder), nullptr));
    EXPECT_TRUE(std::filesystem::is_empty(at("elsewhere")));
}

TEST_F(FileArchiveTest, CancelledExtractionEndsWithTrue)
{
    // Raises the cancel flag at the first text that is not empty. An extraction first sets an
    // empty text and then file names, so this happens when the first file is announced. The flag
    // pointer is null unless the extraction has put one in.
    class CancellingHook : public ProgressTesting::DisplayedProgressHook
    {
    public:
        void setText(const char16* text) override
        {
            if (text && *text && getCancelFlag()) *getCancelFlag() = true;
        }
    } hook;
    std::filesystem::create_directories(at("out"));
    // A cancelled extraction answers true, so a caller that must know whether all files are there
    // cannot go by the result alone.
    EXPECT_TRUE(archive->extractAll(path("out", FPath::kFolder), &hook));
    EXPECT_FALSE(onDisk("out/Docs/Deep/b.txt"));
    // The hook came without a flag, so null is what has to be put back.
    EXPECT_EQ(hook.getCancelFlag(), nullptr);
}

TEST_F(FileArchiveTest, ExtractionNeedsNativeFolderAndExistingEntries)
{
    EXPECT_FALSE(archive->extractAll(nullptr, nullptr));
    EXPECT_FALSE(archive->extractFile(entry("/none.txt"), path("", FPath::kFolder), nullptr));
    EXPECT_FALSE(archive->extractFolder(entry("/none", FPath::kFolder), path("", FPath::kFolder), nullptr));
}

TEST_F(ArchiveTest, LargeTotalsAreScaledByPowersOfTen)
{
    // An entry that claims 3000000000 bytes (more than the file has).
    const std::string directory = record(2, 25, 3000000000LL, "huge.bin", 3);
    const std::string bytes = kHeader + "abc" + directory + trailerV2("", directory.size(), 1, "QKZ3");
    FResourceArchive* archive = openBytes(bytes);
    ASSERT_NE(archive, nullptr);
    std::filesystem::create_directories(at("out"));
    RecordingHook hook;
    EXPECT_FALSE(archive->extractAll(path("out", FPath::kFolder), &hook));
    EXPECT_EQ(hook.getScale(), 10);
    ASSERT_FALSE(hook.maximums.empty());
    // 3000000000 is more than an int32 holds (2147483647), so the total is divided by 10 once:
    // 300000000 at scale 10.
    EXPECT_EQ(hook.maximums.front(), 300000000);
    EXPECT_FALSE(onDisk("out/huge.bin"));
}

TEST_F(FileArchiveTest, OverlayFolderMapsFilesOntoEntries)
{
    // The overlay is the folder "skin", beside "skin.qkz" and named like it without the extension.
    write("skin/Docs/a.txt", "overlaid");
    write("skin/Extra/new.txt", "added");
    // With false, files are laid only over entries that exist; with true, below, the others get
    // new nodes, their folders included.
    EXPECT_TRUE(archive->mapOverlayFolder(false));
    EXPECT_EQ(readEntry(archive, "/Docs/a.txt"), "overlaid");
    EXPECT_FALSE(archive->exists(entry("/Extra/new.txt")));
    EXPECT_EQ(archive->getFileSize(entry("/Docs/a.txt")), 8);

    EXPECT_TRUE(archive->mapOverlayFolder(true));
    EXPECT_EQ(readEntry(archive, "/Extra/new.txt"), "added");
    FFileArchiveNode* folder = archive->findNode(entry("/Extra", FPath::kFolder));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isFolder());
    // The outside file opens through the native file system.
    FStream* stream = archive->openFile(entry("/Docs/a.txt"), 5, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isA("FFileStream"));
    archive->closeFile(stream);
}

TEST_F(ArchiveTest, OverlayNeedsTheFolderAndAPath)
{
    // No folder "lonely" stands beside this archive, so there is nothing to map.
    FResourceArchive* archive = openBytes(archiveV1("x", {record(10, 25, 1, "x")}), "lonely.qkz");
    ASSERT_NE(archive, nullptr);
    EXPECT_FALSE(archive->mapOverlayFolder(true));
    auto* memory = new FMemoryStream;
    FResourceArchive* onStream = keep(new FResourceArchive(memory));
    // The archive holds the stream by a reference of its own, so the test can give up its one at
    // once.
    memory->releaseRef();
    EXPECT_FALSE(onStream->mapOverlayFolder(true));
}

TEST_F(FileArchiveTest, EntryFileReplacesTheContent)
{
    write("outside.txt", "from outside");
    EXPECT_TRUE(archive->setEntryFile(entry("/Docs/a.txt"), path("outside.txt")));
    EXPECT_EQ(readEntry(archive, "/Docs/a.txt"), "from outside");
    // An unknown path gets both its folder and its entry made.
    EXPECT_TRUE(archive->setEntryFile(entry("/More/b.txt"), path("outside.txt")));
    EXPECT_EQ(readEntry(archive, "/More/b.txt"), "from outside");
    // A folder cannot take the content of a file, however the path is marked.
    EXPECT_FALSE(archive->setEntryFile(entry("/Docs", FPath::kFolder), path("outside.txt")));
    EXPECT_FALSE(archive->setEntryFile(entry("/Docs", FPath::kFile), path("outside.txt")));
}

TEST_F(FileArchiveTest, OwnHandlesAreCounted)
{
    auto* own = new FResourceArchive(path("skin.qkz"));
    ASSERT_TRUE(own->open());
    // Set before the first openFile, as the flag decides which kind of stream an entry is given.
    own->setFlags(FFileArchive::kOwnHandles);
    FStream* first = own->openFile(entry("/Read.me"), 5, nullptr);
    FStream* second = own->openFile(entry("/Docs/a.txt"), 5, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isA("FFileArchiveSubStream"));
    EXPECT_EQ(own->getOpenEntryStreams(), 2);
    char a[3] = {}, b[3] = {};
    // The reads alternate, so a file position shared by the two streams would show as wrong bytes
    // in the second.
    EXPECT_EQ(first->readRaw(a, 2), 2);
    EXPECT_EQ(second->readRaw(b, 2), 2);
    EXPECT_EQ(std::string(a), "fi");
    EXPECT_EQ(std::string(b), "al");
    EXPECT_EQ(own->getStreamSize(first), 5);
    own->closeFile(first);
    EXPECT_EQ(own->getOpenEntryStreams(), 1);
    own->closeFile(second);
    EXPECT_EQ(own->getOpenEntryStreams(), 0);
    own->releaseRef();
}

// An entry stream on a handle of its own holds its archive: closed and let
// go by its owner meanwhile, the archive lives on until the stream goes, and
// the stream reads its entry whole.
TEST_F(FileArchiveTest, AnOwnHandleEntryStreamOutlivingItsArchivesReleaseReadsItsEntry)
{
    auto* own = new FResourceArchive(path("skin.qkz"));
    ASSERT_TRUE(own->open());
    own->setFlags(FFileArchive::kOwnHandles);
    FStream* stream = own->openFile(entry("/Read.me"), 5, nullptr);
    ASSERT_NE(stream, nullptr);
    FStream* copy = static_cast<FStream*>(stream->clone());
    ASSERT_NE(copy, nullptr);
    // Closing succeeds although two entry streams are still out.
    EXPECT_TRUE(own->close());
    own->releaseRef();
    for (FStream* each : {stream, copy})
    {
        char buffer[8] = {};
        // Eight bytes are asked for and five come, as the entry ends there. The zeros left in the
        // buffer end the string.
        EXPECT_EQ(each->readRaw(buffer, sizeof(buffer)), 5);
        EXPECT_EQ(std::string(buffer), "first");
        each->releaseRef();
    }
}

TEST_F(FileArchiveTest, SharedEntryStreamOutlivingTheArchiveReadsNothing)
{
    FStream* stream = archive->openFile(entry("/Read.me"), 5, nullptr);
    ASSERT_NE(stream, nullptr);
    // Without kOwnHandles the stream is a proxy that depends on the open archive, which is why
    // closing ends its reading.
    EXPECT_TRUE(stream->isA("FStreamProxy"));
    EXPECT_EQ(archive->getStreamSize(stream), 5);
    EXPECT_TRUE(archive->close());
    char buffer[8];
    EXPECT_LE(stream->readRaw(buffer, sizeof(buffer)), 0);
    // The reference is still the caller's to give back, even with the archive closed.
    stream->releaseRef();
}

TEST_F(FileArchiveTest, NodesCompareByKindAndName)
{
    FResourceEntry folder(FResourceEntry::kFolder), file(FResourceEntry::kFile), other(FResourceEntry::kFile);
    folder.setName(u"zeta");
    file.setName(u"Alpha");
    other.setName(u"ALPHA");
    EXPECT_TRUE(file.isEqual(&other));
    EXPECT_EQ(file.compare(&other), 0);
    // Folders come before files whatever they are called: "zeta" sorts ahead of "Alpha".
    EXPECT_EQ(folder.compare(&file), -1);
    EXPECT_EQ(file.compare(&folder), 1);
    other.setName(u"beta");
    EXPECT_EQ(file.compare(&other), -1);
    EXPECT_EQ(other.compare(&file), 1);
    // The same name in another kind, or in an object of another class such as a path, does not
    // make two nodes equal.
    folder.setName(u"alpha");
    EXPECT_FALSE(folder.isEqual(&file));
    FPath notANode(u"Alpha", u"/", FPath::kFile);
    EXPECT_FALSE(file.isEqual(&notANode));
}

TEST(FileArchiveLocalHookTest, MovesTheOuterDisplayFromItsValue)
{
    ProgressTesting::DisplayedProgressHook outer;
    outer.setMinimum(0);
    outer.setMaximum(1000);
    outer.setProgress(300);
    outer.setScale(10);
    UFileArchiveLocalHook local(&outer);
    // The range set here stays local. Progress is added to the value the outer hook had at the
    // start: 300 + 25 = 325.
    local.setMinimum(5);
    local.setMaximum(50);
    local.setText(u"ignored");
    local.setProgress(25);
    EXPECT_EQ(outer.getProgress(), 325);
    EXPECT_EQ(local.getProgress(), 25);
    EXPECT_EQ(outer.getMinimum(), 0);
    EXPECT_EQ(outer.getMaximum(), 1000);
    EXPECT_EQ(local.getScale(), 10);
    bool flag = true;
    outer.setCancelFlag(&flag);
    EXPECT_TRUE(local.isCanceled());
    // Both move by the same step: the local hook from 25 to 30, the outer one from 325 to 330.
    local.advance(5);
    EXPECT_EQ(outer.getProgress(), 330);
}

} // namespace
