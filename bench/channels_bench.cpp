// 32 real audio channels of the mixer on the null device, run back to back
// by the device's own block thread as hardware would run them: each channel
// plays a WAV file of its own (a stereo sine of its own pitch, made by sox
// and read through the program's audio file reader into memory at set-up,
// since the disk players are not built yet), with its fader below unity, its
// pan value off centre (the panner passes the signal as it is while it hosts
// no plug-in), its EQ on with four active bands and two sends to an
// effect-return bus; every channel and the effect return feed "Stereo Out".
// The fader and pan reach the units through the channel model's hook-up, as
// a user's edit does.
//
// It reports the audio rendered per second of wall-clock time ("realtime",
// in multiples of real time) and that figure against the target of 16 times
// real time for 32 plain tracks ("vs_target"). Engine 3/5's stand-in
// channels are measured by RenderMixerChannels of engine_bench (16 channels
// of test inserts, EQ and sends) and the playback copy by playback_bench;
// `./dev bench` prints them all.

#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/dsp/brisolde.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/files/audiofile.h"
#include "audio/operators/qebopeq.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "platform/threads/denormals.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include "runquietly.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32 kChannels = 32;
constexpr int32 kSeconds = 4;
constexpr double kTarget = 16.0;

std::string gFolder;
// Interleaved stereo frames of each channel's file.
std::vector<std::vector<float>> gStreams;

using BenchSupport::runQuietly;

// Every frame of a WAV file as interleaved stereo floats; empty on failure.
std::vector<float> readWav(const std::string& name)
{
    auto* path = new FNPath(FNPath::fromNative(name, FPath::kFile));
    auto* file = new AudioFile(path, false);
    path->releaseRef();
    std::vector<float> frames;
    const int64 count = file->getFrameCount();
    if (file->getChannels() == 2 && count > 0)
        if (AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead))
        {
            AudioAccessor accessor(access, 1, true);
            accessor.setSampleSize(32);
            accessor.setSampleFormat(AudioCoding::kFloat);
            frames.resize(static_cast<size_t>(count) * 2);
            if (accessor.readFrames(static_cast<int32>(count), frames.data()) != count) frames.clear();
        }
    file->releaseRef();
    return frames;
}

// A channel's source: its file's frames in a loop.
class WavStreamBus : public QebOpBus
{
public:
    explicit WavStreamBus(const std::vector<float>& frames) : QebOpBus(u"wav stream", kTrack), frames(frames)
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        setArrangement(input, output);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        const auto length = static_cast<int64>(frames.size() / 2);
        float* left = outputBufferAt(0, 0);
        float* right = outputBufferAt(0, 1);
        if (!left || !right || length == 0) return true;
        for (int32 i = 0; i < blockSize; ++i)
        {
            const auto at = static_cast<size_t>(cursor) * 2;
            left[i] = frames[at];
            right[i] = frames[at + 1];
            if (++cursor == length) cursor = 0;
        }
        return true;
    }

private:
    const std::vector<float>& frames;
    int64 cursor = 0;
};

