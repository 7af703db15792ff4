// Where a channel unit branches its signal off: sends in the pre or post
// splitter, channel outputs, the two listen taps, the destination lists the
// scheduler reads, and the solo partners of a send into a mixing bus.
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "model/devices/channels/psolomanager.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Each entry stands for one reference that TearDown releases. A bus added by hand, such as a child
// bus, has to be retained first.
std::vector<QebOpBus*> gCrouteBuses;

// Whether the channel feeds the reader's channel as a solo input.
bool crouteFeeds(QEBChannel* channel, QebProcessChannel* reader)
{
    // A null reader or a unit without a channel also counts as not feeding, so a negative check
    // passes for those as well.
    return reader && reader->getChannel() && reader->getChannel()->hasInput(channel);
}

// Goes by the id each bus reports, not by its position. A bus has to be in the list before a slot
// can be aimed at it; an id that no listed bus carries gives nullptr.
QebOpBus* crouteResolveBus(int32 busId)
{
    for (QebOpBus* bus : gCrouteBuses)
        if (bus->getBusId() == busId) return bus;
    return nullptr;
}

bool crouteHolds(const std::vector<QebOpOutputPatcher*>& list, const QebOpOutputPatcher* patcher)
{
    // Exactly one entry is required, so a patcher listed twice fails just like a missing one. A
    // negative check on its own cannot tell absent from duplicated.
    return std::count(list.begin(), list.end(), patcher) == 1;
}

// Counts the change notices of what it watches, and those that came while
// the root was running.
class CrouteSuspensionWitness : public CmObject
{
public:
    explicit CrouteSuspensionWitness(QebProcessRoot& root) : root(root) {}
    CmObject* clone() const override { return nullptr; }
    void update(CmObject*, int32) override
    {
        // The total is kept beside the failures because zero unsuspended notices would prove
        // nothing if no notice had come at all.
        ++notices;
        if (!root.isSuspended()) ++unsuspended;
    }
    QebProcessRoot& root;
    int32 notices = 0;
    int32 unsuspended = 0;
};

// A root, the unit factory and a bus resolver of the test's own, put back afterwards.
class QebProcessChannelRouting : public ::testing::Test
{
protected:
    // The resolver is in place before any slot is given a bus id. If the unit has the wrong class
    // the assertion skips the test body, but TearDown still runs.
    void SetUp() override
    {
        QEBBusValue::setResolver(&crouteResolveBus);
        channel = new QEBAudioChannel(u"Audio 1", nullptr);
        unit = dynamic_cast<QebProcessChannel*>(channel->getUnit());
        ASSERT_NE(unit, nullptr);
    }
    // The order matters. Readers drop their sources while the channels that hold their units are
    // still there, then the channels go, and the buses are released last because patchers and
    // slots may still point at them. The channel may be null when a test has released it itself.
    void TearDown() override
    {
        for (QebProcessChannel* reader : readers)
            reader->setSource(nullptr);
        for (QEBChannel* other : others)
            other->releaseRef();
        if (channel) channel->releaseRef();
        QEBBusValue::setResolver(nullptr);
        for (QebOpBus* bus : gCrouteBuses)
            bus->releaseRef();
        gCrouteBuses.clear();
    }

    QebOpBus* makeBus(int32 kind = QebOpBus::kPlain)
    {
        // The list takes over the reference from new, so tests use the returned pointer freely and
        // do not release it.
        gCrouteBuses.push_back(new QebOpBus(u"bus", kind));
        return gCrouteBuses.back();
    }

    ASendSlot* sendAt(int32 index) const
    {
        // The cast is unchecked: it relies on the channel's send folder holding nothing but send
        // slots at the indices used.
        return static_cast<ASendSlot*>(channel->getSends()->slotAt(index));
    }

    // A further channel of the root whose input is `bus`.
    QebProcessChannel* readerOf(QebOpBus* bus)
    {
        // The channel is kept in `others` for release; `readers` holds only a plain pointer to its
        // unit, valid as long as that channel lives.
        others.push_back(new QEBGroupChannel(u"Group 1", nullptr));
        auto* reader = dynamic_cast<QebProcessChannel*>(others.back()->getUnit());
        reader->setSource(bus);
        readers.push_back(reader);
        return reader;
    }

    QebProcessRoot root;
    QEBChannel* channel = nullptr;
    QebProcessChannel* unit = nullptr;
    std::vector<QEBChannel*> others;
    std::vector<QebProcessChannel*> readers;
    // Built on the root and therefore declared after it, so that it is destroyed first.
    QebTestChannelUnits channelUnits{root};
};

} // namespace

