#include "platform/audiodriver/audiodriver.h"

#include "platform/audiodriver/ltctimecodeinput.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/thread.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstring>
#include <mutex>

namespace Platform::Audio
{

const char* messageName(MessageKind kind)
{
    switch (kind)
    {
    case MessageKind::kDeviceWasRemoved: return "deviceWasRemoved";
    case MessageKind::kRegisteredDeviceArrived: return "registeredDeviceArrived";
    case MessageKind::kDroskStopped: return "droskStopped";
    case MessageKind::kDeviceWasReset: return "deviceWasReset";
    case MessageKind::kSampleRateChanged: return "sampleRateChanged";
    case MessageKind::kOverloadDetected: return "overloadDetected";
    case MessageKind::kResyncRequested: return "resyncRequested";
    }
    return "";
}

std::vector<PortInfo> numberedPorts(const char* prefix, std::int32_t count)
{
    std::vector<PortInfo> ports;
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::string name = std::string(prefix) + " " + std::to_string(i + 1);
        ports.push_back(PortInfo{name, name});
    }
    return ports;
}

Device::Device(std::string name, std::vector<PortInfo> outputs, std::vector<PortInfo> inputs)
    : name(std::move(name)), timeCode(std::make_unique<LtcTimeCodeInput>())
{
    setPorts(std::move(outputs), std::move(inputs));
}

Device::~Device() = default;

TimeCodeInput* Device::getTimeCodeInput()
{
    return timeCodePort.load() >= 0 ? timeCode.get() : nullptr;
}

void Device::setTimeCodePort(std::int32_t index)
{
    timeCodePort.store(index >= 0 && index < getPortCount(Direction::kInput) ? index : -1);
}

void Device::setPorts(std::vector<PortInfo> newOutputs, std::vector<PortInfo> newInputs)
{
    auto build = [](std::vector<Port>& ports, std::vector<PortInfo>& infos) {
        std::vector<Port> made(infos.size());
        for (std::size_t i = 0; i < infos.size(); ++i)
        {
            made[i].info = std::move(infos[i]);
            // A port that stays keeps its activation.
            for (auto& old : ports)
                if (old.info.name == made[i].info.name) made[i].active = old.active;
        }
        ports = std::move(made);
    };
    build(outputs, newOutputs);
    build(inputs, newInputs);
}

std::int32_t Device::getPortCount(Direction direction) const
{
    return static_cast<std::int32_t>(ports(direction).size());
}

const PortInfo* Device::getPortInfo(Direction direction, std::int32_t index) const
{
    const auto& list = ports(direction);
    if (index < 0 || index >= static_cast<std::int32_t>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(index)].info;
}

void Device::setPortActive(Direction direction, std::int32_t index, bool active)
{
    auto& list = ports(direction);
    if (index < 0 || index >= static_cast<std::int32_t>(list.size())) return;
    list[static_cast<std::size_t>(index)].active = active;
}

bool Device::isPortActive(Direction direction, std::int32_t index) const
{
    const auto& list = ports(direction);
    if (index < 0 || index >= static_cast<std::int32_t>(list.size())) return false;
    return list[static_cast<std::size_t>(index)].active;
}

float* Device::getPortBuffer(Direction direction, std::int32_t index) const
{
    const auto& list = ports(direction);
    if (index < 0 || index >= static_cast<std::int32_t>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(index)].buffer.get();
}

