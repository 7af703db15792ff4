// The windows browser on the headless display: the tree of desktop windows
// and their children, rebuilt (selection cleared) when a window opens or
// closes; Minimize and Restore by mode with the cascade switch put back;
// "Close Windows" with "All" and a refusing window; the dialog's OK; the
// document window's placement kept in the settings.

#include "gui/application/gwindowsbrowser.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/application/gapplication.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A window that can refuse to close and counts how often it was asked, so a test can tell "asked
// and refused" from "never asked".
class WindowsBrowserTestWindow : public UWindow
{
public:
    WindowsBrowserTestWindow(const char16* title, bool refuses)
        : UWindow(URect{0, 0, 80, 60}, int32(kCollapseBox), title), refuses(refuses)
    {
    }
    // Counts before deciding, so a refusal is counted too. UWindow's own answer is sought only
    // when the window does not refuse.
    bool canClose() override
    {
        ++asked;
        return !refuses && UWindow::canClose();
    }
    bool refuses;
    int32 asked = 0;
};

class WindowsBrowserTest : public QuivraTesting::SettingsFolderTest
{
protected:
    // The browser window's stored placement is removed before each test, so that a position kept
    // earlier cannot decide where a new one opens.
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        if (!UDesktop::getDesktop()) ownDesktop = std::make_unique<UDesktop>();
        FDefaultPool::instance()->removeDefaults(GWindowsBrowserWindow::kSettingsGroup);
        UWindow::setChildrenFollow(false);
    }
    // Windows are closed and released and the messages delivered while the desktop and the display
    // still exist. The settings are cleared after that, because a browser window that goes away
    // stores its placement again.
    void TearDown() override
    {
        UDesktop::closeAll();
        for (UWindow* window : made)
            window->release();
        made.clear();
        FMessenger::instance()->deliverMessages();
        FDefaultPool::instance()->removeDefaults(GWindowsBrowserWindow::kSettingsGroup);
        UWindow::setChildrenFollow(false);
        ownDesktop.reset();
        UPlatformDisplay::set(nullptr);
        SettingsFolderTest::TearDown();
    }
    // A shown window of the desktop (or a child of `parent`); the test holds one reference.
    WindowsBrowserTestWindow* open(const char16* title, UWindow* parent = nullptr, bool refuses = false)
    {
        auto* window = new WindowsBrowserTestWindow(title, refuses);
        window->retain();
        made.push_back(window);
        // A window with a parent is not added to the desktop itself; the browser's tree shows it
        // below its parent.
        if (parent)
            parent->addChildWindow(window);
        else
            UDesktop::addWindow(window);
        window->show();
        return window;
    }
    // Turns the tree into one string per entry, parents before their children, with one leading
    // space for each level below the top. Comparing the result checks titles, order and nesting at
    // once.
    static std::vector<std::u16string> rows(GWindowsBrowserView& view)
    {
        std::vector<std::u16string> out;
        GTree* tree = view.getInformer()->getTree();
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* entry = walk.next())
        {
            // The root stands for the desktop and is not a row.
            if (entry == tree->getRootEntry()) continue;
            int32 depth = 0;
            // Counts the ancestors below the root. For Mixer under Song it steps over Song once
            // and gives " Mixer"; Song's parent is the root already, so its depth is 0.
            for (GTreeEntry* up = entry->getParentEntry(); up && up != tree->getRootEntry(); up = up->getParentEntry())
                ++depth;
            const char16* title = view.getInformer()->getTitle(entry->getDataObject());
            // An entry without a title shows as "?", as a null pointer must not reach the string.
            out.push_back(std::u16string(size_t(depth), u' ') + (title ? title : u"?"));
        }
        return out;
    }
    // Replaces the selection, in the order given. The windows need entries in the view's tree, so
    // they are opened first; a later rebuild of the tree clears the selection again.
    static void select(GWindowsBrowserView& view, const std::vector<UWindow*>& windows)
    {
        GTreeViewer* viewer = view.getTreeView()->getTreeViewer();
        GTreeSelection* selection = viewer->getTreeSelection();
        selection->removeAll();
        for (UWindow* window : windows)
            selection->add(view.getInformer()->getTree()->findEntryByObject(window));
    }
    // Plays a button with a short-lived value that has the view as its formatter under the given
    // tag. With immediate notification the view acts inside setValue(), so callers can check the
    // effect right after press().
    static void press(GWindowsBrowserView& view, int32 tag)
    {
        UValue pressed;
        pressed.setImmediateNotify(true);
        pressed.setFormatter(&view, tag, false);
        pressed.setValue(1);
        // Unhooks the view before the value goes out of scope, so the value's end no longer
        // concerns it.
        pressed.setFormatter(nullptr, 0, false);
    }

    Platform::HeadlessDisplay display;
    std::unique_ptr<UDesktop> ownDesktop;
    std::vector<UWindow*> made;
};

