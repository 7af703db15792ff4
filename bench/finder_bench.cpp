// The file finder's two busy paths beside their plain floors: drawing
// 10,000 result rows through the finder's row walk (the matrix view's
// drawing order) against a plain loop drawing the same texts from an array
// into the same port, and a threaded search of a tree of 20,000 entries
// against GNU find over the same tree.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "gui/files/cmobjectfilter.h"
#include "gui/files/ufilefinder.h"
#include "gui/files/ufinderview.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// Drawing and searching are measured separately, each against a plain counterpart. The drawing
// pair uses the same texts and row places. The searches share one tree on disk, and the two that
// go through the finder check the number of hits, so a fast but incomplete search does not pass.
// 25 rows of 16 pixels fill the window, and 10,000 rows paint it 400 times over.
constexpr int kFinderRows = 10000;
constexpr int kFinderRowHeight = 16;
constexpr int kFinderWindowRows = 25;

// Results given at once; the rows show their texts.
class FinderBenchFinder : public UFinder
{
public:
    // All rows exist before the first draw, so the drawing benchmark contains no searching.
    FinderBenchFinder()
    {
        for (int i = 0; i < kFinderRows; ++i)
            addResult(new CmString(("result " + std::to_string(i)).c_str()));
    }
    // No further results: the list made in the constructor is complete.
    CmObject* next() override { return nullptr; }
    bool getText(CmObject* result, Veltraxon::String& out) override
    {
        // The cast is valid because the constructor adds nothing but CmString objects.
        out.assign(*static_cast<CmString*>(result));
        return true;
    }
};

// A window with one view over its whole area. Each benchmark function makes its own as a local
// object, outside the timed loop, so no two share any drawing state.
struct FinderBenchScreen
{
    FinderBenchScreen() : display({{24, 32, {0, 0, 600, kFinderWindowRows * kFinderRowHeight}}})
    {
        // Comes before the schemes and the window, which are created with the display already in
        // place.
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        window = new UWindow(Rect(0, 0, 600, kFinderWindowRows * kFinderRowHeight), u"bench");
        canvas = new UView(Rect(0, 0, 600, kFinderWindowRows * kFinderRowHeight));
        window->addView(canvas);
        window->show();
    }
    ~FinderBenchScreen()
    {
        window->release();
        // Has to follow the window's release and precede the end of the display member, which is
        // destroyed after this body.
        UPlatformDisplay::set(nullptr);
    }
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UView* canvas = nullptr;
};

URect finderBenchRowRect(int row)
{
    // Rows wrap around at the window's height, so each one is drawn at a visible place: row 30
    // becomes row 5, at y = 80 to 96.
    const int y = (row % kFinderWindowRows) * kFinderRowHeight;
    return URect(0, y, 600, y + kFinderRowHeight);
}

void FinderRowsThroughTheRowWalk(benchmark::State& state)
{
    FinderBenchScreen screen;
    auto* finder = new FinderBenchFinder;
    auto* definition = static_cast<UFinderDef*>(finder->createMatrixDef());
    // Declared after the screen and therefore destroyed before it, while the canvas it draws on
    // still exists.
    UDrawPort port(screen.canvas);
    for (auto _ : state)
    {
        // The walk goes forward only: beginDraw() starts it, and nextDrawRow() after each row
        // keeps it level with the row number passed to drawCell(). The rows must therefore be
        // drawn from 0 upward without gaps.
        definition->beginDraw();
        for (int row = 0; row < kFinderRows; ++row)
        {
            definition->drawCell(port, finderBenchRowRect(row), 0, row);
            definition->nextDrawRow();
        }
        definition->endDraw();
    }
    state.SetItemsProcessed(state.iterations() * kFinderRows);
    definition->release();
    finder->release();
}
BENCHMARK(FinderRowsThroughTheRowWalk)->Unit(benchmark::kMillisecond);

void SameRowsFromAPlainArray(benchmark::State& state)
{
    FinderBenchScreen screen;
    // The texts are made and converted to 16-bit strings beforehand, so the timed loop only
    // computes a rect and draws.
    std::vector<std::u16string> texts;
    for (int i = 0; i < kFinderRows; ++i)
    {
        Veltraxon::String text(("result " + std::to_string(i)).c_str());
        text.toWideString();
        texts.emplace_back(text.text16());
    }
    UDrawPort port(screen.canvas);
    for (auto _ : state)
        for (int row = 0; row < kFinderRows; ++row)
        {
            URect inner = finderBenchRowRect(row);
            inner.left += 3;
            port.drawString(texts[std::size_t(row)].c_str(), inner, UDrawDevice::kAlignLeft, 0);
        }
    state.SetItemsProcessed(state.iterations() * kFinderRows);
}
BENCHMARK(SameRowsFromAPlainArray)->Unit(benchmark::kMillisecond);

