/*
 * Runs the file and folder dialogs of the native file system without showing any, with a scripted
 * presenter that plays the user. A test puts its choices into script and calls a dialog;
 * playUser() records the request, answers it and clears the choices. The test then compares what
 * the selector was asked, what the caller got back and what was stored as the folder for a file
 * type. Presenter, script, default folder and stored folders are shared by all tests, so the
 * fixture sets them up afresh and puts back or clears what could affect others. The last tests go
 * through the interface, where results are codes and out parameters.
 */
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/ffileselectorhost.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/settings/fdefaultpool.h"
#include "fnfilesystemtesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using NativeTesting::posix;
using NativeTesting::utf16;
using NativeTesting::utf8;

namespace
{

// What one run of the file selector was asked, copied while the run lasts.
struct Seen
{
    // -1 marks a value that was not filled in, as 0 is a real type index.
    int32 kind = -1;
    std::string prompt;
    std::vector<std::string> typeExtensions;
    int32 typeIndex = -1;
    // Unset when the request had no start path, which is not the same as an empty text.
    std::optional<std::string> start;
    // Kept for comparing addresses; no reference is taken.
    CmObject* window = nullptr;
    CmObject* object = nullptr;
    int32 number = 0;
};

// The user the runner plays: the paths chosen in the next dialog (none:
// cancel) and the type selected when it closes (unset: the preselected one).
struct Script
{
    std::vector<std::string> choose;
    std::optional<int32> selectType;
    std::vector<Seen> seen;
};

// playUser() is a free function that cannot see the fixture, so test and presenter meet in this
// object. SetUp() replaces it before each test.
Script script;

void playUser(const FFileSelectorHost::Request& request, FFileSelectorHost::Answer& answer)
{
    Seen seen;
    seen.kind = request.kind;
    seen.prompt = request.prompt ? utf8(Veltraxon::String(request.prompt)) : std::string();
    if (request.types)
    {
        // The order is kept because typeIndex counts positions in this list.
        for (int32 i = 0; i < request.types->count(); i++)
            seen.typeExtensions.push_back(utf8(static_cast<FFileType*>(request.types->at(i))->getDosType()));
    }
    seen.typeIndex = request.typeIndex;
    if (request.start)
    {
        // Taken as text right away: a dialog may move its start path to the chosen folder
        // afterwards, and the record must show where it began.
        Veltraxon::String full;
        request.start->getFullPath(full);
        seen.start = utf8(full);
    }
    seen.window = request.window;
    seen.object = request.object;
    seen.number = request.number;
    script.seen.push_back(seen);

    // The paths are made as files even for the folder dialogs, so those have to return a path of
    // the folder kind by themselves.
    for (const std::string& text : script.choose)
        answer.paths.add(new FNPath(utf16(text).c_str(), FPath::kFile));
    // Also set when no path was chosen, so a test can select a type and still cancel.
    if (script.selectType) answer.typeIndex = *script.selectType;
    // A choice serves one dialog. If the test sets no new one, the next dialog counts as
    // cancelled.
    script.choose.clear();
    script.selectType.reset();
}

std::string dialogFullText(FPath* path)
{
    Veltraxon::String full;
    path->getFullPath(full);
    return utf8(full);
}

// The caller owns the new type: the fixture releases wav and aif itself, while the array takes
// over the pair added to it.
FFileType* typeOf(const char16* extension)
{
    return new FFileType(u"Test Type", nullptr, extension);
}

class FNFileSystemDialogs : public NativeTesting::NativeFileSystemTest
{
protected:
    void SetUp() override
    {
        // Has to run first, since system is used further down.
        NativeFileSystemTest::SetUp();
        script = Script();
        previousPresenter = FFileSelectorHost::setPresenter(playUser);
        forgetRemembered();
        // A copy of the value and not the pointer, because folder dialogs change the default
        // folder object in place.
        savedDefaultFolder = *system->getDefaultFolder();
        wav = typeOf(u"wav");
        aif = typeOf(u"aif");
        // Set before anything is added, so that the array owns its types and TearDown() need not
        // release them.
        types.ownership = 1;
        types.add(typeOf(u"wav"));
        types.add(typeOf(u"aif"));
    }

    void TearDown() override
    {
        // Restored while the base fixture is still up, since the default folder is reached through
        // system. The base comes last for that reason.
        FFileSelectorHost::setPresenter(previousPresenter);
        *system->getDefaultFolder() = savedDefaultFolder;
        forgetRemembered();
        wav->release();
        aif->release();
        NativeFileSystemTest::TearDown();
    }

