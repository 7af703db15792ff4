/*
 * Runs the MIDI system's sockets, inputs and outputs against a loopback platform whose clock the
 * tests move by hand. Outgoing events pass from a PMidiOutput, or straight into an out socket, to
 * a list of pending messages, and they arrive once the clock reaches their due time. Incoming
 * bytes are injected at an endpoint, and waitForInput() has to succeed before a receiver's
 * recording is read. The system, the port registry and the messenger are shared instances, so a
 * test that changes their settings or adds a converter puts them back. The hot plug tests also
 * need messenger and idle rounds before a new endpoint shows in the registry.
 */
#include "miditesting.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fuid.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "midi/pdevicesettings.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmididevice.h"
#include "midi/pmidievent.h"
#include "midi/pmidiinterface.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "model/devices/ports/paliasport.h"
#include "model/devices/ports/pportdescriptor.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/pstudio.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <string>

using namespace MidiTesting;
using Bytes = std::vector<uint8>;

namespace
{

// The loopback clock and due times count nanoseconds while event stamps are seconds in a double,
// so a stamp of 3.0 is expected as a due time of 3 * kSecond.
constexpr std::int64_t kSecond = 1000000000;

// The caller owns the returned reference and releases it after handing the note on. The note is
// key 60 at velocity 100 with status 0x91, so its note-off is expected with status 0x81.
PMidiEvent* socketTestNote(double time, double length, uint32 flags = 0)
{
    auto* event = new PMidiEvent(0x91, 60, 100);
    event->setTime(time);
    event->setLength(length);
    if (flags) event->setFlags(flags);
    return event;
}

// Stands in for the mapping from running time to clock time: a stamp of 12.0 becomes 2.0. It is a
// plain function because the converter is set for PEvent as a whole, not for one event.
double socketTestMinusTen(double time)
{
    return time - 10.0;
}

// An output whose entry a subclass took over.
class SocketTestCountingOutput : public PMidiOutput
{
public:
    SocketTestCountingOutput() : PMidiOutput(nullptr, "Counting", 0, "virtual") {}
    // Counts the event, then forwards it. Without the call to the base class the count would still
    // rise, but nothing would reach the destinations.
    void putEvent(PMidiEvent* event) override
    {
        ++entries;
        PMidiOutput::putEvent(event);
    }
    int32 entries = 0;
};

} // namespace

using PMidiOutSocketLoopback = LoopbackTest;

TEST_F(PMidiOutSocketLoopback, EventsLeaveAtTheirClockTimeInStampOrderAndNeverBefore)
{
    // This setting applies to PEvent as a whole and stays until it is cleared below. Only the row
    // flagged kRunningTime is expected to be shifted by it; the others keep their stamps.
    PEvent::setClockTimeConverter(socketTestMinusTen);
    auto* output = new PMidiOutput(nullptr, "Out");
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    // With the clock at 1 s, the stamps from 2.0 up lie ahead and have to wait, while a stamp of
    // -1.0 means there is none and the event leaves at once.
    loopback.setTime(1 * kSecond);
    struct Case
    {
        const char* name;
        Bytes bytes;
        double time;
        uint32 flags;
        std::int64_t due; // -1: at once
    };
    // The last data byte numbers the row from 1 to 7, so the arrival order can be read straight
    // from the bytes.
    const Case cases[] = {
        {"later", {0xB0, 7, 1}, 3.0, 0, 3 * kSecond},
        {"at once", {0xB0, 7, 2}, -1.0, 0, -1},
        {"sooner", {0xB0, 7, 3}, 2.0, 0, 2 * kSecond},
        {"same stamp keeps its order", {0xB0, 7, 4}, 3.0, 0, 3 * kSecond},
        {"running time becomes clock time", {0xB0, 7, 5}, 12.0, PEvent::kRunningTime, 2 * kSecond},
        {"sent now, stamped: the stamp holds", {0xB0, 7, 6}, 2.5, PMidiEvent::kImmediate, 2500000000},
        {"sent now, no stamp: at once", {0xB0, 7, 7}, -1.0, PMidiEvent::kImmediate, -1},
    };
    for (const Case& c : cases)
    {
        auto* event = new PMidiEvent(c.bytes[0], c.bytes[1], c.bytes[2]);
        event->setTime(c.time);
        if (c.flags) event->setFlags(c.flags);
        output->send(event);
        // The test gives up its reference while most rows are still waiting, so a pending message
        // must not depend on the sender keeping the event alive.
        event->release();
    }
    // Cleared before the clock moves on, so the running-time row must already have been converted
    // when it was sent. It also keeps the converter out of later tests.
    PEvent::setClockTimeConverter(nullptr);

    std::vector<Bytes> atOnce;
    for (const Case& c : cases)
        if (c.due < 0) atOnce.push_back(c.bytes);
    EXPECT_EQ(bytesOf(loopback.arrived(kSynth)), atOnce);
    // Whatever still waits must lie strictly ahead of the clock; a message due at 1 s or earlier
    // should have left already.
    for (const auto& waiting : loopback.pending(kSynth))
        EXPECT_GT(waiting.dueNanoseconds, 1 * kSecond);
    loopback.setTime(4 * kSecond);
    const auto arrived = loopback.arrived(kSynth);
    ASSERT_EQ(arrived.size(), std::size(cases));
    // Due time decides first and sending order breaks ties. Rows 2 and 7 left at once, rows 3 and
    // 5 share 2.0 s (12.0 - 10.0 for row 5), row 6 follows at 2.5 s, and rows 1 and 4 share 3.0 s.
    EXPECT_EQ(bytesOf(arrived), (std::vector<Bytes>{{0xB0, 7, 2},
                                                    {0xB0, 7, 7},
                                                    {0xB0, 7, 3},
                                                    {0xB0, 7, 5},
                                                    {0xB0, 7, 6},
                                                    {0xB0, 7, 1},
                                                    {0xB0, 7, 4}}));
    for (const auto& message : arrived)
        EXPECT_GE(message.arrivalNanoseconds, message.dueNanoseconds);
    output->disconnectAll();
    output->release();
}

