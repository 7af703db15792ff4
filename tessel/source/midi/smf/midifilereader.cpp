#include "midi/smf/midifilereader.h"

#include "base/streams/fstream.h"
#include "midi/setup/pmidisetup.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{

// The streamer's order that makes 16- and 32-bit values big-endian.
constexpr uint16 kSmfReaderBigEndian = std::endian::native == std::endian::big ? 0 : 1;

} // namespace

// Reads inside one chunk's bytes; every read fails rather than pass the end.
class MidiFileReader::Cursor
{
public:
    Cursor(const uint8* data, int64 size) : data(data), size(size) {}

    int64 left() const { return size - at; }
    int64 position() const { return at; }
    bool byte(uint8& out)
    {
        if (at >= size) return false;
        out = data[at++];
        return true;
    }
    bool number(uint32& out)
    {
        out = 0;
        for (int32 i = 0; i < 4; ++i)
        {
            uint8 b = 0;
            if (!byte(b)) return false;
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    // `count` bytes, or false when fewer are left.
    const uint8* take(uint32 count)
    {
        if (int64(count) > left()) return nullptr;
        const uint8* p = data + at;
        at += count;
        return p;
    }

private:
    const uint8* data;
    int64 size;
    int64 at = 0;
};

MidiFileReader::MidiFileReader(FStream& stream) : stream(stream), startPosition(stream.tell()) {}

MidiFileReader::~MidiFileReader() = default;

int64 MidiFileReader::streamEnd()
{
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end;
}

bool MidiFileReader::readChunkHeader(uint32& id, uint32& length)
{
    return stream.readInt32u(id) && stream.readInt32u(length);
}

bool MidiFileReader::readVariableLength(uint32& value, int32& count)
{
    value = 0;
    count = 0;
    for (int32 i = 0; i < 4; ++i)
    {
        uint8 b = 0;
        if (!stream.readUInt8(b)) return false;
        ++count;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

bool MidiFileReader::readHeader()
{
    stream.setByteOrder(kSmfReaderBigEndian);
    if (stream.seek(startPosition, 0) != startPosition) return false;
    uint32 id = 0, length = 0;
    if (!readChunkHeader(id, length) || id != Smf::kHeaderId) return false;
    // The three fields must lie inside the chunk.
    if (length < 6) return false;
    uint16 format = 0, tracks = 0, division = 0;
    if (!stream.readInt16u(format) || !stream.readInt16u(tracks) || !stream.readInt16u(division)) return false;
    header.format = int16(format);
    header.trackCount = int16(tracks);
    if (division & 0x8000)
    {
        header.isSmpte = 1;
        header.division = int16(division & 0xFF);
        header.smpteFrames = int16(((division & 0x7F00) >> 8) - 128);
    }
    else
    {
        header.isSmpte = 0;
        header.division = int16(division);
        header.smpteFrames = 0;
    }
    return seekChunkEnd(startPosition, length);
}

bool MidiFileReader::seekChunkEnd(int64 chunkStart, uint32 length)
{
    const int64 target = std::min(chunkStart + 8 + int64(length), streamEnd());
    return stream.seek(target, 0) == target;
}

bool MidiFileReader::readTrack(int32 channel, uint32 length)
{
    const int64 here = stream.tell();
    const int64 available = std::max<int64>(0, std::min<int64>(int64(length), streamEnd() - here));
    chunk.resize(size_t(available));
    const int64 got = available > 0 ? stream.readRaw(chunk.data(), available) : 0;
    const int64 usable = std::max<int64>(0, got);
    Cursor cursor(chunk.data(), usable);
    const bool complete = readEvents(channel, cursor);
    return complete && usable == int64(length);
}

bool MidiFileReader::readEvents(int32 channel, Cursor& cursor)
{
    int64 time = 0;
    Track track = mergeTracks ? mergeTrack : nullptr;
    uint8 running = 0;
    int32 runningBytes = 0;
    std::string name;
    bool haveName = false;
    bool nameTaken = false;
    bool timingSeen = false;
    // Meta and system exclusive events of a divided file carry no channel:
    // they go with the latest channel event's channel (channel 0 before any),
    // so that they make no track of their own.
    int32 eventChannel = channel;
    const bool dividing = header.format == 0 && splitChannels;
    const bool closesOwnTrack = !mergeTracks && !splitChannels;
    bool ok = true;

    auto getTrack = [&]() {
        if (!track) track = createTrack(dividing ? eventChannel : channel);
        return track;
    };

    while (cursor.left() > 0)
    {
        uint32 delta = 0;
        uint8 b = 0;
        if (!cursor.number(delta) || !cursor.byte(b))
        {
            ok = false;
            break;
        }
        time += delta;
        if (dividing)
        {
            if (b < 0xF0) eventChannel = (b < 0x80 ? running : b) & 0x0F;
            else if (!running) eventChannel = 0;
            else eventChannel = running & 0x0F;
            track = nullptr;
        }

        if (b >= 0x80 && b < 0xF0)
        {
            const int32 count = Smf::dataBytesOf(b);
            uint8 data1 = 0, data2 = 0;
            if (!cursor.byte(data1) || (count == 2 && !cursor.byte(data2)))
            {
                ok = false;
                break;
            }
            // Data bytes are 7-bit: a damaged file's top bits never reach an
            // event (a velocity of 144), the bytes taken stay as they were.
            onChannelEvent(getTrack(), time, b, data1 & 0x7F, data2 & 0x7F);
            running = b;
            runningBytes = count;
        }
        else if (b == 0xF0 || b == 0xF7)
        {
            uint32 count = 0;
            const uint8* bytes = nullptr;
            if (!cursor.number(count) || !(bytes = cursor.take(count)))
            {
                ok = false;
                break;
            }
            if (count == 0) continue;
            buffer.resize(size_t(count) + 1);
            buffer[0] = 0xF0;
            std::memcpy(buffer.data() + 1, bytes, count);
            buffer[count] = 0xF7;
            onSysex(getTrack(), time, buffer.data(), int32(count + 1));
        }
        else if (b == 0xFF)
        {
            uint8 type = 0;
            uint32 count = 0;
            const uint8* bytes = nullptr;
            if (!cursor.byte(type) || !cursor.number(count) || !(bytes = cursor.take(count)))
            {
                ok = false;
                break;
            }
            const uint8* data = nullptr;
            if (count > 0)
            {
                buffer.resize(size_t(count) + 1);
                std::memcpy(buffer.data(), bytes, count);
                buffer[count] = 0;
                data = buffer.data();
            }
            const int32 length = int32(count);
            switch (type)
            {
            case Smf::kMetaMarker:
                if (!onMarker(time, type, length, data)) onMetaEvent(getTrack(), time, type, length, data);
                break;
            case Smf::kMetaTrackName:
                onTrackNameEvent(channel, time, length, data);
                if (data && !nameTaken)
                {
                    name.assign(reinterpret_cast<const char*>(data), count);
                    haveName = nameTaken = true;
                }
                break;
            case Smf::kMetaText:
            case Smf::kMetaLyric:
                onTextEvent(getTrack(), time, type, length, data);
                // A text names the track until a track name comes.
                if (type == Smf::kMetaText && data && !nameTaken)
                {
                    name.assign(reinterpret_cast<const char*>(data), count);
                    haveName = true;
                }
                break;
            case Smf::kMetaTempo:
                if (count >= 3)
                {
                    const uint32 micros = uint32(bytes[0]) << 16 | uint32(bytes[1]) << 8 | bytes[2];
                    if (micros > 0) onTempo(time, float(double(micros) / 1000000.0));
                }
                timingSeen = true;
                break;
            case Smf::kMetaTimeSignature:
                if (count >= 2 && bytes[0] > 0) onTimeSignature(time, bytes[0], 1 << std::min<int32>(bytes[1], 6));
                timingSeen = true;
                break;
            case Smf::kMetaEndOfTrack:
                if (dividing)
                {
                    // The channels' tracks are closed when the file ends.
                    time = 0;
                    track = nullptr;
                    break;
                }
                if (!track)
                {
                    // A chunk of tempo and signatures only makes no track.
                    if (timingSeen) break;
                    track = createTrack(channel);
                    if (!track) break;
                }
                if (haveName) setTrackName(track, name.c_str());
                if (closesOwnTrack)
                {
                    endTrack(track, time);
                    track = nullptr;
                }
                time = 0;
                haveName = nameTaken = false;
                break;
            default:
                onMetaEvent(getTrack(), time, type, length, data);
                break;
            }
        }
        else if (b > 0xF0)
        {
            // System common and real-time statuses have no place in a file: only the byte is taken.
        }
        else if (running)
        {
            uint8 data2 = 0;
            if (runningBytes == 2 && !cursor.byte(data2))
            {
                ok = false;
                break;
            }
            onChannelEvent(getTrack(), time, running, b, data2 & 0x7F);
        }
        // A data byte without running status is dropped.
    }
    // Also after a damaged chunk or one without an end of track, so that what
    // was read is kept whole, its name included.
    if (track && closesOwnTrack)
    {
        if (haveName) setTrackName(track, name.c_str());
        endTrack(track, -1);
    }
    return ok;
}

bool MidiFileReader::readFile(double position)
{
    if (!readHeader() || !onHeaderRead()) return false;
    mergeTrack = nullptr;
    failedTracks = 0;
    mergeTracks = position != -1.0 && (PMidiSetup::instance()->getFileFilterSetup().importFlags &
                                       PMidiFileFilterSetup::kImportDroppedFileAsSinglePart) != 0;
    const int64 end = streamEnd();
    for (int32 i = 0; i < header.trackCount; ++i)
    {
        const int64 chunkStart = stream.tell();
        uint32 id = 0, length = 0;
        if (chunkStart + 8 > end || !readChunkHeader(id, length)) break;
        if (id == Smf::kTrackId && !readTrack(i, length)) ++failedTracks;
        // A damaged chunk must not misalign the next header.
        if (!seekChunkEnd(chunkStart, length) || stream.tell() >= end) break;
    }
    if (mergeTracks || splitChannels) endTrack(mergeTrack, -1);
    onReadEnd();
    return true;
}

bool MidiFileReader::findPrivateMeta(uint32 id, PrivateMeta& found)
{
    found = PrivateMeta();
    if (!readHeader() || !onHeaderRead()) return false;
    const int64 end = streamEnd();
    for (int32 i = 0; i < header.trackCount; ++i)
    {
        const int64 chunkStart = stream.tell();
        uint32 chunkId = 0, length = 0;
        if (chunkStart + 8 > end || !readChunkHeader(chunkId, length)) return false;
        if (chunkId == Smf::kTrackId && (i == 1 || header.format == 0))
        {
            const int64 body = stream.tell();
            const int64 available = std::max<int64>(0, std::min<int64>(int64(length), end - body));
            chunk.resize(size_t(available));
            const int64 got = std::max<int64>(0, available > 0 ? stream.readRaw(chunk.data(), available) : 0);
            Cursor cursor(chunk.data(), got);
            uint8 running = 0;
            while (cursor.left() > 0)
            {
                const int64 eventStart = cursor.position();
                uint32 delta = 0, count = 0;
                uint8 b = 0, type = 0;
                if (!cursor.number(delta) || !cursor.byte(b)) break;
                if (b == 0xFF)
                {
                    const uint8* bytes = nullptr;
                    if (!cursor.byte(type) || !cursor.number(count) || !(bytes = cursor.take(count))) break;
                    if (type == Smf::kMetaPrivate && count >= 6 &&
                        (uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3]) == id)
                    {
                        found.eventPosition = body + eventStart;
                        found.eventSize = cursor.position() - eventStart;
                        found.payloadPosition = body + (cursor.position() - count) + 6;
                        found.payloadLength = int64(count) - 6;
                        found.chunkLengthPosition = chunkStart + 4;
                        found.chunkLength = length;
                        found.value = int16(uint16(bytes[4] << 8 | bytes[5]));
                        return found.payloadLength != 0;
                    }
                }
                else if (b == 0xF0 || b == 0xF7)
                {
                    if (!cursor.number(count) || !cursor.take(count)) break;
                }
                else if (b >= 0x80 && b < 0xF0)
                {
                    running = b;
                    if (!cursor.take(uint32(Smf::dataBytesOf(b)))) break;
                }
                else if (b < 0x80 && running)
                {
                    if (Smf::dataBytesOf(running) == 2 && !cursor.take(1)) break;
                }
            }
            return false;
        }
        if (!seekChunkEnd(chunkStart, length) || stream.tell() >= end) return false;
    }
    return false;
}
