// The document application: its command table and menus, the File and Edit
// commands on a small document class, saving that never loses the old file,
// the recent documents, the start-up action and its settings.

#include "gui/application/gapplication.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "gui/controller/ucontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/values/ustringlistvalue.h"
#include "gui/application/gdocument.h"
#include "gui/application/gpreflink.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ulinkview.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/menus/ucustommenubar.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Every preference of the manager's tree, in tree order.
std::vector<GPreference*> gappTestPreferences(GPreferenceManager& manager)
{
    std::vector<GPreference*> found;
    // Walks the whole tree below the root, so preferences inside sections are found too. The cast
    // then leaves out entries whose data is of another kind.
    GTreeIterator walk(manager.getTree(), GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        if (auto* preference = dynamic_cast<GPreference*>(entry->getDataObject())) found.push_back(preference);
    // No reference is taken for the result, so the pointers may be used only while the manager
    // lives; both callers release the manager after their last use.
    return found;
}

// Shared by the alert function and the tests: a test sets the answer beforehand and reads the
// count afterwards. SetUp puts both back to 0.
int32 gappTestAlerts = 0;
int32 gappTestAnswer = 0;
std::u16string gappTestLastAlert;
// Answers at once with what the test chose, so no alert waits for a click. The request's text may
// be null and is then kept as an empty string.
int32 gappTestAlert(const UAlert::Request& request)
{
    ++gappTestAlerts;
    gappTestLastAlert = request.text ? request.text : u"";
    return gappTestAnswer;
}

FNPath* gappTestChosen = nullptr; // what the file dialog answers (copied)
int32 gappTestDialogs = 0;
// Answering null plays a cancelled dialog. Otherwise each call makes a new path that the caller
// has to release, so the test's own path can stay on the stack. Cancelled dialogs are counted too.
FNPath* gappTestChooser(bool, const char16*, const FNPath*)
{
    ++gappTestDialogs;
    return gappTestChosen ? new FNPath(*gappTestChosen) : nullptr;
}

FNPath gappTestPath(const std::string& native)
{
    return FNPath::fromNative(native, FPath::kFile);
}

std::string gappTestNarrow(const Veltraxon::String& text)
{
    // The conversion changes the string in place, so it is done on a copy and the caller's text
    // stays as it was. A string without narrow text gives "" and not a null pointer.
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

} // namespace

// The small document the tests save and open: one number.
// The document holds its path: a copy of the test's, so that the test's
// own may go first.
void gappTestSetPath(GDocument& document, const FNPath& path)
{
    // The copy starts with the one reference from `new`, setPath adds the document's, and the
    // release below leaves the document as its only holder. A path on a test's stack could not be
    // shared by reference in this way.
    auto* held = new FNPath(path);
    document.setPath(held);
    held->releaseRef();
}

// The smallest document that can be saved and opened: its file content is a single 32-bit number,
// which makes a lost or misread value easy to see.
class GAppTestDocument : public GDocument
{
    CM_DECLARE_CLASS_IDENTITY(GAppTestDocument, GDocument)
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    GAppTestDocument() = default;
    bool writeBinary(FArchive& archive) override
    {
        // Without a stream this answers false instead of failing on a null pointer, and a failed
        // write is passed on in the same way. Reading has to take exactly what is written here.
        return archive.getStream() && archive.getStream()->writeInt32(content);
    }
    bool readBinary(FArchive& archive) override
    {
        return archive.getStream() && archive.getStream()->readInt32(content);
    }
    // A negative number marks the document as invalid, so both the initial 7 and the 42 used in
    // the open test count as valid.
    bool isValid() const override { return content >= 0; }
    int32 content = 7;
};
// The function in the record makes an empty document from the class alone. That is how
// openDocumentFile can hand back a GAppTestDocument although its caller only passes a path.
FClass GAppTestDocument::classRecord(
    "GAppTestDocument", &GDocument::classRecord, []() -> CmObject* { return new GAppTestDocument; },
    sizeof(GAppTestDocument), 1);

namespace
{

// Replaces the parts of the application that would need windows or dialogs: the active document is
// whatever the test sets, and requests for a new document or the open options are only counted.
class GAppTestApplication : public GApplication
{
public:
    explicit GAppTestApplication(int32 startMode = kNoPlatform) : GApplication(startMode, u"Docs") {}
    GDocument* getActiveDocument() override { return active; }
    // Counts the request and creates nothing, so countDocuments is not changed by it.
    GDocument* newDocument(int32) override
    {
        ++newDocuments;
        return nullptr;
    }
    void showOpenOptions() override { ++openOptions; }
    GDocument* active = nullptr;
    int32 newDocuments = 0;
    int32 openOptions = 0;
};

// Sends one command to the application the way the command manager does. "CanInterpret" only asks,
// "Interpret" carries it out. The tests see 1 for a command that is taken, -1 for one that is
// known but not available or was cancelled, and 0 for one the application leaves to others.
int32 gappTestAsk(GApplication& application, const char* kind, const char* category, const char* name)
{
    FMessage message(kind);
    auto* action = new GAction(category, name);
    message.setObject("Action", action, 1);
    return GCommandManager::ask(&application, message);
}

// Keeps the tests apart although they work on program-wide objects: command manager, recent list,
// controllers, alert presenter and path chooser are set up or emptied before each test and put
// back after it.
class GApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The standard commands go into the program's one manager: what they
        // add is taken out again, so that later tests find it as it was. A
        // category may be there already, made by another test for a command
        // of its own: only the commands found now stay in it.
        for (const char* category : {"File", "Edit", "Navigate"})
        {
            if (GCommandCategory* found = GCommandManager::instance().findCategory(category))
            {
                // Names are copied as strings rather than keeping the command pointers, so the
                // record stays usable whatever happens to the commands during the test.
                for (GCommand* command : *found)
                    keptCommands.emplace_back(category, command->getName().text8());
            }
            else
                addedCategories.push_back(category);
        }
        // Points the settings folder into the temporary one, so a test that writes settings does
        // not touch those of the user.
        folders.set(Platform::kSettingsFolder, temp.at("settings"));
        // The presenter that was in use is kept, since TearDown has to put back exactly that one.
        previousAlert = UAlert::setPresenter(gappTestAlert);
        GApplication::setPathChooser(gappTestChooser);
        gappTestAlerts = 0;
        gappTestAnswer = 0;
        gappTestDialogs = 0;
        gappTestChosen = nullptr;
        GRecentDocumentPaths::instance().clear();
        GRecentDocumentPaths::instance().setMaximum(GRecentDocumentPaths::kDefaultMaximum);
        UController::instance().resetForTesting();
        UPlatformController::resetForTesting();
    }
    void TearDown() override
    {
        GCommandManager& manager = GCommandManager::instance();
        // A category that was not there before the test goes as a whole; nothing in it can belong
        // to another test.
        for (const char* category : addedCategories)
            manager.removeCommands(category);
        for (const char* category : {"File", "Edit", "Navigate"})
        {
            GCommandCategory* found = manager.findCategory(category);
            // Usual for the categories the loop above has just emptied, and also for a test that
            // never registered the standard commands.
            if (!found) continue;
            // The names are gathered first and removed afterwards, because removing a command
            // while its category is being walked would change the list under the loop.
            std::vector<std::string> added;
            for (GCommand* command : *found)
            {
                const std::pair<std::string, std::string> entry(category, command->getName().text8());
                if (std::find(keptCommands.begin(), keptCommands.end(), entry) == keptCommands.end())
                    added.push_back(entry.second);
            }
            for (const std::string& name : added)
                manager.removeCommand(category, name.c_str());
        }
        GApplication::setPathChooser(nullptr);
        UAlert::setPresenter(previousAlert);
        GRecentDocumentPaths::instance().clear();
        UController::instance().setModifiers(0);
        UController::instance().resetForTesting();
        UApplication::resetForTesting();
        UScheme::releaseSchemes();
    }
    // Writes a file below the temporary folder and makes the folders in its name first, so
    // "ro/song.doc" also creates "ro". Answers the full native path.
    std::string file(const std::string& name, const std::string& bytes = "x")
    {
        const std::string path = temp.at(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << bytes;
        return path;
    }
    // Only string literals are put in here, so the plain pointers stay valid until TearDown.
    std::vector<const char*> addedCategories;
    std::vector<std::pair<std::string, std::string>> keptCommands;
    FStartupHooksTestScope hooks;
    // Members are destroyed in reverse order: the folder redirection declared after this one is
    // undone before the temporary folder it points into goes away.
    QuivraTesting::TempFolder temp{"gapplication"};
    QuivraTesting::ScopedStandardFolders folders;
    UAlert::Presenter previousAlert = nullptr;
};

TEST_F(GApplicationTest, TheStandardCommandTableRegistersEveryRowWithItsKey)
{
    struct Row
    {
        const char* category;
        const char* name;
        char16 character;
        uint8 virtualKey;
        uint8 modifiers;
    };
    constexpr uint8 s = UKeyCode::kShift, o = UKeyCode::kOption, c = UKeyCode::kCommand;
    // A row with neither character nor virtual key is a command without a key. "Edit/Delete"
    // stands twice because one command has two keys, 22 and 1, and each needs its own check.
    const Row rows[] = {
        {"File", "New", 'N', 0, c},          {"File", "Open", 'O', 0, c},
        {"File", "Close", 'W', 0, c},        {"File", "Save", 'S', 0, c},
        {"File", "Save New Version", 'S', 0, c | o},
        {"File", "Save As", 'S', 0, c | s},  {"File", "Revert", 0, 0, 0},
        {"File", "Quit", 'Q', 0, c},         {"File", "Preferences", 0, 0, 0},
        {"File", "Key Commands", 0, 0, 0},   {"Edit", "Undo", 'Z', 0, c},
        {"Edit", "Redo", 'Z', 0, c | s},     {"Edit", "History", 0, 0, 0},
        {"Edit", "Cut", 'X', 0, c},          {"Edit", "Copy", 'C', 0, c},
        {"Edit", "Paste", 'V', 0, c},        {"Edit", "Delete", 0, 22, 0},
        {"Edit", "Delete", 0, 1, 0},         {"Edit", "Select All", 'A', 0, c},
        {"Edit", "Select None", 'A', 0, c | s},
        {"Navigate", "Left", 0, 11, 0},      {"Navigate", "Right", 0, 13, 0},
        {"Navigate", "Up", 0, 12, 0},        {"Navigate", "Down", 0, 14, 0},
        {"Navigate", "Add Left", 0, 11, s},  {"Navigate", "Add Right", 0, 13, s},
        {"Navigate", "Add Up", 0, 12, s},    {"Navigate", "Add Down", 0, 14, s},
        {"Navigate", "Top", 0, 10, 0},       {"Navigate", "Bottom", 0, 9, 0},
        {"Navigate", "Toggle Selection", 0, 7, c},
        {"Navigate", "More", 0, 35, c},      {"Navigate", "Less", 0, 37, c},
    };
    // Ties the table to the application's own count: adding a standard command without a row here
    // stops the build instead of passing unnoticed.
    static_assert(std::size(rows) == GApplication::kStandardCommandCount);
    GApplication::registerStandardCommands();
    GCommandManager& manager = GCommandManager::instance();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.category) + "/" + row.name);
        // Ends the test at the first command that cannot be found; the trace above names the row.
        ASSERT_NE(manager.findCommand(row.category, row.name), nullptr);
        if (!row.character && !row.virtualKey) continue;
        // Looks from the key to the command. That also catches a key which is registered but has
        // been taken over by a different command, which the search by name above would not show.
        GKeyCommand* bound = manager.findKeyCommand(UKeyCode(row.character, row.virtualKey, row.modifiers));
        ASSERT_NE(bound, nullptr);
        EXPECT_TRUE(bound->isCommand(row.category, row.name));
    }
}

