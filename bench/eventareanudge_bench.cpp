// The event area over 64 tracks x 200 events, each command through its
// handler beside a plain loop doing the same to events listed beforehand (the
// floor): "Nudge" "Right" of every selected event by the time scale's step as
// one undoable step beside setting the same starts, "Edit" "Select All" and
// "Invert Selection" beside setting the same selected flags. Outside the
// timing, undo (or the loop back, or emptying the selection) restores the
// state for the next round. What counts is the ratio of each pair.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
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

// The total comes to 64 * 200 = 12,800 events. Each benchmark here reports its items by this
// total, so a change to either factor carries through to the reported rates.
constexpr int32 kNudgeTracks = 64;
constexpr int32 kNudgeEventsPerTrack = 200;
constexpr int32 kNudgeEvents = kNudgeTracks * kNudgeEventsPerTrack;

// 64 tracks of 200 selected events each (and one empty track).
struct NudgeScene : EventAreaBench::Scene
{
    // Starts are 0.75 s apart in a row and each event lasts 0.5 s, so neighbours leave a gap of
    // 0.25 s. The row shift stays below one step (63 * 0.01 = 0.63), so no two events of the scene
    // share a start.
    NudgeScene()
        : Scene(
              kNudgeTracks + 1,
              [](int32 row, MAccessor& events)
              {
                  // Rows count from 0, so index 64 is the extra track, which stays empty.
                  if (row == kNudgeTracks) return;
                  for (int32 i = 0; i < kNudgeEventsPerTrack; ++i)
                      events.insert(new EventBench::Event(1.0 + i * 0.75 + row * 0.01, 0.5));
              },
              URect(0, 0, 2000, 1000), {0, 0, 2560, 2560}, true, false)
    {
        selectRows(0, kNudgeTracks);
    }
};

// The scene is built before the timed loop, so its cost is not counted. A round builds the action,
// sends it to the area in an "Interpret" message and takes an answer of 1 as done.
void eventAreaNudgesRight(benchmark::State& state)
{
    NudgeScene scene;
    for (auto _ : state)
    {
        auto* action = new GAction("Nudge", "Right");
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(scene.area, message);
        // Released before the answer is looked at, so the refusing path gives the action back too.
        action->releaseRef();
        if (answer != 1)
        {
            state.SkipWithError("the area did not nudge the events");
            // SkipWithError does not leave the loop by itself. The break also passes over the
            // undo, which belongs to a nudge that was carried out.
            break;
        }
        state.PauseTiming();
        // Without this the events would drift one step further right each round.
        scene.undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNudgeEvents);
}

// The step comes from the area itself and is turned into seconds once, ahead of the loop, so the
// timed part is only the flag test, the addition and the store.
void plainLoopNudgesRight(benchmark::State& state)
{
    NudgeScene scene;
    TTime step(TTimeDomain::secondsDomain, 0.0);
    if (!scene.area->getSnapStep(step))
    {
        state.SkipWithError("no step");
        return;
    }
    const double seconds = step.seconds();
    std::vector<MEvent*> events;
    for (int32 row = 0; row < kNudgeTracks; ++row)
        for (MEvent* event : scene.eventsOf(row))
            events.push_back(event);
    for (auto _ : state)
    {
        for (MEvent* event : events)
            if (event->isSelected()) event->setStart(event->getStart() + seconds);
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Goes back without testing the flag. That balances the timed loop only because the scene
        // selects every event; an unselected one would move left by a step each round.
        for (MEvent* event : events)
            event->setStart(event->getStart() - seconds);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNudgeEvents);
}

// Every event listed once, in row order.
std::vector<MEvent*> allEvents(const NudgeScene& scene)
{
    std::vector<MEvent*> events;
    for (int32 row = 0; row < kNudgeTracks; ++row)
        for (MEvent* event : scene.eventsOf(row))
            events.push_back(event);
    return events;
}

// One "Edit" command through the area's handler; false when it refused.
bool interpretEdit(NudgeScene& scene, const char8* name)
{
    // The action lives for one call: it is released once the answer is in, whatever that answer
    // is.
    auto* action = new GAction("Edit", name);
    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    const int32 answer = GCommandManager::ask(scene.area, message);
    action->releaseRef();
    return answer == 1;
}

void eventAreaSelectsAll(benchmark::State& state)
{
    NudgeScene scene;
    GSelection* selection = scene.area->getSelection();
    // The scene starts with everything selected, so the first round needs this to have any work to
    // do.
    selection->removeAll();
    for (auto _ : state)
    {
        if (!interpretEdit(scene, "Select All"))
        {
            state.SkipWithError("the area did not select the events");
            break;
        }
        state.PauseTiming();
        selection->removeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNudgeEvents);
}

// Flags are written straight on the events, with no call to the GSelection.
void plainLoopSelectsAll(benchmark::State& state)
{
    NudgeScene scene;
    const std::vector<MEvent*> events = allEvents(scene);
    for (MEvent* event : events)
        event->setSelected(false);
    for (auto _ : state)
    {
        for (MEvent* event : events)
            if (event->isEditable()) event->setSelected(true);
        // Makes the compiler treat the written flags as observed, so the stores cannot be dropped
        // or merged with the untimed reset below.
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (MEvent* event : events)
            event->setSelected(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNudgeEvents);
}

// Half of the events selected (every other one): each round inverts them.
void eventAreaInvertsSelection(benchmark::State& state)
{
    NudgeScene scene;
    GSelection* selection = scene.area->getSelection();
    // Must come before the adds: the scene has selected all events, and adding half of them to
    // that would leave none unselected.
    selection->removeAll();
    const std::vector<MEvent*> events = allEvents(scene);
    for (size_t i = 0; i < events.size(); i += 2)
        selection->add(events[i]);
    // Nothing is restored between rounds. With 6,400 of 12,800 selected, an inversion of editable
    // events again leaves 6,400 selected, so each round has the same amount to do.
    for (auto _ : state)
        if (!interpretEdit(scene, "Invert Selection"))
        {
            state.SkipWithError("the area did not invert the selection");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kNudgeEvents);
}

void plainLoopInvertsSelection(benchmark::State& state)
{
    NudgeScene scene;
    const std::vector<MEvent*> events = allEvents(scene);
    // Sets or clears every flag, so the scene's full selection needs no emptying first. Even
    // positions end up selected, as in the benchmark above.
    for (size_t i = 0; i < events.size(); ++i)
        events[i]->setSelected(i % 2 == 0);
    for (auto _ : state)
    {
        // A selected event becomes unselected without isEditable being asked; an unselected one is
        // selected only if it is editable. Event 0 goes from true to false and event 1 from false
        // to true, and the next round swaps them back.
        for (MEvent* event : events)
            event->setSelected(!event->isSelected() && event->isEditable());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNudgeEvents);
}

} // namespace

// Benchmarks run in the order they are registered, so each handler is reported next to its floor.
BENCHMARK(eventAreaSelectsAll)->Unit(benchmark::kMillisecond);
BENCHMARK(plainLoopSelectsAll)->Unit(benchmark::kMillisecond);
BENCHMARK(eventAreaInvertsSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(plainLoopInvertsSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(eventAreaNudgesRight)->Unit(benchmark::kMillisecond);
BENCHMARK(plainLoopNudgesRight)->Unit(benchmark::kMillisecond);
