/*
 * Drives the MIDI ports of plug-ins in both directions and checks what comes out. On the input
 * side, events handed to receive() wait in the port until collectBlockEvents() turns those due
 * before the block's end into records, or into parameter changes when a change list is passed.
 * Flushing depends on that cycle: it takes effect only after a collection, and is put off while
 * the list is held. On the output side, records become MIDI events either directly through
 * convertOutputEvent() or through sendPluginEvent() and a sender thread, so waitForPosted() has to
 * come before a test reads the receiver. Events are reference counted, and several tests read the
 * count to see who still holds one.
 */
#include "midi/plugins/qebmidiinput.h"

#include "../miditesting.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/interface/qebeventrecords.h"
#include "audio/plugins/interface/qebpluginhelpers.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// A power of two, so that sample positions are exact in seconds.
constexpr double kRate = 32768.0;
// Block n covers the samples 256n to 256n + 255, and its length of 256 / 32768 = 1/128 s is exact,
// so an event at a block's edge cannot slip into its neighbour by rounding.
constexpr int64 kBlock = 256;

double at(int64 sample)
{
    return static_cast<double>(sample) / kRate;
}

// One reference of the test's own, released at the end.
struct Made
{
    explicit Made(PMidiEvent* event) : event(event) {}
    Made(const Made&) = delete;
    ~Made() { event->release(); }
    PMidiEvent* operator->() const { return event; }
    PMidiEvent* event;
};

// A negative sample gives the time -1, which the port treats as due now. The caller owns the one
// reference of the returned event.
PMidiEvent* midi(uint8 status, uint8 data1, uint8 data2, int64 sample, int64 length = 0)
{
    auto* event = new PMidiEvent(status, data1, data2);
    event->setTime(sample < 0 ? -1.0 : at(sample));
    event->setLength(at(length));
    return event;
}

// The port gets the rate that at() divides by, so the sample offsets it reports match the sample
// numbers the tests pass to midi().
class PluginInput : public ::testing::Test
{
protected:
    PluginInput() : port(new QebMidiInput(u"Input 1")) { port->setSampleRate(kRate); }
    ~PluginInput() override { port->release(); }

    // Receives and drops the test's reference.
    void send(PMidiEvent* event)
    {
        // The answer 1 means accepted, not kept: a system message such as 0xF8 also gets 1 and is
        // then dropped.
        EXPECT_EQ(port->receive(event), 1);
        // The port holds a reference of its own to what it keeps, so a pending event outlives this
        // release.
        event->release();
    }
    // The events of the block starting at `block` x 256.
    std::vector<Event> collect(int64 block, QebParameterChanges* changes = nullptr)
    {
        // The list is emptied first, so the result holds this block's records alone. The records
        // are copied out, but the bytes of a data record are only pointed to and still belong to
        // the event in the port.
        events->clear();
        port->collectBlockEvents(3, at(block * kBlock), at((block + 1) * kBlock), *events, changes);
        std::vector<Event> out;
        for (int32 i = 0; i < events->eventCount(); ++i)
        {
            Event event{};
            events->eventAt(i, event);
            out.push_back(event);
        }
        return out;
    }

    QebMidiInput* port;
    std::unique_ptr<QebEventList> events = std::make_unique<QebEventList>();
};

// ----- Notes -----

TEST_F(PluginInput, NoteWithALengthGivesItsNoteOffInTheBlockOfItsEnd)
{
    // The low half of the status is the channel, so 0x91 is a note-on for channel 1. It sounds
    // from sample 100 and ends at 580.
    send(midi(0x91, 60, 127, 100, 480));
    auto first = collect(0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].type, EventTypes::kNoteOn);
    EXPECT_EQ(first[0].busIndex, 3);
    EXPECT_EQ(first[0].sampleOffset, 100);
    auto on = readRecord<NoteOnEvent>(first[0]);
    EXPECT_EQ(on.channel, 1);
    EXPECT_EQ(on.pitch, 60);
    // The velocity is scaled to 0..1: 127 / 127 = 1.
    EXPECT_FLOAT_EQ(on.velocity, 1.0f);
    EXPECT_EQ(on.length, 480);
    EXPECT_EQ(on.noteId, -1);
    // This block ends at sample 511, before the note does.
    EXPECT_TRUE(collect(1).empty());
    // 100 + 480 = 580 lies in the block 512..767.
    auto third = collect(2);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].type, EventTypes::kNoteOff);
    EXPECT_EQ(third[0].sampleOffset, 580 - 512);
    EXPECT_EQ(readRecord<NoteOffEvent>(third[0]).pitch, 60);
}

