#pragma once
// PTimeOverview, the overview strip of a time editor: a time view whose own
// time scale spans the editor's whole range over the strip's width, with the
// editor's visible range drawn as a framed rectangle. Dragging the rectangle
// scrolls the editor, dragging an edge zooms it, a band dragged out in empty
// space zooms to that span, and a click centres the visible range on the
// clicked time. The strip watches the editor's left and right time values
// and redraws when they change, whoever changed them.
//
// A wide rectangle is grabbed only in the lower half, so that in the upper
// half a new band can be started over it; a narrow one (23 pixels or less)
// is grabbed anywhere with 4 pixels to spare on either side.

#include "editors/timeview/ptimeview.h"

class PTimeEditController;
class TTimeValue;

class PTimeOverview : public PTimeView
{
    CM_DECLARE_CLASS(PTimeOverview, PTimeView)

    // Hit-test results.
    static constexpr int32 kNone = -1;
    static constexpr int32 kMove = 2;
    static constexpr int32 kLeftEdge = 4;
    static constexpr int32 kRightEdge = 8;

    // Below this width the rectangle is grabbed in the upper half too.
    static constexpr int32 kNarrowWidth = 23;
    static constexpr int32 kNarrowMargin = 4;
    static constexpr int32 kEdgeZone = 8;
    static constexpr int16 kBandMode = int16(0x8004);

    // For creation by class name: no controller, no values.
    PTimeOverview();
    // Watches the controller's two time values (a reference each) and makes
    // a time scale of its own over the controller's tracks.
    PTimeOverview(const Veltraxon::Rect& frame, PTimeEditController* controller);
    PTimeOverview(const PTimeOverview& other);
    PTimeOverview& operator=(const PTimeOverview&) = delete;
    ~PTimeOverview() override;

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // The strip keeps its own time scale whatever unit it joins.
    void setUnitController(GEditUnitController* unit) override;

    // Added operations, in slot order.
    // Between the background and the frame; nothing in the base.
    virtual void drawContent(UDrawPort& port, const Veltraxon::Rect& rect);
    // The whole editor range over the strip's width.
    virtual void fitToProject();

    // The part hit at a point (kNone ... kRightEdge) and the rectangle of the
    // visible range; always true.
    bool hitTest(const Veltraxon::Point& where, int32& mode, URect& rect);
    void drawFrame(UDrawPort& port);
    // Shows the range from the left to the right time in the editor.
    void applyRange();

    PTimeEditController* getController() const { return controller; }
    TTimeValue* getLeftTime() const { return leftTime; }
    TTimeValue* getRightTime() const { return rightTime; }

private:
    // The visible range's rectangle over the strip's height.
    URect shownRangeRect() const;
    void trackBand(const Veltraxon::Point& where);
    void centreOn(const Veltraxon::Point& where);
    void trackRange(const Veltraxon::Point& where, int32 mode, const URect& rect);
    void showRange(const TTime& left, const TTime& right);
    void watch(TTimeValue* value);
    void unwatch(TTimeValue*& value);

    TTimeValue* leftTime = nullptr;
    TTimeValue* rightTime = nullptr;
    PTimeEditController* controller = nullptr;
};
