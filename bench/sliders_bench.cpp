// Sliders and knobs against plain cairo drawing the same shapes: 256 sliders
// of a window redrawn after a value change (the partial handle redraw: the
// uncovered part of the old handle erased, the new handle drawn), and 256
// knobs redrawn after a change (ring and handle line through the window's
// update), each beside cairo drawing the same rectangles, rings and lines
// into an image surface. What counts is the ratio of each pair.

#include "base/values/uvalue.h"
#include "gui/controls/uknob.h"
#include "gui/controls/uslider.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <vector>

using Veltraxon::Rect;

namespace
{

// Controls stand in a grid of 16 columns and 16 rows, and each timed pass switches the whole grid
// between two values. The window versions lay out and paint once before timing, then do nothing
// but set values, so the drawing has to follow from the value change itself. The cairo versions
// repeat the same grid arithmetic and the same alternation by hand, which means that a change to a
// size, gap or value on one side must be made on the other too.
constexpr int kCount = 256, kColumns = 16;
// A slider 116 wide with a 16 wide handle leaves 100 pixels of travel. For values from 0 to 100, a
// value is therefore also the handle's offset in pixels.
constexpr int kSliderWidth = 116, kSliderHeight = 20, kKnob = 40;

// Holds the display, the window and one reference to each value. The display is registered before
// the window is created and unregistered only after the window is released.
struct Fixture
{
    explicit Fixture(int width, int height) : display({{24, 32, {0, 0, 2560, 1440}}})
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, width, height), u"bench");
    }
    ~Fixture()
    {
        for (UIntValue* value : values)
            value->releaseRef();
        window->release();
        UPlatformDisplay::set(nullptr);
    }
    // The fixture keeps the reference and releases it in its destructor, so callers must not
    // release the result.
    UIntValue* newValue(int max)
    {
        auto* value = new UIntValue(0, max);
        // The timed loops call setValue and never ask the window for an update, so the redraw they
        // measure depends on this setting.
        value->setImmediateNotify(true);
        values.push_back(value);
        return value;
    }
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    std::vector<UIntValue*> values;
};

void SlidersPartialRedraw(benchmark::State& state)
{
    Fixture f(kColumns * (kSliderWidth + 4), (kCount / kColumns) * (kSliderHeight + 4));
    for (int i = 0; i < kCount; ++i)
    {
        // Each cell has a gap of 4 pixels. Slider 17 is in column 1 of row 1, at x = 120 and y =
        // 24.
        const int x = (i % kColumns) * (kSliderWidth + 4), y = (i / kColumns) * (kSliderHeight + 4);
        UIntValue* value = f.newValue(100);
        // Starting at 20 makes the first timed pass, which sets 25, a real change.
        value->setValue(20);
        f.window->addView(
            new USlider(Rect(x, y, x + kSliderWidth, y + kSliderHeight), USlider::kHorizontal, value));
    }
    f.window->show();
    // Paints the whole window once so that the first full drawing stays out of the timing.
    f.window->updateNow(true);
    int step = 0;
    for (auto _ : state)
    {
        // Odd passes set 25 and even ones 20, so no pass repeats the value before it.
        const int next = (++step % 2) ? 25 : 20;
        for (UIntValue* value : f.values)
            value->setValue(next);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(SlidersPartialRedraw)->Unit(benchmark::kMicrosecond);

void SameSliderHandlesInPlainCairo(benchmark::State& state)
{
    const int width = kColumns * (kSliderWidth + 4), height = (kCount / kColumns) * (kSliderHeight + 4);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    int step = 0;
    for (auto _ : state)
    {
        // The first initializer is finished before the second begins, so from sees the old step
        // and to the new one. The first pass goes from 20 to 25, the second from 25 to 20.
        const int from = (step % 2) ? 25 : 20, to = (++step % 2) ? 25 : 20;
        for (int i = 0; i < kCount; ++i)
        {
            const int x = (i % kColumns) * (kSliderWidth + 4), y = (i / kColumns) * (kSliderHeight + 4);
            // Erase the old handle's uncovered part, redraw the track bed there.
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            // Fills all 16 columns of the old handle. Going from 20 to 25, columns 20 to 24 stay
            // visible once the new handle has filled 25 to 40.
            cairo_rectangle(cr, x + from, y, 16, kSliderHeight);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_rectangle(cr, x + 8.5, y + 9.5, kSliderWidth - 16, 2);
            // No line width is set in this function, so the strokes use cairo's default of 2.
            cairo_stroke(cr);
            // The raised handle.
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_rectangle(cr, x + to, y, 16, kSliderHeight);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, x + to + 0.5, y + 0.5, 15, kSliderHeight - 1);
            cairo_stroke(cr);
        }
        // Finishes pending drawing inside the timing, so that no pass leaves work for later.
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameSliderHandlesInPlainCairo)->Unit(benchmark::kMicrosecond);

void KnobsRedraw(benchmark::State& state)
{
    Fixture f(kColumns * (kKnob + 4), (kCount / kColumns) * (kKnob + 4));
    for (int i = 0; i < kCount; ++i)
    {
        const int x = (i % kColumns) * (kKnob + 4), y = (i / kColumns) * (kKnob + 4);
        f.window->addView(new UKnob(Rect(x, y, x + kKnob, y + kKnob), 0, f.newValue(100)));
    }
    f.window->show();
    f.window->updateNow(true);
    int step = 0;
    for (auto _ : state)
    {
        // 70 and 30 out of 100 match the 0.7 and 0.3 of the cairo version, in the same order.
        const int next = (++step % 2) ? 70 : 30;
        for (UIntValue* value : f.values)
            value->setValue(next);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(KnobsRedraw)->Unit(benchmark::kMicrosecond);

void SameKnobsInPlainCairo(benchmark::State& state)
{
    const int width = kColumns * (kKnob + 4), height = (kCount / kColumns) * (kKnob + 4);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Set once, since neither filling nor stroking resets it.
    cairo_set_line_width(cr, 3);
    int step = 0;
    for (auto _ : state)
    {
        const float v = (++step % 2) ? 0.7f : 0.3f;
        // The angle runs clockwise from straight up and covers 270 degrees, starting at 225. A
        // value of 0.5 gives 360, straight up; 0.7 gives 414, which is 54 degrees to the right,
        // and 0.3 gives 306, the same to the left.
        const double a = v * 3 * std::numbers::pi / 2 + 5 * std::numbers::pi / 4;
        for (int i = 0; i < kCount; ++i)
        {
            const int x = (i % kColumns) * (kKnob + 4), y = (i / kColumns) * (kKnob + 4);
            const double r = kKnob / 2.0;
            cairo_set_source_rgb(cr, 1, 1, 1);
            // Clears the whole cell, as the previous pass left its line at the other angle.
            cairo_rectangle(cr, x, y, kKnob, kKnob);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 120 / 255.0, 120 / 255.0, 120 / 255.0);
            // The radius is 17.5, so with a line width of 3 the ring's outer edge is at 19, inside
            // the cell's half width of 20. The fill before it emptied the path; otherwise cairo
            // would join the arc to the earlier point.
            cairo_arc(cr, x + r, y + r, r - 2.5, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
            cairo_move_to(cr, x + r, y + r);
            // Sine drives x and cosine y because the angle starts at the top; y is subtracted
            // since cairo's y axis points down. At 0.7 the line ends about 16.2 right of the
            // centre and 11.8 above it.
            cairo_line_to(cr, x + r + r * std::sin(a), y + r - r * std::cos(a));
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameKnobsInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