TEST_F(PMidiOutSocketLoopback, ANoteWithALengthEndsWithANoteOffUnlessItIsAnOpenNote)
{
    // The note goes straight into the socket here, with no PMidiOutput before it, so the note-off
    // can only come from the socket.
    PMidiOutSocket* socket = PMidiSystem::instance().findOutSocket("Synth", "In");
    ASSERT_NE(socket, nullptr);
    struct Case
    {
        const char* name;
        double time;
        double length;
        uint32 flags;
        std::vector<std::int64_t> dues;
    };
    // The first two rows differ only in their flags, which isolates the flag's effect. In the
    // first, 1.0 s plus a length of 0.25 s puts the note-off at 1250000000 ns.
    const Case cases[] = {
        {"a length: its note-off at the end", 1.0, 0.25, 0, {1 * kSecond, 1250000000}},
        {"an open note: no note-off of ours", 1.0, 0.25, 0x200, {1 * kSecond}},
        {"no length", 1.0, 0.0, 0, {1 * kSecond}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PMidiEvent* note = socketTestNote(c.time, c.length, c.flags);
        EXPECT_EQ(socket->receive(note), 1);
        note->release();
        // The clock is not moved, so the messages are read while they wait, and their due times
        // are checked without any of them arriving.
        const auto pending = loopback.pending(kSynth);
        ASSERT_EQ(pending.size(), c.dues.size());
        for (std::size_t i = 0; i < pending.size(); ++i)
            EXPECT_EQ(pending[i].dueNanoseconds, c.dues[i]);
        EXPECT_EQ(pending[0].bytes, (Bytes{0x91, 60, 100}));
        if (pending.size() > 1)
        {
            // The note-off keeps the low four bits of the note-on's status and its key, and
            // carries a release velocity of 0x40.
            EXPECT_EQ(pending[1].bytes, (Bytes{0x81, 60, 0x40}));
        }
        // Empties the queue for the next row; otherwise the two messages of the first row would be
        // counted again in the second.
        socket->flush();
    }
}

TEST_F(PMidiOutSocketLoopback, AFlushDropsWhatWaitsAndEndsTheNotesThatSound)
{
    PMidiOutSocket* socket = PMidiSystem::instance().findOutSocket("Synth", "In");
    ASSERT_NE(socket, nullptr);
    // Sounding with its note-off ahead; an open note; one not started yet;
    // one that ended already.
    PMidiEvent* events[] = {socketTestNote(1.0, 5.0), new PMidiEvent(0x92, 62, 90), socketTestNote(9.0, 1.0),
                            socketTestNote(0.5, 0.5)};
    // A key of its own keeps this finished note apart from the first one, which has the same
    // status. If the socket still took it for sounding, a note-off for key 64 would show up below.
    events[3]->setData1(64);
    for (PMidiEvent* event : events)
    {
        socket->receive(event);
        event->release();
    }
    // At 2 s the first note has started and would end at 6 s, the fourth ran from 0.5 to 1.0 s,
    // and the third does not start until 9 s. Clearing what arrived leaves only what the stop
    // itself sends.
    loopback.setTime(2 * kSecond);
    loopback.clearArrived();
    // What the transport's stop does.
    PMidiSystem::instance().stop();
    // The first note's own note-off at 6 s is dropped with the rest of the queue, so the stop has
    // to send one at once or the note would hang. The third note never started and gets none.
    EXPECT_TRUE(loopback.pending(kSynth).empty());
    EXPECT_EQ(bytesOf(loopback.arrived(kSynth)), (std::vector<Bytes>{{0x81, 60, 0x40}, {0x82, 62, 0x40}}));

    // A locate does the same; with nothing sounding it sends nothing.
    loopback.clearArrived();
    PMidiSystem::instance().locate(TTime());
    EXPECT_TRUE(loopback.arrived(kSynth).empty());
}

TEST_F(PMidiOutSocketLoopback, ResetMidiIsTakenAndSendsNothing)
{
    PMidiOutSocket* socket = PMidiSystem::instance().findOutSocket("Synth", "In");
    ASSERT_NE(socket, nullptr);
    FMessage reset("Reset MIDI");
    EXPECT_TRUE(socket->notify(reset));
    EXPECT_TRUE(loopback.pending(kSynth).empty());
    EXPECT_TRUE(loopback.arrived(kSynth).empty());
}

TEST_F(PMidiOutSocketLoopback, ALongDumpReachesTheDestinationWholeAndInOrder)
{
    Bytes dump(4096);
    dump.front() = 0xF0;
    // The bytes in between stay below 0x80, so none of them can be taken for a status or an end
    // byte. The counting pattern makes a lost or changed byte show up in the comparison.
    for (std::size_t i = 1; i + 1 < dump.size(); ++i)
        dump[i] = uint8(i % 0x80);
    dump.back() = 0xF7;
    auto* output = new PMidiOutput(nullptr, "Out");
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    auto* event = new PMidiEvent(dump.data(), int32(dump.size()), int32(dump.size()));
    output->send(event);
    event->release();
    // Exactly one message is expected: a dump split into several deliveries would fail even if all
    // its bytes came through.
    EXPECT_EQ(bytesOf(loopback.arrived(kSynth)), std::vector<Bytes>{dump});
    output->disconnectAll();
    output->release();
}

TEST_F(PMidiOutSocketLoopback, OutputsSendThroughTheirEntryAndDisconnectAllLeavesNoDestination)
{
    auto* output = new SocketTestCountingOutput;
    EXPECT_GE(output->getRuntimeID(), 0);
    EXPECT_TRUE(output->isSubType("virtual"));
    EXPECT_TRUE(output->isType("midi"));
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In 2")));
    auto* event = new PMidiEvent(0xFA);
    // Both send() and sendEvent() must go through the virtual putEvent(). The count is 2 although
    // there are two destinations, because putEvent() is entered once per event and not once per
    // destination.
    output->send(event);
    output->sendEvent(event);
    EXPECT_EQ(output->entries, 2);
    // Only the first destination is looked at here; it gets each of the two events once.
    EXPECT_EQ(loopback.arrived(kSynth).size(), 2u);
    EXPECT_TRUE(output->disconnectAll());
    EXPECT_EQ(output->getDestinationCount(), 0);
    // Sending with no destination is allowed and reaches nobody, so the number of arrivals stays
    // at 2.
    output->send(event);
    EXPECT_EQ(loopback.arrived(kSynth).size(), 2u);
    event->release();
    output->release();
}

using PMidiSourceSocketLoopback = LoopbackTest;

TEST_F(PMidiSourceSocketLoopback, ADumpInPiecesBecomesOneEventAndAStrayStatusDropsIt)
{
    RecordingReceiver receiver;
    auto* input = new PMidiInput(nullptr, "In", 0, &receiver, 3);
    ASSERT_TRUE(input->connect(PMidiSystem::instance().findSource("Keys", "Port 1")));
    // The three pieces below joined together, with one start byte and one end byte.
    const Bytes whole = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xF0, 0x43, 0x10}, 10));
    ASSERT_TRUE(loopback.inject(kKeyboard, {0x4C, 0x00, 0x00}, 20));
    ASSERT_TRUE(loopback.inject(kKeyboard, {0x7E, 0x00, 0xF7}, 30));
    // Cut short by a note-on: the partial dump goes, the note stays, and its
    // status runs on into the next delivery; the stray end byte stops it.
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xF0, 0x43, 0x10}, 40));
    ASSERT_TRUE(loopback.inject(kKeyboard, {0x90, 60, 100}, 50));
    ASSERT_TRUE(loopback.inject(kKeyboard, {62, 100}, 60));
    // 0x7E is data and opens another note under the running status 0x90, but 0xF7 arrives before
    // its second byte and cancels both. The bytes 64 and 100 then have no status to belong to, so
    // this delivery yields no event.
    ASSERT_TRUE(loopback.inject(kKeyboard, {0x7E, 0xF7, 64, 100}, 70));
    // Moves the clock past the last injected stamp, 70 ns, before the test waits for the input.
    loopback.setTime(100);
    ASSERT_TRUE(loopback.waitForInput());
    const auto got = receiver.take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, whole);
    // The joined dump takes the stamp of the piece that completes it: 30 ns, not the 10 ns at
    // which it began.
    EXPECT_EQ(got[0].time, 30e-9);
    for (const auto& one : got)
        EXPECT_NE(one.flags & PMidiEvent::kImmediate, 0u); // live input
    EXPECT_EQ(got[1].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(got[2].bytes, (Bytes{0x90, 62, 100}));
    EXPECT_EQ(got[2].time, 60e-9);
    input->disconnectAll();
    input->release();
}

