/*
 * Runs the HTTP and HTTPS URL handlers against scripted servers on the loopback address and
 * compares the raw requests, the result of the open and the delivered body with what is expected.
 * A test scripts the server's answers, builds a URL with the server's port, fetches the handler
 * from it and opens it on a worker thread, while the test's own thread delivers the messages that
 * carry login prompts. Proxy settings, stored password, prompt runner, network flag and trusted
 * certificates are state shared by the whole process, so the fixtures reset them around each test.
 * Whatever a test changes there has to be set before the open.
 */
#include "storage/net/furlhttphandler.h"

#include "base/files/furl.h"
#include "base/messages/fmessenger.h"
#include "base/notify/floginprompt.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "platform/net/secretstore.h"
#include "platform/net/tls.h"
#include "storage/net/furlstream.h"

#include "httptestserver.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Veltraxon;
using HttpTesting::Server;

namespace
{

// Ends its own line but not the request; expectedRequest adds the blank line that closes the head.
const std::string kUserAgentLine = "User-Agent: Veltraxon HTTP URL Handler\r\n";

// Widens char by char without decoding, so it suits 7-bit text only, such as the URLs built here.
std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The conversion works in place, so it runs on a copy, and the length is read after it because it
// then counts bytes.
std::string narrow(const ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return std::string(copy.text8(), size_t(copy.length()));
}

std::string localUrl(const char* scheme, uint16_t port, const std::string& path)
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/" + path;
}

// The comparison is byte for byte, so the header order is part of the expectation: Host, then the
// extra lines, then the user agent. Host carries no port, even when the URL has one. Lines passed
// in extra must bring their own CRLF.
std::string expectedRequest(const std::string& target, const std::string& host, const std::string& extra = "")
{
    return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n" + extra + kUserAgentLine + "\r\n";
}

// Each line in headers must end in CRLF, since only the blank line is added after them:
// answer("200 OK") gives "HTTP/1.0 200 OK", CRLF, CRLF. No Content-Length is added for a body; a
// test that wants one writes it itself.
std::string answer(const std::string& statusLine, const std::string& headers = "",
                   const std::string& body = "")
{
    return "HTTP/1.0 " + statusLine + "\r\n" + headers + "\r\n" + body;
}

const std::string kBasicChallenge =
    "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n";
const std::string kProxyChallenge =
    "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n";

