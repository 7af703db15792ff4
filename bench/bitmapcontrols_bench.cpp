// Skinned controls against plain cairo doing the same drawing: a mixer-sized
// window of 64 strips, each with a bitmap fader and its light strip, a
// bitmap knob, a bitmap scale meter and a bitmap text button, redrawn into
// its back buffer after every value changed, beside cairo blitting the same
// bitmaps to the same places; and the per-tick redraw of 32 tickers (scroll
// displays over a bitmap font) beside cairo blitting each strip's glyphs at
// the new offset. What counts is the ratio of each pair, not the times.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controls/ubitmapknob.h"
#include "gui/controls/ubitmapscale.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/ubmptextbutton.h"
#include "gui/controls/uscrolldisplay.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

using Veltraxon::Rect;

namespace
{

// Two pairs of timed runs, each pair sharing its geometry through these constants. The control
// runs install a headless display, build a window on it, draw once before timing and then loop
// over value changes or timer ticks. The cairo runs work out the same rectangles by hand and draw
// them into an image surface. Both sides of a pair count the same number of items per iteration,
// so their item rates compare directly. The display stays installed until the window is released,
// and the mixer's values and pictures are kept until then too.
constexpr int kStrips = 64, kStripWidth = 48;
constexpr int kFaderHeight = 160, kKnobSize = 32, kButtonHeight = 20, kMeterWidth = 8;
// Margin, knob, gap, fader, gap, button, margin: 4 + 32 + 4 + 160 + 4 + 20 + 4 = 228. Both mixers
// work out top = 40 and by = 204 on their own, so a change to this stack has to be made there as
// well.
constexpr int kHeight = 4 + kKnobSize + 4 + kFaderHeight + 4 + kButtonHeight + 4;
constexpr int kWidth = kStrips * kStripWidth;

// The caller gets the only reference made here and has to release it.
UDIBitmap* picture(int width, int height, uint8 shade)
{
    auto* b = new UDIBitmap(UPoint(width, height), 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8* p = b->getPixel(x, y);
            p[0] = 255;
            p[1] = uint8(shade + x);
            // The sums wrap at 256 instead of clamping: with a shade of 200, row 56 is stored as
            // 0.
            p[2] = uint8(shade + y);
            p[3] = shade;
        }
    b->pixelsModified();
    return b;
}

// The same pictures for both sides.
struct Pictures
{
    Pictures()
    {
        // 48 - 8 - 6 = 34 pixels, the width of the slider's rectangle in the mixer, which leaves 2
        // pixels between fader and meter.
        faderBack = picture(kStripWidth - kMeterWidth - 6, kFaderHeight, 40);
        faderHandle = picture(kStripWidth - kMeterWidth - 6, 20, 160);
        knobBack = picture(kKnobSize, kKnobSize, 70);
        knobHandle = picture(6, 6, 220);
        meterLit = picture(kMeterWidth, kFaderHeight, 200);
        meterBack = picture(kMeterWidth, kFaderHeight, 20);
        frames = new UBitmapCollection;
        for (int i = 0; i < 9; ++i)
        {
            UDIBitmap* frame = picture(48, kButtonHeight, uint8(30 + 20 * i));
            frames->add(frame);
            frame->release();
        }
    }
    ~Pictures()
    {
        for (UBitmap* b : {faderBack, faderHandle, knobBack, knobHandle, meterLit, meterBack})
            b->release();
        frames->release();
    }
    UDIBitmap *faderBack, *faderHandle, *knobBack, *knobHandle, *meterLit, *meterBack;
    UBitmapCollection* frames;
};

void MixerOfBitmapControls(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 1920, 1080}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kWidth, kHeight), u"bench");
    Pictures pictures;
    std::vector<UValue*> values;
    for (int s = 0; s < kStrips; ++s)
    {
        const int x = s * kStripWidth + 2;
        auto* knob = new UIntValue(0, 100);
        auto* fader = new UIntValue(0, 1000);
        auto* meter = new UIntValue(0, 1000);
        auto* button = new UIntValue(0, 1);
        window->addView(new UBitmapKnob(Rect(x, 4, x + kKnobSize, 4 + kKnobSize), 0, knob,
                                        pictures.knobHandle, pictures.knobBack, UPoint()));
        const int top = 8 + kKnobSize;
        window->addView(new UBitmapSlider(Rect(x, top, x + kStripWidth - kMeterWidth - 6, top + kFaderHeight),
                                          USlider::kVertical | UBitmapSlider::kLightstripLinear, fader,
                                          pictures.faderHandle, pictures.faderBack, UPoint()));
        const int mx = x + kStripWidth - kMeterWidth - 4;
        window->addView(new UBitmapScale(Rect(mx, top, mx + kMeterWidth, top + kFaderHeight), meter,
                                         UBitmapScale::kVertical, pictures.meterLit, pictures.meterBack,
                                         UPoint()));
        const int by = top + kFaderHeight + 4;
        window->addView(new UBmpTextButton(Rect(x, by, x + kStripWidth - 4, by + kButtonHeight), u"M", button,
                                           pictures.frames, nullptr, nullptr, nullptr));
        // The casts give the braced list a single element type, without which the loop would not
        // compile. The order fixes each value's index: strip s has its knob at 4s, fader at 4s +
        // 1, meter at 4s + 2 and button at 4s + 3.
        for (UValue* v : {static_cast<UValue*>(knob), static_cast<UValue*>(fader),
                          static_cast<UValue*>(meter), static_cast<UValue*>(button)})
            values.push_back(v);
    }
    window->show();
    window->updateNow(true);
    int32 step = 0;
    for (auto _ : state)
    {
        // Every value changes while the window collects the areas; then one
        // redraw of what changed.
        window->setUpdateLocked(true);
        ++step;
        // The remainder stays within 0 and the value's maximum. From one step to the next the sum
        // grows by 37, which is no multiple of 101, 1001 or 2, so each value really moves. The
        // first button (i = 3) gets 70 % 2 = 0 at step 1 and 107 % 2 = 1 at step 2.
        for (size_t i = 0; i < values.size(); ++i)
            values[i]->setValue(int32((step * 37 + int32(i) * 11) % (values[i]->getMax() + 1)));
        window->setUpdateLocked(false);
        window->invalidate();
        window->updateNow(false);
    }
    state.SetItemsProcessed(state.iterations() * kStrips * 4);
    window->hide();
    window->release();
    // The controls were built on these values, so they are released only after the window.
    for (UValue* v : values)
        v->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MixerOfBitmapControls)->Unit(benchmark::kMillisecond);