TEST_F(QebProcessChannelRouting, AnAssignedSendFeedsItsBusFromThePostSplitter)
{
    QebOpBus* bus = makeBus();
    ASendSlot* send = sendAt(1);
    // Level is set before there is a bus, so the gain found in the splitter further down shows
    // that routing hands over the value the slot already held.
    send->setLevel(0.5f);
    send->setTargetBus(bus->getBusId());
    send->switchOn(true);

    QebOpOutputPatcher* patcher = send->getOutputPatcher();
    EXPECT_EQ(unit->getPostSplitter()->sendOutputPatcher(1), patcher);
    // The position was never set, so this also pins post-fader as the starting position of a send.
    EXPECT_EQ(unit->getPreSplitter()->sendOutputPatcher(1), nullptr);
    EXPECT_EQ(patcher->getOutputBus(), bus);
    EXPECT_FLOAT_EQ(unit->getPostSplitter()->getSendGain(1), 0.5f);
    EXPECT_TRUE(unit->getPostSplitter()->isSendOn(1));
    EXPECT_EQ(unit->sendTargetBus(1), bus);
    EXPECT_EQ(unit->sendIndex(send), 1);
    EXPECT_EQ(unit->sendSlotAt(1), send);
    EXPECT_TRUE(crouteHolds(unit->getDestinations(), patcher));
    // The block advances the send's level automation through the patcher.
    EXPECT_EQ(patcher->getLevelAutomation(), send);
    // The slot knows its unit only while it is routed; taking the bus away sets this back to null.
    EXPECT_EQ(send->getUnit(), unit);

    // Level and on-state follow the slot without a new routing.
    send->setLevel(0.25f);
    EXPECT_FLOAT_EQ(unit->getPostSplitter()->getSendGain(1), 0.25f);
    send->switchOn(false);
    EXPECT_FALSE(unit->getPostSplitter()->isSendOn(1));
    // Routed again, a send switched off stays off.
    send->refreshTarget();
    EXPECT_FALSE(unit->getPostSplitter()->isSendOn(1));
}

TEST_F(QebProcessChannelRouting, SwitchingPrePostMovesTheSendWithItsGainAndState)
{
    QebOpBus* bus = makeBus();
    ASendSlot* send = sendAt(0);
    send->setLevel(0.5f);
    send->setTargetBus(bus->getBusId());
    send->switchOn(true);
    QebOpOutputPatcher* patcher = send->getOutputPatcher();
    QebOpChannelSplitter* pre = unit->getPreSplitter();
    QebOpChannelSplitter* post = unit->getPostSplitter();

    // 1 selects the pre splitter and 0 the post splitter. The same patcher moves across: the old
    // splitter must give up both its output and its source patcher, otherwise the send would be
    // fed twice.
    send->setPrePost(1);
    EXPECT_EQ(pre->sendOutputPatcher(0), patcher);
    EXPECT_NE(pre->sendSourcePatcher(0), nullptr);
    EXPECT_FLOAT_EQ(pre->getSendGain(0), 0.5f);
    EXPECT_TRUE(pre->isSendOn(0));
    EXPECT_EQ(post->sendOutputPatcher(0), nullptr);
    EXPECT_EQ(post->sendSourcePatcher(0), nullptr);
    EXPECT_FALSE(post->isSendOn(0));
    EXPECT_EQ(patcher->getOutputBus(), bus);
    EXPECT_EQ(unit->sendTargetBus(0), bus);
    EXPECT_TRUE(crouteHolds(unit->getDestinations(), patcher));

    // Gain and switch now reach the pre splitter.
    send->setLevel(0.125f);
    send->switchOn(false);
    EXPECT_FLOAT_EQ(pre->getSendGain(0), 0.125f);
    EXPECT_FALSE(pre->isSendOn(0));

    // The way back must carry the values changed meanwhile, gain 0.125 and switched off, not the
    // 0.5 and on that the post splitter had before.
    send->setPrePost(0);
    EXPECT_EQ(post->sendOutputPatcher(0), patcher);
    EXPECT_FLOAT_EQ(post->getSendGain(0), 0.125f);
    EXPECT_FALSE(post->isSendOn(0));
    EXPECT_EQ(pre->sendOutputPatcher(0), nullptr);
}

TEST_F(QebProcessChannelRouting, ASendWithoutATargetBusIsInNeitherSplitterAndNoDestination)
{
    QebOpBus* bus = makeBus();
    // A pre-fader and a post-fader send, each routed and then unassigned.
    for (int32 prePost : {0, 1})
    {
        SCOPED_TRACE(prePost);
        // The loop value serves as position and as slot index: send 0 is tried post-fader and send
        // 1 pre-fader, so neither round inherits state from the other.
        ASendSlot* send = sendAt(prePost);
        send->setPrePost(prePost);
        send->setTargetBus(bus->getBusId());
        send->switchOn(true);
        // Checks that the send really was routed, since the empty state expected below would
        // otherwise hold from the start.
        ASSERT_EQ(unit->sendTargetBus(prePost), bus);

        send->setTargetBus(0);
        QebOpOutputPatcher* patcher = send->getOutputPatcher();
        EXPECT_EQ(unit->getPreSplitter()->sendOutputPatcher(prePost), nullptr);
        EXPECT_EQ(unit->getPostSplitter()->sendOutputPatcher(prePost), nullptr);
        EXPECT_EQ(unit->getPreSplitter()->sendSourcePatcher(prePost), nullptr);
        EXPECT_EQ(unit->getPostSplitter()->sendSourcePatcher(prePost), nullptr);
        EXPECT_EQ(patcher->getOutputBus(), nullptr);
        EXPECT_EQ(unit->sendTargetBus(prePost), nullptr);
        EXPECT_FALSE(crouteHolds(unit->getDestinations(), patcher));
        EXPECT_EQ(patcher->getLevelAutomation(), nullptr);
        EXPECT_EQ(send->getUnit(), nullptr);
    }
    // Both sends fed this one bus, so it must have lost both of its sources, not just the last
    // one.
    EXPECT_EQ(bus->sourceCount(), 0);
}

