/*
 * Simulates audio devices in software and keeps them in a backend that finds them by name. Setters
 * leave their values in atomics, which the block thread picks up as it goes round: it applies
 * scripted events, waits for its deadline when paced, fills the inputs, runs the callback,
 * captures the outputs and moves the position on. The mutex guards the settings, monitoring gains
 * and time-code receiver, which the block loop itself does not touch. The backend marks devices as
 * present or open and keeps them until it is destroyed, so a device pointer outlives a removal.
 */
#include "platform/audiodriver/nulldevice.h"

#include "platform/threads/monotonic.h"
#include "platform/threads/thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace Platform::Audio
{

namespace
{

// Sleeps to an absolute time on CLOCK_MONOTONIC in one wait, which a stop
// (a change of the word from `seen`) ends at once.
void sleepUntil(std::int64_t deadline, const std::atomic<bool>& quit, WakeWord& stopWake, std::uint32_t seen)
{
    // Loops because a wait may end before the deadline. The caller's `seen` predates any stop it
    // has to notice, so a stop just before the wait still ends it.
    while (!quit.load() && monotonicNanoseconds() < deadline)
        stopWake.waitUntil(seen, deadline);
}

std::vector<PortInfo> nullDevicePorts(const char* prefix, std::int32_t count, const std::vector<std::string>& names)
{
    // Names past the port count are ignored: four ports with two names get those two, then the
    // numbered third and fourth.
    std::vector<PortInfo> ports = numberedPorts(prefix, count);
    for (std::size_t i = 0; i < ports.size() && i < names.size(); ++i)
        ports[i] = PortInfo{names[i], names[i]};
    return ports;
}

} // namespace

// The atomics repeat values from the settings so that the block thread can read them without the
// lock.
NullDevice::NullDevice(const NullDeviceSettings& settings)
    : Device(settings.name, nullDevicePorts("Output", settings.outputs, settings.outputNames),
             nullDevicePorts("Input", settings.inputs, settings.inputNames)),
      sampleRate(settings.sampleRate), blockSize(settings.blockSize), outputLatency(settings.outputLatency),
      inputLatency(settings.inputLatency), paced(settings.paced), settings(settings)
{
}

NullDevice::~NullDevice()
{
    // The block thread uses the members, so it has to be joined before they are destroyed.
    stop();
}

bool NullDevice::isSampleRateSupported(double rate) const
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0.0)) return false;
    std::lock_guard<std::mutex> guard(lock);
    if (settings.supportedRates.empty()) return true;
    // An exact comparison: a list holding 44100 does not accept 44100.5.
    return std::find(settings.supportedRates.begin(), settings.supportedRates.end(), rate) !=
           settings.supportedRates.end();
}

bool NullDevice::setSampleRate(double rate)
{
    // Checked before the guard below, because the check takes the same non-recursive mutex.
    if (!isSampleRateSupported(rate)) return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        settings.sampleRate = rate;
    }
    // A running thread reads the rate again for each block, so its next period already follows the
    // new one.
    sampleRate.store(rate);
    return true;
}

bool NullDevice::setBlockSize(std::int32_t frames)
{
    if (frames < kMinBlockSize || frames > kMaxBlockSize) return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        settings.blockSize = frames;
    }
    blockSize.store(frames);
    return true;
}

void NullDevice::getLatencies(std::int64_t& output, std::int64_t& input) const
{
    output = outputLatency.load();
    input = inputLatency.load();
}

bool NullDevice::start(BlockCallback* newCallback)
{
    // A running device keeps the callback it has; the new one is not stored.
    if (running.load()) return true;
    // A thread that stopped by itself still waits to be joined.
    if (thread.joinable()) thread.join();
    callback.store(newCallback);
    quit.store(false);
    stopScripted.store(false);
    // Set before the thread exists, so a thread that ends at once is not marked as running
    // afterwards.
    running.store(true);
    try
    {
        thread = std::thread([this] { threadLoop(); });
    }
    catch (...)
    {
        // Thread creation can throw when the system has no resources left; the device then counts
        // as stopped.
        running.store(false);
        return false;
    }
    return true;
}

void NullDevice::stop()
{
    // The flag goes first and the word second, so the sleeping thread wakes to find the flag set.
    quit.store(true);
    stopWake.publish(stops.fetch_add(1) + 1);
    // A callback may stop its own device. A thread cannot join itself, so it leaves its loop after
    // the block and a later start or stop joins it.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    running.store(false);
}

bool NullDevice::reset()
{
    resets.fetch_add(1);
    // A stopped device only counts the reset; a running one is restarted with the same callback.
    if (!running.load()) return true;
    BlockCallback* current = callback.load();
    stop();
    return start(current);
}

