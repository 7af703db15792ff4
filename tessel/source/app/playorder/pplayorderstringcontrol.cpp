/*
 * Shows a chain of steps as a row of letters and turns clicks, caret tracking, keys, drags and
 * drops into value changes or calls on the controller. The chain itself is never edited here: the
 * controller is reached as the owner of the caret value, and the results come back through
 * update(), which resizes, scrolls or repaints. Automatic scrolling to the playing letter depends
 * on a shared flag, interacting, which a touch sets during playback and the follow timer or
 * onIdle() clears. The bitmap variant replaces drawing and hit testing but keeps this mouse, drop
 * and following logic.
 */
#include "app/playorder/pplayorderstringcontrol.h"

#include "app/playorder/pplayordercontroller.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayorderlist.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/ubitmapfont.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscrollview.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>

namespace
{

bool chainDisplayTransportRuns()
{
    // A missing transport counts as not running, so following and its pause are simply off.
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

UStringValue* asString(UValue* value)
{
    return value && value->isA("UStringValue") ? static_cast<UStringValue*>(value) : nullptr;
}

// The ranges a pack carries, in order.
std::vector<MPlayRangeEvent*> rangesOfSelection(CmObject* item)
{
    // Objects of other classes in the list are skipped, and an item that is no selection list
    // gives an empty result. The iterator belongs to the caller and is deleted here.
    std::vector<MPlayRangeEvent*> ranges;
    auto* list = item && item->isA("GSelectionList") ? static_cast<GSelectionList*>(item) : nullptr;
    if (!list) return ranges;
    CmIterator* walk = list->newIterator();
    while (CmObject* object = walk ? walk->next() : nullptr)
        if (object->isA("MPlayRangeEvent")) ranges.push_back(static_cast<MPlayRangeEvent*>(object));
    delete walk;
    return ranges;
}

std::vector<MPlayRangeEvent*> rangesOfMatrix(CmObject* item)
{
    // Reads the one track the matrix finds for the arranger class. No matrix, no such track or no
    // ranges in it all give an empty vector, which acceptsPack() takes as a refusal.
    std::vector<MPlayRangeEvent*> ranges;
    auto* matrix = item && item->isA("MTransferMatrix") ? static_cast<MTransferMatrix*>(item) : nullptr;
    MTransferTrack* column = matrix ? matrix->findTrackByClass("MPlayRangeTrackEvent") : nullptr;
    if (!column) return ranges;
    const CmIDLinkedList& events = column->getEvents();
    for (int32 i = 0; i < events.count(); ++i)
        if (CmObject* event = events.at(i); event && event->isA("MPlayRangeEvent"))
            ranges.push_back(static_cast<MPlayRangeEvent*>(event));
    return ranges;
}

void fillTriangle(UDrawPort& port, const UColor& color, const UPoint (&corners)[3], int32 dx, int32 dy)
{
    // Four points, because the first corner is repeated to close the outline. The corners are
    // relative to (dx, dy), so the marker code can describe a shape once and place it by offset.
    UPolygon triangle(4);
    triangle.moveTo(corners[0].x + dx, corners[0].y + dy);
    triangle.lineTo(corners[1].x + dx, corners[1].y + dy);
    triangle.lineTo(corners[2].x + dx, corners[2].y + dy);
    triangle.lineTo(corners[0].x + dx, corners[0].y + dy);
    port.setBrush(UBrush(color));
    port.setPen(UPen(color));
    port.fillPolygon(triangle);
}

} // namespace

PPlayOrderStringControl::PPlayOrderStringControl(const Veltraxon::Rect& frame, const char16* title,
                                                 UValue* zone, UValue* string, UValue* caret)
    : UControl(frame, title, string), activeZone(zone), insertPosition(caret)
{
    // Either value may be null, and the rest of the class checks for that. The chain text is not
    // in this loop because it goes to UControl as the control's own value.
    for (UValue* value : {activeZone, insertPosition})
        if (value)
        {
            value->retain();
            value->addDependent(this);
        }
    setWantsFocus(true);
    registerWithController(true);
}

PPlayOrderStringControl::~PPlayOrderStringControl()
{
    // The timer is stopped before the values go, since it has this control as its receiver. For
    // each value the dependency is removed before the reference is released, as the release may be
    // the last one.
    registerWithController(false);
    stopFollowTimer();
    for (UValue** value : {&activeZone, &insertPosition, &scrollValue})
        if (*value)
        {
            (*value)->removeDependent(this);
            (*value)->releaseRef();
            *value = nullptr;
        }
}

void PPlayOrderStringControl::setScrollValue(UValue* value)
{
    if (value == scrollValue) return;
    if (value)
    {
        // The new value is retained and watched before the old one is let go. Setting the same
        // value again returns early, so it is never registered twice.
        value->retain();
        value->addDependent(this);
    }
    if (scrollValue)
    {
        scrollValue->removeDependent(this);
        scrollValue->releaseRef();
    }
    scrollValue = value;
}

int32 PPlayOrderStringControl::getCellWidth() const
{
    UView* enclosing = getParent();
    // Integer division: a view 640 pixels wide gives cells of 25 pixels, and 25 of them cover 625,
    // leaving 15 over. Below 25 pixels the result is 0, which the hit tests check before dividing.
    return enclosing ? enclosing->getWidth() / kVisibleCells : 0;
}

const char16* PPlayOrderStringControl::chainText() const
{
    UStringValue* text = asString(getValue());
    const char16* letters = text ? text->getString().text16() : nullptr;
    // Never returns null, so the drawing loops and letterCount() can run to the terminator without
    // a check. A value of another class reads as an empty chain.
    return letters ? letters : u"";
}

int32 PPlayOrderStringControl::letterCount() const
{
    return static_cast<int32>(std::char_traits<char16>::length(chainText()));
}

PPlayOrderController* PPlayOrderStringControl::owner() const
{
    // The link to the controller is the caret value's owner. With no caret value or another kind
    // of owner the result is null, and clicks on letters, keys and drops then do nothing.
    CmObject* found = insertPosition ? insertPosition->getOwner() : nullptr;
    return found && found->isA("PPlayOrderController") ? static_cast<PPlayOrderController*>(found) : nullptr;
}

void PPlayOrderStringControl::setContentWidth(int32 width)
{
    UView* enclosing = getParent();
    if (!enclosing) return;
    const int32 visible = enclosing->getWidth();
    // With 20-pixel cells and a visible width of 500, a chain of 40 steps asks for 800 and gets
    // 809, while one of 10 steps gets 500.
    const int32 wide = width > visible ? width + 9 : visible;
    URect frame = getFrameRect();
    frame.right = frame.left + wide;
    frame.bottom = frame.top + enclosing->getHeight();
    setFrameRect(frame, isVisible());
    if (UScrollView* scroller = static_cast<UScrollView*>(findAncestorOfType("UScrollView")))
        scroller->adjustScrollRanges();
    // Comes after adjustScrollRanges() so that it shortens the range that call leaves behind. The
    // test keeps the maximum from dropping below 0.
    if (scrollValue && scrollValue->getMax() > 0) scrollValue->setMax(scrollValue->getMax() - 1);
}

void PPlayOrderStringControl::scrollCellIntoView(int32 cell)
{
    if (!scrollValue || !insertPosition) return;
    const int32 start = scrollValue->getValue();
    // With the view starting at cell 10, cells 11 to 34 leave it alone. Cell 10 itself counts as
    // out of sight and moves the start to 4; cell 35 moves it to 16. Near the beginning cell - 6
    // is negative, hence bound().
    if (cell > start && cell < start + kVisibleCells) return;
    scrollValue->setValue(scrollValue->bound(cell <= start ? cell - 6 : cell - 19));
}

int32 PPlayOrderStringControl::insertIndexAt(int32 x)
{
    const int32 cell = getCellWidth();
    // Adding half a cell rounds to the nearest boundary: with 20-pixel cells, x 9 gives 0, x 10 to
    // 29 gives 1 and x 30 gives 2.
    return cell > 0 ? (x + cell / 2) / cell : 0;
}

int32 PPlayOrderStringControl::cellIndexAt(int32 x)
{
    const int32 cell = getCellWidth();
    // With 20-pixel cells, x 0 to 19 is cell 1 and x 20 is cell 2. Callers subtract 1 to get the
    // zero-based step, so without cells they get -1.
    return cell > 0 ? (x + cell) / cell : 0;
}

bool PPlayOrderStringControl::isInLetterBand(const Veltraxon::Point& where)
{
    UView* enclosing = getParent();
    if (!enclosing) return false;
    // The middle half holds the letters and the strips above and below belong to the caret. At a
    // height of 40 the band is y 11 to 29, as both limits are exclusive.
    const int32 quarter = enclosing->getHeight() / 4;
    return where.y > quarter && where.y < 3 * quarter;
}

bool PPlayOrderStringControl::overText(const Veltraxon::Point& where)
{
    // True left of the last letter's right edge: three letters of 20 pixels end at x 60. An empty
    // chain has no text anywhere.
    return letterCount() * getCellWidth() > where.x;
}

// ---------------------------------------------------------------------------
// Drawing

bool PPlayOrderStringControl::draw(const Veltraxon::Rect& area)
{
    UDrawPort port(this);
    // The letters must come first, because drawLetters() fills the whole background and would wipe
    // out the marker.
    drawLetters(port, area);
    if (insertPosition) drawInsertMarker(port, insertPosition->getValue());
    return true;
}

bool PPlayOrderStringControl::drawLetters(UDrawPort& port, const Veltraxon::Rect& area)
{
    UView* enclosing = getParent();
    UScheme* scheme = UScheme::getDefault();
    if (!getValue() || !activeZone || !enclosing || !scheme) return false;
    const UColor& back = scheme->getColor(12);
    port.setBrush(UBrush(back));
    port.fillRect(URect(0, 0, getWidth(), getHeight()));
    const int32 step = getCellWidth();
    URect cell(0, 0, step, enclosing->getHeight());
    port.setFont(scheme->getFont(6));
    const char16* letters = chainText();
    for (int32 i = 0; letters[i]; ++i, cell.offset(step, 0))
    {
        // Cells left of the area are passed over while the box still advances, and the first cell
        // beyond its right edge ends the loop.
        if (cell.right <= area.left) continue;
        if (cell.left >= area.right) break;
        // The playing step wins over the dragged one. draggedCell is 1-based, so it is compared
        // less 1; its idle value -1 becomes -2 and matches no letter.
        const int32 color = i == activeZone->getValue() ? 12 : i == draggedCell - 1 ? 7 : 0;
        port.setBrush(UBrush(back));
        port.fillRect(cell);
        UFont font = scheme->getFont(6);
        font.setColor(UColor(color));
        port.setFont(font);
        const char16 letter[2] = {letters[i], 0};
        port.drawString(letter, cell, 0, 0);
    }
    return true;
}

void PPlayOrderStringControl::drawInsertMarker(UDrawPort& port, int32 boundary)
{
    UView* enclosing = getParent();
    UScheme* scheme = UScheme::getDefault();
    if (!enclosing || !scheme) return;
    const int32 h = enclosing->getHeight();
    const int32 quarter = h / 4;
    const int32 x = boundary * getCellWidth();
    port.setBrush(UBrush(scheme->getColor(12)));
    // The strips are cleared first, which removes a caret drawn at an earlier boundary without
    // touching the letters between them.
    port.fillRect(URect(0, 0, getWidth(), quarter));
    port.fillRect(URect(0, 3 * quarter + 1, getWidth(), 4 * quarter + 2));
    const UColor fill(isFocusView() ? 18 : 19);
    // Both tips meet at the boundary: the upper triangle points down with its tip at x - 5 + 5,
    // the lower points up with its tip at x - 6 + 6. Boundary 3 with 20-pixel cells puts them at x
    // 60.
    fillTriangle(port, fill, {UPoint(0, 0), UPoint(10, 0), UPoint(5, 5)}, x - 5, 0);
    fillTriangle(port, fill, {UPoint(0, 6), UPoint(6, 0), UPoint(11, 6)}, x - 6, h - 6);
}

void PPlayOrderStringControl::redrawAll()
{
    invalidate();
}

// ---------------------------------------------------------------------------
// Mouse and keys

bool PPlayOrderStringControl::onMouseDown(const Veltraxon::Point& where)
{
    // A press during playback pauses following for as long as the button is held. The timer that
    // ends the pause is started on release.
    if (chainDisplayTransportRuns())
    {
        interacting = true;
        stopFollowTimer();
    }
    if (!insertPosition) return false;
    if (!isInLetterBand(where))
    {
        trackCaret(where);
        return true;
    }
    // A press beyond the last letter, or without a controller, is consumed without effect.
    if (!overText(where) || !owner()) return true;
    if (!UPlatformController::isDragGesture())
    {
        // A plain click is only remembered here. onMouseUp() moves the active zone, provided the
        // release is over the letters too.
        clickPending = true;
        return true;
    }
    startDrag(where);
    return true;
}

void PPlayOrderStringControl::moveCaretTo(int32 boundary)
{
    if (!insertPosition || boundary == insertPosition->getValue()) return;
    // Pointer positions past the end are cut to the caret's maximum before scrolling, so the view
    // is not sent beyond the last boundary.
    boundary = std::min(boundary, insertPosition->getMax());
    const int32 cell = getCellWidth();
    if (cell > 0)
        scrollPointIntoView(
            UPoint(static_cast<int32>(boundary * (getParent()->getWidth() / double(kVisibleCells))), 0));
    insertPosition->setValue(insertPosition->bound(boundary));
    invalidate();
}

// The caret follows the pointer until the button goes up. Each pass takes
// the motion and release events off the queue, so the release ends the loop
// even where the button state comes only from events.
void PPlayOrderStringControl::trackCaret(const Veltraxon::Point& where)
{
    // Events are handled inside the loop and may take this control out of its window, so the extra
    // reference keeps the object valid until the loop has ended.
    retain();
    moveCaretTo(insertIndexAt(where.x));
    while (getWindow() && UTrackingPass::isMouseDown())
    {
        UTrackingPass::run();
        // Checked again after the pass, because the mouse position and the caret are of no use
        // once the window is gone.
        if (!getWindow()) break;
        Veltraxon::Point mouse;
        getMousePosition(mouse);
        moveCaretTo(insertIndexAt(std::max(mouse.x, 0)));
    }
    release();
}

void PPlayOrderStringControl::startDrag(const Veltraxon::Point& where)
{
    PPlayOrderController* controller = owner();
    auto* list = new GSelectionList;
    // cellIndexAt() counts from 1 and eventAtPosition() from 0. When no range is found the list
    // stays empty, and acceptsPack() refuses such a pack.
    if (MPlayRangeEvent* range = controller ? controller->eventAtPosition(cellIndexAt(where.x) - 1) : nullptr)
        list->add(range);
    draggedCell = cellIndexAt(where.x);
    // onDrop() works out the source step of a move from this position, so it has to be set before
    // doDrag() starts.
    dragStartX = where.x;
    invalidate();
    // Held across doDrag(), because members are still written after it returns. The pack and the
    // list were created here and their references are dropped here.
    retain();
    auto* pack = new UDragPack(list, this, 8);
    const int32 result = pack->doDrag();
    pack->releaseRef();
    draggedCell = -1;
    if (!result) invalidate();
    release();
    list->releaseRef();
}

bool PPlayOrderStringControl::onMouseUp(const Veltraxon::Point& where)
{
    // The pause is counted from the release, not from the press.
    if (chainDisplayTransportRuns()) restartFollowTimer();
    if (activeZone && clickPending && isInLetterBand(where) && overText(where) && owner())
    {
        // With 20-pixel cells a click at x 45 is cell 3, so the zone becomes step 2, the third
        // letter.
        activeZone->editValue(cellIndexAt(where.x) - 1);
        invalidate();
    }
    clickPending = false;
    return true;
}

bool PPlayOrderStringControl::onMouseMove(const Veltraxon::Point& where)
{
    setCursor(isInLetterBand(where) ? 0 : 4);
    return true;
}

bool PPlayOrderStringControl::onMouseLeave(const Veltraxon::Point& /*where*/)
{
    // Catches a touch whose release did not reach onMouseUp(), as when caret tracking took that
    // event off the queue. Without a timer the pause would last until playback stops.
    if (interacting && !followTimer && chainDisplayTransportRuns()) restartFollowTimer();
    return true;
}

bool PPlayOrderStringControl::onKeyDown(const UKeyCode& key)
{
    PPlayOrderController* controller = owner();
    return controller && controller->onKeyDown(key);
}

void PPlayOrderStringControl::onFocusIn()
{
    UControl::onFocusIn();
    // The caret's colour depends on the focus, so both focus changes need a repaint.
    invalidate();
}

void PPlayOrderStringControl::onFocusOut()
{
    UControl::onFocusOut();
    invalidate();
}

// ---------------------------------------------------------------------------
// Following

void PPlayOrderStringControl::restartFollowTimer()
{
    // A new touch replaces the running timer, so the full pause starts over and there is never
    // more than one timer.
    stopFollowTimer();
    followTimer = new UTimer(this, 0, kFollowPauseMilliseconds);
}

void PPlayOrderStringControl::stopFollowTimer()
{
    if (!followTimer) return;
    // The timer is detached from this control before it is destroyed. The null pointer afterwards
    // tells notify() and onMouseLeave() that no pause is being timed.
    followTimer->clearReceiver();
    UTimer::destroy(followTimer);
    followTimer = nullptr;
}

bool PPlayOrderStringControl::notify(FMessage& message)
{
    if (!message.isMessage("Timer")) return UControl::notify(message);
    // A timer message that arrives after the timer was stopped is consumed and changes nothing.
    // Otherwise the timer ends itself after one tick and the view goes to the playing letter at
    // once, without waiting for the next step.
    if (followTimer)
    {
        interacting = false;
        stopFollowTimer();
        if (activeZone) scrollCellIntoView(activeZone->getValue());
    }
    return true;
}

void PPlayOrderStringControl::onIdle(int64 /*time*/)
{
    // A pause has no meaning while the transport stands still, so it is dropped and the next
    // playback is followed from its start.
    if (chainDisplayTransportRuns()) return;
    interacting = false;
    stopFollowTimer();
}

void PPlayOrderStringControl::update(CmObject* subject, int32 message)
{
    if (message == UValue::kChanged && subject)
    {
        if (subject == getValue())
        {
            UWindowUpdateLock lock(this, true);
            if (insertPosition)
            {
                // The caret's maximum serves as the number of steps, so it has to be up to date
                // before the chain text changes, or the width would fit the previous chain.
                setContentWidth(getCellWidth() * insertPosition->getMax());
                scrollCellIntoView(insertPosition->getValue());
            }
            // Deferred notifications are delivered while the update lock is still in scope.
            FDependencies::instance()->flushDeferred();
            return;
        }
        if (subject == activeZone)
        {
            UWindowUpdateLock lock(this, true);
            // A change of zone scrolls the view only during playback and outside a pause, so a
            // click on a letter with the transport stopped leaves the view where it is.
            if (chainDisplayTransportRuns() && !interacting) scrollCellIntoView(activeZone->getValue());
            return;
        }
        if (subject == insertPosition)
        {
            if (isVisible())
            {
                invalidate();
                scrollCellIntoView(insertPosition->getValue());
            }
            return;
        }
        // Scrolling needs no answer here; the value is read when a cell has to be brought into
        // sight.
        if (subject == scrollValue) return;
    }
    // These three values are unknown to UControl, so their end is not passed on. The chain text is
    // its own value and falls through to it.
    if (message == UValue::kDestroyed && subject && (subject == activeZone || subject == insertPosition ||
                                                     subject == scrollValue))
        return;
    UControl::update(subject, message);
}

// ---------------------------------------------------------------------------
// Drag and drop

bool PPlayOrderStringControl::acceptsPack(UDragPack* pack)
{
    if (!pack || pack->count() != 1) return false;
    CmObject* item = pack->at(0);
    if (item && item->isA("GSelectionList"))
    {
        CmIterator* walk = static_cast<GSelectionList*>(item)->newIterator();
        CmObject* first = walk ? walk->next() : nullptr;
        delete walk;
        // Judges a list by its first object alone; rangesOfSelection() sorts out the rest at the
        // drop.
        return first && first->isA("MPlayRangeEvent");
    }
    return !rangesOfMatrix(item).empty();
}

bool PPlayOrderStringControl::onDragEnter(const Veltraxon::Point& /*where*/, UDragPack* pack)
{
    // Following pauses even for a pack that is then refused, so the view does not scroll away
    // under the pointer.
    interacting = true;
    return acceptsPack(pack);
}

bool PPlayOrderStringControl::onDragOver(const Veltraxon::Point& where, UDragPack* /*pack*/)
{
    if (!insertPosition) return false;
    const int32 boundary = insertIndexAt(where.x);
    if (boundary != insertPosition->getValue())
    {
        // The caret itself previews where the drop will go.
        insertPosition->setValue(insertPosition->bound(boundary));
        invalidate();
    }
    return true;
}

int32 PPlayOrderStringControl::onDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    PPlayOrderController* controller = owner();
    if (!pack || pack->count() != 1 || !controller || !insertPosition) return 0;
    insertPosition->setValue(insertPosition->bound(insertIndexAt(where.x)));
    CmObject* item = pack->at(0);
    if (item && item->isA("GSelectionList"))
    {
        // Letters dragged within this same display are moved unless the alternate flag asks for a
        // copy. Packs from elsewhere are always inserted.
        const bool move = pack->isSource(this) && !(pack->getFlags() & UDragPack::kAlternateRequested);
        for (MPlayRangeEvent* range : rangesOfSelection(item))
        {
            const int32 letter = PPlayOrderController::padIndexOfRange(range);
            if (move)
            {
                // The source step comes from where the drag began: x 45 with 20-pixel cells is
                // step 2. A move that changes nothing ends the drop with 0.
                if (!controller->moveChainLink(letter, cellIndexAt(dragStartX) - 1, insertPosition->getValue()))
                    return 0;
            }
            else
                controller->insertChainLink(insertPosition->getValue(), letter);
        }
        return 1;
    }
    for (MPlayRangeEvent* range : rangesOfMatrix(item))
        controller->insertChainLink(insertPosition->getValue(), PPlayOrderController::padIndexOfRange(range));
    return 1;
}

