#pragma once
// The audio member of the track-event constructors: asked whether it can make
// a track for something dropped on the track list (an audio file, a clip of
// the pool, a region, an audio event or part), and then making it. The new
// track is made as the "Audio" track component makes it, then takes the
// dropped clip's name, a musical time domain for musical material, and a
// channel of the clip's channel count (stereo without one).

#include "model/tracks/mtrackevent.h"

class CmObject;
class MAudioTrackEvent;
class PAudioClip;

class MAudioTrackConstructor final : public MTrackEventConstructor
{
public:
    // A new track event for `object` in `parent`, one reference for the
    // caller; null when the studio has no audio device.
    MAudioTrackEvent* construct(CmObject* object, MRoot* parent);
    bool canConstruct(CmObject* object);

    // The track list hands over events.
    MTrackEvent* create(CmObject* event, MRoot* root) override;
    bool accepts(CmObject* event, MRoot* root) override;

    // The clip qualifies as musical material by what its file told: REX
    // slices or a tempo grid.
    static bool isMusicalMaterial(PAudioClip* clip);
    // The browser's flag: new tracks take over the preview volume.
    static void setPreviewVolumeTakeover(bool on);
    static bool isPreviewVolumeTakeover();
};
