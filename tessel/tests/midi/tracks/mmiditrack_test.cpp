/*
 * Drives a MIDI track through its calls and checks what it sends, queues and remembers. The
 * fixture hangs captures on the track's output, so a test queues events or hands in live input,
 * then plays a slice or switches a setting and compares the bytes that left. Resets travel as
 * messages and not as bytes, so a port that notes message names listens for them. Events are
 * counted by hand: the test releases what it makes and what it takes from the input queue. The
 * setup's thru flag and filters, the refill request, the input sink and the idle lock outlive a
 * single track, so the tests that change them put them back.
 */
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "midi/channel/pmidichannel.h"
#include "midi/channel/pmidimixerdevice.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/psysexevent.h"
#include "midi/setup/pmidisetup.h"
#include "gui/application/gdocument.h"
#include "midi/tracks/mmidireset.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/devices/channels/psolomanager.h"
#include "transport/transport/tgtransport.h"
#include "../channel/midichanneltestsupport.h"
#include "../miditesting.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace
{
using MidiChannelTest::Capture;

// Notes the messages a port hears.
class MidiTrackMessagePort : public PMidiInput
{
public:
    MidiTrackMessagePort() : PMidiInput(nullptr, "Messages") {}
    // Turns a message into one line of text: its name, followed by the "Channel" value if the
    // message carries one. A reset for channel number 10 reads "Reset MIDI 10", one without a
    // channel just "Reset MIDI". Nothing is passed on to the base class.
    bool notify(FMessage& message) override
    {
        std::string text = message.getName();
        int64 value = 0;
        if (message.getInt("Channel", value) == Veltraxon::kResultOk) text += " " + std::to_string(value);
        heard.push_back(text);
        return true;
    }
    // In order of arrival and never cleared, so an expectation compares against all that came
    // since the port was made.
    std::vector<std::string> heard;
};

// Asks for the length first, with no buffer, then fills a vector of exactly that size. This way
// short messages and sysex of any length compare alike.
std::vector<uint8> midiTrackBytes(const PMidiEvent* event)
{
    std::vector<uint8> bytes(std::size_t(event->getBytes(nullptr, 0)));
    event->getBytes(bytes.data(), int32(bytes.size()));
    return bytes;
}

// A track with two captures: one set as the track's output, one connected straight to its MIDI
// output object. Thru is switched on for each test, since live input would otherwise not reach the
// output.
class MidiTrackTest : public ::testing::Test
{
protected:
    MidiTrackTest()
    {
        track = new MMidiTrack(nullptr, PConnectionInfo());
        // The sent slices leave at once, not at the channel's slice.
        track->getMidiChannelObject()->setInsert(0, nullptr);
        out = new Capture;
        track->setOutput(out->input);
        direct = new Capture;
        track->getMidiOutput()->connect(direct->input);
        setup = PMidiSetup::instance();
        // The setup is a shared instance, so the flag's earlier value is kept and the destructor
        // restores it.
        thruWas = setup->hasStateFlag(PMidiSetup::kMidiThruActive);
        setup->setStateFlag(PMidiSetup::kMidiThruActive, true);
    }
    // Both captures are detached while the track still exists, and only then are the track and the
    // captures released, so no connection is left to an object that is gone.
    ~MidiTrackTest() override
    {
        setup->setStateFlag(PMidiSetup::kMidiThruActive, thruWas);
        track->setOutput(nullptr);
        track->getMidiOutput()->disconnect(direct->input);
        track->release();
        out->release();
        direct->release();
    }

    // What left the channel's output stage, as bytes.
    std::vector<std::vector<uint8>> sent(Capture& capture)
    {
        capture.count();
        // The guard covers the whole copy, so the list is not read while another holder of the
        // lock changes it.
        std::lock_guard<std::mutex> guard(capture.lock);
        std::vector<std::vector<uint8>> result;
        for (PMidiEvent* each : capture.events)
            result.push_back(midiTrackBytes(each));
        return result;
    }

    // Drops what the capture has heard so far, so that the next comparison sees only later
    // messages. The capture holds a reference to each event, which has to be given back before the
    // list is emptied.
    void clear()
    {
        out->count();
        std::lock_guard<std::mutex> guard(out->lock);
        for (PMidiEvent* event : out->events)
            event->releaseRef();
        out->events.clear();
    }

    // The caller owns the one reference of the new event and releases it after use, also when the
    // track has queued it.
    static PMidiEvent* make(uint8 status, uint8 data1, uint8 data2, double time = 0.0)
    {
        auto* event = new PMidiEvent(status, data1, data2);
        event->setTime(time);
        return event;
    }

    MMidiTrack* track = nullptr;
    Capture* out = nullptr;
    Capture* direct = nullptr;
    PMidiSetup* setup = nullptr;
    bool thruWas = false;
};

using MessageBytes = std::vector<std::vector<uint8>>;

// The patch: bank (low byte first) and program, then the channel's pan and
// volume again (controllers 10 and 7), all on the track's channel.
TEST_F(MidiTrackTest, PatchSendsBankLowByteFirstThenProgramOnTheTracksChannel)
{
    // A bank or patch of -1 means none, and its messages are left out. Bank 300 is 2 * 128 + 44,
    // so controller 32 carries 44 and controller 0 carries 2; bank 200 is 1 * 128 + 72. The last
    // case has neither and still sends pan and volume.
    struct Case
    {
        int32 bank;
        int32 patch;
        MessageBytes expected;
    };
    const Case cases[] = {
        {300, 5, {{0xB3, 32, 44}, {0xB3, 0, 2}, {0xC3, 5}, {0xB3, 10, 64}, {0xB3, 7, 100}}},
        {200, -1, {{0xB3, 32, 72}, {0xB3, 0, 1}, {0xB3, 10, 64}, {0xB3, 7, 100}}},
        {-1, 7, {{0xC3, 7}, {0xB3, 10, 64}, {0xB3, 7, 100}}},
        {-1, -1, {{0xB3, 10, 64}, {0xB3, 7, 100}}},
    };
    track->setMidiChannel(3);
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.bank);
        track->setBank(each.bank);
        track->setPatch(each.patch);
        // Setting the bank or the patch already sends, so the capture is emptied after both
        // setters and holds only what sendPatch() itself produces.
        clear();
        track->sendPatch();
        EXPECT_EQ(sent(*out), each.expected);
    }
}

