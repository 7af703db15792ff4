// The commit scheduler's dialogs on a real X server: the write-protect
// question answered by a click on "Go on" and on "Cancel" (xdotool), and the
// "Updating Files" progress drawn while the files are written, both against
// reference pictures.

#include "commit/committesting.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace CommitTesting;

namespace
{

QuivraTesting::XvfbServer& commitServer()
{
    std::string problem;
    QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Publishes the drawn modal window and its buttons' centres from the idle
// passes the alert's loop runs, for the user's thread to click.
class ModalWatch : public CmObject
{
public:
    // Runs on the thread that shows the dialog, once per idle message. The centres are stored
    // before the window's number, so a user's thread that sees a number other than zero also finds
    // the buttons.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog = dynamic_cast<UModalDialog*>(static_cast<UWindow*>(UController::instance().getModalWindow()));
        // A region still waiting to be updated means the dialog is not fully painted. It is then
        // withdrawn (native back to 0), because a picture taken now could miss parts of it.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            native = 0;
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The tags are the same numbers as the scheduler's answers: the test looks up a
            // button's centre with its kAnswer value.
            for (int32 tag : {1, 2, 3})
                if (UControl* control = dialog->findControlByTag(tag))
                {
                    // The control's own origin is turned into window coordinates and half its size
                    // is added: an origin that lands on (200, 90) with a size of 80 by 20 gives
                    // the centre (240, 100).
                    Veltraxon::Point where(0, 0);
                    control->frameToWindow(where);
                    centres[tag] = Veltraxon::Point(where.x + control->getWidth() / 2,
                                                    where.y + control->getHeight() / 2);
                }
        }
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // False when no button with this tag has been seen; out is then left as it was. The lock is
    // needed because the idle pass may be rewriting the map.
    bool centreOf(int32 tag, Veltraxon::Point& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = centres.find(tag);
        if (found == centres.end()) return false;
        out = found->second;
        return true;
    }
    // On the user's thread: the deadline only stops a hang.
    unsigned long waitForWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Zero means the deadline passed without a drawn dialog.
        return native.load();
    }
    // Atomic because the idle pass writes it while the user's thread polls it without the lock.
    std::atomic<unsigned long> native{0};

private:
    std::mutex mutex;
    std::map<int32, Veltraxon::Point> centres;
};

class X11CommitSchedulerTest : public CommitFixture
{
protected:
    void SetUp() override
    {
        CommitFixture::SetUp();
        server = commitServer().getDisplayName();
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        // Without a presenter and without system alerts, the question comes up as the program's
        // own UModalDialog, which is what the watch looks for.
        savedPresenter = UAlert::setPresenter(nullptr);
        UAlert::setUseSystemAlerts(false);
        // The default button pulses and the estimate runs by the clock: one
        // still moment for the pictures.
        savedClock = UController::setClock([] { return int64(5000); });
        // The watch is a member of the fixture, so TearDown has to take it off the controller
        // again before the fixture goes.
        UController::instance().addIdleClient(&watch);
        scheduler->realDialogs = true;
    }
    void TearDown() override
    {
        // Joined before anything is taken down, since the thread uses the watch and the server's
        // name. Destroying a std::thread that is still joinable would also end the process.
        if (user.joinable()) user.join();
        UController::instance().removeIdleClient(&watch);
        UController::setClock(savedClock);
        UAlert::setPresenter(savedPresenter);
        UAlert::setUseSystemAlerts(true);
        // The user's thread may have set this on its deadline; left on, it would reach into the
        // next test through the shared controller.
        UController::instance().setQuitRequested(false);
        // Windows close while the display and the loop still exist. The event handler then lets go
        // of the loop before it is destroyed, and the display goes after the loop that was built
        // on it.
        UDesktop::closeAll();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
        UScheme::setCurrent(nullptr);
        CommitFixture::TearDown();
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UAlert::Presenter savedPresenter = nullptr;
    UController::Clock savedClock = nullptr;
    ModalWatch watch;
    std::thread user;
};

} // namespace

