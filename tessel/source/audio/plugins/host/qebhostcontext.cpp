/*
 * Gives plug-ins the host-side objects they talk to, and registers two of them while static
 * objects are being constructed: the global context and the factory for messages. A plug-in
 * queries the context, asks it for a message, fills the message's attribute list and sends it
 * through a connection point, which may pass it on to several peers. A message keeps its
 * identifier in that same list, so storing and restoring the list carries both. The state stream
 * forwards byte access to the stream it wraps and adds a source name. Apart from the context,
 * these objects are reference counted, and a successful query for one of their own interfaces
 * hands the caller a reference.
 */
#include "audio/plugins/host/qebhostcontext.h"

#include "base/components/fapplicationhooks.h"
#include "base/components/fmodule.h"
#include "base/files/fpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/strings/vstring.h"
#include "base/values/fattributevalue.h"
#include "storage/xml/fxmlarchive.h"

#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Copies into a 128-unit buffer, cut and terminated.
void copyName(String128 name, const char16* text)
{
    // The bound of 127 keeps the last of the 128 units for the terminator: a text of 200 units is
    // cut to 127 and the zero lands in name[127]. A null text gives an empty name.
    int32 i = 0;
    for (; text && text[i] && i < 127; ++i)
        name[i] = text[i];
    name[i] = 0;
}

tresult answer(FUnknown* self, void** obj)
{
    // The reference taken here belongs to the caller, who has to release it. Callers pass a
    // pointer already cast to the requested interface, because with several bases the address
    // depends on the cast.
    self->addRef();
    *obj = self;
    return kResultOk;
}

FUnknown* newMessage()
{
    return static_cast<Qeb::IMessage*>(new QebMessage);
}

void installHostContext()
{
    QebHostContext::instance().install();
}

void registerMessageClass()
{
    FHostClasses::registerClass(Qeb::IMessage::iid.toTUID(), &newMessage);
}

FPreInitializer gHostContextRecord(&installHostContext, "QebHostContext", 0);
// The comma expression exists for its side effect: the registrar is added during static
// initialisation, and the constant merely gives the call a place to run.
const bool gMessageRegistrar = (FHostClasses::addRegistrar(&registerMessageClass), true);

} // namespace

// ----- QebHostContext -----

QebHostContext& QebHostContext::instance()
{
    // Never destroyed: plug-ins may hold it to the end.
    static QebHostContext* context = new QebHostContext;
    return *context;
}

void QebHostContext::install()
{
    FUnknown* current = FModule::getHostContext();
    // Installing twice must not make this object its own predecessor, or queryInterface would call
    // itself without end.
    if (current == this) return;
    previous = current;
    FModule::setHostContext(this);
}

tresult QebHostContext::queryInterface(const TUID iid, void** obj)
{
    // The earlier context is asked first, so its answer wins even for IHostApplication; this
    // object answers only what that one refuses.
    if (previous && previous->queryInterface(iid, obj) == kResultOk) return kResultOk;
    if (sameIid(iid, IHostApplication::iid))
    {
        *obj = static_cast<IHostApplication*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult QebHostContext::hostName(String128 name)
{
    String text;
    FApplicationHooks* hooks = FApplicationHooks::current();
    // The fallback covers three cases: no hooks, hooks that refuse, and hooks that answer with an
    // empty name.
    if (!hooks || !hooks->getApplicationName(text) || text.isEmpty()) text = String(u"Quivra");
    copyName(name, text.text16());
    return kResultOk;
}

tresult QebHostContext::createHostObject(const TUID classId, const TUID iid, void** obj)
{
    // Messages are the one class made here. For any other class the result is kResultFalse and
    // *obj is left untouched.
    if (!sameIid(classId, Qeb::IMessage::iid)) return kResultFalse;
    auto* message = new QebMessage;
    const tresult result = message->queryInterface(iid, obj);
    // Drops the creation reference. After a successful query the caller's reference keeps the
    // message alive; after a failed one this release frees it.
    message->release();
    return result;
}

// ----- QebAttributeList -----

tresult QebAttributeList::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IAttributeList::iid)) return answer(static_cast<IAttributeList*>(this), obj);
    return CmObject::queryInterface(iid, obj);
}

tresult QebAttributeList::putInt64(const char8* id, int64 value)
{
    return list.setInt(id, value) ? kResultOk : kResultFalse;
}

