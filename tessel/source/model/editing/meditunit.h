#pragma once
// MEditUnit: the contexts one editor works on, the current one first, and the
// edit operations that act across them (mute, colour, delete later, copy to
// tracks, invert the selection, build and paste transfer matrices).
//
// It is a root class of its own, not a CmObject: the event views carry it as
// their second base beside the view, and two CmObject parts would give one
// object two reference counts. Code that holds the editor as a CmObject finds
// its unit through `fromObject`.
//
// What the model asks of the time view that shows the unit (its selection,
// the viewer it is nested in, its time domain and grid step, the
// transposition it displays) are operations of the unit with neutral answers
// here; the time view answers them.

#include "base/object/ftypes.h"
#include "transport/time/ttime.h"

#include <vector>

class CmContainer;
class CmObject;
class GAction;
class GSelection;
class MAccessor;
class MCommand;
class MContext;
class MEditCandidateList;
class MEditContext;
class MEditMethods;
class MEvent;
class MMacroCommand;
class MRoot;
class MTimeView;
class MTransferMatrix;

class MEditUnit
{
public:
    // Flags of `pasteTransfer`.
    enum PasteFlags : int32
    {
        kPasteInsertTime = 1,
        kPasteAlignSnapPoint = 2,
        kPasteKeepLayers = 4,
        kPasteSelectPasted = 16,
        kPasteAnchorLowest = 32,
    };
    // Modes of `muteSelection`.
    enum MuteMode : int32
    {
        kMute = 0,
        kUnmute = 1,
        kToggleMute = 2,
    };
    // Kinds of the selection (the selection's own kind).
    enum SelectionKind : int32
    {
        kNoSelection = 0,
        kEventSelection = 1,
        kRangeSelection = 2,
    };
    // The callback of `forEachEvent`; false stops the walk.
    using EventVisitor = bool (*)(MEvent* event, MContext* context, void* data);

    explicit MEditUnit(MContext* context = nullptr);
    // The contexts of the container, in its order (elements that are no
    // contexts are left out).
    explicit MEditUnit(const CmContainer& contexts);
    MEditUnit(const MEditUnit&) = delete;
    MEditUnit& operator=(const MEditUnit&) = delete;
    // Releases every context; no activation notices.
    virtual ~MEditUnit();

    // The unit of an object that carries one (a time view, an editor); null
    // for any other object and for null.
    static MEditUnit* fromObject(CmObject* object);
    static const MEditUnit* fromObject(const CmObject* object);
    // The object that carries the unit; null for a unit that is no object.
    static CmObject* toObject(MEditUnit* unit);

