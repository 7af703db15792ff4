/*
 * Exercises FVFileSystem, a view that presents a disk folder, a file system made by a registered
 * handler, or one passed in directly, under paths that begin at "/". The fixture builds a small
 * tree on disk and registers two test file types. Tests over that tree compare the view's answers
 * with what is really on disk. Where the call passed on matters more than its effect,
 * RecordingFileSystem stands behind the view and notes what arrives. Much of the checking concerns
 * reference counts, since paths and streams cross the view and each side has to release its own
 * share.
 */
#include "storage/archives/fvfilesystem.h"

#include "base/files/ffiletype.h"
#include "base/streams/fmemorystream.h"
#include "base/time/cmtime.h"
#include "resourcetesting.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ResourceTesting;
using Veltraxon::String;

namespace
{

// A file system that records what reaches it and serves one memory file.
class RecordingFileSystem : public FFileSystem
{
public:
    // The new stream carries one reference, which passes to the caller and is dropped again in
    // closeFile.
    FStream* openFile(FPath* path, int32, int*) override
    {
        record("openFile", path);
        return new FMemoryStream;
    }
    bool closeFile(FStream* stream) override
    {
        calls.push_back("closeFile");
        if (stream) stream->release();
        return true;
    }
    bool exists(FPath* path) override
    {
        record("exists", path);
        return true;
    }
    // Answers a path that differs from the requested destination, so a test can tell whether the
    // view returns this one or the caller's own.
    FPath* copyFile(FPath* source, FPath*, UProgressHook*, int*) override
    {
        record("copyFile", source);
        return new FPath(u"/somewhere/else.txt", FPath::kFile);
    }
    FPath* askForNewFolder(const char16*, FPath* start) override
    {
        record("askForNewFolder", start);
        return new FPath(u"/chosen", FPath::kFolder);
    }
    FFileIterator* newIterator(FPath* folder, bool) override
    {
        record("newIterator", folder);
        return nullptr;
    }

    // The text is copied out at once because the path may not outlive the call. A null path leaves
    // lastPath null and lastText empty.
    void record(const std::string& call, FPath* path)
    {
        calls.push_back(call);
        lastPath = path;
        lastText.clear();
        if (path)
        {
            String text;
            path->getFullPath(text);
            // 65001 is the UTF-8 code page. The conversion has to come before text8() is read.
            text.toMultiByte(65001);
            lastText = text.isEmpty() ? "" : text.text8();
        }
    }

    // Operation names in order of arrival. closeFile adds its name but leaves lastPath and
    // lastText as the previous call set them.
    std::vector<std::string> calls;
    // Only compared: the path is the view's and gone after the call.
    const FPath* lastPath = nullptr;
    std::string lastText;
};

// Two handlers for one file type: the first never opens anything.
FFileType& twiceServedType()
{
    // Static, because registration takes the address of the type and that address has to stay good
    // after this function returns.
    static FFileType type(u"Vfs Test Twice", u"VTT2", u"vfstwice", u"vfstwice");
    return type;
}
// The handlers are plain functions without an object to hold state, so they count in globals. A
// test has to zero these before it relies on them.
int firstHandlerCalls = 0;
int secondHandlerCalls = 0;
FFileSystem* firstHandler(FPath*)
{
    ++firstHandlerCalls;
    return nullptr;
}
FFileSystem* secondHandler(FPath*)
{
    ++secondHandlerCalls;
    return new RecordingFileSystem;
}

// A handler that gives a recording file system for its type.
FFileType& recordedType()
{
    static FFileType type(u"Vfs Test Recorded", u"VTRC", u"vfsrec", u"vfsrec");
    return type;
}
FFileSystem* recordingHandler(FPath*)
{
    return new RecordingFileSystem;
}

// SetUp calls this before each test, while the registrations outlast a single test, hence the
// guard. The order matters: firstHandler has to be registered ahead of secondHandler for the test
// on handler precedence.
void registerTestHandlers()
{
    static bool done = false;
    if (done) return;
    done = true;
    FFileType::registerFileType(&twiceServedType());
    FFileType::registerFileType(&recordedType());
    registerVfsHandler(&twiceServedType(), &firstHandler);
    registerVfsHandler(&twiceServedType(), &secondHandler);
    registerVfsHandler(&recordedType(), &recordingHandler);
}

// The returned std::string is a copy, made before the local buffer goes away.
std::string posixText(FNPath* path)
{
    char buffer[FNPath::kMaxPathBytes];
    path->getPOSIXPath(buffer);
    return buffer;
}

std::string vfsFullText(FPath* path)
{
    String text;
    path->getFullPath(text);
    return utf8(text);
}

class VirtualFileSystemTest : public ArchiveTest
{
protected:
    // outside.txt lies next to "skin", not in it, so a path that climbs out of the view would hit
    // a real file. Other tests depend on the exact contents: "RIFF" gives the size 4, and the tree
    // below "skin" holds two files and two folders, one of them empty.
    void SetUp() override
    {
        ArchiveTest::SetUp();
        registerTestHandlers();
        write("skin/skin.xml", "<skin/>");
        write("skin/Sounds/a.wav", "RIFF");
        std::filesystem::create_directories(at("skin/Empty"));
        write("outside.txt", "secret");
    }

