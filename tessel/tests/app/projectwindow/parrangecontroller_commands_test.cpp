// The project window controller's messages and commands on a project of its
// own, without a window: what each answers when asked and when performed,
// and what it leaves changed (the lower-zone page, the switches, the
// project, the links opened, the alerts shown).

#include "app/projectwindow/parrangecontroller.h"
#include "midi/pvirtualkeyboardcontroller.h"

#include "tessel/tests/app/project/arrangementtesting.h"

#include "app/projectwindow/parrangemenus.h"
#include "app/projectwindow/parrangeweblinks.h"
#include "app/ptesselapplication.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ulinkhelper.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/presets/gurlcollection.h"
#include "gui/values/uvaluecontainer.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "model/contexts/mcontext.h"
#include "audio/pool/ppool.h"
#include "model/project/ptracklist.h"
#include "platform/display/display.h"
#include "storage/xml/fxmlarchive.h"
#include "transport/time/ttime.h"
#include "transportdevices/transportdevice.h"

#include "base/strings/utf8text.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/root/mproject.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using ArrangementTesting::alertAnswers;
using ArrangementTesting::shownAlerts;

// A null path and a path that toNative refuses both come back as an empty string. The runners
// below can therefore store the result without a check, and a comparison with a real folder then
// simply fails.
std::string nativeOfPath(FNPath* path)
{
    std::string native;
    return path && path->toNative(native) ? native : std::string();
}

// The list is a static behind a function because the link opener is a plain function pointer and
// can carry no state of its own. It outlives each test, so SetUp empties it.
std::vector<std::string>& commandsOpened()
{
    static std::vector<std::string> opened;
    return opened;
}

// Takes the place of the real opener while a test runs: it notes the address and reports success,
// so no browser is started.
bool commandsRecordOpened(const std::string& uri)
{
    commandsOpened().push_back(uri);
    return true;
}

// The "Interpret" commands a window's controller is given: category, name
// and the action's "Name".
class CommandsHeard : public CmObject
{
public:
    // Takes performed commands and nothing else: a "CanInterpret" question, or a message without
    // an action, returns false and is not recorded. A recorded command is answered with 1, which
    // the sender gets back from GCommandManager::ask.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action) return false;
        // An action without a "Name" is still recorded, with an empty third part, as in
        // "AddTrack/MIDI/".
        const char16* name = action->getString("Name");
        commands.push_back(utf8Of(Veltraxon::String(action->getCategory())) + "/" +
                           utf8Of(Veltraxon::String(action->getName())) + "/" +
                           utf8Of(Veltraxon::String(name ? name : u"")));
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> commands;
};