    // ----- The context list -----
    // Appends with a reference of the list's own; no notice, also when the
    // unit was empty (the context then becomes current silently).
    virtual bool addContext(MContext* context);
    // A current context with a second one behind it first makes the second
    // current (both notices); false when the context is not in the list.
    virtual bool removeContext(MContext* context);
    // Rotates the list so that the context leads, keeping the cyclic order;
    // the old current one hears setCurrent(false, true), the new one
    // setCurrent(true, true). The current one again sends nothing and
    // answers true; a context not in the list answers false.
    virtual bool setCurrentContext(MContext* context);
    // In front of `before`; in front of the current context it appends (a
    // new context never displaces the current one); nothing when `before` is
    // not in the list. Answers true.
    bool insertContext(MContext* context, MContext* before);
    // The context that holds the event; the current context for null; null
    // when no context holds it.
    virtual MContext* contextOfEvent(MEvent* event) const;
    // An accessor over the events of the context's node (the current context
    // for null), handed to `accessorCreated` before it is returned; the
    // caller releases it. Null without a node or an accessor.
    virtual MAccessor* createAccessor(int32 mode, MContext* context = nullptr) const;
    // Hook for accessors the unit creates; nothing here.
    virtual void accessorCreated(MAccessor* accessor, MContext* context) const;
    // The edit methods of the event's context, or of the current context for
    // null; null without a context.
    virtual MEditMethods* getEditMethods(MEvent* event) const;
    // The unit's answer to "Open": -1 here (the command passes on).
    virtual int32 interpretOpen(GAction* action, bool queryOnly);
    // The time view that is this unit, no reference added; null for a unit
    // outside a time view.
    virtual MTimeView* getTimeView() const = 0;
    // Every event of every context, a node shared by several contexts once
    // with the first of them; stops at the first visit that answers false.
    // The nodes' own accessors walk (`accessorCreated` filters nothing).
    // Answers false when a visit stopped the walk.
    virtual bool forEachEvent(EventVisitor visitor, void* data) const;
    // None: no unit of this system answers an extension.
    virtual CmObject* getExtension() const { return nullptr; }
    // Inserts the content of the matrix at `seconds`, preparing the commands
    // into `macro` (executed by the caller). `vertical` < 0 keeps the events'
    // own vertical positions; `flags` of PasteFlags; `copyMode` for
    // `copyEvents`; `usedPosition` receives the position actually used;
    // `target` is the context of a single group. False on a failure; the
    // commands gathered so far stay in the macro.
    virtual bool pasteTransfer(MTransferMatrix* matrix, double seconds, MMacroCommand* macro, int32 vertical,
                               int32 flags, int32 copyMode, double* usedPosition, MContext* target);
    // The vertical position of the context's track event; 0 without one.
    virtual int32 getContextRow(MContext* context) const;
    // Copies the source's events into the destination through the edit
    // methods, within the current root.
    virtual bool copyEvents(MEditMethods* methods, const CmContainer& source, CmContainer& destination,
                            int32 mode) const;

    // ----- What the unit's time view answers (neutral here) -----
    // Whether a time view shows the unit.
    virtual bool hasTimeView() const { return getTimeView() != nullptr; }
    // The view's current selection, no reference added; null without one.
    virtual CmObject* getCurrentSelection() const { return nullptr; }
    // The viewer the view is nested in (the project window's arrangement);
    // null for a view in a window of its own (a MIDI editor). Not held.
    virtual CmObject* getEnclosingViewer() const { return nullptr; }
    bool isNestedInViewer() const { return getEnclosingViewer() != nullptr; }
    // The domain the view's time axis counts in; seconds here.
    virtual const TTimeDomain& getTimeDomain() const { return TTimeDomain::secondsDomain; }
    // The step of the view's grid; false when the view has no grid.
    virtual bool getGridStep(TTime& /*step*/) const { return false; }
    // Whether pitches are shown moved by the transposition they play with
    // (the view's own flag or the program-wide one).
    virtual bool showsTransposedPitches() const { return false; }
    // The semitones the view shows a pitch moved by at a project time.
    virtual int32 getDisplayTransposition(double /*seconds*/) const { return 0; }
    // The program-wide switch of the transposed display.
    static bool isGlobalDisplayTransposed();
    static void setGlobalDisplayTransposed(bool state);
    // The view's selection is about to change / has changed (the view's
    // selectionWillChange and selectionChanged); nothing here.
    virtual void announceSelectionWillChange(GSelection* /*selection*/) {}
    virtual void announceSelectionDidChange(GSelection* /*selection*/) {}
    // The first row of a range selection of the view; -1 here.
    virtual int32 getRangeFirstRow(GSelection* /*range*/) const { return -1; }
    // A command that moves the view's range selection from its present state
    // to [start, end] in seconds and back on undo, with one reference; null
    // here (the paste then leaves the range alone).
    virtual MCommand* createRangeMoveCommand(GSelection* /*range*/, MRoot* /*root*/, double /*start*/,
                                             double /*end*/)
    {
        return nullptr;
    }

