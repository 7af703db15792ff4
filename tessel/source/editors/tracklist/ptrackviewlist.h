#pragma once
// PTrackViewList, the event area of one track list: one event time view over
// all rows of the list. It holds one track view per list entry that has one,
// stacks them top to bottom in the list's order at the list's row heights,
// and keeps them in step when tracks are added, removed, reordered, resized
// or rebuilt. It routes mouse and drag events to the track view under the
// pointer and answers the editing layer's questions (which object lies
// where, rectangles, selection bounds and time range, the context of an
// event, snapping) by asking its track views and translating between their
// coordinates and its own.
//
// Rows: the n-th entry with a track view is row n and the n-th child view;
// entries without a view take no row. The vertical layout is the list's
// height scale, shared with the header column.
//
// The header column beside it is PTrackControlList and its zoom-preset button
// PTrackControlMemory (editors/tracklist).

#include "editors/timeview/mtimeview.h"
#include "transport/transport/tgtransport.h"

#include <string>
#include <vector>

class CmContainer;
class FMessage;
class MContext;
class MContextCandidateList;
class GAction;
class MEvent;
class MCommandPreparer;
class MMacroCommand;
class MRemoveOverlapsPostCommand;
class MRoot;
class MTransferMatrix;
class MTrackEvent;
class PTrackList;
class PRangeSelection;
class PTrackListEntry;
class PTrackSelectionSynchronizer;
class PTrackView;
class UScale;
class TTimeValue;
class UValue;
class MEditContext;
class FNPath;
class UDragPack;

class PTrackViewList : public MTimeView, public IRecord
{
    CM_DECLARE_CLASS_IDENTITY(PTrackViewList, MTimeView)

    // listFlags: another editor's selection change concerned one of the
    // track views; the next broadcast clears it instead of echoing it.
    static constexpr uint16 kContextListChanged = 0x1;

    // Shows `list` (held, followed); creates no track view before the list's
    // first change notice. A null list shows nothing.
    PTrackViewList(const Veltraxon::Rect& frame, PTrackList* list);
    PTrackViewList(const PTrackViewList&) = delete;
    PTrackViewList& operator=(const PTrackViewList&) = delete;
    ~PTrackViewList() override;
    CmObject* clone() const override { return nullptr; }

    PTrackList* getTrackList() const { return trackList; }
    int32 getTrackListNumber() const;
    bool hasDataScale() const { return false; }
    UValue* getDataZoomValue() const { return nullptr; }

    // ----- Rows and track views -----
    int32 getEntryCount() const;
    // The track view of the row-th entry; null out of range or without view.
    PTrackView* getTrackViewAt(int32 row) const;
    // The child view of the row at the point's y, with its row and track
    // view when asked; null without children.
    UView* hitTrackView(const Veltraxon::Point& point, PTrackView** trackView = nullptr,
                        int32* row = nullptr) const;
    // The track of the view's current context; null without one.
    MTrackEvent* getTrackOf(PTrackView* trackView) const;
    // The context of the event, its track and the row of that track's view.
    bool findTrackViewOfEvent(MEvent* event, MTrackEvent** track, int32* row, MContext** context) const;
    PTrackView* getTrackViewOfEvent(MEvent* event, MContext** context = nullptr, int32* row = nullptr) const;
    PTrackView* getTrackViewOfTrack(MTrackEvent* track) const;
    // The entry index (counting every entry) of the view; -1 if none.
    int32 getRowOfTrackView(PTrackView* trackView) const;
    // The child that shows the track view (itself, or the overlay holding it)
    // and its frame in the area; null and empty when it is not shown here.
    UView* getRowView(PTrackView* trackView) const;
    URect getRowFrame(PTrackView* trackView) const;
    MTrackEvent* getTrackAt(const Veltraxon::Point& point) const;
    // (0, top of row, width, top of next row); false when the track has no row.
    bool getTrackRect(MTrackEvent* track, URect& rect) const;
    // Moves y to the top of the lane under it; false without lanes there.
    bool snapToLane(int32& y) const;
    // Every event of every context of every track view, each data node once.
    bool forEachEvent(EventVisitor visitor, void* data) const override;

