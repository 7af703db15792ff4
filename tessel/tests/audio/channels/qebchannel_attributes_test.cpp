// A channel's stored state: what a user set on it comes back in a fresh
// channel (name, tag text, values, its own buses with their arrangements and
// a driver bus's connections), the selection and stray entries do not, and
// a reset to defaults leaves the name and the buses alone.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "model/devices/channels/psolomanager.h"
#include "tessel/tests/audio/support/qebtestdroskdevice.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

std::u16string storeChText(const ConstString& text)
{
    String copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

UValue* storeChValue(QEBChannel& channel, int32 tag)
{
    return static_cast<UValue*>(channel.getValueByTag(tag));
}

void storeChArrange(QebOpBus* bus, int32 type)
{
    ASpeakerArrangement input(type);
    ASpeakerArrangement output(type);
    bus->setArrangement(input, output);
}

// Channels are made on the suspended root without units; whatever they
// leave behind is resumed by the engine guard.
class StoreChannelAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override { engine.emplace(); }
    void TearDown() override
    {
        for (QEBChannel* channel : made)
            channel->releaseRef();
        made.clear();
        engine.reset();
    }
    template <class Channel>
    Channel* keep(Channel* channel)
    {
        made.push_back(channel);
        return channel;
    }
    QEBGroupChannel* group(const char16* name) { return keep(new QEBGroupChannel(name, nullptr)); }

    std::optional<QebTestEngineState> engine;
    std::vector<QEBChannel*> made;
};

// A channel that provides its own input bus, as group and effect-return
// channels do.
class StoreOwnBusChannel : public QEBChannel
{
public:
    StoreOwnBusChannel(const char16* name, int32 type)
        : QEBChannel(kSubmixer, name, nullptr, QebChannelConfig::group())
    {
        auto* bus = new QebOpBus(name, QebOpBus::kGroup);
        storeChArrange(bus, type);
        setOwnInputBus(bus);
        setInputBus(bus);
    }
};

} // namespace

TEST_F(StoreChannelAttributesTest, NameTagAndValuesComeBackInAFreshChannel)
{
    struct Case
    {
        int32 tag;
        int32 value;
    };
    // Each differs from the channel's default.
    const Case cases[] = {
        {QEBChannel::kVolumeTag, 12000},   {QEBChannel::kInputGainTag, 700}, {QEBChannel::kVuSelectTag, 1},
        {QEBChannel::kVuRangeTag, 1},      {QEBChannel::kInputPhaseTag, 1},  {QEBChannel::kMonitorTag, 1},
        {QEBChannel::kLinkedPannerTag, 1},
    };
    QEBGroupChannel* source = group(u"Drums Bus");
    source->setTagText(u"kit");
    for (const Case& c : cases)
        storeChValue(*source, c.tag)->setValue(c.value);

    FAttributes stored;
    ASSERT_TRUE(source->storeAttributes(stored));

    QEBGroupChannel* target = group(u"Group 7");
    ASSERT_TRUE(target->restoreAttributes(stored));
    EXPECT_EQ(storeChText(target->getName()), u"Drums Bus");
    EXPECT_EQ(std::u16string(target->getTagText()), u"kit");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(storeChValue(*target, c.tag)->getValue(), c.value);
    }
}

TEST_F(StoreChannelAttributesTest, TheSelectionAndStrayEntriesAreNotTakenOver)
{
    // Paste and the settings file restore into selected channels: taking the
    // source's selection over would change which channels they reach.
    QEBGroupChannel* source = group(u"Source");
    source->setSelected(false);
    FAttributes stored;
    ASSERT_TRUE(source->storeAttributes(stored));
    // A newer channel's value and a hostile selection entry.
    for (int32 tag : {int32(QEBChannel::kSelectedTag), int32(QEBChannel::kIOChangedTag), int32(31337)})
    {
        auto* entry = new FAttributes;
        entry->setInt("ValueTag", tag);
        entry->setInt("Value", 1);
        stored.queueObject("Values", entry);
    }

    QEBGroupChannel* target = group(u"Target");
    target->setSelected(true);
    const int32 ioChanged = storeChValue(*target, QEBChannel::kIOChangedTag)->getValue();
    ASSERT_TRUE(target->restoreAttributes(stored));
    EXPECT_TRUE(target->isSelected());
    EXPECT_EQ(storeChValue(*target, QEBChannel::kIOChangedTag)->getValue(), ioChanged);
    EXPECT_EQ(storeChText(target->getName()), u"Source");
}

