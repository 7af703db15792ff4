#pragma once
// PMidiFile, a standard MIDI file (type 0 or 1) as the previews play it: the
// file's channel and system exclusive events merged from all its tracks in
// tick order, and its tempo map, which gives each tick its time in seconds.
//
// The bytes are read by the standard MIDI file codec (MidiFileReader), which
// bounds everything by the chunk it lies in: an event that runs past its
// chunk's end stops the track there, with what came before kept. Meta events
// other than tempo are not kept; SMPTE timing and format 2 are refused.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

#include <cstdint>
#include <vector>

class FFileType;

class PMidiFile : public CmObject
{
    CM_DECLARE_CLASS(PMidiFile, CmObject)

    struct Event
    {
        int64 tick = 0;
        std::vector<uint8> bytes; // the message as sent
    };

    PMidiFile() = default;
    explicit PMidiFile(const char8* path);
    PMidiFile(const PMidiFile& other) = default;

    void setPath(const char8* path);
    const FString& getPath() const { return path; }
    // "MIDI File", extension "mid", for the open-file dialog.
    static const FFileType& fileType();

    // Reads the file at the path; false when it cannot be read or is no MIDI
    // file (then nothing is kept).
    bool load();
    // The same from bytes in memory.
    bool parse(const uint8* bytes, int64 size);

    int32 getFormat() const { return format; }
    // Ticks per quarter note.
    int32 getDivision() const { return division; }
    const std::vector<Event>& getEvents() const { return events; }
    // The tick of the last event (0 for none).
    int64 getLengthTicks() const { return events.empty() ? 0 : events.back().tick; }
    // Seconds from the start by the tempo map (120 beats per minute until the
    // first tempo event).
    double secondsAt(int64 tick) const;

private:
    struct Tempo
    {
        int64 tick;
        double microsecondsPerQuarter;
    };

    FString path;
    int32 format = 0;
    int32 division = 480;
    std::vector<Event> events;
    std::vector<Tempo> tempi;
};

// The MIDI file type record (the MIDI file filter names it at start-up).
inline const FFileType& getMidiFileType()
{
    return PMidiFile::fileType();
}