    // ----- Keeping the track views in step with the list -----
    void createTrackView(PTrackListEntry* entry);
    void insertEntry(PTrackListEntry* entry, int32 index);
    void removeTrackView(PTrackListEntry* entry);
    void removeEntry(PTrackListEntry* entry);
    // The last row's bottom, one empty default row more below the main
    // list's last track, at least the enclosing scroll view's height.
    int32 getContentHeight() const;
    void fitHeight();

    // Deselects the list first when index is -1 or exclusive; selects the
    // index-th entry when index >= 0.
    static void selectTrackEntry(PTrackList* list, int32 index, bool exclusive);
    // Whether the object is of the class the descriptor names (or one the
    // class registry says accepts it).
    static bool matchesClass(CmObject* object, CmObject* descriptor);
    // The commands of the event area's table, made known to the command
    // manager without keys (those the project window binds keep theirs), so
    // that the user can give them keys; once, from the start-up.
    static void registerCommands();

    // ----- State the selection and command parts share -----
    int32 getExtendDirection() const { return extendDirection; }
    void setExtendDirection(int32 direction) { extendDirection = direction; }
    uint16 getListFlags() const { return listFlags; }
    void setListFlags(uint16 flags) { listFlags = flags; }
    PTrackSelectionSynchronizer* getSynchronizer() const { return synchronizer; }
    int32 getDragRow() const { return dragRow; }
    // The locator span in pixels, to one past the right locator; empty when
    // the left locator lies right of the right one.
    int32 getLocatorSpanLeft() const { return locatorSpanLeft; }
    int32 getLocatorSpanRight() const { return locatorSpanRight; }
    UScale* getContentZoomScale() const { return contentZoom; }

    // ----- Moving and duplicating events across rows (ptrackviewlist_moves.cpp) -----
    // "Move", and "Duplicate" with a "Destination": the selected events go by
    // the drag's time, row and lane offsets into the tracks that many rows
    // further down (copies of their tracks past the last row), copied for a
    // duplicate; one step "Move Events" or "Duplicate". 1 committed; -1
    // always when asking, and without selection, rows or anything to do.
    int32 moveOrDuplicateEvents(GAction* action, bool canInterpret);
    // A new edit context over the track, seen from the list's root.
    MEditContext* createEditContext(MTrackEvent* track);
    // The event's start and snap offset in seconds; false for a range
    // selection or an object that is no event with a context.
    bool getEventTimes(CmObject* object, double& start, double& snapOffset);
    // The row of the value scale at y, counted on past the last row.
    int32 rowIndexAt(int32 y) const;

    // ----- Placing transfers on the rows (ptrackviewlist_transfer.cpp) -----
    // Bits of the flags of `pasteTransfer` here (the edit unit's first bits
    // mean the same).
    static constexpr int32 kTransferInsertTime = 0x1;
    static constexpr int32 kTransferSnapOffset = 0x2;
    static constexpr int32 kTransferKeepAsIs = 0x4;
    static constexpr int32 kTransferOneTrack = 0x8;
    static constexpr int32 kTransferSelect = 0x10;
    static constexpr int32 kTransferShuffle = 0x40;
    static constexpr int32 kTransferNoOverlapCleanUp = 0x80;
    static constexpr int32 kTransferNoAutomation = 0x100;
    static constexpr int32 kTransferByName = 0x200;
    static constexpr int32 kTransferRepeat = 0x400;
    // Places the matrix with its start at `seconds` and its first row at
    // `vertical` (row 0 when negative): plain objects row by row (or all on
    // one row), transfer tracks on the rows their own row index names, on a
    // track found by name, or on new tracks; every command goes into
    // `macro`, nothing is executed. `copyMode` goes to the tracks' edit
    // methods; `usedPosition` gets the time of the last plain object placed
    // (`seconds` without one). False when the media cannot be taken over or
    // an object cannot be made insertable.
    bool pasteTransfer(MTransferMatrix* matrix, double seconds, MMacroCommand* macro, int32 vertical,
                       int32 flags, int32 copyMode, double* usedPosition, MContext* target) override;
    // The transfer of the selection, the caller's: a range selection's
    // cut of every covered row, else the selected events; null for nothing.
    virtual MTransferMatrix* createTransfer(GSelection* selection);
    // The selected events, one transfer track per row and context, starts
    // relative to the earliest; `copyMode` for the event copying (0 real,
    // 1 shared, 2 shared where already shared), `withTemplates` a track
    // copy in each. Null without rows or selected events.
    MTransferMatrix* createTransferFromObjects(GSelection* selection, int32 copyMode, bool withTemplates);
    // What every row the range covers holds in its span (`copyMode` 1 for
    // a move); null without range, rows, length or anything found.
    virtual MTransferMatrix* createTransferFromRange(GSelection* selection, int32 copyMode,
                                                     bool withTemplates);

