#include "storage/net/nstream.h"

#include "base/notify/fhostclasses.h"
#include "base/streams/fmemorystream.h"
#include "frame/tests/storage/net/loopbackpeer.h"
#include "platform/net/tls.h"
#include "platform/tests/net/tlstestserver.h"
#include "storage/net/nsocket.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace
{

class NStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { NStream::setNetworkAvailable(true); }
    void TearDown() override
    {
        NStream::setNetworkAvailable(true);
        if (stream) stream->release();
    }

    // `stream` connected to `peer`.
    void connect()
    {
        ASSERT_NE(peer.getPort(), 0);
        ASSERT_TRUE(stream->connect("127.0.0.1", peer.getPort(), NSocket::kProtocolTcp));
        ASSERT_TRUE(peer.acceptClient());
    }

    // The network must be available before the stream is made: only then
    // does it take the network byte order.
    static NStream* makeStream()
    {
        NStream::setNetworkAvailable(true);
        return new NStream;
    }

    LoopbackPeer peer;
    NStream* stream = makeStream();
};

std::string text(const Veltraxon::String& string)
{
    const char8* chars = string.text8();
    return chars ? chars : "";
}

} // namespace

TEST_F(NStreamTest, ReadLineSplitsLinesAsReceived)
{
    const struct
    {
        std::string bytes;
        bool close;
        std::vector<std::pair<int32, std::string>> lines;
    } cases[] = {
        {"ab\r\n", false, {{2, "ab"}}},
        {"\n", false, {{1, "\n"}}},
        {"abc", true, {{3, "abc"}, {-1, ""}}},
        {"", true, {{-1, ""}}},
        {"\r\n", false, {{0, ""}}},
        {"a\nb\r\nc\n", true, {{1, "a"}, {1, "b"}, {1, "c"}, {-1, ""}}},
        {std::string("x\0y\n", 4), false, {{1, "x"}, {1, "y"}}},
        {"a\r\r\n", false, {{2, "a\r"}}},
        {"\r", true, {{1, "\r"}, {-1, ""}}},
    };
    for (const auto& c : cases)
    {
        LoopbackPeer server;
        auto* client = new NStream;
        ASSERT_TRUE(client->connect("127.0.0.1", server.getPort(), NSocket::kProtocolTcp));
        ASSERT_TRUE(server.acceptClient());
        ASSERT_TRUE(server.send(c.bytes));
        if (c.close) server.close();
        Watchdog watchdog([&]() { server.close(); });
        for (const auto& [result, line] : c.lines)
        {
            Veltraxon::String read("stale");
            EXPECT_EQ(client->readLine(read), result) << c.bytes;
            EXPECT_EQ(text(read), line) << c.bytes;
        }
        EXPECT_FALSE(watchdog.cancel()) << c.bytes;
        client->release();
    }
}

TEST_F(NStreamTest, AnOverlongLineEndsAtTheBound)
{
    connect();
    const std::string longLine(NStream::kMaxLineLength + 5, 'a');
    std::thread sender(
        [&]()
        {
            peer.send(longLine + "\n");
            peer.close();
        });
    Veltraxon::String line;
    EXPECT_EQ(stream->readLine(line), NStream::kMaxLineLength);
    EXPECT_EQ(line.length(), NStream::kMaxLineLength);
    EXPECT_EQ(stream->readLine(line), 5);
    EXPECT_EQ(text(line), "aaaaa");
    sender.join();
}

TEST_F(NStreamTest, ReadRawDeliversWhatCameUntilThePeerClosed)
{
    connect();
    ASSERT_TRUE(peer.send("1234"));
    peer.close();
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(stream->readRaw(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 16), std::string("1234\0\0\0\0\0\0######", 16));
    EXPECT_EQ(stream->tell(), 4);
    EXPECT_EQ(stream->seek(2, 0), 0);
    EXPECT_EQ(stream->tell(), 4);
    stream->rewind();
    EXPECT_EQ(stream->tell(), 0);
    EXPECT_EQ(stream->readRaw(buffer, 10), 0);
    EXPECT_EQ(stream->readRaw(nullptr, 10), 0);
    EXPECT_EQ(stream->readRaw(buffer, -1), 0);
}

TEST_F(NStreamTest, TypedValuesAreBigEndian)
{
    connect();
    EXPECT_TRUE(stream->writeInt32(0x01020304));
    EXPECT_TRUE(stream->writeInt16(0x0506));
    EXPECT_EQ(peer.receive(6), "\x01\x02\x03\x04\x05\x06");
    ASSERT_TRUE(peer.send(std::string("\x00\x00\x01\x2A", 4)));
    int32 value = 0;
    EXPECT_TRUE(stream->readInt32(value));
    EXPECT_EQ(value, 0x12A);
    // The writes left the bytes received alone.
    EXPECT_EQ(stream->tell(), 4);
}

