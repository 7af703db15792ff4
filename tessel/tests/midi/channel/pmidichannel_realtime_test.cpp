// The player's entry points of a channel run on the player thread: the
// realtime tree checks that the slice protocol, the switch queries, the output
// stage and the automation reader neither allocate nor lock.
#include "midi/channel/pmidichannel.h"

#include "model/tempo/mtempotrackevent.h"
#include "transport/transport/tgtransport.h"

#include "midiautomationrig.h"
#include "midichanneltestsupport.h"

#include <gtest/gtest.h>

#include <atomic>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace MidiChannelTest;

namespace
{

// Counts without allocating, as a synthesiser's input would take the events.
class ChannelCountingDevice : public PDevice, public IMidiEventReceiver
{
public:
    ChannelCountingDevice() : PDevice("Counter")
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
    }
    ~ChannelCountingDevice() override { input->setReceiver(nullptr); }
    int32 onMidiEvent(std::intptr_t, PMidiEvent*) override
    {
        count.fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    PMidiInput* input;
    std::atomic<int32> count{0};
};

int32 playSlices(PMidiChannel& channel, PMidiEvent& event, int32 count) QUIVRA_NONBLOCKING
{
    int32 passes = 0;
    PMidiSliceRecord slice;
    for (int32 i = 0; i < count; ++i)
    {
        slice.start = i * 120.0;
        slice.end = slice.start + 120.0;
        slice.bound = slice.end;
        channel.playSlice(slice);
        channel.sliceReady(slice.end);
        event.setTime(-1.0);
        event.setData2(i & 1 ? 0 : 100);
        channel.onMidiEvent(0, &event);
        channel.applySendChannel(0, event);
        passes += channel.isInsertBypassed(i % PMidiChannel::kInsertCount) ? 0 : 1;
        passes += channel.isSendBypassed(i % PMidiChannel::kSendCount) ? 0 : 1;
    }
    return passes;
}

} // namespace

TEST(MidiChannelRealtime, SliceProtocolAndOutputStageDoNotAllocate)
{
    auto* channel = new PMidiChannel;
    auto* counter = new ChannelCountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->activate();
    PMidiEvent* event = note(0x90, 60, 100, -1.0);
    EXPECT_GT(playSlices(*channel, *event, 200), 0);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(counter->count.load(), 200);
    event->releaseRef();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
}

TEST(MidiChannelRealtime, TheAutomationReaderPlaysTheChannelsLanesWithoutAllocating)
{
    // Without a global transport, ticks count 120 beats per minute; the test
    // below converts through one.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    auto* channel = new PMidiChannel;
    auto* counter = new ChannelCountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->activate();
    {
        AutomationRig rig;
        const uint32 hold = PAutomationPoint::kHold;
        for (const int32 tag :
             {PMidiChannel::kVolumeTag, PMidiChannel::kMuteTag, PMidiChannel::kControllerTag + 1})
            rig.lane(tag, {{0.0, 0.0, hold}, {2.0, 1.0, hold}});
        ASSERT_TRUE(rig.connect(channel));
        // The first rebuild would grow the list through the curves' allocator
        // (the one lock the engine's contract allows there): room is made here.
        ASSERT_TRUE(rig.track->getCurveListObject()->reserve(256));

        PMidiEvent* event = note(0x90, 60, 100, -1.0);
        EXPECT_GT(playSlices(*channel, *event, 100), 0);
        ASSERT_TRUE(PMidiOutput::waitForPosted());
        event->releaseRef();
        EXPECT_TRUE(channel->isMuted()) << "the mute lane came on at 2 s, within the slices";
        float volume = 0.0f;
        EXPECT_TRUE(channel->getPlayedValue(PMidiChannel::kVolumeTag, volume));
        EXPECT_FLOAT_EQ(volume, 1.0f);
    }
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
}

namespace
{

// An effect that puts one held event out with every slice's delivery, in
// ticks, as the effects' direct queues do; it keeps its event.
class SliceOutputEffect : public PDevice, public IMidiSlotEffect
{
public:
    SliceOutputEffect() : PDevice("Slice Output")
    {
        output = new EffectOutput(this, "Out");
        addOutputPort(output, false);
        held = note(0x90, 64, 90, 240.0);
        held->setLength(120.0);
        held->setFlags(PEvent::kRunningTime);
    }
    ~SliceOutputEffect() override { held->releaseRef(); }
    PDevice* getEffectDevice() override { return this; }
    void attach(PMidiChannel*, int32, bool, bool) override {}
    bool activate() override { return true; }
    bool deactivate() override { return true; }
    void deliverOutput(const PMidiSliceRecord&) override { output->send(held); }
    void resetOutput() override {}

    PMidiOutput* output;
    PMidiEvent* held;
};

int32 playEffectSlices(PMidiChannel& channel, int32 count) QUIVRA_NONBLOCKING
{
    PMidiSliceRecord slice;
    for (int32 i = 0; i < count; ++i)
    {
        slice.start = i * 120.0;
        slice.end = slice.start + 120.0;
        slice.bound = slice.end;
        channel.playSlice(slice);
    }
    return count;
}

} // namespace

// With the project's transport and tempo track in place, the stage turns the
// effects' output into seconds on copies from the reserve and converts
// through the transport's tempo track: neither takes a lock nor allocates.
TEST(MidiChannelRealtime, SliceOutputIsConvertedThroughTheTransportWithoutLocking)
{
    auto* transport = new TGTransport;
    auto* tempo = new MTempoTrackEvent(90.0f);
    transport->setTempoTrack(tempo);
    auto* channel = new PMidiChannel;
    auto* counter = new ChannelCountingDevice;
    auto* effect = new SliceOutputEffect; // the slot takes the reference
    channel->getOutputPort()->connect(counter->input);
    ASSERT_TRUE(channel->setInsert(1, effect));
    channel->activate();
    EXPECT_EQ(playEffectSlices(*channel, 200), 200);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(counter->count.load(), 200);
    EXPECT_DOUBLE_EQ(effect->held->getTime(), 240.0) << "the effect's event stays in ticks";
    channel->setInsert(1, nullptr);
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
    transport->setTempoTrack(nullptr);
    tempo->releaseRef();
    transport->releaseRef();
}
