#pragma once
// NServer listens for TCP connections on a port of every local address and
// hands each accepted connection out as an NStream.

#include "base/strings/vstring.h"
#include "storage/net/nsocket.h"

class NStream;

class NServer : public CmObject
{
    CM_DECLARE_CLASS(NServer, CmObject)

    enum State
    {
        kCreated = 0,
        kBinding = 1,
        kListening = 2,
        kClosed = 3 // closed or failed
    };

    // Port 0 (the system chooses), TCP.
    NServer();
    // Creates the socket; a failed creation shows in listen.
    explicit NServer(uint16 port, int32 protocol = NSocket::kProtocolTcp);
    // A copy has the same port and protocol and a socket of its own.
    NServer(const NServer& other);
    NServer& operator=(const NServer&) = delete;
    ~NServer() override;

    // Binds to 0.0.0.0 and the port, then listens. False (state kClosed, the
    // socket closed) when either fails; false without a socket.
    bool listen(int32 backlog);
    // The next connection as a new stream (the caller's reference), or null.
    // Blocks on a blocking socket until a connection comes or close.
    NStream* accept();
    void close();

    // The bound port (also kept as the port), 0 on failure.
    uint16 getPort();
    // Resolved from the listening address on first request; empty when the
    // address has no name.
    const Veltraxon::String& getHostName();
    const Veltraxon::String& getAddress();

    int32 getState() const { return state; }
    int32 getProtocol() const { return protocol; }
    NSocket& getSocket() { return socket; }

private:
    void resolveNames();

    Veltraxon::String hostName;
    Veltraxon::String address;
    uint16 port = 0;
    int32 protocol = NSocket::kProtocolTcp;
    NSocket socket;
    std::atomic<int32> state{kCreated};
};
