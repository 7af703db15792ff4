// Instrument slots with real instrument plug-ins of our own (two and four
// stereo outputs): output channel identifiers, the output menu, naming,
// the MIDI-track offer with its filter and the application's states,
// "Extract Sound", stored outputs (attributes and the older binary form
// with its channel records and look-ahead), freeze and its refusals, and
// the instrument-track slot.
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/builtin/qebplugmissing.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "audio/units/qebprocesssynth.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "files/formats/formattesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/ports/pport.h"
#include "storage/archive/fsimplearchive.h"
#include "tessel/tests/audio/channels/synthslotrecords.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "transport/transport/tgtransport.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "model/tracks/itracktemplatehook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

// A null pointer reads as an empty string, so callers can compare the result without a check of
// their own. The returned std::string copies the characters before the local String that holds
// them is destroyed.
std::string instText(const char16* text)
{
    Veltraxon::String copy(text ? text : u"");
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

std::string instText(const Veltraxon::String& text)
{
    return instText(text.text16());
}

// The alerts shown, answered with `answer`.
struct InstAlerts
{
    // The list and the answer below are function statics because the presenter is handed over as a
    // plain function pointer, with no object to carry them. They live for the whole run, so SetUp
    // clears the list and sets the answer for each test.
    static std::vector<std::string>& shown()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static int32& answer()
    {
        static int32 value = 0;
        return value;
    }
    // The text is recorded before the answer is given, and every alert gets the same answer until
    // a test changes it. A test that expects two different answers has to set the answer between
    // the steps.
    static int32 present(const FAlertRequest& request)
    {
        shown().push_back(instText(request.text));
        return answer();
    }
};

// The application: records the messages and answers "GetFreezeParams".
class InstApplication : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    // Every message is recorded by name first, also one that is then refused, so count() tells how
    // often something was asked and not how often it was granted. Messages without a branch here
    // are still answered with true.
    bool notify(FMessage& message) override
    {
        names.push_back(message.getName());
        if (message.isMessage("AddTrack"))
        {
            const char8* type = message.getString8("Type");
            trackTypes.push_back(type ? type : "");
            trackNames.push_back(instText(message.getString16("Name")));
        }
        if (message.isMessage("GetFreezeParams"))
        {
            if (!answerFreeze) return false;
            // Without a folder the message goes back with no "Path" at all, while the range is
            // still filled in. The pointer is only borrowed: the test that sets freezeFolder keeps
            // its own reference for as long as a freeze may ask.
            if (freezeFolder) message.setObject("Path", freezeFolder, 0);
            message.setFloat("Start", start);
            message.setFloat("End", end);
            // The limit lies a minute behind the end of the range, which leaves room for a tail.
            // With the render test's end of 3.0 it is 63.0.
            message.setFloat("MaxEnd", end + 60.0);
        }
        return true;
    }
    // The literal is compared with each std::string by content, so two different pointers to the
    // same name still match.
    int count(const char* name) const
    {
        int n = 0;
        for (const std::string& seen : names)
            n += seen == name ? 1 : 0;
        return n;
    }

    // Names are kept in order of arrival and nothing empties the list by itself. Tests that load
    // several instruments clear it just before the step they want to count.
    std::vector<std::string> names;
    std::vector<std::string> trackTypes;
    std::vector<std::string> trackNames;
    bool answerFreeze = true;
    FPath* freezeFolder = nullptr;
    double start = 0.0;
    double end = 1.0;
};

// Fixture with a complete mixer device on a test engine, one alert presenter and one application.
// Whatever SetUp replaces in shared state, such as the presenter, the application, the plug-in
// registry or the stored MIDI-track choice, is put back or removed in TearDown, since other tests
// in the same process use it too.
class InstrumentSlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A file system is made only when the process has none. ownSystem then stays set, which is
        // how TearDown knows that it has a reference to release; a file system that was there
        // already is left alone.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        // Taken before the test body installs its plug-ins, so the state restored in TearDown
        // holds none of them.
        registry = QebPluginRegistry::instance().saveState();
        // Channels with units, as at start-up, where a test renders.
        if (withUnits()) QEBChannel::setUnitFactory(&QebProcessChannel::makeUnit);
        // The unit factory, where a test wants one, has to be set by this point: channels get
        // their units as the mixer makes them, and a factory set after build() would come too late
        // for the channels already there.
        device = new QEBMixerDevice;
        device->build();
        ASSERT_NE(device->getInstrumentRack(), nullptr);
        // setPresenter() hands back the presenter it replaces, which TearDown installs again. From
        // here on alerts are answered by InstAlerts and no test waits for a user.
        previousPresenter = UAlert::setPresenter(&InstAlerts::present);
        InstAlerts::shown().clear();
        // The tests use 1 for the confirming button and 2 for "Cancel". Confirming is the starting
        // answer, so a test sets this only when it wants a refusal or has changed it before.
        InstAlerts::answer() = 1;
        previousApplication = UController::instance().getApplication();
        UController::instance().setApplication(&application);
        // Loads in most tests are not about the MIDI-track offer. With this choice they neither
        // raise a question, which would disturb the alert counts, nor send "AddTrack". Tests of
        // the offer set their own choice.
        ASynthSlot::setAskCreateMidiTrack(ASynthSlot::kNeverCreate);
    }
    void TearDown() override
    {
        // The application is a member of the fixture, so the controller has to let go of its
        // address before the fixture is destroyed.
        UController::instance().setApplication(previousApplication);
        UAlert::setPresenter(previousPresenter);
        // The choice written in SetUp lies in the shared defaults pool and would otherwise carry
        // over into the next test. Both the pool and the "QEB" group are checked, so a test that
        // stopped early in SetUp can still be torn down.
        if (FDefaultPool* pool = FDefaultPool::instance())
            if (FDefaults* group = pool->getDefaults("QEB", 0, false))
                group->removeValue(ASynthSlot::kAskCreateMidiTrackKey);
        // The rack is emptied while the mixer still stands, because removing an instrument also
        // removes its output channels from the deck.
        if (ASlotFolder* rack = device->getInstrumentRack()) rack->reset();
        device->closeLoadProgress();
        // Deferred notifications for the mixer are delivered while it still exists. After the
        // release below they would refer to an object that may be gone.
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        // The registry goes back only after the mixer has been released, and the engine goes after
        // that, so instruments and channels are taken down with the things they were built on
        // still present.
        QebPluginRegistry::instance().restoreState(registry);
        engine.reset();
        if (ownSystem) ownSystem->releaseRef();
    }

    // Called from SetUp and not from a constructor, so the override of a derived fixture is
    // already in effect when the mixer is built.
    virtual bool withUnits() const { return false; }
    ASynthSlot* slot(int32 index) const { return device->getSynthSlot(index); }
    // Loads the plug-in as the slot's menu does, or without the MIDI-track
    // offer.
    QebCtrlEffect* load(ASynthSlot* target, const plugintesting::InstalledPlugin& plugin)
    {
        target->loadPlugin(plugin.component(), true, false, true);
        return target->getPluginDevice();
    }
    // Sets the slot's plug-in value to the class's index in the menu, the way a user's choice
    // arrives. This is the path on which the MIDI-track offer is made; load() calls loadPlugin()
    // directly for tests that do not want it.
    QebCtrlEffect* choose(ASynthSlot* target, const plugintesting::InstalledPlugin& plugin)
    {
        target->getEffectTypeValue().setValue(APluginSlot::menuIndexOf(plugin.component()));
        return target->getPluginDevice();
    }
    // Counts the instrument output channels of the whole deck, not those of one slot. Tests with
    // several loaded slots compare against a count taken beforehand.
    int32 synthChannels() const { return device->countChannelsOfKind(PMixerChannel::kSynth); }
    // The expected texts ask the arrangement for its own name, so they hold whatever wording it
    // uses for stereo.
    static std::string stereoName()
    {
        return instText(ASpeakerArrangement::getTypeName(ASpeakerArrangement::kStereo, false));
    }

    FNFileSystem* ownSystem = nullptr;
    std::optional<QebTestEngineState> engine;
    QebPluginRegistry::State registry;
    QEBMixerDevice* device = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    CmObject* previousApplication = nullptr;
    InstApplication application;
};

// A plain copy of one menu entry. The comparison covers title, tag and check mark, so a whole
// menu, including the order of its entries, can be checked against one list.
struct InstMenuItem
{
    std::string title;
    int32 tag;
    bool checked;
    bool operator==(const InstMenuItem& other) const
    {
        return title == other.title && tag == other.tag && checked == other.checked;
    }
};

