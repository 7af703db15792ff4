// The application object: its start-up order and failures, the splash, the
// default menus and its messages.

#include "gui/application/uapplication.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/application/utranslationloader.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/iguiapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"
#include "gui/translation/ulanguage.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/files/standardfolders.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// Each step appends a word and a space. Comparing the whole string therefore checks the order of
// the steps and also that no other traced step ran.
std::string gTrace;
// The time fakeClock gives. It stands still during a run, so a start-up that waited for the clock
// to move on would not end.
int64 gNow = 0;
int64 fakeClock()
{
    return gNow;
}
// What a start-up record sees of the splash.
std::string splashState()
{
    // A record may run while no application exists, so null is checked before the splash is asked
    // for and counts as "no splash".
    UApplication* application = UApplication::current();
    return application && application->getSplash() ? "up" : "-";
}
// Answers at once and shows nothing, so a start-up that fails with an alert does not wait for a
// user.
int32 quietAlert(const UAlert::Request&)
{
    return 0;
}

// An application that writes down what happens to it.
class TracingApplication : public UApplication
{
public:
    // The start mode defaults to 1, unlike the kNoPlatform used by the fixture for the plain
    // application object.
    explicit TracingApplication(int32 startMode = 1) : UApplication(startMode, u"Tracing") {}
    bool initialize() override
    {
        gTrace += "initialize ";
        // The flag is set before the base class runs, so the base version already starts from a
        // failed state and its result goes back to run().
        if (failInitialize) setStartFailed(true);
        return UApplication::initialize();
    }
    void showSplash(bool splashMode) override
    {
        // A plain CmObject is enough, since the start-up asks whether a splash is there and not
        // what it looks like. The base version is not called, so no window opens.
        if (splashMode && withSplash) setSplash(new CmObject);
    }
    void closeSplash() override
    {
        // Traced just when a splash is up, and before the base call that takes it away. A call
        // without a splash leaves no mark in the expected strings.
        if (getSplash()) gTrace += "closeSplash ";
        UApplication::closeSplash();
    }
    UMenuBar* createMenuBar() override
    {
        gTrace += "menus ";
        return UApplication::createMenuBar();
    }
    void startUp() override
    {
        gTrace += "startUp ";
        UApplication::startUp();
        // Without this request run() would stay in its main loop. It is made after the base
        // version, as the last act of startUp.
        if (quitAtStart) UController::instance().setQuitRequested(true);
    }
    bool openDocument(const FNPath& path, CmObject*) override
    {
        std::string native;
        path.toNative(native);
        gTrace += "open(" + native + ") ";
        return opens;
    }
    bool canQuit() override
    {
        // Traced so that a question asked during the run would show. The expected strings of this
        // fixture hold no "canQuit", because the quit is already requested in startUp.
        gTrace += "canQuit ";
        return quits;
    }
    bool withSplash = false;
    bool failInitialize = false;
    bool quitAtStart = true;
    bool opens = true;
    bool quits = true;
};

// Everything a run touches set aside: the program's start-up lists, the
// folders, the clock and the controller's state.
class ApplicationRun : public testing::Test
{
protected:
    // Settings and user data go to a temporary folder, and the clock and the alert presenter are
    // replaced, before an application is made. The controllers are single shared objects, so they
    // are reset here as well as in TearDown.
    void SetUp() override
    {
        gTrace.clear();
        gNow = 1'000'000;
        folders.set(Platform::kSettingsFolder, temp.at("settings"));
        folders.set(Platform::kUserDataFolder, temp.at("data"));
        previousClock = UController::setClock(fakeClock);
        previousAlert = UAlert::setPresenter(quietAlert);
        UController::instance().resetForTesting();
        UPlatformController::resetForTesting();
    }
    // The test's application is destroyed by now, since it is a local of the test body. What
    // remains is shared state, which has to be put back for the next test.
    void TearDown() override
    {
        UAlert::setPresenter(previousAlert);
        UController::setClock(previousClock);
        UApplication::resetForTesting();
        UController::instance().resetForTesting();
        UController::instance().setModifiers(0);
        UController::instance().setMouseButtons(0);
        UScheme::releaseSchemes();
    }
    // The members are built before SetUp and destroyed after TearDown, so the start-up lists and
    // the folders stay set aside through both.
    FStartupHooksTestScope hooks;
    QuivraTesting::TempFolder temp{"application"};
    QuivraTesting::ScopedStandardFolders folders;
    UController::Clock previousClock = nullptr;
    UAlert::Presenter previousAlert = nullptr;
};

