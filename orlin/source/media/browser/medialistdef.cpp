/*
 * Draws the cells of a media list and turns clicks, keys and selection changes in its matrix view
 * into edits, opened media, drags and announcements. The controller owns the shared state (query
 * result, selection, attribute handlers), and the methods here ask it anew instead of keeping
 * pointers. A click enters at cellClicked(), is weighed by classify() against the remembered
 * click, and ends in openSelection(), editCell() or a drag. The selection callbacks alter that
 * remembered click too, so they help decide whether the next click edits. The bitmap variant draws
 * and measures text with four fonts, which init() has to load first.
 */
#include "media/browser/medialistdef.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/browser/medialistcontroller.h"
#include "media/commit/commitscheduler.h"
#include "media/database/databasemedium.h"
#include "media/lists/medialist.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/pmedium.h"
#include "base/messages/fmessage.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/ucarboneventhandler.h"

#include <algorithm>
#include <cstring>

namespace WzMedia
{

namespace
{

// Keeps clock readings to 31 bits, so that they stay non-negative in an int32 and their
// differences can wrap.
constexpr int32 kListClickClockMask = 0x7FFFFFFF;

// The medium a list shows, resolved to the registry's medium of its file
// when it is a database row (one reference for the caller).
IMedium* listResolvedMedium(IMedium* medium)
{
    if (!medium) return nullptr;
    // A row that resolves to nothing falls through and is returned itself, so a non-null medium
    // never yields null.
    if (auto* row =
            static_cast<DatabaseMedium*>(CmObject::castFromUnknown(medium, "WzMedia::DatabaseMedium")))
        if (IMedium* real = row->resolve(false)) return real;
    medium->addRef();
    return medium;
}

} // namespace

MediaListDef::MediaListDef(MediaListController* controller, int32 listNumber)
    : controller(controller), listNumber(listNumber)
{
    // The definition holds one reference on its controller; the copy constructor takes another and
    // the destructor gives back one.
    if (controller) controller->retain();
}

MediaListDef::MediaListDef(const MediaListDef& other)
    : UMatrixDef(other), IColumnWidth(other), IScrollSnapper(other), controller(other.controller),
      listNumber(other.listNumber), keyAction(other.keyAction), updating(other.updating),
      colorsApplied(other.colorsApplied), clickRemembered(other.clickRemembered),
      lastClickOnServerClock(other.lastClickOnServerClock), lastClickTime(other.lastClickTime),
      lastClickRow(other.lastClickRow), lastClickColumn(other.lastClickColumn)
{
    if (controller) controller->retain();
}

MediaListDef::~MediaListDef()
{
    if (controller) controller->releaseRef();
}

// Reads the time of the press when there is one, else the system time (a press time of 0 counts as
// none). `server` reports which clock answered, because readings of the two must not be subtracted
// from each other.
int32 MediaListDef::clickClock(bool& server)
{
    const uint32 pressed = UCarbonEventHandler::getPressTime();
    server = pressed != 0;
    if (server) return static_cast<int32>(pressed & kListClickClockMask);
    return static_cast<int32>(UController::getSystemTime() & kListClickClockMask);
}

int32 MediaListDef::elapsedSince(int32 then, int32 now)
{
    // Subtracting unsigned and masking survives a wrap of the 31-bit clock: then = 0x7FFFFFF0 and
    // now = 0x10 give 0x80000020, masked to 0x20, that is 32 ticks. A `now` that lies before
    // `then` comes out as a very large time, not as a negative one.
    return static_cast<int32>((static_cast<uint32>(now) - static_cast<uint32>(then)) & kListClickClockMask);
}

bool MediaListDef::notify(FMessage& message)
{
    if (message.isMessage("editDone") && controller)
    {
        ListMedium* edited = controller->getSelection();
        // Held across the announcement, since a dependent may make the controller drop its
        // selection before the commit is scheduled.
        edited->retain();
        controller->announce(MediaListController::kEdited);
        if (CommitScheduler* scheduler = getCommitScheduler())
            scheduler->schedule(static_cast<IMedium*>(edited));
        edited->releaseRef();
    }
    return false;
}

bool MediaListDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    MediaList* list = controller ? controller->getMediaList() : nullptr;
    MediaItem* item = list && row >= 0 && row < list->count() ? list->itemAt(row) : nullptr;
    IAttributes* attributes = item ? item->getAttributes() : nullptr;
    AttributeHandler* handler = controller ? controller->getHandler(column, listNumber) : nullptr;
    if (!attributes || !handler) return true;
    URect area = cell;
    handler->drawCell(attributes, port, area);
    return true;
}