TEST_F(MidiTrackTest, AMutedTrackGetsNoBankOrProgram)
{
    // The mute comes first because each of the two setters below sends at once. That makes two
    // sends, and each is reduced to the pan and volume pair: four messages in all.
    track->setMute(true);
    track->setBank(3);
    track->setPatch(4);
    // Pan and volume still go, with each patch sent: they are the channel's.
    const MessageBytes mix{{0xB0, 10, 64}, {0xB0, 7, 100}};
    EXPECT_EQ(sent(*out), (MessageBytes{mix[0], mix[1], mix[0], mix[1]}));
}

TEST_F(MidiTrackTest, ResetMidiNamesTheChannelCountedFromOne)
{
    auto* port = new MidiTrackMessagePort;
    track->getMidiOutput()->connect(port);
    // The track counts channels from zero, the message from one: 9 is announced as 10. With -1 the
    // message has no channel and the port notes its bare name.
    track->setMidiChannel(9);
    track->resetMidi();
    track->setMidiChannel(-1);
    track->resetMidi();
    EXPECT_EQ(port->heard, (std::vector<std::string>{"Reset MIDI 10", "Reset MIDI"}));
    track->getMidiOutput()->disconnect(port);
    port->release();
}

// "Reset Instruments": every MIDI track of the project resets, the one inside
// a folder too; other tracks are passed over, and asking changes nothing.
TEST(MidiProjectReset, EveryMidiTrackOfTheProjectSendsItsReset)
{
    GDocument document;
    auto* root = new MRoot(&document);
    MDataNode* tracks = root->getChildNode();
    ASSERT_NE(tracks, nullptr);
    MMidiTrackEvent* top = MMidiTrackEvent::create(root);
    MMidiTrackEvent* nested = MMidiTrackEvent::create(root);
    ASSERT_TRUE(top && nested);
    ASSERT_TRUE(tracks->insertEvent(top));
    // A track of another kind between the two MIDI tracks, which the walk has to skip without
    // stopping there.
    ASSERT_TRUE(tracks->insertEvent(new MDeviceTrackEvent));
    auto* folder = new MFolderTrack(root, u"Folder");
    ASSERT_TRUE(tracks->insertEvent(folder));
    // Inserted below the folder and not into the root's own list, so only a walk that descends
    // into folders finds it.
    ASSERT_TRUE(folder->getChildNode()->insertEvent(nested));
    auto* topPort = new MidiTrackMessagePort;
    auto* nestedPort = new MidiTrackMessagePort;
    top->getMidiTrack()->getMidiOutput()->connect(topPort);
    nested->getMidiTrack()->getMidiOutput()->connect(nestedPort);
    top->getMidiTrack()->setMidiChannel(1);
    nested->getMidiTrack()->setMidiChannel(-1);

    // With true the call only asks: it answers 1 as the real reset does, but the port has heard
    // nothing. With false the messages go out. Without a root both forms answer -1.
    EXPECT_EQ(resetMidi(root, true), 1);
    EXPECT_TRUE(topPort->heard.empty());
    EXPECT_EQ(resetMidi(root, false), 1);
    EXPECT_EQ(topPort->heard, std::vector<std::string>{"Reset MIDI 2"});
    EXPECT_EQ(nestedPort->heard, std::vector<std::string>{"Reset MIDI"});
    EXPECT_EQ(resetMidi(nullptr, true), -1);
    EXPECT_EQ(resetMidi(nullptr, false), -1);

    top->getMidiTrack()->getMidiOutput()->disconnect(topPort);
    nested->getMidiTrack()->getMidiOutput()->disconnect(nestedPort);
    topPort->release();
    nestedPort->release();
    root->releaseRef();
}

