/*
 * Shows a menu as a window of rows and runs an event loop of its own until an entry is chosen or
 * the menu closes. The constructor fixes the list of rows with their texts and rectangles;
 * drawing, hit testing and the hover then work by index into that list. A submenu is a second
 * window whose runWithin is called from inside its opener's loop. It hands back either a result,
 * which ends the opener's loop too, or the wish to go on in the opener. The input grab follows:
 * the innermost menu takes it, and the opener takes it again when the submenu goes back.
 */
#include "gui/menus/umenupopupwindow.h"

#include "base/strings/utf8text.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/udrawrecord.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/menus/uplatformmenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include <algorithm>
#include <chrono>

namespace
{

// Keysyms of the keys a pop-up answers.
constexpr uint32_t kEscape = 0xFF1B;
constexpr uint32_t kReturn = 0xFF0D;
constexpr uint32_t kEnter = 0xFF8D;
constexpr uint32_t kUp = 0xFF52;
constexpr uint32_t kDown = 0xFF54;
constexpr uint32_t kLeft = 0xFF51;
constexpr uint32_t kRight = 0xFF53;

// The frame's one-pixel border.
constexpr int32 kBorder = 1;

UMenuItemLook lookOf(const UMenuItem* entry, const Veltraxon::String& title, const Veltraxon::String& keyText)
{
    UMenuItemLook look;
    look.title = title.text16();
    look.hasSubMenu = entry->getSubMenu() != nullptr;
    look.keyText = keyText.isEmpty() ? nullptr : keyText.text16();
    CmObject* icon = entry->getIcon();
    // Any icon that does not answer to UBitmap counts as none.
    look.icon = icon && icon->isA("UBitmap") ? reinterpret_cast<UBitmap*>(icon) : nullptr;
    return look;
}

// Leaves row.rect alone, so refreshRow can use it on a row that already has its place.
void fillRow(UMenuPopupWindow::Row& row, UMenuItem* entry)
{
    row.entry = entry;
    row.title = entry->getTitle();
    row.title.toWideString();
    UKeyCode key;
    row.keyText = entry->getKeyCode(key) ? UPlatformMenu::keyText(key) : Veltraxon::String();
    row.keyText.toWideString();
}

// Visits the entries in menu order without the hidden ones. Once the menu has a platform menu,
// entries not attached are left out too. Measuring and building the rows both go through here, so
// the window's size fits its rows.
template <typename Visit>
void eachShown(UMenu* menu, Visit visit)
{
    for (int32 i = 0; i < menu->getItemCount(); ++i)
    {
        UCommandMenuItem* entry = menu->getItem(i);
        if (entry->isHidden() || (menu->getPlatformMenu() && !entry->isAttached())) continue;
        visit(entry);
    }
}

// Called for the base class's argument, before the window exists, so it can use nothing but the
// menu and the static measure.
URect frameFor(UMenu* menu, const UPoint& where)
{
    const UPoint size = UMenuPopupWindow::measure(menu);
    const UPoint at = UPlatformMenu::placePopup(where, size.y);
    return URect(at.x, at.y, at.x + size.x, at.y + size.y);
}

} // namespace

// Two entries of 100 by 18 and 120 by 18 without submenus give 122 by 38, border included. A menu
// with nothing to show still gets 42 by 3, from the least width of 40 and the least height of 1.
UPoint UMenuPopupWindow::measure(UMenu* menu)
{
    UScheme* scheme = UScheme::getDefault();
    int32 width = 40;
    int32 height = 0;
    eachShown(menu,
              [&](UMenuItem* entry)
              {
                  Row row;
                  fillRow(row, entry);
                  UPoint size;
                  scheme->measureMenuItem(lookOf(entry, row.title, row.keyText), size);
                  if (entry->getSubMenu()) size.x += kArrowColumn;
                  width = std::max(width, size.x);
                  height += size.y;
              });
    return UPoint(width + 2 * kBorder, std::max(height, 1) + 2 * kBorder);
}

