/*
 * Checks in which order the command manager asks windows, handlers and the application, then
 * covers its registry, its plug-in interfaces, calls from a worker thread and the key command
 * dialog. Answering objects write their labels into a common ChainLog, which is compared with the
 * expected order. Chain answers are 1 for done, 0 for not handled and -1 for refused, while
 * plug-in calls use result codes, where 0 is success. The global manager, the desktop and the
 * editor's settings are shared between tests, so scopes or explicit calls undo what a test changes
 * there.
 */
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "commands/commandtesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/preferences/gcommandeditcontroller.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

using CommandTesting::CategoryScope;
using CommandTesting::RecordingHandler;

// Records who was asked, in order, into a shared log.
struct ChainLog
{
    // Filled in the order of asking. The answering objects hold the log by reference, so it has to
    // outlive them.
    std::vector<std::string> asked;
};

// Logs itself before it answers, so a window answering 0 still shows up. Interpret and
// CanInterpret stop here; other messages take the normal way through UWindow.
class AnsweringWindow : public UWindow
{
public:
    AnsweringWindow(const char* label, int32 answer, ChainLog& log)
        : UWindow(URect{0, 0, 200, 100}, u"Answering"), label(label), answer(answer), log(log)
    {
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret"))
            return UWindow::notify(message);
        log.asked.push_back(label);
        return GCommandManager::answer(message, answer);
    }

private:
    std::string label;
    int32 answer;
    ChainLog& log;
};

// Plays a handler or the application. Unlike RecordingHandler it answers whatever the category and
// does not enter the chain by itself, so the test has to add and remove it.
class AnsweringObject : public CmObject
{
public:
    AnsweringObject(const char* label, int32 answer, ChainLog& log) : label(label), answer(answer), log(log)
    {
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret")) return false;
        log.asked.push_back(label);
        return GCommandManager::answer(message, answer);
    }
    std::string label;
    int32 answer;
    ChainLog& log;
};

// Puts windows on the desktop for one test and takes them off again.
class DesktopScope
{
public:
    // Runs also when an ASSERT leaves the test early, so neither windows nor application stay
    // behind for the next one.
    ~DesktopScope()
    {
        for (UWindow* window : windows)
            UDesktop::removeWindow(window);
        UController::instance().setApplication(previousApplication);
    }
    UWindow* add(UWindow* window, int32 plane)
    {
        UDesktop::addWindow(window, plane);
        windows.push_back(window);
        return window;
    }
    // Read when the scope is built, so a test must create the scope before it calls
    // setApplication(), or its own application would be put back at the end.
    CmObject* previousApplication = UController::instance().getApplication();
    std::vector<UWindow*> windows;
};

// Gives the chain's raw answer. The action's first reference belongs to this function, which drops
// it once the answer is in.
int32 interpret(const char8* category, const char8* name)
{
    auto* action = new GAction(category, name);
    const int32 answer = GCommandManager::instance().interpret(action);
    action->releaseRef();
    return answer;
}

