/*
 * Lets the user pick a value's number from a pop-up and shows the choice as text with an arrow
 * beside it. A click reaches onMouseDown(), which opens a string list, the menu of a menu value,
 * or a menu built from the value's texts, and writes the choice back as one edit. Keys and the
 * wheel change the number without a pop-up. The style bits select the look and behaviour
 * throughout, and ownLook holds running state such as the open menu. updateSizeRect() cuts the
 * arrow column off the content, so the arrow is drawn with the background and clicks on it arrive
 * through onFrameMouseDown().
 */
#include "gui/controls/uoptionmenu.h"

#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/upopupselector.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A default scheme has to exist before anything here is measured or drawn, as the pointer is used
// untested.
UScheme& optionScheme()
{
    return *UScheme::getDefault();
}

// The switches' state menus (modes 5 and 6) are the option menus' pop-up.
const bool switchMenuInstalled = []
{
    // Runs during static initialisation; the bool exists to give the call a place there.
    USwitchBase::setMenuPopup(&UOptionMenu::popupValueMenu);
    return true;
}();

// Shown by no operation; kept with the option menus' texts for translators.
const UTranslatedString kMoreText(u"More...");

// Keeps an object referenced for a scope (the control and its window while
// a menu is up: a choice may close the window).
class KeepAlive
{
public:
    // Null is allowed, so a control without a window needs no test of its own.
    explicit KeepAlive(CmObject* object) : object(object)
    {
        if (object) object->retain();
    }
    ~KeepAlive()
    {
        if (object) object->releaseRef();
    }
    // A copy would release the same reference twice.
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    CmObject* object;
};

bool isSeparatorText(const Veltraxon::String& text)
{
    // notify() uses this to recognise entries that the wheel should step over.
    return text == UMenuItem::kSeparatorText;
}

} // namespace

UOptionMenu::UOptionMenu(const URect& rect, UValue* value, int32 style, const char16* title, int32 limit)
    : UTextDisplay(rect, style, value, title, limit)
{
    init();
}

UOptionMenu::UOptionMenu(const URect& rect, int32 style, UMenu* menu, const char16* title, int32 limit,
                         bool ownsMenu)
    : UTextDisplay(rect, style, nullptr, title, limit)
{
    // The menu value is handed one reference. With ownsMenu it is the caller's own; otherwise one
    // is added here so that the caller keeps his.
    if (menu && !ownsMenu) menu->retain();
    auto* value = new UMenuValue(menu, false);
    if (style & kMenuFlag) value->getMenu()->setFlag(kOptionMenuItemFlag, true);
    setValue(value);
    value->releaseRef();
    init();
    URect size;
    updateSizeRect(size);
}

// init() does not run for a copy; of this class's own fields, the pop-up rectangle is taken over
// here.
UOptionMenu::UOptionMenu(const UOptionMenu& other) : UTextDisplay(other), popupRect(other.popupRect) {}

void UOptionMenu::init()
{
    alignment = 1;
    // A menu with a title takes the focus unless the style forbids it. kClickFocuses then lets a
    // click on the frame set the focus and the space key open the menu. The fit to the title
    // happens only in this case.
    if (!getTitle().isEmpty() && !(style & kNoFocus))
    {
        setWantsFocus(true);
        ownLook |= kClickFocuses;
        if (!(style & kNoSizeToFit)) sizeToFit(0, 0);
    }
    URect size;
    updateSizeRect(size);
}

// ------------------------------------------------------------------ values

UMenuValue* UOptionMenu::getMenuValue() const
{
    // Null means that the value is a plain number and the entries have to be made from its texts.
    // For a proxy this answers the target, while getValue() stays the proxy; callers take the menu
    // from the first and send edits to the second.
    UValue* value = getValue();
    if (!value) return nullptr;
    if (value->isA("UMenuValue")) return static_cast<UMenuValue*>(value);
    if (value->isA("UValueProxy"))
        if (UValue* target = static_cast<UValueProxy*>(value)->getTarget();
            target && target->isA("UMenuValue"))
            return static_cast<UMenuValue*>(target);
    return nullptr;
}

