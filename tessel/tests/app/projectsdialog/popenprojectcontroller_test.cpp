// The projects dialog's controller in the started program (on a headless
// display, one run per test in a child process of its own, since a made
// application's end closes the settings for the rest of the process): the
// locations each form offers and remembers, the commands on the selection,
// the tree view the skin's forms get, the open form run from the project
// window's "Open Project", and what the window's "New Project" starts from.

#include "app/projectsdialog/popenprojectcontroller.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectmanagement.h"
#include "app/projectsdialog/pbrowseprojectsinformer.h"
#include "app/projectwindow/parrangecontroller.h"
#include "app/ptesselapplication.h"
#include "base/actions/gaction.h"
#include "base/files/ffileselectorhost.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/skin/uiwizard.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/settingsfolder.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Null text becomes an empty string, so titles, prompts and alert texts can be compared and joined
// without a check.
std::string projectsUtf8(const char16* text)
{
    return utf8Of(Veltraxon::String(text ? text : u""));
}

// The path is normalised by its text alone, without looking at the disk. Two spellings such as
// "a//b" and "a/b" then compare equal as strings.
std::string projectsNative(const FNPath& path)
{
    std::string native;
    path.toNative(native);
    return fs::path(native).lexically_normal().string();
}

// What the commands reached of the application.
struct ProjectsCalls
{
    std::vector<std::string> opened;
    std::vector<std::string> packed;
    // One entry is added per unpack request. A request without a location is recorded as an empty
    // string.
    std::vector<std::string> unpackedInto;
    // The result a faked unpack reports; the controller rebuilds its tree only when this is true.
    bool unpackAnswer = false;
    bool openForReal = false;
    // One switch for both directions: it sends packing and unpacking to the real program.
    bool packForReal = false;
};
// The overrides of the application write here and the test bodies read it. Nothing resets it
// between tests, because each body runs in its own child process; within a body, the test clears
// what it wants to count afresh.
ProjectsCalls gProjectsCalls;

// The texts of the alerts in the order shown, including those that had no prepared answer.
std::vector<std::string> gProjectsAlerts;
std::deque<int32> gProjectsAlertAnswers;

// Prepared answers are used up from the front; once none is left, the answer is 1. With {2}
// queued, the first alert gets 2 and the next gets 1, so a test queues an answer only where the
// first button is not wanted.
int32 projectsAnswerAlert(const UAlert::Request& request)
{
    gProjectsAlerts.push_back(projectsUtf8(request.text));
    if (gProjectsAlertAnswers.empty()) return 1;
    const int32 answer = gProjectsAlertAnswers.front();
    gProjectsAlertAnswers.pop_front();
    return answer;
}

// The program, whose start-up ends in the test's body; it records what the
// dialog asks of it and opens projects only when told.
class ProjectsApplication : public PTesselApplication
{
public:
    GDocument* openDocument(const FNPath& path, bool setProject) override
    {
        // Whatever the program opens during its own start-up is really opened and not recorded.
        // The list therefore begins with what the test body causes.
        if (!starting) gProjectsCalls.opened.push_back(projectsNative(path));
        if (starting || gProjectsCalls.openForReal) return PTesselApplication::openDocument(path, setProject);
        // Null tells the caller that no document was opened, while the request stays in the
        // record.
        return nullptr;
    }
    bool packProject(const FNPath& projectFile) override
    {
        gProjectsCalls.packed.push_back(projectsNative(projectFile));
        // A faked pack reports success, so the controller does not go on to a failure.
        return gProjectsCalls.packForReal ? PTesselApplication::packProject(projectFile) : true;
    }
    bool unpackProject(const FNPath* location) override
    {
        gProjectsCalls.unpackedInto.push_back(location ? projectsNative(*location) : "");
        return gProjectsCalls.packForReal ? PTesselApplication::unpackProject(location)
                                          : gProjectsCalls.unpackAnswer;
    }
    void startUp() override
    {
        // The order matters: the real start-up has to finish first, then starting is cleared so
        // that requests are recorded, and then the body runs. The quit request comes last, so that
        // run ends once the body is done.
        PTesselApplication::startUp();
        starting = false;
        if (body) body(*this);
        UController::instance().setQuitRequested(true);
    }
    // Set before run is called. It may be empty, in which case the program starts and quits at
    // once.
    std::function<void(ProjectsApplication&)> body;
    bool starting = true;
};

