// The MIDI file export's options dialog and the command that runs it, with
// the user played through the modal dialogs' runner and the file selector's.

#include "midi/smf/pmidifileexportdialog.h"

#include "base/actions/gaction.h"
#include "base/files/fnpath.h"
#include "gui/files/ufileselector.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "midi/setup/pmidifiltersetup.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mproject.h"
#include "base/streams/fmemorystream.h"
#include "platform/display/display.h"
#include "smftesting.h"
#include "../../model/support/tempotesting.h"
#include "testsupport/dialogtesting.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <iterator>
#include <optional>
#include <string>

namespace
{
using SmfTesting::Bytes;

// The alert and file selector hooks are plain functions without access to the fixture, so what
// they see is kept in globals. SetUp resets the counters and the chosen path.
int32 gExportDialogAlerts = 0;
int32 exportDialogCountAlert(const UAlert::Request&)
{
    ++gExportDialogAlerts;
    return 0;
}

std::string gExportDialogChosen;
int32 gExportDialogAsked = 0;
std::string gExportDialogStart;
// Stands in for the user at the file selector. It records the call and the folder it was to start
// in, then answers with the path in gExportDialogChosen. An empty path leaves the answer without a
// file, which is the user cancelling.
void exportDialogPick(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    ++gExportDialogAsked;
    EXPECT_EQ(request.kind, UFileSelector::kSaveFile);
    EXPECT_TRUE(request.types && request.types->count() == 1) << "MIDI files";
    // Cleared on each call, so a request without a start folder can't show the folder of an
    // earlier one.
    gExportDialogStart.clear();
    if (request.start)
    {
        Veltraxon::String folder;
        if (request.start->getFullPath(folder)) gExportDialogStart = folder.text8();
    }
    if (gExportDialogChosen.empty()) return;
    answer.paths.add(new FNPath(FNPath::fromNative(gExportDialogChosen, FPath::kFile)));
}

class MidiExportDialogTest : public ::testing::Test
{
protected:
    // Sets up a known state and swaps the shared hooks for the test's own. One flag,
    // kExportMarker, is on from the start, so a test can tell values taken from the setup from an
    // empty set of flags.
    void SetUp() override
    {
        savedFlags = setup().exportFlags;
        savedResolution = setup().getExportResolution();
        setup().exportFlags = PMidiFileFilterSetup::kExportMarker;
        setup().setExportResolution(480);
        UPlatformDisplay::set(&display);
        oldPicker = UFileSelector::setRunner(&exportDialogPick);
        oldPresenter = UAlert::setPresenter(&exportDialogCountAlert);
        gExportDialogAlerts = 0;
        gExportDialogAsked = 0;
        gExportDialogChosen.clear();
        // The folder last used is remembered in the shared defaults. It is removed here and again
        // in TearDown, so that neither an earlier run nor this test decides where a later dialog
        // starts.
        FDefaultPool::instance()->removeDefaults(FNPath::kDefaultPathsGroup, 0);
    }
    void TearDown() override
    {
        UAlert::setPresenter(oldPresenter);
        UFileSelector::setRunner(oldPicker);
        // The display is a member of the fixture, so the shared pointer to it has to be cleared
        // before the fixture goes.
        UPlatformDisplay::set(nullptr);
        FDefaultPool::instance()->removeDefaults(FNPath::kDefaultPathsGroup, 0);
        setup().exportFlags = savedFlags;
        setup().setExportResolution(savedResolution);
    }
    static PMidiFileFilterSetup& setup() { return PMidiSetup::instance()->getFileFilterSetup(); }

