// The pool's working directory when a project is opened from another place
// or saved under a new folder name, and renaming a medium's file.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Stands in for the alert window: each request is recorded in shown and answered from the answers
// queue. The state is static because UAlert::setPresenter is given a plain function, which has no
// object to keep it in. SetUp empties both lists, so a test must queue its answers after SetUp has
// run.
struct WorkdirAlerts
{
    struct Shown
    {
        std::u16string text;
        std::vector<std::u16string> buttons;
    };
    static std::vector<Shown> shown;
    static std::deque<int32> answers;
    // Answers are used up in the order they were queued. With an empty queue the result is 1, the
    // first button, so a test that wants Cancel has to queue that button's number. The number
    // depends on the alert: Cancel is 3 in the "New (1), Old (2), Cancel" question and 2 in "OK,
    // Cancel".
    static int32 present(const FAlertRequest& request)
    {
        // An alert without text is recorded as an empty string, since a std::u16string cannot be
        // built from null. Null buttons are left out below, so a two-button alert gives a list of
        // exactly two names.
        Shown each{request.text ? request.text : u"", {}};
        for (const char16* button : {request.button1, request.button2, request.button3})
            if (button) each.buttons.emplace_back(button);
        shown.push_back(each);
        if (answers.empty()) return 1;
        const int32 answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
std::vector<WorkdirAlerts::Shown> WorkdirAlerts::shown;
std::deque<int32> WorkdirAlerts::answers;

// Each UTF-16 unit becomes one char, so the result equals the text for ASCII only. Compare ASCII
// messages and paths with it.
std::string workdirUtf8(const std::u16string& text)
{
    std::string out;
    for (char16 c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

// Native folder paths that workdirWritable reports as read only, written without a slash at the
// end. SetUp clears the list, so an entry has to be added after SetUp.
std::vector<std::string> gReadOnly;
// Replaces the pool's question whether a folder can be written, so a read-only place needs no
// change of permissions on disk. Only an exact match counts: listing b/P says nothing about
// b/P/Audio. A path that is no FNPath or has no native form is reported as not writable.
bool workdirWritable(FPath* folder)
{
    std::string native;
    auto* path = dynamic_cast<FNPath*>(folder);
    if (!path || !path->toNative(native)) return false;
    // A folder path can end in a slash while the entries of gReadOnly do not. The size check keeps
    // the root folder "/" from becoming empty.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    for (const std::string& each : gReadOnly)
        if (native == each) return false;
    return true;
}

// Gives each test a root with its pool, a temporary folder, and the alert and writable hooks
// above. Two tests also call TearDown and SetUp themselves for each row of their tables, so both
// must stay repeatable within one fixture object, and state that outlives a TearDown has to be
// reset there or in the test.
class PoolWorkdirTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.at("").empty());
        // A file system is made only when none exists yet. A set ownSystem tells TearDown that the
        // fixture has a reference to give back.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        UPlatformDisplay::set(&display);
        // Both hooks are shared by the whole process, so the earlier ones are kept here and put
        // back in TearDown. They are installed before the root is made, so anything the root or
        // its pool asks already reaches the test's functions.
        previousAlerts = UAlert::setPresenter(&WorkdirAlerts::present);
        previousWritable = PPool::setWritableQuery(&workdirWritable);
        WorkdirAlerts::shown.clear();
        WorkdirAlerts::answers.clear();
        gReadOnly.clear();
        root = new MRoot(&document);
        pool = PPool::of(root);
        ASSERT_NE(pool, nullptr);
    }
    // The references to the media and the root are given back while the hooks are still installed,
    // so a question raised during that cleanup would still reach the test's presenter and not a
    // real window.
    void TearDown() override
    {
        for (CmObject* medium : made)
            medium->releaseRef();
        root->releaseRef();
        PPool::setWritableQuery(previousWritable);
        UAlert::setPresenter(previousAlerts);
        UPlatformDisplay::set(nullptr);
        if (ownSystem) ownSystem->releaseRef();
    }

    // Creates the parent folders first, because std::ofstream does not make them. The content is
    // just the word "frames", no audio data, so the tests can rely on a file's path and presence
    // but not on its format. The stream is a temporary and is closed before the path is returned.
    std::string file(const std::string& name)
    {
        const std::string native = temp.at(name);
        fs::create_directories(fs::path(native).parent_path());
        std::ofstream(native) << "frames";
        return native;
    }
    // The caller owns the returned reference and has to release it. Folders need FPath::kFolder
    // passed explicitly.
    static FNPath* pathOf(const std::string& native, int16 kind = FPath::kFile)
    {
        return new FNPath(FNPath::fromNative(native, kind));
    }
    // The path is set before the clip is inserted, so the pool receives a medium that already
    // names its file. The file need not exist, which is how a missing medium is made. The clip is
    // also noted in the fixture's list for TearDown; this-> is needed there because the local
    // variable has the same name.
    PAudioClip* clip(const std::string& native, PPool* into = nullptr)
    {
        auto* made = new PAudioClip;
        FNPath* path = pathOf(native);
        made->setPath(path);
        path->releaseRef();
        (into ? into : pool)->insertMedium(made);
        this->made.push_back(made);
        return made;
    }
    // Removes slashes at the end so that a folder compares equal to what temp.at gives. A null
    // path, or one that is no FNPath, gives an empty string and so fails a comparison instead of
    // crashing.
    static std::string nativeOf(const FPath* path)
    {
        std::string native;
        if (auto* fn = dynamic_cast<const FNPath*>(path)) fn->toNative(native);
        while (native.size() > 1 && native.back() == '/')
            native.pop_back();
        return native;
    }
    static std::string nativeOf(PMediaDescriptor* medium) { return nativeOf(medium->getPath(0)); }
    // Reads the root's working directory, not the pool's. The test for copied and moved folders
    // compares the two separately.
    std::string workingDirectory() const { return nativeOf(root->getWorkingDirectory()); }

    // A project saved in the folder: its file, working directory and two
    // media inside it, one medium outside in "shared".
    void saveProjectIn(const std::string& folder)
    {
        // The project file holds only placeholder text. What a saved project would remember is set
        // directly on the pool: document path, working directory and media. For "a/P" that gives
        // a/P/P.qpr, a/P/Audio/one.wav, a/P/Audio/two.wav and shared/three.wav.
        const std::string project = file(folder + "/P.qpr");
        FNPath* document = pathOf(project);
        pool->setDocumentPath(document);
        document->releaseRef();
        FNPath* working = pathOf(temp.at(folder), FPath::kFolder);
        pool->setWorkingDirectory(working);
        working->releaseRef();
        inside = clip(file(folder + "/Audio/one.wav"));
        second = clip(file(folder + "/Audio/two.wav"));
        outside = clip(file("shared/three.wav"));
    }
    // The pool still holds the paths set by saveProjectIn when this is called. The difference
    // between them and the project path passed here is what makes the call an opening in place, of
    // a copy or after a move.
    bool openFrom(const std::string& folder, bool interactive)
    {
        FNPath* project = pathOf(temp.at(folder + "/P.qpr"));
        const bool result = pool->connectWorkingDirectory(project, interactive, true);
        project->releaseRef();
        return result;
    }
    // Leaves the old folder in place, so both sets of files exist afterwards. The target must not
    // hold the same files yet: without an overwrite option fs::copy fails on an existing file.
    void copyFolder(const std::string& from, const std::string& to)
    {
        fs::create_directories(fs::path(temp.at(to)).parent_path());
        fs::copy(temp.at(from), temp.at(to), fs::copy_options::recursive);
    }
    // Afterwards the old folder is gone. The parent of the target is created first because a
    // rename does not create it: moving to b/P needs b.
    void moveFolder(const std::string& from, const std::string& to)
    {
        fs::create_directories(fs::path(temp.at(to)).parent_path());
        fs::rename(temp.at(from), temp.at(to));
    }

    QuivraTesting::TempFolder temp{"poolworkdir"};
    FNFileSystem* ownSystem = nullptr;
    Platform::HeadlessDisplay display;
    UAlert::Presenter previousAlerts = nullptr;
    PPool::WritableQuery previousWritable = nullptr;
    GDocument document;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    // These three are set by saveProjectIn and stay null in tests that don't call it. They hold no
    // reference of their own; the list below does. After a repeated SetUp they are stale until
    // saveProjectIn runs again.
    PAudioClip* inside = nullptr;
    PAudioClip* second = nullptr;
    PAudioClip* outside = nullptr;
    std::vector<CmObject*> made;
};

} // namespace

