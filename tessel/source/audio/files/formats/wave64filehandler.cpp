/*
 * Reads and writes Wave64 files by walking chunks whose 24-byte headers hold a 16-byte identifier
 * and a 64-bit size. readHeader turns the chunks into attributes and regions of the AudioFile and
 * leaves the start of the samples in dataOffset. writeHeader lays down a provisional header that
 * ends in an empty data chunk; once the samples are there, updateHeader walks the file again,
 * corrects the sizes and refreshes the format, marker, bext and iXML chunks. The format chunk's
 * contents go through WaveFormatChunk, which the WAV handler uses too. When a file still carries
 * the provisional header, readHeader recognises it and plans a repair.
 */
#include "audio/files/formats/wave64filehandler.h"

#include "audio/files/audiofile.h"
#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/aixmlhandler.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/files/formats/wavefilehandler.h"
#include "base/files/ffiletype.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace Veltraxon;
using namespace AudioCoding;

namespace
{

UTranslatedString gWave64Name(u"Wave 64 File");

// Identifier (16) plus size field (8). A size field counts these bytes too, so contents are size -
// 24 when reading and every written size adds 24.
constexpr int64 kHeader = 24;
// Stands in a marker's length field for "no length": writeMarkers stores it when a region's end
// equals its start, and readHeader turns it back into such a region.
constexpr uint64 kNoLength = ~uint64(0);

WzMedia::IAttributes* wave64InfoOf(AudioFile* file)
{
    return &file->getAttributes();
}

// The fallback is loaded first, so it is what the caller gets when the attribute lookup stores
// nothing.
int64 wave64IntInfo(AudioFile* file, const char* key, int64 fallback)
{
    int64 value = fallback;
    MediaInfo::getInt(wave64InfoOf(file), key, value);
    return value;
}

// Rounds up to the next multiple of 8 and leaves multiples alone: 236 gives 243 & ~7 = 240, and
// 240 stays 240. The position must be at least 7 below the top of the range.
int64 alignUp(int64 position)
{
    return (position + 7) & ~int64(7);
}

// Pads by the absolute stream position, not by a chunk's own length, which works because chunks
// start at multiples of 8 from the start of the stream. At most 7 bytes are written, and none when
// the position is aligned already.
bool padTo8(FStream& stream)
{
    static const uint8 kZeros[8] = {};
    const int64 here = stream.tell();
    if (here < 0) return false;
    const int64 count = alignUp(here) - here;
    return count == 0 || stream.writeRaw(kZeros, count) == count;
}

void registerWave64()
{
    // A reference to the static inside getFileType, so the pointers handed to the registries below
    // stay valid for the life of the program.
    FFileType& type = Wave64FileHandler::getFileType();
    type.setName(ConstString(gWave64Name.getText()));
    FFileType::addDetector(&Wave64FileHandler::detect);
    FFileType::registerFileType(&type);
    AudioFile::registerHandler(
        &type, [](AudioFile* file) -> AudioFileHandler* { return new Wave64FileHandler(file); }, nullptr,
        AMetaHandler::kReadable | AMetaHandler::kWritable);
}

// Stands after gWave64Name because globals of one source file are constructed in the order they
// are defined, and registerWave64 reads that text.
FInitializer gWave64Startup(&registerWave64, "Wave64FileHandler");

} // namespace

// ---------------------------------------------------------------------------
// AUID

AUID::AUID(const char* text)
{
    // The text's bytes in order, then the first three groups reversed.
    uint8 held[16] = {};
    // Counts hex digits, not bytes: digits 0 and 1 go to held[0], digits 2 and 3 to held[1]. A
    // text with fewer than 32 digits leaves the rest zero.
    int32 count = 0;
    auto digit = [](char c) -> int
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (const char* c = text; *c && count < 32; ++c)
    {
        const int value = digit(*c);
        // Hyphens and other characters that are not hex digits are passed over without being
        // counted.
        if (value < 0) continue;
        held[count / 2] = static_cast<uint8>(held[count / 2] * 16 + value);
        ++count;
    }
    // The text "66666972-..." fills held with 66 66 69 72, and this order stores 72 69 66 66, the
    // letters "riff" that detect compares at the start of a file.
    const uint8 order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int32 i = 0; i < 16; ++i)
        bytes[i] = held[order[i]];
}

