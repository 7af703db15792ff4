// Real devices: ALSA and PulseAudio through RtAudio, duplex streams of
// non-interleaved float32 whose channels are the ports; JACK through libjack
// itself, one client whose ports connect to the device's ports. The device
// list (RtAudio's probe, for JACK too) is not free to probe (files, sockets,
// a client of the sound server's library each time), so it is probed again
// only when it may have changed: about once a second while one of the
// devices is open (a server that goes takes its device along; while a JACK
// device is open, its own client hears that and JACK is left out), when the
// system announces that a sound card came or went (the device nodes in
// /dev/snd), and when the user opens the device list (rescan). Each probe
// gives "registeredDeviceArrived" for new devices and "deviceWasRemoved" for
// an open device that went. With no device of this backend open and nothing
// plugged in, nothing is probed at all.
//
// A JACK server that ends under a running client is why JACK does not go
// through RtAudio: RtAudio then closes its stream by itself, on a thread of
// its own that nobody joins, while our next probe opens a client of its own
// and the device's owner stops and closes it. libjack does not take a client
// closed from two threads, nor a close beside an open during its shutdown:
// the threads deadlocked inside libjack, or the process ended in terminate.
// Our own client only notes the shutdown in its callback (on libjack's
// thread) and touches the server no more; every open, close and probe of a
// JACK client goes under one lock, so they never meet inside libjack.
//
// libjack runs its threads with asynchronous cancellation and stops them by
// cancelling: a close, a deactivation, a failed open, and its next open after
// a server's end (which then closes every client of the gone server). A
// thread of a client whose server ended is meanwhile ending by itself; a
// cancel landing halfway through that end can stop it anywhere, under
// AddressSanitizer inside the runtime's lock of thread exits, which then
// stays taken and every later thread start, exit and join of the process
// hangs. So the periodic probe opens no client while a JACK device is open
// (its own client hears the server's end; the probe's client would be opened
// and closed beside a server that may be ending), no probe does while an
// open device's server is known to be gone, and our client's thread that
// heard the end defers its cancellation to its next cancellation point.
//
// ALSA and JACK print their own diagnostics on standard error while RtAudio
// probes them: on a machine without a sound card, or without a JACK server,
// every start of the program would print dozens of lines that mean "nothing
// here". Their printing is switched off before the first probe; what fails
// for real reaches us as RtAudio's exceptions and becomes our own error text.

#include "platform/audiodriver/audiodriver.h"
#include "platform/threads/monotonic.h"

#include <RtAudio.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace Platform::Audio
{

namespace
{

constexpr unsigned int kDefaultRate = 48000;
constexpr unsigned int kRequestedFrames = 512;

struct Listed
{
    std::string name;
    std::string deviceName; // RtAudio's name: for JACK, the client that owns the ports
    RtAudio::Api api = RtAudio::UNSPECIFIED;
    unsigned int id = 0;
    bool alsaDefault = false;
    unsigned int outputs = 0;
    unsigned int inputs = 0;
    std::vector<unsigned int> rates;
    unsigned int preferredRate = 0;
};

void ignoreAlsaDiagnostic(const char*, int, const char*, int, const char*, ...) {}
void ignoreJackDiagnostic(const char*) {}

void quietLibraryDiagnostics()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       snd_lib_error_set_handler(&ignoreAlsaDiagnostic);
                       jack_set_error_function(&ignoreJackDiagnostic);
                       jack_set_info_function(&ignoreJackDiagnostic);
                   });
}

// Held around every open, close and probe of a JACK client (ours and
// RtAudio's probe clients).
std::mutex& jackLock()
{
    static std::mutex lock;
    return lock;
}

