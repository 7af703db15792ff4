#pragma once
// What the edit unit tests share: a project built in code (a root with its
// history, two tracks, parts with events, the contexts over them) and a unit
// that stands in for the time view carrying it (its selection, the selection
// notices it hears, its range move command).

#include "../commands/commandtesting.h"

#include "base/object/cmobject.h"
#include "gui/editing/gselection.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <string>
#include <vector>

namespace EditUnitTesting
{

using ModelTesting::ContainerEvent;
using ModelTesting::TestTrack;
using ModelTesting::TimedEvent;
using ModelTesting::Tree;

// A unit as a time view carries it: found from the object, with the view's
// selection and the notices the view hears.
class ProbeUnit : public CmObject, public MEditUnit
{
public:
    ProbeUnit() = default;
    ProbeUnit(const ProbeUnit&) = delete;
    CmObject* clone() const override { return nullptr; }

    MTimeView* getTimeView() const override { return nullptr; }
    bool hasTimeView() const override { return inView; }
    CmObject* getCurrentSelection() const override { return selection; }
    void announceSelectionWillChange(GSelection*) override { notices.push_back("will"); }
    void announceSelectionDidChange(GSelection*) override { notices.push_back("did"); }
    int32 getRangeFirstRow(GSelection*) const override { return firstRow; }
    MCommand* createRangeMoveCommand(GSelection* range, MRoot* root, double start, double end) override;

    bool inView = true;
    CmObject* selection = nullptr;
    std::vector<std::string> notices;
    int32 firstRow = -1;
};

// A range selection of seconds [start, end] whose rows start at a given one.
class ProbeRange : public GSelection
{
public:
    ProbeRange(double start, double end) : start(start), end(end) {}
    ProbeRange(const ProbeRange& other) = default;
    CmObject* clone() const override { return new ProbeRange(*this); }

    int32 getSelectionKind() const override { return kRangeSelection; }
    bool getRange(double& from, double& to) const override
    {
        from = start;
        to = end;
        return true;
    }
    bool add(CmObject*) override { return false; }
    bool remove(CmObject*) override { return false; }
    bool removeAt(CmIterator*) override { return false; }
    using GSelection::removeAt;
    void removeAll() override {}
    CmIterator* newIterator() const override { return list.newIterator(); }

    double start;
    double end;
    CmLinkedList list;
};

// A part whose edit methods take any event (the default ones take nothing).
class EditPart : public ContainerEvent
{
    CM_DECLARE_CLASS_NO_RECORD(EditPart, ContainerEvent)
    using ContainerEvent::ContainerEvent;
    EditPart(const EditPart& other) = default;
    MEditMethods* getEditMethods() const override;
};

// Two tracks on a root with a history; each track holds parts, each part a
// node of its own with events. Contexts: the root's, one per track and one
// per part (track contexts above them).
struct EditProject
{
    EditProject();
    ~EditProject();
    EditProject(const EditProject&) = delete;
    EditProject& operator=(const EditProject&) = delete;

    // A part on the track, [start, start + length) in seconds; its context.
    MContext* addPart(int32 track, double start, double length);
    TimedEvent* addEvent(MContext* part, double start, double length, int32 vertical = 0);
    std::vector<double> startsIn(MContext* part) const;
    int32 undoCount() const { return tree.root->history->countUndo(); }
    bool undo() { return tree.root->history->undo(); }

    // The title of the last step; empty without one.
    std::string lastTitle() const;

    // 120 beats per minute at the start: musical positions are ticks.
    ModelTesting::TempoMap tempo;
    CommandTesting::CommandTree tree;
    // Edit contexts, so that the live ones are found by their nodes.
    MEditContext* rootContext = nullptr;
    TestTrack* tracks[2] = {nullptr, nullptr};
    MEditContext* trackContexts[2] = {nullptr, nullptr};
    std::vector<MContext*> parts;
};

} // namespace EditUnitTesting