UMenu* UOptionMenu::getMenu()
{
    UMenuValue* value = getMenuValue();
    return value ? value->getMenu() : nullptr;
}

void UOptionMenu::setMenu(UMenu* menu)
{
    // Adds the reference that goes with the menu into the new value, so the caller's own is
    // untouched.
    if (menu) menu->retain();
    auto* value = new UMenuValue(menu, false);
    if (UValue* old = getValue())
    {
        // Tag and number are copied while the old value is still bound, before setValue() replaces
        // it. The control thus keeps its number under the new menu.
        value->setTag(old->getTag());
        value->setValue(old->getValue());
    }
    setValue(value);
    value->releaseRef();
    invalidate();
}

UMenu* UOptionMenu::buildMenu(UValue* value, CmObject* target, bool menuFlag, bool noMarks)
{
    // The caller owns the menu and releases it. Without a value it is empty.
    auto* menu = new UMenu(nullptr, UMenuItem::kFixedMnemonic);
    if (menuFlag) menu->setFlag(kOptionMenuItemFlag, true);
    if (!value) return menu;
    // Notifications are off while the texts are made, and afterwards go back to what they were, so
    // a value that was already silent stays silent.
    const bool notified = value->isNotifyEnabled();
    value->enableNotify(false);
    Veltraxon::String text;
    for (int32 number = value->getMin(); number <= value->getMax(); ++number)
    {
        value->valueToString(number, text);
        UCommandMenuItem* item = menu->addCommandItem(text.text16() ? text.text16() : u"", number, target);
        if (item && !noMarks && number == value->getValue()) item->setChecked(true);
    }
    value->enableNotify(notified);
    return menu;
}

int32 UOptionMenu::popupValueMenu(const Point& where, UValue* value, bool menuFlag, bool noMarks)
{
    // Answers -1 when there is no value or nothing was chosen, else the index of the entry chosen.
    if (!value) return -1;
    // The edit below can set off code that lets go of the value, which is still used after it.
    KeepAlive holdValue(value);
    const UPoint at(where.x, where.y);
    if (value->isA("UMenuValue"))
    {
        auto* menuValue = static_cast<UMenuValue*>(value);
        // prepareMenu() comes first so that the range and the marked item are taken from the menu
        // as it will be shown.
        menuValue->prepareMenu();
        menuValue->updateRange();
        UMenu* menu = menuValue->getMenu();
        int32 chosen = -1;
        if (menu)
        {
            UCommandMenuItem* marked = noMarks ? nullptr : menuValue->itemOfValue(menuValue->getValue());
            if (marked) marked->setChecked(true);
            int32 tag = 0;
            chosen = menu->popup(at, -1, &tag, marked ? marked->getTag() : UMenu::kNoInitialTag);
            // Only the pop-up shows the mark.
            if (marked && menuValue->getMenu() == menu) marked->setChecked(false);
            menuValue->menuClosed();
            if (chosen >= 0)
            {
                value->beginEdit();
                // A value that works with tags gets the chosen item's tag, another one its index.
                value->editValue(menuValue->usesTags() ? tag : chosen);
                value->endEdit();
            }
        }
        // The end hooks empty a menu filled for the pop-up; once more is harmless.
        menuValue->menuClosed();
        return chosen;
    }
    UMenu* menu = buildMenu(value, nullptr, menuFlag, noMarks);
    const int32 chosen = menu->popup(at, -1, nullptr, noMarks ? UMenu::kNoInitialTag : value->getValue());
    menu->releaseRef();
    if (chosen >= 0)
    {
        value->beginEdit();
        value->editValue(value->getMin() + chosen);
        value->endEdit();
    }
    return chosen;
}

