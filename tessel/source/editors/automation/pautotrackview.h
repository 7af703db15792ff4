#pragma once
// PAutoTrackView, the event area of one automation lane: the strip of the
// track list (or the overlay layer inside an audio or instrument track) in
// which the points of one automated parameter are drawn as a curve and
// edited with the mouse.
//
// The view maps a point's normalised value (0.0 to 1.0) to a row and back
// with a margin of two pixels at top and bottom, draws the curve with its
// handles, the selection and the parameter's live value, hit-tests points,
// answers the selection queries of the time views, and follows its track,
// its parameter and the view of the track the automation belongs to.
//
// A lane that is not read (the track's read switch off, or the recorder
// keeps it out of reading while it writes) offers no points: every search
// goes through createPointAccessor, which answers null then. Its curve is
// drawn pale and the parameter's live value shows as a gray line.
//
// The mouse tools (createManipulator, trackManipulation) are defined with
// the automation editing tools, not here.

#include "editors/tracklist/ptrackview.h"
#include "gui/graphics/ucolor.h"

class GManipulator;
class GTool;
class MAccessor;
class MAutomationTrackEvent;
class MParamEvent;
class PDeviceNode;
class TTime;
class UValue;

class PAutoTrackView : public PTrackView
{
    CM_DECLARE_CLASS_IDENTITY(PAutoTrackView, PTrackView)

public:
    // ----- View flag bits this view reads -----
    // Selected points show in the selection colour only while set.
    static constexpr uint32 kSelectionDisplay = PTimeView::kSelectionShown;
    // The view is an overlay inside another track's event area; it then
    // looks for no parent track view.
    static constexpr uint32 kOverlay = 0x01000000;
    // A background overlay: the curve in lineColor at width 1, no track
    // colour, no handles.
    static constexpr uint32 kBackgroundOverlay = 0x02000000;
    // No hit tests, no selection, no manipulation (a click is consumed).
    static constexpr uint32 kEditingDisabled = 0x04000000;
    // Flags of the parent track view: it wants nothing drawn behind a lane;
    // it draws into a lane now; it draws its events in start order.
    static constexpr uint32 kParentNoUnderlay = 0x00020000;
    static constexpr uint32 kParentDrawingIntoLane = 0x00080000;
    static constexpr uint32 kParentSortedDrawing = MTimeView::kSortedMode;

    // Pixels around a point that still hit it, in x and in y.
    static constexpr int32 kHitDistance = 4;
    // Half the side of a point's handle; the frame style adds one pixel.
    static constexpr int32 kHandleSize = 2;
    // The margin above and below the usable height.
    static constexpr int32 kValueMargin = 2;
    // The lane's change notices from its track.
    static constexpr int32 kTrackConnectionChanged = 1002;
    static constexpr int32 kTrackReadChanged = 1003;
    // The cursor an Option-move with the select tool shows.
    static constexpr int32 kDrawingCursor = 11;

    // The view of the lane over `context` (an edit context of the lane's
    // node; the caller keeps its reference). A dependent of the lane's track
    // from now on; readOn, the parameter and the line colour are looked up.
    PAutoTrackView(MAutomationTrackEvent* lane, MContext* context);
    PAutoTrackView(const PAutoTrackView&) = delete;
    PAutoTrackView& operator=(const PAutoTrackView&) = delete;
    // Stops observing the track, the parameter and the parent view.
    ~PAutoTrackView() override;

    // ----- The lane and its state -----
    MAutomationTrackEvent* getLane() const;
    // The lane's track's connected device node; null without one.
    PDeviceNode* getDevice() const;
    // The lane's value kind: 0 two-state, 1 continuous, 2 reversed, 3 stepped.
    int32 getValueKind() const;
    UValue* getParameterValue() const { return parameterValue; }
    bool isReadOn() const { return readOn; }
    // The track's read switch, less the recorder's exclusion; stored.
    bool recomputeReadOn();
    MParamEvent* getMovedPoint() const { return movedPoint; }
    void setMovedPoint(MParamEvent* point) { movedPoint = point; }
    PTrackView* getParentTrackView() const { return parentTrackView; }
    const UColor& getLineColor() const { return lineColor; }

