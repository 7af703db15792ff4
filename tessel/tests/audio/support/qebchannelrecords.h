#pragma once
// The older binary forms of a mixer channel, written item by item as earlier
// program versions did, for the channel's readers: the tests build their
// cases from these, and the seed writer its fuzzing seeds. Header-only.

#include "audio/channels/qebchannelvalues.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"

#include <functional>
#include <string>
#include <vector>

namespace qebchannelrecords
{

inline std::vector<uint8> bytesOf(FMemoryStream& stream)
{
    const int64 end = stream.tell();
    std::vector<uint8> bytes(static_cast<size_t>(end));
    stream.seek(0, 0);
    stream.readRaw(bytes.data(), end);
    stream.seek(end, 0);
    return bytes;
}

inline void writeName(FMemoryStream& stream, const char16* text)
{
    UStringValue name;
    name.setString(text);
    name.save(stream);
}

// A bus's form: identifier, kind, both arrangements, name, no children.
inline void writeBus(FArchive& archive, int32 id, int32 kind, int32 arrangementType, const char16* name)
{
    FStream& stream = *archive.getStream();
    stream.writeInt32(id);
    stream.writeInt32(kind);
    ASpeakerArrangement arrangement(arrangementType);
    arrangement.writeBinary(archive);
    arrangement.writeBinary(archive);
    FString(name).writeBinary(archive);
    stream.writeUInt8(2);
    stream.writeUInt8(0);
    stream.writeInt32(0);
}

// A driver bus's form: the bus's, then its connection entries (none).
inline void writeDriverBus(FArchive& archive, int32 id, int32 kind, int32 arrangementType, const char16* name)
{
    writeBus(archive, id, kind, arrangementType, name);
    archive.getStream()->writeInt32(0);
    archive.getStream()->writeInt32(0);
}

// What a second-generation record of a channel without components holds.
struct Generation2
{
    const char16* name = u"Old Channel";
    uint32 version = 0x60000009;
    int32 inputPhase = 1;
    int32 volume = 11111;
    int32 soloFlags = 9;
    int32 inputBus = 77;
    int32 outputBus = 88;
    int32 monitor = 2;
    int32 listen = 1;
    int32 linkedPanner = 1;
    int32 clickState = 1;
    // Writes the component items (flags and forms) of inserts, EQ, sends and
    // panner; none when empty.
    std::function<void(FMemoryStream&)> components;
    // Bytes inside the block after the items of the version.
    std::vector<uint8> tail;
    // The own input bus's form (flag set) and the synth channel's legacy
    // freeze player object (from version 0x60000004 on); none when empty.
    // Objects go through the caller's archive over the same stream.
    std::function<void(FMemoryStream&)> ownInputBus;
    std::function<void(FMemoryStream&)> legacyFreezePlayer;
    // The bus channel's own bus behind the monitor (its recorder or driver
    // output bus), written into its block (flag set); none when empty.
    std::function<void(FMemoryStream&)> ownBus;
    // The record folder's path object (from version 0x60000002 on); none
    // when empty.
    std::function<void(FMemoryStream&)> recordFolder;
};

// The record into `stream` at its position.
inline void writeGeneration2(FMemoryStream& stream, const Generation2& record)
{
    writeName(stream, record.name);
    const uint32 v = record.version;
    stream.writeInt32(static_cast<int32>(v));
    const int64 sizeAt = stream.tell();
    stream.writeInt32(0);
    FString(u"Old Group").writeBinary(stream);
    stream.writeInt16(record.ownInputBus ? 1 : 0);
    if (record.ownInputBus) record.ownInputBus(stream);
    QEBInputGainValue gain;
    gain.setFloat(20000.0f);
    gain.save(stream);
    stream.writeInt32(record.inputPhase);
    QEBVolumeValue volume;
    volume.setValue(record.volume);
    volume.save(stream);
    if (record.components)
        record.components(stream);
    else
        for (int32 flag = 0; flag < 4; ++flag)
            stream.writeInt16(0);
    stream.writeInt32(0); // solo
    stream.writeInt32(record.soloFlags);
    stream.writeInt32(record.inputBus);
    stream.writeInt32(record.outputBus);
    stream.writeInt32(0); // meter type
    stream.writeInt32(1); // meter range
    stream.writeInt32(record.monitor);
    stream.writeInt16(record.ownBus ? 1 : 0);
    if (record.ownBus)
    {
        const int64 busSizeAt = stream.tell();
        stream.writeInt32(0);
        record.ownBus(stream);
        const int64 busEnd = stream.tell();
        stream.seek(busSizeAt, 0);
        stream.writeInt32(static_cast<int32>(busEnd - busSizeAt - 4));
        stream.seek(busEnd, 0);
    }
    if (v >= 0x60000002) stream.writeBool(static_cast<bool>(record.recordFolder));
    if (v >= 0x60000002 && record.recordFolder) record.recordFolder(stream);
    if (v >= 0x60000004) stream.writeInt16(record.legacyFreezePlayer ? 1 : 0);
    if (v >= 0x60000004 && record.legacyFreezePlayer) record.legacyFreezePlayer(stream);
    if (v > 0x60000004)
    {
        stream.writeInt32(0);
        stream.writeInt16(0);
    }
    if (v > 0x60000005) stream.writeInt32(record.listen);
    if (v >= 0x60000007) stream.writeInt32(record.linkedPanner);
    if (v >= 0x60000008) FString("OldId").writeBinary(stream);
    if (v >= 0x60000009)
    {
        stream.writeInt16(0); // no foldbacks
        stream.writeInt16(1);
        stream.writeInt16(static_cast<int16>(record.clickState));
        QEBVolumeValue clickVolume;
        clickVolume.setGain(0.5);
        clickVolume.save(stream);
        QEBPanValue clickPan;
        clickPan.setNormalized(0.75f);
        clickPan.save(stream);
    }
    stream.writeRaw(record.tail.data(), static_cast<int64>(record.tail.size()));
    const int64 end = stream.tell();
    stream.seek(sizeAt, 0);
    stream.writeInt32(static_cast<int32>(end - sizeAt - 4));
    stream.seek(end, 0);
}

// The record, then the word 0x5EED behind it.
inline std::vector<uint8> writeGeneration2(const Generation2& record)
{
    FMemoryStream stream;
    writeGeneration2(stream, record);
    stream.writeInt32(0x5EED);
    return bytesOf(stream);
}

// A first-generation record, read up to the inserts; the version below the
// one that adds the trailing block.
// One insert of a first-generation record.
struct Insert
{
    int32 slot = 0;
    const char* name = "Missing Insert";
    int16 on = 1;
    std::vector<uint8> state;
    // The size word written; -1 for the state's own size.
    int32 declaredSize = -1;
    // The marker word and its 124 bytes behind the record.
    bool marked = false;
};

inline std::vector<uint8> writeGeneration1(int32 sendCount, int32 inputId, int32 outputId,
                                           const std::vector<Insert>& inserts = {})
{
    FMemoryStream stream;
    writeName(stream, u"Oldest");
    stream.writeInt32(0x50000000);
    FString(u"").writeBinary(stream);
    stream.writeInt32(20000); // fader position
    stream.writeDouble(0.0);
    stream.writeDouble(0.0);
    stream.writeInt32(8192); // pan x
    stream.writeInt32(16384);
    stream.writeInt32(0); // solo
    stream.writeInt32(0); // solo flags
    stream.writeInt32(sendCount);
    stream.writeInt32(0); // the sends' bypass
    for (int32 i = 0; i < sendCount; ++i)
    {
        stream.writeInt32(1);
        stream.writeInt32(16384);
        stream.writeInt32(i & 1);
        stream.writeInt32(100 + i);
    }
    stream.writeInt32(0); // EQ: no bands, not bypassed
    stream.writeInt32(0);
    stream.writeInt32(inputId);
    stream.writeInt32(outputId);
    stream.writeInt32(static_cast<int32>(inserts.size()));
    for (const Insert& insert : inserts)
    {
        stream.writeInt32(insert.slot);
        const int32 length = static_cast<int32>(std::char_traits<char>::length(insert.name)) + 1;
        stream.writeInt32(length);
        stream.writeRaw(insert.name, length);
        stream.writeInt16(0);
        stream.writeInt16(0);
        stream.writeInt16(insert.on);
        stream.writeInt32(insert.declaredSize >= 0 ? insert.declaredSize
                                                   : static_cast<int32>(insert.state.size()));
        stream.writeRaw(insert.state.data(), static_cast<int64>(insert.state.size()));
        if (insert.marked)
        {
            stream.writeInt32(0x49734D69);
            stream.writeInt32(0);
            for (int32 i = 0; i < 120; ++i)
                stream.writeInt8(0);
        }
    }
    return bytesOf(stream);
}

} // namespace qebchannelrecords