std::int32_t NullDevice::getClockSourceCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    // There is at least one clock source, so index 0 is valid even when the settings say 0.
    return std::max<std::int32_t>(settings.clockSources, 1);
}

bool NullDevice::setClockSource(std::int32_t index)
{
    if (index < 0 || index >= getClockSourceCount()) return false;
    clockSource.store(index);
    return true;
}

bool NullDevice::supportsDirectMonitoring(Direction direction, std::int32_t index) const
{
    std::lock_guard<std::mutex> guard(lock);
    return settings.directMonitoring && index >= 0 && index < getPortCount(direction);
}

bool NullDevice::canRoute(std::int32_t outputPort, std::int32_t inputPort) const
{
    // Any output can be routed to any input, as long as both indexes are in range and monitoring
    // is on.
    return supportsDirectMonitoring(Direction::kOutput, outputPort) &&
           supportsDirectMonitoring(Direction::kInput, inputPort);
}

void NullDevice::setMonitorGain(std::int32_t outputPort, std::int32_t inputPort, float gain)
{
    // Refused routes are neither stored nor counted. The check takes the lock itself, so it has to
    // come before the guard.
    if (!canRoute(outputPort, inputPort)) return;
    std::lock_guard<std::mutex> guard(lock);
    pendingGains[{outputPort, inputPort}] = gain;
    ++gainCalls;
}

std::int64_t NullDevice::commitMonitoring()
{
    std::lock_guard<std::mutex> guard(lock);
    // Merges rather than replaces: after route {0, 0} is committed at 0.5, committing only {1, 0}
    // leaves the first at 0.5.
    for (const auto& [route, gain] : pendingGains)
        committedGains[route] = gain;
    pendingGains.clear();
    ++commits;
    // The host time reported for the change: now plus the configured delay.
    return monotonicNanoseconds() + settings.commitDelayNs;
}

float NullDevice::getCommittedGain(std::int32_t outputPort, std::int32_t inputPort) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto found = committedGains.find({outputPort, inputPort});
    return found == committedGains.end() ? 0.0f : found->second;
}

float NullDevice::getPendingGain(std::int32_t outputPort, std::int32_t inputPort) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto found = pendingGains.find({outputPort, inputPort});
    // A gain still waiting for its commit wins over the committed one; a route with neither reads
    // 0.
    if (found != pendingGains.end()) return found->second;
    auto committed = committedGains.find({outputPort, inputPort});
    return committed == committedGains.end() ? 0.0f : committed->second;
}

std::int32_t NullDevice::countGainCalls() const
{
    std::lock_guard<std::mutex> guard(lock);
    return gainCalls;
}

std::int32_t NullDevice::countCommits() const
{
    std::lock_guard<std::mutex> guard(lock);
    return commits;
}

TimeCodeInput* NullDevice::getTimeCodeInput()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // The base class is private, so only code in here can make this conversion for the caller.
        if (settings.timeCodeInput) return static_cast<TimeCodeInput*>(this);
    }
    // Else the time code read from an input, as every device has it.
    return Device::getTimeCodeInput();
}

void NullDevice::attach(TimeCodeReceiver* receiver)
{
    std::unique_lock<std::mutex> guard(lock);
    // Swapped before the wait, so new deliveries already go to the new receiver. The wait releases
    // the lock, which lets senders finish. A receiver must not attach from inside its own
    // delivery, as the count could then never reach 0.
    timeCodeReceiver = receiver;
    // The old receiver may be inside a delivery: it is ours until that ends.
    timeCodeIdle.wait(guard, [this] { return timeCodeSending == 0; });
}

bool NullDevice::sendTimeCode(std::int64_t timeCodePosition, bool timeCodeRunning, std::int64_t systemTime,
                              std::int64_t sampleTime, std::int32_t advance)
{
    TimeCodeReceiver* receiver = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        receiver = timeCodeReceiver;
        if (!receiver) return false;
        // Raised under the same lock that read the pointer, so attach cannot return between the
        // two while this receiver is about to be called.
        ++timeCodeSending;
    }
    // Called without the lock, so the receiver may use the device's locking methods.
    receiver->timeCodeReceived(timeCodePosition, timeCodeRunning, systemTime, sampleTime, advance);
    {
        std::lock_guard<std::mutex> guard(lock);
        --timeCodeSending;
    }
    timeCodeIdle.notify_all();
    return true;
}

