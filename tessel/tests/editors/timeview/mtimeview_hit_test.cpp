// The event time view's hit tests and rectangle queries: overlapping events
// in plain and sorted order, contexts the unit does not let the user edit,
// the objects in a rectangle, the seam the manipulators call through the
// time view, and the selection's bounds that a change invalidates.
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"

using namespace MTimeViewTesting;
using Veltraxon::Rect;

namespace
{

class TimeViewHitTest : public MTimeViewTest
{
protected:
    void TearDown() override
    {
        view()->setTool(nullptr);
        MTimeViewTest::TearDown();
    }

    MEvent* hitAt(Point point, MContext** context = nullptr)
    {
        MEvent* event = nullptr;
        MContext* found = nullptr;
        const bool hit = view()->findEventAt(point, event, found);
        EXPECT_EQ(hit, event != nullptr);
        if (context) *context = found;
        return event;
    }

    // A second part (30..40 s) in the same track, with a context of its own
    // that the view shows behind the first.
    MEditContext* addSecondPart()
    {
        secondContent = new MListNode(u"Second");
        secondPart = new ViewPart(secondContent);
        secondPart->start = 30.0;
        secondPart->length = 10.0;
        insertEvent(trackContent, secondPart);
        secondContent->setRoot(root);
        secondContext = new MEditContext(*trackContext, secondPart);
        view()->addContext(secondContext);
        return secondContext;
    }
    void TearDownSecond()
    {
        if (secondContext) secondContext->releaseRef();
        if (secondContent) secondContent->releaseRef();
    }

    MListNode* secondContent = nullptr;
    ViewPart* secondPart = nullptr;
    MEditContext* secondContext = nullptr;
};

} // namespace

TEST_F(TimeViewHitTest, OfOverlappingEventsTheLaterInTimeOrTheLastInSortOrderIsHit)
{
    // Both cover column 135 (part-local 3.5 s) in row 0.
    RowEvent* early = addEvent(2.0, 3.0);
    RowEvent* late = addEvent(3.0, 3.0);
    early->secondary = 9; // sorts behind the later one
    struct Case
    {
        uint32 mode;
        MEvent* expected;
    };
    for (const Case& c : {Case{0, late}, Case{MTimeView::kSortedMode, early}})
    {
        view()->setViewerFlag(MTimeView::kSortedMode, c.mode != 0);
        MContext* context = nullptr;
        EXPECT_EQ(hitAt(Point(135, 15), &context), c.expected) << c.mode;
        EXPECT_EQ(context, partContext);
        EXPECT_EQ(view()->findObjectAt(Point(135, 15)), c.expected);
    }
    // Edges count; a point beside every bar hits nothing.
    view()->setViewerFlag(MTimeView::kSortedMode, false);
    EXPECT_EQ(hitAt(Point(120, 10)), early);
    EXPECT_EQ(hitAt(Point(160, 26)), late);
    EXPECT_EQ(hitAt(Point(135, 27)), nullptr);
    EXPECT_EQ(hitAt(Point(161, 15)), nullptr);
    EXPECT_EQ(view()->findObjectAt(Point(161, 15)), nullptr);
}

TEST_F(TimeViewHitTest, ANonEditableContextIsHitOnlyWithTheSelectTool)
{
    addSecondPart();
    auto* event = new RowEvent(1.0, 2.0); // 31..33 s: columns 310..330
    insertEvent(secondContent, event);
    view()->setEditActiveContextOnly(true);
    ASSERT_FALSE(view()->isContextEditable(secondContext));
    EXPECT_EQ(hitAt(Point(320, 15)), nullptr);
    auto* draw = new GDrawTool(view());
    view()->setTool(draw);
    draw->releaseRef();
    EXPECT_EQ(hitAt(Point(320, 15)), nullptr);
    auto* select = new GSelectTool;
    view()->setTool(select);
    select->releaseRef();
    MContext* context = nullptr;
    EXPECT_EQ(hitAt(Point(320, 15), &context), event);
    EXPECT_EQ(context, secondContext);
    // Every context is editable again once the flag is clear.
    view()->setTool(nullptr);
    view()->setEditActiveContextOnly(false);
    EXPECT_EQ(hitAt(Point(320, 15)), event);
    view()->removeContext(secondContext);
    TearDownSecond();
}

TEST_F(TimeViewHitTest, EventsThatCannotBeEditedAreNeitherHitNorCollected)
{
    RowEvent* plain = addEvent(1.0, 2.0);
    RowEvent* recording = addEvent(4.0, 2.0);
    recording->setRecording(true); // not editable while recording
    ASSERT_FALSE(recording->isEditable());
    EXPECT_EQ(hitAt(Point(150, 15)), nullptr);
    CmLinkedList found;
    EXPECT_TRUE(view()->findObjectsInRect(Rect(100, 0, 200, 100), found));
    EXPECT_EQ(found.count(), 1);
    EXPECT_TRUE(found.containsIdentical(plain));
    recording->setRecording(false);
}