// Compares a click with the remembered one. Another column, another row or a changed clock starts
// over as kFirst and is remembered; a repeat on the same cell leaves the stored time alone, so
// elapsed time counts from the first click of the series. A repeat within kDoubleClickTime is
// still kFirst, which keeps a double click from starting an edit; a later one is kSecond, or
// kSlowRepeat on the name once kSlowRepeatTime is reached.
MediaListDef::Click MediaListDef::classify(int32 column, int32 row, bool onName)
{
    bool server = false;
    const int32 now = clickClock(server);
    const int32 elapsed = elapsedSince(lastClickTime, now);
    // Readings of two clocks say nothing of the time between them.
    if (clickRemembered && server != lastClickOnServerClock) clickRemembered = false;
    if (clickRemembered && column == lastClickColumn)
    {
        // After a select-all the stored row matches any row, so a click in the same column goes on
        // to the time checks as a repeat.
        if (row != lastClickRow && lastClickRow != kAllRowsSelected)
        {
            lastClickOnServerClock = server;
            lastClickTime = now;
            lastClickRow = row;
            lastClickColumn = column;
            return Click::kFirst;
        }
        if (elapsed <= kDoubleClickTime) return Click::kFirst;
        if (onName && elapsed >= kSlowRepeatTime) return Click::kSlowRepeat;
        return Click::kSecond;
    }
    clickRemembered = true;
    lastClickOnServerClock = server;
    lastClickTime = now;
    lastClickRow = row;
    lastClickColumn = column;
    return Click::kFirst;
}

// Decides between editing, opening, dragging and plain selecting. Return or Enter asks for an edit
// whatever the click's class; a double click on the name opens, which works because classify()
// does not call its quick second press kSecond.
bool MediaListDef::cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard)
{
    if (!getView()) return false;
    // The key mark serves one click only: it is taken and cleared here, so that a later mouse
    // click is not mistaken for a keyed one.
    const bool keyed = keyAction;
    keyAction = false;
    if (!controller || !controller->getMediaList()) return true;
    AttributeHandler* handler = controller->getHandler(column, listNumber);
    const bool onName = handler && std::strcmp(handler->getId(), "FileName") == 0;
    // The button is down during every press: a hold becomes a drag only once
    // the pointer moves away with it, so that a click can still edit.
    const bool pressAndHold =
        onName && !byKeyboard && ControlTracking::mouseStillDown() && UPlatformController::isDragGesture();
    const Click click = classify(column, row, onName);
    bool edit = false, open = false;
    if (handler)
    {
        if ((click == Click::kSecond && !pressAndHold && MediaListController::isEditingAllowed()) || keyed)
            edit = true;
        else if (click != Click::kSecond && onName && !byKeyboard && UPlatformController::isDoubleClick())
            open = true;
    }
    // Brings the selection object up to date with this click before it is opened or edited. The
    // handler fetched above is not used past this point; editCell() looks it up again.
    controller->doIdleWork();
    if (open) return openSelection();
    if (edit) return editCell(cell, column, row);
    // A hold that moves is a drag however long ago the name was clicked: a
    // user who listened to the selected file first drags it much later.
    if (pressAndHold)
    {
        // The flag is set just for the span of the announcement, so that dependents can ask
        // isDragging() while they handle it.
        controller->setFlags(MediaListController::kDragging);
        controller->announce(MediaListController::kStartDrag);
        controller->clearFlags(MediaListController::kDragging);
    }
    else if (click == Click::kSlowRepeat && onName)
        controller->announce(MediaListController::kSelectionChanged);
    return true;
}

// Opens the first selected medium in one of three ways, tried in order: a medium that takes the
// "Navigate"/"Inside" command is revealed; in select mode a single selected medium is reported as
// chosen; otherwise the "Media"/"Open" command is announced. Returns false when nothing is
// selected.
bool MediaListDef::openSelection()
{
    ListMedium* selection = controller->getSelection();
    IMedium* first = listResolvedMedium(selection->count() > 0 ? selection->getMedium(0) : nullptr);
    if (!first) return false;
    bool takes = false;
    if (IMediaRegistry* registry = PMediaRegistry::existing())
    {
        // Handlers read the command's media from the selection handed in.
        PMediaSelection target;
        auto* attributes =
            static_cast<PAttributes*>(CmObject::castFromUnknown(first->getInfo(), "WzMedia::PAttributes"));
        target.addItem(CmObject::castFromUnknown(first, "CmObject"), attributes);
        takes = registry->executeCommand(first, &target, "Navigate", "Inside", true) == 0;
    }
    first->release();
    if (takes)
        controller->announce(MediaListController::kReveal);
    else if (controller->isSelectMode() && selection->count() == 1)
        controller->announce(MediaListController::kMediumOpened);
    else
    {
        controller->announceCommand("Media", "Open");
        controller->announce(MediaListController::kEdited);
    }
    return true;
}