TEST_F(GApplicationTest, TheFileMenuReadsInItsOrderAndItemsShowTheirCommandsKeys)
{
    GAppTestApplication application;
    // Registered before the bar is made, so that the Save item can have the command that is looked
    // up below as its target.
    GApplication::registerStandardCommands();
    UMenuBar* bar = application.createMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::u16string> titles;
    UMenu* file = application.getFileMenu();
    for (int32 i = 0; i < file->getItemCount(); ++i)
        titles.push_back(std::u16string(file->getItem(i)->getTitle().text16()));
    // The three "~-~" titles are separators, and their places are checked as strictly as the
    // items.
    const std::vector<std::u16string> expected = {u"New",  u"Open...",   u"Close",  u"~-~",
                                                  u"Save", u"Save As...", u"Revert", u"~-~",
                                                  u"Preferences...", u"Key Commands...", u"~-~", u"Quit"};
    EXPECT_EQ(titles, expected);
    // Found by their names and not by title or position, so these two lookups do not depend on the
    // wording shown to the user.
    EXPECT_NE(file->findItemByName(UMenu::kPreferencesItem), nullptr);
    EXPECT_NE(file->findItemByName(UMenu::kQuitItem), nullptr);
    // Items follow their commands.
    UCommandMenuItem* save = file->findItem(UApplication::kSaveTag);
    EXPECT_EQ(gappTestNarrow(save->getCommandName()), "Save");
    EXPECT_EQ(save->getTarget(), GCommandManager::instance().findCommand("File", "Save"));
    // `file` and `save` are used without references of their own, so the bar is released only
    // after the last look at them.
    bar->releaseRef();
}

TEST_F(GApplicationTest, ALowerCaseBindingShowsUpperCaseOnTheItem)
{
    GAppTestApplication application;
    GCommandManager& manager = GCommandManager::instance();
    // The key is registered with a small k. Only what the item shows is turned into a capital; the
    // key press below is still sent with the small letter and finds its command.
    manager.addCommandWithKey("Test", "Lower", UKeyCode(u'k', 0, UKeyCode::kCommand));
    UMenu menu(u"Test");
    UCommandMenuItem* item = menu.addCommandItem(u"Lower", 3, nullptr);
    EXPECT_EQ(application.bindMenuCommand(&menu, 3, "Test", "Lower"), item);
    UKeyCode key;
    ASSERT_TRUE(item->getKeyCode(key));
    EXPECT_EQ(key.character, u'K');
    // No item in the menu has tag 99, so there is nothing to bind and the answer is null.
    EXPECT_EQ(application.bindMenuCommand(&menu, 99, "Test", "Lower"), nullptr);
    // A key no menu shows still fires its command through the key table.
    UApplication& base = application;
    base.handleMenuKey(UKeyCode(u'k', 0, UKeyCode::kCommand)); // nobody interprets it: false
    // The result of the call above is not enough, as no one interprets the command. That it was
    // sent at all shows in the last command remembered.
    EXPECT_TRUE(GCommand::lastCommand().isCommand("Test", "Lower")) << "it fired";
    // "Test" is not one of the three categories the fixture clears up, so it has to be taken out
    // here.
    manager.removeCommands("Test");
}

TEST_F(GApplicationTest, SaveIsOnlyOfferedForAModifiedActiveDocumentAndAskingSavesNothing)
{
    GAppTestApplication application;
    EXPECT_EQ(gappTestAsk(application, "CanInterpret", "File", "Save"), -1);
    GAppTestDocument document;
    FNPath path = gappTestPath(temp.at("song.doc"));
    gappTestSetPath(document, path);
    application.active = &document;
    // A path alone is not enough: an unmodified document is refused just like no document at all.
    EXPECT_EQ(gappTestAsk(application, "CanInterpret", "File", "Save"), -1) << "no unsaved changes";
    document.setModified(true);
    EXPECT_EQ(gappTestAsk(application, "CanInterpret", "File", "Save"), 1);
    // The question runs through the same command as the real thing. Neither a file nor a cleared
    // flag may come of it, or merely updating a menu could save the document.
    EXPECT_FALSE(std::filesystem::exists(temp.at("song.doc")));
    EXPECT_TRUE(document.isModified());
    // Interpreting saves it and clears the flag.
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Save"), 1);
    EXPECT_TRUE(std::filesystem::exists(temp.at("song.doc")));
    EXPECT_FALSE(document.isModified());
}

