// The project window's header column: 64 tracks, each over a mixer channel
// with two meters, whose rows are built from a skin template (a name label
// and the track controller's meter container) and drawn into a window's back
// buffer; beside it plain cairo drawing the same row rectangles, labels and
// meter bars on an image surface of the same size. What counts is the ratio
// of the pair, not the times.

#include "audio/channels/qebchannel.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "bench/plainpango.h"
#include "editors/tracklist/ptrackcontrollist.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/project/editunitfactory.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace
{

// A static scene holds a project of 64 tracks, a track list over it and a wizard with the row
// template. Its constructor also registers a factory that turns a track into a row: the factory
// takes the track's controller, has the wizard build the template for it and wraps the view in
// track controls. Each timed iteration makes a new window and column over the same list, delivers
// the deferred notices, draws and tears the window down again. The cairo benchmark needs none of
// this and paints fixed rectangles and texts on its own canvas.
constexpr int32 kHeadersTracks = 64;
constexpr int32 kHeadersWidth = 200;
constexpr int32 kHeadersRow = 36;
// Room for the 64 rows and one more: 64 * 36 + 36 = 2340 pixels.
constexpr int32 kHeadersHeight = kHeadersTracks * kHeadersRow + kHeadersRow;

const char* headersSkin()
{
    // The template size repeats kHeadersWidth and kHeadersRow as text, so a change to either
    // belongs here too. createControls looks the template up by the name BenchHeader.
    return "<skin><templates><template name='BenchHeader' size='0,0,200,36'>"
           "<text title='Track' size='6,3,150,16'/>"
           "<view name='meter' size='180,3,14,30'/>"
           "</template></templates></skin>";
}

// The track's data object with its channel.
class HeadersTrackData : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(HeadersTrackData, MTrack)

    explicit HeadersTrackData(CmObject* channel = nullptr) : channel(channel) {}
    HeadersTrackData(const HeadersTrackData& other) = default;
    CmObject* getChannel() const override { return channel; }

    // A plain pointer without a reference of its own, and copies share it. The scene's channels
    // vector keeps the channel alive until the tracks are released.
    CmObject* channel;
};

class HeadersTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(HeadersTrack, MTrackEvent)

    HeadersTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    HeadersTrack(const HeadersTrack& other) = default;
};

// The factory is created through a plain function that gets no wizard, so it finds the scene's
// through this pointer; the scene sets it before it registers the factory.
UIWizard* gHeadersWizard = nullptr;

// Rows from the template for the track's controller.
class HeadersFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(HeadersFactory, EditUnitFactory)

    explicit HeadersFactory(MTrackEvent* track) : controller(track ? track->getController() : nullptr) {}
    // A copy would release the same controller a second time.
    HeadersFactory(const HeadersFactory&) = delete;
    ~HeadersFactory() override
    {
        // Drops the reference taken over from getController in the constructor; without a track
        // there is none.
        if (controller) controller->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }

    UView* createControls() override
    {
        IController* face = nullptr;
        // A failed query leaves the row without a controller, but the view is still built.
        if (controller && controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) !=
                              Veltraxon::kResultOk)
            face = nullptr;
        UView* content = gHeadersWizard->createView("BenchHeader", face);
        // queryInterface handed out a reference, which is needed only while the view is built.
        if (face) face->release();
        // If the wizard yields no view, there are no controls either.
        return content ? new PTrackControls(content) : nullptr;
    }

    CmObject* controller;
};

CmObject* headersCreateFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    // A null context or one that is no MTrackEvent still gets a factory, only without a
    // controller. The isA test has to come before the static_cast, which checks nothing itself.
    auto* object = dynamic_cast<CmObject*>(context);
    return new HeadersFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                   : nullptr);
}

