#include "gui/commands/gkeycommandsimport.h"

#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/files/ufileselector.h"
#include "gui/preferences/gcommandeditcontroller.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace KeyCommandsImportTests
{

using Keys = std::vector<std::string>;

std::string utf8Of(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

std::u16string utf16Of(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

Keys keysOf(GCommandManager& manager, const char8* category, const char8* name)
{
    std::vector<GKeyCommand*> bindings;
    manager.findKeyCommands(category, name, bindings);
    Keys keys;
    for (GKeyCommand* binding : bindings)
    {
        Veltraxon::String text;
        binding->getKey().toString(text, false);
        keys.push_back(utf8Of(text));
    }
    return keys;
}

// Every alert's text; answered at once.
std::vector<std::string> gImportAlerts;
int32 recordImportAlert(const FAlertRequest& request)
{
    gImportAlerts.push_back(request.text ? utf8Of(Veltraxon::String(request.text)) : "");
    return 1;
}

// A manager of its own with Edit/Copy on Command+C and Edit/Paste on
// Command+V, and the alerts recorded.
class KeyCommandsImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousPresenter = UAlert::setPresenter(&recordImportAlert);
        gImportAlerts.clear();
        manager = new GCommandManager;
        manager->addCommandWithKey("Edit", "Copy", UKeyCode::fromString(u"Command+C"));
        manager->addCommandWithKey("Edit", "Paste", UKeyCode::fromString(u"Command+V"));
    }
    void TearDown() override
    {
        manager->releaseRef();
        UAlert::setPresenter(previousPresenter);
    }

    bool importBytes(const std::string& bytes, bool macroFile)
    {
        auto* stream = new FMemoryStream;
        stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        stream->seek(0, 0);
        const bool imported = GKeyCommandsImport::importStream(*stream, macroFile, *manager);
        stream->releaseRef();
        return imported;
    }

    // The manager's settings file as it writes it.
    std::string settingsText(GCommandManager& source, const char8* root)
    {
        auto* list = new FAttributes;
        source.storeAttributes(*list);
        auto* stream = new FMemoryStream;
        {
            FXmlArchive archive(stream, true);
            archive.writeDocument(root, *list);
        }
        std::string bytes(static_cast<const char*>(stream->getData()), static_cast<size_t>(stream->getSize()));
        stream->releaseRef();
        list->releaseRef();
        return bytes;
    }

    GCommandManager* manager = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

const std::string kNotKeyFile = "This is not a key commands file!";
const std::string kWrongVersion = "Can not import this version of key commands file!";

// The fixtures come from an outside writer (/usr/bin/python3, byte for byte)
// and each is read into the same starting table.
TEST_F(KeyCommandsImport, FilesWrittenOutsideReadAsTheirLinesSay)
{
    QuivraTesting::TempFolder folder("keycommandstext");
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand(std::string("/usr/bin/python3 ") + QUIVRA_GUI_TEST_DATA +
                                            "/keycommandstext.py '" + folder.path + "' 2>&1",
                                        output),
              0)
        << "/usr/bin/python3 is needed\n"
        << output;

    const Keys unchangedCopy{"Command+C"};
    const Keys unchangedPaste{"Command+V"};
    struct Case
    {
        const char* file;
        bool imported;
        std::string message;
        Keys copy;
        Keys paste;
    } cases[] = {
        {"header_extra.key", true, "", {"Command+Shift+A"}, {}},
        {"version_12.key", false, kWrongVersion, unchangedCopy, unchangedPaste},
        {"version_0.key", false, kWrongVersion, unchangedCopy, unchangedPaste},
        {"version_tight.key", true, "", {"Command+Shift+A"}, {}},
        // Compared as 32-bit floats: 1.10000001 is 1.1 there, 1.1000001 is not.
        {"version_1_10000001.key", true, "", {"Command+Shift+A"}, {}},
        {"version_1_1000001.key", false, kWrongVersion, unchangedCopy, unchangedPaste},
        {"version_missing.key", false, kWrongVersion, unchangedCopy, unchangedPaste},
        {"version_line_empty.key", false, kWrongVersion, unchangedCopy, unchangedPaste},
        {"pad_10.key", true, "", {"Pad /"}, {}},
        {"pad_105.key", true, "", {"/"}, {}},
        {"pad_command_10.key", true, "", {"Command+/"}, {}},
        {"pad_star_10.key", true, "", {"Pad *"}, {}},
        // Found, so the table is cleared, but no key is given.
        {"shift_arrow.key", true, "", {}, {}},
        {"unknown.key", true, "", unchangedCopy, unchangedPaste},
        {"run_together.key", true, "", unchangedCopy, unchangedPaste},
        {"quote_runs.key", true, "", {"Command+J"}, {}},
        {"comments.key", true, "", {"Command+Shift+A"}, {}},
        {"crlf.key", true, "", {}, {"Command+P"}},
        {"lf_empty_key.key", true, "", {}, {"Command+P"}},
        // One chunk of 1023 bytes at most: the header passes, the version is missing.
        {"cr_only.key", false, kWrongVersion, unchangedCopy, unchangedPaste},
        {"line_1023.key", true, "", {"Command+Shift+A"}, {"Command+P"}},
        // The key line behind a 1023-byte comment is a line of its own.
        {"line_long.key", true, "", {}, {"Command+P"}},
        {"same_key_later.key", true, "", {}, {"Command+K"}},
        {"two_keys.key", true, "", {"Command+Shift+A", "Command+C"}, {}},
        {"wrong_header.key", false, kNotKeyFile, unchangedCopy, unchangedPaste},
        {"header_not_first.key", false, kNotKeyFile, unchangedCopy, unchangedPaste},
        {"empty.key", false, kNotKeyFile, unchangedCopy, unchangedPaste},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.file);
        TearDown();
        SetUp();
        const std::string bytes = QuivraTesting::readFile(folder.at(entry.file));
        ASSERT_TRUE(!bytes.empty() || std::string(entry.file) == "empty.key");
        EXPECT_EQ(importBytes(bytes, false), entry.imported);
        EXPECT_EQ(gImportAlerts, entry.message.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{entry.message});
        EXPECT_EQ(keysOf(*manager, "Edit", "Copy"), entry.copy);
        EXPECT_EQ(keysOf(*manager, "Edit", "Paste"), entry.paste);
    }
}