TEST_F(PMidiSourceSocketLoopback, SocketsCarryTheEndpointsKindAndIdentity)
{
    PMidiSourcePort* source = PMidiSystem::instance().findSource("Keys", "Port 1");
    PMidiOutSocket* destination = PMidiSystem::instance().findOutSocket("Synth", "In");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    EXPECT_TRUE(source->isSubType("system"));
    EXPECT_TRUE(destination->isSubType("system"));
    Veltraxon::FUID sourceID;
    Veltraxon::FUID destinationID;
    ASSERT_TRUE(source->getUID(sourceID));
    ASSERT_TRUE(destination->getUID(destinationID));
    EXPECT_FALSE(sourceID == destinationID);
    // The source's ID can be worked out again from its device and port names. The 16 bytes are
    // copied one by one because TUID holds them as char.
    Veltraxon::TUID expected;
    const auto id = Platform::Midi::makeEndpointID("Keys", "Port 1", true);
    for (std::size_t i = 0; i < 16; ++i)
        expected[i] = static_cast<char>(id[i]);
    EXPECT_TRUE(sourceID == expected);

    // The interface of the device name holds both kinds of socket, each with
    // a port node of 16 channel nodes.
    PMidiInterface* synth = PMidiSystem::instance().findInterface("Synth");
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(destination->getOwner(), synth);
    // Only a lower bound, since the device can have further ports, such as the "In 2" used above.
    ASSERT_GE(synth->countChildren(), 1);
    auto* node = static_cast<PMidiPortNode*>(synth->getChild(0));
    ASSERT_TRUE(node->isA("PMidiPortNode"));
    EXPECT_TRUE(node->isActive());
    EXPECT_EQ(node->getSocket(), destination);
    ASSERT_EQ(node->countChildren(), 16);
    // Channels count from 0, so the last of the 16 nodes is channel 15.
    EXPECT_EQ(static_cast<PMidiChannelNode*>(node->getChild(15))->getChannel(), 15);
}

