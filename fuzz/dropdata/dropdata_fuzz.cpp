// The data another process drops on our windows: the first byte chooses the
// reader (0 "text/uri-list", 1 "UTF8_STRING", 2 a MIME type of our own), the
// rest is the data as the peer sent it.
#include "platform/display/dropdata.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 3)
    {
    case 0:
        for (const std::string& path : Platform::DropData::readUriList(bytes, length))
            if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) __builtin_trap();
        break;
    case 1:
        Platform::DropData::readText(bytes, length);
        break;
    default:
    {
        uint32_t type = 0;
        std::string mime(reinterpret_cast<const char*>(bytes), length);
        if (Platform::DropData::readOwnType(mime, type) && Platform::DropData::ownType(type) != mime)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
