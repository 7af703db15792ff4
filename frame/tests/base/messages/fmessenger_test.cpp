/*
 * Checks FMessenger and the classes around it by posting and sending counted messages to recording
 * receivers, then comparing the names that arrived. A posted message waits in a queue until
 * deliverMessages runs, while a sent one reaches the receiver's notify before the call returns.
 * The fixture holds one messenger and two Recorder objects, whose optional handlers call back into
 * the messenger during delivery. TrackedMessage keeps a shared count of living instances, which
 * must be back at zero once the queue has been drained after a test. The last tests leave the
 * fixture aside and look at the global messenger, FReceiver and FPostedMessage.
 */
#include "base/messages/fmessenger.h"

#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace Veltraxon;

namespace
{

// An abstract class without data is as large as its one virtual table pointer, so a data member or
// a second table pointer added to the interface stops the build here.
static_assert(std::is_abstract_v<IMessenger> && sizeof(IMessenger) == sizeof(void*),
              "interfaces hold no data");
static_assert(std::is_abstract_v<IMessageReceiver> && sizeof(IMessageReceiver) == sizeof(void*),
              "interfaces hold no data");

// Reads the virtual table index out of a pointer to a virtual member function. It relies on the
// Itanium C++ ABI as used on x86-64, where such a pointer is stored as the byte offset in the
// table plus one, followed by an adjustment of this. A non-virtual member would hold a plain code
// address and give a meaningless number.
template <class Member>
std::ptrdiff_t messengerSlotOf(Member member)
{
    struct
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(member) == sizeof(representation));
    // A member pointer can't be cast to an integer, so its bytes are copied. For the fourth
    // virtual function the first word is 3 * 8 + 1 = 25, and (25 - 1) / 8 gives slot 3.
    std::memcpy(&representation, &member, sizeof(representation));
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

#if defined(__x86_64__)
// Binary plug-ins call through these positions, so reordering the functions or inserting one
// between them breaks callers built earlier. The test is limited to x86-64 because other platforms
// may encode member pointers differently; 64-bit ARM, for one, keeps the virtual flag in the
// adjustment.
TEST(FMessengerInterfaces, KeepThePublishedSlotOrder)
{
    EXPECT_EQ(messengerSlotOf(&IMessenger::queryInterface), 0);
    EXPECT_EQ(messengerSlotOf(&IMessenger::addRef), 1);
    EXPECT_EQ(messengerSlotOf(&IMessenger::release), 2);
    EXPECT_EQ(messengerSlotOf(&IMessenger::postMessage), 3);
    EXPECT_EQ(messengerSlotOf(&IMessenger::cancelMessages), 4);
    EXPECT_EQ(messengerSlotOf(&IMessenger::hasMessages), 5);
    // The first three slots belong to queryInterface, addRef and release, so the first function an
    // interface adds itself gets number 3.
    EXPECT_EQ(messengerSlotOf(&IMessageReceiver::receiveMessage), 3);
}
#endif

// A message that counts its living instances, clones included.
class TrackedMessage : public FMessage
{
    CM_DECLARE_CLASS_NO_RECORD(TrackedMessage, FMessage)
    explicit TrackedMessage(const char8* name = "") : FMessage(name) { ++alive; }
    // Clones made by copying must be counted here too, as the destructor subtracts one for them as
    // well and the count would otherwise fall below zero.
    TrackedMessage(const TrackedMessage& other) : FMessage(other) { ++alive; }
    ~TrackedMessage() override { --alive; }
    // Atomic because the threading tests create messages on several threads while another thread
    // releases them.
    static inline std::atomic<int> alive{0};
};

// Returns a new message with one reference. The messenger's own postMessage, postMessageTo and
// postToChannel take that reference over, so the tests pass the result straight in and don't
// release it.
FMessage* message(const char8* name)
{
    return new TrackedMessage(name);
}

// Records the names it is notified of; an optional handler runs on each.
class Recorder : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Recorder, CmObject)
    Recorder() = default;
    // Copies the base part alone: the copy starts with no recorded names, no handler and the
    // answer true.
    Recorder(const Recorder& other) : CmObject(other) {}

    bool notify(FMessage& message) override
    {
        // The name is stored as a string of its own, since a posted message may be destroyed right
        // after this call. It is recorded before the handler runs, so a handler that delivers
        // again or cancels can't change the order seen here.
        received.push_back(message.getName());
        if (handler) handler(message);
        return answer;
    }

    std::vector<std::string> received;
    std::function<void(FMessage&)> handler;
    // What notify returns; sendMessage and sendMessageTo pass it on to their caller.
    bool answer = true;
};

using Names = std::vector<std::string>;

