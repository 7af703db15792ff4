// The part strip: the active context viewer over three parts of one track
// and its image, in a time editor on the headless display (0..60 s over the
// lane, 10 pixels a second, the strip 15 pixels high). Part A spans 10..30 s,
// B 20..40 s, C 25..35 s; A's context is the current one. Drags are pointer
// scripts that an idle client plays, one step per two idle passes.

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessenger.h"
#include "editors/timeview/mactivecontextimage.h"
#include "editors/timeview/mactivecontextviewer.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using EventViewTesting::DragStep;
using EventViewTesting::ScriptTimeline;
using EventViewTesting::ViewPart;
using EventViewTesting::ViewRoot;
using TimeEditTesting::seconds;
using Veltraxon::Point;

namespace
{

constexpr int32 kStripHeight = 15;

// A part with size limits of its own when the test sets them.
class StripPart : public ViewPart
{
public:
    // ViewPart starts out at 0 s with a length of 1000 s, which is overwritten here. The base
    // class retains the node, so the caller may release its own reference afterwards.
    StripPart(MDataNode* node, double start, double length) : ViewPart(node)
    {
        this->start = start;
        this->length = length;
    }
    // With `limited` set, the four values are handed out whatever the context or mode. They are in
    // seconds, in the order lowest start, highest start, lowest end, highest end.
    bool getSizeLimits(MContext* context, int32 mode, double& lowestStart, double& highestStart,
                       double& lowestEnd, double& highestEnd) override
    {
        if (!limited)
            return ViewPart::getSizeLimits(context, mode, lowestStart, highestStart, lowestEnd, highestEnd);
        lowestStart = limits[0];
        highestStart = limits[1];
        lowestEnd = limits[2];
        highestEnd = limits[3];
        return true;
    }
    bool limited = false;
    double limits[4] = {0.0, 0.0, 0.0, 0.0};
};

// Notes what is drawn and then lets the real viewer do the work, so its behaviour stays the same.
// Entry i of `drawn` and of `drawnIn` belong to the same call.
class RecordingStrip : public MActiveContextViewer
{
public:
    RecordingStrip(const Veltraxon::Rect& frame, const CmContainer& contexts)
        : MActiveContextViewer(frame, contexts)
    {
    }
    void drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                   const URect& updateRect, const URect& visibleRect) override
    {
        drawn.push_back(event);
        drawnIn.push_back(context);
        MActiveContextViewer::drawEvent(event, context, port, eventRect, updateRect, visibleRect);
    }
    bool draw(const Veltraxon::Rect& update) override
    {
        ++draws;
        return MActiveContextViewer::draw(update);
    }
    std::vector<MEvent*> drawn;
    std::vector<MContext*> drawnIn;
    int32 draws = 0;
};

class StripLane : public TimeEditTesting::TestLane
{
public:
    StripLane() : TestLane(0.0, 1800.0) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        CmArray none;
        // The strip begins without contexts, since those need the project tree, which SetUp builds
        // later and then adds through addContext.
        strip = new RecordingStrip(URect(0, 0, local.getWidth(), kStripHeight), none);
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, strip, local, 0);
        return frame;
    }
    // Not retained, so a test that closes the window must hold the view itself if it goes on using
    // it.
    RecordingStrip* strip = nullptr;
};

// Keeps the messages posted to it.
class PostedWindow : public UWindow
{
public:
    using UWindow::UWindow;
    // Takes the edit mode message away from the window and records it. A track count of -1 means
    // that no list came with the message, while 0 means an empty one; `first` is null in both
    // cases.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("SetTrackEditMode"))
        {
            auto* tracks = static_cast<CmContainer*>(message.getObject("Tracks"));
            posted.push_back({message.getInt("State"), tracks ? tracks->count() : -1,
                              tracks && tracks->count() > 0 ? tracks->at(0) : nullptr});
            return true;
        }
        return UWindow::notify(message);
    }
    struct Posted
    {
        int64 state;
        int32 tracks;
        CmObject* first;
    };
    std::vector<Posted> posted;
};

