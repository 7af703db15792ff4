// Tree viewers answering keys and clicks, their edit commands with undo,
// renaming in place and dropping onto them.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/fstring.h"
#include "gui/commands/ukeycode.h"
#include "gui/text/utextedit.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/udragpack.h"
#include "gui/windows/uclipboard.h"

#include "treeviewtesting.h"

#include <gtest/gtest.h>

using TreeViewTesting::TreeViewFixture;
using Veltraxon::Point;

namespace
{

// An informer that records renames, cell values and drop questions.
class InputTestInformer : public TreeViewTesting::RecordingTreeInformer
{
public:
    using RecordingTreeInformer::RecordingTreeInformer;
    bool commitCellEdit(GTreeEntry*, int32, const char16* value, CmObject*) override
    {
        committed.push_back(Veltraxon::String(value ? value : u""));
        return true;
    }
    bool insertObjects(CmContainer&, GTreeEntry*) override { return takesObjects; }
    std::vector<Veltraxon::String> committed;
    bool takesObjects = false;
};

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
        GActionProcessor::getDefault().clear();
        UController::instance().setModifiers(0);
        TreeViewFixture::TearDown();
    }
    static bool key(GTreeViewerBase* viewer, uint8 virtualKey, uint8 modifiers = 0)
    {
        return viewer->onKeyDown(UKeyCode(0, virtualKey, modifiers));
    }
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

constexpr uint8 kReturn = 4, kEscape = 6, kEnd = 9, kHome = 10, kLeft = 11, kUp = 12, kRight = 13, kDown = 14,
                kPageUp = 15, kPageDown = 16;

TEST_F(TreeInputTest, NavigationKeysMoveTheFocusAsTheTableSays)
{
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
    const Case cases[] = {
        {"down into the open folder", 0, 150, &alpha, kDown, &a1, true, true},
        {"right on an open entry goes to its first sub-entry", 0, 150, &alpha, kRight, &a1, true, true},
        {"right on a closed leaf is down", 0, 150, &a1, kRight, &a2, true, true},
        {"left on a closed entry goes to its parent", 0, 150, &a2, kLeft, &alpha, true, true},
        {"left on an open entry closes it", 0, 150, &alpha, kLeft, &alpha, true, false},
        {"up on the first row stays", 0, 150, &root, kUp, &root, true, true},
        {"home", 0, 150, &a2, kHome, &root, true, true},
        {"end", 0, 150, &alpha, kEnd, &gamma, true, true},
        {"a page of 40 pixels is 2 rows", 0, 40, &root, kPageDown, &a1, true, true},
        {"a page under 16 pixels moves nothing", 0, 15, &alpha, kPageDown, &alpha, true, true},
        {"page up from row 1 stops at row 0", 0, 80, &alpha, kPageUp, &root, true, true},
        {"page down near the end stops on the last row", 0, 80, &beta, kPageDown, &gamma, true, true},
        {"return with window commands is left to the window", 0x400, 150, &alpha, kReturn, &alpha, false,
         true},
        {"escape outside a pop-up is not handled", 0, 150, &alpha, kEscape, &alpha, false, true},
        {"shift without multi-select is not handled", 0, 150, &alpha, kDown, &alpha, false, true},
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
        tree->setOpen(alpha, true);
        tree->setOpen(beta, false);
        viewer->updateScrollSize(true, true);
        focus(viewer, *c.start);
        const bool shifted = std::string(c.name).find("shift") != std::string::npos;
        EXPECT_EQ(key(viewer, c.key, shifted ? UKeyCode::kShift : 0), c.handled);
        EXPECT_EQ(viewer->getFocusEntry(), *c.focus);
        EXPECT_EQ(alpha->hasFlags(GTreeEntry::kOpen), c.alphaOpenAfter);
        // The focus row is the one row selected.
        EXPECT_EQ(selected(viewer), std::vector<GTreeEntry*>{viewer->getFocusEntry()});
    }
}