UMenuPopupWindow::UMenuPopupWindow(UMenu* shown, const UPoint& where, UWindow* owner)
    : UWindow(frameFor(shown, where), shown->getTitle().text16(), owner), menu(shown)
{
    UScheme* scheme = UScheme::getDefault();
    const int32 width = getFrameRect().getWidth();
    int32 y = kBorder;
    eachShown(menu,
              [&](UMenuItem* entry)
              {
                  Row row;
                  fillRow(row, entry);
                  UPoint size;
                  scheme->measureMenuItem(lookOf(entry, row.title, row.keyText), size);
                  // Rows lie inside the border without gaps: with heights of 18 the first spans 1
                  // to 19, the second 19 to 37.
                  row.rect = URect(kBorder, y, width - kBorder, y + size.y);
                  y += size.y;
                  // The event loop's timers run while the pop-up is open, and
                  // one of them may take an entry out of the menu.
                  entry->retain();
                  rows.push_back(row);
              });
}

UMenuPopupWindow::~UMenuPopupWindow()
{
    // Gives back the reference the constructor took for each row.
    for (Row& row : rows)
        row.entry->releaseRef();
}

bool UMenuPopupWindow::draw(const Veltraxon::Rect& update)
{
    UScheme* scheme = UScheme::getDefault();
    UDrawPort port(this);
    const URect all(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight());
    port.setBrush(scheme->getBrush(UScheme::kMenuBack));
    port.fillRect(all);
    port.setPen(scheme->getPen(UScheme::kFrameBottom));
    port.drawRect(all);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        Row& row = rows[i];
        URect area = row.rect;
        // Rows outside the update area are skipped. The test works on a copy, so the row is still
        // drawn with its full rectangle.
        if (!area.bound(update)) continue;
        int32 flags = 0;
        if (static_cast<int32>(i) == hover) flags |= UScheme::kItemSelected;
        if (!row.entry->isEnabled()) flags |= UScheme::kItemDisabled | UScheme::kItemGrey;
        if (row.entry->isChecked()) flags |= UScheme::kItemChecked;
        scheme->drawMenuItem(lookOf(row.entry, row.title, row.keyText), &port, row.rect, flags);
        if (UDrawRecord::isOn() && !row.entry->isSeparator())
            UDrawRecord::note("item\t" + utf8Of(getTitle()) + "\t" + std::to_string(row.rect.left) + " " +
                              std::to_string(row.rect.top) + " " + std::to_string(row.rect.right) + " " +
                              std::to_string(row.rect.bottom) + "\t" +
                              (row.entry->isEnabled() ? "enabled" : "disabled") + "\t" + utf8Of(row.title));
        if (row.entry->getSubMenu())
        {
            // The arrow that tells a submenu, pointing to where it opens.
            const bool selected = (flags & UScheme::kItemSelected) && !(flags & UScheme::kItemDisabled);
            port.setPenColor(selected                       ? UColor::kWhite
                             : (flags & UScheme::kItemGrey) ? UColor::kGray50
                                                            : UColor::kBlack);
            // Four vertical strokes, each shorter than the one before, form the arrow. In a row
            // from 1 to 19 the middle is 10 and the strokes run 7 to 13, 8 to 12, 9 to 11 and 10
            // to 10.
            const int32 middle = (row.rect.top + row.rect.bottom) / 2;
            const int32 left = row.rect.right - kArrowColumn + 3;
            for (int32 i = 0; i < 4; ++i)
            {
                port.moveTo(Veltraxon::Point(left + i, middle - 3 + i));
                port.lineTo(Veltraxon::Point(left + i, middle + 3 - i));
            }
        }
    }
    return true;
}

// Takes window coordinates and answers -1 on the border or outside. Separators and disabled
// entries are found as well; callers that need a usable row ask isSelectable.
int32 UMenuPopupWindow::rowAt(int32 x, int32 y) const
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const URect& r = rows[i].rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int32>(i);
    }
    return -1;
}

bool UMenuPopupWindow::hasSubMenu(int32 row) const
{
    // isSelectable comes first because it also checks the range. A disabled entry therefore never
    // opens its submenu.
    return isSelectable(row) && rows[static_cast<size_t>(row)].entry->getSubMenu() != nullptr;
}

bool UMenuPopupWindow::isSelectable(int32 row) const
{
    // Makes -1 a valid question, so results of rowAt and the hover can be passed in unchecked.
    if (row < 0 || row >= static_cast<int32>(rows.size())) return false;
    const UMenuItem* entry = rows[static_cast<size_t>(row)].entry;
    return !entry->isSeparator() && entry->isEnabled();
}