    // ----- Queries of the dialogs and edit methods -----
    // Non-zero when the unit can edit now: it has a current context.
    virtual int32 getAvailability() const;
    // The root of the current context; null when the unit shows no project.
    virtual MRoot* getFirstRoot() const;
    // The selected events of the class (any class for null) of the view's
    // event selection, in time order; no references are added.
    virtual void getSelectedEvents(std::vector<MEvent*>& out, const char* className) const;
    // The kind of the view's selection; kNoSelection without one.
    virtual int32 getSelectionKind() const;
    // The view's range selection in global seconds; false without one.
    virtual bool getRangeSelection(double& start, double& end) const;
    // The start and end of the view's range selection in the view's time;
    // false when the view has no range selection.
    virtual bool getTimeViewRange(TTime& /*start*/, TTime& /*end*/) const { return false; }
    // How many elements (tracks) the range selection spans; 0 without one.
    virtual int32 countRangeElements() const { return 0; }
    // The cursor (the transport's position as the unit shows it), seconds.
    virtual double getCursor() const { return 0.0; }
    // The context an event lives in (`contextOfEvent`); no reference added.
    virtual MContext* getEventContext(MEvent* event) const;
    // Adds each event with its context to the candidates, leaving out events
    // the unit shows in no context.
    virtual void fillCandidates(const std::vector<MEvent*>& events, MEditCandidateList& candidates) const;
    // The current context; no reference added.
    virtual MContext* getFirstContext() const;
    // Every context, the current one first; no references added.
    virtual void getContexts(std::vector<MContext*>& out) const;
    // True for the current context; for any other exactly when the unit does
    // not edit only its active context.
    virtual bool isContextEditable(MContext* context) const;
    // The unit's context that shows the event; null when none.
    virtual MContext* findContext(MEvent* event) const { return getEventContext(event); }
    // Opens an editor of the constructor for what the unit shows: the code of
    // an action interpreter (1 done or available); -1 in the base.
    virtual int32 openEditor(GAction* /*action*/, bool /*checkOnly*/, CmObject* /*constructor*/) { return -1; }

    // ----- The list and its flag -----
    // The second / last context when the unit holds at least two, else null.
    MContext* getSecondContext() const;
    MContext* getLastContext() const;
    int32 countContexts() const { return static_cast<int32>(contexts.size()); }
    bool isEditActiveContextOnly() const { return editActiveContextOnly; }
    void setEditActiveContextOnly(bool state) { editActiveContextOnly = state; }
    // The time at which the context begins, in the out value's domain.
    void getContextOrigin(MEditContext* context, TTime& origin) const;
    // Every element of the container whose context the unit finds, with
    // that context; whether any was added.
    bool collectCandidates(MEditCandidateList* candidates, const CmContainer& elements) const;

    // ----- Edit operations (1 done or possible, 0 not possible, -1 not for
    // this unit) -----
    // Removes every deletable event of the current context that starts at or
    // after the position, as one "Delete" step. Answers true.
    bool deleteFrom(double seconds);
    // Mode of MuteMode; a test only answers whether any event takes part.
    int32 muteSelection(GAction* action, int32 mode, bool testOnly);
    // The colour index of the action's "ColorIndex" on every selected event,
    // as one "Colorize Events" step.
    int32 colorizeSelection(GAction* action);
    // Selects the unselected editable events of the editable contexts and
    // deselects the selected ones; 0 when a context yielded no accessor.
    int32 invertSelection(bool testOnly);
    // Copies every element of the selection into the part found at its whole
    // musical position on each track of the action's "Track List", as one
    // "Copy" step. Events that cannot be copied stay behind.
    int32 copyToTracks(GSelection* selection, GAction* action, bool testOnly);
    // Copies of the selection's events grouped by context, with one reference;
    // a range selection cuts them to its range. Null without anything to copy.
    MTransferMatrix* buildTransferMatrix(GSelection* selection, bool includeAll, int32 copyMode);
    MTransferMatrix* buildTransferMatrix(GSelection* selection) { return buildTransferMatrix(selection, false, 0); }
    // Pastes the clipboard at the position (a range selection's start) as one
    // "Paste" step; -1 when nothing fits or a matrix could not be pasted.
    int32 pasteClipboard(GSelection* selection, double seconds, GAction* action, bool insertTime, bool testOnly,
                         bool atOrigin, MContext* target);

protected:
    // The current selection when it is an event selection; null otherwise.
    GSelection* getEventSelection() const;

private:
    std::vector<MContext*> contexts;
    bool editActiveContextOnly = false;
};
