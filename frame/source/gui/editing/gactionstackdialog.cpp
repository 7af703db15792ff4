/*
 * Shows an action history as one list, undone actions above performed ones, with a marker line
 * between them that the user drags or moves by key. Mouse and keys both end in setPosition, which
 * turns the distance moved into single undo or redo calls on the history and then redraws the
 * strip the marker crossed. The drawing code reads the history's live stacks, so these must
 * outlive the dialog. Steps take effect at once, and closing the dialog does not take them back.
 * install has to run before the processor can open the dialog through its hook.
 */
#include "gui/editing/gactionstackdialog.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uscale.h"
#include "gui/views/utrackingpass.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Both values are case labels in onKeyDown, so they must differ from each other and from the
// UKeyCode constants used there.
constexpr uint8 kActionStackPageUp = 15;
constexpr uint8 kActionStackPageDown = 16;

// Without a global translator the key itself is shown, so the keys are written as readable text.
const char16* actionStackText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

} // namespace

// ---------------------------------------------------------------------------
// GActionStackDef

GActionStackDef::GActionStackDef(GActionProcessor* history, const CmStack* undoStack,
                                 const CmStack* redoStack)
    : history(history), undoStack(undoStack), redoStack(redoStack)
{
    // The position is the row of the last undone action, with the marker on its lower edge. It is
    // -1 when nothing is undone and countRows() - 1 when everything is.
    position = (redoStack ? redoStack->count() : 0) - 1;
}

int32 GActionStackDef::countRows() const
{
    return (undoStack ? undoStack->count() : 0) + (redoStack ? redoStack->count() : 0);
}

// Rows run through the redo stack backwards, then through the undo stack forwards. With 2 redo and
// 3 undo entries, rows 0 and 1 are redo at(1) and at(0), and rows 2 to 4 are undo at(0) to at(2).
// An action that moves from at(0) of one stack to at(0) of the other therefore keeps its row. Rows
// outside both stacks give null.
GAction* GActionStackDef::getAction(int32 row) const
{
    if (row < 0) return nullptr;
    const int32 redo = redoStack ? redoStack->count() : 0;
    if (redo > row) return static_cast<GAction*>(redoStack->at(redo - 1 - row));
    const int32 index = row - redo;
    if (!undoStack || index >= undoStack->count()) return nullptr;
    return static_cast<GAction*>(undoStack->at(index));
}

bool GActionStackDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    if (column != 0 && column != 1) return false;
    GAction* action = getAction(row);
    if (!action) return false;
    port.setBrush(UBrush(row > position ? kPerformedColor : kUndoneColor));
    port.fillRect(rect);
    if (column == 0)
        port.drawString(action->getTitle().text16(), rect, UDrawDevice::kAlignLeft, 0);
    else
    {
        // The text filled in by the action comes first; the stored description is used only if
        // that call answers false, and the cell stays blank if both fail.
        CmString text;
        if (action->getDescription(text))
            port.drawString(text.text16(), rect, UDrawDevice::kAlignLeft, 0);
        else if (!action->getDescription().isEmpty())
            port.drawString(action->getDescription().text16(), rect, UDrawDevice::kAlignLeft, 0);
    }
    // The marker lies on the border of two rows, so each draws it on its own edge. At position -1
    // only row 0 draws it, and at the last position only the last row does.
    if (row == position || row == position + 1)
    {
        UPen pen(kMarkerColor);
        pen.setWidth(kMarkerWidth);
        port.setPen(pen);
        const int32 y = row == position ? rect.bottom : rect.top;
        port.moveTo(Veltraxon::Point(rect.left, y));
        port.lineTo(Veltraxon::Point(rect.right, y));
    }
    return true;
}

// Any number may be passed, as it is clamped to -1 through the last row. Going from 1 to 3 makes d
// = -2, so two undos run; going back makes d = 2 and runs two redos. Without a view, a row scale
// or a history only the number changes.
void GActionStackDef::setPosition(int32 newPosition)
{
    const int32 total = countRows();
    const int32 n = std::max(std::min(newPosition, total - 1), -1);
    if (n == position) return;
    const int32 old = position;
    int32 d = position - n;
    position = n;
    UMatrixView* view = getView();
    if (view && view->getRowScale() && history)
    {
        // One action a step; a step that leaves the stacks as they were (a
        // locked history) ends the walk, and the marker then shows the state
        // the history is really in.
        while (d != 0)
        {
            const int32 before = history->countRedo();
            if (d > 0)
                history->redo();
            else
                history->undo();
            if (history->countRedo() == before) break;
            d += d > 0 ? -1 : 1;
        }
        position = history->countRedo() - 1;
    }
    redrawBand(old, position);
}

