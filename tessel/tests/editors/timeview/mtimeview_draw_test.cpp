// The event time view's drawing: the update rectangle and its margins, the
// background, the named colours, the muted look outside a MIDI part's
// borders (with every event flag as it was), the sorted and step orders and
// the list of drawn rectangles that overlap shading reads.
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "gui/schemes/uscheme.h"

using namespace MTimeViewTesting;
using Veltraxon::Rect;

namespace
{

class TimeViewDrawTest : public MTimeViewTest
{
};

bool timeViewDrawTestDrew(const TestEventView& view, MEvent* event)
{
    for (const auto& drawing : view.drawings)
        if (drawing.event == event) return true;
    return false;
}

} // namespace

TEST_F(TimeViewDrawTest, AZeroWidthUpdateDrawsOneColumnOfBackground)
{
    // Column 105 lies between the grid lines.
    const Platform::Image picture = drawPicture(Rect(105, 0, 105, 100));
    const uint32 background = UScheme::getDefault()->getBrush(22).getColor().getRGB();
    EXPECT_EQ(colourAt(picture, Point(105, 50)), background);
    EXPECT_EQ(colourAt(picture, Point(106, 50)), 0u);
    EXPECT_EQ(colourAt(picture, Point(104, 50)), 0u);
}

TEST_F(TimeViewDrawTest, TheBackgroundIsSchemeColour22UnderTheEvents)
{
    ViewEvent* event = addEvent(2.0, 1.0); // 12..13 s: columns 120..130
    const Platform::Image picture = drawPicture(Rect(0, 0, 300, 100));
    const uint32 background = UScheme::getDefault()->getBrush(22).getColor().getRGB();
    EXPECT_EQ(colourAt(picture, Point(110, 15)), background);
    EXPECT_EQ(colourAt(picture, Point(125, 15)), kPlainColour);
    EXPECT_EQ(colourAt(picture, Point(125, 40)), background);
    EXPECT_TRUE(timeViewDrawTestDrew(*view(), event));
}

TEST_F(TimeViewDrawTest, EventsJustOutsideTheUpdateAreDrawnWithinTheMargins)
{
    int32 left = 0, right = 0;
    ASSERT_TRUE(view()->getDrawMargins(left, right));
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 11);
    // The update covers columns 200..300; at 10 pixels a second an event's
    // columns are 100 + 10 x its part-local seconds.
    struct Case
    {
        double start;
        double length;
        bool drawn;
    };
    const Case cases[] = {
        {8.0, 1.0, true},   // ends at 190: on the left margin
        {7.8, 1.0, false},  // ends at 188
        {21.1, 1.0, true},  // starts at 311: on the right margin
        {21.3, 1.0, false}, // starts at 313
        {10.0, 1.0, true},  // inside
    };
    std::vector<MEvent*> events;
    for (const Case& c : cases)
        events.push_back(addEvent(c.start, c.length));
    part->length = 100.0;
    partContext->refresh();
    drawPicture(Rect(200, 0, 300, 100));
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(timeViewDrawTestDrew(*view(), events[i]), cases[i].drawn) << cases[i].start;
}

TEST(TimeViewColors, NamedColoursFallBackToTheSchemeIndices)
{
    struct Case
    {
        MTimeView::NamedColor which;
        int32 fallback;
    };
    for (const Case& c : {Case{MTimeView::kMutedPenColor, 7}, Case{MTimeView::kMutedBackColor, 6},
                          Case{MTimeView::kSelectionColor, 12}, Case{MTimeView::kSelectionMuteColor, 13}})
        EXPECT_EQ(MTimeView::getNamedColor(c.which).getRGB(), UColor(c.fallback).getRGB()) << c.fallback;
}

TEST_F(TimeViewDrawTest, TheViewAnswersItsSelectionColours)
{
    EXPECT_EQ(view()->getSelectionColor().getRGB(), UColor(12).getRGB());
    EXPECT_EQ(view()->getSelectionMuteColor().getRGB(), UColor(13).getRGB());
}

