/*
 * Checks how PMidiOutput hands events to its connections, directly, through the posting queue and
 * out to a loopback MIDI backend. The direct and queued tests connect sinks that record what
 * reaches them and whose answer decides whether the next connection is tried. The loopback tests
 * move a clock by hand and compare the bytes that are pending with those that have arrived. The
 * sender and the clock time converter are shared by all outputs, so a test that stops the one or
 * sets the other puts it back before it ends.
 */
#include "base/threads/fthreadstop.h"
#include "miditesting.h"

#include "midi/pmidievent.h"
#include "midi/pmidiport.h"

#include <gtest/gtest.h>

#include <string>

using namespace MidiTesting;
using Bytes = std::vector<uint8>;

namespace
{

// An input port of the program that answers as told and counts its calls.
class PortTestSink : public PInput
{
public:
    PortTestSink(int32 answer, bool runningTime = false)
        : PInput(nullptr, "Sink"), answer(answer), runningTime(runningTime)
    {
    }
    bool takesRunningTime() override { return runningTime; }
    // Keeps only the latest time and flags, copied out while the event is at hand. The cast relies
    // on the tests sending nothing but PMidiEvent objects.
    int32 receive(void* data) override
    {
        ++calls;
        lastTime = static_cast<PMidiEvent*>(data)->getTime();
        lastFlags = static_cast<PMidiEvent*>(data)->getFlags();
        return answer;
    }
    // 2 consumes the event and ends the round; 0 and 1 let it go on to the next connection.
    int32 answer;
    bool runningTime;
    int32 calls = 0;
    double lastTime = 0.0;
    uint32 lastFlags = 0;
};

std::string portTestText(const PPortID& id)
{
    Veltraxon::String text(id);
    text.toMultiByte();
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    return text.text8() ? text.text8() : "";
}

// The offset is large enough to tell a converted time from an untouched one: 2.0 arrives as 102.0.
double portTestAddHundred(double time)
{
    return time + 100.0;
}

} // namespace