// Takes a snapshot of the output menu. A missing menu gives an empty list, and entries that are
// not there are skipped, so a position in the result counts only real entries. Tests call it again
// after each change, because the snapshot does not follow the slot.
std::vector<InstMenuItem> instMenu(ASynthSlot& target)
{
    std::vector<InstMenuItem> items;
    UMenu* menu = target.getOutputMenu();
    for (int32 i = 0; menu && i < menu->getItemCount(); ++i)
        if (UCommandMenuItem* item = menu->getItem(i))
            items.push_back({instText(item->getTitleText()), item->getTag(), item->isChecked()});
    return items;
}

} // namespace

TEST(ASynthSlotIdentifiers, AnOutputsChannelIdentifierNamesTheSlotAndTheOutput)
{
    struct Case
    {
        int32 slot;
        int32 output;
        int32 id;
    };
    // The slot stands in the bits above the low sixteen and the output in the low ones, on top of
    // 0x47000000. Slot 63 is 0x3F and output 15 is 0x0F, which gives 0x473F000F. The cases with
    // slot 0 and with the last slot show that neither part spills into the other.
    const Case cases[] = {{5, 3, 0x47050003}, {0, 0, 0x47000000}, {63, 15, 0x473F000F}, {1, 2, 0x47010002}};
    for (const Case& c : cases)
        EXPECT_EQ(ASynthSlot::outputChannelId(c.slot, c.output), c.id) << c.slot << " " << c.output;
}

TEST(ASynthSlotFreezeTail, TheTailIsWholeSecondsOrFiveForANegativeOne)
{
    struct Case
    {
        double maxTail;
        int32 seconds;
    };
    // The fraction is cut off and not rounded: 2.6 gives 2. The sign is looked at before that,
    // because cutting -0.1 first would give 0 and not 5. Zero is a real tail of no length and does
    // not fall back to 5.
    for (const Case& c : {Case{-1.0, 5}, Case{2.6, 2}, Case{0.0, 0}, Case{3.0, 3}, Case{-0.1, 5}})
        EXPECT_EQ(ASynthSlot::tailSeconds(c.maxTail), c.seconds) << c.maxTail;
}

TEST_F(InstrumentSlotTest, LoadingActivatesOutputZeroAsTheDecksChannelOfItsIdentifier)
{
    const plugintesting::InstalledPlugin synth("QvSynthFour");
    ASynthSlot* target = slot(5);
    ASSERT_NE(load(target, synth), nullptr);
    ASSERT_NE(target->getSynthUnit(), nullptr);
    EXPECT_EQ(target->countOutputs(), 4);
    // The instrument has four outputs, yet loading makes one channel only. The others exist as
    // outputs of the unit until somebody activates them.
    EXPECT_EQ(synthChannels(), 1);
    QEBSynthChannel* first = target->getOutputChannel(0);
    ASSERT_NE(first, nullptr);
    // Slot index 5 and output 0 give 0x47050000. Both parts count from zero, whereas the visible
    // names count from one, which is why output 3 is called "Out 4" below.
    EXPECT_EQ(first->getOutputId(), 0x47050000);
    EXPECT_EQ(instText(first->getName()), "Stereo Out");

    ASSERT_TRUE(target->activateOutputChannel(3));
    QEBSynthChannel* fourth = target->getOutputChannel(3);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->getOutputId(), 0x47050003);
    EXPECT_EQ(instText(fourth->getName()), "Out 4");
    // Asked again, the deck answers the same channel.
    EXPECT_EQ(target->findOutputChannel(3), fourth);
    // Activating output 3 adds exactly one channel. The outputs 1 and 2 in between stay without
    // one, so active outputs need not be adjacent.
    EXPECT_EQ(synthChannels(), 2);
    // The unit plays output 3 into the channel's own bus.
    EXPECT_EQ(target->getSynthUnit()->getActiveOutputCount(), 2);
}

// A rack instrument is named after its plug-in and its slot's number: the
// rack belongs to no channel, so no channel's name comes before the number.
// The name comes back as it was with the mixer.
TEST_F(InstrumentSlotTest, ARackInstrumentIsNamedAfterItsPluginAndItsSlotsNumber)
{
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    // The name the test plug-in gives its class.
    const std::string named = "Gain 6";
    // Slot index 5 is the sixth slot, so the number is 6. The class supplies only the "Gain" part
    // of the expected title.
    QebCtrlEffect* loaded = load(slot(5), synth);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(instText(loaded->getTitleString()), named);
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));
    // Emptying the rack first means that the name checked afterwards can come only from the stored
    // attributes and not from the instrument that was still loaded.
    device->getInstrumentRack()->reset();
    stored.rewindLists();
    ASSERT_TRUE(device->restoreAttributes(stored));
    // The restore is complete only after this call, so the slots are looked at after it and not
    // straight after restoreAttributes().
    device->restoreDone();
    ASSERT_NE(slot(5)->getPluginDevice(), nullptr);
    // The stored title already ends in the slot's number. Numbering it once more on the way back
    // would give "Gain 6 6".
    EXPECT_EQ(instText(slot(5)->getPluginDevice()->getTitleString()), named) << "numbered once";

    // A plug-in that has gone comes back as a placeholder named after the
    // stored name, which carries the number already.
    static uint32 placeholders = 0;
    // The counter makes the identifier differ when the test runs again in the same process, and
    // the process number makes it differ between processes, so each registration below is for a
    // class that has not been registered before.
    const Veltraxon::FUID gone(0x51454233, 0x1057AB1E, ++placeholders, static_cast<uint32>(getpid()));
    ASSERT_TRUE(registerMissingPlugin("Lost Synth 3", gone, true, nullptr));
    // Slot index 2 would contribute the number 3, the same number the registered name ends in. A
    // second numbering would therefore show as "Lost Synth 3 3".
    slot(2)->loadPlugin(gone, true, false, true);
    QebCtrlEffect* placeholder = slot(2)->getPluginDevice();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(slot(2)->isMissing());
    EXPECT_EQ(instText(placeholder->getTitleString()), "Lost Synth 3") << "numbered once";
}

TEST_F(InstrumentSlotTest, TheOutputMenuOffersActivateAllOnlyFromThreeOutputsAndTurnsIntoDeactivate)
{
    const plugintesting::InstalledPlugin two("QvSynthTwo");
    const plugintesting::InstalledPlugin four("QvSynthFour");
    const std::string stereo = " [" + stereoName() + "]";

    ASSERT_NE(load(slot(0), two), nullptr);
    // Output entries carry the output's index as their tag. With two outputs there is no entry for
    // all of them and no separator, so the first entry is output 0 itself.
    EXPECT_EQ(instMenu(*slot(0)),
              (std::vector<InstMenuItem>{{"Stereo Out" + stereo, 0, true}, {"Out 2" + stereo, 1, false}}));

    ASynthSlot* target = slot(1);
    ASSERT_NE(load(target, four), nullptr);
    // The separator has tag 0, the same as output 0, so a tag alone does not identify an entry of
    // this menu. The check marks show only output 0 active after a load.
    EXPECT_EQ(instMenu(*target), (std::vector<InstMenuItem>{{"Activate All Outputs", -2, false},
                                                            {"~-~", 0, false},
                                                            {"Stereo Out" + stereo, 0, true},
                                                            {"Out 2" + stereo, 1, false},
                                                            {"Out 3" + stereo, 2, false},
                                                            {"Out 4" + stereo, 3, false}}));
    // One value carries both kinds of choice: -2 activates all, -1 deactivates all but the first,
    // and 0 upwards picks a single output. The upper bound is the output count, 4, one more than
    // the last index.
    EXPECT_EQ(target->getActivateOutputValue().getMin(), -2);
    EXPECT_EQ(target->getActivateOutputValue().getMax(), 4);

    // Choosing an inactive output activates it; choosing "all" the rest.
    target->getActivateOutputValue().setValue(2);
    EXPECT_NE(target->getOutputChannel(2), nullptr);
    const std::vector<InstMenuItem> some = instMenu(*target);
    ASSERT_EQ(some.size(), 6u);
    // Position 4 is output 2, because the "all" entry and the separator take the first two places.
    EXPECT_TRUE(some[4].checked);
    target->getActivateOutputValue().setValue(-2);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_NE(target->getOutputChannel(i), nullptr) << i;
    // With every output active the first entry changes from tag -2 to tag -1. The entry describes
    // what choosing it would do now, so the menu has to be fetched again after each change.
    const std::vector<InstMenuItem> all = instMenu(*target);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], (InstMenuItem{"Deactivate All Outputs (except the first one)", -1, false}));
    // Activating outputs asks nothing, neither for a single one nor for all. Questions belong to
    // deactivation, which removes channels.
    EXPECT_TRUE(InstAlerts::shown().empty());
}