TEST_F(NStreamTest, NothingWorksWithoutTheNetwork)
{
    NStream::setNetworkAvailable(false);
    auto* offline = new NStream;
    EXPECT_EQ(offline->getByteOrder(), 0);
    EXPECT_FALSE(offline->connect("127.0.0.1", peer.getPort(), NSocket::kProtocolTcp));
    EXPECT_FALSE(offline->isConnected());
    Veltraxon::String line;
    EXPECT_EQ(offline->readLine(line), -1);
    char buffer[4] = {};
    EXPECT_EQ(offline->readRaw(buffer, 4), 0);
    EXPECT_EQ(offline->writeRaw("abcd", 4), 0);
    EXPECT_FALSE(offline->disconnect());
    offline->abort();
    EXPECT_FALSE(offline->isAborted());
    offline->release();
    // Nobody knocked at the peer's door.
    EXPECT_FALSE(peer.hasPendingClient());
}

TEST_F(NStreamTest, ConnectFindsBothEndsAndReplacesAnEarlierConnection)
{
    EXPECT_EQ(stream->getByteOrder(), 1);
    EXPECT_TRUE(text(stream->getPeerAddress()).empty());
    connect();
    EXPECT_TRUE(stream->isConnected());
    EXPECT_EQ(text(stream->getPeerAddress()), "127.0.0.1");
    EXPECT_EQ(stream->getPeerPort(), peer.getPort());
    EXPECT_EQ(text(stream->getLocalAddress()), "127.0.0.1");
    uint16_t seenPort = 0;
    ASSERT_TRUE(Platform::Socket::getPeer(peer.getConnection(), nullptr, &seenPort));
    EXPECT_EQ(stream->getLocalPort(), seenPort);

    // A new connect replaces the socket; the old connection ends.
    LoopbackPeer second;
    NSocket* first = stream->getSocket();
    first->addRef();
    ASSERT_TRUE(stream->connect("localhost", second.getPort(), NSocket::kProtocolTcp));
    ASSERT_TRUE(second.acceptClient());
    EXPECT_NE(stream->getSocket(), first);
    EXPECT_EQ(stream->getPeerPort(), second.getPort());
    first->release();
    EXPECT_EQ(peer.receive(1), "");

    EXPECT_TRUE(stream->disconnect());
    EXPECT_FALSE(stream->isConnected());
    EXPECT_EQ(second.receive(1), "");
    EXPECT_EQ(stream->writeRaw("x", 1), 0);
}

TEST_F(NStreamTest, ConnectFailures)
{
    ClosedPort closed;
    ASSERT_NE(closed.getPort(), 0);
    EXPECT_FALSE(stream->connect("127.0.0.1", closed.getPort(), NSocket::kProtocolTcp));
    EXPECT_FALSE(stream->isConnected());
    EXPECT_FALSE(stream->connect(nullptr, peer.getPort(), NSocket::kProtocolTcp));
    EXPECT_FALSE(stream->connect("127.0.0.1", peer.getPort(), 12345));
}

TEST_F(NStreamTest, AcceptedConnectionKnowsItsPeer)
{
    auto* listener = new NSocket;
    ASSERT_EQ(listener->create(NSocket::kDomainIPv4, NSocket::kTypeStream, 6), NSocket::kOk);
    ASSERT_EQ(listener->bind(LoopbackPeer::loopback(), 0), 0);
    ASSERT_EQ(listener->listen(2), 0);
    uint16 port = 0;
    ASSERT_EQ(listener->getLocal(nullptr, &port), NSocket::kOk);
    LoopbackPeer client;
    ASSERT_TRUE(client.connectTo(port));
    NSocket* accepted = listener->accept(nullptr, nullptr, false);
    ASSERT_NE(accepted, nullptr);

    auto* served = new NStream(accepted);
    uint16_t clientPort = 0;
    ASSERT_TRUE(Platform::Socket::getLocal(client.getConnection(), nullptr, &clientPort));
    EXPECT_EQ(text(served->getPeerAddress()), "127.0.0.1");
    EXPECT_EQ(served->getPeerPort(), clientPort);
    EXPECT_EQ(served->getByteOrder(), 1);
    EXPECT_EQ(served->writeRaw("hey", 3), 3);
    EXPECT_EQ(client.receive(3), "hey");
    served->release();
    listener->release();
}

