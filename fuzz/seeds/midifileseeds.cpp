// Seeds of the MIDI file harness: small type-0 and type-1 files written here
// by a minimal writer of the file's chunks (the program writes no MIDI files
// yet), with running status, tempo changes, a dump and an unknown chunk.
#include "seeds/seeds.h"

namespace
{

using Seeds::Bytes;

void chunk(Bytes& out, const char* id, const Bytes& body)
{
    out.insert(out.end(), id, id + 4);
    const uint32_t size = uint32_t(body.size());
    out.insert(out.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    out.insert(out.end(), body.begin(), body.end());
}

Bytes file(int format, int division, const std::vector<Bytes>& tracks, bool extraChunk = false)
{
    Bytes out;
    chunk(out, "MThd", {0, uint8_t(format), 0, uint8_t(tracks.size()), uint8_t(division >> 8), uint8_t(division)});
    if (extraChunk) chunk(out, "XFIH", {1, 2, 3});
    for (const Bytes& track : tracks) chunk(out, "MTrk", track);
    return out;
}

} // namespace

QUIVRA_SEEDS(midifile)
{
    const Bytes notes = {0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0x90, 62, 90, 0x81, 0x40, 0x80, 62, 0,
                         0x00, 0xFF, 0x2F, 0x00};
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x0B, 0x71, 0xB0,
                         0x00, 0xFF, 0x2F, 0x00};
    const Bytes dump = {0x00, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0x10, 0xC3, 0x05, 0x00, 0xB3, 0x07, 0x64,
                        0x00, 0xE3, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    return {
        {"type0", file(0, 96, {notes})},
        {"type1", file(1, 480, {tempo, notes, dump})},
        {"unknown-chunk", file(1, 240, {tempo, dump}, true)},
    };
}
