// Media put into the arrangement: the pool packs them into a transfer and
// asks the project window to insert it ("Edit"/"Insert"), whose track list
// makes the events. Nothing is shown here: a command that cannot run stays
// disabled.

#include "audio/pool/ppool.h"

#include "audio/events/pmediadescriptor.h"
#include "audio/events/pregionclip.h"
#include "audio/files/audiofile.h"
#include "base/actions/gaction.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <cstring>

namespace
{

// The names double as keys: insertIntoProject compares them byte for byte with the name an action
// carries, so rewording one here alone makes its command lose its position.
constexpr const char* kPoolInsertAtOrigin = "Insert into Project at Origin";
constexpr const char* kPoolInsertAtLeftLocator = "Insert into Project at Left Locator";
constexpr const char* kPoolInsertOnNewTrack = "Insert on new track into Project at Left Locator";
// The time code wraps after one day.
constexpr double kPoolInsertDay = 86400.0;

bool poolInsertIs(const char* name, const char* wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

TTime poolInsertLeftLocator()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getLeftLocator() : TTime(TTimeDomain::secondsDomain, 0.0);
}

double poolInsertProjectStart()
{
    TransportDevice* device = TransportDevice::getInstance();
    return device ? device->getProjectStart().seconds() : 0.0;
}

} // namespace

// Descriptors are found by C++ type, audio files and region clips by class name before the static
// cast. Null and every other class answer 0.
double PPool::getOriginTime(CmObject* medium)
{
    if (!medium) return 0.0;
    if (auto* descriptor = dynamic_cast<PMediaDescriptor*>(medium)) return descriptor->getOriginTime();
    if (medium->isA("AudioFile")) return static_cast<AudioFile*>(medium)->getOriginTime();
    if (medium->isA("PRegionClip")) return static_cast<PRegionClip*>(medium)->getOriginTime();
    return 0.0;
}

// Answers false when there is no root, no media or no project window. Otherwise it sends one
// action to the window, and true means that it was sent, not that events were made.
bool PPool::insertIntoProject(PPool* pool, const char* /*category*/, const char* name,
                              const CmContainer& media, bool checkOnly)
{
    MRoot* root = pool ? pool->getRoot() : nullptr;
    if (!root) root = MProject::instance()->getRoot();
    if (!root || media.count() == 0) return false;
    auto* window = CmObject::castFromUnknown(root->getWindow(), "CmObject");
    if (!window) return false;
    // The check ends before anything is allocated or sent, so it can be repeated without side
    // effects.
    if (checkOnly) return true;

    const bool atOrigin = poolInsertIs(name, kPoolInsertAtOrigin);
    const bool newTracks = poolInsertIs(name, kPoolInsertOnNewTrack);
    // A new track also starts at the left locator. A name that is none of the three sends no
    // "Time" at all.
    const bool atLeftLocator = newTracks || poolInsertIs(name, kPoolInsertAtLeftLocator);

    auto* matrix = new MTransferMatrix;
    // Read once: the project start is the same for every row.
    const double projectStart = atOrigin ? poolInsertProjectStart() : 0.0;
    for (int32 i = 0; i < media.count(); ++i)
    {
        CmObject* medium = media.at(i);
        if (!medium) continue;
        double time = 0.0;
        if (atOrigin)
        {
            // In seconds from the project start: an origin of 90000 with a start at 3000 gives
            // 87000, which is past the day and becomes 600. For the other commands each row keeps
            // 0 and "Time" alone sets the place.
            time = getOriginTime(medium) - projectStart;
            if (time >= kPoolInsertDay) time -= kPoolInsertDay;
        }
        matrix->addTransferEvent(new MTransferEvent(medium, time));
    }

    auto* action = new GAction("Edit", "Insert");
    // Passed with false, since this function keeps its own reference to the matrix and gives it up
    // at the end. The new TTime objects go in with true and are not released here.
    action->setObject("Transfer", matrix, false);
    if (atOrigin)
        action->setObject("Time", new TTime(TTimeDomain::secondsDomain, 0.0), true);
    else if (atLeftLocator)
        action->setObject("Time", new TTime(poolInsertLeftLocator()), true);
    if (newTracks)
        action->setInt("NewTracks", 1);
    else
        action->setInt("SelectedTrack", 1);
    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    window->notify(message);
    // The action refers to the matrix, so it is let go first.
    action->releaseRef();
    // The transfer ends with the call: the track list placed copies.
    matrix->releaseRef();
    return true;
}

bool PPool::executeInsertCommand(PPool* pool, GAction* action, const CmContainer& media, bool checkOnly)
{
    if (!action) return false;
    return insertIntoProject(pool, action->getCategory().text8(), action->getName().text8(), media,
                             checkOnly);
}