TEST_F(NStreamTest, CopyStreamReceivesBothDirections)
{
    connect();
    auto* copy = new FMemoryStream;
    stream->attachCopyStream(copy);
    copy->release(); // the stream keeps its own reference
    EXPECT_EQ(stream->writeRaw("out", 3), 3);
    ASSERT_TRUE(peer.send("in"));
    char buffer[2];
    EXPECT_EQ(stream->readRaw(buffer, 2), 2);
    ASSERT_EQ(copy->getSize(), 5);
    EXPECT_EQ(std::string(static_cast<const char*>(copy->getData()), 5), "outin");

    // A second attach replaces the first; detach stops the copies.
    auto* other = new FMemoryStream;
    stream->attachCopyStream(other);
    EXPECT_EQ(stream->writeRaw("x", 1), 1);
    EXPECT_EQ(other->getSize(), 1);
    stream->detachCopyStream();
    EXPECT_EQ(stream->getCopyStream(), nullptr);
    EXPECT_EQ(stream->writeRaw("y", 1), 1);
    EXPECT_EQ(other->getSize(), 1);
    other->release();
    EXPECT_EQ(peer.receive(5), "outxy");
}

TEST_F(NStreamTest, AbortAndDisconnectEndABlockedReadFromAnotherThread)
{
    const struct
    {
        const char* what;
        bool abort;
    } cases[] = {{"abort", true}, {"disconnect", false}};
    for (const auto& c : cases)
    {
        LoopbackPeer server;
        auto* client = new NStream;
        ASSERT_TRUE(client->connect("127.0.0.1", server.getPort(), NSocket::kProtocolTcp));
        ASSERT_TRUE(server.acceptClient());
        std::thread stopper(
            [&]()
            {
                client->getSocket()->waitFor(NSocket::kWaitRead, 50);
                if (c.abort)
                    client->abort();
                else
                    client->disconnect();
            });
        // Only when the stop did not help: the peer ends the connection.
        Watchdog watchdog([&]() { server.close(); });
        Veltraxon::String line;
        int32 result = client->readLine(line);
        stopper.join();
        EXPECT_FALSE(watchdog.cancel()) << c.what;
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_EQ(client->isAborted(), c.abort) << c.what;
        // Aborted is final for line reading, even after a new connection.
        if (c.abort)
        {
            ASSERT_TRUE(client->connect("127.0.0.1", server.getPort(), NSocket::kProtocolTcp));
            EXPECT_EQ(client->readLine(line), -1);
        }
        client->release();
    }
}

