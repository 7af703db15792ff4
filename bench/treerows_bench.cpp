// Drawing 10,000 tree rows: each row's title and icon asked of a tree
// informer and drawn with the row font it hands out, into the offscreen of a
// headless window, 50 rows at a time, beside plain pango and cairo drawing the
// same texts and a same-sized icon.

#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "treerowsplain.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// The window is 50 * 16 = 800 pixels high, and the 10,000 rows fill it 200 times over.
constexpr int kTreeRows = 10000, kTreeRowHeight = 16, kTreeVisible = 50, kTreeWidth = 400;

// Owns its title, so the pointer the informer returns stays valid as long as the row lives and its
// title is unchanged. Index 0 gives "Track 1 - Audio".
struct TreeRowThing : CmObject
{
    explicit TreeRowThing(int index)
    {
        const std::string text = "Track " + std::to_string(index + 1) + " - Audio";
        title.assign(text.begin(), text.end());
    }
    std::u16string title;
};

class TreeRowInformer : public GTreeInformer
{
public:
    explicit TreeRowInformer(UBitmap* icon) : icon(icon) {}
    const char16* getTitle(CmObject* object) override
    {
        return static_cast<TreeRowThing*>(object)->title.c_str();
    }
    // Gives every row the same icon, passed on without an added reference; the benchmark function
    // keeps it alive.
    int32 getObjectIcon(CmObject*, bool, UBitmap*& out) override
    {
        out = icon;
        return 1;
    }
    UBitmap* icon;
};

class TreeRowsView : public UView
{
public:
    // Holds references to the caller's informer and vector, so the view must be gone before either
    // of them is.
    TreeRowsView(const URect& frame, TreeRowInformer& informer, std::vector<TreeRowThing*>& rows)
        : UView(frame), informer(informer), rows(rows)
    {
    }
    // Ignores the update rectangle and draws all 10,000 rows in a single call. Row 60 lands at (60
    // % 50) * 16 = 160, over row 10, so later pages paint over earlier ones.
    bool draw(const Veltraxon::Rect&) override
    {
        UDrawPort port(this);
        for (int i = 0; i < kTreeRows; ++i)
        {
            const int y = (i % kTreeVisible) * kTreeRowHeight;
            CmObject* object = rows[static_cast<size_t>(i)];
            UBitmap* icon = nullptr;
            if (informer.getObjectIcon(object, false, icon) > 0 && icon)
                port.drawBitmap(icon, Veltraxon::Point(2, y), 0);
            // Asked for again on each row, so the cost of fetching and setting the font is part of
            // the measurement.
            port.setFont(informer.getFont());
            port.drawString(informer.getTitle(object), Veltraxon::Rect(22, y, kTreeWidth, y + kTreeRowHeight),
                            0, 0);
        }
        return true;
    }
    TreeRowInformer& informer;
    std::vector<TreeRowThing*>& rows;
};

void TreeRowsThroughTheInformer(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kTreeWidth, kTreeVisible * kTreeRowHeight}}});
    UPlatformDisplay::set(&display);
    // Done after the display is set and before the first window is created.
    UScheme::createDefaultSchemes();
    auto* icon = new UDIBitmap(UPoint(16, 16), 32);
    TreeRowInformer informer(icon);
    std::vector<TreeRowThing*> rows;
    for (int i = 0; i < kTreeRows; ++i)
        rows.push_back(new TreeRowThing(i));
    auto* window = new UWindow(URect(0, 0, kTreeWidth, kTreeVisible * kTreeRowHeight), u"rows");
    window->addView(new TreeRowsView(URect(0, 0, kTreeWidth, kTreeVisible * kTreeRowHeight), informer, rows));
    window->show();
    for (auto _ : state)
    {
        // Marks the whole window dirty, so that each iteration draws all rows again.
        window->invalidate();
        window->updateNow(false);
    }
    state.SetItemsProcessed(state.iterations() * kTreeRows);
    // The window goes first because its view refers to the rows, the informer and the icon. The
    // display is unset once nothing draws any more.
    window->release();
    for (TreeRowThing* row : rows)
        row->release();
    icon->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(TreeRowsThroughTheInformer)->Unit(benchmark::kMillisecond);

void TreeRowsInPlainCairo(benchmark::State& state)
{
    // Takes the same width, height, row height and page size as the window above, and makes its
    // titles before the timing starts.
    TreeRowsPlain plain(kTreeWidth, kTreeVisible * kTreeRowHeight, kTreeRows, kTreeRowHeight, kTreeVisible);
    for (auto _ : state)
        plain.draw();
    state.SetItemsProcessed(state.iterations() * kTreeRows);
}
BENCHMARK(TreeRowsInPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