// The devices of ALSA and PulseAudio, and of JACK when `withJack`.
std::vector<Listed> enumerate(bool withJack)
{
    quietLibraryDiagnostics();
    std::vector<Listed> found;
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (RtAudio::Api api : apis)
    {
        if (api != RtAudio::LINUX_ALSA && api != RtAudio::LINUX_PULSE && api != RtAudio::UNIX_JACK) continue;
        if (api == RtAudio::UNIX_JACK && !withJack) continue;
        std::unique_lock<std::mutex> jack(jackLock(), std::defer_lock);
        if (api == RtAudio::UNIX_JACK) jack.lock();
        try
        {
            RtAudio audio(api);
            audio.showWarnings(false);
            const unsigned int count = audio.getDeviceCount();
            for (unsigned int id = 0; id < count; ++id)
            {
                RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
                if (!info.probed || (info.outputChannels == 0 && info.inputChannels == 0)) continue;
                Listed listed;
                listed.name = RtAudio::getApiDisplayName(api) + ": " + info.name;
                listed.deviceName = info.name;
                listed.api = api;
                listed.id = id;
                listed.outputs = info.outputChannels;
                listed.inputs = info.inputChannels;
                listed.rates = info.sampleRates;
                listed.preferredRate = info.preferredSampleRate;
                // ALSA's "default" PCM goes wherever the user's configuration points it.
                listed.alsaDefault = api == RtAudio::LINUX_ALSA && info.name == "default";
                found.push_back(std::move(listed));
            }
        }
        catch (const std::exception&)
        {
            // An API without a server (JACK, PulseAudio) lists nothing.
        }
    }
    return found;
}

// What the backend keeps of each device it opened.
class ListedDevice : public Device
{
public:
    using Device::Device;
    virtual bool openStream(std::string& error) = 0;
    // The device's JACK server ended (its API lists nothing any more).
    virtual void markServerGone() {}
    // Whether a probe that lists no device of its API takes the device away.
    // A JACK client hears its server's end itself, while a probe also lists
    // nothing when the server refused the probe's own client.
    virtual bool goesWhenUnlisted() const { return true; }
    // Whether the device's own client hears its server's end (JACK's does).
    virtual bool hearsItsServer() const { return false; }
};

// ALSA and PulseAudio through RtAudio.
class RtDevice : public ListedDevice
{
public:
    explicit RtDevice(const Listed& listed)
        : ListedDevice(listed.name, numberedPorts("Output", static_cast<std::int32_t>(listed.outputs)),
                       numberedPorts("Input", static_cast<std::int32_t>(listed.inputs))),
          listed(listed), audio(std::make_unique<RtAudio>(listed.api))
    {
        audio->showWarnings(false);
        rate = listed.preferredRate ? listed.preferredRate : kDefaultRate;
        if (!listed.rates.empty() && !isSampleRateSupported(rate)) rate = listed.rates.back();
    }

    ~RtDevice() override { closeStream(); }

    bool openStream(std::string& error) override
    {
        closeStream();
        RtAudio::StreamParameters output;
        RtAudio::StreamParameters input;
        output.deviceId = input.deviceId = listed.id;
        output.nChannels = listed.outputs;
        input.nChannels = listed.inputs;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
        if (listed.alsaDefault) options.flags |= RTAUDIO_ALSA_USE_DEFAULT;
        options.streamName = "Quivra";
        options.priority = 10;
        unsigned int frames = requestedFrames;
        try
        {
            audio->openStream(listed.outputs ? &output : nullptr, listed.inputs ? &input : nullptr,
                              RTAUDIO_FLOAT32, rate, &frames, &RtDevice::streamCallback, this, &options,
                              &RtDevice::streamError);
        }
        catch (const std::exception& failure)
        {
            error = failure.what();
            return false;
        }
        if (!audio->isStreamOpen())
        {
            error = "The audio stream did not open.";
            return false;
        }
        blockSize.store(static_cast<std::int32_t>(frames));
        rate = audio->getStreamSampleRate() ? audio->getStreamSampleRate() : rate;
        // The stream reports input and output together; a duplex stream
        // shares it out between both directions.
        const long latency = audio->getStreamLatency();
        if (listed.outputs && listed.inputs)
        {
            inputLatency = latency / 2;
            outputLatency = latency - latency / 2;
        }
        else
        {
            outputLatency = listed.outputs ? latency : 0;
            inputLatency = listed.inputs ? latency : 0;
        }
        return true;
    }