// A plug-in object that takes messages through IMessageReceiver.
class PlugReceiver : public CmObject, public IMessageReceiver
{
    CM_DECLARE_CLASS_NO_RECORD(PlugReceiver, CmObject)
    PlugReceiver() = default;
    PlugReceiver(const PlugReceiver& other) : CmObject(other), IMessageReceiver() {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Answers for the interface itself, as CmObject is asked only about the remaining ids. The
        // reference added here belongs to the caller, who has to release it.
        if (iidEqual(iid, IMessageReceiver::iid))
        {
            addRef();
            *obj = static_cast<IMessageReceiver*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult receiveMessage(IMessage* message) override
    {
        received.push_back(message ? message->getName() : "(null)");
        return kResultOk;
    }
    bool notify(FMessage&) override
    {
        ++notified;
        return true;
    }

    std::vector<std::string> received;
    int notified = 0;
};

// Gives each test a fresh messenger and two receivers. Members are destroyed in reverse order, so
// the receivers go before the messenger, and TearDown empties the queue while all three still
// exist.
class FMessengerTest : public ::testing::Test
{
protected:
    // Starting from zero keeps a leak in one test from failing the tests after it.
    void SetUp() override { TrackedMessage::alive = 0; }
    void TearDown() override
    {
        // Runs after the test body has ended, so its local variables are gone. A test whose
        // handler captures locals must therefore leave nothing queued for that receiver. A
        // messenger left suspended would deliver nothing here and fail the count below.
        messenger.deliverMessages();
        EXPECT_EQ(TrackedMessage::alive.load(), 0);
        // The relay is set on the class and not on one messenger, so it would otherwise stay in
        // place for later tests.
        FMessenger::setImportantRelay(nullptr);
    }

    FMessenger messenger;
    Recorder first;
    Recorder second;
};

// Posting calls no receiver; order is kept per receiver even with another receiver's message in
// between.
TEST_F(FMessengerTest, DeliversInPostingOrderAtTheNextDelivery)
{
    messenger.postMessage(&first, message("A"), false);
    messenger.postMessage(&second, message("X"), false);
    messenger.postMessage(&first, message("B"), false);
    messenger.postMessage(&first, message("C"), false);
    EXPECT_TRUE(first.received.empty());
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"A", "B", "C"}));
    EXPECT_EQ(second.received, (Names{"X"}));
    EXPECT_EQ(TrackedMessage::alive.load(), 0);
    EXPECT_FALSE(messenger.hasMessages(nullptr));
}

// The unique flag compares name and receiver together, and acts only on the post that carries it.
// Of six posts one is dropped, which leaves four for the first receiver and one for the second.
// The last "Refresh" is posted without the flag and is queued beside the waiting one.
TEST_F(FMessengerTest, UniqueKeepsOneMessagePerNameAndReceiver)
{
    messenger.postMessage(&first, message("Refresh"), true);
    messenger.postMessage(&first, message("Refresh"), true);
    EXPECT_EQ(TrackedMessage::alive.load(), 1); // the duplicate was released
    messenger.postMessage(&first, message("Other"), true);
    messenger.postMessage(&second, message("Refresh"), true);
    messenger.postMessage(&first, message("refresh"), true); // names are case-sensitive
    messenger.postMessage(&first, message("Refresh"), false);
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Refresh", "Other", "refresh", "Refresh"}));
    EXPECT_EQ(second.received, (Names{"Refresh"}));
}

// The message being handled no longer counts as waiting, so a unique post of the same name from
// inside its handler isn't taken for a duplicate. Without this a receiver that asks for another
// round while handling one would lose it.
TEST_F(FMessengerTest, UniquePostDuringDeliveryOfThatNameIsQueued)
{
    int calls = 0;
    first.handler = [&](FMessage&)
    {
        if (++calls == 1)
        {
            messenger.postMessage(&first, message("Tick"), true);
            EXPECT_TRUE(messenger.hasMessages(&first));
        }
    };
    messenger.postMessage(&first, message("Tick"), true);
    messenger.deliverMessages();
    EXPECT_EQ(calls, 1); // posted during a delivery: waits for the next one
    messenger.deliverMessages();
    EXPECT_EQ(calls, 2);
}

// The request is used up by the next deliverMessages call, which delivers nothing; the call after
// that works as usual.
TEST_F(FMessengerTest, DeferDeliverySkipsOneDelivery)
{
    messenger.postMessage(&first, message("Later"), false);
    messenger.deferDelivery();
    messenger.deliverMessages();
    EXPECT_TRUE(first.received.empty());
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Later"}));
}