    // ----- Clipboard (ptrackviewlist_clipboard.cpp) -----
    // "Copy" of selected events: the clipboard emptied, then given their
    // transfer (real copies, with templates). -1 without selection.
    int32 copyObjects(bool canInterpret);
    // "Cut": the copy, then the delete of the selected events.
    int32 cutObjects(GAction* action, bool canInterpret);
    // The paste family: the clipboard's objects at the range start (or the
    // cursor; at origin each at its own start), from the first selected
    // row, with `pasteTime` making room, `byName` onto namesake tracks; one
    // step "Paste". 1 done or possible, -1 nothing to paste or refused.
    int32 paste(bool pasteTime, bool canInterpret, bool atOrigin, bool byName);

    // ----- Insert, drop and range cuts (ptrackviewlist_insert.cpp) -----
    // "Cut" / "Cut Time" of a range: its transfer to the clipboard, then the
    // range deleted (or its time removed); the delete's answer.
    int32 cutRange(bool canInterpret);
    int32 cutTime(bool canInterpret);
    int32 cutRangeThen(bool closeGap, bool canInterpret);
    // "Insert" of the command's "Transfer": on the first selected row
    // ("SelectedTrack"), after the last row ("NewTracks"), or all on
    // "DestTrack"; at "Time", else the range start or the cursor; one step
    // "Insert". 1 done (always when asking), 0 nothing given or placed, -1
    // the one-track question unanswered.
    int32 insertTransfer(GAction* action, bool canInterpret, bool insertTime);
    // 1 "One track", 2 "Different tracks", 0 no answer.
    static int32 askOneTrack();
    // Empties a non-empty object selection quietly; false for a range or none.
    bool clearObjectSelection();
    // The marked row sees the drop first; a standard MIDI file is imported
    // at the snapped time under the pointer; Shift applies one object to the
    // event under it; else the pack's transfer (or its objects) is placed as
    // one step "Drop into project". 2 dropped, 0 not.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    // Standard MIDI files, transfers, and objects a row or the track factory takes.
    bool acceptsObject(const Veltraxon::Point& where, CmObject* object) override;
    double dropTimeAt(const Veltraxon::Point& where);
    int32 importMidiFile(FNPath* path, const Veltraxon::Point& where);
    // The object when it is a file of the standard MIDI file type, and the
    // first such item of a pack (null for none or no pack).
    static FNPath* asMidiFile(CmObject* object);
    static FNPath* firstMidiFile(UDragPack* pack);

    // ----- Range deletes, time edits, splits and colour (ptrackviewlist_rangeedits.cpp) -----
    // Each answers 1 done or possible, -1 not possible; `canInterpret` only
    // answers. "Delete" of a range, "Delete Time", "Insert Silence", "Split"
    // (with "Objects" and "Point"), "Split Range", "Split Loop", "Split At
    // Cursor", and "Color"/"Apply" of the project's palette; else
    // kEventCommandNotHandled.
    int32 interpretRangeEditCommand(GAction* action, bool canInterpret);
    // The range's rows' unlocked tracks' container contexts, once each.
    std::vector<MContext*> collectRangeContexts(PRangeSelection* range);
    // Removes what the range covers; the range collapses to its start in the step.
    int32 deleteRange(bool canInterpret);
    // The range's span (the locators for an event selection) removed and the
    // gap closed, or opened as silence; over every track, global ones too,
    // for an event selection, a full-height range or more rows than shown.
    int32 deleteTime(bool canInterpret);
    int32 insertSilence(bool canInterpret);
    int32 editTime(bool remove, bool canInterpret);
    // Splits at start and end: on the range's rows, else on every track; the
    // selected events first, all of them when none was split.
    int32 splitBetween(double start, double end, PRangeSelection* range, bool canInterpret,
                       const char16* title, bool selectedFirst);
    int32 splitRange(bool canInterpret);
    int32 splitLoop(bool canInterpret);
    // The cursor, snapped to the grid only while the transport plays.
    int32 splitAtCursor(bool canInterpret);
    // The "Objects" (with their groups) at "Point"; "Equal Parts" cuts each
    // into parts of the first piece's length. -1 when only asked.
    int32 splitObjects(GAction* action, bool canInterpret);
    // "ColorIndex" on the selected events, else on the selected tracks.
    int32 applyColor(GAction* action);
    void collapseRangeInStep(MCommandPreparer& preparer, PRangeSelection* range, double start);
    void finishCollapse(PRangeSelection* range, double start);

