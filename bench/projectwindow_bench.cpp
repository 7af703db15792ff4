// The project window's template "ProjectEditor" of the program's skin built
// into its view tree and drawn into a window's back buffer, with a lower
// zone of 64 stand-in mixer strips, beside plain cairo and pango drawing the
// same rectangles and labels (taken from the built tree). And the project
// window's change handling: 1,000 transport position notices through the
// controller's `update` into its four counters, beside setting four plain
// integers. What counts is the ratio of each pair, not the times.

#include "app/project/parrangement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "gui/values/fcontroller.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/fonts/fontlibrary.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// The first pair builds the skin's editor template through a wizard and a controller that supplies
// its values and mixer page; the plain version builds the same tree once, flattens it into
// rectangles with texts and paints those. The second pair sends position changes to a real arrange
// controller and, for comparison, writes to an integer array. The mixer page is 64 times 64, or
// 4096, units wide, four times the width of the window it is shown in.
constexpr int kProjectBenchStrips = 64, kProjectBenchStripWidth = 64;
// Used for both the window and the cairo surface, so the two sides paint into areas of the same
// size.
constexpr int kProjectBenchWidth = 1024, kProjectBenchHeight = 720;

// The path is a macro set at build time. A file that cannot be opened gives an empty string, not
// an error.
std::string projectBenchSkin()
{
    std::ifstream file(QUIVRA_PROGRAM_SKIN);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Answers the skin's value names with plain values and builds the mixer
// page as 64 strips of labelled fields; every other named view is a plain one.
class ProjectBenchController : public UValueContainer
{
public:
    UValue* findValue(const char8* name) override
    {
        // Known names are looked up first, so a value is only made, with the range 0 to 100, when
        // the container has none of that name.
        if (UValue* value = UValueContainer::findValue(name)) return value;
        return addIntValue(0, 100, nullptr, 0, name);
    }
    UView* createView(const char8* name, FViewNode* /*node*/) override
    {
        // The null test has to come first, since a std::string must not be built from a null
        // pointer. Null is returned for every name but the mixer's, and also while no wizard is
        // set.
        if (!name || std::string(name) != "TrackMixer" || !wizard) return nullptr;
        // The mixer page as the track mixer builds it: a "MixerStrip" per channel.
        auto* mixer = new UView(Rect(0, 0, kProjectBenchStrips * kProjectBenchStripWidth, 296));
        // The wizard is called again from inside its own build, with this controller, so names
        // within a strip are resolved here too. Strip 3 covers x 192 to 256; a strip that cannot
        // be built leaves its place empty.
        for (int s = 0; s < kProjectBenchStrips; ++s)
            if (UView* strip = wizard->createView("MixerStrip", this))
            {
                const int x = s * kProjectBenchStripWidth;
                strip->setFrameRect(Rect(x, 0, x + kProjectBenchStripWidth, 296), false);
                mixer->addView(strip);
            }
        return mixer;
    }
    // Borrowed, not owned: it has to be set before a template is built, and the wizard must
    // outlive its use here.
    UIWizard* wizard = nullptr;
};

struct ProjectBenchLabel
{
    Rect rect;
    std::string text;
};

// Walks the tree depth first and lists a parent before its children, so painting the list in order
// puts children on top. The root itself is not listed.
void projectBenchCollect(UView* view, int x, int y, std::vector<ProjectBenchLabel>& out)
{
    for (UView* child : view->subViews())
    {
        const Rect frame = child->getFrameRect();
        // Frames are relative to the parent: a child at 10 in a parent placed at 100 ends up at
        // 110, and that sum is the origin for its own children.
        const Rect placed(x + frame.left, y + frame.top, x + frame.right, y + frame.bottom);
        Veltraxon::String title(child->getTitle());
        title.toMultiByte();
        // The text is copied because the title is local; a null text becomes an empty string.
        out.push_back({placed, title.text8() ? title.text8() : ""});
        projectBenchCollect(child, placed.left, placed.top, out);
    }
}

// Counts all descendants without the root, the same set projectBenchCollect lists, so the "views"
// counters of both benchmarks can be compared.
int projectBenchCount(UView* view)
{
    int count = 0;
    for (UView* child : view->subViews())
        count += 1 + projectBenchCount(child);
    return count;
}

void ProjectEditorTemplateBuiltAndDrawn(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 2560, 1440}}});
    UPlatformDisplay::set(&display);
    UIWizard wizard;
    // Parsed once before the loop, so the timing covers building, counting, drawing and releasing
    // the views but not reading the skin.
    wizard.parseText(projectBenchSkin().c_str());
    // One controller serves all iterations, so values made for the first build can be found again
    // by the later ones.
    auto* controller = new ProjectBenchController;
    controller->wizard = &wizard;
    int views = 0;
    for (auto _ : state)
    {
        UView* root = wizard.createView("ProjectEditor", controller);
        if (!root)
        {
            state.SkipWithError("the skin has no ProjectEditor");
            // A range-for benchmark loop has to be left explicitly after SkipWithError; the
            // cleanup below still runs.
            break;
        }
        views = projectBenchCount(root);
        auto* window = new UWindow(Rect(0, 0, kProjectBenchWidth, kProjectBenchHeight), u"bench");
        window->addView(root);
        window->show();
        window->updateNow(true);
        // The tree was handed to the window, so the root is not released separately.
        window->release();
    }
    state.counters["views"] = views;
    // Released while the wizard it points to still exists.
    controller->release();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(ProjectEditorTemplateBuiltAndDrawn)->Unit(benchmark::kMillisecond);