// ---------------------------------------------------------------------------
// The bitmap variant

PPlayOrderBitmapStringControl::~PPlayOrderBitmapStringControl()
{
    // Passing null for all four releases whatever is still held.
    setResources(nullptr, nullptr, nullptr, nullptr);
}

void PPlayOrderBitmapStringControl::setResources(UBitmapFont* normal, UBitmapFont* dimmed, UBitmapFont* active,
                                                 UBitmap* line)
{
    // New resources are retained before the old ones are released, so passing one that is already
    // set cannot destroy it in between.
    for (CmObject* held : {static_cast<CmObject*>(normal), static_cast<CmObject*>(dimmed),
                           static_cast<CmObject*>(active), static_cast<CmObject*>(line)})
        if (held) held->retain();
    for (CmObject* old : {static_cast<CmObject*>(normalFont), static_cast<CmObject*>(dimmedFont),
                          static_cast<CmObject*>(activeFont), static_cast<CmObject*>(lineBitmap)})
        if (old) old->releaseRef();
    normalFont = normal;
    dimmedFont = dimmed;
    activeFont = active;
    lineBitmap = line;
}

int32 PPlayOrderBitmapStringControl::insertIndexAt(int32 x)
{
    // The shift matches the marker, whose tips stand 4 pixels right of the boundary. With 20-pixel
    // cells, x 14 to 33 gives boundary 1.
    return PPlayOrderStringControl::insertIndexAt(x - 4);
}

