// Standard MIDI files of the openttd-openmsx package (31 real files, about
// 175,000 events, read in place): the whole corpus read through the codec's
// callback reader, beside midicsv converting the same files (its output thrown
// away); the corpus imported into a project's document model, beside
// Python's mido loading the same files; and the imported projects exported
// again at their files' divisions, beside csvmidi writing the same files from
// midicsv's text and mido loading and saving them. The program fails before
// it measures when a tool or the corpus is missing.

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/midifilereader.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/smf/mmidifilewriter.h"
#include "tessel/tests/model/support/tempotesting.h"

#include "runquietly.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const char* const kMidiFileBenchCorpus = "/usr/share/games/openttd/baseset/openmsx";

// Filled by main before any benchmark runs and only read afterwards. Entry i of the paths, of the
// file bytes and of the CSV paths belongs to the same MIDI file, so all three must keep the same
// order.
std::vector<std::string> gMidiFileBenchPaths;
// Whole files held in memory, so the codec, import and export benchmarks do not time disk reads,
// while the external tools open the files themselves.
std::vector<std::vector<uint8>> gMidiFileBenchFiles;
// midicsv's text of each file, for csvmidi to write back.
std::vector<std::string> gMidiFileBenchCsvPaths;
std::string gMidiFileBenchFolder;

// Counts what the codec reports.
class MidiFileBenchCounter : public MidiFileReader
{
public:
    using MidiFileReader::MidiFileReader;
    // The callbacks ignore their track argument, so one handle, the reader itself, can stand for
    // every track.
    Track createTrack(int32) override { return this; }
    void setTrackName(Track, const char8*) override {}
    void endTrack(Track, int64) override {}
    void onChannelEvent(Track, int64, uint8, uint8, uint8) override { ++events; }
    void onSysex(Track, int64, const uint8*, int32) override { ++events; }
    void onMetaEvent(Track, int64, uint8, int32, const uint8*) override { ++events; }
    void onTextEvent(Track, int64, uint8, int32, const uint8*) override { ++events; }
    void onTempo(int64, float) override { ++events; }
    void onTimeSignature(int64, int32, int32) override { ++events; }
    bool onMarker(int64, uint8, int32, const uint8*) override
    {
        ++events;
        return true;
    }
    int64 events = 0;
};

void CodecReadsTheCorpus(benchmark::State& state)
{
    int64 events = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reported at the end is the events of one pass over
        // the corpus and does not grow with the number of iterations.
        events = 0;
        for (std::vector<uint8>& bytes : gMidiFileBenchFiles)
        {
            FMemoryStream stream(bytes.data(), int32(bytes.size()));
            MidiFileBenchCounter reader(stream);
            reader.readFile(-1.0);
            events += reader.events;
        }
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = double(events);
}

void MidicsvReadsTheSameFiles(benchmark::State& state)
{
    // One process is started per file, so each iteration includes as many program starts as there
    // are files. The work is done outside this process: the wall-clock column shows it, the CPU
    // column does not.
    for (auto _ : state)
        for (const std::string& path : gMidiFileBenchPaths)
            if (BenchSupport::runQuietly({"/usr/bin/midicsv", path, "/dev/null"}) != 0)
                state.SkipWithError("midicsv failed");
}

void ImportIntoTheDocumentModel(benchmark::State& state)
{
    // The filter setup is shared by the whole process. Each benchmark that depends on the flags
    // sets them itself, so it gives the same result when a command-line filter runs it alone.
    PMidiSetup::instance()->getFileFilterSetup().importFlags = 0;
    for (auto _ : state)
        for (std::vector<uint8>& bytes : gMidiFileBenchFiles)
        {
            // A fresh project for each file keeps imports from piling up in one document. Building
            // and destroying it is part of the measured time.
            ModelTesting::TempoProject project;
            FMemoryStream stream(bytes.data(), int32(bytes.size()));
            MMidiFilter filter;
            filter.setStream(&stream);
            if (!filter.importInto(project.root)) state.SkipWithError("import failed");
        }
}

void MidoLoadsTheSameFiles(benchmark::State& state)
{
    // With "-c", Python puts "-c" in sys.argv[0], so the paths start at index 1. One interpreter
    // loads all files, so its start and the import of mido are paid once per iteration, not once
    // per file.
    std::vector<std::string> command = {"/usr/bin/python3", "-c",
                                        "import sys, mido\nfor p in sys.argv[1:]: mido.MidiFile(p)"};
    command.insert(command.end(), gMidiFileBenchPaths.begin(), gMidiFileBenchPaths.end());
    for (auto _ : state)
        if (BenchSupport::runQuietly(command) != 0) state.SkipWithError("mido failed");
}