    void closeStream()
    {
        running.store(false);
        try
        {
            if (audio->isStreamRunning()) audio->stopStream();
            if (audio->isStreamOpen()) audio->closeStream();
        }
        catch (const std::exception&)
        {
        }
        running.store(false);
    }

    double getSampleRate() const override { return rate; }
    bool isSampleRateSupported(double wanted) const override
    {
        return std::find(listed.rates.begin(), listed.rates.end(), static_cast<unsigned int>(wanted)) !=
                   listed.rates.end() &&
               wanted == static_cast<unsigned int>(wanted);
    }
    bool setSampleRate(double wanted) override
    {
        if (!isSampleRateSupported(wanted)) return false;
        if (static_cast<unsigned int>(wanted) == rate) return true;
        const unsigned int previous = rate;
        const bool wasRunning = running.load();
        rate = static_cast<unsigned int>(wanted);
        std::string error;
        if (!openStream(error))
        {
            rate = previous;
            openStream(error);
        }
        if (wasRunning) start(callback.load());
        return rate == static_cast<unsigned int>(wanted);
    }
    std::int32_t getBlockSize() const override { return blockSize.load(); }
    bool canSetBlockSize() const override { return true; }
    // The stream opened anew asking for `frames`; the old size back when it
    // does not open.
    bool setBlockSize(std::int32_t frames) override
    {
        if (frames < kMinBlockSize || frames > kMaxBlockSize) return false;
        if (frames == blockSize.load()) return true;
        const unsigned int previous = requestedFrames;
        const bool wasRunning = running.load();
        requestedFrames = static_cast<unsigned int>(frames);
        std::string error;
        const bool opened = openStream(error);
        if (!opened)
        {
            requestedFrames = previous;
            openStream(error);
        }
        if (wasRunning) start(callback.load());
        return opened;
    }
    void getLatencies(std::int64_t& output, std::int64_t& input) const override
    {
        output = outputLatency;
        input = inputLatency;
    }

    bool start(BlockCallback* newCallback) override
    {
        callback.store(newCallback);
        if (running.load()) return true;
        try
        {
            if (!audio->isStreamOpen()) return false;
            audio->startStream();
        }
        catch (const std::exception&)
        {
            return false;
        }
        running.store(true);
        return true;
    }

    void stop() override
    {
        try
        {
            if (audio->isStreamRunning()) audio->stopStream();
        }
        catch (const std::exception&)
        {
        }
        running.store(false);
    }

    bool isRunning() const override { return running.load(); }

    bool reset() override
    {
        const bool wasRunning = running.load();
        std::string error;
        if (!openStream(error)) return false;
        return !wasRunning || start(callback.load());
    }

private:
    static int streamCallback(void* output, void* input, unsigned int frames, double,
                              RtAudioStreamStatus status, void* self)
    {
        static_cast<RtDevice*>(self)->block(static_cast<float*>(output), static_cast<const float*>(input),
                                            frames, status);
        return 0;
    }

    static void streamError(RtAudioError::Type, const std::string&) {}

    void block(float* output, const float* input, unsigned int frames, RtAudioStreamStatus status)
    {
        if (status) postFromBlockThread(MessageKind::kOverloadDetected);
        const std::int64_t host = monotonicNanoseconds();
        const auto count = static_cast<std::size_t>(frames);
        if (const BlockScope scope(*this); scope)
        {
            const auto buffered = std::min<std::size_t>(count, static_cast<std::size_t>(getBufferFrames()));
            for (unsigned int channel = 0; channel < listed.inputs && input; ++channel)
                if (float* buffer = getPortBuffer(Direction::kInput, static_cast<std::int32_t>(channel)))
                    std::memcpy(buffer, input + channel * count, buffered * sizeof(float));
            runCallback(callback.load(), host, position);
            for (unsigned int channel = 0; channel < listed.outputs && output; ++channel)
            {
                float* out = output + channel * count;
                std::memset(out, 0, count * sizeof(float));
                if (const float* buffer =
                        getPortBuffer(Direction::kOutput, static_cast<std::int32_t>(channel)))
                    std::memcpy(out, buffer, buffered * sizeof(float));
            }
        }
        else if (output)
        {
            std::memset(output, 0, count * listed.outputs * sizeof(float));
        }
        position += static_cast<std::int64_t>(frames);
    }

