// Ports: connections, identities, runtime numbers, states and the binary form.

#include "model/devices/ports/pport.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/plugstring.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;
using Veltraxon::String;

namespace
{

class PPortTest : public RegistryTest
{
};

// A port that refuses every connection offered to it.
class RefusingInput : public PInput
{
public:
    using PInput::PInput;
    bool addConnection(PPort* /*other*/) override { return false; }
};

template <class Port>
struct Own
{
    template <class... Args>
    explicit Own(Args... args) : port(new Port(args...))
    {
    }
    ~Own()
    {
        port->disconnectAll();
        port->releaseRef();
    }
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;
    Port* operator->() const { return port; }
    operator Port*() const { return port; }
    Port* port;
};

} // namespace

// ---------------------------------------------------------------------------
// Connections

TEST(PPort, ConnectingTwiceOrToItselfAnswersFalseAndLeavesOneEntryASide)
{
    Own<PMultiOutput> out(nullptr, "Out");
    Own<PMultiInput> in(nullptr, "In");
    EXPECT_TRUE(out->connect(in));
    EXPECT_FALSE(out->connect(in));
    EXPECT_FALSE(in->connect(out));
    EXPECT_EQ(peersOf(out), (std::vector<PPort*>{in}));
    EXPECT_EQ(peersOf(in), (std::vector<PPort*>{out}));
    EXPECT_FALSE(out->connect(out));
    EXPECT_FALSE(out->isConnectedTo(out));
    EXPECT_FALSE(out->connect(nullptr));
    EXPECT_EQ(out->getConnectionCount(), 1);
}

TEST(PPort, ASingleConnectionPortDropsItsOldPeerOnBothSides)
{
    Own<POutput> out(nullptr, "Out");
    Own<PMultiInput> first(nullptr, "First");
    Own<PMultiInput> second(nullptr, "Second");
    ASSERT_TRUE(out->connect(first));
    ASSERT_TRUE(out->connect(second));
    EXPECT_EQ(peersOf(out), (std::vector<PPort*>{second}));
    EXPECT_FALSE(first->isConnected());
}

TEST(PPort, AMultiPortKeepsItsPeersUnlessOneOfThemIsExclusive)
{
    Own<PMultiOutput> out(nullptr, "Out");
    Own<PInput> a(nullptr, "A");
    Own<PInput> b(nullptr, "B");
    Own<PInput> exclusive(nullptr, "X");
    exclusive->setFlags(PPort::kExclusive);
    ASSERT_TRUE(out->connect(a));
    ASSERT_TRUE(out->connect(b));
    EXPECT_EQ(peersOf(out), (std::vector<PPort*>{a, b}));

    // A new exclusive peer clears the others...
    ASSERT_TRUE(out->connect(exclusive));
    EXPECT_EQ(peersOf(out), (std::vector<PPort*>{exclusive}));
    EXPECT_FALSE(a->isConnected());
    // ...and an exclusive first peer is cleared by the next one.
    ASSERT_TRUE(out->connect(a));
    EXPECT_EQ(peersOf(out), (std::vector<PPort*>{a}));
    EXPECT_FALSE(exclusive->isConnected());
}

TEST(PPort, APeerMarkedAtFrontGoesBeforeTheOthers)
{
    Own<PMultiOutput> out(nullptr, "Out");
    Own<PInput> a(nullptr, "A");
    Own<PInput> front(nullptr, "Front");
    front->setFlags(PPort::kAtFront);
    out->connect(a);
    out->connect(front);
    EXPECT_EQ(peersOf(out), (std::vector<PPort*>{front, a}));
}

TEST(PPort, ARefusingPeerUndoesTheFirstSide)
{
    Own<PMultiOutput> out(nullptr, "Out");
    Own<RefusingInput> refusing(nullptr, "No");
    EXPECT_FALSE(out->connect(refusing));
    EXPECT_FALSE(out->isConnected());
    EXPECT_FALSE(refusing->isConnected());
}

TEST(PPort, DisconnectingAndTakingOverConnectionsKeepTheirOrder)
{
    Own<PMultiOutput> old(nullptr, "Old");
    Own<PMultiOutput> fresh(nullptr, "Fresh");
    Own<PInput> a(nullptr, "A");
    Own<PInput> b(nullptr, "B");
    old->connect(a);
    old->connect(b);
    fresh->takeOverConnections(old);
    EXPECT_FALSE(old->isConnected());
    EXPECT_EQ(peersOf(fresh), (std::vector<PPort*>{a, b}));
    EXPECT_EQ(peersOf(a), (std::vector<PPort*>{fresh}));

    EXPECT_TRUE(fresh->disconnect(a));
    EXPECT_FALSE(fresh->disconnect(a));
    EXPECT_FALSE(fresh->disconnect(nullptr));
    EXPECT_TRUE(fresh->disconnectAll());
    EXPECT_FALSE(b->isConnected());
    EXPECT_TRUE(fresh->disconnectAll()); // nothing to do is fine too
}

