// Replays the harness named first on the command line on every file of the
// folders (or files) named after it, in name order, in one process: what
// `./dev test` runs for each harness, without libFuzzer. A folder that holds
// no file is an error unless it is a regression folder that does not exist
// yet, so a corpus that went missing cannot pass unnoticed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/replay.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const ReplayHarness* harness = nullptr;
    for (size_t i = 0; argc > 1 && i < kReplayHarnessCount; ++i)
        if (std::string_view(argv[1]) == kReplayHarnesses[i].name) harness = &kReplayHarnesses[i];
    if (!harness)
    {
        std::fprintf(stderr, "usage: %s harness folder-or-file...; harnesses:", argv[0]);
        for (size_t i = 0; i < kReplayHarnessCount; ++i)
            std::fprintf(stderr, " %s", kReplayHarnesses[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i)
    {
        const fs::path place(argv[i]);
        std::error_code error;
        if (fs::is_regular_file(place, error))
        {
            files.push_back(place);
            continue;
        }
        if (!fs::is_directory(place, error))
        {
            if (place.filename() == "regression") continue;
            std::fprintf(stderr, "replay: no file or folder %s\n", argv[i]);
            return 2;
        }
        std::size_t found = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(place))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            {
                files.push_back(entry.path());
                ++found;
            }
        if (found == 0 && place.filename() != "regression")
        {
            std::fprintf(stderr, "replay: %s holds no input\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail())
        {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 2;
        }
        // A block of exactly the input's size, so that a read past its end is
        // caught as it would be under libFuzzer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        harness->testOneInput(exact.get(), bytes.size());
    }
    std::printf("replay: %zu inputs\n", files.size());
    return 0;
}
