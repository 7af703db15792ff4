// What a root does when the project list makes it the active project or lets
// it go: the studio, the transport's tracks, the idle pass and the audio
// set-up follow the active root.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mdatanode.h"
#include "model/project/iaudiosetup.h"
#include "model/root/mroot.h"
#include "model/root/mroottransport.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrack.h"
#include "transport/transport/tgtransport.h"

namespace
{

// Keeps the root's modified mark through a switch: activation is no edit.
class MRootModifiedKeeper
{
public:
    // Reads the mark once, before the switch touches the root; a keeper made any later could
    // preserve a mark set by the switch itself.
    explicit MRootModifiedKeeper(MRoot& root)
        : root(root), modified(root.getRootState() & MRoot::kRootModified)
    {
    }
    ~MRootModifiedKeeper()
    {
        // Written back in both directions: a clean root must not come out modified, nor a modified
        // one clean.
        if (modified)
            root.setModified();
        else
            root.clearModifiedMark();
    }

private:
    MRoot& root;
    bool modified;
};

void flushDeferredNotices()
{
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
}

} // namespace

// Brings the root up in a fixed order: transport and audio set-up, device states, tempo and
// signature tracks, then the tracks themselves. False means that the studio could not restore its
// devices; the activation still runs to its end.
bool MRoot::refreshContent()
{
    // Declared first, so its destructor runs last and also covers what setActivating(false) does.
    MRootModifiedKeeper keeper(*this);
    setActivating(true);
    MRootTransport& transport = MRootTransport::get();
    transport.setProjectLength(getLength());
    transport.projectActivated(this);
    if (audioSetup) audioSetup->applySetup();

    bool restored = true;
    PStudio* studio = PStudio::instance();
    // A pending stream wins over pending attributes, which are then not even asked for; with
    // neither, the devices are reset. What is taken belongs to this method and is freed even when
    // there is no studio to read it.
    if (FMemoryStream* stream = takeStudioStream())
    {
        if (studio)
        {
            stream->rewind();
            FNewArchive archive(stream, false);
            restored = studio->readDeviceStates(archive);
        }
        delete stream;
    }
    else if (FAttributes* attributes = takeStudioAttributes())
    {
        if (studio) restored = studio->restoreAttributes(*attributes);
        attributes->releaseRef();
    }
    else if (studio)
        studio->resetProjectDevices();

    if (TGTransport* global = TGTransport::getGlobal())
    {
        // The transport follows the tracks through the root, not as their dependent.
        global->setTempoTrack(getTempoTrack());
        if (tempoTrack) tempoTrack->removeDependent(global);
        global->setSignatureTrack(getSignatureTrack());
        if (signatureTrack) signatureTrack->removeDependent(global);
    }

    {
        CmLinkedList tracks;
        tracks.ownership = 0;
        collectTracks(tracks, true, true);
        // Every collected track hears this message before MGroupEvent::refreshContent below starts
        // on the content.
        for (int32 i = 0; i < tracks.count(); ++i)
        {
            FMessage message("Before Activate");
            tracks.at(i)->notify(message);
        }
    }

    MGroupEvent::refreshContent();
    // The tracks are connected: the devices may now resolve what their
    // restored states name (the track mixer's stored channel paths), and the
    // solo handling counts the project's channels anew.
    if (studio) studio->devicesRestored();

    if (!hasBeenActivated())
    {
        MDataNode* node = getChildNode();
        if (!node || node->instanceCount() == 0) flushDeferredNotices();
        // queueNode turns nodes away until the root has been activated once, so this first pass
        // leaves nothing in the update queue.
        markActivated();
    }

    if (studio) studio->refreshAfterActivation();
    renumberTracks();
    transport.relocate();
    // From here on notify receives "Idle"; invalidateContexts takes the registration back.
    UController::instance().addIdleClient(this);

    setActivating(false);
    return restored;
}

bool MRoot::invalidateContexts()
{
    MRootModifiedKeeper keeper(*this);
    MRootTransport::get().projectDeactivated(this);
    // The device states must be stored before resetProjectDevices below; the next refreshContent
    // takes them up again. A closing root skips this.
    if (!isClosing()) setStudioAttributes(createStudioAttributes());
    MTrack::saveAllChannelStates();
    if (TGTransport* global = TGTransport::getGlobal())
    {
        // The transport lets go of the tracks before the group is invalidated.
        global->setTempoTrack(nullptr);
        global->setSignatureTrack(nullptr);
    }

    MGroupEvent::invalidateContexts();

    UController::instance().removeIdleClient(this);
    if (PStudio* studio = PStudio::instance()) studio->resetProjectDevices();
    if (isClosing()) flushDeferredNotices();
    return true;
}

// Null without a studio, when storing fails, or when this root is not active, as the devices then
// do not hold its state. Otherwise the caller owns the reference.
FAttributes* MRoot::createStudioAttributes()
{
    PStudio* studio = PStudio::instance();
    if (!studio || !isActive()) return nullptr;
    auto* attributes = new FAttributes;
    if (!studio->storeAttributes(*attributes))
    {
        delete attributes;
        return nullptr;
    }
    return attributes;
}

FMemoryStream* MRoot::createStudioStream()
{
    PStudio* studio = PStudio::instance();
    if (!studio || !isActive()) return nullptr;
    auto* stream = new FMemoryStream;
    bool written = false;
    {
        // The block ends the archive before the stream is checked, truncated and rewound.
        FNewArchive archive(stream, true);
        written = studio->writeDeviceStates(archive);
    }
    if (!written || !stream->isValid())
    {
        delete stream;
        return nullptr;
    }
    stream->truncate();
    stream->rewind();
    return stream;
}
