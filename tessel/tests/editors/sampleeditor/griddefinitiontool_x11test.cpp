// The grid definition tool with the real mouse on an X server: xdotool
// presses on a grid line of the sample viewer, drags it and releases; each
// step goes out from the drag's own loop once the one before has arrived.
// The grid follows live and the release leaves one "Adjust Beat Position".

#include "events/playertesting.h"

#include "audio/grid/pgriddefinition.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "editors/sampleeditor/pgriddefinitiontool.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"
#include "transport/time/ttime.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& gridX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs a step of the test from the idle passes, inside the drag's loop too.
class GridX11Pacer : public CmObject
{
public:
    // While no step is set the notice is reported as unhandled, so the pacer can stay registered
    // before and after the drag without doing anything.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !step) return false;
        step();
        return true;
    }
    // Set by the test body before the press and cleared after the release, because it holds
    // references to that body's locals.
    std::function<void()> step;
};

class X11GridToolTest : public PlayerTesting::PlayerTest
{
protected:
    // The window stands away from the screen's corner, so view and screen coordinates differ and
    // at() has to convert between them.
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 120;
    static constexpr int32 kHeight = 120;
    static constexpr int64 kFrames = 44100;

    void SetUp() override
    {
        PlayerTest::SetUp();
        XvfbServer& server = gridX11Server();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        // The display and the loop are in place before the window is made, and TearDown takes them
        // away again after the window has gone.
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        clip = makeClip("gridx11.qraw", kFrames);
        clip->setRoot(root);
        rootContext = new MEditContext(root);
        controller = new PSampleEditController(clip, rootContext);
        grid = clip->getGridDefinition(true);
        ASSERT_NE(grid, nullptr);
        grid->setTempo(120.0f);
        grid->setSignature(4, 4);
        grid->setBeats(4);
        grid->setOffset(0.0);
        grid->clearChangeFlags();
        viewer = controller->makeViewer(Veltraxon::Rect(0, 0, kWidth, kHeight));
        auto* scale = new PTimeScale;
        scale->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
        // Zoom is seconds per pixel: the clip's length in seconds divided by 120 columns, so the
        // whole clip fits the view.
        scale->setZoom(static_cast<double>(kFrames) / PlayerTesting::kRate / kWidth);
        viewer->setTimeScale(scale);
        scale->releaseRef();
        viewer->setTool(controller->getGridTool());

        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"grid");
        // The window gets a reference of its own. TearDown releases it after removeView() and
        // gives up the one from makeViewer() separately.
        viewer->retain();
        window->addView(viewer);
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // A button pressed before the server shows the window would not land on it, so setup pumps
        // events until the window is viewable.
        ASSERT_TRUE(
            runUntil([&] { return QuivraTesting::isViewable(gridX11Server().getDisplayName(), native); }));
        UController::instance().addIdleClient(&pacer);
    }

    void TearDown() override
    {
        UController::instance().removeIdleClient(&pacer);
        // A drag that ended halfway may leave the button marked as held, which the next test would
        // inherit.
        UController::instance().setMouseButtons(0);
        if (window)
        {
            window->removeView(viewer);
            viewer->releaseRef();
            window->hide();
            window->releaseRef();
        }
        if (viewer)
        {
            // The tool was taken from the controller, so the viewer lets go of it before the
            // controller is released.
            viewer->setTool(nullptr);
            viewer->releaseRef();
        }
        if (controller) controller->releaseRef();
        if (rootContext) rootContext->releaseRef();
        if (clip) clip->setRoot(nullptr);
        // The handler holds a bare pointer to the loop and the loop was built on the display,
        // hence this order: pointer, loop, display.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        PlayerTest::TearDown();
    }

    // Pumps X events until the condition holds, or returns false after the given seconds. The
    // condition is tested first, so one that already holds costs no event pass. While a drag runs
    // its own loop inside dispatchEvent(), neither the condition nor the time is looked at; the
    // pacer does the work then.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(gridX11Server().getDisplayName(), "xdotool " + arguments);
    }
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        viewer->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // Reads the place of the watched line from the grid itself. The test body must have set index
    // and level first.
    double lineTime()
    {
        double seconds = 0.0;
        grid->positionToTime(index, level, seconds);
        return seconds;
    }

    std::unique_ptr<Platform::Display> display;
    // Declared after the display, so it is destroyed before it even if TearDown has not reset it.
    std::unique_ptr<Platform::EventLoop> loop;
    PAudioClip* clip = nullptr;
    MEditContext* rootContext = nullptr;
    PSampleEditController* controller = nullptr;
    PSampleViewer* viewer = nullptr;
    PGridDefinition* grid = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    GridX11Pacer pacer;
    int64 index = 0;
    int32 level = 0;
};

} // namespace

