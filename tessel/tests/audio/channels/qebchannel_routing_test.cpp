// A mixer channel's routing and what it hands its unit: buses on both sides
// with the solo links they imply, the feedback refusal, the connector
// answers, arrangement changes, gains and switches, the automation a block
// plays, and the delay-compensation constraint.

#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/aslot.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/idevice.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestlanes.h"

#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

// A stereo bus of a kind, with one reference for the caller.
QebOpBus* chrouteBus(const char16* name, int32 kind)
{
    auto* bus = new QebOpBus(name, kind);
    ASpeakerArrangement input(ASpeakerArrangement::kStereo);
    ASpeakerArrangement output(ASpeakerArrangement::kStereo);
    bus->setArrangement(input, output);
    return bus;
}

// A mixer of real channel units on a root whose blocks nobody runs.
class ChannelRouting : public ::testing::Test
{
protected:
    // Order matters here. The driver host is set before anything is built on the root, and the
    // current mixer is read before the new one takes its place, since TearDown has to put it back.
    // The channel units are built from the root, so they come after the host is set.
    void SetUp() override
    {
        root.setDriverHost(&driver);
        units.emplace(root);
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }

    // Undoes SetUp and the test's own routing from the outside in: partner links and solo
    // registrations go while the channels still exist, then the buses' references, the mixer, and
    // last the units.
    void TearDown() override
    {
        // A recorded pair need not still be linked: a test that has routed away again leaves both
        // removals with nothing to take out, so they run here without asking first.
        for (auto [source, target] : linked)
        {
            target->removeInput(source);
            target->removeMuteFollower(source);
        }
        // The solo manager is one instance for the whole process and outlives this fixture. A
        // channel left registered would stay in its list as a dangling pointer and disturb later
        // tests.
        for (QEBChannel* each : registered)
            PSoloManager::instance().removeHandler(each);
        root.suspend();
        for (QebOpBus* each : buses)
            each->releaseRef();
        // The earlier mixer is installed again before this one is released, so that getInstance()
        // does not lead to a mixer that is being destroyed.
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        root.flushPendingResumes();
        root.removeAllChildren();
        // The units are reset by hand, ahead of the members' own destruction, so that whatever
        // notices their end may queue is delivered by the call below and not left for the next
        // test.
        units.reset();
        // Change notices still queued hold the values they tell of.
        FMessenger::instance()->deliverMessages();
    }

    // EXPECT_NE records a failure but lets the test go on, so the result can be null; the tests
    // check it with an ASSERT before they use it.
    QEBChannel* make(int32 kind)
    {
        QEBChannel* channel = mixer->createChannel(nullptr, kind);
        EXPECT_NE(channel, nullptr) << kind;
        return channel;
    }
    // A group channel reading a group bus of its own.
    QEBChannel* group(const char16* name)
    {
        // The bus's first reference goes into the list that TearDown releases, so a test may use
        // the channel's input bus without counting references itself.
        QEBChannel* channel = make(PMixerChannel::kSubmixer);
        QebOpBus* bus = chrouteBus(name, QebOpBus::kGroup);
        buses.push_back(bus);
        channel->setInputBus(bus);
        return channel;
    }
    // The returned pointer is borrowed: the list keeps the reference until TearDown, and a caller
    // that released it would make that a double release.
    QebOpBus* bus(const char16* name, int32 kind)
    {
        QebOpBus* made = chrouteBus(name, kind);
        buses.push_back(made);
        return made;
    }
    // Precondition: the channel already has its process unit, because the result is dereferenced
    // whatever the check says.
    static QebProcessChannel& unitOf(QEBChannel& channel)
    {
        QebProcessChannel* unit = channel.getProcessChannel();
        EXPECT_NE(unit, nullptr);
        return *unit;
    }
    void registerSolo(QEBChannel* channel)
    {
        PSoloManager::instance().addHandler(channel);
        registered.push_back(channel);
    }
    // Only notes the pair for TearDown; it neither links nor unlinks. The order counts: first is
    // the channel that feeds, second the one that hears it. Tests call it before routing, so an
    // early exit from the test still gets cleaned up.
    void forgetLink(QEBChannel* first, QEBChannel* second) { linked.emplace_back(first, second); }