    Listed listed;
    std::unique_ptr<RtAudio> audio;
    unsigned int rate = kDefaultRate;
    // What the next stream asks for.
    unsigned int requestedFrames = kRequestedFrames;
    std::atomic<std::int32_t> blockSize{static_cast<std::int32_t>(kRequestedFrames)};
    std::int64_t outputLatency = 0;
    std::int64_t inputLatency = 0;
    std::atomic<BlockCallback*> callback{nullptr};
    std::atomic<bool> running{false};
    std::int64_t position = 0; // the block thread's
};

// A JACK device: a client of the server named "Quivra" (libjack numbers a
// second one), whose "outport N" and "inport N" connect to the device
// client's playback and capture ports while it runs. The server sets the
// rate and the period.
class JackDevice : public ListedDevice
{
public:
    explicit JackDevice(const Listed& listed)
        : ListedDevice(listed.name, numberedPorts("Output", static_cast<std::int32_t>(listed.outputs)),
                       numberedPorts("Input", static_cast<std::int32_t>(listed.inputs))),
          listed(listed)
    {
    }

    ~JackDevice() override { closeClient(); }

    // The probe's note that the server is gone.
    void markServerGone() override { serverGone.store(true); }
    bool goesWhenUnlisted() const override { return isServerGone(); }
    bool hearsItsServer() const override { return true; }

