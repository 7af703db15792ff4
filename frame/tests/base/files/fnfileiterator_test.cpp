/*
 * Runs a folder iterator and a recursive folder walker against real files in a temporary folder
 * and compares what they hand out with a direct readdir() listing or with fixed names. The fixture
 * makes the files, folders, pipes and links; drain() and walk() then pull entries with next()
 * until it returns null and turn them into plain strings. Where order matters it is read from the
 * disk first, because readdir() promises none. Reference counts are checked on the way, since
 * iterators and walkers hold on to folder objects that a test may hold too. Some tests reach the
 * iterator through its host interface or through the file system object instead of building it
 * directly.
 */
#include "base/files/fnfileiterator.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

// Casts each 16-bit unit to one byte, which is exact for the ASCII names used in these tests. A
// test with other characters in its names would need a real conversion here.
std::string utf8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    std::string result;
    for (int32 i = 0; i < copy.length(); ++i)
        result += static_cast<char>(copy.getChar16(i));
    return result;
}

// Widens byte by byte, so the text has to be ASCII. That goes for the path of the temporary folder
// too, as it is part of what the tests pass in.
std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A fresh folder under $TMPDIR with the standard folders pointed into it.
class DiskTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes GoogleTest leave out the test body, so no test goes on with
    // an empty root and makes its files directly under "/".
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
    }
    void TearDown() override { environment.restore(); }

    std::string at(const std::string& relative) const { return root + "/" + relative; }
    void makeFile(const std::string& relative, const std::string& content = "") const
    {
        // The stream is a temporary: the file is written and closed by the end of this statement,
        // so a listing or size taken afterwards sees the full content. An existing file of that
        // name is emptied first.
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    // ASSERT_EQ returns from this helper and not from the test. A failed mkdir() marks the test as
    // failed, but its body runs on.
    void makeFolder(const std::string& relative) const { ASSERT_EQ(mkdir(at(relative).c_str(), 0700), 0); }
    // The target comes first and is stored as it stands. A relative target is resolved from the
    // folder that holds the link: ".." in A/B/up means A, not the parent of the root.
    void makeLink(const std::string& target, const std::string& relative) const
    {
        ASSERT_EQ(symlink(target.c_str(), at(relative).c_str()), 0);
    }

    // A new native folder path (the caller's reference).
    FNPath* folderPath(const std::string& relative) const
    {
        // An empty name means the root itself. The path is built from text alone and need not
        // exist, which the tests with a missing folder rely on.
        return new FNPath(widen(relative.empty() ? root : at(relative)).c_str(), FPath::kFolder);
    }

    // The names of a folder as the file system lists them, without "." and "..".
    std::vector<std::string> listingOrder(const std::string& relative) const
    {
        // The order is left as readdir() gives it, because it is the reference for the iterator's
        // own order. The folder must not change between this listing and the iterator's.
        std::vector<std::string> names;
        DIR* folder = opendir(relative.empty() ? root.c_str() : at(relative).c_str());
        while (const dirent* entry = readdir(folder))
        {
            // Copied at once, since the next readdir() call may overwrite the entry.
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
        return names;
    }

    // Starts at the iterator's present position and leaves it at the end, so a second call gives
    // an empty list unless reset() comes between. Just the names are kept, not the entries.
    static std::vector<std::string> drain(FNFileIterator& iterator)
    {
        std::vector<std::string> names;
        while (FPath* entry = iterator.next())
            names.push_back(utf8(entry->getName()));
        return names;
    }

    // Members are destroyed in reverse order, so the environment goes before the temporary folder
    // that its variables point into.
    QuivraTesting::TempFolder temp{"fnfileiterator"};
    std::string root;
    QuivraTesting::ScopedEnvironment environment;
};

using FNFileIteratorTest = DiskTest;

TEST_F(FNFileIteratorTest, YieldsFilesInTheFileSystemsOrderWithoutPipesOrDots)
{
    makeFile("a", "1");
    makeFile("b", "22");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);

    FNPath* folder = folderPath("");
    FNFileIterator iterator(folder, false);
    // The iterator holds a reference of its own, so the test can give up its reference right after
    // the construction.
    folder->releaseRef();

    std::vector<std::string> expected = listingOrder("");
    // readdir() lists the pipe, the iterator must not. Taking it out leaves the other names in
    // their order, which is compared as well.
    expected.erase(std::remove(expected.begin(), expected.end(), "pipe"), expected.end());
    EXPECT_EQ(drain(iterator), expected);
    // Keeps the comparison above from passing with two empty lists.
    EXPECT_EQ(expected.size(), 2u);
}

