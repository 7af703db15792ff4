#include "storage/net/nsocket.h"

#include "base/strings/vstring.h"
#include "frame/tests/storage/net/loopbackpeer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace
{

// A socket listening on 127.0.0.1 at a port the system chose.
NSocket* newListener(uint16* port, bool nonBlocking = false)
{
    auto* socket = new NSocket;
    if (nonBlocking) socket->setNonBlocking(true);
    EXPECT_EQ(socket->create(NSocket::kDomainIPv4, NSocket::kTypeStream, NSocket::kProtocolTcp),
              NSocket::kOk);
    EXPECT_EQ(socket->bind(LoopbackPeer::loopback(), 0), 0);
    EXPECT_EQ(socket->listen(4), 0);
    EXPECT_EQ(socket->getLocal(nullptr, port), NSocket::kOk);
    return socket;
}

// A connected client socket and the peer's end of it.
struct ClientFixture
{
    LoopbackPeer peer;
    NSocket* socket = new NSocket;

    ClientFixture()
    {
        EXPECT_EQ(socket->create(NSocket::kDomainIPv4, NSocket::kTypeStream, NSocket::kProtocolTcp),
                  NSocket::kOk);
        EXPECT_EQ(socket->connect(LoopbackPeer::loopback(), peer.getPort()), 0);
        EXPECT_TRUE(peer.acceptClient());
    }
    ~ClientFixture() { socket->release(); }
};

} // namespace

TEST(NSocket, LifecycleAndClosingTwice)
{
    NSocket socket;
    EXPECT_FALSE(socket.isValid());
    EXPECT_FALSE(socket.isClosed());
    // Closing a socket without descriptor, or twice, is harmless.
    socket.close();
    socket.close();
    EXPECT_TRUE(socket.isClosed());
    EXPECT_EQ(socket.create(NSocket::kDomainIPv4, NSocket::kTypeStream, 0), NSocket::kCreateFailed);

    NSocket open;
    ASSERT_EQ(open.create(NSocket::kDomainIPv4, NSocket::kTypeStream, 0), NSocket::kOk);
    EXPECT_TRUE(open.isValid());
    open.close();
    open.close();
    EXPECT_TRUE(open.isClosed());
    EXPECT_EQ(open.send("x", 1), -1);
    char c = 'q';
    EXPECT_EQ(open.recv(&c, 1), -1);
    EXPECT_EQ(open.waitFor(NSocket::kWaitWrite, NSocket::kPollOnly), 0);

    NSocket bad;
    EXPECT_EQ(bad.create(12345, NSocket::kTypeStream, 0), NSocket::kCreateFailed);
    EXPECT_FALSE(bad.isValid());
}

TEST(NSocket, CopiesNeverShareTheDescriptor)
{
    auto* original = new NSocket;
    ASSERT_EQ(original->create(NSocket::kDomainIPv4, NSocket::kTypeStream, 0), NSocket::kOk);
    CmObject* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(static_cast<NSocket*>(copy)->isValid());
    copy->release();
    // The original still owns a working descriptor.
    EXPECT_EQ(original->bind(LoopbackPeer::loopback(), 0), 0);
    original->release();
}

TEST(NSocket, NonBlockingFlagBeforeAndAfterCreate)
{
    NSocket socket;
    EXPECT_EQ(socket.setNonBlockingNow(true), -1);
    EXPECT_FALSE(socket.isNonBlocking());
    // Stored without a descriptor, applied at create.
    EXPECT_EQ(socket.setNonBlocking(true), 0);
    EXPECT_TRUE(socket.isNonBlocking());
    ASSERT_EQ(socket.create(NSocket::kDomainIPv4, NSocket::kTypeStream, 0), NSocket::kOk);
    ASSERT_EQ(socket.bind(LoopbackPeer::loopback(), 0), 0);
    ASSERT_EQ(socket.listen(4), 0);
    // Non-blocking for real: accept without waiting answers at once.
    EXPECT_EQ(socket.accept(nullptr, nullptr, false), nullptr);

    EXPECT_EQ(socket.setNonBlockingNow(false), 0);
    EXPECT_FALSE(socket.isNonBlocking());
    socket.close();
    // A closed socket refuses and keeps the flag.
    EXPECT_EQ(socket.setNonBlockingNow(true), -1);
    EXPECT_FALSE(socket.isNonBlocking());
}

