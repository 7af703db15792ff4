/*
 * Exercises document windows, dialogs and panels on a headless display: their default geometry,
 * activation and highlight within a desktop plane, the scheme each one draws in, and where their
 * messages end up. Small recording classes act as owner, controller or view; a test drives a
 * window and then compares what they logged. The desktop, the work area and the current and dialog
 * schemes are shared by the whole process, so the fixture or the test itself puts them back.
 * Windows added to the desktop are left to the fixture, which closes them before it takes the
 * display away.
 */
#include "gui/windows/udocwindow.h"

#include "base/messages/fmessage.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ubaseview.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// Answers true to every message, so whatever a dialog passes up to it counts as handled, and the
// names tell which messages came that far.
class MessageLog : public UWindow
{
public:
    MessageLog() : UWindow(Rect(0, 0, 300, 200), u"owner") {}
    std::vector<std::string> names;
    bool notify(FMessage& message) override
    {
        names.emplace_back(message.getName());
        return true;
    }
};

// Plays a window's controller. It is a local of the test that uses it, so the windows must let go
// of it before that test returns.
class NameLog : public CmObject
{
public:
    std::vector<std::string> names;
    bool notify(FMessage& message) override
    {
        names.emplace_back(message.getName());
        return true;
    }
};

// Keeps the flag of each activation call in order, so that one activation and one deactivation can
// be told from a repeated or missing call.
class ActivationLog : public UView
{
public:
    using UView::UView;
    std::vector<bool> calls;
    bool windowActivated(bool active) override
    {
        calls.push_back(active);
        return true;
    }
};

class DocWindowTest : public testing::Test
{
protected:
    void SetUp() override { UPlatformDisplay::set(&display); }
    void TearDown() override
    {
        // Windows a test left on the desktop are closed while the display is still set; the
        // display is a member of the fixture and must not be reachable once the fixture is gone.
        UDesktop::closeAll();
        // The work area outlives a test, and the panel test changes it.
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        UPlatformDisplay::set(nullptr);
    }
    Platform::HeadlessDisplay display;
};

} // namespace

TEST_F(DocWindowTest, AWindowWithoutWidthOrHeightOpensAtFiftyFiftyWithContent450By350)
{
    // An empty rectangle, zero width, zero height and a negative width (5 - 10 = -5) all count as
    // having no size.
    const URect cases[] = {URect(), URect(10, 10, 10, 300), URect(10, 10, 300, 10), URect(10, 10, 5, 300)};
    for (const URect& given : cases)
    {
        auto* window = new UDocWindow(given, 0, u"Doc");
        EXPECT_EQ(window->getFrameRect(), (URect{50, 50, 500, 400}));
        EXPECT_EQ(window->getFrameRect().getWidth(), 450);
        EXPECT_EQ(window->getFrameRect().getHeight(), 350);
        window->releaseRef();
    }
    // A rectangle with a real size is taken as given, so the default does not apply merely because
    // the window is small.
    auto* sized = new UDocWindow(URect(10, 20, 110, 220), 0, u"Doc");
    EXPECT_EQ(sized->getFrameRect(), (URect{10, 20, 110, 220}));
    sized->releaseRef();
}

TEST_F(DocWindowTest, BorderSizesAreTwoTwentyFiveTwoTwo)
{
    URect borders;
    EXPECT_TRUE(UDocWindow::getBorderSizes(borders));
    // The rectangle carries four edge widths (left, top, right, bottom) and not a position.
    EXPECT_EQ(borders, (URect{2, 25, 2, 2}));
}

TEST_F(DocWindowTest, ANewDocumentWindowTakesTheHighlightFromThePlanesFrontWindow)
{
    auto* first = new UDocWindow(URect(0, 0, 200, 200), 0, u"First");
    UDesktop::addWindow(first, UDocWindow::kDocumentPlane);
    EXPECT_TRUE(first->isHilited());
    auto* second = new UDocWindow(URect(0, 0, 200, 200), 0, u"Second");
    UDesktop::addWindow(second, UDocWindow::kDocumentPlane);
    EXPECT_FALSE(first->isHilited());
    EXPECT_TRUE(second->isHilited());

    // The second window was added last and has the highlight; activating the first must move it to
    // the front of the plane as well as mark it active.
    first->activate();
    EXPECT_EQ(UDesktop::getFrontWindow(UDocWindow::kDocumentPlane), first);
    EXPECT_TRUE(first->isActive());
}

