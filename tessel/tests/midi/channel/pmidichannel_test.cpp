#include "midi/channel/pmidichannel.h"

#include "base/object/fclass.h"
#include "midi/channel/pmidimixerdevice.h"
#include "midi/psysexevent.h"
#include "midichanneltestsupport.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace MidiChannelTest;

namespace
{

// A transformer that drops note 60 when asked to.
std::atomic<int32> gDropAnswer{0};

class DroppingTransformer : public CmObject, public IMidiInputTransformer
{
public:
    int32 transformInput(PMidiEvent* event) override
    {
        ++seen;
        return event->getData1() == 60 ? gDropAnswer.load() : 0;
    }
    int32 seen = 0;
};

double transportSeconds(double ticks)
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->ppqToSeconds(ticks);
    return ticks * 0.5 / 480.0;
}

// Clock time is transport seconds + 100 while a test runs.
double plusHundred(double seconds)
{
    return seconds + 100.0;
}

class MidiChannelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channel = new PMidiChannel(&track);
        // The chains under test are the tests' own effects, not the track's.
        channel->setInsert(0, nullptr);
        capture = new Capture;
        channel->getOutputPort()->connect(capture->input);
        PEvent::setClockTimeConverter(&plusHundred);
    }
    void TearDown() override
    {
        PEvent::setClockTimeConverter(nullptr);
        channel->getOutputPort()->disconnectAll();
        channel->releaseRef();
        capture->releaseRef();
    }

    // Into the channel's input port; the channel takes its own references.
    void play(PMidiEvent* event)
    {
        channel->getInputPort()->receive(event);
        event->releaseRef();
    }
    Effect* insert(int32 index, int32 mode)
    {
        auto* effect = new Effect("Insert", mode);
        channel->setInsert(index, effect);
        return effect;
    }

    Track track;
    PMidiChannel* channel = nullptr;
    Capture* capture = nullptr;
};

} // namespace

