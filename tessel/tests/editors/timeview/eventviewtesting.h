#pragma once
// An event view for the tests of the time views' manipulators, the snapper
// and the range selection: a time editor (controller with its snapper, ruler,
// one lane) on the headless display whose lane view shows the events of one
// node, the content of a part in a project root with a history of its own.
// The view answers the event views' operations (context of an event,
// edge-snap preparation, nearest edge, selection span) from that node. Drags
// are pointer scripts run by an idle client, each step held two passes.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/threads/frwlock.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/editing/gselection.h"
#include "gui/views/geditmodifierpool.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace EventViewTesting
{

using TimeEditTesting::seconds;
using Veltraxon::Point;

inline void exchangeEventNode(MEvent* owner, MDataNode*& held, MDataNode* node)
{
    if (node == held) return;
    if (node)
    {
        node->retain();
        node->addOwner(owner);
    }
    if (held)
    {
        held->removeOwner(owner);
        held->releaseRef();
    }
    held = node;
}

// An event with its own start, length, offset and priority.
class ViewEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(ViewEvent, MEvent)

    explicit ViewEvent(double start = 0.0, double length = 1.0) : start(start), length(length) {}
    ViewEvent(const ViewEvent& other) = default;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    void setOffset(double value) override { offset = value; }
    double getOffset() const override { return offset; }
    int32 getPriority() const override { return priority; }
    void setPriority(int32 value) override { priority = value; }
    bool isPointEvent() const override { return point; }

    double start;
    double length;
    double offset = 0.0;
    int32 priority = 0;
    bool point = false;
};

// Edit methods whose "Delete Overlaps" is the test's switch.
class ViewEditMethods : public MEditMethods
{
public:
    bool deleteOverlaps() override { return deletes; }
    bool deletes = false;
};

// The part: holds the events' node and answers the edit methods.
class ViewPart : public ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(ViewPart, ViewEvent)

    explicit ViewPart(MDataNode* node) : ViewEvent(0.0, 1000.0) { setChildNode(node); }
    ViewPart(const ViewPart& other) : ViewEvent(other) { setChildNode(other.child); }
    ~ViewPart() override { setChildNode(nullptr); }

    bool setChildNode(MDataNode* node) override
    {
        exchangeEventNode(this, child, node);
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    bool isPart() const override { return true; }
    MEditMethods* getEditMethods() const override { return methods; }

    MEditMethods* methods = nullptr;

private:
    MDataNode* child = nullptr;
};

class ViewRoot : public MRoot
{
    CM_DECLARE_CLASS_NO_RECORD(ViewRoot, MRoot)

    ViewRoot() { history->setClock(+[] { return int64(5); }); }
    ViewRoot(const ViewRoot& other) : MRoot(other) {}
    ~ViewRoot() override
    {
        history->releaseRef();
        if (child)
        {
            MDataNode* node = child;
            node->retain();
            setChildNode(nullptr);
            node->setRoot(nullptr);
            node->releaseRef();
        }
    }

    void setStart(double) override {}
    double getStart() const override { return 0.0; }
    void setLength(double) override {}
    double getLength() const override { return 1000.0; }
    bool setChildNode(MDataNode* node) override
    {
        exchangeEventNode(this, child, node);
        return true;
    }
    MDataNode* getChildNode() const override { return child; }
    FRwLock& getModelLock() override { return lock; }
    bool queueNode(MDataNode*) override { return false; }
    void dequeueNode(MDataNode*) override {}
    bool hasBeenActivated() const override { return false; }
    Veltraxon::ITempoTrack* getTempoTrack() const override { return tempo; }
    Veltraxon::ISignatureTrack* getSignatureTrack() const override { return signature; }
    bool isChangedByRecording(MEvent*) override { return false; }
    GActionProcessor* getActionHistory() const override { return history; }

    GActionProcessor* history = new GActionProcessor;
    // Not held; none: the project has no tempo.
    Veltraxon::ITempoTrack* tempo = nullptr;
    Veltraxon::ISignatureTrack* signature = nullptr;

private:
    FRwLock lock{"ViewRoot"};
    MDataNode* child = nullptr;
};

// The lane view as an event view over the fixture's node.
class EventView : public TimeEditTesting::TestTimeView
{
public:
    explicit EventView(const Veltraxon::Rect& frame) : TestTimeView(frame) {}