    // Called before and after each test, because the group belongs to a pool that outlives the
    // fixture. Two keys are removed and the rest of the group stays as it is.
    static void forgetRemembered()
    {
        if (FDefaults* group = FDefaultPool::instance()->getDefaults("Default Paths", 0, false))
        {
            group->removeValue(kWavKey);
            group->removeValue(kAifKey);
        }
    }

    // Gives no value both when the group does not exist and when it has no entry for the key, so a
    // test can ask before anything was stored.
    static std::optional<std::string> remembered(const char* key)
    {
        FDefaults* group = FDefaultPool::instance()->getDefaults("Default Paths", 0, false);
        const char16* text = group ? group->getWideString(key) : nullptr;
        if (!text) return std::nullopt;
        return utf8(Veltraxon::String(text));
    }

    // The result's text, releasing it; empty for none.
    static std::string take(FPath* path)
    {
        if (!path) return std::string();
        // The caller must hold the one reference to the result. With a higher count the release()
        // below would not free the path.
        EXPECT_EQ(path->getRefCount(), 1);
        std::string text = dialogFullText(path);
        path->release();
        return text;
    }

    // The text must match the key under which the dialogs store a folder, with the dot and the
    // extension in quotes.
    static constexpr const char* kWavKey = "Default Path for \".wav\" Files";
    static constexpr const char* kAifKey = "Default Path for \".aif\" Files";

    FFileSelectorHost::Presenter previousPresenter = nullptr;
    FNPath savedDefaultFolder;
    FFileType* wav = nullptr;
    FFileType* aif = nullptr;
    // wav is at 0 and aif at 1; the tests give type indexes by these positions.
    CmArray types;
};

// ---------------------------------------------------------------------------
// File dialogs and the remembered folders

TEST_F(FNFileSystemDialogs, SaveRemembersTheFolderOfItsTypeAndTheNextSaveStartsThere)
{
    makeFolders("Projects/Audio");
    script.choose = {at("Projects/Audio/take.wav")};
    EXPECT_EQ(take(system->askForFileToSave(u"Save Take", wav, nullptr, nullptr, 0, nullptr)),
              at("Projects/Audio/take.wav"));
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].kind, FFileSelectorHost::kSaveFile);
    EXPECT_EQ(script.seen[0].prompt, "Save Take");
    EXPECT_EQ(script.seen[0].typeExtensions, std::vector<std::string>{"wav"});
    // A dialog for a single type still gets a list, with that type as its one element.
    EXPECT_EQ(script.seen[0].typeIndex, 0);
    EXPECT_FALSE(script.seen[0].start) << "nothing was remembered yet";
    // The folder of the chosen file is stored, without the file name and without a slash at the
    // end.
    EXPECT_EQ(remembered(kWavKey), at("Projects/Audio"));

    // The next save of that type starts there; another type does not.
    script.choose = {at("Projects/other.wav")};
    EXPECT_EQ(take(system->askForFileToSave(u"Save", wav, nullptr, nullptr, 0, nullptr)),
              at("Projects/other.wav"));
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[1].start, at("Projects/Audio"));
    // Stored again, whether or not a folder had been stored before.
    EXPECT_EQ(remembered(kWavKey), at("Projects"));

    // No choice is set, so this dialog is cancelled. It is run for its request: the aif type has
    // no start folder although one is stored for wav.
    EXPECT_EQ(system->askForFileToSave(u"Save", aif, nullptr, nullptr, 0, nullptr), nullptr);
    ASSERT_EQ(script.seen.size(), 3u);
    EXPECT_FALSE(script.seen[2].start);
}

TEST_F(FNFileSystemDialogs, AStartPathIsMovedToTheChosenFolderAndNothingIsStored)
{
    // The folder need not exist; the path is handed to the selector as it stands.
    FNPath* start = path("Somewhere", FPath::kFolder);
    script.choose = {at("Projects/Audio/take.wav")};
    EXPECT_EQ(take(system->askForFileToOpen(u"Open", wav, start, nullptr, 0)), at("Projects/Audio/take.wav"));
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].kind, FFileSelectorHost::kOpenFile);
    EXPECT_EQ(script.seen[0].start, at("Somewhere"));
    // The start path works in both directions: it says where the dialog opens and afterwards holds
    // the folder of the choice. The caller then keeps track of the place, so nothing is stored for
    // the type.
    EXPECT_EQ(dialogFullText(start), at("Projects/Audio"));
    EXPECT_TRUE(start->isFolder());
    EXPECT_FALSE(remembered(kWavKey));

    // A start path that is not native is not handed on: the remembered
    // folder counts instead (none here), and that is then stored.
    FPath plain(u"take.wav", u"/elsewhere/", FPath::kFile);
    script.choose = {at("Projects/b.wav")};
    EXPECT_EQ(take(system->askForFileToOpen(u"Open", wav, &plain, nullptr, 0)), at("Projects/b.wav"));
    EXPECT_FALSE(script.seen[1].start);
    EXPECT_EQ(remembered(kWavKey), at("Projects"));
}