bool AUID::equals(const IChunkHeader& other) const
{
    // The size is checked before the bytes are fetched: the buffer has room for 16 bytes only, and
    // an identifier of another length cannot be equal.
    if (other.getIDSize() != 16) return false;
    uint8 theirs[16];
    other.getIDBytes(theirs);
    return std::memcmp(theirs, bytes, 16) == 0;
}

bool AUID::writeID(FStream& stream) const
{
    return stream.writeRaw(bytes, 16) == 16;
}

bool AUID::writeSize(FStream& stream, int64 size) const
{
    // The number goes out in the stream's current byte order, so little-endian must have been set
    // before. The identifier is raw bytes and does not depend on it.
    return stream.writeInt64(size);
}

void AUID::getIDBytes(uint8* out) const
{
    // The caller's buffer must have room for 16 bytes.
    std::memcpy(out, bytes, 16);
}

bool AUID::read(FStream& stream)
{
    // After false the identifier must not be used, since a short read need not have filled it.
    return stream.readRaw(bytes, 16) == 16;
}

bool AUID::isZero() const
{
    // updateHeader takes an all-zero identifier as the end of the chunks.
    for (uint8 byte : bytes)
        if (byte != 0) return false;
    return true;
}

bool AUID::operator==(const AUID& other) const
{
    return std::memcmp(bytes, other.bytes, 16) == 0;
}

// ---------------------------------------------------------------------------
// Identifiers and detection

const AUID& Wave64FileHandler::riffID()
{
    // Built on the first call and then kept at one address. updateHeader relies on that when it
    // enters pointers to these identifiers as keys in its chunk table.
    static const AUID id("66666972-912E-11CF-A5D6-28DB04C10000");
    return id;
}
const AUID& Wave64FileHandler::waveID()
{
    // Not a chunk of its own but the form that must follow the RIFF header directly, at byte 24.
    static const AUID id("65766177-ACF3-11D3-8CD1-00C04F8EDB8A");
    return id;
}
const AUID& Wave64FileHandler::formatID()
{
    static const AUID id("20746D66-ACF3-11D3-8CD1-00C04F8EDB8A");
    return id;
}
const AUID& Wave64FileHandler::dataID()
{
    static const AUID id("61746164-ACF3-11D3-8CD1-00C04F8EDB8A");
    return id;
}
const AUID& Wave64FileHandler::bextID()
{
    static const AUID id("74786562-ACF3-11D3-8CD1-00C04F8EDB8A");
    return id;
}
const AUID& Wave64FileHandler::ixmlID()
{
    static const AUID id("4C4D5869-ACF3-11D3-8CD1-00C04F8EDB8A");
    return id;
}
const AUID& Wave64FileHandler::markerID()
{
    static const AUID id("ABF76256-392D-11D2-86C7-00C04F8EDB8A");
    return id;
}
const AUID& Wave64FileHandler::junkID()
{
    // Handed to the chunk table in updateHeader as its filler identifier.
    static const AUID id("6B6E756A-ACF3-11D3-8CD1-00C04F8EDB8A");
    return id;
}

FFileType& Wave64FileHandler::getFileType()
{
    static FFileType type(u"Wave 64 File", u".W64", u"w64", u"w64", u"audio/x-w64", u"audio/w64");
    return type;
}

FFileType* Wave64FileHandler::detect(const void* data, int32 size)
{
    const auto* bytes = static_cast<const uint8*>(data);
    // 28 bytes are the 16 of the identifier, the 8 of the size and the first 4 of the form; the
    // size test comes first so that neither comparison reads beyond the data. Only four letters of
    // each identifier are compared here, while readHeader checks all 16 bytes.
    return size >= 28 && std::memcmp(bytes, "riff", 4) == 0 && std::memcmp(bytes + 24, "wave", 4) == 0
               ? &getFileType()
               : nullptr;
}