// The first answer other than 0 ends the round, which goes through the windows of planes 0, 2 and
// 4, then the handlers, then the application. A window in plane 1 is asked alone, and its answer
// stands even when it is 0.
TEST(GCommandManagerChain, AskTheModalPlaneAloneElseTheWindowsTheHandlersAndTheApplication)
{
    struct Case
    {
        const char* title;
        std::vector<std::pair<int32, int32>> windows; // plane, answer
        int32 handlerAnswer;
        int32 applicationAnswer;
        int32 expected;
        std::vector<std::string> asked;
    };
    // In the first row window 1 answers 0 and the result is 0, though window 0, the handler and
    // the application would all say 1. In the second the windows are added as 4, 2, 0 yet asked as
    // 0, 2, 4, and the 1 of window 4 keeps the handler out. In the fourth the handler's -1 counts
    // as a decision, so the application is not reached.
    const Case cases[] = {
        {"a modal dialog alone decides, even with 0", {{0, 1}, {1, 0}}, 1, 1, 0, {"window 1"}},
        {"planes 0, 2, 4 in order", {{4, 1}, {2, 0}, {0, 0}}, 1, 1, 1, {"window 0", "window 2", "window 4"}},
        {"plane 3 is never asked", {{3, 1}}, 0, 0, 0, {"handler", "application"}},
        {"a refusal decides", {{0, 0}}, -1, 1, -1, {"window 0", "handler"}},
        {"the application last", {}, 0, 1, 1, {"handler", "application"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        ChainLog log;
        DesktopScope desktop;
        // Desktop and log are new for each row, so no window of the row before can answer.
        for (const auto& [plane, answer] : c.windows)
            desktop.add(new AnsweringWindow(("window " + std::to_string(plane)).c_str(), answer, log), plane);
        AnsweringObject handler("handler", c.handlerAnswer, log);
        AnsweringObject application("application", c.applicationAnswer, log);
        GCommandManager::instance().addHandler(&handler);
        UController::instance().setApplication(&application);
        EXPECT_EQ(interpret("Chain", "Test"), c.expected);
        EXPECT_EQ(log.asked, c.asked);
        // DesktopScope looks after windows and application only; the local handler has to be taken
        // out here.
        GCommandManager::instance().removeHandler(&handler);
    }
}

TEST(GCommandManagerChain, TheForemostWindowOfAPlaneIsTheOneAddedOrActivatedLast)
{
    ChainLog log;
    DesktopScope desktop;
    // Both windows answer 1, so whichever is asked first ends the round and is the only one
    // logged.
    UWindow* first = desktop.add(new AnsweringWindow("first", 1, log), 0);
    UWindow* second = desktop.add(new AnsweringWindow("second", 1, log), 0);
    EXPECT_EQ(UDesktop::getFrontWindow(0), second);
    first->activate();
    EXPECT_EQ(UDesktop::getFrontWindow(0), first);
    interpret("Chain", "Front");
    EXPECT_EQ(log.asked, std::vector<std::string>{"first"});
    // In the modal plane the second window is asked instead of the first. The log was not cleared,
    // so its label is appended to the earlier one.
    UDesktop::setPlane(second, UDesktop::kModalPlane);
    EXPECT_EQ(UDesktop::getPlane(second), 1);
    EXPECT_EQ(UDesktop::getFrontWindow(1), second);
    interpret("Chain", "Front");
    EXPECT_EQ(log.asked, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(UDesktop::getFrontWindow(3), nullptr);
}

// The manager itself claims the toggle. canInterpret() says yes even without a switcher;
// interpret() gives -1 while there is none and 1 once a switcher returns true.
TEST(GCommandManagerChain, TheManagerAnswersTheAlternateKeySetSwitchBeforeTheApplication)
{
    ChainLog log;
    DesktopScope desktop;
    AnsweringObject application("application", 1, log);
    UController::instance().setApplication(&application);
    auto* toggle = new GAction("Edit", "Toggle Alternate Key Commands");
    EXPECT_TRUE(GCommandManager::instance().canInterpret(toggle));
    EXPECT_EQ(GCommandManager::instance().interpret(toggle), -1) << "no second set to switch to";
    int switches = 0;
    // The expression counts the call and returns true at the same time, which reports a successful
    // switch.
    GCommandEditController::setSetSwitcher([&switches]() { return ++switches > 0; });
    EXPECT_EQ(GCommandManager::instance().interpret(toggle), 1);
    EXPECT_EQ(switches, 1);
    // The switcher refers to a local variable and must not stay installed after the test.
    GCommandEditController::setSetSwitcher(nullptr);
    // The application would have answered 1, so an empty log proves that the manager decided
    // before it in the calls above.
    EXPECT_TRUE(log.asked.empty());
    toggle->releaseRef();
}

// The switcher stays set throughout; what changes is the hooks between manager and editor. Without
// them the toggle is still claimed, but interpret() gives -1 and the switcher is not called.
TEST(GCommandManagerChain, TheKeyCommandEditorInstallsItsHooksAndWithoutThemTheSwitchFails)
{
    const FSeam* seam = FSeam::find("GCommandManager::setEditorHooks");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled()) << "installed when the library loads";
    int switches = 0;
    GCommandEditController::setSetSwitcher([&switches]() { return ++switches > 0; });
    auto* toggle = new GAction("Edit", "Toggle Alternate Key Commands");

    // Empties the hooks and keeps the old ones. They are shared by the whole process, so they must
    // be put back or the editor would stay cut off for the tests that follow.
    const GCommandManager::EditorHooks before = GCommandManager::setEditorHooks({});
    EXPECT_FALSE(seam->isInstalled());
    EXPECT_TRUE(GCommandManager::instance().canInterpret(toggle));
    EXPECT_EQ(GCommandManager::instance().interpret(toggle), -1);
    EXPECT_EQ(switches, 0) << "the editor's switch is not reached without its hooks";
    // There is no result to check; the call only has to return when no hooks are set.
    GCommandManager::instance().showKeyCommandDialog(nullptr);

    GCommandManager::setEditorHooks(before);
    EXPECT_TRUE(seam->isInstalled());
    EXPECT_EQ(GCommandManager::instance().interpret(toggle), 1);
    EXPECT_EQ(switches, 1);
    GCommandEditController::setSetSwitcher(nullptr);
    toggle->releaseRef();
}

TEST(GCommandManagerChain, HandlersEnterOnceAndLeave)
{
    GCommandManager& manager = GCommandManager::instance();
    EXPECT_TRUE(manager.isHandler(&manager)) << "the global manager is the first of its own chain";
    // The chain already holds the manager itself, so later counts are compared with this one and
    // not with a fixed number.
    const int32 before = manager.countHandlers();
    ChainLog log;
    AnsweringObject handler("handler", 1, log);
    EXPECT_TRUE(manager.addHandler(&handler));
    // Adding again reports true, since the handler is in the chain, but makes no second entry: one
    // interpret() logs it once.
    EXPECT_TRUE(manager.addHandler(&handler));
    EXPECT_FALSE(manager.addHandler(nullptr));
    EXPECT_EQ(manager.countHandlers(), before + 1);
    interpret("Chain", "Once");
    EXPECT_EQ(log.asked.size(), 1u);
    manager.removeHandler(&handler);
    EXPECT_EQ(manager.countHandlers(), before);
    EXPECT_FALSE(manager.isHandler(&handler));
}

// Counts its references from 1 and never deletes itself, so it can be a local object and the test
// can read how many holders it has.
class PlugHandler : public Veltraxon::ICommandHandler, public Veltraxon::IEditorCommandHandler
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // The object has two interface bases, each with its own pointer, so the cast has to pick
        // the one asked for before it goes into the untyped result. The caller gets a reference of
        // its own.
        if (Veltraxon::iidEqual(iid, Veltraxon::IEditorCommandHandler::iid) && withEditor)
        {
            addRef();
            *obj = static_cast<Veltraxon::IEditorCommandHandler*>(this);
            return 0;
        }
        *obj = nullptr;
        // Even a request for ICommandHandler ends here; the tests hand that interface to the
        // manager directly.
        return -1;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    tresult handleCommand(const char8* category, const char8* name, bool checkOnly) override
    {
        // A call that only checks is noted with a question mark, so "Plug/Run?" and "Plug/Run" can
        // be told apart.
        calls.push_back(std::string(category) + "/" + name + (checkOnly ? "?" : ""));
        return result;
    }
    tresult canEditorHandle(const char8*, const char8* name) override
    {
        // 0 claims the command for the editor, 1 leaves it alone.
        return std::strcmp(name, "Edit In Place") == 0 ? 0 : 1;
    }
    int references = 1;
    tresult result = 0;
    bool withEditor = true;
    std::vector<std::string> calls;
};

TEST(GCommandManagerChain, PlugInHandlersAnswerThroughTheirResultCodes)
{
    GCommandManager& manager = GCommandManager::instance();
    PlugHandler plug;
    EXPECT_EQ(manager.registerCommandHandler(&plug), 0);
    // One reference of the test and one taken by the manager.
    EXPECT_EQ(plug.references, 2);
    struct Case
    {
        tresult result;
        int32 answer;
    };
    // The plug-in's 0 becomes 1, its 4 becomes the refusal -1, and its 1 becomes 0, not handled.
    for (const Case& c : {Case{0, 1}, Case{4, -1}, Case{1, 0}})
    {
        plug.result = c.result;
        EXPECT_EQ(interpret("Plug", "Run"), c.answer) << c.result;
    }
    auto* action = new GAction("Plug", "Run");
    plug.result = 0;
    EXPECT_TRUE(manager.canInterpret(action));
    EXPECT_EQ(plug.calls.back(), "Plug/Run?");

    // An editor command goes to the handler whose editor claims it.
    FMessage editorMessage("Interpret");
    editorMessage.setObject("Action", action, 2);
    // canEditorHandle() answers 1 for "Run", so the dispatch finds no taker.
    EXPECT_FALSE(manager.dispatchToEditor(editorMessage));
    auto* inPlace = new GAction("Plug", "Edit In Place");
    FMessage inPlaceMessage("Interpret");
    inPlaceMessage.setObject("Action", inPlace, 1);
    // A claimed command is also carried out, by one handleCommand() call on the same handler,
    // which the count shows.
    const size_t calls = plug.calls.size();
    EXPECT_TRUE(manager.dispatchToEditor(inPlaceMessage));
    EXPECT_EQ(plug.calls.size(), calls + 1);
    action->releaseRef();

    EXPECT_EQ(manager.unregisterCommandHandler(&plug), 0);
    EXPECT_EQ(plug.references, 1);
    EXPECT_EQ(manager.unregisterCommandHandler(&plug), 1) << "not registered";
    // With the plug-in gone nobody in the chain takes the command, hence 0.
    EXPECT_EQ(interpret("Plug", "Run"), 0);
}

TEST(GCommandManagerRegistry, CataloguesCategoriesAndCommandsForPlugIns)
{
    CategoryScope scope{"Catalogue"};
    GCommandManager& manager = GCommandManager::instance();
    manager.addCommand("Catalogue", "First", u"First Title");
    manager.addCommand("Catalogue", "Second");
    const int32 index = manager.findCategoryIndex("Catalogue");
    ASSERT_GE(index, 0);
    EXPECT_EQ(manager.findCategoryIndex("No Such Category"), -1);

    // If a failing call wrote through the pointer, the comparison after the loop would show it.
    const char8* text = "untouched";
    // These are the two values just outside the valid range of 0 to count - 1.
    for (int32 bad : {-1, manager.getCategoryCount()})
    {
        EXPECT_EQ(manager.getCategoryName(bad, &text), 2);
        EXPECT_EQ(manager.getCategoryTitle(bad, &text), 2);
        // This call returns a number and not a result code, so it fails with -1; 0 would mean an
        // empty category.
        EXPECT_EQ(manager.getCommandCount(bad), -1);
        EXPECT_EQ(manager.getCommandName(bad, 0, &text), 2);
        EXPECT_EQ(manager.findCommandIndex(bad, "First"), 2);
    }
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(manager.getCategoryName(index, nullptr), 2);
    ASSERT_EQ(manager.getCategoryName(index, &text), 0);
    EXPECT_STREQ(text, "Catalogue");

    EXPECT_EQ(manager.getCommandCount(index), 2);
    EXPECT_EQ(manager.findCommandIndex(index, "Second"), 1);
    // In a valid category a name that is not found gives -1, while a null name gives 2, as a bad
    // category index does.
    EXPECT_EQ(manager.findCommandIndex(index, "Third"), -1);
    EXPECT_EQ(manager.findCommandIndex(index, nullptr), 2);
    EXPECT_EQ(manager.getCommandName(index, 2, &text), 2);
    ASSERT_EQ(manager.getCommandTitle(index, 0, &text), 0);
    EXPECT_STREQ(text, "First Title");
    const char16* wide = nullptr;
    // The second command was added without a title, so its name stands in; the category's title
    // below comes about the same way.
    ASSERT_EQ(manager.getCommandTitleW(index, 1, &wide), 0);
    EXPECT_EQ(std::u16string(wide), u"Second");
    ASSERT_EQ(manager.getCategoryTitleW(index, &wide), 0);
    EXPECT_EQ(std::u16string(wide), u"Catalogue");

    EXPECT_EQ(manager.removeCommand("Catalogue", "First"), 0);
    // Removing what is not there, be it the command or the whole category, also succeeds with 0.
    EXPECT_EQ(manager.removeCommand("Catalogue", "First"), 0);
    EXPECT_EQ(manager.removeCommand("Nowhere", "First"), 0);
    EXPECT_EQ(manager.getCommandCount(index), 1);
}

TEST(GCommandManagerRegistry, RowsRegisterCommandsWithTheirDefaultKeys)
{
    CategoryScope scope{"Rows"};
    // Two rows with the same name give one command with two keys in row order, virtual key 38
    // first and the comma as key 1. The Plain row brings no key, and the row without a category is
    // skipped.
    const GCommandEntry rows[] = {{"Rows", "Return", 0, 38, 0, 0},
                                  {"Rows", "Return", u',', 0, 0, 0},
                                  {"Rows", "Plain", 0, 0, 0, 0},
                                  {nullptr, "Broken", 0, 0, 0, 0}};
    GCommandManager& manager = GCommandManager::instance();
    // With a count of 0 nothing is registered, not even the category.
    manager.registerCommands(rows, 0);
    EXPECT_EQ(manager.findCategory("Rows"), nullptr);
    manager.registerCommands(rows, 4);
    GCommandCategory* category = manager.findCategory("Rows");
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->countCommands(), 2) << "one command per name";
    GCommand* command = manager.findCommand("Rows", "Return");
    ASSERT_EQ(command->countKeys(), 2);
    EXPECT_EQ(command->getKey(1).character, u',');
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 38, 0))->getName(), "Return");
    EXPECT_EQ(manager.findCommand("Rows", "Plain")->countKeys(), 0);
}