TEST_F(PluginInput, LateEventsAndEventsDueNowGoAtOffsetZero)
{
    // Moves the port to sample 1024, the start of block 4, so the note-off at sample 10 is long
    // overdue when it arrives.
    collect(3);
    send(midi(0x80, 62, 64, 10));
    send(midi(0x90, 64, 0, -1));
    auto got = collect(4);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].sampleOffset, 0);
    EXPECT_EQ(got[1].sampleOffset, 0);
    // Due now is sample 0, before the late note-off; a note-on of velocity
    // 0 stays a note-on.
    EXPECT_EQ(got[0].type, EventTypes::kNoteOn);
    EXPECT_FLOAT_EQ(readRecord<NoteOnEvent>(got[0]).velocity, 0.0f);
    EXPECT_EQ(got[1].type, EventTypes::kNoteOff);
}

// The two events at sample 20 have the same bytes, so the test says nothing about the order of
// equal times.
TEST_F(PluginInput, EventsOfTheBlockComeInTimeOrder)
{
    for (int64 sample : {200, 20, 120, 20})
        send(midi(0xB0, static_cast<uint8>(sample & 127), 1, sample));
    auto got = collect(0);
    ASSERT_EQ(got.size(), 4u);
    std::vector<int32> offsets;
    for (const Event& event : got)
        offsets.push_back(event.sampleOffset);
    EXPECT_EQ(offsets, (std::vector<int32>{20, 20, 120, 200}));
}

// The record's position is the event's place in quarter notes, not its
// sample position.
TEST_F(PluginInput, PositionIsInQuarterNotes)
{
    // Half a second at the default tempo of 120 is one quarter note.
    send(midi(0x90, 60, 100, static_cast<int64>(kRate / 2)));
    // Half a second is sample 16384, the first of this block; the note therefore has offset 0
    // while its position is 0.5 s x 2 quarters per second = 1.
    port->collectBlockEvents(0, 0.5, 0.5 + at(kBlock), *events, nullptr);
    ASSERT_EQ(events->eventCount(), 1);
    Event event{};
    events->eventAt(0, event);
    EXPECT_DOUBLE_EQ(event.ppqPosition, 1.0);
}

// ----- Controllers -----

TEST_F(PluginInput, ControllersBecomeRecordsWithoutChanges)
{
    struct Case
    {
        const char* what;
        uint8 status, data1, data2;
        uint8 number;
        int8 value, value2;
    };
    // Each status carries channel 2. A control change gives its controller number and puts its
    // second data byte in value; the other kinds have a fixed number, put the first data byte in
    // value and, for bend and poly pressure, the second in value2.
    const Case cases[] = {
        {"pitch bend centre", 0xE2, 0, 64, ControllerNumbers::kPitchBend, 0, 64},
        {"control change", 0xB2, 7, 100, 7, 100, 0},
        {"channel pressure", 0xD2, 33, 0, ControllerNumbers::kAfterTouch, 33, 0},
        {"program change", 0xC2, 5, 0, ControllerNumbers::kProgramChange, 5, 0},
        {"poly pressure", 0xA2, 60, 90, ControllerNumbers::kPolyPressure, 60, 90},
    };
    for (const Case& c : cases)
    {
        send(midi(c.status, c.data1, c.data2, 0));
        // Each case collects block 0 again; the event of the case before is already gone, so one
        // record is expected each time.
        auto got = collect(0);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].type, EventTypes::kController) << c.what;
        auto record = readRecord<ControllerEvent>(got[0]);
        EXPECT_EQ(record.controlNumber, c.number) << c.what;
        EXPECT_EQ(record.channel, 2) << c.what;
        EXPECT_EQ(record.value, c.value) << c.what;
        EXPECT_EQ(record.value2, c.value2) << c.what;
    }
}

