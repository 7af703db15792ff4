// The audio track's two costs. A playlist rebuild: 1,000 events on two
// lanes, overlapping, with automatic crossfades, collected, flattened and
// put into the playlist; "per_16ms" is how many rebuilds fit into one
// display frame of 16 ms (above 1 the rebuild stays inside it). And 32
// tracks rendered through their real audio channels, each track's playlist
// read by its channel's loader, in multiples of real time ("realtime"),
// the figure to read beside audiochannel_bench's PlayTracksFromDisk, which
// plays the same files from hand-made playlists.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/files/audiofile.h"
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiocurvestream.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include "boundstable.h"
#include "soxtracks.h"
#include "timebufferplay.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace
{

constexpr int32 kTracks = 32;
constexpr int32 kSeconds = 4;
constexpr double kRate = 44100.0;

std::string gFolder;
std::vector<std::string> gFiles;


PAudioClip* clipOf(const std::string& file)
{
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    auto* audio = new AudioFile(path, false);
    path->releaseRef();
    auto* clip = new PAudioClip(audio);
    audio->releaseRef();
    return clip;
}

void insert(MDataNode* node, MEvent* event)
{
    if (MAccessor* accessor = node->createAccessor(MAccessor::kWrite))
    {
        accessor->insert(event);
        accessor->release();
    }
}

// A project root with tracks; the node takes every track and event.
struct Project
{
    Project() : root(new MRoot(&document)) {}
    ~Project()
    {
        root->clearUpdateQueue();
        root->releaseRef();
    }
    MAudioTrackEvent* addTrack()
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
        insert(root->getChildNode(), track);
        return track;
    }
    GDocument document;
    MRoot* root;
};

// 1,000 events on one track: touching events on lane 0, every fourth one
// covered by lane 1, with automatic fades and crossfades.
struct PlaylistScene
{
    PlaylistScene()
    {
        track = project.addTrack();
        auto* settings = new MAutoFadeSetting;
        settings->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoFadeOut |
                           MAutoFadeSetting::kAutoCrossFade);
        settings->setFadeLength(0.005);
        settings->setFadeInCurve(createBuiltInFadeCurve(true));
        settings->setFadeOutCurve(createBuiltInFadeCurve(false));
        settings->setCrossFadeInCurve(createBuiltInFadeCurve(true));
        settings->setCrossFadeOutCurve(createBuiltInFadeCurve(false));
        track->setAutoFadeSettings(settings);
        clip = clipOf(gFiles[0]);
        for (int32 i = 0; i < 1000; ++i)
        {
            auto* event = new MAudioEvent(clip);
            event->setStart(i * 0.05);
            event->setLength(i % 4 == 3 ? 0.08 : 0.05);
            event->setOffset((i % 40) * 0.09);
            event->setVertical(i % 4 == 3 ? 1 : 0);
            insert(track->getChildNode(), event);
        }
    }
    ~PlaylistScene() { clip->releaseRef(); }
    PlaylistScene(const PlaylistScene&) = delete;
    PlaylistScene& operator=(const PlaylistScene&) = delete;

    void rebuild() { track->getAudioTrack()->playlistChanged(0.0, 0.0); }

    Project project;
    MAudioTrackEvent* track = nullptr;
    PAudioClip* clip = nullptr;
};

// The reference of the rebuild: the playlist it leaves made again by hand
// from a finished one, with the same classes: each segment copied, its
// cluster copied and every fade and crossfade stream in it copied (their
// curves with them) and laid in again, the previous set released first as a
// rebuild releases the old playlist. That is the work any rebuild must do
// for this playlist; what the rebuild adds is walking the track, the frame
// arithmetic and the flattening's decisions.
class PlaylistByHand : public IAudioSegmentReceiver
{
public:
    explicit PlaylistByHand(PlaylistScene& scene)
    {
        MAudioTrackCollector collector;
        collector.collectTrack(scene.track, *this);
    }
    ~PlaylistByHand()
    {
        release(model);
        release(made);
    }
    PlaylistByHand(const PlaylistByHand&) = delete;
    PlaylistByHand& operator=(const PlaylistByHand&) = delete;

    void addSegment(PAudioSegment* segment) override
    {
        segment->retain();
        model.push_back(segment);
    }
    size_t count() const { return made.size(); }

