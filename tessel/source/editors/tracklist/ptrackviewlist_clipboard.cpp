// Copy, cut and paste of the event area through the clipboard. Copies are
// transfers (ptrackviewlist_transfer.cpp); a paste places every clipboard
// object as a transfer and executes all of them as one step.

#include "base/actions/gaction.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionmovecommand.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "gui/windows/uclipboard.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <vector>

namespace
{

UTranslatedString gPasteTitle(u"Paste");

} // namespace

// Returns 1 if there is something to copy and -1 if not. With canInterpret it only answers the
// question and leaves the clipboard untouched.
int32 PTrackViewList::copyObjects(bool canInterpret)
{
    GSelection* selection = peekSelection();
    if (!selection || selection->isEmpty()) return -1;
    if (canInterpret) return 1;
    UClipboard* clipboard = UClipboard::getInstance();
    clipboard->clear();
    if (MTransferMatrix* copy = createTransferFromObjects(selection, 0, true))
    {
        clipboard->add(copy);
        // Gives up the local reference once the clipboard has been handed the copy.
        copy->release();
    }
    return 1;
}

int32 PTrackViewList::cutObjects(GAction* action, bool canInterpret)
{
    const int32 copied = copyObjects(canInterpret);
    // Events are deleted only after a real copy; a mere query or an empty selection returns the
    // copy's answer.
    if (copied != 1 || canInterpret) return copied;
    return deleteEvents(action, false);
}

// Each clipboard object gets its own sub macro, and all of these are gathered in one macro that
// runs at the end. Until then a failure can drop everything without a command having been executed
// from here.
int32 PTrackViewList::paste(bool pasteTime, bool canInterpret, bool atOrigin, bool byName)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    UClipboard* clipboard = UClipboard::getInstance();
    if (!root || !clipboard) return -1;
    std::vector<CmObject*> items;
    for (int32 i = 0, n = clipboard->count(); i < n; ++i)
        items.push_back(clipboard->at(i));

    if (canInterpret)
    {
        for (CmObject* item : items)
        {
            if (!item) return -1;
            if (item->isA("MTransferMatrix")) return 1;
            // At the origin only a transfer matrix counts as pasteable in this query.
            if (atOrigin) continue;
            for (int32 row = 0; row < getEntryCount(); ++row)
            {
                PTrackView* view = getTrackViewAt(row);
                MTrackEvent* track = view ? view->getTrack() : nullptr;
                MContext* context = view ? view->getFirstContext() : nullptr;
                MEditMethods* methods = context ? context->getEditMethods() : nullptr;
                if (track && !track->isLocked() && methods && methods->canAccept(item, context)) return 1;
            }
            if (MTrackEventConstructorArray::instance().accepts(item, root)) return 1;
        }
        return -1;
    }
    if (items.empty()) return -1;

    GSelection* selection = peekSelection();
    auto* range = dynamic_cast<PRangeSelection*>(selection);
    double time = 0.0;
    if (!atOrigin)
    {
        double end = 0.0;
        // A range selection supplies its start as the paste time; without a usable range the
        // command cursor does.
        if (!range || !range->getRange(time, end)) time = getCommandCursor();
    }
    int32 selectedRow = -1;
    if (!range)
        for (int32 i = 0, n = trackList->count(); i < n && selectedRow < 0; ++i)
            if (PTrackListEntry* entry = trackList->entryAt(i);
                entry && entry->getTrack() && entry->getTrack()->isSelected())
                selectedRow = i;
    // The old object selection is emptied because the pasted events are to become the selection,
    // through kTransferSelect below. A range selection is kept and gets no such flag.
    if (selection && !range && !selection->isEmpty())
    {
        selection->setNotify(false);
        selectionWillChange(selection);
        selection->removeAll();
        selectionFinished();
    }
    int32 flags = atOrigin ? 0 : kTransferSnapOffset;
    if (pasteTime) flags |= kTransferInsertTime;
    if (byName) flags |= kTransferByName;
    if (!range) flags |= kTransferSelect;
    const int32 rangeRow = range ? std::max(0, range->getFirstRow()) : 0;

    auto* macro = new MMacroCommand;
    double longest = 0.0;
    double outStart = time;
    // Declared outside the loop, so a matrix that sets no row of its own uses the one from the
    // matrix before it.
    int32 row = 0;
    for (int32 i = 0; i < static_cast<int32>(items.size()); ++i)
    {
        CmObject* item = items[static_cast<size_t>(i)];
        if (!item) continue;
        auto* sub = new MMacroCommand;
        bool placed = true;
        if (auto* matrix = dynamic_cast<MTransferMatrix*>(item))
        {
            // A project copy goes to the command cursor with no row shift, and does not count
            // towards `longest`.
            if (matrix->flags & MTransferMatrix::kProjectCopy)
                placed = pasteTransfer(matrix, getCommandCursor(), sub, 0, flags, 2, &outStart, nullptr);
            else
            {
                const MRange& bounds = matrix->getLinearRange();
                longest = std::max(longest, bounds.getLength());
                const double at = atOrigin ? bounds.getStart() : time;
                const int32 firstRow = matrix->getFirstTrackRow();
                // The shift brings the matrix's first row onto the selected one: with track 4
                // selected and a first row of 1, the shift is 3.
                if (selectedRow >= 0 && !range && firstRow >= 0)
                    row = selectedRow - firstRow;
                else if (!atOrigin && range && firstRow >= 0)
                    row = rangeRow - firstRow;
                placed = pasteTransfer(matrix, at, sub, row, flags, 2, &outStart, nullptr);
            }
            // One matrix that cannot be placed abandons the whole paste, including items already
            // prepared.
            if (!placed)
            {
                sub->releaseRef();
                macro->releaseRef();
                return -1;
            }
        }
        else
        {
            auto* wrapper = new MTransferMatrix;
            wrapper->addTransferEvent(new MTransferEvent(item));
            // Loose objects go to successive rows by their clipboard index: with track 2 selected,
            // the second item lands on row 3. Null items still use up their index.
            const int32 objectRow = i + (range ? rangeRow : std::max(0, selectedRow));
            // Unlike a matrix, a loose object that cannot be placed does not stop the paste.
            if (pasteTransfer(wrapper, time, sub, objectRow, flags, 2, &outStart, nullptr))
                longest = std::max(longest, wrapper->getLinearRange().getLength());
            wrapper->releaseRef();
        }
        if (!sub->isEmpty())
            macro->add(sub);
        else
            sub->releaseRef();
    }
    if (macro->isEmpty())
    {
        macro->releaseRef();
        return -1;
    }
    // The range follows the pasted material: a start of 8 and a longest item of 4 give 8 to 12.
    // Being part of the macro, the move belongs to the same step as the paste.
    if (range && longest > 0.0)
        if (PRangeSelectionMoveCommand* move =
                PRangeSelectionMoveCommand::createMove(root, range, outStart, outStart + longest))
            macro->add(move);
    MMacroCommand::executeIfNotEmpty(macro, gPasteTitle.getText(), root);
    macro->releaseRef();
    return 1;
}