// The part lies at 10..20 s, part-local 0..10.
TEST_F(TimeViewDrawTest, InAMidiPartEventsOutsideTheBordersLookMutedAndKeepTheirFlags)
{
    makeMidiTrack();
    part->length = 10.0;
    struct Case
    {
        double start;
        double length;
        bool muted; // its own flag
        bool mutedLook;
    };
    const Case cases[] = {
        {-2.0, 1.0, false, true},     // before the part start
        {-1.0, 3.0, false, true},     // starts before, reaches in
        {-0.00005, 1.0, false, false}, // within the tolerance of the start
        {0.0, 1.0, false, false},     // exactly at the start
        {8.0, 5.0, false, false},     // reaches past the end
        {9.99995, 1.0, false, true},  // within the tolerance of the end
        {10.0, 1.0, false, true},     // at the end
        {12.0, 1.0, false, true},     // after the end
        {12.0, 1.0, true, false},     // after the end but muted already: its own look
        {3.0, 1.0, true, false},      // muted inside
    };
    std::vector<MEvent*> events;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        MEvent* event = addEvent(cases[i].start, cases[i].length, static_cast<int32>(i % 4));
        event->setMuted(cases[i].muted);
        events.push_back(event);
    }
    std::vector<uint32> flagsBefore;
    for (MEvent* event : events)
        flagsBefore.push_back(event->getFlags());
    drawPicture(Rect(0, 0, 400, 100));
    ASSERT_EQ(view()->drawings.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        const TestEventView::Drawing* found = nullptr;
        for (const auto& each : view()->drawings)
            if (each.event == events[i]) found = &each;
        ASSERT_NE(found, nullptr) << cases[i].start;
        const TestEventView::Drawing& drawing = *found;
        EXPECT_EQ(drawing.mutedLook, cases[i].mutedLook) << cases[i].start;
        // The event's own flag is not touched while it is drawn.
        EXPECT_EQ(drawing.mutedFlag, cases[i].muted) << cases[i].start;
        EXPECT_EQ(events[i]->getFlags(), flagsBefore[i]) << cases[i].start;
    }
    // After the drawing no event is marked for the muted look any more.
    for (MEvent* event : events)
        EXPECT_FALSE(view()->drawsMutedLook(event));
}

TEST_F(TimeViewDrawTest, TheMutedLookIsInThePictureAndNotInTheDocument)
{
    makeMidiTrack();
    RowEvent* before = addEvent(-3.0, 2.0, 0); // 70..90
    RowEvent* inside = addEvent(2.0, 2.0, 1);  // 120..140
    RowEvent* after = addEvent(11.0, 2.0, 2);  // 210..230
    const Platform::Image picture = drawPicture(Rect(0, 0, 300, 100));
    EXPECT_EQ(colourAt(picture, Point(80, 15)), kMutedColour);
    EXPECT_EQ(colourAt(picture, Point(130, 35)), kPlainColour);
    EXPECT_EQ(colourAt(picture, Point(220, 55)), kMutedColour);
    for (MEvent* event : {static_cast<MEvent*>(before), static_cast<MEvent*>(inside), static_cast<MEvent*>(after)})
        EXPECT_FALSE(event->isMuted());
}

TEST_F(TimeViewDrawTest, NoMutedLookWithoutPartBordersOrInSortedAndStepOrder)
{
    addEvent(-3.0, 2.0);
    addEvent(12.0, 1.0);
    struct Case
    {
        bool midi;
        uint32 mode;
    };
    for (const Case& c : {Case{false, 0}, Case{true, MTimeView::kSortedMode}, Case{true, MTimeView::kStepMode}})
    {
        if (c.midi) makeMidiTrack();
        view()->setViewerFlag(MTimeView::kSortedMode | MTimeView::kStepMode, false);
        view()->setViewerFlag(c.mode, c.mode != 0);
        drawPicture(Rect(0, 0, 400, 100));
        ASSERT_EQ(view()->drawings.size(), 2u) << c.mode;
        for (const auto& drawing : view()->drawings)
            EXPECT_FALSE(drawing.mutedLook) << c.mode;
    }
}