// A user's folders and the program's Contents folder (its skin and the
// demo projects) below one temporary folder.
class ProjectsFolders
{
public:
    // The environment has to be redirected before anything asks for a user folder, so this object
    // is made before the display and the application. The constructor then names the settings
    // folder and supplies a Contents folder that holds the skin.
    ProjectsFolders() : environment(temp.path)
    {
        home.redirect(temp.path, {"HOME"});
        fs::create_directories(at("HOME"));
        // The settings folder gets the name built from the application name and the program
        // version, the same name function the program's sources provide.
        Veltraxon::String folder;
        makeApplicationName(folder, PTesselApplication::kProgramVersion, nullptr);
        Platform::setSettingsFolderName(utf8Of(folder));
        folders.set(Platform::kContentsFolder, at("install/quivra/Contents"));
        fs::create_directories(at("install/quivra/Contents/Resources"));
        // The real skin from beside the test program is copied, because one test creates the
        // dialog's forms from it.
        fs::copy_file(QuivraTesting::besideProgram("Resources/skin.xml"),
                      at("install/quivra/Contents/Resources/skin.xml"), fs::copy_options::overwrite_existing);
    }
    std::string at(const std::string& relative) const { return temp.at(relative); }
    // This folder is not made by the constructor. A test that wants demo projects puts them here
    // in its prepare step.
    std::string demo() const { return at("install/quivra/Contents/Projects"); }
    std::string projects() const { return at("HOME/Documents/Quivra Projects"); }
    // Deleted projects are expected under "Trash/files" of the user's data folder, which is where
    // the desktop trash convention on Linux keeps them.
    std::string trash() const { return at("XDG_DATA_HOME/Trash/files"); }
    // Takes a full path, usually built from one of the functions above, and makes the missing
    // parent folders first.
    void touch(const std::string& path) const
    {
        fs::create_directories(fs::path(path).parent_path());
        QuivraTesting::writeFile(path, "x");
    }

private:
    // Declared first because environment is initialised from its path. Members are destroyed in
    // reverse order, so the redirections are undone while the temporary folder still exists.
    QuivraTesting::TempFolder temp{"projectsdialog"};
    QuivraTesting::ScopedXdgFolders environment;
    QuivraTesting::ScopedEnvironment home;
    QuivraTesting::ScopedStandardFolders folders;
};

// The parent process sees just the exit code and the error output of the child. The failed checks
// are therefore written out here as "file:line: message", with "?" where a file name is missing.
void projectsReportChildFailures()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const testing::TestResult* result = test ? test->result() : nullptr;
    for (int i = 0; result && i < result->total_part_count(); ++i)
        if (const testing::TestPartResult& part = result->GetTestPartResult(i); part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
}

// Runs one test body inside a started program and ends the process with the result. The set-up
// goes from the folders over the presenters and the display to the event loop and the application;
// the tear-down goes back in the opposite order. Control does not return to the caller.
[[noreturn]] void projectsRunChild(const std::function<void(ProjectsFolders&)>& prepare,
                                   const std::function<void(ProjectsApplication&, ProjectsFolders&)>& body)
{
    // Standard output is sent to standard error, the stream a death test captures, so the output
    // of the child's program shows up with a failure.
    dup2(2, 1);
    {
        // Gone before the exit below, which unwinds nothing.
        ProjectsFolders folders;
        // The files are put in place before the application exists, so its start-up already finds
        // them. Tests without files pass a null function.
        if (prepare) prepare(folders);
        // From here on alerts are answered by the queue above, so no alert waits for a user.
        UAlert::Presenter previousPresenter = UAlert::setPresenter(&projectsAnswerAlert);
        // Only the dialogs a test runs itself are played; others close.
        UModalDialog::Runner previousRunner = UModalDialog::setRunner([](UModalDialog&) { return 0; });
        Platform::HeadlessDisplay display;
        UPlatformDisplay::set(&display);
        {
            Platform::EventLoop loop(&display);
            UCarbonEventHandler::instance().setEventLoop(&loop);
            // Clears the flag that startUp sets after the body, so that the program does not begin
            // with a quit already requested.
            UController::instance().setQuitRequested(false);
            auto* application = new ProjectsApplication;
            // The function holds body and folders by reference. That holds up because run returns
            // before either of them goes out of scope.
            application->body = [&](ProjectsApplication& running) { body(running, folders); };
            application->run();
            application->releaseRef();
            // The handler lets go of the loop before the block ends and destroys it.
            UCarbonEventHandler::instance().setEventLoop(nullptr);
        }
        UPlatformDisplay::set(nullptr);
        UModalDialog::setRunner(previousRunner);
        UAlert::setPresenter(previousPresenter);
    }
    projectsReportChildFailures();
    std::fflush(stdout);
    // The exit code carries the result to the parent: 0 when no check failed, 1 otherwise. A
    // failed ASSERT merely leaves the body, so the clean-up above still takes place.
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// The threadsafe style starts the test program anew for the child and runs it up to this
// statement, instead of going on from a bare fork. Success is exit code 0; the empty pattern
// accepts whatever the child printed.
void runProjects(const std::function<void(ProjectsFolders&)>& prepare,
                 const std::function<void(ProjectsApplication&, ProjectsFolders&)>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(projectsRunChild(prepare, body), testing::ExitedWithCode(0), "");
}

// The texts keep the order of the list, so an index into this vector is also the item number that
// projectsChoose takes.
std::vector<std::string> projectsLocationTexts(POpenProjectController& controller)
{
    std::vector<std::string> texts;
    UStringListValue* list = controller.getLocationValue();
    for (int32 i = 0; i < list->count(); ++i)
        texts.push_back(projectsUtf8(list->getString(i)));
    return texts;
}

// Lists the top level alone; projects inside a folder such as "Band" do not appear. The titles are
// sorted, so expectations do not depend on the order in the tree, and a tree without a root entry
// gives an empty list.
std::vector<std::string> projectsTitles(POpenProjectController& controller)
{
    std::vector<std::string> titles;
    GTree* tree = controller.getTree();
    for (GTreeEntry* entry = tree->getRootEntry() ? tree->getRootEntry()->firstSubEntry() : nullptr; entry;
         entry = entry->nextSibling())
        titles.push_back(projectsUtf8(controller.getInformer()->getTitle(entry->getDataObject())));
    std::sort(titles.begin(), titles.end());
    return titles;
}

// The disk decides whether the path is a folder or a file, so the item has to exist when a folder
// is meant: a missing path counts as a file.
void projectsSelect(POpenProjectController& controller, const std::string& native)
{
    FNPath path = FNPath::fromNative(native, fs::is_directory(native) ? FPath::kFolder : FPath::kFile);
    controller.getInformer()->setSelectedObject(&path);
}

// The edit to 1 triggers the command as a click would. Setting the value back to 0 lets the same
// button be pressed again, as the two unpacks in a row below need.
void projectsPress(POpenProjectController& controller, int32 tag)
{
    controller.editValueOf(tag, 1);
    controller.setIntValueOf(tag, 0);
}

// The item counts from 0 within the form's own list. The same folder can have different numbers in
// the two forms, because only the open form lists the demo projects.
void projectsChoose(POpenProjectController& controller, int32 item)
{
    controller.editValueOf(POpenProjectController::kLocation, item);
}

// The choosers' answers, in order.
std::deque<std::string> gProjectsChoices;

// With no choice left the answer stays without a path, as if the user had chosen nothing.
// Otherwise the kind of the request decides whether the text becomes a folder or a file path,
// which lets one queue serve both packing and unpacking.
void projectsAnswerChooser(const FFileSelectorHost::Request& request, FFileSelectorHost::Answer& answer)
{
    if (gProjectsChoices.empty()) return;
    const std::string choice = gProjectsChoices.front();
    gProjectsChoices.pop_front();
    const bool folder = request.kind == FFileSelectorHost::kChooseFolder;
    answer.paths.add(new FNPath(FNPath::fromNative(choice, folder ? FPath::kFolder : FPath::kFile)));
}

// Searches the view and then its children in depth, and returns the first match or null. The class
// is checked by name before the cast, and the caller gets no reference to release.
GTreeView* projectsFindTreeView(UView* view)
{
    if (!view) return nullptr;
    if (view->isA("GTreeView")) return static_cast<GTreeView*>(view);
    for (UView* child : view->subViews())
        if (GTreeView* found = projectsFindTreeView(child)) return found;
    return nullptr;
}

} // namespace