class ChannelsMix
{
public:
    explicit ChannelsMix(int32 block) : driver(root, block)
    {
        root.setDriverHost(&driver);
        rig = std::make_unique<QebTestMixerRig>(root);
        root.suspend();
        effectReturn = new QEBFxChannel(u"FX 1", nullptr);
        effectBus = new QebOpBus(u"FX 1", QebOpBus::kEffectReturn);
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        effectBus->setArrangement(input, output);
        effectReturn->setInputBus(effectBus);
        effectReturn->setOutputBus(rig->getStereoOutBus());
        QebTestMixerRig::knowBus(effectBus);
        for (int32 i = 0; i < kChannels; ++i)
        {
            QEBAudioChannel& channel = rig->addAudioChannel();
            auto* source = new WavStreamBus(gStreams[static_cast<size_t>(i)]);
            QebTestMixerRig::unitOf(channel).setSource(source);
            sources.push_back(source);
            QebTestMixerRig::activateEqBands(channel, QebOpEQ::kBandCount);
            for (int32 send = 0; send < 2; ++send)
            {
                ASendSlot* slot = QebTestMixerRig::sendAt(channel, send);
                slot->setTargetBus(effectBus->getBusId());
                slot->switchOn(true);
            }
            channel.getVolume().setGain(0.7);
            channel.handGainsToUnit(false);
            if (QebCtrlPanner* panner = channel.getPanner())
                if (UValue* pan = panner->findValueByPath("panX")) pan->setNormalizedValue(0.3f, true);
        }
        root.resumeLater();
        root.prepare();
        rig->idle();
        root.resume();
    }
    ~ChannelsMix()
    {
        driver.device.stop();
        root.suspend();
        effectReturn->releaseRef();
        QebTestMixerRig::forgetBus(effectBus);
        rig.reset();
        effectBus->releaseRef();
        for (WavStreamBus* source : sources)
            source->releaseRef();
        root.resumeLater();
        root.flushPendingResumes();
    }

    QebProcessRoot root;
    QebTestNullDriver driver;
    std::unique_ptr<QebTestMixerRig> rig;
    QEBFxChannel* effectReturn = nullptr;
    QebOpBus* effectBus = nullptr;
    std::vector<WavStreamBus*> sources;
};

void MixChannelsOnTheNullDevice(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    constexpr int64 kBlocksPerIteration = 64;
    if (gStreams.size() < static_cast<size_t>(kChannels))
    {
        state.SkipWithError("the WAV streams were not read");
        return;
    }
    Platform::flushDenormalsToZero();
    ChannelsMix mix(block);
    if (!mix.driver.device.start(&mix.driver))
    {
        state.SkipWithError("the null device did not start");
        return;
    }
    for (auto _ : state)
    {
        const int64 target = mix.driver.blocks.load() + kBlocksPerIteration;
        while (mix.driver.blocks.load() < target)
            std::this_thread::yield();
    }
    mix.driver.device.stop();
    const double rate = mix.driver.getSampleRate();
    if (QebTestMixerRig::takePeak(mix.rig->getStereoOut()) <= 0.0f ||
        QebTestMixerRig::takePeak(*mix.effectReturn) <= 0.0f)
    {
        state.SkipWithError("the buses mixed nothing");
        return;
    }
    const double seconds = static_cast<double>(state.iterations() * kBlocksPerIteration) * block / rate;
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["vs_target"] = benchmark::Counter(seconds / kTarget, benchmark::Counter::kIsRate);
    state.counters["channels"] = kChannels;
}
BENCHMARK(MixChannelsOnTheNullDevice)->ArgNames({"block"})->Arg(64)->Arg(512)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (access("/usr/bin/sox", X_OK) != 0)
    {
        std::fprintf(stderr, "channels_bench: /usr/bin/sox is missing: install the Debian package sox\n");
        return 1;
    }
    char folder[] = "/tmp/quivra-channelsbench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    gFolder = folder;
    auto* files = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    FInitializer::runAll();
    FHostClasses::runRegistrars();
    for (int32 i = 0; i < kChannels; ++i)
    {
        const std::string name = gFolder + "/stream" + std::to_string(i) + ".wav";
        const std::string pitch = std::to_string(110 + 37 * i);
        if (runQuietly({"/usr/bin/sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", name, "synth",
                        std::to_string(kSeconds), "sine", pitch, "vol", "0.1"}) != 0)
            break;
        std::vector<float> frames = readWav(name);
        if (frames.empty()) break;
        gStreams.push_back(std::move(frames));
    }

    benchmark::Initialize(&argc, argv);
    const bool badArguments = benchmark::ReportUnrecognizedArguments(argc, argv);
    if (!badArguments) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gFolder);
    if (files) files->releaseRef();
    return badArguments ? 1 : 0;
}
