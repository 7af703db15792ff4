/*
 * Shows an arranger track's active chain as a matrix, one row per chain item, and turns clicks,
 * edits, menus and drops on it into changes of that chain. The matrix definition holds the state:
 * it depends on the track's chains, the bound chain and the range node, and their change notices
 * arrive in `update`, which rebinds, resizes or redraws. Chain edits are handed to the track, or
 * to a rename command, instead of being written into the items here. An idle pass moves the
 * playing mark along with the engine. During a paint, bracketed by `beginDraw` and `endDraw`, rows
 * and times come from a snapshot. The view adds the columns and the context menu, and the drag
 * feedback turns mouse positions into a drop row.
 */
#include "editors/playorder/playrangelistview.h"

#include "base/containers/cmbitset.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/playordercolumns.h"
#include "editors/playorder/playordercountercontrol.h"
#include "editors/playorder/playrangeeventsview.h"
#include "editors/playorder/playrangelisthost.h"
#include "editors/playorder/tplayorderengine.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace
{

// The lookup works on a copy of the fallback, so with no default scheme the fallback comes back as
// it was passed.
UColor chainListSchemeColor(const char* name, const UColor& fallback)
{
    UColor color = fallback;
    if (UScheme* scheme = UScheme::getDefault()) scheme->findColor(name, color);
    return color;
}

// Falls back to the key itself, so a menu entry gets readable text when there is no translator or
// no translation. The result may therefore be the caller's own pointer; the callers here pass
// literals.
const char16* chainListTranslated(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    const char16* text = translator ? translator->translate(key) : nullptr;
    return text ? text : key;
}

// The repeat-mode icons, made on first use and kept for the run.
UBitmap* chainListModeBitmap(int32 flags)
{
    static USkinBitmap forever("bmPORepeatForever");
    static USkinBitmap pause("bmPORepeatStop");
    static USkinBitmap normal("bmPORepeatNormal");
    // The forever bit is tested first, so an item with both bits set shows the forever icon. The
    // check mark in the mode menu follows the same precedence.
    if (flags & MPlayRangeListItem::kItemRepeatForever) return &forever;
    if (flags & MPlayRangeListItem::kItemPauseAfterRepeats) return &pause;
    return &normal;
}

void chainListStoreDefaults()
{
    PlayRangeListView::storeDefaultColumns();
}

// Being a file-level object, it registers the step during static initialization, before any list
// exists.
FInitializer chainListColumnsInitializer(&chainListStoreDefaults, "PlayRangeListView");

// Header, grids, row selection, click selects, drop target, click outside
// deselects; the labeled form scrolls and shows its header.
constexpr uint64 kLabeledChainListStyle = 1245184011;
// Equals the labeled style with bits 0 and 3 cleared: the low four bits are 2 here and 11 there.
constexpr uint64 kPlainChainListStyle = 1245184002;
constexpr int32 kChainListRowHeight = 16;
// What the list asks of a drag: this view may constrain it, the option
// test decides between moving and copying.
constexpr int32 kChainListDragOptions = 8;

// The first object of a pack of exactly one, when it is of the class.
CmObject* chainListSoleObject(UDragPack* drag, const char* className)
{
    // A pack of several objects counts as no match, so `acceptsDrop` turns it down whatever it
    // contains.
    if (!drag || drag->count() != 1) return nullptr;
    CmObject* object = drag->at(0);
    return object && object->isA(className) ? object : nullptr;
}

CmObject* chainListFirstOf(CmObject* container)
{
    if (!container || !container->isA("CmContainer")) return nullptr;
    return static_cast<CmContainer*>(container)->at(0);
}

// The chain indices of the dragged items, in the drag's order.
std::vector<int32> chainListIndicesOf(const MPlayOrderList* chain, const CmLinkedList& items)
{
    // Items are matched by identity. For a chain A, B, C and a drag of C, A the result is 2, 0; an
    // item that is not in the chain is left out, and a null chain gives an empty result.
    std::vector<int32> indices;
    for (int32 i = 0; chain && i < items.count(); ++i)
        for (int32 index = 0; index < chain->count(); ++index)
            if (chain->at(index) == items.at(i))
            {
                indices.push_back(index);
                break;
            }
    return indices;
}

} // namespace

// ---------------------------------------------------------------------------
// PlayRangeListMatrixDef

PlayRangeListMatrixDef::PlayRangeListMatrixDef(std::unique_ptr<PlayRangeControllerHost> owned, bool labeled)
    : PlayRangeListMatrixDef(owned.get(), labeled)
{
    // The other constructor has already run with the raw pointer. Moving the owner does not change
    // the object's address, so `host` stays valid, but nothing in that constructor may rely on
    // `ownedHost`.
    ownedHost = std::move(owned);
}

PlayRangeListMatrixDef::PlayRangeListMatrixDef(IPlayRangeListHost* host, bool labeled)
    : host(host), labeled(labeled)
{
    eventBack = chainListSchemeColor("eventBack", UColor(UColor::kGray50));
    updateColors();
    UController::instance().addIdleClient(this);
    // The dependencies are set up before the chain is bound, so later changes of the active chain
    // are heard. There is no view yet, so the refresh inside `bindChain` does nothing; `setView`
    // refreshes once a view is attached.
    watch(true);
    bindChain();
}

// The order matters: `closeEdit` parks an open edit's value in `retiredValue`, so that reference
// can be dropped only afterwards. Leaving the idle list and all dependencies here keeps later
// notices from reaching a destroyed object.
PlayRangeListMatrixDef::~PlayRangeListMatrixDef()
{
    UController::instance().removeIdleClient(this);
    closeEdit();
    if (retiredValue) retiredValue->releaseRef();
    setChain(nullptr);
    watch(false);
    if (secondsValue) secondsValue->releaseRef();
}