TEST_F(StoreChannelAttributesTest, BusesComeBackWithTheirArrangementsIdentifiersAndRouting)
{
    auto* source = keep(new StoreOwnBusChannel(u"Surround Group", ASpeakerArrangement::k51));
    source->getOutputBusValue().setBusId(4242, false);
    const int32 storedId = source->getInputBus()->getBusId();

    FAttributes stored;
    ASSERT_TRUE(source->storeAttributes(stored));

    auto* target = keep(new StoreOwnBusChannel(u"Fresh", ASpeakerArrangement::kStereo));
    QebOpBus* fresh = target->getInputBus();
    ASSERT_TRUE(target->restoreAttributes(stored));

    // Channels route to a bus by its identifier: it must survive the reload.
    EXPECT_EQ(target->getInputBus(), fresh);
    EXPECT_EQ(fresh->getBusId(), storedId);
    EXPECT_EQ(storeChText(fresh->getName()), u"Surround Group");
    ASSERT_NE(fresh->getInputArrangement(0), nullptr);
    EXPECT_EQ(fresh->getInputArrangement(0)->getType(), static_cast<int32>(ASpeakerArrangement::k51));
    EXPECT_EQ(target->getOutputBusValue().getBusId(), 4242);
    // Every suspension made for the new arrangement has its resume waiting.
    EXPECT_GT(engine->root()->getSuspendCount(), engine->suspendsBefore());
    engine->root()->flushPendingResumes();
    EXPECT_EQ(engine->root()->getSuspendCount(), engine->suspendsBefore());
}

TEST_F(StoreChannelAttributesTest, AnInputChannelsDriverBusKeepsItsArrangementAndConnections)
{
    QebTestDroskDevice driver{8, 8};
    PDroskDevice* device = new PDroskDevice(u"Store Channel Device", &driver);

    // A surround bus as well: a bus's own restore takes wide arrangements
    // back as stereo, which would drop four of the six connections.
    for (int32 type : {int32(ASpeakerArrangement::kStereo), int32(ASpeakerArrangement::k51)})
    {
        SCOPED_TRACE(type);
        auto* source = keep(new QEBInputChannel(nullptr, 10001, 0));
        auto* bus = static_cast<QebOpDroskBus*>(source->getInputBus());
        storeChArrange(bus, type);
        const int32 pins = bus->pinCount();
        ASSERT_EQ(pins, ASpeakerArrangement(type).getSpeakerCount());
        for (int32 pin = 0; pin < pins; ++pin)
            ASSERT_TRUE(bus->pinAt(pin)->connect(device->getInputPort(7 - pin)));

        FAttributes stored;
        ASSERT_TRUE(source->storeAttributes(stored));
        auto* target = keep(new QEBInputChannel(nullptr, 10002, 0));
        ASSERT_TRUE(target->restoreAttributes(stored));

        auto* restored = static_cast<QebOpDroskBus*>(target->getInputBus());
        EXPECT_EQ(restored->getInputArrangement(0)->getType(), type);
        ASSERT_EQ(restored->pinCount(), pins);
        for (int32 pin = 0; pin < pins; ++pin)
            EXPECT_EQ(restored->pinAt(pin)->getConnection(0), device->getInputPort(7 - pin)) << pin;

        for (QEBChannel* channel : {static_cast<QEBChannel*>(source), static_cast<QEBChannel*>(target)})
            static_cast<QebOpDroskBus*>(channel->getInputBus())->disconnectAllPins();
    }
    device->releaseRef();
}

// Paste and a reloaded project read one stored state more than once: each
// restore reads every list, the bus's connections too, from its start.
TEST_F(StoreChannelAttributesTest, OneStoredStateRestoresAlikeIntoEveryChannel)
{
    QebTestDroskDevice driver{8, 8};
    PDroskDevice* device = new PDroskDevice(u"Store Channel Twice Device", &driver);
    auto* source = keep(new QEBInputChannel(nullptr, 10011, 0));
    source->setName(u"Twice");
    storeChValue(*source, QEBChannel::kVuSelectTag)->setValue(1);
    auto* bus = static_cast<QebOpDroskBus*>(source->getInputBus());
    storeChArrange(bus, ASpeakerArrangement::kStereo);
    for (int32 pin = 0; pin < bus->pinCount(); ++pin)
        ASSERT_TRUE(bus->pinAt(pin)->connect(device->getInputPort(3 + pin)));
    FAttributes stored;
    ASSERT_TRUE(source->storeAttributes(stored));

    std::vector<QEBChannel*> targets{source};
    for (int32 copy = 0; copy < 3; ++copy)
    {
        SCOPED_TRACE(copy);
        auto* target = keep(new QEBInputChannel(nullptr, 10012 + copy, 0));
        targets.push_back(target);
        ASSERT_TRUE(target->restoreAttributes(stored));
        EXPECT_EQ(storeChText(target->getName()), u"Twice");
        EXPECT_EQ(storeChValue(*target, QEBChannel::kVuSelectTag)->getValue(), 1);
        auto* restored = static_cast<QebOpDroskBus*>(target->getInputBus());
        ASSERT_EQ(restored->pinCount(), 2);
        for (int32 pin = 0; pin < 2; ++pin)
            EXPECT_EQ(restored->pinAt(pin)->getConnection(0), device->getInputPort(3 + pin)) << pin;
    }
    for (QEBChannel* channel : targets)
        static_cast<QebOpDroskBus*>(channel->getInputBus())->disconnectAllPins();
    device->releaseRef();
}

