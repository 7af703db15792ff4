/*
 * Checks how a base view moves into a window of its own and back, and how a window controller's
 * values and a window keep in step. The first tests install hooks that take such requests in place
 * of real windows. The later ones open windows on a headless display, with stored settings under a
 * name made from the running test, and hold extra references so that closed windows can still be
 * asked about. Controllers that count their own destruction show who holds whom. The last fixture
 * puts windows on the desktop with a controller as owner, which is how a window controller finds
 * its window.
 */
#include "gui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One request as the hook received it. The view is kept for comparing addresses and is not
// retained.
struct WindowizeCall
{
    UView* view;
    int32 kind;
};

// The hooks are plain functions without an object, so they share the log through this static.
// WindowizerScope empties it.
std::vector<WindowizeCall>& windowizeCalls()
{
    static std::vector<WindowizeCall> calls;
    return calls;
}

// Makes no window and simply claims success, which shows that the answer of windowize is the
// hook's own.
bool acceptingWindowizer(UView* view, int32 kind)
{
    windowizeCalls().push_back({view, kind});
    return true;
}

bool refusingWindowizer(UView* view, int32 kind)
{
    // Logged before refusing, so that a refused request can be told from one that never reached
    // the hook.
    windowizeCalls().push_back({view, kind});
    return false;
}

// Puts the windowizer back as it was found.
class WindowizerScope
{
public:
    // Installing answers the previous hook, so the exchange and the saving are one step. The log
    // is emptied too, and counts start at 0 in each scope.
    explicit WindowizerScope(UBaseView::Windowizer windowizer) : before(UBaseView::setWindowizer(windowizer))
    {
        windowizeCalls().clear();
    }
    // As a destructor this also runs when a failed assertion leaves the test early, so the hook
    // does not reach later tests.
    ~WindowizerScope() { UBaseView::setWindowizer(before); }
    // A copy would put the old hook back a second time, perhaps over a newer one.
    WindowizerScope(const WindowizerScope&) = delete;
    WindowizerScope& operator=(const WindowizerScope&) = delete;

private:
    UBaseView::Windowizer before;
};

} // namespace

TEST(UBaseViewWindowize, GoesThroughTheInstalledWindowizer)
{
    // A view that is no base view: only an installed windowizer takes it.
    UView plain(Veltraxon::Rect(0, 0, 10, 10));
    UView* view = &plain;
    struct Case
    {
        const char* what;
        UBaseView::Windowizer windowizer;
        UView* view;
        bool answer;
        // Tells apart two ways to answer false. A refusal is one call; a null view gives 0 calls
        // even with an accepting hook, so it is turned away before the hook is asked.
        size_t calls;
    };
    const Case cases[] = {
        {"none installed, no base view", nullptr, view, false, 0},
        {"accepted", &acceptingWindowizer, view, true, 1},
        {"refused", &refusingWindowizer, view, false, 1},
        {"no view", &acceptingWindowizer, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each row and undone before the next. The first row installs null, so it
        // does not depend on what was there before.
        WindowizerScope scope(c.windowizer);
        EXPECT_EQ(UBaseView::windowize(c.view, UBaseView::kWindowOfItsOwn), c.answer);
        // An assertion rather than an expectation, because the entry is read below.
        ASSERT_EQ(windowizeCalls().size(), c.calls);
        if (c.calls)
        {
            EXPECT_EQ(windowizeCalls()[0].view, view);
            EXPECT_EQ(windowizeCalls()[0].kind, UBaseView::kWindowOfItsOwn);
        }
    }
}

TEST(UBaseViewWindowize, SetWindowizerAnswersThePreviousOne)
{
    WindowizerScope scope(&acceptingWindowizer);
    // The exchanges leave the accepting hook in place, as the scope had it. The scope then
    // restores the one from before the test.
    EXPECT_EQ(UBaseView::setWindowizer(&refusingWindowizer), &acceptingWindowizer);
    EXPECT_EQ(UBaseView::setWindowizer(&acceptingWindowizer), &refusingWindowizer);
}

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/fcontroller.h"
#include "gui/menus/umenu.h"
#include "gui/views/uwindow.h"
#include "gui/views/uwindowcontroller.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

class PaneController : public FController
{
    // There is no access label in this class, yet the tests read its members, so the macro has to
    // leave what follows public. The class name it declares is also what the settings name test
    // expects.
    CM_DECLARE_CLASS_IDENTITY(PaneController, FController)
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override
    {
        heard.push_back(message.getName());
        // Answers that nothing was handled, so recording a message does not use it up.
        return false;
    }
    std::vector<std::string> heard;
};

// Adds nothing but a class name of its own, which is what its settings name is taken from.
class MixerPane : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(MixerPane, UBaseView)
    using UBaseView::UBaseView;
    CmObject* clone() const override { return new MixerPane(*this); }
};