TEST_F(InstrumentSlotTest, DeactivatingAllOutputsKeepsOutputZeroAndAsksFirst)
{
    const plugintesting::InstalledPlugin four("QvSynthFour");
    ASynthSlot* target = slot(0);
    ASSERT_NE(load(target, four), nullptr);
    target->getActivateOutputValue().setValue(-2);
    ASSERT_EQ(synthChannels(), 4);

    // "Cancel" keeps everything.
    InstAlerts::answer() = 2;
    // The question is raised while the value is being set, so its answer must be in place before
    // this line.
    target->getActivateOutputValue().setValue(-1);
    ASSERT_EQ(InstAlerts::shown().size(), 1u);
    EXPECT_EQ(InstAlerts::shown()[0],
              "Are you sure you want to deactivate all outputs (except the first one)?");
    EXPECT_EQ(synthChannels(), 4);

    InstAlerts::answer() = 1;
    // The same -1 is set a second time after the refusal and has to act again. An implementation
    // that ignores a value equal to the last one would fail here.
    target->getActivateOutputValue().setValue(-1);
    EXPECT_NE(target->getOutputChannel(0), nullptr);
    for (int32 i = 1; i < 4; ++i)
        EXPECT_EQ(target->getOutputChannel(i), nullptr) << i;
    EXPECT_EQ(synthChannels(), 1);
    // With outputs free again, the first entry is back to activating all, tag -2.
    EXPECT_EQ(instMenu(*target)[0].tag, -2);

    // Output 0 gone, "deactivate all" brings it back.
    target->deactivateOutputChannel(0);
    EXPECT_EQ(synthChannels(), 0);
    // Output 1 alone is active now, a state the command for all outputs has to turn around: it
    // removes 1 and also makes 0 again, so its result is always output 0 by itself.
    target->activateOutputChannel(1);
    target->getActivateOutputValue().setValue(-1);
    EXPECT_NE(target->getOutputChannel(0), nullptr);
    EXPECT_EQ(target->getOutputChannel(1), nullptr);

    // A single active output is deactivated after its own question.
    InstAlerts::shown().clear();
    // Choosing an output that is active deactivates it. Output 0 is protected only from the
    // command for all outputs; on its own it can go, which leaves the instrument loaded with no
    // output channel.
    target->getActivateOutputValue().setValue(0);
    ASSERT_EQ(InstAlerts::shown().size(), 1u);
    EXPECT_EQ(InstAlerts::shown()[0], "Are you sure you want to deactivate the output \"Stereo Out\"?");
    EXPECT_EQ(target->getOutputChannel(0), nullptr);
}

TEST_F(InstrumentSlotTest, ASecondPluginOfTheSameNameNumbersItsChannelsAndTheFirstKeepsItsNames)
{
    const plugintesting::InstalledPlugin four("QvSynthFour");
    ASSERT_NE(load(slot(0), four), nullptr);
    ASSERT_NE(load(slot(1), four), nullptr);
    EXPECT_EQ(instText(slot(0)->getOutputChannel(0)->getName()), "Stereo Out");
    // The number in brackets tells the channels of equal plug-ins apart. It is added to the later
    // instrument's channels only, and also to those activated afterwards, as with "Out 3 (2)"
    // below, so names already in use do not change under the user.
    EXPECT_EQ(instText(slot(1)->getOutputChannel(0)->getName()), "Stereo Out (2)");
    ASSERT_TRUE(slot(1)->activateOutputChannel(2));
    EXPECT_EQ(instText(slot(1)->getOutputChannel(2)->getName()), "Out 3 (2)");
    // Removing the instrument takes its channels with it.
    slot(1)->loadPlugin(Veltraxon::FUID(), false, false, true);
    EXPECT_EQ(slot(1)->getOutputChannel(0), nullptr);
    // The one channel left is output 0 of the first slot, which the removal next to it must not
    // touch.
    EXPECT_EQ(synthChannels(), 1);
}

TEST_F(InstrumentSlotTest, TheMidiTrackOfferFollowsTheStoredChoice)
{
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    struct Case
    {
        const char* what;
        int32 choice;
        int32 answer;
        size_t questions;
        int tracks;
    };
    // In the two cases without a question the answer is set against the expected result: "always"
    // has a cancelling answer and still makes a track, "do not" has a confirming one and makes
    // none. This shows that the answer is not consulted there.
    const Case cases[] = {
        {"always", ASynthSlot::kAlwaysCreate, 2, 0, 1},
        {"do not", ASynthSlot::kNeverCreate, 1, 0, 0},
        {"ask, create", ASynthSlot::kAskToCreate, 1, 1, 1},
        {"ask, cancel", ASynthSlot::kAskToCreate, 2, 1, 0},
    };
    for (const Case& c : cases)
    {
        ASynthSlot::setAskCreateMidiTrack(c.choice);
        EXPECT_EQ(ASynthSlot::getAskCreateMidiTrack(), c.choice) << c.what;
        InstAlerts::shown().clear();
        InstAlerts::answer() = c.answer;
        application.names.clear();
        application.trackTypes.clear();
        ASynthSlot* target = slot(2);
        // choose() and not load(), because the offer is made on the menu's path.
        ASSERT_NE(choose(target, synth), nullptr) << c.what;
        EXPECT_EQ(InstAlerts::shown().size(), c.questions) << c.what;
        if (c.questions)
        {
            // rfind() with position 0 looks at the start of the text only, so this is a test for a
            // prefix. The plug-in's name follows the quotation mark and is left open.
            EXPECT_EQ(
                InstAlerts::shown()[0].rfind("Do you want to create a MIDI track assigned to plugin \"", 0),
                0u)
                << InstAlerts::shown()[0];
        }
        EXPECT_EQ(application.count("AddTrack"), c.tracks) << c.what;
        if (c.tracks)
        {
            EXPECT_EQ(application.trackTypes, std::vector<std::string>{"MIDI"}) << c.what;
        }
        // The slot is emptied so that choosing the same plug-in in the next round is a fresh load,
        // with an offer of its own.
        target->reset();
    }
    // Nothing stored: the user is asked.
    FDefaultPool::instance()->getDefaults("QEB")->removeValue(ASynthSlot::kAskCreateMidiTrackKey);
    EXPECT_EQ(ASynthSlot::getAskCreateMidiTrack(), ASynthSlot::kAskToCreate);
}

TEST_F(InstrumentSlotTest, StoredOutputsComeBackAndARestoreActivatesNothingElseOrOffersATrack)
{
    const plugintesting::InstalledPlugin four("QvSynthFour");
    ASynthSlot* source = slot(0);
    ASSERT_NE(load(source, four), nullptr);
    // Only output 2 stays active, the opposite of what a load gives. If the restore let the load
    // activate output 0, the source and the restored slot would differ visibly.
    ASSERT_TRUE(source->activateOutputChannel(2));
    source->deactivateOutputChannel(0);
    source->getOutputChannel(2)->getVolume().setGain(0.5);
    CmRef<FAttributes> stored(new FAttributes);
    ASSERT_TRUE(source->storeAttributes(*stored.get()));
    // The list has one entry per output, also for those without a channel, so the position in the
    // list tells which output an entry belongs to.
    EXPECT_EQ(stored->getListCount("Output Channels"), 4);

    // With this choice any offer would add a track at once. A count of zero after the restore
    // therefore proves that no offer was made.
    ASynthSlot::setAskCreateMidiTrack(ASynthSlot::kAlwaysCreate);
    application.names.clear();
    ASynthSlot* target = slot(7);
    stored->rewindLists();
    ASSERT_TRUE(target->restoreAttributes(*stored.get()));
    ASSERT_NE(target->getPluginDevice(), nullptr);
    // Loading activates no output of its own: only the stored one is back.
    EXPECT_EQ(target->getOutputChannel(0), nullptr);
    ASSERT_NE(target->getOutputChannel(2), nullptr);
    // The channel was stored from slot 0 and comes back in slot 7. Its identifier is made anew
    // from the slot that loads it, 0x47070002, and is not taken over from the stored form.
    EXPECT_EQ(target->getOutputChannel(2)->getOutputId(), 0x47070002);
    EXPECT_NEAR(target->getOutputChannel(2)->getVolume().getGain(), 0.5, 1e-3);
    EXPECT_EQ(application.count("AddTrack"), 0);
    EXPECT_TRUE(InstAlerts::shown().empty());
}