TEST_F(ApplicationRun, StartUpRunsItsStepsInOrderAndTheTerminatorsAtTheEnd)
{
    // Building such an object enters its function in the matching list, so the records must live
    // as long as the application whose run they belong to.
    FPreInitializer pre([] { gTrace += "pre "; }, "pre", 0);
    FInitializer init([] { gTrace += "init "; }, "init");
    FPostInitializer post([] { gTrace += "post "; }, "post");
    FTerminator first([] { gTrace += "stop1 "; }, "first");
    FTerminator second([] { gTrace += "stop2 "; }, "second");
    {
        TracingApplication application;
        ASSERT_FALSE(application.isStartFailed());
        application.run();
        EXPECT_FALSE(application.isStartFailed());
        // A quit asked for in startUp ends the loop before any negotiation.
        EXPECT_EQ(gTrace, "initialize pre init menus startUp post ");
        // Cleared just before the block ends: what is traced from here on comes from the
        // destructor of the application, which runs the terminators in the order they were built.
        gTrace.clear();
    }
    EXPECT_EQ(gTrace, "stop1 stop2 ");
}

TEST_F(ApplicationRun, AFailedFirstStepClosesTheSplashAndRunsNoInitializerOrTerminator)
{
    // Neither "init" nor "stop" may turn up in the trace: a start that fails in its first step has
    // not begun the initializers and so has nothing to terminate.
    FInitializer init([] { gTrace += "init "; }, "init");
    FTerminator stop([] { gTrace += "stop "; }, "stop");
    {
        TracingApplication application;
        application.withSplash = true;
        application.failInitialize = true;
        // run() returns by itself here, although startUp, which asks for the quit, is not reached.
        application.run();
        EXPECT_TRUE(application.isStartFailed());
        EXPECT_EQ(application.getSplash(), nullptr);
    }
    EXPECT_EQ(gTrace, "initialize closeSplash ");
}

TEST_F(ApplicationRun, AFailingInitializerEndsTheRunAndDropsEveryList)
{
    FInitializer good([] { gTrace += "good "; }, "good");
    // The one record that returns a value. False stops the list, so "later" does not run, and
    // menus, startUp and post are skipped too.
    FInitializer bad([] { return false; }, "bad");
    FInitializer later([] { gTrace += "later "; }, "later");
    FPostInitializer post([] { gTrace += "post "; }, "post");
    FTerminator stop([] { gTrace += "stop "; }, "stop");
    {
        TracingApplication application;
        application.withSplash = true;
        application.run();
        EXPECT_TRUE(application.isStartFailed());
    }
    EXPECT_EQ(gTrace, "initialize good closeSplash ");
    // `post` is still in scope, yet its function does not run: the failed start emptied the list.
    // An empty list counts as success, and the trace stays as it was.
    EXPECT_TRUE(FPostInitializer::runAll());
    EXPECT_EQ(gTrace, "initialize good closeSplash ");
}

// The splash is up while the start-up works, from before the first step to
// the end of the second, and the run never waits for it: no start sleeps.
// With a splash the input held now is read once (a key held since before the
// program had a window sends no event).
TEST_F(ApplicationRun, TheSplashStaysUpWhileTheStartUpWorksAndHoldsNothingUp)
{
    // Static, so the lambda given to setInputReader can count without a capture.
    static int reads;
    struct Case
    {
        const char* name;
        bool splash;
        const char* trace;
        // Expected calls of the input reader: one with a splash, none without.
        int reads;
    };
    const Case cases[] = {
        {"no splash", false, "initialize pre(-) init(-) menus startUp post(-) ", 0},
        {"a splash", true, "initialize pre(up) init(up) menus startUp post(up) closeSplash ", 1},
    };
    for (const Case& c : cases)
    {
        gTrace.clear();
        reads = 0;
        // The case before left its quit request in the controller, which the next run would find
        // already set.
        UController::instance().resetForTesting();
        FPreInitializer pre([] { gTrace += "pre(" + splashState() + ") "; }, "pre", 0);
        FInitializer init([] { gTrace += "init(" + splashState() + ") "; }, "init");
        FPostInitializer post([] { gTrace += "post(" + splashState() + ") "; }, "post");
        {
            TracingApplication application;
            application.withSplash = c.splash;
            // In place of the controller's reader: one that counts and finds
            // Ctrl held.
            UApplication::setInputReader(
                []
                {
                    ++reads;
                    UController::instance().setModifiers(UController::kControl);
                });
            application.run();
            EXPECT_EQ(application.getSplash(), nullptr) << c.name;
            // The expected value follows the count: with one read Ctrl is still held after the
            // run, with none the modifiers stay 0.
            EXPECT_EQ(UController::instance().getModifiers(), c.reads ? UController::kControl : 0)
                << c.name << ": what the reader saw stays for the start-up action";
        }
        // Compared after the block, so anything the destructor traced would be included. With a
        // splash, "up" in all three records and closeSplash after post show that it stays for the
        // whole start-up.
        EXPECT_EQ(gTrace, c.trace) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
        UController::instance().setModifiers(0);
    }
}

