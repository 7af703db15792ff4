// Copying and pasting a time range of a whole project.
//
// A copy asks every track (the tempo and signature tracks first, then the
// track list in order) for its transfer, so the matrix mirrors the project's
// structure row by row. A paste into a project that still has that structure
// puts every transfer back into the track at the same place; into an empty
// project it makes the tracks; otherwise it pairs transfers and tracks by
// track class, preferring equal names.

#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfermatrix.h"

#include <cstring>
#include <vector>

namespace
{

// Collects only the direct children of `folder`, in accessor order; tracks nested in a subfolder
// are not included. The pointers are plain ones without a reference of their own, and a folder
// that gives no accessor counts as empty.
std::vector<MEvent*> tracksInside(MEvent* folder)
{
    std::vector<MEvent*> tracks;
    if (MAccessor* accessor = folder->createChildAccessor(MAccessor::kRead))
    {
        while (MEvent* track = accessor->next())
            tracks.push_back(track);
        accessor->release();
    }
    return tracks;
}

// The tempo and signature tracks, then the tracks of the track list.
std::vector<MEvent*> destinationTracks(MRoot& root)
{
    // Copy and paste both build their track list here, so position i in one corresponds to row i
    // in the other. With both global tracks present they take places 0 and 1, and the listed
    // tracks start at 2; a missing one is left out and everything after it moves up.
    std::vector<MEvent*> tracks;
    if (MEvent* tempo = root.getTempoTrackEvent()) tracks.push_back(tempo);
    if (MEvent* signature = root.getSignatureTrackEvent()) tracks.push_back(signature);
    const std::vector<MEvent*> listed = tracksInside(&root);
    tracks.insert(tracks.end(), listed.begin(), listed.end());
    return tracks;
}

// The cast relies on the list holding nothing but transfer tracks. An empty list gives an empty
// vector, and the list keeps its references.
std::vector<MTransferTrack*> transfersIn(const CmILinkedList& list)
{
    std::vector<MTransferTrack*> transfers;
    for (auto* link = static_cast<CmILink*>(list.at(0)); link; link = link->getNext())
        transfers.push_back(static_cast<MTransferTrack*>(link));
    return transfers;
}

// The null check comes first, so callers may pass any event pointer. A true result is what permits
// the casts to MTrackEvent elsewhere in these helpers.
bool isTrackEvent(MEvent* event)
{
    return event && event->isA("MTrackEvent");
}

bool isFolderTrack(MEvent* event)
{
    return isTrackEvent(event) && static_cast<MTrackEvent*>(event)->isFolder();
}

// A null track name is replaced before the comparison, so an unnamed track can be compared like
// any other.
bool sameName(const MTransferTrack& transfer, MEvent* track)
{
    const char16* name = track->getName();
    return transfer.getName() == (name ? name : u"");
}

// Whether the tracks are the transfers' tracks, folder by folder: the same
// class at every place (the exact class) and the same number of tracks in
// every folder.
bool structuresMatch(const std::vector<MEvent*>& tracks, const std::vector<MTransferTrack*>& transfers)
{
    // Folders still to be compared. sameLevel adds the ones it meets, so the tree is walked level
    // by level without recursion.
    std::vector<std::pair<MEvent*, MTransferTrack*>> folders;
    auto sameLevel = [&folders](const std::vector<MEvent*>& level, const std::vector<MTransferTrack*>& shares)
    {
        // The sizes must agree before the loop, because `shares` is indexed with the positions of
        // `level`.
        if (level.size() != shares.size()) return false;
        for (size_t i = 0; i < level.size(); ++i)
        {
            if (!isTrackEvent(level[i]) || !level[i]->isTypeOf(shares[i]->getTrackClass())) return false;
            if (isFolderTrack(level[i])) folders.push_back({level[i], shares[i]});
        }
        return true;
    };
    if (!sameLevel(tracks, transfers)) return false;
    // The vector grows while this loop runs, hence the index: an iterator would become invalid
    // when sameLevel appends a nested folder.
    for (size_t k = 0; k < folders.size(); ++k)
    {
        // The pair is copied, not bound by reference, since appending to `folders` in the
        // sameLevel call below may move its elements.
        const auto [folder, share] = folders[k];
        // The class check covered the track the transfer stands for, not the transfer object
        // itself, so this is needed before the cast to MTransferFolder.
        if (!share->isA("MTransferFolder")) return false;
        if (!sameLevel(tracksInside(folder),
                       transfersIn(static_cast<MTransferFolder*>(share)->getChildren())))
            return false;
    }
    return true;
}

// Every track of the project by class, in collection order.
struct XferClassGroup
{
    // The name is borrowed, not copied. Groups are compared by the text of the name, so equal
    // names at different addresses still meet.
    const char* className;
    std::vector<MEvent*> members;
};

// Answers end() for a class without a group. Inserting into `groups` invalidates the iterator, so
// callers that add a group must go on with the one insert returns.
std::vector<XferClassGroup>::iterator groupOf(std::vector<XferClassGroup>& groups, const char* className)
{
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (std::strcmp(it->className, className) == 0) return it;
    return groups.end();
}

} // namespace