TEST_F(FNFileIteratorTest, EntriesCarryKindSizeFolderAndVisibility)
{
    makeFile("file.txt", "hello");
    makeFolder("folder");
    makeLink("missing", "dangling");
    makeLink("folder", "folderLink");
    makeLink("file.txt", "fileLink");
    makeFile(".profile");

    FNPath* folder = folderPath("");
    // With true, a link takes the kind of what it leads to: folderLink counts as a folder, and
    // fileLink as a file with the 5 bytes of "hello". The dangling link leads nowhere and stays a
    // link.
    FNFileIterator iterator(folder, true);
    // Kind, size and visibility by name, because the order of the entries is not known in advance.
    std::map<std::string, std::tuple<int16, int32, bool>> seen;
    while (FPath* entry = iterator.next())
    {
        ASSERT_TRUE(entry->isA("FNPath"));
        auto* native = static_cast<FNPath*>(entry);
        // The folder part of an entry's path ends with a slash.
        EXPECT_TRUE(native->getFolderPath() == widen(root + "/").c_str());
        seen[utf8(entry->getName())] = {entry->getKind(), native->getSize(), entry->isVisible()};
    }
    folder->releaseRef();

    // Has to come before the lookups: operator[] adds a default tuple for a name that is not
    // there, which would hide a missing entry.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen["file.txt"], std::make_tuple(int16(FPath::kFile), 5, true));
    EXPECT_EQ(std::get<0>(seen["folder"]), FPath::kFolder);
    EXPECT_EQ(std::get<0>(seen["dangling"]), FPath::kLink);
    EXPECT_EQ(std::get<0>(seen["folderLink"]), FPath::kFolder);
    EXPECT_EQ(seen["fileLink"], std::make_tuple(int16(FPath::kFile), 5, true));
    EXPECT_FALSE(std::get<2>(seen[".profile"]));
}

// The size is held in 32 bits. The file is 4294967296 + 5 = 4294967301 bytes long, and the low 32
// bits of that are 5.
TEST_F(FNFileIteratorTest, SizeKeepsTheLowThirtyTwoBits)
{
    makeFile("big");
    // Sparse: no data blocks are written.
    if (truncate(at("big").c_str(), (int64(1) << 32) + 5) != 0) GTEST_SKIP() << "no large files here";
    FNPath* folder = folderPath("");
    FNFileIterator iterator(folder, false);
    folder->releaseRef();
    FPath* entry = iterator.next();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(static_cast<FNPath*>(entry)->getSize(), 5);
}

// The bytes 0xff and 0xfe do not occur in UTF-8, so the second name has no 16-bit form. The
// iterator has to go on past it, wherever it stands in the listing, and still deliver "good".
TEST_F(FNFileIteratorTest, NameThatIsNoUtf8IsPassedOver)
{
    makeFile("good");
    if (!std::ofstream(at("bad\xff\xfe"))) GTEST_SKIP() << "the file system refuses such names";
    FNPath* folder = folderPath("");
    FNFileIterator iterator(folder, false);
    folder->releaseRef();
    EXPECT_EQ(drain(iterator), std::vector<std::string>{"good"});
}