// Suspension holds messages back without dropping them, for any number of delivery calls, and
// posting stays possible. setSuspended returns the previous state, hence false at the first call
// and true at the second.
TEST_F(FMessengerTest, NothingIsDeliveredWhileSuspended)
{
    EXPECT_FALSE(messenger.setSuspended(true));
    messenger.postMessage(&first, message("A"), false);
    messenger.postMessage(&first, message("B"), false);
    messenger.deliverMessages();
    messenger.deliverMessages();
    EXPECT_TRUE(first.received.empty());
    EXPECT_TRUE(messenger.hasMessages(&first));
    EXPECT_TRUE(messenger.setSuspended(false));
    messenger.postMessage(&first, message("C"), false);
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"A", "B", "C"}));
}

// The queue is A, X, B, Y, C. While A is handled the cancel removes B and C from the batch already
// being delivered, and X and Y keep their places. A itself stays valid until its handler returns.
TEST_F(FMessengerTest, HandlerThatCancelsItsOwnMessagesGetsNoMore)
{
    first.handler = [&](FMessage&) { messenger.cancelMessages(&first, nullptr); };
    messenger.postMessage(&first, message("A"), false);
    messenger.postMessage(&second, message("X"), false);
    messenger.postMessage(&first, message("B"), false);
    messenger.postMessage(&second, message("Y"), false);
    messenger.postMessage(&first, message("C"), false);
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"A"}));
    EXPECT_EQ(second.received, (Names{"X", "Y"}));
    EXPECT_EQ(TrackedMessage::alive.load(), 0);
}

TEST_F(FMessengerTest, CancelByNameOrAllLeavesOtherReceivers)
{
    messenger.postMessage(&first, message("Keep"), false);
    messenger.postMessage(&first, message("Drop"), false);
    messenger.postMessage(&second, message("Drop"), false);
    messenger.postMessage(&first, message("Drop"), false);
    // The filter serves by its name alone. It is a plain FMessage, so it doesn't add to the count:
    // four tracked messages less the two "Drop" for the first receiver leave 2.
    FMessage filter("Drop");
    messenger.cancelMessages(&first, &filter);
    EXPECT_EQ(TrackedMessage::alive.load(), 2);
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Keep"}));
    EXPECT_EQ(second.received, (Names{"Drop"}));

    messenger.postMessage(&first, message("A"), false);
    messenger.postMessage(&second, message("B"), false);
    messenger.postMessage(&first, message("C"), false);
    // A null filter matches all messages of that receiver.
    messenger.cancelMessages(&first, nullptr);
    EXPECT_FALSE(messenger.hasMessages(&first));
    EXPECT_TRUE(messenger.hasMessages(&second));
    messenger.cancelMessages(&first, nullptr); // nothing left: no harm
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Keep"}));
    EXPECT_EQ(second.received, (Names{"Drop", "B"}));
}

// X has been taken up by the running delivery when the handler for A cancels it, so cancelling
// must reach the messages of that batch as well as newly posted ones.
TEST_F(FMessengerTest, HandlerCancelsAnotherReceiversWaitingMessages)
{
    first.handler = [&](FMessage&) { messenger.cancelMessages(&second, nullptr); };
    messenger.postMessage(&first, message("A"), false);
    messenger.postMessage(&second, message("X"), false);
    messenger.deliverMessages();
    EXPECT_TRUE(second.received.empty());
}

TEST_F(FMessengerTest, HasMessagesOfNullLooksOnlyAtTheIncomingQueue)
{
    // Both flags start with the opposite of the expected value, so the test also fails if the
    // handler never runs.
    bool anyWaiting = true;
    bool secondWaiting = false;
    first.handler = [&](FMessage&)
    {
        anyWaiting = messenger.hasMessages(nullptr);
        secondWaiting = messenger.hasMessages(&second);
    };
    EXPECT_FALSE(messenger.hasMessages(nullptr));
    messenger.postMessage(&first, message("A"), false);
    messenger.postMessage(&second, message("B"), false);
    EXPECT_TRUE(messenger.hasMessages(nullptr));
    EXPECT_TRUE(messenger.hasMessages(&first));
    messenger.deliverMessages();
    EXPECT_FALSE(anyWaiting);   // B waits only in the delivery queue
    EXPECT_TRUE(secondWaiting); // but it is there
}

// A receiver that offers IMessageReceiver is called through it and its notify is left out. The
// count of 1 at the end shows that a reference obtained for the call has been given back.
TEST_F(FMessengerTest, InterfaceReceiverGetsReceiveMessageInsteadOfNotify)
{
    PlugReceiver plug;
    messenger.postMessage(static_cast<CmObject*>(&plug), message("ForPlug"), false);
    messenger.deliverMessages();
    EXPECT_EQ(plug.received, (Names{"ForPlug"}));
    EXPECT_EQ(plug.notified, 0);
    EXPECT_EQ(plug.getRefCount(), 1);
}