// The range is given in seconds. The caller receives the new matrix with its reference, or null
// when the project has no track to copy.
MTransferMatrix* MRoot::createTransferMatrix(double from, double to, int32 flags, int32 depthMode)
{
    const std::vector<MEvent*> tracks = destinationTracks(*this);
    MContext rootContext(this);
    auto* matrix = new MTransferMatrix;
    // The root context also derives the musical range from the project's tempo, which paste needs
    // later for its own range pair.
    matrix->setLinearRange(from, to, &rootContext);
    matrix->flags |= MTransferMatrix::kProjectCopy;
    MTransferGroupMap groups(matrix);
    int32 row = 0;
    for (MEvent* track : tracks)
    {
        MContext context(rootContext, track);
        MEditMethods* methods = track->getEditMethods();
        MTransferTrack* transfer =
            methods ? methods->createTransfer(&context, from, to - from, flags, depthMode, &groups) : nullptr;
        // Each track must end up with a row, even one without edit methods or whose methods give
        // no transfer. Skipping it would shift the later rows, and the paste could no longer match
        // tracks by position.
        if (!transfer)
            transfer = new MTransferTrack(&context, row, (flags & MEditMethods::kTransferNoTrackCopy) == 0);
        transfer->setRow(row);
        transfer->setOrdinal(row);
        matrix->addTrack(transfer);
        ++row;
    }
    if (matrix->countTracks() > 0) return matrix;
    matrix->releaseRef();
    return nullptr;
}

