/*
 * Runs a small marking effect in a rig that feeds it events and time slices, then checks what
 * comes out at the capture behind it. An event waits in the input queue until a slice covers its
 * time, goes through sendEvent(), where it gets its mark, and reaches the capture, so an unmarked
 * event there went around the effect. A listening device takes the capture's place where messages
 * handed down the chain matter. The remaining cases read state directly: bypass, tags and
 * identifier, the activity meter and the stored forms.
 */
#include "midi/effects/base/pmidieffectbase.h"

#include "../effecttesting.h"

#include "gui/controller/ucontroller.h"
#include "midi/effects/base/peventreader.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

const Veltraxon::FUID kMarkingId(0x11111111, 0x22222222, 0x33333333, 0x44444444);

// Marks what it processed (fourth byte 1) and counts its stops.
class MarkingEffect : public PMidiEffectBase
{
public:
    MarkingEffect() : PMidiEffectBase(kMarkingId, u"Marking", nullptr, 0, true, false) {}
    bool sendEvent(PEvent* event) override
    {
        // The flag is checked before the cast because parameter events come this way too and are
        // no PMidiEvent; they go on unmarked.
        if (event->getFlags() & PEvent::kMidiEvent) static_cast<PMidiEvent*>(event)->setFourthByte(1);
        return PMidiEffectBase::sendEvent(event);
    }
    void stopped() override { ++stops; }
    // Drains first, so that events which have arrived but are not yet sorted in show up in the
    // queue the caller inspects.
    PEventQueue& input()
    {
        drainInput();
        return inputQueue;
    }
    int32 stops = 0;
};

// Hears the messages handed on to it, with the "Channel" each one carried.
class MessageListener : public PDevice
{
public:
    MessageListener() : PDevice("Listener")
    {
        input = new PMidiInput(this, "In");
        addInputPort(input, false);
    }
    bool notify(FMessage& message) override
    {
        // -100 stands for a message without the attribute, so "Advance/-100" means that no channel
        // was sent along.
        int64 channel = -100;
        if (message.hasAttribute("Channel")) message.getInt("Channel", channel);
        heard.push_back(std::string(message.getName()) + "/" + std::to_string(channel));
        return false;
    }
    PMidiInput* input;
    std::vector<std::string> heard;
};

// The caller owns the new event and has to release it after queueing it.
PParamEvent* switchEvent(int32 tag, double time, float value)
{
    return new PParamEvent(0, tag, time, value);
}

// The index is not checked, so assert the capture's count before asking for a mark.
uint8 markOf(Capture& capture, size_t index)
{
    std::lock_guard<std::mutex> guard(capture.lock);
    return capture.events[index]->getFourthByte();
}

} // namespace

TEST(PMidiEffectBase, QueuedInputLeavesInTimeOrderAndArrivalOrderAtEqualTimes)
{
    EffectRig<MarkingEffect> rig;
    // The velocities 1 to 4 number the notes by arrival, so the texts below show which of the two
    // notes at 120 came first.
    rig.play(MidiChannelTest::note(0x90, 62, 1, 240.0));
    rig.play(MidiChannelTest::note(0x90, 60, 2, 120.0));
    rig.play(MidiChannelTest::note(0x90, 61, 3, 120.0));
    // A slice leaves out its end: 480 is not in [0, 480) but is the first tick of [480, 960).
    rig.play(MidiChannelTest::note(0x90, 63, 4, 480.0)); // not due in the slice
    EXPECT_EQ(rig.capture->count(), 0u) << "timed input waits for its slice";
    rig.slice(0.0, 480.0);
    EXPECT_EQ(textsOf(*rig.capture, true),
              (std::vector<std::string>{"90 3C 02@120", "90 3D 03@120", "90 3E 01@240"}));
    rig.slice(480.0, 960.0);
    EXPECT_EQ(rig.capture->count(), 4u);
    EXPECT_EQ(markOf(*rig.capture, 3), 1) << "processed by the effect";
}

