#include "audio/media/mediasearch.h"

#include "audio/media/imediasearch.h"
#include "audio/media/mediabaselookup.h"
#include "audio/media/mediafilter.h"
#include "base/archive/fattributes.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <filesystem>
#include <vector>

namespace WzMedia
{

namespace
{

// The folder without its closing slashes ("/" stays itself).
std::string mediaSearchFolderOf(const std::string& location)
{
    std::string folder = location;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Below the folder at any depth ("/a" holds "/a/b", never "/ab"); everything
// is below an empty folder.
bool isBelowMediaSearchFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty()) return true;
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

const MediaSearchResult::Entry* MediaSearchResult::at(int32 index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return &entries[static_cast<size_t>(index)];
}

MediaSearchResult* searchMedia(const std::string& location, Filter* filter)
{
    auto* list = new MediaSearchResult;
    list->setLocation(location);
    std::vector<IMediaSearch::Found> found;
    // A location of the browser's tree narrows the search to its folders, a
    // native folder to what lies below it; a tree location the browser
    // cannot answer searches everywhere.
    const bool native = !location.empty() && location.front() == '/';
    const std::string folder = native ? mediaSearchFolderOf(location) : std::string();
    bool answered = false;
    if (!location.empty() && !native)
        if (IMediaLocationQuery* query = IMediaLocationQuery::find())
        {
            Veltraxon::String path;
            path.fromUtf8(location.c_str());
            answered = query->queryLocation(utf16Of(path), filter, found);
        }
    // A database that cannot be asked leaves the lookup records to answer.
    if (!answered)
        if (IMediaSearch* search = IMediaSearch::find(); search && search->search(folder, filter, found))
            answered = true;
    if (answered)
    {
        for (const IMediaSearch::Found& each : found)
        {
            std::u16string name = each.name;
            if (name.empty())
            {
                Veltraxon::String leaf;
                leaf.fromUtf8(std::filesystem::path(each.path).stem().string().c_str());
                name = utf16Of(leaf);
            }
            list->add(each.path, name);
        }
        return list;
    }
    MediaBaseLookup& base = MediaBaseLookup::instance();
    for (const std::string& path : base.query(filter))
    {
        if (!isBelowMediaSearchFolder(path, folder)) continue;
        Veltraxon::String name;
        FAttributes* record = base.findByPath(path);
        if (!record || !record->getString("FileName", name) || name.isEmpty())
            name.fromUtf8(std::filesystem::path(path).stem().string().c_str());
        list->add(path, utf16Of(name));
    }
    return list;
}

} // namespace WzMedia