// ---------------------------------------------------------------------------
// Hot plug

namespace
{

// Turns registering on for one scope. The destructor also runs when an ASSERT leaves the test
// early, so the shared system never keeps the setting.
class SocketTestRegistering
{
public:
    SocketTestRegistering() { PMidiSystem::instance().setRegistering(true); }
    ~SocketTestRegistering() { PMidiSystem::instance().setRegistering(false); }
};

int32 socketTestRegisteredOf(const char8* id)
{
    return PPortRegistry::instance()->findPort(id) ? 1 : 0;
}

// Counts the detections it is asked for instead of running them.
class SocketTestStudio : public PStudio
{
public:
    // Returning true marks the message as taken. Everything else still goes to PStudio, whose
    // normal handling of port changes is what leads to the detection being posted.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("DetectDevices")) return PStudio::notify(message);
        ++detections;
        return true;
    }
    int32 detections = 0;
};

// A few idle cycles: the notice comes through the messenger, the registry's
// change notice is deferred to the idle cycle, and the studio posts again.
void socketTestDeliver(FMessenger& messenger)
{
    for (int i = 0; i < 3; ++i)
    {
        // Messages are delivered on both sides of idle(), so one that the idle cycle posts is
        // handed on in the same round.
        messenger.deliverMessages();
        UController::instance().idle();
        messenger.deliverMessages();
    }
}

} // namespace

