#pragma once
// MEventViewer, the editing view of the event editors: an event time view
// that changes the events it shows. The mouse tools never touch the document
// themselves: a gesture ends in an "Edit" action ("Move", "Duplicate",
// "Size", "Split") carrying its geometry, and the viewer turns it into model
// commands prepared through one MCommandPreparer, executed as one undoable
// step. Keys nudge, step, navigate and glue the same way.
//
// The base class is time-only. A vertical axis (the note rows of a key
// editor, the values of a controller lane) exists only where a subclass
// answers the value hooks (valueAtY, yOfValue, maxValue, contextValueRange);
// every operation that needs a vertical position asks them and falls back to
// time-only behaviour when they answer no.
//
// The operations answer as action interpreters do: 1 (or 2) done, 0 nothing
// done, -1 refused. `checkOnly` is the "CanInterpret" pass.

#include "base/containers/cmtarray.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timeview/mtimeview.h"

class CmContainer;
class GAction;
class GDragFeedback;
class GSelectManipulator;
class GTool;
class MCommandPreparer;
class MDataNode;
class MDistinctMoveCommand;
class MEditCandidateList;
class MEventFilter;
class MMacroCommand;
class MRemoveOverlapsPostCommand;
class MTransferMatrix;
class UDragPack;
class UDrawPort;

class MEventViewer : public MTimeView, public ITimeScaleHook
{
    CM_DECLARE_CLASS_IDENTITY(MEventViewer, MTimeView)

    // Bits of the option word.
    static constexpr uint32 kSkipNextRefresh = 0x2;
    static constexpr uint32 kDistinctMoves = 0x4;
    static constexpr uint32 kVerticalLocked = 0x8;
    static constexpr uint32 kTimeRangeOnly = 0x10;
    static constexpr uint32 kShowEditFeedback = 0x40;
    static constexpr uint32 kNoNavigation = 0x80;
    static constexpr uint32 kValuesTopDown = 0x100;
    static constexpr uint32 kLockCommands = 0x200;
    static constexpr uint32 kNoMoveFeedback = 0x400;
    static constexpr uint32 kNudgeEnabled = 0x800;
    static constexpr uint32 kExtendForward = 0x1000;
    static constexpr uint32 kExtendAnchored = 0x2000;

    // Viewer flag bits of the event viewer, beside the time views'.
    static constexpr uint32 kViewerConstructed = 0x1;
    static constexpr uint32 kDragFromBoundsTop = 0x2;
    static constexpr uint32 kViewerSelectionMade = 0x20;
    static constexpr uint32 kMoveFeedbackDrawing = 0x4000;
    static constexpr uint32 kMoveFeedbackVertical = 0x8000;
    static constexpr uint32 kFeedbackOnCopies = 0x10000;

    // More selected events than this drag with the plain feedback.
    static constexpr int32 kMaxMoveFeedbackEvents = 20;
    // The most pieces one "Equal Parts" split may cut an event into: a
    // one-pixel length at the deepest zoom would give millions.
    static constexpr int32 kMaxEqualParts = 10000;

    // The drag feedbacks the viewer chooses from when a drag enters it.
    enum DragFeedbackKind : int32
    {
        kMoveFeedback,    // its own selected events, drawn where they land
        kShuffleFeedback, // its own events while the snapper shuffles
        kInsertFeedback   // data from elsewhere
    };

    // The overlap post commands of one move or size: one per context, made
    // for the first changed event of the context (neither owned).
    using OverlapPostMap = CmAssociationArray<MEditContext*, MRemoveOverlapsPostCommand*>;

    // No context, the option word 0; neither flags nor focus.
    MEventViewer();
    // An edit unit with the one context (held by the unit).
    MEventViewer(const Veltraxon::Rect& frame, MContext* context);
    // An edit unit with every context of the container, in its order.
    MEventViewer(const Veltraxon::Rect& frame, const CmContainer& contexts);
    MEventViewer(const MEventViewer&) = delete;
    MEventViewer& operator=(const MEventViewer&) = delete;
    ~MEventViewer() override;

