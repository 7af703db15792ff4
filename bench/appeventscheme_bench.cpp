// An arrangement of 64 tracks x 200 events drawn through the application's
// event image scheme (shaded body, shader strip, outline, name in a bitmap
// font; every fifth event selected, every seventh hovered with its grip
// strip) into a window's back buffer, beside plain cairo filling, tiling and
// blitting the same rectangles, strips and glyph cells on an image surface of
// the same size. The floor is the plain side; what counts is the ratio.

#include "app/scheme/ptesseleventimagescheme.h"
#include "base/strings/fstring.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "model/events/mevent.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Two benchmarks time the same list of items, supplied to both by one scene that is built on first
// use. Building it installs a display, fills the skin's bitmap nodes with generated pictures and
// then creates the scheme, so the scheme starts with its bitmaps in place. The first benchmark
// fills a draw record per item and hands it to the scheme. The second reads the same rectangles,
// colours, flags and names and issues the cairo calls itself, with tiles made by the same pixel
// rule. Setup stays outside the timed loops.
constexpr int32 kAppSchemeTracks = 64;
constexpr int32 kAppSchemeEvents = 200;
constexpr int32 kAppSchemeStep = 16;
constexpr int32 kAppSchemeRow = 36;
constexpr int32 kAppSchemeWidth = kAppSchemeEvents * kAppSchemeStep;
constexpr int32 kAppSchemeHeight = kAppSchemeTracks * kAppSchemeRow;
constexpr int32 kAppSchemeGlyphWidth = 5;
constexpr int32 kAppSchemeGlyphHeight = 7;
constexpr const char kAppSchemeChars[] = "ABCDEFGHIJ0123456789 ";
// Minus one for the terminating zero, which leaves 21 cells; a glyph strip is therefore 21 * 5 =
// 105 pixels wide.
constexpr int32 kAppSchemeCharCount = sizeof(kAppSchemeChars) - 1;

// An event reduced to a name and two times. getName() hands out a pointer into text, good only
// while the event lives and text is unchanged. No bench code calls the setters: the place on
// screen comes from the rectangle in AppSchemeBenchItem.
class AppSchemeBenchEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(AppSchemeBenchEvent, MEvent)

    explicit AppSchemeBenchEvent(std::u16string text) : text(std::move(text)) {}
    AppSchemeBenchEvent(const AppSchemeBenchEvent& other) = default;
    const char16* getName() const override { return text.c_str(); }
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }

    std::u16string text;
    double start = 0.0;
    double length = 1.0;
};

// Pixels on every third diagonal lose their top alpha bit, so the picture is not uniform:
// 0xFF101010 becomes 0x7F101010 there and 0x80FFFF00 becomes fully transparent, while 0x40FFFFFF
// has that bit clear already and stays even. The caller owns the returned reference.
UDIBitmap* appSchemeSolid(int32 width, int32 height, uint32 argb)
{
    Platform::Image picture;
    picture.allocate(width, height);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            picture.setPixel(x, y, ((x + y) % 3) ? argb : (argb & 0x7FFFFFFF));
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(picture);
    return bitmap;
}

