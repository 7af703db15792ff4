#pragma once
// The program's standard folders, found by location kind: the settings folder
// ($XDG_CONFIG_HOME, else ~/.config, then "Quivra"; made when missing), a
// private temporary folder made once per run with mkdtemp under $TMPDIR (else
// /tmp), the application's Contents folder (the folder that holds the running
// program), a fourth kind that nothing fills, whose text is empty, and the
// data folders other programs' shared files lie in: the user's ($XDG_DATA_HOME,
// else ~/.local/share) and the machine's ($XDG_DATA_DIRS, else /usr/local/share
// and /usr/share), in the place of the application-support domains. Data
// folders are never made.
//
// Each kind can be pointed elsewhere with setStandardFolder, so that tests and
// start-up code can move every folder into a place of their own. Paths are
// UTF-8 without a trailing separator, so the root is the empty text. Safe to
// call from any thread.

#include <string>
#include <vector>

namespace Platform
{

enum StandardFolderKind
{
    kSettingsFolder = 1,
    kTemporaryFolder = 2,
    kContentsFolder = 3,
    kUnsetFolder = 4,
    kUserDataFolder = 5,
    // A list: getStandardFolder answers its first folder.
    kSharedDataFolders = 6,
};

// The folder of a location kind; kUnsetFolder gives the empty text. False for
// any other kind, or when the folder cannot be told (no home folder, mkdtemp
// or /proc/self/exe failing); `path` is then unchanged.
bool getStandardFolder(int kind, std::string& path);

// Every folder of a kind, in search order: the list of kSharedDataFolders, the
// one folder of the other kinds (none for kUnsetFolder). False as
// getStandardFolder.
bool getStandardFolders(int kind, std::vector<std::string>& paths);

// Points a kind at `path` (absolute; trailing separators are dropped) for the
// rest of the run; null takes the kind back to its own folder. False for
// kUnsetFolder, an unknown kind or a path that is not absolute. The folder is neither made nor
// checked here. The shared data folders become that one folder.
bool setStandardFolder(int kind, const char* path);

} // namespace Platform
