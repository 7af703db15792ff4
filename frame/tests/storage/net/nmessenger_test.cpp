#include "storage/net/nmessenger.h"

#include "base/components/fapplicationhooks.h"
#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/net/naddresslookup.h"
#include "storage/net/nmessagetransport.h"
#include "storage/net/nstream.h"

#include "lantesting.h"
#include "loopbackpeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LanTesting;
using Veltraxon::String;

namespace
{

class TestHooks : public FApplicationHooks
{
public:
    void showStartStatus(const char16_t*) override {}
    bool getApplicationName(String& name) override
    {
        name.assign("My App");
        return true;
    }
    bool getApplicationVersion(String& version) override
    {
        version.assign("2.5 beta");
        return true;
    }
};

// A messenger that is not started, with a recorder in its listener group in
// place of the messenger itself, so that handled datagrams send nothing.
class DiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        messenger.removeListener(&messenger);
        ASSERT_TRUE(messenger.addListener(&recorder));
    }
    void TearDown() override { messenger.removeListener(&recorder); }

    void handle(const std::string& text, const char* sender = "127.0.0.1")
    {
        std::string datagram = text;
        datagram += '\0';
        messenger.handleDatagram(datagram.data(), int32(datagram.size()), sender);
        FMessenger::instance()->deliverMessages();
        FMessenger::instance()->deliverMessages();
    }

    LoopbackSettings settings;
    NMessenger messenger;
    Recorder recorder;
};

// Reads one sent message from an accepted connection.
FMessage* readSent(LoopbackPeer& peer, std::string& receiver)
{
    std::string bytes = peer.receive(1 << 16);
    auto* stream = new FMemoryStream(bytes.data(), int32(bytes.size()));
    stream->setByteOrder(1);
    FSimpleArchive archive(stream, false);
    FString name;
    int32 reserved = -1;
    FMessage* message = nullptr;
    if (name.readBinary(archive) && stream->readInt32(reserved) && reserved == 0)
    {
        receiver = text8(name);
        message = new FMessage;
        if (!message->readBinary(archive))
        {
            message->releaseRef();
            message = nullptr;
        }
    }
    stream->releaseRef();
    return message;
}

bool sendDatagram(uint16_t port, const std::string& text)
{
    namespace S = Platform::Socket;
    int socket = S::create(S::kDomainIPv4, S::kTypeDatagram, 0);
    std::string bytes = text;
    bytes += '\0';
    const bool sent = socket >= 0 && S::sendTo(socket, bytes.data(), int64_t(bytes.size()),
                                               LoopbackPeer::loopback(), port) == int64_t(bytes.size());
    S::closeDescriptor(socket);
    return sent;
}

std::string greeting(const std::string& identification)
{
    return std::string(NMessenger::kGreeting) + identification;
}

} // namespace

// ---------------------------------------------------------------------------
// Announcements

TEST(NMessengerAnnouncement, GreetingAndByeCarryNameVersionPortHostAndAddresses)
{
    LoopbackSettings settings;
    TestHooks hooks;
    FApplicationHooks* previous = FApplicationHooks::current();
    FApplicationHooks::install(&hooks);
    NMessenger messenger;
    String greetingText;
    String byeText;
    messenger.makeAnnouncement(true, greetingText);
    messenger.makeAnnouncement(false, byeText);
    FApplicationHooks::install(previous);

    String localName;
    CmLinkedList addresses;
    const bool resolved = NAddressLookupImp::lookupLocalHost(addresses, localName);
    std::string expected = "My_App 2.5_beta 0 " + (resolved ? text8(localName) : std::string("unknown"));
    for (int32 i = 0; resolved && i < addresses.count(); ++i)
        expected += " " + text8(*static_cast<CmString*>(addresses.at(i)));

    EXPECT_EQ(text8(greetingText), "pock...pock...VELTRAXON " + expected);
    EXPECT_EQ(text8(byeText), "bye bye" + expected);
}

// ---------------------------------------------------------------------------
// Datagram handler