TEST_F(TimeViewDrawTest, SortedOrderDrawsByRowThenSecondaryPosition)
{
    RowEvent* lowLate = addEvent(5.0, 1.0, 0);
    RowEvent* high = addEvent(1.0, 1.0, 2);
    RowEvent* lowEarly = addEvent(2.0, 1.0, 0);
    lowEarly->secondary = 5; // behind the later one of its row
    view()->setViewerFlag(MTimeView::kSortedMode, true);
    drawPicture(Rect(0, 0, 400, 100));
    ASSERT_EQ(view()->drawings.size(), 3u);
    EXPECT_EQ(view()->drawings[0].event, lowLate);
    EXPECT_EQ(view()->drawings[1].event, lowEarly);
    EXPECT_EQ(view()->drawings[2].event, high);
}

TEST_F(TimeViewDrawTest, StepOrderDrawsAnEventWhoseSuccessorStartsInTheUpdate)
{
    // Update at 250..300 (part-local 15..20 with margins 14..21.1).
    RowEvent* early = addEvent(1.0, 1.0);     // successor at 3: left out
    RowEvent* reaching = addEvent(3.0, 1.0);  // successor at 16: drawn
    RowEvent* inside = addEvent(16.0, 1.0);   // drawn
    RowEvent* last = addEvent(25.0, 1.0);     // no successor: drawn, and the walk ends
    RowEvent* beyond = addEvent(40.0, 1.0);   // not reached
    part->length = 100.0;
    partContext->refresh();
    view()->setViewerFlag(MTimeView::kStepMode, true);
    drawPicture(Rect(250, 0, 300, 100));
    EXPECT_FALSE(timeViewDrawTestDrew(*view(), early));
    EXPECT_TRUE(timeViewDrawTestDrew(*view(), reaching));
    EXPECT_TRUE(timeViewDrawTestDrew(*view(), inside));
    EXPECT_TRUE(timeViewDrawTestDrew(*view(), last));
    EXPECT_FALSE(timeViewDrawTestDrew(*view(), beyond));
}

TEST_F(TimeViewDrawTest, OverlapMarkingListsTheRectanglesDrawnBeforeInTheContext)
{
    addEvent(1.0, 1.0);
    addEvent(2.0, 1.0);
    addEvent(3.0, 1.0);
    drawPicture(Rect(0, 0, 400, 100));
    ASSERT_EQ(view()->drawings.size(), 3u);
    EXPECT_EQ(view()->drawings[0].overlapRectsBefore, -1); // not enabled
    view()->enableOverlapMarking(true);
    ASSERT_NE(view()->getOverlapRects(), nullptr);
    drawPicture(Rect(0, 0, 400, 100));
    ASSERT_EQ(view()->drawings.size(), 3u);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(view()->drawings[size_t(i)].overlapRectsBefore, i);
    // Emptied after the context: a second drawing starts from nothing again.
    EXPECT_EQ(view()->getOverlapRects()->count(), 0);
}

TEST_F(TimeViewDrawTest, TheBaseSchemeWantsOverlapMarking)
{
    view()->enableOverlapMarking(false);
    EXPECT_NE(view()->getOverlapRects(), nullptr);
}

TEST_F(TimeViewDrawTest, ThroughTheRealImageTheMutedLookFillsWithTheMutedBackground)
{
    makeMidiTrack();
    view()->setViewImage(new MEventImage(view()));
    RowEvent* before = addEvent(-4.0, 3.0, 0); // 60..90
    RowEvent* inside = addEvent(2.0, 3.0, 1);  // 120..150
    const uint32 flagsBefore = before->getFlags();
    const uint32 flagsInside = inside->getFlags();
    const Platform::Image picture = drawPicture(Rect(0, 0, 300, 100));
    const uint32 mutedBack = MTimeView::getNamedColor(MTimeView::kMutedBackColor).getRGB();
    EXPECT_EQ(colourAt(picture, Point(80, 18)), mutedBack);
    EXPECT_NE(colourAt(picture, Point(140, 38)), mutedBack);
    EXPECT_EQ(before->getFlags(), flagsBefore);
    EXPECT_EQ(inside->getFlags(), flagsInside);
    EXPECT_FALSE(before->isMuted());
}