int32 PPlayOrderBitmapStringControl::cellIndexAt(int32 x)
{
    // With 20-pixel cells, x 4 to 23 is cell 1.
    return PPlayOrderStringControl::cellIndexAt(x - 4);
}

bool PPlayOrderBitmapStringControl::isInLetterBand(const Veltraxon::Point& where)
{
    // Fixed margins replace the quarters of the plain display: at a height of 40 the band is y 7
    // to 33.
    return where.y >= 7 && where.y < getHeight() - 6;
}

bool PPlayOrderBitmapStringControl::drawLetters(UDrawPort& port, const Veltraxon::Rect& area)
{
    port.setBrush(UBrush(UColor(0)));
    port.fillRect(URect(0, 0, getWidth(), getHeight()));
    // The background is already cleared at this point, so without the normal font or the zone
    // value the display is blank rather than stale.
    if (!normalFont || !getActiveZone()) return false;
    URect box(17, 17, 17 + normalFont->getCellWidth(), 17 + normalFont->getCellHeight());
    // The box has the size of a glyph but advances by the width of a cell, so the letters stay in
    // step with the hit test whatever the font's size.
    const int32 step = getCellWidth();
    const char16* letters = chainText();
    for (int32 i = 0; letters[i]; ++i, box.offset(step, 0))
    {
        if (box.right <= area.left) continue;
        if (box.left >= area.right) break;
        // Same order as in the plain display: the playing step first, then the dragged one. A
        // missing font leaves out its letters only.
        UBitmapFont* font = i == getActiveZone()->getValue() ? activeFont
                            : i == getDraggedCell() - 1      ? dimmedFont
                                                             : normalFont;
        const char16 letter[2] = {letters[i], 0};
        if (font) font->drawText(letter, port, box, 4, 0, 0);
    }
    return true;
}

