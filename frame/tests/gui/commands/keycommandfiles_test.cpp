/*
 * Checks how key bindings are read and written in two forms: a binary record file and settings
 * held in FAttributes. Small helpers put the binary bytes together by hand, so the manager's
 * reader and writer are each compared with an independent picture of the format. KeyCommandRecords
 * works in memory on a manager of its own, which keeps those bindings away from other tests.
 * KeyCommandFiles goes through the global manager and real files, where options, folder and
 * existing files decide what is loaded or saved. bindingsOf() turns bindings into texts for the
 * comparisons.
 */
#include "gui/commands/gcommandmanager.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/falerthost.h"
#include "base/streams/fmemorystream.h"
#include "commands/commandtesting.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/settingstesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KeyCommandFileTests
{

using Bytes = std::vector<uint8>;
// Stands as the bare value 4 in the records and in the lines the Python script prints.
constexpr uint8 kCmd = UKeyCode::kCommand;

// Writes four bytes, lowest first: 1000000000 is 0x3B9ACA00 and becomes 00 CA 9A 3B. Going through
// uint32 gives negative counts a defined bit pattern, so -1 becomes four bytes FF.
void putInt(Bytes& out, int32 value)
{
    const auto bits = static_cast<uint32>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8>(bits >> shift));
}

