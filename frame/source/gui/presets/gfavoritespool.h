#pragma once
// The favourites: the factory links shipped as "Favorites.xml" in the
// application's contents folder plus the user's own, kept in the settings file
// "Favorites". Entries read from the user's file, and those added at run time,
// carry the user flag; only they are written back, so the factory list can
// change with the program without the user's file freezing an old copy of it.
// One pool per run, made on first use and released by a terminator.

#include "gui/presets/gurlcollection.h"

class UMenu;
class UMenuValue;

class GFavoritesPool : public GUrlCollection
{
    CM_DECLARE_CLASS(GFavoritesPool, GUrlCollection)

    static constexpr const char16* kFactoryFileName = u"Favorites.xml";
    static constexpr const char16* kUserFileName = u"Favorites";
    static constexpr const char8* kRootElement = "Favorites";

    GFavoritesPool();
    GFavoritesPool(const GFavoritesPool& other);
    GFavoritesPool& operator=(const GFavoritesPool&) = delete;
    ~GFavoritesPool() override;

    // Made (and loaded) on first use.
    static GFavoritesPool* instance();
    // Releases the pool; the terminator's step.
    static void shutDown();

    // Empties the pool, then reads the factory file and the user's file;
    // missing files are skipped.
    void load();
    // Writes the user's entries as the settings file; nothing (and no file)
    // when there are none. False when a write failed.
    bool save();

    // The user's entries only.
    bool storeAttributes(FAttributes& attributes) override;
    // Appends every entry, flagged as the user's while his file is read.
    bool restoreAttributes(FAttributes& attributes) override;

    // Empties the menu, then one item per entry: its title, its index as tag
    // and its icon.
    void fillMenu(UMenu& menu) const;
    // A menu value over a new "Favorites" menu filled by fillMenu; the caller
    // owns it.
    UMenuValue* createMenuValue() const;

private:
    int32 loadingUser = 0;
};
