// The file selector's own dialog on the headless display, played through
// the modal dialog's runner: what it lists and in which order, the type
// pop-up's filter, navigation, the save name, "New Folder", that it
// reports to the selector at the moments the user acts, and that keys
// delivered to its window reach the name field.

#include "gui/files/ufileselectordialog.h"

#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/keytranslation.h"
#include "testsupport/settingstesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Goes through the library's own string class, so the tests use the same UTF-8 conversion as the
// code they check. text16() may be null, and building a std::u16string from a null pointer is
// undefined, hence the empty fallback.
std::u16string dialogTestUtf16(const std::string& text)
{
    Veltraxon::String wide(text.c_str());
    wide.toWideString();
    return std::u16string(wide.text16() ? wide.text16() : u"");
}

// Gives the full path as UTF-8, which lets the tests compare it directly with what
// std::filesystem's string() returns.
std::string dialogTestPath(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    return utf8Of(text);
}

// Stands in for a client's added view. It records the "Type" of each FileSelector message in order
// of arrival, so a test can compare the whole conversation at once, repeats included. Other
// messages are reported as not handled.
class DialogTestAddedView : public UView
{
public:
    DialogTestAddedView() : UView(URect(0, 0, 200, 30)) {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("FileSelector")) return false;
        const char8* type = message.getString8("Type");
        // A message without a type is kept as an empty entry, so it still shows up as a difference
        // in the comparison.
        heard.push_back(type ? type : "");
        return true;
    }
    std::vector<std::string> heard;
};

// Sets up a headless display, a default scheme and a small "music" folder, and routes
// UFileSelector to its own dialog. A test first hands its script to play(), then calls run() on a
// selector; the script acts inside that call, and what it captured is checked afterwards.
class FileSelectorDialogTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        QuivraTesting::SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        UScheme::createDefaultSchemes();
        // Both setters return what was installed before. TearDown puts those values back, so other
        // tests in the same program find the selector as it was.
        previousRunner = UFileSelector::setRunner(nullptr);
        previousDialog = UFileSelector::setDialogPresenter(&UFileSelectorDialog::present);
        // The fixture keeps the reference that new gives for each type and drops it in TearDown,
        // whether or not a test put the type into the list.
        wave = new FFileType(u"Wave", u"WAVE", u"wav");
        aiff = new FFileType(u"AIFF", u"AIFF", u"aif");
        // The list is to own its entries, so each add must bring a reference of its own for the
        // list to give up.
        types.ownership = 1;
        // The names are deliberately unsorted, so a listing in creation order would fail.
        // ".hidden.wav" has the Wave extension, so only its being hidden can keep it out, and
        // "c.txt" matches neither type. The two paths with a folder part create "Sub" and
        // "Another".
        for (const char* name : {"b.wav", "a.aif", "c.txt", "Sub/inner.wav", "Another/x.wav", ".hidden.wav"})
        {
            const std::filesystem::path path = temp.get() / "music" / name;
            std::filesystem::create_directories(path.parent_path());
            QuivraTesting::writeFile(path, "x");
        }
        // A folder with an extension: it is listed as a folder or as a file depending on the
        // selector's allowPackages.
        std::filesystem::create_directories(temp.get() / "music" / "Kit.bundle");
    }
    void TearDown() override
    {
        // The runner still holds the last script, whose captures refer to locals of the finished
        // test body, so it is removed before anything else is taken down.
        UModalDialog::setRunner(nullptr);
        types.removeAll();
        wave->releaseRef();
        aiff->releaseRef();
        UFileSelector::setDialogPresenter(previousDialog);
        UFileSelector::setRunner(previousRunner);
        // Windows are closed while the display is still set, and the display is taken away only
        // after them.
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UScheme::setCurrent(nullptr);
        // The display is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        UPlatformDisplay::set(nullptr);
        QuivraTesting::SettingsFolderTest::TearDown();
    }

    // Fills the list in the order given, which fixes the indexes the tests use. With {wave, aiff},
    // the selector's start type 0 is Wave, while in the pop-up 0 means all readable documents and
    // AIFF is 2.
    void useTypes(std::initializer_list<FFileType*> list)
    {
        for (FFileType* type : list)
        {
            // This reference is the list's; the fixture's own stays untouched.
            type->retain();
            types.add(type);
        }
    }

    // Runs the dialog with `play` as the user; what the list showed first.
    void play(std::function<void(UFileSelectorDialog&)> script)
    {
        // Nothing runs yet: this only installs the runner, which then serves every modal dialog
        // until the next play() or TearDown. The script itself is copied into the runner, but what
        // it captured by reference must live until run() has returned.
        UModalDialog::setRunner(
            [script](UModalDialog& dialog)
            {
                // The cast is unchecked, so a test may run no other kind of modal dialog while
                // this runner is installed.
                auto& selector = static_cast<UFileSelectorDialog&>(dialog);
                // Filled before the script acts, so it keeps the first listing even if the script
                // navigates or changes the type.
                shown.clear();
                for (const auto& entry : selector.getEntries())
                    shown.push_back(utf8Of(entry.name) + (entry.folder ? "/" : ""));
                script(selector);
                // The script has to end the dialog itself, by cancelling, accepting or opening a
                // file; the answer it leaves is handed back as the result of the modal run.
                return dialog.getModalAnswer();
            });
    }

    // The caller owns the returned reference and releases it once the selector has been
    // constructed.
    FNPath* music()
    {
        return new FNPath(dialogTestUtf16((temp.get() / "music").string()).c_str(), FPath::kFolder);
    }

    // Static, so the runner's lambda can fill it without capturing the fixture.
    static inline std::vector<std::string> shown;
    Platform::HeadlessDisplay display;
    UFileSelector::Runner previousRunner = nullptr;
    UFileSelector::Runner previousDialog = nullptr;
    FFileType* wave = nullptr;
    FFileType* aiff = nullptr;
    CmArray types;
};