// Song and Keys are top windows and Mixer a child of Song, so Mixer stays under Song wherever Song
// lies in the order. The view is never told to refresh: it follows the opening and closing of Late
// by itself.
TEST_F(WindowsBrowserTest, TreeListsWindowsWithTheirChildrenAndFollowsOpeningAndClosing)
{
    UWindow* song = open(u"Song");
    open(u"Mixer", song);
    open(u"Keys");
    GWindowsBrowserView view(URect(0, 0, 300, 300));
    // The desktop's order: the front window first.
    EXPECT_EQ(rows(view), (std::vector<std::u16string>{u"Keys", u"Song", u" Mixer"}));

    select(view, {song});
    UWindow* late = open(u"Late");
    EXPECT_EQ(rows(view), (std::vector<std::u16string>{u"Late", u"Keys", u"Song", u" Mixer"}));
    EXPECT_EQ(view.getTreeView()->getTreeViewer()->getTreeSelection()->count(), 0) << "the rebuild clears it";

    // Closing does not end the object, as the test still holds its reference.
    late->close();
    EXPECT_EQ(rows(view), (std::vector<std::u16string>{u"Keys", u"Song", u" Mixer"}));
}

// Runs each mode with the cascade switch off and on and expects the same windows both times: the
// mode decides, not the switch. Only Song is selected, so kSelected takes Song, kCascaded adds its
// child Mixer, and kAll reaches Keys too.
TEST_F(WindowsBrowserTest, MinimizeAndRestoreActOnTheWindowsOfTheMode)
{
    const struct
    {
        int32 mode;
        std::vector<bool> collapsed; // Song, Mixer (child of Song), Keys
    } cases[] = {
        {GWindowsBrowserView::kSelected, {true, false, false}},
        {GWindowsBrowserView::kCascaded, {true, true, false}},
        {GWindowsBrowserView::kAll, {true, true, true}},
    };
    for (const auto& c : cases)
    {
        // Clears away the windows of the previous mode, so that kAll meets only the three opened
        // next.
        UDesktop::closeAll();
        UWindow* song = open(u"Song");
        UWindow* mixer = open(u"Mixer", song);
        UWindow* keys = open(u"Keys");
        GWindowsBrowserView view(URect(0, 0, 300, 300));
        view.setMode(c.mode);
        select(view, {song});
        for (bool cascade : {false, true})
        {
            UWindow::setChildrenFollow(cascade);
            press(view, GWindowsBrowserView::kMinimizeTag);
            EXPECT_EQ((std::vector<bool>{song->isCollapsed(), mixer->isCollapsed(), keys->isCollapsed()}),
                      c.collapsed)
                << "mode " << c.mode;
            EXPECT_EQ(UWindow::isChildrenFollow(), cascade) << "the cascade switch ends as it was";
            select(view, {song});
            // Restoring under kAll brings back all three windows, whatever the tested mode
            // minimized. The second pass therefore starts from the same state as the first.
            view.setMode(GWindowsBrowserView::kAll);
            press(view, GWindowsBrowserView::kRestoreTag);
            EXPECT_FALSE(song->isCollapsed() || mixer->isCollapsed() || keys->isCollapsed());
            // Back to the tested mode for the pass with the switch on.
            view.setMode(c.mode);
            select(view, {song});
        }
    }
}