cairo_surface_t* surfaceOf(int width, int height, double shade)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, shade, shade * 0.8, shade * 0.6);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

// Copies a w by h piece of the source, starting at (sx, sy), to (x, y). The source's origin is
// shifted to (x - sx, y - sy) and the clip cuts off the rest. Clips in cairo only ever shrink, so
// without the save and restore the next blit would be confined to this one's rectangle.
void blit(cairo_t* cr, cairo_surface_t* source, double sx, double sy, double x, double y, double w, double h)
{
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_surface(cr, source, x - sx, y - sy);
    cairo_paint(cr);
    cairo_restore(cr);
}

void SameMixerInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    const int faderWidth = kStripWidth - kMeterWidth - 6;
    cairo_surface_t* faderBack = surfaceOf(faderWidth, kFaderHeight, 0.2);
    cairo_surface_t* faderHandle = surfaceOf(faderWidth, 20, 0.6);
    cairo_surface_t* knobBack = surfaceOf(kKnobSize, kKnobSize, 0.3);
    cairo_surface_t* knobHandle = surfaceOf(6, 6, 0.9);
    cairo_surface_t* meterLit = surfaceOf(kMeterWidth, kFaderHeight, 0.8);
    cairo_surface_t* meterBack = surfaceOf(kMeterWidth, kFaderHeight, 0.1);
    cairo_surface_t* frame = surfaceOf(48, kButtonHeight, 0.4);
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int s = 0; s < kStrips; ++s)
        {
            const int x = s * kStripWidth + 2;
            // One level drives knob, fader and meter of a strip, with the sequence the other mixer
            // gives its knob index 4s, since 4s * 11 = s * 44. At step 1 strip 2 gets 37 + 88 =
            // 125, a level of 0.125.
            const double level = double((step * 37 + s * 44) % 1001) / 1000.0;
            blit(cr, knobBack, 0, 0, x, 4, kKnobSize, kKnobSize);
            blit(cr, knobHandle, 0, 0, x + 4 + 20 * level, 8, 6, 6);
            const int top = 8 + kKnobSize;
            blit(cr, faderBack, 0, 0, x, top, faderWidth, kFaderHeight);
            const double handleTop = top + (kFaderHeight - 20) * (1 - level);
            cairo_set_source_rgb(cr, 0.1, 0.9, 0.3);
            // The light strip runs from the handle's lower edge to the fader's bottom. At level
            // 0.125 the handle sits at 40 + 140 * 0.875 = 162.5, so the strip starts at 182.5 and
            // is 17.5 high; at level 0 its height is 0. It goes between background and handle.
            cairo_rectangle(cr, x + faderWidth / 2 - 1, handleTop + 20, 3,
                            top + kFaderHeight - handleTop - 20);
            cairo_fill(cr);
            blit(cr, faderHandle, 0, 0, x, handleTop, faderWidth, 20);
            const int mx = x + kStripWidth - kMeterWidth - 4;
            const double lit = kFaderHeight * level;
            blit(cr, meterBack, 0, 0, mx, top, kMeterWidth, kFaderHeight - lit);
            // The lit picture is uncovered from the bottom, not moved: at level 0.125 lit is 20,
            // so its rows from 140 down are drawn at top + 140, just where the unlit part ends.
            blit(cr, meterLit, 0, kFaderHeight - lit, mx, top + kFaderHeight - lit, kMeterWidth, lit);
            const int by = top + kFaderHeight + 4;
            // Two frames of three slices each: background and overlay.
            for (int layer = 0; layer < 2; ++layer)
            {
                blit(cr, frame, 0, 0, x, by, 16, kButtonHeight);
                // A middle of zero width would hand cairo_scale a factor of 0, which puts the
                // context into an error state where further drawing does nothing.
                static_assert(kStripWidth - 4 - 36 > 0, "the button has a middle piece");
                cairo_save(cr);
                cairo_rectangle(cr, x + 16, by, kStripWidth - 4 - 36, kButtonHeight);
                cairo_clip(cr);
                cairo_translate(cr, x + 16, by);
                // The frame's 12 middle columns, 16 to 27, are squeezed into 44 - 36 = 8 pixels.
                // The clip is set before the scaling and so is in plain pixels. The source is set
                // after it, because cairo ties a source to the transformation in force at that
                // moment; its offset of -16 is therefore in frame columns.
                cairo_scale(cr, double(kStripWidth - 4 - 36) / 12.0, 1.0);
                cairo_set_source_surface(cr, frame, -16, 0);
                cairo_paint(cr);
                cairo_restore(cr);
                blit(cr, frame, 28, 0, x + kStripWidth - 4 - 20, by, 20, kButtonHeight);
            }
        }
        cairo_surface_flush(target);
    }
    // An error sticks to a cairo context, so one check after the loop catches a failure from any
    // iteration.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        state.SkipWithError(cairo_status_to_string(cairo_status(cr)));
    state.SetItemsProcessed(state.iterations() * kStrips * 4);
    for (cairo_surface_t* s : {faderBack, faderHandle, knobBack, knobHandle, meterLit, meterBack, frame})
        cairo_surface_destroy(s);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}
