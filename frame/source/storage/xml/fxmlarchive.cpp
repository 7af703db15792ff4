/*
 * Writes objects and attribute lists as an XML document, reads them back, and keeps settings files
 * in that form. A write shares one WriteState: an object's content is written once under its
 * identifier, other mentions carry the identifier alone, and root objects or objects nested too
 * deep wait in a queue that is written after the main part. Reading hands the stream to
 * FXmlArchiveParser, which fills the root lists or a given list, and resolves references at the
 * end. Saving writes a `_new` file between a begin and an end call, and the end call moves it over
 * the target only when everything succeeded.
 */
#include "storage/xml/fxmlarchive.h"

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fxmlobject.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/memory/buffer.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlarchiveparser.h"
#include "storage/xml/fxmlentities.h"

#include <charconv>
#include <cstring>
#include <deque>
#include <unordered_map>

#include <unistd.h>

namespace
{
constexpr int32 kLineBufferSize = 1024;
} // namespace

// Objects written in this document by identifier, and the objects waiting to
// be written after the main part. Both hold a reference on their objects until
// the write ends, so that no object is freed during the write and its address
// handed to another object, which would then pass for the first. Every line is
// built in the one line buffer: a line is complete before the writer descends
// into nested content, and each new line starts the buffer afresh.
struct FXmlArchive::WriteState
{
    WriteState() = default;
    WriteState(const WriteState&) = delete;
    WriteState& operator=(const WriteState&) = delete;
    ~WriteState()
    {
        for (auto& entry : written)
            entry.second->releaseRef();
        // Objects are left here only when a write broke off; `writeQueued` releases those it takes
        // out.
        for (CmObject* object : queue)
            object->releaseRef();
    }

    bool isWritten(uint64 identifier) const { return written.count(identifier) != 0; }
    void markWritten(uint64 identifier, CmObject* object)
    {
        // Only the first mark of an identifier inserts an entry and takes a reference, which
        // matches the single release per entry in the destructor.
        if (written.emplace(identifier, object).second) object->retain();
    }
    void enqueue(CmObject* object)
    {
        // This reference is separate from the one `markWritten` holds, so an object released after
        // leaving the queue stays alive until the write ends.
        object->retain();
        queue.push_back(object);
    }

    std::unordered_map<uint64, CmObject*> written;
    std::deque<CmObject*> queue;
    Veltraxon::Buffer line{kLineBufferSize};
};

namespace
{

constexpr const char8* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// A root value as a framework object: the object itself, or the one behind an
// interface value; null for anything else.
CmObject* objectOfEntry(FStringIDAttribute* entry)
{
    if (!entry) return nullptr;
    if (entry->getKind() == FAttributeValue::kObject) return entry->getObject();
    if (entry->getKind() == FAttributeValue::kInterface)
        return CmObject::castFromUnknown(entry->getUnknown(), "CmObject");
    return nullptr;
}

// A reference with a target stands for its target.
CmObject* xmlStandIn(CmObject* object)
{
    // A reference without a target is handed back as it is. Callers therefore test for
    // FXmlReference once more and write just the identifier of such an object.
    if (object && object->isTypeOf("FXmlReference"))
    {
        FXmlInstance* target = static_cast<FXmlReference*>(object)->getTarget();
        if (target) return target;
    }
    return object;
}

uint64 xmlIdentifierOf(CmObject* object)
{
    // An FXmlObject answers with the identifier it carries, so a document that was read and is
    // written again keeps its identifiers; any other object gets one from `identifierOf`.
    if (object->isA("FXmlObject")) return static_cast<FXmlObject*>(object)->getIdentifier();
    return FXmlObject::identifierOf(object);
}

// The name archives write for the object's class: the persistent name of its
// own class record, or its class name when its class has no record of its own.
const char8* xmlArchiveName(CmObject* object)
{
    const FClass* record = object->classInfo();
    if (record && std::strcmp(record->getName(), object->className()) == 0)
        return record->getPersistentName();
    return object->className();
}

void indent(Veltraxon::Buffer& line, int32 depth)
{
    for (int32 i = 0; i < depth; ++i)
        line.put("   ", 3);
}

void putText(Veltraxon::Buffer& line, const char8* text)
{
    line.put(text, static_cast<uint32>(std::strlen(text)));
}

// Numbers are written the same in every locale.
void putInt(Veltraxon::Buffer& line, int64 value)
{
    // The longest int64, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code needs no test.
    char8 digits[32];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    line.put(digits, static_cast<uint32>(result.ptr - digits));
}

void putUInt(Veltraxon::Buffer& line, uint64 value)
{
    // The bits are written as a signed number: an identifier of 2^63 or above comes out negative,
    // and the largest uint64 as -1.
    putInt(line, static_cast<int64>(value));
}

void putFloat(Veltraxon::Buffer& line, double value)
{
    // As "%.50g" in the C locale.
    char8 digits[128];
    // 50 significant digits are more than the 17 a double needs to be read back exactly. Trailing
    // zeros are dropped, so 0.5 is written as 0.5 and 3.0 as 3.
    const auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 50);
    line.put(digits, static_cast<uint32>(result.ptr - digits));
}

