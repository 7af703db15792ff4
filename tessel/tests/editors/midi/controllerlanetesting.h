#pragma once
// The fixture of the controller lane tests: a time editor on the headless
// display (0..60 s over the work area, 10 pixels a second) with two units,
// a note viewer that is the lanes' master and a controller lane 104 pixels
// high beneath it. The project is the event views' root with one MIDI track
// (a real MMidiTrack, so the lane registers for its input) whose part spans
// 0..20 s, content times in seconds. The master answers the lane's
// questions from fields the test sets, snaps to a grid of its own when
// asked, and records the feedback it is asked to play.

#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "editors/midi/imidilanemaster.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/viewer/meventviewer.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "midi/model/mmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/tracks/mtrackevent.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ControllerLaneTesting
{

using EventViewTesting::ViewEditMethods;
using EventViewTesting::ViewPart;
using EventViewTesting::ViewRoot;
using TimeEditTesting::seconds;
using Veltraxon::Point;

class LaneMaster : public MEventViewer, public IMidiLaneMaster
{
public:
    explicit LaneMaster(const Veltraxon::Rect& frame) : MEventViewer(frame, static_cast<MContext*>(nullptr)) {}

    MEventViewer* getLaneMasterViewer() override { return this; }
    void addControllerLane(PMidiControllerView* lane) override { lanes.push_back(lane); }
    void removeControllerLane(PMidiControllerView* lane) override { std::erase(lanes, lane); }
    CmObject* getGridQuantize() override { return gridQuantize; }
    PMidiColorController* getColorController() const override { return colors; }
    bool isEditFeedbackOn() const override { return feedbackOn; }
    int32 getTrackChannel() override { return trackChannel; }
    double snapLength(double, double length, int32) override { return gridStep > 0.0 ? gridStep : length; }
    void playFeedback(bool on, MEvent* note, MContext*, bool hold, bool retrigger) override
    {
        if (on && hold && retrigger) played.push_back(note);
    }
    void stopHeldFeedback() override { ++stops; }
    bool isForwardingSelection() const override { return false; }
    MEventFilter* getLaneEventFilter() const override { return nullptr; }

    CmObject* gridQuantize = nullptr; // not held
    // With a grid step, times snap to the nearest multiple of it.
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override
    {
        if (gridStep <= 0.0) return false;
        const double snapped = std::round(time.seconds() / gridStep) * gridStep;
        time = TTime(TTimeDomain::secondsDomain, snapped);
        (void)y, (void)object, (void)mode;
        return true;
    }
    using MEventViewer::snapTime;
    // The actions asked of the viewer, "Category/Name".
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Interpret"))
            if (CmObject* object = message.getObject("Action"); object && object->isA("GAction"))
            {
                auto* action = static_cast<GAction*>(object);
                heard.push_back(std::string(action->getCategory().text8()) + "/" + action->getName().text8());
            }
        return MEventViewer::notify(message);
    }
    using MEventViewer::notify;

    std::vector<std::string> heard;
    std::vector<PMidiControllerView*> lanes;
    PMidiColorController* colors = nullptr;
    bool feedbackOn = false;
    int32 trackChannel = -1;
    double gridStep = 0.0;
    std::vector<MEvent*> played;
    int32 stops = 0;
};

// A track event whose track data is a MIDI track.
class LaneTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(LaneTrack, MTrackEvent)

    explicit LaneTrack(MDataNode* node = nullptr) { setChildNode(node); }
    LaneTrack(const LaneTrack& other) : MTrackEvent(other) { setChildNode(other.child); }
    ~LaneTrack() override
    {
        setChildNode(nullptr);
        data->releaseRef();
    }
    void setStart(double) override {}
    double getStart() const override { return 0.0; }
    void setLength(double) override {}
    double getLength() const override { return 1000.0; }
    bool setChildNode(MDataNode* node) override
    {
        MidiPartTesting::exchangeNode(this, child, node);
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    MTrack* getTrack() const override { return data; }
    void extendDirtyRange(double, double) override {}
    void clearDirtyRange() override {}

    MMidiTrack* data = new MMidiTrack;

private:
    MDataNode* child = nullptr;
};

// The two work views, each in its own frame of the editor.
class MasterUnit : public TimeEditTesting::TestLane
{
public:
    MasterUnit() : TestLane(0.0, 1800.0) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        master = new LaneMaster(URect(0, 0, local.getWidth(), local.getHeight()));
        // The key editor in a track row marks its note viewer so.
        if (inTrackRow) master->setViewerFlag(MTimeView::kSubView, true);
        for (MContext* context : contexts)
            master->addContext(context);
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, master, local, 0);
        return frame;
    }
    std::vector<MContext*> contexts;
    bool inTrackRow = false;
    LaneMaster* master = nullptr;
};

