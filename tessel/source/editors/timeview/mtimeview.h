#pragma once
// MTimeView, the view of every event editor (the key, controller, sample and
// crossfade editors, each track row of the project window and its event
// area): a time view that is at the same time the edit unit of the contexts
// whose events it shows, the current context first.
//
// It draws the events of its contexts through its event image, context by
// context in list order, touching only the events between the update
// rectangle's times (widened by the draw margins), and answers the hit tests
// and rectangle queries of the editing layer from the same walks. In a MIDI
// part the events outside the part's borders are drawn with the muted look;
// the look is handed to the image for that one drawing and no event's flags
// are touched, since the audio thread plays by the muted flag.
//
// Nearly every operation is virtual: the concrete views compute the event
// geometry (getEventRect) and override what their kind of event needs; what
// is here is what a view gets where it does not.

#include "editors/timeview/iplayselection.h"
#include "editors/timeview/ptimeview.h"
#include "model/editing/meditunit.h"

#include <string>

class CmLinkedList;
class MEditContext;
class MEventImage;
class PRangeSelection;
class UDragPack;
class UDrawPort;
class GAction;
class MTimeEditController;
class PInfoView;
struct GCommandEntry;

class MTimeView : public PTimeView, public MEditUnit, public IPlaySelection
{
    CM_DECLARE_ABSTRACT_CLASS(MTimeView, PTimeView)

    // View flag bits of the event views, beside the time view's.
    static constexpr uint32 kStepMode = 0x20000;
    static constexpr uint32 kSortedMode = 0x40000;
    static constexpr uint32 kPartBordersShown = 0x100000;
    static constexpr uint32 kSubView = 0x200000;
    static constexpr uint32 kTransposedValues = 0x400000;
    static constexpr uint32 kLocatePending = 0x800000;

    // Within this many local time units of a part border an event counts as
    // on it.
    static constexpr double kBorderTolerance = 0.0001;
    // Activation scrolls a context into view when it comes this near an edge.
    static constexpr int32 kScrollReach = 10;

    // The skin colours of the event views, each with its scheme fallback.
    enum NamedColor : int32
    {
        kMutedPenColor,     // "mtvMutedPenColor", 7
        kMutedBackColor,    // "mtvMutedBackColor", 6
        kSelectionColor,    // "mtvSelectionColor", 12
        kSelectionMuteColor // "mtvSelectionMuteColor", 13
    };
    static const UColor& getNamedColor(NamedColor which);

    MTimeView();
    MTimeView(const Veltraxon::Rect& frame, MContext* context);
    // Adds every context of the container in its order.
    MTimeView(const Veltraxon::Rect& frame, const CmContainer& contexts);
    MTimeView(const MTimeView&) = delete;
    MTimeView& operator=(const MTimeView&) = delete;
    ~MTimeView() override;
    // Copying a whole view is not offered.
    CmObject* clone() const override { return nullptr; }

