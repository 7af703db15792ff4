// The main loop's pass, its exception alerts, the quit negotiation (also when
// the last document window goes), and the platform's names and folders.

#include "gui/application/uplatformcontroller.h"

#include "base/controller/iidlehandler.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fexception.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "gui/application/uapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{

// recordAlert appends here in the order the alerts appear. SetUp empties the list, so the sizes
// and indexes a test checks count that test's alerts alone.
std::vector<std::string> gAlerts;
// Installed as the alert presenter, it keeps the text as UTF-8 and answers 0 at once. A pass that
// raises an alert therefore comes back by itself instead of waiting for somebody to press a
// button.
int32 recordAlert(const UAlert::Request& request)
{
    gAlerts.push_back(utf8Of(Veltraxon::String(request.text)));
    return 0;
}

// An application whose answer to a quit is set by the test. canQuit counts the call, notes whether
// the quit request is still raised, runs the hook and then returns `quits`, so a test can tell
// both how often it was asked and in which state.
class LoopApplication : public UApplication
{
public:
    LoopApplication() : UApplication(1, u"Loop") {}
    bool canQuit() override
    {
        ++canQuitCalls;
        // What a save question's modal loop would find.
        requestSeenWhileAsked = UController::instance().isQuitRequested();
        // The hook runs after the request flag was sampled, so a request it raises itself does not
        // show in requestSeenWhileAsked. `quits` is read after it, so the hook could still change
        // the answer.
        if (whileAsked) whileAsked();
        return quits;
    }
    int canQuitCalls = 0;
    bool quits = true;
    bool requestSeenWhileAsked = false;
    std::function<void()> whileAsked;
};

class MainLoop : public testing::Test
{
protected:
    void SetUp() override
    {
        gAlerts.clear();
        // Settings and user data are redirected below the temporary folder, so a test leaves the
        // user's own folders alone. FoldersByKind also expects exactly these two paths back.
        folders.set(Platform::kSettingsFolder, temp.at("settings"));
        folders.set(Platform::kUserDataFolder, temp.at("data"));
        previousAlert = UAlert::setPresenter(recordAlert);
        // Both controllers are shared by all tests in the process. A quit request or an exception
        // alert count left by an earlier test would change what the next one sees, so they are
        // reset here and again in TearDown.
        UController::instance().resetForTesting();
        UPlatformController::resetForTesting();
        // The passes here need no idle timer.
        UCarbonEventHandler::setTimerPending(false);
        // The event handler is shared too, but the loop is a member of this fixture. From here on
        // processEvents and run work on the timers a test adds to `loop`.
        UCarbonEventHandler::instance().setEventLoop(&loop);
    }
    void TearDown() override
    {
        // The handler must let go of the loop before the fixture is destroyed, or it would keep a
        // pointer to a dead member.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UCarbonEventHandler::setTimerPending(true);
        UAlert::setPresenter(previousAlert);
        UController::instance().resetForTesting();
        UPlatformController::resetForTesting();
    }
    // A pass that runs `action` from a timer of the loop.
    bool passRunning(std::function<void()> action)
    {
        // With no interval given the timer fires once, at the next pass. The result of
        // processEvents is handed on: true means that the loop goes on, which the exception tests
        // expect even when the action throws.
        loop.addTimer(0, std::move(action));
        return UPlatformController::get()->processEvents();
    }
    FStartupHooksTestScope hooks;
    QuivraTesting::TempFolder temp{"mainloop"};
    QuivraTesting::ScopedStandardFolders folders;
    Platform::EventLoop loop;
    UAlert::Presenter previousAlert = nullptr;
};

TEST_F(MainLoop, AnExceptionInAPassIsShownAndTheLoopGoesOn)
{
    LoopApplication application;
    UController& controller = UController::instance();
    // Suspended on purpose before each throwing pass, so the checks afterwards prove that the
    // handling of the exception lifted the suspension. Otherwise an exception in the middle of a
    // drag would leave tracking off.
    controller.setTrackingSuspended(true);
    EXPECT_TRUE(passRunning([] { throw FException(3, u"The disk is full."); }));
    ASSERT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(gAlerts[0], "The disk is full.");
    EXPECT_FALSE(controller.isTrackingSuspended());
    // Other exceptions: the general text, five times in a run; the sixth
    // shows nothing but still clears the suspension.
    for (int i = 0; i < 6; ++i)
    {
        controller.setTrackingSuspended(true);
        EXPECT_TRUE(passRunning([] { throw 42; }));
        EXPECT_FALSE(controller.isTrackingSuspended()) << i;
    }
    // One alert from the FException plus five general ones make six; the sixth round of the loop
    // added none. Index 5 is therefore the last general text, and the count below stays at 5
    // because the FException's alert is not part of it.
    ASSERT_EQ(gAlerts.size(), 6u);
    EXPECT_EQ(gAlerts[5], "Unknown exception. You should save your work and relaunch the program.");
    EXPECT_EQ(UPlatformController::getExceptionAlertCount(), 5);
    // The limit covers the general text alone: an FException brings its own message and is still
    // shown after the five are used up.
    EXPECT_TRUE(passRunning([] { throw FException(1, u"Still shown."); }));
    EXPECT_EQ(gAlerts.back(), "Still shown.");
}