// The mode is left as the view starts with it. Under kAll the same presses would act without a
// selection.
TEST_F(WindowsBrowserTest, NothingSelectedMeansNothingDone)
{
    UWindow* song = open(u"Song");
    GWindowsBrowserView view(URect(0, 0, 300, 300));
    for (int32 tag : {GWindowsBrowserView::kMinimizeTag, GWindowsBrowserView::kCloseWindowsTag,
                      GWindowsBrowserView::kActivateTag})
        press(view, tag);
    EXPECT_FALSE(song->isCollapsed());
    EXPECT_FALSE(song->isDisposed());
}

// Only One is selected, so the closing of Two shows that the mode counts and not the selection.
// Stubborn lies between them in the window order, and its refusal does not keep the others from
// closing.
TEST_F(WindowsBrowserTest, CloseWindowsAllAsksEveryWindowAndTheBrowserGoesLast)
{
    auto* browser = GWindowsBrowserWindow::open();
    WindowsBrowserTestWindow* one = open(u"One");
    WindowsBrowserTestWindow* stubborn = open(u"Stubborn", nullptr, true);
    WindowsBrowserTestWindow* two = open(u"Two");
    GWindowsBrowserView* view = browser->getBrowserView();
    select(*view, {one});
    view->setMode(GWindowsBrowserView::kAll);
    press(*view, GWindowsBrowserView::kCloseWindowsTag);
    EXPECT_TRUE(one->isDisposed());
    EXPECT_TRUE(two->isDisposed()) << "not selected, still asked";
    // Asked exactly once: a refusal is accepted and not tried again.
    EXPECT_EQ(stubborn->asked, 1);
    EXPECT_FALSE(stubborn->isDisposed());
    // The browser lists itself, as "Windows", and is still there at this point.
    EXPECT_EQ(rows(*view), (std::vector<std::u16string>{u"Stubborn", u"Windows"}));
    EXPECT_EQ(UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr), browser) << "closed after the action";
    // The browser's own close waits for this pass. It holds the view whose action has just run,
    // and that action ends before its window goes.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr), nullptr);
}

// The mode is not set, so this also pins down that a new view acts on the selection alone. One is
// not merely left open: its count of 0 shows it was never asked.
TEST_F(WindowsBrowserTest, CloseWindowsSelectedClosesOnlyTheSelection)
{
    WindowsBrowserTestWindow* one = open(u"One");
    WindowsBrowserTestWindow* two = open(u"Two");
    GWindowsBrowserView view(URect(0, 0, 300, 300));
    select(view, {two});
    press(view, GWindowsBrowserView::kCloseWindowsTag);
    EXPECT_TRUE(two->isDisposed());
    EXPECT_FALSE(one->isDisposed());
    EXPECT_EQ(one->asked, 0);
}

// OK closes the dialog in both rounds with the same answer. The selection only decides whether
// Song gets a message, which is how it is activated.
TEST_F(WindowsBrowserTest, DialogOkActivatesTheFirstSelectedWindowOrJustCloses)
{
    for (bool withSelection : {false, true})
    {
        UDesktop::closeAll();
        UWindow* song = open(u"Song");
        auto* dialog = new GWindowsBrowserDialog;
        EXPECT_EQ(dialog->getWidth(), 450);
        EXPECT_EQ(dialog->getHeight(), 350);
        EXPECT_EQ(utf8Of(dialog->getTitle()), "Windows");
        if (withSelection) select(*dialog->getBrowserView(), {song});
        press(*dialog->getBrowserView(), UModalDialog::kOkTag);
        EXPECT_TRUE(dialog->isDisposed());
        EXPECT_EQ(dialog->getModalAnswer(), UModalDialog::kOkTag);
        // The activation is still queued here: there is a message for Song in the round with a
        // selection and none in the other.
        EXPECT_EQ(FMessenger::instance()->hasMessages(song), withSelection);
        // Empties the queue before the next round, whose check would otherwise be mixed with
        // leftovers.
        FMessenger::instance()->deliverMessages();
        // The dialog is disposed by now, but this reference kept it alive for the checks above.
        dialog->releaseRef();
    }
}

