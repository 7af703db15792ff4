// The user's favourites file "Favorites", read as the program reads it: into
// the favourites pool, then shown as a menu and written back as saving does.
// The entries read must all be the user's.
#include "gui/menus/umenu.h"
#include "gui/presets/gfavoritespool.h"
#include "support/startup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    Fuzzing::redirectApplicationFolder();
    if (!Fuzzing::asSettingsFile(GFavoritesPool::kUserFileName, data, size)) return 0;
    auto* pool = new GFavoritesPool;
    pool->load();
    for (int32 i = 0; i < pool->count(); ++i)
        if (!pool->at(i)->isUserEntry()) std::abort();
    auto* menu = new UMenu(u"Favorites");
    pool->fillMenu(*menu);
    if (menu->getItemCount() != pool->count()) std::abort();
    menu->releaseRef();
    if (pool->count() > 0 && pool->save())
    {
        auto* again = new GFavoritesPool;
        again->load();
        again->releaseRef();
    }
    pool->releaseRef();
    return 0;
}
