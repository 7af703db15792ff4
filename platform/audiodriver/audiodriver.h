#pragma once
// The sound hardware as the driver component sees it: backends list devices,
// an open device has output and input ports, a sample rate, a block size and
// latencies, and once started calls one block callback per block on its own
// thread (the block thread).
//
// Buffers are ours, not the hardware's: every active port owns one block-size
// float buffer whose address holds from one `update` to the next, because the
// engine takes the address when it connects its graph on the GUI thread and
// uses it every block. Before each callback the device fills the input buffers
// and zeroes the output buffers (the engine adds into outputs); afterwards it
// hands the outputs to the hardware. `update` re-makes the buffers; it holds
// the block thread out meanwhile with a two-flag handshake (the thread raises
// "in block" before it reads "held", `update` raises "held" before it reads
// "in block"), so no block ever sees half-made buffers.
//
// Messages leave through the device's MessageSink: from the block thread
// without blocking, from other threads (device-list polling, scripts) freely.
//
// Every device can read linear time code from one of its inputs (the
// time-code port): its block thread decodes the port's samples before the
// callback and `getTimeCodeInput` hands the decoded positions on
// (ltctimecodeinput.h).
//
// Two backends exist: a null device paced by a thread of its own (always
// present; tests configure and script it, nulldevice.h) and RtAudio for real
// devices (ALSA, PulseAudio, JACK). The list of backends is process-wide;
// tests install their own and put the old one back.

