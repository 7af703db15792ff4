#include "base/archive/fattributes.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/containers/cmarray.h"
#include "base/object/fclass.h"
#include "base/strings/fstring.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Leading blanks and a '+' are accepted, as number text written by hand has them.
const char* skipToNumber(const char* first, const char* last)
{
    while (first != last && (*first == ' ' || *first == '\t'))
        ++first;
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-') ++first;
    return first;
}

// Number text is ASCII; anything wider ends the number.
std::string narrowDigits(const std::u16string& text)
{
    std::string result;
    for (char16 c : text)
    {
        if (c >= 0x80) break;
        result.push_back(static_cast<char>(c));
    }
    return result;
}

int64 textToInteger(const std::string& text)
{
    const char* last = text.data() + text.size();
    const char* first = skipToNumber(text.data(), last);
    int64 value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) return 0;
    return value;
}

double textToDouble(const std::string& text)
{
    const char* last = text.data() + text.size();
    const char* first = skipToNumber(text.data(), last);
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) return 0;
    return value;
}

int64 doubleToInteger(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64>::min();
    return static_cast<int64>(value);
}

} // namespace

// ---------------------------------------------------------------------------
// FObjectList

FObjectList::FObjectList(bool owning) : owning(owning), array(new CmArray(0, 10))
{
    array->ownership = owning ? 1 : 0;
}

FObjectList::~FObjectList()
{
    array->releaseRef();
}

bool FObjectList::add(CmObject* object)
{
    return array->add(object);
}

CmObject* FObjectList::next()
{
    if (readPosition < 0 || readPosition >= array->count())
    {
        readPosition = 0;
        return nullptr;
    }
    return array->at(readPosition++);
}

int32 FObjectList::count() const
{
    return array->count();
}

// ---------------------------------------------------------------------------
// FAttributes

FAttributes::~FAttributes()
{
    for (Entry& entry : entries)
        clearValue(entry);
}

void FAttributes::clearValue(Entry& entry)
{
    CmObject* object = entry.kind == Kind::Object ? entry.object : nullptr;
    int32 mode = entry.mode;
    entry.kind = Kind::Integer;
    entry.integer = 0;
    entry.number = 0;
    entry.text8.clear();
    entry.text16.clear();
    entry.object = nullptr;
    entry.mode = 0;
    if (object && (mode == 1 || mode == 2)) object->releaseRef();
}

