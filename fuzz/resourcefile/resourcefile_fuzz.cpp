// The packed resource file: its header, trailer and directory, then every
// entry read out (decompressed where it is stored compressed) into a folder.
#include "base/files/fnpath.h"
#include "storage/archives/fresourcearchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static const std::string folder = [] {
        const std::string made = std::filesystem::path(Fuzzing::asFile(nullptr, 0)).parent_path() / "out";
        return made;
    }();
    auto* stream = new FMemoryStream;
    Fuzzing::fill(*stream, data, size);
    auto* archive = new FResourceArchive(stream);
    if (archive->open())
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder, ignored);
        auto* target = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
        archive->extractAll(target, nullptr);
        target->releaseRef();
        archive->close();
    }
    archive->releaseRef();
    stream->releaseRef();
    return 0;
}
