// A channel's reactions to its values and messages: the reset question, the
// routing chosen with Option or Shift for every selected channel, clicks on
// the peak display, slot drops onto empty and occupied slots, solo on a
// solo-defeated channel and solo defeat through the solo manager, the state
// update's refused routing and stored mixer group, and the busy
// flag that one channel's reaction holds for every other.

#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using CmdPtr = std::unique_ptr<QEBChannel, void (*)(QEBChannel*)>;

// Wraps a channel so that it gives up its reference when the pointer leaves scope, also when a
// failed ASSERT returns early from the test. The deleter calls releaseRef and not delete, because
// channels are counted objects that others may still hold.
CmdPtr cmdOwn(QEBChannel* channel)
{
    return CmdPtr(channel, [](QEBChannel* c) { c->releaseRef(); });
}

// The alerts shown, and the button the test answers with.
struct CmdAlerts
{
    // Function-local statics keep one list for the whole test program, so SetUp empties it and
    // tests that loop over cases empty it again before each case.
    static std::vector<std::u16string>& shown()
    {
        static std::vector<std::u16string> texts;
        return texts;
    }
    // Index of the button to answer with, counted from 0. It stays set until it is written again,
    // so every case that expects an alert sets it first.
    static int32& answer()
    {
        static int32 button = 0;
        return button;
    }
    // Stands in for the real alert: it records the text and answers at once, so no dialog waits
    // for a user. With answer() at 1, the "No" of the reset question, it returns 2.
    static int32 present(const UAlert::Request& request)
    {
        // A request without text is recorded as an empty string, so the number of entries still
        // equals the number of alerts.
        shown().push_back(request.text ? request.text : u"");
        // The tables count buttons from 0; the alert answers 1 for the first.
        return answer() + 1;
    }
};

// Gives every test an engine state, a recording alert presenter and cleared modifier keys. A mixer
// exists only in tests that call makeMixer. The presenter, the keys and the mixer instance belong
// to the whole program, so TearDown has to put them back for the next test.
class ChannelCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        // setPresenter hands back the presenter it replaces, which TearDown installs again.
        previousPresenter = UAlert::setPresenter(&CmdAlerts::present);
        CmdAlerts::shown().clear();
        CmdAlerts::answer() = 0;
        UController::instance().setModifiers(0);
    }
    void TearDown() override
    {
        UController::instance().setModifiers(0);
        UAlert::setPresenter(previousPresenter);
        if (mixer)
        {
            // The order matters: first the mixer stops being the current instance, then the
            // notices still waiting for it are flushed while the object exists, and only then is
            // its reference released.
            QEBMixerDevice::setInstance(nullptr);
            FDependencies::instance()->flushDeferred(mixer);
            mixer->releaseRef();
        }
        // The engine goes last, as it was made first: the mixer and its buses are released while
        // the engine state is still there.
        engine.reset();
    }
    // Makes the mixer and installs it as the current instance. Call it once per test at most,
    // since TearDown releases only the pointer stored last.
    QEBMixerDevice& makeMixer()
    {
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        return *mixer;
    }

    // Optional, so that the state starts in SetUp and ends at a chosen point of TearDown and not
    // with the fixture object.
    std::optional<QebTestEngineState> engine;
    UAlert::Presenter previousPresenter = nullptr;
    QEBMixerDevice* mixer = nullptr;
};

} // namespace