// A key bound to a command the file never names is still taken away: the
// first found line clears the table, and a later line's key moves.
TEST_F(KeyCommandsImport, KeysOfCommandsTheFileDoesNotNameGo)
{
    manager->addCommandWithKey("Transport", "Start", UKeyCode::fromString(u"Command+Shift+A"));
    EXPECT_TRUE(importBytes("# Key Commands File\n# Version: 1.1\n\"Edit\" \"Copy\" \"Command+Shift+A\"\n", false));
    EXPECT_EQ(keysOf(*manager, "Edit", "Copy"), (Keys{"Command+Shift+A"}));
    EXPECT_EQ(keysOf(*manager, "Transport", "Start"), Keys{});
    EXPECT_EQ(manager->findKeyCommand(UKeyCode::fromString(u"Command+Shift+A"))->getName(), "Copy");
    EXPECT_EQ(manager->countKeyCommands(), 1);
}

// The manager's own XML object is read before the text form; a macro
// commands file is read only as "MacroCommands".
TEST_F(KeyCommandsImport, XmlObjectsComeFirstAndMacroFilesReadOnlyTheirRoot)
{
    auto* source = new GCommandManager;
    source->addCommandWithKey("Edit", "Copy", UKeyCode::fromString(u"Command+Shift+C"));
    source->addCommand("Edit", "Paste");
    const std::string keyCommands = settingsText(*source, "KeyCommands");
    const std::string macroCommands = settingsText(*source, "MacroCommands");
    source->releaseRef();

    EXPECT_FALSE(importBytes(keyCommands, true));
    EXPECT_EQ(keysOf(*manager, "Edit", "Copy"), (Keys{"Command+C"}));
    EXPECT_TRUE(gImportAlerts.empty());

    EXPECT_TRUE(importBytes(macroCommands, true));
    EXPECT_EQ(keysOf(*manager, "Edit", "Copy"), (Keys{"Command+Shift+C"}));

    TearDown();
    SetUp();
    EXPECT_TRUE(importBytes(keyCommands, false));
    EXPECT_EQ(keysOf(*manager, "Edit", "Copy"), (Keys{"Command+Shift+C"}));
    // Neither the key object nor a key commands text: the text's message.
    EXPECT_FALSE(importBytes(macroCommands, false));
    EXPECT_EQ(gImportAlerts, (std::vector<std::string>{kNotKeyFile}));
}

