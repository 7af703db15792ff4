#pragma once
// The standard MIDI file codec, reading side. MidiFileReader walks a file from
// a stream and reports what it finds through virtual callbacks; the previews,
// the import and the flattening reader derive from it. It knows nothing of the
// document model and never owns the stream.
//
// Every size in the file comes from outside, so nothing is trusted: a
// variable-length number has at most four bytes (a fifth fails the track),
// every count is bounded by the bytes left in its chunk (a longer one fails
// the track), and the next chunk header is always read at the previous chunk's
// start plus its declared length (bounded by the stream), whatever happened
// inside it. Timing values that cannot be played are skipped, the previous
// ones staying in force: a tempo of 0 or with fewer than three bytes, a time
// signature with numerator 0 or fewer than two bytes; a denominator power
// above 6 counts as 6 (64). A system exclusive event with a count of 0 is
// skipped too.

#include "base/object/ftypes.h"

#include <string>
#include <vector>

class FStream;

// The header as the reader and the writer hold it.
struct SmfHeader
{
    int16 format = 0;
    int16 trackCount = 0;
    // 1 for SMPTE timing, else 0.
    int16 isSmpte = 0;
    // Ticks per quarter note, or ticks per frame when isSmpte.
    int16 division = 0;
    // The frame rate as stored, a negative number (-24, -25, -29, -30); 0 when not SMPTE.
    int16 smpteFrames = 0;
};

namespace Smf
{

constexpr uint32 kHeaderId = 0x4D546864; // "MThd"
constexpr uint32 kTrackId = 0x4D54726B;  // "MTrk"

constexpr uint8 kMetaSequenceNumber = 0x00;
constexpr uint8 kMetaText = 0x01;
constexpr uint8 kMetaTrackName = 0x03;
constexpr uint8 kMetaLyric = 0x05;
constexpr uint8 kMetaMarker = 0x06;
constexpr uint8 kMetaChannelPrefix = 0x20;
constexpr uint8 kMetaPort = 0x21;
constexpr uint8 kMetaEndOfTrack = 0x2F;
constexpr uint8 kMetaTempo = 0x51;
constexpr uint8 kMetaTimeSignature = 0x58;
constexpr uint8 kMetaKeySignature = 0x59;
constexpr uint8 kMetaPrivate = 0x7E;
constexpr uint8 kMetaSequencerSpecific = 0x7F;

// Data bytes of a channel status: 1 for 0xCn and 0xDn, 2 for the other
// channel statuses, 0 for anything else.
inline int32 dataBytesOf(uint8 status)
{
    if (status < 0x80 || status >= 0xF0) return 0;
    const uint8 kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

} // namespace Smf

class MidiFileReader
{
public:
    // Opaque handle of a derived class's track; null is none.
    using Track = void*;

    // Where findPrivateMeta found the private record.
    struct PrivateMeta
    {
        int64 eventPosition = -1; // before the event's delta time
        int64 eventSize = 0;      // bytes of the whole event
        int64 payloadPosition = -1;
        int64 payloadLength = 0;
        int64 chunkLengthPosition = -1;
        uint32 chunkLength = 0;
        int16 value = 0;
    };

    // Records the stream's position as the file's start.
    explicit MidiFileReader(FStream& stream);
    MidiFileReader(const MidiFileReader&) = delete;
    MidiFileReader& operator=(const MidiFileReader&) = delete;
    virtual ~MidiFileReader();

    // False stops the read (after the header, before any track).
    virtual bool onHeaderRead() { return true; }
    virtual void onReadEnd() {}
    // The track for a chunk index, or for a channel when dividing by channel.
    virtual Track createTrack(int32 channel) = 0;
    // Latin-1/system 8-bit text, zero-terminated.
    virtual void setTrackName(Track track, const char8* text) = 0;
    // time -1 when the chunk had no end-of-track event.
    virtual void endTrack(Track track, int64 time) = 0;
    virtual void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) = 0;
    // The message from F0 to F7.
    virtual void onSysex(Track track, int64 time, const uint8* bytes, int32 size) = 0;
    // bytes is null when length is 0, else zero-terminated behind length.
    virtual void onMetaEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) = 0;
    // Text (0x01) and lyric (0x05) events.
    virtual void onTextEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) = 0;
    virtual void onTempo(int64 time, float secondsPerQuarter) = 0;
    virtual void onTimeSignature(int64 time, int32 numerator, int32 denominator) = 0;
    // Every track name event (0x03) where it stands, whether or not it names
    // the track; `channel` as for createTrack. Nothing by default.
    virtual void onTrackNameEvent(int32 /*channel*/, int64 /*time*/, int32 /*length*/, const uint8* /*bytes*/) {}
    // True when handled; false reports the marker as a meta event.
    virtual bool onMarker(int64 time, uint8 type, int32 length, const uint8* bytes) = 0;

    // Two 32-bit big-endian values.
    bool readChunkHeader(uint32& id, uint32& length);
    // At most four bytes; false for a fifth or a short read.
    bool readVariableLength(uint32& value, int32& count);
    bool readHeader();
    // One track chunk of `length` bytes from the stream's position; `channel`
    // is the chunk's index, handed to createTrack.
    bool readTrack(int32 channel, uint32 length);
    // The whole file. position is the import position (-1.0 for none); with
    // one and the import option "Import dropped File as single Part", every
    // chunk goes into one track.
    bool readFile(double position);
    // The private record of `id` in the second track chunk (or the only one of
    // a format 0 file); true when one with a payload was found.
    bool findPrivateMeta(uint32 id, PrivateMeta& found);

    const SmfHeader& getHeader() const { return header; }
    // Track chunks the last readFile could not read whole.
    int32 getFailedTrackCount() const { return failedTracks; }

protected:
    SmfHeader header;
    FStream& stream;
    int64 startPosition = 0;
    // The track that receives every chunk when mergeTracks is set.
    Track mergeTrack = nullptr;
    bool mergeTracks = false;
    // A format 0 file is divided into one track per channel.
    bool splitChannels = false;

private:
    class Cursor;
    bool readEvents(int32 channel, Cursor& cursor);
    bool seekChunkEnd(int64 chunkStart, uint32 length);
    int64 streamEnd();

    int32 failedTracks = 0;
    std::vector<uint8> chunk;
    std::vector<uint8> buffer;
};