    MContext* getContext(MEvent* event) override
    {
        return event && context && event->getParentNode() == context->getContentNode() ? context : nullptr;
    }
    bool prepareEdgeSnap(MEvent* event, int32 y, GManipulator*, int32 border) override
    {
        edgeSnaps.push_back({event, y, border});
        return true;
    }
    bool findNearestEventEdge(double& result, double time, bool skipSelected) override
    {
        bool found = false;
        double best = 0.0;
        for (MEvent* event : events)
        {
            if (skipSelected && event->isSelected()) continue;
            for (double edge : {context->getEventStart(event), context->getEventEnd(event)})
                if (!found || std::abs(edge - time) < std::abs(best - time))
                {
                    best = edge;
                    found = true;
                }
        }
        if (found) result = best;
        return found;
    }
    bool getSelectionTimeRange(double& start, double& end) override
    {
        GSelection* selection = peekSelection();
        if (!selection || selection->count() == 0 || !context) return false;
        bool first = true;
        for (int32 i = 0, n = selection->count(); i < n; ++i)
        {
            auto* event = static_cast<MEvent*>(selection->at(i));
            const double s = context->getEventStart(event), e = context->getEventEnd(event);
            start = first ? s : std::min(start, s);
            end = first ? e : std::max(end, e);
            first = false;
        }
        return true;
    }
    // The selected events' bars (rows 30..50) together; a range selection
    // as the time view draws it.
    bool getSelectionRect(GSelection* selection, URect& rect) override
    {
        if (!selection) selection = peekSelection();
        if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection || !context)
            return TestTimeView::getSelectionRect(selection, rect);
        rect = URect();
        if (selection->count() == 0) return false;
        double start = 0.0, end = 0.0;
        getSelectionTimeRange(start, end);
        getTimeScale()->timeToPixel(TimeEditTesting::seconds(start), rect.left);
        getTimeScale()->timeToPixel(TimeEditTesting::seconds(end), rect.right);
        rect.top = 30;
        rect.bottom = 50;
        return true;
    }
    // The actions the manipulators hand over: "Category/Name" and, for sizes,
    // the number of additional objects.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Interpret"))
            if (auto* action = static_cast<GAction*>(message.getObject("Action")))
            {
                CmObject* more = action->getObject("Additional Objects");
                actions.push_back(std::string(action->getCategory().text8()) + "/" + action->getName().text8());
                additionalCounts.push_back(more ? static_cast<CmArray*>(more)->count() : 0);
                if (onAction) onAction(*action);
                return true;
            }
        return TestTimeView::notify(message);
    }
    // The node's change notices; with `drawsEvents` the view redraws.
    void update(CmObject* sender, int32 code) override
    {
        ++updates;
        if (drawsEvents && sender && sender->isA("MDataNode")) invalidate();
        TestTimeView::update(sender, code);
    }
    // With `drawsEvents`, each event a bar in rows 30..50.
    bool drawUnderlay(UDrawPort& port, const Veltraxon::Rect& rect) override
    {
        if (drawsEvents && context)
        {
            port.setBrush(UBrush(UColor::fromRgb(kEventColour)));
            for (MEvent* event : events)
            {
                int32 left = 0, right = 0;
                getTimeScale()->timeToPixel(seconds(context->getEventStart(event)), left);
                getTimeScale()->timeToPixel(seconds(context->getEventEnd(event)), right);
                port.fillRect(URect(left, 30, right, 50));
            }
        }
        return TestTimeView::drawUnderlay(port, rect);
    }
    // A press the test handles itself (a tool's part in the program).
    bool onMouseDown(const Veltraxon::Point& where) override
    {
        if (onPress) return onPress(where);
        return TestTimeView::onMouseDown(where);
    }
    static constexpr uint32 kEventColour = 0x3060C0;
    bool drawsEvents = false;
    std::function<bool(const Veltraxon::Point&)> onPress;

    struct EdgeSnap
    {
        MEvent* event;
        int32 y;
        int32 border;
    };
    MContext* context = nullptr;
    std::vector<MEvent*> events;
    std::vector<EdgeSnap> edgeSnaps;
    int32 updates = 0;
    std::vector<std::string> actions;
    std::vector<int32> additionalCounts;
    // A look at each action while it is handed over.
    std::function<void(GAction&)> onAction;
};