void PPlayOrderBitmapStringControl::drawInsertMarker(UDrawPort& port, int32 boundary)
{
    const int32 height = getHeight();
    const int32 x = boundary * getCellWidth();
    port.setBrush(UBrush(UColor(0)));
    port.fillRect(URect(0, 0, getWidth(), 6));
    port.fillRect(URect(0, height - 6, getWidth(), height));
    const UColor marker(7);
    // Both tips stand at x + 4: the upper at x + 4, the lower at x - 1 + 5. Boundary 3 with
    // 20-pixel cells gives 64, which insertIndexAt() maps back to 3.
    fillTriangle(port, marker, {UPoint(0, 0), UPoint(9, 0), UPoint(4, 5)}, x, 0);
    fillTriangle(port, marker, {UPoint(0, 6), UPoint(10, 6), UPoint(5, 0)}, x - 1, height - 6);
    if (!lineBitmap) return;
    // The bitmap's top pixel row is drawn across the content as two lines, at y 6 and y 32 when
    // the height is 40.
    const URect source(0, 0, lineBitmap->getWidth(), 1);
    port.drawBitmapRect(lineBitmap, source, URect(0, 6, getWidth(), 7), 0);
    port.drawBitmapRect(lineBitmap, source, URect(0, height - 8, getWidth(), height - 7), 0);
}
