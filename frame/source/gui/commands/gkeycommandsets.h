#pragma once
// Alternative key sets: named snapshots of the key commands, each an XML
// object "KeyCommands" in a file of its own in "Alt_Keycommands" of the
// user's settings folder. A set file is any file there of the "XML File" type
// (extension "xml"); its name without the extension names the set. The
// folder's listing is sorted by the bytes of the UTF-8 names, so the list,
// loading, deleting and the toggle agree on one order whatever the folder
// iterator gives.
//
// Sets act on names, never on positions in a fresh listing: a folder changed
// since the list was shown must not make another file load or go.

#include "base/strings/vstring.h"

#include <string>
#include <vector>

class FAttributes;
class GCommandManager;

namespace GKeyCommandSets
{

constexpr const char8* kFolderName = "Alt_Keycommands";
constexpr const char8* kRoot = "KeyCommands";

// Native paths; empty when the folder cannot be told.
std::string userFolder();
std::string shippedFolder();

// The set names, sorted.
std::vector<std::string> list();

// A name that stays inside the folder: not empty, no '/' or NUL, not
// beginning with '.'.
bool isValidName(const std::string& name);

// Writes the key commands as the set `name` (replacing one of that name)
// through a new file renamed into place. False for an invalid name or when
// the file could not be written whole.
bool store(const std::string& name, FAttributes& keyCommands);
// Reads the set into the manager: false when it is missing, holds no
// "KeyCommands" or the manager refused it.
bool load(const std::string& name, GCommandManager& manager);
bool remove(const std::string& name);

// The toggle's cursor into the sorted sets (process-wide, from 0).
int32& cursor();

// At start-up: the shipped folder is copied to the user only when the user
// has no folder of that name.
void installShippedSets();

} // namespace GKeyCommandSets
