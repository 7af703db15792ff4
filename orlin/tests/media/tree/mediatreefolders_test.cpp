// The location tree over real folder nodes: a folder beside the test program
// (the media scan leaves "/tmp" out), with the process's own file-system
// cache and scan states, each test in a child process whose settings folder
// is the test's. Paths resolve through nodes the folders build on the way,
// focus mode keeps them alive, and a save browser's new folder shows at once.

#include "media/tree/filesystemnodes.h"
#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreeinformer.h"
#include "media/tree/mediatreenode.h"

#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/uview.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace WzMedia;

namespace
{

// The folder tree, the settings and the file system of one child process:
//   Media/Drums/Kicks, Media/Drums/Toms, Media/Keys, and a file Media/a.wav.
class TreeFoldersWorld
{
public:
    // Sets things up from the bottom: the folders on disk first, then the settings and XDG folders
    // that lie inside them, then the file system, the scan requester, the display and the schemes.
    // A tree is made after that, by the test itself.
    TreeFoldersWorld()
    {
        folder = std::make_unique<QuivraTesting::TempFolder>(
            QuivraTesting::besideProgramOutsideSystemFolders("mediatreefolderstemp"), "mediatreefolders");
        for (const char* sub : {"settings", "xdg", "Media/Drums/Kicks", "Media/Drums/Toms", "Media/Keys"})
            std::filesystem::create_directories(at(sub));
        std::ofstream(at("Media/a.wav")) << "x";
        folders.set(Platform::kSettingsFolder, at("settings"));
        xdg = std::make_unique<QuivraTesting::ScopedXdgFolders>(at("xdg"));
        // A file system the process already has is used as it is. ownFiles then stays null, and
        // the destructor releases nothing that was not made here.
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        // The earlier requester is not kept for restoring, because the world lives and ends in a
        // child process of its own.
        ScanStates::setScanRequester(nullptr);
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
    }
    // Messages still waiting are delivered first, while the cache, the display and the file system
    // they may need are in place; the file system goes last.
    ~TreeFoldersWorld()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        FileSystemCache::releaseInstance();
        UPlatformDisplay::set(nullptr);
        if (ownFiles) ownFiles->releaseRef();
    }
    // The display is registered by its address and ownFiles stands for one reference, so a second
    // world with the same members would break both.
    TreeFoldersWorld(const TreeFoldersWorld&) = delete;
    TreeFoldersWorld& operator=(const TreeFoldersWorld&) = delete;

    // Each test asserts this right after building the world, since a gtest ASSERT returns from its
    // function and cannot be used in a constructor.
    bool ready() const { return FileSystemCache::getInstance() != nullptr && folder && !folder->path.empty(); }
    std::string at(const std::string& relative) const { return folder->path + "/" + relative; }

    // A root holding one folder node over Media.
    RootNode* makeRoot() const
    {
        // The caller gets the root with one reference and releases it after the controllers that
        // showed it.
        auto* root = new RootNode;
        root->addChild(new FolderNode(new FNPath(FNPath::fromNative(at("Media"), FPath::kFolder))));
        return root;
    }

private:
    // Declared first and so destroyed last: the settings and XDG overrides below name folders
    // inside it until they are undone.
    std::unique_ptr<QuivraTesting::TempFolder> folder;
    QuivraTesting::ScopedStandardFolders folders;
    std::unique_ptr<QuivraTesting::ScopedXdgFolders> xdg;
    FNFileSystem* ownFiles = nullptr;
    Platform::HeadlessDisplay display;
};

// A controller over the root with its view made.
struct ShownTree
{
    // The flags are set before the root and the view, so the browser mode under test stands when
    // the tree is put together.
    ShownTree(RootNode* root, int32 flags)
    {
        controller = new MediaTreeController;
        controller->setFlags(flags);
        controller->setRootNode(root);
        FViewNode node(FViewNode::kView, MediaTreeController::kTreeViewName, nullptr, URect(0, 0, 260, 200));
        // The view may come back null; the first test asserts it, and the destructor checks it
        // before releasing.
        view = controller->createView(MediaTreeController::kTreeViewName, &node);
    }
    ~ShownTree()
    {
        if (view) view->releaseRef();
        // Deferred updates are cancelled before the last release, or one could still be delivered
        // to a controller that is gone.
        FDependencies::instance()->cancelDeferred(controller);
        controller->releaseRef();
    }
    ShownTree(const ShownTree&) = delete;
    ShownTree& operator=(const ShownTree&) = delete;

    std::string selected() const
    {
        Node* node = controller->getSelectedNode();
        return node ? utf8Of(node->getName()) : "<none>";
    }
    // Reads the tree's entries and not the node's own answer, so the result is what the browser
    // displays. A node without an entry gives an empty list.
    std::vector<std::string> childrenShown(Node* node) const
    {
        std::vector<std::string> names;
        GTreeEntry* entry = controller->findEntry(node);
        GTreeInformer* informer = controller->getViewer()->getInformer();
        // The informer's folder test drops the leaves: for a parent with two folders and a file,
        // two names come back.
        for (GTreeEntry* child = entry ? entry->firstSubEntry() : nullptr; child; child = child->nextSibling())
            if (informer->isFolder(child->getDataObject(), entry))
                names.push_back(utf8Of(static_cast<Node*>(child->getDataObject())->getName()));
        return names;
    }