tresult QebAttributeList::getInt64(const char8* id, int64& value)
{
    FStringIDAttribute* entry = list.findEntry(id);
    // The result reports whether the key exists, not whether the kind fits: a text entry read as
    // an integer gives 0 with kResultOk.
    value = entry && entry->getKind() == FAttributeValue::kInteger ? entry->getInt() : 0;
    return entry ? kResultOk : kResultFalse;
}

tresult QebAttributeList::putDouble(const char8* id, double value)
{
    return list.setFloat(id, value) ? kResultOk : kResultFalse;
}

tresult QebAttributeList::getDouble(const char8* id, double& value)
{
    FStringIDAttribute* entry = list.findEntry(id);
    // No conversion between number kinds: an entry stored by putInt64 reads as 0.0 here, still
    // with kResultOk.
    value = entry && entry->getKind() == FAttributeValue::kFloat ? entry->getFloat() : 0.0;
    return entry ? kResultOk : kResultFalse;
}

tresult QebAttributeList::putText(const char8* id, const char16* text)
{
    return list.setWideString(id, text ? text : u"") ? kResultOk : kResultFalse;
}

tresult QebAttributeList::getText(const char8* id, char16* buffer, uint32 sizeInBytes)
{
    if (!buffer || sizeInBytes == 0) return kResultFalse;
    // The size counts bytes, two to a unit: 10 bytes make 5 units, so at most 4 characters and the
    // terminator. A size of 1 makes 0 units and is refused, as not even the terminator fits.
    const uint32 units = sizeInBytes / 2;
    if (units == 0) return kResultFalse;
    FStringIDAttribute* entry = list.findEntry(id);
    uint32 i = 0;
    if (entry && entry->getKind() == FAttributeValue::kText)
    {
        if (entry->isWideText())
        {
            const char16* text = entry->getString();
            for (; text && text[i] && i + 1 < units; ++i)
                buffer[i] = text[i];
        }
        else
        {
            // Widened byte by byte: the keys and texts plug-ins exchange are ASCII.
            const char8* text = entry->getString8();
            for (; text && text[i] && i + 1 < units; ++i)
                buffer[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
        }
    }
    // Reached with i still 0 when the key is missing or holds no text, so the caller then gets an
    // empty string and kResultOk, unlike the number getters, which refuse a missing key.
    buffer[i] = 0;
    return kResultOk;
}

tresult QebAttributeList::putBlock(const char8* id, const void* data, uint32 size)
{
    return list.setBinary(id, data, size, true) ? kResultOk : kResultFalse;
}

tresult QebAttributeList::getBlock(const char8* id, const void*& data, uint32& size)
{
    data = list.getBinaryPtr(id);
    size = list.getBinarySize(id);
    // A block of size 0 counts as absent. No bytes are copied here; the caller gets the pointer
    // the list returned.
    return data && size ? kResultOk : kResultFalse;
}

void QebAttributeList::copyFrom(FAttributes& source)
{
    // Merges into the list without clearing it: keys that the source lacks keep their present
    // values.
    for (int32 i = 0; i < source.countEntries(); ++i)
    {
        FStringIDAttribute* entry = source.entryAt(i);
        if (!entry || entry->getKey().isEmpty()) continue;
        if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
        // Must stay a named local: `key` points into its storage and is used until the end of the
        // iteration.
        const String key8(entry->getKey());
        const char8* key = key8.text8();
        switch (entry->getKind())
        {
        case FAttributeValue::kInteger:
            list.setInt(key, entry->getInt());
            break;
        case FAttributeValue::kFloat:
            list.setFloat(key, entry->getFloat());
            break;
        case FAttributeValue::kText:
            // Each text keeps its width, which matters to messageId, since that reads the
            // identifier as 8-bit text.
            if (entry->isWideText())
                list.setWideString(key, entry->getString());
            else
                list.setString(key, entry->getString8());
            break;
        default:
            // The remaining kinds are looked up as binary data by key; an entry that yields no
            // bytes is skipped.
            if (const void* bytes = source.getBinaryPtr(key))
                list.setBinary(key, bytes, source.getBinarySize(key), true);
            break;
        }
    }
}

// ----- QebMessage -----

QebMessage::QebMessage(const char8* id)
{
    if (id && *id) setMessageId(id);
}

tresult QebMessage::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, Qeb::IMessage::iid)) return answer(static_cast<Qeb::IMessage*>(this), obj);
    return CmObject::queryInterface(iid, obj);
}

