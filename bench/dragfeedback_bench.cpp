// A drag of 50 selected events inside a viewer of 64 x 200 events: the drag
// pack enters the viewer, 500 pointer moves go through the pack to the
// viewer's drag feedback (the dotted outline of the selection at the drop
// place and a label with the position, on the window's overlay, each move
// clearing only the old and new areas), and the drop becomes the viewer's
// "Move" action; beside plain cairo clearing and stroking the same outlines
// and labels on an image surface. What counts is the ratio of the pair.
// The second pair adds the cross-hair the viewer shows while dragging, against
// cairo clearing and drawing the same two lines.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/udragpack.h"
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

constexpr int kDragBenchColumns = 64, kDragBenchRows = 200;
constexpr int kDragBenchCellWidth = 24, kDragBenchCellHeight = 4;
// The viewer comes to 64 * 24 = 1536 by 200 * 4 = 800, with one pixel to one unit.
constexpr int kDragBenchWidth = kDragBenchColumns * kDragBenchCellWidth;
constexpr int kDragBenchHeight = kDragBenchRows * kDragBenchCellHeight;
constexpr int kDragBenchMoves = 500;
// Five columns of ten rows are selected, from column 2, row 20.
constexpr int kDragBenchFirstColumn = 2, kDragBenchFirstRow = 20;

// Leaves a gap of one pixel at the left, right and bottom of the cell: column 2, row 20 gives 49,
// 80, 71, 83.
Rect dragBenchCell(int column, int row)
{
    return Rect(column * kDragBenchCellWidth + 1, row * kDragBenchCellHeight,
                (column + 1) * kDragBenchCellWidth - 1, (row + 1) * kDragBenchCellHeight - 1);
}

// The selection's bounds.
Rect dragBenchSelectionRect()
{
    Rect bounds = dragBenchCell(kDragBenchFirstColumn, kDragBenchFirstRow);
    // Joining the first and the last selected cell is enough for a full block. The result is 49,
    // 80, 167, 119, so 118 by 39. The 4 and the 9 belong to the five columns and ten rows that the
    // viewer selects, and must change with them.
    bounds.join(dragBenchCell(kDragBenchFirstColumn + 4, kDragBenchFirstRow + 9));
    return bounds;
}

// The pressed point inside the first selected event, and the path.
Point dragBenchStart()
{
    const Rect first = dragBenchCell(kDragBenchFirstColumn, kDragBenchFirstRow);
    // Gives 54, 82, which is 5 and 2 inside the selection's corner; the cairo version works that
    // offset out again as its grab point.
    return Point(first.left + 5, first.top + 2);
}

Point dragBenchPoint(int i)
{
    // Move 1 is at 73, 107 and move 500 at 80, 600. x stays within 60 to 1355 and y within 100 to
    // 699, so the pointer does not leave the viewer. When a remainder wraps, the pointer jumps far
    // back, and the old and new areas lie far apart.
    return Point(60 + (i * 13) % (kDragBenchWidth - 240), 100 + (i * 7) % (kDragBenchHeight - 200));
}

class DragBenchEvent : public CmObject
{
public:
    explicit DragBenchEvent(const Rect& rect) : rect(rect) {}
    URect rect;
};

// The events of the grid; the drop position's label is its column and row.
class DragBenchViewer : public GViewer
{
public:
    explicit DragBenchViewer(bool withCrossHair)
        : GViewer(Rect(0, 0, kDragBenchWidth, kDragBenchHeight)), withCrossHair(withCrossHair)
    {
        // Stored row by row, so an event's index is row * 64 + column. The selection below relies
        // on this: its first event is 20 * 64 + 2 = 1282.
        for (int row = 0; row < kDragBenchRows; ++row)
            for (int column = 0; column < kDragBenchColumns; ++column)
                events.push_back(new DragBenchEvent(dragBenchCell(column, row)));
        GSelection* selection = getSelection();
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < 5; ++column)
                selection->add(events[size_t((kDragBenchFirstRow + row) * kDragBenchColumns +
                                             kDragBenchFirstColumn + column)]);
    }
    ~DragBenchViewer() override
    {
        for (DragBenchEvent* event : events)
            event->releaseRef();
    }
    bool draw(const Veltraxon::Rect& update) override
    {
        // The events themselves are not painted, so the time goes to the drag feedback and not to
        // the grid.
        drawCrossHair(update);
        return true;
    }
    bool showsCrossHairWhileDragging() override { return withCrossHair; }
    // Answers with the fixed bounds and ignores the selection passed in, so it fits just the block
    // selected in the constructor.
    bool getSelectionRect(GSelection*, URect& rect) override
    {
        rect = dragBenchSelectionRect();
        return true;
    }
    bool getDropLabel(const Point& p, UDragPack*, Veltraxon::String& text) override
    {
        char16 buffer[32];
        // Columns and rows are counted from 1: the point 73, 107 gives "4.27".
        const std::string narrow = std::to_string(p.x / kDragBenchCellWidth + 1) + "." +
                                   std::to_string(p.y / kDragBenchCellHeight + 1);
        size_t n = 0;
        // Stops at 31 characters to leave room for the closing null.
        for (; n < narrow.size() && n < 31; ++n)
            buffer[n] = static_cast<char16>(narrow[n]);
        buffer[n] = 0;
        text = Veltraxon::String(buffer);
        return true;
    }
    bool notify(FMessage& message) override
    {
        // The message is counted and not passed on to GViewer, so this viewer's events stay where
        // they are and every pass drags the same selection.
        if (message.isMessage("Interpret"))
        {
            ++drops;
            return true;
        }
        return GViewer::notify(message);
    }
    std::vector<DragBenchEvent*> events;
    bool withCrossHair;
    int drops = 0;
};

