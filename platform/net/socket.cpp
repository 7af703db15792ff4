/*
 * A thin layer over the system's IPv4 socket calls, working on plain descriptors that the caller
 * owns and must close. Addresses travel in network byte order and ports in host order, with
 * makeAddress and queryAddress converting between these and the system's structure. Transfers and
 * accept repeat when a signal interrupts them, and waitFor supplies the timed waiting that connect
 * also relies on. Most failures come back as false or -1 without a reason of their own.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// create hands its arguments to the system untranslated, so the public constants must equal the
// system's; a mismatch stops the build.
static_assert(Platform::Socket::kDomainIPv4 == AF_INET);
static_assert(Platform::Socket::kTypeStream == SOCK_STREAM);
static_assert(Platform::Socket::kTypeDatagram == SOCK_DGRAM);
static_assert(Platform::Socket::kProtocolTcp == IPPROTO_TCP);
static_assert(Platform::Socket::kProtocolUdp == IPPROTO_UDP);

namespace Platform::Socket
{

namespace
{

sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    // The address is stored as given because it is already in network order, while the port is
    // swapped: port 80 becomes the bytes 0 and 80.
    result.sin_addr.s_addr = address;
    result.sin_port = htons(port);
    return result;
}

// The system moves at most this much per call; larger requests are partial.
size_t clampLength(int64_t length)
{
    // A negative length would turn into a huge unsigned count, so it becomes 0. A request for
    // 3000000000 bytes is cut to 2147483647, and the caller has to ask again for the rest.
    if (length <= 0) return 0;
    return static_cast<size_t>(length > INT_MAX ? INT_MAX : length);
}

bool optionNames(Option option, int* level, int* name)
{
    *level = SOL_SOCKET;
    switch (option)
    {
    case kOptionSendBuffer:
        *name = SO_SNDBUF;
        return true;
    case kOptionReceiveBuffer:
        *name = SO_RCVBUF;
        return true;
    case kOptionBroadcast:
        *name = SO_BROADCAST;
        return true;
    case kOptionReuseAddress:
        *name = SO_REUSEADDR;
        return true;
    }
    // Reached only by a value outside the listed options; setOption then answers false and
    // getOption -1.
    return false;
}

bool queryAddress(int descriptor, bool peer, uint32_t* address, uint16_t* port)
{
    sockaddr_in socketAddress{};
    socklen_t length = sizeof(socketAddress);
    int result = peer ? ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&socketAddress), &length)
                      : ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&socketAddress), &length);
    // The structure has room for IPv4 only, so a socket of another family is reported as a failure
    // and the outputs stay untouched. Either output may be null.
    if (result != 0 || socketAddress.sin_family != AF_INET) return false;
    if (address) *address = socketAddress.sin_addr.s_addr;
    if (port) *port = ntohs(socketAddress.sin_port);
    return true;
}

} // namespace

int create(int domain, int type, int protocol)
{
    // SOCK_CLOEXEC sets the flag as the descriptor is created, leaving no gap in which another
    // thread could start a program that inherits it.
    return ::socket(domain, type | SOCK_CLOEXEC, protocol);
}

void shutdownBoth(int descriptor)
{
    // Ends traffic in both directions but keeps the descriptor, which still has to go through
    // closeDescriptor.
    if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
}

void closeDescriptor(int descriptor)
{
    // The descriptor is gone after close even when it reports EINTR on Linux.
    if (descriptor >= 0) ::close(descriptor);
}

bool setNonBlocking(int descriptor, bool nonBlocking)
{
    int value = nonBlocking ? 1 : 0;
    return ::ioctl(descriptor, FIONBIO, &value) == 0;
}

bool setOption(int descriptor, Option option, int value)
{
    int level = 0, name = 0;
    if (!optionNames(option, &level, &name)) return false;
    return ::setsockopt(descriptor, level, name, &value, sizeof(value)) == 0;
}

int getOption(int descriptor, Option option)
{
    int level = 0, name = 0;
    if (!optionNames(option, &level, &name)) return -1;
    int value = 0;
    socklen_t length = sizeof(value);
    // Linux doubles a buffer size when it is set, so a send buffer set to 8192 reads back as
    // 16384.
    if (::getsockopt(descriptor, level, name, &value, &length) != 0) return -1;
    return value;
}

// Answers 1 when ready, 0 when the time ran out and -1 on failure. A negative limit waits without
// end, and 0 checks once without blocking.
int waitFor(int descriptor, WaitKind kind, int64_t milliseconds)
{
    if (descriptor < 0) return -1;
    pollfd entry{};
    entry.fd = descriptor;
    switch (kind)
    {
    case kWaitRead:
        entry.events = POLLIN;
        break;
    case kWaitWrite:
        entry.events = POLLOUT;
        break;
    case kWaitException:
        entry.events = POLLPRI;
        break;
    }
    using Clock = std::chrono::steady_clock;
    const bool limited = milliseconds >= 0;
    // A fixed end on the steady clock keeps the total wait right across repeated polls and changes
    // of the system time.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limited ? milliseconds : 0);
    for (;;)
    {
        int timeout = -1;
        if (limited)
        {
            // The remaining time is worked out afresh each round: a 5000 ms wait interrupted after
            // 2000 ms polls again for 3000, not 5000.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            timeout = left <= 0 ? 0 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
        }
        entry.revents = 0;
        int result = ::poll(&entry, 1, timeout);
        if (result < 0)
        {
            // A signal is not an outcome; the loop goes back and waits for what is left.
            if (errno == EINTR) continue;
            return -1;
        }
        if (result == 0)
        {
            // A limit longer than poll takes at once: wait on.
            if (limited && Clock::now() < end) continue;
            return 0;
        }
        // POLLNVAL means the descriptor is not open. poll counts that as an event, so without this
        // test it would pass for ready.
        if (entry.revents & POLLNVAL) return -1;
        // A socket shut down or failed reports POLLHUP / POLLERR: a read or
        // write then answers at once, so it counts as ready for those kinds.
        if (kind == kWaitException) return (entry.revents & (POLLPRI | POLLERR)) ? 1 : 0;
        return 1;
    }
}

bool bind(int descriptor, uint32_t address, uint16_t port)
{
    sockaddr_in socketAddress = makeAddress(address, port);
    return ::bind(descriptor, reinterpret_cast<sockaddr*>(&socketAddress), sizeof(socketAddress)) == 0;
}

bool listen(int descriptor, int backlog)
{
    return ::listen(descriptor, backlog) == 0;
}

// On a non-blocking socket a connection still under way also answers false, with errno at
// EINPROGRESS; waitFor with kWaitWrite then tells when it has been settled.
bool connect(int descriptor, uint32_t address, uint16_t port)
{
    sockaddr_in socketAddress = makeAddress(address, port);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&socketAddress), sizeof(socketAddress)) == 0)
        return true;
    if (errno != EINTR) return false;
    // An interrupted connect goes on in the background: wait for its outcome.
    if (waitFor(descriptor, kWaitWrite, -1) != 1) return false;
    // Becoming writable only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise the error code.
    int error = 0;
    socklen_t length = sizeof(error);
    return ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Answers the new descriptor, which the caller must close, or -1. The address is copied out in the
// system's own structure, and wouldBlock separates "nobody waiting" from a real failure.
int accept(int descriptor, void* address, uint32_t* length, bool* wouldBlock)
{
    if (wouldBlock) *wouldBlock = false;
    // Large enough for an address of any family, so the system never has to cut it before the
    // caller's limit is applied.
    sockaddr_storage storage{};
    socklen_t storageLength = sizeof(storage);
    int result = -1;
    do
        result = ::accept4(descriptor, reinterpret_cast<sockaddr*>(&storage), &storageLength, SOCK_CLOEXEC);
    while (result < 0 && errno == EINTR);
    if (result < 0)
    {
        // errno is read straight after the failed call, before anything else can change it.
        if (wouldBlock) *wouldBlock = errno == EAGAIN || errno == EWOULDBLOCK;
        return -1;
    }
    // length is both input and output: it comes in as the caller's room and leaves as the full
    // address size. With room for 8 bytes and a 16-byte IPv4 address, 8 are copied and 16 is
    // reported. Without length nothing is copied, as the room is unknown.
    if (length)
    {
        // Never more than the caller said it has room for.
        if (address) std::memcpy(address, &storage, std::min<size_t>(*length, storageLength));
        *length = storageLength;
    }
    return result;
}

bool getLocal(int descriptor, uint32_t* address, uint16_t* port)
{
    return queryAddress(descriptor, false, address, port);
}

bool getPeer(int descriptor, uint32_t* address, uint16_t* port)
{
    return queryAddress(descriptor, true, address, port);
}

// May send less than asked, so callers go on from the count returned. MSG_NOSIGNAL turns a write
// to a closed connection into -1 with EPIPE; otherwise SIGPIPE would by default end the program.
int64_t send(int descriptor, const void* buffer, int64_t length)
{
    ssize_t result = -1;
    do
        result = ::send(descriptor, buffer, clampLength(length), MSG_NOSIGNAL);
    while (result < 0 && errno == EINTR);
    return result;
}

// For a non-empty request on a stream, 0 means that the peer has finished sending. -1 also covers
// a non-blocking socket with no data yet, which errno tells apart.
int64_t recv(int descriptor, void* buffer, int64_t length)
{
    ssize_t result = -1;
    do
        result = ::recv(descriptor, buffer, clampLength(length), 0);
    while (result < 0 && errno == EINTR);
    return result;
}

// Gives the destination with each call, so a datagram socket needs no connect beforehand.
int64_t sendTo(int descriptor, const void* buffer, int64_t length, uint32_t address, uint16_t port)
{
    sockaddr_in socketAddress = makeAddress(address, port);
    ssize_t result = -1;
    do
        result = ::sendto(descriptor, buffer, clampLength(length), MSG_NOSIGNAL,
                          reinterpret_cast<sockaddr*>(&socketAddress), sizeof(socketAddress));
    while (result < 0 && errno == EINTR);
    return result;
}

int64_t recvFrom(int descriptor, void* buffer, int64_t length, uint32_t* address, uint16_t* port)
{
    sockaddr_in socketAddress{};
    socklen_t addressLength = sizeof(socketAddress);
    ssize_t result = -1;
    do
        result = ::recvfrom(descriptor, buffer, clampLength(length), 0,
                            reinterpret_cast<sockaddr*>(&socketAddress), &addressLength);
    while (result < 0 && errno == EINTR);
    // The sender is written only when the system filled it in; otherwise the zeroed family fails
    // the test and the caller's values stay. A length of 0 passes, as an empty datagram still has
    // a sender.
    if (result >= 0 && socketAddress.sin_family == AF_INET)
    {
        if (address) *address = socketAddress.sin_addr.s_addr;
        if (port) *port = ntohs(socketAddress.sin_port);
    }
    return result;
}

bool parseAddress(const char* text, uint32_t* address)
{
    if (!text) return false;
    in_addr parsed{};
    if (::inet_aton(text, &parsed) == 0) return false;
    if (address) *address = parsed.s_addr;
    return true;
}

std::string formatAddress(uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &value, text, sizeof(text))) return std::string();
    return text;
}

bool lookupHost(const char* name, std::vector<uint32_t>* addresses)
{
    if (!name || !*name || !addresses) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver lists the same address once per type; naming one keeps
    // the list short.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
    // Cleared only once the name has resolved, so an earlier failure leaves the caller's list as
    // it was.
    addresses->clear();
    for (addrinfo* entry = list; entry; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET || !entry->ai_addr || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        bool known = false;
        // Repeated addresses are dropped while the resolver's order is kept, so the first entry
        // remains its preferred one.
        for (uint32_t seen : *addresses)
            known = known || seen == address;
        if (!known) addresses->push_back(address);
    }
    ::freeaddrinfo(list);
    return !addresses->empty();
}

bool lookupAddress(uint32_t address, std::string* hostName)
{
    sockaddr_in socketAddress = makeAddress(address, 0);
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the call fail when the address has no name; by default it would answer the
    // address in digits. The service part is not requested, so port 0 above has no effect.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&socketAddress), sizeof(socketAddress), name, sizeof(name),
                      nullptr, 0, NI_NAMEREQD) != 0)
        return false;
    if (hostName) *hostName = name;
    return true;
}

bool getHostName(char* buffer, size_t size)
{
    if (!buffer || size == 0) return false;
    // gethostname need not terminate a cut name: ask into a larger block.
    char name[HOST_NAME_MAX + 2] = {};
    // One byte fewer than the block is offered, so the zero in its last place survives even if the
    // name fills the rest.
    bool done = ::gethostname(name, sizeof(name) - 1) == 0;
    if (!done) name[0] = 0;
    // Keeps room for the terminating zero: with a size of 5, "desktop" becomes "desk" and the call
    // still answers true. After a failure the buffer holds an empty string.
    size_t length = std::min(std::strlen(name), size - 1);
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
    return done;
}

} // namespace Platform::Socket
