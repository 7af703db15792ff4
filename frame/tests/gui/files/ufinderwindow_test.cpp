// The finder view's layout, the finder window and the finder dialog on the
// headless display: Accept following the results, Close and Accept during
// a search on either thread, what `run` answers, Return, the stored size and
// place, and the start at once.

#include "findertesting.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/files/ufilefinder.h"
#include "gui/files/ufinderwindow.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"
#include "gui/views/udragpack.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/uframe.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

using FinderTesting::HoldingFilter;
using FinderTesting::TextFinder;

namespace
{

// Every test here starts with a headless display and ends with the process-wide state put back.
// The display is a member, so it exists before the test body and is destroyed after `TearDown`;
// finders and views made in a test must be released inside the body.
class FinderWindowTest : public testing::Test
{
protected:
    // Both resets matter beyond the test that needs them. The modal runner holds a copy of `play`,
    // whose lambdas capture locals of the finished test by reference, so it must not stay
    // installed. The pool entries would give the next `PlacedFinder` window a stored size instead
    // of its natural one.
    void TearDown() override
    {
        UModalDialog::setRunner(nullptr);
        FDefaultPool::instance()->removeDefaults("FinderWindowTestFinder");
    }

    // Runs the dialog with `play` as the user.
    CmObject* runDialog(UFinder* finder, int32 flags, std::function<void(UFinderDialog&)> play)
    {
        // The runner stands in for the modal loop: it gets the dialog, lets `play` act on it and
        // returns the answer which Accept, Close or `cancel` left behind. `play` is captured by
        // value, so the closure doesn't depend on this function's parameter.
        UModalDialog::setRunner(
            [play](UModalDialog& dialog)
            {
                // The cast is unchecked. It holds because the runner is installed right before
                // `UFinderDialog::run`, so a test that opens another kind of modal dialog inside
                // `play` would break it.
                play(static_cast<UFinderDialog&>(dialog));
                // Read after `play` has returned, so the dialog object has to outlive its own
                // closing. The tests rely on this too when they ask a closed dialog whether it is
                // disposed.
                return dialog.getModalAnswer();
            });
        // With `run` the finder stays the caller's: each test goes on reading its results
        // afterwards and releases it at the end.
        return UFinderDialog::run(finder, u"Find", flags);
    }

    FinderTesting::HeadlessScope headless;
};

// A finder with a class name of its own, for the stored placement.
class PlacedFinder : public TextFinder
{
public:
    using TextFinder::TextFinder;
    // This string is the pool section under which the window stores its placement. It must match
    // the name used in `TearDown` and in the placement test, or stored values leak from one test
    // into another.
    const char* className() const override { return "FinderWindowTestFinder"; }
};

// Expectations are computed from the scheme's metrics and not from fixed pixel numbers, so they
// still hold when a scheme's margins change.
int32 finderTestMetric(int32 index)
{
    return UScheme::getDefault()->getMetric(index);
}

} // namespace

// Covers the smallest view: one filter, flags 0. The finder is released after the view because the
// last check asks it whether the dying view has unhooked itself; in the other order that call
// would reach a deleted finder.
TEST_F(FinderWindowTest, OneFilterNeedsNoChoiceAndStartTopsTheColumn)
{
    auto* finder = new TextFinder(3, new HoldingFilter(-1));
    auto* view = new UFinderView(URect(0, 0, 600, 400), finder, 0);
    EXPECT_EQ(view->getFilterChoice(), nullptr);
    const int32 m0 = finderTestMetric(UScheme::kMargin);
    EXPECT_EQ(view->getStartButton()->getFrameRect().top, m0);
    EXPECT_EQ(view->getStartButton()->getFrameRect().right, 600 - m0);
    EXPECT_FALSE(view->getStopButton()->isEnabled());
    // Without `kLocationLine` no label is made, so code that runs with flags 0 has to expect null
    // here. The tests that read the label pass the flag.
    EXPECT_EQ(view->getLocationLabel(), nullptr);
    EXPECT_EQ(finder->getView(), view);
    view->release();
    EXPECT_EQ(finder->getView(), nullptr);
    finder->release();
}