struct DragBenchScene
{
    // The cross-hair setting is global, so its old value is read before the body changes it and
    // put back by the destructor.
    explicit DragBenchScene(bool withCrossHair) : wasEnabled(UCrossHairCursor::isEnabled())
    {
        UCrossHairCursor::setEnabled(withCrossHair);
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, kDragBenchWidth, kDragBenchHeight), u"drag");
        viewer = new DragBenchViewer(withCrossHair);
        // The window takes the viewer in here; the scene keeps a plain pointer to it and releases
        // just the window.
        window->addView(viewer);
        window->show();
        window->setUpdateLocked(false);
        // Draws the window once before any timing starts.
        window->updateNow(true);
        // The controller is shared by the whole process, so buttons and modifiers are cleared to
        // give each drag the same start.
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
    }
    ~DragBenchScene()
    {
        window->hide();
        // The window goes while its display is still registered; the display itself is a member
        // and outlives the destructor's body.
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        UCrossHairCursor::setEnabled(wasEnabled);
    }
    bool wasEnabled;
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kDragBenchWidth, kDragBenchHeight}}}};
    UWindow* window = nullptr;
    DragBenchViewer* viewer = nullptr;
};

void runDragBench(benchmark::State& state, bool withCrossHair)
{
    DragBenchScene scene(withCrossHair);
    const Point start = dragBenchStart();
    for (auto _ : state)
    {
        // Set before the pack is made, so the drag begins at the pressed point.
        UController::instance().setMousePosition(start.x, start.y);
        auto* pack = new UDragPack(nullptr, scene.viewer, 0);
        GSelection* selection = scene.viewer->getSelection();
        for (int32 i = 0, n = selection->count(); i < n; ++i)
            pack->add(selection->at(i));
        // The pack gives out its platform drag as const; the cast lets the benchmark fill in the
        // pointer position by hand, as no real platform drag is running.
        auto* drag = const_cast<UPlatformDrag*>(pack->getPlatformDrag());
        drag->mouse = UPoint(start.x, start.y);
        UDragEvents::enter(scene.window, drag);
        // Starts at 1 because entering the window has already handled the starting point.
        for (int i = 1; i <= kDragBenchMoves; ++i)
        {
            const Point p = dragBenchPoint(i);
            UDragEvents::within(scene.window, UPoint(p.x, p.y));
        }
        // The drop happens where the last move ended, at 80, 600.
        const Point last = dragBenchPoint(kDragBenchMoves);
        UDragEvents::drop(scene.window, UPoint(last.x, last.y));
        pack->release();
    }
    // Each pass must end in exactly one drop. A drag that got lost on the way would otherwise look
    // like a very fast one.
    if (scene.viewer->drops != int(state.iterations()))
        state.SkipWithError("a drop did not reach the viewer");
    // Items are pointer moves, 500 in each pass; the cairo version counts the same way.
    state.SetItemsProcessed(state.iterations() * kDragBenchMoves);
}

void DragOfFiftyEventsWithOutlineAndLabel(benchmark::State& state)
{
    runDragBench(state, false);
}
BENCHMARK(DragOfFiftyEventsWithOutlineAndLabel)->Unit(benchmark::kMillisecond);

void DragOfFiftyEventsWithOutlineLabelAndCrossHair(benchmark::State& state)
{
    runDragBench(state, true);
}
BENCHMARK(DragOfFiftyEventsWithOutlineLabelAndCrossHair)->Unit(benchmark::kMillisecond);

