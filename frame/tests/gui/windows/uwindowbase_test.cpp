/*
 * Takes windows through their life: construction, first show, settings, locking, title changes,
 * closing and disposal. A recording controller and logging observers show which messages go out
 * and in which order, and they can also step in, for instance by refusing a close or disposing the
 * window in the middle of show(). Two rules recur. A shown window stays locked against drawing
 * until its first update, and close() asks for permission while dispose() does not. Several tests
 * switch static flags or shared settings and must reset them, since later tests use the same ones.
 */
#include "windowtesting.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"
#include "gui/windows/uwindowmanager.h"

#include <cmath>
#include <cstring>
#include <limits>

using Veltraxon::Point;
using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// A window that counts its redraws.
class CountingWindow : public UWindow
{
public:
    using UWindow::UWindow;
    bool drawNow(bool force) override
    {
        // Calls under a lock are passed on but not counted, so the counter stands for draws that
        // were free to reach the screen.
        if (!isUpdateLocked()) draws++;
        return UWindow::drawNow(force);
    }
    int draws = 0;
};

// A window of a class that has no native kind.
class KindlessWindow : public UWindow
{
    // Gives the class an identity of its own apart from UWindow, so the lookup of a native kind
    // does not find the one of its base.
    CM_DECLARE_CLASS_IDENTITY(KindlessWindow, UWindow)
    using UWindow::UWindow;
};

class RefusingWindow : public UWindow
{
public:
    using UWindow::UWindow;
    // Also blocks the closing of a parent, because a window asks its children before it closes.
    bool canClose() override { return false; }
};

using WindowBaseTest = WindowFixture;

TEST_F(WindowBaseTest, ConstructionSetsLimitsStyleAndTheLockedHiddenState)
{
    auto* window = new UWindow(Rect(10, 20, 210, 220), 0x1, u"Main");
    URect limits;
    window->getSizeLimits(limits);
    // The rectangle carries limits and not a place: at least 80 by 20, at most 10000 by 10000. A
    // window made without arguments has zeros instead.
    EXPECT_EQ(limits, URect(80, 20, 10000, 10000));
    // The constructor adds 0x800 to the style 0x1 that was passed in; the default constructor
    // below leaves the style at 0.
    EXPECT_EQ(window->getStyle(), 0x801);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->getState(), UWindow::kUpdateLocked);
    EXPECT_TRUE(window->isDeferredDrawing());
    window->release();

    auto* bare = new UWindow();
    bare->getSizeLimits(limits);
    EXPECT_EQ(limits, URect(0, 0, 0, 0));
    EXPECT_EQ(bare->getStyle(), 0);
    bare->release();

    URect borders;
    UWindow::getBorderSizes(borders);
    // One thickness for each side: 2 at the left, right and bottom, 25 at the top.
    EXPECT_EQ(borders, URect(2, 25, 2, 2));
}

TEST_F(WindowBaseTest, AClassWithoutNativeKindFailsCreationAndThenDoesNothing)
{
    auto* window = new KindlessWindow(Rect(100, 100, 300, 300), 0, u"None");
    EXPECT_FALSE(window->createNativeWindow());
    EXPECT_FALSE(window->hasPlatformWindow());
    EXPECT_FALSE(window->show());
    EXPECT_FALSE(window->hide());
    EXPECT_FALSE(window->invalidRect(Rect(0, 0, 10, 10)));
    window->zoom(true);
    window->collapse(true);
    EXPECT_FALSE(window->isZoomed());
    EXPECT_FALSE(window->isCollapsed());
    // Only the frame moves, without the placement rules.
    window->setPosition(Point(-500, -400));
    // The size of 200 by 200 is kept, so the right and bottom edges become -300 and -200. A window
    // this far off the screen stays there because no placement rule applies.
    EXPECT_EQ(window->getFrameRect(), URect(-500, -400, -300, -200));
    window->release();
}

