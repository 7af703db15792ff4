// The media list's commands on a real X server: the tempo check's question
// answered by a Shift+click on "Yes" (xdotool), after which the other loops
// change without a question under the "Updating Files" progress, and what
// Copy put on the clipboard read back by xclip as a file manager reads it.

#include "browser/medialistcommandstesting.h"

#include "audio/media/pmediaregistry.h"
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
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ListCommandsTesting;

namespace
{

QuivraTesting::XvfbServer& listCmdServer()
{
    std::string problem;
    QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Publishes the drawn modal window and its buttons' centres from the idle
// passes the alert's loop runs, for the user's thread to click.
class ListCmdModalWatch : public CmObject
{
public:
    // Runs on the thread of the alert's loop and publishes a dialog only when it is visible and
    // nothing of it waits to be redrawn, so a click cannot arrive at a window that is still being
    // painted. A message other than "Idle" is answered with false.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog =
            dynamic_cast<UModalDialog*>(static_cast<UWindow*>(UController::instance().getModalWindow()));
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            // Zero sends the user's thread back to waiting while no dialog is ready. The centres
            // of an earlier dialog stay in the map, so a reader has to look at native first.
            native = 0;
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int32 tag : {1, 2, 3})
                if (UControl* control = dialog->findControlByTag(tag))
                {
                    // The control's own corner is carried into window coordinates and moved by
                    // half the size: a corner that lands on 40, 100 with a size of 80 by 20 gives
                    // 80, 110. Tags the dialog has no control for get no entry.
                    Veltraxon::Point where(0, 0);
                    control->frameToWindow(where);
                    centres[tag] = Veltraxon::Point(where.x + control->getWidth() / 2,
                                                    where.y + control->getHeight() / 2);
                }
        }
        // Stored after the centres are in place and the lock is released: a thread that sees a
        // nonzero window can ask centreOf at once and find them.
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    bool centreOf(int32 tag, Veltraxon::Point& out)
    {
        // The idle passes write the map while the user's thread reads it, so the point is copied
        // out under the lock. An unknown tag answers false and leaves out as it was.
        std::lock_guard<std::mutex> lock(mutex);
        auto found = centres.find(tag);
        if (found == centres.end()) return false;
        out = found->second;
        return true;
    }
    std::atomic<unsigned long> native{0};

private:
    std::mutex mutex;
    std::map<int32, Veltraxon::Point> centres;
};

// Every question goes to the real alert window; the count is the user's.
std::atomic<int32> listCmdQuestionsShown{0};
UAlert::Presenter listCmdOwnPresenter = nullptr;

int32 listCmdShowAlert(const FAlertRequest& request)
{
    ++listCmdQuestionsShown;
    // With the presenter left in place, presenting here would come back to this function without
    // end. It is put back once the answer is in, so that the next question is counted too.
    UAlert::setPresenter(nullptr);
    const int32 answer = UAlert::present(request);
    UAlert::setPresenter(listCmdOwnPresenter);
    return answer;
}

// The program's progress, with what the user saw of its window.
MediaListCommands::ProgressOpener listCmdRealOpener = nullptr;
std::vector<std::pair<std::string, int32>> listCmdProgressOpened;
std::vector<std::string> listCmdProgressTitles; // the windows' names, as xprop reads them
std::function<std::string(UProgressDialog*)> listCmdLookAtProgress;

MediaListCommands::Progress* listCmdOpenRealProgress(const char16* title, int32 count)
{
    listCmdProgressOpened.emplace_back(utf8Of(Veltraxon::String(title)), count);
    MediaListCommands::Progress* progress = listCmdRealOpener(title, count);
    auto* dialog =
        dynamic_cast<UProgressDialog*>(static_cast<CmObject*>(UController::instance().getExclusiveWindow()));
    listCmdProgressTitles.push_back(dialog && listCmdLookAtProgress ? listCmdLookAtProgress(dialog)
                                                                    : "<none>");
    return progress;
}

