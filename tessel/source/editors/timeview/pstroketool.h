#pragma once
// The drawing tools of the controller lanes. The stroke tool paints values
// along the mouse path, one step per pointer move; the curve tool draws a
// shape (its option tag picks the shape: 0 a line, 1 a line that inserts
// events where none are) whose values the lane writes when the mouse goes up.

#include "gui/tools/gtool.h"

class PStrokeTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(PStrokeTool, GTool)

    explicit PStrokeTool(GViewer* viewer = nullptr);
    PStrokeTool(const PStrokeTool& other) = default;

    UCursor* getCursor(const Veltraxon::Point& where) override;
};

class PCurveTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(PCurveTool, GTool)

    explicit PCurveTool(GViewer* viewer = nullptr);
    PCurveTool(const PCurveTool& other) = default;

    // A curve manipulator drawing a straight line from the press on a time
    // view; none elsewhere.
    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    UCursor* getCursor(const Veltraxon::Point& where) override;
};
