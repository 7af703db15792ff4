#pragma once
// The null device driving a root for a render: after each block the bus of
// "Stereo Out" is copied out with the position the block played.

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include <algorithm>
#include <atomic>
#include <vector>

template <int32 BlockSize>
class QebTestRenderDriver : public IQebRootDriverHost, public Platform::Audio::BlockCallback
{
public:
    // Paced, the blocks come at the device's rate: a test that waits for
    // other threads meanwhile does not find the capacity used up.
    explicit QebTestRenderDriver(QebProcessRoot& root, size_t capacity = 4096, bool paced = false)
        : root(root), device(QebTestNullDriver::settings(BlockSize, paced))
    {
        device.update();
        blocks.reserve(capacity);
    }
    ~QebTestRenderDriver() { device.stop(); }
    QebTestRenderDriver(const QebTestRenderDriver&) = delete;
    QebTestRenderDriver& operator=(const QebTestRenderDriver&) = delete;

    double getSampleRate() override { return device.getSampleRate(); }
    int32 getBlockSize() override { return device.getBlockSize(); }
    bool isDriverRunning() override { return device.isRunning(); }
    void setProcessorMask(uint64) override {}
    int32 getProcessLevel() override { return 0; }
    void processBlock(std::int64_t hostTimeNs, std::int64_t samplePosition) override
    {
        root.process(hostTimeNs, samplePosition);
        if (!mix || blocks.size() >= blocks.capacity()) return;
        Block block;
        block.position = root.getCurrentPosition();
        // A bus that found no block leaves its buffers as they were, and
        // "Stereo Out" then skips its chain: nothing leaves it, the block is
        // silence.
        if (!output || !output->isChainStopped())
            for (int32 c = 0; c < 2; ++c)
                if (const float* out = mix->outputBufferAt(0, c))
                    std::copy(out, out + BlockSize, block.samples[c]);
        blocks.push_back(block);
        count.fetch_add(1);
    }

    struct Block
    {
        int64 position = 0;
        float samples[2][BlockSize] = {};
    };
    QebProcessRoot& root;
    QebOpBus* mix = nullptr;
    // When set, a block whose chain it stopped is silence.
    const QebProcessChannel* output = nullptr;
    Platform::Audio::NullDevice device;
    std::vector<Block> blocks;
    std::atomic<int32> count{0};
};