    // Declared before the root, which keeps its address as driver host: members are destroyed in
    // reverse order, so the driver outlives the root.
    QebTestDriver driver{48000.0, 64};
    QebProcessRoot root;
    // Optional because it can be built only once the root has its driver host, and has to go
    // before the last messages are delivered.
    std::optional<QebTestChannelUnits> units;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    // Each entry stands for one reference owned by the fixture.
    std::vector<QebOpBus*> buses;
    std::vector<QEBChannel*> registered;
    std::vector<std::pair<QEBChannel*, QEBChannel*>> linked;
};

} // namespace

TEST_F(ChannelRouting, TheInputBusIsReadByTheUnitAndKeptWhenSetAgain)
{
    QEBChannel* channel = make(PMixerChannel::kSubmixer);
    ASSERT_NE(channel, nullptr);
    // The channel holds the only reference: setting it again must not let
    // go of it on the way.
    QebOpBus* input = chrouteBus(u"Group 1", QebOpBus::kGroup);
    channel->setInputBus(input);
    input->releaseRef();
    EXPECT_EQ(unitOf(*channel).getSource(), input);
    // Two, because chrouteBus gives the bus a stereo arrangement on both sides.
    EXPECT_EQ(channel->getStreamCount().getValue(), 2);
    EXPECT_EQ(channel->getVuCount().getValue(), 2);

    // A setter that released the old bus before taking the new one would drop the count to zero
    // here, as both are the same object. The kind and the unit's source are read afterwards to
    // show that the bus survived.
    channel->setInputBus(channel->getInputBus());
    ASSERT_EQ(channel->getInputBus(), input);
    EXPECT_EQ(input->getBusKind(), QebOpBus::kGroup);
    EXPECT_EQ(unitOf(*channel).getSource(), input);

    // A surround bus: the stream and meter counts follow its speakers.
    auto* surround = new QebOpBus(u"Group 2", QebOpBus::kGroup);
    ASpeakerArrangement in(ASpeakerArrangement::k51);
    ASpeakerArrangement out(ASpeakerArrangement::k51);
    surround->setArrangement(in, out);
    // From here on the channel has no more need of the first bus, whose only reference it held, so
    // the input pointer must not be used again.
    channel->setInputBus(surround);
    surround->releaseRef();
    EXPECT_EQ(unitOf(*channel).getSource(), surround);
    // 5.1 is five main speakers and one for low frequencies, which makes six streams and six meter
    // channels.
    EXPECT_EQ(channel->getStreamCount().getValue(), 6);
    EXPECT_EQ(channel->getVuCount().getValue(), 6);
    EXPECT_EQ(channel->getMeter().getChannelCount(), 6);
}

TEST_F(ChannelRouting, RoutingToAGroupSoloLinksBothChannelsAndRoutingAwayUnlinks)
{
    QEBChannel* audio = make(PMixerChannel::kDisk);
    QEBChannel* first = group(u"Group 1");
    QEBChannel* second = group(u"Group 2");
    ASSERT_TRUE(audio && first && second);
    // Both possible partners are noted before the first routing, since the test may stop at a
    // point where either of them is linked.
    forgetLink(audio, first);
    forgetLink(audio, second);
    audio->setOutputBus(first->getInputBus());
    EXPECT_EQ(unitOf(*audio).getMainOutputPatcher()->getOutputBus(), first->getInputBus());
    // The group hears the channel as its input and mute follower.
    EXPECT_TRUE(first->hasInput(audio));
    EXPECT_TRUE(first->hasMuteFollower(audio));
    EXPECT_FALSE(second->hasInput(audio));

    // Routing straight from one group to the other must do both halves: take the channel out of
    // the first group's inputs and mute followers, and enter it in the second's.
    audio->setOutputBus(second->getInputBus());
    EXPECT_FALSE(first->hasInput(audio));
    EXPECT_FALSE(first->hasMuteFollower(audio));
    EXPECT_TRUE(second->hasInput(audio));
    // Comparing the whole list, not just looking for the second group, also shows that the first
    // is gone and that no partner is entered twice.
    EXPECT_TRUE(static_cast<PSoloHandler*>(audio)->getOutputs() == PSoloHandler::List{second});

    // A plain bus keeps no partners.
    audio->setOutputBus(bus(u"plain", QebOpBus::kPlain));
    EXPECT_FALSE(second->hasInput(audio));
    EXPECT_TRUE(static_cast<PSoloHandler*>(audio)->getOutputs().empty());
    EXPECT_EQ(audio->getOutputBus()->getBusKind(), QebOpBus::kPlain);
}