TEST_F(DocWindowTest, ADialogAlwaysHasTheThemeBackground)
{
    for (int32 style : {0, 0x1, 0x40000, 0x10 | 0x8})
    {
        auto* dialog = new UDialog(URect(0, 0, 200, 100), style, u"Dialog");
        // The flag is added to the given bits and must not replace them: for the last style, 0x10
        // | 0x8 = 0x18 has to survive beside it.
        EXPECT_EQ(dialog->getStyle() & UDialog::kThemeBackground, UDialog::kThemeBackground) << style;
        EXPECT_EQ(dialog->getStyle() & style, style);
        dialog->releaseRef();
    }
}

// A dialog is made with the dialog scheme and leaves the scheme that was
// current as it found it, also when a view becomes a dialog: what its
// creator builds next keeps its own look.
TEST_F(DocWindowTest, ADialogLeavesTheCurrentSchemeAsItFoundIt)
{
    UScheme* foundDialogScheme = UScheme::getDialogScheme();
    // Holds the found scheme while another one has its role, because it is put back at the end.
    if (foundDialogScheme) foundDialogScheme->retain();
    auto* dialogScheme = new UScheme;
    UScheme::setDialogScheme(dialogScheme);
    auto* mine = new UScheme;
    // The null pass covers having no current scheme at all; peekCurrent must still answer null
    // after the dialog is made.
    for (UScheme* current : {mine, static_cast<UScheme*>(nullptr)})
    {
        SCOPED_TRACE(current ? "a scheme of the caller's" : "none");
        UScheme::setCurrent(current);
        auto* dialog = new UDialog(URect(0, 0, 200, 100), 0, u"Dialog");
        EXPECT_EQ(UScheme::peekCurrent(), current);
        dialog->releaseRef();

        auto* view = new UBaseView(Rect(0, 0, 200, 120), 0, u"Pane");
        // Here the dialog is made from an existing view instead of by the test's own new, so the
        // scheme has to be put back on this route too.
        UWindow* window = view->windowize(UBaseView::kDialog, false, true);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isA("UDialog"));
        EXPECT_EQ(UScheme::peekCurrent(), current);
        window->dispose();
        window->releaseRef();
        view->releaseRef();
    }
    // The test's schemes lose their roles before its references to them are given up.
    UScheme::setCurrent(nullptr);
    UScheme::setDialogScheme(foundDialogScheme);
    if (foundDialogScheme) foundDialogScheme->releaseRef();
    dialogScheme->releaseRef();
    mine->releaseRef();
}

namespace
{

// Notes the scheme that is current whenever it draws.
class SchemeLog : public UView
{
public:
    using UView::UView;
    bool draw(const Rect& area) override
    {
        // Noted before the base class draws, so an entry is the scheme the window had set up for
        // this view.
        seen.push_back(UScheme::current());
        return UView::draw(area);
    }
    std::vector<UScheme*> seen;
};

} // namespace

// A modal dialog makes the dialog scheme current while it runs; a document
// window drawn meanwhile (a full update, or one field redrawn at once) still
// draws in the application's scheme, and the dialog in the current one.
TEST_F(DocWindowTest, EachWindowDrawsInItsOwnSchemeWhileADialogSchemeIsCurrent)
{
    // The framework's schemes first: made later, they would take every role.
    UScheme::getDefault();
    UScheme* foundCurrent = UScheme::peekCurrent();
    UScheme* foundDialogScheme = UScheme::getDialogScheme();
    if (foundDialogScheme) foundDialogScheme->retain();
    auto* dialogScheme = new UScheme;
    UScheme::setDialogScheme(dialogScheme);
    UScheme* application = UScheme::getApplicationScheme();
    ASSERT_NE(application, nullptr);
    // If both roles held the same scheme, the comparisons below could not tell whose scheme a
    // window drew in.
    ASSERT_NE(application, dialogScheme);

    auto* document = new UDocWindow(URect(0, 0, 200, 100), 0, u"Doc");
    auto* field = new SchemeLog(Rect(10, 10, 80, 30));
    document->addView(field);
    document->show();
    // Gets the first full drawing done before the dialog scheme becomes current; its entries are
    // dropped by the clear below.
    document->updateNow(true);
    auto* dialog = new UModalDialog(URect(0, 0, 120, 80), 0, u"Question");
    // As while the dialog runs.
    UScheme::setCurrent(dialogScheme);
    auto* answer = new SchemeLog(Rect(5, 5, 60, 25));
    dialog->addView(answer);
    dialog->show();

    field->seen.clear();
    // Two ways to draw, one entry each: the single field at once, then the whole window through
    // invalidate and updateNow. That is why two application entries are expected.
    field->redraw();
    document->invalidate();
    document->updateNow(true);
    dialog->updateNow(true);
    answer->redraw();
    EXPECT_EQ(field->seen, (std::vector<UScheme*>{application, application}));
    // Without an entry the loop below would pass without checking anything.
    ASSERT_FALSE(answer->seen.empty());
    for (UScheme* seen : answer->seen)
        EXPECT_EQ(seen, dialogScheme);
    EXPECT_EQ(UScheme::current(), dialogScheme) << "drawing leaves the current scheme as it found it";

    dialog->dispose();
    dialog->releaseRef();
    document->dispose();
    document->releaseRef();
    UScheme::setCurrent(foundCurrent);
    UScheme::setDialogScheme(foundDialogScheme);
    if (foundDialogScheme) foundDialogScheme->releaseRef();
    dialogScheme->releaseRef();
}

