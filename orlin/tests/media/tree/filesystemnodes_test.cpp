// The file-system nodes over a real folder tree beside the test program (the
// media scan leaves the system's folders, "/tmp" among them, out), with the
// process's own media database, file-system cache and scan states: each test
// runs in a child process of its own, whose settings folder is the test's,
// so that these process-wide objects start fresh and go with it. Volumes come
// from a fake mount table whose mount points lie in the test's folder.

#include "media/tree/filesystemnodes.h"

#include "media/browser/foldermedium.h"
#include "media/browser/mediafileoperations.h"
#include "media/content/contentmanager.h"
#include "media/lists/mediareceiver.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"
#include "media/tree/mediatreecontroller.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uicondict.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace WzMedia;

namespace
{

// The path as plain native text, so that it compares equal to what `FsNodesWorld::at` builds.
// Trailing slashes go: a folder path written as ".../disk/" comes back as ".../disk". A null path,
// a path of another class or one that cannot be written natively gives "<no path>", which turns
// into a readable mismatch in an expectation instead of a crash.
std::string fsTestText(FPath* path)
{
    std::string text;
    // A dynamic_cast of a null pointer is null, so the one test below covers both no path at all
    // and a path of another class.
    auto* native = dynamic_cast<FNPath*>(path);
    if (!native || !native->toNative(text)) return "<no path>";
    // The size check keeps the root: "/" stays "/" and does not become an empty text. The drive
    // group test expects exactly "/" for the machine's first volume.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Names are compared as UTF-8, since the expected names are narrow literals.
std::string fsTestName(Node* node)
{
    return utf8Of(node->getName());
}

// A temporary folder the media scan does not leave out: beside the test
// program, or below the home folder's cache when the build tree itself lies
// in a system folder.
QuivraTesting::TempFolder* fsTestFolderOutsideSystemFolders()
{
    // The caller owns the result; `FsNodesWorld` keeps it in a unique_ptr.
    return new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("filesystemnodestemp"),
                                         "filesystemnodes");
}

// What one test's child process works in: the folder tree, the settings
// folder of the process's media database, a fake mount table (the machine's
// root, a network share, a disc and a second disk, all in the test's folder)
// and the process's file-system cache.
class FsNodesWorld
{
public:
    // Order matters here: the folders exist before the settings folder is pointed at one of them,
    // and both the settings folder and the mount table are in place before `ready` first asks for
    // the cache. A cache opened earlier would work on the settings and volumes of the machine.
    FsNodesWorld() : folder(fsTestFolderOutsideSystemFolders()), top(folder->path)
    {
        // create_directories makes the parents too, so "net/share" also makes the mount point
        // "net". "disk/Volumes" and "disk/volumes" differ in case alone, which needs a file system
        // that tells them apart; the volume listing test relies on the two being separate folders.
        for (const char* name :
             {"settings", "xdg", "sys", "net/share", "disc", "disk/Volumes", "disk/volumes"})
            std::filesystem::create_directories(at(name));
        folders.set(Platform::kSettingsFolder, at("settings"));
        // The stream is a temporary, closed at the end of the statement, so the table is complete
        // on disk before it is named as the volume source. Each line gives the mount point as its
        // fifth field and the file system type after the lone dash. The groups the volumes land in
        // follow from these lines: two ext4 disks, one nfs4 share and one iso9660 disc.
        std::ofstream(at("mountinfo"))
            << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            << "40 22 0:50 / " << at("net") << " rw,relatime - nfs4 server:/export rw\n"
            << "41 22 11:0 / " << at("disc") << " ro,relatime - iso9660 /dev/sr0 ro\n"
            << "42 22 8:33 / " << at("disk") << " rw,relatime - ext4 /dev/sdc1 rw\n";
        // The second source is the "sys" folder made above, which stays empty.
        Platform::setVolumeSources(at("mountinfo"), at("sys"));
        // Made only when the process has none yet; `ownFiles` remembers that the destructor has
        // one to release.
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        // No scan of the test's folders runs on the cache's threads.
        ScanStates::setScanRequester(nullptr);
    }
    ~FsNodesWorld()
    {
        // The cache goes first, while the mount table, the file system object and the settings
        // folder it worked with are still there. The members follow after this body in reverse
        // order of declaration, so the temporary folder is removed last. A test may have released
        // the cache already, so this can be the second release.
        FileSystemCache::releaseInstance();
        Platform::setVolumeSources("", "");
        if (ownFiles) ownFiles->releaseRef();
    }
    FsNodesWorld(const FsNodesWorld&) = delete;
    FsNodesWorld& operator=(const FsNodesWorld&) = delete;

    // The tests assert this right after building the world. Asking for the instance here is also
    // what brings the cache up, with the settings folder already redirected.
    bool ready() { return FileSystemCache::getInstance() != nullptr && !top.empty(); }
    std::string at(const std::string& relative) const { return top + "/" + relative; }
    // Writes a file with its parent folders, so a test can name "one/Drums/kick.wav" without
    // making "one/Drums" first. An existing file is overwritten.
    void file(const std::string& relative, const std::string& bytes = "x")
    {
        std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
        std::ofstream(at(relative)) << bytes;
    }
    void makeFolder(const std::string& relative) { std::filesystem::create_directories(at(relative)); }
    // A new path with one reference for the caller. Node constructors, `addFolder` and
    // `addContentFolder` take that reference over, so the tests pass the result straight in.
    // `removeFolder` and `findNode` do not, and there the test keeps the pointer and releases it
    // itself.
    FNPath* folderPath(const std::string& relative) const
    {
        return new FNPath(FNPath::fromNative(at(relative), FPath::kFolder));
    }
    // As `folderPath`, with the path marked as a file. The mark comes from the helper that is
    // called, so pick the one that fits what the test put on disk.
    FNPath* filePath(const std::string& relative) const
    {
        return new FNPath(FNPath::fromNative(at(relative), FPath::kFile));
    }

private:
    // Must stay the first member: `top` and `xdg` read its path while they are built, and as the
    // first one it is destroyed last, after the scoped folder settings that point into it have
    // ended.
    std::unique_ptr<QuivraTesting::TempFolder> folder;

public:
    // Public, but placed between the private members because the order of declaration is the order
    // of construction. Every path a test builds with `at` starts with this text.
    const std::string top;

private:
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedXdgFolders xdg{folder->path + "/xdg"};
    // Null when the process already had a file system object, which is then left alone at the end.
    FNFileSystem* ownFiles = nullptr;
};

// The children a node lists, by name, with whether each is a virtual folder,
// a folder or a file; the nodes are released.
std::vector<std::string> fsTestListing(Node& node)
{
    // The helper owns what it lists: with ownership set, the list releases the nodes when it goes
    // out of scope. Only the names survive the call, so a test that needs a child itself has to
    // build its own list.
    CmLinkedList children;
    children.ownership = 1;
    node.buildChildren(children);
    std::vector<std::string> names;
    for (int32 i = 0; i < children.count(); ++i)
    {
        // The first match wins, so a node that answers to both class names is reported as virtual.
        // Whatever answers to neither counts as a file.
        auto* child = static_cast<Node*>(children.at(i));
        const char* kind = child->isA("WzMedia::VirtualFolderNode") ? "virtual:"
                           : child->isA("WzMedia::FolderNode")      ? "folder:"
                                                                    : "file:";
        names.push_back(kind + fsTestName(child));
        // Checked in each listing of each test: a child made for listing already knows its parent.
        // The failure message names the child.
        EXPECT_EQ(child->getParent(), &node) << names.back();
    }
    // Sorted, so expectations do not depend on the order in which folder entries are read. The
    // kind comes first in the text: "file:loose.wav" stands before "virtual:Bass", and capitals
    // stand before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

// The first child with exactly that name, case included, or null. The pointer is borrowed from the
// container and is good only as long as the container holds the node.
Node* fsTestChildNamed(CmContainer& children, const char* name)
{
    for (int32 i = 0; i < children.count(); ++i)
        if (fsTestName(static_cast<Node*>(children.at(i))) == name) return static_cast<Node*>(children.at(i));
    return nullptr;
}

// Two content folders hold a folder of the same name in different case, "one/Drums" and
// "two/drums". The test follows them into one merged child, into that child's own listing, and
// then takes folders away until the node has a single path again.
TEST(FileSystemNodes, FoldersOfOneNameInTwoContentFoldersShowOnceWithTheUnionOfTheirContents)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("one/Drums/kick.wav");
            world.makeFolder("one/Drums/Fills");
            world.file("one/Bass/sub.wav");
            world.file("two/drums/snare.wav");
            world.makeFolder("two/drums/Brushes");
            world.file("two/loose.wav");

            auto* content = new VirtualFolderNode;
            // Without this a listing holds folders only, and "loose.wav" would not show.
            content->setShowFiles(true);
            content->addContentFolder(world.folderPath("one"));
            content->addContentFolder(world.folderPath("two"));
            // The first folder added names the node.
            EXPECT_EQ(fsTestName(content), "one");
            // With two content folders there is no one path to answer. The end of the test comes
            // back to this, with one folder left.
            EXPECT_EQ(content->getPath(), nullptr);
            EXPECT_FALSE(content->hasSinglePath());
            // "Drums" takes its spelling from the folder added first. "Bass" lies in one content
            // folder alone and is a virtual folder all the same.
            EXPECT_EQ(fsTestListing(*content),
                      (std::vector<std::string>{"file:loose.wav", "virtual:Bass", "virtual:Drums"}));

            // Built a second time because `fsTestListing` has released its nodes, and the merged
            // child itself is looked at here.
            CmLinkedList children;
            children.ownership = 1;
            content->buildChildren(children);
            // Casting a null result stays null, so the assertion below catches a missing child
            // before it is used.
            auto* drums = static_cast<VirtualFolderNode*>(fsTestChildNamed(children, "Drums"));
            ASSERT_NE(drums, nullptr);
            std::vector<std::string> merged;
            for (int32 i = 0; i < drums->getContentFolders().count(); ++i)
                merged.push_back(fsTestText(static_cast<FPath*>(drums->getContentFolders().at(i))));
            // The merged folders keep the order of the content folders, and each keeps its own
            // spelling on disk.
            EXPECT_EQ(merged, (std::vector<std::string>{world.at("one/Drums"), world.at("two/drums")}));
            EXPECT_EQ(fsTestListing(*drums), (std::vector<std::string>{"file:kick.wav", "file:snare.wav",
                                                                       "virtual:Brushes", "virtual:Fills"}));
            // Made below a virtual folder: deletable as its children are,
            // showing files as it does, watching nothing.
            EXPECT_TRUE(drums->isDeletable());
            EXPECT_TRUE(drums->getShowFiles());
            EXPECT_FALSE(drums->watchesFolders());

            // Paths: all folders, or the content folders alone.
            CmLinkedList paths;
            paths.ownership = 1;
            // A folder added this way is no content folder. With false the collection gives the
            // two content folders, by default all three; the list is emptied in between so that
            // the second count starts from nothing.
            content->addFolder(world.folderPath("one/Bass"));
            content->collectPaths(paths, false);
            EXPECT_EQ(paths.count(), 2);
            paths.removeAll();
            content->collectPaths(paths);
            EXPECT_EQ(paths.count(), 3);
            for (const char* gone : {"one", "two"})
            {
                // The folder to remove is found by its value: this is a new path object, not the
                // one that was added. The node does not take the reference, so it is released
                // here.
                FNPath* path = world.folderPath(gone);
                content->removeFolder(path);
                path->releaseRef();
            }
            // Three folders less "one" and "two" leave "one/Bass", so the node has a single path
            // to answer again, though that folder was never a content folder.
            ASSERT_TRUE(content->hasSinglePath());
            EXPECT_EQ(fsTestText(content->getPath()), world.at("one/Bass"));
            // The children name `content` as their parent, so they are released before it.
            children.removeAll();
            content->releaseRef();
        });
}

