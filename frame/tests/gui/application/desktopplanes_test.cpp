// The desktop's window planes: the walk order every search follows, closing
// by kind, the broadcast that survives windows closing under it, drops of
// files, the main screen and the value under the mouse.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/application/uapplication.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/guistubs/udesktop.h"
#include "gui/views/iwindow.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "storage/files/udatapackage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A window that writes down the messages it hears and can act on one.
class NotedWindow : public UWindow
{
public:
    NotedWindow(const char16* title, std::vector<std::string>* log = nullptr)
        : UWindow(URect(0, 0, 100, 100), 0, title), log(log)
    {
    }
    bool notify(FMessage& message) override
    {
        if (log) log->push_back(name + ":" + message.getName());
        if (onMessage) onMessage();
        return true;
    }
    std::vector<std::string>* log;
    std::string name;
    std::function<void()> onMessage;
};

class DesktopPlanes : public testing::Test
{
protected:
    void TearDown() override { UDesktop::closeAll(); }
    NotedWindow* add(const char* name, int32 plane, std::vector<std::string>* log = nullptr)
    {
        auto* window = new NotedWindow(u"w", log);
        window->name = name;
        UDesktop::addWindow(window, plane);
        return window;
    }
    UDesktop desktop;
};

TEST_F(DesktopPlanes, WalksGoFromThePopupPlaneToTheDocumentsFrontToBack)
{
    NotedWindow* backDocument = add("backDocument", UDesktop::kDocumentPlane);
    NotedWindow* document = add("document", UDesktop::kDocumentPlane);
    NotedWindow* modal = add("modal", UDesktop::kModalPlane);
    NotedWindow* panel = add("panel", UDesktop::kPanelPlane);
    NotedWindow* popup = add("popup", UDesktop::kPopupPlane);
    const std::vector<UWindow*> expected = {popup, modal, panel, document, backDocument};
    ASSERT_EQ(UDesktop::countWindows(), 5);
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(UDesktop::getWindow(i), expected[size_t(i)]) << i;
    CmArray collected;
    EXPECT_EQ(UDesktop::collectWindows("UWindow", collected), 5);
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(collected.at(i), expected[size_t(i)]) << i;
    // Every window has the same title: the pop-up is found first.
    EXPECT_EQ(UDesktop::findWindowByTitle(u"w"), popup);
    EXPECT_EQ(UDesktop::findWindowByTitle(u"W"), nullptr);
    EXPECT_EQ(UDesktop::getBackWindow(UDesktop::kDocumentPlane), backDocument);
}

TEST_F(DesktopPlanes, MovingAWindowThatIsNotInThePlaneChangesNothing)
{
    NotedWindow* first = add("first", UDesktop::kDocumentPlane);
    NotedWindow* second = add("second", UDesktop::kDocumentPlane);
    NotedWindow* panel = add("panel", UDesktop::kPanelPlane);
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), second);
    EXPECT_TRUE(UDesktop::moveToFrontOfPlane(UDesktop::kDocumentPlane, panel));
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), second);
    EXPECT_EQ(UDesktop::getPlane(panel), UDesktop::kPanelPlane);
    EXPECT_TRUE(UDesktop::moveToFrontOfPlane(UDesktop::kDocumentPlane, first));
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), first);
    EXPECT_TRUE(UDesktop::moveToBackOfPlane(UDesktop::kDocumentPlane, first));
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), second);
    EXPECT_FALSE(UDesktop::moveToFrontOfPlane(5, first));
    EXPECT_TRUE(UDesktop::planeContains(UDesktop::kDocumentPlane, first));
    EXPECT_FALSE(UDesktop::planeContains(UDesktop::kDocumentPlane, panel));
}

TEST_F(DesktopPlanes, FindsWindowsByControllerAndPlatformWindow)
{
    NotedWindow* window = add("window", UDesktop::kDocumentPlane);
    CmObject controller;
    window->setController(&controller);
    EXPECT_EQ(UDesktop::findWindowForController(&controller), window);
    CmObject other;
    EXPECT_EQ(UDesktop::findWindowForController(&other), nullptr);
    if (window->getPlatformWindow())
    {
        EXPECT_EQ(UDesktop::findWindowByNativeWindow(window->getPlatformWindow()), window);
    }
    EXPECT_EQ(UDesktop::findWindowByNativeWindow(0), nullptr);
    window->setController(static_cast<CmObject*>(nullptr));
}

TEST_F(DesktopPlanes, ClosingByKindStopsAfterAThousandWindows)
{
    for (int32 i = 0; i < 1001; ++i)
        add("w", UDesktop::kDocumentPlane);
    EXPECT_TRUE(UDesktop::closeWindowsOfKind("UWindow"));
    EXPECT_EQ(UDesktop::countWindows(), 1);
    EXPECT_TRUE(UDesktop::closeWindowsOfKind("UWindow"));
    EXPECT_EQ(UDesktop::countWindows(), 0);
    EXPECT_FALSE(UDesktop::closeWindowsOfKind("UWindow"));
    EXPECT_FALSE(UDesktop::closeWindowsOfKind(nullptr));
}