TEST(PMidiOutput, SendsToEachConnectionInOrderUntilOneConsumes)
{
    struct Case
    {
        const char* name;
        std::vector<int32> answers;
        // Expected calls per sink. With the answers 1, 2, 0 the first sink passes the event on,
        // the second consumes it and the third is never called, which gives 1, 1, 0.
        std::vector<int32> calls;
    };
    const Case cases[] = {
        {"nobody consumes", {0, 1, 0}, {1, 1, 1}},
        {"the second consumes", {1, 2, 0}, {1, 1, 0}},
        {"the first consumes", {2, 2, 1}, {1, 0, 0}},
        {"no connection", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* output = new PMidiOutput(nullptr, "Out");
        std::vector<PortTestSink*> sinks;
        for (int32 answer : c.answers)
        {
            sinks.push_back(new PortTestSink(answer));
            ASSERT_TRUE(output->connect(sinks.back()));
        }
        EXPECT_EQ(output->getDestinationCount(), int32(c.answers.size()));
        auto* event = new PMidiEvent(0x90, 60, 100);
        output->send(event);
        event->release();
        for (std::size_t i = 0; i < sinks.size(); ++i)
            EXPECT_EQ(sinks[i]->calls, c.calls[i]) << i;
        // Cut the connections before the sinks are released, so that the output is not left
        // pointing at a sink that may be gone.
        output->disconnectAll();
        for (PortTestSink* sink : sinks)
            sink->release();
        output->release();
    }
}

// The end of the process's threads stops the sender as the application's
// shut-down does, before static destruction takes what it delivers to.
TEST(PMidiOutput, TheEndOfTheProcesssThreadsStopsTheSender)
{
    auto* output = new PMidiOutput(nullptr, "Out");
    auto* sink = new PortTestSink(2);
    ASSERT_TRUE(output->connect(sink));
    auto* event = new PMidiEvent(0x90, 60, 100);
    ASSERT_TRUE(output->sendNonBlocking(event));
    FThreadStop::runAll();
    EXPECT_EQ(sink->calls, 1) << "what was posted before the end went out";
    // Posting still succeeds with no sender running: the event stays in the queue, which is why
    // the bounded wait that follows has to come back false.
    ASSERT_TRUE(output->sendNonBlocking(event));
    EXPECT_FALSE(PMidiOutput::waitForPosted(50)) << "the sender still runs";
    // Creating an output starts the sender again, and it takes up what was left in the queue, even
    // though that was posted through the other output.
    auto* next = new PMidiOutput(nullptr, "Next");
    // Wait before reading the count: the sink is called on the sender's side, not by this test.
    EXPECT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(sink->calls, 2);
    next->release();
    event->release();
    output->disconnectAll();
    sink->release();
    output->release();
}

TEST(PMidiOutput, StoppingTheSenderPutsOutWhatWasPostedAndTheNextOutputStartsItAgain)
{
    auto* output = new PMidiOutput(nullptr, "Out");
    auto* sink = new PortTestSink(2);
    ASSERT_TRUE(output->connect(sink));
    auto* event = new PMidiEvent(0x90, 60, 100);
    ASSERT_TRUE(output->sendNonBlocking(event));
    PMidiOutput::stopSender();
    // Read without waitForPosted, since stopSender may return only once the queue has been put
    // out.
    EXPECT_EQ(sink->calls, 1) << "what was posted before the stop went out";

    // Stopped, the queue still takes what an audio thread posts; it waits.
    ASSERT_TRUE(output->sendNonBlocking(event));
    EXPECT_FALSE(PMidiOutput::waitForPosted(50));
    EXPECT_EQ(sink->calls, 1);
    auto* next = new PMidiOutput(nullptr, "Next");
    EXPECT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(sink->calls, 2);

    event->release();
    next->release();
    output->disconnectAll();
    sink->release();
    output->release();
}

TEST(PMidiOutput, TurnsARunningTimeIntoClockTimeBeforeSending)
{
    PEvent::setClockTimeConverter(portTestAddHundred);
    auto* output = new PMidiOutput(nullptr, "Out");
    auto* sink = new PortTestSink(1);
    output->connect(sink);

    auto* running = new PMidiEvent(0xF1, 0x10, 0);
    running->setTime(2.0);
    running->setFlags(PEvent::kRunningTime);
    output->send(running);
    EXPECT_EQ(sink->lastTime, 102.0);
    // The flag has to go along with the conversion; a receiver that still saw it would take 102.0
    // for a running time.
    EXPECT_FALSE(sink->lastFlags & PEvent::kRunningTime);

    // A quarter frame stamped in clock time (bit 11 clear) keeps its time.
    auto* stamped = new PMidiEvent(0xF1, 0x20, 0);
    stamped->setTime(3.0);
    output->send(stamped);
    EXPECT_EQ(sink->lastTime, 3.0);
    // The converter is static and would otherwise shift the times of tests that run later in this
    // process.
    PEvent::setClockTimeConverter(nullptr);

    running->release();
    stamped->release();
    output->disconnectAll();
    sink->release();
    output->release();
}

// A port that places events by transport time itself (a plug-in's MIDI
// input) gets the running time; the ports beside it on the same output the
// clock time, whichever comes first.
TEST(PMidiOutput, APortThatTakesRunningTimeGetsTheEventAsItIsTheOthersClockTime)
{
    PEvent::setClockTimeConverter(portTestAddHundred);
    auto* output = new PMidiOutput(nullptr, "Out");
    // One clock time sink stands on each side of the running time sink, so a conversion made for
    // one connection shows up if it leaks into the next. All answer 1, so none ends the round
    // early.
    auto* clocked = new PortTestSink(1);
    auto* running = new PortTestSink(1, true);
    auto* clockedAfter = new PortTestSink(1);
    for (PortTestSink* sink : {clocked, running, clockedAfter})
        ASSERT_TRUE(output->connect(sink));

    auto* note = new PMidiEvent(0x90, 60, 100);
    note->setTime(2.0);
    note->setFlags(PEvent::kMidiEvent | PEvent::kRunningTime);
    output->send(note);
    EXPECT_EQ(clocked->lastTime, 102.0);
    EXPECT_EQ(running->lastTime, 2.0);
    EXPECT_TRUE(running->lastFlags & PEvent::kRunningTime);
    EXPECT_EQ(clockedAfter->lastTime, 102.0);
    EXPECT_FALSE(clockedAfter->lastFlags & PEvent::kRunningTime);
    // The conversion must not touch the event passed in, or the running time sink and the caller
    // would see 102.0.
    EXPECT_EQ(note->getTime(), 2.0) << "the sender's event changed";

    // An event in clock time already reaches every port as it is.
    auto* stamped = new PMidiEvent(0x90, 61, 100);
    stamped->setTime(3.0);
    stamped->setFlags(PEvent::kMidiEvent);
    output->send(stamped);
    EXPECT_EQ(running->lastTime, 3.0);
    EXPECT_EQ(clocked->lastTime, 3.0);
    PEvent::setClockTimeConverter(nullptr);

    note->release();
    stamped->release();
    output->disconnectAll();
    for (PortTestSink* sink : {clocked, running, clockedAfter})
        sink->release();
    output->release();
}

using PMidiOutputLoopback = LoopbackTest;

TEST_F(PMidiOutputLoopback, SchedulesEventsAtTheirClockTimeAndNotesEndWithANoteOff)
{
    auto* output = new PMidiOutput(nullptr, "Out");
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    EXPECT_EQ(loopback.countOpenDestinations(kSynth), 0); // opened on first use

    auto* click = new PMidiEvent(0x99, 76, 100);
    click->setFlags(PMidiEvent::kImmediate);
    click->setTime(2.0);
    // An end time makes the output add a note off of its own: 0x99 at 2.0 is followed by 0x89 for
    // the same key at 2.125, with velocity 0x40.
    click->setEnd(2.125);
    auto* quarter = new PMidiEvent(0xF1, 0x72, 0);
    quarter->setTime(1.5);
    const uint8 sysexBytes[] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0xF7};
    auto* full = new PMidiEvent(sysexBytes, 0, int32(sizeof sysexBytes));
    full->setTime(1.0);
    auto* now = new PMidiEvent(0xB0, 7, 100); // time -1: at once
    // Sent out of time order on purpose: the click at 2.0 goes first and the sysex at 1.0 third,
    // yet the pending list below is sorted by due time.
    for (PMidiEvent* event : {click, quarter, full, now})
    {
        output->send(event);
        event->release();
    }
    EXPECT_EQ(loopback.countOpenDestinations(kSynth), 1);

    const auto pending = loopback.pending(kSynth);
    // Three timed events make four messages, as the click counts twice. The event without a time
    // is not among them; it has already arrived.
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(bytesOf(pending), (std::vector<Bytes>{Bytes(std::begin(sysexBytes), std::end(sysexBytes)),
                                                    {0xF1, 0x72},
                                                    {0x99, 76, 100},
                                                    {0x89, 76, 0x40}}));
    // Seconds become nanoseconds. The times used are exact in binary, so they can be compared for
    // equality.
    EXPECT_EQ(pending[0].dueNanoseconds, 1000000000);
    EXPECT_EQ(pending[1].dueNanoseconds, 1500000000);
    EXPECT_EQ(pending[2].dueNanoseconds, 2000000000);
    EXPECT_EQ(pending[3].dueNanoseconds, 2125000000);
    EXPECT_EQ(bytesOf(loopback.arrived(kSynth)), (std::vector<Bytes>{{0xB0, 7, 100}}));

    // A message due exactly now counts as arrived: the immediate one, the sysex, the quarter frame
    // and the note on make four. The note off waits for 2.125.
    loopback.setTime(2000000000);
    EXPECT_EQ(loopback.arrived(kSynth).size(), 4u);
    for (const auto& message : loopback.arrived(kSynth))
        EXPECT_GE(message.arrivalNanoseconds, message.dueNanoseconds);
    loopback.setTime(2125000000);
    EXPECT_EQ(loopback.arrived(kSynth).size(), 5u);
    EXPECT_TRUE(loopback.arrived(kSynth2).empty());
    output->disconnectAll();
    output->release();
}

