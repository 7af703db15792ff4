/*
 * Exercises the host side of plug-in communication: a context object that creates messages and
 * answers interface queries, the attribute lists those messages carry, the connection points that
 * deliver them, and a stream wrapper. A message keeps its identifier inside its attribute list, so
 * the list's conversion and copy rules also decide what survives storing and restoring. Most
 * checks prefill an output with a marker, which separates a call that wrote a default from one
 * that left the caller's variable alone. Reference counts are checked through the values returned
 * by release or getRefCount.
 */
#include "audio/plugins/host/qebhostcontext.h"
#include "audio/plugins/interface/qebpluginhelpers.h"
#include "base/components/fmodule.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Asks the shared context for a message under the given interface and hands back both the pointer
// and, through result, the status. The pointer is cast to a message whatever interface was
// requested, so a caller asking for something else may compare it with null but not use it.
Qeb::IMessage* createMessage(const FUID& iid, tresult& result)
{
    // The non-null marker makes a refused request provable: the caller sees null only if
    // createHostObject wrote null itself.
    void* made = reinterpret_cast<void*>(0x1);
    TUID classId, interfaceId;
    // The ids are 16-byte arrays, which cannot be assigned, so they are copied byte by byte into
    // local arrays.
    std::memcpy(classId, Qeb::IMessage::iid.toTUID(), 16);
    std::memcpy(interfaceId, iid.toTUID(), 16);
    result = QebHostContext::instance().createHostObject(classId, interfaceId, &made);
    return static_cast<Qeb::IMessage*>(made);
}

TEST(QebHostContext, CreatesMessagesOnly)
{
    tresult result = kResultFalse;
    Qeb::IMessage* message = createMessage(Qeb::IMessage::iid, result);
    ASSERT_EQ(result, kResultOk);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->messageId(), nullptr);
    // The downcast reaches getAttributes, which gives the underlying container; it holds only
    // while messages made by this context use QebAttributeList.
    auto* list = static_cast<QebAttributeList*>(message->attributes());
    EXPECT_EQ(list->getAttributes().countEntries(), 0);
    // A count of zero shows that the caller held the sole reference to the new message.
    EXPECT_EQ(message->release(), 0u);

    // The wrong interface: -1 and nothing left alive (the sanitizer sees a leak).
    Qeb::IMessage* none = createMessage(IEditController::iid, result);
    EXPECT_EQ(result, kNoInterface);
    EXPECT_EQ(none, nullptr);

    // An unknown class is refused differently from an unknown interface: the result is
    // kResultFalse and the output pointer keeps its old value instead of becoming null.
    void* untouched = reinterpret_cast<void*>(0x1);
    TUID other, iid;
    std::memcpy(other, IComponent::iid.toTUID(), 16);
    std::memcpy(iid, Qeb::IMessage::iid.toTUID(), 16);
    EXPECT_EQ(QebHostContext::instance().createHostObject(other, iid, &untouched), kResultFalse);
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1));
}

