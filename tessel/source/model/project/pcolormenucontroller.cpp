/*
 * Turns a palette into a menu and menu choices into actions. The tag of an entry carries the
 * choice: getMenuValue builds the entries, notify decodes the tag, and applyColor or selectColors
 * performs the matching action and then sets the current colour. The controller is a dependent of
 * its palette, so a palette change arrives in update and refills the same menu. Menu and current
 * colour are made on first request, and copies of the controller share them.
 */
#include "model/project/pcolormenucontroller.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/ucolorvalue.h"
#include "gui/values/umenuvalue.h"
#include "model/project/pcolorcontroller.h"
#include "model/project/peventcolorsetupcontroller.h"

#include <cstring>

namespace
{

const char16* colorMenuTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

} // namespace

PColorMenuController::PColorMenuController(UColorSet* palette) : palette(palette)
{
    if (!palette) return;
    palette->retain();
    palette->addDependent(this);
}

PColorMenuController::PColorMenuController(const PColorMenuController& other)
    : FController(other), currentColor(other.currentColor), palette(other.palette), menuValue(other.menuValue)
{
    if (currentColor) currentColor->retain();
    if (palette)
    {
        palette->retain();
        // Being registered is separate from holding a reference: without this line the copy would
        // keep the palette but never hear of its changes.
        palette->addDependent(this);
    }
    if (menuValue) menuValue->retain();
}

PColorMenuController::~PColorMenuController()
{
    if (currentColor)
    {
        // The value may be shared with a copy, yet it points back at one controller only. Just
        // that controller clears the link, so destroying a copy leaves the original's value
        // connected.
        if (currentColor->getController() == this) currentColor->setController(nullptr, 0, false);
        currentColor->releaseRef();
    }
    if (menuValue)
    {
        // The entries point at this controller without holding it; a copy
        // that shares the menu keeps the entries but they tell no one.
        if (UMenu* menu = menuValue->getMenu())
            for (int32 i = 0; i < menu->getItemCount(); ++i)
                if (UCommandMenuItem* item = menu->getItem(i); item && item->getTarget() == this)
                    item->setTarget(nullptr);
        if (menuValue->getController() == this) menuValue->setController(nullptr, 0, false);
        menuValue->releaseRef();
    }
    if (palette)
    {
        // The registration ends before the reference is given up, since the release may destroy
        // the palette, and a surviving palette must not notify a dead controller.
        palette->removeDependent(this);
        palette->releaseRef();
    }
}

UColor PColorMenuController::getDefaultColor()
{
    UColor back;
    if (UScheme* scheme = UScheme::getDefault()) scheme->getColor("eventBack", back);
    return back;
}

void PColorMenuController::setColorSet(UColorSet* newPalette)
{
    if (newPalette == palette) return;
    if (newPalette)
    {
        // The new palette is held and registered before the old one is let go. The early return
        // above keeps a repeated request from rebuilding the menu for nothing.
        newPalette->retain();
        newPalette->addDependent(this);
    }
    if (palette)
    {
        palette->removeDependent(this);
        palette->releaseRef();
    }
    palette = newPalette;
    rebuildMenu();
}

UMenuValue* PColorMenuController::getMenuValue()
{
    if (menuValue) return menuValue;
    auto* menu = new UMenu;
    buildMenu(*menu);
    menuValue = new UMenuValue(menu, true);
    menuValue->setController(this, 0, false);
    return menuValue;
}

UColorValue* PColorMenuController::getCurrentColorValue()
{
    if (currentColor) return currentColor;
    currentColor = new UColorValue;
    currentColor->setController(this, 0, false);
    currentColor->setColor(getDefaultColor());
    return currentColor;
}

UValue* PColorMenuController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "colorMenu") == 0) return getMenuValue();
    if (std::strcmp(name, "currentcolor") == 0) return getCurrentColorValue();
    return nullptr;
}

void PColorMenuController::buildMenu(UMenu& menu)
{
    menu.insertCommandItem(-1, colorMenuTranslated(u"Default Color"), kDefaultColorTag, this);
    // Both separators carry tag 0, which matches none of the tags notify handles.
    menu.insertCommandItem(-1, u"~-~", 0, this);
    const int32 count = palette ? palette->countColors() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        auto* swatch = new UBitmap(UPoint(kSwatchSize, kSwatchSize));
        swatch->fill(palette->getColor(i));
        // The tag encodes the palette index: with 16 colours the entries run from 2090 to 2105,
        // and colour 3 gets 2093. The colour tags come last in the numbering so that a palette of
        // any length cannot run into the two fixed ones.
        menu.insertCommandItem(-1, palette->getColorName(i).text16(), kFirstColorTag + i, this, swatch);
        swatch->releaseRef();
    }
    menu.insertCommandItem(-1, u"~-~", 0, this);
    menu.insertCommandItem(-1, colorMenuTranslated(u"Select Colors..."), kSelectColorsTag, this);
}

