// The auto-fade settings on a real X server: the audio track header's
// "Auto Fades Settings..." runs the modal dialog titled with the track's
// name, and keys answer it (xdotool): Escape changes nothing, Return is OK
// and fills the track's own setting in place. It looks as on the headless
// display.

#include "audio/tracks/maudiotrackevent.h"
#include "base/messages/fmessage.h"
#include "editors/audio/paudiotrackcontroller.h"
#include "editors/audio/pautofadedialog.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "tessel/tests/editors/audio/autofadedialogpicture.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{

// Publishes the dialog's server window once it is drawn.
class AutoFadeDialogWatch : public CmObject
{
public:
    // Runs on the thread that pumps idle messages, while the helper thread polls the result. Each
    // idle pass decides afresh, so the handle is withdrawn as soon as the dialog is gone, hidden
    // or has something left to draw.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // With no modal window both casts give null, and a modal window of another class fails the
        // dynamic_cast, so the single null test below covers both cases.
        auto* dialog =
            dynamic_cast<PAutoFadeEditor*>(static_cast<UWindow*>(UController::instance().getModalWindow()));
        // A region that still waits for drawing counts as not ready; otherwise the picture test
        // could grab a half-drawn dialog.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            native = 0;
            return true;
        }
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Called on the helper thread. Polls every 10 ms and gives up after 20 seconds with 0, which
    // the caller must treat as "no dialog".
    unsigned long waitForWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return native.load();
    }
    // Zero means that no drawn dialog is up. Atomic because notify() writes it on one thread and
    // the helper reads it on another.
    std::atomic<unsigned long> native{0};
};

class X11AutoFadeDialogTest : public testing::Test
{
protected:
    // A failed assertion leaves this method early with the later pointers still null. Googletest
    // runs TearDown() even then, which is why the clean-up there tests them.
    void SetUp() override
    {
        // No start-up records: other tests of this program count on the track
        // classes staying unregistered.
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        // Checks up front that xdotool can be run; without it no key would arrive and each dialog
        // would only end by time-out.
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        // The global gets a plain pointer while the fixture keeps ownership, so TearDown() must
        // clear it before the display is destroyed.
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        UController::instance().addIdleClient(&watch);

        root = new MRoot(&document);
        track = new MAudioTrackEvent(root, PConnectionInfo(), u"Drums");
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(track);
        accessor->release();
        // Starts with a length of 20 ms and no flags set here. The tests keep this pointer to tell
        // whether the dialog filled this object or put another in its place.
        own = new MAutoFadeSetting;
        own->setFadeLength(0.02);
        track->setAutoFadeSettings(own);
        list = new PTrackList(root, -1);
        list->setEntrySelected(list->entryAt(0), true);
        row = new PAudioTrackControls(new UView(URect(0, 0, 200, 36)));
        row->setEntry(list->entryAt(0));
    }
    // Joins the helper first, since it uses the server name, the watch and the controller. Then
    // the row lets go of its entry before the list is released, and the display goes last.
    void TearDown() override
    {
        finish();
        if (row)
        {
            row->setEntry(nullptr);
            row->releaseRef();
        }
        if (list) list->releaseRef();
        if (root)
        {
            root->clearUpdateQueue();
            root->releaseRef();
        }
        // The watch is a member of the fixture, so the controller, which outlives the test, must
        // not keep it as a client.
        UController::instance().removeIdleClient(&watch);
        // A helper that timed out leaves this request set in the shared controller, where it would
        // reach the next test.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    std::string xprop(unsigned long window, const char* property)
    {
        std::string output;
        QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " " + property,
                                      &output);
        return output;
    }
    // The header's menu choice while the user acts on a helper thread; a
    // dialog that does not come up or does not close ends the modal loop.
    int32 chooseAutoFades(std::function<void(unsigned long window)> user)
    {
        // Assigning to a std::thread that is still joinable terminates the program, so an earlier
        // helper is joined first.
        if (helper.joinable()) helper.join();
        UController::instance().setQuitRequested(false);
        // Both resets must come before the helper starts: a handle left from an earlier dialog
        // would be taken for the new one, and a true "returned" would end its wait at once.
        watch.native = 0;
        returned = false;
        // A second thread is needed because ask() below does not return until the modal dialog has
        // ended.
        helper = std::thread(
            [this, user]
            {
                const unsigned long window = watch.waitForWindow();
                // On a time-out the user's action is skipped, so the results it would have
                // captured keep their initial values.
                if (!window)
                {
                    UController::instance().setQuitRequested(true);
                    return;
                }
                // xdotool's key command without a window types into whatever has the focus, so the
                // dialog must have it before the action runs.
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // Gives the dialog 10 seconds to close after the user's action, then requests the
                // quit so that a key without effect cannot hang the test.
                while (!returned.load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!returned.load()) UController::instance().setQuitRequested(true);
            });
        FMessage choice("MenuSelect");
        choice.setInt("Tag", PAudioTrackControls::kAutoFadeSettingsTag);
        const int32 answer = GCommandManager::ask(row, choice);
        // Joining here lets the tests read what their lambdas wrote through references without
        // further locking.
        finish();
        return answer;
    }
    // Sets the flag before joining, or the helper would sit out its full wait for the dialog to
    // close. Calling it again, or with no helper started, does no harm.
    void finish()
    {
        returned = true;
        if (helper.joinable()) helper.join();
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    AutoFadeDialogWatch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
    GDocument document;
    MRoot* root = nullptr;
    MAudioTrackEvent* track = nullptr;
    MAutoFadeSetting* own = nullptr;
    PTrackList* list = nullptr;
    PAudioTrackControls* row = nullptr;
};

} // namespace