TEST_F(FMessengerTest, NullReceiverMessagesAreReleasedWithoutACall)
{
    // A message without a receiver is still queued, as the check below shows, and is released when
    // its turn comes. A null message leaves no entry.
    messenger.postMessage(nullptr, message("Nobody"), false);
    messenger.postMessage(&first, nullptr, false); // nothing to post
    EXPECT_TRUE(messenger.hasMessages(nullptr));
    messenger.deliverMessages();
    EXPECT_EQ(TrackedMessage::alive.load(), 0);
    EXPECT_TRUE(first.received.empty());
}

TEST_F(FMessengerTest, HandlersMayPostAndDeliverAgain)
{
    first.handler = [&](FMessage& m)
    {
        // The name check keeps "After" from posting and delivering again. The nested call delivers
        // "Inner" although it was posted during the outer delivery, because that call counts as
        // the next delivery.
        if (m.isMessage("Outer"))
        {
            messenger.postMessage(&second, message("Inner"), false);
            messenger.deliverMessages(); // a modal loop inside a handler
        }
    };
    messenger.postMessage(&first, message("Outer"), false);
    messenger.postMessage(&first, message("After"), false);
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Outer", "After"}));
    EXPECT_EQ(second.received, (Names{"Inner"}));
}

// The destructor has to release both queued messages without calling the receiver. Registration
// and channel membership must leave no reference behind, so both receivers end with the count they
// started with.
TEST_F(FMessengerTest, DestroyingTheMessengerDropsWhatIsQueued)
{
    {
        FMessenger local;
        local.postMessage(&first, message("A"), false);
        local.postMessage(&first, message("B"), false);
        local.registerReceiver("name", &first);
        EXPECT_EQ(local.addChannel(), 1);
        local.addToChannel(1, &second);
    }
    EXPECT_EQ(TrackedMessage::alive.load(), 0);
    EXPECT_EQ(first.getRefCount(), 1);
    EXPECT_EQ(second.getRefCount(), 1);
}

TEST_F(FMessengerTest, PlugInInterfacePostsOnlyFrameworkMessages)
{
    IMessenger* plug = &messenger;
    Recorder notAMessage;
    // The interface accepts any object, so the messenger has to find out whether it is an
    // FMessage. A Recorder is refused and nothing is queued.
    EXPECT_EQ(plug->postMessage(&first, &notAMessage), kResultFalse);
    EXPECT_FALSE(plug->hasMessages(nullptr));

    FMessage* posted = message("Plugged");
    // Unlike the messenger's own postMessage, the interface adds a reference and leaves the
    // caller's alone: 1 + 1 = 2 while queued, and 1 again after delivery.
    EXPECT_EQ(plug->postMessage(&first, static_cast<IMessage2*>(posted)), kResultOk);
    EXPECT_EQ(posted->getRefCount(), 2); // the caller keeps its own reference
    EXPECT_TRUE(plug->hasMessages(&first));
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Plugged"}));
    EXPECT_EQ(posted->getRefCount(), 1);
    posted->releaseRef();

    FMessage* a = message("A");
    FMessage* b = message("B");
    plug->postMessage(&first, static_cast<IMessage2*>(a));
    plug->postMessage(&first, static_cast<IMessage2*>(b));
    // The caller may let go at once, since the queue's own references keep both messages alive.
    a->releaseRef();
    b->releaseRef();
    FMessage filter("A");
    EXPECT_EQ(plug->cancelMessages(&first, static_cast<IMessage2*>(&filter)), kResultOk);
    EXPECT_TRUE(plug->hasMessages(&first));
    EXPECT_EQ(plug->cancelMessages(&first, nullptr), kResultOk);
    EXPECT_FALSE(plug->hasMessages(&first));
}

TEST_F(FMessengerTest, QueryInterfaceHandsOutTheMessengerPart)
{
    void* obj = nullptr;
    EXPECT_EQ(messenger.queryInterface(IMessenger::iid, &obj), kResultOk);
    // The result must point to the IMessenger part, because the caller will use it as that type
    // without any further conversion.
    EXPECT_EQ(obj, static_cast<IMessenger*>(&messenger));
    EXPECT_EQ(messenger.getRefCount(), 2);
    static_cast<IMessenger*>(obj)->release();
    EXPECT_EQ(messenger.queryInterface(IMessage::iid, &obj), kNoInterface);
    // A failed query clears the output, so the pointer from the earlier success can't be used by
    // mistake.
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(messenger.getRefCount(), 1);
    EXPECT_EQ(messenger.clone(), nullptr);
}

// The message lives on the stack, which works because sending is finished when the call returns
// and takes over no reference. The result is the receiver's answer, or false without a receiver.
TEST_F(FMessengerTest, SendMessageCallsNotifyAtOnce)
{
    FMessage now("Now");
    first.answer = false;
    EXPECT_FALSE(messenger.sendMessage(&first, &now));
    second.answer = true;
    EXPECT_TRUE(messenger.sendMessage(&second, &now));
    EXPECT_EQ(first.received, (Names{"Now"}));
    EXPECT_FALSE(messenger.sendMessage(nullptr, &now));
    EXPECT_FALSE(messenger.hasMessages(nullptr));
}

