// Seeds of the MIDI input harness: a piece size, then what a source delivers
// (notes in running status, a clock inside a dump, time code, a long dump).
#include "seeds/seeds.h"

QUIVRA_SEEDS(midiinput)
{
    using Seeds::Bytes;
    Bytes running{3, 0x90, 60, 100, 62, 100, 64, 0, 0xB0, 7, 100, 0xC0, 5};
    Bytes clocked{2, 0xF0, 0x43, 0xF8, 0x10, 0x4C, 0xF8, 0x00, 0xF7, 0xF1, 0x10, 0xF1, 0x21};
    Bytes stray{1, 0xF0, 0x43, 0x10, 0x90, 60, 100, 0x7E, 0xF7, 0xF2, 0x10, 0x02, 0xF6};
    Bytes dump{7, 0xF0, 0x7E, 0x7F};
    for (int i = 0; i < 600; ++i)
        dump.push_back(static_cast<std::uint8_t>(i & 0x7F));
    dump.push_back(0xF7);
    dump.insert(dump.end(), {0x80, 60, 0});
    return {{"running", running}, {"clocked", clocked}, {"stray", stray}, {"dump", dump}};
}