    // ----- Duplicate, repeat and fill (ptrackviewlist_repeat.cpp) -----
    // "Duplicate" without "Destination", "Repeat" (of a range or of objects)
    // and "Fill Loop"; else kEventCommandNotHandled. 1 done or possible, -1
    // not possible or cancelled, 0 nothing to place.
    int32 interpretRepeatCommand(GAction* action, bool canInterpret);
    // "Move" (or "Duplicate") of a range from "Origin" to "Destination": the
    // source rows cleared for a move, the destination's overlaps removed,
    // the copy placed and the range moved along; "Move Range" or
    // "Duplicate Range". -1 when asked and without points or range.
    int32 moveRange(GAction* action, bool canInterpret);
    int32 duplicateRange(bool canInterpret);
    // The count asked in "Repeat Range" / "Count", 1 to 100.
    int32 repeatRange(bool canInterpret);
    int32 duplicateObjects(bool canInterpret);
    // "RepeatCount" >= 1 (with "SharedCopies") is remembered; else the
    // repeat dialog opens over what was remembered.
    int32 repeatObjects(GAction* action, bool canInterpret);
    // Copies from the left locator on up to the right one; the last ends there.
    int32 fillLoop(bool canInterpret);
    // Places the matrix `count` times after itself as one step under `name`;
    // a musical-only transfer steps by whole sixteenths (at least one). 1
    // when something was placed, else 0.
    int32 repeatTransfer(MTransferMatrix* matrix, int32 count, int32 flags, int32 sharing, bool clearFirst,
                         const char16* name);
    // The overlap clean-up of the range's rows moved by the offsets (count
    // copies long); null without a real range.
    MMacroCommand* clearDestination(double timeOffset, int32 rowOffset, int32 count);
    void clearSelectionForCopies(GSelection* selection);
    static void resetRepeatMemory();
    static int32 getRepeatCountMemory();
    static bool getSharedCopiesMemory();

    // ----- Nudging and vertical moves (ptrackviewlist_nudge.cpp) -----
    // "Nudge" Left/Right (move), Start/End Left/Right (size), Up/Down (lanes)
    // and "Edit" "Snap Events" of the selected events, by the time scale's
    // step ("Repeat" times); one step "Nudge". 1 done (always when asking),
    // -1 without rows or selection, a zero step, or nothing left of time 0.
    int32 nudgeEvents(GAction* action, bool canInterpret);
    // The selected events one lane down or up; positions below 0 are skipped.
    int32 moveEventsVertically(GAction* action, bool down, bool more, const char16* title, bool canInterpret);
    // "Navigate": Left/Right/Up/Down to the neighbouring event (the "Add"
    // variants extend or shrink the selection), Top/Bottom and range or
    // tracks-only navigation from track to track. 1 done, -1 unknown name
    // or without selection or rows.
    int32 navigate(GAction* action, bool canInterpret);
    // The row's track becomes selected, alone unless `extend`.
    void selectTrackOfRow(PTrackView* view, bool extend);

