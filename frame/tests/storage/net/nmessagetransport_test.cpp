#include "storage/net/nmessagetransport.h"

#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/net/nmessage.h"
#include "storage/net/nmessenger.h"
#include "storage/net/nserver.h"
#include "storage/net/nstream.h"

#include "lantesting.h"
#include "loopbackpeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace LanTesting;
using Veltraxon::String;

namespace
{

const char* const kReceiver = "LanTransportReceiver";

// Counts instances, so that a test can tell whether the reader made one.
class LanProbe : public CmObject
{
    CM_DECLARE_CLASS(LanProbe, CmObject)
    LanProbe() { ++made; }
    LanProbe(const LanProbe& other) : CmObject(other) { ++made; }
    static inline std::atomic<int> made{0};
};
CM_IMPLEMENT_CLASS(LanProbe, CmObject, 0);

// A clock whose answers a test can hold back.
class GateClock : public CmObject, public INetClock
{
public:
    bool getNetTime(int64& time) override
    {
        std::unique_lock<std::mutex> guard(lock);
        ++waiting;
        changed.notify_all();
        changed.wait(guard, [this]() { return open; });
        time = now;
        return true;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    bool waitForCaller(int milliseconds)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                [this]() { return waiting > 0; });
    }
    int64 now = 0;
    bool open = true;

private:
    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
};

// A started messenger on loopback, with a receiver registered under
// kReceiver that opted in to network delivery.
class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        messenger = new NMessenger;
        ASSERT_TRUE(messenger->start());
        port = messenger->getListenPort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(FMessenger::instance()->registerReceiver(kReceiver, &recorder));
        NMessenger::allowNetworkReceiver(kReceiver);
    }
    void TearDown() override
    {
        delete messenger;
        NMessenger::disallowNetworkReceiver(kReceiver);
        FMessenger::instance()->unregisterReceiver(kReceiver);
    }

    // Sends raw bytes over a connection of their own and closes it.
    bool sendRaw(const std::string& bytes)
    {
        LoopbackPeer client;
        return client.connectTo(port) && client.send(bytes);
    }

    // A valid message through the real sending path; waits until it arrived,
    // which means every connection before it has been handled.
    bool sendMarker()
    {
        FUrl url(NUrlMsgHandler::kProtocol, "127.0.0.1", port, u"");
        auto* marker = new FMessage("marker");
        messenger->sendImportant(&url, kReceiver, marker);
        marker->releaseRef();
        return pumpUntil([this]() { return recorder.countNamed("marker") == 1; });
    }

    LoopbackSettings settings;
    Recorder recorder;
    NMessenger* messenger = nullptr;
    uint16_t port = 0;
};

// Reads what a sender wrote: the receiver name, the reserved value and the
// message, with a plain reading archive.
FMessage* parseWire(const std::string& bytes, std::string& receiver, int32& reserved)
{
    auto* stream = new FMemoryStream(const_cast<char*>(bytes.data()), int32(bytes.size()));
    stream->setByteOrder(1);
    FSimpleArchive archive(stream, false);
    FString name;
    FMessage* message = nullptr;
    if (name.readBinary(archive) && stream->readInt32(reserved))
    {
        receiver = text8(name);
        message = new FMessage;
        if (!message->readBinary(archive))
        {
            message->releaseRef();
            message = nullptr;
        }
    }
    stream->releaseRef();
    return message;
}

} // namespace

// ---------------------------------------------------------------------------
// Sending

TEST(NMessageTransport, SenderWritesNameReservedZeroAndMessageBigEndian)
{
    LoopbackSettings settings;
    LoopbackPeer peer;
    NMessenger messenger;
    FUrl url(NUrlMsgHandler::kProtocol, "127.0.0.1", peer.getPort(), u"");

    auto* message = new FMessage("hello");
    message->setInt("count", 0x0102030405060708LL);
    message->setString8("text", "abc");
    message->setString16("wide", u"\u00e9t\u00e9");
    message->setFloat("ratio", 0.25);
    messenger.sendImportant(&url, "Far Receiver", message);
    message->releaseRef();

    ASSERT_TRUE(peer.acceptClient());
    const std::string bytes = peer.receive(1 << 16);
    EXPECT_TRUE(messenger.getSendPool().waitIdle(10000));

    // The head is fixed byte for byte: sized name, int32 0, the message name.
    const std::string head = Wire().sized("Far Receiver").int32(0).sized("hello").bytes;
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);

    std::string receiver;
    int32 reserved = -1;
    FMessage* read = parseWire(bytes, receiver, reserved);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(receiver, "Far Receiver");
    EXPECT_EQ(reserved, 0);
    EXPECT_TRUE(read->isMessage("hello"));
    EXPECT_EQ(read->getInt("count"), 0x0102030405060708LL);
    EXPECT_EQ(stringOf(*read, "text"), "abc");
    EXPECT_EQ(std::u16string(read->getString16("wide")), u"\u00e9t\u00e9");
    EXPECT_DOUBLE_EQ(read->getFloat("ratio"), 0.25);
    EXPECT_FALSE(read->hasAttribute(NMessenger::kOutgoingTime)); // no clock set
    read->releaseRef();
}

