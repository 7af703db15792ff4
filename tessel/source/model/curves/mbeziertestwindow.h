#pragma once
// The curve test window, a developer window for drawing chains of Bezier
// segments and parametric splines: its controller offers the drawing's
// settings as values and makes, for the description's "testView", a row of
// the Bezier view and the spline view. No command of the program opens it.

#include "gui/values/fcontroller.h"
#include "gui/views/uview.h"

#include <vector>

class MBezierCurve;
class MSplineCurve;
class UValue;

class MBezierTestView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(MBezierTestView, UView)

    explicit MBezierTestView(const Veltraxon::Rect& frame);
    MBezierTestView(const MBezierTestView&) = delete;
    MBezierTestView& operator=(const MBezierTestView&) = delete;
    ~MBezierTestView() override;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    // An empty view starts a segment; a point within 2 pixels is picked
    // (with the command key on an open end a segment is chained there; a
    // double click on a control point toggles the lock); the picked point
    // follows the mouse inside the view.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;

    void setLocked(bool locked);
    void setDepth(int32 levels) { depth = levels; }
    void setThickness(int32 pixels) { thickness = pixels; }
    void setDotLength(int32 pixels) { dotLength = pixels; }
    void setDotted(bool on) { dotted = on; }
    void removeAll();

    int32 countSegments() const { return static_cast<int32>(segments.size()); }
    MBezierCurve* getSegment(int32 index) const { return segments[size_t(index)]; }
    // The segment and the point (0 start, 1 control1, 2 control2, 3 end)
    // within 2 pixels of `where`; false when none.
    bool findPoint(const Veltraxon::Point& where, int32& segment, int32& point) const;

private:
    void drag(MBezierCurve* segment, int32 point);
    void movePoint(MBezierCurve* segment, int32 point, const Veltraxon::Point& to);

    std::vector<MBezierCurve*> segments;
    int32 depth = 10;
    int32 thickness = 1;
    int32 dotLength = 20;
    bool dotted = false;
};

class MSplineTestView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(MSplineTestView, UView)

    MSplineTestView(const Veltraxon::Rect& frame, bool constrained);
    MSplineTestView(const MSplineTestView&) = delete;
    MSplineTestView& operator=(const MSplineTestView&) = delete;
    ~MSplineTestView() override;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    // An empty view makes the curve with the click as its first and last
    // point and drags the last; away from the points a click adds one; a
    // double click on a point removes it; a dragged point shows its t in
    // the parameter value.
    bool onMouseDown(const Veltraxon::Point& where) override;

    void setConstrained(bool constrained);
    void removeAll();
    void setParameterValue(UValue* value) { parameter = value; }
    MSplineCurve* getCurve() const { return curve; }
    // The point within 3 pixels of `where`, or -1.
    int32 findPoint(const Veltraxon::Point& where) const;

private:
    void drag(int32 index);

    MSplineCurve* curve;
    UValue* parameter = nullptr; // the controller's, not held
};

class MBezierTestWindowController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(MBezierTestWindowController, FController)

    MBezierTestWindowController() = default;
    MBezierTestWindowController(const MBezierTestWindowController&) = delete;
    MBezierTestWindowController& operator=(const MBezierTestWindowController&) = delete;
    ~MBezierTestWindowController() override;
    CmObject* clone() const override { return nullptr; }

    // Made on first request, see kValues in the source.
    UValue* findValue(const char8* name) override;
    // "testView" only: the two views side by side, following the size.
    UView* createView(const char8* name, FViewNode* node) override;
    // A value's edit reaches the views.
    void update(CmObject* sender, int32 code) override;

    MBezierTestView* getBezierView() const { return bezierView; }
    MSplineTestView* getSplineView() const { return splineView; }

private:
    void apply(int32 tag, UValue* value);

    struct Made
    {
        const char8* name;
        UValue* value;
    };
    std::vector<Made> values;
    // One reference each while the controller lives.
    MBezierTestView* bezierView = nullptr;
    MSplineTestView* splineView = nullptr;
};