// SetUp removed the stored placement, so the first window has nothing to go by and is centred. Its
// position and size are stored when it is released, and the second window reads them back.
TEST_F(WindowsBrowserTest, WindowOpensCentredAtFirstAndWhereItWasAfterwards)
{
    auto* first = new GWindowsBrowserWindow;
    EXPECT_EQ(first->getWidth(), 350);
    EXPECT_EQ(first->getHeight(), 350);
    // Centres a rectangle of the frame's size, not of the 350 by 350 the window reports, since the
    // position belongs to the frame.
    URect centred(0, 0, first->getFrameRect().getWidth(), first->getFrameRect().getHeight());
    UDesktop::centerOnMainScreen(centred);
    UPoint where;
    first->getPosition(where);
    EXPECT_EQ(where.x, centred.left);
    EXPECT_EQ(where.y, centred.top);
    URect limits;
    first->getSizeLimits(limits);
    // The window cannot be made narrower than two button widths.
    EXPECT_EQ(limits.left, 2 * GWindowsBrowserView::buttonWidth());
    EXPECT_EQ(limits.right, 1000);
    EXPECT_EQ(limits.bottom, 1000);
    first->setPosition(Veltraxon::Point(40, 30));
    first->setSize(Veltraxon::Point(400, 420));
    first->release();

    // Starts at 0, so a missing "XPos" entry cannot pass for the expected 40.
    int32 x = 0;
    FDefaultPool::instance()->getInt(GWindowsBrowserWindow::kSettingsGroup, "XPos", x);
    EXPECT_EQ(x, 40);
    auto* again = new GWindowsBrowserWindow;
    again->getPosition(where);
    EXPECT_EQ(where.x, 40);
    EXPECT_EQ(where.y, 30);
    EXPECT_EQ(again->getWidth(), 400);
    EXPECT_EQ(again->getHeight(), 420);
    again->release();
}

// Back is opened first and so lies behind both Front and the browser. That makes its move to the
// front visible in the checks below.
TEST_F(WindowsBrowserTest, DoubleClickBringsTheWindowForwardAndFocusesTheTree)
{
    UWindow* back = open(u"Back");
    open(u"Front");
    auto* browser = GWindowsBrowserWindow::open();
    GWindowsBrowserView* view = browser->getBrowserView();
    GTreeViewer* viewer = view->getTreeView()->getTreeViewer();
    GTreeEntry* entry = view->getInformer()->getTree()->findEntryByObject(back);
    ASSERT_NE(entry, nullptr);
    const URect cell(0, 0, 100, 16);
    // Mode bit 0 set and bit 1 clear is a double click; anything else is not.
    for (int32 mode : {0, 2, 3})
        EXPECT_FALSE(view->getInformer()->onCellClick(entry, cell, 0, viewer, mode)) << mode;
    // The three rejected clicks must not have moved the window either. Of the modes 0 (00), 1
    // (01), 2 (10) and 3 (11), only 1 has the low bit alone.
    EXPECT_NE(UDesktop::getFrontWindow(UDesktop::getPlane(back)), back);
    EXPECT_TRUE(view->getInformer()->onCellClick(entry, cell, 0, viewer, 1));
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::getPlane(back)), back);
    EXPECT_TRUE(browser->hasFocus(viewer));
    // The same click mode that worked on Back, now on the root, so the refusal comes from the
    // entry and not from the mode.
    GTreeEntry* root = view->getInformer()->getTree()->getRootEntry();
    EXPECT_FALSE(view->getInformer()->onCellClick(root, cell, 0, viewer, 1)) << "the desktop is no window";
}

