/*
 * Carries messages to receivers, either at once on the caller's thread (the send methods) or later
 * through two queues (the post methods). Posting fills the incoming queue; deliverMessages moves
 * its content to the delivery queue and hands out one posting at a time. Receivers are reached by
 * pointer, by registered name or by channel number. The queue lock guards both queues and the list
 * of receivers in hand, the directory lock guards names and channels, and the delivery lock lets
 * one thread deliver at a time. Where both are needed, the directory lock is taken before the
 * queue lock.
 */
#include "base/messages/fmessenger.h"

#include "base/containers/cmdictionary.h"
#include "base/controller/fguihost.h"
#include "base/containers/cmlinkedlist.h"
#include "base/containers/fidset.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/strings/fstring.h"

#include <algorithm>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IMessageReceiver, "470821856D5D4217928DE11DB0418A03");
QUIVRA_DEFINE_IID(Veltraxon::IMessenger, "C3BB1A7E4A0042AB95143F8E6042499D");

CM_IMPLEMENT_CLASS(FReceiver, CmObject, 0);

namespace
{

std::atomic<FMessenger*> globalInstance{nullptr};
std::atomic<FMessenger::ImportantRelay> importantRelay{nullptr};

// The global messenger lives from this file's static initialisation to exit.
struct GlobalMessenger
{
    // The member is fully built before this body runs and destroyed only after the destructor's
    // body, so the published pointer never leads to a half-made messenger.
    GlobalMessenger() { globalInstance.store(&messenger); }
    ~GlobalMessenger() { globalInstance.store(nullptr); }
    FMessenger messenger;
} theMessenger;

// Receiver ids, shared by every thread that makes receivers. Made on first
// use and kept to the end, so a receiver destroyed at exit still finds it.
FLock& receiverIdLock()
{
    static FLock* lock = new FLock("FReceiver ids");
    return *lock;
}

// Callers hold receiverIdLock while they use the set, as the FReceiver constructor and destructor
// do.
FIDSet& receiverIds()
{
    static FIDSet* ids = new FIDSet(1000, 128);
    return *ids;
}

// Plug-ins get a reference with each answer, as from any other host class:
// an unbalanced release must not end the static messenger.
FUnknown* newMessage()
{
    return static_cast<IMessage2*>(new FMessage);
}

FUnknown* globalMessenger()
{
    FMessenger* messenger = FMessenger::instance();
    // Null before the static messenger is made and again once its destruction has begun.
    if (!messenger) return nullptr;
    messenger->addRef();
    return static_cast<IMessenger*>(messenger);
}

void registerMessengerHostClasses()
{
    FHostClasses::registerClass(IMessage::iid, &newMessage);
    FHostClasses::registerClass(IMessage2::iid, &newMessage);
    FHostClasses::registerClass(IMessenger::iid, &globalMessenger);
}

// The comma expression runs addRegistrar during static initialisation; the constant exists only to
// carry that call.
const bool messengerRegistrarAdded = (FHostClasses::addRegistrar(&registerMessengerHostClasses), true);

// Empties a queue into `taken` where `matches` holds, keeping the others in order.
template <class Test>
void takeMatching(CmQueue& queue, std::vector<FPostedMessage*>& taken, Test matches)
{
    if (queue.isEmpty()) return;
    CmQueue kept;
    while (auto* posted = static_cast<FPostedMessage*>(queue.dequeue()))
    {
        if (matches(posted))
            taken.push_back(posted);
        else
            kept.enqueue(posted);
    }
    while (CmObject* posted = kept.dequeue())
        queue.enqueue(posted);
}

// Compares names only, not the values carried; a null on either side never matches.
bool sameName(FMessage* message, FMessage* other)
{
    return message && other && message->isMessage(other->getName());
}

} // namespace

// ---------------------------------------------------------------------------
// FPostedMessage and FReceiver

FPostedMessage::~FPostedMessage()
{
    if (message) message->releaseRef();
}

FReceiver::FReceiver(CmObject* target) : target(target)
{
    FGuard guard(receiverIdLock());
    id = receiverIds().newId();
}

