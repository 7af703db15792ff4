#pragma once
// The event area's fixture beside the track list's: tracks of a class that
// has a track view (a view that logs hover and drags and answers a set snap
// time), and events for their content.

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "editors/tracklist/ptrackview.h"
#include "gui/views/udragpack.h"
#include "model/contexts/mcontext.h"

#include <string>
#include <vector>

namespace TrackViewListTesting
{

using namespace TrackListTesting;

inline std::vector<std::string> areaLog;

inline std::string nameOf(MTrackEvent* track)
{
    const Veltraxon::String name(track && track->getName() ? track->getName() : u"");
    return name.text8() ? name.text8() : "";
}

// A track view that logs what reaches it and answers a fixed snap time.
class LoggingTrackView : public PTrackView
{
public:
    LoggingTrackView(MTrackEvent* track, MContext* context) : PTrackView(track, context) {}
    // Every search through the view's contexts asks for them.
    void getContexts(std::vector<MContext*>& out) const override
    {
        ++contextQueries;
        PTrackView::getContexts(out);
    }
    mutable int32 contextQueries = 0;
    bool onMouseEnter(const Veltraxon::Point&) override { return log("enter"); }
    bool onMouseLeave(const Veltraxon::Point&) override { return log("leave"); }
    bool onDragOver(const Veltraxon::Point&, UDragPack*) override { return log("dragover"); }
    bool onDragLeave(const Veltraxon::Point&, UDragPack*) override { return log("dragleave"); }
    bool findNearestSnapTime(double& result, double, bool) override
    {
        if (snapAnswer < 0) return false;
        result = snapAnswer;
        return true;
    }
    double snapAnswer = -1;

private:
    bool log(const char* what)
    {
        areaLog.push_back(std::string(what) + " " + nameOf(getTrack()));
        return true;
    }
};

// The tracks of this class have a track view (edit state 0 and 1 each give
// a new one); the fixture's plain test tracks have none.
class AreaTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(AreaTrack, TestTrack)

    AreaTrack(MDataNode* node, MTrack* data) : TestTrack(node, data) {}
    AreaTrack(const AreaTrack& other) = default;
};

class AreaViewFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(AreaViewFactory, EditUnitFactory)

    explicit AreaViewFactory(MTrackEvent* track) : track(track) {}
    AreaViewFactory(const AreaViewFactory&) = delete;
    ~AreaViewFactory() override
    {
        if (view) view->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }

    bool hasView(int32 index) override { return index == 0 || index == 1; }
    Veltraxon::IEditUnit* createView(int32, MContext* context) override
    {
        if (view) view->releaseRef();
        view = new LoggingTrackView(track, context);
        view->addRef();
        return view;
    }
    UView* getView() override
    {
        if (view) view->retain();
        return view;
    }

    MTrackEvent* track;
    LoggingTrackView* view = nullptr;
};

inline CmObject* createAreaViewFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    return new AreaViewFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                    : nullptr);
}

class AreaEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(AreaEvent, MEvent)

    explicit AreaEvent(double start) : start(start) {}
    AreaEvent(const AreaEvent& other) = default;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }

    double start;
    double length = 1.0;
};

// A new event in the track's content, held by the node.
inline AreaEvent* addEvent(MTrackEvent* track, double start)
{
    auto* event = new AreaEvent(start);
    insertTrack(track->getChildNode(), event);
    return event;
}

inline void registerAreaViewFactory()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, "AreaTrack", 0x7FFFFFFF,
                                                      createAreaViewFactory);
}

// A new track with a view, with one reference for the caller.
inline AreaTrack* makeAreaTrack(const char16* name)
{
    auto* content = new MListNode(name);
    auto* data = new MTrack;
    auto* track = new AreaTrack(content, data);
    content->releaseRef();
    data->releaseRef();
    track->setName(name);
    return track;
}

} // namespace TrackViewListTesting