// Starts in-place editing on the selection object rather than on the clicked row's item, so one
// edit reaches all selected media. Refuses in save and select mode, and with an empty selection.
bool MediaListDef::editCell(const URect& cell, int32 column, int32 row)
{
    if (controller->isSaveMode() || controller->isSelectMode() || !MediaListController::isEditingAllowed())
        return false;
    AttributeHandler* handler = controller->getHandler(column, listNumber);
    ListMedium* selection = controller->getSelection();
    if (!handler || selection->count() == 0) return false;
    // Keeps the selection object alive through the handler's call and the redraw loop, even if the
    // controller lets go of it meanwhile.
    selection->retain();
    const bool started = handler->editCell(static_cast<IAttributes*>(selection), cell, this, row);
    // With several media selected the edit concerns rows beyond the clicked cell, so their rows
    // are redrawn. Media that the list does not show have a negative index and are skipped.
    if (started && selection->count() >= 2)
        if (UMatrixView* view = getView())
            for (int32 i = 0; i < selection->count(); ++i)
            {
                const int32 shown = controller->getMediaList()->indexOf(selection->getMedium(i));
                if (shown >= 0) view->redrawRow(shown);
            }
    selection->releaseRef();
    return started;
}

void MediaListDef::initColors()
{
    static constexpr struct
    {
        int32 index;
        const char* name;
    } kColors[] = {
        {0, "mbCommonMvBackColor"},        {1, "mbMedListMvForeColor"},  {2, "mbMedListMvSelectColor"},
        {4, "mbMedListMvSortedTextColor"}, {5, "mbMedListMvLine1Color"}, {7, "mbMedListMvFocusColor"},
        {8, "mbMedListMvStripedRowColor"},
    };
    // The scheme in use, else the application's, which holds the skin's
    // colours (a dialog may run under a scheme of its own).
    UScheme* schemes[] = {UScheme::getDefault(), UScheme::getApplicationScheme()};
    // For each colour the first scheme that knows the name wins; the break leaves only the inner
    // loop. A colour that neither scheme has keeps its present value.
    for (const auto& entry : kColors)
        for (UScheme* scheme : schemes)
        {
            UColor found;
            if (scheme && scheme->findColor(entry.name, found))
            {
                setColor(entry.index, found);
                break;
            }
        }
}

void MediaListDef::updateColors()
{
    initColors();
}

bool MediaListDef::viewAttached()
{
    // The colours live in the view's client, which exists only now.
    initColors();
    colorsApplied = true;
    return true;
}

void MediaListDef::beginDraw()
{
    // A view built inside a container joins its window after the client was
    // attached: its first drawing takes the colours then.
    if (!colorsApplied && getView() && getView()->getWindow())
    {
        initColors();
        colorsApplied = true;
    }
}

bool MediaListDef::rowSelected(int32 row)
{
    if (!updating && controller) controller->mirrorRow(getView(), row, true);
    return true;
}

bool MediaListDef::rowDeselected(int32 row)
{
    // Forgets the row, so that the next click on it is a first click: after a click on row 5 and
    // its deselection, 5 is compared with -1 and no edit starts.
    if (row == lastClickRow) lastClickRow = -1;
    if (!updating && controller) controller->mirrorRow(getView(), row, false);
    return true;
}

void MediaListDef::allSelected()
{
    lastClickRow = kAllRowsSelected;
    if (!updating && controller) controller->mirrorSelection(getView());
}

void MediaListDef::selectionCleared()
{
    lastClickRow = -1;
    if (!updating && controller) controller->mirrorSelection(getView());
}

// Return and Enter only set the mark and are reported as unhandled; the edit itself happens in the
// cellClicked() that follows.
bool MediaListDef::keyDown(const UKeyCode& key)
{
    if (key.virtualKey == UKeyCode::kReturn || key.virtualKey == UKeyCode::kEnter)
    {
        keyAction = true;
        return false;
    }
    return UMatrixDef::keyDown(key);
}

// Finds the width that fits the column's content, or -1 without a list or handler. Handlers with
// content width are measured over every row, so the cost grows with the list; an empty list or a
// handler without content width falls back to the handler's width for no attributes.
int32 MediaListDef::getColumnWidth(int32 column)
{
    MediaList* list = controller ? controller->getMediaList() : nullptr;
    AttributeHandler* handler = controller ? controller->getHandler(column, listNumber) : nullptr;
    if (!list || !handler) return -1;
    int32 widest = 0;
    if (handler->hasContentWidth() && getView())
    {
        UDrawPort port(getView());
        for (int32 i = 0; i < list->count(); ++i)
            if (IAttributes* attributes = list->itemAt(i)->getAttributes())
                widest = std::max(widest, handler->getCellWidth(attributes, &port));
    }
    if (widest == 0) widest = handler->getCellWidth(nullptr, nullptr);
    // Some handlers measure only values: the attribute's default then.
    if (widest <= 0) widest = defaultColumnWidth(handler->getId()).width;
    return widest;
}