TEST_F(ApplicationRun, PendingDocumentsOpenOnceWhicheverComesFirst)
{
    TracingApplication application;
    // Added after the application is made and before it runs, as when the system hands over a file
    // early. The space in the name checks that the path arrives whole.
    UPlatformController::get()->addPendingDocument("/music/one song.wav");
    application.run();
    EXPECT_EQ(gTrace, "initialize menus startUp open(/music/one song.wav) ");
    // The document left the waiting list when it was opened, so it cannot be opened a second time
    // from there.
    EXPECT_EQ(UPlatformController::get()->countPendingDocuments(), 0);
}

TEST_F(ApplicationRun, TheTranslationsAreLoadedBeforeAnythingElseRuns)
{
    // The program's own file in its Contents folder, the choice in lang.cfg.
    const std::string contents = temp.at("Contents") + "/";
    // Both folders are given with a slash at the end, because the file names are appended to them
    // directly, here and in the next lines.
    const std::string settings = temp.at("settings") + "/";
    ASSERT_TRUE(QuivraTesting::writeFile(settings + "lang.cfg", "de"));
    ASSERT_TRUE(QuivraTesting::writeFile(
        contents + "translation.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Translation><LanguageTable>"
                                      "<language key=\"de\">Deutsch</language></LanguageTable><StringTable>"
                                      "<String Key=\"Run Test Text\"><de>Lauftext</de></String></StringTable>"
                                      "</Translation>"));
    // Points the loader at the temporary folders, and the translator is emptied next, so the
    // German text can come from the run alone.
    UTranslationLoader::setFolders(contents, settings);
    UTranslator::global()->resetForTesting();
    // Static for the same reason as a plain function: the lambda has no capture. It is cleared
    // because a static keeps its value when the test is repeated.
    static std::u16string seenByPreInitializer;
    seenByPreInitializer.clear();
    // Pre-initializers are the first records of a run. If the table is there for them, it is there
    // for the initializers, the menus and startUp too.
    FPreInitializer pre([] { seenByPreInitializer = UTranslator::global()->translate(u"Run Test Text"); },
                        "pre", 0);
    {
        TracingApplication application;
        application.run();
    }
    EXPECT_EQ(seenByPreInitializer, u"Lauftext");
    EXPECT_STREQ(UTranslator::global()->getCurrentCode(), "de");
    // Translator, loader folders and language are shared by the program, and the fixture's
    // TearDown does not touch them, so the test puts them back itself.
    UTranslator::global()->resetForTesting();
    UTranslationLoader::setFolders("", "");
    ULanguage::instance().setLanguage(-1);
}

TEST_F(ApplicationRun, TheApplicationAnswersTheComponentLayersQuestions)
{
    TracingApplication application;
    // No call installs the hooks: making the application is enough.
    ASSERT_EQ(FApplicationHooks::current(), &application);
    Veltraxon::String folder;
    ASSERT_TRUE(FApplicationHooks::current()->getApplicationPath(folder));
    std::string contents;
    ASSERT_TRUE(Platform::getStandardFolder(Platform::kContentsFolder, contents));
    // The application's answer ends with a slash, the platform's does not.
    EXPECT_EQ(utf8Of(folder), contents + "/");
    Veltraxon::String name;
    // Asked through the static function, the name is the one given to the constructor, u"Tracing".
    FApplicationHooks::getFileName(name);
    EXPECT_EQ(utf8Of(name), "Tracing");
}