// Sets the reset switch to 1 on a fresh channel for each answer. Button 1 must leave volume 9000
// and phase 1 as they were; button 0 must bring unity volume and phase 0.
TEST_F(ChannelCommandsTest, TheResetQuestionDecidesWhetherAnythingChanges)
{
    struct Case
    {
        const char* what;
        int32 button;
        bool reset;
    };
    for (const Case& c : {Case{"No", 1, false}, Case{"Reset", 0, true}})
    {
        SCOPED_TRACE(c.what);
        CmdAlerts::shown().clear();
        CmdAlerts::answer() = c.button;
        CmdPtr channel = cmdOwn(new QEBGroupChannel(u"Strip", nullptr));
        channel->getVolume().setValue(9000);
        channel->getInputPhase().setValue(1);
        UValue* reset = channel->getValueByTag(QEBChannel::kResetTag);
        ASSERT_NE(reset, nullptr);
        reset->setValueAndUpdate(1);

        ASSERT_EQ(CmdAlerts::shown().size(), 1u);
        EXPECT_EQ(CmdAlerts::shown()[0], u"Are you sure you want to reset this Channel?");
        EXPECT_EQ(channel->getVolume().getValue(), c.reset ? int32(QEBVolumeValue::kUnity) : 9000);
        EXPECT_EQ(channel->getInputPhase().getValue(), c.reset ? 0 : 1);
        // The switch itself follows the answer too: a reset sets it back to 0, while a refusal
        // leaves the 1 that was written.
        EXPECT_EQ(reset->getValue(), c.reset ? 0 : 1);
    }
}