// Sets a number for the keys. It is first brought into the value's range, and one equal to the
// present number makes no edit and answers false. The value must not be null; onKeyDown() tests
// that before calling.
bool UOptionMenu::choose(int32 number)
{
    UValue* value = getValue();
    number = value->bound(number);
    if (number == value->getValue()) return false;
    value->editValue(number);
    return true;
}

// ------------------------------------------------------------------- mouse

bool UOptionMenu::onMouseDown(const Point&)
{
    UValue* value = getValue();
    // Without a usable value the click is spent.
    if (!value || !value->isEnabled()) return true;
    // The pop-up returns after the user has chosen, and that choice may remove the control. These
    // references keep `this`, its window and the value usable to the end of the method.
    KeepAlive holdSelf(this);
    KeepAlive holdWindow(getWindow());
    KeepAlive holdValue(value);

    // The lower left corner of the content in global coordinates, where the pop-up opens.
    Point corner(0, getHeight());
    localToGlobal(corner);
    // Set before the redraw, since drawArrow() and the button frame choose their look by it.
    ownLook |= kMenuOpen;
    if (!(style & kNoArrow) && !((style & kButtonFrame) && !(style & kFlat)))
    {
        if (isDeferredDrawing())
            invalidateFrame();
        else
            redraw();
    }

    // Three ways follow: a list if the style asks for it, the menu of a menu value, or a menu made
    // for this one click from the value's texts.
    UMenuValue* menuValue = getMenuValue();
    if (style & kListPresentation)
        popupList(corner);
    else if (menuValue)
    {
        menuValue->prepareMenu();
        menuValue->updateRange();
        if (UMenu* menu = menuValue->getMenu())
        {
            if (style & kUpdateEnabled) menu->updateEnabled();
            // A pull-down menu offers commands rather than a state, so nothing is marked and no
            // item is placed under the mouse at first.
            UCommandMenuItem* marked =
                (style & kPullDown) ? nullptr : menuValue->itemOfValue(menuValue->getValue());
            if (marked) marked->setChecked(true);
            int32 tag = 0;
            const int32 chosen = menu->popup(UPoint(corner.x, corner.y), -1, &tag,
                                             marked ? marked->getTag() : UMenu::kNoInitialTag);
            // The menu value may have changed its menu during the pop-up; `marked` is touched only
            // if it still belongs to the current one.
            if (marked && menuValue->getMenu() == menu) marked->setChecked(false);
            if (chosen >= 0)
            {
                value->beginEdit();
                value->editValue(menuValue->usesTags() ? tag : chosen);
                value->endEdit();
            }
        }
        // Comes after the edit, so the chosen entry's menu is still in place while the value
        // changes.
        menuValue->menuClosed();
    }
    else
    {
        const bool pullDown = (style & kPullDown) != 0;
        // Keeps the value's owner alive as well, while the texts are made and the menu is up.
        KeepAlive holdFormatter(value->getOwner());
        auto* menu = new UMenu(nullptr, UMenuItem::kFixedMnemonic);
        if (style & kMenuFlag) menu->setFlag(kOptionMenuItemFlag, true);
        const int32 current = value->getValue();
        int32 initialTag = UMenu::kNoInitialTag;
        Veltraxon::String text;
        const bool notified = value->isNotifyEnabled();
        value->enableNotify(false);
        for (int32 number = value->getMin(); number <= value->getMax(); ++number)
        {
            value->valueToString(number, text);
            UCommandMenuItem* item =
                menu->addCommandItem(text.text16() ? text.text16() : u"", pullDown ? 0 : number + 1, nullptr);
            if (item && !pullDown && number == current)
            {
                item->setChecked(true);
                initialTag = number + 1;
            }
        }
        value->enableNotify(notified);
        int32 tag = 0;
        const int32 chosen = menu->popup(UPoint(corner.x, corner.y), -1, &tag, initialTag);
        menu->releaseRef();
        if (chosen >= 0)
        {
            // The tag names the number: the chosen index skips entries the
            // menu shows as separators. Pull-down entries carry no tag.
            const int32 number = pullDown ? value->getMin() + chosen : tag - 1;
            // Choosing the present number again makes no edit, except in a pull-down menu, where
            // each choice counts as a command.
            if (pullDown || number != value->getValue())
            {
                value->beginEdit();
                value->editValue(number);
                value->endEdit();
            }
        }
    }

    ownLook &= ~kMenuOpen;
    if (!(style & kFlat) || (flags & kHighlight)) invalidateFrame();
    return true;
}