// The application object without a platform.
class ApplicationObject : public testing::Test
{
protected:
    void SetUp() override { UController::instance().resetForTesting(); }
    void TearDown() override
    {
        // The tests release their menu bar, so the controller is made to forget it before it is
        // reset.
        UController::instance().setMenuBar(nullptr);
        UController::instance().resetForTesting();
        UApplication::resetForTesting();
    }
    std::string title(UCommandMenuItem* item) { return utf8Of(item->getTitle()); }
};

TEST_F(ApplicationObject, TheDefaultMenusHoldTheFrameworksItems)
{
    UApplication application(UApplication::kNoPlatform, u"Quivra");
    UMenuBar* bar = application.createMenuBar();
    struct Item
    {
        // The number a menu selection carries as "Tag". Separators have 0 in this table, but their
        // tag is not compared.
        int32 tag;
        const char* title;
        char16 letter; // with the command key; 0: none
    };
    const Item file[] = {
        {1, "New", u'N'}, {2, "Open...", u'O'}, {3, "Close", u'W'},
        {0, "~-~", 0},    {4, "Save", u'S'},    {5, "Save As...", 0},
        {6, "Revert", 0}, {0, "~-~", 0},        {UApplication::kPreferencesTag, "Preferences...", 0},
        {7, "Quit", u'Q'}};
    const Item edit[] = {{8, "Undo", u'Z'},     {9, "Redo", u'Y'},  {0, "~-~", 0},
                         {10, "Cut", u'X'},     {11, "Copy", u'C'}, {12, "Paste", u'V'},
                         {13, "Delete", 0},     {0, "~-~", 0},      {14, "Select All", u'A'},
                         {15, "Select None", 0}};
    // The ASSERTs inside leave just this lambda, so the Edit menu is still checked when the File
    // menu fails.
    auto check = [&](UMenu* menu, const Item* items, size_t count)
    {
        ASSERT_NE(menu, nullptr);
        // The counts are compared first, so the loop cannot ask the menu for an item beyond its
        // end.
        ASSERT_EQ(menu->getItemCount(), static_cast<int32>(count));
        for (size_t i = 0; i < count; ++i)
        {
            UCommandMenuItem* item = menu->getItem(static_cast<int32>(i));
            EXPECT_EQ(title(item), items[i].title);
            if (item->isSeparator()) continue;
            EXPECT_EQ(item->getTag(), items[i].tag) << items[i].title;
            EXPECT_EQ(item->getTarget(), &application) << items[i].title;
            UKeyCode key;
            const bool hasKey = item->getKeyCode(key);
            if (items[i].letter)
            {
                ASSERT_TRUE(hasKey) << items[i].title;
                // The expected key is normalized before the comparison, so the letter is compared
                // in the form the item keeps. For example, 'N' with the command key is expected
                // for New.
                EXPECT_EQ(key, UKeyCode(items[i].letter, 0, UKeyCode::kCommand).normalized())
                    << items[i].title;
            }
            else if (items[i].tag != 13)
            {
                // An item may report no key at all or an empty one; both count as "no key".
                // Delete, tag 13, is left out because it has a key without a letter, checked
                // further down.
                EXPECT_FALSE(hasKey && !key.isEmpty()) << items[i].title;
            }
        }
    };
    check(application.getFileMenu(), file, std::size(file));
    check(application.getEditMenu(), edit, std::size(edit));
    // Index 9 is the last of the ten File rows, Quit. It is checked by name as well as by title,
    // as the name is not what the user sees.
    EXPECT_EQ(utf8Of(application.getFileMenu()->getItem(9)->getName()), "quit item");
    EXPECT_TRUE(application.getEditMenu()->hasFlag(UApplication::kEditMenuFlag));
    // Undo and Redo start disabled and carry a flag of their own.
    for (int32 tag : {8, 9})
    {
        UCommandMenuItem* item = application.getMenuItem(tag);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->hasFlag(UApplication::kUndoRedoFlag));
        EXPECT_FALSE(item->isEnabled());
    }
    UKeyCode deleteKey;
    ASSERT_TRUE(application.getMenuItem(13)->getKeyCode(deleteKey));
    EXPECT_EQ(deleteKey.virtualKey, UApplication::kDeleteKey);
    // No modifier: the key alone deletes, so it differs from the entries above that need the
    // command key.
    EXPECT_EQ(deleteKey.modifiers, 0);
    // createMenuBar hands its reference to the caller, who has to give it up.
    bar->releaseRef();
}