using PMidiSystemHotPlug = LoopbackTest;

TEST_F(PMidiSystemHotPlug, ANewSourceRegistersOneSocketAndItsRemovalUnregistersIt)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    auto* studio = new SocketTestStudio;
    ASSERT_TRUE(studio->startDevices());
    SocketTestRegistering registering;
    // Endpoints that exist already are registered and their notices drained first. Only then are
    // the detections zeroed and the ports counted, so the numbers below come from the Drums
    // endpoint alone.
    PMidiSystem::instance().synchronize();
    socketTestDeliver(*messenger);
    studio->detections = 0;
    const int32 before = PPortRegistry::instance()->getPortCount();

    const Platform::Midi::Endpoint drums{"Drums", "Pads"};
    loopback.addSource(drums);
    // Nothing changes until the messenger hands the notice on.
    EXPECT_EQ(socketTestRegisteredOf("I|Drums|Pads"), 0);
    socketTestDeliver(*messenger);
    EXPECT_EQ(PPortRegistry::instance()->getPortCount(), before + 1);
    EXPECT_EQ(socketTestRegisteredOf("I|Drums|Pads"), 1);
    // Its interface is a device of the studio while it has a socket.
    PMidiInterface* drumsInterface = PMidiSystem::instance().findInterface("Drums");
    ASSERT_NE(drumsInterface, nullptr);
    EXPECT_EQ(studio->lookupDevice("Drums"), drumsInterface);
    // The studio was told once and detected devices from the event loop.
    EXPECT_EQ(studio->detections, 1);

    // A rename keeps the socket and its identity.
    PMidiSourcePort* socket = PMidiSystem::instance().findSource("Drums", "Pads");
    ASSERT_NE(socket, nullptr);
    Veltraxon::FUID idBefore;
    ASSERT_TRUE(socket->getUID(idBefore));
    // The socket is renamed in place: the lookup under the new name must return the same pointer,
    // the port count stays at before + 1, and no second detection runs.
    ASSERT_TRUE(loopback.renameSource(drums, "Pads 2"));
    socketTestDeliver(*messenger);
    EXPECT_EQ(PMidiSystem::instance().findSource("Drums", "Pads 2"), socket);
    Veltraxon::FUID idAfter;
    ASSERT_TRUE(socket->getUID(idAfter));
    EXPECT_TRUE(idBefore == idAfter);
    EXPECT_EQ(PPortRegistry::instance()->getPortCount(), before + 1);
    EXPECT_EQ(studio->detections, 1);

    // The endpoint has to be named as it is called since the rename.
    loopback.removeSource({"Drums", "Pads 2"});
    socketTestDeliver(*messenger);
    EXPECT_EQ(PPortRegistry::instance()->getPortCount(), before);
    EXPECT_EQ(PMidiSystem::instance().findSource("Drums", "Pads 2"), nullptr);
    EXPECT_EQ(studio->detections, 2);
    // The Drums interface goes together with its only socket, and the studio no longer finds it as
    // a device either.
    EXPECT_EQ(PMidiSystem::instance().findInterface("Drums"), nullptr);
    EXPECT_EQ(studio->lookupDevice("Drums"), nullptr);
    studio->stopDevices();
    studio->releaseRef();
}

// ---------------------------------------------------------------------------
// Merged input, thru

using PMergedMidiInputLoopback = LoopbackTest;