TEST_F(FinderWindowTest, TwoFiltersAreChosenAndALargeFilterViewGrowsTheView)
{
    auto* small = new HoldingFilter(-1, u"Small");
    // The two view sizes are picked for contrast: 50 x 20 fits into a 600 x 400 finder view, 900 x
    // 300 can't fit its width. The growth measured below therefore comes from the second filter,
    // although the first one is shown at the start.
    small->viewMaker = [] { return new UView(URect(0, 0, 50, 20)); };
    auto* large = new HoldingFilter(-1, u"Large");
    large->viewMaker = [] { return new UView(URect(0, 0, 900, 300)); };
    auto* finder = new TextFinder(3, small);
    // Filters are numbered in the order they were given: the constructor's is 0, this one is 1.
    // The choice value and `getFilterView` use the same numbers.
    finder->addFilter(large);
    auto* view = new UFinderView(URect(0, 0, 600, 400), finder, UFinderView::kLocationLine);
    ASSERT_NE(view->getFilterChoice(), nullptr);
    const int32 m0 = finderTestMetric(UScheme::kMargin);
    // Metric 2 enters the expected width once, the margin five times. With m0 = 8 and m2 = 80, for
    // example, the view must be 900 + 16 + 80 + 8 + 16 = 1020 wide, where 600 was asked for.
    const int32 m2 = finderTestMetric(2);
    // The area left of the column must hold 900 + 2 m0: the view grew by the rest.
    EXPECT_EQ(view->getFrameRect().getWidth(), 900 + 2 * m0 + m2 + m0 + 2 * m0);
    // A lower bound, unlike the width: the 400 high view may already leave the filter frame more
    // room than the 300 high filter view and its two margins need.
    EXPECT_GE(view->getFilterFrame()->getFrameRect().getHeight(), 300 + 2 * m0);
    EXPECT_EQ(view->getFilterFrame()->getFirstSubView(), view->getFilterView(0));
    // `editValue` acts as the user's choice. Both filter views exist from the start, and the
    // choice swaps which one sits in the frame; the checks compare pointers, so a view made anew
    // on each change would fail them.
    view->getFilterChoice()->getValue()->editValue(1);
    EXPECT_EQ(view->getFilterFrame()->getFirstSubView(), view->getFilterView(1));
    EXPECT_EQ(view->getChosenFilter(), large);
    view->release();
    finder->release();
}

// With these flags the search runs inside the press of Start, on the same thread. The press
// returns when the search is over, so the checks follow without any waiting.
TEST_F(FinderWindowTest, AGuiThreadSearchShowsItsCountAndServesStop)
{
    auto* filter = new HoldingFilter(-1);
    auto* finder = new TextFinder(10, filter);
    auto* view = new UFinderView(URect(0, 0, 600, 400), finder, UFinderView::kLocationLine);
    std::vector<int32> rowsSeen;
    // Called from within the search with the number of the current candidate, before that
    // candidate becomes a row. That is why calls 1 to 4 see 0, 1, 2 and 3 rows. Row counts
    // delivered late, after the search, would show as four zeros.
    filter->onCandidate = [&](int32 seen)
    {
        rowsSeen.push_back(view->getMatrix()->getRowCount());
        // Stop pressed at candidate 4 doesn't discard it: the search finishes this one and ends
        // before the fifth, which gives 4 results out of 10.
        if (seen == 4) UFinderView::press(view->getStopButton());
    };
    UFinderView::press(view->getStartButton());
    EXPECT_EQ(finder->countResults(), 4);
    // The row count reached the matrix at once, result by result.
    EXPECT_EQ(rowsSeen, (std::vector<int32>{0, 1, 2, 3}));
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "4 file(s) found");
    EXPECT_TRUE(view->getStartButton()->isEnabled());
    view->release();
    finder->release();
}