// Offers the entries in a string list and edits the value with the row picked. The caller must
// have a value and keep it alive. popupRect moves the list relative to `corner` and, where it is
// not empty, gives its size.
bool UOptionMenu::popupList(const Point& corner)
{
    UValue* value = getValue();
    UMenuValue* menuValue = getMenuValue();
    Point at(corner.x + popupRect.left, corner.y + popupRect.top);
    if (menuValue)
    {
        Veltraxon::IMenuPopupSelector* own = nullptr;
        // A menu value that brings its own selector handles the pop-up and the choice itself. The
        // interface pointer is released after use, and no list is built.
        if (menuValue->queryInterface(Veltraxon::IMenuPopupSelector::iid, reinterpret_cast<void**>(&own)) ==
                Veltraxon::kResultOk &&
            own)
        {
            own->popup(UPoint(at.x, at.y));
            own->release();
            return true;
        }
    }
    int32 width = popupRect.getWidth();
    // The width comes from popupRect, else from the field width, else from the frame: with an
    // empty popupRect and a fieldWidth of 80, it is 80 plus the scheme's metric.
    if (width < 1) width = fieldWidth >= 1 ? fieldWidth : frame.getWidth();
    width += optionScheme().getMetric(6);
    const int32 height = popupRect.getHeight() >= 1 ? popupRect.getHeight() : 100;
    auto* list = new UStringList(URect(0, 0, width, height), kListStyle);
    int32 selected = -1;
    std::vector<int32> tags;
    if (menuValue)
    {
        menuValue->prepareMenu();
        if (menuValue->getMenu())
            for (int32 i = 0; i < menuValue->countLeaves(); ++i)
                if (UCommandMenuItem* item = menuValue->leafAt(i))
                {
                    list->addString(item->getTitle().text16() ? item->getTitle().text16() : u"");
                    // Holds for each row the number it stands for: the item's tag, or its index
                    // among the leaves.
                    tags.push_back(menuValue->usesTags() ? item->getTag() : i);
                    if (tags.back() == value->getValue()) selected = i;
                }
    }
    else
    {
        Veltraxon::String text;
        for (int32 number = value->getMin(); number <= value->getMax(); ++number)
        {
            value->valueToString(number, text);
            list->addString(text.text16() ? text.text16() : u"");
        }
        // Rows of a plain value count from its minimum: with a minimum of 5, the number 7 is row
        // 2, and picking row 2 gives 7 again.
        selected = value->getValue() - value->getMin();
    }
    if (selected >= 0) list->selectRow(selected);
    UMatrixPopupSelector selector(list);
    int32 column = -1, row = -1;
    const bool picked = selector.popup(at, column, row);
    if (picked && row >= 0)
    {
        const int32 number =
            menuValue ? (row < int32(tags.size()) ? tags[size_t(row)] : -1) : value->getMin() + row;
        // A row without an entry in `tags` makes no edit, so the -1 above never reaches the value.
        if (!menuValue || row < int32(tags.size()))
        {
            value->beginEdit();
            value->editValue(number);
            value->endEdit();
        }
    }
    if (menuValue) menuValue->menuClosed();
    list->releaseRef();
    return picked;
}

bool UOptionMenu::onFrameMouseDown(const Point& where)
{
    // A flat menu's content fills the whole frame, so it leaves frame clicks alone.
    if (style & kFlat) return false;
    UValue* value = getValue();
    if (value && value->isEnabled() && (ownLook & kClickFocuses)) UController::instance().setFocusView(this);
    // Goes from frame to content coordinates, as onMouseDown() is given them elsewhere.
    Point local(where.x - contentRect.left, where.y - contentRect.top);
    onMouseDown(local);
    return true;
}

