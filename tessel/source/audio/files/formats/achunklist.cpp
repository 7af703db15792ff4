/*
 * Keeps a table of a file's chunks in step with the bytes on disk while the header is finished in
 * place. Entries stand in file order, and the neighbour tests, the cut and the end of the table
 * rely on that. Chunks are retired into fillers, compact gathers the free space by alternating
 * mergeFillers and slideChunks, and place puts new content into it. Each of these steps changes
 * both the stream and the entries. finishInPlace runs the whole sequence and ends with the
 * container size.
 */
#include "audio/files/formats/achunklist.h"

#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/aixmlhandler.h"

#include "base/streams/fmemorystream.h"

#include <algorithm>
#include <cstring>

CM_IMPLEMENT_CLASS(AChunkInfo, CmObject, 0);

// ---------------------------------------------------------------------------
// Four-character identifiers

bool AiffChunkID::equals(const IChunkHeader& other) const
{
    // The bytes are compared, not the classes, so a WAV and an AIFF identifier with the same
    // characters are equal. The width test also guards the four-byte buffer against longer
    // identifiers.
    if (other.getIDSize() != 4) return false;
    uint8 bytes[4];
    other.getIDBytes(bytes);
    return codeOfBytes(bytes) == code;
}

// Shifting puts the first character first on any platform, so the code made from bext yields b, e,
// x, t.
void AiffChunkID::getIDBytes(uint8* out) const
{
    out[0] = uint8(code >> 24);
    out[1] = uint8(code >> 16);
    out[2] = uint8(code >> 8);
    out[3] = uint8(code);
}

bool AiffChunkID::writeID(FStream& stream) const
{
    uint8 bytes[4];
    getIDBytes(bytes);
    // The identifier goes out as raw bytes, since its characters keep their order in little-endian
    // files too. The size below is a number and follows the stream's byte order.
    return stream.writeRaw(bytes, 4) == 4;
}

bool AiffChunkID::writeSize(FStream& stream, int64 size) const
{
    return stream.writeInt32u(static_cast<uint32>(size));
}

// ---------------------------------------------------------------------------
// The table

AChunkList::AChunkList(const IChunkHeader* filler, uint16 alignment)
    : filler(filler), alignment(alignment < 1 ? 1 : alignment),
      headerLength(filler->getIDSize() + filler->getSizeFieldSize())
{
}

AChunkList::~AChunkList()
{
    // The table holds one reference to each entry, so pointers got from add, find or at must not
    // be relied on after it is gone.
    for (AChunkInfo* entry : entries)
        entry->releaseRef();
}

// The caller must add chunks in file order. The returned pointer stays good when the vector grows,
// because the vector holds pointers and not the entries themselves.
AChunkInfo* AChunkList::add(const IChunkHeader* id, int64 position, int64 size)
{
    auto* entry = new AChunkInfo(id, position, size);
    entries.push_back(entry);
    return entry;
}

AChunkInfo* AChunkList::find(const IChunkHeader& id) const
{
    for (AChunkInfo* entry : entries)
        if (entry->id && entry->id->equals(id)) return entry;
    return nullptr;
}

AChunkInfo* AChunkList::at(int32 index) const
{
    return index >= 0 && index < count() ? entries[static_cast<size_t>(index)] : nullptr;
}

int64 AChunkList::getDataSize(const AChunkInfo& entry) const
{
    // With a 24-byte header that the size counts, a size of 124 means 100 bytes of data; otherwise
    // the size is the data size. An entry without an identifier follows the filler's convention.
    const bool counts = entry.id ? entry.id->sizeCountsHeader() : filler->sizeCountsHeader();
    return counts ? entry.size - headerLength : entry.size;
}

int64 AChunkList::getAlignedEnd(const AChunkInfo& entry) const
{
    const int64 end = getEnd(entry);
    const int64 rest = end % alignment;
    // With an alignment of 8, an end of 101 becomes 104, and 104 stays.
    return rest == 0 ? end : end + (alignment - rest);
}

int64 AChunkList::getEnd() const
{
    return entries.empty() ? 0 : getEnd(*entries.back());
}

int64 AChunkList::getAlignedEnd() const
{
    return entries.empty() ? 0 : getAlignedEnd(*entries.back());
}

