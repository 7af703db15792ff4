// Input and output channels: their buses' identifier ranges, the IIOChannel
// face (which kind, the bus layout through descriptors, refusals without a
// driver bus), the values an input channel does not have, automation reading
// that stays off on an input channel, and the click that only output
// channels take.

#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/streams/aspeakerarrangement.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{

using IOPtr = std::unique_ptr<QEBChannel, void (*)(QEBChannel*)>;

// Takes over the reference that `new` leaves with the creator. The deleter calls releaseRef()
// instead of deleting, so a failed ASSERT that leaves the test early still gives the channel back.
IOPtr ioOwn(QEBChannel* channel)
{
    return IOPtr(channel, [](QEBChannel* c) { c->releaseRef(); });
}

// Asks the channel for its IIOChannel side and answers null when the query is refused. A face that
// comes back carries a reference of its own, so each caller releases it.
Veltraxon::Qeb::IIOChannel* ioFace(QEBChannel& channel)
{
    Veltraxon::Qeb::IIOChannel* face = nullptr;
    if (channel.queryInterface(Veltraxon::Qeb::IIOChannel::iid, reinterpret_cast<void**>(&face)) !=
        Veltraxon::kResultOk)
        return nullptr;
    return face;
}

// Gives each test a fresh engine state and puts the static bus identifier counter back afterwards,
// so identifiers forced by one test do not reach the next.
class IOChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        // Read once the engine state stands and written back before it goes, so the counter is
        // only touched while an engine exists.
        nextId = QebOpBus::getNextBusId();
    }
    void TearDown() override
    {
        QebOpBus::setNextBusId(nextId);
        engine.reset();
    }

    std::optional<QebTestEngineState> engine;
    int32 nextId = 0;
};

} // namespace

// Building an input channel draws two identifiers, the driver bus first. From 5 the driver bus
// gets 5 + 1000000 = 1000005, and the recorder takes the following 6 as 6 + 2000000 = 2000006.
// From 1000007 the driver bus keeps the number, and the recorder gets 1000008 + 2000000 = 3000008.
TEST_F(IOChannelTest, AnInputChannelsBusesKeepIdentifiersInRangesOfTheirOwn)
{
    struct Case
    {
        int32 next;
        int32 driverBus;
        int32 recorderBus;
    };
    const Case cases[] = {
        {5, 1000005, 2000006},
        // Already in the driver range: kept, and the recorder's raised.
        {1000007, 1000007, 3000008},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.next);
        // Has to come before the channel is built, because the buses take their identifiers during
        // construction.
        QebOpBus::setNextBusId(c.next);
        IOPtr channel = ioOwn(new QEBInputChannel(nullptr, 1, 0));
        ASSERT_NE(channel->getInputBus(), nullptr);
        ASSERT_NE(channel->getOutputBus(), nullptr);
        EXPECT_TRUE(channel->getInputBus()->isA("QebOpDroskInputBus"));
        EXPECT_TRUE(channel->getOutputBus()->isA("QebOpRecorder"));
        EXPECT_EQ(channel->getInputBus()->getBusId(), c.driverBus);
        EXPECT_EQ(channel->getOutputBus()->getBusId(), c.recorderBus);
    }
}

TEST_F(IOChannelTest, TheInterfaceTellsInputsFromOutputsAndRefusesWithoutADriverBus)
{
    struct Case
    {
        const char* what;
        QEBChannel* channel;
        int32 input;
        tresult withBus;
    };
    // Channels built with arguments have a driver bus, those from the default constructor have
    // none. The rows hold plain pointers; the loop wraps each in an owner as it reaches it.
    Case cases[] = {
        {"input", new QEBInputChannel(nullptr, 1, 0), 1, Veltraxon::kResultOk},
        {"output", new QEBOutputChannel(nullptr, 2, 0), 0, Veltraxon::kResultOk},
        {"bare input", new QEBInputChannel, 1, Veltraxon::kResultFalse},
        {"bare output", new QEBOutputChannel, 0, Veltraxon::kResultFalse},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IOPtr channel = ioOwn(c.channel);
        Veltraxon::Qeb::IIOChannel* face = ioFace(*channel);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->isInput(), c.input);
        // A null descriptor is refused ahead of the missing bus: the bare channels answer
        // kInvalidArgument here too, and kResultFalse only once they are given a real descriptor.
        EXPECT_EQ(face->getBusInfo(nullptr), Veltraxon::kInvalidArgument);
        EXPECT_EQ(face->setBusInfo(nullptr), Veltraxon::kInvalidArgument);

        auto* descriptor = new Veltraxon::Qeb::BusDescriptor;
        EXPECT_EQ(face->getBusInfo(descriptor), c.withBus);
        if (c.withBus == Veltraxon::kResultOk)
        {
            // The layout read is the layout the bus has; applied back it
            // changes nothing.
            QebOpBus* bus = c.input ? channel->getInputBus() : channel->getOutputBus();
            // The driver bus sits on the outer side of the channel, so it is the input bus of an
            // input and the output bus of an output.
            EXPECT_EQ(descriptor->getIdentifier(), bus->getBusId());
            EXPECT_EQ(face->setBusInfo(descriptor), Veltraxon::kResultOk);
        }
        else
        {
            // A refused read leaves the new descriptor without pins, and the refused write below
            // must not create a bus on either side.
            EXPECT_EQ(descriptor->getPinCount(), 0);
            EXPECT_EQ(face->setBusInfo(descriptor), Veltraxon::kResultFalse);
            EXPECT_EQ(channel->getInputBus(), nullptr);
            EXPECT_EQ(channel->getOutputBus(), nullptr);
        }
        descriptor->releaseRef();

        // The tag goes in as UTF-16 and is read back as 8-bit text. Setting null clears it, and
        // the face then answers an empty string, not a null pointer.
        channel->setTagText(u"desk");
        EXPECT_STREQ(face->getTag(), "desk");
        channel->setTagText(nullptr);
        EXPECT_STREQ(face->getTag(), "");
        // Given back while the owner still holds the channel; the owner's release follows at the
        // end of the pass.
        face->release();
    }
}

