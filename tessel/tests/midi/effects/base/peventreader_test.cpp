/*
 * Drives MIDI events through the ports at both ends of an effect and checks which object arrives
 * where, when it arrives and who holds references to it. On the way out each connection is handed
 * a copy of its own; on the way in the event's time decides whether the effect's processEvent or
 * receiveEvent is entered. Small subclasses count or keep what reaches them. The active offline
 * renderer is state outside the rig, so the test that sets it also takes it back.
 */
#include "midi/effects/base/peventreader.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

const Veltraxon::FUID kPortTestId(0x51, 0x52, 0x53, 0x54);

// Counts each entry and then hands on to the base class, whose behaviour stays intact. The base
// receiveEvent itself ends in processEvent, so a live event raises both counters and a timed one
// raises processed alone.
class PortEffect : public PMidiEffectBase
{
public:
    PortEffect() : PMidiEffectBase(kPortTestId, u"Ports", nullptr, 0, true, false) {}
    bool processEvent(PEvent* event) override
    {
        ++processed;
        return PMidiEffectBase::processEvent(event);
    }
    bool receiveEvent(PEvent* event) override
    {
        ++received;
        return PMidiEffectBase::receiveEvent(event);
    }
    int32 processed = 0;
    int32 received = 0;
};

// Keeps the very objects it is given and changes them.
class KeepingInput : public PInput
{
public:
    KeepingInput() : PInput(nullptr, "In") {}
    ~KeepingInput() override
    {
        for (PMidiEvent* each : kept)
            each->releaseRef();
    }
    int32 receive(void* data) override
    {
        auto* event = static_cast<PMidiEvent*>(data);
        // The extra reference keeps the object alive after send has returned; the destructor gives
        // it back.
        event->retain();
        kept.push_back(event);
        // Overwrites the velocity, 100 in the test below, with the number of events held, here 1.
        // Were the object shared with the sender, the sender's event would no longer read 100.
        event->setData2(int32(kept.size()));
        return 1;
    }
    std::vector<PMidiEvent*> kept;
};

class ReaderRenderer : public IMidiOfflineRenderer
{
public:
    void receive(PMidiEvent* /*event*/) override {}
    bool includesInserts() override { return inserts; }
    bool includesSends() override { return true; }
    bool playsAutomation() override { return true; }
    CmObject* getRenderedTrack() override { return nullptr; }
    bool inserts = false;
};

} // namespace

TEST(PDuplicator, EachConnectionGetsACopyOfItsOwn)
{
    auto* duplicator = new PDuplicator(nullptr, "Out");
    KeepingInput inputs[3];
    for (KeepingInput& each : inputs)
        duplicator->connect(&each);
    PMidiEvent* event = MidiChannelTest::note(0x90, 60, 100, 5.0);
    duplicator->send(event);
    EXPECT_EQ(event->getData2(), 100) << "the caller's event is untouched";
    // The one reference is the test's own: the ports retained their copies and not this object.
    EXPECT_EQ(event->getRefCount(), 1);
    // Plain pointers that hold no reference, so copies[0] must not be used once the first input
    // has let go of it.
    std::vector<PMidiEvent*> copies;
    for (KeepingInput& each : inputs)
    {
        ASSERT_EQ(each.kept.size(), 1u);
        copies.push_back(each.kept[0]);
        EXPECT_NE(each.kept[0], event);
        EXPECT_EQ(each.kept[0]->getTime(), 5.0);
    }
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_NE(copies[1], copies[2]);
    // One receiver letting go leaves the others' copies alone.
    inputs[0].kept[0]->releaseRef();
    // That reference is already gone; left in the list, it would be released a second time by the
    // destructor.
    inputs[0].kept.clear();
    EXPECT_EQ(copies[1]->getRefCount(), 1);
    EXPECT_EQ(copies[2]->getData1(), 60);
    event->releaseRef();
    // Comes while the inputs still exist: they live on the stack and are destroyed at the end of
    // the test, after the duplicator is released.
    duplicator->disconnectAll();
    duplicator->releaseRef();
}