TEST_F(GApplicationTest, SaveAsCancelledKeepsThePathAndAFailedSavePutsTheOldPathBack)
{
    GAppTestApplication application;
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Save As"), -1) << "no active document";
    GAppTestDocument document;
    FNPath old = gappTestPath(temp.at("old.doc"));
    gappTestSetPath(document, old);
    application.active = &document;
    // No path has been chosen yet, so the chooser answers null as for a cancelled dialog: the
    // command gives -1, and the one dialog is still counted.
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Save As"), -1);
    EXPECT_EQ(gappTestDialogs, 1);
    EXPECT_TRUE(*document.getPath() == old);

    // The folder in this path is never created, so the save has to fail after the path was chosen.
    FNPath unwritable = gappTestPath(temp.at("missing-folder/new.doc"));
    gappTestChosen = &unwritable;
    // The command answers 1 although nothing was saved: it was carried out, and its failure is
    // told by the alert and by the path, which is back at the old one.
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Save As"), 1);
    EXPECT_TRUE(*document.getPath() == old);
    EXPECT_EQ(gappTestAlerts, 1) << "the user hears why";

    FNPath fresh = gappTestPath(temp.at("new.doc"));
    gappTestChosen = &fresh;
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Save As"), 1);
    EXPECT_TRUE(*document.getPath() == fresh);
    EXPECT_TRUE(std::filesystem::exists(temp.at("new.doc")));
}

TEST_F(GApplicationTest, AFailingSaveKeepsTheOldFileTheFlagAndTellsTheUser)
{
    GAppTestApplication application;
    struct Case
    {
        const char* name;
        std::string target;
        bool readOnlyFolder;
    };
    const std::string kept = file("ro/song.doc", "old contents");
    // Two ways to fail: /dev/full accepts being opened but refuses what is written to it for lack
    // of space, while the read-only folder lets no new file be made beside the old one.
    const Case cases[] = {
        {"a full device", "/dev/full", false},
        {"a read-only folder", kept, true},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        gappTestAlerts = 0;
        // The super-user writes into read-only folders.
        if (each.readOnlyFolder && ::geteuid() == 0) continue;
        // Takes away the right to write for the owner too, so neither a temporary file nor a
        // replacement can be created in the folder.
        if (each.readOnlyFolder) ::chmod(temp.at("ro").c_str(), 0555);
        GAppTestDocument document;
        document.setModified(true);
        FNPath target = gappTestPath(each.target);
        EXPECT_FALSE(application.saveDocument(&document, &target));
        EXPECT_TRUE(document.isModified());
        EXPECT_EQ(gappTestAlerts, 1);
        if (!each.readOnlyFolder)
        {
            // The device is written in place, never replaced by a file.
            struct stat facts{};
            // A save that wrote a temporary file and renamed it over the target would have turned
            // the device into a plain file; being a character device still rules that out.
            ASSERT_EQ(::stat("/dev/full", &facts), 0);
            EXPECT_TRUE(S_ISCHR(facts.st_mode));
        }
        if (each.readOnlyFolder)
        {
            ::chmod(temp.at("ro").c_str(), 0755);
            // Read only after the folder's rights are back, which the clearing up of the temporary
            // folder needs as well. The folder must hold exactly one entry, the old file with its
            // old contents.
            std::ifstream in(kept);
            std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(contents, "old contents");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.at("ro")),
                                    std::filesystem::directory_iterator()),
                      1)
                << "no temporary file left behind";
        }
    }
}

TEST_F(GApplicationTest, ASavedDocumentOpensAgainAndASecondOpenAnswersTheFirst)
{
    GAppTestApplication application;
    FNPath path = gappTestPath(temp.at("song.doc"));
    {
        // In a scope of its own, so that this document has left the application's list before the
        // file is opened. Otherwise it would be counted with the opened ones.
        GAppTestDocument document;
        document.content = 42;
        ASSERT_TRUE(application.saveDocument(&document, &path));
    }
    GDocument* first = application.openDocumentFile(&path, false);
    ASSERT_NE(first, nullptr);
    // 42 can only come from the file, as a new document of this class starts with 7.
    EXPECT_EQ(static_cast<GAppTestDocument*>(first)->content, 42);
    EXPECT_TRUE(first->isShown());
    // With false, a path that is already open answers the document that has it. With true, the
    // file is read again into a second document.
    EXPECT_EQ(application.openDocumentFile(&path, false), first);
    GDocument* second = application.openDocumentFile(&path, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(application.countDocuments(), 2);
    EXPECT_EQ(application.openDocumentFile(&path, false), first) << "the first one found";
    // The opened file went to the recent list.
    ASSERT_EQ(GRecentDocumentPaths::instance().count(), 1);
    EXPECT_TRUE(*GRecentDocumentPaths::instance().at(0) == path);
    // Without windows, closing closes nothing: the application's holds go.
    EXPECT_FALSE(second->close());
    // These are the references the open calls left; once both are released the documents leave the
    // application's list by themselves.
    second->releaseRef();
    first->releaseRef();
    EXPECT_EQ(application.countDocuments(), 0);
    // A file that is no document of ours opens nothing.
    const std::string junk = file("junk.doc", "garbage bytes");
    FNPath junkPath = gappTestPath(junk);
    EXPECT_EQ(application.openDocumentFile(&junkPath, false), nullptr);
}

TEST_F(GApplicationTest, SaveNewVersionWritesTheNextFreeNumberedName)
{
    GAppTestApplication application;
    // Takes the number 2 for "song", so the next version has to skip it.
    file("song 2.doc");
    struct Case
    {
        std::string name;
        std::string next;
    };
    // The number goes before the extension: "song.doc" would become "song 2.doc", which exists,
    // and so becomes "song 3.doc". "Take" has no extension and gets the number at its end. The dot
    // in "v.1" belongs to a folder and must not be taken for the start of an extension.
    const Case cases[] = {{"song.doc", "song 3.doc"}, {"Take", "Take 2"}, {"v.1/mix", "v.1/mix 2"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GAppTestDocument document;
        FNPath path = gappTestPath(temp.at(c.name));
        gappTestSetPath(document, path);
        FNPath* next = document.createNextVersionPath();
        ASSERT_NE(next, nullptr);
        std::string native;
        next->toNative(native);
        EXPECT_EQ(native, temp.at(c.next));
        // Each call makes a new path that belongs to the caller.
        next->releaseRef();
    }
    GAppTestDocument fresh;
    EXPECT_EQ(fresh.createNextVersionPath(), nullptr) << "no path, no version";
    // The command saves the next version and the document takes its path.
    GAppTestDocument document;
    FNPath path = gappTestPath(temp.at("song.doc"));
    gappTestSetPath(document, path);
    document.setModified(true);
    application.active = &document;
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Save New Version"), 1);
    // Still 3: the loop above only worked out names and created no files. The document's former
    // name is not written either, only the new version.
    EXPECT_TRUE(std::filesystem::exists(temp.at("song 3.doc")));
    EXPECT_FALSE(std::filesystem::exists(temp.at("song.doc")));
    EXPECT_TRUE(*document.getPath() == gappTestPath(temp.at("song 3.doc")));
}

TEST_F(GApplicationTest, RevertAnsweredCancelDoesNothing)
{
    GAppTestApplication application;
    EXPECT_EQ(gappTestAsk(application, "CanInterpret", "File", "Revert"), -1) << "no document";
    // Made with `new` because Revert gives this document up and opens the saved file in its place,
    // which a document on the stack would not survive.
    auto* document = new GAppTestDocument;
    FNPath path = gappTestPath(temp.at("song.doc"));
    ASSERT_TRUE(application.saveDocument(document, &path));
    gappTestSetPath(*document, path);
    application.active = document;
    EXPECT_EQ(gappTestAsk(application, "CanInterpret", "File", "Revert"), 1);
    // The answer is the number of the button, here 2 for cancel and below 1 for going ahead.
    gappTestAnswer = 2; // "Cancel"
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Revert"), -1);
    EXPECT_EQ(gappTestAlerts, 1);
    EXPECT_EQ(application.countDocuments(), 1);
    gappTestAnswer = 1; // "Revert": the saved copy replaces it
    // Reverting answers -1 as well, just like cancelling, so the result cannot tell the two apart.
    // The document in the list does: its address has changed. `active` still names the old one, so
    // no command is sent after this.
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "Revert"), -1);
    ASSERT_EQ(application.countDocuments(), 1);
    EXPECT_NE(application.getDocument(0), document);
    // The copy that Revert opened is held by nobody in the test, so it is fetched from the list to
    // be released.
    application.getDocument(0)->releaseRef();
}

