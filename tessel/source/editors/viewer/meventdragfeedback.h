#pragma once
// The drag feedbacks of the event viewer: where a drag over it would land.
//
// MEVInsertFeedback marks the insertion point of data from elsewhere: a bar
// two pixels wide over the value row under the pointer (the full height
// without a value axis). MEVShuffleFeedback marks where the first selected
// event would be shuffled in. MEVMoveFeedback draws the selected events (at
// most the viewer's limit) where they would land.
//
// The move feedback never touches the document: it moves copies of the
// selected events, made when the drag enters and never inserted anywhere,
// draws them and puts the copies back for the next computation. Moving the
// real events for the instant of drawing would need the root's write lock
// for a whole drawing, stall an audio thread waiting on it and leave the
// document changed should a restore be missed.

#include "base/containers/cmtorderedarray.h"
#include "gui/editing/gdragfeedback.h"
#include "model/contexts/mcandidatelists.h"
#include "model/editing/meventsorter.h"

class MContext;
class MEvent;
class MEventViewer;

class MEVInsertFeedback : public GDragFeedback
{
public:
    MEVInsertFeedback(MEventViewer* viewer, UDragPack* pack);
    ~MEVInsertFeedback() override;
    void draw(UDragPack* pack, URect& rect, bool paint) override;

private:
    MEventViewer* eventViewer;
};

class MEVShuffleFeedback : public GDragFeedback
{
public:
    // The viewer's selected events with their contexts.
    MEVShuffleFeedback(MEventViewer* viewer, UDragPack* pack);
    ~MEVShuffleFeedback() override;
    void draw(UDragPack* pack, URect& rect, bool paint) override;

    const MEditCandidateList& getCandidates() const { return candidates; }

private:
    MEventViewer* eventViewer;
    MEditCandidateList candidates;
};

// What the move feedback puts back after each computation: the event (first,
// so that records order by its sort keys as they are after the move), its
// start and vertical position before.
struct EvMoveUndoStruct
{
    MEvent* event = nullptr;
    double start = 0.0;
    int32 value = 0;
    MContext* context = nullptr;
    MEventSorter key;

    bool operator<(const EvMoveUndoStruct& other) const { return key < other.key; }
    bool operator>(const EvMoveUndoStruct& other) const { return other.key < key; }
    bool operator==(const EvMoveUndoStruct& other) const { return key == other.key; }
};

class MEVMoveFeedback : public GDragFeedback
{
public:
    // Copies of the viewer's selected events, each with the context of its
    // original; the list holds the only reference of each copy.
    MEVMoveFeedback(MEventViewer* viewer, UDragPack* pack);
    ~MEVMoveFeedback() override;
    void draw(UDragPack* pack, URect& rect, bool paint) override;

    const MEditCandidateList& getCandidates() const { return candidates; }
    // The last computation's displacement: seconds, musical ticks, rows.
    double getDeltaSeconds() const { return deltaSeconds; }
    double getDeltaMusical() const { return deltaMusical; }
    int32 getDeltaValue() const { return deltaValue; }
    // Where each copy was drawn by the last computation, in drawing order.
    struct Shown
    {
        MEvent* copy;
        double start;
        int32 value;
    };
    const std::vector<Shown>& getShown() const { return shown; }

private:
    MEventViewer* eventViewer;
    MEditCandidateList candidates;
    double deltaSeconds = 0.0;
    double deltaMusical = 0.0;
    int32 deltaValue = 0;
    std::vector<Shown> shown;
};