// Follows the Accept button through two searches on a second thread. The expected states are, in
// order: before any search, after the first, during the second while nothing is found yet, and
// after the second.
TEST_F(FinderWindowTest, TheDialogsAcceptFollowsTheResults)
{
    auto* filter = new HoldingFilter(-1);
    auto* finder = new TextFinder(3, filter);
    filter->finder = finder;
    std::vector<bool> acceptStates;
    CmObject* result = runDialog(finder, 26,
                                 [&](UFinderDialog& dialog)
                                 {
                                     acceptStates.push_back(dialog.getAcceptButton()->isEnabled());
                                     UFinderView& view = *dialog.getFinderView();
                                     UFinderView::press(view.getStartButton());
                                     // With flags 26 the press of Start returns while the search
                                     // is still going on, so the results and the button can be
                                     // judged only after this wait.
                                     FinderTesting::waitForSearchEnd(view);
                                     acceptStates.push_back(dialog.getAcceptButton()->isEnabled());
                                     // The next search clears first: no Accept until a file is found.
                                     filter->holdAt = 1;
                                     filter->candidates = 0;
                                     filter->reached = false;
                                     UFinderView::press(view.getStartButton());
                                     FinderTesting::waitUntilHeld(*filter);
                                     // The filter is held, so the search can't add a result in the
                                     // meantime. Two passes give the clearing time to reach the
                                     // button; one may not be enough, because a delivery pass can
                                     // be skipped, as the test of the start at once shows.
                                     UFinderView::serveEvents(false);
                                     UFinderView::serveEvents(false);
                                     acceptStates.push_back(dialog.getAcceptButton()->isEnabled());
                                     // Without this the held filter would keep the search open and
                                     // the wait in the next line would not end.
                                     filter->released = true;
                                     FinderTesting::waitForSearchEnd(view);
                                     acceptStates.push_back(dialog.getAcceptButton()->isEnabled());
                                     // Row 1 and not row 0: the first row is selected by itself as
                                     // results come in, so an answer that ignored the user's
                                     // selection would go unnoticed with row 0.
                                     view.getMatrix()->setSelectedRow(1);
                                     UFinderView::press(dialog.getAcceptButton());
                                 });
    EXPECT_EQ(acceptStates, (std::vector<bool>{false, true, false, true}));
    ASSERT_NE(result, nullptr);
    // Compares addresses, so `run` must hand out the finder's own object and not a copy. The
    // pointer is good until the finder is released or searches again.
    EXPECT_EQ(result, finder->getResult(1)) << "the selected row's result, still the finder's";
    finder->release();
}

TEST_F(FinderWindowTest, CloseDuringAThreadedSearchStopsWaitsAndClears)
{
    // Holds at candidate 3 of 10, which pins the search at a known point while the main thread
    // works on the dialog.
    auto* filter = new HoldingFilter(3);
    auto* finder = new TextFinder(10, filter);
    filter->finder = finder;
    bool refusedWhileRunning = false;
    CmObject* result = runDialog(finder, 26,
                                 [&](UFinderDialog& dialog)
                                 {
                                     UFinderView& view = *dialog.getFinderView();
                                     UFinderView::press(view.getStartButton());
                                     FinderTesting::waitUntilHeld(*filter);
                                     // Asked while the filter is held, when a search certainly
                                     // runs. `canClose` refuses then, yet the Close button below
                                     // still works, because it stops the search first.
                                     refusedWhileRunning = !dialog.canClose();
                                     // The test doesn't set `released`, so stopping must itself
                                     // get the filter out of its hold. The press returns after the
                                     // search thread has ended, which is why `isSearchRunning` can
                                     // be checked directly afterwards.
                                     UFinderView::press(dialog.getCloseButton());
                                     EXPECT_FALSE(view.isSearchRunning());
                                     // Either sign of closing is accepted, as the dialog may be
                                     // hidden first and disposed of later.
                                     EXPECT_TRUE(dialog.isDisposed() || !dialog.isVisible());
                                 });
    EXPECT_TRUE(refusedWhileRunning);
    EXPECT_EQ(result, nullptr);
    // Two candidates had gone through before the hold, so an empty finder shows that Close clears
    // what was found and doesn't merely stop. The count of 3 in the next check shows that no
    // fourth candidate was looked at.
    EXPECT_EQ(finder->countResults(), 0);
    EXPECT_EQ(filter->candidates.load(), 3);
    finder->release();
}