TEST_F(ApplicationObject, MenuItemsAreFoundByTagWithinTheirRange)
{
    UApplication application(UApplication::kNoPlatform, u"Quivra");
    EXPECT_EQ(application.getMenuItem(1), nullptr) << "no menus yet";
    UMenuBar* bar = application.createMenuBar();
    // From here on the bar is the controller's menu bar as well, as it would be in a running
    // program.
    UController::instance().setMenuBar(bar);
    for (int32 tag = 1; tag <= 15; ++tag)
    {
        UCommandMenuItem* item = application.getMenuItem(tag);
        ASSERT_NE(item, nullptr) << tag;
        EXPECT_EQ(item->getTag(), tag);
    }
    // Values on both sides of the range have to give null, the negative one included. 16 is in
    // neither loop.
    for (int32 tag : {0, 17, -1, 18})
        EXPECT_EQ(application.getMenuItem(tag), nullptr) << tag;
    bar->releaseRef();
}

// Refuses to quit unless told otherwise and counts how often it was asked, so a test can tell
// "refused" from "not asked". It also keeps the last path it was given to open.
class QuitRefusing : public UApplication
{
public:
    QuitRefusing() : UApplication(kNoPlatform, u"Refusing") {}
    bool canQuit() override
    {
        ++asked;
        return quits;
    }
    bool openDocument(const FNPath& path, CmObject*) override
    {
        path.toNative(opened);
        return true;
    }
    bool quits = false;
    int asked = 0;
    std::string opened;
};

TEST_F(ApplicationObject, QuitFromTheMenuRequestsTheQuitAndLeavesTheQuestionToTheMainLoop)
{
    for (bool quits : {false, true})
    {
        UController::instance().setQuitRequested(false);
        // A new object for each value, so its count starts at 0.
        QuitRefusing application;
        application.quits = quits;
        FMessage select("MenuSelect");
        select.setInt("Tag", UApplication::kQuitTag);
        // True means the message was handled. It is true for both values of `quits`, since canQuit
        // is not consulted here.
        EXPECT_TRUE(application.notify(select));
        EXPECT_TRUE(UController::instance().isQuitRequested()) << quits;
        EXPECT_EQ(application.asked, 0) << "the main loop's negotiation asks, once";
    }
    UController::instance().setQuitRequested(false);
    QuitRefusing application;
    FMessage other("MenuSelect");
    // Tag 3 is Close. The plain application does not handle it, so notify returns false.
    other.setInt("Tag", 3);
    EXPECT_FALSE(application.notify(other)) << "File items belong to the document application";
    FMessage can("MenuCanSelect");
    // The same tag as a question: Quit can be selected although this application would refuse when
    // asked.
    can.setInt("Tag", 7);
    EXPECT_TRUE(application.notify(can));
}

TEST_F(ApplicationObject, TheWindowLayerAsksTheApplicationThatLivesNow)
{
    // Kept for the last check, so the test does not depend on whether an application was current
    // before.
    IGuiApplication* const before = IGuiApplication::current();
    {
        QuitRefusing outer;
        EXPECT_EQ(IGuiApplication::current(), &outer);
        const FSeam* seam = FSeam::find("IGuiApplication::setCurrent");
        ASSERT_NE(seam, nullptr);
        EXPECT_TRUE(seam->isInstalled());
        {
            // A second application takes the place of the first while it lives and gives it back
            // in its destructor, like a stack.
            UApplication inner(UApplication::kNoPlatform, u"Inner");
            EXPECT_EQ(IGuiApplication::current(), &inner);
            EXPECT_EQ(IGuiApplication::current()->getCommandTarget(), &inner);
        }
        EXPECT_EQ(IGuiApplication::current(), &outer) << "the one before comes back";
        // A quit asked by the window layer only requests it: the main loop's
        // negotiation asks the application, once.
        for (bool quits : {false, true})
        {
            UController::instance().setQuitRequested(false);
            outer.quits = quits;
            // True even when the application would refuse, because the answer tells that the
            // request was made, not that the program will end.
            EXPECT_TRUE(UCarbonEventHandler::requestQuit());
            EXPECT_TRUE(UController::instance().isQuitRequested());
        }
        // The count covers both passes, as the same object served them.
        EXPECT_EQ(outer.asked, 0);
        UController::instance().setQuitRequested(false);
    }
    EXPECT_EQ(IGuiApplication::current(), before);
}

