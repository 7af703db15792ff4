/*
 * Keeps named lists of float colours, stores and restores them as attribute lists, and hands them
 * to the application scheme and to registered dependents. A successful skin load leads through
 * skinLoaded to selectTheme, which saves the outgoing theme and loads the incoming one, and then
 * to applyTheme, which makes the colours visible. Presets take a shorter path: they are restored
 * into a theme, which is applied if it is current. The manager holds one reference to each theme
 * and each theme one to each item, so the pointers handed out by the find methods are borrowed.
 */
#include "gui/colorsets/ucolortheme.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/colorsets/ucolorthemeeditor.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/skin/fskinmanager.h"
#include "gui/skin/uiwizard.h"
#include "gui/windows/udesktop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CM_IMPLEMENT_CLASS(UColorThemeItem, CmObject, 1);
CM_IMPLEMENT_CLASS(UColorTheme, CmObject, 1);

// ----- UColorThemeItem -----

UColorThemeItem::UColorThemeItem(const char8* itemId) : id(itemId ? itemId : "") {}

// Truncates, so 0.5 gives 127 and 0.999 gives 254. The range checks must come before the mask,
// which would otherwise wrap: 1.1 would become 280 and then 24.
uint8 UColorThemeItem::toByte(float channel)
{
    if (channel < 0.0f) return 0;
    if (channel > 1.0f) return 255;
    return uint8(int32(channel * 255.0f) & 0xFF);
}

UColor UColorThemeItem::getColor() const
{
    return UColor(uint16(toByte(red) << 8), uint16(toByte(green) << 8), uint16(toByte(blue) << 8));
}

void UColorThemeItem::setColor(const UColor& color)
{
    // Just the high byte of each component counts: 0x80FF is read as 128 and stored as 128 / 255,
    // about 0.502. Dividing by 255 makes 0xFF exactly 1.0.
    red = float(color.getRed() >> 8) / 255.0f;
    green = float(color.getGreen() >> 8) / 255.0f;
    blue = float(color.getBlue() >> 8) / 255.0f;
}

void UColorThemeItem::setChannels(float r, float g, float b)
{
    // Values are kept as given, even outside 0 to 1; the clamping happens in toByte when a colour
    // is read.
    red = r;
    green = g;
    blue = b;
}

bool UColorThemeItem::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("red", red);
    attributes.setFloat("green", green);
    attributes.setFloat("blue", blue);
    return true;
}

bool UColorThemeItem::restoreAttributes(FAttributes& attributes)
{
    attributes.getFloat("red", red);
    attributes.getFloat("green", green);
    attributes.getFloat("blue", blue);
    return true;
}

// ----- UColorTheme -----

UColorTheme::UColorTheme(const char16* themeName) : name(themeName ? themeName : u"")
{
    name.toWideString();
}

UColorTheme::UColorTheme(const UColorTheme& other) : CmObject(other), USchemeTheme(), name(other.name)
{
    // Items are copied one by one, so that changing or removing an item in one theme leaves the
    // other alone.
    for (UColorThemeItem* item : other.items)
        items.push_back(new UColorThemeItem(*item));
}

UColorTheme::~UColorTheme()
{
    for (UColorThemeItem* item : items)
        item->release();
}

// A null id finds and creates nothing, even with `create`. The list holds pointers, so appending
// an item leaves pointers to earlier items valid.
UColorThemeItem* UColorTheme::findItem(const char8* id, bool create)
{
    if (!id) return nullptr;
    for (UColorThemeItem* item : items)
        if (item->getId() == id) return item;
    if (!create) return nullptr;
    items.push_back(new UColorThemeItem(id));
    return items.back();
}

bool UColorTheme::removeItem(UColorThemeItem* item)
{
    // Matches the object itself, not its id. After true the caller must not use the pointer again
    // unless it holds its own reference.
    auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) return false;
    items.erase(found);
    item->release();
    return true;
}