TEST_F(PMergedMidiInputLoopback, EveryInputReachesEveryReceiverAndInjectedEventsStayInside)
{
    const Platform::Midi::Endpoint pads{"Drums", "Pads"};
    loopback.addSource(pads);
    auto* merged = new PMergedMidiInput;
    PMidiSystem::instance().setMergedInput(merged);
    EXPECT_TRUE(merged->getOutput()->isSubType("merged"));
    EXPECT_EQ(merged->getOutputPort(0), merged->getOutput());
    RecordingReceiver first;
    RecordingReceiver second;
    auto* one = new PMidiInput(nullptr, "One", 0, &first, 1);
    auto* two = new PMidiInput(nullptr, "Two", 0, &second, 2);
    first.answer = 0; // lets the second have it too
    ASSERT_TRUE(one->connect(merged->getOutput()));
    ASSERT_TRUE(two->connect(merged->getOutput()));
    // Sources that come later are merged as well.
    EXPECT_NE(PMidiSystem::instance().findSource("Drums", "Pads"), nullptr);

    ASSERT_TRUE(loopback.inject(kKeyboard, {0x90, 60, 100}, 0));
    ASSERT_TRUE(loopback.inject(pads, {0x99, 36, 90}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    for (RecordingReceiver* receiver : {&first, &second})
    {
        // take() does not empty the recording, so these two events are counted again further down.
        const auto got = receiver->take();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].bytes, (Bytes{0x90, 60, 100}));
        EXPECT_EQ(got[1].bytes, (Bytes{0x99, 36, 90}));
    }

    // A listener of the system input itself does not hear injected events.
    RecordingReceiver direct;
    auto* keys = new PMidiInput(nullptr, "Direct", 0, &direct, 0);
    ASSERT_TRUE(keys->connect(PMidiSystem::instance().findSource("Keys", "Port 1")));
    auto* played = new PMidiEvent(0x90, 64, 80);
    // The event enters at the merged input and not at a system source. Both merged listeners go
    // from 2 to 3 events, while the input connected directly to the keyboard source stays empty
    // and nothing goes out to the synth.
    merged->inject(played);
    played->release();
    EXPECT_EQ(first.take().size(), 3u);
    EXPECT_EQ(second.take().size(), 3u);
    EXPECT_TRUE(direct.take().empty());
    EXPECT_TRUE(loopback.arrived(kSynth).empty());

    // The inputs point to receivers on this stack, so they are disconnected and released before
    // the test returns. The system lets go of the merged input before its ports are disconnected
    // and it is released.
    keys->disconnectAll();
    one->disconnectAll();
    two->disconnectAll();
    PMidiSystem::instance().setMergedInput(nullptr);
    merged->disconnectAllPorts();
    merged->release();
    keys->release();
    one->release();
    two->release();
}