void GActionStackDef::redrawBand(int32 oldPosition, int32 newPosition)
{
    UMatrixView* view = getView();
    UMatrixClient* client = view ? view->getMatrixClient() : nullptr;
    UScale* scale = view ? view->getRowScale() : nullptr;
    if (!client || !scale) return;
    const int32 height = view->getRowHeight();
    int32 top = 0, bottom = 0;
    // The marker of position p sits where row p + 1 starts, hence the + 1. With rows 20 high
    // starting at 0, a move from 1 to 3 gives 40 and 80, and the band becomes 20 to 100 to cover
    // the rows on both sides of each line.
    scale->getPosition(std::min(oldPosition, newPosition) + 1, top);
    scale->getPosition(std::max(oldPosition, newPosition) + 1, bottom);
    URect visible;
    if (!client->getVisibleRect(visible)) return;
    URect band(visible.left, top - height, visible.right, bottom + height);
    if (band.bound(visible)) client->invalidRect(band);
}

void GActionStackDef::trackMarker()
{
    UMatrixView* view = getView();
    UMatrixClient* client = view ? view->getMatrixClient() : nullptr;
    UScale* scale = view ? view->getRowScale() : nullptr;
    if (!client || !scale) return;
    // Undo and redo run inside the loop, so the view holds a reference to itself until tracking
    // ends. The loop also stops once the client no longer has a window.
    view->retain();
    while (client->getWindow())
    {
        Veltraxon::Point mouse;
        client->getMousePosition(mouse);
        int32 row = 0;
        // Past the last tab the scale still counts the rows (and answers false).
        scale->getIndex(mouse.y, row);
        int32 above = 0, below = 0;
        scale->getPosition(row, above);
        scale->getPosition(row + 1, below);
        // The marker snaps to the nearer row border. With rows 20 high, y = 45 is in row 2, 5 from
        // its top and 15 from its bottom, so the target is 1; at y = 50 the tie goes to 2.
        const int32 target = std::abs(mouse.y - above) < std::abs(below - mouse.y) ? row - 1 : row;
        const int32 height = view->getRowHeight();
        client->scrollRectIntoView(Veltraxon::Rect(mouse.x, mouse.y - height, mouse.x + 1, mouse.y + height),
                                   false);
        // Moving before the button is tested lets a plain click, already released, still set the
        // marker once.
        setPosition(target);
        if (!UTrackingPass::isMouseDown()) break;
        UTrackingPass::run();
    }
    view->release();
}

// ---------------------------------------------------------------------------
// UStackView

bool UStackView::onMouseDown(const Veltraxon::Point& where)
{
    UMatrixClient* client = getMatrixClient();
    if (client && client->isShown() && client->getFrameRect().pointInside(where))
    {
        // An empty list has no border to snap to, but the click still counts as handled.
        if (getRowCount() > 0)
            if (auto* def = static_cast<GActionStackDef*>(getDefinition())) def->trackMarker();
        return true;
    }
    return UView::onMouseDown(where);
}

// Down and End undo, Up and Home redo, since undone actions lie above the marker. Targets may
// overshoot because setPosition clamps them. The listed keys are consumed even when the client is
// not attached and nothing moves.
bool UStackView::onKeyDown(const UKeyCode& key)
{
    auto* def = static_cast<GActionStackDef*>(getDefinition());
    int32 target = 0;
    switch (key.virtualKey)
    {
    case UKeyCode::kEnd:
        target = getRowCount() - 1;
        break;
    case UKeyCode::kHome:
        target = -1;
        break;
    case UKeyCode::kUp:
        target = def ? def->getPosition() - 1 : 0;
        break;
    case UKeyCode::kDown:
        target = def ? def->getPosition() + 1 : 0;
        break;
    case kActionStackPageUp:
        target = def ? def->getPosition() - kPageRows : 0;
        break;
    case kActionStackPageDown:
        target = def ? def->getPosition() + kPageRows : 0;
        break;
    default:
        return false;
    }
    UMatrixClient* client = getMatrixClient();
    if (def && def->getView() && client && client->isAttached()) def->setPosition(target);
    return true;
}

