// Loading a large skin: from its compiled cache (the file's bytes read, then
// the node trees) beside parsing the same skin from its XML text, with a
// plain read of the cache file's bytes as the floor. The skin has 300
// templates of 40 views each and 200 colour and size definitions in its
// scheme.

#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "gui/description/uicompiledfile.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Builds the XML in memory. The views of a template stand side by side in steps of 10 pixels, so
// view 39 has the size '390,0,50,20'. View names repeat from template to template, while template
// and colour names are unique.
std::string compiledBenchSkin()
{
    std::string text = "<skin><header/><scheme>";
    for (int i = 0; i < 200; ++i)
        text += "<color name='c" + std::to_string(i) + "' rgb='#102030'/>";
    text += "</scheme><templates>";
    for (int t = 0; t < 300; ++t)
    {
        text += "<template name='T" + std::to_string(t) + "' size='0,0,400,300' title='Window'>";
        for (int v = 0; v < 40; ++v)
            text += "<text name='value" + std::to_string(v) + "' size='" + std::to_string(v * 10) +
                    ",0,50,20' style='border'/>";
        text += "</template>";
    }
    return text + "</templates></skin>";
}

// Holds the two forms of one skin that the benchmarks load. The cache is written from the
// description parsed out of the same text, so both loads have the same content to build.
struct CompiledBenchFiles
{
    CompiledBenchFiles()
    {
        UTranslator::global()->setCurrentCode("us");
        xml = compiledBenchSkin();
        UIWizard wizard;
        wizard.parseText(xml.c_str());
        // The compiled form is first written to memory and then copied to disk in one piece.
        FMemoryStream stream;
        UICompiledFile file(stream);
        file.writeDescription(wizard.getDescription());
        // The name is fixed, and opening with "wb" replaces a file left by an earlier run.
        path = (std::filesystem::temp_directory_path() / "quivra-compiledcache-bench.compiled").string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(stream.getData(), 1, static_cast<size_t>(stream.getSize()), out);
        std::fclose(out);
    }
    ~CompiledBenchFiles() { std::filesystem::remove(path); }

    std::string xml;
    std::string path;
};

// A function-local static is built on the first call and destroyed at program end, which also
// removes the file. The benchmarks call this before their timed loop, so the building isn't
// measured.
CompiledBenchFiles& compiledBenchFiles()
{
    static CompiledBenchFiles files;
    return files;
}

// Reads in blocks of 64 KB until fread returns 0, and appends only the bytes it got. A file of
// 150000 bytes arrives as 65536, 65536 and 18928; an empty one gives an empty vector.
std::vector<uint8> compiledBenchRead(const std::string& path)
{
    std::vector<uint8> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    uint8 buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(in);
    return bytes;
}

void BM_SkinFromCompiledCache(benchmark::State& state)
{
    CompiledBenchFiles& files = compiledBenchFiles();
    for (auto _ : state)
    {
        // The read from disk is timed as part of the load; the floor benchmark measures this call
        // alone.
        std::vector<uint8> bytes = compiledBenchRead(files.path);
        // The bytes are declared before the stream and the stream is released within the pass, so
        // the buffer lives longer than the stream, whether or not the stream keeps its own copy.
        auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
        UICompiledFile file(*stream);
        UIDescription* description = file.readDescription(false);
        benchmark::DoNotOptimize(description);
        if (!description)
        {
            state.SkipWithError("the cache did not read back");
            // This path leaves the loop early, so the stream has to be released here as well.
            stream->release();
            break;
        }
        description->release();
        stream->release();
    }
}

void BM_SkinParsedFromXml(benchmark::State& state)
{
    CompiledBenchFiles& files = compiledBenchFiles();
    for (auto _ : state)
    {
        // A new wizard on each pass keeps nothing from the previous parse; its destruction is
        // inside the measured time too.
        UIWizard wizard;
        wizard.parseText(files.xml.c_str());
        benchmark::DoNotOptimize(wizard.peekDescription());
    }
}

// The floor: the cache file's bytes read, nothing made of them.
void BM_CacheFileBytesOnly(benchmark::State& state)
{
    CompiledBenchFiles& files = compiledBenchFiles();
    for (auto _ : state)
    {
        std::vector<uint8> bytes = compiledBenchRead(files.path);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Turns the time into bytes per second, taking the size of the file on disk once for each
    // pass.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(files.path)));
}

} // namespace

BENCHMARK(BM_SkinFromCompiledCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinParsedFromXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheFileBytesOnly)->Unit(benchmark::kMillisecond);
