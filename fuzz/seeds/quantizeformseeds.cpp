// Seeds of the quantize forms harness: each reader's input as our writers
// make it, after the byte that chooses the reader.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "model/quantize/mquantizepattern.h"

namespace
{

// The position in this table fixes the reader byte, which is 2 plus the index: the first name gets
// 2 and the last, at index 10, gets 12. Reordering or inserting names shifts these bytes and runs
// into the 13 used below.
constexpr const char* kQuantizeSeedValues[] = {
    "LeUIntValue",      "LeUFloatValue",    "LeTypeValue",    "LEMidiChannelValue",
    "LeContainerTypeValue", "LeMediaTypeValue", "LeGenericOpValue", "LeDomainTypeValue",
    "LeFlagsValue",     "LeAllroundValue",  "LeHistoryValue",
};

// Calls the object's writeBinary directly rather than the archive's writeObject, and leaves
// ownership with the caller, so objects on the stack can be passed.
Seeds::Bytes quantizeSeedOf(uint8_t kind, CmObject* object)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        object->writeBinary(archive);
    }
    Seeds::Bytes bytes{kind};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(quantizeforms)
{
    std::vector<Seeds::Seed> seeds;
    MGridQuantize grid;
    grid.setGrid(3);
    grid.setType(MGridQuantize::kTriplet);
    grid.setSwing(0.5);
    grid.setMaxDiff(0.25);
    seeds.push_back({"grid", quantizeSeedOf(0, &grid)});

    MQuantizePattern pattern;
    // Every second point lies 20 later than an even grid of 120: the positions run 0, 140, 240,
    // 380. The second value climbs from 60/128 to 75/128.
    for (int i = 0; i < 16; ++i) pattern.addPoint(i * 120.0 + (i % 2) * 20.0, (60 + i) / 128.0, 90.0);
    pattern.setText(u"Sixteen");
    seeds.push_back({"pattern-16", quantizeSeedOf(1, &pattern)});

    for (size_t i = 0; i < std::size(kQuantizeSeedValues); ++i)
    {
        CmObject* value = FClassRegistry::instance()->createInstance(kQuantizeSeedValues[i]);
        // A name for which no instance is made is passed over. The others keep their bytes, since
        // these come from the index and not from the number of seeds.
        if (!value) continue;
        seeds.push_back({kQuantizeSeedValues[i], quantizeSeedOf(static_cast<uint8_t>(2 + i), value)});
        value->releaseRef();
    }

    // This record is built by hand: the byte 13, then the values 0 to 223 in order, 225 bytes in
    // all.
    Seeds::Bytes record{13};
    for (int i = 0; i < 224; ++i) record.push_back(static_cast<uint8_t>(i));
    seeds.push_back({"log-record", record});
    return seeds;
}