TEST_F(DiscoveryTest, GreetingsAndByesBecomeMessagesAtTheSourceAddress)
{
    const struct
    {
        const char* what;
        std::string datagram;
        const char* sender;
        const char* kind;
        const char* name;
        const char* version;
        int64 port;
        const char* host;
    } cases[] = {
        {"program name with spaces", greeting("My_Great_App 1.0_rc 7001 FARHOST"), "127.0.0.9",
         NMessenger::kAvailableMessage, "My Great App", "1.0 rc", 7001, "FARHOST"},
        {"three addresses, the first the source", greeting("App 1 7002 FARHOST 127.0.0.5 10.1.1.1 10.2.2.2"),
         "127.0.0.5", NMessenger::kAvailableMessage, "App", "1", 7002, "FARHOST"},
        {"three addresses, none the source", greeting("App 1 7003 FARHOST 10.1.1.1 10.2.2.2 10.3.3.3"),
         "127.0.0.6", NMessenger::kAvailableMessage, "App", "1", 7003, "FARHOST"},
        {"host field naming another address", greeting("App 1 7004 10.9.8.7"), "127.0.0.7",
         NMessenger::kAvailableMessage, "App", "1", 7004, "10.9.8.7"},
        {"bye", "bye byeApp 1 7005 FARHOST 127.0.0.8", "127.0.0.8", NMessenger::kByeByeMessage, "App", "1",
         7005, "FARHOST"},
        {"white space around the text", "  \t" + greeting("App 1 7006 FARHOST") + "\r\n ", "127.0.0.1",
         NMessenger::kAvailableMessage, "App", "1", 7006, "FARHOST"},
        {"port read where a number starts", greeting("App 1 port:7007x FARHOST"), "127.0.0.1",
         NMessenger::kAvailableMessage, "App", "1", 7007, "FARHOST"},
        {"port beyond 16 bits", greeting("App 1 65543 FARHOST"), "127.0.0.1", NMessenger::kAvailableMessage,
         "App", "1", 7, "FARHOST"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        const size_t before = recorder.count();
        handle(item.datagram, item.sender);
        ASSERT_EQ(recorder.count(), before + 1); // one message, never one per address field
        FMessage& message = *recorder.at(before);
        EXPECT_TRUE(message.isMessage(item.kind));
        EXPECT_EQ(stringOf(message, NMessenger::kProgramName), item.name);
        EXPECT_EQ(stringOf(message, NMessenger::kProgramVersion), item.version);
        EXPECT_EQ(message.getInt(NMessenger::kRemotePort), item.port);
        EXPECT_EQ(stringOf(message, NMessenger::kSender), item.host);
        EXPECT_EQ(stringOf(message, NMessenger::kRemoteAddress), item.sender);
    }
}

TEST_F(DiscoveryTest, MalformedAndOwnDatagramsAreIgnored)
{
    const std::string ownHost = text8(messenger.getHostName());
    ASSERT_FALSE(ownHost.empty());
    std::string lower = ownHost;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));

    const struct
    {
        const char* what;
        std::string datagram;
        const char* sender;
    } cases[] = {
        {"three tokens", greeting("App 1 7000"), "127.0.0.1"},
        {"no number in the port", greeting("App 1 none FARHOST"), "127.0.0.1"},
        {"port 0", greeting("App 1 0 FARHOST"), "127.0.0.1"},
        {"negative port", greeting("App 1 -5 FARHOST"), "127.0.0.1"},
        {"port 65536", greeting("App 1 65536 FARHOST"), "127.0.0.1"},
        {"own host name", greeting("App 1 7000 " + ownHost), "127.0.0.1"},
        {"own host name in lower case", greeting("App 1 7000 " + lower), "127.0.0.1"},
        {"own host name in a bye", "bye byeApp 1 7000 " + lower, "127.0.0.1"},
        {"other text", "hello VELTRAXON App 1 7000 FARHOST", "127.0.0.1"},
        {"greeting prefix without its space", "pock...pock...VELTRAXONApp 1 7000 FARHOST", "127.0.0.1"},
        {"no source address", greeting("App 1 7000 FARHOST"), ""},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        handle(item.datagram, item.sender);
    }
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(DiscoveryTest, LongDatagramIsReadAsItsFirst1024Bytes)
{
    // The host field crosses byte 1024: it arrives cut there.
    const std::string head = greeting("App 1 7000 ");
    const std::string name = std::string(1024 - head.size() - 4, 'N') + "CUTHERE";
    std::string datagram = head + name;
    ASSERT_GT(datagram.size(), 1024u);
    handle(datagram);
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(stringOf(*recorder.at(0), NMessenger::kSender), name.substr(0, name.size() - 3));

    // Everything after the limit is gone, the port with it.
    handle(greeting(std::string(1100, 'A') + " 1 7000 FARHOST"));
    EXPECT_EQ(recorder.count(), 1u);
}

