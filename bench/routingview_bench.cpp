// The routing view of 64 channels with four operators each (two devices, two
// input and two output buses, every channel routed to a group or the output)
// laid out and drawn into a headless window's offscreen at the starting
// zoom, beside plain cairo and pango drawing the same frames, fills, marks,
// wires and labels of the laid-out scene into an image surface.

#include "app/mixer/qebroutingwindow.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "model/devices/channels/pmixerchannel.h"
#include "platform/display/display.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{

// Two benchmarks draw the same made-up graph at the same starting zoom, so that their times can be
// compared. routingBenchGraph builds the graph, QebRoutingScene::layOut turns it into columns,
// boxes, wires and dots in scene units, and routingBenchSize derives the pixel size of the target
// from that. RoutingViewDrawn lays the graph out again in every timed pass, while
// SameSceneInPlainCairo lays it out once beforehand and times the drawing alone.
constexpr int kRoutingBenchChannels = 64, kRoutingBenchOperators = 4;

// Channels 0 to 61 are disk channels, 62 is the group and 63 the output. The 31 even disk channels
// feed the group and the 31 odd ones feed the output; the group feeds the output, which feeds
// nothing, so the routing has no loop.
QebRoutingGraph routingBenchGraph()
{
    QebRoutingGraph graph;
    graph.devices = {u"Null Device", u"Second Device"};
    graph.inputBuses = {{u"Stereo In", 10, 2, {0, 0}}, {u"Mono In", 10, 1, {1}}};
    graph.outputBuses = {{u"Stereo Out", 11, 2, {0, 0}}, {u"Monitor", 11, 2, {1, 1}}};
    const int group = kRoutingBenchChannels - 2, output = kRoutingBenchChannels - 1;
    for (int i = 0; i < kRoutingBenchChannels; ++i)
    {
        QebRoutingGraph::Channel channel;
        const std::string name = "Audio " + std::to_string(i + 1);
        // Widening character by character is enough here because the name is plain ASCII.
        channel.name.assign(name.begin(), name.end());
        channel.kind = i == group ? PMixerChannel::kSubmixer : i == output ? PMixerChannel::kOutput : PMixerChannel::kDisk;
        channel.hasUnit = true;
        channel.channels = channel.outputChannels = 2;
        for (int k = 0; k < kRoutingBenchOperators; ++k)
            channel.chain.push_back({k == 0 ? u"0:1 1:2 2:0 3:0 4:0 5:0 6:0 7:0 " : u"QebOpGainVu", {true, k == 0}});
        if (i < group) channel.feeds = {i % 2 ? output : group};
        if (i == group) channel.feeds = {output};
        graph.channels.push_back(std::move(channel));
    }
    return graph;
}

struct RoutingBenchSize
{
    int width = 0, height = 0;
};

// Takes the furthest right edge whatever the order of the columns; a scene without columns gets a
// width of 8 pixels.
RoutingBenchSize routingBenchSize(const QebRoutingScene& scene, double scale)
{
    double right = 0;
    for (const QebRoutingScene::Column& column : scene.columns)
        right = std::max(right, column.right);
    const double bottom = QebRoutingScene::kTop + QebRoutingScene::kHeight + 200000;
    // The casts cut off fractions, so eight spare pixels keep the last edges inside the surface.
    return {static_cast<int>(right * scale) + 8, static_cast<int>(bottom * scale) + 8};
}

