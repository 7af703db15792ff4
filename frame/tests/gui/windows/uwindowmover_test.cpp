#include "gui/windows/uwindowmover.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kTitleless = UWindowMover::kNoTitleBar | UWindowMover::kResizable;

// Plays the user: each pass moves the mouse to the next point; the button
// goes up after the last one.
class ScriptedMover : public UWindowMover
{
public:
    std::vector<Point> path;
    size_t step = 0;
    int32 passes = 0;

protected:
    bool isMouseDown() override { return step < path.size(); }
    void getMouse(Point& global) override
    {
        global = path.empty() ? Point() : path[std::min(step, path.size() - 1)];
    }
    void runPass() override
    {
        passes++;
        step++;
        if (passes == disposeAtPass && window) window->dispose();
    }

public:
    // A "closeWindow" handled inside the loop, at this pass (0: never).
    int32 disposeAtPass = 0;
    UWindow* window = nullptr;
};

class SizeLog : public CmObject
{
public:
    std::vector<std::string> names;
    bool notify(FMessage& message) override
    {
        names.emplace_back(message.getName());
        return true;
    }
};

bool cancelNow = false;

class WindowMoverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        UController::instance().setClickButtons(1);
        cancelNow = false;
        programMover = UWindowMover::getMover();
    }
    void TearDown() override
    {
        UController::instance().setClickButtons(0);
        UController::instance().setMousePosition(0, 0);
        UWindowMover::setCancelTest(nullptr);
        UWindowMover::setMover(programMover);
        if (window) window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    UWindow* makeWindow(int32 style)
    {
        window = new UWindow(Rect(100, 100, 400, 300), style, u"mover");
        window->setController(&log);
        return window;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    SizeLog log;
    ScriptedMover mover;
    UWindowMover* programMover = nullptr;
};

} // namespace

TEST_F(WindowMoverTest, TheProgramHasAnEnabledMoverFromStartUp)
{
    ASSERT_NE(programMover, nullptr);
    EXPECT_TRUE(programMover->isEnabled());
    EXPECT_EQ(programMover->getBorder(), UPoint(5, 5));
}

TEST_F(WindowMoverTest, OnlyAClickWithThePrimaryButtonAloneIsTaken)
{
    makeWindow(UWindowMover::kMoverStyle);
    const struct
    {
        int32 buttons;
        bool taken;
    } cases[] = {{1, true}, {4, false}, {2, false}, {1 | 4, false}, {0, false}};
    for (const auto& c : cases)
    {
        UController::instance().setClickButtons(c.buttons);
        EXPECT_EQ(mover.handleMouseDown(window), c.taken) << c.buttons;
        mover.endMove(window);
    }
}

TEST_F(WindowMoverTest, ALeftEdgeDraggedPastTheMinimumStopsThereAndTheRightEdgeStays)
{
    makeWindow(kTitleless);
    window->setSizeLimits(Rect(200, 50, 1000, 1000));
    // Starts within the border (5) of the left edge.
    mover.path = {Point(102, 150), Point(152, 150), Point(352, 150)};
    ASSERT_TRUE(mover.handleMouseDown(window));
    EXPECT_EQ(window->getFrameRect(), (URect{200, 100, 400, 300}));
    ASSERT_GE(log.names.size(), 2u);
    EXPECT_EQ(log.names.front(), "MsgWindowSizeStart");
    EXPECT_EQ(log.names.back(), "MsgWindowSizeEnd");
}

TEST_F(WindowMoverTest, AHandleWithBothEdgesResizesWidthAndHeight)
{
    makeWindow(kTitleless);
    UWindowMover::setMover(&mover);
    auto* handle = new USizeHandle(Rect(285, 185, 300, 200), 1, 1);
    window->addView(handle);
    EXPECT_TRUE(handle->onMouseEnter(Point()));
    mover.path = {Point(390, 290), Point(420, 330)};
    EXPECT_TRUE(handle->onMouseDown(Point(5, 5)));
    EXPECT_EQ(window->getFrameRect(), (URect{100, 100, 430, 340}));
    UWindowMover::setMover(nullptr);
    EXPECT_FALSE(handle->onMouseEnter(Point()));
}