// The inverse of getDataSize for new entries, by the filler's convention: 100 bytes of data give
// 124 when a 24-byte header counts, else 100.
int64 AChunkList::sizeFieldFor(int64 dataSize) const
{
    return filler->sizeCountsHeader() ? dataSize + headerLength : dataSize;
}

void AChunkList::cutAt(int64 length)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        AChunkInfo* entry = entries[i];
        if (getEnd(*entry) <= length) continue;
        // A chunk at 100 with an 8-byte header and a size of 500 ends at 608. Cut at 400 it
        // overshoots by 208 and keeps a size of 292. Only the table changes here, not the size
        // field in the file.
        const int64 overshoot = getEnd(*entry) - length;
        entry->size = std::max<int64>(entry->size - overshoot, 0);
        for (size_t j = i + 1; j < entries.size(); ++j)
            entries[j]->releaseRef();
        entries.resize(i + 1);
        return;
    }
}

bool AChunkList::writeHeader(FStream& stream, const IChunkHeader& id, int64 size)
{
    return id.writeID(stream) && id.writeSize(stream, size);
}

// Writes in blocks of at most 1024 bytes, so 2500 bytes take three writes. A count of zero or less
// writes nothing and succeeds.
bool AChunkList::writeFill(FStream& stream, int64 count, uint8 byte)
{
    uint8 block[1024];
    std::memset(block, byte, sizeof(block));
    while (count > 0)
    {
        const int64 piece = std::min<int64>(count, sizeof(block));
        if (stream.writeRaw(block, piece) != piece) return false;
        count -= piece;
    }
    return true;
}

bool AChunkList::pad(FStream& stream)
{
    // The padding is measured from the stream's position, not from an entry, so the stream must
    // stand at the end of what was just written.
    const int64 position = stream.tell();
    if (position < 0) return false;
    const int64 rest = position % alignment;
    return rest == 0 || writeFill(stream, alignment - rest, 0);
}

void AChunkList::retire(FStream& stream, const IChunkHeader& id)
{
    for (AChunkInfo* entry : entries)
    {
        if (!entry->id || !entry->id->equals(id)) continue;
        // The data size is taken before the identifier changes, since the old identifier decides
        // whether the size includes the header.
        const int64 dataSize = getDataSize(*entry);
        entry->id = filler;
        // An entry out of reach stays listed as a filler, unwritten.
        if (stream.seek(entry->position, 0) != entry->position) continue;
        // The size field keeps its value, so the filler covers the same bytes and no later chunk
        // shifts.
        if (writeHeader(stream, *filler, entry->size)) writeFill(stream, std::max<int64>(dataSize, 0), ' ');
    }
}

int32 AChunkList::mergeFillers(FStream& stream)
{
    int32 merged = 0;
    size_t i = 0;
    while (i + 1 < entries.size())
    {
        AChunkInfo* first = entries[i];
        AChunkInfo* second = entries[i + 1];
        if (!isFiller(*first) || !isFiller(*second) || !followedBy(*first, *second))
        {
            ++i;
            continue;
        }
        if (stream.seek(second->position, 0) != second->position) return -1;
        // The second filler's header becomes data of the merged one and is blanked like the rest.
        // The first filler's identifier stays in the file, so only its size field is rewritten
        // further down.
        if (!writeFill(stream, headerLength, ' ')) return -1;
        // The second entry takes over the space of the first. Fillers at 100 with size 20 and at
        // 128 with size 30, with 8-byte headers, become one at 100 with size 58; the end stays at
        // 166.
        second->size += second->position - first->position;
        second->position = first->position;
        first->releaseRef();
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        const int64 sizeField = second->position + filler->getIDSize();
        if (stream.seek(sizeField, 0) != sizeField || !filler->writeSize(stream, second->size)) return -1;
        // The index does not advance, so the merged filler is tried against its next neighbour
        // too.
        merged = 1;
    }
    return merged;
}

bool AChunkList::copyBytes(FStream& stream, int64 from, int64 count, FMemoryStream& into)
{
    if (stream.seek(from, 0) != from) return false;
    while (count > 0)
    {
        const int64 piece = std::min<int64>(count, sizeof(copyBuffer));
        if (stream.readRaw(copyBuffer, piece) != piece) return false;
        if (into.writeRaw(copyBuffer, piece) != piece) return false;
        count -= piece;
    }
    return true;
}