// A record of the display for the dialog's window, dispatched as the modal
// loop dispatches what the server sends.
void dialogTestDeliver(UWindow& window, Platform::DisplayEventKind kind, uint32_t keysym, int32_t x = 0,
                       int32_t y = 0, uint32_t keycode = 0)
{
    Platform::DisplayEvent event;
    event.kind = kind;
    // The record names its target by platform window, so the keys travel the window's normal route
    // to the focused view and are not handed to a view directly.
    event.window = window.getPlatformWindow();
    // Both keysyms are the same, as for a key pressed with no modifier held.
    event.keysym = event.typedKeysym = keysym;
    event.keycode = keycode;
    event.x = x;
    event.y = y;
    if (kind == Platform::DisplayEventKind::kButtonPress ||
        kind == Platform::DisplayEventKind::kButtonRelease)
        event.button = 1;
    UCarbonEventHandler::dispatch(event);
}

// Sends a press and a release for each character. X11 keysyms of printable Latin-1 characters
// equal their codes, so 'm' goes out as 0x6d. The detour through uint8_t keeps a negative char
// from being sign-extended. Multi-byte UTF-8 text would arrive as separate wrong keys, so callers
// pass ASCII.
void dialogTestType(UWindow& window, const std::string& keys)
{
    for (char c : keys)
        for (auto kind : {Platform::DisplayEventKind::kKeyPress, Platform::DisplayEventKind::kKeyRelease})
            dialogTestDeliver(window, kind, uint32_t(uint8_t(c)));
}

// A key that the display names by its place (Return 36, Escape 53).
void dialogTestKey(UWindow& window, uint32_t keysym, int32_t keyCode)
{
    // The record carries an X11 keycode, so the place code is translated first.
    for (auto kind : {Platform::DisplayEventKind::kKeyPress, Platform::DisplayEventKind::kKeyRelease})
        dialogTestDeliver(window, kind, keysym, 0, 0, Platform::x11KeycodeForKeyCode(keyCode));
}

void dialogTestReturn(UWindow& window)
{
    dialogTestKey(window, 0xff0d, 36);
}

void dialogTestEscape(UWindow& window)
{
    dialogTestKey(window, 0xff1b, 53);
}