TEST(PPort, ConnectionChangesAreToldInTheIdleCycle)
{
    Own<PMultiOutput> out(nullptr, "Out");
    Own<PInput> in(nullptr, "In");
    struct Counter : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } counter;
    out->addDependent(&counter);
    out->connect(in);
    out->disconnect(in);
    EXPECT_TRUE(counter.codes.empty());
    runIdle();
    EXPECT_EQ(counter.codes, (std::vector<int32>{1})); // one notice per code
    out->removeDependent(&counter);
}

TEST(PPort, ActiveStateIsToldToThePeers)
{
    struct Watching : PInput
    {
        using PInput::PInput;
        void connectionStateChanged(PPort* other) override { changes.push_back(other); }
        std::vector<PPort*> changes;
    };
    Own<PMultiOutput> out(nullptr, "Out");
    Own<Watching> in(nullptr, "In");
    out->connect(in);
    EXPECT_TRUE(in->hasActiveConnection());
    out->setActive(false);
    EXPECT_TRUE(out->getFlags() & PPort::kInactive);
    EXPECT_FALSE(in->hasActiveConnection());
    out->setActive(true);
    EXPECT_EQ(in->changes, (std::vector<PPort*>{out, out}));
}

// ---------------------------------------------------------------------------
// Identities and numbers

TEST(PPort, IdentitiesMarkOutputsWithIAndInputsWithO)
{
    auto* device = new PDevice("Dev");
    Own<POutput> out(device, "Out 1");
    Own<PInput> in(device, "Out 1");
    Own<POutput> orphan(nullptr, "Out 1");
    Own<POutput> unnamed(device, "");
    EXPECT_EQ(idOf(out), "I|Dev|Out 1");
    EXPECT_EQ(idOf(in), "O|Dev|Out 1");
    PPortID id;
    EXPECT_FALSE(orphan->getID(id));
    EXPECT_TRUE(id.isEmpty());
    EXPECT_FALSE(unnamed->getID(id));
    EXPECT_STREQ(out->getDeviceNameText(), "Dev");
    EXPECT_EQ(orphan->getDeviceNameText(), nullptr);

    auto* receiver = new Veltraxon::PlugString;
    EXPECT_TRUE(out->getIDText(receiver));
    EXPECT_STREQ(receiver->text8(), "I|Dev|Out 1");
    EXPECT_FALSE(orphan->getIDText(receiver));
    EXPECT_FALSE(out->getIDText(nullptr));
    receiver->release();
    device->releaseRef();
}

TEST(PPort, IdentityTextsSplitAtTheFirstAndTheLastBar)
{
    struct Case
    {
        const char8* text;
        bool valid, output, split;
        const char8* device;
        const char8* port;
    };
    const Case cases[] = {
        {"I|A|B|C", true, true, true, "A|B", "C"},
        {"O|Dev|Out 1", true, false, true, "Dev", "Out 1"},
        {"I|Dev|", true, true, true, "Dev", ""},
        {"I|Dev", true, true, false, "", ""},
        {"X|Dev|Port", false, false, true, "Dev", "Port"},
        {"I", false, false, false, "", ""},
        {"", false, false, false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PPort::isValidID(c.text), c.valid);
        EXPECT_EQ(PPort::isOutputID(c.text), c.output);
        String device, port;
        EXPECT_EQ(PPort::deviceOfID(c.text, device), c.split);
        EXPECT_EQ(PPort::portOfID(c.text, port), c.split);
        if (c.split)
        {
            EXPECT_EQ(text8(device), c.device);
            EXPECT_EQ(text8(port), c.port);
        }
    }
    String built;
    EXPECT_TRUE(PPort::buildID(built, "D", "P", false));
    EXPECT_EQ(text8(built), "O|D|P");
    EXPECT_FALSE(PPort::buildID(built, "", "P", true));
    EXPECT_TRUE(built.isEmpty());
    EXPECT_TRUE(PPort::buildIDFromConnection(built, PConnectionInfo("D", "P"), true));
    EXPECT_EQ(text8(built), "I|D|P");
    EXPECT_FALSE(PPort::buildIDFromConnection(built, PConnectionInfo("D", 1), true));
}

