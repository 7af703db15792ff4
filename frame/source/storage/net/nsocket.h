#pragma once
// NSocket wraps one IPv4 socket descriptor: creation, options, waiting for
// readiness, address queries, sending, receiving, accepting and closing.
//
// A socket may be closed from another thread while one thread waits on it in
// accept, recv, connect or waitFor; that is how a blocked read is ended. The
// close shuts the socket down at once, which wakes the waiting call, but the
// descriptor number is given back to the system only when no call is using
// it any more (see Use). Without that a call on its way into the system could
// land on a descriptor that meanwhile belongs to some other file or socket.
//
// Addresses are IPv4 addresses in network byte order, as the system stores
// them; ports are in host byte order.

#include "base/object/cmobject.h"

#include <atomic>
#include <mutex>

namespace Veltraxon
{
class String;
}

class NSocket : public CmObject
{
    CM_DECLARE_CLASS(NSocket, CmObject)

    // Result codes.
    static constexpr int32 kOk = 0;
    static constexpr int32 kCreateFailed = -3001;
    static constexpr int32 kAddressFailed = -3004;

    // The BSD numbers for create.
    static constexpr int32 kDomainIPv4 = 2;
    static constexpr int32 kTypeStream = 1;
    static constexpr int32 kTypeDatagram = 2;
    static constexpr int32 kProtocolTcp = 6;
    static constexpr int32 kProtocolUdp = 17;

    // Kinds of waitFor.
    static constexpr int32 kWaitRead = 0;
    static constexpr int32 kWaitWrite = 1;
    static constexpr int32 kWaitException = 2;
    // Milliseconds of waitFor: no limit, and only poll.
    static constexpr uint32 kWaitForever = 0;
    static constexpr uint32 kPollOnly = 0xFFFFFFFFu;

    // Without a descriptor.
    NSocket();
    // Takes over `descriptor` (closes it in the end); -1 for none.
    explicit NSocket(int32 descriptor);
    // A copy has no descriptor: two objects never close the same one.
    NSocket(const NSocket& other);
    NSocket& operator=(const NSocket&) = delete;
    ~NSocket() override;

    // kOk, or kCreateFailed (also for a socket that has or had a descriptor).
    // A non-blocking flag set before takes effect here.
    int32 create(int32 domain, int32 type, int32 protocol);
    bool isValid() const { return descriptor != -1; }
    // Shuts down and closes once; later calls do nothing.
    void close();
    bool isClosed() const { return closed.load(); }

    // With a descriptor: FIONBIO; 0, or -1 when refused (the flag then keeps
    // whether it was set before). Without one the flag is stored for create.
    int32 setNonBlocking(bool nonBlocking);
    // As setNonBlocking, but -1 at once when there is no descriptor.
    int32 setNonBlockingNow(bool nonBlocking);
    bool isNonBlocking() const { return nonBlocking.load(); }

    // 1 when the socket is ready for the kind (kWait...), else 0; any other
    // kind answers 1. kWaitForever waits without a limit, kPollOnly does not
    // wait; any other value is the limit in milliseconds. A closed socket is
    // never ready.
    int32 waitFor(int32 kind, uint32 milliseconds);

    // kOk with the address and port, or kAddressFailed with `*port` set to 0
    // and `*address` untouched. Either pointer may be null.
    int32 getLocal(uint32* address, uint16* port);
    int32 getPeer(uint32* address, uint16* port);

    // The system's results (-1 on failure or when closed). recv clears the
    // caller's `length` bytes first and never writes beyond them.
    int64 send(const void* buffer, int64 length);
    int64 recv(void* buffer, int64 length);
    int64 sendTo(const void* buffer, int64 length, uint32 address, uint16 port);
    int64 recvFrom(void* buffer, int64 length, uint32* address, uint16* port);

    // 0 on success, -1 on failure.
    int32 bind(uint32 address, uint16 port);
    int32 listen(int32 backlog);
    int32 connect(uint32 address, uint16 port);
    int32 setBroadcast(bool allow);

    // 0 on success, 1 on failure.
    int32 setSendBufferSize(int32 bytes);
    int32 setReceiveBufferSize(int32 bytes);
    // The size, 0 on failure.
    int32 getSendBufferSize();
    int32 getReceiveBufferSize();

    // A new socket for the next connection, or null. `address` (up to
    // `*addressLength` bytes of the peer's socket address) and `addressLength`
    // may be null. On a non-blocking socket, `wait` retries every 20 ms until
    // a connection comes or the socket is closed; the new socket is then
    // non-blocking too.
    NSocket* accept(void* address, int32* addressLength, bool wait);

    int32 getDescriptor() const { return descriptor; }

    // Holds the descriptor in use for the length of one call: while a Use
    // lives the number is not given back, and a socket closed meanwhile only
    // shuts down. descriptor() is -1 when the socket is closed or has none.
    class Use
    {
    public:
        explicit Use(NSocket& socket);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        int32 descriptor() const { return held; }

    private:
        NSocket& socket;
        int32 held;
    };

    // Address texts: "a.b.c.d" with each byte 0 to 255.
    static void formatAddress(uint32 address, Veltraxon::String& text);
    // Dotted text first, else the first address the resolver gives.
    static bool lookupHost(const char8* host, uint32* address);

private:
    int32 acquire();
    void releaseUse();

    std::atomic<int32> descriptor{-1};
    std::atomic<bool> nonBlocking{false};
    std::atomic<bool> closed{false};
    std::mutex useLock;
    int32 users = 0;
    bool released = false;
};