// Runs `body` with the program's application made and current, in a child
// process: a made application's end closes the defaults pool for the rest of
// the process. The child's failures fail the test.
template <typename Body>
void withApplicationInChild(Body body)
{
    // This runs in the child and ends in _Exit, so it does not return to the code after
    // EXPECT_EXIT. Its locals, the display among them, stay alive as long as the application that
    // uses them.
    const auto inChild = [&body]
    {
        // The home and the two XDG folders are redirected before the application is made, so
        // whatever it looks up there while starting is in the temporary folder and not in the
        // user's own.
        QuivraTesting::TempFolder home{"arrangecommands"};
        QuivraTesting::ScopedEnvironment environment;
        environment.redirect(home.get().string(), {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        Platform::HeadlessDisplay display;
        UPlatformDisplay::set(&display);
        if (!FNFileSystem::instance()) new FNFileSystem;
        // The current application from here on; the child never ends it.
        body(*new PTesselApplication);
        // Test results recorded in the child stay in the child's memory. The parent sees its exit
        // code and its error output, so each failed part is printed there as file:line: message,
        // and EXPECT_EXIT shows that text when the code is not 0.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const testing::TestResult* result = test ? test->result() : nullptr;
        for (int i = 0; result && i < result->total_part_count(); ++i)
            if (const testing::TestPartResult& part = result->GetTestPartResult(i); part.failed())
                std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?",
                             part.line_number(), part.message());
        // _Exit runs no destructors of static objects and no atexit handlers, so the application
        // is not taken down. An ASSERT that fails inside body leaves body alone, so control still
        // gets here and the failure turns into exit code 1.
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
    };
    // With the "threadsafe" style the test binary is started again and runs this test from its
    // beginning, SetUp included, up to the EXPECT_EXIT. The body therefore works on the child's
    // own fixture, and nothing it changes is seen in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(inChild(), testing::ExitedWithCode(0), "");
}

// Gives each test a new project with no path, an edit context on its root and a controller on that
// context. Messages go straight to the controller, so its return values can be checked without a
// window. The answers the tests rely on are 1 for handled or available, 0 for left to others, -1
// for refused and 2 for handled and passed on.
class ArrangeCommandsTest : public ArrangementTesting::ArrangementTest
{
protected:
    // The order follows construction: the context needs the document's root and the controller
    // needs the context. The opener is replaced last and the former one kept for TearDown.
    void SetUp() override
    {
        ArrangementTesting::ArrangementTest::SetUp();
        document = new PArrangement(nullptr);
        context = new MEditContext(document->getRoot());
        controller = new PArrangeController(context);
        commandsOpened().clear();
        previousOpener = ULinkHelper::setOpener(&commandsRecordOpened);
    }
    // Undoes SetUp in reverse, the controller before the context and the context before the
    // document they were built on. The web links are shared by the whole process, so links loaded
    // by one test are dropped here and do not reach the next. The reference on document is the
    // fixture's own and is released even when a test has moved the controller to another project.
    void TearDown() override
    {
        ULinkHelper::setOpener(previousOpener);
        ArrangeWebLinks::releaseAll();
        controller->releaseRef();
        context->releaseRef();
        document->releaseRef();
        ArrangementTesting::ArrangementTest::TearDown();
    }

    // Sends the same action either as a question ("CanInterpret") or as an order ("Interpret"), so
    // a test can compare the two answers. The action and the message live on the stack here, so
    // they are valid for the length of the call and no longer.
    int32 command(const char8* category, const char8* name, bool asking)
    {
        GAction action(category, name);
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", &action, 0);
        return GCommandManager::ask(controller, message);
    }
    int32 send(FMessage& message) { return GCommandManager::ask(controller, message); }
    int32 send(const char8* name)
    {
        FMessage message(name);
        return send(message);
    }
    // Reads a switch by its name from the controller's value container, so the tests see the state
    // itself and need no control that displays it.
    int32 value(const char8* name) { return controller->getValues()->getIntValueOf(name); }
    void setValue(const char8* name, int32 number) { controller->getValues()->setIntValueOf(name, number); }

    PArrangement* document = nullptr;
    MEditContext* context = nullptr;
    PArrangeController* controller = nullptr;
    ULinkHelper::Opener previousOpener = nullptr;
};

} // namespace