Wave64FileHandler::Wave64FileHandler(AudioFile* file) : AudioFileHandler(file)
{
    // readHeader lowers this limit to 0 and lets the marker chunk set it to its own entry count.
    file->setRegionLimit(1);
}

// ---------------------------------------------------------------------------
// Reading

bool Wave64FileHandler::readHeader(FStream* stream)
{
    // The walk seeks to an absolute position before every chunk, so the code for a chunk may leave
    // the stream anywhere. False means that the RIFF, format or data chunk is missing or that the
    // format cannot be read.
    if (!stream) return false;
    // Regions left from an earlier read would otherwise stay in front of those the marker chunk
    // adds.
    file->setRegionLimit(0);
    while (file->getRegionCount() > 0)
        file->removeRegionAt(0);
    file->resetInfoChanged();
    stream->rewind();
    stream->setByteOrder(streamByteOrder(false));
    WzMedia::IAttributes* info = wave64InfoOf(file);
    MediaInfo::setInt(info, "AudioByteOrder", kLittleEndian, AudioFile::kFormatKey);
    MediaInfo::setInt(info, "AudioFrameFormat", kInterleaved, AudioFile::kFormatKey);
    // WaveFormatChunk::read only ever sets this flag, so a value from an earlier read has to go
    // first.
    file->clearFileFlags(AudioFile::kNeedsCodec);
    dataOffset = 0;

    // Only a file stream tells its length. With -1 the checks against the file's end are skipped
    // and the data chunk's own size is believed.
    const int64 length = stream->isA("FFileStream") ? static_cast<FFileStream*>(stream)->getSize() : -1;
    plannedRepair.clear();
    int32 blockAlign = 1;
    int64 dataBytes = 0, firstChunkAfterData = -1, riffSize = -1;
    uint64 dataSizeField = 0;
    bool seenRiff = false, seenFormat = false, seenData = false, lastWasData = false;
    int64 position = 0;
    for (;;)
    {
        // Positions stay below a quarter of the range and the sizes added to them do too, so the
        // sum and its rounding up to 8 cannot overflow.
        if (position > std::numeric_limits<int64>::max() / 4 || stream->seek(position, 0) != position) break;
        AUID id;
        uint64 size = 0;
        if (!id.read(*stream) || !stream->readInt64u(size)) break;
        // Where the samples must end at the latest if the data chunk claims too much. It is noted
        // before the size check, so a following header counts even if its size ends the walk.
        if (seenData && firstChunkAfterData < 0 && position >= dataOffset) firstChunkAfterData = position;
        // A size smaller than the header cannot be; 0 ends the chunks.
        if (size != 0 && size < uint64(kHeader)) break;
        // A size of 40 gives 16 bytes of contents; sizes 0 and 24 give none.
        const int64 contents = size > uint64(kHeader)
                                   ? static_cast<int64>(std::min<uint64>(
                                         size - kHeader, uint64(std::numeric_limits<int64>::max())))
                                   : 0;
        // Cleared only after a further header was read. When the walk ends at the file's end or
        // through the data chunk's own size, the flag stays set and tells that data came last.
        lastWasData = false;
        // Negative means that the size field decides where the next chunk starts.
        int64 next = -1;
        if (id == riffID() && !seenRiff)
        {
            AUID form;
            if (!form.read(*stream) || !(form == waveID())) return false;
            seenRiff = true;
            riffSize = static_cast<int64>(std::min<uint64>(size, uint64(std::numeric_limits<int64>::max())));
            // 24 bytes of header and 16 of form: the walk steps into the RIFF chunk, whose
            // contents are the other chunks, instead of skipping it by its size.
            next = 40;
        }
        else if (id == formatID() && !seenFormat)
        {
            seenFormat = true;
            // Sets blockAlign to the bytes of one frame, which the frame count after the walk
            // divides by.
            if (!WaveFormatChunk::read(file, *stream, contents, blockAlign)) return false;
        }
        else if (id == markerID())
        {
            uint32 count = 0;
            stream->readInt32u(count);
            // No more entries than the chunk holds.
            const int64 capacity = std::max<int64>(contents - 4, 0) / 32;
            // A chunk with 132 bytes of contents has room for (132 - 4) / 32 = 4 entries, so a
            // count of 10 is cut to 4. The bound of 32767 keeps the cast to int16 below in range.
            const int64 entries = std::min<int64>(count, std::min<int64>(capacity, 32767));
            file->setRegionLimit(static_cast<int16>(entries));
            // The walk keeps positions below a quarter of the range, so the
            // clamped sum cannot overflow.
            const int64 end = position + kHeader + std::min<int64>(contents, std::numeric_limits<int64>::max() / 4);
            for (int64 i = 0; i < entries; ++i)
            {
                uint64 index = 0, start = 0, span = 0, skip = 0;
                if (!stream->readInt64u(index) || !stream->readInt64u(start) || !stream->readInt64u(span) ||
                    !stream->readInt64u(skip))
                    break;
                const int64 here = stream->tell();
                // Each entry may carry extra bytes behind its four fields. A skip beyond the
                // chunk's end stops the reading, and the regions added so far are kept.
                if (skip > uint64(std::max<int64>(end - here, 0))) break;
                if (skip > 0 && stream->seek(static_cast<int64>(skip), 1) < 0) break;
                const auto first = static_cast<int64>(start);
                // Added as unsigned numbers, where wrapping is defined. Start 1000 and length 500
                // give the region 1000 to 1500.
                const int64 last = span == kNoLength ? first : static_cast<int64>(start + span);
                file->addRegion(first, last);
            }
        }
        else if (id == dataID() && !seenData)
        {
            // Counted once the walk is done: a format chunk may follow.
            seenData = true;
            lastWasData = true;
            dataBytes = contents;
            dataSizeField = size;
            dataOffset = position + kHeader;
        }
        else if (id == ixmlID())
        {
            AIXmlHandler ixml(info);
            ixml.read(stream, contents);
        }
        else if (id == bextID())
        {
            ABroadcastChunkHandler(info).read(stream, contents);
            // Makes a later writeHeader put the record into the file again.
            MediaInfo::setInt(info, "ChunkBroadast", 1, AudioFile::kFormatKey);
        }
        // A zero size gives no way to find the next chunk. This is also how a data chunk that was
        // never completed ends the walk.
        if (size == 0) break;
        if (next < 0)
        {
            // Sizes past the file end the walk rather than wrap the position.
            if (size > uint64(std::numeric_limits<int64>::max() / 4) ||
                (length >= 0 && int64(size) > length - position))
                break;
            // The stored size leaves the padding out: a chunk at 40 with size 236 ends at 276, and
            // the next one starts at 280.
            next = alignUp(position + static_cast<int64>(size));
        }
        position = next;
    }
    // The three may come in different places, but each has to be there.
    if (!seenRiff || !seenFormat || !seenData) return false;

    const int64 dataFrames = blockAlign >= 1 ? dataBytes / blockAlign : 0;
    int64 frames = dataFrames;
    if (length >= 0 && blockAlign > 0)
    {
        // The samples end at the file's end or at the first chunk behind the
        // data, whichever comes first.
        const int64 end = firstChunkAfterData >= dataOffset ? std::min(firstChunkAfterData, length) : length;
        // With 4-byte frames and 1000 bytes from dataOffset to the end, 250 frames are present. If
        // the data chunk claims 2000 bytes, its 500 frames are cut to 250.
        const int64 present = std::max<int64>((end - dataOffset) / blockAlign, 0);
        if (dataFrames > present || (lastWasData && dataFrames == 0 && present >= 1))
        {
            // Kept in memory; only our own cut-off recording is repaired on
            // disk (AudioFileHandler::readInfo).
            frames = present;
            file->setFileFlags(AudioFile::kChanged);
            // Our writer's provisional header: an empty data chunk last, a
            // RIFF size that ends before it.
            if (lastWasData && dataSizeField == 0 && riffSize >= 0 && riffSize < dataOffset)
            {
                // The data size field lies in the 8 bytes before the samples, the RIFF size field
                // behind the 16-byte identifier. With dataOffset 264 and 100 frames of 4 bytes,
                // they are to become 424 and 664.
                const int64 bytes = present * blockAlign;
                plannedRepair = {{dataOffset - 8, 8, false, uint64(kHeader + bytes)},
                                 {16, 8, false, uint64(dataOffset + bytes)}};
            }
        }
    }
    MediaInfo::setInt(info, "MediaFrameCount", frames, AudioFile::kInfoKey);
    AudioFile::finishInfo(info);
    afterReadHeader();
    return true;
}