TEST_F(MainLoop, ARepeatingTimerSurvivesAnExceptionFromItsAction)
{
    LoopApplication application;
    // The first call throws and later ones only count. A second call can come about only if the
    // timer was armed again although its action did not return normally.
    int calls = 0;
    loop.addTimer(
        0,
        [&calls]
        {
            if (++calls == 1) throw 1;
        },
        1'000'000);
    UPlatformController::get()->processEvents();
    // The interval needs some passes to run out, so the loop polls for it. The bound of 40 turns a
    // timer lost to the exception into a failed check instead of a test that hangs.
    for (int i = 0; i < 40 && calls < 2; ++i)
        UPlatformController::get()->processEvents();
    EXPECT_GE(calls, 2);
}

TEST_F(MainLoop, ARefusedQuitClearsTheRequestAndTheProgramKeepsRunning)
{
    // When the application agrees, the first request ends the run after one question, before the
    // third tick. When it refuses, the loop goes on until tick 3 makes it agree and asks again,
    // which gives two questions.
    for (bool agrees : {true, false})
    {
        UController::instance().resetForTesting();
        LoopApplication application;
        application.quits = agrees;
        int passes = 0;
        const auto quitNow = loop.addTimer(0, [] { UController::instance().setQuitRequested(true); });
        // When the first quit is refused the loop goes on; a later one that
        // is agreed ends it.
        const auto ticker = loop.addTimer(
            0,
            [&]
            {
                if (++passes == 3)
                {
                    application.quits = true;
                    UController::instance().setQuitRequested(true);
                }
            },
            1'000'000);
        UPlatformController::get()->run(&application);
        loop.cancelTimer(quitNow);
        // The ticker holds references to `application` and `passes`, which end with this round,
        // while the loop lives on into the next one. It has to be cancelled before they go.
        loop.cancelTimer(ticker);
        EXPECT_EQ(application.canQuitCalls, agrees ? 1 : 2) << agrees;
        EXPECT_EQ(passes >= 3, !agrees) << agrees;
    }
}