bool UColorTheme::getItemColor(const char8* id, UColor& out) const
{
    // The cast is needed because findItem is not const; with `create` false it changes nothing.
    UColorThemeItem* item = const_cast<UColorTheme*>(this)->findItem(id, false);
    if (!item) return false;
    out = item->getColor();
    return true;
}

UColor UColorTheme::getColor(const char8* id) const
{
    // Black is set beforehand because getItemColor leaves its output untouched when the item is
    // missing.
    UColor color(UColor::kBlack);
    getItemColor(id, color);
    return color;
}

const char8* UColorTheme::getThemeColorId(int32 index) const
{
    // The index is not checked here or in getThemeColor: it must lie between 0 and
    // countThemeColors() - 1.
    return items[size_t(index)]->getId().text8();
}

UColor UColorTheme::getThemeColor(int32 index) const
{
    return items[size_t(index)]->getColor();
}

bool UColorTheme::storeAttributes(FAttributes& attributes)
{
    for (UColorThemeItem* item : items)
    {
        // Items share the same keys, so each needs a list of its own. No release follows: the
        // reference is left with `attributes`.
        auto* list = new FAttributes;
        list->setStringObject("id", item->getId());
        item->storeAttributes(*list);
        attributes.queueObject("Items", list);
    }
    return true;
}

bool UColorTheme::restoreAttributes(FAttributes& attributes)
{
    // Rewound before reading to start at the first list, and again afterwards so that the same
    // attributes can be read once more, as when a preset is recalled repeatedly.
    attributes.rewindList("Items");
    while (FAttributes* list = attributes.nextObject("Items"))
    {
        Veltraxon::String id;
        // An unknown id appends an item. If two lists carry the same id, both go to one item and
        // the later values overwrite the earlier.
        if (const char8* text = list->getStringPtr("id"); text && *text)
            if (UColorThemeItem* item = findItem(text, true)) item->restoreAttributes(*list);
        // Every list fetched is released, including those skipped for lack of an id.
        list->release();
    }
    attributes.rewindList("Items");
    return true;
}

// ----- UColorThemeManager -----

namespace
{

constexpr const char16* kColorThemeDefaultName = u"UColorTheme";

bool colorThemeNameEquals(const Veltraxon::String& name, const char16* text)
{
    return name == (text ? text : u"");
}

// "UColorTheme\<name>" as the settings group.
Veltraxon::String colorThemeGroup(const UColorTheme& theme)
{
    // A theme named Dark gives "UColorTheme\Dark". The conversion to multibyte is there because
    // callers pass the group on through text8().
    Veltraxon::String group(u"UColorTheme\\");
    group.append(theme.getName());
    group.toMultiByte();
    return group;
}

} // namespace

UColorThemeManager& UColorThemeManager::instance()
{
    // Lives to the end of the program: themed bitmaps and saved settings may
    // still reach it while statics go.
    static UColorThemeManager* manager = new UColorThemeManager;
    return *manager;
}

UColorThemeManager::~UColorThemeManager()
{
    resetForTesting();
}

void UColorThemeManager::resetForTesting()
{
    for (UColorTheme* theme : themes)
        theme->release();
    themes.clear();
    // Points into `themes` without a reference of its own, so it has to be cleared along with
    // them. Dependents are merely forgotten, not told.
    currentTheme = nullptr;
    dependents.clear();
}

tresult UColorThemeManager::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a counted reference. The cast matters because the class has two
        // bases and the interface pointer must address the IPresetStorage part.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

UColorTheme* UColorThemeManager::findTheme(const char16* name, bool create)
{
    for (UColorTheme* theme : themes)
        if (colorThemeNameEquals(theme->getName(), name)) return theme;
    if (!create) return nullptr;
    // A new theme starts without items; reading its saved state is left to loadTheme.
    themes.push_back(new UColorTheme(name));
    return themes.back();
}

UColorTheme* UColorThemeManager::getCurrentTheme()
{
    if (!currentTheme) currentTheme = findTheme(kColorThemeDefaultName, true);
    return currentTheme;
}

