// The key editor window scrolled by one screen: a part of 10,000 notes (a
// hundred a second over 100 s, climbing the middle octaves) with a pitch
// bend and controllers 1 and 7 every tenth of a second, open in the key
// editor as the program builds it (the time edit controller's frame, the
// key column, the note grid and four lanes: velocity, pitch bend, CC 1 and
// CC 7), in a headless window of 1200 x 800. Each step moves the editor's
// horizontal scroll on by the grid's visible width (back to the start at the
// end) and has the window draw what changed. Beside it, plain cairo fills
// the same window's picture straight: the grid's bands and beat lines, the
// notes of the screen as framed bars and each lane's bars of the screen's
// events, on an image surface of the same size: the floor. What counts is
// the ratio.

#include "bench/eventbenchsupport.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/mkeyeditcontroller.h"
#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "platform/display/display.h"
#include "transport/time/ttime.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int32 kScrollNotes = 10000;
constexpr int32 kNotesPerSecond = 100;
constexpr double kControllerStep = 0.1;
constexpr int32 kWindowWidth = 1200;
constexpr int32 kWindowHeight = 800;
constexpr int32 kLaneHeight = 80;
constexpr double kPixelsPerSecond = 200.0;

inline void insertInto(MDataNode* node, MEvent* event)
{
    MAccessor* writer = node->createAccessor(MAccessor::kWrite);
    writer->insert(event);
    writer->release();
}

struct KeyEditorScrollScene
{
    KeyEditorScrollScene()
    {
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        root->setChildNode(tracks);
        tracks->setRoot(root);
        track = new EventBench::Part(trackContent);
        track->length = 200.0;
        insertInto(tracks, track);
        trackContent->setRoot(root);
        part = new MMidiPartEvent(u"Riff", TTimeDomain());
        part->setStart(0.0);
        part->setLength(kScrollNotes / kNotesPerSecond + 1.0);
        insertInto(trackContent, part);
        MDataNode* content = part->getChildNode();
        content->setRoot(root);
        for (int32 i = 0; i < kScrollNotes; ++i)
        {
            const auto pitch = static_cast<uint8>(36 + (i * 7) % 48);
            auto* note = new MMidiNote(pitch, static_cast<uint8>(1 + i % 127));
            note->setStart(static_cast<double>(i) / kNotesPerSecond);
            note->setLength(0.05);
            insertInto(content, note);
        }
        const auto steps = static_cast<int32>((kScrollNotes / kNotesPerSecond) / kControllerStep);
        for (int32 i = 0; i < steps; ++i)
        {
            const double at = i * kControllerStep;
            auto* bend = new MMidiPitchBend(0, static_cast<uint8>(i % 128));
            bend->setStart(at);
            insertInto(content, bend);
            for (uint8 number : {uint8(1), uint8(7)})
            {
                auto* controller = new MMidiController(number, static_cast<uint8>((i * number) % 128));
                controller->setStart(at);
                insertInto(content, controller);
            }
        }
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);

        CmLinkedList contexts;
        contexts.add(partContext);
        unit = new MKeyEditController(contexts);
        controller = new MTimeEditController;
        controller->addUnit(unit);
        window = new UWindow(URect(0, 0, kWindowWidth, kWindowHeight), u"key editor");
        window->addView(controller->createMainView(URect(0, 0, kWindowWidth, kWindowHeight)));
        window->show();
        window->setUpdateLocked(false);
        FMessage open("Before Open");
        controller->notify(open);
        auto* setup = new PControllerLaneSetup;
        setup->addLane(kLaneHeight, PMidiControllerView::kVelocityLane, 0);
        setup->addLane(kLaneHeight, PMidiControllerView::kPitchBendLane, 0);
        setup->addLane(kLaneHeight, PMidiControllerView::kControllerLane, 1);
        setup->addLane(kLaneHeight, PMidiControllerView::kControllerLane, 7);
        unit->applyLaneSetup(*setup);
        setup->releaseRef();
        // 200 pixels a second: the part is some twenty screens wide.
        if (PTimeScale* scale = controller->getTimeScale()) scale->setZoom(1.0 / kPixelsPerSecond);
        FDependencies::instance()->flushDeferred();
        window->updateNow(true);
        scroll = controller->findValue("horizontalScroll");
        if (scroll) scroll->setImmediateNotify(true);
        UScrollView* grid = unit->getGridScrollView();
        screen = grid ? grid->getFrameRect().getWidth() : 0;
        ready = scroll && screen > 0 && unit->getViewer()->getLanes().size() == 4;
    }
    ~KeyEditorScrollScene()
    {
        window->hide();
        window->releaseRef();
        controller->releaseRef();
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        trackContent->releaseRef();
        tracks->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    KeyEditorScrollScene(const KeyEditorScrollScene&) = delete;
    KeyEditorScrollScene& operator=(const KeyEditorScrollScene&) = delete;

    // One screen on, back to the start past the end.
    void step()
    {
        const int32 next = scroll->getValue() + screen;
        scroll->setValue(next > scroll->getMax() ? 0 : next);
        FDependencies::instance()->flushDeferred();
        window->updateNow(true);
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWindowWidth, kWindowHeight}}}};
    EventBench::Root* root = new EventBench::Root;
    MListNode* tracks = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    EventBench::Part* track = nullptr;
    MMidiPartEvent* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
    MKeyEditController* unit = nullptr;
    MTimeEditController* controller = nullptr;
    UWindow* window = nullptr;
    UValue* scroll = nullptr;
    int32 screen = 0;
    bool ready = false;
};