// Three sorts of entries are told apart: names with a leading dot, a folder under an excluded
// root, and a folder the user has excluded from the scan. The first two stay out of the listing,
// the third stays in.
TEST(FileSystemNodes, HiddenEntriesAndFoldersTheScanLeavesOutNeverList)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("media/take.wav");
            world.file("media/.hidden.wav");
            world.file("media/.cache/kept.wav");
            world.file("media/In/inner.wav");
            world.file("media/System/left.wav");
            world.file("media/Off/off.wav");
            ScanStates& states = FileSystemCache::getInstance()->getScanStates();
            // An excluded root is a rule about the system's own places, in contrast to
            // `excludeFolder` below: the folder disappears from the listing altogether.
            states.addExcludedRoot(world.at("media/System"));
            // Excluded from scanning by the user: still listed, so that the
            // tree can include it again.
            states.excludeFolder(world.at("media/Off"), false);

            auto* folder = new FolderNode(world.folderPath("media"));
            // Files are off by default, so "take.wav" shows only after the next step. Turning them
            // on does not bring ".hidden.wav", ".cache" or "System" back.
            EXPECT_EQ(fsTestListing(*folder), (std::vector<std::string>{"folder:In", "folder:Off"}));
            folder->setShowFiles(true);
            EXPECT_EQ(fsTestListing(*folder),
                      (std::vector<std::string>{"file:take.wav", "folder:In", "folder:Off"}));
            folder->releaseRef();

            // Whether a folder has children looks at what would be listed, once.
            struct Case
            {
                const char* folder;
                bool showFiles;
                int32 expected;
            };
            // Folders with just one thing to find each: "files" holds only a file, "folders" a
            // hidden folder and a plain one.
            world.file("files/only.wav");
            world.makeFolder("folders/.git");
            world.makeFolder("folders/Sub");
            // The answer depends on what the node would list. "files" gives 0 while files are not
            // shown and 1 once they are. In "folders" the hidden ".git" does not count but "Sub"
            // does, giving 1. "media/System" lies under the excluded root and gives 0.
            for (const Case& c : {Case{"files", false, 0}, Case{"files", true, 1}, Case{"folders", false, 1},
                                  Case{"media/System", false, 0}})
            {
                SCOPED_TRACE(std::string(c.folder) + (c.showFiles ? " with files" : ""));
                auto* node = new FolderNode(world.folderPath(c.folder));
                node->setShowFiles(c.showFiles);
                // -1 stands for not looked yet. The call to `hasChildren` then stores its answer,
                // 0 or 1, as the child state.
                EXPECT_EQ(node->getChildState(), -1);
                EXPECT_EQ(node->hasChildren(false), c.expected);
                EXPECT_EQ(node->getChildState(), c.expected);
                node->releaseRef();
            }
            // The stored answer is kept: the node says 0, a subfolder "Later" appears on disk, and
            // the same node still says 0. Code that changes a folder must not expect this call to
            // notice.
            auto* cached = new FolderNode(world.folderPath("files"));
            EXPECT_EQ(cached->hasChildren(false), 0);
            world.makeFolder("files/Later");
            EXPECT_EQ(cached->hasChildren(false), 0);
            cached->releaseRef();
        });
}

