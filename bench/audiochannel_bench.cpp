// 32 tracks played from disk through the real audio channels: each channel
// has a playlist with one event over a WAV file of its own (a stereo sine
// of its own pitch made by sox, 16-bit), and is its time buffer's loader, so
// every frame goes file -> accessor -> the channel's load -> time buffer ->
// the channel's audio-thread read. The loader runs on the benchmark's
// thread the way a preload pass calls it: whenever the next block is not in
// the buffer, the buffer is filled fresh from there for half its length.
//
// It reports the audio rendered per second of wall-clock time for the 32
// tracks ("realtime", in multiples of real time). Beside it, the floor: sox
// reading the same 32 files to /dev/null, in the same multiples ("realtime"
// of SoxReadsTheSameFiles). The copy out of a time buffer alone is measured
// by playback_bench; `./dev bench` prints them all.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/files/audiofile.h"
#include "base/files/fnpath.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestplaylist.h"

#include "soxtracks.h"
#include "timebufferplay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32 kTracks = 32;
constexpr int32 kSeconds = 4;
constexpr double kRate = 44100.0;

std::string gFolder;
std::vector<std::string> gFiles;

using BenchSupport::runQuietly;

// The tracks: a channel, its clip and its playlist each.
struct DiskTracks
{
    DiskTracks() : units(root)
    {
        for (int32 i = 0; i < kTracks; ++i)
        {
            auto* path = new FNPath(FNPath::fromNative(gFiles[static_cast<size_t>(i)], FPath::kFile));
            auto* clip = new AudioFile(path, false);
            path->releaseRef();
            auto playlist = std::make_unique<QebTestPlaylist>();
            playlist->add(clip, 0.0, kSeconds);
            clip->releaseRef();
            auto* channel = new QEBAudioChannel(u"Track", nullptr, 2);
            channel->setPlaylist(playlist.get());
            channels.push_back(channel);
            playlists.push_back(std::move(playlist));
        }
    }
    ~DiskTracks()
    {
        for (QEBAudioChannel* channel : channels)
        {
            channel->setPlaylist(nullptr);
            channel->releaseRef();
        }
    }

    QebProcessRoot root;
    QebTestChannelUnits units;
    std::vector<QEBAudioChannel*> channels;
    std::vector<std::unique_ptr<QebTestPlaylist>> playlists;
};

void PlayTracksFromDisk(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    if (gFiles.size() < static_cast<size_t>(kTracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    DiskTracks tracks;
    BenchSupport::playFromTimeBuffers(state, tracks.channels, block, kRate, kSeconds);
}
BENCHMARK(PlayTracksFromDisk)->ArgNames({"block"})->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The disk-and-decode floor: sox reads the same 32 files and throws the audio away.
void SoxReadsTheSameFiles(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& file : gFiles)
            if (runQuietly({"/usr/bin/sox", file, "-t", "null", "/dev/null"}) != 0)
            {
                state.SkipWithError("sox failed");
                return;
            }
    const double seconds = static_cast<double>(state.iterations()) * kSeconds;
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["tracks"] = kTracks;
}
BENCHMARK(SoxReadsTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithSoxTracks(argc, argv, "audiochannel_bench", kTracks, kSeconds, gFolder, gFiles);
}