    bool openStream(std::string& error) override
    {
        closeClient();
        if (isServerGone())
        {
            error = "The audio device \"" + getName() + "\" is no longer present.";
            return false;
        }
        std::lock_guard<std::mutex> guard(jackLock());
        jack_status_t status{};
        client = jack_client_open("Quivra", JackNoStartServer, &status);
        if (!client)
        {
            error = "The JACK server did not take the client (status " + std::to_string(status) + ").";
            return false;
        }
        link = new Link;
        link->device.store(this);
        jack_set_process_callback(client, &JackDevice::processCallback, link);
        jack_set_xrun_callback(client, &JackDevice::xrunCallback, link);
        jack_on_info_shutdown(client, &JackDevice::shutdownCallback, link);
        bool registered = true;
        for (unsigned int i = 0; i < listed.outputs && registered; ++i)
            registered = (outputs[i] = jack_port_register(client, ("outport " + std::to_string(i)).c_str(),
                                                          JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0)) != nullptr;
        for (unsigned int i = 0; i < listed.inputs && registered; ++i)
            registered = (inputs[i] = jack_port_register(client, ("inport " + std::to_string(i)).c_str(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0)) != nullptr;
        if (!registered)
        {
            closeClientLocked();
            error = "The JACK server refused the client's ports.";
            return false;
        }
        rate = jack_get_sample_rate(client);
        blockSize.store(static_cast<std::int32_t>(jack_get_buffer_size(client)));
        outputLatency = deviceLatency(JackPortIsInput, JackPlaybackLatency);
        inputLatency = deviceLatency(JackPortIsOutput, JackCaptureLatency);
        return true;
    }

    double getSampleRate() const override { return rate; }
    bool isSampleRateSupported(double wanted) const override { return wanted == rate; }
    bool setSampleRate(double wanted) override { return wanted == rate; }
    std::int32_t getBlockSize() const override { return blockSize.load(); }
    void getLatencies(std::int64_t& output, std::int64_t& input) const override
    {
        output = outputLatency;
        input = inputLatency;
    }

    bool start(BlockCallback* newCallback) override
    {
        callback.store(newCallback);
        if (running.load()) return true;
        std::lock_guard<std::mutex> guard(jackLock());
        if (isServerGone() || !client) return false;
        if (jack_activate(client) != 0) return false;
        running.store(true);
        // The device's own ports in the server's order; one it lacks stays
        // unconnected.
        connect(JackPortIsInput, outputs.data(), listed.outputs, true);
        connect(JackPortIsOutput, inputs.data(), listed.inputs, false);
        return true;
    }

    void stop() override
    {
        // A client whose server went has nothing to deactivate; its process
        // callback comes no more. One that is not running waits for no probe.
        if (!running.load()) return;
        std::lock_guard<std::mutex> guard(jackLock());
        if (running.exchange(false) && client && !isServerGone()) jack_deactivate(client);
    }

    bool isRunning() const override { return running.load(); }

    bool reset() override
    {
        const bool wasRunning = running.load();
        std::string error;
        if (!openStream(error)) return false;
        return !wasRunning || start(callback.load());
    }

private:
    // What libjack's threads reach, made with the client. A client whose
    // server went cannot be closed (libjack's close then reads what the
    // shutdown released), so it and its link are kept to the end while the
    // device goes: the link then leads nowhere.
    struct Link
    {
        std::atomic<JackDevice*> device{nullptr};
        std::atomic<int> inBlock{0};
        std::atomic<bool> serverGone{false};
        std::atomic<bool> xrun{false};
    };

    // The count of blocks under way, taken down also when libjack cancels
    // the thread inside one.
    struct InBlock
    {
        explicit InBlock(Link& link) : link(link) { link.inBlock.fetch_add(1); }
        ~InBlock() { link.inBlock.fetch_sub(1); }
        InBlock(const InBlock&) = delete;
        InBlock& operator=(const InBlock&) = delete;
        Link& link;
    };

    static int processCallback(jack_nframes_t frames, void* data)
    {
        // libjack runs this thread with asynchronous cancellation and cancels
        // it when the client stops: landing at any instruction of the block
        // (inside a function that may not throw, halfway through an update)
        // it would end the process or leave the engine torn. Within the block
        // a cancellation waits for a cancellation point, of which the block's
        // own code has none; one still pending acts as the old type returns.
        int type = PTHREAD_CANCEL_ASYNCHRONOUS;
        pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
        {
            auto* at = static_cast<Link*>(data);
            const InBlock under(*at);
            if (JackDevice* device = at->device.load()) device->block(frames);
        }
        pthread_setcanceltype(type, nullptr);
        return 0;
    }
    static int xrunCallback(void* data)
    {
        static_cast<Link*>(data)->xrun.store(true);
        return 0;
    }
    // On libjack's notification thread, which ends by itself once the
    // server's socket closes: a note and nothing else (no JACK call may be
    // made there, and the owner closes the device). A close or libjack's
    // clean-up that cancels the thread meanwhile takes it at its next
    // cancellation point (its read of the socket) or waits for its own end,
    // rather than stopping it halfway through that end.
    static void shutdownCallback(jack_status_t, const char*, void* data)
    {
        pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
        static_cast<Link*>(data)->serverGone.store(true);
    }

    bool isServerGone() const { return serverGone.load() || (link && link->serverGone.load()); }

    void block(jack_nframes_t frames)
    {
        if (link->xrun.exchange(false)) postFromBlockThread(MessageKind::kOverloadDetected);
        const std::int64_t host = monotonicNanoseconds();
        const auto count = static_cast<std::size_t>(frames);
        if (const BlockScope scope(*this); scope)
        {
            const auto buffered = std::min<std::size_t>(count, static_cast<std::size_t>(getBufferFrames()));
            for (unsigned int channel = 0; channel < listed.inputs; ++channel)
            {
                const auto* in = static_cast<const float*>(jack_port_get_buffer(inputs[channel], frames));
                if (float* buffer = getPortBuffer(Direction::kInput, static_cast<std::int32_t>(channel)); in && buffer)
                    std::memcpy(buffer, in, buffered * sizeof(float));
            }
            runCallback(callback.load(), host, position);
            for (unsigned int channel = 0; channel < listed.outputs; ++channel)
            {
                auto* out = static_cast<float*>(jack_port_get_buffer(outputs[channel], frames));
                if (!out) continue;
                std::memset(out, 0, count * sizeof(float));
                if (const float* buffer =
                        getPortBuffer(Direction::kOutput, static_cast<std::int32_t>(channel)))
                    std::memcpy(out, buffer, buffered * sizeof(float));
            }
        }
        else
        {
            for (unsigned int channel = 0; channel < listed.outputs; ++channel)
                if (auto* out = static_cast<float*>(jack_port_get_buffer(outputs[channel], frames)))
                    std::memset(out, 0, count * sizeof(float));
        }
        position += static_cast<std::int64_t>(frames);
    }

    // The device client's ports of one kind (its playback ports take input).
    std::vector<std::string> devicePorts(unsigned long flags) const
    {
        std::vector<std::string> names;
        // libjack takes a regular expression; the name is matched as it stands.
        std::string pattern = "^";
        for (const char c : listed.deviceName)
        {
            if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
            pattern += c;
        }
        pattern += ":";
        if (const char** found = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (const char** name = found; *name; ++name)
                names.emplace_back(*name);
            jack_free(found);
        }
        return names;
    }

    void connect(unsigned long flags, jack_port_t* const* ours, unsigned int count, bool outgoing)
    {
        const std::vector<std::string> theirs = devicePorts(flags);
        for (unsigned int i = 0; i < count && i < theirs.size(); ++i)
        {
            const char* own = jack_port_name(ours[i]);
            if (outgoing)
                jack_connect(client, own, theirs[i].c_str());
            else
                jack_connect(client, theirs[i].c_str(), own);
        }
    }

    std::int64_t deviceLatency(unsigned long flags, jack_latency_callback_mode_t mode) const
    {
        const std::vector<std::string> theirs = devicePorts(flags);
        if (theirs.empty()) return 0;
        jack_latency_range_t range{};
        if (jack_port_t* port = jack_port_by_name(client, theirs.front().c_str()))
            jack_port_get_latency_range(port, mode, &range);
        return range.min;
    }

    void closeClient()
    {
        std::lock_guard<std::mutex> guard(jackLock());
        closeClientLocked();
    }
    void closeClientLocked()
    {
        running.store(false);
        if (!client) return;
        if (isServerGone())
        {
            serverGone.store(true);
            // A block under way when the server went ends soon; none
            // begins after it.
            link->device.store(nullptr);
            const std::int64_t end = monotonicNanoseconds() + 5'000'000'000;
            while (link->inBlock.load() != 0 && monotonicNanoseconds() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            keepToTheEnd(client, link);
        }
        else
        {
            jack_client_close(client);
            delete link;
        }
        link = nullptr;
        client = nullptr;
        outputs.assign(outputs.size(), nullptr);
        inputs.assign(inputs.size(), nullptr);
    }

    static void keepToTheEnd(jack_client_t* client, Link* link)
    {
        static std::mutex lock;
        static auto* kept = new std::vector<std::pair<jack_client_t*, Link*>>;
        std::lock_guard<std::mutex> guard(lock);
        kept->emplace_back(client, link);
    }

    Listed listed;
    jack_client_t* client = nullptr;
    Link* link = nullptr;
    std::vector<jack_port_t*> outputs = std::vector<jack_port_t*>(listed.outputs, nullptr);
    std::vector<jack_port_t*> inputs = std::vector<jack_port_t*>(listed.inputs, nullptr);
    double rate = kDefaultRate;
    std::atomic<std::int32_t> blockSize{static_cast<std::int32_t>(kRequestedFrames)};
    std::int64_t outputLatency = 0;
    std::int64_t inputLatency = 0;
    std::atomic<BlockCallback*> callback{nullptr};
    std::atomic<bool> running{false};
    std::atomic<bool> serverGone{false};
    std::int64_t position = 0; // the block thread's
};

class RtAudioBackend : public Backend
{
public:
    ~RtAudioBackend() override { stopPolling(); }

    std::vector<std::string> listDevices() override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!polled) refresh();
        std::vector<std::string> names;
        for (const auto& listed : devices)
            names.push_back(listed.name);
        return names;
    }