TEST_F(X11CommitSchedulerTest, TheWriteProtectQuestionIsAnsweredByAClick)
{
    struct Case
    {
        const char* name;
        int32 button;
        int32 protectedSaves;
        int32 laterSaves;
    };
    // "Go on" lifts the protection, so both files are written once. Each case has a folder of its
    // own and so starts with new files.
    const Case cases[] = {
        {"commit-question-go-on", CommitScheduler::kAnswerGoOn, 1, 1},
        // Cancel drops the batch, the file after the protected one as well.
        {"commit-question-cancel", CommitScheduler::kAnswerCancel, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditableMedium* locked = medium(std::string(c.name) + "/locked.wav");
        EditableMedium* later = medium(std::string(c.name) + "/later.wav");
        protect(locked);
        Platform::Image picture;
        std::atomic<bool> grabbed{false};
        std::atomic<bool> clicked{false};
        // Forgets the window of the case before, which the new thread could otherwise take for
        // this one's.
        watch.native = 0;
        user = std::thread(
            [&]
            {
                const unsigned long window = watch.waitForWindow();
                // Nothing came up: quitting ends the alert's loop and the
                // test fails on the answer instead of waiting.
                if (!window)
                {
                    UController::instance().setQuitRequested(true);
                    return;
                }
                xdotool("windowfocus --sync " + std::to_string(window));
                // The picture is taken before the click, because the click closes the dialog.
                grabbed = QuivraTesting::grabWindow(server, window, picture);
                Veltraxon::Point where;
                // The centres are relative to the window, which is how xdotool reads a position
                // given with --window. Without a centre there is no click, and clicked stays
                // false.
                if (watch.centreOf(c.button, where))
                    clicked = xdotool("mousemove --window " + std::to_string(window) + " " +
                                      std::to_string(where.x) + " " + std::to_string(where.y) + " click 1") == 0;
            });
        for (EditableMedium* each : {locked, later}) scheduler->schedule(static_cast<IMedium*>(each));
        // Two media wait: the progress is up behind the question.
        idle();
        // idle() returns only after the question is answered, but the thread may still be
        // finishing its xdotool call. The picture may be read here only once it has ended.
        user.join();
        UController::instance().setQuitRequested(false);

        EXPECT_TRUE(clicked.load());
        EXPECT_EQ(locked->saves, c.protectedSaves);
        EXPECT_EQ(later->saves, c.laterSaves);
        EXPECT_EQ(isProtected(locked), c.button == CommitScheduler::kAnswerCancel);
        EXPECT_EQ(scheduler->countWaiting(), 0);
        ASSERT_TRUE(grabbed.load());
        // Both cases share one reference picture, since the question looks the same whichever
        // button is clicked afterwards.
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_ORLIN_TEST_DATA, "commit-question"), "");
    }
}

TEST_F(X11CommitSchedulerTest, SeveralFilesShowTheUpdatingFilesProgress)
{
    EditableMedium* first = medium("first.wav");
    EditableMedium* second = medium("second.wav");
    EditableMedium* third = medium("third.wav");
    Platform::Image picture;
    bool grabbed = false;
    std::string title;
    // While the second file is written the dialog is drawn by the pump its
    // progress drives, and the user looks at it.
    second->whileSaving = [&]
    {
        auto* dialog = dynamic_cast<UProgressDialog*>(
            static_cast<CmObject*>(UController::instance().getExclusiveWindow()));
        // A failed assertion here leaves only this callback, not the test. The write still goes
        // on, and grabbed stays false, so the test ends at its own assertion.
        ASSERT_NE(dialog, nullptr);
        const unsigned long native = display->getNativeWindow(dialog->getPlatformWindow());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
        {
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            UController::instance().idle();
            // Drawn by the program, shown by the server and nothing left to repaint: only all
            // three together make the picture complete.
            if (dialog->hasState(UWindow::kDrawn) && QuivraTesting::isViewable(server, native) &&
                display->getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
                break;
        }
        grabbed = QuivraTesting::grabWindow(server, native, picture);
        // The title is read here because the window and its properties are gone once the run ends.
        QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(native) + " WM_NAME", &title);
    };
    for (EditableMedium* each : {first, second, third}) scheduler->schedule(static_cast<IMedium*>(each));
    idle();

    // One dialog was opened for the whole batch with a count of 3, not one for each file.
    EXPECT_EQ(scheduler->progressOpened, std::vector<int32>{3});
    for (EditableMedium* each : {first, second, third}) EXPECT_EQ(each->saves, 1);
    // The dialog went with the run.
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
    // xprop prints the value in quotes, so looking for the quotes as well rules out a longer title
    // that merely contains these words.
    EXPECT_NE(title.find("\"Updating Files\""), std::string::npos) << title;
    ASSERT_TRUE(grabbed);
    // Half way: the second of three files.
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_ORLIN_TEST_DATA, "commit-updating-files"), "");
}