// ---------------------------------------------------------------------------
// GActionStackView

GActionStackView::GActionStackView(GActionProcessor* history, const CmStack* undoStack,
                                   const CmStack* redoStack)
    : UView(Veltraxon::Rect(0, 0, kWidth, kHeight))
{
    const int32 width = getWidth();
    auto* columns = new UColumnList(UColumnList::columnsResizable);
    // The title column gets a third of the width but at least 10, and the description column twice
    // the width; 300 would give 100 and 600.
    columns->addColumn(std::max(width / 3, 10), actionStackText(u"Action"), 10);
    columns->addColumn(2 * width, u"", 10);
    def = new GActionStackDef(history, undoStack, redoStack);
    list = new UStackView(URect(0, 0, width, getHeight()), kListStyle, def, columns, kHeaderHeight, 0);
    // The header gives up the focus so that key presses go to the list.
    if (UView* header = list->getHeaderView()) header->setWantsFocus(false);
    list->setWantsFocus(true);
    // The count is set only here, which holds as long as a step merely moves an action from one
    // stack to the other.
    list->setRowCount(def->countRows());
    list->setAttachment(kAttachAll);
    addView(list);
}

// ---------------------------------------------------------------------------
// GActionStackDialog

GActionStackDialog::GActionStackDialog(GActionProcessor* history, const CmStack* undoStack,
                                       const CmStack* redoStack)
    : UModalDialog(Veltraxon::Rect(0, 0, 100, 100), 0x3001, actionStackText(u"Edit History")),
      history(history), undoStack(undoStack), redoStack(redoStack)
{
    removeAllViews();
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 spacing = scheme->getMetric(UScheme::kMargin);
    stackView = new GActionStackView(history, undoStack, redoStack);
    URect frame = stackView->getFrameRect();
    frame.offset(spacing, spacing);
    stackView->setFrameRect(frame, false);
    addView(stackView);
    // The frame is already offset by one margin, so adding one on the right gives equal sides.
    // Below it there is room for a margin, the buttons and another margin.
    setSize(Veltraxon::Point(spacing + frame.right,
                             frame.bottom + 2 * spacing + scheme->getMetric(UScheme::kButtonHeight)));
    // Attached only after setSize, so that growing the dialog from its initial 100 by 100 does not
    // stretch the list as well.
    stackView->setAttachment(kAttachAll);
    addHelpButton(u"edit/history");
    addButtons(kOkTag, kNoCancel, nullptr);
    // Stays on for the dialog's lifetime; the destructor switches it off again.
    UWindow::setCloseOverride(true);
}

GActionStackDialog::~GActionStackDialog()
{
    UWindow::setCloseOverride(false);
}

void GActionStackDialog::update(CmObject* sender, int32 message)
{
    if (sender && sender->isA("UValue") && static_cast<UValue*>(sender)->getTag() == kOkTag)
    {
        setModalAnswer(kOkTag);
        close();
        return;
    }
    (void)message;
}

// The Edit/History command given while the dialog is open closes it, and answering true keeps the
// command from reaching UWindow. No modal answer is set on this path.
bool GActionStackDialog::notify(FMessage& message)
{
    if (message.isMessage("Interpret"))
        if (auto* action = static_cast<GAction*>(message.getObject("Action")))
            if (action->isA("GAction") && action->isAction("Edit", "History"))
            {
                close();
                return true;
            }
    return UWindow::notify(message);
}

void GActionStackDialog::run(GActionProcessor& history)
{
    auto* dialog = new GActionStackDialog(&history, &history.getUndoStack(), &history.getRedoStack());
    // Focus goes to the list before the modal loop starts, so the keys work without a click first.
    if (UStackView* list = dialog->getStackView()->getList()) dialog->setFocus(list);
    dialog->runModal();
    dialog->releaseRef();
}

void GActionStackDialog::install()
{
    GActionProcessor::setHistoryDialog(&GActionStackDialog::run);
}