// Checks each command twice: the question must leave "multiZoneSelect" alone and the order must
// set it to the page listed in the table.
TEST_F(ArrangeCommandsTest, ThePageCommandsAskedLeaveThePageAndPerformedSelectIt)
{
    struct Case
    {
        const char8* category;
        const char8* name;
        int32 page;
    };
    // "Edit/Open" leads to page 3, the same page as "Show Editor", so two different commands share
    // one result.
    const Case cases[] = {{"Project", "Show Mixer", 0},
                          {"Project", "Show Inspector", 1},
                          {"Project", "Show Media", 2},
                          {"Project", "Show Editor", 3},
                          {"Project", "Show Playorder", 4},
                          {"Project", "Show Configuration", 5},
                          {"Edit", "Open", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts on a page other than the expected one, or a command that did nothing would pass.
        // For page 3 the start is 4; for page 5 the remainder wraps it to 0, which stays within
        // the six pages.
        const int32 other = (c.page + 1) % 6;
        setValue("multiZoneSelect", other);
        EXPECT_EQ(command(c.category, c.name, true), 1);
        EXPECT_EQ(value("multiZoneSelect"), other) << "asking changes nothing";
        EXPECT_EQ(command(c.category, c.name, false), 1);
        EXPECT_EQ(value("multiZoneSelect"), c.page);
    }
    // Page 0 is set first so that the 1 read afterwards can come from nothing but the double
    // click.
    setValue("multiZoneSelect", 0);
    EXPECT_EQ(send("TrackDoubleClick"), 1);
    EXPECT_EQ(value("multiZoneSelect"), 1) << "a double click on a track shows the inspector";
}

TEST_F(ArrangeCommandsTest, TheSwitchCommandsToggleTheirValues)
{
    struct Case
    {
        const char8* name;
        const char8* value;
    };
    const Case cases[] = {{"Show Edit Zone", "showEditZone"},
                          {"Show/Hide Tuner", "pilotDisplayTuner"},
                          {"Show/Hide Virtual Keyboard", "pilotDisplayKeyboard"},
                          {"Show/Hide Track Icons", "showImages"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The starting state is read and not assumed, so the test holds whichever default a switch
        // has. From 0 the two orders give 1 and then 0; from 1 they give 0 and then 1. Either way
        // the case ends where it began, and the next one starts from an undisturbed window.
        const int32 before = value(c.value);
        EXPECT_EQ(command("Project", c.name, true), 1);
        EXPECT_EQ(value(c.value), before);
        EXPECT_EQ(command("Project", c.name, false), 1);
        EXPECT_EQ(value(c.value), before ? 0 : 1);
        EXPECT_EQ(command("Project", c.name, false), 1);
        EXPECT_EQ(value(c.value), before);
    }
    // Without a remote page there is nothing to switch, and still 1.
    EXPECT_EQ(command("Project", "Show/Hide Remote Setup", true), 1);
    // Question and order both get 1 here, so this answer alone does not show that anything was
    // switched.
    EXPECT_EQ(command("Project", "Show/Hide Remote Setup", false), 1);
}

TEST_F(ArrangeCommandsTest, ShowHideVirtualKeyboardSwitchesTheKeyboardOnAndOff)
{
    // Made when first switched on, not before.
    EXPECT_EQ(controller->getVirtualKeyboardController(), nullptr);
    // Sends the order and checks its answer, so each step below proves both that the command was
    // taken and, in the line after it, what it did to the keyboard.
    const auto toggle = [&](const char8* name)
    {
        EXPECT_EQ(command("Project", name, false), 1);
    };
    toggle("Show/Hide Virtual Keyboard");
    // The pointer is fetched once and used after every later switch. The test thus relies on the
    // controller keeping the same keyboard object when the display is switched off, rather than
    // making a new one each time.
    PVirtualKeyboardController* keyboard = controller->getVirtualKeyboardController();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->isActive());
    // Another pilot display takes the keys back.
    toggle("Show/Hide Tuner");
    // The tuner's command alone turned the keyboard off, so the next keyboard command has to turn
    // it on again. Were the keyboard's switch still on, that command would turn it off and the
    // check after it would fail.
    EXPECT_FALSE(keyboard->isActive());
    toggle("Show/Hide Virtual Keyboard");
    EXPECT_TRUE(keyboard->isActive());
    toggle("Show/Hide Virtual Keyboard");
    EXPECT_FALSE(keyboard->isActive());
}

TEST_F(ArrangeCommandsTest, ToggleAutomationModeCyclesOffShownEditableAndOffAgain)
{
    // Each pair is showAutomation and editAutomation after one more order. From both off, the
    // first order gives 1/0, the second 1/1 and the third 0/0. The fourth gives 1/0 again, which
    // proves the cycle restarts and leaves a mixed state for the question below to keep unchanged.
    const std::pair<int32, int32> states[] = {{1, 0}, {1, 1}, {0, 0}, {1, 0}};
    for (const auto& [shown, editable] : states)
    {
        EXPECT_EQ(command("Project", "Toggle Automation Mode", false), 1) << "the window answers for it";
        EXPECT_EQ(value("showAutomation"), shown);
        EXPECT_EQ(value("editAutomation"), editable);
    }
    // Asked, the editors answer (none here: the window's own 1); nothing
    // switches.
    EXPECT_EQ(command("Project", "Toggle Automation Mode", true), 1);
    EXPECT_EQ(value("showAutomation"), 1);
    EXPECT_EQ(value("editAutomation"), 0);
}

TEST_F(ArrangeCommandsTest, MessagesByNameAnswerAsTheWindowDoes)
{
    EXPECT_EQ(send("RightMouseClick"), 0) << "left to the clicked view's context menu";
    // The logo is switched on first so that its going off can be seen as the work of "Before
    // Open".
    setValue("pilotDisplayLogo", 1);
    EXPECT_EQ(send("Before Open"), 2) << "handled and passed on";
    EXPECT_EQ(value("pilotDisplayLogo"), 0);

    // "ModelCompare" tells whether the model in the message is the one this controller shows: 1
    // for the fixture's project, 0 for any other, even one just as empty.
    FMessage same("ModelCompare");
    same.setObject("Model", document, 0);
    EXPECT_EQ(send(same), 1);
    auto* other = new PArrangement(nullptr);
    FMessage different("ModelCompare");
    different.setObject("Model", other, 0);
    EXPECT_EQ(send(different), 0);

    // "Record Snap" needs the time it snaps.
    FMessage noTime("Record Snap");
    // The mode is given and the time left out, so the -1 can be put down to the missing time. The
    // second message differs in that one point and is answered with 1.
    noTime.setInt("Mode", 1);
    EXPECT_EQ(send(noTime), -1);
    TTime time;
    FMessage withTime("Record Snap");
    withTime.setInt("Mode", 1);
    withTime.setObject("Time", &time, 0);
    EXPECT_EQ(send(withTime), 1);

    // Commands without their action are refused.
    EXPECT_EQ(send("Interpret"), -1);
    EXPECT_EQ(send("CanInterpret"), -1);

    // "Set Project" takes only a project document.
    FMessage missing("Set Project");
    EXPECT_EQ(send(missing), -1);
    FMessage wrong("Set Project");
    // The controller itself serves as an object of the wrong type. It is refused with the same -1
    // as a message with no object at all, and the check after it shows that neither attempt
    // replaced the project.
    wrong.setObject("Project", controller, 0);
    EXPECT_EQ(send(wrong), -1);
    EXPECT_EQ(controller->getDocument(), document) << "the window still shows its project";
    other->releaseRef();
}

TEST_F(ArrangeCommandsTest, ImportMidiFileAnsweredCreateIsLeftToTheOthersAndCancelRefuses)
{
    MRoot* root = document->getRoot();
    // Counts the project's tracks afresh on each call. The list's ownership is turned off because
    // the tracks belong to the project, and the list goes out of scope at the end of every call.
    auto countTracks = [root]
    {
        CmLinkedList tracks;
        tracks.ownership = 0;
        root->collectTracks(tracks, true, true);
        return tracks.count();
    };
    const int32 tracks = countTracks();
    EXPECT_EQ(command("File", "Import MIDI File", true), 1);
    EXPECT_TRUE(shownAlerts().empty()) << "asking asks the user nothing";

    // The alert answers are button numbers: 1 is "Create", 2 is "No", 3 is "Cancel", and 0 stands
    // for closing the question without a button.
    alertAnswers() = {1};
    EXPECT_EQ(command("File", "Import MIDI File", false), 0) << "Create: not handled by the window";
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts()[0].text, u"Do you want to create a new project?");
    EXPECT_EQ(shownAlerts()[0].button1, u"Create");
    EXPECT_EQ(shownAlerts()[0].button2, u"No");
    EXPECT_EQ(shownAlerts()[0].button3, u"Cancel");
    for (int32 answer : {3, 0})
    {
        alertAnswers() = {answer};
        EXPECT_EQ(command("File", "Import MIDI File", false), -1) << "Cancel or closing the question";
    }
    // The three orders above must leave no trace: neither a track nor the modified mark, which
    // would bring up the save question later.
    EXPECT_EQ(countTracks(), tracks);
    EXPECT_FALSE(document->isModified());
}