TEST(PMidiEffectBase, WithoutAConnectionNothingIsQueuedOrHandedOn)
{
    EffectRig<MarkingEffect> rig;
    auto* listener = new MessageListener;
    rig.effect->getOutputPort(0)->disconnectAll();
    PMidiEvent* event = MidiChannelTest::note(0x90, 60, 100, 10.0);
    EXPECT_FALSE(rig.effect->processEvent(event));
    event->releaseRef();
    EXPECT_EQ(rig.effect->input().first(), nullptr);
    // This slice runs with nothing connected and must leave no trace: the listener later hears one
    // "Advance", not two.
    rig.slice(0.0, 480.0);
    // Connected now, to a device that hears messages: the slice goes on to it.
    rig.effect->getOutputPort(0)->connect(listener->input);
    rig.slice(480.0, 960.0);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"Advance/-100"}));
    // The rig's effect outlives the listener, so the connection has to go before the listener is
    // released.
    rig.effect->getOutputPort(0)->disconnectAll();
    listener->releaseRef();
}

TEST(PMidiEffectBase, SwitchingTheInsertOffInsideASlice)
{
    EffectRig<MarkingEffect> rig;
    rig.play(MidiChannelTest::note(0x90, 60, 100, 100.0));
    rig.play(MidiChannelTest::note(0x90, 61, 100, 200.0));
    rig.play(MidiChannelTest::note(0x90, 62, 100, 300.0));
    // Off at 250: the switch applies 0.001 earlier, before events of its time.
    PParamEvent* off = switchEvent(PMidiEffectBase::kInsertOnTag + 1, 250.0, 0.0f);
    rig.effect->queueParameterEvent(off);
    off->releaseRef();
    ASSERT_NE(rig.effect->input().first(), nullptr);
    // In time order the queue holds 100, 200, the switch and 300, so the third entry is the
    // switch.
    auto* queued = static_cast<PEvent*>(rig.effect->input().first()->getNext()->getNext());
    ASSERT_TRUE(queued->isParamEvent());
    EXPECT_DOUBLE_EQ(queued->getTime(), 249.999);

    rig.slice(0.0, 480.0);
    ASSERT_EQ(rig.capture->count(), 3u);
    // The notes at 100 and 200 were marked and the one at 300 was not: 1 + 1 + 0 = 2.
    EXPECT_EQ(markOf(*rig.capture, 0) + markOf(*rig.capture, 1) + markOf(*rig.capture, 2), 2)
        << "the note at 300 passed straight through";
    EXPECT_FALSE(rig.channel->isInsertOn(1));
    EXPECT_EQ(rig.effect->stops, 1) << "the slice that switched it off ends with stopped()";
    rig.slice(480.0, 960.0);
    // A further slice while the insert is off must not call stopped() again.
    EXPECT_EQ(rig.effect->stops, 1);
}

TEST(PMidiEffectBase, BypassRulesOfInsertsAndSends)
{
    EffectRig<MarkingEffect> first(0);
    auto* second = new MarkingEffect;
    // The two flags tell the kinds apart: true, false makes an insert, false, true a send. Slot 2
    // of the sends is switched on explicitly; the inserts already run without that.
    second->attach(first.channel, 1, true, false);
    auto* send = new MarkingEffect;
    send->attach(first.channel, 2, false, true);
    first.channel->setSendOn(2, true);

    EXPECT_FALSE(first.effect->isBypassed());
    EXPECT_FALSE(second->isBypassed());
    EXPECT_FALSE(send->isBypassed());
    first.channel->setBypassInserts(true);
    EXPECT_FALSE(first.effect->isBypassed()) << "insert 0 keeps running under bypass-all";
    EXPECT_TRUE(second->isBypassed());
    EXPECT_FALSE(send->isBypassed());
    first.channel->setBypassSends(true);
    EXPECT_TRUE(send->isBypassed());
    // Both bypass switches are cleared first, so that only the insert's own switch can explain the
    // next result.
    first.channel->setBypassInserts(false);
    first.channel->setBypassSends(false);
    first.channel->setInsertOn(1, false);
    EXPECT_TRUE(second->isBypassed());
    // Insert 0 is exempt from bypass-all but not from this: with the channel inactive it is
    // bypassed too, while the send runs on.
    first.channel->deactivate();
    EXPECT_TRUE(first.effect->isBypassed()) << "an inactive channel bypasses its inserts";
    EXPECT_FALSE(send->isBypassed());
    auto* loose = new MarkingEffect;
    EXPECT_FALSE(loose->isBypassed()) << "no owner, no bypass";
    for (MarkingEffect* each : {second, send, loose})
        each->releaseRef();
}