// A message that holds itself cannot be written; the sending thread gives up
// on it instead of overflowing its stack, and what reached the peer is not a
// message the receiver takes.
TEST(NMessageTransport, AMessageThatHoldsItselfIsNotSent)
{
    LoopbackSettings settings;
    LoopbackPeer peer;
    NMessenger messenger;
    FUrl url(NUrlMsgHandler::kProtocol, "127.0.0.1", peer.getPort(), u"");

    auto* message = new FMessage("loop");
    message->setInt("count", 3);
    message->setObject("self", message, 0);
    messenger.sendImportant(&url, "Far Receiver", message);

    ASSERT_TRUE(peer.acceptClient());
    const std::string bytes = peer.receive(1 << 16);
    EXPECT_TRUE(messenger.getSendPool().waitIdle(10000));
    message->removeAttribute("self");
    message->releaseRef();

    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    stream.setByteOrder(1);
    String receiver;
    FMessage* read = NMessageRecvThread::readMessage(stream, nullptr, receiver);
    EXPECT_EQ(read, nullptr);
    if (read) read->releaseRef();
}

TEST(NMessageTransport, ClockStampsOutgoingMessage)
{
    LoopbackSettings settings;
    LoopbackPeer peer;
    NMessenger messenger;
    auto* clock = new GateClock;
    clock->now = 123456789;
    messenger.setClock(clock);
    clock->releaseRef();

    FUrl url(NUrlMsgHandler::kProtocol, "127.0.0.1", peer.getPort(), u"");
    auto* message = new FMessage("stamped");
    messenger.sendImportant(&url, "r", message);
    // The sender works on its own copy.
    EXPECT_FALSE(message->hasAttribute(NMessenger::kOutgoingTime));
    message->releaseRef();

    ASSERT_TRUE(peer.acceptClient());
    std::string receiver;
    int32 reserved = -1;
    FMessage* read = parseWire(peer.receive(1 << 16), receiver, reserved);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getInt(NMessenger::kOutgoingTime), 123456789);
    read->releaseRef();
}

TEST(NMessageTransport, UrlWithoutPortConnectsToTheMessagePort)
{
    LoopbackSettings settings;
    LoopbackPeer peer;
    NMessenger::setMessagePort(peer.getPort());

    FUrl url(NUrlMsgHandler::kProtocol, "127.0.0.1", 0, u"");
    ASSERT_TRUE(url.findHandler());
    EXPECT_TRUE(url.getHandler()->isA("NUrlMsgHandler"));
    EXPECT_TRUE(url.getHandler()->open());
    EXPECT_EQ(url.getPort(), peer.getPort());
    EXPECT_TRUE(peer.acceptClient());
    EXPECT_TRUE(url.getHandler()->close());

    // Parsed from text, the URL takes the registered default port.
    FUrl parsed(u"wzmp://127.0.0.1");
    EXPECT_EQ(parsed.getPort(), NUrlMsgHandler::kDefaultPort);
}

