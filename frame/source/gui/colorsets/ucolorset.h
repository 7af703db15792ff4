#pragma once
// A colour set: a named, ordered list of named colours (0x00RRGGBB, 8 bits a
// component) with a default list it can be reset to. The event and track
// colours, the colour popups and the colour set editors keep their colours
// in sets.
//
// Every change sets a pending flag and flushes: unless notifications are
// held, the dependents hear update(set, 1) and may read the flags during it
// (0x02 an entry changed, 0x04 entries were added or removed, 0x08 the name
// changed); the pending flags are cleared after the notice. A hold collects
// any number of changes into one notice on release.
//
// While a set is filled, a skin may recolour one entry by defining the named
// colour "ColorSet.<set>.<position>.<colour>" in the default scheme, with
// the untranslated names, so the key does not depend on the user's language.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "gui/graphics/ucolor.h"

#include <vector>

class UColorSet : public CmObject
{
    CM_DECLARE_CLASS(UColorSet, CmObject)

    static constexpr uint16 kFixedSize = 0x01;
    static constexpr uint16 kEntryChanged = 0x02;
    static constexpr uint16 kEntriesAddedOrRemoved = 0x04;
    static constexpr uint16 kNameChanged = 0x08;
    static constexpr uint16 kHeld = 0x10;

    explicit UColorSet(const char16* name = nullptr);
    UColorSet(const UColorSet& other) = default;

    const FString& getName() const { return name; }
    void setName(const char16* newName);

    int32 countColors() const { return int32(colors.size()); }
    // White for an index outside the set.
    UColor getColor(int32 index) const;
    // Out of range: nothing at all.
    void setColor(int32 index, const UColor& color);
    // "Index out of range!" outside the set; empty where the names list is
    // shorter than the colours.
    const FString& getColorName(int32 index) const;
    // Notifies also when the index names no entry.
    void setColorName(int32 index, const char16* colorName);
    // Appends for a negative index or one at or past the count; the skin's
    // override colour for the entry's position replaces the colour.
    void insertColor(const char16* colorName, const UColor& color, int32 index);
    // Notifies also when nothing was removed.
    void removeColor(int32 index);
    // One notice when something was removed and nothing was held.
    void removeAll();

    // The first equal colour, -1 when none.
    int32 findColor(const UColor& color) const;
    // The LAST entry of that exact name; false and -1 when none.
    bool findColorName(const char16* colorName, int32& index) const;
    UColor getColorByName(const char16* colorName) const;
    void setColorByName(const char16* colorName, const UColor& color);

    // Lightness or saturation of every entry moved by `amount` (0..255),
    // bounded to 0..255.
    void darken(int32 amount);
    void lighten(int32 amount);
    void desaturate(int32 amount);
    void saturate(int32 amount);

    void storeAsDefault();
    void restoreDefault();
    int32 countDefaultColors() const { return int32(defaultColors.size()); }

    // Not counted: a second hold does nothing, one release ends it.
    void holdNotifications(bool hold);
    bool isFixedSize() const { return (flags & kFixedSize) != 0; }
    void setFixedSize(bool fixed);
    uint16 getFlags() const { return flags; }

    // The binary form: name, count, (name, 0x00RRGGBB) per entry, default
    // count and entries, the fixed-size flag as a 16-bit boolean.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "SetName", "Set" and "DefSet" ("Name", "Color" each), "FixedSize".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    enum class Adjustment
    {
        darken,
        lighten,
        desaturate,
        saturate
    };
    void adjust(Adjustment adjustment, int32 amount);
    void applySkinOverride(int32 position);
    void flush();

    std::vector<uint32> colors;
    std::vector<uint32> defaultColors;
    std::vector<FString> names;
    std::vector<FString> defaultNames;
    FString name;
    uint16 flags = 0;
};
