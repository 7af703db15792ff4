#pragma once
// The socket calls the network classes stand on: IPv4 TCP and UDP sockets on
// plain descriptors. Addresses are 32-bit IPv4 addresses in network byte order
// (as the system stores them), ports in host byte order. Every send passes
// MSG_NOSIGNAL, so writing to a closed connection answers an error instead of
// raising SIGPIPE. Readiness is asked with poll, which has no limit on the
// descriptor's number. Name look-ups use getaddrinfo and getnameinfo, which
// are safe to call from several threads.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Socket
{

// The BSD numbers callers pass to `create` (the same on every system we know).
constexpr int kDomainIPv4 = 2;
constexpr int kTypeStream = 1;
constexpr int kTypeDatagram = 2;
constexpr int kProtocolTcp = 6;
constexpr int kProtocolUdp = 17;

constexpr uint32_t kAnyAddress = 0;

enum WaitKind
{
    kWaitRead = 0,
    kWaitWrite = 1,
    kWaitException = 2
};

enum Option
{
    kOptionSendBuffer = 0,    // SO_SNDBUF
    kOptionReceiveBuffer = 1, // SO_RCVBUF
    kOptionBroadcast = 2,     // SO_BROADCAST
    kOptionReuseAddress = 3   // SO_REUSEADDR
};

// A new descriptor (closed on exec) or -1.
int create(int domain, int type, int protocol);
// Shuts the socket down in both directions, which wakes every thread blocked
// on it (also in accept, connect or poll), without giving the number up.
void shutdownBoth(int descriptor);
void closeDescriptor(int descriptor);

// FIONBIO; false when the system refused.
bool setNonBlocking(int descriptor, bool nonBlocking);
bool setOption(int descriptor, Option option, int value);
// The option's value, or -1 on failure.
int getOption(int descriptor, Option option);

// 1 ready, 0 not ready within the time, -1 on failure. `milliseconds` below 0
// waits without a limit, 0 only polls. An interrupted wait is resumed.
int waitFor(int descriptor, WaitKind kind, int64_t milliseconds);

bool bind(int descriptor, uint32_t address, uint16_t port);
bool listen(int descriptor, int backlog);
bool connect(int descriptor, uint32_t address, uint16_t port);
// A new descriptor (closed on exec) or -1. `address` receives up to `*length`
// bytes of the peer's socket address and `*length` the full size the system
// has; both may be null. `wouldBlock` (when given) tells a non-blocking socket
// without a waiting connection from a failure.
int accept(int descriptor, void* address, uint32_t* length, bool* wouldBlock = nullptr);

bool getLocal(int descriptor, uint32_t* address, uint16_t* port);
bool getPeer(int descriptor, uint32_t* address, uint16_t* port);

// The system's results: bytes moved, 0 (receive: the peer closed), or -1.
int64_t send(int descriptor, const void* buffer, int64_t length);
int64_t recv(int descriptor, void* buffer, int64_t length);
int64_t sendTo(int descriptor, const void* buffer, int64_t length, uint32_t address, uint16_t port);
// `address` and `port` (both may be null) receive the sender's.
int64_t recvFrom(int descriptor, void* buffer, int64_t length, uint32_t* address, uint16_t* port);

// Dotted text (also the short forms "127.1" and "0x7f.1") to an address.
bool parseAddress(const char* text, uint32_t* address);
// "a.b.c.d", each byte 0 to 255.
std::string formatAddress(uint32_t address);
// The IPv4 addresses of a host name (or dotted text), in the resolver's order,
// without repeats. False when there is none.
bool lookupHost(const char* name, std::vector<uint32_t>* addresses);
// The host name registered for the address; false when it has none.
bool lookupAddress(uint32_t address, std::string* hostName);
// The local host name into `buffer` of `size` bytes, always terminated (a
// longer name is cut). False on failure, with an empty text when size > 0.
bool getHostName(char* buffer, size_t size);

} // namespace Platform::Socket