class LaneUnit : public TimeEditTesting::TestLane
{
public:
    explicit LaneUnit(MasterUnit* masterUnit) : TestLane(0.0, 1800.0), masterUnit(masterUnit) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        lane = make ? make(masterUnit->master) : new PMidiControllerView(masterUnit->master);
        lane->setFrameRect(URect(0, 0, local.getWidth(), local.getHeight()), false);
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, lane, local, 0);
        return frame;
    }
    MasterUnit* masterUnit;
    PMidiControllerView* lane = nullptr;
    // A lane of the test's own class, when set.
    std::function<PMidiControllerView*(IMidiLaneMaster*)> make;
};

inline int64 laneHistoryClock()
{
    static int64 now = 0;
    return now += 60000;
}

class ControllerLaneTest : public TimeEditTesting::EditorTest
{
protected:
    static constexpr int32 kLaneHeight = 104;
    static constexpr int32 kMasterHeight = 100;

    void SetUp() override
    {
        EditorTest::SetUp();
        root->history->setClock(&laneHistoryClock);
        root->setChildNode(top);
        top->setRoot(root);
        track = new LaneTrack(trackContent);
        MidiPartTesting::insert(top, track);
        trackContent->setRoot(root);
        part = new ViewPart(content);
        part->start = 0.0;
        part->length = 20.0;
        part->methods = &methods;
        MidiPartTesting::insert(trackContent, part);
        content->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
    }

    void TearDown() override
    {
        UController::instance().setModifiers(0);
        EditorTest::TearDown();
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    // The editor with the master over the part and one lane of that kind.
    void openLane(int32 kind = PMidiControllerView::kControllerLane, int32 number = 7, bool inTrackRow = false)
    {
        controller = new PTimeEditController;
        masterUnit = new MasterUnit;
        masterUnit->inTrackRow = inTrackRow;
        masterUnit->contexts = shownContexts;
        if (shownContexts.empty()) masterUnit->contexts.push_back(partContext);
        laneUnit = new LaneUnit(masterUnit);
        lanes.push_back(masterUnit);
        lanes.push_back(laneUnit);
        controller->addUnit(masterUnit);
        controller->addUnit(laneUnit);
        const int32 height = 20 + kMasterHeight + kLaneHeight + 20;
        window = new UWindow(URect(0, 0, kWidth, height), u"lanes");
        frame = controller->createMainView(URect(0, 0, kWidth, height));
        if (UView* work = masterUnit->createWorkView(URect(0, 20, kWidth, 20 + kMasterHeight), 0, kWidth))
            frame->addView(work);
        if (UView* work = laneUnit->createWorkView(
                URect(0, 20 + kMasterHeight, kWidth, 20 + kMasterHeight + kLaneHeight), 0, kWidth))
            frame->addView(work);
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        lane()->setLaneType(kind, number);
    }

    PMidiControllerView* lane() { return laneUnit->lane; }
    LaneMaster* master() { return masterUnit->master; }
    GActionProcessor* history() { return root->history; }
    std::string undoTitle()
    {
        GAction* last = history()->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        lane()->timeToPixel(seconds(time), x);
        return x;
    }
    template <class Event>
    Event* add(Event* event)
    {
        MidiPartTesting::insert(content, event);
        return event;
    }
    std::vector<MEvent*> events() const { return MidiPartTesting::eventsOf(content); }
    // The part's events of one class, in time order.
    std::vector<MMidiEvent*> eventsOf(const char* className) const
    {
        std::vector<MMidiEvent*> out;
        for (MEvent* event : events())
            if (std::string(event->className()) == className) out.push_back(static_cast<MMidiEvent*>(event));
        return out;
    }
    void select(std::initializer_list<MEvent*> chosen)
    {
        GSelection* selection = lane()->getSelection();
        for (MEvent* event : chosen)
            selection->add(event);
    }
    // One stroke along the points: press at the first, release at the last.
    void controllerStroke(std::vector<Point> points)
    {
        for (size_t i = 0; i < points.size(); ++i)
            lane()->drawControllerStroke(points[i], i == 0 ? 1 : 2);
        lane()->drawControllerStroke(points.back(), 3);
    }
    void velocityStroke(std::vector<Point> points)
    {
        for (size_t i = 0; i < points.size(); ++i)
            lane()->drawVelocityStroke(points[i], i == 0 ? 1 : 2);
        lane()->drawVelocityStroke(points.back(), 3);
    }

    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MListNode* content = new MListNode(u"Content");
    ViewEditMethods methods;
    LaneTrack* track = nullptr;
    ViewPart* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
    MasterUnit* masterUnit = nullptr;
    LaneUnit* laneUnit = nullptr;
    // The parts the editor shows, when not the one part (not held).
    std::vector<MContext*> shownContexts;
};

} // namespace ControllerLaneTesting
