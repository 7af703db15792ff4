#include "storage/net/nmessenger.h"
#include "base/strings/utf8text.h"

#include "base/components/fapplicationhooks.h"
#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "platform/net/socket.h"
#include "storage/net/naddresslookup.h"
#include "storage/net/nmessagetransport.h"
#include "storage/net/nsocket.h"
#include "storage/net/nstream.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using Veltraxon::String;

FClass NMessenger::classRecord(
    "NMessenger", &CmObject::classRecord, []() -> CmObject* { return new NMessenger; }, sizeof(NMessenger),
    0);

namespace
{

constexpr int32 kBroadcastThreadPriority = 0;
constexpr int32 kMessengerThreadPriority = 1;
constexpr int32 kPollMilliseconds = 20;

std::atomic<uint16> discoveryPort{NMessenger::kDefaultDiscoveryPort};
std::atomic<uint16> messagePort{NMessenger::kDefaultMessagePort};

// The program's messenger. The relay runs on any thread, so the pointer is
// read and cleared under this lock.
std::mutex& instanceLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
NMessenger* theMessenger = nullptr;

std::mutex& receiversLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::set<std::string>& allowedReceivers()
{
    static auto* names = new std::set<std::string>;
    return *names;
}

FTerminator messengerTerminator([]() { NMessenger::terminate(); }, "NMessenger");

// The global messenger hands important messages to the network here.
void relayImportant(const char8* receiverName, FMessage* message)
{
    std::lock_guard<std::mutex> guard(instanceLock());
    if (theMessenger) theMessenger->broadcastImportant(receiverName, message);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void replaceAll(std::string& text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
}

bool messengerIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The decimal number at the first position where one can be read.
bool scanNumber(const std::string& text, int64& value)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        size_t digits = i;
        if ((text[i] == '-' || text[i] == '+') && i + 1 < text.size()) digits = i + 1;
        if (!std::isdigit(static_cast<unsigned char>(text[digits]))) continue;
        int64 number = 0;
        for (size_t k = digits; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k)
            number = std::min<int64>(number * 10 + (text[k] - '0'), int64(1) << 40);
        value = text[i] == '-' ? -number : number;
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Settings and the program's messenger

void NMessenger::setDiscoveryPort(uint16 port)
{
    discoveryPort.store(port);
}

uint16 NMessenger::getDiscoveryPort()
{
    return discoveryPort.load();
}

void NMessenger::setMessagePort(uint16 port)
{
    messagePort.store(port);
}

uint16 NMessenger::getMessagePort()
{
    return messagePort.load();
}

bool NMessenger::setBroadcastAddress(const char8* dottedAddress)
{
    return NBroadcastStream::setBroadcastAddress(dottedAddress);
}

void NMessenger::allowNetworkReceiver(const char8* name)
{
    if (!name) return;
    std::lock_guard<std::mutex> guard(receiversLock());
    allowedReceivers().insert(name);
}

void NMessenger::disallowNetworkReceiver(const char8* name)
{
    if (!name) return;
    std::lock_guard<std::mutex> guard(receiversLock());
    allowedReceivers().erase(name);
}

bool NMessenger::isNetworkReceiverAllowed(const char8* name)
{
    if (!name) return false;
    std::lock_guard<std::mutex> guard(receiversLock());
    return allowedReceivers().count(name) != 0;
}

NMessenger* NMessenger::getInstance()
{
    std::lock_guard<std::mutex> guard(instanceLock());
    return theMessenger;
}

bool NMessenger::terminate()
{
    if (NMessenger* messenger = getInstance())
    {
        messenger->shutDown();
        delete messenger; // outright, as its owner the program
    }
    return true;
}

// ---------------------------------------------------------------------------
// Life cycle

NMessenger::NMessenger() : sendPool(std::make_unique<NMessageSendPool>())
{
    peers.ownership = 1;
    {
        std::lock_guard<std::mutex> guard(instanceLock());
        if (!theMessenger)
        {
            theMessenger = this;
            FMessenger::setImportantRelay(&relayImportant);
        }
    }
    allowNetworkReceiver(kMessengerName);
    if (FMessenger* messenger = FMessenger::instance())
    {
        registered = messenger->registerReceiver(kMessengerName, this);
        groupId = messenger->addChannel();
        messenger->addToChannel(groupId, this);
    }
}

NMessenger::~NMessenger()
{
    {
        // First, so that no relay reaches a messenger on its way out.
        std::lock_guard<std::mutex> guard(instanceLock());
        if (theMessenger == this)
        {
            theMessenger = nullptr;
            FMessenger::setImportantRelay(nullptr);
        }
    }
    shutDown();
    setClock(nullptr);
    {
        FGuard guard(peersLock);
        peers.removeAll();
    }
    if (FMessenger* messenger = FMessenger::instance())
    {
        messenger->removeFromChannel(groupId, this);
        messenger->removeChannel(groupId);
        messenger->cancelMessages(this, nullptr);
    }
    if (nameServer) nameServer->terminate();
    nameServer = nullptr;
}

bool NMessenger::start()
{
    if (messageReceiver) return true;
    setListenPort(0);
    messageReceiver = new NMessageRecvThread(this, getMessagePort());
    broadcastReceiver = new NBroadcastRecvThread(*this, getDiscoveryPort());
    messageReceiver->setPriority(kMessengerThreadPriority);
    messageReceiver->start();
    broadcastReceiver->setPriority(kBroadcastThreadPriority);
    broadcastReceiver->start();

    uint16 port = 0;
    while ((port = getListenPort()) == 0)
        Veltraxon::FThread::sleep(kPollMilliseconds);
    // Once the discovery socket is bound, greetings sent to us are heard.
    while (!broadcastReceiver->isReady())
        Veltraxon::FThread::sleep(kPollMilliseconds);
    const uint16 wanted = getMessagePort();
    return port != kListenFailed && (wanted == 0 || port == wanted);
}

bool NMessenger::isStarted() const
{
    return messageReceiver != nullptr;
}

void NMessenger::shutDown()
{
    if (messageReceiver)
    {
        messageReceiver->stop();
        messageReceiver->join();
        delete messageReceiver;
        messageReceiver = nullptr;
    }
    if (broadcastReceiver)
    {
        broadcastReceiver->stop();
        broadcastReceiver->join();
        delete broadcastReceiver;
        broadcastReceiver = nullptr;
    }
    sendPool->shutDown();
    if (registered)
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->unregisterReceiver(kMessengerName);
        registered = false;
    }
}

// ---------------------------------------------------------------------------
// State

void NMessenger::setListenPort(uint16 port)
{
    FGuard guard(stateLock);
    listenPort = port;
}

uint16 NMessenger::getListenPort()
{
    FGuard guard(stateLock);
    return listenPort;
}

String& NMessenger::getHostName()
{
    FGuard guard(stateLock);
    if (hostName.isEmpty())
    {
        char buffer[1024] = {};
        if (Platform::Socket::getHostName(buffer, sizeof(buffer)))
        {
            hostName.assign(buffer);
            hostName.toUpper();
        }
    }
    return hostName;
}

bool NMessenger::hostToAddress(const char8* name, String& address)
{
    uint32 found = 0;
    if (!name || !NSocket::lookupHost(name, &found)) return false;
    NSocket::formatAddress(found, address);
    return true;
}

void NMessenger::setClock(CmObject* newClock)
{
    FGuard guard(clockLock);
    if (newClock == clock) return;
    if (newClock) newClock->retain();
    if (clock) clock->releaseRef();
    clock = newClock;
}

bool NMessenger::getClockTime(int64& time)
{
    FGuard guard(clockLock);
    auto* source = dynamic_cast<INetClock*>(clock);
    return source && source->getNetTime(time);
}

bool NMessenger::addListener(CmObject* object)
{
    FMessenger* messenger = FMessenger::instance();
    return object && messenger && messenger->addToChannel(groupId, object);
}

bool NMessenger::removeListener(CmObject* object)
{
    FMessenger* messenger = FMessenger::instance();
    return object && messenger && messenger->removeFromChannel(groupId, object);
}

// ---------------------------------------------------------------------------
// Peers

void NMessenger::addPeer(const char8* address, uint16 port)
{
    if (!address || !*address) return;
    FGuard guard(peersLock);
    if (hasPeer(address, port) || peers.count() >= kMaxPeers) return;
    peers.append(new FUrl(NUrlMsgHandler::kProtocol, address, port, u""));
}

void NMessenger::removePeer(const char8* address, uint16 port)
{
    if (!address) return;
    FGuard guard(peersLock);
    for (int32 i = 0; i < peers.count(); ++i)
    {
        auto* url = static_cast<FUrl*>(peers.at(i));
        if (url->getPort() == port && utf8Of(url->getHost()) == address)
        {
            peers.removeAt(i);
            return;
        }
    }
}

bool NMessenger::hasPeer(const char8* address, uint16 port)
{
    if (!address) return false;
    FGuard guard(peersLock);
    for (int32 i = 0; i < peers.count(); ++i)
    {
        auto* url = static_cast<FUrl*>(peers.at(i));
        if (url->getPort() == port && utf8Of(url->getHost()) == address) return true;
    }
    return false;
}

int32 NMessenger::countPeers()
{
    FGuard guard(peersLock);
    return peers.count();
}

// ---------------------------------------------------------------------------
// Sending

void NMessenger::sendImportant(FUrl* url, const char8* receiverName, FMessage* message)
{
    if (!url || !message || !url->findHandler()) return;
    // Each send writes its own copy: the sending thread stamps it, and the
    // caller may change or release the original meanwhile.
    auto* copy = new FMessage(*message);
    sendPool->send(new NetMessageWork(*url, receiverName, copy, this));
    copy->releaseRef();
}

void NMessenger::broadcastImportant(const char8* receiverName, FMessage* message)
{
    if (!message) return;
    FGuard guard(peersLock);
    for (int32 i = 0; i < peers.count(); ++i)
        sendImportant(static_cast<FUrl*>(peers.at(i)), receiverName, message);
}

// ---------------------------------------------------------------------------
// Host names

NetNameWork::NetNameWork(const char8* address, CmObject* target)
    : address(address ? address : ""), target(target)
{
    if (target) target->retain();
}

NetNameWork::~NetNameWork()
{
    if (target) target->releaseRef();
}

void NetNameWork::destroy()
{
    delete this;
}

void NetNameWork::work(uint32 /*argument*/)
{
    const std::string dotted = utf8Of(address);
    std::string host = dotted;
    uint32 binary = 0;
    std::string found;
    if (Platform::Socket::parseAddress(dotted.c_str(), &binary) &&
        Platform::Socket::lookupAddress(binary, &found) && !found.empty())
        host = found;
    FMessenger* messenger = FMessenger::instance();
    if (target && target->getRefCount() >= 2 && !cancelled && messenger)
    {
        auto* result = new FMessage(NMessenger::kNameResultMessage);
        result->setString8(NMessenger::kNameResultAddress, dotted.c_str());
        result->setString8(NMessenger::kNameResultHost, host.c_str());
        messenger->postMessage(target, result, false);
    }
    if (target) target->releaseRef();
    target = nullptr;
}

int32 NMessenger::lookupName(const char8* address, CmObject* target)
{
    if (!address || !target) return 0;
    if (!nameServer) nameServer = new FWorkerThread("Name Server", 0);
    auto* work = new NetNameWork(address, target);
    if (!nameServer->addJob(work, 0)) work->destroy();
    return 0;
}

// ---------------------------------------------------------------------------
// Discovery

void NMessenger::makeAnnouncement(bool greeting, String& text)
{
    String name;
    FApplicationHooks::getFileName(name);
    String version;
    FApplicationHooks* hooks = FApplicationHooks::current();
    if (!hooks || !hooks->getApplicationVersion(version) || version.isEmpty()) version.assign("1.0");
    std::string name8 = utf8Of(name);
    std::string version8 = utf8Of(version);
    replaceAll(name8, ' ', '_');
    replaceAll(version8, ' ', '_');

    String localName;
    CmLinkedList addresses;
    const bool resolved = NAddressLookupImp::lookupLocalHost(addresses, localName);

    std::string result = greeting ? kGreeting : kBye;
    result += name8 + " " + version8 + " " + std::to_string(getListenPort()) + " ";
    result += resolved ? utf8Of(localName) : std::string("unknown");
    if (resolved)
        for (int32 i = 0; i < addresses.count(); ++i)
            if (auto* address = static_cast<CmString*>(addresses.at(i))) result += " " + utf8Of(*address);
    text.assign(result.c_str());
}

bool NMessenger::sendAnnouncement(bool greeting, uint16 port)
{
    if (greeting)
        while (getListenPort() == 0)
            Veltraxon::FThread::sleep(kPollMilliseconds);
    String text;
    makeAnnouncement(greeting, text);
    const std::string bytes = utf8Of(text);
    auto* stream = new NBroadcastStream(NBroadcastStream::kSender);
    const int64 length = int64(bytes.size()) + 1; // with the zero byte
    const bool sent = stream->open(port) && stream->writeRaw(bytes.c_str(), length) == length;
    stream->disconnect();
    stream->releaseRef();
    return sent;
}

void NMessenger::handleDatagram(const char8* data, int32 length, const char8* senderAddress)
{
    if (!data || length <= 0) return;
    std::string text(data, size_t(std::min(length, kMaxDatagramBytes)));
    text.resize(std::strlen(text.c_str())); // the text ends at its zero byte
    while (!text.empty() && messengerIsBlank(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && messengerIsBlank(text[first]))
        ++first;
    text.erase(0, first);

    const char8* kind = nullptr;
    std::string identification;
    const std::string greeting(kGreeting);
    const std::string bye(kBye);
    if (text.compare(0, greeting.size(), greeting) == 0)
    {
        kind = kAvailableMessage;
        identification = text.substr(greeting.size());
    }
    else if (text.compare(0, bye.size(), bye) == 0)
    {
        kind = kByeByeMessage;
        identification = text.substr(bye.size());
    }
    else
        return;

    std::vector<std::string> tokens;
    size_t start = 0;
    while (true)
    {
        const size_t space = identification.find(' ', start);
        tokens.push_back(identification.substr(start, space == std::string::npos ? space : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    if (tokens.size() < 4) return;
    replaceAll(tokens[0], '_', ' ');
    replaceAll(tokens[1], '_', ' ');

    if (equalsIgnoringCase(utf8Of(getHostName()), tokens[3])) return; // our own

    int64 number = 0;
    if (!scanNumber(tokens[2], number) || number < 1) return;
    const auto port = static_cast<uint16>(number & 0xFFFF);
    if (port == 0) return;

    // The peer is believed only where its datagram came from: the address
    // fields and the host field could name any other computer.
    if (!senderAddress || !*senderAddress) return;

    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return;
    auto* message = new FMessage(kind);
    message->setString8(kProgramName, tokens[0].c_str());
    message->setString8(kProgramVersion, tokens[1].c_str());
    message->setInt(kRemotePort, port);
    message->setString8(kSender, tokens[3].c_str());
    message->setString8(kRemoteAddress, senderAddress);
    messenger->postToChannel(groupId, message);
}

bool NMessenger::notify(FMessage& message)
{
    const char8* address = message.getString8(kRemoteAddress);
    if (message.isMessage(kAvailableMessage))
    {
        const int64 port = message.getInt(kRemotePort);
        if (!address || port < 1 || port > 0xFFFF) return true;
        addPeer(address, uint16(port));
        auto* hallo = new FMessage(kHalloMessage);
        hallo->setInt(kHalloPort, getListenPort());
        FUrl url(NUrlMsgHandler::kProtocol, address, uint16(port), u"");
        sendImportant(&url, kMessengerName, hallo);
        hallo->releaseRef();
        return true;
    }
    if (message.isMessage(kByeByeMessage))
    {
        const int64 port = message.getInt(kRemotePort);
        if (address && port >= 0 && port <= 0xFFFF) removePeer(address, uint16(port));
        return true;
    }
    if (message.isMessage(kHalloMessage))
    {
        const int64 port = message.getInt(kHalloPort);
        if (address && port >= 1 && port <= 0xFFFF) addPeer(address, uint16(port));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// NBroadcastRecvThread

NBroadcastRecvThread::NBroadcastRecvThread(NMessenger& messenger, uint16 port)
    : FThread("Network Broadcast Receiver"), messenger(messenger), port(port)
{
}

NBroadcastRecvThread::~NBroadcastRecvThread()
{
    if (stream) stream->releaseRef();
}

void NBroadcastRecvThread::stop()
{
    FGuard guard(lock);
    stopping = true;
    if (stream) stream->abort();
}

int32 NBroadcastRecvThread::run()
{
    // Bound before the greeting goes out, so that whatever answers over UDP
    // (a copy that starts at the same moment) is heard.
    auto* receiver = new NBroadcastStream(NBroadcastStream::kReceiver);
    const bool opened = receiver->open(port);
    {
        FGuard guard(lock);
        stream = receiver;
        if (stopping) receiver->abort();
    }
    messenger.sendAnnouncement(true, port);
    ready = true;

    std::vector<char8> buffer(static_cast<size_t>(NMessenger::kMaxDatagramBytes));
    while (true)
    {
        {
            FGuard guard(lock);
            if (stopping) break;
        }
        if (!opened)
        {
            // Nothing to hear; wait for the stop without spinning.
            FThread::sleep(kPollMilliseconds);
            continue;
        }
        const int64 received = receiver->readRaw(buffer.data(), int64(buffer.size()));
        if (received <= 0) continue;
        {
            FGuard guard(lock);
            if (stopping) break;
        }
        const std::string sender = utf8Of(receiver->getPeerAddress());
        messenger.handleDatagram(buffer.data(), int32(received), sender.c_str());
    }

    messenger.sendAnnouncement(false, port);
    FGuard guard(lock);
    stream->disconnect();
    stream->releaseRef();
    stream = nullptr;
    return 0;
}