    // ----- Grouping and cropping (ptrackviewlist_grouping.cpp) -----
    // "Group": the selected ungrouped events of unlocked rows become one
    // group ("Create Group"); "Ungroup": every group whose first member is
    // selected goes ("Remove Group"). Asking: -1 below two selected events
    // or with nothing to (un)group.
    int32 groupEvents(GAction* action, bool group, bool canInterpret);
    // "Crop Range": every unlocked row of a real range keeps only what lies
    // inside it; "Crop Range". -1 without rows or a range with a length.
    int32 cropRange(GAction* action, bool canInterpret);
    // "Move to Front"/"Move to Back" of the selected events of each context
    // (one of equal spans), by priority; after Move to Back the events now
    // playing in their place are selected. "To Front" / "Move to Back".
    int32 changeEventPriority(GAction* action, bool toFront, bool canInterpret);
    // "Locators to Selection": the time view's answer when it set them;
    // else the locators span the part in the in-place editor of the first
    // selected track that shows one. -1 without such an editor.
    int32 locatorsToSelection(FMessage& message, bool canInterpret);

    // ----- Finding objects (ptrackviewlist_find.cpp) -----
    // "Select Objects": the events of the rows that are, hold or contain one
    // of the objects become the selection, scrolled into view when outside
    // it; with no event found, a listed track becomes the only selected
    // track. An empty list empties the selection.
    void findObjects(CmContainer* objects);

    // ----- Messages and the command dispatch (ptrackviewlist_messages.cpp) -----
    // The area's messages in their order; the rest goes to the time view.
    bool handleMessage(FMessage& message);
    // "Interpret" / "CanInterpret": the area's own command operations, the
    // track list's header commands, the time view, and what none of them
    // takes goes to the rows (`dispatchToRows`). 1, -1, 0 or 2.
    int32 dispatchCommand(FMessage& message, GAction* action, bool canInterpret);
    // Offers the command to the rows (those of a range only), a track class
    // that answered 5 once; rows answering 2 with something recorded leave
    // one undo step titled by the command's name. Then the edit interpreters
    // and the selected tracks' header controls.
    int32 dispatchToRows(FMessage& message, GAction* action, bool canInterpret);
    // "Activate Next/Previous Part": to the first selected row with two or
    // more contexts; -1 without one.
    int32 activatePart(FMessage& message, bool canInterpret);
    // "Play Selection Range" on a range without length: stops a playing
    // transport, else locates to the range and starts; kEventCommandNotHandled
    // for any other command or selection.
    int32 playSelectionPosition(GAction* action, bool canInterpret);
    // The time view's answer to the message.
    int32 askBase(FMessage& message);
    // The transport's locators followed once; "Project Deactivate" lets them go.
    void followLocators(bool follow);
    bool followsLocators() const { return leftLocator && rightLocator; }
    // The list's project: the area holds no context of its own, and the
    // edit unit's operations (mute, colour) record in its history.
    MRoot* getFirstRoot() const override;

    // ----- The events under a column and the info line (ptrackviewlist_autoselect.cpp) -----
    // The topmost event under the column x of each row whose track is
    // selected, with its group, becomes the selection (nothing when it is
    // already); the time view calls it to select under the cursor.
    void selectObjectsAt(int32 x) override;
    // The time edit controller's info line, when shown, shows the range
    // selection, or the event selection with this area for its contexts.
    void showSelectionInInfoLine(GSelection* selection);

    // ----- Scrolling after placing or moving events (ptrackviewlist_scroll.cpp) -----
    // Horizontally so that the pixel 20 past the time is in view.
    void scrollPastTime(double seconds);
    // After a nudge while the transport stands: the selection into view, or,
    // when it is wider than the view, the view moved by the step (in the
    // step's domain).
    void scrollAfterNudge(const TTime& step);

    // ----- Drag feedback, drag acceptance and the background
    //       (ptrackviewlist_feedback.cpp, ptrackviewlist_acceptance.cpp) -----
    // Above this many dragged events the feedback is the outline only.
    static constexpr int32 kMaxMoveFeedbackEvents = 20;
    // The top of a row, counted on past the last one at the default height.
    int32 getRowTopAt(int32 row) const;
    // Rows between the pack's start and y, never taking `topRow` above row 0.
    int32 dragRowOffset(UDragPack* pack, int32 y, int32 topRow) const;
    // A standard MIDI file from elsewhere is taken without feedback, a drag a
    // row takes itself is not taken; else an insert bar, the moved events,
    // the shuffle marks or, for many events, the outline.
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    // Own drags: every dragged event fits the row it lands in, or the
    // project can make a track for it; other drags as the viewer answers.
    bool checkDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    // A transfer fits when a transfer track's destination row takes it or
    // one of its events; a missing or locked destination refuses.
    bool acceptsTransfer(const Veltraxon::Point& where, CmObject* object);
    // The locator span's shade, then the row separators when they are on.
    void drawCycleShade(UDrawPort& port, const Veltraxon::Rect& rect);
    // The separators between rows, off until an arrangement switches them on.
    static void setSeparatorLinesOn(bool state);
    static bool areSeparatorLinesOn();

