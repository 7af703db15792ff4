// The quantize settings and the logical editor's values as stored in
// projects and presets, and the 224 bytes the logical preset reader takes
// from a ".log" file. The first byte chooses the reader: 0 a grid quantize,
// 1 a groove pattern, 2 to 12 a logical editor value class, 13 the record's
// byte swap and the preset the converter builds from it. Every reader must
// end without over-reading; a pattern that loads must write and read back
// equal.
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalpresetfile.h"
#include "midi/logical/logicalrecord.h"
#include "model/quantize/mquantizepattern.h"
#include "support/fuzzing.h"
#include "support/startup.h"
#include "transport/time/isignaturetrack.h"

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

// Bars of 4/4 from 0.
class QuantizeFormsBars : public Veltraxon::ISignatureTrack
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32, int32, double) override { return 0.0; }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32, int32, int32) override { return 0; }
    bool isChangePending() override { return false; }
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override
    {
        info.barStart = static_cast<int64>(position < 0.0 ? -position : position) / 1920 * 1920;
        info.barEnd = info.barStart + 1920;
        info.numerator = 4;
        info.denominator = 4;
        return true;
    }
    double barToPpq(int64, int32, double) override { return 0.0; }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64, int32, int32) override { return 0; }
    bool isChangePending64() override { return false; }
};

void quantizeFormsSnap(MMidiQuantize& quantize)
{
    // Whatever was read, snapping ends, with and without bars.
    QuantizeFormsBars bars;
    for (int32 mode = 0; mode < 3; ++mode)
    {
        (void)quantize.quantize(1234.5, nullptr, mode, 0.0);
        (void)quantize.quantize(5000.25, &bars, mode, 480.0);
    }
    double length = 90.0;
    int32 velocity = 100;
    MQuantizePattern::GrooveOptions options;
    options.maxMove = 480;
    options.velocityAmount = 100;
    options.lengthAmount = 50;
    if (quantize.isA("MQuantizePattern"))
    {
        static_cast<MQuantizePattern&>(quantize).quantizeEvent(777.0, &bars, 0.0, &length, &velocity, options);
        quantizeFormsCheck(velocity >= 1 && velocity <= 127);
    }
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
        // The converter builds a preset from the same bytes, which must store.
        auto* preset = new logicalPreset;
        if (LogicalPresetFile::fromOldRecord(data + 1, static_cast<int64>(size - 1), *preset))
        {
            FMemoryStream stored;
            quantizeFormsCheck(preset->savePreset(stored));
        }
        preset->releaseRef();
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