    Device* openDevice(const std::string& name, std::string& error) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!polled) refresh();
        for (const auto& listed : devices)
        {
            if (listed.name != name) continue;
            for (auto* open : opened)
                if (open->getName() == name)
                {
                    error = "The audio device \"" + name + "\" is already open.";
                    return nullptr;
                }
            std::unique_ptr<ListedDevice> device;
            if (listed.api == RtAudio::UNIX_JACK)
                device = std::make_unique<JackDevice>(listed);
            else
                device = std::make_unique<RtDevice>(listed);
            if (!device->openStream(error)) return nullptr;
            device->update();
            opened.push_back(device.get());
            // The list is probed while a device is open: its device may go.
            quitting.notify_all();
            return device.release();
        }
        error = "The audio device \"" + name + "\" is not present.";
        return nullptr;
    }

    void closeDevice(Device* device) override
    {
        if (!device) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto found = std::find(opened.begin(), opened.end(), device);
            if (found == opened.end()) return;
            opened.erase(found);
        }
        device->stop();
        device->setMessageSink(nullptr);
        delete device;
    }

    void setMessageSink(MessageSink* newSink) override
    {
        stopPolling();
        std::lock_guard<std::mutex> guard(lock);
        sink = newSink;
        if (!sink) return;
        quit = false;
        rescanDue = false;
        poller = std::thread([this] { poll(); });
        watcher = HotplugWatcher::start([this] { requestRescan(); });
    }

    void rescan() override { probe(false); }

