/*
 * Exercises the loopback MIDI backend on a clock the tests move by hand, then the ALSA backend as
 * far as the machine allows. Output goes in through send, waits in pending and shows up in arrived
 * once the clock reaches its due time. Input comes from inject, a cable or a virtual source and
 * reaches a handler on another thread. The loopback input tests therefore set the clock, call
 * waitForInput and only then read the recorder.
 */
#include "platform/midi/alsamidi.h"
#include "platform/midi/loopbackmidi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using Platform::Midi::Backend;
using Platform::Midi::Endpoint;
using Platform::Midi::LoopbackMidi;
using Bytes = std::vector<std::uint8_t>;

namespace
{

const Endpoint kKeys{"Keys", "Port 1"};
const Endpoint kSynth{"Synth", "In"};
// Shares its device name with kSynth and differs in the port alone, so a lookup by device name
// only would mix the two up.
const Endpoint kOtherSynth{"Synth", "In 2"};

// Records what a source delivers, and on which thread.
class LoopbackRecorder : public Platform::Midi::InputHandler
{
public:
    struct Received
    {
        Bytes bytes;
        // The time handed over with the message; the tests compare it with the time given to
        // inject or send.
        std::int64_t stamp;
        // Taken inside the callback, so a test can tell the delivering thread from its own.
        std::thread::id thread;
    };

    void midiReceived(const std::uint8_t* bytes, std::size_t length, std::int64_t stamp) override
    {
        // The callback runs on the delivering thread while the test thread may be in take, so both
        // hold the lock.
        std::lock_guard<std::mutex> guard(lock);
        // Copies the bytes, so nothing here depends on the pointer after the call returns.
        received.push_back({Bytes(bytes, bytes + length), stamp, std::this_thread::get_id()});
    }

    // Returns a copy and leaves the list as it is, so counts add up over a test: two messages,
    // then one more, read as three.
    std::vector<Received> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

private:
    std::mutex lock;
    std::vector<Received> received;
};

// Strips the times, so that one comparison checks both the contents and the order of the messages.
std::vector<Bytes> bytesOf(const std::vector<LoopbackMidi::Message>& messages)
{
    std::vector<Bytes> out;
    for (const auto& message : messages)
        out.push_back(message.bytes);
    return out;
}

} // namespace

TEST(LoopbackMidi, ListsTheScriptedEndpointsAndOpensOnlyThose)
{
    LoopbackMidi loopback;
    loopback.addSource(kKeys);
    loopback.addSource(kKeys); // once only
    loopback.addDestination(kSynth);
    ASSERT_EQ(loopback.sources().size(), 1u);
    EXPECT_EQ(loopback.sources()[0].device, "Keys");
    EXPECT_EQ(loopback.sources()[0].port, "Port 1");
    ASSERT_EQ(loopback.destinations().size(), 1u);

    LoopbackRecorder recorder;
    // Three refusals: a destination's name used as a source, a null handler, and a source's name
    // used as a destination.
    EXPECT_EQ(loopback.openSource(kSynth, &recorder), Backend::kNoHandle);
    EXPECT_EQ(loopback.openSource(kKeys, nullptr), Backend::kNoHandle);
    EXPECT_EQ(loopback.openDestination(kKeys), Backend::kNoHandle);
    const Backend::Handle source = loopback.openSource(kKeys, &recorder);
    const Backend::Handle destination = loopback.openDestination(kSynth);
    EXPECT_NE(source, Backend::kNoHandle);
    EXPECT_NE(destination, Backend::kNoHandle);
    EXPECT_EQ(loopback.countOpenSources(kKeys), 1);
    EXPECT_EQ(loopback.countOpenDestinations(kSynth), 1);
    loopback.closeSource(source);
    loopback.closeDestination(destination);
    EXPECT_EQ(loopback.countOpenSources(kKeys), 0);
    EXPECT_EQ(loopback.countOpenDestinations(kSynth), 0);
    const Bytes note{0x90, 60, 100};
    // The destination itself was not removed, so it is the closed handle that makes this send
    // fail.
    EXPECT_FALSE(loopback.send(destination, note.data(), note.size(), 0));
}