TEST_F(MidiTrackTest, AChasePassKeepsShortSysexAndOnlyRecordsOtherState)
{
    // Builds a sysex of exactly 32 bytes, from 0xF0 to 0xF7. One more byte after the 0xF0 then
    // makes 33, so the two events stand on either side of the size limit for the chase queue.
    std::vector<uint8> body(32, 0x11);
    body.front() = 0xF0;
    body.back() = 0xF7;
    auto* fits = new PMidiEvent(body.data(), int32(body.size()), int32(body.size()));
    // A userWord1 of 1 marks an event as part of the chase pass; without it the event would go to
    // the output queue.
    fits->userWord1 = 1;
    body.insert(body.begin() + 1, 0x12);
    auto* tooLong = new PMidiEvent(body.data(), int32(body.size()), int32(body.size()));
    tooLong->userWord1 = 1;
    PMidiEvent* controller = make(0xB0, 7, 90, 1.0);
    controller->userWord1 = 1;
    ASSERT_EQ(fits->getSysexLength(), 32);
    ASSERT_EQ(tooLong->getSysexLength(), 33);

    track->queueEvent(fits);
    track->queueEvent(tooLong);
    track->queueEvent(controller);
    // Of the three events only the 32-byte sysex waits in the chase queue. The 33-byte one is
    // dropped, and the controller leaves just its value, 90 for controller 7, in the channel
    // states.
    EXPECT_EQ(track->countChaseQueue(), 1);
    EXPECT_EQ(track->countOutputQueue(), 0);
    EXPECT_EQ(track->getChannelStates().getValue(7, 0xB0, 0), 90);

    // The locate sends the restored controller at once.
    track->endChase(1.0);
    track->locate(MMidiPlaySlice{1.0, 1.5});
    // The locate may send more than this controller, so the message is searched for and the whole
    // output is not compared.
    const MessageBytes got = sent(*out);
    EXPECT_NE(std::find(got.begin(), got.end(), std::vector<uint8>{0xB0, 7, 90}), got.end());
    EXPECT_EQ(track->countChaseQueue(), 0);
    for (PMidiEvent* each : {fits, tooLong, controller})
        each->releaseRef();
}

TEST_F(MidiTrackTest, AMutedTrackQueuesNothingAndUnmutingAsksForARefill)
{
    // Static because the lambda below captures nothing and can reach only such a variable. It is
    // set to zero by hand, as it keeps its value when the test runs again in the same process.
    static int32 refills = 0;
    refills = 0;
    MMidiTrack::setRefillRequest([](MMidiTrack&) { ++refills; });
    track->setMute(true);
    PMidiEvent* event = make(0x90, 60, 100, 0.5);
    // The refused event stays with the caller unchanged, which is why the same one can be queued
    // after unmuting.
    EXPECT_FALSE(track->queueEvent(event));
    EXPECT_EQ(track->countOutputQueue(), 0);
    EXPECT_EQ(refills, 0);
    track->setMute(false);
    EXPECT_EQ(refills, 1);
    EXPECT_TRUE(track->queueEvent(event));
    EXPECT_EQ(track->countOutputQueue(), 1);
    // The request belongs to the class and not to this track, so it would still be called for
    // tracks of later tests.
    MMidiTrack::setRefillRequest(nullptr);
    event->releaseRef();
}

