/*
 * Moves bytes over a TCP or UDP socket, optionally through a TLS session, and can copy the traffic
 * to a second stream. connectSocket hands a fresh NSocket to setSocket before any blocking step;
 * reading and writing then loop over that socket or the session, and readLine gathers text from
 * single-byte reads. Another thread ends a blocked call through closeSocket, which shares
 * socketLock with setSocket. The broadcast stream handles one datagram per call instead, and its
 * target address is shared by the whole process. A process-wide flag must be set before
 * connecting, reading or writing.
 */
#include "storage/net/nstream.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "platform/net/socket.h"
#include "platform/net/tls.h"
#include "storage/net/nsocket.h"

#include <string>

CM_IMPLEMENT_CLASS(NStream, FStream, 1);
CM_IMPLEMENT_CLASS(NUDPStream, NStream, 1);
CM_IMPLEMENT_CLASS(NBroadcastStream, NStream, 1);

namespace
{

constexpr uint16 kBigEndian = 1;

std::atomic<bool> networkAvailable{false};
// 255.255.255.255 reads the same in either byte order.
std::atomic<uint32> broadcastAddress{0xFFFFFFFFu};

// The start-up code declares the network usable.
FInitializer streamInitializer([]() { NStream::setNetworkAvailable(true); }, "NStream");

// Interface users obtain unconnected network streams from the host.
constinit const Veltraxon::FUID kStreamClassId = Veltraxon::FUID::fromHex("C43DB5586A6A11D68E300003930B0DAE");

Veltraxon::FUnknown* newHostStream()
{
    // The cast settles which FUnknown the caller gets: the one reached through IBStream.
    return static_cast<Veltraxon::IBStream*>(new NStream);
}

struct StreamClassRegistration
{
    StreamClassRegistration()
    {
        FHostClasses::addRegistrar([]() { FHostClasses::registerClass(kStreamClassId, &newHostStream); });
    }
} streamClassRegistration;

} // namespace

// ---------------------------------------------------------------------------
// NStream

void NStream::setNetworkAvailable(bool available)
{
    networkAvailable = available;
}

bool NStream::isNetworkAvailable()
{
    return networkAvailable.load();
}

NStream::NStream()
{
    if (isNetworkAvailable()) setByteOrder(kBigEndian);
}

// connected stays false here, so startTls, which needs it set, refuses a stream made this way.
NStream::NStream(NSocket* socket) : socket(socket)
{
    setByteOrder(kBigEndian);
    if (isNetworkAvailable()) findPeerEnd();
}

// Only the base part is copied; the members of this class start from their defaults, so tell
// answers 0 and an abort of the original does not carry over.
NStream::NStream(const NStream& other) : FStream(other) {}

NStream::~NStream()
{
    detachCopyStream();
    releaseSocket();
}

tresult NStream::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return FStream::queryInterface(iid, obj);
}

uint32 NStream::addRef()
{
    return FStream::addRef();
}

uint32 NStream::release()
{
    return FStream::release();
}

void NStream::rewind()
{
    bytesReceived = 0;
}

bool NStream::connect(const char8* host, uint16 port, int32 protocol)
{
    return connectSocket(host, port, NSocket::kTypeStream, protocol);
}

// The closed NSocket object stays attached until setSocket replaces it, so later reads find a
// socket and get nothing from it. Unlike abort this leaves aborted alone, and the stream can
// connect again.
bool NStream::disconnect()
{
    if (!isNetworkAvailable()) return false;
    closeSocket();
    connected = false;
    return true;
}

// Example: for a count of 10, rounds of 4 and 6 bytes return 10; 4 bytes followed by a close
// return 4. A short count is thus the only sign of an end or failure.
int64 NStream::readRaw(void* buffer, int64 count)
{
    if (!isNetworkAvailable() || !buffer || count <= 0 || !socket) return 0;
    uint8* bytes = static_cast<uint8*>(buffer);
    int64 received = 0;
    while (received < count)
    {
        int64 result = 0;
        if (tls)
        {
            // The session works on the descriptor: hold it in use meanwhile.
            NSocket::Use use(*socket);
            if (use.descriptor() == -1) break;
            // NSocket::recv clears the rest of the buffer itself; this gives the TLS path the same
            // behaviour.
            std::memset(bytes + received, 0, size_t(count - received));
            result = tls->recv(bytes + received, count - received);
        }
        else
            result = socket->recv(bytes + received, count - received);
        if (result <= 0) break;
        received += result;
    }
    bytesReceived += received;
    // The copy gets one write for the whole call, however many rounds it took.
    if (received > 0) copyOut(bytes, received);
    return received;
}

