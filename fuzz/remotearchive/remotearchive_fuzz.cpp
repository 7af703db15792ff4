// The generic remote's binary forms: the first byte chooses the reader. 0: a
// control table; 1: a bank on a small table (its rows follow the table); 2:
// a "grmt" file, the table and its banks.
// What was read is asked to translate a few messages, to give its texts and
// is written back.
#include "base/archive/fnewarchive.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void exerciseTable(PUniRemoteControlMap& map)
{
    static const uint8 messages[][3] = {{0xB0, 99, 2},   {0xB0, 98, 44}, {0xB0, 6, 7},  {0xB0, 38, 104},
                                        {0xB0, 7, 100},  {0xB0, 39, 5},  {0x90, 60, 1}, {0xE0, 1, 2},
                                        {0xB1, 3, 5},    {0xC0, 4, 0},   {0xD0, 9, 0},  {0xB0, 0x21, 0x43}};
    for (const auto& m : messages)
    {
        int32 index = -1, value = -1;
        map.translate(m[0], m[1], m[2], index, value);
    }
    for (int32 i = 0; i < map.count(); ++i)
    {
        PUniRemoteControlEntry* entry = map.getEntry(i);
        entry->getStatusText();
        entry->getAddressText();
        entry->getFlagsText();
    }
    map.setLearnRecord(new UniControlData);
    map.getLearnRecord()->clear();
    int32 index = -1, value = -1;
    map.translate(0xB2, 7, 1, index, value);
    map.applyLearn(0);
    FMemoryStream out;
    FNewArchive writer(&out, true);
    map.writeBinary(writer);
}

void exerciseBank(PUniRemoteBank& bank)
{
    for (int32 row = -1; row <= bank.rowCount(); ++row)
        for (int32 layer : {-1, 0, 1})
            if (PUniDescription* entry = bank.getEntry(row, layer)) entry->getFlagsText();
    for (int32 i = -1; i <= bank.deviceCount(); ++i)
        bank.getDeviceName(i);
    bank.hasLayer("L");
    FMemoryStream out;
    FNewArchive writer(&out, true);
    bank.writeBinary(writer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    if (data[0] % 3 == 2)
    {
        auto* map = new PUniRemoteControlMap("fuzz");
        std::vector<PUniRemoteBank*> banks;
        PUniRemote::readBinaryForm(
            stream, *map, [](PUniRemoteControlMap* on) { return new PUniRemoteBank(on, nullptr); }, banks);
        exerciseTable(*map);
        for (PUniRemoteBank* bank : banks)
        {
            exerciseBank(*bank);
            bank->releaseRef();
        }
        map->releaseRef();
        return 0;
    }
    FNewArchive reader(&stream, false);
    if (data[0] % 3 == 0)
    {
        auto* map = new PUniRemoteControlMap("fuzz");
        map->readBinary(reader);
        exerciseTable(*map);
        map->releaseRef();
        return 0;
    }
    auto* map = new PUniRemoteControlMap("fuzz");
    for (int32 i = 0; i < 4; ++i)
        map->addNewEntry("c", 0xB0, 0, uint16(i), 127, 1);
    auto* bank = new PUniRemoteBank(map, "fuzz");
    bank->readBinary(reader);
    exerciseBank(*bank);
    // The table changes under the bank: its rows follow.
    map->addNewEntry("more", 0xB0, 0, 9, 127, 1);
    map->removeEntry(0);
    exerciseBank(*bank);
    bank->releaseRef();
    map->releaseRef();
    return 0;
}
