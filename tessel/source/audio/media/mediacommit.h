#pragma once
// Attribute edits of media reach their files (and the media database) through
// the media database's commit scheduler, which writes them on idle. It lives
// above this layer and installs itself here at start-up; without it a caller
// writes the file itself.

#include "base/object/funknown.h"

namespace WzMedia
{

class MediaCommit
{
public:
    // A medium, or a list of media, to be committed.
    using Scheduler = void (*)(Veltraxon::FUnknown* item);

    static void setScheduler(Scheduler scheduler);
    // True when the item now waits for the scheduler; false without one.
    static bool schedule(Veltraxon::FUnknown* item);
};

} // namespace WzMedia