// A controller of the plug-in that maps controller 7 of channel 1 to
// parameter 12 and the bend of every channel to parameter 13.
class MappingController : public EditController, public IMidiControllerMap
{
public:
    // Offers the controller map beside the base's interfaces, which is how the port can find it
    // from the plain edit controller. Each pointer handed out carries a reference that the caller
    // has to release.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, IMidiControllerMap::iid.toTUID()))
        {
            addRef();
            *obj = static_cast<IMidiControllerMap*>(this);
            return kResultOk;
        }
        return EditController::queryInterface(iid, obj);
    }
    QEB_FORWARD_COMPONENT_BASE(EditController)
    tresult getMidiControllerAssignment(int32 bus, int16 channel, int16 controller, ParamID& id) override
    {
        // Kept so the test can see that the bus given to buildControllerMap() gets through to the
        // plug-in.
        asked = bus;
        if (channel == 1 && controller == 7)
        {
            id = 12;
            return kResultOk;
        }
        // Would answer for the bend, but a scan that goes upwards meets the invalid-argument
        // answer at 100 first and never asks for 129.
        if (controller == 129)
        {
            id = 13;
            return kResultOk;
        }
        // Unassigned up to 100, then no answer ends the channel's scan.
        return controller < 100 ? kResultFalse : kInvalidArgument;
    }
    int32 asked = -1;
};

TEST_F(PluginInput, MappedControllersBecomeParameterChanges)
{
    auto* plugin = new MappingController;
    auto* controller = new QebEditController(static_cast<IEditController*>(plugin), nullptr);
    ASSERT_TRUE(port->buildControllerMap(controller, 2));
    EXPECT_EQ(plugin->asked, 2);
    // Only channel 1 has controller 7 assigned; -1 means that no parameter is mapped.
    EXPECT_EQ(port->mappedParameter(1, 7), 12);
    EXPECT_EQ(port->mappedParameter(0, 7), -1);
    // The scan of a channel ended before the bend.
    EXPECT_EQ(port->mappedParameter(1, 129), -1);
    // A null controller builds nothing, and the map made before must survive it: the events below
    // still reach parameter 12.
    EXPECT_FALSE(port->buildControllerMap(nullptr, 0));

    QebParameterChanges changes;
    changes.allocate(4);
    send(midi(0xB1, 7, 127, 30));
    send(midi(0xB1, 8, 127, 31)); // unmapped: dropped
    send(midi(0xC1, 3, 0, 32));   // program change: dropped
    // With a change list passed, controllers no longer become records, so the event list stays
    // empty and the mapped one appears as a point in the changes.
    auto got = collect(0, &changes);
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(changes.queueCount(), 1);
    IParamValueQueue* queue = changes.queueAt(0);
    EXPECT_EQ(queue->parameterId(), 12u);
    ASSERT_EQ(queue->pointCount(), 1);
    int32 offset = 0;
    ParamValue value = 0.0;
    queue->pointAt(0, offset, value);
    // The point keeps the event's sample offset, and the value is scaled like a velocity: 127 /
    // 127 = 1.
    EXPECT_EQ(offset, 30);
    EXPECT_DOUBLE_EQ(value, 1.0);
    // The wrapper goes before the plug-in's controller it was built around.
    controller->release();
    plugin->release();
}

// ----- System exclusive -----

TEST_F(PluginInput, SysexBytesStayValidUntilTheNextCollection)
{
    const uint8 bytes[] = {0xF0, 0x43, 0x10, 0x4C, 0xF7};
    auto* sysex = new PMidiEvent(bytes, 5, 5);
    sysex->setTime(at(5));
    // Calls receive() directly instead of send(), because the test keeps its reference to read the
    // count.
    port->receive(sysex);
    auto got = collect(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, EventTypes::kData);
    auto data = readRecord<DataEvent>(got[0]);
    EXPECT_EQ(data.size, 5u);
    EXPECT_EQ(data.type, 0u);
    // Held by the port beside the test's own reference.
    EXPECT_EQ(sysex->getRefCount(), 2);
    // The record's pointer leads into the event itself, so the bytes may be read only as long as
    // the port holds on to it.
    EXPECT_EQ(std::vector<uint8>(data.bytes, data.bytes + data.size), std::vector<uint8>(bytes, bytes + 5));
    collect(1);
    // After another collection and this call the port's reference is gone, and the test's own is
    // the last.
    port->releaseCollected();
    EXPECT_EQ(sysex->getRefCount(), 1);
    sysex->release();
}

// ----- Flush -----