bool UOptionMenu::onMouseEnter(const Point& where)
{
    // Flat menus show arrow and frame only while highlighted, so entering and leaving switch the
    // flag that draw() tests.
    if (style & kFlat) setHighlight(true);
    return UTextDisplay::onMouseEnter(where);
}

bool UOptionMenu::onMouseLeave(const Point&)
{
    if (style & kFlat) setHighlight(false);
    return true;
}

// -------------------------------------------------------------------- keys

bool UOptionMenu::onKeyDown(const UKeyCode& key)
{
    UValue* value = getValue();
    // A pull-down menu has no present number to step from, and keys with modifiers are left to
    // others.
    if ((style & kPullDown) || !value || !value->isEnabled() || key.modifiers != 0) return false;
    switch (key.virtualKey)
    {
    case UKeyCode::kSpace:
        if (!(ownLook & kClickFocuses)) return false;
        onMouseDown(Point(0, 0));
        return true;
    case 9: // end
        choose(value->getMax());
        return true;
    case 10: // home
        choose(value->getMin());
        return true;
    case 12: // up
    case 15: // page up
    case 37: // keypad minus
        // Up means a smaller number, as the menus list the numbers in rising order. At the minimum
        // choose() finds no change, yet the key counts as handled.
        choose(std::max(value->getValue() - 1, value->getMin()));
        return true;
    case 14: // down
    case 16: // page down
    case 35: // keypad plus
        choose(std::min(value->getValue() + 1, value->getMax()));
        return true;
    default:
        return false;
    }
}

bool UOptionMenu::notify(FMessage& message)
{
    if (!message.isMessage("Wheel")) return UTextDisplay::notify(message);
    UValue* value = getValue();
    // Such wheel messages are spent without effect; they do not go on to the base class.
    if (message.getInt("Axis") == 2 || !value || !value->isEnabled() || (style & kPullDown)) return true;
    KeepAlive holdSelf(this);
    KeepAlive holdWindow(getWindow());
    const int32 distance = static_cast<int32>(message.getInt("Distance"));
    // For other kinds the sign is turned round: a distance of 1 becomes -1 and steps towards the
    // smaller number, which is higher up in the menu.
    const int32 direction = value->getKind() == 4 ? distance : -distance;
    auto step = [&]
    {
        if (direction >= 0)
            value->increment();
        else
            value->decrement();
    };
    const int32 before = value->getValue();
    step();
    Veltraxon::String text;
    value->toString(text);
    // Steps once more if the first step landed on a separator. The comparison with `before`
    // prevents this when the value could not move at all.
    if (value->getValue() != before && isSeparatorText(text)) step();
    return true;
}

// -------------------------------------------------------------- text, font

void UOptionMenu::getText(Veltraxon::String& out)
{
    // A pull-down menu shows a fixed heading, not the entry last chosen: the title of its menu, or
    // the control's own without a menu.
    if (style & kPullDown)
    {
        UMenu* menu = getMenu();
        if (menu)
            out = menu->getTitle();
        else
            out = getTitle();
        return;
    }
    UTextDisplay::getText(out);
}

UFont& UOptionMenu::getTextFont()
{
    if (!(style & kFlat) || ((flags & kHighlight) && !(style & kButtonFrame)))
        return UTextDisplay::getTextFont();
    // One font shared by all flat menus and set up again on each call. The reference is good until
    // the next call for such a menu, so take a copy to keep it longer.
    static UFont flat;
    flat = (ownLook & 0x2) ? textFont : optionScheme().getFont(1);
    UValue* value = getValue();
    flat.setColor(optionScheme().getColor(value && value->isEnabled() ? 20 : 21));
    flat.setMode(0);
    return flat;
}

// ----------------------------------------------------------------- geometry