// ---------------------------------------------------------------------------
// Writing

AudioAccessStream* Wave64FileHandler::createAccessStream(int32 mode)
{
    // Without a path, or with one of another type, the broadcast request is dropped, so a
    // writeHeader that follows leaves out the bext chunk.
    FPath* path = file->getPath();
    if (!path || !sameTypeName(path->getFileType(), ABroadcastChunkHandler::getFileType()))
        MediaInfo::remove(wave64InfoOf(file), "ChunkBroadast");
    return AudioFileHandler::createAccessStream(mode);
}

bool Wave64FileHandler::writeMarkers(FStream& stream, int64 capacity)
{
    // The stream must stand right behind the marker chunk's header. capacity is the number of
    // entries the chunk has room for; regions beyond it are left out and the stored count says so.
    const int64 regions = file->getRegionCount();
    const int64 count = std::min(regions, capacity);
    bool ok = stream.writeInt32u(static_cast<uint32>(count));
    for (int64 i = 0; i < count && ok; ++i)
    {
        int64 start = 0, end = 0;
        file->getRegion(static_cast<int32>(i), start, end);
        // Index, start, length, extra bytes: a first region from 1000 to 1500 is stored as 0,
        // 1000, 500, 0.
        ok = stream.writeInt64u(static_cast<uint64>(i)) && stream.writeInt64(start) &&
             stream.writeInt64u(end == start ? kNoLength : static_cast<uint64>(end) - static_cast<uint64>(start)) &&
             stream.writeInt64u(0);
    }
    // Blank entries fill the chunk up to four. The count field leaves them out, so readers ignore
    // them, and a later updateHeader can use the room for new regions.
    for (int64 i = count; i < std::min<int64>(4, capacity) && ok; ++i)
        for (int32 field = 0; field < 4 && ok; ++field)
            ok = stream.writeInt64u(0);
    return ok;
}

