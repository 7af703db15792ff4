#include "editors/timeview/pstroketool.h"

#include "editors/timeview/ptimecurvemanipulator.h"
#include "editors/timeview/ptimeview.h"
#include "gui/graphics/ucursor.h"
#include "model/curves/minterpolator.h"

namespace
{

constexpr int32 kStrokePenCursor = 11;
constexpr int32 kStrokeCrossCursor = 1;

} // namespace

PStrokeTool::PStrokeTool(GViewer* viewer) : GTool(viewer) {}

UCursor* PStrokeTool::getCursor(const Veltraxon::Point&)
{
    return UCursor::getCursor(kStrokePenCursor);
}

PCurveTool::PCurveTool(GViewer* viewer) : GTool(viewer) {}

GManipulator* PCurveTool::createManipulator(GViewer* viewer, const Veltraxon::Point& where)
{
    if (!viewer || !viewer->isA("PTimeView")) return nullptr;
    // The shape is the line from the press to the pointer; the manipulator
    // scales it to the span drawn.
    MLinearInterpolator line;
    line.addPoint(MPoint(0.0, 0.0));
    line.addPoint(MPoint(1.0, 1.0));
    return new PTimeCurveManipulator(static_cast<PTimeView*>(viewer), where, &line, nullptr, true);
}

UCursor* PCurveTool::getCursor(const Veltraxon::Point&)
{
    return UCursor::getCursor(kStrokeCrossCursor);
}