// The open dialog starts in the folder the MIDI files were last chosen from,
// not in the one above it.
TEST_F(ArrangeCommandsTest, ImportMidiFileStartsInTheFolderLastChosen)
{
    QuivraTesting::TempFolder folder;
    std::filesystem::create_directories(folder.at("songs/live"));
    // Stores the folder under the name "MIDI Files", where the import looks for its starting
    // point. Marking it as a folder matters: the dialog must open in "songs/live" itself and not
    // in "songs".
    FNPath::fromNative(folder.at("songs/live"), FPath::kFolder).setDefaultPath("MIDI Files");
    // The runners are lambdas without captures, so they hand their result over through a static.
    // It is cleared first: an empty string then means no dialog ran, while "none" means one ran
    // without a start folder.
    static std::string started;
    started.clear();
    // This runner notes the start folder and adds no path to the answer, which counts as a
    // cancelled dialog.
    const UFileSelector::Runner before =
        UFileSelector::setRunner([](const UFileSelector::Request& request, UFileSelector::Answer&)
                                 { started = request.startFolder ? nativeOfPath(request.startFolder) : "none"; });
    // Button 2, "No", keeps the current project and lets the command go on to the file dialog.
    alertAnswers() = {2};
    EXPECT_EQ(command("File", "Import MIDI File", false), -1) << "no file chosen";
    std::error_code error;
    // equivalent compares the folders on disk and not their spelling, so a symbolic link in the
    // temporary path does no harm. Given an error code, it returns false for a missing path and
    // does not throw.
    EXPECT_TRUE(std::filesystem::equivalent(started, folder.at("songs/live"), error)) << started;

    // A file chosen elsewhere: the next dialog starts beside it.
    std::filesystem::create_directories(folder.at("other"));
    UFileSelector::setRunner(
        [](const UFileSelector::Request& request, UFileSelector::Answer& answer)
        {
            started = request.startFolder ? nativeOfPath(request.startFolder) : "none";
            // Steps up twice from the start folder, from "songs/live" to "songs" and then to the
            // temporary folder, and goes from there to "other/not.mid". That file does not exist,
            // so the import fails, yet the folder it was chosen from has to be remembered.
            const std::string chosen = std::filesystem::path(started).parent_path().parent_path() / "other/not.mid";
            answer.paths.add(new FNPath(FNPath::fromNative(chosen, FPath::kFile)));
        });
    alertAnswers() = {2};
    EXPECT_EQ(command("File", "Import MIDI File", false), -1) << "the file cannot be read";
    // The third dialog chooses nothing again. It is run for the start folder it is given, which
    // must now be "other".
    UFileSelector::setRunner(
        [](const UFileSelector::Request& request, UFileSelector::Answer&)
        { started = request.startFolder ? nativeOfPath(request.startFolder) : "none"; });
    alertAnswers() = {2};
    EXPECT_EQ(command("File", "Import MIDI File", false), -1);
    // The runner is shared by the whole process, so the former one goes back before the last
    // check.
    UFileSelector::setRunner(before);
    EXPECT_TRUE(std::filesystem::equivalent(started, folder.at("other"), error)) << started;
}