// ---------------------------------------------------------------------------
// Peers

TEST(NMessengerPeers, AddAndRemoveKeepOneEntryPerAddressAndPort)
{
    LoopbackSettings settings;
    NMessenger messenger;
    messenger.addPeer("127.0.0.1", 5000);
    messenger.addPeer("127.0.0.1", 5000);
    EXPECT_EQ(messenger.countPeers(), 1);
    messenger.addPeer("127.0.0.1", 5001);
    messenger.addPeer(nullptr, 5002);
    messenger.addPeer("", 5003);
    EXPECT_EQ(messenger.countPeers(), 2);

    messenger.removePeer("127.0.0.2", 5000); // unknown: nothing changes
    messenger.removePeer("127.0.0.1", 5009);
    EXPECT_EQ(messenger.countPeers(), 2);
    messenger.removePeer("127.0.0.1", 5000);
    EXPECT_FALSE(messenger.hasPeer("127.0.0.1", 5000));
    EXPECT_TRUE(messenger.hasPeer("127.0.0.1", 5001));

    for (int i = 0; i < NMessenger::kMaxPeers + 10; ++i)
        messenger.addPeer("127.0.0.3", uint16(10000 + i));
    EXPECT_EQ(messenger.countPeers(), NMessenger::kMaxPeers);
}

TEST(NMessengerPeers, NotifyKeepsThePeerList)
{
    LoopbackSettings settings;
    NMessenger messenger;

    FMessage hallo(NMessenger::kHalloMessage);
    hallo.setString8(NMessenger::kRemoteAddress, "127.0.0.4");
    hallo.setInt(NMessenger::kRemotePort, 40000); // the connection's port, not the message port
    hallo.setInt(NMessenger::kHalloPort, 6001);
    EXPECT_TRUE(messenger.notify(hallo));
    EXPECT_TRUE(messenger.hasPeer("127.0.0.4", 6001));
    EXPECT_EQ(messenger.countPeers(), 1);

    FMessage unknownBye(NMessenger::kByeByeMessage);
    unknownBye.setString8(NMessenger::kRemoteAddress, "127.0.0.4");
    unknownBye.setInt(NMessenger::kRemotePort, 6002);
    EXPECT_TRUE(messenger.notify(unknownBye));
    EXPECT_EQ(messenger.countPeers(), 1);

    FMessage bye(NMessenger::kByeByeMessage);
    bye.setString8(NMessenger::kRemoteAddress, "127.0.0.4");
    bye.setInt(NMessenger::kRemotePort, 6001);
    EXPECT_TRUE(messenger.notify(bye));
    EXPECT_EQ(messenger.countPeers(), 0);

    FMessage other("SomethingElse");
    EXPECT_FALSE(messenger.notify(other));
}

TEST(NMessengerPeers, AvailablePeerIsAddedAndGreetedWithHallo)
{
    LoopbackSettings settings;
    LoopbackPeer peer;
    NMessenger messenger;
    ASSERT_TRUE(messenger.start());

    FMessage available(NMessenger::kAvailableMessage);
    available.setString8(NMessenger::kRemoteAddress, "127.0.0.1");
    available.setInt(NMessenger::kRemotePort, peer.getPort());
    EXPECT_TRUE(messenger.notify(available));
    EXPECT_TRUE(messenger.hasPeer("127.0.0.1", peer.getPort()));

    ASSERT_TRUE(peer.acceptClient());
    std::string receiver;
    FMessage* sent = readSent(peer, receiver);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(receiver, NMessenger::kMessengerName);
    EXPECT_TRUE(sent->isMessage(NMessenger::kHalloMessage));
    EXPECT_EQ(sent->getInt(NMessenger::kHalloPort), messenger.getListenPort());
    sent->releaseRef();
}

