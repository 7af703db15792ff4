#pragma once
// The older binary forms around an instrument, written as earlier program
// versions did: a freeze player as it was archived, a synth channel's own
// input bus, and the instrument's channel records behind the insert slot's
// block. Everything goes through one archive over one stream, so that the
// reader's class and object tables agree with the writer's. Header-only.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/files/audiofile.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "tessel/tests/audio/support/qebchannelrecords.h"

#include <string>
#include <vector>

namespace synthslotrecords
{

// A freeze player as the older program archived it (bus fields, then its
// stream), written under the player's class; its file at `native`.
class LegacyPlayerBytes : public CmObject
{
public:
    explicit LegacyPlayerBytes(std::string native = "/project/Freeze/take.wav") : native(std::move(native)) {}
    FClass* classInfo() const override { return &QebOpFreezePlayer::classRecord; }
    CmObject* clone() const override { return nullptr; }
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        stream->writeInt32(12);
        stream->writeInt32(1);
        ASpeakerArrangement arrangement(ASpeakerArrangement::kStereo);
        arrangement.writeBinary(archive);
        arrangement.writeBinary(archive);
        FString(u"Frozen").writeBinary(archive);
        stream->writeUInt8(2);
        stream->writeUInt8(0);
        stream->writeInt32(0);
        auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
        auto* file = new AudioFile(path);
        archive.writeObject(file);
        file->releaseRef();
        path->releaseRef();
        return true;
    }

private:
    std::string native;
};

// A plain bus's form, named as the older program named a synth channel's.
inline void writeBus(FArchive& archive, int32 id, int32 kind, int32 arrangementType)
{
    qebchannelrecords::writeBus(archive, id, kind, arrangementType, u"SynthChannel");
}

// The older text form of a third-generation class identifier, followed by
// the display name.
inline std::string storedClassName(const Veltraxon::FUID& classId, const char8* displayName)
{
    char8 digits[33] = {};
    classId.toString(digits);
    static const int order[16] = {6, 7, 4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 14, 15, 12, 13};
    std::string part(32, '0');
    for (int i = 0; i < 16; ++i)
        part[static_cast<size_t>(order[i])] = digits[i];
    for (int i = 16; i < 32; ++i)
        part[static_cast<size_t>(i)] = digits[i];
    return std::string("Q3") + part + displayName;
}

// The insert slot's block (version 1) of a switched-on plug-in of that
// stored name, without state or routing.
inline void writeInsertBlock(FMemoryStream& stream, const std::string& name)
{
    FMemoryStream block;
    block.writeInt16(1);
    block.writeInt32(static_cast<int32>(name.size()) + 1);
    block.writeRaw(name.c_str(), static_cast<int64>(name.size()) + 1);
    block.writeInt32(1); // on
    block.writeInt32(0); // bypass
    block.writeInt32(0);
    block.writeInt32(0); // no state
    block.writeInt32(0); // two empty arrangements
    block.writeInt32(0);
    block.writeInt16(0); // no routing
    stream.writeInt32(1);
    stream.writeInt32(static_cast<int32>(block.getSize()));
    stream.writeRaw(block.getData(), block.getSize());
}

// One channel record of the instrument: absent, or a synth channel's
// second-generation form with its own input bus and, when `player` is set,
// the legacy freeze player of a file.
struct Record
{
    bool present = true;
    int32 arrangement = ASpeakerArrangement::kStereo;
    int32 busId = 0;
    int32 volume = 11111;
    const char* player = nullptr;
};

// The records behind the insert slot's block: version 2 with its block, the
// input records, then the output records.
inline void writeRecords(FArchive& archive, const std::vector<Record>& inputs,
                         const std::vector<Record>& outputs)
{
    auto& stream = static_cast<FMemoryStream&>(*archive.getStream());
    stream.writeInt16(2);
    const int64 sizeAt = stream.tell();
    stream.writeInt32(0);
    int32 nextBusId = 0x5100;
    for (const std::vector<Record>* list : {&inputs, &outputs})
    {
        stream.writeInt32(static_cast<int32>(list->size()));
        for (Record record : *list)
        {
            // Every stored bus has an identifier of its own.
            if (record.busId == 0) record.busId = nextBusId++;
            stream.writeInt16(record.present ? 1 : 0);
            if (!record.present) continue;
            qebchannelrecords::Generation2 channel;
            channel.volume = record.volume;
            channel.ownInputBus = [&](FMemoryStream&)
            { writeBus(archive, record.busId, QebOpBus::kInstrument, record.arrangement); };
            if (record.player)
                channel.legacyFreezePlayer = [&](FMemoryStream&)
                {
                    // The archive may hold what it wrote until it ends.
                    auto* player = new LegacyPlayerBytes(record.player);
                    archive.writeObject(player);
                    player->releaseRef();
                };
            qebchannelrecords::writeGeneration2(stream, channel);
        }
    }
    const int64 end = stream.tell();
    stream.seek(sizeAt, 0);
    stream.writeInt32(static_cast<int32>(end - sizeAt - 4));
    stream.seek(end, 0);
}

} // namespace synthslotrecords