TEST(PMidiEffectBase, ASendHandsResetMidiOnWithItsChannel)
{
    EffectRig<MarkingEffect> rig(2, false);
    // The send's channel is set as 5 and travels in the message as 6, one higher. It replaces the
    // 3 of the first message and is added to the second, which had none.
    rig.channel->setSendChannel(2, 5);
    auto* listener = new MessageListener;
    rig.effect->getOutputPort(0)->connect(listener->input);
    FMessage reset("Reset MIDI");
    reset.setInt("Channel", 3);
    rig.effect->notify(reset);
    FMessage bare("Reset MIDI");
    rig.effect->notify(bare);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"Reset MIDI/6", "Reset MIDI/6"}));
    // The channel is only lent to the message while it is handed on: afterwards the first one has
    // its 3 back and the second has no attribute, so a caller can go on using either.
    EXPECT_EQ(reset.getInt("Channel"), 3) << "the message carries its own channel again";
    EXPECT_FALSE(bare.hasAttribute("Channel"));
    // A message for this effect alone does not travel down the chain.
    FMessage own("Reset Parameter");
    rig.effect->notify(own);
    EXPECT_EQ(listener->heard.size(), 2u);
    rig.effect->getOutputPort(0)->disconnectAll();
    listener->releaseRef();
}

TEST(PMidiEffectBase, AMutedChannelKeepsNewNotesOutButEndsTheSoundingOnes)
{
    EffectRig<MarkingEffect> rig;
    rig.channel->getMuteValue().setValue(1);
    ASSERT_TRUE(rig.effect->isMuted());
    struct Case
    {
        uint8 status, velocity;
        bool passes;
    };
    // A note-on with velocity 0 counts as a note-off and passes like 0x80. The controller is held
    // back although it starts no note.
    const Case cases[] = {{0x90, 100, false}, {0x80, 0, true}, {0x90, 0, true}, {0xB0, 10, false}};
    for (const Case& c : cases)
    {
        PMidiEvent* event = MidiChannelTest::note(c.status, 60, c.velocity, 10.0);
        rig.effect->queueOutput(event);
        event->releaseRef();
    }
    rig.slice(0.0, 480.0);
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"80 3C 00", "90 3C 00"}));
    // A muted channel makes no parameter events from automation either.
    EXPECT_TRUE(rig.effect->automationValue(5.0, 8192, 0.5f));
    EXPECT_EQ(rig.effect->input().first(), nullptr);
}

TEST(PMidiEffectBase, IdentityTagsAndDeviceId)
{
    EffectRig<MarkingEffect> insert(3);
    // An index without a registered parameter gets 8192 plus the index: 8192 + 5 = 8197. Once
    // 10000 is registered it answers for index 0, and index 1 still falls back to 8193.
    EXPECT_EQ(insert.effect->tagForIndex(5), 8197);
    insert.effect->registerParameter(10000);
    EXPECT_EQ(insert.effect->tagForIndex(0), 10000);
    EXPECT_EQ(insert.effect->tagForIndex(1), 8193);

    // Room for the 32 hex digits of the identifier and the closing zero.
    char id[33];
    kMarkingId.toString(id);
    // The slot is put in front as one character, 32 + 3 for insert 3. Sends start 10 higher, 32 +
    // 10 + 2 for send 2, so the same effect in insert 2 and send 2 has different identifiers.
    EXPECT_EQ(std::string(insert.effect->getID().text8()), std::string(1, char(32 + 3)) + id);
    EffectRig<MarkingEffect> send(2, false);
    EXPECT_EQ(send.effect->getID().text8()[0], char(32 + 10 + 2));

    PMidiEffectBase* empty = new PMidiEffectBase;
    EXPECT_TRUE(empty->isEmptyEffect());
    empty->releaseRef();
}