int64 NStream::writeRaw(const void* buffer, int64 count)
{
    if (!isNetworkAvailable() || !buffer || count <= 0 || !socket) return 0;
    const uint8* bytes = static_cast<const uint8*>(buffer);
    int64 sent = 0;
    while (sent < count)
    {
        int64 result = 0;
        if (tls)
        {
            // Taken anew each round, so a close from another thread is noticed before the next
            // send, while the number cannot be reused during this one.
            NSocket::Use use(*socket);
            if (use.descriptor() == -1) break;
            result = tls->send(bytes + sent, count - sent);
        }
        else
            result = socket->send(bytes + sent, count - sent);
        if (result <= 0) break;
        sent += result;
    }
    if (sent > 0) copyOut(bytes, sent);
    return sent;
}

int64 NStream::seek(int64 /*position*/, int32 /*mode*/)
{
    return 0;
}

int64 NStream::tell()
{
    return bytesReceived;
}

// Reads byte by byte so that nothing after the line is taken from the connection. Each byte passes
// through readRaw and therefore also counts in tell and reaches the copy stream.
int32 NStream::readLine(Veltraxon::String& line)
{
    if (!isNetworkAvailable()) return -1;
    line.assign("");
    std::string text;
    bool ended = false;
    while (!aborted.load())
    {
        char8 c = 0;
        if (readRaw(&c, 1) != 1) break;
        if (c == 0)
        {
            // A zero byte ends the line; it cannot be part of the text.
            ended = true;
            break;
        }
        text.push_back(c);
        // The limit counts the line feed too. What follows a line cut here is delivered as the
        // next line.
        if (c == '\n' || int32(text.size()) >= kMaxLineLength)
        {
            ended = true;
            break;
        }
    }
    // An abort discards the text gathered so far; line is still empty then.
    if (aborted.load()) return -1;
    // "ab\r\n" becomes "ab" and answers 2, "\r\n" becomes empty and answers 0, and a lone "\n"
    // stays and answers 1.
    if (text.size() >= 2 && text.back() == '\n')
    {
        text.pop_back();
        if (text.back() == '\r') text.pop_back();
    }
    line.assign(text.c_str(), int32(text.size()));
    if (ended) return int32(text.size());
    // The connection ended without a terminator: a partial last line still counts, and only an
    // empty one is -1. A zero byte alone gives 0 above.
    return text.empty() ? -1 : int32(text.size());
}

void NStream::abort()
{
    // The flag is set before the socket closes, so a readLine woken by the close already sees it
    // and answers -1. The exchange lets only the first call go on.
    if (!isNetworkAvailable() || aborted.exchange(true)) return;
    closeSocket();
}

bool NStream::startTls(const char8* hostName)
{
    // These refusals leave the connection as it is; only a failed start below closes it.
    if (!isNetworkAvailable() || !socket || !hostName || tls || !connected.load()) return false;
    auto* session = new Platform::Tls::Session;
    bool started = false;
    {
        // The block ends the use before closeSocket runs, since a close under a living Use would
        // only shut down and not give the number back.
        NSocket::Use use(*socket);
        started = use.descriptor() != -1 && session->start(use.descriptor(), hostName);
    }
    if (!started)
    {
        delete session;
        // Nothing may go over a connection whose server did not check out.
        closeSocket();
        connected = false;
        return false;
    }
    tls = session;
    return true;
}

void NStream::attachCopyStream(FStream* stream)
{
    if (stream == copyStream) return;
    // The new reference is taken before the old one is dropped, so a stream kept alive only by the
    // old one survives the change. Null just detaches.
    if (stream) stream->addRef();
    detachCopyStream();
    copyStream = stream;
}

void NStream::detachCopyStream()
{
    if (!copyStream) return;
    copyStream->release();
    copyStream = nullptr;
}

bool NStream::connectSocket(const char8* host, uint16 port, int32 type, int32 protocol)
{
    if (!isNetworkAvailable()) return false;
    connected = false;
    auto* newSocket = new NSocket;
    // Attached before the lookup and connect, which may block, so that abort or disconnect can
    // find and close it. On failure it stays attached until replaced.
    setSocket(newSocket);
    if (newSocket->create(NSocket::kDomainIPv4, type, protocol) != NSocket::kOk) return false;
    uint32 address = 0;
    if (!NSocket::lookupHost(host, &address)) return false;
    // The lookup may have taken long; a socket closed meanwhile must not go on to connect.
    if (newSocket->isClosed() || newSocket->connect(address, port) != 0) return false;
    findLocalEnd();
    findPeerEnd();
    connected = true;
    return true;
}

void NStream::findLocalEnd()
{
    uint32 address = 0;
    localAddress.assign("");
    if (!socket || socket->getLocal(&address, &localPort) != NSocket::kOk) return;
    NSocket::formatAddress(address, localAddress);
}

