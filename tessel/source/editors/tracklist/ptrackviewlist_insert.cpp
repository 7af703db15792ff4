// Material brought onto the event area's rows other than by the clipboard's
// paste: the insert of a transfer the command carries (media from the
// browser, a file import), the drop of objects and standard MIDI files, and
// the cuts of a range, which copy it to the clipboard and then remove it.

#include "base/actions/gaction.h"
#include "base/convert/uconverter.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/gselection.h"
#include "gui/views/udragpack.h"
#include "gui/windows/uclipboard.h"
#include "midi/preview/pmidifile.h"
#include "midi/smf/mmidifilereader.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <string>

namespace
{

UTranslatedString gInsertTitle(u"Insert");
UTranslatedString gDropTitle(u"Drop into project");
UTranslatedString gOneTrackQuestion(u"Insert objects on one track or insert each on different track?");
UTranslatedString gOneTrackButton(u"One track");
UTranslatedString gDifferentTracksButton(u"Different tracks");

// A missing attribute and a stored 0 both read as false. The action itself must not be null.
bool hasFlag(GAction* action, const char* key)
{
    int64 value = 0;
    return action->getInt(key, value) && value != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Cuts of a range

int32 PTrackViewList::cutRange(bool canInterpret)
{
    return cutRangeThen(false, canInterpret);
}

int32 PTrackViewList::cutTime(bool canInterpret)
{
    return cutRangeThen(true, canInterpret);
}

// The copy has to be made before the removal, while the material is still in the rows. A query
// leaves the clipboard as it is and passes on the answer of the matching delete operation.
int32 PTrackViewList::cutRangeThen(bool closeGap, bool canInterpret)
{
    GSelection* selection = peekSelection();
    if (!selection || !selection->isA("PRangeSelection")) return -1;
    if (!canInterpret)
    {
        UClipboard* clipboard = UClipboard::getInstance();
        clipboard->clear();
        if (MTransferMatrix* copy = createTransferFromRange(selection, 0, true))
        {
            clipboard->add(copy);
            // The clipboard keeps its own hold on the transfer, so the reference that came with
            // its creation is given up here.
            copy->release();
        }
    }
    return closeGap ? deleteTime(canInterpret) : deleteRange(canInterpret);
}

// ---------------------------------------------------------------------------
// The one-track question

int32 PTrackViewList::askOneTrack()
{
    // Callers read 1 as one track and 2 as different tracks; any other answer means the question
    // was dismissed and nothing is to be placed.
    return UAlert::ask(gOneTrackQuestion.getText(), gOneTrackButton.getText(),
                       gDifferentTracksButton.getText());
}

// A range selection is left untouched and reported as false, as is having no selection. True means
// an object selection exists and is now empty, even if it was empty before.
bool PTrackViewList::clearObjectSelection()
{
    GSelection* selection = peekSelection();
    if (!selection || selection->isA("PRangeSelection")) return false;
    if (!selection->isEmpty())
    {
        selection->setNotify(false);
        selectionWillChange(selection);
        selection->removeAll();
        selectionFinished();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Insert

int32 PTrackViewList::insertTransfer(GAction* action, bool canInterpret, bool insertTime)
{
    // The command is offered at all times; whether a transfer came with it is tested on execution,
    // where a missing one gives 0.
    if (canInterpret) return 1;
    auto* matrix = action ? dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")) : nullptr;
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!matrix || !root) return 0;
    GSelection* selection = peekSelection();
    auto* range = dynamic_cast<PRangeSelection*>(selection);

    int32 row = 0;
    int32 flags = 0;
    const bool selectedTrack = hasFlag(action, "SelectedTrack");
    if (selectedTrack)
    {
        const int32 firstRow = matrix->getFirstTrackRow();
        // The row handed on is the one for the transfer's row 0, so the offset of its first used
        // track is taken off. With the range at row 5 and the first used track at 2, row is 3, and
        // that track lands on 5 again. A negative first row counts as 0.
        if (range && range->size() >= 1)
            row = range->getFirstRow() - (firstRow >= 0 ? firstRow : 0);
        else
        {
            // Here -1 means not found yet and also ends the loop at the first selected track. With
            // no track selected, the target is the row after the last one.
            row = -1;
            for (int32 i = 0, n = trackList->count(); i < n && row < 0; ++i)
                if (PTrackListEntry* entry = trackList->entryAt(i);
                    entry && entry->getTrack() && entry->getTrack()->isSelected())
                    row = i;
            if (row < 0) row = getEntryCount();
        }
    }
    else if (hasFlag(action, "NewTracks"))
        row = getEntryCount();
    else
    {
        // Without the attribute the destination stays 0, the first row.
        int64 destination = 0;
        action->getInt("DestTrack", destination);
        row = static_cast<int32>(destination);
        flags = kTransferOneTrack;
    }

    double time = 0.0;
    auto* given = dynamic_cast<TTime*>(action->getObject("Time"));
    if (given)
        time = given->seconds();
    else
    {
        double end = 0.0;
        // getRange fills time when it succeeds, so the cursor is used only if there is no range or
        // it yields no span. The end is needed for the call alone.
        if (!range || !range->getRange(time, end)) time = getCommandCursor();
    }
    if (!given || hasFlag(action, "UseSnapOffset")) flags = kTransferSnapOffset;
    if (insertTime) flags |= kTransferInsertTime;

    if (selectedTrack && matrix->getTransferEvents().count() >= 2)
    {
        const int32 answer = askOneTrack();
        if (answer == 1)
            flags |= kTransferOneTrack;
        else if (answer != 2)
            return -1;
    }
    // The old selection is cleared only after the question, so dismissing the question leaves it
    // as it was.
    clearObjectSelection();

    auto* macro = new MMacroCommand;
    // Pasting collects its commands in the macro. On failure the macro is dropped without being
    // executed.
    if (!pasteTransfer(matrix, time, macro, row, flags, 2, nullptr, nullptr))
    {
        macro->releaseRef();
        return 0;
    }
    MMacroCommand::executeIfNotEmpty(macro, gInsertTitle.getText(), root);
    // The colouring works on the macro after it has been executed, so the macro may be released
    // only after this call.
    MTrackEventColorController::autoColorInsertedTracks(macro);
    macro->releaseRef();
    return 1;
}

// ---------------------------------------------------------------------------
// Drop

FNPath* PTrackViewList::asMidiFile(CmObject* object)
{
    // The cast also turns a null object into a null path, so callers can pass pack entries without
    // testing them.
    auto* path = dynamic_cast<FNPath*>(object);
    return path && path->isFile() && path->getFileType().matches(getMidiFileType()) ? path : nullptr;
}

FNPath* PTrackViewList::firstMidiFile(UDragPack* pack)
{
    // A null pack counts as empty and gives null.
    for (int32 i = 0, n = pack ? pack->count() : 0; i < n; ++i)
        if (FNPath* path = asMidiFile(pack->at(i))) return path;
    return nullptr;
}

namespace
{

// A MIDI loop file is placed as what it reads as; one reference for the
// caller, null for any other path.
CmObject* insertLoopFileOf(CmObject* object)
{
    UConverter* converter = UConverter::instance();
    // Only file paths are offered to the converter. Other objects get null, and the caller then
    // places them as they are.
    if (!converter || !dynamic_cast<FNPath*>(object)) return nullptr;
    return converter->convert(object, "PMidiLoopFile");
}

} // namespace

bool PTrackViewList::acceptsObject(const Veltraxon::Point& where, CmObject* object)
{
    if (!object) return false;
    // A MIDI loop file goes in as what it reads as; any other file is the
    // row's to take (an audio file on an audio track) or, below the rows, a
    // new track's.
    if (dynamic_cast<FNPath*>(object))
    {
        if (asMidiFile(object)) return true;
        UConverter* converter = UConverter::instance();
        if (converter && converter->canConvert(object, "PMidiLoopFile")) return true;
    }
    return acceptsTransfer(where, object);
}

double PTrackViewList::dropTimeAt(const Veltraxon::Point& where)
{
    PTimeScale* scale = getTimeScale();
    // The position is first read in the domain the ruler works in, with seconds as the fallback
    // when there is no time scale, and only then turned into seconds for snapping.
    TTime at(scale ? scale->getDomain() : TTimeDomain::secondsDomain, 0.0);
    pixelToTime(where.x, at);
    TTime snapped(TTimeDomain::secondsDomain, at.seconds());
    if (isSnapOn()) snapTime(snapped, where.y, nullptr, 0);
    // The clamp comes last because a point left of the origin, or snapping, can give a time below
    // zero: -0.3 becomes 0.0.
    return std::max(0.0, snapped.seconds());
}

int32 PTrackViewList::importMidiFile(FNPath* path, const Veltraxon::Point& where)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    FNFileSystem* files = FNFileSystem::instance();
    if (!root || !files) return 0;
    int error = 0;
    FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
    if (!stream) return 0;
    auto* filter = new MMidiFilter;
    filter->setStream(stream);
    // The option is added to those the filter already has; it goes together with the position and
    // target track set next, which must be in place before the import runs.
    filter->options |= MMidiFilter::kImportAtPosition;
    filter->importPosition = dropTimeAt(where);
    filter->targetTrack = getTrackAt(where);
    filter->importInto(root);
    // The stream is detached before the filter is released, because it is the file system that
    // closes it afterwards.
    filter->setStream(nullptr);
    filter->releaseRef();
    files->closeFile(stream);
    return 2;
}

// The order of the steps matters: the marked row, a MIDI file import, the time view, a Shift drop
// onto one event, and last the paste as a transfer. An answer of 2 means something was taken in, 0
// that nothing was.
int32 PTrackViewList::onDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return 0;
    // The row marked while dragging sees the drop first.
    if (dragRow >= 0 && dragRow < countSubViews())
    {
        UView* child = getSubView(dragRow);
        const URect& frame = child->getFrameRect();
        // The row expects its own coordinates: a point at 130, 90 in a row whose frame starts at
        // 100, 80 arrives as 30, 10. Its answer is not used, and the drop goes on below.
        child->onDrop(Veltraxon::Point(where.x - frame.left, where.y - frame.top), pack);
    }
    // The mark is cleared before any of the returns that follow, so it cannot outlast the drag.
    dragRow = -1;

    // One MIDI file anywhere in the pack turns the whole drop into an import of the first such
    // file.
    if (FNPath* midi = firstMidiFile(pack)) return importMidiFile(midi, where);
    // Moves and copies inside the area are the viewer's own (its "Move" and
    // "Duplicate"); they are no drop into the project.
    if (MTimeView::onDrop(where, pack) != 0 || pack->isSource(this)) return 0;

    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (!root) return 0;
    // The comparison is for equality, so Shift together with another modifier is treated as a
    // normal drop.
    if (UController::instance().getModifiers() == UController::kShift)
    {
        // One object applied to the event under the point.
        if (pack->count() != 1 || !pack->at(0) || pack->at(0)->isA("MTransferMatrix")) return 0;
        MEvent* event = nullptr;
        MContext* context = nullptr;
        if (!findEventAt(where, event, context) || !event) return 0;
        PTrackView* view = getTrackViewOfEvent(event);
        // The edit methods come from the first context of the event's row; the context found under
        // the point serves only when the event has no row view.
        MContext* main = view ? view->getFirstContext() : context;
        MEditMethods* methods = main ? main->getEditMethods() : nullptr;
        if (!methods || !methods->canAccept(pack->at(0), main)) return 0;
        return methods->dropOnEvent(main, event, pack->at(0)) ? 2 : 0;
    }

    MTransferMatrix* matrix = nullptr;
    if (pack->count() > 0 && pack->at(0) && pack->at(0)->isA("MTransferMatrix"))
    {
        matrix = static_cast<MTransferMatrix*>(pack->at(0));
        // The extra reference puts the pack's own matrix on the same footing as one created below,
        // so every way out releases exactly once.
        matrix->retain();
    }
    else
    {
        matrix = new MTransferMatrix;
        for (int32 i = 0, n = pack->count(); i < n; ++i)
        {
            CmObject* object = pack->at(i);
            if (!object) continue;
            if (CmObject* loop = insertLoopFileOf(object))
            {
                matrix->addTransferEvent(new MTransferEvent(loop));
                // The transfer event holds its own.
                loop->releaseRef();
            }
            else
                matrix->addTransferEvent(new MTransferEvent(object));
        }
        // A pack holding nothing but null entries leaves the matrix empty, and there is nothing to
        // place.
        if (matrix->getTransferEvents().count() == 0)
        {
            matrix->release();
            return 0;
        }
    }

    const double time = dropTimeAt(where);
    int32 row = rowIndexAt(where.y);
    // The row under the pointer is meant for the first used track, so its offset is taken off:
    // dropped on row 4 with a first row of 1, the paste starts from row 3.
    if (const int32 firstRow = matrix->getFirstTrackRow(); firstRow > 0) row -= firstRow;
    int32 flags = kTransferSnapOffset;
    if (GSelection* selection = peekSelection();
        selection && selection->getSelectionKind() == GSelection::kObjectSelection)
    {
        flags |= kTransferSelect;
        clearObjectSelection();
    }
    if (matrix->getTransferEvents().count() >= 2)
    {
        const int32 answer = askOneTrack();
        if (answer == 1)
            flags |= kTransferOneTrack;
        else if (answer != 2)
        {
            matrix->release();
            return 0;
        }
    }
    auto* macro = new MMacroCommand;
    const bool placed = pasteTransfer(matrix, time, macro, row, flags, 2, nullptr, nullptr);
    matrix->release();
    // The macro is executed only if the paste succeeded; in either case the reference held here is
    // given up afterwards.
    if (placed) MMacroCommand::executeIfNotEmpty(macro, gDropTitle.getText(), root);
    macro->releaseRef();
    return placed ? 2 : 0;
}
