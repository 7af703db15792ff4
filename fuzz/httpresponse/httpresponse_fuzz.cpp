// The HTTP response reader: a loopback server answers every request with the
// input, and the handler reads the status and header lines (following
// redirects back to the same server) and then the body. A watchdog aborts an
// exchange that waits for a login prompt nobody answers.
#include "base/files/furl.h"
#include "base/streams/fstream.h"
#include "storage/net/furlhttphandler.h"
#include "storage/net/nstream.h"
#include "support/startup.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

class FuzzHttpServer
{
public:
    FuzzHttpServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach(); // for the life of the process
    }

    void setResponse(const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> guard(lock);
        response.assign(reinterpret_cast<const char*>(data), size);
    }

    uint16_t port = 0;

private:
    void serve()
    {
        for (;;)
        {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            // The request head, then the answer, then the end of the connection.
            std::string request;
            char block[1024];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
            {
                const ssize_t got = ::recv(connection, block, sizeof block, 0);
                if (got <= 0) break;
                request.append(block, static_cast<size_t>(got));
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> guard(lock);
                answer = response;
            }
            for (size_t sent = 0; sent < answer.size();)
            {
                const ssize_t put = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<size_t>(put);
            }
            ::shutdown(connection, SHUT_RDWR);
            ::close(connection);
        }
    }

    int listener = -1;
    std::mutex lock;
    std::string response;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static FuzzHttpServer* server = [] {
        NStream::setNetworkAvailable(true);
        return new FuzzHttpServer; // for the life of the process
    }();
    if (server->port == 0) return 0;
    server->setResponse(data, size);

    auto* url = new FUrl("http", "127.0.0.1", server->port, u"/file");
    auto* handler = new FUrlHttpHandler(url);
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!ended.wait_for(guard, std::chrono::milliseconds(500), [&] { return done; })) handler->abort();
    });
    if (handler->open())
    {
        handler->getSize();
        if (FStream* stream = handler->getStream())
        {
            char block[4096];
            for (int i = 0; i < 32 && stream->readRaw(block, sizeof block) > 0; ++i)
            {
            }
        }
        handler->close();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    handler->releaseRef();
    url->releaseRef();
    return 0;
}
