#pragma once
// A small search framework: a finder draws candidates one by one from its
// source (`next`), asks a filter whether each is wanted and keeps the
// accepted ones as its results, in the order found. A matrix definition
// shows the results as rows of a matrix view (row i is result i); the finder
// view (UFinderView) owns that matrix and is the finder's only way to the
// screen.
//
// A search runs on the GUI thread, serving events after each result so that
// Stop can be pressed, or (threaded) on a search thread of its own. Then the
// GUI learns of changes only through posted messages: "MsgUpdateList" to the
// view for the row count, "MsgSetSearchLocation" (text under "Loc") to the
// finder for the location line. The results list is guarded by a lock that
// the search thread holds while it changes the list and the GUI thread while
// it reads it; a row walk holds it from its first row to its last. The stop
// bit and the view pointer are atomic.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "gui/views/umatrixview.h"

#include <atomic>

class CmContainer;
class CmObjectFilter;
class UColumnList;
class UFinder;
class UFinderView;

class UFinder : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UFinder, CmObject)

    static constexpr uint32 kStopRequested = 0x1;
    static constexpr uint32 kThreaded = 0x2;

    UFinder();
    UFinder(const UFinder&) = delete;
    UFinder& operator=(const UFinder&) = delete;
    // Releases every result and every filter; cancels its queued messages.
    ~UFinder() override;
    CmObject* clone() const override { return nullptr; }

    // "MsgSetSearchLocation": the "Loc" text into the view's location line.
    bool notify(FMessage& message) override;

    // Virtual operations after notify, in slot order.
    virtual void start(CmObjectFilter* /*filter*/) {}
    virtual void finish() {}
    // The next candidate, null when the source is exhausted. The candidate
    // may belong to the source.
    virtual CmObject* next() = 0;
    virtual void clearResults();
    // Takes over the caller's reference; null is refused.
    virtual bool addResult(CmObject* object);
    virtual UMatrixDef* createMatrixDef();
    virtual UColumnList* createColumns() { return nullptr; }
    // The text the base definition shows for a result; false for none.
    virtual bool getText(CmObject* /*result*/, Veltraxon::String& /*out*/) { return false; }

    // One search with the filter (null: nothing happens).
    void find(CmObjectFilter* filter);
    // The view's location line shows the text (null: empty).
    void setSearchLocation(const char16* text);
    // The results of the selected rows, in row order, added to the
    // container (which takes references); false when none or without a view.
    bool getSelectedResults(CmContainer& container);
    // The result of the first selected row (the finder's), or null.
    CmObject* getFirstSelectedResult();

    // Results, read under the results lock (row i is result i).
    FLock& getResultsLock() { return resultsLock; }
    int32 countResults();
    // The finder's result (no reference), null outside the results.
    CmObject* getResult(int32 index);
    // Under the results lock held by the caller.
    const CmLinkedList& peekResults() const { return results; }

    // Filters in the order of the filter choice; the finder holds them.
    void addFilter(CmObjectFilter* filter);
    int32 countFilters() const { return filters.count(); }
    CmObjectFilter* getFilter(int32 index) const;

    void setThreaded(bool state);
    bool isThreaded() const { return (flags.load() & kThreaded) != 0; }
    void requestStop() { flags.fetch_or(kStopRequested); }
    bool isStopRequested() const { return (flags.load() & kStopRequested) != 0; }

    // Set and cleared by the view that shows this finder.
    void setView(UFinderView* newView) { view.store(newView); }
    UFinderView* getView() const { return view.load(); }

protected:
    // The row count (and the results) changed: the view hears of it.
    void resultsChanged();

private:
    FLock resultsLock;
    CmLinkedList results;
    CmLinkedList filters;
    std::atomic<uint32> flags{0};
    std::atomic<UFinderView*> view{nullptr};
};

// The results as matrix rows: each cell shows the finder's text for the
// row's result, 3 pixels in. A row walk follows the results list once
// instead of looking each row up from the head.
class UFinderDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(UFinderDef, UMatrixDef)

    explicit UFinderDef(UFinder* finder);
    UFinderDef(const UFinderDef&) = delete;
    UFinderDef& operator=(const UFinderDef&) = delete;
    ~UFinderDef() override;
    CmObject* clone() const override { return nullptr; }

    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    // The finder's text of the row's result, as drawn.
    bool getRowText(int32 row, Veltraxon::String& out) override;
    // A press on a cell: rows below 0 are not handled; with the matrix's
    // drag style a press in column 0 that becomes a drag drags the result.
    bool cellClicked(const URect& rect, int32 column, int32 row, bool byKeyboard) override;
    // The row walk: the results lock is held from begin to end.
    void beginDraw() override;
    void nextDrawRow() override;
    void endDraw() override;

    UFinder* getFinder() const { return finder; }
    // The steps the row walks' iterators have taken.
    int64 getWalkSteps() const { return walkSteps; }

    // The matrix style bit that lets results be dragged out.
    static constexpr uint32 kDragStyle = 1u << 25;
    // Tests decide whether a press becomes a drag (default: the mouse
    // moved with the button down for the drag delay).
    using DragTest = bool (*)();
    static DragTest setDragTest(DragTest test);

protected:
    // The row's result: the walk's current element, else element `row`.
    CmObject* resultOfRow(int32 row);

private:
    // One step of the walk's iterator (counted); null at the end.
    CmObject* stepWalk();

    UFinder* finder;
    CmIterator* rowIterator = nullptr;
    CmObject* walkCurrent = nullptr;
    int32 walkRow = -1;
    int64 walkSteps = 0;
};