// Points the credential store at session memory and the proxy settings at a
// clean group, answers login prompts as a test tells, and puts everything
// back afterwards.
class HttpHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NStream::setNetworkAvailable(true);
        // Copied into a string because the pointer from getenv need not stay valid once the
        // variable is removed. If the variable was not set, savedBus stays empty and TearDown
        // leaves the environment alone.
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        Platform::SecretStore::reset();
        FDefaultPool::instance()->removeDefaults(FUrlHttpHandler::kDefaultsGroup, 0);
        // The runner captures this fixture, so it must be replaced before the fixture goes away;
        // TearDown does that.
        previousRunner = FLoginPrompt::setPrompt(
            [this](const char16* title, const char16* message, const char16* /*user*/,
                   const char16* /*password*/, String& userOut, String& passwordOut)
            {
                // Counted before the decision, so declined prompts count as well.
                ++prompts;
                // A std::string cannot be built from a null pointer, and the marker keeps a null
                // title distinct from an empty one.
                promptTitle = title ? narrow(ConstString(title)) : "(null)";
                promptMessage = message ? narrow(ConstString(message)) : "(null)";
                if (!acceptPrompt) return false;
                userOut.assign(promptUser.c_str());
                passwordOut.assign(promptPassword.c_str());
                return true;
            });
    }

    void TearDown() override
    {
        // Delivered while this fixture's runner is still installed, so a prompt left over from the
        // test cannot reach the previous runner.
        FMessenger::instance()->deliverMessages();
        FLoginPrompt::setPrompt(previousRunner);
        FDefaultPool::instance()->removeDefaults(FUrlHttpHandler::kDefaultsGroup, 0);
        Platform::SecretStore::reset();
        if (savedBus) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
    }

    // Gives null both when no handler is found for the URL and when the one found is of another
    // class. The cast also accepts the HTTPS handler, which lets the tests for both schemes share
    // this. Callers keep the URL in scope for as long as they use the handler.
    static FUrlHttpHandler* handlerOf(FUrl& url)
    {
        if (!url.findHandler()) return nullptr;
        return dynamic_cast<FUrlHttpHandler*>(url.getHandler());
    }

    // Writes to the shared settings group, so it has to be called before the open that should use
    // the proxy. Without a user the user entry stays unset, as SetUp removed the whole group.
    static void useProxy(uint16_t port, const char16* user = nullptr)
    {
        FDefaults* group = FDefaultPool::instance()->getDefaults(FUrlHttpHandler::kDefaultsGroup, 0, true);
        group->setInt(FUrlHttpHandler::kUseProxy, 1);
        group->setWideString(FUrlHttpHandler::kProxyHost, u"127.0.0.1");
        group->setInt(FUrlHttpHandler::kProxyPort, port);
        if (user) group->setWideString(FUrlHttpHandler::kProxyUser, user);
    }

    // Runs open() on a worker thread and delivers the posted messages on this
    // one, as the GUI thread would, until it returns.
    bool openOnWorker(FUrlHttpHandler* handler)
    {
        // -1 while the open runs, then 1 for success or 0 for failure; awaitOpen treats a negative
        // value as "still running".
        std::atomic<int> result{-1};
        // The thread refers to locals of this method, which is sound only because awaitOpen joins
        // it before returning.
        std::thread worker([&]() { result = handler->open() ? 1 : 0; });
        return awaitOpen(worker, result, handler, true);
    }

    // Waits for the worker's open to return, delivering messages meanwhile
    // when asked. A watchdog fails the test instead of letting it hang: it
    // aborts the handler and answers whatever prompt is pending until the
    // worker is free.
    bool awaitOpen(std::thread& worker, std::atomic<int>& result, FUrlHttpHandler* handler, bool deliver)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (result.load() < 0 && std::chrono::steady_clock::now() < deadline)
        {
            // The prompt runner is called from here, on the test's thread, while the worker waits
            // inside open for the answer.
            if (deliver) FMessenger::instance()->deliverMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool returned = result.load() >= 0;
        // A non-fatal check on purpose: leaving at this point would skip the join, and destroying
        // a std::thread that can still be joined terminates the process.
        EXPECT_TRUE(returned) << "open did not return";
        // After a timeout prompts are declined from here on, so the loop below does not feed the
        // open more credentials. After a normal return the flag keeps its value.
        acceptPrompt = acceptPrompt && returned;
        // Skipped when the open returned in time. Otherwise the abort is repeated every
        // millisecond until the worker has stored a result.
        while (result.load() < 0)
        {
            handler->abort();
            FMessenger::instance()->deliverMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.join();
        return result.load() == 1;
    }

    // What the handler's stream delivers until the peer closes.
    static std::string readBody(FUrlHttpHandler* handler)
    {
        // Reads until the stream returns zero or less, so a read error ends the body just like a
        // close; comparing the text is what reveals a short one. Without a stream the result is
        // empty.
        std::string body;
        FStream* stream = handler->getStream();
        if (!stream) return body;
        char buffer[4096];
        for (;;)
        {
            const int64 count = stream->readRaw(buffer, sizeof buffer);
            if (count <= 0) break;
            body.append(buffer, size_t(count));
        }
        return body;
    }

    // Empty when the variable was not set before the test, which is different from being set to an
    // empty string.
    std::optional<std::string> savedBus;
    FLoginPrompt::Prompt previousRunner;
    std::atomic<int> prompts{0};
    // False by default, so a prompt that a test does not expect is declined rather than answered.
    bool acceptPrompt = false;
    std::string promptUser = "user";
    std::string promptPassword = "pass";
    // Title and message hold the values of the latest prompt only.
    std::string promptTitle;
    std::string promptMessage;
};

} // namespace

TEST_F(HttpHandlerTest, ProtocolsAndClassAreRegistered)
{
    FClass* record = FClassRegistry::instance()->find("FUrlHttpHandler");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->getParent(), nullptr);
    EXPECT_STREQ(record->getParent()->getName(), "FUrlHandler");
    // The new object comes with a reference that belongs to the caller, hence the releaseRef
    // below.
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("FUrlHttpHandler"));
    made->releaseRef();

    // Neither URL names a port, so the checks see the default of each scheme.
    FUrl http(u"http://127.0.0.1/x");
    FUrl https(u"https://127.0.0.1/x");
    EXPECT_EQ(http.getPort(), 80);
    EXPECT_EQ(https.getPort(), 443);
    ASSERT_TRUE(http.findHandler());
    ASSERT_TRUE(https.findHandler());
    EXPECT_TRUE(http.getHandler()->isTypeOf("FUrlHttpHandler"));
    EXPECT_TRUE(https.getHandler()->isTypeOf("FUrlHttpsHandler"));
}