class StripTest : public TimeEditTesting::EditorTest
{
protected:
    // The editor is built first, so that the strip exists when the contexts are added to it. The
    // tree follows from the root down, because each context is made from the one enclosing it.
    void SetUp() override
    {
        EditorTest::SetUp();
        controller = new PTimeEditController;
        lane = new StripLane;
        lanes.push_back(lane);
        controller->addUnit(lane);
        stripWindow = new PostedWindow(URect(0, 0, kWidth, kHeight), u"strip");
        // Both names stand for one object: `window` is what the base fixture works with, and
        // `stripWindow` gives access to the posted messages.
        window = stripWindow;
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_NE(lane->strip, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));

        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        insert(top, track);
        trackContent->setRoot(root);
        // Each pair is a start and a length, so {25, 10} is C at 25..35 s. All three parts overlap
        // from 25 to 30 s, which is why the tests probe 27 s.
        const double spans[3][2] = {{10.0, 20.0}, {20.0, 20.0}, {25.0, 10.0}};
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        for (int i = 0; i < 3; ++i)
        {
            auto* node = new MListNode(u"Part");
            node->setRoot(root);
            parts[i] = new StripPart(node, spans[i][0], spans[i][1]);
            // The part has retained the node by now, so dropping the creating reference leaves the
            // part as its holder.
            node->releaseRef();
            insert(trackContent, parts[i]);
            contexts[i] = new MEditContext(*trackContext, parts[i]);
            // The order of adding matters: A's context goes in first and is the current one until
            // a test changes that.
            strip()->addContext(contexts[i]);
        }
        UController::instance().addIdleClient(&timeline);
    }

    void TearDown() override
    {
        // The controller is shared by the whole program, so the idle client, the button and the
        // double-click state are reset here and cannot reach the next test.
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        UController::instance().setDoubleClickState(-1);
        EditorTest::TearDown();
        // The contexts are released after the editor's teardown, since the strip was given them,
        // and before the nodes they were built over.
        for (MEditContext* context : contexts)
            context->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    static bool insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool inserted = accessor->insert(event);
        accessor->release();
        return inserted;
    }
    RecordingStrip* strip() { return lane->strip; }
    // Draws at once into a port of its own by calling drawEvents directly, so a test can choose
    // the update rectangle without waiting for a window update.
    void drawStrip(const Veltraxon::Rect& rect)
    {
        UDrawPort port(strip());
        strip()->drawEvents(port, rect);
    }
    MActiveContextImage* image() { return static_cast<MActiveContextImage*>(strip()->getViewImage()); }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        scale()->timeToPixel(seconds(time), x);
        return x;
    }
    Point global(Point local)
    {
        strip()->localToGlobal(local);
        return local;
    }
    // The drag tests find this bit of the root's flags set while a part is being sized and clear
    // again once the drag has ended.
    bool liveMark() const { return (root->getFlags() & 0x4) != 0; }
    int32 undoSteps() const { return root->history->countUndo(); }
    // Gives an empty string when there is no step to undo.
    std::string lastTitle() const
    {
        GAction* step = root->history->getUndoAction();
        return step ? std::string(FString(step->getTitle()).text8()) : std::string();
    }
    // Presses (through the image) at (`fromX`, `y`), moves along the steps,
    // then releases where the last step was; `check(i)` runs once step i has
    // been read.
    void drag(int32 fromX, int32 y, std::vector<DragStep> steps, std::function<void(int)> check = nullptr)
    {
        const Point start = global(Point(fromX, y));
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        UController::instance().setDoubleClickState(0);
        timeline.passes = 0;
        // Odd passes act and even ones only hold the pointer. With two steps, pass 1 places step
        // 0, pass 3 runs check(0) and places step 1, and pass 5 runs check(1) and releases the
        // button.
        timeline.step = [this, steps, y, fromX, check](int pass)
        {
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            if ((pass - 1) % 2 != 0) return;
            if (check && index > 0 && index <= steps.size()) check(static_cast<int>(index) - 1);
            if (index < steps.size())
            {
                // Runs before the pointer is moved, so whatever it changes is already in effect
                // when the drag reads the new position.
                if (steps[index].before) steps[index].before();
                const Point at = global(Point(steps[index].x, y));
                display.setPointer(at.x, at.y, 1);
            }
            else
            {
                // Without steps the release happens at the point of the press, which makes the
                // script a plain click.
                const Point at = global(Point(steps.empty() ? fromX : steps.back().x, y));
                display.setPointer(at.x, at.y, 0);
                UController::instance().setMouseButtons(0);
            }
        };
        // The whole drag runs inside this call, which is why the script is set up before it and
        // dropped right after it. What comes back is a null manipulator that is already finished,
        // with nothing left to track.
        GManipulator* press = image()->createManipulator(nullptr, Point(fromX, y));
        timeline.step = nullptr;
        // A fatal assertion in this helper leaves only the helper; the calling test carries on.
        ASSERT_NE(press, nullptr);
        EXPECT_TRUE(press->isA("GNullManipulator"));
        EXPECT_TRUE(press->finish()) << "the press is consumed";
        press->releaseRef();
    }

    StripLane* lane = nullptr;
    PostedWindow* stripWindow = nullptr;
    ScriptTimeline timeline;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    StripPart* parts[3] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* contexts[3] = {};
};

} // namespace

