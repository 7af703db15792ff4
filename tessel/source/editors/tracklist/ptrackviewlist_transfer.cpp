// Placing a transfer matrix on the rows of the event area: the end of every
// paste, insert, drop, move and repeat here. Plain objects go row by row (or
// all onto one row, one after the other), transfer tracks onto the row their
// own row index names, onto the project's track of the same name, or onto new
// tracks made for them. Only commands are prepared; the caller executes the
// macro as one step.

#include "base/containers/cmlinkedlist.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "midi/smf/ptrackcountlimits.h"
#include "model/access/maccessor.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mevent.h"
#include "model/folders/mfolderdatatrack.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// The attribute under which addTrack stores this view's track list number on a new track. It is
// written only when that number is not negative.
constexpr uint32 kTransferTrackListKey = fourCharId("TLID");

// The contexts the placement made for new or found tracks; released at the end.
struct TransferContexts
{
    // Gives back the references collected by keep() on every way out of the placement, including
    // the early returns in the middle of the object loop.
    ~TransferContexts()
    {
        for (MContext* context : contexts)
            context->releaseRef();
    }
    // Takes over the caller's reference to a freshly created context, so the caller can go on
    // using the plain pointer until the placement ends. A null context is passed through and not
    // recorded.
    MContext* keep(MEditContext* context)
    {
        if (context) contexts.push_back(context);
        return context;
    }
    std::vector<MContext*> contexts;
};

// A template copy that brings no events along.
MTrackEvent* transferTrackFromTemplate(MTrackEvent* trackTemplate)
{
    // The caller owns the track that comes back. A copy that turns out not to be a track is
    // released here, and null is returned, just as for a missing template.
    MEvent* copy = trackTemplate ? trackTemplate->duplicate(0) : nullptr;
    if (!copy) return nullptr;
    if (!copy->isA("MTrackEvent"))
    {
        copy->releaseRef();
        return nullptr;
    }
    auto* track = static_cast<MTrackEvent*>(copy);
    if (MDataNode* content = track->getChildNode())
        if (MAccessor* accessor = content->createAccessor(MAccessor::kWrite))
        {
            // Emptying the content through a write accessor leaves the copied track itself in
            // place, so the transfer's own events are the ones that fill it later. A template
            // without a content node is returned as copied.
            accessor->removeAll();
            accessor->release();
        }
    return track;
}

// The track a folder stands for in class tests: its data track, else itself.
MTrackEvent* transferStandIn(MTrackEvent* track)
{
    // A folder without a data track stands for itself, so the result is null only when the track
    // passed in is null.
    if (auto* folder = dynamic_cast<MFolderTrack*>(track))
        if (MTrackEvent* data = folder->getDataTrack()) return data;
    return track;
}

bool transferClassMatches(MTrackEvent* track, const char* className)
{
    // A missing or empty class name matches no track. Otherwise the exact class name is enough,
    // and so is a base class: a derived track takes a transfer made for its base, but a base track
    // does not take one made for the derived class.
    if (!track || !className || !*className) return false;
    return std::strcmp(track->className(), className) == 0 || track->isA(className);
}

} // namespace

