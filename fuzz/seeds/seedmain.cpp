/*
 * Collects seed writers by harness name and writes their results to disk as one file per seed.
 * Registration objects fill two maps, one for corpus seeds and one for regressions, before main
 * looks at them. main checks the requested names against both maps, starts the program's support
 * code, then runs the corpus writers followed by the regression writers. A failure in one file is
 * remembered in the exit status while the rest are still written.
 */
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "support/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace Seeds {

// A function-local static is built on first use. Registrations are static objects in other source
// files, whose initialisation order is not fixed, so a plain global map could be used before it is
// constructed.
static std::map<std::string, Writer>& writers()
{
    static std::map<std::string, Writer> all;
    return all;
}

static std::map<std::string, Writer>& regressionWriters()
{
    static std::map<std::string, Writer> all;
    return all;
}

// Assignment through the index keeps one writer per harness and map: a second registration under
// the same name replaces the first.
Registration::Registration(const char* harness, Writer writer, bool regression)
{
    (regression ? regressionWriters() : writers())[harness] = writer;
}

Bytes contentOf(FMemoryStream& stream)
{
    Bytes bytes(static_cast<size_t>(stream.getSize()));
    // An empty stream skips the copy, as memcpy must not be given a null pointer even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), stream.getData(), bytes.size());
    return bytes;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

} // namespace Seeds

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <fuzz folder> [harness...]\n");
        return 2;
    }
    // A name that is no harness's would write nothing and pass for done.
    for (int i = 2; i < argc; ++i)
        if (!Seeds::writers().count(argv[i]) && !Seeds::regressionWriters().count(argv[i]))
        {
            std::fprintf(stderr, "fuzz_seeds: no seeds for a harness '%s'\n", argv[i]);
            return 2;
        }
    // Comes after the name check, so a mistyped harness ends with 2 before anything is started,
    // and before the first writer runs.
    Fuzzing::startUp();
    const fs::path top(argv[1]);
    int status = 0;
    // The map iterates in name order, which is therefore the order in which writers sharing global
    // state follow each other.
    for (const auto& [harness, writer] : Seeds::writers())
    {
        if (argc > 2 && std::find(argv + 2, argv + argc, harness) == argv + argc) continue;
        // Seeds replace their own files only: what merging kept stays.
        const fs::path folder = top / harness / "corpus";
        fs::create_directories(folder);
        std::size_t total = 0;
        const std::vector<Seeds::Seed> seeds = writer();
        for (const Seeds::Seed& seed : seeds)
        {
            std::ofstream out(folder / seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
            // A file that could not be opened also fails this test.
            if (!out) status = 1;
            total += seed.bytes.size();
        }
        std::printf("%-16s %3zu seeds, %6zu bytes\n", harness.c_str(), seeds.size(), total);
        // A corpus writer without seeds counts as a failure; the regression loop has no such
        // check.
        if (seeds.empty()) status = 1;
    }
    for (const auto& [harness, writer] : Seeds::regressionWriters())
    {
        if (argc > 2 && std::find(argv + 2, argv + argc, harness) == argv + argc) continue;
        const fs::path folder = top / harness / "regression";
        fs::create_directories(folder);
        for (const Seeds::Seed& seed : writer())
        {
            std::ofstream out(folder / seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
            if (!out) status = 1;
            std::printf("%-16s regression %s\n", harness.c_str(), seed.name.c_str());
        }
    }
    return status;
}
