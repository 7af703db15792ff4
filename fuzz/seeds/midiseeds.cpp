// Seeds of the MIDI bytes harness: what inputs deliver, written by the events
// themselves (time code, machine control, notes, a long dump).
#include "seeds/seeds.h"

#include "midi/pmidievent.h"
#include "midi/psysexevent.h"

#include "base/streams/fmemorystream.h"

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

// Takes over the caller's reference: the event is released here, so callers pass a fresh object
// and don't touch it afterwards.
void append(Bytes& out, PMidiEvent* event)
{
    // Two calls are needed: the one without a buffer yields the length, and the second fills a
    // buffer of exactly that size.
    Bytes bytes(static_cast<size_t>(event->getBytes(nullptr, 0)));
    event->getBytes(bytes.data(), static_cast<int32>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    event->release();
}

// Sends the bytes through an event, so the seed holds what the event gives back and not the
// literal itself.
Bytes sysex(const Bytes& bytes)
{
    Bytes out;
    append(out, new PMidiEvent(bytes.data(), 0, static_cast<int32>(bytes.size())));
    return out;
}

} // namespace

QUIVRA_SEEDS(midibytes)
{
    Bytes quarterFrames;
    // The high nibble is the piece number and the low one its value: piece 3 gives 0x31, piece 7
    // gives 0x72.
    for (uint8 piece = 0; piece < 8; ++piece)
        append(quarterFrames, new PMidiEvent(0xF1, static_cast<uint8>(piece << 4 | (piece == 7 ? 2 : 1)), 0));
    Bytes notes;
    append(notes, new PMidiEvent(0x99, 60, 100));
    append(notes, new PMidiEvent(0xF8));
    append(notes, new PMidiEvent(0x89, 60, 64));
    append(notes, new PMidiEvent(0xC0, 5));
    append(notes, new PMidiEvent(0xF2, 0x10, 0x02));
    Bytes dump{0xF0, 0x43, 0x00};
    // The mask keeps data bytes below 0x80, where status bytes start: i = 128 gives 0. The dump
    // has 3 + 300 + 1 = 304 bytes.
    for (int i = 0; i < 300; ++i)
        dump.push_back(static_cast<uint8>(i & 0x7F));
    dump.push_back(0xF7);
    return {
        {"quarterframes", quarterFrames},
        {"fullframe", sysex({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x00, 0x00, 0x00, 0xF7})},
        {"mmclocate", sysex({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x31, 0x00, 0x00, 0x00, 0x00, 0xF7})},
        {"notes", notes},
        {"dump", sysex(dump)},
    };
}

QUIVRA_SEEDS(sysexchunk)
{
    auto chunkForm = [](const Bytes& content)
    {
        PSysexChunk chunk;
        chunk.appendBytes(content.data(), static_cast<int32>(content.size()));
        FMemoryStream stream;
        chunk.writeBytes(stream);
        return Seeds::contentOf(stream);
    };
    Bytes dump{0xF0, 0x43, 0x00};
    for (int i = 0; i < 300; ++i)
        dump.push_back(static_cast<uint8>(i & 0x7F));
    dump.push_back(0xF7);
    return {
        {"empty", chunkForm({})},
        {"inquiry", chunkForm({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})},
        {"dump", chunkForm(dump)},
    };
}