// When the query fails the address is a single space, not an empty text, and peerPort keeps its
// value.
void NStream::findPeerEnd()
{
    peerAddress.assign(" ");
    uint32 address = 0;
    uint16 port = 0;
    if (!socket || socket->getPeer(&address, &port) != NSocket::kOk) return;
    NSocket::formatAddress(address, peerAddress);
    peerPort = port;
}

void NStream::setSocket(NSocket* newSocket)
{
    NSocket* previous = nullptr;
    Platform::Tls::Session* previousTls = tls;
    {
        // Only the swap is locked. The TLS farewell and the release come after it, so closeSocket
        // in another thread need not wait for network traffic.
        std::lock_guard<std::mutex> guard(socketLock);
        previous = socket;
        socket = newSocket;
        tls = nullptr;
    }
    if (previousTls)
    {
        // Only when this thread is the one holding the socket in use: the
        // closing alert goes out over a descriptor still ours.
        if (previous)
        {
            NSocket::Use use(*previous);
            if (use.descriptor() != -1) previousTls->shutdown();
        }
        delete previousTls;
    }
    if (previous) previous->release();
}

void NStream::releaseSocket()
{
    setSocket(nullptr);
}

void NStream::closeSocket()
{
    NSocket* current = nullptr;
    {
        std::lock_guard<std::mutex> guard(socketLock);
        current = socket;
        // The extra reference is taken under the lock; otherwise setSocket could release the last
        // one between reading the pointer and closing the socket.
        if (current) current->addRef();
    }
    if (!current) return;
    current->close();
    current->release();
}

void NStream::copyOut(const void* buffer, int64 count)
{
    // The result is ignored: a failing copy does not change the count reported to the caller.
    if (copyStream) copyStream->writeRaw(buffer, count);
}

// ---------------------------------------------------------------------------
// NUDPStream

bool NUDPStream::connect(const char8* host, uint16 port, int32 protocol)
{
    // The inherited readRaw still loops, so a read of 100 bytes may join datagrams of 60 and 40.
    return connectSocket(host, port, NSocket::kTypeDatagram, protocol);
}

// ---------------------------------------------------------------------------
// NBroadcastStream

bool NBroadcastStream::setBroadcastAddress(const char8* dottedAddress)
{
    uint32 address = 0;
    // A text that does not parse leaves the former address in force.
    if (!Platform::Socket::parseAddress(dottedAddress, &address)) return false;
    broadcastAddress = address;
    return true;
}

void NBroadcastStream::getBroadcastAddress(Veltraxon::String& text)
{
    NSocket::formatAddress(broadcastAddress.load(), text);
}

NBroadcastStream::NBroadcastStream(uint16 mode) : mode(mode)
{
    setByteOrder(kBigEndian);
}

NBroadcastStream::NBroadcastStream(const NBroadcastStream& other)
    : NStream(other), port(other.port), mode(other.mode)
{
    setByteOrder(kBigEndian);
}

bool NBroadcastStream::open(uint16 newPort)
{
    // For a receiver, port 0 lets the system choose; getPort still answers 0, while findLocalEnd
    // fetches the chosen one.
    port = newPort;
    auto* newSocket = new NSocket;
    setSocket(newSocket);
    if (newSocket->create(NSocket::kDomainIPv4, NSocket::kTypeDatagram, 0) != NSocket::kOk) return false;
    if (mode == kReceiver)
    {
        if (newSocket->bind(Platform::Socket::kAnyAddress, port) != 0) return false;
        if (isNetworkAvailable()) findLocalEnd();
        return true;
    }
    return newSocket->setBroadcast(true) == 0;
}

// The socket stays open, so a blocked readRaw is ended with abort, not with this.
bool NBroadcastStream::disconnect()
{
    return true;
}

int64 NBroadcastStream::readRaw(void* buffer, int64 count)
{
    if (mode != kReceiver || !isNetworkAvailable() || !socket || !buffer || count <= 0) return 0;
    if (socket->waitFor(NSocket::kWaitRead, NSocket::kWaitForever) != 1 || socket->isClosed()) return 0;
    uint32 address = 0;
    uint16 senderPort = 0;
    int64 result = socket->recvFrom(buffer, count, &address, &senderPort);
    // 0 can mean a closed socket, a failure or an empty datagram; only a received datagram updates
    // the peer. tell and the copy stream are not touched.
    if (result < 0) return 0;
    peerPort = senderPort;
    NSocket::formatAddress(address, peerAddress);
    return result;
}

int64 NBroadcastStream::writeRaw(const void* buffer, int64 count)
{
    if (mode != kSender || !isNetworkAvailable()) return 0;
    // Unlike the base version, a missing socket gives -1, and a count of 0 goes on to sendTo.
    if (!socket || !buffer || count < 0) return -1;
    return socket->sendTo(buffer, count, broadcastAddress.load(), port);
}

int32 NBroadcastStream::readLine(Veltraxon::String& /*line*/)
{
    return 0;
}