TEST_F(MainLoop, EveryWayToQuitAsksTheApplicationOnceAndItsQuestionsRunWithoutTheRequest)
{
    struct Case
    {
        const char* what;
        std::function<void()> request;
    };
    const Case cases[] = {
        {"the Quit item", []
         {
             // This is the message a chosen menu item sends: the tag alone marks it as Quit, and
             // the current application turns it into a quit request.
             FMessage select("MenuSelect");
             select.setInt("Tag", UApplication::kQuitTag);
             UApplication::current()->notify(select);
         }},
        {"the event layer's quit request", [] { UCarbonEventHandler::requestQuit(); }},
        {"the controller's quit", [] { UPlatformController::get()->quit(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UController::instance().resetForTesting();
        LoopApplication application;
        // The open window makes the last step of the quit visible: the count checked below reaches
        // 0 only if the agreed negotiation also closed the desktop's windows. The test does not
        // delete the window, since closing it does.
        UDesktop::addWindow(new UWindow(URect(0, 0, 100, 100), 0, u"w"), 4);
        const auto requesting = loop.addTimer(0, c.request);
        UPlatformController::get()->run(&application);
        loop.cancelTimer(requesting);
        EXPECT_EQ(application.canQuitCalls, 1);
        // A modal question would end at once if it saw the request that
        // started the negotiation.
        EXPECT_FALSE(application.requestSeenWhileAsked);
        EXPECT_EQ(UDesktop::countWindows(), 0);
    }
}

// SIGTERM and SIGINT, blocked in this thread before the platform starts, as
// the program entry blocks them, and sent to this thread alone.
class TerminationSignals : public MainLoop
{
protected:
    void SetUp() override
    {
        MainLoop::SetUp();
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        // A blocked signal stays pending instead of ending the process, which is the default
        // action of both. It waits there until the platform controller polls for it. The previous
        // mask is kept in `before` for TearDown.
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &signals, &before), 0);
    }
    void TearDown() override
    {
        // A signal the test left must not reach the test program.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        const timespec now{0, 0};
        // Each call takes one pending signal, and the zero timeout makes it fail at once when none
        // is left. The queue must be empty before the old mask returns, because unblocking would
        // deliver whatever is still pending.
        while (sigtimedwait(&signals, nullptr, &now) > 0)
        {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        MainLoop::TearDown();
    }
    sigset_t before;
};

TEST_F(TerminationSignals, ASignalQuitsWithoutAskingAlsoWhenItArrivesDuringTheQuestions)
{
    struct Case
    {
        const char* what;
        // The third case covers a signal that arrives inside canQuit, when an ordinary negotiation
        // is already under way.
        int signal;
        // Sent while the application asks its questions (a plain quit
        // request started the negotiation), else from a pass of the loop.
        bool whileAsked;
        // A signal found by a pass skips canQuit, hence 0. In the last case the one question comes
        // from the plain request that was raised before the signal.
        int asked;
    };
    const Case cases[] = {
        {"SIGTERM in a pass", SIGTERM, false, 0},
        {"SIGINT in a pass", SIGINT, false, 0},
        {"SIGTERM while the application asks", SIGTERM, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UController::instance().resetForTesting();
        LoopApplication application;
        // The application refuses: only the signal can end the run.
        application.quits = false;
        UDesktop::addWindow(new UWindow(URect(0, 0, 100, 100), 0, u"w"), 4);
        const int signal = c.signal;
        if (c.whileAsked)
            application.whileAsked = [signal]
            {
                // The signal goes to this thread alone because the mask belongs to the thread:
                // sent to the whole process, it could be taken by another thread that does not
                // block it.
                pthread_kill(pthread_self(), signal);
                // As the modal loop of a question polls on each pass.
                UPlatformController::pollTerminationSignals();
                EXPECT_TRUE(UController::instance().isQuitRequested()) << "the question ends as cancelled";
            };
        const auto sending = loop.addTimer(0,
                                           [&]
                                           {
                                               if (c.whileAsked)
                                                   UController::instance().setQuitRequested(true);
                                               else
                                                   pthread_kill(pthread_self(), signal);
                                           });
        UPlatformController::get()->run(&application);
        loop.cancelTimer(sending);
        EXPECT_EQ(application.canQuitCalls, c.asked);
        // canQuit returned false or was not called at all, yet run came back and the windows are
        // closed. A termination signal thus overrides a refusal, and isForcedQuit tells such an
        // end from an agreed one.
        EXPECT_TRUE(UPlatformController::get()->isForcedQuit());
        EXPECT_EQ(UDesktop::countWindows(), 0);
    }
}

TEST_F(MainLoop, TheDesktopRefusesToCloseDuringAModalLoop)
{
    UDesktop desktop;
    auto* window = new UWindow(URect(0, 0, 100, 100), 0, u"w");
    UDesktop::addWindow(window, 4);
    // Starts as true so that the later check for false also fails if runModal should not call the
    // action at all.
    bool closed = true;
    UController::instance().runModal(
        [&]
        {
            closed = UDesktop::closeAll();
            return 0;
        });
    EXPECT_FALSE(closed);
    EXPECT_EQ(UDesktop::countWindows(), 1);
    // An exclusive window blocks the closing in the same way, even with no modal loop running. The
    // refusal ends as soon as the exclusive window is cleared, and the same call then succeeds.
    UController::instance().setExclusiveWindow(window);
    EXPECT_FALSE(UDesktop::closeAll());
    UController::instance().setExclusiveWindow(nullptr);
    EXPECT_TRUE(UDesktop::closeAll());
    EXPECT_EQ(UDesktop::countWindows(), 0);
}

// What the windows' controllers heard while the desktop closed them.
std::vector<std::string> gClosingHeard;

// Writes down which closing messages a window's controller receives, with its name in front so
// that the order across windows can be read. It returns false, so the message counts as not
// handled and the close takes its normal course.
class ClosingRecorder : public CmObject
{
public:
    explicit ClosingRecorder(const char* name) : name(name) {}
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Before Close")) gClosingHeard.push_back(name + " stores");
        // An entry from here would mean that a window was asked for permission. The expected list
        // holds none, which is how the test proves that the desktop closes without asking.
        if (message.isMessage("MsgCloseRequest")) gClosingHeard.push_back(name + " asked");
        return false;
    }
    std::string name;
};

// A quit closes the windows as their close would, without asking them: each
// stores its state (its controller hears "Before Close"), the front window
// of a plane last, so that what it remembers is what the user saw last.
TEST_F(MainLoop, TheDesktopClosesEveryWindowWithoutAskingAndEachStoresItsState)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        // The inner block ends the desktop and the recorders while the display is still set; only
        // then is the display taken away.
        UDesktop desktop;
        gClosingHeard.clear();
        ClosingRecorder back("back"), front("front"), panel("panel");
        struct Placed
        {
            ClosingRecorder* controller;
            int32 plane;
        };
        // Both document windows share a plane, and `front` is added and shown after `back`, which
        // puts it on top. The panel has a plane of its own.
        for (const Placed& placed : {Placed{&back, UDesktop::kDocumentPlane}, Placed{&front, UDesktop::kDocumentPlane},
                                     Placed{&panel, UDesktop::kPanelPlane}})
        {
            auto* window = new UWindow(URect(0, 0, 100, 100), 0, u"w");
            window->setController(placed.controller);
            UDesktop::addWindow(window, placed.plane);
            window->show();
        }
        ASSERT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane)->getController(), &front);
        EXPECT_TRUE(UDesktop::closeAll());
        EXPECT_EQ(UDesktop::countWindows(), 0);
        // The panel's plane is closed first. Within the document plane the order runs from back to
        // front, so "front stores" comes last and its state is what remains remembered.
        EXPECT_EQ(gClosingHeard, (std::vector<std::string>{"panel stores", "back stores", "front stores"}));
    }
    UPlatformDisplay::set(nullptr);
}