TEST_F(PluginInput, FlushDeliversOneNoteOffForEachReleaseAndNoNoteOn)
{
    // A flush before the first collection does nothing, so this one is needed to make the flush
    // below count.
    collect(0);
    send(midi(0x90, 60, 100, 1000));
    send(midi(0x90, 60, 100, 1100));
    send(midi(0x80, 60, 40, 1200));
    send(midi(0xB0, 64, 0, 1300));  // a pedal at rest stays
    send(midi(0xB0, 64, 90, 1300)); // one pressed goes
    // Of the three note events only the note-off stays. It is due at 1200 but is brought forward
    // to the start of the next block, sample 256.
    port->flush(nullptr);
    auto got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, EventTypes::kNoteOff);
    EXPECT_EQ(got[0].sampleOffset, 0);
    auto off = readRecord<NoteOffEvent>(got[0]);
    EXPECT_EQ(off.pitch, 60);
    // The release velocity survives the flush: 40 of 127.
    EXPECT_FLOAT_EQ(off.velocity, 40 / 127.0f);
    EXPECT_EQ(port->pendingCount(), 1);
    // The pedal event kept its own time, sample 1300. Block 6 starts at 1536, so it is late by
    // then and is delivered.
    auto later = collect(6);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(readRecord<ControllerEvent>(later[0]).value, 0);
}

TEST_F(PluginInput, FlushOnlyAfterACollectionAndOncePerBlock)
{
    send(midi(0x90, 60, 100, 1000));
    // Nothing has been collected yet, so the note stays pending.
    port->flush(nullptr);
    EXPECT_EQ(port->pendingCount(), 1);
    collect(0);
    port->flush(nullptr);
    EXPECT_EQ(port->pendingCount(), 0);
    send(midi(0x90, 61, 100, 1000));
    // No collection lies between this flush and the one before, so the new note stays.
    port->flush(nullptr);
    EXPECT_EQ(port->pendingCount(), 1);
}

// A flush that finds the list held hands itself to the next collection,
// which flushes only what had arrived before it.
TEST_F(PluginInput, FlushDuringACollectionRunsWithTheNextOnEarlierEvents)
{
    // Needed for the flush to count at all, as it is ignored before a first collection.
    collect(0);
    send(midi(0x90, 60, 100, 1000));
    // Stands in for another thread that is busy with the list. Neither flush() nor the collection
    // waits for it: the flush is marked as deferred, and the block comes out empty.
    ASSERT_TRUE(port->holdList());
    port->flush(nullptr);
    EXPECT_TRUE(port->isFlushDeferred());
    // Arrives after the flush was asked for, so the deferred flush must spare it.
    send(midi(0x90, 62, 100, 300));
    // The list is held: this block gets nothing.
    EXPECT_TRUE(collect(1).empty());
    port->releaseList();
    // Runs the deferred flush first: the note at 1000 came before it and goes, while the one at
    // 300 lies in this block, 256 to 511, and is delivered.
    auto got = collect(1);
    EXPECT_FALSE(port->isFlushDeferred());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(readRecord<NoteOnEvent>(got[0]).pitch, 62);
    // Shows that note 60 was dropped and is not just waiting for its time.
    EXPECT_EQ(port->pendingCount(), 0);
}

TEST_F(PluginInput, HeldListDeliversInTheNextBlock)
{
    send(midi(0x90, 60, 100, 10));
    ASSERT_TRUE(port->holdList());
    // Sample 10 belongs to this block, but the held list gives nothing; the event is only delayed,
    // and in block 1 it counts as late and gets offset 0.
    EXPECT_TRUE(collect(0).empty());
    port->releaseList();
    auto got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sampleOffset, 0);
}

TEST_F(PluginInput, ResetReleasesThePendingEvents)
{
    auto* event = midi(0x90, 60, 100, 5000);
    // Received without send(), so the test's own reference stays and the count shows the port's
    // coming and going.
    port->receive(event);
    EXPECT_EQ(event->getRefCount(), 2);
    EXPECT_TRUE(port->reset());
    EXPECT_EQ(event->getRefCount(), 1);
    EXPECT_EQ(port->pendingCount(), 0);
    // Block 20 starts at sample 5120, past the event's time, so it would have been delivered here
    // had it survived the reset.
    EXPECT_TRUE(collect(20).empty());
    event->release();
}

// ----- Admission -----

TEST_F(PluginInput, EventsBeyondThePoolAreDropped)
{
    for (int32 i = 0; i < QebMidiEventList::kNodes + 10; ++i)
        send(midi(0x90, 60, 100, 100000 + i));
    EXPECT_EQ(port->pendingCount(), QebMidiEventList::kNodes);
    collect(0);
    EXPECT_EQ(port->pendingCount(), QebMidiEventList::kNodes);
}