// A view that offers itself as its own controller.
class SelfController : public UView, public IController
{
public:
    CM_DECLARE_CLASS_IDENTITY(SelfController, UView)
    CmObject* clone() const override { return nullptr; }
    // Both bases declare the interface and reference calls. Sending them to the view part gives
    // the object one reference count instead of two.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return UView::queryInterface(iid, obj);
    }
    uint32 addRef() override { return UView::addRef(); }
    uint32 release() override { return UView::release(); }
    // From here on the answers are empty ones. The object matters only for being a view and a
    // controller at once.
    tresult handleMessage(FMessage*) override { return Veltraxon::kResultFalse; }
    UValue* getValue(const char8*) override { return nullptr; }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* v, FViewNode*) override { return v; }
    void reservedControllerSlot() override {}
};

class BaseViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        // Built from the name of the running test, so that a kind stored by one test is not found
        // by another.
        name = std::string("BaseViewTest.") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Defaults may be left from an earlier run; the test has to begin with nothing stored.
        FDefaultPool::instance()->removeDefaults(name.c_str(), 0);
    }
    void TearDown() override
    {
        for (UWindow* window : windows)
        {
            // A test may have closed the window itself, or the view may have moved on to another
            // one.
            if (!window->isDisposed()) window->dispose();
            window->releaseRef();
        }
        // Cleared once more after the windows are closed, so that what closing may store goes too.
        FDefaultPool::instance()->removeDefaults(name.c_str(), 0);
        // Deferred messages run while the display is still set, instead of being left for the next
        // test.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        UPlatformDisplay::set(nullptr);
    }
    // Gives back a view with one reference, which the caller releases. The fixed settings name
    // takes the place of the one otherwise derived from the class or the controller.
    UBaseView* makeView()
    {
        auto* view = new UBaseView(Rect(0, 0, 200, 120), 0, u"Pane");
        view->setSettingsName(Veltraxon::String(name.c_str()).text16());
        return view;
    }
    // Keeps the window for the check after the test is done with it.
    UWindow* keep(UWindow* window)
    {
        // Null is let through, so that calls which rightly give no window can be wrapped as well.
        // A kept window stays readable after it is disposed, and TearDown gives the reference
        // back.
        if (window)
        {
            window->retain();
            windows.push_back(window);
        }
        return window;
    }
    int32 storedState()
    {
        // Kind 0 means embedded and may really be stored, so the search starts from -1.
        int32 state = -1;
        FDefaultPool::instance()->getInt(name.c_str(), "State", state);
        return state;
    }

    Platform::HeadlessDisplay display;
    std::string name;
    std::vector<UWindow*> windows;
};

TEST_F(BaseViewTest, TheStoredKindOpensADocumentWindowCentredWhenNothingIsStored)
{
    UBaseView* view = makeView();
    UWindow* window = keep(view->windowize(UBaseView::kStoredKind, false, false));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isA("UDocWindow"));
    // With nothing stored the stored kind comes out as a document window, and that choice is
    // written back at once as state 1.
    EXPECT_EQ(view->getWindowizedKind(), UBaseView::kDocumentWindow);
    EXPECT_TRUE(view->wasOpenedFromStoredKind());
    EXPECT_EQ(storedState(), 1);
    EXPECT_TRUE(view->isSoleContent());
    // Placed as centerOnScreen places a window of its size.
    UDocWindow probe(URect(0, 0, window->getWidth(), window->getHeight()), 0, u"probe");
    probe.centerOnScreen();
    UPoint expected, actual;
    probe.getPosition(expected);
    window->getPosition(actual);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    // The test's own reference; the window still has one to its content until TearDown disposes
    // it.
    view->releaseRef();
}