// The first note has left with the slice and sounds; the second still waits in the queue when the
// mute comes. The queue is emptied, so pitch 65 is never heard, and pitch 64 gets a note-on with
// velocity 0 as its note-off. That makes two messages in all.
TEST_F(MidiTrackTest, MutingStopsAtOnceWithNoteOffsForWhatSounds)
{
    PMidiEvent* on = make(0x90, 64, 100, 0.0);
    track->queueEvent(on);
    track->sendSlice(MMidiPlaySlice{0.0, 0.5});
    PMidiEvent* later = make(0x90, 65, 100, 2.0);
    track->queueEvent(later);
    track->setMute(true);
    EXPECT_EQ(track->countOutputQueue(), 0);
    const MessageBytes got = sent(*out);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (std::vector<uint8>{0x90, 64, 0}));
    on->releaseRef();
    later->releaseRef();
}

// Fills each place a stop has to empty: a plain note goes to the output queue, and a short sysex
// marked with userWord1 goes to the chase queue.
TEST_F(MidiTrackTest, StopEmptiesBothQueuesAndActivity)
{
    track->getActivity().setValue(90);
    PMidiEvent* event = make(0x90, 60, 100, 3.0);
    track->queueEvent(event);
    std::vector<uint8> body{0xF0, 1, 2, 0xF7};
    auto* sysex = new PMidiEvent(body.data(), 4, 4);
    sysex->userWord1 = 1;
    track->queueEvent(sysex);
    ASSERT_EQ(track->countOutputQueue(), 1);
    ASSERT_EQ(track->countChaseQueue(), 1);
    track->stop();
    EXPECT_EQ(track->countOutputQueue(), 0);
    EXPECT_EQ(track->countChaseQueue(), 0);
    EXPECT_EQ(track->getActivity().getValue(), 0);
    event->releaseRef();
    sysex->releaseRef();
}

TEST_F(MidiTrackTest, ThePreviewNoteStopsOnceAndNotWithoutAPreview)
{
    // Without a preview there is no pitch to end, so nothing may go out. Of the two stops after
    // the preview only the first sends, since it also forgets the note.
    track->stopPreviewNote();
    EXPECT_TRUE(sent(*out).empty());
    track->setPreviewNote(67, 90, 0.0);
    track->stopPreviewNote();
    track->stopPreviewNote();
    EXPECT_EQ(sent(*out), (MessageBytes{{0x90, 67, 90}, {0x90, 67, 0}}));
}

TEST_F(MidiTrackTest, ASliceSendsEverythingQueuedInTimeOrderOnTheForcedChannel)
{
    track->setMidiChannel(2);
    // Queued in the wrong order on purpose: the event at 0.4 goes in before the one at 0.1, and
    // the slice has to sort them. The status bytes carry channels 5 and 0, and both leave on
    // channel 2, so 0x95 becomes 0x92 and 0x80 becomes 0x82.
    PMidiEvent* second = make(0x80, 60, 0, 0.4);
    PMidiEvent* first = make(0x95, 60, 100, 0.1);
    track->queueEvent(second);
    track->queueEvent(first);
    // Beyond the slice's end: what was queued leaves in this slice.
    PMidiEvent* late = make(0xB0, 1, 5, 9.0);
    track->queueEvent(late);
    track->sendSlice(MMidiPlaySlice{0.0, 0.5});
    EXPECT_EQ(track->countOutputQueue(), 0);
    EXPECT_EQ(sent(*out), (MessageBytes{{0x92, 60, 100}, {0x82, 60, 0}, {0xB2, 1, 5}}));
    for (PMidiEvent* each : {first, second, late})
        each->releaseRef();
}

// ----- Input, thru and activity -----