// ---------------------------------------------------------------------------
// Named receivers

TEST_F(FMessengerTest, NamedReceiversSendAndPost)
{
    EXPECT_TRUE(messenger.registerReceiver("First", &first));
    // A name belongs to its first holder until it is unregistered; a second claim fails and leaves
    // the entry as it was.
    EXPECT_FALSE(messenger.registerReceiver("First", &second));
    EXPECT_FALSE(messenger.registerReceiver(nullptr, &second));
    EXPECT_TRUE(messenger.registerReceiver("Second", &second));

    FMessage direct("Direct");
    first.answer = false;
    // False here is the receiver's own answer, while the false for "Nobody" means that no one was
    // called. The result alone doesn't tell these apart.
    EXPECT_FALSE(messenger.sendMessageTo("First", &direct, false));
    EXPECT_TRUE(messenger.sendMessageTo("Second", &direct, false));
    EXPECT_FALSE(messenger.sendMessageTo("Nobody", &direct, false));
    EXPECT_FALSE(messenger.sendMessageTo("first", &direct, false)); // names are exact
    EXPECT_EQ(first.received, (Names{"Direct"}));
    EXPECT_EQ(direct.getRefCount(), 1);
    // Still 1 while registered: the directory doesn't keep its receivers alive, so a receiver has
    // to be unregistered before it goes.
    EXPECT_EQ(first.getRefCount(), 1);

    messenger.postMessageTo("First", message("Posted"), false);
    messenger.postMessageTo("Nobody", message("Lost"), false);
    EXPECT_EQ(TrackedMessage::alive.load(), 1); // the unknown name's message went
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Direct", "Posted"}));
}

// Unregistering cancels by receiver and not by name, so B, which was posted directly, goes
// together with A. D finds no entry for the name and is dropped at once.
TEST_F(FMessengerTest, UnregisterCancelsTheReceiversQueuedMessages)
{
    messenger.registerReceiver("First", &first);
    messenger.postMessageTo("First", message("A"), false);
    messenger.postMessage(&first, message("B"), false);
    messenger.postMessage(&second, message("C"), false);
    EXPECT_TRUE(messenger.unregisterReceiver("First"));
    EXPECT_FALSE(messenger.unregisterReceiver("First"));
    EXPECT_FALSE(messenger.hasMessages(&first));
    messenger.postMessageTo("First", message("D"), false);
    messenger.deliverMessages();
    EXPECT_TRUE(first.received.empty());
    EXPECT_EQ(second.received, (Names{"C"}));
    // The name can be taken again.
    EXPECT_TRUE(messenger.registerReceiver("First", &second));
}

TEST_F(FMessengerTest, ImportantMessagesGoToTheRelayFirst)
{
    // Static, so that the relay lambda can use it without a capture. It outlives the test, and
    // clearing it keeps a repeated run from seeing old entries.
    static std::vector<std::string> relayed;
    relayed.clear();
    FMessenger::setImportantRelay([](const char8* name, FMessage* m)
                                  { relayed.push_back(std::string(name) + ":" + m->getName()); });
    messenger.registerReceiver("First", &first);
    FMessage sent("Sent");
    messenger.sendMessageTo("First", &sent, true);
    messenger.sendMessageTo("First", &sent, false);
    messenger.postMessageTo("First", message("Posted"), true);
    messenger.postMessageTo("First", message("Quiet"), false);
    // Nothing has been delivered yet, so the relay is called while posting and not at delivery.
    // Only the two calls with the important flag appear.
    EXPECT_EQ(relayed, (Names{"First:Sent", "First:Posted"}));
    FMessenger::setImportantRelay(nullptr);
    messenger.sendMessageTo("First", &sent, true);
    EXPECT_EQ(relayed.size(), 2u);
}

// Names may change from inside a handler. Unregistering "Second" takes "Cancelled" out of the
// running batch, and the message posted through the new name waits for the second delivery.
TEST_F(FMessengerTest, HandlerMayUnregisterAndRegisterNames)
{
    messenger.registerReceiver("First", &first);
    messenger.registerReceiver("Second", &second);
    first.handler = [&](FMessage&)
    {
        EXPECT_TRUE(messenger.unregisterReceiver("Second"));
        EXPECT_TRUE(messenger.registerReceiver("Again", &second));
        messenger.postMessageTo("Again", message("ViaName"), false);
    };
    messenger.postMessageTo("First", message("Go"), false);
    messenger.postMessageTo("Second", message("Cancelled"), false); // waits behind "Go"
    messenger.deliverMessages();
    EXPECT_TRUE(second.received.empty());
    messenger.deliverMessages();
    EXPECT_EQ(second.received, (Names{"ViaName"}));
}