TEST(ProjectsDialog, TheOpenFormOffersTheDemoProjectsFirstAndRemembersTheLocation)
{
    runProjects(
        [](ProjectsFolders& folders)
        {
            folders.touch(folders.demo() + "/Demo Song/Demo Song.veltraxon-project");
            folders.touch(folders.projects() + "/Mine/Mine.veltraxon-project");
            folders.touch(folders.at("old/Older/Older.veltraxon-project"));
        },
        [](ProjectsApplication& application, ProjectsFolders& folders)
        {
            // Two old locations, the second gone from the disk.
            application.getOldProjectPaths().add(
                new FNPath(FNPath::fromNative(folders.at("old"), FPath::kFolder)));
            // This folder is not created by the prepare step, so it must drop out of the list,
            // which leaves three locations instead of four.
            application.getOldProjectPaths().add(
                new FNPath(FNPath::fromNative(folders.at("gone"), FPath::kFolder)));
            {
                // The second argument selects the form: true for opening, false for managing.
                auto* open = new POpenProjectController(application, true);
                EXPECT_EQ(projectsLocationTexts(*open),
                          (std::vector<std::string>{"Demo Projects", folders.projects(), folders.at("old")}))
                    << "a location that does not exist is not offered";
                EXPECT_EQ(open->getLocationValue()->getValue(), 0);
                EXPECT_EQ(projectsTitles(*open), std::vector<std::string>{"Demo Song"});
                projectsChoose(*open, 2);
                EXPECT_EQ(projectsTitles(*open), std::vector<std::string>{"Older"}) << "the tree follows";
                open->releaseRef();
            }
            FDefaults* group = FDefaultPool::instance()->getDefaults(PTesselApplication::kApplicationGroup);
            ASSERT_NE(group, nullptr);
            // Starting at -1 tells a stored index 0 apart from a key that was not there.
            int32 stored = -1;
            EXPECT_TRUE(group->getInt(PTesselApplication::kProjectLocationIndexKey, stored));
            EXPECT_EQ(stored, 2);
            {
                // A second controller starts from the stored index, so item 2 and its project
                // appear without a choice being made.
                auto* again = new POpenProjectController(application, true);
                EXPECT_EQ(again->getLocationValue()->getValue(), 2);
                EXPECT_EQ(projectsTitles(*again), std::vector<std::string>{"Older"});
                // This leaves 1 in the settings. The manage form below must still start at 0, so
                // its start value cannot have come from there.
                projectsChoose(*again, 1);
                again->releaseRef();
            }
            {
                auto* manage = new POpenProjectController(application, false);
                // Without the demo entry the numbers shift by one: the old location is item 2 in
                // the open form and item 1 here.
                EXPECT_EQ(projectsLocationTexts(*manage),
                          (std::vector<std::string>{folders.projects(), folders.at("old")}))
                    << "never the demo projects";
                EXPECT_EQ(manage->getLocationValue()->getValue(), 0) << "the stored index is the open form's";
                EXPECT_EQ(projectsTitles(*manage), std::vector<std::string>{"Mine"});
                projectsChoose(*manage, 1);
                manage->releaseRef();
            }
            EXPECT_TRUE(group->getInt(PTesselApplication::kProjectLocationIndexKey, stored));
            EXPECT_EQ(stored, 1) << "the manage form stores nothing";
        });
}