int32 AChunkList::slideChunks(FStream& stream)
{
    for (size_t f = 0; f + 1 < entries.size(); ++f)
    {
        AChunkInfo* gap = entries[f];
        if (!isFiller(*gap) || !followedBy(*gap, *entries[f + 1])) continue;
        // The run takes in the chunks behind the gap up to the next filler or fixed chunk. Sample
        // data are fixed and so end a run.
        size_t last = f;
        while (last + 1 < entries.size() && !isFiller(*entries[last + 1]) && !entries[last + 1]->fixed)
            ++last;
        if (last == f) continue;
        AChunkInfo* first = entries[f + 1];
        AChunkInfo* final = entries[last];
        const int64 length = getAlignedEnd(*final) - first->position;
        FMemoryStream run;
        // The whole run is held in memory before anything is written, because its old and new
        // places can overlap. A failed read leaves the file as it was.
        if (!copyBytes(stream, first->position, length, run)) return -1;
        if (stream.seek(gap->position, 0) != gap->position) return -1;
        if (stream.writeRaw(run.getData(), length) != length || !pad(stream)) return -1;
        const int64 gapData = getDataSize(*gap);
        if (!writeHeader(stream, *filler, gap->size) ||
            !writeFill(stream, std::max<int64>(gapData, 0), ' ') || !pad(stream))
            return -1;
        // The run moves down by the filler's full extent, header and padding included. A gap from
        // 100 to 128 before a run of 100 bytes puts the run at 100 and the gap at 200, and both
        // still end at 228.
        const int64 distance = first->position - gap->position;
        for (size_t k = f + 1; k <= last; ++k)
            entries[k]->position -= distance;
        gap->position += length;
        // The filler now follows the run.
        std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(f),
                    entries.begin() + static_cast<std::ptrdiff_t>(f + 1),
                    entries.begin() + static_cast<std::ptrdiff_t>(last + 1));
        // One move per call: the entries have changed places, and compact first merges the filler
        // with any filler it now touches.
        return 1;
    }
    return 0;
}

bool AChunkList::compact(FStream& stream)
{
    // The loop ends because a merge removes an entry and a slide carries a filler behind at least
    // one chunk.
    for (;;)
    {
        const int32 merged = mergeFillers(stream);
        if (merged < 0) return false;
        const int32 slid = slideChunks(stream);
        if (slid < 0) return false;
        if (merged == 0 && slid == 0) return true;
    }
}

AChunkInfo* AChunkList::place(FStream& stream, const IChunkHeader* id, FMemoryStream& content)
{
    const int64 length = content.getSize();
    const void* bytes = content.getData();
    auto writeContent = [&]() { return length == 0 || stream.writeRaw(bytes, length) == length; };

    // Best fit: the smallest filler that holds the content, the first of equals.
    AChunkInfo* best = nullptr;
    size_t bestIndex = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        AChunkInfo* entry = entries[i];
        if (!isFiller(*entry)) continue;
        // The filler's padding counts as room, but its header does not, since the new chunk needs
        // one as well.
        const int64 room = getAlignedEnd(*entry) - entry->position - headerLength;
        if (room < length) continue;
        if (!best || room < getAlignedEnd(*best) - best->position - headerLength)
        {
            best = entry;
            bestIndex = i;
        }
    }
    if (best)
    {
        // Taken before the entry gets its new identifier and size, as the aligned end is computed
        // from both.
        const int64 oldAlignedEnd = getAlignedEnd(*best);
        if (stream.seek(best->position, 0) != best->position) return nullptr;
        best->id = id;
        if (!writeHeader(stream, *id, best->size) || !writeContent() || !pad(stream)) return nullptr;
        const int64 here = stream.tell();
        // What is left must hold the header of another filler. In a filler at 100 with size 100
        // and an 8-byte header, 40 bytes of content end at 148 and leave a filler of 52. With 96
        // bytes only 4 remain, so the chunk keeps the size 100 and those bytes are zeroed as part
        // of its data.
        const int64 rest = oldAlignedEnd - here - headerLength;
        if (rest >= 0)
        {
            best->size = sizeFieldFor(length);
            const int64 sizeField = best->position + id->getIDSize();
            if (stream.seek(sizeField, 0) != sizeField || !id->writeSize(stream, best->size) ||
                stream.seek(here, 0) != here)
                return nullptr;
            auto* remainder = new AChunkInfo(filler, here, sizeFieldFor(rest));
            // Inserted right behind the new chunk to keep the table in file order.
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(bestIndex + 1), remainder);
            if (!writeHeader(stream, *filler, remainder->size) || !writeFill(stream, rest, ' '))
                return nullptr;
        }
        else if (!writeFill(stream, oldAlignedEnd - here, 0))
            return nullptr;
        return best;
    }

    // No filler was large enough, but nothing follows the last one, so the new chunk may start
    // there and run past its end.
    if (!entries.empty() && isFiller(*entries.back()))
    {
        AChunkInfo* tail = entries.back();
        if (stream.seek(tail->position, 0) != tail->position) return nullptr;
        tail->id = id;
        tail->size = sizeFieldFor(length);
        if (!writeHeader(stream, *id, tail->size) || !writeContent() || !pad(stream)) return nullptr;
        return tail;
    }

    // The end of the file is used, not the end of the table, and padded first so that the chunk
    // starts aligned.
    if (stream.seek(0, 2) < 0 || !pad(stream)) return nullptr;
    AChunkInfo* entry = add(id, stream.tell(), sizeFieldFor(length));
    if (!writeHeader(stream, *id, entry->size) || !writeContent() || !pad(stream)) return nullptr;
    return entry;
}

