// "Modify project offset" over 64 tracks of 200 events each: the timecode
// offset changes by a second and the user keeps the content at its timecode
// positions, so the document prepares one shift per event plus the offset
// command, commits them as one undoable action and the benchmark undoes it.
// Beside it the floor: the same 12,800 shift commands made and performed
// directly, then undone, without a preparer, a macro or a history.

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "base/actions/gactionprocessor.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int32 kProjectOffsetTracks = 64;
constexpr int32 kProjectOffsetEvents = 200;

class ProjectOffsetEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(ProjectOffsetEvent, MEvent)

    explicit ProjectOffsetEvent(double start) : start(start) {}
    ProjectOffsetEvent(const ProjectOffsetEvent& other) = default;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }

    double start;
    double length = 0.5;
};

// Every question is answered with its first button: "Yes".
int32 projectOffsetAnswer(const FAlertRequest& /*request*/)
{
    return 1;
}

struct ProjectOffsetProject
{
    ProjectOffsetProject() : document(new PArrangement(nullptr))
    {
        MRoot* root = document->getRoot();
        for (int32 t = 0; t < kProjectOffsetTracks; ++t)
        {
            auto* node = new MListNode(u"Track");
            for (int32 e = 0; e < kProjectOffsetEvents; ++e)
            {
                auto* event = new ProjectOffsetEvent(1.0 + e * 2.0);
                node->insertEvent(event);
                events.push_back(event);
            }
            auto* track = new MTrackEvent(node, nullptr);
            node->releaseRef();
            root->getChildNode()->insertEvent(track);
        }
    }
    ~ProjectOffsetProject() { document->releaseRef(); }
    ProjectOffsetProject(const ProjectOffsetProject&) = delete;
    ProjectOffsetProject& operator=(const ProjectOffsetProject&) = delete;

    PArrangement* document;
    std::vector<ProjectOffsetEvent*> events;
};

void ModifyProjectOffset(benchmark::State& state)
{
    const UAlert::Presenter previous = UAlert::setPresenter(&projectOffsetAnswer);
    {
        ProjectOffsetProject project;
        MRoot* root = project.document->getRoot();
        PArrangeSetup* setup = project.document->getSetup();
        for (auto _ : state)
        {
            setup->displayOffset = TTime(TTimeDomain::secondsDomain, 1.0);
            project.document->shiftForOffsets(1.0, 0);
            root->getActionHistory()->undo();
            benchmark::DoNotOptimize(project.events.front()->start);
        }
        if (project.events.front()->start != 1.0) state.SkipWithError("the undo left the events moved");
        state.SetItemsProcessed(state.iterations() * kProjectOffsetTracks * kProjectOffsetEvents);
    }
    UAlert::setPresenter(previous);
}
BENCHMARK(ModifyProjectOffset)->Unit(benchmark::kMillisecond);

void ShiftCommandsDirectly(benchmark::State& state)
{
    ProjectOffsetProject project;
    std::vector<MShiftCommand*> commands;
    commands.reserve(project.events.size());
    for (auto _ : state)
    {
        for (ProjectOffsetEvent* event : project.events)
        {
            auto* command = new MShiftCommand(event, event->getParentNode(), event->start + 1.0);
            MCommand::perform(command);
            commands.push_back(command);
        }
        for (MShiftCommand* command : commands)
        {
            MCommand::performUndo(command);
            command->releaseRef();
        }
        commands.clear();
        benchmark::DoNotOptimize(project.events.front()->start);
    }
    if (project.events.front()->start != 1.0) state.SkipWithError("the undo left the events moved");
    state.SetItemsProcessed(state.iterations() * kProjectOffsetTracks * kProjectOffsetEvents);
}
BENCHMARK(ShiftCommandsDirectly)->Unit(benchmark::kMillisecond);

} // namespace