// ---------------------------------------------------------------------------
// The running messenger on loopback

TEST(NMessengerLoopback, DiscoveryRoundTrip)
{
    LoopbackSettings settings;
    LoopbackPeer peer;
    Recorder recorder;
    NMessenger messenger;
    ASSERT_TRUE(messenger.addListener(&recorder));
    // Its own greeting counts as another computer's under another name.
    messenger.getHostName().assign("NOT-THIS-HOST");
    ASSERT_TRUE(messenger.start());
    const uint16_t listenPort = messenger.getListenPort();

    // The greeting came back over UDP; the messenger answered it with a hallo
    // to itself over TCP, and keeps itself as one peer.
    ASSERT_TRUE(pumpUntil([&]() { return recorder.countNamed(NMessenger::kAvailableMessage) == 1; }));
    FMessage& own = *recorder.firstNamed(NMessenger::kAvailableMessage);
    EXPECT_EQ(stringOf(own, NMessenger::kRemoteAddress), "127.0.0.1");
    EXPECT_EQ(own.getInt(NMessenger::kRemotePort), listenPort);
    String localName;
    CmLinkedList addresses;
    const bool resolved = NAddressLookupImp::lookupLocalHost(addresses, localName);
    EXPECT_EQ(stringOf(own, NMessenger::kSender), resolved ? text8(localName) : std::string("unknown"));
    ASSERT_TRUE(pumpUntil([&]() { return messenger.hasPeer("127.0.0.1", listenPort); }));
    EXPECT_EQ(messenger.countPeers(), 1);

    // Another computer's greeting: the peer is added and greeted back.
    ASSERT_TRUE(sendDatagram(NMessenger::getDiscoveryPort(),
                             greeting("Other_App 3.0 " + std::to_string(peer.getPort()) + " OTHERHOST")));
    ASSERT_TRUE(pumpUntil([&]() { return messenger.hasPeer("127.0.0.1", peer.getPort()); }));
    ASSERT_TRUE(peer.acceptClient());
    std::string receiver;
    FMessage* hallo = readSent(peer, receiver);
    ASSERT_NE(hallo, nullptr);
    EXPECT_EQ(receiver, NMessenger::kMessengerName);
    EXPECT_TRUE(hallo->isMessage(NMessenger::kHalloMessage));
    EXPECT_EQ(hallo->getInt(NMessenger::kHalloPort), listenPort);
    hallo->releaseRef();

    // Its bye takes it off the list again. Each listener is posted a copy of
    // its own, so the recorder's may be delivered after the messenger's.
    ASSERT_TRUE(sendDatagram(NMessenger::getDiscoveryPort(),
                             "bye byeOther_App 3.0 " + std::to_string(peer.getPort()) + " OTHERHOST"));
    ASSERT_TRUE(pumpUntil([&]() { return !messenger.hasPeer("127.0.0.1", peer.getPort()); }));
    ASSERT_TRUE(pumpUntil([&]() { return recorder.countNamed(NMessenger::kByeByeMessage) == 1; }));
    FMessage* bye = recorder.firstNamed(NMessenger::kByeByeMessage);
    ASSERT_NE(bye, nullptr);
    EXPECT_EQ(stringOf(*bye, NMessenger::kProgramName), "Other App");

    messenger.shutDown();
    EXPECT_FALSE(messenger.isStarted());
    EXPECT_EQ(messenger.getSendPool().countRunning(), 0);
    messenger.removeListener(&recorder);
}