// Kept outside the window because it is written by the window's destructor and read after the
// window is gone.
bool gSawClosing = false;

// A window whose going asks to quit again, as a close handler might.
class QuittingWindow : public UWindow
{
public:
    QuittingWindow() : UWindow(URect(0, 0, 100, 100), 0, u"w") {}
    ~QuittingWindow() override
    {
        // The destructor runs in the middle of the desktop's closing, so isClosing must be true
        // here. The request on the next line is raised at that same moment and must not lead to a
        // second canQuit, which the count of 1 checks.
        gSawClosing = UPlatformController::get()->isClosing();
        UController::instance().setQuitRequested(true);
    }
};

TEST_F(MainLoop, AQuitWhileTheDesktopClosesWindowsStartsNoSecondNegotiation)
{
    LoopApplication application;
    gSawClosing = false;
    UDesktop::addWindow(new QuittingWindow, 4);
    loop.addTimer(0, [] { UController::instance().setQuitRequested(true); });
    UPlatformController::get()->run(&application);
    EXPECT_TRUE(gSawClosing);
    EXPECT_EQ(application.canQuitCalls, 1);
    EXPECT_EQ(UDesktop::countWindows(), 0);
}

TEST(PlatformNames, ModifierNamesAndTexts)
{
    struct Case
    {
        const char* text;
        int32 bits;
    };
    // The bits add up: "Command Shift" is 4 + 1 = 5 and "Option+Ctrl" is 2 + 4 = 6. Ctrl shares
    // the bit of Command, whereas Control spelled out shares 8 with Meta. A space or a plus
    // separates names, and case matters, so "shift" gives 0.
    const Case parsed[] = {
        {"Command Shift", 5}, {"Shift", 1}, {"Alt", 2},   {"Option+Ctrl", 6},         {"Meta", 8},
        {"Control", 8 | 0},   {"", 0},      {"shift", 0}, {"Ctrl+Alt+Shift+Meta", 15}};
    for (const Case& c : parsed)
        EXPECT_EQ(UPlatformController::parseModifierNames(Veltraxon::String(c.text)), c.bits) << c.text;
    // The text has a fixed order and one name for each bit, so it need not repeat what was parsed:
    // "Ctrl+Alt+Shift+Meta" parses to 15, and 15 reads "Shift+Command+Option+Control".
    const Case texts[] = {{"", 0},
                          {"Shift", 1},
                          {"Shift+Command", 5},
                          {"Option", 2},
                          {"Command+Control", 12},
                          {"Shift+Command+Option+Control", 15}};
    for (const Case& c : texts)
        EXPECT_EQ(utf8Of(UPlatformController::getModifierText(c.bits)), c.text) << c.bits;
}