// The mixer keeps its rack slot by slot: an instrument of the program's own
// kind comes back with its component's state (the test plug-in's whole state
// is its gain) and its outputs' channels. A project that holds the rack as
// the older record list (class and raw state per plug-in) still loads it.
TEST_F(InstrumentSlotTest, TheMixersRackComesBackWithItsInstrumentsStateAndOutputs)
{
    const plugintesting::InstalledPlugin four("QvSynthFour");
    // Answers -1 when there is no plug-in or its state cannot be saved, a value that cannot be
    // mistaken for the 0.25 that is expected. The four bytes read are the single float the plug-in
    // stores.
    const auto gainOf = [](QebCtrlEffect* plugin)
    {
        FMemoryStream state;
        float gain = -1.0f;
        if (!plugin || !plugin->saveComponentState(static_cast<Veltraxon::IBStream*>(&state))) return gain;
        state.rewind();
        state.readRaw(&gain, 4);
        return gain;
    };
    QebCtrlEffect* synth = load(slot(3), four);
    ASSERT_NE(synth, nullptr);
    {
        FMemoryStream state;
        const float gain = 0.25f;
        // The raw state is written by hand and the stream set back to its start, because
        // restoreComponentState() reads from the current position. 0.25 is exact in a float, so
        // the later comparison needs no tolerance.
        state.writeRaw(&gain, 4);
        state.rewind();
        ASSERT_TRUE(synth->restoreComponentState(static_cast<Veltraxon::IBStream*>(&state)));
    }
    ASSERT_TRUE(slot(3)->activateOutputChannel(2));
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));

    device->getInstrumentRack()->reset();
    ASSERT_EQ(slot(3)->getPluginDevice(), nullptr);
    stored.rewindLists();
    EXPECT_TRUE(device->restoreAttributes(stored));
    device->restoreDone();
    ASSERT_NE(slot(3)->getPluginDevice(), nullptr);
    EXPECT_EQ(gainOf(slot(3)->getPluginDevice()), 0.25f);
    EXPECT_NE(slot(3)->getOutputChannel(0), nullptr);
    EXPECT_NE(slot(3)->getOutputChannel(2), nullptr);
    // Output 1 was not active when the rack was stored. Outputs 0 and 2 coming back without it
    // show that the channels are matched by output and not simply counted from the first.
    EXPECT_EQ(slot(3)->getOutputChannel(1), nullptr);
    for (int32 i = 0; i < device->getInstrumentRack()->countSlots(); ++i)
        if (i != 3) EXPECT_EQ(slot(i)->getPluginDevice(), nullptr) << i;

    // The older form: the rack's records of a test-registry instrument.
    device->getInstrumentRack()->reset();
    QebCtrlEffect* older = slot(5)->createPlugin(QebPluginRegistry::kTestInstrumentClass);
    ASSERT_NE(older, nullptr);
    // The records are taken from a rack that holds the one test instrument, and the rack is
    // emptied right after, so the project attributes stored below describe an empty rack.
    auto* records = new FAttributes;
    ASSERT_TRUE(device->getInstrumentRack()->storePluginRecords(*records));
    device->getInstrumentRack()->reset();
    FAttributes project;
    ASSERT_TRUE(device->storeAttributes(project));
    // Puts the record list under the rack's key. As nothing else in the project knows of the
    // instrument, finding it in slot 5 afterwards means that the older list was read.
    project.setObject("Synth Rack", records, 1);
    EXPECT_TRUE(device->restoreAttributes(project));
    device->restoreDone();
    ASSERT_NE(slot(5)->getPluginDevice(), nullptr);
    EXPECT_EQ(slot(5)->getPluginDevice()->getClassId(), QebPluginRegistry::kTestInstrumentClass);
}

// freeze() returns whether the instrument is frozen afterwards, not whether the request worked:
// unfreezing answers false here and also when it has just succeeded. A refusal shows as false for
// a request to freeze, together with an alert.
TEST_F(InstrumentSlotTest, FreezeIsRefusedForAnInactiveOrUnconnectedInstrumentAndUnfreezingNothingFails)
{
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    ASynthSlot* target = slot(0);
    // Nothing to unfreeze.
    EXPECT_FALSE(target->freeze(false, -1.0));
    EXPECT_FALSE(target->isInstrumentFrozen());
    // No plug-in: not connected.
    EXPECT_FALSE(target->freeze(true, -1.0));
    ASSERT_NE(load(target, synth), nullptr);
    // Its MIDI input is connected to nothing.
    EXPECT_FALSE(target->freeze(true, -1.0));
    target->getOnValue().setValue(0);
    EXPECT_FALSE(target->freeze(true, -1.0));
    // There is one alert per refused freeze, and none for the request to unfreeze nothing. In the
    // last case the input is still unconnected, yet the text speaks of the inactive instrument, so
    // that check comes before the one for the connection.
    EXPECT_EQ(InstAlerts::shown(),
              (std::vector<std::string>{"Instrument is not connected. Freeze is not possible.",
                                        "Instrument is not connected. Freeze is not possible.",
                                        "You can not freeze an inactive instrument!"}));
    EXPECT_FALSE(target->isInstrumentFrozen());
    // A refusal leaves the button up and ends before the application is asked for a range, as the
    // count of zero below shows.
    EXPECT_EQ(target->getFreezeValue().getValue(), 0);
    EXPECT_EQ(application.count("GetFreezeParams"), 0);
    EXPECT_FALSE(target->freeze(false, -1.0));
}

TEST_F(InstrumentSlotTest, AFrozenInstrumentWithAMissingFreezeFileIsUnfrozenAtLoadWithTheWarning)
{
    QuivraTesting::TempFolder temp;
    const plugintesting::InstalledPlugin four("QvSynthFour");
    ASynthSlot* source = slot(0);
    ASSERT_NE(load(source, four), nullptr);
    ASSERT_TRUE(source->activateOutputChannel(1));
    // Freeze files of both outputs, as a render leaves them.
    for (int32 output : {0, 1})
    {
        const std::string native = (temp.get() / ("freeze" + std::to_string(output) + ".wav")).string();
        auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
        auto* file = new AudioFile(path, true);
        path->releaseRef();
        // Two channels to match the stereo output the file stands for. The sample settings are
        // made before the stream is created, because the stream writes in the format the file has
        // by then.
        file->setChannels(2);
        file->setSampleSize(32);
        file->setSampleFormat(AudioCoding::kFloat);
        file->setSampleRate(44100.0f);
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        ASSERT_NE(access, nullptr);
        {
            // The accessor lives in a block of its own, so it is gone before the file is handed to
            // a player. The 200 floats are 100 frames of two channels.
            AudioAccessor accessor(access, 1, true);
            std::vector<float> frames(200, 0.25f);
            ASSERT_EQ(accessor.writeFrames(100, frames.data(), true), 100);
        }
        ASSERT_NE(source->createFreezePlayer(output, file), nullptr);
        file->releaseRef();
    }
    CmRef<FAttributes> stored(new FAttributes);
    ASSERT_TRUE(source->storeAttributes(*stored.get()));
    // As with the output channels, there is one entry per output. Two of the four outputs have a
    // player here, and the list still has four entries.
    EXPECT_EQ(stored->getListCount("Freeze Players"), 4);

    struct Case
    {
        const char* what;
        bool removeOne;
        bool frozen;
    };
    for (const Case& c : {Case{"every file there", false, true}, Case{"one file missing", true, false}})
    {
        if (c.removeOne) std::filesystem::remove(temp.get() / "freeze1.wav");
        device->clearWarnings();
        // Each case restores into a slot of its own, 3 and then 4, so the second one does not meet
        // what the first left behind.
        ASynthSlot* target = slot(3 + (c.removeOne ? 1 : 0));
        // The same attributes are read once per case. Without the rewind the second round would
        // begin where the first stopped.
        stored->rewindLists();
        ASSERT_TRUE(target->restoreAttributes(*stored.get())) << c.what;
        EXPECT_EQ(target->isInstrumentFrozen(), c.frozen) << c.what;
        EXPECT_EQ(target->countFreezePlayers(), c.frozen ? 2 : 0) << c.what;
        EXPECT_EQ(target->getFreezeValue().getValue(), c.frozen ? 1 : 0) << c.what;
        if (c.frozen)
        {
            // An output channel frozen on its own as well: unfreezing the
            // instrument unfreezes it and lets every file go.
            QEBSynthChannel* channel = target->getOutputChannel(1);
            ASSERT_NE(channel, nullptr);
            const std::string own = (temp.get() / "channel.wav").string();
            auto* ownPath = new FNPath(FNPath::fromNative(own, FPath::kFile));
            auto* ownFile = new AudioFile(ownPath, true);
            ownPath->releaseRef();
            ownFile->setChannels(2);
            ownFile->setSampleSize(32);
            ownFile->setSampleFormat(AudioCoding::kFloat);
            ownFile->setSampleRate(44100.0f);
            AudioAccessStream* ownAccess =
                ownFile->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
            ASSERT_NE(ownAccess, nullptr);
            {
                AudioAccessor accessor(ownAccess, 1, true);
                std::vector<float> frames(200, 0.5f);
                ASSERT_EQ(accessor.writeFrames(100, frames.data(), true), 100);
            }
            channel->createFreezePlayer(ownFile);
            ownFile->releaseRef();
            channel->activateFreeze(true, false, false);
            ASSERT_TRUE(channel->isFrozen());
            std::vector<FPath*> files;
            // The paths are collected before unfreezing, since the players that know them are gone
            // afterwards.
            ASSERT_TRUE(target->collectFreezeFiles(files));
            std::vector<std::string> natives;
            for (FPath* path : files)
            {
                std::string native;
                ASSERT_TRUE(static_cast<FNPath*>(path)->toNative(native));
                natives.push_back(native);
            }
            // The channel was frozen separately, with a file of its own. It is added by hand, so
            // its removal is checked along with the files of the slot's players.
            natives.push_back(own);
            EXPECT_FALSE(target->freeze(false, -1.0));
            EXPECT_FALSE(target->isInstrumentFrozen());
            EXPECT_FALSE(channel->isFrozen());
            for (const std::string& native : natives)
                EXPECT_FALSE(std::filesystem::exists(native)) << native;
            continue;
        }
        ASSERT_EQ(device->countWarnings(), 1) << c.what;
        const std::string warning = instText(device->getWarning(0));
        // The text is checked in two pieces because the instrument's name stands between them.
        EXPECT_NE(warning.find("The cache file for frozen instrument \""), std::string::npos) << warning;
        EXPECT_NE(warning.find("\" could not be found. The instrument will be unfrozen."), std::string::npos)
            << warning;
    }
}