TEST_F(TreeInputTest, EverythingOpenNeverClosesOnLeftAndRightOpensAClosedFolder)
{
    GTreeViewer* all = makeViewer(0x8);
    focus(all, alpha);
    key(all, kLeft);
    EXPECT_TRUE(alpha->hasFlags(GTreeEntry::kOpen));
    EXPECT_EQ(all->getFocusEntry(), root);

    GTreeViewer* viewer = makeViewer(0);
    tree->setOpen(beta, false);
    focus(viewer, beta);
    key(viewer, kRight);
    EXPECT_TRUE(beta->hasFlags(GTreeEntry::kOpen));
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
    EXPECT_TRUE(key(viewer, kDown, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{a1, a2, beta, gamma}));
    EXPECT_TRUE(key(viewer, kUp, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{a1, a2, beta}));
    EXPECT_EQ(viewer->getFocusEntry(), a1);
    // Anchor below: Beta, a2, a1 — mirrored.
    pick({beta, a2, a1});
    EXPECT_TRUE(key(viewer, kUp, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{beta, a2, a1, alpha}));
    EXPECT_TRUE(key(viewer, kDown, UKeyCode::kShift));
    EXPECT_EQ(selected(viewer), (std::vector<GTreeEntry*>{beta, a2, a1}));
}

