// Drops of another program on a real X server: a python3-xlib peer drops a
// file list and a text on our window through XDND version 5, and the view
// under the pointer receives them as paths and as a string.

#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Exercises X11 drag and drop into a window, out of it and between two windows of one process, all
// on a shared virtual X server. The fixture opens the display, a window and a target view that
// records what is dropped on it. A helper thread plays the other side, as a Python client or as
// fake pointer input, while the main thread runs the event loop or the drag's own loop. Tests then
// compare the target's record with the peer's printout and the drag's result. Threads are joined
// before the text they wrote is read, and windows are released before the loop and the display.
XvfbServer& dropServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Records the last drop in `at`, `paths` and `texts`, while `drops` counts over the whole life of
// the view. A test with two drops therefore sees the contents of the second one alone, but a
// growing count.
class DropTarget : public UView
{
public:
    using UView::UView;
    // Accepts whatever the pack holds, so whether a drop is refused in these tests depends on its
    // position, not on its contents.
    bool onDragEnter(const Point&, UDragPack*) override { return true; }
    // The returned 1 is what an in-process doDrag() hands back to its caller, and a peer that
    // drops here prints it as "finished 1".
    int32 onDrop(const Point& p, UDragPack* pack) override
    {
        at = p;
        paths.clear();
        texts.clear();
        for (int32 i = 0; i < pack->count(); ++i)
        {
            // Asks for the item by class name and relies on a null result to fall through to the
            // string branch. The casts are static, so the name in the string and the cast type
            // have to be changed together.
            if (auto* path = static_cast<FNPath*>(pack->at(i, "FNPath")))
            {
                std::string native;
                path->toNative(native);
                paths.push_back(native);
            }
            else if (auto* text = static_cast<CmString*>(pack->at(i, "CmString")))
            {
                // The conversion changes the string in place, so it works on a copy and leaves the
                // pack's own object as the source made it.
                Veltraxon::String copy(*text);
                copy.toMultiByte(65001);
                texts.push_back(copy.text8());
            }
        }
        ++drops;
        return 1;
    }
    Point at;
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    int drops = 0;
};

// Puts a 300 by 200 window at a known screen position, so that tests can turn screen points into
// view points by plain subtraction.
class X11DropTest : public testing::Test
{
protected:
    static constexpr int kLeft = 100;
    static constexpr int kTop = 80;