// Reads the listing as it is now, in the same form as `shown`: the trailing slash marks a folder,
// which tells "Kit.bundle/" shown as a folder from "Kit.bundle" shown as a file.
std::vector<std::string> dialogTestNames(const UFileSelectorDialog& dialog)
{
    std::vector<std::string> names;
    for (const auto& entry : dialog.getEntries())
        names.push_back(utf8Of(entry.name) + (entry.folder ? "/" : ""));
    return names;
}

} // namespace

TEST_F(FileSelectorDialogTest, ListsFoldersFirstFilteredByTheTypeAndItsPopUp)
{
    useTypes({wave, aiff});
    std::vector<std::vector<std::string>> seen;
    bool hadMenu = false;
    play(
        [&](UFileSelectorDialog& dialog)
        {
            hadMenu = dialog.getTypeMenu() != nullptr;
            seen.push_back(dialogTestNames(dialog));
            dialog.chooseType(0); // all readable documents
            seen.push_back(dialogTestNames(dialog));
            dialog.chooseType(2); // AIFF
            seen.push_back(dialogTestNames(dialog));
            dialog.cancel();
        });
    FNPath* start = music();
    // The 0 is an index into `types`, so the dialog opens filtered to Wave and the first snapshot
    // holds "b.wav" but not "a.aif".
    UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 0, start);
    start->releaseRef();
    EXPECT_EQ(selector.run(), 0);
    EXPECT_TRUE(hadMenu);
    const std::vector<std::string> folders = {"Another/", "Kit.bundle/", "Sub/"};
    // Folders are expected in front whatever the filter: with({"a.aif"}) gives "Another/",
    // "Kit.bundle/", "Sub/", "a.aif".
    auto with = [&](std::vector<std::string> files)
    {
        std::vector<std::string> all = folders;
        all.insert(all.end(), files.begin(), files.end());
        return all;
    };
    // Stops here if the script did not take all three snapshots, as the indexes below would run
    // past the end.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], with({"b.wav"})) << "hidden entries are not listed";
    EXPECT_EQ(seen[1], with({"a.aif", "b.wav"}));
    EXPECT_EQ(seen[2], with({"a.aif"}));
}

// A start folder that is not made yet (a projects folder before its first
// project) shows the nearest folder above it that exists, not the root.
TEST_F(FileSelectorDialogTest, AStartFolderNotMadeYetShowsTheNearestFolderAboveIt)
{
    useTypes({wave});
    struct Case
    {
        const char* what;
        std::string start;
        std::string shown;
    };
    const std::string music = (temp.get() / "music").string();
    const Case cases[] = {
        {"it exists", music + "/Sub", music + "/Sub"},
        {"one folder missing", music + "/Not Yet", music},
        {"two folders missing", music + "/Not Yet/Deeper", music},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string seen;
        play(
            [&](UFileSelectorDialog& dialog)
            {
                dialog.getFolder().toNative(seen);
                dialog.cancel();
            });
        // A path on the stack needs no releaseRef. It is declared before the selector and so
        // outlives it.
        FNPath start(dialogTestUtf16(c.start).c_str(), FPath::kFolder);
        UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 0, &start);
        EXPECT_EQ(selector.run(), 0);
        EXPECT_EQ(seen, c.shown);
    }
}

// Asked for no folder and with no start type (whose folder the selector
// remembers), the dialog starts where the desktop's own file dialogs do: in
// the user's home, not at the root.
TEST_F(FileSelectorDialogTest, WithoutAStartFolderTheHomeIsShown)
{
    useTypes({wave, aiff});
    // Points HOME at the music folder, so the expected folder is known and does not depend on the
    // account running the test.
    const std::string home = (temp.get() / "music").string();
    QuivraTesting::ScopedEnvironment user("HOME", home.c_str());
    // The cast is needed because a braced list takes its element type from all its entries, and a
    // bare nullptr has a different type from &types.
    for (CmArray* list : {&types, static_cast<CmArray*>(nullptr)})
    {
        SCOPED_TRACE(list ? "types without a start type" : "no types");
        std::string seen;
        play(
            [&](UFileSelectorDialog& dialog)
            {
                dialog.getFolder().toNative(seen);
                dialog.cancel();
            });
        // -1 stands for no start type and the null pointer for no start folder; with either one
        // given, the home would not be the fallback under test.
        UFileSelector selector(UFileSelector::kOpenFiles, u"Import", list, -1, nullptr);
        EXPECT_EQ(selector.run(), 0);
        EXPECT_EQ(seen, home);
    }
}