// An application that keeps no documents: only its host object matters here.
UView* windowsBrowserControl(UView& view, int32 tag)
{
    // Looks at direct children only and returns the first control with the tag. Children that are
    // not controls are skipped by the cast, and null means there is no such control.
    for (UView* child : view.subViews())
        if (auto* control = dynamic_cast<UControl*>(child); control && control->getTag() == tag) return control;
    return nullptr;
}

// Has no active document, creates none and shows no open options, so the tests can set a host
// object without any document work.
class WindowsBrowserTestApplication : public GApplication
{
public:
    WindowsBrowserTestApplication() : GApplication(kNoPlatform, u"Docs") {}
    GDocument* getActiveDocument() override { return nullptr; }
    GDocument* newDocument(int32) override { return nullptr; }
    void showOpenOptions() override {}
};

// The OK button serves as the measure of the column: the menu's frame must share its left and
// right edges at both widths.
TEST_F(WindowsBrowserTest, TheModeMenuAndItsTitleStayInsideTheButtonColumn)
{
    // The menu's title sits right of its field: together they fit the column
    // of the buttons, which ends at the view's edge, and the field still shows
    // the longest mode.
    for (const int32 width : {350, 450})
    {
        SCOPED_TRACE(width);
        GWindowsBrowserView view(URect(0, 0, width, 300));
        UOptionMenu* mode = nullptr;
        UView* ok = windowsBrowserControl(view, UModalDialog::kOkTag);
        // The menu is found by its class, not by a tag.
        for (UView* child : view.subViews())
            if (child->isA("UOptionMenu")) mode = static_cast<UOptionMenu*>(child);
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(ok, nullptr);
        const URect frame = mode->getFrameRect();
        EXPECT_EQ(frame.left, ok->getFrameRect().left);
        EXPECT_EQ(frame.right, ok->getFrameRect().right);
        EXPECT_LE(frame.right, width);
        URect field;
        // Fills in the field's part of the menu, counted from the menu's own left edge. With a
        // field ending at 60 and a title 30 wide, 60 + 12 + 30 = 102 must not exceed the frame's
        // width.
        mode->updateSizeRect(field);
        UFont font(UScheme::getDefault()->getFont(1));
        // The title follows the field's arrow column (12 wide).
        EXPECT_LE(field.right + 12 + font.getStringWidth(u"Mode"), frame.getWidth()) << "the title fits";
        EXPECT_GE(field.getWidth(), font.getStringWidth(u"Cascaded")) << "the field shows every mode";
    }
}

// Goes through three states: no application, an application without a host object, and one with
// it. Each gets a new view, so the test says nothing about a view that already stood when the host
// object changed.
TEST_F(WindowsBrowserTest, ActivateButtonOnlyWithoutAHostObject)
{
    {
        GWindowsBrowserView view(URect(0, 0, 300, 300));
        EXPECT_NE(windowsBrowserControl(view, GWindowsBrowserView::kActivateTag), nullptr) << "no application";
    }
    WindowsBrowserTestApplication application;
    {
        GWindowsBrowserView view(URect(0, 0, 300, 300));
        EXPECT_NE(windowsBrowserControl(view, GWindowsBrowserView::kActivateTag), nullptr) << "no host object";
    }
    CmObject host;
    application.setHostObject(&host);
    {
        GWindowsBrowserView view(URect(0, 0, 300, 300));
        EXPECT_EQ(windowsBrowserControl(view, GWindowsBrowserView::kActivateTag), nullptr);
        // The other buttons are still there, so it is the Activate button alone that is left out.
        EXPECT_NE(windowsBrowserControl(view, GWindowsBrowserView::kMinimizeTag), nullptr);
    }
    // `host` is declared after the application and so destroyed before it; without this the
    // application would be left pointing at a dead object.
    application.setHostObject(nullptr);
}

} // namespace
