#pragma once
// PTimeView, the base of every view whose horizontal axis is time (rulers,
// the overview strip, event, track, sample and key editor views). It maps
// time to pixel columns through its time scale and values to rows through an
// optional value scale, snaps to both, and shows two vertical bands: the
// transport cursor, drawn on the window's overlay (PCursor) so that it moves
// without redrawing the view, and the position line (the editor's mouse
// time), drawn into the view itself.
//
// Drawing goes background, underlay, grid, children, range selection and
// position line, cursor. Immediate redraws draw into the window's back
// buffer only where no view in front covers the view (UUncoveredArea), as
// the cursor's band does on the overlay. Idle work (automatic selection
// under the cursor, the "AnalyseDisplay" request) is throttled by the
// controller's milliseconds; every idle pass also places a drawn cursor band
// again, so that it follows a view that moved without drawing.

#include "base/containers/cmorderedarray.h"
#include "base/values/fattributelist.h"
#include "base/values/fattributevalue.h"
#include "editors/timeview/pcursor.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/urect.h"

class CmContainer;
class GEditUnitController;
class GManipulator;
class GSelection;
class MContext;
class MEvent;
class PRangeSelection;
class PDropInCursor;
class PTimeEditController;
class PTimeScale;
class PTimeSnapper;
class TTime;
class UScale;
class UScrollView;

class PTimeView : public GViewer
{
    CM_DECLARE_CLASS(PTimeView, GViewer)

    // State bits in the viewer's flag word.
    static constexpr uint32 kAutoSelects = 8;
    static constexpr uint32 kCursorShown = 16;
    static constexpr uint32 kSelectionShown = 32;
    static constexpr uint32 kPositionLineShown = 64;
    static constexpr uint32 kAutoSelected = 256;
    static constexpr uint32 kCursorMoved = 512;
    static constexpr uint32 kAnalysisPending = 1024;
    static constexpr uint32 kAnalysisEnabled = 2048;
    static constexpr uint32 kWindowDrawing = 4096;
    // Set while something laid over the view holds its live updates.
    static constexpr uint32 kLiveSuspended = 0x40000000u;
    static constexpr uint32 kNoMouseTime = 0x80000000u;

    // Options of all time views.
    static constexpr uint32 kDrawsGrid = 1;
    static constexpr uint32 kIgnoresWheel = 4;
    static uint32 displayOptions;

    // A column that is never drawn.
    static constexpr int32 kNoColumn = -100000;
    // The milliseconds between two automatic selections or analyses.
    static constexpr int64 kIdleThrottle = 60;

