#include "storage/net/nserver.h"

#include "frame/tests/storage/net/loopbackpeer.h"
#include "storage/net/nstream.h"

#include <gtest/gtest.h>

namespace
{

class NServerTest : public ::testing::Test
{
protected:
    void SetUp() override { NStream::setNetworkAvailable(true); }
};

} // namespace

TEST_F(NServerTest, ListensOnAChosenPortAndHandsOutStreams)
{
    auto* server = new NServer(0);
    EXPECT_EQ(server->getState(), NServer::kCreated);
    EXPECT_EQ(server->getPort(), 0);
    ASSERT_TRUE(server->listen(4));
    EXPECT_EQ(server->getState(), NServer::kListening);
    uint16 port = server->getPort();
    ASSERT_NE(port, 0);

    LoopbackPeer client;
    ASSERT_TRUE(client.connectTo(port));
    NStream* stream = server->accept();
    ASSERT_NE(stream, nullptr);
    uint16_t clientPort = 0;
    ASSERT_TRUE(Platform::Socket::getLocal(client.getConnection(), nullptr, &clientPort));
    EXPECT_EQ(stream->getPeerPort(), clientPort);
    Veltraxon::String peer = stream->getPeerAddress();
    EXPECT_STREQ(peer.text8(), "127.0.0.1");

    ASSERT_TRUE(client.send("line\r\n"));
    Veltraxon::String line;
    EXPECT_EQ(stream->readLine(line), 4);
    EXPECT_STREQ(line.text8(), "line");
    stream->release();

    server->close();
    EXPECT_EQ(server->getState(), NServer::kClosed);
    EXPECT_EQ(server->accept(), nullptr);
    EXPECT_EQ(server->getPort(), 0);
    server->release();
}

TEST_F(NServerTest, AClaimedPortFailsAndClosesTheServer)
{
    auto* first = new NServer(0);
    ASSERT_TRUE(first->listen(1));
    auto* second = new NServer(first->getPort());
    EXPECT_FALSE(second->listen(1));
    EXPECT_EQ(second->getState(), NServer::kClosed);
    EXPECT_TRUE(second->getSocket().isClosed());
    // The first one is unharmed.
    LoopbackPeer client;
    ASSERT_TRUE(client.connectTo(first->getPort()));
    NStream* stream = first->accept();
    EXPECT_NE(stream, nullptr);
    if (stream) stream->release();
    second->release();
    first->release();
}

TEST_F(NServerTest, WithoutASocketListenFailsAndKeepsItsState)
{
    // No socket can be made for an unknown protocol number.
    NServer server(0, 12345);
    EXPECT_FALSE(server.getSocket().isValid());
    EXPECT_FALSE(server.listen(1));
    EXPECT_EQ(server.getState(), NServer::kCreated);
    EXPECT_EQ(server.accept(), nullptr);
}

TEST_F(NServerTest, CloseFromAnotherThreadEndsABlockedAccept)
{
    auto* server = new NServer(0);
    ASSERT_TRUE(server->listen(1));
    uint16 port = server->getPort();
    std::atomic<bool> done{false};
    NStream* accepted = nullptr;
    std::thread acceptor(
        [&]()
        {
            accepted = server->accept();
            done = true;
        });
    // Only when the close did not help: a connection ends the accept (and
    // the test fails).
    LoopbackPeer rescue;
    Watchdog watchdog([&]() { rescue.connectTo(port); });
    server->getSocket().waitFor(NSocket::kWaitRead, 50);
    server->close();
    acceptor.join();
    EXPECT_FALSE(watchdog.cancel());
    EXPECT_EQ(accepted, nullptr);
    if (accepted) accepted->release();
    server->release();
}

TEST_F(NServerTest, CopiesAndRegistration)
{
    auto* server = new NServer(0);
    ASSERT_TRUE(server->listen(1));
    CmObject* cloned = server->clone();
    ASSERT_NE(cloned, nullptr);
    auto* copy = static_cast<NServer*>(cloned);
    EXPECT_NE(copy->getSocket().getDescriptor(), server->getSocket().getDescriptor());
    EXPECT_EQ(copy->getState(), NServer::kCreated);
    copy->release();
    // Releasing the copy left the original listening.
    LoopbackPeer client;
    EXPECT_TRUE(client.connectTo(server->getPort()));
    server->release();

    CmObject* made = FClassRegistry::instance()->createInstance("NServer");
    ASSERT_NE(made, nullptr);
    auto* fresh = static_cast<NServer*>(made);
    EXPECT_EQ(fresh->getProtocol(), NSocket::kProtocolTcp);
    EXPECT_TRUE(fresh->getSocket().isValid());
    made->release();
}

TEST_F(NServerTest, NamesOfTheListeningAddressAreEmptyOrConsistent)
{
    // Whether the wildcard address has a name depends on the machine: either
    // both texts stay empty or both are filled.
    NServer server(0);
    ASSERT_TRUE(server.listen(1));
    Veltraxon::String name = server.getHostName();
    Veltraxon::String address = server.getAddress();
    EXPECT_EQ(name.isEmpty(), address.isEmpty());
    if (!address.isEmpty())
    {
        EXPECT_STREQ(address.text8(), "0.0.0.0");
    }

    NServer unbound(0, 12345);
    EXPECT_TRUE(unbound.getHostName().isEmpty());
    EXPECT_TRUE(unbound.getAddress().isEmpty());
}