// The length counts the closing zero: "Copy" is written as 5, its four letters and a 0 byte. An
// empty text is the length 0 alone, with no closing zero.
void putText(Bytes& out, const std::string& text)
{
    putInt(out, text.empty() ? 0 : static_cast<int32>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    if (!text.empty()) out.push_back(0);
}

// One record of the factory file.
Bytes record(const std::string& category, const std::string& name, uint8 b0, uint8 b1, uint8 b2)
{
    // After the two texts come three key bytes: the character, the virtual key, the modifiers.
    // "Edit"/"Copy" takes 9 + 9 + 3 = 21 bytes. Three zeros form the empty key, which stands for a
    // command without a binding.
    Bytes out;
    putText(out, category);
    putText(out, name);
    out.insert(out.end(), {b0, b1, b2});
    return out;
}

// The count is written as given and not taken from the records, so a test can announce more
// records than follow, or a negative number.
Bytes file(int32 count, std::initializer_list<Bytes> records)
{
    Bytes out;
    putInt(out, count);
    for (const Bytes& each : records)
        out.insert(out.end(), each.begin(), each.end());
    return out;
}

// Lists the bindings of one command as texts such as "Command+D", in the order the manager finds
// them. Comparing with Keys{} therefore means that the command has no binding.
std::vector<std::string> bindingsOf(GCommandManager& manager, const char8* category, const char8* name)
{
    std::vector<GKeyCommand*> found;
    manager.findKeyCommands(category, name, found);
    std::vector<std::string> texts;
    for (GKeyCommand* binding : found)
    {
        Veltraxon::String text;
        binding->getKey().toString(text, false);
        // The text is converted to 8-bit form before text8() is read; a null pointer from there
        // becomes an empty string, since std::string cannot be built from null.
        text.toMultiByte();
        texts.push_back(text.text8() ? text.text8() : "");
    }
    return texts;
}

using Keys = std::vector<std::string>;

// A manager of the test's own with "Edit" Copy (Command+C, and Command+
// Shift+C bound as well) and Duplicate (Command+D).
class KeyCommandRecords : public testing::Test
{
protected:
    // Copy starts with two bindings and Duplicate with one, so tests can tell the loss of one
    // binding from the loss of all, and see a key move between commands.
    void SetUp() override
    {
        manager = new GCommandManager;
        manager->addCommandWithKey("Edit", "Copy", UKeyCode(u'c', 0, kCmd));
        manager->addKeyCommand("Edit", "Copy", UKeyCode(u'c', 0, kCmd | UKeyCode::kShift));
        manager->addCommandWithKey("Edit", "Duplicate", UKeyCode(u'd', 0, kCmd));
    }
    void TearDown() override { manager->releaseRef(); }

    // What reading the bytes answers.
    bool read(const Bytes& bytes) { return readInto(*manager, bytes); }
    // Static and with the manager as a parameter, so tests can read the same bytes into a second
    // manager. The stream works on the caller's buffer, which must stay alive during the call; the
    // const_cast is there because the stream takes a writable pointer.
    static bool readInto(GCommandManager& target, const Bytes& bytes)
    {
        auto* stream = new FMemoryStream(const_cast<uint8*>(bytes.data()), static_cast<int32>(bytes.size()));
        bool answer;
        {
            // The inner block ends the archive before the reference to its stream is given back.
            FNewArchive archive(stream, false);
            answer = target.readBinary(archive);
        }
        stream->releaseRef();
        return answer;
    }
    Bytes written()
    {
        auto* stream = new FMemoryStream;
        {
            // The archive is destroyed before the bytes are fetched, so whatever it does on
            // closing has reached the stream.
            FNewArchive archive(stream, true);
            EXPECT_TRUE(manager->writeBinary(archive));
        }
        const auto* data = static_cast<const uint8*>(stream->getData());
        // Copies the bytes out, because the stream and its buffer may be gone after releaseRef().
        Bytes bytes(data, data + stream->getSize());
        stream->releaseRef();
        return bytes;
    }

    GCommandManager* manager = nullptr;
};

// The first read leaves Copy without a binding, so after the second one Command+D is its only key
// and Duplicate has lost it. A key thus belongs to one command at a time, and the later record
// wins.
TEST_F(KeyCommandRecords, TheEmptyKeyTakesEveryBindingAndAKeyMovesToTheRecordedCommand)
{
    EXPECT_TRUE(read(file(1, {record("Edit", "Copy", 0, 0, 0)})));
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Copy"), Keys{}) << "the default one too";

    EXPECT_TRUE(read(file(1, {record("Edit", "Copy", 'd', 0, kCmd)})));
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Copy"), (Keys{"Command+D"}));
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Duplicate"), Keys{}) << "the key moved";

    // Records of commands that do not exist: a key waits, the empty key goes.
    EXPECT_TRUE(read(file(2, {record("Plug", "Later", 'l', 0, kCmd), record("Plug", "Never", 0, 0, 0)})));
    // "Later" waits with its key until the command is registered below. "Never" carries the empty
    // key and leaves nothing to wait for, hence 1 and not 2.
    EXPECT_EQ(manager->countPendingKeyCommands(), 1);
    manager->addCommand("Plug", "Later");
    EXPECT_EQ(bindingsOf(*manager, "Plug", "Later"), (Keys{"Command+L"}));
}

// The record behind the count would take both bindings from Copy if it were read. The read still
// counts as a success: a count of zero or less is no damage and raises no alert here.
TEST_F(KeyCommandRecords, ACountBelowOneReadsNothing)
{
    for (int32 count : {0, -1, -2147483647})
    {
        EXPECT_TRUE(read(file(count, {record("Edit", "Copy", 0, 0, 0)}))) << count;
        EXPECT_EQ(bindingsOf(*manager, "Edit", "Copy").size(), 2u) << count;
    }
}

// File-wide because the presenter is a plain function pointer and has no place for a test's own
// state. Each check sets the counter to 0 first.
int32 gAlerts = 0;
std::u16string gAlertText;

// Stands in for the real alert, so no dialog opens, and keeps a copy of the text for the
// comparison. A missing text is kept as an empty string.
int32 countAlert(const FAlertRequest& request)
{
    ++gAlerts;
    gAlertText = request.text ? request.text : u"";
    return 1;
}

TEST_F(KeyCommandRecords, ADamagedRecordEndsTheReadWithAnAlertAndKeepsWhatCameBefore)
{
    // The presenter is shared by the process; the former one is kept here and put back at the end
    // of the test.
    FAlertHost::Presenter presenter = FAlertHost::setPresenter(&countAlert);
    gAlerts = 0;
    Bytes damaged = record("Edit", "Duplicate", 0, 0, 0);
    // Cuts two of the three key bytes. The category and the name are still whole, so the record
    // fails only at its key, and Duplicate must keep Command+D.
    damaged.resize(damaged.size() - 2);
    EXPECT_FALSE(read(file(2, {record("Edit", "Copy", 0, 0, 0), damaged})));
    EXPECT_EQ(gAlerts, 1);
    EXPECT_EQ(gAlertText, u"Could not read keycommands");
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Copy"), Keys{}) << "the first record stays applied";
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Duplicate"), (Keys{"Command+D"}));

    // Three more ways to fail: too few records for the count, a text length of 0x7FFFFFFF with no
    // text behind it, and one announced record with no bytes at all. Each must end with exactly
    // one alert, without looping through the count or trusting the length.
    const Bytes others[] = {
        // A count far beyond the records stops at the first that is not there.
        file(1000000000, {record("Edit", "Duplicate", 0, 0, 0)}),
        // A text longer than any record is no record.
        file(1, {Bytes{0xFF, 0xFF, 0xFF, 0x7F}}),
        file(1, {}),
    };
    for (const Bytes& bytes : others)
    {
        // A new manager for each case, so bindings removed by the first do not carry over to the
        // next.
        auto* fresh = new GCommandManager;
        fresh->addCommandWithKey("Edit", "Duplicate", UKeyCode(u'd', 0, kCmd));
        gAlerts = 0;
        EXPECT_FALSE(readInto(*fresh, bytes));
        EXPECT_EQ(gAlerts, 1);
        fresh->releaseRef();
    }
    FAlertHost::setPresenter(presenter);
}

// 0x263A does not fit in one byte: 0x3A goes into the first and 0x26 into the second, where the
// virtual key would stand. Bit 7 of the modifiers marks this, making 0x04 into 0x84. "Arrow" shows
// the other use of the second byte, virtual key 13 without the mark.
TEST_F(KeyCommandRecords, ACharacterAbove255IsWrittenInItsTwoBytesWithBit7OfTheModifiers)
{
    manager->addCommand("Signs", "Smile");
    manager->addKeyCommand("Signs", "Smile", UKeyCode(0x263A, 0, kCmd));
    manager->addCommand("Signs", "Arrow");
    manager->addKeyCommand("Signs", "Arrow", UKeyCode(0, 13, UKeyCode::kShift));
    const Bytes bytes = written();
    const Bytes smile = record("Signs", "Smile", 0x3A, 0x26, 0x84);
    const Bytes arrow = record("Signs", "Arrow", 0x00, 13, 0x01);
    // Searched for rather than compared as a whole, since the count and the records of the
    // fixture's own commands are in the bytes too.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), smile.begin(), smile.end()), bytes.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), arrow.begin(), arrow.end()), bytes.end());

    // Reading back must undo the packing completely: the character is whole again, the virtual key
    // is 0 and the mark is gone from the modifiers.
    auto* other = new GCommandManager;
    other->addCommand("Signs", "Smile");
    EXPECT_TRUE(readInto(*other, bytes));
    GKeyCommand* back = other->findKeyCommand(UKeyCode(0x263A, 0, kCmd));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getKey().character, 0x263A);
    EXPECT_EQ(back->getKey().virtualKey, 0);
    EXPECT_EQ(back->getKey().modifiers, kCmd);
    other->releaseRef();
}