    // ----- IRecord: nothing to do on punches -----
    void punchIn(double) override {}
    void punchOut(double) override {}

    // ----- Replaced operations of the bases -----
    void update(CmObject* sender, int32 code) override;
    // The area itself over its whole frame: the window's pointer tracking
    // then reaches the rows through the area's own routing.
    UView* findViewAt(const Veltraxon::Point& where, bool deep) override;
    // "Interpret" of "Edit"/"Insert" is noted in the command log before it is
    // handled; then every message goes to handleMessage.
    bool notify(FMessage& message) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    void onIdle(int64 now) override;
    bool onDragLeave(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    void selectionWillChange(GSelection* selection) override;
    void selectionChanged(GSelection* selection) override;
    bool manipulationFinished(GManipulator* manipulator) override;
    bool getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool getObjectRect(CmObject* object, URect& rect) override;
    bool getSelectionRect(GSelection* selection, URect& rect) override;
    bool setTimeScale(PTimeScale* scale) override;
    MContext* contextOfEvent(MEvent* event) const override;
    void drawBackground(UDrawPort& port, const Veltraxon::Rect& rect) override;
    using MTimeView::drawBackground;
    void drawBackgroundHook(UDrawPort& port, const Veltraxon::Rect& rect) override;
    bool drawGrid(UDrawPort& port, const Veltraxon::Rect& rect) override;
    void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect) override;
    double getContentZoom() override;
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
    bool findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context) override;
    bool getSelectionRange(GSelection* selection, double& start, double& end) override;
    bool getEventsTimeRange(TTime& start, TTime& end) override;
    bool findNearestSnapTime(double& result, double seconds, bool skipSelected) override;
    // Every track of the document whose class is `type`, inside folders too.
    bool collectTracksOfType(const char* type, CmContainer& container) override;
    // A range selection here counts its rows in the list's tracks.
    UScale* getRangeRowScale() const override { return getValueScale(); }

    // ----- Event selection and the track selection that follows it
    //       (ptrackviewlist_selection.cpp) -----
    // A range selection for a range tool, else a PTrackListSelection.
    GSelection* createSelection() override;
    // A notice of the area's selection, or of the list's root, reaches the
    // synchronizer (made on first use) while "Track Follows Event Selection"
    // is on; a root's not during a live manipulation. update calls it.
    void followSelectionNotice(CmObject* sender, int32 code);
    // The destructor lets the synchronizer go.
    void releaseSynchronizer();
    // Notifications on again: the event selection's views draw it again, a
    // range selection is marked dirty. Ends moves, duplicates and repeats.
    void selectionFinished();
    // Another editor's "Selection Changed" listed these contexts: one owned
    // as a track view's context is redrawn and recounted here.
    void contextListChanged(const CmContainer& contexts);
    // "Select Equal Vertical": the first selected event and every later one
    // of its node are selected. 1 done (and always when `canInterpret`), -1
    // without selection, context or accessor.
    int32 selectEqualVertical(bool canInterpret);
    // ----- Selection commands (ptrackviewlist_selectcommands.cpp) -----
    // Each answers 1 done (or available), -1 not available. Events are
    // reached through every row's edit unit, a shared node once.
    int32 interpretSelectionCommand(GAction* action, bool canInterpret);
    // "Select All" (`select`) and "Select None".
    int32 selectAll(bool select, bool canInterpret);
    int32 invertSelection(bool canInterpret);
    // The transport's locators; -1 unless the left one is before the right.
    int32 selectInLoop(bool canInterpret);
    // Events inside (from, to), touching neither end within 1e-6 s.
    int32 selectInRange(double from, double to, bool canInterpret);
    // From the time editor's cursor line to the end, or from the start to
    // it; -1 under another controller.
    int32 selectFromCursor(bool toEnd, bool canInterpret);
    // The events of the rows of the selected tracks, or of the row of the
    // action's "TrackListEntry" alone; a range spans them over their rows.
    int32 selectAllOnTracks(GAction* action, bool canInterpret);
    // Posts "Selection Changed" to the desktop for later delivery, unless
    // the change was taken over from another editor; only for an area of a
    // project inside a window. The area's selection notice calls it.
    void broadcastSelectionChanged();
    // The class-wide flag the drawing reads: the scheme colours were
    // reloaded. It starts set.
    static void markColorsChanged();
    static bool haveColorsChanged();
    static void clearColorsChanged();

    // ----- Event commands (ptrackviewlist_commands.cpp) -----
    // Each answers 1 done or possible, 0 nothing to do, -1 not possible;
    // `canInterpret` only answers and changes nothing.
    static constexpr int32 kEventCommandNotHandled = -2;
    // The "Edit" and "Nudge" actions of the handlers below; not handled:
    // kEventCommandNotHandled.
    int32 interpretEventCommand(GAction* action, bool canInterpret);
    // "Move to Cursor": the earliest event's snap point on the cursor, the
    // others at their distance from it; "Move Events".
    int32 moveEventsToCursor(bool canInterpret);
    // "Delete": the erase tool's "Object" or the selected events; from the
    // keyboard the next event that stays is selected then. "Delete".
    int32 deleteEvents(GAction* action, bool canInterpret);
    // "Delete Later": the events of the row at "Where" that start at or after
    // its time. "Delete".
    int32 deleteEventsAfter(GAction* action, bool canInterpret);
    // "Copy" of a range, and "Global Copy" of the locator span, to the
    // clipboard; equal locators are refused.
    int32 copyRangeToClipboard(bool canInterpret);
    int32 copyLocatorRange(bool canInterpret);
    // The copy of the range selection (its rows and span); null for an
    // empty one (the clipboard then keeps its content).
    MTransferMatrix* copyRange();
    // "Nudge" "Left"/"Right" of a range to the previous or next event boundary
    // of its first row; the redrawn area is kept for the tests.
    int32 nudgeRangeToEvent(bool right, bool canInterpret);
    const URect& getLastNudgeRedraw() const { return lastNudgeRedraw; }
    // 11 earlier, 13 later in the event's node, 12 and 14 the nearest in the
    // row above or below; null when there is none.
    MEvent* findNeighbourEvent(MEvent* event, int32 direction);
    // "To Real Copy": every selected shared copy gets content of its own.
    // "Convert to Real Copies".
    int32 convertToRealCopies(bool canInterpret);
    // "Glue" of the clicked "Object" at "Point": with "Glue All" to every
    // later event of its node, with "Glue Selected" the selected events of
    // each track (per lane where lanes show), else to its following event
    // (and each other member of its shared-copy group to its own). "Glue".
    int32 glueEvents(GAction* action, bool canInterpret);
    // The event that glue joins to `event`, searched from `time`: the first
    // that starts at or after its end, else the nearest start (or end) at or
    // after the time; skips locked events and, with lanes, other lanes.
    MEvent* findFollowingEvent(PTrackView* view, MContext* context, MEvent* event, double time, bool lanes);
    bool prepareGlue(MCommandPreparer& preparer, MContext* context, std::vector<MEvent*> events);
    // The automation of the context's track between start and end follows
    // the events by offset.
    void prepareAutomationMove(MCommandPreparer& preparer, MContext* context, double start, double end,
                               double offset);
    // The time edit controller's cursor, else the transport's, in seconds.
    double getCommandCursor();
    int32 getSnapMode();
    // The track view whose frame holds y, among the area's children.
    PTrackView* trackViewAtY(int32 y);

    // ----- Sizing events (ptrackviewlist_sizing.cpp), and the selection display -----
    // The viewer flag that says the selection display must be rebuilt (the
    // bit a track view marks its area with); set by list, root and selection
    // changes, not during a live manipulation.
    static constexpr uint32 kSelectionDisplayDirty = 0x100;
    // The size flags handed to the edit methods with every sized event (the
    // modes of MEditMethods::setEventTime, and Shift).
    static constexpr int32 kSizeEnd = 0x1;        // the end (else the start)
    static constexpr int32 kSizeNormal = 0x2;     // normal sizing mode
    static constexpr int32 kSizeStretch = 0x4;    // time-stretch mode
    static constexpr int32 kSizeSingleSnap = 0x8; // one event in one context snaps by itself
    static constexpr int32 kSizeShift = 0x10;     // Shift held: overlaps stay
    // "Size": the grabbed "Object"'s edge moved from "OldSize" to "NewSize"
    // (area coordinates), and the same offset for every event sized with it
    // ("SizeSelection", "Additional Objects"), or with "Common Position" one
    // time for all; "Size Events". -1 can-interpret, no track, locked track;
    // 0 nothing to change.
    int32 sizeEvents(GAction* action, bool canInterpret);
    // The sized events of every unlocked row, grouped by context.
    void collectSizedEvents(MContextCandidateList& candidates, MEvent* object, bool sizeSelection,
                            CmContainer* additional);
    // Seconds the edge moves: the pixels dragged, snapped, then limited so
    // every candidate stays within the limits it reports.
    double computeSizeOffset(bool startSide, MEvent* object, MContext* context,
                             MContextCandidateList& candidates, const URect& newSize, const URect& oldSize,
                             bool normalMode, bool noSnap);
    // The one time of every candidate's edge, inside all their limits; false
    // when the limits do not overlap.
    bool computeCommonSizeTime(bool startSide, MEvent* object, MContextCandidateList& candidates,
                               const URect& newSize, bool normalMode, bool noSnap, double& time);
    void snapSizedEdge(bool startSide, TTime& time, MEvent* object, const URect& newSize);
    // The event joins its context's overlap clean-up after the edit; `post`
    // carries the clean-up along a run of events of one context (null: made
    // here). Nothing for events that keep their overlaps or containers whose
    // edits do not remove them.
    static void joinPostEdit(MCommandPreparer& preparer, MContext* context, MEvent* event,
                             MRemoveOverlapsPostCommand*& post);

    // ----- Snapping across rows, the tool, the drag label and the tempo
    //       track (ptrackviewlist_snap.cpp) -----
    // While the snapper shuffles, a drag of selected events snaps among the
    // events of the row under y (groupSnapTime); else the time view's.
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;
    // False unless the drag pack's selected events of the row where the drag
    // started may land in the row under y (rows of one time domain).
    bool groupSnapTime(TTime& time, int32 y, CmObject* object);
    void setTool(GTool* tool) override;
    // The time view's label, then " / " and the lane under the pointer of a
    // row that shows lanes.
    bool getDropLabel(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::String& text) override;
    // The root's tempo track is followed (not held): its changes redraw the
    // rows with musical content.
    void followTempoTrack(MEvent* tempo);
    void tempoTrackChanged();
    MEvent* getFollowedTempoTrack() const { return followedTempo; }