TEST_F(FNFileSystemDialogs, SeveralFilesAreAllAddedAndTheFolderOfTheFirstIsRemembered)
{
    CmLinkedList result;
    script.choose = {at("A/one.wav"), at("B/two.wav"), at("C/three.wav")};
    // The result is the number of paths added to the list.
    EXPECT_EQ(system->askForFilesToOpen(u"Open Files", &result, &types, 0, nullptr, nullptr, 0, nullptr), 3);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].kind, FFileSelectorHost::kOpenFiles);
    EXPECT_EQ(script.seen[0].typeExtensions, (std::vector<std::string>{"wav", "aif"}));
    // The list shares its elements and holds the only reference once the
    // dialog is gone.
    EXPECT_EQ(result.ownership, 2);
    ASSERT_EQ(result.count(), 3);
    const char* names[] = {"A/one.wav", "B/two.wav", "C/three.wav"};
    for (int32 i = 0; i < 3; i++)
    {
        auto* chosen = static_cast<FPath*>(result.at(i));
        EXPECT_EQ(dialogFullText(chosen), at(names[i]));
        EXPECT_EQ(chosen->getRefCount(), 1);
    }
    // A is the folder of one.wav, the first choice. B and C leave no trace.
    EXPECT_EQ(remembered(kWavKey), at("A"));
}

TEST_F(FNFileSystemDialogs, TheSelectedTypeBecomesTheLastChosenAndCancellingKeepsIt)
{
    script.choose = {at("x.aif")};
    script.selectType = 1;
    // Type 0 is preselected and the user switches to 1, so the value read below comes from the
    // answer and not from the request.
    EXPECT_EQ(take(system->askForFileToOpenOfTypes(u"Open", &types, 0, nullptr, nullptr, 0, nullptr)),
              at("x.aif"));
    EXPECT_EQ(FNFileSystem::getLastChosenFileType(), 1);

    script.choose = {at("y.wav")};
    script.selectType = 0;
    EXPECT_EQ(take(system->askForFileToSaveOfTypes(u"Save", &types, 1, nullptr, nullptr, 0, nullptr)),
              at("y.wav"));
    EXPECT_EQ(FNFileSystem::getLastChosenFileType(), 0);

    // Every dialog cancelled: nothing chosen, nothing stored, the start path
    // and the last chosen type stay.
    forgetRemembered();
    FNPath* start = path("Start", FPath::kFolder);
    CmLinkedList result;
    // Cancelling is reported in two ways, null from the dialogs that return a path and 0 from the
    // one that fills a list. Each function turns its own into true.
    struct Case
    {
        const char* name;
        std::function<bool()> cancelled;
    };
    const Case cases[] = {
        {"open one",
         [&] { return !system->askForFileToOpenOfTypes(u"", &types, 1, start, nullptr, 0, nullptr); }},
        {"open several", [&]
         { return system->askForFilesToOpen(u"", &result, &types, 1, nullptr, nullptr, 0, nullptr) == 0; }},
        {"save",
         [&] { return !system->askForFileToSaveOfTypes(u"", &types, 1, nullptr, nullptr, 0, nullptr); }},
        {"folder", [&] { return !system->askForFolder(u"", start); }},
        {"new folder", [&] { return !system->askForNewFolder(u"", start); }},
    };
    for (const Case& c : cases)
    {
        // The file dialogs preselect 1 and the user picks 1 as well. The last chosen type is 0
        // from the save above, so finding 0 afterwards shows that a cancelled dialog stores
        // neither of the two.
        script.selectType = 1;
        EXPECT_TRUE(c.cancelled()) << c.name;
        EXPECT_EQ(FNFileSystem::getLastChosenFileType(), 0) << c.name;
    }
    EXPECT_EQ(result.count(), 0);
    EXPECT_EQ(dialogFullText(start), at("Start"));
    EXPECT_FALSE(remembered(kAifKey));
    EXPECT_FALSE(remembered(kWavKey));
}