// An instrument on a track feeds the track's channel and does not own channels on the deck. The
// operations that make, find or read deck channels therefore have to refuse or answer null, while
// the general ones, such as getOutputChannel(0), answer the track itself.
TEST_F(InstrumentSlotTest, AnInstrumentTrackSlotMakesNoChannelsAndHasNoBinaryForm)
{
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    CmRef<QebInstrumentChannel> track(new QebInstrumentChannel(u"Piano", device, nullptr));
    // The track made its channel stereo, as the instrument's first output.
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        track->getInputBus()->setArrangement(input, output);
        track->setInputBus(track->getInputBus());
    }
    CmRef<AInstrumentSlot> trackSlot(new AInstrumentSlot(track.get()));
    EXPECT_EQ(trackSlot->getKind(), ASynthSlot::kInstrumentTrackSlot);
    // Code that looks for instrument slots by class name or by the "isSynth" property finds this
    // kind too, so it has to cope with a slot that has no deck channels.
    EXPECT_TRUE(trackSlot->isA("ASynthSlot"));
    EXPECT_TRUE(trackSlot->hasProperty("isSynth"));

    // In a mixer slot this choice together with the menu path below would add a MIDI track. Here
    // the count stays zero, because the instrument already sits on a track.
    ASynthSlot::setAskCreateMidiTrack(ASynthSlot::kAlwaysCreate);
    const int32 before = synthChannels();
    trackSlot->getEffectTypeValue().setValue(APluginSlot::menuIndexOf(synth.component()));
    ASSERT_NE(trackSlot->getPluginDevice(), nullptr);
    EXPECT_FALSE(trackSlot->activateOutputChannel(1));
    EXPECT_EQ(trackSlot->findOutputChannel(0), nullptr);
    EXPECT_EQ(synthChannels(), before);
    EXPECT_EQ(application.count("AddTrack"), 0);
    // Output 0 plays into the track's channel.
    ASSERT_NE(trackSlot->getSynthUnit(), nullptr);
    EXPECT_EQ(trackSlot->getSynthUnit()->getActiveOutputCount(), 1);
    // It is the channel a freeze of the instrument renders and feeds.
    EXPECT_EQ(trackSlot->getOutputChannel(0), track.get());
    // The two getters differ on purpose: getOutputChannel() answers whatever channel output 0
    // plays into, while getSynthChannel() knows nothing of the track's channel and answers null.
    EXPECT_EQ(trackSlot->getSynthChannel(0), nullptr);
    std::vector<QEBSynthChannel*> outputs;
    trackSlot->collectOutputChannels(outputs);
    EXPECT_EQ(outputs, std::vector<QEBSynthChannel*>{track.get()});

    FMemoryStream stream;
    // The stream holds two words, so a refusal cannot come from an empty stream. The position
    // still at 0 afterwards shows that the slot refuses before it reads anything.
    stream.writeInt32(1);
    stream.writeInt32(0);
    stream.seek(0, 0);
    FSimpleArchive reading(&stream, false);
    EXPECT_FALSE(trackSlot->readBinary(reading));
    EXPECT_EQ(stream.tell(), 0);
}
// The engine renders: every channel has its unit from the mixer's start on.
class InstrumentRenderTest : public InstrumentSlotTest
{
protected:
    bool withUnits() const override { return true; }
};

TEST_F(InstrumentRenderTest, FreezeRendersEveryOutputIntoAFileThePlayersPlayAndUnfreezingDeletesThem)
{
    // The rendered files are judged with outside tools and not with the program's own reader, so
    // an error shared by writer and reader could not hide. Without the tools the test fails at
    // once.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/soxi", "sox") &&
                FormatTesting::haveTool("/usr/bin/sox", "sox"));
    QuivraTesting::TempFolder temp;
    auto* transport = new TGTransport;
    const plugintesting::InstalledPlugin four("QvSynthFour");
    ASynthSlot* target = slot(0);
    ASSERT_NE(load(target, four), nullptr);
    ASSERT_TRUE(target->activateOutputChannel(2));
    PDevice* instrument = target->getDevice();
    ASSERT_GT(instrument->countInputPorts(), 0);
    // Without something connected to the MIDI input the freeze would be refused. This port belongs
    // to no device and serves only as the other end of the connection.
    CmRef<PPort> keyboard(new PPort(nullptr, "keyboard"));
    // Disconnects the port on every way out, including a failed ASSERT. It is declared after the
    // reference to the keyboard and so is destroyed before it, while the port is still alive.
    struct Unplug
    {
        PPort* port;
        ~Unplug() { port->disconnectAll(); }
    } unplug{keyboard.get()};
    ASSERT_TRUE(instrument->getInputPort(0)->connect(keyboard.get()));

    auto* folder = new FNPath(FNPath::fromNative(temp.get().string(), FPath::kFolder));
    application.freezeFolder = folder;
    // The range starts at 2 and not at 0, so the file has a part before the range that can be
    // checked for silence.
    application.start = 2.0;
    application.end = 3.0;
    // The units join the order as a running engine's would.
    QebProcessRoot* root = engine->root();
    root->flushPendingResumes();
    // Suspensions are counted, so as many resumes are needed as there are suspensions. The number
    // is kept and the same count of suspends is made after the freeze, which gives the engine back
    // as it was found.
    const int32 suspensions = root->getSuspendCount();
    for (int32 i = 0; i < suspensions; ++i)
        root->resume();
    ASSERT_FALSE(root->isSuspended());

    // The result is only stored here and asserted after the suspensions are back. A failed
    // assertion on the spot would leave the test with the engine still running.
    const bool frozen = target->freeze(true, 0.5);
    root->flushPendingResumes();
    for (int32 i = 0; i < suspensions; ++i)
        root->suspend();
    ASSERT_TRUE(frozen) << (InstAlerts::shown().empty() ? std::string("no alert") : InstAlerts::shown()[0]);
    EXPECT_TRUE(target->isInstrumentFrozen());
    EXPECT_EQ(target->getFreezeValue().getValue(), 1);
    EXPECT_EQ(target->countFreezePlayers(), 2);
    // The set of outputs must not change while the players stand in for the instrument, so the
    // menu's value is disabled until it is unfrozen.
    EXPECT_FALSE(target->getActivateOutputValue().isEnabled());
    EXPECT_EQ(application.count("GetFreezeParams"), 1);

    std::vector<FPath*> files;
    ASSERT_TRUE(target->collectFreezeFiles(files));
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> natives;
    // 44100 stands in when the engine names no rate. The expected length counts from time 0 and
    // not from the start of the range: at 44100 an end of 3.0 gives 132300 frames.
    const double rate = root->getSampleRate() > 0.0 ? root->getSampleRate() : 44100.0;
    for (FPath* path : files)
    {
        std::string native;
        ASSERT_TRUE(static_cast<FNPath*>(path)->toNative(native));
        // The order is kept, because the expected levels further down are matched by position:
        // output 0 first, then output 2.
        natives.push_back(native);
        // In the "Freeze" folder of the folder the project names.
        EXPECT_EQ(std::filesystem::path(native).parent_path(), temp.get() / "Freeze") << native;
        const std::string at = temp.get().string();
        EXPECT_EQ(FormatTesting::run({"/usr/bin/soxi", "-t", native}, at).out, "wav\n") << native;
        EXPECT_EQ(std::stoi(FormatTesting::run({"/usr/bin/soxi", "-c", native}, at).out), 2) << native;
        // Up to the end of the range with no tail (0.5 truncates to 0), and
        // silence before its start.
        EXPECT_EQ(std::stoll(FormatTesting::run({"/usr/bin/soxi", "-s", native}, at).out),
                  static_cast<int64>(std::llround(3.0 * rate)))
            << native;
    }
    // Output 0 of the test instrument plays 1 / 8 and output 2 plays 3 / 8
    // in the range; the timeline before it is silent.
    const char* levels[] = {"0.125000", "0.375000"};
    for (size_t i = 0; i < natives.size(); ++i)
    {
        // The first two seconds are cut away, so the figures cover the range alone. The stat
        // effect prints them to the error stream, hence the use of err and not out.
        const FormatTesting::RunResult range =
            FormatTesting::run({"/usr/bin/sox", natives[i], "-n", "trim", "2", "stat"}, temp.get().string());
        EXPECT_NE(range.err.find(std::string("Maximum amplitude:     ") + levels[i]), std::string::npos)
            << range.err;
        // Minimum and maximum are both compared with the same level. Only a constant signal meets
        // both, so a gap of silence within the range would be noticed.
        EXPECT_NE(range.err.find(std::string("Minimum amplitude:     ") + levels[i]), std::string::npos)
            << range.err;
        const FormatTesting::RunResult before = FormatTesting::run(
            {"/usr/bin/sox", natives[i], "-n", "trim", "0", "2", "stat"}, temp.get().string());
        EXPECT_NE(before.err.find("Maximum amplitude:     0.000000"), std::string::npos) << before.err;
    }
    // Unfreezing lets the players go, and their files with them.
    EXPECT_FALSE(target->freeze(false, -1.0));
    EXPECT_FALSE(target->isInstrumentFrozen());
    EXPECT_EQ(target->countFreezePlayers(), 0);
    EXPECT_TRUE(target->getActivateOutputValue().isEnabled());
    for (const std::string& native : natives)
        EXPECT_FALSE(std::filesystem::exists(native)) << native;

    folder->releaseRef();
    transport->releaseRef();
}