void PColorMenuController::rebuildMenu()
{
    // Before the first getMenuValue there is nothing to refill; that call will build the menu from
    // whatever palette is set by then.
    if (!menuValue || !menuValue->getMenu()) return;
    UMenu* menu = menuValue->getMenu();
    // The UMenu object is emptied and refilled, not replaced, so the menu value keeps the same
    // menu throughout.
    menu->removeAll();
    buildMenu(*menu);
    menuValue->menuChanged();
    menuValue->changed(UValue::kChanged);
}

void PColorMenuController::update(CmObject* sender, int32 message)
{
    // Every message from the palette leads to a rebuild, whatever its code; other senders go to
    // the base class.
    if (sender && sender == palette)
    {
        rebuildMenu();
        return;
    }
    FController::update(sender, message);
}

void PColorMenuController::setCurrentColor(int32 index)
{
    UColorValue* value = getCurrentColorValue();
    if (palette && index >= 0 && index < palette->countColors())
        value->setColor(palette->getColor(index));
    else
        value->setColor(getDefaultColor());
}

int32 PColorMenuController::getCurrentIndex()
{
    UColor color;
    if (!palette || !getCurrentColorValue()->getColor(color)) return -1;
    // The index is not stored but looked up from the colour each time. Once the palette entry has
    // been recoloured, the old colour may no longer be found and the answer is then -1.
    return palette->findColor(color);
}

int32 PColorMenuController::perform(GAction* action)
{
    return GCommandManager::instance().interpret(action);
}

bool PColorMenuController::runSetupDialog(int32 index)
{
    auto* setup = new PEventColorSetupController(PColorController::instance().getStandardColors(), palette);
    setup->setInitialSelection(index);
    const bool confirmed = setup->runModal(0, nullptr) == Veltraxon::kResultOk;
    setup->releaseRef();
    return confirmed;
}

void PColorMenuController::applyColor(int32 index)
{
    auto* action = new GAction(kActionCategory, "Apply");
    // Index -1 travels in the action as the default colour, and the same -1 makes setCurrentColor
    // below fall back to the scheme's colour.
    action->setObject("ColorSet", palette, false);
    action->setInt("ColorIndex", index);
    perform(action);
    action->releaseRef();
    setCurrentColor(index);
}

void PColorMenuController::selectColors(int32 index)
{
    if (!palette) return;
    // Taken before the dialog, because the lookup goes by colour and the dialog may change it. If
    // entry 3 is current and gets recoloured, index 3 is still known afterwards and
    // setCurrentColor picks up its new colour.
    const int32 remembered = getCurrentIndex();
    // The palette stays while the dialog runs, whatever its window does.
    UColorSet* edited = palette;
    edited->retain();
    if (runSetupDialog(index))
    {
        // Sent only after a confirmed dialog, and with the palette that was edited, even if
        // setColorSet has switched the controller to another one meanwhile.
        auto* action = new GAction(kActionCategory, "Setup Changed");
        action->setObject("ColorSet", edited, false);
        perform(action);
        action->releaseRef();
    }
    edited->releaseRef();
    setCurrentColor(remembered);
}

bool PColorMenuController::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        int64 tag = 0;
        if (message.getInt("Tag", tag) != Veltraxon::kResultOk) return FController::notify(message);
        const int32 count = palette ? palette->countColors() : 0;
        if (tag == kDefaultColorTag)
        {
            applyColor(-1);
            return true;
        }
        // The range is checked in 64 bits before the tag is narrowed. With 16 colours 2105 gives
        // index 15, while 2106 falls through to the base class.
        if (tag >= kFirstColorTag && tag < int64(kFirstColorTag) + count)
        {
            applyColor(int32(tag - kFirstColorTag));
            return true;
        }
        if (tag == kSelectColorsTag)
        {
            // Stays -1 when the message brings no index, as the dialog then gets no palette entry
            // to select.
            int64 index = -1;
            message.getInt("Index", index);
            selectColors(int32(index));
            return true;
        }
        return FController::notify(message);
    }
    if (message.isMessage("ColorCell Selected"))
    {
        int64 doubleClick = 0;
        message.getInt("Dbl Click", doubleClick);
        if (doubleClick)
        {
            // A double click is turned into the menu's own "Select Colors..." choice, with the
            // current index added, so both ways into the dialog share one path.
            FMessage open("MenuSelect");
            open.setInt("Tag", kSelectColorsTag);
            open.setInt("Index", getCurrentIndex());
            return notify(open);
        }
        if (!palette) return true;
        UPoint where(0, 0);
        // Without a usable point the popup position starts from 0, 0, and the small offset below
        // still applies.
        if (CmObject* point = message.getObject("where"); point && point->isA("UPoint"))
            where = *static_cast<UPoint*>(point);
        where.x += 1;
        where.y += 4;
        int32 index = getCurrentIndex() + 1;
        if (UColorSetView::popupColor(palette, index, where, getDefaultColor(), kPopupCellWidth,
                                      kPopupCellHeight))
            setCurrentColor(index);
        return true;
    }
    return FController::notify(message);
}