// Kinds 2, 3 and 5 have window classes of their own. Numbers that name no window, such as 4, 7, 9
// and -1, fall back to kind 1, whether given or stored. A stored 0 is a real choice and leaves the
// view without a window.
TEST_F(BaseViewTest, KindsGivenOrStoredThatNameNoWindowOpenADocumentWindow)
{
    struct Case
    {
        const char* what;
        int32 stored; // -1: nothing
        int32 given;
        const char* windowClass; // null: stays embedded
        // The kind in effect afterwards: 1 after a fallback, not the number that was asked for.
        int32 kind;
    };
    const Case cases[] = {
        {"given 7", -1, 7, "UDocWindow", 1},
        {"given -1", -1, -1, "UDocWindow", 1},
        {"stored 9", 9, UBaseView::kStoredKind, "UDocWindow", 1},
        {"stored 4", 4, UBaseView::kStoredKind, "UDocWindow", 1},
        {"stored 3", 3, UBaseView::kStoredKind, "UPopupWindow", 3},
        {"stored 5", 5, UBaseView::kStoredKind, "UDialog", 5},
        {"stored 2", 2, UBaseView::kStoredKind, "UPanel", 2},
        {"stored 0 stays embedded", 0, UBaseView::kStoredKind, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Opening a window stores its kind. Without this, a row that stores nothing would find
        // what the row before left.
        FDefaultPool::instance()->removeDefaults(name.c_str(), 0);
        if (c.stored >= 0) FDefaultPool::instance()->setInt(name.c_str(), "State", c.stored);
        UBaseView* view = makeView();
        UWindow* window = keep(view->windowize(c.given, true, false));
        if (c.windowClass)
        {
            ASSERT_NE(window, nullptr);
            // The exact class is compared, since isA would also accept a class derived from it.
            EXPECT_STREQ(window->className(), c.windowClass);
        }
        else
            EXPECT_EQ(window, nullptr);
        EXPECT_EQ(view->getWindowizedKind(), c.kind);
        view->releaseRef();
    }
}

// The holder is a plain view and not a base view's window, so there is no place to embed into. The
// request answers null and must not take the view out of its parent.
TEST_F(BaseViewTest, EmbeddingWithoutAWindowParentAnswersNoneAndLeavesTheView)
{
    UView holder(Rect(0, 0, 400, 400));
    UBaseView* view = makeView();
    // The holder takes over the view's reference, which is why the test does not release the view.
    holder.addView(view);
    EXPECT_EQ(view->windowize(UBaseView::kEmbedded), nullptr);
    EXPECT_EQ(view->getParent(), &holder);
    EXPECT_EQ(view->getWindowizedKind(), 0);
}

TEST_F(BaseViewTest, FromPanelToDocumentWindowThePanelGoesAndThePositionStays)
{
    UBaseView* view = makeView();
    view->setPosition(UPoint(120, 130));
    UWindow* panel = keep(view->windowize(UBaseView::kPanel, false, true));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isA("UPanel"));
    EXPECT_EQ(storedState(), 2);
    UPoint panelPosition;
    panel->getPosition(panelPosition);

    // Asking for another kind while a window is open moves the view over: the old window is
    // disposed, the new one takes its position, and the stored state goes from 2 to 1.
    UWindow* document = keep(view->windowize(UBaseView::kDocumentWindow, false, true));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(panel->isDisposed());
    EXPECT_TRUE(document->isA("UDocWindow"));
    EXPECT_EQ(view->getWindow(), document);
    UPoint documentPosition;
    document->getPosition(documentPosition);
    // Compared with where the panel really stood, not with 120 and 130, so the check holds even if
    // opening the panel moved it.
    EXPECT_EQ(documentPosition.x, panelPosition.x);
    EXPECT_EQ(documentPosition.y, panelPosition.y);
    EXPECT_EQ(storedState(), 1);

    // Back out: none, and the view has the window's place.
    EXPECT_EQ(view->windowize(UBaseView::kEmbedded), nullptr);
    EXPECT_TRUE(document->isDisposed());
    // No parent is left, because the view was not in another view before it got its window. Its
    // frame keeps the window's position instead.
    EXPECT_EQ(view->getParent(), nullptr);
    EXPECT_EQ(view->getFrameRect().left, documentPosition.x);
    view->releaseRef(); // the window's reference, handed back
    view->releaseRef();
}