TEST_F(MainLoop, FoldersByKind)
{
    QuivraTesting::ScopedEnvironment environment("HOME", temp.at("home").c_str());
    environment.set("XDG_CONFIG_HOME", temp.at("config").c_str());
    // Music is moved to another folder and Videos names the home folder itself, which counts as no
    // choice. Documents and Pictures have no entry, so the cases below cover a set, a refused and
    // an absent folder.
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("config") + "/user-dirs.dirs",
                                         "# written by the test\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                                         "XDG_VIDEOS_DIR=\"$HOME/\"\n"));
    LoopApplication application;
    // A kind without a folder gives a null pointer, not an empty path, so callers have to check
    // before they use the result.
    for (int32 kind : {0, 2, 10, -1})
        EXPECT_EQ(UPlatformController::getFolder(kind), nullptr) << kind;
    struct Case
    {
        int32 kind;
        std::string expected;
    };
    std::string contents;
    ASSERT_TRUE(Platform::getStandardFolder(Platform::kContentsFolder, contents));
    const Case cases[] = {
        {1, contents + "/"},
        {4, temp.at("settings") + "/"},
        {5, temp.at("home") + "/"},
        {6, temp.at("home") + "/Tunes/"},
        {7, temp.at("home") + "/Documents/"},
        {8, temp.at("home") + "/Videos/"}, // "$HOME/" names none: the usual one
        {9, temp.at("home") + "/Pictures/"},
    };
    ASSERT_TRUE(std::filesystem::create_directories(temp.at("home")));
    for (const Case& c : cases)
    {
        // The caller owns the returned path and deletes it, as the end of this round does.
        FNPath* path = UPlatformController::getFolder(c.kind);
        ASSERT_NE(path, nullptr) << c.kind;
        std::string native;
        path->toNative(native);
        // The expected texts end in a slash, so one is added when the native form lacks it and the
        // comparison does not depend on that detail.
        if (native.back() != '/') native += '/';
        EXPECT_EQ(native, c.expected) << c.kind;
        // The home folder was created just above, but nothing in the test makes Tunes, Documents,
        // Videos or Pictures. If they exist now, getFolder created them.
        if (c.kind >= 5)
        {
            EXPECT_TRUE(std::filesystem::is_directory(native)) << "made when missing";
        }
        delete path;
    }
    EXPECT_EQ(UPlatformController::getApplicationSupportPath(), temp.at("data") + "/Veltraxon/");
    Veltraxon::String name;
    EXPECT_TRUE(UPlatformController::getMachineName(name));
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(UPlatformController::getUserName(name));
}

} // namespace

namespace
{

// The time the controller sees while platformClock is installed. It moves only when the test
// changes it, so the idle passes do not depend on how fast the machine runs.
int64 gPlatformNow = 0;
int64 platformClock()
{
    return gPlatformNow;
}

// The info line of the disabled mode's progress box.
std::string platformBoxInfo(UProgressDialog* box)
{
    Veltraxon::String info;
    box->getDialogController()->toStringOf(UProcessDialogController::kInfoTag, info);
    return utf8Of(info);
}

// An idle handler that does nothing and exists to be registered. It lives on the stack, so its
// reference counts are constant and releasing it can't delete it.
class PlatformHandler : public Veltraxon::IIdleHandler
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onIdle() override {}
};

TEST_F(MainLoop, ThePlatformInterfaceIsServedAndAnswersItsCodes)
{
    LoopApplication application;
    auto* face = static_cast<Veltraxon::IPlatform2*>(FHostClasses::getInstance(Veltraxon::IPlatform2::iid));
    ASSERT_NE(face, nullptr);
    // Both interface ids must lead to the same object, whether asked for through the host classes
    // or through queryInterface, so callers that know only the older id share the state of the
    // newer one.
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IPlatform::iid), face);
    void* asked = nullptr;
    EXPECT_EQ(face->queryInterface(Veltraxon::IPlatform::iid.toTUID(), &asked), Veltraxon::kResultOk);
    EXPECT_EQ(asked, face);
    // Pins the identifier's bytes as they lie in memory. A changed id or a different byte order
    // would stop existing callers from finding the interface, and this comparison would fail
    // first.
    const uint8 first[16] = {0x9E, 0x87, 0x18, 0x47, 0xF1, 0xAB, 0x47, 0x76,
                             0xA0, 0x6C, 0x6F, 0x94, 0x5D, 0x7F, 0xDD, 0x4D};
    EXPECT_EQ(std::memcmp(Veltraxon::IPlatform::iid.toTUID(), first, 16), 0);

    PlatformHandler handler;
    // A null handler and one that was not added are both answered with 2, while a proper add and
    // its matching remove give 0.
    EXPECT_EQ(face->addIdleHandler(nullptr), 2);
    EXPECT_EQ(face->removeIdleHandler(&handler), 2);
    EXPECT_EQ(face->addIdleHandler(&handler), 0);
    EXPECT_EQ(face->removeIdleHandler(&handler), 0);

    // Ending with nothing shown gives 4 and a null window gives 2. The disabled mode fills the
    // same single slot: a second begin gets 4 and leaves the first text in place, and
    // endExclusiveWindow ends the mode once, then answers 4 again.
    EXPECT_EQ(face->endExclusiveWindow(), 4) << "none is shown";
    EXPECT_EQ(face->beginExclusiveWindow(nullptr), 2);
    EXPECT_EQ(face->beginDisabledMode(u"Exporting"), 0);
    EXPECT_EQ(face->beginDisabledMode(u"again"), 4);
    ASSERT_NE(UPlatformController::get()->getDisabledBox(), nullptr);
    EXPECT_EQ(platformBoxInfo(UPlatformController::get()->getDisabledBox()), "Exporting");
    EXPECT_EQ(face->endExclusiveWindow(), 0);
    EXPECT_EQ(face->endExclusiveWindow(), 4);
}