MPlayRangeTrackEvent* PlayRangeListMatrixDef::getTrack() const
{
    return host ? host->getPlayRangeTrack() : nullptr;
}

// During a paint the row is looked up in the snapshot, otherwise in the chain. Both ways a row out
// of range, -1 included, gives null, which callers rely on when a remembered row has gone.
MPlayRangeListItem* PlayRangeListMatrixDef::itemAt(int32 row) const
{
    if (drawing) return row >= 0 && size_t(row) < drawnRows.size() ? drawnRows[size_t(row)].item : nullptr;
    return chain && row >= 0 && row < chain->count() ? chain->itemAt(row) : nullptr;
}

// Takes the snapshot for one paint in a single pass over the chain, so the time columns need not
// sum the chain again for every row. The item pointers are not retained: the chain must not change
// before `endDraw`.
void PlayRangeListMatrixDef::beginDraw()
{
    drawnRows.clear();
    // Set before the test for a chain, so that without one the paint sees an empty snapshot and
    // draws no rows.
    drawing = true;
    if (!chain) return;
    MPlayRangeTrackEvent* track = getTrack();
    const MDataNode* node = track ? track->getChildNode() : nullptr;
    drawnRows.reserve(size_t(chain->count()));
    // Summed in the chain's order, as getElapsedTime sums.
    double total = 0.0;
    CmLinkedListIterator links(chain);
    while (!links.done())
    {
        auto* item = static_cast<MPlayRangeListItem*>(links.next());
        double start = 0.0, end = 0.0;
        MPlayOrderList::getRangeSeconds(node, item->getEvent(), start, end);
        // The duration covers all repeats, and the total includes the row itself. Ranges of 4 s
        // played twice and 3 s played once give durations 8 and 3 and song times 8 and 11.
        const double duration = (end - start) * item->getRepeats();
        total += duration;
        drawnRows.push_back(DrawnRow{item, duration, total});
    }
}

// Drops the unretained item pointers, so none can be used after the paint.
void PlayRangeListMatrixDef::endDraw()
{
    drawing = false;
    drawnRows.clear();
}

// Outside a paint, or for a row beyond the snapshot, the chain works it out afresh. Without a
// chain the result is -1, where `songTimeAt` gives 0.
double PlayRangeListMatrixDef::durationAt(int32 row) const
{
    if (drawing && row >= 0 && size_t(row) < drawnRows.size()) return drawnRows[size_t(row)].duration;
    MPlayRangeTrackEvent* track = getTrack();
    return chain ? chain->getItemDuration(track ? track->getChildNode() : nullptr, row) : -1.0;
}

double PlayRangeListMatrixDef::songTimeAt(int32 row) const
{
    if (drawing && row >= 0 && size_t(row) < drawnRows.size()) return drawnRows[size_t(row)].songTime;
    MPlayRangeTrackEvent* track = getTrack();
    return chain ? chain->getElapsedTime(track ? track->getChildNode() : nullptr, row) : 0.0;
}

// Called with false it lets go of all three objects, since each is then replaced by null. Called
// with true it picks up whatever the track has at that moment.
void PlayRangeListMatrixDef::watch(bool on)
{
    auto follow = [this](CmObject*& kept, CmObject* now)
    {
        // A repeated call with the same object must not add a second dependency or reference.
        if (kept == now) return;
        if (kept)
        {
            // The dependency goes before the reference, because the release may destroy the
            // object.
            kept->removeDependent(this);
            kept->releaseRef();
        }
        kept = now;
        if (kept)
        {
            kept->retain();
            kept->addDependent(this);
        }
    };
    MPlayRangeTrackEvent* track = on ? getTrack() : nullptr;
    MDataNode* parent = track ? track->getParentNode() : nullptr;
    follow(watchedChains, track ? &track->getChains() : nullptr);
    follow(watchedRoot, parent ? parent->getFirstOwner() : nullptr);
    follow(watchedNode, track ? track->getChildNode() : nullptr);
}

void PlayRangeListMatrixDef::setChain(MPlayOrderList* newChain)
{
    // Also guards the release below: rebinding the same chain could otherwise drop its last
    // reference before it is retained again.
    if (newChain == chain) return;
    if (chain)
    {
        chain->removeDependent(this);
        chain->releaseRef();
    }
    chain = newChain;
    if (chain)
    {
        chain->retain();
        chain->addDependent(this);
    }
}

// Without a track the chain becomes null and the list empties. The refresh belongs here because
// `setChain` swaps the chain without touching the view.
void PlayRangeListMatrixDef::bindChain()
{
    MPlayRangeTrackEvent* track = getTrack();
    setChain(track ? track->getActiveChain() : nullptr);
    refresh();
}

// Rows come in ascending order, so the front element is the topmost selected row; `refresh`
// depends on that.
std::vector<int32> PlayRangeListMatrixDef::selectedRows() const
{
    std::vector<int32> rows;
    UMatrixView* view = getView();
    if (!view) return rows;
    for (int32 row = 0; row < view->getRowCount(); ++row)
        if (view->isRowSelected(row)) rows.push_back(row);
    return rows;
}

void PlayRangeListMatrixDef::refresh()
{
    UMatrixView* view = getView();
    if (!view) return;
    const int32 rows = chain ? chain->count() : 0;
    if (rows != view->getRowCount()) view->setRowCount(rows);
    const std::vector<int32> selected = selectedRows();
    // A selection of several rows shrinks to its topmost one when the list changes: rows 2, 4 and
    // 5 become row 2. A single selected row stays.
    if (selected.size() > 1) view->setSelectedRow(selected.front());
    view->redrawRow(-1);
}