// A plain base view takes the class name of its controller. A derived view uses its own class name
// even when it has a controller, and with neither the name stays empty.
TEST_F(BaseViewTest, TheSettingsNameComesFromTheClassOrTheControllersObject)
{
    auto* controller = new PaneController;
    UBaseView plain(Rect(0, 0, 10, 10));
    plain.setController(controller);
    EXPECT_EQ(std::u16string(plain.getSettingsName().text16()), u"PaneController");
    EXPECT_EQ(plain.getController(), static_cast<IController*>(controller));

    MixerPane derived(Rect(0, 0, 10, 10));
    derived.setController(controller);
    EXPECT_EQ(std::u16string(derived.getSettingsName().text16()), u"MixerPane");

    UBaseView unnamed(Rect(0, 0, 10, 10));
    EXPECT_TRUE(unnamed.getSettingsName().isEmpty());

    // A view is never a base view's controller.
    auto* self = new SelfController;
    UBaseView refusing(Rect(0, 0, 10, 10));
    // Refused because the object is itself a view, although it does offer the controller
    // interface. No settings name is drawn from it either.
    refusing.setController(self);
    EXPECT_EQ(refusing.getController(), nullptr);
    EXPECT_TRUE(refusing.getSettingsName().isEmpty());
    self->releaseRef();
    // The two views above still hold the controller, so it is destroyed with them at the end of
    // the scope.
    controller->releaseRef();
}

TEST_F(BaseViewTest, AlwaysOnTopIsOfferedForStoredKindsAndSwitchesDocumentAndPanel)
{
    // Asks as a context menu would: the view is handed an empty menu and adds its entries to it.
    // The caller owns the menu that comes back.
    auto menuOf = [](UBaseView* view)
    {
        auto* menu = new UMenu;
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        view->notify(message);
        return menu;
    };
    UBaseView* view = makeView();
    // Opened by the stored kind, which is what makes the entry available. Nothing is stored, so a
    // document window opens and the entry starts unchecked.
    keep(view->windowize(UBaseView::kStoredKind, true, true));
    UMenu* menu = menuOf(view);
    UCommandMenuItem* entry = menu->findItem(UBaseView::kAlwaysOnTopTag);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isChecked());
    menu->releaseRef();

    // One message serves both ways, as the entry is a switch: from document to panel, then back.
    FMessage select("MenuSelect");
    select.setInt("Tag", UBaseView::kAlwaysOnTopTag);
    EXPECT_TRUE(view->notify(select));
    EXPECT_EQ(view->getWindowizedKind(), UBaseView::kPanel);
    // Each switch makes a new window, so it is fetched from the view again and kept for TearDown.
    EXPECT_TRUE(keep(view->getWindow())->isA("UPanel"));
    menu = menuOf(view);
    ASSERT_NE(menu->findItem(UBaseView::kAlwaysOnTopTag), nullptr);
    EXPECT_TRUE(menu->findItem(UBaseView::kAlwaysOnTopTag)->isChecked());
    menu->releaseRef();
    EXPECT_TRUE(view->notify(select));
    EXPECT_EQ(view->getWindowizedKind(), UBaseView::kDocumentWindow);
    keep(view->getWindow());

    // Opened with a kind of its own: no entry.
    UBaseView* direct = makeView();
    // The same kind of window as the first one, but asked for directly. What counts is how it was
    // opened, not what it is.
    keep(direct->windowize(UBaseView::kDocumentWindow, true, true));
    menu = menuOf(direct);
    EXPECT_EQ(menu->findItem(UBaseView::kAlwaysOnTopTag), nullptr);
    menu->releaseRef();
    view->releaseRef();
    direct->releaseRef();
}

