/*
 * Checks MIDI tracks and the events that own them: naming, default channel choice, input draining,
 * duplication and storage as attributes or as a binary archive. Event tests build a root, create
 * the event under it and reach track and channel through it; refreshContent makes the track active
 * and invalidateContexts takes it back, so the two come in pairs. Storage tests mostly write one
 * track, read another and compare. The storage filter, the input sink and the mixer device are
 * shared by the whole process, so a test that changes them has to put them back.
 */
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/channel/pmidimixerdevice.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"

#include "../channel/midichanneltestsupport.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using MidiChannelTest::Capture;
using MidiPartTesting::Held;
using MidiPartTesting::PartTestRoot;

// Takes a const string but calls text8 on a local copy. The result is returned as a std::string,
// which copies the characters before that local is destroyed.
std::string midiTrackEventText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    return copy.text8();
}

// Sets a storage filter for one scope.
class MidiTrackStorageFilter
{
public:
    // The filter is static and so applies to every track, which is why it is tied to a scope. The
    // destructor switches the same bits off instead of restoring an earlier state: nest two
    // filters with one bit in common and the inner one ends it for both.
    explicit MidiTrackStorageFilter(uint32 bits) : bits(bits) { MMidiTrack::setStorageFilter(bits, true); }
    ~MidiTrackStorageFilter() { MMidiTrack::setStorageFilter(bits, false); }

private:
    uint32 bits;
};

// The kind check ignores letter case but still tells kinds apart. The cast to PSoloHandler matters
// because a base class pointer can differ in address from the track pointer. Without a root,
// create returns null, so callers must test the result.
TEST(MidiTrackEvent, IsAMidiTrackInAnyLetterCase)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    ASSERT_TRUE(event.get());
    EXPECT_TRUE(event->isKindOf("MIDI"));
    EXPECT_TRUE(event->isKindOf("midi"));
    EXPECT_FALSE(event->isKindOf("audio"));
    EXPECT_EQ(event->getSoloHandler(), static_cast<PSoloHandler*>(event->getMidiTrack()));
    EXPECT_EQ(MMidiTrackEvent::create(nullptr), nullptr);
}

// The event's name reaches the channel title at once, even before the track is active. The other
// direction is tried after refreshContent, and there setString is followed by changed(1), the call
// that announces the new title.
TEST(MidiTrackEvent, RenamingEitherSideRenamesTheOther)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    PMidiChannel* channel = event->getMidiTrack()->getMidiChannelObject();
    event->setName(u"Bass");
    EXPECT_EQ(midiTrackEventText(channel->getTitleString()), "Bass");
    event->refreshContent();
    channel->getTitleValue()->setString(u"Lead");
    channel->getTitleValue()->changed(1);
    EXPECT_EQ(std::string(Veltraxon::String(event->getName()).text8()), "Lead");
    event->invalidateContexts();
}

// The name fields of the channel's settings window and strip bind "name":
// they show the track's name, and a name typed there renames the track.
TEST(MidiTrackEvent, TheChannelsNameFieldShowsAndRenamesTheTrack)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    PMidiChannel* channel = event->getMidiTrack()->getMidiChannelObject();
    event->setName(u"Bass");
    event->refreshContent();
    UValue* name = channel->findValue("name");
    // The static_casts below are only valid if this type check passes, hence ASSERT and not
    // EXPECT.
    ASSERT_TRUE(name && name->isA("UStringValue"));
    EXPECT_EQ(midiTrackEventText(static_cast<UStringValue*>(name)->getString()), "Bass");
    // Lookup by name and lookup by tag must give the same object, not two values with equal text;
    // otherwise an edit through one would not show in the other.
    EXPECT_EQ(name, channel->getParameterByTag(PMidiChannel::kTitleTag));
    static_cast<UStringValue*>(name)->setString(u"Strings");
    name->changed(1);
    EXPECT_EQ(std::string(Veltraxon::String(event->getName()).text8()), "Strings");
    event->invalidateContexts();
}