// Renaming through a node changes the disk, the node's name and its path together or, when
// refused, none of them. Files and folders can be renamed, volumes cannot.
TEST(FileSystemNodes, NamesPathsAndRenamesOfFileFolderAndVolumeNodes)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("media/take.wav", "take");
            world.makeFolder("media/Loops");

            auto* file = new FileNode(world.filePath("media/take.wav"));
            EXPECT_EQ(fsTestName(file), "take.wav");
            EXPECT_TRUE(file->canRename());
            // Names that would move the file or make an entry elsewhere are
            // refused, the file and the node as they were.
            for (const char16* refused : {u"../take.wav", u"sub/take.wav", u".", u"..", u""})
            {
                SCOPED_TRACE(utf8Of(Veltraxon::ConstString(refused)));
                EXPECT_FALSE(file->setName(refused, false));
                // The node must still carry the old name after a refusal: a name changed ahead of
                // the failed rename would leave the tree showing a file that is not there.
                EXPECT_EQ(fsTestName(file), "take.wav");
                EXPECT_TRUE(std::filesystem::exists(world.at("media/take.wav")));
            }
            // Where "../take.wav" would have put the file, one level above "media".
            EXPECT_FALSE(std::filesystem::exists(world.top + "/take.wav"));
            // A plain name is accepted. The path moves along with the file, so later operations on
            // the node work on "kept.wav".
            ASSERT_TRUE(file->setName(u"kept.wav", false));
            EXPECT_EQ(fsTestName(file), "kept.wav");
            EXPECT_EQ(fsTestText(file->getPath()), world.at("media/kept.wav"));
            EXPECT_TRUE(std::filesystem::exists(world.at("media/kept.wav")));
            EXPECT_FALSE(std::filesystem::exists(world.at("media/take.wav")));
            file->releaseRef();

            auto* folder = new FolderNode(world.folderPath("media/Loops"));
            // The same for a folder: the directory itself is renamed on disk and the node's path
            // follows.
            ASSERT_TRUE(folder->setName(u"Grooves", false));
            EXPECT_EQ(fsTestText(folder->getPath()), world.at("media/Grooves"));
            EXPECT_TRUE(std::filesystem::is_directory(world.at("media/Grooves")));
            // The copy has a path of its own.
            auto* copy = static_cast<FolderNode*>(folder->clone());
            EXPECT_NE(copy->getPath(), folder->getPath());
            EXPECT_EQ(fsTestText(copy->getPath()), world.at("media/Grooves"));
            copy->releaseRef();
            folder->releaseRef();

            // A volume is named by its volume, keeps that name, and has
            // children until it was listed.
            auto* volume = new VolumeNode(world.folderPath("disk"));
            // The mount point lies deep in the test's folder, yet the name is just "disk".
            EXPECT_EQ(fsTestName(volume), "disk");
            EXPECT_FALSE(volume->canRename());
            EXPECT_FALSE(volume->setName(u"other", false));
            EXPECT_TRUE(std::filesystem::is_directory(world.at("disk")));
            // Before any listing a volume answers 1 without regard to what is on it; the empty
            // disc below shows this.
            EXPECT_EQ(volume->hasChildren(false), 1);
            // The start-up disk's "Volumes" folder is left out on a volume's
            // root, another case of it is not.
            EXPECT_EQ(fsTestListing(*volume), std::vector<std::string>{"folder:volumes"});
            volume->releaseRef();
            // Nothing is on this volume, and still the first answer is 1. Listing it finds no
            // children and corrects the stored answer, so the next question gives 0.
            auto* empty = new VolumeNode(world.folderPath("disc"));
            EXPECT_EQ(empty->hasChildren(false), 1);
            EXPECT_EQ(fsTestListing(*empty), std::vector<std::string>{});
            EXPECT_EQ(empty->hasChildren(false), 0);
            empty->releaseRef();
        });
}

// Compares a fixed volume, an ejectable one and a virtual folder over one folder, each asked for
// its icon before and after the scan states change.
TEST(FileSystemNodes, IconsFollowTheScanStateButAnEjectableVolumeKeepsItsFirst)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.makeFolder("disk/Loops");
            // The nodes are not handed this dictionary; making it is enough for their `getIcon` to
            // find it. Hence it has to exist, with its icons set, before the first icon is asked
            // for.
            auto* dictionary = new UIconDict;
            auto* harddisk = new UDIBitmap(UPoint(16, 16), 32);
            auto* disc = new UDIBitmap(UPoint(16, 16), 32);
            auto* document = new UDIBitmap(UPoint(16, 16), 32);
            dictionary->setIconByName("Harddisk", harddisk, false, 0);
            dictionary->setIconByName("CD-ROM", disc, false, 0);
            dictionary->setDefaultDocumentIcon(document);
            ScanStates& states = FileSystemCache::getInstance()->getScanStates();
            // The state of a folder with everything but the scan state itself masked out, so other
            // bits kept in the same number do not disturb the comparisons.
            auto stateOf = [&](const char* relative)
            { return states.getState(world.at(relative)) & kScanStateMask; };

            auto* fixed = new VolumeNode(world.folderPath("disk"));
            auto* ejectable = new VolumeNode(world.folderPath("disc"));
            auto* merged = new VirtualFolderNode;
            merged->addContentFolder(world.folderPath("disk/Loops"));
            // Filled through the reference argument. The test compares the pointer with the
            // bitmaps it made and releases only those, not this one.
            CmObject* icon = nullptr;
            EXPECT_EQ(fixed->getIcon(0, icon), 1);
            EXPECT_EQ(icon, static_cast<CmObject*>(harddisk));
            EXPECT_EQ(ejectable->getIcon(0, icon), 1);
            EXPECT_EQ(icon, static_cast<CmObject*>(disc));
            // The starting point is asserted, not assumed: the disc starts out excluded, so
            // including it below is a real change that the ejectable volume then has to ignore.
            ASSERT_EQ(stateOf("disc"), kScanExcluded);
            const int32 before = stateOf("disk");
            EXPECT_EQ(fixed->getScanState(), before);
            // The ejectable volume answers 0 here and again after the change, whatever the scan
            // states say of its folder.
            EXPECT_EQ(ejectable->getScanState(), 0);
            EXPECT_EQ(merged->getIcon(0, icon), 1);
            EXPECT_EQ(merged->getScanState(), stateOf("disk/Loops"));

            states.includeFolder(world.at("disk"), false);
            states.includeFolder(world.at("disc"), false);
            // Without a change in the state the expectations below would hold even for nodes that
            // never look again, so the test stops here if nothing changed.
            ASSERT_NE(stateOf("disk"), before);
            // The icons are asked for again before the scan states are read, because it is with
            // the icon that a node takes up the current state.
            fixed->getIcon(0, icon);
            ejectable->getIcon(0, icon);
            merged->getIcon(0, icon);
            EXPECT_EQ(fixed->getScanState(), stateOf("disk"));
            EXPECT_EQ(merged->getScanState(), stateOf("disk/Loops"));
            EXPECT_EQ(ejectable->getScanState(), 0);
            // `icon` holds the answer of the last call, the one on the virtual folder, which uses
            // the default document icon.
            EXPECT_EQ(icon, static_cast<CmObject*>(document));
            for (Node* each : std::initializer_list<Node*>{fixed, ejectable, merged})
                each->releaseRef();
            for (UDIBitmap* each : {harddisk, disc, document})
                each->releaseRef();
            dictionary->releaseRef();
        });
}

// The three groups below the file system node, checked against the fake mount table: what each
// lists, how showing files spreads to the volumes, and what a refresh and a copy do.
TEST(FileSystemNodes, DriveGroupsListTheVolumesOfTheirKinds)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            auto* root = new FileSystemNode;
            EXPECT_EQ(fsTestName(root), "File system");
            struct Group
            {
                const char* name;
                int32 kinds;
                std::vector<std::string> volumes;
            };
            // No two masks share a bit, so a volume of one kind falls into one group only. The
            // volumes are in the order of the mount table: "/" comes before the second disk.
            const std::vector<Group> groups{
                {"Local Harddisks", 2, {"/", world.at("disk")}},
                {"Removeable Media", 12, {world.at("disc")}},
                {"Network Drives", 32, {world.at("net")}},
            };
            const CmLinkedList& children = root->getChildList();
            // An assertion, since the loops below use fixed indexes into this list. The groups
            // exist as soon as the node is made, without any expanding.
            ASSERT_EQ(children.count(), 3);
            for (int32 i = 0; i < 3; ++i)
            {
                SCOPED_TRACE(groups[i].name);
                auto* group = static_cast<DrivesContainerNode*>(children.at(i));
                ASSERT_TRUE(group->isA("WzMedia::DrivesContainerNode"));
                EXPECT_EQ(fsTestName(group), groups[i].name);
                EXPECT_EQ(utf8Of(group->getTitle()), groups[i].name);
                EXPECT_EQ(group->getKindMask(), groups[i].kinds);
                CmLinkedList volumes;
                volumes.ownership = 1;
                // The result is a status, not a number of volumes: it is 3 for the group with two
                // volumes and for those with one.
                EXPECT_EQ(group->buildChildren(volumes), 3);
                std::vector<std::string> roots;
                for (int32 v = 0; v < volumes.count(); ++v)
                {
                    ASSERT_TRUE(volumes.at(v)->isA("WzMedia::VolumeNode"));
                    EXPECT_EQ(static_cast<Node*>(volumes.at(v))->getParent(), group);
                    roots.push_back(fsTestText(static_cast<Node*>(volumes.at(v))->getPath()));
                }
                EXPECT_EQ(roots, groups[i].volumes);
                CmLinkedList paths;
                paths.ownership = 1;
                group->collectPaths(paths);
                // Collecting gives one path for each volume and does not go into the folders on
                // it.
                EXPECT_EQ(paths.count(), static_cast<int32>(groups[i].volumes.size()));
            }
            // Files shown below the root are shown in every volume.
            root->setShowFiles(true);
            for (int32 i = 0; i < 3; ++i)
            {
                auto* group = static_cast<DrivesContainerNode*>(children.at(i));
                EXPECT_EQ(group->getShowFiles(), 1);
                for (int32 v = 0; v < group->getVolumes().count(); ++v)
                    EXPECT_TRUE(showsFiles(static_cast<Node*>(group->getVolumes().at(v))));
            }
            // A volume mounted later is listed after a refresh.
            auto* network = static_cast<DrivesContainerNode*>(children.at(2));
            // The new mount is appended to the table the volumes are read from. The stream is
            // closed at the end of its statement, so the refresh finds the whole line.
            world.makeFolder("share2");
            std::ofstream(world.at("mountinfo"), std::ios::app)
                << "43 22 0:51 / " << world.at("share2") << " rw - cifs //server/two rw\n";
            // Still one volume: the group keeps its list and does not look at the mount table
            // again until it is refreshed.
            EXPECT_EQ(network->getVolumes().count(), 1);
            EXPECT_TRUE(network->refresh());
            EXPECT_EQ(network->getVolumes().count(), 2);
            // The copy has volume nodes of its own, whose parent is the copy. With shared nodes
            // the parent could be right for only one of the two groups.
            auto* copy = static_cast<DrivesContainerNode*>(network->clone());
            ASSERT_EQ(copy->getVolumes().count(), 2);
            EXPECT_NE(copy->getVolumes().at(0), network->getVolumes().at(0));
            EXPECT_EQ(static_cast<Node*>(copy->getVolumes().at(0))->getParent(), copy);
            copy->releaseRef();
            root->releaseRef();
        });
}