    // Plays the user: the switch of `option` on, the resolution, then OK or Escape.
    QuivraTesting::StandardDialogScope::Answer user(uint32 option, int32 resolution, bool confirm)
    {
        // The option, resolution and answer are captured by value because the dialog runs after
        // user() has returned. The fixture is captured for its counter, so the scope holding this
        // must not outlive the test.
        return [this, option, resolution, confirm](const char8* name, IController* controller, int32, UView*)
        {
            ++shown;
            EXPECT_STREQ(name, PMidiFileExportDialog::kTemplate);
            // The controls are found by name through the controller, just as the skin would bind
            // them. A value that isn't there is skipped; the checks on the setup afterwards would
            // then fail.
            if (UValue* value = controller->getValue(PMidiFileFilterSetup::exportFlagName(option)))
                value->setValue(1);
            if (UValue* value = controller->getValue(PMidiFileExportDialog::kResolutionName))
                value->setValue(resolution);
            return confirm;
        };
    }
    // Imports a file with a single quarter note, 83 60 being 480 ticks, so that the project has a
    // MIDI track to export.
    void addMidiTrack()
    {
        FMemoryStream stream;
        const Bytes file = SmfTesting::smfFile(
            1, 480, {{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}});
        stream.writeRaw(file.data(), int64(file.size()));
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        ASSERT_TRUE(filter.importInto(project.root));
    }

    Platform::HeadlessDisplay display;
    ModelTesting::TempoProject project;
    UFileSelector::Runner oldPicker = nullptr;
    UAlert::Presenter oldPresenter = nullptr;
    uint32 savedFlags = 0;
    int32 savedResolution = 480;
    int32 shown = 0;
};

} // namespace