void PlayRangeListMatrixDef::update(CmObject* sender, int32 message)
{
    // Watched fields may be null, and a null sender would compare equal to the first of them.
    if (!sender) return;
    if (sender == watchedChains)
    {
        // The set of chains changed, possibly with another one active, so the chain is looked up
        // again instead of just redrawn.
        if (message == 1) bindChain();
        return;
    }
    if (sender == chain)
    {
        if (message == 1)
            refresh();
        else if (message == kSelectNextRow)
            if (UMatrixView* view = getView())
            {
                // Read before the selection is cleared. With row 1 selected, row 2 follows; from
                // the last row there is nothing to move to, and the list is left without a
                // selection.
                const int32 first = view->firstSelectedRow();
                view->deselectAll();
                if (first >= 0 && first + 1 < view->getRowCount()) view->selectRow(first + 1);
            }
        return;
    }
    // With no row selected the chain's cursor keeps its last place, so inserts still have a
    // position to go to.
    if (sender == getView())
    {
        // The selection moved: its first row is where ranges go in.
        if (message == 1 && chain)
            if (const int32 first = getView()->firstSelectedRow(); first >= 0) chain->setCursor(first);
        return;
    }
    if (sender == watchedNode)
    {
        // A changed range can alter names, colours and times in many rows, but not the number of
        // rows, so a redraw is enough.
        if (message == 1)
            if (UMatrixView* view = getView()) view->redrawRow(-1);
        return;
    }
    if (sender == watchedRoot)
    {
        MPlayRangeTrackEvent* track = getTrack();
        if (message == 1 && track && track->isActive())
            if (UMatrixView* view = getView()) view->redrawRow(-1);
        return;
    }
    // `closeEdit` clears `editValue` and the dependency, so a value that was put aside no longer
    // gets here.
    if (sender == editValue)
    {
        editReported(sender);
        return;
    }
    UMatrixDef::update(sender, message);
}

bool PlayRangeListMatrixDef::notify(FMessage& message)
{
    // The constructor registered the definition as an idle client; this is where those passes
    // arrive.
    if (!message.isMessage("Idle")) return UMatrixDef::notify(message);
    followPosition();
    return true;
}

// Keeps the playing mark in step with the engine. It has two states: while the engine maps in
// chain mode the mark follows the chain position, otherwise the mark is removed.
void PlayRangeListMatrixDef::followPosition()
{
    MPlayRangeTrackEvent* track = getTrack();
    TPlayOrderTrackEngine* engine = track ? track->getEngine() : nullptr;
    UMatrixView* view = getView();
    auto redrawMarks = [view](int32 row)
    {
        // Row -1 means there was no mark. It must not be passed on, since elsewhere
        // `redrawRow(-1)` is the call made when the content of the whole list changed.
        if (!view || row < 0) return;
        view->redrawRow(row);
    };
    if (engine && chain && engine->isMapping() && engine->getMode() == TPlayOrderEngine::kModeChain)
    {
        const int32 step = track->getChainPosition();
        // Idle passes are far more frequent than steps, so an unchanged step ends the work before
        // the lookup in the chain.
        if (step == shownStep) return;
        int32 firstStep = 0, repeat = 0;
        const int32 row = chain->findItemAtStep(step, &firstStep, &repeat);
        const int32 oldRow = markedRow;
        markedRow = row;
        markedFirstStep = firstStep;
        markedRepeat = repeat;
        shownStep = step;
        // The old row is redrawn even when the mark stays on it, because the lit counter box has
        // moved to another repeat. The new row needs its own redraw only when it differs.
        redrawMarks(oldRow);
        if (row != oldRow) redrawMarks(row);
        return;
    }
    if (markedRow < 0) return;
    const int32 oldRow = markedRow;
    markedRow = -1;
    // Resetting the step makes the mark come back if playback resumes on the very step it stopped
    // at.
    shownStep = -1;
    redrawMarks(oldRow);
}

void PlayRangeListMatrixDef::updateColors()
{
    arrowBack = UColor(UColor::kGray70);
    // The same scheme brush that `openEdit` puts behind the edit field.
    if (UScheme* scheme = UScheme::getDefault()) arrowBack = scheme->getBrush(28).getColor();
    lineColor = chainListSchemeColor("matrixcellline", UColor(UColor::kGray30));
    selectedColor = chainListSchemeColor("matrixcellselected", UColor(UColor::kGray70));
    subduedTextColor = chainListSchemeColor("matrixtextsubdued", UColor(UColor::kGray50));
    normalObject = chainListSchemeColor("matrixobjcnormal", UColor(UColor::kGray30));
    selectedObject = chainListSchemeColor("matrixobjcselected", UColor(UColor::kBlack));
    subduedObject = chainListSchemeColor("matrixobjcsubdued", UColor(UColor::kGray50));
    // The constructor runs this with no view attached, so `setView` calls it again to hand over
    // the line colours.
    if (getView())
    {
        setColor(5, lineColor);
        setColor(6, lineColor);
    }
}

