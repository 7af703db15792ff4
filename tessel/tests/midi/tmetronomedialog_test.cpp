/*
 * Tests the metronome's setup dialog: the values it hands out by name, the settings it stores, the
 * clicks it previews and the sound files it lets the user choose. A test takes a value with
 * findValue, changes it with editValue as a user would, and closes the dialog by passing update a
 * value tagged OK or Cancel, or just calls storeSettings. File choosing goes to a replacement
 * picker that shares two globals with the tests, so the path must be set before a browse value is
 * edited. The last fixture runs the same dialog against a loopback MIDI backend, where the
 * previewed bytes can be read back.
 */
#include "midi/tmetronomedialog.h"

#include "audio/files/audiofile.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/uplatformdisplay.h"
#include "metronometesting.h"
#include "miditesting.h"
#include "model/devices/ports/pportvalue.h"
#include "platform/display/display.h"
#include "testsupport/childprocess.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"
#include "transportdevices/transportservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MetronomeTesting;

namespace
{

// The dialog's template: the controls whose values the tests touch.
const char* const kMetronomeDialogBody = "<switch name='highBrowse' title='...' style='push' size='0,0,40,20'/>"
                                         "<switch name='lowBrowse' title='...' style='push' size='50,0,40,20'/>"
                                         "<slider name='beepVolume' size='0,30,100,16'/>";

// The native path the replacement picker answers with. Empty stands for a chooser the user
// cancelled. TearDown empties it so that one test's choice does not reach the next.
std::string gMetronomeDialogChosen;
// The names of the file types the last chooser offered.
std::vector<std::string> gMetronomeDialogOffered;

// Takes the place of the file chooser through UFileSelector::setRunner. It notes the names of the
// offered types first and answers afterwards, so the types are recorded even for a cancelled
// choice.
void metronomeDialogPick(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    gMetronomeDialogOffered.clear();
    // A request may come without a type list; the null check in the loop condition then leaves the
    // offered names empty. Entries that are not an FFileType are passed over.
    for (int32 i = 0; request.types && i < request.types->count(); ++i)
        if (auto* type = dynamic_cast<FFileType*>(request.types->at(i)))
            gMetronomeDialogOffered.push_back(utf8Of(type->getName()));
    // An answer without paths is how cancelling looks to the dialog.
    if (gMetronomeDialogChosen.empty()) return;
    answer.paths.add(new FNPath(FNPath::fromNative(gMetronomeDialogChosen, FPath::kFile)));
}

// Gives the dialog what it needs to run without a screen: a headless display, a template with its
// named controls and a picker that answers at once. Display and picker are process-wide settings,
// so TearDown has to put them back.
class MetronomeDialogTest : public MetronomeTest
{
protected:
    void SetUp() override
    {
        MetronomeTest::SetUp();
        UPlatformDisplay::set(&display);
        recapture();
        skin.emplace("MetronomeSetupDialog", "size='0,0,300,200'", kMetronomeDialogBody);
        oldPicker = UFileSelector::setRunner(&metronomeDialogPick);
        // The media path is kept in this group and would outlast a test. Clearing it here and in
        // TearDown means a path found later was put there by the test itself.
        FDefaultPool::instance()->removeDefaults(FNPath::kDefaultPathsGroup, 0);
    }
    void TearDown() override
    {
        // A test may have set a runner that captures its local variables by reference. Those are
        // gone once the test body ends, so the runner must not stay.
        UModalDialog::setRunner(nullptr);
        UFileSelector::setRunner(oldPicker);
        gMetronomeDialogChosen.clear();
        FDefaultPool::instance()->removeDefaults(FNPath::kDefaultPathsGroup, 0);
        skin.reset();
        // The display is a member of this fixture, so the global pointer to it is taken back
        // before the fixture is destroyed, and after the template is gone.
        UPlatformDisplay::set(nullptr);
        MetronomeTest::TearDown();
    }
    // Reads a text setting of the metronome from the default pool. "(none)" marks a key without
    // text, which keeps it apart from a stored "Not Connected".
    std::string storedText(const char8* key)
    {
        const char8* text = FDefaultPool::instance()->getString8(TMetronome::kDeviceName, key);
        return text ? text : "(none)";
    }