TEST_F(ArrangeCommandsTest, ExportMidiFileWithoutAMidiTrackIsRefusedWithOneAlert)
{
    EXPECT_EQ(command("File", "Export MIDI File", true), -1);
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_EQ(command("File", "Export MIDI File", false), -1);
    // Asserted and not merely expected, because the next line reads the first entry. The count of
    // one also shows that the question above added no alert.
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts()[0].text, u"This project contains no MIDI track!");
}

// Tells apart two ways of not running: -1 for a command that is the window's but cannot run now,
// and 0 for one the window leaves to others. A question answered with 1 is no promise, as
// "Mixdown" shows by refusing the order that follows.
TEST_F(ArrangeCommandsTest, FileCommandsThatNeedWhatIsMissingAreRefused)
{
    // An untitled project has no path to save a new version beside.
    EXPECT_EQ(command("File", "Save As", true), -1);
    EXPECT_EQ(command("File", "Save As", false), -1);
    // Nor a saved file to go back to: nothing is asked.
    EXPECT_EQ(command("File", "Revert", true), -1);
    EXPECT_EQ(command("File", "Revert", false), -1);
    EXPECT_TRUE(shownAlerts().empty());
    // Without a mixer the export does not run; asked it is there.
    EXPECT_EQ(command("File", "Mixdown", true), 1);
    EXPECT_EQ(command("File", "Mixdown", false), -1);
    // No other application to export to on this system.
    EXPECT_EQ(command("File", "Export to Music Library", true), 0);
    for (const char8* name :
         {"New Project", "Save Project", "Open Project", "Help", "About", "Import Audiofile"})
        EXPECT_EQ(command("File", name, true), 1) << name;
    // Without an audio device no track is added, and none is selected to remove.
    for (auto [category, name] :
         {std::pair{"Project", "Add Track"}, std::pair{"Project", "Remove Track"},
          std::pair{"AddTrack", "Default"}, std::pair{"AddTrack", "From Track Presets"}})
        EXPECT_EQ(command(category, name, true), -1) << name;
    // Not the window's: the others answer.
    EXPECT_EQ(command("File", "Preferences", true), 0);
    EXPECT_EQ(command("Edit", "Cut", true), 0);
    EXPECT_EQ(command("Project", "Setup", true), 1);
    EXPECT_EQ(command("Transport", "Goto End", true), 1);
}

// The project logical editor's command runs the current preset when it is a
// project preset; a MIDI preset, or none, is refused.
TEST_F(ArrangeCommandsTest, TheProjectLogicalEditorRunsOnlyAProjectPreset)
{
    LogicalSettings* settings = LogicalSettings::instance();
    // The settings object is shared by the whole process, so the current preset is cleared at the
    // start, to test the case without one, and again at the end.
    settings->setCurrentPreset(nullptr);
    EXPECT_EQ(command("Edit", "Process Project Logical Editor", true), -1);
    EXPECT_EQ(command("Edit", "Process Project Logical Editor", false), -1);
    // A preset is now present but is a MIDI one, so the refusal shows that the command looks at
    // the kind of preset and not just at whether there is one.
    settings->setCurrentPreset(new logicalPreset(u"( Type is 144 )", u"Value1 add 12", logicalPreset::kTransform, 0));
    EXPECT_EQ(command("Edit", "Process Project Logical Editor", true), -1);
    // Called with true, this makes a project preset the current one, and the same command is then
    // accepted both asked and performed.
    settings->setDefaultPreset(true);
    EXPECT_EQ(command("Edit", "Process Project Logical Editor", true), 1);
    EXPECT_EQ(command("Edit", "Process Project Logical Editor", false), 1);
    settings->setCurrentPreset(nullptr);
}