void PlayRangeListMatrixDef::setView(UMatrixView* newView)
{
    UMatrixView* old = getView();
    if (old && old != newView)
    {
        // `getView` still gives the old view here. Its column layout has to be saved before the
        // base class switches over, also when the new view is null. The two forms use separate
        // groups, so their layouts do not overwrite each other.
        old->removeDependent(this);
        if (UColumnList* columns = old->getColumnList())
            PlayOrderColumns::storeCurrent(labeled ? PlayRangeListView::kLabeledColumnsGroup
                                                   : PlayRangeListView::kPlainColumnsGroup,
                                           *columns);
    }
    UMatrixDef::setView(newView);
    // Setting the same view again must not add a second dependency.
    if (newView && newView != old)
    {
        newView->addDependent(this);
        updateColors();
        refresh();
    }
}

void PlayRangeListMatrixDef::formatSeconds(double seconds, Veltraxon::String& out)
{
    // Made on first use and reused for each time cell; the destructor releases it.
    if (!secondsValue) secondsValue = new TTimeValue(TTimeDomain::secondsDomain);
    secondsValue->setTime(TTime(TTimeDomain::secondsDomain, seconds));
    secondsValue->toString(out);
}

// The counter cells draw the repeat counter's boxes.
static_assert(PlayRangeListMatrixDef::kBoxStep == CCounterControl::kBoxStep &&
              PlayRangeListMatrixDef::kBoxWidth == CCounterControl::kBoxWidth);

int32 PlayRangeListMatrixDef::counterBoxes(const URect& cell, int32 repeats, bool& overflow)
{
    // The inset is taken off both sides, matching the left edge where `drawCounter` starts the
    // boxes.
    return CCounterControl::fittingBoxes(cell.right - cell.left - 2 * kCounterInsetH, repeats, overflow);
}

void PlayRangeListMatrixDef::drawCounter(UDrawPort& port, const URect& cell, int32 row,
                                         MPlayRangeListItem* item)
{
    bool overflow = false;
    const int32 boxes = counterBoxes(cell, item->getRepeats(), overflow);
    // The value -1 lights no box; just the marked row has a current repeat.
    const int32 lit = row == markedRow ? markedRepeat : -1;
    CCounterControl::paintBoxes(port, cell.left + kCounterInsetH, cell.top + kCounterInsetV,
                                cell.bottom - kCounterInsetV, boxes, overflow, lit, arrowBack, normalObject,
                                selectedObject);
}

// False means nothing was drawn: the row has no item, or the column is unknown.
bool PlayRangeListMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    MPlayRangeListItem* item = itemAt(row);
    if (!item) return false;
    UMatrixView* view = getView();
    const bool selected = view && view->isRowSelected(row);
    switch (column)
    {
    case kMarkerColumn:
    {
        UPolygon triangle(4);
        triangle.moveTo(cell.left + 4, cell.top + 1);
        triangle.lineTo(cell.left + 12, cell.top + 9);
        triangle.lineTo(cell.left + 4, cell.top + 17);
        triangle.lineTo(cell.left + 4, cell.top + 1);
        const UColor& color = row == markedRow ? selectedObject : subduedObject;
        port.setBrush(UBrush(color));
        port.setPen(UPen(color));
        port.fillPolygon(triangle);
        return true;
    }
    case kColorColumn:
    {
        UColor color;
        // The result can be ignored, because the default is copied into the colour when the range
        // has none of its own.
        getEventDisplayColor(item->getEvent(), color, eventBack);
        port.setBrush(UBrush(color));
        port.fillRect(cell);
        return true;
    }
    case kNameColumn:
    {
        if (selected)
        {
            port.setBrush(UBrush(selectedColor));
            port.fillRect(cell);
        }
        if (item->getEvent()) port.drawString(item->getEvent()->getName(), cell, UDrawDevice::kAlignLeft, 2);
        // The insertion bar shows in the name column alone: along the top edge for an insert
        // before the row, along the bottom edge of the last row for an append. Its brush tells
        // whether the drop would change anything.
        if (row == dropRow)
        {
            const URect bar = belowLast ? URect{cell.left, cell.bottom - 2, cell.right, cell.bottom}
                                        : URect{cell.left, cell.top, cell.right, cell.top + 2};
            if (UScheme* scheme = UScheme::getDefault())
                port.setBrush(scheme->getBrush(acceptable ? 18 : 12));
            port.fillRect(bar);
        }
        return true;
    }
    case kRepeatsColumn:
    {
        if (selected)
        {
            port.setBrush(UBrush(selectedColor));
            port.fillRect(cell);
        }
        // Room for any 32-bit number: the longest, -2147483648, takes 11 characters and the
        // terminator.
        char8 text[16];
        std::snprintf(text, sizeof(text), "%d", item->getRepeats());
        Veltraxon::String repeats(text);
        repeats.toWideString();
        port.drawString(repeats.text16(), cell, UDrawDevice::kAlignRight, 2);
        return true;
    }
    case kModeColumn:
        port.drawBitmap(chainListModeBitmap(item->getItemFlags()), UPoint(cell.left, cell.top), 3);
        return true;
    case kCounterColumn:
        drawCounter(port, cell, row, item);
        return true;
    case kDurationColumn:
    case kSongTimeColumn:
    {
        const double seconds = column == kDurationColumn ? durationAt(row) : songTimeAt(row);
        Veltraxon::String text;
        formatSeconds(seconds, text);
        text.toWideString();
        // The last row's song time is the length of the whole chain, so it is set off with a
        // filled background. The chain cannot be null here, since an item was found.
        const bool last = column == kSongTimeColumn && row == chain->count() - 1;
        UFont font = port.getFont();
        const UColor kept = font.getColor();
        if (last)
        {
            port.setBrush(UBrush(selectedColor));
            port.fillRect(URect{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1});
            font.setColor(UColor(0));
        }
        else
            font.setColor(subduedTextColor);
        port.setFont(font);
        port.drawString(text.text16(), cell, UDrawDevice::kAlignRight, 2);
        // The font is a copy, but setting it changes the port for the cells drawn next, so the
        // former colour is put back.
        font.setColor(kept);
        port.setFont(font);
        return true;
    }
    default:
        return false;
    }
}