TEST_F(MainLoop, ACancelledDisabledModeEndsAtTheNextPass)
{
    LoopApplication application;
    // The previous clock is kept and put back at the end, because the clock belongs to the
    // controller class and would otherwise stay frozen for later tests.
    const UController::Clock before = UController::setClock(platformClock);
    gPlatformNow = 50'000;
    Veltraxon::IPlatform2* face = UPlatformController::get()->getInterface();
    // Without a text the box falls back to "Application Disabled".
    ASSERT_EQ(face->beginDisabledMode(nullptr), 0);
    UProgressDialog* box = UPlatformController::get()->getDisabledBox();
    EXPECT_EQ(platformBoxInfo(box), "Application Disabled");
    UController::instance().onIdle(1);
    EXPECT_TRUE(UPlatformController::get()->hasPlatformExclusiveWindow()) << "not cancelled: it stays";
    *box->getCancelFlag() = true; // the cancel button
    // The flag alone ends nothing; it is looked at during an idle pass. The clock is moved on
    // first so that this pass comes later than the one before.
    gPlatformNow += 10;
    UController::instance().onIdle(1);
    EXPECT_FALSE(UPlatformController::get()->hasPlatformExclusiveWindow());
    UController::setClock(before);
}

TEST_F(MainLoop, TheFaceTellsTheHeldButtonAndTheActivationOfTheRunningProgram)
{
    LoopApplication application;
    Veltraxon::IPlatform2* face = UPlatformController::get()->getInterface();
    Platform::Display* before = &UPlatformDisplay::get();
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UController::instance().setMouseButtons(0);
    EXPECT_FALSE(face->isMouseStillDown());
    UController::instance().setMouseButtons(1);
    EXPECT_TRUE(face->isMouseStillDown()) << "the recorded buttons while the pointer cannot say";
    // Once the display knows the pointer, its buttons win over the recorded ones, in both
    // directions: recorded 1 with pointer 0 is released, and recorded 0 with pointer 1 is held.
    // Otherwise a release outside the program would leave a drag running.
    display.setPointer(5, 5, 0);
    EXPECT_FALSE(face->isMouseStillDown()) << "a release that went to another program";
    display.setPointer(5, 5, 1);
    UController::instance().setMouseButtons(0);
    EXPECT_TRUE(face->isMouseStillDown());
    UPlatformDisplay::set(before);
    UCarbonEventHandler::applicationActivated(false);
    EXPECT_FALSE(face->isApplicationActive());
    UCarbonEventHandler::applicationActivated(true);
    EXPECT_TRUE(face->isApplicationActive());
}

} // namespace

namespace
{

TEST_F(MainLoop, TheFacesShowCursorHidesThePointerOnceAndShowsItAgain)
{
    LoopApplication application;
    Veltraxon::IPlatform2* face = UPlatformController::get()->getInterface();
    Platform::Display* before = &UPlatformDisplay::get();
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    // Showing a pointer that is already visible succeeds and is not counted, so the hide that
    // follows still takes effect.
    EXPECT_EQ(face->showCursor(true), Veltraxon::kResultOk);
    EXPECT_FALSE(display.isPointerHidden());
    face->showCursor(false);
    face->showCursor(false);
    EXPECT_TRUE(display.isPointerHidden());
    // One show undoes both hides: only changes reach the display.
    face->showCursor(true);
    EXPECT_FALSE(display.isPointerHidden());
    UPlatformDisplay::set(before);
}

TEST(UserFolders, TheUserDirsTextNamesAFolderOrNone)
{
    struct Case
    {
        const char* text;
        const char* key;
        const char* expected;
    };
    // "$HOME" is replaced by the home folder passed in, so "$HOME/Music" becomes "/home/me/Music",
    // and a line that starts with # is skipped. An empty result means that no folder is named; for
    // that, getFolder uses the usual name, as FoldersByKind shows for Videos.
    const Case cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "MUSIC", "/home/me/Music"},
        {"XDG_MUSIC_DIR=\"/srv/tunes\"", "MUSIC", "/srv/tunes"},
        {"# XDG_MUSIC_DIR=\"/x\"\nXDG_MUSIC_DIR=\"$HOME/M\"", "MUSIC", "/home/me/M"},
        {"XDG_MUSIC_DIR=\"$HOME/\"", "MUSIC", ""},   // the user keeps none
        {"XDG_MUSIC_DIR=\"$HOME\"", "MUSIC", ""},    //
        {"XDG_MUSIC_DIR=relative", "MUSIC", ""},     // not quoted
        {"XDG_MUSIC_DIR=\"relative\"", "MUSIC", ""}, // not absolute
        {"XDG_MUSIC_DIR=\"", "MUSIC", ""},           // cut off
        {"XDG_VIDEOS_DIR=\"/v\"", "MUSIC", ""},      // another key
        {"", "MUSIC", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UPlatformController::findUserFolder(c.text, c.key, "/home/me"), c.expected) << c.text;
}

} // namespace

