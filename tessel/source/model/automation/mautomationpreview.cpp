// Preview mode of the automation recorder: the parameters the user moves are
// heard at once and collected as lanes in preview; nothing is written until
// the preview is punched in, which writes the collected values at a position.

#include "base/archive/fattributes.h"
#include "base/values/uvalue.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationsnapshot.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/pautomationcurve.h"
#include "model/devices/nodes/pdevicenode.h"

#include <algorithm>

namespace
{

// getCurve() hands out a counted reference, so a curve obtained here has to be released again. A
// lane without a curve is left alone.
void clearCurveOffset(MAutomationTrackEvent* track)
{
    if (PAutomationCurve* curve = track->getCurve())
    {
        curve->setOffset(0.0);
        curve->releaseRef();
    }
}

// Reports false when the lane has no curve or the curve answers with a state other than 0. Callers
// must test the result before they use value.
bool curveValueAt(MAutomationTrackEvent* track, double time, double& value)
{
    PAutomationCurve* curve = track->getCurve();
    if (!curve) return false;
    const bool found = curve->getValueState(time, &value) == 0;
    curve->releaseRef();
    return found;
}

// Leaves value untouched when the attribute is missing, so a stored 0.0 can be told from nothing
// stored.
bool attributeValue(MAutomationTrackEvent* track, uint32 id, double& value)
{
    FIntIDAttribute* entry = track->find(id);
    if (!entry) return false;
    value = entry->getFloat();
    return true;
}

} // namespace

void MAutomationRecorder::setPreviewMode(bool on)
{
    if (isPreviewMode() == on) return;
    if (on)
    {
        // Preview cannot start while a write pass is open. The request is dropped without a
        // result, so a caller that needs to know has to ask isPreviewMode() afterwards.
        if (!writing.empty()) return;
        stateWord |= kPreviewMode;
    }
    else
    {
        // setPreview() erases from previewTracks, which would invalidate the iterator of a loop
        // over the member itself; hence the copy.
        const std::vector<MAutomationTrackEvent*> tracks = previewTracks;
        for (MAutomationTrackEvent* track : tracks)
            setPreview(track, false);
        stateWord &= ~(kPreviewMode | kPreviewSuspended);
    }
    announce();
}

// Fails for a null lane, for adding a lane outside preview mode and for adding one that is
// excluded from writing. Asking for the state a lane already has succeeds.
bool MAutomationRecorder::setPreview(MAutomationTrackEvent* track, bool on)
{
    if (!track) return false;
    if (on && !isPreviewMode()) return false;
    const uint32 flags = track->getTrackFlags();
    const bool inPreview = (flags & MAutomationTrackEvent::kInPreview) != 0;
    const bool wasEmpty = previewTracks.empty();
    if (inPreview == on)
    {
        if (!on && (flags & MAutomationTrackEvent::kPreviewSuspended)) track->setPreviewState(false, false);
        return true;
    }
    if (on)
    {
        if (isExcludedFromWrite(track)) return false;
        rememberOldValue(track);
        previewTracks.push_back(track);
        // Grouped parameters would join here; no device groups its parameters yet.
    }
    else
    {
        track->setPreviewState(false, false);
        clearCurveOffset(track);
        track->setDifference(0.0f);
        double value = 0.0;
        // When the curve gives a value at this position, the lane is heard from its automation
        // again. Only without one does the parameter need its remembered value, and a lane
        // excluded from writing is not put back.
        const bool heard =
            followsAutomation(track) && curveValueAt(track, getTransport()->getPosition(), value);
        if (!isExcludedFromWrite(track) && !heard) restoreOldValue(track);
        if (track->getTrackFlags() & MAutomationTrackEvent::kTrim)
        {
            // The neutral position of a trim parameter is 0.5: followPreviews() uses v - 0.5 as
            // the curve offset, so 0.5 yields 0.0.
            if (UValue* parameter = track->getParameterValue()) setParameter(parameter, 0.5f);
        }
        else
        {
            track->removeAttribute(kOldValueId);
        }
        previewTracks.erase(std::remove(previewTracks.begin(), previewTracks.end(), track),
                            previewTracks.end());
    }
    if (previewTracks.empty()) stateWord &= ~kPreviewSuspended;
    // Only the change between an empty and a filled list is announced: adding the first lane is,
    // adding a second is not.
    if (wasEmpty != previewTracks.empty()) announce();
    return true;
}

