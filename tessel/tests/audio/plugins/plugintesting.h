#pragma once
// Helpers of the hosting tests: copies of the test plug-in bundles under
// names of their own, registered through the component registry, and the
// class identifiers the copies answer.

#include "base/components/fcomponentregistry.h"
#include "base/files/fnpath.h"
#include "base/object/fuid.h"
#include "testsupport/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plugintesting
{

// The class identifier of class `index` of a bundle copy named `name`, as
// the test plug-in makes it.
inline Veltraxon::FUID classIdOf(const std::string& name, int32 index)
{
    uint64 hash = 14695981039346656037ull;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return Veltraxon::FUID(static_cast<uint32>(hash >> 32), static_cast<uint32>(hash), 0x51454233,
                           static_cast<uint32>(index));
}

// How often the copy counted an event ("INITIALIZE", "TERMINATE", ...).
inline int eventCount(const std::string& name, const char* event)
{
    const char* value = std::getenv((std::string("QEB_") + event + "_" + name).c_str());
    return value ? std::atoi(value) : 0;
}

// A copy of a built test plug-in in a folder of its own, scanned by the
// registry; lives as long as the test. Its event counts start after the scan,
// so that the plug-in scanner's own instance (made when the program's start-up
// records ran earlier in the process) does not count.
class InstalledPlugin
{
public:
    explicit InstalledPlugin(const std::string& module)
    {
        static int counter = 0;
        name = module + std::to_string(getpid()) + "n" + std::to_string(++counter);
        namespace fs = std::filesystem;
        const std::string bundle = folder.path + "/" + name + ".bundle";
        fs::create_directories(bundle + "/Contents/x86_64-linux");
        fs::create_directories(bundle + "/Contents/Resources");
        fs::copy_file(QuivraTesting::besideProgram(QUIVRA_PLUGIN_MODULES) + "/" + module +
                          ".bundle/Contents/x86_64-linux/" + module + ".so",
                      bundle + "/Contents/x86_64-linux/" + name + ".so",
                      fs::copy_options::overwrite_existing);
        paths.push_back(FNPath::fromNative(folder.path, true));
        scanned = FComponentRegistry::instance()->scanFolder(&paths.back());
        // Every event the copy counted so far: "QEB_<EVENT>_<name>".
        const std::string suffix = "_" + name;
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            if (equals == std::string::npos || text.compare(0, 4, "QEB_") != 0 ||
                equals < 4 + suffix.size() ||
                text.compare(equals - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            baseline.emplace_back(text.substr(4, equals - suffix.size() - 4),
                                  std::atoi(text.c_str() + equals + 1));
        }
    }

    Veltraxon::FUID component() const { return classIdOf(name, 0); }
    Veltraxon::FUID controller() const { return classIdOf(name, 1); }
    int events(const char* event) const
    {
        int before = 0;
        for (const auto& [counted, count] : baseline)
            if (counted == event) before = count;
        return eventCount(name, event) - before;
    }

    std::string name;
    int32 scanned = 0;

private:
    QuivraTesting::TempFolder folder;
    std::list<FNPath> paths;
    std::vector<std::pair<std::string, int>> baseline;
};

} // namespace plugintesting