// Fixture for tests that depend on which channels the mixer holds. It owns the tracks made by
// addTrack, so tests use the returned pointers without releasing them.
class MidiTrackMixerTest : public ::testing::Test
{
protected:
    MidiTrackMixerTest()
    {
        PMidiMixerDevice::startUp();
        mixer = PMidiMixerDevice::getInstance();
    }
    // The mixer outlives the test, so a track left active would still be counted in the next one.
    // Google Test also runs this destructor after a failed ASSERT, which makes it the right place
    // to deactivate and then release.
    ~MidiTrackMixerTest() override
    {
        for (MMidiTrack* each : tracks)
        {
            each->deactivate();
            each->release();
        }
    }
    // An active track whose channel sits at `index` in the mixer.
    MMidiTrack* addTrack(int32 midiChannel, int32 index)
    {
        // The reference from new is the one the fixture destructor gives back. The mixer index is
        // set last, after activation, so the position in effect is the one the test asked for.
        auto* track = new MMidiTrack(nullptr, PConnectionInfo());
        track->setMidiChannel(midiChannel);
        track->activate();
        track->getMidiChannelObject()->getMixerIndexValue().setValue(index);
        tracks.push_back(track);
        return track;
    }
    PMidiMixerDevice* mixer = nullptr;
    std::vector<MMidiTrack*> tracks;
};

// The default is the channel of the track one place earlier in the mixer, plus one. With channel 4
// at index 1, the track at index 2 gets 5. Channels run from 0 to 15, so a predecessor on 15 wraps
// round to 0. Choosing adds nothing to the mixer: the count grows by the two added tracks alone.
TEST_F(MidiTrackMixerTest, ANewTrackTakesTheChannelAfterThePreviousTrack)
{
    ASSERT_TRUE(mixer);
    const int32 before = mixer->countMidiChannels();
    addTrack(4, 1);
    MMidiTrack* next = addTrack(0, 2);
    next->chooseDefaultChannel();
    EXPECT_EQ(next->getMidiChannel(), 5);
    tracks[0]->setMidiChannel(15);
    next->chooseDefaultChannel();
    EXPECT_EQ(next->getMidiChannel(), 0);
    EXPECT_EQ(mixer->countMidiChannels(), before + 2);
}

// The new track is not activated and has no predecessor. The numbers keep the rules apart: the
// three channels all use MIDI channel 9 at indexes 7 to 9, so following the last one would give
// 10, while the count gives 3.
TEST_F(MidiTrackMixerTest, WithoutAPreviousChannelTheCountOfMixerChannelsDecides)
{
    ASSERT_TRUE(mixer);
    // The expected channel is an absolute count, so the mixer has to be empty at the start.
    ASSERT_EQ(mixer->countMidiChannels(), 0);
    addTrack(9, 7);
    addTrack(9, 8);
    addTrack(9, 9);
    MMidiTrack track(nullptr, PConnectionInfo());
    track.chooseDefaultChannel();
    EXPECT_EQ(track.getMidiChannel(), 3);
}

// assignDefaultChannel only leaves a mark on the event; the choice waits for refreshContent. Here
// the mixer index is set to 2 between the two calls, so the track at index 1 on channel 4 is the
// predecessor and the result is 5. The mark is then removed, so a later refresh does not choose
// again.
TEST_F(MidiTrackMixerTest, SetCPicksTheChannelOnInsertionAndGoes)
{
    Held<PartTestRoot> root(new PartTestRoot);
    addTrack(4, 1);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    event->assignDefaultChannel();
    int64 mark = 0;
    ASSERT_TRUE(event->getInt(MMidiTrackEvent::kSetChannelId, mark));
    event->getMidiTrack()->getMidiChannelObject()->getMixerIndexValue().setValue(2);
    event->refreshContent();
    EXPECT_EQ(event->getMidiChannel(), 5);
    EXPECT_FALSE(event->getInt(MMidiTrackEvent::kSetChannelId, mark));
    event->invalidateContexts();
}