void UMenuPopupWindow::redrawRow(int32 row)
{
    // A negative row stands for "no row" and repaints the whole window. The drawing is done at
    // once rather than left for a later expose event.
    if (row >= 0 && row < static_cast<int32>(rows.size()))
        invalidRect(rows[static_cast<size_t>(row)].rect);
    else if (row < 0)
        invalidate();
    updateNow(true);
}

void UMenuPopupWindow::refreshRow(UMenuItem* entry)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].entry == entry)
        {
            // The text is renewed but the layout is not: the row keeps its rectangle and the
            // window its size, even if the new text is wider. An entry without a row changes
            // nothing.
            fillRow(rows[i], entry);
            redrawRow(static_cast<int32>(i));
        }
}

void UMenuPopupWindow::setHover(int32 row)
{
    // A separator, a disabled entry or a place outside the rows clears the hover.
    if (!isSelectable(row)) row = -1;
    if (row == hover) return;
    const int32 before = hover;
    hover = row;
    // Going from row 2 to row 3 repaints 2, then 3. With no row lit before, only the new one is
    // painted; when row 2 goes dark with no successor, row 2 is painted and then, through -1, the
    // whole window.
    redrawRow(before < 0 ? row : before);
    if (before >= 0) redrawRow(row);
}

void UMenuPopupWindow::moveHover(int32 step)
{
    const int32 count = static_cast<int32>(rows.size());
    int32 row = hover;
    for (int32 tries = 0; tries < count; ++tries)
    {
        // With four rows, a step of 1 from row 3 gives (3 + 1 + 4) % 4 = 0, and a step of -1 from
        // row 0 gives 3. Without a hover the walk starts at the first row going down and at the
        // last going up. The limit on tries ends it when no row can be selected, and the hover
        // then stays as it is.
        row = row < 0 ? (step > 0 ? 0 : count - 1) : (row + step + count) % count;
        if (isSelectable(row))
        {
            setHover(row);
            return;
        }
    }
}

// Answers null when the menu closed without a choice. The entry comes without a reference of its
// own, and the one held by its row goes with this window.
UMenuItem* UMenuPopupWindow::run(UMenuItem* initial, int32 timeoutMilliseconds)
{
    bool backToParent = false;
    UPoint pointer;
    return runWithin(nullptr, initial, timeoutMilliseconds, backToParent, pointer);
}

