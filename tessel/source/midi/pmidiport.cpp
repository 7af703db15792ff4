#include "midi/pmidiport.h"

#include "base/object/fclass.h"
#include "base/threads/fthreadstop.h"

#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidisocket.h"
#include "platform/threads/semaphore.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

CM_IMPLEMENT_CLASS(PMidiOutput, PMultiOutput, 1);
CM_IMPLEMENT_CLASS(PMidiInput, PMultiInput, 1);

// ---------------------------------------------------------------------------
// PMidiConnections

PMidiConnections::~PMidiConnections()
{
    if (List* last = current.exchange(nullptr)) retired.push_back(last);
    // Nobody may deliver through a port that goes; wait for a straggler all
    // the same rather than free what it walks.
    while (!sweep())
        std::this_thread::yield();
}

bool PMidiConnections::sweep()
{
    // Only the writer frees: a list whose readers all left holds just the
    // writer's own reference.
    bool all = true;
    for (auto it = retired.begin(); it != retired.end();)
    {
        List* list = *it;
        if (list->references.load(std::memory_order_acquire) != 1)
        {
            all = false;
            ++it;
            continue;
        }
        for (PPort* port : list->ports)
            port->release();
        delete list;
        it = retired.erase(it);
    }
    return all;
}

void PMidiConnections::update(PPort& port)
{
    // The port's own list: its owner answers the snapshot to everyone else.
    auto* list = new List;
    for (int32 i = 0; i < port.PPort::getConnectionCount(); ++i)
        if (PPort* peer = port.PPort::getConnection(i))
        {
            peer->addRef();
            list->ports.push_back(peer);
        }
    std::lock_guard<std::mutex> guard(writeLock);
    List* old = current.exchange(list, std::memory_order_seq_cst);
    // A reader that loaded the old list counts its reference within a few
    // instructions; from then on the count keeps the list.
    while (readers.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    if (old) retired.push_back(old);
    sweep();
}

PMidiConnections::List* PMidiConnections::acquire() QUIVRA_NONBLOCKING
{
    readers.fetch_add(1, std::memory_order_seq_cst);
    List* list = current.load(std::memory_order_seq_cst);
    if (list) list->references.fetch_add(1, std::memory_order_relaxed);
    readers.fetch_sub(1, std::memory_order_seq_cst);
    return list;
}

void PMidiConnections::leave(List* list) QUIVRA_NONBLOCKING
{
    list->references.fetch_sub(1, std::memory_order_acq_rel);
}

bool PMidiConnections::deliver(void* event)
{
    return deliver(event, event);
}

bool PMidiConnections::deliver(void* clock, void* running)
{
    List* list = acquire();
    if (!list) return false;
    bool consumed = false;
    for (PPort* port : list->ports)
        if (port->receive(clock != running && port->takesRunningTime() ? running : clock) == PPort::kConsumed)
        {
            consumed = true;
            break;
        }
    leave(list);
    return consumed;
}

void PMidiConnections::visit(void (*visitor)(PPort* port, void* context), void* context)
{
    if (!visitor) return;
    List* list = acquire();
    if (!list) return;
    for (PPort* port : list->ports)
        visitor(port, context);
    leave(list);
}

int32 PMidiConnections::count()
{
    List* list = acquire();
    if (!list) return 0;
    const int32 size = int32(list->ports.size());
    leave(list);
    return size;
}

PPort* PMidiConnections::at(int32 index)
{
    List* list = acquire();
    if (!list) return nullptr;
    PPort* port = index >= 0 && index < int32(list->ports.size()) ? list->ports[std::size_t(index)] : nullptr;
    leave(list);
    return port;
}

// ---------------------------------------------------------------------------
// The sender thread

namespace
{

// What the audio thread posts: a bounded queue for many producers and the one
// sender thread (each cell's sequence number tells whose turn it is), and that
// thread, which puts each event out through its output as any other thread
// would. It is made by the first output (on the thread that builds devices),
// never on the audio thread. The program's end stops the thread; the queue
// itself stays, so a late post waits in it rather than reach a freed one, and
// the next output made starts the thread again.
class PostedSender
{
public:
    static void start()
    {
        static PostedSender sender;
        sender.startThread();
        running.store(&sender, std::memory_order_release);
    }
    // Puts out what was posted, then ends the thread.
    static void stop()
    {
        if (PostedSender* sender = get()) sender->stopThread();
    }
    static PostedSender* get() QUIVRA_NONBLOCKING { return running.load(std::memory_order_acquire); }

    bool post(PMidiOutput* output, PMidiEvent* event) QUIVRA_NONBLOCKING
    {
        std::size_t at = enqueueAt.load(std::memory_order_relaxed);
        Cell* cell = nullptr;
        for (;;)
        {
            cell = &cells[at & kMask];
            const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(at);
            if (difference == 0)
            {
                if (enqueueAt.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) break;
            }
            else if (difference < 0)
                return false; // full
            else
                at = enqueueAt.load(std::memory_order_relaxed);
        }
        // Counts are atomic increments; the sender thread gives them back.
        output->retain();
        event->retain();
        cell->output = output;
        cell->event = event;
        cell->sequence.store(at + 1, std::memory_order_release);
        posted.fetch_add(1, std::memory_order_release);
        wake.signal();
        return true;
    }

    bool waitForPosted(int32 timeoutMilliseconds)
    {
        const std::uint64_t target = posted.load(std::memory_order_acquire);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        while (sent.load(std::memory_order_acquire) < target)
        {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    static constexpr std::size_t kCells = 4096;
    static constexpr std::size_t kMask = kCells - 1;
    struct Cell
    {
        std::atomic<std::size_t> sequence{0};
        PMidiOutput* output = nullptr;
        PMidiEvent* event = nullptr;
    };

    PostedSender() : cells(new Cell[kCells])
    {
        for (std::size_t i = 0; i < kCells; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    ~PostedSender()
    {
        running.store(nullptr, std::memory_order_release);
        stopThread();
        delete[] cells;
    }

    void startThread()
    {
        std::lock_guard<std::mutex> guard(control);
        if (thread.joinable()) return;
        stopping.store(false);
        thread = std::thread([this] { run(); });
    }
    void stopThread()
    {
        std::lock_guard<std::mutex> guard(control);
        if (!thread.joinable()) return;
        stopping.store(true);
        wake.signal();
        thread.join();
    }

    bool pop(PMidiOutput*& output, PMidiEvent*& event)
    {
        Cell& cell = cells[dequeueAt & kMask];
        if (cell.sequence.load(std::memory_order_acquire) != dequeueAt + 1) return false;
        output = cell.output;
        event = cell.event;
        cell.sequence.store(dequeueAt + kCells, std::memory_order_release);
        ++dequeueAt;
        return true;
    }

    void run()
    {
        for (;;)
        {
            wake.wait(-1);
            PMidiOutput* output = nullptr;
            PMidiEvent* event = nullptr;
            while (pop(output, event))
            {
                output->putEvent(event);
                event->release();
                output->release();
                sent.fetch_add(1, std::memory_order_release);
            }
            if (stopping.load()) return;
        }
    }

    static inline std::atomic<PostedSender*> running{nullptr};
    Cell* cells;
    std::atomic<std::size_t> enqueueAt{0};
    std::size_t dequeueAt = 0;
    std::atomic<std::uint64_t> posted{0};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<bool> stopping{false};
    Platform::Semaphore wake;
    std::mutex control; // starting and stopping the thread
    std::thread thread;
};

} // namespace

// ---------------------------------------------------------------------------
// PMidiOutput

PMidiOutput::PMidiOutput(FNode* device, const char8* name, uint32 flags, const char8* kind)
    : PMultiOutput(device, name ? name : ""), kind(kind ? kind : "")
{
    setFlags(flags);
    assignRuntimeID();
    // The sender thread runs before any audio thread may post to it.
    PostedSender::start();
}

PMidiOutput::PMidiOutput(const PMidiOutput& other) : PMultiOutput(other), kind(other.kind)
{
    assignRuntimeID();
    // Whatever connections the copy has, it delivers to.
    connections.update(*this);
    PostedSender::start();
}

bool PMidiOutput::addDestination(const PPortID& id)
{
    // Only a destination ("O") takes what an output sends.
    if (!id.isValid() || id.isOutputID()) return false;
    PPort* port = PMidiSystem::instance().findPort(id);
    return port && connect(port);
}

PPortID PMidiOutput::getDestination(int32 index)
{
    PPortID id;
    if (PPort* port = getConnection(index)) port->getID(id);
    return id;
}

void PMidiOutput::send(void* data)
{
    if (auto* event = static_cast<PMidiEvent*>(data)) putEvent(event);
}

void PMidiOutput::putEvent(PMidiEvent* event)
{
    if (!event) return;
    if (!(event->getFlags() & PEvent::kRunningTime))
    {
        deliver(event);
        return;
    }
    // The sender's event stays in running time: it may send it again, or on
    // through another output.
    auto* copy = static_cast<PMidiEvent*>(event->clone());
    if (!copy) return;
    copy->convertToClockTime();
    connections.deliver(copy, event);
    copy->release();
}

bool PMidiOutput::sendNonBlocking(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    PostedSender* sender = PostedSender::get();
    return event && sender && sender->post(this, event);
}

void PMidiOutput::stopSender()
{
    PostedSender::stop();
}

namespace
{
// A test program, or any end that skips the application's shut-down, stops
// the sender before static destruction: its thread delivers to outputs and
// ports that statics hold.
FThreadStop midiSenderStop(&PMidiOutput::stopSender, "PMidiOutput");
} // namespace

bool PMidiOutput::waitForPosted(int32 timeoutMilliseconds)
{
    PostedSender* sender = PostedSender::get();
    return !sender || sender->waitForPosted(timeoutMilliseconds);
}

bool PMidiOutput::addConnection(PPort* other)
{
    if (!PMultiOutput::addConnection(other)) return false;
    connections.update(*this);
    return true;
}

bool PMidiOutput::removeConnection(PPort* other)
{
    if (!PMultiOutput::removeConnection(other)) return false;
    connections.update(*this);
    return true;
}

// ---------------------------------------------------------------------------
// PMidiInput

PMidiInput::PMidiInput(FNode* device, const char8* name, uint32 flags, IMidiEventReceiver* receiver,
                       std::intptr_t context)
    : PMultiInput(device, name ? name : ""), receiver(receiver), context(context)
{
    setFlags(flags);
}

PMidiInput::PMidiInput(const PMidiInput& other)
    : PMultiInput(other), receiver(other.receiver.load()), context(other.context), kind(other.kind),
      runningTime(other.runningTime)
{
}

namespace
{

// The input whose receiver this thread is calling, so that a receiver that
// lets go of its input from inside a delivery does not wait for itself.
thread_local PMidiInput* tReceivingInput = nullptr;

} // namespace

int32 PMidiInput::receive(void* event)
{
    if (!event) return 1;
    receiving.fetch_add(1, std::memory_order_seq_cst);
    int32 answer = 1;
    if (IMidiEventReceiver* target = receiver.load(std::memory_order_seq_cst))
    {
        PMidiInput* outer = tReceivingInput;
        tReceivingInput = this;
        answer = target->onMidiEvent(context, static_cast<PMidiEvent*>(event)) == 1 ? kConsumed : 1;
        tReceivingInput = outer;
    }
    receiving.fetch_sub(1, std::memory_order_seq_cst);
    return answer;
}

void PMidiInput::setReceiver(IMidiEventReceiver* newReceiver)
{
    receiver.store(newReceiver, std::memory_order_seq_cst);
    if (tReceivingInput == this) return;
    while (receiving.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}