TEST_F(StripTest, TheCurrentPartIsDrawnOnTopAndFoundFirst)
{
    ASSERT_TRUE(strip()->isA("MTimeView"));
    ASSERT_TRUE(image()->isTypeOf("MActiveContextImage"));
    struct Case
    {
        int current;
        std::vector<int> drawOrder; // the current one last
        int foundInOverlap;         // at 27 s all three overlap
    };
    // The parts keep their cyclic order, starting from the current one, and are drawn backwards.
    // With B current the order is B, C, A, so A is drawn first, then C, and B ends up on top.
    const Case cases[] = {{0, {2, 1, 0}, 0}, {1, {0, 2, 1}, 1}, {2, {1, 0, 2}, 2}};
    for (const Case& c : cases)
    {
        strip()->setCurrentContext(contexts[c.current]);
        // Cleared after the switch and not before it, so anything the switch itself draws is not
        // counted.
        strip()->drawn.clear();
        strip()->drawnIn.clear();
        drawStrip(URect(0, 0, 600, kStripHeight));
        ASSERT_EQ(strip()->drawn.size(), 3u) << c.current;
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(strip()->drawn[i], parts[c.drawOrder[i]]) << c.current << " " << i;
            EXPECT_EQ(strip()->drawnIn[i], trackContext) << "a part is drawn in its enclosing context";
        }
        MEvent* event = nullptr;
        MContext* context = nullptr;
        ASSERT_TRUE(strip()->findEventAt(Point(pixelOf(27.0), 5), event, context));
        EXPECT_EQ(event, parts[c.foundInOverlap]) << c.current;
        EXPECT_EQ(context, trackContext);
        EXPECT_EQ(image()->getContextAt(Point(pixelOf(27.0), 5)), contexts[c.foundInOverlap]);
    }
    // Only what the update rectangle reaches is drawn.
    strip()->drawn.clear();
    // The rectangle covers 12..18 s. A spans that whole stretch, while B begins only at 20 s and C
    // at 25 s.
    drawStrip(URect(pixelOf(12.0), 0, pixelOf(18.0), kStripHeight));
    EXPECT_EQ(strip()->drawn, (std::vector<MEvent*>{parts[0]}));
}

