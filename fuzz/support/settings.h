#pragma once
// A scratch settings folder for the whole process: the program's settings and
// application folders and the freedesktop base folders point into a fresh
// temporary folder, so that no harness (nor the seed writer) reads or writes
// the user's own settings. Made before the start-up runs, since initialisers
// already read settings files.

#include "platform/files/standardfolders.h"
#include "support/fuzzing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Fuzzing
{

struct SettingsFolders
{
    std::string settings;
    std::string application;
};

inline const SettingsFolders& settingsFolders()
{
    static ScratchFolder scratch;
    static const SettingsFolders folders = []
    {
        SettingsFolders made;
        if (scratch.path.empty()) std::abort(); // never fall back to the real folders
        made.settings = scratch.path + "/settings";
        made.application = scratch.path + "/application";
        std::filesystem::create_directories(made.settings);
        std::filesystem::create_directories(made.application);
        setenv("XDG_CONFIG_HOME", (scratch.path + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch.path + "/data").c_str(), 1);
        if (!Platform::setStandardFolder(Platform::kSettingsFolder, made.settings.c_str())) std::abort();
        return made;
    }();
    return folders;
}

// The application folder too, for readers that fall back to it.
inline void redirectApplicationFolder()
{
    if (!Platform::setStandardFolder(Platform::kContentsFolder, settingsFolders().application.c_str()))
        std::abort();
}

} // namespace Fuzzing

namespace Fuzzing
{

// The input as the settings file of that (ASCII) name; false when it cannot
// be written.
inline bool asSettingsFile(const char16_t* name, const uint8_t* data, size_t size)
{
    std::string file = settingsFolders().settings + "/";
    for (const char16_t* c = name; *c; ++c)
        file += static_cast<char>(*c);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

} // namespace Fuzzing