namespace
{

TEST_F(MainLoop, ClosingTheFrontDocumentActivatesTheNextAtTheNextIdlePass)
{
    LoopApplication application;
    auto* back = new UDocWindow(URect(), 0, u"back");
    UDesktop::addWindow(back, UDocWindow::kDocumentPlane);
    auto* front = new UDocWindow(URect(), 0, u"front");
    UDesktop::addWindow(front, UDocWindow::kDocumentPlane);
    front->activate();
    ASSERT_EQ(UDesktop::getActiveWindow(), front);
    EXPECT_FALSE(UPlatformController::get()->isPlaneActivationPending());
    // Taking the window away only notes that its plane needs a new active window. The next idle
    // pass activates `back` and clears the note, so code that runs in between must not expect an
    // active document.
    ASSERT_TRUE(UDesktop::removeWindow(front));
    EXPECT_NE(UDesktop::getActiveWindow(), back) << "not at once";
    EXPECT_TRUE(UPlatformController::get()->isPlaneActivationPending());
    UController::instance().onIdle(1);
    EXPECT_EQ(UDesktop::getActiveWindow(), back);
    EXPECT_FALSE(UPlatformController::get()->isPlaneActivationPending());
    // Leaves the desktop empty, so that no window of this test is found by a later one.
    UDesktop::closeAll();
}

// Opens a new document window when its own is asked to close, as a command
// that replaces the window would.
class ReplacingController : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // The new window is opened while the old one is still closing, so a document window exists
        // by the time the last one could be missed. Returning false lets the close itself go on.
        if (!message.isMessage("MsgCloseRequest")) return false;
        auto* next = new UDocWindow(URect(), 0, u"next");
        UDesktop::addWindow(next, UDocWindow::kDocumentPlane);
        next->show();
        return false;
    }
};

// The loop with a display, so that the window manager's close arrives as it
// does in the program.
class LastWindow : public MainLoop
{
protected:
    void SetUp() override
    {
        MainLoop::SetUp();
        // The base SetUp connected the handler to the plain loop. Here the display and the loop
        // built on it take over, so timers for these tests belong in displayLoop.
        UPlatformDisplay::set(&display);
        UCarbonEventHandler::instance().setEventLoop(&displayLoop);
    }
    void TearDown() override
    {
        // The windows are closed first, while their display is still set. Then the handler returns
        // to the base fixture's loop, so that the base TearDown finds the state its own SetUp
        // made.
        UDesktop::closeAll();
        UCarbonEventHandler::instance().setEventLoop(&loop);
        UPlatformDisplay::set(nullptr);
        MainLoop::TearDown();
    }
    UDocWindow* openDocument(const char16* title)
    {
        auto* window = new UDocWindow(URect(), 0, title);
        UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
        window->show();
        return window;
    }
    // Runs the application's loop, posting the window manager's close of
    // `window` at the first pass; after 20 passes the loop is ended whatever
    // the application says. True when the run ended before that.
    bool runClosing(LoopApplication& application, UWindow* window)
    {
        // Taken before the run because the window may be destroyed during it; the ticker then
        // holds a plain id and not a pointer to the window.
        const Platform::WindowId closing = window->getPlatformWindow();
        int passes = 0;
        bool forced = false;
        const auto ticker = displayLoop.addTimer(
            0,
            [&]
            {
                if (++passes == 1)
                {
                    Platform::DisplayEvent event;
                    event.kind = Platform::DisplayEventKind::kCloseRequest;
                    event.window = closing;
                    display.postEvent(event);
                }
                else if (passes == 20)
                {
                    // Notes that the run would not have ended by itself, and makes the application
                    // agree so that even a refusing one lets run return.
                    forced = true;
                    application.quits = true;
                    UController::instance().setQuitRequested(true);
                }
            },
            1'000'000);
        UPlatformController::get()->run(&application);
        displayLoop.cancelTimer(ticker);
        return !forced;
    }
    Platform::HeadlessDisplay display;
    // The loop keeps a pointer to the display, so it is declared after it and destroyed before it.
    Platform::EventLoop displayLoop{&display};
};

