#pragma once
// NMessenger: copies of the program on one local network find each other and
// exchange messages.
//
// Discovery runs over UDP: at start the messenger sends a greeting datagram to
// the broadcast address on the discovery port, and a bye when it stops; the
// "Network Broadcast Receiver" thread turns the datagrams of the others into
// "kNetAvailableMessage" and "kNetByeByeMessage", posted to the messenger's
// listener group of the global FMessenger (the messenger is a member itself).
// On the GUI thread the messenger keeps its peer list from them, one "wzmp"
// URL per peer, and answers a greeting with a direct "kSendHalloMsg" so that
// the newcomer learns of it too. Messages travel over TCP (see
// nmessagetransport.h).
//
// Any host on the network can send datagrams, so a greeting is believed only
// as far as its own source goes: the peer is taken at the address the datagram
// came from, address fields naming other hosts are not turned into peers, and
// the peer list holds at most kMaxPeers entries.
//
// Ports and the broadcast address are settings (static, read when used), so
// that tests run on loopback with ports the system chose.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/threads/flock.h"
#include "base/threads/fthread.h"
#include "base/threads/fworkerthread.h"

#include <atomic>
#include <memory>

class FMessage;
class FUrl;
class FWorkerThread;
class NBroadcastStream;
class NMessageRecvThread;
class NMessageSendPool;
class NMessenger;

// What a messenger asks of its clock object: the current 64-bit time; false
// when it has none to give.
class INetClock
{
public:
    virtual bool getNetTime(int64& time) = 0;

protected:
    ~INetClock() = default;
};

// Receives the discovery datagrams and hands them to the messenger.
class NBroadcastRecvThread : public Veltraxon::FThread
{
public:
    NBroadcastRecvThread(NMessenger& messenger, uint16 port);
    ~NBroadcastRecvThread() override;

    // Greeting, receive loop, bye.
    int32 run() override;
    // Sets `stopping` and aborts the stream, which ends the blocking read; the
    // caller then joins.
    void stop();

    uint16 getPort() const { return port; }
    // True once the receiving socket is bound (or binding failed) and the greeting is out.
    bool isReady() const { return ready.load(); }

private:
    NMessenger& messenger;
    uint16 port;
    bool stopping = false;
    FLock lock;
    NBroadcastStream* stream = nullptr;
    std::atomic<bool> ready{false};
};

// One host-name look-up for the "Name Server" worker.
class NetNameWork : public FWorkClass
{
public:
    // Copies the address, takes a reference to the target.
    NetNameWork(const char8* address, CmObject* target);

    void work(uint32 argument) override;
    void destroy() override;
    // Only marks the item: the resolver call cannot be interrupted.
    void cancel() override { cancelled = true; }

protected:
    ~NetNameWork() override;

private:
    Veltraxon::String address;
    CmObject* target;
    std::atomic<bool> cancelled{false};
};

class NMessenger : public CmObject
{
    // Creatable by name; a copy would register the name twice, so clone
    // answers null.
    CM_DECLARE_CLASS_IDENTITY(NMessenger, CmObject)
    FClass* classInfo() const override { return &NMessenger::classRecord; }
    static FClass classRecord;

    // Names of messages, receivers and attributes.
    static constexpr const char8* kMessengerName = "kNetMessengerName";
    static constexpr const char8* kAvailableMessage = "kNetAvailableMessage";
    static constexpr const char8* kByeByeMessage = "kNetByeByeMessage";
    static constexpr const char8* kHalloMessage = "kSendHalloMsg";
    static constexpr const char8* kNameResultMessage = "IpToNameResult";
    static constexpr const char8* kProgramName = "kNetProgramName";
    static constexpr const char8* kProgramVersion = "kNetProgramVersion";
    static constexpr const char8* kRemotePort = "kMsgRemotePort";
    static constexpr const char8* kRemoteAddress = "kMsgRemoteIPAddr";
    static constexpr const char8* kSender = "Sender";
    static constexpr const char8* kHalloPort = "msgPort";
    static constexpr const char8* kOutgoingTime = "oTcK";
    static constexpr const char8* kIncomingTime = "iTcK";
    static constexpr const char8* kNameResultAddress = "IP";
    static constexpr const char8* kNameResultHost = "Host";

    static constexpr const char8* kGreeting = "pock...pock...VELTRAXON ";
    static constexpr const char8* kBye = "bye bye";

