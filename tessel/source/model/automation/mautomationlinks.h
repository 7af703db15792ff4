#pragma once
// What the automation node and its lanes ask of the automation tracks, the
// playback curves, the recorder and the device model, gathered in one place:
// the node and the lanes never call those classes directly, so that each
// question has one answer here.

#include "base/strings/fstring.h"
#include "model/tracks/mtrack.h"

#include <vector>

class MAutomationNode;
class MAutomationTrackEvent;
class MRoot;
class PAutomationCurve;
class PConnectionInfo;
class PDeviceNode;

#include "model/automation/mautomationtrack.h"

namespace AutomationLinks
{

// Device-node flag: the node's automation lives with its parent.
constexpr uint32 kAutomationOnParent = 0x4;
// The old-tag lookup's refusal.
constexpr int32 kOldTagRefused = -2;

// ----- Automation tracks -----
// A new track (one reference for the caller).
MAutomationTrack* newTrack(MRoot* root, const PConnectionInfo& connection);
MRoot* rootOf(MAutomationTrack* track);
void setRoot(MAutomationTrack* track, MRoot* root);
void setOwner(MAutomationTrack* track, MAutomationNode* owner);
PDeviceNode* connectedNode(MAutomationTrack* track);
// Connects (none disconnects); the track's answer.
bool connect(MAutomationTrack* track, PDeviceNode* node);
void refreshConnection(MAutomationTrack* track);
bool getConnectionPath(MAutomationTrack* track, Veltraxon::String& path);
// The path text of a type-7 connection.
void getStoredPath(MAutomationTrack* track, Veltraxon::String& path);
void setStoredPath(MAutomationTrack* track, const Veltraxon::String& path);
bool isRead(MAutomationTrack* track);
bool isWrite(MAutomationTrack* track);
void setSwitches(MAutomationTrack* track, bool read, bool write);
void requestCurveRebuild(MAutomationTrack* track);
void markChasePending(MAutomationTrack* track);
void addLane(MAutomationTrack* track, MAutomationTrackEvent* lane);
void removeLane(MAutomationTrack* track, MAutomationTrackEvent* lane);
bool hasLane(MAutomationTrack* track, MAutomationTrackEvent* lane);

// ----- Curves -----
// An empty curve of the tag (one reference for the caller).
PAutomationCurve* newEmptyCurve(int32 tag);
PAutomationCurve* translate(MAutomationTrackEvent* lane);
void retainCurve(PAutomationCurve* curve);
void releaseCurve(PAutomationCurve* curve);
// Lets go of a replaced curve: at once when no one else holds it, else
// through the track's deferred releases.
void dropCurve(MAutomationTrack* track, PAutomationCurve* curve);
bool curveHasEndPoints(PAutomationCurve* curve);
int32 curveValueState(PAutomationCurve* curve, double time, double& value);

// ----- Recorder -----
void recorderActivated(bool state);
void markTrimUpdatePending();

// ----- Device model -----
int32 defaultAutomationTag(PDeviceNode* node);
// False when the node keeps the tag as it is.
bool translateTag(PDeviceNode* node, int32 tag, int32& translated);
// The new tag and sub-node of an old tag; kOldTagRefused refuses.
int32 lookupOldTag(PDeviceNode* device, int32 oldTag, int32& newTag, PDeviceNode*& subNode);
int32 countAutomatable(PDeviceNode* device);
bool getAutomatable(PDeviceNode* device, int32 index, PDeviceNode*& node, int32& tag);
void automationChanged(PDeviceNode* node, int32 tag);
// The category name of a tag; empty when it has none.
FString getParameterCategory(PDeviceNode* node, int32 tag);
// The parameter values linked to a tag.
void getLinkedTags(PDeviceNode* node, int32 tag, std::vector<int32>& tags);

} // namespace AutomationLinks