class EventLane : public TimeEditTesting::TestLane
{
public:
    EventLane() : TestLane(0.0, 1800.0) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        eventView = new EventView(URect(0, 0, local.getWidth(), viewHeight));
        view = eventView;
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, eventView, local, 0);
        return frame;
    }
    EventView* eventView = nullptr;
};

// Runs a pointer script, one step per idle pass.
class ScriptTimeline : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        TimeEditTesting::fakeNow += 10;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

// One step of a drag: the pointer in view coordinates, the modifier keys
// held, and something to do before the pass reads them.
struct DragStep
{
    int32 x;
    int32 modifiers = 0;
    std::function<void()> before = nullptr;
};

class EventViewTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        controller = new PTimeEditController;
        snapper = new PSnapper(controller);
        controller->setSnapper(snapper);
        snapper->releaseRef();
        lane = new EventLane;
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"events");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        ASSERT_NE(lane->eventView, nullptr);
        // 0..60 s over the lane's width: 10 px a second.
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));

        root->setChildNode(top);
        top->setRoot(root);
        part = new ViewPart(content);
        part->methods = &methods;
        insertEvent(top, part);
        content->setRoot(root);
        rootContext = std::make_unique<MContext>(root);
        context = std::make_unique<MContext>(*rootContext, part);
        lane->eventView->context = context.get();
        UController::instance().addIdleClient(&timeline);
    }

    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        EditorTest::TearDown();
        context.reset();
        rootContext.reset();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    static bool insertEvent(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool inserted = accessor->insert(event);
        accessor->release();
        return inserted;
    }

    // An event of the part's content from `start` to `start + length` s.
    ViewEvent* addEvent(double start, double length)
    {
        auto* event = new ViewEvent(start, length);
        insertEvent(content, event);
        lane->eventView->events.push_back(event);
        return event;
    }

    EventView* eventView() { return lane->eventView; }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        scale()->timeToPixel(seconds(time), x);
        return x;
    }
    Point global(Point local)
    {
        eventView()->localToGlobal(local);
        return local;
    }

    // Presses at (`fromX`, `y`), moves along the steps, then releases where
    // the last step was. Each step is held for two idle passes, since a live
    // change runs one idle pass of its own inside the drag; so every step is
    // read at least once. `check(i)` runs once step i has been read, before
    // the next step (or the release) is placed.
    void script(int32 fromX, int32 y, std::vector<DragStep> steps, std::function<void(int)> check = nullptr)
    {
        scriptStartX = fromX;
        const Point start = global(Point(fromX, y));
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        UController::instance().setModifiers(0);
        timeline.passes = 0;
        timeline.step = [this, steps, y, check](int pass)
        {
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            const bool first = (pass - 1) % 2 == 0;
            if (!first) return;
            if (check && index > 0 && index <= steps.size()) check(static_cast<int>(index) - 1);
            if (index < steps.size())
            {
                const DragStep& step = steps[index];
                if (step.before) step.before();
                const Point at = global(Point(step.x, y));
                display.setPointer(at.x, at.y, 1);
                UController::instance().setModifiers(step.modifiers);
            }
            else
            {
                const Point at = global(Point(steps.empty() ? scriptStartX : steps.back().x, y));
                display.setPointer(at.x, at.y, 0);
                UController::instance().setMouseButtons(0);
            }
        };
    }
    int32 scriptStartX = 0;

    // Ctrl+. waiting in the display's queue.
    void postCancel()
    {
        Platform::DisplayEvent key;
        key.kind = Platform::DisplayEventKind::kKeyPress;
        key.keysym = 0x2E;
        key.modifiers = Platform::DisplayEvent::kControl;
        display.postEvent(key);
    }

    // The "Size Objects" group with "Common Position" on Option and
    // "Disable Snapping" on Control, once per program.
    static void registerSizeModifiers()
    {
        if (GEditModifierPool::find("Size Objects")) return;
        auto* group = new GEditModifiers("Size Objects");
        group->addAction("Common Position", 2);
        group->addAction("Disable Snapping", 8);
        GEditModifierPool::global().addGroup(group);
    }

    EventLane* lane = nullptr;
    PSnapper* snapper = nullptr; // the controller's
    ScriptTimeline timeline;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* part = nullptr;
    ViewEditMethods methods;
    std::unique_ptr<MContext> rootContext;
    std::unique_ptr<MContext> context;
};

} // namespace EventViewTesting