// Stands in for a context that was installed earlier. It answers the root interface alone and
// counts the queries. Its reference counts are constant, so it can live on the stack and is not
// deleted by a release.
class Previous final : public FUnknown
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Counted before the id is compared, so refused queries show up in the total as well.
        ++asked;
        if (sameIid(iid, kFUnknownIid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int asked = 0;
};

TEST(QebHostContext, AsksThePreviousContextFirst)
{
    // A local context keeps the shared instance free of the stub, which dies at the end of this
    // test.
    QebHostContext context;
    Previous previous;
    context.setPrevious(&previous);
    void* answer = nullptr;
    EXPECT_EQ(context.queryInterface(kFUnknownIid.toTUID(), &answer), kResultOk);
    EXPECT_EQ(answer, &previous);
    // The previous context refuses this one, so the query falls through to the context itself.
    // That makes two queries asked of the stub: the root interface and this one.
    EXPECT_EQ(context.queryInterface(IHostApplication::iid.toTUID(), &answer), kResultOk);
    EXPECT_EQ(answer, static_cast<IHostApplication*>(&context));
    EXPECT_EQ(previous.asked, 2);
    // Neither side knows this interface, and the pointer left over from the last query must be
    // overwritten with null.
    EXPECT_EQ(context.queryInterface(IComponent::iid.toTUID(), &answer), kNoInterface);
    EXPECT_EQ(answer, nullptr);
    // Without a previous context the root interface is not answered.
    context.setPrevious(nullptr);
    // The root interface came from the previous context before; once that is gone the same query
    // fails. Clearing it also matters for lifetime, because previous is declared after context and
    // is destroyed first.
    EXPECT_EQ(context.queryInterface(kFUnknownIid.toTUID(), &answer), kNoInterface);
    EXPECT_EQ(context.addRef(), 1u);
    EXPECT_EQ(context.release(), 1u);
}

TEST(QebHostContext, StartUpInstallsItAsTheGlobalContext)
{
    // The start-up functions have to run before the global context is read.
    FPreInitializer::runAll();
    EXPECT_EQ(FModule::getHostContext(), static_cast<FUnknown*>(&QebHostContext::instance()));
    // The buffer starts zeroed, so a non-zero first unit proves that hostName wrote a name.
    String128 name{};
    EXPECT_EQ(QebHostContext::instance().hostName(name), kResultOk);
    EXPECT_NE(name[0], 0);
    // A plug-in initialised with it makes messages through it.
    auto* plugin = new AudioEffect;
    plugin->initialize(FModule::getHostContext());
    Qeb::IMessage* message = plugin->allocateMessage();
    ASSERT_NE(message, nullptr);
    message->release();
    plugin->terminate();
    plugin->release();
}

TEST(QebAttributeList, ValuesByKind)
{
    QebAttributeList list;
    // Written straight to the container because putText takes wide text; reading it back through
    // getText therefore has to widen the narrow string.
    list.getAttributes().setString("narrow", "abcdefgh");
    EXPECT_EQ(list.putInt64("int", 42), kResultOk);
    EXPECT_EQ(list.putDouble("float", 2.5), kResultOk);
    EXPECT_EQ(list.putText("wide", u"wide text"), kResultOk);
    const uint8 bytes[3] = {1, 2, 3};
    EXPECT_EQ(list.putBlock("block", bytes, 3), kResultOk);

    // Sizes passed to getText are in bytes, not units: sizeof(text) is 64 for these 32 units.
    char16 text[32];
    EXPECT_EQ(list.getText("narrow", text, sizeof(text)), kResultOk);
    EXPECT_EQ(std::u16string(text), u"abcdefgh");
    EXPECT_EQ(list.getText("wide", text, sizeof(text)), kResultOk);
    EXPECT_EQ(std::u16string(text), u"wide text");
    // A value of another kind, like a missing key, counts as success and yields an empty string.
    EXPECT_EQ(list.getText("int", text, sizeof(text)), kResultOk);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(list.getText("missing", text, sizeof(text)), kResultOk);
    EXPECT_EQ(text[0], 0);
    // 10 bytes: four units and the terminator.
    char16 small[8];
    std::fill(std::begin(small), std::end(small), char16(0x7777));
    EXPECT_EQ(list.getText("narrow", small, 10), kResultOk);
    EXPECT_EQ(std::u16string(small), u"abcd");
    // Ten bytes are five units, so the terminator lands at index 4 and index 5 is the first one
    // that must keep the fill pattern.
    EXPECT_EQ(small[5], 0x7777);
    EXPECT_EQ(list.getText("narrow", nullptr, 10), kResultFalse);
    EXPECT_EQ(list.getText("narrow", small, 0), kResultFalse);

    // Numbers are not converted between kinds. Reading the stored 2.5 as an integer succeeds but
    // gives 0, not 2, and the starting value 7 shows that the 0 was really written.
    int64 number = 7;
    EXPECT_EQ(list.getInt64("float", number), kResultOk);
    EXPECT_EQ(number, 0);
    double real = 7.0;
    EXPECT_EQ(list.getDouble("int", real), kResultOk);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(list.getInt64("int", number), kResultOk);
    EXPECT_EQ(number, 42);

    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(list.getBlock("block", data, size), kResultOk);
    ASSERT_EQ(size, 3u);
    // The list hands out its own copy of the bytes, so the caller's array need not outlive it.
    EXPECT_NE(data, static_cast<const void*>(bytes));
    EXPECT_EQ(static_cast<const uint8*>(data)[2], 3);
    // Blocks differ from numbers and text here: a missing key is reported as a failure.
    EXPECT_EQ(list.getBlock("missing", data, size), kResultFalse);
}

TEST(QebAttributeList, CopiesEverythingButObjects)
{
    FAttributes source;
    source.setInt("int", 5);
    // One half is exact in binary floating point, so the copied value can be compared for
    // equality.
    source.setFloat("float", 0.5);
    source.setString("narrow", "abc");
    source.setWideString("wide", u"xyz");
    const uint8 bytes[2] = {9, 8};
    source.setBinary("block", bytes, 2);
    auto* object = new QebMessage;
    source.setObject("object", object, 1);

    QebAttributeList list;
    list.copyFrom(source);
    int64 number = 0;
    EXPECT_EQ(list.getInt64("int", number), kResultOk);
    EXPECT_EQ(number, 5);
    double real = 0.0;
    EXPECT_EQ(list.getDouble("float", real), kResultOk);
    EXPECT_EQ(real, 0.5);
    char16 text[8];
    list.getText("narrow", text, sizeof(text));
    EXPECT_EQ(std::u16string(text), u"abc");
    list.getText("wide", text, sizeof(text));
    EXPECT_EQ(std::u16string(text), u"xyz");
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(list.getBlock("block", data, size), kResultOk);
    EXPECT_EQ(size, 2u);
    EXPECT_FALSE(list.getAttributes().hasAttribute("object"));
}

// The identifier is an ordinary attribute under kIdKey, so it can be read as text and is written
// to the stream along with the other values.
TEST(QebMessage, IdentifierTravelsWithTheAttributes)
{
    auto* message = new QebMessage("Hello");
    EXPECT_STREQ(message->messageId(), "Hello");
    message->attributes()->putInt64("count", 3);
    char16 text[16];
    message->attributes()->getText(QebMessage::kIdKey, text, sizeof(text));
    EXPECT_EQ(std::u16string(text), u"Hello");

    auto* stream = new FMemoryStream;
    ASSERT_TRUE(message->storeTo(stream));
    // Storing leaves the position behind the written data, so the stream must be rewound before it
    // is read.
    stream->seek(0, 0, nullptr);
    auto* restored = new QebMessage;
    ASSERT_TRUE(restored->restoreFrom(stream));
    EXPECT_STREQ(restored->messageId(), "Hello");
    int64 count = 0;
    EXPECT_EQ(restored->attributes()->getInt64("count", count), kResultOk);
    EXPECT_EQ(count, 3);
    restored->release();
    stream->releaseRef();
    message->release();

    // An empty identifier reads back as null, the same as a message made without one.
    auto* empty = new QebMessage("");
    EXPECT_EQ(empty->messageId(), nullptr);
    empty->release();
}

// A peer that counts deliveries, so a test can tell how often one message reached it.
class Listener : public QebConnectionPoint
{
public:
    tresult notify(Qeb::IMessage*) override
    {
        ++delivered;
        return kResultOk;
    }
    using CmObject::notify;
    int delivered = 0;
};

TEST(QebMulticastPoint, PeersInTheOrderConnected)
{
    auto* point = new QebMulticastPoint;
    auto* peer = new Listener;
    auto* stranger = new Listener;
    auto* message = new QebMessage("x");
    EXPECT_EQ(point->deliver(message), kResultOk); // no peers

    EXPECT_EQ(point->connectPeer(peer), kResultOk);
    // Connecting the same peer twice makes two entries with a reference each: 1 from creation plus
    // 2 gives 3, and one message arrives twice.
    EXPECT_EQ(point->connectPeer(peer), kResultOk);
    EXPECT_EQ(peer->getRefCount(), 3);
    point->deliver(message);
    EXPECT_EQ(peer->delivered, 2);

    // Disconnecting a peer that was not connected succeeds and changes neither the list nor its
    // reference count.
    EXPECT_EQ(point->disconnectPeer(stranger), kResultOk);
    EXPECT_EQ(stranger->getRefCount(), 1);
    EXPECT_EQ(point->countPeers(), 2);
    // A disconnect takes out one entry, not both, so the count goes 2, 1, 0 and the peer ends with
    // its creation reference.
    point->disconnectPeer(peer);
    EXPECT_EQ(point->countPeers(), 1);
    point->disconnectPeer(peer);
    EXPECT_EQ(point->countPeers(), 0);
    EXPECT_EQ(peer->getRefCount(), 1);

    // The plain point refuses everything.
    QebConnectionPoint plain;
    EXPECT_EQ(plain.connectPeer(peer), kResultFalse);
    EXPECT_EQ(plain.deliver(message), kResultFalse);

    message->release();
    stranger->release();
    peer->release();
    point->release();
}

TEST(QebStream, PassesThroughAndNamesItsSource)
{
    auto* memory = new FMemoryStream;
    auto* stream = new QebStream(memory, nullptr, nullptr);
    int32 written = 0;
    EXPECT_EQ(stream->write("abc", 3, &written), kResultOk);
    EXPECT_EQ(written, 3);
    int64 position = 0;
    EXPECT_EQ(stream->tell(&position), kResultOk);
    EXPECT_EQ(position, 3);
    String128 name;
    // The marker shows that a stream without a path refuses and leaves the name buffer untouched.
    name[0] = u'?';
    EXPECT_EQ(stream->sourceName(name), kResultFalse);
    EXPECT_EQ(name[0], u'?');
    EXPECT_EQ(stream->streamAttributes(), nullptr);
    void* attributes = nullptr;
    // The interface is available even though there is no attribute list behind it; a successful
    // query adds a reference that has to be released.
    EXPECT_EQ(stream->queryInterface(IStreamAttributes::iid.toTUID(), &attributes), kResultOk);
    static_cast<IStreamAttributes*>(attributes)->release();
    stream->release();

    // A path names the source; the name is cut at 128 units.
    auto* path = new FPath;
    path->setName(std::u16string(200, u'n').c_str());
    // The memory stream is wrapped a second time, so releasing the first wrapper must have left it
    // alive.
    stream = new QebStream(memory, path, nullptr);
    EXPECT_EQ(stream->sourceName(name), kResultOk);
    // Of the 200 units 127 remain, because the last of the 128 places holds the terminator.
    EXPECT_EQ(std::u16string(name), std::u16string(127, u'n'));
    stream->release();
    path->release();
    memory->releaseRef();
}

} // namespace