TEST_F(InstrumentSlotTest, TheOlderBinaryFormReadsItsChannelRecordsWithinTheBlockAndTheStream)
{
    // The insert slot's block of an empty slot, then the records.
    auto bytes = [](int16 version, int32 blockSize, int32 inputs, int32 outputs, int32 flags)
    {
        auto* stream = new FMemoryStream;
        // Empty, no routing.
        stream->writeInt32(1);
        stream->writeInt32(4);
        stream->writeInt16(0);
        stream->writeInt16(0);
        // A negative version stands for data that ends with the insert slot's block. The slot has
        // to accept that as an instrument without records.
        if (version < 0) return stream;
        stream->writeInt16(version);
        // Only versions above 1 carry a block size. Version 1 goes straight from the version to
        // the counts, and version 0 ends right here without any.
        if (version > 1) stream->writeInt32(blockSize);
        if (version == 0) return stream;
        stream->writeInt32(inputs);
        // The count is written as given, but at most `flags` presence words follow it. This lets a
        // case claim more records than it delivers: three inputs with one flag write one word and
        // then go on with the output count.
        for (int32 i = 0; i < std::min(inputs, flags); ++i)
            stream->writeInt16(0);
        stream->writeInt32(outputs);
        for (int32 i = 0; i < std::min(outputs, flags); ++i)
            stream->writeInt16(0);
        return stream;
    };
    struct Form
    {
        const char* what;
        int16 version;
        int32 blockSize;
        int32 inputs;
        int32 outputs;
        int32 flags;
        bool ok;
    };
    // The block size covers what follows it. For one input and two outputs that is 4 + 2 + 4 + 4 =
    // 14 bytes: two counts and three presence words. The size 8 has room for the two counts only,
    // so a huge output count must be turned down from the size, before anything is made for it.
    const Form forms[] = {
        {"the insert slot's block alone", -1, 0, 0, 0, 0, true},
        {"no records", 0, 0, 0, 0, 0, true},
        {"version 1, absent records", 1, 0, 1, 2, 16, true},
        {"version 2, absent records", 2, 14, 1, 2, 16, true},
        {"a block beyond the stream", 2, 4000, 0, 1, 16, false},
        {"an output count the block cannot hold", 2, 8, 0, 0x7FFFFFFF, 0, false},
        {"a negative input count", 1, 0, -1, 0, 0, false},
        {"records cut short", 1, 0, 3, 3, 1, false},
    };
    for (const Form& form : forms)
    {
        FMemoryStream* stream = bytes(form.version, form.blockSize, form.inputs, form.outputs, form.flags);
        const int64 size = stream->getSize();
        stream->seek(0, 0);
        FSimpleArchive reading(stream, false);
        CmRef<ASynthSlot> fresh(new ASynthSlot);
        EXPECT_EQ(fresh->readBinary(reading), form.ok) << form.what;
        // This holds for failed reads as well: whatever sizes or counts the data claims, the
        // position must not run past the end.
        EXPECT_LE(stream->tell(), size) << form.what;
        if (form.ok)
        {
            // A successful read uses up the stream exactly. A later object in the same archive
            // would be read from the wrong place otherwise.
            EXPECT_EQ(stream->tell(), size) << form.what;
        }
        EXPECT_EQ(fresh->countOutputs(), 0) << form.what;
        EXPECT_EQ(synthChannels(), 0) << form.what;
        stream->releaseRef();
    }
}

TEST_F(InstrumentSlotTest, AStoredChannelThatNoLongerFitsIsRemovedAndTheMismatchReported)
{
    const plugintesting::InstalledPlugin four("QvSynthFour");
    ASynthSlot* target = slot(0);
    ASSERT_NE(load(target, four), nullptr);
    // A channel stored for a mono output 1.
    QEBChannel* made = device->createChannel(target, PMixerChannel::kSynth);
    auto* mono = static_cast<QEBSynthChannel*>(made);
    {
        ASpeakerArrangement input(ASpeakerArrangement::kMono);
        ASpeakerArrangement output(ASpeakerArrangement::kMono);
        mono->getInputBus()->setArrangement(input, output);
        mono->setInputBus(mono->getInputBus());
    }
    ASSERT_EQ(synthChannels(), 2);
    Veltraxon::String text;
    // A channel that does not fit is taken off the deck by this call, as the count below shows, so
    // `mono` is not to be used after it.
    EXPECT_FALSE(target->attachOutputChannel(1, mono, text));
    EXPECT_EQ(target->getOutputChannel(1), nullptr);
    EXPECT_EQ(synthChannels(), 1);
    const std::string mono8 = instText(ASpeakerArrangement::getTypeName(ASpeakerArrangement::kMono, false));
    // Output index 1 is reported as "Output 2". The separator stays at the end because further
    // mismatches may be appended to the same text.
    EXPECT_EQ(instText(text), "Output 2: " + mono8 + ", ");

    // A fitting one is connected and checked in the menu.
    QEBSynthChannel* fitting =
        static_cast<QEBSynthChannel*>(device->createChannel(target, PMixerChannel::kSynth));
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        fitting->getInputBus()->setArrangement(input, output);
        fitting->setInputBus(fitting->getInputBus());
    }
    Veltraxon::String fits;
    EXPECT_TRUE(target->attachOutputChannel(3, fitting, fits));
    EXPECT_EQ(target->getOutputChannel(3), fitting);
    // The last entry is output 3, the one just connected. The menu takes its check marks from the
    // connected channels, however they came to be connected.
    EXPECT_TRUE(instMenu(*target).back().checked);

    device->clearWarnings();
    // One report makes four warnings in a fixed order: the expected outputs, the outputs the
    // instrument has now, the advice and the consequence. The collected text goes into the first
    // one unchanged, trailing separator included.
    target->reportConfigurationMismatch(text);
    ASSERT_EQ(device->countWarnings(), 4);
    EXPECT_EQ(instText(device->getWarning(0)).rfind("This mixer configuration expected \"", 0), 0u);
    EXPECT_NE(instText(device->getWarning(0)).find("\" to have Output 2: " + mono8 + ", "),
              std::string::npos);
    EXPECT_EQ(instText(device->getWarning(1))
                  .rfind("     -> The instrument currently has Output 1: " + stereoName() +
                             ", Output 2: " + stereoName(),
                         0),
              0u)
        << instText(device->getWarning(1));
    EXPECT_EQ(instText(device->getWarning(2)), "     -> Change the instrument configuration before reloading "
                                               "this setup without saving the project.");
    EXPECT_EQ(instText(device->getWarning(3)), "     -> Non-matching mixer channels will be removed!");
}