TEST(ProjectsDialog, CommandsWithoutAProjectAskForOneAndEachReachesItsOperation)
{
    runProjects(
        [](ProjectsFolders& folders)
        {
            folders.touch(folders.projects() + "/Solo/Solo.veltraxon-project");
            folders.touch(folders.projects() + "/Band/Band.veltraxon-project");
            // "Band" holds a project with the folder's own name besides another one, while "Pair"
            // holds two projects and neither is called "Pair". The commands on a folder treat
            // these two cases differently.
            folders.touch(folders.projects() + "/Band/Band Live.veltraxon-project");
            folders.touch(folders.projects() + "/Pair/One.veltraxon-project");
            folders.touch(folders.projects() + "/Pair/Two.veltraxon-project");
        },
        [](ProjectsApplication& application, ProjectsFolders& folders)
        {
            auto* manage = new POpenProjectController(application, false);
            const std::string kAsk = "Please select a project first";
            struct Case
            {
                const char* name;
                int32 tag;
            };
            // Unpack is missing from this table because it needs no selected project; it is tried
            // further down.
            const Case withoutSelection[] = {{"rename", POpenProjectController::kRename},
                                             {"delete", POpenProjectController::kDelete},
                                             {"pack", POpenProjectController::kPack},
                                             {"open", POpenProjectController::kOpen}};
            for (const Case& c : withoutSelection)
            {
                SCOPED_TRACE(c.name);
                // Cleared for each command, so that exactly one alert has to come from this press.
                gProjectsAlerts.clear();
                projectsPress(*manage, c.tag);
                EXPECT_EQ(gProjectsAlerts, std::vector<std::string>{kAsk});
            }
            EXPECT_TRUE(gProjectsCalls.opened.empty());
            EXPECT_TRUE(gProjectsCalls.packed.empty());

            // A folder of two: "open" and "pack" find the project named
            // like the folder, or nothing.
            const std::string band = folders.projects() + "/Band";
            const std::string pair = folders.projects() + "/Pair";
            projectsSelect(*manage, band);
            gProjectsAlerts.clear();
            projectsPress(*manage, POpenProjectController::kOpen);
            projectsPress(*manage, POpenProjectController::kPack);
            EXPECT_EQ(gProjectsCalls.opened, std::vector<std::string>{band + "/Band.veltraxon-project"});
            EXPECT_EQ(gProjectsCalls.packed, std::vector<std::string>{band + "/Band.veltraxon-project"});
            EXPECT_TRUE(gProjectsAlerts.empty());
            projectsSelect(*manage, pair);
            projectsPress(*manage, POpenProjectController::kOpen);
            // The count is still the one from "Band", so the press on "Pair" led to the alert and
            // to no further open request.
            EXPECT_EQ(gProjectsCalls.opened.size(), 1u) << "no project named \"Pair\"";
            EXPECT_EQ(gProjectsAlerts, std::vector<std::string>{kAsk});
            // With true the search falls back to the selected folder itself when no project
            // carries its name. The result comes with a reference that the test has to release.
            FNPath* found = manage->findProjectInFolder(true);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(projectsNative(*found), pair) << "as it is: the folder";
            found->releaseRef();

            // Unpack goes into the shown location, with or without a
            // selection; only a success rebuilds the tree.
            manage->getInformer()->setSelectedObject(nullptr);
            gProjectsAlerts.clear();
            // The unpack is faked and writes nothing, so this project is placed by hand. Whether
            // its title shows up then tells if the tree was rebuilt.
            folders.touch(folders.projects() + "/Unpacked/Unpacked.veltraxon-project");
            projectsPress(*manage, POpenProjectController::kUnpack);
            EXPECT_EQ(gProjectsCalls.unpackedInto, std::vector<std::string>{folders.projects()});
            // unpackAnswer is still false here, so "Unpacked" is on the disk but not in the tree.
            EXPECT_EQ(projectsTitles(*manage), (std::vector<std::string>{"Band", "Pair", "Solo"}));
            // The same press now reports success, and the rebuilt tree picks up the project.
            gProjectsCalls.unpackAnswer = true;
            projectsPress(*manage, POpenProjectController::kUnpack);
            EXPECT_EQ(projectsTitles(*manage),
                      (std::vector<std::string>{"Band", "Pair", "Solo", "Unpacked"}));
            EXPECT_TRUE(gProjectsAlerts.empty());

            // Rename through the prompt: the project's own folder and file
            // take the name and the tree shows it.
            std::vector<std::string> prompts;
            // The runner takes the place of the text prompt: it records the title and the
            // suggested name, types "Duo" and confirms by returning true.
            UCommonDialog::TextRunner previous = UCommonDialog::setTextRunner(
                [&](const char16* title, const char16*, const char16* initial, Veltraxon::String& out)
                {
                    prompts.push_back(projectsUtf8(title) + "|" + projectsUtf8(initial));
                    out = Veltraxon::String(u"Duo");
                    return true;
                });
            projectsSelect(*manage, folders.projects() + "/Solo/Solo.veltraxon-project");
            projectsPress(*manage, POpenProjectController::kRename);
            UCommonDialog::setTextRunner(previous);
            // The prompt suggests the present name without its extension, and it appeared exactly
            // once.
            EXPECT_EQ(prompts, std::vector<std::string>{"Rename Project|Solo"});
            // Both levels took the new name: the folder "Solo" became "Duo", and so did the
            // project file inside it.
            EXPECT_TRUE(fs::is_regular_file(folders.projects() + "/Duo/Duo.veltraxon-project"));
            EXPECT_EQ(projectsTitles(*manage), (std::vector<std::string>{"Band", "Duo", "Pair", "Unpacked"}));
            EXPECT_EQ(manage->getInformer()->getSelectedObject(), nullptr)
                << "the rebuilt tree has no selection";

            // Delete: a selected folder goes to the trash whole.
            gProjectsAlerts.clear();
            projectsSelect(*manage, pair);
            projectsPress(*manage, POpenProjectController::kDelete);
            // No answer is queued, so the question gets 1 and the move goes ahead. The second text
            // follows once the folder is gone.
            EXPECT_EQ(gProjectsAlerts, (std::vector<std::string>{"Do you want to move this project to Trash?",
                                                                 "Project successully deleted."}));
            EXPECT_FALSE(fs::exists(pair));
            // Both projects arrive below the folder's own name, which shows that the folder was
            // moved as a unit.
            EXPECT_TRUE(fs::is_regular_file(folders.trash() + "/Pair/One.veltraxon-project"));
            EXPECT_TRUE(fs::is_regular_file(folders.trash() + "/Pair/Two.veltraxon-project"));
            EXPECT_EQ(projectsTitles(*manage), (std::vector<std::string>{"Band", "Duo", "Unpacked"}));

            // Cancelled: nothing goes and nothing is said to have gone.
            gProjectsAlerts.clear();
            // The 2 answers the question with its second button. The list of alerts then has to
            // end after the question.
            gProjectsAlertAnswers = {2};
            projectsSelect(*manage, band + "/Band Live.veltraxon-project");
            projectsPress(*manage, POpenProjectController::kDelete);
            EXPECT_EQ(gProjectsAlerts,
                      std::vector<std::string>{"Do you want to move this project to Trash?"});
            EXPECT_TRUE(fs::exists(band + "/Band Live.veltraxon-project"));
            manage->releaseRef();
        });
}