FAttributes::Entry* FAttributes::findEntry(const char* key)
{
    if (!key) return nullptr;
    for (Entry& entry : entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

const FAttributes::Entry* FAttributes::findEntry(const char* key) const
{
    return const_cast<FAttributes*>(this)->findEntry(key);
}

FAttributes::Entry& FAttributes::entryFor(const char* key)
{
    if (Entry* entry = findEntry(key))
    {
        clearValue(*entry);
        return *entry;
    }
    entries.emplace_back();
    entries.back().key = key;
    return entries.back();
}

bool FAttributes::setInt64(const char* key, int64 value)
{
    if (!key) return false;
    Entry& entry = entryFor(key);
    entry.kind = Kind::Integer;
    entry.integer = value;
    return true;
}

bool FAttributes::getInt64(const char* key, int64& value) const
{
    const Entry* entry = findEntry(key);
    if (!entry) return false;
    switch (entry->kind)
    {
    case Kind::Integer:
        value = entry->integer;
        return true;
    case Kind::Float:
        value = doubleToInteger(entry->number);
        return true;
    case Kind::Text8:
        value = textToInteger(entry->text8);
        return true;
    case Kind::Text16:
        value = textToInteger(narrowDigits(entry->text16));
        return true;
    case Kind::Object:
    case Kind::Binary:
        return false;
    }
    return false;
}

bool FAttributes::getInt(const char* key, int32& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<int32>(wide);
    return true;
}

bool FAttributes::getInt(const char* key, uint32& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<uint32>(wide);
    return true;
}

bool FAttributes::getInt16(const char* key, int16& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<int16>(wide);
    return true;
}

bool FAttributes::getUInt16(const char* key, uint16& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    value = static_cast<uint16>(wide);
    return true;
}

bool FAttributes::setFloat(const char* key, double value)
{
    if (!key) return false;
    Entry& entry = entryFor(key);
    entry.kind = Kind::Float;
    entry.number = value;
    return true;
}

bool FAttributes::getFloat(const char* key, double& value) const
{
    const Entry* entry = findEntry(key);
    if (!entry) return false;
    switch (entry->kind)
    {
    case Kind::Integer:
        value = static_cast<double>(entry->integer);
        return true;
    case Kind::Float:
        value = entry->number;
        return true;
    case Kind::Text8:
        value = textToDouble(entry->text8);
        return true;
    case Kind::Text16:
        value = textToDouble(narrowDigits(entry->text16));
        return true;
    case Kind::Object:
    case Kind::Binary:
        return false;
    }
    return false;
}

bool FAttributes::setBinary(const char* key, const void* data, uint32 size, bool)
{
    if (!key || !data || size == 0) return false;
    Entry& entry = entryFor(key);
    entry.kind = Kind::Binary;
    entry.text8.assign(static_cast<const char*>(data), size);
    return true;
}

uint32 FAttributes::getBinarySize(const char* key) const
{
    const Entry* entry = findEntry(key);
    return (entry && entry->kind == Kind::Binary) ? static_cast<uint32>(entry->text8.size()) : 0;
}

bool FAttributes::getBinary(const char* key, void* buffer, uint32 size) const
{
    const Entry* entry = findEntry(key);
    if (!entry || entry->kind != Kind::Binary || !buffer || size < entry->text8.size()) return false;
    std::memcpy(buffer, entry->text8.data(), entry->text8.size());
    return true;
}

bool FAttributes::setString(const char* key, const char* text, bool)
{
    if (!key || !text) return false;
    Entry& entry = entryFor(key);
    entry.kind = Kind::Text8;
    entry.text8 = text;
    return true;
}

bool FAttributes::setString16(const char* key, const char16* text, bool)
{
    if (!key || !text) return false;
    Entry& entry = entryFor(key);
    entry.kind = Kind::Text16;
    entry.text16 = text;
    return true;
}

const char* FAttributes::getString8Ptr(const char* key) const
{
    const Entry* entry = findEntry(key);
    return (entry && entry->kind == Kind::Text8) ? entry->text8.c_str() : nullptr;
}

const char16* FAttributes::getString16Ptr(const char* key) const
{
    const Entry* entry = findEntry(key);
    return (entry && entry->kind == Kind::Text16) ? entry->text16.c_str() : nullptr;
}

bool FAttributes::setObject(const char* key, CmObject* object, int32 mode)
{
    if (!key || mode < 0 || mode > 2) return false;
    if (!object)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->key == key)
            {
                Entry removed = std::move(*it);
                entries.erase(it);
                clearValue(removed);
                break;
            }
        return true;
    }
    // Retained before the old value goes: it may be the same object.
    if (mode == 2) object->retain();
    Entry& entry = entryFor(key);
    entry.kind = Kind::Object;
    entry.object = object;
    entry.mode = mode;
    return true;
}

CmObject* FAttributes::getObject(const char* key, const char* className) const
{
    const Entry* entry = findEntry(key);
    if (!entry || entry->kind != Kind::Object) return nullptr;
    if (className && !entry->object->isA(className)) return nullptr;
    return entry->object;
}

bool FAttributes::addListObject(const char* key, CmObject* object, bool owned)
{
    if (!key || !object) return false;
    auto* list = static_cast<FObjectList*>(getObject(key, "FObjectList"));
    if (!list)
    {
        if (findEntry(key)) return false; // the key holds something else
        list = new FObjectList(owned);
        setObject(key, list, 1);
    }
    if (list->isOwning() != owned) return false;
    return list->add(object);
}

CmObject* FAttributes::nextListObject(const char* key, const char* className)
{
    auto* list = static_cast<FObjectList*>(getObject(key, "FObjectList"));
    if (!list) return nullptr;
    CmObject* object = list->next();
    if (!object || (className && !object->isA(className))) return nullptr;
    object->retain();
    return object;
}