TEST_F(ChannelRouting, AcceptsNoOutputThatWouldFeedBackOrIsNoDestination)
{
    // first -> second -> "out": second may not feed first, first may still
    // reach "out" directly beside its route through second.
    QEBChannel* first = group(u"Group 1");
    QEBChannel* second = group(u"Group 2");
    QEBChannel* out = group(u"Out");
    ASSERT_TRUE(first && second && out);
    forgetLink(first, second);
    forgetLink(second, out);
    // These two routes build the chain that the table's answers depend on. "Two steps back" would
    // close the loop first, second, out, first; "beside a route it already has" only adds a
    // shorter way from first to out, and no signal comes back to its start.
    first->setOutputBus(second->getInputBus());
    second->setOutputBus(out->getInputBus());

    // These three belong to the test, not to the fixture's list. The table holds bare pointers to
    // them, so they are released only after the last question about them.
    auto* driverIn = new QebOpDroskInputBus(u"Stereo In");
    auto* driverOut = new QebOpDroskOutputBus(u"Stereo Out", false);
    auto* recorder = new QebOpRecorder(u"recorder");
    struct Case
    {
        const char* name;
        QEBChannel* channel;
        QebOperator* op;
        bool accepted;
    } cases[] = {
        {"into the bus of a channel it is fed by", second, first->getInputBus(), false},
        {"into its own input", first, first->getInputBus(), false},
        {"two steps back", out, first->getInputBus(), false},
        {"beside a route it already has", first, out->getInputBus(), true},
        {"onwards", first, second->getInputBus(), true},
        {"a driver input bus", first, driverIn, false},
        {"a driver output bus", first, driverOut, false},
        {"a recorder", first, recorder, false},
        {"no bus", first, nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.channel->acceptsOutput(c.op), c.accepted);
    }
    // The input side has rules of its own: the recorder refused above as a destination is accepted
    // as a source, while a channel's own input bus is refused on both sides.
    EXPECT_TRUE(first->acceptsInput(nullptr));
    EXPECT_FALSE(first->acceptsInput(first->getInputBus()));
    EXPECT_TRUE(first->acceptsInput(recorder));
    driverIn->releaseRef();
    driverOut->releaseRef();
    recorder->releaseRef();
}