TEST_F(TimeViewHitTest, TheRectangleQueryTakesWhatOverlapsWithTouchingEdges)
{
    RowEvent* first = addEvent(1.0, 1.0, 0);  // 110..120, rows 10..26
    RowEvent* second = addEvent(3.0, 1.0, 1); // 130..140, rows 30..46
    addEvent(6.0, 1.0, 0);                    // 160..170
    struct Case
    {
        Rect rect;
        std::vector<MEvent*> expected;
    };
    const Case cases[] = {
        {Rect(120, 0, 130, 100), {first, second}}, // touches both
        {Rect(121, 0, 129, 100), {}},
        {Rect(100, 27, 200, 29), {}}, // between the rows
        {Rect(100, 27, 200, 30), {second}},
    };
    for (const Case& c : cases)
    {
        CmLinkedList found;
        EXPECT_EQ(view()->findObjectsInRect(c.rect, found), !c.expected.empty()) << c.rect.left;
        EXPECT_EQ(found.count(), static_cast<int32>(c.expected.size())) << c.rect.left << " " << c.rect.top;
        for (MEvent* event : c.expected)
            EXPECT_TRUE(found.containsIdentical(event));
    }
}

TEST_F(TimeViewHitTest, TheTimeViewSeamAnswersFromTheContexts)
{
    RowEvent* a = addEvent(1.0, 2.0);
    RowEvent* b = addEvent(5.0, 1.0);
    PTimeView* base = view();
    EXPECT_EQ(base->getContext(a), partContext);
    double start = 0.0, end = 0.0;
    EXPECT_FALSE(base->getSelectionTimeRange(start, end)); // nothing selected
    GSelection* selection = view()->getSelection();
    ASSERT_NE(selection, nullptr);
    selection->add(a);
    selection->add(b);
    ASSERT_TRUE(base->getSelectionTimeRange(start, end));
    EXPECT_DOUBLE_EQ(start, 11.0);
    EXPECT_DOUBLE_EQ(end, 16.0);
    double nearest = -1.0;
    ASSERT_TRUE(base->findNearestEventEdge(nearest, 14.2, false));
    EXPECT_DOUBLE_EQ(nearest, 15.0);
    // Skipping the selected events (by their flags) leaves nothing to snap to.
    a->setSelected(true);
    b->setSelected(true);
    EXPECT_FALSE(base->findNearestEventEdge(nearest, 14.2, true));
    EXPECT_EQ(base->getSizingMode(), 0);
    view()->setSelectToolOption(1);
    EXPECT_EQ(base->getSizingMode(), 1);
    a->setSelected(false);
    b->setSelected(false);
    selection->removeAll();
    URect rect;
    EXPECT_TRUE(view()->getObjectRect(a, rect));
    EXPECT_EQ(rect, URect(110, 10, 130, 26));
}

TEST_F(TimeViewHitTest, ASelectionChangeInvalidatesTheSelectedBoundsOnly)
{
    RowEvent* a = addEvent(1.0, 2.0, 0); // 110..130
    addEvent(10.0, 2.0, 2);              // 200..220, not selected
    GSelection* selection = view()->getSelection();
    a->setSelected(true);
    URect bounds;
    ASSERT_TRUE(view()->getSelectionRect(selection, bounds));
    EXPECT_EQ(bounds, URect(110, 10, 130, 26));
    view()->invalidations = 0;
    view()->selectionWillChange(selection);
    EXPECT_EQ(view()->invalidations, 1);
    EXPECT_TRUE(view()->hasViewerFlag(PTimeView::kSelectionShown));
    a->setSelected(false);
    // Nothing selected: no bounds, nothing to invalidate.
    view()->invalidations = 0;
    view()->selectionChanged(selection);
    EXPECT_FALSE(view()->getSelectionRect(selection, bounds));
    EXPECT_EQ(view()->invalidations, 0);
}

TEST_F(TimeViewHitTest, TheImageHearsThePointerFirstFromItsArrivalToItsDeparture)
{
    auto* image = static_cast<TestImage*>(view()->getViewImage());
    // The arrival counts as a move, so that a handle under it shows its
    // cursor at once.
    view()->onMouseEnter(Point(120, 15));
    ASSERT_EQ(image->moves.size(), 1u);
    EXPECT_EQ(image->moves[0], Point(120, 15));
    // A move the image keeps is handled without the viewer.
    image->takesMoves = true;
    EXPECT_TRUE(view()->onMouseMove(Point(121, 15)));
    EXPECT_EQ(image->moves.size(), 2u);
    // One it leaves: a row inside another viewer leaves it to that viewer.
    image->takesMoves = false;
    view()->setViewerFlag(MTimeView::kSubView, true);
    EXPECT_FALSE(view()->onMouseMove(Point(122, 15)));
    view()->setViewerFlag(MTimeView::kSubView, false);
    EXPECT_EQ(image->moves.size(), 3u);
    view()->onMouseLeave(Point(-1, -1));
    EXPECT_EQ(image->exits, 1);
}
