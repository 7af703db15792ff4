// Tree viewers answering keys and clicks, their edit commands with undo,
// renaming in place and dropping onto them.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utextedit.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/udragpack.h"
#include "gui/windows/uclipboard.h"
#include "platform/display/display.h"

#include "treeviewtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using TreeViewTesting::TreeViewFixture;
using Veltraxon::Point;

namespace
{

// An informer that records renames, cell values and drop questions.
class InputTestInformer : public TreeViewTesting::RecordingTreeInformer
{
public:
    using RecordingTreeInformer::RecordingTreeInformer;
    // Records each value handed over and accepts it. A null value is recorded as an empty string,
    // so it still counts as a commit.
    bool commitCellEdit(GTreeEntry*, int32, const char16* value, CmObject*) override
    {
        committed.push_back(Veltraxon::String(value ? value : u""));
        return true;
    }
    bool insertObjects(CmContainer&, GTreeEntry*) override { return takesObjects; }
    int32 hasSubObjects(CmObject*, bool) override { return 1; }
    // Samples the busy state from inside the fill, because the wait cursor is already gone again
    // when the click that caused the fill returns. One element is pushed for each call, so the
    // list also shows how often the entry was filled.
    bool getSubObjectsOfEntry(GTreeEntry*, CmContainer& list, int32&) override
    {
        busyWhileFilling.push_back(UController::instance().isWaitCursorShown());
        UCursor* wait = UCursor::getCursor(UCursor::kWait);
        waitCursorWhileFilling = UController::instance().getCursor() == wait;
        // getCursor hands out a reference that has to be given back; the comparison above needs
        // only the pointer.
        wait->releaseRef();
        list.add(new CmString(u"filled"));
        return true;
    }
    std::vector<bool> busyWhileFilling;
    bool waitCursorWhileFilling = false;
    std::vector<Veltraxon::String> committed;
    bool takesObjects = false;
};

// The undo history, the modifiers and the mouse buttons belong to process-wide objects, not to the
// fixture. They are reset around each test so that one test's Shift key or undo step does not
// reach the next.
class TreeInputTest : public TreeViewFixture
{
protected:
    void SetUp() override
    {
        TreeViewFixture::SetUp();
        GActionProcessor::getDefault().clear();
        UController::instance().setModifiers(0);
        UController::instance().setMouseButtons(0);
    }
    void TearDown() override
    {
        // The history goes before the base tear-down, since its steps concern entries of the tree
        // the fixture has set up.
        GActionProcessor::getDefault().clear();
        UController::instance().setModifiers(0);
        TreeViewFixture::TearDown();
    }
    // Sends a key without a character, so only the virtual key and the modifiers decide what the
    // viewer does.
    static bool key(GTreeViewerBase* viewer, uint8 virtualKey, uint8 modifiers = 0)
    {
        return viewer->onKeyDown(UKeyCode(0, virtualKey, modifiers));
    }
    // The entry must have a row in this viewer, so its folders have to be open. findRow completes
    // the info that setFocusRow then uses. A failed assertion leaves only this helper, and the
    // calling test goes on.
    void focus(GTreeViewerBase* viewer, GTreeEntry* entry)
    {
        GTreeRowInfo info(entry);
        ASSERT_TRUE(viewer->findRow(info));
        viewer->setFocusRow(info, false);
    }
    // "CanInterpret" (asking) or "Interpret" of an "Edit" action: the answer.
    static int32 command(GTreeViewerBase* viewer, const char* name, bool asking)
    {
        auto* action = new GAction("Edit", name);
        // Asking and carrying out take the same path through notify and differ only in the
        // message's name. The result is read back from the message's "Answer", not from notify's
        // return value, so tests can tell 2, 1, 0 and -1 apart.
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", action, 0);
        const bool handled = viewer->notify(message);
        const int64 answer = message.getInt("Answer");
        action->releaseRef();
        return handled || answer ? int32(answer) : 0;
    }
    std::vector<Veltraxon::String> names(GTreeEntry* parent)
    {
        std::vector<Veltraxon::String> out;
        for (GTreeEntry* e = parent->firstSubEntry(); e; e = e->nextSibling())
            out.push_back(Veltraxon::String(tree->getEntryText(e) ? tree->getEntryText(e) : u""));
        return out;
    }
};

constexpr uint8 kKeyReturn = 4, kKeyEscape = 6, kKeyEnd = 9, kKeyHome = 10, kKeyLeft = 11, kKeyUp = 12,
                kKeyRight = 13, kKeyDown = 14, kKeyPageUp = 15, kKeyPageDown = 16;

TEST_F(TreeInputTest, NavigationKeysMoveTheFocusAsTheTableSays)
{
    // Entries are given as addresses of the fixture's members and are dereferenced only when the
    // case runs.
    struct Case
    {
        const char* name;
        uint32 options;
        int32 height;
        GTreeEntry**start;
        uint8 key;
        GTreeEntry**focus; // null member: no focus change expected to a named one
        bool handled;
        bool alphaOpenAfter;
    };
    // With Alpha open and Beta closed the rows are Root 0, Alpha 1, a1 2, a2 3, Beta 4, gamma 5. A
    // page is the parent's height divided by the 16 pixel row, rounded down: 40 gives 2 rows, so
    // Root goes to a1; 80 gives 5, so Alpha stops at row 0 and Beta, at 4 + 5 = 9, stops at row 5;
    // 15 gives 0.
    const Case cases[] = {
        {"down into the open folder", 0, 150, &alpha, kKeyDown, &a1, true, true},
        {"right on an open entry goes to its first sub-entry", 0, 150, &alpha, kKeyRight, &a1, true, true},
        {"right on a closed leaf is down", 0, 150, &a1, kKeyRight, &a2, true, true},
        {"left on a closed entry goes to its parent", 0, 150, &a2, kKeyLeft, &alpha, true, true},
        {"left on an open entry closes it", 0, 150, &alpha, kKeyLeft, &alpha, true, false},
        {"up on the first row stays", 0, 150, &root, kKeyUp, &root, true, true},
        {"home", 0, 150, &a2, kKeyHome, &root, true, true},
        {"end", 0, 150, &alpha, kKeyEnd, &gamma, true, true},
        {"a page of 40 pixels is 2 rows", 0, 40, &root, kKeyPageDown, &a1, true, true},
        {"a page under 16 pixels moves nothing", 0, 15, &alpha, kKeyPageDown, &alpha, true, true},
        {"page up from row 1 stops at row 0", 0, 80, &alpha, kKeyPageUp, &root, true, true},
        {"page down near the end stops on the last row", 0, 80, &beta, kKeyPageDown, &gamma, true, true},
        {"return with window commands is left to the window", 0x400, 150, &alpha, kKeyReturn, &alpha, false,
         true},
        {"escape outside a pop-up is not handled", 0, 150, &alpha, kKeyEscape, &alpha, false, true},
        {"shift without multi-select is not handled", 0, 150, &alpha, kKeyDown, &alpha, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The viewer grows to its rows inside a parent of the page's height.
        // (Kept before its parent: tear-down takes it out first.)
        GTreeViewer* viewer = makeViewer(c.options, URect(0, 0, 200, c.height), false);
        UView* page = new UView(URect(0, 0, 200, c.height));
        keep(page, true);
        page->addView(viewer);
        // The cases share one tree and one of them closes Alpha, so the open state is set again
        // for each case before the rows are measured.
        tree->setOpen(alpha, true);
        tree->setOpen(beta, false);
        viewer->updateScrollSize(true, true);
        focus(viewer, *c.start);
        // The Shift key is taken from the case's name: a case whose name contains "shift" is sent
        // with it. Renaming a case can therefore change what it tests.
        const bool shifted = std::string(c.name).find("shift") != std::string::npos;
        EXPECT_EQ(key(viewer, c.key, shifted ? UKeyCode::kShift : 0), c.handled);
        EXPECT_EQ(viewer->getFocusEntry(), *c.focus);
        EXPECT_EQ(alpha->hasFlags(GTreeEntry::kOpen), c.alphaOpenAfter);
        // The focus row is the one row selected.
        EXPECT_EQ(selected(viewer), std::vector<GTreeEntry*>{viewer->getFocusEntry()});
    }
}

TEST_F(TreeInputTest, ReturnWithWindowCommandsTellsTheWindowAndLeavesTheKey)
{
    // Collects the tag and value of each UValue sent to the window. Other senders, and a null one,
    // are not recorded, and every message still goes on to UWindow.
    struct CommandWindow : UWindow
    {
        CommandWindow() : UWindow(URect(0, 0, 200, 200), u"commands") {}
        void update(CmObject* sender, int32 message) override
        {
            if (sender && sender->isA("UValue"))
                tags.push_back({static_cast<UValue*>(sender)->getTag(), static_cast<UValue*>(sender)->getValue()});
            UWindow::update(sender, message);
        }
        using UWindow::update;
        std::vector<std::pair<int32, int32>> tags;
    };
    auto* commands = new CommandWindow;
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer, 0x400);
    commands->addView(viewer);
    focus(viewer, alpha);
    // The key counts as not handled although the window has been told, so the caller can still
    // pass it on.
    EXPECT_FALSE(key(viewer, kKeyReturn));
    EXPECT_EQ(commands->tags, (std::vector<std::pair<int32, int32>>{{1, 1}}));
    // Without the option Return renames the focus entry.
    viewer->setOptions(viewer->getOptions() & ~0x400u);
    EXPECT_TRUE(key(viewer, kKeyReturn));
    EXPECT_NE(viewer->getEditControl(), nullptr);
    // Ends the rename that Return has just started, before the window holding the viewer is
    // released.
    viewer->setEditControl(nullptr);
    // Still the one entry from the first Return: the renaming Return sent the window no command.
    EXPECT_EQ(commands->tags.size(), 1u);
    commands->release();
}

TEST_F(TreeInputTest, ThePopupSelectorsClickReachesTheExpandBoxThroughTheScrollView)
{
    // The view is placed away from the origin, at 20, 30, so a mix-up of the viewer's, the scroll
    // view's and global coordinates would miss the box.
    auto* view = new GTreeView(URect(20, 30, 220, 180), informer, 0, 0, 0);
    keep(view, true);
    GTreeViewer* viewer = view->getTreeViewer();
    GTreeRowInfo info(beta);
    ASSERT_TRUE(viewer->findRow(info));
    // Closing Beta after its row was looked up does no harm to the info: only rows below Beta can
    // disappear.
    tree->setOpen(beta, false);
    // The box's middle in the viewer, then in the scroll view.
    Point box(viewer->getLeftMargin() + info.depth * 20 - 19 + 9, viewer->rowToY(info.row) + 7);
    // The point goes through global coordinates because the two views have different origins;
    // clickExpanderFromScrollView expects it relative to the scroll view.
    viewer->localToGlobal(box);
    view->globalToLocal(box);
    EXPECT_TRUE(GTreeViewerBase::clickExpanderFromScrollView(view, box));
    EXPECT_TRUE(beta->hasFlags(GTreeEntry::kOpen));
    // Beside the box: no hit, nothing changes.
    EXPECT_FALSE(GTreeViewerBase::clickExpanderFromScrollView(view, Point(box.x + 40, box.y)));
    EXPECT_TRUE(beta->hasFlags(GTreeEntry::kOpen));
    // Without a scroll view the click is simply not a hit.
    EXPECT_FALSE(GTreeViewerBase::clickExpanderFromScrollView(nullptr, box));
}

TEST_F(TreeInputTest, EverythingOpenNeverClosesOnLeftAndRightOpensAClosedFolder)
{
    // With option 0x8 Left cannot close Alpha, which is open, so the key falls through to its
    // other meaning and moves the focus to the parent, Root.
    GTreeViewer* all = makeViewer(0x8);
    focus(all, alpha);
    key(all, kKeyLeft);
    EXPECT_TRUE(alpha->hasFlags(GTreeEntry::kOpen));
    EXPECT_EQ(all->getFocusEntry(), root);

    GTreeViewer* viewer = makeViewer(0);
    tree->setOpen(beta, false);
    focus(viewer, beta);
    key(viewer, kKeyRight);
    EXPECT_TRUE(beta->hasFlags(GTreeEntry::kOpen));
    // Opening takes the whole key press: the focus stays on Beta, and only a further Right would
    // go to its first sub-entry.
    EXPECT_EQ(viewer->getFocusEntry(), beta);
}

TEST_F(TreeInputTest, ShiftArrowsGrowAndShrinkTheRangeFromItsMovingEnd)
{
    informer->setOptions(0x10, true); // any parents
    GTreeViewer* viewer = makeViewer(0x10);
    tree->setOpen(alpha, true);
    tree->setOpen(beta, false);
    viewer->updateScrollSize(true, true);
    // Rows: Root 0, Alpha 1, a1 2, a2 3, Beta 4, gamma 5.
    auto pick = [&](std::vector<GTreeEntry*> order)
    {
        // The order of the list matters: the first entry becomes the anchor through the focus, the
        // others are added one by one, and the last is the end that Shift and an arrow move.
        focus(viewer, order.front());
        for (size_t i = 1; i < order.size(); ++i)
        {
            GTreeRowInfo info(order[i]);
            ASSERT_TRUE(viewer->findRow(info));
            viewer->selectRowByClick(info, URect(), false);
        }
    };
    // Anchor above: a1, a2, Beta.
    pick({a1, a2, beta});
    // The moving end goes from Beta, row 4, to gamma, row 5. Up then takes gamma out again instead
    // of adding a row above a1.
    EXPECT_TRUE(key(viewer, kKeyDown, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{a1, a2, beta, gamma}));
    EXPECT_TRUE(key(viewer, kKeyUp, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{a1, a2, beta}));
    // The focus marks the anchor, so it stays on a1 while the other end moves.
    EXPECT_EQ(viewer->getFocusEntry(), a1);
    // Anchor below: Beta, a2, a1 — mirrored.
    pick({beta, a2, a1});
    // Now the moving end is a1, row 2, so Up adds Alpha, row 1, and Down removes it. The results
    // are compared in the order of selection, which is why the list runs from Beta upwards.
    EXPECT_TRUE(key(viewer, kKeyUp, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{beta, a2, a1, alpha}));
    EXPECT_TRUE(key(viewer, kKeyDown, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{beta, a2, a1}));
}

TEST_F(TreeInputTest, ClicksBelowTheRowsClearAndTheExpandBoxHitIsGrownByTwo)
{
    GTreeViewer* viewer = makeViewer(0x1000);
    focus(viewer, alpha);
    // Below the four rows: not handled, nothing selected.
    EXPECT_FALSE(viewer->onMouseDown(Point(30, 6 + 16 * 6)));
    // The click was at y 6 + 16 * 6 = 102, while four rows of 16 pixels starting at 6 end at 70.
    EXPECT_EQ(viewer->getFocusEntry(), nullptr);
    EXPECT_TRUE(selected(viewer).empty());
    // Alpha's box: the 9 x 9 square centred in the cell at x 6 + 20 - 19 = 7,
    // y 22: (12, 25) .. (21, 34); hit from 10 to 22 across.
    struct Case
    {
        int32 x, y;
        bool hit;
    } cases[] = {{16, 29, true}, {10, 23, true}, {22, 35, true}, {9, 29, false}, {23, 29, false}, {16, 22, false}};
    // The square covers the pixels 12 to 20 across and 25 to 33 down. Two more on each side give
    // 10 to 22 and 23 to 35, both ends included: 10, 23 and 22, 35 still hit, while x 9, x 23 and
    // y 22 are just outside.
    for (const Case& c : cases)
    {
        // A hit opens Alpha, so it is closed before each probe; the open flag afterwards then
        // tells exactly whether this probe hit.
        tree->setOpen(alpha, false);
        GTreeRowInfo info(alpha);
        ASSERT_TRUE(viewer->findRow(info));
        EXPECT_EQ(viewer->clickExpander(Point(c.x, c.y), info), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(alpha->hasFlags(GTreeEntry::kOpen), c.hit) << c.x << "," << c.y;
    }
    // The root (depth 0) has no box.
    GTreeRowInfo top(root);
    ASSERT_TRUE(viewer->findRow(top));
    // By the same sum a box at depth 0 would start its cell at 6 - 19 = -13 and cover x -8 to 0
    // and y 9 to 17. The point -3, 9 lies in that area, so the refusal comes from the depth and
    // not from a miss.
    EXPECT_FALSE(viewer->clickExpander(Point(-3, 9), top));
}

TEST_F(TreeInputTest, AnUnfilledEntryOpenedByItsBoxFillsUnderTheBusyCursor)
{
    auto* lazyInformer = new InputTestInformer(tree, 0);
    GTreeInformer* treeInformer = tree->getInformer();
    // The tree is given the recording informer as well as the viewer, so that filling the entry
    // reaches getSubObjectsOfEntry above. The old informer is kept to be put back.
    tree->setInformer(lazyInformer);
    auto* data = new CmString(u"lazy");
    GTreeEntry* lazy = tree->addEntry(root, data, u"Lazy", -1);
    // The entry is marked as a folder but not as filled, which leaves its sub-entries to be
    // fetched on the first opening.
    lazy->setFlags(GTreeEntry::kFolder, true);
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), lazyInformer, 0);
    keep(viewer, true);
    GTreeRowInfo info(lazy);
    ASSERT_TRUE(viewer->findRow(info));
    const int32 cellX = viewer->getLeftMargin() + info.depth * 20 - 19;
    EXPECT_TRUE(viewer->clickExpander(Point(cellX + 9, viewer->rowToY(info.row) + 7), info));
    // A single element means the entry was filled once, and its value that the controller was busy
    // at that moment.
    EXPECT_EQ(lazyInformer->busyWhileFilling, std::vector<bool>{true});
    EXPECT_TRUE(lazyInformer->waitCursorWhileFilling) << "the wait cursor, not another standard one";
    // The busy state lasts only for the fill and is over when the click returns.
    EXPECT_FALSE(UController::instance().isWaitCursorShown());
    EXPECT_EQ(lazy->countSubEntries(false), 1);
    // The fixture's tree goes on after this test, so the entry is removed and the old informer put
    // back before the test gives up its references to the data and the informer.
    tree->removeEntry(lazy);
    tree->setInformer(treeInformer);
    data->releaseRef();
    lazyInformer->releaseRef();
}