TEST_F(LastWindow, ClosingTheLastDocumentWindowQuitsAsTheQuitCommandDoes)
{
    struct Case
    {
        const char* name;
        bool secondDocument, panel, refuses, replaced;
        bool ends;
        // The application is asked once, by the loop's negotiation; a run
        // that goes on is asked again when it is ended.
        int asked;
    };
    // A remaining panel does not keep the program alive, but another document window does. In the
    // two cases where a document stays open, the single question comes from the forced end at pass
    // 20. The refusing application is asked at the close and again at pass 20, hence 2.
    const Case cases[] = {
        {"the only document window", false, false, false, false, true, 1},
        {"a panel is left", false, true, false, false, true, 1},
        {"another document window is left", true, false, false, false, false, 1},
        {"the application refuses to quit", false, false, true, false, false, 2},
        {"a new document window opens as it closes", false, false, false, true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UController::instance().resetForTesting();
        LoopApplication application;
        application.quits = !c.refuses;
        UDocWindow* window = openDocument(u"document");
        // The window only points to this controller. The run closes every window before it
        // returns, so none is left when the controller goes out of scope.
        ReplacingController replacer;
        if (c.replaced) window->setController(&replacer);
        if (c.secondDocument) openDocument(u"other");
        if (c.panel)
        {
            auto* panel = new UPanel(URect(0, 0, 100, 100), 0, u"panel");
            UDesktop::addWindow(panel, UPanel::kPanelPlane);
            panel->show();
        }
        EXPECT_EQ(runClosing(application, window), c.ends);
        EXPECT_EQ(application.canQuitCalls, c.asked);
        EXPECT_EQ(UDesktop::countWindows(), 0); // the quit at the end closed the rest
    }
}


// An application whose start opens its document window and runs the events
// itself before the main loop, as a start-up showing progress does; with
// `replaces` the start closes its first window and opens another.
class StartingApplication : public LoopApplication
{
public:
    StartingApplication(Platform::HeadlessDisplay& display, bool replaces) : display(display), replaces(replaces) {}
    void startUp() override
    {
        LoopApplication::startUp();
        auto* first = new UDocWindow(URect(), 0, u"first");
        UDesktop::addWindow(first, UDocWindow::kDocumentPlane);
        first->show();
        if (replaces)
        {
            // The first window is closed before its successor opens, so for a moment the start has
            // no usable document window. That gap must not end the program.
            first->close();
            auto* next = new UDocWindow(URect(), 0, u"next");
            UDesktop::addWindow(next, UDocWindow::kDocumentPlane);
            next->show();
            return;
        }
        Platform::DisplayEvent event;
        event.kind = Platform::DisplayEventKind::kCloseRequest;
        event.window = first->getPlatformWindow();
        display.postEvent(event);
        // A few passes take the close request and the close it defers.
        for (int pass = 0; pass < 3; ++pass)
            UPlatformController::get()->processEvents();
        // True only if the window went during these early passes, before the main loop began. The
        // loss of the last document must then be remembered until the loop can act on it.
        closedDuringStart = UDesktop::countWindows() == 0;
    }
    Platform::HeadlessDisplay& display;
    bool replaces;
    bool closedDuringStart = false;
};

TEST_F(LastWindow, AWindowClosedDuringTheStartEndsTheProgramUnlessAnotherReplacedIt)
{
    for (const bool replaces : {false, true})
    {
        SCOPED_TRACE(replaces ? "the start replaced its first window" : "the user closed it as it appeared");
        UController::instance().resetForTesting();
        StartingApplication application(display, replaces);
        int passes = 0;
        bool forced = false;
        const auto ticker = displayLoop.addTimer(
            0,
            [&]
            {
                // Passes the start runs itself may count here too, but they are far fewer than 20.
                // Reaching 20 means that the main loop kept going and needs an outside request to
                // end.
                if (++passes != 20) return;
                forced = true;
                UController::instance().setQuitRequested(true);
            },
            1'000'000);
        UPlatformController::get()->run(&application);
        displayLoop.cancelTimer(ticker);
        // Without a replacement the run ends by itself, so `forced` stays false. With one, the
        // second window keeps the program running until the ticker steps in.
        EXPECT_EQ(forced, replaces) << "the program ends at once only when no document window is left";
        EXPECT_EQ(application.closedDuringStart, !replaces);
    }
}

} // namespace
