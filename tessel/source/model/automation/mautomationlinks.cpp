#include "model/automation/mautomationlinks.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtranslator.h"
#include "model/automation/pautomationcurve.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"

#include <algorithm>

#include <new>

// ----- Curves (the same for either automation track) -----

namespace AutomationLinks
{

PAutomationCurve* newEmptyCurve(int32 tag)
{
    try
    {
        return new PAutomationCurve(static_cast<uint32>(tag), nullptr, 0, false);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

PAutomationCurve* translate(MAutomationTrackEvent* lane)
{
    MDataNode* list = lane ? lane->getPointList() : nullptr;
    if (!list) return nullptr;
    MContext* context = MContext::createContext(list);
    const int32 kind = lane->getKind();
    const bool ramps =
        kind == MAutomationTrackEvent::kContinuous || kind == MAutomationTrackEvent::kContinuous2;
    MAutomationTranslator translator;
    PAutomationCurve* curve =
        translator.translatePoints(static_cast<uint32>(lane->getTag()), ramps, list, context);
    if (context) context->releaseRef();
    return curve;
}

void retainCurve(PAutomationCurve* curve)
{
    if (curve) curve->addRef();
}

void releaseCurve(PAutomationCurve* curve)
{
    if (curve) curve->release();
}

bool curveHasEndPoints(PAutomationCurve* curve)
{
    return curve && curve->hasEndPoints();
}

int32 curveValueState(PAutomationCurve* curve, double time, double& value)
{
    value = 0.0;
    return curve ? curve->getValueState(time, &value) : 2;
}

} // namespace AutomationLinks

#if __has_include("model/automation/mautomationtrack.h")

#include "model/automation/mautomationrecorder.h"

namespace AutomationLinks
{

MAutomationTrack* newTrack(MRoot* root, const PConnectionInfo& connection)
{
    return new MAutomationTrack(root, connection);
}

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
    if (!track) return false;
    return node ? track->setConnectedObject(node) : track->resetConnection();
}

void refreshConnection(MAutomationTrack* track)
{
    if (track) track->refreshConnection();
}

bool getConnectionPath(MAutomationTrack* track, Veltraxon::String& path)
{
    return track && track->getConnectionPath(path);
}

void getStoredPath(MAutomationTrack* track, Veltraxon::String& path)
{
    if (track) path = track->getConnectionInfo().deviceName;
}

void setStoredPath(MAutomationTrack* track, const Veltraxon::String& path)
{
    if (!track) return;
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
    if (track && !track->hasTrack(lane)) track->addTrackOfTag(lane);
}

void removeLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    if (track && track->hasTrack(lane)) track->removeTrackOfTag(lane);
}

bool hasLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    return track && track->hasTrack(lane);
}

// The engine may still read the old curve: it goes once the engine has
// acknowledged a later rebuild and no one else holds it.
void dropCurve(MAutomationTrack* track, PAutomationCurve* curve)
{
    if (!curve) return;
    if (track)
        track->deferRelease(curve);
    else
        releaseCurve(curve);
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

#else

CM_IMPLEMENT_CLASS(MAutomationTrack, MTrack, 2);

MAutomationTrack::MAutomationTrack(MRoot* root, const PConnectionInfo& connection)
    : MTrack(nullptr, connection), root(root)
{
}

MAutomationTrack::MAutomationTrack(const MAutomationTrack& other)
    : MTrack(other), root(other.root), read(other.read), write(other.write)
{
}

bool MAutomationTrack::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt16u(read ? 1 : 0) || !stream->writeInt16u(write ? 1 : 0)) return false;
    return MTrack::writeBinary(archive);
}

bool MAutomationTrack::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    uint16 r = 0;
    uint16 w = 0;
    if (!stream || !stream->readInt16u(r) || !stream->readInt16u(w)) return false;
    read = r != 0;
    write = w != 0;
    return MTrack::readBinary(archive);
}

bool MAutomationTrack::storeAttributes(FAttributes& attributes)
{
    MTrack::storeAttributes(attributes);
    attributes.setInt("Read", read ? 1 : 0);
    attributes.setInt("Write", write ? 1 : 0);
    return true;
}

bool MAutomationTrack::restoreAttributes(FAttributes& attributes)
{
    MTrack::restoreAttributes(attributes);
    int16 r = 0;
    int16 w = 0;
    attributes.getInt16("Read", r);
    attributes.getInt16("Write", w);
    read = r != 0;
    write = w != 0;
    return true;
}

