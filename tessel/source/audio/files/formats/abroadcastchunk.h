#pragma once
// The broadcast-wave record (the `bext` chunk): description, originator,
// originator reference, origination date and time, a time reference in
// samples, a version, a UMID and a free-text coding history, mapped to the
// audio file's attribute keys.
//
// The same reader and writer serve WAV (a plain `bext` chunk, little-endian)
// and AIFF (an application chunk 'bext', big-endian): the numeric fields
// follow the byte order of the stream's streamer. Reads are bounded by the
// chunk's length and the stream's end, so a short or forged chunk never reads
// its neighbour's bytes; fixed bytes that are missing count as zero.

#include "base/object/ftypes.h"

#include <string>

class FFileType;
class FStream;

namespace WzMedia
{
class IAttributes;
}

class ABroadcastChunkHandler
{
public:
    static constexpr int32 kFixedSize = 602;
    static constexpr int32 kMinimumHistory = 200;

    // The list is not owned.
    explicit ABroadcastChunkHandler(WzMedia::IAttributes* attributes) : attributes(attributes) {}
    virtual ~ABroadcastChunkHandler() = default;

    // 602 and the coding history's field: its length when the history is an
    // 8-bit text of 200 characters or more, else 200.
    int32 getSize() const;
    // Reads a record of `length` bytes from the stream's position; false only
    // without a stream.
    bool read(FStream* stream, int64 length);
    // Writes the record at the stream's position: the full record for a
    // limit of -1, else exactly `limit` bytes over an existing chunk. A chunk
    // shorter than the fixed record is left untouched. False only without a
    // stream.
    bool write(FStream* stream, int64 limit);

    // "Broadcast Wave File": 'WAVE', "wav", "audio/wav" and "audio/x-wav".
    static FFileType& getFileType();

private:
    WzMedia::IAttributes* attributes;
};

// The origin of a recording against the project's timecode. A file's origin
// (seconds at the file's rate) and the timecode the user sees differ when the
// global transport runs at another rate.
namespace BroadcastOrigin
{

// Seconds brought into one day; converted to the file's rate when the
// transport runs at another one.
double originFromTimecode(double fileRate, double seconds);
double timecodeFromOrigin(double fileRate, double seconds);

} // namespace BroadcastOrigin
