/*
 * Imports key commands by first reading the stream as XML and handing the attributes to the
 * manager, then, for a file that is not a macro file, rewinding and reading it as text. The text
 * path checks two heading lines, cuts each later line into fields that live across lines, and
 * binds a key for each line whose fields name a known command. The manager is changed as lines are
 * read, so bindings made before the stream ends are not taken back.
 */
#include "gui/commands/gkeycommandsimport.h"

#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/dialogs/ualert.h"
#include "storage/xml/fxmlarchive.h"

#include <charconv>
#include <cstring>
#include <string>

namespace
{

// The stream's line reader holds 1023 bytes and a terminator.
constexpr int64 kKeyImportLineSize = 1024;

// One instance serves the whole file. A new category clears the command and a new command clears
// the key, so a command never inherits the key of an earlier one. An empty line leaves all three,
// and readText then runs the last binding once more.
struct KeyImportFields
{
    std::string category;
    std::string command;
    std::string key;
};

// False at the end of the stream (nothing consumed); the line may be empty.
bool readKeyImportLine(FStream& stream, char8 (&line)[kKeyImportLineSize])
{
    // The position tells an empty line from the end: an empty line still moves past its line end.
    const int64 before = stream.tell();
    line[0] = 0;
    stream.readLine(line, kKeyImportLineSize);
    return stream.tell() != before;
}

// As "%f" behind the prefix reads it: white space, then a number; the
// locale's decimal mark plays no part. 0 when nothing reads.
float keyImportVersionOf(const char8* text)
{
    // std::from_chars accepts neither leading white space nor a plus sign, so both are skipped by
    // hand.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    if (*text == '+') ++text;
    float version = 0.0f;
    const char8* end = text + std::strlen(text);
    if (std::from_chars(text, end, version).ec != std::errc()) return 0.0f;
    return version;
}

// Widens each byte to one unit. The step through uint8 keeps byte 0xE9 at 0x00E9 where a signed
// char would give 0xFFE9.
std::u16string keyImportText16(const std::string& bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (char8 byte : bytes)
        text.push_back(static_cast<char16>(static_cast<uint8>(byte)));
    return text;
}

std::string keyImportKeyText(const std::string& quoted, float version)
{
    // An empty key text is not counted, so in a line ending with "" the line end itself can arrive
    // as text 4; it means no key.
    if (!quoted.empty() && (quoted[0] == '\n' || quoted[0] == '\r')) return {};
    std::string key = quoted;
    // "/" becomes "Pad /", a name UKeyCode::fromString knows; left bare it would read as the
    // character. Only the whole text matches, so "Command+/" stays as it is.
    if (version <= 1.0f && (key == "/" || key == "*" || key == "-" || key == "+" || key == ".")) key = "Pad " + key;
    if (key.find("Arrow") != std::string::npos && key.find("Shift") != std::string::npos) key.clear();
    return key;
}

// Texts between quotes, empty ones not counted; the fields keep what no
// quoted text of this line replaced.
void cutKeyImportLine(const char8* line, float version, KeyImportFields& fields)
{
    int32 index = 0;
    const char8* at = line;
    while (*at && index <= 4)
    {
        // Quotes only separate, so a line should begin with one: a space before it would count as
        // text 0 and shift category, command and key.
        if (*at == '"')
        {
            ++at;
            continue;
        }
        const char8* end = std::strchr(at, '"');
        if (!end) end = at + std::strlen(at);
        const std::string quoted(at, end);
        if (index == 0)
        {
            fields.category = quoted;
            fields.command.clear();
        }
        else if (index == 2)
        {
            fields.key.clear();
            fields.command = quoted;
        }
        else if (index == 4)
            fields.key = keyImportKeyText(quoted, version);
        ++index;
        // The cursor stays on the closing quote, which the next round skips, or on the terminator,
        // which ends the loop.
        at = end;
    }
}

} // namespace

namespace GKeyCommandsImport
{

Result readText(FStream& stream, GCommandManager& manager)
{
    char8 line[kKeyImportLineSize];
    if (!readKeyImportLine(stream, line) || line[0] == 0 || std::strncmp(line, kHeader, std::strlen(kHeader)) != 0)
        return Result::kNotKeyCommandsFile;
    if (!readKeyImportLine(stream, line) || line[0] == 0) return Result::kWrongVersion;
    float version = 0.0f;
    const size_t prefixLength = std::strlen(kVersionPrefix);
    if (std::strncmp(line, kVersionPrefix, prefixLength) == 0) version = keyImportVersionOf(line + prefixLength);
    // Written as a negated test so that "nan", which std::from_chars reads as a number, is refused
    // too.
    if (!(version > 0.0f) || version > kNewestVersion) return Result::kWrongVersion;

    bool nothingReplaced = true;
    KeyImportFields fields;
    while (readKeyImportLine(stream, line))
    {
        if (line[0] == '#') continue;
        cutKeyImportLine(line, version, fields);
        GCommand* command = manager.findCommand(fields.category.c_str(), fields.command.c_str());
        if (!command) continue;
        if (nothingReplaced)
        {
            manager.clearKeyCommands();
            nothingReplaced = false;
        }
        const std::u16string keyText = keyImportText16(fields.key);
        const UKeyCode key = UKeyCode::fromString(keyText.c_str(), false);
        // The key is taken away before it is given to this command; the other order would expose
        // the new binding to the removal.
        manager.removeKeyCommand(key);
        manager.addKeyCommand(fields.category.c_str(), fields.command.c_str(), key);
        manager.setMenuShortcut(command, key);
    }
    return Result::kImported;
}

const char16* messageFor(Result result)
{
    static const UTranslatedString notKeyFile("This is not a key commands file!");
    static const UTranslatedString wrongVersion("Can not import this version of key commands file!");
    switch (result)
    {
    case Result::kNotKeyCommandsFile:
        return notKeyFile.getText();
    case Result::kWrongVersion:
        return wrongVersion.getText();
    case Result::kImported:
        break;
    }
    return nullptr;
}

bool importStream(FStream& stream, bool macroFile, GCommandManager& manager)
{
    auto* attributes = new FAttributes;
    bool restored = false;
    bool readXml = false;
    {
        // The archive ends with this block, before the stream is rewound and read again as text.
        FXmlArchive archive(&stream, false);
        readXml = archive.readAttributes(macroFile ? kMacroCommandsRoot : kKeyCommandsRoot, *attributes);
    }
    if (readXml) restored = manager.restoreAttributes(*attributes);
    attributes->releaseRef();
    if (macroFile || restored) return restored;

    // The XML attempt has moved the position, and readText starts wherever the stream stands.
    stream.seek(0, 0);
    const Result result = readText(stream, manager);
    if (result == Result::kImported) return true;
    UAlert::showMessage(messageFor(result));
    return false;
}

} // namespace GKeyCommandsImport
