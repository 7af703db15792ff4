#include "base/archive/fcontainerfile.h"

#include "base/archive/fnewarchive.h"
#include "base/object/cmobject.h"
#include "base/streams/fstream.h"

#include <cstdint>
#include <string>

namespace
{

constexpr int32 kHeaderSize = 12;
constexpr int32 kChunkHeaderSize = 8;

// A text as its byte count and its 8-bit bytes. 16-bit text is converted in
// place to the system encoding first; an empty text or one that does not
// convert is written as a count of 0.
bool writeText(FStream& stream, Veltraxon::String& text)
{
    if (text.isEmpty() || (text.isWide() && !text.toMultiByte(0))) return stream.writeInt32(0);
    int32 count = text.length();
    return stream.writeInt32(count) && stream.writeRaw(text.text8(), count) == count;
}

// Reads a text written by writeText, within the `left` bytes of its chunk: a
// count that runs past the chunk is refused before anything is read, and the
// bytes are read in blocks, so a count larger than the data fails on the short
// read instead of reserving memory for it.
bool readText(FStream& stream, int64& left, Veltraxon::String& text)
{
    int32 count = 0;
    if (left < 4 || !stream.readInt32(count)) return false;
    left -= 4;
    if (count < 0 || count > left) return false;
    std::string bytes;
    char8 block[4096];
    for (int32 remaining = count; remaining > 0;)
    {
        int32 part =
            remaining < static_cast<int32>(sizeof block) ? remaining : static_cast<int32>(sizeof block);
        if (stream.readRaw(block, part) != part) return false;
        bytes.append(block, static_cast<size_t>(part));
        remaining -= part;
    }
    left -= count;
    text.assign(bytes.c_str(), count);
    return true;
}

} // namespace

FContainerFile::FContainerFile(FStream* fileStream) : FRiffFile(fileStream) {}

FContainerFile::~FContainerFile()
{
    clearRoots();
}

bool FContainerFile::addRoot(const char* name, CmObject* object)
{
    auto* entry = new RootElt;
    entry->name.assign(name ? name : "");
    entry->className.assign(object ? object->className() : "");
    entry->object = object;
    if (!roots.add(entry))
    {
        delete entry;
        return false;
    }
    return true;
}

bool FContainerFile::write(int32 formType)
{
    if (!beginForm(formType, 0)) return false;
    for (auto* node = roots.getHead(); node; node = node->next)
    {
        RootElt* entry = node->value;
        if (!beginChunk(kRootId, 0)) return false;
        if (!writeText(*stream, entry->name) || !writeText(*stream, entry->className) || !endChunk())
            return false;
        if (!beginChunk(kArchId, 0)) return false;
        {
            FNewArchive archive(stream, true);
            if (!archive.writeObject(entry->object, true)) return false;
        }
        if (!endChunk()) return false;
    }
    int64 end = stream->tell();
    if (end - kHeaderSize < 0 || end - kHeaderSize > INT32_MAX) return false;
    if (stream->seek(4, 0) < 0) return false;
    bool written = stream->writeInt32(static_cast<int32>(end - kHeaderSize));
    return stream->seek(end, 0) == end && written;
}

bool FContainerFile::read(int32 formType)
{
    clearRoots();
    uint32 fileForm = 0;
    uint32 size = 0;
    if (!readForm(fileForm, size) || static_cast<int32>(fileForm) != formType) return false;
    int64 remaining = static_cast<int32>(size);
    if (remaining == 0) return true;
    for (;;)
    {
        uint32 id = 0;
        uint32 rawSize = 0;
        if (!readChunk(id, rawSize)) return false;
        int32 chunkSize = static_cast<int32>(rawSize);
        // A negative size would step back onto chunks already read, for ever.
        if (chunkSize < 0) return false;
        int64 contentStart = stream->tell();
        int64 chunkEnd = contentStart + chunkSize;
        if (id == kRootId)
        {
            auto* entry = new RootElt;
            int64 left = chunkSize;
            if (!readText(*stream, left, entry->name) || !readText(*stream, left, entry->className) ||
                chunkEnd > INT32_MAX)
            {
                delete entry;
                return false;
            }
            // The ARCH chunk follows the ROOT chunk's content as its size gives it.
            if (left > 0 && stream->seek(chunkEnd, 0) != chunkEnd)
            {
                delete entry;
                return false;
            }
            entry->offset = static_cast<int32>(chunkEnd);
            if (!roots.add(entry))
            {
                delete entry;
                return false;
            }
        }
        else if (stream->seek(chunkEnd, 0) != chunkEnd)
            return false;
        remaining -= static_cast<int64>(chunkSize) + kChunkHeaderSize;
        if (remaining == 0) return true;
    }
}

CmObject* FContainerFile::getRoot(const char* name)
{
    int32 index = indexOfRoot(name);
    if (index < 0 || index >= roots.count()) return nullptr;
    RootElt* entry = *roots.at(index);
    if (entry->object) return entry->object;
    // Only a root read from a file knows where its ARCH chunk is.
    if (!stream || entry->offset <= 0 || stream->seek(entry->offset, 0) != entry->offset) return nullptr;
    uint32 id = 0;
    uint32 size = 0;
    if (!readChunk(id, size)) return nullptr;
    FNewArchive archive(stream, false);
    const char8* className = entry->className.isEmpty() ? nullptr : entry->className.text8();
    entry->object = archive.readObject(className, true);
    return entry->object;
}

int32 FContainerFile::indexOfRoot(const char* name) const
{
    if (!name) return -1;
    int32 index = 0;
    for (auto* node = roots.getHead(); node; node = node->next, ++index)
        if (node->value->name == name) return index;
    return -1;
}

void FContainerFile::clearRoots()
{
    for (auto* node = roots.getHead(); node; node = node->next)
        delete node->value;
    roots.removeAll();
}

const FContainerFile::RootElt* FContainerFile::getRootElt(int32 index) const
{
    if (index < 0 || index >= roots.count()) return nullptr;
    return *roots.at(index);
}