TEST_F(BaseViewTest, WindowizingTellsTheControllerAndHandsTheWindowItsSettings)
{
    auto* controller = new PaneController;
    UBaseView* view = makeView();
    view->setController(controller);
    view->setHelpTopic(u"Mixer");
    view->setSizeLimits(Rect(100, 50, 800, 600));
    UWindow* window = keep(view->windowize(UBaseView::kPanel, true, false));
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(controller->heard.empty());
    // Only the last message is compared, since others may come before it while the window is being
    // made.
    EXPECT_EQ(controller->heard.back(), "Windowized");
    EXPECT_EQ(window->getControllerInterface(), static_cast<IController*>(controller));
    EXPECT_EQ(std::u16string(window->getHelpTopic().text16()), u"Mixer");
    EXPECT_EQ(std::u16string(window->getTitle().text16()), u"Pane");
    // A title set later has to reach the open window too, not just the next one to be opened.
    view->setTitle(u"Renamed");
    EXPECT_EQ(std::u16string(window->getTitle().text16()), u"Renamed");
    view->releaseRef();
    controller->releaseRef();
}

// Counted in destructors, because a destroyed object cannot be asked. Each test that uses a
// counter resets it first.
int gControllersGone = 0;
int gViewsGone = 0;

class CountedView : public UBaseView
{
public:
    CountedView() : UBaseView(Rect(0, 0, 200, 120), 0, u"Own") {}
    ~CountedView() override { ++gViewsGone; }
};

// A controller that builds its view and keeps it, as a device keeps its
// editor: it holds the view, the view points back without holding it.
class OwningController : public PaneController
{
public:
    // Owner and view point at each other. If both held a reference, neither could ever go, so the
    // second call below leaves the view with a pointer only.
    OwningController() : view(new CountedView)
    {
        view->setController(this);        // as the description's builder does
        view->setController(this, false); // then the owner says it keeps the view
    }
    ~OwningController() override
    {
        // The view may be held elsewhere and live on after its release, and it must not keep a
        // pointer to a controller that is gone.
        view->setController(nullptr);
        view->releaseRef();
        ++gControllersGone;
    }
    CountedView* view;
};

class CountedController : public PaneController
{
public:
    ~CountedController() override { ++gControllersGone; }
};

// Had the view held its controller, the count would begin at 2 and the last release would destroy
// neither of them.
TEST_F(BaseViewTest, AControllerThatKeepsItsOwnViewGoesWithItsLastOutsideReference)
{
    gControllersGone = gViewsGone = 0;
    auto* owner = new OwningController;
    EXPECT_FALSE(owner->view->isControllerHeld());
    EXPECT_EQ(owner->getRefCount(), 1);
    // Shown in a window of its own and closed there: the window held the
    // controller meanwhile, and it still reaches the view's controller.
    UWindow* window = owner->view->windowize(UBaseView::kDocumentWindow, true, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getControllerInterface(), static_cast<IController*>(owner));
    // One reference is the test's and one the window's; the view adds none. The count falls back
    // to 1 when the window goes.
    EXPECT_EQ(owner->getRefCount(), 2);
    FMessage message("Probe");
    window->notify(message);
    ASSERT_FALSE(owner->heard.empty());
    EXPECT_EQ(owner->heard.back(), "Probe");
    window->dispose();
    window->releaseRef();
    EXPECT_EQ(owner->getRefCount(), 1);
    // The owner's reference keeps the view alive after its window has closed.
    EXPECT_EQ(gViewsGone, 0);

    owner->releaseRef();
    EXPECT_EQ(gControllersGone, 1);
    EXPECT_EQ(gViewsGone, 1);
}