TEST_F(DocWindowTest, ADialogsActivationReachesOnlyItsViews)
{
    auto* dialog = new UDialog(URect(0, 0, 200, 100), 0, u"Dialog");
    auto* view = new ActivationLog(Rect(0, 0, 50, 50));
    dialog->addView(view);
    UDesktop::addWindow(dialog, UDocWindow::kDocumentPlane);
    NameLog controller;
    dialog->setController(&controller);
    // Starts from no active window, so that the null expected further down shows the dialog's
    // activation left it alone.
    UDesktop::setActiveWindow(nullptr);
    dialog->activate();
    dialog->deactivate();
    EXPECT_EQ(view->calls, (std::vector<bool>{true, false}));
    // The message after << is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(controller.names.empty()) << controller.names.front();
    EXPECT_EQ(UDesktop::getActiveWindow(), nullptr) << "the controller's active window changed";
    EXPECT_EQ(UDesktop::getFrontWindow(UDocWindow::kDocumentPlane), dialog);

    // A document window's activation tells its controller.
    auto* document = new UDocWindow(URect(0, 0, 200, 100), 0, u"Doc");
    UDesktop::addWindow(document, UDocWindow::kDocumentPlane);
    document->setController(&controller);
    document->activate();
    EXPECT_EQ(controller.names, (std::vector<std::string>{"MsgWindowOnActivate"}));
    EXPECT_TRUE(document->isActive());
    // Both windows are still on the desktop and are closed in TearDown, after the local controller
    // has been destroyed, so they must drop it here.
    document->setController(static_cast<CmObject*>(nullptr));
    dialog->setController(static_cast<CmObject*>(nullptr));
}

TEST_F(DocWindowTest, UnhandledDialogMessagesGoToTheOwnerButNeverTheContextMenu)
{
    auto* owner = new MessageLog;
    auto* dialog = new UDialog(URect(0, 0, 200, 100), 0, u"Dialog");
    owner->addAttachedWindow(dialog);
    FMessage custom("Custom");
    EXPECT_TRUE(dialog->notify(custom));
    FMessage menu("ContextMenu");
    // The owner would have answered true, so false shows that the dialog did not pass this message
    // on.
    EXPECT_FALSE(dialog->notify(menu));
    EXPECT_EQ(owner->names, (std::vector<std::string>{"Custom"}));

    auto* lonely = new UDialog(URect(0, 0, 200, 100), 0, u"Lonely");
    // The same message that an owner handled above stays unhandled when there is no owner to take
    // it.
    EXPECT_FALSE(lonely->notify(custom));
    lonely->releaseRef();
    owner->releaseRef();
}

TEST_F(DocWindowTest, PanelsAreMinimizableTitledAndIdealOnTheWorkArea)
{
    UDesktop::setWorkArea(URect(0, 30, 1000, 700));
    const struct
    {
        // An empty title and a null one both fall back to the default; a real title is kept.
        const char16* title;
        const char16* expected;
    } cases[] = {{u"", u"Panel"}, {nullptr, u"Panel"}, {u"Mixer", u"Mixer"}};
    for (const auto& c : cases)
    {
        auto* panel = new UPanel(URect(0, 0, 100, 100), 0x10, c.title);
        EXPECT_TRUE(panel->getTitle() == c.expected);
        EXPECT_EQ(panel->getStyle() & UPanel::kCollapseBox, UPanel::kCollapseBox);
        URect ideal;
        panel->getIdealSize(ideal);
        // Follows from the work area set above: 0 + 2, 30 + 22, 1000 - 3 and 700 - 3. The panel's
        // own 100 by 100 frame plays no part.
        EXPECT_EQ(ideal, (URect{2, 52, 997, 697}));
        panel->releaseRef();
    }
}