TEST_F(GApplicationTest, CommandsOutsideTheTableFallThrough)
{
    GAppTestApplication application;
    // 0 and not -1: the application does not refuse Cut, it leaves the command for another target
    // to interpret.
    EXPECT_EQ(gappTestAsk(application, "Interpret", "Edit", "Cut"), 0);
    EXPECT_EQ(gappTestAsk(application, "Interpret", "File", "New"), 1);
    EXPECT_EQ(application.newDocuments, 1);
    EXPECT_EQ(gappTestAsk(application, "CanInterpret", "File", "New"), 1);
    EXPECT_EQ(application.newDocuments, 1) << "asking does nothing";
    EXPECT_EQ(gappTestAsk(application, "CanInterpret", "File", "Close"), -1) << "no document window";
}

TEST_F(GApplicationTest, TheUndoItemShowsTheActionsTitleOrIsDisabled)
{
    GAppTestApplication application;
    UMenuBar* bar = application.createMenuBar();
    UController::instance().setMenuBar(bar);
    GActionProcessor history;
    // The application only borrows the history, which lives on this stack and goes before the
    // application does.
    application.setActionProcessor(&history);
    EXPECT_EQ(GActionProcessorBase::getCurrentHistory(), &history) << "the static forwards";
    application.updateEditMenus();
    UCommandMenuItem* undo = application.getEditMenu()->findItem(UApplication::kUndoTag);
    EXPECT_EQ(std::u16string(undo->getTitle().text16()), u"Undo");
    EXPECT_FALSE(undo->isEnabled());
    auto* action = new GAction("Edit", "Move");
    // Only an undoable action gives Undo something to do; its title is what follows "Undo " on the
    // item.
    action->setUndoable(true);
    action->setTitle(u"Move Notes");
    history.addAction(action);
    action->releaseRef();
    application.updateEditMenus();
    EXPECT_EQ(std::u16string(undo->getTitle().text16()), u"Undo Move Notes");
    EXPECT_TRUE(undo->isEnabled());
    // The action stays in the history, so the lock alone is what disables the item here.
    history.setLocked(true);
    application.updateEditMenus();
    EXPECT_FALSE(undo->isEnabled());
    history.setLocked(false);
    // Setting the static sets the application's processor.
    GActionProcessorBase::setCurrentHistory(nullptr);
    EXPECT_EQ(application.getActionProcessor(), &GActionProcessor::getDefault());
    // The controller lets go of the bar before the test releases it.
    UController::instance().setMenuBar(nullptr);
    bar->releaseRef();
}

TEST_F(GApplicationTest, InStartModeOneAWindowsOwnBarShowsItsEditorsHistory)
{
    Platform::HeadlessDisplay display;
    // Start mode 1 needs a display, and this one works without a screen. The inner scope makes
    // sure that the application and its windows are gone before the display is taken away again.
    UPlatformDisplay::set(&display);
    {
        GAppTestApplication application(1);
        ASSERT_FALSE(application.isStartFailed());
        auto* editor = new GEditController;
        auto* own = new GActionProcessor;
        editor->setActionProcessor(own); // takes over the reference
        // A plain reference to the processor that the editor now holds. It can be used as long as
        // the editor lives, which is why the editor is released last.
        GActionProcessor& history = *own;
        auto* window = new UWindow(URect(0, 0, 200, 100), 0, u"Editor");
        window->setController(static_cast<IController*>(editor));
        auto* bar = new UMenuBar;
        auto* edit = new UMenu(u"Edit");
        edit->addCommandItem(u"Undo", UApplication::kUndoTag, nullptr);
        bar->addMenu(edit);
        window->setMenuBar(bar);
        bar->releaseRef();
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        auto* action = new GAction("Edit", "Draw");
        action->setUndoable(true);
        action->setTitle(u"Draw");
        history.addAction(action);
        action->releaseRef();
        // The history was never set on the application. It has to be found through the window's
        // controller, and the item through the window's own bar.
        application.updateEditMenus();
        UCommandMenuItem* undo = edit->findItem(UApplication::kUndoTag);
        EXPECT_EQ(std::u16string(undo->getTitle().text16()), u"Undo Draw");
        EXPECT_TRUE(undo->isEnabled());
        // The window goes before the editor, since the window still has the editor as its
        // controller.
        UDesktop::closeAll();
        editor->releaseRef();
    }
    UPlatformDisplay::set(nullptr);
}

// The unit of a document window's editor that answers the close request as a
// save question would, and counts the questions.
class GAppClosingUnit : public GEditUnitController
{
public:
    explicit GAppClosingUnit(bool agrees) : agrees(agrees) {}
    bool canClose() override
    {
        // Counted before the answer, so a refusal counts as a question too.
        ++asked;
        return agrees;
    }
    bool agrees;
    int32 asked = 0;
};

TEST_F(GApplicationTest, QuittingAsksEachDocumentsWindowInTurnAndTheFirstRefusalKeepsTheRest)
{
    struct Case
    {
        const char* what;
        bool agrees[3];
        bool quits;
        int32 asked[3];
        int32 windowsLeft;
    };
    // In the second case the first window agrees and closes, the second is asked and refuses, and
    // the third is never asked: questions 1, 1, 0 and two windows left. A refusal keeps the
    // remaining windows but does not bring back those already closed.
    const Case cases[] = {
        {"every window agrees", {true, true, true}, true, {1, 1, 1}, 0},
        {"the second refuses", {true, false, true}, false, {1, 1, 0}, 2},
        {"the first refuses", {false, true, true}, false, {1, 0, 0}, 3},
    };
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GAppTestApplication application(1);
        ASSERT_FALSE(application.isStartFailed());
        std::vector<GAppTestDocument*> documents;
        std::vector<GAppClosingUnit*> units;
        std::vector<GEditController*> editors;
        for (int i = 0; i < 3; ++i)
        {
            documents.push_back(new GAppTestDocument);
            units.push_back(new GAppClosingUnit(c.agrees[i]));
            editors.push_back(new GEditController);
            editors.back()->addUnit(units.back());
            auto* window = new UWindow(URect(0, 0, 200, 100), 0, u"Document");
            // The model ties the window to its document and the controller ties it to the unit
            // that answers; the question about closing needs both.
            window->setModel(documents.back());
            window->setController(static_cast<IController*>(editors.back()));
            UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        }
        // A document without a window has nothing to ask.
        auto* hidden = new GAppTestDocument;
        // Even with unsaved changes it must not hold up quitting, because without a window there
        // is nobody to ask.
        hidden->setModified(true);
        EXPECT_EQ(application.canQuit(), c.quits);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(units[static_cast<size_t>(i)]->asked, c.asked[i]) << i;
        EXPECT_EQ(UDesktop::countWindows(), c.windowsLeft);
        // After a refusal some windows are still open. They are closed here, so that the next case
        // counts only its own, and before the documents and editors they use are released.
        UDesktop::closeAll();
        hidden->releaseRef();
        for (GAppTestDocument* document : documents)
            document->releaseRef();
        for (GEditController* editor : editors)
            editor->releaseRef();
    }
    UPlatformDisplay::set(nullptr);
}