FReceiver::~FReceiver()
{
    FGuard guard(receiverIdLock());
    receiverIds().freeId(id);
}

// Two receivers are ordered by id, so ids 3 and 7 give -1. Comparing instead of subtracting keeps
// the result clear of integer overflow.
int32 FReceiver::compare(const CmObject* other) const
{
    if (!other || !other->isA("FReceiver")) return CmObject::compare(other);
    const int32 otherId = static_cast<const FReceiver*>(other)->id;
    return id == otherId ? 0 : (id > otherId ? 1 : -1);
}

// ---------------------------------------------------------------------------
// FMessenger

FMessenger::FMessenger()
    : namedReceivers(new CmBTreeDictionary), queueLock("FMessenger queue"),
      deliveryLock("FMessenger delivery"), directoryLock("FMessenger directory"), incoming(new CmQueue),
      delivery(new CmQueue)
{
}

FMessenger::~FMessenger()
{
    incoming->ownership = 1;
    incoming->releaseRef();
    delivery->ownership = 1;
    delivery->releaseRef();
    for (CmLinkedList* list : channels)
        if (list) list->releaseRef();
    // The keys are the messenger's, the receivers are not: the dictionary
    // (mode 0) lets go of its associations, then the keys go.
    std::vector<CmObject*> keys;
    // The keys are collected first, because the associations they are read from go with the
    // dictionary.
    CmIterator* iterator = namedReceivers->newIterator();
    while (!iterator->done())
        keys.push_back(static_cast<CmAssociation*>(iterator->next())->getKey());
    delete iterator;
    namedReceivers->releaseRef();
    for (CmObject* key : keys)
        if (key) key->releaseRef();
}

FMessenger* FMessenger::instance()
{
    return globalInstance.load();
}

QUIVRA_OPTIONAL_SEAM(fMessengerSetImportantRelaySeam, "FMessenger::setImportantRelay", "frame_storage");

// A null relay switches relaying off; important messages then go only to their named receiver.
void FMessenger::setImportantRelay(ImportantRelay relay)
{
    fMessengerSetImportantRelaySeam.setInstalled(relay != nullptr);
    importantRelay.store(relay);
}

