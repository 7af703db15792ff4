/*
 * Holds one function pointer for the whole process, which setScheduler replaces and schedule
 * calls.
 */
#include "audio/media/mediacommit.h"

#include "base/object/fseam.h"

#include <atomic>

namespace WzMedia
{

namespace
{
std::atomic<MediaCommit::Scheduler> gCommitScheduler{nullptr};
}

QUIVRA_SEAM(mediaCommitSchedulerSeam, "MediaCommit::setScheduler", "orlin_media");

void MediaCommit::setScheduler(Scheduler scheduler)
{
    mediaCommitSchedulerSeam.setInstalled(scheduler != nullptr);
    gCommitScheduler.store(scheduler);
}

bool MediaCommit::schedule(Veltraxon::FUnknown* item)
{
    // Read once into a local, so the null test and the call use the same scheduler.
    Scheduler scheduler = gCommitScheduler.load();
    if (!scheduler || !item) return false;
    scheduler(item);
    return true;
}

} // namespace WzMedia