// Maps a mouse position to a zero-based repeat. With 3 repeats, a click in the first box gives 0
// and a click far to the right gives 2.
int32 PlayRangeListMatrixDef::counterRepeatAt(const URect& cell, int32 x, int32 repeats)
{
    // Keeps the upper bound of the clamp below from falling under its lower bound, which
    // `std::clamp` does not allow.
    if (repeats < 1) return 0;
    const int32 offset = x - cell.left - kCounterInsetH;
    const int32 width = cell.right - cell.left - 5;
    const int32 fitting = width / kBoxStep;
    // The overflow arrow stands for the last repeat.
    if (repeats > fitting && offset / kBoxStep > fitting - 2) return repeats - 1;
    return std::clamp(offset / kBoxStep, 0, repeats - 1);
}

void PlayRangeListMatrixDef::jumpTo(int32 row, int32 repeat)
{
    // Play order is switched on before the engine is fetched, so that the jump goes to the engine
    // as it stands after the switch.
    if (host) host->switchPlayOrderOn();
    MPlayRangeTrackEvent* track = getTrack();
    TPlayOrderTrackEngine* engine = track ? track->getEngine() : nullptr;
    if (engine && chain) engine->jumpToStep(chain->getFirstStepOfItem(row, repeat), true);
}

bool PlayRangeListMatrixDef::cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard)
{
    // The two time columns lie beyond the counter and are for display, so clicks there are not
    // handled.
    if (row < 0 || column > kCounterColumn) return false;
    MPlayRangeListItem* item = itemAt(row);
    UMatrixView* view = getView();
    if (!item || !view) return false;
    switch (column)
    {
    case kMarkerColumn:
        jumpTo(row, 0);
        return true;
    case kColorColumn:
    case kNameColumn:
        if (!byKeyboard && UPlatformController::isDragGesture())
        {
            // Dragging an unselected row first makes it the sole selection; dragging a selected
            // one takes the whole selection along.
            if (!view->isRowSelected(row)) view->setSelectedRow(row);
            auto* selection = new MPlayOrderItemSelection;
            for (int32 selected : selectedRows())
                if (MPlayRangeListItem* dragged = itemAt(selected)) selection->append(dragged);
            // The matrix client is named as the source. `acceptsDrop`, `updateDropTarget` and
            // `drop` compare against it to recognize a drag from this same list.
            auto* pack = new UDragPack(selection, view->getMatrixClient(), kChainListDragOptions);
            pack->doDrag();
            // Both objects were created here, and their references are given up once the drag has
            // ended.
            pack->releaseRef();
            selection->releaseRef();
            return true;
        }
        // Renaming needs a double click with the option key and no other modifier. Anything else
        // is reported as not handled.
        if (!UInputRouting::isDoubleClick() || UController::instance().getModifiers() != UController::kOption)
            return false;
        openEdit(cell, row, kRenameTag);
        return true;
    case kRepeatsColumn:
        openEdit(cell, row, kRepeatsTag);
        return true;
    case kModeColumn:
    {
        UMenu menu;
        menu.addCommandItem(chainListTranslated(u"Normal"), kModeNormal, nullptr);
        menu.addCommandItem(chainListTranslated(u"Repeat Forever"), kModeRepeatForever, nullptr);
        menu.addCommandItem(chainListTranslated(u"Pause After Repeats"), kModePauseAfterRepeats, nullptr);
        const int32 current = item->isRepeatForever()       ? kModeRepeatForever
                              : item->isPauseAfterRepeats() ? kModePauseAfterRepeats
                                                            : kModeNormal;
        Veltraxon::Point corner(cell.left, cell.top);
        // The popup takes a screen position, while the cell is in the client's coordinates.
        view->getMatrixClient()->localToGlobal(corner);
        int32 tag = -1;
        // A cancelled menu gives a negative result and leaves the tag at -1. The range test relies
        // on the normal mode being the lowest tag and the pause mode the highest.
        if (menu.popup(UPoint(corner), current, &tag) >= 0 && tag >= kModeNormal &&
            tag <= kModePauseAfterRepeats)
            chooseRepeatMode(row, tag);
        return true;
    }
    case kCounterColumn:
    {
        Veltraxon::Point mouse;
        UPlatformController::getClickPosition(mouse);
        view->getMatrixClient()->globalToLocal(mouse);
        // A key press has no mouse position, so the left edge of the cell stands in; in a cell
        // with room for at least two boxes that means the first repeat.
        jumpTo(row, counterRepeatAt(cell, byKeyboard ? cell.left : mouse.x, item->getRepeats()));
        return true;
    }
    default:
        return false;
    }
}

void PlayRangeListMatrixDef::chooseRepeatMode(int32 row, int32 mode)
{
    MPlayRangeListItem* item = itemAt(row);
    MPlayRangeTrackEvent* track = getTrack();
    if (!item || !track) return;
    // Both mode bits are cleared and at most one is set again, so the modes exclude each other;
    // the item's other flags are kept. Normal mode is simply neither bit.
    int32 flags = item->getItemFlags() &
                  ~(MPlayRangeListItem::kItemRepeatForever | MPlayRangeListItem::kItemPauseAfterRepeats);
    if (mode == kModeRepeatForever) flags |= MPlayRangeListItem::kItemRepeatForever;
    if (mode == kModePauseAfterRepeats) flags |= MPlayRangeListItem::kItemPauseAfterRepeats;
    track->changeRepeatMode(chain, item, flags);
    if (UMatrixView* view = getView()) view->redrawRow(row);
}