TEST_F(StripTest, HitsLeaveTwoPixelsFreeAndNeverFindALockedPart)
{
    URect bar;
    ASSERT_TRUE(strip()->getEventRect(parts[0], trackContext, bar));
    const int32 height = strip()->getHeight();
    EXPECT_EQ(bar, URect(pixelOf(10.0), 0, pixelOf(30.0), height - 2));
    struct Case
    {
        const char* what;
        Point point;
        MEvent* expected;
    };
    // The right and bottom edges of the bar's rectangle still count as hits. In a strip 15 pixels
    // high the bottom is 13, so row 13 finds the part and row 14 does not; likewise pixel 400, the
    // right edge of B, finds B.
    const Case cases[] = {
        {"the left edge", Point(pixelOf(10.0), 3), parts[0]},
        {"a pixel left of it", Point(pixelOf(10.0) - 1, 3), nullptr},
        {"the last row of the bar", Point(pixelOf(15.0), height - 2), parts[0]},
        {"the free rows below", Point(pixelOf(15.0), height - 1), nullptr},
        {"the right edge of B", Point(pixelOf(40.0), 3), parts[1]},
        {"after every part", Point(pixelOf(41.0), 3), nullptr},
    };
    for (const Case& c : cases)
    {
        // Both results start as non-null pointers that are never followed, so a miss passes only
        // if findEventAt itself sets them to null.
        MEvent* event = reinterpret_cast<MEvent*>(1);
        MContext* context = reinterpret_cast<MContext*>(1);
        EXPECT_EQ(strip()->findEventAt(c.point, event, context), c.expected != nullptr) << c.what;
        EXPECT_EQ(event, c.expected) << c.what;
        if (!c.expected)
        {
            EXPECT_EQ(context, nullptr) << c.what;
        }
    }

    // A current part that may not be edited is drawn, but the press goes to
    // the one beneath.
    parts[0]->setRecording(true);
    strip()->drawn.clear();
    drawStrip(URect(0, 0, 600, kStripHeight));
    EXPECT_EQ(strip()->drawn.size(), 3u);
    EXPECT_EQ(image()->getContextAt(Point(pixelOf(27.0), 5)), contexts[1]);
    EXPECT_EQ(image()->getContextAt(Point(pixelOf(15.0), 5)), nullptr) << "A alone: nothing";
    GManipulator* press = image()->createManipulator(nullptr, Point(pixelOf(15.0), 5));
    EXPECT_TRUE(press->finish());
    press->releaseRef();
    // The press on A was consumed, and A is still first only because it was so before; B did not
    // become current either.
    EXPECT_EQ(strip()->getFirstContext(), contexts[0]) << "nothing activated";
}

TEST_F(StripTest, OnlyAChangeAmongThePartsRedrawsTheStripAtOnce)
{
    struct Case
    {
        const char* what;
        MDataNode* node;
        uint32 mark;
        bool redraws;
    };
    // This node belongs to B and not to the track, so a content change here stands for edited
    // notes while the part's own bar stays as it was.
    MDataNode* inside = parts[1]->getChildNode();
    const Case cases[] = {{"a part moved or sized", trackContent, MDataNode::kChangeContent, true},
                          {"notes edited inside a part", inside, MDataNode::kChangeContent, false},
                          {"only the parts' structure", trackContent, MDataNode::kChangeStructure, false},
                          {"nothing", nullptr, 0, false}};
    for (const Case& c : cases)
    {
        if (c.node) c.node->setFlags(c.mark);
        // Reset after the mark is set, so only drawing done within rootChanged itself counts.
        strip()->draws = 0;
        strip()->rootChanged();
        EXPECT_EQ(strip()->draws > 0, c.redraws) << c.what;
        // Removes the mark again, since the next case must be judged by its own mark alone.
        if (c.node) c.node->clearFlags(c.mark);
    }
}

TEST_F(StripTest, TheTimeRangeSpansThePartsAndIsNoneWithoutContexts)
{
    // The starting values of -1 lie outside the parts, so a result that was not written would
    // show. The span runs from A's start at 10 s to B's end at 40 s, although C, which ends at 35
    // s, was added last.
    TTime start(TTimeDomain::secondsDomain, -1.0), end(TTimeDomain::secondsDomain, -1.0);
    ASSERT_TRUE(strip()->getEventsTimeRange(start, end));
    EXPECT_DOUBLE_EQ(start.seconds(), 10.0);
    EXPECT_DOUBLE_EQ(end.seconds(), 40.0);
    CmArray none;
    MActiveContextViewer empty(URect(0, 0, 100, kStripHeight), none);
    // Two different values are used, so an exchange of start and end would show as well as an
    // overwrite.
    TTime untouched(TTimeDomain::secondsDomain, -1.0), alsoUntouched(TTimeDomain::secondsDomain, -2.0);
    EXPECT_FALSE(empty.getEventsTimeRange(untouched, alsoUntouched));
    EXPECT_DOUBLE_EQ(untouched.seconds(), -1.0);
    EXPECT_DOUBLE_EQ(alsoUntouched.seconds(), -2.0);
}