// Three bindings and one empty record for Paste make the count 4. The bindings of "Gone" and
// "Waiting" are left out, and the count leaves them out too; otherwise a reader would look for
// records that do not follow.
TEST_F(KeyCommandRecords, TheFileHoldsTheBindingsThenAnEmptyRecordForEveryCommandWithout)
{
    manager->addCommand("Edit", "Paste");
    manager->addKeyCommand("Gone", "Plugin", UKeyCode(u'g', 0, kCmd)); // a command that is not registered
    manager->addPendingKeyCommand(new GKeyCommand("Edit", "Waiting", UKeyCode(u'w', 0, kCmd)));
    const Bytes expected =
        file(4, {record("Edit", "Copy", 'c', 0, kCmd), record("Edit", "Copy", 'c', 0, kCmd | 1),
                 record("Edit", "Duplicate", 'd', 0, kCmd), record("Edit", "Paste", 0, 0, 0)});
    EXPECT_EQ(written(), expected);
}

// Copy has three keys here and gets a list, Duplicate has one and gets a plain text, and Paste has
// none and gets no "Key" at all. Code that reads these settings has to cope with the three shapes.
TEST_F(KeyCommandRecords, SettingsKeepOneBindingAsATextAndSeveralAsAList)
{
    manager->addKeyCommand("Edit", "Copy", UKeyCode(0, 13, kCmd));
    manager->addCommand("Edit", "Paste");
    auto* stored = new FAttributes;
    EXPECT_TRUE(manager->storeAttributes(*stored));
    FAttributes* edit = stored->nextObject("Categories");
    ASSERT_NE(edit, nullptr);
    Veltraxon::String name;
    ASSERT_TRUE(edit->getString("Name", name));
    EXPECT_EQ(name, "Edit");
    // Each nextObject() call moves on in the queue, so the three commands must be fetched in the
    // order they were registered.
    FAttributes* copy = edit->nextObject("Commands");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getListCount("Key"), 3);
    Veltraxon::String key;
    ASSERT_TRUE(copy->nextString("Key", key));
    EXPECT_EQ(key, u"Command+C");
    FAttributes* duplicate = edit->nextObject("Commands");
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(std::u16string(duplicate->getWideStringPtr("Key")), u"Command+D");
    FAttributes* paste = edit->nextObject("Commands");
    ASSERT_NE(paste, nullptr);
    EXPECT_FALSE(paste->hasAttribute("Key")) << "every command, also one without a key";
    EXPECT_EQ(stored->getQueueCount("Macros"), 0);
    // The objects fetched with nextObject() are released here along with the root, the inner ones
    // before those that hold them.
    for (FAttributes* each : {paste, duplicate, copy, edit, stored})
        each->releaseRef();
}

