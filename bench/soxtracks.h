#pragma once
// The start of the benchmarks that read files made by sox: a folder of their
// own, the file system and the start-up records, the files, then the
// benchmarks, then the folder removed again. Either a set of `count` stereo
// 16-bit WAV tracks of `seconds` each (a sine of its own pitch per file), for
// the benchmarks that play tracks from disk, or one long file of 600 s of
// 48 kHz stereo noise and a sine at a given bit depth.

#include "base/files/fnfilesystem.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include "runquietly.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchSupport
{

// Returns main's exit status; `makeFiles` fills the folder once it exists and
// answers false when the benchmarks cannot run.
// `after` runs once the benchmarks ran, while the files are still there.
inline int runInSoxFolder(int argc, char** argv, const char* program, std::string& folder,
                          const std::function<bool()>& makeFiles, const std::function<void()>& after = {})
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
    std::error_code ignored;
    bool badArguments = false;
    if (makeFiles())
    {
        benchmark::Initialize(&argc, argv);
        badArguments = benchmark::ReportUnrecognizedArguments(argc, argv);
        if (!badArguments) benchmark::RunSpecifiedBenchmarks();
        if (!badArguments && after) after();
        benchmark::Shutdown();
    }
    else
    {
        std::fprintf(stderr, "%s: sox could not make the test file\n", program);
        badArguments = true;
    }
    std::filesystem::remove_all(folder, ignored);
    if (fileSystem) fileSystem->releaseRef();
    return badArguments ? 1 : 0;
}

// `folder` and `files` are filled before the benchmarks run; a file sox could
// not make ends the list early, which the benchmarks report.
inline int runWithSoxTracks(int argc, char** argv, const char* program, int count, int seconds,
                            std::string& folder, std::vector<std::string>& files,
                            const std::function<void()>& after = {})
{
    return runInSoxFolder(
        argc, argv, program, folder,
        [&]
        {
            for (int i = 0; i < count; ++i)
            {
                const std::string name = folder + "/track" + std::to_string(i) + ".wav";
                const std::string pitch = std::to_string(110 + 37 * i);
                if (runQuietly({"/usr/bin/sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", name,
                                "synth", std::to_string(seconds), "sine", pitch, "vol", "0.1"}) != 0)
                    break;
                files.push_back(name);
            }
            return true;
        },
        after);
}

// `folder` and `file` are filled before the benchmarks run; when sox cannot
// make the file, nothing runs.
inline int runWithSoxNoise(int argc, char** argv, const char* program, int bits, std::string& folder,
                           std::string& file)
{
    return runInSoxFolder(argc, argv, program, folder,
                          [&]
                          {
                              file = folder + "/long.wav";
                              return runQuietly({"/usr/bin/sox", "-D", "-R", "-r", "48000", "-c", "2", "-n",
                                                 "-b", std::to_string(bits), file, "synth", "600",
                                                 "whitenoise", "sine", "440", "vol", "0.5"}) == 0;
                          });
}

} // namespace BenchSupport
