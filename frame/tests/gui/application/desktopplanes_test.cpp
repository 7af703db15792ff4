// The desktop's window planes: the walk order every search follows, closing
// by kind, the broadcast that survives windows closing under it, drops of
// files, the main screen and the value under the mouse.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/application/uapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/iwindow.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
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
        // Written before the handler runs, so the log gives the order in which the windows were
        // reached, as entries like popup:Hello, whatever the handler then changes.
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
    // Runs after the locals of the test body are gone but while the desktop member still exists. A
    // test that gives a window a local controller must therefore take it off itself before it
    // ends.
    void TearDown() override { UDesktop::closeAll(); }
    // The window is left to the desktop, which disposes of it when it closes. The pointer returned
    // carries no reference for the test to give back.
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
    // Within a plane the window added last is in front, so backDocument, the first one added,
    // comes out last. Across planes the order of adding has no part: the documents were added
    // first and are still walked last.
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
    // Titles are compared with regard to case.
    EXPECT_EQ(UDesktop::findWindowByTitle(u"W"), nullptr);
    EXPECT_EQ(UDesktop::getBackWindow(UDesktop::kDocumentPlane), backDocument);
}

TEST_F(DesktopPlanes, MovingAWindowThatIsNotInThePlaneChangesNothing)
{
    NotedWindow* first = add("first", UDesktop::kDocumentPlane);
    NotedWindow* second = add("second", UDesktop::kDocumentPlane);
    NotedWindow* panel = add("panel", UDesktop::kPanelPlane);
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), second);
    // The answer true does not mean that anything moved: the panel is not in the document plane,
    // the call succeeds all the same, and both planes stay as they were.
    EXPECT_TRUE(UDesktop::moveToFrontOfPlane(UDesktop::kDocumentPlane, panel));
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), second);
    EXPECT_EQ(UDesktop::getPlane(panel), UDesktop::kPanelPlane);
    EXPECT_TRUE(UDesktop::moveToFrontOfPlane(UDesktop::kDocumentPlane, first));
    EXPECT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), first);
    // Sending the front window to the back brings the next one forward, so second leads again
    // without being moved itself.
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
    // A window may have no platform window behind it, so this lookup is tried only where there is
    // one.
    if (window->getPlatformWindow())
    {
        EXPECT_EQ(UDesktop::findWindowByNativeWindow(window->getPlatformWindow()), window);
    }
    // Zero stands for no platform window and must not match a window that has none.
    EXPECT_EQ(UDesktop::findWindowByNativeWindow(0), nullptr);
    // The controller is a local and gone by the time TearDown closes the window, so it is taken
    // off here.
    window->setController(static_cast<CmObject*>(nullptr));
}

namespace planetest
{
// Controllers of two classes, one derived from the other, for the search by
// the controller's class.
class OrganizerController : public CmObject
{
    // The declared identity carries the class name and the parent that the search compares, which
    // is how a SpecialOrganizer also counts as an OrganizerController.
    CM_DECLARE_CLASS_IDENTITY(OrganizerController, CmObject)
};
class SpecialOrganizer : public OrganizerController
{
    CM_DECLARE_CLASS_IDENTITY(SpecialOrganizer, OrganizerController)
};
} // namespace planetest