// What a plug-in holds of a track is its ITrack2 face; IMidiTrack comes from
// there with a reference of its own and reaches the same channel and the
// same mark for insertion as the event's own calls.
TEST_F(MidiTrackMixerTest, APlugInReachesTheChannelThroughIMidiTrack)
{
    Held<PartTestRoot> root(new PartTestRoot);
    addTrack(4, 1);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    Veltraxon::FUnknown* face = event->getTrackInterface();
    void* obj = nullptr;
    // Taken after getTrackInterface and before the query, so the difference measured below is the
    // query's one reference.
    const int32 references = event->getRefCount();
    ASSERT_EQ(face->queryInterface(Veltraxon::IMidiTrack::iid, &obj), Veltraxon::kResultOk);
    auto* midi = static_cast<Veltraxon::IMidiTrack*>(obj);
    // The void pointer may only be cast to the interface that was asked for. This comparison shows
    // that it is the event itself and not a separate helper object.
    ASSERT_EQ(midi, static_cast<Veltraxon::IMidiTrack*>(event.get()));
    EXPECT_EQ(event->getRefCount(), references + 1);

    EXPECT_TRUE(midi->setMidiChannel(9));
    EXPECT_EQ(event->getMidiTrack()->getMidiChannel(), 9);
    EXPECT_EQ(midi->getMidiChannel(), 9);

    // Channel 9 was set explicitly above, yet the mark overrides it: after the refresh the track
    // follows its predecessor on channel 4 and ends on 5.
    midi->assignDefaultChannel();
    int64 mark = 0;
    ASSERT_TRUE(event->getInt(MMidiTrackEvent::kSetChannelId, mark));
    EXPECT_EQ(mark, 1);
    event->getMidiTrack()->getMidiChannelObject()->getMixerIndexValue().setValue(2);
    event->refreshContent();
    EXPECT_EQ(midi->getMidiChannel(), 5);
    event->invalidateContexts();

    // The track's own faces are still the track event's.
    void* track = nullptr;
    // Going back from IMidiTrack to ITrack2 must yield the very pointer we started from. This
    // query adds a second reference, so two releases are needed before the count matches its
    // starting value.
    ASSERT_EQ(midi->queryInterface(Veltraxon::ITrack2::iid, &track), Veltraxon::kResultOk);
    EXPECT_EQ(track, static_cast<void*>(face));
    static_cast<Veltraxon::ITrack2*>(track)->release();
    midi->release();
    EXPECT_EQ(event->getRefCount(), references);
}

TEST(MidiTrackEvent, AnActiveTrackDrainsItsInputInTheIdlePass)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    MMidiTrack* track = event->getMidiTrack();
    // A lambda that captures nothing converts to a plain function pointer, so the counter it
    // changes has to be static. It is set to 0 separately because a static keeps its value when
    // the test is repeated in one process.
    static int32 drained = 0;
    drained = 0;
    MMidiTrack::setInputSink([](MMidiTrack&, PMidiEvent*, void*) { ++drained; }, nullptr);
    event->refreshContent();
    EXPECT_TRUE(UController::instance().isIdleClient(track));
    // A note-on for key 60 with velocity 100. The test drops its own reference before the idle
    // pass, so a waiting event must not depend on the sender to stay alive.
    auto* note = new PMidiEvent(0x90, 60, 100);
    track->onMidiEvent(0, note);
    note->releaseRef();
    UController::instance().idle();
    EXPECT_EQ(drained, 1);
    event->invalidateContexts();
    EXPECT_FALSE(UController::instance().isIdleClient(track));
    // The sink is shared by all tracks, so it is cleared here to keep later tests from reaching
    // this lambda.
    MMidiTrack::setInputSink(nullptr, nullptr);
}

// Settings are carried over by value, while ports and channel object must be different objects, or
// routing the copy would also reroute the original. An argument of 1 yields a copy and 2 yields
// null, so the result needs a check.
TEST(MidiTrackEvent, ADuplicateKeepsBankPatchAndPresetWithPortsOfItsOwn)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    MMidiTrack* track = event->getMidiTrack();
    track->setBank(12);
    track->setPatch(34);
    track->setPresetIndex(2);
    event->setName(u"Keys");
    Held<MEvent> copy(event->duplicate(1));
    ASSERT_TRUE(copy.get());
    auto* made = static_cast<MMidiTrackEvent*>(copy.get())->getMidiTrack();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getBank(), 12);
    EXPECT_EQ(made->getPatch(), 34);
    EXPECT_EQ(made->getPresetIndex(), 2);
    EXPECT_NE(made->getInputPort(), track->getInputPort());
    EXPECT_NE(made->getMidiOutput(), track->getMidiOutput());
    EXPECT_NE(made->getMidiChannelObject(), track->getMidiChannelObject());
    EXPECT_EQ(std::string(Veltraxon::String(copy->getName()).text8()), "Keys");
    EXPECT_EQ(event->duplicate(2), nullptr);
}

