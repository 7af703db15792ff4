// Seeds of the generic remote's harnesses: control tables and banks written
// by their own writers (the preset "Standard MIDI" table and bank, a table of
// every status kind, a bank with value, command and group entries and
// layers), and surface streams for the MIDI harness: a table description
// followed by the messages a fader, an NRPN encoder, a toggle and a bank
// button send.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"

namespace
{

Seeds::Bytes chosen(uint8_t reader, CmObject& object)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        object.writeBinary(writer);
    }
    Seeds::Bytes bytes = Seeds::contentOf(stream);
    bytes.insert(bytes.begin(), reader);
    return bytes;
}

} // namespace

QUIVRA_SEEDS(remotearchive)
{
    std::vector<Seeds::Seed> seeds;
    auto* standard = new PUniStandardMIDIControlMap;
    seeds.push_back({"standard-midi-table", chosen(0, *standard)});
    auto* qeb = new PUniStandardMIDIRemoteBank(standard, 0);
    seeds.push_back({"standard-midi-bank", chosen(1, *qeb)});
    qeb->releaseRef();
    standard->releaseRef();

    auto* kinds = new PUniRemoteControlMap("Every Kind");
    kinds->addNewEntry("cc", 0xB0, 0, 7, 127, 3);
    kinds->addNewEntry("cc14", 0xB0, 1, 7, 16383, 0x13);
    kinds->addNewEntry("nrpn", 2, 0, 300, 16383, 0x11);
    kinds->addNewEntry("rpn", 1, 0, 2, 127, 1);
    kinds->addNewEntry("jl", 3, 1, 5, 127, 1);
    kinds->addNewEntry("fennick", 6, 0, 0x2142, 1, 1);
    kinds->addNewEntry("mmc", 5, 0, 68, 127, 1);
    kinds->addNewEntry("note", 0x90, 9, 60, 127, 0x0B);
    kinds->addNewEntry("bend", 0xE0, 0, 0, 16383, 0x23);
    kinds->addNewEntry("text", 4, 0, 0, 127, 2);
    seeds.push_back({"every-kind-table", chosen(0, *kinds)});

    auto* bank = new PUniRemoteBank(kinds, "Layers");
    bank->addDevice("Qeb Mixer");
    bank->addDevice("Generic Remote");
    bank->addLayer("Shift");
    bank->addEntry(0, new PUniRemoteBankValueEntry(1025, 0, 0, 0x2000, -1));
    bank->addEntry(0, new PUniRemoteBankValueEntry(1026, 0, 0, 0, 0));
    bank->addEntry(1, new PUniRemoteBankValueEntry(1024, -1, 1, 0, -1));
    bank->addEntry(2, new PUniRemoteBankCommandEntry("Remote", "Bank Increment", 1, -1));
    bank->addEntry(3, new PUniRemoteBankValueEntry(1027, -2, 0, 0x101, -1));
    bank->addEntry(4, new PUniRemoteBankGroupEntry);
    seeds.push_back({"layered-bank", chosen(1, *bank)});
    bank->releaseRef();
    kinds->releaseRef();
    return seeds;
}

QUIVRA_SEEDS(remotemidi)
{
    // Four controls: a fader (cc 7), a 14-bit NRPN encoder, a toggle button
    // (note 60) and a bank button (cc 20); then their messages.
    const Seeds::Bytes table = {4,
                                0, 7, 0, 3, 0, 0x00, 0x00,     // controller 7, 127, Receive+Transmit
                                8, 44, 1, 0x17, 0, 0x00, 0x00, // NRPN, 16383, relative 14-bit
                                1, 60, 0, 1, 0, 0x01, 0x01,    // note 60: Push Button + Toggle
                                0, 20, 0, 1, 0, 0x01, 0x00,    // controller 20: Push Button
                                0, 1, 2, 7};                   // fader, mute, bank selector, command
    std::vector<Seeds::Seed> seeds;
    Seeds::Bytes fader = table;
    for (uint8_t v : {0, 10, 64, 100, 127, 90})
        fader.insert(fader.end(), {0xB0, 7, v});
    seeds.push_back({"fader", fader});
    Seeds::Bytes nrpn = table;
    nrpn.insert(nrpn.end(), {0xB0, 99, 0, 0xB0, 98, 44, 0xB0, 6, 1, 0xB0, 38, 127, 0xB0, 6, 127, 0xB0, 38, 1});
    seeds.push_back({"nrpn-encoder", nrpn});
    Seeds::Bytes toggle = table;
    toggle.insert(toggle.end(), {0x90, 60, 127, 0x80, 60, 0, 0x90, 60, 127, 0x90, 60, 0, 0xB0, 20, 127, 0xB0, 20, 0});
    seeds.push_back({"toggle-and-bank", toggle});
    Seeds::Bytes mixed = table;
    mixed.insert(mixed.end(), {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7, 0xE0, 0x10, 0x40, 0xB0, 7, 5, 0xF8, 0xB0, 7, 6});
    seeds.push_back({"mixed-stream", mixed});
    return seeds;
}