// The delicate case: Accept comes from inside the search, with the view's search still on the call
// stack. Closing at that moment would take the view away beneath the running code, so Accept asks
// for a stop and the closing waits until the search has returned.
TEST_F(FinderWindowTest, AcceptDuringAGuiThreadSearchWaitsForItsReturn)
{
    auto* filter = new HoldingFilter(-1);
    auto* finder = new TextFinder(10, filter);
    bool closedDuringSearch = false;
    int32 passes = 0;
    CmObject* result = runDialog(finder, 0,
                                 [&](UFinderDialog& dialog)
                                 {
                                     // Installed inside `play`, since the dialog exists only
                                     // there. The callback keeps a reference to it, so this filter
                                     // must not search again after the dialog is gone.
                                     filter->onCandidate = [&](int32 seen)
                                     {
                                         if (seen == 3) UFinderView::press(dialog.getAcceptButton());
                                         // Checked right after the press, still within the search,
                                         // where a dialog that closes too early would show as
                                         // disposed.
                                         if (dialog.isDisposed()) closedDuringSearch = true;
                                     };
                                     UFinderView::press(dialog.getFinderView()->getStartButton());
                                     EXPECT_FALSE(dialog.isDisposed()) << "the search returned first";
                                     // The pending close is done by later event passes. The bound
                                     // of 10 keeps a dialog that stays open from hanging the test;
                                     // the check on `passes` then demands that at most 3 were
                                     // needed.
                                     while (!dialog.isDisposed() && passes < 10)
                                     {
                                         UFinderView::serveEvents(false);
                                         ++passes;
                                     }
                                 });
    EXPECT_FALSE(closedDuringSearch);
    EXPECT_LE(passes, 3);
    EXPECT_EQ(finder->countResults(), 3) << "Accept stopped the search";
    // The results keep a selected row from the first one on.
    EXPECT_EQ(result, finder->getResult(0)) << "the first row, selected as it came";
    finder->release();
}

TEST_F(FinderWindowTest, AcceptWithoutResultsKeepsTheDialog)
{
    // A finder with 0 candidates has no result to answer with, so `accept` must leave the dialog
    // open. It is called directly because the button isn't enabled without results. `cancel` then
    // ends the dialog, and `run` answers null.
    auto* finder = new TextFinder(0, new HoldingFilter(-1));
    bool stayed = false;
    CmObject* result = runDialog(finder, 0,
                                 [&](UFinderDialog& dialog)
                                 {
                                     dialog.accept();
                                     stayed = !dialog.isDisposed();
                                     dialog.cancel();
                                 });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, nullptr);
    finder->release();
}

TEST_F(FinderWindowTest, TheWindowsGeometryLimitsAndStoredPlacement)
{
    auto* bare = new TextFinder(1);
    // A refused open leaves the finder untouched and with the caller, who still has to release it.
    EXPECT_EQ(UFinderWindow::open(bare, u"Find", 0), nullptr) << "a finder without filters";
    bare->release();

    auto* finder = new PlacedFinder(3, new HoldingFilter(-1));
    UFinderWindow* window = UFinderWindow::open(finder, u"Find", 0);
    ASSERT_NE(window, nullptr);
    // A mask test: each bit of 0x400fb must be set, and further bits may be. In the low byte just
    // the bit 4 is left open, since 0xfb is 0xff without it.
    EXPECT_EQ(window->getStyle() & 0x400fb, 0x400fb);
    URect limits;
    // The rectangle is used as four numbers, not as an area: `left` and `top` are the smallest
    // width and height, `right` and `bottom` the largest. A window opened 620 x 420 would give
    // 620, 320, 1000, 1000, so it can shrink in height but not in width.
    window->getSizeLimits(limits);
    EXPECT_EQ(limits.left, window->getWidth());
    EXPECT_EQ(limits.top, window->getHeight() - 100);
    EXPECT_EQ(limits.right, 1000);
    EXPECT_EQ(limits.bottom, 1000);
    EXPECT_GE(window->getWidth(), window->getFinderView()->getFrameRect().getWidth());
    UPoint where;
    // Place and width are read before `close`, which stores them and ends the window.
    window->getPosition(where);
    const int32 width = window->getWidth();
    EXPECT_TRUE(window->close());

    FDefaultPool* pool = FDefaultPool::instance();
    // The default passed is null, so a missing entry shows as null and the two assertions catch it
    // before the fields are read.
    auto* size = static_cast<UPoint*>(pool->getObject("FinderWindowTestFinder", "Size", nullptr));
    auto* location = static_cast<UPoint*>(pool->getObject("FinderWindowTestFinder", "Location", nullptr));
    ASSERT_NE(size, nullptr);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(size->x, width);
    EXPECT_EQ(location->x, where.x);

    // Applied at the next open, clamped to the limits; another class is ignored.
    pool->setObject("FinderWindowTestFinder", "Size", new UPoint(width + 40, 2000));
    // A string where a point belongs. The window has to check the object's class before using it
    // and then falls back to the place it took at its first opening, hence the same x as before.
    pool->setObject("FinderWindowTestFinder", "Location", new CmString(u"not a point"));
    window = UFinderWindow::open(finder, u"Find", 0);
    EXPECT_EQ(window->getWidth(), width + 40);
    EXPECT_EQ(window->getHeight(), 1000);
    UPoint again;
    window->getPosition(again);
    EXPECT_EQ(again.x, where.x);
    window->close();
    finder->release();
}

