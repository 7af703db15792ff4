// The projects of a location as the projects dialog's tree shows them: which
// items become entries, how a folder of one project folds into it, the
// titles, the selection the dialog acts on, and a rebuild under a viewer.

#include "app/projectsdialog/pbrowseprojectsinformer.h"

#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeviewer.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Both a null title and a null conversion result become an empty string, so titles can be compared
// without a null check. A test that must tell null from empty compares the raw pointer instead.
std::string browseUtf8(const char16* text)
{
    Veltraxon::String copy(text ? text : u"");
    return copy.text8() ? copy.text8() : "";
}

std::string browseNative(const FNPath& path)
{
    std::string native;
    path.toNative(native);
    return native;
}

// Each test writes its files below root first and then calls build, or makes the tree and informer
// itself. Both end up in the members, so TearDown releases them either way.
class BrowseProjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system is made just when no instance exists yet. Otherwise files stays null and
        // TearDown leaves the existing instance alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        root = temp.get() / "Quivra Projects";
        fs::create_directories(root);
    }
    void TearDown() override
    {
        // The informer was built on the tree, so its reference goes first, then the tree's and
        // last the file system's. The null checks cover a test that stopped before making them.
        if (informer) informer->releaseRef();
        if (tree) tree->releaseRef();
        if (files) files->releaseRef();
    }

    // The path is relative to root and missing parent folders are made on the way. The content is
    // a single "x", so the projects here are recognised without valid project data.
    void touch(const std::string& relative)
    {
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        QuivraTesting::writeFile(file.string(), "x");
    }
    void build()
    {
        // The test gives up its own reference once the tree has been made; from then on the
        // location is reached through the tree's root entry.
        auto* location = new FNPath(FNPath::fromNative(root.string(), FPath::kFolder));
        tree = new GTree(nullptr, location, GTree::kRetainData);
        location->releaseRef();
        informer = new PBrowseProjectsInformer(tree);
    }
    // Title to path and folder flag of the root's entries.
    struct Shown
    {
        std::string native;
        bool folder = false;
        int32 children = 0;
    };
    // The map orders the entries by title, so the order in which the disk lists them does not
    // matter. Two entries with the same title would collapse into one.
    std::map<std::string, Shown> topLevel()
    {
        std::map<std::string, Shown> shown;
        for (GTreeEntry* entry = tree->getRootEntry()->firstSubEntry(); entry; entry = entry->nextSibling())
        {
            auto* path = dynamic_cast<FNPath*>(entry->getDataObject());
            EXPECT_NE(path, nullptr);
            if (!path) continue;
            // The entry is filled before its children are counted, so a folder that was not opened
            // still reports its content.
            tree->fillEntry(entry);
            shown[browseUtf8(informer->getTitle(path))] = {browseNative(*path), entry->isFolder(),
                                                           entry->countSubEntries(false)};
        }
        return shown;
    }
    // The walk goes through nested entries too and stops at the first match. That matters for
    // "Band", which is the title of both a folder and a project file inside it; the callers want
    // the folder.
    GTreeEntry* entryTitled(const std::string& title)
    {
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* entry = walk.next())
            if (browseUtf8(informer->getTitle(entry->getDataObject())) == title) return entry;
        return nullptr;
    }

    QuivraTesting::TempFolder temp{"browseprojects"};
    fs::path root;
    FNFileSystem* files = nullptr;
    GTree* tree = nullptr;
    PBrowseProjectsInformer* informer = nullptr;
};

} // namespace

