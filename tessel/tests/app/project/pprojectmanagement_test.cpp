/*
 * Runs PProjectManagement against real files below a temporary home folder and checks both its
 * return values and what is left on disk. The fixture redirects the environment and answers name
 * prompts from a queue, while alerts are answered from a second queue that the tests fill through
 * alertAnswers(). A table-driven test usually loops over its cases on one fixture, so each pass
 * has to reset the folders, queues and recorded alerts it relies on. Some state outlives a test,
 * such as the remembered projects folder, the active root, the recent paths and the text runner,
 * and has to be put back.
 */
#include "app/project/pprojectmanagement.h"

#include "gui/windows/udesktop.h"
#include "tessel/tests/app/project/arrangementtesting.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/settings/fdefaultpool.h"
#include "base/actions/gaction.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/commands/ukeycode.h"
#include "gui/menus/umenu.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/views/uwindow.h"

#include <filesystem>
#include <fstream>

namespace
{

using namespace ArrangementTesting;
namespace fs = std::filesystem;

// The file name without its extension, as the menus show it.
std::u16string managementWideName(const FNPath& path)
{
    Veltraxon::String name(path.getName());
    name.toWideString();
    std::u16string text(name.text16());
    // Cuts at the last dot only, so "Tune 2.veltraxon-project" gives "Tune 2". Without a dot rfind
    // returns npos and substr then keeps the whole name.
    return text.substr(0, text.rfind(u'.'));
}

// Creates the missing parent folders first, because an ofstream does not make them. An existing
// file is overwritten with the new text.
void managementTouch(const fs::path& file, const std::string& text = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A home of its own (Documents, the trash below XDG_DATA_HOME), a native file
// system, and the name prompts answered from a script.
class ProjectManagementTest : public ArrangementTest
{
protected:
    void SetUp() override
    {
        ArrangementTest::SetUp();
        // As the application keeps it: the list takes over what is added.
        oldPaths.ownership = 1;
        home = temp.get() / "home";
        fs::create_directories(home);
        environment.set("HOME", home.string().c_str());
        environment.set("XDG_CONFIG_HOME", (home / ".config").string().c_str());
        environment.set("XDG_DATA_HOME", (home / ".local/share").string().c_str());
        // Created only when no instance exists yet. Otherwise files stays null, which tells
        // TearDown that there is nothing of its own to release.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // Replaces the program-wide runner and keeps the earlier one for TearDown. Each call
        // records its title and initial text before it looks at the queue, so a cancelled prompt
        // is counted too. An empty queue means cancel, and otherwise the front name is used up as
        // the typed answer.
        previousRunner = UCommonDialog::setTextRunner(
            [this](const char16* title, const char16*, const char16* initial, Veltraxon::String& out)
            {
                // The initial text may be null, and building a std::u16string from a null pointer
                // is undefined, hence the empty fallback.
                prompts.push_back({std::u16string(title), std::u16string(initial ? initial : u"")});
                if (names.empty()) return false;
                out = Veltraxon::String(names.front().c_str());
                names.pop_front();
                return true;
            });
    }
    void TearDown() override
    {
        // A folder chosen by one test would otherwise still be remembered in the next, where
        // location 0 is expected below that test's own Documents.
        forgetProjectsFolder();
        // The installed lambda captures this fixture, so it must be taken out before the fixture
        // object is destroyed.
        UCommonDialog::setTextRunner(previousRunner);
        if (files) files->releaseRef();
        environment.restore();
        ArrangementTest::TearDown();
    }

    // The remembered projects folder lives in the program-wide defaults.
    static void forgetProjectsFolder()
    {
        // The group can be null when it is not there, in which case there is no remembered folder
        // to remove.
        if (FDefaults* group = FDefaultPool::instance()->getDefaults(FNPath::kDefaultPathsGroup, 0, false))
            group->removeValue(PProjectManagement::kDocumentsFolderKey);
    }

    // The default location below Documents. It is a fixed path and does not follow
    // setProjectsFolder, so tests can use it to look at the folder that was given up.
    fs::path projects() const { return home / "Documents" / "Quivra Projects"; }
    FNPath file(const fs::path& native) const { return FNPath::fromNative(native.string(), FPath::kFile); }
    // Follows from XDG_DATA_HOME as set in SetUp. Items moved to the trash are looked up here by
    // their plain file name.
    fs::path trash() const { return home / ".local/share/Trash/files"; }

    fs::path home;
    QuivraTesting::ScopedEnvironment environment;
    FNFileSystem* files = nullptr;
    UCommonDialog::TextRunner previousRunner;
    // Answers for the name prompts, used from the front. Tests assign the whole queue anew, which
    // also drops names an earlier case left unused.
    std::deque<std::u16string> names;
    // One pair of title and initial text for each prompt, in the order shown.
    std::vector<std::pair<std::u16string, std::u16string>> prompts;
    CmArray oldPaths;
    // Declared after oldPaths because members are built in declaration order and this one is
    // handed the list. The callback supplies the demo folder, and its null result means there is
    // none.
    PProjectManagement management{oldPaths, [] { return static_cast<const FNPath*>(nullptr); }};
};

// Index 0 is the projects folder, 1 and up are the old paths, and -1 is the demo folder. An index
// without a folder returns false.
TEST_F(ProjectManagementTest, LocationsAreDocumentsThenOldPathsAndNoneBeyond)
{
    FNPath location(FPath::kFolder);
    ASSERT_TRUE(management.getProjectLocation(0, location));
    std::string native;
    ASSERT_TRUE(location.toNative(native));
    EXPECT_EQ(fs::path(native), projects());
    EXPECT_FALSE(management.getProjectLocation(1, location));
    EXPECT_FALSE(management.getProjectLocation(-1, location)) << "no demo folder given";

    // Added after management was built, yet expected at index 1 straight away, so the list has to
    // be read live and not copied at construction. The list owns the new path. The folder "old" is
    // not created here, since a location is reported without having to exist.
    oldPaths.add(new FNPath(folderPath((temp.get() / "old").string())));
    ASSERT_TRUE(management.getProjectLocation(1, location));
    ASSERT_TRUE(location.toNative(native));
    EXPECT_EQ(fs::path(native), temp.get() / "old");
    EXPECT_FALSE(management.getProjectLocation(2, location));
}

TEST_F(ProjectManagementTest, ChoosingAFolderAndGivingUpTheOldOne)
{
    // The old folder is expected to stay on disk, and to be listed as an old path, only when it
    // holds a project.
    struct Case
    {
        const char* name;
        bool oldHoldsProject;
        bool oldStays;
        bool oldListed;
    };
    const Case cases[] = {
        {"empty old folder goes", false, false, false},
        {"old folder with a project is listed once", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmArray paths;
        paths.ownership = 1;
        PProjectManagement own(paths, [] { return static_cast<const FNPath*>(nullptr); });
        FNPath first(FPath::kFolder);
        ASSERT_TRUE(own.getProjectLocation(0, first));
        fs::create_directories(projects() / "Empty Sub");
        if (c.oldHoldsProject) managementTouch(projects() / "Song" / "Song.veltraxon-project");

        // Each case gets a target of its own, "chosen-b" for the empty old folder and "chosen-a"
        // for the one with a project, so neither finds the other's leftovers.
        const fs::path chosen = temp.get() / (std::string("chosen-") + (c.oldHoldsProject ? "a" : "b"));
        fs::create_directories(chosen);
        ASSERT_TRUE(own.setProjectsFolder(folderPath(chosen.string())));
        FNPath now(FPath::kFolder);
        ASSERT_TRUE(own.getProjectLocation(0, now));
        std::string native;
        ASSERT_TRUE(now.toNative(native));
        EXPECT_EQ(fs::path(native), chosen / "Quivra Projects") << "any other folder gets one inside";
        EXPECT_EQ(fs::exists(projects()), c.oldStays);
        EXPECT_FALSE(fs::exists(projects() / "Empty Sub")) << "empty sub-folders go";
        EXPECT_EQ(paths.count(), c.oldListed ? 1 : 0);

        // The same folder again changes nothing; choosing the old one takes
        // it out of the list.
        EXPECT_FALSE(own.setProjectsFolder(folderPath((chosen / "Quivra Projects").string())));
        if (c.oldListed)
        {
            // Goes back to the default folder, which already bears the name "Quivra Projects" and
            // is therefore taken as it stands, without another one nested inside.
            ASSERT_TRUE(own.setProjectsFolder(folderPath(projects().string())));
            EXPECT_EQ(paths.count(), 0) << "the chosen old path stays listed";
            EXPECT_FALSE(fs::exists(chosen / "Quivra Projects")) << "the empty one given up stays";
        }
        // Clears what the case left behind. Where the folder is already gone, remove_all does
        // nothing and reports no error.
        fs::remove_all(projects());
    }
}

// A left-over "Untitled" may be reused only while it is empty. With "Untitled/Audio/Take 1.wav" in
// it, the new document must go to "Untitled-01" and leave the recording alone.
TEST_F(ProjectManagementTest, NewDocumentKeepsWhatALeftOverUntitledHolds)
{
    struct Case
    {
        const char* name;
        const char* leftOver; // a file in the left-over folder, or none
        bool folderExists;
        const char* expectedFolder;
    };
    const Case cases[] = {
        {"no folder", nullptr, false, "Untitled"},
        {"empty folder is reused", nullptr, true, "Untitled"},
        {"a recording is kept", "Audio/Take 1.wav", true, "Untitled-01"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(projects());
        if (c.folderExists) fs::create_directories(projects() / "Untitled");
        // Also makes the folders in between, so the left-over content sits one level down in
        // "Audio". A check of "Untitled" for direct files alone would miss it.
        if (c.leftOver) managementTouch(projects() / "Untitled" / c.leftOver, "RIFF");
        PArrangement* document = management.newDocument();
        ASSERT_NE(document, nullptr);
        ASSERT_NE(document->getRoot(), nullptr);
        std::string native;
        ASSERT_TRUE(document->getRoot()->getWorkingDirectory()->toNative(native));
        EXPECT_EQ(fs::path(native), projects() / c.expectedFolder);
        EXPECT_TRUE(fs::is_directory(projects() / c.expectedFolder));
        // The title comes from the folder actually used, so it carries the number as well, as in
        // "Untitled-01".
        EXPECT_EQ(utf8(document->getTitle().text16()), c.expectedFolder);
        if (c.leftOver)
        {
            EXPECT_TRUE(fs::exists(projects() / "Untitled" / c.leftOver)) << "recording lost";
        }
        // newDocument hands its reference to the caller, so each pass has to give it back.
        document->releaseRef();
    }
}

// A folder named like its project is renamed with it: Song/Song becomes Tune/Tune. In "Mixed" only
// the file changes its name. A name already taken leads to another prompt, whether a file
// ("Other") or a folder ("Busy") is in the way.
TEST_F(ProjectManagementTest, RenameTakesTheOwnFolderAlongAndRepromptsWhenTaken)
{
    struct Case
    {
        const char* name;
        const char* folder;
        // Answers in the order they are typed. An empty list cancels the first prompt, which still
        // counts as one prompt shown.
        std::vector<std::u16string> typed;
        const char* expectedFile; // relative to projects(), "" when refused
        size_t expectedPrompts;
    };
    const Case cases[] = {
        {"own folder: folder then file", "Song", {u"Tune"}, "Tune/Tune.veltraxon-project", 1},
        {"shared folder: only the file", "Mixed", {u"Tune"}, "Mixed/Tune.veltraxon-project", 1},
        {"illegal characters", "Mixed", {u"A/B"}, "Mixed/A_B.veltraxon-project", 1},
        {"taken name prompts again", "Mixed", {u"Other", u"Tune"}, "Mixed/Tune.veltraxon-project", 2},
        {"taken folder prompts again", "Song", {u"Busy", u"Tune"}, "Tune/Tune.veltraxon-project", 2},
        {"cancel", "Song", {}, "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(projects());
        const fs::path original = projects() / c.folder / "Song.veltraxon-project";
        managementTouch(original, "<VeltraxonProject/>");
        // A companion file that shows what became of the folder: it must turn up beside the
        // renamed project, in "Tune" after a folder rename and still in "Mixed" after a file
        // rename.
        managementTouch(projects() / c.folder / "Audio" / "Take.wav");
        managementTouch(projects() / "Mixed" / "Other.veltraxon-project");
        // An empty folder is enough to make "Busy" a taken name for a project that brings its
        // folder along.
        fs::create_directories(projects() / "Busy");
        names.assign(c.typed.begin(), c.typed.end());
        prompts.clear();
        FNPath path = file(original);
        const bool renamed = management.renameProject(path);
        // Wrapped in a std::string to compare the text, as two const char pointers would compare
        // by address.
        EXPECT_EQ(renamed, std::string(c.expectedFile) != "");
        // Has to be an ASSERT, because the lines below index into prompts and must not run when it
        // is shorter than expected.
        ASSERT_EQ(prompts.size(), c.expectedPrompts);
        EXPECT_EQ(prompts[0].first, u"Rename Project");
        EXPECT_EQ(prompts[0].second, u"Song");
        if (c.expectedPrompts > 1)
        {
            EXPECT_EQ(prompts[1].first, u"Project exists, new name needed");
        }
        if (!renamed)
        {
            EXPECT_TRUE(fs::exists(original));
            continue;
        }
        EXPECT_TRUE(fs::exists(projects() / c.expectedFile));
        EXPECT_FALSE(fs::exists(original));
        EXPECT_TRUE(fs::exists((projects() / c.expectedFile).parent_path() / "Audio" / "Take.wav"));
        std::string native;
        // renameProject takes the path by reference and updates it, so the caller's path must now
        // name the new file.
        ASSERT_TRUE(path.toNative(native));
        EXPECT_EQ(fs::path(native), projects() / c.expectedFile);
    }
}

// The whole folder goes only when it is named like the project and holds no other project. The
// projects folder and Documents are never taken whole, even when a project in them has the same
// name, as with "Documents/Documents.veltraxon-project".
TEST_F(ProjectManagementTest, DeleteTakesOnlyWhatIsTheProjectsOwn)
{
    struct Case
    {
        const char* name;
        const char* project;   // relative to the home folder
        const char* neighbour; // another file beside it, or none
        const char* goes;      // what ends in the trash, relative to the home folder
        std::vector<int32> answers;
        bool deleted;
    };
    const Case cases[] = {
        {"alone in its folder: the folder", "Documents/Quivra Projects/Song/Song.veltraxon-project", nullptr,
         "Documents/Quivra Projects/Song", {1}, true},
        {"two projects in one folder: the file", "Documents/Quivra Projects/Song/Song.veltraxon-project",
         "Documents/Quivra Projects/Song/Song 2.veltraxon-project",
         "Documents/Quivra Projects/Song/Song.veltraxon-project", {1}, true},
        {"folder named otherwise: the file", "Documents/Quivra Projects/Mixed/Song.veltraxon-project",
         "Documents/Quivra Projects/Mixed/Audio/Take.wav",
         "Documents/Quivra Projects/Mixed/Song.veltraxon-project", {1}, true},
        {"directly in the projects folder: the file", "Documents/Quivra Projects/Quivra Projects.veltraxon-project",
         "Documents/Quivra Projects/Other/Other.veltraxon-project",
         "Documents/Quivra Projects/Quivra Projects.veltraxon-project", {1}, true},
        {"directly in Documents: the file", "Documents/Documents.veltraxon-project", "Documents/letter.txt",
         "Documents/Documents.veltraxon-project", {1}, true},
        {"cancelled", "Documents/Quivra Projects/Song/Song.veltraxon-project", nullptr, nullptr, {2}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(home / "Documents");
        // Empties the trash between cases, since several of them send an item called
        // "Song.veltraxon-project" there and an older one would satisfy the check.
        fs::remove_all(home / ".local");
        managementTouch(home / c.project);
        if (c.neighbour) managementTouch(home / c.neighbour);
        shownAlerts().clear();
        // Answers are button numbers: 1 presses "Delete" and 2 presses "Cancel".
        alertAnswers().assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(management.deleteProject(file(home / c.project)), c.deleted);
        ASSERT_FALSE(shownAlerts().empty());
        EXPECT_EQ(shownAlerts()[0].text, u"Do you want to move this project to Trash?");
        EXPECT_EQ(shownAlerts()[0].button1, u"Delete");
        EXPECT_EQ(shownAlerts()[0].button2, u"Cancel");
        // goes is null for the cancelled case, and a path must not be built from a null pointer,
        // so the remaining checks are skipped.
        if (!c.goes)
        {
            EXPECT_TRUE(fs::exists(home / c.project));
            continue;
        }
        EXPECT_FALSE(fs::exists(home / c.goes));
        // Only the last part of goes is looked up, so a folder is found as "Song" and a single
        // file as "Song.veltraxon-project".
        EXPECT_TRUE(fs::exists(trash() / fs::path(c.goes).filename())) << "not in the trash";
        if (c.neighbour)
        {
            EXPECT_TRUE(fs::exists(home / c.neighbour)) << "a neighbour went too";
        }
    }
}

// The open project's window: takes "File"/"New Project" by letting its
// project go (when told to accept), and counts what it was asked.
class ManagementProjectWindow : public UWindow
{
public:
    // Handles "Interpret" and passes other messages on to UWindow. The request is recorded before
    // the decision, so refusals are counted too. Accepting clears the active root and answers 1,
    // while refusing leaves the project open and answers -1.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return UWindow::notify(message);
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (action) asked.push_back(narrow(action->getCategory()) + "/" + narrow(action->getName()));
        if (accept) MProject::instance()->setActiveRoot(nullptr);
        return GCommandManager::answer(message, accept ? 1 : -1);
    }
    static std::string narrow(const Veltraxon::String& text)
    {
        // toWideString changes the string it is called on, so a copy is converted and the caller's
        // constant text stays as it was.
        Veltraxon::String copy(text);
        copy.toWideString();
        return utf8(copy.text16());
    }
    bool accept = true;
    std::vector<std::string> asked;
};

// Pressing "Close Project" is not enough for the rename to go on: the project must really have
// been let go. Without a window nobody takes the command, and a refusing window keeps the root
// active, so both cases end with the file unrenamed.
TEST_F(ProjectManagementTest, TheOpenProjectGoesOnlyWhenItsWindowLetsItGo)
{
    struct Case
    {
        const char* name;
        bool withWindow;
        bool windowAccepts;
        int32 answer; // 1 "Close Project", 2 "Cancel"
        bool renamed;
    };
    const Case cases[] = {
        {"closed by its window", true, true, 1, true},
        {"cancelled", true, true, 2, false},
        {"no window", false, true, 1, false},
        {"window refuses", true, false, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(projects());
        const fs::path original = projects() / "Song" / "Song.veltraxon-project";
        managementTouch(original);
        // The root and the document hold their paths: they live on the heap.
        auto* folder = new FNPath(folderPath((projects() / "Song").string().c_str()));
        // The document keeps its own hold on the folder, so the reference from new is released
        // right after. The same goes for the path given to setPath.
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        auto* held = new FNPath(file(original));
        document->setPath(held);
        held->releaseRef();
        FNPath path = file(original);
        MProject::instance()->setActiveRoot(document->getRoot());
        ManagementProjectWindow* window = nullptr;
        if (c.withWindow)
        {
            window = new ManagementProjectWindow;
            window->accept = c.windowAccepts;
            // Ties the window to the open document before the desktop gets to know it.
            window->setModel(document);
            UDesktop::addWindow(window);
        }
        shownAlerts().clear();
        alertAnswers().assign({c.answer});
        // Needed only by the case that gets as far as the name prompt. The others leave it in the
        // queue, and the next pass replaces it.
        names.assign({u"Tune"});
        EXPECT_EQ(management.renameProject(path), c.renamed);
        ASSERT_FALSE(shownAlerts().empty());
        EXPECT_EQ(shownAlerts()[0].text, u"The Project is open and can not be renamed.");
        EXPECT_EQ(shownAlerts()[0].button1, u"Close Project");
        EXPECT_EQ(shownAlerts()[0].button2, u"Cancel");
        EXPECT_EQ(fs::exists(original), !c.renamed);
        if (window)
        {
            // Builds a list of one entry for answer 1 and of none for answer 2. The window must
            // thus be asked exactly once, even if it refuses, and not at all after "Cancel".
            EXPECT_EQ(window->asked, std::vector<std::string>(c.answer == 1 ? 1 : 0, "File/New Project"));
            UDesktop::removeWindow(window);
        }
        // The active root is program-wide and belongs to this document, so it is cleared before
        // the document is released.
        MProject::instance()->setActiveRoot(nullptr);
        document->releaseRef();
    }
}

// The last argument of ensureNotOpen decides whether lying in the open project's working folder
// counts as being open. This document gets no path of its own, so only its folder "Other" can
// connect it to a file.
TEST_F(ProjectManagementTest, AnotherProjectOpenAsksNothing)
{
    auto* folder = new FNPath(folderPath((projects() / "Other").string().c_str()));
    auto* document = new PArrangement(folder);
    folder->releaseRef();
    MProject::instance()->setActiveRoot(document->getRoot());
    const fs::path original = projects() / "Song" / "Song.veltraxon-project";
    managementTouch(original);
    EXPECT_TRUE(management.ensureNotOpen(file(original), u"open", true));
    // Inside the open project's working folder counts only with the folder.
    const fs::path inside = projects() / "Other" / "Older.veltraxon-project";
    managementTouch(inside);
    EXPECT_TRUE(management.ensureNotOpen(file(inside), u"open", false));
    alertAnswers().assign({2});
    EXPECT_FALSE(management.ensureNotOpen(file(inside), u"open", true));
    // The count covers all three calls, which also proves that the first two showed no alert.
    EXPECT_EQ(shownAlerts().size(), 1u);
    MProject::instance()->setActiveRoot(nullptr);
    document->releaseRef();
}

// Two alerts follow each other here: the usual question about the trash, then, once the move has
// failed, one about deleting permanently. Only a yes to both removes anything.
TEST_F(ProjectManagementTest, WithoutATrashTheUserMayDeleteForGood)
{
    struct Case
    {
        const char* name;
        std::vector<int32> answers; // to the trash question, then to the permanent one
        bool deleted;
    };
    const Case cases[] = {
        {"deleted for good", {1, 1}, true},
        {"kept on cancel", {1, 2}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Must come first, because in the second pass "share" is still the plain file made by the
        // first.
        fs::remove_all(home / ".local");
        // A file where the trash's folder would be: nothing can be moved there.
        managementTouch(home / ".local/share");
        const fs::path project = projects() / "Song" / "Song.veltraxon-project";
        managementTouch(project);
        // Makes the project folder hold more than the project file, so a permanent delete has to
        // remove the folder with all its content.
        managementTouch(projects() / "Song" / "Audio" / "Take.wav");
        shownAlerts().clear();
        alertAnswers().assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(management.deleteProject(file(project)), c.deleted);
        ASSERT_EQ(shownAlerts().size(), 2u);
        EXPECT_EQ(shownAlerts()[1].text,
                  u"Error: Project could not be moved to Trash.\nDo you want delete the project permanently?");
        EXPECT_EQ(shownAlerts()[1].button1, u"Delete");
        EXPECT_EQ(shownAlerts()[1].button2, u"Cancel");
        EXPECT_EQ(fs::exists(projects() / "Song"), !c.deleted) << "the project's own folder goes whole";
        EXPECT_TRUE(fs::exists(projects())) << "the projects folder stays";
    }
}

TEST_F(ProjectManagementTest, RecentMenusNameProjectsWithoutTheirExtension)
{
    GRecentDocumentPaths& recent = GRecentDocumentPaths::instance();
    // The list is shared by the whole program, so entries from elsewhere would upset the counts.
    // It is cleared again at the end for the same reason.
    recent.clear();
    auto* held = new UMenu(u"Open Recent");
    UMenu& menu = *held;
    // An item with a tag that no recent path has here. It must vanish even though the list is
    // empty, which shows that filling replaces the old content instead of adding to it.
    menu.addCommandItem(u"stale", 99, nullptr);
    PProjectManagement::fillRecentMenu(menu);
    EXPECT_EQ(menu.getItemCount(), 0);
    EXPECT_FALSE(menu.isEnabled());

    for (const char* name : {"/p/Song/Song.veltraxon-project", "/p/Tune/Tune 2.veltraxon-project"})
    {
        FNPath path = file(name);
        recent.add(&path);
    }
    PProjectManagement::fillRecentMenu(menu);
    ASSERT_EQ(menu.getItemCount(), recent.count());
    EXPECT_TRUE(menu.isEnabled());
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        ASSERT_NE(item, nullptr);
        Veltraxon::String title(item->getTitle());
        title.toWideString();
        // Taken from the list at the same index, so the test checks that menu and list agree
        // without fixing which project comes first.
        std::u16string expected(managementWideName(*recent.at(i)));
        EXPECT_EQ(std::u16string(title.text16()), expected);
        // The tag is the index into the recent list, which links a menu item to its path.
        EXPECT_EQ(item->getTag(), i);
        // The low 16 bits hold the character, "1" for index 0 and "2" for index 1. The higher bits
        // are masked out and not checked.
        EXPECT_EQ(item->getKeyCode() & 0xFFFFu, static_cast<uint32>(u'1' + i)) << "key character";
    }
    recent.clear();
    held->releaseRef();
}

// Judged by the extension alone, as none of these paths is created on disk. Both
// "veltraxon-project" and "spr" count as projects.
TEST_F(ProjectManagementTest, ProjectFilesAreKnownByTheirTypes)
{
    EXPECT_TRUE(PProjectManagement::isProjectFile(file("/a/Song.veltraxon-project")));
    EXPECT_TRUE(PProjectManagement::isProjectFile(file("/a/Old.spr")));
    EXPECT_FALSE(PProjectManagement::isProjectFile(file("/a/Take.wav")));
    EXPECT_FALSE(PProjectManagement::isProjectFile(file("/a/Song.csh")));
}

} // namespace