// Builds settings in the shape the manager stores: no "Key" for an empty list, a text for one key,
// a wide list for several. A null name leaves out "Name" and so makes a damaged entry.
FAttributes* storedKeys(const char8* category, std::initializer_list<std::pair<const char8*, Keys>> commands)
{
    auto* list = new FAttributes;
    auto* entry = new FAttributes;
    entry->setString("Name", category);
    for (const auto& [name, keys] : commands)
    {
        auto* command = new FAttributes;
        if (name) command->setString("Name", name);
        if (keys.size() == 1) command->setString("Key", keys.front().c_str());
        if (keys.size() > 1)
            for (const std::string& key : keys)
                command->addStringAsWide("Key", key.c_str());
        entry->queueObject("Commands", command);
    }
    list->queueObject("Categories", entry);
    return list;
}

// Copy is listed without a key and loses both bindings; Duplicate gives up Command+D for its two
// listed keys. The entry without a name ends the reading of the category, so Paste after it keeps
// Command+V and never gets Command+Q.
TEST_F(KeyCommandRecords, RestoringSettingsRebindsListedCommandsAndKeepsTheOthers)
{
    manager->addCommandWithKey("Edit", "Paste", UKeyCode(u'v', 0, kCmd));
    FAttributes* list = storedKeys("Edit", {{"Copy", {}},
                                            {"Duplicate", {"Command+C", "Command+Shift+D"}},
                                            {nullptr, {"Command+E"}},
                                            {"Paste", {"Command+Q"}}});
    EXPECT_TRUE(manager->restoreAttributes(*list));
    list->releaseRef();
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Copy"), Keys{}) << "listed without a key";
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Duplicate"), (Keys{"Command+C", "Command+Shift+D"}));
    EXPECT_EQ(bindingsOf(*manager, "Edit", "Paste"), (Keys{"Command+V"})) << "after a command without a name";

    // The keys of macros are read only while macros are on.
    manager->addCommandWithKey("Macro", "Mine", UKeyCode(u'm', 0, kCmd));
    FAttributes* macroKeys = storedKeys("Macro", {{"Mine", {"Command+J"}}});
    manager->restoreAttributes(*macroKeys);
    EXPECT_EQ(bindingsOf(*manager, "Macro", "Mine"), (Keys{"Command+M"}));
    manager->setOptions(manager->getOptions() | GCommandManager::kMacrosEnabled);
    // The same attributes are read a second time, so their read positions go back to the start
    // first.
    macroKeys->rewindLists();
    manager->restoreAttributes(*macroKeys);
    EXPECT_EQ(bindingsOf(*manager, "Macro", "Mine"), (Keys{"Command+J"}));
    macroKeys->releaseRef();
}

// The first list leaves two keys waiting for "Late". The second finds the waiting list in use and
// is dropped, so the count stays 2 and "Later" gets no key when it is registered. The two keys of
// one list do not shut each other out.
TEST_F(KeyCommandRecords, KeysOfUnknownCommandsWaitOnlyWhileNothingElseWaits)
{
    FAttributes* list = storedKeys("Plug", {{"Late", {"Command+L", "Command+K"}}});
    manager->restoreAttributes(*list);
    EXPECT_EQ(manager->countPendingKeyCommands(), 2);
    FAttributes* more = storedKeys("Plug", {{"Later", {"Command+J"}}});
    manager->restoreAttributes(*more);
    EXPECT_EQ(manager->countPendingKeyCommands(), 2) << "dropped: bindings waited already";
    manager->addCommand("Plug", "Late");
    EXPECT_EQ(bindingsOf(*manager, "Plug", "Late"), (Keys{"Command+L", "Command+K"}));
    manager->addCommand("Plug", "Later");
    EXPECT_EQ(bindingsOf(*manager, "Plug", "Later"), Keys{});
    list->releaseRef();
    more->releaseRef();
}