TEST_F(PluginInput, EventsBeyondAFullEventListComeWithTheNextBlock)
{
    // The event list holds one record less than it has slots.
    const int32 room = QebEventList::kSlots - 1;
    for (int32 i = 0; i < room + 10; ++i)
        send(midi(0xB0, 1, static_cast<uint8>(i & 127), 10));
    EXPECT_EQ(collect(0).size(), static_cast<size_t>(room));
    // The ten left over keep their time, sample 10. That is past when block 1 starts at 256, so
    // they go at offset 0 and none is lost.
    auto rest = collect(1);
    ASSERT_EQ(rest.size(), 10u);
    EXPECT_EQ(rest[0].sampleOffset, 0);
    EXPECT_EQ(port->pendingCount(), 0);
}

TEST_F(PluginInput, RefusesWhenClosedOrNotMidi)
{
    port->setClosed(true);
    auto* event = midi(0x90, 60, 100, 0);
    EXPECT_EQ(port->receive(event), 0);
    // The port is opened again before the flag is cleared, so the second refusal can only come
    // from the missing flag.
    port->setClosed(false);
    event->clearFlags(PEvent::kMidiEvent);
    EXPECT_EQ(port->receive(event), 0);
    event->release();
    // System messages other than system exclusive are not kept.
    send(midi(0xF8, 0, 0, 0));
    EXPECT_EQ(port->pendingCount(), 0);
}

// The third constructor argument decides between the subtypes "side" and "virtual". A port cannot
// be cloned: clone() gives null.
TEST(PluginPorts, PortTexts)
{
    auto* side = new QebMidiInput(u"Input 1", nullptr, true);
    auto* plain = new QebMidiInput(u"Input 2", nullptr, false);
    auto* output = new QebMidiOutput("Output 1");
    EXPECT_STREQ(side->getType(), "midi");
    EXPECT_STREQ(side->getSubType(), "side");
    EXPECT_STREQ(plain->getSubType(), "virtual");
    EXPECT_STREQ(output->getType(), "midi");
    EXPECT_STREQ(output->getSubType(), "virtual");
    EXPECT_STREQ(side->classInfo()->getName(), "QebMidiInput");
    EXPECT_STREQ(output->classInfo()->getName(), "QebMidiOutput");
    EXPECT_EQ(side->clone(), nullptr);
    side->release();
    plain->release();
    output->release();
}

// Plug-in devices, which sit below the MIDI layer, make their ports through
// the maker the MIDI layer installs at start-up.
TEST(PluginPorts, MadeThroughTheInstalledMaker)
{
    // The maker is a set of functions that the device class holds, and the ports come back as
    // plain PPort, so the casts below check what was really made.
    const QebCtrlInternalEffect::MidiPortMaker& maker = QebCtrlInternalEffect::getMidiPortMaker();
    ASSERT_NE(maker.activateInput, nullptr);
    auto* device = new QebCtrlInternalEffect;
    PPort* input = maker.input(*device, 1, "Input 2", true);
    auto* port = dynamic_cast<QebMidiInput*>(input);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->isSideChain());
    EXPECT_EQ(MidiTesting::text8(port->getName()), "Input 2");
    EXPECT_NE(dynamic_cast<IQebEventInputPort*>(input), nullptr);
    PPort* output = maker.output(*device, 0, "Output 1");
    ASSERT_NE(dynamic_cast<QebMidiOutput*>(output), nullptr);
    EXPECT_EQ(MidiTesting::text8(output->getName()), "Output 1");

    // Switched off, the port flushes, closes and drops what is pending.
    port->setSampleRate(kRate);
    QebEventList events;
    // The collection has to come before the switch-off, since a flush before any collection is
    // ignored.
    port->collectBlockEvents(0, 0.0, at(kBlock), events, nullptr);
    auto* note = midi(0x90, 60, 100, 1000);
    port->receive(note);
    // Closing goes further than a flush: nothing stays pending, and the port refuses events until
    // it is switched on again.
    maker.activateInput(input, false);
    EXPECT_TRUE(port->isClosed());
    EXPECT_EQ(port->pendingCount(), 0);
    EXPECT_EQ(port->receive(note), 0);
    maker.activateInput(input, true);
    // The same event can be sent once more, as the test still holds its reference.
    EXPECT_EQ(port->receive(note), 1);
    note->release();
    output->release();
    input->release();
    device->release();
}

