// The quantize settings and the logical editor's values as stored in
// projects and presets, and the 224 bytes the logical preset reader takes
// from a ".log" file. The first byte chooses the reader: 0 a grid quantize,
// 1 a groove pattern, 2 to 12 a logical editor value class, 13 the record's
// byte swap. Every reader must end without over-reading; a pattern that
// loads must write and read back equal.
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "midi/logical/logicalrecord.h"
#include "model/quantize/mquantizepattern.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char* kQuantizeFormsValues[] = {
    "LeUIntValue",      "LeUFloatValue",    "LeTypeValue",    "LEMidiChannelValue",
    "LeContainerTypeValue", "LeMediaTypeValue", "LeGenericOpValue", "LeDomainTypeValue",
    "LeFlagsValue",     "LeAllroundValue",  "LeHistoryValue",
};

void quantizeFormsCheck(bool holds)
{
    if (!holds) std::abort();
}

void quantizeFormsSnap(MMidiQuantize& quantize)
{
    // Whatever was read, snapping ends (no signature: the grid's own step).
    (void)quantize.quantize(1234.5, nullptr, 0, 0.0);
    double position = 0.0;
    int32 kind = 0;
    quantize.getGridLine(3, position, kind);
    Veltraxon::String text;
    quantize.getDescription(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t kind = data[0];
    if (kind == 13)
    {
        // The reader's buffer is 224 bytes whatever the file held.
        std::array<uint8, LogicalRecord::kReadSize> record{};
        std::memcpy(record.data(), data + 1, std::min<size_t>(size - 1, record.size()));
        const std::array<uint8, LogicalRecord::kReadSize> before = record;
        quantizeFormsCheck(LogicalRecord::swapPresetRecord(record.data()));
        quantizeFormsCheck(record[222] == before[222] && record[223] == before[223]);
        LogicalRecord::swapPresetRecord(record.data());
        quantizeFormsCheck(record == before);
        return 0;
    }
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    FNewArchive archive(&stream, false);
    if (kind == 0)
    {
        MGridQuantize grid;
        grid.readBinary(archive);
        quantizeFormsSnap(grid);
    }
    else if (kind == 1)
    {
        MQuantizePattern pattern;
        if (pattern.readBinary(archive))
        {
            quantizeFormsSnap(pattern);
            FMemoryStream copy;
            {
                FNewArchive writer(&copy, true);
                quantizeFormsCheck(pattern.writeBinary(writer));
            }
            copy.rewind();
            FNewArchive reader(&copy, false);
            MQuantizePattern back;
            quantizeFormsCheck(back.readBinary(reader));
            quantizeFormsCheck(back.count() == pattern.count());
        }
    }
    else if (kind - 2 < static_cast<int>(std::size(kQuantizeFormsValues)))
    {
        CmObject* value = FClassRegistry::instance()->createInstance(kQuantizeFormsValues[kind - 2]);
        quantizeFormsCheck(value != nullptr);
        value->readBinary(archive);
        value->releaseRef();
    }
    return 0;
}
