/*
 * Takes tests from hand-written track events to text that can be compared. The builders nest,
 * smfFile putting a header before one chunk per track, and they do not check the events they are
 * given, so malformed files can be built too. Both readers turn the callbacks of MidiFileReader
 * into lines and use the Track handle as a plain number, channel plus one, with no object behind
 * it. The text of MidicsvDump is compared with the tool's output after normaliseMidicsv, so a
 * change to the line form of one needs the same change in the other.
 */
#pragma once
// Shared pieces of the standard MIDI file tests: byte strings of files, a
// reader that logs every callback, and a dump of the reader in the line form
// of `midicsv`, diffed against that tool.

#include "base/streams/fmemorystream.h"
#include "midi/smf/midifilereader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace SmfTesting
{

using Bytes = std::vector<uint8>;

// Most significant byte first, as the file format wants it: 6 becomes 00 00 00 06.
inline Bytes be32(uint32 v)
{
    return {uint8(v >> 24), uint8(v >> 16), uint8(v >> 8), uint8(v)};
}

// The length is written as given, but the six bytes of fields are always there: a length of 4
// declares less than follows, and a length of 8 adds two filler bytes for the reader to skip.
inline Bytes headerChunk(int32 format, int32 tracks, uint16 division, uint32 length = 6)
{
    Bytes out = {'M', 'T', 'h', 'd'};
    const Bytes size = be32(length);
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), {uint8(format >> 8), uint8(format), uint8(tracks >> 8), uint8(tracks),
                           uint8(division >> 8), uint8(division)});
    for (uint32 i = 6; i < length; ++i)
        out.push_back(0xEE);
    return out;
}