KeyEditorScrollScene& keyEditorScrollScene()
{
    static KeyEditorScrollScene made;
    return made;
}

void BM_KeyEditorWindowScrollsOneScreen(benchmark::State& state)
{
    KeyEditorScrollScene& s = keyEditorScrollScene();
    if (!s.ready)
    {
        state.SkipWithError("the key editor was not built with its four lanes");
        return;
    }
    for (auto _ : state)
        s.step();
    state.counters["screen_px"] = s.screen;
}
BENCHMARK(BM_KeyEditorWindowScrollsOneScreen)->Unit(benchmark::kMillisecond);

// The floor: a screen of the same notes and lane events, one second of the
// part being kNotesPerSecond notes, drawn straight at the same zoom.
void BM_PlainCairoKeyEditorScreen(benchmark::State& state)
{
    KeyEditorScrollScene& s = keyEditorScrollScene();
    if (!s.ready)
    {
        state.SkipWithError("the key editor was not built with its four lanes");
        return;
    }
    auto* grid = static_cast<PKeyEditViewer*>(s.unit->getViewer());
    int32 oneSecond = 0;
    grid->timeToPixel(TTime(TTimeDomain::secondsDomain, 1.0), oneSecond);
    int32 origin = 0;
    grid->timeToPixel(TTime(TTimeDomain::secondsDomain, 0.0), origin);
    const double pixelsPerSecond = std::max(1, oneSecond - origin);
    const int32 gridHeight = kWindowHeight - 4 * kLaneHeight;
    const double row = grid->getWhiteKeyHeight() * 7.0 / 12.0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWindowWidth, kWindowHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    const double seconds = s.screen / pixelsPerSecond;
    double first = 0.0;
    const double end = kScrollNotes / kNotesPerSecond;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        // The rows' bands, then a line a second.
        cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
        for (double y = 0.0; y < gridHeight; y += 2.0 * row)
            cairo_rectangle(cr, 50, y, kWindowWidth - 50, row);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.63, 0.63, 0.63);
        for (double x = 50.0; x < kWindowWidth; x += pixelsPerSecond)
        {
            cairo_move_to(cr, x + 0.5, 0);
            cairo_line_to(cr, x + 0.5, kWindowHeight);
        }
        cairo_stroke(cr);
        // The screen's notes as framed bars and their velocities.
        const auto from = static_cast<int32>(first * kNotesPerSecond);
        const auto to = std::min(kScrollNotes, static_cast<int32>((first + seconds) * kNotesPerSecond) + 1);
        for (int32 i = from; i < to; ++i)
        {
            const double x = 50.0 + (static_cast<double>(i) / kNotesPerSecond - first) * pixelsPerSecond;
            const double y = gridHeight - (36 + (i * 7) % 48) * row / 2.0;
            cairo_set_source_rgb(cr, 0.8, 0.3, 0.35);
            cairo_rectangle(cr, x, y, std::max(2.0, 0.05 * pixelsPerSecond), row);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_stroke(cr);
            const double velocity = (1 + i % 127) / 127.0;
            cairo_set_source_rgb(cr, velocity, 0.2, 1.0 - velocity);
            cairo_rectangle(cr, x, gridHeight + kLaneHeight * (1.0 - velocity), 3, kLaneHeight * velocity);
            cairo_fill(cr);
        }
        // The three controller lanes: a bar an event.
        const double firstEvent = first - std::fmod(first, kControllerStep);
        for (double at = firstEvent; at < first + seconds; at += kControllerStep)
        {
            const double x = 50.0 + (at - first) * pixelsPerSecond;
            for (int32 lane = 1; lane < 4; ++lane)
            {
                const double top = gridHeight + lane * kLaneHeight;
                cairo_set_source_rgb(cr, 0.3, 0.3, 0.8);
                cairo_rectangle(cr, x, top + kLaneHeight / 2.0, 3, kLaneHeight / 2.0);
            }
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        first = first + seconds > end ? 0.0 : first + seconds;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["screen_px"] = s.screen;
}
BENCHMARK(BM_PlainCairoKeyEditorScreen)->Unit(benchmark::kMillisecond);

} // namespace
