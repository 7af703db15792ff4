#pragma once
// Test helpers for network classes: LoopbackPeer is the far end of a TCP
// connection on 127.0.0.1 (a port the system chooses), made with the plain
// socket layer so that it does not depend on the classes under test.
// ClosedPort holds a port that refuses connections. Watchdog ends a test that
// would otherwise block for ever: unless cancelled within its limit it runs an
// action (closing the blocked socket) and remembers that it had to, which the
// test then reports as a failure.

#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class LoopbackPeer
{
public:
    static constexpr int64_t kLimitMilliseconds = 10000;

    LoopbackPeer()
    {
        namespace S = Platform::Socket;
        listener = S::create(S::kDomainIPv4, S::kTypeStream, S::kProtocolTcp);
        if (listener >= 0 && S::bind(listener, loopback(), 0) && S::listen(listener, 4))
            S::getLocal(listener, nullptr, &port);
    }
    ~LoopbackPeer()
    {
        Platform::Socket::closeDescriptor(connection);
        Platform::Socket::closeDescriptor(listener);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    static uint32_t loopback() { return htonl(0x7F000001u); }
    uint16_t getPort() const { return port; }

    // Takes the connection a client made (waits at most the limit).
    bool acceptClient()
    {
        namespace S = Platform::Socket;
        if (S::waitFor(listener, S::kWaitRead, kLimitMilliseconds) != 1) return false;
        connection = S::accept(listener, nullptr, nullptr);
        return connection >= 0;
    }
    // A client is waiting to be accepted (asks without waiting).
    bool hasPendingClient() const
    {
        return Platform::Socket::waitFor(listener, Platform::Socket::kWaitRead, 0) == 1;
    }
    // Connects to `port` on 127.0.0.1 as a client instead.
    bool connectTo(uint16_t serverPort)
    {
        namespace S = Platform::Socket;
        connection = S::create(S::kDomainIPv4, S::kTypeStream, S::kProtocolTcp);
        return connection >= 0 && S::connect(connection, loopback(), serverPort);
    }

    bool send(const std::string& bytes)
    {
        return Platform::Socket::send(connection, bytes.data(), int64_t(bytes.size())) ==
               int64_t(bytes.size());
    }
    // Up to `count` bytes, waiting at most the limit for each part.
    std::string receive(size_t count)
    {
        namespace S = Platform::Socket;
        std::string bytes;
        while (bytes.size() < count && S::waitFor(connection, S::kWaitRead, kLimitMilliseconds) == 1)
        {
            char buffer[256];
            int64_t got =
                S::recv(connection, buffer, int64_t(std::min(count - bytes.size(), sizeof(buffer))));
            if (got <= 0) break;
            bytes.append(buffer, size_t(got));
        }
        return bytes;
    }
    // Whether the far end closed the connection, waiting at most the limit;
    // false when it stayed open or sent bytes.
    bool waitForClose()
    {
        namespace S = Platform::Socket;
        char byte = 0;
        return S::waitFor(connection, S::kWaitRead, kLimitMilliseconds) == 1 &&
               S::recv(connection, &byte, 1) == 0;
    }
    // Ends the connection (the client reads the end of the data).
    void close()
    {
        Platform::Socket::shutdownBoth(connection);
        Platform::Socket::closeDescriptor(connection);
        connection = -1;
    }
    int getConnection() const { return connection; }

private:
    int listener = -1;
    int connection = -1;
    uint16_t port = 0;
};

// A TCP port on which nothing listens for the life of the object: a socket
// bound to it on every address, never listening, keeps any other socket from
// taking it, so a connection to it is refused. (A port that was merely free a
// moment ago may be taken meanwhile by another test running alongside.)
class ClosedPort
{
public:
    ClosedPort()
    {
        namespace S = Platform::Socket;
        holder = S::create(S::kDomainIPv4, S::kTypeStream, S::kProtocolTcp);
        if (holder >= 0 && S::bind(holder, S::kAnyAddress, 0)) S::getLocal(holder, nullptr, &port);
    }
    ~ClosedPort() { Platform::Socket::closeDescriptor(holder); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // 0 when no port could be held.
    uint16_t getPort() const { return port; }

private:
    int holder = -1;
    uint16_t port = 0;
};

class Watchdog
{
public:
    explicit Watchdog(std::function<void()> action, int64_t milliseconds = LoopbackPeer::kLimitMilliseconds)
        : thread(
              [this, action = std::move(action), milliseconds]()
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                          [this]() { return cancelled; }))
                  {
                      fired = true;
                      action();
                  }
              })
    {
    }
    ~Watchdog() { cancel(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Stops the watchdog; true when it had to act.
    bool cancel()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
        }
        condition.notify_all();
        if (thread.joinable()) thread.join();
        return fired;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool cancelled = false;
    std::atomic<bool> fired{false};
    std::thread thread;
};
