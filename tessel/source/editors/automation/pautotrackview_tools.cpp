// The lane view's mouse tools: the manipulator a press gets, and the phases
// of the direct manipulation it runs (pautomationtools.h).

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/automation/pautomationtools.h"
#include "editors/automation/pautotrackview.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/devices/nodes/pdevicenode.h"

#include <cmath>

namespace
{

// Whether the lane is read at this moment: the recorder may keep it out of
// reading while it writes, before the view heard of it.
bool isReadNow(MAutomationTrackEvent* lane)
{
    MAutomationTrack* track = lane ? lane->getAutomationTrack() : nullptr;
    return track && track->isRead() && !MAutomationRecorder::instance().isExcludedFromRead(lane);
}

} // namespace

GManipulator* PAutoTrackView::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    MAutomationTrackEvent* lane = getLane();
    if (!tool || !lane) return new GNullManipulator(false);
    PDeviceNode* device = getDevice();
    if (!device || isLaneLockedOrBlocked()) return new GNullManipulator(false);
    if (isEditingDisabled()) return new GNullManipulator(true);

    if (tool->isA("GSelectTool"))
    {
        if (!acceptsEdits()) return PTrackView::createManipulator(tool, where);
        // Not read: the drag moves the live value (trackManipulation); the
        // tool's own press would only band-select points the lane hides.
        if (!isReadOn()) return parameterValue ? new GDirectManipulator(this, where, 0, nullptr) : nullptr;
        const int32 modifiers = UController::instance().getModifiers();
        if (modifiers == UController::kShift) return PTrackView::createManipulator(tool, where);
        if (MParamEvent* point = findPointNear(where))
        {
            auto* select = static_cast<GSelectTool*>(tool);
            if (select->getViewer())
                select->selectObject(point, false);
            else if (GSelection* selection = getSelection(); selection && !selection->contains(point))
            {
                selection->removeAll();
                selection->add(point);
            }
            auto* record = new PAutoDragRecord;
            record->point = point;
            return record->attachTo(new GDirectManipulator(
                this, where,
                GDirectManipulator::kScroll | GDirectManipulator::kFreeY | GDirectManipulator::kConstrain,
                record));
        }
        auto* record = new PAutoDragRecord;
        if (findAutomationSegment(*this, where, *record))
            return record->attachTo(new GDirectManipulator(
                this, where, GDirectManipulator::kScroll | GDirectManipulator::kFreeY, record));
        record->releaseRef();
        if (modifiers == UController::kOption) return new PAutoDrawManipulator(this, where);
        return PTrackView::createManipulator(tool, where);
    }

    if (tool->isTypeOf("GDrawTool"))
    {
        if (!acceptsEdits()) return new GNullManipulator(false);
        if (!isReadOn())
        {
            // Reading goes on first, so that the lane is read before the
            // drawing starts.
            UValue* readSwitch = device->getParameterByTag(PDeviceNode::kReadEnableTag);
            if (!readSwitch) readSwitch = device->getReadEnableValue();
            if (!readSwitch) return new GNullManipulator(false);
            readSwitch->setValueAndUpdate(1);
            if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
        }
        return new PAutoDrawManipulator(this, where);
    }
    return PTrackView::createManipulator(tool, where);
}

bool PAutoTrackView::trackManipulation(GManipulator* manipulator, const Veltraxon::Point& point)
{
    if (!manipulator) return false;
    const int32 phase = manipulator->getPhase();
    PAutoDragState& drag = PAutoDragState::shared();
    const bool ownDrag = drag.isRunning() && drag.getManipulator() == manipulator;
    // A drag always ends with its gesture, whatever became of the device or
    // the view meanwhile: the changes made so far reach the history, and the
    // next drag may start.
    if (ownDrag && phase == 3) return drag.end(*this, manipulator);
    MAutomationTrackEvent* lane = getLane();
    if (!getTool() || !lane || !getDevice() || isEditingDisabled()) return false;

    // A lane that is not read: the mouse moves the parameter's live value.
    if (!isReadNow(lane) && parameterValue && !ownDrag)
    {
        if (phase == 1) parameterValue->beginEdit();
        if (phase == 1 || phase == 2)
        {
            const int32 low = parameterValue->getIntMin();
            const int32 high = parameterValue->getIntMax();
            const double span = static_cast<double>(high) - low;
            parameterValue->setIntValue(low + static_cast<int32>(std::trunc(span * yToValue(point.y))), true);
        }
        if (phase == 3) parameterValue->endEdit();
        return true;
    }

    switch (phase)
    {
    case 1:
        return drag.begin(*this, manipulator, point);
    case 2:
        return drag.move(*this, manipulator, point);
    case 3:
        return drag.end(*this, manipulator);
    default:
        return false;
    }
}