TEST_F(WindowBaseTest, TheWindowInterfaceHasItsIdentifierAndForwardsEachOperation)
{
    const uint8 expected[16] = {0x70, 0x08, 0x51, 0xE0, 0xB2, 0x39, 0x4C, 0x5E,
                                0xBC, 0x49, 0x04, 0x90, 0x07, 0xA0, 0x45, 0xFD};
    EXPECT_EQ(std::memcmp(Veltraxon::IWindow::iid.toTUID(), expected, 16), 0);

    auto* window = new UWindow(Rect(100, 100, 300, 300), 0x8, u"Face");
    void* obj = nullptr;
    const int32 before = window->getRefCount();
    ASSERT_EQ(window->queryInterface(Veltraxon::IWindow::iid, &obj), Veltraxon::kResultOk);
    auto* face = static_cast<Veltraxon::IWindow*>(obj);
    EXPECT_EQ(face, window->getIWindow());
    // The query hands out one reference, which face->release() gives back. The face pointer stays
    // usable afterwards because the window itself is still held.
    EXPECT_EQ(window->getRefCount(), before + 1);
    face->release();
    EXPECT_EQ(window->getRefCount(), before);

    face->setTitle(u"Gr\u00FC\u00DFe \u20AC");
    // The title goes in as UTF-16 and comes out as UTF-8. The literal is split because a hex
    // escape takes in every hex digit after it, so an e directly behind \x9F would be read as part
    // of the number.
    EXPECT_STREQ(face->getTitleText(), "Gr\xC3\xBC\xC3\x9F"
                                       "e \xE2\x82\xAC");
    EXPECT_EQ(display.getTitle(window->getPlatformWindow()), "Gr\xC3\xBC\xC3\x9F"
                                                             "e \xE2\x82\xAC");
    face->setVisible(true);
    EXPECT_TRUE(window->isVisible());
    face->setWindowState(1);
    EXPECT_TRUE(window->isCollapsed());
    face->setWindowState(0);
    EXPECT_FALSE(window->isCollapsed());

    auto* parent = new UWindow(Rect(50, 50, 400, 400), 0, u"Parent");
    face->setParentWindow(parent->getIWindow());
    EXPECT_EQ(window->getParentWindow(), parent);

    RecordingController controller;
    // The controller does return this object for "thing", but it is no UValue, so the answer must
    // be null just as for the unknown name.
    auto* value = new CmObject; // not a value: no answer
    controller.values["thing"] = value;
    window->setController(static_cast<IController*>(&controller));
    EXPECT_EQ(face->findControllerValue("thing"), nullptr);
    EXPECT_EQ(face->findControllerValue("other"), nullptr);
    // The controller is detached before the test releases the value it still lists.
    window->setController(static_cast<IController*>(nullptr));
    value->release();

    std::vector<std::string> log;
    Observer observer(log, "o");
    face->addCloseNotification(&observer);
    // Closing also detaches the window from its parent, which is why the parent counts no attached
    // windows afterwards.
    EXPECT_EQ(face->close(), Veltraxon::kResultOk);
    EXPECT_EQ(log, std::vector<std::string>{"o"});
    EXPECT_EQ(parent->countAttachedWindows(), 0);
    parent->release();
}

TEST_F(WindowBaseTest, TheFirstShowReadsTheSettingsGroupOnceAndSendsBeforeOpen)
{
    constexpr int32 style = 0x1 | 0x1000 | 0x2000 | 0x20 | 0x40000000;
    // The group is filled before the first show, since that is when the window reads it. Name and
    // number must match the later setWindowName() call, or the window would look up another group.
    FDefaults* group = FDefaultPool::instance()->getDefaults("SettingsProbe", 3, true);
    ASSERT_NE(group, nullptr);
    group->setObject("Size", new UPoint(400, 300));
    group->setObject("Location", new UPoint(120, 140));
    group->setFloat("Opacity", 0.5);

    auto* window = new UWindow(Rect(10, 10, 210, 110), style, u"Probe");
    window->setWindowName("SettingsProbe", 3);
    RecordingController controller;
    window->setController(static_cast<IController*>(&controller));
    ASSERT_TRUE(window->show());
    // Location (120, 140) plus size 400 by 300 gives the right and bottom edges 520 and 440;
    // nothing of the constructor's rectangle is left.
    EXPECT_EQ(window->getFrameRect(), URect(120, 140, 520, 440));
    EXPECT_FLOAT_EQ(window->getOpacity(), 0.5f);
    // The lock is still set because no draw has happened yet, even though the window already
    // counts as shown.
    EXPECT_TRUE(window->hasState(UWindow::kSettingsApplied | UWindow::kWasShown | UWindow::kUpdateLocked));
    EXPECT_EQ(controller.count("Before Open"), 1);
    EXPECT_DOUBLE_EQ(display.getHints(window->getPlatformWindow()).opacity, 0.5);

    // Shown again later: the group is not read again.
    group->setObject("Location", new UPoint(300, 300));
    window->hide();
    window->show();
    EXPECT_EQ(window->getFrameRect().left, 120);
    // Sent on each show, unlike the settings, which the first show alone applies.
    EXPECT_EQ(controller.count("Before Open"), 2);

    // Disposing a shown window stores its state after "Before Close".
    window->setPosition(Point(200, 210));
    window->dispose();
    EXPECT_EQ(controller.count("Before Close"), 1);
    auto* stored = static_cast<UPoint*>(group->getObject("Location", "UPoint"));
    ASSERT_NE(stored, nullptr);
    // Disposal has written the position to the group, in place of the (300, 300) put there by hand
    // above.
    EXPECT_EQ(*stored, Point(200, 210));
    window->release();
    // The pool is shared, so the group is taken out again to keep a later test from finding it.
    FDefaultPool::instance()->removeDefaults("SettingsProbe", 3);
}

