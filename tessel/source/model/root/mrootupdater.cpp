/*
 * Gathers changed data nodes and works them off in one pass over the project tree. The pass takes
 * the whole queue, follows owners upward under the root's read lock and copies change bits to the
 * nodes above. With that lock released, it tells tracks, edit contexts and registered dependents,
 * and only then finishes the nodes. References are counted by hand: the one taken on queueing
 * moves with the node and is given back by whoever takes it off the queue.
 */
#include "model/root/mrootupdater.h"

#include "base/notify/fdependencies.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/mprojectpool.h"
#include "model/root/mroot.h"
#include "model/root/mroottransport.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <vector>

namespace
{
// The change bits that travel up from a node to the node that holds its owner.
constexpr uint32 kPropagatedBits =
    MDataNode::kChangeStructure | MDataNode::kChangeContent | MDataNode::kChangeTrackOwned;
} // namespace

MRootUpdater::MRootUpdater()
{
    // The list does not own its entries, so each retain needs its own releaseRef. The macro array
    // does own them, which is why takeRecordedMacros retains before it empties the array.
    queue.ownership = 0;
    recordedMacros.ownership = 1;
}

MRootUpdater::MRootUpdater(const MRootUpdater& other) : CmObject(other)
{
    queue.ownership = 0;
    recordedMacros.ownership = 1;
    // Taking the lock needs a non-const source. It is held over both loops, so the two lists are
    // copied as of one moment.
    auto& source = const_cast<MRootUpdater&>(other);
    FGuard guard(source.lock);
    for (int32 i = 0; i < source.queue.count(); ++i)
    {
        CmObject* node = source.queue.at(i);
        node->retain();
        queue.add(node);
    }
    for (int32 i = 0; i < source.recordedMacros.count(); ++i)
    {
        CmObject* macro = source.recordedMacros.at(i);
        macro->retain();
        recordedMacros.add(macro);
    }
}

MRootUpdater::~MRootUpdater()
{
    // Goes first, so that no pending notice can reach an object that is being destroyed.
    if (FDependencies* registry = FDependencies::instance()) registry->cancelDeferred(this);
    for (int32 i = 0; i < queue.count(); ++i)
    {
        auto* node = static_cast<MDataNode*>(queue.at(i));
        // A node may outlive this queue, and with the mark left on, queueNode would skip it. It is
        // cleared before the release, which may delete the node.
        node->clearNodeFlags(MDataNode::kNodeQueued);
        node->releaseRef();
    }
    queue.removeAll();
}

void MRootUpdater::queueNode(MDataNode* node)
{
    if (!node) return;
    {
        FGuard guard(lock);
        // The mark stands in for a search of the list. Testing and setting it under one lock keeps
        // two threads from both adding the node.
        if (!(node->getNodeFlags() & MDataNode::kNodeQueued))
        {
            node->setNodeFlags(MDataNode::kNodeQueued);
            node->retain();
            queue.add(node);
        }
    }
    // Runs for a node that is already queued too: queueing one twice gives one entry and one
    // reference, but two requests for a notice.
    deferChanged(1);
}

void MRootUpdater::dequeueNode(MDataNode* node)
{
    if (!node) return;
    bool held = false;
    {
        FGuard guard(lock);
        node->clearNodeFlags(MDataNode::kNodeQueued);
        // Tells whether the node was really in the list. One that was never queued, or that a pass
        // has already taken, must not lose a reference here.
        held = queue.unlink(node);
    }
    if (held) node->releaseRef();
}

void MRootUpdater::clear()
{
    CmLinkedList nodes;
    nodes.ownership = 0;
    takeQueue(nodes);
    for (int32 i = 0; i < nodes.count(); ++i)
    {
        auto* node = static_cast<MDataNode*>(nodes.at(i));
        // Finishes the node without telling its dependents, unlike the update pass.
        node->didChange(1);
        node->releaseRef();
    }
    if (FDependencies* registry = FDependencies::instance()) registry->cancelDeferred(this);
}

bool MRootUpdater::hasQueuedNodes()
{
    FGuard guard(lock);
    return queue.count() > 0;
}

int32 MRootUpdater::countRecordedMacros()
{
    FGuard guard(lock);
    return recordedMacros.count();
}

void MRootUpdater::takeRecordedMacros(CmArray& macros)
{
    FGuard guard(lock);
    for (int32 i = 0; i < recordedMacros.count(); ++i)
    {
        CmObject* macro = recordedMacros.at(i);
        macro->retain();
        macros.add(macro);
    }
    recordedMacros.removeAll();
}

void MRootUpdater::takeQueue(CmLinkedList& nodes)
{
    FGuard guard(lock);
    for (int32 i = 0; i < queue.count(); ++i)
    {
        auto* node = static_cast<MDataNode*>(queue.at(i));
        // From here on a new change queues the node again, even while the pass that took it is
        // still running.
        node->clearNodeFlags(MDataNode::kNodeQueued);
        nodes.add(node);
    }
    queue.removeAll();
}

void MRootUpdater::copyQueue(CmLinkedList& nodes)
{
    FGuard guard(lock);
    // The pointers stay valid only while something else keeps the nodes alive.
    for (int32 i = 0; i < queue.count(); ++i)
        nodes.add(queue.at(i));
}

// ---------------------------------------------------------------------------
// The update pass

