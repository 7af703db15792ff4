#pragma once
// The null device as a root's driver: its own block thread calls the root,
// as hardware would. And a bounded wait for what that thread brings about.

#include "audio/engine/qebprocessroot.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/threads/monotonic.h"

#include <atomic>
#include <chrono>
#include <thread>

class QebTestNullDriver : public IQebRootDriverHost, public Platform::Audio::BlockCallback
{
public:
    // Unpaced, the device runs its blocks back to back.
    QebTestNullDriver(QebProcessRoot& root, int32 blockSize, bool paced = false)
        : root(root), device(settings(blockSize, paced))
    {
        device.update();
    }
    ~QebTestNullDriver() { device.stop(); }
    QebTestNullDriver(const QebTestNullDriver&) = delete;
    QebTestNullDriver& operator=(const QebTestNullDriver&) = delete;

    static Platform::Audio::NullDeviceSettings settings(int32 blockSize, bool paced)
    {
        Platform::Audio::NullDeviceSettings values;
        values.blockSize = blockSize;
        values.paced = paced;
        return values;
    }

    double getSampleRate() override { return device.getSampleRate(); }
    int32 getBlockSize() override { return device.getBlockSize(); }
    bool isDriverRunning() override { return device.isRunning(); }
    void setProcessorMask(uint64 value) override { mask = value; }
    int32 getProcessLevel() override { return 0; }
    void processBlock(std::int64_t hostTimeNs, std::int64_t samplePosition) override
    {
        blocks.fetch_add(1);
        root.process(hostTimeNs, samplePosition);
    }

    QebProcessRoot& root;
    Platform::Audio::NullDevice device;
    std::atomic<int64> blocks{0};
    uint64 mask = 1;
};

// Waits until the condition holds, at most `milliseconds`; false when it never did.
// After a tenth of a millisecond of looks (what the next block brings often
// comes that soon) it sleeps between looks, so that a long wait takes no
// processor from the threads it waits for (the block thread, the workers).
template <class Condition>
bool qebTestWaitFor(Condition condition, int64 milliseconds = 10000)
{
    const auto deadline = Platform::MonotonicDeadline::after(milliseconds);
    const int64 pollUntil = Platform::monotonicNanoseconds() + 100000;
    while (!condition())
    {
        if (deadline.hasPassed()) return false;
        if (Platform::monotonicNanoseconds() >= pollUntil)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        else
            std::this_thread::yield();
    }
    return true;
}