// The search by controller class follows the walk order (a pop-up before a
// document) and takes derived classes, never a window of another class or
// one without a controller.
TEST_F(DesktopPlanes, FindsTheFirstWindowWhoseControllerIsOfAClass)
{
    // Stands in the plane that is walked first but has a controller of another class, so the
    // search has to pass it by and go on, not stop at the first controller it meets.
    NotedWindow* plain = add("plain", UDesktop::kPopupPlane);
    NotedWindow* document = add("document", UDesktop::kDocumentPlane);
    NotedWindow* panel = add("panel", UDesktop::kPanelPlane);
    CmObject other;
    planetest::OrganizerController organizer;
    planetest::SpecialOrganizer special;
    plain->setController(&other);
    document->setController(&organizer);
    // The panel has no controller yet and is skipped; the same search finds it as soon as it has
    // one.
    EXPECT_EQ(UDesktop::findWindowByControllerClass("OrganizerController"), document);
    panel->setController(&special);
    EXPECT_EQ(UDesktop::findWindowByControllerClass("OrganizerController"), panel)
        << "the panel plane is walked before the documents";
    EXPECT_EQ(UDesktop::findWindowByControllerClass("SpecialOrganizer"), panel);
    EXPECT_EQ(UDesktop::findWindowByControllerClass("UWindowManagerController"), nullptr);
    EXPECT_EQ(UDesktop::findWindowByControllerClass(nullptr), nullptr);
    // The controllers die with the test body, before TearDown closes the windows, so no window may
    // still point at one.
    for (NotedWindow* window : {plain, document, panel})
        window->setController(static_cast<CmObject*>(nullptr));
}

// The planes as objects: the modal plane's front window is what input and
// commands ask first, a pop-up opened over it stays in its own plane, and
// leaving a plane makes the next window its front.
TEST_F(DesktopPlanes, EachPlaneKeepsItsWindowsFrontToBack)
{
    // Indexes on both sides of the valid range, -1 and the plane count itself, answer null and do
    // not reach outside the planes.
    EXPECT_EQ(UDesktop::getWindowPlane(-1), nullptr);
    EXPECT_EQ(UDesktop::getWindowPlane(UDesktop::kPlaneCount), nullptr);
    EXPECT_EQ(UDesktop::getModalPlane(), UDesktop::getWindowPlane(UDesktop::kModalPlane));
    EXPECT_TRUE(UDesktop::getModalPlane()->isA("UWindowPlane"));
    EXPECT_EQ(UDesktop::getFrontModal(), nullptr);

    NotedWindow* document = add("document", UDesktop::kDocumentPlane);
    NotedWindow* firstModal = add("firstModal", UDesktop::kModalPlane);
    NotedWindow* secondModal = add("secondModal", UDesktop::kModalPlane);
    NotedWindow* popup = add("popup", UDesktop::kPopupPlane);
    NotedWindow* backPanel = add("backPanel", UDesktop::kPanelPlane);
    NotedWindow* frontPanel = add("frontPanel", UDesktop::kPanelPlane);
    EXPECT_EQ(UDesktop::getFrontModal(), secondModal);
    EXPECT_EQ(UDesktop::getFrontPopup(), popup);
    EXPECT_EQ(UDesktop::getFrontDocument(), document);
    EXPECT_EQ(UDesktop::getFrontPanel(), frontPanel);
    EXPECT_EQ(UDesktop::getBackPanel(), backPanel);
    EXPECT_EQ(UDesktop::getFrontFullScreen(), nullptr);
    EXPECT_EQ(UDesktop::getModalPlane()->countWindows(), 2);
    // Index 0 is the front window, so the modal opened first is at 1, and an index past the last
    // window answers null.
    EXPECT_EQ(UDesktop::getModalPlane()->getWindow(1), firstModal);
    EXPECT_EQ(UDesktop::getModalPlane()->getWindow(2), nullptr);
    EXPECT_FALSE(UDesktop::getModalPlane()->containsWindow(document));

    // The modal window that goes leaves the one below it in front.
    secondModal->retain();
    // The reference taken above keeps the window alive through its removal, so that the plane can
    // still be asked about it; releaseRef below gives it back.
    ASSERT_TRUE(UDesktop::removeWindow(secondModal));
    EXPECT_FALSE(UDesktop::getModalPlane()->containsWindow(secondModal));
    EXPECT_EQ(UDesktop::getFrontModal(), firstModal);
    secondModal->releaseRef();

    // Moving between planes takes the window out of the one it left.
    UDesktop::setPlane(document, UDesktop::kModalPlane);
    // A window that changes its plane arrives in front of those already there, ahead of
    // firstModal.
    EXPECT_EQ(UDesktop::getFrontModal(), document);
    EXPECT_EQ(UDesktop::getFrontDocument(), nullptr);
    EXPECT_EQ(UDesktop::getPlane(document), UDesktop::kModalPlane);
}