TEST_F(PoolWorkdirTest, OpeningWhereItWasSavedAddsOnlyTheProjectsMapperAndChangesNoPath)
{
    saveProjectIn("a/P");
    // Building the project may have marked the pool as changed. Clearing the flag here makes the
    // later isModified check speak about the opening alone.
    pool->clearModified();
    EXPECT_TRUE(openFrom("a/P", true));
    EXPECT_EQ(pool->getMoveState(), 0);
    EXPECT_EQ(pool->countPathMappers(), 1);
    EXPECT_EQ(workingDirectory(), temp.at("a/P"));
    EXPECT_EQ(nativeOf(inside), temp.at("a/P/Audio/one.wav"));
    EXPECT_EQ(nativeOf(outside), temp.at("shared/three.wav"));
    EXPECT_FALSE(pool->isModified());
    EXPECT_TRUE(WorkdirAlerts::shown.empty());
}

TEST_F(PoolWorkdirTest, ACopiedOrMovedFolderTakesTheWorkingDirectoryAndItsMediaAlong)
{
    struct Case
    {
        const char* what;
        bool copy;
        bool interactive;
        int32 answer; // to the working directory question, 0 none asked
        bool result;
        const char* working;
        bool mediaInNewPlace;
    };
    // The answer chooses the working directory only. With "Old (2)" it stays a/P, yet one.wav is
    // expected at b/P/Audio/one.wav. Cancel is the one row that returns false, and it leaves the
    // media in a/P as well.
    const Case cases[] = {
        {"copied, without questions", true, false, 0, true, "b/P", true},
        {"copied, New (1)", true, true, 1, true, "b/P", true},
        {"copied, Old (2)", true, true, 2, true, "a/P", true},
        {"copied, Cancel", true, true, 3, false, "a/P", false},
        {"moved", false, true, 0, true, "b/P", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The test framework has already run SetUp once, so each row first takes that state down
        // and then builds its own. The last row is left for the framework's own TearDown.
        TearDown();
        // Leftovers of the row before would disturb this one: the copy would meet existing files,
        // and a/P would be there or not depending on the previous row.
        fs::remove_all(temp.at("a"));
        fs::remove_all(temp.at("b"));
        SetUp();
        // The list still names clips that TearDown has released. Without clearing it before new
        // clips are added, the next TearDown would release them a second time.
        made.clear();
        saveProjectIn("a/P");
        if (c.copy)
            copyFolder("a/P", "b/P");
        else
            moveFolder("a/P", "b/P");
        // A row with 0 queues nothing. An unexpected question would then be answered with 1, but
        // the count of shown alerts below would still report it.
        if (c.answer) WorkdirAlerts::answers.push_back(c.answer);
        EXPECT_EQ(openFrom("b/P", c.interactive), c.result);
        // The state is 2 while the old folder still exists and 1 when it is gone; opening in place
        // gave 0. The document path checked next is the new one in each row, even after Cancel.
        EXPECT_EQ(pool->getMoveState(), c.copy ? 2 : 1);
        EXPECT_EQ(nativeOf(pool->getDocumentPath()), temp.at("b/P/P.qpr"));
        EXPECT_EQ(workingDirectory(), temp.at(c.working));
        EXPECT_EQ(nativeOf(pool->getWorkingDirectory()), temp.at(c.working)) << "the pool works there too";
        // In a copy even the files still present in the old place follow.
        const char* place = c.mediaInNewPlace ? "b/P" : "a/P";
        EXPECT_EQ(nativeOf(inside), temp.at(std::string(place) + "/Audio/one.wav"));
        EXPECT_EQ(nativeOf(second), temp.at(std::string(place) + "/Audio/two.wav"));
        EXPECT_EQ(nativeOf(outside), temp.at("shared/three.wav")) << "outside the project folder";
        EXPECT_TRUE(inside->isAvailableCached());
        // An ASSERT, because the code below reads the first entry and must not run on an empty
        // list.
        ASSERT_EQ(WorkdirAlerts::shown.size(), c.answer ? 1u : 0u);
        if (c.answer)
        {
            const WorkdirAlerts::Shown& question = WorkdirAlerts::shown[0];
            const std::string text = workdirUtf8(question.text);
            EXPECT_EQ(text, "The project file has been moved!\nPlease confirm the project working directory!\n\n"
                            "Document path is: " +
                                temp.at("b/P/P.qpr") + "\n\nNew (1):\t" + temp.at("b/P") + "\nOld (2):\t" +
                                temp.at("a/P"));
            EXPECT_EQ(question.buttons, (std::vector<std::u16string>{u"New (1)", u"Old (2)", u"Cancel"}));
        }
    }
}

TEST_F(PoolWorkdirTest, AMovedFolderReconnectsOnlyTheMissingFiles)
{
    saveProjectIn("a/P");
    // A file the project keeps in the old place's sibling, still there.
    PAudioClip* beside = clip(file("a/keep/four.wav"));
    // Only a/P moves, so a/keep/four.wav stays where it was.
    moveFolder("a/P", "b/P");
    // A tempting candidate: it lies beside the new project just as the old file lies beside the
    // old one. Replacing a with b in the path would find it, so the medium keeps its path only if
    // files still present are skipped.
    file("b/keep/four.wav");
    EXPECT_TRUE(openFrom("b/P", false));
    EXPECT_EQ(pool->getMoveState(), 1);
    EXPECT_EQ(nativeOf(inside), temp.at("b/P/Audio/one.wav"));
    EXPECT_EQ(nativeOf(beside), temp.at("a/keep/four.wav")) << "present, so not looked for";
}

TEST_F(PoolWorkdirTest, AReadOnlyPlaceIsAskedAboutOnlyWhenInteractive)
{
    struct Case
    {
        const char* what;
        bool oldFolderStays;
        bool interactive;
        int32 answer;
        bool result;
        const char* alert;
        const char* working;
    };
    const char* moved =
        "The project has been moved to a location that is read only!\nPlease select a new project working directory!";
    const char* gone = "The project directory is read only!\n\nPlease make a new selection!";
    // What happens depends on whether the old folder still exists. Without questions, a copy keeps
    // working in a/P, while a moved project takes b/P although it is read only. With questions the
    // two situations show different texts, and Cancel returns false with a/P unchanged, even where
    // that folder no longer exists.
    const Case cases[] = {
        {"copied, quiet", true, false, 0, true, nullptr, "a/P"},
        {"copied, Cancel", true, true, 2, false, moved, "a/P"},
        {"moved, quiet", false, false, 0, true, nullptr, "b/P"},
        {"moved, Cancel", false, true, 2, false, gone, "a/P"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        fs::remove_all(temp.at("a"));
        fs::remove_all(temp.at("b"));
        SetUp();
        made.clear();
        saveProjectIn("a/P");
        if (c.oldFolderStays)
            copyFolder("a/P", "b/P");
        else
            moveFolder("a/P", "b/P");
        // Has to follow SetUp, which empties this list. The folder stays writable on disk; only
        // the pool's query says otherwise.
        gReadOnly.push_back(temp.at("b/P"));
        if (c.answer) WorkdirAlerts::answers.push_back(c.answer);
        EXPECT_EQ(openFrom("b/P", c.interactive), c.result);
        EXPECT_EQ(workingDirectory(), temp.at(c.working));
        ASSERT_EQ(WorkdirAlerts::shown.size(), c.alert ? 1u : 0u);
        if (c.alert)
        {
            EXPECT_EQ(workdirUtf8(WorkdirAlerts::shown[0].text), c.alert);
            EXPECT_EQ(WorkdirAlerts::shown[0].buttons, (std::vector<std::u16string>{u"OK", u"Cancel"}));
        }
    }
}

TEST_F(PoolWorkdirTest, WithoutAnyTraceOfTheOldFolderTheProjectsOwnFolderIsTaken)
{
    saveProjectIn("a/P");
    // Saved without a document path; the working directory is gone.
    pool->setDocumentPath(nullptr);
    // The folder's own name changes too, from P to Q, so replacing just the parent folder would
    // not lead to the files.
    moveFolder("a/P", "b/Q");
    // Counted before opening, so the check below is about what this opening adds and not about
    // mappers already there.
    const int32 mappers = pool->countPathMappers();
    EXPECT_TRUE(openFrom("b/Q", false));
    EXPECT_EQ(workingDirectory(), temp.at("b/Q"));
    EXPECT_EQ(pool->countPathMappers(), mappers + 2) << "the project's and the old folder's";
    EXPECT_EQ(nativeOf(inside), temp.at("b/Q/Audio/one.wav"));

    // Saved without one, in either mode: the project's folder, unasked.
    for (const bool interactive : {false, true})
    {
        pool->setWorkingDirectory(nullptr);
        EXPECT_TRUE(openFrom("b/Q", interactive));
        EXPECT_EQ(workingDirectory(), temp.at("b/Q"));
    }
    EXPECT_TRUE(WorkdirAlerts::shown.empty());
}

TEST_F(PoolWorkdirTest, SavingUnderANewFolderNameRebasesThePathsInsideTheOldFolder)
{
    saveProjectIn("a/P");
    // The old folder's path is kept separately because the call needs it after the folder has been
    // renamed on disk. The second argument is a bare name: a/P with "Renamed" leads to a/Renamed,
    // in the same parent.
    FNPath* old = pathOf(temp.at("a/P"), FPath::kFolder);
    moveFolder("a/P", "a/Renamed");
    EXPECT_TRUE(pool->moveWorkingDirectory(old, u"Renamed"));
    old->releaseRef();
    EXPECT_EQ(nativeOf(inside), temp.at("a/Renamed/Audio/one.wav"));
    EXPECT_EQ(nativeOf(second), temp.at("a/Renamed/Audio/two.wav"));
    EXPECT_EQ(nativeOf(outside), temp.at("shared/three.wav"));
    EXPECT_TRUE(inside->checkAvailability());
}

TEST_F(PoolWorkdirTest, RenamingAMediumsFileTakesEveryMediumOnItAlong)
{
    struct Case
    {
        const char* what;
        const char16* name;
        bool takenByAnother;
        bool result;
        const char* expected;
        const char* alert;
    };
    // The names are given without an extension and .wav is kept, so "drums" leads to
    // take/drums.wav. "Take" must not be refused because of take.wav, the very file being renamed,
    // which a file system that ignores case would find under the new name.
    const Case cases[] = {
        {"a new name", u"drums", false, true, "take/drums.wav", nullptr},
        {"only the case differs", u"Take", false, true, "take/Take.wav", nullptr},
        {"a name another file has", u"other", true, false, "take/take.wav", "other already exists!"},
        {"an empty name", u"", false, false, "take/take.wav", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp.at("take"));
        const std::string taken = file("take/take.wav");
        if (c.takenByAnother) file("take/other.wav");
        // A second open project with a medium on the same file.
        GDocument otherDocument;
        auto* otherRoot = new MRoot(&otherDocument);
        // Both roots are registered so that the rename can reach media of another open project.
        // The clip in the second root must follow although the call goes to the first root's pool.
        MProject::instance()->addRoot(root);
        MProject::instance()->addRoot(otherRoot);
        PAudioClip* first = clip(taken);
        PAudioClip* again = clip(taken, PPool::of(otherRoot));
        PAudioClip* elsewhere = clip(file("take/else.wav"));
        // This test runs all its rows on one SetUp, so alerts and the modified flag are reset
        // here, after the clips have been inserted.
        WorkdirAlerts::shown.clear();
        pool->clearModified();
        EXPECT_EQ(pool->renameMediumFile(first, c.name, true), c.result);
        EXPECT_EQ(nativeOf(first), temp.at(c.expected));
        EXPECT_EQ(nativeOf(again), temp.at(c.expected)) << "the other project's medium";
        EXPECT_EQ(nativeOf(elsewhere), temp.at("take/else.wav"));
        EXPECT_TRUE(fs::exists(temp.at(c.expected)));
        EXPECT_EQ(pool->isModified(), c.result);
        ASSERT_EQ(WorkdirAlerts::shown.size(), c.alert ? 1u : 0u);
        if (c.alert) EXPECT_EQ(workdirUtf8(WorkdirAlerts::shown[0].text), c.alert);
        // The same root serves the next row, so its media are taken out. Both roots leave the
        // project before the second one is released and its document goes out of scope at the end
        // of the row.
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        PPool::of(otherRoot)->removeFromTree(again);
        MProject::instance()->removeRoot(otherRoot);
        MProject::instance()->removeRoot(root);
        otherRoot->releaseRef();
    }
}

TEST_F(PoolWorkdirTest, RenamingIsRefusedInTheTrashWithoutAPathAndAsksForAMissingFile)
{
    PAudioClip* trashed = clip(file("t/trashed.wav"));
    pool->moveEntryToTrash(trashed);
    EXPECT_FALSE(pool->renameMediumFile(trashed, u"new", true));
    EXPECT_TRUE(fs::exists(temp.at("t/trashed.wav")));

    // Built by hand because clip() would give it a path. It then has to be added to the list too,
    // or its reference would never be given back.
    auto* pathless = new PAudioClip;
    pool->insertMedium(pathless);
    made.push_back(pathless);
    EXPECT_FALSE(pool->renameMediumFile(pathless, u"new", true));
    EXPECT_TRUE(WorkdirAlerts::shown.empty()) << "refused without a message";

    PAudioClip* missing = clip(temp.at("t/gone.wav"));
    // Without this entry the presenter would answer 1, which is "Find" in this alert.
    WorkdirAlerts::answers.push_back(2); // Cancel
    EXPECT_FALSE(pool->renameMediumFile(missing, u"new", true));
    ASSERT_EQ(WorkdirAlerts::shown.size(), 1u);
    EXPECT_EQ(workdirUtf8(WorkdirAlerts::shown[0].text), "The file is missing!");
    EXPECT_EQ(WorkdirAlerts::shown[0].buttons, (std::vector<std::u16string>{u"Find", u"Cancel"}));
    EXPECT_FALSE(pool->renameMediumFile(missing, u"new", false));
    EXPECT_EQ(WorkdirAlerts::shown.size(), 1u) << "quiet without interactive";
}