TEST_F(QebProcessChannelRouting, RoutingStopsTheWholeRootAndResumesItOnTheNextIdlePass)
{
    QebOpBus* bus = makeBus();
    // Counts are compared with these starting values because building the channel may already have
    // suspended the root.
    const int32 suspends = root.getSuspendCount();
    const int32 pending = root.getPendingResumes();
    sendAt(0)->setTargetBus(bus->getBusId());
    EXPECT_EQ(root.getSuspendCount(), suspends + 1);
    EXPECT_EQ(root.getPendingResumes(), pending + 1);
    unit->connectListenBus(bus);
    EXPECT_EQ(root.getSuspendCount(), suspends + 2);
    root.flushPendingResumes();
    // Two routings raised both counts by two, and the flush pays back every pending resume:
    // suspends + 2 - (pending + 2). Starting from 1 suspension with none pending, the count goes
    // 1, 3, 1.
    EXPECT_EQ(root.getSuspendCount(), suspends - pending);
}

// The main output's bus reads its buffers from another unit, and the block
// walks the patcher: a new arrangement is laid down with the root stopped,
// and the destinations are listed again.
TEST_F(QebProcessChannelRouting, ANewMainOutputArrangementIsLaidDownWithTheRootStopped)
{
    QebOpBus* out = makeBus();
    QebOpOutputPatcher* main = unit->getMainOutputPatcher();
    // Fed without the destinations listed again.
    main->setOutputBus(out);
    // Setting the bus on the patcher directly does not rebuild the list. That leaves it empty
    // here, so finding the patcher in it later shows that the arrangement call collected it.
    ASSERT_TRUE(unit->getDestinations().empty());
    // The root has to be running first; were it still suspended from setup, the witness could not
    // notice a missing suspension.
    root.resume();
    root.flushPendingResumes();
    ASSERT_FALSE(root.isSuspended());

    CrouteSuspensionWitness witness(root);
    main->addDependent(&witness);
    unit->setMainOutputArrangement(ASpeakerArrangement(ASpeakerArrangement::kStereo));
    // The witness is a local and must be detached before it goes out of scope.
    main->removeDependent(&witness);
    EXPECT_GT(witness.notices, 0);
    EXPECT_EQ(witness.unsuspended, 0);
    EXPECT_TRUE(crouteHolds(unit->getDestinations(), main));
    // Held until the idle pass.
    EXPECT_TRUE(root.isSuspended());
    root.flushPendingResumes();
    EXPECT_FALSE(root.isSuspended());
    main->setOutputBus(nullptr);
}

TEST_F(QebProcessChannelRouting, DestinationsHoldEveryPatcherThatFeedsABusOnce)
{
    QebOpBus* out = makeBus();
    QebOpBus* group = makeBus();
    QebOpBus* listen = makeBus();
    EXPECT_TRUE(unit->getDestinations().empty());

    unit->getMainOutputPatcher()->setOutputBus(out);
    sendAt(0)->setTargetBus(group->getBusId());
    sendAt(0)->switchOn(true);
    sendAt(1)->setPrePost(1);
    sendAt(1)->setTargetBus(group->getBusId());
    sendAt(1)->switchOn(true);
    unit->connectListenBus(listen);

    const std::vector<QebOpOutputPatcher*>& destinations = unit->getDestinations();
    // Main output, two sends and two listen taps make five. Both sends share the group bus and
    // both taps the listen bus, yet each counts: the list is per patcher, not per bus.
    EXPECT_EQ(destinations.size(), 5u);
    for (QebOpOutputPatcher* patcher :
         {static_cast<QebOpOutputPatcher*>(unit->getMainOutputPatcher()), sendAt(0)->getOutputPatcher(),
          sendAt(1)->getOutputPatcher(), unit->getPreListenPatcher(), unit->getPostListenPatcher()})
        EXPECT_TRUE(crouteHolds(destinations, patcher));

    // Without a listen bus both taps leave the list at once, 5 to 3, with no separate collecting.
    unit->connectListenBus(nullptr);
    EXPECT_EQ(unit->getDestinations().size(), 3u);
    EXPECT_EQ(unit->listenTargetBus(), nullptr);
    unit->getMainOutputPatcher()->setOutputBus(nullptr);
    // The patcher was changed behind the unit's back, so the list must be collected by hand before
    // the main output drops out, 3 to 2.
    unit->collectDestinations();
    EXPECT_EQ(unit->getDestinations().size(), 2u);
}