TEST_F(WindowBaseTest, OpacityFromOutsideIsClampedAndANonNumberCountsAsOpaque)
{
    struct Case
    {
        double stored;
        float expected;
    };
    const Case cases[] = {{7.0, 1.0f},
                          {-2.0, 0.0f},
                          {std::numeric_limits<double>::quiet_NaN(), 1.0f},
                          {std::numeric_limits<double>::infinity(), 1.0f},
                          {0.25, 0.25f}};
    constexpr int32 style = 0x20 | 0x40000000;
    for (const Case& c : cases)
    {
        auto* window = new UWindow(Rect(10, 10, 210, 110), style, u"Opacity");
        FAttributes list;
        list.setFloat("Opacity", c.stored);
        window->restoreAttributes(list);
        EXPECT_FLOAT_EQ(window->getOpacity(), c.expected) << c.stored;
        window->release();
    }
}

TEST_F(WindowBaseTest, ShowLeavesTheLockUntilTheFirstDrawAndDoesNotActivateDuringALayout)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Lock");
    // The flag is static and is cleared right after the call, before any check, so that a failure
    // cannot leave it set.
    UWindowManager::setApplyingLayout(true);
    window->show();
    UWindowManager::setApplyingLayout(false);
    EXPECT_NE(UDesktop::getActiveWindow(), window);
    // show() by itself does not lift the lock; the first updateNow() does, and it marks the window
    // as drawn at the same time.
    EXPECT_TRUE(window->isUpdateLocked());
    window->updateNow(false); // the display's first exposure
    EXPECT_FALSE(window->isUpdateLocked());
    EXPECT_TRUE(window->hasState(UWindow::kDrawn));

    auto* other = new UWindow(Rect(10, 10, 210, 110), 0, u"Active");
    other->show();
    EXPECT_EQ(UDesktop::getActiveWindow(), other);
    EXPECT_EQ(UController::instance().getCurrentWindow(), other);
    other->release();
    window->release();
}

TEST_F(WindowBaseTest, DisposeTellsObserversInOrderDropsQueuedMessagesAndHappensOnce)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Observed");
    std::vector<std::string> log;
    Observer first(log, "first"), second(log, "second"), third(log, "third");
    // This observer takes itself off the list while it is being told, so the walk over the list
    // must not skip the third one.
    second.removeSelf = true;
    window->addCloseNotification(&first);
    window->addCloseNotification(&second);
    window->addCloseNotification(&third);
    // Removing and adding again must leave one entry at the end, not two; the log then holds
    // "third" once.
    window->removeCloseNotification(&third);
    window->addCloseNotification(&third);

    RecordingController controller;
    window->setController(static_cast<IController*>(&controller));
    // Puts a close message in the queue. It must be gone after dispose(), or it would be delivered
    // to a window that may no longer exist.
    UWindow::deferClose(window);
    ASSERT_TRUE(FMessenger::instance()->hasMessages(window));

    auto* child = new UWindow(Rect(20, 20, 120, 120), 0, u"Child");
    window->addChildWindow(child);
    // The parent disposes its children, so the test holds the child to be able to ask it
    // afterwards.
    child->retain();

    window->retain();
    window->dispose();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(FMessenger::instance()->hasMessages(window));
    EXPECT_TRUE(child->isDisposed());
    EXPECT_EQ(window->countAttachedWindows(), 0);
    // Never shown: nothing stored, no "Before Close".
    EXPECT_EQ(controller.count("Before Close"), 0);

    // A second call tells nobody again: the log stays at three entries.
    window->dispose();
    EXPECT_EQ(log.size(), 3u);
    child->release();
    window->release();
}