// A window grown taller (a stored size, the window manager) gives the room to
// the list: the added view and the type pop-up below it keep to the bottom,
// and the list never runs under them.
TEST_F(FileSelectorDialogTest, AGrownDialogGivesTheListTheRoomAndKeepsTheAddedViewBelowIt)
{
    useTypes({wave, aiff});
    auto* view = new DialogTestAddedView;
    // The measurements are copied out as plain numbers while the dialog is up, so the checks can
    // wait until run() has returned.
    struct Seen
    {
        int32 listBottom = 0;
        int32 addedTop = 0;
        int32 addedBottom = 0;
        int32 menuTop = 0;
        int32 menuBottom = 0;
        int32 listHeight = 0;
        int32 height = 0;
    };
    std::vector<Seen> seen;
    auto look = [&](UFileSelectorDialog& dialog)
    {
        Seen now;
        now.listBottom = dialog.getList()->getFrameRect().bottom;
        now.listHeight = dialog.getList()->getFrameRect().getHeight();
        now.addedTop = view->getFrameRect().top;
        now.addedBottom = view->getFrameRect().bottom;
        // Without a pop-up both values stay 0, which makes the comparison with the added view's
        // bottom fail instead of dereferencing null.
        now.menuTop = dialog.getTypeMenu() ? dialog.getTypeMenu()->getFrameRect().top : 0;
        now.menuBottom = dialog.getTypeMenu() ? dialog.getTypeMenu()->getFrameRect().bottom : 0;
        now.height = dialog.getHeight();
        seen.push_back(now);
    };
    play(
        [&](UFileSelectorDialog& dialog)
        {
            look(dialog);
            URect frame = dialog.getFrameRect();
            // Only the bottom edge moves, so the window gains exactly 120 in height, and the list
            // is expected to gain the same 120.
            frame.bottom += 120;
            dialog.setFrameRect(frame, false);
            look(dialog);
            dialog.cancel();
        });
    FNPath* start = music();
    UFileSelector selector(UFileSelector::kOpenFiles, u"Import", &types, -1, start);
    start->releaseRef();
    selector.setAddedView(view);
    EXPECT_EQ(selector.run(), 0);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& each : seen)
    {
        EXPECT_LE(each.listBottom, each.addedTop) << "the list ends above the added view";
        EXPECT_LE(each.addedBottom, each.menuTop) << "the type pop-up stays below the added view";
        EXPECT_LT(each.menuBottom, each.height) << "the type pop-up is inside the window";
    }
    EXPECT_EQ(seen[1].listHeight, seen[0].listHeight + 120) << "the list takes the room";
    // The added view may move down but must not stretch: its height is the same in both snapshots.
    EXPECT_EQ(seen[1].addedBottom - seen[1].addedTop, seen[0].addedBottom - seen[0].addedTop);
    view->release();
}

// The script never calls accept(): double-clicking a folder enters it, and double-clicking a file
// ends the dialog with that file as the result.
TEST_F(FileSelectorDialogTest, NavigatesAndOpensWhatIsDoubleClicked)
{
    useTypes({wave});
    auto* view = new DialogTestAddedView;
    std::string shownAfterOpen;
    play(
        [&](UFileSelectorDialog& dialog)
        {
            EXPECT_EQ(dialog.getTypeMenu(), nullptr) << "one type: no pop-up";
            dialog.clickEntry(dialog.findEntry(u"Sub"), true);
            shownAfterOpen = dialogTestPath(dialog.getFolder());
            EXPECT_TRUE(dialog.goToParent());
            // The index is looked up again because going up has replaced the entries.
            dialog.clickEntry(dialog.findEntry(u"Sub"), true);
            dialog.clickEntry(dialog.findEntry(u"inner.wav"), true);
        });
    FNPath* start = music();
    UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 0, start);
    start->releaseRef();
    selector.setAddedView(view);
    ASSERT_EQ(selector.run(), 1);
    EXPECT_EQ(shownAfterOpen, (temp.get() / "music" / "Sub").string());
    EXPECT_EQ(dialogTestPath(*selector.getResult(0)), (temp.get() / "music" / "Sub" / "inner.wav").string());
    // In order: the start folder is shown; "Sub" is selected, then entered; the parent is shown;
    // "Sub" is selected and entered again; "inner.wav" is selected, then confirmed. A double click
    // on a folder thus reports the path first and the folder after it.
    EXPECT_EQ(view->heard,
              (std::vector<std::string>{"NewSelectedFolder", "NewSelectedPath", "NewSelectedFolder",
                                        "NewSelectedFolder", "NewSelectedPath", "NewSelectedFolder",
                                        "NewSelectedPath", "OkClicked"}));
    // The test's own reference is what keeps the view readable after run(), so it is dropped last.
    view->release();
}

