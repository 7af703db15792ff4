#pragma once
// Network streams.
//
// NStream is a stream over one IPv4 TCP connection (NSocket) that the program
// opened with connect or that a server accepted. Reading delivers what
// arrived, looping until the count is met or the peer closes; tell answers
// the bytes received since construction or the last rewind, and seek moves
// nothing. Typed values go big-endian. A copy stream, when attached, receives
// every byte read or written, for logs and tests. startTls puts a client TLS
// session on the connection; reads and writes then go through it.
//
// abort and disconnect may come from another thread to end a blocked read:
// they close the socket, which wakes the reading call.
//
// NUDPStream is the same over a connected datagram socket. NBroadcastStream
// sends each write as one datagram to the broadcast address on its port, or
// (as receiver) delivers one datagram per read from that port.
//
// Nothing works until the network is declared available (the start-up
// initialiser "NStream" does so; tests call setNetworkAvailable).

#include "base/streams/fstream.h"
#include "base/strings/vstring.h"

#include <atomic>
#include <mutex>

class NSocket;
namespace Platform::Tls
{
class Session;
}

class NStream : public FStream
{
    CM_DECLARE_CLASS(NStream, FStream)

    static void setNetworkAvailable(bool available);
    static bool isNetworkAvailable();

    // Lines longer than this end there (a peer cannot make a line grow
    // without limit).
    static constexpr int32 kMaxLineLength = 65536;

    // Unconnected.
    NStream();
    // Over an accepted connection; takes over the caller's reference on
    // `socket` (may be null).
    explicit NStream(NSocket* socket);
    // A copy is unconnected: it shares neither socket nor copy stream.
    NStream(const NStream& other);
    NStream& operator=(const NStream&) = delete;
    ~NStream() override;

    // Answers IBStream (adding a reference).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // Resets the bytes received.
    void rewind() override;
    void flush() override {}

    // Virtual operations in slot order.
    // TCP to `host` (dotted text or a name) and `port`; a connection held
    // before is replaced. `protocol` is the protocol number (6).
    virtual bool connect(const char8* host, uint16 port, int32 protocol);
    // Closes the socket; false without the network.
    virtual bool disconnect();
    int64 readRaw(void* buffer, int64 count) override;
    int64 writeRaw(const void* buffer, int64 count) override;
    // Always 0.
    int64 seek(int64 position, int32 mode) override;
    // The bytes received.
    int64 tell() override;
    // One line: a line of two or more characters loses its line feed and a
    // carriage return before it, a lone line feed is kept. The length, or -1
    // when nothing came, the stream was aborted or there is no network.
    virtual int32 readLine(Veltraxon::String& line);
    // Closes the socket once and ends line reading for good.
    virtual void abort();

    using FStream::readLine;
    using FStream::seek;
    using FStream::tell;

    // Sets up a client TLS session on the connection for `hostName`, whose
    // certificate must check out; afterwards reads and writes go through it.
    // False (and the connection closed) when the handshake or check fails.
    bool startTls(const char8* hostName);
    bool isTls() const { return tls != nullptr; }

    // Keeps `stream` (adding a reference) in place of one attached before.
    void attachCopyStream(FStream* stream);
    void detachCopyStream();
    FStream* getCopyStream() const { return copyStream; }

    const Veltraxon::String& getPeerAddress() const { return peerAddress; }
    uint16 getPeerPort() const { return peerPort; }
    const Veltraxon::String& getLocalAddress() const { return localAddress; }
    uint16 getLocalPort() const { return localPort; }

    bool isConnected() const { return connected; }
    bool isAborted() const { return aborted; }
    NSocket* getSocket() const { return socket; }

protected:
    // connect with a socket of `type` (NSocket::kTypeStream or kTypeDatagram).
    bool connectSocket(const char8* host, uint16 port, int32 type, int32 protocol);
    // Local port and address from the socket (empty address when unknown).
    void findLocalEnd();
    void findPeerEnd();
    void releaseSocket();
    // Replaces the socket (taking over the caller's reference) under the lock.
    void setSocket(NSocket* newSocket);
    // Closes the socket (when there is one) from any thread.
    void closeSocket();
    void copyOut(const void* buffer, int64 count);

    // Changed only by the owning thread, under socketLock, so that abort and
    // disconnect from another thread find a live socket.
    NSocket* socket = nullptr;
    std::mutex socketLock;
    std::atomic<bool> aborted{false};
    std::atomic<bool> connected{false};
    Veltraxon::String peerAddress;
    uint16 peerPort = 0;
    Veltraxon::String localAddress;
    uint16 localPort = 0;
    int64 bytesReceived = 0;
    FStream* copyStream = nullptr;
    Platform::Tls::Session* tls = nullptr;
};

class NUDPStream : public NStream
{
    CM_DECLARE_CLASS(NUDPStream, NStream)

    NUDPStream() = default;
    NUDPStream(const NUDPStream& other) : NStream(other) {}

    // As NStream, over a connected datagram socket.
    bool connect(const char8* host, uint16 port, int32 protocol) override;
};

class NBroadcastStream : public NStream
{
    CM_DECLARE_CLASS(NBroadcastStream, NStream)

    static constexpr uint16 kSender = 0;
    static constexpr uint16 kReceiver = 1;

    // Where senders send: 255.255.255.255 unless set otherwise (tests use
    // 127.0.0.1). False for a text that is no dotted address.
    static bool setBroadcastAddress(const char8* dottedAddress);
    static void getBroadcastAddress(Veltraxon::String& text);

    explicit NBroadcastStream(uint16 mode = kSender);
    // A copy keeps the mode, not the socket.
    NBroadcastStream(const NBroadcastStream& other);

    // Makes the datagram socket: a receiver binds it to `port` on every local
    // address, a sender allows broadcasting on it.
    bool open(uint16 port);

    // Nothing to do: true.
    bool disconnect() override;
    // Receiver: waits for one datagram (until the socket is closed), which
    // sets the peer address and port; its length. Sender: 0.
    int64 readRaw(void* buffer, int64 count) override;
    // Sender: one datagram to the broadcast address; sendto's result.
    // Receiver: 0.
    int64 writeRaw(const void* buffer, int64 count) override;
    // No lines on datagrams: 0.
    int32 readLine(Veltraxon::String& line) override;

    using NStream::readLine;

    uint16 getPort() const { return port; }
    uint16 getMode() const { return mode; }

private:
    uint16 port = 0;
    uint16 mode = kSender;
};