TEST_F(FNFileSystemDialogs, WindowAndCustomObjectReachTheSelector)
{
    // Both objects live on the stack, so the dialog may use them while it runs but must not hold a
    // reference after it returns.
    CmObject window;
    CmObject custom;
    script.choose = {at("a.wav")};
    EXPECT_EQ(take(system->askForFileToSaveOfTypes(u"Save", &types, 0, nullptr, &custom, 7, &window)),
              at("a.wav"));
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].window, &window);
    EXPECT_EQ((+script.seen[0].object), &custom);
    EXPECT_EQ(script.seen[0].number, 7);
    // The selector gave its reference back.
    EXPECT_EQ(custom.getRefCount(), 1);

    // The open version of one type takes no window.
    script.choose = {at("b.wav")};
    EXPECT_EQ(take(system->askForFileToOpen(u"Open", wav, nullptr, &custom, 0)), at("b.wav"));
    EXPECT_EQ(script.seen[1].window, nullptr);
    EXPECT_EQ((+script.seen[1].object), &custom);
}

TEST_F(FNFileSystemDialogs, WithoutAPresenterEveryDialogIsCancelled)
{
    FFileSelectorHost::setPresenter(nullptr);
    // A choice is waiting, but without a presenter nobody picks it up. TearDown() puts the earlier
    // presenter back.
    script.choose = {at("a.wav")};
    EXPECT_EQ(system->askForFileToSave(u"Save", wav, nullptr, nullptr, 0, nullptr), nullptr);
    FFileSelectorHost::Request request;
    request.kind = FFileSelectorHost::kChooseFolder;
    request.prompt = u"Folder";
    FFileSelectorHost::Answer answer;
    // The selector itself gives the same answer as a cancelled dialog, 0 and no paths.
    EXPECT_EQ(FFileSelectorHost::run(request, answer), 0);
    EXPECT_EQ(answer.paths.count(), 0);
}

// ---------------------------------------------------------------------------
// Folder dialogs

TEST_F(FNFileSystemDialogs, FolderDialogStartsInTheDefaultFolderAndMakesTheChoiceTheDefault)
{
    makeFolders("Start");
    makeFolders("Chosen");
    *system->getDefaultFolder() = *path("Start", FPath::kFolder);

    // Without a start path the dialog opens in the default folder, which was just set to Start,
    // and then moves that folder to the choice.
    script.choose = {at("Chosen")};
    FPath* chosen = system->askForFolder(u"Pick a Folder", nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isFolder());
    EXPECT_EQ(take(chosen), at("Chosen"));
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].kind, FFileSelectorHost::kChooseFolder);
    EXPECT_EQ(script.seen[0].start, at("Start"));
    EXPECT_EQ(dialogFullText(system->getDefaultFolder()), at("Chosen"));

    // A path that is not an existing folder counts as cancelled.
    write("file.txt", "x");
    // The selector does answer with these paths, so askForFolder() has to look at the disk before
    // it accepts one. It must not create the missing folder and must leave the default folder
    // alone.
    for (const char* name : {"Missing", "file.txt"})
    {
        script.choose = {at(name)};
        EXPECT_EQ(system->askForFolder(u"Pick", nullptr), nullptr) << name;
        EXPECT_FALSE(onDisk("Missing"));
    }
    EXPECT_EQ(dialogFullText(system->getDefaultFolder()), at("Chosen"));

    // A native start path is used and moved; the default folder stays.
    FNPath* start = path("Start", FPath::kFolder);
    // Choosing the folder the dialog began in leaves start where it is, so the next dialog opens
    // in Start again.
    script.choose = {at("Start")};
    EXPECT_EQ(take(system->askForFolder(u"Pick", start)), at("Start"));
    script.choose = {at("Chosen")};
    makeFolders("Chosen");
    EXPECT_EQ(take(system->askForFolder(u"Pick", start)), at("Chosen"));
    EXPECT_EQ(script.seen.back().start, at("Start"));
    EXPECT_EQ(dialogFullText(start), at("Chosen"));
}

