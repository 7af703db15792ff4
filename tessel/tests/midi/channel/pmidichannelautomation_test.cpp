// A MIDI channel's automation as the player plays it: the automation track
// that automates the channel hands itself over as the channel's link, and the
// reader plays its lanes into the channel slice by slice (or at a locate):
// the switches change what the channel lets through in that very slice, the
// volume, pan and controllers keep what their lanes played.

#include "midi/channel/pmidichannelautomation.h"

#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include "midiautomationrig.h"
#include "midichanneltestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using namespace MidiChannelTest;

namespace
{

constexpr uint32 kHold = PAutomationPoint::kHold;

// The channel, noting what the reader hands it.
class SeenChannel final : public PMidiChannel
{
public:
    explicit SeenChannel(IMidiChannelTrack* track) : PMidiChannel(track) {}
    bool automationValue(double time, int32 tag, double value) QUIVRA_NONBLOCKING override
    {
        seen.push_back({time, tag, value});
        return PMidiChannel::automationValue(time, tag, value);
    }
    struct Value
    {
        double time;
        int32 tag;
        double value;
    };
    std::vector<Value> seen;
};

class MidiChannelAutomation : public testing::Test
{
protected:
    void SetUp() override
    {
        transport = new TGTransport;
        rig = std::make_unique<AutomationRig>();
        channel = new SeenChannel(&track);
        // Notes go straight out: no effect holds them for the next slice.
        channel->setInsert(0, nullptr);
        capture = new Capture;
        channel->getOutputPort()->connect(capture->input);
        channel->activate();
    }
    void TearDown() override
    {
        rig.reset();
        EXPECT_TRUE(PMidiOutput::waitForPosted());
        channel->getOutputPort()->disconnectAll();
        channel->releaseRef();
        capture->releaseRef();
        transport->releaseRef();
    }

    // The seconds the player's slice times in ticks stand for.
    double at(double ticks) const { return transport->ppqToSeconds(ticks); }

    // A lane of the tag: `before` up to the tick `change`, `after` from there.
    void lane(int32 tag, double before, double change, double after)
    {
        rig->lane(tag, {{0.0, before, kHold}, {at(change), after, kHold}});
    }
    void connect() { ASSERT_TRUE(rig->connect(channel)); }

    // One slice as the player hands it to the channel, with a note in it.
    void playSlice(double start, double end, uint8 pitch = 60, bool chase = false)
    {
        PMidiSliceRecord slice;
        slice.chase = chase ? 1 : 0;
        slice.start = start;
        slice.end = end;
        slice.bound = end;
        channel->playSlice(slice);
        PMidiEvent* event = note(0x90, pitch, 100, start);
        channel->getInputPort()->receive(event);
        event->releaseRef();
    }

    // The notes that reached the channel's output so far (the stages leave
    // through their ports' sender thread); the lanes' volume and pan go out
    // beside them (MidiChannelMixOut).
    size_t delivered()
    {
        capture->count();
        std::lock_guard<std::mutex> guard(capture->lock);
        return size_t(std::count_if(capture->events.begin(), capture->events.end(),
                                    [](const PMidiEvent* each) { return each->getStatus() == 0x90; }));
    }

    float played(int32 tag) const
    {
        float value = -1.0f;
        return channel->getPlayedValue(tag, value) ? value : -1.0f;
    }

    TGTransport* transport = nullptr;
    Track track;
    std::unique_ptr<AutomationRig> rig;
    SeenChannel* channel = nullptr;
    Capture* capture = nullptr;
};

constexpr int32 kController7 = PMidiChannel::kControllerTag + 7;

} // namespace

TEST_F(MidiChannelAutomation, TheLanesOfTheChannelsTrackReachItInTheSliceThatPlaysThem)
{
    lane(PMidiChannel::kVolumeTag, 0.25, 960.0, 0.75);
    lane(PMidiChannel::kPanTag, 0.5, 960.0, 0.0);
    lane(kController7, 0.1, 960.0, 0.9);
    lane(PMidiChannel::kMuteTag, 0.0, 960.0, 1.0);
    lane(PMidiChannel::kInsertOnTag + 1, 1.0, 960.0, 0.0);
    lane(PMidiChannel::kSendOnTag + 2, 0.0, 960.0, 1.0);
    connect();

    playSlice(0.0, 480.0, 60);
    EXPECT_FLOAT_EQ(played(PMidiChannel::kVolumeTag), 0.25f);
    EXPECT_FLOAT_EQ(played(PMidiChannel::kPanTag), 0.5f);
    EXPECT_FLOAT_EQ(played(kController7), 0.1f);
    EXPECT_FALSE(channel->isMuted());
    EXPECT_TRUE(channel->isInsertOn(1));
    EXPECT_FALSE(channel->isSendOn(2));
    EXPECT_EQ(delivered(), 1u);

    // The slice that reaches the change: its note meets the muted channel.
    playSlice(480.0, 960.0, 61);
    EXPECT_FLOAT_EQ(played(PMidiChannel::kVolumeTag), 0.75f);
    EXPECT_FLOAT_EQ(played(PMidiChannel::kPanTag), 0.0f);
    EXPECT_FLOAT_EQ(played(kController7), 0.9f);
    EXPECT_TRUE(channel->isMuted());
    EXPECT_FALSE(channel->isInsertOn(1));
    EXPECT_TRUE(channel->isSendOn(2));
    EXPECT_EQ(delivered(), 1u) << "the note of the muted slice stays in";

    // The values themselves are the GUI's: the automation track's idle pass
    // sets them, the player thread leaves them alone.
    EXPECT_EQ(channel->getVolumeValue().getValue(), 100);
    EXPECT_EQ(channel->getMuteValue().getValue(), 0);
}

