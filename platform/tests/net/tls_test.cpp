#include "platform/net/tls.h"

#include "platform/net/socket.h"
#include "platform/tests/net/tlstestserver.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

// One identity for the whole suite (a key takes a moment to make); its
// certificate file lives in a fresh temporary folder.
class TlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tlstest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = new std::string(pattern);
        identity = new TlsTestServer::Identity("localhost");
        ASSERT_TRUE(identity->isValid());
        certificateFile = new std::string(*folder + "/server.pem");
        ASSERT_TRUE(identity->writeCertificate(*certificateFile));
    }
    static void TearDownTestSuite()
    {
        Platform::Tls::clearTrustedCertificateFiles();
        if (folder) std::filesystem::remove_all(*folder);
        delete identity;
        delete certificateFile;
        delete folder;
        identity = nullptr;
        certificateFile = folder = nullptr;
    }
    void TearDown() override { Platform::Tls::clearTrustedCertificateFiles(); }

    // A client socket connected to the server.
    static int connectTo(uint16_t port)
    {
        int descriptor =
            Platform::Socket::create(Platform::Socket::kDomainIPv4, Platform::Socket::kTypeStream, 0);
        uint32_t loopback = 0;
        Platform::Socket::parseAddress("127.0.0.1", &loopback);
        EXPECT_TRUE(Platform::Socket::connect(descriptor, loopback, port));
        return descriptor;
    }

    static inline std::string* folder = nullptr;
    static inline std::string* certificateFile = nullptr;
    static inline TlsTestServer::Identity* identity = nullptr;
};

} // namespace

TEST_F(TlsTest, AcceptsOnlyATrustedCertificateForTheHostAsked)
{
    const struct
    {
        bool trusted;
        const char* host;
        bool accepted;
    } cases[] = {
        {true, "localhost", true},       {true, "127.0.0.1", true},      {false, "localhost", false},
        {false, "127.0.0.1", false},     {true, "other.example", false}, {true, "127.0.0.2", false},
        {true, "host.localhost", false},
    };
    for (const auto& c : cases)
    {
        Platform::Tls::clearTrustedCertificateFiles();
        if (c.trusted)
        {
            ASSERT_TRUE(Platform::Tls::addTrustedCertificateFile(certificateFile->c_str()));
        }
        TlsTestServer server(*identity);
        ASSERT_NE(server.getPort(), 0);
        int descriptor = connectTo(server.getPort());

        Platform::Tls::Session session;
        EXPECT_EQ(session.start(descriptor, c.host), c.accepted) << c.host << " trusted " << c.trusted;
        EXPECT_EQ(session.isOpen(), c.accepted) << c.host;
        if (c.accepted)
        {
            ASSERT_EQ(session.send("ping", 4), 4);
            char buffer[8] = {};
            ASSERT_EQ(session.recv(buffer, 4), 4);
            EXPECT_STREQ(buffer, "ping");
            session.shutdown();
        }
        else
        {
            EXPECT_FALSE(session.getError().empty());
            // Nothing goes over a session that failed.
            EXPECT_EQ(session.send("secret", 6), 0);
        }
        Platform::Socket::shutdownBoth(descriptor);
        server.join();
        EXPECT_EQ(server.handshakeDone(), c.accepted) << c.host;
        EXPECT_EQ(server.received(), c.accepted ? "ping" : "") << c.host;
        Platform::Socket::closeDescriptor(descriptor);
    }
}

TEST_F(TlsTest, TrustHookRefusesUnusableFiles)
{
    EXPECT_FALSE(Platform::Tls::addTrustedCertificateFile(nullptr));
    EXPECT_FALSE(Platform::Tls::addTrustedCertificateFile(""));
    EXPECT_FALSE(Platform::Tls::addTrustedCertificateFile((*folder + "/missing.pem").c_str()));
    std::string garbage = *folder + "/garbage.pem";
    FILE* file = std::fopen(garbage.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a certificate\n", file);
    std::fclose(file);
    EXPECT_FALSE(Platform::Tls::addTrustedCertificateFile(garbage.c_str()));
}

TEST_F(TlsTest, UnstartedSessionMovesNothing)
{
    Platform::Tls::Session session;
    char buffer[4] = {};
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(session.send("x", 1), 0);
    EXPECT_EQ(session.recv(buffer, 4), 0);
    EXPECT_FALSE(session.start(-1, "localhost"));
    EXPECT_FALSE(session.start(0, nullptr));
    session.shutdown();
}

TEST_F(TlsTest, ShuttingTheSocketDownEndsABlockedReceive)
{
    ASSERT_TRUE(Platform::Tls::addTrustedCertificateFile(certificateFile->c_str()));
    TlsTestServer server(*identity);
    int descriptor = connectTo(server.getPort());
    Platform::Tls::Session session;
    ASSERT_TRUE(session.start(descriptor, "localhost"));

    // The server sends nothing: the receive blocks until the shutdown.
    std::atomic<int64_t> received{1};
    std::thread reader(
        [&]()
        {
            char c = 0;
            received = session.recv(&c, 1);
        });
    Platform::Socket::waitFor(descriptor, Platform::Socket::kWaitRead, 50);
    Platform::Socket::shutdownBoth(descriptor);
    reader.join();
    EXPECT_LE(received.load(), 0);
    EXPECT_FALSE(session.isOpen());
    server.join();
    // The server saw the close, not its own time limit.
    EXPECT_TRUE(server.endedByClient());
    Platform::Socket::closeDescriptor(descriptor);
}

TEST_F(TlsTest, WritingAfterThePeerLeftFailsWithoutASignal)
{
    ASSERT_TRUE(Platform::Tls::addTrustedCertificateFile(certificateFile->c_str()));
    int descriptor = -1;
    Platform::Tls::Session session;
    {
        TlsTestServer server(*identity);
        descriptor = connectTo(server.getPort());
        ASSERT_TRUE(session.start(descriptor, "localhost"));
        // Ends the server's echo loop; it closes its end.
        ASSERT_EQ(session.send("x", 1), 1);
        char c = 0;
        ASSERT_EQ(session.recv(&c, 1), 1);
        ::shutdown(descriptor, SHUT_WR);
        server.join();
    }
    char block[4096] = {};
    int64_t result = 1;
    for (int i = 0; i < 64 && result > 0; ++i)
        result = session.send(block, sizeof(block));
    EXPECT_LE(result, 0);
    Platform::Socket::closeDescriptor(descriptor);
}