TEST(PMidiEffectBase, ActivityMeterFlashesAndFalls)
{
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    // Offline, the clock moves only by advanceOffline() here, which makes the decay independent of
    // real time.
    transport->setTransportState(TGTransport::kOffline);
    {
        EffectRig<MarkingEffect> rig;
        rig.effect->setActivityWanted(true);
        rig.effect->setActivityMonitoring(true);
        EXPECT_EQ(rig.effect->getInActivity().getMax(), 100);
        rig.play(live(0x90, 60, 100)); // recorded with its own time, -1
        FMessage idleMessage("Idle");
        rig.effect->notify(idleMessage);
        EXPECT_EQ(rig.effect->getInActivity().getValue(), 100);
        std::vector<int32> seen;
        double now = 0.0;
        // Ten passes take the meter from 100 to 0 in steps of 10; the last two show that it stays
        // there and does not go negative.
        for (int32 i = 0; i < 12; ++i)
        {
            // A little more than the decay step, so that every pass falls.
            now += 0.051;
            transport->advanceOffline(now);
            rig.effect->notify(idleMessage);
            seen.push_back(rig.effect->getInActivity().getValue());
        }
        EXPECT_EQ(seen, (std::vector<int32>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0}));
        rig.effect->setActivityMonitoring(false);
    }
    transport->releaseRef();
    // The lock is a local of this function, so the transport must let go of it before the function
    // returns.
    TGTransport::setIdleLock(nullptr);
}

TEST(PMidiEffectBase, StoredFormsKeepTheSlotAndThePorts)
{
    EffectRig<MarkingEffect> rig(3);
    rig.effect->setPlayInStop(true);
    // Made with no slot; the index, the insert flag and play-in-stop must all come from the
    // attributes.
    auto* restored = new MarkingEffect;
    auto* state = new FAttributes;
    rig.effect->storeAttributes(*state);
    restored->restoreAttributes(*state);
    state->releaseRef();
    EXPECT_EQ(restored->getIndex(), 3);
    EXPECT_TRUE(restored->getIsInsert());
    EXPECT_TRUE(restored->isPlayInStop());
    EXPECT_EQ(restored->countInputPorts(), 1) << "ports already made stay the only ones";
    EXPECT_EQ(storedText(*restored), storedText(*rig.effect));
    restored->releaseRef();

    // Binary: the base's own form, read into an effect without ports.
    FMemoryStream stream;
    {
        // The writer gets a block of its own so that it is finished before the stream is rewound
        // and read.
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(rig.effect->writeBinary(writer));
    }
    stream.rewind();
    auto* read = new PMidiEffectBase;
    {
        FNewArchive reader(&stream, false);
        EXPECT_TRUE(read->readBinary(reader));
    }
    EXPECT_EQ(read->getIndex(), 3);
    EXPECT_TRUE(read->isPlayInStop());
    // Reading has to create the ports, since this effect had none. The type is asserted here
    // because the next line casts without a check.
    ASSERT_NE(dynamic_cast<PEventReader*>(read->getInputPort(0)), nullptr);
    EXPECT_EQ(static_cast<PEventReader*>(read->getInputPort(0))->getEffect(), read);
    ASSERT_NE(dynamic_cast<PDuplicator*>(read->getOutputPort(0)), nullptr);
    EXPECT_TRUE(read->isEmptyEffect()) << "its identifier is still that of No Effect";
    read->releaseRef();

    // A short stream reads as far as it goes and answers false.
    FMemoryStream cut;
    // Ten bytes end the data early. The effect must still be fit to be released after the failed
    // read.
    cut.writeRaw(stream.getData(), 10);
    cut.rewind();
    auto* damaged = new PMidiEffectBase;
    {
        FNewArchive reader(&cut, false);
        EXPECT_FALSE(damaged->readBinary(reader));
    }
    damaged->releaseRef();
}