TEST_F(MidiTrackTest, ThruOffStillShowsActivityAndQueuesForRecording)
{
    // Monitoring is on, so the missing output can come only from the thru flag being off. Activity
    // and the input queue do not depend on that flag.
    track->applyMonitor(true);
    setup->setStateFlag(PMidiSetup::kMidiThruActive, false);
    PMidiEvent* event = make(0x90, 60, 90);
    track->onMidiEvent(0, event);
    EXPECT_TRUE(sent(*out).empty());
    EXPECT_EQ(track->getActivity().getValue(), 90);
    // Taking the events empties the queue and hands over their references, so the test has to
    // release them.
    std::vector<PMidiEvent*> queued = track->takeInputEvents();
    ASSERT_EQ(queued.size(), 1u);
    queued[0]->releaseRef();
    event->releaseRef();
}

TEST_F(MidiTrackTest, ActivityFollowsTheKindOfEvent)
{
    track->applyMonitor(true);
    struct Case
    {
        uint8 status, data1, data2;
        int32 expected;
    };
    // A note shows its velocity; a program change and a timing clock, which have none, show a
    // fixed 64. The cases share one track, so the step from 90 to 64 also shows that an event
    // replaces the value even when it is lower.
    const Case cases[] = {{0x90, 60, 90, 90}, {0xC0, 5, 0, 64}, {0xF8, 0, 0, 64}};
    for (const Case& each : cases)
    {
        PMidiEvent* event = make(each.status, each.data1, each.data2);
        track->onMidiEvent(0, event);
        EXPECT_EQ(track->getActivity().getValue(), each.expected) << int(each.status);
        event->releaseRef();
    }
    for (PMidiEvent* each : track->takeInputEvents())
        each->releaseRef();
}

// What a slice plays shows on the channel's meter (the row's activity bar)
// once the transport reaches it, at the note's velocity; the meter then
// falls with the track's activity. A program change raises no meter.
TEST_F(MidiTrackTest, PlayedNotesRaiseTheChannelsMeterWhenDueAndItFallsAgain)
{
    FHostClasses::runRegistrars();
    // The transport class keeps a pointer to this local lock, so the pointer is set back to null
    // before the test returns.
    FLock idleLock;
    TGTransport::setIdleLock(&idleLock);
    auto* transport = new TGTransport;
    // Offline, the position moves only through advanceOffline(), so the test decides exactly when
    // an event is due.
    transport->setTransportState(TGTransport::kOffline);
    transport->start();
    UValue* meter = track->getMidiChannelObject()->getParameterByTag(PMidiChannel::kMeterTag);
    ASSERT_NE(meter, nullptr);
    PMidiEvent* program = make(0xC0, 5, 0, 0.5);
    PMidiEvent* note = make(0x90, 60, 90, 1.0);
    track->queueEvent(program);
    track->queueEvent(note);
    track->sendSlice(MMidiPlaySlice{0.0, 1.5});
    FMessage idle("Idle");
    // 0.75 lies after the program change at 0.5 and before the note at 1.0, so the meter has to
    // stay at 0. At 1.25 the note is due as well. The meter is brought up to date by the track's
    // idle message, hence one after each step.
    transport->advanceOffline(0.75);
    track->notify(idle);
    EXPECT_EQ(meter->getValue(), 0) << "a program change is no note";
    transport->advanceOffline(1.25);
    track->notify(idle);
    EXPECT_GT(meter->getValue(), 0) << "the played note shows once due";
    // No exact value is expected: the same idle message that raises the meter may already have let
    // it fall a little from 90.
    EXPECT_LE(meter->getValue(), 90);
    const int32 shown = meter->getValue();
    transport->advanceOffline(2.0);
    // The number of idle messages is limited, so a meter that never falls fails the test and does
    // not hang it.
    for (int i = 0; i < 200 && meter->getValue() > 0; ++i)
        track->notify(idle);
    EXPECT_LT(meter->getValue(), shown);
    EXPECT_EQ(meter->getValue(), 0) << "the meter falls with the activity";
    transport->stop();
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
    program->releaseRef();
    note->releaseRef();
}

