// Seeds of the favourites harness: the user's file as the pool saves it, with
// entries of several languages, one without a url and one without a title.
#include "seeds/seeds.h"

#include "base/files/furl.h"
#include "gui/presets/gfavoritespool.h"
#include "gui/translation/ulanguage.h"
#include "support/settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// Builds favourites pools, saves each one and reads the written file back as a seed. The harness
// entry fills a new pool through addLink, passes it to savedFile and then gives up its own
// reference to it. Each pool's seed is read from the same Favorites file in the settings folder,
// so the file is removed after reading and before the next pool is saved.
Seeds::Bytes savedFile(GFavoritesPool& pool)
{
    // A failed save gives an empty seed and leaves the file alone.
    if (!pool.save()) return {};
    const std::string file = Fuzzing::settingsFolders().settings + "/Favorites";
    std::ifstream in(file, std::ios::binary);
    Seeds::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return bytes;
}

void addLink(GFavoritesPool& pool, const char16* url, const char16* title, const char16* name, int32 language)
{
    FUrl* link = url ? new FUrl(url) : nullptr;
    pool.add(new GUrlEntry(link, title, nullptr, name, language));
    // The reference that new gave is dropped once the entry has been built; without a url there is
    // no link to release.
    if (link) link->releaseRef();
}

} // namespace

QUIVRA_SEEDS(favorites)
{
    std::vector<Seeds::Seed> seeds;
    auto* one = new GFavoritesPool;
    addLink(*one, u"https://example.org/shop/index.html", u"Shop", u"shop", 0);
    seeds.push_back({"one", savedFile(*one)});
    one->releaseRef();

    auto* several = new GFavoritesPool;
    addLink(*several, u"https://example.org/help.html", u"Help", u"help", 0);
    addLink(*several, u"https://example.org/de/hilfe.html", u"Hilfe", u"help", ULanguage::kGerman);
    // One address carries a user, a port, two query values and an escaped space, and the entry has
    // no title.
    addLink(*several, u"http://user@example.org:8080/forum?topic=1&x=%20", nullptr, u"forum",
            ULanguage::kJapanese);
    addLink(*several, nullptr, u"No link", u"none", 0);
    addLink(*several, u"file:///home/user/Notes/readme.txt", u"Notes \u00e4\u00f6 <&>", u"notes", 2);
    seeds.push_back({"several", savedFile(*several)});
    several->releaseRef();
    return seeds;
}