TEST_F(FinderWindowTest, ReturnStartsOnlyWhileStartIsEnabledAndFlagOneStartsAtOnce)
{
    auto* filter = new HoldingFilter(-1);
    auto* finder = new TextFinder(4, filter);
    // `open` itself doesn't search, even with this flag; the start is left to the event passes, so
    // the caller gets the finished window back first.
    UFinderWindow* window = UFinderWindow::open(finder, u"Find", UFinderView::kStartAtOnce);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(finder->countResults(), 0);
    // The first delivery pass is skipped, the next one presses Start.
    UFinderView::serveEvents(false);
    UFinderView::serveEvents(false);
    EXPECT_EQ(finder->countResults(), 4);
    // The filter's log grows by "-+" with each search, which makes its length a count of searches:
    // "-+" is one, "-+-+" two.
    EXPECT_EQ(filter->prepared, "-+");

    const UKeyCode returnKey(u'\r', UKeyCode::kReturn, 0);
    EXPECT_TRUE(window->onKeyDown(returnKey));
    EXPECT_EQ(filter->prepared, "-+-+");
    // Start has to fall back to 0 after a press, as a value that stayed at 1 would give the next
    // press no change to report.
    EXPECT_EQ(window->getFinderView()->getStartButton()->getValue()->getValue(), 0)
        << "reset after the press";
    // A disabled Start is the window's sign of a running search, so disabling it by hand is enough
    // to test both rules without a thread: Return is left unhandled and `canClose` refuses.
    window->getFinderView()->getStartButton()->setEnabled(false);
    EXPECT_FALSE(window->onKeyDown(returnKey));
    EXPECT_EQ(filter->prepared, "-+-+");
    EXPECT_FALSE(window->canClose()) << "Start disabled: a search runs";
    // Enabled again before closing, so that the window no longer takes itself for one that is
    // searching.
    window->getFinderView()->getStartButton()->setEnabled(true);
    window->close();
    finder->release();
}

TEST_F(FinderWindowTest, TheFileFindersDialogGrowsForItsFilterViewAndSearchesAFolder)
{
    QuivraTesting::TempFolder temp;
    // Makes take0.wav to take5.wav. The names all contain the filter's text, so the search must
    // find exactly 6.
    for (int i = 0; i < 6; ++i)
        QuivraTesting::writeFile(temp.get() / ("take" + std::to_string(i) + ".wav"), "x");
    auto* filter = new CmFileNameFilter(u"take");
    Veltraxon::String text(temp.get().string().c_str());
    text.toWideString();
    filter->setSearchFolder(new FNPath(text.text16(), FPath::kFolder));
    auto* finder = new UFileFinder(filter);
    // Starts at -1, which no search can return. If `play` isn't run at all, the failure shows -1
    // and can be told from a search that found nothing.
    int32 found = -1;
    int32 dialogWidth = 0, viewWidth = 0;
    runDialog(finder, 26,
              [&](UFinderDialog& dialog)
              {
                  dialogWidth = dialog.getWidth();
                  viewWidth = dialog.getFinderView()->getFrameRect().getWidth();
                  UFinderView::press(dialog.getFinderView()->getStartButton());
                  FinderTesting::waitForSearchEnd(*dialog.getFinderView());
                  // Taken before `cancel`, while the dialog is open, because leaving the dialog
                  // may clear the results, as the Close test shows.
                  found = finder->countResults();
                  dialog.cancel();
              });
    EXPECT_EQ(found, 6);
    // 350 is a loose bound below the filter view's 400, so the check doesn't depend on the exact
    // margins around it.
    EXPECT_GT(viewWidth, 350) << "the 400 wide filter view widened the view";
    EXPECT_EQ(dialogWidth, viewWidth) << "and the dialog with it, by as much";
    finder->release();
}

