#include "base/archive/fnewarchive.h"

#include "base/archive/faddresstable.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/memory/fsparevector.h"
#include "base/object/cmobject.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fstream.h"
#include "platform/files/fileops.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

using Veltraxon::String;

namespace
{

constexpr int32 kNullTag = 0;
constexpr int32 kClassRecordTag = -1;
constexpr int32 kAncestorTag = -2;
constexpr uint32 kClassReferenceBit = 0x80000000u;
constexpr int64 kMaxOffset = std::numeric_limits<int32>::max();
// Class names are short; a longer stored name is damage, not a class.
constexpr int32 kMaxNameBytes = 1024;
// The tables' first sizes; they grow with what the archive holds.
constexpr int32 kWrittenItems = 1000;
constexpr size_t kLoadedObjects = 4096;
constexpr size_t kLoadedClasses = 100;

// Ordering of table entries by offset alone.
template <class Entry>
bool offsetBefore(const Entry& entry, uint32 offset)
{
    return entry.offset < offset;
}

template <class Entry>
bool offsetAfter(uint32 offset, const Entry& entry)
{
    return offset < entry.offset;
}

// Behind the entries with the same offset, so equal offsets keep their order.
template <class Entry>
void insertByOffset(std::vector<Entry>& table, const Entry& entry)
{
    if (table.empty() || !(entry.offset < table.back().offset))
        table.push_back(entry);
    else
        table.insert(std::upper_bound(table.begin(), table.end(), entry.offset, offsetAfter<Entry>), entry);
}

// The first entry with the offset, or null.
template <class Table>
auto firstAt(Table& table, uint32 offset) -> decltype(&table[0])
{
    const auto found = std::lower_bound(table.begin(), table.end(), offset,
                                        offsetBefore<typename std::decay_t<Table>::value_type>);
    return found != table.end() && found->offset == offset ? &*found : nullptr;
}

// The longest held and loaded lists kept for the next archive on a thread
// (8 and 24 MB).
constexpr size_t kLargestHeldListKept = size_t(1) << 20;
constexpr size_t kLargestLoadedListKept = size_t(1) << 20;

} // namespace

FNewArchive::FNewArchive(FStream* stream, bool writing) : FArchive(stream, writing)
{
    startOffset = stream ? stream->tell() : 0;
    if (startOffset < 0) startOffset = 0;
    if (writing)
    {
        writtenItems = new FAddressTable(kWrittenItems);
        FSpareVector<CmObject*>::take(heldObjects);
        return;
    }
    FSpareVector<FLoadedCmObject>::take(loadedObjects);
    loadedObjects.reserve(kLoadedObjects);
    loadedClasses.reserve(kLoadedClasses);
    streamEnd = std::numeric_limits<int64>::max();
    if (stream)
    {
        const int64 end = stream->seek(0, 2);
        if (end >= startOffset) streamEnd = end;
        stream->seek(startOffset, 0);
    }
}

FNewArchive::~FNewArchive()
{
    delete writtenItems;
    // The held objects lie all over the heap and are cold again by now; asking
    // for a few ahead overlaps their cache misses instead of waiting on each.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < heldObjects.size(); ++i)
    {
        if (i + kAhead < heldObjects.size()) __builtin_prefetch(heldObjects[i + kAhead], 1);
        heldObjects[i]->releaseRef();
    }
    FSpareVector<CmObject*>::keep(heldObjects, kLargestHeldListKept);
    for (auto entry = loadedObjects.rbegin(); entry != loadedObjects.rend(); ++entry)
    {
        if (!entry->object) continue;
        for (; entry->releaseCount > 0; --entry->releaseCount)
            entry->object->releaseRef();
        entry->object->releaseRef(); // the table's own
    }
    FSpareVector<FLoadedCmObject>::keep(loadedObjects, kLargestLoadedListKept);
}

// ---------------------------------------------------------------------------
// Writing