    uint32 getOptions() const { return options; }
    bool hasOption(uint32 bit) const { return (options & bit) != 0; }
    void setOption(uint32 bit, bool state) { options = state ? (options | bit) : (options & ~bit); }
    void setVerticalLocked(bool state) { setOption(kVerticalLocked, state); }
    void setDistinctMoves(bool state) { setOption(kDistinctMoves, state); }

    // ----- Replaced operations of the views -----
    // "Interpret" and "CanInterpret" of the edit actions; others go to the
    // time view.
    bool notify(FMessage& message) override;
    using MTimeView::notify;
    // With several contexts the context under the point becomes current
    // before the press is handled.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    // 2 for a foreign drop pasted as one "Insert" step.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    bool removed(UView* parent) override;
    // A range selection for the range tool, else an event selection.
    GSelection* createSelection() override;
    void setTool(GTool* tool) override;
    // The selection's transfer copy, for drags (one reference).
    CmObject* createDragObject(GSelection* selection) override { return createTransferCopy(selection); }
    // The context under a time, whatever the value.
    MContext* getContextAt(double seconds) override;
    void drawGridLayers(UDrawPort& port, const Veltraxon::Rect& rect) override;
    void drawOverlay(UDrawPort& port, const Veltraxon::Rect& rect) override;
    MTimeView* getLinkedView() override { return nullptr; }
    // The editable events a range selection covers, within its rows.
    bool collectObjectsInRange(PRangeSelection& range, CmContainer& out) override;

    // ----- Own virtual operations -----
    // The edit unit's transfer copy of the selection (one reference; null
    // when nothing is copied).
    virtual CmObject* createTransferCopy(GSelection* selection);
    // A vertical drag position snapped to the value rows (drags of the pack).
    virtual void snapY(int32& y, UDragPack* pack);
    // The context under a time and a value (-1: none); `hint` is the
    // context an event comes from; `allContexts` also looks at contexts that
    // are not editable.
    virtual MContext* findContextAt(MContext* hint, double seconds, int32 value, bool allContexts);

    // The value axis; the base has none.
    // The vertical position at a view coordinate.
    virtual bool valueAtY(const int32& y, int32& value);
    // The view coordinate of the top of a value's row.
    virtual void yOfValue(int32 value, int32& y);
    // The largest vertical position; -1 when unbounded.
    virtual int32 maxValue();
    // The values a context covers in a view that stacks contexts.
    virtual bool contextValueRange(MContext* context, int32& low, int32& high);
    // The context of the row at a time; the row's last context when none
    // covers the time.
    virtual MContext* findContextInRow(int32 row, double seconds);
    // The length grid a sized end follows; -1 for none.
    virtual double quantizeLength(double start, double length, int32 value);
    // The step of "Up More"/"Down More" and "Add Up"/"Add Down".
    virtual int32 bigValueStep() { return 10; }
    virtual bool isVerticalLocked(MEvent* event);
    virtual bool isDistinctMove(MEvent* event);

    // The part tabs in the ruler above the viewer.
    virtual void drawScaleHook(UDrawPort& port, UView* scale);
    virtual bool scaleHookSetCursor(UView* scale, const Veltraxon::Point& where);
    virtual bool scaleHookMouseDown(UView* scale, const Veltraxon::Point& where);

    // The time the hover display shows and a lane stroke writes at: 0 for
    // a time not above 0, else the time as this viewer's snapTime snaps it.
    double getHoverTime(double seconds, int32 y, CmObject* manipulator, int32 flags);