// The lock stops new categories, new commands and further keys for a command that exists. Each
// call reports it in its own way: false, a null pointer, or 1 from declareCommand().
TEST(GCommandManagerRegistry, NothingIsCreatedWhileLocked)
{
    CategoryScope scope{"Locked", "Open"};
    GCommandManager& manager = GCommandManager::instance();
    manager.addCommand("Open", "Existing");
    manager.setLocked(true);
    const GCommandEntry rows[] = {{"Locked", "Row", u'l', 0, 4, 0}};
    manager.registerCommands(rows, 1);
    EXPECT_FALSE(manager.addCategory("Locked"));
    EXPECT_EQ(manager.createCommand("Locked", "Made"), nullptr);
    EXPECT_EQ(manager.addCommand("Locked", "Added"), nullptr);
    EXPECT_EQ(manager.addCommandObject(new GCommand("Locked", "Object")), nullptr);
    EXPECT_FALSE(manager.addKeyCommand("Open", "Existing", UKeyCode(u'e', 0, 4)));
    EXPECT_EQ(manager.declareCommand("Locked", "Declared"), 1);
    // Asking for a command that exists creates nothing, so it works under the lock and gives the
    // registered one.
    EXPECT_EQ(manager.addCommand("Open", "Existing"), manager.findCommand("Open", "Existing"));
    // The lock belongs to the global manager; left on, it would keep later tests from registering
    // anything.
    manager.setLocked(false);
    EXPECT_EQ(manager.findCategory("Locked"), nullptr);
    // The keys are looked up too, since a refused registration must not leave its key behind.
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(u'l', 0, 4)), nullptr);
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(u'e', 0, 4)), nullptr);
}