TEST(ProjectsDialog, TheSkinsFormsGiveTheProjectListItsTreeView)
{
    runProjects(nullptr,
                [](ProjectsApplication& application, ProjectsFolders&)
                {
                    struct Case
                    {
                        const char8* form;
                        bool open;
                        uint32 options;
                    };
                    // 1026 is 1024 + 2, so the forms share bit 1 of the option word and only the
                    // open form has bit 10 as well.
                    const Case cases[] = {{POpenProjectController::kOpenForm, true, 1026},
                                          {POpenProjectController::kManageForm, false, 2}};
                    for (const Case& c : cases)
                    {
                        SCOPED_TRACE(c.form);
                        auto* controller = new POpenProjectController(application, c.open);
                        // The controller is passed along when the view is made from the skin, so
                        // the list in the form can get its viewer from it.
                        UView* view = UIWizard::instance()->createView(c.form, controller);
                        ASSERT_NE(view, nullptr) << "the program's skin has the form";
                        GTreeView* list = projectsFindTreeView(view);
                        ASSERT_NE(list, nullptr);
                        GTreeViewer* viewer = list->getTreeViewer();
                        ASSERT_NE(viewer, nullptr);
                        // The viewer has to work on the controller's own informer. With another
                        // one, a selection in the list would not reach the commands.
                        EXPECT_EQ(viewer->getInformer(), controller->getInformer());
                        // The viewer keeps "leaves shown" where the option
                        // word leaves out "leaves hidden" (bit 0).
                        EXPECT_EQ(viewer->getOptions() & ~GTreeViewerBase::kShowLeaves, c.options);
                        EXPECT_TRUE(viewer->showsLeaves());
                        // The mask keeps the low seven bits of the style; 3 means that bits 0 and
                        // 1 are set and the other five are not.
                        EXPECT_EQ(list->getStyle() & 0x7Full, 3ull) << "both scroll bars";
                        // The names are those the skin refers to, so a control in the form finds
                        // its value by them.
                        for (const char8* name : {"location", "rename", "delete", "pack", "unpack", "open"})
                            EXPECT_NE(controller->findValue(name), nullptr) << name;
                        // The view was made with the controller, so it is released first. Each
                        // pass of the loop makes and releases its own pair.
                        view->releaseRef();
                        controller->releaseRef();
                    }
                });
}