TEST(PExtendedDuplicator, RemembersItsDestinationAndTakesTheSynthsPortName)
{
    auto* fresh = new PExtendedDuplicator(nullptr, "Send");
    EXPECT_EQ(std::string(fresh->getDestination().deviceName.text8()), "No");
    EXPECT_EQ(fresh->getDestination().type, PConnectionInfo::kNotConnected);

    FAttributes attributes;
    attributes.setString("Device", "QebSynthDevice");
    attributes.setString("Port", "Synth 3");
    fresh->restoreAttributes(attributes);
    // For this device the port name takes the place of the device name.
    EXPECT_EQ(std::string(fresh->getDestination().deviceName.text8()), "Synth 3");

    // Binary: an older file with the synthesiser's device name reads the same way.
    fresh->getDestination().deviceName = FString("QebSynthDevice");
    // The port name is still "Synth 3" from the attributes and the device name was put back by
    // hand, so the round trip has to make the replacement again.
    CmObject* read = throughArchive(*fresh);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->isA("PExtendedDuplicator"));
    EXPECT_EQ(std::string(static_cast<PExtendedDuplicator*>(read)->getDestination().deviceName.text8()),
              "Synth 3");
    EXPECT_EQ(std::string(static_cast<PExtendedDuplicator*>(read)->getDestination().portName.text8()),
              "Synth 3");
    // The port name has not changed, yet this device name must come through as it is.
    fresh->getDestination().deviceName = FString("Drums");
    CmObject* other = throughArchive(*fresh);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::string(static_cast<PExtendedDuplicator*>(other)->getDestination().deviceName.text8()),
              "Drums");

    // Not attached to an effect: messages are not its to handle.
    FMessage message("Anything");
    EXPECT_FALSE(fresh->notify(message));
    read->releaseRef();
    other->releaseRef();
    fresh->releaseRef();
}

TEST(PEventReader, TimedEventsAreProcessedLiveOnesReceived)
{
    EffectRig<PortEffect> rig;
    rig.play(MidiChannelTest::note(0x90, 60, 100, 10.0));
    EXPECT_EQ(rig.effect->processed, 1);
    // The event at 10.0 has entered the effect but not left it, which is why the two live ones
    // below bring the capture to 2 and not 3.
    EXPECT_EQ(rig.effect->received, 0);
    rig.play(live(0x90, 60, 100));
    rig.play(MidiChannelTest::note(0x90, 61, 100, -1.0)); // a negative time is no position either
    EXPECT_EQ(rig.effect->received, 2);
    EXPECT_EQ(rig.capture->count(), 2u) << "live input goes out at once";

    // An offline render without inserts passes an insert by, with its time.
    ReaderRenderer renderer;
    // The pointer stays registered until it is set back, so flipping the inserts flag later works
    // without a second call.
    setActiveOfflineRenderer(&renderer);
    rig.play(MidiChannelTest::note(0x90, 62, 100, 20.0));
    // One timed and two live events make 3. The event at 20.0 adds nothing here because it never
    // enters the effect, while the capture grows from 2 to 3.
    EXPECT_EQ(rig.effect->processed, 3) << "the live two went through processEvent from receiveEvent";
    EXPECT_EQ(rig.capture->count(), 3u);
    renderer.inserts = true;
    rig.play(MidiChannelTest::note(0x90, 63, 100, 30.0));
    EXPECT_EQ(rig.capture->count(), 3u) << "with the inserts it waits for its slice";
    // Must happen before the local renderer goes out of scope, and before the live check below,
    // which is meant to run outside a render.
    setActiveOfflineRenderer(nullptr);

    // A live event is the sender's: the effect works on a copy of it.
    clear(*rig.capture);
    PMidiEvent* keys = live(0x90, 60, 100);
    rig.effect->getInputPort(0)->receive(keys);
    EXPECT_EQ(rig.capture->count(), 1u);
    // A count of 1 shows that neither the effect nor the capture kept a reference to the sender's
    // object.
    EXPECT_EQ(keys->getRefCount(), 1);
    keys->releaseRef();

    // Without an effect the port takes nothing and hands messages nowhere.
    auto* alone = new PEventReader;
    PMidiEvent* event = MidiChannelTest::note(0x90, 60, 100, 1.0);
    // The result is 1 even though nothing uses the event, so a caller cannot tell from it whether
    // an effect was there.
    EXPECT_EQ(alone->receive(event), 1);
    FMessage message("Advance");
    EXPECT_FALSE(alone->notify(message));
    event->releaseRef();
    alone->releaseRef();
}