// A null matrix counts as success, and so does a paste in which some transfers found no track: the
// result does not tell how much was pasted.
bool MRoot::pasteTransferMatrix(MMacroCommand* macro, MTransferMatrix* matrix, double time, int32 flags,
                                int32 depthMode)
{
    if (!matrix) return true;
    MCommandPreparer preparer(this, macro, false);
    MContext rootContext(this);
    MTimeRangePair range;
    // The ranges are copied before they are moved, so the matrix keeps its own. The musical start
    // is converted separately, because the same time lies at a tick that depends on this project's
    // tempo.
    range.getSecondsRange() = matrix->getLinearRange();
    range.getPpqRange() = matrix->getMusicalRange();
    range.getSecondsRange().moveTo(time);
    range.getPpqRange().moveTo(rootContext.secondsToPpq(time));
    // One map serves all tracks of this paste, so a group entered while pasting one track can be
    // found again while pasting the next.
    MTransferGroupMap groups(matrix);
    std::vector<MEvent*> tracks = destinationTracks(*this);
    const std::vector<MTransferTrack*> transfers = transfersIn(matrix->getTracks());

    // Builds the track's context directly below the root, which does not fit a track inside a
    // folder. A track without edit methods is passed over.
    auto pasteInto = [&](MCommandPreparer& into, MEvent* track, MTransferTrack* transfer, int32 pasteFlags)
    {
        MContext context(rootContext, track);
        if (MEditMethods* methods = track->getEditMethods())
            methods->insertTransfer(&into, &context, transfer, range, pasteFlags, depthMode, &groups);
    };
    const bool selectedOnly = (flags & MEditMethods::kPasteSelectedOnly) != 0;
    auto wanted = [selectedOnly](MEvent* track) { return !selectedOnly || track->isSelected(); };

    // A new track for a transfer: a copy of the track it came from without
    // content, else one a track constructor makes for its events.
    auto makeTrack = [this](MTransferTrack* transfer) -> MEvent*
    {
        MEvent* track = nullptr;
        // The template comes first; the folder and event cases apply only without one. A transfer
        // with no template and no events that is not a folder yields null.
        if (MTrackEvent* model = transfer->getTrackTemplate())
        {
            track = model->duplicate(1);
            if (!track) track = model->duplicate(0);
        }
        else if (transfer->isFolder())
            track = new MFolderTrack(this, u"");
        else if (transfer->getFirstEvent())
            track = MTrackEventConstructorArray::instance().create(transfer->getFirstEvent(), this);
        if (!track) return nullptr;
        // Callers treat the result as a track, so anything else is given back here.
        if (!track->isA("MTrackEvent"))
        {
            track->releaseRef();
            return nullptr;
        }
        track->setName(transfer->getName().text16());
        // A musical domain is bound to this project's tempo and signature tracks. Otherwise the
        // new track would keep counting in the domain it was made with, which may belong to the
        // project it was copied from.
        MDataNode* node = track->getChildNode();
        if (node && node->getDomain().isMusical() && getTempoTrack() && getSignatureTrack())
            node->setDomain(TTimeDomain(getTempoTrack(), getSignatureTrack()));
        return track;
    };

    if (tracks.size() == transfers.size() && structuresMatch(tracks, transfers))
    {
        // Only the outermost pairs are handed over; what lies in a folder is up to that folder's
        // edit methods. An unselected track is skipped together with its transfer, so the other
        // pairs stay aligned.
        for (size_t i = 0; i < tracks.size(); ++i)
            if (wanted(tracks[i])) pasteInto(preparer, tracks[i], transfers[i], flags);
        return true;
    }

    MDataNode* trackList = getChildNode();
    if (!trackList || trackList->count() == 0)
    {
        // Only the tempo and signature tracks are there to take transfers.
        for (MTransferTrack* transfer : transfers)
        {
            const char* className = transfer->getTrackClass();
            // The search goes from the front track by class alone, to class and name, to class
            // alone. For tempo, signature and a listed track, the first takes the front, the
            // second finds its partner moved to the front, and the third finds the list empty and
            // gets a new track.
            auto found = tracks.end();
            if (!tracks.empty() && isTrackEvent(tracks.front()) && tracks.front()->isTypeOf(className))
                found = tracks.begin();
            for (auto it = tracks.begin(); found == tracks.end() && it != tracks.end(); ++it)
                if (isTrackEvent(*it) && (*it)->isTypeOf(className) && sameName(*transfer, *it)) found = it;
            for (auto it = tracks.begin(); found == tracks.end() && it != tracks.end(); ++it)
                if (isTrackEvent(*it) && (*it)->isTypeOf(className)) found = it;
            if (found != tracks.end())
            {
                // The pointer is read before the erase, which invalidates `found`. Erasing keeps a
                // second transfer from landing in the same track.
                MEvent* track = *found;
                tracks.erase(found);
                pasteInto(preparer, track, transfer, flags);
                continue;
            }
            MEvent* track = makeTrack(transfer);
            if (!track) continue;
            // The track is inserted before its content is pasted. The extra flag goes only to
            // tracks made in this branch, not to the global ones above.
            preparer.prepareInsertTrack(track, trackList, -1, false);
            pasteInto(preparer, track, transfer, flags | MEditMethods::kPasteKeepOverlaps);
        }
        return true;
    }

    // Pair by class: every track of the project, the global ones included,
    // against every leaf transfer.
    CmLinkedList projectTracks;
    collectTracks(projectTracks, true, false);
    std::vector<XferClassGroup> available;
    for (int32 i = 0; i < projectTracks.count(); ++i)
    {
        auto* track = static_cast<MEvent*>(projectTracks.at(i));
        auto group = groupOf(available, track->className());
        // The iterator is taken from insert, as the old one is no longer valid after the vector
        // has grown.
        if (group == available.end()) group = available.insert(available.end(), {track->className(), {}});
        group->members.push_back(track);
    }
    CmLinkedList leaves;
    matrix->collectTracks(leaves);
    // A vector of pairs instead of a map keeps the classes in the order in which they first
    // appear, so new tracks are also made in that order.
    std::vector<std::pair<const char*, std::vector<MTransferTrack*>>> byClass;
    for (int32 i = 0; i < leaves.count(); ++i)
    {
        auto* transfer = static_cast<MTransferTrack*>(leaves.at(i));
        auto it = byClass.begin();
        while (it != byClass.end() && std::strcmp(it->first, transfer->getTrackClass()) != 0)
            ++it;
        if (it == byClass.end()) it = byClass.insert(byClass.end(), {transfer->getTrackClass(), {}});
        it->second.push_back(transfer);
    }

    MCommandPreparer pairing(this, macro, false);
    for (auto& [className, shares] : byClass)
    {
        for (MTransferTrack* transfer : shares)
        {
            MEvent* track = nullptr;
            auto group = groupOf(available, className);
            if (group != available.end() && !group->members.empty())
            {
                // The first free track is the fallback, and the first with an equal name replaces
                // it. With tracks Bass and Drums and transfers Drums and Keys, Drums takes Drums
                // and Keys takes Bass.
                auto taken = group->members.begin();
                for (auto it = group->members.begin(); it != group->members.end(); ++it)
                    if (sameName(*transfer, *it))
                    {
                        taken = it;
                        break;
                    }
                track = *taken;
                group->members.erase(taken);
            }
            else if (!selectedOnly && !transfer->isFolder())
            {
                track = makeTrack(transfer);
                if (!track) continue;
                pairing.prepareInsertTrack(track, trackList, -1, false);
            }
            // Selection is checked after pairing: an unselected track has already used up its
            // transfer, which does not move on to another track.
            if (!track || !wanted(track)) continue;
            // A track inside a folder needs the context of its own place.
            MContext* context = nullptr;
            if (track->getParentNode() && track->getParentNode() != trackList) context = contextFor(track);
            if (!context)
            {
                pasteInto(pairing, track, transfer, flags);
                continue;
            }
            if (MEditMethods* methods = track->getEditMethods())
                methods->insertTransfer(&pairing, context, transfer, range, flags, depthMode, &groups);
            // contextFor leaves a reference with this loop, to be given back for each track.
            context->releaseRef();
        }
    }
    return true;
}
