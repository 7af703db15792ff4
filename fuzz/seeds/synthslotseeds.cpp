// Seeds of the rack slot harness: an empty insert slot block followed by the
// instrument's channel records in their two versions, with absent records,
// as the older program wrote them for an instrument without channels; and
// the block of a plug-in that is not installed (its placeholder takes the
// layout the look-ahead reads) with present records: synth channels with
// their own buses, one of them carrying a legacy freeze player.
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "storage/archive/fsimplearchive.h"
#include "tessel/tests/audio/channels/synthslotrecords.h"

#include <vector>

namespace
{

// The insert slot's block of an empty slot without routing.
void emptySlot(FMemoryStream& stream)
{
    stream.writeInt32(1);
    stream.writeInt32(4);
    stream.writeInt16(0);
    stream.writeInt16(0);
}

Seeds::Bytes records(int16 version, const std::vector<int16>& inputs, const std::vector<int16>& outputs)
{
    FMemoryStream body;
    body.writeInt32(static_cast<int32>(inputs.size()));
    for (int16 flag : inputs)
        body.writeInt16(flag);
    body.writeInt32(static_cast<int32>(outputs.size()));
    for (int16 flag : outputs)
        body.writeInt16(flag);
    const Seeds::Bytes content = Seeds::contentOf(body);

    FMemoryStream stream;
    emptySlot(stream);
    stream.writeInt16(version);
    if (version > 1) stream.writeInt32(static_cast<int32>(content.size()));
    if (version != 0) stream.writeRaw(content.data(), static_cast<int32>(content.size()));
    return Seeds::contentOf(stream);
}

Seeds::Bytes presentRecords(const std::vector<synthslotrecords::Record>& inputs,
                            const std::vector<synthslotrecords::Record>& outputs)
{
    FMemoryStream stream;
    {
        FSimpleArchive archive(&stream, true);
        synthslotrecords::writeInsertBlock(
            stream,
            synthslotrecords::storedClassName(Veltraxon::FUID(0x51454233, 0x0BADF00D, 7, 11), "Gone Synth"));
        synthslotrecords::writeRecords(archive, inputs, outputs);
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(synthslot)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"no-records", records(0, {}, {})});
    seeds.push_back({"version-1-absent", records(1, {0}, {0, 0})});
    seeds.push_back({"version-2-absent", records(2, {}, {0, 0, 0})});
    synthslotrecords::Record mono;
    mono.arrangement = ASpeakerArrangement::kMono;
    synthslotrecords::Record frozen;
    frozen.player = "/project/Freeze/synth.wav";
    synthslotrecords::Record absent;
    absent.present = false;
    seeds.push_back({"placeholder-outputs", presentRecords({}, {synthslotrecords::Record{}, mono})});
    seeds.push_back(
        {"present-records", presentRecords({mono}, {frozen, absent, synthslotrecords::Record{}})});
    return seeds;
}
