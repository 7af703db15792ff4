// The track mixer's merged channel list: 256 audio and 64 MIDI channels in
// two source devices, rebuilt after one channel's mixer position changed, as
// a change notice of the audio mixer makes it do. Beside it, the reference:
// the same channel pointers ordered by position with std::stable_sort, which
// keeps equal positions in source order just as the list's rule does.

#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "model/devices/channels/pmixerchannel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr int32 kTrackMixerAudio = 256;
constexpr int32 kTrackMixerMidi = 64;

class TrackMixerBenchRig
{
public:
    TrackMixerBenchRig()
    {
        audio = new PMixerDevice("Audio");
        midi = new PMixerDevice("Midi");
        device = new PTrackMixerDevice;
        device->addSource(audio);
        device->addSource(midi);
        // The MIDI channels sit between the audio channels, four positions apart.
        for (int32 i = 0; i < kTrackMixerAudio; ++i)
            add(audio, i);
        for (int32 i = 0; i < kTrackMixerMidi; ++i)
            add(midi, i * 4 + 1);
        device->rebuildChannelList();
    }
    ~TrackMixerBenchRig()
    {
        device->releaseRef();
        audio->releaseRef();
        midi->releaseRef();
    }
    TrackMixerBenchRig(const TrackMixerBenchRig&) = delete;
    TrackMixerBenchRig& operator=(const TrackMixerBenchRig&) = delete;

    // One channel moves back and forth between two positions.
    void moveOne(int64 round) { all[100]->setOrder(round % 2 == 0 ? 300 : 100); }

    std::vector<PMixerChannel*> all;
    PMixerDevice* audio = nullptr;
    PMixerDevice* midi = nullptr;
    PTrackMixerDevice* device = nullptr;

private:
    void add(PMixerDevice* to, int32 position)
    {
        auto* channel = new PMixerChannel(nullptr, nullptr, nullptr, position);
        to->addChannel(channel);
        all.push_back(channel);
    }
};

void TrackMixerRebuildAfterAMove(benchmark::State& state)
{
    TrackMixerBenchRig rig;
    int64 round = 0;
    for (auto _ : state)
    {
        rig.moveOne(round++);
        rig.device->rebuildChannelList();
        benchmark::DoNotOptimize(rig.device->getChannel(0));
    }
    state.SetItemsProcessed(state.iterations() * (kTrackMixerAudio + kTrackMixerMidi));
}
BENCHMARK(TrackMixerRebuildAfterAMove);

void TrackMixerStableSortReference(benchmark::State& state)
{
    TrackMixerBenchRig rig;
    std::vector<PMixerChannel*> sorted;
    sorted.reserve(rig.all.size());
    int64 round = 0;
    for (auto _ : state)
    {
        rig.moveOne(round++);
        sorted.assign(rig.all.begin(), rig.all.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const PMixerChannel* a, const PMixerChannel* b)
                         { return a->getOrder() < b->getOrder(); });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * (kTrackMixerAudio + kTrackMixerMidi));
}
BENCHMARK(TrackMixerStableSortReference);

} // namespace
