// A free drag of one object in a viewer of 64 x 200 objects: 1,000 scripted
// pointer moves through a GDirectManipulator's own tracking loop (display
// pointer read, idle pass, viewer hook), the viewer drawing the outlines
// under the old and the new place of the dragged object and a text hook
// showing its position on the overlay; beside plain cairo stroking the same
// outlines and showing the same labels on a surface of its own. What counts
// is the ratio of the pair, not the times.

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Measures what one pointer move of a drag costs, once through the GUI's manipulator and once as
// bare cairo calls. Both sides take their positions from manipBenchPoint and their outlines from
// manipBenchCell, so the area to repaint follows the same arithmetic. On the GUI side
// PointerScript moves the display's pointer on idle messages, the drag's loop reads it, GridViewer
// repaints and PositionLabel renews its text. The script has to be an idle client before track()
// runs, since the loop gets its new positions and its end from it.
constexpr int kColumns = 64, kRows = 200;
constexpr int kCellWidth = 24, kCellHeight = 4;
constexpr int kWidth = kColumns * kCellWidth, kHeight = kRows * kCellHeight;
constexpr int kMoves = 1000;

// The insets leave a gap between neighbours: cell (0, 0) is (1, 0, 23, 3), 22 wide and 3 high in a
// pitch of 24 by 4. The dragged rectangle is built with the same size.
Rect manipBenchCell(int column, int row)
{
    return Rect(column * kCellWidth + 1, row * kCellHeight, (column + 1) * kCellWidth - 1, (row + 1) * kCellHeight - 1);
}

// The pointer's path: a sweep over the whole viewer.
Point manipBenchPoint(int i)
{
    // The remainders keep x within 20 to 1515 and y within 20 to 779. Steps are small until a
    // remainder wraps: move 115 is at x 1515 and move 116 at x 32, so that one move repaints
    // nearly the full width.
    return Point(20 + (i * 13) % (kWidth - 40), 20 + (i * 7) % (kHeight - 40));
}

// Outlines of every object in the update area, and the dragged one where
// the drag put it.
class GridViewer : public GViewer
{
public:
    GridViewer() : GViewer(Rect(0, 0, kWidth, kHeight)) {}
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        port.setPenColor(0);
        // Turns the update area into half-open cell ranges. The + 1 takes in the cell that the
        // right or bottom edge cuts, and the clamps hold the indices inside the grid when the area
        // reaches past the viewer.
        const int c0 = std::max(0, update.left / kCellWidth), c1 = std::min(kColumns, update.right / kCellWidth + 1);
        const int r0 = std::max(0, update.top / kCellHeight), r1 = std::min(kRows, update.bottom / kCellHeight + 1);
        for (int row = r0; row < r1; ++row)
            for (int column = c0; column < c1; ++column)
                port.drawRect(manipBenchCell(column, row));
        port.setPenColor(4);
        port.drawRect(dragged);
        return true;
    }
    void directManipulate(GManipulator*, const Point& p) override
    {
        // The old place has to be taken before dragged is overwritten, or its outline would stay
        // on screen. The join covers both places and the negative inset widens it by one pixel on
        // each side.
        Rect area = dragged;
        dragged = Rect(p.x, p.y, p.x + kCellWidth - 2, p.y + kCellHeight - 1);
        area.join(dragged);
        area.inset(-1, -1);
        invalidRect(area);
        // Paints at once, so that each move is drawn by itself and not merged with later ones into
        // a single update.
        if (UWindow* window = getWindow()) window->updateNow(true);
    }
    Rect dragged = manipBenchCell(0, 0);
};

// The position beside the pointer, on the overlay.
class PositionLabel : public GStringFeedbackManipHook
{
public:
    void onManipulation(GManipulator* manipulator, const Point& p) override
    {
        // The old label goes before the phase test, so phase 3 erases without drawing again. With
        // shown reset here, an early return leaves nothing for the next call to erase.
        if (!shown.isEmpty()) manipulator->eraseOverlay(shown, nullptr);
        shown = Rect();
        if (manipulator->getPhase() == 3) return;
        UDrawPort* port = manipulator->getDrawDevice(nullptr);
        if (!port) return;
        char16 text[32];
        const std::string narrow = std::to_string(p.x) + ", " + std::to_string(p.y);
        // Widens the ASCII digits one by one; the limit of 31 keeps the last element of text free
        // for the terminating zero.
        size_t n = 0;
        for (; n < narrow.size() && n < 31; ++n)
            text[n] = static_cast<char16>(narrow[n]);
        text[n] = 0;
        manipulator->getOverlay().drawLabel(*port, text, Point(p.x + 12, p.y + 12));
        // This is the area the next call erases, so it has to cover whatever drawLabel puts down
        // at p + 12.
        shown = Rect(p.x + 8, p.y, p.x + 90, p.y + 30);
        port->release();
    }
    Rect shown;
};

// Steps the scripted pointer on each pass of the drag's loop.
class PointerScript : public CmObject
{
public:
    PointerScript(Platform::HeadlessDisplay& display, UView* view) : display(display), view(view) {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // Counting comes first, so the first idle pass gives point 1; point 0 is the start that
        // the benchmark sets itself. On pass 1000 the last argument of setPointer falls from 1 to
        // 0, which ends the drag at (1052, 180).
        ++pass;
        Point p = manipBenchPoint(pass);
        // The path is in viewer coordinates but the display's pointer is global; the conversion
        // changes p in place.
        view->localToGlobal(p);
        display.setPointer(p.x, p.y, pass < kMoves ? 1 : 0);
        return true;
    }
    Platform::HeadlessDisplay& display;
    UView* view;
    int pass = 0;
};