TEST_F(X11GridToolTest, ARealDragMovesAGridLineAndTheReleaseRecordsIt)
{
    level = PGridDefinitionTool::displayLevel(*viewer, *grid);
    ASSERT_GT(level, 0);
    // 120 px over the second: 1/16 notes (level 4). The line at a quarter
    // note (0.5 s), 4 px to the right.
    const double ticks = 480.0;
    // At 120 beats a minute 480 ticks last 0.5 s, so the line stands near column 60 and the drag
    // ends near 64.
    index = grid->ticksToIndex(ticks, level);
    int32 x = 0;
    ASSERT_TRUE(PGridDefinitionTool::ticksToPixel(*viewer, ticks, x));
    const int32 to = x + 4;
    // The history may not exist before the first action, which counts as no undo steps.
    const int32 before = root->getActionHistory() ? root->getActionHistory()->countUndo() : 0;

    enum Stage
    {
        kWaitingForPress,
        kMoved,
        kReleased,
        kFailed
    };
    Stage stage = kWaitingForPress;
    std::string problem;
    double during = -1.0;
    PGridDefinitionTool* active = nullptr;
    // A failed command keeps its text and switches to kFailed, so the wait ends at once with a
    // message instead of running out of time. Callers advance the stage only on true, which keeps
    // kFailed from being overwritten.
    auto send = [&](const std::string& command)
    {
        if (xdotool(command) == 0) return true;
        problem = "xdotool " + command;
        stage = kFailed;
        return false;
    };
    pacer.step = [&]
    {
        auto* tool = dynamic_cast<PGridDefinitionTool*>(viewer->getTool());
        switch (stage)
        {
        case kWaitingForPress:
            // The press started the drag in the viewer's own tool.
            if (tool && tool->getHoverState() == PGridDefinitionTool::kButtonHeld)
            {
                active = tool;
                if (send("mousemove " + at(to, 60))) stage = kMoved;
            }
            break;
        case kMoved:
            // The move has arrived once the line is more than 0.01 s from 0.5 s; 4 px are worth
            // about 0.033 s. The time is read before the button goes up, which shows that the grid
            // follows during the drag.
            if (std::abs(lineTime() - 0.5) > 0.01)
            {
                during = lineTime();
                if (send("mouseup 1")) stage = kReleased;
            }
            break;
        default:
            break;
        }
    };
    // One command moves and presses, so the pointer is on the line when the button goes down. The
    // step is installed beforehand, as the drag may start in the first event pass.
    ASSERT_EQ(xdotool("mousemove " + at(x, 60) + " mousedown 1"), 0);
    ASSERT_TRUE(runUntil(
        [&]
        {
            // Sending the release is not enough: it still has to come back through the server. The
            // additional undo step shows that the drag has finished.
            return stage == kFailed || (stage == kReleased && root->getActionHistory() &&
                                        root->getActionHistory()->countUndo() == before + 1);
        }))
        << "stage " << stage;
    ASSERT_NE(stage, kFailed) << problem;
    pacer.step = nullptr;

    ASSERT_NE(active, nullptr);
    ASSERT_EQ(level, 4);
    // 4 px of 1/120 s each, within the line's limits.
    EXPECT_NEAR(during, 0.5 + 4.0 / 120.0, 0.009);
    // The release records what the drag already showed and moves the line no further.
    EXPECT_NEAR(lineTime(), during, 1e-9);
    GAction* last = root->getActionHistory()->getUndoAction();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(FString(last->getTitle()).text8()), "Adjust Beat Position");
    EXPECT_EQ(grid->getVariations().size(), 3u);
}