// A second thread delivers while the processing thread collects: every
// event arrives once, in order, and nobody waits for the other.
TEST(PluginInputThreads, DeliveryFromAnotherThreadWhileCollecting)
{
    auto* port = new QebMidiInput(u"Input 1");
    port->setSampleRate(kRate);
    constexpr int32 kEvents = 3000;
    std::atomic<bool> done{false};
    std::thread sender(
        [&]
        {
            for (int32 i = 0; i < kEvents; ++i)
            {
                // The index is split into two 7-bit halves, controller number and value, so each
                // of the 3000 events can be told apart; 300 becomes 44 and 2.
                auto* event = midi(0xB0, static_cast<uint8>(i & 127), static_cast<uint8>((i >> 7) & 127), i);
                port->receive(event);
                event->release();
            }
            done.store(true);
        });
    auto events = std::make_unique<QebEventList>();
    std::vector<int32> got;
    // Blocks far ahead: everything sent so far is due.
    for (int32 round = 0; got.size() < static_cast<size_t>(kEvents) && round < 1000000; ++round)
    {
        events->clear();
        // The ten seconds cover 327680 samples, far more than the 3000 used, so an event never has
        // to wait for its time.
        port->collectBlockEvents(0, 0.0, 10.0, *events, nullptr);
        for (int32 i = 0; i < events->eventCount(); ++i)
        {
            Event event{};
            events->eventAt(i, event);
            auto record = readRecord<ControllerEvent>(event);
            // Puts the halves together again: 44 | (2 << 7) = 300.
            got.push_back(record.controlNumber | (record.value << 7));
        }
        // An empty round alone proves nothing while the sender is running. Only with the sender
        // done and no event pending can nothing more arrive, and the size check below then reports
        // a loss.
        if (done.load() && events->eventCount() == 0 && port->pendingCount() == 0) break;
        std::this_thread::yield();
    }
    // The thread uses the port through a reference capture, so it has to end before the port is
    // released.
    sender.join();
    ASSERT_EQ(got.size(), static_cast<size_t>(kEvents));
    for (int32 i = 0; i < kEvents; ++i)
        EXPECT_EQ(got[static_cast<size_t>(i)], i);
    port->release();
}

// ----- Output -----

TEST(PluginOutput, PluginRecordsBecomeMidiEvents)
{
    struct Case
    {
        const char* what;
        uint16 type;
        Event event;
        std::vector<uint8> bytes;
    };
    // Builds a record of the given kind at offset 64; writeRecord() fills in the part that depends
    // on the kind.
    auto make = [](uint16 type, auto record)
    {
        Event event{};
        event.type = type;
        event.sampleOffset = 64;
        writeRecord(event, record);
        return event;
    };
    // The status byte joins the kind with the channel, as in 0x90 | 3 = 0x93. Velocities are cut
    // off, not rounded: 0.5 x 127 = 63.5 gives 63. Controller numbers from 128 on stand for
    // messages of their own, and pressure and program change have just two bytes.
    const Case cases[] = {
        {"note on", 0, make(EventTypes::kNoteOn, NoteOnEvent{3, 60, 0.0f, 1.0f, 0, -1}), {0x93, 60, 127}},
        {"note off", 0, make(EventTypes::kNoteOff, NoteOffEvent{3, 60, 0.5f, -1, 0.0f}), {0x83, 60, 63}},
        {"bend", 0, make(EventTypes::kController, ControllerEvent{129, 1, 0, 64}), {0xE1, 0, 64}},
        {"pressure", 0, make(EventTypes::kController, ControllerEvent{128, 1, 20, 0}), {0xD1, 20}},
        {"program", 0, make(EventTypes::kController, ControllerEvent{130, 1, 9, 0}), {0xC1, 9}},
        {"poly pressure", 0, make(EventTypes::kController, ControllerEvent{131, 1, 60, 70}), {0xA1, 60, 70}},
        {"control change", 0, make(EventTypes::kController, ControllerEvent{7, 1, 100, 0}), {0xB1, 7, 100}},
    };
    for (const Case& c : cases)
    {
        // The arguments are the block's first sample and the seconds per sample, so the event's
        // time is (1024 + 64) / 1024 = 1.0625 s.
        PMidiEvent* event = QebMidiOutput::convertOutputEvent(c.event, 1024, 1.0 / 1024.0);
        ASSERT_NE(event, nullptr) << c.what;
        // Called without a buffer, getBytes() gives the size; the second call fills in the bytes.
        std::vector<uint8> bytes(static_cast<size_t>(event->getBytes(nullptr, 0)));
        event->getBytes(bytes.data(), static_cast<int32>(bytes.size()));
        EXPECT_EQ(bytes, c.bytes) << c.what;
        EXPECT_DOUBLE_EQ(event->getTime(), (1024 + 64) / 1024.0) << c.what;
        event->release();
    }
    Event unknown{};
    unknown.type = 77;
    // A record of an unknown kind gives null, so a caller has to check the result before using it.
    EXPECT_EQ(QebMidiOutput::convertOutputEvent(unknown, 0, 1.0), nullptr);
}

