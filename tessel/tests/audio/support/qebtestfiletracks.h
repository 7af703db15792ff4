#pragma once
// Audio tracks of files on the channels of a test mixer, the way the render
// benchmark and the offline render tests build a session: one event of a
// clip on each track, no automatic fades, and each track on an audio channel
// of its own that plays into "Stereo Out" with the track as its source. Made
// while the root is suspended.

#include "audio/channels/qebaudiochannel.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/operators/qeboptrack.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/root/mroot.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

// The node takes over the caller's reference; false when it refused it.
inline bool qebTestInsertEvent(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    if (!accessor) return false;
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// A track in the project's list holding one event of the clip, placed in
// seconds; the list keeps the track.
inline MAudioTrackEvent* qebTestAddFileTrack(MRoot* project, PAudioClip* clip, double start, double length,
                                             double offset = 0.0)
{
    auto* track = new MAudioTrackEvent(project, PConnectionInfo(), u"Audio");
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(0);
    track->setAutoFadeSettings(settings);
    qebTestInsertEvent(project->getChildNode(), track);
    auto* event = new MAudioEvent(clip);
    event->setStart(start);
    event->setLength(length);
    event->setOffset(offset);
    qebTestInsertEvent(track->getChildNode(), event);
    return track;
}

// An audio channel of `channels` that the rig keeps, playing the track;
// `connected` turns false when the track did not connect.
inline QEBAudioChannel* qebTestPlayTrack(QebTestMixerRig& rig, MAudioTrackEvent* track, int32 channels,
                                         bool& connected)
{
    auto* channel = new QEBAudioChannel(u"Audio", nullptr, channels);
    rig.addChannel(channel);
    QebTestMixerRig::unitOf(*channel).setSource(channel->getTrack());
    channel->setPlayContext(nullptr);
    MAudioTrack* data = track->getAudioTrack();
    data->setChannel(channel);
    connected = data->connect() && connected;
    return channel;
}