    void SetUp() override
    {
        display = Platform::Display::openX11(dropServer().getDisplayName().c_str());
        // A failed assertion leaves SetUp() early, but TearDown() still runs. That is why `window`
        // starts as null and is tested there.
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 300, kTop + 200), u"drops");
        // Covers the right half of the window; x from 0 to 149 belongs to no target. A drop at
        // screen (300, 130) is window point (200, 50) and target point (50, 50).
        target = new DropTarget(Rect(150, 0, 300, 200));
        window->addView(target);
        window->show();
        // Waits until the first paint is done, so no test starts with a window that still has an
        // update pending.
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    void TearDown() override
    {
        if (window)
        {
            // The window goes first because it still needs the display, and the loop was built on
            // that display too. The display object itself lives until the fixture is destroyed,
            // after the global pointer to it has been cleared.
            window->hide();
            window->releaseRef();
        }
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Dispatches events until `done` holds, or returns false after ten seconds. The condition is
    // tested before the clock, so one that already holds returns true without handling an event.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Runs the peer beside our event loop; what it printed.
    std::string drop(const std::string& arguments)
    {
        // The window id is read on the main thread before the peer starts, so the helper thread
        // does not touch the display object.
        const unsigned long id = display->getNativeWindow(window->getPlatformWindow());
        std::string output;
        int status = -1;
        // Set last in the thread, after `status` and `output` are written. It is atomic because
        // the main thread polls it while the peer still runs.
        std::atomic<bool> done{false};
        std::thread peer(
            [&]
            {
                status =
                    QuivraTesting::runWithDisplay(dropServer().getDisplayName(),
                                                  "/usr/bin/python3 " QUIVRA_GUI_TEST_DATA "/xdndpeer.py " +
                                                      std::to_string(id) + " " + arguments,
                                                  &output);
                done = true;
            });
        // Our side answers until the peer has its finish (it gives up after ten seconds).
        runUntil([&] { return done.load(); });
        // Also reached when runUntil() gave up. The join must come before `status` and `output`
        // are read, and before these locals go out of scope.
        peer.join();
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    DropTarget* target = nullptr;
};

TEST_F(X11DropTest, APeerDropsAFileListAndATextOnTheViewUnderThePointer)
{
    // The arguments pass through a shell, so the quotes keep the name with a space as one file.
    // Without them the peer would get three names instead of two.
    std::string said = drop(std::to_string(kLeft + 200) + " " + std::to_string(kTop + 50) +
                            " files /tmp/one.wav '/tmp/two words.mid'");
    EXPECT_EQ(said, "finished 1\n");
    EXPECT_EQ(target->drops, 1);
    EXPECT_EQ(target->paths, (std::vector<std::string>{"/tmp/one.wav", "/tmp/two words.mid"}));
    EXPECT_EQ(target->at, Point(50, 50));

    // Window point (160, 20) lies just inside the target, whose left edge is at 150. The non-ASCII
    // letters check that the text survives the transfer and the conversion in onDrop().
    said = drop(std::to_string(kLeft + 160) + " " + std::to_string(kTop + 20) + " text Grüße");
    EXPECT_EQ(said, "finished 1\n");
    EXPECT_EQ(target->texts, (std::vector<std::string>{"Grüße"}));
    // No pack may stay registered as the current one once the peer's drop is over.
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

// The peer moves no pointer: the pointer stays off the window while it
// drops. After the drop the controller knows the pointer there, not at the
// drop point, so a view that moved under the drop point (a dropped file's
// new event) is not taken for the one under the pointer.
TEST_F(X11DropTest, AfterADropThePointerIsWhereTheServerSaysNotAtTheDropPoint)
{
    const std::string& name = dropServer().getDisplayName();
    ASSERT_TRUE(QuivraTesting::fakeMotion(name, 20, 30));
    // The fake motion comes from another connection, so the test polls until our own display
    // reports the new position. Otherwise the drop could run with the old pointer position.
    ASSERT_TRUE(runUntil(
        [&]
        {
            int32_t x = 0, y = 0;
            uint32_t buttons = 0;
            return display->queryPointer(x, y, buttons) && x == 20 && y == 30;
        }));
    EXPECT_EQ(drop(std::to_string(kLeft + 200) + " " + std::to_string(kTop + 50) + " text here"),
              "finished 1\n");
    EXPECT_EQ(target->drops, 1);
    int32 h = 0, v = 0;
    // The drop was at (300, 130). Getting (20, 30) here shows that the controller did not keep the
    // drop point as its mouse position.
    UController::instance().getMousePosition(h, v);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(v, 30);
}

TEST_F(X11DropTest, ADropWhereNoViewTakesItIsRefused)
{
    // Window point (20, 20) is left of the target's edge at 150, so the peer is told 0 and
    // onDrop() does not run.
    std::string said = drop(std::to_string(kLeft + 20) + " " + std::to_string(kTop + 20) + " text refused");
    EXPECT_EQ(said, "finished 0\n");
    EXPECT_EQ(target->drops, 0);
}

} // namespace

namespace
{

// Our drags to another program: the pointer is moved with XTEST from a
// second thread while the drag's nested loop runs.
class X11DragOutTest : public X11DropTest
{
protected:
    // Runs the receiver and a drag of `object` moved onto it and ended by
    // `end` ("release" or "Escape"); what the receiver printed.
    std::string dragTo(CmObject* object, const char* end, int32& result)
    {
        const std::string& name = dropServer().getDisplayName();
        std::string output;
        std::atomic<bool> done{false};
        std::thread peer(
            [&]
            {
                QuivraTesting::runWithDisplay(
                    name, "/usr/bin/python3 " QUIVRA_GUI_TEST_DATA "/xdndreceiver.py 700 100 200 200",
                    &output);
                done = true;
            });
        std::thread pointer(
            [&, end]
            {
                // Counted from the thread's start. The main thread sleeps 1000 ms before it enters
                // doDrag(), which leaves about 500 ms for the drag to be running when the button
                // goes down.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                QuivraTesting::fakeMotion(name, kLeft + 200, kTop + 50);
                QuivraTesting::fakeButton(name, 1, true);
                // Moves in small steps, as a hand would, so the drag sees motion on the way: from
                // (300, 130) by (45, 10) a step to (750, 230), then on to (800, 200).
                for (int step = 1; step <= 10; ++step)
                {
                    QuivraTesting::fakeMotion(name, kLeft + 200 + step * 45, kTop + 50 + step * 10);
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
                QuivraTesting::fakeMotion(name, 800, 200);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // Escape is sent while the button is still down, so it meets a running drag. The
                // release follows in both cases, or the shared server would keep button 1 pressed
                // for the next test.
                if (std::string(end) != "release") QuivraTesting::fakeKey(name, "Escape");
                QuivraTesting::fakeButton(name, 1, false);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the receiver's window is up
        auto* pack = new UDragPack(object, target, 0);
        // Runs the nested loop on this thread, so the pointer thread has to be started before this
        // call.
        result = pack->doDrag();
        pack->release();
        pointer.join();
        // Keeps handling events after the drag, until the receiver has exited or ten seconds are
        // over.
        runUntil([&] { return done.load(); });
        peer.join();
        return output;
    }
};

TEST_F(X11DragOutTest, AFileListReachesAnotherProgram)
{
    auto* path = new FNPath(FNPath::fromNative("/tmp/out take.wav", FPath::kFile));
    int32 result = -1;
    std::string said = dragTo(path, "release", result);
    path->release();
    // The path arrives as a file URI with the space as %20 and the line ending of a URI list, CR
    // LF. The last newline follows that list in the receiver's output.
    EXPECT_EQ(said, "got file:///tmp/out%20take.wav\r\n\n");
    EXPECT_EQ(result, 0); // no view of ours took it
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

TEST_F(X11DragOutTest, EscapeCancelsTheDrag)
{
    auto* path = new FNPath(FNPath::fromNative("/tmp/cancelled.wav", FPath::kFile));
    int32 result = -1;
    std::string said = dragTo(path, "Escape", result);
    path->release();
    // The receiver saw the drag leave and printed no "got" line. `result` starts at -1, so the 0
    // really comes from doDrag().
    EXPECT_EQ(said, "left\n");
    EXPECT_EQ(result, 0);
}

} // namespace

namespace
{

// Both ends of the drag are views of this process, so doDrag() returns what the target's onDrop()
// returned, which is 1 here and not 0 as for a foreign receiver.
TEST_F(X11DropTest, ADragBetweenTwoOfOurWindowsStaysInProcess)
{
    auto* other = new UWindow(Rect(600, 300, 900, 500), u"other");
    auto* far = new DropTarget(Rect(0, 0, 300, 200));
    other->addView(far);
    other->show();
    runUntil([&] { return display->getUpdateRegion(other->getPlatformWindow())->isEmpty(); });
    const std::string& name = dropServer().getDisplayName();
    std::thread pointer(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QuivraTesting::fakeMotion(name, kLeft + 200, kTop + 50);
            QuivraTesting::fakeButton(name, 1, true);
            // Goes from (300, 130) by (50, 40) a step and enters the second window at step 6,
            // point (600, 370). The final motion to (650, 340) is point (50, 40) in `far`.
            for (int step = 1; step <= 8; ++step)
            {
                QuivraTesting::fakeMotion(name, kLeft + 200 + step * 50, kTop + 50 + step * 40);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            QuivraTesting::fakeMotion(name, 650, 340);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QuivraTesting::fakeButton(name, 1, false);
        });
    auto* object = new CmString(u"ours only");
    auto* pack = new UDragPack(object, target, 0);
    // Released before the drag starts, so from here on the pack's reference has to keep the string
    // alive.
    object->release();
    EXPECT_EQ(pack->doDrag(), 1);
    pack->release();
    pointer.join();
    EXPECT_EQ(far->drops, 1);
    EXPECT_EQ(far->at, Point(50, 40));
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
    // Comes after the checks, because `far` belongs to this window's view tree and is read by
    // them.
    other->hide();
    other->releaseRef();
}

} // namespace

namespace
{

// A target whose drop asks, as a dialog it opened would need, whether the
// pointer and the keyboard are free again: another client grabs both.
class GrabProbeTarget : public DropTarget
{
public:
    using DropTarget::DropTarget;
    int32 onDrop(const Point& p, UDragPack* pack) override
    {
        // Blocks inside the drop until the client has exited, so the grabs are tried at the very
        // moment a dialog would open. The server frees a client's grabs when it disconnects, so
        // the probe leaves none behind. The Python source sits in single quotes for the shell and
        // must not contain any itself.
        QuivraTesting::runWithDisplay(
            dropServer().getDisplayName(),
            "/usr/bin/python3 -c 'from Xlib import display, X\n"
            "d = display.Display(); r = d.screen().root\n"
            "print(r.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, "
            "X.CurrentTime), r.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime))'",
            &grabs);
        // Records the drop as usual and passes on its 1, which the test expects from doDrag().
        return DropTarget::onDrop(p, pack);
    }
    std::string grabs;
};

TEST_F(X11DropTest, TheDropOfOurOwnDragFindsThePointerAndKeyboardFree)
{
    auto* other = new UWindow(Rect(600, 300, 900, 500), u"other");
    auto* far = new GrabProbeTarget(Rect(0, 0, 300, 200));
    other->addView(far);
    other->show();
    runUntil([&] { return display->getUpdateRegion(other->getPlatformWindow())->isEmpty(); });
    const std::string& name = dropServer().getDisplayName();
    std::thread pointer(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QuivraTesting::fakeMotion(name, kLeft + 200, kTop + 50);
            QuivraTesting::fakeButton(name, 1, true);
            for (int step = 1; step <= 8; ++step)
            {
                QuivraTesting::fakeMotion(name, kLeft + 200 + step * 50, kTop + 50 + step * 40);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            QuivraTesting::fakeMotion(name, 650, 340);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QuivraTesting::fakeButton(name, 1, false);
        });
    auto* object = new CmString(u"ours only");
    auto* pack = new UDragPack(object, target, 0);
    object->release();
    EXPECT_EQ(pack->doDrag(), 1);
    pack->release();
    pointer.join();
    EXPECT_EQ(far->drops, 1);
    // 0 is GrabSuccess: the drag let go before the drop ran.
    EXPECT_EQ(far->grabs, "0 0\n");
    other->hide();
    other->releaseRef();
}

} // namespace