namespace
{

// The texts a cell drawing leaves, with their rectangles and flags.
class FinderRecordingPort : public UDrawPort
{
public:
    explicit FinderRecordingPort(UView* view) : UDrawPort(view) {}
    // Records first and then draws as usual. The text is copied into a string of its own, as the
    // caller's buffer need not live longer than the call.
    void drawString(const char16* text, const Veltraxon::Rect& r, int32 alignFlags, int32 inset) override
    {
        drawn.push_back({utf8Of(Veltraxon::String(text)), r, alignFlags});
        UDrawPort::drawString(text, r, alignFlags, inset);
    }
    struct Drawn
    {
        std::string text;
        Veltraxon::Rect rect;
        int32 flags;
    };
    std::vector<Drawn> drawn;
};

// Answers "CanInterpret" and counts "Interpret".
class InterpretingFilter : public HoldingFilter
{
public:
    InterpretingFilter() : HoldingFilter(-1) {}
    // `CanInterpret` is a question and is answered without being counted; `Interpret` is the
    // command itself. Any other message is reported as not handled.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Interpret")) ++interpreted;
        return message.isMessage("CanInterpret") || message.isMessage("Interpret");
    }
    int32 interpreted = 0;
};

} // namespace

TEST_F(FinderWindowTest, CellsAreDrawnThreePixelsInAndTheSizeRightAligned)
{
    QuivraTesting::TempFolder temp;
    // 2048 bytes are 2 x 1024, which gives the round text "2.00 KB" expected from the size column.
    QuivraTesting::writeFile(temp.get() / "only.wav", std::string(2048, 'x'));
    auto* filter = new CmFileNameFilter(u"only");
    Veltraxon::String text(temp.get().string().c_str());
    text.toWideString();
    filter->setSearchFolder(new FNPath(text.text16(), FPath::kFolder));
    auto* finder = new UFileFinder(filter);
    auto* view = new UFinderView(URect(0, 0, 700, 400), finder, 0);
    UFinderView::press(view->getStartButton());
    // An assertion and not an expectation, since the cells of row 0 are drawn below and need a
    // result behind them. Flags 0 search within the press, so no wait is needed.
    ASSERT_EQ(finder->countResults(), 1);
    UMatrixView* matrix = view->getMatrix();
    FinderRecordingPort port(matrix);
    UMatrixDef* definition = matrix->getDefinition();
    for (int32 column = 0; column < 4; ++column)
        EXPECT_EQ(definition->drawCell(port, matrix->getCellRect(column, 0), column, 0), column < 3)
            << column;
    ASSERT_EQ(port.drawn.size(), 3u);
    for (int32 column = 0; column < 3; ++column)
    {
        const URect cell = matrix->getCellRect(column, 0);
        // The text rectangle is the cell drawn in by 3 on both sides: a cell from 100 to 180 gives
        // 103 to 177. The right side matters most for the size column, whose text is aligned to
        // it.
        EXPECT_EQ(port.drawn[std::size_t(column)].rect.left, cell.left + 3) << column;
        EXPECT_EQ(port.drawn[std::size_t(column)].rect.right, cell.right - 3) << column;
        EXPECT_EQ(port.drawn[std::size_t(column)].flags,
                  column == 2 ? UDrawDevice::kAlignRight : UDrawDevice::kAlignLeft);
    }
    EXPECT_EQ(port.drawn[0].text, "only.wav");
    EXPECT_EQ(port.drawn[2].text, "2.00 KB");
    view->release();
    finder->release();
}