    void make()
    {
        release(made);
        for (PAudioSegment* from : model)
        {
            auto* segment = new PAudioSegment(*from);
            if (auto* cluster = dynamic_cast<AudioCluster*>(from->getStream()))
            {
                auto* copy = new AudioCluster(*cluster);
                const CmLinkedList& parts = cluster->getSegments();
                for (int32 i = 0; i < parts.count(); ++i)
                {
                    auto* part = static_cast<AClusterSegment*>(parts.at(i));
                    AudioStream* fresh = nullptr;
                    if (auto* crossfade = dynamic_cast<ACrossfadeStream*>(part->getStream()))
                        fresh = new ACrossfadeStream(*crossfade);
                    else if (auto* curve = dynamic_cast<AudioCurveStream*>(part->getStream()))
                        fresh = new AudioCurveStream(*curve);
                    if (!fresh) continue;
                    auto* piece = new AudioCluster(fresh);
                    fresh->releaseRef();
                    if (AClusterSegment* only = piece->segmentAt(0)) only->setLength(part->getLength());
                    copy->replaceRange(part->getStart(), part->getLength(), piece);
                    piece->releaseRef();
                }
                segment->setStream(copy);
                copy->releaseRef();
            }
            made.push_back(segment);
        }
    }

private:
    static void release(std::vector<PAudioSegment*>& list)
    {
        for (PAudioSegment* segment : list)
            segment->releaseRef();
        list.clear();
    }
    std::vector<PAudioSegment*> model;
    std::vector<PAudioSegment*> made;
};

void RebuildPlaylistOfThousandEvents(benchmark::State& state)
{
    if (gFiles.empty())
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    PlaylistScene scene;
    MAudioTrack* data = scene.track->getAudioTrack();
    for (auto _ : state)
        scene.rebuild();
    state.counters["segments"] = data->countSegments();
    state.counters["per_16ms"] =
        benchmark::Counter(0.016 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(RebuildPlaylistOfThousandEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlaylistOfThousandEventsMadeByHand(benchmark::State& state)
{
    if (gFiles.empty())
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    PlaylistScene scene;
    scene.rebuild();
    PlaylistByHand byHand(scene);
    for (auto _ : state)
        byHand.make();
    state.counters["segments"] = static_cast<double>(byHand.count());
}
BENCHMARK(PlaylistOfThousandEventsMadeByHand)->Unit(benchmark::kMillisecond)->UseRealTime();

void RenderThirtyTwoTracks(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    if (gFiles.size() < static_cast<size_t>(kTracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    QebProcessRoot engine;
    QebTestChannelUnits units(engine);
    Project project;
    std::vector<QEBAudioChannel*> channels;
    std::vector<PAudioClip*> clips;
    for (int32 i = 0; i < kTracks; ++i)
    {
        MAudioTrackEvent* track = project.addTrack();
        auto* settings = new MAutoFadeSetting;
        track->setAutoFadeSettings(settings);
        PAudioClip* clip = clipOf(gFiles[static_cast<size_t>(i)]);
        clips.push_back(clip);
        // Two events that touch: the track's playlist has two segments.
        for (int32 e = 0; e < 2; ++e)
        {
            auto* event = new MAudioEvent(clip);
            event->setStart(e * kSeconds / 2.0);
            event->setLength(kSeconds / 2.0);
            event->setOffset(e * kSeconds / 2.0);
            insert(track->getChildNode(), event);
        }
        auto* channel = new QEBAudioChannel(u"Track", nullptr, 2);
        track->getAudioTrack()->setChannel(channel);
        track->getAudioTrack()->connect();
        channels.push_back(channel);
    }
    BenchSupport::playFromTimeBuffers(state, channels, block, kRate, kSeconds);
    for (int32 i = 0; i < kTracks; ++i)
    {
        auto* track = static_cast<MAudioTrackEvent*>(project.root->getChildNode()->eventAt(i));
        track->getAudioTrack()->disconnect();
        track->getAudioTrack()->setChannel(nullptr);
    }
    for (QEBAudioChannel* channel : channels)
        channel->releaseRef();
    for (PAudioClip* clip : clips)
        clip->releaseRef();
}
BENCHMARK(RenderThirtyTwoTracks)->ArgNames({"block"})->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds of processor time of the calling thread.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The rebuild against its reference, back to back in each of seven repeats:
// the ratio of their processor times holds a rebuild that does more than it
// must (a file opened per event made it 3.6 times slower) to its floor.
void printPlaylistBound()
{
    if (gFiles.empty()) return;
    PlaylistScene scene;
    scene.rebuild();
    PlaylistByHand byHand(scene);
    BenchSupport::BoundRows rows;
    BenchSupport::BoundRow& ratio =
        rows.add("rebuild of 1,000 events", "the playlist made by hand", true, 1.25);
    std::vector<double> rebuildMs;
    constexpr int32 kTurns = 30;
    for (int32 repeat = 0; repeat < 7; ++repeat)
    {
        double start = threadSeconds();
        for (int32 i = 0; i < kTurns; ++i)
            scene.rebuild();
        const double rebuild = threadSeconds() - start;
        start = threadSeconds();
        for (int32 i = 0; i < kTurns; ++i)
            byHand.make();
        const double reference = threadSeconds() - start;
        ratio.samples.push_back(rebuild / reference);
        rebuildMs.push_back(rebuild / kTurns * 1e3);
    }
    BenchSupport::printBoundRows(rows, 26);
    std::printf("rebuild of 1,000 events: %.2f ms of processor time (median)\n",
                BenchSupport::medianOf(rebuildMs));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithSoxTracks(argc, argv, "audiotrack_bench", kTracks, kSeconds, gFolder, gFiles,
                                          printPlaylistBound);
}