TEST_F(PMidiOutputLoopback, AddsDestinationsByIdentityAndNamesThemBack)
{
    auto* output = new PMidiOutput(nullptr, "Out");
    struct Case
    {
        const char* id;
        bool added;
    };
    // The rows run in order against one output, so the third is refused only because the first has
    // already added that port.
    const Case cases[] = {
        {"O|Synth|In", true},     {"O|Synth|In 2", true}, {"O|Synth|In", false}, // already there
        {"I|Keys|Port 1", false},                                                // a source takes nothing
        {"O|Synth|Out", false},   {"O|Nobody|In", false}, {"", false},           {"X|Synth|In", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output->addDestination(PPortID(c.id)), c.added) << c.id;
    // Refused rows leave no entry behind, and the index follows the order of adding. An index
    // outside the list, on either side, gives an empty identity.
    ASSERT_EQ(output->getDestinationCount(), 2);
    EXPECT_EQ(portTestText(output->getDestination(0)), "O|Synth|In");
    EXPECT_EQ(portTestText(output->getDestination(1)), "O|Synth|In 2");
    EXPECT_TRUE(output->getDestination(2).isEmpty());
    EXPECT_TRUE(output->getDestination(-1).isEmpty());

    auto* event = new PMidiEvent(0xFA);
    output->send(event);
    event->release();
    // Both ports get the event, so a hardware destination does not consume it.
    EXPECT_EQ(loopback.arrived(kSynth).size(), 1u);
    EXPECT_EQ(loopback.arrived(kSynth2).size(), 1u);
    output->disconnectAll();
    output->release();
}

TEST_F(PMidiOutputLoopback, AChangeOfBackendSendsToTheNewOneAndLeavesTheOldHandlesAlone)
{
    auto* output = new PMidiOutput(nullptr, "Out");
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    auto* event = new PMidiEvent(0xFA);
    output->send(event);
    {
        Platform::Midi::LoopbackMidi other(0);
        other.addDestination(kSynth);
        // From here to the closing brace the new backend is in force. It already has an endpoint
        // of the same name, so the output, connected under the old backend, can still deliver.
        Platform::Midi::ScopedBackend otherScope(other);
        output->send(event);
        EXPECT_EQ(other.arrived(kSynth).size(), 1u);
        // The system follows: a new port stands for the endpoint now.
        PMidiOutSocket* now = PMidiSystem::instance().findDestination("Synth", "In");
        ASSERT_NE(now, nullptr);
        // The output's connection belonged to the old port object, so it is gone and not carried
        // over to the new one, even though both bear the same name.
        EXPECT_FALSE(output->isConnectedTo(now));
        EXPECT_EQ(output->getDestinationCount(), 0);
        // Done while the second backend still exists, so the system keeps no ports that belong to
        // it once the block ends.
        PMidiSystem::instance().reset();
    }
    // Still one: the second send went to the new backend alone.
    EXPECT_EQ(loopback.arrived(kSynth).size(), 1u);
    event->release();
    output->release();
}