TEST_F(FNFileIteratorTest, LinkToAPipeIsPassedOver)
{
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    std::set<std::string> files;
    // The link is made between the first file and the other eleven. The listing order is up to the
    // file system, but with this many files some are likely to come behind the link.
    for (int i = 0; i < 12; ++i)
    {
        std::string name = "file" + std::to_string(i);
        makeFile(name);
        files.insert(name);
        if (i == 0) makeLink("pipe", "pipeLink");
    }
    std::vector<std::string> order = listingOrder("");
    auto link = std::find(order.begin(), order.end(), "pipeLink");
    ASSERT_NE(link, order.end());

    FNPath* folder = folderPath("");
    FNFileIterator iterator(folder, false);
    folder->releaseRef();
    std::vector<std::string> names = drain(iterator);
    // Compared as sets, so nothing is said about the order of the files listed in front of the
    // link.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), files);
    // The files listed behind the link come out in their order.
    std::vector<std::string> behind;
    // With a listing of file3, pipeLink, file0, pipe, file7 this collects file0 and file7, and
    // those two must be the last names the iterator gave. The lookup in files drops the pipe.
    for (auto it = link + 1; it != order.end(); ++it)
        if (files.count(*it)) behind.push_back(*it);
    // Must hold before the next line, where names.end() - behind.size() would otherwise point in
    // front of the first name.
    ASSERT_GE(names.size(), behind.size());
    EXPECT_TRUE(std::equal(behind.begin(), behind.end(), names.end() - behind.size()));
}

TEST_F(FNFileIteratorTest, ExtensionsComeFromTheName)
{
    // A registered type whose DOS extension differs from the name's.
    static FFileType longType(u"Long Type", nullptr, u"qvl", u"qvlong");
    // Nothing here takes the type out again, so the flag keeps a repeated run in the same process
    // from registering it twice. The type is static for the same reason: it lasts as long as the
    // process.
    static bool registered = false;
    if (!registered) FFileType::registerFileType(&longType);
    registered = true;

    makeFile("Song.WAV");
    makeFile("take.QVLONG");
    makeFile(".profile");
    makeFolder("My.Folder");
    makeFile("My.Folder/README");

    struct Case
    {
        const char* folder;
        const char* name;
        const char16* unixType; // null: not taken from the name
        const char16* dosType;
        bool hidden;
    };
    // Upper case in the name comes out as lower case. "take.QVLONG" finds the registered type,
    // whose DOS extension is the shorter qvl. For ".profile" all that follows the dot counts as
    // extension, and README must not pick up "folder" from the name of the folder it lies in.
    const Case cases[] = {
        {"", "Song.WAV", u"wav", u"wav", false},
        {"", "take.QVLONG", u"qvlong", u"qvl", false},
        {"", ".profile", u"profile", nullptr, true},
        {"My.Folder", "README", nullptr, nullptr, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        FNPath* folder = folderPath(test.folder);
        FNFileIterator iterator(folder, false);
        folder->releaseRef();
        FPath* found = nullptr;
        while (FPath* entry = iterator.next())
            if (utf8(entry->getName()) == test.name)
            {
                // Stops without another next() call, so the entry is still the iterator's latest
                // one while it is checked below.
                found = entry;
                break;
            }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->isVisible(), !test.hidden);
        const FFileType& type = found->peekFileType();
        if (test.unixType)
            EXPECT_TRUE(type.getUnixType() == test.unixType);
        else
        {
            // README has no extension, so this rules out the wrong values that could come from the
            // other names in the table.
            EXPECT_FALSE(type.getUnixType() == u"folder");
            EXPECT_FALSE(type.getUnixType() == u"profile");
        }
        if (test.dosType)
            EXPECT_TRUE(type.getDosType() == test.dosType);
        else
        {
            EXPECT_FALSE(type.getDosType() == u"folder");
            EXPECT_FALSE(type.getDosType() == u"profile");
        }
    }
}