// The skin's event bitmaps and the two name fonts, given once.
void appSchemeBenchSkin()
{
    static bool given = false;
    if (given) return;
    given = true;
    const struct
    {
        const char* name;
        int32 width;
        int32 height;
        uint32 argb;
    } bitmaps[] = {
        {"bmEventShader0", 8, 4, 0x40FFFFFF},
        {"bmEventShader1", 8, 8, 0x40FFFFFF},
        {"bmEventShader2", 8, 12, 0x40FFFFFF},
        {"bmEventShader4", 8, 16, 0x40FFFFFF},
        {"bmEventHiliteZone", 4, 13, 0x80FFFF00},
        {"bmEventOverlapZone", 4, 8, 0x80FF0000},
        {"bmSizerL", 8, 13, 0xFF202020},
        {"bmSizerR", 8, 13, 0xFF202020},
        {"bmMuteW", 12, 12, 0xFFFFFFFF},
        {"bmMuteB", 12, 12, 0xFF000000},
        {"bmRepeat", 10, 10, 0xFF404040},
        {"glyphsBlack", kAppSchemeCharCount * kAppSchemeGlyphWidth, kAppSchemeGlyphHeight, 0xFF101010},
        {"glyphsGrey", kAppSchemeCharCount * kAppSchemeGlyphWidth, kAppSchemeGlyphHeight, 0xFFC0C0C0}};
    // Parsing this text creates the nodes; the pictures follow from memory in the loop below,
    // looked up by the same names. The two fonts refer to glyphsBlack and glyphsGrey, so those
    // names must stay in the table.
    std::string text = "<skin><resources>";
    for (const auto& each : bitmaps)
        text += std::string("<bitmap name='") + each.name + "' path='" + each.name + ".png'/>";
    // As many columns as characters: the font is a single row of cells in the order of
    // kAppSchemeChars.
    const std::string chars =
        std::string("chars='") + kAppSchemeChars + "' columns='" + std::to_string(kAppSchemeCharCount) + "'";
    text += "<bitmapfont name='bfAZLCD67black50' bitmap='glyphsBlack' " + chars + "/>";
    text += "<bitmapfont name='bfAZLCD67ltgray' bitmap='glyphsGrey' " + chars + "/>";
    text += "</resources></skin>";
    UIWizard::instance()->parseText(text.c_str());
    UIDescription* description = UIWizard::instance()->peekDescription();
    // Without a description, or for a name it does not know, the bitmap is left out silently and
    // the run goes on.
    for (const auto& each : bitmaps)
        if (FBitmapNode* node = description ? description->findBitmapNode(each.name) : nullptr)
        {
            UDIBitmap* bitmap = appSchemeSolid(each.width, each.height, each.argb);
            node->setBitmap(bitmap);
            // Gives up the reference from new; from here on the node has to keep the bitmap alive.
            bitmap->release();
        }
    // Comes after the loop, so that whatever reacts to the change finds the pictures already in
    // their nodes.
    UGuiDescription::notifySkinChanged();
}

// Copying an item copies the bare pointer. The one reference behind event is released by the
// scene's destructor.
struct AppSchemeBenchItem
{
    AppSchemeBenchEvent* event;
    URect rect;
    uint32 colour;
    bool selected;
    bool hovered;
};

// Goes row by row. For t = 12 and e = 13 the index is 2413, the name "ED2", the colour number 1,
// the left edge 208 and the top 433; 2413 divides by neither 5 nor 7, so that event is neither
// selected nor hovered. Index 0, 35, 70 and so on are both.
std::vector<AppSchemeBenchItem> appSchemeBenchItems()
{
    const uint32 colours[] = {0x3080C0, 0xC08030, 0x80C030, 0xC03080, 0x808080, 0x30C0C0};
    std::vector<AppSchemeBenchItem> items;
    for (int32 t = 0; t < kAppSchemeTracks; ++t)
        for (int32 e = 0; e < kAppSchemeEvents; ++e)
        {
            const int32 index = t * kAppSchemeEvents + e;
            std::u16string name = u"E";
            name += char16(u'A' + e % 10);
            name += char16(u'0' + t % 10);
            const int32 left = e * kAppSchemeStep, top = t * kAppSchemeRow + 1;
            // At 46 pixels wide and a step of 16, an event overlaps the two after it, and later
            // items paint over earlier ones. The last two of a row run past the window's right
            // edge. A height of 34 in a row of 36 leaves 2 pixels between rows.
            items.push_back({new AppSchemeBenchEvent(name),
                             URect(left, top, left + kAppSchemeStep * 3 - 2, top + 34), colours[index % 6],
                             index % 5 == 0, index % 7 == 0});
        }
    return items;
}