void NullDevice::configure(const NullDeviceSettings& newSettings)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // The base class was given its name at construction, so the settings keep that name
        // whatever the new ones say.
        const std::string keptName = settings.name;
        settings = newSettings;
        settings.name = keptName;
    }
    sampleRate.store(newSettings.sampleRate);
    blockSize.store(newSettings.blockSize);
    outputLatency.store(newSettings.outputLatency);
    inputLatency.store(newSettings.inputLatency);
    paced.store(newSettings.paced);
    // The block thread walks the ports and their buffers, so they are replaced only while it is
    // stopped.
    if (!running.load())
        setPorts(nullDevicePorts("Output", newSettings.outputs, newSettings.outputNames),
                 nullDevicePorts("Input", newSettings.inputs, newSettings.inputNames));
}

NullDeviceSettings NullDevice::getSettings() const
{
    std::lock_guard<std::mutex> guard(lock);
    return settings;
}

void NullDevice::scriptReset()
{
    // Posted at once from the caller's thread, unlike the scripts that wait for the block thread.
    post(MessageKind::kDeviceWasReset);
}

bool NullDevice::waitForBlocks(std::int64_t count, std::int32_t timeoutMs) const
{
    const auto deadline = MonotonicDeadline::after(timeoutMs);
    // The count runs over the device's whole life and is not cleared by a restart: to wait for ten
    // more blocks, pass countBlocks() + 10.
    while (blocks.load() < count)
    {
        if (deadline.hasPassed()) return false;
        sleepMilliseconds(1);
    }
    return true;
}

void NullDevice::applyScripts() noexcept
{
    // The exchange takes all requests so far in one step; one made during the loop stays for the
    // next block. Three scripted overloads give three messages.
    for (std::int32_t n = overloads.exchange(0); n > 0; --n)
        postFromBlockThread(MessageKind::kOverloadDetected);
    for (std::int32_t n = resyncs.exchange(0); n > 0; --n)
        postFromBlockThread(MessageKind::kResyncRequested);
    // Jumps requested since the last block add up, so +100 and -100 cancel out.
    if (const std::int64_t delta = jump.exchange(0)) position.fetch_add(delta);
}

void NullDevice::threadLoop()
{
    // However the thread ends (a stop, or a cancellation inside the
    // callback), the device no longer runs and can be started again.
    struct Ended
    {
        std::atomic<bool>& running;
        ~Ended() { running.store(false); }
    } ended{running};
    pthread_setname_np(pthread_self(), "Null Device");
    // Read once as the thread starts, so a change on a running device waits for the next start.
    if (wantRealtime.load())
    {
        // Granted only where the system allows it (containers and CI refuse).
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    // Taken before the first look at `quit`: a stop after it changes the word.
    const std::uint32_t seen = stopWake.load();
    // The first deadline is now, so the first paced block runs without a wait.
    std::int64_t deadline = monotonicNanoseconds();
    std::int64_t lastHost = 0;
    while (!quit.load())
    {
        if (stopScripted.exchange(false))
        {
            // Cleared before the message, so whoever acts on it finds the device stopped.
            running.store(false);
            postFromBlockThread(MessageKind::kDroskStopped);
            return;
        }
        applyScripts();
        // The size of the allocated buffers comes first; without any, the set block size is used,
        // at least 1 so that time still advances.
        const std::int32_t frames = getBufferFrames() > 0 ? getBufferFrames() : std::max(blockSize.load(), 1);
        const double rate = sampleRate.load() > 0.0 ? sampleRate.load() : 44100.0;
        // For example, 512 frames at 44100 Hz last 11,609,977 ns.
        const auto period = static_cast<std::int64_t>(std::llround(frames * 1e9 / rate));
        std::int64_t host = 0;
        if (paced.load())
        {
            sleepUntil(deadline, quit, stopWake, seen);
            if (quit.load()) break;
            // The block is stamped with its deadline, not the moment of waking, and the next
            // deadline builds on this one. A late wake therefore neither shows in the host times
            // nor adds up.
            host = deadline;
            deadline += period;
            // Far behind (a stalled machine): start afresh rather than race.
            const std::int64_t now = monotonicNanoseconds();
            // Up to ten periods behind, about 116 ms for 512 frames at 44100 Hz, the loop catches
            // up by running blocks without sleeping.
            if (deadline < now - 10 * period) deadline = now;
        }
        else
        {
            host = monotonicNanoseconds();
        }
        // Keeps host times strictly rising, even if two unpaced blocks read the same clock value.
        host = std::max(host, lastHost + 1);
        lastHost = host;

        const std::int64_t blockPosition = position.load();
        if (const BlockScope scope(*this); scope)
        {
            // Loaded once, so the same hooks object fills the inputs and captures the outputs of a
            // block.
            NullDeviceHooks* blockHooks = hooks.load();
            const std::int32_t bufferFrames = getBufferFrames();
            for (std::int32_t i = 0, n = getPortCount(Direction::kInput); i < n; ++i)
                if (float* buffer = getPortBuffer(Direction::kInput, i))
                {
                    // Cleared first, so an input that no hook fills is silent instead of repeating
                    // old samples.
                    std::memset(buffer, 0, static_cast<std::size_t>(bufferFrames) * sizeof(float));
                    if (blockHooks) blockHooks->fillInput(i, buffer, bufferFrames, blockPosition);
                }
            runCallback(callback.load(), host, blockPosition);
            if (blockHooks)
                for (std::int32_t i = 0, n = getPortCount(Direction::kOutput); i < n; ++i)
                    if (const float* buffer = getPortBuffer(Direction::kOutput, i))
                        blockHooks->captureOutput(i, buffer, bufferFrames, blockPosition);
            // Without hardware nothing played while an update held the block
            // out, so positions stay contiguous.
            position.fetch_add(frames);
        }
        // Counts turns of the loop, including those in which the callback was held out and the
        // position stood still.
        blocks.fetch_add(1);
    }
}

// ----- NullBackend -----

NullBackend::NullBackend()
{
    addDevice(NullDeviceSettings{});
}

NullBackend::~NullBackend()
{
    // All block threads end here, before the first device is destroyed.
    for (auto& entry : entries)
        entry.device->stop();
}

NullBackend::Entry* NullBackend::find(const std::string& name)
{
    // The caller holds the lock and uses the result only under it, since adding a device can move
    // the entries. Removed devices are found too.
    for (auto& entry : entries)
        if (entry.device->getName() == name) return &entry;
    return nullptr;
}

std::vector<std::string> NullBackend::listDevices()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        if (entry.present) names.push_back(entry.device->getName());
    return names;
}

