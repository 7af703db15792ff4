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
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include "soxtracks.h"
#include "timebufferplay.h"

#include <benchmark/benchmark.h>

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

void RebuildPlaylistOfThousandEvents(benchmark::State& state)
{
    if (gFiles.empty())
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    Project project;
    MAudioTrackEvent* track = project.addTrack();
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoFadeOut |
                       MAutoFadeSetting::kAutoCrossFade);
    settings->setFadeLength(0.005);
    settings->setFadeInCurve(createBuiltInFadeCurve(true));
    settings->setFadeOutCurve(createBuiltInFadeCurve(false));
    settings->setCrossFadeInCurve(createBuiltInFadeCurve(true));
    settings->setCrossFadeOutCurve(createBuiltInFadeCurve(false));
    track->setAutoFadeSettings(settings);
    PAudioClip* clip = clipOf(gFiles[0]);
    for (int32 i = 0; i < 1000; ++i)
    {
        // Touching events on lane 0, every fourth one covered by lane 1.
        auto* event = new MAudioEvent(clip);
        event->setStart(i * 0.05);
        event->setLength(i % 4 == 3 ? 0.08 : 0.05);
        event->setOffset((i % 40) * 0.09);
        event->setVertical(i % 4 == 3 ? 1 : 0);
        insert(track->getChildNode(), event);
    }
    MAudioTrack* data = track->getAudioTrack();
    for (auto _ : state)
        data->playlistChanged(0.0, 0.0);
    state.counters["segments"] = data->countSegments();
    state.counters["per_16ms"] =
        benchmark::Counter(0.016 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    clip->releaseRef();
}
BENCHMARK(RebuildPlaylistOfThousandEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithSoxTracks(argc, argv, "audiotrack_bench", kTracks, kSeconds, gFolder, gFiles);
}