// The editor's import, through the open dialog: the two types offered, the
// chosen file read into the editor's manager; a cancelled dialog and a file
// that cannot be opened do nothing and say nothing.
std::vector<std::string> gImportPopup;
std::string gImportChoice;
void answerImportDialog(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    gImportPopup.clear();
    for (const auto& entry : request.popupEntries)
        gImportPopup.push_back(utf8Of(entry));
    if (!gImportChoice.empty()) answer.paths.add(new FNPath(utf16Of(gImportChoice).c_str(), FPath::kFile));
}

TEST(KeyCommandsImportTypes, BothFileTypesAreKnownFromStartUp)
{
    // In a child process: the start-up records leave nothing behind there.
    EXPECT_EXIT(
        {
            FPreInitializer::runAll();
            const bool known =
                FFileType::findRegistered(u"key") == &GCommandEditController::keyCommandsFileType() &&
                FFileType::findRegistered(u"mac") == &GCommandEditController::macroCommandsFileType();
            std::_Exit(known ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(KeyCommandsImport, EditorImportReadsTheChosenFileIntoItsManager)
{
    QuivraTesting::TempFolder folder("keycommandsdialog");
    const UFileSelector::Runner previousRunner = UFileSelector::setRunner(&answerImportDialog);
    auto* controller = new GCommandEditController(manager, "KeyCommands");

    gImportChoice.clear();
    EXPECT_FALSE(controller->importKeyFile());
    EXPECT_NE(std::find(gImportPopup.begin(), gImportPopup.end(), "Key Commands File"), gImportPopup.end());
    EXPECT_NE(std::find(gImportPopup.begin(), gImportPopup.end(), "Macro Commands File"), gImportPopup.end());

    gImportChoice = folder.at("missing.key");
    EXPECT_FALSE(controller->importKeyFile());
    EXPECT_TRUE(gImportAlerts.empty());

    gImportChoice = folder.at("chosen.key");
    ASSERT_TRUE(QuivraTesting::writeFile(gImportChoice, "# Key Commands File\n# Version: 1.1\n\"Edit\" \"Paste\" "
                                                        "\"Command+Shift+V\"\n"));
    EXPECT_TRUE(controller->importKeyFile());
    EXPECT_EQ(keysOf(*manager, "Edit", "Paste"), (Keys{"Command+Shift+V"}));
    EXPECT_EQ(keysOf(*manager, "Edit", "Copy"), Keys{});

    // The same text under ".mac" is no macro commands object.
    gImportChoice = folder.at("chosen.mac");
    ASSERT_TRUE(QuivraTesting::writeFile(gImportChoice, "# Key Commands File\n# Version: 1.1\n\"Edit\" \"Copy\" "
                                                        "\"Command+Shift+C\"\n"));
    EXPECT_FALSE(controller->importKeyFile());
    EXPECT_EQ(keysOf(*manager, "Edit", "Copy"), Keys{});
    EXPECT_TRUE(gImportAlerts.empty());

    controller->releaseRef();
    UFileSelector::setRunner(previousRunner);
}

} // namespace KeyCommandsImportTests