Device* NullBackend::openDevice(const std::string& name, std::string& error)
{
    std::lock_guard<std::mutex> guard(lock);
    Entry* entry = find(name);
    if (!entry || !entry->present)
    {
        error = "The audio device \"" + name + "\" is not present.";
        return nullptr;
    }
    // A device has one user at a time; the mark stays until closeDevice, even through a removal
    // and return.
    if (entry->open)
    {
        error = "The audio device \"" + name + "\" is already open.";
        return nullptr;
    }
    entry->open = true;
    return entry->device.get();
}

void NullBackend::closeDevice(Device* device)
{
    if (!device) return;
    // Stopped before the lock is taken: the join waits for the callback, which would deadlock if
    // it were calling this backend.
    device->stop();
    device->setMessageSink(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    for (auto& entry : entries)
        if (entry.device.get() == device) entry.open = false;
}

void NullBackend::setMessageSink(MessageSink* newSink)
{
    std::lock_guard<std::mutex> guard(lock);
    sink = newSink;
}

NullDevice& NullBackend::addDevice(const NullDeviceSettings& settings)
{
    std::lock_guard<std::mutex> guard(lock);
    // A name already in use gives back the existing device and leaves its settings unchanged.
    if (Entry* existing = find(settings.name)) return *existing->device;
    Entry entry;
    entry.device = std::make_unique<NullDevice>(settings);
    // Growing the list moves only the owning pointers, so references handed out earlier stay
    // valid.
    entries.push_back(std::move(entry));
    return *entries.back().device;
}

NullDevice* NullBackend::findDevice(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    Entry* entry = find(name);
    return entry ? entry->device.get() : nullptr;
}

bool NullBackend::isOpen(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    Entry* entry = find(name);
    return entry && entry->open;
}

void NullBackend::removeDevice(const std::string& name)
{
    NullDevice* device = nullptr;
    bool open = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        Entry* entry = find(name);
        if (!entry || !entry->present) return;
        entry->present = false;
        device = entry->device.get();
        open = entry->open;
    }
    // Done outside the lock, as the join may wait for a callback. The pointer stays good because
    // entries are never erased, and the message follows once the device has stopped.
    device->stop();
    if (open) device->post(MessageKind::kDeviceWasRemoved);
}

void NullBackend::arriveDevice(const std::string& name)
{
    MessageSink* listSink = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        Entry* entry = find(name);
        if (!entry || entry->present) return;
        entry->present = true;
        listSink = sink;
    }
    // Posted after the lock is released, so the sink may call back, for instance to list the
    // devices again.
    if (listSink) listSink->post(Message{MessageKind::kRegisteredDeviceArrived, nullptr});
}

} // namespace Platform::Audio