// ` name="escaped key"`
void putKey(Veltraxon::Buffer& line, const char8* attribute, const char8* key)
{
    line.putByte(' ');
    putText(line, attribute);
    putText(line, "=\"");
    appendXmlEscaped(line, key ? key : "");
    line.putByte('"');
}

// Unlike `putKey` this writes the text as it stands, so it suits only values without characters
// that XML wants escaped, such as the fixed type names of lists.
void putPlain(Veltraxon::Buffer& line, const char8* attribute, const char8* text)
{
    line.putByte(' ');
    putText(line, attribute);
    putText(line, "=\"");
    putText(line, text);
    line.putByte('"');
}

void putIdentifier(Veltraxon::Buffer& line, uint64 identifier)
{
    putText(line, " ID=\"");
    putUInt(line, identifier);
    line.putByte('"');
}

void startLine(Veltraxon::Buffer& line, int32 depth)
{
    line.setFillSize(0);
    indent(line, depth);
}

// The head every single value shares: `<kind name="key" value="`.
void startValueElement(Veltraxon::Buffer& line, int32 depth, const char8* tag, const char8* key)
{
    // The element is left open inside the value's quotes: the caller adds the value and then
    // closes both with `"/>`.
    startLine(line, depth);
    putText(line, tag);
    putKey(line, "name", key);
    putText(line, " value=\"");
}

void putEndTag(Veltraxon::Buffer& line, int32 depth, const char8* name)
{
    startLine(line, depth);
    putText(line, "</");
    putText(line, name);
    line.putByte('>');
}

FNFileSystem* fileSystem()
{
    return FNFileSystem::instance();
}

// The settings file's path in a location folder, with the XML file type.
FNPath* settingsPath(int32 location, const Veltraxon::ConstString& fileName, bool create = false)
{
    // The new path's reference goes to the caller, who has to release it.
    auto* path = new FNPath(fileName.text16(), location, FPath::kFile, nullptr, create);
    path->setFileType(FXmlArchive::getFileType());
    return path;
}

// Saving, removing and the existence test work in the user's folder alone; the application's
// folder is only read from, as a fallback.
constexpr int32 kUserSettingsFolder = FNPath::kSettingsFolder;
constexpr int32 kApplicationFolder = FNPath::kAppContentsFolder;

} // namespace

// ---------------------------------------------------------------------------

FAttributeArchiveBase::~FAttributeArchiveBase()
{
    if (rootObjects) rootObjects->releaseRef();
    if (inlineRoots) inlineRoots->releaseRef();
}

FAttributes& FAttributeArchiveBase::getRootObjects()
{
    // Made on first use. The writing code tests the bare pointer instead of calling this, so a
    // document without such roots creates no list.
    if (!rootObjects) rootObjects = new FAttributes;
    return *rootObjects;
}

FAttributes& FAttributeArchiveBase::getInlineRoots()
{
    if (!inlineRoots) inlineRoots = new FAttributes;
    return *inlineRoots;
}

// The direction is the caller's choice of operations; the archive needs no record of it.
FXmlArchive::FXmlArchive(FStream* stream, bool) : stream(stream) {}

FXmlArchive::~FXmlArchive() = default;

const FFileType& FXmlArchive::getFileType()
{
    // Built once, on the first call, so the translated name is the one valid at that moment.
    static const FFileType type(UTranslatedString(u"Veltraxon XML File").getText(), u"TEXT", u"xml", u"xml");
    return type;
}

bool FXmlArchive::addRoot(const char8* key, CmObject* object)
{
    getRootObjects().setObject(key, object, 0);
    return true;
}

