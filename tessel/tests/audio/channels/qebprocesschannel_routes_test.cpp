// The route walks of a bus reaching a real channel unit: clearing and
// refreshing the selectors and slot targets that lie in the bus, and a
// driver input bus forwarding the child buses of the channel's output bus.
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// Bus identifiers 1 to 3 of the test's buses.
QebOpBus* gCchainRouteBuses[4] = {};

// An id doubles as the position in the array, so only 1, 2 and 3 can resolve; 0 and anything from
// 4 up give nullptr. A slot whose id is 0 therefore has no target.
QebOpBus* cchainResolveBus(int32 busId)
{
    return busId > 0 && busId < 4 ? gCchainRouteBuses[busId] : nullptr;
}

// Counts the notices each sender sends.
class CchainNoticeCounter : public CmObject
{
public:
    // The subscript starts a new sender at zero, so its first notice counts as 1. The message
    // number is ignored: every kind of notice counts alike.
    void update(CmObject* sender, int32) override { ++notices[sender]; }
    int32 of(CmObject* sender) const
    {
        // Looked up with find so that asking about a silent sender adds no entry for it.
        auto found = notices.find(sender);
        return found == notices.end() ? 0 : found->second;
    }
    std::map<CmObject*, int32> notices;
};

class QebProcessChannelRoutes : public ::testing::Test
{
protected:
    // Routes four things into the group bus or its child (main output patcher, output selector,
    // send 0 and the listen bus) and only send 1 elsewhere. Send 1 is the control that a walk over
    // the group bus must leave alone.
    void SetUp() override
    {
        bus = new QebOpBus(u"group bus");
        child = bus->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kStereo));
        other = new QebOpBus(u"other bus");
        gCchainRouteBuses[1] = bus;
        gCchainRouteBuses[2] = child;
        gCchainRouteBuses[3] = other;
        QEBBusValue::setResolver(&cchainResolveBus);

        channel = new QEBAudioChannel(u"Audio 1", nullptr);
        unit = dynamic_cast<QebProcessChannel*>(channel->getUnit());
        // A failed assertion ends SetUp but TearDown still runs, so everything TearDown releases
        // unconditionally is created above this line.
        ASSERT_NE(unit, nullptr);
        unit->getMainOutputPatcher()->setOutputBus(bus);
        channel->getOutputBusValue().setBusId(1, false);
        sendAt(0)->setTargetBus(2);
        sendAt(1)->setTargetBus(3);
        unit->setListenBus(child);
    }
    // The channel goes first because its patchers and slots still refer to the buses. The child
    // bus gets no release here: the test never retained it.
    void TearDown() override
    {
        if (channel) channel->releaseRef();
        QEBBusValue::setResolver(nullptr);
        for (QebOpBus*& known : gCchainRouteBuses)
            known = nullptr;
        other->releaseRef();
        bus->releaseRef();
    }

    ASendSlot* sendAt(int32 index) const
    {
        return static_cast<ASendSlot*>(channel->getSends()->slotAt(index));
    }

    // Declared ahead of channelUnits, which is built on it; members are destroyed in reverse
    // order, so the root outlives the units helper.
    QebProcessRoot root;
    QebOpBus* bus = nullptr;
    QebOpBus* child = nullptr;
    QebOpBus* other = nullptr;
    QEBChannel* channel = nullptr;
    QebProcessChannel* unit = nullptr;
    QebTestChannelUnits channelUnits{root};
};

} // namespace

