// The edit history dialog on a real X server, opened by the history and
// stepped by keys typed with xdotool: each key moves the marker and undoes or
// redoes the history while the dialog runs modally, and Return closes it with
// the history left where the marker put it.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gactionstackdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{

// Publishes, at every idle pass, the shown history dialog's window and its
// marker, for the helper thread that plays the user.
class HistoryDialogWatch : public CmObject
{
public:
    // Called by the controller on the main thread at each idle pass. What it finds crosses to the
    // helper thread only through the two atomics, so the helper itself touches no view.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog = dynamic_cast<GActionStackDialog*>(
            static_cast<UWindow*>(UController::instance().getModalWindow()));
        // Nothing is published until the dialog is visible and its update region is empty, so no
        // key is typed at a dialog that still waits to be drawn.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
            return true;
        position = dialog->getStackView()->getDefinition()->getPosition();
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Polls every 10 ms for an exact match and gives up with false after ten seconds. A value that
    // comes and goes between two polls is missed, so callers must wait for a position that stays
    // until the next key.
    bool waitFor(const std::atomic<long>& what, long value) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (what.load() != value)
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The start value lies outside the positions the test waits for (-1 to 2), so a wait for -1
    // cannot succeed before the dialog has been seen.
    std::atomic<long> position{-100};
    std::atomic<long> native{0};
};

// Counts what its actions were told.
class HistoryDialogExecutor : public CmObject
{
public:
    // Marks the action undoable when it is executed, so that it counts as an undo step afterwards.
    // Messages without an action are accepted and change nothing.
    bool notify(FMessage& message) override
    {
        auto* action = static_cast<GAction*>(message.getObject(GAction::kActionKey));
        if (message.isMessage(GAction::kExecute) && action) action->setUndoable(true);
        return true;
    }
};

// Each reading is 10000 more than the last (10000, 20000, 30000), so the history's times are
// distinct and do not depend on how fast the test runs.
int64 gHistoryX11Now = 0;
int64 historyX11Clock()
{
    return gHistoryX11Now += 10000;
}

class X11HistoryDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        UController::instance().addIdleClient(&watch);
        history = new GActionProcessor;
        history->setClock(&historyX11Clock);
        for (int i = 0; i < 3; ++i)
        {
            auto* action = new GAction("Edit", "Command");
            action->setTitle(i == 0 ? u"first" : (i == 1 ? u"second" : u"third"));
            // The executor is a member of the fixture and must not be deleted through its count,
            // so it gains a reference for each action that stores it.
            executor.retain();
            action->setObject(GAction::kExecutorKey, &executor, true);
            action->setExecutorPointer(&executor);
            history->perform(action);
            action->releaseRef();
        }
        GActionStackDialog::install();
    }
    void TearDown() override
    {
        // Joined before anything else goes, since the helper uses the watch, the server name and
        // the controller.
        if (helper.joinable()) helper.join();
        GActionProcessor::setHistoryDialog(nullptr);
        if (history) history->releaseRef();
        UController::instance().removeIdleClient(&watch);
        // The controller outlives the test, so a quit requested by the helper after a timeout
        // would otherwise end the next test's loop.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        // Cleared before the display is destroyed, so the global pointer does not outlive its
        // object.
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    int xdotool(const std::string& arguments) const
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    HistoryDialogWatch watch;
    HistoryDialogExecutor executor;
    GActionProcessor* history = nullptr;
    std::thread helper;
};

TEST_F(X11HistoryDialogTest, KeysStepTheHistoryWhileTheDialogRuns)
{
    // Checked before the thread starts: without the tool the test ends here and no modal loop is
    // entered.
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    struct Step
    {
        const char* key;
        long position;
    };
    // Three performed actions: the marker starts above row 0.
    const Step steps[] = {{"Down", 0}, {"End", 2}, {"Home", -1}, {"Next", 2}, {"Up", 1}};
    std::atomic<int> reached{0};
    std::atomic<bool> returned{false};
    // The main thread is held inside showHistory while the dialog runs, so the keys have to come
    // from a second thread.
    helper = std::thread(
        [&]
        {
            // Nothing came up, or a key did not arrive: quitting ends the
            // modal loop, so the test fails instead of waiting.
            if (!watch.waitFor(watch.position, -1))
            {
                UController::instance().setQuitRequested(true);
                return;
            }
            xdotool("windowfocus --sync " + std::to_string(watch.native.load()));
            for (const Step& s : steps)
            {
                xdotool(std::string("key ") + s.key);
                // Each key waits for its position before the next is typed. The first miss ends
                // the steps, but Return is still sent to close the dialog.
                if (!watch.waitFor(watch.position, s.position)) break;
                reached++;
            }
            xdotool("key Return");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!returned.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // If Return did not close the dialog, the quit request frees the main thread and makes
            // the last check of the test fail.
            if (!returned.load()) UController::instance().setQuitRequested(true);
        });
    history->showHistory();
    returned = true;
    helper.join();
    EXPECT_EQ(reached.load(), 5) << "every key moved the marker";
    // Position 1 means rows 0 and 1 are undone: two of the three actions can be redone and one is
    // left to undo.
    EXPECT_EQ(history->countRedo(), 2) << "the marker stays where Up put it";
    EXPECT_EQ(history->countUndo(), 1);
    EXPECT_FALSE(UController::instance().isQuitRequested()) << "Return closed the dialog";
}

} // namespace
