// An editor window built and drawn: the edit controller's createWindow for
// an editor of two units whose tool bar is a tool group of ten tools (five a
// unit, three of them with options), drawn into the window's back buffer
// (an offscreen of the headless display); beside the floor of the same ten
// tool bitmaps drawn by plain cairo calls into a surface. The window is made
// afresh in every iteration, as opening an editor makes it. What counts is
// the ratio of the pair.

#include "gui/description/fresourcenodes.h"
#include "gui/description/ftagnode.h"
#include "gui/description/uidescription.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <utility>

namespace
{

constexpr int kTools = 10, kButtonWidth = 28, kButtonHeight = 24;
constexpr int kWidth = 640, kHeight = 400;

// Four button states of kButtonHeight stacked, shaded per state.
UDIBitmap* buttonStrip(uint8 shade)
{
    auto* b = new UDIBitmap(UPoint(kButtonWidth, 4 * kButtonHeight), 32);
    for (int y = 0; y < 4 * kButtonHeight; ++y)
        for (int x = 0; x < kButtonWidth; ++x)
        {
            uint8* p = b->getPixel(x, y);
            p[0] = 255;
            p[1] = uint8(shade + 3 * x);
            p[2] = uint8(shade + 2 * y);
            p[3] = uint8(shade + 40 * (y / kButtonHeight));
        }
    b->pixelsModified();
    return b;
}

// The ten tools: one class each, so the editor's full list keeps them all.
template <int N>
class BenchTool : public GTool
{
public:
    BenchTool()
    {
        if (N % 4 == 1)
        {
            addOption(u"One", 1, nullptr, nullptr);
            addOption(u"Two", 2, nullptr, nullptr);
        }
    }
    BenchTool(const BenchTool&) = default;
    const char* className() const override { return name.c_str(); }
    CmObject* clone() const override { return new BenchTool(*this); }
    const char8* getName() const override { return name.c_str(); }

private:
    std::string name = "Bench Tool " + std::to_string(N);
};

template <int... N>
void addTools(GEditUnitController& unit, std::integer_sequence<int, N...>, int offset)
{
    (..., (offset == 0 ? unit.addTool(new BenchTool<N>) : unit.addTool(new BenchTool<N + 5>)));
}

class BenchEditor : public GEditController
{
public:
    BenchEditor()
    {
        for (int u = 0; u < 2; ++u)
        {
            auto* unit = new GEditUnitController;
            addTools(*unit, std::make_integer_sequence<int, 5>{}, u);
            addUnit(unit);
        }
    }
    // The tool group is the bar, the two units' frames side by side below it.
    UView* createToolbar() override
    {
        return createToolGroup(URect(0, 0, kTools * kButtonWidth, kButtonHeight));
    }
    UView* createMainView(const Veltraxon::Rect& rect) override
    {
        auto* main = new UView(URect(0, kButtonHeight, rect.right, rect.bottom));
        const int half = rect.right / 2;
        main->addView(new GEditFrame(URect(0, 0, half, rect.bottom - kButtonHeight), getUnitAt(0)));
        main->addView(new GEditFrame(URect(half, 0, rect.right, rect.bottom - kButtonHeight), getUnitAt(1)));
        return main;
    }
};

// The skin's two tool bar bitmaps, in the application's description.
void provideBitmaps()
{
    UIDescription* description = UIWizard::instance()->getDescription();
    for (const auto& [name, shade] :
         {std::pair{"bmOnOffButtonJoinedM", 40}, std::pair{"bmOnOffButtonJoinedMO", 90}})
    {
        if (description->findBitmapNode(name)) continue;
        auto* node = new FBitmapNode(name, u"");
        UDIBitmap* strip = buttonStrip(uint8(shade));
        node->setBitmap(strip);
        strip->release();
        description->getRoot()->getResources()->addChild(node);
    }
}

void EditorWindowIntoAnOffscreen(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 1920, 1080}}});
    UPlatformDisplay::set(&display);
    provideBitmaps();
    auto* editor = new BenchEditor;
    editor->selectToolIndex(3);
    for (auto _ : state)
    {
        UWindow* window = editor->createWindow(URect(100, 100, 100 + kWidth, 100 + kHeight), 0);
        window->show();
        window->updateNow(true);
        benchmark::DoNotOptimize(window->getBackBuffer());
        window->hide();
        window->release();
    }
    state.SetItemsProcessed(state.iterations() * kTools);
    editor->releaseRef();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(EditorWindowIntoAnOffscreen)->Unit(benchmark::kMicrosecond);

cairo_surface_t* stripSurface(uint8 shade)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kButtonWidth, 4 * kButtonHeight);
    uint8* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 4 * kButtonHeight; ++y)
        for (int x = 0; x < kButtonWidth; ++x)
        {
            auto* p = reinterpret_cast<uint32*>(data + y * stride) + x;
            *p = 0xFF000000u | uint32(uint8(shade + 3 * x)) << 16 | uint32(uint8(shade + 2 * y)) << 8 |
                 uint8(shade + 40 * (y / kButtonHeight));
        }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void SameToolBitmapsInPlainCairo(benchmark::State& state)
{
    cairo_surface_t* plain = stripSurface(40);
    cairo_surface_t* options = stripSurface(90);
    for (auto _ : state)
    {
        // A surface of the window's size each time, as the window is made afresh.
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth - 6, kHeight - 29);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int i = 0; i < kTools; ++i)
        {
            // The selected tool shows its second state.
            const int row = i == 3 ? 1 : 0;
            cairo_save(cr);
            cairo_rectangle(cr, i * kButtonWidth, 0, kButtonWidth, kButtonHeight);
            cairo_clip(cr);
            cairo_set_source_surface(cr, i % 4 == 1 ? options : plain, i * kButtonWidth,
                                     -row * kButtonHeight);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }
    state.SetItemsProcessed(state.iterations() * kTools);
    cairo_surface_destroy(plain);
    cairo_surface_destroy(options);
}
BENCHMARK(SameToolBitmapsInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
