#pragma once
// Shared parts of the export tests: a processor that keeps what it is
// handed in memory (and can refuse, or hold the export thread at a gate),
// and a root that renders offline so that positions advance block by block
// under the test's control.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qebopbus.h"
#include "audio/channels/iaudioexportprocessor.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "base/strings/vstring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// A bus source whose block carries the position the root processes: sample
// i of channel c holds value(position + i, c).
class ExportPositionSource : public QebOperator, public QebBusSource
{
public:
    using Value = float (*)(int64 position, int32 channel);
    ExportPositionSource(QebProcessRoot& root, int32 channels, int32 frames, Value value)
        : QebOperator(u"position source"), owner(root), value(value),
          data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)))
    {
    }

    bool findBlock(int64, int32& bufferSet) QUIVRA_NONBLOCKING override
    {
        bufferSet = 0;
        const int64 position = owner.getCurrentPosition();
        // The tests' value functions are plain arithmetic; the sanitizer still
        // checks them at run time.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
        for (size_t c = 0; c < data.size(); ++c)
            for (size_t i = 0; i < data[c].size(); ++i)
                data[c][i] = value(position + static_cast<int64>(i), static_cast<int32>(c));
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
        return true;
    }
    const float* blockBufferAt(int32, int32 channel) const QUIVRA_NONBLOCKING override
    {
        return data[static_cast<size_t>(channel)].data();
    }
    bool isBlockChannelUsed(int32) const QUIVRA_NONBLOCKING override { return true; }
    void consumeBlock() QUIVRA_NONBLOCKING override {}
    void busStarted() override {}
    void busStopped() override {}
    int64 getPathLatency() override { return 0; }
    void applyLatencyTarget(QebCompensationContext&) override {}

    QebProcessRoot& owner;
    Value value;
    std::vector<std::vector<float>> data;
};

// One block as the processor received it.
struct ExportReceivedBlock
{
    int64 start = 0;
    int64 end = 0;
    int32 frames = 0;
    CmObject* bus = nullptr;
    std::vector<std::vector<float>> channels;
};

class ExportMemoryProcessor : public IAudioExportProcessor
{
public:
    explicit ExportMemoryProcessor(int32 channels) : channelCount(channels) {}

    bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                 CmObject* exportBus) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++offers;
        if (gated)
        {
            atGate = true;
            changed.notify_all();
            // Bounded: a test that forgets to open the gate fails instead of hanging.
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return !gated; });
            atGate = false;
        }
        offeredStarts.push_back(startPosition);
        changed.notify_all();
        if (refuse) return false;
        ExportReceivedBlock block;
        block.start = startPosition;
        block.end = endPosition;
        block.frames = frameCount;
        block.bus = exportBus;
        for (int32 c = 0; c < channelCount; ++c)
            block.channels.emplace_back(channelBuffers[c], channelBuffers[c] + frameCount);
        received.push_back(std::move(block));
        changed.notify_all();
        return true;
    }
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override
    {
        caption.assign(u"Export");
        text.assign(u"");
    }

    void setChannelCount(int32 count)
    {
        std::lock_guard<std::mutex> lock(mutex);
        channelCount = count;
    }
    void setRefuse(bool state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        refuse = state;
    }
    void closeGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gated = true;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gated = false;
        changed.notify_all();
    }
    // Waits at most 10 s for the condition, checked under the lock.
    template <class Condition>
    bool waitUntil(Condition condition)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return condition(*this); });
    }
    std::vector<ExportReceivedBlock> takeReceived()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    std::vector<int64> takeOfferedStarts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return offeredStarts;
    }

    // Read under the lock by waitUntil's conditions.
    int32 channelCount;
    int32 offers = 0;
    bool refuse = false;
    bool gated = false;
    bool atGate = false;
    std::vector<ExportReceivedBlock> received;
    std::vector<int64> offeredStarts;

private:
    std::mutex mutex;
    std::condition_variable changed;
};

// A root rendering offline: its current position is its own count, which
// `step` advances by one block after the operators under test ran.
class ExportOfflineRoot
{
public:
    explicit ExportOfflineRoot(int32 blockSize = 64)
    {
        root.prepare();
        if (blockSize != root.getBlockSize())
            root.setBlockSize(blockSize, QebProcessRoot::computeSliceSize(blockSize, root.getSampleRate()));
        root.flushPendingResumes();
        root.resume();
        root.setDisabled(true);
        root.flushPendingResumes();
    }
    ~ExportOfflineRoot() { root.removeAllChildren(); }

    void step() { root.processOffline(); }
    int64 position() const { return root.getCurrentPosition(); }

    QebProcessRoot root;
};