// The channel's input-transformer mode, set through the value the inspector
// binds, decides what runs on the track's input: nothing while "Off", the
// channel's own transformer in "Local" (here an octave up, the note-off
// following its note), the setup's global one in "Global". Each change
// holds from the next message on, also back to "Off".
TEST_F(MidiTrackTest, TheChannelsInputTransformerModeDecidesWhatRunsOnTheInput)
{
    LogicalSettings::buildTables();
    track->applyMonitor(true);
    PMidiChannel* channel = track->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    UValue* mode = channel->findValueByPath("inputTransformerMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getValue(), PMidiChannel::kTransformerOff) << "a new channel's input runs no transformer";
    auto* own = dynamic_cast<InputTransformer*>(channel->getOwnInputTransformer());
    ASSERT_NE(own, nullptr);
    logicalPreset* preset = own->getPreset(0);
    // The condition matches only note-ons, as 144 is 0x90. The note-off is therefore moved from 60
    // to 72 because the transformer remembers what became of its note, not because the condition
    // takes it.
    ASSERT_TRUE(preset->readConditions(u"( Type is 144 ) "));
    ASSERT_TRUE(preset->readActions(u" Value1 add 12"));
    preset->setFunction(logicalPreset::kTransform);
    preset->updateEventKindMask();
    preset->validate();
    // The preset was edited directly, so the transformer is told of the change before slot 0 is
    // made active.
    own->presetChanged(0);
    own->getActiveValue(0)->setValue(1);
    auto* global = dynamic_cast<InputTransformer*>(PMidiChannel::getGlobalInputTransformer());
    ASSERT_NE(global, nullptr);
    // The "Global" case expects the notes as played, which holds only while no preset of the
    // shared transformer is active.
    ASSERT_FALSE(global->anyActive());

    const MessageBytes asPlayed{{0x90, 60, 100}, {0x80, 60, 64}};
    const MessageBytes octaveUp{{0x90, 72, 100}, {0x80, 72, 64}};
    // The channel's own transformer comes up twice, with "Global" in between, and "Off" stands at
    // both ends. So switching away must not lose its preset, and switching off must end its
    // effect.
    const struct
    {
        int32 mode;
        const MessageBytes& expected;
    } cases[] = {
        {PMidiChannel::kTransformerOff, asPlayed},   {PMidiChannel::kTransformerOwn, octaveUp},
        {PMidiChannel::kTransformerGlobal, asPlayed}, {PMidiChannel::kTransformerOwn, octaveUp},
        {PMidiChannel::kTransformerOff, asPlayed},
    };
    for (const auto& c : cases)
    {
        mode->setValue(c.mode);
        EXPECT_EQ(channel->getInputTransformerMode(), c.mode);
        clear();
        // New events for each mode, so that a transformed pitch cannot carry over into the next
        // case.
        for (PMidiEvent* event : {make(0x90, 60, 100), make(0x80, 60, 64)})
        {
            track->onMidiEvent(0, event);
            event->releaseRef();
        }
        EXPECT_EQ(sent(*out), c.expected) << "mode " << c.mode;
        for (PMidiEvent* each : track->takeInputEvents())
            each->releaseRef();
    }
}

TEST_F(MidiTrackTest, AFilteredControllerReachesNoListenerNoThruAndNoQueue)
{
    MidiTesting::RecordingReceiver listener;
    track->addReceiver(&listener);
    track->applyMonitor(true);
    PMidiFilterSetup& filter = setup->getFilterSetup();
    // The filter belongs to the shared setup. The copy is put back right after the two events and
    // before the checks, so a failing check cannot leave controller 11 filtered for other tests.
    PMidiFilterSetup saved(filter);
    filter.controllers.set(11);
    PMidiEvent* filtered = make(0xB0, 11, 3);
    // The neighbouring controller 12 is the counter-check: it has to reach the listener, the
    // output and the input queue once each.
    PMidiEvent* passes = make(0xB0, 12, 3);
    track->onMidiEvent(0, filtered);
    track->onMidiEvent(0, passes);
    filter = saved;
    EXPECT_EQ(listener.take().size(), 1u);
    EXPECT_EQ(sent(*out), (MessageBytes{{0xB0, 12, 3}}));
    std::vector<PMidiEvent*> queued = track->takeInputEvents();
    EXPECT_EQ(queued.size(), 1u);
    for (PMidiEvent* each : queued)
        each->releaseRef();
    track->removeReceiver(&listener);
    filtered->releaseRef();
    passes->releaseRef();
}

// The same program change comes in twice, first with record enable off and then with it on. The
// filter bit for 0xC0 is set both times, but it holds back only the second, so one event is
// queued.
TEST_F(MidiTrackTest, TheRecordTypeFilterHoldsOnlyWhileRecording)
{
    PMidiFilterSetup& filter = setup->getFilterSetup();
    const uint32 saved = filter.recordTypes;
    filter.recordTypes |= PMidiStatusKind::bitOf(0xC0);
    PMidiEvent* program = make(0xC0, 5, 0);
    track->onMidiEvent(0, program);
    track->applyRecordEnable(true);
    track->onMidiEvent(0, program);
    track->applyRecordEnable(false);
    filter.recordTypes = saved;
    std::vector<PMidiEvent*> queued = track->takeInputEvents();
    EXPECT_EQ(queued.size(), 1u);
    for (PMidiEvent* each : queued)
        each->releaseRef();
    program->releaseRef();
}

TEST_F(MidiTrackTest, SwitchingChannelEndsThruNotesOnTheOldChannel)
{
    track->applyMonitor(true);
    track->setMidiChannel(4);
    PMidiEvent* on = make(0x90, 60, 100);
    track->onMidiEvent(0, on);
    // The note-off has to leave before the new channel takes effect. Sent on channel 7 it would
    // miss the note that sounds on channel 4, so 0x84 is expected and not 0x87.
    track->setMidiChannel(7);
    EXPECT_EQ(sent(*out), (MessageBytes{{0x94, 60, 100}, {0x84, 60, 0}}));
    on->releaseRef();
    for (PMidiEvent* each : track->takeInputEvents())
        each->releaseRef();
}

TEST_F(MidiTrackTest, DrainedInputReachesTheSinkInArrivalOrderOnIdle)
{
    // The sink is given as a lambda without captures and can write only to statics. The list is
    // cleared first, in case an earlier run left pitches in it.
    static std::vector<int32> pitches;
    static MMidiTrack* drained = nullptr;
    pitches.clear();
    MMidiTrack::setInputSink(
        [](MMidiTrack& from, PMidiEvent* event, void*)
        {
            drained = &from;
            pitches.push_back(event->getData1());
        },
        nullptr);
    for (uint8 pitch : {61, 62, 63})
    {
        PMidiEvent* event = make(0x90, pitch, 80);
        track->onMidiEvent(0, event);
        event->releaseRef();
    }
    // Input only collects in the queue as it arrives; the idle message hands it to the sink.
    // Afterwards the queue is empty, so no event is delivered twice.
    FMessage idle("Idle");
    EXPECT_TRUE(track->notify(idle));
    EXPECT_EQ(pitches, (std::vector<int32>{61, 62, 63}));
    EXPECT_EQ(drained, track) << "the sink hears which track drained";
    EXPECT_TRUE(track->takeInputEvents().empty());
    // The sink is shared by all tracks, so it is removed before another test drains its input.
    MMidiTrack::setInputSink(nullptr, nullptr);
}

// ----- Messages, solo -----

TEST_F(MidiTrackTest, SoloCountCountsOnlyASoloedTrack)
{
    // The message is a running total passed from one receiver to the next. A track without solo
    // leaves the 2 as it is, a soloed one adds itself and makes it 3; both answer true.
    FMessage count("SoloCount");
    count.setInt("Count", 2);
    EXPECT_TRUE(track->notify(count));
    EXPECT_EQ(count.getInt("Count"), 2);
    track->setSoloed(true);
    EXPECT_TRUE(track->notify(count));
    EXPECT_EQ(count.getInt("Count"), 3);
    track->setSoloed(false);
}

TEST_F(MidiTrackTest, ActivationCouplesTrackAndChannelForSolo)
{
    // Activation does two things, coupling the track with its channel and registering it with the
    // solo manager, and deactivation has to undo both.
    track->activate();
    EXPECT_TRUE(track->isCoupledWith(track->getMidiChannelObject()));
    EXPECT_TRUE(PSoloManager::instance().isSoloable(track));
    track->deactivate();
    EXPECT_FALSE(track->isCoupledWith(track->getMidiChannelObject()));
    EXPECT_FALSE(PSoloManager::instance().isRegistered(track));
}

TEST(MidiTrackDefaults, ANewTrackListensToAllMidiInputs)
{
    PMergedMidiInput::startUp();
    PMergedMidiInput* merged = PMergedMidiInput::getInstance();
    ASSERT_TRUE(merged);
    // The names of the merged input are stored at construction, but the connection is made only by
    // activate(). After deactivate() no connection is left while the stored port name stays, so a
    // later activation can find the same input again.
    MMidiTrack track(nullptr, PConnectionInfo());
    EXPECT_EQ(std::string(track.getInputConnection().portName.text8()),
              std::string(FString(merged->getOutput()->getName()).text8()));
    EXPECT_FALSE(track.getInputConnection().deviceName.isEmpty());
    track.activate();
    EXPECT_TRUE(track.getInputPort()->isConnectedTo(merged->getOutput()));
    track.deactivate();
    EXPECT_EQ(track.getInputPort()->getConnectionCount(), 0);
    EXPECT_EQ(std::string(track.getInputConnection().portName.text8()),
              std::string(FString(merged->getOutput()->getName()).text8()));
}

TEST(MidiTrackDefaults, ANewTrackHasChannel0AndNoPatch)
{
    MMidiTrack track;
    EXPECT_EQ(track.getMidiChannel(), 0);
    EXPECT_EQ(track.getBank(), -1);
    EXPECT_EQ(track.getPatch(), -1);
    EXPECT_EQ(track.getPresetIndex(), -1);
    EXPECT_EQ(track.getInputConnection().type, PConnectionInfo::kPort);
    EXPECT_EQ(track.getInputConnection().channelID, 2);
    EXPECT_EQ(std::string(track.className()), "MMidiTrack");
    // The merged input is one instance for the process and may have been started by another test.
    // Empty names can be expected only while it does not exist.
    if (!PMergedMidiInput::getInstance())
    {
        EXPECT_TRUE(track.getInputConnection().portName.isEmpty());
        EXPECT_TRUE(track.getInputConnection().deviceName.isEmpty());
    }
}

} // namespace

