#include "base/components/fsharedlibrary.h"

#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "platform/modules/bundle.h"
#include "platform/modules/modulefiles.h"
#include "platform/threads/spinwait.h"

#include <atomic>
#include <string>

using Veltraxon::String;

FSharedLibrary::FSharedLibrary(const char16* path, bool addExtension)
{
    if (!path || !path[0]) return;

    String name(path);
    if (addExtension) name.append(u".bundle");
    std::string native;
    if (toUtf8(name, native))
    {
        auto* bundle = new Platform::Bundle;
        if (bundle->open(native))
        {
            handle = bundle;
            isBundle = true;
        }
        else
            delete bundle;
    }

    if (!handle)
    {
        name = String(path);
        if (addExtension) name.append(u".so");
        if (toUtf8(name, native))
        {
            if (native[0] != '/')
            {
                // Beside the file that holds this code.
                std::string holder;
                if (Platform::fileOfAddress(reinterpret_cast<const void*>(&FSharedLibrary::programFilePath),
                                            holder))
                {
                    size_t slash = holder.rfind('/');
                    if (slash != std::string::npos)
                        handle = Platform::openLibrary(holder.substr(0, slash + 1) + native);
                }
            }
            // The name as given, relative to the current folder: without a
            // separator the loader would search the system's folders instead.
            if (!handle)
                handle =
                    Platform::openLibrary(native.find('/') == std::string::npos ? "./" + native : native);
        }
    }
    loaded = handle != nullptr;
}

FSharedLibrary::~FSharedLibrary()
{
    // Only bundles are closed; a plain library stays mapped.
    if (loaded && isBundle) delete static_cast<Platform::Bundle*>(handle);
    handle = nullptr;
}

void* FSharedLibrary::lookup(const char* name) const
{
    if (!loaded || !name) return nullptr;
    if (isBundle) return static_cast<Platform::Bundle*>(handle)->lookup(name);
    return Platform::librarySymbol(handle, name);
}

bool FSharedLibrary::programFilePath(String& path)
{
    std::string file;
    if (!Platform::fileOfAddress(reinterpret_cast<const void*>(&FSharedLibrary::programFilePath), file))
        return false;
    String text;
    if (!text.fromUtf8(file.c_str()) || !text.toWideString()) return false;
    path = text;
    return true;
}

FProcessorInfo::FProcessorInfo()
{
    refresh();
}

namespace
{
std::atomic<int32> gProcessorCountOverride{0};
}

void FProcessorInfo::setProcessorCountOverride(int32 count)
{
    gProcessorCountOverride.store(count > 0 ? count : 0);
}

void FProcessorInfo::refresh()
{
    const int32 forced = gProcessorCountOverride.load();
    processorCount = forced > 0 ? forced : Platform::usableProcessorCount();
}