    MediaTreeController* controller = nullptr;
    UView* view = nullptr;
};

TEST(MediaTreeFolders, PathsResolveThroughFolderNodesAndFocusKeepsTheirParentsAlive)
{
    QuivraTesting::inChildProcess(
        []
        {
            TreeFoldersWorld world;
            ASSERT_TRUE(world.ready());
            RootNode* root = world.makeRoot();
            {
                // The inner scope ends the controller and its view before the root's reference is
                // given back below.
                ShownTree shown(root, 0);
                ASSERT_NE(shown.view, nullptr);
                // The path is asked in another letter case on purpose. The lookup ignores case,
                // and getPath must answer with the nodes' own spelling, "Media/Drums/Kicks", not
                // echo the request.
                shown.controller->selectPath(Veltraxon::String("media/drums/KICKS"), false);
                EXPECT_EQ(shown.selected(), "Kicks");
                EXPECT_STREQ(shown.controller->getPath().text8(), "Media/Drums/Kicks");
                Node* drums = shown.controller->getSelectedNode()->getParent();
                ASSERT_NE(drums, nullptr);
                EXPECT_EQ(shown.childrenShown(drums), (std::vector<std::string>{"Kicks", "Toms"}))
                    << "folders in order; the file is a leaf";
                // Focus on a folder the Media node builds anew: the chain above
                // it is held while the tree shows only its subtree.
                shown.controller->setFocusMode(true);
                EXPECT_EQ(utf8Of(shown.controller->getFocusNode()->getName()), "Kicks");
                shown.controller->getTree()->fillAll();
                // Keys lies outside the focused Kicks subtree, so the selection has to resolve
                // from the real root and move the focus with it.
                shown.controller->selectPath(Veltraxon::String("Media/Keys"), false);
                EXPECT_EQ(utf8Of(shown.controller->getFocusNode()->getName()), "Keys");
                Veltraxon::String names, titles;
                shown.controller->getNodePath(shown.controller->getFocusNode(), names, &titles);
                EXPECT_EQ(utf8Of(names), "Media/Keys") << "its parents are still there to ask";
                // Leaving focus mode brings the whole tree back and must keep the last focused
                // node as the selection.
                shown.controller->setFocusMode(false);
                EXPECT_EQ(shown.selected(), "Keys");
            }
            root->releaseRef();
        });
}

TEST(MediaTreeFolders, ASaveBrowsersNewFolderShowsAtOnceAndAnotherBrowsersOnTheDiskOnly)
{
    QuivraTesting::inChildProcess(
        []
        {
            TreeFoldersWorld world;
            ASSERT_TRUE(world.ready());
            std::string answer;
            // Replaces the prompt for the folder's name. The lambda reads answer by reference, so
            // each case sets the text before it presses the button, and the earlier runner must be
            // back before answer goes out of scope.
            UCommonDialog::TextRunner before = UCommonDialog::setTextRunner(
                [&answer](const char16*, const char16*, const char16*, Veltraxon::String& out)
                {
                    out.fromUtf8(answer.c_str());
                    return true;
                });
            RootNode* root = world.makeRoot();
            // Both cases make the folder on disk; they differ in whether the open tree lists it
            // without a new scan.
            const struct
            {
                int32 flags;
                const char* name;
                bool shown;
            } cases[] = {
                {MediaTreeController::kSaveBrowser, "Fills", true},
                {0, "Rolls", false},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                ShownTree shown(root, c.flags);
                // Selecting Kicks first brings up the entries below Drums, so a missing name later
                // means the new folder was not added, not that Drums was never filled.
                shown.controller->selectPath(Veltraxon::String("Media/Drums/Kicks"), false);
                Node* drums = shown.controller->getSelectedNode()->getParent();
                shown.controller->selectPath(Veltraxon::String("Media/Drums"), false);
                // The lookup must return the same Drums node, since childrenShown finds the entry
                // by the node's address.
                ASSERT_EQ(shown.controller->getSelectedNode(), drums);
                answer = c.name;
                UValue* button = shown.controller->findValue("newFolder");
                // One click: the value goes to 1 and back to 0.
                button->editValue(1);
                button->editValue(0);
                EXPECT_TRUE(std::filesystem::is_directory(world.at(std::string("Media/Drums/") + c.name)));
                const std::vector<std::string> children = shown.childrenShown(drums);
                EXPECT_EQ(std::find(children.begin(), children.end(), c.name) != children.end(), c.shown);
            }
            // Without a folder above the location nothing is made.
            {
                // A new controller on which no path has been selected, so there is no folder to
                // create in even though the save browser flag is set.
                ShownTree shown(root, MediaTreeController::kSaveBrowser);
                answer = "Nowhere";
                UValue* button = shown.controller->findValue("newFolder");
                button->editValue(1);
                button->editValue(0);
                EXPECT_FALSE(std::filesystem::exists(world.at("Nowhere")));
            }
            UCommonDialog::setTextRunner(before);
            root->releaseRef();
        });
}

} // namespace
