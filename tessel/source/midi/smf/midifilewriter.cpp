/*
 * Turns events with absolute tick times into the bytes of a MIDI file, through a stream that can
 * seek. The calls must come in order: writeHeader, then beginTrack, events and endTrack for each
 * track, then finishFile. lastTime is both the time of the last event kept and the mark of an open
 * track, -1 meaning closed. header.trackCount starts at -1, which means no header yet, and counts
 * finished tracks afterwards. Lengths and the track count are first written provisionally and
 * patched by seeking back.
 */
#include "midi/smf/midifilewriter.h"

#include "base/streams/fstream.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{

// The argument that makes the stream write big-endian, as the file format demands: 1 on a
// little-endian host, 0 on a big-endian one.
constexpr uint16 kSmfWriterBigEndian = std::endian::native == std::endian::big ? 0 : 1;

} // namespace

MidiFileWriter::MidiFileWriter(FStream* stream) : stream(stream), startPosition(stream ? stream->tell() : 0)
{
    header.trackCount = -1;
}

MidiFileWriter::~MidiFileWriter() = default;

bool MidiFileWriter::writeChunkHeader(uint32 id, uint32 length)
{
    return stream && stream->writeInt32u(id) && stream->writeInt32u(length);
}

bool MidiFileWriter::writeHeader(const SmfHeader& value)
{
    // A second header, like a null stream, is accepted without writing, so the first header stays
    // in force.
    if (header.trackCount != -1 || !stream) return true;
    header = value;
    stream->setByteOrder(kSmfWriterBigEndian);
    // SMPTE timing puts the negative frame rate in the high byte and ticks per frame in the low
    // one: -25 with 40 ticks gives 0xE728.
    const uint16 division = value.isSmpte ? uint16((value.smpteFrames << 8) | (value.division & 0xFF) | 0x8000)
                                          : uint16(value.division);
    if (!writeChunkHeader(Smf::kHeaderId, 6) || !stream->writeInt16u(uint16(value.format)) ||
        !stream->writeInt16u(uint16(value.trackCount)) || !stream->writeInt16u(division))
        return false;
    // From here the field counts the tracks really written; the count passed in only fills the
    // place that finishFile patches.
    header.trackCount = 0;
    return true;
}

bool MidiFileWriter::finishFile()
{
    if (!stream) return false;
    const int64 here = stream->tell();
    // The count stands 10 bytes into the file, behind the 8-byte chunk header and the 2-byte
    // format.
    if (stream->seek(startPosition + 10, 0) != startPosition + 10) return false;
    const bool ok = stream->writeInt16u(uint16(header.trackCount < 0 ? 0 : header.trackCount));
    stream->seek(here, 0);
    return ok;
}

bool MidiFileWriter::beginTrack(const char16* name)
{
    // Tracks cannot nest, and one needs a written header first.
    if (!stream || lastTime != -1 || header.trackCount == -1) return false;
    if (!writeChunkHeader(Smf::kTrackId, 0)) return false;
    trackStart = int32(stream->tell());
    // Opens the track. A range starting at 960 gives an event at 1440 a first delta of 480.
    lastTime = rangeStart;
    runningStatus = 0;
    if (name)
    {
        Veltraxon::String text(name);
        if (text.toMultiByte())
        {
            const char8* bytes = text.text8();
            const int32 length = bytes ? int32(std::strlen(bytes)) : 0;
            if (!writeMeta(Smf::kMetaTrackName, 0, reinterpret_cast<const uint8*>(bytes), length)) return false;
        }
    }
    runningStatus = 0;
    return true;
}

bool MidiFileWriter::endTrack()
{
    if (!stream || lastTime == -1) return false;
    if (!writeMeta(Smf::kMetaEndOfTrack, 0, nullptr, 0)) return false;
    const int64 end = stream->tell();
    // The length field is the four bytes just before trackStart; the end-of-track event is already
    // counted in it.
    if (stream->seek(trackStart - 4, 0) != trackStart - 4) return false;
    const bool ok = stream->writeInt32u(uint32(end - trackStart));
    stream->seek(end, 0);
    trackStart = -1;
    lastTime = -1;
    runningStatus = 0;
    ++header.trackCount;
    return ok;
}

bool MidiFileWriter::passTime(int32 time, bool& written)
{
    written = false;
    if (!stream || lastTime == -1) return false;
    const int64 delta = int64(time) - lastTime;
    // The result stays true for a filtered event and only written tells the caller to send no
    // bytes. lastTime is left alone then, so the next delta still counts from the last event kept.
    if (delta < 0 || time > rangeEnd) return true;
    lastTime = time;
    if (!writeVariableLength(int32(delta))) return false;
    written = true;
    return true;
}