TEST(NMessageTransport, FailedSendRemovesExactlyThatPeer)
{
    LoopbackSettings settings;
    LoopbackPeer listening;
    ClosedPort closed;
    ClosedPort otherClosed;
    const uint16_t closedPort = closed.getPort();
    const uint16_t otherClosedPort = otherClosed.getPort();
    ASSERT_NE(closedPort, 0);
    ASSERT_NE(otherClosedPort, 0);
    NMessenger messenger;
    messenger.addPeer("127.0.0.1", listening.getPort());
    messenger.addPeer("127.0.0.1", closedPort);
    messenger.addPeer("127.0.0.2", closedPort); // not sent to: only the sent URL's peer goes
    ASSERT_EQ(messenger.countPeers(), 3);

    FUrl dead(NUrlMsgHandler::kProtocol, "127.0.0.1", closedPort, u"");
    auto* message = new FMessage("m");
    messenger.sendImportant(&dead, "r", message);
    ASSERT_TRUE(messenger.getSendPool().waitIdle(10000));
    EXPECT_FALSE(messenger.hasPeer("127.0.0.1", closedPort));
    EXPECT_TRUE(messenger.hasPeer("127.0.0.1", listening.getPort()));
    EXPECT_TRUE(messenger.hasPeer("127.0.0.2", closedPort));

    // Broadcast: the answering peer gets the message and stays, the other
    // failing one goes.
    messenger.addPeer("127.0.0.1", otherClosedPort);
    messenger.broadcastImportant("r", message);
    message->releaseRef();
    ASSERT_TRUE(listening.acceptClient());
    EXPECT_FALSE(listening.receive(1 << 16).empty());
    ASSERT_TRUE(messenger.getSendPool().waitIdle(20000));
    EXPECT_FALSE(messenger.hasPeer("127.0.0.1", otherClosedPort));
    EXPECT_TRUE(messenger.hasPeer("127.0.0.1", listening.getPort()));
}

TEST(NMessageTransport, ConcurrentSendsAreCappedAndTheRestQueued)
{
    LoopbackSettings settings;
    ClosedPort closed;
    ASSERT_NE(closed.getPort(), 0);
    NMessenger messenger;
    auto* clock = new GateClock;
    clock->open = false; // every send waits for its time stamp
    messenger.setClock(clock);

    NMessageSendPool& pool = messenger.getSendPool();
    FUrl url(NUrlMsgHandler::kProtocol, "127.0.0.1", closed.getPort(), u"");
    // Each send stamps its message, so each gets one of its own.
    auto sendOne = [&]()
    {
        auto* message = new FMessage("m");
        const bool accepted = pool.send(new NetMessageWork(url, "r", message, &messenger));
        message->releaseRef();
        return accepted;
    };
    const int total = NMessageSendPool::kMaxConcurrentSends + NMessageSendPool::kMaxPendingSends;
    for (int i = 0; i < total; ++i)
        EXPECT_TRUE(sendOne());
    // Beyond running and waiting room a send is dropped.
    EXPECT_FALSE(sendOne());

    ASSERT_TRUE(clock->waitForCaller(10000));
    EXPECT_EQ(pool.countRunning(), NMessageSendPool::kMaxConcurrentSends);
    EXPECT_EQ(pool.countWaiting(), NMessageSendPool::kMaxPendingSends);

    clock->openGate();
    EXPECT_TRUE(pool.waitIdle(60000));
    EXPECT_EQ(pool.countRunning(), 0);
    messenger.setClock(nullptr);
    clock->releaseRef();
}

// ---------------------------------------------------------------------------
// Receiving

TEST_F(TransportTest, ReceivedMessageCarriesValuesAndTheSendersAddress)
{
    auto* clock = new GateClock;
    clock->now = 42;
    messenger->setClock(clock);
    clock->releaseRef();

    auto* nested = new FMessage("inner");
    nested->setInt("depth", 1);
    auto* message = new FMessage("outer");
    message->setInt("n", -7);
    message->setString16("wide", u"\u65e5\u672c");
    message->setObject("nested", nested, 1);
    message->setObject("string", new CmString("object text"), 1);
    FUrl url(NUrlMsgHandler::kProtocol, "127.0.0.1", port, u"");
    messenger->sendImportant(&url, kReceiver, message);
    message->releaseRef();

    ASSERT_TRUE(pumpUntil([this]() { return recorder.count() == 1; }));
    FMessage& got = *recorder.at(0);
    EXPECT_TRUE(got.isMessage("outer"));
    EXPECT_EQ(got.getInt("n"), -7);
    EXPECT_EQ(std::u16string(got.getString16("wide")), u"\u65e5\u672c");
    auto* inner = static_cast<FMessage*>(got.getObject("nested"));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->isA("FMessage"));
    EXPECT_TRUE(inner->isMessage("inner"));
    EXPECT_EQ(inner->getInt("depth"), 1);
    CmObject* text = got.getObject("string");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isA("CmString"));
    EXPECT_EQ(text8(*static_cast<CmString*>(text)), "object text");

    EXPECT_EQ(stringOf(got, NMessenger::kRemoteAddress), "127.0.0.1");
    EXPECT_GT(got.getInt(NMessenger::kRemotePort), 0);
    EXPECT_EQ(got.getInt(NMessenger::kOutgoingTime), 42);
    EXPECT_EQ(got.getInt(NMessenger::kIncomingTime), 42);
}

