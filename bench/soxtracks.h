#pragma once
// The start of the benchmarks that play tracks from disk: a folder of
// `count` stereo 16-bit WAV files of `seconds` each (a sine of its own pitch
// per file, made by sox), the file system and the start-up records the
// players need, then the benchmarks, then the folder removed again.

#include "base/files/fnfilesystem.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include "runquietly.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchSupport
{

// Returns main's exit status. `folder` and `files` are filled before the
// benchmarks run; a file sox could not make ends the list early, which the
// benchmarks report.
inline int runWithSoxTracks(int argc, char** argv, const char* program, int count, int seconds,
                            std::string& folder, std::vector<std::string>& files)
{
    if (access("/usr/bin/sox", X_OK) != 0)
    {
        std::fprintf(stderr, "%s: /usr/bin/sox is missing: install the Debian package sox\n", program);
        return 1;
    }
    std::string pattern = std::string("/tmp/quivra-") + program + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    folder = pattern;
    auto* fileSystem = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    FInitializer::runAll();
    FHostClasses::runRegistrars();
    for (int i = 0; i < count; ++i)
    {
        const std::string name = folder + "/track" + std::to_string(i) + ".wav";
        const std::string pitch = std::to_string(110 + 37 * i);
        if (runQuietly({"/usr/bin/sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", name, "synth",
                        std::to_string(seconds), "sine", pitch, "vol", "0.1"}) != 0)
            break;
        files.push_back(name);
    }
    benchmark::Initialize(&argc, argv);
    const bool badArguments = benchmark::ReportUnrecognizedArguments(argc, argv);
    if (!badArguments) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (fileSystem) fileSystem->releaseRef();
    return badArguments ? 1 : 0;
}

} // namespace BenchSupport
