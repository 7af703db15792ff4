// The key editor's note grid: its rows (black-key bands and octave lines)
// and 10,000 notes, each a bar with its frame and name, drawn by the key
// edit viewer and the note image into a headless window's back buffer at a
// zoom where every bar is tall enough for its name; beside plain cairo and
// pango filling and framing the same rectangles, drawing the same bands and
// lines and the same names on an image surface of the same size: the floor.
// What counts is the ratio.

#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "editors/midi/mmidieventimage.h"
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
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"key editor");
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
    }
    ~KeyEditorScene()
    {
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
        s.window->getBackBuffer()->flush();
    }
    state.counters["notes"] = static_cast<double>(s.notes.size());
}
BENCHMARK(BM_KeyEditViewerNotes)->Unit(benchmark::kMillisecond);

// The floor: the same bands, lines, bars, frames and names, straight.
void BM_PlainCairoPangoNotes(benchmark::State& state)
{
    KeyEditorScene& s = scene();
    const int32 fontSize = UScheme::getDefault()->getFont(2).getSize();
    BenchPango::Canvas canvas(kWidth, kHeight, fontSize);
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
        cairo_surface_flush(canvas.surface);
    }
    state.counters["notes"] = static_cast<double>(s.notes.size());
}
BENCHMARK(BM_PlainCairoPangoNotes)->Unit(benchmark::kMillisecond);

} // namespace