void MRootUpdater::processQueue(MRoot* root)
{
    if (!root) return;
    // Keeps the root alive through the calls made below.
    root->retain();
    FRwLock& treeLock = root->getModelLock();
    treeLock.lockRead();
    MDataNode* trackList = root->getChildNode();

    CmLinkedList taken;
    taken.ownership = 0;
    takeQueue(taken);
    // The taken nodes keep their queue reference until the pass is over.
    std::vector<MDataNode*> held;
    for (int32 i = 0; i < taken.count(); ++i)
        held.push_back(static_cast<MDataNode*>(taken.at(i)));

    std::vector<MDataNode*> pending(held);
    std::vector<MDataNode*> done;
    std::vector<MTrackEvent*> tracks;
    auto contains = [](const std::vector<MDataNode*>& list, const MDataNode* node)
    { return std::find(list.begin(), list.end(), node) != list.end(); };

    // Works from the queued nodes upward, taking each node once. With N queued and its owner held
    // in P, done becomes N, then P.
    while (!pending.empty())
    {
        MDataNode* node = pending.front();
        pending.erase(pending.begin());
        done.push_back(node);
        const uint32 bits = node->getFlags();
        const CmLinkedList& owners = node->getOwners();
        for (int32 i = 0; i < owners.count(); ++i)
        {
            auto* owner = static_cast<MEvent*>(owners.at(i));
            if (owner->instanceCount() == 0) continue;
            if (owner->isTrack() && owner->isA("MTrackEvent"))
            {
                auto* track = static_cast<MTrackEvent*>(owner);
                if ((bits & MDataNode::kChangeStructure) &&
                    std::find(tracks.begin(), tracks.end(), track) == tracks.end())
                    tracks.push_back(track);
                if (track->isAutomationTrack())
                {
                    // An automation track reports straight to the root's track list, bypassing its
                    // own parent.
                    if (trackList) trackList->setFlags(bits & kPropagatedBits);
                    continue;
                }
            }
            MDataNode* parent = owner->getParentNode();
            if (!parent) continue;
            parent->setFlags(bits & kPropagatedBits);
            // Membership is not among the propagated bits and rises only from a track list, so a
            // change inside a folder can still lead to renumbering at the root.
            if ((bits & MDataNode::kChangeMembers) && node->isA("MTrackList"))
                parent->setFlags(MDataNode::kChangeMembers);
            if (!contains(pending, parent) && !contains(done, parent)) pending.push_back(parent);
        }
    }
    // The list may have received bits from automation tracks alone, without ever having been
    // pending.
    if (trackList && trackList->getFlags() != 0 && !contains(done, trackList)) done.push_back(trackList);
    treeLock.unlockRead();

    MTempoTrackEvent* tempoTrack = root->getTempoTrackEvent();
    MSignatureTrackEvent* signatureTrack = root->getSignatureTrackEvent();
    bool tempoChanged = false;
    bool signatureChanged = false;
    for (MDataNode* node : done)
    {
        node->informOwnerTrack();
        if (tempoTrack && node == tempoTrack->getChildNode()) tempoChanged = true;
        if (signatureTrack && node == signatureTrack->getChildNode()) signatureChanged = true;
    }

    if ((tempoChanged || signatureChanged) && root->isActive()) MRootTransport::get().refreshLocators();

    CmLinkedList contexts;
    contexts.ownership = 0;
    MEditContext::findByRoot(root, contexts);
    for (int32 i = 0; i < contexts.count(); ++i)
        static_cast<MEditContext*>(contexts.at(i))->update(tempoChanged);

    if (tempoChanged)
    {
        CmLinkedList all;
        all.ownership = 0;
        // The qualified name calls this class's version directly, without virtual dispatch.
        root->MGroupEvent::collectTracks(all, true, true);
        for (int32 i = 0; i < all.count(); ++i)
            all.at(i)->update(tempoTrack, 1);
        MProjectPool* pool = root->getPool();
        if (pool && !(root->getRootState() & MRoot::kRootBulkEdit))
        {
            CmLinkedList media;
            media.ownership = 0;
            pool->collectMusicalMedia(media);
            for (int32 i = 0; i < media.count(); ++i)
            {
                CmObject* item = media.at(i);
                if (!item->isA("MDataNode")) continue;
                auto* node = static_cast<MDataNode*>(item);
                if (node->instanceCount() == 0) continue;
                const CmLinkedList& owners = node->getOwners();
                for (int32 k = 0; k < owners.count(); ++k)
                {
                    auto* owner = static_cast<MEvent*>(owners.at(k));
                    if (owner->isTrack() && owner->isA("MTrackEvent") &&
                        std::find(tracks.begin(), tracks.end(), owner) == tracks.end())
                        tracks.push_back(static_cast<MTrackEvent*>(owner));
                }
            }
        }
    }

    // Read before the nodes are finished at the end of the pass.
    const uint32 listBits = trackList ? trackList->getFlags() : 0;
    if (listBits & MDataNode::kChangeMembers) root->renumberTracks();
    if (listBits != 0 || tempoChanged || signatureChanged)
    {
        root->changed(1);
        if (tempoChanged || signatureChanged) root->setModified();
    }

    FDependencies* registry = FDependencies::instance();
    // Separate from the next loop, so every dependent is told before the first node is finished.
    for (MDataNode* node : done)
        if (registry) registry->changed(node, 1);
    for (MDataNode* node : done)
        if (!(node->getNodeFlags() & MDataNode::kNodeQueued)) node->didChange(1);

    // Released this late because done still points to these nodes.
    for (MDataNode* node : held)
        node->releaseRef();
    root->releaseRef();
}