TEST_F(WindowBaseTest, DisposeDoesNothingWhileShowRuns)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Showing");
    RecordingController controller;
    controller.onMessage = [window](FMessage& message)
    {
        // Calls dispose() from inside show(), at the moment the controller hears "Before Open".
        // The call has no effect, and show() goes on to make the window visible.
        if (std::strcmp(message.getName(), "Before Open") == 0) window->dispose();
    };
    window->setController(static_cast<IController*>(&controller));
    window->show();
    EXPECT_FALSE(window->isDisposed());
    EXPECT_TRUE(window->isVisible());
    // The controller is a local, so it is detached before the last release to keep that step from
    // sending it anything.
    window->setController(static_cast<IController*>(nullptr));
    window->release();
}

TEST_F(WindowBaseTest, CloseIsRefusedInModalLoopsByTheControllerAndByChildren)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Closing");
    UDesktop::addWindow(window);
    window->retain();

    // Starts as true, so that a false afterwards proves the modal function really ran and was
    // refused.
    bool closed = true;
    UController::instance().runModal(
        [&]
        {
            closed = window->close();
            return 0;
        });
    EXPECT_FALSE(closed);
    UWindow::setCloseOverride(true);
    UController::instance().runModal(
        [&]
        {
            // Asks canClose() rather than close(), because the window is still needed for the
            // refusals that follow. With the override on, a modal loop is no longer a reason to
            // refuse.
            closed = window->canClose();
            return 0;
        });
    UWindow::setCloseOverride(false);
    EXPECT_TRUE(closed);

    RecordingController controller;
    // An answer of -1 to the close request is a veto. Clearing the answers below removes it, so
    // that the next refusal can come only from the child.
    controller.answers["MsgCloseRequest"] = -1;
    window->setController(static_cast<IController*>(&controller));
    EXPECT_FALSE(window->close());
    controller.answers.clear();

    auto* child = new RefusingWindow(Rect(20, 20, 120, 120), 0, u"Child");
    window->addChildWindow(child);
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isDisposed());
    // Disposal does not ask canClose(), so even the refusing child goes, and the parent is free to
    // close.
    child->dispose();

    // A deferred close goes through close() when delivered.
    UWindow::deferClose(window);
    FMessenger::instance()->deliverMessages();
    EXPECT_TRUE(window->isDisposed());
    EXPECT_EQ(UDesktop::getPlane(window), -1);
    window->release();
}

TEST_F(WindowBaseTest, AWindowIsNeverItsOwnController)
{
    // Both bases declare the reference and query methods. The overrides send them to UWindow, so
    // the object has one count whichever base it is used through.
    class SelfControlledWindow : public UWindow, public IController
    {
    public:
        using UWindow::UWindow;
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return UWindow::queryInterface(iid, obj);
        }
        uint32 addRef() override { return UWindow::addRef(); }
        uint32 release() override { return UWindow::release(); }
        tresult handleMessage(FMessage*) override { return 1; }
        UValue* getValue(const char8*) override { return nullptr; }
        bool hasProperty(const char8*) override { return false; }
        CmObject* queryValue(const char8*) override { return nullptr; }
        UView* createSubView(FViewNode*) override { return nullptr; }
        UView* verifyView(UView* view, FViewNode*) override { return view; }
        void reservedControllerSlot() override {}
    };
    auto* window = new SelfControlledWindow(Rect(10, 10, 210, 110), 0, u"Self");
    // The cast yields the address of the IController part, which differs from that of the UWindow
    // part, so comparing bare addresses would not show that both are one object.
    window->setController(static_cast<IController*>(window));
    EXPECT_EQ(window->getControllerInterface(), nullptr);
    EXPECT_EQ(window->getController(), nullptr);
    window->UWindow::release();
}