TEST_F(X11AutoFadeDialogTest, TheHeadersChoiceRunsTheDialogTitledWithTheTrack)
{
    std::string name;
    const int32 answer = chooseAutoFades(
        [&](unsigned long window)
        {
            // The title has to be read before Escape, while the window still exists.
            name = xprop(window, "_NET_WM_NAME");
            xdotool("key Escape");
        });
    EXPECT_EQ(answer, 1) << "the header handled the choice";
    // xprop prints the string in quotes; matching them too means the whole title must agree, not
    // just a part of it.
    EXPECT_NE(name.find("\"Auto Fades - Track: Drums\""), std::string::npos) << name;
    EXPECT_EQ(track->getOwnAutoFadeSettings(), own);
    EXPECT_EQ(own->getFlags(), 0) << "Escape changes nothing";
}

TEST_F(X11AutoFadeDialogTest, ReturnIsOkAndFillsTheTracksOwnSettingInPlace)
{
    // A setting of its own with a fade-in and a length between milliseconds.
    own->setFlags(MAutoFadeSetting::kAutoFadeIn);
    // 12.5 ms lies between two whole milliseconds; OK is expected to store it as 13 ms, so 0.0125
    // becomes 0.013.
    own->setFadeLength(0.0125);
    chooseAutoFades([&](unsigned long) { xdotool("key Return"); });
    EXPECT_EQ(track->getOwnAutoFadeSettings(), own) << "the same object";
    EXPECT_DOUBLE_EQ(own->getFadeLength(), 0.013) << "stored in whole milliseconds";
    EXPECT_EQ(own->getFlags(), MAutoFadeSetting::kAutoFadeIn);
    // The test gave the setting no curve, so one found here was put in by the dialog.
    EXPECT_NE(own->getFadeInCurve(), nullptr) << "the shown curves are written";
}

// The dialog on the server is the headless display's picture, pixel for
// pixel (pautofadedialog_test.cpp compares that one with the same file).
TEST_F(X11AutoFadeDialogTest, TheDialogOnTheServerLooksAsOnTheHeadlessDisplay)
{
    AutoFadeDialogPicture::Scene scene;
    ASSERT_TRUE(scene.isLoaded());
    // Replaces the fixture's setting with the one made for the reference picture; "own" is not
    // used after this.
    track->setAutoFadeSettings(AutoFadeDialogPicture::setting());
    Platform::Image picture;
    bool grabbed = false;
    chooseAutoFades(
        [&](unsigned long window)
        {
            // Off the window: a control under the pointer would light up.
            xdotool("mousemove 1279 1023");
            // Leaves time for a control that was lit to be redrawn before the grab.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            grabbed = QuivraTesting::grabWindow(server, window, picture);
            xdotool("key Escape");
        });
    // Stops before the comparison if the dialog never came up or the grab failed, as the picture
    // would then hold nothing to compare.
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(
        QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, AutoFadeDialogPicture::kName),
        "");
}