class X11MediaListCommandsTest : public ListCommandsFixture
{
protected:
    void SetUp() override
    {
        ListCommandsFixture::SetUp();
        server = listCmdServer().getDisplayName();
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        events = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(events.get());
        UScheme::createDefaultSchemes();
        listCmdQuestionsShown = 0;
        listCmdOwnPresenter = &listCmdShowAlert;
        savedPresenter = UAlert::setPresenter(&listCmdShowAlert);
        UAlert::setUseSystemAlerts(false);
        savedClock = UController::setClock([] { return int64(5000); });
        UController::instance().addIdleClient(&watch);
        listCmdProgressOpened.clear();
        listCmdProgressTitles.clear();
        listCmdRealOpener = MediaListCommands::setProgressOpener(&listCmdOpenRealProgress);
        listCmdLookAtProgress = [this](UProgressDialog* dialog) { return titleOf(dialog); };
    }
    void TearDown() override
    {
        // The user's thread reads watch and may set the quit flag, so it has to end before either
        // is touched below. The rest goes from users to used: windows close before the event loop
        // is detached, and the loop goes before the display it was made with.
        if (user.joinable()) user.join();
        listCmdLookAtProgress = nullptr;
        MediaListCommands::setProgressOpener(listCmdRealOpener);
        UController::instance().removeIdleClient(&watch);
        UController::setClock(savedClock);
        UAlert::setPresenter(savedPresenter);
        UAlert::setUseSystemAlerts(true);
        UController::instance().setQuitRequested(false);
        UDesktop::closeAll();
        ListCommandsFixture::TearDown();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        events.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
        UScheme::setCurrent(nullptr);
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    void pump()
    {
        // Waits on this thread have to keep calling this: without it no event reaches a window, so
        // nothing gets drawn and no other program's clipboard request is answered.
        events->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    // The window's name once it is drawn and viewable.
    std::string titleOf(UProgressDialog* dialog)
    {
        const unsigned long native = display->getNativeWindow(dialog->getPlatformWindow());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Both sides have to agree: the window's own state says it has been drawn and the X server
        // says it is viewable. After 60 seconds the name is read anyway, so a stuck window shows
        // up as a failed comparison rather than a hang.
        while (std::chrono::steady_clock::now() < end &&
               !(dialog->hasState(UWindow::kDrawn) && QuivraTesting::isViewable(server, native)))
        {
            pump();
            UController::instance().idle();
        }
        std::string name;
        QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(native) + " WM_NAME", &name);
        return name;
    }
    // What xclip reads of the clipboard as the target, served meanwhile.
    std::string readClipboard(const std::string& target)
    {
        const std::string out = folder.at("clipboard");
        std::filesystem::remove(out);
        std::atomic<bool> done{false};
        int status = -1;
        // xclip has to run beside this thread, since this process owns the clipboard and answers
        // the request from pump. Waiting for the command here would leave xclip without its data.
        std::thread reader(
            [&]
            {
                // The output gets its final name only when xclip has succeeded, so a failure
                // leaves a nonzero status and no half-written file under that name. The 20 second
                // limit lies well inside the 60 seconds of pumping below.
                status = QuivraTesting::runWithDisplay(server, "timeout 20 xclip -selection clipboard -t " +
                                                                   target + " -o > " + out + ".tmp && mv " +
                                                                   out + ".tmp " + out);
                done = true;
            });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done.load() && std::chrono::steady_clock::now() < end)
            pump();
        reader.join();
        EXPECT_EQ(status, 0) << "xclip (./dev deps installs it)";
        std::ifstream in(out, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> events;
    UAlert::Presenter savedPresenter = nullptr;
    UController::Clock savedClock = nullptr;
    ListCmdModalWatch watch;
    std::thread user;
};

} // namespace

TEST_F(X11MediaListCommandsTest, ShiftClickOnYesChangesTheOtherLoopsWithoutAsking)
{
    std::vector<DatabaseMedium*> loops;
    for (const char* name : {"first.wav", "second.wav", "third.wav"})
        loops.push_back(loop(name));
    std::atomic<bool> clicked{false};
    std::atomic<bool> finished{false};
    user = std::thread(
        [&]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (watch.native.load() == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const unsigned long window = watch.native.load();
            Veltraxon::Point where;
            if (window && watch.centreOf(1, where))
            {
                xdotool("windowfocus --sync " + std::to_string(window));
                // One xdotool call holds Shift down around the click, so the key is still down
                // when the button event arrives. Only exit status 0 counts as clicked.
                clicked =
                    xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(where.x) +
                            " " + std::to_string(where.y) + " keydown shift click 1 keyup shift") == 0;
            }
            // A second question, or none at all, would hold the check: quitting
            // ends the alert's loop and the test fails on the count instead.
            while (!finished.load() && listCmdQuestionsShown.load() < 2 &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!finished.load()) UController::instance().setQuitRequested(true);
        });
    run("Media", "Check Tempo");
    finished = true;
    user.join();
    UController::instance().setQuitRequested(false);