private:
    // Blocks on the kernel's notices for the sound device nodes: a card that
    // comes or goes adds or removes its nodes in /dev/snd (and /dev/snd
    // itself comes with the first card). Waiting costs no system call.
    class HotplugWatcher
    {
    public:
        static std::unique_ptr<HotplugWatcher> start(std::function<void()> changed)
        {
            auto made = std::unique_ptr<HotplugWatcher>(new HotplugWatcher);
            made->notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            made->stopper = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (made->notices < 0 || made->stopper < 0) return nullptr;
            made->watchSound();
            made->devices = inotify_add_watch(made->notices, "/dev", IN_CREATE | IN_DELETE);
            made->thread = std::thread([watcher = made.get(), changed = std::move(changed)]
                                       { watcher->run(changed); });
            return made;
        }
        ~HotplugWatcher()
        {
            if (thread.joinable())
            {
                const uint64_t one = 1;
                [[maybe_unused]] ssize_t written = write(stopper, &one, sizeof one);
                thread.join();
            }
            if (notices >= 0) close(notices);
            if (stopper >= 0) close(stopper);
        }

    private:
        HotplugWatcher() = default;
        void watchSound()
        {
            sound = inotify_add_watch(notices, "/dev/snd", IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
        }
        void run(const std::function<void()>& changed)
        {
            for (;;)
            {
                pollfd waits[2] = {{notices, POLLIN, 0}, {stopper, POLLIN, 0}};
                if (::poll(waits, 2, -1) < 0) continue;
                if (waits[1].revents & POLLIN) return;
                alignas(inotify_event) char buffer[4096];
                bool soundChanged = false;
                for (ssize_t got; (got = read(notices, buffer, sizeof buffer)) > 0;)
                    for (char* at = buffer; at < buffer + got;)
                    {
                        const auto* notice = reinterpret_cast<const inotify_event*>(at);
                        at += sizeof(inotify_event) + notice->len;
                        if (sound >= 0 && notice->wd == sound)
                        {
                            soundChanged = true;
                            continue;
                        }
                        // In /dev only "snd" itself counts: it comes with the first card.
                        if (notice->wd != devices || !notice->len || std::strcmp(notice->name, "snd") != 0)
                            continue;
                        soundChanged = true;
                        if (notice->mask & IN_CREATE) watchSound();
                    }
                if (soundChanged) changed();
            }
        }
        int notices = -1;
        int stopper = -1;
        int sound = -1;
        int devices = -1;
        std::thread thread;
    };

    // Under the lock.
    void refresh()
    {
        devices = enumerate(mayProbeJack(false));
        polled = true;
    }

    // Under the lock. A probe opens no JACK client while an open JACK
    // device heard its server's end, nor, when it is the periodic one, while
    // a JACK device is open at all (its own client hears the end).
    bool mayProbeJack(bool periodic) const
    {
        for (const auto* open : opened)
            if (open->hearsItsServer() && (periodic || open->goesWhenUnlisted())) return false;
        return true;
    }

    void probe(bool periodic)
    {
        bool withJack = true;
        {
            std::lock_guard<std::mutex> guard(lock);
            withJack = mayProbeJack(periodic);
        }
        apply(enumerate(withJack), withJack);
    }

    void requestRescan()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            rescanDue = true;
        }
        quitting.notify_all();
    }

    void stopPolling()
    {
        watcher.reset();
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        quitting.notify_all();
        if (poller.joinable()) poller.join();
    }

    void poll()
    {
        for (;;)
        {
            {
                // Asleep until a probe is due: every second while a device is
                // open, else until a card comes or goes; a stop wakes it.
                std::unique_lock<std::mutex> guard(lock);
                const auto due = [this] { return quit || rescanDue; };
                if (opened.empty())
                    quitting.wait(guard, [&] { return due() || !opened.empty(); });
                else
                    quitting.wait_for(guard, std::chrono::seconds(1), due);
                if (quit) return;
                // A device that opened meanwhile is probed from the next second on.
                if (!rescanDue && opened.empty()) continue;
                rescanDue = false;
            }
            // Probing may take a while: outside the lock.
            probe(true);
        }
    }

    // Takes a new list: what came is announced, and every open device that
    // went. A list probed without JACK keeps the JACK devices listed before,
    // unless an open one heard that its server went.
    void apply(std::vector<Listed> now, bool jackProbed)
    {
        std::vector<Device*> gone;
        bool arrived = false;
        MessageSink* listSink = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (quit && sink) return;
            if (!jackProbed)
            {
                bool serverGone = false;
                for (const auto* open : opened)
                    serverGone = serverGone || (open->hearsItsServer() && open->goesWhenUnlisted());
                if (!serverGone)
                    for (const auto& listed : devices)
                        if (listed.api == RtAudio::UNIX_JACK) now.push_back(listed);
            }
            std::set<std::string> before;
            std::set<std::string> after;
            for (const auto& listed : devices)
                before.insert(listed.name);
            for (const auto& listed : now)
                after.insert(listed.name);
            for (const auto& name : after)
                arrived = arrived || !before.count(name);
            bool jackListed = false;
            for (const auto& listed : now)
                jackListed = jackListed || listed.api == RtAudio::UNIX_JACK;
            for (auto* open : opened)
                if (!after.count(open->getName()) && before.count(open->getName()))
                {
                    // No JACK device at all while the device's own client
                    // heard no end: the server refused the probe, and the
                    // device stays as it was listed.
                    if (!jackListed && !open->goesWhenUnlisted())
                    {
                        for (const auto& listed : devices)
                            if (listed.name == open->getName()) now.push_back(listed);
                        continue;
                    }
                    // Without any JACK device the server itself went.
                    if (!jackListed) open->markServerGone();
                    gone.push_back(open);
                }
            devices = std::move(now);
            polled = true;
            listSink = sink;
        }
        for (auto* device : gone)
            if (listSink) listSink->post(Message{MessageKind::kDeviceWasRemoved, device});
        if (arrived && listSink) listSink->post(Message{MessageKind::kRegisteredDeviceArrived, nullptr});
    }

    std::mutex lock;
    std::vector<Listed> devices;
    bool polled = false;
    std::vector<ListedDevice*> opened;
    MessageSink* sink = nullptr;
    std::thread poller;
    std::unique_ptr<HotplugWatcher> watcher;
    bool quit = false;
    bool rescanDue = false;
    std::condition_variable quitting;
};

} // namespace

std::unique_ptr<Backend> makeRtAudioBackend()
{
    return std::make_unique<RtAudioBackend>();
}

Backend* rtAudioBackend()
{
    static RtAudioBackend backend;
    return &backend;
}

} // namespace Platform::Audio