// The text is built from names of the tree: the root's, the group's, the volume's, then the rest
// of the path on that volume. Paths that cannot be placed give false.
TEST(FileSystemNodes, LocationTextsNameTheGroupTheVolumeAndThePlaceOnIt)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("net/share/a.wav");
            world.file("disk/Loops/b.wav");
            // Leads into the network share from a place outside it, for the last case of the
            // table.
            std::filesystem::create_directory_symlink(world.at("net"), world.at("link"));
            struct Case
            {
                std::string path;
                bool folder;
                bool answer;
                std::string text;
            };
            // The root volume "/" holds all these paths as well, but the volume mounted deepest is
            // the one named. "net/share/a.wav" thus belongs to the volume "net" in "Network
            // Drives", followed by "share/a.wav". A volume's own root ends with the volume's name.
            for (const Case& c : {
                     Case{world.at("net/share/a.wav"), false, true,
                          "File system/Network Drives/net/share/a.wav"},
                     Case{world.at("disk/Loops"), true, true, "File system/Local Harddisks/disk/Loops"},
                     Case{world.at("disc"), true, true, "File system/Removeable Media/disc"},
                     // The volume holds the link's target, not the text given.
                     Case{world.at("link/share/a.wav"), false, false, ""},
                 })
            {
                SCOPED_TRACE(c.path);
                FNPath path = FNPath::fromNative(c.path, c.folder ? FPath::kFolder : FPath::kFile);
                Veltraxon::String text;
                EXPECT_EQ(locationTextOfPath(&path, text), c.answer);
                // The text is looked at only after a true answer; after a false one a caller must
                // not use it.
                if (c.answer) EXPECT_EQ(utf8Of(text), c.text);
            }
            Veltraxon::String text;
            EXPECT_FALSE(locationTextOfPath(nullptr, text));

            // Without the media database's cache nothing is answered or listed.
            FileSystemCache::releaseInstance();
            // Asking for the instance does not bring a released cache back. What follows therefore
            // runs without one, up to the world's destructor.
            ASSERT_EQ(FileSystemCache::getInstance(), nullptr);
            FNPath path = FNPath::fromNative(world.at("disk/Loops/b.wav"), FPath::kFile);
            EXPECT_FALSE(locationTextOfPath(&path, text));
            auto* folder = new FolderNode(world.folderPath("disk/Loops"));
            // The name comes from the path alone and needs no cache.
            EXPECT_EQ(fsTestName(folder), "Loops");
            EXPECT_EQ(fsTestListing(*folder), std::vector<std::string>{});
            CmObject* icon = nullptr;
            // -1 is the answer when the scan state cannot be asked, against 1 when an icon was
            // found.
            EXPECT_EQ(folder->getIcon(0, icon), -1);
            folder->releaseRef();
            // A file still shows its name.
            auto* file = new FileNode(world.filePath("disk/Loops/b.wav"));
            EXPECT_EQ(fsTestName(file), "b.wav");
            file->releaseRef();
        });
}

// ----- Deleting and dropping, with the program skin's dialogs -----

std::string fsTestSkinTemplates()
{
    // Reads the dialog templates from the program's own skin, found relative to the test data
    // folder. If the file cannot be opened the text stays empty and so does the result; the
    // dialogs then have no templates to be built from.
    std::ifstream file(std::string(QUIVRA_ORLIN_TEST_DATA) + "/../../../../tessel/program/skin.xml");
    std::stringstream whole;
    whole << file.rdbuf();
    const std::string skin = whole.str();
    std::string templates;
    for (const char* name : {"FileOperationsDialog", "FileOperationsDialog1", "FileOperationsDialog2"})
    {
        // The closing quote is part of the search, so "FileOperationsDialog" does not match the
        // beginning of "FileOperationsDialog1". A template the skin does not have is skipped.
        const size_t at = skin.find(std::string("<template name=\"") + name + "\"");
        if (at == std::string::npos) continue;
        const size_t end = skin.find("</template>", at);
        // 11 is the length of "</template>", so the piece includes its closing tag. It ends at the
        // first one after the start, so the template must not hold another template element.
        templates += skin.substr(at, end + 11 - at);
    }
    return templates;
}

// Confirms every question: OK in the standard dialogs, the first button in
// the alerts; records the template names and button titles asked.
class FsTestUser
{
public:
    // Needed before the first dialog opens, since it supplies the templates and the runner that
    // answers in place of a person. The runner is shared by the whole process and points back at
    // this object, which therefore has to outlive the dialogs and cannot be copied.
    FsTestUser()
    {
        UIWizard::instance()->parseText(
            ("<skin><templates>" + fsTestSkinTemplates() + "</templates></skin>").c_str());
        // The runner set before is returned and kept, and the destructor puts it back.
        kept = UModalDialog::setRunner(
            [this](UModalDialog& dialog)
            {
                // Standard dialogs are recorded by template name, alerts by the title of their
                // first button, so one list tells both apart. A dialog of any other kind is ended
                // without being recorded.
                if (auto* standard = dynamic_cast<UStandardDialog*>(&dialog))
                {
                    asked.push_back(standard->getTemplateName());
                    standard->pressOk();
                    return 0;
                }
                auto* alert = dynamic_cast<UAlert*>(&dialog);
                if (!alert) return 0;
                // Titles are counted from 0 and button controls from 1, so `getButtonText(0)` and
                // `getButton(1)` below mean the same button. An alert without such a title is
                // recorded as an empty text.
                asked.push_back(alert->getButtonText(0) ? utf8Of(Veltraxon::String(alert->getButtonText(0)))
                                                        : "");
                if (UControl* button = alert->getButton(1))
                {
                    // To 1 and back to 0, as a button moves when it is pressed and let go.
                    button->getValue()->setValue(1);
                    button->getValue()->setValue(0);
                }
                return 0;
            });
    }
    ~FsTestUser() { UModalDialog::setRunner(std::move(kept)); }
    FsTestUser(const FsTestUser&) = delete;
    FsTestUser& operator=(const FsTestUser&) = delete;

    // In the order asked. The tests compare the whole list, so a question too many fails as well
    // as one too few.
    std::vector<std::string> asked;

private:
    UModalDialog::Runner kept;
};

// Entries without a menu item are passed over, so the titles may be fewer than the item count.
std::vector<std::string> fsTestMenuTitles(UMenu& menu)
{
    std::vector<std::string> titles;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
        if (UCommandMenuItem* item = menu.getItem(i)) titles.push_back(utf8Of(item->getTitle()));
    return titles;
}