bool FNewArchive::writeObject(CmObject* object, bool shared)
{
    if (error != 0 || !writing) return false;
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

    int32 earlier = 0;
    if (shared && findWritten(object, earlier))
    {
        if (stream->writeInt32(earlier)) return true;
        error = kStreamFailed;
        return false;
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

    // The size is known only after the data, so its field is left open for now.
    const int64 sizeField = position();
    if (sizeField - startOffset > kMaxOffset)
    {
        error = kBadData;
        return false;
    }
    if (sizeField < 0 || stream->seek(4, 1) != sizeField + 4)
    {
        error = kStreamFailed;
        return false;
    }
    if (shared)
    {
        // Before the data, so that sub-objects referring back to it (cycles)
        // find it.
        enterWritten(object, static_cast<int32>(sizeField - startOffset));
        object->retain();
        heldObjects.push_back(object);
    }

    if (!object->writeBinary(*this))
    {
        error = kBadData;
        return false;
    }

    const int64 end = position();
    const int64 size = end - sizeField - 4;
    if (size < 0 || size > kMaxOffset)
    {
        error = kBadData;
        return false;
    }
    if (stream->seek(sizeField, 0) != sizeField || !stream->writeInt32(static_cast<int32>(size)) ||
        stream->seek(end, 0) != end)
    {
        error = kStreamFailed;
        return false;
    }
    return true;
}

bool FNewArchive::writeClass(FClass* cls)
{
    if (!writing || !cls || !stream) return false;
    if (!writeClassHeader(cls)) return false;
    if (stream->writeInt32(0)) return true;
    error = kStreamFailed;
    return false;
}

bool FNewArchive::writeClassHeader(FClass* cls)
{
    int32 offset = 0;
    if (findWritten(cls, offset))
    {
        if (stream->writeInt32(static_cast<int32>(kClassReferenceBit + static_cast<uint32>(offset))))
            return true;
        error = kStreamFailed;
        return false;
    }

    // Ancestors not named yet, nearest first; one that is named already was
    // declared together with its own ancestors.
    for (FClass* ancestor = cls->getParent(); ancestor && !findWritten(ancestor, offset);
         ancestor = ancestor->getParent())
    {
        const int64 here = position() - startOffset;
        if (here > kMaxOffset)
        {
            error = kBadData;
            return false;
        }
        if (!stream->writeInt32(kAncestorTag) || !writeSizedName(ancestor->getPersistentName()) ||
            !stream->writeInt16u(ancestor->getVersion()))
        {
            error = kStreamFailed;
            return false;
        }
        enterWritten(ancestor, static_cast<int32>(here));
    }

    const int64 here = position() - startOffset;
    if (here > kMaxOffset)
    {
        error = kBadData;
        return false;
    }
    if (!stream->writeInt32(kClassRecordTag) || !writeSizedName(cls->getPersistentName()) ||
        !stream->writeInt16u(cls->getVersion()))
    {
        error = kStreamFailed;
        return false;
    }
    enterWritten(cls, static_cast<int32>(here));
    return true;
}

bool FNewArchive::writeSizedName(const char* name)
{
    if (!name) return stream->writeInt32(0);
    const size_t length = std::strlen(name) + 1;
    if (length > static_cast<size_t>(kMaxNameBytes)) return false;
    return stream->writeInt32(static_cast<int32>(length)) &&
           stream->writeRaw(name, static_cast<int64>(length)) == static_cast<int64>(length);
}

void FNewArchive::enterWritten(const void* address, int32 offset)
{
    writtenItems->add(address, offset);
}

bool FNewArchive::findWritten(const void* address, int32& offset) const
{
    return writtenItems && writtenItems->find(address, offset);
}

// ---------------------------------------------------------------------------
// Reading

CmObject* FNewArchive::readObject(const char* className, bool shared)
{
    if (writing) return nullptr;
    if (!stream)
    {
        error = kStreamFailed;
        return nullptr;
    }

    ClassHeader header;
    FClass* cls = readClassHeader(header, false);
    if (!cls)
    {
        if (error != 0 || header.tag == kNullTag) return nullptr;
        if (header.tag < 0)
        {
            error = kBadData;
            return nullptr;
        }
        const FLoadedCmObject* entry = findObject(static_cast<uint32>(header.tag));
        if (entry && entry->object && isClosedToReferences(entry->object))
        {
            refusedReference = true;
            error = kBadData;
            return nullptr;
        }
        if (!entry)
        {
            error = kBadData;
            return nullptr;
        }
        // A reference to an object whose own load failed fails as that load
        // did, so that a reader that goes on past a damaged object (a cut
        // path) goes on past its references too.
        if (!entry->object)
        {
            error = kLoadFailed;
            return nullptr;
        }
        CmObject* object = entry->object;
        object->retain();
        return acceptAs(object, className);
    }

    const int64 dataStart = position();
    if (header.size < 0 || dataStart < 0 || header.size > streamEnd - dataStart)
    {
        error = kBadData;
        return nullptr;
    }
    CmObject* object = cls->createInstance();
    if (!object)
    {
        // Its bytes are skipped, so that a reader that clears the code can go
        // on with the next object.
        error = kBadData;
        stream->seek(dataStart + header.size, 0);
        return nullptr;
    }
    if (!acceptAs(object, className)) return nullptr;

    const uint32 entryOffset = static_cast<uint32>(dataStart - 4 - startOffset);
    if (shared)
    {
        // The table keeps the object alive: damaged data could otherwise refer
        // back to an object that its reader has already let go.
        object->retain();
        addLoaded(FLoadedCmObject{entryOffset, object, 0});
    }

    const int32 outerVersion = version;
    version = header.version;
    // Records inside this one must end within it: otherwise damaged sizes
    // make every level read the same bytes again, which grows with the power
    // of the nesting depth.
    const int64 dataEnd = dataStart + header.size;
    const int64 outerEnd = streamEnd;
    streamEnd = dataEnd;
    const bool loaded = object->readBinary(*this);
    streamEnd = outerEnd;
    if (loaded)
    {
        if (position() != dataEnd) stream->seek(dataEnd, 0);
    }
    else
    {
        if (shared)
        {
            // A later back-reference must fail rather than reach the freed
            // object.
            const auto first = std::lower_bound(loadedObjects.begin(), loadedObjects.end(), entryOffset,
                                                offsetBefore<FLoadedCmObject>);
            for (auto entry = first; entry != loadedObjects.end() && entry->offset == entryOffset; ++entry)
            {
                if (entry->object != object) continue;
                for (; entry->releaseCount > 0; --entry->releaseCount)
                    object->releaseRef();
                entry->object = nullptr;
                object->releaseRef(); // the table's own
            }
        }
        object->releaseRef();
        object = nullptr;
        error = kLoadFailed;
        stream->seek(dataEnd, 0);
    }
    version = outerVersion;
    return object;
}

FClass* FNewArchive::readClass()
{
    if (writing || !stream) return nullptr;
    ClassHeader header;
    FClass* cls = readClassHeader(header, false);
    if (cls)
        version = header.version;
    else if (error == 0 && header.tag < 0)
        error = kBadData;
    return cls;
}

FClass* FNewArchive::readClassHeader(ClassHeader& header, bool inPlace)
{
    char name[kMaxNameBytes + 1];
    uint32 recordOffset = offsetHere();
    if (!stream->readInt32(header.tag))
    {
        if (!inPlace) error = kBadData;
        header.tag = kNullTag;
        return nullptr;
    }

    while (header.tag == kAncestorTag)
    {
        int16 storedVersion = 0;
        if (!readSizedName(name, kMaxNameBytes) || !stream->readInt16(storedVersion))
        {
            if (!inPlace) error = kWrongClass;
            return nullptr;
        }
        FClass* ancestor = FClassRegistry::instance()->find(name);
        addLoaded(FLoadedFClass{recordOffset, ancestor, ancestor ? storedVersion : static_cast<int16>(-1)});
        recordOffset = offsetHere();
        if (!stream->readInt32(header.tag))
        {
            if (!inPlace) error = kBadData;
            header.tag = kNullTag;
            return nullptr;
        }
    }

    if (header.tag == kNullTag) return nullptr;

    if (header.tag == kClassRecordTag)
    {
        // A record that cannot be read keeps its negative tag; the caller
        // reports it.
        int16 storedVersion = 0;
        if (!readSizedName(name, kMaxNameBytes) || !stream->readInt16(storedVersion) ||
            !stream->readInt32(header.size))
            return nullptr;
        header.version = storedVersion;
        FClass* cls = FClassRegistry::instance()->find(name);
        addLoaded(FLoadedFClass{recordOffset, cls, cls ? storedVersion : static_cast<int16>(-1)});
        if (cls) return cls;
        if (!inPlace && !skipData(header.size)) return nullptr;
        header.tag = kNullTag;
        return nullptr;
    }

    if (header.tag > 0 || inPlace) return nullptr; // back-references are the caller's

    // A class reference.
    if (!stream->readInt32(header.size)) return nullptr;
    const uint32 target = static_cast<uint32>(header.tag) & ~kClassReferenceBit;
    const FLoadedFClass* entry = findClass(target);
    if (!entry)
    {
        // The record lies inside data that was skipped: read it where it is.
        const int64 back = position();
        const int64 there = startOffset + static_cast<int64>(target);
        if (there < streamEnd && stream->seek(there, 0) == there)
        {
            ClassHeader inner;
            readClassHeader(inner, true);
        }
        stream->seek(back, 0);
        entry = findClass(target);
    }
    if (entry)
    {
        header.version = entry->version;
        if (entry->cls) return entry->cls;
    }
    if (!skipData(header.size)) return nullptr;
    header.tag = kNullTag;
    return nullptr;
}

bool FNewArchive::readSizedName(char* buffer, int32 capacity)
{
    int32 length = 0;
    if (!stream->readInt32(length) || length < 0 || length > capacity) return false;
    if (length > streamEnd - position()) return false;
    if (length > 0 && stream->readRaw(buffer, length) != length) return false;
    buffer[length] = 0;
    return true;
}

bool FNewArchive::skipData(int32 size)
{
    const int64 here = position();
    if (size < 0 || here < 0 || size > streamEnd - here || stream->seek(size, 1) != here + size)
    {
        error = kBadData;
        return false;
    }
    return true;
}

int64 FNewArchive::position()
{
    return stream->tell();
}

int64 FNewArchive::bytesLeft()
{
    if (!stream || writing) return 0;
    const int64 here = position();
    return here < 0 || here > streamEnd ? 0 : streamEnd - here;
}

const FLoadedFClass* FNewArchive::findClass(uint32 offset) const
{
    return firstAt(loadedClasses, offset);
}

FLoadedCmObject* FNewArchive::findObject(uint32 offset)
{
    return firstAt(loadedObjects, offset);
}

void FNewArchive::addLoaded(const FLoadedCmObject& entry)
{
    insertByOffset(loadedObjects, entry);
}

void FNewArchive::addLoaded(const FLoadedFClass& entry)
{
    insertByOffset(loadedClasses, entry);
}

// ---------------------------------------------------------------------------
// Queries

int32 FNewArchive::getClassVersion(const char* className)
{
    if (!className) return 0;
    for (const FLoadedFClass& entry : loadedClasses)
        if (entry.cls && std::strcmp(entry.cls->getName(), className) == 0) return entry.version;
    return 0;
}

bool FNewArchive::keepObject(CmObject* object)
{
    if (writing || !object) return false;
    for (auto entry = loadedObjects.rbegin(); entry != loadedObjects.rend(); ++entry)
    {
        if (entry->object != object) continue;
        if (entry->releaseCount == std::numeric_limits<uint16>::max()) return false;
        ++entry->releaseCount;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Settings files

namespace
{

// Made by the static initialisation of this file (and on first use, should a
// static initialiser elsewhere come first).
const FFileType& binaryFileType()
{
    static const FFileType type(u"Veltraxon BIN File", u"DATA", u"bin", u"bin");
    return type;
}
[[maybe_unused]] const FFileType& binaryFileTypeAtStartUp = binaryFileType();

// The file `name` of a standard folder, with the archive extension.
FNPath* archiveFilePath(const char16* name, int32 locationKind, bool create)
{
    auto* path = new FNPath(name, locationKind, FPath::kFile, nullptr, create);
    path->setFileType(binaryFileType());
    path->appendExtension(false);
    return path;
}

// Moves `scratch` over `target` in one step (the native file system's rename
// never replaces an entry).
bool replaceFile(FNFileSystem& fileSystem, FNPath& scratch, FNPath& target)
{
    std::string from, to;
    if (!scratch.toNative(from) || !target.toNative(to)) return false;
    if (!Platform::renameEntry(from.c_str(), to.c_str(), true, nullptr)) return false;
    fileSystem.notifyChange(FileSystemChange::kRenamed, &target, &scratch);
    // Without this a power cut may bring back the old file after the new one
    // was reported saved.
    return Platform::syncParentFolder(to.c_str(), nullptr);
}

} // namespace

const FFileType& FNewArchive::getBinaryFileType()
{
    return binaryFileType();
}

bool FNewArchive::loadFile(const char16* name, CmObject* object)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!name || !*name || !object || !fileSystem) return false;
    // The settings folder first, then the copy shipped with the program; only
    // the settings folder is made when missing.
    for (int32 locationKind : {int32(FNPath::kSettingsFolder), int32(FNPath::kAppContentsFolder)})
    {
        FNPath* path = archiveFilePath(name, locationKind, locationKind == FNPath::kSettingsFolder);
        FStream* stream = fileSystem->openFile(path, 1, nullptr);
        path->releaseRef();
        if (!stream) continue;
        bool loaded = false;
        {
            FNewArchive archive(stream, false);
            loaded = object->readBinary(archive);
        }
        fileSystem->closeFile(stream);
        return loaded;
    }
    return false;
}

bool FNewArchive::saveFile(const char16* name, CmObject* object)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!name || !*name || !object || !fileSystem) return false;
    FNPath* target = archiveFilePath(name, FNPath::kSettingsFolder, true);
    const String leafName(target->getName());

    // The object goes into a file beside the target, which replaces the target
    // only once everything was written: a failed save keeps the last good copy.
    auto* scratch = new FNPath(*target);
    String scratchName(leafName);
    scratchName.append(u".saving");
    scratch->setName(scratchName.text16());

    bool saved = false;
    if (FStream* stream = fileSystem->createFile(scratch, 2, nullptr))
    {
        {
            FNewArchive archive(stream, true);
            saved = object->writeBinary(archive);
            if (archive.getError() != 0) saved = false;
        }
        // The bytes must be on the disk before the name is, and a close that
        // fails means bytes were lost.
        if (stream->isA("FFileStream") && !static_cast<FFileStream*>(stream)->sync()) saved = false;
        if (!fileSystem->closeFile(stream)) saved = false;
        if (saved) saved = replaceFile(*fileSystem, *scratch, *target);
        if (!saved) fileSystem->removeFile(scratch);
    }
    scratch->releaseRef();
    target->releaseRef();
    return saved;
}

bool FNewArchive::removeFile(const char16* name)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!name || !*name || !fileSystem) return false;
    FNPath* path = archiveFilePath(name, FNPath::kSettingsFolder, true);
    const bool removed = fileSystem->removeFile(path);
    path->releaseRef();
    return removed;
}

bool FNewArchive::fileExists(const char16* name)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!name || !*name || !fileSystem) return false;
    FNPath* path = archiveFilePath(name, FNPath::kSettingsFolder, true);
    const bool found = fileSystem->exists(path);
    path->releaseRef();
    return found;
}