TEST_F(ChannelRouting, ConnectorAnswers)
{
    QEBChannel* first = group(u"Group 1");
    QEBChannel* second = group(u"Group 2");
    ASSERT_TRUE(first && second);
    Veltraxon::Qeb::BusDescriptor none;
    // Names the first group's bus by its id alone, so the connector has to find the match by id
    // and not by comparing object pointers.
    Veltraxon::Qeb::BusDescriptor ofFirst(first->getInputBus()->getBusId(), 0);
    auto unknown = [](Veltraxon::Qeb::BusDescriptor& descriptor)
    { return static_cast<Veltraxon::Qeb::IBusDescriptor*>(&descriptor); };
    // The explicit casts settle which interface of the object is handed over; with several base
    // classes the address can differ from one base to another.
    auto face = [](QEBChannel* channel) { return static_cast<Veltraxon::IConnector*>(channel); };
    // Kept so that the refused connection below can be shown to leave the route as it was.
    const int32 outputBefore = first->getOutputBusValue().getBusId();

    // Connecting a channel to itself is an invalid argument, whereas null and a descriptor that
    // names no bus merely give a false result. Callers can tell the two kinds of refusal apart.
    EXPECT_EQ(first->connect(face(first)), Veltraxon::kInvalidArgument);
    EXPECT_EQ(first->getOutputBusValue().getBusId(), outputBefore);
    EXPECT_EQ(first->connect(nullptr), Veltraxon::kResultFalse);
    EXPECT_EQ(first->connect(unknown(none)), Veltraxon::kResultFalse);

    // Before any routing a channel is not connected to itself, yet it does count as connected to
    // the bus it reads from.
    EXPECT_FALSE(first->isConnected(face(first)));
    EXPECT_TRUE(first->isConnected(unknown(ofFirst)));
    EXPECT_FALSE(second->isConnected(unknown(ofFirst)));
    EXPECT_FALSE(first->isConnected(unknown(none)));
    forgetLink(first, second);
    first->setOutputBus(second->getInputBus());
    // The link is directed, first feeding second, but the answer is the same from either end.
    EXPECT_TRUE(first->isConnected(face(second)));
    EXPECT_TRUE(second->isConnected(face(first)));

    EXPECT_EQ(first->getBusInfo(nullptr), Veltraxon::kInvalidArgument);
    // Starts out empty, so the id and the two stereo pins checked below can only have been filled
    // in by getBusInfo.
    Veltraxon::Qeb::BusDescriptor info;
    EXPECT_EQ(first->getBusInfo(unknown(info)), Veltraxon::kResultOk);
    EXPECT_EQ(info.busId, first->getInputBus()->getBusId());
    EXPECT_EQ(info.getPinCount(), 2);
}

TEST_F(ChannelRouting, AnEqualArrangementLeavesTheEngineRunning)
{
    QEBChannel* channel = group(u"Group 1");
    ASSERT_NE(channel, nullptr);
    // Building the channel and its bus may have queued resumes; they are worked off first so that
    // the counts below start from zero.
    root.flushPendingResumes();
    ASSERT_EQ(root.getSuspendCount(), 0);

    // The same arrangement chrouteBus gave the bus, so nothing changes and the engine must be
    // neither suspended nor asked to resume.
    channel->setSpeakerArrangement(ASpeakerArrangement(ASpeakerArrangement::kStereo));
    EXPECT_EQ(root.getSuspendCount(), 0);
    EXPECT_EQ(root.getPendingResumes(), 0);

    channel->setSpeakerArrangement(ASpeakerArrangement(ASpeakerArrangement::k51));
    // Asks only for more than zero: how many resumes one change queues is not part of the rule.
    EXPECT_GT(root.getPendingResumes(), 0);
    EXPECT_EQ(channel->getStreamCount().getValue(), 6);
    // The channel keeps its bus through the change and the unit goes on reading that same object;
    // only the speakers differ.
    EXPECT_EQ(unitOf(*channel).getSource(), channel->getInputBus());
    root.flushPendingResumes();
}