// The script only cancels; the check reads `shown`, which the runner filled beforehand. Without
// permission "Kit.bundle" is listed as a folder even though its extension matches the type.
TEST_F(FileSelectorDialogTest, PackagesAreFilesOnlyWhenAllowed)
{
    auto* bundles = new FFileType(u"Kit", nullptr, u"bundle");
    // Added without a retain: the reference from new passes to the list, which drops it in
    // TearDown.
    types.add(bundles);
    for (bool allow : {false, true})
    {
        SCOPED_TRACE(allow);
        play([&](UFileSelectorDialog& dialog) { dialog.cancel(); });
        FNPath* start = music();
        UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 0, start);
        start->releaseRef();
        selector.allowPackages = allow;
        selector.run();
        const bool asFolder = std::find(shown.begin(), shown.end(), "Kit.bundle/") != shown.end();
        const bool asFile = std::find(shown.begin(), shown.end(), "Kit.bundle") != shown.end();
        EXPECT_EQ(asFolder, !allow);
        EXPECT_EQ(asFile, allow);
    }
}

TEST_F(FileSelectorDialogTest, SavesUnderTheTypedNameAndMakesNewFolders)
{
    useTypes({wave});
    play(
        [&](UFileSelectorDialog& dialog)
        {
            // A failing ASSERT leaves only this lambda. The test itself goes on after run(), which
            // is why the result of run() is asserted as well.
            ASSERT_NE(dialog.getNameField(), nullptr);
            EXPECT_EQ(utf8Of(dialog.getFileName()), "proposed.wav");
            EXPECT_FALSE(dialog.getNewFolderButton()) << "only the folder modes make folders";
            dialog.setFileName(u"mix.wav");
            dialog.accept();
        });
    // The location is a file path: its folder is the one shown and its last part becomes the
    // proposed name.
    auto* location =
        new FNPath(dialogTestUtf16((temp.get() / "music" / "proposed.wav").string()).c_str(), FPath::kFile);
    UFileSelector save(UFileSelector::kSaveFile, u"Save", &types, 0, location);
    location->releaseRef();
    ASSERT_EQ(save.run(), 1);
    // "mix.wav" is not on the disk; the selector returns the chosen path and does not need the
    // file to exist.
    EXPECT_EQ(dialogTestPath(*save.getResult(0)), (temp.get() / "music" / "mix.wav").string());

    play(
        [&](UFileSelectorDialog& dialog)
        {
            ASSERT_NE(dialog.getNewFolderButton(), nullptr);
            EXPECT_EQ(dialogTestNames(dialog), (std::vector<std::string>{"Another/", "Kit.bundle/", "Sub/"}))
                << "the folder modes list folders only";
            EXPECT_TRUE(dialog.makeNewFolder(u"Fresh"));
            // Accepting right after makeNewFolder() returns "Fresh" and not "music", so the new
            // folder has become the choice without a click on it.
            dialog.accept();
        });
    FNPath* start = music();
    UFileSelector folder(UFileSelector::kChooseFolder, u"Choose folder", start);
    start->releaseRef();
    ASSERT_EQ(folder.run(), 1);
    EXPECT_EQ(dialogTestPath(*folder.getResult(0)), (temp.get() / "music" / "Fresh").string());
    EXPECT_TRUE(std::filesystem::is_directory(temp.get() / "music" / "Fresh"));
}

