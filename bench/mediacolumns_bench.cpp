// A media list of 500 media by 64 attribute columns paged through a headless
// window and drawn into its offscreen, 50 rows a page, each cell drawn by
// its attribute's handler from the medium's attribute set (texts, integers
// in units, reals, yes/no, ratings, keys); beside plain pango and cairo
// drawing the same texts in the same cells into an image surface.

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"

#include "audio/media/pattributes.h"
#include "base/strings/variant.h"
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

// The row count must stay a multiple of the page: the plain loop draws rows up to top +
// kMediaPage, so with 510 rows the page from 500 would index texts up to row 549.
constexpr int kMediaRows = 500, kMediaColumns = 64, kMediaRowHeight = 16, kMediaPage = 50, kMediaColumnWidth = 60;
// 64 columns of 60 make 3840 across and 50 rows of 16 make 800 down, so one page fills the window
// and the canvas exactly.
constexpr int kMediaWidth = kMediaColumns * kMediaColumnWidth, kMediaHeight = kMediaPage * kMediaRowHeight;

// The media and the 64 drawn columns: every standard attribute with a value
// of its own kind, repeated to 64.
struct MediaColumnsTable
{
    MediaColumnsTable()
    {
        // The registry is shared by the whole process, so it is emptied first and the standard
        // attributes are registered afresh for this table.
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        std::vector<WzMedia::AttributeHandler*> drawn;
        // Only value types 0 to 3 are kept, the ones for which the switch below has a value to
        // store.
        for (WzMedia::AttributeHandler* each : WzMedia::AttributeRegistry::instance().handlers())
            if (each->valueType() >= 0 && each->valueType() <= 3) drawn.push_back(each);
        // The modulo starts over when the handlers run out: with 20 of them, column 20 shows
        // handler 0 again. At least one handler must have been kept, or the modulo divides by
        // zero.
        for (int column = 0; column < kMediaColumns; ++column) handlers.push_back(drawn[size_t(column) % drawn.size()]);
        for (int row = 0; row < kMediaRows; ++row)
        {
            auto* medium = new WzMedia::PAttributes;
            // Values are set once for each distinct handler, not for each of the 64 columns, so
            // repeated columns read the same attribute.
            for (WzMedia::AttributeHandler* handler : drawn)
            {
                const std::string text = "Medium " + std::to_string(row + 1);
                switch (handler->valueType())
                {
                case 0:
                    medium->setAttribute(handler->getId(), Variant(text.c_str()), 0);
                    break;
                case 1:
                case 2:
                    // Runs through 0 to 5 over and over; row 7 stores 1.
                    medium->setAttribute(handler->getId(), Variant(int64(row % 6)), 0);
                    break;
                default:
                    // Only type 3 gets here, because of the selection above. Row 10 stores 2.5.
                    medium->setAttribute(handler->getId(), Variant(row * 0.25), 0);
                }
            }
            media.push_back(medium);
        }
        // The texts are made before any timing, so the plain drawing pays for layout and painting
        // but not for formatting. The cell at row 2, column 3 lands at index 2 * 64 + 3 = 131.
        for (int row = 0; row < kMediaRows; ++row)
            for (WzMedia::AttributeHandler* handler : handlers)
            {
                Veltraxon::String text;
                handler->getText(media[size_t(row)], text);
                text.toMultiByte(65001);
                // A null text becomes an empty string, as std::string cannot be built from null.
                // Each cell still adds one entry, which keeps the index arithmetic valid.
                texts.emplace_back(text.text8() ? text.text8() : "");
            }
    }
    ~MediaColumnsTable()
    {
        // The media go while the handlers of their attributes are still registered; the pointers
        // in handlers are not owned here and end with the registry.
        for (WzMedia::PAttributes* medium : media) medium->releaseRef();
        WzMedia::AttributeRegistry::destroy();
    }
    std::vector<WzMedia::AttributeHandler*> handlers;
    std::vector<WzMedia::PAttributes*> media;
    std::vector<std::string> texts; // UTF-8, row by row
};