TEST_F(TreeInputTest, AShiftClickNarrowingItsRangeKeepsTheRowsSelectedBeforeIt)
{
    // The display is a local object installed for the whole process. It has to be taken out again
    // before the test returns, or the global pointer would refer to a dead object.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    informer->setOptions(0x10, true);
    GTreeViewer* viewer = makeViewer(0x10);
    tree->setOpen(alpha, true);
    viewer->updateScrollSize(true, true);
    // Rows: Root 0, Alpha 1, a1 2, a2 3, Beta 4, gamma 5. Alpha is the anchor,
    // a2 was added by hand.
    focus(viewer, alpha);
    // a2 is selected on its own before the Shift click, so it has a second reason to be selected
    // besides lying in the range.
    GTreeRowInfo handPicked(a2);
    ASSERT_TRUE(viewer->findRow(handPicked));
    viewer->selectRowByClick(handPicked, URect(), false);
    auto at = [&](int32 row)
    {
        // Pointer positions on the display are global, so the point inside the row is converted
        // here; trackSelection itself takes the viewer's own coordinates.
        Point p(40, viewer->rowToY(row) + 4);
        viewer->localToGlobal(p);
        return p;
    };
    // The press on Beta, then the pointer goes up to a1 and the button up.
    struct Mover : CmObject
    {
        // The tracking does not return until the button is up, so the movement has to come from
        // inside it. This idle client is called between its rounds and runs the step set below.
        std::function<void()> step;
        bool notify(FMessage&) override
        {
            step();
            return true;
        }
        using CmObject::notify;
        CmObject* clone() const override { return nullptr; }
    } mover;
    int32 idles = 0;
    mover.step = [&]
    {
        const Point a1At = at(2);
        // The first idle pass moves the pointer to a1 with the button still down, so the narrowed
        // range is seen by the tracking; from the second pass on the button is up, which ends it.
        display.setPointer(a1At.x, a1At.y, ++idles >= 2 ? 0 : 1);
    };
    const Point press = at(4);
    display.setPointer(press.x, press.y, 1);
    UController::instance().setModifiers(UController::kShift);
    UController::instance().addIdleClient(&mover);
    Point local(40, viewer->rowToY(4) + 4);
    // The press makes the range Alpha to Beta, rows 1 to 4. With the pointer on a1 it shrinks to
    // rows 1 and 2, which drops both Beta and a2 from the range itself.
    viewer->trackSelection(local);
    // The client is a local object too, so it is unregistered before it goes out of scope.
    UController::instance().removeIdleClient(&mover);
    UController::instance().setModifiers(0);
    UPlatformDisplay::set(nullptr);
    // Beta left the range; a2 stays, having been selected before.
    std::vector<GTreeEntry*> now = selected(viewer);
    // Sorting by address makes the comparison independent of the order in which the tracking
    // selected the rows.
    std::sort(now.begin(), now.end());
    std::vector<GTreeEntry*> expected{alpha, a1, a2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(now, expected);
}

TEST_F(TreeInputTest, TypeAheadStartsAfterTheFocusAndWrapsOnceSkippingTheHiddenRoot)
{
    GTreeViewer* viewer = makeViewer(0x2);
    focus(viewer, beta);
    // The index, the iterator and the text carry the search from one call to the next.
    // keySelectFirst sets them from the focus, and the later calls have to be given the same three
    // variables.
    int32 index = -1;
    GTreeRowIterator* walk = nullptr;
    Veltraxon::String text;
    ASSERT_TRUE(viewer->keySelectFirst(index, walk, text));
    EXPECT_TRUE(text == u"gamma");
    ASSERT_TRUE(viewer->keySelectNext(index, walk, text));
    // Past the end: the first row again, the hidden root skipped.
    EXPECT_TRUE(text == u"Alpha");
    // The index counts rows, and the hidden root has none, so Alpha is 0.
    EXPECT_EQ(index, 0);
    // The search only moves the index and the iterator; this call is what puts the focus on the
    // row found.
    viewer->keySelectItem(index, walk);
    EXPECT_EQ(viewer->getFocusEntry(), alpha);
}

TEST_F(TreeInputTest, TrackingAbortedFromOutsideEndsARunningTracking)
{
    GTreeViewer* viewer = makeViewer(0x10);
    UController::instance().setMouseButtons(1);
    // The flag is already set before the press, to check that one left over from earlier does not
    // keep the tracking from selecting the row.
    GTreeViewerBase::trackingAborted = true;
    // The tracking clears the flag when it starts; an idle client that sets
    // it ends the loop although the button stays down.
    struct Aborter : CmObject
    {
        bool notify(FMessage&) override
        {
            GTreeViewerBase::trackingAborted = true;
            return true;
        }
        using CmObject::notify;
        CmObject* clone() const override { return nullptr; }
    } aborter;
    // With the button reported as down throughout, this client is the only thing here that can end
    // the loop.
    UController::instance().addIdleClient(&aborter);
    viewer->trackSelection(Point(30, 22 + 4));
    UController::instance().removeIdleClient(&aborter);
    UController::instance().setMouseButtons(0);
    // The point at y 22 + 4 lies in Alpha's row. The focus shows that the press was carried out
    // and that aborting does not take it back.
    EXPECT_EQ(viewer->getFocusEntry(), alpha);
}

TEST_F(TreeInputTest, WithSinglePassAPressSelectsItsRowWithoutFollowingTheMouse)
{
    // An idle pass would mean a second round of the tracking; the client
    // counts them and cuts the tracking short after a few.
    struct Counter : CmObject
    {
        int32 passes = 0;
        bool notify(FMessage&) override
        {
            // The button stays down during the whole call, so without this limit the viewer
            // lacking the single-pass option would go on tracking without end.
            if (++passes >= 3) GTreeViewerBase::trackingAborted = true;
            return true;
        }
        using CmObject::notify;
        CmObject* clone() const override { return nullptr; }
    };
    // Both option sets allow multiple selection and differ only in 0x1000, so a difference in the
    // passes comes from that option.
    for (uint32 options : {0x10u | 0x1000u, 0x10u})
    {
        SCOPED_TRACE(options);
        GTreeViewer* viewer = makeViewer(options);
        Counter counter;
        UController::instance().setMouseButtons(1);
        UController::instance().addIdleClient(&counter);
        viewer->trackSelection(Point(30, viewer->rowToY(viewer->rowOfEntry(beta)) + 4));
        UController::instance().removeIdleClient(&counter);
        UController::instance().setMouseButtons(0);
        EXPECT_EQ(viewer->getFocusEntry(), beta);
        // The check works both ways: no idle pass with 0x1000, at least one without it. The row is
        // selected in either case.
        EXPECT_EQ(counter.passes == 0, (options & 0x1000u) != 0) << counter.passes;
    }
}

TEST_F(TreeInputTest, SelectCommandsAnswerAsTheTableSays)
{
    GTreeViewer* single = makeViewer(0);
    GTreeViewer* multi = makeViewer(0x10);
    // Without multiple selection the command is recognised but cannot be used, which answers 0;
    // the -1 further down stands for a command that does not apply at all.
    EXPECT_EQ(command(single, "Select None", true), 0);
    // Selecting all, the first selected entry a named folder: its sub-entries.
    focus(multi, alpha);
    // Alpha is closed at first, so its sub-entries must be opened to be selectable. The answer 2
    // matches the two entries selected, and the focus moves from Alpha to the first of them.
    EXPECT_EQ(command(multi, "Select All", false), 2);
    EXPECT_EQ(selected(multi), (std::vector<GTreeEntry*>{a1, a2}));
    EXPECT_EQ(multi->getFocusEntry(), a1);
    EXPECT_TRUE(alpha->hasFlags(GTreeEntry::kOpen));
    EXPECT_EQ(command(single, "Select All", true), 0);
    // Asking only reports that the command is available; the selection is still there for the next
    // call, which clears it.
    EXPECT_EQ(command(multi, "Select None", true), 1);
    EXPECT_EQ(command(multi, "Select None", false), 1);
    EXPECT_TRUE(selected(multi).empty());
    // Without the clipboard flag both clipboard commands do not apply.
    focus(single, alpha);
    EXPECT_EQ(command(single, "Copy", true), -1);
    EXPECT_EQ(command(single, "Paste", true), -1);
    EXPECT_EQ(command(single, "Paste", false), -1);
}

TEST_F(TreeInputTest, PasteInsertsInReverseClipboardOrderAsOneUndoableStep)
{
    // This flag on the informer, not an option of the viewer, is what makes Copy and Paste apply.
    informer->setOptions(0x8, true);
    GTreeViewer* viewer = makeViewer(0);
    focus(viewer, beta);
    UClipboard* clipboard = UClipboard::getInstance();
    // The clipboard is shared by the whole process, so it is emptied before and after the test for
    // the counts to hold.
    clipboard->dropItems();
    auto* first = new CmString(u"first");
    auto* second = new CmString(u"second");
    // The qualified call goes straight to the add of UDataPackage and passes by whatever
    // UClipboard itself declares under that name.
    clipboard->UDataPackage::add(first);
    clipboard->UDataPackage::add(second);
    EXPECT_EQ(command(viewer, "Paste", true), 1);
    EXPECT_EQ(command(viewer, "Paste", false), 1);
    // b1 was there already and stays first; the two pasted entries follow it, the last clipboard
    // item ahead of the first.
    ASSERT_EQ(beta->countSubEntries(false), 3);
    EXPECT_EQ(beta->subEntryAt(1)->getDataObject(), second);
    EXPECT_EQ(beta->subEntryAt(2)->getDataObject(), first);
    GActionProcessor& history = GActionProcessor::getDefault();
    ASSERT_EQ(history.countUndo(), 1);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Insert");
    // One undo takes out both entries and one redo brings both back, so the paste is a single step
    // however many objects it inserts.
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(beta->countSubEntries(false), 1);
    EXPECT_TRUE(history.redo());
    EXPECT_EQ(beta->countSubEntries(false), 3);
    // Into a filled entry directly, without a step, when the informer takes
    // the objects.
    history.clear();
    auto* holderObject = new CmString(u"holder");
    GTreeEntry* holder = tree->addEntry(root, holderObject, u"Holder", -1);
    // The filled flag is what separates this folder from Beta above: its contents come from the
    // informer, so the informer is asked to take the objects.
    holder->setFlags(GTreeEntry::kFolder | GTreeEntry::kFilled, true);
    auto* taking = new InputTestInformer(tree, 0x8);
    taking->takesObjects = true;
    auto* filled = new GTreeViewer(URect(0, 0, 200, 150), taking, 0);
    keep(filled, true);
    focus(filled, holder);
    GTreeInformer* treeInformer = tree->getInformer();
    // The informer that takes the objects is made the tree's own just for the paste, then the
    // fixture's is put back.
    tree->setInformer(taking);
    EXPECT_EQ(command(filled, "Paste", false), 1);
    tree->setInformer(treeInformer);
    EXPECT_EQ(holder->countSubEntries(false), 2);
    // The history was cleared before, so a count of 0 shows that the informer's acceptance
    // replaces the undoable insert.
    EXPECT_EQ(history.countUndo(), 0);
    taking->releaseRef();
    tree->removeEntry(holder);
    holderObject->releaseRef();
    clipboard->dropItems();
    first->releaseRef();
    second->releaseRef();
}

TEST_F(TreeInputTest, DeletingMovesTheFocusToTheNewLastRowAndMixedParentsDeleteNothing)
{
    // Allows entries of different parents to be selected together; the last part of the test needs
    // a1 and b1 at once.
    informer->setOptions(0x10, true);
    GTreeViewer* viewer = makeViewer(0x10 | 0x2);
    tree->setOpen(alpha, false);
    // Rows (root hidden): Alpha, Beta, gamma.
    focus(viewer, gamma);
    EXPECT_EQ(command(viewer, "Delete", false), 1);
    // gamma was the last row, so no row moves up into its place and the focus goes to Beta, now
    // the last one.
    EXPECT_EQ(viewer->getFocusEntry(), beta);
    EXPECT_TRUE(GActionProcessor::getDefault().undo());
    EXPECT_EQ(root->countSubEntries(false), 3);
    // Everything: no row is left, so no focus.
    EXPECT_EQ(command(viewer, "Select All", false), 2);
    EXPECT_EQ(command(viewer, "Delete", false), 1);
    EXPECT_EQ(root->countSubEntries(false), 0);
    EXPECT_EQ(viewer->getFocusEntry(), nullptr);
    EXPECT_TRUE(GActionProcessor::getDefault().undo());
    ASSERT_EQ(root->countSubEntries(false), 3);
    // An entry of a filled parent with one of an ordinary one: nothing goes.
    tree->setOpen(alpha, true);
    tree->setOpen(beta, true);
    // Marks Beta as filled by the informer although its entry was added by hand, so that b1 and a1
    // fall under different rules.
    beta->setFlags(GTreeEntry::kFilled, true);
    viewer->updateScrollSize(true, true);
    focus(viewer, a1);
    GTreeRowInfo info(b1);
    ASSERT_TRUE(viewer->findRow(info));
    viewer->selectRowByClick(info, URect(), false);
    // Makes sure both entries really are selected; otherwise the unchanged counts below would
    // prove nothing.
    ASSERT_EQ(selected(viewer).size(), 2u);
    // The command still answers 1, as a successful delete does, so only the counts show that
    // nothing was removed.
    EXPECT_EQ(command(viewer, "Delete", false), 1);
    EXPECT_EQ(alpha->countSubEntries(false), 2);
    EXPECT_EQ(beta->countSubEntries(false), 1);
}

TEST_F(TreeInputTest, ARenameFieldIsAtLeast60WideAndEscapeKeepsTheName)
{
    // The informer records cell values: a viewer of its own.
    auto* recording = new InputTestInformer(tree, 0);
    // The viewer is just 30 pixels wide, so the width of 60 checked below cannot come from the
    // viewer or the visible part of the row.
    auto* viewer = new GTreeViewer(URect(0, 0, 30, 100), recording, 0);
    keep(viewer, true);
    GTreeRowInfo info(a1);
    tree->setOpen(alpha, true);
    URect rect;
    ASSERT_TRUE(viewer->getEntryRowRect(info, rect));
    ASSERT_TRUE(viewer->beginEditEntry(a1, rect));
    ASSERT_NE(viewer->getEditControl(), nullptr);
    EXPECT_GE(viewer->getEditControl()->getFrameRect().getWidth(), 60);
    EXPECT_EQ(viewer->getEditState(), -1000);
    // A character is typed first so that Escape has a change to discard; leaving an untouched
    // field would keep the name anyway.
    viewer->getEditControl()->onKeyDown(UKeyCode(u'z', 0, 0));
    viewer->getEditControl()->onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
    // Delivers what is still queued, so that the end of the edit has been dealt with before its
    // results are checked.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(viewer->getEditControl(), nullptr);
    EXPECT_TRUE(Veltraxon::String(tree->getEntryText(a1)) == u"a1");
    // The name shown and the informer are checked separately, as a commit could reach the informer
    // without changing the entry's text.
    EXPECT_TRUE(recording->committed.empty());
    recording->releaseRef();
}

TEST_F(TreeInputTest, ARenameInASortedParentReSortsAndRepaintsTheInformersOtherViewers)
{
    // Sorting is a property of the tree given when it is created, so this test builds its own
    // instead of using the fixture's.
    auto* sortedTree = new GTree(u"R", nullptr, GTree::kSortEntries);
    auto* sortedInformer = new InputTestInformer(sortedTree, 0);
    sortedTree->releaseRef();
    GTreeEntry* top = sortedTree->getRootEntry();
    GTreeEntry* b = sortedTree->addEntry(top, u"b", -1);
    GTreeEntry* c = sortedTree->addEntry(top, u"c", -1);
    // Both entries are plain leaves, so the name is the only thing that can order them.
    b->setFlags(GTreeEntry::kFolder, false);
    c->setFlags(GTreeEntry::kFolder, false);
    top->setFlags(GTreeEntry::kSorted, true);
    auto* editing = new GTreeViewer(URect(0, 0, 100, 150), sortedInformer, 0);
    // Counts the requests to repaint and passes them on. It stands for a second view of the same
    // informer that takes no part in the editing.
    struct CountingViewer : GTreeViewer
    {
        using GTreeViewer::GTreeViewer;
        bool invalidRect(const Veltraxon::Rect& r) override
        {
            invalidations++;
            return GTreeViewer::invalidRect(r);
        }
        int32 invalidations = 0;
    };
    auto* other = new CountingViewer(URect(150, 0, 250, 150), sortedInformer, 0);
    keep(editing, true);
    keep(other, true);
    // Runs one complete rename of b, from opening the field to Return. With no keys typed it
    // confirms the old name. A failed assertion leaves only the lambda.
    auto rename = [&](const std::vector<UKeyCode>& typed)
    {
        ASSERT_TRUE(editing->beginEdit(b));
        UView* edit = editing->getEditControl();
        ASSERT_NE(edit, nullptr);
        for (const UKeyCode& key : typed)
            edit->onKeyDown(key);
        edit->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(editing->getEditControl(), nullptr);
    };
    // Unchanged: nothing happens to the entry, nor to the other viewer.
    other->invalidations = 0;
    rename({});
    // Confirming an unchanged name must not count as a rename, or each Return would cause a
    // needless repaint everywhere.
    EXPECT_EQ(other->invalidations, 0);
    EXPECT_TRUE(Veltraxon::String(sortedTree->getEntryText(b)) == u"b");
    EXPECT_EQ(top->firstSubEntry(), b);
    // A new name after "c": the entry moves behind it and the other viewer
    // is repainted.
    rename({UKeyCode(u'z', 0, 0)});
    EXPECT_FALSE(Veltraxon::String(sortedTree->getEntryText(b)) == u"b");
    // Being last also says something about the new name: one starting with z sorts after "c",
    // while "bz" would sort before it. The typed character therefore comes ahead of any old text
    // that remains.
    EXPECT_EQ(top->lastSubEntry(), b) << utf8Of(Veltraxon::String(sortedTree->getEntryText(b))) << " first "
                                       << utf8Of(Veltraxon::String(sortedTree->getEntryText(top->firstSubEntry())))
                                       << " commits " << sortedInformer->committed.size();
    EXPECT_GT(other->invalidations, 0);
    sortedInformer->releaseRef();
}

TEST_F(TreeInputTest, AContextMenuClickSelectsAnUnselectedRowAndKeepsASelectedOne)
{
    GTreeViewer* viewer = makeViewer(0x10);
    tree->setOpen(alpha, false);
    // Rows: Root, Alpha, Beta, gamma.
    focus(viewer, alpha);
    auto menuAt = [&](GTreeEntry* entry)
    {
        // The position is passed as an object in the message, 4 pixels below the top of the
        // entry's row.
        auto* where = new UPoint(40, viewer->rowToY(viewer->rowOfEntry(entry)) + 4);
        FMessage message("ContextMenu");
        message.setObject("Where", where, 0);
        // The viewer finds the button of the click in the controller, not in the message, so it is
        // set just for this call and reset afterwards.
        UController::instance().setClickButtons(4);
        viewer->notify(message);
        UController::instance().setClickButtons(0);
        const int64 answer = message.getInt("Answer");
        where->releaseRef();
        return answer;
    };
    EXPECT_EQ(menuAt(gamma), 0);
    // Alpha was selected before; the click on an unselected row replaces the selection instead of
    // adding to it.
    EXPECT_EQ(selected(viewer), std::vector<GTreeEntry*>{gamma});
    menuAt(gamma);
    EXPECT_EQ(selected(viewer), std::vector<GTreeEntry*>{gamma});
    EXPECT_EQ(viewer->getFocusEntry(), gamma);
}

TEST_F(TreeInputTest, EditTagsRunFromMinus1000DownToMinus10000AndAgain)
{
    // The counter is static and shared by all viewers, so its value depends on the edits made
    // before and has to be set here.
    GTreeViewerBase::setNextEditTagForTesting(-1000);
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -1000);
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -1001);
    GTreeViewerBase::setNextEditTagForTesting(-10000);
    // The lower limit is itself handed out before the count starts again, so the range holds 9001
    // tags.
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -10000);
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -1000);
}

