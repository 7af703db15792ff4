#include "media/content/contentmanager.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "platform/files/standardfolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{
// The lower layers may ask before anything has touched the manager.
FInitializer contentLocationsInitializer(&registerContentLocations, "ContentManager");
} // namespace

ContentManager::ContentManager() = default;

ContentManager& ContentManager::instance()
{
    static ContentManager manager;
    registerContentLocations();
    return manager;
}

Veltraxon::FUnknown* ContentManager::locationsFace()
{
    return &instance().locations;
}

void registerContentLocations()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    FHostClasses::registerClass(IContentLocations::iid, &ContentManager::locationsFace);
}

tresult ContentManager::Locations::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    if (Veltraxon::iidEqual(iid, IContentLocations::iid) || Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<IContentLocations*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

void ContentManager::addContentFolder(const std::string& folder)
{
    if (folder.empty() ||
        std::find(contentFolders.begin(), contentFolders.end(), folder) != contentFolders.end())
        return;
    contentFolders.push_back(folder);
}

std::vector<std::string> ContentManager::findContentFolders(const std::string& name) const
{
    std::vector<std::string> found;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return found;
    for (int where : {Platform::kContentsFolder, Platform::kUserDataFolder})
    {
        std::string base;
        if (!Platform::getStandardFolder(where, base)) continue;
        std::error_code error;
        const std::string folder = base + "/" + name;
        if (std::filesystem::is_directory(folder, error)) found.push_back(folder);
    }
    return found;
}

std::vector<std::string> ContentManager::getScanRoots() const
{
    std::vector<std::string> roots = contentFolders;
    if (!userContentFolder.empty() && std::find(roots.begin(), roots.end(), userContentFolder) == roots.end())
        roots.push_back(userContentFolder);
    return roots;
}

} // namespace WzMedia