TEST_F(MidiExportDialogTest, TheValuesStartFromTheSetupAndOnlyOkStoresThem)
{
    PMidiFileExportDialog dialog;
    EXPECT_EQ(dialog.getExportFlags(), PMidiFileFilterSetup::kExportMarker);
    EXPECT_EQ(dialog.getResolution(), 480);
    // Walks the single bits 0x1, 0x2, 0x4 and so on up to 0x100, nine flags, each of which needs a
    // value in the dialog under its own name.
    for (uint32 bit = 0x1; bit <= 0x100; bit <<= 1)
        EXPECT_NE(dialog.findValue(PMidiFileFilterSetup::exportFlagName(bit)), nullptr) << bit;
    // Without the skin's template nothing runs and nothing changes.
    EXPECT_FALSE(PMidiFileExportDialog::hasDialogTemplate());
    // This has to run before the skin template below is created, since it checks the case without
    // one.
    EXPECT_FALSE(MMidiFilter::runExportDialog());
    EXPECT_EQ(setup().exportFlags, PMidiFileFilterSetup::kExportMarker);

    QuivraTesting::SkinTemplate skin(PMidiFileExportDialog::kTemplate, "size='0,0,300,200' buttons='ok|cancel'");
    {
        // Each scope holds one answer of the user, and the block ends it before the next is set.
        // This one changes a switch and the resolution and then cancels, so a value stored too
        // early would show in the checks below.
        QuivraTesting::StandardDialogScope scope(user(PMidiFileFilterSetup::kExportAsType0, 96, false));
        EXPECT_FALSE(MMidiFilter::runExportDialog());
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(setup().exportFlags, PMidiFileFilterSetup::kExportMarker) << "Cancel keeps the setup";
    EXPECT_EQ(setup().getExportResolution(), 480);
    {
        QuivraTesting::StandardDialogScope scope(user(PMidiFileFilterSetup::kExportIncludesDelay, 96, true));
        EXPECT_TRUE(MMidiFilter::runExportDialog());
    }
    // Still counts one dialog per run; the attempt without a template came before either scope and
    // isn't in it.
    EXPECT_EQ(shown, 2);
    // The marker flag came from the setup and the delay flag from the user, so OK has to store the
    // two together rather than only what was changed.
    EXPECT_EQ(setup().exportFlags, PMidiFileFilterSetup::kExportMarker | PMidiFileFilterSetup::kExportIncludesDelay);
    EXPECT_EQ(setup().getExportResolution(), 96);
}

TEST_F(MidiExportDialogTest, TheCommandNeedsAMidiTrackThenRunsTheDialogAndWritesTheChosenFile)
{
    MMidiFileExportCommand::install();
    EXPECT_NE(GCommandManager::instance().findCommand("File", "Export MIDI File"), nullptr);
    QuivraTesting::TempFolder folder;
    const std::string target = folder.at("song.mid");

    // No MIDI track: asked it is unavailable, performed the alert says why.
    EXPECT_EQ(MMidiFileExportCommand::perform(project.root, true), -1);
    EXPECT_EQ(gExportDialogAlerts, 0);
    EXPECT_EQ(MMidiFileExportCommand::perform(project.root, false), -1);
    EXPECT_EQ(gExportDialogAlerts, 1);
    EXPECT_EQ(gExportDialogAsked, 0);
    EXPECT_EQ(MMidiFileExportCommand::perform(nullptr, true), -1);

    addMidiTrack();
    EXPECT_EQ(MMidiFileExportCommand::perform(project.root, true), 1);
    QuivraTesting::SkinTemplate skin(PMidiFileExportDialog::kTemplate, "size='0,0,300,200' buttons='ok|cancel'");
    gExportDialogChosen = target;
    {
        // Cancelled in the dialog: no file is asked for.
        QuivraTesting::StandardDialogScope scope(user(PMidiFileFilterSetup::kExportAsType0, 96, false));
        // The target is already set for the selector, so only the cancelled dialog can be what
        // keeps the file from being written.
        EXPECT_EQ(MMidiFileExportCommand::perform(project.root, false), -1);
    }
    EXPECT_EQ(gExportDialogAsked, 0);
    EXPECT_FALSE(std::ifstream(target).good());
    {
        QuivraTesting::StandardDialogScope scope(user(PMidiFileFilterSetup::kExportAsType0, 96, true));
        EXPECT_EQ(MMidiFileExportCommand::perform(project.root, false), 1);
    }
    EXPECT_EQ(gExportDialogAsked, 1);
    // The second run stored the folder under the command's key; the last part of the test relies
    // on it.
    FNPath remembered;
    ASSERT_TRUE(remembered.getDefaultPath(MMidiFileExportCommand::kFolderKey)) << "the folder is remembered";
    std::ifstream written(target, std::ios::binary);
    ASSERT_TRUE(written.good());
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector.
    const Bytes bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // Ensures the slice of 14 header bytes below stays inside the vector.
    ASSERT_GE(bytes.size(), 14u);
    // "MThd", length 6, format 0 (the option chosen in the dialog), one
    // chunk, division 96.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 14),
              (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}));

    // No file chosen: nothing is written. The dialog starts where the last
    // export went.
    gExportDialogChosen.clear();
    {
        QuivraTesting::StandardDialogScope scope(user(PMidiFileFilterSetup::kExportAsType0, 96, true));
        // Confirming the options isn't enough for success: without a chosen file the command
        // returns -1, as it does when the dialog is cancelled.
        EXPECT_EQ(MMidiFileExportCommand::perform(project.root, false), -1);
    }
    std::error_code error;
    // The two paths are compared as folders on disk, since their spelling may differ, for example
    // in a trailing slash. With the error argument, a missing or empty path gives false instead of
    // throwing.
    EXPECT_TRUE(std::filesystem::equivalent(gExportDialogStart, folder.path, error)) << gExportDialogStart;
}

TEST_F(MidiExportDialogTest, TheInterpreterAnswersTheCommandOfTheActiveProject)
{
    MMidiFileExportCommand::install();
    MMidiFileExportCommand command;
    // The messages below carry only pointers to these actions, so both must live as long as the
    // messages are used.
    GAction action("File", "Export MIDI File");
    GAction other("File", "Import MIDI File");
    MProject* projects = MProject::instance();
    // The active project is shared by the whole program. It is kept here and put back at the end,
    // because the fixture's project is destroyed with the test.
    MRoot* before = projects->getActiveRoot();
    projects->setActiveRoot(project.root);
    addMidiTrack();
    FMessage ask("CanInterpret");
    ask.setObject("Action", &action, 0);
    EXPECT_TRUE(command.notify(ask));
    FMessage askOther("CanInterpret");
    askOther.setObject("Action", &other, 0);
    // The same menu category with another name must be refused, so the category alone doesn't
    // decide.
    EXPECT_FALSE(command.notify(askOther));
    projects->setActiveRoot(nullptr);
    // The same message that was accepted above is sent again, so the only thing that has changed
    // is the active project.
    EXPECT_FALSE(command.notify(ask)) << "without a project there is nothing to export";
    projects->setActiveRoot(before);
}