void runCairoDragBench(benchmark::State& state, bool withCrossHair)
{
    cairo_surface_t* overlay =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDragBenchWidth, kDragBenchHeight);
    cairo_t* cr = cairo_create(overlay);
    cairo_set_line_width(cr, 1);
    const double dots[] = {0.5, 1.5};
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    const Rect bounds = dragBenchSelectionRect();
    const Point start = dragBenchStart();
    // The distance from the selection's corner to the pressed point, 5 and 2, keeps the outline in
    // place under the pointer.
    const Point grab(start.x - bounds.left, start.y - bounds.top);
    int crossX = start.x, crossY = start.y;
    for (auto _ : state)
    {
        // Empty at the start of each pass, so the first step has no old area to add.
        Rect drawn;
        // Step 0 stands for entering the viewer, so 501 outlines are drawn for the 500 moves
        // counted.
        for (int i = 0; i <= kDragBenchMoves; ++i)
        {
            const Point p = i == 0 ? start : dragBenchPoint(i);
            // Move 1 at 73, 107 gives an outline from 68, 105 to 186, 144.
            const Rect outline(p.x - grab.x, std::max(0, p.y - grab.y), p.x - grab.x + bounds.getWidth(),
                               std::max(0, p.y - grab.y) + bounds.getHeight());
            char text[32];
            std::snprintf(text, sizeof text, "%d.%d", (p.x - grab.x) / kDragBenchCellWidth + 1,
                          p.y / kDragBenchCellHeight + 1);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, text, &extents);
            // The label sits 5 to the right of the pointer and ends 3 above it, 12 high and 10
            // wider than its text. For the point 73, 107 it spans 92 to 104 downwards.
            const Rect label(p.x + 5, p.y - 3 - 12, p.x + 5 + int(extents.width) + 10, p.y - 3);
            Rect area = outline;
            area.join(label);
            // One rectangle covers the old and the new drawing, so a single fill clears both.
            if (!drawn.isEmpty()) area.join(drawn);
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_rectangle(cr, area.left, area.top, area.getWidth(), area.getHeight());
            cairo_fill(cr);
            // Brings back the normal operator; under CLEAR the strokes that follow would erase
            // instead of draw.
            cairo_restore(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_dash(cr, dots, 2, 0);
            // The half pixel puts the one-pixel line on pixel centres, and the size less 1 keeps
            // it inside the outline.
            cairo_rectangle(cr, outline.left + 0.5, outline.top + 0.5, outline.getWidth() - 1,
                            outline.getHeight() - 1);
            cairo_stroke(cr);
            // The dash pattern stays set until it is changed, and the label's frame is to be
            // solid.
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, label.left, label.top, label.getWidth(), label.getHeight());
            // Keeps the path, so the same rectangle can be stroked as the frame.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
            cairo_move_to(cr, label.left + 5, label.bottom - 3);
            cairo_show_text(cr, text);
            if (withCrossHair)
            {
                // The old lines go, the new ones are drawn over a mask band.
                cairo_save(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                // Clears from 2 before the old line to 4 after it, wider than the band of 3 drawn
                // there, so no edge is left.
                cairo_rectangle(cr, crossX - 2, 0, 6, kDragBenchHeight);
                cairo_rectangle(cr, 0, crossY - 2, kDragBenchWidth, 6);
                cairo_fill(cr);
                cairo_restore(cr);
                // Remembered after the old lines are cleared, for the next step to find them
                // again.
                crossX = p.x;
                crossY = p.y;
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_rectangle(cr, crossX - 1, 0, 3, kDragBenchHeight);
                cairo_rectangle(cr, 0, crossY - 1, kDragBenchWidth, 3);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_set_dash(cr, dots, 2, 0);
                // The middle of the white band, which runs from crossX - 1 to crossX + 2.
                cairo_move_to(cr, crossX + 0.5, 0);
                cairo_line_to(cr, crossX + 0.5, kDragBenchHeight);
                cairo_move_to(cr, 0, crossY + 0.5);
                cairo_line_to(cr, kDragBenchWidth, crossY + 0.5);
                cairo_stroke(cr);
                cairo_set_dash(cr, nullptr, 0, 0);
            }
            cairo_surface_flush(overlay);
            // Holds the outline and the label but not the cross-hair, whose lines are cleared by
            // their own remembered position.
            drawn = outline;
            drawn.join(label);
        }
        benchmark::DoNotOptimize(cairo_image_surface_get_data(overlay));
    }
    state.SetItemsProcessed(state.iterations() * kDragBenchMoves);
    cairo_destroy(cr);
    cairo_surface_destroy(overlay);
}

void CairoClearsAndStrokesTheSameOutlinesAndLabels(benchmark::State& state)
{
    runCairoDragBench(state, false);
}
BENCHMARK(CairoClearsAndStrokesTheSameOutlinesAndLabels)->Unit(benchmark::kMillisecond);

void CairoClearsAndStrokesTheSameOutlinesLabelsAndCrossHair(benchmark::State& state)
{
    runCairoDragBench(state, true);
}
BENCHMARK(CairoClearsAndStrokesTheSameOutlinesLabelsAndCrossHair)->Unit(benchmark::kMillisecond);

} // namespace
