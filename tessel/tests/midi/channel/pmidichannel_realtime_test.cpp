// The player's entry points of a channel run on the player thread: the
// realtime tree checks that the slice protocol, the switch queries, the output
// stage and the automation reader neither allocate nor lock.
#include "midi/channel/pmidichannel.h"

#include "base/object/finitializer.h"
#include "midi/channel/pmidichannelautomation.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"
#include "transport/transport/tgtransport.h"

#include "midichanneltestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace MidiChannelTest;

namespace
{

// Counts without allocating, as a synthesiser's input would take the events.
class CountingDevice : public PDevice, public IMidiEventReceiver
{
public:
    CountingDevice() : PDevice("Counter")
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
    }
    ~CountingDevice() override { input->setReceiver(nullptr); }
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
    auto* counter = new CountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->activate();
    PMidiEvent* event = note(0x90, 60, 100, -1.0);
    EXPECT_GT(playSlices(*channel, *event, 200), 0);
    EXPECT_EQ(counter->count.load(), 200);
    event->releaseRef();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
}

TEST(MidiChannelRealtime, TheAutomationReaderPlaysTheChannelsLanesWithoutAllocating)
{
    using namespace AutomationTesting;
    FPreInitializer::runAll();
    MAutomationRecorder::instance().reset();
    // Without a global transport: its tempo lookup takes the transport's value
    // lock, which the player's tick conversions have yet to do without.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    PMidiChannel::setAutomationReader(&PMidiChannelAutomation::reader());
    auto* channel = new PMidiChannel;
    auto* counter = new CountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->activate();
    auto* lanes = new MAutomationTrack(nullptr, PConnectionInfo());
    const auto hold = static_cast<uint32>(PAutomationPoint::kHold);
    std::vector<MAutomationTrackEvent*> made;
    for (const int32 tag : {PMidiChannel::kVolumeTag, PMidiChannel::kMuteTag, PMidiChannel::kControllerTag + 1})
        made.push_back(makeLane(lanes, tag,
                                makeCurve(static_cast<uint32>(tag),
                                          {{0.0, 0.0, hold}, {2.0, 1.0, hold}})));
    ASSERT_TRUE(lanes->setConnectedObject(channel));
    // The first rebuild would grow the list through the curves' allocator
    // (the one lock the engine's contract allows there): room is made here.
    ASSERT_TRUE(lanes->getCurveListObject()->reserve(256));
    lanes->setRead(true);

    PMidiEvent* event = note(0x90, 60, 100, -1.0);
    EXPECT_GT(playSlices(*channel, *event, 100), 0);
    EXPECT_TRUE(channel->isMuted()) << "the mute lane came on at 2 s, within the slices";
    float volume = 0.0f;
    EXPECT_TRUE(channel->getPlayedValue(PMidiChannel::kVolumeTag, volume));
    EXPECT_FLOAT_EQ(volume, 1.0f);

    event->releaseRef();
    for (MAutomationTrackEvent* lane : made)
    {
        lanes->removeTrackOfTag(lane);
        lane->releaseRef();
    }
    lanes->resetConnection();
    lanes->releaseRef();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
    PMidiChannel::setAutomationReader(nullptr);
    MAutomationRecorder::instance().reset();
}