// Follows four messages for one destination through pending and arrived while the clock moves from
// 1000 to 2499 and then to 3000.
TEST(LoopbackMidi, OutputArrivesInDueOrderAndNotBeforeItsTime)
{
    LoopbackMidi loopback(1000);
    loopback.addDestination(kSynth);
    loopback.addDestination(kOtherSynth);
    const Backend::Handle synth = loopback.openDestination(kSynth);
    const Backend::Handle other = loopback.openDestination(kOtherSynth);
    struct Sent
    {
        Bytes bytes;
        std::int64_t due;
    };
    // Due times are deliberately out of order, and 3000 appears twice with different bytes, so
    // that both sorting and the order of equals can be seen.
    const Sent sent[] = {
        {{0xF1, 0x10}, 3000}, {{0x90, 60, 100}, 2000}, {{0xF1, 0x20}, 3000}, {{0x80, 60, 64}, 2500}};
    for (const Sent& s : sent)
        ASSERT_TRUE(loopback.send(synth, s.bytes.data(), s.bytes.size(), s.due));
    const Bytes past{0xFE};
    ASSERT_TRUE(loopback.send(other, past.data(), past.size(), 500)); // due before now: at once
    EXPECT_FALSE(loopback.send(synth, past.data(), 0, 500));          // nothing to send

    EXPECT_EQ(bytesOf(loopback.arrived(kOtherSynth)), std::vector<Bytes>{past});
    // The arrival is the clock's reading at the send, 1000, not the earlier due time of 500.
    EXPECT_EQ(loopback.arrived(kOtherSynth)[0].arrivalNanoseconds, 1000);
    EXPECT_TRUE(loopback.arrived(kSynth).empty());
    EXPECT_EQ(loopback.pending(kSynth).size(), 4u);

    // One short of 2500, so only the message due at 2000 may come out.
    loopback.setTime(2499);
    EXPECT_EQ(bytesOf(loopback.arrived(kSynth)), (std::vector<Bytes>{{0x90, 60, 100}}));
    loopback.setTime(100); // the clock never goes back
    EXPECT_EQ(loopback.now(), 2499);
    // 2499 + 501 = 3000, exactly the last due time: a message due at the current reading counts as
    // due.
    loopback.advance(501);
    const auto arrived = loopback.arrived(kSynth);
    // Equal due times keep their sending order.
    EXPECT_EQ(bytesOf(arrived),
              (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 64}, {0xF1, 0x10}, {0xF1, 0x20}}));
    for (const auto& message : arrived)
        EXPECT_GE(message.arrivalNanoseconds, message.dueNanoseconds);
    // Arrival is the reading the clock was set to, not the due time: the message due at 2000 came
    // out when the clock jumped to 2499.
    EXPECT_EQ(arrived[0].arrivalNanoseconds, 2499);
    EXPECT_EQ(arrived[3].arrivalNanoseconds, 3000);
    EXPECT_TRUE(loopback.pending(kSynth).empty());

    loopback.clearArrived();
    EXPECT_TRUE(loopback.arrived(kSynth).empty());
    // A destination that went takes nothing more.
    loopback.removeDestination(kSynth);
    // The handle was never closed; removing its destination is enough to make it refuse.
    EXPECT_FALSE(loopback.send(synth, past.data(), past.size(), 0));
}