namespace
{

// A freeze file as a render leaves it: 100 stereo frames of 0.25.
void instWriteFreezeFile(const std::string& native)
{
    auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
    auto* file = new AudioFile(path, true);
    path->releaseRef();
    file->setChannels(2);
    file->setSampleSize(32);
    file->setSampleFormat(AudioCoding::kFloat);
    file->setSampleRate(44100.0f);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    // An assertion in this helper ends only the helper. The failure is recorded, but the calling
    // test goes on, and its later checks may fail as a result.
    ASSERT_NE(access, nullptr);
    {
        AudioAccessor accessor(access, 1, true);
        std::vector<float> frames(200, 0.25f);
        ASSERT_EQ(accessor.writeFrames(100, frames.data(), true), 100);
    }
    file->releaseRef();
}

// Reads the slot's older binary form from `stream`; the word behind it must
// be 0x5EED.
bool instReadBinary(ASynthSlot& target, FMemoryStream& stream)
{
    stream.seek(0, 0);
    // The archive is confined to a block, so it is finished with the stream before the next word
    // is read from the stream directly.
    bool read = false;
    {
        FSimpleArchive reading(&stream, false);
        read = target.readBinary(reading);
    }
    int32 next = 0;
    // Finding the marker shows that the slot stopped exactly at the end of its data: reading too
    // little or too much would bring up a different word. The order of the conditions keeps a
    // failed read from going on in the stream.
    return read && stream.readInt32(next) && next == 0x5EED;
}

// Counts the warnings that begin with the given text. Tests use it where a slot may report several
// things and only one kind matters.
int32 instCountWarnings(QEBMixerDevice& mixer, const std::string& start)
{
    int32 count = 0;
    for (int32 i = 0; i < mixer.countWarnings(); ++i)
        count += instText(mixer.getWarning(i)).rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

} // namespace

TEST_F(InstrumentSlotTest, TheOlderBinaryFormsOutputRecordsBringChannelsAndFreezePlayersWithinTheOutputs)
{
    using Record = synthslotrecords::Record;
    QuivraTesting::TempFolder temp;
    const plugintesting::InstalledPlugin four("QvSynthFour");
    const std::string frozen = (temp.get() / "output2.wav").string();
    instWriteFreezeFile(frozen);
    struct Case
    {
        const char* what;
        bool fileThere;
        int32 index;
    };
    for (const Case& c :
         {Case{"the freeze file is there", true, 3}, Case{"the freeze file is gone", false, 4}})
    {
        SCOPED_TRACE(c.what);
        if (!c.fileThere) std::filesystem::remove(frozen);
        FMemoryStream stream;
        {
            FSimpleArchive writing(&stream, true);
            synthslotrecords::writeInsertBlock(stream,
                                               synthslotrecords::storedClassName(four.component(), "Four"));
            Record first;
            first.volume = 12000;
            Record second;
            // The record holds a bare pointer into the string, so `frozen` has to outlive the
            // writing below. It is declared outside the loop for both cases.
            second.player = frozen.c_str();
            Record absent;
            // An absent record still takes its place in the list. The mono record after it is
            // therefore matched with output 3 and not with output 2.
            absent.present = false;
            Record mono;
            mono.arrangement = ASpeakerArrangement::kMono;
            // One record more than the instrument has outputs.
            synthslotrecords::writeRecords(writing, {Record{}}, {first, second, absent, mono, Record{}});
            stream.writeInt32(0x5EED);
        }
        device->clearWarnings();
        // In the second case the first case's slot still has its channels on the deck, so the
        // number is compared with the one from before the read.
        const int32 before = synthChannels();
        ASynthSlot* target = slot(c.index);
        ASSERT_TRUE(instReadBinary(*target, stream));
        ASSERT_NE(target->getPluginDevice(), nullptr);
        ASSERT_EQ(target->countOutputs(), 4);

        // The fitting records are the outputs' channels, under the deck's
        // identifiers; the input record, the mono one and the one beyond the
        // instrument leave no channel behind.
        for (int32 output : {0, 1})
        {
            QEBSynthChannel* channel = target->getOutputChannel(output);
            ASSERT_NE(channel, nullptr) << output;
            EXPECT_EQ(channel->getOutputId(), ASynthSlot::outputChannelId(c.index, output));
        }
        EXPECT_EQ(target->getOutputChannel(0)->getVolume().getValue(), 12000);
        EXPECT_EQ(target->getOutputChannel(1)->getVolume().getValue(), 11111);
        EXPECT_EQ(target->getOutputChannel(2), nullptr);
        EXPECT_EQ(target->getOutputChannel(3), nullptr);
        // Five output records and one input record lead to two channels. Whatever was made for the
        // others on the way has to be off the deck again.
        EXPECT_EQ(synthChannels(), before + 2);
        // Everything that does not fit is reported together, in one report for the slot and not
        // one per record.
        EXPECT_EQ(instCountWarnings(*device, "This mixer configuration expected \""), 1);
        EXPECT_EQ(instCountWarnings(*device, "     -> Non-matching mixer channels will be removed!"), 1);

        // The second output's channel handed its freeze player to the slot:
        // frozen with its file, unfrozen with the warning without it.
        EXPECT_EQ(target->isInstrumentFrozen(), c.fileThere);
        EXPECT_EQ(target->getFreezePlayerOf(1) != nullptr, c.fileThere);
        // The older form keeps the freeze player with the channel. Once the slot has dealt with it
        // the channel must not hold it any longer, whether or not the file was found, or the
        // output would have two owners for its frozen state.
        EXPECT_EQ(target->getOutputChannel(1)->getLegacyFreezePlayer(), nullptr);
        EXPECT_EQ(instCountWarnings(*device, "The cache file for frozen instrument \""), c.fileThere ? 0 : 1);
        if (c.fileThere)
        {
            EXPECT_EQ(target->countFreezePlayers(), 1);
            EXPECT_EQ(target->getFreezeValue().getValue(), 1);
        }
    }

    // Records that run past their block fail the read, which stays inside
    // the stream.
    const std::string name = synthslotrecords::storedClassName(four.component(), "Four");
    // Written only to learn how long the insert slot's block is. That length leads to the size
    // field inside the full stream.
    FMemoryStream insertOnly;
    synthslotrecords::writeInsertBlock(insertOnly, name);
    FMemoryStream stream;
    {
        FSimpleArchive writing(&stream, true);
        synthslotrecords::writeInsertBlock(stream, name);
        synthslotrecords::writeRecords(writing, {}, {Record{}, Record{}});
    }
    const int64 size = stream.getSize();
    // The 16-bit version follows the insert block, so the size field lies two bytes behind it.
    const int64 sizeAt = insertOnly.getSize() + 2;
    stream.seek(sizeAt, 0);
    int32 blockSize = 0;
    ASSERT_TRUE(stream.readInt32(blockSize));
    // Checks that the right field was found: the size must cover everything from behind its own
    // four bytes to the end of the stream.
    ASSERT_EQ(blockSize, size - sizeAt - 4);
    stream.seek(sizeAt, 0);
    // The size now claims eight bytes less than the records take, while the bytes themselves are
    // still there. The read has to fail because of the block's limit, not because the stream runs
    // out.
    stream.writeInt32(blockSize - 8);
    stream.seek(0, 0);
    FSimpleArchive reading(&stream, false);
    EXPECT_FALSE(slot(5)->readBinary(reading));
    EXPECT_LE(stream.tell(), size);
}

// With the plug-in gone, nobody can say how many outputs it had or how wide they were. The stored
// channel records are the only source, so the placeholder is laid out from them, and each stored
// channel then finds an output it fits.
TEST_F(InstrumentSlotTest, AMissingInstrumentsPlaceholderTakesTheLayoutOfTheStoredChannels)
{
    using Record = synthslotrecords::Record;
    Record mono;
    mono.arrangement = ASpeakerArrangement::kMono;
    struct Case
    {
        const char* what;
        std::vector<Record> outputs;
        std::vector<int32> widths;
    };
    // The widths are speaker counts, 2 for stereo and 1 for mono. The mixed case would catch a
    // placeholder that gives all outputs the same width.
    const Case cases[] = {
        {"stereo, mono, stereo", {Record{}, mono, Record{}}, {2, 1, 2}},
        {"one mono output", {mono}, {1}},
    };
    int32 index = 8;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMemoryStream stream;
        {
            FSimpleArchive writing(&stream, true);
            // The identifier belongs to no installed class, which makes the slot load a
            // placeholder under the stored name.
            synthslotrecords::writeInsertBlock(
                stream, synthslotrecords::storedClassName(Veltraxon::FUID(0x51454233, 0x0BADF00D, 7, 11),
                                                          "Gone Synth"));
            synthslotrecords::writeRecords(writing, {}, c.outputs);
            stream.writeInt32(0x5EED);
        }
        device->clearWarnings();
        ASynthSlot* target = slot(index++);
        ASSERT_TRUE(instReadBinary(*target, stream));
        ASSERT_NE(target->getPluginDevice(), nullptr);
        EXPECT_TRUE(target->isMissing());
        ASSERT_EQ(target->countOutputs(), static_cast<int32>(c.widths.size()));
        for (int32 i = 0; i < target->countOutputs(); ++i)
        {
            ASSERT_NE(target->getSynthUnit()->getOutputArrangement(i), nullptr) << i;
            EXPECT_EQ(target->getSynthUnit()->getOutputArrangement(i)->getSpeakerCount(),
                      c.widths[static_cast<size_t>(i)])
                << i;
            EXPECT_NE(target->getOutputChannel(i), nullptr) << i;
        }
        // Every stored channel fits the placeholder.
        EXPECT_EQ(instCountWarnings(*device, "This mixer configuration expected \""), 0);
    }
}