// ---------------------------------------------------------------------------
// Channels

TEST_F(FMessengerTest, ChannelsAreNumberedFromOne)
{
    FMessage m("m");
    // With no channel made the result is false. Once a channel exists, even an unknown number
    // gives true, so the result doesn't prove that anyone was reached.
    EXPECT_FALSE(messenger.sendToChannel(1, &m)); // no channel ever made
    EXPECT_EQ(messenger.addChannel(), 1);
    EXPECT_EQ(messenger.addChannel(), 2);
    EXPECT_TRUE(messenger.sendToChannel(7, &m)); // unknown number: nothing, yet true
    messenger.postToChannel(3, message("Lost"));
    EXPECT_EQ(TrackedMessage::alive.load(), 0);
    EXPECT_FALSE(messenger.hasMessages(nullptr));
    EXPECT_FALSE(messenger.addToChannel(3, &first));
    EXPECT_FALSE(messenger.addToChannel(0, &first));
    EXPECT_FALSE(messenger.removeChannel(3));
}

// Posting to a channel queues one clone per member, so one receiver's changes to its message can't
// reach another. Sending passes the same object to the members in turn and makes no copy.
TEST_F(FMessengerTest, PostToChannelGivesEachReceiverItsOwnCopy)
{
    const int32 channel = messenger.addChannel();
    EXPECT_TRUE(messenger.addToChannel(channel, &first));
    EXPECT_TRUE(messenger.addToChannel(channel, &second));
    EXPECT_FALSE(messenger.addToChannel(channel, &first)); // once per channel
    std::vector<FMessage*> seen;
    first.handler = [&](FMessage& m) { seen.push_back(&m); };
    second.handler = first.handler;

    FMessage* original = message("Broadcast");
    original->setInt("value", 5);
    messenger.postToChannel(channel, original);
    EXPECT_EQ(TrackedMessage::alive.load(), 2); // two clones; the original went
    messenger.deliverMessages();
    EXPECT_EQ(first.received, (Names{"Broadcast"}));
    EXPECT_EQ(second.received, (Names{"Broadcast"}));
    ASSERT_EQ(seen.size(), 2u);
    // Both clones exist from posting on, so their addresses must differ. The pointers are only
    // compared, as the messages are gone by now.
    EXPECT_NE(seen[0], seen[1]);

    EXPECT_TRUE(messenger.removeFromChannel(channel, &first));
    EXPECT_FALSE(messenger.removeFromChannel(channel, &first));
    FMessage direct("Direct");
    EXPECT_TRUE(messenger.sendToChannel(channel, &direct));
    EXPECT_EQ(first.received, (Names{"Broadcast"}));
    EXPECT_EQ(second.received, (Names{"Broadcast", "Direct"}));
    EXPECT_EQ(direct.getRefCount(), 1);
    // Channel membership adds no lasting reference either.
    EXPECT_EQ(second.getRefCount(), 1);
}

// Numbers stay tied to their channels. After 1 is removed, 2 still reaches its receiver and the
// next new channel gets 3, so an old number can't come to mean a different channel.
TEST_F(FMessengerTest, RemovingAChannelKeepsTheOtherNumbers)
{
    const int32 one = messenger.addChannel();
    const int32 two = messenger.addChannel();
    messenger.addToChannel(one, &first);
    messenger.addToChannel(two, &second);
    EXPECT_TRUE(messenger.removeChannel(one));
    EXPECT_FALSE(messenger.removeChannel(one));
    FMessage m("Still two");
    messenger.sendToChannel(two, &m);
    messenger.sendToChannel(one, &m);
    EXPECT_TRUE(first.received.empty());
    EXPECT_EQ(second.received, (Names{"Still two"}));
    EXPECT_EQ(messenger.addChannel(), 3);
}

// A handler may take other receivers out of the channel, or drop the channel,
// while it is being walked; every receiver found at the start is still called
// and stays alive for its call.
TEST_F(FMessengerTest, SendToChannelSurvivesHandlersChangingTheChannel)
{
    const int32 channel = messenger.addChannel();
    // Allocated on the heap because its last reference must go during the walk. The handler gives
    // up the creator's reference, so the test body doesn't release it again.
    auto* doomed = new Recorder;
    messenger.addToChannel(channel, &first);
    messenger.addToChannel(channel, doomed);
    messenger.addToChannel(channel, &second);
    first.handler = [&](FMessage&)
    {
        messenger.removeFromChannel(channel, doomed);
        doomed->releaseRef(); // its owner lets go while the walk still holds it
        messenger.removeChannel(channel);
    };
    bool doomedCalled = false;
    doomed->handler = [&](FMessage&) { doomedCalled = true; };
    FMessage m("Walk");
    EXPECT_TRUE(messenger.sendToChannel(channel, &m));
    EXPECT_TRUE(doomedCalled);
    EXPECT_EQ(second.received, (Names{"Walk"}));
    // The channel is gone, so the first handler doesn't run again. A second run would release the
    // destroyed receiver once more.
    messenger.sendToChannel(channel, &m);
    EXPECT_EQ(first.received, (Names{"Walk"}));
}