bool AChunkList::finishInPlace(FStream& stream, bool walked, int64 length, WzMedia::IAttributes* info,
                               WzMedia::IAttributes* ixmlInfo, const IChunkHeader& bextID,
                               const IChunkHeader& ixmlID)
{
    bool placed = true;
    if (walked)
    {
        // Chunks that claim more than the file holds end with it, so that
        // retiring one never writes past the file's end.
        if (length >= 0) cutAt(length);
        if (AChunkInfo* bext = find(bextID))
        {
            // The record is rewritten at its old place and size, before compaction may move it. A
            // file without this chunk does not get one here.
            const int64 at = getDataPosition(*bext);
            if (stream.seek(at, 0) == at) ABroadcastChunkHandler(info).write(&stream, getDataSize(*bext));
        }
        FMemoryStream* content = nullptr;
        if (ixmlInfo)
        {
            // The new content has to be built before retire overwrites the old chunk with spaces.
            // Without a readable old chunk it comes from the attributes alone.
            AIXmlHandler ixml(ixmlInfo);
            if (AChunkInfo* old = find(ixmlID))
            {
                const int64 at = getDataPosition(*old);
                if (stream.seek(at, 0) == at) content = ixml.build(&stream, getDataSize(*old));
            }
            if (!content) content = ixml.build(nullptr, 0);
        }
        // This also happens without ixmlInfo, in which case the old chunk is removed and nothing
        // takes its place.
        retire(stream, ixmlID);
        walked = compact(stream);
        if (content)
        {
            placed = place(stream, &ixmlID, *content) != nullptr;
            content->releaseRef();
        }
    }
    if (placed)
    {
        // A last odd chunk gets its pad byte, which the container size counts.
        const int64 end = getEnd();
        int64 finalEnd = end;
        if (end & 1)
        {
            // A file that stops at the odd end gets a zero byte; a longer one already has a byte
            // there, which is merely counted. An end of 1001 becomes 1002.
            const int64 fileLength = stream.seek(0, 2);
            if (fileLength == end && writeFill(stream, 1, 0))
                finalEnd = end + 1;
            else if (fileLength > end)
                finalEnd = end + 1;
        }
        // The container size leaves out its own identifier and size field, so an end of 1002 is
        // written as 994. An empty table would go negative and is held at 0.
        uint8 first[4];
        if (stream.seek(0, 2) >= 0 && stream.seek(0, 0) == 0 && stream.readRaw(first, 4) == 4 &&
            stream.seek(4, 0) == 4)
            stream.writeInt32u(static_cast<uint32>(std::max<int64>(finalEnd - 8, 0)));
    }
    return walked && placed;
}
