// The open-options dialog: its buttons by the recent list, the width it may
// grow to, and the "StartupAction" answers it posts.

#include "gui/application/gopendocumentoptions.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/application/gapplication.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utextbutton.h"
#include "gui/dialogs/ualert.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"
#include "../windows/windowtesting.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/windows/udesktop.h"
#include "platform/files/standardfolders.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Hears the "StartupAction" messages the dialog posts.
class GOpenTestApplication : public GApplication
{
public:
    explicit GOpenTestApplication(int32 mode = kNoPlatform) : GApplication(mode, u"Docs") {}
    // Swallows "StartupAction" by returning true, so the base application does not handle the
    // recorded message; everything else goes on to GApplication. The type and the path are pushed
    // in the same call, which keeps the two vectors the same length.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("StartupAction"))
        {
            types.push_back(static_cast<int32>(message.getInt("Type")));
            // A message without a "Path" object, or with one of another class, gives null here.
            // The native text then stays empty, and the entry is "" rather than missing.
            auto* path = dynamic_cast<FNPath*>(message.getObject("Path"));
            std::string native;
            if (path) path->toNative(native);
            paths.push_back(native);
            return true;
        }
        return GApplication::notify(message);
    }
    // Parallel to `paths`: entry i of both comes from the same message, in order of delivery.
    // Clear both together.
    std::vector<int32> types;
    std::vector<std::string> paths;
};

class GOpenDocumentOptionsTest : public testing::Test
{
protected:
    // Only categories missing at this moment are recorded. If "Edit" is registered already, the
    // list holds "File" and "Navigate", and TearDown leaves "Edit" alone.
    void SetUp() override
    {
        // The standard commands go into the program's one manager: what they
        // add is taken out again, so that later tests find it as it was.
        for (const char* category : {"File", "Edit", "Navigate"})
            if (!GCommandManager::instance().findCategory(category)) addedCategories.push_back(category);
        folders.set(Platform::kSettingsFolder, temp.at("settings"));
        GRecentDocumentPaths::instance().clear();
        UController::instance().resetForTesting();
        UPlatformController::resetForTesting();
    }
    void TearDown() override
    {
        // A dialog that goes posts its last action and defers the delivery to
        // the next pass; that pass comes here, or the next test's first
        // delivery would be the one skipped.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        for (const char* category : addedCategories)
            GCommandManager::instance().removeCommands(category);
        GRecentDocumentPaths::instance().clear();
        // The modifiers sit in the one shared controller, so a key left held here would still be
        // held in the next test.
        UController::instance().setModifiers(0);
        UController::instance().resetForTesting();
        UApplication::resetForTesting();
        UScheme::releaseSchemes();
    }
    // Writes a real one-byte file below the temp folder and puts it on the recent list. The last
    // one added ends up in row 0 of a dialog made afterwards.
    FNPath recent(const std::string& name)
    {
        const std::string path = temp.at(name);
        // An output stream creates no folders: for "a/Song.doc" the folder "a" has to exist first,
        // or no file is written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
        FNPath made = FNPath::fromNative(path, FPath::kFile);
        GRecentDocumentPaths::instance().add(&made);
        return made;
    }
    // Works the button through its value instead of mouse events. The ASSERT leaves only this
    // helper, so after a missing button the calling test still runs on.
    void press(GOpenDocumentOptions& dialog, int32 tag)
    {
        UTextButton* button = dialog.getButton(tag);
        ASSERT_NE(button, nullptr);
        button->getValue()->editValue(1);
    }
    std::vector<const char*> addedCategories;
    FStartupHooksTestScope hooks;
    QuivraTesting::TempFolder temp{"openoptions"};
    // Declared after `temp` and so destroyed before it: the settings folder set in SetUp points
    // into `temp`, which has to outlive this member.
    QuivraTesting::ScopedStandardFolders folders;
};

// exists() follows the dialog's life: true from construction until releaseRef() drops the only
// reference. The second dialog is built after a file is added, so both states of the list are seen
// on a fresh dialog.
TEST_F(GOpenDocumentOptionsTest, AnEmptyListDisablesOpenSelectionAndMakesNewProjectTheDefault)
{
    GOpenTestApplication application;
    auto* dialog = new GOpenDocumentOptions;
    EXPECT_TRUE(GOpenDocumentOptions::exists());
    EXPECT_FALSE(dialog->getButton(GOpenDocumentOptions::kOpenSelectionTag)->isEnabled());
    EXPECT_EQ(dialog->getDefaultButton(), dialog->getButton(GOpenDocumentOptions::kNewProjectTag));
    URect limits;
    dialog->getSizeLimits(limits);
    // The limit while the list shows no full paths; with full paths it is 800.
    EXPECT_EQ(limits.right, 500);
    dialog->releaseRef();
    EXPECT_FALSE(GOpenDocumentOptions::exists());

    recent("a/Song.doc");
    dialog = new GOpenDocumentOptions;
    EXPECT_TRUE(dialog->getButton(GOpenDocumentOptions::kOpenSelectionTag)->isEnabled());
    EXPECT_EQ(dialog->getDefaultButton(), dialog->getButton(GOpenDocumentOptions::kOpenSelectionTag));
    EXPECT_EQ(dialog->getList()->getCount(), 1);
    // The first row is selected from the start, so Open Selection, the default button here, has an
    // entry to act on at once.
    EXPECT_EQ(dialog->getList()->firstSelectedRow(), 0);
    dialog->releaseRef();
}

