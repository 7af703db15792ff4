#include "gui/pluginhost/uplugfilesys.h"

#include "base/files/fpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"

#include <cstdlib>
#include <string>

using namespace Veltraxon;


namespace
{

// The path as the plug-in reads it: its full text in UTF-8.
std::string plugFileSysPathText(FPath* path)
{
    String full;
    if (!path || !path->getFullPath(full)) return {};
    full.toMultiByte(65001);
    const char8* text = full.text8();
    return text ? text : "";
}

} // namespace

UPlugFileSys::UPlugFileSys(IPlugFileAccess* access) : access(access)
{
    if (access) access->addRef();
}

UPlugFileSys::UPlugFileSys(const UPlugFileSys& other) : FFileSystem(other), access(other.access)
{
    if (access) access->addRef();
}

UPlugFileSys::~UPlugFileSys()
{
    // Streams still out are the caller's fault; their blocks are freed
    // with them only when they come back.
    if (access) access->release();
}

FStream* UPlugFileSys::openFile(FPath* path, int32 mode, int*)
{
    if (!access || !path || (mode & ~int32(1 | 4)) != 0) return nullptr;
    const std::string text = plugFileSysPathText(path);
    int32 size = 0;
    if (access->readFile(text.c_str(), nullptr, &size) != kResultOk || size <= 0 || size > kMaxFileSize)
        return nullptr;
    void* buffer = std::malloc(size_t(size));
    if (!buffer) return nullptr;
    // The content counts only when the plug-in wrote all of it: anything
    // else would hand uninitialised memory to the readers.
    int32 written = size;
    if (access->readFile(text.c_str(), buffer, &written) != kResultOk || written != size)
    {
        std::free(buffer);
        return nullptr;
    }
    auto* stream = new FMemoryStream(buffer, size);
    opened.insert(stream);
    return stream;
}

bool UPlugFileSys::closeFile(FStream* stream)
{
    if (!access || !stream || opened.erase(stream) == 0) return false;
    auto* memory = static_cast<FMemoryStream*>(stream);
    void* block = memory->getData();
    memory->release();
    std::free(block);
    return true;
}

int64 UPlugFileSys::getFileSize(FPath* path)
{
    if (!access || !path) return 0;
    int32 size = 0;
    if (access->readFile(plugFileSysPathText(path).c_str(), nullptr, &size) != kResultOk) return 0;
    return size;
}

int64 UPlugFileSys::getStreamSize(FStream* stream)
{
    if (!stream || !stream->isA("FMemoryStream")) return 0;
    return static_cast<FMemoryStream*>(stream)->getSize();
}
