// What the automation node and its lanes ask of the automation tracks, the
// playback curves and the recorder (mautomationlinks.h), answered by the
// real classes.

#include "model/automation/mautomationlinks.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mautomationtranslator.h"
#include "model/automation/pautomationcurve.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"

#include <new>

namespace AutomationLinks
{

// Throws when memory runs out, unlike newEmptyCurve, which turns that failure into null.
MAutomationTrack* newTrack(MRoot* root, const PConnectionInfo& connection)
{
    return new MAutomationTrack(root, connection);
}

// A null track gives a null root; translate counts on this for a lane that has no track.
MRoot* rootOf(MAutomationTrack* track)
{
    return track ? track->getRoot() : nullptr;
}

void setRoot(MAutomationTrack* track, MRoot* root)
{
    if (track) track->setRoot(root);
}

void setOwner(MAutomationTrack* track, MAutomationNode* owner)
{
    if (track) track->setOwner(owner);
}

PDeviceNode* connectedNode(MAutomationTrack* track)
{
    return track ? track->getConnectedNode() : nullptr;
}

bool connect(MAutomationTrack* track, PDeviceNode* node)
{
    return track && track->setConnectedObject(node);
}

void refreshConnection(MAutomationTrack* track)
{
    if (track) track->refreshConnection();
}

bool getConnectionPath(MAutomationTrack* track, Veltraxon::String& path)
{
    return track && track->getConnectionPath(path);
}

// With a null track the path keeps what the caller had in it, so set it beforehand if it is read
// afterwards.
void getStoredPath(MAutomationTrack* track, Veltraxon::String& path)
{
    if (track) path = track->getConnectionInfo().deviceName;
}

void setStoredPath(MAutomationTrack* track, const Veltraxon::String& path)
{
    if (!track) return;
    // The whole connection info is copied, changed and handed back, so replacing deviceName leaves
    // its other fields as they were.
    PConnectionInfo info(track->getConnectionInfo());
    info.deviceName = FString(path);
    track->setConnectionInfo(info);
}

bool isRead(MAutomationTrack* track)
{
    return track && track->isRead();
}

bool isWrite(MAutomationTrack* track)
{
    return track && track->isWrite();
}

void setSwitches(MAutomationTrack* track, bool read, bool write)
{
    if (!track) return;
    track->setRead(read);
    track->setWrite(write);
}

void requestCurveRebuild(MAutomationTrack* track)
{
    if (track) track->requestCurveRebuild();
}

void markChasePending(MAutomationTrack* track)
{
    if (track) track->markChasePending();
}

void addLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    if (track) track->addTrackOfTag(lane);
}

void removeLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    if (track) track->removeTrackOfTag(lane);
}

bool hasLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    return track && track->hasTrack(lane);
}

PAutomationCurve* newEmptyCurve(int32 tag)
{
    try
    {
        // The cast keeps the bits of the tag, so -1 becomes 4294967295.
        return new PAutomationCurve(static_cast<uint32>(tag), nullptr, 0, false);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

PAutomationCurve* translate(MAutomationTrackEvent* lane)
{
    if (!lane) return nullptr;
    MAutomationTranslator translator;
    MRoot* root = rootOf(lane->getAutomationTrack());
    MDataNode* points = lane->getPointList();
    // Without a point list the translator answers with an empty curve. If only the root is
    // missing, the points are still translated, but with their own start values as times, because
    // no context is there to convert them.
    if (!root || !points) return translator.translate(lane, nullptr);
    auto* context = new MContext(root, points);
    PAutomationCurve* curve = translator.translate(lane, context);
    // The context is needed only during the translation; this gives up the reference that came
    // with creating it.
    context->releaseRef();
    return curve;
}

void retainCurve(PAutomationCurve* curve)
{
    if (curve) curve->addRef();
}

void releaseCurve(PAutomationCurve* curve)
{
    if (curve) curve->releaseRef();
}

// Consumes the caller's reference on either path, so the caller must not release the curve again.
// With other holders left, the track takes the reference over and lets it go later; without a
// track it is released directly, whatever the count.
void dropCurve(MAutomationTrack* track, PAutomationCurve* curve)
{
    if (!curve) return;
    // Held by no one else (in particular by no published playback set): it
    // can go at once.
    if (!track || curve->getRefCount() == 1)
        curve->releaseRef();
    else
        track->deferRelease(curve);
}

bool curveHasEndPoints(PAutomationCurve* curve)
{
    return curve && curve->hasEndPoints();
}

int32 curveValueState(PAutomationCurve* curve, double time, double& value)
{
    // Cleared first so that a null curve leaves 0.0 in value along with its state of 2.
    value = 0.0;
    return curve ? curve->getValueState(time, &value) : 2;
}

void recorderActivated(bool state)
{
    MAutomationRecorder::instance().activate(state);
}

void markTrimUpdatePending()
{
    MAutomationRecorder::instance().markTrimUpdatePending();
}

} // namespace AutomationLinks