TEST_F(QebProcessChannelRouting, EffectDestinationsAreThePluginSectionsOfTheDestinations)
{
    QebOpBus* bus = makeBus();
    auto* first = new QebOpTestEffect(u"send panner");
    auto* second = new QebOpTestEffect(u"other send panner");
    ASendSlot* send = sendAt(0);
    send->setPanner(first);
    // Disabled on purpose, so that finding it enabled after the routing shows that the routing did
    // it.
    first->setEnabled(false);
    send->setTargetBus(bus->getBusId());
    send->switchOn(true);
    EXPECT_EQ(send->getOutputPatcher()->getSectionOperator(), first);
    EXPECT_TRUE(first->isEnabled());
    ASSERT_EQ(unit->getEffectDestinations().size(), 1u);
    EXPECT_EQ(unit->getEffectDestinations()[0], first);

    // The slot's device changed its operator.
    send->setPanner(second);
    // The operator that leaves is disabled and the new one enabled, and the effect list is rebuilt
    // in the same step; a stale entry would leave the first one to be prepared.
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(second->isEnabled());
    ASSERT_EQ(unit->getEffectDestinations().size(), 1u);
    EXPECT_EQ(unit->getEffectDestinations()[0], second);

    // A send that feeds no bus brings no plug-in to prepare.
    send->setTargetBus(0);
    EXPECT_TRUE(unit->getEffectDestinations().empty());
    // The slot lets go of its panner before the test drops its own references.
    send->setPanner(nullptr);
    EXPECT_EQ(send->getOutputPatcher()->getSectionOperator(), nullptr);
    first->releaseRef();
    second->releaseRef();
}

TEST_F(QebProcessChannelRouting, ListenTapsLeadToTheListenBus)
{
    QebOpBus* listen = makeBus();
    unit->connectListenBus(listen);
    QebOpChannelSplitter* input = unit->getInputSplitter();
    QebOpChannelSplitter* output = unit->getOutputSplitter();
    // The listen tap sits in the last send of its splitter: pre-fader in the input splitter,
    // post-fader in the output splitter. Tests derive its index from the send count because
    // channel outputs come before it.
    EXPECT_EQ(input->sendOutputPatcher(input->getSendCount() - 1), unit->getPreListenPatcher());
    EXPECT_EQ(output->sendOutputPatcher(output->getSendCount() - 1), unit->getPostListenPatcher());
    EXPECT_EQ(unit->getPreListenPatcher()->getOutputBus(), listen);
    EXPECT_EQ(unit->listenTargetBus(), listen);
    // Connected, nothing is heard until listen is switched on.
    EXPECT_FALSE(input->isSendOn(input->getSendCount() - 1));
    EXPECT_FALSE(output->isSendOn(output->getSendCount() - 1));

    auto* pre = new QebOpTestEffect(u"pre listen");
    auto* post = new QebOpTestEffect(u"post listen");
    unit->setListenOperators(pre, post);
    EXPECT_EQ(unit->getPreListenPatcher()->getSectionOperator(), pre);
    EXPECT_EQ(unit->getPostListenPatcher()->getSectionOperator(), post);
    EXPECT_EQ(unit->getEffectDestinations().size(), 2u);
    // Passing null takes the operators off the patchers, disables them and empties the effect
    // list, after which they can be released.
    unit->setListenOperators(nullptr, nullptr);
    EXPECT_FALSE(pre->isEnabled());
    EXPECT_FALSE(post->isEnabled());
    EXPECT_TRUE(unit->getEffectDestinations().empty());
    pre->releaseRef();
    post->releaseRef();
}

// Taking a tap's bus away clears its patcher; the listen operators the
// channel was given come back with the next bus, and operators given before
// any bus are not lost either.
TEST_F(QebProcessChannelRouting, ListenOperatorsSurviveTheListenBusGoingAndComing)
{
    QebOpBus* first = makeBus();
    QebOpBus* second = makeBus();
    auto* pre = new QebOpTestEffect(u"pre listen");
    auto* post = new QebOpTestEffect(u"post listen");
    QebOpOutputPatcher* prePatcher = unit->getPreListenPatcher();
    QebOpOutputPatcher* postPatcher = unit->getPostListenPatcher();
    // No listen bus is connected yet, so the unit has to remember the operators itself until a tap
    // can take them.
    unit->setListenOperators(pre, post);

    // The first round covers operators given before any bus, the second their return after the bus
    // was taken away. setListenOperators is not called again in between, so the second round
    // depends on what the unit remembered.
    for (QebOpBus* bus : {first, second})
    {
        SCOPED_TRACE(bus == first ? "before any bus" : "after the bus went");
        unit->connectListenBus(bus);
        EXPECT_EQ(prePatcher->getSectionOperator(), pre);
        EXPECT_EQ(postPatcher->getSectionOperator(), post);
        EXPECT_TRUE(pre->isEnabled());
        EXPECT_TRUE(post->isEnabled());
        EXPECT_EQ(unit->getEffectDestinations().size(), 2u);

        unit->connectListenBus(nullptr);
        EXPECT_EQ(prePatcher->getSectionOperator(), nullptr);
        EXPECT_FALSE(pre->isEnabled());
        EXPECT_FALSE(post->isEnabled());
        EXPECT_TRUE(unit->getEffectDestinations().empty());
    }

    // Taken back, they stay away from the next bus.
    unit->setListenOperators(nullptr, nullptr);
    // Null operators must be remembered too; if the unit still held the old pair, this connection
    // would bring it back.
    unit->connectListenBus(first);
    EXPECT_EQ(prePatcher->getSectionOperator(), nullptr);
    EXPECT_EQ(postPatcher->getSectionOperator(), nullptr);
    unit->connectListenBus(nullptr);
    pre->releaseRef();
    post->releaseRef();
}

