// What a MIDI channel's volume and pan send out of its port: controllers 7
// and 10 on the track's MIDI channel, from the fader (the channel's values,
// the strip's one knob), from the lanes the automation reader plays, and at
// a locate; none for "Off", none twice for what played automation shows.

#include "midi/channel/pmidichannel.h"

#include "midi/instrument/qebinstrumentmidichannel.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include "midiautomationrig.h"
#include "midichanneltestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Named: the test programs compile files together.
namespace MidiChannelMixOutTest
{

using namespace MidiChannelTest;

constexpr uint32 kHold = PAutomationPoint::kHold;
constexpr int32 kVolume = PMidiChannel::kVolumeTag;
constexpr int32 kPan = PMidiChannel::kPanTag;

// One event out of the port: its bytes, and its time (below 0: sent now).
struct Out
{
    std::vector<uint8> bytes;
    double time;
    bool operator==(const Out& other) const = default;
};
void PrintTo(const Out& out, std::ostream* os)
{
    *os << "{";
    for (uint8 each : out.bytes)
        *os << int(each) << " ";
    *os << "at " << out.time << "}";
}

// A controller on the track's channel (3), sent now.
Out now(uint8 number, uint8 value)
{
    return {{0xB3, number, value}, -1.0};
}

class MidiChannelMixOut : public testing::Test
{
protected:
    void SetUp() override
    {
        transport = new TGTransport;
        rig = std::make_unique<AutomationRig>();
        track.channel = 3;
        channel = new PMidiChannel(&track);
        // The lanes' controllers go past the inserts; the notes of the slices
        // too, once no effect holds them for the next slice.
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
    // A time the channel stamped as the port hands it on: in clock time.
    double stamped(double ticks) const { return transport->runningToClockTime(at(ticks)); }

    void connect() { ASSERT_TRUE(rig->connect(channel)); }

    // One slice as the player hands it to the channel, with a note at its
    // start when `pitch` is given.
    void playSlice(double start, double end, int32 pitch = -1)
    {
        PMidiSliceRecord slice;
        slice.start = start;
        slice.end = end;
        slice.bound = end;
        channel->playSlice(slice);
        if (pitch < 0) return;
        PMidiEvent* event = note(0x93, uint8(pitch), 100, -1.0);
        event->setFlags(PMidiEvent::kImmediate);
        channel->getInputPort()->receive(event);
        event->releaseRef();
    }

    // What left the port since the last look.
    std::vector<Out> out()
    {
        capture->count();
        std::lock_guard<std::mutex> guard(capture->lock);
        std::vector<Out> got;
        for (PMidiEvent* each : capture->events)
        {
            std::vector<uint8> bytes(std::size_t(each->getBytes(nullptr, 0)));
            each->getBytes(bytes.data(), int32(bytes.size()));
            got.push_back({bytes, each->getTime() < 0.0 ? -1.0 : each->getTime()});
            each->releaseRef();
        }
        capture->events.clear();
        return got;
    }

    TGTransport* transport = nullptr;
    Track track;
    std::unique_ptr<AutomationRig> rig;
    PMidiChannel* channel = nullptr;
    Capture* capture = nullptr;
};

// Every edit of volume or pan goes out at once; "Off" sends nothing. Pan runs
// from -63 (1) over the centre (64) to 64, which tops out at 127, as the MIDI
// file export writes it.
TEST_F(MidiChannelMixOut, TheFadersVolumeAndPanGoOutAtOnceAndOffSendsNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(PMidiChannel&)> edit;
        std::vector<Out> expected;
    };
    const auto volume = [](int32 v) { return [v](PMidiChannel& c) { c.getVolumeValue().setValue(v); }; };
    const auto pan = [](int32 v) { return [v](PMidiChannel& c) { c.getPanValue().setValue(v); }; };
    const Case cases[] = {
        {"volume 90", volume(90), {now(7, 90)}},
        {"volume at the bottom", volume(0), {now(7, 0)}},
        {"volume at the top", volume(127), {now(7, 127)}},
        {"volume off", volume(-1), {}},
        {"pan hard left", pan(-63), {now(10, 1)}},
        {"pan in the centre", pan(0), {now(10, 64)}},
        {"pan hard right", pan(64), {now(10, 127)}},
        {"pan off", pan(-64), {}},
        // The strip's knob steps whichever was touched last: the pan here.
        {"the knob stepping the pan up from off",
         [](PMidiChannel& c) { c.getPanVolumeValue().increment(); },
         {now(10, 1)}},
        {"volume 50", volume(50), {now(7, 50)}},
        {"the knob stepping the volume down",
         [](PMidiChannel& c) { c.getPanVolumeValue().decrement(); },
         {now(7, 49)}},
        {"the track's MIDI channel changed, volume 60",
         [this](PMidiChannel& c)
         {
             track.channel = 9;
             c.getVolumeValue().setValue(60);
         },
         {{{0xB9, 7, 60}, -1.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.edit(*channel);
        EXPECT_EQ(out(), c.expected);
    }
}

// While the transport plays, an edit goes out between the slices: after the
// notes sent before it, before those sent after it.
TEST_F(MidiChannelMixOut, AnEditWhilePlayingLeavesBetweenTheNotesAroundIt)
{
    playSlice(0.0, 480.0, 60);
    channel->getVolumeValue().setValue(80);
    playSlice(480.0, 960.0, 62);
    const std::vector<Out> expected = {{{0x93, 60, 100}, -1.0}, now(7, 80), {{0x93, 62, 100}, -1.0}};
    EXPECT_EQ(out(), expected);
}

// A channel outside a project sends nothing when its values change (the
// track's activation sends them); the value the automation track's idle pass
// shows from played automation is not sent again either.
TEST_F(MidiChannelMixOut, NeitherAnInactiveChannelNorTheShownPlaybackSends)
{
    channel->setParameterNormalized(kVolume, 0.5f);
    channel->setParameterNormalized(kPan, 0.25f);
    EXPECT_EQ(channel->getVolumeValue().getValue(), 63);
    EXPECT_EQ(channel->getPanValue().getValue(), -32);
    EXPECT_EQ(out(), std::vector<Out>{}) << "the shown playback";

    channel->deactivate();
    channel->getVolumeValue().setValue(20);
    channel->getPanValue().setValue(20);
    EXPECT_EQ(out(), std::vector<Out>{}) << "an inactive channel";
}

// A lane's value goes out with the slice that plays it, stamped with the
// slice's end, and again only when it changes; a lane drawn to the bottom
// means silence and hard left, not "Off".
TEST_F(MidiChannelMixOut, ALanesValueGoesOutWithItsSliceOnceAndItsBottomIsZero)
{
    rig->lane(kVolume, {{0.0, 0.5, kHold}, {at(1200.0), 1.0, kHold}, {at(2160.0), 0.0, kHold}});
    rig->lane(kPan, {{0.0, 0.0, kHold}, {at(1200.0), 0.5, kHold}, {at(2160.0), 1.0, kHold}});
    connect();
    // A slice plays what the lanes hold at its end.
    struct Case
    {
        double start, end;
        std::vector<Out> expected;
    } const cases[] = {
        {0.0, 480.0, {{{0xB3, 7, 63}, stamped(480.0)}, {{0xB3, 10, 0}, stamped(480.0)}}},
        {480.0, 960.0, {}},
        {960.0, 1440.0, {{{0xB3, 7, 127}, stamped(1440.0)}, {{0xB3, 10, 64}, stamped(1440.0)}}},
        {1440.0, 1920.0, {}},
        {1920.0, 2400.0, {{{0xB3, 7, 0}, stamped(2400.0)}, {{0xB3, 10, 127}, stamped(2400.0)}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        playSlice(c.start, c.end);
        EXPECT_EQ(out(), c.expected);
    }
    // The values themselves are the GUI's to set.
    EXPECT_EQ(channel->getVolumeValue().getValue(), 100);
}

// The fader and a lane of the volume: an edit between two slices is heard at
// once, and the next slice brings back what the lane holds, though the lane
// did not change. "Off" sends nothing and leaves the lane's value standing.
TEST_F(MidiChannelMixOut, AnEditIsHeardAndTheLaneTakesOverAgainAtTheNextSlice)
{
    rig->lane(kVolume, {{0.0, 0.25, kHold}});
    connect();
    playSlice(0.0, 480.0);
    EXPECT_EQ(out(), (std::vector<Out>{{{0xB3, 7, 31}, stamped(480.0)}}));

    channel->getVolumeValue().setValue(90);
    EXPECT_EQ(out(), std::vector<Out>{now(7, 90)});
    playSlice(480.0, 960.0);
    EXPECT_EQ(out(), (std::vector<Out>{{{0xB3, 7, 31}, stamped(960.0)}})) << "the lane takes over again";

    channel->getVolumeValue().setValue(-1);
    playSlice(960.0, 1440.0);
    EXPECT_EQ(out(), std::vector<Out>{}) << "off is no value to take over from";
}

// A locate sends what the lanes hold at the new place at once, each time,
// though the lanes did not change; a lane that no longer plays sends nothing
// of what it played before.
TEST_F(MidiChannelMixOut, ALocateSendsWhatTheLanesHoldThereAtOnce)
{
    rig->lane(kVolume, {{0.0, 0.25, kHold}, {at(960.0), 0.75, kHold}});
    rig->lane(kPan, {{0.0, 0.5, kHold}});
    connect();
    const TTime later(TTimeDomain::secondsDomain, at(1440.0));
    channel->chaseTo(later, false);
    EXPECT_EQ(out(), (std::vector<Out>{now(7, 95), now(10, 64)}));
    channel->chaseTo(later, true);
    EXPECT_EQ(out(), (std::vector<Out>{now(7, 95), now(10, 64)})) << "a locate to the same place";
    channel->chaseTo(TTime(transport->getMusicalDomain(), 0.0), false);
    EXPECT_EQ(out(), (std::vector<Out>{now(7, 31), now(10, 64)}));

    rig->lanes[1]->setMuted(true);
    rig->track->requestCurveRebuild();
    channel->chaseTo(later, false);
    EXPECT_EQ(out(), std::vector<Out>{now(7, 95)}) << "the pan's lane muted";
    rig->track->setRead(false);
    rig->track->requestCurveRebuild();
    channel->chaseTo(later, false);
    EXPECT_EQ(out(), std::vector<Out>{}) << "a track that no longer reads";
}

// While the track renders offline nothing goes to the port: the render takes
// the lanes' values when it plays the automation, and no edit.
TEST_F(MidiChannelMixOut, AnOfflineRenderTakesOnlyTheLanesAndOnlyWithItsAutomation)
{
    struct Renderer final : public IMidiOfflineRenderer
    {
        void receive(PMidiEvent* event) override
        {
            if (event->getStatus() == 0xB0) controllers.push_back(event->getData1());
        }
        bool includesInserts() override { return true; }
        bool includesSends() override { return true; }
        bool playsAutomation() override { return automation; }
        CmObject* getRenderedTrack() override { return rendered; }
        std::vector<int32> controllers;
        bool automation = false;
        CmObject* rendered = nullptr;
    } renderer;
    rig->lane(kVolume, {{0.0, 0.5, kHold}, {at(960.0), 0.25, kHold}});
    connect();
    setActiveOfflineRenderer(&renderer);
    playSlice(0.0, 480.0);
    channel->getPanValue().setValue(10);
    EXPECT_EQ(renderer.controllers, std::vector<int32>{}) << "a render without its automation";

    renderer.automation = true;
    playSlice(480.0, 960.0);
    channel->getPanValue().setValue(20);
    channel->chaseTo(TTime(TTimeDomain::secondsDomain, at(1200.0)), false);
    EXPECT_EQ(renderer.controllers, (std::vector<int32>{7, 7})) << "the slice's and the locate's";
    EXPECT_EQ(out(), std::vector<Out>{}) << "the port while the track renders";

    // The render of another track leaves this one live.
    Track other;
    renderer.rendered = &other;
    channel->getPanValue().setValue(30);
    EXPECT_EQ(out(), std::vector<Out>{now(10, 94)});
    setActiveOfflineRenderer(nullptr);
}

// An instrument's MIDI channel hides its volume and pan (the instrument
// channel's audio volume and pan serve the track): none goes to the
// instrument, from an edit or a lane.
TEST_F(MidiChannelMixOut, AnInstrumentsMidiChannelSendsNoVolumeOrPan)
{
    auto* instrument = new QebInstrumentMidiChannel(&track);
    instrument->setInsert(0, nullptr);
    auto* synth = new Capture;
    instrument->getOutputPort()->connect(synth->input);
    instrument->activate();
    rig->lane(kVolume, {{0.0, 0.5, kHold}});
    ASSERT_TRUE(rig->connect(instrument));

    instrument->getVolumeValue().setValue(90);
    instrument->getPanValue().setValue(-10);
    PMidiSliceRecord slice;
    slice.end = slice.bound = 480.0;
    instrument->playSlice(slice);
    instrument->chaseTo(TTime(TTimeDomain::secondsDomain, 0.0), false);
    float played = 0.0f;
    EXPECT_TRUE(instrument->getPlayedValue(kVolume, played)) << "the lane played";
    EXPECT_EQ(synth->take(), MessageBytes{});

    rig->track->resetConnection();
    instrument->deactivate();
    EXPECT_TRUE(PMidiOutput::waitForPosted());
    instrument->getOutputPort()->disconnectAll();
    instrument->releaseRef();
    synth->releaseRef();
}

} // namespace MidiChannelMixOutTest