TEST(ProjectsDialog, OpenProjectConfirmedOpensTheChosenProjectInTheWindow)
{
    runProjects(nullptr,
                [](ProjectsApplication& application, ProjectsFolders& folders)
                {
                    // Without this the override would record the request and return null, and the
                    // window would have no project to switch to.
                    gProjectsCalls.openForReal = true;
                    UWindow* window = application.getFirstWindow();
                    ASSERT_NE(window, nullptr);
                    // A saved project, then a new one in the same window.
                    UCommonDialog::TextRunner previous = UCommonDialog::setTextRunner(
                        [](const char16*, const char16*, const char16*, Veltraxon::String& out)
                        {
                            out = Veltraxon::String(u"Song");
                            return true;
                        });
                    // Sends a menu command the way the program does, as an "Interpret" message
                    // with the category and name of the action. The checks below see 1 for a
                    // command that was carried out and -1 for the cancelled "Open Project".
                    auto interpret = [](CmObject* target, const char8* category, const char8* name)
                    {
                        FMessage message("Interpret");
                        message.setObject("Action", new GAction(category, name), 1);
                        return GCommandManager::ask(target, message);
                    };
                    // Saving the untitled project of the start-up asks for a name, which the
                    // runner above gives as "Song". This makes the file that is opened later.
                    EXPECT_EQ(interpret(&application, "File", "Save"), 1);
                    UCommonDialog::setTextRunner(previous);
                    const std::string song = folders.projects() + "/Song/Song.veltraxon-project";
                    ASSERT_TRUE(fs::is_regular_file(song));
                    // The window moves on to a new project, so opening "Song" afterwards is a real
                    // change and not the project already shown.
                    EXPECT_EQ(interpret(window, "File", "New Project"), 1);
                    ASSERT_NE(PProjectManagement::getActiveArrangement(), nullptr);
                    EXPECT_EQ(PProjectManagement::getActiveArrangement()->getPath(), nullptr)
                        << "untitled now";

                    // The user picks "Song" in the open form and confirms.
                    std::vector<std::string> seen;
                    UModalDialog::Runner before = UModalDialog::setRunner(
                        [&](UModalDialog& dialog)
                        {
                            // Any other kind of dialog is closed with 0 and not recorded.
                            auto* standard = dynamic_cast<UStandardDialog*>(&dialog);
                            if (!standard) return 0;
                            // Template and title are joined into one text, so a single comparison
                            // checks both, along with the number of dialogs.
                            seen.push_back(standard->getTemplateName() + "|" + utf8Of(dialog.getTitle()));
                            // The demo projects come first (their folder is made when the
                            // program asks for it): the user's location holds "Song".
                            if (auto* open = dynamic_cast<POpenProjectController*>(standard->getControllerInterface()))
                            {
                                const std::vector<std::string> texts = projectsLocationTexts(*open);
                                // The location is looked up by its text, since its number depends
                                // on whether the demo projects are listed before it.
                                const auto user = std::find(texts.begin(), texts.end(), folders.projects());
                                if (user != texts.end()) projectsChoose(*open, int32(user - texts.begin()));
                            }
                            GTreeView* list = projectsFindTreeView(standard->getContent());
                            // Each step allows for a null before it. If the form has no list or
                            // the list is empty, the runner returns 0 and the checks below fail
                            // instead of the process crashing.
                            GTreeViewer* viewer = list ? list->getTreeViewer() : nullptr;
                            GTree* tree = viewer ? viewer->getTree() : nullptr;
                            GTreeEntry* first = tree && tree->getRootEntry()
                                                    ? tree->getRootEntry()->firstSubEntry()
                                                    : nullptr;
                            if (!first) return 0;
                            // Adding the entry changes only the viewer's selection. The informer
                            // has to be told as well, because the controller takes the chosen
                            // project from it.
                            viewer->getTreeSelection()->add(first);
                            viewer->getInformer()->selectionChanged(viewer);
                            // Pressing OK lets the dialog do its own work on confirmation; the 1
                            // returned next tells the caller that it was confirmed.
                            standard->pressOk();
                            return 1;
                        });
                    // The new project counts as changed: "Don't Save".
                    gProjectsAlertAnswers = {2};
                    EXPECT_EQ(interpret(window, "File", "Open Project"), 1);
                    UModalDialog::setRunner(before);
                    EXPECT_EQ(seen, std::vector<std::string>{"OpenProject|Open Project"});
                    PArrangement* active = PProjectManagement::getActiveArrangement();
                    ASSERT_NE(active, nullptr);
                    ASSERT_NE(active->getPath(), nullptr);
                    // The path is compared in full, so an untitled project or one of the same name
                    // elsewhere would not pass.
                    EXPECT_EQ(projectsNative(*active->getPath()), song);
                    EXPECT_EQ(application.getFirstWindow(), window) << "the same window";
                    EXPECT_TRUE(window->hasTitle(u"Song")) << "the window switched to the project";
                    int32 windows = 0;
                    // Desktop windows that have no project controller are skipped. The count of 1
                    // shows that opening reused the window instead of adding another.
                    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
                        if (PArrangeController::fromWindow(UDesktop::getWindow(i))) ++windows;
                    EXPECT_EQ(windows, 1);

                    // Cancelled: nothing opens.
                    UModalDialog::Runner cancel = UModalDialog::setRunner([](UModalDialog&) { return 0; });
                    // The successful run above is still on record and has to go before "nothing
                    // opens" can be checked.
                    gProjectsCalls.opened.clear();
                    EXPECT_EQ(interpret(window, "File", "Open Project"), -1);
                    // setRunner returned the runner that was set before, so this variable holds
                    // the earlier one and the call restores it. The same goes for manage further
                    // down.
                    UModalDialog::setRunner(cancel);
                    EXPECT_TRUE(gProjectsCalls.opened.empty());

                    // "Manage Projects" runs the manage form.
                    seen.clear();
                    UModalDialog::Runner manage = UModalDialog::setRunner(
                        [&](UModalDialog& dialog)
                        {
                            if (auto* standard = dynamic_cast<UStandardDialog*>(&dialog))
                                seen.push_back(standard->getTemplateName() + "|" + utf8Of(dialog.getTitle()));
                            // The dialog is closed without confirming, yet the command counts as
                            // carried out: managing has no result that could be cancelled, and the
                            // answer below is 1.
                            return 0;
                        });
                    EXPECT_EQ(interpret(&application, "File", "Manage Projects"), 1);
                    UModalDialog::setRunner(manage);
                    EXPECT_EQ(seen, std::vector<std::string>{"ManageProjects|Manage Projects"});
                });
}