private:
    MEvent* followedTempo = nullptr;

public:
    // The edit commands the area has heard ("Edit/Select None", "Edit/Insert"), before its own handling.
    struct Command
    {
        std::string name;          // "Edit/Select None"
        int32 transferObjects = 0; // the objects of an insert's matrix
        bool selectedTrack = false;
    };
    const std::vector<Command>& getCommands() const { return commands; }

private:
    void trackListChanged();
    void layoutRows();
    void updateLocatorSpan();
    void clearHover();
    void forwardSelectionNotice(GSelection* selection, bool before);
    int32 rowOfEntry(PTrackListEntry* entry) const;
    int32 entryIndexOfRow(int32 row) const;
    bool rowAt(int32 y, int32& row) const;
    int32 rowTop(int32 row) const;

    PTrackList* trackList = nullptr;
    MRoot* followedRoot = nullptr;         // not held
    std::vector<PTrackListEntry*> entries; // each holds one reference
    TTimeValue* leftLocator = nullptr;
    TTimeValue* rightLocator = nullptr;
    int32 locatorSpanLeft = 0;
    int32 locatorSpanRight = 0;
    UScale* contentZoom = nullptr;
    int32 extendDirection = 0;
    mutable PTrackView* contextCacheView = nullptr;
    PTrackView* hoverView = nullptr;
    UView* hoverChild = nullptr;
    int32 dragRow = -1;
    PTrackSelectionSynchronizer* synchronizer = nullptr;
    uint16 listFlags = 0;
    std::vector<Command> commands;
    URect lastNudgeRedraw;
};
