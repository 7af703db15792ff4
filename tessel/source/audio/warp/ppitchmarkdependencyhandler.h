#pragma once
// PPitchMarkDependencyHandler drops a clip's cached pitch marks ("OLA src
// segments") when the clip's audio changed, so that the next pitch-mark
// stream analyses the new audio. One instance, registered with the media
// registry at start-up and removed at shutdown.

#include "audio/media/pmediaregistry.h"

class PPitchMarkDependencyHandler : public WzMedia::IMediumDependend
{
public:
    static constexpr const char8* kPitchMarksKey = "OLA src segments";

    // Only when the medium's audio-data-changed node flag is set; any other
    // change keeps the marks.
    void mediumChanged(CmObject* medium) override;

    // The global instance.
    static PPitchMarkDependencyHandler& instance();
};
