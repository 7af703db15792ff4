// A matrix of 10,000 rows by 6 columns paged through a headless window and
// drawn into its offscreen, 50 rows a page, each cell's text asked of the
// matrix definition; beside plain pango and cairo drawing the same texts in
// the same cells into an image surface.

#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// Measures the cost of drawing a table cell through UMatrixView against direct pango and cairo
// calls. Both benchmarks build their strings with matrixTexts and step through the rows in whole
// pages, so one iteration draws 200 pages or 60,000 cells on either side. In the GUI run the
// scroll value picks the page, updateNow draws it and the view asks BenchMatrixDef for the cells.
// The plain run lays out stripes, grid lines and texts by its own arithmetic. The row count has to
// stay a multiple of the page size, because the plain loop reads a full page of texts from each
// top row.
constexpr int kMatrixRows = 10000, kMatrixColumns = 6, kMatrixRowHeight = 16, kMatrixPage = 50,
              kMatrixColumnWidth = 100;
constexpr int kMatrixWidth = kMatrixColumns * kMatrixColumnWidth, kMatrixHeight = kMatrixPage * kMatrixRowHeight;

// Stored row by row, so a cell's text is at row * 6 + column: the last one, row 9999 and column 5,
// is at 59999 and reads "Cell 10000/6". Copying char by char into UTF-16 works because the text is
// ASCII.
std::vector<std::u16string> matrixTexts()
{
    std::vector<std::u16string> texts;
    for (int row = 0; row < kMatrixRows; ++row)
        for (int column = 0; column < kMatrixColumns; ++column)
        {
            const std::string text = "Cell " + std::to_string(row + 1) + "/" + std::to_string(column + 1);
            texts.emplace_back(text.begin(), text.end());
        }
    return texts;
}

// Keeps a reference to the caller's strings, which must outlive the view. drawCell does not check
// its indices: column has to be 0 to 5 and row 0 to 9999, counted over the whole matrix and not
// within the page.
class BenchMatrixDef : public UMatrixDef
{
public:
    explicit BenchMatrixDef(const std::vector<std::u16string>& texts) : texts(texts) {}
    CmObject* clone() const override { return nullptr; }
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        port.drawString(texts[size_t(row * kMatrixColumns + column)].c_str(), cell, 1, 3);
        return true;
    }
    const std::vector<std::u16string>& texts;
};

// The setup and the first showing of the window stay outside the timed loop. The display is
// declared first and so destroyed last, after the window has been released and the platform
// display reset.
void MatrixPagedThroughTheView(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kMatrixWidth, kMatrixHeight}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    const std::vector<std::u16string> texts = matrixTexts();
    auto* columns = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
    for (int column = 0; column < kMatrixColumns; ++column)
        columns->addColumn(kMatrixColumnWidth, nullptr, -1, 0);
    auto* window = new UWindow(URect(0, 0, kMatrixWidth, kMatrixHeight), u"matrix");
    auto* view = new UMatrixView(URect(0, 0, kMatrixWidth, kMatrixHeight),
                                 UMatrixView::kRowSelection | UMatrixView::kHorizontalGrid,
                                 new BenchMatrixDef(texts), columns, -1, UMatrixView::kStriped);
    view->setRowHeight(kMatrixRowHeight);
    window->addView(view);
    view->setRowCount(kMatrixRows);
    view->selectRow(3);
    window->show();
    window->setUpdateLocked(false);
    UValue* scroll = view->getScrollValue(true);
    // The loop runs no idle pass of its own, so the value has to notify at once for the view to
    // know its new top row before updateNow draws.
    scroll->setImmediateNotify(true);
    for (auto _ : state)
    {
        for (int top = 0; top < kMatrixRows; top += kMatrixPage)
        {
            scroll->setValue(top);
            // Has the whole page drawn even where setting the value changes nothing, as when it
            // already stands at top.
            view->getMatrixClient()->invalidate();
            window->updateNow(false);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixRows * kMatrixColumns);
    window->hide();
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MatrixPagedThroughTheView)->Unit(benchmark::kMillisecond);

void MatrixPagedInPlainCairo(benchmark::State& state)
{
    const std::vector<std::u16string> texts = matrixTexts();
    // The conversion is done before timing, since pango takes UTF-8. Narrowing each unit to a char
    // is right for these ASCII texts only.
    std::vector<std::string> utf8;
    for (const std::u16string& text : texts)
        utf8.emplace_back(text.begin(), text.end());
    BenchPango::Canvas canvas(kMatrixWidth, kMatrixHeight, 11);
    for (auto _ : state)
    {
        for (int top = 0; top < kMatrixRows; top += kMatrixPage)
        {
            cairo_set_source_rgb(canvas.cr, 1, 1, 1);
            cairo_paint(canvas.cr);
            for (int row = top; row < top + kMatrixPage; ++row)
            {
                // Row 53 on the page that starts at 50 gets y = 48. Being odd it is striped over
                // 15 pixels, 48 to 62, and its grid line takes pixel 63.
                const int y = (row - top) * kMatrixRowHeight;
                if (row & 1)
                {
                    cairo_set_source_rgb(canvas.cr, 0.9, 0.9, 0.9);
                    cairo_rectangle(canvas.cr, 0, y, kMatrixWidth, kMatrixRowHeight - 1);
                    cairo_fill(canvas.cr);
                }
                cairo_set_source_rgb(canvas.cr, 0.5, 0.5, 0.5);
                cairo_rectangle(canvas.cr, 0, y + kMatrixRowHeight - 1, kMatrixWidth, 1);
                cairo_fill(canvas.cr);
                cairo_set_source_rgb(canvas.cr, 0, 0, 0);
                for (int column = 0; column < kMatrixColumns; ++column)
                {
                    // The clip keeps a long text out of the next column and is undone per cell.
                    // cairo_clip also clears the current path, so the text position has to be set
                    // after it.
                    cairo_save(canvas.cr);
                    cairo_rectangle(canvas.cr, column * kMatrixColumnWidth, y, kMatrixColumnWidth, kMatrixRowHeight);
                    cairo_clip(canvas.cr);
                    cairo_move_to(canvas.cr, column * kMatrixColumnWidth + 3, y + 1);
                    pango_layout_set_text(canvas.layout, utf8[size_t(row * kMatrixColumns + column)].c_str(), -1);
                    pango_cairo_show_layout(canvas.cr, canvas.layout);
                    cairo_restore(canvas.cr);
                }
            }
            cairo_surface_flush(canvas.surface);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixRows * kMatrixColumns);
}
BENCHMARK(MatrixPagedInPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