    // A view over the folder "skin", released by the fixture.
    FVFileSystem* mountSkin(bool readOnly)
    {
        return keep(new FVFileSystem(path("skin", FPath::kFolder), readOnly));
    }

    // Lists a folder as sorted view paths, with "/" added to folders. Sorting makes the result
    // independent of the order in which the disk delivers entries; capitals sort before small
    // letters, so "/Sounds/" precedes "/skin.xml". A null iterator gives an empty list, the same
    // as an empty folder.
    std::vector<std::string> walk(FFileSystem* system, const std::string& folder)
    {
        std::vector<std::string> names;
        FFileIterator* iterator = system->newIterator(entry(folder, FPath::kFolder), true);
        if (!iterator) return names;
        // The items are not released here, only the iterator is.
        while (FPath* item = iterator->next())
            names.push_back(vfsFullText(item) + (item->isFolder() ? "/" : ""));
        iterator->release();
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(VirtualFileSystemTest, NativeFolderViewMapsPathsBothWays)
{
    FVFileSystem* view = mountSkin(true);
    ASSERT_TRUE(view->isValid());
    // Read-only gives 1 and writable gives 3, so the bit of value 2 tells whether writing is
    // allowed.
    EXPECT_EQ(view->getFlags(), 1);
    EXPECT_NE(view->getMountPath(), nullptr);

    FPath* inner = view->toInnerPath(entry("/Sounds/a.wav"));
    ASSERT_NE(inner, nullptr);
    // Has to hold before the casts to FNPath below, so a failure ends the test here.
    ASSERT_TRUE(inner->isA("FNPath"));
    EXPECT_EQ(posixText(static_cast<FNPath*>(inner)), at("skin/Sounds/a.wav"));
    EXPECT_TRUE(inner->isFile());
    EXPECT_EQ(utf8(inner->getFolderPath()), at("skin/Sounds/"));
    // The first component went in as a folder.
    auto* parent = new FNPath(*static_cast<FNPath*>(inner));
    // The climb is done on a copy because inner is still needed unchanged for the way back.
    ASSERT_TRUE(parent->ascend());
    EXPECT_TRUE(parent->isFolder());
    EXPECT_EQ(utf8(parent->getName()), "Sounds");
    parent->release();

    // The way back removes the mounted folder: ".../skin/Sounds/a.wav" becomes "/Sounds/a.wav".
    // Both results are new references that the caller releases.
    FPath* outer = view->toOuterPath(inner);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(utf8(outer->getFolderPath()), "/Sounds/");
    EXPECT_EQ(utf8(outer->getName()), "a.wav");
    EXPECT_TRUE(outer->isFile());
    outer->release();
    inner->release();

    // A folder path keeps its last component a folder.
    FPath* folder = view->toInnerPath(entry("/Sounds", FPath::kFolder));
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(posixText(static_cast<FNPath*>(folder)), at("skin/Sounds"));
    folder->release();
}

TEST_F(VirtualFileSystemTest, RootMapsToTheMountedFolderItself)
{
    FVFileSystem* view = mountSkin(true);
    FNPath* root = view->getRoot();
    ASSERT_NE(root, nullptr);
    const int32 before = root->getRefCount();
    FPath* inner = view->toInnerPath(entry("/", FPath::kFolder));
    // For "/" the view hands out its own root object with one more reference, not a copy. The
    // caller must release it, and changing it would change the view's root.
    EXPECT_EQ(inner, root);
    EXPECT_EQ(root->getRefCount(), before + 1);
    inner->release();
    EXPECT_EQ(root->getRefCount(), before);
}

TEST_F(VirtualFileSystemTest, ReadOnlyViewRefusesEveryWritingOperation)
{
    FVFileSystem* view = mountSkin(true);
    FPath* file = entry("/skin.xml");
    FPath* fresh = entry("/new.txt");
    int error = 0;
    EXPECT_EQ(view->createFile(fresh, 2, &error), nullptr);
    EXPECT_FALSE(view->removeFile(file));
    EXPECT_FALSE(view->rename(file, u"other.xml"));
    EXPECT_FALSE(view->move(file, fresh, false));
    EXPECT_FALSE(view->createFolder(entry("/Made", FPath::kFolder)));
    EXPECT_FALSE(view->removeFolder(entry("/Empty", FPath::kFolder), true));
    EXPECT_EQ(view->askForNewFolder(u"Folder", entry("/", FPath::kFolder)), nullptr);
    // A refusal could still come after the damage is done, so the disk is checked as well as the
    // return values.
    EXPECT_TRUE(onDisk("skin/skin.xml"));
    EXPECT_TRUE(onDisk("skin/Empty"));
    EXPECT_FALSE(onDisk("skin/new.txt"));
    EXPECT_FALSE(onDisk("skin/Made"));
    EXPECT_FALSE(onDisk("skin/other.xml"));

    // Reading still works.
    EXPECT_EQ(readEntry(view, "/skin.xml"), "<skin/>");
    EXPECT_TRUE(view->exists(file));
    EXPECT_EQ(view->getFileSize(entry("/Sounds/a.wav")), 4);
    EXPECT_EQ(walk(view, "/"), (std::vector<std::string>{"/Empty/", "/Sounds/", "/skin.xml"}));
    EXPECT_EQ(walk(view, "/Sounds"), (std::vector<std::string>{"/Sounds/a.wav"}));
}

TEST_F(VirtualFileSystemTest, WritableViewReachesTheFolder)
{
    FVFileSystem* view = mountSkin(false);
    EXPECT_EQ(view->getFlags(), 3);
    // "Made" does not exist yet, so createFile also has to create the parent folder.
    FStream* stream = view->createFile(entry("/Made/new.txt"), 2, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->writeRaw("made", 4), 4);
    EXPECT_TRUE(view->closeFile(stream));
    EXPECT_EQ(read("skin/Made/new.txt"), "made");

    FPath* made = entry("/Made/new.txt");
    EXPECT_TRUE(view->rename(made, u"renamed.txt"));
    EXPECT_EQ(read("skin/Made/renamed.txt"), "made");
    EXPECT_TRUE(view->removeFile(entry("/Made/renamed.txt")));
    // The folder is empty by now, its only file having just been removed.
    EXPECT_TRUE(view->removeFolder(entry("/Made", FPath::kFolder), false));
    EXPECT_FALSE(onDisk("skin/Made"));

    // Taking the flag away closes the view for writing again.
    view->setWritable(false);
    // The switch acts on the existing view: the flags fall from 3 to 1, and createFolder fails
    // until writing is allowed again.
    EXPECT_EQ(view->getFlags(), 1);
    EXPECT_FALSE(view->createFolder(entry("/Again", FPath::kFolder)));
    view->setWritable(true);
    EXPECT_TRUE(view->createFolder(entry("/Again", FPath::kFolder)));
    EXPECT_TRUE(onDisk("skin/Again"));
}

TEST_F(VirtualFileSystemTest, AskForFolderIsAlwaysNull)
{
    for (bool readOnly : {true, false})
    {
        FVFileSystem* view = mountSkin(readOnly);
        EXPECT_EQ(view->askForFolder(u"Folder", entry("/", FPath::kFolder)), nullptr);
    }
    auto* recording = new RecordingFileSystem;
    auto* view = keep(new FVFileSystem(recording, false));
    EXPECT_EQ(view->askForFolder(u"Folder", nullptr), nullptr);
    // None of the recorded operations steps in as a substitute, askForNewFolder included.
    EXPECT_TRUE(recording->calls.empty());
}

TEST_F(VirtualFileSystemTest, PathsLeadingOutOfTheMountedFolderHaveNoInnerForm)
{
    // The view is writable on purpose, so that removeFile below fails because of the path and not
    // because of a read-only flag.
    FVFileSystem* view = mountSkin(false);
    FPath* escape = entry("/../outside.txt");
    EXPECT_EQ(view->toInnerPath(escape), nullptr);
    // The file does exist on disk, so false here means that the path was rejected, not that
    // nothing was found.
    EXPECT_FALSE(view->exists(escape));
    EXPECT_EQ(view->openFile(escape, 5, nullptr), nullptr);
    EXPECT_FALSE(view->removeFile(escape));
    EXPECT_EQ(view->getFileSize(escape), 0);
    EXPECT_TRUE(onDisk("outside.txt"));
    // "." components are simply skipped.
    EXPECT_EQ(readEntry(view, "/./skin.xml"), "<skin/>");
}

TEST_F(VirtualFileSystemTest, UnservedFileTypeGivesAnInvalidView)
{
    write("unknown.zzq", "nothing");
    auto* view = keep(new FVFileSystem(path("unknown.zzq"), true));
    EXPECT_FALSE(view->isValid());
    EXPECT_EQ(view->getBase(), nullptr);
    EXPECT_FALSE(view->exists(entry("/")));
    EXPECT_EQ(view->openFile(entry("/a.txt"), 5, nullptr), nullptr);
    EXPECT_EQ(view->newIterator(entry("/", FPath::kFolder), true), nullptr);
    // Filled beforehand to show that a failing call still empties the name.
    String name(u"kept");
    EXPECT_FALSE(view->getVolumeName(entry("/"), name));
    EXPECT_TRUE(name.isEmpty());
    // The contract's defaults.
    CmTime modified, created;
    EXPECT_TRUE(view->getFileDates(entry("/a.txt"), modified, created));
    String legal(u"a*b");
    EXPECT_TRUE(view->makeLegalName(legal, u'_'));
    EXPECT_EQ(utf8(legal), "a*b");
    EXPECT_EQ(view->copyFile(entry("/a.txt"), entry("/b.txt"), nullptr, nullptr), nullptr);

    // A path that is not native gets no base either.
    auto* plain = keep(new FVFileSystem(entry("/skin.vfsrec"), true));
    // The extension vfsrec has a handler, so it is the kind of path alone that leaves this view
    // without a base.
    EXPECT_FALSE(plain->isValid());
}

TEST_F(VirtualFileSystemTest, FirstRegisteredHandlerDecidesEvenWhenItFails)
{
    write("data.vfstwice", "x");
    // The counters are shared by the whole process and may hold counts from earlier views.
    firstHandlerCalls = secondHandlerCalls = 0;
    auto* view = keep(new FVFileSystem(path("data.vfstwice"), true));
    EXPECT_EQ(firstHandlerCalls, 1);
    // The null from the first handler is final. Falling back to the next one would make this count
    // 1 and the view valid.
    EXPECT_EQ(secondHandlerCalls, 0);
    EXPECT_FALSE(view->isValid());
}

TEST_F(VirtualFileSystemTest, HandlerViewForwardsPathsUnchanged)
{
    write("data.vfsrec", "x");
    auto* view = keep(new FVFileSystem(path("data.vfsrec"), false));
    ASSERT_TRUE(view->isValid());
    // A root exists only for a mounted folder. Without one there is nothing to prepend, so paths
    // keep their text.
    EXPECT_EQ(view->getRoot(), nullptr);
    // The cast holds because recordingHandler is the only handler registered for this type.
    auto* base = static_cast<RecordingFileSystem*>(view->getBase());

    FPath* file = entry("/Sub/a.txt");
    EXPECT_TRUE(view->exists(file));
    ASSERT_NE(base->lastPath, nullptr);
    EXPECT_NE(base->lastPath, file); // a clone
    EXPECT_EQ(base->lastText, "/Sub/a.txt");

    // Other streams than file streams get no reference of the view.
    FStream* stream = view->openFile(file, 5, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->getRefCount(), 1);
    EXPECT_TRUE(view->closeFile(stream));

    // copyFile answers the caller's destination, not the base's path.
    FPath* destination = entry("/copy.txt");
    const int32 before = destination->getRefCount();
    FPath* copied = view->copyFile(file, destination, nullptr, nullptr);
    EXPECT_EQ(copied, destination);
    // The returned destination carries an extra reference for the caller, which is why copied is
    // released separately.
    EXPECT_EQ(destination->getRefCount(), before + 1);
    copied->release();

    // The chosen folder comes back in the view's terms.
    FPath* chosen = view->askForNewFolder(u"New", entry("/", FPath::kFolder));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(vfsFullText(chosen), "/chosen");
    chosen->release();
}

TEST_F(VirtualFileSystemTest, ReadOnlyViewStillForwardsCopies)
{
    // Copying is not among the operations a read-only view refuses, so the new file does appear in
    // the folder.
    FVFileSystem* view = mountSkin(true);
    FPath* destination = entry("/copy.xml");
    FPath* copied = view->copyFile(entry("/skin.xml"), destination, nullptr, nullptr);
    ASSERT_EQ(copied, destination);
    copied->release();
    EXPECT_EQ(read("skin/copy.xml"), "<skin/>");
}

TEST_F(VirtualFileSystemTest, FileStreamsHoldTheViewsReferenceUntilClosed)
{
    FVFileSystem* view = mountSkin(true);
    FStream* stream = view->openFile(entry("/skin.xml"), 5, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->isA("FFileStream"));
    // One reference belongs to the caller and one to the view. The retain below makes three,
    // closeFile drops the first two, and one is left.
    EXPECT_EQ(stream->getRefCount(), 2);
    stream->retain(); // to look at it after the close
    EXPECT_TRUE(view->closeFile(stream));
    EXPECT_EQ(stream->getRefCount(), 1);
    stream->release();

    // A file stream the view did not hand out loses only the caller's reference.
    FStream* foreign = native->openFile(path("skin/skin.xml"), 5, nullptr);
    ASSERT_NE(foreign, nullptr);
    foreign->retain();
    // Here the count goes from 2 to 1: the view holds no reference to this stream, so it must not
    // drop a second one.
    EXPECT_TRUE(view->closeFile(foreign));
    EXPECT_EQ(foreign->getRefCount(), 1);
    foreign->release();

    // A stream never given back is let go with the view.
    auto* other = new FVFileSystem(path("skin", FPath::kFolder), true);
    FStream* open = other->openFile(entry("/skin.xml"), 5, nullptr);
    ASSERT_NE(open, nullptr);
    // This view is not handed to the fixture, so the release destroys it. The stream falls from 2
    // references to 1 and stays usable for its holder.
    other->release();
    EXPECT_EQ(open->getRefCount(), 1);
    native->closeFile(open);
}

TEST_F(VirtualFileSystemTest, FreshIteratorStandsBeforeTheFirstEntry)
{
    FVFileSystem* view = mountSkin(true);
    FFileIterator* iterator = view->newIterator(entry("/Sounds", FPath::kFolder), true);
    ASSERT_NE(iterator, nullptr);
    EXPECT_TRUE(iterator->isA("FVFileIterator"));
    // Until next() is called there is no current entry, and no folder to report either.
    EXPECT_EQ(iterator->getFolder(), nullptr);
    EXPECT_EQ(iterator->current(), nullptr);
    FPath* first = iterator->next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vfsFullText(first), "/Sounds/a.wav");
    EXPECT_EQ(iterator->current(), first);
    EXPECT_EQ(iterator->next(), nullptr);
    // Past the end current() is null again, just as before the start. reset() returns to that
    // start, so next() is needed before current() gives anything.
    EXPECT_EQ(iterator->current(), nullptr);
    iterator->reset();
    ASSERT_NE(iterator->next(), nullptr);
    EXPECT_EQ(vfsFullText(iterator->current()), "/Sounds/a.wav");
    iterator->release();

    // A missing folder gives no iterator at all, so callers have to check for null.
    EXPECT_EQ(view->newIterator(entry("/Missing", FPath::kFolder), true), nullptr);
    // The two are "/skin.xml" and "/Sounds/a.wav": subfolders are entered, but folders themselves
    // are not counted.
    EXPECT_EQ(view->countFiles(entry("/", FPath::kFolder), false, true, nullptr), 2);
}

TEST_F(VirtualFileSystemTest, ViewOverAGivenFileSystemUsesItsPaths)
{
    auto* recording = new RecordingFileSystem;
    auto* view = keep(new FVFileSystem(recording, true));
    EXPECT_TRUE(view->isValid());
    EXPECT_EQ(view->getMountPath(), nullptr);
    FPath* inner = view->toInnerPath(entry("/x/y.txt"));
    EXPECT_EQ(vfsFullText(inner), "/x/y.txt");
    FPath* outer = view->toOuterPath(inner);
    EXPECT_EQ(vfsFullText(outer), "/x/y.txt");
    outer->release();
    inner->release();
    // A path that is not below the root keeps its folder text.
    FVFileSystem* folderView = mountSkin(true);
    FPath* elsewhere = folderView->toOuterPath(path("other/z.txt"));
    // The result is the full native folder, not a path in the view's terms, so getting a path back
    // does not prove that it lies inside the view.
    EXPECT_EQ(utf8(elsewhere->getFolderPath()), at("other/"));
    elsewhere->release();
}

} // namespace
