#pragma once
// The curve of an interpolator drawn over a view's area, and the editor that
// adds mouse editing of its points. The model interpolator (typically a
// curve preset) is shown through a private copy scaled to the drawing area
// in pixels (x 0..width, y 0..height, y up); every edit goes to copy and
// model in step, each in its own units, so only changes made elsewhere
// reload the copy. The fade editors derive their curve editor from
// MCurveEditor.

#include "gui/presets/fpresetpointer.h"
#include "gui/views/uview.h"
#include "model/curves/minterpolator.h"

class UDrawDevice;

class MCurveView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(MCurveView, UView)

    // Curve flags.
    static constexpr uint16 kEndPointsEditable = 0x1; // first and last point picked, with handles
    static constexpr uint16 kDrawHandles = 0x2;
    static constexpr uint16 kClickAdds = 0x4; // a click away from every point adds one

    // frameStyle 0: no frame; 1: a one-pixel outline in colour 0; 2 and
    // more: the scheme's frame, the drawing area inset by 2 on every side.
    MCurveView(const Veltraxon::Rect& frame, MInterpolator* model, int32 backgroundColor, int32 frameStyle);
    // Same model through a pointer of its own, colours and flags, with a
    // pixel copy of its own.
    MCurveView(const MCurveView& other);
    MCurveView& operator=(const MCurveView&) = delete;
    ~MCurveView() override;
    CmObject* clone() const override { return new MCurveView(*this); }

    // A change of the model reloads the copy and redraws.
    void update(CmObject* sender, int32 message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    URect& updateSizeRect(URect& out) override;

    // Invalidates while the view defers drawing, else draws at once.
    void redrawNow();
    // With `fresh` a new copy of the model; then the copy is rescaled to the
    // drawing area and recalculated.
    void loadCurve(bool fresh);

    MInterpolator* getModel() const { return model.get(); }
    // The pixel copy.
    MInterpolator* getCurve() const { return curve; }
    uint16 getCurveFlags() const { return curveFlags; }
    void setCurveFlags(uint16 bits) { curveFlags = bits; }
    int32 getBackgroundColor() const { return backgroundColor; }
    int32 getFrameStyle() const { return frameStyle; }

protected:
    // The background, the curve and the handles, in local coordinates.
    void drawCurve(UDrawDevice& port);
    // What lies between the background and the curve (the audio under a
    // fade); nothing here.
    virtual void drawUnderlay(UDrawDevice& /*port*/) {}

    MInterpolator* curve = nullptr;
    int32 backgroundColor;
    int32 frameStyle;
    uint16 curveFlags = 0;
    FPresetPtr<MInterpolator> model;
};

class MCurveEditor : public MCurveView
{
    CM_DECLARE_CLASS_IDENTITY(MCurveEditor, MCurveView)

    // End point modes: 0 the first and last point are fixed; any other
    // value lets them be picked (their x stays); with kEndPointsMoveY their
    // y follows the mouse.
    static constexpr uint16 kEndPointsMoveY = 0x2;
    // How far (in pixels) outside the view a point is dragged to delete it.
    static constexpr int32 kKeepMargin = 18;
    // A click nearer than this (horizontally) picks a point.
    static constexpr int32 kPickRadius = 16;

    MCurveEditor(const Veltraxon::Rect& frame, MInterpolator* model, int32 backgroundColor, int32 frameStyle);
    MCurveEditor(const MCurveEditor& other) = default;
    CmObject* clone() const override { return new MCurveEditor(*this); }

    // Tracks the mouse until the button goes up: picks, adds, moves and
    // deletes points, bracketed by "Begin Manipulation" and "End
    // Manipulation" sent to the window.
    bool onMouseDown(const Veltraxon::Point& where) override;

    // A non-zero mode also makes the end points editable (for good).
    void setEndPointMode(uint16 mode);
    uint16 getEndPointMode() const { return endPointMode; }
    void setMinimumPoints(int16 count) { minimumPoints = count; }
    int16 getMinimumPoints() const { return minimumPoints; }
    int32 getSelectedPoint() const { return selectedPoint; }

    // The point a click at `where` (local coordinates) picks, or -1.
    int32 findPoint(const Veltraxon::Point& where) const;
    // Moves the selected point to `where` (or adds one there) in copy and
    // model; a move the interpolator refuses changes nothing.
    void movePointTo(const Veltraxon::Point& where, bool add);

protected:
    int32 selectedPoint = 0;
    uint16 endPointMode = 0;
    int16 minimumPoints = 2;
};