TEST_F(StoreChannelAttributesTest, ResetToDefaultsKeepsNameTagAndBuses)
{
    QEBGroupChannel* channel = group(u"Keys");
    channel->setTagText(u"live");
    auto* in = new QebOpBus(u"Keys", QebOpBus::kGroup);
    storeChArrange(in, ASpeakerArrangement::kStereo);
    channel->attachInputBus(in);
    in->releaseRef();
    storeChValue(*channel, QEBChannel::kVolumeTag)->setValue(100);
    storeChValue(*channel, QEBChannel::kInputGainTag)->setValue(900);
    storeChValue(*channel, QEBChannel::kVuSelectTag)->setValue(0);
    storeChValue(*channel, QEBChannel::kVuRangeTag)->setValue(1);
    storeChValue(*channel, QEBChannel::kListenTag)->setValue(1);
    channel->getSoloValue().setValue(1);
    channel->setSoloed(true);
    channel->getEQ()->getBypassValue().setValue(1);

    channel->resetToDefaults();

    EXPECT_EQ(channel->getVolume().getValue(), QEBVolumeValue::kUnity);
    // Unity gain, the middle of the range.
    EXPECT_EQ(channel->getInputGain().getFloat(), QEBInputGainValue::kCentre);
    EXPECT_NEAR(channel->getInputGain().getGain(), 1.0f, 1e-3f);
    // The output meter.
    EXPECT_EQ(storeChValue(*channel, QEBChannel::kVuSelectTag)->getValue(),
              storeChValue(*channel, QEBChannel::kVuSelectTag)->getMax());
    EXPECT_EQ(storeChValue(*channel, QEBChannel::kVuRangeTag)->getValue(), 0);
    EXPECT_EQ(storeChValue(*channel, QEBChannel::kListenTag)->getValue(), 0);
    EXPECT_EQ(channel->getSoloValue().getValue(), 0);
    EXPECT_FALSE(channel->isSoloed());
    EXPECT_EQ(channel->getEQ()->getBypassValue().getValue(), 0);
    EXPECT_EQ(storeChText(channel->getName()), u"Keys");
    EXPECT_EQ(std::u16string(channel->getTagText()), u"live");
    EXPECT_EQ(channel->getInputBus(), in);
    EXPECT_EQ(channel->getCalls().defaultResets, 1);
}

// The stored "SoloFlag" holds the user mute (0x1) and the solo defeat (0x8);
// the soloed and the applied mute flags are not in it.
TEST(StoreSoloMarks, SoloFlagHoldsTheUserMuteAndTheDefeat)
{
    struct Case
    {
        int32 solo;
        int32 soloFlag;
        int32 state;
    };
    const Case cases[] = {{0, 0, 0x2}, {1, 0, 0x1}, {0, 0x1, 0x4}, {0, 0x8, 0x8}, {1, 0x9, 0xF}};
    for (const Case& c : cases)
    {
        QEBGroupChannel channel(u"Flags", nullptr);
        channel.setSoloed((c.state & 0x1) != 0);
        channel.setMutedFlag((c.state & 0x2) != 0);
        channel.setUserMuted((c.state & 0x4) != 0);
        channel.setSoloDefeated((c.state & 0x8) != 0);
        FAttributes stored;
        ASSERT_TRUE(channel.storeAttributes(stored));
        int64 flag = 0;
        stored.getInt64("SoloFlag", flag);
        EXPECT_EQ(flag, c.soloFlag & 0x9) << c.soloFlag;
    }
}