TEST(PPort, RuntimeNumbersCountUpAndAreNeverReused)
{
    Own<POutput> a(nullptr, "A");
    Own<POutput> b(nullptr, "B");
    EXPECT_EQ(a->getRuntimeID(), -1);
    a->assignRuntimeID();
    const int32 first = a->getRuntimeID();
    EXPECT_GE(first, 1);
    a->assignRuntimeID();
    EXPECT_EQ(a->getRuntimeID(), first);
    b->assignRuntimeID();
    EXPECT_GT(b->getRuntimeID(), first);
}

// ---------------------------------------------------------------------------
// User names, visibility and state

TEST_F(PPortTest, UserNamesAndVisibilityAreReportedToTheRegistryOnlyWhenTheyChange)
{
    struct Listener : IPortRegistryNotification
    {
        void portRegistryChanged(PPort* port, int32 code) override { heard.push_back({port, code}); }
        std::vector<std::pair<PPort*, int32>> heard;
    } listener;
    registry->addListener(&listener);
    Own<POutput> port(nullptr, "Port");
    port->setUserName(u"Mine");
    port->setUserName(u"Mine");
    EXPECT_TRUE(port->setUserNameAndConfirm(u"Other"));
    port->setVisible(false);
    port->setVisible(false);
    port->setVisible(true);
    registry->removeListener(&listener);
    using Heard = std::vector<std::pair<PPort*, int32>>;
    EXPECT_EQ(listener.heard, (Heard{{port, 101}, {port, 101}, {port, 102}, {port, 102}}));
    EXPECT_EQ(displayOf(port), "Other");
    EXPECT_EQ(text16(String(port->getDisplayNameText())), u"Other");
    port->setUserName(nullptr);
    EXPECT_EQ(displayOf(port), "Port");
}

TEST_F(PPortTest, StateHoldsAUserNameThatDiffersAndTheHiddenFlag)
{
    Own<POutput> port(nullptr, "Port");
    auto* state = new FAttributes;
    port->setUserName(u"Port");
    EXPECT_TRUE(port->storeState(*state));
    EXPECT_EQ(state->countEntries(), 0);
    port->setUserName(u"Named");
    port->setVisible(false);
    port->storeState(*state);
    EXPECT_EQ(text8(String(state->getString16Ptr("UserName"))), "Named");
    EXPECT_EQ(state->getInt64Value("Hidden"), 1);

    struct Listener : IPortRegistryNotification
    {
        void portRegistryChanged(PPort*, int32) override { ++count; }
        int32 count = 0;
    } listener;
    registry->addListener(&listener);
    Own<POutput> restored(nullptr, "Port");
    EXPECT_TRUE(restored->restoreState(*state));
    EXPECT_EQ(text8(restored->getUserName()), "Named");
    EXPECT_FALSE(restored->isVisible());
    auto* empty = new FAttributes;
    EXPECT_TRUE(restored->restoreState(*empty));
    EXPECT_TRUE(restored->getUserName().isEmpty());
    EXPECT_TRUE(restored->isVisible());
    EXPECT_EQ(listener.count, 0); // restoring reports nothing
    registry->removeListener(&listener);
    empty->releaseRef();
    state->releaseRef();
}

// ---------------------------------------------------------------------------
// Binary form and classes

TEST(PPort, BinaryFormHoldsTheNameAndEmptyPairsPerConnection)
{
    Own<PMultiOutput> out(nullptr, "Stored");
    Own<PInput> a(nullptr, "A");
    Own<PInput> b(nullptr, "B");
    out->connect(a);
    out->connect(b);
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        EXPECT_TRUE(out->writeBinary(archive));
        stream->writeInt32(0x12345678);
    }
    stream->seek(0, 0);
    Own<PMultiOutput> read(nullptr, "");
    {
        FNewArchive archive(stream, false);
        EXPECT_TRUE(read->readBinary(archive));
    }
    EXPECT_EQ(text8(read->getName()), "Stored");
    EXPECT_FALSE(read->isConnected());
    int32 trailer = 0;
    stream->readInt32(trailer);
    EXPECT_EQ(trailer, 0x12345678); // the pairs were passed over exactly
    stream->releaseRef();

    // A damaged count stops at the first pair that cannot be read.
    stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        FString("Damaged").writeBinary(archive);
        stream->writeInt32(0);
        stream->writeInt32(0x7FFFFFFF);
        FString().writeBinary(archive);
    }
    stream->seek(0, 0);
    {
        FNewArchive archive(stream, false);
        read->readBinary(archive);
    }
    EXPECT_EQ(text8(read->getName()), "Damaged");
    EXPECT_EQ(stream->tell(), stream->getSize());
    stream->releaseRef();
}