// "New Project" from the window: the new project starts with automation off,
// the transport at 0 and the view on its first 16 bars, whatever the one
// before left.
TEST(ProjectsDialog, NewProjectStartsAtZeroWithAutomationOffOnItsFirstSixteenBars)
{
    runProjects(nullptr,
                [](ProjectsApplication& application, ProjectsFolders&)
                {
                    // The start-up has already opened a window with an untitled project, so the
                    // test takes that one instead of making its own.
                    UWindow* window = application.getFirstWindow();
                    ASSERT_NE(window, nullptr);
                    PArrangeController* controller = PArrangeController::fromWindow(window);
                    ASSERT_NE(controller, nullptr);
                    PTimeEditController* editor = controller->getTimeEditController();
                    ASSERT_NE(editor, nullptr);
                    TransportDevice* transport = TransportDevice::getInstance();
                    ASSERT_NE(transport, nullptr);
                    // Builds times in seconds, so the positions below do not depend on a tempo.
                    auto seconds = [](double value) { return TTime(TTimeDomain::secondsDomain, value); };

                    PArrangement* before = PProjectManagement::getActiveArrangement();
                    // From here on each piece of state gets a value that differs from what a new
                    // project should show: both automation switches on, the transport at 7.5
                    // seconds and the view from 10 to 12 seconds.
                    controller->getValues()->setIntValueOf("showAutomation", 1);
                    controller->getValues()->setIntValueOf("editAutomation", 1);
                    transport->locate(seconds(7.5), 0);
                    ASSERT_TRUE(editor->setVisibleRange(seconds(10.0), seconds(12.0), false, false, 0))
                        << "the window's editor has a view to zoom";
                    // The changed state is confirmed before the command, so the zeros found
                    // afterwards must come from the new project and not from settings that had no
                    // effect.
                    ASSERT_NEAR(editor->getLeftTimeValue()->getTime().seconds(), 10.0, 0.05);
                    ASSERT_NEAR(transport->getTimeValue().getTime().seconds(), 7.5, 1e-9);

                    // The untitled project counts as changed: "Don't Save".
                    gProjectsAlertAnswers = {2};
                    // The command goes to the window and not to the application, since the new
                    // project is to replace the one shown there.
                    FMessage message("Interpret");
                    message.setObject("Action", new GAction("File", "New Project"), 1);
                    EXPECT_EQ(GCommandManager::ask(window, message), 1);
                    PArrangement* created = PProjectManagement::getActiveArrangement();
                    ASSERT_NE(created, nullptr);
                    EXPECT_NE(created, before) << "a new project";
                    // The controller found before the command is asked again, which shows that the
                    // window kept its controller and only the document changed.
                    EXPECT_EQ(controller->getDocument(), created) << "in the same window";
                    // Setting up its effect channels changed nothing of the
                    // user's: closing it asks nothing.
                    EXPECT_FALSE(created->isModified());

                    EXPECT_EQ(controller->getValues()->getIntValueOf("showAutomation"), 0);
                    EXPECT_EQ(controller->getValues()->getIntValueOf("editAutomation"), 0);
                    EXPECT_NEAR(transport->getTimeValue().getTime().seconds(), 0.0, 1e-9);
                    // 16 bars through the new project's own tempo and signature.
                    MRoot* root = created->getRoot();
                    ASSERT_NE(root, nullptr);
                    // The end is worked out through the project's own tracks: 16 bars of four
                    // quarters are 64 quarters, and at 120 a minute each lasts half a second,
                    // which gives 32 seconds.
                    const double end = root->getTempoTrackEvent()->ppqToSeconds(
                        root->getSignatureTrackEvent()->barToPpq(16, 0, 0.0));
                    EXPECT_NEAR(end, 32.0, 1e-9) << "a new project runs 4/4 at 120";
                    EXPECT_NEAR(editor->getLeftTimeValue()->getTime().seconds(), 0.0, 0.05);
                    // The right edge is compared with the calculated end, so the check follows the
                    // tempo and signature of the project.
                    EXPECT_NEAR(editor->getRightTimeValue()->getTime().seconds(), end, 0.05);
                    TTime left;
                    TTime right;
                    // The range is also read back from the editor itself, since the two time
                    // values above could be right while the view had not moved.
                    ASSERT_TRUE(editor->getVisibleRange(left, right));
                    EXPECT_NEAR(left.seconds(), 0.0, 0.05);
                    EXPECT_NEAR(right.seconds(), end, 0.1) << "the view shows it too";
                });
}

