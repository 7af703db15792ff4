#pragma once
// The LAN message transport: one message to a named receiver per TCP
// connection.
//
// Wire form, big-endian, written through a writing FSimpleArchive on the
// connection: the receiver name as a sized string (int32 byte count with the
// zero, then the bytes), an int32 0, then the message's binary form (its name
// and its values). The sender closes the connection afterwards; there is no
// answer.
//
// Sending: each message to each peer is one NetMessageWork, run by an
// "Important Message" thread so that the caller never waits for the network.
// A messenger's NMessageSendPool runs at most kMaxConcurrentSends such threads;
// further sends wait in its queue (at most kMaxPendingSends, beyond which they
// are dropped), and a thread that finishes a send takes the next waiting one.
// Every thread is joined by the pool, so none outlives its messenger. A peer
// that cannot be connected is removed from the messenger's peer list.
//
// Receiving: the "Network Message Receiver" accepts one connection after the
// other and reads one message from each. The bytes come from another computer,
// so the reader trusts none of them: it reads at most kMaxMessageBytes per
// connection and gives up on a peer that stays silent for the read time-out;
// receiver names, texts and keys have bounded lengths; it creates no object by
// a class name it was sent except the few value classes a message can carry
// (CmString for texts and string values, FMessage for nested messages) and
// refuses plug-in interface values outright. A message is posted only to a
// receiver that opted in to network delivery (NMessenger::allowNetworkReceiver),
// without the network mark, so that it is not sent on again.

#include "base/files/furlhandler.h"
#include "base/strings/vstring.h"
#include "base/threads/flock.h"
#include "base/threads/fthread.h"
#include "base/threads/fworkerthread.h"

#include <atomic>
#include <deque>
#include <vector>

class FMessage;
class FStream;
class FUrl;
class NMessenger;
class NServer;
class NStream;

// The handler of "wzmp" URLs: a TCP connection to the URL's host and port.
class NUrlMsgHandler : public FUrlHandler
{
    // A record with a create function (a handler without URL); a copy would
    // share the connection, so clone answers null.
    CM_DECLARE_CLASS_IDENTITY(NUrlMsgHandler, FUrlHandler)
    FClass* classInfo() const override { return &NUrlMsgHandler::classRecord; }
    static FClass classRecord;

    static constexpr const char8* kProtocol = "wzmp";
    static constexpr uint16 kDefaultPort = 6991;

    // Makes the unconnected stream the handler keeps.
    explicit NUrlMsgHandler(FUrl* url);
    ~NUrlMsgHandler() override;

    CmObject* clone() const override { return nullptr; }

    // A URL without port takes the messenger's message port first. Connects
    // over TCP; the connect's result.
    bool open() override;
    // Disconnects; its result.
    bool close() override;
    // Closes the connection from another thread (ends a blocked connect or write).
    void abort() override;

    static FUrlHandler* create(FUrl* url);
};

// One message to one URL.
class NetMessageWork : public FWorkClass
{
public:
    // Copies the URL and the name, takes a reference to the message. Failures
    // remove the peer from `messenger` (may be null).
    NetMessageWork(const FUrl& url, const char8* receiverName, FMessage* message, NMessenger* messenger);

    // Sends (argument unused).
    void work(uint32 argument) override;
    void destroy() override;
    // Aborts a connection in progress, so that shutting down never waits for a
    // slow or silent peer.
    void cancel() override;

    FUrl* getUrl() const { return url; }
    FMessage* getMessage() const { return message; }
    const Veltraxon::String& getReceiverName() const { return receiverName; }

protected:
    ~NetMessageWork() override;

private:
    FUrl* url;
    FMessage* message;
    Veltraxon::String receiverName;
    NMessenger* messenger;
    FLock handlerLock; // guards `active`, the handler a cancel may abort
    FUrlHandler* active = nullptr;
    std::atomic<bool> cancelled{false};
};

class NMessageSendPool;

// Runs one send, then whatever its pool has waiting, then ends; its pool joins it.
class NImportantMessageThread : public Veltraxon::FThread
{
public:
    NImportantMessageThread(NMessageSendPool& pool, NetMessageWork* work);
    ~NImportantMessageThread() override;

    int32 run() override;

    bool isFinished() const { return finished.load(); }

private:
    friend class NMessageSendPool;
    NMessageSendPool& pool;
    NetMessageWork* work;
    std::atomic<bool> finished{false};
};

// The sending threads of one messenger.
class NMessageSendPool
{
public:
    static constexpr int32 kMaxConcurrentSends = 16;
    static constexpr int32 kMaxPendingSends = 256;

    NMessageSendPool() = default;
    // Shuts down.
    ~NMessageSendPool();
    NMessageSendPool(const NMessageSendPool&) = delete;
    NMessageSendPool& operator=(const NMessageSendPool&) = delete;

    // Takes over the work: runs it on a new thread, or queues it when
    // kMaxConcurrentSends threads run. False (the work destroyed) when the
    // queue is full or the pool is shut down.
    bool send(NetMessageWork* work);
    // Drops waiting sends, cancels running ones and joins every thread. The
    // pool takes new sends again afterwards.
    void shutDown();
    // Waits (at most `milliseconds`) until no send runs or waits; true when idle.
    bool waitIdle(int32 milliseconds);

    int32 countRunning();
    int32 countWaiting();

private:
    friend class NImportantMessageThread;
    // The next waiting work for a thread that finished one, or null (the
    // thread then ends and counts as finished).
    NetMessageWork* takeNext(NImportantMessageThread* thread, NetMessageWork* done);
    // Joins and deletes the threads that have ended; under `lock`.
    void reapFinished(std::vector<NImportantMessageThread*>& ended);

    FLock lock;
    std::vector<NImportantMessageThread*> threads;
    std::vector<NetMessageWork*> running;
    std::deque<NetMessageWork*> waiting;
    int32 busy = 0;
    bool stopping = false;
};

// Accepts connections on the message port and posts each message read.
class NMessageRecvThread : public Veltraxon::FThread
{
public:
    // Bounds of what one connection may send.
    static constexpr int32 kMaxReceiverNameBytes = 256;
    static constexpr int64 kMaxMessageBytes = 1 << 20;
    static constexpr int32 kMaxValues = 4096;
    static constexpr int32 kMaxNesting = 4;
    static constexpr int32 kDefaultReadTimeout = 10000;

    // Milliseconds a connection may stay silent before it is dropped.
    static void setReadTimeout(int32 milliseconds);
    static int32 getReadTimeout();

    // `messenger` (may be null) gives the listen port to, and the clock.
    NMessageRecvThread(NMessenger* messenger, uint16 port);
    ~NMessageRecvThread() override;

    int32 run() override;
    // Sets `stopping`, closes the server and aborts the connection being read;
    // the caller then joins.
    void stop();
    bool isStopping();

    // Reads one message from the connection and posts it to its receiver;
    // true when it was posted. The stream stays the caller's.
    bool handleConnection(NStream* connection);

    // Reads what handleConnection reads (receiver name, reserved value,
    // message) from `stream` with the bounds above; the message (the caller's
    // reference) or null. `socketStream`, when given, is waited on with the
    // read time-out before each read.
    static FMessage* readMessage(FStream& stream, NStream* socketStream, Veltraxon::String& receiverName);

    uint16 getPort() const { return port; }

private:
    NMessenger* messenger;
    uint16 port;
    bool stopping = false;
    FLock lock;
    NServer* server = nullptr;
    NStream* current = nullptr; // the connection being read, under `lock`
};