tresult FMessenger::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IMessenger::iid))
    {
        addRef();
        *obj = static_cast<IMessenger*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

tresult FMessenger::postMessage(FUnknown* receiver, FUnknown* message)
{
    // Only FMessage objects can be queued, so another implementation of the message interface is
    // refused.
    auto* posted = static_cast<FMessage*>(CmObject::castFromUnknown(message, "FMessage"));
    if (!posted) return kResultFalse;
    // The plug-in keeps its reference; the queue takes one of its own.
    posted->retain();
    postMessage(receiver, posted, false);
    return kResultOk;
}

// Answers kResultOk whether or not anything was cancelled.
tresult FMessenger::cancelMessages(FUnknown* receiver, FUnknown* message)
{
    cancelMessages(receiver, static_cast<FMessage*>(CmObject::castFromUnknown(message, "FMessage")));
    return kResultOk;
}

// The answer describes one moment: another thread may post or deliver as soon as the lock is
// released.
bool FMessenger::hasMessages(FUnknown* receiver)
{
    FGuard queueGuard(queueLock);
    return hasMessagesLocked(receiver);
}

// The caller holds the queue lock. Without a receiver only the incoming queue counts; with one,
// both queues are searched. A message whose handler is already running is in neither.
bool FMessenger::hasMessagesLocked(FUnknown* receiver) const
{
    if (!receiver) return !incoming->isEmpty();
    for (CmQueue* queue : {incoming, delivery})
    {
        CmIterator* iterator = queue->newIterator();
        bool found = false;
        while (!found && !iterator->done())
            found = static_cast<FPostedMessage*>(iterator->next())->getReceiver() == receiver;
        delete iterator;
        if (found) return true;
    }
    return false;
}

// Takes over the caller's reference to the message on every path: the posting holds it until it is
// released, and a refused duplicate is released here.
void FMessenger::postMessage(FUnknown* receiver, FMessage* message, bool unique)
{
    if (!message) return;
    bool duplicate = false;
    bool queued = false;
    {
        FGuard guard(queueLock);
        // Looks for a posting with the same receiver and message name among those still incoming.
        // One already moved to the delivery queue does not count, so a handler can post its own
        // message again as unique.
        if (unique)
        {
            CmIterator* iterator = incoming->newIterator();
            while (!duplicate && !iterator->done())
            {
                auto* posted = static_cast<FPostedMessage*>(iterator->next());
                duplicate = posted->getReceiver() == receiver && sameName(posted->getMessage(), message);
            }
            delete iterator;
        }
        if (!duplicate)
        {
            auto* posted = new FPostedMessage(message, receiver);
            queued = incoming->enqueue(posted);
            // Not queued: the posted message gives its message back.
            if (!queued) posted->releaseRef();
        }
    }
    // Outside the queue's lock: the host takes its own to wake its loop.
    if (queued) FGuiHost::notifyWorkPosted();
    // Released outside the lock: a message's values may run any destructor.
    if (duplicate) message->releaseRef();
}

void FMessenger::deferDelivery()
{
    // A single flag, not a counter: three calls before the next delivery still skip just one.
    skipNextDelivery.store(true);
}

bool FMessenger::setSuspended(bool state)
{
    // Answers the previous state, so that a caller can restore it afterwards.
    return suspended.exchange(state);
}

void FMessenger::deliverMessages()
{
    // Checked before the skip flag, so a call made while suspended does not use up a deferred
    // delivery.
    if (suspended.load()) return;
    if (skipNextDelivery.exchange(false)) return;
    {
        // A short look that avoids waiting for the delivery lock, which another thread may hold
        // through long handlers, when nothing has been posted.
        FGuard guard(queueLock);
        if (incoming->isEmpty()) return;
    }
    FGuard deliveryGuard(deliveryLock);
    // A nested call from a handler finds this thread's own id here and puts it back at the end, so
    // the outer delivery stays marked as running on this thread.
    const std::thread::id outerThread = deliveringThread.exchange(std::this_thread::get_id());
    {
        FGuard queueGuard(queueLock);
        // Done once per call, so what a handler posts waits for another deliverMessages and cannot
        // keep the loop below going. If A's handler posts D and delivers again while B and C wait,
        // the nested call hands out B, C, D in that order.
        while (CmObject* posted = incoming->dequeue())
            delivery->enqueue(posted);
    }
    // The head is taken off before its handler runs, so the handler may post,
    // cancel or deliver again without touching the message in hand.
    for (;;)
    {
        FPostedMessage* posted = nullptr;
        {
            FGuard queueGuard(queueLock);
            posted = static_cast<FPostedMessage*>(delivery->dequeue());
            if (!posted) break;
            // Noted under the same lock as the dequeue, so cancelMessages finds a posting either
            // in a queue or in hand, with no gap between.
            inHand.push_back(posted->getReceiver());
        }
        dispatch(posted->getReceiver(), posted->getMessage());
        {
            FGuard queueGuard(queueLock);
            // The list works as a stack: nested deliveries have removed their own entries by now,
            // so the last one belongs to this posting.
            inHand.pop_back();
        }
        posted->releaseRef();
    }
    deliveringThread.store(outerThread);
}

// Tries IMessageReceiver first and falls back to CmObject::notify. The first route passes a
// missing message on as null, the second drops it; without a receiver nothing happens.
void FMessenger::dispatch(FUnknown* receiver, FMessage* message)
{
    if (!receiver) return;
    void* answer = nullptr;
    if (receiver->queryInterface(IMessageReceiver::iid, &answer) == kResultOk && answer)
    {
        auto* messageReceiver = static_cast<IMessageReceiver*>(answer);
        messageReceiver->receiveMessage(message ? static_cast<IMessage2*>(message) : nullptr);
        messageReceiver->release();
        return;
    }
    answer = nullptr;
    if (receiver->queryInterface(CmObject::iid, &answer) == kResultOk && answer)
    {
        auto* object = static_cast<CmObject*>(answer);
        if (message && object->isA("CmObject")) object->notify(*message);
    }
}

// Drops the receiver's queued postings, all of them or just those with the filter's name, then
// waits until no handler runs for it. On the delivering thread it does not wait, since a handler
// cancelling for its own receiver would wait for itself. Elsewhere the caller must not hold a lock
// that the running handler needs.
bool FMessenger::cancelMessages(FUnknown* receiver, FMessage* filter)
{
    std::vector<FPostedMessage*> cancelled;
    {
        FGuard queueGuard(queueLock);
        auto matches = [receiver, filter](FPostedMessage* posted)
        { return posted->getReceiver() == receiver && (!filter || sameName(posted->getMessage(), filter)); };
        takeMatching(*incoming, cancelled, matches);
        takeMatching(*delivery, cancelled, matches);
    }
    // A receiver going on another thread outlasts the handlers running for it.
    if (receiver && std::this_thread::get_id() != deliveringThread.load())
        for (;;)
        {
            {
                // Taken anew for each look, because the delivering thread needs this lock to
                // remove its entry.
                FGuard queueGuard(queueLock);
                if (std::find(inHand.begin(), inHand.end(), receiver) == inHand.end()) break;
            }
            std::this_thread::yield();
        }
    // After the lock is released, since destroying a message can run destructors of its values.
    for (FPostedMessage* posted : cancelled)
        posted->releaseRef();
    return !cancelled.empty();
}

// Runs the handler at once on this thread, past the queues and any suspension. The caller keeps
// its reference to the message.
bool FMessenger::sendMessage(CmObject* receiver, FMessage* message)
{
    return receiver && message && receiver->notify(*message);
}

// ---------------------------------------------------------------------------
// Named receivers

CmObject* FMessenger::findReceiver(const char8* name) const
{
    // Takes no lock itself; sendMessageTo and postMessageTo hold the directory lock around the
    // call.
    if (!name) return nullptr;
    CmString key(name);
    return namedReceivers->valueFor(&key);
}

// The key made here belongs to the messenger: it lives as long as the registration, or is released
// at once when the dictionary refuses it. The receiver is not owned, so its name must be
// unregistered before it goes.
bool FMessenger::registerReceiver(const char8* name, CmObject* receiver)
{
    if (!name || !receiver) return false;
    auto* key = new CmString(name);
    {
        FGuard guard(directoryLock);
        if (namedReceivers->addAssociation(key, receiver)) return true;
    }
    key->releaseRef();
    return false;
}

// Cancels everything queued for the receiver, including messages posted to it directly, through a
// channel or under another name.
bool FMessenger::unregisterReceiver(const char8* name)
{
    if (!name) return false;
    CmObject* receiver = nullptr;
    CmObject* storedKey = nullptr;
    {
        FGuard guard(directoryLock);
        CmString key(name);
        CmAssociation* association = namedReceivers->findAssociation(&key);
        if (!association) return false;
        // Value and key are read before the removal, while the association is still there. The
        // stored key is a different object from the local one used for the search and needs its
        // own release.
        receiver = association->getValue();
        storedKey = association->getKey();
        namedReceivers->remove(&key);
    }
    if (storedKey) storedKey->releaseRef();
    // Outside the directory lock: cancelling may wait for a handler.
    cancelMessages(receiver, nullptr);
    return true;
}

bool FMessenger::sendMessageTo(const char8* name, FMessage* message, bool important)
{
    if (!message) return false;
    // The relay is called before the name is looked up, so it sees the message even when no such
    // receiver is registered here.
    if (important)
        if (ImportantRelay relay = importantRelay.load()) relay(name, message);
    CmObject* receiver = nullptr;
    {
        FGuard guard(directoryLock);
        receiver = findReceiver(name);
        // This reference keeps the receiver alive once the lock is gone. The handler then runs
        // without the directory lock, so other threads can use names and channels meanwhile.
        if (receiver) receiver->retain();
    }
    if (!receiver) return false;
    const bool handled = receiver->notify(*message);
    receiver->releaseRef();
    return handled;
}

// Unlike sendMessageTo, takes over the caller's reference: it goes to the queue when the name is
// found and is released at the end when not.
void FMessenger::postMessageTo(const char8* name, FMessage* message, bool important)
{
    if (!message) return;
    if (important)
        if (ImportantRelay relay = importantRelay.load()) relay(name, message);
    {
        // Posted under the directory lock, so that once unregisterReceiver has
        // taken the name out, its cancel catches whatever was posted by name.
        FGuard guard(directoryLock);
        if (CmObject* receiver = findReceiver(name))
        {
            postMessage(receiver, message, false);
            return;
        }
    }
    message->releaseRef();
}

// ---------------------------------------------------------------------------
// Channels

CmLinkedList* FMessenger::channelList(int32 channel) const
{
    // Channel numbers start at 1, so channel 3 is slot 2. Zero, negative and too large numbers
    // give null, as does a removed channel. Callers hold the directory lock.
    if (channel < 1 || channel > static_cast<int32>(channels.size())) return nullptr;
    return channels[static_cast<std::size_t>(channel - 1)];
}

int32 FMessenger::addChannel()
{
    FGuard guard(directoryLock);
    channels.push_back(new CmLinkedList);
    // The size after adding is the new channel's number: 1 for the first. Slots of removed
    // channels are not filled again.
    return static_cast<int32>(channels.size());
}

bool FMessenger::removeChannel(int32 channel)
{
    CmLinkedList* list = nullptr;
    {
        FGuard guard(directoryLock);
        list = channelList(channel);
        if (!list) return false;
        // The slot stays, so the later channels keep their numbers.
        channels[static_cast<std::size_t>(channel - 1)] = nullptr;
    }
    list->releaseRef();
    return true;
}

bool FMessenger::addToChannel(int32 channel, CmObject* receiver)
{
    if (!receiver) return false;
    FGuard guard(directoryLock);
    CmLinkedList* list = channelList(channel);
    // Refusing a receiver already in the list keeps it from getting each channel message twice.
    if (!list || list->containsIdentical(receiver)) return false;
    return list->append(receiver);
}

bool FMessenger::removeFromChannel(int32 channel, CmObject* receiver)
{
    if (!receiver) return false;
    FGuard guard(directoryLock);
    CmLinkedList* list = channelList(channel);
    // False when the channel does not exist or the list has no such receiver to remove.
    return list && list->remove(receiver);
}

void FMessenger::postToChannel(int32 channel, FMessage* message)
{
    if (!message) return;
    {
        // Posted under the directory lock, so that a receiver taken out of the
        // channel (and then cancelling its messages) gets none afterwards.
        FGuard guard(directoryLock);
        if (CmLinkedList* list = channelList(channel))
        {
            CmIterator* iterator = list->newIterator();
            while (!iterator->done())
            {
                CmObject* receiver = iterator->next();
                // Each posting takes over a reference and gets a clone of its own, so handlers
                // cannot see each other's changes. For three receivers three clones are queued,
                // and the original is released at the end.
                postMessage(receiver, static_cast<FMessage*>(message->clone()), false);
            }
            delete iterator;
        }
    }
    message->releaseRef();
}

// Calls the receivers one after another on this thread. The answers of their handlers are not
// collected, so true does not mean that one of them handled the message.
bool FMessenger::sendToChannel(int32 channel, FMessage* message)
{
    std::vector<CmObject*> receivers;
    {
        FGuard guard(directoryLock);
        if (channels.empty()) return false;
        if (CmLinkedList* list = channelList(channel))
        {
            CmIterator* iterator = list->newIterator();
            while (!iterator->done())
            {
                CmObject* receiver = iterator->next();
                // Keeps the receiver alive until its turn, even if an earlier handler takes it out
                // of the channel; it is still notified then.
                receiver->retain();
                receivers.push_back(receiver);
            }
            delete iterator;
        }
    }
    // Called on a copy: a handler may change the channel or remove it.
    for (CmObject* receiver : receivers)
    {
        // All receivers share this one message, so a change made by one handler is seen by the
        // next. The reference is released even when there is no message to pass.
        if (message) receiver->notify(*message);
        receiver->releaseRef();
    }
    return true;
}
