// A host-drawn plug-in view whose content draws 1,000 rectangles, lines and
// strings per update through the draw context, beside a view making the same
// calls on its draw port directly, and the same work on a plain cairo
// surface with one pango layout. What counts is the ratio, not the times.

#include "audio/plugins/editor/uhostview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;

namespace
{

// The window, both views and the cairo canvas share this size, so the three benchmarks cover the
// same number of pixels.
constexpr int kHostViewShapes = 1000, kHostViewWidth = 800, kHostViewHeight = 600;

struct HostViewShape
{
    ViewRect box;
    PlugPoint from, to;
    std::u16string text;
};

// All three benchmarks draw this one list, built on first use; the first caller builds it before
// or during its timed loop.
const std::vector<HostViewShape>& hostViewShapes()
{
    static const std::vector<HostViewShape> shapes = [] {
        std::vector<HostViewShape> out;
        for (int i = 0; i < kHostViewShapes; ++i)
        {
            // The moduli keep each 60 by 18 box inside the frame. Shape 20 lands at x = 740 % 740
            // = 0, y = 1060 % 580 = 480. Positions repeat after 580 shapes, so shape 580 covers
            // shape 0 with another label.
            const int x = (i * 37) % (kHostViewWidth - 60), y = (i * 53) % (kHostViewHeight - 20);
            const std::string label = "P" + std::to_string(i);
            // The line runs from the bottom left to the top right corner of the box. Labels are
            // plain ASCII, so widening char by char is enough.
            out.push_back({{x, y, x + 60, y + 18}, {x, y + 18}, {x + 60, y}, std::u16string(label.begin(), label.end())});
        }
        return out;
    }();
    return shapes;
}

class HostViewBenchContent : public IHostViewContent
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The counts are constants because the only instance is a static object: release never reports
    // 0 and nothing is deleted.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    void draw(IDrawContext* dc, ViewRect*) override
    {
        // Pen, fill and font are set once per update, as in the direct view, so the loop measures
        // the shape calls alone.
        dc->setPen(0x000000, 1, 1.0f);
        dc->setFill(0x3366CC, 1.0f);
        dc->setFontByName(nullptr, 11, 0, 1.0f);
        // Copied by value, so the pointers passed below refer to a writable copy and not to the
        // shared const list. The copy counts in the measured time.
        for (HostViewShape shape : hostViewShapes())
        {
            dc->drawRect(&shape.box, 2);
            dc->drawLine(&shape.from, &shape.to);
            dc->drawString(shape.text.c_str(), &shape.box, 1, 2);
        }
    }
    tresult onMouseDown(int32, int32, int32) override { return kResultFalse; }
};

class HostViewBenchDirect : public UView
{
public:
    explicit HostViewBenchDirect(const Rect& frame) : UView(frame) {}
    // The update rectangle is ignored: every call draws all shapes.
    bool draw(const Rect&) override
    {
        UDrawPort port(this);
        UPen pen{UColor(0x000000u)};
        port.setPen(pen);
        port.setBrush(UBrush(UColor(0x3366CCu)));
        UFont font(port.getFont(), 11);
        port.setFont(font);
        for (const HostViewShape& shape : hostViewShapes())
        {
            const Rect r(shape.box.left, shape.box.top, shape.box.right, shape.box.bottom);
            // Fill first, then outline, or the fill would cover the border. The cairo version
            // keeps the same order.
            port.fillRect(r);
            port.drawRect(r);
            port.moveTo(Point(shape.from.x, shape.from.y));
            port.lineTo(Point(shape.to.x, shape.to.y));
            port.drawString(shape.text.c_str(), r, 1, 2);
        }
        return true;
    }
};

template <typename MakeView>
void hostViewRun(benchmark::State& state, MakeView makeView)
{
    // The display lives on this stack frame. It is installed before the window and the view are
    // made, and the pointer to it is cleared below before it goes out of scope.
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kHostViewWidth, kHostViewHeight}}});
    UPlatformDisplay::set(&display);
    // The library may enter a benchmark function several times; the schemes from the first entry
    // are used again.
    if (!UScheme::current()) UScheme::createDefaultSchemes();
    auto* window = new UWindow(Rect(0, 0, kHostViewWidth, kHostViewHeight), u"bench");
    window->addView(makeView());
    window->show();
    for (auto _ : state)
    {
        // Marks the whole window as needing a repaint, so that the update on the next line has
        // something to draw in each iteration.
        window->invalidate();
        window->updateNow(false);
    }
    window->release();
    UPlatformDisplay::set(nullptr);
}

void HostViewThroughDrawContext(benchmark::State& state)
{
    // Static, so it outlives the view that points to it, and the lambda can use it without a
    // capture.
    static HostViewBenchContent content;
    hostViewRun(state, [] {
        auto* view = new UHostView;
        view->setFrameRect(Rect(0, 0, kHostViewWidth, kHostViewHeight), false);
        view->setContent(&content);
        return view;
    });
}
BENCHMARK(HostViewThroughDrawContext)->Unit(benchmark::kMillisecond);

void HostViewDirectOnPort(benchmark::State& state)
{
    hostViewRun(state, [] { return new HostViewBenchDirect(Rect(0, 0, kHostViewWidth, kHostViewHeight)); });
}
BENCHMARK(HostViewDirectOnPort)->Unit(benchmark::kMillisecond);

void HostViewPlainCairo(benchmark::State& state)
{
    BenchPango::Canvas canvas(kHostViewWidth, kHostViewHeight, 11);
    cairo_t* cr = canvas.cr;
    for (auto _ : state)
    {
        // Clearing to white starts each iteration from the same pixels, with no text left from the
        // one before.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        for (const HostViewShape& shape : hostViewShapes())
        {
            const ViewRect& b = shape.box;
            cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
            // The same colour as 0x3366CC in the two views: 51, 102 and 204 divided by 255.
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
            cairo_fill(cr);
            // cairo_fill has consumed the path, so the rectangle is added again. The half pixel
            // puts the one-pixel stroke on whole pixels: for a box from 0 to 60 the sides lie at
            // 0.5 and 59.5 and stay inside it.
            cairo_rectangle(cr, b.left + 0.5, b.top + 0.5, b.right - b.left - 1, b.bottom - b.top - 1);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
            cairo_move_to(cr, shape.from.x + 0.5, shape.from.y + 0.5);
            cairo_line_to(cr, shape.to.x + 0.5, shape.to.y + 0.5);
            cairo_stroke(cr);
            // Pango takes UTF-8; narrowing each unit is correct only because the labels are ASCII.
            // The conversion is part of the measured time.
            const std::string text(shape.text.begin(), shape.text.end());
            pango_layout_set_text(canvas.layout, text.c_str(), -1);
            cairo_move_to(cr, b.left + 2, b.top + 2);
            pango_cairo_show_layout(cr, canvas.layout);
        }
        // Finishes any pending drawing inside the timed loop.
        cairo_surface_flush(canvas.surface);
    }
}
BENCHMARK(HostViewPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
