// The track list rebuilt after one track is added to a project of 500
// tracks: the list walks the track list node, keeps the entries it finds
// (with their heights and edit units) and makes one for the new track, then
// lays out its height scale once. Beside it the same walk collecting the
// tracks into a plain vector, with a hash lookup standing for finding each
// track's previous entry: the floor that the list's own bookkeeping adds to.

#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{

constexpr int32 kTracks = 500;

MTrackEvent* newTrack()
{
    auto* parts = new MListNode(u"Parts");
    auto* data = new MTrack;
    auto* track = new MTrackEvent(parts, data);
    parts->releaseRef();
    data->releaseRef();
    return track;
}

struct Project
{
    Project() : root(new MRoot), tracks(new MTrackList(u"Tracks"))
    {
        root->setChildNode(tracks);
        tracks->setRoot(root);
        MAccessor* accessor = tracks->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; i < kTracks; ++i)
            accessor->insert(newTrack());
        accessor->release();
    }
    ~Project()
    {
        tracks->releaseRef();
        root->releaseRef();
    }
    // Adds a track at the end; `removeAdded` takes it out again.
    void add()
    {
        added = newTrack();
        MAccessor* accessor = tracks->createAccessor(MAccessor::kWrite);
        accessor->insert(added);
        accessor->release();
    }
    void removeAdded()
    {
        MAccessor* accessor = tracks->createAccessor(MAccessor::kWrite);
        accessor->remove(added); // the node's reference goes with it
        accessor->release();
        added = nullptr;
    }

    MRoot* root;
    MTrackList* tracks;
    MTrackEvent* added = nullptr;
};

void trackListRebuildAfterOneAdded(benchmark::State& state)
{
    Project project;
    auto* list = new PTrackList(project.root, -1);
    for (auto _ : state)
    {
        state.PauseTiming();
        project.add();
        state.ResumeTiming();
        list->rebuild();
        benchmark::DoNotOptimize(list->count());
        state.PauseTiming();
        project.removeAdded();
        list->rebuild();
        state.ResumeTiming();
    }
    list->releaseRef();
}

void plainWalkIntoVector(benchmark::State& state)
{
    Project project;
    std::unordered_map<MEvent*, int32> previous;
    std::vector<MEvent*> shown;
    for (int32 i = 0; i < project.tracks->count(); ++i)
        previous.emplace(project.tracks->eventAt(i), i);
    for (auto _ : state)
    {
        state.PauseTiming();
        project.add();
        state.ResumeTiming();
        shown.clear();
        for (int32 i = 0; i < project.tracks->count(); ++i)
        {
            MEvent* event = project.tracks->eventAt(i);
            if (!event->isTrack()) continue;
            auto found = previous.find(event);
            if (found == previous.end()) previous.emplace(event, i);
            shown.push_back(event);
        }
        benchmark::DoNotOptimize(shown.data());
        state.PauseTiming();
        previous.erase(project.added);
        project.removeAdded();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(trackListRebuildAfterOneAdded)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainWalkIntoVector)->Unit(benchmark::kMicrosecond);