TEST_F(FNFileIteratorTest, CurrentStaysNextMovesResetReplaysTheListing)
{
    makeFile("a");
    makeFile("b");
    FNPath* folder = folderPath("");
    FNFileIterator iterator(folder, false);
    folder->releaseRef();

    // current() works before any next() call and shows the first entry. next() returns that same
    // entry and then moves on, so the two agree once.
    FPath* first = iterator.current();
    ASSERT_NE(first, nullptr);
    // Kept as text because it is compared after the iterator has moved on and again after the
    // reset.
    std::string firstName = utf8(first->getName());
    EXPECT_EQ(utf8(iterator.current()->getName()), firstName);
    EXPECT_EQ(utf8(iterator.next()->getName()), firstName);
    std::string secondName = utf8(iterator.current()->getName());
    EXPECT_NE(secondName, firstName);
    EXPECT_EQ(utf8(iterator.next()->getName()), secondName);
    EXPECT_EQ(iterator.current(), nullptr);
    EXPECT_EQ(iterator.next(), nullptr);
    EXPECT_EQ(iterator.current(), nullptr);

    // The folder is not read again: a new file is not seen, a removed one is
    // passed over.
    makeFile("c");
    ASSERT_EQ(unlink(at(secondName).c_str()), 0);
    iterator.reset();
    EXPECT_EQ(drain(iterator), std::vector<std::string>{firstName});
}

TEST_F(FNFileIteratorTest, CopyKeepsPositionAndListing)
{
    makeFile("a");
    makeFile("b");
    FNPath* folder = folderPath("");
    FNFileIterator iterator(folder, true);
    // Moves off the start, so a copy that began again at the first entry would be noticed.
    iterator.next();
    auto* copy = static_cast<FNFileIterator*>(iterator.clone());
    // One reference each for the test, the iterator and its copy.
    EXPECT_EQ(folder->getRefCount(), 3);
    folder->releaseRef();
    EXPECT_TRUE(copy->getResolveAliases());
    EXPECT_EQ(copy->getFolder(), iterator.getFolder());
    ASSERT_NE(copy->current(), nullptr);
    // The two iterators show the same name through separate entry objects, so moving one leaves
    // the entry of the other alone.
    EXPECT_NE(copy->current(), iterator.current());
    EXPECT_EQ(utf8(copy->current()->getName()), utf8(iterator.current()->getName()));
    EXPECT_EQ(drain(*copy), drain(iterator));
    // clone() gives a new object that belongs to the caller.
    delete copy;
}

TEST_F(FNFileIteratorTest, MissingFolderOrNoFolderYieldsNothing)
{
    FNPath* folder = folderPath("missing");
    FNFileIterator iterator(folder, false);
    folder->releaseRef();
    EXPECT_EQ(iterator.current(), nullptr);
    EXPECT_EQ(iterator.next(), nullptr);

    FNFileIterator empty;
    EXPECT_EQ(empty.getFolder(), nullptr);
    EXPECT_EQ(empty.next(), nullptr);
    EXPECT_FALSE(empty.getResolveAliases());
}

