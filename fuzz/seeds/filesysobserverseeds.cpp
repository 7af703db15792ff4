// Seeds of the watched folders harness: no folders, folders that exist on
// every machine beside ones that do not (dropped when read), and a folder
// named twice, in the observer's format.
#include "seeds/seeds.h"

#include "media/scanner/filesysobserver.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"

#include <string>
#include <vector>

namespace
{

Seeds::Bytes watchedFoldersSeedOf(const std::vector<std::string>& folders)
{
    auto* list = new FAttributes;
    for (const std::string& folder : folders)
    {
        auto* path = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
        // The list takes over the reference.
        list->addListObject("watchedPaths", path, true);
    }
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.writeDocument(WzMedia::FileSysObserver::kRootElement, *list);
    }
    list->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(filesysobserver)
{
    return {
        {"empty", watchedFoldersSeedOf({})},
        {"folders", watchedFoldersSeedOf({"/tmp", "/home/user/Music", "/home/user/Ünïcode folder"})},
        {"twice", watchedFoldersSeedOf({"/tmp", "/tmp/", "/tmp"})},
    };
}