TEST_F(WindowBaseTest, StoredAttributesFollowTheStyleAndRestoreInOrder)
{
    auto* window = new UWindow(Rect(100, 100, 300, 250), 0x8, u"Stored");
    window->show();
    FAttributes plain;
    // Taken while the window is expanded, so this list has a position but no "Minimized"; it is
    // used again further down to bring the window back.
    window->storeAttributes(plain);
    EXPECT_TRUE(plain.hasAttribute("Position"));
    EXPECT_FALSE(plain.hasAttribute("Size")); // not resizable
    EXPECT_FALSE(plain.hasAttribute("Minimized"));
    EXPECT_FALSE(plain.hasAttribute("Maximized"));
    EXPECT_FALSE(plain.hasAttribute("Opacity"));

    window->collapse(true);
    FAttributes minimized;
    window->storeAttributes(minimized);
    int32 value = 0;
    EXPECT_TRUE(minimized.getInt("Minimized", value));
    EXPECT_EQ(value, 1);

    // A list without "Minimized" expands a minimized window with a collapse box.
    window->restoreAttributes(plain);
    EXPECT_FALSE(window->isCollapsed());
    window->release();

    auto* sized = new UWindow(Rect(100, 100, 300, 250), 0x1 | 0x4, u"Sized");
    sized->show();
    FAttributes list;
    list.setObject("Position", new UPoint(200, 220), 1);
    list.setObject("Size", new UPoint(500, 400), 1);
    sized->restoreAttributes(list);
    // Position (200, 220) plus size 500 by 400 gives 700 and 620. Here the size is applied and
    // stored again because the window, unlike the first one, is resizable.
    EXPECT_EQ(sized->getFrameRect(), URect(200, 220, 700, 620));
    FAttributes back;
    sized->storeAttributes(back);
    CmObject* size = back.getXmlObject("Size", "UPoint");
    // Checked before the cast below, since a missing "Size" gives null.
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(*static_cast<UPoint*>(size), Point(500, 400));
    sized->release();
}

TEST_F(WindowBaseTest, NestedUpdateLocksDrawOnceAtTheOutermostEnd)
{
    auto* window = new CountingWindow(Rect(10, 10, 210, 110), 0, u"Locks");
    window->show();
    // Without this first update the lock set by showing would still be on, and the end of the
    // outer lock could not lead to a draw.
    window->updateNow(false); // first draw lifts the show lock
    ASSERT_FALSE(window->isUpdateLocked());
    {
        UWindowUpdateLock outer(window);
        {
            // The casts pick the constructor that takes a view. The inner lock on the same window
            // ends first and must not unlock it, because the outer one is still in force.
            UWindowUpdateLock inner(static_cast<UView*>(window), true);
            EXPECT_TRUE(window->isUpdateLocked());
        }
        EXPECT_EQ(window->draws, 0);
        EXPECT_TRUE(window->isUpdateLocked());
        // Sizing under the lock lays out but draws nothing.
        window->setSize(Point(300, 200));
        EXPECT_EQ(window->draws, 0);
    }
    // The counter was still 0 inside the block, so this one draw comes from the end of the outer
    // lock and covers the resize as well.
    EXPECT_EQ(window->draws, 1);
    EXPECT_FALSE(window->isUpdateLocked());
    // A null view is accepted: there is nothing to lock and nothing to unlock at the end.
    UWindowUpdateLock none(static_cast<UView*>(nullptr));
    window->release();
}

TEST_F(WindowBaseTest, TitlesReachThePlatformCutAndTheControllerHearsThem)
{
    auto* window = new UWindow(Rect(10, 10, 210, 110), 0, u"Title");
    RecordingController controller;
    window->setController(static_cast<IController*>(&controller));
    std::u16string longTitle(70000, u'x');
    window->setTitle(longTitle.c_str());
    // An x takes one byte in UTF-8, so the size equals the number of characters: the platform gets
    // 65535 of the 70000. The window keeps the full text, and hasTitle() compares with that.
    EXPECT_EQ(display.getTitle(window->getPlatformWindow()).size(), 65535u);
    EXPECT_EQ(window->getTitle().length(), 70000);
    // The attached controller hears one message for the change, even though the platform's copy
    // was cut.
    EXPECT_EQ(controller.count("MsgWindowTitle"), 1);
    EXPECT_TRUE(window->hasTitle(longTitle.c_str()));
    window->setController(static_cast<IController*>(nullptr));
    window->release();
}

} // namespace