// The project set-up changes the rates the recording runs at: while the
// transport records it is refused, asked or performed, and no dialog opens.
TEST_F(ArrangeCommandsTest, ProjectSetupIsRefusedWhileTheTransportRecords)
{
    // The transport is found through a shared instance, so the test puts in one of its own and
    // keeps the former to put back.
    TransportDevice* previous = TransportDevice::getInstance();
    auto* transport = new TransportDevice;
    TransportDevice::setInstance(transport);
    static std::vector<std::string> dialogsRun;
    dialogsRun.clear();
    // Notes the class of each dialog and returns at once, so no dialog waits for a user. The list
    // is static because the lambda has no captures.
    UModalDialog::Runner previousRunner = UModalDialog::setRunner(
        [](UModalDialog& dialog)
        {
            dialogsRun.push_back(dialog.className());
            return 0;
        });
    // The value with this tag starts and stops the recording; the two isRecording checks confirm
    // that setting it to 1 and to 0 has taken effect before the commands are tried.
    UValue* record = transport->findValueByTag(4019);
    ASSERT_NE(record, nullptr);
    record->setValueAndUpdate(1);
    ASSERT_TRUE(transport->isRecording());

    EXPECT_EQ(command("Project", "Setup", true), -1);
    EXPECT_EQ(command("Project", "Setup", false), -1);
    EXPECT_TRUE(dialogsRun.empty());

    // Once the recording ends the dialog is there again, and runs.
    record->setValueAndUpdate(0);
    ASSERT_FALSE(transport->isRecording());
    EXPECT_EQ(command("Project", "Setup", true), 1);
    EXPECT_TRUE(dialogsRun.empty()) << "asked, nothing opens";
    // The runner returned 0 from the dialog, yet the command answers 1: the answer says the
    // command was handled, not how the dialog ended.
    EXPECT_EQ(command("Project", "Setup", false), 1);
    EXPECT_EQ(dialogsRun, std::vector<std::string>{"PArrangeSetupDialog"});

    UModalDialog::setRunner(previousRunner);
    // The former transport is put back before the test's own is released, so the shared instance
    // does not point to a released object in between.
    TransportDevice::setInstance(previous);
    transport->releaseRef();
}

TEST_F(ArrangeCommandsTest, MediaAndZoomCommandsGoToThePoolAndTheMainTrackList)
{
    PPool* pool = PPool::of(document->getRoot());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(command("Media", "Import Medium", true), -1) << "the pool has no window to import into";
    EXPECT_EQ(command("Media", "Import from Audio CD", true), 1);
    EXPECT_TRUE(pool->getMediaCommands().empty()) << "asked, the second is the window's";
    // "Import Medium" runs the pool's dialog (cancelled here); the other is
    // not the pool's yet.
    static std::vector<std::u16string> dialogs;
    dialogs.clear();
    // Notes the prompt and chooses nothing. The order still answers 1, so cancelling the dialog
    // does not count as a refusal.
    const UFileSelector::Runner runnerBefore =
        UFileSelector::setRunner([](const UFileSelector::Request& request, UFileSelector::Answer&)
                                 { dialogs.push_back(request.prompt ? request.prompt : u""); });
    EXPECT_EQ(command("Media", "Import Medium", false), 1);
    EXPECT_EQ(dialogs, std::vector<std::u16string>{u"Import Medium"});
    EXPECT_EQ(command("Media", "Import from Audio CD", false), 0) << "the pool does not take it yet";
    UFileSelector::setRunner(runnerBefore);
    // One entry for two orders: "Import Medium" went to the dialog and left nothing here, while
    // the audio CD command was handed to the pool and noted, although the pool answered 0.
    ASSERT_EQ(pool->getMediaCommands().size(), 1u);
    EXPECT_EQ(pool->getMediaCommands()[0], "Import from Audio CD");

    PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
    ASSERT_NE(list, nullptr);
    // The list's command handler hears it.
    static PTrackList* heardBy = nullptr;
    const PTrackList::CommandHandler before = PTrackList::getCommandHandler();
    // The handler's 0 comes back as the answer to the zoom command, and heardBy shows which list
    // was asked. Comparing it with the main track list rules out that another list received the
    // command.
    PTrackList::setCommandHandler(
        [](PTrackList& heard, FMessage&) -> int32
        {
            heardBy = &heard;
            return 0;
        });
    EXPECT_EQ(command("Zoom", "Zoom Full", false), 0);
    PTrackList::setCommandHandler(before);
    EXPECT_EQ(heardBy, list);
}