TEST_F(FNFileIteratorTest, InterfaceTakesOnlyNativePaths)
{
    makeFile("a");
    // Runs first so that getInstance() can find the class by its interface id.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(Veltraxon::IFileIterator::iid);
    ASSERT_NE(unknown, nullptr);
    auto* face = static_cast<Veltraxon::IFileIterator*>(unknown);
    EXPECT_EQ(face->next(), nullptr);

    // A plain FPath is refused even though it names an existing folder. The refused calls leave
    // the iterator without a folder, so next() still gives null.
    FPath plain(widen(root + "/").c_str(), FPath::kFolder);
    EXPECT_EQ(face->setFolder(plain.getInterface(), false), 2);
    EXPECT_EQ(face->setFolder(nullptr, false), 2);
    EXPECT_EQ(face->next(), nullptr);

    FNPath* folder = folderPath("");
    EXPECT_EQ(face->setFolder(folder->getInterface(), false), Veltraxon::kResultOk);
    // One reference for the test and one that the iterator took in setFolder().
    EXPECT_EQ(folder->getRefCount(), 2);
    Veltraxon::IPath2* entry = face->next();
    ASSERT_NE(entry, nullptr);
    char16 name[64] = {};
    EXPECT_EQ(entry->getName(name), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(name), u"a");
    EXPECT_EQ(face->next(), nullptr);
    EXPECT_EQ(face->reset(), Veltraxon::kResultOk);
    EXPECT_NE(face->next(), nullptr);

    // The object behind the face answers the face again.
    void* again = nullptr;
    EXPECT_EQ(face->queryInterface(Veltraxon::IFileIterator::iid, &again), Veltraxon::kResultOk);
    EXPECT_EQ(again, face);
    // Gives back the reference that queryInterface() added; the one from getInstance() remains.
    face->release();
    CmObject* object = CmObject::castFromUnknown(face, "FNFileIterator");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isA("FFileIterator"));
    // Drops the last reference and with it the iterator's hold on the folder. The count of 1 that
    // follows also shows that castFromUnknown() added no reference.
    face->release();
    EXPECT_EQ(folder->getRefCount(), 1);
    folder->releaseRef();
}

TEST_F(FNFileIteratorTest, NativeFileSystemHandsOutIterators)
{
    makeFile("a");
    FNFileSystem* system = FNFileSystem::instance();
    ASSERT_NE(system, nullptr);
    FNPath* folder = folderPath("");
    // The new iterator belongs to the caller, who deletes it.
    FFileIterator* iterator = system->newIterator(folder, true);
    folder->releaseRef();
    ASSERT_NE(iterator, nullptr);
    ASSERT_NE(iterator->next(), nullptr);
    EXPECT_EQ(iterator->next(), nullptr);
    delete iterator;
}

using FNFolderWalkerTest = DiskTest;

std::vector<std::string> walk(FNFolderWalker& walker, const std::string& root)
{
    std::vector<std::string> paths;
    // A walk that does not end fails instead of hanging.
    while (FPath* entry = paths.size() < 1000 ? walker.next() : nullptr)
    {
        Veltraxon::String full;
        entry->getFullPath(full);
        std::string text = utf8(full);
        // Cuts off the root and its slash: "/tmp/t/A/x" with the root "/tmp/t" becomes "A/x". This
        // needs paths that begin with the root exactly as it was passed in, with no links
        // resolved.
        paths.push_back(text.substr(root.size() + 1));
    }
    return paths;
}

// The entries of one folder all come out before a sub-folder is entered. If A lists x, B, C, the
// walk gives A/x, A/B, A/C, then A/C/z and last A/B/y.
TEST_F(FNFolderWalkerTest, WalksDepthFirstWithLaterSubFoldersFirst)
{
    makeFolder("A");
    makeFile("A/x");
    makeFolder("A/B");
    makeFile("A/B/y");
    makeFolder("A/C");
    makeFile("A/C/z");

    std::vector<std::string> order = listingOrder("A");
    std::vector<std::string> expected;
    for (const std::string& name : order)
        expected.push_back("A/" + name);
    // The sub-folder listed last is walked first.
    bool bFirst = std::find(order.begin(), order.end(), "B") < std::find(order.begin(), order.end(), "C");
    expected.push_back(bFirst ? "A/C/z" : "A/B/y");
    expected.push_back(bFirst ? "A/B/y" : "A/C/z");

    // The walker takes over the reference of the new path, so the test does not release it.
    FNFolderWalker walker(folderPath("A"));
    EXPECT_EQ(walk(walker, root), expected);
    EXPECT_EQ(walker.next(), nullptr);

    walker.reset();
    EXPECT_EQ(walk(walker, root), expected);
}