// The size is taken from the events, which must already hold their delta times and the
// end-of-track event, since nothing is added here. The default id is the ASCII of MTrk; pass
// another to get a chunk of a different type.
inline Bytes trackChunk(const Bytes& events, uint32 id = 0x4D54726B)
{
    Bytes out = be32(id);
    const Bytes size = be32(uint32(events.size()));
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

// A header and the chunks, the track count as given.
inline Bytes smfFile(int32 format, uint16 division, const std::vector<Bytes>& tracks)
{
    // The count comes from the list and so agrees with the chunks; for a file that lies about it,
    // join headerChunk and trackChunk by hand.
    Bytes out = headerChunk(format, int32(tracks.size()), division);
    for (const Bytes& track : tracks)
    {
        const Bytes chunk = trackChunk(track);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

inline Bytes streamBytes(FMemoryStream& stream)
{
    const uint8* data = static_cast<const uint8*>(stream.getData());
    return Bytes(data, data + stream.getSize());
}

// Pairs of upper-case digits with single spaces between them, such as 90 3C 64. A size of 0 gives
// an empty string and does not touch the pointer.
inline std::string hex(const uint8* bytes, int64 size)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int64 i = 0; i < size; ++i)
    {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

inline std::string hex(const Bytes& bytes)
{
    return hex(bytes.data(), int64(bytes.size()));
}

// Logs every callback as a line; tracks are numbered by their channel
// argument ("T<channel>").
class LoggingReader : public MidiFileReader
{
public:
    explicit LoggingReader(FStream& stream) : MidiFileReader(stream) {}

    void setSplitChannels(bool value) { splitChannels = value; }

    bool onHeaderRead() override
    {
        // Logged before the answer is given, so the line is there even when acceptHeader is false.
        log.push_back("header");
        return acceptHeader;
    }
    void onReadEnd() override { log.push_back("end"); }
    Track createTrack(int32 channel) override
    {
        log.push_back("create " + std::to_string(channel));
        // The plus one keeps channel 0 from becoming a null handle; name() takes it off again. The
        // handle must never be dereferenced.
        return reinterpret_cast<Track>(intptr_t(channel + 1));
    }
    void setTrackName(Track track, const char8* text) override
    {
        // The text is appended as a C string, so it must be non-null and end in a zero.
        log.push_back(name(track) + " name " + text);
    }
    void endTrack(Track track, int64 time) override
    {
        log.push_back(name(track) + " close " + std::to_string(time));
    }
    void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        // Three bytes are printed even for messages with one data byte, so the expected lines must
        // include the data2 the reader passes.
        const uint8 bytes[3] = {status, data1, data2};
        log.push_back(name(track) + " @" + std::to_string(time) + " " + hex(bytes, 3));
    }
    void onSysex(Track track, int64 time, const uint8* bytes, int32 size) override
    {
        log.push_back(name(track) + " @" + std::to_string(time) + " sysex " + hex(bytes, size));
    }
    void onMetaEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override
    {
        // A null pointer is logged as the word null, which keeps it apart from an event with a
        // valid pointer and no bytes.
        log.push_back(name(track) + " @" + std::to_string(time) + " meta " + std::to_string(type) + " " +
                      (bytes ? hex(bytes, length) : "null"));
    }
    void onTextEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override
    {
        log.push_back(name(track) + " @" + std::to_string(time) + " text " + std::to_string(type) + " " +
                      (bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(length)) : "null"));
    }
    void onTempo(int64 time, float seconds) override
    {
        // Seconds go back to whole microseconds, 0.5 giving 500000; rounding hides the small error
        // of the float, which truncation could turn into one less.
        log.push_back("@" + std::to_string(time) + " tempo " +
                      std::to_string(std::lround(double(seconds) * 1e6)));
    }
    void onTimeSignature(int64 time, int32 numerator, int32 denominator) override
    {
        log.push_back("@" + std::to_string(time) + " signature " + std::to_string(numerator) + "/" +
                      std::to_string(denominator));
    }
    bool onMarker(int64 time, uint8, int32 length, const uint8* bytes) override
    {
        // Unlike onTextEvent, a null pointer leaves the text empty here.
        log.push_back("@" + std::to_string(time) + " marker " +
                      (bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(length)) : ""));
        return markerHandled;
    }

    std::string joined() const
    {
        std::string out;
        for (const std::string& line : log)
            out += line + "\n";
        return out;
    }

    std::vector<std::string> log;
    // Set these two before reading; they are the answers given to the reader from onHeaderRead and
    // onMarker.
    bool acceptHeader = true;
    bool markerHandled = true;

private:
    static std::string name(Track track)
    {
        return track ? "T" + std::to_string(intptr_t(track) - 1) : "T?";
    }
};

// The reader's view in midicsv's line form. What the reader folds away is
// normalised on midicsv's side (see normaliseMidicsv): the track structure
// lines, track names, the metronome fields of time signatures, and the tempo,
// signature and marker lines' track number (those callbacks carry none).
class MidicsvDump : public MidiFileReader
{
public:
    explicit MidicsvDump(FStream& stream) : MidiFileReader(stream) {}