// Both paths end in "Song", so the leaf name alone could not tell the rows apart.
TEST_F(GOpenDocumentOptionsTest, TwoEntriesWithOneLeafNameShowFullPathsAndMayGrowTo800)
{
    GOpenTestApplication application;
    recent("one/Song");
    recent("two/Song");
    auto* dialog = new GOpenDocumentOptions;
    EXPECT_TRUE(dialog->showsFullPaths());
    URect limits;
    dialog->getSizeLimits(limits);
    EXPECT_EQ(limits.right, 800);
    Veltraxon::String first(dialog->getList()->getString(0));
    first.toWideString();
    // Row 0 is "two/Song", the entry added last. The test searches for the tail because the front
    // of the path is the temp folder, which the test does not spell out.
    EXPECT_EQ(std::u16string(first.text16()).find(u"/two/Song") != std::u16string::npos, true);
    dialog->releaseRef();
}

// Each round expects two messages: the button's own, then type 2 from the dialog going away. For
// Open Selection the types end as {1, 2}, with the song's path in paths[0].
TEST_F(GOpenDocumentOptionsTest, ButtonsPostTheirStartupActionOnePassLater)
{
    GOpenTestApplication application;
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    const FNPath song = recent("Song.doc");
    std::string songNative;
    song.toNative(songNative);
    // Open Selection and Open Other share type 1, so only the path tells them apart. An empty path
    // matches a message without a "Path" object, for which notify() records "".
    struct Case
    {
        int32 tag;
        int32 type;
        std::string path;
    };
    const Case cases[] = {
        {GOpenDocumentOptions::kOpenSelectionTag, 1, songNative},
        {GOpenDocumentOptions::kOpenOtherTag, 1, ""},
        {GOpenDocumentOptions::kNewProjectTag, 0, ""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.tag);
        application.types.clear();
        application.paths.clear();
        auto* dialog = new GOpenDocumentOptions;
        press(*dialog, each.tag);
        dialog->releaseRef(); // the dialog goes: type 2 follows
        // The first pass must bring nothing, as the delivery is put off by one pass; the second
        // brings both messages. A check after a single pass would find the vectors still empty.
        messenger->deliverMessages();
        EXPECT_TRUE(application.types.empty()) << "one pass later";
        messenger->deliverMessages();
        // Stops here on a wrong count, since the lines below index entries 0 and 1.
        ASSERT_EQ(application.types.size(), 2u) << ::testing::PrintToString(application.types);
        EXPECT_EQ(application.types[0], each.type);
        EXPECT_EQ(application.paths[0], each.path);
        EXPECT_EQ(application.types[1], 2);
    }
}

// The startup action is set to do nothing, so the one counted run comes from the command key,
// which is held just for the length of startUp().
TEST_F(GOpenDocumentOptionsTest, TheCommandKeyAtStartShowsTheDialogWhateverTheAction)
{
    GOpenTestApplication application;
    int32 runs = 0;
    // Stands in for the modal loop: it counts and returns at once, so startUp() does not wait for
    // input. The previous runner is kept and put back afterwards.
    UModalDialog::Runner previous = UModalDialog::setRunner(
        [&runs](UModalDialog& dialog)
        {
            // Checked by class, so another modal dialog run during startup would not be counted.
            if (dialog.isA("GOpenDocumentOptions")) ++runs;
            return 0;
        });
    application.setStartupAction(GApplication::kStartDoNothing);
    UController::instance().setModifiers(UKeyCode::kCommand);
    application.startUp();
    UController::instance().setModifiers(0);
    UModalDialog::setRunner(previous);
    EXPECT_EQ(runs, 1);
}

// The dialog as it draws on the headless display, on a scheme of fixed
// metrics, with two recent projects of one name (full paths shown).
TEST_F(GOpenDocumentOptionsTest, TheRenderedDialogMatchesItsReference)
{
    // A local object that the platform layer is pointed at: set(nullptr) below has to come before
    // it goes out of scope.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
    auto* scheme = new UScheme;
    scheme->updateColors();
    scheme->updateFonts();
    scheme->setMetric(UScheme::kMargin, 10);
    scheme->setMetric(UScheme::kButtonHeight, 20);
    scheme->setMetric(2, 80);
    scheme->setMetric(7, 16);
    UScheme::setApplicationScheme(scheme);
    UScheme::setDialogScheme(scheme);
    UScheme::setCurrent(nullptr);
    // A clock standing at 5000 keeps whatever reads the controller's time the same from run to
    // run. The old clock is put back below.
    const UController::Clock before = UController::setClock([] { return int64(5000); });
    {
        GOpenTestApplication application;
        GRecentDocumentPaths& list = GRecentDocumentPaths::instance();
        for (const char* native : {"/Projects/Live/Song", "/Projects/Studio/Song"})
        {
            // Drawn as listed; the files need not exist for the dialog.
            FNPath path = FNPath::fromNative(native, FPath::kFile);
            list.add(&path);
        }
        auto* dialog = new GOpenDocumentOptions;
        dialog->show();
        // Draws now, so the back buffer holds the finished dialog before it is copied into the
        // picture.
        dialog->updateNow(true);
        Platform::Image picture;
        ASSERT_TRUE(dialog->getBackBuffer()->toImage(picture));
        // An empty string means the picture matches; any other text fails the test and is printed
        // with it.
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "openoptions_dialog"), "");
        dialog->dispose();
        dialog->release();
    }
    UController::setClock(before);
    UDesktop::closeAll();
    UDesktop::setActiveWindow(nullptr);
    UPlatformDisplay::set(nullptr);
    UScheme::setCurrent(nullptr);
    UScheme::createDefaultSchemes();
    // Released last, after the windows drawn with it are closed and the default schemes are
    // created again.
    scheme->release();
}

} // namespace
