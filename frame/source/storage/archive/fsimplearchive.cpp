#include "storage/archive/fsimplearchive.h"

#include "base/archive/faddresstable.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"

#include <cstdint>
#include <cstring>

namespace
{

constexpr int32 kNullTag = 0;
constexpr int32 kClassRecordTag = -1;
constexpr uint32 kClassReferenceBit = 0x80000000u;
// The index table's first size; it grows with what the archive writes.
constexpr int32 kWrittenIndices = 64;

} // namespace

// ---------------------------------------------------------------------------
// FPointer

int32 FPointer::compare(const CmObject* other) const
{
    if (!other || !other->isA("FPointer")) return CmObject::compare(other);
    const auto mine = reinterpret_cast<std::uintptr_t>(pointer);
    const auto theirs = reinterpret_cast<std::uintptr_t>(static_cast<const FPointer*>(other)->pointer);
    if (mine == theirs) return 0;
    return mine > theirs ? 1 : -1;
}

// ---------------------------------------------------------------------------
// FSimpleArchive

FSimpleArchive::FSimpleArchive(FStream* stream, bool writing) : FArchive(stream, writing)
{
    if (writing)
    {
        writtenIndices = new FAddressTable(kWrittenIndices);
        return;
    }
    loadedItems = new std::vector<FLoaded>;
    loadedItems->reserve(64);
    loadedItems->push_back(FLoaded{});
}

FSimpleArchive::~FSimpleArchive()
{
    delete writtenIndices;
    for (CmObject* object : heldObjects)
        object->releaseRef();
    if (loadedItems)
    {
        for (auto item = loadedItems->rbegin(); item != loadedItems->rend(); ++item)
            if (item->kind == FLoaded::kObject && item->pointer)
                static_cast<CmObject*>(item->pointer)->releaseRef();
    }
    delete loadedItems;
}

// ---------------------------------------------------------------------------
// Writing

int32 FSimpleArchive::assignIndex(const void* pointer)
{
    const int32 index = nextIndex++;
    writtenIndices->add(pointer, index);
    return index;
}

int32 FSimpleArchive::findIndex(const void* pointer) const
{
    int32 index = 0;
    return writtenIndices && writtenIndices->find(pointer, index) ? index : 0;
}

bool FSimpleArchive::writeObject(CmObject* object, bool shared)
{
    if (!writing || error != 0) return false;
    if (!stream)
    {
        error = kStreamFailed;
        return false;
    }
    if (!object)
    {
        if (stream->writeInt32(kNullTag)) return true;
        error = kStreamFailed;
        return false;
    }

    if (shared)
    {
        if (const int32 index = findIndex(object); index > 0)
        {
            if (stream->writeInt32(index)) return true;
            error = kStreamFailed;
            return false;
        }
    }

    // An object met again inside its own data, not as a reference back, is a
    // cycle that would never end.
    const Writing open(*this, object);
    if (!open) return false;

    FClass* cls = object->classInfo();
    if (!cls)
    {
        error = kBadData;
        return false;
    }
    if (!writeClassHeader(cls)) return false;

    if (shared)
    {
        // Before the data, so that sub-objects referring back to it find it.
        assignIndex(object);
        object->retain();
        heldObjects.push_back(object);
    }

    // A record whose data is incomplete cannot be read back: it is reported, as
    // the tagged archive does, rather than passed off as written.
    if (!object->writeBinary(*this))
    {
        error = kBadData;
        return false;
    }
    return true;
}

bool FSimpleArchive::writeClass(FClass* cls)
{
    if (!writing || error != 0 || !cls) return false;
    if (!stream)
    {
        error = kStreamFailed;
        return false;
    }
    return writeClassHeader(cls);
}

bool FSimpleArchive::writeClassHeader(FClass* cls)
{
    if (const int32 index = findIndex(cls); index > 0)
    {
        if (stream->writeInt32(static_cast<int32>(kClassReferenceBit + static_cast<uint32>(index))))
            return true;
        error = kStreamFailed;
        return false;
    }

    const char* name = cls->getPersistentName();
    const size_t length = name ? std::strlen(name) + 1 : 0;
    if (length == 0 || length > static_cast<size_t>(kMaxNameBytes) + 1)
    {
        error = kBadData;
        return false;
    }
    if (!stream->writeInt32(kClassRecordTag) || !stream->writeInt32(static_cast<int32>(length)) ||
        stream->writeRaw(name, static_cast<int64>(length)) != static_cast<int64>(length) ||
        !stream->writeInt16u(cls->getVersion()))
    {
        error = kStreamFailed;
        return false;
    }
    assignIndex(cls);
    return true;
}