TEST_F(TreeInputTest, ClicksBelowTheRowsClearAndTheExpandBoxHitIsGrownByTwo)
{
    GTreeViewer* viewer = makeViewer(0x1000);
    focus(viewer, alpha);
    // Below the four rows: not handled, nothing selected.
    EXPECT_FALSE(viewer->onMouseDown(Point(30, 6 + 16 * 6)));
    EXPECT_EQ(viewer->getFocusEntry(), nullptr);
    EXPECT_TRUE(selected(viewer).empty());
    // Alpha's box: the 9 x 9 square centred in the cell at x 6 + 20 - 19 = 7,
    // y 22: (12, 25) .. (21, 34); hit from 10 to 22 across.
    struct Case
    {
        int32 x, y;
        bool hit;
    } cases[] = {{16, 29, true}, {10, 23, true}, {22, 35, true}, {9, 29, false}, {23, 29, false}, {16, 22, false}};
    for (const Case& c : cases)
    {
        tree->setOpen(alpha, false);
        GTreeRowInfo info(alpha);
        ASSERT_TRUE(viewer->findRow(info));
        EXPECT_EQ(viewer->clickExpander(Point(c.x, c.y), info), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(alpha->hasFlags(GTreeEntry::kOpen), c.hit) << c.x << "," << c.y;
    }
    // The root (depth 0) has no box.
    GTreeRowInfo top(root);
    ASSERT_TRUE(viewer->findRow(top));
    EXPECT_FALSE(viewer->clickExpander(Point(-3, 9), top));
}

TEST_F(TreeInputTest, TypeAheadStartsAfterTheFocusAndWrapsOnceSkippingTheHiddenRoot)
{
    GTreeViewer* viewer = makeViewer(0x2);
    focus(viewer, beta);
    int32 index = -1;
    GTreeRowIterator* walk = nullptr;
    Veltraxon::String text;
    ASSERT_TRUE(viewer->keySelectFirst(index, walk, text));
    EXPECT_TRUE(text == u"gamma");
    ASSERT_TRUE(viewer->keySelectNext(index, walk, text));
    // Past the end: the first row again, the hidden root skipped.
    EXPECT_TRUE(text == u"Alpha");
    EXPECT_EQ(index, 0);
    viewer->keySelectItem(index, walk);
    EXPECT_EQ(viewer->getFocusEntry(), alpha);
}

TEST_F(TreeInputTest, TrackingAbortedFromOutsideEndsARunningTracking)
{
    GTreeViewer* viewer = makeViewer(0x10);
    UController::instance().setMouseButtons(1);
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
    UController::instance().addIdleClient(&aborter);
    viewer->trackSelection(Point(30, 22 + 4));
    UController::instance().removeIdleClient(&aborter);
    UController::instance().setMouseButtons(0);
    EXPECT_EQ(viewer->getFocusEntry(), alpha);
}

TEST_F(TreeInputTest, SelectCommandsAnswerAsTheTableSays)
{
    GTreeViewer* single = makeViewer(0);
    GTreeViewer* multi = makeViewer(0x10);
    EXPECT_EQ(command(single, "Select None", true), 0);
    // Selecting all, the first selected entry a named folder: its sub-entries.
    focus(multi, alpha);
    EXPECT_EQ(command(multi, "Select All", false), 2);
    EXPECT_EQ(selected(multi), (std::vector<GTreeEntry*>{a1, a2}));
    EXPECT_EQ(multi->getFocusEntry(), a1);
    EXPECT_TRUE(alpha->hasFlags(GTreeEntry::kOpen));
    EXPECT_EQ(command(single, "Select All", true), 0);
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
    informer->setOptions(0x8, true);
    GTreeViewer* viewer = makeViewer(0);
    focus(viewer, beta);
    UClipboard* clipboard = UClipboard::getInstance();
    clipboard->dropItems();
    auto* first = new CmString(u"first");
    auto* second = new CmString(u"second");
    clipboard->UDataPackage::add(first);
    clipboard->UDataPackage::add(second);
    EXPECT_EQ(command(viewer, "Paste", true), 1);
    EXPECT_EQ(command(viewer, "Paste", false), 1);
    ASSERT_EQ(beta->countSubEntries(false), 3);
    EXPECT_EQ(beta->subEntryAt(1)->getDataObject(), second);
    EXPECT_EQ(beta->subEntryAt(2)->getDataObject(), first);
    GActionProcessor& history = GActionProcessor::getDefault();
    ASSERT_EQ(history.countUndo(), 1);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Insert");
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(beta->countSubEntries(false), 1);
    EXPECT_TRUE(history.redo());
    EXPECT_EQ(beta->countSubEntries(false), 3);
    // Into a filled entry directly, without a step, when the informer takes
    // the objects.
    history.clear();
    auto* holderObject = new CmString(u"holder");
    GTreeEntry* holder = tree->addEntry(root, holderObject, u"Holder", -1);
    holder->setFlags(GTreeEntry::kFolder | GTreeEntry::kFilled, true);
    auto* taking = new InputTestInformer(tree, 0x8);
    taking->takesObjects = true;
    auto* filled = new GTreeViewer(URect(0, 0, 200, 150), taking, 0);
    keep(filled, true);
    focus(filled, holder);
    GTreeInformer* treeInformer = tree->getInformer();
    tree->setInformer(taking);
    EXPECT_EQ(command(filled, "Paste", false), 1);
    tree->setInformer(treeInformer);
    EXPECT_EQ(holder->countSubEntries(false), 2);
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
    informer->setOptions(0x10, true);
    GTreeViewer* viewer = makeViewer(0x10 | 0x2);
    tree->setOpen(alpha, false);
    // Rows (root hidden): Alpha, Beta, gamma.
    focus(viewer, gamma);
    EXPECT_EQ(command(viewer, "Delete", false), 1);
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
    beta->setFlags(GTreeEntry::kFilled, true);
    viewer->updateScrollSize(true, true);
    focus(viewer, a1);
    GTreeRowInfo info(b1);
    ASSERT_TRUE(viewer->findRow(info));
    viewer->selectRowByClick(info, URect(), false);
    ASSERT_EQ(selected(viewer).size(), 2u);
    EXPECT_EQ(command(viewer, "Delete", false), 1);
    EXPECT_EQ(alpha->countSubEntries(false), 2);
    EXPECT_EQ(beta->countSubEntries(false), 1);
}

TEST_F(TreeInputTest, ARenameFieldIsAtLeast60WideAndEscapeKeepsTheName)
{
    // The informer records cell values: a viewer of its own.
    auto* recording = new InputTestInformer(tree, 0);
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
    viewer->getEditControl()->onKeyDown(UKeyCode(u'z', 0, 0));
    viewer->getEditControl()->onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(viewer->getEditControl(), nullptr);
    EXPECT_TRUE(Veltraxon::String(tree->getEntryText(a1)) == u"a1");
    EXPECT_TRUE(recording->committed.empty());
    recording->releaseRef();
}

TEST_F(TreeInputTest, EditTagsRunFromMinus1000DownToMinus10000AndAgain)
{
    GTreeViewerBase::setNextEditTagForTesting(-1000);
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -1000);
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -1001);
    GTreeViewerBase::setNextEditTagForTesting(-10000);
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -10000);
    EXPECT_EQ(GTreeViewerBase::takeEditTag(), -1000);
}