// An inline root's attributes are written right inside its `<root>` element, without class or
// identifier. Nothing in the document says what to create, so the reader must bring an existing
// object to `restoreInlineRoot`.
bool FXmlArchive::addInlineRoot(const char8* key, CmObject* object)
{
    getInlineRoots().setObject(key, object, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

bool FXmlArchive::writeLine(Veltraxon::Buffer& line)
{
    // The line end is a single carriage return. It joins the buffer first, so that the whole line
    // goes out in one transfer, and a short transfer counts as a failure.
    if (!line.putByte('\r')) return false;
    const int64 size = line.getFillSize();
    return stream && stream->writeRaw(line.getData(), size) == size;
}

// The name is put into the tags unescaped, so anything that could not stand there is refused
// before the first byte is written. Only ASCII passes: `a1.b` and `_x-2` are accepted, while `1a`,
// `-x` and an empty name are not.
bool FXmlArchive::isRootElementName(const char8* name)
{
    if (!name || !*name) return false;
    auto letter = [](char8 c)
    { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };
    if (!letter(name[0])) return false;
    for (const char8* c = name + 1; *c; ++c)
        if (!letter(*c) && !(*c >= '0' && *c <= '9') && *c != '.' && *c != '-') return false;
    return true;
}

bool FXmlArchive::write(const char8* rootElement)
{
    if (!stream || !isRootElementName(rootElement)) return false;
    WriteState state;
    Veltraxon::Buffer& line = state.line;

    startLine(line, 0);
    putText(line, kDeclaration);
    if (!writeLine(line)) return false;
    startLine(line, 0);
    line.putByte('<');
    putText(line, rootElement);
    line.putByte('>');
    if (!writeLine(line)) return false;
    startLine(line, 1);
    putText(line, "<rootObjects>");
    if (!writeLine(line)) return false;

    if (rootObjects)
        for (int32 i = 0; i < rootObjects->countEntries(); ++i)
        {
            FStringIDAttribute* entry = rootObjects->entryAt(i);
            CmObject* object = xmlStandIn(objectOfEntry(entry));
            // An entry that holds no object ends the write with false. The lines before it are
            // already in the stream, so after a failure the output is incomplete.
            if (!object) return false;
            const uint64 identifier = xmlIdentifierOf(object);
            startLine(line, 2);
            putText(line, "<root");
            putKey(line, "name", entry->getKey().text8());
            putIdentifier(line, identifier);
            putText(line, "/>");
            if (!writeLine(line)) return false;
            // A reference that was never resolved has nothing to write but its identifier.
            if (!state.isWritten(identifier) && !object->isTypeOf("FXmlReference"))
            {
                // Marked now although the content follows later from the queue. An inline root
                // that mentions the object then writes only its identifier, and an object listed
                // under two keys gets two `<root>` lines but one content.
                state.markWritten(identifier, object);
                state.enqueue(object);
            }
        }

    if (inlineRoots)
        for (int32 i = 0; i < inlineRoots->countEntries(); ++i)
        {
            FStringIDAttribute* entry = inlineRoots->entryAt(i);
            CmObject* object = objectOfEntry(entry);
            if (!object) return false;
            startLine(line, 2);
            putText(line, "<root");
            putKey(line, "name", entry->getKey().text8());
            line.putByte('>');
            if (!writeLine(line)) return false;
            auto* stored = new FAttributes;
            // The list only carries the attributes from the object to the writer and is released
            // on both outcomes. Objects found in it are written in place, or queued when too deep.
            const bool ok = object->storeAttributes(*stored) && writeEntries(*stored, state, 3);
            stored->releaseRef();
            if (!ok) return false;
            putEndTag(line, 2, "root");
            if (!writeLine(line)) return false;
        }

    putEndTag(line, 1, "rootObjects");
    if (!writeLine(line)) return false;
    // Comes after the root lists because inline roots may have added objects to the queue, and
    // before the end tag because the queued objects belong inside the root element.
    if (!writeQueued(state)) return false;
    putEndTag(line, 0, rootElement);
    return writeLine(line);
}

// The plain form for one list: its entries stand directly under the root element, without a
// `<rootObjects>` part. `readAttributes` is the matching reader.
bool FXmlArchive::writeDocument(const char8* rootElement, FAttributes& list)
{
    if (!stream || !isRootElementName(rootElement)) return false;
    WriteState state;
    Veltraxon::Buffer& line = state.line;

    startLine(line, 0);
    putText(line, kDeclaration);
    if (!writeLine(line)) return false;
    startLine(line, 0);
    line.putByte('<');
    putText(line, rootElement);
    line.putByte('>');
    if (!writeLine(line)) return false;
    if (!writeEntries(list, state, 1)) return false;
    if (!writeQueued(state)) return false;
    putEndTag(line, 0, rootElement);
    return writeLine(line);
}

bool FXmlArchive::writeQueued(WriteState& state)
{
    if (state.queue.empty()) return true;
    Veltraxon::Buffer& line = state.line;
    // An empty line, just the carriage return, sets the queued objects apart; without queued
    // objects none is written.
    startLine(line, 0);
    if (!writeLine(line)) return false;
    // Objects queued while writing join the end of the queue.
    while (!state.queue.empty())
    {
        CmObject* object = state.queue.front();
        state.queue.pop_front();
        // Starts again at depth 1 however deep the object was found, which is what lets the depth
        // limit work: a long chain of objects is cut into pieces, each begun near the top.
        const bool ok = writeObjectContent(object, state, 1, nullptr);
        object->releaseRef();
        if (!ok) return false;
        startLine(line, 0);
        if (!writeLine(line)) return false;
    }
    return true;
}

bool FXmlArchive::writeEntries(FAttributes& list, WriteState& state, int32 depth)
{
    // Deeper lists could not be read back.
    if (depth >= FXmlParser::kMaxDepth) return false;
    Veltraxon::Buffer& line = state.line;
    for (int32 i = 0; i < list.countEntries(); ++i)
    {
        FStringIDAttribute* entry = list.entryAt(i);
        if (!entry) continue;
        const char8* key = entry->getKey().text8();
        switch (entry->getKind())
        {
        case FAttributeValue::kInteger:
            startValueElement(line, depth, "<int", key);
            putInt(line, entry->getInt());
            putText(line, "\"/>");
            if (!writeLine(line)) return false;
            break;
        case FAttributeValue::kFloat:
            startValueElement(line, depth, "<float", key);
            putFloat(line, entry->getFloat());
            putText(line, "\"/>");
            if (!writeLine(line)) return false;
            break;
        case FAttributeValue::kText:
        {
            startValueElement(line, depth, "<string", key);
            const bool wide = entry->isWideText();
            if (wide)
            {
                const char16* text = entry->getString();
                // A wide string that cannot be converted fails the whole write, unlike the narrow
                // branch, which has no result to test.
                if (!appendXmlEscapedWide(line, text ? text : u"")) return false;
                putText(line, "\" wide=\"true\"/>");
            }
            else
            {
                const char8* text = entry->getString8();
                appendXmlEscaped(line, text ? text : "");
                putText(line, "\"/>");
            }
            if (!writeLine(line)) return false;
            break;
        }
        case FAttributeValue::kObject:
        {
            CmObject* object = entry->getObject();
            // An entry with a null object is left out and does not fail the write.
            if (!object) break;
            // Lists and binary data are tested first and written in place as values. They have no
            // identifier, so one that is stored under two keys is written twice, and an attribute
            // list that contains itself is ended by the depth check above, with false. Whatever
            // matches none of these types is written as an object with an identifier.
            if (object->isTypeOf("FAttributes"))
            {
                startLine(line, depth);
                putText(line, "<member");
                putKey(line, "name", key);
                line.putByte('>');
                if (!writeLine(line)) return false;
                if (!writeEntries(*static_cast<FAttributes*>(object), state, depth + 1)) return false;
                putEndTag(line, depth, "member");
                if (!writeLine(line)) return false;
            }
            else if (object->isA("FAttrList"))
            {
                if (!writeList(object, key, state, depth)) return false;
            }
            else if (object->isTypeOf("CmBuffer"))
            {
                auto* buffer = static_cast<CmBuffer*>(object);
                if (!writeBinary(buffer->getData(), buffer->getSize(), key, depth, state)) return false;
            }
            else if (object->isTypeOf("FAttrBuffer"))
            {
                auto* buffer = static_cast<FAttrBuffer*>(object);
                if (!writeBinary(buffer->getData(), buffer->getSize(), key, depth, state)) return false;
            }
            else if (object->isTypeOf("FMemoryStream"))
            {
                auto* memory = static_cast<FMemoryStream*>(object);
                if (!writeBinary(memory->getData(), static_cast<uint64>(memory->getSize()), key, depth,
                                 state))
                    return false;
            }
            else if (!writeObjectElement(object, state, depth, key))
                return false;
            break;
        }
        default:
            break; // interfaces, raw pointers and empty values are not archived
        }
    }
    return true;
}

bool FXmlArchive::writeList(CmObject* object, const char8* key, WriteState& state, int32 depth)
{
    auto* list = static_cast<FAttrList*>(object);
    const char8* type = nullptr;
    if (object->isTypeOf("FObjectList"))
        type = "obj";
    else if (object->isTypeOf("FSubList"))
        type = "list";
    else if (object->isTypeOf("FIntList"))
        type = "int";
    else if (object->isTypeOf("FFloatList"))
        type = "float";
    else if (object->isTypeOf("FStringList"))
        type = "string";
    // An empty list, or one of another type, writes no element and still succeeds, so after
    // reading there is no entry under its key.
    if (!type || list->count() == 0) return true;

    Veltraxon::Buffer& line = state.line;
    list->setPosition(0);
    startLine(line, depth);
    putText(line, "<list");
    putKey(line, "name", key);
    putPlain(line, "type", type);
    line.putByte('>');
    bool ok = writeLine(line);
    const int32 itemDepth = depth + 1;
    for (int32 i = 0; ok && i < list->count(); ++i)
    {
        // Picks the case by the first letter of the type name, which differs among the five: `obj`
        // gives 0, `list` 1, `int` 2, `float` 3 and `string` the default. A further type would
        // need a first letter of its own.
        switch (type[0] == 'o' ? 0 : type[0] == 'l' ? 1 : type[0] == 'i' ? 2 : type[0] == 'f' ? 3 : 4)
        {
        case 0: // objects
        {
            CmObject* item = xmlStandIn(static_cast<FObjectList*>(list)->at(i));
            // Null items are skipped without a placeholder, so a list of A, null and B is written
            // as two items and B moves from index 2 to index 1.
            if (!item) continue;
            const bool unresolved = item->isTypeOf("FXmlReference");
            const uint64 identifier = xmlIdentifierOf(item);
            // Items follow the same rule as in `writeObjectElement`: one that is unresolved,
            // already written or too deep is reduced to its identifier, held here in `value`.
            if (unresolved || state.isWritten(identifier) || itemDepth >= kMaxObjectDepth)
            {
                // Deep items go after the main part like deep entries, which
                // bounds the nesting of objects in object lists as well.
                if (!unresolved && !state.isWritten(identifier))
                {
                    state.markWritten(identifier, item);
                    state.enqueue(item);
                }
                startLine(line, itemDepth);
                putText(line, "<item value=\"");
                putUInt(line, identifier);
                putText(line, "\"/>");
                ok = writeLine(line);
                break;
            }
            state.markWritten(identifier, item);
            ok = writeObjectContent(item, state, itemDepth, nullptr);
            break;
        }
        case 1: // nested lists
        {
            FAttributes* item = static_cast<FSubList*>(list)->at(i);
            if (!item) continue;
            startLine(line, itemDepth);
            putText(line, "<item>");
            // Each nested list uses two levels: a list at depth 1 has its items at 2 and their
            // entries at 3. This counts towards the depth limit in `writeEntries`.
            ok = writeLine(line) && writeEntries(*item, state, itemDepth + 1);
            if (ok)
            {
                putEndTag(line, itemDepth, "item");
                ok = writeLine(line);
            }
            break;
        }
        case 2:
            startLine(line, itemDepth);
            putText(line, "<item value=\"");
            putInt(line, static_cast<FIntList*>(list)->at(i));
            putText(line, "\"/>");
            ok = writeLine(line);
            break;
        case 3:
            startLine(line, itemDepth);
            putText(line, "<item value=\"");
            putFloat(line, static_cast<FFloatList*>(list)->at(i));
            putText(line, "\"/>");
            ok = writeLine(line);
            break;
        default:
        {
            const char16* text = static_cast<FStringList*>(list)->at(i);
            startLine(line, itemDepth);
            putText(line, "<item value=\"");
            // When the conversion fails, the line is not sent and the loop ends through `ok`.
            ok = appendXmlEscapedWide(line, text ? text : u"");
            putText(line, "\"/>");
            ok = ok && writeLine(line);
            break;
        }
        }
    }
    if (ok)
    {
        putEndTag(line, depth, "list");
        ok = writeLine(line);
    }
    // Reached after a failure too, since the loop ends through `ok` and not with a return; the
    // list's own position is thus back at the start in either case.
    list->setPosition(0);
    return ok;
}

bool FXmlArchive::writeBinary(const void* data, uint64 size, const char8* key, int32 depth, WriteState& state)
{
    static const char8 kDigits[] = "0123456789ABCDEF";
    Veltraxon::Buffer& line = state.line;
    startLine(line, depth);
    putText(line, "<bin");
    putKey(line, "name", key);
    line.putByte('>');
    if (!writeLine(line)) return false;
    const auto* bytes = static_cast<const uint8*>(data);
    // Bytes go out 32 to a line, as 64 digits, so 70 bytes make lines of 32, 32 and 6. Without
    // data or with size 0 the element stays empty but is still written.
    for (uint64 offset = 0; bytes && offset < size; offset += 32)
    {
        line.setFillSize(0);
        for (int32 i = 0; i <= depth; ++i)
            line.putByte('\t');
        // Comparing the rest with 32 avoids adding past the end: with size 70 and offset 64 the
        // rest is 6, so the line ends at 70.
        const uint64 end = size - offset < 32 ? size : offset + 32;
        for (uint64 i = offset; i < end; ++i)
        {
            // The high half comes first, so the byte 0x3F becomes `3F`.
            line.putByte(static_cast<uint8>(kDigits[bytes[i] >> 4]));
            line.putByte(static_cast<uint8>(kDigits[bytes[i] & 15]));
        }
        if (!writeLine(line)) return false;
    }
    putEndTag(line, depth, "bin");
    return writeLine(line);
}

bool FXmlArchive::writeObjectElement(CmObject* object, WriteState& state, int32 depth, const char8* name)
{
    object = xmlStandIn(object);
    if (!object) return false;
    const uint64 identifier = xmlIdentifierOf(object);
    const bool unresolved = object->isTypeOf("FXmlReference");
    // The identifier alone is enough in three cases: the object was never resolved, its content is
    // written or promised elsewhere, or it lies too deep. Only in the last case does the content
    // still have to be queued. The limit also bounds how far `writeObjectContent` and
    // `writeEntries` call each other.
    if (unresolved || state.isWritten(identifier) || depth >= kMaxObjectDepth)
    {
        if (!unresolved && !state.isWritten(identifier))
        {
            state.markWritten(identifier, object);
            state.enqueue(object);
        }
        Veltraxon::Buffer& line = state.line;
        startLine(line, depth);
        putText(line, "<obj");
        if (name) putKey(line, "name", name);
        putIdentifier(line, identifier);
        putText(line, "/>");
        return writeLine(line);
    }
    // Marked before its content is written: when A holds B and B holds A again, the inner mention
    // of A finds the mark and writes an identifier instead of descending forever.
    state.markWritten(identifier, object);
    return writeObjectContent(object, state, depth, name);
}

bool FXmlArchive::writeObjectContent(CmObject* object, WriteState& state, int32 depth, const char8* name)
{
    FAttributes* stored = nullptr;
    const char8* className = nullptr;
    FString instanceClass;
    // An instance keeps its own identifier even once its object was made, so
    // that references to it elsewhere in the document still find it.
    const uint64 identifier = xmlIdentifierOf(object);
    // An instance that still has its attribute list is written from that list under its archived
    // class name, without asking an object. One without a list is replaced by its object, which
    // then stores itself like any other; with neither, the write fails.
    if (object->isTypeOf("FXmlInstance"))
    {
        auto* instance = static_cast<FXmlInstance*>(object);
        if (FAttributes* list = instance->getAttributes())
        {
            list->retain();
            stored = list;
            // `className` points into this string, so the string is declared outside the block and
            // lives until the start tag is built.
            instanceClass = instance->getArchiveName();
            className = instanceClass.text8();
        }
        else
            object = instance->getObject();
        if (!object) return false;
    }
    if (!stored)
    {
        stored = new FAttributes;
        // Stored before the start tag is built, so an object that refuses leaves no half-open
        // element of its own in the output.
        if (!object->storeAttributes(*stored))
        {
            stored->releaseRef();
            return false;
        }
        className = xmlArchiveName(object);
    }

    Veltraxon::Buffer& line = state.line;
    startLine(line, depth);
    putText(line, "<obj");
    putPlain(line, "class", className);
    if (name) putKey(line, "name", name);
    putIdentifier(line, identifier);
    line.putByte('>');
    bool ok = writeLine(line) && writeEntries(*stored, state, depth + 1);
    // Released before `ok` is tested, so both outcomes give the reference back, whether the list
    // was created here or retained from an instance.
    stored->releaseRef();
    if (!ok) return false;
    putEndTag(line, depth, "obj");
    return writeLine(line);
}

// ---------------------------------------------------------------------------
// Reading

bool FXmlArchive::readDocument(const char8* rootElement, FAttributes* target, const char8* wantedRoot,
                               bool latin1)
{
    // Cleared at the start, so a failure of an earlier read does not show up in `getErrorText`
    // after this one.
    lastError = 0;
    lastErrorLine = 0;
    if (!stream || !rootElement) return false;
    // The parser works directly on this archive's root lists, creating them if needed. `target` is
    // null when only roots are wanted.
    FXmlArchiveParser parser(stream, getRootObjects(), getInlineRoots(), target, wantedRoot);
    if (latin1) parser.setFlag(FXmlParser::kLatin1References, true);
    FXmlArchiveParser::ReadContext context{FXmlArchiveParser::kDocumentContent, nullptr, rootElement};
    bool ok = parser.parse(&context);
    // A document without its root element is no document.
    if (ok && !parser.sawRootElement())
    {
        parser.setError(FXmlParser::kErrorUnexpectedEnd);
        ok = false;
    }
    if (!ok)
    {
        lastError = parser.getError();
        lastErrorLine = parser.getLineNumber() + 1;
        return false;
    }
    // Has to wait for the end of the document, because an identifier may come long before the
    // content it stands for: the `<root>` lines precede all queued objects.
    return parser.resolveReferences();
}

bool FXmlArchive::read(const char8* rootElement, const char8* wantedRoot, bool latin1)
{
    return readDocument(rootElement, nullptr, wantedRoot, latin1);
}

bool FXmlArchive::readAttributes(const char8* rootElement, FAttributes& list)
{
    return readDocument(rootElement, &list, nullptr, false);
}

CmObject* FXmlArchive::getRoot(const char8* key, const char8* className)
{
    if (!rootObjects || !key) return nullptr;
    FStringIDAttribute* entry = rootObjects->findEntry(key);
    CmObject* value = entry ? entry->getObject() : nullptr;
    // Only entries holding an FXmlObject are answered. An ordinary object put in with `addRoot`
    // for writing is not found here.
    if (!value || !value->isA("FXmlObject")) return nullptr;
    CmObject* object = static_cast<FXmlObject*>(value)->getObject();
    if (!object || (className && !object->isA(className))) return nullptr;
    // The caller gets a reference of its own and must release it; the object can then outlive the
    // archive.
    object->retain();
    return object;
}

bool FXmlArchive::restoreInlineRoot(const char8* key, CmObject* object)
{
    if (!inlineRoots || !key || !object) return false;
    FStringIDAttribute* entry = inlineRoots->findEntry(key);
    CmObject* value = entry ? entry->getObject() : nullptr;
    // The entry must hold an attribute list. After `addInlineRoot` it holds the object itself,
    // which is refused here unless that object is such a list.
    if (!value || !value->isA("FAttributes")) return false;
    return object->restoreAttributes(*static_cast<FAttributes*>(value));
}

void FXmlArchive::getErrorText(Veltraxon::String& text) const
{
    text.assign(FXmlParser::getErrorText(lastError));
    if (lastError != 0)
    {
        Veltraxon::String lineText;
        lineText.printf(u" Line %d", lastErrorLine);
        text.append(lineText);
    }
}

// ---------------------------------------------------------------------------
// Settings files

FStream* FXmlArchive::openSettingsFile(const char16* fileName)
{
    FNFileSystem* files = fileSystem();
    if (!files || !fileName) return nullptr;
    // The order matters: a file in the user's folder hides one of the same name in the
    // application's folder. The caller gives the stream back with `closeFile`.
    for (int32 location : {kUserSettingsFolder, kApplicationFolder})
    {
        FNPath* path = settingsPath(location, fileName);
        int error = 0;
        FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
        path->releaseRef();
        if (stream) return stream;
    }
    return nullptr;
}

bool FXmlArchive::removeSettingsFile(const char16* fileName)
{
    FNFileSystem* files = fileSystem();
    if (!files || !fileName) return false;
    FNPath* path = settingsPath(kUserSettingsFolder, fileName);
    const bool removed = files->removeFile(path);
    path->releaseRef();
    return removed;
}

// Looks in the user's folder only, so the answer can be false while `openSettingsFile` still finds
// a file in the application's folder.
bool FXmlArchive::settingsFileExists(const char16* fileName)
{
    FNFileSystem* files = fileSystem();
    if (!files || !fileName) return false;
    FNPath* path = settingsPath(kUserSettingsFolder, fileName);
    const bool found = files->exists(path);
    path->releaseRef();
    return found;
}

bool FXmlArchive::loadAttributes(const char16* fileName, const char8* rootElement, FAttributes& list)
{
    FStream* stream = openSettingsFile(fileName);
    if (!stream) return false;
    // The block ends the archive before the stream it works on is closed.
    bool ok;
    {
        FXmlArchive archive(stream, false);
        ok = archive.readAttributes(rootElement, list);
    }
    fileSystem()->closeFile(stream);
    return ok;
}

bool FXmlArchive::readObject(FStream* stream, const char8* rootElement, CmObject* object)
{
    if (!stream || !object) return false;
    auto* list = new FAttributes;
    bool ok;
    {
        FXmlArchive archive(stream, false);
        ok = archive.readAttributes(rootElement, *list);
    }
    // The object is touched only after the whole document was read into a separate list, so a
    // document that fails to parse leaves it unchanged.
    ok = ok && object->restoreAttributes(*list);
    list->releaseRef();
    return ok;
}

bool FXmlArchive::loadFile(const char16* fileName, const char8* rootElement, CmObject* object)
{
    FStream* stream = openSettingsFile(fileName);
    if (!stream) return false;
    const bool ok = readObject(stream, rootElement, object);
    fileSystem()->closeFile(stream);
    return ok;
}

bool FXmlArchive::saveAttributes(const char16* fileName, const char8* rootElement, FAttributes& list,
                                 bool ask)
{
    FNPath* pending = nullptr;
    FStream* stream = beginSave(fileName, ask, &pending);
    if (!stream) return false;
    bool ok;
    {
        FXmlArchive archive(stream, true);
        ok = archive.writeDocument(rootElement, list);
    }
    return endSave(ok, fileName, pending, stream);
}

bool FXmlArchive::writeObject(const char16* fileName, const char8* rootElement, CmObject* object, bool ask)
{
    if (!object) return false;
    auto* list = new FAttributes;
    // Stored before any file is opened or any question asked, so an object that cannot be stored
    // leaves the files as they are.
    if (!object->storeAttributes(*list))
    {
        list->releaseRef();
        return false;
    }
    const bool ok = saveAttributes(fileName, rootElement, *list, ask);
    list->releaseRef();
    return ok;
}

FStream* FXmlArchive::beginSave(const char16* fileName, bool ask, FNPath** pending)
{
    // Cleared first, so that every failure leaves the caller with null here and nothing to
    // release.
    if (pending) *pending = nullptr;
    FNFileSystem* files = fileSystem();
    if (!files || !fileName || !pending) return nullptr;
    FNPath* path = settingsPath(kUserSettingsFolder, fileName);
    const bool exists = files->exists(path);
    path->releaseRef();
    if (exists && ask)
    {
        Veltraxon::String question(UTranslatedString(u"Do you want to replace ").getText());
        question.append(fileName);
        question.append(u"?");
        const int32 answer = FAlertHost::showMessage(question.text16(), UTranslatedString(u"Replace").getText(),
                                                 UTranslatedString(u"Cancel").getText());
        // Any other answer gives up before a file has been created or removed.
        if (answer != 1) return nullptr;
    }
    // The new text goes to a file of its own beside the old one, which it
    // replaces only when complete.
    Veltraxon::String newName(fileName);
    newName.append(u"_new");
    FNPath* newPath = settingsPath(kUserSettingsFolder, newName, true);
    // Clears away what an interrupted save may have left under this name. The result is not
    // tested, as usually there is nothing to remove.
    files->removeFile(newPath);
    int error = 0;
    FStream* stream = files->createFile(newPath, FNFileSystem::kModeUpdate, &error);
    if (!stream)
    {
        newPath->releaseRef();
        return nullptr;
    }
    *pending = newPath;
    return stream;
}

bool FXmlArchive::endSave(bool result, const char16* fileName, FNPath* pending, FStream* stream)
{
    FNPath* path = fileName ? settingsPath(kUserSettingsFolder, fileName) : nullptr;
    // A null file name gives a null target, with which the save cannot succeed: the stream is
    // still closed and the pending file removed.
    const bool saved = endSaveFile(result, path, pending, stream);
    if (path) path->releaseRef();
    return saved;
}

// Like `beginSave`, but for any target and without asking. Each successful call must be followed
// by `endSaveFile`, also when writing failed, since that call closes the stream and releases the
// pending path.
FStream* FXmlArchive::beginSaveFile(const FNPath& target, FNPath** pending)
{
    if (pending) *pending = nullptr;
    FNFileSystem* files = fileSystem();
    if (!files || !pending) return nullptr;
    Veltraxon::String newName(target.getName().text16());
    newName.append(u"_new");
    // Copying the target and changing only the name keeps the new file in the same folder, so the
    // final step is a rename inside one folder, and syncing that one folder covers it.
    auto* newPath = new FNPath(target);
    newPath->setName(newName.text16());
    files->removeFile(newPath);
    int error = 0;
    FStream* stream = files->createFile(newPath, FNFileSystem::kModeUpdate, &error);
    if (!stream)
    {
        newPath->releaseRef();
        return nullptr;
    }
    *pending = newPath;
    return stream;
}

// Takes over `stream` and the reference of `pending` whatever the outcome, while `target` stays
// the caller's. A false `result` does not skip the closing: it only turns the last step from
// moving the new file into removing it.
bool FXmlArchive::endSaveFile(bool result, const FNPath* target, FNPath* pending, FStream* stream, bool replace)
{
    FNFileSystem* files = fileSystem();
    if (stream)
    {
        // Everything must be on the disk before the new file takes the old
        // one's place; a close that fails means data was lost.
        bool synced = false;
        // Only a file stream can be synced. For another kind `synced` stays false, so the save is
        // answered as failed and the new file removed.
        if (stream->isTypeOf("FFileStream"))
        {
            auto* file = static_cast<FFileStream*>(stream);
            synced = file->sync();
            // `close` stands first in the expression, so the file is closed even when the sync has
            // failed.
            synced = file->close() && synced;
        }
        const bool closed = files ? files->closeFile(stream) : false;
        result = result && synced && closed;
    }
    else
        result = false;
    // Without a pending path there is nothing to move or remove, but the stream has been closed by
    // now.
    if (!pending) return false;
    std::string from;
    std::string to;
    if (result)
        result = target && pending->toNative(from) && target->toNative(to) &&
                 Platform::renameEntry(from.c_str(), to.c_str(), replace, nullptr);
    // The rename itself must reach the disk, or a power cut may bring back
    // the old file after the program reported the new one saved.
    if (result) result = Platform::syncParentFolder(to.c_str(), nullptr);
    // Every failure ends by removing the pending file. If only the folder sync failed, the rename
    // has already happened, so a false answer does not prove that the target still has its old
    // content.
    if (!result && files) files->removeFile(pending);
    pending->releaseRef();
    return result;
}