TEST_F(TreeInputTest, ANewFolderIsOneStepAndIsRenamedAtOnce)
{
    GTreeViewer* viewer = makeViewer(0);
    tree->setOpen(beta, true);
    viewer->updateScrollSize(true, true);
    viewer->createFolder(beta);
    // b1 and the new folder.
    ASSERT_EQ(beta->countSubEntries(false), 2);
    // The created entry is found through the focus, which createFolder moves to it.
    GTreeEntry* created = viewer->getFocusEntry();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(Veltraxon::String(tree->getEntryText(created)) == u"New Folder");
    EXPECT_NE(viewer->getEditControl(), nullptr);
    // Ends the rename without a new name, so the history checked next holds only what createFolder
    // itself recorded.
    viewer->setEditControl(nullptr);
    GActionProcessor& history = GActionProcessor::getDefault();
    ASSERT_EQ(history.countUndo(), 1);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Create Folder");
}

// Drops: the pack's source is the viewer for a move, another view for an insert.
TEST_F(TreeInputTest, TheDropTargetSkipsLeavesAndSearchesUpTheRows)
{
    // With Alpha open the rows are Root 0, Alpha 1, a1 2, a2 3. From the leaf a2 the search passes
    // a1, another leaf, and stops at Alpha.
    tree->setOpen(alpha, true);
    UView* elsewhere = new UView(URect(0, 0, 10, 10));
    keep(elsewhere, true);
    auto* object = new CmString(u"dropped");
    struct Case
    {
        const char* name;
        uint32 options;
        GTreeEntry**pointed; // null: below the rows
        GTreeEntry**target;  // null: none
        bool answer;
    };
    // The target and the answer are separate results: below the rows the root is set as target
    // although checkDrop says false. With 0x10000 the search stops at the pointed row, so the leaf
    // a2 leaves no target at all.
    const Case cases[] = {
        {"a leaf: its folder takes it", 0, &a2, &alpha, true},
        {"a folder takes it itself", 0, &beta, &beta, true},
        {"only the row under the pointer", 0x10000, &a2, nullptr, false},
        {"below the rows: the root, answered false", 0, nullptr, &root, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GTreeViewer* viewer = makeViewer(c.options);
        GTreeViewer* other = makeViewer(0);
        // The target is kept in the informer and not in the viewer, so it is cleared to start each
        // case without one.
        informer->setDropTarget(nullptr);
        auto* pack = new UDragPack(object, elsewhere, 0);
        // Row numbers start at 0, so the number of rows plus one lies past the last row with one
        // row's height between.
        const int32 row = c.pointed ? viewer->rowOfEntry(*c.pointed) : viewer->countRows() + 1;
        EXPECT_EQ(viewer->checkDrop(Point(40, viewer->rowToY(row) + 3), pack), c.answer);
        GTreeEntry* expected = c.target ? *c.target : nullptr;
        EXPECT_EQ(informer->getDropTarget(), expected);
        // Shared by every viewer of the informer.
        EXPECT_EQ(other->getDropTargetEntry(), expected);
        // Leaving must take the target away again, even after a drop that was refused.
        viewer->onDragLeave(Point(0, 0), pack);
        EXPECT_EQ(informer->getDropTarget(), nullptr);
        pack->releaseRef();
    }
    // An empty viewer refuses.
    GTreeViewer* empty = makeViewer(0x2);
    // The root's row is hidden by option 0x2, and closing the root removes the rows below it, so
    // no row is left to search.
    tree->setOpen(root, false);
    auto* pack = new UDragPack(object, elsewhere, 0);
    EXPECT_FALSE(empty->checkDrop(Point(40, 10), pack));
    EXPECT_EQ(informer->getDropTarget(), nullptr);
    pack->releaseRef();
    object->releaseRef();
}

TEST_F(TreeInputTest, MovingWithinTheTargetsRowRepaintsNothing)
{
    struct PaintCounting : GTreeViewer
    {
        using GTreeViewer::GTreeViewer;
        // Records the entries in the order they are redrawn; the same entry may appear more than
        // once.
        void redrawEntry(UDrawPort& port, GTreeEntry* entry, bool erase, bool plain) override
        {
            painted.push_back(entry);
            GTreeViewer::redrawEntry(port, entry, erase, plain);
        }
        std::vector<GTreeEntry*> painted;
    };
    auto* viewer = new PaintCounting(URect(0, 0, 200, 150), informer, 0);
    keep(viewer, true);
    UView* elsewhere = new UView(URect(0, 0, 10, 10));
    keep(elsewhere, true);
    auto* object = new CmString(u"dropped");
    auto* pack = new UDragPack(object, elsewhere, 0);
    const int32 top = viewer->rowToY(viewer->rowOfEntry(beta));
    EXPECT_TRUE(viewer->checkDrop(Point(40, top + 2), pack));
    EXPECT_EQ(viewer->painted, std::vector<GTreeEntry*>{beta});
    // The offsets 2 and 13 both lie in the same 16 pixel row, and the change in x does not matter,
    // so the target stays Beta and the list keeps its one element.
    EXPECT_TRUE(viewer->checkDrop(Point(90, top + 13), pack));
    EXPECT_EQ(viewer->painted.size(), 1u);
    // To Alpha's row: the old target without, the new one with the highlight.
    EXPECT_TRUE(viewer->checkDrop(Point(40, viewer->rowToY(viewer->rowOfEntry(alpha)) + 2), pack));
    EXPECT_EQ(viewer->painted, (std::vector<GTreeEntry*>{beta, beta, alpha}));
    viewer->onDragLeave(Point(0, 0), pack);
    pack->releaseRef();
    object->releaseRef();
}

TEST_F(TreeInputTest, DropsMoveOrInsertAsOneUndoableStep)
{
    tree->setOpen(alpha, true);
    tree->setOpen(beta, true);
    GTreeViewer* viewer = makeViewer(0x10);
    UView* elsewhere = new UView(URect(0, 0, 10, 10));
    keep(elsewhere, true);
    GActionProcessor& history = GActionProcessor::getDefault();
    // Moving b1 into Alpha.
    focus(viewer, b1);
    // The pack names this viewer as its source, which makes the drop a move of the selected
    // entries.
    auto* own = new UDragPack(viewer->getTreeSelection(), viewer, 0);
    const Point onAlpha(40, viewer->rowToY(viewer->rowOfEntry(alpha)) + 3);
    // The drop answers with the number of things it handled: 1 for the moved entry here, 2 for the
    // two objects below.
    EXPECT_EQ(viewer->onDrop(onAlpha, own), 1);
    own->releaseRef();
    EXPECT_EQ(b1->getParentEntry(), alpha);
    // A completed drop clears the target itself; no onDragLeave is needed after it.
    EXPECT_EQ(informer->getDropTarget(), nullptr);
    ASSERT_EQ(history.countUndo(), 1);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Move");
    EXPECT_TRUE(history.undo());
    // Undo puts the entry back under its old parent, and it is the same entry object as before.
    EXPECT_EQ(b1->getParentEntry(), beta);
    // Two objects from elsewhere into Beta.
    auto* first = new CmString(u"x");
    auto* second = new CmString(u"y");
    auto* pack = new UDragPack(first, elsewhere, 0);
    pack->add(second);
    // The move and its undo have changed the rows, so the viewer is brought up to date before
    // Beta's position is computed.
    viewer->updateScrollSize(true, true);
    const Point onBeta(40, viewer->rowToY(viewer->rowOfEntry(beta)) + 3);
    EXPECT_EQ(viewer->onDrop(onBeta, pack), 2);
    // b1 and the two new entries. One undo takes both of them out, so the drop is a single step.
    EXPECT_EQ(beta->countSubEntries(false), 3);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Insert");
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(beta->countSubEntries(false), 1);
    pack->releaseRef();
    first->releaseRef();
    second->releaseRef();
}

} // namespace
