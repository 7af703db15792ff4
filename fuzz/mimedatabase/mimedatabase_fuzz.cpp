// The desktop's file-type database as another package installs it: the input
// is "globs2", a zero byte, then "generic-icons". Both are written into a
// folder of this process and read the way the icon lookup reads them.
#include "platform/desktop/mimetypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Made once per process and removed again when it exits, so repeated runs
// leave nothing in /tmp.
struct ScratchFolder
{
    ScratchFolder()
    {
        char pattern[] = "/tmp/quivra-mimefuzz-XXXXXX";
        if (const char* made = mkdtemp(pattern)) path = made;
    }
    ~ScratchFolder()
    {
        if (path.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& scratchFolder()
{
    static const ScratchFolder folder;
    return folder.path;
}

void writeFile(const std::string& path, const char* bytes, size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes, static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string input(bytes, size);
    const size_t split = input.find('\0');
    const std::string globs = input.substr(0, split);
    const std::string icons = split == std::string::npos ? std::string() : input.substr(split + 1);
    const std::string& folder = scratchFolder();
    if (folder.empty()) return 0;
    writeFile(folder + "/globs2", globs.data(), globs.size());
    writeFile(folder + "/generic-icons", icons.data(), icons.size());
    Platform::MimeTypes::setDatabaseFolder(folder);
    for (const char* name : {"song.wav", "README", "Mix.AIFF", "a.tar.gz", ""})
    {
        const std::string type = Platform::MimeTypes::typeOfName(name);
        Platform::MimeTypes::iconFile(Platform::MimeTypes::genericIcon(type));
    }
    Platform::MimeTypes::setDatabaseFolder("");
    return 0;
}