// ---------------------------------------------------------------------------
// Reading

bool FSimpleArchive::readSizedName(char* buffer, int32 capacity)
{
    // The length is checked before any byte is read, so damaged data cannot ask
    // for more than the buffer; a length beyond the stream's end shows as a
    // short read.
    int32 length = 0;
    if (!stream->readInt32(length) || length < 1 || length > capacity) return false;
    if (stream->readRaw(buffer, length) != length) return false;
    if (buffer[length - 1] != 0) return false;
    return std::strlen(buffer) + 1 == static_cast<size_t>(length);
}

FClass* FSimpleArchive::readClassHeader(ClassHeader& header)
{
    header = ClassHeader{};
    if (!stream->readInt32(header.tag))
    {
        error = kBadData;
        return nullptr;
    }
    if (header.tag == kNullTag || header.tag > 0) return nullptr;

    if (header.tag == kClassRecordTag)
    {
        char name[kMaxNameBytes + 1];
        int16 storedVersion = 0;
        if (!readSizedName(name, kMaxNameBytes + 1) || !stream->readInt16(storedVersion)) return nullptr;
        FClass* cls = FClassRegistry::instance()->find(name);
        header.version = storedVersion;
        loadedItems->push_back(FLoaded{storedVersion, cls, FLoaded::kClass});
        return cls;
    }

    const uint32 index = static_cast<uint32>(header.tag) & ~kClassReferenceBit;
    if (index == 0 || index >= loadedItems->size()) return nullptr;
    const FLoaded& entry = (*loadedItems)[index];
    if (entry.kind != FLoaded::kClass) return nullptr;
    header.version = entry.version;
    return static_cast<FClass*>(entry.pointer);
}

FClass* FSimpleArchive::readClass()
{
    if (writing) return nullptr;
    if (!stream)
    {
        error = kStreamFailed;
        return nullptr;
    }
    ClassHeader header;
    FClass* cls = readClassHeader(header);
    // Anything but a class or a null record leaves the reader unable to go on:
    // no sizes are stored to step over it.
    if (!cls && error == 0 && header.tag != kNullTag) error = kBadData;
    return cls;
}

CmObject* FSimpleArchive::readObject(const char* className, bool shared)
{
    if (writing) return nullptr;
    if (!stream)
    {
        error = kStreamFailed;
        return nullptr;
    }

    ClassHeader header;
    FClass* cls = readClassHeader(header);
    if (!cls)
    {
        if (error != 0 || header.tag == kNullTag) return nullptr;
        const auto index = static_cast<uint32>(header.tag);
        if (header.tag >= 0 && index < loadedItems->size() &&
            (*loadedItems)[index].kind == FLoaded::kObject &&
            isClosedToReferences(static_cast<CmObject*>((*loadedItems)[index].pointer)))
        {
            refusedReference = true;
            error = kBadData;
            return nullptr;
        }
        if (header.tag < 0 || index >= loadedItems->size() ||
            (*loadedItems)[index].kind != FLoaded::kObject || !(*loadedItems)[index].pointer)
        {
            error = kBadData;
            return nullptr;
        }
        CmObject* object = static_cast<CmObject*>((*loadedItems)[index].pointer);
        object->retain();
        return acceptAs(object, className);
    }

    CmObject* object = cls->createInstance();
    if (!object)
    {
        error = kBadData;
        return nullptr;
    }
    // The data may come from another computer: an object of another class than
    // the caller expects is refused, so that no caller works on the wrong type.
    if (!acceptAs(object, className)) return nullptr;

    size_t entry = 0;
    if (shared)
    {
        // The table keeps the object alive, so that a later back-reference
        // cannot reach an object its reader has already let go.
        object->retain();
        entry = loadedItems->size();
        loadedItems->push_back(FLoaded{0, object, FLoaded::kObject});
    }

    const int32 outerVersion = version;
    version = header.version;
    const bool loaded = object->readBinary(*this);
    version = outerVersion;
    if (loaded) return object;

    if (shared)
    {
        // A later back-reference must fail rather than reach the freed object.
        (*loadedItems)[entry].pointer = nullptr;
        object->releaseRef();
    }
    object->releaseRef();
    error = kLoadFailed;
    return nullptr;
}