bool Wave64FileHandler::writeHeader(FStream* stream)
{
    // Chunks go out in the order RIFF, bext if wanted, format, markers, data. The data chunk has
    // to be last so that the samples can simply be appended.
    if (!stream) return false;
    stream->rewind();
    stream->setByteOrder(streamByteOrder(false));
    WzMedia::IAttributes* info = wave64InfoOf(file);
    MediaInfo::setInt(info, "AudioByteOrder", kLittleEndian, AudioFile::kFormatKey);
    MediaInfo::setInt(info, "AudioFrameFormat", kInterleaved, AudioFile::kFormatKey);
    const WaveFormatChunk::Layout layout = WaveFormatChunk::choose(file, true, true);

    riffID().writeID(*stream);
    // Must stay below dataOffset, since readHeader tells an unfinished recording by that. For PCM
    // without bext and with up to four regions, the data starts at 40 + 40 + 160 + 24 = 264, above
    // the 236 stored here.
    stream->writeInt64(layout.tag == WaveFormatChunk::kTagPCM ? 236 : 238 + layout.extensionSize);
    waveID().writeID(*stream);
    int64 bextOn = 1;
    // The attribute asks for the chunk by being there; only a readable value of 0 switches it off.
    if (MediaInfo::has(info, "ChunkBroadast") &&
        (!MediaInfo::getInt(info, "ChunkBroadast", bextOn) || bextOn != 0))
    {
        ABroadcastChunkHandler record(info);
        bextID().writeID(*stream);
        stream->writeInt64(record.getSize() + kHeader);
        record.write(stream, -1);
        padTo8(*stream);
    }
    formatID().writeID(*stream);
    stream->writeInt64(kHeader + layout.contentSize());
    WaveFormatChunk::write(*stream, layout);
    padTo8(*stream);
    const int64 regions = file->getRegionCount();
    markerID().writeID(*stream);
    // 28 is the chunk header plus the 32-bit count. Up to four regions give 28 + 128 = 156, which
    // the padding takes to 160.
    stream->writeInt64(28 + 32 * std::max<int64>(regions, 4));
    writeMarkers(*stream, std::max<int64>(regions, 4));
    padTo8(*stream);
    dataID().writeID(*stream);
    // Zero until updateHeader knows the number of frames; readHeader takes it as the mark of an
    // unfinished file.
    stream->writeInt64(0);
    dataOffset = stream->tell();
    return true;
}