// Suspending parks the previewed values in an attribute so that the old state can be heard;
// resuming brings them back and sends them to the device. Returns false when preview mode is off
// or nothing would change.
bool MAutomationRecorder::setPreviewSuspended(bool on)
{
    if (!isPreviewMode() || ((stateWord & kPreviewSuspended) != 0) == on) return false;
    setStateBit(kPreviewSuspended, on);
    const double t = getTransport()->getCursorTime();
    for (MAutomationTrackEvent* track : previewTracks)
    {
        UValue* parameter = track->getParameterValue();
        if (!parameter) continue;
        if (!on)
        {
            double value = 0.0;
            if (attributeValue(track, kPreviewValueId, value))
            {
                track->removeAttribute(kPreviewValueId);
                // setParameter() raises the settingParameter guard, so parameterChanged() does not
                // take this value for a move by the user.
                setParameter(parameter, static_cast<float>(value));
                if (PDeviceNode* device = track->getDeviceNode()) device->acceptValueChange(parameter, t);
            }
        }
        else
        {
            track->setFloat(kPreviewValueId, parameter->getNormalized(), 3);
        }
        track->setPreviewState(!on, on);
        // On resuming no offset is set here; the next followPreviews() derives it from the
        // parameter again.
        if (on) clearCurveOffset(track);
    }
    announce();
    return true;
}

// Called from onIdle() to keep the shown difference and the trim offset in step with the
// parameters. With a curve value of 0.40 and the parameter at 0.65, a continuous lane gets a
// difference of 0.25. A trim lane with its parameter at 0.60 gets a curve offset of 0.10.
void MAutomationRecorder::followPreviews(double t)
{
    const bool suspended = (stateWord & kPreviewSuspended) != 0;
    for (size_t k = previewTracks.size(); k-- > 0;)
    {
        MAutomationTrackEvent* track = previewTracks[k];
        UValue* parameter = track->getParameterValue();
        if (!parameter) continue;
        float v = parameter->getNormalized();
        if (!(track->getTrackFlags() & MAutomationTrackEvent::kTrim))
        {
            double base = 0.0;
            if (!(followsAutomation(track) && curveValueAt(track, t, base)))
            {
                double old = 0.0;
                if (attributeValue(track, kOldValueId, old))
                {
                    base = old;
                    // While suspended, the old value is held against later changes unless the user
                    // has the control in hand. The comparison spares a notification when the
                    // parameter is already there.
                    if (suspended && !parameter->isEditing() &&
                        parameter->getNormalized() != static_cast<float>(old))
                        setParameter(parameter, static_cast<float>(old));
                }
                else
                {
                    // With neither a curve value nor a remembered one there is nothing to compare
                    // with, so both sides become 0 and the difference is 0.
                    base = 0.0;
                    v = 0.0f;
                }
            }
            if (isContinuous(track)) track->setDifference(static_cast<float>(v - base));
        }
        else if (PAutomationCurve* curve = track->getCurve())
        {
            if (!suspended)
            {
                curve->setOffset(v - 0.5);
            }
            else
            {
                setParameter(parameter, 0.5f);
                curve->setOffset(0.0);
            }
            curve->releaseRef();
        }
    }
}