UMenuItem* UMenuPopupWindow::runWithin(UMenuPopupWindow* parent, UMenuItem* initial,
                                       int32 timeoutMilliseconds, bool& backToParent, UPoint& pointer)
{
    // Tells the opener what a null result means: true lets the opener go on, with pointer saying
    // where to look for its next row; false closes the opener as well.
    backToParent = false;
    opener = parent;
    Platform::Display& display = UPlatformDisplay::get();
    show();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].entry == initial)
            hover = isSelectable(static_cast<int32>(i)) ? static_cast<int32>(i) : -1;
    invalidate();
    updateNow(true);
    display.grabInput(getPlatformWindow());
    if (shownHook) shownHook(*this);

    using Clock = std::chrono::steady_clock;
    // The end time counts only for a timeout of 0 or more; a negative one waits without limit.
    // With 0 the loop ends before it takes any event.
    const auto end =
        Clock::now() + std::chrono::milliseconds(timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds);
    constexpr uint32_t kAll = ~0u;
    UMenuItem* chosen = nullptr;
    // A release chooses after a press inside the menu, or after the pointer
    // moved (a press elsewhere dragged onto an entry); the release of the
    // click that opened the menu under the pointer does not.
    bool pressedInside = false;
    bool moved = false;
    bool done = false;
    const int32 width = getFrameRect().getWidth();
    const int32 height = getFrameRect().getHeight();
    // The submenu of the hovered row, run until it is chosen from or closed.
    const auto openSubMenu = [&]
    {
        // Needs a hover on a row with a submenu; the callers ask hasSubMenu first.
        const Row& row = rows[static_cast<size_t>(hover)];
        UMenu* sub = row.entry->getSubMenu();
        const UPoint at(getFrameRect().right, getFrameRect().top + row.rect.top);
        // Only a platform menu attached here is detached after the run; one the submenu already
        // had stays.
        const bool built = sub->getPlatformMenu() == nullptr;
        if (built) sub->attachPlatform();
        auto* nested = new UMenuPopupWindow(sub, at, this);
        nested->setShownHook(shownHook);
        bool back = false;
        UPoint where;
        // The submenu gets the full timeout anew, while this menu's own end time keeps running.
        UMenuItem* result = nested->runWithin(this, nullptr, timeoutMilliseconds, back, where);
        nested->releaseRef();
        if (built) sub->detachPlatform();
        if (!back)
        {
            // Chosen or simply closed, the submenu takes this menu with it; a null result then
            // passes up the chain as well.
            chosen = result;
            done = true;
            return;
        }
        // This menu holds the input again; the pointer may rest on another
        // entry, whose submenu opens in turn.
        display.grabInput(getPlatformWindow());
        // The place is in screen coordinates. After Escape or Left it is (-1, -1): with this
        // window at (100, 50) that becomes (-101, -51), which hits no row, so the entry that
        // opened the submenu stays lit.
        const int32 under = rowAt(where.x - getFrameRect().left, where.y - getFrameRect().top);
        if (under >= 0) setHover(under);
    };
    // The event loop's timers go on as in the main loop (meters, a busy bar,
    // the idle pass): the wait ends when the next one is due. Headless the
    // display alone decides, as it answers when nothing more can come.
    Platform::EventLoop* timers = UCarbonEventHandler::instance().getEventLoop();
    const bool onServer = display.getNativeWindow(getPlatformWindow()) != 0;
    while (!done)
    {
        // In microseconds; -1 waits without limit.
        int64_t wait = -1;
        if (timeoutMilliseconds >= 0)
        {
            wait = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
            if (wait <= 0) break;
        }
        // The division by 1000 brings the timer's due time to microseconds and rounds up: 1500
        // becomes 2, not 1, so the wait does not end just before the timer is due. Of the menu's
        // end and the next timer, the nearer one counts.
        if (timers && onServer)
            if (const int64_t due = timers->getTimeToNextTimer(); due >= 0)
                wait = wait < 0 ? (due + 999) / 1000 : std::min<int64_t>(wait, (due + 999) / 1000);
        Platform::DisplayEvent event;
        const Platform::WaitResult result = display.waitForEvent(kAll, wait, event, true);
        if (timers)
        {
            // Noted before the timers fire, so that only a grab lost during them closes the menu,
            // not one that was never obtained.
            const bool grabbing = display.getGrabbedWindow() == getPlatformWindow();
            timers->fireDueTimers();
            // A dialog a timer opened took the input (or another pop-up
            // took and left it): the menu goes, as the user could reach
            // neither otherwise.
            if (grabbing && display.getGrabbedWindow() != getPlatformWindow()) break;
        }
        // Often just a wait cut short for a timer; whether the menu's own time is up is decided at
        // the top of the loop.
        if (result == Platform::WaitResult::kTimeout) continue;
        if (result != Platform::WaitResult::kEvent) break;
        // takeOpenersInput rewrites the event when it answers true, so the code below can treat it
        // as this window's own.
        if (event.window != getPlatformWindow() && !takeOpenersInput(event))
        {
            // The other windows still draw; their input waits for the grab to go.
            if (event.kind == Platform::DisplayEventKind::kExpose ||
                event.kind == Platform::DisplayEventKind::kConfigure)
                UWindow::dispatchEvent(event);
            continue;
        }
        // Event positions are relative to this window; the screen position is needed to compare
        // with the opener's rows.
        const bool outside = event.x < 0 || event.y < 0 || event.x >= width || event.y >= height;
        const UPoint global(getFrameRect().left + event.x, getFrameRect().top + event.y);
        switch (event.kind)
        {
        case Platform::DisplayEventKind::kExpose:
            handleEvent(event);
            break;
        case Platform::DisplayEventKind::kMotion:
            moved = true;
            if (outside && parent)
            {
                // Back on another entry of the menu that opened this one.
                const URect& frame = parent->getFrameRect();
                const int32 under = parent->rowAt(global.x - frame.left, global.y - frame.top);
                // The row that opened this submenu does not count, or moving back across it would
                // close the submenu.
                if (under >= 0 && under != parent->getHover())
                {
                    backToParent = true;
                    pointer = global;
                    done = true;
                    break;
                }
            }
            // Outside the rows this clears the hover. A row with a submenu opens it on motion
            // alone, without a click.
            setHover(rowAt(event.x, event.y));
            if (hasSubMenu(hover)) openSubMenu();
            break;
        case Platform::DisplayEventKind::kButtonPress:
            if (outside)
            {
                if (parent)
                {
                    // The pointer has opened this submenu on its way to the
                    // entry: the click there keeps it; a click on another
                    // entry of the parent goes back to the parent.
                    const URect& frame = parent->getFrameRect();
                    const int32 under = parent->rowAt(global.x - frame.left, global.y - frame.top);
                    // This break leaves only the switch, so the submenu stays open and done stays
                    // false.
                    if (under >= 0 && under == parent->getHover()) break;
                    if (under >= 0)
                    {
                        backToParent = true;
                        pointer = global;
                    }
                }
                done = true; // a click outside closes the menu
                break;
            }
            pressedInside = true;
            setHover(rowAt(event.x, event.y));
            break;
        case Platform::DisplayEventKind::kButtonRelease:
        {
            const int32 row = rowAt(event.x, event.y);
            // A release on a separator, on a disabled entry or beside the rows leaves the menu
            // open.
            if ((pressedInside || moved) && isSelectable(row))
            {
                // Has to come before openSubMenu, which works on the hovered row.
                setHover(row);
                if (hasSubMenu(row))
                    openSubMenu();
                else
                {
                    chosen = rows[static_cast<size_t>(row)].entry;
                    done = true;
                }
            }
            break;
        }
        case Platform::DisplayEventKind::kKeyPress:
            // Escape closes one level at a time. Left does the same in a submenu but has no effect
            // in the first menu, which has no opener.
            if (event.keysym == kEscape || (event.keysym == kLeft && parent))
            {
                backToParent = parent != nullptr;
                pointer = UPoint(-1, -1);
                done = true;
            }
            else if (event.keysym == kUp)
                moveHover(-1);
            else if (event.keysym == kDown)
                moveHover(1);
            else if (event.keysym == kRight && hasSubMenu(hover))
                openSubMenu();
            else if ((event.keysym == kReturn || event.keysym == kEnter) && isSelectable(hover))
            {
                // An entry with a submenu is never the result itself; Return opens it, as a
                // release does.
                if (hasSubMenu(hover))
                    openSubMenu();
                else
                {
                    chosen = rows[static_cast<size_t>(hover)].entry;
                    done = true;
                }
            }
            break;
        case Platform::DisplayEventKind::kCloseRequest:
            // backToParent stays false, so the openers close too.
            done = true;
            break;
        default:
            break;
        }
    }
    display.releaseInput();
    hide();
    // The link holds only during the run; takeOpenersInput follows it.
    opener = nullptr;
    return chosen;
}

