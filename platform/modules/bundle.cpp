/*
 * Turns a bundle folder path into the path of the shared object inside it and drives the dynamic
 * loader with the result. isBundle and open both go through executablePath, so one naming rule
 * decides what counts as a bundle and what gets loaded. A Bundle owns its loader handle from a
 * successful open until close or destruction, whereas openLibrary gives a bare handle to its
 * caller. fileOfAddress works the other way round, from an address in memory to a file.
 */
#include "platform/modules/bundle.h"

#include "platform/modules/modulefiles.h"

#include <dlfcn.h>
#include <link.h>

namespace Platform
{

namespace
{

// The folder's leaf name without a trailing separator.
std::string leafOf(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    // The search begins at the last character kept, so a trailing separator is not found again:
    // "/a/Foo.x/" gives end 8, a separator at 2 and the leaf "Foo.x".
    size_t start = path.rfind('/', end == 0 ? 0 : end - 1);
    start = (start == std::string::npos) ? 0 : start + 1;
    return path.substr(start, end - start);
}

} // namespace

bool Bundle::executablePath(const std::string& bundlePath, std::string& result)
{
    std::string leaf = leafOf(bundlePath);
    size_t dot = leaf.rfind('.');
    // Cuts at the last dot only, so "A.b.c" names "A.b.so"; a leaf that merely starts with a dot
    // is kept whole.
    std::string name = (dot == std::string::npos || dot == 0) ? leaf : leaf.substr(0, dot);
    if (name.empty()) return false;
    std::string folder = bundlePath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    result = folder + "/Contents/x86_64-linux/" + name + ".so";
    return true;
}

bool Bundle::isBundle(const std::string& path)
{
    std::string code;
    return folderExists(path) && executablePath(path, code) && fileExists(code);
}

bool Bundle::open(const std::string& bundlePath)
{
    close();
    std::string code;
    if (!folderExists(bundlePath) || !executablePath(bundlePath, code)) return false;
    handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr;
}

void Bundle::close()
{
    if (handle) dlclose(handle);
    // Nulling the handle makes a second close harmless, as when the destructor follows an explicit
    // call.
    handle = nullptr;
}

void* Bundle::lookup(const char* name) const
{
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

void* openLibrary(const std::string& path)
{
    if (path.empty()) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name)
{
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

bool fileOfAddress(const void* address, std::string& path)
{
    Dl_info info;
    link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return false;
    // For the program itself the loader answers the name it was started by,
    // which may be relative to a folder left since; the kernel knows better.
    if (map && map->l_name && !map->l_name[0] && programFilePath(path)) return true;
    if (!info.dli_fname || !info.dli_fname[0]) return false;
    path = info.dli_fname;
    return true;
}

} // namespace Platform
