#pragma once
// The least rows the event area's benchmarks stack (over the plain events
// of eventbenchsupport.h): a track class of their own, and an edit-unit factory
// shaped as the program's (the track view is the edit unit and the view the
// event area stacks), registered for that track class.

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "editors/tracklist/ptrackview.h"
#include "model/project/editunitfactory.h"
#include "model/tracks/mtrackevent.h"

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

} // namespace EventAreaBench