TEST_F(MidiChannelFixture, ValuesByTagNameAndPathAgree)
{
    struct Row
    {
        int32 tag;
        const char8* name;
    };
    const Row rows[] = {
        {1025, "volume"},        {1026, "pan"},
        {1027, "Mute"},          {4001, "monitor"},
        {4002, "recordEnable"},  {4010, "meter"},
        {4012, "meterHold"},     {10023, "trackFxInUse"},
        {10030, "sendOn0"},      {10033, "sendOn3"},
        {10052, "insertOn0"},    {10056, "insertOn4"},
        {10070, "sendChannel0"}, {10075, "inputTransformerMode"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        UValue* byTag = channel->getParameterByTag(row.tag);
        ASSERT_NE(byTag, nullptr);
        EXPECT_EQ(channel->findValue(row.name), byTag);
        const std::string path = "[Tag:" + std::to_string(row.tag) + "]";
        EXPECT_EQ(channel->findValueByPath(path.c_str()), byTag);
        EXPECT_EQ(byTag->getTag(), row.tag);
    }
    // The name (1024) is the node's title; controllers live on the device.
    EXPECT_NE(channel->getParameterByTag(1024), nullptr);
    UValue* controller7 = channel->getParameterByTag(10083 + 7);
    ASSERT_NE(controller7, nullptr);
    EXPECT_EQ(controller7, &channel->getControllerDevice()->getController(7));
    EXPECT_EQ(channel->findValueByPath("[Tag:10090]"), controller7);
    EXPECT_EQ(channel->getParameterByTag(10083 + 128), nullptr);
    EXPECT_EQ(channel->findValue("nothing"), nullptr);
    EXPECT_EQ(channel->getParameterTag(0), 1025);
    // The settings window's switch carries the audio channel's tag, so that
    // what addresses it there finds it on a MIDI channel too.
    ASSERT_NE(channel->findValue("editSetting"), nullptr);
    EXPECT_EQ(channel->findValue("editSetting")->getTag(), 4040);
}

// The hook gives each tag its own default; refreshing the channel leaves a
// volume or pan the user set to "Off" as it is.
TEST_F(MidiChannelFixture, ValueHookGivesVolumeAndPanTheirDefaults)
{
    struct Row
    {
        int32 volume, pan, volumeAfter, panAfter;
    };
    const Row rows[] = {{-1, -64, 100, 0}, {50, -63, 50, -63}, {0, 63, 0, 63}, {127, 64, 127, 64}};
    for (const Row& row : rows)
    {
        channel->getVolumeValue().setValue(row.volume);
        channel->getPanValue().setValue(row.pan);
        channel->update();
        EXPECT_EQ(channel->getVolumeValue().getValue(), row.volume);
        EXPECT_EQ(channel->getPanValue().getValue(), row.pan);
        channel->applyValueDefault(PMidiChannel::kVolumeTag);
        EXPECT_EQ(channel->getVolumeValue().getValue(), row.volumeAfter);
        EXPECT_EQ(channel->getPanValue().getValue(), row.pan) << "the volume's default touches no pan";
        channel->applyValueDefault(PMidiChannel::kPanTag);
        EXPECT_EQ(channel->getPanValue().getValue(), row.panAfter);
    }
}

TEST_F(MidiChannelFixture, SlotSwitchesFollowTheirValuesAndTheBypassRules)
{
    // Send 2 on through its tag.
    EXPECT_FALSE(channel->isSendOn(2));
    channel->setParameterValue(10032, 1);
    EXPECT_TRUE(channel->isSendOn(2));
    EXPECT_FALSE(channel->isSendOn(1));
    channel->setParameterValue(10053, 0);
    EXPECT_FALSE(channel->isInsertOn(1));
    EXPECT_TRUE(channel->isInsertOn(0));

    channel->activate();
    channel->setInsertOn(1, true);
    EXPECT_FALSE(channel->isInsertBypassed(0));
    EXPECT_FALSE(channel->isInsertBypassed(1));
    // Bypass-all-inserts spares insert 0 (the track effect).
    channel->setParameterValue(PMidiChannel::kBypassInsertsTag, 1);
    EXPECT_FALSE(channel->isInsertBypassed(0));
    EXPECT_TRUE(channel->isInsertBypassed(1));
    channel->setBypassInserts(false);
    channel->deactivate();
    EXPECT_TRUE(channel->isInsertBypassed(0)) << "an inactive channel runs no insert";

    EXPECT_FALSE(channel->isSendBypassed(2));
    channel->setBypassSends(true);
    EXPECT_TRUE(channel->isSendBypassed(2));
}

TEST_F(MidiChannelFixture, SendChannelMinusOneLeavesEventsAlone)
{
    PMidiEvent event(0x93, 60, 100);
    channel->applySendChannel(0, event);
    EXPECT_EQ(event.getChannel(), 3);
    channel->setSendChannel(0, 9);
    channel->applySendChannel(0, event);
    EXPECT_EQ(event.getChannel(), 9);
    PMidiEvent system(0xF8);
    channel->applySendChannel(0, system);
    EXPECT_EQ(system.getStatusByte(), 0xF8);
}

TEST_F(MidiChannelFixture, WithoutEffectsInputGoesStraightOut)
{
    play(note(0x90, 60, 100, 2.0));
    ASSERT_EQ(capture->count(), 1u);
    EXPECT_EQ(capture->events[0]->getData1(), 60);
    EXPECT_DOUBLE_EQ(capture->events[0]->getTime(), 2.0) << "not a slice path: no conversion";
}

TEST_F(MidiChannelFixture, SliceProtocolTravelsTheChainInOrder)
{
    Effect* first = insert(1, Effect::kQueue);
    Effect* second = insert(3, Effect::kQueue);
    auto* send = new Effect("Send", Effect::kQueue);
    channel->setSend(0, send);
    EXPECT_EQ(first->owner, channel);
    EXPECT_EQ(second->index, 3);
    EXPECT_FALSE(send->isInsert);

    TTime where(TTimeDomain::secondsDomain, 4.0);
    channel->locate(where);
    PMidiSliceRecord slice;
    slice.start = 0;
    slice.end = 480;
    slice.bound = 480;
    channel->advance(slice);
    channel->sliceReady(480);
    const std::vector<std::string> expected = {"Locate", "Advance", "Slice Ready"};
    EXPECT_EQ(first->takeMessages(), expected);
    EXPECT_EQ(second->takeMessages(), expected) << "the head hands every message on";
    EXPECT_EQ(send->takeMessages(), expected);
}

TEST_F(MidiChannelFixture, MessagesCarryTheirValues)
{
    struct Reader : Effect
    {
        bool notify(FMessage& message) override
        {
            if (message.isMessage("Locate"))
                locateSeconds = static_cast<TTime*>(message.getObject("TTime"))->seconds();
            if (message.isMessage("Advance"))
                sliceEnd = static_cast<PMidiSliceRecord*>(message.getPointer("PlaySlice"))->end;
            if (message.isMessage("Slice Ready")) until = *static_cast<double*>(message.getPointer("Until"));
            return false;
        }
        double locateSeconds = 0, sliceEnd = 0, until = 0;
    };
    auto* reader = new Reader;
    channel->setInsert(1, reader);
    channel->locate(TTime(TTimeDomain::secondsDomain, 3.5));
    PMidiSliceRecord slice;
    slice.end = 960;
    channel->advance(slice);
    channel->sliceReady(1920);
    EXPECT_DOUBLE_EQ(reader->locateSeconds, 3.5);
    EXPECT_DOUBLE_EQ(reader->sliceEnd, 960);
    EXPECT_DOUBLE_EQ(reader->until, 1920);
}

// Slice output is in ticks and wake-up output in transport seconds, both
// flagged 0x800: the output stage turns only the first into seconds, and the
// port makes clock time of both.
TEST_F(MidiChannelFixture, TwoClocksThroughTwoEffects)
{
    insert(1, Effect::kQueue);
    Effect* second = insert(2, Effect::kPass);

    PMidiEvent* sliced = note(0x90, 62, 90, 960.0);
    sliced->setLength(480.0);
    sliced->setFlags(PEvent::kRunningTime);
    play(sliced);
    EXPECT_EQ(capture->count(), 0u) << "the first effect waits for the slice";
    channel->deliverEffectOutputPpq(1000.0);
    ASSERT_EQ(capture->count(), 1u);
    EXPECT_DOUBLE_EQ(capture->events[0]->getTime(), transportSeconds(960.0) + 100.0);
    EXPECT_DOUBLE_EQ(capture->events[0]->getLength(), transportSeconds(1440.0) - transportSeconds(960.0));
    EXPECT_FALSE(capture->events[0]->getFlags() & PEvent::kRunningTime) << "clock time now";

    // A wake-up of the second effect, on the wake-up thread, in seconds.
    std::thread wakeUp(
        [&]
        {
            PMidiEvent* woken = note(0x90, 64, 80, 1.25);
            woken->setFlags(PEvent::kRunningTime);
            second->wakeUp(woken);
            woken->releaseRef();
        });
    wakeUp.join();
    ASSERT_EQ(capture->count(), 2u);
    EXPECT_DOUBLE_EQ(capture->events[1]->getTime(), 101.25);

    // The same wake-up on the player thread while no slice is delivered.
    PMidiEvent* late = note(0x90, 65, 80, 2.5);
    late->setFlags(PEvent::kRunningTime);
    second->wakeUp(late);
    late->releaseRef();
    ASSERT_EQ(capture->count(), 3u);
    EXPECT_DOUBLE_EQ(capture->events[2]->getTime(), 102.5);
}

// What the owning track plays is timed in seconds. Through an
// effect (the built-in Track FX the channel makes when it is restored, or
// any insert or send) it goes in ticks, waits for the slice that reaches
// its tick, and leaves at its own second again; without effects it leaves
// as it came. Another sender's events are taken as ticks, as before.
TEST_F(MidiChannelFixture, TheOwningTracksSecondsReachTheEffectsInTicks)
{
    const auto fromTrack = [&](double seconds, double length)
    {
        // As the track's port delivers it: made clock time, which is the
        // transport's time without a transport.
        PMidiEvent* event = note(0x90, 62, 90, seconds);
        event->setLength(length);
        event->setSource(static_cast<Veltraxon::FUnknown*>(track.getTrackObject()));
        return event;
    };
    const auto ticksOf = [](double seconds) { return seconds * 480.0 / 0.5; };
    {
        SCOPED_TRACE("without effects");
        play(fromTrack(1.5, 0.25));
        ASSERT_EQ(capture->count(), 1u);
        EXPECT_DOUBLE_EQ(capture->events[0]->getTime(), 1.5) << "clock time already";
    }
    {
        SCOPED_TRACE("an insert");
        Effect* effect = insert(0, Effect::kQueue);
        PMidiEvent* played = fromTrack(1.5, 0.25);
        played->retain();
        play(played);
        channel->deliverEffectOutputPpq(ticksOf(1.0));
        EXPECT_EQ(capture->count(), 1u) << "out before its slice";
        channel->deliverEffectOutputPpq(ticksOf(2.0));
        ASSERT_EQ(capture->count(), 2u);
        // Back in transport seconds, and made clock time by the fixture's clock.
        EXPECT_NEAR(capture->events[1]->getTime(), 101.5, 1e-9);
        EXPECT_NEAR(capture->events[1]->getLength(), 0.25, 1e-9);
        EXPECT_DOUBLE_EQ(played->getTime(), 1.5) << "the track's event itself is left alone";
        played->releaseRef();
        EXPECT_EQ(effect->received, 1);
    }
    {
        SCOPED_TRACE("a send, and another sender");
        auto* effect = new Effect("Send", Effect::kQueue);
        channel->setSend(0, effect);
        play(fromTrack(2.0, 0.5));
        PMidiEvent* other = note(0x90, 64, 90, 960.0);
        other->setFlags(PEvent::kRunningTime);
        play(other);
        std::lock_guard<std::mutex> guard(effect->lock);
        ASSERT_EQ(effect->queued.size(), 2u);
        EXPECT_NEAR(effect->queued[0]->getTime(), ticksOf(2.0), 1e-9);
        EXPECT_NEAR(effect->queued[0]->getLength(), ticksOf(0.5), 1e-9);
        EXPECT_DOUBLE_EQ(effect->queued[1]->getTime(), 960.0);
    }
}

// What the owning track sends through its output port keeps its running
// time through the channel to a port that places events by transport time
// (an instrument's input: live, clock time is the host's up-time, and a note
// in clock time would wait hours in its queue); a port that schedules by
// clock time still gets the clock time.
TEST_F(MidiChannelFixture, TheTracksRunningTimeReachesAnInstrumentsInputThroughTheChannel)
{
    EXPECT_TRUE(channel->getInputPort()->takesRunningTime());
    // The first port that takes an event ends its delivery: one at a time.
    channel->getOutputPort()->disconnectAll();
    auto* instrument = new Capture;
    instrument->input->setTakesRunningTime(true);
    auto* trackOutput = new PMidiOutput(nullptr, "Midi Out");
    trackOutput->connect(channel->getInputPort());

    const auto arrivesAt = [&](Capture* port, bool slice) -> double
    {
        channel->getOutputPort()->disconnectAll();
        channel->getOutputPort()->connect(port->input);
        PMidiEvent* played = note(0x90, 62, 90, 1.5);
        played->setLength(0.25);
        played->setFlags(PEvent::kRunningTime);
        played->setSource(static_cast<Veltraxon::FUnknown*>(track.getTrackObject()));
        const size_t before = port->count();
        trackOutput->sendEvent(played);
        played->releaseRef();
        // An insert's output comes with its slice, as the player plays it.
        if (slice) channel->deliverEffectOutputPpq(2.0 * 480.0 / 0.5);
        if (port->count() != before + 1) return -1.0;
        std::lock_guard<std::mutex> guard(port->lock);
        return port->events.back()->getTime();
    };
    for (const bool withInsert : {false, true})
    {
        SCOPED_TRACE(withInsert ? "through an insert" : "without effects");
        if (withInsert) insert(0, Effect::kQueue);
        EXPECT_NEAR(arrivesAt(instrument, withInsert), 1.5, 1e-9) << "the instrument's input got clock time";
        EXPECT_NEAR(arrivesAt(capture, withInsert), 101.5, 1e-9);
    }

    trackOutput->disconnectAll();
    trackOutput->releaseRef();
    channel->getOutputPort()->disconnectAll();
    channel->getOutputPort()->connect(capture->input);
    instrument->releaseRef();
}

// The stage converts slice output on a copy: the effect that sent an event
// (and any other holder) still has it in ticks, a system exclusive event's
// bytes included.
TEST_F(MidiChannelFixture, SliceOutputIsConvertedOnACopy)
{
    insert(1, Effect::kQueue);
    const uint8 bytes[] = {0xF0, 0x43, 0x10, 0x4C, 0xF7};
    auto* sysex = new PSysexEvent(bytes, 5, 5);
    sysex->setTime(1920.0);
    PMidiEvent* plain = note(0x90, 62, 90, 960.0);
    for (PMidiEvent* event : {plain, static_cast<PMidiEvent*>(sysex)})
    {
        event->setLength(480.0);
        event->setFlags(PEvent::kRunningTime);
        event->retain(); // the test's own hold, as another receiver's
        play(event);
    }
    channel->deliverEffectOutputPpq(3000.0);
    ASSERT_EQ(capture->count(), 2u);
    EXPECT_DOUBLE_EQ(capture->events[0]->getTime(), transportSeconds(960.0) + 100.0);
    EXPECT_DOUBLE_EQ(capture->events[1]->getTime(), transportSeconds(1920.0) + 100.0);
    EXPECT_DOUBLE_EQ(plain->getTime(), 960.0);
    EXPECT_DOUBLE_EQ(plain->getLength(), 480.0);
    EXPECT_DOUBLE_EQ(sysex->getTime(), 1920.0);
    EXPECT_DOUBLE_EQ(sysex->getLength(), 480.0);
    ASSERT_EQ(sysex->getSysexLength(), 5);
    EXPECT_EQ(sysex->getSysexData()[1], 0x43);
    plain->releaseRef();
    sysex->releaseRef();
}

TEST_F(MidiChannelFixture, MutedChannelStillEndsTheNotesItStarted)
{
    play(note(0x90, 60, 100, 0.0));
    channel->getMuteValue().setValue(1);
    play(note(0x90, 61, 100, 0.1)); // dropped
    play(note(0xB0, 7, 100, 0.1));  // dropped
    play(note(0x80, 60, 0, 0.2));   // ends the note from before
    play(note(0x80, 61, 0, 0.2));   // its note never went out
    play(note(0x90, 60, 0, 0.3));   // a second note-off of 60: nothing sounds
    ASSERT_EQ(capture->count(), 2u);
    EXPECT_TRUE(capture->events[1]->isNoteOff());
    EXPECT_EQ(capture->events[1]->getData1(), 60);
    EXPECT_EQ(channel->getSoundingNotes(0), 0);

    channel->getMuteValue().setValue(0);
    track.mutedFlag = true;
    play(note(0x90, 62, 100, 0.4));
    EXPECT_EQ(capture->count(), 2u) << "the track's mute flag mutes as well";
}

namespace
{

struct Renderer : IMidiOfflineRenderer
{
    void receive(PMidiEvent* event) override { received.push_back(event->getData1()); }
    bool includesInserts() override { return true; }
    bool includesSends() override { return true; }
    bool playsAutomation() override { return automation; }
    CmObject* getRenderedTrack() override { return rendered; }
    std::vector<int32> received;
    bool automation = false;
    CmObject* rendered = nullptr;
};

int32 gAutomationSlices = 0;
const PMidiChannel::AutomationReader gReader = {nullptr, [](PMidiChannel&, const PMidiSliceRecord&)
                                                { ++gAutomationSlices; }};

} // namespace

TEST_F(MidiChannelFixture, OfflineRenderTakesTheOutputAndItsAutomationOption)
{
    Renderer renderer;
    setActiveOfflineRenderer(&renderer);
    play(note(0x90, 60, 100, 0.0));
    Track other;
    renderer.rendered = &other;
    play(note(0x90, 61, 100, 0.0));
    renderer.rendered = &track;
    play(note(0x90, 62, 100, 0.0));
    EXPECT_EQ(renderer.received, (std::vector<int32>{60, 62}));
    ASSERT_EQ(capture->count(), 1u) << "a render of another track leaves this one alone";
    EXPECT_EQ(capture->events[0]->getData1(), 61);

    PMidiChannel::setAutomationReader(&gReader);
    gAutomationSlices = 0;
    PMidiSliceRecord slice;
    channel->playSliceAutomation(slice);
    EXPECT_EQ(gAutomationSlices, 0) << "silent while rendering without automation";
    renderer.automation = true;
    channel->playSliceAutomation(slice);
    setActiveOfflineRenderer(nullptr);
    channel->playSliceAutomation(slice);
    EXPECT_EQ(gAutomationSlices, 2);
    PMidiChannel::setAutomationReader(nullptr);
}

TEST_F(MidiChannelFixture, TrackEffectIsInsertZeroByClassName)
{
    // A track's new channel has it from the start.
    {
        PMidiChannel* made = new PMidiChannel(&track);
        IMidiSlotEffect* first = made->getInsert(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(made->getTrackParaEffect(), first);
        EXPECT_EQ(made->getParameterValue(PMidiChannel::kTrackFxInUseTag), 1);
        made->releaseRef();
    }
    // A channel the archive makes gets it in its update, as does one whose
    // insert 0 went.
    EXPECT_EQ(channel->getInsert(0), nullptr) << "taken out by the fixture";
    channel->update();
    IMidiSlotEffect* trackFx = channel->getTrackParaEffect();
    ASSERT_NE(trackFx, nullptr);
    EXPECT_EQ(channel->getInsert(0), trackFx);
    EXPECT_TRUE(trackFx->getEffectDevice()->isA(PMidiChannel::kTrackFxClass));
    EXPECT_EQ(channel->getParameterValue(PMidiChannel::kTrackFxInUseTag), 1);
    channel->update();
    EXPECT_EQ(channel->getInsert(0), trackFx) << "made once";

    // Live input passes through the track effect to the port at once.
    PMidiEvent* live = note(0x90, 60, 100, -1.0);
    live->setFlags(PMidiEvent::kImmediate);
    play(live);
    EXPECT_EQ(capture->count(), 1u);
}

TEST_F(MidiChannelFixture, InputTransformerByModeAndClassName)
{
    PMidiEvent event(0x90, 60, 100);
    EXPECT_EQ(transformMidiInput(nullptr, &event), 0) << "no transformer: inputs pass";

    CmObject* own = channel->getInputTransformer();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isA(PMidiChannel::kInputTransformerClass));
    EXPECT_NE(transformMidiInput(own, &event), kInputTransformerDrop) << "it lets input pass";
    EXPECT_EQ(event.getData1(), 60);
    channel->setParameterValue(PMidiChannel::kTransformerModeTag, 1);
    CmObject* global = channel->getInputTransformer();
    ASSERT_NE(global, nullptr);
    EXPECT_NE(global, own);
    EXPECT_EQ(global, PMidiChannel::getGlobalInputTransformer());
    channel->setParameterValue(PMidiChannel::kTransformerModeTag, 0);
    EXPECT_EQ(channel->getInputTransformer(), own);

    DroppingTransformer dropping;
    gDropAnswer = kInputTransformerDrop;
    EXPECT_EQ(transformMidiInput(&dropping, &event), kInputTransformerDrop);
    gDropAnswer = 0;
    EXPECT_EQ(dropping.seen, 1);
}

TEST_F(MidiChannelFixture, ThruIsAcceptedWithoutACheck)
{
    PMidiEvent event(0x90, 60, 100);
    EXPECT_TRUE(channel->acceptsThru(&event));
    EXPECT_TRUE(PMidiChannel::acceptsThru(nullptr, &event));
}

TEST_F(MidiChannelFixture, ReplacedEffectsAreDeactivatedAndReleased)
{
    channel->activate();
    Effect* first = insert(1, Effect::kPass);
    EXPECT_EQ(first->activations, 1);
    first->retain();
    insert(1, Effect::kPass);
    EXPECT_EQ(first->deactivations, 1);
    EXPECT_EQ(first->getRefCount(), 1) << "the channel let go of it";
    first->releaseRef();
    EXPECT_FALSE(channel->setInsert(PMidiChannel::kInsertCount, new Effect));
    EXPECT_FALSE(channel->setSend(-1, new Effect));
}

TEST_F(MidiChannelFixture, OwnerTrackIsADependencyAndViewsAreSeams)
{
    EXPECT_EQ(channel->getOwnerTrack(), &track);
    channel->setOwnerTrack(nullptr);
    EXPECT_EQ(channel->getOwnerTrack(), nullptr);
    EXPECT_EQ(channel->createView(0, 0), nullptr);
    EXPECT_FALSE(channel->hasDevicePresets());
}

// "editSetting": 1 asks for the settings window (the view of kind 0), 0
// closes it; the window's own opening and closing show on the switch without
// asking again, and a 1 that made no window falls back to 0.
namespace
{

struct SettingsWindowSeen
{
    int32 made = 0;
    bool opens = true;
    CmObject window;
};
SettingsWindowSeen* gSettingsWindowSeen = nullptr;

CmObject* midiChannelTestSettingsWindow(PMidiChannel& channel, int32 kind, int32 /*index*/)
{
    if (kind != PDeviceNode::kSettingsView || !gSettingsWindowSeen) return nullptr;
    ++gSettingsWindowSeen->made;
    if (!gSettingsWindowSeen->opens) return nullptr;
    // As the settings window does when it shows the channel.
    channel.editorOpened(&gSettingsWindowSeen->window);
    gSettingsWindowSeen->window.retain();
    return &gSettingsWindowSeen->window;
}

} // namespace

TEST_F(MidiChannelFixture, EditSettingOpensTheSettingsWindowAndFollowsItsClosing)
{
    const PMidiChannel::ViewFactory before = PMidiChannel::getViewFactory();
    SettingsWindowSeen seen;
    gSettingsWindowSeen = &seen;
    PMidiChannel::setViewFactory(&midiChannelTestSettingsWindow);
    UValue* edit = channel->findValue("editSetting");
    ASSERT_NE(edit, nullptr);

    edit->setValueAndUpdate(1);
    EXPECT_EQ(seen.made, 1);
    EXPECT_EQ(edit->getValue(), 1);
    EXPECT_EQ(channel->getEditorWindow(), &seen.window);
    // The window's close: the switch goes off and nothing is made again.
    channel->editorClosed();
    EXPECT_EQ(edit->getValue(), 0);
    EXPECT_EQ(seen.made, 1);
    EXPECT_EQ(channel->getEditorWindow(), nullptr);
    // The next request makes the window again.
    edit->setValueAndUpdate(1);
    EXPECT_EQ(seen.made, 2);
    channel->editorClosed();

    // No window made: the switch does not claim one is open.
    seen.opens = false;
    edit->setValueAndUpdate(1);
    EXPECT_EQ(seen.made, 3);
    EXPECT_EQ(edit->getValue(), 0);

    PMidiChannel::setViewFactory(before);
    gSettingsWindowSeen = nullptr;
}

// ----- The MIDI mixer -----

namespace
{

PDeviceNode* gSwitchedTo = nullptr;

} // namespace

TEST(MidiMixerDevice, ChannelsSelectionAndTheAudioMixersNotice)
{
    PMidiMixerDevice::startUp();
    PMidiMixerDevice* mixer = PMidiMixerDevice::getInstance();
    ASSERT_NE(mixer, nullptr);
    PMidiMixerDevice::startUp();
    EXPECT_EQ(PMidiMixerDevice::getInstance(), mixer) << "one instance";

    auto* first = new PMidiChannel;
    auto* second = new PMidiChannel;
    const int32 before = mixer->countMidiChannels();
    EXPECT_TRUE(mixer->addMidiChannel(first));
    EXPECT_TRUE(mixer->addMidiChannel(second));
    EXPECT_FALSE(mixer->addMidiChannel(first));
    EXPECT_EQ(mixer->countMidiChannels(), before + 2);
    EXPECT_EQ(mixer->getMidiChannel(before + 1), second);
    EXPECT_EQ(mixer->getMidiChannel(before + 2), nullptr);

    PMidiMixerDevice::setSettingsWindowSwitch([](PDeviceNode* channel) { gSwitchedTo = channel; });
    mixer->selectChannel(second, true, PMixerDevice::kModeExclusive);
    EXPECT_EQ(gSwitchedTo, second);
    EXPECT_TRUE(second->isSelected());
    EXPECT_FALSE(first->isSelected());
    gSwitchedTo = nullptr;
    mixer->selectChannel(second, false, PMixerDevice::kModeToggle);
    EXPECT_EQ(gSwitchedTo, nullptr) << "only a selection switches the window";
    PMidiMixerDevice::setSettingsWindowSwitch(nullptr);

    const int32 updates = mixer->getUpdateCount();
    CmObject sender;
    PMidiMixerDevice::notifyUpdate(&sender, 1);
    EXPECT_EQ(mixer->getUpdateCount(), updates + 1);
    EXPECT_EQ(mixer->getLastUpdateSender(), &sender);
    EXPECT_EQ(mixer->getLastUpdateCode(), 1);

    EXPECT_TRUE(mixer->removeMidiChannel(first));
    EXPECT_FALSE(mixer->removeMidiChannel(first));
    EXPECT_TRUE(mixer->removeMidiChannel(second));
    EXPECT_EQ(mixer->countMidiChannels(), before);
    first->releaseRef();
    second->releaseRef();
}

TEST_F(MidiChannelFixture, PanVolumeFollowsWhatWasTouched)
{
    struct Listener : CmObject
    {
        void update(CmObject*, int32 code) override
        {
            if (code == UValue::kChanged) ++changes;
        }
        int32 changes = 0;
    } listener;
    PMidiPanVolumeValue& both = channel->getPanVolumeValue();
    EXPECT_EQ(channel->findValue("panVolume"), &both);
    both.addDependent(&listener);
    UValue text;
    both.setTextTarget(&text);

    channel->getPanValue().setValue(-10);
    EXPECT_EQ(both.getPrimaryTarget(), &channel->getPanValue());
    EXPECT_EQ(both.getTextTarget(), nullptr);
    EXPECT_EQ(both.getValue(), -10);
    channel->getVolumeValue().setValue(90);
    EXPECT_EQ(both.getPrimaryTarget(), &channel->getVolumeValue());
    both.setValue(70);
    EXPECT_EQ(channel->getVolumeValue().getValue(), 70) << "the knob edits its target";
    EXPECT_EQ(both.getMax(), 127);
    EXPECT_GE(listener.changes, 3);
    both.removeDependent(&listener);
}

TEST_F(MidiChannelFixture, SlotsViewHearsWhichSlotChanged)
{
    struct View : CmObject
    {
        bool notify(FMessage& message) override
        {
            if (message.isMessage("Update Slot")) indices.push_back(int32(message.getInt("Index")));
            return true;
        }
        std::vector<int32> indices;
    } inserts, sends;
    channel->addSlotsView(0, &inserts);
    channel->addSlotsView(1, &sends);
    EXPECT_EQ(channel->getSlotCount(0), PMidiChannel::kInsertCount);
    EXPECT_EQ(channel->getSlotCount(1), PMidiChannel::kSendCount);
    EXPECT_TRUE(channel->isSlotEmpty(0, 2));
    insert(2, Effect::kPass);
    channel->setSend(3, new Effect);
    EXPECT_FALSE(channel->isSlotEmpty(0, 2));
    EXPECT_FALSE(channel->isSlotEmpty(1, 3));
    EXPECT_EQ(inserts.indices, std::vector<int32>{2});
    EXPECT_EQ(sends.indices, std::vector<int32>{3});
    channel->removeSlotsView(0, &inserts);
    channel->removeSlotsView(1, &sends);
    insert(2, Effect::kPass);
    EXPECT_EQ(inserts.indices, std::vector<int32>{2}) << "a removed view hears nothing";
}
