/*
 * Shows the menus of a `UMenuBar` as a row of buttons inside a view. `setMenuBar` takes a
 * reference to the bar and rebuilds the row; the buttons only point at its menus, so they have to
 * go before that reference does. A press runs `openMenu`, which notes the open menu in the view
 * while the popup is up. The other buttons read that note: entering one posts it a "popup"
 * message, which it keeps posting to itself until the first menu has closed.
 */
#include "gui/menus/ucustommenubar.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/umenubarview.h"
#include "gui/views/uwindow.h"

#include <string>

namespace
{

constexpr const char8* kPopupMessage = "popup";
constexpr int32 kButtonStyle = 0x501;

// The skin's bitmap for a menu's button, when the skin has one.
UBitmap* buttonBitmapFor(const Veltraxon::String& title)
{
    // The title may be a translation, so its key is looked up first; a title without a key is used
    // as it stands.
    const char16* key = UTranslator::global()->findKey(title.text16());
    Veltraxon::String untranslated;
    untranslated.assign(key ? key : title.text16());
    std::string name = "bmMenuBar";
    name += untranslated.text8() ? untranslated.text8() : "";
    name += "Button";
    UBitmap* bitmap = UBitmap::getBitmap(name.c_str());
    return bitmap && bitmap->isValid() ? bitmap : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// UCustomMenuBar

UCustomMenuBar::UCustomMenuBar(const Veltraxon::Rect& frame, UMenuBar* bar, UBitmap* bitmap, int32 options)
    : UView(frame), buttonBitmap(bitmap)
{
    if (buttonBitmap) buttonBitmap->retain();
    if (options & kTitledBitmaps) barFlags |= kBitmapButtons;
    // Comes last because it builds the buttons, which depend on the bitmap and the flags set
    // above.
    setMenuBar(bar ? bar : UController::instance().getMenuBar());
}

UCustomMenuBar::UCustomMenuBar(const UCustomMenuBar& other)
    : UView(other), buttonBitmap(other.buttonBitmap), font(other.font), barFlags(other.barFlags)
{
    if (buttonBitmap) buttonBitmap->retain();
    // Builds new buttons for the copy. The font flag came along in `barFlags`, so they take the
    // copied font.
    setMenuBar(other.menuBar);
}

UCustomMenuBar::~UCustomMenuBar()
{
    // The buttons point at the bar's menus: they go first.
    removeAllViews();
    if (buttonBitmap) buttonBitmap->releaseRef();
    if (menuBar) menuBar->releaseRef();
}

void UCustomMenuBar::setMenuBar(UMenuBar* bar)
{
    if (bar == menuBar) return;
    // The new bar is retained before the old one is released, and the old one is released only
    // after its buttons are gone.
    if (bar) bar->retain();
    // The buttons hold the old bar's menus without references.
    removeAllViews();
    if (menuBar) menuBar->releaseRef();
    menuBar = bar;
    if (!menuBar) return;
    menuBar->setStateBit(UMenuBar::kNoPlatform, true);
    buildButtons();
}

void UCustomMenuBar::buildButtons()
{
    // Starts with no width and moves right by the width of each finished button: after widths of
    // 40 and 55 the third button begins at 95.
    URect place(0, 0, 0, getHeight());
    for (int32 i = 0; i < menuBar->countMenus(); ++i)
    {
        UMenu* menu = menuBar->getMenuAt(i);
        const Veltraxon::String title = UMenuBarView::titleOf(menu);
        UMenuBarButton* button = nullptr;
        if (barFlags & kBitmapButtons)
            if (UBitmap* bitmap = buttonBitmapFor(title))
            {
                // A picture button is as large as its picture, at its place.
                button = new UMenuBarButton(place, bitmap, menu, nullptr);
                // The button has taken its size from the picture; only its position comes from
                // `place`.
                const URect& sized = button->getFrameRect();
                button->setFrameRect(Veltraxon::Rect(place.left, place.top, place.left + sized.getWidth(),
                                                     place.top + sized.getHeight()),
                                     false);
            }
        if (!button)
        {
            button = new UMenuBarButton(place, buttonBitmap, menu, title.text16());
            // A switch made without room takes the scheme's button size at
            // (0, 0): the bar's place and height are its.
            button->setFrameRect(place, false);
            // The font has to be set before `sizeToFit`, which measures the title with it.
            if (barFlags & kFontSet) button->setTextFont(font);
            button->setAttachment(kAttachLeft);
            button->sizeToFit(0, 0);
        }
        addView(button);
        button->setToolTip(title.text16());
        place.offset(button->getFrameRect().getWidth(), 0);
    }
    sizeToFit(0, 0);
}

void UCustomMenuBar::setFont(const UFont& newFont)
{
    font = newFont;
    // Lets `buildButtons` give the font to buttons made later; the loop below serves those already
    // there.
    barFlags |= kFontSet;
    for (int32 i = 0; i < countSubViews(); ++i)
        if (UView* child = getSubView(i); child->isA("UTextSwitch"))
            static_cast<UTextSwitch*>(child)->setTextFont(font);
}

void UCustomMenuBar::setWindowMenuBar(bool on)
{
    barFlags = on ? (barFlags | kWindowMenuBar) : (barFlags & ~kWindowMenuBar);
    // Outside a window only the flag is kept, and `attached` passes the bar on later.
    if (UWindow* window = getWindow()) window->setMenuBar(on ? menuBar : nullptr);
}

bool UCustomMenuBar::removed(UView* parent)
{
    // The window is told before the base class runs, while the view can still reach it through its
    // parent.
    if (barFlags & kWindowMenuBar)
        if (UWindow* window = getWindow()) window->setMenuBar(nullptr);
    return UView::removed(parent);
}

bool UCustomMenuBar::attached(UView* parent)
{
    if (barFlags & kWindowMenuBar)
        if (UWindow* window = getWindow()) window->setMenuBar(menuBar);
    return UView::attached(parent);
}

// ---------------------------------------------------------------------------
// UMenuBarButton

UMenuBarButton::UMenuBarButton(const Veltraxon::Rect& frame, UBitmap* bitmap, UMenu* buttonMenu,
                               const char16* title)
    : UTextSwitch(frame, bitmap, title, kButtonStyle), menu(buttonMenu)
{
    setTextFlags(1);
}

UCustomMenuBar* UMenuBarButton::bar() const
{
    // Looked up afresh at each call, so a button taken out of its bar gets null.
    UView* above = getParent();
    return above && above->isA("UCustomMenuBar") ? static_cast<UCustomMenuBar*>(above) : nullptr;
}

void UMenuBarButton::openMenu()
{
    UCustomMenuBar* owner = bar();
    if (!menu) return;
    // The popup can run other code that removes this button, so it holds itself until the end.
    retain();
    setPressed(true);
    redrawWhole();
    if (owner) owner->openMenu = menu;
    menu->updateEnabled();
    UController::instance().setInactive(false);
    // The lowest pixel row of the button: with a height of 20 the menu opens at y 19, turned into
    // global coordinates.
    Veltraxon::Point corner(0, getHeight() - 1);
    localToGlobal(corner);
    UMenuItem* chosen = nullptr;
    int32 tag = 0;
    menu->popup(UPoint(corner), -1, &tag, UMenu::kNoInitialTag, &chosen);
    if (chosen) chosen->retain();
    // The bar may have changed or gone during the popup. `owner` is only compared here and is
    // written to only if it is still the button's parent.
    if (owner && bar() == owner) owner->openMenu = nullptr;
    setPressed(false);
    redrawWhole();
    if (chosen)
    {
        // The choice is carried out last, when the button is released and the bar no longer counts
        // as having an open menu, so the command may open menus or rebuild the bar.
        chosen->select();
        chosen->releaseRef();
    }
    releaseRef();
}

bool UMenuBarButton::notify(FMessage& message)
{
    if (!message.isMessage(kPopupMessage)) return UTextSwitch::notify(message);
    UCustomMenuBar* owner = bar();
    if (owner && owner->getOpenMenu())
    {
        // Another menu is open: its tracking ends first.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(this, new FMessage(kPopupMessage), false);
    }
    else
        openMenu();
    return true;
}

bool UMenuBarButton::onMouseDown(const Veltraxon::Point& where)
{
    UTextSwitch::onMouseDown(where);
    openMenu();
    return true;
}

bool UMenuBarButton::onMouseEnter(const Veltraxon::Point& where)
{
    UCustomMenuBar* owner = bar();
    // Does nothing unless a menu is already open, and the button of that very menu does not reopen
    // it.
    if (owner && owner->getOpenMenu() && owner->getOpenMenu() != menu)
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(this, new FMessage(kPopupMessage), false);
    setCursor(static_cast<UCursor*>(nullptr));
    return UTextSwitch::onMouseEnter(where);
}

void UMenuBarButton::sizeToFit(int32, int32)
{
    // Picture buttons are made without a title and so keep the width of their picture. Both
    // margins are ignored; the padding is fixed.
    if (title.isEmpty()) return;
    setWidthByAttachment(textFont.getStringWidth(title.text16()) + UCustomMenuBar::kButtonPadding);
}