struct AppSchemeBenchScene
{
    AppSchemeBenchScene()
    {
        UPlatformDisplay::set(&display);
        appSchemeBenchSkin();
        scheme = std::make_unique<PTesselEventImageScheme>();
        items = appSchemeBenchItems();
        window = new UWindow(URect(0, 0, kAppSchemeWidth, kAppSchemeHeight), u"arrangement");
        view = new UView(URect(0, 0, kAppSchemeWidth, kAppSchemeHeight));
        window->addView(view);
        window->show();
    }
    // The global display pointer is cleared last, after the window is gone and before the display
    // member it points to is destroyed. The view gets no release of its own here, having been
    // added to the window.
    ~AppSchemeBenchScene()
    {
        for (const AppSchemeBenchItem& item : items)
            item.event->releaseRef();
        scheme.reset();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    // Declared first, so it exists before the constructor's body passes on its address and
    // outlives the other members. Its screen is as large as the window, 3200 x 2304.
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kAppSchemeWidth, kAppSchemeHeight}}}};
    std::unique_ptr<PTesselEventImageScheme> scheme;
    std::vector<AppSchemeBenchItem> items;
    UWindow* window = nullptr;
    UView* view = nullptr;
};

// Both benchmarks call this before their timed loop. The scene then stays until the program ends,
// so repeated runs of a benchmark reuse it.
AppSchemeBenchScene& appSchemeBenchScene()
{
    static AppSchemeBenchScene scene;
    return scene;
}

void BM_ArrangementThroughTheAppScheme(benchmark::State& state)
{
    AppSchemeBenchScene& scene = appSchemeBenchScene();
    const URect visible(0, 0, kAppSchemeWidth, kAppSchemeHeight);
    for (auto _ : state)
    {
        // A new port for each pass: its setup and teardown are part of the time, as the cairo
        // context's are on the plain side.
        UDrawPort port(scene.view);
        for (const AppSchemeBenchItem& item : scene.items)
        {
            MEventImageDrawRecord record;
            record.eventRect = item.rect;
            record.visibleRect = visible;
            record.updateRect = visible;
            record.selected = item.selected;
            record.hover = item.hovered;
            record.color = UColor::fromRgb(item.colour);
            // Works out innerRect from eventRect, so it has to follow that assignment and precede
            // the two drawing calls, which take the whole record.
            scene.scheme->getInnerRect(record.eventRect, record.innerRect);
            scene.scheme->drawBackground(port, record);
            scene.scheme->drawLabels(port, record, item.event, nullptr);
        }
        benchmark::DoNotOptimize(scene.window->getBackBuffer());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.items.size()));
}
BENCHMARK(BM_ArrangementThroughTheAppScheme)->Unit(benchmark::kMillisecond);

// The cairo counterpart of appSchemeSolid(), with the same diagonal rule, so both sides blend the
// same mix of alphas. The caller destroys the surface.
cairo_surface_t* appSchemeCairoTile(int32 width, int32 height, uint32 argb)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards;
    // otherwise it may go on working with stale contents.
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    // In bytes, and possibly more than width * 4, so rows are reached through it while x counts
    // whole pixels.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
        {
            const uint32 value = ((x + y) % 3) ? argb : (argb & 0x7FFFFFFF);
            const uint32 a = value >> 24;
            // Premultiplied, as cairo keeps it.
            auto scale = [a](uint32 c) { return (c * a + 127) / 255; };
            reinterpret_cast<uint32*>(data + y * stride)[x] =
                (a << 24) | (scale((value >> 16) & 0xFF) << 16) | (scale((value >> 8) & 0xFF) << 8) |
                scale(value & 0xFF);
        }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Fills a rectangle with repeats of the tile. The clip limits the paint, and save and restore