// ---------------------------------------------------------------------------
// Threads

// Several threads post while the GUI side keeps delivering: nothing is lost
// and each thread's messages arrive in the order it posted them.
TEST_F(FMessengerTest, PostingFromSeveralThreadsDuringDelivery)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // One list per posting thread. Only the delivering thread writes to them, so they need no
    // lock.
    std::vector<std::vector<int64>> order(kThreads);
    first.handler = [&](FMessage& m)
    { order[static_cast<size_t>(m.getInt("thread"))].push_back(m.getInt("n")); };

    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
    {
        posters.emplace_back(
            [&, t]
            {
                for (int n = 0; n < kPerThread; ++n)
                {
                    FMessage* m = message("Seq");
                    m->setInt("thread", t);
                    m->setInt("n", n);
                    messenger.postMessage(&first, m, false);
                    // The answer is ignored. Ten calls per thread, at n = 0, 50 and so on to 450,
                    // make the queue lookup compete with posting and delivery.
                    if (n % 50 == 0) messenger.hasMessages(&first);
                }
                finished.fetch_add(1);
            });
    }
    // The finished count is read first: once it is 4 nothing more is posted, so an empty incoming
    // queue then really means the end.
    while (finished.load() < kThreads || messenger.hasMessages(nullptr))
        messenger.deliverMessages();
    for (std::thread& poster : posters)
        poster.join();
    messenger.deliverMessages();

    EXPECT_EQ(first.received.size(), static_cast<size_t>(kThreads * kPerThread));
    for (int t = 0; t < kThreads; ++t)
    {
        // Stops the test before the loop below could index past the end of a short list.
        ASSERT_EQ(order[static_cast<size_t>(t)].size(), static_cast<size_t>(kPerThread));
        for (int n = 0; n < kPerThread; ++n)
            EXPECT_EQ(order[static_cast<size_t>(t)][static_cast<size_t>(n)], n);
    }
}