// Changes are collected: two additions before an idle pass bring a single update() with code 1,
// and the later removal brings one more.
TEST(GCommandManagerRegistry, ChangesReachTheDependentsAtTheIdlePass)
{
    CategoryScope scope{"Changes"};
    struct Counter : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } counter;
    GCommandManager& manager = GCommandManager::instance();
    manager.addDependent(&counter);
    manager.addCommand("Changes", "One");
    manager.addCommand("Changes", "Two");
    // Still empty, as addCommand() does not call update() itself.
    EXPECT_TRUE(counter.codes.empty());
    UController::instance().idle();
    EXPECT_EQ(counter.codes, std::vector<int32>{1});
    manager.removeCommand("Changes", "One");
    UController::instance().idle();
    EXPECT_EQ(counter.codes, (std::vector<int32>{1, 1}));
    // The counter is local, so it leaves the global manager's dependents before it goes. The
    // CategoryScope was built earlier and therefore cleans up after that.
    manager.removeDependent(&counter);
}

TEST(GCommandManagerExecute, UnknownCommandsFireAsTemporaryOnesAndAnswersMapToResultCodes)
{
    CategoryScope scope{"Execute"};
    RecordingHandler handler("Execute");
    GCommandManager& manager = GCommandManager::instance();
    struct Case
    {
        int32 handlerAnswer;
        tresult result;
    };
    // The chain's 1, 0 and -1 become the result codes 0, 1 and 4.
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{-1, 4}})
    {
        handler.answer = c.handlerAnswer;
        EXPECT_EQ(manager.executeCommand("Execute", "Unknown"), c.result) << c.handlerAnswer;
    }
    EXPECT_EQ(handler.countInterpreted(), 3) << "the chain was asked each time";
    EXPECT_EQ(manager.findCommand("Execute", "Unknown"), nullptr) << "nothing registered";

    // The handler is set to accept, so the 4 comes from the command itself: a disabled one refuses
    // with -1 before the chain is asked.
    manager.addCommand("Execute", "Known")->setEnabled(false);
    handler.answer = 1;
    EXPECT_EQ(manager.executeCommand("Execute", "Known"), 4) << "disabled";
    // Asks the chain instead of firing, with the same codes: the handler's 1 gives 0 and its 0
    // gives 1.
    EXPECT_EQ(manager.canExecuteCommand("Execute", "Unknown"), 0);
    handler.answer = 0;
    EXPECT_EQ(manager.canExecuteCommand("Execute", "Unknown"), 1);
    // A null category is an argument error, kept apart from the 1 of a command nobody handles.
    EXPECT_EQ(manager.executeCommand(nullptr, "Known"), 2);
}