// The corpus imported once; each run exports every project into memory.
void ExportTheImportedCorpus(benchmark::State& state)
{
    PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
    setup.importFlags = 0;
    setup.exportFlags = 0;
    // Held by pointer, so a project stays at its address while the vector grows. projects[i] and
    // divisions[i] come from the same file.
    std::vector<std::unique_ptr<ModelTesting::TempoProject>> projects;
    std::vector<int32> divisions;
    for (std::vector<uint8>& bytes : gMidiFileBenchFiles)
    {
        projects.push_back(std::make_unique<ModelTesting::TempoProject>());
        FMemoryStream stream(bytes.data(), int32(bytes.size()));
        MMidiFilter filter;
        filter.setStream(&stream);
        // An error set here, before the timing loop begins, makes that loop run zero times.
        if (!filter.importInto(projects.back()->root)) state.SkipWithError("import failed");
        // The division is the big-endian 16-bit word at offset 12 of a MIDI file, after the 4-byte
        // tag, 4-byte length, format and track count. Bytes 0x01 0xE0 give 1 * 256 + 224 = 480.
        // Data shorter than the 14-byte header falls back to 480.
        divisions.push_back(bytes.size() >= 14 ? (bytes[12] << 8 | bytes[13]) : 480);
    }
    int64 written = 0;
    for (auto _ : state)
    {
        written = 0;
        for (size_t i = 0; i < projects.size(); ++i)
        {
            // The resolution lives in the shared setup, not in the writer, so it has to be set
            // again before each file's export.
            setup.setExportResolution(divisions[i]);
            FMemoryStream out;
            MMidiFileWriter writer(&out, projects[i]->root, 1);
            if (!writer.exportRoot()) state.SkipWithError("export failed");
            written += out.getSize();
        }
        benchmark::DoNotOptimize(written);
    }
    // Puts the shared resolution back, so the last file's division does not carry over into later
    // code.
    setup.setExportResolution(PMidiFileFilterSetup::kDefaultResolution);
    state.counters["bytes"] = double(written);
}

void CsvmidiWritesTheSameFiles(benchmark::State& state)
{
    // Every conversion overwrites this one file, so repeated iterations do not fill the folder.
    const std::string out = gMidiFileBenchFolder + "/out.mid";
    for (auto _ : state)
        for (const std::string& path : gMidiFileBenchCsvPaths)
            if (BenchSupport::runQuietly({"/usr/bin/csvmidi", path, out}) != 0) state.SkipWithError("csvmidi failed");
}

// Loading and saving together: mido has no way to write what it did not read.
void MidoLoadsAndSavesTheSameFiles(benchmark::State& state)
{
    // Here sys.argv[1] is the output file and the inputs start at index 2, so the output path must
    // come before the appended corpus paths.
    std::vector<std::string> command = {"/usr/bin/python3", "-c",
                                        "import sys, mido\nfor p in sys.argv[2:]: mido.MidiFile(p).save(sys.argv[1])",
                                        gMidiFileBenchFolder + "/mido.mid"};
    command.insert(command.end(), gMidiFileBenchPaths.begin(), gMidiFileBenchPaths.end());
    for (auto _ : state)
        if (BenchSupport::runQuietly(command) != 0) state.SkipWithError("mido failed");
}

} // namespace

BENCHMARK(CodecReadsTheCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(MidicsvReadsTheSameFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportIntoTheDocumentModel)->Unit(benchmark::kMillisecond);
BENCHMARK(MidoLoadsTheSameFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportTheImportedCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(CsvmidiWritesTheSameFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(MidoLoadsAndSavesTheSameFiles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (access("/usr/bin/midicsv", X_OK) != 0 || access("/usr/bin/csvmidi", X_OK) != 0)
    {
        std::fprintf(stderr, "midifile_bench: /usr/bin/midicsv or csvmidi is missing: install the Debian package midicsv\n");
        return 1;
    }
    if (BenchSupport::runQuietly({"/usr/bin/python3", "-c", "import mido"}) != 0)
    {
        std::fprintf(stderr, "midifile_bench: mido is missing: install the Debian package python3-mido\n");
        return 1;
    }
    // With the error code passed in, a missing folder gives an empty iteration instead of an
    // exception, and the count check below reports it.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kMidiFileBenchCorpus, error))
        if (entry.path().extension() == ".mid") gMidiFileBenchPaths.push_back(entry.path().string());
    // Directory order is unspecified. Sorting gives every run the same sequence of files.
    std::sort(gMidiFileBenchPaths.begin(), gMidiFileBenchPaths.end());
    if (gMidiFileBenchPaths.size() < 31)
    {
        std::fprintf(stderr, "midifile_bench: the files of the Debian package openttd-openmsx are missing in %s\n",
                     kMidiFileBenchCorpus);
        return 1;
    }
    for (const std::string& path : gMidiFileBenchPaths)
    {
        std::ifstream in(path, std::ios::binary);
        gMidiFileBenchFiles.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char folder[] = "/tmp/midifile_bench.XXXXXX";
    if (!mkdtemp(folder))
    {
        std::fprintf(stderr, "midifile_bench: no temporary folder\n");
        return 1;
    }
    gMidiFileBenchFolder = folder;
    // The CSV texts are made before any timing, so the csvmidi benchmark measures only the way
    // back to MIDI. They are named by index: the third path becomes "2.csv".
    for (size_t i = 0; i < gMidiFileBenchPaths.size(); ++i)
    {
        const std::string csv = gMidiFileBenchFolder + "/" + std::to_string(i) + ".csv";
        if (BenchSupport::runQuietly({"/usr/bin/midicsv", gMidiFileBenchPaths[i], csv}) != 0)
        {
            std::fprintf(stderr, "midifile_bench: midicsv failed on %s\n", gMidiFileBenchPaths[i].c_str());
            return 1;
        }
        gMidiFileBenchCsvPaths.push_back(csv);
    }
    // Both run ahead of the benchmarks, which create projects and use the shared MIDI setup.
    FInitializer::runAll();
    FHostClasses::runRegistrars();
    // Initialize removes the flags it knows from argv; whatever is left is reported as
    // unrecognized and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gMidiFileBenchFolder, error);
    return 0;
}