TEST_F(QebProcessChannelRoutes, ClearingABusDropsEveryRouteIntoItOrItsChildren)
{
    EXPECT_EQ(unit->getListenTargetBus(), child);
    EXPECT_EQ(unit->slotTargetBus(IQebChannelRoutes::kSends, 0), child);
    EXPECT_EQ(unit->slotCount(IQebChannelRoutes::kSends), 2);
    EXPECT_EQ(unit->slotCount(IQebChannelRoutes::kOutputs), 0);

    bus->clearRoutesToBus();
    EXPECT_EQ(channel->getOutputBusValue().getBusId(), 0);
    EXPECT_EQ(sendAt(0)->getOutputBusValue().getBusId(), 0);
    // Send 1 aims at bus 3, outside the group bus, and keeps its id, while send 0 lost id 2
    // because that is the child.
    EXPECT_EQ(sendAt(1)->getOutputBusValue().getBusId(), 3);
    EXPECT_EQ(unit->getListenTargetBus(), nullptr);
    EXPECT_EQ(unit->getPreListenPatcher()->getOutputBus(), nullptr);
}

TEST_F(QebProcessChannelRoutes, RefreshingABusTouchesTheMatchingSelectorsWithoutNewValues)
{
    CchainNoticeCounter counter;
    channel->getOutputBusValue().addDependent(&counter);
    channel->getInputBusValue().addDependent(&counter);
    sendAt(0)->getOutputBusValue().addDependent(&counter);
    sendAt(1)->getOutputBusValue().addDependent(&counter);

    // The output selector holds id 1, the bus itself, and send 0 holds id 2, its child: one notice
    // each. Send 1 holds id 3 and stays silent.
    bus->refreshRoutesToBus();
    EXPECT_EQ(counter.of(&channel->getOutputBusValue()), 1);
    EXPECT_EQ(counter.of(&sendAt(0)->getOutputBusValue()), 1);
    EXPECT_EQ(counter.of(&sendAt(1)->getOutputBusValue()), 0);
    // The channel reads no bus yet: its input selector stays quiet.
    EXPECT_EQ(counter.of(&channel->getInputBusValue()), 0);
    EXPECT_EQ(channel->getOutputBusValue().getBusId(), 1);
    EXPECT_EQ(sendAt(0)->getOutputBusValue().getBusId(), 2);
    EXPECT_EQ(unit->getListenTargetBus(), child);

    // The counter is a local, so it must leave all four selectors before the test body ends.
    channel->getOutputBusValue().removeDependent(&counter);
    channel->getInputBusValue().removeDependent(&counter);
    sendAt(0)->getOutputBusValue().removeDependent(&counter);
    sendAt(1)->getOutputBusValue().removeDependent(&counter);
}

TEST_F(QebProcessChannelRoutes, ADriverInputBusForwardsTheChildBusesOfItsChannelsOutputBus)
{
    auto* input = new QebOpDroskInputBus(u"Stereo In");
    unit->setSource(input);
    EXPECT_EQ(unit->getSourceBus(), input);
    EXPECT_EQ(input->childBusCount(), bus->childBusCount());
    // Pins the number as well, since the comparison above would also hold with no children on
    // either side.
    EXPECT_EQ(input->childBusCount(), 1);

    // The forwarded count follows the current output bus: `other` has no children, so it drops
    // from 1 to 0 without the source being set again.
    unit->getMainOutputPatcher()->setOutputBus(other);
    EXPECT_EQ(input->childBusCount(), 0);
    unit->setSource(nullptr);
    input->releaseRef();
}

TEST_F(QebProcessChannelRoutes, TheClickGoesOnlyToADriverOutputBus)
{
    auto* out = new QebOpDroskOutputBus(u"Stereo Out");
    // The main output is still the plain group bus here, so these calls must leave the unconnected
    // driver bus untouched.
    unit->setClickEnabled(true);
    unit->setClickLevels(0.25f, 0.5f);
    EXPECT_FALSE(out->isClickEnabled());

    unit->getMainOutputPatcher()->setOutputBus(out);
    unit->setClickEnabled(true);
    unit->setClickLevels(0.25f, 0.5f);
    EXPECT_TRUE(out->isClickEnabled());
    unit->setClickEnabled(false);
    EXPECT_FALSE(out->isClickEnabled());
    // The patcher lets go of the bus before the test drops its reference.
    unit->getMainOutputPatcher()->setOutputBus(nullptr);
    out->releaseRef();
}