bool UMenuPopupWindow::takeOpenersInput(Platform::DisplayEvent& event) const
{
    const bool key = event.kind == Platform::DisplayEventKind::kKeyPress ||
                     event.kind == Platform::DisplayEventKind::kKeyRelease;
    // Other kinds, such as expose, are refused so that the loop hands them to the window they
    // belong to.
    if (!key && event.kind != Platform::DisplayEventKind::kMotion &&
        event.kind != Platform::DisplayEventKind::kButtonPress &&
        event.kind != Platform::DisplayEventKind::kButtonRelease)
        return false;
    // Input that came while this menu was shown but not yet holding the grab
    // went to the opener, whose loop waits for this one: dropped, the row
    // under the pointer would stay unlit until the pointer moved again, and
    // keys typed right after the opening (Down, Return) would be lost.
    for (const UMenuPopupWindow* up = opener; up; up = up->opener)
        if (event.window == up->getPlatformWindow())
        {
            if (!key)
            {
                // From the opener's coordinates to this window's: with the opener at 100 and this
                // window at 220, an x of 130 is 230 on the screen and becomes 10. Keys need no
                // such shift.
                event.x += up->getFrameRect().left - getFrameRect().left;
                event.y += up->getFrameRect().top - getFrameRect().top;
            }
            event.window = getPlatformWindow();
            return true;
        }
    return false;
}
