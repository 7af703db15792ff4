// The track classes of the mixer's own channels: a project makes a group or
// an effect-return track through the component registry ("Track Class"),
// and the track names the mixer's channel kind in its connection record.
// Registered by the "QEBTracks" initializer at start-up.

#include "audio/channels/qebaudiochannel.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackevent.h"

// The audio track's channel as the class registry makes it: bare.
CM_IMPLEMENT_CLASS(QEBAudioChannel, QEBChannel, 1);

namespace
{

constexpr const char8* kMultitrackDevice = "QEB Multitrack";
constexpr int32 kUnlimited = 0x7FFFFFFF;
// The mixer's channel numbers in the connection record.
constexpr int32 kGroupChannelNumber = 4;
constexpr int32 kFxChannelNumber = 5;

CmObject* createChannelTrack(Veltraxon::FUnknown* context, int32 channelNumber, int32 trackKind)
{
    // Only a project root owns tracks; anything else gives a track of no root.
    CmObject* object = CmObject::castFromUnknown(context, "MRoot");
    auto* root = object ? static_cast<MRoot*>(object) : nullptr;
    const PConnectionInfo connection(kMultitrackDevice, channelNumber);
    auto* track = new MDeviceTrackEvent(root, connection, trackKind);
    if (root) track->setDomain(root->getDomain());
    return track;
}

CmObject* createGroupChannelTrack(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    return createChannelTrack(context, kGroupChannelNumber, MDeviceTrackEvent::kGroupChannel);
}

CmObject* createFxChannelTrack(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    return createChannelTrack(context, kFxChannelNumber, MDeviceTrackEvent::kEffectChannel);
}

bool registerChannelTracks()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent("Track Class", "Group Channel", kUnlimited, createGroupChannelTrack);
        registry->registerComponent("Track Class", "FX Channel", kUnlimited, createFxChannelTrack);
    }
    return true;
}

FInitializer gChannelTracksRecord(registerChannelTracks, "QEBTracks");

} // namespace
