// Real devices through RtAudio (ALSA, PulseAudio, JACK): duplex streams of
// non-interleaved float32 whose channels are the ports. The device list is
// polled about once a second while someone listens, which gives
// "registeredDeviceArrived" for new devices and "deviceWasRemoved" for an open
// device that went.
//
// A JACK server that ends under a running stream makes RtAudio close that
// stream by itself, on a thread of its own that nobody joins. From then on the
// stream is RtAudio's: stopping it would wait for a block that never comes,
// and freeing it would pull it from under that thread. So a JACK device whose
// server went touches its stream no more, and the stream is kept to the end.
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
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace Platform::Audio
{

namespace
{

constexpr unsigned int kDefaultRate = 48000;
constexpr unsigned int kRequestedFrames = 512;

struct Listed
{
    std::string name;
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

std::vector<Listed> enumerate()
{
    quietLibraryDiagnostics();
    std::vector<Listed> found;
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (RtAudio::Api api : apis)
    {
        if (api != RtAudio::LINUX_ALSA && api != RtAudio::LINUX_PULSE && api != RtAudio::UNIX_JACK) continue;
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

class RtDevice : public Device
{
public:
    explicit RtDevice(const Listed& listed)
        : Device(listed.name, numberedPorts("Output", static_cast<std::int32_t>(listed.outputs)),
                 numberedPorts("Input", static_cast<std::int32_t>(listed.inputs))),
          listed(listed), audio(std::make_unique<RtAudio>(listed.api))
    {
        audio->showWarnings(false);
        rate = listed.preferredRate ? listed.preferredRate : kDefaultRate;
        if (!listed.rates.empty() && !isSampleRateSupported(rate)) rate = listed.rates.back();
    }

    ~RtDevice() override
    {
        closeStream();
        if (serverGone.load()) retire(std::move(audio));
    }

    // The device's JACK server ended (its API lists nothing any more).
    void markServerGone()
    {
        if (listed.api == RtAudio::UNIX_JACK) serverGone.store(true);
    }

    bool openStream(std::string& error)
    {
        closeStream();
        if (serverGone.load())
        {
            error = "The audio device \"" + getName() + "\" is no longer present.";
            return false;
        }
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
        unsigned int frames = kRequestedFrames;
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
        if (serverGone.load()) return;
        try
        {
            if (audio->isStreamRunning()) halt();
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
            if (serverGone.load() || !audio->isStreamOpen()) return false;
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
        if (serverGone.load())
        {
            running.store(false);
            return;
        }
        try
        {
            if (audio->isStreamRunning()) halt();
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

    void block(float* output, const float* input, unsigned int frames, RtAudioStreamStatus status) noexcept
    {
        if (status) postFromBlockThread(MessageKind::kOverloadDetected);
        const std::int64_t host = monotonicNanoseconds();
        const auto count = static_cast<std::size_t>(frames);
        if (beginBlock())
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
            endBlock();
        }
        else if (output)
        {
            std::memset(output, 0, count * listed.outputs * sizeof(float));
        }
        position += static_cast<std::int64_t>(frames);
    }

    // RtAudio's JACK stop waits for a drain signal that it may send before
    // the wait begins, and then hangs; JACK's own deactivation already waits
    // for the running block, which is all a stop needs.
    void halt()
    {
        if (listed.api == RtAudio::UNIX_JACK)
            audio->abortStream();
        else
            audio->stopStream();
    }

    // Streams RtAudio closes by itself may still be in use by its own thread:
    // kept, reachable, until the process ends.
    static void retire(std::unique_ptr<RtAudio> stream)
    {
        static std::mutex lock;
        static auto* kept = new std::vector<std::unique_ptr<RtAudio>>;
        std::lock_guard<std::mutex> guard(lock);
        kept->push_back(std::move(stream));
    }

    Listed listed;
    std::unique_ptr<RtAudio> audio;
    std::atomic<bool> serverGone{false};
    unsigned int rate = kDefaultRate;
    std::atomic<std::int32_t> blockSize{static_cast<std::int32_t>(kRequestedFrames)};
    std::int64_t outputLatency = 0;
    std::int64_t inputLatency = 0;
    std::atomic<BlockCallback*> callback{nullptr};
    std::atomic<bool> running{false};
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
            auto device = std::make_unique<RtDevice>(listed);
            if (!device->openStream(error)) return nullptr;
            device->update();
            opened.push_back(device.get());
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
        poller = std::thread([this] { poll(); });
    }

private:
    // Under the lock.
    void refresh()
    {
        devices = enumerate();
        polled = true;
    }

    void stopPolling()
    {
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
                // Asleep until the next probe; a stop wakes it at once.
                std::unique_lock<std::mutex> guard(lock);
                if (quitting.wait_for(guard, std::chrono::seconds(1), [this] { return quit; })) return;
            }
            // Probing may take a while: outside the lock.
            std::vector<Listed> now = enumerate();
            std::vector<Device*> gone;
            bool arrived = false;
            MessageSink* listSink = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (quit) return;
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
                        // Without any JACK device the server itself went.
                        if (!jackListed) open->markServerGone();
                        gone.push_back(open);
                    }
                devices = std::move(now);
                listSink = sink;
            }
            for (auto* device : gone)
                if (listSink) listSink->post(Message{MessageKind::kDeviceWasRemoved, device});
            if (arrived && listSink) listSink->post(Message{MessageKind::kRegisteredDeviceArrived, nullptr});
        }
    }

    std::mutex lock;
    std::vector<Listed> devices;
    bool polled = false;
    std::vector<RtDevice*> opened;
    MessageSink* sink = nullptr;
    std::thread poller;
    bool quit = false;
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
