#include "storage/net/nsocket.h"

#include "base/object/finitializer.h"
#include "base/strings/vstring.h"
#include "base/threads/fthread.h"
#include "platform/net/socket.h"

#include <cstring>
#include <vector>

CM_IMPLEMENT_CLASS(NSocket, CmObject, 1);

namespace
{

// The socket layer has nothing to set up or tear down on this system; the
// records exist so that start-up code can name them.
FInitializer socketInitializer([]() {}, "NSocket");
FTerminator socketTerminator([]() {}, "NSocket");
FInitializer dialUpInitializer([]() {}, "NDialUpConnection");

// How often a waiting accept on a non-blocking socket looks again.
constexpr int32 kAcceptRetryMilliseconds = 20;

} // namespace

// ---------------------------------------------------------------------------
// Use

NSocket::Use::Use(NSocket& socket) : socket(socket), held(socket.acquire()) {}

NSocket::Use::~Use()
{
    if (held != -1) socket.releaseUse();
}

int32 NSocket::acquire()
{
    std::lock_guard<std::mutex> guard(useLock);
    if (closed.load() || descriptor.load() == -1) return -1;
    ++users;
    return descriptor.load();
}

void NSocket::releaseUse()
{
    int32 toClose = -1;
    {
        std::lock_guard<std::mutex> guard(useLock);
        if (--users == 0 && closed.load() && !released)
        {
            released = true;
            toClose = descriptor.load();
        }
    }
    Platform::Socket::closeDescriptor(toClose);
}

// ---------------------------------------------------------------------------
// NSocket

NSocket::NSocket() = default;

// SO_NOSIGPIPE has no counterpart here: every send passes MSG_NOSIGNAL
// instead. SO_USELOOPBACK does not exist on this system and is not needed.
NSocket::NSocket(int32 descriptor) : descriptor(descriptor) {}

NSocket::NSocket(const NSocket& other) : CmObject(other) {}

NSocket::~NSocket()
{
    close();
}

int32 NSocket::create(int32 domain, int32 type, int32 protocol)
{
    // One descriptor per object: replacing it could pull it away from a call
    // in another thread.
    if (closed.load() || descriptor.load() != -1) return kCreateFailed;
    int32 created = Platform::Socket::create(domain, type, protocol);
    if (created == -1) return kCreateFailed;
    descriptor = created;
    if (nonBlocking.load()) Platform::Socket::setNonBlocking(created, true);
    return kOk;
}

void NSocket::close()
{
    int32 toClose = -1;
    {
        std::lock_guard<std::mutex> guard(useLock);
        if (closed.exchange(true)) return;
        int32 current = descriptor.load();
        if (current == -1) return;
        // Wakes every call blocked on the socket in another thread.
        Platform::Socket::shutdownBoth(current);
        if (users == 0)
        {
            released = true;
            toClose = current;
        }
    }
    Platform::Socket::closeDescriptor(toClose);
}

int32 NSocket::setNonBlocking(bool flag)
{
    if (descriptor.load() == -1)
    {
        nonBlocking = flag;
        return 0;
    }
    return setNonBlockingNow(flag);
}

int32 NSocket::setNonBlockingNow(bool flag)
{
    Use use(*this);
    if (use.descriptor() == -1) return -1;
    if (Platform::Socket::setNonBlocking(use.descriptor(), flag))
    {
        nonBlocking = flag;
        return 0;
    }
    // The flag keeps what it was: a refused change changes nothing.
    return -1;
}

int32 NSocket::waitFor(int32 kind, uint32 milliseconds)
{
    Platform::Socket::WaitKind waitKind;
    switch (kind)
    {
    case kWaitRead:
        waitKind = Platform::Socket::kWaitRead;
        break;
    case kWaitWrite:
        waitKind = Platform::Socket::kWaitWrite;
        break;
    case kWaitException:
        waitKind = Platform::Socket::kWaitException;
        break;
    default:
        return 1;
    }
    int64 limit = milliseconds == kWaitForever ? -1 : milliseconds == kPollOnly ? 0 : int64(milliseconds);
    Use use(*this);
    if (use.descriptor() == -1) return 0;
    if (Platform::Socket::waitFor(use.descriptor(), waitKind, limit) != 1) return 0;
    // Woken by a close from another thread: nothing to read or write.
    return closed.load() ? 0 : 1;
}

int32 NSocket::getLocal(uint32* address, uint16* port)
{
    Use use(*this);
    if (use.descriptor() != -1 && Platform::Socket::getLocal(use.descriptor(), address, port)) return kOk;
    if (port) *port = 0;
    return kAddressFailed;
}

int32 NSocket::getPeer(uint32* address, uint16* port)
{
    Use use(*this);
    if (use.descriptor() != -1 && Platform::Socket::getPeer(use.descriptor(), address, port)) return kOk;
    if (port) *port = 0;
    return kAddressFailed;
}

