// The piano keyboard repainted per key change: a 128-key keyboard in a
// window, one key pressed or released per step (each change repaints the
// whole keyboard at once through an offscreen), beside plain cairo filling
// the same 128 key rectangles on an image surface; and the keyboard drawn
// from a key bitmap (one image a key, copied with transparency) beside
// plain cairo painting the same 128 images from an ARGB32 surface.

#include "base/containers/cmbitset.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/graphics/ubitmap.h"
#include "midi/views/pbitmapkeyboardview.h"
#include "midi/views/pkeyboardview.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

using Veltraxon::Rect;

namespace
{

// 75 white keys of 10 pixels, the frame one pixel wider a side.
constexpr int kKeyboardWidth = 752, kKeyboardHeight = 62;

// One key toggled per iteration in a shown window, every seventh key in turn;
// `make` builds the keyboard once the headless display is in place.
template <typename Make>
void repaintPerKeyChange(benchmark::State& state, Make make)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kKeyboardWidth, kKeyboardHeight}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, kKeyboardWidth, kKeyboardHeight), u"bench");
    PKeyboardView* keyboard = make();
    window->addView(keyboard);
    window->show();
    window->updateNow(true);
    int32 key = 0;
    for (auto _ : state)
    {
        keyboard->setKeyState(key, !keyboard->isKeyPressed(key), false);
        key = (key + 7) % 128;
    }
    state.SetItemsProcessed(state.iterations());
    window->hide();
    window->release();
    UPlatformDisplay::set(nullptr);
}

void KeyboardRepaintPerKeyChange(benchmark::State& state)
{
    repaintPerKeyChange(state, [] {
        return new PKeyboardView(Rect(0, 0, kKeyboardWidth, kKeyboardHeight), PKeyboardView::kHorizontal);
    });
}
BENCHMARK(KeyboardRepaintPerKeyChange)->Unit(benchmark::kMicrosecond);

void SameKeysInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kKeyboardWidth, kKeyboardHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    static const int kWhiteIndex[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    int pressed = 0;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int n = 0; n < 128; ++n)
        {
            const double x = ((n / 12) * 7 + kWhiteIndex[n % 12]) * 10.0;
            const double shade = n == pressed ? 0.87 : kBlack[n % 12] ? 0.0 : 1.0;
            cairo_set_source_rgb(cr, shade, shade, shade);
            if (kBlack[n % 12])
                cairo_rectangle(cr, x - 3, 0, 6, 36);
            else
                cairo_rectangle(cr, x + 1, 36, 9, 24);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        pressed = (pressed + 7) % 128;
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(SameKeysInPlainCairo)->Unit(benchmark::kMicrosecond);

// Key images of 10 by 60, six states: 130 by 360, opaque grey with a
// transparent corner in every image, as the key shapes leave.
constexpr int kImageWidth = 10, kImageHeight = 60;

UBitmap* makeKeyBitmap()
{
    auto* bitmap = new UBitmap(UPoint(13 * kImageWidth, 6 * kImageHeight));
    int32 rowBytes = 0;
    uint8* pixels = bitmap->getPixelMemory(rowBytes);
    for (int y = 0; pixels && y < 6 * kImageHeight; ++y)
    {
        auto* row = reinterpret_cast<uint32*>(pixels + y * rowBytes);
        for (int x = 0; x < 13 * kImageWidth; ++x)
            row[x] = (x % kImageWidth < 3 && y % kImageHeight < 36) ? 0u : 0xFF000000u | uint32(0x404040 + y * 0x10101 % 0x808080);
    }
    bitmap->markDirty();
    return bitmap;
}

void BitmapKeyboardRepaintPerKeyChange(benchmark::State& state)
{
    repaintPerKeyChange(state, [] {
        UBitmap* bitmap = makeKeyBitmap();
        auto* keyboard = new PBitmapKeyboardView(Rect(0, 0, kKeyboardWidth, kKeyboardHeight), bitmap,
                                                 PKeyboardView::kHorizontal, nullptr, UColor(UColor::kBlack));
        bitmap->releaseRef();
        return keyboard;
    });
}
BENCHMARK(BitmapKeyboardRepaintPerKeyChange)->Unit(benchmark::kMicrosecond);

void SameImagesInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* images =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 13 * kImageWidth, 6 * kImageHeight);
    {
        cairo_t* paint = cairo_create(images);
        cairo_set_source_rgb(paint, 0.5, 0.5, 0.5);
        cairo_paint(paint);
        cairo_destroy(paint);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kKeyboardWidth, kKeyboardHeight);
    cairo_t* cr = cairo_create(surface);
    static const int kWhiteIndex[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    int pressed = 0;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        for (int n = 0; n < 128; ++n)
        {
            const double x = ((n / 12) * 7 + kWhiteIndex[n % 12]) * double(kImageWidth) - (kBlack[n % 12] ? 3 : 0);
            const int row = (kBlack[n % 12] ? 0 : 1) + (n == pressed ? 4 : 0);
            cairo_save(cr);
            cairo_rectangle(cr, x, 0, kImageWidth, kImageHeight);
            cairo_clip(cr);
            cairo_set_source_surface(cr, images, x - (n % 12) * kImageWidth, -row * kImageHeight);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        pressed = (pressed + 7) % 128;
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(images);
}
BENCHMARK(SameImagesInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