// Checks and imports come first, then the matrix's plain objects are placed, then its transfer
// tracks. Both passes share destinationRow, moved, limits and preparer, so a row or range changed
// by the first pass is what the second works with. A false return can come after commands were
// already prepared into the macro.
bool PTrackViewList::pasteTransfer(MTransferMatrix* matrix, double seconds, MMacroCommand* macro,
                                   int32 vertical, int32 flags, int32 copyMode, double* usedPosition,
                                   MContext* /*target*/)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!matrix || !root) return false;
    if (usedPosition) *usedPosition = seconds;
    // The pool has to take in what the matrix carries before anything is placed. When it refuses,
    // nothing has been prepared yet.
    if (PPool* pool = PPool::of(root); pool && !pool->importTransfer(matrix)) return false;
    // A copy of a whole project does not go by rows at all, so the root handles it and nothing
    // below runs.
    if (matrix->flags & MTransferMatrix::kProjectCopy)
        return root->pasteTransferMatrix(macro, matrix, seconds, flags, copyMode);

    MCommandPreparer preparer(root, macro, (flags & kTransferShuffle) != 0);
    PTrackCountLimits limits(root);
    TransferContexts made;
    // The row count before the placement. New tracks are only prepared here, so it also serves as
    // the first row index behind the existing ones.
    const int32 rowCount = trackList ? getEntryCount() : 1;
    const int32 listNumber = getTrackListNumber();
    int32 destinationRow = vertical < 0 ? 0 : vertical;

    // The first row that has a context supplies the conversion between seconds and ticks for the
    // whole placement, whichever rows the material lands on. Without such a row the view's own
    // context is used.
    MContext* firstContext = nullptr;
    for (int32 row = 0; row < getEntryCount() && !firstContext; ++row)
        if (PTrackView* view = getTrackViewAt(row)) firstContext = view->getFirstContext();
    if (!firstContext) firstContext = getFirstContext();

    // The matrix's range moved to the destination, lengths kept.
    MTimeRangePair moved;
    // Reads the matrix's ranges anew on each call, because the object loop can lengthen the linear
    // one. With a destination of 10 s and a linear range from 3 s to 7 s, the seconds range
    // becomes 10 to 14. The tick range starts at the tick position of 10 s and keeps the musical
    // length.
    auto moveRange = [&]
    {
        const MRange& linear = matrix->getLinearRange();
        const MRange& musical = matrix->getMusicalRange();
        moved.getSecondsRange().set(seconds, seconds + linear.getLength());
        const double ticks = firstContext ? firstContext->secondsToPpq(seconds) : 0.0;
        moved.getPpqRange().set(ticks, ticks + musical.getLength());
    };
    moveRange();

    // A new track in the project, at the end of its list, with a context
    // of its own; null when none can be made or the limits refuse it.
    auto addTrack = [&](MTrackEvent* track, MContext*& context) -> bool
    {
        // Takes over the reference to the track in each case: a refused track is released here, an
        // accepted one goes to the preparer. Callers must not touch the reference afterwards.
        if (!track) return false;
        if (!limits.canAddOne(track))
        {
            track->releaseRef();
            return false;
        }
        // The new track is not in the project until the macro runs, so it is counted as pending.
        // Without this, several new tracks in one paste would each be checked against the same old
        // count.
        limits.addPendingFor(track);
        if (listNumber >= 0) track->setInt(kTransferTrackListKey, listNumber);
        context = made.keep(createEditContext(track));
        // The preparer takes over the reference.
        preparer.prepareInsertTrack(track, root->getChildNode(), -1, false);
        return context != nullptr;
    };
    auto rowTrack = [this](int32 row, MContext*& context) -> MTrackEvent*
    {
        // Cleared first, so that a row without a view leaves no context from an earlier call
        // behind.
        context = nullptr;
        PTrackView* view = getTrackViewAt(row);
        if (!view) return nullptr;
        context = view->getFirstContext();
        return view->getTrack();
    };
    // A null context or one without edit methods accepts nothing, which sends the object on to a
    // new track.
    auto accepts = [](MContext* context, CmObject* object)
    {
        MEditMethods* methods = context ? context->getEditMethods() : nullptr;
        return methods && methods->canAccept(object, context);
    };

    // ----- Plain objects -----
    std::vector<MContext*> createdContexts; // of tracks this placement made
    // Tells tracks made by this placement from existing ones, since the overlap clean-up further
    // down is prepared for existing tracks only.
    auto createdHere = [&createdContexts](MContext* context)
    {
        for (MContext* each : createdContexts)
            if (each == context) return true;
        return false;
    };
    MEvent* previous = nullptr;
    MContext* previousContext = nullptr;
    const auto& records = matrix->getTransferEvents();
    for (int32 i = 0; i < records.count(); ++i)
    {
        MTransferEvent* record = *records.at(i);
        CmObject* object = record ? record->getObject() : nullptr;
        if (!object) continue;
        // With one track, every object aims at the same row. Otherwise the record's index counts,
        // so records that are skipped still use up their row: with destination 2, record 3 goes to
        // row 5 even if record 1 held no object.
        const int32 row = (flags & kTransferOneTrack) ? destinationRow : destinationRow + i;
        MContext* context = nullptr;
        MTrackEvent* track = nullptr;
        // A track made for an earlier object has no row in the view yet, so rowTrack could not
        // find it. Its context is taken from the list instead, which lets the following objects of
        // a one-track paste join the first one.
        if (row == destinationRow && !createdContexts.empty())
        {
            context = createdContexts.front();
            track = context->getTrack() ? dynamic_cast<MTrackEvent*>(context->getTrack()) : nullptr;
        }
        else
        {
            track = rowTrack(row, context);
            // A locked track is treated like a missing row, so its object moves on to a new track.
            if (track && track->isLocked())
            {
                track = nullptr;
                context = nullptr;
            }
        }
        if (!accepts(context, object))
        {
            context = nullptr;
            MTrackEvent* newTrack = MTrackEventConstructorArray::instance().create(object, root);
            if (newTrack)
                if (MEditMethods* methods = newTrack->getEditMethods())
                    methods->applyClipToTrack(newTrack, object);
            if (addTrack(newTrack, context))
            {
                createdContexts.push_back(context);
                // From row 0 the destination moves behind the existing rows. In a list of 8 rows
                // it becomes 8, so the next object of a row-by-row paste aims at row 9 instead of
                // dropping back onto an existing row 1. The transfer tracks later count from there
                // as well.
                if (destinationRow == 0) destinationRow = rowCount;
            }
            else
            {
                // No new track could be had, so the first unlocked row that accepts the object
                // takes it. That row becomes the destination for what follows. When no row accepts
                // it, the search ends at the row count and the object is left out.
                context = nullptr;
                int32 searched = 0;
                for (; searched < getEntryCount(); ++searched)
                {
                    MContext* candidate = nullptr;
                    MTrackEvent* candidateTrack = rowTrack(searched, candidate);
                    if (candidateTrack && !candidateTrack->isLocked() && accepts(candidate, object))
                    {
                        context = candidate;
                        break;
                    }
                }
                destinationRow = searched;
                if (!context) continue;
            }
        }

        MEditMethods* methods = context->getEditMethods();
        MEvent* copy = methods ? methods->placeObject(context, object, seconds) : nullptr;
        if (!copy) return false;
        // The matrix keeps its object for the next paste: the project gets a copy.
        if (copy == object)
        {
            copy = dynamic_cast<MEvent*>(object->clone());
            if (!copy) return false;
        }
        const double snap =
            (flags & kTransferSnapOffset) ? context->eventLengthToSeconds(copy, copy->getSnapOffset()) : 0.0;
        // A plain object starts at the destination plus its row's own time.
        const double offset = record->getTime();
        // On one track, objects without a time of their own are chained. Dropped at 10 s, clips of
        // 2 s and 3 s start at 10 s and 12 s, and a third would start at 15 s. The end is asked of
        // previousContext, which may differ from the current one. An object with its own time
        // starts at the destination plus that time, less its snap offset.
        const double time = (flags & kTransferOneTrack) && offset == 0.0 && previous
                                ? previousContext->getEventEnd(previous)
                                : seconds + offset - snap;
        copy->setStart(context->toLocalTime(time));
        // Overwritten for each object, so the caller ends up with the start of the last one
        // placed.
        if (usedPosition) *usedPosition = time;
        const double length = context->getEventLength(copy);
        const MRange bounds = matrix->getLinearRange();
        // An object longer than the matrix's range stretches the range, and moved is computed
        // again at once. The insertTime call below then makes room for the full length: a range of
        // 4 s with a 6 s object becomes 6 s.
        if (length > bounds.getLength())
        {
            matrix->setLinearRange(bounds.getStart(), bounds.getStart() + length, context);
            moveRange();
        }
        if ((flags & kTransferInsertTime) && getTrackViewOfTrack(track))
            methods->insertTime(&preparer, context, moved, false, false, nullptr, 0);
        preparer.prepareInsert(copy, context, (flags & kTransferKeepAsIs) == 0);
        if ((flags & kTransferNoOverlapCleanUp) == 0 && methods->deleteOverlaps() && !createdHere(context))
            preparer.addPostCommand(new MRemoveOverlapsPostCommand(context, copy));
        if (flags & kTransferSelect) copy->setSelected(true);
        previous = copy;
        previousContext = context;
    }

    // Comes after the object loop, which subtracts each object's snap offset by itself. From here
    // on the shifted ranges apply to the transfer tracks.
    if (flags & kTransferSnapOffset)
        matrix->applySnapOffset(moved.getPpqRange(), moved.getSecondsRange(), firstContext);
    if (!MEditMethods::isAutomationFollowingEvents()) flags |= kTransferNoAutomation;

    // ----- Transfer tracks -----
    MTransferGroupMap groups(matrix);
    auto insertInto = [&](MContext* context, MTransferTrack* transfer, int32 extraFlags)
    {
        MEditMethods* methods = context ? context->getEditMethods() : nullptr;
        if (methods)
            methods->insertTransfer(&preparer, context, transfer, moved, flags | extraFlags, copyMode,
                                    &groups);
    };
    std::vector<MTransferTrack*> transfers;
    for (int32 i = 0; i < matrix->countTracks(); ++i)
        transfers.push_back(static_cast<MTransferTrack*>(matrix->getTracks().at(i)));
    for (MTransferTrack* transfer : transfers)
    {
        if (!transfer) continue;
        // An empty transfer is worth placing only as a folder, or when time is inserted, since its
        // row then still has to move apart.
        if (transfer->countEvents() == 0 && !transfer->isFolder() && (flags & kTransferInsertTime) == 0)
            continue;
        const int32 relative = (flags & kTransferOneTrack) ? 0 : transfer->getRow();
        bool makeNew = false;
        int32 lastTried = -1;
        // Runs at most twice for a transfer. A row of the wrong class sends the destination back
        // to 0 for one more try, and a second mismatch asks for a new track. With destination 3
        // and relative row 1, row 4 is tried first, then row 1. The destination stays 0 for the
        // transfers after it.
        for (;;)
        {
            lastTried = destinationRow + relative;
            MContext* context = nullptr;
            MTrackEvent* candidate = rowTrack(lastTried, context);
            if (flags & kTransferByName)
            {
                CmLinkedList all;
                root->collectTracks(all, true, false);
                for (int32 t = 0, n = all.count(); t < n; ++t)
                {
                    auto* each = dynamic_cast<MTrackEvent*>(all.at(t));
                    if (!each || each->isLocked() || transfer->getName() != each->getName()) continue;
                    // The class test is made on the folder's data track, and the context is made
                    // for that same track, so the events go into the data track and not into the
                    // folder.
                    MTrackEvent* standIn = transferStandIn(each);
                    if (!transferClassMatches(standIn, transfer->getTrackClass())) continue;
                    candidate = standIn;
                    context = made.keep(createEditContext(standIn));
                    break;
                }
            }
            if (!candidate)
            {
                makeNew = true;
                break;
            }
            // A locked row ends the search without asking for a new track, so this transfer is not
            // placed.
            if (candidate->isLocked()) break;
            if (transferClassMatches(transferStandIn(candidate), transfer->getTrackClass()))
            {
                insertInto(context, transfer, 0);
                break;
            }
            if (destinationRow != 0)
            {
                destinationRow = 0;
                continue;
            }
            makeNew = true;
            break;
        }
        if (!makeNew) continue;

        // The template comes first because it carries the original track's settings; a folder or
        // the class fitting the first event is the substitute. An empty transfer that is neither
        // gives no track and goes on to the fallback row.
        MTrackEvent* newTrack = nullptr;
        if (transfer->getTrackTemplate())
            newTrack = transferTrackFromTemplate(transfer->getTrackTemplate());
        else if (transfer->isFolder())
            newTrack = new MFolderTrack(root, transfer->getName().text16());
        else if (MEvent* firstEvent = transfer->getFirstEvent())
            newTrack = MTrackEventConstructorArray::instance().create(firstEvent, root);
        if (newTrack) newTrack->setName(transfer->getName().text16());
        MContext* context = nullptr;
        if (addTrack(newTrack, context))
        {
            insertInto(context, transfer, kTransferNoOverlapCleanUp);
            continue;
        }
        // Nothing made: the row last tried takes it, when it has a track.
        MContext* fallback = nullptr;
        if (MTrackEvent* track = rowTrack(lastTried, fallback); track && !track->isLocked() && fallback)
            insertInto(fallback, transfer, 0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Building transfers

namespace
{

// The folders around the track, innermost first (a malformed tree stops at
// a depth no project reaches).
std::vector<MTrackEvent*> transferEnclosingFolders(MTrackEvent* track)
{
    // Climbs from a track to the node that holds it and from there to the folder owning that node.
    // The track itself is not in the result, and a track outside any folder gives an empty list.
    std::vector<MTrackEvent*> folders;
    MEvent* inner = track;
    for (int32 depth = 0; inner && depth < 64; ++depth)
    {
        MDataNode* node = inner->getParentNode();
        MTrackEvent* folder = nullptr;
        if (node)
            for (int32 i = 0, n = node->getOwners().count(); i < n && !folder; ++i)
                folder = dynamic_cast<MFolderTrack*>(node->getOwners().at(i));
        if (!folder) break;
        folders.push_back(folder);
        inner = folder;
    }
    return folders;
}

} // namespace

MTransferMatrix* PTrackViewList::createTransfer(GSelection* selection)
{
    if (!selection) return nullptr;
    // A range cuts through rows by time, while other selections are gathered event by event. Both
    // ways return null when there is nothing to transfer, and otherwise a matrix the caller owns.
    if (selection->getSelectionKind() == kRangeSelection) return createTransferFromRange(selection, 0, true);
    return createTransferFromObjects(selection, 0, true);
}

MTransferMatrix* PTrackViewList::createTransferFromObjects(GSelection* selection, int32 copyMode,
                                                           bool withTemplates)
{
    const int32 rows = getEntryCount();
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!selection || rows == 0 || !root) return nullptr;
    MEditCandidateList candidates;
    if (!collectCandidates(&candidates, *selection)) return nullptr;

    // Per row, per context, the selected events in selection order.
    struct Gathered
    {
        int32 row;
        MContext* context;
        std::vector<MEvent*> events;
    };
    std::vector<Gathered> gathered;
    // The search starts at the largest double: every event lies before it.
    double earliest = std::numeric_limits<double>::max();
    double latest = 0.0;
    for (int32 i = 0; i < candidates.count(); ++i)
    {
        MEvent* event = candidates.eventAt(i);
        MTrackEvent* track = nullptr;
        MContext* context = nullptr;
        int32 row = -1;
        if (!event || !findTrackViewOfEvent(event, &track, &row, &context) || !context) continue;
        // A selected folder brings its contents along with it.
        bool inSelectedFolder = false;
        for (MTrackEvent* folder : transferEnclosingFolders(track))
            inSelectedFolder = inSelectedFolder || selection->contains(folder);
        if (inSelectedFolder) continue;
        const double start = context->getEventStart(event);
        earliest = std::min(earliest, start);
        // A point event counts with its start alone, so it does not stretch the range by a length.
        latest = std::max(latest, event->isPointEvent() ? start : context->getEventEnd(event));
        auto at = std::find_if(gathered.begin(), gathered.end(),
                               [&](const Gathered& g) { return g.row == row && g.context == context; });
        if (at == gathered.end())
        {
            gathered.push_back({row, context, {}});
            // Adding an element can move the vector's storage, so the iterator is taken anew
            // before it is used.
            at = gathered.end() - 1;
        }
        at->events.push_back(event);
    }
    if (gathered.empty()) return nullptr;
    // The sort must be stable: several contexts of one row keep the order in which the selection
    // reached them.
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const Gathered& a, const Gathered& b) { return a.row < b.row; });

    MContext* firstContext = nullptr;
    for (int32 row = 0; row < rows && !firstContext; ++row)
        if (PTrackView* view = getTrackViewAt(row)) firstContext = view->getFirstContext();
    auto* matrix = new MTransferMatrix;
    matrix->setLinearRange(earliest, std::max(earliest, latest), firstContext);
    for (Gathered& each : gathered)
    {
        CmLinkedList source;
        for (MEvent* event : each.events)
            source.add(event);
        CmLinkedList copies;
        // A context whose events cannot all be copied gives nothing.
        MEditMethods* methods = each.context->getEditMethods();
        if (!methods || !methods->duplicateObjects(root, source, copies, copyMode)) continue;
        std::vector<MEvent*> made;
        {
            std::unique_ptr<CmIterator> it(copies.newIterator());
            while (it && !it->done())
                if (auto* copy = dynamic_cast<MEvent*>(it->next())) made.push_back(copy);
        }
        // The copies now belong to the made list. Ownership is switched off first so that clearing
        // this list does not release them.
        copies.ownership = 0;
        copies.removeAll();
        if (made.size() < each.events.size())
        {
            for (MEvent* copy : made)
                copy->releaseRef();
            continue;
        }
        auto* transfer = new MTransferTrack(each.context, each.row, withTemplates);
        const double origin = each.context->toLocalTime(earliest);
        for (size_t i = 0; i < made.size(); ++i)
        {
            // Starts become relative to the earliest selected event, in the context's own time.
            // With the earliest at local 4 and an event at 6, its copy starts at 2. The pairing by
            // index needs copies in the order of the originals.
            made[i]->setStart(each.events[i]->getStart() - origin);
            transfer->addEvent(made[i]);
        }
        transfer->setOrdinal(matrix->countTracks());
        matrix->addTrack(transfer);
    }
    if (matrix->countTracks() == 0)
    {
        matrix->releaseRef();
        return nullptr;
    }
    return matrix;
}