TEST(NMessengerLoopback, ListenFailureReportsPort65535AndStillGreets)
{
    LoopbackSettings settings;
    LoopbackPeer occupied;
    NMessenger::setMessagePort(occupied.getPort());
    Recorder recorder;
    NMessenger messenger;
    messenger.removeListener(&messenger); // no hallo to the port in the greeting
    ASSERT_TRUE(messenger.addListener(&recorder));
    messenger.getHostName().assign("NOT-THIS-HOST");

    EXPECT_FALSE(messenger.start());
    EXPECT_EQ(messenger.getListenPort(), NMessenger::kListenFailed);
    ASSERT_TRUE(pumpUntil([&]() { return recorder.countNamed(NMessenger::kAvailableMessage) == 1; }));
    EXPECT_EQ(recorder.firstNamed(NMessenger::kAvailableMessage)->getInt(NMessenger::kRemotePort),
              NMessenger::kListenFailed);
    messenger.removeListener(&recorder);
}

TEST(NMessengerLoopback, ImportantMessagesOfTheGlobalMessengerGoToEveryPeer)
{
    LoopbackSettings settings;
    LoopbackPeer first;
    LoopbackPeer second;
    NMessenger messenger;
    ASSERT_EQ(NMessenger::getInstance(), &messenger);
    messenger.addPeer("127.0.0.1", first.getPort());
    messenger.addPeer("127.0.0.1", second.getPort());

    Recorder local;
    ASSERT_TRUE(FMessenger::instance()->registerReceiver("LanLocalReceiver", &local));
    auto* message = new FMessage("shared news");
    message->setInt("value", 11);
    FMessenger::instance()->postMessageTo("LanLocalReceiver", message, true);

    for (LoopbackPeer* peer : {&first, &second})
    {
        ASSERT_TRUE(peer->acceptClient());
        std::string receiver;
        FMessage* sent = readSent(*peer, receiver);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(receiver, "LanLocalReceiver");
        EXPECT_TRUE(sent->isMessage("shared news"));
        EXPECT_EQ(sent->getInt("value"), 11);
        sent->releaseRef();
    }
    // Delivered here as well.
    EXPECT_TRUE(pumpUntil([&]() { return local.count() == 1; }));
    FMessenger::instance()->unregisterReceiver("LanLocalReceiver");
}

TEST(NMessengerLoopback, NameLookupAnswersTheTarget)
{
    LoopbackSettings settings;
    NMessenger messenger;
    Recorder target;
    EXPECT_EQ(messenger.lookupName("127.0.0.1", &target), 0);
    ASSERT_TRUE(pumpUntil([&]() { return target.count() == 1; }));
    FMessage& result = *target.at(0);
    EXPECT_TRUE(result.isMessage(NMessenger::kNameResultMessage));
    EXPECT_EQ(stringOf(result, NMessenger::kNameResultAddress), "127.0.0.1");
    EXPECT_FALSE(stringOf(result, NMessenger::kNameResultHost).empty());
}

// ---------------------------------------------------------------------------
// The program's messenger

TEST(NMessengerInstance, FirstMadeIsTheProgramsMessengerUntilItGoes)
{
    LoopbackSettings settings;
    ASSERT_EQ(NMessenger::getInstance(), nullptr);
    auto* first = static_cast<NMessenger*>(FClassRegistry::instance()->createInstance("NMessenger"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NMessenger::getInstance(), first);
    {
        NMessenger second;
        EXPECT_EQ(NMessenger::getInstance(), first);
    }
    // The second could not take the name, and leaving did not take it away.
    FMessage hallo(NMessenger::kHalloMessage);
    hallo.setString8(NMessenger::kRemoteAddress, "127.0.0.1");
    hallo.setInt(NMessenger::kHalloPort, 6100);
    EXPECT_TRUE(FMessenger::instance()->sendMessageTo(NMessenger::kMessengerName, &hallo, false));
    EXPECT_TRUE(first->hasPeer("127.0.0.1", 6100));

    ASSERT_TRUE(first->start());
    EXPECT_TRUE(NMessenger::terminate());
    EXPECT_EQ(NMessenger::getInstance(), nullptr);
    EXPECT_FALSE(FMessenger::instance()->sendMessageTo(NMessenger::kMessengerName, &hallo, false));
}
