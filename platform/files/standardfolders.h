#pragma once
// The program's standard folders, found by location kind: the settings folder
// ($XDG_CONFIG_HOME, else ~/.config, then "Quivra"; made when missing), a
// private temporary folder made once per run with mkdtemp under $TMPDIR (else
// /tmp), the application's Contents folder (the folder that holds the running
// program) and a fourth kind that nothing fills, whose text is empty.
//
// Each kind can be pointed elsewhere with setStandardFolder, so that tests and
// start-up code can move every folder into a place of their own. Paths are
// UTF-8 without a trailing separator, so the root is the empty text. Safe to
// call from any thread.

#include <string>

namespace Platform
{

enum StandardFolderKind
{
    kSettingsFolder = 1,
    kTemporaryFolder = 2,
    kContentsFolder = 3,
    kUnsetFolder = 4,
};

// The folder of a location kind; kUnsetFolder gives the empty text. False for
// any other kind, or when the folder cannot be told (no home folder, mkdtemp
// or /proc/self/exe failing); `path` is then unchanged.
bool getStandardFolder(int kind, std::string& path);

// Points a kind at `path` (absolute; trailing separators are dropped) for the
// rest of the run; null takes the kind back to its own folder. False for
// kUnsetFolder, an unknown kind or a path that is not absolute. The folder is neither made nor
// checked here.
bool setStandardFolder(int kind, const char* path);

} // namespace Platform
