#pragma once
// Colour themes: a theme is a named list of items, each an identifier with a
// colour in float channels. The application scheme takes the items named
// "scheme." + one of its colour names; themed bitmaps tint a grey picture
// with the item they name. Every skin has a theme named after the skin.
//
// One manager for the program holds the themes and the current one, keeps
// the current theme in the default settings ("UColorTheme\<name>", key
// "State"), tells its dependents (in key order) when a theme changes, and
// offers the current theme's presets and a menu.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/ucolor.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/schemes/uscheme.h"

#include <vector>

class FMessage;
class FPresetList;
class UMenu;

class UColorThemeItem : public CmObject
{
    CM_DECLARE_CLASS(UColorThemeItem, CmObject)

    explicit UColorThemeItem(const char8* id = nullptr);
    UColorThemeItem(const UColorThemeItem& other) = default;

    const Veltraxon::String& getId() const { return id; }
    void setId(const char8* newId) { id.assign(newId ? newId : ""); }
    // 0 below 0.0, 255 above 1.0, else trunc(c * 255), in the high byte.
    UColor getColor() const;
    // byte / 255 per component.
    void setColor(const UColor& color);
    void setChannels(float r, float g, float b);
    float getRed() const { return red; }
    float getGreen() const { return green; }
    float getBlue() const { return blue; }

    // The item component rule on one channel.
    static uint8 toByte(float channel);

    // "red", "green", "blue" as floating-point values.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    Veltraxon::String id;
    float red = 0.0f, green = 0.0f, blue = 0.0f;
};

class UColorTheme : public CmObject, public USchemeTheme
{
    CM_DECLARE_CLASS(UColorTheme, CmObject)

    explicit UColorTheme(const char16* name = nullptr);
    UColorTheme(const UColorTheme& other);
    UColorTheme& operator=(const UColorTheme&) = delete;
    ~UColorTheme() override;

    const Veltraxon::String& getName() const { return name; }
    // The first item of exactly that id; appended (colour 0, 0, 0) when
    // missing and `create`, else null.
    UColorThemeItem* findItem(const char8* id, bool create);
    // False, nothing created, without such an item.
    bool getItemColor(const char8* id, UColor& out) const;
    // Black without such an item.
    UColor getColor(const char8* id) const;
    // Drops (releases) the item; false when it is none of the theme's.
    bool removeItem(UColorThemeItem* item);
    int32 countItems() const { return int32(items.size()); }
    UColorThemeItem* itemAt(int32 index) const { return items[size_t(index)]; }

    // "Items", one queued list per item: "id" and the item's channels.
    // Restoring keeps items not named and skips lists without an "id".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // USchemeTheme
    int32 countThemeColors() const override { return countItems(); }
    const char8* getThemeColorId(int32 index) const override;
    UColor getThemeColor(int32 index) const override;

private:
    Veltraxon::String name;
    std::vector<UColorThemeItem*> items;
};

// Told when a theme changes as a whole (item null) or in one item.
class IColorThemeDependent
{
public:
    virtual ~IColorThemeDependent() = default;
    virtual void themeChanged(UColorTheme* theme, UColorThemeItem* item) = 0;
};

class UColorThemeManager : public CmObject, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(UColorThemeManager, CmObject)

    static constexpr int32 kEditThemeTag = 10000;

    UColorThemeManager() = default;
    UColorThemeManager(const UColorThemeManager&) = delete;
    UColorThemeManager& operator=(const UColorThemeManager&) = delete;
    ~UColorThemeManager() override;
    CmObject* clone() const override { return nullptr; }

    // The program's manager.
    static UColorThemeManager& instance();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    UColorTheme* findTheme(const char16* name, bool create);
    // The default theme "UColorTheme" becomes current when none is.
    UColorTheme* getCurrentTheme();
    void removeTheme(UColorTheme* theme);
    // Saves the current theme, then makes the named one (the default theme
    // for none) current and loads it. Does not apply it.
    void selectTheme(const char16* name);
    // What the skin loader runs after each load: the theme of the skin's
    // "Skin-Name" is selected and applied.
    void skinLoaded();
    void loadTheme(UColorTheme* theme);
    void saveTheme(UColorTheme* theme);
    // The automatic saver of the default settings.
    static void saveCurrentTheme();
    // The scheme takes the theme (the current one for null), then every
    // dependent hears it, under the wait cursor.
    void applyTheme(UColorTheme* theme, UColorThemeItem* item);

    using CmObject::addDependent;
    using CmObject::removeDependent;
    // After every entry of the same or a smaller key.
    void addDependent(IColorThemeDependent* dependent, int16 key);
    void removeDependent(IColorThemeDependent* dependent);
    int32 countDependents() const { return int32(dependents.size()); }

    // "Color Theme": "Edit Theme..." (tag 10000) and the current theme's
    // presets, all sent here. The caller's reference.
    UMenu* buildMenu();
    // "MenuSelect": 10000 opens the editor, another tag recalls that preset.
    bool notify(FMessage& message) override;
    // "<theme name>ColorTheme" in the preset pool, made on first use.
    FPresetList* getPresetList(UColorTheme* theme);

    // The theme editor comes to the front, or opens.
    void openEditor();

    // IPresetStorage: a theme's attribute list, and a theme restored (and
    // applied when current) from one.
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // Drops every theme and dependent (tests).
    void resetForTesting();

private:
    struct DependentEntry
    {
        IColorThemeDependent* dependent;
        int16 key;
    };

    std::vector<UColorTheme*> themes;
    UColorTheme* currentTheme = nullptr;
    std::vector<DependentEntry> dependents;
};