TEST_F(MidiChannelAutomation, NothingIsPlayedWithoutATrackThatReads)
{
    lane(PMidiChannel::kMuteTag, 1.0, 960.0, 1.0);
    lane(PMidiChannel::kVolumeTag, 0.5, 960.0, 0.5);
    struct Case
    {
        const char* what;
        bool linked;
        bool read;
    } const cases[] = {
        {"no track", false, true},
        {"a track that does not read", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.linked)
        {
            ASSERT_TRUE(rig->track->setConnectedObject(channel));
        }
        rig->track->setRead(c.read);
        EXPECT_EQ(channel->getAutomationPlayback() != nullptr, c.linked);
        playSlice(0.0, 480.0);
        EXPECT_FALSE(channel->isMuted());
        EXPECT_FLOAT_EQ(played(PMidiChannel::kVolumeTag), -1.0f);
        rig->track->resetConnection();
        EXPECT_EQ(channel->getAutomationPlayback(), nullptr);
    }
    EXPECT_EQ(delivered(), 2u);
}

TEST_F(MidiChannelAutomation, ALocatePlaysTheLanesAtTheNewPlace)
{
    lane(PMidiChannel::kMuteTag, 1.0, 1920.0, 0.0);
    connect();
    playSlice(0.0, 480.0);
    EXPECT_TRUE(channel->isMuted());

    // A locate (as the player chases) plays the lanes at the new place, in
    // whatever domain the time comes.
    channel->chaseTo(TTime(TTimeDomain::secondsDomain, at(2400.0)), false);
    EXPECT_FALSE(channel->isMuted()) << "behind the change the lane is off";
    ASSERT_FALSE(channel->seen.empty());
    EXPECT_DOUBLE_EQ(channel->seen.back().time, at(2400.0));
    TTime musical(transport->getMusicalDomain(), 240.0);
    channel->chaseTo(musical, false);
    EXPECT_TRUE(channel->isMuted());
    EXPECT_NEAR(channel->seen.back().time, at(240.0), 1e-9);
}

TEST_F(MidiChannelAutomation, AChasedSliceFirstPlaysItsStartThenItsEnd)
{
    // A blip inside the slice: a chase to the slice's start sees it.
    rig->lane(PMidiChannel::kVolumeTag,
              {{0.0, 0.2, kHold}, {at(480.0), 0.6, kHold}, {at(720.0), 0.2, kHold}});
    connect();
    struct Case
    {
        bool chase;
        std::vector<double> values;
    } const cases[] = {{false, {0.2}}, {true, {0.6, 0.2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chase ? "chased" : "plain");
        // A fresh curve list remembers no value played before.
        rig->track->requestCurveRebuild();
        channel->seen.clear();
        playSlice(480.0, 960.0, 60, c.chase);
        std::vector<double> values;
        for (const SeenChannel::Value& each : channel->seen)
            values.push_back(each.value);
        EXPECT_EQ(values, c.values);
        ASSERT_FALSE(channel->seen.empty());
        EXPECT_DOUBLE_EQ(channel->seen.back().time, at(960.0));
        EXPECT_EQ(channel->seen.back().tag, PMidiChannel::kVolumeTag);
    }
}

TEST_F(MidiChannelAutomation, AnOfflineRenderPlaysTheLanesOnlyWithItsAutomationOption)
{
    struct Renderer final : public IMidiOfflineRenderer
    {
        void receive(PMidiEvent*) override { ++received; }
        bool includesInserts() override { return true; }
        bool includesSends() override { return true; }
        bool playsAutomation() override { return automation; }
        CmObject* getRenderedTrack() override { return nullptr; }
        int32 received = 0;
        bool automation = false;
    } renderer;
    lane(PMidiChannel::kMuteTag, 1.0, 960.0, 1.0);
    connect();
    setActiveOfflineRenderer(&renderer);
    playSlice(0.0, 480.0);
    EXPECT_FALSE(channel->isMuted());
    EXPECT_EQ(renderer.received, 1);
    renderer.automation = true;
    playSlice(480.0, 960.0);
    EXPECT_TRUE(channel->isMuted());
    EXPECT_EQ(renderer.received, 1) << "the render hears the muted channel";
    setActiveOfflineRenderer(nullptr);
}