TEST_F(ArrangeCommandsTest, LinkAndCreditsCommandsOpenOnlyWebAddresses)
{
    // Builds a link list with one web address and one file address, writes it as XML and loads it
    // the way ArrangeWebLinks reads its links, so the commands are tested against links that came
    // through loading.
    auto* list = new FAttributes;
    for (auto [name, address] : {std::pair{u"home", u"https://example.org/home"},
                                 std::pair{u"notes", u"file:///usr/share/applications/xterm.desktop"}})
    {
        auto* url = new FUrl(address);
        list->addListObject("Entries", new GUrlEntry(url, name, nullptr, name), true);
        url->releaseRef();
    }
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeDocument(ArrangeWebLinks::kListName, *list));
    }
    list->releaseRef();
    // Writing leaves the position at the end of the stream; without going back to the start,
    // loading would find nothing.
    stream.rewind();
    ASSERT_TRUE(ArrangeWebLinks::loadLinks(&stream));

    EXPECT_EQ(command("Urls", "home", true), 1);
    EXPECT_TRUE(commandsOpened().empty());
    EXPECT_EQ(command("Urls", "home", false), 1);
    ASSERT_EQ(commandsOpened().size(), 1u);
    // A listed link has been through FUrl and is opened with its port written out, 443 for https.
    // The credits address at the end is opened exactly as it was given.
    EXPECT_EQ(commandsOpened()[0], "https://example.org:443/home");

    commandsOpened().clear();
    // Four orders that must open nothing: a listed file address, a name that is not in the list, a
    // file address given directly and an empty one. All answer 1, so the list of opened addresses
    // is the one place where the difference shows.
    EXPECT_EQ(command("Urls", "notes", false), 1) << "nothing opens, the answer stays";
    EXPECT_EQ(command("Urls", "missing", false), 1);
    EXPECT_EQ(command(ArrangeMenus::kCreditsCategory, "file:///bin/sh", false), 1);
    EXPECT_EQ(command(ArrangeMenus::kCreditsCategory, "", false), 1);
    EXPECT_TRUE(commandsOpened().empty());
    // For a credits command the name of the action is the address itself, so no entry in the link
    // list is needed.
    EXPECT_EQ(command(ArrangeMenus::kCreditsCategory, "https://zlib.net/", true), 1);
    EXPECT_TRUE(commandsOpened().empty());
    EXPECT_EQ(command(ArrangeMenus::kCreditsCategory, "https://zlib.net/", false), 1);
    ASSERT_EQ(commandsOpened().size(), 1u);
    EXPECT_EQ(commandsOpened()[0], "https://zlib.net/");
}

TEST_F(ArrangeCommandsTest, TheKeyTableIsTheWindowsAndRegistersWithTheLockSetBack)
{
    // Starts at 0 so that the count checked below must have been set by the call.
    int32 count = 0;
    const GCommandEntry* table = PArrangeController::getKeyCommands(count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, PArrangeController::kKeyCommandCount);
    GCommandManager& manager = GCommandManager::instance();
    // The manager is locked beforehand to show two things: the table's commands are registered all
    // the same, and the lock is on again afterwards. It is then unlocked by hand because the
    // manager is shared with the other tests.
    manager.setLocked(true);
    PArrangeController::registerKeyCommands();
    EXPECT_TRUE(manager.isLocked());
    manager.setLocked(false);
    for (int32 i = 0; i < count; ++i)
        EXPECT_NE(manager.findCommand(table[i].category, table[i].name), nullptr) << i;
}

