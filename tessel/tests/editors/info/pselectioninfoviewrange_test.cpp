// The editors' info line shows the range selection as its shown object: the
// start-up installs the range selection's own line as the view a shown
// object makes, so a range selection brings its time and row boxes into the
// line and any other object the message.

#include "../timeview/eventviewtesting.h"
#include "base/object/finitializer.h"
#include "editors/info/pselectioninfoview.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionview.h"
#include "gui/views/uscale.h"

#include <gtest/gtest.h>

using namespace EventViewTesting;

namespace
{

class SelectionInfoRangeTest : public EventViewTest
{
};

TEST_F(SelectionInfoRangeTest, AShownRangeSelectionBringsItsOwnLine)
{
    FInitializer::runAll();
    ASSERT_EQ(PSelectionInfoView::getObjectViewMaker(), &PRangeSelectionView::createForObject);
    UScale rows{1.0, 0.1, 10.0};
    rows.setCellSize(10);
    rows.setRowCount(8);
    auto* range = new PRangeSelection(eventView(), &rows);
    range->setRange(seconds(10.0), seconds(20.0));
    auto* line = new PSelectionInfoView(URect(0, 0, 500, 28));
    window->addView(line);

    line->showObject(range, seconds(0.0), false);
    ASSERT_NE(line->getHostedView(), nullptr);
    ASSERT_TRUE(line->getHostedView()->isA("PRangeSelectionView"));
    auto* boxes = static_cast<PRangeSelectionView*>(line->getHostedView());
    EXPECT_EQ(boxes->getSelection(), range);
    EXPECT_EQ(boxes->getFrameRect(), line->getContentRect());
    EXPECT_NEAR(boxes->getStartValue()->getTime().seconds(), 10.0, 1e-9);
    EXPECT_TRUE(line->getMessage().isEmpty());

    ViewEvent other(0.0, 1.0);
    other.retain(); // never released to zero on the stack
    line->showObject(&other, seconds(0.0), false);
    Veltraxon::String text(line->getMessage());
    text.toMultiByte();
    EXPECT_STREQ(text.text8(), "No Object Selected");

    window->removeView(line);
    line->releaseRef();
    range->releaseRef();
}

} // namespace
