#include "platform/net/socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <thread>
#include <unistd.h>

namespace Socket = Platform::Socket;

namespace
{

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Owns a descriptor for the length of a test.
struct Descriptor
{
    int value = -1;
    explicit Descriptor(int value) : value(value) {}
    ~Descriptor() { Socket::closeDescriptor(value); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// A listening socket on 127.0.0.1 and a port the system chose, a client
// connected to it and the accepted end.
struct Connection
{
    Descriptor listener{Socket::create(Socket::kDomainIPv4, Socket::kTypeStream, Socket::kProtocolTcp)};
    Descriptor client{Socket::create(Socket::kDomainIPv4, Socket::kTypeStream, Socket::kProtocolTcp)};
    Descriptor server{-1};
    uint16_t port = 0;

    Connection()
    {
        EXPECT_TRUE(Socket::bind(listener.value, kLoopback, 0));
        EXPECT_TRUE(Socket::listen(listener.value, 4));
        EXPECT_TRUE(Socket::getLocal(listener.value, nullptr, &port));
        EXPECT_TRUE(Socket::connect(client.value, kLoopback, port));
        server.value = Socket::accept(listener.value, nullptr, nullptr);
        EXPECT_GE(server.value, 0);
    }
};

} // namespace

TEST(SocketTest, ConnectsSendsAndReportsBothEnds)
{
    Connection connection;
    ASSERT_NE(connection.port, 0);

    uint32_t address = 0;
    uint16_t clientPort = 0, peerPort = 0;
    ASSERT_TRUE(Socket::getLocal(connection.client.value, &address, &clientPort));
    EXPECT_EQ(address, kLoopback);
    ASSERT_TRUE(Socket::getPeer(connection.server.value, &address, &peerPort));
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(peerPort, clientPort);
    ASSERT_TRUE(Socket::getPeer(connection.client.value, nullptr, &peerPort));
    EXPECT_EQ(peerPort, connection.port);

    EXPECT_EQ(Socket::send(connection.client.value, "hello", 5), 5);
    char buffer[8] = {};
    EXPECT_EQ(Socket::recv(connection.server.value, buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "hello");

    // A peer that closed reads as 0 bytes.
    Socket::shutdownBoth(connection.client.value);
    EXPECT_EQ(Socket::recv(connection.server.value, buffer, sizeof(buffer)), 0);
}

TEST(SocketTest, AddressQueriesFailOnUnconnectedSockets)
{
    Descriptor socket(Socket::create(Socket::kDomainIPv4, Socket::kTypeStream, 0));
    ASSERT_GE(socket.value, 0);
    uint32_t address = 0x01020304;
    uint16_t port = 77;
    EXPECT_FALSE(Socket::getPeer(socket.value, &address, &port));
    EXPECT_EQ(address, 0x01020304u);
    EXPECT_FALSE(Socket::getLocal(-1, &address, &port));
}

TEST(SocketTest, WaitForPollsAndSeesData)
{
    Connection connection;
    // Nothing there: a poll answers not ready, and so does a short limit.
    EXPECT_EQ(Socket::waitFor(connection.server.value, Socket::kWaitRead, 0), 0);
    EXPECT_EQ(Socket::waitFor(connection.server.value, Socket::kWaitRead, 20), 0);
    EXPECT_EQ(Socket::waitFor(connection.client.value, Socket::kWaitWrite, 0), 1);
    EXPECT_EQ(Socket::waitFor(connection.server.value, Socket::kWaitException, 0), 0);

    ASSERT_EQ(Socket::send(connection.client.value, "x", 1), 1);
    EXPECT_EQ(Socket::waitFor(connection.server.value, Socket::kWaitRead, -1), 1);
    EXPECT_EQ(Socket::waitFor(-1, Socket::kWaitRead, 0), -1);
}

TEST(SocketTest, AcceptNeverWritesMoreAddressThanTheCallerHasRoomFor)
{
    Descriptor listener(Socket::create(Socket::kDomainIPv4, Socket::kTypeStream, 0));
    ASSERT_TRUE(Socket::bind(listener.value, kLoopback, 0));
    ASSERT_TRUE(Socket::listen(listener.value, 4));
    uint16_t port = 0;
    ASSERT_TRUE(Socket::getLocal(listener.value, nullptr, &port));
    Descriptor client(Socket::create(Socket::kDomainIPv4, Socket::kTypeStream, 0));
    ASSERT_TRUE(Socket::connect(client.value, kLoopback, port));

    unsigned char buffer[16];
    std::memset(buffer, 0xAB, sizeof(buffer));
    uint32_t length = 4;
    Descriptor accepted(Socket::accept(listener.value, buffer, &length));
    ASSERT_GE(accepted.value, 0);
    EXPECT_EQ(length, sizeof(sockaddr_in));
    for (size_t i = 4; i < sizeof(buffer); ++i)
        EXPECT_EQ(buffer[i], 0xAB) << "byte " << i;

    // A non-blocking listener without a waiting connection says so.
    ASSERT_TRUE(Socket::setNonBlocking(listener.value, true));
    bool wouldBlock = false;
    EXPECT_EQ(Socket::accept(listener.value, nullptr, nullptr, &wouldBlock), -1);
    EXPECT_TRUE(wouldBlock);
}

TEST(SocketTest, SendingToAClosedConnectionFailsWithoutASignal)
{
    // Without MSG_NOSIGNAL the second send raises SIGPIPE and ends the program.
    Connection connection;
    Socket::closeDescriptor(connection.server.value);
    connection.server.value = -1;
    // Sends are taken until the peer's reset has come back, which the kernel
    // may hand in a moment later; the send after it fails.
    char block[4096] = {};
    int64_t result = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result >= 0 && std::chrono::steady_clock::now() < limit)
    {
        result = Socket::send(connection.client.value, block, sizeof(block));
        if (result >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, -1);
}

TEST(SocketTest, ShutdownWakesABlockedReceiveAndAccept)
{
    Connection connection;
    std::atomic<int64_t> received{1};
    std::thread reader(
        [&]()
        {
            char c = 0;
            received = Socket::recv(connection.client.value, &c, 1);
        });
    Descriptor listener(Socket::create(Socket::kDomainIPv4, Socket::kTypeStream, 0));
    ASSERT_TRUE(Socket::bind(listener.value, kLoopback, 0));
    ASSERT_TRUE(Socket::listen(listener.value, 4));
    std::atomic<int> accepted{0};
    std::thread acceptor([&]() { accepted = Socket::accept(listener.value, nullptr, nullptr); });

    // Give both threads the chance to block; they end either way.
    Socket::waitFor(listener.value, Socket::kWaitRead, 50);
    Socket::shutdownBoth(connection.client.value);
    Socket::shutdownBoth(listener.value);
    reader.join();
    acceptor.join();
    EXPECT_EQ(received.load(), 0);
    EXPECT_EQ(accepted.load(), -1);
}

TEST(SocketTest, DatagramsCarryTheSendersAddress)
{
    Descriptor receiver(Socket::create(Socket::kDomainIPv4, Socket::kTypeDatagram, 0));
    Descriptor sender(Socket::create(Socket::kDomainIPv4, Socket::kTypeDatagram, 0));
    ASSERT_TRUE(Socket::bind(receiver.value, Socket::kAnyAddress, 0));
    uint16_t port = 0, senderPort = 0;
    ASSERT_TRUE(Socket::getLocal(receiver.value, nullptr, &port));
    ASSERT_TRUE(Socket::setOption(sender.value, Socket::kOptionBroadcast, 1));
    EXPECT_EQ(Socket::getOption(sender.value, Socket::kOptionBroadcast), 1);
    ASSERT_EQ(Socket::sendTo(sender.value, "datagram", 8, kLoopback, port), 8);
    ASSERT_TRUE(Socket::getLocal(sender.value, nullptr, &senderPort));

    // A datagram longer than the buffer is cut, never written past it.
    char buffer[6];
    std::memset(buffer, '#', sizeof(buffer));
    uint32_t from = 0;
    uint16_t fromPort = 0;
    ASSERT_EQ(Socket::waitFor(receiver.value, Socket::kWaitRead, 10000), 1);
    EXPECT_EQ(Socket::recvFrom(receiver.value, buffer, 4, &from, &fromPort), 4);
    EXPECT_EQ(std::string(buffer, 6), "data##");
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, senderPort);
}

TEST(SocketTest, BufferSizeOptions)
{
    Descriptor socket(Socket::create(Socket::kDomainIPv4, Socket::kTypeStream, 0));
    ASSERT_TRUE(Socket::setOption(socket.value, Socket::kOptionReceiveBuffer, 32768));
    EXPECT_GE(Socket::getOption(socket.value, Socket::kOptionReceiveBuffer), 32768);
    ASSERT_TRUE(Socket::setOption(socket.value, Socket::kOptionSendBuffer, 32768));
    EXPECT_GE(Socket::getOption(socket.value, Socket::kOptionSendBuffer), 32768);
    EXPECT_FALSE(Socket::setOption(-1, Socket::kOptionSendBuffer, 1));
    EXPECT_EQ(Socket::getOption(-1, Socket::kOptionSendBuffer), -1);
}

TEST(SocketTest, AddressTextsBothWays)
{
    const struct
    {
        const char* text;
        bool valid;
        const char* formatted;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"192.168.1.20", true, "192.168.1.20"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"0.0.0.0", true, "0.0.0.0"},
        {"127.1", true, "127.0.0.1"},
        {"256.1.1.1", false, nullptr},
        {"1.2.3.4.5", false, nullptr},
        {"host", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases)
    {
        uint32_t address = 0;
        ASSERT_EQ(Socket::parseAddress(c.text, &address), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(Socket::formatAddress(address), c.formatted) << c.text;
        }
    }
    EXPECT_FALSE(Socket::parseAddress(nullptr, nullptr));

    // Bytes above 127 print as themselves, in network order.
    const unsigned char bytes[4] = {200, 129, 255, 1};
    uint32_t address = 0;
    std::memcpy(&address, bytes, 4);
    EXPECT_EQ(Socket::formatAddress(address), "200.129.255.1");
}

TEST(SocketTest, LooksUpDottedTextsAndLocalhost)
{
    std::vector<uint32_t> addresses;
    ASSERT_TRUE(Socket::lookupHost("127.0.0.1", &addresses));
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0], kLoopback);
    ASSERT_TRUE(Socket::lookupHost("localhost", &addresses));
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), kLoopback), addresses.end());
    EXPECT_FALSE(Socket::lookupHost("", &addresses));
    EXPECT_FALSE(Socket::lookupHost(nullptr, &addresses));
}

TEST(SocketTest, HostNameStaysWithinTheBuffer)
{
    char full[300] = {};
    ASSERT_TRUE(Socket::getHostName(full, sizeof(full)));
    size_t length = std::strlen(full);
    ASSERT_GT(length, 0u);

    for (size_t size : {size_t(1), size_t(2), length, length + 1})
    {
        char buffer[310];
        std::memset(buffer, '#', sizeof(buffer));
        Socket::getHostName(buffer, size);
        size_t written = std::strlen(buffer);
        EXPECT_EQ(written, std::min(length, size - 1)) << size;
        EXPECT_EQ(std::string(buffer, written), std::string(full, written)) << size;
        EXPECT_EQ(buffer[size], '#') << size;
    }
    EXPECT_FALSE(Socket::getHostName(nullptr, 10));
}