TEST_F(ChannelRouting, GainsAndSwitchesReachTheUnit)
{
    QEBChannel* channel = group(u"Group 1");
    ASSERT_NE(channel, nullptr);
    QebProcessChannel& unit = unitOf(*channel);

    // The values are first set on the channel and then passed on together by handGainsToUnit, so
    // the unit is looked at only after that call.
    channel->getInputPhase().setValue(1);
    channel->getInputGain().setGain(0.5);
    channel->getVolume().setGain(0.5);
    channel->getClickPan().setNormalizedValue(0.25f, false);
    channel->getClickVolume().setGain(1.0);
    channel->getClickValue().setValue(1);
    channel->getListenValue().setValue(1);
    channel->getListenPosValue().setValue(0);
    channel->handGainsToUnit(false);
    // The switched phase turns the sign of the gain: 0.5 becomes -0.5. With the phase back at 0
    // the same gain arrives as 0.5.
    EXPECT_NEAR(unit.getInputFactor(), -0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(unit.getFaderGain(), 0.5f);
    // The click pan is linear: at 0.25 the left side gets 1 - 0.25 = 0.75 and the right side 0.25,
    // each times the click volume of 1.0.
    EXPECT_FLOAT_EQ(unit.getClickLevels().first, 0.75f);
    EXPECT_FLOAT_EQ(unit.getClickLevels().second, 0.25f);
    EXPECT_TRUE(unit.isClickEnabled());
    EXPECT_TRUE(unit.isListenOn());
    // Position 0 listens before the fader, position 1 after it, as the second pass shows.
    EXPECT_TRUE(unit.isListenPreFader());

    channel->getInputPhase().setValue(0);
    channel->getListenPosValue().setValue(1);
    channel->handGainsToUnit(false);
    EXPECT_NEAR(unit.getInputFactor(), 0.5f, 1e-4f);
    EXPECT_FALSE(unit.isListenPreFader());

    // setMute returns the resulting mute state and not success, hence false for a working unmute.
    // It reaches the unit at once, without handGainsToUnit.
    EXPECT_TRUE(channel->setMute(true));
    EXPECT_TRUE(unit.isMuted());
    EXPECT_EQ(channel->getMuteValue().getValue(), 1);
    EXPECT_FALSE(channel->setMute(false));
    EXPECT_FALSE(unit.isMuted());

    channel->setMutePreSends(false);
    EXPECT_FALSE(unit.getMutePreSends());
    channel->setMutePreSends(true);
    EXPECT_TRUE(unit.getMutePreSends());
}

TEST_F(ChannelRouting, AnotherChannelsSoloMutesOnAStateUpdateUnlessSoloDefeated)
{
    QEBChannel* soloed = group(u"Group 1");
    QEBChannel* other = group(u"Group 2");
    ASSERT_TRUE(soloed && other);
    registerSolo(soloed);
    registerSolo(other);
    PSoloManager::instance().setSolo(soloed, true, 1);

    // The rows build on each other. The second leaves the unit unmuted, so the mute seen in the
    // third is not a leftover from the first: it comes back even without a state update once the
    // defeat is switched off.
    struct Case
    {
        const char* name;
        bool defeated;
        bool stateUpdate;
        bool muted;
    } cases[] = {
        {"silenced by the other's solo", false, true, true},
        {"solo-defeated", true, true, false},
        {"the mute switch shows the solo's mute", false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        other->getSoloDefeatValue().setValue(c.defeated ? 1 : 0);
        other->handGainsToUnit(c.stateUpdate);
        EXPECT_EQ(unitOf(*other).isMuted(), c.muted);
    }
    // The channel that holds the solo must not be silenced by it.
    soloed->handGainsToUnit(true);
    EXPECT_FALSE(unitOf(*soloed).isMuted());

    // A solo-defeated channel never takes the solo.
    other->getSoloDefeatValue().setValue(1);
    other->setSolo(true);
    EXPECT_EQ(other->getSoloValue().getValue(), 0);
    // Once the solo is lifted, no mute caused by it may remain on the other channel's switch.
    PSoloManager::instance().setSolo(soloed, false, 1);
    EXPECT_EQ(other->getMuteValue().getValue(), 0);
}

namespace
{

// One automated parameter at a fixed value.
class ChrouteCurve final : public IAutomationCurve
{
public:
    ChrouteCurve(uint32 tag, double value) : tag(tag), value(value) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override
    {
        return Veltraxon::kNoInterface;
    }
    // No real counting: the curves live by value in the test's automation object, so release must
    // not delete them.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    uint32 getTag() QUIVRA_NONBLOCKING override { return tag; }
    // Reports zero points, and generateEvents below adds nothing to the queue, so getValue is the
    // one way a value gets out of this curve.
    int32 getPoints(double, double, double, PAutomationPoint*, int32* count) QUIVRA_NONBLOCKING override
    {
        if (count) *count = 0;
        return 1;
    }
    int32 generateEvents(double, double, bool, double, double, int32,
                         PEventQueue*) QUIVRA_NONBLOCKING override
    {
        return 1;
    }
    // Gives the fixed value whatever the time, but notes that time so a test can see which moment
    // of the block was asked for. The out pointer must not be null, as it is written unchecked.
    int32 getValue(double time, int32, double* out) QUIVRA_NONBLOCKING override
    {
        lastTime = time;
        *out = value;
        return 0;
    }
    uint32 tag;
    double value;
    // Stays at -1 until the curve is first asked, which no block time used here can be mistaken
    // for.
    double lastTime = -1.0;
};

// The channel's automation track as the blocks play it.
using ChrouteAutomation = QebTestLanes<ChrouteCurve>;

} // namespace

TEST_F(ChannelRouting, AutomationPlaysMuteAndFaderIntoTheUnit)
{
    QEBChannel* channel = group(u"Group 1");
    ASSERT_NE(channel, nullptr);
    QebProcessChannel& unit = unitOf(*channel);
    ChrouteAutomation automation;
    const double half = 0.5;
    // The first entry is the mute and the third the panner link; the checks and changes below
    // reach them by index, so the order has to stay. The last tag is one the test expects no
    // effect from.
    automation.curves = {{QEBChannel::kMuteTag, 1.0},
                         {QEBChannel::kVolumeTag, half},
                         {QEBChannel::kLinkedPannerTag, 1.0},
                         {4242, 1.0}};
    EXPECT_FALSE(channel->hasAutomationPlayback());
    channel->setAutomationLink(&automation);
    EXPECT_TRUE(channel->hasAutomationPlayback());

    channel->playAutomation(unit, 1.0, 1.25);
    EXPECT_TRUE(unit.isMuted());
    // The curve's 0.5 is a position of the fader and not a gain, so it is translated by the volume
    // value before the comparison.
    EXPECT_FLOAT_EQ(unit.getFaderGain(), channel->getVolume().getGainAt(half));
    EXPECT_TRUE(channel->getAutomatedPannerLink());
    // For the block from 1.0 to 1.25 the curve is asked at the block's end.
    EXPECT_DOUBLE_EQ(automation.curves[0].lastTime, 1.25);
    // The value of the fader is the user's; only the unit follows the curve.
    EXPECT_FLOAT_EQ(channel->faderGain(), 1.0f);

    automation.curves[0].value = 0.0;
    automation.curves[2].value = 0.0;
    // Takes no unit, yet the change shows on the one held here: the channel plays into its own
    // unit.
    channel->processAutomation(1.25, 1.5);
    EXPECT_FALSE(unit.isMuted());
    EXPECT_FALSE(channel->getAutomatedPannerLink());
    // The automation is a local of this test while the channel lives until TearDown, so the link
    // is cut before the object goes.
    channel->setAutomationLink(nullptr);
    EXPECT_FALSE(channel->hasAutomationPlayback());
}

TEST_F(ChannelRouting, TheDelayConstraintSwitchesOffOnlyActiveInsertsAboveTheLimit)
{
    QEBChannel* channel = group(u"Group 1");
    ASSERT_NE(channel, nullptr);
    ASlotFolder* inserts = channel->getInserts();
    ASSERT_NE(inserts, nullptr);
    ASSERT_GE(inserts->countSlots(), 3);
    // Against the limit of 1024 used below: 2048 is above it and gets switched off, 64 is under it
    // and stays, 4096 is above it but sits in the slot made inactive, so it is left alone.
    const int32 latencies[] = {2048, 64, 4096};
    for (int32 i = 0; i < 3; ++i)
    {
        auto* plugin = new QebOpTestEffect(u"latent");
        // The latency is set before the slot receives the plugin, so it is already in place when
        // the slot first sees it. The slot holds the plugin from then on, and the test gives up
        // its own reference.
        plugin->setLatencySamples(latencies[i]);
        static_cast<APluginSlot*>(inserts->slotAt(i))->setPlugin(nullptr, plugin);
        plugin->releaseRef();
    }
    auto slot = [&](int32 i) { return static_cast<APluginSlot*>(inserts->slotAt(i)); };
    slot(2)->setActive(false);

    channel->constrainDelayCompensation(true, 1024);
    EXPECT_TRUE(slot(0)->isTempDisabled());
    EXPECT_FALSE(slot(1)->isTempDisabled());
    EXPECT_FALSE(slot(2)->isTempDisabled());

    // Lifting the constraint clears the temporary switch-off although the same limit is passed and
    // slot 0 still exceeds it.
    channel->constrainDelayCompensation(false, 1024);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(slot(i)->isTempDisabled()) << i;
}

TEST_F(ChannelRouting, DirectMonitoringMirrorsInputGainFaderAndMute)
{
    QEBChannel* channel = group(u"Group 1");
    QEBChannel* track = make(PMixerChannel::kDisk);
    ASSERT_TRUE(channel && track);
    // Gain and phase are set before the nodes exist and nothing is handed over in between, so the
    // checks show that new nodes start from the channel's current values.
    channel->getVolume().setGain(0.5);
    channel->getInputPhase().setValue(1);
    channel->createDirectMonitoring();
    ASSERT_NE(channel->getDirectMonitorInput(), nullptr);
    ASSERT_NE(channel->getDirectMonitorOutput(), nullptr);
    // The input node carries the signed factor, with the phase turn included, and not the bare
    // input gain.
    EXPECT_FLOAT_EQ(channel->getDirectMonitorInput()->getGain(), channel->inputFactor());
    EXPECT_FLOAT_EQ(channel->getDirectMonitorOutput()->getGain(), 0.5f);

    channel->setMute(true);
    channel->handGainsToUnit(true);
    EXPECT_EQ(channel->getDirectMonitorOutput()->getGain(), 0.0f);
    // Unmuting must bring back the fader's 0.5, so the mute's zero may not overwrite the fader
    // value itself.
    channel->setMute(false);
    channel->handGainsToUnit(true);
    EXPECT_FLOAT_EQ(channel->getDirectMonitorOutput()->getGain(), 0.5f);
    channel->releaseDirectMonitoring();
    EXPECT_EQ(channel->getDirectMonitorInput(), nullptr);

    // An audio track that does not monitor leaves the hardware's gain as it
    // is, except that a mute still silences it.
    track->createDirectMonitoring();
    // The node's starting gain is read and not assumed; the fader's 0.25 must leave exactly this
    // number in place.
    const float before = track->getDirectMonitorOutput()->getGain();
    track->getVolume().setGain(0.25);
    track->handGainsToUnit(true);
    EXPECT_EQ(track->getDirectMonitorOutput()->getGain(), before);
    track->setMute(true);
    track->handGainsToUnit(true);
    EXPECT_EQ(track->getDirectMonitorOutput()->getGain(), 0.0f);
    // The nodes go with the channel.
}

TEST_F(ChannelRouting, ThePannerTakesItsTypeFromTheSpeakersAroundIt)
{
    // The standard panner's class comes from the program's start-up records.
    FInitializer::runAll();
    using namespace QebPannerTypes;
    struct Case
    {
        const char* name;
        int32 input;
        int32 output;
        int32 type;
    } cases[] = {
        {"mono into stereo", ASpeakerArrangement::kMono, ASpeakerArrangement::kStereo, kMonoToStereo},
        {"stereo into stereo", ASpeakerArrangement::kStereo, ASpeakerArrangement::kStereo,
         kDefaultStereoMode},
        {"stereo into mono", ASpeakerArrangement::kStereo, ASpeakerArrangement::kMono, kStereoToMono},
        // No surround panner is installed: the standard one spreads the signal.
        {"mono into six speakers", ASpeakerArrangement::kMono, ASpeakerArrangement::k51, kMulti},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh channel for each row, so no panner type carries over from the row before.
        QEBChannel* channel = make(PMixerChannel::kSubmixer);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->getPanner(), nullptr);
        QebOpBus* source = bus(u"Source", QebOpBus::kGroup);
        ASpeakerArrangement sourceIn(c.input);
        ASpeakerArrangement sourceOut(c.input);
        source->setArrangement(sourceIn, sourceOut);
        QebOpBus* destination = bus(u"Destination", QebOpBus::kGroup);
        ASpeakerArrangement destinationIn(c.output);
        ASpeakerArrangement destinationOut(c.output);
        destination->setArrangement(destinationIn, destinationOut);
        // The type depends on both sides, so it is read only once the source and the destination
        // are set.
        channel->setInputBus(source);
        channel->setOutputBus(destination);
        EXPECT_EQ(channel->getPanner()->getPannerType(), c.type);
        // Both buses are let go before the next row; the fixture's list still holds its reference
        // to each until TearDown.
        channel->setOutputBus(nullptr);
        channel->setInputBus(nullptr);
    }
}
