// The key editor's note grid: its rows (black-key bands and octave lines)
// and 10,000 notes, each a bar with its frame and name, drawn by the key
// edit viewer and the note image into a headless window's back buffer at a
// zoom where every bar is tall enough for its name, and under the grid the
// velocity lane of the same notes, a bar each; beside plain cairo and pango
// filling and framing the same rectangles, drawing the same bands and lines,
// the same names and the same velocity bars on an image surface of the same
// size: the floor. What counts is the ratio.

#include "bench/eventbenchsupport.h"
#include "bench/lanebenchsupport.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "editors/midi/mmidieventimage.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/timescale/ptimescale.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "editors/midi/pkeyeditviewer.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscale.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "midi/values/pmidinotevalue.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

namespace
{

constexpr int32 kNotes = 10000;
// 2,250 pixels of grid: white keys of 30, bars of 15 under 10-point names.
constexpr double kZoom = 3.0;
constexpr int32 kWidth = 4000;
constexpr int32 kHeight = 2250;
constexpr int32 kNoteWidth = 40;
// The velocity lane under the grid; a column of notes is a second of it.
constexpr int32 kLaneHeight = 104;

struct PlacedNote
{
    MMidiNote* note;
    Veltraxon::Rect rect;
    std::string name;
};

struct KeyEditorScene
{
    KeyEditorScene()
    {
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        window = new UWindow(URect(0, 0, kWidth, kHeight + kLaneHeight), u"key editor");
        CmLinkedList none;
        viewer = new PKeyEditViewer(URect(0, 0, kWidth, kHeight), none);
        scale = new UScale(kZoom, 0.5, 4.0);
        viewer->setValueScale(scale);
        window->addView(viewer);
        window->show();
        window->setUpdateLocked(false);
        image = new MMidiEventImage(viewer);
        root = new MRoot;
        context = new MContext(root);
        const double key = viewer->getWhiteKeyHeight();
        // 100 columns of notes across the width, each column climbing the
        // pitches, so every row holds notes.
        for (int32 i = 0; i < kNotes; ++i)
        {
            const auto pitch = static_cast<uint8>(i % 128);
            auto* note = new MMidiNote(pitch, static_cast<uint8>(1 + i % 127));
            const int32 left = (i / 100) * kNoteWidth;
            const auto top = static_cast<int32>(viewer->yOfPitch(pitch) - key / 4.0);
            Veltraxon::String name;
            PMidiNoteValue(pitch).toString(name);
            name.toMultiByte();
            notes.push_back({note, Veltraxon::Rect(left, top, left + kNoteWidth - 2, static_cast<int32>(top + key / 2.0)),
                             name.text8() ? name.text8() : ""});
        }
        makeVelocityLane();
    }
    // The same notes in a part, one column a second, under a velocity lane
    // over the grid's width.
    void makeVelocityLane()
    {
        laneRoot->setChildNode(laneTracks);
        laneTracks->setRoot(laneRoot);
        part = new EventBench::Part(laneContent);
        part->length = kNotes / 100 + 1.0;
        MAccessor* writer = laneTracks->createAccessor(MAccessor::kWrite);
        writer->insert(part);
        writer->release();
        laneContent->setRoot(laneRoot);
        writer = laneContent->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; i < kNotes; ++i)
        {
            auto* note = new MMidiNote(static_cast<uint8>(i % 128), static_cast<uint8>(1 + i % 127));
            note->setStart(i / 100);
            note->setLength(0.9);
            writer->insert(note);
            laneNotes.push_back(note);
        }
        writer->release();
        laneRootContext = new MContext(laneRoot);
        partContext = new MContext(*laneRootContext, part);
        timeScale = new PTimeScale;
        timeScale->setEnd(TTime(TTimeDomain::secondsDomain, part->length));
        master = new LaneBenchMaster(kWidth);
        master->addContext(partContext);
        master->setTimeScale(timeScale);
        lane = new PMidiControllerView(master);
        lane->setLaneType(PMidiControllerView::kVelocityLane, 0);
        lane->setTimeScale(timeScale);
        lane->setFrameRect(Veltraxon::Rect(0, kHeight, kWidth, kHeight + kLaneHeight), false);
        window->addView(lane);
        timeScale->setZoom(1.0 / kNoteWidth);
        for (MMidiNote* note : laneNotes)
        {
            URect bar;
            if (lane->getEventRect(note, partContext, bar))
                velocityBars.push_back({Veltraxon::Rect(bar.left, bar.top + kHeight, bar.right, bar.bottom + kHeight),
                                        note->getData2()});
        }
    }
    ~KeyEditorScene()
    {
        window->removeView(lane);
        lane->releaseRef();
        master->releaseRef();
        timeScale->releaseRef();
        partContext->releaseRef();
        laneRootContext->releaseRef();
        laneContent->releaseRef();
        laneTracks->releaseRef();
        laneRoot->releaseRef();
        for (PlacedNote& placed : notes)
            placed.note->releaseRef();
        context->releaseRef();
        root->releaseRef();
        image->releaseRef();
        window->removeView(viewer);
        viewer->releaseRef();
        scale->releaseRef();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    UWindow* window = nullptr;
    PKeyEditViewer* viewer = nullptr;
    UScale* scale = nullptr;
    MMidiEventImage* image = nullptr;
    MRoot* root = nullptr;
    MContext* context = nullptr;
    std::vector<PlacedNote> notes;

    EventBench::Root* laneRoot = new EventBench::Root;
    MListNode* laneTracks = new MListNode(u"Tracks");
    MListNode* laneContent = new MListNode(u"Content");
    EventBench::Part* part = nullptr;
    MContext* laneRootContext = nullptr;
    MContext* partContext = nullptr;
    PTimeScale* timeScale = nullptr;
    LaneBenchMaster* master = nullptr;
    PMidiControllerView* lane = nullptr;
    std::vector<MMidiNote*> laneNotes;
    // In the window's coordinates, for the floor.
    struct VelocityBar
    {
        Veltraxon::Rect rect;
        int32 velocity;
    };
    std::vector<VelocityBar> velocityBars;
};

KeyEditorScene& scene()
{
    static KeyEditorScene made;
    return made;
}

void BM_KeyEditViewerNotes(benchmark::State& state)
{
    KeyEditorScene& s = scene();
    const Veltraxon::Rect all(0, 0, kWidth, kHeight);
    for (auto _ : state)
    {
        UDrawPort port(s.viewer);
        port.setBrush(UBrush(UColor::kWhite));
        port.fillRect(all);
        s.viewer->drawBackground(port, all);
        for (const PlacedNote& placed : s.notes)
            s.image->draw(placed.note, s.context, port, placed.rect, all, all);
        UDrawPort lanePort(s.lane);
        s.lane->drawEvents(lanePort, Veltraxon::Rect(0, 0, kWidth, kLaneHeight));
        s.window->getBackBuffer()->flush();
    }
    state.counters["notes"] = static_cast<double>(s.notes.size());
    state.counters["velocities"] = static_cast<double>(s.velocityBars.size());
}
BENCHMARK(BM_KeyEditViewerNotes)->Unit(benchmark::kMillisecond);

// The floor: the same bands, lines, bars, frames and names, straight.
void BM_PlainCairoPangoNotes(benchmark::State& state)
{
    KeyEditorScene& s = scene();
    const int32 fontSize = UScheme::getDefault()->getFont(2).getSize();
    BenchPango::Canvas canvas(kWidth, kHeight + kLaneHeight, fontSize);
    cairo_t* cr = canvas.cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    const double key = s.viewer->getWhiteKeyHeight();
    const int32 band = static_cast<int32>(2.5 * kZoom);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        for (int32 v = 0; v <= PKeyEditViewer::kWhiteKeys; ++v)
        {
            const auto y = static_cast<int32>(kHeight - v * key);
            const int32 inOctave = v % 7;
            if (inOctave == 0 || inOctave == 3)
            {
                cairo_set_source_rgb(cr, 0.63, 0.63, 0.63);
                cairo_move_to(cr, 0, y + 0.5);
                cairo_line_to(cr, kWidth, y + 0.5);
                cairo_stroke(cr);
                continue;
            }
            cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
            cairo_rectangle(cr, 0, y - band, kWidth, 2 * band);
            cairo_fill(cr);
        }
        for (const PlacedNote& placed : s.notes)
        {
            const Veltraxon::Rect& r = placed.rect;
            cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
            cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
            cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.getWidth() - 1, r.getHeight() - 1);
            cairo_stroke(cr);
            cairo_save(cr);
            cairo_rectangle(cr, r.left + 1, r.top + 1, r.getWidth() - 2, r.getHeight() - 2);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
            cairo_move_to(cr, r.left + 4, r.top);
            pango_layout_set_text(canvas.layout, placed.name.c_str(), -1);
            pango_cairo_show_layout(cr, canvas.layout);
            cairo_restore(cr);
        }
        // The lane: a bar a note, coloured by its velocity.
        for (const KeyEditorScene::VelocityBar& bar : s.velocityBars)
        {
            const Veltraxon::Rect& r = bar.rect;
            cairo_set_source_rgb(cr, bar.velocity / 127.0, 0.2, 1.0 - bar.velocity / 127.0);
            cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
            cairo_fill(cr);
        }
        cairo_surface_flush(canvas.surface);
    }
    state.counters["notes"] = static_cast<double>(s.notes.size());
    state.counters["velocities"] = static_cast<double>(s.velocityBars.size());
}
BENCHMARK(BM_PlainCairoPangoNotes)->Unit(benchmark::kMillisecond);

} // namespace