TEST_F(TreeInputTest, ANewFolderIsOneStepAndIsRenamedAtOnce)
{
    GTreeViewer* viewer = makeViewer(0);
    tree->setOpen(beta, true);
    viewer->updateScrollSize(true, true);
    viewer->createFolder(beta);
    ASSERT_EQ(beta->countSubEntries(false), 2);
    GTreeEntry* created = viewer->getFocusEntry();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(Veltraxon::String(tree->getEntryText(created)) == u"New Folder");
    EXPECT_NE(viewer->getEditControl(), nullptr);
    viewer->setEditControl(nullptr);
    GActionProcessor& history = GActionProcessor::getDefault();
    ASSERT_EQ(history.countUndo(), 1);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Create Folder");
}

// Drops: the pack's source is the viewer for a move, another view for an insert.
TEST_F(TreeInputTest, TheDropTargetSkipsLeavesAndSearchesUpTheRows)
{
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
        informer->setDropTarget(nullptr);
        auto* pack = new UDragPack(object, elsewhere, 0);
        const int32 row = c.pointed ? viewer->rowOfEntry(*c.pointed) : viewer->countRows() + 1;
        EXPECT_EQ(viewer->checkDrop(Point(40, viewer->rowToY(row) + 3), pack), c.answer);
        GTreeEntry* expected = c.target ? *c.target : nullptr;
        EXPECT_EQ(informer->getDropTarget(), expected);
        // Shared by every viewer of the informer.
        EXPECT_EQ(other->getDropTargetEntry(), expected);
        viewer->onDragLeave(Point(0, 0), pack);
        EXPECT_EQ(informer->getDropTarget(), nullptr);
        pack->releaseRef();
    }
    // An empty viewer refuses.
    GTreeViewer* empty = makeViewer(0x2);
    tree->setOpen(root, false);
    auto* pack = new UDragPack(object, elsewhere, 0);
    EXPECT_FALSE(empty->checkDrop(Point(40, 10), pack));
    EXPECT_EQ(informer->getDropTarget(), nullptr);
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
    auto* own = new UDragPack(viewer->getTreeSelection(), viewer, 0);
    const Point onAlpha(40, viewer->rowToY(viewer->rowOfEntry(alpha)) + 3);
    EXPECT_EQ(viewer->onDrop(onAlpha, own), 1);
    own->releaseRef();
    EXPECT_EQ(b1->getParentEntry(), alpha);
    EXPECT_EQ(informer->getDropTarget(), nullptr);
    ASSERT_EQ(history.countUndo(), 1);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Move");
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(b1->getParentEntry(), beta);
    // Two objects from elsewhere into Beta.
    auto* first = new CmString(u"x");
    auto* second = new CmString(u"y");
    auto* pack = new UDragPack(first, elsewhere, 0);
    pack->add(second);
    viewer->updateScrollSize(true, true);
    const Point onBeta(40, viewer->rowToY(viewer->rowOfEntry(beta)) + 3);
    EXPECT_EQ(viewer->onDrop(onBeta, pack), 2);
    EXPECT_EQ(beta->countSubEntries(false), 3);
    EXPECT_TRUE(history.getUndoAction()->getDescription() == "Insert");
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(beta->countSubEntries(false), 1);
    pack->releaseRef();
    first->releaseRef();
    second->releaseRef();
}

} // namespace