    Platform::HeadlessDisplay display;
    std::optional<QuivraTesting::SkinTemplate> skin;
    // The runner that was in place before SetUp, kept so that TearDown can restore it.
    UFileSelector::Runner oldPicker = nullptr;
};

TEST_F(MetronomeDialogTest, ValuesComeByNameWithTheirRangesDefaultsAndTags)
{
    // One expected value: its name, its range, what it shows when first asked for and its tag.
    struct Case
    {
        const char8* name;
        int32 minimum;
        int32 maximum;
        int32 shown;
        int32 tag;
    };
    // Stored before the dialog exists, so the 60 expected for highNote below shows that values
    // start from the stored settings.
    setting("HighNote", 60);
    // The channel is shown from 1 to 16 but stored from 0, so a shown 10 is a stored 9. The levels
    // and pitches start at 16383, which is half of 32767 rounded down.
    const Case cases[] = {
        {"midiClick", 0, 1, 1, 1001},        {"channel", 1, 16, 10, 4006},
        {"highNote", 0, 127, 60, 1002},      {"highVel", 0, 127, 100, 1003},
        {"lowNote", 0, 127, kLow, 1004},     {"lowVel", 0, 127, 80, 1005},
        {"audioClick", 0, 1, 1, 1006},       {"beep", 0, 1, 1, 1007},
        {"beepVolume", 0, 32767, 16383, 1008}, {"beepVolumeHi", 0, 32767, 16383, 1023},
        {"beepPitchLo", 0, 32767, 16383, 1021}, {"beepPitchHi", 0, 32767, 16383, 1022},
        {"custom", 0, 1, 0, 1009},           {"highBrowse", 0, 1, 0, 1010},
        {"highSoundVol", 0, 32767, 16383, 1011}, {"lowBrowse", 0, 1, 0, 1012},
        {"lowSoundVol", 0, 32767, 16383, 1013}, {"precount", 0, 1, 1, 1014},
        {"precountBars", 1, 16, 2, 0},       {"useSignatureOption", 0, 2, 0, 1016},
        {"useFixedSignature", 0, 1, 0, 0},   {"useCountBase", 0, 1, 0, 0},
        {"inPlay", 0, 1, 1, 0},              {"inRecord", 0, 1, 1, 0},
    };
    auto* dialog = new TMetronomeDialog;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UValue* value = dialog->findValue(c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(dialog->findValue(c.name), value) << "made once";
        EXPECT_EQ(value->getMin(), c.minimum);
        EXPECT_EQ(value->getMax(), c.maximum);
        EXPECT_EQ(value->getValue(), c.shown);
        EXPECT_EQ(value->getTag(), c.tag);
    }
    EXPECT_TRUE(dialog->findValue("highNote")->isA("PMidiNoteValue"));
    EXPECT_TRUE(dialog->findValue("highVel")->isA("PVelocityValue"));
    auto* signature = static_cast<TSignatureValue*>(dialog->findValue("signature"));
    EXPECT_EQ(signature->getNumerator(), 4);
    EXPECT_EQ(signature->getDenominator(), 4);
    auto* countBase = static_cast<TSignatureValue*>(dialog->findValue("countBase"));
    EXPECT_EQ(countBase->getNumerator(), 1);
    EXPECT_EQ(countBase->getDenominator(), 4);
    // Pre-roll and post-roll are the transport device's own, in its musical domain.
    EXPECT_EQ(dialog->findValue("preroll"), &device->getPreRollValue());
    EXPECT_EQ(dialog->findValue("postroll"), &device->getPostRollValue());
    EXPECT_FALSE(device->getPreRollValue().isFollowTransport());
    EXPECT_TRUE(device->getPreRollValue().getTime().domain.isMusical());
    // An unknown name gives null rather than a new value.
    EXPECT_EQ(dialog->findValue("nothing"), nullptr);
    dialog->releaseRef();
}

TEST_F(MetronomeDialogTest, OkStoresTheShownValuesAndResetsTheMetronome)
{
    // Differs from the 10 expected after OK, so the later check can only pass if the metronome has
    // read its settings again.
    setting("Channel", 3);
    activate();
    auto* dialog = new TMetronomeDialog;
    EXPECT_TRUE(dialog->hasTitle(u"Metronome Setup"));
    // Asking for a value is enough to have it stored on OK, even unchanged: its 16383 is expected
    // below, while the signature, never asked for, stays out.
    dialog->findValue("beepVolume");
    dialog->findValue("channel")->editValue(11);
    dialog->findValue("precountBars")->setValue(4);
    // No port is chosen here, so OK is expected to write "Not Connected" for both the device and
    // the port.
    dialog->findValue("midiOutput");
    // The helper gives -12345 for a key that has nothing stored.
    EXPECT_EQ(stored("BeepVolume"), -12345) << "nothing stored before OK";
    // Plays the OK button: the dialog tells it by its tag, and update is called directly with it
    // switched on. Channel 11 as shown is then stored as 10, while the bar count of 4 is stored as
    // it is.
    UValue ok;
    ok.setController(dialog, UModalDialog::kOkTag, false);
    ok.setValue(1);
    dialog->update(&ok, 1);
    EXPECT_EQ(stored("BeepVolume"), 16383);
    EXPECT_EQ(stored("Channel"), 10);
    EXPECT_EQ(stored("PrecountBars"), 4);
    EXPECT_EQ(stored("SignatureN", -1), -1) << "a value never asked for is not stored";
    EXPECT_EQ(storedText("OutputDevice"), "Not Connected");
    EXPECT_EQ(storedText("OutputPort"), "Not Connected");
    EXPECT_EQ(metronome->getSettings().channel, 10) << "the metronome read the settings again";
    EXPECT_EQ(metronome->getSettings().precountBars, 4);
    // The value on the stack outlives the dialog released on the next line, so it must let go of
    // its controller first.
    ok.setController(nullptr, 0, false);
    dialog->releaseRef();
}

TEST_F(MetronomeDialogTest, PreviewsGoOutOnTheMetronomesPortScaledByTheClickLevel)
{
    // At 127 the velocity goes out unscaled, so the preview carries the full 100.
    metronome->getLevel().setValue(127);
    auto* dialog = new TMetronomeDialog;
    notes.notes.clear();
    // Editing the channel previews the high click as a note-on and a note-off. Channel 10 counts
    // as 9 from zero, which gives the status bytes 0x99 and 0x89.
    dialog->findValue("channel")->editValue(10);
    ASSERT_EQ(notes.notes.size(), 2u);
    EXPECT_EQ(notes.notes[0].status, 0x99);
    EXPECT_EQ(notes.notes[1].status, 0x89);
    EXPECT_EQ(notes.notes[0].note, kHigh);
    EXPECT_EQ(notes.notes[0].velocity, 100);
    // At half the level the velocity is halved; the low click has its own note.
    metronome->getLevel().setValue(metronome->getLevel().getMin() +
                                   (metronome->getLevel().getMax() - metronome->getLevel().getMin()) / 2);
    const UValue& level = metronome->getLevel();
    // Worked out from the level as read back, since halving a whole-number range does not give
    // exactly one half. With a range of 0 to 127 the level is 63, and 90 * 63 / 127 = 44.6 is cut
    // to 44.
    const double fraction =
        double(level.getValue() - level.getMin()) / double(level.getMax() - level.getMin());
    notes.notes.clear();
    dialog->findValue("lowVel")->editValue(90);
    ASSERT_EQ(notes.notes.size(), 2u);
    EXPECT_EQ(notes.notes[0].status, 0x99);
    EXPECT_EQ(notes.notes[0].note, kLow);
    EXPECT_EQ(notes.notes[0].velocity, static_cast<uint8>(static_cast<int32>(90 * fraction)));
    EXPECT_EQ(notes.notes[1].velocity, notes.notes[0].velocity);
    dialog->storeSettings();
    EXPECT_EQ(stored("Channel"), 9);
    dialog->releaseRef();
}

TEST_F(MetronomeDialogTest, BeepAndCustomSwitchTheAudioClickAtOnceAndCancelKeepsIt)
{
    auto* dialog = new TMetronomeDialog;
    // Set behind the dialog's back, so that the false expected below has to come from the edit of
    // beep.
    click->setCustomClick(true);
    // beep already shows 1, so it is switched off first to make the edit to 1 a real change.
    dialog->findValue("beep")->editValue(0);
    dialog->findValue("beep")->editValue(1);
    EXPECT_FALSE(click->isCustomClick());
    dialog->findValue("custom")->editValue(1);
    EXPECT_TRUE(click->isCustomClick());
    dialog->findValue("beepPitchHi")->editValue(32767);
    // A second click object set to the top pitch serves as the measure: the slider's maximum of
    // 32767 must give the same pitch as 1.0, whatever unit getHighPitch answers in.
    QebAudioClick highest;
    highest.setHighPitch(1.0f);
    EXPECT_DOUBLE_EQ(click->getHighPitch(), highest.getHighPitch());
    UValue cancel;
    cancel.setController(dialog, UModalDialog::kCancelTag, false);
    cancel.setValue(1);
    dialog->update(&cancel, 1);
    EXPECT_EQ(stored("CustomClick"), -12345) << "Cancel stores nothing";
    // Cancel only leaves out the storing; it does not undo changes the audio click has already
    // taken.
    EXPECT_TRUE(click->isCustomClick()) << "what acted at once stays";
    cancel.setController(nullptr, 0, false);
    dialog->releaseRef();
}

TEST_F(MetronomeDialogTest, AChosenSoundIsShownAndItsFolderBecomesTheMediaPath)
{
    QuivraTesting::TempFolder temp("metronomesound");
    gMetronomeDialogChosen = temp.at("clicks") + "/high.wav";
    auto* dialog = new TMetronomeDialog;
    ASSERT_NE(dialog->getHighBrowseView(), nullptr);
    auto* full = static_cast<UStringValue*>(dialog->findValue("highSound"));
    auto* shown = static_cast<UStringValue*>(dialog->findValue("highSoundDisp"));
    // Switching the browse value on runs the picker within this call, so both texts can be checked
    // right after it.
    dialog->findValue("highBrowse")->editValue(1);
    EXPECT_EQ(utf8Of(full->getString()), gMetronomeDialogChosen);
    EXPECT_EQ(utf8Of(shown->getString()), "high.wav");
    Veltraxon::String tip;
    // The display text holds the file name alone; the tooltip is where the whole path can be read.
    dialog->getHighBrowseView()->getToolTip(tip, Veltraxon::Point(1, 1));
    EXPECT_EQ(utf8Of(tip), gMetronomeDialogChosen);
    FNPath media;
    ASSERT_TRUE(media.getDefaultPath(TMetronomeDialog::kMediaPathKey));
    Veltraxon::String folder;
    media.getFullPath(folder);
    // rfind from position 0 tests for a prefix, so a separator at the end of the folder does not
    // matter.
    EXPECT_EQ(utf8Of(folder).rfind(temp.at("clicks"), 0), 0u) << utf8Of(folder);
    // The path is stored for the metronome, which reads it as a path.
    dialog->storeSettings();
    auto* path = static_cast<FPath*>(
        FDefaultPool::instance()->getObject(TMetronome::kDeviceName, "HighSound", "FPath"));
    ASSERT_NE(path, nullptr);
    Veltraxon::String storedPath;
    path->getFullPath(storedPath);
    EXPECT_EQ(utf8Of(storedPath), gMetronomeDialogChosen);
    // A cancelled chooser changes nothing.
    gMetronomeDialogChosen.clear();
    dialog->findValue("lowBrowse")->editValue(1);
    EXPECT_TRUE(static_cast<UStringValue*>(dialog->findValue("lowSound"))->getString().isEmpty());
    dialog->releaseRef();
}

// Once the start-up's records ran (in the program at once, in a test program
// after any test that runs them), the chooser lists the audio file handlers'
// types: they are the registry's own, lent to the chooser, and stay
// registered and whole however often a sound is chosen. In a child process:
// the initialisers leave the whole start-up behind (a time-code reader, the
// players), which the other tests of this program do not expect.
TEST_F(MetronomeDialogTest, TheChooserOffersTheRegisteredAudioTypesAndLeavesThemToTheRegistry)
{
    QuivraTesting::inChildProcess(
        []
        {
            FInitializer::runAll();
            std::vector<std::string> registered;
            for (int32 i = 0; i < AudioFile::getRegisteredHandlerCount(); ++i)
                if (FFileType* type = AudioFile::getHandlerFileTypeAt(i))
                    registered.push_back(utf8Of(type->getName()));
            // Without this check two empty lists would compare equal below and the test would pass
            // without testing anything.
            ASSERT_FALSE(registered.empty()) << "the start-up registers the audio file handlers";
            QuivraTesting::TempFolder temp("metronometypes");
            gMetronomeDialogChosen = temp.at("click.wav");
            auto* dialog = new TMetronomeDialog;
            // highBrowse comes twice, so a chooser is also opened again after the other button has
            // used the same types.
            for (const char8* browse : {"highBrowse", "lowBrowse", "highBrowse"})
            {
                SCOPED_TRACE(browse);
                // Emptied before each round, so a chooser that does not run cannot pass with the
                // names of the round before.
                gMetronomeDialogOffered.clear();
                dialog->findValue(browse)->editValue(1);
                // Switched back off so that the next edit to 1 of the same value is a change
                // again.
                dialog->findValue(browse)->editValue(0);
                EXPECT_EQ(gMetronomeDialogOffered, registered);
            }
            dialog->releaseRef();
            // Read again only after the dialog is released, so that types lost with the dialog
            // would show up as a difference.
            std::vector<std::string> after;
            for (int32 i = 0; i < AudioFile::getRegisteredHandlerCount(); ++i)
                if (FFileType* type = AudioFile::getHandlerFileTypeAt(i))
                    after.push_back(utf8Of(type->getName()));
            EXPECT_EQ(after, registered);
        });
}

TEST_F(MetronomeDialogTest, TheCommandRunsTheDialogOnlyWithItsTemplate)
{
    TMetronomeDialog::install();
    int32 runs = 0;
    // Replaces the modal loop, which would wait for a user. It counts the runs and returns 0 at
    // once; the command still answers true, so its result tells that the dialog ran, not how it
    // was closed.
    UModalDialog::setRunner(
        [&runs](UModalDialog& shown)
        {
            ++runs;
            EXPECT_TRUE(shown.isA("TMetronomeDialog"));
            return 0;
        });
    EXPECT_TRUE(TransportServices::openMetronomeSetup());
    EXPECT_EQ(runs, 1);
    skin.reset();
    // A template is still present, but under another name, so the refusal comes from the missing
    // dialog template and not from having no skin at all.
    QuivraTesting::SkinTemplate other("SomethingElse", "size='0,0,10,10'");
    EXPECT_FALSE(TransportServices::openMetronomeSetup());
    EXPECT_EQ(runs, 1);
}

} // namespace