TEST_F(BrowseProjectsTest, ProjectsShowByNameAndAFolderOfOneFoldsIntoIt)
{
    touch("Loose.veltraxon-project");
    touch("Old Song.spr");
    touch("notes.txt");
    touch("Solo/Solo.veltraxon-project");
    touch("Solo/Audio/take.wav");
    // The folder and its single project have different names, which shows that the folded entry
    // takes its title from the file: "Other Name", not "Renamed".
    touch("Renamed/Other Name.veltraxon-project");
    touch("Band/Band.veltraxon-project");
    touch("Band/Band 2.veltraxon-project");
    touch("Band/cover.png");
    touch("Pictures/cover.png");
    // The project lies two levels down. "Deep" holds no project directly, so neither it nor
    // "Inner" appears at the top.
    touch("Deep/Inner/Inner.veltraxon-project");
    fs::create_directories(root / "Empty");
    build();

    const std::map<std::string, Shown> shown = topLevel();
    std::vector<std::string> titles;
    for (const auto& [title, what] : shown)
        titles.push_back(title);
    // The titles come out of the map in alphabetical order, so the expected list is written in
    // that order.
    EXPECT_EQ(titles, (std::vector<std::string>{"Band", "Loose", "Old Song", "Other Name", "Solo"}))
        << "files and folders without projects directly inside are left out";

    struct Case
    {
        const char* title;
        std::string native;
        bool folder;
        int32 children;
    };
    const Case cases[] = {
        {"Loose", (root / "Loose.veltraxon-project").string(), false, 0},
        {"Old Song", (root / "Old Song.spr").string(), false, 0},
        {"Solo", (root / "Solo/Solo.veltraxon-project").string(), false, 0},
        {"Other Name", (root / "Renamed/Other Name.veltraxon-project").string(), false, 0},
        {"Band", (root / "Band").string(), true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        auto found = shown.find(c.title);
        ASSERT_NE(found, shown.end());
        // The comparison is between path objects rather than strings, so repeated separators make
        // no difference.
        EXPECT_EQ(fs::path(found->second.native), fs::path(c.native));
        EXPECT_EQ(found->second.folder, c.folder);
        EXPECT_EQ(found->second.children, c.children);
    }
    GTreeEntry* band = entryTitled("Band");
    ASSERT_NE(band, nullptr);
    std::vector<std::string> inBand;
    for (GTreeEntry* entry = band->firstSubEntry(); entry; entry = entry->nextSibling())
        inBand.push_back(browseUtf8(informer->getTitle(entry->getDataObject())));
    // The order of the children is not part of the expectation, so they are sorted before the
    // comparison.
    std::sort(inBand.begin(), inBand.end());
    EXPECT_EQ(inBand, (std::vector<std::string>{"Band", "Band 2"})) << "only the project files, no picture";
}

TEST_F(BrowseProjectsTest, TitlesAndFoldersAreOnlyForPaths)
{
    build();
    // This file is not on the disk, so its title and its folder flag have to come from the path
    // itself. The title drops the extension: "Song.veltraxon-project" gives "Song".
    FNPath file = FNPath::fromNative((root / "Song.veltraxon-project").string(), FPath::kFile);
    FNPath folder = FNPath::fromNative(root.string(), FPath::kFolder);
    // An array is an object but not a path, so it covers the informer's answers for a foreign
    // type.
    CmArray other;
    EXPECT_EQ(browseUtf8(informer->getTitle(&file)), "Song");
    EXPECT_EQ(browseUtf8(informer->getTitle(&folder)), "Quivra Projects");
    EXPECT_EQ(informer->getTitle(&other), nullptr);
    EXPECT_EQ(informer->getTitle(nullptr), nullptr);
    EXPECT_TRUE(informer->isFolder(&folder, nullptr));
    EXPECT_FALSE(informer->isFolder(&file, nullptr));
    EXPECT_FALSE(informer->isFolder(&other, nullptr));
    ASSERT_NE(FNFileSystem::instance(), nullptr);
    EXPECT_TRUE(informer->isFolder(FNFileSystem::instance(), nullptr)) << "the file system's own root object";
    CmArray list;
    list.ownership = 1;
    int32 options = 0;
    EXPECT_FALSE(informer->getSubObjects(&file, list, options)) << "a file has no children";
    EXPECT_EQ(list.count(), 0);
}

TEST_F(BrowseProjectsTest, TheSelectionFollowsTheViewerAndARebuildForgetsIt)
{
    touch("Solo/Solo.veltraxon-project");
    touch("Band/Band.veltraxon-project");
    touch("Band/Band 2.veltraxon-project");
    build();
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 200), informer, 2);
    EXPECT_EQ(informer->getSelectedObject(), nullptr);

    GTreeEntry* band = entryTitled("Band");
    ASSERT_NE(band, nullptr);
    // The folder is opened so that it has a first child to select.
    tree->setOpen(band, true);
    GTreeEntry* inside = band->firstSubEntry();
    ASSERT_NE(inside, nullptr);
    GTreeSelection* selection = viewer->getTreeSelection();
    ASSERT_NE(selection, nullptr);
    // The project inside is added before its folder, although the folder stands above it in the
    // tree. The expected result is thus the order of selection, not the order of display.
    selection->add(inside);
    selection->add(band);
    // The test changes the selection directly, so it also tells the informer itself.
    informer->selectionChanged(viewer);
    ASSERT_NE(informer->getSelectedObject(), nullptr);
    EXPECT_EQ(browseNative(*informer->getSelectedObject()),
              browseNative(*static_cast<FNPath*>(inside->getDataObject())))
        << "the first selected entry counts";
    viewer->setFocusEntry(inside, false, false);

    // A project appears on disk; the rebuilt tree shows it, the viewer lets
    // go of the old entries and nothing stays selected.
    touch("New/New.veltraxon-project");
    informer->rebuild();
    EXPECT_EQ(informer->getSelectedObject(), nullptr);
    EXPECT_EQ(selection->count(), 0);
    EXPECT_EQ(viewer->getFocusEntry(), nullptr);
    EXPECT_NE(entryTitled("New"), nullptr);
    EXPECT_NE(entryTitled("Solo"), nullptr);

    // The selection is already empty here; the notification then has to leave the informer without
    // an object as well.
    selection->removeAll();
    informer->selectionChanged(viewer);
    EXPECT_EQ(informer->getSelectedObject(), nullptr) << "nothing selected: no object";

    // A new root object: another location's projects.
    const fs::path other = temp.get() / "Other";
    fs::create_directories(other / "Elsewhere");
    QuivraTesting::writeFile((other / "Elsewhere/Elsewhere.veltraxon-project").string(), "x");
    auto* location = new FNPath(FNPath::fromNative(other.string(), FPath::kFolder));
    // Given a path, rebuild replaces the root object; without one, as above, it lists the present
    // root again.
    informer->rebuild(location);
    location->releaseRef();
    EXPECT_EQ(browseNative(*static_cast<FNPath*>(tree->getRootEntry()->getDataObject())), other.string());
    EXPECT_NE(entryTitled("Elsewhere"), nullptr);
    EXPECT_EQ(entryTitled("Solo"), nullptr);
    // The viewer was made on the informer, so it is released here, before TearDown releases the
    // informer and the tree.
    viewer->releaseRef();
}

TEST_F(BrowseProjectsTest, WithoutALocationTheTreeStaysEmptyAndAMissingFolderShowsNothing)
{
    // This test skips build because it needs a tree whose root object is null. The root entry
    // still exists and simply has no children.
    tree = new GTree(nullptr, nullptr, GTree::kRetainData);
    informer = new PBrowseProjectsInformer(tree);
    ASSERT_NE(tree->getRootEntry(), nullptr);
    EXPECT_FALSE(tree->getRootEntry()->hasSubEntries());
    informer->rebuild();
    EXPECT_FALSE(tree->getRootEntry()->hasSubEntries());

    // A location removed meanwhile: the rebuild lists nothing.
    auto* gone = new FNPath(FNPath::fromNative((temp.get() / "gone").string(), FPath::kFolder));
    informer->rebuild(gone);
    gone->releaseRef();
    EXPECT_FALSE(tree->getRootEntry()->hasSubEntries());
}