TEST_F(StripTest, EndZonesAreFifteenPixelsAndStayInTheVisiblePart)
{
    // The zones include their left edge but not their right one: for A they are 100..115 and
    // 285..300, so 114 hits and 115 does not. For a part at 100..120 they are 100..115 and
    // 105..120, so 110 lies in both and 117 only in the end zone.
    struct Case
    {
        const char* what;
        double start, length;
        Point point;
        bool hit;
        bool isStart;
    };
    URect visible;
    ASSERT_TRUE(strip()->getVisibleRect(visible));
    // The last case needs a part whose end, at 75 s, lies beyond the visible area, so that its end
    // zone is moved to the visible edge.
    ASSERT_LT(visible.right, pixelOf(75.0));
    // A: 100..300 pixels. A 20-pixel part's zones overlap: there the start wins.
    const Case cases[] = {
        {"inside the start zone", 10.0, 20.0, Point(114, 5), true, true},
        {"just past it", 10.0, 20.0, Point(115, 5), false, false},
        {"inside the end zone", 10.0, 20.0, Point(285, 5), true, false},
        {"the right edge is outside", 10.0, 20.0, Point(300, 5), false, false},
        {"below the bar", 10.0, 20.0, Point(290, strip()->getHeight() - 1), false, false},
        {"the overlap of a 20-pixel part", 10.0, 2.0, Point(110, 5), true, true},
        {"the end zone beyond the overlap", 10.0, 2.0, Point(117, 5), true, false},
        {"a part begun before the visible start", -5.0, 20.0, Point(visible.left + 5, 5), true, true},
        {"its start is not where it lies", -5.0, 20.0, Point(-45, 5), false, false},
        {"a part ending after the visible end", 55.0, 20.0, Point(visible.right - 5, 5), true, false},
    };
    for (const Case& c : cases)
    {
        parts[0]->start = c.start;
        parts[0]->length = c.length;
        // The start and length were written straight into the part, so the context has to take up
        // the new values before the zones are worked out.
        contexts[0]->refresh();
        URect startZone, endZone;
        // Starts as the opposite of the expected answer, so a hit that leaves it unwritten fails
        // the check below.
        bool isStart = !c.isStart;
        EXPECT_EQ(image()->hitBorder(contexts[0], c.point, &startZone, &endZone, &isStart), c.hit) << c.what;
        if (c.hit)
        {
            EXPECT_EQ(isStart, c.isStart) << c.what;
            EXPECT_EQ(startZone.getWidth(), 15) << c.what;
            EXPECT_EQ(endZone.getWidth(), 15) << c.what;
        }
    }
    parts[0]->start = 10.0;
    parts[0]->length = 20.0;
    parts[0]->setLockFlag(MEvent::kSizeLocked, true);
    EXPECT_FALSE(image()->hitBorder(contexts[0], Point(105, 5), nullptr, nullptr, nullptr)) << "no zones";
}

TEST_F(StripTest, TheCursorShowsTheZonesOverAPart)
{
    const struct
    {
        Point point;
        bool answers;
        int32 cursor;
    } cases[] = {{Point(105, 5), true, 6}, {Point(150, 5), true, 4}, {Point(pixelOf(50.0), 5), false, 0}};
    for (const auto& c : cases)
    {
        // Clears the cursor, so the one set by the case before cannot pass for this answer.
        UController::instance().setCursor(nullptr, nullptr);
        EXPECT_EQ(image()->updateCursor(c.point), c.answers) << c.point.x;
        if (c.answers)
        {
            UCursor* expected = UCursor::getCursor(c.cursor);
            EXPECT_EQ(UController::instance().getCursor(), expected) << c.point.x;
            // getCursor hands out a reference, which has to be given back after the comparison.
            expected->releaseRef();
        }
    }
    EXPECT_FALSE(image()->canSizeEdge(parts[0], 1));
}