// Covers the menu entry, the command it leads to and the deletion itself. What counts as a
// volume's root is decided by the path, not by the class of the node.
TEST(FileSystemNodes, DeleteFromDiskIsOfferedOnFilesAndFoldersButNeverOnAVolumeRoot)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("disk/take.wav");
            world.file("disk/keep.wav");
            world.makeFolder("disk/Loops");
            auto* file = new FileNode(world.filePath("disk/take.wav"));
            auto* kept = new FileNode(world.filePath("disk/keep.wav"));
            auto* folder = new FolderNode(world.folderPath("disk/Loops"));
            auto* volume = new VolumeNode(world.folderPath("disk"));
            // A plain folder node of a volume's root is a root all the same.
            auto* rootFolder = new FolderNode(world.folderPath("disk"));
            struct Case
            {
                Node* node;
                bool offered;
            };
            // The two nodes on "disk" differ in class and share one path; neither adds anything to
            // the menu. The comparison is with the complete list of titles, so an entry of another
            // kind would fail too.
            for (const Case& c :
                 {Case{file, true}, Case{folder, true}, Case{volume, false}, Case{rootFolder, false}})
            {
                SCOPED_TRACE(fsTestName(c.node));
                UMenu menu;
                c.node->appendContextMenu(&menu);
                EXPECT_EQ(fsTestMenuTitles(menu), c.offered ? std::vector<std::string>{"Delete from Disk"}
                                                            : std::vector<std::string>{});
                if (c.offered)
                {
                    UCommandMenuItem* item = menu.getItem(0);
                    ASSERT_NE(item, nullptr);
                    EXPECT_EQ(item->getTag(), FileNode::kDeleteFromDiskTag);
                    // The item points at the node whose menu it is, and the message with the tag
                    // then arrives in that node's `notify`.
                    EXPECT_EQ(item->getTarget(), c.node);
                }
            }

            // The command goes where the browser routes it to the selection.
            FMessage select("MenuSelect");
            // Choosing the entry deletes nothing by itself: the node only sends the "Edit",
            // "Delete" command. The files are still there for `deleteFromDisk` further down.
            select.setInt("Tag", FileNode::kDeleteFromDiskTag);
            EXPECT_TRUE(file->notify(select));
            EXPECT_TRUE(GCommand::lastCommand().isCommand("Edit", "Delete"));

            // The selected files and folders go to the Trash after one
            // question; a volume's root in the selection stays.
            FsTestUser user;
            // These lists only borrow the nodes, with no ownership set; the loop at the end
            // releases each node once.
            CmLinkedList selection, deleted, left;
            for (Node* each : std::initializer_list<Node*>{file, folder, volume, rootFolder})
                selection.add(each);
            // Called on one node but working on the whole selection. Each selected node ends in
            // one of the two result lists: the file and the folder in `deleted`, the two nodes of
            // the volume's root in `left`. The nodes themselves stay alive, as the tree still has
            // to take them out.
            file->deleteFromDisk(selection, deleted, left);
            EXPECT_EQ(user.asked, std::vector<std::string>{"FileOperationsDialog2"});
            EXPECT_FALSE(std::filesystem::exists(world.at("disk/take.wav")));
            EXPECT_FALSE(std::filesystem::exists(world.at("disk/Loops")));
            // Lies beside the deleted file but was not selected.
            EXPECT_TRUE(std::filesystem::exists(world.at("disk/keep.wav")));
            EXPECT_TRUE(std::filesystem::is_directory(world.at("disk")));
            EXPECT_EQ(deleted.count(), 2);
            EXPECT_TRUE(deleted.containsIdentical(file) && deleted.containsIdentical(folder));
            EXPECT_EQ(left.count(), 2);
            EXPECT_TRUE(left.containsIdentical(volume) && left.containsIdentical(rootFolder));
            // A volume node deletes nothing, whatever is selected.
            CmLinkedList again, none, stays;
            again.add(kept);
            // Unlike the call on the file node, this one sorts nothing: both result lists stay
            // empty, though the selected file could have been deleted.
            volume->deleteFromDisk(again, none, stays);
            EXPECT_TRUE(none.isEmpty() && stays.isEmpty());
            EXPECT_TRUE(std::filesystem::exists(world.at("disk/keep.wav")));
            for (Node* each : std::initializer_list<Node*>{file, kept, folder, volume, rootFolder})
                each->releaseRef();
        });
}

// Both dropped folders are called "Kits", so the second copy meets the first one in the target.
// The test expects their contents side by side there and the sources untouched.
TEST(FileSystemNodes, AVirtualFolderDroppedOnAFolderCopiesEachOfItsFolders)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("one/Kits/a.wav", "a");
            world.file("two/Kits/b.wav", "b");
            world.makeFolder("target");
            auto* dropped = new VirtualFolderNode;
            dropped->addFolder(world.folderPath("one/Kits"));
            dropped->addFolder(world.folderPath("two/Kits"));
            auto* target = new FolderNode(world.folderPath("target"));
            // Asked in two steps, as a drag would: whether this can be dropped on a folder at all,
            // then whether this target takes it.
            EXPECT_TRUE(canDropOnFolder(dropped));
            EXPECT_TRUE(target->canAcceptDrop(dropped));
            FsTestUser user;
            EXPECT_TRUE(target->acceptDrop(dropped));
            // One question, proposing a copy: the content stays where it was.
            EXPECT_EQ(user.asked, std::vector<std::string>{"Copy"});
            // "a.wav" comes from "one/Kits" and "b.wav" from "two/Kits": the second folder is
            // merged into "target/Kits" and does not replace it.
            EXPECT_TRUE(std::filesystem::exists(world.at("target/Kits/a.wav")));
            EXPECT_TRUE(std::filesystem::exists(world.at("target/Kits/b.wav")));
            EXPECT_TRUE(std::filesystem::exists(world.at("one/Kits/a.wav")));
            EXPECT_TRUE(std::filesystem::exists(world.at("two/Kits/b.wav")));

            // A virtual folder of several folders is no drop target; of one it is.
            EXPECT_FALSE(dropped->canAcceptDrop(nullptr));
            auto* single = new VirtualFolderNode;
            single->addContentFolder(world.folderPath("target"));
            EXPECT_TRUE(single->canAcceptDrop(nullptr));
            // Nothing dropped, or no folder to drop on: nothing to do.
            EXPECT_TRUE(copyIntoFolder(nullptr, target->getPath()));
            EXPECT_TRUE(copyIntoFolder(dropped, nullptr));
            EXPECT_EQ(user.asked.size(), 1u);
            single->releaseRef();
            target->releaseRef();
            dropped->releaseRef();
        });
}

// Records the notices a node sends to its dependents.
class FsTestNotices : public CmObject
{
public:
    // Only the code is kept, not the sender. The using line after it keeps the other `update`
    // overloads of the base visible, which this override would hide.
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    using CmObject::update;
    std::vector<int32> codes;
};

// Takes the batches a node hands over, by the media's file names.
class FsTestReceiver : public IMediaReceiver, public CmObject
{
public:
    // Both bases declare the reference counting, so these three send it to CmObject: the object
    // has a single count, whichever base it is held through.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // The batch is handed over with its reference and released here. The names are therefore
    // copied out as text before that, and nothing in the batch is used later.
    void receive(CmContainer* collection) override
    {
        ++batches;
        for (int32 i = 0; i < collection->count(); ++i)
        {
            // Anything that is not a folder medium is recorded as such, which shows up in the
            // comparison of names.
            auto* medium = dynamic_cast<FolderMedium*>(collection->at(i));
            names.push_back(medium ? fsTestText(medium->getPath()) : "<not a folder medium>");
        }
        collection->releaseRef();
    }
    void finish() override {}
    void reset() override {}
    void beginWork() override {}
    void endWork() override {}
    bool isFinished() override { return false; }
    bool isDone() override { return false; }
    bool isBusy() override { return false; }
    // Far more than the few folders of the test, so everything fits into one batch.
    int32 getBatchSize() override { return 100; }
    int64 getStartTime() override { return 0; }
    uint32 getClientId() override { return 0; }

    // Counted apart from the names, so that no batch at all can be told from a batch with nothing
    // in it.
    int batches = 0;
    std::vector<std::string> names;
};