TEST_F(DesktopPlanes, TheBroadcastSkipsWindowsThatCloseDuringItAndVisitsNoneTwice)
{
    std::vector<std::string> log;
    NotedWindow* back = add("back", UDesktop::kDocumentPlane, &log);
    NotedWindow* front = add("front", UDesktop::kDocumentPlane, &log);
    NotedWindow* popup = add("popup", UDesktop::kPopupPlane, &log);
    // The pop-up's handler closes the back document and opens a new window.
    bool acted = false;
    popup->onMessage = [&]
    {
        if (acted) return;
        acted = true;
        back->close();
        add("new", UDesktop::kDocumentPlane, &log);
        front->onMessage = [&] { UDesktop::setPlane(front, UDesktop::kPopupPlane); };
    };
    FMessage message("Hello");
    EXPECT_EQ(UDesktop::broadcast(message), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"popup:Hello", "front:Hello"}));
}

// Opens only the paths whose name ends in ".song".
class OpeningApplication : public UApplication
{
public:
    OpeningApplication() : UApplication(kNoPlatform, u"Opening") {}
    bool canOpenDocument(const FNPath& path) override
    {
        std::string native;
        path.toNative(native);
        return native.size() > 5 && native.compare(native.size() - 5, 5, ".song") == 0;
    }
    bool openDocument(const FNPath& path, CmObject*) override
    {
        std::string native;
        path.toNative(native);
        opened.push_back(native);
        return true;
    }
    std::vector<std::string> opened;
};

TEST_F(DesktopPlanes, ADropOpensTheFilesTheApplicationCanOpen)
{
    OpeningApplication application;
    UDataPackage package;
    auto* text = new FNPath(u"/tmp/notes.txt", FNPath::kFile);
    auto* song = new FNPath(u"/tmp/tune.song", FNPath::kFile);
    package.add(text);
    package.add(song);
    text->releaseRef();
    song->releaseRef();
    EXPECT_TRUE(UDesktop::acceptsDrop(package));
    EXPECT_EQ(UDesktop::drop(package), 2);
    EXPECT_EQ(application.opened, (std::vector<std::string>{"/tmp/tune.song"}));

    UDataPackage unopenable;
    auto* plain = new CmObject;
    unopenable.add(plain);
    plain->releaseRef();
    auto* other = new FNPath(u"/tmp/other.txt", FNPath::kFile);
    unopenable.add(other);
    other->releaseRef();
    EXPECT_FALSE(UDesktop::acceptsDrop(unopenable));
    EXPECT_EQ(UDesktop::drop(unopenable), 0);
}

Platform::ScreenInfo screen(int32 x, int32 y, int32 width, int32 height, Platform::PixelRect available = {})
{
    Platform::ScreenInfo info;
    info.bounds = Platform::PixelRect{x, y, width, height};
    info.available = available;
    return info;
}

class MainScreen : public testing::Test
{
protected:
    void use(std::vector<Platform::ScreenInfo> screens)
    {
        display = std::make_unique<Platform::HeadlessDisplay>(std::move(screens));
        UPlatformDisplay::set(display.get());
    }
    void SetUp() override { UDesktop::resetScreensForTesting(); }
    void TearDown() override
    {
        UPlatformDisplay::set(nullptr);
        UDesktop::resetScreensForTesting();
    }
    std::unique_ptr<Platform::HeadlessDisplay> display;
};

TEST_F(MainScreen, CentringUsesTheAvailableAreaWithOneDisplayAndTheFullBoundsWithMore)
{
    // A panel of 40 pixels along the top of the first display.
    use({screen(0, 0, 1920, 1080, {0, 40, 1920, 1040})});
    EXPECT_EQ(UDesktop::getMainScreenArea(), URect(0, 40, 1920, 1080));
    URect rect(0, 0, 200, 100);
    EXPECT_EQ(UDesktop::centerOnMainScreen(rect), URect(860, 510, 1060, 610));
    URect full;
    ASSERT_TRUE(UDesktop::getScreenRect(0, full, false));
    EXPECT_EQ(full, URect(0, 0, 1920, 1080));

    use({screen(0, 0, 1920, 1080, {0, 40, 1920, 1040}), screen(1920, 0, 1280, 1024)});
    rect = URect(0, 0, 200, 100);
    EXPECT_EQ(UDesktop::centerOnMainScreen(rect), URect(860, 490, 1060, 590));
    EXPECT_EQ(UDesktop::getMainWorkArea(), URect(0, 40, 1920, 1080));
    // A display that does not say what is available offers all of it.
    URect second;
    ASSERT_TRUE(UDesktop::getScreenRect(1, second, true));
    EXPECT_EQ(second, URect(1920, 0, 3200, 1024));
}

