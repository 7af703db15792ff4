#pragma once
// Helpers shared by the XML tests: memory streams over text, the test data
// folder, and running Debian's Python on a script.

#include "base/streams/fmemorystream.h"
#include "testsupport/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace XmlTesting
{

// A memory stream holding the bytes, positioned at the start; one reference
// for the caller.
inline FMemoryStream* streamOf(const std::string& bytes)
{
    auto* stream = new FMemoryStream;
    if (!bytes.empty()) stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream->seek(0, 0);
    return stream;
}

inline std::string contentOf(FMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.getData()),
                       static_cast<size_t>(stream.getSize()));
}

inline std::filesystem::path dataFolder()
{
    return QuivraTesting::sourcePath(__FILE__).parent_path() / "data";
}

using QuivraTesting::readFile;
using QuivraTesting::writeFile;

// Runs Debian's own interpreter (not the first python3 on the PATH, which may
// lack expat) on a script file with its arguments; its standard output, or
// "EXIT <status>" appended when it failed.
inline std::string runPython(const std::filesystem::path& script,
                             const std::vector<std::filesystem::path>& arguments)
{
    std::string command = "/usr/bin/python3 '" + script.string() + "'";
    for (const std::filesystem::path& argument : arguments)
        command += " '" + argument.string() + "'";
    command += " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "EXIT popen";
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) output += "EXIT " + std::to_string(status);
    return output;
}

inline std::string runPython(const std::filesystem::path& script, const std::filesystem::path& argument)
{
    return runPython(script, std::vector<std::filesystem::path>{argument});
}

using QuivraTesting::TempFolder;

} // namespace XmlTesting