TEST(GCommandManagerExecute, FromAWorkerItAnswersAtOnceAndFiresLaterOnTheGuiThread)
{
    CategoryScope scope{"Worker"};
    RecordingHandler handler("Worker");
    GCommandManager& manager = GCommandManager::instance();
    manager.addCommand("Worker", "Known");
    // Both start at -1, so a 0 further down must have been written by the worker.
    tresult known = -1;
    tresult unknown = -1;
    std::thread worker(
        [&]()
        {
            known = manager.executeCommand("Worker", "Known");
            unknown = manager.executeCommand("Worker", "Unknown");
        });
    // Joined before an idle pass runs, so both requests are still waiting and the two results can
    // be read without a lock.
    worker.join();
    EXPECT_EQ(known, 0);
    // From a worker 0 means accepted for later, not done: the unregistered command gets it too,
    // before the handler has been asked.
    EXPECT_EQ(unknown, 0);
    EXPECT_TRUE(handler.asked.empty()) << "nothing fired on the worker";
    // Delivered in an idle pass; the firing it makes is performed at the next.
    for (int pass = 0; pass < 3; ++pass)
        UController::instance().idle();
    ASSERT_EQ(handler.countInterpreted(), 2);
    // The firings keep the order in which the worker asked for them.
    EXPECT_EQ(handler.asked[0].name, "Known");
    EXPECT_EQ(handler.asked[1].name, "Unknown");
}