    PTimeView();
    explicit PTimeView(const Veltraxon::Rect& frame);
    PTimeView(const PTimeView& other);
    PTimeView& operator=(const PTimeView&) = delete;
    ~PTimeView() override;

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    UBrush* getBackgroundBrush() override { return &backgroundBrush; }
    bool onMouseUp(const Veltraxon::Point& where) override;
    void onIdle(int64 now) override;
    // Live updates (the idle pass's cursor, selection and display updates):
    // off stops them, on restarts them and redraws the view.
    bool isLive() const { return !hasViewerFlag(kLiveSuspended); }
    void setLive(bool on);
    // Whether the view still exists (a holder that did not retain it asks).
    static bool isAlive(const PTimeView* view);
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    // ----- Added operations, in slot order -----
    virtual UScale* getValueScale() const { return valueScale; }
    virtual bool setValueScale(UScale* scale);
    virtual PTimeScale* getTimeScale() const { return timeScale; }
    virtual bool setTimeScale(PTimeScale* scale);
    virtual bool fitWidthToTimeScale();
    virtual bool drawGrid(UDrawPort& port, const Veltraxon::Rect& rect);
    virtual bool drawUnderlay(UDrawPort& port, const Veltraxon::Rect& rect);
    virtual bool drawRangeBackground(UDrawPort& port, const Veltraxon::Rect& rect);
    virtual void showCursor(bool state);
    virtual void setCursorPosition(int32 x, bool redraw);
    virtual void drawCursor(const Veltraxon::Rect& updateRect, int32 x);
    // A drawn band whose view moved, shrank or went under a view in front
    // without a drawing of its own (a panel opened below the pages) follows
    // it now; the same band draws nothing. Every idle pass asks.
    void placeCursorAgain();
    virtual bool showPositionLine(bool state);
    virtual void setPositionLine(int32 x, bool redraw);
    virtual int32 getLineExtent(int32& top, int32& bottom);
    virtual void drawPositionLine(const Veltraxon::Rect& updateRect, int32 x);
    virtual void selectObjectsAt(int32 x);
    virtual bool timeToPixel(const TTime& time, int32& x) const;
    virtual bool pixelToTime(int32 x, TTime& time) const;
    virtual bool addTimeOrigin(TTime& time) const;
    virtual const UColor& getSelectionColor();
    virtual bool acceptsLayoutRefresh() { return true; }
    virtual void onSelectionFollowUp() {}
    virtual bool isSnapOn();
    virtual PTimeSnapper* getSnapper();
    virtual bool getSnapStep(TTime& time);
    virtual bool hasSnapStep(TTime& time) { return getSnapStep(time); }
    // `object` is what the time is snapped for: the manipulator, the drag
    // pack of a drag, the moved event, or null for a plain position.
    virtual bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode);
    virtual bool snapValue(int32& y);
    virtual bool snapTimeToGrid(TTime& time, int32 mode);
    virtual bool zoomValueRange(int32 top, int32 bottom);
    virtual bool restoreValueZoom(UScale* scale);
    virtual bool saveValueZoom(UScale*& scale);
    virtual bool getRangeRect(URect& rect);
    virtual void setRangeRect(const Veltraxon::Rect& rect) { rangeRect = URect(rect); }
    // A manipulator that does not snap refuses; other objects leave it to
    // the tool.
    virtual bool canSnap(CmObject* object);
    virtual void idleUpdate();
    // The selection's highlight off and on (the view's own selection when
    // none is given): an object selection toggles the highlight bit and
    // redraws its rectangle grown by a pixel; other kinds answer false.
    virtual bool hideSelection(GSelection* selection = nullptr);
    virtual bool showSelection(GSelection* selection = nullptr);
    // The selection's rectangle in the view; false for the kinds the view
    // does not draw (none in the base).
    bool getSelectionRect(GSelection* selection, URect& rect) override;
    // The objects a probe rectangle hits; none in the base.
    virtual bool findObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out);
    // The objects inside a range selection's span: what findObjectsInRect
    // finds in its rectangle (the full height for another view's range),
    // less the bottom pixel row.
    virtual bool collectObjectsInRange(PRangeSelection& range, CmContainer& out);
    // The rows a range selection of the view spans; none in the base.
    virtual UScale* getRangeRowScale() const { return nullptr; }
    // A range selection while the tool asks for one, else the viewer's.
    GSelection* createSelection() override;
    // The edit unit the view belongs to (the viewer's unit, handed on to the
    // viewers inside); takes the time scale and the horizontal scroll value
    // of a time edit controller.
    void setUnitController(GEditUnitController* unit) override;

    // ----- Operations of the event views -----
    // The views that show events answer these; a plain time view has no
    // events: no context, nothing to snap to, no selection span, sizing 0.
    // The event's context in this view.
    virtual MContext* getContext(MEvent* /*event*/) { return nullptr; }
    // Stores in the editor's snapper the offset for dragging the event's
    // start (border 1) or end (2) from the vertical coordinate `y`.
    virtual bool prepareEdgeSnap(MEvent* /*event*/, int32 /*y*/, GManipulator* /*manipulator*/,
                                 int32 /*border*/)
    {
        return false;
    }
    // The start, end or snap point of the view's events nearest to `seconds`.
    virtual bool findNearestEventEdge(double& /*result*/, double /*seconds*/, bool /*skipSelected*/)
    {
        return false;
    }
    // The time span of the view's selection in seconds.
    virtual bool getSelectionTimeRange(double& /*start*/, double& /*end*/) { return false; }
    // 0 normal sizing, 1 sizing moves the contents, 2 time stretch.
    virtual int32 getSizingMode() { return 0; }

    // ----- Snapping of points -----
    // Snapped for the object (a manipulator or the pack of a drag); true.
    bool snapPoint(Veltraxon::Point& point, CmObject* object) override;
    void snapMousePoint(Veltraxon::Point& point, GManipulator* manipulator);

    // ----- Plain operations -----
    // What the view keeps for the tools while it lives (a stored range
    // selection under "StoredSelection"); entries are owned by the list.
    using Attributes = FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;
    Attributes& getAttributes() { return attributes; }
    PTimeEditController* getTimeEditController();
    // The snapper's offset for a drag of the range selection's start (or
    // end): its snapped time less the edge, in the time scale's domain.
    // "ManipulatorFinished" clears it again.
    void showSnapOffset(bool useEnd);
    void setBackgroundBrush(const UBrush& brush);
    int32 getCursorX() const { return cursorX; }
    int32 getPositionLineX() const { return positionLineX; }
    int32 getGridLevel() const { return gridLevel; }
    void setGridLevel(int32 level) { gridLevel = level; }
    PCursor& getCursorOverlay() { return cursor; }
    void drawBevelLine(UDrawPort& port, const Veltraxon::Rect& rect);
    // The drop-in bar, made at most once; views without one draw none.
    void ensureDropInCursor();
    PDropInCursor* getDropInCursor() const { return dropInCursor; }
    void drawDropInCursor(UDrawPort& port, const Veltraxon::Rect& updateRect);
    bool hasViewerFlag(uint32 bit) const { return (getViewerFlags() & bit) != 0; }
    void setViewerFlag(uint32 bit, bool state)
    {
        setViewerFlags(state ? (getViewerFlags() | bit) : (getViewerFlags() & ~bit));
    }

    // The columns a band of the cursor width covers around x.
    static void bandColumns(int32 x, int32 width, int32& first, int32& last);

    // ----- Preferences shared by all time views -----
    static int32 getCursorWidth();
    // The preference stored a width: a change redraws every time view.
    static void cursorWidthChanged(int32 width);
    static bool isAutoSelectOn();
    static void setAutoSelectOn(bool state);
    static bool isLocateWhenClickedInEmptySpace();
    static void setLocateWhenClickedInEmptySpace(bool state);
    static void registerPreferences();

protected:
    UScrollView* enclosingScrollView() const;

private:
    void construct();
    void redrawBand(int32 x);

    int32 gridLevel = 1;
    PTimeScale* timeScale = nullptr;
    UScale* valueScale = nullptr;
    URect rangeRect;
    UBrush backgroundBrush;
    int32 cursorX = kNoColumn;
    int32 positionLineX = kNoColumn;
    PCursor cursor;
    int64 lastAutoSelectTime = 0;
    int64 lastAnalysisTime = 0;
    CmObject* attachedObject = nullptr;
    PDropInCursor* dropInCursor = nullptr;
    Attributes attributes;
};
