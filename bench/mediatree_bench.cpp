// The media browser's location tree over a temporary file tree of 40 folders
// of 50 sub-folders (2,000 folders below the top): a new tree controller
// expands every folder node (reading the folders) and its viewer draws all
// rows with their scan boxes; the drawing of the expanded tree alone; and,
// in the same run, plain cairo and pango drawing the same 2,040 titles
// (treerowsplain). The file tree lies beside the program, since the media
// scan leaves "/tmp" out, and the settings (the media database the folder
// nodes ask) in it.

#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"
#include "media/tree/filesystemnodes.h"
#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreenode.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/uview.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"

#include "treerowsplain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kGroups = 40;
constexpr int kPerGroup = 50;
constexpr int kRows = kGroups + kGroups * kPerGroup;
constexpr int kWidth = 300, kVisible = 50;

std::string groupName(int g)
{
    return "Group " + std::to_string(g + 1);
}

std::string folderName(int g, int f)
{
    return "Folder " + std::to_string(g * kPerGroup + f + 1);
}

// The file tree and the settings, made once for the program.
struct FolderTree
{
    FolderTree()
    {
        std::error_code ignored;
        fs::path base = fs::read_symlink("/proc/self/exe", ignored).parent_path();
        if (base.empty() || base.string().rfind("/tmp", 0) == 0)
            base = fs::path(getenv("HOME") ? getenv("HOME") : ".") / ".cache" / "quivra-bench";
        root = base / ("mediatree-bench-" + std::to_string(getpid()));
        fs::create_directories(root / "settings");
        for (int g = 0; g < kGroups; ++g)
            for (int f = 0; f < kPerGroup; ++f)
                fs::create_directories(root / "Top" / groupName(g) / folderName(g, f));
        Platform::setStandardFolder(Platform::kSettingsFolder, (root / "settings").c_str());
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        WzMedia::ScanStates::setScanRequester(nullptr);
        WzMedia::FileSystemCache::getInstance();
        for (int g = 0; g < kGroups; ++g)
        {
            titles.push_back(groupName(g));
            for (int f = 0; f < kPerGroup; ++f)
                titles.push_back(folderName(g, f));
        }
    }
    ~FolderTree()
    {
        WzMedia::FileSystemCache::releaseInstance();
        if (files) files->releaseRef();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    WzMedia::RootNode* makeRoot() const
    {
        auto* top = new FNPath(FNPath::fromNative((root / "Top").string(), FPath::kFolder));
        auto* node = new WzMedia::RootNode;
        node->addChild(new WzMedia::FolderNode(top));
        return node;
    }

    fs::path root;
    FNFileSystem* files = nullptr;
    std::vector<std::string> titles;
};

FolderTree& folderTree()
{
    static FolderTree tree;
    return tree;
}

// A tree controller whose view sits in a host that draws into a bitmap of
// the visible part; moving the viewer up by a band's top brings that band
// onto the bitmap, so every row is really drawn.
struct ShownTree
{
    ShownTree() : display({{24, 32, {0, 0, kWidth, kVisible * 16}}})
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        root = folderTree().makeRoot();
        controller = new WzMedia::MediaTreeController;
        controller->setRootNode(root);
        FViewNode node(FViewNode::kView, WzMedia::MediaTreeController::kTreeViewName, nullptr,
                       URect(0, 0, kWidth, kVisible * 16));
        container = controller->createView(WzMedia::MediaTreeController::kTreeViewName, &node);
        host = new UView(URect(0, 0, kWidth, kVisible * 16));
        bitmap = new UDIBitmap(UPoint(kWidth, kVisible * 16), 32);
        auto* offscreen = new ViewCreateOffscreen(bitmap);
        host->setDrawDevice(offscreen);
        offscreen->releaseRef();
        host->addView(container);
    }
    ~ShownTree()
    {
        host->setDrawDevice(nullptr);
        host->releaseRef();
        controller->releaseRef();
        root->releaseRef();
        bitmap->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    ShownTree(const ShownTree&) = delete;
    ShownTree& operator=(const ShownTree&) = delete;

    GTreeViewerBase* viewer() const { return controller->getViewer(); }
    // Every folder node's children read and shown.
    void expand()
    {
        GTree* tree = controller->getTree();
        tree->fillAll();
        tree->setAllOpen(true);
        tree->changed(1);
        viewer()->getContentSize(content);
    }
    void drawAll()
    {
        const int32 band = kVisible * 16;
        for (int32 top = 0; top < content.bottom; top += band)
        {
            viewer()->setFrameRect(URect(0, -top, kWidth, content.bottom - top), false);
            viewer()->draw(Veltraxon::Rect(0, top, kWidth, top + band));
        }
    }

    Platform::HeadlessDisplay display;
    WzMedia::RootNode* root = nullptr;
    WzMedia::MediaTreeController* controller = nullptr;
    UView* container = nullptr;
    UView* host = nullptr;
    UDIBitmap* bitmap = nullptr;
    URect content;
};

void MediaTreeExpandsAndDrawsTheFolders(benchmark::State& state)
{
    folderTree();
    for (auto _ : state)
    {
        ShownTree shown;
        shown.expand();
        shown.drawAll();
        if (shown.viewer()->countRows() < kRows) state.SkipWithError("not every folder is shown");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(MediaTreeExpandsAndDrawsTheFolders)->Unit(benchmark::kMillisecond);

void MediaTreeDrawsTheExpandedFolders(benchmark::State& state)
{
    folderTree();
    ShownTree shown;
    shown.expand();
    for (auto _ : state)
        shown.drawAll();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(MediaTreeDrawsTheExpandedFolders)->Unit(benchmark::kMillisecond);

void MediaTreePlainDrawing(benchmark::State& state)
{
    TreeRowsPlain plain(kWidth, kVisible * 16, folderTree().titles, 16, kVisible);
    for (auto _ : state)
        plain.draw();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(MediaTreePlainDrawing)->Unit(benchmark::kMillisecond);

} // namespace