    // Selects every event of the editable contexts (all), or none.
    virtual bool selectAll(bool all);
    // Removes the unselected event that starts at `seconds` (local time of
    // the context) where a distinct move lands.
    virtual void removeEventAtDestination(double seconds, MEvent* moved, MContext* context,
                                          MCommandPreparer* preparer, MDistinctMoveCommand* command);
    // Pastes the matrix into the viewer's contexts at the global time and
    // value (-1: none) into the macro; false on a failure.
    bool pasteTransfer(MTransferMatrix* matrix, double seconds, MMacroCommand* macro, int32 vertical,
                       int32 flags, int32 copyMode, double* usedPosition, MContext* target) override;
    // Steps the selected events' values; title null: "Move Vertical".
    virtual void moveSelectionVertically(int32 steps, const char16* title);
    // The event's vertical position moved by steps.
    virtual int32 shiftedValue(MEvent* event, MContext* context, int32 steps);
    // The drag feedback of the kind for the pack; null makes the drag use
    // the plain feedback.
    virtual GDragFeedback* createDragFeedback(DragFeedbackKind kind, UDragPack* pack);

    // ----- Operations of the other viewer files -----
    // Each selected event with its context; true when any was added.
    bool collectSelection(MEditCandidateList& candidates);
    // Adds the event to (or removes it from) an event selection; a range
    // selection grows to include the event's span.
    void selectEvent(MEvent* event, bool select);
    // The x of the current context's origin and end while part borders are
    // shown.
    bool getPartBorders(int32& left, int32& right);
    using MTimeView::getPartBorders;
    // The area a context takes in the view: its value band (or the full
    // height) between its origin and end.
    bool getContextBounds(MContext* context, URect& bounds);
    // The selection's transfer copy onto the clipboard.
    int32 copySelection(GAction* action, bool checkOnly);
    // Limits a range command's events to the rows of the range selection:
    // `filter` (an accessor's or a search's; may be null) becomes the
    // vertical filter, or the macro filter of both. Nothing for a sub-view,
    // without a value axis, or with a negative maxValue while mirroring.
    void installVerticalRangeFilter(MEventFilter*& filter, MContext* context);
    // The two part tabs in a ruler's coordinates; false when none are shown.
    bool computeScaleTabs(UView* scale, URect& leftTab, URect& rightTab);

    // Mouse editing.
    int32 moveOrCopyEvents(GAction* action, bool checkOnly);
    bool makeCopies(bool light, const MEditCandidateList& source, MEditCandidateList& copies);
    int32 moveOrCopyRange(GAction* action);
    int32 sizeEvents(GAction* action, bool checkOnly);
    double sizeDelta(bool start, MEvent* object, MContext* context, MEditCandidateList& events,
                     const URect& newSize, const URect& oldSize, bool normalMode, bool noSnapping);
    bool commonSizeTime(bool start, MEvent* object, MContext* context, MEditCandidateList& events,
                        const URect& newSize, bool normalMode, bool noSnapping, TTime& result);
    double shiftedEdgeTime(bool start, MEvent* event, MContext* context, double delta);
    void applyEdgeTime(bool start, MEvent* event, MContext* context, MCommandPreparer& preparer, double time,
                       bool zeroCrossing, bool normalMode);
    int32 splitEvents(GAction* action, bool checkOnly);
    // The overlap rule after an event moved or sized: the event joins its
    // context's overlap post command when the context removes overlaps.
    void addToOverlapPost(MEvent* event, MContext* context, MCommandPreparer& preparer, OverlapPostMap& map);

    // Keyboard edits.
    int32 nudge(GAction* action, bool checkOnly);
    void navigate(bool forward, bool extend);
    int32 glue(GAction* action, bool checkOnly);
    MEvent* findGlueNeighbour(MEvent* event, MContext* context, const TTime& clickTime);
    int32 pasteAtCursor(GAction* action, bool insertTime, bool checkOnly, bool atOrigin);

    // Paste, repeat and context lookup.
    int32 repeatEvents(GAction* action, bool checkOnly);
    int32 duplicateEvents(GAction* action, bool checkOnly);
    int32 repeatSelection(GAction* action, int32 count, bool lightCopies);
    int32 moveToCursor(GAction* action, bool checkOnly);
    bool pasteTransferAtValue(MTransferMatrix* matrix, double seconds, MMacroCommand* macro, int32 value,
                              int32 flags, int32 mode, double* pastedAt);
    // The event of the context that starts at `seconds` (local), within 1e-5.
    bool findEventStartingAt(MContext* context, double seconds, MEvent*& found);

