#pragma once
// The fixture of the event viewer's tests: the time editor of the event view
// tests (0..60 s over the lane, 10 pixels a second) whose lane view is an
// event viewer with a value axis: rows of 10 pixels, the highest value at the
// top (value = maxValue - row) unless the values grow downward. The project
// is the event views' root with one track whose part spans 10..20 s; a
// second part (30..40 s) can be added to the viewer.
//
// In a view that stacks its contexts each context takes a band of
// `stackRows` values, in the order the test gives. The viewer finds the
// context under a time and a value by those bands, else by the parts' spans,
// so that these tests stand apart from the viewer's own context lookup. It
// records which drag feedback it is asked for.

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/actions/gaction.h"
#include "editors/viewer/meventviewer.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gselection.h"
#include "model/access/maccessor.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ViewerTesting
{

using EventViewTesting::ViewEditMethods;
using EventViewTesting::ViewPart;
using EventViewTesting::ViewRoot;
using MTimeViewTesting::RowEvent;
using TimeEditTesting::seconds;
using Veltraxon::Point;

// An event in a row whose value may change, with size limits of its own
// when the test sets them (global seconds).
class NoteEvent : public RowEvent
{
    CM_DECLARE_CLASS_NO_RECORD(NoteEvent, RowEvent)

    NoteEvent(double start, double length, int32 row = 0) : RowEvent(start, length, row) {}
    NoteEvent(const NoteEvent& other) = default;
    void setVertical(int32 value) override { row = value; }
    // Glued: a copy of the earlier note that ends where the later one ends.
    MEvent* glue(MContext*, MEvent* other) override
    {
        const MEvent* earlier = other->getStart() < start ? other : this;
        auto* joined = static_cast<NoteEvent*>(earlier->clone());
        joined->length = std::max(start + length, other->getStart() + other->getLength()) - joined->start;
        return joined;
    }
    bool getSizeLimits(MContext* context, int32 mode, double& lowestStart, double& highestStart,
                       double& lowestEnd, double& highestEnd) override
    {
        if (!limited)
            return RowEvent::getSizeLimits(context, mode, lowestStart, highestStart, lowestEnd, highestEnd);
        lowestStart = limits[0];
        highestStart = limits[1];
        lowestEnd = limits[2];
        highestEnd = limits[3];
        return true;
    }
    void limit(double lowStart, double highStart, double lowEnd, double highEnd)
    {
        limited = true;
        limits[0] = lowStart;
        limits[1] = highStart;
        limits[2] = lowEnd;
        limits[3] = highEnd;
    }

    bool limited = false;
    double limits[4] = {0.0, 0.0, 0.0, 0.0};
};

class TestViewer : public MEventViewer
{
public:
    static constexpr int32 kRowPitch = 10;

    explicit TestViewer(const Veltraxon::Rect& frame) : MEventViewer(frame, static_cast<MContext*>(nullptr))
    {
    }

    bool valueAtY(const int32& y, int32& value) override
    {
        if (y < 0) return false;
        const int32 row = y / kRowPitch;
        value = hasOption(kValuesTopDown) ? row : rows - row;
        return value >= 0 && value <= rows;
    }
    void yOfValue(int32 value, int32& y) override
    {
        y = (hasOption(kValuesTopDown) ? value : rows - value) * kRowPitch;
    }
    int32 maxValue() override { return maxValueAnswer; }
    void setFocusObject(CmObject* object, bool) override { focused.push_back(object); }
    bool contextValueRange(MContext* context, int32& low, int32& high) override
    {
        low = high = 0;
        if (stackRows <= 0) return false;
        auto found = std::find(stack.begin(), stack.end(), context);
        if (found == stack.end()) return false;
        low = static_cast<int32>(found - stack.begin()) * stackRows;
        high = low + stackRows - 1;
        return true;
    }
    MContext* findContextAt(MContext* hint, double seconds, int32 value, bool) override
    {
        if (stackRows > 0)
        {
            if (value < 0) return hint;
            const size_t band = static_cast<size_t>(value / stackRows);
            return band < stack.size() ? stack[band] : nullptr;
        }
        for (MContext* context : contextList())
            if (MEvent* owner = context->getOwner(); owner && owner->isPart())
            {
                MContext* up = static_cast<MEditContext*>(context)->getParent();
                const double start = up ? up->getEventStart(owner) : owner->getStart();
                const double end = up ? up->getEventEnd(owner) : owner->getStart() + owner->getLength();
                if (seconds >= start && seconds < end) return context;
            }
        return hint;
    }
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override
    {
        int32 left = 0, right = 0;
        if (!timeToPixel(seconds(context->getEventStart(event)), left) ||
            !timeToPixel(seconds(context->getEventEnd(event)), right))
            return false;
        int32 low = 0, high = 0;
        contextValueRange(context, low, high);
        int32 top = 0;
        yOfValue(event->getVertical() + low, top);
        rect = URect(left, top, std::max(right, left + 1), top + kRowPitch);
        return true;
    }
    // From `transposeFrom` on (global seconds) the shown values are moved by
    // `transposeBy`.
    int16 transposeAt(double seconds, MContext*) override
    {
        return static_cast<int16>(seconds >= transposeFrom ? transposeBy : 0);
    }
    bool getSnapStep(TTime& step) override { return !noGrid && MEventViewer::getSnapStep(step); }
    GDragFeedback* createDragFeedback(DragFeedbackKind kind, UDragPack* pack) override
    {
        feedbackKinds.push_back(kind);
        return MEventViewer::createDragFeedback(kind, pack);
    }
    // The current context when the press asks for its manipulator.
    GManipulator* createManipulator(GTool*, const Veltraxon::Point& where) override
    {
        pressContexts.push_back(getFirstContext());
        return makeManipulator ? makeManipulator(where) : nullptr;
    }
    // What a press makes, when the test says (one reference).
    std::function<GManipulator*(const Veltraxon::Point&)> makeManipulator;
    // The rectangles the time grid is drawn on.
    bool drawGrid(UDrawPort& port, const Veltraxon::Rect& rect) override
    {
        gridRects.push_back(URect(rect));
        return MEventViewer::drawGrid(port, rect);
    }

    // The value rows are 0..rows (rows + 1 of them).
    int32 rows = 9;
    int32 maxValueAnswer = 9;
    std::vector<CmObject*> focused; // what setFocusObject was given, in order
    int32 stackRows = 0;
    bool noGrid = false;
    double transposeFrom = 1e9;
    int32 transposeBy = 0;
    std::vector<MContext*> stack;
    std::vector<DragFeedbackKind> feedbackKinds;
    std::vector<MContext*> pressContexts;
    std::vector<URect> gridRects;
};

class ViewerLane : public TimeEditTesting::TestLane
{
public:
    ViewerLane() : TestLane(0.0, 1800.0) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        viewer = new TestViewer(URect(0, 0, local.getWidth(), viewHeight));
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, viewer, local, 0);
        return frame;
    }
    TestViewer* viewer = nullptr;
};