TEST_F(QebProcessChannelRouting, EnablingListenEnablesExactlyOneTap)
{
    // Position and switch as asked, then the expected state of the two taps. On with pre-fader
    // gives the pre tap alone, on without it the post tap alone, and off gives neither.
    struct Case
    {
        bool preFader;
        bool on;
        bool preTap;
        bool postTap;
    };
    const Case cases[] = {
        {false, true, false, true},
        {true, true, true, false},
        {false, false, false, false},
        {true, false, false, false},
    };
    QebOpBus* listen = makeBus();
    unit->connectListenBus(listen);
    QebOpChannelSplitter* input = unit->getInputSplitter();
    QebOpChannelSplitter* output = unit->getOutputSplitter();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pre-fader " << c.preFader << " on " << c.on);
        unit->setListenPreFader(c.preFader);
        // Start from the opposite state so that both taps must change.
        unit->enableListen(!c.on);
        unit->enableListen(c.on);
        // Both taps are read in each case, so a tap left on from the opposite state fails even
        // when the wanted one is right.
        EXPECT_EQ(input->isSendOn(input->getSendCount() - 1), c.preTap);
        EXPECT_EQ(output->isSendOn(output->getSendCount() - 1), c.postTap);
    }
}

TEST_F(QebProcessChannelRouting, SwitchingTheListenPositionCarriesTheEnabledTapAlong)
{
    QebOpBus* listen = makeBus();
    unit->connectListenBus(listen);
    QebOpChannelSplitter* input = unit->getInputSplitter();
    QebOpChannelSplitter* output = unit->getOutputSplitter();
    const int32 preTap = input->getSendCount() - 1;
    const int32 postTap = output->getSendCount() - 1;
    // Listen is switched on only once. The checks that follow depend on each change of position
    // moving the on-state to the other tap and clearing the one it leaves.
    unit->enableListen(true);

    unit->setListenPreFader(true);
    EXPECT_TRUE(input->isSendOn(preTap));
    EXPECT_FALSE(output->isSendOn(postTap));
    unit->setListenPreFader(false);
    EXPECT_FALSE(input->isSendOn(preTap));
    EXPECT_TRUE(output->isSendOn(postTap));

    // A frozen channel has no live input: it listens post-fader whatever is asked.
    unit->setListenPreFader(true);
    auto* player = new QebOpTestEffect(u"freeze player");
    // Installing the player moves an enabled pre-fader listen over to the post tap by itself.
    unit->setFreezePlayer(player, -1, -1);
    EXPECT_FALSE(unit->isListenPreFader());
    EXPECT_FALSE(input->isSendOn(preTap));
    EXPECT_TRUE(output->isSendOn(postTap));
    // While the player is installed, a request for pre-fader changes neither the reported position
    // nor the taps.
    unit->setListenPreFader(true);
    EXPECT_FALSE(unit->isListenPreFader());
    EXPECT_FALSE(input->isSendOn(preTap));
    EXPECT_TRUE(output->isSendOn(postTap));
    // Enabling again must also respect the forced position; going by the last request alone would
    // open the pre tap.
    unit->enableListen(true);
    EXPECT_FALSE(input->isSendOn(preTap));
    EXPECT_TRUE(output->isSendOn(postTap));
    // The unit gives up the player before the last reference of the test goes.
    unit->setFreezePlayer(nullptr, -1, -1);
    player->releaseRef();
}