void PlayRangeListMatrixDef::openEdit(const URect& cell, int32 row, int32 tag)
{
    UMatrixView* view = getView();
    MPlayRangeListItem* item = itemAt(row);
    if (!view || !item) return;
    // There is one edit at a time. The earlier one is closed before its value, row and tag are
    // overwritten.
    closeEdit();
    UValue* value = nullptr;
    if (tag == kRenameTag)
    {
        if (!item->getEvent()) return;
        value = new UStringValue(item->getEvent()->getName());
    }
    else
    {
        // The limits keep a typed count between 1 and 999, so an item cannot be edited down to no
        // repeats.
        auto* repeats = new UIntValue(1, 999);
        repeats->setValue(item->getRepeats());
        value = repeats;
    }
    value->setTag(tag);
    const URect frame{cell.left + 1, cell.top + 1, cell.right - 2, cell.bottom - 2};
    auto* edit = new UTextEdit(frame, 0, value, nullptr, 0);
    if (UScheme* scheme = view->getScheme())
    {
        edit->setFont(scheme->getFont(UScheme::kListFont));
        edit->setBackgroundBrush(scheme->getBrush(28));
    }
    // The row, the tag and the dependency must be in place before the control is installed: the
    // control reports its value on installation, and `editReported` then looks up the item by
    // these fields.
    editValue = value;
    editedRow = row;
    editedTag = tag;
    editValue->addDependent(this);
    view->setEditControl(edit, true);
}

void PlayRangeListMatrixDef::closeEdit()
{
    if (!editValue) return;
    UValue* value = editValue;
    // Cleared before the control is removed, so a nested call during the removal finds no open
    // edit and returns at once.
    editValue = nullptr;
    editedRow = -1;
    value->removeDependent(this);
    // The edit usually closes while its value tells of the change: the value
    // is kept until that notice is over, the next edit or the definition's
    // end.
    if (retiredValue) retiredValue->releaseRef();
    retiredValue = value;
    if (UMatrixView* view = getView())
        if (view->getEditControl()) view->setEditControl(nullptr, false);
}

void PlayRangeListMatrixDef::editReported(CmObject* value)
{
    // The control also tells its value's state when it is installed and
    // when it redraws: only a value that differs from the item is an edit.
    MPlayRangeListItem* item = itemAt(editedRow);
    MPlayRangeTrackEvent* track = getTrack();
    // The item may have gone while the edit was open; there is then nothing to write to, and the
    // edit just closes.
    if (!item || !track)
    {
        closeEdit();
        return;
    }
    if (editedTag == kRenameTag)
    {
        MPlayRangeEvent* range = item->getEvent();
        const char16* name =
            value->isA("UStringValue") ? static_cast<UStringValue*>(value)->getString().text16() : nullptr;
        // The name is equal when the control merely reports its state. Returning without closing
        // keeps the edit open for typing.
        if (!range || !name || std::u16string_view(name) == std::u16string_view(range->getName())) return;
        MDataNode* node = track->getParentNode();
        if (MRoot* root = node ? node->getRoot() : nullptr)
        {
            // The range itself is renamed, not the chain item, so every row that plays this range
            // shows the new name. The change runs as a command on the root.
            auto* rename = new MRenameCommand(range, name, range->getParentNode());
            MCommand::execute(rename, chainListTranslated(u"Rename Range Events"), root);
            rename->releaseRef();
        }
    }
    else
    {
        const int32 repeats = static_cast<UValue*>(value)->getValue();
        // For an item with 4 repeats, the 4 reported on installation is ignored, while a typed 6
        // goes through to the track and closes the edit.
        if (repeats == item->getRepeats()) return;
        track->changeRepeats(chain, item, repeats);
    }
    closeEdit();
}

// Judges the content of the drag, not the place: row and column are ignored, and
// `updateDropTarget` looks at the position later. The class of the first element decides for the
// whole container.
bool PlayRangeListMatrixDef::acceptsDrop(UDragPack* drag, int32 /*column*/, int32 /*row*/)
{
    UMatrixView* view = getView();
    bool accepted = false;
    if (CmObject* tracks = chainListSoleObject(drag, "PTrackListSelection"))
    {
        CmObject* first = chainListFirstOf(tracks);
        accepted = first && first->isA("MPlayRangeEvent");
    }
    else if (CmObject* items = chainListSoleObject(drag, "MPlayOrderItemSelection"))
    {
        CmObject* first = chainListFirstOf(items);
        // Chain items are taken just from this same list, because `drop` turns them into indices
        // of the chain shown here.
        accepted =
            view && drag->isSource(view->getMatrixClient()) && first && first->isA("MPlayRangeListItem");
    }
    else if (CmObject* ranges = chainListSoleObject(drag, "MPlayOrderEventSelection"))
    {
        CmObject* first = chainListFirstOf(ranges);
        accepted = first && first->isA("MPlayRangeEvent");
    }
    if (accepted && view && view->isA("PlayRangeListView"))
        drag->setFeedback(new PlayRangeListDragFeedback(static_cast<PlayRangeListView*>(view)));
    return accepted;
}