// A window that shows its menus in a menu-bar view of its own, as the
// project window does: Undo and Redo there follow the editor's history.
TEST_F(GApplicationTest, InStartModeOneTheBarOfAWindowsMenuBarViewFollowsItsEditorsHistory)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        GAppTestApplication application(1);
        ASSERT_FALSE(application.isStartFailed());
        auto* editor = new GEditController;
        auto* own = new GActionProcessor;
        editor->setActionProcessor(own);
        GActionProcessor& history = *own;
        // A document window, as the project window is.
        auto* window = new UDocWindow(URect(0, 0, 200, 100), 0, u"Editor");
        window->setController(static_cast<IController*>(editor));
        auto* bar = new UMenuBar;
        auto* edit = new UMenu(u"Edit");
        for (int32 tag : {UApplication::kUndoTag, UApplication::kRedoTag})
        {
            UCommandMenuItem* item =
                edit->addCommandItem(tag == UApplication::kUndoTag ? u"Undo" : u"Redo", tag, nullptr);
            // The flag marks the two items that follow the history. They start disabled, so an
            // enabled item later on can only come from an update.
            item->setFlag(UApplication::kUndoRedoFlag, true);
            item->setEnabled(false);
        }
        bar->addMenu(edit);
        window->addView(new UCustomMenuBar(URect(0, 0, 200, 20), bar, nullptr, 0));
        bar->releaseRef();
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        // The case being tested: if the window had a bar of its own, the update would not have to
        // look for the one inside the menu-bar view.
        ASSERT_EQ(window->getMenuBar(), nullptr) << "no bar of the window's own";

        auto* action = new GAction("Edit", "Draw");
        action->setUndoable(true);
        action->setTitle(u"Draw");
        history.addAction(action);
        action->releaseRef();
        struct Step
        {
            const char* what;
            std::function<void()> change;
            const char16* undo;
            bool undoEnabled;
            const char16* redo;
            bool redoEnabled;
        };
        // Undoing the only action moves its title from Undo to Redo, and redoing moves it back. In
        // each step the side with nothing to do shows the bare word and is disabled.
        const Step steps[] = {
            {"an action to undo", [] {}, u"Undo Draw", true, u"Redo", false},
            {"undone", [&] { history.undo(); }, u"Undo", false, u"Redo Draw", true},
            {"redone", [&] { history.redo(); }, u"Undo Draw", true, u"Redo", false},
        };
        // What the Edit menu showed when it popped up.
        struct Shown
        {
            std::u16string undo, redo;
            bool undoEnabled = false, redoEnabled = false;
        } shown;
        // Runs in place of the real popup loop and notes what the items show at that moment. The
        // -1 stands for no item chosen. It holds references to locals of this test, so the runner
        // from before must be put back while they still exist.
        const UMenu::PopupRunner previousRunner = UMenu::setPopupRunner(
            [&](UMenu& menu, const UPoint&)
            {
                UCommandMenuItem* undo = menu.findItem(UApplication::kUndoTag);
                UCommandMenuItem* redo = menu.findItem(UApplication::kRedoTag);
                shown = {undo->getTitle().text16(), redo->getTitle().text16(), undo->isEnabled(),
                         redo->isEnabled()};
                return -1;
            });
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            // Brings the menu up to date before the change, so that it is out of date when it
            // opens. Nothing updates it in between, and what the runner sees must come from the
            // opening itself.
            application.updateEditMenus();
            step.change();
            // Opened before an idle pass delivered the update the change
            // posted (a click right after Ctrl+Z): the menu's loop delivers
            // nothing posted, so the update is carried out as it opens.
            edit->popup(UPoint(0, 0));
            EXPECT_EQ(shown.undo, step.undo);
            EXPECT_EQ(shown.undoEnabled, step.undoEnabled);
            EXPECT_EQ(shown.redo, step.redo);
            EXPECT_EQ(shown.redoEnabled, step.redoEnabled);
            // The same expectations once more after the ordinary update, so both ways to an
            // up-to-date menu have to agree.
            application.updateEditMenus();
            UCommandMenuItem* undo = edit->findItem(UApplication::kUndoTag);
            UCommandMenuItem* redo = edit->findItem(UApplication::kRedoTag);
            EXPECT_EQ(std::u16string(undo->getTitle().text16()), step.undo);
            EXPECT_EQ(undo->isEnabled(), step.undoEnabled);
            EXPECT_EQ(std::u16string(redo->getTitle().text16()), step.redo);
            EXPECT_EQ(redo->isEnabled(), step.redoEnabled);
            // Opening the menu keeps what the history set.
            edit->updateEnabled();
            EXPECT_EQ(redo->isEnabled(), step.redoEnabled);
        }
        UMenu::setPopupRunner(previousRunner);
        UDesktop::closeAll();
        editor->releaseRef();
    }
    UPlatformDisplay::set(nullptr);
}

TEST_F(GApplicationTest, AProcessorThatGoesLeavesTheApplicationOnTheGlobalOne)
{
    GAppTestApplication application;
    {
        // Ends at the inner brace while the application still has it set. The application must
        // notice that and go back to the default, or it would keep the address of a destroyed
        // object.
        GActionProcessor history;
        application.setActionProcessor(&history);
        EXPECT_EQ(application.getActionProcessor(), &history);
    }
    EXPECT_EQ(application.getActionProcessor(), &GActionProcessor::getDefault());
}

// Records what an "OpenFile" service request hands over.
class GAppServiceApplication : public GAppTestApplication
{
public:
    // Keeps a copy of the path but only the address of the context, so the test can tell whether
    // the very same object was passed through.
    bool openDocument(const FNPath& path, CmObject* context) override
    {
        opened = path;
        seenContext = context;
        return true;
    }
    FNPath opened;
    CmObject* seenContext = nullptr;
};

TEST_F(GApplicationTest, AServiceRequestToOpenAFilePassesTheProjectFolderAsContext)
{
    GAppServiceApplication application;
    FMessage message("ServiceAction");
    message.setString8("Command", "OpenFile");
    FNPath path = gappTestPath("/tmp/a.doc");
    FNPath folder = gappTestPath("/tmp/project");
    // Both paths live on the stack and are passed with 0, whereas the heap action in gappTestAsk,
    // which is not released there, is passed with 1.
    message.setObject("Path", &path, 0);
    message.setObject("ProjectDir", &folder, 0);
    EXPECT_TRUE(application.notify(message));
    EXPECT_TRUE(application.opened == path);
    EXPECT_EQ(application.seenContext, &folder);
    FMessage other("ServiceAction");
    other.setString8("Command", "Other");
    // The message kind alone is not enough: with a command that is not known, the same kind of
    // message is left unhandled.
    EXPECT_FALSE(application.notify(other));
}

TEST_F(GApplicationTest, UsageGoesThroughTheInstalledCounter)
{
    GAppTestApplication application;
    // Static because the counter below captures nothing and still has to reach it. It therefore
    // keeps its text between runs and is cleared first.
    static std::string counted;
    counted.clear();
    GApplication::UsageProfileHooks hooks;
    hooks.count = [](GApplication&, const char* category, const char* action, int32 uses)
    { counted += std::string(category) + "/" + action + "*" + std::to_string(uses) + " "; };
    application.usage("A", "b"); // no counter: nothing
    GApplication::setUsageProfileHooks(hooks);
    // Sent through the general application hooks and not the object, which shows that the two are
    // connected. No count is given, and the counter receives 1.
    FApplicationHooks::current()->usage("DevicePresetChoice", "Load");
    // The hooks belong to the class and not to this application, so they would go on counting in
    // later tests.
    GApplication::setUsageProfileHooks({});
    EXPECT_EQ(counted, "DevicePresetChoice/Load*1 ");
}

// ---------------------------------------------------------------------------
// Recent documents

TEST_F(GApplicationTest, TheRecentListKeepsNineEntriesNewestFirst)
{
    GRecentDocumentPaths& list = GRecentDocumentPaths::instance();
    std::vector<FNPath> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(gappTestPath("/tmp/recent/" + std::to_string(i) + ".doc"));
    // Paths 0 to 9 make ten entries for nine places, so the oldest, path 0, falls out. Adding path
    // 10 then pushes out path 1, and the list runs from 10 down to 2.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(list.add(&paths[static_cast<std::size_t>(i)]));
    EXPECT_EQ(list.count(), 9);
    EXPECT_TRUE(list.add(&paths[10]));
    EXPECT_EQ(list.count(), 9);
    EXPECT_TRUE(*list.at(0) == paths[10]);
    EXPECT_TRUE(*list.at(1) == paths[9]);
    // Re-adding the first with nine entries drops the last one.
    EXPECT_TRUE(list.add(&paths[10]));
    // Room is made before the list looks for a duplicate, so a full list loses its last entry,
    // path 2, even though the added path is already at the front. With eight entries there is
    // nothing to make room for, and the next call answers false.
    EXPECT_EQ(list.count(), 8);
    // Below nine entries re-adding the first changes nothing.
    EXPECT_FALSE(list.add(&paths[10]));
    EXPECT_EQ(list.count(), 8);
    // An entry further down moves to the front.
    EXPECT_TRUE(list.add(&paths[5]));
    EXPECT_TRUE(*list.at(0) == paths[5]);
    EXPECT_EQ(list.count(), 8);
    EXPECT_FALSE(list.add(nullptr));
}

