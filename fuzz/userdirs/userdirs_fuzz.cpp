// The user-dirs.dirs reader of the program's user folders: any text, any key.
#include "gui/application/uplatformcontroller.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"MUSIC", "DOCUMENTS", "VIDEOS", "PICTURES", ""})
    {
        const std::string folder = UPlatformController::findUserFolder(text, key, "/home/user");
        if (!folder.empty() && folder.front() != '/') __builtin_trap();
    }
    return 0;
}