MTransferMatrix* PTrackViewList::createTransferFromRange(GSelection* selection, int32 copyMode,
                                                         bool withTemplates)
{
    auto* range = dynamic_cast<PRangeSelection*>(selection);
    if (!range || !trackList) return nullptr;
    double start = 0.0;
    double end = 0.0;
    if (!range->getRange(start, end) || start == end) return nullptr;
    // A range dragged backwards is turned round, so the length passed on below is positive.
    if (end < start) std::swap(start, end);

    MContext* firstContext = nullptr;
    for (int32 row = 0; row < getEntryCount() && !firstContext; ++row)
        if (PTrackView* view = getTrackViewAt(row)) firstContext = view->getFirstContext();
    auto* matrix = new MTransferMatrix;
    matrix->setLinearRange(start, end, firstContext);
    // One map serves all rows, so groups reaching over several tracks are handled together.
    MTransferGroupMap groups(matrix);
    const bool allRows = range->hasFlag(PRangeSelection::kFullVertical);
    // Clamped to the rows that exist. An empty list gives a last row of -1, the loop does not run,
    // and the empty matrix is released at the end.
    const int32 first = allRows ? 0 : std::max(0, range->getFirstRow());
    const int32 last = allRows ? getEntryCount() - 1 : std::min(getEntryCount() - 1, range->getLastRow());
    auto rowSelected = [&](int32 row) { return allRows || range->isRowSelected(row); };
    // Positions in the track list serve as row numbers here. A folder that is not in the list
    // gives -1 and does not hold back its contents.
    auto rowOfTrack = [this](MTrackEvent* track)
    {
        for (int32 i = 0, n = trackList->count(); i < n; ++i)
            if (trackList->entryAt(i) && trackList->entryAt(i)->getTrack() == track) return i;
        return -1;
    };
    const int32 flags = copyMode | (withTemplates ? 0 : MEditMethods::kTransferNoTrackCopy);
    for (int32 row = first; row <= last; ++row)
    {
        if (!rowSelected(row)) continue;
        PTrackView* view = getTrackViewAt(row);
        MTrackEvent* track = view ? view->getTrack() : nullptr;
        if (!track) continue;
        // A folder in the range brings its contents itself.
        bool inSelectedFolder = false;
        for (MTrackEvent* folder : transferEnclosingFolders(track))
            if (const int32 folderRow = rowOfTrack(folder); folderRow >= 0 && rowSelected(folderRow))
                inSelectedFolder = true;
        if (inSelectedFolder) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MEditMethods* methods = context ? context->getEditMethods() : nullptr;
            MTransferTrack* transfer =
                methods ? methods->createTransfer(context, start, end - start, flags, 2, &groups) : nullptr;
            // A context that yields no transfer still gets an empty track, so the selected row
            // keeps its place in the matrix.
            if (!transfer) transfer = new MTransferTrack(context, row, withTemplates);
            transfer->setRow(row);
            transfer->setOrdinal(matrix->countTracks());
            matrix->addTrack(transfer);
        }
    }
    if (matrix->countTracks() == 0)
    {
        matrix->releaseRef();
        return nullptr;
    }
    return matrix;
}