class MediaColumnsDef : public UMatrixDef
{
public:
    explicit MediaColumnsDef(const MediaColumnsTable& table) : table(table) {}
    CmObject* clone() const override { return nullptr; }
    // Column and row index the table directly, so the view must have no more than its 64 columns
    // and 500 rows.
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        URect drawn(cell);
        table.handlers[size_t(column)]->drawCell(table.media[size_t(row)], port, drawn);
        return true;
    }
    // Borrowed, not copied: the table has to outlive the view that draws through this definition.
    const MediaColumnsTable& table;
};

void MediaColumnsThroughTheHandlers(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kMediaWidth, kMediaHeight}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    // Declared after the display, so it is destroyed before it, and still alive when the window is
    // released at the end.
    MediaColumnsTable table;
    auto* columns = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
    for (int column = 0; column < kMediaColumns; ++column) columns->addColumn(kMediaColumnWidth, nullptr, -1, 0);
    auto* window = new UWindow(URect(0, 0, kMediaWidth, kMediaHeight), u"media");
    auto* view = new UMatrixView(URect(0, 0, kMediaWidth, kMediaHeight),
                                 UMatrixView::kRowSelection | UMatrixView::kHorizontalGrid,
                                 new MediaColumnsDef(table), columns, -1, UMatrixView::kStriped);
    view->setRowHeight(kMediaRowHeight);
    window->addView(view);
    view->setRowCount(kMediaRows);
    window->show();
    window->setUpdateLocked(false);
    UValue* scroll = view->getScrollValue(true);
    scroll->setImmediateNotify(true);
    for (auto _ : state)
    {
        for (int top = 0; top < kMediaRows; top += kMediaPage)
        {
            scroll->setValue(top);
            // The whole client area is marked for redrawing, so each page costs all of its cells
            // whatever was on it before. The update that follows does the drawing inside the timed
            // loop.
            view->getMatrixClient()->invalidate();
            window->updateNow(false);
        }
    }
    // An item is one cell, 32,000 in a pass, so the rates of both benchmarks compare directly.
    state.SetItemsProcessed(state.iterations() * kMediaRows * kMediaColumns);
    // The window goes first, while the table and the display it uses still exist; the display is a
    // local object and is unset last.
    window->hide();
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MediaColumnsThroughTheHandlers)->Unit(benchmark::kMillisecond);

void MediaColumnsInPlainPango(benchmark::State& state)
{
    MediaColumnsTable table;
    BenchPango::Canvas canvas(kMediaWidth, kMediaHeight, 11);
    for (auto _ : state)
    {
        for (int top = 0; top < kMediaRows; top += kMediaPage)
        {
            cairo_set_source_rgb(canvas.cr, 1, 1, 1);
            cairo_paint(canvas.cr);
            for (int row = top; row < top + kMediaPage; ++row)
            {
                // Rows are placed relative to the page: row 73 on the page from 50 is drawn at 23
                // * 16 = 368.
                const int y = (row - top) * kMediaRowHeight;
                cairo_set_source_rgb(canvas.cr, 0, 0, 0);
                for (int column = 0; column < kMediaColumns; ++column)
                {
                    // A cairo clip can only shrink. Without the save and restore around each cell,
                    // the next cell would be cut against this one and nothing would show.
                    cairo_save(canvas.cr);
                    cairo_rectangle(canvas.cr, column * kMediaColumnWidth, y, kMediaColumnWidth, kMediaRowHeight);
                    cairo_clip(canvas.cr);
                    cairo_move_to(canvas.cr, column * kMediaColumnWidth + 2, y + 1);
                    pango_layout_set_text(canvas.layout,
                                          table.texts[size_t(row * kMediaColumns + column)].c_str(), -1);
                    pango_cairo_show_layout(canvas.cr, canvas.layout);
                    cairo_restore(canvas.cr);
                }
            }
            // Completes pending drawing while the clock still runs.
            cairo_surface_flush(canvas.surface);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMediaRows * kMediaColumns);
}
BENCHMARK(MediaColumnsInPlainPango)->Unit(benchmark::kMillisecond);

} // namespace
