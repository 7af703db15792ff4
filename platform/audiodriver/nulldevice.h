#pragma once
// The null device: a device without hardware, always present, whose block
// thread sleeps to absolute CLOCK_MONOTONIC deadlines (one block's duration
// apart, so pacing never drifts; one wait a block, which a stop ends) or, unpaced, runs blocks back to back for
// long runs. Sample positions are contiguous (unless a test scripts a jump)
// and host times monotonic.
//
// Tests set its rate, block size, port counts and latencies, feed its inputs
// and capture its outputs through hooks on the block thread, and script what
// real hardware does unasked: removal and arrival, a reset, a stop of its own
// ("droskStopped"), overloads and position jumps. It can offer direct
// monitoring (every route possible; gains and commits recorded) and a time-code
// input that the test drives.

#include "platform/audiodriver/audiodriver.h"
#include "platform/threads/wakeword.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Platform::Audio
{

struct NullDeviceSettings
{
    std::string name = "Null Device";
    double sampleRate = 44100.0;
    // Rates `isSampleRateSupported` accepts; empty accepts any positive rate.
    std::vector<double> supportedRates;
    std::int32_t blockSize = 512;
    std::int32_t outputs = 2;
    std::int32_t inputs = 2;
    // Names of the first ports, named and labelled alike; the ports past
    // them are numbered ("Output 3").
    std::vector<std::string> outputNames;
    std::vector<std::string> inputNames;
    std::int64_t outputLatency = 0;
    std::int64_t inputLatency = 0;
    bool paced = true;
    bool directMonitoring = false;
    // Added to the commit's host time.
    std::int64_t commitDelayNs = 0;
    // A time-code input that the test drives (`sendTimeCode`), in place of
    // the one that reads an input port.
    bool timeCodeInput = false;
    std::int32_t clockSources = 1;
};

// Runs on the block thread, inside the block.
class NullDeviceHooks
{
public:
    virtual void fillInput(std::int32_t port, float* buffer, std::int32_t frames, std::int64_t position)
    {
        (void)port, (void)buffer, (void)frames, (void)position;
    }
    virtual void captureOutput(std::int32_t port, const float* buffer, std::int32_t frames,
                               std::int64_t position)
    {
        (void)port, (void)buffer, (void)frames, (void)position;
    }

protected:
    ~NullDeviceHooks() = default;
};

class NullDevice : public Device, private TimeCodeInput
{
public:
    explicit NullDevice(const NullDeviceSettings& settings);
    ~NullDevice() override;

    // ----- Device -----
    double getSampleRate() const override { return sampleRate.load(); }
    bool isSampleRateSupported(double rate) const override;
    bool setSampleRate(double rate) override;
    std::int32_t getBlockSize() const override { return blockSize.load(); }
    bool canSetBlockSize() const override { return true; }
    // Taken as it is; the blocks follow at the next `update`.
    bool setBlockSize(std::int32_t frames) override;
    void getLatencies(std::int64_t& outputLatency, std::int64_t& inputLatency) const override;
    bool start(BlockCallback* callback) override;
    void stop() override;
    bool isRunning() const override { return running.load(); }
    bool reset() override;
    void setRealtime(bool realtime) override { wantRealtime.store(realtime); }
    std::int32_t getClockSourceCount() const override;
    std::int32_t getClockSource() const override { return clockSource.load(); }
    bool setClockSource(std::int32_t index) override;
    bool supportsDirectMonitoring(Direction direction, std::int32_t index) const override;
    bool canRoute(std::int32_t outputPort, std::int32_t inputPort) const override;
    void setMonitorGain(std::int32_t outputPort, std::int32_t inputPort, float gain) override;
    std::int64_t commitMonitoring() override;
    TimeCodeInput* getTimeCodeInput() override;

    // ----- Test hooks -----
    // New settings: rate, pacing, latencies, monitoring and time code at once;
    // the block size and ports at the next `update` (ports only while stopped).
    void configure(const NullDeviceSettings& settings);
    NullDeviceSettings getSettings() const;
    // Not held; set while stopped, or null before the hooks go.
    void setHooks(NullDeviceHooks* hooks) { this->hooks.store(hooks); }

    // Carried out by the block thread before its next block.
    void scriptOverload() { overloads.fetch_add(1); }
    void scriptPositionJump(std::int64_t samples) { jump.fetch_add(samples); }
    void scriptResync() { resyncs.fetch_add(1); }
    // The device stops by itself and says "droskStopped".
    void scriptStopped() { stopScripted.store(true); }
    // Says "deviceWasReset", as hardware does after a change of its own.
    void scriptReset();

    std::int64_t countBlocks() const { return blocks.load(); }
    // Waits until `count` blocks ran in all; false after `timeoutMs`.
    bool waitForBlocks(std::int64_t count, std::int32_t timeoutMs) const;
    std::int64_t getPosition() const { return position.load(); }

    // Monitoring as last committed (0 for a route never set), commits counted.
    float getCommittedGain(std::int32_t outputPort, std::int32_t inputPort) const;
    float getPendingGain(std::int32_t outputPort, std::int32_t inputPort) const;
    std::int32_t countGainCalls() const;
    std::int32_t countCommits() const;

    // The time-code input's receiver gets this (on the caller's thread);
    // false when nothing is attached.
    bool sendTimeCode(std::int64_t timeCodePosition, bool timeCodeRunning, std::int64_t systemTime,
                      std::int64_t sampleTime, std::int32_t advance);
    std::int32_t countResets() const { return resets.load(); }

private:
    friend class NullBackend;

    void attach(TimeCodeReceiver* receiver) override;
    void threadLoop();
    void applyScripts() noexcept;
    bool startThread();
    void stopThread();

    std::atomic<double> sampleRate;
    std::atomic<std::int32_t> blockSize;
    std::atomic<std::int64_t> outputLatency;
    std::atomic<std::int64_t> inputLatency;
    std::atomic<bool> paced;
    std::atomic<std::int32_t> clockSource{0};
    std::atomic<bool> wantRealtime{false};

    std::atomic<BlockCallback*> callback{nullptr};
    std::atomic<NullDeviceHooks*> hooks{nullptr};
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
    // Counts the stops: the paced thread sleeps on it, so that a stop ends
    // its sleep at once and a block's sleep is one wait however long it is.
    Platform::WakeWord stopWake;
    std::atomic<std::uint32_t> stops{0};
    std::atomic<bool> stopScripted{false};
    std::atomic<std::int32_t> overloads{0};
    std::atomic<std::int32_t> resyncs{0};
    std::atomic<std::int64_t> jump{0};
    std::atomic<std::int64_t> blocks{0};
    std::atomic<std::int64_t> position{0};
    std::atomic<std::int32_t> resets{0};

    mutable std::mutex lock; // settings, monitoring records, time code receiver
    NullDeviceSettings settings;
    std::map<std::pair<std::int32_t, std::int32_t>, float> pendingGains;
    std::map<std::pair<std::int32_t, std::int32_t>, float> committedGains;
    std::int32_t gainCalls = 0;
    std::int32_t commits = 0;
    TimeCodeReceiver* timeCodeReceiver = nullptr;
    std::int32_t timeCodeSending = 0;
    std::condition_variable timeCodeIdle;
};

// Devices that exist for as long as the backend; tests add, remove and bring
// back devices by name. Starts with one "Null Device" of default settings.
class NullBackend : public Backend
{
public:
    NullBackend();
    ~NullBackend() override;

    std::vector<std::string> listDevices() override;
    Device* openDevice(const std::string& name, std::string& error) override;
    void closeDevice(Device* device) override;
    void setMessageSink(MessageSink* sink) override;

    // Adds a present device (settings.name must be new); the backend owns it.
    NullDevice& addDevice(const NullDeviceSettings& settings);
    // Null when there is no device of that name (present or removed).
    NullDevice* findDevice(const std::string& name);
    bool isOpen(const std::string& name);
    // Takes a device away: it stops and, when open, says "deviceWasRemoved".
    void removeDevice(const std::string& name);
    // Brings it back and says "registeredDeviceArrived".
    void arriveDevice(const std::string& name);

private:
    struct Entry
    {
        std::unique_ptr<NullDevice> device;
        bool present = true;
        bool open = false;
    };
    Entry* find(const std::string& name);

    std::mutex lock;
    std::vector<Entry> entries;
    MessageSink* sink = nullptr;
};

} // namespace Platform::Audio