// A clock a minute further at every reading: no two recorded edits are near
// enough in time to be united into one step.
inline int64 historyClock()
{
    static int64 now = 0;
    return now += 60000;
}

class ViewerTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root->history->setClock(&historyClock);
        controller = new PTimeEditController;
        lane = new ViewerLane;
        if (laneViewHeight > 0) lane->viewHeight = laneViewHeight;
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"viewer");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        ASSERT_NE(lane->viewer, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));

        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        insertEvent(top, track);
        trackContent->setRoot(root);
        part = new ViewPart(content);
        part->start = 10.0;
        part->length = 10.0;
        part->methods = &methods;
        insertEvent(trackContent, part);
        content->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
        viewer()->addContext(partContext);
        viewer()->setViewImage(new MTimeViewTesting::TestImage(viewer()));
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        if (secondContext) secondContext->releaseRef();
        secondContent->releaseRef();
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    // A second part of the track, 30..40 s, shown by the viewer after the first.
    void addSecondPart()
    {
        secondPart = new ViewPart(secondContent);
        secondPart->start = 30.0;
        secondPart->length = 10.0;
        secondPart->methods = &methods;
        insertEvent(trackContent, secondPart);
        secondContent->setRoot(root);
        secondContext = new MEditContext(*trackContext, secondPart);
        viewer()->addContext(secondContext);
    }

    static bool insertEvent(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool inserted = accessor->insert(event);
        accessor->release();
        return inserted;
    }

    // A note of the first part (or of `node`), part-local times.
    NoteEvent* addNote(double start, double length, int32 row, MDataNode* node = nullptr)
    {
        auto* event = new NoteEvent(start, length, row);
        insertEvent(node ? node : content, event);
        return event;
    }
    // The events of a node in its order.
    static std::vector<MEvent*> eventsOf(MDataNode* node)
    {
        std::vector<MEvent*> out;
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        accessor->first();
        while (MEvent* event = accessor->next())
            out.push_back(event);
        accessor->release();
        return out;
    }
    void select(std::initializer_list<MEvent*> events)
    {
        GSelection* selection = viewer()->getSelection();
        for (MEvent* event : events)
            selection->add(event);
    }

    TestViewer* viewer() { return lane->viewer; }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        scale()->timeToPixel(seconds(time), x);
        return x;
    }
    int32 yOf(int32 value)
    {
        int32 y = 0;
        viewer()->yOfValue(value, y);
        return y + 5;
    }

    // "CanInterpret", then "Interpret" when `interpret`; the answers.
    struct Answers
    {
        int32 query;
        int32 done;
    };
    Answers perform(GAction* action, bool interpret = true)
    {
        Answers answers{0, 0};
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        answers.query = GCommandManager::ask(viewer(), query);
        if (!interpret) return answers;
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        answers.done = GCommandManager::ask(viewer(), message);
        return answers;
    }
    // A "Move" or "Duplicate" from one point to another.
    static GAction* dragAction(const char8* name, Point from, Point to, MEvent* reference = nullptr)
    {
        auto* action = new GAction("Edit", name);
        action->setObject("Origin", new UPoint(from.x, from.y), true);
        action->setObject("Destination", new UPoint(to.x, to.y), true);
        if (reference) action->setObject("RefObject", reference, false);
        return action;
    }

    GActionProcessor* history() { return root->history; }
    std::string undoTitle()
    {
        GAction* last = history()->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }

    // The viewer's height when a test sets it before SetUp (0: the lane's own).
    int32 laneViewHeight = 0;
    ViewerLane* lane = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MListNode* content = new MListNode(u"Content");
    MListNode* secondContent = new MListNode(u"Second");
    ViewEditMethods methods;
    MidiPartTesting::PartTestTrack* track = nullptr;
    ViewPart* part = nullptr;
    ViewPart* secondPart = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
    MEditContext* secondContext = nullptr;
};

} // namespace ViewerTesting