TEST_F(FNFolderWalkerTest, ListsButDoesNotEnterHiddenFoldersOrBrokenLinks)
{
    makeFolder("A");
    makeFolder("A/.hidden");
    makeFile("A/.hidden/inside");
    makeLink("missing", "A/broken");
    makeFile("A/.dotfile");

    FNFolderWalker walker(folderPath("A"));
    std::vector<std::string> paths = walk(walker, root);
    // Sorted because the listing order is not fixed. What counts is that "A/.hidden/inside" is
    // missing.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"A/.dotfile", "A/.hidden", "A/broken"}));
}

TEST_F(FNFolderWalkerTest, LinkLoopsEnd)
{
    makeFolder("A");
    makeFile("A/x");
    makeFolder("A/B");
    makeFile("A/B/y");
    makeLink("..", "A/B/up");    // back to A
    makeLink(at("A"), "A/self"); // A again, by absolute path

    FNFolderWalker walker(folderPath("A"));
    std::vector<std::string> paths = walk(walker, root);
    std::sort(paths.begin(), paths.end());
    // Every entry once; the links are listed, the folders they lead to are
    // not walked again.
    EXPECT_EQ(paths, (std::vector<std::string>{"A/B", "A/B/up", "A/B/y", "A/self", "A/x"}));
}

TEST_F(FNFolderWalkerTest, MissingRootsAreDropped)
{
    makeFolder("A");
    makeFile("A/x");
    FNFolderWalker walker(folderPath("A"));
    // The folder goes after the walker is built but before the first next(), so the walk itself
    // has to cope with a root that no longer exists.
    std::filesystem::remove_all(at("A"));
    EXPECT_EQ(walker.next(), nullptr);

    makeFile("file");
    FNFolderWalker onFile(new FNPath(widen(at("file")).c_str(), FPath::kFile));
    EXPECT_EQ(onFile.next(), nullptr);

    // A root that is no native path is given back.
    FPath* plain = new FPath(widen(root + "/").c_str(), FPath::kFolder);
    // The second reference keeps the path alive for the check below: the count is 2, the walker
    // gives one back, and 1 is left.
    plain->retain();
    {
        FNFolderWalker notNative(plain);
        EXPECT_EQ(notNative.next(), nullptr);
    }
    EXPECT_EQ(plain->getRefCount(), 1);
    plain->releaseRef();
}

TEST_F(FNFolderWalkerTest, NoVolumeOfTheKindsWalksNothing)
{
    // With 0 no volume becomes a root, so the walk ends at once, also after addVolumes(0) and a
    // reset.
    FNFolderWalker none(0);
    EXPECT_EQ(none.next(), nullptr);
    CmLinkedList empty;
    FNFolderWalker volumes(&empty);
    volumes.reset();
    none.addVolumes(0);
    none.reset();
    EXPECT_EQ(none.next(), nullptr);
}

TEST_F(FNFolderWalkerTest, RootsFromAContainerAndAddedRoots)
{
    makeFolder("A");
    makeFile("A/x");
    makeFolder("B");
    makeFile("B/y");
    makeFolder("C");
    makeFile("C/z");

    CmLinkedList list;
    // With ownership 1 the list takes over the references given to append(), so the test releases
    // none of the folders.
    list.ownership = 1;
    FNPath* a = folderPath("A");
    list.append(a);
    list.append(folderPath("B"));
    {
        FNFolderWalker walker(&list);
        // The list's reference and one more from the walker. Roots from a container are shared,
        // unlike a path given to addRoot() or to the constructor, which is taken over.
        EXPECT_EQ(a->getRefCount(), 2);
        walker.addRoot(folderPath("C"));
        // Roots are walked from the first on; added roots count after a reset.
        EXPECT_EQ(walk(walker, root), (std::vector<std::string>{"A/x", "B/y"}));
        walker.reset();
        EXPECT_EQ(walk(walker, root), (std::vector<std::string>{"A/x", "B/y", "C/z"}));
    }
    EXPECT_EQ(a->getRefCount(), 1);
}

} // namespace