    EXPECT_TRUE(clicked.load());
    EXPECT_EQ(listCmdQuestionsShown.load(), 1);
    for (DatabaseMedium* each : loops)
    {
        // The default loop has 705600 frames at 44100 Hz, which is 16 seconds, and 8 beats in 16
        // seconds make 30 per minute. That replaces the 30.1 each loop was stored with.
        EXPECT_DOUBLE_EQ(tempoOf(each), 30.0);
        EXPECT_EQ(storedText(each, "MusicalTempo").substr(0, 2), "30");
    }
    EXPECT_EQ(listCmdProgressOpened, (std::vector<std::pair<std::string, int32>>{{"Updating Files", 3}}));
    ASSERT_EQ(listCmdProgressTitles.size(), 1u);
    EXPECT_NE(listCmdProgressTitles[0].find("\"Updating Files\""), std::string::npos)
        << listCmdProgressTitles[0];
    // The progress went with the check.
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
    EXPECT_EQ(host->listChanges, 1);
    EXPECT_EQ(host->drops, 1);
}

TEST_F(X11MediaListCommandsTest, CopiedMediaReachOtherProgramsAsFiles)
{
    // Run once for the process through the static, so repeating the test does not add the filter
    // again.
    static const bool listCmdPathFilter = (addMediumToPathFilter("WzMedia::DatabaseMedium"), true);
    ASSERT_TRUE(listCmdPathFilter);
    loop("a one.wav");
    // This medium's path points inside a pack and names no file of its own on disk. It counts
    // toward the progress total of 3, yet appears in none of the clipboard's forms.
    auto* inPack = new FPath(u"qebsound://Pack/loop.wav", FPath::kFile);
    auto* archived = new DatabaseMedium(inPack);
    inPack->releaseRef();
    host->select(archived);
    loop("b.wav");

    run("Edit", "Copy");
    archived->releaseRef();
    EXPECT_EQ(listCmdProgressOpened,
              (std::vector<std::pair<std::string, int32>>{{"Copying files to clipboard", 3}}));
    const std::string a = folder.at("loops/a one.wav");
    const std::string b = folder.at("loops/b.wav");
    const std::string aUri = "file://" + folder.at("loops/a%20one.wav");
    const std::string bUri = "file://" + b;
    // The three targets differ in form: the URI list ends each line with CRLF, the last one too;
    // the file manager's form starts with "copy" and has no newline at the end; the plain text
    // holds unescaped paths. The space in "a one.wav" becomes %20 in the URIs alone.
    EXPECT_EQ(readClipboard("text/uri-list"), aUri + "\r\n" + bUri + "\r\n");
    EXPECT_EQ(readClipboard("x-special/gnome-copied-files"), "copy\n" + aUri + "\n" + bUri);
    EXPECT_EQ(readClipboard("UTF8_STRING"), a + "\n" + b);
}