namespace
{

// A host-class service of a test: installed while a test holds it, counted
// rather than destroyed (the table keeps its getter for the whole run).
template <class Interface>
class InstService : public Interface
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Only the service's own interface and the base interface are answered. A successful query
        // adds a reference for the caller, and a failed one sets the result to null, so the caller
        // does not keep a stale pointer.
        if (Veltraxon::iidEqual(iid, Interface::iid) || Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
        {
            *obj = this;
            addRef();
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++refs); }
    // Reaching zero destroys nothing, because the services are local variables of the tests. The
    // count is there to be checked: back at 0 means that the code under test released every
    // reference it was given.
    uint32 release() override { return static_cast<uint32>(--refs); }

    // Each interface type has its own static here, so a filter and a template service can be
    // installed independently of each other.
    static InstService*& installed()
    {
        static InstService* service = nullptr;
        return service;
    }
    static Veltraxon::FUnknown* get()
    {
        InstService* service = installed();
        // The reference is added for whoever asked, who has to release it after use.
        if (service) service->addRef();
        return service;
    }
    // The getter enters the table once; no service answers null.
    static void install(InstService* service)
    {
        // The static's initialiser runs on the first call only, which keeps the class from being
        // entered in the table twice, however often tests install and withdraw their services.
        static const bool registered = []
        {
            FHostClasses::registerClass(Interface::iid, &InstService::get);
            return true;
        }();
        (void)registered;
        // Only the pointer changes from here on. A test has to install null before its service
        // goes out of scope, as the table's getter would otherwise hand out a destroyed object.
        installed() = service;
    }

    int refs = 0;
};

class InstOfferFilter : public InstService<Veltraxon::IMidiTrackOfferFilter>
{
public:
    Veltraxon::tresult canOfferMidiTrack(Veltraxon::FUnknown* pluginDevice) override
    {
        // The pointer is kept without a reference and serves only for comparison, so recording it
        // does not disturb the reference counts being checked.
        asked.push_back(pluginDevice);
        return allow ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
    }
    bool allow = true;
    std::vector<Veltraxon::FUnknown*> asked;
};

class InstTemplateService : public InstService<Veltraxon::ITrackTemplateExtractHook>
{
public:
    // What the hook was set to when it ran.
    void setAttributeKey(const char8* key) override { next.name = key ? key : ""; }
    void setFilterKey(const char8* key) override { next.key = key ? key : ""; }
    void setTitle(const char16* title) override { next.title = instText(title); }
    void setMediaType(const char16* type) override { next.mediaType = instText(type); }
    Veltraxon::tresult extract(Veltraxon::FUnknown* object) override
    {
        next.holder = object;
        // The settings gathered so far are filed with this call and then cleared. A setter that is
        // not called before the next extract() therefore shows as an empty text there, and not as
        // a leftover of the call before.
        calls.push_back(next);
        next = Call();
        return 2;
    }
    struct Call
    {
        std::string name;
        std::string key;
        std::string title;
        std::string mediaType;
        Veltraxon::FUnknown* holder = nullptr;
    };
    Call next;
    std::vector<Call> calls;
};

// Leaves the application's state as it found it.
struct InstApplicationState
{
    explicit InstApplicationState(uint8 state) { ASynthSlot::setApplicationState(state); }
    ~InstApplicationState() { ASynthSlot::setApplicationState(0); }
};

} // namespace

TEST_F(InstrumentSlotTest, TheApplicationsStatesAndTheFilterOverrideTheStoredMidiTrackChoice)
{
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    struct Case
    {
        const char* what;
        uint8 state;
        int32 choice;
        int32 filter; // -1 none, 0 refuses, 1 allows
        size_t questions;
        int tracks;
    };
    // The cases fix the order of precedence: a refusing filter comes first, then the application's
    // state, then the stored choice. State 4 makes a track even for "never", state 2 makes none
    // even for "always", and an allowing filter decides nothing by itself, so the question is
    // still asked.
    const Case cases[] = {
        {"state 4 creates without asking, whatever the choice", 4, ASynthSlot::kNeverCreate, -1, 0, 1},
        {"state 4 does not ask either", 4, ASynthSlot::kAskToCreate, -1, 0, 1},
        {"state 2 offers nothing", 2, ASynthSlot::kAlwaysCreate, -1, 0, 0},
        {"state 2 asks nothing", 2, ASynthSlot::kAskToCreate, -1, 0, 0},
        {"another state follows the choice", 1, ASynthSlot::kAlwaysCreate, -1, 0, 1},
        {"a refusing filter wins over state 4", 4, ASynthSlot::kAlwaysCreate, 0, 0, 0},
        {"an allowing filter leaves the choice", 0, ASynthSlot::kAskToCreate, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const InstApplicationState state(c.state);
        InstOfferFilter filter;
        filter.allow = c.filter == 1;
        InstOfferFilter::install(c.filter >= 0 ? &filter : nullptr);
        ASynthSlot::setAskCreateMidiTrack(c.choice);
        InstAlerts::shown().clear();
        InstAlerts::answer() = 1;
        application.names.clear();
        ASynthSlot* target = slot(2);
        ASSERT_NE(choose(target, synth), nullptr);
        // The filter is a local of this round and is withdrawn as soon as the choice has been
        // made, ahead of the checks on it.
        InstOfferFilter::install(nullptr);
        EXPECT_EQ(InstAlerts::shown().size(), c.questions);
        EXPECT_EQ(application.count("AddTrack"), c.tracks);
        if (c.filter >= 0)
        {
            // Asked about the plug-in device, and let go again.
            ASSERT_EQ(filter.asked.size(), 1u);
            // The cast goes through CmObject step by step because an object with several bases can
            // have a different address for each. Only the same path gives the same pointer to
            // compare with.
            EXPECT_EQ(filter.asked[0],
                      static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(target->getDevice())));
            // Zero shows that both the reference from the getter and the one from any query were
            // released again.
            EXPECT_EQ(filter.refs, 0);
        }
        target->reset();
    }
}

TEST_F(InstrumentSlotTest, ExtractSoundHandsTheSlotToTheTrackTemplateServiceWhenThereIsOne)
{
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    ASynthSlot* target = slot(1);
    ASSERT_NE(load(target, synth), nullptr);
    // The same value has to be found by its path and by its tag, as both are ways to reach the
    // button from outside.
    UValue* extract = target->findValueByPath("extractSound");
    ASSERT_EQ(extract, &target->getExtractSoundValue());
    EXPECT_EQ(target->getParameterByTag(ASynthSlot::kExtractSoundTag), extract);

    // Without a service nothing happens, and the button is up again.
    InstTemplateService::install(nullptr);
    extract->setValue(1);
    EXPECT_EQ(extract->getValue(), 0);

    InstTemplateService service;
    InstTemplateService::install(&service);
    // The value goes back to 0 after each use, so setting 1 again below is a new press. The name
    // is set only between the two presses, which lets one service record both the unnamed and the
    // named form.
    extract->setValue(1);
    target->setExtractName(u"Synth Slot");
    extract->setValue(1);
    // Withdrawn before the assertions, so a failing one cannot leave the table pointing at a local
    // that is gone.
    InstTemplateService::install(nullptr);
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0].name, "");
    EXPECT_EQ(service.calls[1].name, "Synth Slot");
    for (const InstTemplateService::Call& call : service.calls)
    {
        EXPECT_EQ(call.key, "TrackTemplateHasQEBi");
        EXPECT_EQ(call.title, "Extract Sound");
        EXPECT_EQ(call.mediaType, "") << "the hook's own media type stays";
        // The object handed over is the slot itself, not its plug-in device. The cast again
        // follows the path through CmObject, so the addresses can be compared.
        EXPECT_EQ(call.holder, static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(target)));
    }
    EXPECT_EQ(service.refs, 0);
    EXPECT_EQ(extract->getValue(), 0);
}
