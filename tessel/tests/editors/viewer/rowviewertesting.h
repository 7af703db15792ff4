/*
 * Puts an event viewer with plain row arithmetic into the time editor and records what a test
 * wants to look at afterwards. SetUp of the fixture opens the window, during which the lane builds
 * the viewer, then builds the project and hands the part's context to that viewer. Event times go
 * through the context to pixels in getEventRect, while drawEvent notes an event's state before
 * passing the call on. The fixture's helpers add, select and list events; those that use the
 * viewer need SetUp to have run, since the lane's pointer is null until then.
 */
#pragma once
// An event viewer with a value axis over the time view fixture's part: rows
// 20 pixels apart from y = 10, counted downwards (row v spans y = 10 + 20 v
// to 10 + 20 v + 20), at most `rows` - 1. Its events count every write of
// their start and value, so that a test sees whether an original was touched.

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "editors/viewer/meventviewer.h"

#include <functional>

namespace RowViewerTesting
{

using MTimeViewTesting::RowEvent;
using TimeEditTesting::seconds;
using Veltraxon::Point;

class CountedEvent : public RowEvent
{
    CM_DECLARE_CLASS_NO_RECORD(CountedEvent, RowEvent)

    CountedEvent(double start, double length, int32 row) : RowEvent(start, length, row) {}
    // Copies only the RowEvent part, so a copy starts with writes at 0 whatever the count of its
    // source.
    CountedEvent(const CountedEvent& other) : RowEvent(other) {}
    void setStart(double value) override
    {
        ++writes;
        RowEvent::setStart(value);
    }
    void setVertical(int32 value) override
    {
        // Counts the call itself, so writing the value the event already has still shows up.
        ++writes;
        row = value;
    }
    int32 writes = 0;
};

class RowViewer : public MEventViewer
{
public:
    static constexpr int32 kRowTop = 10;
    static constexpr int32 kRowPitch = 20;

    explicit RowViewer(const Veltraxon::Rect& frame) : MEventViewer(frame, static_cast<MContext*>(nullptr))
    {
        // Has to agree with valueAtY and yOfValue, in which a larger value lies further down.
        setOption(kValuesTopDown, true);
    }

    bool valueAtY(const int32& y, int32& value) override
    {
        // With the vertical axis locked there is no answer, and value keeps what the caller had in
        // it.
        if (isVerticalLocked(nullptr)) return false;
        const int32 offset = y - kRowTop;
        // Rounds down on both sides of the first row, where plain division would round towards
        // zero and put y = 9 in row 0. For y = 9 the offset is -1 and the value -1 - 0 / 20 = -1;
        // for y = -11 it is -21, giving -1 - 20 / 20 = -2. The result is not limited to
        // 0..maxValue().
        value = offset >= 0 ? offset / kRowPitch : -1 - (-offset - 1) / kRowPitch;
        return true;
    }
    // Gives the top edge of the row, so valueAtY leads back to the same value: row 3 starts at y =
    // 70, and y = 70 to 89 all give 3.
    void yOfValue(int32 value, int32& y) override { y = kRowTop + value * kRowPitch; }
    int32 maxValue() override { return rows - 1; }
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override
    {
        int32 left = 0, right = 0;
        // Times are taken from the context, not from the event, whose own start is local to its
        // part. Without a context or a pixel for either end, rect stays as it was.
        if (!context || !timeToPixel(seconds(context->getEventStart(event)), left) ||
            !timeToPixel(seconds(context->getEventEnd(event)), right))
            return false;
        const int32 top = kRowTop + event->getVertical() * kRowPitch;
        // At least one pixel wide, so that a very short event still has an area. The height of 16
        // leaves 4 pixels free before the next row: row 2 covers y = 50 to 66.
        rect = URect(left, top, std::max(right, left + 1), top + 16);
        return true;
    }
    // Start and value are copied when the event is drawn, so later edits do not alter the record.
    // The event is a bare pointer without a reference of its own.
    struct Drawing
    {
        MEvent* event;
        double start;
        int32 value;
        bool feedback;
    };
    void drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                   const URect& updateRect, const URect& visibleRect) override
    {
        // The flag is read during the call, which tells a drawing made as move feedback from an
        // ordinary one.
        drawings.push_back(
            {event, event->getStart(), event->getVertical(), hasViewerFlag(kMoveFeedbackDrawing)});
        MEventViewer::drawEvent(event, context, port, eventRect, updateRect, visibleRect);
    }