TEST_F(GApplicationTest, RecentMenusNumberTheirItemsAndAnOldTagOpensNothing)
{
    GAppTestApplication application;
    UMenuBar* bar = application.createMenuBar();
    UMenu* menu = application.addRecentMenu(u"Recent");
    EXPECT_FALSE(menu->isEnabled()) << "empty";
    // In start mode 0 it sits in the File menu right above the last separator and Quit.
    UMenu* fileMenu = application.getFileMenu();
    // Positions are counted back from Quit: one above it is the separator, two above it the recent
    // menu. The check therefore holds however many items stand before them.
    const int32 quit = fileMenu->indexOf(application.getMenuItem(UApplication::kQuitTag));
    EXPECT_EQ(fileMenu->getItem(quit - 1)->getTitle().text16(), std::u16string(u"~-~"));
    EXPECT_EQ(fileMenu->getItem(quit - 2), static_cast<UCommandMenuItem*>(menu));
    const std::string a = file("one/Song.doc");
    const std::string b = file("two/Other.doc");
    FNPath pa = gappTestPath(a), pb = gappTestPath(b);
    application.addRecentDocument(&pa);
    application.addRecentDocument(&pb);
    ASSERT_EQ(menu->getItemCount(), 2);
    // The newest file comes first. The title is the place in the list and the bare file name, and
    // the key is the digit of that place, so "Song.doc" has moved on to 2.
    EXPECT_EQ(std::u16string(menu->getItem(0)->getTitle().text16()), u"1 Other.doc");
    EXPECT_EQ(std::u16string(menu->getItem(1)->getTitle().text16()), u"2 Song.doc");
    UKeyCode key;
    ASSERT_TRUE(menu->getItem(1)->getKeyCode(key));
    EXPECT_EQ(key.character, u'2');
    EXPECT_TRUE(menu->isEnabled());
    FMessage select("MenuSelect");
    // Only two entries exist, so this tag belongs to none of them. The message still counts as
    // handled, but no document is opened.
    select.setInt("Tag", 5);
    EXPECT_TRUE(GRecentDocumentPaths::instance().notify(select)) << "a tag past the list is ignored";
    EXPECT_EQ(application.countDocuments(), 0);
    bar->releaseRef();
}