// A plane on its own: adding puts a window in front (again for one already
// there, never twice), moves leave windows of other planes out, and a plane
// that never had a window refuses changes.
TEST(WindowPlane, AddsAtTheFrontAndMovesOnlyItsOwnWindows)
{
    UWindowPlane plane;
    UWindow* first = new UWindow(URect(0, 0, 10, 10), 0, u"first");
    UWindow* second = new UWindow(URect(0, 0, 10, 10), 0, u"second");
    UWindow* stranger = new UWindow(URect(0, 0, 10, 10), 0, u"stranger");
    // A plane that never had a window answers false even to the removal of a window it does not
    // hold. Once it has had one the same request succeeds, as the stranger shows further down.
    EXPECT_FALSE(plane.removeView(first));
    EXPECT_FALSE(plane.moveViewToFront(first));
    EXPECT_FALSE(plane.addView(nullptr));
    EXPECT_EQ(plane.getFrontWindow(), nullptr);

    EXPECT_TRUE(plane.addView(first));
    EXPECT_TRUE(plane.addView(second));
    EXPECT_EQ(plane.getFrontWindow(), second);
    EXPECT_EQ(plane.getBackWindow(), first);
    // Adding a window again works as a move to the front: the count stays at 2 and first changes
    // places with second.
    EXPECT_TRUE(plane.addView(first));
    EXPECT_EQ(plane.countWindows(), 2);
    EXPECT_EQ(plane.getFrontWindow(), first);

    // True without effect. The result must not be read as membership; containsWindow is the call
    // that answers that.
    EXPECT_TRUE(plane.moveViewToFront(stranger));
    EXPECT_TRUE(plane.moveViewToBack(stranger));
    EXPECT_EQ(plane.countWindows(), 2);
    EXPECT_FALSE(plane.containsWindow(stranger));
    EXPECT_TRUE(plane.moveViewToBack(first));
    EXPECT_EQ(plane.getFrontWindow(), second);
    EXPECT_EQ(plane.getBackWindow(), first);

    EXPECT_TRUE(plane.removeView(stranger));
    EXPECT_TRUE(plane.removeView(second));
    EXPECT_EQ(plane.getFrontWindow(), first);
    EXPECT_TRUE(plane.removeView(first));
    EXPECT_EQ(plane.countWindows(), 0);
    EXPECT_TRUE(plane.removeView(first)) << "an emptied plane still has its list";
    // The plane did not take over the references from new. The test still owns one for each
    // window, including the stranger that was never added, and gives them back once the plane is
    // empty.
    for (UWindow* window : {first, second, stranger})
        window->releaseRef();
}

TEST_F(DesktopPlanes, ClosingByKindStopsAfterAThousandWindows)
{
    // One window more than a single call closes, so exactly one has to remain after the first.
    for (int32 i = 0; i < 1001; ++i)
        add("w", UDesktop::kDocumentPlane);
    // True means that something was closed, not that nothing is left. A caller who wants them all
    // gone has to repeat the call until it answers false, as happens here on the third.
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
    // The walk would go popup, front, back. What the pop-up's handler does therefore hits windows
    // whose turn is still to come.
    NotedWindow* back = add("back", UDesktop::kDocumentPlane, &log);
    NotedWindow* front = add("front", UDesktop::kDocumentPlane, &log);
    NotedWindow* popup = add("popup", UDesktop::kPopupPlane, &log);
    // The pop-up's handler closes the back document and opens a new window.
    bool acted = false;
    popup->onMessage = [&]
    {
        // Lets the handler act only once; being called again would close back a second time and
        // open a further window.
        if (acted) return;
        acted = true;
        back->close();
        // Opened while the broadcast is under way, in a plane that is still to be walked. It must
        // stay out of the log, since the message goes only to windows that were there at the
        // start.
        add("new", UDesktop::kDocumentPlane, &log);
        // Moves front to another plane during its own turn, so that a walk that followed the
        // changed order could meet it again.
        front->onMessage = [&] { UDesktop::setPlane(front, UDesktop::kPopupPlane); };
    };
    FMessage message("Hello");
    // The answer is 1 although two windows heard the message, so it is no count of the windows
    // reached.
    EXPECT_EQ(UDesktop::broadcast(message), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"popup:Hello", "front:Hello"}));
}

