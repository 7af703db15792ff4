// The finder view's search thread: what the GUI hears of a threaded search
// and when, Stop from the GUI thread while the search thread walks, and the
// location messages. Runs under ThreadSanitizer as well.

#include "findertesting.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/utextbutton.h"
#include "gui/views/umatrixview.h"

#include <gtest/gtest.h>

using FinderTesting::HoldingFilter;
using FinderTesting::TextFinder;

namespace
{

class FinderThreadTest : public testing::Test
{
protected:
    FinderTesting::HeadlessScope headless;
};

} // namespace

TEST_F(FinderThreadTest, TheGuiHearsOfAThreadedSearchOnlyThroughMessagesAndStopKeepsTheResults)
{
    auto* filter = new HoldingFilter(5);
    auto* finder = new TextFinder(20, filter);
    filter->finder = finder;
    finder->setThreaded(true);
    auto* view = new UFinderView(URect(0, 0, 600, 400), finder, UFinderView::kLocationLine);
    ASSERT_NE(view->getMatrix(), nullptr);
    ASSERT_NE(view->getLocationLabel(), nullptr);

    UFinderView::press(view->getStartButton());
    EXPECT_TRUE(view->isSearchRunning());
    EXPECT_FALSE(view->getStartButton()->isEnabled());
    EXPECT_TRUE(view->getStopButton()->isEnabled());
    FinderTesting::waitUntilHeld(*filter);
    // Four results so far, and nothing delivered: the matrix still shows none.
    EXPECT_EQ(finder->countResults(), 4);
    EXPECT_EQ(view->getMatrix()->getRowCount(), 0);
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "");
    // A second Start while the search runs starts nothing.
    view->getStartButton()->getValue()->editValue(1);

    UFinderView::press(view->getStopButton());
    FinderTesting::waitForSearchEnd(*view);
    EXPECT_EQ(finder->countResults(), 5) << "the held candidate was the last";
    EXPECT_EQ(view->getMatrix()->getRowCount(), 5);
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "5 file(s) found");
    EXPECT_TRUE(view->getStartButton()->isEnabled());
    EXPECT_FALSE(view->getStopButton()->isEnabled());
    EXPECT_EQ(filter->prepared, "-+");
    EXPECT_EQ(filter->candidates.load(), 5);

    // Again, to its end: the old results are cleared first.
    filter->holdAt = -1;
    filter->candidates = 0;
    UFinderView::press(view->getStartButton());
    FinderTesting::waitForSearchEnd(*view);
    EXPECT_EQ(finder->countResults(), 20);
    EXPECT_EQ(view->getMatrix()->getRowCount(), 20);
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "20 file(s) found");

    view->release();
    finder->release();
}

// The GUI thread draws rows while the search thread adds results: the row
// walk holds the results lock, so neither sees a half-linked list.
TEST_F(FinderThreadTest, RowWalksOnTheGuiThreadWhileTheSearchAdds)
{
    auto* filter = new HoldingFilter(-1);
    auto* finder = new TextFinder(60, filter);
    filter->finder = finder;
    finder->setThreaded(true);
    auto* view = new UFinderView(URect(0, 0, 600, 400), finder, 0);
    auto* definition = static_cast<UFinderDef*>(view->getMatrix()->getDefinition());
    UFinderView::press(view->getStartButton());
    int32 walks = 0;
    while (view->isSearchRunning())
    {
        definition->beginDraw();
        const int32 rows = finder->countResults();
        for (int32 row = 0; row < rows; ++row)
        {
            Veltraxon::String text;
            // Rows the matrix has not been told of yet may already be there.
            definition->getRowText(row, text);
            definition->nextDrawRow();
        }
        definition->endDraw();
        ++walks;
        UFinderView::serveEvents(true);
    }
    EXPECT_GT(walks, 0);
    EXPECT_EQ(finder->countResults(), 60);
    view->release();
    finder->release();
}

TEST_F(FinderThreadTest, LocationMessagesWithoutTextOrViewDoNothing)
{
    auto* finder = new TextFinder(0, new HoldingFilter(-1));
    finder->setThreaded(true);
    auto* view = new UFinderView(URect(0, 0, 600, 400), finder, UFinderView::kLocationLine);
    view->getLocationLabel()->setTitle(u"before");
    FMessage bare("MsgSetSearchLocation");
    EXPECT_TRUE(finder->notify(bare));
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "before");

    FMessage located("MsgSetSearchLocation");
    located.setObject("Loc", new CmString(u"/somewhere"), 1);
    EXPECT_TRUE(finder->notify(located));
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "/somewhere");

    // A location posted by the search, delivered after the view went.
    finder->setSearchLocation(u"/late");
    view->release();
    EXPECT_EQ(finder->getView(), nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    EXPECT_TRUE(finder->notify(located));
    FMessage other("SomethingElse");
    EXPECT_FALSE(finder->notify(other));
    finder->release();
}