// Opens the same source twice and injects three messages with their stamps out of order, to check
// order, thread and fan-out to both handles.
TEST(LoopbackMidi, InputIsDeliveredOnItsThreadOnceTheClockReachesItsStamp)
{
    LoopbackMidi loopback(0);
    loopback.addSource(kKeys);
    LoopbackRecorder recorder;
    LoopbackRecorder second;
    const Backend::Handle handle = loopback.openSource(kKeys, &recorder);
    const Backend::Handle secondHandle = loopback.openSource(kKeys, &second);
    EXPECT_FALSE(loopback.inject(kSynth, {0xF8}, 0)); // not a source
    EXPECT_FALSE(loopback.inject(kKeys, {}, 0));
    // The latest stamp goes in first. At 1000 it must stay behind while the two later injections,
    // which share a stamp, come out in the order they were injected.
    ASSERT_TRUE(loopback.inject(kKeys, {0xF1, 0x30}, 2000));
    ASSERT_TRUE(loopback.inject(kKeys, {0xF1, 0x10}, 1000));
    ASSERT_TRUE(loopback.inject(kKeys, {0xF1, 0x20}, 1000));

    // Returns true although three messages still wait for their stamps, so it waits for what is
    // due and not for an empty queue.
    ASSERT_TRUE(loopback.waitForInput());
    EXPECT_TRUE(recorder.take().empty()); // nothing due yet
    loopback.setTime(1000);
    ASSERT_TRUE(loopback.waitForInput());
    auto received = recorder.take();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, (Bytes{0xF1, 0x10}));
    EXPECT_EQ(received[1].bytes, (Bytes{0xF1, 0x20}));
    EXPECT_EQ(received[0].stamp, 1000);
    EXPECT_NE(received[0].thread, std::this_thread::get_id());
    EXPECT_EQ(second.take().size(), 2u); // every open handle of the source

    loopback.closeSource(secondHandle);
    // The clock jumps well past 2000, yet the message must still carry its own stamp of 2000. The
    // closed second handle stays at its two messages.
    loopback.setTime(5000);
    ASSERT_TRUE(loopback.waitForInput());
    received = recorder.take();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].stamp, 2000);
    EXPECT_EQ(second.take().size(), 2u);
    // The recorder is declared after the loopback and so is destroyed before it; closing first
    // keeps the source from holding a dead handler.
    loopback.closeSource(handle);
}

// Sends to the destination and expects the same bytes at the source wired to it, but not before
// they are due.
TEST(LoopbackMidi, ACableTurnsArrivingOutputIntoInput)
{
    LoopbackMidi loopback(0);
    loopback.addSource(kKeys);
    loopback.addDestination(kSynth);
    loopback.connectCable(kSynth, kKeys);
    LoopbackRecorder recorder;
    const Backend::Handle input = loopback.openSource(kKeys, &recorder);
    const Backend::Handle output = loopback.openDestination(kSynth);
    const Bytes quarter{0xF1, 0x42};
    ASSERT_TRUE(loopback.send(output, quarter.data(), quarter.size(), 700));
    ASSERT_TRUE(loopback.waitForInput());
    EXPECT_TRUE(recorder.take().empty());
    // Overshoots the due time of 700 on purpose, so the stamp checked below can be told apart from
    // the clock's reading.
    loopback.setTime(900);
    ASSERT_TRUE(loopback.waitForInput());
    const auto received = recorder.take();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, quarter);
    EXPECT_EQ(received[0].stamp, 700); // stamped with its due time
    loopback.closeSource(input);
    loopback.closeDestination(output);
}

// A handler that is slow to finish: closing its source must wait for it.
class LoopbackSlowHandler : public Platform::Midi::InputHandler
{
public:
    // Reports that it was entered, spins until the test releases it, and sets finished as its last
    // act. Seeing finished true therefore means the callback had done all its work.
    void midiReceived(const std::uint8_t*, std::size_t, std::int64_t) override
    {
        entered = true;
        while (!release.load())
            std::this_thread::yield();
        finished = true;
    }