TEST_F(BaseViewTest, AViewBuiltForAControllerKeepsItAfterTheBuilderLetsGo)
{
    gControllersGone = 0;
    auto* controller = new CountedController;
    UBaseView* view = makeView();
    // Without a second argument the view takes a reference. This is the opposite of the owning
    // controller above.
    view->setController(controller);
    EXPECT_TRUE(view->isControllerHeld());
    // The view is now the only holder, so the counter shows at once if it loses the controller on
    // the way.
    controller->releaseRef();
    EXPECT_EQ(gControllersGone, 0);
    // Into a window and back out again: the controller stays with the view.
    UWindow* window = view->windowize(UBaseView::kPanel, true, false);
    ASSERT_NE(window, nullptr);
    // Null is the expected answer for embedding and no failure: the view has left its window.
    EXPECT_EQ(view->windowize(UBaseView::kEmbedded), nullptr);
    window->releaseRef(); // the window goes, and its hold on the controller
    EXPECT_EQ(gControllersGone, 0);
    EXPECT_EQ(view->getController(), static_cast<IController*>(controller));
    // A copy holds it too.
    auto* copy = static_cast<UBaseView*>(view->clone());
    EXPECT_TRUE(copy->isControllerHeld());
    view->releaseRef(); // the window's reference, handed back
    view->releaseRef();
    // The copy still holds the controller, which therefore goes only with the copy.
    EXPECT_EQ(gControllersGone, 0);
    copy->releaseRef();
    EXPECT_EQ(gControllersGone, 1);
}

class WindowControllerTest : public BaseViewTest
{
protected:
    // The owner is set before the window joins the desktop, because a window controller looks for
    // the window by its owner. The style decides which of the values can act on it.
    UWindow* addWindow(int32 style, IController* owner)
    {
        auto* window = new UDocWindow(URect(50, 50, 350, 250), style, u"controlled");
        window->setController(owner);
        UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
        window->show();
        keep(window);
        return window;
    }
    // Pressed and released, told at once.
    static void click(UValue* value)
    {
        value->setImmediateNotify(true);
        value->setValue(1);
        value->setValue(0);
    }
};

TEST_F(WindowControllerTest, TheFiveValuesAreFoundByTheirExactNames)
{
    UWindowController controller;
    EXPECT_EQ(controller.findValue("window.minimize"), controller.getMinimizeValue());
    EXPECT_EQ(controller.findValue("window.maximize"), controller.getMaximizeValue());
    EXPECT_EQ(controller.findValue("window.close"), controller.getCloseValue());
    EXPECT_EQ(controller.findValue("window.title"), controller.getTitleValue());
    EXPECT_EQ(controller.findValue("window.opacity"), controller.getOpacityValue());
    // Neither another case, nor a longer name, nor null finds a value.
    EXPECT_EQ(controller.findValue("Window.close"), nullptr);
    EXPECT_EQ(controller.findValue("window.closer"), nullptr);
    EXPECT_EQ(controller.findValue(nullptr), nullptr);
}