TEST_F(TransportTest, ReceiverOverwritesAddressValuesThePeerSent)
{
    Wire wire = Wire::message(kReceiver, "forged", 2);
    wire.text(NMessenger::kRemoteAddress, "10.0.0.99").integer(NMessenger::kRemotePort, 1);
    ASSERT_TRUE(sendRaw(wire.bytes));
    ASSERT_TRUE(pumpUntil([this]() { return recorder.count() == 1; }));
    EXPECT_EQ(stringOf(*recorder.at(0), NMessenger::kRemoteAddress), "127.0.0.1");
    EXPECT_NE(recorder.at(0)->getInt(NMessenger::kRemotePort), 1);
}

// Each connection carries something the receiver must drop without posting
// anything and without making any object of a class it was named.
TEST_F(TransportTest, DamagedOrUnwantedConnectionsPostNothing)
{
    const std::string big(40000, 'x');
    Wire oversized = Wire::message(kReceiver, "huge", 30);
    oversized.text("k0", big);
    for (int i = 1; i < 30; ++i)
        oversized.text("k" + std::to_string(i), big, false);

    Wire deep = Wire::message(kReceiver, "deep", 1);
    for (int level = 0; level < NMessageRecvThread::kMaxNesting + 1; ++level)
    {
        deep.sized("m").int16(2 | 32);
        if (level == 0)
            deep.int32(0xFFFFFFFFu).sized("FMessage").int16(0);
        else
            deep.int32(0x80000001u);
        deep.sized("level").int32(1);
    }
    deep.integer("end", 1);

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"reserved value 1", Wire::message(kReceiver, "m", 0, 1).bytes},
        {"receiver that did not opt in", Wire::message("kNotAllowedReceiver", "m", 0).bytes},
        {"receiver name length beyond the cap",
         Wire()
             .int32(uint32_t(NMessageRecvThread::kMaxReceiverNameBytes + 1))
             .raw(std::string(300, 'a'))
             .bytes},
        {"negative receiver name length", Wire().int32(0xFFFFFFF0u).bytes},
        {"class named by the peer", Wire::message(kReceiver, "m", 1)
                                        .sized("o")
                                        .int16(2 | 32)
                                        .int32(0xFFFFFFFFu)
                                        .sized("LanProbe")
                                        .int16(0)
                                        .bytes},
        {"registered container class", Wire::message(kReceiver, "m", 1)
                                           .sized("o")
                                           .int16(2 | 32)
                                           .int32(0xFFFFFFFFu)
                                           .sized("CmLinkedList")
                                           .int16(1)
                                           .bytes},
        {"interface value",
         Wire::message(kReceiver, "m", 1).sized("i").int16(256 | 32).raw(std::string(16, '\1')).bytes},
        {"back-reference", Wire::message(kReceiver, "m", 1).sized("o").int16(2 | 32).int32(1).bytes},
        {"class reference to nothing",
         Wire::message(kReceiver, "m", 1).sized("o").int16(2 | 32).int32(0x80000005u).bytes},
        {"text record of another class", Wire::message(kReceiver, "m", 1)
                                             .sized("t")
                                             .int16(8)
                                             .int32(0xFFFFFFFFu)
                                             .sized("FMessage")
                                             .int16(0)
                                             .bytes},
        {"value count beyond the cap",
         Wire::message(kReceiver, "m", uint32_t(NMessageRecvThread::kMaxValues + 1)).bytes},
        {"string length beyond the record limit", Wire::message(kReceiver, "m", 1)
                                                      .sized("t")
                                                      .int16(8)
                                                      .int32(0xFFFFFFFFu)
                                                      .sized("CmString")
                                                      .int16(1)
                                                      .int32(60000)
                                                      .bytes},
        {"truncated message", Wire::message(kReceiver, "m", 2).integer("a", 1).bytes},
        {"message beyond the size cap", oversized.bytes},
        {"nesting beyond the cap", deep.bytes},
    };
    LanProbe::made = 0;
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        LoopbackPeer client;
        ASSERT_TRUE(client.connectTo(port));
        // A large write may fail part way once the receiver gives up: that is fine.
        Watchdog watchdog([&client]() { client.close(); });
        client.send(item.bytes);
        client.close();
        EXPECT_FALSE(watchdog.cancel());
    }
    ASSERT_TRUE(sendMarker());
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(LanProbe::made.load(), 0);
}

