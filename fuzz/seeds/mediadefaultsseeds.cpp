// Seeds of the media list settings harness: the program's own entries with
// extra columns, a list beyond list 0 and a column layout, and an empty
// settings object, as the settings store writes them.
#include "seeds/seeds.h"

#include "media/attributes/mediadefaults.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/ucolumnlist.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

Seeds::Bytes mediaDefaultsSeedOf(WzMedia::MediaDefaults& defaults)
{
    auto* list = new FAttributes;
    defaults.storeAttributes(*list);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.writeDocument(WzMedia::MediaDefaults::kRootElement, *list);
    }
    list->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(mediadefaults)
{
    std::vector<Seeds::Seed> seeds;
    auto* defaults = new WzMedia::MediaDefaults;
    defaults->registerStandardEntries();
    defaults->findSpecific("Audio", false)->addAttribute("MediaComment");
    defaults->findSpecific("Loop", false)->addToMediaList("MediaAuthor", 3);
    auto* layout = new UColumnList;
    defaults->findSpecific("Loop", false)->setColumns(layout, 0);
    defaults->setColumns(layout, 2);
    layout->releaseRef();
    seeds.push_back({"program-entries", mediaDefaultsSeedOf(*defaults)});
    defaults->releaseRef();
    auto* empty = new WzMedia::MediaDefaults;
    seeds.push_back({"empty", mediaDefaultsSeedOf(*empty)});
    empty->releaseRef();
    return seeds;
}