TEST(NSocket, WaitForPollsWaitsAndIgnoresUnknownKinds)
{
    ClientFixture fixture;
    NSocket& socket = *fixture.socket;
    EXPECT_EQ(socket.waitFor(NSocket::kWaitRead, NSocket::kPollOnly), 0);
    EXPECT_EQ(socket.waitFor(NSocket::kWaitRead, 30), 0);
    EXPECT_EQ(socket.waitFor(NSocket::kWaitWrite, NSocket::kPollOnly), 1);
    EXPECT_EQ(socket.waitFor(NSocket::kWaitException, NSocket::kPollOnly), 0);
    EXPECT_EQ(socket.waitFor(7, NSocket::kPollOnly), 1);
    EXPECT_EQ(socket.waitFor(-1, 0), 1);

    ASSERT_TRUE(fixture.peer.send("z"));
    EXPECT_EQ(socket.waitFor(NSocket::kWaitRead, 10000), 1);
    EXPECT_EQ(socket.waitFor(NSocket::kWaitRead, NSocket::kPollOnly), 1);

    // Without a time limit it returns once data comes from another thread.
    char c = 0;
    ASSERT_EQ(socket.recv(&c, 1), 1);
    std::thread sender(
        [&]()
        {
            socket.waitFor(NSocket::kWaitRead, 20);
            fixture.peer.send("y");
        });
    Watchdog watchdog([&]() { socket.close(); });
    EXPECT_EQ(socket.waitFor(NSocket::kWaitRead, NSocket::kWaitForever), 1);
    sender.join();
    EXPECT_FALSE(watchdog.cancel());
}

TEST(NSocket, ReceiveClearsAndStaysWithinTheCallersLength)
{
    ClientFixture fixture;
    ASSERT_TRUE(fixture.peer.send("abcdefgh"));
    char buffer[12];
    std::memset(buffer, '#', sizeof(buffer));
    ASSERT_EQ(fixture.socket->waitFor(NSocket::kWaitRead, 10000), 1);
    EXPECT_EQ(fixture.socket->recv(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 12), "abcd########");

    // The caller's bytes are cleared before the receive.
    std::memset(buffer, '#', sizeof(buffer));
    fixture.peer.close();
    EXPECT_EQ(fixture.socket->recv(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 12), std::string("efgh\0\0\0\0\0\0##", 12));
    EXPECT_EQ(fixture.socket->recv(buffer, 10), 0);
}

TEST(NSocket, AddressesOfBothEnds)
{
    ClientFixture fixture;
    uint32 address = 0;
    uint16 port = 0;
    ASSERT_EQ(fixture.socket->getPeer(&address, &port), NSocket::kOk);
    EXPECT_EQ(address, LoopbackPeer::loopback());
    EXPECT_EQ(port, fixture.peer.getPort());
    ASSERT_EQ(fixture.socket->getLocal(&address, &port), NSocket::kOk);
    EXPECT_NE(port, 0);
    Veltraxon::String text;
    NSocket::formatAddress(address, text);
    EXPECT_STREQ(text.text8(), "127.0.0.1");

    // Failures leave the address alone and clear the port.
    NSocket unconnected;
    ASSERT_EQ(unconnected.create(NSocket::kDomainIPv4, NSocket::kTypeStream, 0), NSocket::kOk);
    address = 0x11223344;
    port = 99;
    EXPECT_EQ(unconnected.getPeer(&address, &port), NSocket::kAddressFailed);
    EXPECT_EQ(address, 0x11223344u);
    EXPECT_EQ(port, 0);
    NSocket none;
    port = 99;
    EXPECT_EQ(none.getLocal(nullptr, &port), NSocket::kAddressFailed);
    EXPECT_EQ(port, 0);
}

TEST(NSocket, AddressTextsAreDottedBytes)
{
    const struct
    {
        uint8 bytes[4];
        const char* text;
    } cases[] = {
        {{192, 168, 1, 20}, "192.168.1.20"},
        {{255, 255, 255, 255}, "255.255.255.255"},
        {{10, 0, 0, 1}, "10.0.0.1"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{128, 200, 129, 254}, "128.200.129.254"},
    };
    for (const auto& c : cases)
    {
        uint32 address = 0;
        std::memcpy(&address, c.bytes, 4);
        Veltraxon::String text;
        NSocket::formatAddress(address, text);
        EXPECT_STREQ(text.text8(), c.text);
        uint32 parsed = 0;
        ASSERT_TRUE(NSocket::lookupHost(c.text, &parsed)) << c.text;
        EXPECT_EQ(parsed, address) << c.text;
    }
    uint32 address = 0;
    EXPECT_TRUE(NSocket::lookupHost("localhost", &address));
    EXPECT_FALSE(NSocket::lookupHost(nullptr, &address));
    EXPECT_FALSE(NSocket::lookupHost("", &address));
}