int32 UOptionMenu::arrowWidth() const
{
    // updateSizeRect() takes this width off the content and drawBackground() draws the arrow in
    // it, so both have to use the same figure. The small look wins over the framed one.
    if (style & kNoArrow) return 0;
    if (style & kSmall) return 7;
    return (style & kFramed) ? 15 : 12;
}

URect& UOptionMenu::updateSizeRect(URect& out)
{
    // These styles reserve no arrow column; a flat menu makes room for its arrow while drawing.
    if (style & (kFlat | kInvisible))
    {
        contentRect = URect(0, 0, frame.getWidth(), frame.getHeight());
        out = contentRect;
        return out;
    }
    UTextDisplay::updateSizeRect(out);
    // The maximum keeps the width from going negative: a content from 4 to 8 with an arrow of 15
    // ends at 4, not at -7.
    contentRect.right = std::max(contentRect.left, contentRect.right - arrowWidth());
    out = contentRect;
    return out;
}

// Widens or narrows the frame so that the title has room beside the content; the height stays. It
// does nothing without a title or for a pull-down menu.
void UOptionMenu::sizeToFit(int32, int32)
{
    if (getTitle().isEmpty() || (style & kPullDown)) return;
    URect size;
    updateSizeRect(size);
    UFont font(optionScheme().getFont((style & kSmall) ? 2 : 1));
    const int32 titleWidth = font.getStringWidth(getTitle().text16());
    int32 extra = 18;
    if (style & kSmall)
        extra = (style & kFramed) ? 14 : 13;
    else if (style & kFramed)
        extra = 21 + 2 * optionScheme().getMetric(5);
    // A content of 40, a title of 30 and the plain extra of 18 give 88.
    const int32 wanted = contentRect.getWidth() + titleWidth + extra;
    if (wanted == frame.getWidth()) return;
    Rect r = frame;
    r.right = r.left + wanted;
    // Inside a parent the change goes through it; a view that stands alone sets its frame
    // directly.
    if (parent)
        parent->setChildFrame(this, r, true);
    else
        setFrameRect(r, false);
}

bool UOptionMenu::onSize(const Rect& oldContent)
{
    UTextDisplay::onSize(oldContent);
    URect size;
    // Refreshes contentRect for the new size. The whole frame is then invalidated, since arrow and
    // outline lie outside the content.
    updateSizeRect(size);
    invalidateFrame();
    return true;
}

// ------------------------------------------------------------------ drawing

bool UOptionMenu::redrawRect(const Rect& r)
{
    if (style & kInvisible) return false;
    return UTextDisplay::redrawRect(r);
}

bool UOptionMenu::draw(const Rect& update)
{
    if (style & (kInvisible | kDrawsNothing)) return true;
    UValue* value = getValue();
    // At its minimum the control is to look empty: the field is filled over here, and
    // drawBackground() leaves out frame, arrow and title by the same test.
    if ((style & kHideAtMinimum) && value && value->getValue() == value->getMin())
    {
        if (!(style & kButtonFrame))
        {
            UDrawPort port(this);
            applyFillBrush(port);
            port.fillRect(URect(0, 0, getWidth(), getHeight()));
        }
        return true;
    }
    if (!(style & kFlat)) return UTextDisplay::draw(update);
    UDrawPort port(this);
    URect text(3, 0, getWidth(), getHeight());
    // Without an enabled value a flat menu stays plain text even under the mouse.
    const bool lit = (flags & kHighlight) && value && value->isEnabled();
    if (lit)
    {
        if (style & kButtonFrame)
            optionScheme().drawButtonFrame(&port, URect(0, 0, getWidth(), getHeight()), isMenuOpen());
        else
            optionScheme().drawElement(&port, URect(0, 0, getWidth(), getHeight()), 7, nullptr);
        const int32 column = (style & kSmall) ? 8 : 13;
        drawArrow(port, URect(getWidth() - column, 0, getWidth(), getHeight()));
        // Keeps the text clear of the arrow: in a view 60 wide with a column of 13 it runs from 3
        // to 47.
        text.right -= column;
    }
    drawText(port, text);
    return true;
}

