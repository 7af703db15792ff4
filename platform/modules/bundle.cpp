#include "platform/modules/bundle.h"

#include "platform/modules/modulefiles.h"

#include <dlfcn.h>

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
    size_t start = path.rfind('/', end == 0 ? 0 : end - 1);
    start = (start == std::string::npos) ? 0 : start + 1;
    return path.substr(start, end - start);
}

} // namespace

bool Bundle::executablePath(const std::string& bundlePath, std::string& result)
{
    std::string leaf = leafOf(bundlePath);
    size_t dot = leaf.rfind('.');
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
    handle = nullptr;
}

void* Bundle::lookup(const char* name) const
{
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

} // namespace Platform