TEST_F(StripTest, AClickActivatesThePartAndADoubleClickLeavesTheEditModeInstead)
{
    // A single click in the middle of B (where A does not lie).
    UController::instance().setDoubleClickState(0);
    // At 37 s B lies alone, since A ends at 30 s and C at 35 s. Making a part current is not an
    // edit, so no undo step appears.
    GManipulator* press = image()->createManipulator(nullptr, Point(pixelOf(37.0), 5));
    EXPECT_TRUE(press->finish());
    press->releaseRef();
    EXPECT_EQ(strip()->getFirstContext(), contexts[1]);
    EXPECT_EQ(undoSteps(), 0);

    // A double click on C posts the message and activates nothing.
    UController::instance().setDoubleClickState(2);
    press = image()->createManipulator(nullptr, Point(pixelOf(33.0), 5));
    EXPECT_TRUE(press->finish());
    press->releaseRef();
    // The message is posted and not sent directly, so it has to be delivered before the window's
    // list is looked at.
    FMessenger::instance()->deliverMessages();
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(strip()->getFirstContext(), contexts[1]);
    ASSERT_EQ(stripWindow->posted.size(), 1u);
    EXPECT_EQ(stripWindow->posted[0].state, 0);
    EXPECT_EQ(stripWindow->posted[0].tracks, 1);
    // The message names the track that contains the parts, not the part that was clicked.
    EXPECT_EQ(stripWindow->posted[0].first, track);

    // Beside every part: nothing, but the press is taken.
    UController::instance().setDoubleClickState(0);
    press = image()->createManipulator(nullptr, Point(pixelOf(50.0), 5));
    EXPECT_TRUE(press->isA("GNullManipulator"));
    EXPECT_TRUE(press->finish());
    press->releaseRef();
    EXPECT_EQ(strip()->getFirstContext(), contexts[1]);
}

TEST_F(StripTest, DraggingAnEndSizesThePartLiveAndRecordsOneSizePart)
{
    // A's end zone is 285..300; grabbed 5 pixels before the end.
    std::vector<double> ends;
    std::vector<bool> marks;
    // The distance between the pointer and the end at the press, 5 pixels or 0.5 s, is kept
    // throughout. A pointer at 325 puts the end at pixel 330, which is 33 s, and one at 345 puts
    // it at 35 s.
    drag(295, 5, {{325}, {345}},
         [&](int)
         {
             ends.push_back(parts[0]->start + parts[0]->length);
             marks.push_back(liveMark());
         });
    EXPECT_EQ(ends, (std::vector<double>{33.0, 35.0})) << "the part follows the pointer while it is held";
    EXPECT_EQ(marks, (std::vector<bool>{true, true}));
    EXPECT_FALSE(liveMark());
    EXPECT_DOUBLE_EQ(parts[0]->start, 10.0);
    EXPECT_DOUBLE_EQ(parts[0]->length, 25.0);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lastTitle(), "Size Part");
    // The two live changes form one step, so a single undo goes straight back to 20 s and not to
    // the 23 s in between.
    ASSERT_TRUE(root->history->undo());
    EXPECT_DOUBLE_EQ(parts[0]->length, 20.0);
    ASSERT_TRUE(root->history->redo());
    EXPECT_DOUBLE_EQ(parts[0]->length, 25.0);
}

TEST_F(StripTest, DraggingTheStartKeepsTheEnd)
{
    // The start is grabbed 5 pixels to its right, so the last pointer position of 75 puts it at
    // pixel 70, which is 7 s. The length grows to 23 s to hold the end at 30 s.
    drag(105, 5, {{90}, {75}});
    EXPECT_DOUBLE_EQ(parts[0]->start, 7.0);
    EXPECT_DOUBLE_EQ(parts[0]->start + parts[0]->length, 30.0);
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(root->history->undo());
    EXPECT_DOUBLE_EQ(parts[0]->start, 10.0);
    EXPECT_DOUBLE_EQ(parts[0]->length, 20.0);
}

TEST_F(StripTest, ADragRecordsNothingUnlessThePartEndsUpChanged)
{
    struct Case
    {
        const char* what;
        std::vector<DragStep> steps;
    };
    // What counts is the final state and not whether there was movement: in the last case the end
    // goes to 34.5 s and returns to 30 s. The cases share one part and one history, so each must
    // leave both as it found them.
    const Case cases[] = {{"a release without moving", {}},
                          {"moving on the spot", {{295}, {295}}},
                          {"out and back again", {{340}, {295}}}};
    for (const Case& c : cases)
    {
        drag(295, 5, c.steps);
        EXPECT_DOUBLE_EQ(parts[0]->length, 20.0) << c.what;
        EXPECT_EQ(undoSteps(), 0) << c.what;
        EXPECT_FALSE(liveMark()) << c.what;
    }
}