// readOldKeys turns the old key into the track's monitor state and then removes it, so the setting
// has one source afterwards and the key is not carried along.
TEST(MidiTrackEvent, TheOldMonitorKeyOpensMonitoredAndGoes)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    event->setInt(MMidiTrackEvent::kOldMonitorId, 1);
    event->readOldKeys();
    EXPECT_TRUE(event->getMidiTrack()->isMonitorEnabled());
    int64 value = 0;
    EXPECT_FALSE(event->getInt(MMidiTrackEvent::kOldMonitorId, value));
}

// The answer depends on which device object is asked about: both captures exist, but only the one
// behind the output gets a yes.
TEST(MidiTrackEvent, HasOutputOnlyForTheDeviceBehindTheOutput)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    Held<Capture> synth(new Capture);
    Held<Capture> other(new Capture);
    event->getMidiTrack()->setOutput(synth->input);
    FMessage ask("HasOutput");
    ask.setObject("Device", synth.get(), 0);
    EXPECT_TRUE(event->notify(ask));
    FMessage wrong("HasOutput");
    wrong.setObject("Device", other.get(), 0);
    EXPECT_FALSE(event->notify(wrong));
    // Locals are destroyed in reverse order, so the synth goes before the event. Disconnecting
    // first keeps the track from holding an output to a device that is gone.
    event->getMidiTrack()->setOutput(nullptr);
}

// ----- Storage -----

TEST(MidiTrackStorage, TheInputFilterLeavesRoutingAndSoloFlagsOut)
{
    MMidiTrack track(nullptr, PConnectionInfo());
    const char8* keys[] = {"Input Type", "Input Device Name", "Input Channel ID", "Input Port Name", "Solo Flags"};
    {
        // First pass without the filter: it proves that these keys are normally written, so their
        // absence below is the filter's doing. The second pass needs a fresh list, since this one
        // already holds them.
        FAttributes list;
        track.storeAttributes(list);
        for (const char8* key : keys)
            EXPECT_TRUE(list.hasAttribute(key)) << key;
    }
    MidiTrackStorageFilter filter(MMidiTrack::kStoreNoInput);
    FAttributes list;
    track.storeAttributes(list);
    for (const char8* key : keys)
        EXPECT_FALSE(list.hasAttribute(key)) << key;
    EXPECT_TRUE(list.hasAttribute("Midi Channel"));
}

// The filter works on reading too. The list offers the port name "Other", but the track keeps
// "Keys"; the MIDI channel is no input setting and is still taken from the list as 6.
TEST(MidiTrackStorage, RestoringWithTheInputFilterKeepsTheRouting)
{
    MMidiTrack track(nullptr, PConnectionInfo());
    PConnectionInfo input = track.getInputConnection();
    input.portName.assign("Keys");
    track.setInputConnection(input);
    FAttributes list;
    list.setInt("Input Type", 0);
    list.setString("Input Port Name", "Other");
    list.setInt("Midi Channel", 6);
    MidiTrackStorageFilter filter(MMidiTrack::kStoreNoInput);
    track.restoreAttributes(list);
    EXPECT_EQ(track.getInputConnection().type, PConnectionInfo::kPort);
    EXPECT_EQ(std::string(track.getInputConnection().portName.text8()), "Keys");
    EXPECT_EQ(track.getMidiChannel(), 6);
}

// A stored input type of 2 is read as a port. Bank and patch are missing from the list, and that
// resets them to -1 instead of leaving the earlier 5 and 6 in place.
TEST(MidiTrackStorage, OldInputTypeMissingPatchAndSoloFlags)
{
    MMidiTrack track(nullptr, PConnectionInfo());
    track.setBank(5);
    track.setPatch(6);
    FAttributes list;
    list.setInt("Input Type", 2);
    list.setInt("Solo Flags", PSoloHandler::kSoloDefeated);
    track.restoreAttributes(list);
    EXPECT_EQ(track.getInputConnection().type, PConnectionInfo::kPort);
    EXPECT_EQ(track.getBank(), -1);
    EXPECT_EQ(track.getPatch(), -1);
    EXPECT_TRUE(track.isSoloDefeated());

    // Activation then sends neither bank nor program, only pan and volume.
    // What the bank and patch sent above is still being posted: once out, it
    // reaches no synth.
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    Held<Capture> synth(new Capture);
    track.setOutput(synth->input);
    track.activate();
    EXPECT_EQ(synth->take(), MidiChannelTest::activationMix());
    track.deactivate();
    track.setOutput(nullptr);
}