// 100 folders of 199 files each, and the folders: 20,000 entries.
const std::filesystem::path& finderBenchTree()
{
    // The tree is written once per process, at the first call. Leftovers of an earlier run are
    // removed first, because an extra file could change the number of hits the searches check.
    static const std::filesystem::path root = []
    {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "quivra-finder-bench";
        std::filesystem::remove_all(path);
        for (int folder = 0; folder < 100; ++folder)
        {
            const auto dir = path / ("folder" + std::to_string(folder));
            std::filesystem::create_directories(dir);
            // Every tenth file is a .wav: 0, 10 and so on to 190, which makes 20 per folder and
            // 2,000 in all. The files are empty, and each stream closes at the end of its
            // statement.
            for (int file = 0; file < 199; ++file)
                std::ofstream(dir / ("take" + std::to_string(file) + (file % 10 == 0 ? ".wav" : ".txt")));
        }
        return path;
    }();
    return root;
}

void ThreadedSearchOfATree(benchmark::State& state)
{
    const std::filesystem::path& root = finderBenchTree();
    FinderBenchScreen screen;
    auto* filter = new CmFileNameFilter(u".wav");
    Veltraxon::String text(root.string().c_str());
    // Converted before text16() is read for the path.
    text.toWideString();
    filter->setSearchFolder(new FNPath(text.text16(), FPath::kFolder));
    auto* finder = new UFileFinder(filter);
    // Set before the view is made and the first search started.
    finder->setThreaded(true);
    auto* view = new UFinderView(URect(0, 0, 600, 400), finder, 0);
    for (auto _ : state)
    {
        // Each iteration is a full search started through the view's button, as a user would do
        // it. The loop keeps serving events on this thread until the view reports the end, so the
        // handling of the thread's messages is part of the time.
        UFinderView::press(view->getStartButton());
        while (view->isSearchRunning())
            UFinderView::serveEvents(true);
    }
    // Checked once after all iterations. The count is 2,000 only if each new search starts with an
    // empty list and does not add to the last one's results.
    if (finder->countResults() != 2000) state.SkipWithError("the search missed files");
    state.SetItemsProcessed(state.iterations() * 20000);
    view->release();
    finder->release();
}
BENCHMARK(ThreadedSearchOfATree)->Unit(benchmark::kMillisecond);

// The walk and the filter alone, without a view: what the thread's messages
// and the GUI's passes add shows against it.
void SameSearchOnTheCallingThread(benchmark::State& state)
{
    const std::filesystem::path& root = finderBenchTree();
    auto* filter = new CmFileNameFilter(u".wav");
    Veltraxon::String text(root.string().c_str());
    text.toWideString();
    filter->setSearchFolder(new FNPath(text.text16(), FPath::kFolder));
    auto* finder = new UFileFinder(filter);
    // Called directly here, once before the loop, since no view is there to start the search.
    filter->prepare(nullptr, false);
    for (auto _ : state)
        finder->find(filter);
    if (finder->countResults() != 2000) state.SkipWithError("the search missed files");
    state.SetItemsProcessed(state.iterations() * 20000);
    finder->release();
}
BENCHMARK(SameSearchOnTheCallingThread)->Unit(benchmark::kMillisecond);

void SameSearchWithGnuFind(benchmark::State& state)
{
    const std::filesystem::path& root = finderBenchTree();
    // A missing find, or one that does not know --version, gives a nonzero status, and the
    // benchmark is skipped before its loop starts.
    if (std::system("find --version > /dev/null 2>&1") != 0)
    {
        state.SkipWithError("GNU find (findutils) is needed");
        return;
    }
    // The quotes keep a temporary path with spaces in one piece. The pattern ignores case and
    // accepts .wav anywhere in the name; in this tree that matches just the 2,000 .wav files.
    // Output is discarded, so no terminal slows it down.
    const std::string command = "find -L '" + root.string() + "' -iname '*.wav*' > /dev/null";
    // Each iteration starts a shell and a find process, and that start-up is part of the measured
    // time.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(SameSearchWithGnuFind)->Unit(benchmark::kMillisecond);

} // namespace