// bring back the caller's clip and source, since a clip can otherwise only shrink. Note that right
// is an edge but height is a size.
void appSchemeCairoTiles(cairo_t* cr, cairo_surface_t* tile, double left, double top, double right,
                         double height)
{
    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, height);
    cairo_clip(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t matrix;
    // The matrix maps drawing coordinates to tile coordinates, hence the minus signs: x = left
    // lands on tile column 0. Without it the repeats would start at the surface's origin and not
    // at the event's corner.
    cairo_matrix_init_translate(&matrix, -left, -top);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

void BM_ArrangementPlainCairo(benchmark::State& state)
{
    AppSchemeBenchScene& scene = appSchemeBenchScene();
    cairo_surface_t* target =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kAppSchemeWidth, kAppSchemeHeight);
    cairo_surface_t* shader = appSchemeCairoTile(8, 16, 0x40FFFFFF);
    cairo_surface_t* hilite = appSchemeCairoTile(4, 13, 0x80FFFF00);
    cairo_surface_t* glyphs =
        appSchemeCairoTile(kAppSchemeCharCount * kAppSchemeGlyphWidth, kAppSchemeGlyphHeight, 0xFF101010);
    for (auto _ : state)
    {
        cairo_t* cr = cairo_create(target);
        cairo_set_line_width(cr, 1.0);
        for (const AppSchemeBenchItem& item : scene.items)
        {
            const URect& r = item.rect;
            const double red = ((item.colour >> 16) & 0xFF) / 255.0,
                         green = ((item.colour >> 8) & 0xFF) / 255.0, blue = (item.colour & 0xFF) / 255.0;
            cairo_set_source_rgb(cr, red, green, blue);
            // The opaque body comes first; the shader strip, outline, hover strip and selection
            // bar are painted over it in that order, and the name last.
            cairo_rectangle(cr, r.left, r.top + 1, r.getWidth() + 1, r.getHeight() - 2);
            cairo_fill(cr);
            appSchemeCairoTiles(cr, shader, r.left, r.top, r.right, 16);
            cairo_set_source_rgb(cr, red * 0.6, green * 0.6, blue * 0.6);
            // The half pixels put a line of width 1 on pixel centres, so it covers whole pixels
            // and does not smear over two.
            cairo_rectangle(cr, r.left + 0.5, r.top + 1.5, r.getWidth(), r.getHeight() - 3);
            cairo_stroke(cr);
            if (item.hovered) appSchemeCairoTiles(cr, hilite, r.left + 8, r.bottom - 14, r.right - 7, 11);
            if (item.selected)
            {
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_rectangle(cr, r.left, r.top + 1, r.getWidth() + 1, 15);
                cairo_fill(cr);
            }
            // The name: one glyph cell each, clipped to the name rectangle.
            cairo_save(cr);
            cairo_rectangle(cr, r.left + 4, r.top + 1, r.getWidth() - 4, 14);
            cairo_clip(cr);
            double x = r.left + 4;
            for (const char16* c = item.event->getName(); *c; ++c, x += kAppSchemeGlyphWidth)
            {
                const int32 cell = int32(*c) % kAppSchemeCharCount;
                // Shifts the strip so that the wanted cell falls on x. 'E' is 69, and 69 % 21 = 6,
                // so the strip starts 30 pixels left of x and the rectangle lets just columns 30
                // to 34 through. The modulo keeps the cell inside the strip.
                cairo_set_source_surface(cr, glyphs, x - cell * kAppSchemeGlyphWidth, r.top + 4);
                cairo_rectangle(cr, x, r.top + 4, kAppSchemeGlyphWidth, kAppSchemeGlyphHeight);
                cairo_fill(cr);
            }
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        // Finishes pending drawing inside the pass, so that its cost is counted there.
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.items.size()));
    cairo_surface_destroy(glyphs);
    cairo_surface_destroy(hilite);
    cairo_surface_destroy(shader);
    cairo_surface_destroy(target);
}
BENCHMARK(BM_ArrangementPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