bool UOptionMenu::drawBackground(const Rect&)
{
    if (style & (kInvisible | kDrawsNothing | kFlat)) return true;
    UValue* value = getValue();
    const bool atMinimum = (style & kHideAtMinimum) && value && value->getValue() == value->getMin();
    if (atMinimum) return true;
    UDrawPort port(this);
    port.prepare();
    const int32 column = arrowWidth();
    // A framed button gets its arrow even if the style reserves no column; 12 is then used as its
    // width below.
    const bool drawsArrow = column > 0 || ((style & kButtonFrame) && (style & kFramed));
    // Adds the arrow column back to the content, so that the outline encloses both.
    URect whole(contentRect.left, contentRect.top, contentRect.right + column, contentRect.bottom);
    if (style & kFramed)
    {
        const int32 m = optionScheme().getMetric(5);
        URect outline(whole.left - m, whole.top - m, whole.right + m, whole.bottom + m);
        if (style & kButtonFrame)
            optionScheme().drawButtonFrame(&port, outline, isMenuOpen());
        else
            optionScheme().drawElement(&port, outline, value && value->isEnabled() ? 7 : 8, nullptr);
    }
    if (drawsArrow)
    {
        const int32 width = column > 0 ? column : 12;
        drawArrow(port,
                  URect(contentRect.right, contentRect.top, contentRect.right + width, contentRect.bottom));
    }
    if (!getTitle().isEmpty()) drawTitle(port, whole);
    return true;
}

void UOptionMenu::drawArrow(UDrawPort& port, const URect& column)
{
    optionScheme().drawElement(&port, column, isMenuOpen() ? 10 : 9, nullptr);
    UValue* value = getValue();
    // In the LED look the arrow lies on the column's button face, not on the
    // LED field the text's colour is chosen for: it takes the LED gadgets'
    // colour the skin names, else the titles' colour on that face.
    UColor gadget;
    if (value && value->isEnabled() && (style & kSmall))
        port.setPen(UPen(
            optionScheme().findColor("datafieldledgadget", gadget) ? gadget : optionScheme().getColor(20)));
    else if (value && value->isEnabled())
        port.setPen(UPen(getTextFont().getColor()));
    else
        port.setPen(UPen(optionScheme().getColor(21)));
    // For a column from 0 to 15 and a height of 20, cx is 7 and cy is 9; the lines run from 4 to
    // 10, 5 to 9 and 6 to 8.
    const int32 cx = (column.left + column.right) / 2;
    const int32 cy = (column.top + column.bottom) / 2 - 1;
    // Three lines, 6, 4 and 2 pixels wide: a small downward triangle.
    for (int32 i = 0; i < 3; ++i)
    {
        const int32 half = 3 - i;
        port.moveTo(Point(cx - half, cy + i));
        port.lineTo(Point(cx + half, cy + i));
    }
}

// Draws the ring when the focus arrives; taking it away is the work of onFocusOut().
void UOptionMenu::drawFocus(bool focused)
{
    if (!focused || !(style & kFramed)) return;
    UDrawPort port(this);
    port.prepare();
    URect ring(-1, -1, frame.getWidth() + 1, frame.getHeight() + 1);
    // The ring is measured from the frame and then shifted by the content's origin: with the
    // content starting at 30, its left edge goes from -1 to -31.
    ring.offset(-contentRect.left, -contentRect.top);
    optionScheme().drawElement(&port, ring, UScheme::kElementFrameRect, nullptr);
}

void UOptionMenu::onFocusOut()
{
    // The ring lies outside the view: erase it through the window.
    if (UWindow* window = getWindow())
    {
        Point origin(0, 0);
        frameToWindow(origin);
        // The margin of 10 is well beyond the ring's own one pixel outside the frame.
        window->invalidRect(Rect(origin.x - 10, origin.y - 10, origin.x + frame.getWidth() + 10,
                                 origin.y + frame.getHeight() + 10));
    }
}