TEST_F(HttpHandlerTest, RequestIsExactAndTheStreamDeliversTheBody)
{
    Server server;
    ASSERT_NE(server.getPort(), 0);
    // The letters repeat every 26 bytes: index 25 is 'z' and index 26 is 'a' again. Lost or
    // shifted bytes therefore show up in the comparison, which a body of equal bytes would hide
    // unless its length changed.
    std::string body(1234, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char('a' + i % 26);
    server.setResponses({answer("200 OK", "Content-Type: text/plain\r\nContent-Length: 1234\r\n", body)});

    FUrl url(widen(localUrl("http", server.getPort(), "dir/file%20name.txt")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(openOnWorker(handler));

    // The escaped space goes out as written in the URL, neither decoded nor escaped a second time.
    EXPECT_EQ(server.getRequest(0), expectedRequest("/dir/file%20name.txt", "127.0.0.1"));
    EXPECT_EQ(handler->getSize(), 1234);
    EXPECT_EQ(readBody(handler), body);
    // The kept response joins the lines with a bare line feed and leaves out the blank line that
    // ends the head.
    EXPECT_EQ(narrow(handler->getResponse()),
              "HTTP/1.0 200 OK\nContent-Type: text/plain\nContent-Length: 1234\n");
    EXPECT_EQ(prompts.load(), 0);
}

TEST_F(HttpHandlerTest, SizeComesOnlyFromTheContentLengthHeader)
{
    struct Case
    {
        const char* headers;
        int64 size;
    };
    // Numbers in neighbouring headers must not be taken for the size: with 99, 5 and 7 on three
    // lines only the 5 counts. The space after the colon is optional, and a negative length is
    // reported as 0, the same as no length at all.
    const Case cases[] = {
        {"", 0},
        {"Content-Type: 512\r\nConnection: close\r\n", 0},
        {"Content-Type: 99\r\nContent-Length: 5\r\nConnection: 7\r\n", 5},
        {"Content-Length:77\r\n", 77},
        {"Content-Length: -3\r\n", 0},
        {"content-length: 12\r\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.headers);
        Server server;
        server.setResponses({answer("200 OK", c.headers, "body")});
        FUrl url(widen(localUrl("http", server.getPort(), "f")).c_str());
        FUrlHttpHandler* handler = handlerOf(url);
        ASSERT_NE(handler, nullptr);
        ASSERT_TRUE(openOnWorker(handler));
        EXPECT_EQ(handler->getSize(), c.size);
        // The body has four bytes whatever the header claims, 77 included, so the size is only
        // reported and does not limit or extend the reading.
        EXPECT_EQ(readBody(handler), "body");
    }
}

TEST_F(HttpHandlerTest, StatusDecidesWhetherTheOpenSucceeds)
{
    struct Case
    {
        const char* name;
        std::string response;
        bool opens;
    };
    // A challenge with a scheme other than Basic fails at once, without a prompt or a second
    // request. If the peer closes before the blank line, the status line received so far decides:
    // 200 opens, 404 does not. An answer with no bytes at all fails.
    const Case cases[] = {
        {"ok", answer("200 OK"), true},
        {"no content", answer("204 No Content"), true},
        {"not found", answer("404 Not Found", "Content-Length: 3\r\n", "abc"), false},
        {"server error", answer("500 Internal Server Error"), false},
        {"last error", answer("599 Odd"), false},
        {"other challenge", "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n",
         false},
        {"other proxy challenge", "HTTP/1.0 407 Proxy\r\nProxy-Authenticate: Negotiate\r\n\r\n", false},
        {"head cut short", "HTTP/1.0 200 OK\r\nServer: test\r\n", true},
        {"error cut short", "HTTP/1.0 404 Not Found\r\n", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Server server;
        server.setResponses({c.response});
        FUrl url(widen(localUrl("http", server.getPort(), "f")).c_str());
        FUrlHttpHandler* handler = handlerOf(url);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(openOnWorker(handler), c.opens);
        // A failed open must leave no stream behind, and a successful one must provide it.
        EXPECT_EQ(handler->getStream() != nullptr, c.opens);
        EXPECT_EQ(server.countRequests(), 1u);
    }
    EXPECT_EQ(prompts.load(), 0);
}

TEST_F(HttpHandlerTest, RedirectToHttpIsFollowed)
{
    for (const char* status : {"301 Moved Permanently", "302 Found", "307 Temporary Redirect"})
    {
        SCOPED_TRACE(status);
        Server server;
        const std::string target = localUrl("http", server.getPort(), "moved/there");
        // The first answer redirects to the same server, so the second request takes the second
        // answer from the same script.
        server.setResponses({answer(status, "Location: " + target + "\r\n"),
                             answer("200 OK", "Content-Length: 2\r\n", "ok")});
        FUrl url(widen(localUrl("http", server.getPort(), "old")).c_str());
        FUrlHttpHandler* handler = handlerOf(url);
        ASSERT_NE(handler, nullptr);
        ASSERT_TRUE(openOnWorker(handler));

        String text;
        // The redirect rewrites the URL object itself, so after the open it names the place the
        // body came from.
        url.getFullPath(text);
        EXPECT_EQ(narrow(text), target);
        ASSERT_EQ(server.countRequests(), 2u);
        EXPECT_EQ(server.getRequest(1), expectedRequest("/moved/there", "127.0.0.1"));
        EXPECT_EQ(handler->getSize(), 2);
        EXPECT_EQ(readBody(handler), "ok");
    }
}

TEST_F(HttpHandlerTest, RedirectToHttpsEndsTheOpen)
{
    Server server;
    // The second answer would let a followed redirect succeed; the count of one request shows that
    // it is not used.
    server.setResponses({answer("302 Found", "Location: https://127.0.0.1:1/secure\r\n"), answer("200 OK")});
    FUrl url(widen(localUrl("http", server.getPort(), "old")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(openOnWorker(handler));
    EXPECT_EQ(handler->getStream(), nullptr);
    EXPECT_EQ(server.countRequests(), 1u);
    // Although the open fails, the URL has already taken over the target, so its scheme no longer
    // matches the handler that was opened.
    EXPECT_EQ(narrow(url.getProtocol()), "https");
}

TEST_F(HttpHandlerTest, RedirectsAreCappedPerOpen)
{
    Server server;
    const std::string self = localUrl("http", server.getPort(), "loop");
    // The target is the URL itself and the one scripted answer serves each request, so only the
    // cap can end the loop.
    server.setResponses({answer("302 Found", "Location: " + self + "\r\n")});
    FUrl url(widen(self).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(openOnWorker(handler));
    // One original request plus one for each redirect followed.
    EXPECT_EQ(server.countRequests(), size_t(1 + FUrlHttpHandler::kMaxRedirects));
    EXPECT_EQ(handler->getStream(), nullptr);
}

TEST_F(HttpHandlerTest, DeclinedPromptFails)
{
    Server server;
    server.setResponses({kBasicChallenge, answer("200 OK")});
    FUrl url(widen(localUrl("http", server.getPort(), "private")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    acceptPrompt = false;
    EXPECT_FALSE(openOnWorker(handler));
    EXPECT_EQ(prompts.load(), 1);
    EXPECT_EQ(promptTitle, "Authentication needed");
    // The message arrives as an empty string; a null pointer would have been recorded as "(null)".
    EXPECT_EQ(promptMessage, "");
    EXPECT_EQ(server.countRequests(), 1u);
    EXPECT_EQ(handler->getStream(), nullptr);
    // A declined prompt must not leave a user name on the handler.
    EXPECT_TRUE(handler->getUser().isEmpty());
}

TEST_F(HttpHandlerTest, AcceptedPromptRepeatsTheRequestWithCredentials)
{
    Server server;
    server.setResponses({kBasicChallenge, answer("200 OK", "Content-Length: 6\r\n", "secret")});
    FUrl url(widen(localUrl("http", server.getPort(), "private")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    acceptPrompt = true;
    ASSERT_TRUE(openOnWorker(handler));
    EXPECT_EQ(prompts.load(), 1);
    ASSERT_EQ(server.countRequests(), 2u);
    // Credentials are never sent ahead of a challenge: the first request is plain, and only the
    // repeated one carries the header.
    EXPECT_EQ(server.getRequest(0), expectedRequest("/private", "127.0.0.1"));
    // "user:pass" in Base64.
    EXPECT_EQ(server.getRequest(1),
              expectedRequest("/private", "127.0.0.1", "Authorization: Basic dXNlcjpwYXNz\r\n"));
    EXPECT_EQ(narrow(handler->getUser()), "user");
    EXPECT_EQ(readBody(handler), "secret");
    // The answered prompt must leave no message queued for the handler that could reach it after
    // the open.
    EXPECT_FALSE(FMessenger::instance()->hasMessages(handler));
}

TEST_F(HttpHandlerTest, CredentialsOutsideSevenBitAsciiAreNotSent)
{
    Server server;
    server.setResponses({kBasicChallenge, answer("200 OK")});
    FUrl url(widen(localUrl("http", server.getPort(), "private")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    acceptPrompt = true;
    // The two escaped bytes lie above 0x7F, which makes the password unfit for the header.
    promptPassword = "p\xC3\xA4ss";
    ASSERT_TRUE(openOnWorker(handler));
    ASSERT_EQ(server.countRequests(), 2u);
    // The request is repeated after the prompt, but with no Authorization line at all rather than
    // a mangled one. The open still succeeds because the scripted second answer is 200.
    EXPECT_EQ(server.getRequest(1), expectedRequest("/private", "127.0.0.1"));
}

TEST_F(HttpHandlerTest, RejectedCredentialsAreAskedForAtMostThreeTimes)
{
    Server server;
    server.setResponses({kBasicChallenge});
    FUrl url(widen(localUrl("http", server.getPort(), "private")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    acceptPrompt = true;
    EXPECT_FALSE(openOnWorker(handler));
    EXPECT_EQ(prompts.load(), FUrlHttpHandler::kMaxAuthentications);
    // The first request goes out without a prompt, and each accepted prompt adds one more. The
    // challenge that follows the last allowed attempt ends the open.
    EXPECT_EQ(server.countRequests(), size_t(1 + FUrlHttpHandler::kMaxAuthentications));
}

TEST_F(HttpHandlerTest, CredentialsAreNotSentToARedirectsNewServer)
{
    // Created first because its port is needed for the Location header of the other server.
    Server other;
    other.setResponses({answer("200 OK", "Content-Length: 5\r\n", "moved")});
    Server server;
    server.setResponses(
        {kBasicChallenge,
         answer("302 Found", "Location: " + localUrl("http", other.getPort(), "next") + "\r\n")});
    FUrl url(widen(localUrl("http", server.getPort(), "private")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    acceptPrompt = true;
    ASSERT_TRUE(openOnWorker(handler));
    ASSERT_EQ(server.countRequests(), 2u);
    EXPECT_EQ(server.getRequest(1),
              expectedRequest("/private", "127.0.0.1", "Authorization: Basic dXNlcjpwYXNz\r\n"));
    ASSERT_EQ(other.countRequests(), 1u);
    EXPECT_EQ(other.getRequest(0), expectedRequest("/next", "127.0.0.1"));
    EXPECT_FALSE(handler->isSendingCredentials());
    EXPECT_EQ(readBody(handler), "moved");
}

TEST_F(HttpHandlerTest, CredentialsStayForARedirectOnTheSameServer)
{
    Server server;
    server.setResponses(
        {kBasicChallenge,
         answer("302 Found", "Location: " + localUrl("http", server.getPort(), "next") + "\r\n"),
         answer("200 OK")});
    FUrl url(widen(localUrl("http", server.getPort(), "private")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    acceptPrompt = true;
    ASSERT_TRUE(openOnWorker(handler));
    ASSERT_EQ(server.countRequests(), 3u);
    // Only the path changes here, not host or port, so the credentials from the first prompt go
    // along to the new path without asking again.
    EXPECT_EQ(server.getRequest(2),
              expectedRequest("/next", "127.0.0.1", "Authorization: Basic dXNlcjpwYXNz\r\n"));
    EXPECT_EQ(prompts.load(), 1);
}

TEST_F(HttpHandlerTest, ProxyGetsTheWholeUrlAndTheOriginHost)
{
    Server proxy;
    proxy.setResponses({answer("200 OK", "Content-Length: 3\r\n", "via")});
    useProxy(proxy.getPort());
    // Never contacted itself: only the proxy is.
    FUrl url(u"http://127.0.0.2:9/dir/x");
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(openOnWorker(handler));
    // Through a proxy the request line holds the complete URL with its port, while Host names the
    // origin server and not the proxy.
    EXPECT_EQ(proxy.getRequest(0), expectedRequest("http://127.0.0.2:9/dir/x", "127.0.0.2"));
    EXPECT_EQ(readBody(handler), "via");
}

TEST_F(HttpHandlerTest, ProxyChallengeIsAnsweredWithTheStoredPassword)
{
    struct Case
    {
        const char* name;
        const char16* stored;
        const char16* legacy;
        const char* expected;
    };
    // The third row sets both sources with different passwords, so the header shows which one
    // wins: the store comes before the old settings entry.
    const Case cases[] = {
        // "puser:secret" and "puser:old" in Base64.
        {"store", u"secret", nullptr, "cHYjVQQ8n4UnkeL8"},
        {"legacy text", nullptr, u"old", "cHVzZXI6b2xk"},
        {"store before legacy text", u"secret", u"old", "cHYjVQQ8n4UnkeL8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not per case. Without this reset the password stored by the
        // first case would also answer the challenge in the second.
        Platform::SecretStore::reset();
        FDefaultPool::instance()->removeDefaults(FUrlHttpHandler::kDefaultsGroup, 0);
        Server proxy;
        proxy.setResponses({kProxyChallenge, answer("200 OK")});
        useProxy(proxy.getPort(), u"puser");
        if (c.stored)
        {
            ASSERT_TRUE(FUrlHttpHandler::storeProxyPassword(ConstString(c.stored)));
        }
        if (c.legacy)
            FDefaultPool::instance()
                ->getDefaults(FUrlHttpHandler::kDefaultsGroup, 0, true)
                ->setWideString(FUrlHttpHandler::kLegacyProxyPassword, c.legacy);

        FUrl url(u"http://127.0.0.2:9/x");
        FUrlHttpHandler* handler = handlerOf(url);
        ASSERT_NE(handler, nullptr);
        ASSERT_TRUE(openOnWorker(handler));
        ASSERT_EQ(proxy.countRequests(), 2u);
        EXPECT_EQ(proxy.getRequest(0), expectedRequest("http://127.0.0.2:9/x", "127.0.0.2"));
        EXPECT_EQ(proxy.getRequest(1),
                  expectedRequest("http://127.0.0.2:9/x", "127.0.0.2",
                                  std::string("Proxy-Authorization: Basic ") + c.expected + "\r\n"));
    }
    // Proxy challenges are answered from the settings and the store alone; the user is not asked.
    EXPECT_EQ(prompts.load(), 0);
}

TEST_F(HttpHandlerTest, RepeatedProxyChallengeEndsTheOpen)
{
    Server proxy;
    proxy.setResponses({kProxyChallenge});
    useProxy(proxy.getPort(), u"puser");
    ASSERT_TRUE(FUrlHttpHandler::storeProxyPassword(ConstString(u"wrong")));
    FUrl url(u"http://127.0.0.2:9/x");
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(openOnWorker(handler));
    // The stored password is tried again on each further challenge, up to the same limit as for
    // server logins, and no prompt steps in when it keeps being refused.
    EXPECT_EQ(proxy.countRequests(), size_t(1 + FUrlHttpHandler::kMaxAuthentications));
    EXPECT_EQ(prompts.load(), 0);
}

TEST_F(HttpHandlerTest, ResponseHeadIsBounded)
{
    auto fillers = [](int count)
    {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += "X-Filler: " + std::to_string(i) + "\r\n";
        return lines;
    };
    // The length covers name and value but not the CRLF. For a length of 100 the name takes 8
    // characters and 92 letters follow.
    auto longLine = [](size_t length)
    {
        const std::string name = "X-Long: ";
        return name + std::string(length - name.size(), 'a') + "\r\n";
    };
    struct Case
    {
        const char* name;
        std::string headers;
        bool opens;
    };
    // Both limits are inclusive: the exact maximum opens and one more fails. The status line comes
    // on top of the filler lines, so it does not use up one of the allowed header lines.
    const Case cases[] = {
        {"most header lines", fillers(FUrlHttpHandler::kMaxHeaderLines), true},
        {"one header line too many", fillers(FUrlHttpHandler::kMaxHeaderLines + 1), false},
        {"longest line", longLine(FUrlHttpHandler::kMaxLineLength), true},
        {"line too long", longLine(FUrlHttpHandler::kMaxLineLength + 1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Server server;
        server.setResponses({answer("200 OK", c.headers, "body")});
        FUrl url(widen(localUrl("http", server.getPort(), "f")).c_str());
        FUrlHttpHandler* handler = handlerOf(url);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(openOnWorker(handler), c.opens);
        EXPECT_EQ(handler->getStream() != nullptr, c.opens);
    }
}

TEST_F(HttpHandlerTest, AbortEndsTheWaitForThePrompt)
{
    Server server;
    server.setResponses({kBasicChallenge, answer("200 OK")});
    FUrl url(widen(localUrl("http", server.getPort(), "private")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    acceptPrompt = true;

    // Nobody delivers the prompt message: only abort can end the wait.
    std::atomic<int> result{-1};
    std::thread worker([&]() { result = handler->open() ? 1 : 0; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The queued message shows that the worker has asked for the login, so the abort hits that
    // wait and not an earlier step.
    while (!FMessenger::instance()->hasMessages(handler) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Non-fatal, since the worker is still running and has to be joined by awaitOpen first.
    EXPECT_TRUE(FMessenger::instance()->hasMessages(handler));
    handler->abort();
    // Delivery is switched off: acceptPrompt is true, so delivering the message would answer the
    // prompt and the open could go on without the abort having ended it.
    EXPECT_FALSE(awaitOpen(worker, result, handler, false));

    // The prompt that comes afterwards asks nothing.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(prompts.load(), 0);
    EXPECT_EQ(server.countRequests(), 1u);
}

TEST_F(HttpHandlerTest, AbortEndsABlockedRead)
{
    Server server;
    // Makes the server keep its answer back, so the open stays blocked reading the response.
    server.setHolding(true);
    FUrl url(widen(localUrl("http", server.getPort(), "slow")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    std::atomic<int> result{-1};
    std::thread worker([&]() { result = handler->open() ? 1 : 0; });
    // Waiting for the request makes sure the handler is past connecting and sending when the abort
    // comes. The outcome is checked only after the worker has been joined.
    const bool asked = server.waitForRequests(1);
    handler->abort();
    EXPECT_FALSE(awaitOpen(worker, result, handler, false));
    EXPECT_TRUE(asked);
    EXPECT_EQ(handler->getStream(), nullptr);
}

TEST_F(HttpHandlerTest, CloseGivesUpTheConnection)
{
    Server server;
    server.setResponses({answer("200 OK", "Content-Length: 4\r\n", "data")});
    FUrl url(widen(localUrl("http", server.getPort(), "f")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(openOnWorker(handler));
    // Open while open: the same stream, no new request.
    FStream* first = handler->getStream();
    EXPECT_TRUE(openOnWorker(handler));
    EXPECT_EQ(handler->getStream(), first);
    EXPECT_EQ(server.countRequests(), 1u);

    // The first close reports true because there was something to close, the second false. The
    // size from the last response stays available after the stream is gone.
    EXPECT_TRUE(handler->close());
    EXPECT_EQ(handler->getStream(), nullptr);
    EXPECT_EQ(handler->getSize(), 4);
    EXPECT_FALSE(handler->close());
}

TEST_F(HttpHandlerTest, WithoutTheNetworkNothingOpens)
{
    Server server;
    server.setResponses({answer("200 OK")});
    FUrl url(widen(localUrl("http", server.getPort(), "f")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    // The flag applies to the whole process, so it is switched back before any check is made. The
    // server is running and would answer, which leaves the flag as the only reason for the open to
    // fail.
    NStream::setNetworkAvailable(false);
    const bool opened = openOnWorker(handler);
    NStream::setNetworkAvailable(true);
    EXPECT_FALSE(opened);
    EXPECT_EQ(server.countRequests(), 0u);
}

namespace
{

// Trusts certificates made for the test only, in a folder of its own.
class HttpsHandlerTest : public HttpHandlerTest
{
protected:
    void SetUp() override
    {
        HttpHandlerTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
    }
    void TearDown() override
    {
        // Certificates trusted by one test must not count in the next, so the list is emptied
        // while the folder with the files still exists.
        Platform::Tls::clearTrustedCertificateFiles();
        HttpHandlerTest::TearDown();
    }

    void trust(const HttpTesting::Identity& identity)
    {
        // The counter gives each certificate its own file, trusted1.pem, then trusted2.pem, so a
        // test can trust several. A failing ASSERT leaves only this helper, not the test that
        // called it.
        const std::string path = folder + "/trusted" + std::to_string(++trusted) + ".pem";
        ASSERT_TRUE(identity.writeCertificate(path));
        ASSERT_TRUE(Platform::Tls::addTrustedCertificateFile(path.c_str()));
    }

    // Destroyed with the fixture, and so after TearDown has cleared the trusted files that lie in
    // it.
    QuivraTesting::TempFolder temp{"https"};
    std::string folder;
    int trusted = 0;
};

} // namespace

TEST_F(HttpsHandlerTest, ExchangeRunsInsideTls)
{
    // The URL addresses the server by number, so the certificate has to name that IP address. The
    // identity is declared before the server that is given a pointer to it and therefore outlives
    // it.
    HttpTesting::Identity identity("IP:127.0.0.1");
    ASSERT_TRUE(identity.isValid());
    trust(identity);
    Server server(Server::Mode::Tls, &identity);
    server.setResponses({answer("200 OK", "Content-Length: 7\r\n", "private")});

    FUrl url(widen(localUrl("https", server.getPort(), "secure/page")).c_str());
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->isTypeOf("FUrlHttpsHandler"));
    ASSERT_TRUE(openOnWorker(handler));
    EXPECT_EQ(server.getRequest(0), expectedRequest("/secure/page", "127.0.0.1"));
    EXPECT_EQ(handler->getSize(), 7);
    EXPECT_EQ(readBody(handler), "private");
}

TEST_F(HttpsHandlerTest, CertificateThatDoesNotCheckOutFailsTheOpen)
{
    struct Case
    {
        const char* name;
        const char* altNames;
        bool trusted;
    };
    // Each row breaks one condition only: the first certificate names the right host but is not
    // trusted, the second is trusted but names another host.
    const Case cases[] = {
        {"untrusted", "IP:127.0.0.1", false},
        {"trusted for another host", "DNS:other.invalid", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Platform::Tls::clearTrustedCertificateFiles();
        HttpTesting::Identity identity(c.altNames);
        ASSERT_TRUE(identity.isValid());
        if (c.trusted) trust(identity);
        Server server(Server::Mode::Tls, &identity);
        server.setResponses({answer("200 OK", "", "private")});
        FUrl url(widen(localUrl("https", server.getPort(), "secure")).c_str());
        FUrlHttpHandler* handler = handlerOf(url);
        ASSERT_NE(handler, nullptr);
        EXPECT_FALSE(openOnWorker(handler));
        EXPECT_EQ(handler->getStream(), nullptr);
        // The open fails during the TLS handshake, so no HTTP request with its path or headers
        // reaches the server.
        EXPECT_EQ(server.countRequests(), 0u);
    }
}

TEST_F(HttpsHandlerTest, ProxyTunnelsToTheRealHost)
{
    // The certificate names the URL's host only, not the proxy's address.
    HttpTesting::Identity identity("DNS:localhost");
    ASSERT_TRUE(identity.isValid());
    trust(identity);
    Server proxy(Server::Mode::Tunnel, &identity);
    // This answers the CONNECT request; the response set on the next line answers the request sent
    // inside the tunnel.
    proxy.setResponses({"HTTP/1.0 200 Connection established\r\n\r\n"});
    proxy.setTunnelResponse(answer("200 OK", "Content-Length: 9\r\n", "tunnelled"));
    useProxy(proxy.getPort(), u"puser");

    FUrl url(u"https://localhost:4443/inner/page");
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(openOnWorker(handler));
    ASSERT_EQ(proxy.countRequests(), 2u);
    // A proxy user is configured, yet the first CONNECT names none, because proxy credentials wait
    // for a challenge. The port appears in this line, while the Host header inside the tunnel
    // omits it.
    EXPECT_EQ(proxy.getRequest(0), "CONNECT localhost:4443 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(proxy.getRequest(1), expectedRequest("/inner/page", "localhost"));
    // The name sent in the handshake is the URL's host, not the address of the proxy that the
    // connection was made to.
    EXPECT_EQ(proxy.getServerName(), "localhost");
    EXPECT_EQ(handler->getSize(), 9);
}

TEST_F(HttpsHandlerTest, ProxyCredentialsGoOnlyToTheProxy)
{
    HttpTesting::Identity identity("DNS:localhost");
    ASSERT_TRUE(identity.isValid());
    trust(identity);
    Server proxy(Server::Mode::Tunnel, &identity);
    // The proxy refuses the first CONNECT and accepts the second, so three requests arrive in all:
    // two to the proxy and one through the tunnel.
    proxy.setResponses({kProxyChallenge, "HTTP/1.0 200 Connection established\r\n\r\n"});
    proxy.setTunnelResponse(answer("200 OK"));
    useProxy(proxy.getPort(), u"puser");
    ASSERT_TRUE(FUrlHttpHandler::storeProxyPassword(ConstString(u"secret")));

    FUrl url(u"https://localhost:4443/x");
    FUrlHttpHandler* handler = handlerOf(url);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(openOnWorker(handler));
    ASSERT_EQ(proxy.countRequests(), 3u);
    EXPECT_EQ(proxy.getRequest(0), "CONNECT localhost:4443 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(proxy.getRequest(1),
              "CONNECT localhost:4443 HTTP/1.0\r\nProxy-Authorization: Basic cHYjVQQ8n4UnkeL8\r\n\r\n");
    // The exact comparison would fail on any additional header, so it proves that the proxy
    // credentials do not travel on to the server behind the tunnel.
    EXPECT_EQ(proxy.getRequest(2), expectedRequest("/x", "localhost"));
}