#include "platform/threads/nonblocking.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Audio
{

enum class Direction : std::int32_t
{
    kOutput = 0,
    kInput = 1,
};

enum class MessageKind : std::int32_t
{
    kDeviceWasRemoved,
    kRegisteredDeviceArrived,
    kDroskStopped,
    kDeviceWasReset,
    kSampleRateChanged,
    kOverloadDetected,
    kResyncRequested,
};

// The message name the engine knows: "deviceWasRemoved", "overloadDetected", ...
const char* messageName(MessageKind kind);

class Device;
class LtcTimeCodeInput;

struct Message
{
    MessageKind kind = MessageKind::kResyncRequested;
    Device* device = nullptr; // the device concerned; null for list changes
};

class MessageSink
{
public:
    // From a block thread: must neither block nor allocate.
    virtual void postFromBlockThread(const Message& message) noexcept = 0;
    // From any other thread.
    virtual void post(const Message& message) = 0;

protected:
    ~MessageSink() = default;
};

// What a started device calls once per block on its block thread.
class BlockCallback
{
public:
    // `hostTimeNs`: the block's time on CLOCK_MONOTONIC; `samplePosition`:
    // the position of the block's first sample.
    virtual void processBlock(std::int64_t hostTimeNs, std::int64_t samplePosition) = 0;

protected:
    ~BlockCallback() = default;
};

// Where a device's decoded time code goes (called on the device's threads).
class TimeCodeReceiver
{
public:
    virtual void timeCodeReceived(std::int64_t position, bool running, std::int64_t systemTime,
                                  std::int64_t sampleTime, std::int32_t advance) = 0;

protected:
    ~TimeCodeReceiver() = default;
};

class TimeCodeInput
{
public:
    // Null detaches. Returns when the previous receiver is no longer called.
    virtual void attach(TimeCodeReceiver* receiver) = 0;

protected:
    ~TimeCodeInput() = default;
};

struct PortInfo
{
    std::string name;  // stable across openings: ports are matched by it
    std::string label; // shown to the user
};

// "<prefix> 1" ... "<prefix> <count>", named and labelled alike.
std::vector<PortInfo> numberedPorts(const char* prefix, std::int32_t count);

class Device
{
public:
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& getName() const { return name; }

    std::int32_t getPortCount(Direction direction) const;
    // Null for an index out of range.
    const PortInfo* getPortInfo(Direction direction, std::int32_t index) const;
    // Takes effect at the next `update`.
    void setPortActive(Direction direction, std::int32_t index, bool active);
    bool isPortActive(Direction direction, std::int32_t index) const;
    // The port's buffer of `getBufferFrames()` samples made by the last
    // `update`; null when the port was inactive then.
    float* getPortBuffer(Direction direction, std::int32_t index) const;
    std::int32_t getBufferFrames() const { return bufferFrames.load(); }

    // Makes the buffers of the active ports anew at the current block size.
    // False when the block thread did not leave its block within 2000 ms;
    // the old buffers then stay.
    bool update();

    virtual double getSampleRate() const = 0;
    virtual bool isSampleRateSupported(double rate) const = 0;
    virtual bool setSampleRate(double rate) = 0;
    virtual std::int32_t getBlockSize() const = 0;
    // Whether `setBlockSize` can change it: a device whose server fixes the
    // block size (JACK) cannot.
    virtual bool canSetBlockSize() const { return false; }
    // Frames per block from kMinBlockSize to kMaxBlockSize. The device may
    // settle on a size near it (what `getBlockSize` then answers); a running
    // device runs on. The caller makes the buffers anew (`update`). False,
    // nothing changed, when it cannot.
    virtual bool setBlockSize(std::int32_t frames) { return frames == getBlockSize(); }
    static constexpr std::int32_t kMinBlockSize = 16;
    static constexpr std::int32_t kMaxBlockSize = 8192;
    // Samples.
    virtual void getLatencies(std::int64_t& outputLatency, std::int64_t& inputLatency) const = 0;

    // The callback is called on the block thread until `stop` returns.
    virtual bool start(BlockCallback* callback) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Restarts the hardware stream; false when it cannot.
    virtual bool reset() = 0;
    // Asks the block thread for a real-time policy (SCHED_FIFO where the
    // system grants it; silently normal otherwise).
    virtual void setRealtime(bool realtime) { (void)realtime; }

    virtual std::int32_t getClockSourceCount() const { return 1; }
    virtual std::int32_t getClockSource() const { return 0; }
    virtual bool setClockSource(std::int32_t index) { return index == 0; }

    // Direct monitoring: the hardware routes inputs to outputs by itself.
    virtual bool supportsDirectMonitoring(Direction direction, std::int32_t index) const;
    virtual bool canRoute(std::int32_t outputPort, std::int32_t inputPort) const;
    virtual void setMonitorGain(std::int32_t outputPort, std::int32_t inputPort, float gain);
    // Applies the routes; answers the host time (ns) at which they sound.
    virtual std::int64_t commitMonitoring();

    // Null when the device decodes no time code: by default while no
    // time-code port is chosen.
    virtual TimeCodeInput* getTimeCodeInput();
    // The input port whose samples carry linear time code, -1 for none. The
    // port is read whether or not it is active; takes effect at the next
    // `update`. An index out of range chooses none.
    void setTimeCodePort(std::int32_t index);
    std::int32_t getTimeCodePort() const { return timeCodePort.load(); }

    void setMessageSink(MessageSink* sink) { messageSink.store(sink); }

protected:
    Device(std::string name, std::vector<PortInfo> outputs, std::vector<PortInfo> inputs);

    // Replaces the port lists (only while stopped); the buffers follow at `update`.
    void setPorts(std::vector<PortInfo> outputs, std::vector<PortInfo> inputs);

    // The block thread's side of a block, held for the scope of one: false
    // while `update` holds blocks out (the hardware then plays silence). The
    // mark goes with the scope, so a block thread cancelled inside the
    // callback (libjack cancels its process thread when a client stops)
    // leaves no block marked under way.
    class BlockScope
    {
    public:
        explicit BlockScope(Device& device) noexcept QUIVRA_NONBLOCKING : device(device),
                                                                           entered(device.beginBlock())
        {
        }
        ~BlockScope() QUIVRA_NONBLOCKING
        {
            if (entered) device.endBlock();
        }
        BlockScope(const BlockScope&) = delete;
        BlockScope& operator=(const BlockScope&) = delete;
        explicit operator bool() const noexcept QUIVRA_NONBLOCKING { return entered; }

    private:
        Device& device;
        const bool entered;
    };

    // Zeroes the output buffers, calls the callback and keeps its exceptions
    // on this side: a failed block plays silence. Not noexcept, nor is any
    // caller on the block thread: a thread cancellation unwinds through it.
    void runCallback(BlockCallback* callback, std::int64_t hostTimeNs, std::int64_t samplePosition);

    void postFromBlockThread(MessageKind kind) noexcept;
    void post(MessageKind kind);

private:
    bool beginBlock() noexcept QUIVRA_NONBLOCKING;
    void endBlock() noexcept QUIVRA_NONBLOCKING;

    struct Port
    {
        PortInfo info;
        bool active = false;
        std::unique_ptr<float[]> buffer;
    };
    std::vector<Port>& ports(Direction direction) { return direction == Direction::kOutput ? outputs : inputs; }
    const std::vector<Port>& ports(Direction direction) const
    {
        return direction == Direction::kOutput ? outputs : inputs;
    }

    std::string name;
    std::vector<Port> outputs;
    std::vector<Port> inputs;
    std::atomic<std::int32_t> bufferFrames{0};
    std::atomic<bool> inBlock{false};
    std::atomic<bool> held{false};
    std::atomic<MessageSink*> messageSink{nullptr};
    std::atomic<std::int32_t> timeCodePort{-1};
    // The time-code port as the last `update` made the buffers; block thread.
    std::atomic<std::int32_t> timeCodeBuffer{-1};
    std::unique_ptr<LtcTimeCodeInput> timeCode;
};

class Backend
{
public:
    virtual ~Backend() = default;

    // Names of the devices present now.
    virtual std::vector<std::string> listDevices() = 0;
    // The opened device (owned by the backend until `closeDevice`), or null
    // with the reason in `error`.
    virtual Device* openDevice(const std::string& name, std::string& error) = 0;
    // Stops the device when it runs, then frees it.
    virtual void closeDevice(Device* device) = 0;
    // Where list changes go ("registeredDeviceArrived", and
    // "deviceWasRemoved" for an open device that went); null stops them.
    virtual void setMessageSink(MessageSink* sink) = 0;
    // Lists the devices anew now (the user opens the device list); what
    // changed goes to the sink as the backend's own notices do.
    virtual void rescan() {}
};

// RtAudio's devices: the process-wide backend, and a fresh one that lists
// anew (for a changed ALSA configuration).
Backend* rtAudioBackend();
std::unique_ptr<Backend> makeRtAudioBackend();

// The installed backends, else a process-wide null backend holding one
// "Null Device" followed by RtAudio's.
std::vector<Backend*> currentBackends();
// Installs backends (not owned); an empty list goes back to the system ones.
// Answers the list installed before (empty for the system ones).
std::vector<Backend*> installBackends(std::vector<Backend*> backends);

class ScopedBackends
{
public:
    explicit ScopedBackends(std::vector<Backend*> backends) : previous(installBackends(std::move(backends))) {}
    ~ScopedBackends() { installBackends(previous); }
    ScopedBackends(const ScopedBackends&) = delete;
    ScopedBackends& operator=(const ScopedBackends&) = delete;

private:
    std::vector<Backend*> previous;
};

} // namespace Platform::Audio