    bool onHeaderRead() override
    {
        // Rebuilds the 16-bit division word of an SMPTE file and reads it as signed, which makes
        // it negative. Frames 0x67 and a division of 40 give 0xE728, printed as -6360.
        const int32 division = header.isSmpte
                                   ? int16(uint16((header.smpteFrames << 8) | (header.division & 0xFF) | 0x8000))
                                   : header.division;
        out << "0, 0, Header, " << header.format << ", " << header.trackCount << ", " << division << "\n";
        return true;
    }
    // The handle doubles as the track number that line() prints, counted from 1 as midicsv does.
    Track createTrack(int32 channel) override { return reinterpret_cast<Track>(intptr_t(channel + 1)); }
    void setTrackName(Track, const char8*) override {}
    void endTrack(Track, int64) override {}
    void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        line(track, time);
        const int32 channel = status & 0x0F;
        switch (status & 0xF0)
        {
        case 0x80: out << "Note_off_c, " << channel << ", " << int(data1) << ", " << int(data2); break;
        case 0x90: out << "Note_on_c, " << channel << ", " << int(data1) << ", " << int(data2); break;
        case 0xA0: out << "Poly_aftertouch_c, " << channel << ", " << int(data1) << ", " << int(data2); break;
        case 0xB0: out << "Control_c, " << channel << ", " << int(data1) << ", " << int(data2); break;
        // Program change and channel aftertouch have a single data byte, so data2 is left out.
        case 0xC0: out << "Program_c, " << channel << ", " << int(data1); break;
        case 0xD0: out << "Channel_aftertouch_c, " << channel << ", " << int(data1); break;
        // The second byte holds the upper seven bits: 0 and 64 give 64 * 128 = 8192, the centre.
        default: out << "Pitch_bend_c, " << channel << ", " << (int(data2) << 7 | int(data1)); break;
        }
        out << "\n";
    }
    void onSysex(Track track, int64 time, const uint8* bytes, int32 size) override
    {
        line(track, time);
        // The first byte is the status, which midicsv does not list, so both the count and the
        // loop leave it out. Six bytes F0 7E 7F 09 01 F7 print as 5, 126, 127, 9, 1, 247. The size
        // must be at least 1.
        out << "System_exclusive, " << size - 1;
        for (int32 i = 1; i < size; ++i)
            out << ", " << int(bytes[i]);
        out << "\n";
    }
    void onMetaEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override
    {
        line(track, time);
        switch (type)
        {
        // Short data prints as 0 here and in the fixed-size cases below instead of reading past
        // the end. Two bytes 01 02 give 258.
        case 0x00: out << "Sequence_number, " << (length >= 2 ? (bytes[0] << 8 | bytes[1]) : 0); break;
        case 0x02: out << "Copyright_t, " << quoted(bytes, length); break;
        case 0x04: out << "Instrument_name_t, " << quoted(bytes, length); break;
        case 0x06: out << "Marker_t, " << quoted(bytes, length); break;
        case 0x07: out << "Cue_point_t, " << quoted(bytes, length); break;
        case 0x20: out << "Channel_prefix, " << (length ? int(bytes[0]) : 0); break;
        case 0x21: out << "MIDI_port, " << (length ? int(bytes[0]) : 0); break;
        case 0x54:
            out << "SMPTE_offset";
            for (int32 i = 0; i < 5; ++i)
                out << ", " << (i < length ? int(bytes[i]) : 0);
            break;
        case 0x59:
            // The first byte is signed, sharps above zero and flats below: 0xFD prints as -3.
            out << "Key_signature, " << (length ? int(int8(bytes[0])) : 0) << ", "
                << (length > 1 && bytes[1] ? "\"minor\"" : "\"major\"");
            break;
        case 0x7F:
            out << "Sequencer_specific, " << length;
            for (int32 i = 0; i < length; ++i)
                out << ", " << int(bytes[i]);
            break;
        default:
            out << "Unknown_meta_event, " << int(type) << ", " << length;
            for (int32 i = 0; i < length; ++i)
                out << ", " << int(bytes[i]);
            break;
        }
        out << "\n";
    }
    void onTextEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override
    {
        line(track, time);
        out << (type == 0x05 ? "Lyric_t, " : "Text_t, ") << quoted(bytes, length) << "\n";
    }
    void onTempo(int64 time, float seconds) override
    {
        // The dash fills the track field, since this callback has no track; normaliseMidicsv
        // writes the same dash.
        out << "-, " << time << ", Tempo, " << std::lround(double(seconds) * 1e6) << "\n";
    }
    void onTimeSignature(int64 time, int32 numerator, int32 denominator) override
    {
        out << "-, " << time << ", Time_signature, " << numerator << ", " << denominator << "\n";
    }
    bool onMarker(int64 time, uint8, int32 length, const uint8* bytes) override
    {
        out << "-, " << time << ", Marker_t, " << quoted(bytes, length) << "\n";
        return true;
    }

    std::string text() const { return out.str(); }