bool MidiFileWriter::writeChannelEvent(int32 time, uint8 status, uint8 data1, uint8 data2)
{
    // Refused before anything is written: no channel status.
    const int32 count = Smf::dataBytesOf(status);
    if (count == 0 || status < 0x80 || status >= 0xF0) return false;
    bool written = false;
    if (!passTime(time, written)) return false;
    if (!written) return true;
    // Running status: repeat is true when the status differs from the last one, and only then is
    // the status byte written.
    const bool repeat = status != runningStatus;
    if (repeat && !stream->writeUInt8(status)) return false;
    runningStatus = status;
    // A data byte with its top bit set would read as a status.
    if (!stream->writeUInt8(data1 & 0x7F)) return false;
    return count == 1 || stream->writeUInt8(data2 & 0x7F);
}

bool MidiFileWriter::writeSysexStart(int32 time, int32 length)
{
    bool written = false;
    if (!passTime(time, written)) return false;
    if (!written) return true;
    // A system exclusive event cancels running status, so the next channel event must carry its
    // status byte.
    runningStatus = 0;
    return stream->writeUInt8(0xF0) && writeVariableLength(length);
}

bool MidiFileWriter::writeRaw(const uint8* bytes, int32 length)
{
    if (!stream) return false;
    return length <= 0 || (bytes && stream->writeRaw(bytes, length) == length);
}

// Takes a ready delta and leaves lastTime alone; writeMetaAt is the variant that filters by time
// and advances it.
bool MidiFileWriter::writeMeta(uint8 type, int32 delta, const uint8* bytes, int32 length)
{
    if (!stream) return false;
    runningStatus = 0;
    if (!writeVariableLength(delta) || !stream->writeUInt8(0xFF) || !stream->writeUInt8(type) ||
        !writeVariableLength(length))
        return false;
    return !bytes || length <= 0 || stream->writeRaw(bytes, length) == length;
}

bool MidiFileWriter::writeMetaAt(uint8 type, int32 time, const uint8* bytes, int32 length, int32 value)
{
    uint8 made[4] = {};
    if (!bytes)
    {
        if (length > 4 || length < 0) return false;
        // A value of 300 gives 44, 2, 0, 0.
        for (int32 k = 0; k < 4; ++k)
            made[k] = uint8((value >> (7 * k)) & 0x7F);
        bytes = made;
    }
    if (!stream || lastTime == -1) return false;
    const int64 delta = int64(time) - lastTime;
    if (delta < 0 || time > rangeEnd) return true;
    lastTime = time;
    return writeMeta(type, int32(delta), bytes, length);
}

bool MidiFileWriter::writeTempo(int32 time, float microsecondsPerQuarter)
{
    const uint32 micros = uint32(std::max(0.0f, microsecondsPerQuarter));
    const uint8 bytes[3] = {uint8(micros >> 16), uint8(micros >> 8), uint8(micros)};
    return writeMetaAt(Smf::kMetaTempo, time, bytes, 3, 0);
}

bool MidiFileWriter::writeTimeSignature(int32 time, int32 numerator, int32 denominator)
{
    // The file stores the denominator as a power of two: 8 gives 3, and 6 is rounded down to 2.
    // The small addend keeps an exact power from falling just below its integer.
    const int32 power = denominator > 0 ? int32(std::log(double(denominator)) / std::log(2.0) + 1e-9) : 0;
    const uint8 bytes[4] = {uint8(numerator), uint8(power), 24, 8};
    return writeMetaAt(Smf::kMetaTimeSignature, time, bytes, 4, 0);
}

bool MidiFileWriter::writeVariableLength(int32 value)
{
    if (!stream) return false;
    // Packs 7-bit groups with the last one to be sent on top, then sends from the low byte until
    // one lacks the top bit. 200 becomes 0x4881 and goes out as 81 48. The buffer holds four
    // groups, so values must stay within 0x0FFFFFFF.
    uint32 buffer = uint32(value) & 0x7F;
    int32 rest = value;
    while ((rest >>= 7) > 0)
    {
        buffer <<= 8;
        buffer |= 0x80;
        buffer += uint32(rest) & 0x7F;
    }
    for (;;)
    {
        const uint8 byte = uint8(buffer);
        if (!stream->writeUInt8(byte)) return false;
        if (!(byte & 0x80)) return true;
        buffer >>= 8;
    }
}

bool MidiFileWriter::writePrivateMeta(uint32 identifier, int16 value, const uint8* bytes, int32 length,
                                      int64& written)
{
    written = 0;
    if (!stream || length < 0) return false;
    // The order is set here too, so the record can be written into a stream that never went
    // through writeHeader.
    stream->setByteOrder(kSmfWriterBigEndian);
    runningStatus = 0;
    const int64 before = stream->tell();
    // The count includes the four identifier bytes and the two of the value, hence length + 6.
    const bool ok = stream->writeUInt8(0x00) && stream->writeUInt8(0xFF) && stream->writeUInt8(Smf::kMetaPrivate) &&
                    writeVariableLength(length + 6) && stream->writeInt32u(identifier) &&
                    stream->writeInt16u(uint16(value)) &&
                    (length == 0 || (bytes && stream->writeRaw(bytes, length) == length));
    if (ok) written = stream->tell() - before;
    return ok;
}