const char8* QebMessage::messageId()
{
    FStringIDAttribute* entry = list.getAttributes().findEntry(kIdKey);
    // Null when no identifier was set or the entry is not text. The pointer is the entry's own
    // text rather than a copy made for the caller.
    return entry && entry->getKind() == FAttributeValue::kText ? entry->getString8() : nullptr;
}

void QebMessage::setMessageId(const char8* id)
{
    // A null identifier is stored as empty text, so the entry exists afterwards, whereas the
    // constructor adds none for a null or empty one.
    list.getAttributes().setString(kIdKey, id ? id : "", true);
}

bool QebMessage::storeTo(FStream* stream)
{
    if (!stream) return false;
    FAttributes document;
    // The list goes in as a sub-object under the same name that writeDocument gets; restoreFrom
    // looks up both, so the names have to change together.
    document.setObject("QebMessage", &list.getAttributes(), 0);
    FXmlArchive archive(stream, true);
    return archive.writeDocument("QebMessage", document);
}

bool QebMessage::restoreFrom(FStream* stream)
{
    if (!stream) return false;
    FAttributes document;
    FXmlArchive archive(stream, false);
    if (!archive.readAttributes("QebMessage", document)) return false;
    FAttributes* stored = document.getSubAttributes("QebMessage");
    if (!stored) return false;
    // Copied because `stored` belongs to the local document and ends with it. The failure returns
    // above leave the message unchanged; on success the stored entries are merged into those
    // already there.
    list.copyFrom(*stored);
    return true;
}

// ----- QebStream -----

QebStream::QebStream(IBStream* stream, CmObject* nameSource, IAttributeList* attributes)
    : stream(stream), nameSource(nameSource), attributes(attributes)
{
    if (stream) stream->addRef();
    if (nameSource) nameSource->addRef();
    if (attributes) attributes->addRef();
}

QebStream::~QebStream()
{
    if (attributes) attributes->release();
    if (nameSource) nameSource->release();
    if (stream) stream->release();
}

tresult QebStream::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, kBStreamIid)) return answer(static_cast<IBStream*>(this), obj);
    if (sameIid(iid, IStreamAttributes::iid)) return answer(static_cast<IStreamAttributes*>(this), obj);
    return CmObject::queryInterface(iid, obj);
}

tresult QebStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Without a wrapped stream the call fails and the count is not written, so callers must check
    // the result first. The other three byte operations follow the same pattern.
    return stream ? stream->read(buffer, numBytes, numBytesRead) : kResultFalse;
}

tresult QebStream::write(const void* buffer, int32 numBytes, int32* numBytesWritten)
{
    return stream ? stream->write(buffer, numBytes, numBytesWritten) : kResultFalse;
}

tresult QebStream::seek(int64 pos, int32 mode, int64* result)
{
    return stream ? stream->seek(pos, mode, result) : kResultFalse;
}

tresult QebStream::tell(int64* pos)
{
    return stream ? stream->tell(pos) : kResultFalse;
}

tresult QebStream::sourceName(String128 name)
{
    // The class check guards the static_cast: a name source of another class is held and released
    // like a path but supplies no name.
    auto* path = nameSource && nameSource->isA("FPath") ? static_cast<FPath*>(nameSource) : nullptr;
    if (!path || path->getName().isEmpty()) return kResultFalse;
    copyName(name, path->getName().text16());
    return kResultOk;
}

// ----- Connection points -----

tresult QebConnectionPoint::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IConnectionPoint::iid)) return answer(static_cast<IConnectionPoint*>(this), obj);
    return CmObject::queryInterface(iid, obj);
}

QebMulticastPoint::~QebMulticastPoint()
{
    // The list holds bare pointers, so the reference taken by each connect is given back here
    // before the nodes go.
    for (auto* node = peers.getHead(); node; node = node->next)
        node->value->release();
    peers.removeAll();
}

tresult QebMulticastPoint::connect(IConnectionPoint* peer)
{
    if (!peer) return kInvalidArgument;
    peer->addRef();
    peers.add(peer);
    return kResultOk;
}

tresult QebMulticastPoint::disconnect(IConnectionPoint* peer)
{
    // Releases only if the list really held the peer, so disconnecting a stranger costs it no
    // reference. The answer is kResultOk either way.
    if (peer && peers.remove(peer)) peer->release();
    return kResultOk;
}

tresult QebMulticastPoint::notify(Qeb::IMessage* message)
{
    // Each peer's own result is dropped: one that refuses the message does not stop the rest, and
    // with no peers the answer is still kResultOk.
    for (auto* node = peers.getHead(); node; node = node->next)
        node->value->notify(message);
    return kResultOk;
}
