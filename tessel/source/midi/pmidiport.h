#pragma once
// MIDI ports of devices.
//
// A device sends through its PMidiOutput: `send` hands the event to
// `putEvent`, the entry subclasses override, which turns a running time into
// clock time (on a copy: the sender's event stays as it was; a port that
// places events by transport time itself gets the event as it is) and offers the
// event to each connected port in connection order until one answers
// kConsumed (2). The audio thread calls no port and no transport: it hands
// the event to one bounded lock-free queue (`sendNonBlocking`), and a sender
// thread puts it out through the output as any other thread would. The
// system's endpoints are sockets
// (pmidisocket.h): an out socket takes what outputs send to it, an input
// socket sends what arrives to the connected PMidiInputs, which hand it to
// their receiver with their context value; a receiver answering 1 (taken)
// makes the input answer kConsumed, so later connections get nothing.
//
// Delivery may run on the input thread, the player or the GUI thread at once,
// while the GUI thread connects and disconnects. So a port never delivers
// under a lock, nor counts or hands out its connections from the list the GUI
// thread changes: it reads a counted snapshot of its connections, replaced
// whole on every change. A reader takes the snapshot with two atomic steps and no
// lock, and the snapshot's references keep its ports alive until the delivery
// ends, also when they were disconnected and released meanwhile; a change
// waits only for those two steps, never for a delivery. Readers never free:
// a replaced snapshot is freed by a later change once its readers left, so
// delivery neither allocates nor frees on any thread.

#include "model/devices/ports/pport.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IMidiEventReceiver;
class PMidiEvent;

// The counted snapshot of one port's connections.
class PMidiConnections
{
public:
    PMidiConnections() = default;
    PMidiConnections(const PMidiConnections&) = delete;
    PMidiConnections& operator=(const PMidiConnections&) = delete;
    ~PMidiConnections();

    // Takes the port's own list of connections now (after each change of it).
    void update(PPort& port);
    // Offers the event to each connection in order until one answers
    // kConsumed; answers whether one did.
    bool deliver(void* event);
    // The same, with `running` for the ports that take running time.
    bool deliver(void* clock, void* running);
    int32 count();
    // The connection at the index; null out of range. No reference added.
    PPort* at(int32 index);
    // Calls `visitor` with each connected port of the snapshot, in order,
    // safe against changes on other threads (a chain's messages travel so).
    void visit(void (*visitor)(PPort* port, void* context), void* context);

private:
    struct List
    {
        // The writer's own, and one for each reader in it.
        std::atomic<int32> references{1};
        std::vector<PPort*> ports; // one reference each
    };
    List* acquire() QUIVRA_NONBLOCKING;
    static void leave(List* list) QUIVRA_NONBLOCKING;
    // Under the write lock: frees the replaced lists nobody reads; true when
    // none is left.
    bool sweep();

    std::mutex writeLock;
    std::vector<List*> retired;
    std::atomic<List*> current{nullptr};
    // Readers between loading `current` and counting their reference.
    std::atomic<int32> readers{0};
};

// A multi output: one device may send to several destinations at once.
class PMidiOutput : public PMultiOutput
{
    CM_DECLARE_CLASS(PMidiOutput, PMultiOutput)

    // `flags` are port flag bits added to the port's own; `kind` is the
    // port's second classification ("virtual" for a plug-in's output), none
    // when null.
    PMidiOutput(FNode* device = nullptr, const char8* name = nullptr, uint32 flags = 0,
                const char8* kind = nullptr);
    PMidiOutput(const PMidiOutput& other);

    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return kind.empty() ? nullptr : kind.c_str(); }

    // Connects to the system destination of that identity ("O|device|port");
    // false when there is none.
    bool addDestination(const PPortID& id);
    int32 getDestinationCount() { return getConnectionCount(); }
    // The identity of the connected port at the index; empty out of range.
    PPortID getDestination(int32 index);

    // Hands the event to putEvent. The caller still owns the event.
    void send(void* event) override;
    void send(PMidiEvent* event) { send(static_cast<void*>(event)); }
    void sendEvent(PMidiEvent* event) { send(static_cast<void*>(event)); }
    // The output's entry: each connected port in order until one answers
    // kConsumed. An event in running time goes out as a copy in clock time,
    // as it is to the ports that take running time.
    virtual void putEvent(PMidiEvent* event);
    // From the audio thread: no lock, no allocation, no call of a port. The
    // event (with a reference) and the output wait in the queue for the
    // sender thread, which puts the event out through putEvent, in the order
    // of posting. The caller does not change the event afterwards. False when
    // the queue is full and the event was not taken.
    bool sendNonBlocking(PMidiEvent* event) QUIVRA_NONBLOCKING;
    // Waits until the sender thread put out what was posted before (tests).
    static bool waitForPosted(int32 timeoutMilliseconds = 5000);
    // The program's end: the sender thread puts out what was posted and ends.
    // What is posted later waits until the next output made starts it again.
    static void stopSender();

    bool addConnection(PPort* other) override;
    bool removeConnection(PPort* other) override;
    // From the snapshot: safe while the GUI thread rewires. The port is not
    // held: on another thread visitConnections reaches the ports.
    int32 getConnectionCount() override { return connections.count(); }
    PPort* getConnection(int32 index) override { return connections.at(index); }
    // Each connected port of the current snapshot, in order; see
    // PMidiConnections::visit.
    void visitConnections(void (*visitor)(PPort* port, void* context), void* context)
    {
        connections.visit(visitor, context);
    }

protected:
    // Each connected port in order until one consumes the event.
    bool deliver(PMidiEvent* event) { return connections.deliver(event); }

private:
    std::string kind;
    PMidiConnections connections;
};

// A multi input: one receiver may listen to several sources.
class PMidiInput : public PMultiInput
{
    CM_DECLARE_CLASS(PMidiInput, PMultiInput)

    // The receiver is not held; it gets `context` with every event.
    PMidiInput(FNode* device = nullptr, const char8* name = nullptr, uint32 flags = 0,
               IMidiEventReceiver* receiver = nullptr, std::intptr_t context = 0);
    PMidiInput(const PMidiInput& other);

    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return kind.empty() ? nullptr : kind.c_str(); }
    // "proxy" for the ports of device definitions.
    void setKind(const char8* text) { kind = text ? text : ""; }
    // For a receiver that passes events on with their running time (a MIDI
    // channel: what it sends reaches plug-in inputs that place events by
    // transport time, and out sockets that make clock time themselves).
    void setTakesRunningTime(bool state) { runningTime = state; }
    bool takesRunningTime() override { return runningTime; }

    // Hands a PMidiEvent to the receiver: kConsumed when it answers 1 (taken),
    // else 1, so that the next connection of the sender gets it.
    int32 receive(void* event) override;

    IMidiEventReceiver* getReceiver() const { return receiver.load(); }
    std::intptr_t getContext() const { return context; }
    // A receiver that goes sets null first: that waits until no delivery to
    // the old one runs on another thread (the port itself may live on in a
    // sender's snapshot, the receiver not).
    void setReceiver(IMidiEventReceiver* newReceiver);

private:
    std::atomic<IMidiEventReceiver*> receiver;
    std::intptr_t context;
    std::string kind;
    bool runningTime = false;
    std::atomic<int32> receiving{0};
};