TEST_F(QebProcessChannelRouting, ASendIntoAMixingBusLinksTheSoloOfTheChannelsReadingIt)
{
    struct Case
    {
        int32 kind;
        bool linked;
    };
    // Group, effect return and output channel buses link the solo; plain, instrument and side
    // chain buses do not, although the send is routed to them in the same way.
    const Case cases[] = {
        {QebOpBus::kPlain, false},       {QebOpBus::kGroup, true},         {QebOpBus::kInstrument, false},
        {QebOpBus::kEffectReturn, true}, {QebOpBus::kOutputChannel, true}, {QebOpBus::kSideChain, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        QebOpBus* bus = makeBus(c.kind);
        QebProcessChannel* reader = readerOf(bus);
        sendAt(0)->setTargetBus(bus->getBusId());
        // The target was set while the send could still be off, and an off send has no partners,
        // so switching on has to create the link as well.
        sendAt(0)->switchOn(true);
        EXPECT_EQ(crouteFeeds(channel, reader), c.linked);
        // Moving the send away unlinks them.
        sendAt(0)->setTargetBus(0);
        // Send 0 is reused for every kind, so each round must end unlinked to leave nothing over
        // for the next.
        EXPECT_FALSE(crouteFeeds(channel, reader));
    }
}

TEST_F(QebProcessChannelRouting, SoloPartnersAreTheReadersOfTheBusOrOfTheBusItLiesIn)
{
    QebOpBus* group = makeBus(QebOpBus::kGroup);
    QebOpBus* child = group->createChildBus(u"left", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    QebOpBus* otherGroup = makeBus(QebOpBus::kGroup);
    // This reader takes the whole group, not the child that the send will feed, so the link can
    // only be found by going from the child bus to the one it lies in.
    QebProcessChannel* wholeReader = readerOf(group);
    QebProcessChannel* otherReader = readerOf(otherGroup);

    // The send feeds the child bus: the channel reading the whole bus hears it.
    gCrouteBuses.push_back(child);
    // TearDown releases every listed bus, so the child needs a reference of its own; without it
    // that release would take one the test does not hold.
    child->retain();
    sendAt(1)->setTargetBus(child->getBusId());
    sendAt(1)->switchOn(true);
    EXPECT_TRUE(crouteFeeds(channel, wholeReader));
    EXPECT_FALSE(crouteFeeds(channel, otherReader));

    // Retargeted: the old partner goes, the new one comes.
    sendAt(1)->setTargetBus(otherGroup->getBusId());
    sendAt(1)->switchOn(true);
    EXPECT_FALSE(crouteFeeds(channel, wholeReader));
    EXPECT_TRUE(crouteFeeds(channel, otherReader));

    // A switched-off send is routed without partners.
    sendAt(1)->switchOn(false);
    sendAt(1)->setTargetBus(group->getBusId());
    // Rerouting drops the old partner even though the send is off, and adds none for the new bus.
    EXPECT_FALSE(crouteFeeds(channel, wholeReader));
    EXPECT_FALSE(crouteFeeds(channel, otherReader));
    // Two sends into one bus: re-routing one keeps the partners of the other.
    sendAt(1)->switchOn(true);
    // Send 1 still leads to the first group. Send 0 now links the other reader, send 1 joins it
    // there and then goes back. The other reader must stay linked, because send 0 still feeds it;
    // unlinking by the old target of send 1 alone would lose it.
    sendAt(0)->setTargetBus(otherGroup->getBusId());
    sendAt(0)->switchOn(true);
    sendAt(1)->setTargetBus(otherGroup->getBusId());
    sendAt(1)->switchOn(true);
    sendAt(1)->setTargetBus(group->getBusId());
    sendAt(1)->switchOn(true);
    EXPECT_TRUE(crouteFeeds(channel, otherReader));
    EXPECT_TRUE(crouteFeeds(channel, wholeReader));
    sendAt(0)->setTargetBus(0);
    sendAt(1)->setTargetBus(0);
    EXPECT_FALSE(crouteFeeds(channel, otherReader));

    // The links go with the channel.
    sendAt(1)->setTargetBus(group->getBusId());
    sendAt(1)->switchOn(true);
    EXPECT_TRUE(crouteFeeds(channel, wholeReader));
    // Releases the channel with a link still in place, so the reader would keep a pointer to a
    // dead channel if the link were not taken down.
    channel->releaseRef();
    // Keeps TearDown from releasing the channel a second time.
    channel = nullptr;
    EXPECT_TRUE(wholeReader->getChannel()->getInputs().empty());
}

// A unit built from slot folders of its own: sends, foldbacks and channel outputs.
class QebProcessChannelRoutingFolders : public QebProcessChannelRouting
{
protected:
    void SetUp() override
    {
        // The base part comes first, since it makes the channel that the folder unit is built on.
        QebProcessChannelRouting::SetUp();
        for (ASlotFolder* folder : {&sendFolder, &foldbackFolder})
            folder->addSlot(new ASendSlot);
        outputFolder.addSlot(new ASendSlot);
        outputFolder.addSlot(new ASendSlot);
        // One send and one foldback share the pre and post splitters as sends 0 and 1. The two
        // outputs go to the output splitter, where the listen tap follows as a third send.
        folderUnit = new QebProcessChannel(channel, nullptr, &sendFolder, nullptr, nullptr, true, false,
                                           &outputFolder, &foldbackFolder);
        root.addChild(folderUnit);
    }
    void TearDown() override
    {
        // The slots outlive the unit here: their patchers leave the buses first.
        for (ASlotFolder* folder : {&sendFolder, &foldbackFolder, &outputFolder})
            for (int32 i = 0; i < folder->countSlots(); ++i)
                static_cast<ASendSlot*>(folder->slotAt(i))->setTargetBus(0);
        folderUnit->connectListenBus(nullptr);
        // Released before the base TearDown, which lets go of the channel and the buses the unit
        // refers to.
        folderUnit->releaseRef();
        QebProcessChannelRouting::TearDown();
    }

    ASendSlot* slotOf(ASlotFolder& folder, int32 index)
    {
        return static_cast<ASendSlot*>(folder.slotAt(index));
    }

    // The folders are fixture members, so they last until after TearDown, by which time the unit
    // that was built on them has been released.
    ASlotFolder sendFolder{"Sends"};
    ASlotFolder foldbackFolder{"foldbackSendFolder"};
    ASlotFolder outputFolder{"Outputs"};
    QebProcessChannel* folderUnit = nullptr;
};

TEST_F(QebProcessChannelRoutingFolders, FoldbacksFollowTheSendsInTheSplitters)
{
    // A group bus, because an ordinary send into one does link the solo. With a plain bus the
    // missing partner checked below would prove nothing.
    QebOpBus* monitor = makeBus(QebOpBus::kGroup);
    QebProcessChannel* reader = readerOf(monitor);
    ASendSlot* foldback = slotOf(foldbackFolder, 0);
    EXPECT_EQ(folderUnit->sendIndex(slotOf(sendFolder, 0)), 0);
    // The index runs on through both folders: one send takes 0, so the first foldback gets 1. An
    // output slot belongs to neither folder and gives -1.
    EXPECT_EQ(folderUnit->sendIndex(foldback), 1);
    EXPECT_EQ(folderUnit->sendIndex(slotOf(outputFolder, 0)), -1);
    EXPECT_EQ(folderUnit->sendSlotAt(1), foldback);
    EXPECT_EQ(folderUnit->sendSlotAt(2), nullptr);
    EXPECT_EQ(folderUnit->sendSlotAt(-1), nullptr);

    foldback->setTargetBus(monitor->getBusId());
    foldback->switchOn(true);
    EXPECT_EQ(folderUnit->getPostSplitter()->sendOutputPatcher(1), foldback->getOutputPatcher());
    // Foldback targets are asked by position in their own folder, so the slot at splitter index 1
    // is foldback 0 here. A negative index gives null.
    EXPECT_EQ(folderUnit->foldbackTargetBus(0), monitor);
    EXPECT_EQ(folderUnit->sendTargetBus(0), nullptr);
    EXPECT_EQ(folderUnit->foldbackTargetBus(-1), nullptr);
    // The performers' mix is no solo partner.
    EXPECT_FALSE(crouteFeeds(channel, reader));
    foldback->setTargetBus(0);
}

TEST_F(QebProcessChannelRoutingFolders, ChannelOutputsFeedTheOutputSplitter)
{
    QebOpBus* first = makeBus();
    QebOpBus* second = makeBus();
    QebOpChannelSplitter* splitter = folderUnit->getOutputSplitter();
    // Two output slots and the post listen tap.
    ASSERT_EQ(splitter->getSendCount(), 3);
    auto* panner = new QebOpTestEffect(u"output panner");
    // Given before the slot has a bus; the routing two steps later has to attach it to the patcher
    // and enable it.
    slotOf(outputFolder, 1)->setPanner(panner);
    slotOf(outputFolder, 0)->setTargetBus(first->getBusId());
    slotOf(outputFolder, 0)->switchOn(true);
    slotOf(outputFolder, 1)->setTargetBus(second->getBusId());
    slotOf(outputFolder, 1)->switchOn(true);
    EXPECT_EQ(splitter->sendOutputPatcher(0), slotOf(outputFolder, 0)->getOutputPatcher());
    EXPECT_EQ(splitter->sendTargetBus(1), second);
    EXPECT_TRUE(splitter->isSendOn(0));
    EXPECT_EQ(slotOf(outputFolder, 1)->getOutputPatcher()->getSectionOperator(), panner);
    EXPECT_TRUE(panner->isEnabled());
    // Only the two outputs feed buses, and only the second has an operator, hence two destinations
    // but one effect.
    EXPECT_EQ(folderUnit->getDestinations().size(), 2u);
    ASSERT_EQ(folderUnit->getEffectDestinations().size(), 1u);
    // Outputs are no sends.
    EXPECT_EQ(folderUnit->getPreSplitter()->sendOutputPatcher(0), nullptr);
    EXPECT_EQ(folderUnit->getPostSplitter()->sendOutputPatcher(0), nullptr);

    slotOf(outputFolder, 0)->switchOn(false);
    EXPECT_FALSE(splitter->isSendOn(0));
    // Acts on the splitter directly, so the output sounds although its slot was switched off just
    // before.
    folderUnit->enableOutput(0, true);
    EXPECT_TRUE(splitter->isSendOn(0));

    // The splitter's last send is the post listen tap, out of the outputs' reach.
    QebOpBus* listen = makeBus();
    folderUnit->connectListenBus(listen);
    folderUnit->enableListen(true);
    // Index 2 exists in the splitter but not among the two outputs. The call must be ignored, or
    // it would silence the listen tap switched on just above.
    folderUnit->enableOutput(2, false);
    EXPECT_TRUE(splitter->isSendOn(2));
    // Two outputs and two listen taps.
    EXPECT_EQ(folderUnit->getDestinations().size(), 4u);

    slotOf(outputFolder, 1)->setTargetBus(0);
    EXPECT_EQ(splitter->sendOutputPatcher(1), nullptr);
    // The slot still has its panner, but without a bus its patcher is no destination, so there is
    // nothing to prepare.
    EXPECT_TRUE(folderUnit->getEffectDestinations().empty());
    slotOf(outputFolder, 1)->setPanner(nullptr);
    EXPECT_EQ(slotOf(outputFolder, 1)->getOutputPatcher()->getSectionOperator(), nullptr);
    EXPECT_FALSE(panner->isEnabled());
    panner->releaseRef();
}

TEST_F(QebProcessChannelRouting, ANewSendOperatorAsksForAReorderOnlyWhenTheSendsLatencyChanged)
{
    QebOpBus* bus = makeBus();
    ASendSlot* send = sendAt(0);
    send->setTargetBus(bus->getBusId());
    send->switchOn(true);
    // The root runs: the resume it was made waiting for, then the deferred ones.
    root.resume();
    // From the second round on, the path goes 0 to 100, which asks for a reorder, 100 to 100,
    // which does not although the operator is a new one, and 100 to 0, which does again. The first
    // round is judged by the latency measured before it.
    for (int64 latency : {0, 100, 100, 0})
    {
        SCOPED_TRACE(latency);
        root.flushPendingResumes();
        ASSERT_FALSE(root.isSuspended());
        // The flag has to be clear before the swap, or the check at the end would read what the
        // previous round left.
        ASSERT_FALSE(root.isCompensationDirty());
        const int64 before = unit->getLatencyTo(send->getOutputPatcher());
        auto* panner = new QebOpTestEffect(u"send panner");
        panner->setLatencySamples(latency);
        // The slot gives up the previous panner only once the unit has let it go.
        send->setPanner(panner);
        // The test drops its own reference straight away, so the panner lives on only through the
        // slot and its routing.
        panner->releaseRef();
        EXPECT_EQ(send->getOutputPatcher()->getSectionOperator(), panner);
        EXPECT_EQ(unit->getLatencyTo(send->getOutputPatcher()), latency);
        EXPECT_EQ(root.isCompensationDirty(), latency != before);
    }
    root.flushPendingResumes();
    send->setTargetBus(0);
}

TEST_F(QebProcessChannelRouting, ASlotOfTheWrongClassAmongTheSendsIsIgnored)
{
    QebOpBus* bus = makeBus();
    ASlotFolder sendSlots("Sends");
    // The plug-in slot takes position 0, so the real send sits at index 1. It is not skipped in
    // the count: the send keeps index 1 in the splitters too.
    sendSlots.addSlot(new APluginSlot);
    sendSlots.addSlot(new ASendSlot);
    auto* mixed =
        new QebProcessChannel(nullptr, nullptr, &sendSlots, nullptr, nullptr, false, false, nullptr, nullptr);
    root.addChild(mixed);
    EXPECT_EQ(mixed->sendSlotAt(0), nullptr);
    EXPECT_EQ(mixed->sendSlotAt(1), sendSlots.slotAt(1));
    // The routing message is refused, and the gain and switch calls that follow must leave the
    // splitter at its default gain of 1 instead of 0.5.
    EXPECT_FALSE(mixed->routingMessage(sendSlots.slotAt(0), ASlot::kRoutingRebuilt));
    mixed->setSendGain(0, 0.5f);
    mixed->enableSend(0, true);
    EXPECT_FLOAT_EQ(mixed->getPostSplitter()->getSendGain(0), 1.0f);

    // Its neighbour still routes; without a listen tap there is nothing to connect.
    static_cast<ASendSlot*>(sendSlots.slotAt(1))->setTargetBus(bus->getBusId());
    static_cast<ASendSlot*>(sendSlots.slotAt(1))->switchOn(true);
    EXPECT_EQ(mixed->sendTargetBus(1), bus);
    mixed->connectListenBus(bus);
    mixed->enableListen(true);
    EXPECT_EQ(mixed->listenTargetBus(), nullptr);
    // The send is the only destination: connecting and enabling listen added nothing.
    EXPECT_EQ(mixed->getDestinations().size(), 1u);
    // The slots are in a local folder that outlives the unit, so the patcher leaves the bus before
    // the unit is released.
    static_cast<ASendSlot*>(sendSlots.slotAt(1))->setTargetBus(0);
    mixed->releaseRef();
}
