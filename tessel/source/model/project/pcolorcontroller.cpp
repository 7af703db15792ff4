/*
 * Hands out colour palettes kept in three places: the defaults pool, a project root's attributes
 * and the controller itself. A project request looks in the root first and on a miss stores a copy
 * of the pool's palette there; the pool in turn is filled from the built-in table. Start-up fills
 * the pool and registers the function through which track colouring reaches the menu's current
 * colour. Palettes come back without a reference for the caller, except from makeDefaultPalette.
 */
#include "model/project/pcolorcontroller.h"

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/values/ucolorvalue.h"
#include "model/project/pcolormenucontroller.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackeventcolorcontroller.h"

#include <string>

namespace
{

PColorController* gColorController = nullptr;

constexpr uint32 kPaletteDefaults[PColorController::kDefaultColorCount] = {
    0xE76B4A, 0xEF9452, 0xF7B55A, 0xFFF76B, 0xADD66B, 0x84C66B, 0x4AAD6B, 0x4AB5AD,
    0x4AB5E7, 0x5A84BD, 0x6363A5, 0x634A8C, 0x8C528C, 0xAD5A94, 0xE76B94, 0xE76B73,
};

// Five families of six shades: yellow, green, red, magenta, blue.
constexpr uint32 kPaletteStandard[PColorController::kStandardColorCount] = {
    0x5A5A00, 0x8C8C00, 0xBEBE00, 0xFFFF00, 0xFFFF64, 0xFFFFC8, // yellow
    0x005A00, 0x008C00, 0x00BE00, 0x00FF00, 0x64FF64, 0xC8FFC8, // green
    0x5A0000, 0x8C0000, 0xBE0000, 0xFF0000, 0xFF6464, 0xFFC8C8, // red
    0x5A005A, 0x8C008C, 0xBE00BE, 0xFF00FF, 0xFF64FF, 0xFFC8FF, // magenta
    0x00005A, 0x00008C, 0x0000BE, 0x0000FF, 0x6464FF, 0xC8C8FF, // blue
};

const char16* paletteTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// The translated "Color %d" with the number in place of its only "%d"; a
// translation without one keeps the source's form.
std::u16string paletteColorName(int32 number)
{
    // The number is spliced in by hand, so a translation is never run as a format string. In
    // "Color %d" the mark is found at 6, and number 12 gives "Color " + "12" + the empty rest
    // after the mark.
    std::u16string format = paletteTranslated(u"Color %d");
    size_t at = format.find(u"%d");
    if (at == std::u16string::npos)
    {
        format = u"Color %d";
        at = format.find(u"%d");
    }
    const std::string digits = std::to_string(number);
    return format.substr(0, at) + std::u16string(digits.begin(), digits.end()) + format.substr(at + 2);
}

// The pool's keys are 8-bit, while the palette names are 16-bit constants. A conversion that
// yields no text gives an empty key instead of a null pointer.
std::string paletteKey(const char16* name)
{
    Veltraxon::String text(name);
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

bool startColorController()
{
    PColorController::startUp();
    return true;
}

void stopColorController()
{
    PColorController::shutDown();
}

FInitializer gColorControllerRecord(startColorController, "PColorController");
FTerminator gColorControllerEnd(stopColorController, "PColorController");

} // namespace

PColorController::PColorController(const PColorController& other)
    : CmObject(other), menuController(other.menuController), standardColors(other.standardColors)
{
    // The initialiser list copied bare pointers; each needs a reference of its own here because
    // the destructor of either object releases both.
    if (menuController) menuController->retain();
    if (standardColors) standardColors->retain();
}

PColorController::~PColorController()
{
    if (menuController) menuController->releaseRef();
    if (standardColors) standardColors->releaseRef();
}

PColorController& PColorController::instance()
{
    if (!gColorController) gColorController = new PColorController;
    return *gColorController;
}

namespace
{
// The colour menu's current colour, which "Use Last Applied Color" gives a
// new track; the one menu controller is made for the project when needed.
UValue* colorControllerCurrentColor(MRoot* root)
{
    PColorController& colours = PColorController::instance();
    // Called for its side effect: getColorMenu makes the menu controller on this root's event
    // palette. Once a controller exists the root plays no part, and the current colour is the same
    // one for every project. If no palette could be had, the controller stays null and so does the
    // answer.
    if (!colours.getMenuController()) colours.getColorMenu(root);
    PColorMenuController* menu = colours.getMenuController();
    return menu ? menu->getCurrentColorValue() : nullptr;
}
} // namespace

void PColorController::startUp()
{
    instance();
    // The results are not needed; asking is what puts a missing palette into the pool.
    for (const char16* name : {kEventColors, kScoreColors, kSymbolColors})
        getDefaultPalette(name);
    MTrackEventColorController::setCurrentColorFinder(&colorControllerCurrentColor);
}

void PColorController::shutDown()
{
    // The finder must go before the instance. It calls instance(), so a track asking for its
    // colour after the release would make a second controller that nobody shuts down.
    MTrackEventColorController::setCurrentColorFinder(nullptr);
    if (!gColorController) return;
    gColorController->releaseRef();
    gColorController = nullptr;
}

uint32 PColorController::defaultColor(int32 index)
{
    // Index 15 is the last valid one; -1 and 16 both give 0, which a caller cannot tell from
    // black.
    return index >= 0 && index < kDefaultColorCount ? kPaletteDefaults[index] : 0;
}

UColorSet* PColorController::makeDefaultPalette(const char16* name)
{
    auto* palette = new UColorSet(paletteTranslated(name));
    palette->holdNotifications(true);
    for (int32 i = 0; i < kDefaultColorCount; ++i)
        palette->insertColor(paletteColorName(i + 1).c_str(), UColor(kPaletteDefaults[i]), -1);
    palette->setFixedSize(true);
    palette->holdNotifications(false);
    return palette;
}

UColorSet* PColorController::getDefaultPalette(const char16* name)
{
    FDefaultPool* pool = FDefaultPool::instance();
    const std::string key = paletteKey(name);
    if (!pool) return nullptr;
    // A palette already in the pool wins over the built-in table, so changed defaults are not
    // reset at the next start-up.
    if (CmObject* kept = pool->getObject(kPoolGroup, key.c_str(), "UColorSet"))
        return static_cast<UColorSet*>(kept);
    UColorSet* palette = makeDefaultPalette(name);
    // A closed pool takes nothing: the palette is still ours.
    if (!pool->setObject(kPoolGroup, key.c_str(), palette))
    {
        // Only a refused palette is released here. After a successful store the reference from new
        // belongs to the pool, and releasing it as well would leave the pool with a dead object.
        palette->releaseRef();
        return nullptr;
    }
    return static_cast<UColorSet*>(pool->getObject(kPoolGroup, key.c_str(), "UColorSet"));
}

UColorSet* PColorController::getProjectPalette(MRoot* document, uint32 key, const char16* defaultName)
{
    // An existing project palette is returned untouched, so later changes to the defaults reach
    // only projects that have not asked for theirs yet.
    if (CmObject* kept = document->getObject(key, "UColorSet")) return static_cast<UColorSet*>(kept);
    UColorSet* defaults = getDefaultPalette(defaultName);
    if (!defaults) return nullptr;
    // A copy: the project's edits must not reach the defaults or any other
    // project.
    auto* copy = new UColorSet(*defaults);
    if (!document->setObject(key, copy, 1))
    {
        // As with the pool, the root takes over the reference when it accepts the copy, and the
        // copy is ours to release when it does not.
        copy->releaseRef();
        return nullptr;
    }
    return copy;
}

UColorSet* PColorController::getEventColors(MRoot* document)
{
    if (!document) return getDefaultPalette(kEventColors);
    return getProjectPalette(document, kEventColorsId, kEventColors);
}

UColorSet* PColorController::getScoreColors(MRoot* document)
{
    return document ? getProjectPalette(document, kScoreColorsId, kScoreColors) : nullptr;
}

UColorSet* PColorController::getSymbolColors()
{
    return getDefaultPalette(kSymbolColors);
}

UColorSet* PColorController::getStandardColors()
{
    if (standardColors) return standardColors;
    standardColors = new UColorSet(paletteTranslated(kStandardColors));
    standardColors->holdNotifications(true);
    for (uint32 rgb : kPaletteStandard)
        standardColors->insertColor(u"", UColor(rgb), -1);
    standardColors->setFixedSize(true);
    standardColors->holdNotifications(false);
    return standardColors;
}

UMenuValue* PColorController::getColorMenu(MRoot* document)
{
    UColorSet* palette = getEventColors(document);
    if (!palette) return nullptr;
    // One controller serves all projects. A later call for another project points it at that
    // project's palette, so menu values handed out earlier change their entries too.
    if (!menuController)
        menuController = new PColorMenuController(palette);
    else
        menuController->setColorSet(palette);
    return menuController->getMenuValue();
}

void PColorController::forgetRoot(MRoot* root)
{
    if (!root) return;
    // Reads the attribute directly, because getEventColors would create a palette for a project
    // that is going away. If the menu still shows this project's palette it moves to the default
    // one, which also drops the controller's reference before the attribute is removed.
    if (menuController && menuController->getColorSet() == root->getObject(kEventColorsId, "UColorSet"))
        menuController->setColorSet(getDefaultPalette(kEventColors));
    root->IDList::removeAttribute(kEventColorsId);
    root->IDList::removeAttribute(kScoreColorsId);
}