    // The flags are atomic because the delivering thread, the closing thread and the test thread
    // share them without a lock.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

// Holds a delivery inside the handler, closes the source from a second thread, and checks that the
// close returns only after the handler is done.
TEST(LoopbackMidi, ClosingASourceWaitsForTheDeliveryInFlight)
{
    LoopbackMidi loopback(0);
    loopback.addSource(kKeys);
    LoopbackSlowHandler handler;
    const Backend::Handle handle = loopback.openSource(kKeys, &handler);
    ASSERT_TRUE(loopback.inject(kKeys, {0xF8}, 0));
    // The close must start while the callback is running; if it came earlier there might be no
    // delivery to wait for and the test would prove nothing.
    while (!handler.entered.load())
        std::this_thread::yield();
    std::atomic<bool> closed{false};
    std::atomic<bool> finishedWhenClosed{false};
    std::thread closer(
        [&]
        {
            loopback.closeSource(handle);
            // Read directly after closeSource returns and before closed is set, so it records
            // whether the handler was done at that moment.
            finishedWhenClosed = handler.finished.load();
            closed = true;
        });
    // Give a closer that does not wait the chance to return early.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // Ends early only if the close returned too soon; a passing run spends the full 100
    // milliseconds here.
    while (!closed.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    // An expectation and not an assertion: leaving the test here would destroy a thread not yet
    // joined, which ends the program.
    EXPECT_FALSE(closed.load());
    // Must come before the join. The closer waits for the handler and the handler waits for this
    // flag, so the other order would hang.
    handler.release = true;
    closer.join();
    EXPECT_TRUE(finishedWhenClosed.load());
}

// Nests two scopes and checks that each one, when it ends, brings back the backend that was
// current before it.
TEST(MidiBackend, AnInstalledBackendIsCurrentForItsScope)
{
    const std::uint64_t before = Platform::Midi::backendGeneration();
    Backend* system = &Platform::Midi::currentBackend();
    {
        LoopbackMidi loopback;
        // Declared after the loopback, so it is destroyed first and the earlier backend is current
        // again before the loopback goes away.
        Platform::Midi::ScopedBackend scope(loopback);
        EXPECT_EQ(&Platform::Midi::currentBackend(), &loopback);
        EXPECT_GT(Platform::Midi::backendGeneration(), before);
        {
            LoopbackMidi inner;
            Platform::Midi::ScopedBackend innerScope(inner);
            EXPECT_EQ(&Platform::Midi::currentBackend(), &inner);
        }
        // Ending the inner scope leads back to the outer loopback, not straight to the system
        // backend.
        EXPECT_EQ(&Platform::Midi::currentBackend(), &loopback);
    }
    EXPECT_EQ(&Platform::Midi::currentBackend(), system);
}

// Runs only where no sequencer exists, and expects the backend to be created all the same, with
// empty lists and refused opens.
TEST(AlsaMidi, WithoutASequencerThereAreNoEndpointsAndNoError)
{
    if (Platform::Midi::alsaSequencerPresent()) GTEST_SKIP() << "this machine has a sequencer";
    auto backend = Platform::Midi::makeAlsaBackend();
    EXPECT_TRUE(backend->sources().empty());
    EXPECT_TRUE(backend->destinations().empty());
    LoopbackRecorder recorder;
    EXPECT_EQ(backend->openSource({"Midi Through", "Midi Through Port-0"}, &recorder), Backend::kNoHandle);
    EXPECT_EQ(backend->openDestination({"Midi Through", "Midi Through Port-0"}), Backend::kNoHandle);
    const Bytes note{0x90, 60, 100};
    // No open succeeded, so 1 is a handle this backend never gave out.
    EXPECT_FALSE(backend->send(1, note.data(), note.size(), 0));
    backend->closeSource(1); // unknown handles are ignored
    backend->closeDestination(1);
    // The clock has to work without a sequencer too.
    EXPECT_GT(backend->now(), 0);
}

// Records the endpoint notices.
class LoopbackNotices : public Platform::Midi::EndpointListener
{
public:
    struct Notice
    {
        Platform::Midi::EndpointChange change;
        Endpoint endpoint;
        // True for a source, false for a destination.
        bool source;
    };
    void endpointChanged(Platform::Midi::EndpointChange change, const Endpoint& endpoint,
                         bool source) override
    {
        // Kept without a lock: the tests read the list straight after the calls that change
        // endpoints, so they count on each notice being given before the call returns.
        notices.push_back({change, endpoint, source});
    }
    std::vector<Notice> notices;
};

TEST(LoopbackMidi, AnnouncesEndpointsThatComeGoOrAreRenamedAndKeepsTheirIdentity)
{
    using Platform::Midi::EndpointChange;
    LoopbackMidi loopback;
    LoopbackNotices notices;
    loopback.setEndpointListener(&notices);
    loopback.addSource(kKeys);
    loopback.addSource(kKeys); // known: no notice
    loopback.addDestination(kSynth);
    ASSERT_EQ(loopback.sources().size(), 1u);
    // A copy taken before the rename, so the id can be compared with the one listed afterwards.
    const Endpoint listed = loopback.sources()[0];
    EXPECT_EQ(listed.kind, "system");
    EXPECT_TRUE(listed.hasID());
    EXPECT_EQ(listed.id, Platform::Midi::makeEndpointID("Keys", "Port 1", true));
    // Direction and both names count, and the same names give the same id.
    EXPECT_NE(listed.id, Platform::Midi::makeEndpointID("Keys", "Port 1", false));
    EXPECT_NE(Platform::Midi::makeEndpointID("Keys", "Port 1", true),
              Platform::Midi::makeEndpointID("Keys ", "Port 1", true));
    // Both pairs join to "abc", so an id made from the names simply run together would be the same
    // for both.
    EXPECT_NE(Platform::Midi::makeEndpointID("ab", "c", true),
              Platform::Midi::makeEndpointID("a", "bc", true));

    LoopbackRecorder recorder;
    const Backend::Handle handle = loopback.openSource(kKeys, &recorder);
    ASSERT_TRUE(loopback.renameSource(kKeys, "Port A"));
    EXPECT_FALSE(loopback.renameSource(kKeys, "Port B")); // that name is gone
    ASSERT_EQ(loopback.sources().size(), 1u);
    EXPECT_EQ(loopback.sources()[0].port, "Port A");
    // The id stays the one made from the first names, which is how a renamed endpoint is
    // recognised.
    EXPECT_EQ(loopback.sources()[0].id, listed.id);
    // The open handle follows the rename.
    ASSERT_TRUE(loopback.inject({"Keys", "Port A"}, {0xF8}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    EXPECT_EQ(recorder.take().size(), 1u);
    // Removed under its new name while the handle is still open; the handle is closed afterwards.
    loopback.removeSource({"Keys", "Port A"});
    loopback.removeDestination(kSynth);
    loopback.closeSource(handle);

    // Two additions, one rename and two removals. The repeated addSource and the failed rename
    // must not add to the count.
    ASSERT_EQ(notices.notices.size(), 5u);
    const EndpointChange changes[] = {EndpointChange::arrived, EndpointChange::arrived,
                                      EndpointChange::renamed, EndpointChange::removed,
                                      EndpointChange::removed};
    // Runs parallel to changes: entry i of both arrays describes notice i.
    const bool sources[] = {true, false, true, true, false};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(notices.notices[i].change, changes[i]) << i;
        EXPECT_EQ(notices.notices[i].source, sources[i]) << i;
    }
    EXPECT_EQ(notices.notices[2].endpoint.port, "Port A");
    EXPECT_EQ(notices.notices[3].endpoint.id, listed.id);
    // The listener is destroyed before the loopback, being declared after it, so it is detached
    // first.
    loopback.setEndpointListener(nullptr);
}

// Queues the same note for two destinations of one device, flushes one, and then passes the due
// time to show that the flushed note never arrives.
TEST(LoopbackMidi, AFlushDropsWhatWaitsForOneDestinationOnly)
{
    LoopbackMidi loopback;
    loopback.addDestination(kSynth);
    loopback.addDestination(kOtherSynth);
    const Backend::Handle synth = loopback.openDestination(kSynth);
    const Backend::Handle other = loopback.openDestination(kOtherSynth);
    const Bytes note{0x90, 60, 100};
    ASSERT_TRUE(loopback.send(synth, note.data(), note.size(), 100));
    ASSERT_TRUE(loopback.send(other, note.data(), note.size(), 100));
    loopback.flush(synth);
    EXPECT_TRUE(loopback.pending(kSynth).empty());
    EXPECT_EQ(loopback.pending(kOtherSynth).size(), 1u);
    loopback.setTime(200);
    EXPECT_TRUE(loopback.arrived(kSynth).empty());
    EXPECT_EQ(loopback.arrived(kOtherSynth).size(), 1u);
}

TEST(LoopbackMidi, AVirtualSourceComesBackAsInput)
{
    LoopbackMidi loopback(0);
    LoopbackNotices notices;
    loopback.setEndpointListener(&notices);
    // The port is listed as a source, but its handle is one to send with: what goes into out is
    // read back through in.
    const Backend::Handle out = loopback.publishVirtual("Quivra Out", true);
    ASSERT_NE(out, Backend::kNoHandle);
    EXPECT_EQ(loopback.publishVirtual("Quivra Out", true), Backend::kNoHandle); // once
    const Endpoint published{Backend::virtualDeviceName, "Quivra Out"};
    ASSERT_EQ(loopback.sources().size(), 1u);
    EXPECT_EQ(loopback.sources()[0].kind, "virtual");
    LoopbackRecorder recorder;
    const Backend::Handle in = loopback.openSource(published, &recorder);
    ASSERT_NE(in, Backend::kNoHandle);
    // A dump in two sends joins up on the way back.
    const Bytes first{0xF0, 0x01};
    const Bytes second{0x02, 0xF7};
    ASSERT_TRUE(loopback.send(out, first.data(), first.size(), 10));
    ASSERT_TRUE(loopback.send(out, second.data(), second.size(), 20));
    loopback.setTime(30);
    ASSERT_TRUE(loopback.waitForInput());
    const auto received = recorder.take();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, (Bytes{0xF0, 0x01, 0x02, 0xF7}));
    // The joined dump carries the time of the piece that completed it: 20, not the first piece's
    // 10 nor the clock's 30.
    EXPECT_EQ(received[0].stamp, 20);
    loopback.closeSource(in);
    loopback.unpublishVirtual(out);
    EXPECT_TRUE(loopback.sources().empty());
    EXPECT_FALSE(notices.notices.empty());
    EXPECT_EQ(notices.notices.back().change, Platform::Midi::EndpointChange::removed);
    loopback.setEndpointListener(nullptr);
}

// The sequencer tests use two clients of our own, never the through port
// of snd-seq-dummy, which containers often lack.
TEST(AlsaMidi, AVirtualPortOfOneClientIsReadBackByAnother)
{
    if (!Platform::Midi::alsaSequencerPresent()) GTEST_SKIP() << "not run: no ALSA sequencer";
    auto publisher = Platform::Midi::makeAlsaBackend();
    auto reader = Platform::Midi::makeAlsaBackend();
    const Backend::Handle out = publisher->publishVirtual("Quivra Test Out", true);
    ASSERT_NE(out, Backend::kNoHandle);
    // Searched by port name alone, leaving the device name open. If nothing matches, the port
    // keeps its default and the assertion below stops the test.
    Endpoint found;
    for (const Endpoint& endpoint : reader->sources())
        if (endpoint.port == "Quivra Test Out") found = endpoint;
    ASSERT_EQ(found.port, "Quivra Test Out");
    EXPECT_TRUE(found.hasID());
    LoopbackRecorder recorder;
    const Backend::Handle input = reader->openSource(found, &recorder);
    ASSERT_NE(input, Backend::kNoHandle);
    // 1000 bytes in all: the start byte, 998 data bytes and the end byte.
    Bytes dump(1000, 0x11);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    const Bytes note{0x90, 60, 100};
    ASSERT_TRUE(publisher->send(out, note.data(), note.size(), -1));
    // Due 20 milliseconds from now, while the note goes out with -1, for no set time; that is why
    // the note is expected first.
    ASSERT_TRUE(publisher->send(out, dump.data(), dump.size(), publisher->now() + 20000000));
    // This clock cannot be set by hand, so the test polls: up to 500 rounds of 10 milliseconds,
    // about five seconds, leaving as soon as both messages are in.
    for (int i = 0; i < 500 && recorder.take().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto received = recorder.take();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, note);
    EXPECT_EQ(received[1].bytes, dump); // sent in pieces, joined again
    EXPECT_NE(received[0].thread, std::this_thread::get_id());
    reader->closeSource(input);
    publisher->unpublishVirtual(out);
}
