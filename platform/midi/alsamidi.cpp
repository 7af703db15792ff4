/*
 * Connects the backend interface to the ALSA sequencer through two clients, a blocking one for
 * output, queries and virtual sources, and a nonblocking one for input and virtual destinations.
 * Looking up an endpoint gives an address, and a handle then stands for that address in the maps.
 * Sending encodes bytes into sequencer events on the caller's thread, while the input thread turns
 * events back into whole messages and calls the handlers opened for the sender's address. One
 * mutex guards the maps both sides use, and it is released before handlers or change listeners
 * run.
 */
#include "platform/midi/alsamidi.h"

#include "platform/midi/midiassembler.h"
#include "platform/threads/monotonic.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Platform::Midi
{

namespace
{

// A system exclusive message longer than this is dropped rather than grown
// without end from outside input.
constexpr std::size_t kMaxSysex = MessageAssembler::kMaxSysex;
// Long system exclusive output leaves in events of this size.
constexpr std::size_t kSysexEventSize = 256;

// A sequencer client and port, used as a map key. The order is by client and then by port, so {20,
// 1} comes before {20, 2} and that before {21, 0}. ALSA's own client numbers are not negative,
// which leaves negative ones free for the empty default and for the markers kSubscribers and
// kOwnPort.
struct Address
{
    int client = -1;
    int port = -1;
    bool operator<(const Address& other) const
    {
        return client < other.client || (client == other.client && port < other.port);
    }
    bool operator==(const Address& other) const { return client == other.client && port == other.port; }
};

// The constructor opens the sequencer and cannot report a failure. When a checked step fails,
// close() leaves output and input null, and the methods that need the sequencer then give an empty
// list, no handle or false.
class AlsaMidi final : public Backend
{
public:
    AlsaMidi() { open(); }
    ~AlsaMidi() override { close(); }

    std::vector<Endpoint> sources() override
    {
        return list(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    }
    std::vector<Endpoint> destinations() override
    {
        return list(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }

    Handle openSource(const Endpoint& source, InputHandler* handler) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!handler || !output) return kNoHandle;
        Address address;
        // A virtual destination of ours delivers what others write to it.
        for (const auto& [key, entry] : published)
            if (!entry.source && source.device == virtualDeviceName && source.port == entry.name)
            {
                // The events already arrive on our own input client, so there is nothing to
                // subscribe to. The kOwnPort address made here is the one deliver() builds from an
                // event's destination port, and the two must stay alike for the handler to be
                // found.
                const Handle handle = nextHandle++;
                opened[handle] = Opened{Address{kOwnPort, entry.address.port}, handler};
                return handle;
            }
        if (!find(source, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, address)) return kNoHandle;
        // Handles to the same source share one subscription: only the first asks for it, and
        // closeHandle() gives it up when the last one goes.
        const bool subscribed = std::any_of(
            opened.begin(), opened.end(), [&](const auto& entry) { return entry.second.address == address; });
        if (!subscribed && !subscribe(address, true)) return kNoHandle;
        const Handle handle = nextHandle++;
        opened[handle] = Opened{address, handler};
        return handle;
    }

    void closeSource(Handle handle) override { closeHandle(handle, true); }
    void detachSource(Handle handle) override { closeHandle(handle, false); }

    // Erasing the entry keeps later deliveries from picking up the handler. With wait set, the
    // call also lasts until no delivery is running, so a caller on another thread can destroy the
    // handler afterwards. Without it, a delivery under way may still call the handler after the
    // return.
    void closeHandle(Handle handle, bool wait)
    {
        std::unique_lock<std::mutex> guard(lock);
        auto found = opened.find(handle);
        if (found == opened.end()) return;
        const Address address = found->second.address;
        opened.erase(found);
        const bool stillUsed = std::any_of(
            opened.begin(), opened.end(), [&](const auto& entry) { return entry.second.address == address; });
        if (!stillUsed && address.client != kOwnPort) subscribe(address, false);
        // A handler that closes a source runs inside the delivery, so waiting on the input thread
        // would mean waiting for itself without end. The wait is for whichever delivery is
        // running, not just one from this source, and it gives up the lock meanwhile so that
        // deliver() can clear the flag.
        if (wait && std::this_thread::get_id() != inputThread.get_id())
            delivered.wait(guard, [this] { return !delivering; });
    }

    // Only the address is kept. No subscription is made, because send() writes the client and port
    // into each event.
    Handle openDestination(const Endpoint& destination) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!output) return kNoHandle;
        Address address;
        if (!find(destination, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, address))
            return kNoHandle;
        const Handle handle = nextHandle++;
        targets[handle] = address;
        return handle;
    }

    void closeDestination(Handle handle) override
    {
        std::lock_guard<std::mutex> guard(lock);
        targets.erase(handle);
    }

    // Sends the bytes at once or at a time on the monotonic clock. The result is false for an
    // unknown handle, null or empty input, bytes that made no event, and a failure to write or
    // drain.
    bool send(Handle destination, const std::uint8_t* bytes, std::size_t length,
              std::int64_t dueNanoseconds) override
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = targets.find(destination);
        if (found == targets.end() || !bytes || length == 0 || !output || !encoder) return false;
        // The encoder keeps state between calls. The reset stops an unfinished message or a
        // running status of an earlier send, perhaps to another destination, from mixing with
        // these bytes.
        snd_midi_event_reset_encode(encoder);
        // Queue time counts from the start of the queue. With a start of 5000000000 and a due time
        // of 7250000000, due is 2250000000, which becomes 2 s and 250000000 ns below.
        const std::int64_t due = dueNanoseconds - outputQueueStart;
        // Direct delivery covers a negative due time, one before the queue started and one already
        // past. It also keeps a negative due away from the unsigned fields of the queue time,
        // where it would wrap to a far later moment.
        const bool direct = dueNanoseconds < 0 || due <= 0 || dueNanoseconds <= monotonicNanoseconds();
        // A long system exclusive message leaves in several events.
        bool sent = false;
        std::size_t at = 0;
        while (at < length)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            // One call takes the bytes of at most one event, so several messages in one buffer
            // come out one after another. A system exclusive message of 600 bytes leaves as events
            // of 256, 256 and 88 bytes, because the encoder's buffer holds kSysexEventSize.
            const long used = snd_midi_event_encode(encoder, bytes + at, long(length - at), &event);
            if (used <= 0) break;
            at += std::size_t(used);
            // Bytes were taken but do not complete an event yet.
            if (event.type == SND_SEQ_EVENT_NONE) continue;
            // An ordinary target gets the event from the common output port. A virtual source
            // sends from its own port to whoever has subscribed to it, so its target holds our
            // port number and not a receiver's.
            if (found->second.client == kSubscribers)
            {
                snd_seq_ev_set_source(&event, found->second.port);
                snd_seq_ev_set_subs(&event);
            }
            else
            {
                snd_seq_ev_set_source(&event, outputPort);
                snd_seq_ev_set_dest(&event, found->second.client, found->second.port);
            }
            if (direct)
            {
                snd_seq_ev_set_direct(&event);
            }
            else
            {
                snd_seq_real_time_t time;
                time.tv_sec = static_cast<unsigned int>(due / 1000000000);
                time.tv_nsec = static_cast<unsigned int>(due % 1000000000);
                // The 0 makes the time absolute on the queue, not relative to the present.
                snd_seq_ev_schedule_real(&event, outputQueue, 0, &time);
            }
            if (snd_seq_event_output(output, &event) < 0) return false;
            sent = true;
        }
        // Events gather in the library's output buffer, and without the drain they could stay
        // there until a later send.
        return sent && snd_seq_drain_output(output) >= 0;
    }

    // Takes back events that are scheduled but not yet due. They are matched by destination
    // address and not by handle, so another handle to the same port loses its scheduled events
    // too.
    void flush(Handle destination) override
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = targets.find(destination);
        if (found == targets.end() || !output) return;
        snd_seq_remove_events_t* remove;
        snd_seq_remove_events_alloca(&remove);
        // What goes to a virtual source's subscribers is addressed to them all.
        const bool subscribers = found->second.client == kSubscribers;
        // This has to equal the destination send() wrote. snd_seq_ev_set_subs() uses the same pair
        // of subscribers and unknown port, so the kSubscribers marker is translated here and never
        // cast to a byte.
        snd_seq_addr_t dest{
            static_cast<unsigned char>(subscribers ? SND_SEQ_ADDRESS_SUBSCRIBERS : found->second.client),
            static_cast<unsigned char>(subscribers ? SND_SEQ_ADDRESS_UNKNOWN : found->second.port)};
        snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_DEST);
        snd_seq_remove_events_set_queue(remove, outputQueue);
        snd_seq_remove_events_set_dest(remove, &dest);
        snd_seq_remove_events(output, remove);
    }

    Handle publishVirtual(const std::string& name, bool source) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!output || !input) return kNoHandle;
        // A source others read lives on the output client, a destination
        // others write to on the input client, where its events arrive.
        snd_seq_t* client = source ? output : input;
        const unsigned int capabilities = source ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                                 : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
        const int port =
            snd_seq_create_simple_port(client, name.c_str(), capabilities,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0) return kNoHandle;
        // The handle of a virtual source is a key in both published and targets, so it can go
        // straight to send() and flush() without openDestination(). A virtual destination is only
        // in published, and is read by calling openSource() with virtualDeviceName and the port's
        // name.
        const Handle handle = nextHandle++;
        const Address address{snd_seq_client_id(client), port};
        published[handle] = Published{name, source, address};
        // What the program sends to its virtual source goes to every
        // subscriber of that port.
        if (source) targets[handle] = Address{kSubscribers, port};
        return handle;
    }

    void unpublishVirtual(Handle handle) override
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = published.find(handle);
        if (found == published.end()) return;
        // A port is deleted through the client that made it, so this choice must follow the one in
        // publishVirtual(). The handle of a virtual destination is not in targets, and erasing it
        // there does nothing.
        snd_seq_delete_simple_port(found->second.source ? output : input, found->second.address.port);
        targets.erase(handle);
        published.erase(found);
    }

    std::int64_t now() override { return monotonicNanoseconds(); }

