// "Bounce" of 32 tracks of 60 s each (one selected event over each track's
// own 16-bit stereo WAV file from sox): collected, copied and written into
// one new file per track, in multiples of real time of the 60 s ("realtime")
// and of all 32 tracks' audio ("track_realtime"). Beside it sox -m mixes the
// same 32 files into one, the outside floor of reading and writing them.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/files/fnpath.h"
#include "gui/dialogs/ualert.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "gui/application/gdocument.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "tessel/tests/model/support/testeditunit.h"

#include "runquietly.h"
#include "soxtracks.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Besides sizing the set-up, this count guards both benchmarks and scales "track_realtime", so
// that figure stays true only while one file per track is bounced or mixed.
constexpr int32 kBounceTracks = 32;
constexpr int32 kBounceSeconds = 60;

// Both stay empty until main hands them to the shared runner; the benchmarks tell from the list's
// size whether there is anything to measure.
std::string gBounceFolder;
std::vector<std::string> gBounceFiles;

// The replace question is answered "No": the files and clips stay, the
// events do not change.
int32 bounceBenchAnswer(const FAlertRequest& /*request*/)
{
    return 2;
}

// Without a write accessor nothing is inserted and the caller is not told. The accessor is
// released as soon as the insert is done.
void bounceBenchInsert(MDataNode* node, MEvent* event)
{
    if (MAccessor* accessor = node->createAccessor(MAccessor::kWrite))
    {
        accessor->insert(event);
        accessor->release();
    }
}

// Builds the project once, then times only the command on the same selection, undoing its files
// and pool entries between passes.
void BounceThirtyTwoTracks(benchmark::State& state)
{
    // Checked before any global handler is swapped, so this early return has nothing to restore.
    if (gBounceFiles.size() < static_cast<size_t>(kBounceTracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    MAudioEditOperations* previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
    UAlert::Presenter previousPresenter = UAlert::setPresenter(&bounceBenchAnswer);
    GDocument document;
    auto* root = new MRoot(&document);
    const std::string project = gBounceFolder + "/project";
    std::filesystem::create_directories(project);
    auto* folder = new FNPath(FNPath::fromNative(project, FPath::kFolder));
    PPool::of(root)->setFolder(folder);

    ModelTesting::TestEditUnit unit(root);
    std::vector<MContext*> contexts;
    std::vector<PAudioClip*> clips;
    for (int32 i = 0; i < kBounceTracks; ++i)
    {
        // A letter and a digit keep the names distinct: index 0 gives "Track A0", 25 "Track Z0",
        // 26 "Track A1" and 31 "Track F1".
        const std::u16string name = u"Track " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                    std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), name.c_str());
        bounceBenchInsert(root->getChildNode(), track);
        auto* path = new FNPath(FNPath::fromNative(gBounceFiles[static_cast<size_t>(i)], FPath::kFile));
        auto* file = new AudioFile(path, false);
        path->releaseRef();
        auto* clip = new PAudioClip(file);
        file->releaseRef();
        // The clip's creating reference is kept here until after the loop, while those of the path
        // and the file are given up at once.
        clips.push_back(clip);
        auto* event = new MAudioEvent(clip);
        event->setStart(0.0);
        event->setLength(kBounceSeconds);
        bounceBenchInsert(track->getChildNode(), event);
        MContext* context = MContext::createContext(event->getParentNode());
        contexts.push_back(context);
        unit.contexts[event] = context;
        unit.firstContext = context;
        unit.selected.push_back(event);
    }

    int64 bounced = 0;
    for (auto _ : state)
    {
        auto* action = new GAction("Audio", "Bounce");
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, false);
        // Released before the answer is looked at, so the failure path does not leak it.
        action->releaseRef();
        if (answer != 1)
        {
            state.SkipWithError("the bounce failed");
            // Leaves the loop instead of returning, because the references and handlers below must
            // still be given back.
            break;
        }
        ++bounced;
        // Untimed, so that each pass starts without the previous pass's files and media and the
        // clean-up does not count as bouncing.
        state.PauseTiming();
        // The files go again; the pool lets their clips go.
        std::error_code ignored;
        std::filesystem::remove_all(project + "/Audio", ignored);
        // Takes index 0 until the count is zero, so no index goes stale as the pool shrinks.
        while (PPool::of(root)->countMedia() > 0)
            PPool::of(root)->removeFromTree(PPool::of(root)->getMediumAt(0));
        state.ResumeTiming();
    }
    // kIsRate divides by the measured time: 3 bounces in 2 s give 3 * 60 / 2 = 90 here and 90 * 32
    // = 2880 for "track_realtime".
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(bounced) * kBounceSeconds, benchmark::Counter::kIsRate);
    state.counters["track_realtime"] = benchmark::Counter(
        static_cast<double>(bounced) * kBounceSeconds * kBounceTracks, benchmark::Counter::kIsRate);

    for (MContext* context : contexts)
        context->releaseRef();
    for (PAudioClip* clip : clips)
        clip->releaseRef();
    // The pool lets go of the folder before its reference is dropped, and the root is released
    // while the document it was built on still exists.
    PPool::of(root)->setFolder(nullptr);
    folder->releaseRef();
    root->clearUpdateQueue();
    root->releaseRef();
    UAlert::setPresenter(previousPresenter);
    MAudioEditMethods::setOperations(previous);
}
BENCHMARK(BounceThirtyTwoTracks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The outside floor: sox reads the same 32 files and writes their mix.
void SoxMixThirtyTwoTracks(benchmark::State& state)
{
    if (gBounceFiles.size() < static_cast<size_t>(kBounceTracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    std::vector<std::string> arguments{"/usr/bin/sox", "-m"};
    for (const std::string& file : gBounceFiles)
        arguments.push_back(file);
    // sox takes the last name as its output, so this must follow all inputs. Every pass overwrites
    // the same mix, which leaves nothing to clean up between passes.
    arguments.push_back(gBounceFolder + "/mix.wav");
    int64 mixed = 0;
    for (auto _ : state)
    {
        if (BenchSupport::runQuietly(arguments) != 0)
        {
            state.SkipWithError("sox -m failed");
            break;
        }
        ++mixed;
    }
    // Same formula as for the bounce, so the two benchmarks' figures compare directly.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(mixed) * kBounceSeconds, benchmark::Counter::kIsRate);
    state.counters["track_realtime"] = benchmark::Counter(
        static_cast<double>(mixed) * kBounceSeconds * kBounceTracks, benchmark::Counter::kIsRate);
}
// Wall-clock time matters here, since sox works in a process of its own whose CPU time is not this
// one's.
BENCHMARK(SoxMixThirtyTwoTracks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithSoxTracks(argc, argv, "bounce_bench", kBounceTracks, kBounceSeconds,
                                          gBounceFolder, gBounceFiles);
}