private:
    // Starts a line with track and time; the caller adds the type, the fields and the newline.
    void line(Track track, int64 time) { out << intptr_t(track) << ", " << time << ", "; }
    // Follows midicsv's quoting: quotes and backslashes are doubled, and control bytes and 0x7F to
    // 0x9F become octal escapes. Bytes from 0xA0 up go out raw, so the result need not be valid
    // UTF-8.
    static std::string quoted(const uint8* bytes, int32 length)
    {
        std::string text = "\"";
        for (int32 i = 0; i < length; ++i)
        {
            const uint8 c = bytes[i];
            if (c == '"') text += "\"\"";
            else if (c == '\\') text += "\\\\";
            else if ((c >= 0x20 && c < 0x7F) || c >= 0xA0) text += char(c);
            else
            {
                char octal[8];
                // Always three digits, so a digit that follows cannot be taken for part of the
                // escape: byte 1 and then the character 2 give \0012.
                std::snprintf(octal, sizeof octal, "\\%03o", c);
                text += octal;
            }
        }
        return text + "\"";
    }

    std::ostringstream out;
};

// midicsv's lines brought to what the reader reports: no Start_track,
// End_track, End_of_file and Title_t lines; time signatures as numerator and
// denominator (power clamped to 6, numerator 0 and tempo 0 dropped); sysex
// packets as sysex with the last byte F7; tempo, signature and marker lines
// without their track number, tempi through 32-bit float seconds.
inline std::string normaliseMidicsv(const std::string& csv)
{
    std::istringstream in(csv);
    std::ostringstream out;
    std::string lineText;
    while (std::getline(in, lineText))
    {
        std::vector<std::string> fields;
        size_t from = 0;
        // The first three fields, then the rest as it stands.
        for (int32 i = 0; i < 3; ++i)
        {
            // Splitting stops after three fields because quoted text may itself contain a comma
            // and a space. A line with fewer fields gets empty ones, so fields[2] always exists.
            const size_t comma = lineText.find(", ", from);
            fields.push_back(lineText.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            from = comma == std::string::npos ? lineText.size() : comma + 2;
        }
        const std::string rest = lineText.substr(std::min(from, lineText.size()));
        const std::string& type = fields[2];
        if (type == "Start_track" || type == "End_track" || type == "End_of_file" || type == "Title_t") continue;
        if (type == "Time_signature")
        {
            int32 n = 0, p = 0;
            // Reads numerator and power and lets the metronome fields fall away: 6, 3, 36, 8
            // becomes 6, 8. Text that does not parse leaves n at 0 and the line is dropped.
            std::sscanf(rest.c_str(), "%d, %d", &n, &p);
            if (n == 0) continue;
            out << "-, " << fields[1] << ", Time_signature, " << n << ", " << (1 << std::min(p, 6)) << "\n";
            continue;
        }
        if (type == "Tempo")
        {
            // The float matters for slow tempi: above 16 seconds per quarter its steps are wider
            // than a microsecond, so the value can come back one off, and must do so on both
            // sides.
            const long micros = std::atol(rest.c_str());
            if (micros == 0) continue;
            // The reader hands seconds per quarter as a 32-bit float.
            out << "-, " << fields[1] << ", Tempo, " << std::lround(double(float(double(micros) / 1e6)) * 1e6)
                << "\n";
            continue;
        }
        if (type == "Marker_t")
        {
            out << "-, " << fields[1] << ", Marker_t, " << rest << "\n";
            continue;
        }
        if (type == "System_exclusive" || type == "System_exclusive_packet")
        {
            // Holds the count and then the bytes. Replacing the last byte keeps the count right:
            // 3, 1, 2, 3 becomes 3, 1, 2, 247. A count with no bytes after it is dropped.
            std::string bytes = rest;
            if (bytes == "0") continue;
            const size_t last = bytes.rfind(", ");
            if (last != std::string::npos) bytes = bytes.substr(0, last + 2) + "247";
            else continue;
            out << fields[0] << ", " << fields[1] << ", System_exclusive, " << bytes << "\n";
            continue;
        }
        // Other lines, the header among them, pass unchanged and must match MidicsvDump character
        // for character.
        out << lineText << "\n";
    }
    return out.str();
}

} // namespace SmfTesting
