#pragma once
// PTrackCountLimits, the seam through which commands that add tracks ask
// whether a number of tracks of a class may still be added, and have the
// limit's message shown when not. The program has no track limits: the
// installed object allows every count; a limited edition or a test installs
// its own.

#include "base/object/ftypes.h"

class PTrackCountLimits
{
public:
    virtual ~PTrackCountLimits() = default;

    // True when the class has no limit or room for `count` more tracks.
    virtual bool mayAdd(const char8* className, int32 count);
    virtual void showLimitMessage(const char8* className);

    // The installed limits; the allowing default when none is installed.
    static PTrackCountLimits& get();
    // Not owned; null gives the default back.
    static void install(PTrackCountLimits* limits);
};