// A folder appears in the media list if it was added as a shown folder, the scan includes it and
// it passes the filter. One folder here fails each of the first two conditions.
TEST(FileSystemNodes, AVirtualFolderListsAFolderMediumForEachShownFolderTheScanIncludes)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            for (const char* each : {"a/Kits", "b/Loops", "c/Off", "d"})
                world.makeFolder(each);
            ScanStates& states = FileSystemCache::getInstance()->getScanStates();
            // The whole test folder is included first, then "c/Off" is taken out again, so the
            // excluded folder is an exception within an included tree.
            states.includeFolder(world.top, false);
            states.excludeFolder(world.at("c/Off"), false);
            auto* node = new VirtualFolderNode;
            node->addFolder(world.folderPath("a/Kits"));
            node->addFolder(world.folderPath("b/Loops"));
            node->addFolder(world.folderPath("c/Off"));
            // Merged contents are no folder of the list.
            node->addContentFolder(world.folderPath("d"));
            struct Case
            {
                const char* kits;
                bool flag;
                int batches;
                std::vector<std::string> names;
            };
            // Without a filter "a/Kits" and "b/Loops" come through: "c/Off" is excluded from the
            // scan and "d" is merged content. The filter on the file name leaves "a/Kits" alone.
            // With the flag set nothing is handed over, not even an empty batch.
            for (const Case& c : {Case{nullptr, false, 1, {world.at("a/Kits"), world.at("b/Loops")}},
                                  Case{"Kits", false, 1, {world.at("a/Kits")}}, Case{nullptr, true, 0, {}}})
            {
                SCOPED_TRACE(std::string(c.kits ? "filtered" : "all") + (c.flag ? ", flag" : ""));
                auto* receiver = new FsTestReceiver;
                // The node only borrows the filter and the receiver, so both are released here
                // after the call.
                Condition* filter =
                    c.kits ? new Condition("FileName", Variant(u"Kits"), Condition::kEquals, false) : nullptr;
                node->collectMedia(receiver, filter, c.flag);
                EXPECT_EQ(receiver->batches, c.batches);
                EXPECT_EQ(receiver->names, c.names);
                if (filter) filter->releaseRef();
                receiver->releaseRef();
            }
            node->releaseRef();
        });
}

// The selection mixes a deletable virtual folder, one that is not and a plain file node. Only the
// folders behind the first may go from the disk.
TEST(FileSystemNodes, DeletingVirtualFoldersDeletesTheFoldersOfTheDeletableOnes)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            for (const char* each : {"one/Kits", "two/kits", "three/Loops"})
                world.makeFolder(each);
            world.file("take.wav");
            auto* deletable = new VirtualFolderNode;
            // Virtual folders are not deletable unless told so, or made below one that is; `fixed`
            // is left as it was made.
            deletable->setDeletable(true);
            deletable->addContentFolder(world.folderPath("one/Kits"));
            deletable->addContentFolder(world.folderPath("two/kits"));
            auto* fixed = new VirtualFolderNode;
            fixed->addContentFolder(world.folderPath("three/Loops"));
            auto* file = new FileNode(world.filePath("take.wav"));
            FsTestUser user;
            CmLinkedList selection, deleted, kept;
            for (Node* each : std::initializer_list<Node*>{deletable, fixed, file})
                selection.add(each);
            // One question covers both folders behind the node. The difference in case between
            // "Kits" and "kits" does not matter, as each folder is deleted by its own path.
            deletable->deleteFromDisk(selection, deleted, kept);
            EXPECT_EQ(user.asked, std::vector<std::string>{"FileOperationsDialog2"});
            EXPECT_FALSE(std::filesystem::exists(world.at("one/Kits")));
            EXPECT_FALSE(std::filesystem::exists(world.at("two/kits")));
            EXPECT_TRUE(std::filesystem::exists(world.at("three/Loops")));
            EXPECT_TRUE(std::filesystem::exists(world.at("take.wav")));
            // The node lets go of the folders it has deleted, so it no longer names paths that are
            // gone.
            EXPECT_TRUE(deletable->getContentFolders().isEmpty());
            // Nodes are counted, not folders: two folders went, one node is reported. Of the three
            // selected nodes `fixed` is in neither result list, so a caller cannot expect the two
            // lists to add up to the selection.
            EXPECT_EQ(deleted.count(), 1);
            EXPECT_TRUE(deleted.containsIdentical(deletable));
            // Other nodes are kept; a virtual folder that may not be deleted is passed over.
            EXPECT_EQ(kept.count(), 1);
            EXPECT_TRUE(kept.containsIdentical(file));
            for (Node* each : std::initializer_list<Node*>{deletable, fixed, file})
                each->releaseRef();
        });
}

// A drop target asks for an "FPath", and the converter makes one from the node. Checked for a
// file, for a folder and for a node that has no path to give.
TEST(FileSystemNodes, FileAndFolderNodesDragAsTheirPaths)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("media/take.wav");
            // Both initialiser passes, the early one first, run before the converter is fetched.
            // The test adds no filter to it, so the one for nodes has to come from there.
            FPreInitializer::runAll();
            FInitializer::runAll();
            UConverter* converter = UConverter::instance();
            auto* file = new FileNode(world.filePath("media/take.wav"));
            auto* folder = new FolderNode(world.folderPath("media"));
            auto* pathless = new FileNode;
            // A folder node is also a FileNode, so one loop and one filter serve both.
            for (FileNode* node : std::initializer_list<FileNode*>{file, folder})
            {
                SCOPED_TRACE(fsTestName(node));
                EXPECT_TRUE(converter->canConvert(node, "FPath"));
                EXPECT_TRUE(canDropOnFolder(node));
                // The result belongs to the caller and is released at the end of the round.
                CmObject* converted = converter->convert(node, "FPath");
                ASSERT_NE(converted, nullptr);
                ASSERT_TRUE(converted->isA("FNPath"));
                // A copy: the taker may rename or move it.
                EXPECT_NE(converted, node->getPath());
                EXPECT_EQ(fsTestText(static_cast<FPath*>(converted)), fsTestText(node->getPath()));
                converted->releaseRef();
            }
            // The converter refuses up front, and a conversion tried all the same gives null
            // instead of a path object without a path.
            EXPECT_FALSE(converter->canConvert(pathless, "FPath"));
            EXPECT_EQ(converter->convert(pathless, "FPath"), nullptr);
            // The filter is also asked directly, without the converter in between: its `convert`
            // has to cope with the missing path itself.
            FileNodeToPathFilter filter;
            EXPECT_FALSE(filter.canConvert(pathless));
            EXPECT_EQ(filter.convert(pathless), nullptr);
            for (Node* each : std::initializer_list<Node*>{file, folder, pathless})
                each->releaseRef();
        });
}

// ----- In a tree: lookups and changes on disk -----

// Generous: the machine may be busy; every wait ends at its event.
constexpr auto kFsTestDeadline = std::chrono::seconds(60);

// The loaded child of a node shown by the tree with that name; null when the
// tree has not loaded it.
Node* fsTestShownChild(Node* node, const char* name)
{
    // There may be no iterator at all, which the loop condition treats as no entries. The iterator
    // belongs to the caller; deleting a null one does nothing. The loop runs to the end, so of two
    // children with one name the last is returned, and a test for duplicates has to count them
    // itself.
    SubNodesIterator* entries = node->childEntries();
    Node* found = nullptr;
    while (CmObject* object = entries ? entries->next() : nullptr)
        if (object->isA("WzMedia::Node") && fsTestName(static_cast<Node*>(object)) == name)
            found = static_cast<Node*>(object);
    delete entries;
    return found;
}