// Routes three selected strips by writing the output of the first one only; what the other two
// show afterwards comes from the channel's reaction to the keys held.
TEST_F(ChannelCommandsTest, OptionAndShiftRouteEverySelectedChannel)
{
    QEBMixerDevice& device = makeMixer();
    std::vector<int32> outputs;
    for (const char16* name : {u"Out A", u"Out B", u"Out C"})
    {
        device.createOutputBus(name, ASpeakerArrangement::kStereo, false);
        const CmArray& list = device.channelArray(QEBMixerDevice::kOutputArray);
        // The bus just created is the last entry of the output array, so outputs collects the ids
        // in the order A, B, C.
        auto* channel = static_cast<QEBChannel*>(list.at(list.count() - 1));
        outputs.push_back(channel->getInputBus()->getBusId());
    }
    std::vector<QEBChannel*> strips;
    for (int32 i = 0; i < 3; ++i)
    {
        QEBChannel* strip = device.createChannel(nullptr, PMixerChannel::kSubmixer);
        ASSERT_NE(strip, nullptr);
        strip->setSelected(true);
        strips.push_back(strip);
    }

    struct Case
    {
        const char* what;
        int32 keys;
        int32 chosen;
        std::vector<int32> expected;
    };
    // The cases run on the same strips and build on each other, so their order counts. Option with
    // B gives B, B, B. Shift with B gives B, then C, then wraps round to A. Without keys the first
    // strip takes C, and the other two keep the C and A that the Shift case left.
    const Case cases[] = {
        {"Option: one bus for all", UController::kOption, 1, {outputs[1], outputs[1], outputs[1]}},
        {"Shift: the next buses, wrapping", UController::kShift, 1, {outputs[1], outputs[2], outputs[0]}},
        {"no keys: only the strip", 0, 2, {outputs[2], outputs[2], outputs[0]}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UController::instance().setModifiers(c.keys);
        // Only this strip is written, and through setValueAndUpdate, so that the channel's
        // reaction runs and can pass the choice on.
        strips[0]->getOutputBusValue().setValueAndUpdate(outputs[static_cast<size_t>(c.chosen)]);
        std::vector<int32> routed;
        for (QEBChannel* strip : strips)
            routed.push_back(strip->getOutputBusValue().getBusId());
        EXPECT_EQ(routed, c.expected);
        // The keys are used up by the routing.
        if (c.keys)
        {
            EXPECT_EQ(UController::instance().getModifiers(), 0);
        }
    }
}

// Sends the mouse message straight to the channel with three different tags. Just the peak tag may
// clear the meters, and it clears both the peak and the clip mark.
TEST_F(ChannelCommandsTest, OnlyAClickOnThePeakDisplayResetsTheMeters)
{
    for (const int32 tag : {int32(QEBChannel::kPeakTag), int32(QEBChannel::kClipTag), int32(4019)})
    {
        SCOPED_TRACE(tag);
        CmdPtr channel = cmdOwn(new QEBGroupChannel(u"Meters", nullptr));
        // Both meters start away from 0, so a reset of either one shows.
        channel->getPeak().setFloat(0.8f);
        channel->getClip().setValue(1);
        FMessage click("TD Mouse Down");
        click.setInt("Tag", tag);
        channel->notify(click);
        const bool reset = tag == QEBChannel::kPeakTag;
        EXPECT_EQ(channel->getClip().getValue(), reset ? 0 : 1);
        // Compares two truths: for the peak tag the peak must be exactly 0, for the other tags 0.8
        // must not have become 0.
        EXPECT_EQ(channel->getPeak().getFloat() == 0.0f, reset);
    }
}

// Drops the plug-in of slot 0 onto slot 2 of the same folder. An alert may come up only when slot
// 2 is filled, and cancelling it must leave the target's own plug-in in place.
TEST_F(ChannelCommandsTest, ASlotDropAsksOnlyBeforeReplacingAPlugin)
{
    struct Case
    {
        const char* what;
        bool targetFilled;
        int32 answer;
        bool asked;
        bool moved;
    };
    // The first case has the cancelling answer 1 set and still expects the move: on an empty slot
    // nobody is asked, so the answer has no effect.
    const Case cases[] = {
        {"onto an empty slot", false, 1, false, true},
        {"onto a plug-in, cancelled", true, 1, true, false},
        {"onto a plug-in, replaced", true, 0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CmdAlerts::shown().clear();
        CmdAlerts::answer() = c.answer;
        CmdPtr channel = cmdOwn(new QEBGroupChannel(u"Drops", nullptr));
        ASlotFolder* inserts = channel->getInserts();
        ASSERT_NE(inserts, nullptr);
        auto* source = static_cast<APluginSlot*>(inserts->slotAt(0));
        auto* target = static_cast<APluginSlot*>(inserts->slotAt(2));
        ASSERT_NE(source->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
        // Kept from before the drop, so the last check can tell that this very device arrived and
        // not another one of the same class.
        QebCtrlEffect* moving = source->getPluginDevice();
        if (c.targetFilled)
        {
            ASSERT_NE(target->createPlugin(QebPluginRegistry::kTestPluginClass), nullptr);
        }

        // The drop is described entirely by the message: both folders, both slots and two flags.
        // Source and target folder are the same object here, which makes it a move within one
        // channel.
        FMessage drop("ASlotDragging");
        drop.setObject("sourceFolder", inserts, 0);
        drop.setObject("sourceSlot", source, 0);
        drop.setObject("targetFolder", inserts, 0);
        drop.setObject("targetSlot", target, 0);
        drop.setInt("sourceCopy", 0);
        drop.setInt("targetReplace", 1);
        // The message counts as handled in every case, a cancelled drop included.
        EXPECT_TRUE(channel->notify(drop));
        EXPECT_EQ(!CmdAlerts::shown().empty(), c.asked);
        EXPECT_EQ(target->getPluginDevice() == moving, c.moved);
    }
}

// Writes 1 to the solo switch of a defeated channel and expects to read 0 again, because the
// reaction takes the press back. After the defeat is lifted the same write stays at 1.
TEST_F(ChannelCommandsTest, SoloOnASoloDefeatedChannelStaysOff)
{
    CmdPtr channel = cmdOwn(new QEBGroupChannel(u"Defeated", nullptr));
    UValue* defeat = channel->getValueByTag(QEBChannel::kSoloDefeatTag);
    ASSERT_NE(defeat, nullptr);
    defeat->setValueAndUpdate(1);
    ASSERT_EQ(channel->getSoloDefeatValue().getValue(), 1);
    channel->getValueByTag(QEBChannel::kSoloTag)->setValueAndUpdate(1);
    EXPECT_EQ(channel->getSoloValue().getValue(), 0);
    EXPECT_FALSE(channel->isSoloed());

    // Defeated no more, solo is taken.
    defeat->setValueAndUpdate(0);
    EXPECT_EQ(channel->getSoloDefeatValue().getValue(), 0);
    channel->getValueByTag(QEBChannel::kSoloTag)->setValueAndUpdate(1);
    EXPECT_EQ(channel->getSoloValue().getValue(), 1);
    // Solo is switched off before the channel goes. The solo manager is one instance for all
    // tests, and another test expects a solo count of exactly 1.
    channel->getValueByTag(QEBChannel::kSoloTag)->setValueAndUpdate(0);
}

// Registers the channel with the manager and follows one solo through it: soloed, then defeated,
// then the defeat lifted by the solo switch in defeat mode.
TEST_F(ChannelCommandsTest, SoloDefeatGoesThroughTheSoloManager)
{
    PSoloManager& manager = PSoloManager::instance();
    // The mode belongs to the shared manager, so it is remembered here and put back at the end.
    const int32 previousMode = manager.getMode();
    CmdPtr channel = cmdOwn(new QEBGroupChannel(u"Defeated", nullptr));
    manager.addHandler(channel.get());
    channel->getValueByTag(QEBChannel::kSoloTag)->setValueAndUpdate(1);
    manager.setSolo(channel.get(), true, 1);
    ASSERT_TRUE(channel->isSoloed());
    // Taken as a starting point, so that the check after the defeat asks for one solo fewer and
    // does not depend on the absolute count.
    const int32 soloedBefore = manager.getSoloCount();

    // The switch: the manager defeats the channel and un-solos it.
    channel->getValueByTag(QEBChannel::kSoloDefeatTag)->setValueAndUpdate(1);
    EXPECT_TRUE(channel->isSoloDefeated());
    EXPECT_FALSE(channel->isSoloed());
    EXPECT_EQ(manager.getSoloCount(), soloedBefore - 1);
    EXPECT_EQ(channel->getSoloDefeatValue().getValue(), 1);
    EXPECT_EQ(channel->getSoloValue().getValue(), 0);

    // The solo button in solo mode 3 turns the defeat over again.
    manager.setMode(PSoloManager::kDefeatMode);
    // In this mode the press is not a solo: the defeat goes from 1 to 0, and the solo switch reads
    // 0 again although 1 was written.
    channel->getValueByTag(QEBChannel::kSoloTag)->setValueAndUpdate(1);
    EXPECT_FALSE(channel->isSoloDefeated());
    EXPECT_EQ(channel->getSoloDefeatValue().getValue(), 0);
    EXPECT_EQ(channel->getSoloValue().getValue(), 0);
    manager.setMode(previousMode);
    // Taken out while the channel still exists, since its CmdPtr releases it at the end of the
    // test and the manager lives on.
    manager.removeHandler(channel.get());
}

// Follows three registered channels through a solo and its end, to keep a mute the user set apart
// from a mute that only shows another channel's solo.
TEST_F(ChannelCommandsTest, TheSoloAndMuteSwitchesGoThroughTheSoloManager)
{
    PSoloManager& manager = PSoloManager::instance();
    CmdPtr first = cmdOwn(new QEBGroupChannel(u"First", nullptr));
    CmdPtr second = cmdOwn(new QEBGroupChannel(u"Second", nullptr));
    CmdPtr third = cmdOwn(new QEBGroupChannel(u"Third", nullptr));
    for (QEBChannel* each : {first.get(), second.get(), third.get()})
        manager.addHandler(each);
    // The third channel is muted by the user before any solo. Its switch must still read 1 once
    // the solo is over, while the second channel's must fall back to 0.
    third->getValueByTag(QEBChannel::kMuteTag)->setValueAndUpdate(1);
    ASSERT_TRUE(third->isUserMuted());

    // A press on the solo switch: the others' mute switches show the solo.
    first->getValueByTag(QEBChannel::kSoloTag)->setValueAndUpdate(1);
    EXPECT_TRUE(first->isSoloed());
    EXPECT_EQ(manager.getSoloCount(), 1);
    EXPECT_EQ(first->getMuteValue().getValue(), 0);
    // The second channel was never muted by the user; its switch reads 1 only because the first
    // channel is soloed.
    EXPECT_EQ(second->getMuteValue().getValue(), 1);
    EXPECT_TRUE(second->isMuted());

    // Muting the soloed channel takes its solo away: it was the last one, so
    // it ends muted by its own mute and the other mutes are back as before.
    first->getValueByTag(QEBChannel::kMuteTag)->setValueAndUpdate(1);
    EXPECT_FALSE(first->isSoloed());
    EXPECT_EQ(first->getSoloValue().getValue(), 0);
    EXPECT_EQ(first->getMuteValue().getValue(), 1);
    EXPECT_TRUE(first->isUserMuted());
    EXPECT_EQ(second->getMuteValue().getValue(), 0);
    EXPECT_EQ(third->getMuteValue().getValue(), 1);
    EXPECT_EQ(manager.getSoloCount(), 0);

    // Two user mutes are left at this point, on the first and the third channel. Both must read 0
    // afterwards.
    manager.unmuteAll();
    for (QEBChannel* each : {first.get(), second.get(), third.get()})
    {
        EXPECT_EQ(each->getMuteValue().getValue(), 0);
        manager.removeHandler(each);
    }
}

// Restoring only keeps the group's name; the channel joins at the next "UpdateState" message. The
// name is used up by that, so a later update must not bring a removed channel back.
TEST_F(ChannelCommandsTest, AStoredGroupNameJoinsTheMixerGroupAtTheStateUpdateOnce)
{
    CmdPtr first = cmdOwn(new QEBGroupChannel(u"Kick", nullptr));
    CmdPtr second = cmdOwn(new QEBGroupChannel(u"Snare", nullptr));
    FAttributes stored;
    // The group name is the only entry stored. restoreAttributes is still expected to succeed with
    // everything else absent.
    stored.setWideString("GroupName", u"Drums");
    for (QEBChannel* channel : {first.get(), second.get()})
    {
        ASSERT_TRUE(channel->restoreAttributes(stored));
        EXPECT_EQ(channel->getGroup(), nullptr);
        FMessage update("UpdateState");
        channel->notify(update);
    }
    PMixerGroup* drums = PMixerDevice::findGroup(Veltraxon::String(u"Drums"));
    ASSERT_NE(drums, nullptr);
    // Both channels carried the same name and were updated one after the other, so they must end
    // up in one group and not in two of the same name.
    EXPECT_TRUE(drums->contains(first.get()));
    EXPECT_TRUE(drums->contains(second.get()));
    EXPECT_EQ(first->getGroup(), drums);

    // Taken out by the user, the channel stays out at the next update.
    PMixerDevice::setChannelGroup(second.get(), Veltraxon::String(u""));
    FMessage update("UpdateState");
    second->notify(update);
    EXPECT_EQ(second->getGroup(), nullptr);
    // Groups are kept outside the channels and the fixture, so they are removed here, while both
    // channels still exist.
    PMixerDevice::removeAllGroups();
}

namespace
{

// A channel whose routing refuses the buses the test names.
class CmdRefusingChannel : public QEBChannel
{
public:
    CmdRefusingChannel() : QEBChannel(kSubmixer, u"Refusing", nullptr, QebChannelConfig::group()) {}
    // Compares by address and refuses that single operator. With refused at null, every real bus
    // is accepted.
    bool acceptsOutput(QebOperator* op) override { return op != refused; }
    // Not owned: the test points it at a bus that belongs to the mixer.
    QebOperator* refused = nullptr;
};

} // namespace

// Routes a channel to a bus it refuses and lets updateState find out. The routing must move away
// from that bus with a single alert, and a later update with nothing refused must stay silent.
TEST_F(ChannelCommandsTest, ARefusedRoutingIsResetAndReportedOnce)
{
    QEBMixerDevice& device = makeMixer();
    device.createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    device.createOutputBus(u"Side", ASpeakerArrangement::kStereo, false);
    const CmArray& list = device.channelArray(QEBMixerDevice::kOutputArray);
    // Index 1 is "Side" because the two buses were created in this order in a mixer that had no
    // outputs before.
    QebOpBus* side = static_cast<QEBChannel*>(list.at(1))->getInputBus();

    auto* channel = new CmdRefusingChannel;
    channel->refused = side;
    // The refused bus is entered by its id beforehand, so the routing is already in place when
    // updateState examines it.
    channel->getOutputBusValue().setBusId(side->getBusId(), false);
    channel->updateState();
    ASSERT_EQ(CmdAlerts::shown().size(), 1u);
    EXPECT_EQ(CmdAlerts::shown()[0], u"A feedback connection has been reset for channel \"Refusing\".");
    // Both the stored id and the bus it leads to are checked, so a reset of only one of them would
    // fail.
    EXPECT_NE(channel->getOutputBusValue().getBusId(), side->getBusId());
    EXPECT_NE(channel->getOutputBus(), side);

    // Accepted, nothing is said.
    CmdAlerts::shown().clear();
    channel->refused = nullptr;
    channel->updateState();
    EXPECT_TRUE(CmdAlerts::shown().empty());
    channel->releaseRef();
}

// Edits the mute of one group member. The other member's value follows, but its own reaction does
// not run, which shows in its modified mark staying clear.
TEST_F(ChannelCommandsTest, AGroupLinkedEditMovesTheOtherMemberButNotItsReaction)
{
    CmdPtr first = cmdOwn(new QEBGroupChannel(u"First", nullptr));
    CmdPtr second = cmdOwn(new QEBGroupChannel(u"Second", nullptr));
    for (QEBChannel* channel : {first.get(), second.get()})
    {
        channel->getValueByTag(QEBChannel::kMuteTag)->setState(2, true);
        // Cleared after the set-up, so that a mark seen later can only come from the edits below.
        channel->clearModified();
    }
    auto* group = new PMixerGroup(u"Group 1", {first.get(), second.get()});

    first->getValueByTag(QEBChannel::kMuteTag)->setValueAndUpdate(1);
    // The group moved the second member's mute; its own reaction came while
    // the first channel's ran and was dropped.
    EXPECT_EQ(second->getMuteValue().getValue(), 1);
    EXPECT_TRUE(first->isModified());
    EXPECT_FALSE(second->isModified());
    // The flag is shared by all channels. If it stayed up after the reaction, the reactions of the
    // others would go on being dropped.
    EXPECT_FALSE(QEBChannel::isParameterBusy());

    // Alone, the second channel reacts.
    group->clearChannels();
    second->getValueByTag(QEBChannel::kMuteTag)->setValueAndUpdate(0);
    EXPECT_TRUE(second->isModified());
    group->releaseRef();
}

namespace
{

// An audio device whose recording state the test sets.
class CmdDeck : public QebDeck
{
public:
    // Answers from the field, so the test can switch recording on and off without any audio
    // running.
    bool isRecording() override { return recording; }
    bool recording = false;
};

} // namespace

// Writes a new input bus while recording and while not. During recording the value must return to
// the old id and the channel must stay unmodified; otherwise the new id is kept and the channel is
// marked.
TEST_F(ChannelCommandsTest, AnInputChoiceWhileRecordingIsNotTaken)
{
    QebDeck* previous = QebDeck::instance();
    auto* deck = new CmdDeck;
    QebDeck::setInstance(deck);
    for (const bool recording : {true, false})
    {
        SCOPED_TRACE(recording);
        deck->recording = recording;
        // A track's channel: a group's input is its own bus.
        CmdPtr channel = cmdOwn(new QEBAudioChannel(u"Track", nullptr));
        // The id written is the old one plus 4321, so it always differs from it, and a choice
        // taken back can be told from one that was kept.
        const int32 before = channel->getInputBusValue().getBusId();
        channel->clearModified();
        channel->getValueByTag(QEBChannel::kInputBusTag)->setValueAndUpdate(before + 4321);
        EXPECT_EQ(channel->getInputBusValue().getBusId(), recording ? before : before + 4321);
        EXPECT_EQ(channel->isModified(), !recording);
    }
    // The previous deck is installed again before the test's own is released, so the current
    // instance never points to a released deck.
    QebDeck::setInstance(previous);
    deck->releaseRef();
}

// A move the user makes on a strip, a settings window or the EQ window marks
// the channel modified, so that the project asks to be saved: each value
// goes from its one end to the other inside an edit bracket, as a control
// sets it, and the notices the idle pass delivers are delivered. (A send's
// on switch waits for a destination, which this channel's sends lack.)
TEST_F(ChannelCommandsTest, EveryMixerMoveOfTheUserMarksTheChannelModified)
{
    // The program's start-up records: the panner's built-in plug-in.
    FInitializer::runAll();
    makeMixer();
    CmdPtr channel = cmdOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    for (const char* path : {"volume", "mute", "solo", "panner:panX", "eqs:band1:on", "eqs:band2:gain",
                             "eqs:band2:freq", "sends:slot1:volume", "sends:slot1:prePost", "inputGain"})
    {
        SCOPED_TRACE(path);
        UValue* value = channel->getValue(path);
        ASSERT_NE(value, nullptr);
        // Notices left over from the path before are delivered first and the mark is cleared after
        // that. The other way round, a late notice could mark the channel and hide a move that
        // marks nothing.
        FDependencies::instance()->flushDeferred();
        channel->clearModified();
        const float before = value->getNormalized();
        value->beginEdit();
        // Picks the far end, so the value must change wherever it starts: 0.2 goes to 1.0, and
        // 0.75 goes to 0.0.
        value->setNormalizedValue(before < 0.5f ? 1.0f : 0.0f, true);
        value->endEdit();
        // Some moves reach the channel only through deferred notices, so these are delivered
        // before the mark is read.
        FDependencies::instance()->flushDeferred();
        // Without this check, a value that refused to move would look like a move that failed to
        // mark the channel.
        ASSERT_NE(value->getNormalized(), before) << "the value did not move";
        EXPECT_TRUE(channel->isModified()) << "the move leaves the project unchanged";
    }
}

// A send with a destination: switching it on and off are moves too.
TEST_F(ChannelCommandsTest, ASendsSwitchWithADestinationMarksTheChannelModified)
{
    FInitializer::runAll();
    QEBMixerDevice& device = makeMixer();
    device.createOutputBus(u"Out A", ASpeakerArrangement::kStereo, false);
    const CmArray& outputs = device.channelArray(QEBMixerDevice::kOutputArray);
    auto* output = static_cast<QEBChannel*>(outputs.at(outputs.count() - 1));
    QEBChannel* strip = device.createChannel(nullptr, PMixerChannel::kSubmixer);
    ASSERT_NE(strip, nullptr);
    auto* send = static_cast<ASendSlot*>(strip->getSends()->slotAt(0));
    // The target is given by the id of the output's input bus; the next check makes sure the slot
    // really found that bus.
    send->setTargetBus(output->getInputBus()->getBusId());
    ASSERT_NE(send->getTargetBus(), nullptr);
    UValue* on = strip->getValue("sends:slot1:on");
    ASSERT_NE(on, nullptr);
    // The order counts, since both passes work on one send: the second switches off what the first
    // switched on, so it is a real change.
    for (float to : {1.0f, 0.0f})
    {
        SCOPED_TRACE(to);
        FDependencies::instance()->flushDeferred();
        strip->clearModified();
        on->beginEdit();
        on->setNormalizedValue(to, true);
        on->endEdit();
        FDependencies::instance()->flushDeferred();
        // Asks the slot itself, not the switch value, whether the send followed; only then does
        // the modified mark say anything about the move.
        ASSERT_EQ(send->isActive(), to > 0.5f) << "the switch did not move the send";
        EXPECT_TRUE(strip->isModified()) << "the switch leaves the project unchanged";
    }
}