    // ----- The commands (meventviewer_commands*.cpp) -----
    // Root notices with a changed context node revalidate the selection
    // (once skipped with kSkipNextRefresh); a change of the current context
    // revalidates an event selection.
    void update(CmObject* sender, int32 message) override;
    // The cycle range, within the editor's range: its events (or the range
    // itself) become the selection.
    int32 selectInLoop(bool checkOnly);
    // Whether some context has an event (selectionOnly false), or some
    // selected element, passing the filter when given.
    bool selectionContains(bool selectionOnly, MEventFilter* filter);
    int32 selectEqualVertical(bool checkOnly);
    int32 copyEvents(GAction* action, bool checkOnly);
    using MEditUnit::copyEvents;
    int32 deleteEvents(GAction* action, bool checkOnly);
    int32 cutEvents(GAction* action, bool checkOnly);
    // Only in sorted views; "To Front" / "Move to Back".
    int32 arrangeLayer(GAction* action, bool toFront, bool checkOnly);
    int32 splitAtCursor(GAction* action, bool checkOnly);
    int32 splitLoop(GAction* action, bool checkOnly);
    // The edits of a range selection, each one step through the contexts'
    // edit methods within the range's rows.
    int32 deleteRange(GAction* action, bool checkOnly);
    int32 cutRange(GAction* action, bool checkOnly);
    int32 cropRange(GAction* action, bool checkOnly);
    int32 insertSilence(GAction* action, bool checkOnly);
    int32 deleteTime(GAction* action, bool checkOnly);
    int32 cutTime(GAction* action, bool checkOnly);
    int32 splitRange(GAction* action, bool checkOnly);
    // The spans outside the current part, and the other parts of its track.
    void drawBackgroundHook(UDrawPort& port, const Veltraxon::Rect& rect) override;
    void drawPartRanges(UDrawPort& port, const URect& updateRect);
    // Dropped data the first context takes; the point is not used.
    bool acceptsObject(const Veltraxon::Point& where, CmObject* object) override;
    bool canAccept(const Veltraxon::Point& where, CmObject* data);

    // ----- ITimeScaleHook -----
    void draw(UDrawPort& port, PTimeScaleView& view) override { drawScaleHook(port, &view); }
    bool getColour(UColor&, int32) override { return false; }
    bool onMouseMove(PTimeScaleView& view, const Veltraxon::Point& where) override
    {
        return scaleHookSetCursor(&view, where);
    }
    bool onMouseDown(PTimeScaleView& view, const Veltraxon::Point& where) override
    {
        return scaleHookMouseDown(&view, where);
    }
    void attach(PTimeScaleView&) override {}
    void detach(PTimeScaleView&) override {}
    using MTimeView::draw;
    using MTimeView::onMouseMove;

private:
    // What interpretAction answers for an action the viewer leaves to the
    // time view.
    static constexpr int32 kNotHandled = -1000;
    // The menu and key commands of the viewer's own files; `message` is the
    // "Interpret" or "CanInterpret" that carries the action.
    int32 interpretAction(FMessage& message, GAction* action, bool checkOnly);
    int32 interpretEdit(GAction* action, bool checkOnly);
    int32 interpretNavigate(GAction* action, bool checkOnly);
    int32 interpretColor(FMessage& message, GAction* action, bool checkOnly);
    // A range command through every editable context's edit methods.
    enum class RangeEdit : int32;
    int32 editRange(RangeEdit edit, bool checkOnly);
    // "Split At Cursor" and "Split Loop": the selected events first, all
    // events when that prepares nothing.
    int32 splitAt(double start, double length, const char16* title, bool checkOnly);

    uint32 options = 0;
    // Set while a colour setup change goes up to the window's controller.
    bool forwardingColorSetup = false;
};