TEST_F(NStreamTest, UdpStreamSendsDatagramsToItsPeer)
{
    namespace S = Platform::Socket;
    int receiver = S::create(S::kDomainIPv4, S::kTypeDatagram, 0);
    ASSERT_TRUE(S::bind(receiver, LoopbackPeer::loopback(), 0));
    uint16_t port = 0;
    ASSERT_TRUE(S::getLocal(receiver, nullptr, &port));

    auto* udp = new NUDPStream;
    ASSERT_TRUE(udp->connect("127.0.0.1", port, NSocket::kProtocolUdp));
    EXPECT_EQ(udp->getPeerPort(), port);
    EXPECT_EQ(udp->writeRaw("dgram", 5), 5);
    char buffer[8] = {};
    ASSERT_EQ(S::waitFor(receiver, S::kWaitRead, LoopbackPeer::kLimitMilliseconds), 1);
    EXPECT_EQ(S::recv(receiver, buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "dgram");
    udp->release();
    S::closeDescriptor(receiver);
}

TEST_F(NStreamTest, BroadcastStreamsSendOrReceiveOnly)
{
    Veltraxon::String address;
    NBroadcastStream::getBroadcastAddress(address);
    EXPECT_EQ(text(address), "255.255.255.255");
    EXPECT_FALSE(NBroadcastStream::setBroadcastAddress("not an address"));
    ASSERT_TRUE(NBroadcastStream::setBroadcastAddress("127.0.0.1"));

    auto* receiver = new NBroadcastStream(NBroadcastStream::kReceiver);
    ASSERT_TRUE(receiver->open(0));
    uint16 port = receiver->getLocalPort();
    ASSERT_NE(port, 0);
    auto* sender = new NBroadcastStream(NBroadcastStream::kSender);
    ASSERT_TRUE(sender->open(port));

    // Each side refuses the other's work at once.
    char buffer[16];
    Veltraxon::String line;
    EXPECT_EQ(receiver->writeRaw("x", 1), 0);
    EXPECT_EQ(sender->readRaw(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(receiver->readLine(line), 0);
    EXPECT_TRUE(sender->disconnect());
    EXPECT_EQ(sender->getByteOrder(), 1);

    Watchdog watchdog([&]() { receiver->abort(); });
    EXPECT_EQ(sender->writeRaw("hello", 5), 5);
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(receiver->readRaw(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(text(receiver->getPeerAddress()), "127.0.0.1");
    uint16 senderPort = 0;
    ASSERT_EQ(sender->getSocket()->getLocal(nullptr, &senderPort), NSocket::kOk);
    EXPECT_EQ(receiver->getPeerPort(), senderPort);
    EXPECT_FALSE(watchdog.cancel());

    // A receiver blocked for the next datagram returns 0 on abort.
    std::thread stopper(
        [&]()
        {
            receiver->getSocket()->waitFor(NSocket::kWaitRead, 50);
            receiver->abort();
        });
    Watchdog rescue([&]() { sender->writeRaw("late", 4); });
    EXPECT_EQ(receiver->readRaw(buffer, 8), 0);
    stopper.join();
    EXPECT_FALSE(rescue.cancel());

    sender->release();
    receiver->release();
    ASSERT_TRUE(NBroadcastStream::setBroadcastAddress("255.255.255.255"));
}

TEST_F(NStreamTest, StartTlsChecksTheServer)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/nstreamtls-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    TlsTestServer::Identity identity("localhost");
    ASSERT_TRUE(identity.isValid());
    ASSERT_TRUE(identity.writeCertificate(folder + "/server.pem"));
    ASSERT_TRUE(Platform::Tls::addTrustedCertificateFile((folder + "/server.pem").c_str()));

    const struct
    {
        const char* host;
        bool accepted;
    } cases[] = {{"localhost", true}, {"elsewhere.example", false}};
    for (const auto& c : cases)
    {
        TlsTestServer server(identity);
        auto* client = new NStream;
        ASSERT_TRUE(client->connect("127.0.0.1", server.getPort(), NSocket::kProtocolTcp));
        EXPECT_EQ(client->startTls(c.host), c.accepted) << c.host;
        EXPECT_EQ(client->isTls(), c.accepted) << c.host;
        EXPECT_EQ(client->isConnected(), c.accepted) << c.host;
        if (c.accepted)
        {
            EXPECT_EQ(client->writeRaw("hello\r\n", 7), 7);
            Veltraxon::String line;
            EXPECT_EQ(client->readLine(line), 5);
            EXPECT_EQ(text(line), "hello");
            EXPECT_EQ(client->tell(), 7);
        }
        else
            EXPECT_EQ(client->writeRaw("secret", 6), 0);
        client->disconnect();
        server.join();
        EXPECT_EQ(server.received(), c.accepted ? "hello\r\n" : "") << c.host;
        client->release();
    }
    Platform::Tls::clearTrustedCertificateFiles();
    std::filesystem::remove_all(folder);
}

TEST_F(NStreamTest, ClassesAndTheHostClassIdentifier)
{
    for (const char* name : {"NStream", "NUDPStream", "NBroadcastStream"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA("NStream")) << name;
        EXPECT_FALSE(static_cast<NStream*>(made)->isConnected());
        made->release();
    }
    auto* made =
        static_cast<NBroadcastStream*>(FClassRegistry::instance()->createInstance("NBroadcastStream"));
    EXPECT_EQ(made->getMode(), NBroadcastStream::kSender);
    made->release();

    FHostClasses::runRegistrars();
    const char identifier[16] = {char(0xC4), 0x3D, char(0xB5), 0x58, 0x6A,       0x6A, 0x11, char(0xD6),
                                 char(0x8E), 0x30, 0x00,       0x03, char(0x93), 0x0B, 0x0D, char(0xAE)};
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(identifier);
    ASSERT_NE(unknown, nullptr);
    void* interface = nullptr;
    ASSERT_EQ(unknown->queryInterface(Veltraxon::IBStream::iid, &interface), Veltraxon::kResultOk);
    static_cast<Veltraxon::IBStream*>(interface)->release();
    unknown->release();
}

TEST_F(NStreamTest, CopiesShareNeitherSocketNorCopyStream)
{
    connect();
    auto* copy = new FMemoryStream;
    stream->attachCopyStream(copy);
    CmObject* cloned = stream->clone();
    ASSERT_NE(cloned, nullptr);
    auto* clone = static_cast<NStream*>(cloned);
    EXPECT_EQ(clone->getSocket(), nullptr);
    EXPECT_EQ(clone->getCopyStream(), nullptr);
    EXPECT_FALSE(clone->isConnected());
    clone->release();
    // The original's connection is untouched.
    EXPECT_EQ(stream->writeRaw("ok", 2), 2);
    EXPECT_EQ(peer.receive(2), "ok");
    copy->release();
}