TEST_F(StripTest, TheEndStaysAtItsLimitWhileThePointerMovesOn)
{
    parts[0]->limited = true;
    // The start may lie in 0..29 s and the end in 10.5..32 s. The pointer at 315 reaches 32 s
    // exactly; 340 and 500 would give 34.5 s and 50.5 s and are held at 32 s.
    parts[0]->limits[0] = 0.0;
    parts[0]->limits[1] = 29.0;
    parts[0]->limits[2] = 10.5;
    parts[0]->limits[3] = 32.0;
    std::vector<double> ends;
    drag(295, 5, {{315}, {340}, {500}}, [&](int) { ends.push_back(parts[0]->start + parts[0]->length); });
    EXPECT_EQ(ends, (std::vector<double>{32.0, 32.0, 32.0}));
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(root->history->undo());
    EXPECT_DOUBLE_EQ(parts[0]->length, 20.0);
}

TEST_F(StripTest, APartThatLeavesTheDocumentDuringTheDragIsNotRecorded)
{
    // Keeps the part alive while it is out of the tree, because the test still needs the pointer
    // to put it back.
    parts[0]->retain();
    drag(295, 5,
         {{320},
          {340, 0,
           [&]
           {
               // By now the first step has already sized the part to an end at 32.5 s, so this is
               // a real change that must still leave no undo step.
               MAccessor* accessor = trackContent->createAccessor(MAccessor::kWrite);
               accessor->remove(parts[0]);
               accessor->release();
           }}});
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(liveMark());
    insert(trackContent, parts[0]);
}

TEST_F(StripTest, AWindowThatClosesDuringTheDragEndsItAndClearsTheMark)
{
    std::vector<bool> marks;
    RecordingStrip* view = strip();
    // Closing the window drops the strip, but the script still converts its points through it and
    // the checks below read it, so the test holds a reference.
    view->retain();
    drag(295, 5,
         {{320},
          {340, 0,
           [&]
           {
               // Read before the window closes, to prove that a live change was under way when the
               // editor went.
               marks.push_back(liveMark());
               // The editor goes: its window closes and the fixture lets go of it.
               UWindow* closing = window;
               // The fixture's pointer is cleared before closing, so neither the close nor
               // TearDown can come back to this window through it.
               window = nullptr;
               closing->close();
               closing->releaseRef();
           }},
          {360}});
    EXPECT_EQ(marks, (std::vector<bool>{true}));
    EXPECT_FALSE(liveMark());
    // The pointer at 320 put the end at 32.5 s, which makes 22.5 s from the start at 10 s. The
    // positions 340 and 360, placed after the close, have no effect.
    EXPECT_DOUBLE_EQ(parts[0]->length, 22.5) << "the change up to then stays";
    EXPECT_EQ(undoSteps(), 1) << "and can be undone";
    // The one reference left is the test's own from the retain above.
    EXPECT_EQ(view->getRefCount(), 1) << "the drag let go of the view";
    view->releaseRef();
}

TEST_F(StripTest, DraggingPastTheVisibleEdgeScrollsTheEndIntoView)
{
    URect visible;
    ASSERT_TRUE(strip()->getVisibleRect(visible));
    const int32 before = scrollPosition();
    // The same position is given twice to keep the pointer beyond the edge for more passes.
    // Positions are in the view's coordinates and become global only when a step is placed, so the
    // second one takes account of any scrolling so far.
    drag(295, 5, {{visible.right + 30}, {visible.right + 30}});
    EXPECT_GT(scrollPosition(), before) << "the strip scrolled";
    URect now;
    ASSERT_TRUE(strip()->getVisibleRect(now));
    // Worked out in the view's coordinates, like both visible rectangles, so it can be compared
    // with the area seen before the drag and the one seen after it.
    const int32 end = pixelOf(parts[0]->start + parts[0]->length);
    EXPECT_GT(end, visible.right) << "the end went on past the first view";
    EXPECT_TRUE(end >= now.left && end < now.right) << "and the view followed it";
    EXPECT_EQ(undoSteps(), 1);
}