TEST(GCommandManagerInterfaces, IdentifiersAndHostClasses)
{
    // Interfaces are found by comparing these 16 bytes. Written out independently of the headers,
    // the arrays catch an identifier whose bytes were changed or reordered.
    const unsigned char first[16] = {0x76, 0x2F, 0x3F, 0x61, 0x11, 0xD1, 0x41, 0x15,
                                     0x92, 0xF9, 0x7A, 0xC6, 0xF2, 0x39, 0x46, 0x0F};
    const unsigned char second[16] = {0x0B, 0xE4, 0x1F, 0xFD, 0xB3, 0x59, 0x4C, 0x96,
                                      0x8F, 0x5E, 0x80, 0xF4, 0x9A, 0xD8, 0x43, 0x03};
    const unsigned char handler[16] = {0x9F, 0xC1, 0x7B, 0xEB, 0x3A, 0x51, 0x40, 0x77,
                                       0xA2, 0x5A, 0x77, 0x26, 0xD3, 0xD3, 0xD7, 0x11};
    const unsigned char editor[16] = {0x6B, 0x9B, 0xCB, 0xD8, 0xB2, 0x4F, 0x4D, 0xFA,
                                      0xA5, 0x0E, 0x2F, 0xB9, 0xEC, 0x5D, 0x18, 0xF7};
    EXPECT_EQ(std::memcmp(Veltraxon::IActionManager::iid.toTUID(), first, 16), 0);
    EXPECT_EQ(std::memcmp(Veltraxon::IActionManager2::iid.toTUID(), second, 16), 0);
    EXPECT_EQ(std::memcmp(Veltraxon::ICommandHandler::iid.toTUID(), handler, 16), 0);
    EXPECT_EQ(std::memcmp(Veltraxon::IEditorCommandHandler::iid.toTUID(), editor, 16), 0);

    GCommandManager& manager = GCommandManager::instance();
    // One interface pointer has to answer for both identifiers, as IActionManager2 also serves as
    // IActionManager. The comparisons go through this pointer because the manager has several
    // bases, and their addresses within the object can differ.
    auto* face = static_cast<Veltraxon::IActionManager2*>(&manager);
    // Has to run before getInstance() is asked for the manager.
    FHostClasses::runRegistrars();
    for (const Veltraxon::FUID* iid : {&Veltraxon::IActionManager::iid, &Veltraxon::IActionManager2::iid})
    {
        Veltraxon::FUnknown* fromHost = FHostClasses::getInstance(*iid);
        EXPECT_EQ(fromHost, static_cast<Veltraxon::FUnknown*>(face));
        // getInstance() and queryInterface() each hand out a reference, so each success is paired
        // with a release().
        if (fromHost) fromHost->release();
        void* queried = nullptr;
        ASSERT_EQ(manager.queryInterface(*iid, &queried), 0);
        EXPECT_EQ(queried, face);
        face->release();
    }
    // A plug-in reaches the same operations through the table.
    Veltraxon::IActionManager* plain = face;
    EXPECT_EQ(plain->declareCommand("PlugTable", "Go"), 0);
    EXPECT_NE(manager.findCommand("PlugTable", "Go"), nullptr);
    EXPECT_EQ(plain->removeCommand("PlugTable", "Go"), 0);
    // 0 and not -1: the category remains after its last command has gone, so removeCommands() has
    // to take it away below.
    EXPECT_EQ(face->getCommandCount(face->findCategoryIndex("PlugTable")), 0);
    manager.removeCommands("PlugTable");
}

