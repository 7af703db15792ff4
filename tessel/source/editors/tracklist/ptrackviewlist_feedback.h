#pragma once
// The drag feedbacks of the event area: where a drag over its rows would land.
//
// PTVLDragFeedback keeps the viewer's outline, optionally snapped to the
// rows; with its simple flag it is what many dragged events show.
// PTVLMoveFeedback draws the dragged events themselves in the rows they would
// land in, PTVLInsertFeedback an insert bar in the row under the pointer, and
// PShuffleFeedback the landing marks of shuffle mode.
//
// The move feedback never touches the document: it draws copies of the
// selected events, made on its first computation and never inserted, moves
// them for the computation and puts them back. Moving the real events would
// change what the players read on every pointer move and leave the project
// changed should a restore be missed.

#include "base/containers/cmtorderedarray.h"
#include "gui/editing/gdragfeedback.h"
#include "model/editing/meventsorter.h"
#include "model/tracks/mtrackwalk.h"

#include <vector>

class CmContainer;
class MContext;
class MEvent;
class PTrackView;
class PTrackViewList;

class PTVLDragFeedback : public GDragFeedback
{
public:
    // Bit of the flags: the outline only, for drags of many events.
    static constexpr uint32 kSimpleDrawing = 0x100;

    // With `snapRows` the start and every position keep to row tops.
    PTVLDragFeedback(PTrackViewList* area, UDragPack* pack, bool snapRows);
    ~PTVLDragFeedback() override;
    bool computePosition(UDragPack* pack, const UPoint& global, UPoint& out) override;

    bool snapsToRows() const { return snapRows; }
    PTrackViewList* getArea() const { return area; }

protected:
    PTrackViewList* area;
    bool snapRows;
};

// One dragged event: a copy the record owns, where it was before each
// computation, and the row it comes from.
struct MMoveUndoStruct
{
    MEvent* event = nullptr;
    double start = 0.0;
    int32 value = 0;
    bool hasValue = false;
    PTrackView* trackView = nullptr;
    MContext* context = nullptr;
    int32 row = -1;
    MEventSorter key;

    bool operator<(const MMoveUndoStruct& other) const { return key < other.key; }
    bool operator>(const MMoveUndoStruct& other) const { return other.key < key; }
    bool operator==(const MMoveUndoStruct& other) const { return key == other.key; }
};

class PTVLMoveFeedback : public PTVLDragFeedback
{
public:
    PTVLMoveFeedback(PTrackViewList* area, UDragPack* pack, bool snapRows);
    ~PTVLMoveFeedback() override;
    void draw(UDragPack* pack, URect& rect, bool paint) override;

    // The last computation's offsets: seconds, musical ticks, rows, values.
    double getDeltaSeconds() const { return deltaSeconds; }
    double getDeltaTicks() const { return deltaTicks; }
    int32 getRowOffset() const { return rowOffset; }
    int32 getValueOffset() const { return valueOffset; }
    // Each copy as the last computation placed it, in record order.
    struct Shown
    {
        MEvent* copy;
        double start;
        int32 value;
        int32 row;
        URect rect;
    };
    const std::vector<Shown>& getShown() const { return shown; }
    int32 countRecords() const { return records.count(); }

private:
    void collect();

    CmTOrderedArray<MMoveUndoStruct> records;
    bool collected = false;
    double deltaSeconds = 0.0;
    double deltaTicks = 0.0;
    int32 rowOffset = 0;
    int32 valueOffset = 0;
    std::vector<Shown> shown;
};

class PTVLInsertFeedback : public GDragFeedback
{
public:
    PTVLInsertFeedback(PTrackViewList* area, UDragPack* pack);
    ~PTVLInsertFeedback() override;
    void draw(UDragPack* pack, URect& rect, bool paint) override;

private:
    PTrackViewList* area;
};

class PShuffleFeedback : public GDragFeedback
{
public:
    PShuffleFeedback(PTrackViewList* area, UDragPack* pack);
    ~PShuffleFeedback() override;
    void draw(UDragPack* pack, URect& rect, bool paint) override;

    // The marks of the last computation, the first one first.
    const std::vector<URect>& getMarks() const { return marks; }

private:
    PTrackViewList* area;
    std::vector<URect> marks;
};

// Collects the tracks whose time domain is of one kind (musical or linear):
// other events are skipped, tracks entered (folders hold tracks).
class PTrackTypeCollector : public MTraversalTask
{
public:
    PTrackTypeCollector(CmContainer& result, bool musical) : result(result), musical(musical) {}
    int32 visit(MEvent* event, MContext* context) override;

private:
    CmContainer& result;
    bool musical;
};