    // ----- Own operations, in slot order -----
    MTimeView* getTimeView() const override { return const_cast<MTimeView*>(this); }
    // The edit unit's change, then the unit controller's and the time edit
    // controller's.
    bool setCurrentContext(MContext* context) override;
    // False when the context is not here or current already; scrolls it into
    // view when it comes near an edge.
    virtual bool activateContext(MContext* context, bool scrollIntoView, bool updateNow);
    // A sub-view asks its enclosing event view.
    MContext* contextOfEvent(MEvent* event) const override;
    // The current context whatever the time.
    virtual MContext* getContextAt(double seconds);
    // The view's own background layer stays as UView has it.
    using PTimeView::drawBackground;
    virtual void drawBackground(UDrawPort& port, const Veltraxon::Rect& rect);
    virtual void drawBackgroundHook(UDrawPort& port, const Veltraxon::Rect& rect);
    virtual void drawGridLayers(UDrawPort& port, const Veltraxon::Rect& rect);
    virtual void drawRangeSelectionBackground(UDrawPort& port, const Veltraxon::Rect& rect, int32 flags);
    virtual void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect);
    virtual void drawOverlay(UDrawPort& port, const Veltraxon::Rect& rect);
    // Hands the event to the image.
    virtual void drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                           const URect& updateRect, const URect& visibleRect);
    MEventImage* getViewImage() const { return viewImage; }
    // Takes over the caller's reference; the old image is released.
    virtual void setViewImage(MEventImage* image);
    virtual void rootChanged();
    virtual double getContentZoom() { return 1.0; }
    virtual const UColor& getSelectionMuteColor();
    // The base has no event geometry.
    virtual bool getEventRect(MEvent* event, MContext* context, URect& rect);
    virtual bool getDrawMargins(int32& left, int32& right);
    virtual bool getEventDrawRect(MEvent* event, MContext* context, const URect& eventRect, URect& drawRect);
    virtual bool findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context);
    // Of the given selection, or of the current one for null.
    virtual bool getSelectionRange(GSelection* selection, double& start, double& end);
    bool getPlayRange(double& start, double& end) override;
    virtual bool getEventsTimeRange(TTime& start, TTime& end);
    virtual double snapSeconds(double seconds, int32 y, CmObject* object, int32 flags);
    virtual int32 selectToolMode();
    virtual bool findNearestSnapTime(double& result, double seconds, bool skipSelected);
    int32 interpretOpen(GAction* action, bool queryOnly) override;
    virtual bool collectTracksOfType(const char* type, CmContainer& container);
    virtual MTimeView* getLinkedView() { return nullptr; }
    virtual int16 transposeAt(double seconds, MContext* context);
    virtual bool usesLaneLayout(double /*seconds*/) { return false; }

    // ----- Replaced operations of the time view -----
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    // The window tells a view the pointer's first position over it as an
    // arrival, not a move: the image hears it as a move all the same, so
    // that a handle under the arriving pointer shows its cursor.
    bool onMouseEnter(const Veltraxon::Point& where) override;
    GSelection* getSelection() override;
    void selectionWillChange(GSelection* selection) override;
    void selectionChanged(GSelection* selection) override;
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    CmObject* findObjectAt(const Veltraxon::Point& where) override;
    bool getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool findObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool getObjectRect(CmObject* object, URect& rect) override;
    bool getSelectionRect(GSelection* selection, URect& rect) override;
    bool acceptsObject(const Veltraxon::Point& where, CmObject* object) override;
    // The snapped time under the point, and with an event of this view's
    // drag the distance moved.
    bool getDropLabel(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::String& text) override;
    bool queryDrop(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::Point& offset) override;
    const UColor& getSelectionColor() override;
    void selectObjectsAt(int32 x) override;
    // The grid (through the snapper when there is one), then, for a plain
    // position, the snap point of the event under it. While the snapper
    // shuffles, only the drag of an event selection snaps: against the
    // selected events of the current context. A range drag in the range's
    // converted mode snaps in the range's display time.
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;
    PTimeSnapper* getSnapper() override;
    bool isSnapOn() override;
    // While the transport's edit mode is on, the project cursor follows the
    // pointer of a drag and is located where a manipulation ends.
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    bool manipulationFinished(GManipulator* manipulator) override;
    // A drop of this view's own range selection: the viewer's drop, then the
    // range follows the distance dragged (snapped, in whole rows). Other
    // drops go to the time view.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;

    // ----- The event views' operations of the time view -----
    MContext* getContext(MEvent* event) override { return contextOfEvent(event); }
    bool prepareEdgeSnap(MEvent* event, int32 y, GManipulator* manipulator, int32 border) override;
    bool findNearestEventEdge(double& result, double seconds, bool skipSelected) override
    {
        return findNearestSnapTime(result, seconds, skipSelected);
    }
    bool getSelectionTimeRange(double& start, double& end) override
    {
        return getSelectionRange(nullptr, start, end);
    }
    int32 getSizingMode() override { return selectToolMode(); }

    // ----- What the model asks of the unit's view -----
    CmObject* getCurrentSelection() const override;
    CmObject* getEnclosingViewer() const override;
    const TTimeDomain& getTimeDomain() const override;
    bool getGridStep(TTime& step) const override;
    // The view's own flag or the program-wide switch.
    bool showsTransposedPitches() const override;
    int32 getDisplayTransposition(double seconds) const override;
    void announceSelectionWillChange(GSelection* selection) override { selectionWillChange(selection); }
    void announceSelectionDidChange(GSelection* selection) override { selectionChanged(selection); }
    bool getTimeViewRange(TTime& start, TTime& end) const override;
    // The first row of the view's range selection; -1 for other selections.
    int32 getRangeFirstRow(GSelection* range) const override;
    // The range selection's move for a paste that moves it with the pasted
    // material; `root` is the command's owner, as for every clipboard paste.
    MCommand* createRangeMoveCommand(GSelection* range, MRoot* root, double start, double end) override;

    // ----- Plain operations -----
    // Makes the list of drawn rectangles that the scheme shades overlaps
    // from, when forced or when the scheme wants it.
    void enableOverlapMarking(bool force);
    CmLinkedList* getOverlapRects() const { return overlapRects; }
    // Whether the event is being drawn with the muted look although its own
    // flag may say otherwise (it lies outside its part's borders): the image
    // puts it into its draw record.
    bool drawsMutedLook(MEvent* event) const { return event && event == mutedLookEvent; }
    int32 getSelectToolOption() const { return selectToolOption; }
    void setSelectToolOption(int32 option) { selectToolOption = option; }
    // The view's controller when it is a time edit controller; a sub-view
    // without one asks the enclosing viewer.
    PTimeEditController* findTimeEditController();
    // The time edit controller's info line while it is shown, else null.
    PInfoView* getInfoView();
    // The info line shows the view's event selection with this view as its
    // edit unit; any other selection shows as none.
    void updateInfoView();
    bool isSubView() const { return hasViewerFlag(kSubView); }
    // The event's snap position in global seconds: its start moved by its
    // snap offset, which the event keeps in its own time.
    static double getSnapPosition(MContext& context, MEvent* event);
    // The earliest selected position: a range's start, else the smallest
    // snap position of the selected events; false without one.
    bool getEarliestSelectedPosition(double& seconds);
    // The next (previous) event boundary from `seconds`: in this view, or
    // over the event views inside it when its first child is a viewer.
    double findNextEventBoundary(double seconds, bool forward);
    double findBoundaryInView(double seconds, bool forward);

    // ----- Commands and notices of every event view (mtimeview_commands.cpp) -----
    // The commands on the selection and the cursor that change no event
    // (range sides to the cursor, select to or from the cursor, part
    // switching, locating and looping to the selection), the editing
    // layer's service messages, and the edit mode's following of the
    // selection. The editing views answer their own commands first and pass
    // the rest here. Answers: 1 (or 2) done or available, 0 not available,
    // -1 refused.
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;
    // "Left", "Right", "Start Left", "Start Right", "End Left", "End Right"
    // by the nudge step ("Repeat" times); -1 without a range selection.
    int32 nudgeRange(GAction* action, bool queryOnly);
    int32 moveRangeSelectionToEvent(bool forward, bool queryOnly, bool extend);
    // Every event of every editable context leaves an event selection.
    void deselectEditableEvents();
    // "Cut Head" (the range's start) or "Cut Tail" (its end) of the selected
    // events, as one step; the range then shrinks to that side.
    int32 cutAtRange(bool head, bool queryOnly);
    // The play commands around the selection ("Play Selection Range", ...),
    // which the transport commands hand on: around the view's play range.
    virtual int32 playAroundSelection(GAction* action, bool queryOnly);
    // The key table (E, D, P, L, Shift+G), registered once by the start-up.
    static const GCommandEntry* getCommandTable();
    static int32 countCommands();
    static void registerCommands();
    // Whether the metronome counts in now; tests may answer it themselves
    // (null restores the metronome's answer).
    static bool isCountInRunning();
    static void setCountInQuery(bool (*query)());

