#pragma once
// The least rows the event area's benchmarks stack (over the plain events
// of eventbenchsupport.h): a track class of their own, an edit-unit factory
// shaped as the program's (the track view is the edit unit and the view the
// event area stacks), registered for that track class, and the scene the
// benchmarks share: a project of such tracks under an event area.

#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/application/gdocument.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/project/editunitfactory.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"

#include <functional>
#include <vector>

namespace EventAreaBench
{

class Track : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(Track, MTrackEvent)

    Track(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    Track(const Track& other) = default;
};

class Factory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(Factory, EditUnitFactory)

    explicit Factory(MTrackEvent* track) : track(track) {}
    Factory(const Factory&) = delete;
    ~Factory() override
    {
        if (view) view->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }
    Veltraxon::IEditUnit* createView(int32, MContext* parent) override
    {
        if (!view) view = new PTrackView(track, parent);
        view->addRef();
        return view;
    }
    UView* getView() override
    {
        if (view) view->retain();
        return view;
    }

    MTrackEvent* track;
    PTrackView* view = nullptr;
};

inline CmObject* createFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    return new Factory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object) : nullptr);
}

// The factory for `Track` in the component registry (once per program).
inline void registerFactory()
{
    static const bool registered = []
    {
        FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, "Track", 0x7FFFFFFF,
                                                          &createFactory);
        return true;
    }();
    (void)registered;
}

// `tracks` rows of `Track`s, `fill` putting each row's events in, under an
// event area of `frame` on a headless screen of `screen`. With `timed` the
// area has a time edit controller and its time scale; with `windowed` it is
// shown in a window of its size.
struct Scene
{
    using Fill = std::function<void(int32 row, MAccessor& events)>;

    Scene(int32 tracks, const Fill& fill, const URect& frame, const Platform::PixelRect& screen, bool timed,
          bool windowed)
        : display({{24, 32, screen}})
    {
        UPlatformDisplay::set(&display);
        registerFactory();
        root = new MRoot(&document);
        MAccessor* rows = root->getChildNode()->createAccessor(MAccessor::kWrite);
        for (int32 row = 0; row < tracks; ++row)
        {
            auto* content = new MListNode(u"Events");
            auto* data = new MTrack;
            auto* track = new Track(content, data);
            data->releaseRef();
            MAccessor* events = content->createAccessor(MAccessor::kWrite);
            fill(row, *events);
            events->release();
            content->releaseRef();
            rows->insert(track);
        }
        rows->release();
        list = new PTrackList(root, -1);
        if (timed)
        {
            controller = new PTimeEditController;
            unit = new GEditUnitController;
            unit->setController(controller);
        }
        if (windowed) window = new UWindow(frame, u"area");
        area = new PTrackViewList(frame, list);
        area->update(list, 0);
        if (timed)
        {
            area->setUnitController(unit);
            area->setTimeScale(controller->getTimeScale());
        }
        if (window)
        {
            window->addView(area);
            window->show();
        }
        FDependencies::instance()->flushDeferred(nullptr);
        for (int32 row = 0; row < tracks; ++row)
            contexts.push_back(area->getTrackViewAt(row)->getFirstContext());
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene()
    {
        if (window) window->removeView(area);
        if (unit) area->setUnitController(nullptr);
        area->releaseRef();
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (unit) unit->releaseRef();
        if (controller) controller->releaseRef();
        list->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    // The events of a row, in the order its track view reads them.
    std::vector<MEvent*> eventsOf(int32 row) const
    {
        return area->getTrackViewAt(row)->eventsIn(contexts[size_t(row)]);
    }
    // Every event of rows `from` up to (not with) `to` joins the selection.
    void selectRows(int32 from, int32 to)
    {
        GSelection* selection = area->getSelection();
        for (int32 row = from; row < to; ++row)
            for (MEvent* event : eventsOf(row))
                selection->add(event);
    }
    void undo()
    {
        root->getActionHistory()->undo();
        FDependencies::instance()->flushDeferred(nullptr);
    }

    Platform::HeadlessDisplay display;
    GDocument document;
    MRoot* root = nullptr;
    PTrackList* list = nullptr;
    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    UWindow* window = nullptr;
    PTrackViewList* area = nullptr;
    std::vector<MContext*> contexts;
};

} // namespace EventAreaBench