private:
    struct Opened
    {
        Address address;
        InputHandler* handler = nullptr;
    };

    // The order matters. The queues come before the input port, whose time stamps refer to
    // inputQueue, and the thread comes last, because run() reads the input client, the decoder,
    // the stop signal and the queue start without the lock. Once the first client is open, each
    // checked failure goes through close(), which copes with a half-built state.
    void open()
    {
        if (!alsaSequencerPresent()) return;
        if (snd_seq_open(&output, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        {
            output = nullptr;
            return;
        }
        // Nonblocking, because run() reads until no event is left and must then get an error back.
        // A blocking read would sleep where the stop signal cannot wake it.
        if (snd_seq_open(&input, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        {
            input = nullptr;
            close();
            return;
        }
        snd_seq_set_client_name(output, "Quivra");
        snd_seq_set_client_name(input, "Quivra Input");
        outputPort =
            snd_seq_create_simple_port(output, "Quivra Out", SND_SEQ_PORT_CAP_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        outputQueue = snd_seq_alloc_named_queue(output, "Quivra Out");
        inputQueue = snd_seq_alloc_named_queue(input, "Quivra In");
        inputPort = makeInputPort();
        if (outputPort < 0 || outputQueue < 0 || inputQueue < 0 || inputPort < 0 ||
            snd_midi_event_new(kSysexEventSize, &encoder) < 0 || snd_midi_event_new(kMaxSysex, &decoder) < 0)
        {
            close();
            return;
        }
        // The decoder serves all senders, so each decoded message has to carry its own status byte
        // instead of relying on the one before it.
        snd_midi_event_no_status(decoder, 1);
        // Ports that come, go or change are announced by the system client.
        snd_seq_connect_from(input, inputPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        // Queue times count from their start; keep where that is on the
        // monotonic clock.
        snd_seq_start_queue(output, outputQueue, nullptr);
        snd_seq_drain_output(output);
        // Read right after the drain, since the start request reaches the sequencer only then. The
        // two queues start at slightly different moments, so each keeps its own start time.
        outputQueueStart = monotonicNanoseconds();
        snd_seq_start_queue(input, inputQueue, nullptr);
        snd_seq_drain_output(input);
        inputQueueStart = monotonicNanoseconds();
        stopSignal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopSignal < 0)
        {
            close();
            return;
        }
        inputThread = std::thread([this] { run(); });
    }

    // Built from a full port description, since the simple call used for the other ports has no
    // way to ask for time stamps. The sequencer stamps events on arrival here with the real time
    // of inputQueue, so a stamp does not depend on how soon the thread gets to read it.
    int makeInputPort()
    {
        snd_seq_port_info_t* info;
        snd_seq_port_info_alloca(&info);
        snd_seq_port_info_set_name(info, "Quivra In");
        snd_seq_port_info_set_capability(info, SND_SEQ_PORT_CAP_WRITE);
        snd_seq_port_info_set_type(info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        snd_seq_port_info_set_timestamping(info, 1);
        snd_seq_port_info_set_timestamp_real(info, 1);
        snd_seq_port_info_set_timestamp_queue(info, inputQueue);
        if (snd_seq_create_port(input, info) < 0) return -1;
        return snd_seq_port_info_get_port(info);
    }

    // Undoes open() from whatever point it reached. It can run twice, once after a failed open and
    // again in the destructor, so each resource is tested first and reset afterwards.
    void close()
    {
        if (inputThread.joinable())
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stopSignal, &one, sizeof one);
            // The thread uses the decoder and the input client without the lock, so it has to end
            // before either is released.
            inputThread.join();
        }
        if (stopSignal >= 0) ::close(stopSignal);
        stopSignal = -1;
        if (encoder) snd_midi_event_free(encoder);
        if (decoder) snd_midi_event_free(decoder);
        encoder = decoder = nullptr;
        if (input) snd_seq_close(input);
        if (output) snd_seq_close(output);
        input = output = nullptr;
    }

    // Under the lock.
    bool subscribe(const Address& source, bool on)
    {
        snd_seq_port_subscribe_t* subscription;
        snd_seq_port_subscribe_alloca(&subscription);
        snd_seq_addr_t sender{static_cast<unsigned char>(source.client),
                              static_cast<unsigned char>(source.port)};
        snd_seq_addr_t dest{static_cast<unsigned char>(snd_seq_client_id(input)),
                            static_cast<unsigned char>(inputPort)};
        snd_seq_port_subscribe_set_sender(subscription, &sender);
        snd_seq_port_subscribe_set_dest(subscription, &dest);
        snd_seq_port_subscribe_set_queue(subscription, inputQueue);
        snd_seq_port_subscribe_set_time_update(subscription, 1);
        snd_seq_port_subscribe_set_time_real(subscription, 1);
        return (on ? snd_seq_subscribe_port(output, subscription)
                   : snd_seq_unsubscribe_port(output, subscription)) >= 0;
    }

    // Under the lock. Ports of other clients with the capabilities, except
    // the system client's timer and announcements.
    template <class Visit>
    void forEachPort(unsigned int capabilities, Visit visit)
    {
        if (!output) return;
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        const int self = snd_seq_client_id(output);
        const int selfInput = input ? snd_seq_client_id(input) : -1;
        // Minus one places the query before the first client, and each step moves the same
        // structure on to the next. The port query below works alike and is reset for each client.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(output, client) >= 0)
        {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || id == self || id == selfInput) continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(output, port) >= 0)
            {
                // All the wanted bits must be present. A source query asks for READ and SUBS_READ,
                // 1 and 32, together 33; a port with only READ gives 1 and is passed over.
                if ((snd_seq_port_info_get_capability(port) & capabilities) != capabilities) continue;
                if (snd_seq_port_info_get_capability(port) & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
                const Address address{id, snd_seq_port_info_get_port(port)};
                const bool source = (capabilities & SND_SEQ_PORT_CAP_READ) != 0;
                visit(identified(
                          Endpoint{snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port)},
                          address, source),
                      address);
            }
        }
    }

    // Under the lock: the endpoint with the identity it got when first seen at
    // that address, so that a rename keeps it.
    Endpoint identified(Endpoint endpoint, const Address& address, bool source)
    {
        // The two directions keep separate identities, so a port that both sends and receives has
        // two. Both list() and find() come through here, so merely listing a port makes it known,
        // and announcement() then reports no arrival for it.
        auto& known = source ? knownSources : knownDestinations;
        auto found = known.find(address);
        if (found == known.end())
        {
            found = known.emplace(address, makeEndpointID(endpoint.device, endpoint.port, source)).first;
            names[{address, source}] = {endpoint.device, endpoint.port};
        }
        endpoint.id = found->second;
        return endpoint;
    }

    std::vector<Endpoint> list(unsigned int capabilities)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Endpoint> endpoints;
        forEachPort(capabilities,
                    [&](const Endpoint& endpoint, const Address&) { endpoints.push_back(endpoint); });
        return endpoints;
    }

    // Sets out only when the result is true. An endpoint with an identity is matched by that alone
    // and is still found after a rename. One without must match both names, and the first such
    // port wins, since the visit cannot be stopped early.
    bool find(const Endpoint& endpoint, unsigned int capabilities, Address& out)
    {
        bool found = false;
        forEachPort(capabilities,
                    [&](const Endpoint& candidate, const Address& address)
                    {
                        const bool same = endpoint.hasID() ? candidate.id == endpoint.id
                                                           : candidate.device == endpoint.device &&
                                                                 candidate.port == endpoint.port;
                        if (!found && same)
                        {
                            out = address;
                            found = true;
                        }
                    });
        return found;
    }

    // The body of the input thread. It sleeps without a timeout until the sequencer has events or
    // close() raises the stop signal, and reads all waiting events each time it wakes. The
    // assemblers can live on its stack because no other thread touches them.
    void run()
    {
        const int count = snd_seq_poll_descriptors_count(input, POLLIN);
        // The extra slot at the end, after the sequencer's own descriptors, is for the stop
        // signal.
        std::vector<pollfd> fds(std::size_t(count) + 1);
        snd_seq_poll_descriptors(input, fds.data(), unsigned(count), POLLIN);
        fds[std::size_t(count)] = pollfd{stopSignal, POLLIN, 0};
        std::map<Address, MessageAssembler> assemblers;
        for (;;)
        {
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            // Tested before any event is read, so input still waiting at shutdown is not
            // delivered.
            if (fds[std::size_t(count)].revents) return;
            snd_seq_event_t* event = nullptr;
            while (snd_seq_event_input(input, &event) >= 0 && event)
                deliver(*event, assemblers);
        }
    }

    // On the input thread.
    void deliver(const snd_seq_event_t& event, std::map<Address, MessageAssembler>& assemblers)
    {
        if (event.source.client == SND_SEQ_CLIENT_SYSTEM)
        {
            announcement(event);
            return;
        }
        // Events written to a virtual destination of ours belong to that port.
        const Address from = event.dest.port != inputPort ? Address{kOwnPort, event.dest.port}
                                                          : Address{event.source.client, event.source.port};
        std::int64_t stamp = monotonicNanoseconds();
        // Turns queue time back into monotonic time, the reverse of the subtraction in send(). A
        // queue start of 5000000000 and a stamp of 2 s and 250000000 ns give 7250000000. An event
        // without a real-time stamp keeps the time at which it was read.
        if (snd_seq_ev_is_real(&event))
            stamp =
                inputQueueStart + std::int64_t(event.time.time.tv_sec) * 1000000000 + event.time.time.tv_nsec;

        std::vector<std::vector<std::uint8_t>> messages;
        auto collect = [&](const std::uint8_t* bytes, std::size_t length)
        { messages.emplace_back(bytes, bytes + length); };
        // Each sender has its own assembler, kept from one event to the next. With a shared one,
        // pieces of two long messages arriving in turn from two devices would be joined into one.
        auto& assembler = assemblers.try_emplace(from, kMaxSysex).first->second;
        if (event.type == SND_SEQ_EVENT_SYSEX)
        {
            // Long messages come in pieces: the assembler joins them to the F7.
            const auto* data = static_cast<const std::uint8_t*>(event.data.ext.ptr);
            if (data) assembler.feed(data, event.data.ext.len, collect);
        }
        else
        {
            std::uint8_t buffer[16];
            snd_midi_event_reset_decode(decoder);
            const long length = snd_midi_event_decode(decoder, buffer, sizeof buffer, &event);
            if (length <= 0) return;
            assembler.feed(buffer, std::size_t(length), collect);
        }
        // Nothing is complete yet, for instance after the first piece of a long message.
        if (messages.empty()) return;

        // The handlers are copied so that they can be called without the lock. A handler that
        // sends or closes a source takes the same lock, which is not recursive.
        std::vector<InputHandler*> handlers;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (const auto& [handle, entry] : opened)
                if (entry.address == from) handlers.push_back(entry.handler);
            // Set in the same locked section as the copy. A closeSource() on another thread either
            // removes its entry before the copy or finds the flag set and waits; setting it any
            // later would leave a gap in which a closed handler is still called.
            delivering = true;
        }
        for (const auto& message : messages)
            for (InputHandler* handler : handlers)
                handler->midiReceived(message.data(), message.size(), stamp);
        {
            std::lock_guard<std::mutex> guard(lock);
            delivering = false;
        }
        delivered.notify_all();
    }

    // On the input thread: a port of another client came, went or changed.
    void announcement(const snd_seq_event_t& event)
    {
        if (event.type != SND_SEQ_EVENT_PORT_START && event.type != SND_SEQ_EVENT_PORT_EXIT &&
            event.type != SND_SEQ_EVENT_PORT_CHANGE)
            return;
        const Address address{event.data.addr.client, event.data.addr.port};
        // Changes are gathered under the lock and announced after it is released, since a listener
        // that asks for the sources would need the lock again.
        std::vector<std::pair<EndpointChange, std::pair<Endpoint, bool>>> notices;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!output || address.client == snd_seq_client_id(output) ||
                (input && address.client == snd_seq_client_id(input)))
                return;
            // Each direction is judged by itself, so one event on a port that is both source and
            // destination can give two notices.
            for (const bool source : {true, false})
            {
                auto& known = source ? knownSources : knownDestinations;
                auto before = known.find(address);
                Endpoint now;
                // An exit needs no query, as the port is gone. A change that takes the
                // capabilities away also counts as absence, so a known source that can no longer
                // be read is reported as removed, while an unknown port gives no notice.
                const bool present = event.type != SND_SEQ_EVENT_PORT_EXIT && describe(address, source, now);
                if (before != known.end() && !present)
                {
                    Endpoint gone;
                    gone.id = before->second;
                    auto name = names.find({address, source});
                    if (name != names.end())
                    {
                        gone.device = name->second.first;
                        gone.port = name->second.second;
                        names.erase(name);
                    }
                    known.erase(before);
                    notices.push_back({EndpointChange::removed, {gone, source}});
                }
                else if (present)
                {
                    const bool isNew = before == known.end();
                    now = identified(now, address, source);
                    auto& name = names[{address, source}];
                    // The names are compared only for a port known before, as identified() has
                    // just stored those of a new one. If they are equal, the event was about
                    // something else and no notice is made.
                    const bool renamed = !isNew && (name.first != now.device || name.second != now.port);
                    name = {now.device, now.port};
                    if (isNew || renamed)
                        notices.push_back(
                            {isNew ? EndpointChange::arrived : EndpointChange::renamed, {now, source}});
                }
            }
        }
        for (const auto& [change, endpoint] : notices)
            announce(change, endpoint.first, endpoint.second);
    }

    // Under the lock: the port's names when it has the capabilities of that direction.
    bool describe(const Address& address, bool source, Endpoint& out)
    {
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // This fails when the port has vanished between the event and the query, and
        // announcement() then treats it as absent.
        if (snd_seq_get_any_client_info(output, address.client, client) < 0) return false;
        if (snd_seq_get_any_port_info(output, address.client, address.port, port) < 0) return false;
        const unsigned int wanted = source ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                           : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
        const unsigned int capabilities = snd_seq_port_info_get_capability(port);
        if ((capabilities & wanted) != wanted || (capabilities & SND_SEQ_PORT_CAP_NO_EXPORT)) return false;
        out = Endpoint{snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port)};
        return true;
    }

    // Guards the maps, nextHandle, delivering and the use of the encoder. The decoder needs no
    // lock, since only the input thread uses it while that thread runs.
    std::mutex lock;
    std::condition_variable delivered;
    bool delivering = false;
    snd_seq_t* output = nullptr;
    snd_seq_t* input = nullptr;
    snd_midi_event_t* encoder = nullptr;
    snd_midi_event_t* decoder = nullptr;
    int outputPort = -1;
    int inputPort = -1;
    int outputQueue = -1;
    int inputQueue = -1;
    std::int64_t outputQueueStart = 0;
    std::int64_t inputQueueStart = 0;
    int stopSignal = -1;
    std::thread inputThread;
    struct Published
    {
        std::string name;
        bool source = true;
        Address address;
    };
    // Client numbers that are no client: a virtual source's subscribers, and
    // a virtual destination of ours.
    static constexpr int kSubscribers = -2;
    static constexpr int kOwnPort = -3;

    std::map<Handle, Opened> opened;
    std::map<Handle, Address> targets;
    std::map<Handle, Published> published;
    // An entry lasts until the port is announced as gone or has lost its capabilities. A port that
    // takes the same address later has its identity made anew.
    std::map<Address, EndpointID> knownSources;
    std::map<Address, EndpointID> knownDestinations;
    // The last known names for each address and direction. A port that has gone can no longer be
    // asked for them, so the removal notice takes them from here.
    std::map<std::pair<Address, bool>, std::pair<std::string, std::string>> names;
    Handle nextHandle = 1;
};

} // namespace

// False both when the device node is missing and when the process may not read and write it.
bool alsaSequencerPresent()
{
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// The result is never null. Without a usable sequencer it is a backend with empty lists whose open
// calls return kNoHandle.
std::unique_ptr<Backend> makeAlsaBackend()
{
    return std::make_unique<AlsaMidi>();
}

} // namespace Platform::Midi