BENCHMARK(SameMixerInPlainCairo)->Unit(benchmark::kMillisecond);

constexpr int kTickers = 32, kTickerWidth = 200, kTickerHeight = 14, kGlyph = 8;

UBitmapFont* glyphFont()
{
    UDIBitmap* sheet = picture(26 * kGlyph, 12, 120);
    auto* font = new UBitmapFont(sheet, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, kGlyph);
    sheet->release();
    return font;
}

void TickersPerTick(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 1920, 1080}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kTickerWidth + 20, kTickers * (kTickerHeight + 2) + 4), u"bench");
    UBitmapFont* font = glyphFont();
    std::vector<UScrollDisplay*> tickers;
    for (int i = 0; i < kTickers; ++i)
    {
        auto* text = new UStringValue(u"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG");
        const int y = 2 + i * (kTickerHeight + 2);
        auto* ticker = new UScrollDisplay(Rect(10, y, 10 + kTickerWidth, y + kTickerHeight), text, 0x880,
                                          new UBitmapScrollDisplayDef(font), nullptr, nullptr);
        // The benchmark sends the ticks itself.
        ticker->setRunning(false);
        text->release();
        window->addView(ticker);
        tickers.push_back(ticker);
    }
    window->show();
    window->updateNow(true);
    FMessage tick("Timer");
    for (auto _ : state)
    {
        // Only notify is timed, with no updateNow in the loop; the message is built once outside
        // it.
        for (UScrollDisplay* ticker : tickers)
            ticker->notify(tick);
    }
    state.SetItemsProcessed(state.iterations() * kTickers);
    window->hide();
    window->release();
    font->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(TickersPerTick)->Unit(benchmark::kMicrosecond);

