#pragma once
// Importing key commands from a file the user picked: the command manager's
// own XML objects "KeyCommands" and "MacroCommands", and the key commands
// text file, which the program only reads:
//
//     # Key Commands File (anything may follow)
//     # Version: 1.1
//     "category" "command" "Command+Shift+A"
//
// Lines beginning with "#" are comments. A line is cut at every double quote,
// empty texts not counted: texts 0, 2 and 4 are category, command and key
// (the untranslated key text), the others ignored. Lines are read as the
// stream's 1024-byte line reader gives them, so a longer line reads as
// several. Versions up to 1.0 wrote the keypad keys "/", "*", "-", "+", "."
// bare; keys with both "Shift" and "Arrow" are never imported.
//
// The first line naming a known command clears every key command first, so
// the file replaces the table; a file naming none leaves it as it was.

#include "base/strings/vstring.h"

class FStream;
class GCommandManager;

namespace GKeyCommandsImport
{

enum class Result
{
    kImported,
    kNotKeyCommandsFile, // line 1 missing or not the header
    kWrongVersion        // line 2 missing, without version, or not in (0, 1.1]
};

constexpr const char8* kHeader = "# Key Commands File";
constexpr const char8* kVersionPrefix = "# Version:";
constexpr float kNewestVersion = 1.1f;
constexpr const char8* kKeyCommandsRoot = "KeyCommands";
constexpr const char8* kMacroCommandsRoot = "MacroCommands";
constexpr const char8* kKeyFileExtension = "key";
constexpr const char8* kMacroFileExtension = "mac";

// Reads the text form from the stream's position into the manager. Nothing
// is touched unless the header and version pass.
Result readText(FStream& stream, GCommandManager& manager);

// The message shown for a result (null for kImported), translated.
const char16* messageFor(Result result);

// The whole import of an opened file: a macro commands file reads only
// "MacroCommands"; any other tries "KeyCommands", then the text form from
// the start. A refused text file shows its message. True when the manager
// restored from the file or the text was read to its end.
bool importStream(FStream& stream, bool macroFile, GCommandManager& manager);

} // namespace GKeyCommandsImport