void UColorThemeManager::removeTheme(UColorTheme* theme)
{
    auto found = std::find(themes.begin(), themes.end(), theme);
    if (found == themes.end()) return;
    themes.erase(found);
    // Cleared before the release so that no dangling current theme remains; the next
    // getCurrentTheme falls back to the default theme.
    if (currentTheme == theme) currentTheme = nullptr;
    theme->release();
}

void UColorThemeManager::selectTheme(const char16* name)
{
    // The outgoing theme is saved before the switch, while currentTheme still names it. The member
    // is tested directly, so a first selection does not create a default theme just to save it.
    if (currentTheme) saveTheme(currentTheme);
    // The editor shows the current theme only.
    UDesktop::closeWindowsOfKind("UColorThemePanel");
    currentTheme = findTheme(name && *name ? name : kColorThemeDefaultName, true);
    loadTheme(currentTheme);
}

void UColorThemeManager::skinLoaded()
{
    Veltraxon::String skinName;
    // Without a description the name stays empty, and selectTheme then takes the default theme.
    if (UIDescription* description = UIWizard::instance()->getDescription())
        description->getInfo("Skin-Name", skinName);
    skinName.toWideString();
    selectTheme(skinName.text16());
    // Must follow selectTheme, since null stands for the theme that is current at this moment.
    applyTheme(nullptr, nullptr);
}

void UColorThemeManager::loadTheme(UColorTheme* theme)
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!theme || !pool) return;
    const Veltraxon::String group = colorThemeGroup(*theme);
    FDefaults* defaults = pool->getDefaults(group.text8(), 0, false);
    // With no stored settings the theme keeps the items it has.
    if (!defaults) return;
    CmObject* state = defaults->getObject("State", "FAttributes");
    if (state) theme->restoreAttributes(*static_cast<FAttributes*>(state));
}

void UColorThemeManager::saveTheme(UColorTheme* theme)
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!theme || !pool) return;
    auto* state = new FAttributes;
    theme->storeAttributes(*state);
    const Veltraxon::String group = colorThemeGroup(*theme);
    // On success the pool keeps the reference to the state; only a refused one is released here.
    if (!pool->setObject(group.text8(), "State", state)) state->release();
}

void UColorThemeManager::saveCurrentTheme()
{
    UColorThemeManager& manager = instance();
    manager.saveTheme(manager.getCurrentTheme());
}

void UColorThemeManager::applyTheme(UColorTheme* theme, UColorThemeItem* item)
{
    if (!theme) theme = getCurrentTheme();
    UWaitCursor wait;
    // The scheme goes first, so that a dependent reading it from themeChanged finds the new
    // colours. It takes the whole theme even when just one item changed.
    if (UScheme* scheme = UScheme::getApplicationScheme()) scheme->applyColorTheme(*theme);
    // A dependent may unregister while it is told: each one still registered
    // when its turn comes hears it once.
    const std::vector<DependentEntry> list = dependents;
    for (const DependentEntry& entry : list)
    {
        auto still = std::find_if(dependents.begin(), dependents.end(),
                                  [&](const DependentEntry& e) { return e.dependent == entry.dependent; });
        if (still != dependents.end()) entry.dependent->themeChanged(theme, item);
    }
}

void UColorThemeManager::addDependent(IColorThemeDependent* dependent, int16 key)
{
    if (!dependent) return;
    // Finds the first larger key, which keeps the list sorted and equal keys in order of
    // registration: adding key 0 to 0, 0, 5 puts it third.
    auto after = std::find_if(dependents.begin(), dependents.end(),
                              [key](const DependentEntry& entry) { return entry.key > key; });
    dependents.insert(after, DependentEntry{dependent, key});
}

void UColorThemeManager::removeDependent(IColorThemeDependent* dependent)
{
    // Drops the first matching entry only. The list holds plain pointers, so a dependent has to be
    // removed before it is destroyed.
    auto found =
        std::find_if(dependents.begin(), dependents.end(),
                     [dependent](const DependentEntry& entry) { return entry.dependent == dependent; });
    if (found != dependents.end()) dependents.erase(found);
}