TEST_F(TransportTest, SilentPeerDoesNotBlockTheReceiver)
{
    NMessageRecvThread::setReadTimeout(200);
    LoopbackPeer silent;
    ASSERT_TRUE(silent.connectTo(port));
    ASSERT_TRUE(silent.send(Wire().int32(100).bytes)); // a name that never comes
    // The receiver gives up on it and closes it.
    EXPECT_TRUE(silent.waitForClose());
    // The short limit counts for the whole of a message: the marker gets the
    // usual one, or a sender held up for a moment would lose it.
    NMessageRecvThread::setReadTimeout(kReadTimeout);
    ASSERT_TRUE(sendMarker());
}

TEST_F(TransportTest, MessageForTheMessengerReachesItsNotify)
{
    Wire wire = Wire::message(NMessenger::kMessengerName, NMessenger::kHalloMessage, 1);
    wire.integer(NMessenger::kHalloPort, 4321);
    ASSERT_TRUE(sendRaw(wire.bytes));
    ASSERT_TRUE(pumpUntil([this]() { return messenger->hasPeer("127.0.0.1", 4321); }));
}

// The receiver is stopping while a connection is read: nothing is posted and
// the message is released (the leak check would find it otherwise).
TEST(NMessageTransport, MessageReadWhileStoppingIsNotPosted)
{
    LoopbackSettings settings;
    Recorder recorder;
    ASSERT_TRUE(FMessenger::instance()->registerReceiver(kReceiver, &recorder));
    NMessenger::allowNetworkReceiver(kReceiver);

    NServer server(0);
    ASSERT_TRUE(server.listen(4));
    const std::string bytes = Wire::message(kReceiver, "late", 1).integer("v", 1).bytes;

    for (bool stopFirst : {true, false})
    {
        SCOPED_TRACE(stopFirst ? "stopped before" : "stopped while reading");
        NMessageRecvThread receiver(nullptr, 0);
        LoopbackPeer client;
        ASSERT_TRUE(client.connectTo(server.getPort()));
        NStream* connection = server.accept();
        ASSERT_NE(connection, nullptr);
        if (stopFirst)
        {
            ASSERT_TRUE(client.send(bytes));
            receiver.stop();
            EXPECT_FALSE(receiver.handleConnection(connection));
        }
        else
        {
            // Half the message, so the reader waits; the stop aborts it.
            ASSERT_TRUE(client.send(bytes.substr(0, bytes.size() / 2)));
            std::atomic<bool> posted{true};
            std::thread reader([&]() { posted = receiver.handleConnection(connection); });
            receiver.stop();
            reader.join();
            EXPECT_FALSE(posted.load());
        }
        connection->releaseRef();
    }
    FMessenger::instance()->deliverMessages();
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(recorder.count(), 0u);
    NMessenger::disallowNetworkReceiver(kReceiver);
    FMessenger::instance()->unregisterReceiver(kReceiver);
}

// ---------------------------------------------------------------------------
// NMessage

TEST(NMessage, HoldsItsOwnCloneOfTheAttachedObject)
{
    auto* original = new CmString("attached");
    auto* message = new NMessage("carrier", original);
    CmObject* attached = message->getAttachedObject();
    ASSERT_NE(attached, nullptr);
    EXPECT_NE(attached, original);
    EXPECT_TRUE(attached->isEqual(original));
    original->releaseRef(); // the message does not depend on the caller's object

    auto* copy = new NMessage(*message);
    ASSERT_NE(copy->getAttachedObject(), nullptr);
    EXPECT_NE(copy->getAttachedObject(), attached);
    EXPECT_TRUE(copy->getAttachedObject()->isEqual(attached));
    EXPECT_TRUE(copy->isMessage("carrier"));
    message->releaseRef();
    EXPECT_EQ(text8(*static_cast<CmString*>(copy->getAttachedObject())), "attached");
    copy->releaseRef();

    auto* empty = new NMessage("none", nullptr);
    EXPECT_EQ(empty->getAttachedObject(), nullptr);
    EXPECT_TRUE(empty->isA("FMessage"));
    empty->releaseRef();
}
