// The player's entry points of a channel run on the player thread: the
// realtime tree checks that the slice protocol, the switch queries, the output
// stage and the automation reader neither allocate nor lock.
#include "midi/channel/pmidichannel.h"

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
    // Without a global transport: its tempo lookup takes the transport's value
    // lock, which the player's tick conversions have yet to do without.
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