TEST(ProjectsDialog, APackedProjectUnpacksIntoTheShownLocation)
{
    runProjects(
        [](ProjectsFolders& folders)
        {
            folders.touch(folders.projects() + "/Song/Song.veltraxon-project");
            // The recording in a subfolder shows later that the pack carries the whole project
            // folder and not only the project file.
            folders.touch(folders.projects() + "/Song/Audio/take.wav");
            // Only existing folders are offered as locations, so the empty one is made in advance.
            // The other folder receives the pack.
            fs::create_directories(folders.at("old"));
            fs::create_directories(folders.at("packs"));
        },
        [](ProjectsApplication& application, ProjectsFolders& folders)
        {
            // This test needs the real operations, because it follows a project through the pack
            // file and back; the requests are still recorded.
            gProjectsCalls.packForReal = true;
            FFileSelectorHost::Presenter previous = FFileSelectorHost::setPresenter(&projectsAnswerChooser);
            // Added before the controller is made, so that its list of locations includes the
            // folder as item 1.
            application.getOldProjectPaths().add(
                new FNPath(FNPath::fromNative(folders.at("old"), FPath::kFolder)));
            auto* manage = new POpenProjectController(application, false);
            projectsSelect(*manage, folders.projects() + "/Song/Song.veltraxon-project");
            // Packing asks for a folder to put the pack in, and this is the answer to that one
            // question.
            gProjectsChoices = {folders.at("packs")};
            gProjectsAlerts.clear();
            projectsPress(*manage, POpenProjectController::kPack);
            std::vector<fs::path> packs;
            // The program picks the name of the pack, so the test lists the folder instead of
            // expecting a certain file.
            for (const fs::directory_entry& entry : fs::directory_iterator(folders.at("packs")))
                packs.push_back(entry.path());
            // The test must stop here if the number is wrong, because packs[0] is used further
            // down.
            ASSERT_EQ(packs.size(), 1u) << "one pack, under its own name";
            EXPECT_TRUE(gProjectsAlerts.empty());

            // Into the old location, which the tree then shows.
            projectsChoose(*manage, 1);
            // The old location is still empty, so a title appearing later can only come from the
            // unpack.
            EXPECT_TRUE(projectsTitles(*manage).empty());
            // Unpacking asks for a file this time, and the chooser turns the same kind of text
            // into a file path.
            gProjectsChoices = {packs[0].string()};
            projectsPress(*manage, POpenProjectController::kUnpack);
            // The unpack receives the location shown in the form, not the folder of the pack or
            // the one the project came from.
            EXPECT_EQ(gProjectsCalls.unpackedInto, std::vector<std::string>{folders.at("old")});
            EXPECT_TRUE(fs::is_regular_file(folders.at("old/Song/Song.veltraxon-project")));
            // The subfolder came back with its file, in the same place relative to the project.
            EXPECT_TRUE(fs::is_regular_file(folders.at("old/Song/Audio/take.wav")));
            EXPECT_EQ(projectsTitles(*manage), std::vector<std::string>{"Song"}) << "the tree was rebuilt";
            EXPECT_TRUE(gProjectsAlerts.empty());
            manage->releaseRef();
            // The former chooser is put back after the controller is gone, so the prepared one
            // stays in place as long as commands can ask for it.
            FFileSelectorHost::setPresenter(previous);
        });
}