TEST_F(WindowControllerTest, ValuesActOnTheOwnersWindowOnlyWithItsBoxes)
{
    auto* owner = new PaneController;
    UWindowController controller;
    controller.setWindowOwner(owner);
    // Style 0 gives the window no boxes. The same values are tried on it first and then on a
    // window that has them.
    UWindow* bare = addWindow(0, owner);

    click(controller.getMinimizeValue());
    EXPECT_FALSE(bare->isCollapsed());
    controller.getMaximizeValue()->setImmediateNotify(true);
    controller.getMaximizeValue()->setValue(1);
    // The value falls back to 0 because the window cannot zoom. A control bound to it would
    // otherwise show a state that does not exist.
    EXPECT_EQ(controller.getMaximizeValue()->getValue(), 0);
    EXPECT_FALSE(bare->isZoomed());
    controller.getOpacityValue()->setImmediateNotify(true);
    controller.getOpacityValue()->setValue(50);
    EXPECT_FLOAT_EQ(bare->getOpacity(), 1.0f);
    // Disposed so that the owner has one window again and the search cannot find this one.
    bare->dispose();

    UWindow* boxed = addWindow(int32(UWindow::kCollapseBox | UWindow::kZoomBox | 0x40000000), owner);
    click(controller.getMinimizeValue());
    EXPECT_TRUE(boxed->isCollapsed());
    // Immediate notice is still set from the first half, for this value and for the opacity.
    controller.getMaximizeValue()->setValue(1);
    EXPECT_EQ(controller.getMaximizeValue()->getValue(), 1);
    controller.getOpacityValue()->setValue(40);
    // The value counts in percent, the window in fractions: 40 becomes 0.4.
    EXPECT_NEAR(boxed->getOpacity(), 0.4f, 0.01f);
    // Close defers: the window is still there until the messages run.
    click(controller.getCloseValue());
    EXPECT_FALSE(boxed->isDisposed());
    ASSERT_NE(FMessenger::instance(), nullptr);
    EXPECT_TRUE(FMessenger::instance()->hasMessages(boxed));
    // The test disposes the window itself. A close request left waiting would otherwise be
    // delivered in TearDown, after the window is disposed.
    FMessenger::instance()->cancelMessages(boxed, nullptr);
    boxed->dispose();
    owner->releaseRef();
}

TEST_F(WindowControllerTest, WithoutTheOwnersWindowNothingHappens)
{
    auto* owner = new PaneController;
    auto* stranger = new PaneController;
    UWindowController controller;
    controller.setWindowOwner(owner);
    // This window can collapse and has the style bit of the window whose opacity changed above. If
    // it stays as it is, that is because its owner is another, not because it lacks the means.
    UWindow* other = addWindow(int32(UWindow::kCollapseBox | 0x40000000), stranger);
    EXPECT_EQ(controller.getWindow(), nullptr);
    click(controller.getMinimizeValue());
    click(controller.getCloseValue());
    controller.getOpacityValue()->setImmediateNotify(true);
    controller.getOpacityValue()->setValue(30);
    EXPECT_FALSE(other->isCollapsed());
    EXPECT_FLOAT_EQ(other->getOpacity(), 1.0f);
    // There may be no messenger at all, and then nothing can be waiting.
    EXPECT_FALSE(FMessenger::instance() && FMessenger::instance()->hasMessages(other));
    other->dispose();
    stranger->releaseRef();
    owner->releaseRef();
}

TEST_F(WindowControllerTest, WindowMessagesKeepTheValuesInStep)
{
    auto* owner = new PaneController;
    UWindowController controller;
    controller.setWindowOwner(owner);
    UWindow* window = addWindow(int32(UWindow::kZoomBox), owner);
    // The state comes from the message alone; the window itself has not been zoomed. The value
    // follows the message without asking the window.
    FMessage maximized("MsgWindowMaximized");
    maximized.setInt("state", 1);
    EXPECT_EQ(controller.dispatchMessage(maximized), 1);
    EXPECT_EQ(controller.getMaximizeValue()->getValue(), 1);
    FMessage titled("MsgWindowTitle");
    window->setTitle(u"Named");
    // The message carries no text, so the title has to be read from the window found through the
    // owner. The answer 1 stands for handled, 0 for not.
    EXPECT_EQ(controller.dispatchMessage(titled), 1);
    EXPECT_EQ(std::u16string(controller.getTitleValue()->getString().text16()), u"Named");
    FMessage sized("MsgWindowSized");
    sized.setObject("Window", window, 0);
    // After a change of size the window itself is asked. The 1 left by the maximized message must
    // not stay if the window is not zoomed.
    EXPECT_EQ(controller.dispatchMessage(sized), 1);
    EXPECT_EQ(controller.getMaximizeValue()->getValue(), window->isZoomed() ? 1 : 0);
    FMessage other("Other");
    EXPECT_EQ(controller.dispatchMessage(other), 0);
    window->dispose();
    owner->releaseRef();
}

} // namespace
