// The event area moving 1,000 selected events of 16 tracks one row down as
// one undoable step: the drag's "Move" action through the area's handler,
// which collects the selection row by row, finds each track's destination
// and prepares the moves. Beside it the same 1,000 moves prepared directly
// through MCommandPreparer from lists made beforehand: the floor that the
// handler's own work adds to. Undo, outside the timing, brings every event
// back for the next round. What counts is the ratio of the pair.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/events/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/project/editunitfactory.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"

#include "bench/eventareabenchsupport.h"
#include "bench/eventbenchsupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int32 kMovesSourceTracks = 16;
constexpr int32 kMovesEvents = 1000;

// 16 tracks holding 1,000 selected events, and one empty track below them
// that takes the last track's events.
struct MovesScene : EventAreaBench::Scene
{
    MovesScene()
        : Scene(
              kMovesSourceTracks + 1,
              [](int32 row, MAccessor& events)
              {
                  if (row == kMovesSourceTracks) return;
                  for (int32 i = row; i < kMovesEvents; i += kMovesSourceTracks)
                      events.insert(new EventBench::Event(i * 0.25, 0.5));
              },
              URect(0, 0, 2000, 1000), {0, 0, 2560, 2560}, false, false)
    {
        selectRows(0, kMovesSourceTracks);
    }
    int32 rowY(int32 row) const
    {
        const URect frame = area->getTrackViewAt(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    }
};

void eventAreaMovesOneRowDown(benchmark::State& state)
{
    MovesScene scene;
    const int32 fromY = scene.rowY(0);
    const int32 toY = scene.rowY(1);
    for (auto _ : state)
    {
        auto* action = new GAction("Edit", "Move");
        action->setObject("Origin", new UPoint(100, fromY), true);
        action->setObject("Destination", new UPoint(100, toY), true);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(scene.area, message);
        action->releaseRef();
        if (answer != 1)
        {
            state.SkipWithError("the area did not move the events");
            break;
        }
        state.PauseTiming();
        scene.undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMovesEvents);
}

void preparerMovesOneRowDown(benchmark::State& state)
{
    MovesScene scene;
    std::vector<std::vector<MEvent*>> events;
    for (int32 row = 0; row < kMovesSourceTracks; ++row)
        events.push_back(scene.eventsOf(row));
    for (auto _ : state)
    {
        MCommandPreparer preparer(scene.root, nullptr, false);
        for (int32 row = 0; row < kMovesSourceTracks; ++row)
            for (MEvent* event : events[row])
                preparer.prepareMove(event, scene.contexts[row], scene.contexts[row + 1], event->getStart(),
                                     0);
        benchmark::DoNotOptimize(preparer.commit(u"Move Events"));
        state.PauseTiming();
        scene.undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMovesEvents);
}

} // namespace

BENCHMARK(eventAreaMovesOneRowDown)->Unit(benchmark::kMillisecond);
BENCHMARK(preparerMovesOneRowDown)->Unit(benchmark::kMillisecond);