TEST(NSocket, BufferSizes)
{
    NSocket none;
    EXPECT_EQ(none.setSendBufferSize(8192), 1);
    EXPECT_EQ(none.getReceiveBufferSize(), 0);
    NSocket socket;
    ASSERT_EQ(socket.create(NSocket::kDomainIPv4, NSocket::kTypeStream, 0), NSocket::kOk);
    EXPECT_EQ(socket.setSendBufferSize(65536), 0);
    EXPECT_GE(socket.getSendBufferSize(), 65536);
    EXPECT_EQ(socket.setReceiveBufferSize(65536), 0);
    EXPECT_GE(socket.getReceiveBufferSize(), 65536);
}

TEST(NSocket, AcceptGivesConnectedSocketsAndBoundsTheAddress)
{
    uint16 port = 0;
    NSocket* listener = newListener(&port);
    LoopbackPeer client;
    ASSERT_TRUE(client.connectTo(port));

    unsigned char address[32];
    std::memset(address, 0xCD, sizeof(address));
    int32 length = 8;
    NSocket* accepted = listener->accept(address, &length, false);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(length, int32(sizeof(sockaddr_in)));
    for (size_t i = 8; i < sizeof(address); ++i)
        EXPECT_EQ(address[i], 0xCD) << i;
    EXPECT_FALSE(accepted->isNonBlocking());
    ASSERT_EQ(accepted->send("hi", 2), 2);
    EXPECT_EQ(client.receive(2), "hi");
    accepted->release();

    // On a non-blocking listener the accepted socket is non-blocking too.
    NSocket* quiet = newListener(&port, true);
    LoopbackPeer other;
    ASSERT_TRUE(other.connectTo(port));
    NSocket* waited = quiet->accept(nullptr, nullptr, true);
    ASSERT_NE(waited, nullptr);
    EXPECT_TRUE(waited->isNonBlocking());
    waited->release();
    quiet->release();
    listener->release();
}

TEST(NSocket, CloseFromAnotherThreadEndsBlockedCalls)
{
    // A waiting accept on a non-blocking socket, a blocking accept and a
    // blocked receive all end when another thread closes their socket.
    uint16 waitingPort = 0, blockingPort = 0;
    NSocket* waiting = newListener(&waitingPort, true);
    NSocket* blocking = newListener(&blockingPort);
    ClientFixture fixture;

    std::atomic<int> ended{0};
    std::atomic<bool> acceptedAny{false};
    std::atomic<int64> received{99};
    std::thread first(
        [&]()
        {
            acceptedAny = acceptedAny || waiting->accept(nullptr, nullptr, true) != nullptr;
            ++ended;
        });
    std::thread second(
        [&]()
        {
            acceptedAny = acceptedAny || blocking->accept(nullptr, nullptr, false) != nullptr;
            ++ended;
        });
    std::thread third(
        [&]()
        {
            char c = 0;
            received = fixture.socket->recv(&c, 1);
            ++ended;
        });
    // Only when the close did not help: end the calls from the other side
    // (the test then fails instead of hanging).
    LoopbackPeer rescue[2];
    Watchdog watchdog(
        [&]()
        {
            fixture.peer.close();
            rescue[0].connectTo(waitingPort);
            rescue[1].connectTo(blockingPort);
        },
        20000);
    waiting->waitFor(NSocket::kWaitRead, 50);
    waiting->close();
    blocking->close();
    fixture.socket->close();
    first.join();
    second.join();
    third.join();
    EXPECT_FALSE(watchdog.cancel());
    EXPECT_EQ(ended.load(), 3);
    EXPECT_FALSE(acceptedAny.load());
    EXPECT_LE(received.load(), 0);
    EXPECT_EQ(waiting->accept(nullptr, nullptr, true), nullptr);
    waiting->release();
    blocking->release();
}

TEST(NSocket, SendingToAClosedPeerFailsWithoutASignal)
{
    ClientFixture fixture;
    fixture.peer.close();
    // Sends are taken until the peer's reset has come back, which the kernel
    // may hand in a moment later; the send after it fails.
    char block[4096] = {};
    int64 result = 0;
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LoopbackPeer::kLimitMilliseconds);
    while (result >= 0 && std::chrono::steady_clock::now() < limit)
    {
        result = fixture.socket->send(block, sizeof(block));
        if (result >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, -1);
}

TEST(NSocket, IsRegisteredByName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("NSocket");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("NSocket"));
    EXPECT_FALSE(static_cast<NSocket*>(made)->isValid());
    made->release();
}
