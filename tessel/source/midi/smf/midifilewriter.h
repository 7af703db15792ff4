#pragma once
// The standard MIDI file codec, writing side. MidiFileWriter writes a file
// into a stream event by event: delta times from absolute ticks, running
// status, and chunk lengths and the track count patched when a track or the
// file ends. It never owns the stream.
//
// Timed writes pass a filter: an event earlier than the last one written, or
// past rangeEnd, is dropped and the call still succeeds; the first delta of a
// track counts from rangeStart, which becomes the track's time 0.

#include "midi/smf/midifilereader.h"

class FStream;

class MidiFileWriter
{
public:
    // stream may be null: then nothing is written.
    explicit MidiFileWriter(FStream* stream);
    MidiFileWriter(const MidiFileWriter&) = delete;
    MidiFileWriter& operator=(const MidiFileWriter&) = delete;
    virtual ~MidiFileWriter();

    bool writeHeader(const SmfHeader& header);
    // Stores the number of tracks written in the header.
    bool finishFile();

    // name: written as a track name event when it converts to 8-bit text.
    bool beginTrack(const char16* name);
    bool endTrack();

    bool writeChannelEvent(int32 time, uint8 status, uint8 data1, uint8 data2);
    // F0 and the count; the caller then writes the count bytes with writeRaw
    // (the message without its F0, ending with F7).
    bool writeSysexStart(int32 time, int32 length);
    bool writeRaw(const uint8* bytes, int32 length);
    bool writeMeta(uint8 type, int32 delta, const uint8* bytes, int32 length);
    // Without bytes, at most 4 bytes made from value, 7 bits each, lowest first.
    bool writeMetaAt(uint8 type, int32 time, const uint8* bytes, int32 length, int32 value);
    bool writeTempo(int32 time, float microsecondsPerQuarter);
    bool writeTimeSignature(int32 time, int32 numerator, int32 denominator);
    bool writeVariableLength(int32 value);
    bool writeChunkHeader(uint32 id, uint32 length);
    // The private record (00 FF 7E, count, identifier, value, payload) at the
    // stream's position; written is the bytes it took, 0 on failure.
    bool writePrivateMeta(uint32 identifier, int16 value, const uint8* bytes, int32 length, int64& written);

    const SmfHeader& getHeader() const { return header; }
    int32 getRangeStart() const { return rangeStart; }
    int32 getRangeEnd() const { return rangeEnd; }
    void setRange(int32 start, int32 end)
    {
        rangeStart = start;
        rangeEnd = end;
    }
    bool isTrackOpen() const { return lastTime != -1; }

protected:
    // The time filter: true when the event is to be written (its delta then is).
    bool passTime(int32 time, bool& written);

    SmfHeader header;
    FStream* stream;
    int32 trackStart = -1;
    int32 lastTime = -1;
    int32 rangeStart = 0;
    int32 rangeEnd = 0x7FFFFFFF;
    uint8 runningStatus = 0;
    int64 startPosition = 0;
};