// The binary list: a stored count beyond what the bytes hold reads the
// entries that are there, and an entry cut short ends the list with false,
// what came before it kept.
TEST_F(GApplicationTest, TheBinaryListReadsTheEntriesItHoldsAndStopsAtACutOne)
{
    GRecentDocumentPaths& list = GRecentDocumentPaths::instance();
    FNPath a = gappTestPath(file("one/Song.doc"));
    FNPath b = gappTestPath(file("two/Other.doc"));
    list.add(&a);
    list.add(&b);
    FMemoryStream stored;
    {
        FNewArchive archive(&stored, true);
        ASSERT_TRUE(list.writeBinary(archive));
    }
    // Seeking to the end answers the position there, which is the length of the record in bytes.
    const int64 size = stored.seek(0, 2);
    // Where the second entry starts: its own list is its count and itself.
    FMemoryStream alone;
    {
        list.clear();
        list.add(&b);
        FNewArchive archive(&alone, true);
        ASSERT_TRUE(list.writeBinary(archive));
    }
    const int64 secondStart = size - (alone.seek(0, 2) - 4);
    std::vector<uint8> bytes(static_cast<size_t>(size));
    stored.seek(0, 0);
    ASSERT_EQ(stored.readRaw(bytes.data(), int32(size)), int32(size));
    struct Case
    {
        const char* what;
        int32 count;
        int64 length;
        bool whole;
        int32 kept;
    };
    const Case cases[] = {
        {"as written", 2, size, true, 2},
        {"a count of two thousand million", 0x7FFFFFFF, size, false, 2},
        {"cut inside the second entry's name", 2, secondStart + 6, false, 1},
        {"cut inside the first entry", 2, 10, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case works on its own copy of the record, cut to the wanted length, so the stored
        // bytes stay whole for the next one.
        std::vector<uint8> record(bytes.begin(), bytes.begin() + c.length);
        // The record starts with the count in four bytes, so a false count can be put in without
        // touching the entries.
        std::memcpy(record.data(), &c.count, sizeof c.count);
        FMemoryStream stream;
        stream.writeRaw(record.data(), int32(record.size()));
        stream.seek(0, 0);
        FNewArchive archive(&stream, false);
        // The cases read into the same list one after the other. The last one leaves 0 entries
        // although the case before left 1, so reading first drops what the list held.
        EXPECT_EQ(list.readBinary(archive), c.whole);
        EXPECT_EQ(list.count(), c.kept);
        if (c.kept > 0) EXPECT_TRUE(*list.at(0) == b) << "the newest first, as written";
    }
}

TEST_F(GApplicationTest, MissingFilesAreDroppedWhenTheListIsRestored)
{
    GRecentDocumentPaths& list = GRecentDocumentPaths::instance();
    const std::string kept = file("kept.doc");
    FNPath present = gappTestPath(kept);
    // Never created on the disk. Adding it works all the same, since only restoring looks whether
    // a file is there.
    FNPath gone = gappTestPath(temp.at("gone.doc"));
    list.add(&gone);
    list.add(&present);
    FAttributes attributes;
    ASSERT_TRUE(list.storeAttributes(attributes));
    list.clear();
    // The same object is written and then read, so its lists have to be set back to their
    // beginning before they are restored.
    attributes.rewindLists();
    ASSERT_TRUE(list.restoreAttributes(attributes));
    ASSERT_EQ(list.count(), 1);
    EXPECT_TRUE(*list.at(0) == present);
}

// ---------------------------------------------------------------------------
// Start-up

TEST_F(GApplicationTest, TheStartupActionChoosesWhatHappensWhenNothingIsOpen)
{
    struct Case
    {
        const char* name;
        int32 startMode;
        int32 stored;
        int32 modifiers;
        int32 newDocuments;
        int32 openOptions;
    };
    // In mode 0 the stored 4 asks for a new document. Mode 1 has no "Do Nothing", so its numbers
    // start one entry later: a stored 3 means the 4 of mode 0. The value 5 shows the open options
    // in both modes, and the command key does so whatever is stored.
    const Case cases[] = {
        {"mode 0, do nothing", 0, 0, 0, 0, 0},
        {"mode 0, template dialog", 0, 4, 0, 1, 0},
        {"mode 0, open options", 0, 5, 0, 0, 1},
        {"command key held", 0, 0, UKeyCode::kCommand, 0, 1},
        {"mode 1, stored 4 counts from Open Last", 1, 3, 0, 1, 0},
        {"mode 1, the default 5 shows the dialog", 1, 5, 0, 0, 1},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // Each case builds an application of its own, so the platform controller is first set back
        // from the case before.
        UPlatformController::resetForTesting();
        GAppTestApplication application(each.startMode);
        if (application.isStartFailed()) GTEST_SKIP() << "no platform controller here";
        application.setStartupAction(each.stored);
        // Written to the defaults as well as to the application, so the two agree when the
        // start-up reads its setting.
        FDefaultPool::instance()->setInt(GApplication::kGroup, GApplication::kStartupActionKey, each.stored);
        UController::instance().setModifiers(each.modifiers);
        application.startUp();
        // The controller is shared, so a command key left down would change the next case.
        UController::instance().setModifiers(0);
        EXPECT_EQ(application.newDocuments, each.newDocuments);
        EXPECT_EQ(application.openOptions, each.openOptions);
        FDefaultPool::instance()->removeDefaults(GApplication::kGroup);
    }
}

TEST_F(GApplicationTest, StartModeOneStoredZeroOpensTheLastProject)
{
    GAppTestApplication application(1);
    if (application.isStartFailed()) GTEST_SKIP() << "no platform controller here";
    FNPath path = gappTestPath(temp.at("last.doc"));
    {
        GAppTestDocument document;
        ASSERT_TRUE(application.saveDocument(&document, &path));
    }
    // The start-up takes the file from the recent list. It exists on disk because the scope above
    // saved it, and the document that wrote it is already gone from the application's list.
    GRecentDocumentPaths::instance().add(&path);
    // In mode 1 the first entry, 0, is opening the last project; in mode 0 the same number does
    // nothing.
    FDefaultPool::instance()->setInt(GApplication::kGroup, GApplication::kStartupActionKey, 0);
    application.startUp();
    ASSERT_EQ(application.countDocuments(), 1);
    EXPECT_TRUE(*application.getDocument(0)->getPath() == path);
    // The start-up opened this document and the test has no pointer to it, so it is fetched from
    // the list to be released.
    application.getDocument(0)->releaseRef();
    FDefaultPool::instance()->removeDefaults(GApplication::kGroup);
}

TEST_F(GApplicationTest, StartupActionMessagesArriveOnePassLaterAndTheDialogComesBack)
{
    GAppTestApplication application(1);
    if (application.isStartFailed()) GTEST_SKIP() << "no platform controller here";
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // Type 1 without a path: the open dialog (cancelled), then type 2 is posted.
    FMessage open("StartupAction");
    // No path comes with the message, so the dialog is asked, and it answers null because the test
    // chose none.
    open.setInt("Type", 1);
    EXPECT_TRUE(application.notify(open));
    EXPECT_EQ(gappTestDialogs, 1);
    EXPECT_EQ(application.openOptions, 0);
    // The follow-up message is not acted on in the first pass but only in the second, which is why
    // the messages are delivered twice.
    messenger->deliverMessages();
    EXPECT_EQ(application.openOptions, 0) << "skipped pass";
    messenger->deliverMessages();
    EXPECT_EQ(application.openOptions, 1) << "no document open in mode 1: the dialog again";
    FMessage fresh("StartupAction");
    // Unlike the follow-up above, this one takes effect within the call: the new document is
    // counted without any delivery.
    fresh.setInt("Type", 0);
    EXPECT_TRUE(application.notify(fresh));
    EXPECT_EQ(application.newDocuments, 1);
}

// ---------------------------------------------------------------------------
// Settings and preferences

TEST_F(GApplicationTest, AutoSaveOnTwiceRegistersOneIdleClient)
{
    GAppTestApplication application(1);
    if (application.isStartFailed()) GTEST_SKIP() << "no platform controller here";
    UController& controller = UController::instance();
    application.setAutoSave(true);
    application.setAutoSave(true);
    EXPECT_TRUE(controller.isIdleClient(&application));
    // Switched off once after being switched on twice. Had the second call registered the
    // application again, one entry would remain and the next check would fail. It also takes the
    // application out before it is destroyed.
    application.setAutoSave(false);
    EXPECT_FALSE(controller.isIdleClient(&application));
}

TEST_F(GApplicationTest, StoredSettingsSurviveAWriteAndARead)
{
    FDefaultPool* pool = FDefaultPool::instance();
    {
        GAppTestApplication application;
        application.setAutoSaveInterval(30000);
        application.setAutoSaveFiles(4);
        application.setStartupAction(3);
        application.setUsageProfiling(true);
        // Puts the values into the defaults before this application ends. The second application
        // below starts without them and can get them only by reading.
        GApplication::storeSettings();
    }
    FDefaultPool::LoadFunction load = FDefaultPool::getLoadFunction();
    FDefaultPool::SaveFunction save = FDefaultPool::getSaveFunction();
    // Through the settings file (written to a temporary name, synced and
    // renamed by the storage layer).
    ASSERT_TRUE(load && save);
    ASSERT_TRUE(save(u"GApplicationTest.xml", "Defaults", pool));
    EXPECT_TRUE(std::filesystem::exists(temp.at("settings/GApplicationTest.xml")));
    // Empties the group in memory, so the values read below can only have come from the file.
    pool->removeDefaults(GApplication::kGroup);
    ASSERT_TRUE(load(u"GApplicationTest.xml", "Defaults", pool));
    GAppTestApplication application;
    application.readSettings();
    EXPECT_EQ(application.getAutoSaveInterval(), 30000);
    EXPECT_EQ(application.getAutoSaveFiles(), 4);
    EXPECT_EQ(application.getStartupAction(), 3);
    EXPECT_TRUE(application.isUsageProfiling());
    pool->removeDefaults(GApplication::kGroup);
}

TEST_F(GApplicationTest, TheStartUpHookSetsDefaultsWithoutOverwritingStoredValues)
{
    GAppTestApplication application(1);
    ASSERT_FALSE(application.isStartFailed());
    FDefaultPool* pool = FDefaultPool::instance();
    pool->removeDefaults(GApplication::kGroup);
    // Stored before the defaults are set, to show that the hook fills gaps and leaves alone what
    // is there.
    pool->setInt(GApplication::kGroup, GApplication::kUsageProfileKey, 1);
    ASSERT_TRUE(GApplication::initializeDefaults());
    // Starts at a value that is neither expected nor stored, so an entry that is not there shows
    // up as -1.
    int32 action = -1;
    int32 usage = -1;
    pool->getInt(GApplication::kGroup, GApplication::kStartupActionKey, action);
    pool->getInt(GApplication::kGroup, GApplication::kUsageProfileKey, usage);
    EXPECT_EQ(action, 5) << "start mode 1: the open-options dialog";
    EXPECT_EQ(usage, 1) << "a stored value stays";
    GApplication::initAutoSaveDefaults(1, 120000, 3);
    // From here on the three settings are all present: on, 120000 and 9. The second call offers 0,
    // 1 and 1, and none of these may get through.
    pool->setInt(GApplication::kGroup, GApplication::kAutoSaveFilesKey, 9);
    GApplication::initAutoSaveDefaults(0, 1, 1);
    application.readSettings();
    EXPECT_TRUE(application.isAutoSave());
    EXPECT_EQ(application.getAutoSaveInterval(), 120000);
    EXPECT_EQ(application.getAutoSaveFiles(), 9);
    EXPECT_EQ(application.getStartupAction(), 5);
    // Reading the settings switched auto save on. It is switched off so the application is no
    // longer an idle client when it ends.
    application.setAutoSave(false);
    pool->removeDefaults(GApplication::kGroup);
}

TEST_F(GApplicationTest, PreferenceMasksAddTheirEntries)
{
    struct Case
    {
        int32 mask;
        std::vector<std::u16string> titles;
    };
    // Each bit adds its own entries and bits can be combined: 8 gives the two auto save entries,
    // and 8 | 16 adds the number of backup files to them.
    const Case cases[] = {
        {8, {u"Auto Save", u"Auto Save Interval"}},
        {8 | 16, {u"Auto Save", u"Auto Save Interval", u"Maximum Backup Files"}},
        {1 | 4, {u"Knob Mode", u"Maximum Undo"}},
        {256, {u"Usage Profile", u"Send Usage Profile to Veltraxon", u"Usage Profiling Info"}},
    };
    GAppTestApplication application;
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mask);
        // A new manager for each mask, so the entries of one case do not add up with those of the
        // next.
        auto* manager = new GPreferenceManager;
        GPreferenceManager::setInstance(manager);
        GApplication::addPreferences(each.mask);
        std::vector<std::u16string> titles;
        for (GPreference* preference : gappTestPreferences(*manager))
            titles.push_back(std::u16string(preference->getName().text16()));
        // The tree sorts its entries: compare the sets.
        std::vector<std::u16string> expected(each.titles.begin(), each.titles.end());
        std::sort(titles.begin(), titles.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(titles, expected);
        // The manager is taken out as the current instance before it is released, so nothing can
        // reach it afterwards.
        GPreferenceManager::setInstance(nullptr);
        manager->releaseRef();
    }
}