void RoutingViewDrawn(benchmark::State& state)
{
    const QebRoutingGraph graph = routingBenchGraph();
    const double scale = QebRoutingWindow::scaleOfZoom(QebRoutingWindow::kStartZoom);
    const RoutingBenchSize size = routingBenchSize(QebRoutingScene::layOut(graph), scale);
    // The display outlives the window on it: the window is released and the global pointer cleared
    // before this local goes out of scope.
    Platform::HeadlessDisplay display({{24, 32, {0, 0, size.width, size.height}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    auto* window = new UWindow(URect(0, 0, size.width, size.height), u"routing");
    auto* view = new UView(URect(0, 0, size.width, size.height));
    window->addView(view);
    window->show();
    for (auto _ : state)
    {
        UDrawPort port(view);
        // The layout is part of the measured time, as the scene is rebuilt from the graph for each
        // frame.
        QebRoutingView::drawScene(port, QebRoutingScene::layOut(graph), scale, URect(0, 0, size.width, size.height));
        window->getBackBuffer()->flush();
    }
    // Both benchmarks count channels as items, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kRoutingBenchChannels);
    window->hide();
    window->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(RoutingViewDrawn)->Unit(benchmark::kMillisecond);

// Cuts toward zero to whole pixels: 2900 units at a scale of 0.001 give 2, not 3.
double routingBenchPixels(double units, double scale)
{
    return std::trunc(units * scale);
}

// Converts the edges and takes the width from their difference, so that rectangles sharing an edge
// in scene units also meet in pixels. At a scale of 0.001, edges 1900 and 3100 become 1 and 3, a
// width of 2, where the converted width alone would be 1.
void routingBenchRect(cairo_t* cr, double l, double t, double r, double b, double scale)
{
    const double x = routingBenchPixels(l, scale), y = routingBenchPixels(t, scale);
    cairo_rectangle(cr, x, y, routingBenchPixels(r, scale) - x, routingBenchPixels(b, scale) - y);
}

// Draws in the current source colour, so callers set that first. Each code unit is narrowed to one
// byte while pango reads UTF-8, so the text has to be ASCII.
void routingBenchText(BenchPango::Canvas& canvas, const std::u16string& text, double x, double y)
{
    const std::string narrow(text.begin(), text.end());
    pango_layout_set_text(canvas.layout, narrow.c_str(), -1);
    cairo_move_to(canvas.cr, x, y);
    pango_cairo_show_layout(canvas.cr, canvas.layout);
}

void SameSceneInPlainCairo(benchmark::State& state)
{
    const QebRoutingGraph graph = routingBenchGraph();
    const double scale = QebRoutingWindow::scaleOfZoom(QebRoutingWindow::kStartZoom);
    const QebRoutingScene scene = QebRoutingScene::layOut(graph);
    const RoutingBenchSize size = routingBenchSize(scene, scale);
    BenchPango::Canvas canvas(size.width, size.height, 11);
    cairo_t* cr = canvas.cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const double top = QebRoutingScene::kTop, bottom = top + QebRoutingScene::kHeight;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.86, 0.86, 0.86);
        cairo_paint(cr);
        for (const QebRoutingScene::Column& column : scene.columns)
        {
            // Saved because the clip set below would otherwise cut everything drawn after this
            // column.
            cairo_save(cr);
            routingBenchRect(cr, column.left, top, column.right, bottom, scale);
            // Keeps the path, so the same rectangle is both the clip and the outline; the outer
            // half of the stroke falls outside the clip.
            cairo_clip_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            routingBenchRect(cr, column.left + 3000, top + 3000, column.right - 3000, bottom - 3000, scale);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            // Still under the column's clip, so a long name ends at the column's edge.
            routingBenchText(canvas, column.name, routingBenchPixels(column.left + 3000, scale),
                             routingBenchPixels(top + 3000, scale));
            cairo_restore(cr);
        }
        for (const QebRoutingScene::Box& box : scene.boxes)
        {
            routingBenchRect(cr, box.left, box.top, box.right, box.bottom, scale);
            cairo_set_source_rgb(cr, 0.86, 0.86, 0.86);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
            for (size_t i = 0; i < box.outputs.size(); ++i)
            {
                // The first output sits one step in from the left edge, not on it: index 0 gives
                // one kStep, index 2 gives three.
                const double x = box.left + QebRoutingScene::kStep * static_cast<double>(i + 1);
                routingBenchRect(cr, x - 2000, box.bottom, x + 2000, box.bottom + 4000, scale);
                cairo_fill(cr);
                // An output that is off keeps only the mark directly under the box. One that is on
                // also gets a second mark, 8000 to 12000 units down, and a line of 32000 units
                // through both.
                if (!box.outputs[i]) continue;
                routingBenchRect(cr, x - 2000, box.bottom + 8000, x + 2000, box.bottom + 12000, scale);
                cairo_fill(cr);
                cairo_move_to(cr, routingBenchPixels(x, scale), routingBenchPixels(box.bottom, scale));
                cairo_line_to(cr, routingBenchPixels(x, scale), routingBenchPixels(box.bottom + 32000, scale));
                cairo_stroke(cr);
            }
            // The clip comes after the output marks, which lie below the box and would vanish
            // under it.
            cairo_save(cr);
            routingBenchRect(cr, box.left, box.top, box.right, box.bottom, scale);
            cairo_clip(cr);
            routingBenchText(canvas, box.label, routingBenchPixels(box.left, scale),
                             routingBenchPixels(box.top, scale));
            cairo_restore(cr);
        }
        cairo_set_line_width(cr, 2);
        for (const QebRoutingScene::Wire& wire : scene.wires)
        {
            // Reads the first point before the loop, so a wire needs at least one.
            cairo_move_to(cr, routingBenchPixels(wire[0].x, scale), routingBenchPixels(wire[0].y, scale));
            for (size_t i = 1; i < wire.size(); ++i)
                cairo_line_to(cr, routingBenchPixels(wire[i].x, scale), routingBenchPixels(wire[i].y, scale));
            cairo_stroke(cr);
        }
        cairo_set_line_width(cr, 1);
        for (const QebRoutingScene::Point& dot : scene.dots)
        {
            routingBenchRect(cr, dot.x - 4000, dot.y - 4000, dot.x + 4000, dot.y + 4000, scale);
            cairo_fill(cr);
        }
        cairo_surface_flush(canvas.surface);
    }
    state.SetItemsProcessed(state.iterations() * kRoutingBenchChannels);
}
BENCHMARK(SameSceneInPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
