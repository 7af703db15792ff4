#pragma once
// FMessenger queues messages for later delivery to a receiver and delivers
// them, first in first out, when the GUI thread's idle cycle calls
// `deliverMessages`. It also keeps receivers registered by name and numbered
// channels whose receivers all get a message.
//
// Posting appends to an incoming queue under the queue lock, so any thread may
// post while a delivery runs. A delivery moves the incoming queue into a
// delivery queue and works through it under the delivery lock; what is posted
// meanwhile waits for the next delivery, and a handler that cancels messages
// (its own, or another receiver's) removes them from the delivery queue too.
// Posted messages hold no reference to their receivers: every object that may
// receive posted messages calls `cancelMessages(this, nullptr)` in its
// destructor. Cancelling and asking take only the queue lock, so another
// thread's cancel never waits for a whole delivery (whose handler may be
// waiting for that thread); it waits only while the message in hand is for
// the same receiver.
//
// Lock order: delivery lock, then directory lock, then queue lock. Handlers
// run under the delivery lock and may use every operation on their thread (the
// locks are recursive). The directory lock is never held while a receiver
// runs: named and channel sends call their receivers after letting go of it,
// each receiver held by a reference for the length of the call, so a handler
// may unregister receivers or remove channels meanwhile.

#include "base/messages/imessage.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <atomic>
#include <thread>
#include <cstddef>
#include <vector>

class CmBTreeDictionary;
class CmLinkedList;
class CmQueue;
class FMessage;

// One queued message: the message (one reference, released with the posted
// message) and its receiver (not held).
class FPostedMessage : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FPostedMessage, CmObject)

    // Takes over the caller's reference to the message.
    FPostedMessage(FMessage* message, Veltraxon::FUnknown* receiver) : message(message), receiver(receiver) {}
    FPostedMessage(const FPostedMessage&) = delete;
    FPostedMessage& operator=(const FPostedMessage&) = delete;
    ~FPostedMessage() override;

    // Two owners of one message would release it twice.
    CmObject* clone() const override { return nullptr; }

    FMessage* getMessage() const { return message; }
    Veltraxon::FUnknown* getReceiver() const { return receiver; }

private:
    FMessage* message;
    Veltraxon::FUnknown* receiver;
};

// A receiver id, unique among living receivers (the lowest free number from
// 1000 up), with a target object that it does not hold.
class FReceiver : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FReceiver, CmObject)
    FClass* classInfo() const override { return &FReceiver::classRecord; }
    static FClass classRecord;

    explicit FReceiver(CmObject* target = nullptr);
    FReceiver(const FReceiver&) = delete;
    FReceiver& operator=(const FReceiver&) = delete;
    ~FReceiver() override;

    // A copy would share the id.
    CmObject* clone() const override { return nullptr; }
    // Receivers order by id (0 equal, 1 when this id is greater, else -1);
    // other objects as root objects.
    int32 compare(const CmObject* other) const override;

    int32 getId() const { return id; }
    CmObject* getTarget() const { return target; }

private:
    int32 id;
    CmObject* target;
};

class FMessenger : public CmObject, public Veltraxon::IMessenger
{
    CM_DECLARE_CLASS_IDENTITY(FMessenger, CmObject)

    // Hands (receiver name, message) on to the network for the peers; it
    // copies what it keeps. Installed by the network messaging, absent until then.
    using ImportantRelay = void (*)(const char8* receiverName, FMessage* message);

    FMessenger();
    FMessenger(const FMessenger&) = delete;
    FMessenger& operator=(const FMessenger&) = delete;
    // Drops whatever is still queued.
    ~FMessenger() override;

    // The global messenger; null before it is made and after it is gone.
    static FMessenger* instance();

    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Slots 26 to 28 (IMessenger).
    tresult postMessage(Veltraxon::FUnknown* receiver, Veltraxon::FUnknown* message) override;
    tresult cancelMessages(Veltraxon::FUnknown* receiver, Veltraxon::FUnknown* message) override;
    // Null: whether the incoming queue holds anything. Else whether a message
    // for the receiver waits in either queue.
    bool hasMessages(Veltraxon::FUnknown* receiver) override;

    // Takes over the caller's reference to the message. With `unique`, a
    // message of the same name already waiting in the incoming queue for the
    // same receiver makes this one go (released).
    void postMessage(Veltraxon::FUnknown* receiver, FMessage* message, bool unique);
    // The next delivery call only clears the flag, so a message posted now is
    // delivered by the next idle cycle rather than the current one.
    void deferDelivery();
    // While suspended, deliveries do nothing. Answers the previous state.
    bool setSuspended(bool state);
    void deliverMessages();
    // With a filter, only the receiver's messages of the filter's name.
    // True when any was waiting.
    bool cancelMessages(Veltraxon::FUnknown* receiver, FMessage* filter);
    void cancelMessages(Veltraxon::FUnknown* receiver, std::nullptr_t)
    {
        cancelMessages(receiver, static_cast<FMessage*>(nullptr));
    }
    // Immediate: the receiver's notify result; the message stays the caller's.
    bool sendMessage(CmObject* receiver, FMessage* message);

    // Named receivers (no reference taken). False when the name is taken.
    bool registerReceiver(const char8* name, CmObject* receiver);
    // Removes the name and cancels the receiver's queued messages; false when
    // the name was not registered.
    bool unregisterReceiver(const char8* name);
    // The receiver's notify result, false for an unknown name; the message
    // stays the caller's. `important` first hands it to the network relay.
    bool sendMessageTo(const char8* name, FMessage* message, bool important);
    // Posts (not unique) to the named receiver; an unknown name releases the message.
    void postMessageTo(const char8* name, FMessage* message, bool important);

    // Channels are numbered from 1 in order of creation; a removed channel's
    // number is not given out again.
    int32 addChannel();
    bool removeChannel(int32 channel);
    // No reference taken; a receiver is in a channel at most once.
    bool addToChannel(int32 channel, CmObject* receiver);
    bool removeFromChannel(int32 channel, CmObject* receiver);
    // Posts a clone of the message to each receiver of the channel, then
    // releases the message (also when there is no such channel).
    void postToChannel(int32 channel, FMessage* message);
    // Calls each receiver's notify now; the message stays the caller's. False
    // when no channel was ever made.
    bool sendToChannel(int32 channel, FMessage* message);

    static void setImportantRelay(ImportantRelay relay);

private:
    // The queue lock is held by the caller.
    bool hasMessagesLocked(Veltraxon::FUnknown* receiver) const;
    static void dispatch(Veltraxon::FUnknown* receiver, FMessage* message);
    // The named receiver, or null; the directory lock is held by the caller.
    CmObject* findReceiver(const char8* name) const;
    // The channel's list, or null; the directory lock is held by the caller.
    CmLinkedList* channelList(int32 channel) const;

    CmBTreeDictionary* namedReceivers;
    FLock queueLock;
    FLock deliveryLock;
    FLock directoryLock;
    CmQueue* incoming;
    CmQueue* delivery;
    // The receivers of the messages being dispatched (a handler may deliver
    // again), under the queue lock, and the delivering thread.
    std::vector<Veltraxon::FUnknown*> inHand;
    std::atomic<std::thread::id> deliveringThread{};
    std::atomic<bool> skipNextDelivery{false};
    std::atomic<bool> suspended{false};
    // Channel n is entry n - 1; a removed channel leaves a null entry.
    std::vector<CmLinkedList*> channels;
};