// ----- The files on disk, through the global manager ----------------------------------

class KeyCommandFiles : public QuivraTesting::SettingsFolderTest
{
protected:
    // The base class goes first because it sets up the folders used below. Persistence is switched
    // on, since loadKeyCommands() reads nothing without it, and bindings are reset before the test
    // adds its own two commands.
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        options = manager.getOptions();
        manager.setOptions(options | GCommandManager::kPersist);
        manager.resetKeyCommands();
        manager.addCommandWithKey("FileKeys", "Copy", UKeyCode(u'c', 0, kCmd));
        manager.addCommandWithKey("FileKeys", "Duplicate", UKeyCode(u'd', 0, kCmd));
    }
    // Undoes the changes to the shared manager. "PyKeys" is removed in each case, though one test
    // alone registers it.
    void TearDown() override
    {
        manager.setOptions(options);
        manager.removeCommands("FileKeys");
        manager.removeCommands("PyKeys");
        manager.resetKeyCommands();
        SettingsFolderTest::TearDown();
    }
    // The binary factory file lies in the application folder and the settings file in the settings
    // folder, so a test can provide either one without the other.
    std::filesystem::path factoryFile() const { return application / "Key Commands.bin"; }
    std::filesystem::path settingsFile() const { return settings / "Key Commands"; }
    void writeFactory(const Bytes& bytes)
    {
        // The stream is closed when the function returns, so the bytes are in the file before a
        // test calls loadKeyCommands().
        std::ofstream out(factoryFile(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    GCommandManager& manager = GCommandManager::instance();
    uint32 options = 0;
};

// A record with a key adds to the bindings: Copy keeps Command+C and gains Command+K. The second
// file holds an empty key, which would remove both, so their survival shows that it was not read.
TEST_F(KeyCommandFiles, TheFactoryFileIsReadWhenThereAreNoSettings)
{
    writeFactory(file(1, {record("FileKeys", "Copy", 'k', 0, kCmd)}));
    GCommandManager::loadKeyCommands();
    EXPECT_EQ(bindingsOf(manager, "FileKeys", "Copy"), (Keys{"Command+C", "Command+K"}));
    EXPECT_TRUE(std::filesystem::exists(factoryFile()));

    // Without persistence nothing is read.
    manager.setOptions(options & ~GCommandManager::kPersist);
    writeFactory(file(1, {record("FileKeys", "Copy", 0, 0, 0)}));
    GCommandManager::loadKeyCommands();
    EXPECT_EQ(bindingsOf(manager, "FileKeys", "Copy"), (Keys{"Command+C", "Command+K"}));
}

// An empty file is valid, unlike a damaged one: no question appears and the file is not removed.
TEST_F(KeyCommandFiles, AFactoryFileWithNoRecordsChangesNothingAndStays)
{
    for (int32 count : {0, -3})
    {
        writeFactory(file(count, {}));
        GCommandManager::loadKeyCommands();
        EXPECT_EQ(bindingsOf(manager, "FileKeys", "Copy"), (Keys{"Command+C"}));
        EXPECT_TRUE(std::filesystem::exists(factoryFile())) << count;
    }
    EXPECT_EQ(questions, 0);
}

// Three records are announced, two follow, and the second lacks its last byte. Copy's empty key is
// applied before the damage is met; then comes one report and the file is deleted, while a file
// read without error stays in place.
TEST_F(KeyCommandFiles, ADamagedFactoryFileIsReportedAndRemovedSoItIsNotReadAgain)
{
    Bytes bytes =
        file(3, {record("FileKeys", "Copy", 0, 0, 0), record("FileKeys", "Duplicate", 'x', 0, kCmd)});
    bytes.resize(bytes.size() - 1);
    writeFactory(bytes);
    GCommandManager::loadKeyCommands();
    EXPECT_EQ(questions, 1) << "\"Could not read keycommands\"";
    EXPECT_EQ(bindingsOf(manager, "FileKeys", "Copy"), Keys{}) << "what was read stays";
    EXPECT_FALSE(std::filesystem::exists(factoryFile()));
}

// saveKeyCommands() obeys the persistence option and answers false without it, while
// writeKeyCommands() writes regardless.
TEST_F(KeyCommandFiles, SavingWritesOnlyWithPersistenceAndTheEditorsWriteAlways)
{
    manager.setOptions(options & ~GCommandManager::kPersist);
    EXPECT_FALSE(GCommandManager::saveKeyCommands());
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_TRUE(GCommandManager::writeKeyCommands());
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    // Removed so that the file found at the end can only come from saveKeyCommands().
    std::filesystem::remove(settingsFile());
    manager.setOptions(options | GCommandManager::kPersist);
    EXPECT_TRUE(GCommandManager::saveKeyCommands());
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
}

// Copy is stored with three keys and Duplicate with one. The factory file would strip Copy of
// every key, so finding three after loading shows that the settings were used in its place.
TEST_F(KeyCommandFiles, TheSettingsFileComesBackWithListsTextsAndWinsOverTheFactoryFile)
{
    manager.addKeyCommand("FileKeys", "Copy", UKeyCode(u'c', 0, kCmd | UKeyCode::kShift));
    manager.addKeyCommand("FileKeys", "Copy", UKeyCode(0, 13, kCmd));
    ASSERT_TRUE(GCommandManager::writeKeyCommands());
    std::string output;
    // Checks from outside that the settings file is well-formed XML. Errors are sent to the
    // captured output so that a failure can show them.
    EXPECT_EQ(QuivraTesting::runCommand("xmllint --noout '" + settingsFile().string() + "' 2>&1", output), 0)
        << output;
    writeFactory(file(1, {record("FileKeys", "Copy", 0, 0, 0)}));
    // Moves the bindings away from what was saved, so the load has something to bring back.
    manager.resetKeyCommands();
    manager.removeKeyCommandsOf("FileKeys", "Duplicate");
    GCommandManager::loadKeyCommands();
    EXPECT_EQ(bindingsOf(manager, "FileKeys", "Copy").size(), 3u);
    EXPECT_EQ(bindingsOf(manager, "FileKeys", "Duplicate"), (Keys{"Command+D"}));
}

// A separate implementation in Python writes one file and reads the other, so a mistake shared by
// the manager's own reader and writer would still show. Stop starts with Command+S and ends
// without a key, because the script's file holds an empty record for it.
TEST_F(KeyCommandFiles, AFileWrittenByPythonIsReadAndTheFileWeWriteReadsBackInPython)
{
    manager.addCommand("PyKeys", "Play");
    manager.addCommand("PyKeys", "Smile");
    manager.addCommandWithKey("PyKeys", "Stop", UKeyCode(u's', 0, kCmd));
    manager.addCommand("PyKeys", "Arrow");
    const std::string script =
        std::string("/usr/bin/python3 ") + QUIVRA_GUI_TEST_DATA + "/keycommandsbin.py ";
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand(script + "write '" + factoryFile().string() + "'", output), 0)
        << "/usr/bin/python3 is needed";
    GCommandManager::loadKeyCommands();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(bindingsOf(manager, "PyKeys", "Play"), (Keys{"Command+P"}));
    EXPECT_NE(manager.findKeyCommand(UKeyCode(0x263A, 0, kCmd)), nullptr);
    EXPECT_EQ(bindingsOf(manager, "PyKeys", "Stop"), Keys{});
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 13, UKeyCode::kShift))->getName(), "Arrow");
    // "Later" was not registered when the file was loaded, so its key waited and is bound only
    // now.
    manager.addCommand("PyKeys", "Later");
    EXPECT_EQ(bindingsOf(manager, "PyKeys", "Later"), (Keys{"Control+L"}));

    const std::filesystem::path ours = temp.get() / "ours.bin";
    {
        auto* stream = new FMemoryStream;
        {
            FNewArchive archive(stream, true);
            ASSERT_TRUE(manager.writeBinary(archive));
        }
        std::ofstream out(ours, std::ios::binary);
        out.write(static_cast<const char*>(stream->getData()),
                  static_cast<std::streamsize>(stream->getSize()));
        stream->releaseRef();
    }
    ASSERT_EQ(QuivraTesting::runCommand(script + "read '" + ours.string() + "'", output), 0) << output;
    // The fields are category, name, character, virtual key and modifiers. Smile's 9786 is 0x263A
    // joined again from its two bytes, with modifiers 4 and no mark left; Stop, without a binding,
    // shows as three zeros.
    for (const char* line : {"PyKeys|Play|112|0|4\n", "PyKeys|Smile|9786|0|4\n", "PyKeys|Arrow|0|13|1\n",
                             "PyKeys|Later|108|0|8\n", "PyKeys|Stop|0|0|0\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
}

} // namespace KeyCommandFileTests