void SameTickersInPlainCairo(benchmark::State& state)
{
    const int height = kTickers * (kTickerHeight + 2) + 4;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTickerWidth + 20, height);
    cairo_t* cr = cairo_create(target);
    cairo_surface_t* glyphs = surfaceOf(26 * kGlyph, 12, 0.5);
    // The text has 43 characters, spaces included, and each takes a cell here: 43 * 8 = 344
    // pixels, plus a gap of 10 makes a period of 354.
    const int letters = 43, textWidth = letters * kGlyph, repeat = textWidth + 10;
    int position = 0;
    for (auto _ : state)
    {
        position = (position + 1) % repeat;
        for (int i = 0; i < kTickers; ++i)
        {
            const int y = 2 + i * (kTickerHeight + 2);
            cairo_save(cr);
            cairo_rectangle(cr, 10, y, kTickerWidth, kTickerHeight);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            // The glyphs of the text and its repeat that fall into the strip.
            for (int copy = 0; copy < 2; ++copy)
                for (int g = 0; g < letters; ++g)
                {
                    const int x = 10 + copy * repeat + g * kGlyph - position;
                    // Cells wholly outside the strip are skipped and those across an edge are
                    // trimmed by the clip. Two copies suffice as the period is longer than the
                    // strip: at position 353 the second copy starts at x = 11, and at the wrap to
                    // 0 the first copy takes over at x = 10.
                    if (x + kGlyph < 10 || x > 10 + kTickerWidth) continue;
                    // Shifts the sheet so that the cell's own column lands on x; g = 28 wraps to
                    // column 2, 16 pixels into the sheet.
                    cairo_set_source_surface(cr, glyphs, x - (g % 26) * kGlyph, y);
                    cairo_rectangle(cr, x, y, kGlyph, 12);
                    cairo_fill(cr);
                }
            cairo_restore(cr);
        }
        cairo_surface_flush(target);
    }
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        state.SkipWithError(cairo_status_to_string(cairo_status(cr)));
    state.SetItemsProcessed(state.iterations() * kTickers);
    cairo_surface_destroy(glyphs);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}
BENCHMARK(SameTickersInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