TEST(PPort, DirectionClassesAreMadeByNameAndCopyThemselves)
{
    struct Case
    {
        const char8* name;
        bool output;
        bool multi;
    };
    for (const Case& c : {Case{"POutput", true, false}, Case{"PMultiOutput", true, true},
                          Case{"PInput", false, false}, Case{"PMultiInput", false, true}})
    {
        SCOPED_TRACE(c.name);
        CmObject* made = FClassRegistry::instance()->createInstance(c.name);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("PPort"));
        auto* port = static_cast<PPort*>(made);
        EXPECT_EQ(port->isOutput(), c.output);
        EXPECT_EQ((port->getFlags() & PPort::kMulti) != 0, c.multi);
        CmObject* copy = port->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->className(), c.name);
        copy->releaseRef();
        made->releaseRef();
    }
    // The abstract port's record makes a plain object.
    CmObject* plain = FClassRegistry::instance()->createInstance("PPort");
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->className(), "CmObject");
    plain->releaseRef();
}

TEST(PPort, TheInterfaceAnswersThePortsOwnOperations)
{
    auto* device = new PDevice("Dev");
    Own<TestOutput> port(device, "Out", "MIDI", "system");
    void* answer = nullptr;
    ASSERT_EQ(port->queryInterface(Veltraxon::IPort::iid, &answer), Veltraxon::kResultOk);
    auto* face = static_cast<Veltraxon::IPort*>(answer);
    EXPECT_TRUE(face->isType("midi"));
    EXPECT_FALSE(face->isType(nullptr));
    EXPECT_TRUE(face->isSubType("SYSTEM"));
    EXPECT_TRUE(face->isOutput());
    EXPECT_FALSE(face->isConnected());
    EXPECT_TRUE(face->isVisible());
    EXPECT_EQ(text16(String(face->getSystemNameText())), u"Out");
    face->release();
    device->releaseRef();
}

// ---------------------------------------------------------------------------
// Delivery through the device graph

TEST(PPort, NoticesPassThroughDevicesUntilATerminalPort)
{
    DeviceHolder device("Effect");
    auto* in = new TestInput(device.get(), "In", "audio");
    auto* outA = new TestMultiOutput(device.get(), "Out A", "audio");
    auto* outB = new TestMultiOutput(device.get(), "Out B", "audio");
    device->addInputPort(in, false);
    device->addOutputPort(outA, false);
    device->addOutputPort(outB, false);
    Own<TestMultiOutput> source(nullptr, "Source", "audio");
    Own<TestInput> sinkA(nullptr, "Sink A", "audio");
    Own<TestInput> sinkB(nullptr, "Sink B", "audio");
    source->connect(in);
    outA->connect(sinkA);
    outB->connect(sinkB);

    int token = 0;
    source->propagate(&token);
    EXPECT_EQ(in->passed, (std::vector<void*>{&token}));
    EXPECT_EQ(sinkA->passed, (std::vector<void*>{&token}));
    EXPECT_EQ(sinkB->passed, (std::vector<void*>{&token}));

    in->setFlags(PPort::kTerminal);
    source->propagate(&token);
    EXPECT_EQ(in->passed.size(), 2u);
    EXPECT_EQ(sinkA->passed.size(), 1u); // stopped at the terminal port
    source->disconnectAll();
    outA->disconnectAll();
    outB->disconnectAll();
}

TEST(PPort, SendingStopsAfterTheFirstReceiverThatConsumes)
{
    Own<TestMultiOutput> out(nullptr, "Out", "midi");
    Own<TestInput> taking(nullptr, "Taking", "midi");
    Own<TestInput> consuming(nullptr, "Consuming", "midi");
    Own<TestInput> last(nullptr, "Last", "midi");
    taking->answer = 1;
    consuming->answer = PPort::kConsumed;
    out->connect(taking);
    out->connect(consuming);
    out->connect(last);
    int data = 0;
    out->send(&data);
    EXPECT_EQ(taking->received.size(), 1u);
    EXPECT_EQ(consuming->received.size(), 1u);
    EXPECT_TRUE(last->received.empty());
}