// The application stands for the thread that made it: the GUI thread asks for
// its thread record and gets the application's, named "GUI" and started,
// while other threads get none; the record goes with the application.
TEST_F(ApplicationObject, TheGuiThreadsRecordLivesWithTheApplication)
{
    // Null when the test's thread has no record yet. The checks below allow for one that exists
    // already.
    Veltraxon::FThread* const before = Veltraxon::FThread::getCurrent();
    {
        UApplication application(UApplication::kNoPlatform, u"Threads");
        const FGUIThread* record = application.getGUIThread();
        ASSERT_NE(record, nullptr);
        // An existing record stays in its place, so the application's own is expected as the
        // current one just when there was none.
        if (!before) EXPECT_EQ(Veltraxon::FThread::getCurrent(), record);
        EXPECT_STREQ(record->getName(), "GUI");
        EXPECT_TRUE(record->isStarted());
        EXPECT_EQ(record->getHandle(), Platform::Thread::currentHandle());
        // An address that is not read through, just a start value other than null: finding null
        // afterwards proves that the other thread really stored its answer.
        Veltraxon::FThread* elsewhere = reinterpret_cast<Veltraxon::FThread*>(1);
        std::thread other([&] { elsewhere = Veltraxon::FThread::getCurrent(); });
        // Joined before `elsewhere` is read, since both threads use it.
        other.join();
        EXPECT_EQ(elsewhere, nullptr);
    }
    EXPECT_EQ(Veltraxon::FThread::getCurrent(), before);
}

TEST_F(ApplicationObject, ASecondStartOpensTheQuotedPathWithoutItsQuotes)
{
    QuitRefusing application;
    FMessage message("AppStartedTwice");
    // Two spaces before the opening quote and one after the closing quote have to go, while the
    // spaces inside, in "My Songs" and "take one", must stay.
    auto* line = new CmString(u"  \"/home/me/My Songs/take one.qvp\" ");
    message.setObject("CommandLine", line, 1);
    EXPECT_TRUE(application.notify(message));
    EXPECT_EQ(application.opened, "/home/me/My Songs/take one.qvp");
}

TEST_F(ApplicationObject, OpenDocumentsNeedsAPathInTheList)
{
    QuitRefusing application;
    CmObject notAPath;
    // Its text looks like a path, but the type decides: a string in the list is not opened.
    CmString alsoNot(u"/x");
    EXPECT_FALSE(application.openDocuments({}));
    EXPECT_FALSE(application.openDocuments({&notAPath, &alsoNot}));
    FNPath path = FNPath::fromNative("/tmp/a.qvp", FPath::kFile);
    // The object in front is skipped, not taken as a failure, so a single path anywhere in the
    // list can be enough.
    EXPECT_TRUE(application.openDocuments({&notAPath, &path}));
    EXPECT_EQ(application.opened, "/tmp/a.qvp");
}

// Gives the same time on each call, so two stamps taken in a row fall into one millisecond.
int64 frozenClock()
{
    return 5'000'123;
}

TEST_F(ApplicationObject, UniqueTimeStampsIncreaseWithinOneMillisecond)
{
    const UController::Clock before = UController::setClock(frozenClock);
    const uint32 first = UApplication::getUniqueTimeStamp();
    const uint32 second = UApplication::getUniqueTimeStamp();
    // The earlier clock is put back before the check, so a failure does not leave the frozen one
    // behind.
    UController::setClock(before);
    // The clock did not move, so the difference of 1 comes from the function itself.
    EXPECT_EQ(second, first + 1);
}

TEST_F(ApplicationObject, TheNameAndSettingsFolderNameFallBack)
{
    // Made without a name, so both the application's name and the settings folder's name use the
    // word "Application".
    UApplication unnamed;
    EXPECT_EQ(utf8Of(unnamed.getName()), "Application");
    Veltraxon::String folder;
    UApplication::getSettingsFolderName(folder);
    EXPECT_EQ(utf8Of(folder), "Application");
    // A name set explicitly wins over the fallback. Setter and getter are static, so neither needs
    // the object.
    UApplication::setSettingsFolderName(Veltraxon::String("Quivra 1"));
    UApplication::getSettingsFolderName(folder);
    EXPECT_EQ(utf8Of(folder), "Quivra 1");
}

} // namespace
