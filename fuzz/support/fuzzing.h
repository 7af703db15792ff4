#pragma once
// What the harnesses share: the input as a stream, and as a file for readers
// that need a path. Header-only, so that each harness stays one source file.

#include "base/streams/fmemorystream.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Fuzzing {

// The input in an owned memory stream, positioned at its start.
inline void fill(FMemoryStream& stream, const uint8_t* data, size_t size)
{
    if (size > 0) stream.writeRaw(data, static_cast<int64>(size));
    stream.rewind();
}

// One folder per process below the temporary folder, removed at exit.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quivra-fuzz-XXXXXX";
        if (char* made = mkdtemp(pattern.data())) path = made;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Writes the input to `name` in the scratch folder and gives its full path
// (empty when it cannot be written).
inline std::string asFile(const uint8_t* data, size_t size, const char* name = "input")
{
    static ScratchFolder folder;
    if (folder.path.empty()) return {};
    const std::string file = folder.path + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return out ? file : std::string();
}

} // namespace Fuzzing
