#pragma once
// Sources for bus tests: operators with the face an output patcher turns to
// its bus. The scripted source holds one block per buffer set at positions
// the test chooses; the publisher hands over what its input carries in the
// block it ran in, as a channel chain's end does. The route unit stands for
// the channel behind a source and records what the route walks ask of it.

#include "audio/buses/qebopbus.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"

#include <atomic>
#include <string>
#include <vector>

class EbusScriptedSource : public QebOperator, public QebBusSource
{
public:
    EbusScriptedSource(int32 channels, int32 frames, int32 sets = 1)
        : QebOperator(u"scripted source"), frames(frames), used(static_cast<size_t>(channels), 1)
    {
        for (int32 s = 0; s < sets; ++s)
            data.emplace_back(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f));
        positions.assign(static_cast<size_t>(sets), -1);
    }

    // Set `set` holds a block for `position`, every channel c filled with value + c.
    void record(int32 set, int64 position, float value)
    {
        positions[static_cast<size_t>(set)] = position;
        for (size_t c = 0; c < data[static_cast<size_t>(set)].size(); ++c)
            for (float& sample : data[static_cast<size_t>(set)][c])
                sample = value + static_cast<float>(c);
    }

    bool findBlock(int64 position, int32& bufferSet) QUIVRA_NONBLOCKING override
    {
        ++queries;
        for (size_t s = 0; s < positions.size(); ++s)
            if (positions[s] == position)
            {
                bufferSet = static_cast<int32>(s);
                return true;
            }
        return false;
    }
    const float* blockBufferAt(int32 bufferSet, int32 channel) const QUIVRA_NONBLOCKING override
    {
        return data[static_cast<size_t>(bufferSet)][static_cast<size_t>(channel)].data();
    }
    bool isBlockChannelUsed(int32 channel) const QUIVRA_NONBLOCKING override
    {
        return used[static_cast<size_t>(channel)] != 0;
    }
    void consumeBlock() QUIVRA_NONBLOCKING override { ++consumed; }
    void busStarted() override { ++runCount; }
    void busStopped() override { ++runCount; }
    int64 getPathLatency() override { return pathLatency; }
    void applyLatencyTarget(QebCompensationContext& context) override { target = context.latency; }

    int32 frames;
    std::vector<uint8> used;
    std::vector<std::vector<std::vector<float>>> data;
    std::vector<int64> positions;
    // Wide: a benchmark runs the same source for many blocks.
    int64 queries = 0;
    int64 consumed = 0;
    int32 runCount = 0;
    int64 pathLatency = 0;
    int64 target = -1;
};

// The end of a chain inside a unit: its input is what the chain delivers,
// and each block it records the root's engine position for the bus.
class EbusPublisher : public QebOperator, public QebBusSource
{
public:
    explicit EbusPublisher(const ASpeakerArrangement& arrangement) : QebOperator(u"test publisher")
    {
        setInputArrangement(0, arrangement);
        setOutputArrangement(0, arrangement);
    }

    bool process() QUIVRA_NONBLOCKING override
    {
        position.store(root ? root->getEnginePosition() : 0, std::memory_order_relaxed);
        published.store(true, std::memory_order_release);
        return true;
    }
    bool findBlock(int64 at, int32& bufferSet) QUIVRA_NONBLOCKING override
    {
        bufferSet = 0;
        return published.load(std::memory_order_acquire) && position.load(std::memory_order_relaxed) == at;
    }
    const float* blockBufferAt(int32, int32 channel) const QUIVRA_NONBLOCKING override
    {
        return inputBufferAt(0, channel);
    }
    bool isBlockChannelUsed(int32 channel) const QUIVRA_NONBLOCKING override { return isInputActiveAt(0, channel); }
    void consumeBlock() QUIVRA_NONBLOCKING override { published.store(false, std::memory_order_relaxed); }
    void busStarted() override {}
    void busStopped() override {}
    int64 getPathLatency() override { return 0; }
    void applyLatencyTarget(QebCompensationContext&) override {}

    std::atomic<int64> position{-1};
    std::atomic<bool> published{false};
};

// A channel unit that records what the route walks ask of it.
class EbusRouteUnit : public QebProcessUnit, public IQebChannelRoutes
{
public:
    EbusRouteUnit() : QebProcessUnit(u"route unit") {}
    ~EbusRouteUnit() override { removeAllChildren(); }

    QebOpBus* getSourceBus() override { return sourceBus; }
    QebOpBus* getMainOutputBus() override { return mainBus; }
    void clearOutputBusSelector() override { calls.push_back("clear output"); }
    void touchInputBusSelector() override { calls.push_back("touch input"); }
    void touchOutputBusSelector() override { calls.push_back("touch output"); }
    QebOpBus* getListenTargetBus() override { return listenBus; }
    void setListenBus(QebOpBus* bus) override { calls.push_back(bus ? "listen again" : "listen none"); }
    int32 slotCount(Folder folder) override { return static_cast<int32>(slots[folder].size()); }
    QebOpBus* slotTargetBus(Folder folder, int32 index) override { return slots[folder][static_cast<size_t>(index)]; }
    void clearSlotBus(Folder folder, int32 index) override { calls.push_back(slotCall("clear", folder, index)); }
    void touchSlotBus(Folder folder, int32 index) override { calls.push_back(slotCall("touch", folder, index)); }
    void refreshSlotDestination(Folder folder, int32 index) override
    {
        calls.push_back(slotCall("refresh", folder, index));
    }

    static std::string slotCall(const char* verb, Folder folder, int32 index)
    {
        static const char* const names[] = {"send", "output", "foldback"};
        return std::string(verb) + " " + names[folder] + " " + std::to_string(index);
    }

    QebOpBus* sourceBus = nullptr;
    QebOpBus* mainBus = nullptr;
    QebOpBus* listenBus = nullptr;
    std::vector<QebOpBus*> slots[3];
    std::vector<std::string> calls;
};

// The older binary form of a bus, written field by field: the head up to the
// name, and the whole bus with format byte 2, no flag and a child count (the
// children follow).
struct EbusBinaryBus
{
    int32 id = 9;
    int32 kind = QebOpBus::kGroup;
    int32 arrangementType = ASpeakerArrangement::kStereo;
    const char16* name = u"binary bus";
};

inline void ebusWriteHead(FNewArchive& archive, const EbusBinaryBus& bus)
{
    FStream* stream = archive.getStream();
    stream->writeInt32(bus.id);
    stream->writeInt32(bus.kind);
    ASpeakerArrangement arrangement(bus.arrangementType);
    arrangement.writeBinary(archive);
    arrangement.writeBinary(archive);
    FString(bus.name).writeBinary(archive);
}

inline void ebusWriteBus(FNewArchive& archive, const EbusBinaryBus& bus, int32 children)
{
    ebusWriteHead(archive, bus);
    FStream* stream = archive.getStream();
    stream->writeUInt8(2);
    stream->writeUInt8(0);
    stream->writeInt32(children);
}