namespace
{

// The metronome's port on the loopback's synth: what the dialog previews
// arrives there, and the output menu starts at that connection.
class MetronomeDialogLoopback : public MetronomeDialogTest
{
protected:
    void SetUp() override
    {
        // The destinations must exist before the reset below, because the system ports are made
        // from what the backend offers then.
        loopback.addDestination(MidiTesting::kSynth);
        loopback.addDestination(MidiTesting::kSynth2);
        // The system ports are made again from this backend.
        PMidiSystem::instance().reset();
        // As the program's start-up has it: the system ports are in the registry.
        PMidiSystem::instance().setRegistering(true);
        MetronomeDialogTest::SetUp();
    }
    void TearDown() override
    {
        // The metronome and its connections are taken down first, while the system ports still
        // exist; the ports are reset after that, with the loopback still in place as the backend.
        MetronomeDialogTest::TearDown();
        PMidiSystem::instance().setRegistering(false);
        PMidiSystem::instance().reset();
    }
    // Declared before the scope that refers to it, so it is built first and destroyed last.
    Platform::Midi::LoopbackMidi loopback{0};
    Platform::Midi::ScopedBackend scope{loopback};
};

TEST_F(MetronomeDialogLoopback, TheOutputMenuStartsAtTheMetronomesPortAndPreviewsArriveThere)
{
    activate();
    // Only the synth listens: the fixture's capture would take the notes first.
    output()->disconnect(capture);
    metronome->choosePort(false, "Synth", "In");
    auto* dialog = new TMetronomeDialog;
    auto* output = static_cast<PPortValue*>(dialog->findValue("midiOutput"));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->getTag(), TMetronomeDialog::kOutputTag);
    EXPECT_EQ(utf8Of(dialog->getOutputDeviceName()), "Synth");
    EXPECT_EQ(utf8Of(dialog->getOutputPortName()), "In");
    EXPECT_EQ(dialog->getPreviewPort()->getConnectionCount(), 1);
    EXPECT_STREQ(dialog->getPreviewPort()->getName().text8(), "Fake");