void ProjectEditorRectanglesAndLabelsInPlainCairo(benchmark::State& state)
{
    // The labels hold copies of positions and texts, so display, wizard and tree can all be gone
    // before the timing starts.
    std::vector<ProjectBenchLabel> labels;
    {
        Platform::HeadlessDisplay display({{24, 32, {0, 0, 2560, 1440}}});
        UPlatformDisplay::set(&display);
        UIWizard wizard;
        wizard.parseText(projectBenchSkin().c_str());
        auto* controller = new ProjectBenchController;
        controller->wizard = &wizard;
        if (UView* root = wizard.createView("ProjectEditor", controller))
        {
            projectBenchCollect(root, 0, 0, labels);
            // No window took this tree over, so it is released directly.
            root->release();
        }
        controller->release();
        UPlatformDisplay::set(nullptr);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kProjectBenchWidth, kProjectBenchHeight);
    cairo_t* cr = cairo_create(surface);
    auto* map = static_cast<PangoFontMap*>(Platform::FontLibrary::instance().getFontMap());
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 72);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is given in device units times PANGO_SCALE, so the text is 11 pixels in
    // size whatever the resolution.
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const ProjectBenchLabel& label : labels)
        {
            const Rect& r = label.rect;
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            // Keeps the path, so the outline below reuses the same rectangle.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            cairo_stroke(cr);
            // Untitled views still cost their rectangle, but no text layout.
            if (label.text.empty()) continue;
            cairo_set_source_rgb(cr, 0, 0, 0);
            pango_layout_set_text(layout, label.text.c_str(), -1);
            cairo_move_to(cr, r.left + 2, r.top + 1);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    }
    state.counters["views"] = static_cast<double>(labels.size());
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(ProjectEditorRectanglesAndLabelsInPlainCairo)->Unit(benchmark::kMillisecond);

// 1,000 transport position notices, the musical and the time position by
// turns, each moving the position on, through the controller's change hook
// into its four counters.
void TransportNoticesIntoTheFourCounters(benchmark::State& state)
{
    auto* transport = new TransportDevice;
    // The device instance is global: the earlier one is remembered here and put back before the
    // new device is released, so the global never refers to a released device.
    TransportDevice* previous = TransportDevice::getInstance();
    TransportDevice::setInstance(transport);
    auto* document = new PArrangement(nullptr);
    auto* context = new MEditContext(document->getRoot());
    auto* controller = new PArrangeController(context);
    auto* musical = static_cast<TTimeValue*>(transport->findValueByTag(PArrangeController::kTransportMusicalPositionTag));
    auto* linear = static_cast<TTimeValue*>(transport->findValueByTag(PArrangeController::kTransportTimePositionTag));
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            // Even steps move the musical position, odd ones the time position; step 3, for
            // instance, sets the time position to 1.11 seconds.
            TTimeValue* position = i % 2 ? linear : musical;
            position->setTime(TTime(TTimeDomain::secondsDomain, i * 0.37), false);
            // The notice is delivered by a direct call, so the controller's handling is measured
            // for every step.
            controller->update(position, UValue::kChanged);
        }
    // Read after the loop, so the report shows that the notices did reach the counters.
    state.counters["bar"] = controller->getOwnValue("barCount")->getValue();
    state.counters["second"] = controller->getOwnValue("secondCount")->getValue();
    state.SetItemsProcessed(state.iterations() * 1000);
    // Taken down in reverse order of creation: the controller was built on the context, and the
    // context on the document's root.
    controller->releaseRef();
    context->releaseRef();
    document->releaseRef();
    TransportDevice::setInstance(previous);
    transport->releaseRef();
}
BENCHMARK(TransportNoticesIntoTheFourCounters)->Unit(benchmark::kMicrosecond);

void FourPlainIntegersSet(benchmark::State& state)
{
    int32 counters[4] = {};
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            // Alternates between two pairs of counters, as the notices alternate between two
            // positions. At step 17 the pair starts at 2 and gets 17 / 8 + 1 = 3 and 17.
            const int32 first = i % 2 ? 2 : 0;
            counters[first] = i / 8 + 1;
            counters[first + 1] = i % 60;
            // Forces the stores of every step; otherwise the compiler could keep only the last
            // ones.
            benchmark::DoNotOptimize(counters);
        }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(FourPlainIntegersSet)->Unit(benchmark::kMicrosecond);

} // namespace
