// A tree viewer over 100 folders of 100 entries (10,000 entry rows): the
// whole tree drawn, one row repainted, the content measured (every name
// through the row font) and 1,000 Down keys, beside plain pango measuring and cairo drawing the
// same 10,000 titles (treerowsplain). A one-row repaint near the top costs
// the same in a tree ten times as large: the painter skips rows above the
// update and stops below it.

#include "gui/commands/ukeycode.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "treerowsplain.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kViewerWidth = 400, kViewerVisible = 50;

// A tree of `folders` folders of 100 entries each, titled like the plain
// reference's rows, all open, in a viewer inside a host view that draws
// into a bitmap of the visible part. Moving the viewer up by a band's top
// brings that band onto the bitmap, so every row is really drawn.
struct TreeViewerBench
{
    explicit TreeViewerBench(int folders)
        : display({{24, 32, {0, 0, kViewerWidth, kViewerVisible * 16}}})
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        tree = new GTree(u"Tracks", nullptr, 0);
        informer = new GTreeInformer(tree, 0);
        tree->releaseRef();
        int row = 0;
        for (int f = 0; f < folders; ++f)
        {
            const std::string name = "Folder " + std::to_string(f + 1);
            const std::u16string title(name.begin(), name.end());
            GTreeEntry* folder = tree->addEntry(tree->getRootEntry(), title.c_str(), -1);
            folder->setFlags(GTreeEntry::kFolder | GTreeEntry::kOpen, true);
            for (int e = 0; e < 100; ++e)
            {
                const std::string text = "Track " + std::to_string(++row) + " - Audio";
                const std::u16string entryTitle(text.begin(), text.end());
                tree->addEntry(folder, entryTitle.c_str(), -1)->setFlags(GTreeEntry::kFolder, false);
            }
        }
        viewer = new GTreeViewer(URect(0, 0, kViewerWidth, kViewerVisible * 16), informer, 0x2);
        viewer->getContentSize(content);
        host = new UView(URect(0, 0, kViewerWidth, kViewerVisible * 16));
        bitmap = new UDIBitmap(UPoint(kViewerWidth, kViewerVisible * 16), 32);
        auto* offscreen = new ViewCreateOffscreen(bitmap);
        host->setDrawDevice(offscreen);
        offscreen->releaseRef();
        host->addView(viewer);
        placeBand(0);
    }
    ~TreeViewerBench()
    {
        host->setDrawDevice(nullptr);
        host->releaseRef(); // and the viewer with it
        informer->releaseRef();
        bitmap->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // The viewer's band from `top` down lies on the bitmap.
    void placeBand(int32 top)
    {
        viewer->setFrameRect(URect(0, -top, kViewerWidth, content.bottom - top), false);
    }
    TreeViewerBench(const TreeViewerBench&) = delete;
    TreeViewerBench& operator=(const TreeViewerBench&) = delete;

    Platform::HeadlessDisplay display;
    GTree* tree = nullptr;
    GTreeInformer* informer = nullptr;
    GTreeViewer* viewer = nullptr;
    UView* host = nullptr;
    UDIBitmap* bitmap = nullptr;
    URect content;
};

void TreeViewerDrawsTheWholeTree(benchmark::State& state)
{
    TreeViewerBench bench(100);
    const int32 band = kViewerVisible * 16;
    for (auto _ : state)
        for (int32 top = 0; top < bench.content.bottom; top += band)
        {
            bench.placeBand(top);
            bench.viewer->draw(Veltraxon::Rect(0, top, kViewerWidth, top + band));
        }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(TreeViewerDrawsTheWholeTree)->Unit(benchmark::kMillisecond);

// Row 5's band, in a tree of 10 and of 100 folders.
void TreeViewerRepaintsOneRow(benchmark::State& state)
{
    TreeViewerBench bench(static_cast<int>(state.range(0)));
    const int32 y = bench.viewer->rowToY(5);
    for (auto _ : state)
        bench.viewer->draw(Veltraxon::Rect(0, y, kViewerWidth, y + 16));
}
BENCHMARK(TreeViewerRepaintsOneRow)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void TreeViewerMeasuresTheContent(benchmark::State& state)
{
    TreeViewerBench bench(100);
    for (auto _ : state)
    {
        URect size;
        bench.viewer->getContentSize(size);
        benchmark::DoNotOptimize(size.right);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(TreeViewerMeasuresTheContent)->Unit(benchmark::kMillisecond);

// From the first row down by 1,000 rows, each key moving the focus, selecting
// its row alone and repainting what changed.
void TreeViewerTakesAThousandDownKeys(benchmark::State& state)
{
    TreeViewerBench bench(100);
    for (auto _ : state)
    {
        GTreeRowInfo first(0);
        bench.viewer->findRow(first);
        bench.viewer->setFocusRow(first, false);
        for (int key = 0; key < 1000; ++key)
            bench.viewer->onKeyDown(UKeyCode(0, UKeyCode::kDown, 0));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(TreeViewerTakesAThousandDownKeys)->Unit(benchmark::kMillisecond);

void TreeViewerPlainDrawing(benchmark::State& state)
{
    TreeRowsPlain plain(kViewerWidth, kViewerVisible * 16, 10000, 16, kViewerVisible);
    for (auto _ : state)
        plain.draw();
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(TreeViewerPlainDrawing)->Unit(benchmark::kMillisecond);

void TreeViewerPlainMeasuring(benchmark::State& state)
{
    TreeRowsPlain plain(kViewerWidth, kViewerVisible * 16, 10000, 16, kViewerVisible);
    for (auto _ : state)
        benchmark::DoNotOptimize(plain.measure());
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(TreeViewerPlainMeasuring)->Unit(benchmark::kMillisecond);

} // namespace