TEST_F(FNFileSystemDialogs, NewFolderDialogCreatesTheChosenFolder)
{
    makeFolders("Start");
    *system->getDefaultFolder() = *path("Start", FPath::kFolder);
    // Neither New nor Deeper exists, so both levels have to be created.
    script.choose = {at("New/Deeper")};
    FPath* made = system->askForNewFolder(u"New Folder", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(at("New/Deeper")));
    EXPECT_EQ(take(made), at("New/Deeper"));
    EXPECT_EQ(script.seen[0].kind, FFileSelectorHost::kNewFolder);
    EXPECT_EQ(dialogFullText(system->getDefaultFolder()), at("New/Deeper"));

    // An existing folder is fine; a name taken by a file cannot be created.
    script.choose = {at("Start")};
    EXPECT_EQ(take(system->askForNewFolder(u"New Folder", nullptr)), at("Start"));
    write("taken", "x");
    script.choose = {at("taken")};
    // The name belongs to a file, so no folder can be made and the call gives null. The default
    // folder stays at Start, where the dialog before had moved it.
    EXPECT_EQ(system->askForNewFolder(u"New Folder", nullptr), nullptr);
    EXPECT_EQ(dialogFullText(system->getDefaultFolder()), at("Start"));
}

// ---------------------------------------------------------------------------
// The interface dialogs

class FNFileSystemInterfaceDialogs : public FNFileSystemDialogs
{
protected:
    void SetUp() override
    {
        FNFileSystemDialogs::SetUp();
        FHostClasses::runRegistrars();
        // The tests below call the same file system object as the ones above, now through its
        // interface. The pointer takes no reference.
        interface = static_cast<Veltraxon::IFileSystem2*>(system);
        // Clears the whole records first, so fields that get no text below are zero and not left
        // undefined.
        std::memset(records, 0, sizeof records);
        std::strcpy(records[0].extension, "wav");
        std::strcpy(records[0].name, "Wave");
        std::strcpy(records[1].extension, "aif");
        std::strcpy(records[1].name, "AIFF");
    }

    // The native path behind an interface path, which the caller releases.
    static std::string takeInterface(Veltraxon::IPath2* path)
    {
        // Gives null for an object of another class, which makes the static_cast valid. It adds no
        // reference either, so take() still finds a count of 1 and releases the caller's own.
        auto* object = static_cast<FPath*>(CmObject::castFromUnknown(path, "FNPath"));
        EXPECT_NE(object, nullptr);
        return object ? take(object) : std::string();
    }

    Veltraxon::IFileSystem2* interface = nullptr;
    // wav at 0 and aif at 1, the same order as in the types array.
    FileTypeRecord records[2];
};

TEST_F(FNFileSystemInterfaceDialogs, AskForFileRunsTheSaveOrOpenDialog)
{
    // Saving has to come first: its choice stores Projects for the wav type, and the open dialog
    // is then expected to start there.
    for (bool save : {true, false})
    {
        script.choose = {at("Projects/take.wav")};
        Veltraxon::IPath2* chosen = nullptr;
        EXPECT_EQ(interface->askForFile(save, u"Take", &records[0], &chosen), Veltraxon::kResultOk);
        EXPECT_EQ(takeInterface(chosen), at("Projects/take.wav"));
        EXPECT_EQ(script.seen.back().kind,
                  save ? FFileSelectorHost::kSaveFile : FFileSelectorHost::kOpenFile);
        EXPECT_EQ(script.seen.back().typeExtensions, std::vector<std::string>{"wav"});
        // No start path: the first starts where the selector puts it, the
        // second in the folder the first remembered.
        if (save)
            EXPECT_FALSE(script.seen.back().start);
        else
            EXPECT_EQ(script.seen.back().start, at("Projects"));
    }
    EXPECT_EQ(remembered(kWavKey), at("Projects"));

    // A value that is not null and must not be followed. It shows that a cancelled dialog writes
    // null to the out parameter itself instead of leaving it untouched.
    Veltraxon::IPath2* chosen = reinterpret_cast<Veltraxon::IPath2*>(this);
    EXPECT_EQ(interface->askForFile(true, u"Take", &records[0], &chosen), Veltraxon::kResultFalse);
    EXPECT_EQ(chosen, nullptr);
    // A missing out parameter is an error of the call and gets another code than a cancelled
    // dialog.
    EXPECT_EQ(interface->askForFile(true, u"Take", &records[0], nullptr), Veltraxon::kInvalidArgument);
}