// Builds a list with one "data" entry per usable lane, holding device path, tag and value. It
// returns null when no lane qualifies, as the list is created with the first entry.
FAttributes* MAutomationRecorder::captureSnapshotData()
{
    // A single trim lane rules out the whole snapshot, because its parameter holds a correction
    // around 0.5 and not a value.
    for (MAutomationTrackEvent* track : previewTracks)
        if (track->getTrackFlags() & MAutomationTrackEvent::kTrim) return nullptr;
    FAttributes* list = nullptr;
    for (MAutomationTrackEvent* track : previewTracks)
    {
        if (isExcludedFromWrite(track)) continue;
        PDeviceNode* device = track->getDeviceNode();
        UValue* parameter = device ? device->getParameterByTag(track->getParameterTag()) : nullptr;
        if (!parameter) continue;
        auto* entry = new FAttributes;
        Veltraxon::String path;
        device->getPath(path, nullptr);
        path.toWideString();
        entry->setWideString("devPath", path.text16());
        entry->setInt("tag", track->getParameterTag());
        entry->setFloat("value", parameter->getNormalized());
        if (!list) list = new FAttributes;
        list->queueObject("data", entry);
    }
    return list;
}

// A negative time means the current position. Stopped and without a time, the passes are begun and
// finished in this call; otherwise they are opened at time and stay open for later moves and the
// idle pass. Either way preview mode ends.
bool MAutomationRecorder::punchPreview(double time)
{
    if (!isPreviewMode() || previewTracks.empty())
    {
        stateWord &= ~kPunchOnPlay;
        return false;
    }
    // Resuming first puts the parked values back into the parameters, which are read below for the
    // snapshot and the writing.
    if (stateWord & kPreviewSuspended) setPreviewSuspended(false);
    IRecorderTransport* transport = getTransport();
    const bool stopped = !transport->isRunning();
    const bool withoutTime = time < 0.0;
    if (withoutTime) time = transport->getPosition();

    if (snapshots)
        if (FAttributes* data = captureSnapshotData())
        {
            snapshots->addPunchSnapshot(data, maxSnapshots);
            deferChanged(kSnapshotsChanged);
        }

    std::vector<MAutomationTrackEvent*> finish;
    std::vector<MAutomationTrackEvent*> leave;
    const std::vector<MAutomationTrackEvent*> tracks = previewTracks;
    for (MAutomationTrackEvent* track : tracks)
    {
        MAutomationTrack* owner = track->getAutomationTrack();
        UValue* parameter = track->getParameterValue();
        // Lanes that cannot be written are collected and leave preview after the loop through
        // setPreview(), which can restore their old value.
        if (!owner || isExcludedFromWrite(track) || !owner->isWrite() || !parameter)
        {
            leave.push_back(track);
            continue;
        }
        track->setPreviewState(false, false);
        // The offset served the preview only. followPreviews() no longer visits the lane after the
        // punch, so an offset left here would stay on the curve.
        clearCurveOffset(track);
        const bool trim = (track->getTrackFlags() & MAutomationTrackEvent::kTrim) != 0;
        if (withoutTime && stopped)
        {
            // A whole pass at the position: the fill options decide its extent.
            if (trim)
                trimRange(track, parameter, true);
            else
                beginPass(track, time, parameter->getNormalized());
            finish.push_back(track);
        }
        else
        {
            if (trim)
                writeTrim(track, time, parameter, true, false);
            else
                writeValue(owner, track, time, track->getParameterTag(), parameter->getNormalized(), true);
            // Nobody holds this control, so no release will follow from parameterChanged(). The
            // pass has to be marked as released here.
            if (auto* state = static_cast<MAutomationWriteState*>(track->getWriteState()))
                if (!parameter->isEditing()) state->flags |= MAutomationWriteState::kReleased;
        }
    }
    for (MAutomationTrackEvent* track : leave)
        setPreview(track, false);
    for (MAutomationTrackEvent* track : finish)
    {
        if (track->getTrackFlags() & MAutomationTrackEvent::kTrim)
            endTrimPass(track, -1.0);
        else
            endPass(track, true);
    }
    // The punched lanes did not go through setPreview(), so they are still listed.
    previewTracks.clear();
    stateWord &= ~(kPreviewMode | kPunchOnPlay);
    if (withoutTime && stopped) punchOutAll();
    announce();
    return true;
}