// A program started without a shell, its standard output and error read
// line by line through one pipe.
class FsTestProgram
{
public:
    // The arguments are taken by value because the spawn call wants writable C strings: `argv`
    // points into them and ends with a null pointer. If the pipe cannot be made, both members stay
    // at -1 and `started` answers false.
    explicit FsTestProgram(std::vector<std::string> arguments)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output and errors share the pipe, so messages a program writes to either are found by
        // `waitForLine`. The child does not need the reading end and closes it.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The program is looked up in the PATH. On failure the pid is set back to -1, because its
        // value is not defined then and the destructor sends a signal to it.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        // This process has closed its copy of the writing end by now. While that were open,
        // reading would never report the end of the output, and a wait for a program that has
        // ended would run to the deadline.
        output = pipeEnds[0];
    }
    ~FsTestProgram()
    {
        // The check is essential: kill with -1 would signal every process this user may signal,
        // and with 0 the test's own process group. A program that has already ended keeps its pid
        // until the waitpid below collects it.
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (output >= 0) ::close(output);
    }
    FsTestProgram(const FsTestProgram&) = delete;
    FsTestProgram& operator=(const FsTestProgram&) = delete;

    bool started() const { return pid > 0 && output >= 0; }
    // Reads until a line holding `text` came; every line read is kept.
    bool waitForLine(const std::string& text)
    {
        // The steady clock is not moved by changes to the system time.
        const auto end = std::chrono::steady_clock::now() + kFsTestDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            // Goes through all lines kept so far, so a line that came during an earlier wait
            // counts as well and is found without reading. A text that occurs more than once
            // therefore cannot be waited for a second time.
            for (const std::string& line : lines)
                if (line.find(text) != std::string::npos) return true;
            // Waits a second at most, so that the deadline is looked at again even if the program
            // stays silent. A timeout and an interrupted wait both just start the next round.
            pollfd ready{output, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(output, buffer, sizeof buffer);
            // End of output or an error: no further line can come, and the complete ones were
            // searched at the start of this round.
            if (count <= 0) return false;
            // A read may end in the middle of a line; the rest waits in `pending`. Having "ab\ncd"
            // there gives the line "ab" and leaves "cd" until its newline arrives.
            pending.append(buffer, static_cast<size_t>(count));
            for (size_t newline; (newline = pending.find('\n')) != std::string::npos;)
            {
                lines.push_back(pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
        }
        return false;
    }

    std::vector<std::string> lines;

private:
    pid_t pid = -1;
    int output = -1;
    std::string pending;
};

// Another program changing the disk: run to its end.
int fsTestRun(std::vector<std::string> arguments)
{
    // The result is 0 only if the program ran and succeeded. A program that could not be started
    // or was ended by a signal gives -1, any other end its exit status. On return the change on
    // disk is complete, but the tree has not necessarily heard of it.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Real programs change the disk and the tree follows through its watches. The test keeps hold of
// node pointers across the changes: being renamed in place means that the same object stays in the
// tree, so that selection or expansion tied to it can last.
TEST(FileSystemNodes, AFolderRenamedByAnotherProgramIsRenamedInPlace)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            // The changes reach the nodes as messages, delivered when the loops below call
            // `deliverMessages`. Without a messenger those loops would have nothing to drive.
            ASSERT_NE(FMessenger::instance(), nullptr);
            world.file("content/Loops/Drums/kick.wav");
            world.file("content/Loops/bass.wav");
            auto* root = new RootNode;
            auto* content = new VirtualFolderNode;
            content->addContentFolder(world.folderPath("content"));
            // The root takes the node over; there is no separate release of `content` at the end.
            root->addChild(content);
            auto* controller = new MediaTreeController;
            controller->setRootNode(root);
            // Listing the node watches its folder.
            ASSERT_TRUE(content->expand(true));
            // One watch for the one content folder, although a subfolder is listed.
            EXPECT_EQ(content->getWatchCount(), 1);
            Node* loops = fsTestShownChild(content, "Loops");
            ASSERT_NE(loops, nullptr);
            // Opened so that "Drums" is loaded before the rename: the test also wants to see what
            // becomes of nodes below the renamed one.
            ASSERT_TRUE(loops->expand(true));
            ASSERT_NE(fsTestShownChild(loops, "Drums"), nullptr);

            // What the kernel reports of the rename, as another watcher hears it.
            FsTestProgram oracle({"inotifywait", "-m", "-e", "moved_from,moved_to", "--format", "%e %w%f",
                                  world.at("content")});
            // The second watcher must be running and have its watches set before the rename, or it
            // would miss the events and the test could not tell a silent kernel from a deaf tree.
            ASSERT_TRUE(oracle.started());
            ASSERT_TRUE(oracle.waitForLine("Watches established"));
            ASSERT_EQ(fsTestRun({"mv", world.at("content/Loops"), world.at("content/Grooves")}), 0);
            // A rename is reported as a pair with MOVED_TO second, so once it is there the
            // MOVED_FROM line has been read too.
            ASSERT_TRUE(oracle.waitForLine("MOVED_TO"));
            std::vector<std::string> reported;
            // Keeps the lines that begin with an event and drops the program's start-up messages.
            for (const std::string& line : oracle.lines)
                if (line.find("MOVED_") == 0) reported.push_back(line);
            EXPECT_EQ(reported, (std::vector<std::string>{"MOVED_FROM,ISDIR " + world.at("content/Loops"),
                                                          "MOVED_TO,ISDIR " + world.at("content/Grooves")}));

            // The same node, in its place, with the new folder and name.
            const auto end = std::chrono::steady_clock::now() + kFsTestDeadline;
            // Messages are delivered on this thread, a few at a time between short sleeps, until
            // the node has its new name. If the deadline passes instead, the expectations after
            // the loop fail.
            while (fsTestName(loops) != "Grooves" && std::chrono::steady_clock::now() < end)
            {
                FMessenger::instance()->deliverMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(fsTestName(loops), "Grooves");
            EXPECT_EQ(fsTestText(loops->getPath()), world.at("content/Grooves"));
            // The comparison is by pointer: the new name belongs to the old node, not to a fresh
            // one put in its place.
            EXPECT_EQ(fsTestShownChild(content, "Grooves"), loops);
            EXPECT_EQ(fsTestShownChild(content, "Loops"), nullptr);
            // The nodes below name the new folder too.
            Node* drums = fsTestShownChild(loops, "Drums");
            // Either the loaded child was kept, or the renamed node has to be expanded again; both
            // are accepted as long as the path is the new one.
            if (!drums && loops->expand(true)) drums = fsTestShownChild(loops, "Drums");
            ASSERT_NE(drums, nullptr);
            EXPECT_EQ(fsTestText(drums->getPath()), world.at("content/Grooves/Drums"));

            // Made and removed by another program: the listing follows.
            ASSERT_EQ(fsTestRun({"mkdir", world.at("content/Keys")}), 0);
            ASSERT_EQ(fsTestRun({"rm", "-r", world.at("content/Grooves/Drums")}), 0);
            const auto later = std::chrono::steady_clock::now() + kFsTestDeadline;
            // Waits for both changes, in whichever order they arrive.
            while ((!fsTestShownChild(content, "Keys") || fsTestShownChild(loops, "Drums")) &&
                   std::chrono::steady_clock::now() < later)
            {
                FMessenger::instance()->deliverMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_NE(fsTestShownChild(content, "Keys"), nullptr);
            EXPECT_EQ(fsTestShownChild(loops, "Drums"), nullptr);

            // One folder of a merged node renamed: it leaves that node and
            // shows on its own.
            world.makeFolder("more/grooves");
            content->addContentFolder(world.folderPath("more"));
            // The second content folder is watched as soon as it is added, before the reload lists
            // it.
            EXPECT_EQ(content->getWatchCount(), 2);
            // Lists the children anew. The pointers taken from the tree before this are not used
            // after it.
            ASSERT_TRUE(content->reload());
            auto* merged = dynamic_cast<VirtualFolderNode*>(fsTestShownChild(content, "Grooves"));
            ASSERT_NE(merged, nullptr);
            ASSERT_EQ(merged->getContentFolders().count(), 2);
            // "Pads" no longer shares its name with "Grooves", so the two folders must part: the
            // change belongs to one folder of the merged node, not to the node as a whole.
            ASSERT_EQ(fsTestRun({"mv", world.at("more/grooves"), world.at("more/Pads")}), 0);
            const auto last = std::chrono::steady_clock::now() + kFsTestDeadline;
            while (!fsTestShownChild(content, "Pads") && std::chrono::steady_clock::now() < last)
            {
                FMessenger::instance()->deliverMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            Node* pads = fsTestShownChild(content, "Pads");
            ASSERT_NE(pads, nullptr);
            EXPECT_EQ(fsTestText(pads->getPath()), world.at("more/Pads"));
            // The merged node remains, now with one folder, and so can name a single path again.
            EXPECT_EQ(fsTestShownChild(content, "Grooves"), merged);
            EXPECT_EQ(fsTestText(merged->getPath()), world.at("content/Grooves"));
            // A folder the node does not hold leaves its watches as they are.
            FNPath* other = world.folderPath("elsewhere");
            content->removeFolder(other);
            other->releaseRef();
            EXPECT_EQ(content->getWatchCount(), 2);
            // Removing a content folder that the node does hold ends its watch: the count goes
            // from 2 to 1.
            FNPath* more = world.folderPath("more");
            content->removeFolder(more);
            more->releaseRef();
            EXPECT_EQ(content->getWatchCount(), 1);

            // The controller goes before the tree it works on. The delivery after that empties the
            // queue of messages still waiting once the nodes are gone.
            controller->releaseRef();
            root->releaseRef();
            FMessenger::instance()->deliverMessages();
        });
}

// Hands the node a change as the monitor reports it (the new path is the subject).
void fsTestReport(FolderNode& node, int32 kind, FNPath* path, FNPath* oldPath)
{
    // The change takes over a reference for each path it is given, and the same path goes in
    // twice, as subject and as path. The callers pass fresh paths and do not release them.
    // `oldPath` is null except for a rename.
    path->retain();
    auto* change = new FileSystemChange(kind, path, path, oldPath);
    node.onFileSystemChange(change);
    change->releaseRef();
}

// Here the changes are reported by hand, without a monitor: `onFileSystemChange` acts within the
// call, so no waiting is needed. In each step the disk is changed before the report, since the
// node may look at it.
TEST(FileSystemNodes, DriveGroupsAndFoldersFindTheirNodesAndFollowReportedChanges)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.file("disk/Loops/a.wav");
            world.makeFolder("disk/Kits");
            auto* root = new RootNode;
            auto* files = new FileSystemNode;
            root->addChild(files);
            auto* controller = new MediaTreeController;
            controller->setRootNode(root);
            // The first group, "Local Harddisks", which holds the volume "disk".
            auto* local = static_cast<DrivesContainerNode*>(files->getChildList().at(0));
            FNPath* wanted = world.folderPath("disk/Loops");
            // Only what the tree shows is found without expanding.
            EXPECT_EQ(root->findNode(wanted, true, true), nullptr);
            // The last argument says whether only what is already shown may be searched. With
            // false the search expands the group and the volume on its way; after that the search
            // restricted to shown nodes finds the same node.
            Node* loops = root->findNode(wanted, true, false);
            ASSERT_NE(loops, nullptr);
            EXPECT_TRUE(loops->isA("WzMedia::FolderNode"));
            EXPECT_EQ(fsTestText(loops->getPath()), world.at("disk/Loops"));
            EXPECT_EQ(loops->getParent()->getParent(), local);
            EXPECT_EQ(root->findNode(wanted, true, true), loops);
            // The mounted volume's form of the path walks its name.
            FNPath* mounted = new FNPath(FNPath::fromNative("/Volumes/disk/Loops", FPath::kFolder));
            // The path does not begin with the mount point the volume really has, so the match has
            // to go by names: the volume "disk", then "Loops" below it.
            EXPECT_EQ(local->findNode(mounted, true, true), loops);
            mounted->releaseRef();

            // A change the monitor reports reaches the node of the old path.
            auto* volume = static_cast<FolderNode*>(loops->getParent());
            std::filesystem::rename(world.at("disk/Loops"), world.at("disk/Grooves"));
            // The node is found by the old path and given the new one, so the report needs both.
            fsTestReport(*volume, FileSystemChange::kRenamed, world.folderPath("disk/Grooves"),
                         world.folderPath("disk/Loops"));
            EXPECT_EQ(fsTestName(loops), "Grooves");
            EXPECT_EQ(fsTestText(loops->getPath()), world.at("disk/Grooves"));
            EXPECT_EQ(fsTestShownChild(volume, "Grooves"), loops);
            world.makeFolder("disk/Keys");
            // Reported twice (made, then its dates written): one node.
            for (int i = 0; i < 2; ++i)
                fsTestReport(*volume, FileSystemChange::kWritten, world.folderPath("disk/Keys"), nullptr);
            EXPECT_NE(fsTestShownChild(volume, "Keys"), nullptr);
            // Counted by hand, because `fsTestShownChild` would return one node even if there were
            // two.
            int32 keys = 0;
            SubNodesIterator* entries = volume->childEntries();
            while (CmObject* object = entries ? entries->next() : nullptr)
                keys += fsTestName(static_cast<Node*>(object)) == "Keys";
            delete entries;
            EXPECT_EQ(keys, 1);
            // This removes a folder only if it is empty, which "Kits" is.
            std::filesystem::remove(world.at("disk/Kits"));
            fsTestReport(*volume, FileSystemChange::kRemoved, world.folderPath("disk/Kits"), nullptr);
            EXPECT_EQ(fsTestShownChild(volume, "Kits"), nullptr);
            // A folder reported as written itself (as every watched root is
            // after the kernel lost changes) is compared with the disk.
            std::filesystem::remove(world.at("disk/Keys"));
            world.makeFolder("disk/Late");
            // The path reported is the volume's own. Neither the loss of "Keys" nor the arrival of
            // "Late" is mentioned, so both must come from comparing the listing with the disk, and
            // "Grooves" must come through it as the same node.
            fsTestReport(*volume, FileSystemChange::kWritten, world.folderPath("disk"), nullptr);
            EXPECT_EQ(fsTestShownChild(volume, "Keys"), nullptr);
            EXPECT_NE(fsTestShownChild(volume, "Late"), nullptr);
            EXPECT_EQ(fsTestShownChild(volume, "Grooves"), loops);
            // `findNode` only borrowed this path.
            wanted->releaseRef();
            controller->releaseRef();
            root->releaseRef();
        });
}