FPresetList* UColorThemeManager::getPresetList(UColorTheme* theme)
{
    if (!theme) theme = getCurrentTheme();
    Veltraxon::String listName(theme->getName());
    listName.toWideString();
    // A theme named Dark uses the list "DarkColorTheme", so each theme name has its own presets.
    listName.append(u"ColorTheme");
    return FPresetPool::instance().getList(listName, false);
}

UMenu* UColorThemeManager::buildMenu()
{
    UTranslator* translator = UTranslator::global();
    auto* menu = new UMenu(translator->translate(u"Color Theme"));
    menu->addCommandItem(translator->translate(u"Edit Theme..."), kEditThemeTag, this);
    // With no presets the menu holds just the edit command.
    if (FPresetList* list = getPresetList(nullptr); list && list->count() > 0)
        UPresetListValue::createMenu(list, -1, this, menu, true);
    return menu;
}

bool UColorThemeManager::notify(FMessage& message)
{
    if (!message.isMessage("MenuSelect")) return false;
    int64 tag = 0;
    if (message.getInt("Tag", tag) != Veltraxon::kResultOk) return false;
    // Preset entries arrive by the same message, so the edit tag is tested before the tag is taken
    // for a preset.
    if (tag == kEditThemeTag)
    {
        openEditor();
        return true;
    }
    int32 index = int32(tag);
    FPresetList* list = getPresetList(nullptr);
    // A tag that matches no preset still counts as handled: it changes nothing and answers true.
    if (!list || !UPresetListValue::resolveIndex(index, list)) return true;
    if (CmObject* data = list->getObject(index)) applyPresetObject(getCurrentTheme(), data);
    return true;
}

void UColorThemeManager::openEditor()
{
    UColorThemePanel::openEditor();
}

CmObject* UColorThemeManager::createPresetObject(CmObject* context)
{
    // The class check must precede the cast below. The result has the same layout as the saved
    // state, and its reference goes to the caller.
    if (!context || !context->isA("UColorTheme")) return nullptr;
    auto* list = new FAttributes;
    static_cast<UColorTheme*>(context)->storeAttributes(*list);
    return list;
}

bool UColorThemeManager::applyPresetObject(CmObject* context, CmObject* presetObject)
{
    // Unsuitable arguments change nothing, yet the answer is still true.
    if (!context || !context->isA("UColorTheme") || !presetObject || !presetObject->isA("FAttributes"))
        return true;
    auto* theme = static_cast<UColorTheme*>(context);
    // Merges: items the preset does not name keep their colours. A theme that is not current is
    // changed without being applied.
    theme->restoreAttributes(*static_cast<FAttributes*>(presetObject));
    if (theme == getCurrentTheme()) applyTheme(theme, nullptr);
    return true;
}

namespace
{

// The loader that was installed before this one; null means there was none.
FSkinManager::SkinLoader colorThemeNextLoader = nullptr;

// After every skin load the skin's theme becomes current and is applied, so
// that the scheme and the themed bitmaps show it from the start.
bool colorThemeLoadSkin(const FPath* path, bool showErrors)
{
    bool loaded = false;
    if (colorThemeNextLoader)
        loaded = colorThemeNextLoader(path, showErrors);
    else
    {
        // The manager's own loading runs while no loader is installed.
        FSkinManager::setSkinLoader(nullptr);
        // Were this function still installed, loadSkin would call it again without end.
        loaded = FSkinManager::loadSkin(path, showErrors);
        FSkinManager::setSkinLoader(&colorThemeLoadSkin);
    }
    // After a failed load the current theme stays as it was.
    if (loaded) UColorThemeManager::instance().skinLoaded();
    return loaded;
}

void installColorThemes()
{
    // Called for its effect: the manager exists before the saver and the loader can need it.
    UColorThemeManager::instance();
    FDefaultPool::addAutoSaver(&UColorThemeManager::saveCurrentTheme);
    colorThemeNextLoader = FSkinManager::setSkinLoader(&colorThemeLoadSkin);
}

FPreInitializer gColorThemeRecord(&installColorThemes, "UColorThemeManager", 0);

} // namespace