    bool isOverlay() const { return hasViewerFlag(kOverlay); }
    bool isBackgroundOverlay() const { return hasViewerFlag(kBackgroundOverlay); }
    bool isEditingDisabled() const { return hasViewerFlag(kEditingDisabled); }
    // The lane is neither edit-locked nor blocked.
    bool acceptsEdits() const;
    // The lane's lock flag or its blocked device.
    bool isLaneLockedOrBlocked() const;

    // ----- Value mapping, in 32-bit floating point -----
    int32 valueToY(float value) const;
    // Kind 0 answers 0.0 or 1.0 unclamped; kinds 1 to 3 are clamped to
    // 0.0..1.0, kind 3 rounded to the parameter's steps first.
    float yToValue(int32 y) const;
    // The view column of a position in the context's local time, and the
    // local time of a column.
    int32 xOfPosition(double position) const;
    double positionOfX(int32 x) const;

    // ----- Points -----
    // An accessor over the lane's points (for the caller to release); null
    // when the lane is not read, is blocked or editing is disabled.
    virtual MAccessor* createPointAccessor(int32 flags);
    // The first point within kHitDistance of the view point in x and y; null
    // when the view offers no points.
    MParamEvent* findPointNear(const Veltraxon::Point& point);
    // Removes the lane's points from the view's selection (only when it holds
    // events of one kind); with redrawNow the view redraws at once, else the
    // enclosing event area is marked for a redraw.
    void deselectLanePoints(bool redrawNow);
    // Looks the lane's parameter up on the track's device; keeps and
    // observes a changed one. Without a device nothing changes.
    void findParameterValue();
    // The first view of the owning track's list entry that is a track view
    // with context and event image; null when there is none or it wants no
    // underlay.
    PTrackView* findParentTrackView();

    // ----- Own operations of the lane views, in slot order -----
    // Adds the editable points inside the rectangle; whether any was added.
    virtual bool selectObjectsInRect(const Veltraxon::Rect& rect, GSelection* selection);
    // The horizontal extent of the selected points over the full height.
    virtual bool getSelectionBounds(GSelection* selection, URect& rect);
    // The point the framework reports to the manipulation hooks.
    virtual bool adjustManipulationPoint(Veltraxon::Point& point, int32 flags);
    // Adds the points inside the view's range selection.
    virtual bool selectInRangeSelection(GSelection* selection);
    // Phase 1 start, 2 move, 3 end of a direct manipulation; true when
    // handled. Defined with the editing tools.
    virtual bool trackManipulation(GManipulator* manipulator, const Veltraxon::Point& point);

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool attached(UView* parent) override;
    // Defined with the editing tools.
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    // The direct manipulator's target: trackManipulation.
    void directManipulate(GManipulator* manipulator, const Veltraxon::Point& point) override;
    CmObject* findObjectAt(const Veltraxon::Point& where) override;
    bool getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool getSelectionRect(GSelection* selection, URect& rect) override;
    bool adjustCrossHairPoint(Veltraxon::Point& point, CmObject* context) override;
    bool drawUnderlay(UDrawPort& port, const Veltraxon::Rect& rect) override;
    void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect) override;
    void drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                   const URect& updateRect, const URect& visibleRect) override;
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
    bool getDrawMargins(int32& left, int32& right) override;
    bool findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context) override;
    bool getSelectionRange(GSelection* selection, double& start, double& end) override;

private:
    // Adds the editable points inside the rectangle to `out`; whether any
    // was added.
    bool addPointsInRect(const Veltraxon::Rect& rect, CmContainer& out);
    void forgetParentTrackView();
    void redrawNow();

    UValue* parameterValue = nullptr;
    bool readOn = false;
    MParamEvent* movedPoint = nullptr;
    PTrackView* parentTrackView = nullptr;
    UColor lineColor;
};