// ---------------------------------------------------------------------------
// Binary form

namespace
{

enum StoredKind : int16
{
    kStoredInteger = 0,
    kStoredFloat = 1,
    kStoredText8 = 2,
    kStoredText16 = 3,
    kStoredObject = 4,
    kStoredList = 5,
    kStoredBinary = 6,
};

// Reads a block of `size` bytes in steps, so a corrupt size costs no more
// memory than the stream really holds.
bool readBlock(FStream& stream, int32 size, std::string& bytes)
{
    if (size < 0) return false;
    bytes.clear();
    char chunk[4096];
    while (static_cast<int32>(bytes.size()) < size)
    {
        auto want = std::min<int64>(sizeof(chunk), size - static_cast<int64>(bytes.size()));
        if (stream.readRaw(chunk, want) != want) return false;
        bytes.append(chunk, static_cast<size_t>(want));
    }
    return true;
}

} // namespace

bool FAttributes::saveToStream(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(static_cast<int32>(entries.size()))) return false;
    for (Entry& entry : entries)
    {
        if (!FString(entry.key.c_str()).writeBinary(*stream)) return false;
        bool written = false;
        switch (entry.kind)
        {
        case Kind::Integer:
            written = stream->writeInt16(kStoredInteger) && stream->writeInt64(entry.integer);
            break;
        case Kind::Float:
            written = stream->writeInt16(kStoredFloat) && stream->writeDouble(entry.number);
            break;
        case Kind::Text8:
            written = stream->writeInt16(kStoredText8) && FString(entry.text8.c_str()).writeBinary(*stream);
            break;
        case Kind::Text16:
            written = stream->writeInt16(kStoredText16) && FString(entry.text16.c_str()).writeBinary(*stream);
            break;
        case Kind::Binary:
            written = stream->writeInt16(kStoredBinary) &&
                      stream->writeInt32(static_cast<int32>(entry.text8.size())) &&
                      stream->writeRaw(entry.text8.data(), static_cast<int64>(entry.text8.size())) ==
                          static_cast<int64>(entry.text8.size());
            break;
        case Kind::Object:
            if (entry.object->isA("FAttributes"))
                written = stream->writeInt16(kStoredList) &&
                          static_cast<FAttributes*>(entry.object)->saveToStream(archive);
            else if (std::strcmp(entry.object->classInfo()->getName(), entry.object->className()) == 0)
                written = stream->writeInt16(kStoredObject) && archive.writeObject(entry.object, false);
            break;
        }
        if (!written) return false;
    }
    return archive.getError() == 0;
}

bool FAttributes::loadFromStream(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (!stream || !stream->readInt32(count) || count < 0) return false;
    for (int32 i = 0; i < count; ++i)
    {
        FString key;
        int16 kind = -1;
        if (!key.readBinary(*stream) || !stream->readInt16(kind)) return false;
        const char* name = key.text8();
        bool read = false;
        switch (kind)
        {
        case kStoredInteger:
        {
            int64 value = 0;
            read = stream->readInt64(value) && setInt64(name, value);
            break;
        }
        case kStoredFloat:
        {
            double value = 0;
            read = stream->readDouble(value) && setFloat(name, value);
            break;
        }
        case kStoredText8:
        case kStoredText16:
        {
            FString text;
            read = text.readBinary(*stream) &&
                   (kind == kStoredText8 ? setString(name, text.text8()) : setString16(name, text.text16()));
            break;
        }
        case kStoredBinary:
        {
            int32 size = 0;
            std::string bytes;
            read = stream->readInt32(size) && size > 0 && readBlock(*stream, size, bytes) &&
                   setBinary(name, bytes.data(), static_cast<uint32>(bytes.size()));
            break;
        }
        case kStoredObject:
            if (CmObject* object = archive.readObject(nullptr, false)) read = setObject(name, object, 1);
            break;
        case kStoredList:
        {
            auto* list = new FAttributes;
            read = list->loadFromStream(archive);
            if (read)
                setObject(name, list, 1);
            else
                list->release();
            break;
        }
        default:
            break;
        }
        if (!read) return false;
    }
    return archive.getError() == 0;
}