TEST_F(IOChannelTest, SetBusInfoGivesTheDriverBusTheDescribedSpeakers)
{
    IOPtr channel = ioOwn(new QEBInputChannel(nullptr, 1, 0));
    Veltraxon::Qeb::IIOChannel* face = ioFace(*channel);
    ASSERT_NE(face, nullptr);
    auto* descriptor = new Veltraxon::Qeb::BusDescriptor(0, ASpeakerArrangement::kStereo);
    EXPECT_EQ(face->setBusInfo(descriptor), Veltraxon::kResultOk);
    // The cast is unchecked and relies on an input channel's input bus being a driver bus. Two
    // pins are the left and right of the stereo arrangement described above.
    auto* bus = static_cast<QebOpDroskBus*>(channel->getInputBus());
    EXPECT_EQ(bus->pinCount(), 2);
    descriptor->releaseRef();
    face->release();
}

// A null answer means the channel has no value under that path. The click differs from solo: both
// kinds have the value, but on an input channel it is disabled, so code that looks it up must
// check isEnabled() and not just for null.
TEST_F(IOChannelTest, WhatEachKindOffersByPathAndSwitch)
{
    IOPtr input = ioOwn(new QEBInputChannel(nullptr, 1, 0));
    IOPtr output = ioOwn(new QEBOutputChannel(nullptr, 2, 0));
    EXPECT_EQ(input->findValueByPath("solo"), nullptr);
    EXPECT_NE(output->findValueByPath("solo"), nullptr);
    for (const char8* path : {"recordEnable", "monitor"})
    {
        EXPECT_EQ(input->findValueByPath(path), nullptr) << path;
        EXPECT_EQ(output->findValueByPath(path), nullptr) << path;
    }
    EXPECT_NE(input->findValueByPath("volume"), nullptr);

    ASSERT_NE(output->findValueByPath("click"), nullptr);
    EXPECT_TRUE(output->findValueByPath("click")->isEnabled());
    ASSERT_NE(input->findValueByPath("click"), nullptr);
    EXPECT_FALSE(input->findValueByPath("click")->isEnabled());
}

// Both ways of switching reading on must fail for an input, while the output channel beside it
// shows that the same calls do work where reading is allowed.
TEST_F(IOChannelTest, AnInputChannelNeverReadsAutomation)
{
    IOPtr input = ioOwn(new QEBInputChannel(nullptr, 1, 0));
    IOPtr output = ioOwn(new QEBOutputChannel(nullptr, 2, 0));
    // Asked directly, and through the switch the mixer sets for every
    // channel at once.
    input->setReadEnable(true, false);
    output->setReadEnable(true, false);
    EXPECT_FALSE(input->isReadEnabled());
    EXPECT_TRUE(output->isReadEnabled());
    // Switched off again so that the output's final check can only pass through the value set in
    // the loop, not through the earlier direct call.
    output->setReadEnable(false, false);
    for (QEBChannel* channel : {input.get(), output.get()})
    {
        ASSERT_NE(channel->getReadEnableValue(), nullptr);
        channel->getReadEnableValue()->setValueAndUpdate(1);
    }
    EXPECT_FALSE(input->isReadEnabled());
    // The value itself falls back to 0 after being set to 1, so whatever shows it agrees with
    // isReadEnabled().
    EXPECT_EQ(input->getReadEnableValue()->getValue(), 0);
    EXPECT_TRUE(output->isReadEnabled());
}

// The name is set through the title value, not on the buses, and must arrive at the input and the
// output bus of both kinds of channel.
TEST_F(IOChannelTest, ANewNameReachesTheChannelsBuses)
{
    IOPtr input = ioOwn(new QEBInputChannel(nullptr, 1, 0));
    IOPtr output = ioOwn(new QEBOutputChannel(nullptr, 2, 0));
    for (QEBChannel* channel : {input.get(), output.get()})
    {
        SCOPED_TRACE(channel->getKind());
        channel->getTitleValue()->setString(u"Desk 3");
        channel->getTitleValue()->update();
        for (QebOpBus* bus : {channel->getInputBus(), channel->getOutputBus()})
        {
            // The bus name is copied into a String and widened first, so that text16() can be
            // compared as UTF-16.
            Veltraxon::String name(bus->getName());
            name.toWideString();
            EXPECT_EQ(std::u16string(name.text16()), u"Desk 3");
        }
    }
}