TEST(FileSystemNodes, TheUserContentNodeFollowsTheContentManager)
{
    QuivraTesting::inChildProcess(
        []
        {
            FsNodesWorld world;
            ASSERT_TRUE(world.ready());
            world.makeFolder("mine/Loops");
            world.makeFolder("ours/Kits");
            ContentManager& manager = ContentManager::instance();
            // Set before the node is made, which reads the list when it is constructed. Assigning
            // it tells nobody; that takes the call to `changed` further down.
            manager.userContent = {world.at("mine")};
            auto* node = new UserContentNode;
            ASSERT_EQ(node->getContentFolders().count(), 1);
            EXPECT_EQ(fsTestText(static_cast<FPath*>(node->getContentFolders().at(0))), world.at("mine"));

            // The tree showing the node hears that its folders changed.
            FsTestNotices heard;
            // `heard` lives on the stack and has to be taken off the node again before it goes out
            // of scope.
            node->addDependent(&heard);
            manager.userContent = {world.at("ours")};
            // The node replaces its folders within this call: "mine" is gone and "ours" is there
            // right after it.
            manager.changed(ContentManager::kUserContentChanged);
            ASSERT_EQ(node->getContentFolders().count(), 1);
            EXPECT_EQ(fsTestText(static_cast<FPath*>(node->getContentFolders().at(0))), world.at("ours"));
            // The listing shows what is in the content folder, "Kits", and not "ours" itself.
            EXPECT_EQ(fsTestListing(*node), std::vector<std::string>{"virtual:Kits"});
            // The node's own notice to its dependents is deferred; flushing delivers it now. It
            // must arrive exactly once for the one change.
            FDependencies::instance()->flushDeferred(node);
            EXPECT_EQ(std::count(heard.codes.begin(), heard.codes.end(), 1), 1);
            // Another sender or code changes nothing.
            manager.userContent = {};
            heard.codes.clear();
            // First the right code from the wrong sender, then the right sender with another code.
            // The manager's list was emptied before, so a node that read it again would end with
            // no content folder instead of one.
            node->update(node, ContentManager::kUserContentChanged);
            manager.changed(2);
            FDependencies::instance()->flushDeferred(node);
            EXPECT_EQ(node->getContentFolders().count(), 1);
            EXPECT_TRUE(heard.codes.empty());
            // Taken off before the release, while the node still exists.
            node->removeDependent(&heard);
            node->releaseRef();
            // Gone, it no longer hears the manager.
            manager.changed(ContentManager::kUserContentChanged);
        });
}

} // namespace