    dialog->findValue("highNote")->editValue(62);
    const auto arrived = loopback.arrived(MidiTesting::kSynth);
    ASSERT_EQ(arrived.size(), 2u);
    // The click level (63 of 127) scales the velocity of 100.
    EXPECT_EQ(arrived[0].bytes, (std::vector<uint8_t>{0x99, 62, 49}));
    EXPECT_EQ(arrived[1].bytes, (std::vector<uint8_t>{0x89, 62, 49}));

    // Choosing no port in the menu stores "Not Connected" for both, and OK
    // takes the metronome's port off the synth; until then it stays.
    output->selectPort(nullptr);
    // The dialog's own preview port follows the menu at once, while the metronome's port is only
    // changed when the settings are stored.
    dialog->update(output, 1);
    EXPECT_EQ(dialog->getPreviewPort()->getConnectionCount(), 0);
    EXPECT_TRUE(metronome->getOutputPort(0, "midi")->isConnected());
    dialog->storeSettings();
    EXPECT_EQ(storedText("OutputDevice"), "Not Connected");
    EXPECT_EQ(storedText("OutputPort"), "Not Connected");
    // The loopback still holds the earlier notes, so the check compares counts instead of
    // expecting an empty list.
    const size_t before = loopback.arrived(MidiTesting::kSynth).size();
    dialog->findValue("highNote")->editValue(63);
    EXPECT_EQ(loopback.arrived(MidiTesting::kSynth).size(), before) << "the port left the synth";
    dialog->releaseRef();
}

} // namespace