int64 NSocket::send(const void* buffer, int64 length)
{
    Use use(*this);
    if (use.descriptor() == -1) return -1;
    return Platform::Socket::send(use.descriptor(), buffer, length);
}

int64 NSocket::recv(void* buffer, int64 length)
{
    if (buffer && length > 0) std::memset(buffer, 0, size_t(length));
    Use use(*this);
    if (use.descriptor() == -1) return -1;
    return Platform::Socket::recv(use.descriptor(), buffer, length);
}

int64 NSocket::sendTo(const void* buffer, int64 length, uint32 address, uint16 port)
{
    Use use(*this);
    if (use.descriptor() == -1) return -1;
    return Platform::Socket::sendTo(use.descriptor(), buffer, length, address, port);
}

int64 NSocket::recvFrom(void* buffer, int64 length, uint32* address, uint16* port)
{
    Use use(*this);
    if (use.descriptor() == -1) return -1;
    return Platform::Socket::recvFrom(use.descriptor(), buffer, length, address, port);
}

int32 NSocket::bind(uint32 address, uint16 port)
{
    Use use(*this);
    return use.descriptor() != -1 && Platform::Socket::bind(use.descriptor(), address, port) ? 0 : -1;
}

int32 NSocket::listen(int32 backlog)
{
    Use use(*this);
    return use.descriptor() != -1 && Platform::Socket::listen(use.descriptor(), backlog) ? 0 : -1;
}

int32 NSocket::connect(uint32 address, uint16 port)
{
    Use use(*this);
    if (use.descriptor() == -1 || !Platform::Socket::connect(use.descriptor(), address, port)) return -1;
    // Closed while connecting: the connection is of no use.
    return closed.load() ? -1 : 0;
}

int32 NSocket::setBroadcast(bool allow)
{
    Use use(*this);
    return use.descriptor() != -1 && Platform::Socket::setOption(
                                         use.descriptor(), Platform::Socket::kOptionBroadcast, allow ? 1 : 0)
               ? 0
               : -1;
}

int32 NSocket::setSendBufferSize(int32 bytes)
{
    Use use(*this);
    return use.descriptor() != -1 &&
                   Platform::Socket::setOption(use.descriptor(), Platform::Socket::kOptionSendBuffer, bytes)
               ? 0
               : 1;
}

int32 NSocket::setReceiveBufferSize(int32 bytes)
{
    Use use(*this);
    return use.descriptor() != -1 && Platform::Socket::setOption(
                                         use.descriptor(), Platform::Socket::kOptionReceiveBuffer, bytes)
               ? 0
               : 1;
}

int32 NSocket::getSendBufferSize()
{
    Use use(*this);
    if (use.descriptor() == -1) return 0;
    int size = Platform::Socket::getOption(use.descriptor(), Platform::Socket::kOptionSendBuffer);
    return size < 0 ? 0 : size;
}

int32 NSocket::getReceiveBufferSize()
{
    Use use(*this);
    if (use.descriptor() == -1) return 0;
    int size = Platform::Socket::getOption(use.descriptor(), Platform::Socket::kOptionReceiveBuffer);
    return size < 0 ? 0 : size;
}

NSocket* NSocket::accept(void* address, int32* addressLength, bool wait)
{
    uint32 length = addressLength && *addressLength > 0 ? uint32(*addressLength) : 0;
    if (!nonBlocking.load())
    {
        Use use(*this);
        if (use.descriptor() == -1) return nullptr;
        int32 accepted =
            Platform::Socket::accept(use.descriptor(), address, addressLength ? &length : nullptr);
        if (addressLength) *addressLength = int32(length);
        if (accepted == -1) return nullptr;
        return new NSocket(accepted);
    }
    for (;;)
    {
        int32 accepted = -1;
        bool wouldBlock = false;
        {
            Use use(*this);
            if (use.descriptor() == -1) return nullptr;
            uint32 attemptLength = length;
            accepted = Platform::Socket::accept(use.descriptor(), address,
                                                addressLength ? &attemptLength : nullptr, &wouldBlock);
            if (accepted != -1 && addressLength) *addressLength = int32(attemptLength);
        }
        if (accepted != -1)
        {
            if (closed.load())
            {
                Platform::Socket::closeDescriptor(accepted);
                return nullptr;
            }
            NSocket* socket = new NSocket(accepted);
            socket->setNonBlocking(true);
            return socket;
        }
        if (!wait || !wouldBlock) return nullptr;
        Veltraxon::FThread::sleep(kAcceptRetryMilliseconds);
    }
}

void NSocket::formatAddress(uint32 address, Veltraxon::String& text)
{
    text = Platform::Socket::formatAddress(address).c_str();
}

bool NSocket::lookupHost(const char8* host, uint32* address)
{
    if (!host) return false;
    if (Platform::Socket::parseAddress(host, address)) return true;
    std::vector<uint32_t> addresses;
    if (!Platform::Socket::lookupHost(host, &addresses)) return false;
    if (address) *address = addresses.front();
    return true;
}