// Moves a scroll position to a row boundary. With rows of 18, position 40 has rest 4, so down is
// 36 and up is 54, and kNearest takes 36; at 45 both are 9 away and the tie goes up to 54. A
// position already on a boundary stays, as `up` then equals it.
int32 MediaListDef::snap(int32 position, int32 mode)
{
    const int32 height = getView() ? getView()->getRowHeight() : 0;
    // No rows to snap to.
    if (height <= 0) return position;
    const int32 rest = position % height;
    const int32 down = position - rest;
    const int32 up = rest == 0 ? position : down + height;
    switch (mode)
    {
    case kBackward:
        return down;
    case kForward:
        return up;
    case kNearest:
        return rest >= up - position ? up : down;
    default:
        return position;
    }
}

// ---------------------------------------------------------------------------
// MediaListBitmapDef

namespace
{

// The order must match the font indexes, because init() stores the font of key i in fonts[i].
constexpr const char* kListBitmapFontKeys[MediaListBitmapDef::kFontCount] = {
    "bfontNormal", "bfontSelect", "bfontBoldNormal", "bfontBoldSelect"};

} // namespace

MediaListBitmapDef::~MediaListBitmapDef()
{
    releaseFonts();
}

void MediaListBitmapDef::releaseFonts()
{
    for (UBitmapFont*& font : fonts)
    {
        if (font) font->releaseRef();
        // Cleared so that a second call, from init() or the destructor, does not release the same
        // font twice.
        font = nullptr;
    }
}

// Loads all four fonts or none: a missing option, an empty name or an unknown font releases those
// already taken and returns false. Fonts of an earlier call are given up first.
bool MediaListBitmapDef::init(FViewNode* node)
{
    releaseFonts();
    UIDescription* description = node ? node->getDescription() : nullptr;
    if (!description) return false;
    for (int32 i = 0; i < kFontCount; ++i)
    {
        const char* name = node->getOption(kListBitmapFontKeys[i]);
        UBitmapFont* font = name && *name ? description->getBitmapFont(name) : nullptr;
        if (!font)
        {
            releaseFonts();
            return false;
        }
        font->retain();
        fonts[i] = font;
    }
    return true;
}

bool MediaListBitmapDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    MediaListController* owner = getController();
    MediaList* list = owner ? owner->getMediaList() : nullptr;
    MediaItem* item = list && row >= 0 && row < list->count() ? list->itemAt(row) : nullptr;
    IAttributes* attributes = item ? item->getAttributes() : nullptr;
    AttributeHandler* handler = owner ? owner->getHandler(column, getListNumber()) : nullptr;
    // Checking the normal font is enough for all four, since init() never leaves a partial set.
    if (!attributes || !handler || !fonts[kNormal]) return true;
    Veltraxon::String text;
    if (!handler->getText(attributes, text)) text = Veltraxon::String(u"");
    // The view asks for bold in its bold first column through the port's font.
    const bool bold = (port.getFont().getStyle() & 1) != 0;
    const bool selected = getView() && getView()->isRowSelected(row);
    URect area = cell;
    if (bold)
    {
        CmObject* icon = getMediaIcon(attributes);
        if (icon && icon->isA("UBitmap"))
        {
            auto* bitmap = static_cast<UBitmap*>(icon);
            URect whole;
            bitmap->getRect(whole);
            URect corner(cell.left, cell.top, cell.left + std::min(whole.getWidth(), kIconSpace),
                         cell.top + std::min(whole.getHeight(), cell.getHeight()));
            bitmap->draw(port, whole, corner, UBitmap::kPlain);
        }
        // The indent applies even without an icon, so that the texts of the column line up.
        area.left += kIconSpace;
    }
    // Bold picks the pair and selection the font within it: a selected row in the bold column uses
    // kBoldSelected, the same row elsewhere kSelected.
    UBitmapFont* font =
        fonts[bold ? (selected ? kBoldSelected : kBoldNormal) : (selected ? kSelected : kNormal)];
    font->drawText(text.text16(), port, area, UBitmapFont::kLeft, 2, 4);
    return true;
}

// Measures with the unselected fonts, as the row's selection is not known here; before init() has
// loaded them the height is 0.
int32 MediaListBitmapDef::textHeight(int32 /*lineKind*/, bool bold)
{
    UBitmapFont* font = fonts[bold ? kBoldNormal : kNormal];
    return font ? font->getHeight() : 0;
}

int32 MediaListBitmapDef::getTextWidth(const char16* text, bool bold)
{
    UBitmapFont* font = fonts[bold ? kBoldNormal : kNormal];
    return font && text ? font->getStringWidth(text) : 0;
}

} // namespace WzMedia