namespace AutomationLinks
{

MAutomationTrack* newTrack(MRoot* root, const PConnectionInfo& connection)
{
    return new MAutomationTrack(root, connection);
}

MRoot* rootOf(MAutomationTrack* track)
{
    return track ? track->root : nullptr;
}

void setRoot(MAutomationTrack* track, MRoot* root)
{
    if (track) track->root = root;
}

void setOwner(MAutomationTrack* track, MAutomationNode* owner)
{
    if (track) track->owner = owner;
}

PDeviceNode* connectedNode(MAutomationTrack* track)
{
    return track ? track->connected : nullptr;
}

bool connect(MAutomationTrack* track, PDeviceNode* node)
{
    if (!track) return false;
    if (track->connected == node) return true;
    if (track->connected)
    {
        track->read = track->connected->isReadEnabled();
        track->write = track->connected->isWriteEnabled();
    }
    track->connected = node;
    return true;
}

void refreshConnection(MAutomationTrack* track)
{
    if (!track || track->getConnectionInfo().type != MTrack::kConvertedDeviceID2 || !track->connected ||
        !track->owner)
        return;
    PDeviceNode* device = track->owner->getTrackDevice(0);
    if (!device) return;
    Veltraxon::String path;
    track->connected->getPath(path, device);
    setStoredPath(track, path);
}

bool getConnectionPath(MAutomationTrack* track, Veltraxon::String& path)
{
    if (!track || !track->owner) return false;
    PDeviceNode* device = track->owner->getTrackDevice(0);
    if (track->connected && device)
    {
        track->connected->getPath(path, device);
        return true;
    }
    if (track->getConnectionInfo().type == MTrack::kConvertedDeviceID2 && !track->connected)
    {
        path = track->getConnectionInfo().deviceName;
        return true;
    }
    path = FString("");
    return true;
}

void getStoredPath(MAutomationTrack* track, Veltraxon::String& path)
{
    if (track) path = track->getConnectionInfo().deviceName;
}

void setStoredPath(MAutomationTrack* track, const Veltraxon::String& path)
{
    if (!track) return;
    PConnectionInfo info(track->getConnectionInfo());
    info.deviceName = FString(path);
    track->setConnectionInfo(info);
}

bool isRead(MAutomationTrack* track)
{
    return track && track->read;
}

bool isWrite(MAutomationTrack* track)
{
    return track && track->write;
}

void setSwitches(MAutomationTrack* track, bool read, bool write)
{
    if (!track) return;
    track->read = read;
    track->write = write;
}

void requestCurveRebuild(MAutomationTrack* track)
{
    if (track) ++track->rebuilds;
}

void markChasePending(MAutomationTrack* /*track*/) {}

void addLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    if (track && !hasLane(track, lane)) track->lanes.push_back(lane);
    requestCurveRebuild(track);
}

void removeLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    if (!track) return;
    track->lanes.erase(std::remove(track->lanes.begin(), track->lanes.end(), lane), track->lanes.end());
    requestCurveRebuild(track);
}

bool hasLane(MAutomationTrack* track, MAutomationTrackEvent* lane)
{
    return track && std::find(track->lanes.begin(), track->lanes.end(), lane) != track->lanes.end();
}

// The stand-in track has no reader that could still hold the curve.
void dropCurve(MAutomationTrack* /*track*/, PAutomationCurve* curve)
{
    releaseCurve(curve);
}

void recorderActivated(bool /*state*/) {}
void markTrimUpdatePending() {}

} // namespace AutomationLinks

#endif

namespace AutomationLinks
{

int32 defaultAutomationTag(PDeviceNode* node)
{
    return node ? node->getDefaultAutomationTag() : -1;
}

bool translateTag(PDeviceNode* node, int32 tag, int32& translated)
{
    return node && node->translateTag(tag, translated);
}

int32 lookupOldTag(PDeviceNode* device, int32 oldTag, int32& newTag, PDeviceNode*& subNode)
{
    newTag = -1;
    subNode = nullptr;
    return device ? device->lookupOldTag(oldTag, newTag, subNode) : -1;
}

int32 countAutomatable(PDeviceNode* device)
{
    return device ? device->countParameters() : 0;
}

bool getAutomatable(PDeviceNode* device, int32 index, PDeviceNode*& node, int32& tag)
{
    if (!device || index < 0 || index >= device->countParameters()) return false;
    node = device;
    tag = device->getParameterTag(index);
    return true;
}

void automationChanged(PDeviceNode* node, int32 tag)
{
    if (node) node->automationChanged(tag);
}

FString getParameterCategory(PDeviceNode* node, int32 tag)
{
    return node ? node->getParameterCategory(tag) : FString("");
}

void getLinkedTags(PDeviceNode* /*node*/, int32 /*tag*/, std::vector<int32>& tags)
{
    tags.clear();
}

} // namespace AutomationLinks