bool Wave64FileHandler::updateHeader(FStream* stream)
{
    // Works in three steps: walk the chunks and rewrite in place what keeps its size, then move
    // and replace chunks through the table, then store the RIFF size. MediaFrameCount must be up
    // to date before the call.
    if (!stream) return false;
    stream->rewind();
    stream->setByteOrder(streamByteOrder(false));
    WzMedia::IAttributes* info = wave64InfoOf(file);
    // The last argument is false, so the AudioSampleFormat the samples were written in is left
    // alone.
    const WaveFormatChunk::Layout layout = WaveFormatChunk::choose(file, true, false);
    // Whole bytes per sample times channels: 24-bit stereo gives 3 * 2 = 6.
    const int64 frameSize =
        ((wave64IntInfo(file, "AudioSampleSize", 16) + 7) / 8) * wave64IntInfo(file, "AudioChannels", 1);

    // Identifiers the handler does not know, copied because the one read in the loop is gone after
    // each turn. They are released only after the last use of the table.
    std::vector<AUID*> others;
    AChunkList table(&junkID(), 8);
    bool walked = true, seenRiff = false, seenFormat = false, seenData = false, seenBext = false,
         seenIXML = false;
    int64 position = 0;
    for (;;)
    {
        if (stream->seek(position, 0) != position)
        {
            walked = false;
            break;
        }
        AUID id;
        // The chunks end normally where no identifier can be read or where zeros follow. An
        // identifier without its size, below, counts as damage instead.
        if (!id.read(*stream) || id.isZero()) break;
        uint64 size = 0;
        if (!stream->readInt64u(size))
        {
            walked = false;
            break;
        }
        if (id == riffID())
        {
            if (seenRiff)
            {
                walked = false;
                break;
            }
            seenRiff = true;
            AUID form;
            if (!form.read(*stream) || !(form == waveID()))
            {
                walked = false;
                break;
            }
            // The RIFF chunk is not entered in the table; its size is computed separately at the
            // end.
            position += 40;
            continue;
        }
        // A chunk smaller than its header ends the chunks; the data chunk of
        // an unfinished file has the size 0 and is about to get its own.
        const bool isData = id == dataID();
        if (!isData && (size < uint64(kHeader) || size > uint64(std::numeric_limits<int64>::max() / 2)))
            break;
        bool* seen = id == formatID() ? &seenFormat
                     : id == dataID() ? &seenData
                     : id == bextID() ? &seenBext
                     : id == ixmlID() ? &seenIXML
                                      : nullptr;
        // A second format, data, bext or iXML chunk leaves it open which one to update, so the
        // walk is given up. Marker, junk and unknown chunks may repeat.
        if (seen && *seen)
        {
            walked = false;
            break;
        }
        if (seen) *seen = true;
        const IChunkHeader* key = nullptr;
        for (const AUID* known : {&formatID(), &dataID(), &bextID(), &ixmlID(), &markerID(), &junkID()})
            if (id == *known) key = known;
        if (!key)
        {
            others.push_back(new AUID(id));
            key = others.back();
        }
        AChunkInfo* entry = table.add(key, position, static_cast<int64>(size));
        bool rewritten = false;
        if (id == formatID())
        {
            // Only the contents are rewritten, within the room the chunk already has; the stream
            // stands right behind the header here.
            WaveFormatChunk::rewrite(*stream, layout, static_cast<int64>(size) - kHeader);
            rewritten = true;
        }
        else if (id == markerID())
        {
            // The inverse of the size writeHeader stored: 156 gives (156 - 24 - 4) / 32 = 4
            // entries.
            writeMarkers(*stream, (static_cast<int64>(size) - kHeader - 4) / 32);
            rewritten = true;
        }
        else if (isData)
        {
            // The old size is replaced before the walk goes on, so the next chunk is looked for
            // behind the real samples. 1000 frames of 6 bytes give 6024.
            entry->size = wave64IntInfo(file, "MediaFrameCount", 0) * frameSize + kHeader;
            entry->fixed = true;
            stream->seek(position + 16, 0);
            stream->writeInt64(entry->size);
        }
        const int64 end = position + entry->size;
        // Clears only the bytes up to the next multiple of 8, where the following chunk starts, so
        // that chunk is not touched.
        if (rewritten && alignUp(end) != end && stream->seek(end, 0) == end) padTo8(*stream);
        position = alignUp(end);
    }

    bool placed = true;
    if (walked)
    {
        // Chunks that claim more than the file holds end with it, so that
        // retiring one never writes past the file's end.
        const int64 length = stream->seek(0, 2);
        if (length >= 0) table.cutAt(length);
        // The broadcast record is renewed only where a chunk for it exists, and is given that
        // chunk's size as its limit.
        if (AChunkInfo* bext = table.find(bextID()))
        {
            const int64 at = table.getDataPosition(*bext);
            if (stream->seek(at, 0) == at)
                ABroadcastChunkHandler(info).write(stream, table.getDataSize(*bext));
        }
        FMemoryStream* content = nullptr;
        int64 wanted = 1;
        if (MediaInfo::has(info, "ChunkIXML") &&
            (!MediaInfo::getInt(info, "ChunkIXML", wanted) || wanted != 0))
        {
            AIXmlHandler ixml(file->getInfo());
            if (AChunkInfo* old = table.find(ixmlID()))
            {
                const int64 at = table.getDataPosition(*old);
                // The new iXML content may draw on the old chunk, so it has to be built before
                // that chunk is retired below.
                if (stream->seek(at, 0) == at) content = ixml.build(stream, table.getDataSize(*old));
            }
            if (!content) content = ixml.build(nullptr, 0);
        }
        // Done even when no new content was built, so switching the iXML chunk off also removes
        // the old one.
        table.retire(*stream, ixmlID());
        walked = table.compact(*stream);
        if (content)
        {
            placed = table.place(*stream, &ixmlID(), *content) != nullptr;
            content->releaseRef();
        }
    }
    if (placed)
    {
        // The whole file: the last chunk's pad counts when it is there.
        const int64 length = stream->seek(0, 2);
        const int64 riffSize = length >= table.getAlignedEnd() ? table.getAlignedEnd() : table.getEnd();
        AUID first;
        // The RIFF size sits at byte 16, behind the identifier, and is at least 40, the header and
        // form alone.
        if (stream->seek(0, 0) == 0 && first.read(*stream) && stream->seek(16, 0) == 16)
            stream->writeInt64(std::max<int64>(riffSize, 40));
    }
    for (AUID* id : others)
        id->releaseRef();
    return walked && placed;
}

bool Wave64FileHandler::copyInfo(WzMedia::IAttributes* from)
{
    bool copied = AudioFileHandler::copyInfo(from);
    // Only attributes that the source has are copied; where it lacks one, this file keeps its own.
    for (const char* key :
         {"MusicalSignature", "MusicalBeats", "MusicalTempo", "AudioHitpointList", "Codec Attributes"})
        if (MediaInfo::has(from, key)) copied = WzMedia::copyAttribute(wave64InfoOf(file), key, from);
    return copied;
}

void Wave64FileHandler::removeUnsupportedInfo()
{
    // Without these attributes WaveFormatChunk::choose derives the format from sample size and
    // channels. An unknown channel count reads as 0 and removes them too.
    if (wave64IntInfo(file, "AudioChannels", 0) <= 2)
        MediaInfo::remove(wave64InfoOf(file), "Codec Attributes");
}
