// The free warp tool with the real mouse on an X server: in a sample editor
// with the editor's own options, xdotool drags a tab on the waveform (one
// "Warp Samples" step, the tab where the mouse let go) and then clicks the
// tab in the ruler, which deletes it.

#include "events/playertesting.h"

#include "audio/events/paudioclip.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/sampleeditor/paudiowarptool.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using QuivraTesting::XvfbServer;

constexpr int64 kClipFrames = 44100;
// The floating-point twin serves tab positions, which are fractional sample positions; half of it
// is the middle tab at 22050.
constexpr double kClipLength = static_cast<double>(kClipFrames);

// The clip on a raw file of its own. Without the program's start-up steps:
// they would change what the other tests of this program show (the track
// list's menus offer every registered track class).
class X11WarpToolTest : public testing::Test
{
protected:
    // The window sits away from the screen's corner, so a position in a view and the same position
    // on the screen differ; at() has to convert before xdotool can aim.
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 600;
    static constexpr int32 kHeight = 240;

    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the folder's unique name over the six X characters, so the pattern must
        // be a writable string. An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quivra-warp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = std::filesystem::canonical(pattern).string();
        // Set only when no file system exists yet, so TearDown releases one made here and leaves
        // one made elsewhere alone.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        AudioTesting::registerRawFormats();
        root = new MRoot(&document);
        std::string problem;
        server = XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        ASSERT_TRUE(server->isRunning());
        // Tried in the foreground first, because xdotoolBeside() discards output and a missing
        // tool would otherwise show up only as a timeout.
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // Set before any view or window is made, and cleared in TearDown after the window has been
        // released.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        std::vector<float> samples(static_cast<size_t>(kClipFrames));
        for (int64 k = 0; k < kClipFrames; ++k)
            samples[static_cast<size_t>(k)] = PlayerTesting::clipSample(k, 0);
        const std::string file = folder + "/clip.qraw";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before AudioFile is given its path.
        std::ofstream(file, std::ios::binary) << AudioTesting::rawFile(
            1, 32, 2, static_cast<float>(PlayerTesting::kRate), kClipFrames,
            std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
        path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        audioFile = new AudioFile(path, false);
        clip = new PAudioClip(audioFile);
        clip->setRoot(root);
        event = new MAudioEvent(clip);
        event->setStart(2.0);
        event->setLength(1.0);
        auto* scale = new PAudioWarpScale(clip);
        // Position and warped value start equal (0, 22050 and 44100), so the clip begins unwarped
        // and a later difference comes from the drag.
        for (double position : {0.0, kClipLength / 2, kClipLength})
            scale->addTab(position, position);
        clip->setObjectAttribute(scale, "Warpscale");
        rootContext = new MEditContext(root);
        context = new MEditContext(*rootContext, event);

        // The editor sets the sample editor's options as it makes its tool.
        controller = new PSampleEditController(event, context);
        editor = new MTimeEditController;
        editor->addUnit(controller);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"warp tool");
        window->addView(editor->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        editor->notify(open);
        // The tool is chosen through the controller's own value, after the main view exists and
        // "Before Open" has been sent.
        controller->getValues().findValue("selectWarpTool")->editValue(1);
        viewer = controller->getViewer();
        ruler = editor->getRuler();
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(ruler, nullptr);
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // A pointer event sent before the window is mapped would miss it, so the test starts once
        // the server reports it viewable and nothing is left to redraw.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server->getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }

    // Runs after a failed assertion in SetUp too, hence the null checks. The window and editor go
    // before the contexts, and those before the event, clip and root they were built on.
    void TearDown() override
    {
        // The controller is shared by the whole program; a drag cut short by a failure must not
        // leave a button pressed for the next test.
        UController::instance().setMouseButtons(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (editor) editor->releaseRef();
        if (context) context->releaseRef();
        if (rootContext) rootContext->releaseRef();
        // The handler holds a plain pointer to the loop, so it is detached before the loop is
        // destroyed.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        if (event) event->releaseRef();
        if (clip)
        {
            clip->setRoot(nullptr);
            clip->releaseRef();
        }
        if (root)
        {
            root->clearUpdateQueue();
            root->releaseRef();
        }
        if (audioFile) audioFile->releaseRef();
        if (path) path->releaseRef();
        if (ownSystem) ownSystem->releaseRef();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Dispatches window events until the condition holds, false on timeout. The condition is
    // tested before the deadline, so one met during the last pass still counts. The deadline is
    // looked at between passes and does not interrupt a pass that is running.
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
        return QuivraTesting::runWithDisplay(server->getDisplayName(), "xdotool " + arguments);
    }
    // The trailing ampersand leaves xdotool running in the background, so the test can go on
    // dispatching the events it produces. A result of 0 therefore says only that the command was
    // started; a gesture that fails shows as a timeout in runUntil().
    int xdotoolBeside(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server->getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    // The screen position of a point of a view.
    static std::string at(UView* view, int32 x, int32 y)
    {
        // Evaluated when the command line is built, so a gesture uses the view's place from before
        // it began.
        Veltraxon::Point p(x, y);
        view->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    int32 xOf(double sample)
    {
        int32 x = 0;
        viewer->sampleToPixel(sample, x);
        return x;
    }
    // The reverse of xOf(), counted from the time scale's origin: a pixel at 90000 samples with
    // the origin at 88200 gives 1800.
    double displayAt(int32 x)
    {
        const TTimeDomain& samples = viewer->getSampleDomain();
        TTime time(samples, 0.0);
        viewer->pixelToTime(x, time);
        return time.convertTo(samples) - viewer->getTimeScale()->getOrigin().convertTo(samples);
    }
    // In tab order, so index 1 is the middle tab while three exist; empty when the clip has no
    // warp scale.
    std::vector<double> warpedValues() const
    {
        std::vector<double> out;
        if (PAudioWarpScale* scale = clip->getAudioWarpScale())
            for (int32 i = 0; i < scale->getTabCount(); ++i)
                out.push_back(scale->getTab(i)->warped);
        return out;
    }
    // A root without a history counts as no steps, so the waits for 1 and 2 can start before
    // anything is recorded.
    int32 steps() const { return root->getActionHistory() ? root->getActionHistory()->countUndo() : 0; }
    std::string lastTitle() const
    {
        GActionProcessor* history = root->getActionHistory();
        GAction* last = history ? history->getUndoAction() : nullptr;
        // The text is copied into the returned string while the temporary FString is still alive.
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }

    std::string folder;
    FNFileSystem* ownSystem = nullptr;
    FNPath* path = nullptr;
    AudioFile* audioFile = nullptr;
    GDocument document;
    MRoot* root = nullptr;
    XvfbServer* server = nullptr;
    // Declared before the loop, which uses it, so that the loop is destroyed first.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PAudioClip* clip = nullptr;
    MAudioEvent* event = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* context = nullptr;
    PSampleEditController* controller = nullptr; // the editor's
    MTimeEditController* editor = nullptr;
    UWindow* window = nullptr;
    // Borrowed from the controller, as the ruler is from the editor; TearDown releases neither.
    PSampleViewer* viewer = nullptr;
    PTimeScaleView* ruler = nullptr;
    unsigned long native = 0;
};

} // namespace

TEST_F(X11WarpToolTest, ARealDragWarpsATabAndARulerClickDeletesIt)
{
    const int32 tabX = xOf(kClipLength / 2);
    const int32 target = tabX + 60;
    const int32 row = viewer->getHeight() / 2;
    // Presses 3 pixels beside the tab and lets go 60 pixels from it, with a stop between so the
    // drag sees more than one move. The pauses add up to 1.3 seconds from press to release at
    // least, well inside the ten seconds runUntil() allows.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(viewer, tabX + 3, row) +
                            " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + at(viewer, tabX + 30, row) +
                            " sleep 0.2 mousemove " + at(viewer, target, row) + " sleep 0.5 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return steps() == 1; })) << "no step recorded";
    EXPECT_EQ(lastTitle(), "Warp Samples");
    ASSERT_EQ(warpedValues().size(), 3u);
    // The tolerance is in samples, not pixels. The target is the release point itself, so the 3
    // pixels between press and tab must not be carried along.
    EXPECT_NEAR(warpedValues()[1], displayAt(target), 0.05) << "the tab plays where the mouse let go";
    EXPECT_EQ(event->getAudioClip(), clip) << "one event: warped in place";

    // The ruler shows the tab where it plays now; a click on it deletes it.
    Veltraxon::Point tab(xOf(kClipLength / 2), 0);
    // The tab has moved, so tabX is stale and xOf() is asked again for the same sample. Going
    // through screen coordinates allows for the viewer and ruler having different left edges; only
    // x is used.
    viewer->localToGlobal(tab);
    ruler->globalToLocal(tab);
    ASSERT_EQ(xdotoolBeside("mousemove " + at(ruler, tab.x + 2, 8) + " sleep 0.3 click 1"), 0);
    ASSERT_TRUE(runUntil([&] { return steps() == 2; })) << "no delete recorded";
    EXPECT_EQ(lastTitle(), "Delete Warp Tab");
    // Exact comparison works because the end tabs keep the values they were given; it also shows
    // that neither edit touched them.
    EXPECT_EQ(warpedValues(), (std::vector<double>{0.0, kClipLength}));
}
