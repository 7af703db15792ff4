#pragma once
// PTimeEditFrame, the frame a lane puts around its part of a time editor. It
// marks the active lane of an editor with more than two lanes, and tells the
// editor when the lane's work area changes width, so that the other lanes
// and the ruler line up again.

#include "gui/editing/geditunitcontroller.h"

class PTimeEditFrame : public GEditFrame
{
    CM_DECLARE_CLASS_IDENTITY(PTimeEditFrame, GEditFrame)

    PTimeEditFrame() = default;
    PTimeEditFrame(const Veltraxon::Rect& frame, GEditUnitController* unit);
    PTimeEditFrame(const PTimeEditFrame& other) = default;
    CmObject* clone() const override { return new PTimeEditFrame(*this); }

    bool draw(const Veltraxon::Rect& update) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& rect, bool redraw) override;
};
