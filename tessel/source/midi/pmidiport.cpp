#include "midi/pmidiport.h"
#include "base/object/fclass.h"

#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidisocket.h"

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
    auto* list = new List;
    for (int32 i = 0; i < port.getConnectionCount(); ++i)
        if (PPort* peer = port.getConnection(i))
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
    List* list = acquire();
    if (!list) return false;
    bool consumed = false;
    for (PPort* port : list->ports)
        if (port->receive(event) == PPort::kConsumed)
        {
            consumed = true;
            break;
        }
    leave(list);
    return consumed;
}

bool PMidiConnections::post(void* event) QUIVRA_NONBLOCKING
{
    List* list = acquire();
    if (!list) return false;
    bool consumed = false;
    for (PPort* port : list->ports)
    {
        if (auto* socket = dynamic_cast<PMidiOutSocket*>(port))
        {
            // A socket takes the event and sending goes on.
            socket->post(static_cast<PMidiEvent*>(event));
            continue;
        }
        if (port->receive(event) == PPort::kConsumed)
        {
            consumed = true;
            break;
        }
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

// ---------------------------------------------------------------------------
// PMidiOutput

PMidiOutput::PMidiOutput(FNode* device, const char8* name, uint32 flags, const char8* kind)
    : PMultiOutput(device, name ? name : ""), kind(kind ? kind : "")
{
    setFlags(flags);
    assignRuntimeID();
}

PMidiOutput::PMidiOutput(const PMidiOutput& other) : PMultiOutput(other), kind(other.kind)
{
    assignRuntimeID();
    // Whatever connections the copy has, it delivers to.
    connections.update(*this);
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
    event->convertToClockTime();
    deliver(event);
}

void PMidiOutput::sendNonBlocking(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    event->convertToClockTime();
    connections.post(event);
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
    : PMultiInput(other), receiver(other.receiver.load()), context(other.context), kind(other.kind)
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
