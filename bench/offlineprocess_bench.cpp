// The offline processes over 60 s of 44.1 kHz stereo float audio: reverse
// and the plug-in process (a pass-through test plug-in) into an edit file,
// beside `sox in.wav out.wav reverse` on the same file and a plain read and
// write of the same frames (the I/O floor). Without sox the program says so
// and ends with 1.

#include "audio/events/paudioclip.h"
#include "audio/events/paudiofilewriter.h"
#include "audio/files/audiofile.h"
#include "audio/process/pafxprocess.h"
#include "audio/process/preverse.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnpath.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include "runquietly.h"
#include "soxtracks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

// Both strings are shared by the whole program. The folder has to be named before makeOfflineInput
// runs, since the file's path is built from it.
std::string gOfflineFolder;
std::string gOfflineFile;
// 60 × 44,100 = 2,646,000 frames, which has to agree with the length and rate given to sox in
// makeOfflineInput. The count fits the int32 that setTarget takes.
constexpr int64 kOfflineFrames = 60 * 44100;

using BenchSupport::runQuietly;

// A pass-through plug-in device: the test effect at gain 1.
class OfflineBenchDevice : public QebCtrlEffect
{
public:
    // One stereo input and one stereo output, to match the two channels of the input file.
    OfflineBenchDevice()
    {
        const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        effect.setInputCount(1);
        effect.setOutputCount(1);
        effect.setInputArrangement(0, stereo);
        effect.setOutputArrangement(0, stereo);
    }
    bool isLoaded() const override { return true; }
    // The effect is a member of the device, so the pointer is good only as long as the device
    // lives. The cast is needed because this getter is const and the returned pointer is not.
    QebOpEffect* getOperator() const override { return const_cast<QebOpTestEffect*>(&effect); }
    bool unloadPlugin() override { return true; }
    QebOpTestEffect effect;
};

// The same 32 hex digits stand in makeOfflineInput as a narrow string. Change both together, or
// the plug-in process asks for a class nobody registered.
constexpr const char16* kOfflineBenchId = u"4F46464C494E4542454E434844455631";

CmObject* createOfflineBenchDevice(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new OfflineBenchDevice;
}

bool makeOfflineInput()
{
    const Veltraxon::FUID uid = Veltraxon::FUID::fromHex("4F46464C494E4542454E434844455631");
    // The class is registered along with making the input because both ways of setting up, through
    // main and through ensureOfflineInput, use this function.
    FComponentRegistry::instance()->registerComponent(
        "Audio Module Class", "Offline Bench Device", FComponentDescription::kManyInstances,
        createOfflineBenchDevice, reinterpret_cast<const char*>(uid.toTUID()));
    gOfflineFile = gOfflineFolder + "/input.wav";
    // -R seeds the noise alike on each run and -D keeps dither out. The options after -n describe
    // the output: 32-bit float, so the samples take 2,646,000 × 2 × 4 = 21,168,000 bytes.
    return runQuietly({"/usr/bin/sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "32", "-e",
                       "floating-point", gOfflineFile, "synth", "60", "pinknoise", "vol", "0.3"}) == 0;
}

// In the debug tree's one program this file's main does not run: the first
// benchmark makes the folder and the file there, removed at exit.
bool ensureOfflineInput()
{
    // The file's name doubles as the mark that setup has been done. The library may call a
    // benchmark function several times, and later calls end here.
    if (!gOfflineFile.empty()) return true;
    std::string pattern = "/tmp/quivra-offlineprocess_bench-XXXXXX";
    // mkdtemp writes the final name over the six X in place, hence the mutable string.
    if (!mkdtemp(pattern.data())) return false;
    gOfflineFolder = pattern;
    if (!FNFileSystem::instance()) new FNFileSystem;
    FInitializer::runAll();
    FHostClasses::runRegistrars();
    std::atexit(
        []
        {
            // The error_code form does not throw; an exception leaving an exit handler would end
            // the program through std::terminate.
            std::error_code ignored;
            std::filesystem::remove_all(gOfflineFolder, ignored);
        });
    return makeOfflineInput();
}

