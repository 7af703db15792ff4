#include "storage/resources/uresource.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "platform/modules/modulefiles.h"
#include "platform/modules/resourcemap.h"

#include <climits>
#include <cstring>
#include <string>

namespace
{

constexpr uint32 kTypes[] = {
    Platform::resourceType("PICT"),
    Platform::resourceType("CURS"),
    Platform::resourceType("DATA"),
    Platform::resourceType("TEXT"),
};

// Without the application's resource map no resource given by source 0 is
// looked for, named ones included.
bool applicationSourceMissing(uint32 source)
{
    return source == 0 && Platform::applicationResourceMap() == 0;
}

} // namespace

UResource::UResource(uint16 kind, int32 id, uint32 source) : kind(kind), id(id), name(nullptr), source(source)
{
}

UResource::UResource(uint16 kind, const char* name, uint32 source)
    : kind(kind), id(-1), name(name), source(source)
{
}

Platform::ResourceHandle* UResource::getHandle()
{
    if (name) return nullptr;
    uint32 map = source != 0 ? source : static_cast<uint32>(Platform::applicationResourceMap());
    if (map == 0 || map > INT16_MAX || kind >= sizeof kTypes / sizeof kTypes[0]) return nullptr;
    // Only that one map is searched.
    return Platform::getResource(static_cast<int16>(map), kTypes[kind], id);
}

void UResource::releaseHandle(Platform::ResourceHandle* handle)
{
    if (!name) Platform::releaseResource(handle);
}

FNPath* UResource::locate()
{
    if (!name) return nullptr;
    std::string bundle;
    if (source == 0)
        bundle = Platform::mainBundle();
    else if (source > INT16_MAX || !Platform::resourceMapBundle(static_cast<int16>(source), bundle))
        return nullptr;
    if (bundle.empty()) return nullptr;

    // The leaf is the resource, the folder part (when there is one) its
    // subfolder; the platform refuses parts that would leave the resources.
    std::string text = name;
    std::string leaf = text;
    std::string subfolder;
    size_t slash = text.rfind('/');
    if (slash != std::string::npos)
    {
        leaf = text.substr(slash + 1);
        subfolder = text.substr(0, slash);
        // "/leaf" would otherwise read as a leaf without folder.
        if (subfolder.empty()) return nullptr;
    }
    std::string found;
    if (!Platform::resourcePath(bundle, leaf, subfolder, found)) return nullptr;

    auto* path = new FNPath(Platform::folderExists(found) ? FPath::kFolder : FPath::kFile);
    path->setPOSIXPath(found.c_str());
    // A text that does not convert or is too long for a native path.
    std::string back;
    if (path->getName().isEmpty() || !path->toNative(back))
    {
        path->releaseRef();
        return nullptr;
    }
    return path;
}

FStream* UResource::openStream()
{
    if (applicationSourceMissing(source)) return nullptr;
    if (name)
    {
        FNPath* path = locate();
        if (!path) return nullptr;
        FNFileSystem* files = FNFileSystem::instance();
        FStream* stream = files ? files->openFile(path, 1, nullptr) : nullptr;
        path->releaseRef();
        return stream;
    }
    Platform::ResourceHandle* handle = getHandle();
    if (!handle) return nullptr;
    const int32 length = Platform::resourceSize(handle);
    if (size == 0) size = length;
    if (size < 1 || length < 1)
    {
        releaseHandle(handle);
        return nullptr;
    }
    // The stream borrows the bytes, so they stay for the rest of the run. A
    // size remembered from an earlier load of a since shortened file must not
    // reach past the bytes held now.
    Platform::lockResource(handle);
    return new FMemoryStream(const_cast<uint8*>(Platform::resourceData(handle)),
                             size < length ? size : length);
}

int32 UResource::getSize()
{
    if (size > 0) return size;
    if (applicationSourceMissing(source)) return 0;
    if (name)
    {
        FNPath* path = locate();
        if (!path) return size;
        FNFileSystem* files = FNFileSystem::instance();
        int64 length = files ? files->getFileSize(path) : -1;
        path->releaseRef();
        // A size beyond 32 bits cannot be told.
        if (length >= 0 && length <= INT32_MAX) size = static_cast<int32>(length);
        return size;
    }
    Platform::ResourceHandle* handle = getHandle();
    if (!handle) return 0;
    size = Platform::resourceSize(handle);
    releaseHandle(handle);
    return size;
}