TEST_F(FinderWindowTest, WithFlagFourAResultOfColumnZeroIsDraggedOut)
{
    auto* finder = new TextFinder(3, new HoldingFilter(-1));
    // There is no real mouse movement on the headless display, so the question whether a click
    // becomes a drag is answered with yes. The earlier test and runner are kept and put back at
    // the end, because both are shared by the whole process.
    UFinderDef::DragTest previousTest = UFinderDef::setDragTest([] { return true; });
    CmObject* dragged = nullptr;
    int32 drags = 0;
    UDragPack::Runner previousRunner = UDragPack::setRunner(
        [&](UDragPack& pack)
        {
            ++drags;
            dragged = pack.at(0);
            return 1;
        });
    // The order counts: the round without the flag comes first and must leave `drags` at 0, on
    // which the checks of the second round rely. One finder serves both rounds, each with a view
    // of its own.
    for (int32 flags : {0, UFinderView::kDragResults})
    {
        auto* view = new UFinderView(URect(0, 0, 600, 400), finder, flags);
        UFinderView::press(view->getStartButton());
        UMatrixView* matrix = view->getMatrix();
        EXPECT_EQ((matrix->getStyle() & UFinderDef::kDragStyle) != 0, flags != 0);
        UMatrixDef* definition = matrix->getDefinition();
        EXPECT_FALSE(definition->cellClicked(URect(), 0, -1, false)) << "no row";
        // Clicks count as handled in any column of a valid row, so the answer doesn't tell whether
        // a drag took place; the runner's counter does.
        EXPECT_TRUE(definition->cellClicked(matrix->getCellRect(1, 1), 1, 1, false));
        EXPECT_EQ(drags, 0) << "only column 0 drags";
        EXPECT_TRUE(definition->cellClicked(matrix->getCellRect(0, 1), 0, 1, false));
        if (flags)
        {
            EXPECT_EQ(drags, 1);
            EXPECT_EQ(dragged, finder->getResult(1));
        }
        else
            EXPECT_EQ(drags, 0) << "without the drag style";
        view->release();
    }
    UDragPack::setRunner(previousRunner);
    UFinderDef::setDragTest(previousTest);
    // After both views are gone just the finder's own reference may remain. The pack holds the
    // result while the drag runs, and a count above 1 would mean that it was not given back.
    EXPECT_EQ(finder->getResult(1)->getRefCount(), 1) << "the drag gave its reference back";
    finder->release();
}

TEST_F(FinderWindowTest, TheDialogsGeometryAndTheWindowPassesCommandsToTheFilter)
{
    auto* finder = new TextFinder(3, new HoldingFilter(-1));
    // The values are copied out of `play` into locals, since the dialog can't be asked after `run`
    // has returned.
    int32 style = 0;
    URect limits;
    int32 height = 0;
    bool acceptLeftOfClose = false;
    runDialog(finder, UFinderView::kLocationLine,
              [&](UFinderDialog& dialog)
              {
                  style = dialog.getStyle();
                  dialog.getSizeLimits(limits);
                  height = dialog.getFinderView()->getFrameRect().getHeight();
                  acceptLeftOfClose = dialog.getAcceptButton()->getFrameRect().right <
                                      dialog.getCloseButton()->getFrameRect().left;
                  dialog.cancel();
              });
    EXPECT_EQ(style & 1, 1);
    // The dialog's smallest height is measured from the finder view's height, less 50; the window
    // above uses its own height, less 100.
    EXPECT_EQ(limits.top, height - 50);
    EXPECT_EQ(limits.right, 1000);
    EXPECT_TRUE(acceptLeftOfClose);
    finder->release();

    auto* filter = new InterpretingFilter;
    auto* commanded = new TextFinder(3, filter);
    UFinderWindow* window = UFinderWindow::open(commanded, u"Find", 0);
    FMessage can("CanInterpret"), run("Interpret"), other("Other");
    EXPECT_TRUE(window->notify(can));
    EXPECT_TRUE(window->notify(run));
    EXPECT_EQ(filter->interpreted, 1);
    // The answer to an unknown message isn't checked, as other handlers of the window may take it.
    // What counts is that the filter doesn't count it as a command.
    window->notify(other);
    EXPECT_EQ(filter->interpreted, 1);
    window->close();
    commanded->release();
}