TEST(MidiTrackStorage, SoloFlagsAreWrittenWithoutTheAppliedMute)
{
    MMidiTrack track(nullptr, PConnectionInfo());
    track.setSoloed(true);
    track.setMutedFlag(true);
    FAttributes list;
    track.storeAttributes(list);
    int32 flags = 0;
    ASSERT_TRUE(list.getInt("Solo Flags", flags));
    // Compares the whole value rather than testing one bit, so a mute flag stored alongside the
    // solo flag would fail here.
    EXPECT_EQ(flags, PSoloHandler::kSoloed);
    track.setSoloed(false);
    track.setMutedFlag(false);
}

// A port that cannot be found is not a failed load: restoreAttributes still returns true and the
// output merely has no connection. The filter keeps input routing out of the picture.
TEST(MidiTrackStorage, AnUnknownOutputPortLeavesTheOutputUnconnected)
{
    MMidiTrack track(nullptr, PConnectionInfo());
    FAttributes list;
    list.setInt("Connection Type", PConnectionInfo::kPort);
    list.setString("Device Name", "Nowhere");
    list.setString("Port Name", "Gone");
    MidiTrackStorageFilter filter(MMidiTrack::kStoreNoInput);
    EXPECT_TRUE(track.restoreAttributes(list));
    EXPECT_EQ(track.getOutputPort()->getConnectionCount(), 0);
}

TEST(MidiTrackStorage, StoredValuesComeBack)
{
    MMidiTrack stored(nullptr, PConnectionInfo());
    stored.setMidiChannel(11);
    // A bank above 127 does not fit in one 7-bit MIDI data byte, so a form that kept just seven
    // bits would return 1 instead of 129.
    stored.setBank(129);
    stored.setPatch(3);
    stored.setPresetIndex(4);
    FAttributes list;
    stored.storeAttributes(list);
    MMidiTrack read;
    EXPECT_TRUE(read.restoreAttributes(list));
    EXPECT_EQ(read.getMidiChannel(), 11);
    EXPECT_EQ(read.getBank(), 129);
    EXPECT_EQ(read.getPatch(), 3);
    EXPECT_EQ(read.getPresetIndex(), 4);
    ASSERT_TRUE(read.getMidiChannelObject());
    // Equal values are not enough: the restored track must also have its output wired to its own
    // channel, or nothing it plays would pass through that channel.
    EXPECT_TRUE(read.getMidiOutput()->isConnectedTo(read.getMidiChannelObject()->getInputPort()));
}

TEST(MidiTrackEvent, TheBinaryFormKeepsBankPatchAndPresetAndReadsOldKeys)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    event->getMidiTrack()->setBank(129);
    event->getMidiTrack()->setPatch(7);
    event->getMidiTrack()->setPresetIndex(3);
    // The old key is written with the event and never converted before saving. The checks after
    // reading therefore show that loading does the conversion by itself, with no call to
    // readOldKeys here.
    event->setInt(MMidiTrackEvent::kOldMonitorId, 1);
    FMemoryStream stream;
    {
        // The inner block ends the writer's life before the stream is rewound and handed to the
        // reader.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(event.get()));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    // The name passed in is the general event class; the archive creates the stored class, which
    // the isA check confirms before the cast.
    Held<CmObject> object(reader.readObject("MTrackEvent", true));
    ASSERT_TRUE(object.get() && object->isA("MMidiTrackEvent"));
    auto* read = static_cast<MMidiTrackEvent*>(object.get());
    ASSERT_TRUE(read->getMidiTrack());
    EXPECT_EQ(read->getMidiTrack()->getBank(), 129);
    EXPECT_EQ(read->getMidiTrack()->getPatch(), 7);
    EXPECT_EQ(read->getMidiTrack()->getPresetIndex(), 3);
    EXPECT_TRUE(read->getMidiTrack()->isMonitorEnabled());
    int64 value = 0;
    EXPECT_FALSE(read->getInt(MMidiTrackEvent::kOldMonitorId, value));
    EXPECT_TRUE(read->getAutomationNode());
}