// Places the insertion bar. Row -1 removes it, and a row past the end means appending: with 5
// rows, row 5 puts the bar under row 4. In an empty list the target becomes -1 and no bar is
// drawn.
void PlayRangeListMatrixDef::updateDropTarget(UDragPack* drag, int32 row)
{
    UMatrixView* view = getView();
    if (!view) return;
    const int32 rows = view->getRowCount();
    const int32 oldRow = dropRow;
    dropRow = row;
    belowLast = false;
    if (row >= rows)
    {
        dropRow = rows - 1;
        belowLast = true;
    }
    // Ranges from elsewhere count as acceptable anywhere. Dragged items of this list may be put
    // where they change nothing, which the track judges below.
    acceptable = true;
    if (drag && drag->isSource(view->getMatrixClient()) && row >= 0)
        if (CmObject* items = chainListSoleObject(drag, "MPlayOrderItemSelection"))
        {
            const std::vector<int32> indices =
                chainListIndicesOf(chain, *static_cast<MPlayOrderItemSelection*>(items));
            MPlayRangeTrackEvent* track = getTrack();
            // The insertion index, not the marked row: below the last of 5 rows it is 5, although
            // the bar belongs to row 4.
            const int32 at = belowLast ? rows : row;
            // Read anew on every call, so pressing or releasing the option key during the drag can
            // change the verdict.
            const bool copy = drag->isOptionDrag(UController::instance().getModifiers());
            acceptable =
                track && (copy ? track->isUsefulCopy(indices, at) : track->isUsefulMove(indices, at));
        }
    // Called for each mouse move, so rows are redrawn just when the bar moves, changes edge or
    // changes brush.
    if (dropRow != oldRow || belowLast != wasBelowLast || acceptable != wasAcceptable)
    {
        if (oldRow >= 0) view->redrawRow(oldRow);
        if (dropRow >= 0) view->redrawRow(dropRow);
        wasBelowLast = belowLast;
        wasAcceptable = acceptable;
    }
}

bool PlayRangeListMatrixDef::drop(UDragPack* drag, int32 /*column*/, int32 row)
{
    UMatrixView* view = getView();
    MPlayRangeTrackEvent* track = getTrack();
    if (!drag || drag->count() < 1 || !view || !track || !chain) return false;
    // A negative row means the drop hit no row; the index then lies past the last item, 6 for a
    // chain of 5.
    const int32 at = row < 0 ? chain->count() + 1 : row;
    CmObject* object = drag->at(0);
    bool dropped = false;
    if (object && object->isA("GSelection"))
    {
        std::vector<MPlayRangeEvent*> ranges;
        CmIterator* it = static_cast<GSelection*>(object)->newSelectionIterator();
        while (CmObject* element = it ? it->next() : nullptr)
            if (element->isA("MPlayRangeEvent")) ranges.push_back(static_cast<MPlayRangeEvent*>(element));
        // The iterator was made for this caller and must be deleted here; deleting null is
        // harmless.
        delete it;
        if (!ranges.empty()) track->insertEventsAt(ranges, at);
        dropped = !ranges.empty();
    }
    else if (object && object->isA("MPlayOrderItemSelection"))
    {
        if (!drag->isSource(view->getMatrixClient())) return false;
        // Indices are taken before the chain changes, since moving or copying shifts the
        // positions.
        const std::vector<int32> indices =
            chainListIndicesOf(chain, *static_cast<MPlayOrderItemSelection*>(object));
        if (drag->isOptionDrag(UController::instance().getModifiers()))
            track->copyItemsTo(indices, at);
        else
            track->moveItemsTo(indices, at);
        dropped = true;
    }
    else if (object && object->isA("MPlayOrderEventSelection"))
    {
        std::vector<MPlayRangeEvent*> ranges;
        auto* list = static_cast<MPlayOrderEventSelection*>(object);
        for (int32 i = 0; i < list->count(); ++i)
            if (CmObject* element = list->at(i); element && element->isA("MPlayRangeEvent"))
                ranges.push_back(static_cast<MPlayRangeEvent*>(element));
        if (!ranges.empty()) track->insertEventsAt(ranges, at);
        dropped = true;
    }
    else
        return false;
    dropRow = -1;
    // The selection goes by row, and after the insert or move those rows may hold other items.
    view->deselectAll();
    return dropped;
}

// ---------------------------------------------------------------------------
// PlayRangeListDragFeedback

void PlayRangeListDragFeedback::show(UDragPack* pack, UView* target)
{
    if (!view) return;
    // A drag from another place clears the selection, leaving the insertion bar as the sole
    // highlight. A drag from this list keeps it, as it shows what is being dragged.
    if (!pack || !pack->isSource(view->getMatrixClient())) view->deselectAll();
    Veltraxon::Point where;
    // No position is passed in, so the mouse is asked and the first bar is placed through `move`.
    UPlatformController::getClickPosition(where);
    move(pack, target, UPoint(where));
}

void PlayRangeListDragFeedback::hide(UDragPack* pack, UView* /*target*/)
{
    if (PlayRangeListMatrixDef* definition = view ? view->getListDefinition() : nullptr)
        definition->updateDropTarget(pack, -1);
}

void PlayRangeListDragFeedback::move(UDragPack* pack, UView* /*target*/, const UPoint& global)
{
    PlayRangeListMatrixDef* definition = view ? view->getListDefinition() : nullptr;
    if (!definition) return;
    Veltraxon::Point local(global);
    view->getMatrixClient()->globalToLocal(local);
    int32 column = -1, row = -1;
    URect cell;
    // A position that hits no cell counts as below the last row, so dropping into the empty space
    // appends.
    if (!view->getMatrixClient()->cellAt(local, column, row, cell)) row = view->getRowCount();
    definition->updateDropTarget(pack, row);
}

// ---------------------------------------------------------------------------
// PlayRangeListView