    static constexpr uint16 kDefaultDiscoveryPort = 6990;
    static constexpr uint16 kDefaultMessagePort = 6991;
    // listenPort when listening failed.
    static constexpr uint16 kListenFailed = 65535;
    // Bytes of a datagram that are looked at.
    static constexpr int32 kMaxDatagramBytes = 1024;
    static constexpr int32 kMaxPeers = 64;

    // Settings, read when the messenger starts (ports) or sends (address).
    static void setDiscoveryPort(uint16 port);
    static uint16 getDiscoveryPort();
    static void setMessagePort(uint16 port);
    static uint16 getMessagePort();
    // Where greetings and byes go: 255.255.255.255 unless set (tests use
    // 127.0.0.1). False for a text that is no dotted address.
    static bool setBroadcastAddress(const char8* dottedAddress);

    // Receivers to which messages from the network may be posted. The
    // messenger allows its own name.
    static void allowNetworkReceiver(const char8* name);
    static void disallowNetworkReceiver(const char8* name);
    static bool isNetworkReceiverAllowed(const char8* name);

    // The program's messenger: the first one made, until it goes.
    static NMessenger* getInstance();
    // Deletes the program's messenger (the terminator "NMessenger"); true.
    static bool terminate();

    // Registers the name "kNetMessengerName" and makes the listener group.
    NMessenger();
    NMessenger(const NMessenger&) = delete;
    NMessenger& operator=(const NMessenger&) = delete;
    // Shuts down, then lets go of the clock, the peers, the group and the
    // "Name Server".
    ~NMessenger() override;

    CmObject* clone() const override { return nullptr; }

    // Starts both receivers and waits until the message port is known; true
    // when listening on it succeeded.
    bool start();
    // Stops the receivers (which sends the bye), joins every sending thread and
    // unregisters the name.
    void shutDown();
    bool isStarted() const;

    // "kNetAvailableMessage", "kNetByeByeMessage" and "kSendHalloMsg".
    bool notify(FMessage& message) override;

    bool addListener(CmObject* object);
    bool removeListener(CmObject* object);
    int32 getGroupId() const { return groupId; }

    // Keeps a reference to the clock (an INetClock); null removes it.
    void setClock(CmObject* newClock);
    // The clock's time, or false when there is none or it gives none.
    bool getClockTime(int64& time);

    uint16 getListenPort();
    // This computer's host name in upper case, filled when empty.
    Veltraxon::String& getHostName();
    // First IPv4 address of a host name, "a.b.c.d"; false when it does not resolve.
    static bool hostToAddress(const char8* name, Veltraxon::String& address);

    // Nothing for a null address, a listed address and port, or a full list.
    void addPeer(const char8* address, uint16 port);
    void removePeer(const char8* address, uint16 port);
    int32 countPeers();
    bool hasPeer(const char8* address, uint16 port);

    // Queues a look-up whose "IpToNameResult" goes to `target`; 0.
    int32 lookupName(const char8* address, CmObject* target);

    // Sends a copy of the message to every peer (the message stays the caller's).
    void broadcastImportant(const char8* receiverName, FMessage* message);
    // Sends the message to one URL (the message stays the caller's).
    void sendImportant(FUrl* url, const char8* receiverName, FMessage* message);
    NMessageSendPool& getSendPool() { return *sendPool; }

    // The greeting or bye text (without its zero byte).
    void makeAnnouncement(bool greeting, Veltraxon::String& text);
    // Sends the greeting (waiting for the listen port first) or the bye.
    bool sendAnnouncement(bool greeting, uint16 port);
    // One discovery datagram from `senderAddress` (its first kMaxDatagramBytes
    // bytes); posts what it announces to the listener group.
    void handleDatagram(const char8* data, int32 length, const char8* senderAddress);

private:
    friend class NMessageRecvThread;
    void setListenPort(uint16 port);
    FLock& getStateLock() { return stateLock; }

    CmLinkedList peers;
    FWorkerThread* nameServer = nullptr;
    NMessageRecvThread* messageReceiver = nullptr;
    NBroadcastRecvThread* broadcastReceiver = nullptr;
    CmObject* clock = nullptr;
    Veltraxon::String hostName;
    int32 groupId = 0;
    uint16 listenPort = 0;
    FLock stateLock;
    FLock peersLock;
    FLock clockLock;
    std::unique_ptr<NMessageSendPool> sendPool;
    bool registered = false;
};
