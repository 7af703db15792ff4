// Seeds of the key commands text harness: the file as people write it (the
// program writes no such file), with LF, CR LF and CR-only line ends, the
// old keypad names, a refused version, quote runs and a long line; and a
// key commands object as the manager writes it, for the whole import.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "gui/commands/gcommandmanager.h"
#include "storage/xml/fxmlarchive.h"

#include <string>

namespace
{

Seeds::Bytes keyFileSeed(uint8_t form, const std::string& text)
{
    Seeds::Bytes bytes{form};
    const Seeds::Bytes body = Seeds::bytesOf(text);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::string keyFileObject(const char8* root)
{
    auto* manager = new GCommandManager;
    manager->addCommandWithKey("Edit", "Copy", UKeyCode::fromString(u"Command+Shift+C"));
    manager->addCommand("Transport", "Stop");
    auto* list = new FAttributes;
    manager->storeAttributes(*list);
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        archive.writeDocument(root, *list);
    }
    const Seeds::Bytes bytes = Seeds::contentOf(*stream);
    stream->releaseRef();
    list->releaseRef();
    manager->releaseRef();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

QUIVRA_SEEDS(keyfiletext)
{
    const std::string head = "# Key Commands File\n# Version: 1.1\n";
    return {
        {"lf", keyFileSeed(0, head + "\"Edit\" \"Copy\" \"Command+Shift+A\"\n\"Edit\" \"Paste\" \"\"\n")},
        {"crlf", keyFileSeed(0, "# Key Commands File\r\n# Version: 1.1\r\n\"Transport\" \"Stop\" \"Pad *\"\r\n"
                                "# a comment\r\n\"Edit\" \"Paste\" \"\"\r\n")},
        {"cr_only", keyFileSeed(0, "# Key Commands File\r# Version: 1.1\r\"Edit\" \"Copy\" \"Command+X\"\r")},
        {"old_keypad", keyFileSeed(0, "# Key Commands File\n# Version: 1.0\n\"Transport\" \"Stop\" \"/\"\n"
                                      "\"Edit\" \"Copy\" \"Shift+Up Arrow\"\n")},
        {"refused_version", keyFileSeed(0, "# Key Commands File\n# Version: 1.2\n\"Edit\" \"Copy\" \"A\"\n")},
        {"quote_runs", keyFileSeed(0, head + "\"Edit\"\"\"\"Copy\"  \"\"\"Command+J\"\"\n\"Edit\"\"Paste\"\"K\"\n")},
        {"long_line", keyFileSeed(0, head + "#" + std::string(1022, 'x') + "\"Edit\" \"Paste\" \"Command+P\"\n")},
        {"same_key", keyFileSeed(1, head + "\"Edit\" \"Copy\" \"Command+K\"\n\"Transport\" \"Start\" \"Command+K\"\n")},
        {"key_object", keyFileSeed(1, keyFileObject("KeyCommands"))},
        {"macro_object", keyFileSeed(3, keyFileObject("MacroCommands"))},
    };
}