PlayRangeListView::PlayRangeListView(const URect& frame, IPlayRangeListHost* host, uint32 flags)
    : PlayRangeListView(frame, new PlayRangeListMatrixDef(host, (flags & kLabeled) != 0), flags)
{
}

// Wraps the controller in a host that the definition owns, so the controller stays referenced as
// long as the definition exists.
PlayRangeListView::PlayRangeListView(const URect& frame, PPlayRangeTrackController* controller, uint32 flags)
    : PlayRangeListView(frame,
                        new PlayRangeListMatrixDef(std::make_unique<PlayRangeControllerHost>(controller),
                                                   (flags & kLabeled) != 0),
                        flags)
{
}

PlayRangeListView::PlayRangeListView(const URect& frame, PlayRangeListMatrixDef* definition, uint32 flags)
    : UMatrixView(frame, (flags & kLabeled) ? kLabeledChainListStyle : kPlainChainListStyle, definition,
                  nullptr, -1, 0),
      host(definition->getHost()), viewFlags(flags)
{
    // The user's stored layout for this form comes first; the built-in columns step in when there
    // is none.
    UColumnList* columns =
        PlayOrderColumns::copyStored(isLabeled() ? kLabeledColumnsGroup : kPlainColumnsGroup);
    setColumnList(columns ? columns : makeColumns(isLabeled()));
    setRowHeight(kChainListRowHeight);
    setAttachment(kAttachAll);
    // Every chain list binds to the active chain afresh.
    if (MPlayRangeTrackEvent* track = host ? host->getPlayRangeTrack() : nullptr)
        track->getChains().changed(1);
    // The notice above goes out only when there is a track; this call covers a list without one as
    // well.
    definition->refresh();
}

PlayRangeListMatrixDef* PlayRangeListView::getListDefinition() const
{
    return static_cast<PlayRangeListMatrixDef*>(getDefinition());
}

UColumnList* PlayRangeListView::makeColumns(bool labeled)
{
    // Columns must be added in the order of the definition's column numbers, because `drawCell`
    // and `cellClicked` choose by index. The plain form stops after the mode column, so it has no
    // counter and no times. The caller takes the new list.
    auto* columns = new UColumnList(labeled ? 23 : 3);
    if (labeled)
    {
        columns->addColumn(16, u">", 16, 1);
        columns->addColumn(24, u"", 20);
        columns->addColumn(100, u"Name", 24);
        columns->addColumn(50, u"Repeats", 24);
        columns->addColumn(20, u"Mode", 20);
        columns->addColumn(100, u"Counter", 24);
        columns->addColumn(90, u"Duration", 40);
        columns->addColumn(90, u"Song Time", 40);
    }
    else
    {
        columns->addColumn(16, u">", -1);
        columns->addColumn(24, u"", 12);
        columns->addColumn(75, u"Name", -1);
        columns->addColumn(26, u"Repeats", -1);
        columns->addColumn(14, u"Mode", 14);
    }
    return columns;
}

void PlayRangeListView::storeDefaultColumns()
{
    PlayOrderColumns::storeDefault(kLabeledColumnsGroup, makeColumns(true));
    PlayOrderColumns::storeDefault(kPlainColumnsGroup, makeColumns(false));
}

bool PlayRangeListView::notify(FMessage& message)
{
    PlayRangeListMatrixDef* definition = getListDefinition();
    MPlayRangeTrackEvent* track = host ? host->getPlayRangeTrack() : nullptr;
    if (message.isMessage("ContextMenu"))
    {
        CmObject* object = message.getObject("Menu");
        if (!object || !object->isA("UMenu") || !definition || !definition->getChain())
            return UMatrixView::notify(message);
        // Remembers the row under the mouse between opening the menu and the later command
        // message, which carries just a tag. It is reset first, so a click beside the rows cannot
        // reuse an older row.
        touchedRow = -1;
        if (CmObject* at = message.getObject("Where"); at && at->isA("UPoint"))
        {
            Veltraxon::Point point(*static_cast<UPoint*>(at));
            // The point is in this view's coordinates, while cells are found in those of the
            // matrix client; the way between them leads over screen coordinates.
            localToGlobal(point);
            getMatrixClient()->globalToLocal(point);
            int32 column = -1, row = -1;
            URect cell;
            if (getMatrixClient()->cellAt(point, column, row, cell)) touchedRow = row;
        }
        auto* menu = static_cast<UMenu*>(object);
        // Offered just for a row outside the selection; for a selected row the other command
        // already applies.
        if (touchedRow >= 0 && !isRowSelected(touchedRow))
            menu->addCommandItem(chainListTranslated(u"Remove Touched"), kRemoveTouchedCommand, this);
        if (firstSelectedRow() >= 0)
            menu->addCommandItem(chainListTranslated(u"Remove Selected"), kRemoveSelectedCommand, this);
        return GCommandManager::answer(message, 2);
    }
    if (message.isMessage("MenuSelect") && definition && track && definition->getChain())
    {
        const int64 tag = message.getInt("Tag");
        if (tag == kRemoveSelectedCommand)
        {
            track->removeSelectedItems(definition->getChain(), getSelection());
            return true;
        }
        if (tag == kRemoveTouchedCommand)
        {
            // The row is looked up again, as the chain may have become shorter since the menu
            // opened. A row that no longer exists removes nothing, and the command still counts as
            // handled.
            if (MPlayRangeListItem* item = definition->itemAt(touchedRow))
                track->removeItem(definition->getChain(), item);
            return true;
        }
    }
    return UMatrixView::notify(message);
}