TEST_F(PMergedMidiInputLoopback, ThruLinksAnInterfacesInputToItsOutSocketAndBack)
{
    // One device with an input and an output, as a USB interface has.
    const Platform::Midi::Endpoint in{"Box", "MIDI 1"};
    const Platform::Midi::Endpoint out{"Box", "MIDI 1 Out"};
    loopback.addSource(in);
    loopback.addDestination(out);
    // No messenger round has run since the endpoints were added, yet a lookup by name must already
    // find their sockets.
    PMidiOutSocket* socket = PMidiSystem::instance().findOutSocket("Box", "MIDI 1 Out");
    ASSERT_NE(PMidiSystem::instance().findSource("Box", "MIDI 1"), nullptr);
    ASSERT_NE(socket, nullptr);
    PMidiInterface* box = PMidiSystem::instance().findInterface("Box");
    ASSERT_NE(box, nullptr);

    FMessage connect("ConnectMidiThru");
    // The attribute is called "Input", but it carries the out socket that the interface's incoming
    // events are to be sent to.
    connect.setObject("Input", socket, 0);
    EXPECT_TRUE(box->notify(connect));
    ASSERT_TRUE(loopback.inject(in, {0x90, 60, 100}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    EXPECT_EQ(bytesOf(loopback.arrived(out)), (std::vector<Bytes>{{0x90, 60, 100}}));
    // The link counts as an output of the socket, so this number tells whether thru is on.
    EXPECT_EQ(socket->countOutputs(), 1);

    FMessage disconnect("DisconnectMidiThru");
    disconnect.setObject("Input", socket, 0);
    EXPECT_TRUE(box->notify(disconnect));
    EXPECT_EQ(socket->countOutputs(), 0);
    ASSERT_TRUE(loopback.inject(in, {0x80, 60, 0}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    // The arrivals were not cleared, so the one message is still the earlier note-on; the note-off
    // injected after the disconnect did not pass.
    EXPECT_EQ(loopback.arrived(out).size(), 1u);

    // Only a socket of this interface is linked.
    FMessage other("ConnectMidiThru");
    other.setObject("Input", PMidiSystem::instance().findOutSocket("Synth", "In"), 0);
    EXPECT_FALSE(box->notify(other));
    // A message without a socket is refused in the same way as one carrying another interface's
    // socket.
    FMessage none("ConnectMidiThru");
    EXPECT_FALSE(box->notify(none));
}

TEST_F(PMergedMidiInputLoopback, AnInstrumentKnowsTheInterfaceItsOutputSendsTo)
{
    auto* instrument = new PMidiInstrument("Test Synth");
    EXPECT_EQ(instrument->getInterface(), nullptr);
    auto* output = static_cast<PMidiOutput*>(instrument->getOutputPort(0));
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    // The interface follows from the output's destination: null while there is none, Synth once
    // the output sends to it.
    EXPECT_EQ(instrument->getInterface(), PMidiSystem::instance().findInterface("Synth"));
    output->disconnectAll();
    instrument->release();
}

namespace
{

class SocketTestDevice : public PMidiDevice
{
public:
    // The input reports to a receiver that lives inside the device. The 5 comes back as the
    // context of each recorded event, which shows through which input it came.
    SocketTestDevice() : PMidiDevice("Socket Test Device")
    {
        input = new PMidiInput(this, "In", 0, &receiver, 5);
        addInputPort(input, false);
    }
    // The default pool is shared and outlives the device, so the defaults under this name are
    // removed to keep them from a later device of the same name.
    ~SocketTestDevice() override { FDefaultPool::instance()->removeDefaults("Socket Test Device"); }

    RecordingReceiver receiver;
    PMidiInput* input;
};

} // namespace

TEST_F(PMidiSystemHotPlug, AMissingStoredPortIsStoodInForByItsAliasUntilItComes)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    PPortRegistry* registry = PPortRegistry::instance();
    SocketTestRegistering registering;
    // The studio was saved while the device listened to the pads.
    auto* descriptor = new PPortDescriptor;
    // Direction, device and port, separated by bars. It has to match the device and port stored in
    // the settings below, or the alias would not be found in the real port's place.
    descriptor->id.assign("I|Drums|Pads");
    descriptor->type.assign("midi");
    PAliasPort* alias = registry->createAliasPort(descriptor);
    // Given back before the ASSERT, so that a failure there does not leak the descriptor.
    descriptor->releaseRef();
    ASSERT_NE(alias, nullptr);

    auto* device = new SocketTestDevice;
    PDeviceSettings::setText(*device, PMidiDevice::kInputDevice, "Drums");
    PDeviceSettings::setText(*device, PMidiDevice::kInputPort, "Pads");
    // The settings name a port that is not present, so activation connects the input to the alias
    // instead of leaving it unconnected.
    ASSERT_TRUE(device->activatePorts());
    ASSERT_EQ(device->input->getConnectionCount(), 1);
    EXPECT_EQ(device->input->getConnection(0), static_cast<PPort*>(alias));

    // The pads come: their socket takes the alias's connection over.
    const Platform::Midi::Endpoint pads{"Drums", "Pads"};
    loopback.addSource(pads);
    socketTestDeliver(*messenger);
    PMidiSourcePort* socket = PMidiSystem::instance().findSource("Drums", "Pads");
    ASSERT_NE(socket, nullptr);
    // The device was not activated again; its connection was moved from the alias to the socket
    // during the messenger rounds.
    EXPECT_TRUE(device->input->isConnectedTo(socket));
    EXPECT_EQ(registry->findAliasPort(PPortID("I|Drums|Pads")), nullptr);
    ASSERT_TRUE(loopback.inject(pads, {0x99, 36, 100}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    ASSERT_EQ(device->receiver.take().size(), 1u);
    EXPECT_EQ(device->receiver.take()[0].context, 5);

    EXPECT_TRUE(device->deactivatePorts());
    EXPECT_EQ(device->input->getConnectionCount(), 0);
    device->release();
    // Hands on what is still queued while registering is on, since that ends with this scope.
    socketTestDeliver(*messenger);
}
