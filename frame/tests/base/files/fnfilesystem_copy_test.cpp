/*
 * Copies single files, whole folders and bare folder trees on a real disk through the native file
 * system, and checks which notices a folder removal posts. The tests build their sources with the
 * fixture's helpers, make the call and then look at the disk again, so contents count and not just
 * return values. Three rules come back throughout: an existing target file is not replaced,
 * neither links nor a target inside the source may lead to endless copying, and the path that
 * copyFile() returns carries a reference for the caller to release.
 */
#include "base/files/fnfilesystem.h"
#include "frame/tests/base/progress/progresstesting.h"

#include "base/files/fnpath.h"
#include "base/progress/uprogresshook.h"
#include "fakepackageresolver.h"
#include "fnfilesystemtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using NativeTesting::posix;
using NativeTesting::utf8;

namespace
{

class FNFileSystemCopyTest : public NativeTesting::NativeFileSystemTest
{
protected:
    // Every entry below the folder, relative to it, "/" after folders.
    std::set<std::string> tree(const std::string& name) const
    {
        std::set<std::string> result;
        const std::filesystem::path base(at(name));
        // This iterator does not follow links to folders by default, so a link back to an ancestor
        // is one entry and the listing ends.
        for (auto it = std::filesystem::recursive_directory_iterator(base);
             it != std::filesystem::recursive_directory_iterator(); ++it)
        {
            std::string relative = std::filesystem::relative(it->path(), base).string();
            // is_directory() looks through a link, so the second test is needed to list a link to
            // a folder without the slash. That is how a copied folder and a copied link can be
            // told apart.
            if (it->is_directory() && !it->is_symlink()) relative += "/";
            result.insert(relative);
        }
        return result;
    }

