// Seeds of the MIDI file harness, written by the program's own writer: type-0
// and type-1 files with running status, tempo changes and signatures, dumps,
// names, metas, a private record, an SMPTE header and an unknown chunk.
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "midi/smf/midifilewriter.h"

namespace
{

using Seeds::Bytes;

// Writes four notes a step of 96 ticks apart, then one separate note-off. The channel is ORed into
// the low half of the status byte, so it must be 0 to 15; channel 9 gives 0x99.
void midiFileSeedNotes(MidiFileWriter& writer, int32 channel, int32 from)
{
    for (int32 i = 0; i < 4; ++i)
    {
        writer.writeChannelEvent(from + i * 96, uint8(0x90 | channel), uint8(60 + i), 100);
        // A note-on with velocity 0 ends the note. The status byte therefore stays the same for
        // all eight events, which is what allows running status.
        writer.writeChannelEvent(from + i * 96 + 90, uint8(0x90 | channel), uint8(60 + i), 0);
    }
    // A true note-off with its own status breaks the run. The last event above falls at from +
    // 378, so ticks still rise.
    writer.writeChannelEvent(from + 400, uint8(0x80 | channel), 60, 64);
}

void midiFileSeedConductor(MidiFileWriter& writer)
{
    writer.beginTrack(u"Conductor");
    // In microseconds a quarter note, 500000 is 120 beats a minute and the later 750000 is 80.
    writer.writeTempo(0, 500000.0f);
    writer.writeTimeSignature(0, 3, 4);
    writer.writeTempo(384, 750000.0f);
    writer.writeTimeSignature(768, 7, 8);
    writer.endTrack();
}

} // namespace

QUIVRA_SEEDS(midifile)
{
    std::vector<Seeds::Seed> seeds;
    {
        FMemoryStream stream;
        MidiFileWriter writer(&stream);
        writer.writeHeader({0, 1, 0, 96, 0});
        writer.beginTrack(u"Piano");
        writer.writeTempo(0, 600000.0f);
        midiFileSeedNotes(writer, 0, 0);
        // The first run ends at tick 400, so starting at 500 keeps the track's times rising; this
        // run ends at 900, before the program change at 1000.
        midiFileSeedNotes(writer, 9, 500);
        writer.writeChannelEvent(1000, 0xC3, 5, 0);
        writer.endTrack();
        // Comes after the last endTrack and before the stream's content is taken, in each of the
        // three files.
        writer.finishFile();
        seeds.push_back({"type0", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        MidiFileWriter writer(&stream);
        writer.writeHeader({1, 0, 0, 480, 0});
        midiFileSeedConductor(writer);
        writer.beginTrack(u"Lead");
        midiFileSeedNotes(writer, 2, 0);
        // The announced length of 7 must equal the bytes written next, and it includes the closing
        // 0xF7.
        writer.writeSysexStart(500, 7);
        const uint8 dump[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0xF7};
        writer.writeRaw(dump, 7);
        // This and the next three events each have a different status byte, so none can lean on
        // the one before.
        writer.writeChannelEvent(600, 0xB2, 7, 100);
        writer.writeChannelEvent(600, 0xE2, 0, 64);
        writer.writeChannelEvent(610, 0xD2, 30, 0);
        writer.writeChannelEvent(620, 0xA2, 60, 40);
        const uint8 text[] = {'l', 'a'};
        writer.writeMetaAt(0x05, 630, text, 2, 0);
        writer.writeMetaAt(0x06, 640, text, 2, 0);
        writer.writeMetaAt(0x01, 650, text, 2, 0);
        writer.writeMetaAt(0x20, 660, nullptr, 1, 9);
        writer.writeMetaAt(0x21, 660, nullptr, 1, 1);
        const uint8 specific[] = {0x00, 0x20, 0x3F};
        writer.writeMetaAt(0x7F, 670, specific, 3, 0);
        writer.endTrack();
        writer.beginTrack(u"Bass");
        midiFileSeedNotes(writer, 1, 96);
        int64 written = 0;
        const uint8 payload[] = {1, 2, 3, 4};
        writer.writePrivateMeta(0x51564D31, 2, payload, 4, written);
        writer.endTrack();
        writer.finishFile();
        seeds.push_back({"type1", Seeds::contentOf(stream)});
    }
    {
        FMemoryStream stream;
        MidiFileWriter writer(&stream);
        // With 25 frames a second and 40 ticks a frame, a tick is one millisecond and the times no
        // longer depend on tempo.
        writer.writeHeader({1, 0, 1, 40, -25});
        midiFileSeedConductor(writer);
        // The length of 3 must match the bytes that follow, since a reader needs it to step over
        // the chunk to the next track.
        writer.writeChunkHeader(0x58464948, 3); // "XFIH", an unknown chunk
        const uint8 unknown[] = {1, 2, 3};
        writer.writeRaw(unknown, 3);
        writer.beginTrack(nullptr);
        midiFileSeedNotes(writer, 0, 0);
        writer.endTrack();
        writer.finishFile();
        seeds.push_back({"smpte-unknown-chunk", Seeds::contentOf(stream)});
    }
    return seeds;
}