TEST_F(WindowMoverTest, CommandPeriodPutsTheStartRectangleBack)
{
    makeWindow(kTitleless);
    UWindowMover::setCancelTest([] { return cancelNow; });
    mover.path = {Point(399, 299), Point(450, 350), Point(460, 360), Point(470, 370)};
    // Cancels once the window has grown.
    class CancellingMover : public ScriptedMover
    {
    protected:
        void runPass() override
        {
            ScriptedMover::runPass();
            if (step == 2) cancelNow = true;
        }
    } cancelling;
    cancelling.path = mover.path;
    EXPECT_TRUE(cancelling.trackResize(window, 1, 1));
    EXPECT_EQ(window->getFrameRect(), (URect{100, 100, 400, 300}));
    EXPECT_EQ(cancelling.passes, 2);
}

TEST_F(WindowMoverTest, TitledOrZoomedWindowsAreNeverResizedButMoveWithTheMoverBit)
{
    const struct
    {
        int32 style;
        bool zoomed;
        bool taken;
    } cases[] = {
        {UWindowMover::kResizable | UWindowMover::kMoverStyle, false, true},
        {kTitleless | UWindowMover::kMoverStyle, true, true},
        {UWindowMover::kResizable, false, false},
    };
    for (const auto& c : cases)
    {
        if (window) window->releaseRef();
        makeWindow(c.style);
        window->setZoomed(c.zoomed);
        // On the left edge: a resize if the mover could size the window.
        mover.path = {Point(101, 150), Point(51, 150)};
        mover.step = 0;
        UController::instance().setMousePosition(101, 150);
        EXPECT_EQ(mover.handleMouseDown(window), c.taken) << c.style;
        EXPECT_EQ(window->getFrameRect().getWidth(), 300) << "resized " << c.style;
        EXPECT_EQ(mover.isMoving(), c.taken);
        if (c.taken)
        {
            UController::instance().setMousePosition(131, 170);
            mover.trackMove(window);
            EXPECT_EQ(window->getFrameRect(), (URect{130, 120, 430, 320}));
        }
        mover.endMove(window);
        EXPECT_FALSE(mover.isMoving());
    }
}

TEST_F(WindowMoverTest, AClickInTheMiddleMovesOnlyWithTheMoverBit)
{
    makeWindow(kTitleless);
    mover.path = {Point(250, 200), Point(260, 210)};
    EXPECT_FALSE(mover.handleMouseDown(window));
    EXPECT_EQ(mover.passes, 0);
    EXPECT_FALSE(mover.trackResize(window, 0, 0));
}

TEST_F(WindowMoverTest, SuspendAndResumeAnswerThePreviousStateAndASuspendedMoverDoesNotMove)
{
    makeWindow(UWindowMover::kMoverStyle);
    EXPECT_TRUE(mover.suspend());
    EXPECT_FALSE(mover.suspend());
    mover.beginMove(window);
    EXPECT_FALSE(mover.isMoving());
    EXPECT_FALSE(mover.resume());
    EXPECT_TRUE(mover.resume());
}

TEST_F(WindowMoverTest, AWindowDisposedInsideTheResizeLoopEndsItAndStaysUntilTheLoopIsDone)
{
    makeWindow(kTitleless);
    UDesktop::addWindow(window);
    window->addRef();
    mover.window = window;
    mover.disposeAtPass = 2;
    mover.path = {Point(399, 299), Point(420, 320), Point(430, 330), Point(440, 340), Point(450, 350)};
    EXPECT_TRUE(mover.trackResize(window, 1, 1));
    EXPECT_EQ(mover.passes, 2) << "the loop went on after the window was disposed";
    EXPECT_TRUE(window->isDisposed());
    EXPECT_EQ(log.names.back(), "MsgWindowSized") << "a disposed window heard the end of the resize";
}