    // A/{a.txt, .hidden.txt, B/{b.txt, C/{c.txt}}, D/}
    void makeSource()
    {
        // D stays empty on purpose, to show that a folder without files is copied too.
        makeFolders("A/B/C");
        makeFolders("A/D");
        write("A/a.txt", "a");
        write("A/.hidden.txt", "hidden");
        write("A/B/b.txt", "b");
        write("A/B/C/c.txt", "c");
    }
};

// Keeps each text the file system sets, in order, so a test can tell which steps of a copy were
// reported.
class CopyRecordingHook : public ProgressTesting::DisplayedProgressHook
{
public:
    void setText(const char16* text) override
    {
        texts.push_back(utf8(Veltraxon::String(text)));
        // Still passed on, so the base class works as it does without the recording.
        DisplayedProgressHook::setText(text);
    }
    std::vector<std::string> texts;
};

// ---------------------------------------------------------------------------
// copyFile

TEST_F(FNFileSystemCopyTest, CopyFileOntoAFolderMakesTheFileThereOnce)
{
    write("a.wav", "audio");
    makeFolders("F");
    // The target is an existing folder, so the copy takes its name from the source and the result
    // is a new path, F/a.wav.
    FPath* copy = system->copyFile(path("a.wav"), path("F", FPath::kFolder), nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(posix(static_cast<FNPath*>(copy)), at("F/a.wav"));
    EXPECT_FALSE(copy->isFolder());
    EXPECT_EQ(read("F/a.wav"), "audio");
    copy->release();

    // The target exists now: nothing is replaced.
    write("a.wav", "changed");
    EXPECT_EQ(system->copyFile(path("a.wav"), path("F"), nullptr, nullptr), nullptr);
    // The source holds "changed" by now, so an overwritten target would show up here.
    EXPECT_EQ(read("F/a.wav"), "audio");
}

TEST_F(FNFileSystemCopyTest, CopyFileWithoutResourceForkCopiesTheDataOnly)
{
    write("take.aif", std::string(200000, 'x'));
    CopyRecordingHook hook;
    FNPath* target = path("copy.aif");
    FPath* copy = system->copyFile(path("take.aif"), target, &hook, nullptr);
    // When the target names a file, the result is the very object passed in and not a new path.
    ASSERT_EQ(copy, target);
    copy->release();
    EXPECT_EQ(read("copy.aif"), std::string(200000, 'x'));
    // The data copy reports itself; no fork step follows.
    ASSERT_FALSE(hook.texts.empty());
    EXPECT_EQ(hook.texts.front(), "Copying File: take.aif");
    for (const std::string& text : hook.texts)
        EXPECT_EQ(text.find("Resource Fork"), std::string::npos) << text;
    // The progress must be closed again by the time copyFile() returns.
    EXPECT_FALSE(hook.isActive());
}

TEST_F(FNFileSystemCopyTest, CopyFileRefusals)
{
    write("a.wav", "audio");
    makeFolders("F");
    // A folder is not copied as a file, a missing folder is no target, and a
    // missing source copies nothing.
    EXPECT_EQ(system->copyFile(path("F"), path("G"), nullptr, nullptr), nullptr);
    EXPECT_EQ(system->copyFile(path("F", FPath::kFolder), path("G"), nullptr, nullptr), nullptr);
    EXPECT_EQ(system->copyFile(path("a.wav"), path("missing", FPath::kFolder), nullptr, nullptr), nullptr);
    EXPECT_EQ(system->copyFile(path("none.wav"), path("b.wav"), nullptr, nullptr), nullptr);
    // The refused calls must not leave an empty target file behind.
    EXPECT_FALSE(onDisk("G"));
    EXPECT_FALSE(onDisk("b.wav"));
    // A path that is no FNPath is refused both as source and as target.
    FPath plain(u"a.wav", u"/", FPath::kFile);
    EXPECT_EQ(system->copyFile(&plain, path("b.wav"), nullptr, nullptr), nullptr);
    EXPECT_EQ(system->copyFile(path("a.wav"), &plain, nullptr, nullptr), nullptr);
}

TEST_F(FNFileSystemCopyTest, CopyFileOutOfAndIntoADataPackage)
{
    makeFolders("content");
    makeFolders("F");
    write("content/take.wav", "packed");
    FakePackageResolver packages(at("content"));

    auto* packed = new FNPath(u"pkg://0123/take.wav", FPath::kFile);
    FPath* copy = system->copyFile(packed, path("F", FPath::kFolder), nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(posix(static_cast<FNPath*>(copy)), at("F/take.wav"));
    copy->release();
    EXPECT_EQ(read("F/take.wav"), "packed");

    write("F/new.wav", "disk");
    auto* into = new FNPath(u"pkg://0123/new.wav", FPath::kFile);
    copy = system->copyFile(path("F/new.wav"), into, nullptr, nullptr);
    EXPECT_EQ(copy, into);
    // The result is the same object as into but with a reference of its own, so it is released
    // here and into once more at the end.
    if (copy) copy->release();
    EXPECT_EQ(read("content/new.wav"), "disk");
    // Nothing is replaced inside a package either.
    EXPECT_EQ(system->copyFile(path("F/take.wav"), packed, nullptr, nullptr), nullptr);
    EXPECT_EQ(read("content/take.wav"), "packed");
    packed->release();
    into->release();
}

// ---------------------------------------------------------------------------
// copyFolder

TEST_F(FNFileSystemCopyTest, CopyFolderToEachDepth)
{
    makeSource();
    // The depth is the number of sub-folder levels entered. 0 copies the files directly in A, 1
    // adds B and D with their files, and 2 also reaches B/C. -1 goes down without a limit, while
    // -2 gives the same as 0.
    struct Case
    {
        int32 depth;
        std::set<std::string> expected;
    } cases[] = {
        {0, {"a.txt", ".hidden.txt"}},
        {1, {"a.txt", ".hidden.txt", "B/", "B/b.txt", "D/"}},
        {2, {"a.txt", ".hidden.txt", "B/", "B/b.txt", "B/C/", "B/C/c.txt", "D/"}},
        {-1, {"a.txt", ".hidden.txt", "B/", "B/b.txt", "B/C/", "B/C/c.txt", "D/"}},
        {-2, {"a.txt", ".hidden.txt"}},
    };
    for (const Case& c : cases)
    {
        // Each depth gets a fresh target, such as "copy-1". In a shared one, files from an earlier
        // round would be counted again.
        const std::string name = "copy" + std::to_string(c.depth);
        system->copyFolder(path("A", FPath::kFolder), path(name, FPath::kFolder), c.depth);
        EXPECT_EQ(tree(name), c.expected) << "depth " << c.depth;
    }
    // tree() compares names alone, so the content of the deepest file is checked as well.
    EXPECT_EQ(read("copy-1/B/C/c.txt"), "c");
}

TEST_F(FNFileSystemCopyTest, CopyFolderSkipsWhatItCannotCopyAndGoesOn)
{
    // The outcome is read from the disk. T/a.txt already exists and A/dangling leads to nothing,
    // and neither may keep B/C/c.txt from being copied.
    makeSource();
    makeFolders("T");
    write("T/a.txt", "kept");
    std::filesystem::create_symlink(at("missing"), at("A/dangling"));
    system->copyFolder(path("A", FPath::kFolder), path("T", FPath::kFolder), -1);
    // The existing file stays; the rest is copied; a link to nothing is left out.
    EXPECT_EQ(read("T/a.txt"), "kept");
    EXPECT_EQ(read("T/B/C/c.txt"), "c");
    EXPECT_FALSE(onDisk("T/dangling"));
}

TEST_F(FNFileSystemCopyTest, CopyFolderCopiesLinkedFoldersAndEndsOnLinkLoops)
{
    makeSource();
    makeFolders("Other");
    write("Other/o.txt", "o");
    std::filesystem::create_directory_symlink(at("Other"), at("A/linked"));
    // A link back to an ancestor.
    std::filesystem::create_directory_symlink(at("A"), at("A/B/up"));
    system->copyFolder(path("A", FPath::kFolder), path("T", FPath::kFolder), -1);
    // The linked folder is a real folder in the copy.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(at("T/linked"))));
    EXPECT_EQ(read("T/linked/o.txt"), "o");
    EXPECT_EQ(read("T/B/C/c.txt"), "c");
    // up leads to A, which holds B, so following the link for even one level would make T/B/up/B.
    // Whether T/B/up itself exists is left open.
    EXPECT_FALSE(onDisk("T/B/up/B"));
}

TEST_F(FNFileSystemCopyTest, CopyFolderIntoItselfDoesNotCopyTheCopy)
{
    makeSource();
    system->copyFolder(path("A", FPath::kFolder), path("A/B/Copy", FPath::kFolder), -1);
    // The target lies inside B, which is copied too. B/Copy/ must be missing here, or the copy
    // would contain itself and grow with each level.
    const std::set<std::string> expected = {"a.txt", ".hidden.txt", "B/", "B/b.txt",
                                            "B/C/",  "B/C/c.txt",   "D/"};
    EXPECT_EQ(tree("A/B/Copy"), expected);
}

// ---------------------------------------------------------------------------
// copyFolderTree

TEST_F(FNFileSystemCopyTest, CopyFolderTreeMakesTheFoldersOnly)
{
    makeSource();
    // Hidden folders on two levels, each with a sub-folder inside. If one were entered,
    // .cache/inner/ or B/.git/objects/ would turn up in the copy.
    makeFolders("A/.cache/inner");
    makeFolders("A/B/.git/objects");
    ASSERT_TRUE(system->copyFolderTree(path("A", FPath::kFolder), path("T", FPath::kFolder)));
    // No files; hidden folders are made but not descended into.
    const std::set<std::string> expected = {"B/", "B/C/", "B/.git/", "D/", ".cache/"};
    EXPECT_EQ(tree("T"), expected);
}

TEST_F(FNFileSystemCopyTest, CopyFolderTreeIntoItselfSkipsTheCopy)
{
    makeSource();
    ASSERT_TRUE(system->copyFolderTree(path("A", FPath::kFolder), path("A/B/Copy", FPath::kFolder)));
    const std::set<std::string> expected = {"B/", "B/C/", "D/"};
    EXPECT_EQ(tree("A/B/Copy"), expected);
    // The source's own folders are as they were, apart from the copy.
    const std::set<std::string> source = {"a.txt",     ".hidden.txt", "B/",       "B/b.txt",
                                          "B/C/",      "B/C/c.txt",   "D/",       "B/Copy/",
                                          "B/Copy/B/", "B/Copy/B/C/", "B/Copy/D/"};
    EXPECT_EQ(tree("A"), source);
}

// A source without sub-folders counts as success, whether it is empty or missing, and the target
// is not made for it. A null source is a failure.
TEST_F(FNFileSystemCopyTest, CopyFolderTreeOfAnEmptyOrMissingFolder)
{
    makeFolders("E");
    EXPECT_TRUE(system->copyFolderTree(path("E", FPath::kFolder), path("T", FPath::kFolder)));
    EXPECT_FALSE(onDisk("T"));
    EXPECT_TRUE(system->copyFolderTree(path("missing", FPath::kFolder), path("T", FPath::kFolder)));
    EXPECT_FALSE(system->copyFolderTree(nullptr, path("T", FPath::kFolder)));
}

// ---------------------------------------------------------------------------
// Notices of folder removal

TEST_F(FNFileSystemCopyTest, RemovingAFolderPostsItsOwnNotice)
{
    makeFolders("R/S");
    write("R/S/f.txt", "f");
    // Takes out the notices recorded while the folders were built, so the next call returns those
    // of the removal alone.
    changes();
    ASSERT_TRUE(system->removeFolder(path("R", FPath::kFolder), true));
    const auto posted = changes();
    using Change = NativeTesting::ChangeRecorder::Change;
    // The order is part of the check: contents come before the folder that holds them, so f.txt is
    // first, then S, then R.
    const std::vector<Change> expected = {{FileSystemChange::kRemoved, at("R/S/f.txt"), ""},
                                          {FileSystemChange::kRemoved, at("R/S"), ""},
                                          {FileSystemChange::kRemoved, at("R"), ""}};
    EXPECT_EQ(posted, expected);
    // A folder that is not removed posts nothing.
    makeFolders("K");
    write("K/f.txt", "f");
    changes();
    // With false, a folder that still holds a file is not removed.
    EXPECT_FALSE(system->removeFolder(path("K", FPath::kFolder), false));
    EXPECT_TRUE(changes().empty());
}

} // namespace