TEST_F(ArrangeCommandsTest, SetProjectSwitchesOnlyWhenTheSaveQuestionAgrees)
{
    auto* second = new PArrangement(nullptr);
    FMessage first("Set Project");
    first.setObject("Project", second, 0);
    EXPECT_EQ(send(first), 1);
    EXPECT_EQ(controller->getDocument(), second);
    EXPECT_TRUE(shownAlerts().empty()) << "an unchanged project closes without a question";

    // The modified mark is what brings up the save question: the same message for the unchanged
    // project above asked nothing.
    second->setModified(true);
    auto* third = new PArrangement(nullptr);
    alertAnswers() = {3};
    // This message is sent twice, first with the question cancelled and then with "Don't Save", so
    // the different outcomes come from the user's answer alone.
    FMessage refused("Set Project");
    refused.setObject("Project", third, 0);
    EXPECT_EQ(send(refused), -1) << "Cancel: the sender keeps the project";
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts()[0].text, u"Do you want to save this project?");
    EXPECT_EQ(controller->getDocument(), second);
    EXPECT_TRUE(second->isModified());

    // "Don't Save": the changes go and the window takes the project.
    alertAnswers() = {2};
    EXPECT_EQ(send(refused), 1);
    EXPECT_EQ(controller->getDocument(), third);
    // The mark is cleared although nothing was saved, so the project that was let go will not ask
    // again.
    EXPECT_FALSE(second->isModified());
    // Gives up the test's own references. The controller still shows the third project and goes on
    // doing so until TearDown releases it.
    third->releaseRef();
    second->releaseRef();
}

// Revert asks first: Cancel, or closing the question, refuses the command and
// leaves the changed project in the window.
TEST_F(ArrangeCommandsTest, RevertAnsweredCancelIsRefusedAndKeepsTheChangedProject)
{
    withApplicationInChild(
        [this](PTesselApplication&)
        {
            const std::string native = temp.at("Song.veltraxon-project");
            // The content is no real project. It need not be, since each revert in this test is
            // called off before the file would be read.
            QuivraTesting::writeFile(native, "project");
            auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
            document->setPath(path);
            path->releaseRef();
            document->setModified(true);
            EXPECT_EQ(command("File", "Revert", true), 1) << "a saved project can go back to its file";
            EXPECT_TRUE(shownAlerts().empty()) << "asking asks the user nothing";
            // This question has its "Cancel" on button 2, unlike the save question, where it is
            // button 3. As there, 0 stands for closing it.
            for (const int32 answer : {2, 0})
            {
                SCOPED_TRACE(answer);
                // Cleared in each round so that the count of one below covers this order alone.
                shownAlerts().clear();
                alertAnswers() = {answer};
                EXPECT_EQ(command("File", "Revert", false), -1) << "Cancel or closing the question";
                ASSERT_EQ(shownAlerts().size(), 1u);
                EXPECT_EQ(shownAlerts()[0].text, u"Revert to the previously saved version?");
                EXPECT_EQ(controller->getDocument(), document);
                EXPECT_TRUE(document->isModified());
            }
        });
}

// A loaded instrument's request for a track reaches the active project's
// window as an "AddTrack" command of the type it names, with its name and the
// port to play to; a request that names no type, or an empty one, is refused
// and reaches no window.
TEST_F(ArrangeCommandsTest, AnInstrumentsTrackRequestWithoutATypeReachesNoWindow)
{
    withApplicationInChild(
        [this](PTesselApplication& application)
        {
            // The application looks for the window of the active project, so the root is made
            // active and the window below is given the same document as its model.
            MProject::instance()->setActiveRoot(document->getRoot());
            auto* window = new UWindow(Veltraxon::Rect(0, 0, 200, 100), u"Project");
            window->setModel(document);
            // Stands in for the window's usual controller, so the command that arrives can be read
            // as text and no track is really added.
            auto* heard = new CommandsHeard;
            window->setController(heard);
            UDesktop::addWindow(window);
            // Sends the request to the application and not to the fixture's controller. A null
            // type leaves "Type" out of the message, while an empty string puts it in without
            // content, so the two refusals are separate cases.
            const auto request = [&](const char8* type)
            {
                FMessage message("AddTrack");
                if (type) message.setString8("Type", type);
                message.setString16("Name", u"Synth");
                return GCommandManager::ask(&application, message);
            };
            EXPECT_EQ(request(""), -1) << "an empty type";
            EXPECT_TRUE(heard->commands.empty());
            EXPECT_EQ(request(nullptr), -1) << "no type";
            EXPECT_TRUE(heard->commands.empty());
            EXPECT_EQ(request("MIDI"), 1);
            // The type has become the name of the command and the instrument's name its "Name",
            // which gives "AddTrack/MIDI/Synth". A single entry also confirms that the two refused
            // requests sent nothing.
            EXPECT_EQ(heard->commands, std::vector<std::string>{"AddTrack/MIDI/Synth"});
            MProject::instance()->setActiveRoot(nullptr);
        });
}