TEST(GCommandManagerDialog, TheKeyCommandDialogNeedsItsTemplate)
{
    int runs = 0;
    int32 options = 0;
    std::u16string title;
    // Takes the place of running the dialog and notes what the manager passes on.
    GCommandEditController::setDialogRunner(
        [&](GCommandEditController& controller, int32 bits, const char16* text)
        {
            runs++;
            options = bits;
            title = text;
            EXPECT_STREQ(controller.getTemplateName(), "KeyCommands");
        });
    GCommandManager& manager = GCommandManager::instance();
    // The first call must not reach the runner because the template is missing. If a skin already
    // had one, that check would mean nothing, so the test stops here.
    ASSERT_FALSE(QuivraTesting::SkinTemplate::exists("KeyCommands"));
    manager.showKeyCommandDialog(nullptr);
    EXPECT_EQ(runs, 0);
    {
        // The template exists only within these braces, so the dialog has to be asked for before
        // they close.
        QuivraTesting::SkinTemplate skin("KeyCommands", "size='0,0,300,200'");
        manager.showKeyCommandDialog(nullptr);
    }
    // The runner refers to the local variables above and is taken out before they go.
    GCommandEditController::setDialogRunner(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(options, 0x3001);
    EXPECT_EQ(title, u"Key Commands");
}

TEST(GCommandManagerInterfaces, AManagerOfItsOwnIsNotTheGlobalOne)
{
    auto* own = new GCommandManager;
    // Unlike the global manager, this one does not stand in its own chain.
    EXPECT_FALSE(own->isHandler(own));
    own->addCommand("Own", "Thing");
    EXPECT_EQ(GCommandManager::instance().findCommand("Own", "Thing"), nullptr);
    PlugHandler plug;
    own->registerCommandHandler(&plug);
    // The clone gets a registry with the same contents and a wrapper of its own around the
    // plug-in. The test's reference, the one held by `own` and the copy's make 3.
    auto* copy = static_cast<GCommandManager*>(own->clone());
    EXPECT_EQ(plug.references, 3) << "each manager's wrapper holds one";
    EXPECT_NE(copy->findCommand("Own", "Thing"), nullptr);
    EXPECT_EQ(copy->getOptions(), GCommandManager::kPersist);
    // Releasing the original must not take the copy's commands with it. Only when both managers
    // are gone is the plug-in back at the test's single reference.
    own->releaseRef();
    EXPECT_NE(copy->findCommand("Own", "Thing"), nullptr);
    copy->releaseRef();
    EXPECT_EQ(plug.references, 1);
}

} // namespace