// The display has to be set before the window is made and stay set until the window is released.
// The first full paint happens in the constructor, outside the timed loop.
struct GridScene
{
    GridScene()
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, kWidth, kHeight), u"grid");
        viewer = new GridViewer;
        window->addView(viewer);
        window->show();
        window->setUpdateLocked(false);
        window->updateNow(true);
    }
    ~GridScene()
    {
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    UWindow* window = nullptr;
    GridViewer* viewer = nullptr;
};

// One iteration is one complete drag of 1,000 moves. The scene outlives the iterations, so a later
// drag finds the viewer's dragged rectangle where the one before left it.
void DirectDragWithATextHook(benchmark::State& state)
{
    GridScene scene;
    for (auto _ : state)
    {
        // A new script starts counting at 0 again. It lives on the stack, so it must be removed
        // from the idle clients before the iteration ends.
        PointerScript script(scene.display, scene.viewer);
        UController::instance().addIdleClient(&script);
        Point start = manipBenchPoint(0);
        Point global = start;
        scene.viewer->localToGlobal(global);
        scene.display.setPointer(global.x, global.y, 1);
        GDirectManipulator drag(scene.viewer, start, 0, nullptr);
        drag.addHook(new PositionLabel);
        drag.track();
        UController::instance().removeIdleClient(&script);
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(DirectDragWithATextHook)->Unit(benchmark::kMillisecond);

// Repeats the repaint arithmetic of GridViewer and the label area of PositionLabel, with a second
// surface in the role of the overlay.
void CairoStrokesTheSameOutlinesAndLabels(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_t* label = cairo_create(overlay);
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(label, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(label, 10);
    for (auto _ : state)
    {
        Rect dragged = manipBenchCell(0, 0);
        Rect shown;
        for (int i = 1; i <= kMoves; ++i)
        {
            const Point p = manipBenchPoint(i);
            Rect area = dragged;
            dragged = Rect(p.x, p.y, p.x + kCellWidth - 2, p.y + kCellHeight - 1);
            area.join(dragged);
            area.inset(-1, -1);
            // A cairo clip can only shrink, so the save and restore around it are what let the
            // next move set a different area.
            cairo_save(cr);
            cairo_rectangle(cr, area.left, area.top, area.getWidth(), area.getHeight());
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            // For move 1 the area is (0, -1, 56, 31), giving columns 0 to 2 and rows 0 to 7, 24
            // outlines. For move 116 the right edge is 1538, and 1538 / 24 + 1 = 65 is cut to 64.
            const int c0 = std::max(0, area.left / kCellWidth), c1 = std::min(kColumns, area.right / kCellWidth + 1);
            const int r0 = std::max(0, area.top / kCellHeight), r1 = std::min(kRows, area.bottom / kCellHeight + 1);
            for (int row = r0; row < r1; ++row)
                for (int column = c0; column < c1; ++column)
                {
                    const Rect cell = manipBenchCell(column, row);
                    // The half-pixel shift puts a line of width 1 on whole pixels instead of
                    // smearing it over two. The rectangles gather in one path, which a single
                    // stroke draws.
                    cairo_rectangle(cr, cell.left + 0.5, cell.top + 0.5, cell.getWidth() - 1, cell.getHeight() - 1);
                }
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.8, 0, 0);
            cairo_rectangle(cr, dragged.left + 0.5, dragged.top + 0.5, dragged.getWidth() - 1,
                            dragged.getHeight() - 1);
            cairo_stroke(cr);
            cairo_restore(cr);
            cairo_surface_flush(surface);
            // The label: erase the old one, show the new one.
            if (!shown.isEmpty())
            {
                // The CLEAR operator must not outlast the erase, or the label's background and
                // text would clear pixels too.
                cairo_save(label);
                cairo_set_operator(label, CAIRO_OPERATOR_CLEAR);
                cairo_rectangle(label, shown.left, shown.top, shown.getWidth(), shown.getHeight());
                cairo_fill(label);
                cairo_restore(label);
            }
            char text[32];
            std::snprintf(text, sizeof text, "%d, %d", p.x, p.y);
            cairo_set_source_rgba(label, 1, 1, 0.8, 0.9);
            cairo_rectangle(label, p.x + 8, p.y, 82, 30);
            cairo_fill(label);
            cairo_set_source_rgb(label, 0, 0, 0);
            // cairo_show_text starts at the baseline, not at the top of the text, hence the larger
            // y offset.
            cairo_move_to(label, p.x + 12, p.y + 22);
            cairo_show_text(label, text);
            cairo_surface_flush(overlay);
            shown = Rect(p.x + 8, p.y, p.x + 90, p.y + 30);
        }
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        benchmark::DoNotOptimize(cairo_image_surface_get_data(overlay));
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
    cairo_destroy(label);
    cairo_destroy(cr);
    cairo_surface_destroy(overlay);
    cairo_surface_destroy(surface);
}
BENCHMARK(CairoStrokesTheSameOutlinesAndLabels)->Unit(benchmark::kMillisecond);

} // namespace