TEST_F(FNFileSystemInterfaceDialogs, AskForFolderRunsThePickOrCreateDialog)
{
    makeFolders("Start");
    FNPath* start = path("Start", FPath::kFolder);
    script.choose = {at("Made")};
    Veltraxon::IPath2* chosen = nullptr;
    // With true the chosen folder is created, as the check for Made on the disk shows; with false
    // an existing one is picked.
    EXPECT_EQ(interface->askForFolder(true, u"New", start->getInterface(), &chosen), Veltraxon::kResultOk);
    EXPECT_EQ(takeInterface(chosen), at("Made"));
    EXPECT_EQ(script.seen.back().kind, FFileSelectorHost::kNewFolder);
    EXPECT_EQ(script.seen.back().start, at("Start"));
    EXPECT_TRUE(std::filesystem::is_directory(at("Made")));
    // The start path passed through the interface is moved in place, so the next dialog would open
    // in Made.
    EXPECT_EQ(dialogFullText(start), at("Made"));

    script.choose = {at("Start")};
    EXPECT_EQ(interface->askForFolder(false, u"Pick", start->getInterface(), &chosen), Veltraxon::kResultOk);
    EXPECT_EQ(takeInterface(chosen), at("Start"));
    EXPECT_EQ(script.seen.back().kind, FFileSelectorHost::kChooseFolder);

    // No choice is left, so this dialog is cancelled. The out parameter still held the path
    // released above and must now be null.
    EXPECT_EQ(interface->askForFolder(false, u"Pick", nullptr, &chosen), Veltraxon::kResultFalse);
    EXPECT_EQ(chosen, nullptr);
}

TEST_F(FNFileSystemInterfaceDialogs, AskForFilesChoosesTheDialogByFlags)
{
    struct Case
    {
        // With 6 both bits are set and the save dialog runs; with 0 neither is set, which means
        // the dialog for several files.
        int32 flags;
        int32 kind;
        std::vector<std::string> choose;
    };
    // Bit 4 is tested before bit 2.
    const Case cases[] = {
        {0, FFileSelectorHost::kOpenFiles, {"a.wav", "b.wav"}},
        {2, FFileSelectorHost::kOpenFile, {"c.aif"}},
        {4, FFileSelectorHost::kSaveFile, {"d.wav"}},
        {6, FFileSelectorHost::kSaveFile, {"e.wav"}},
    };
    for (const Case& c : cases)
    {
        for (const std::string& name : c.choose)
            script.choose.push_back(at(name));
        Veltraxon::IList* list = nullptr;
        // The 2 is the number of records and the 1 the preselected type, which is expected again
        // as typeIndex below.
        ASSERT_EQ(interface->askForFiles(u"Files", records, 2, 1, nullptr, c.flags, &list),
                  Veltraxon::kResultOk)
            << c.flags;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(script.seen.back().kind, c.kind) << c.flags;
        EXPECT_EQ(script.seen.back().typeExtensions, (std::vector<std::string>{"wav", "aif"}));
        EXPECT_EQ(script.seen.back().typeIndex, 1);
        // The dialogs for one file also answer with a list, which then has one element.
        ASSERT_EQ(list->getCount(), static_cast<int32>(c.choose.size()));
        for (int32 i = 0; i < list->getCount(); i++)
        {
            // The list holds the only reference to each path.
            auto* chosen = static_cast<FPath*>(CmObject::castFromUnknown(list->getAt(i), "FNPath"));
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(dialogFullText(chosen), at(c.choose[static_cast<size_t>(i)]));
            EXPECT_EQ(chosen->getRefCount(), 1);
        }
        EXPECT_NE(CmObject::castFromUnknown(list, "UHostList"), nullptr);
        // Frees the list and with it the paths, since it holds the last reference to each of them.
        list->release();
    }

    // Again a value that must not be followed, to show that the cancelled call sets the list to
    // null.
    Veltraxon::IList* list = reinterpret_cast<Veltraxon::IList*>(this);
    EXPECT_EQ(interface->askForFiles(u"Files", records, 2, 0, nullptr, 0, &list), Veltraxon::kResultFalse);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(interface->askForFiles(u"Files", nullptr, 2, 0, nullptr, 0, &list),
              Veltraxon::kInvalidArgument);
    EXPECT_EQ(interface->askForFiles(u"Files", records, 2, 0, nullptr, 0, nullptr),
              Veltraxon::kInvalidArgument);
    // Four dialogs from the table and the cancelled one make five. The two calls with invalid
    // arguments add none.
    EXPECT_EQ(script.seen.size(), 5u) << "no dialog runs for invalid arguments";
}

} // namespace