private:
    int32 interpretEditCommand(GAction& action, bool queryOnly);
    int32 interpretTransportCommand(GAction& action, bool queryOnly, bool& handled);
    int32 moveSelectionSide(bool left, bool queryOnly);
    int32 selectToOrFromCursor(bool fromStart, bool queryOnly);
    int32 moveInsertCursorToPartStart(bool queryOnly);
    int32 activateNeighbourPart(bool next, bool queryOnly);
    int32 locateToSelection(const std::string& name, bool queryOnly);
    int32 locateToEventBoundary(bool forward, bool queryOnly);
    MTimeEditController* timeEditOwner();
    bool cursorTimeIn(const PRangeSelection& range, TTime& time);
    void locateToEarliestSelection();
    void waitForTransport();

public:
protected:
    // The enclosing viewer of a sub-view; null otherwise.
    GViewer* enclosingViewer() const;
    // The enclosing event view of a sub-view; null otherwise.
    MTimeView* enclosingTimeView() const;
    // The part borders of the context in local time; false when the
    // context has none to mark.
    bool getPartBorders(MContext* context, double& partStart, double& partEnd);
    // The contexts of the unit in list order.
    std::vector<MContext*> contextList() const;

private:
    bool snapTimeInDisplay(TTime& time, int32 y, CmObject* object, int32 mode);
    bool shuffleSnapTime(TTime& time, CmObject* object);
    void scrollContextIntoView(MContext& context, PTimeEditController& controller);
    void invalidateSelectionBounds(GSelection* selection);

    CmLinkedList* overlapRects = nullptr;
    MEventImage* viewImage = nullptr;
    MEvent* mutedLookEvent = nullptr;
    int32 selectToolOption = 0;
};