TEST_F(MainScreen, AChangeOfDisplaysKeepsTheAreaOfOneThatWent)
{
    use({screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)});
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
    display->setScreens({screen(0, 0, 1920, 1080)});
    Platform::DisplayEvent event;
    ASSERT_TRUE(display->nextEvent(event));
    EXPECT_EQ(event.kind, Platform::DisplayEventKind::kScreensChanged);
    UDesktop::screensChanged();
    EXPECT_EQ(UDesktop::getScreenCount(), 1);
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
}

// A view that shows a value over its whole frame.
class ValueView : public UView
{
public:
    ValueView(const Veltraxon::Rect& frame, UValue* value) : UView(frame), value(value) {}
    bool getValueDescription(const Veltraxon::Point& where, bool, UValue*& out,
                             Veltraxon::String& text) override
    {
        asked.push_back(where);
        if (!value) return false;
        out = value;
        text = u"Volume";
        return true;
    }
    UValue* value;
    std::vector<Veltraxon::Point> asked;
};

class UnderMouse : public MainScreen
{
protected:
    void SetUp() override
    {
        MainScreen::SetUp();
        use({screen(0, 0, 1920, 1080)});
    }
    void TearDown() override
    {
        UDesktop::closeAll();
        MainScreen::TearDown();
    }
    UDesktop desktop;
};

TEST_F(UnderMouse, OverNoWindowNothingAnswersAndTheOutputsStayAsTheyWere)
{
    UController::instance().setMousePosition(1500, 900);
    Veltraxon::IValue2* value = reinterpret_cast<Veltraxon::IValue2*>(0x1);
    Veltraxon::String description(u"kept");
    EXPECT_EQ(desktop.getValueAndDescriptionUnderMouse(&value, &description), 1);
    EXPECT_EQ(value, reinterpret_cast<Veltraxon::IValue2*>(0x1));
    EXPECT_TRUE(description == u"kept");
    EXPECT_EQ(desktop.getValueUnderMouse(), nullptr);
}

TEST_F(UnderMouse, TheInnermostViewThatAnswersGivesAGuardThatDoesNotKeepTheValue)
{
    auto* window = new UWindow(URect(100, 100, 500, 400), 0, u"mixer");
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    window->show();
    auto* value = new UValue;
    auto* outer = new ValueView(Veltraxon::Rect(0, 0, 300, 200), value);
    auto* inner = new ValueView(Veltraxon::Rect(10, 10, 110, 60), nullptr);
    outer->addView(inner);
    window->addView(outer);
    // Global (130, 130) is (30, 30) in the window, (20, 20) in the inner view.
    UController::instance().setMousePosition(130, 130);
    Veltraxon::IValue2* found = nullptr;
    Veltraxon::String description;
    ASSERT_EQ(desktop.getValueAndDescriptionUnderMouse(&found, &description), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(description == u"Volume");
    ASSERT_EQ(inner->asked.size(), 1u);
    EXPECT_EQ(inner->asked[0], Veltraxon::Point(20, 20));
    EXPECT_EQ(outer->asked.back(), Veltraxon::Point(30, 30));

    const int32 references = value->getRefCount();
    Veltraxon::IValue2* guard = desktop.getValueUnderMouse();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(value->getRefCount(), references);
    // The value may go while the guard follows it.
    void* face = nullptr;
    ASSERT_EQ(guard->queryInterface(Veltraxon::IValueProxy::iid.toTUID(), &face), Veltraxon::kResultOk);
    auto* proxy = static_cast<Veltraxon::IValueProxy*>(face);
    EXPECT_EQ(proxy->getTargetInterface(), value->asInterface());
    outer->value = nullptr;
    value->releaseRef();
    EXPECT_EQ(proxy->getTargetInterface(), nullptr);
    proxy->release();
    guard->release();
    found->release();
}

TEST(ValueGuard, FollowsWithoutAReferenceAndTakesTheTagAndController)
{
    CmObject controller;
    auto* first = new UValue;
    first->setController(&controller, 7, false);
    auto* second = new UValue;
    {
        UValueGuard guard(first);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(guard.getTag(), 7);
        EXPECT_EQ(guard.getController(), &controller);
        guard.setTarget(second);
        EXPECT_EQ(guard.getTarget(), second);
        EXPECT_EQ(guard.getController(), nullptr);
        UValueGuard copy(guard);
        EXPECT_EQ(copy.getTarget(), second);
        EXPECT_EQ(second->getRefCount(), 1);
    }
    // The guards went without touching the values' references.
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 1);
    first->releaseRef();
    second->releaseRef();
}

} // namespace