struct HeadersScene
{
    // The screen area is 2560 pixels high, so the 2340 pixel window fits into it.
    HeadersScene() : display({{24, 32, {0, 0, 2560, 2560}}})
    {
        UPlatformDisplay::set(&display);
        wizard.parseText(headersSkin());
        gHeadersWizard = &wizard;
        FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, "HeadersTrack",
                                                          0x7FFFFFFF, headersCreateFactory);
        root = new MRoot(&document);
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; i < kHeadersTracks; ++i)
        {
            auto* channel = new QEBChannel("HeadersChannel", u"Audio", nullptr, i);
            // Two meter channels for each track, matching the two bars the cairo side draws per
            // row.
            channel->getMeter().setChannelCount(2);
            channel->getVuCount().setValue(2);
            channels.push_back(channel);
            auto* content = new MListNode(u"Audio");
            auto* data = new HeadersTrackData(channel);
            auto* track = new HeadersTrack(content, data);
            // The track has its node and data by now, so the references from new are dropped. The
            // channel's reference is kept for the destructor instead.
            content->releaseRef();
            data->releaseRef();
            accessor->insert(track);
        }
        accessor->release();
        // Made after the inserts and the accessor's release, so it starts from a project with all
        // 64 tracks.
        list = new PTrackList(root, -1);
    }
    ~HeadersScene()
    {
        // The order matters: the list was built on the root and goes first, then the root with its
        // tracks, and the channels last, because the track data points at them without holding
        // them.
        list->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
        for (QEBChannel* channel : channels)
            channel->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    // Members are destroyed in reverse order after the destructor's body, so the document outlives
    // the root made from it, and the display goes last.
    Platform::HeadlessDisplay display;
    UIWizard wizard;
    GDocument document;
    MRoot* root = nullptr;
    PTrackList* list = nullptr;
    std::vector<QEBChannel*> channels;
};

HeadersScene& headersScene()
{
    static HeadersScene scene;
    return scene;
}

void BM_HeaderColumnOf64TracksBuiltAndDrawn(benchmark::State& state)
{
    // The first call builds the scene, before timing starts.
    HeadersScene& scene = headersScene();
    int32 rows = 0;
    for (auto _ : state)
    {
        auto* window = new UWindow(URect(0, 0, kHeadersWidth, kHeadersHeight), u"headers");
        auto* column = new PTrackControlList(URect(0, 0, kHeadersWidth, kHeadersHeight), scene.list);
        column->setHeightScale(scene.list->getHeightScale());
        window->addView(column);
        window->show();
        column->update(scene.list, 0);
        // Delivers the deferred notices before drawing, so their work falls into this iteration
        // and not into a later one.
        FDependencies::instance()->flushDeferred(nullptr);
        window->updateNow(true);
        // Read while the window still exists, since the column was handed to it; the counter shows
        // whether all 64 rows were really built.
        rows = column->countRows();
        window->hide();
        // Closing and releasing the window is part of the measured time.
        window->releaseRef();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * kHeadersTracks);
}
BENCHMARK(BM_HeaderColumnOf64TracksBuiltAndDrawn)->Unit(benchmark::kMillisecond);

// The same rows by plain cairo: a background and a separator line per row,
// its label, and two meter bars of 6 x 30 pixels.
void BM_HeaderColumnOf64TracksPlainCairo(benchmark::State& state)
{
    BenchPango::Canvas canvas(kHeadersWidth, kHeadersHeight, 11);
    cairo_t* cr = canvas.cr;
    PangoLayout* layout = canvas.layout;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int32 i = 0; i < kHeadersTracks; ++i)
        {
            const int32 y = i * kHeadersRow;
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            // Leaves the row's last pixel line free: row 1 fills y = 36 to 71, and its separator
            // is centred on 71.5.
            cairo_rectangle(cr, 1, y, kHeadersWidth - 1, kHeadersRow - 1);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
            cairo_move_to(cr, 1, y + kHeadersRow - 0.5);
            cairo_line_to(cr, kHeadersWidth, y + kHeadersRow - 0.5);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            pango_layout_set_text(layout, "Track", -1);
            cairo_move_to(cr, 8, y + 4);
            pango_cairo_show_layout(cr, layout);
            for (int32 meter = 0; meter < 2; ++meter)
            {
                cairo_set_source_rgb(cr, 0, 0, 0);
                // The bars span x = 180 to 186 and 187 to 193, one pixel apart, within the 14
                // pixels the template gives its meter view.
                cairo_rectangle(cr, 180 + meter * 7, y + 3, 6, 30);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0, 1, 0);
                // Green covers the lower half, from y + 18 down to the bar's end at y + 33, like a
                // meter at half height.
                cairo_rectangle(cr, 180 + meter * 7, y + 18, 6, 15);
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(canvas.surface);
    }
    state.SetItemsProcessed(state.iterations() * kHeadersTracks);
}
BENCHMARK(BM_HeaderColumnOf64TracksPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
