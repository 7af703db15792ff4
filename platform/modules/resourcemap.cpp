#include "platform/modules/resourcemap.h"

#include "platform/modules/modulefiles.h"

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform
{

struct ResourceHandle
{
    std::vector<uint8_t> bytes;
    int32_t users = 0;
    bool locked = false;
    // The map whose cache lists the handle; 0 once that map is closed.
    int16_t map = 0;
    std::pair<uint32_t, int32_t> key;
};

namespace
{

constexpr const char* kResourcesFolder = "/Contents/Resources";

struct ResourceMap
{
    std::string bundle;
    std::string folder;
    std::map<std::pair<uint32_t, int32_t>, ResourceHandle*> cache;
};

// Maps and handles may be used from any thread (bitmaps load on workers), so
// one lock guards them all; the work under it is a small file read at most.
struct Registry
{
    std::mutex lock;
    std::map<int16_t, ResourceMap> maps;
    // Every live handle, so that a stray or repeated release is recognised.
    std::unordered_map<ResourceHandle*, std::unique_ptr<ResourceHandle>> handles;
    int16_t lastReference = 0;
    std::string mainBundle;
    int16_t mainMap = 0;
};

// Never destroyed: modules close their maps from static destructors at exit,
// which may run after this file's statics are gone.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// The folder name of a type code; empty when a character could not stand in a
// file name or would let the name leave the resources folder.
std::string typeFolder(uint32_t type)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        char c = static_cast<char>((type >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E || c == '/') return std::string();
        name += c;
    }
    return name;
}

// The leaf of the file that holds resource `id` in a type folder: the first,
// in name order, whose part before the first '.' is the decimal number.
bool findResourceFile(const std::string& folder, int32_t id, std::string& path)
{
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries)) return false;
    const std::string number = std::to_string(id);
    for (const FolderEntry& entry : entries)
    {
        if (entry.isFolder) continue;
        if (entry.name.compare(0, entry.name.find('.'), number) != 0) continue;
        path = folder + "/" + entry.name;
        return true;
    }
    return false;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    if (!fileExists(path)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool done = false;
    uint8_t block[8192];
    for (;;)
    {
        size_t got = std::fread(block, 1, sizeof block, file);
        // A resource's size is a 32-bit count.
        if (bytes.size() + got > static_cast<size_t>(INT32_MAX)) break;
        bytes.insert(bytes.end(), block, block + got);
        if (got < sizeof block)
        {
            done = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return done;
}

bool safeComponent(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\0') == std::string::npos;
}

// Frees or orphans the handles of a map that goes away. Must hold the lock.
void dropMap(Registry& all, std::map<int16_t, ResourceMap>::iterator map)
{
    for (auto& [key, handle] : map->second.cache)
    {
        if (handle->users == 0 && !handle->locked)
            all.handles.erase(handle);
        else
            handle->map = 0;
    }
    all.maps.erase(map);
}

int16_t openMapLocked(Registry& all, const std::string& bundlePath)
{
    if (bundlePath.empty()) return 0;
    std::string folder = bundlePath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += kResourcesFolder;
    if (!folderExists(folder)) return 0;
    // The next free number above the last one given, so a number just closed
    // is not handed out again at once.
    for (int32_t tries = 0; tries < INT16_MAX; ++tries)
    {
        all.lastReference = all.lastReference == INT16_MAX ? 1 : static_cast<int16_t>(all.lastReference + 1);
        if (all.maps.count(all.lastReference)) continue;
        ResourceMap& map = all.maps[all.lastReference];
        map.bundle = bundlePath;
        map.folder = folder;
        return all.lastReference;
    }
    return 0;
}

void closeMapLocked(Registry& all, int16_t reference)
{
    auto map = all.maps.find(reference);
    if (map != all.maps.end()) dropMap(all, map);
}

} // namespace

int16_t openResourceMap(const std::string& bundlePath)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    return openMapLocked(all, bundlePath);
}

void closeResourceMap(int16_t reference)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    closeMapLocked(all, reference);
    if (reference == all.mainMap) all.mainMap = 0;
}

bool resourceMapBundle(int16_t reference, std::string& bundlePath)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    auto map = all.maps.find(reference);
    if (map == all.maps.end()) return false;
    bundlePath = map->second.bundle;
    return true;
}

ResourceHandle* getResource(int16_t reference, uint32_t type, int32_t id)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    auto map = all.maps.find(reference);
    if (map == all.maps.end()) return nullptr;
    const auto key = std::make_pair(type, id);
    auto cached = map->second.cache.find(key);
    if (cached != map->second.cache.end())
    {
        ++cached->second->users;
        return cached->second;
    }
    std::string folder = typeFolder(type);
    std::string path;
    if (folder.empty() || !findResourceFile(map->second.folder + "/" + folder, id, path)) return nullptr;
    auto handle = std::make_unique<ResourceHandle>();
    if (!readWholeFile(path, handle->bytes)) return nullptr;
    handle->users = 1;
    handle->map = reference;
    handle->key = key;
    ResourceHandle* result = handle.get();
    all.handles.emplace(result, std::move(handle));
    map->second.cache.emplace(key, result);
    return result;
}

void releaseResource(ResourceHandle* handle)
{
    if (!handle) return;
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    auto live = all.handles.find(handle);
    if (live == all.handles.end() || handle->users == 0) return;
    if (--handle->users > 0 || handle->locked) return;
    auto map = all.maps.find(handle->map);
    if (handle->map != 0 && map != all.maps.end()) map->second.cache.erase(handle->key);
    all.handles.erase(live);
}

void lockResource(ResourceHandle* handle)
{
    if (!handle) return;
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    if (all.handles.count(handle)) handle->locked = true;
}

const uint8_t* resourceData(const ResourceHandle* handle)
{
    return handle ? handle->bytes.data() : nullptr;
}

int32_t resourceSize(const ResourceHandle* handle)
{
    return handle ? static_cast<int32_t>(handle->bytes.size()) : 0;
}

int16_t setMainBundle(const std::string& bundlePath)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    if (all.mainMap != 0) closeMapLocked(all, all.mainMap);
    all.mainBundle = bundlePath;
    all.mainMap = openMapLocked(all, bundlePath);
    return all.mainMap;
}

const std::string& mainBundle()
{
    return registry().mainBundle;
}

int16_t applicationResourceMap()
{
    Registry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    return all.mainMap;
}

bool resourcePath(const std::string& bundlePath, const std::string& name, const std::string& subfolder,
                  std::string& result)
{
    if (bundlePath.empty() || !safeComponent(name)) return false;
    std::string path = bundlePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    path += kResourcesFolder;
    path += '/';
    std::string sub = subfolder;
    if (!sub.empty() && sub.front() == '/') return false;
    if (!sub.empty() && sub.back() == '/') sub.pop_back();
    if (!sub.empty())
    {
        for (size_t start = 0;;)
        {
            size_t end = sub.find('/', start);
            if (!safeComponent(sub.substr(start, end - start))) return false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        path += sub;
        path += '/';
    }
    path += name;
    if (!fileExists(path) && !folderExists(path)) return false;
    result = path;
    return true;
}

} // namespace Platform