bool Device::update()
{
    // Dekker handshake with beginBlock: both sides raise their own flag
    // before they read the other's (sequentially consistent), so either the
    // block thread sees `held` or this side sees `inBlock`.
    held.store(true);
    const auto deadline = MonotonicDeadline::after(2000);
    while (inBlock.load())
    {
        if (deadline.hasPassed())
        {
            held.store(false);
            return false;
        }
        sleepMilliseconds(1);
    }
    const std::int32_t frames = std::max<std::int32_t>(getBlockSize(), 1);
    const std::int32_t codePort = timeCodePort.load();
    for (auto* list : {&outputs, &inputs})
        for (auto& port : *list)
        {
            // The time-code port is filled for the decoder, active or not.
            const bool code = list == &inputs && &port - inputs.data() == codePort;
            if (!port.active && !code)
            {
                port.buffer.reset();
                continue;
            }
            // A port that stays active at the same size keeps its address.
            if (!port.buffer || frames != bufferFrames)
                port.buffer.reset(new float[static_cast<std::size_t>(frames)]);
            std::fill_n(port.buffer.get(), frames, 0.0f);
        }
    bufferFrames = frames;
    timeCodeBuffer.store(codePort);
    held.store(false);
    return true;
}

bool Device::beginBlock() noexcept QUIVRA_NONBLOCKING
{
    inBlock.store(true);
    if (held.load())
    {
        inBlock.store(false);
        return false;
    }
    return true;
}

void Device::endBlock() noexcept QUIVRA_NONBLOCKING
{
    inBlock.store(false);
}

void Device::runCallback(BlockCallback* callback, std::int64_t hostTimeNs, std::int64_t samplePosition)
{
    const auto frames = static_cast<std::size_t>(bufferFrames.load());
    for (auto& port : outputs)
        if (port.buffer) std::memset(port.buffer.get(), 0, frames * sizeof(float));
    // Before the engine sees the inputs, which it may process in place.
    if (timeCode->isAttached())
        if (const float* code = getPortBuffer(Direction::kInput, timeCodeBuffer.load()))
            timeCode->readBlock(code, static_cast<std::int32_t>(frames), hostTimeNs, samplePosition, getSampleRate());
    if (!callback) return;
    try
    {
        callback->processBlock(hostTimeNs, samplePosition);
    }
    catch (const abi::__forced_unwind&)
    {
        // The thread is being cancelled: the unwind must go on to its end,
        // or the C library aborts the process.
        throw;
    }
    catch (...)
    {
        // Last guard: an exception must not end the block thread. The block
        // plays as silence.
        for (auto& port : outputs)
            if (port.buffer) std::memset(port.buffer.get(), 0, frames * sizeof(float));
    }
}

void Device::postFromBlockThread(MessageKind kind) noexcept
{
    if (auto* sink = messageSink.load()) sink->postFromBlockThread(Message{kind, this});
}

void Device::post(MessageKind kind)
{
    if (auto* sink = messageSink.load()) sink->post(Message{kind, this});
}

bool Device::supportsDirectMonitoring(Direction, std::int32_t) const
{
    return false;
}

bool Device::canRoute(std::int32_t, std::int32_t) const
{
    return false;
}

void Device::setMonitorGain(std::int32_t, std::int32_t, float) {}

std::int64_t Device::commitMonitoring()
{
    return monotonicNanoseconds();
}

namespace
{

std::mutex gBackendLock;
std::vector<Backend*> gInstalled;

NullBackend& systemNullBackend()
{
    static NullBackend backend;
    return backend;
}

} // namespace

std::vector<Backend*> currentBackends()
{
    {
        std::lock_guard<std::mutex> guard(gBackendLock);
        if (!gInstalled.empty()) return gInstalled;
    }
    // The null device leads the list: device 0 is what a setup that names no
    // device, or one that is gone, falls back to, and that must never be
    // whichever sound card happens to be listed first, nor a missing one.
    std::vector<Backend*> system{&systemNullBackend()};
    if (Backend* rtAudio = rtAudioBackend()) system.push_back(rtAudio);
    return system;
}

std::vector<Backend*> installBackends(std::vector<Backend*> backends)
{
    std::lock_guard<std::mutex> guard(gBackendLock);
    std::vector<Backend*> previous = std::move(gInstalled);
    gInstalled = std::move(backends);
    return previous;
}

} // namespace Platform::Audio