TEST(MidiTrackStorage, TheBinaryFormKeepsRoutingChannelSoloAndTheChannel)
{
    auto* stored = new MMidiTrack(nullptr, PConnectionInfo());
    PConnectionInfo input = stored->getInputConnection();
    input.type = PConnectionInfo::kNotConnected;
    input.deviceName.assign("Keys");
    input.portName.assign("Port 1");
    input.channelID = 5;
    stored->setInputConnection(input);
    stored->setMidiChannel(12);
    stored->setSoloed(true);
    stored->setMutedFlag(true);
    // The volume belongs to the channel object, not to the track, so reading 77 back shows that
    // the channel is stored along with it.
    stored->getMidiChannelObject()->getVolumeValue().setValue(77);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(stored));
    }
    // Cleared only after writing, so the archive has seen both flags. The solo state read back is
    // exactly kSoloed, which means the mute is left out of the binary form as well.
    stored->setSoloed(false);
    stored->setMutedFlag(false);
    stored->releaseRef();
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* object = reader.readObject("MTrack", true);
    ASSERT_TRUE(object && object->isA("MMidiTrack"));
    auto* read = static_cast<MMidiTrack*>(object);
    // A stored "not connected" input is read as a port.
    EXPECT_EQ(read->getInputConnection().type, PConnectionInfo::kPort);
    EXPECT_EQ(std::string(read->getInputConnection().deviceName.text8()), "Keys");
    EXPECT_EQ(std::string(read->getInputConnection().portName.text8()), "Port 1");
    EXPECT_EQ(read->getInputConnection().channelID, 5);
    EXPECT_EQ(read->getMidiChannel(), 12);
    EXPECT_EQ(read->getSoloState(), PSoloHandler::kSoloed);
    ASSERT_TRUE(read->getMidiChannelObject());
    EXPECT_EQ(read->getMidiChannelObject()->getVolumeValue().getValue(), 77);
    EXPECT_TRUE(read->getMidiOutput()->isConnectedTo(read->getMidiChannelObject()->getInputPort()));
    read->setSoloed(false);
    read->releaseRef();
}

// A track whose volume the user set to "Off" comes back with it Off from
// either stored form, and its activation then sends the pan alone: no
// controller 7 the user switched off.
TEST(MidiTrackStorage, AVolumeSetToOffStaysOffAndSendsNoController7AfterLoading)
{
    // Both stored forms have to pass the same checks; the trace names the form in any failure
    // message.
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "attributes");
        MMidiTrack stored(nullptr, PConnectionInfo());
        stored.getMidiChannelObject()->getVolumeValue().setValue(PMidiChannel::kVolumeUnset);
        stored.getMidiChannelObject()->getPanValue().setValue(20);
        MMidiTrack* read = nullptr;
        if (binary)
        {
            FMemoryStream stream;
            {
                FNewArchive writer(&stream, true);
                ASSERT_TRUE(writer.writeObject(&stored));
            }
            stream.rewind();
            FNewArchive reader(&stream, false);
            CmObject* object = reader.readObject("MTrack", true);
            ASSERT_TRUE(object && object->isA("MMidiTrack"));
            read = static_cast<MMidiTrack*>(object);
        }
        else
        {
            FAttributes list;
            stored.storeAttributes(list);
            read = new MMidiTrack;
            EXPECT_TRUE(read->restoreAttributes(list));
        }
        // Takes over the reference from either branch, so a failed ASSERT further down still
        // releases the track.
        Held<MMidiTrack> held(read);
        ASSERT_TRUE(read->getMidiChannelObject());
        EXPECT_EQ(read->getMidiChannelObject()->getVolumeValue().getValue(), PMidiChannel::kVolumeUnset);
        EXPECT_EQ(read->getMidiChannelObject()->getPanValue().getValue(), 20);

        Held<Capture> synth(new Capture);
        read->setOutput(synth->input);
        read->activate();
        // 0xB0 is a control change on channel 0 and controller 10 is pan. Pan is kept relative to
        // the centre, 64, so 20 is sent as 84. Comparing the complete output means that any extra
        // message, such as a volume, fails the test.
        EXPECT_EQ(synth->take(), (MidiChannelTest::MessageBytes{{0xB0, 10, 84}}));
        read->deactivate();
        // The synth is declared after the holder of the track and is destroyed first, so the
        // output is detached before the loop body ends.
        read->setOutput(nullptr);
    }
}

} // namespace
