#pragma once
// Builds the mixer's binary streams for tests: the chunked form of current
// projects and the older form with its effect returns, master inserts,
// instruments, levels, IO block, surround master and trailing sections. Each
// image starts from a valid default that a test changes where it shows a
// fault; the stream is written in the byte order the test sets. The writer
// remembers where the first of each count and size word stands, so that a
// test can put a hostile value there.

#include "audio/buses/qebopbus.h"
#include "audio/mixer/qeblegacyioblock.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebspeakerarrangement.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "tessel/tests/audio/support/qebchannelrecords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace legacymixerwriter
{

// One stored plug-in: slot index, identifier, the "on" state and its state bytes.
struct Plugin
{
    int32 slot = 0;
    std::string identifier;
    int16 on = 1;
    std::vector<uint8> state;
    // Written as the state size instead of the state's length when set.
    int32 claimedStateSize = -1;
};

struct Instrument
{
    Plugin plugin;
    std::string name;
    // Outputs with a stored state each.
    int32 outputs = 0;
};

struct MixerGroup
{
    std::string name;
    std::vector<int32> codes;
    std::vector<int32> tags;
};

struct IORecord
{
    int16 direction = 0;
    uint8 flags = 1;
    std::string name;
};

// The IO block's bytes, Intel order whatever the stream's.
struct IOBlock
{
    uint32 magic = QebLegacyIOBlock::kMagic;
    int32 version = 1;
    std::string deviceName;
    std::vector<IORecord> inputs;
    std::vector<IORecord> outputs;
    std::vector<uint16> assignments;
    // Written as the record counts instead of the lists' sizes when set.
    std::optional<int32> claimedInputs;
    std::optional<int32> claimedOutputs;
    // Cut to this many bytes when set.
    int32 cutTo = -1;

    std::vector<uint8> bytes() const
    {
        const size_t records = inputs.size() + outputs.size();
        std::vector<uint8> out(QebLegacyIOBlock::kRecordsAt + records * QebLegacyIOBlock::kRecordSize, 0);
        put32(out, 0, magic);
        put32(out, 4, static_cast<uint32>(version));
        put32(out, 8, static_cast<uint32>(claimedInputs.value_or(int32(inputs.size()))));
        put32(out, 12, static_cast<uint32>(claimedOutputs.value_or(int32(outputs.size()))));
        put32(out, 20, static_cast<uint32>(assignments.size()));
        for (size_t i = 0; i < assignments.size() && i < 16; ++i)
            put16(out, QebLegacyIOBlock::kAssignmentsAt + 2 * i, assignments[i]);
        putText(out, QebLegacyIOBlock::kDeviceNameAt, deviceName, QebLegacyIOBlock::kDeviceNameSize);
        size_t at = QebLegacyIOBlock::kRecordsAt;
        for (const std::vector<IORecord>* list : {&inputs, &outputs})
            for (const IORecord& record : *list)
            {
                put16(out, at, static_cast<uint16>(record.direction));
                out[at + 2] = record.flags;
                putText(out, at + QebLegacyIOBlock::kRecordNameAt, record.name,
                        QebLegacyIOBlock::kRecordNameSize);
                at += QebLegacyIOBlock::kRecordSize;
            }
        if (cutTo >= 0 && static_cast<size_t>(cutTo) < out.size()) out.resize(static_cast<size_t>(cutTo));
        return out;
    }

    static void put32(std::vector<uint8>& out, size_t at, uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8>(value >> (8 * i));
    }
    static void put16(std::vector<uint8>& out, size_t at, uint16 value)
    {
        out[at] = static_cast<uint8>(value);
        out[at + 1] = static_cast<uint8>(value >> 8);
    }
    // Up to the field's end; a text that fills it has no zero byte.
    static void putText(std::vector<uint8>& out, size_t at, const std::string& text, size_t field)
    {
        for (size_t i = 0; i < text.size() && i < field && at + i < out.size(); ++i)
            out[at + i] = static_cast<uint8>(text[i]);
    }
};

struct Surround
{
    uint32 speakerFlags = 0;
    std::array<int32, 8> map = {0, 1, 2, 3, 4, 5, 6, 7};
};

// An arrangement whose speakers classify to the flags, placed so that the
// channel order it gives is `map` (identity when the map is no permutation
// of the speakers).
inline QEBSpeakerArrangement* surroundArrangement(const Surround& surround)
{
    // An azimuth of each flag, lowest flag first.
    constexpr float kAzimuths[11] = {120.0f, 60.0f, 90.0f,  400.0f, 225.0f, -45.0f,
                                     100.0f, 80.0f, 270.0f, 165.0f, 0.0f};
    std::vector<float> byFlag;
    for (int bit = 0; bit < 11; ++bit)
        if (surround.speakerFlags & (1u << bit)) byFlag.push_back(kAzimuths[bit]);
    const auto count = static_cast<int32>(byFlag.size());
    std::vector<int32> place(static_cast<size_t>(count));
    std::vector<bool> used(static_cast<size_t>(count), false);
    bool permutation = count <= 8;
    for (int32 p = 0; p < count && permutation; ++p)
    {
        const int32 index = surround.map[static_cast<size_t>(p)];
        permutation = index >= 0 && index < count && !used[static_cast<size_t>(index)];
        if (permutation) used[static_cast<size_t>(index)] = true;
        if (permutation) place[static_cast<size_t>(p)] = index;
    }
    auto* stored = new QEBSpeakerArrangement;
    stored->setSpeakerCount(count);
    for (int32 p = 0; p < count; ++p)
        stored->getSpeaker(permutation ? place[static_cast<size_t>(p)] : p)
            ->setStoredAzimuth(byFlag[static_cast<size_t>(p)]);
    return stored;
}

// The older form. Version 0 writes the oldest form, whose first word is the
// number of effect returns.
struct LegacyImage
{
    int32 version = QEBMixerDevice::kLegacyLast;
    std::vector<Plugin> fxReturns;
    std::vector<int32> fxLevels;
    std::vector<Plugin> masterInserts;
    // Instruments: the marked form (-1, the marker, the names flag, the count).
    bool markedInstruments = true;
    uint32 instrumentMarker = QEBMixerDevice::kLegacyInstrumentMarker;
    int32 instrumentNames = 0;
    std::vector<Instrument> instruments;
    float masterDb = 0.0f;
    std::vector<int32> levels;
    IOBlock io;
    bool withIO = false;
    // The IO block's size word instead of its length when set.
    int32 claimedIOSize = -1;
    bool withSurround = false;
    Surround surround;
    // Skipped records: per entry its n (n x 16 bytes follow).
    bool withSkipped = false;
    std::vector<int32> skipped;
    int32 claimedSkippedCount = -1;
    bool withGroups = false;
    std::vector<MixerGroup> groups;
    bool withSkippedPlugins = false;
    std::vector<std::vector<Plugin>> skippedPlugins;
};

// A stored input or output channel of the chunked form.
struct BusChannel
{
    BusChannel(const char* name) : name(name) {}
    BusChannel(const char* name, int32 arrangement) : name(name), arrangement(arrangement) {}
    std::string name;
    int32 arrangement = ASpeakerArrangement::kStereo;
    int32 volume = 11111;
    // Without them the channel keeps the buses it was made with.
    bool storedBuses = true;
};

class Writer
{
public:
    Writer() { stream.setByteOrder(0); }

    FMemoryStream& getStream() { return stream; }

    void int32At(int32 value) { stream.writeInt32(value); }
    void int16At(int16 value) { stream.writeInt16(value); }
    void flag(bool value) { stream.writeBool(value); }
    void raw(const std::vector<uint8>& bytes)
    {
        if (!bytes.empty()) stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    }
    // A 32-bit count including the zero byte, then the bytes.
    void cstring(const std::string& text)
    {
        stream.writeInt32(static_cast<int32>(text.size() + 1));
        stream.writeRaw(text.c_str(), static_cast<int64>(text.size() + 1));
    }
    // Where the first word written under `name` stands; -1 for none.
    int64 positionOf(const std::string& name) const
    {
        const auto found = marks.find(name);
        return found == marks.end() ? -1 : found->second;
    }
    // Writes `value` over the word remembered as `name`; false for none.
    bool patch(const std::string& name, int32 value)
    {
        const int64 at = positionOf(name);
        if (at < 0) return false;
        const int64 end = stream.tell();
        stream.seek(at, 0);
        stream.writeInt32(value);
        stream.seek(end, 0);
        return true;
    }
    // Remembers the position of the next word as `name`, the first time only.
    void mark(const std::string& name) { marks.emplace(name, stream.tell()); }

    void sized(const std::vector<uint8>& bytes)
    {
        stream.writeInt32(static_cast<int32>(bytes.size()));
        raw(bytes);
    }

    void plugin(const Plugin& plugin)
    {
        stream.writeInt32(plugin.slot);
        cstring(plugin.identifier);
        stream.writeInt16(0);
        stream.writeInt16(0);
        stream.writeInt16(plugin.on);
        stream.writeInt32(plugin.claimedStateSize >= 0 ? plugin.claimedStateSize
                                                       : static_cast<int32>(plugin.state.size()));
        raw(plugin.state);
    }

    // An embedded object archive holding `object`, as a sized block.
    void objectBlock(CmObject* object)
    {
        FMemoryStream inner;
        inner.setByteOrder(stream.getByteOrder());
        {
            FNewArchive archive(&inner, true);
            archive.writeObject(object, false);
        }
        const auto* data = static_cast<const uint8*>(inner.getData());
        sized(std::vector<uint8>(data, data + inner.getSize()));
    }

    void legacy(const LegacyImage& image)
    {
        const int32 v = image.version == 0 ? QEBMixerDevice::kLegacyBase : image.version;
        if (image.version != 0) int32At(image.version);
        mark("fx count");
        int32At(static_cast<int32>(image.fxReturns.size()));
        for (const Plugin& fx : image.fxReturns)
            plugin(fx);
        if (v >= 0x54320003)
        {
            mark("fx levels");
            int32At(static_cast<int32>(image.fxLevels.size()));
            for (int32 level : image.fxLevels)
                int32At(level);
        }
        mark("master inserts");
        int32At(static_cast<int32>(image.masterInserts.size()));
        for (const Plugin& insert : image.masterInserts)
        {
            if (v >= 0x54320006)
            {
                flag(true);
                int32At(0);
            }
            plugin(insert);
        }
        if (v >= 0x54320006) int32At(0);
        if (v >= 0x54320001)
        {
            if (image.markedInstruments)
            {
                int32At(-1);
                stream.writeInt32u(image.instrumentMarker);
                int32At(image.instrumentNames);
            }
            mark("instruments");
            int32At(static_cast<int32>(image.instruments.size()));
            for (const Instrument& instrument : image.instruments)
            {
                plugin(instrument.plugin);
                if (image.markedInstruments && image.instrumentNames > 0) cstring(instrument.name);
                mark("instrument outputs");
                int32At(instrument.outputs);
                // Each output's state: an archive holding a null object.
                for (int32 o = 0; o < instrument.outputs; ++o)
                {
                    int32At(0);
                    mark("output size");
                    objectBlock(nullptr);
                }
            }
        }
        if (v >= 0x54320002)
        {
            // The stored value: a null object.
            int32At(0);
            stream.writeFloat(image.masterDb);
            mark("levels");
            int32At(static_cast<int32>(image.levels.size()));
            if (v >= 0x54320005)
                for (size_t i = 0; i < image.levels.size() / 2; ++i)
                    int32At(0);
            for (int32 level : image.levels)
                int32At(level);
        }
        mark("io size");
        if (image.withIO)
        {
            const std::vector<uint8> bytes = image.io.bytes();
            int32At(image.claimedIOSize >= 0 ? image.claimedIOSize : static_cast<int32>(bytes.size()));
            raw(bytes);
        }
        else
            int32At(image.claimedIOSize >= 0 ? image.claimedIOSize : 0);
        flag(image.withSurround);
        if (image.withSurround)
        {
            QEBSpeakerArrangement* stored = surroundArrangement(image.surround);
            mark("surround size");
            objectBlock(stored);
            stored->releaseRef();
        }
        if (v >= 0x54320004)
        {
            flag(image.withSkipped);
            if (image.withSkipped)
            {
                mark("skipped");
                int32At(image.claimedSkippedCount >= 0 ? image.claimedSkippedCount
                                                       : static_cast<int32>(image.skipped.size()));
                for (int32 n : image.skipped)
                {
                    int32At(n);
                    for (int32 i = 0; i < n; ++i)
                        raw(std::vector<uint8>(16, 0xEE));
                }
            }
        }
        if (v >= 0x54320006)
        {
            flag(image.withGroups);
            if (image.withGroups)
            {
                mark("groups");
                int32At(static_cast<int32>(image.groups.size()));
                for (const MixerGroup& group : image.groups)
                {
                    cstring(group.name);
                    int32At(static_cast<int32>(group.codes.size()));
                    for (int32 code : group.codes)
                        int32At(code);
                    int32At(static_cast<int32>(group.tags.size()));
                    for (int32 tag : group.tags)
                        int32At(tag);
                }
            }
        }
        if (v >= 0x54320007)
        {
            flag(image.withSkippedPlugins);
            if (image.withSkippedPlugins)
            {
                mark("skipped plugins");
                int32At(static_cast<int32>(image.skippedPlugins.size()));
                for (const std::vector<Plugin>& entry : image.skippedPlugins)
                {
                    int32At(0);
                    mark("skipped plugin records");
                    int32At(static_cast<int32>(entry.size()));
                    for (const Plugin& skippedPlugin : entry)
                    {
                        cstring("skipped");
                        int32At(0);
                        int32At(skippedPlugin.slot);
                        plugin(skippedPlugin);
                    }
                    for (int i = 0; i < 4; ++i)
                        int32At(0);
                }
            }
        }
    }

    // A stored input or output channel: its binary form with its own buses
    // (the driver bus and the recorder or output-side bus) in the speakers
    // given, or without them.
    void busChannel(const BusChannel& channel, bool input)
    {
        std::u16string name(channel.name.begin(), channel.name.end());
        qebchannelrecords::Generation2 record;
        record.name = name.c_str();
        record.inputPhase = 0;
        record.volume = channel.volume;
        record.soloFlags = 0;
        record.inputBus = 0;
        record.outputBus = 0;
        record.monitor = 0;
        record.listen = 0;
        record.linkedPanner = 0;
        record.clickState = 0;
        const int32 id = ++busChannels;
        FNewArchive archive(&stream, true);
        if (channel.storedBuses)
        {
            record.ownInputBus = [&](FMemoryStream&)
            {
                if (input)
                    qebchannelrecords::writeDriverBus(archive, 1000000 + id, QebOpBus::kDriverInput,
                                                      channel.arrangement, name.c_str());
                else
                    qebchannelrecords::writeBus(archive, 3000000 + id, QebOpBus::kOutputChannel,
                                                channel.arrangement, name.c_str());
            };
            record.ownBus = [&](FMemoryStream&)
            {
                if (input)
                    qebchannelrecords::writeBus(archive, 2000000 + id, QebOpBus::kRecorder,
                                                channel.arrangement, name.c_str());
                else
                    qebchannelrecords::writeDriverBus(archive, 4000000 + id, QebOpBus::kDriverOutput,
                                                      channel.arrangement, name.c_str());
            };
        }
        qebchannelrecords::writeGeneration2(stream, record);
    }

private:
    FMemoryStream stream;
    std::map<std::string, int64> marks;
    int32 busChannels = 0;
};

// The chunked form; the tags can be spoiled one by one.
struct ChunkedImage
{
    int32 version = QEBMixerDevice::kChunkedLast;
    std::array<uint32, 4> tags = {QEBMixerDevice::kMixerTag, QEBMixerDevice::kInputsTag,
                                  QEBMixerDevice::kOutputsTag, QEBMixerDevice::kRackTag};
    std::vector<BusChannel> inputs = {"In A"};
    std::vector<BusChannel> outputs = {"Out A", "Out B"};
    int16 mutePreSend = 1;
    // Versions 4 and 5: the effect count; 6 on: the block's size.
    int32 externalEffects = 0;
    int32 defaultInput = 0;
    int32 defaultOutput = 0;
    // Written as the mixer block's size instead of the real one when set.
    int32 claimedMixerSize = -1;
};

inline void writeChunked(Writer& writer, const ChunkedImage& image)
{
    writer.int32At(image.version);
    for (int i = 0; i < 8; ++i)
        writer.int32At(0);
    writer.getStream().writeInt32u(image.tags[0]);
    const int64 sizeAt = writer.getStream().tell();
    writer.int32At(0);
    // The driver manager's part: version 2, then a length that counts from its
    // own field, and one value.
    writer.int32At(2);
    writer.int32At(8);
    writer.int32At(0);
    writer.getStream().writeInt32u(image.tags[1]);
    writer.int32At(static_cast<int32>(image.inputs.size()));
    for (const BusChannel& channel : image.inputs)
        writer.busChannel(channel, true);
    writer.getStream().writeInt32u(image.tags[2]);
    writer.int32At(static_cast<int32>(image.outputs.size()));
    for (const BusChannel& channel : image.outputs)
        writer.busChannel(channel, false);
    writer.getStream().writeInt32u(image.tags[3]);
    // The rack: an empty listing read at once, or from 0x60000004 a word and
    // an empty block.
    writer.int32At(0);
    if (image.version >= 0x60000004)
    {
        writer.mark("rack size");
        writer.sized({});
    }
    if (image.version >= 0x60000003) writer.int16At(image.mutePreSend);
    if (image.version == 0x60000004 || image.version == 0x60000005)
        writer.int32At(image.externalEffects);
    else if (image.version >= 0x60000006)
    {
        writer.int32At(0);
        // A block claimed larger than this is written without its bytes.
        writer.int32At(image.externalEffects);
        if (image.externalEffects > 0 && image.externalEffects <= 4096)
            writer.raw(std::vector<uint8>(static_cast<size_t>(image.externalEffects), 0));
    }
    if (image.version >= 0x60000005)
    {
        writer.int32At(image.defaultInput);
        writer.int32At(image.defaultOutput);
    }
    FMemoryStream& stream = writer.getStream();
    const int64 end = stream.tell();
    stream.seek(sizeAt, 0);
    stream.writeInt32(image.claimedMixerSize >= 0 ? image.claimedMixerSize
                                                  : static_cast<int32>(end - sizeAt - 4));
    stream.seek(end, 0);
}

} // namespace legacymixerwriter