// A fresh clip over the file and the project folder, for one run.
struct OfflineBenchClip
{
    OfflineBenchClip()
    {
        auto* path = new FNPath(FNPath::fromNative(gOfflineFile, FPath::kFile));
        file = new AudioFile(path, false);
        path->releaseRef();
        clip = new PAudioClip(file);
        folder = new FNPath(FNPath::fromNative(gOfflineFolder, FPath::kFolder));
    }
    // Gives back the one reference held on each object, then deletes the edit files so that they
    // do not pile up from run to run.
    ~OfflineBenchClip()
    {
        clip->releaseRef();
        file->releaseRef();
        folder->releaseRef();
        std::error_code ignored;
        std::filesystem::remove_all(gOfflineFolder + "/Edits", ignored);
    }
    AudioFile* file;
    PAudioClip* clip;
    FNPath* folder;
};

void runOfflineProcess(benchmark::State& state, PAudioProcess* (*make)(PAudioClip*))
{
    // SkipWithError does not return from here, but once it is set the loop below runs no
    // iteration.
    if (!ensureOfflineInput()) state.SkipWithError("sox could not make the input");
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // The inner block makes the target's destructor, with its file removal, run before the
            // clock starts again. Only processToEditFile is timed.
            OfflineBenchClip target;
            PAudioProcess* process = make(target.clip);
            process->setTarget(target.clip, 0, static_cast<int32>(kOfflineFrames));
            state.ResumeTiming();
            if (!process->processToEditFile(target.folder)) state.SkipWithError("the process failed");
            state.PauseTiming();
            process->releaseRef();
        }
        state.ResumeTiming();
    }
    // Items are frames: a run of 100 ms would show as 26.46 million per second, 600 times real
    // time.
    state.SetItemsProcessed(state.iterations() * kOfflineFrames);
}

void BM_OfflineReverse60sStereo(benchmark::State& state)
{
    runOfflineProcess(state, [](PAudioClip*) -> PAudioProcess* { return new PReverse; });
}
BENCHMARK(BM_OfflineReverse60sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OfflinePlugInPassThrough60sStereo(benchmark::State& state)
{
    runOfflineProcess(state, [](PAudioClip*) -> PAudioProcess* { return new PAFxProcess(kOfflineBenchId); });
}
BENCHMARK(BM_OfflinePlugInPassThrough60sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames read and written once as floats: what any process pays.
void BM_OfflinePlainReadWrite60sStereo(benchmark::State& state)
{
    if (!ensureOfflineInput()) state.SkipWithError("sox could not make the input");
    auto* path = new FNPath(FNPath::fromNative(gOfflineFile, FPath::kFile));
    auto* file = new AudioFile(path, false);
    auto* target = new FNPath(FNPath::fromNative(gOfflineFolder + "/plain.wav", FPath::kFile));
    for (auto _ : state)
    {
        // The writer is made, finished and its file removed on the clock, while the source is
        // opened once before the loop.
        PAudioFileWriter writer(target, file);
        if (!writer.copyScaled(file, 0, kOfflineFrames, 1.0)) state.SkipWithError("the copy failed");
        AudioFile* done = writer.finish();
        if (done) done->releaseRef();
        std::filesystem::remove(gOfflineFolder + "/plain.wav");
    }
    state.SetItemsProcessed(state.iterations() * kOfflineFrames);
    target->releaseRef();
    file->releaseRef();
    path->releaseRef();
}
BENCHMARK(BM_OfflinePlainReadWrite60sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxReverse60sStereo(benchmark::State& state)
{
    if (!ensureOfflineInput()) state.SkipWithError("sox could not make the input");
    const std::string out = gOfflineFolder + "/sox.wav";
    for (auto _ : state)
    {
        if (runQuietly({"/usr/bin/sox", gOfflineFile, out, "reverse"}) != 0)
            state.SkipWithError("sox failed");
        std::filesystem::remove(out);
    }
    state.SetItemsProcessed(state.iterations() * kOfflineFrames);
}
// Wall-clock time is essential here: sox works in a process of its own, whose CPU time the
// benchmark's own would not show. Starting that process is part of the figure.
BENCHMARK(BM_SoxReverse60sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runInSoxFolder(argc, argv, "offlineprocess_bench", gOfflineFolder,
                                        &makeOfflineInput);
}