// Both ways out give 0 results, and for both the added view hears CancelClicked twice. The same
// selector is run a second time with its view still attached, hence the clearing of `heard` in
// between.
TEST_F(FileSelectorDialogTest, EscapeAndTheCloseBoxCancel)
{
    useTypes({wave});
    auto* view = new DialogTestAddedView;
    // This Escape goes straight to the dialog's key handler; the tests further down send theirs
    // through the display.
    play([&](UFileSelectorDialog& dialog) { dialog.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0)); });
    FNPath* start = music();
    UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 0, start);
    start->releaseRef();
    selector.setAddedView(view);
    EXPECT_EQ(selector.run(), 0);
    EXPECT_EQ(view->heard, (std::vector<std::string>{"NewSelectedFolder", "CancelClicked", "CancelClicked"}));
    view->heard.clear();

    play([&](UFileSelectorDialog& dialog) { dialog.close(); });
    EXPECT_EQ(selector.run(), 0);
    EXPECT_EQ(view->heard, (std::vector<std::string>{"NewSelectedFolder", "CancelClicked", "CancelClicked"}));
    view->release();
}

// The save dialog opened from a window whose view holds the keyboard (a
// track list, a field) or from one where none does (its list would take the
// keys then): what the user types goes into the name and Return saves under
// it; the view that held the keys has them back afterwards.
TEST_F(FileSelectorDialogTest, KeysTypedIntoTheSaveDialogNameTheFileAndReturnSaves)
{
    useTypes({wave});
    for (const bool othersFocus : {false, true})
    {
        SCOPED_TRACE(othersFocus ? "a field of another window had the focus" : "no view had the focus");
        auto* owner = new UWindow(URect(100, 100, 500, 400), u"owner");
        UDesktop::addWindow(owner, UDesktop::kDocumentPlane);
        owner->show();
        auto* field = new UTextEdit(URect(10, 10, 200, 30), 0, Veltraxon::String(u"take"), nullptr, -1);
        owner->addView(field);
        owner->setFocus(othersFocus ? static_cast<UView*>(field) : nullptr);
        bool editedAtOnce = false;
        play(
            [&](UFileSelectorDialog& dialog)
            {
                UTextEdit* name = dialog.getNameField();
                ASSERT_NE(name, nullptr);
                // Read before any key is sent, so it shows that the field takes the focus by
                // itself and not because of the typing.
                editedAtOnce = name->isEditing() && dialog.hasFocus(name);
                dialogTestType(dialog, "mix");
                dialogTestReturn(dialog);
            });
        FNPath* start = music();
        UFileSelector save(UFileSelector::kSaveFile, u"Save", &types, 0, start);
        start->releaseRef();
        ASSERT_EQ(save.run(), 1);
        EXPECT_TRUE(editedAtOnce) << "the name field edits as soon as the dialog is up";
        // The start is a plain folder, so no name is proposed and the typed "mix" is the whole
        // name; no extension from the Wave type is added.
        EXPECT_EQ(dialogTestPath(*save.getResult(0)), (temp.get() / "music" / "mix").string());
        if (othersFocus)
        {
            EXPECT_TRUE(owner->hasFocus(field)) << "the keys go back where they were";
        }
        // Closes the owner window, so the second round starts without the first round's window and
        // focus.
        UDesktop::closeAll();
    }
}

// Escape typed into the name field cancels the dialog at once, as Escape
// does everywhere else in it (it does not only end the field's edit).
TEST_F(FileSelectorDialogTest, EscapeInTheNameFieldCancels)
{
    useTypes({wave});
    // Starts as true, so the test also fails if the script never gets to the end.
    bool stillOpen = true;
    play(
        [&](UFileSelectorDialog& dialog)
        {
            dialogTestType(dialog, "mix");
            dialogTestEscape(dialog);
            // The field closes its window deferred, as the modal loop's pass delivers it.
            if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
            // Has to be read inside the script, while the dialog is certain to exist, and after
            // the delivery, since the close is only a pending message until then.
            stillOpen = dialog.isVisible() && !dialog.isDisposed();
        });
    FNPath* start = music();
    UFileSelector save(UFileSelector::kSaveFile, u"Save", &types, 0, start);
    start->releaseRef();
    EXPECT_EQ(save.run(), 0);
    EXPECT_FALSE(stillOpen);
}
