// The plug-in bundles as outside tools see them: each exports its entry
// points and nothing else, and the records in their debug information have
// the layout the interface header fixes. Both tools are required; a missing
// one fails the test.

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{

// Callers paste this path into shell commands between single quotes, so it must hold no single
// quote itself.
std::string modules()
{
    return QuivraTesting::besideProgram(QUIVRA_PLUGIN_MODULES);
}

// The command's standard output; `ok` false when it could not run or failed.
std::string shellOutput(const std::string& command, bool& ok)
{
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    // A missing tool still yields a pipe, because popen only starts a shell. The shell then exits
    // with 127, which shows at pclose.
    ok = pipe != nullptr;
    if (!pipe) return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    // The wait status is 0 only when the command exited normally with code 0, so a crash or a
    // missing tool also counts as failure.
    ok = pclose(pipe) == 0;
    return output;
}

TEST(PlugInBundles, ExportOnlyTheirEntryPoints)
{
    int bundles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(modules()))
    {
        // Each entry of the folder is taken for a bundle whose binary repeats its stem:
        // QvGain.bundle holds QvGain.so. A stray file there fails the test at readelf.
        const std::string name = entry.path().stem().string();
        const std::string code = entry.path().string() + "/Contents/x86_64-linux/" + name + ".so";
        bool ok = false;
        const std::string table = shellOutput("readelf -W --dyn-syms '" + code + "'", ok);
        ASSERT_TRUE(ok) << "readelf (binutils) is needed: " << code;
        std::set<std::string> exported;
        std::istringstream lines(table);
        std::string line;
        // Num: Value Size Type Bind Vis Ndx Name
        const std::regex symbol(R"(^\s*\d+:\s+\S+\s+\d+\s+\S+\s+(GLOBAL|WEAK)\s+\S+\s+(\S+)\s+(\S+))");
        while (std::getline(lines, line))
        {
            std::smatch match;
            // Group 2 is the section index, where UND marks an imported symbol, and group 3 is the
            // name. LOCAL symbols never match the pattern.
            if (std::regex_search(line, match, symbol) && match[2] != "UND") exported.insert(match[3]);
        }
        // Comparing whole sets catches a missing entry point as well as an extra export.
        EXPECT_EQ(exported, (std::set<std::string>{"GetPluginFactory", "bundleEntry", "bundleExit"})) << name;
        ++bundles;
    }
    // Without this count an empty folder would pass with nothing checked. Adding or removing a
    // bundle means changing the number.
    EXPECT_EQ(bundles, 22);
}

// The -1 stays when pahole prints no size, so an unknown record can't match an expected one.
struct Layout
{
    int size = -1;
    std::map<std::string, int> offsets;
};

Layout layoutOf(const std::string& record)
{
    bool ok = false;
    const std::string text = shellOutput(
        "pahole -C " + record + " '" + modules() + "/QvGain.bundle/Contents/x86_64-linux/QvGain.so'", ok);
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value. After a
    // failure the layout comes back without usable values.
    EXPECT_TRUE(ok) << "pahole (dwarves) is needed";
    Layout layout;
    std::istringstream lines(text);
    std::string line;
    // pahole puts offset and size behind each member: stepCount followed by 772 and 4 gives offset
    // 772. An array's bracket is skipped, so only its name is the key.
    const std::regex member(R"((\w+)(\[\d+\])?;\s+/\*\s+(\d+)\s+\d+\s+\*/)");
    const std::regex size(R"(/\* size: (\d+),)");
    while (std::getline(lines, line))
    {
        std::smatch match;
        if (std::regex_search(line, match, member)) layout.offsets[match[1]] = std::stoi(match[3]);
        if (std::regex_search(line, match, size)) layout.size = std::stoi(match[1]);
    }
    return layout;
}

TEST(PlugInBundles, RecordLayoutsInTheDebugInformation)
{
    struct Case
    {
        const char* record;
        int size;
        std::map<std::string, int> offsets;
    };
    // The numbers pin a packed layout: in ProcessSetup the eight-byte sampleRate starts at 12 and
    // ends at 20, the whole size. Aligned to eight it would start at 16 and the record would grow
    // to 24. Only the listed members are compared.
    const Case cases[] = {
        {"ParameterInfo",
         792,
         {{"shortTitle", 260}, {"stepCount", 772}, {"defaultNormalizedValue", 776}, {"flags", 788}}},
        {"UnitInfo", 268, {{"name", 8}, {"programListId", 264}}},
        {"BusInfo", 276, {{"name", 12}, {"busType", 268}, {"flags", 272}}},
        {"ProcessSetup", 20, {{"sampleRate", 12}}},
        {"AudioBusBuffers", 20, {{"silenceFlags", 4}, {"channelBuffers32", 12}}},
        {"ProcessData", 76, {{"inputs", 20}, {"outputs", 28}, {"inputEvents", 52}, {"processContext", 68}}},
        {"ProcessContext",
         104,
         {{"sampleRate", 4}, {"projectTimeMusic", 36}, {"frameRate", 92}, {"samplesToNextClock", 100}}},
        {"Event", 40, {{"ppqPosition", 8}, {"type", 18}, {"data", 20}}},
    };
    for (const Case& c : cases)
    {
        const Layout layout = layoutOf(c.record);
        EXPECT_EQ(layout.size, c.size) << c.record;
        // A member that was not found reads as -1 and fails under its own name, where a bare at()
        // would throw and end the test.
        for (const auto& [field, offset] : c.offsets)
            EXPECT_EQ(layout.offsets.count(field) ? layout.offsets.at(field) : -1, offset)
                << c.record << "." << field;
    }
}

} // namespace