TEST(PluginOutput, NoteLengthOrOpenNote)
{
    Event event{};
    event.type = EventTypes::kNoteOn;
    writeRecord(event, NoteOnEvent{0, 60, 0.0f, 1.0f, 512, -1});
    PMidiEvent* timed = QebMidiOutput::convertOutputEvent(event, 0, 1.0 / 1024.0);
    // The length is converted from samples: 512 / 1024 = 0.5 s.
    EXPECT_DOUBLE_EQ(timed->getLength(), 0.5);
    EXPECT_FALSE(timed->getFlags() & QebMidiInput::kOpenNote);
    timed->release();
    writeRecord(event, NoteOnEvent{0, 60, 25.0f, 1.0f, 0, -1});
    PMidiEvent* open = QebMidiOutput::convertOutputEvent(event, 0, 1.0 / 1024.0);
    // A length of 0 means that the end is not known yet. The event then carries the open-note flag
    // instead of a length.
    EXPECT_TRUE(open->getFlags() & QebMidiInput::kOpenNote);
    EXPECT_TRUE(open->hasTuning());
    EXPECT_EQ(open->getTuning(), 25);
    open->release();
}

// Takes what the sender thread puts out for the processing thread, and keeps
// what it needs to tell one event from another.
class CountingReceiver : public IMidiEventReceiver
{
public:
    // Runs on the sender thread. The bytes and the tuning are copied out here, because the event
    // serves again for another record once the receivers let go of it.
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        count.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> guard(lock);
        std::vector<uint8> bytes(static_cast<size_t>(std::max(event->getBytes(nullptr, 0), 0)));
        event->getBytes(bytes.data(), static_cast<int32>(bytes.size()));
        last = bytes;
        // An event without a tuning counts as 0, so a note that wrongly kept an earlier one would
        // show.
        tunings.push_back(event->hasTuning() ? event->getTuning() : 0);
        // Not taken: the ports behind this one get the event too.
        return 0;
    }
    std::atomic<int32> count{0};
    std::mutex lock;
    std::vector<uint8> last;
    std::vector<int32> tunings;
};

class PluginOutputPorts : public MidiTesting::LoopbackTest
{
protected:
    PluginOutputPorts()
        : output(new QebMidiOutput("Output 1")), input(new PMidiInput(nullptr, "In", 0, &receiver))
    {
        EXPECT_TRUE(output->connect(input));
    }
    ~PluginOutputPorts() override
    {
        // The sender thread may still be calling the receiver, so the queue has to run empty
        // before the ports are taken apart.
        EXPECT_TRUE(PMidiOutput::waitForPosted());
        output->disconnectAll();
        input->release();
        output->release();
    }
    // One block's worth of records, sent as the processing thread does, and
    // then what the sender thread made of them.
    void sendBlock(const std::vector<Event>& records)
    {
        for (const Event& record : records)
            output->sendPluginEvent(record, 0, 1.0 / kRate);
        ASSERT_TRUE(PMidiOutput::waitForPosted());
    }
    static Event note(float tuning)
    {
        Event event{};
        event.type = EventTypes::kNoteOn;
        writeRecord(event, NoteOnEvent{0, 60, tuning, 1.0f, 0, -1});
        return event;
    }
    // The record only points to the bytes, so the vector must live until they are sent. A
    // temporary written inside a sendBlock() call lasts to the end of that call, which is long
    // enough.
    static Event sysex(const std::vector<uint8>& bytes)
    {
        Event event{};
        event.type = EventTypes::kData;
        writeRecord(event, DataEvent{static_cast<uint32>(bytes.size()), 0, bytes.data()});
        return event;
    }

    CountingReceiver receiver;
    QebMidiOutput* output;
    PMidiInput* input;
};

TEST_F(PluginOutputPorts, SendsThroughTheConnectedPorts)
{
    Event event{};
    event.type = EventTypes::kController;
    writeRecord(event, ControllerEvent{7, 0, 99, 0});
    // Blocks of at most the prepared events: once the receivers let go of
    // them, each serves again.
    for (int32 done = 0; done < QebMidiOutput::kEvents + 5; done += QebMidiOutput::kEvents / 2)
        sendBlock(std::vector<Event>(QebMidiOutput::kEvents / 2, event));
    EXPECT_EQ(output->getDroppedCount(), 0);
    // Three half-size blocks go out, at 0, 1/2 and 1 times kEvents, so more events are sent than
    // were prepared and none may be dropped.
    EXPECT_EQ(receiver.count.load(), QebMidiOutput::kEvents + QebMidiOutput::kEvents / 2);
    EXPECT_EQ(receiver.last, (std::vector<uint8>{0xB0, 7, 99}));
}