TEST_F(GApplicationTest, PreferenceValuesFollowAndRefreshTheSettings)
{
    GAppTestApplication application;
    // The two directions of a preference: writing takes the value over into the setting, reading
    // brings the setting into the value. Which setting is meant is decided by the value's tag
    // alone.
    auto write = [](UValue& value) { GApplication::preferenceChanged(&value, GPreferenceValue::kWriteState); };
    auto read = [](UValue& value) { GApplication::preferenceChanged(&value, GPreferenceValue::kReadState); };
    // Maximum undo: the maximum is no limit.
    UIntValue undo(1, 100000);
    undo.setTag(1001);
    undo.setValue(250);
    write(undo);
    EXPECT_EQ(GActionProcessor::getUndoLimit(), 250);
    // The top of the range is stored as -1, meaning no limit. On reading, -1 becomes 100000 again;
    // the 5 set in between is only there to be replaced.
    undo.setValue(100000);
    write(undo);
    EXPECT_EQ(GActionProcessor::getUndoLimit(), -1);
    undo.setValue(5);
    read(undo);
    EXPECT_EQ(undo.getValue(), 100000);
    // The interval counts tenths of a minute: 5 is 30000 ms, 600000 ms shows 100.
    UIntValue interval(5, 600);
    interval.setTag(1003);
    // One step is 6000 ms, so 5 gives 30000. The other way round 600000 / 6000 = 100, which is
    // what the value shows after reading.
    interval.setValue(5);
    write(interval);
    EXPECT_EQ(application.getAutoSaveInterval(), 30000);
    application.setAutoSaveInterval(600000);
    read(interval);
    EXPECT_EQ(interval.getValue(), 100);
    // The send button always goes back to 0.
    UValue send;
    send.setTag(1011);
    // The value works as a button: writing the 1 sets it back to 0, ready for the next press.
    send.setValue(1);
    write(send);
    EXPECT_EQ(send.getValue(), 0);
    // Registered, the preference writes a changed live value at once.
    auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, u"x", &GApplication::preferenceChanged, 1001,
                                            new UIntValue(1, 100000));
    // The undo limit is still -1 from the steps above, so the new preference takes the top of its
    // range and not the 1 at the start of it.
    EXPECT_EQ(preference->getValue()->getValue(), 100000) << "it reads the setting first";
    // No write is asked for here: changing the value is enough for the setting to follow.
    preference->getValue()->setValue(300);
    EXPECT_EQ(GActionProcessor::getUndoLimit(), 300);
    preference->releaseRef();
}

TEST_F(GApplicationTest, ALinkEntryShowsALinkOnlyWithTitleAndAddress)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    struct Case
    {
        const char16* title;
        const char16* address;
        bool view;
    };
    // A link needs both parts. An empty title or a null address gives an entry that still counts
    // as a section but has no view, so callers have to expect null.
    for (const Case& c : {Case{u"Info", u"https://example.org/usage", true}, Case{u"", u"https://example.org", false},
                          Case{u"Info", nullptr, false}})
    {
        GPrefLink link(c.title, c.address);
        EXPECT_TRUE(link.isSection());
        UView* view = link.createView(URect(0, 0, 200, 20));
        EXPECT_EQ(view != nullptr, c.view);
        if (view)
        {
            EXPECT_TRUE(view->isA("ULinkView"));
            EXPECT_EQ(std::u16string(static_cast<ULinkView*>(view)->getLink().text16()), c.address);
            view->releaseRef();
        }
        auto* copy = static_cast<GPrefLink*>(link.clone());
        // Compared as narrow text, in which an address that is not set becomes an empty string.
        // The third case, which has none, can be checked this way as well.
        EXPECT_EQ(gappTestNarrow(copy->getAddress()), gappTestNarrow(link.getAddress()));
        copy->releaseRef();
    }
    UPlatformDisplay::set(nullptr);
}

TEST_F(GApplicationTest, StartModeOneLeavesOutDoNothing)
{
    for (int32 mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        UPlatformController::resetForTesting();
        GAppTestApplication application(mode);
        if (application.isStartFailed()) GTEST_SKIP() << "no platform controller here";
        auto* manager = new GPreferenceManager;
        GPreferenceManager::setInstance(manager);
        GApplication::addPreferences(32);
        const std::vector<GPreference*> filed = gappTestPreferences(*manager);
        // The casts below rely on this: mask 32 files exactly one preference, and that one holds a
        // list of strings.
        ASSERT_EQ(filed.size(), 1u);
        auto* list = static_cast<UStringListValue*>(static_cast<GPreferenceValue*>(filed[0])->getValue());
        // Mode 1 has five choices against six, because "Do Nothing" is left out at the front.
        // Every later choice moves up by one, and that is why stored numbers mean different things
        // in the two modes.
        EXPECT_EQ(list->count(), mode == 1 ? 5 : 6);
        EXPECT_EQ(std::u16string(list->getString(0)), mode == 1 ? u"Open Last Project" : u"Do Nothing");
        GPreferenceManager::setInstance(nullptr);
        manager->releaseRef();
    }
}

} // namespace

namespace
{

TEST_F(GApplicationTest, DocumentsShareTheirPathAndJoinTheApplicationsList)
{
    GAppTestApplication application;
    auto* path = new FNPath(gappTestPath(temp.at("song.doc")));
    {
        GAppTestDocument document;
        // Creating a document is enough to join the list; nobody adds it. Destroying it takes it
        // out, as the last count shows.
        EXPECT_EQ(application.countDocuments(), 1);
        document.setTitle(u"Song");
        EXPECT_EQ(std::u16string(document.getTitle().text16()), u"Song");
        document.setPath(path);
        // One reference is the test's and one the document's. A path is shared and not copied when
        // it is set.
        EXPECT_EQ(path->getRefCount(), 2);
        // The hard case for a setter that releases the old path before it takes the new one: here
        // both are the same object.
        document.setPath(document.getPath());
        EXPECT_EQ(path->getRefCount(), 2) << "the same path again keeps one reference";
        document.setModified();
        {
            // The copy is a plain GDocument. It joins the list as a document of its own, takes a
            // third reference to the same path and carries over title and modified flag.
            GDocument copy(document);
            EXPECT_EQ(application.countDocuments(), 2);
            EXPECT_EQ(copy.getPath(), path);
            EXPECT_EQ(path->getRefCount(), 3);
            EXPECT_TRUE(copy.isModified());
            EXPECT_EQ(std::u16string(copy.getTitle().text16()), u"Song");
        }
        EXPECT_EQ(path->getRefCount(), 2);
        EXPECT_FALSE(document.close()) << "no window shows it";
        EXPECT_TRUE(document.activate());
        EXPECT_TRUE(document.deactivate());
        EXPECT_TRUE(document.isOpen());
        EXPECT_TRUE(document.isValid());
        // A document of this class has no window to offer, so the caller gets null.
        EXPECT_EQ(document.createWindow(0), nullptr);
        EXPECT_TRUE(document.canSave()) << "the copy above left it modified";
        document.resetModified();
        EXPECT_FALSE(document.isModified());
        EXPECT_FALSE(document.canSave()) << "nothing to save";
        Veltraxon::String name(u"kept");
        // Answers false and leaves the caller's text alone, so whatever was in it beforehand stays
        // usable.
        EXPECT_FALSE(document.getDisplayName(name));
        EXPECT_EQ(std::u16string(name.text16()), u"kept");
        document.setPath(nullptr);
        // Clearing the path gives the document's reference back at once and does not wait for the
        // document to end.
        EXPECT_EQ(path->getRefCount(), 1);
    }
    EXPECT_EQ(application.countDocuments(), 0);
    path->releaseRef();
}

TEST_F(GApplicationTest, ADocumentWithoutAPathLooksInTheProjectPathDefault)
{
    GAppTestApplication application;
    GAppTestDocument document;
    FNPath folder;
    EXPECT_FALSE(document.getDocumentPath(folder)) << "no default remembered";
    FNPath remembered = gappTestPath(temp.at("Projects/"));
    // Files the folder in the defaults under this name, the one a document without a path looks
    // under.
    remembered.setDefaultPath("Project Path");
    EXPECT_TRUE(document.getDocumentPath(folder));
    EXPECT_TRUE(folder == remembered);
    // From now on the document has a path of its own, and that goes before the remembered folder.
    gappTestSetPath(document, gappTestPath(temp.at("song.doc")));
    EXPECT_TRUE(document.getDocumentPath(folder));
    EXPECT_TRUE(folder == *document.getPath());
    // The remembered folder lives in the shared defaults, so it is removed before another test can
    // find it.
    FDefaultPool::instance()->removeDefaults(FNPath::kDefaultPathsGroup);
    // Made from the class name only, through the registry. The object belongs to the caller, who
    // releases it.
    CmObject* made = FClassRegistry::instance()->createInstance("GDocument");
    ASSERT_NE(made, nullptr) << "created by its class record";
    EXPECT_TRUE(made->isA("GDocument"));
    made->releaseRef();
}

} // namespace