// A handler that uses the named directory while another thread unregisters
// (directory, then cancelling under the delivery lock) must not deadlock.
TEST_F(FMessengerTest, DirectoryUseFromHandlersAndOtherThreadsDoesNotDeadlock)
{
    constexpr int kRounds = 300;
    Recorder target;
    first.handler = [&](FMessage&)
    {
        messenger.postMessageTo("Target", message("ToTarget"), false);
        messenger.registerReceiver("Temp", &second);
        messenger.unregisterReceiver("Temp");
        messenger.addChannel();
    };
    std::atomic<bool> stop{false};
    std::thread other(
        [&]
        {
            while (!stop.load())
            {
                messenger.registerReceiver("Target", &target);
                messenger.unregisterReceiver("Target");
                FMessage probe("Probe");
                // The channel may not exist yet and never has members, so this call reaches no one
                // and only adds contention on the channel list.
                messenger.sendToChannel(1, &probe);
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        messenger.postMessage(&first, message("Round"), false);
        messenger.deliverMessages();
    }
    stop.store(true);
    other.join();
    // The target is a local object and dies before TearDown delivers again, so neither its name
    // nor a message for it may remain when the body ends.
    messenger.unregisterReceiver("Target");
    messenger.deliverMessages();
    EXPECT_EQ(first.received.size(), static_cast<size_t>(kRounds));
}

// Cancelling from another thread waits for a running delivery, so a receiver
// that cancels and then dies is never called afterwards.
// A handler waiting for a thread that lets an object go (which cancels its
// messages) must not deadlock: the cancel takes the waiting message at once.
TEST_F(FMessengerTest, CancelFromAnotherThreadDoesNotWaitForTheDelivery)
{
    std::atomic<bool> cancelled{false};
    bool cancelledWhileHandling = false;
    // Declared outside the handler that starts it, so it can be joined after the delivery. Joining
    // the delivering thread first makes sure that the assignment has happened.
    std::thread canceller;
    first.handler = [&](FMessage&)
    {
        canceller = std::thread(
            [&]
            {
                messenger.cancelMessages(&second, nullptr);
                cancelled.store(true);
            });
        // The time limit turns a would-be deadlock into a failed check: if the cancel waited for
        // the delivery, this handler would otherwise wait for it forever.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cancelled.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        cancelledWhileHandling = cancelled.load();
    };
    messenger.postMessage(&first, message("Hold"), false);
    messenger.postMessage(&second, message("Next"), false);
    std::thread gui([&] { messenger.deliverMessages(); });
    gui.join();
    canceller.join();
    EXPECT_TRUE(cancelledWhileHandling) << "the cancel waited for the whole delivery";
    EXPECT_EQ(first.received, (Names{"Hold"}));
    EXPECT_TRUE(second.received.empty()) << "the cancelled message was still delivered";
}

// A receiver going on another thread while its own handler runs waits for the
// handler, so the handler never runs on a freed receiver.
TEST_F(FMessengerTest, CancelFromAnotherThreadForTheReceiverInHandWaitsForItsHandler)
{
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    first.handler = [&](FMessage&)
    {
        inHandler.store(true);
        while (!release.load())
            std::this_thread::yield();
    };
    messenger.postMessage(&first, message("Hold"), false);
    std::thread gui([&] { messenger.deliverMessages(); });
    // The cancel may start only when the handler is known to be running; an earlier one would just
    // remove the message, and the handler would never run.
    while (!inHandler.load())
        std::this_thread::yield();
    std::atomic<bool> cancelled{false};
    std::thread canceller(
        [&]
        {
            messenger.cancelMessages(&first, nullptr);
            cancelled.store(true);
        });
    // Gives the canceller time to return too early. On a slow machine it may not have started yet,
    // and then the check passes without having tested the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cancelled.load()) << "the cancel returned while the receiver's handler ran";
    // Must come before the joins, because the handler, and with it the waiting cancel, ends only
    // after this.
    release.store(true);
    gui.join();
    canceller.join();
    EXPECT_TRUE(cancelled.load());
}

// ---------------------------------------------------------------------------
// The global messenger and the host classes

TEST(FMessengerGlobal, ExistsAndIsOfferedAsAHostClass)
{
    FMessenger* global = FMessenger::instance();
    ASSERT_NE(global, nullptr);
    FHostClasses::runRegistrars();

    FUnknown* unknown = FHostClasses::getInstance(IMessenger::iid);
    ASSERT_NE(unknown, nullptr);
    // The host class hands out the one global messenger, not a new object, yet the caller still
    // gets a reference to release.
    EXPECT_EQ(unknown, static_cast<IMessenger*>(global));
    unknown->release();

    for (const FUID* iid : {&IMessage::iid, &IMessage2::iid})
    {
        FUnknown* made = FHostClasses::getInstance(*iid);
        ASSERT_NE(made, nullptr);
        auto* fresh = static_cast<FMessage*>(CmObject::castFromUnknown(made, "FMessage"));
        ASSERT_NE(fresh, nullptr);
        // Both ids lead to the same IMessage2 part, so a pointer requested as IMessage can be used
        // as either. The cast to FMessage adds no reference: the count stays 1 and the single
        // release below frees the message.
        EXPECT_EQ(made, static_cast<IMessage2*>(fresh));
        EXPECT_STREQ(fresh->getName(), "");
        EXPECT_EQ(fresh->getRefCount(), 1);
        made->release();
    }
}

TEST(FReceiver, IdsAreUniqueAmongLivingReceiversAndReused)
{
    auto* a = new FReceiver;
    auto* b = new FReceiver(a);
    EXPECT_GE(a->getId(), 1000);
    EXPECT_NE(a->getId(), b->getId());
    EXPECT_EQ(b->getTarget(), a);
    // Order follows the ids, whichever object was made first, and swapping the two sides must flip
    // the sign.
    EXPECT_EQ(a->compare(b), a->getId() > b->getId() ? 1 : -1);
    EXPECT_EQ(b->compare(a), -a->compare(b));
    EXPECT_EQ(a->compare(a), 0);
    EXPECT_EQ(a->clone(), nullptr);
    // Read before the release, which destroys the object. The id then becomes free and the next
    // receiver made takes it, so an id identifies a receiver only while that receiver lives.
    const int32 freed = a->getId();
    a->releaseRef();
    auto* c = new FReceiver;
    EXPECT_EQ(c->getId(), freed);

    CmObject* made = FClassRegistry::instance()->createInstance("FReceiver");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("FReceiver"));
    EXPECT_EQ(static_cast<FReceiver*>(made)->getTarget(), nullptr);
    made->releaseRef();
    b->releaseRef();
    c->releaseRef();
}

TEST(FPostedMessage, ReleasesItsMessageAndIsNotCloned)
{
    auto* m = new FMessage("m");
    // The posted entry takes over one reference instead of adding its own. The count goes from 1
    // to 2 here and back to 1 when the entry is destroyed, which leaves the creator's reference to
    // release.
    m->retain();
    auto* posted = new FPostedMessage(m, nullptr);
    EXPECT_EQ(posted->clone(), nullptr);
    EXPECT_EQ(posted->getMessage(), m);
    posted->releaseRef();
    EXPECT_EQ(m->getRefCount(), 1);
    m->releaseRef();
}

} // namespace