    // Semitones shown at a global time; none without a function.
    int16 transposeAt(double secondsValue, MContext* context) override
    {
        // The function is tested first because calling an empty std::function throws.
        return transposition ? transposition(secondsValue) : MEventViewer::transposeAt(secondsValue, context);
    }

    // Only maxValue() reads this, so changing it moves the limit but not the rows' positions.
    int32 rows = 8;
    std::vector<Drawing> drawings;
    std::function<int16(double)> transposition;
};

class RowViewerLane : public TimeEditTesting::TestLane
{
public:
    // Eight rows end at y = 10 + 8 * 20 = 170, so a height of 180 shows them all with 10 pixels
    // below.
    RowViewerLane() : TestLane(0.0, 1800.0) { viewHeight = 180; }
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        // The same size as rect but moved to the origin, as the viewer is placed inside the frame
        // and not inside the frame's parent.
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        viewer = new RowViewer(URect(0, 0, local.getWidth(), viewHeight));
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, viewer, local, 0);
        return frame;
    }
    RowViewer* viewer = nullptr;
};

// The time view fixture's project (one track, a part from 10 s to 20 s) in
// a row viewer at 10 pixels a second.
class RowViewerTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        controller = new PTimeEditController;
        lane = new RowViewerLane;
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"viewer");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        // Stops here if opening the window made no viewer, as the steps below use it through
        // viewer().
        ASSERT_NE(lane->viewer, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));

        // The tree goes root, top, track, trackContent, part, content; the contexts below follow
        // the same nesting, each made from the one above it.
        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        insertEvent(top, track);
        trackContent->setRoot(root);
        part = new EventViewTesting::ViewPart(content);
        part->start = 10.0;
        part->length = 10.0;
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
        // The editor goes first, as its viewer was given partContext. Contexts and nodes are then
        // released from the innermost outwards.
        EditorTest::TearDown();
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
        trackContent->releaseRef();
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
    // An event of the part, part-local times.
    CountedEvent* addEvent(double start, double length, int32 row = 0, MDataNode* node = nullptr)
    {
        auto* event = new CountedEvent(start, length, row);
        insertEvent(node ? node : content, event);
        // Cleared after the insertion, so that only writes made by the code under test are
        // counted.
        event->writes = 0;
        return event;
    }
    void select(std::initializer_list<MEvent*> events)
    {
        // Adds to what is already selected; nothing is cleared first.
        GSelection* selection = viewer()->getSelection();
        for (MEvent* event : events)
            selection->add(event);
    }
    // "start:row" of every event of the node, in its order (starts in ms).
    static std::vector<std::string> contents(MDataNode* node)
    {
        // An event at 1.5 s in row 2 reads "1500:2"; rounding to whole milliseconds keeps floating
        // point noise out of the comparison.
        std::vector<std::string> out;
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            out.push_back(std::to_string(std::lround(event->getStart() * 1000)) + ":" +
                          std::to_string(event->getVertical()));
        accessor->release();
        return out;
    }
    GActionProcessor* history() const { return root->getActionHistory(); }
    std::u16string lastTitle() const
    {
        GAction* action = history()->getUndoAction();
        // An empty title means that there is nothing to undo.
        return action ? std::u16string(action->getTitle().text16()) : std::u16string();
    }
    Point global(Point local)
    {
        // Converts the by-value parameter in place, so the caller's point is unchanged.
        viewer()->localToGlobal(local);
        return local;
    }
    int32 pixelOf(double secondsValue)
    {
        int32 x = 0;
        scale()->timeToPixel(seconds(secondsValue), x);
        return x;
    }

    RowViewer* viewer() { return lane->viewer; }

    RowViewerLane* lane = nullptr;
    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MListNode* content = new MListNode(u"Content");
    MidiPartTesting::PartTestTrack* track = nullptr;
    EventViewTesting::ViewPart* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
};

} // namespace RowViewerTesting