TEST_F(PluginOutputPorts, NotesKeepTheirTuningAndTheEventsServeAgain)
{
    // More tuned notes than there are prepared events.
    for (int32 done = 0; done < QebMidiOutput::kEvents + 5; done += 100)
        sendBlock(std::vector<Event>(100, note(-25.4f)));
    sendBlock({note(0.0f), note(12.5f)});
    EXPECT_EQ(output->getDroppedCount(), 0);
    // The 600 rests on the value of kEvents: six rounds of 100 run only while kEvents + 5 lies
    // between 501 and 600. Changing the constant means changing this number and the index below.
    ASSERT_EQ(receiver.tunings.size(), size_t(600 + 2));
    EXPECT_EQ(receiver.tunings.front(), -25);
    EXPECT_EQ(receiver.tunings[600], 0) << "a reused event forgets the tuning it had";
    // Tunings are rounded to the nearest whole number, halves away from zero: -25.4 gives -25 and
    // 12.5 gives 13.
    EXPECT_EQ(receiver.tunings.back(), 13);
    // What the GUI side makes of the same record agrees.
    PMidiEvent* converted = QebMidiOutput::convertOutputEvent(note(-25.4f), 0, 1.0 / kRate);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->getTuning(), -25);
    converted->release();
}

TEST_F(PluginOutputPorts, SystemExclusiveDataIsSentAndItsEventsServeAgain)
{
    const std::vector<uint8> dump{0xF0, 0x7D, 0x01, 0x02, 0xF7};
    // One message per block and twice as many blocks as prepared events, so each has to come back
    // to be used again.
    for (int32 round = 0; round < QebMidiOutput::kSysexEvents * 2; ++round)
        sendBlock({sysex(dump)});
    EXPECT_EQ(output->getDroppedCount(), 0);
    EXPECT_EQ(receiver.count.load(), QebMidiOutput::kSysexEvents * 2);
    EXPECT_EQ(receiver.last, dump);

    // Bytes before the F0 are no part of the message; data without one is none.
    sendBlock({sysex({0x00, 0xF0, 0x10, 0xF7}), sysex({0x01, 0x02})});
    // Only the first of the two counts, without its leading zero byte. The data without an F0 is
    // skipped and not counted as dropped, for the dropped count below is 1 from the large message
    // alone.
    EXPECT_EQ(receiver.count.load(), QebMidiOutput::kSysexEvents * 2 + 1);
    EXPECT_EQ(receiver.last, (std::vector<uint8>{0xF0, 0x10, 0xF7}));

    // More than a prepared event holds is lost, and counted.
    std::vector<uint8> large(QebMidiOutput::kSysexCapacity + 1, 0x11);
    large.front() = 0xF0;
    large.back() = 0xF7;
    sendBlock({sysex(large)});
    EXPECT_EQ(output->getDroppedCount(), 1);
    EXPECT_EQ(receiver.count.load(), QebMidiOutput::kSysexEvents * 2 + 1);
}

TEST_F(PluginOutputPorts, ReachesTheSystemsSocketsFromTheProcessingThread)
{
    // The output now has a system destination beside the connected input, and both are expected to
    // get each message.
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    Event control{};
    control.type = EventTypes::kController;
    writeRecord(control, ControllerEvent{7, 2, 64, 0});
    const std::vector<uint8> dump{0xF0, 0x7D, 0x05, 0xF7};
    // On a thread of its own, as the engine runs the plug-in.
    std::thread processing(
        [&]
        {
            output->sendPluginEvent(control, 0, 1.0 / kRate);
            output->sendPluginEvent(sysex(dump), 0, 1.0 / kRate);
        });
    // The thread uses the records by reference, so it must end before they go; waitForPosted()
    // then covers the sender thread, which does the delivery.
    processing.join();
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    // Checks bytes and order at the system's end: controller 7 on channel 2 gives 0xB2, 7, 64, and
    // the dump follows unchanged.
    EXPECT_EQ(MidiTesting::bytesOf(loopback.arrived(MidiTesting::kSynth)),
              (std::vector<std::vector<uint8>>{{0xB2, 7, 64}, dump}));
    EXPECT_EQ(receiver.count.load(), 2);
}

} // namespace