// What the editors announce ("Selection Changed") is posted to the desktop:
// it reaches the windows when the messenger delivers it.
TEST_F(DesktopPlanes, AMessagePostedToTheDesktopReachesEveryWindow)
{
    std::vector<std::string> log;
    add("document", UDesktop::kDocumentPlane, &log);
    add("panel", UDesktop::kPanelPlane, &log);
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // The message is created here and never released by the test; the messenger has it from now
    // on.
    messenger->postMessage(static_cast<CmObject*>(&desktop), new FMessage("Selection Changed"), false);
    EXPECT_TRUE(log.empty()) << "delivered before the messenger's turn";
    messenger->deliverMessages();
    // Delivery follows the usual walk order, panel before document, and not the order in which the
    // windows were added.
    EXPECT_EQ(log, (std::vector<std::string>{"panel:Selection Changed", "document:Selection Changed"}));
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
        // Requiring more than five characters keeps size() - 5 from wrapping below zero, and it
        // refuses a path that consists of the ending alone.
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
    // The desktop is never handed this object. Its mere construction makes it the application that
    // is asked about dropped files.
    OpeningApplication application;
    UDataPackage package;
    auto* text = new FNPath(u"/tmp/notes.txt", FNPath::kFile);
    auto* song = new FNPath(u"/tmp/tune.song", FNPath::kFile);
    package.add(text);
    package.add(song);
    // The package holds references of its own, so the ones from new can be given up straight away.
    text->releaseRef();
    song->releaseRef();
    EXPECT_TRUE(UDesktop::acceptsDrop(package));
    // The answer is not the number of files opened: it is 2, while only tune.song was opened. A
    // drop with nothing to open answers 0, as below.
    EXPECT_EQ(UDesktop::drop(package), 2);
    EXPECT_EQ(application.opened, (std::vector<std::string>{"/tmp/tune.song"}));

    UDataPackage unopenable;
    // An object that is no path at all has to be passed over, both when asking and when dropping.
    auto* plain = new CmObject;
    unopenable.add(plain);
    plain->releaseRef();
    auto* other = new FNPath(u"/tmp/other.txt", FNPath::kFile);
    unopenable.add(other);
    other->releaseRef();
    EXPECT_FALSE(UDesktop::acceptsDrop(unopenable));
    EXPECT_EQ(UDesktop::drop(unopenable), 0);
}

TEST(ValueGuard, FollowsWithoutAReferenceAndTakesTheTagAndController)
{
    CmObject controller;
    auto* first = new UValue;
    first->setController(&controller, 7, false);
    auto* second = new UValue;
    {
        // The inner scope ends the guards before the values are released, since a guard holds no
        // reference that would keep its value alive.
        UValueGuard guard(first);
        // Still only the reference from new, where a UValueProxy in the same place would have made
        // it 2.
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(guard.getTag(), 7);
        EXPECT_EQ(guard.getController(), &controller);
        guard.setTarget(second);
        EXPECT_EQ(guard.getTarget(), second);
        // second has no controller, so the guard gives up the one it took from first and does not
        // keep it.
        EXPECT_EQ(guard.getController(), nullptr);
        UValueGuard copy(guard);
        EXPECT_EQ(copy.getTarget(), second);
        // Two guards follow second by now, the original and its copy, and neither is counted.
        EXPECT_EQ(second->getRefCount(), 1);
    }
    // The guards went without touching the values' references.
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 1);
    first->releaseRef();
    second->releaseRef();
}

} // namespace