// The logical editor's track operations "Send Patch" and "Reset MIDI" go out
// from a MIDI track at once; another track sends nothing.
TEST(MidiTrackLogicalOperations, SendPatchAndResetMidiGoOutFromTheTrack)
{
    GDocument document;
    auto* root = new MRoot(&document);
    MMidiTrackEvent* event = MMidiTrackEvent::create(root);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(root->getChildNode()->insertEvent(event));
    // The counter-check: both operations are applied to this track too, and it must send nothing.
    auto* device = new MDeviceTrackEvent;
    ASSERT_TRUE(root->getChildNode()->insertEvent(device));
    MMidiTrack* track = event->getMidiTrack();
    auto* out = new Capture;
    track->setOutput(out->input);
    auto* port = new MidiTrackMessagePort;
    track->getMidiOutput()->connect(port);
    track->setMidiChannel(2);
    track->setPatch(9);

    // Applies one line of the editor to a single event and returns its answer. Each call builds a
    // new line and releases it, so no setting carries over from one operation to the next.
    auto operation = [](int32 code, MEvent* subject)
    {
        auto* line = new leActionTargetTrackOp;
        line->setOperation(128, code);
        const int32 answer = line->apply(leEventRef::ofOther(subject));
        line->releaseRef();
        return answer;
    };
    // Code 345 sends the patch and 346 the reset. The answer is 1 for the device track as well, so
    // it does not tell whether anything was sent; only the port and the capture show that.
    EXPECT_EQ(operation(345, event), 1);
    out->count();
    {
        // The program, and the channel's volume and pan where it has them.
        std::lock_guard<std::mutex> guard(out->lock);
        ASSERT_FALSE(out->events.empty());
        // Only the first message is compared. No bank is set, so the program change leads: patch 9
        // on channel 2, which is 0xC2, 9.
        EXPECT_EQ(midiTrackBytes(out->events[0]), (std::vector<uint8>{0xC2, 9}));
    }
    EXPECT_TRUE(port->heard.empty()) << "the patch is no reset";
    EXPECT_EQ(operation(346, event), 1);
    EXPECT_EQ(port->heard, std::vector<std::string>{"Reset MIDI 3"});
    EXPECT_EQ(operation(345, device), 1);
    EXPECT_EQ(operation(346, device), 1);
    EXPECT_EQ(port->heard.size(), 1u) << "no other track resets";

    // The port and the capture are detached while the track still exists, because releasing the
    // root gives up the tree that holds it.
    track->getMidiOutput()->disconnect(port);
    track->setOutput(nullptr);
    port->release();
    out->release();
    root->releaseRef();
}
