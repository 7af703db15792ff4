/*
 * Compares the default key commands of the arrange window with a list of category, name and key
 * text. The first test reads the command table as plain data, row by row and in order. The second
 * registers the same table with the command manager and asks it both ways, from command to keys
 * and from key to command, in a child process because the manager is one shared instance. Keys are
 * written here as text and parsed into UKeyCode before they are compared.
 */
#include "app/texts/arrangecommands.h"

#include "base/strings/vstring.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// One expected row. A command with several keys has one row for each key, with the same category
// and name repeated.
struct ArrangeCommandRow
{
    const char* category;
    const char* name;
    // The key in the stored text form; empty for none.
    const char16* key;
};

// The default commands as the user's key command list shows them.
const ArrangeCommandRow kArrangeCommandRows[] = {
    {"File", "New Project", u"Command+N"},
    {"File", "Open Project", u"Command+O"},
    {"File", "Save Project", u"Command+S"},
    {"File", "Save As", u"Command+Shift+S"},
    {"File", "Manage Projects", u"Command+Shift+M"},
    {"File", "Help", u"F1"},
    {"File", "Quit", u"Command+Q"},
    {"File", "Mixdown", u""},
    {"File", "Export to Music Library", u""},
    {"File", "Import Audiofile", u"Command+I"},
    {"Edit", "Undo", u"Command+Z"},
    {"Edit", "Redo", u"Command+Shift+Z"},
    {"Edit", "Cut", u"Command+X"},
    {"Edit", "Copy", u"Command+C"},
    {"Edit", "Paste", u"Command+V"},
    {"Edit", "Delete", u"Backspace"},
    {"Edit", "Delete", u"Del"},
    {"Edit", "Select All", u"Command+A"},
    {"Edit", "Select None", u"Command+Shift+A"},
    {"Edit", "Select in Loop", u""},
    {"Edit", "Snap On/Off", u"J"},
    {"Edit", "Duplicate", u"Command+D"},
    {"Edit", "Split At Cursor", u"Command+T"},
    {"Edit", "Move to Cursor", u"Command+L"},
    {"Edit", "Split Loop", u""},
    {"Edit", "Snap Events", u"Q"},
    {"Edit", "Solo", u"S"},
    {"Edit", "Mute", u"M"},
    {"Edit", "Record Enable", u"R"},
    {"Edit", "Mute/Unmute Objects", u"Command+M"},
    {"Project", "Add Track", u"Command+Pad +"},
    {"Project", "Add Track", u"Command++"},
    {"Project", "Remove Track", u"Command+Backspace"},
    {"Project", "Remove Track", u"Command+Del"},
    {"Project", "Toggle Automation Mode", u"A"},
    {"Project", "Show/Hide Tuner", u"T"},
    {"Project", "Show/Hide Virtual Keyboard", u"K"},
    {"Project", "Show/Hide Track Icons", u"I"},
    {"Project", "Show/Hide Remote Setup", u"F"},
    {"Project", "Show Edit Zone", u"E"},
    {"Project", "Show Mixer", u"1"},
    {"Project", "Show Inspector", u"2"},
    {"Project", "Show Media", u"3"},
    {"Project", "Show Editor", u"4"},
    {"Project", "Show Playorder", u"5"},
    {"Project", "Show Configuration", u"6"},
    {"Navigate", "Left", u"Left Arrow"},
    {"Navigate", "Right", u"Right Arrow"},
    {"Navigate", "Up", u"Up Arrow"},
    {"Navigate", "Down", u"Down Arrow"},
    {"Navigate", "Add Left", u"Shift+Left Arrow"},
    {"Navigate", "Add Right", u"Shift+Right Arrow"},
    {"Navigate", "Add Up", u"Shift+Up Arrow"},
    {"Navigate", "Add Down", u"Shift+Down Arrow"},
    {"Navigate", "Bottom", u"End"},
    {"Zoom", "Zoom In", u"H"},
    {"Zoom", "Zoom Out", u"G"},
    {"Zoom", "Zoom Full", u"Shift+G"},
    {"Zoom", "Zoom to Selection Horizontally", u"Shift+P"},
    {"Zoom", "Zoom Last", u"Shift+H"},
    {"Zoom", "Zoom Tracks Minimal", u"Shift+1"},
    {"Zoom", "Zoom Tracks 1 Row", u"Shift+2"},
    {"Zoom", "Zoom Tracks 2 Rows", u"Shift+3"},
    {"Zoom", "Zoom Tracks 4 Rows", u"Shift+4"},
    {"Transport", "Locators to Selection", u"P"},
    {"Transport", "Locate Selection", u"L"},
    {"Transport", "To Left Locator", u"Home"},
    {"Transport", "To Left Locator", u"."},
    {"Transport", "Start", u"Enter"},
    {"Transport", "Stop", u"Pad0"},
    {"Transport", "StartStop", u"Space"},
    {"Transport", "Record", u"Pad *"},
    {"Transport", "Record", u"Insert"},
    {"Transport", "Rewind", u"Pad -"},
    {"Transport", "Forward", u"Pad +"},
    {"Transport", "Return to Zero", u"Pad ."},
    {"Transport", "Return to Zero", u","},
    {"Transport", "Cycle", u"Pad /"},
    {"Transport", "Cycle", u"/"},
    {"Transport", "Cycle", u"-"},
    {"Transport", "Metronome On", u"C"},
    {"Transport", "Locate Next Marker", u"Shift+N"},
    {"Transport", "Locate Previous Marker", u"Shift+B"},
    {"Transport", "One Button Record", u"Command+R"},
    {"Transport", "One Button Record", u"Command+Pad *"},
    {"File", "Export MIDI Loop", u""},
    {"Project", "Open Pool", u"Command+P"},
};

// Builds a key code from the three key fields of a table row. Virtual key and modifiers are
// narrowed to 8 bits, so their values have to fit into 0 to 255.
UKeyCode arrangeKeyOf(const GCommandEntry& row)
{
    return UKeyCode(row.character, static_cast<uint8>(row.virtualKey), static_cast<uint8>(row.modifiers));
}

// Gives the text form of a key, in the display spelling when display is set. A null text comes
// back as the empty string, which keeps the std::u16string constructor from reading a null
// pointer.
std::u16string arrangeKeyText(const UKeyCode& key, bool display)
{
    Veltraxon::String text;
    key.toString(text, display);
    return std::u16string(text.text16() ? text.text16() : u"");
}

TEST(ArrangeCommands, TheTableHoldsTheDefaultCommandsInOrder)
{
    const GCommandEntry* table = ArrangeCommands::getTable();
    ASSERT_NE(table, nullptr);
    // Has to stop the test when it fails: the loop runs to countCommands() and uses the same index
    // for the expected rows, so a longer table would read past their end.
    ASSERT_EQ(ArrangeCommands::countCommands(), static_cast<int32>(std::size(kArrangeCommandRows)));
    for (int32 i = 0; i < ArrangeCommands::countCommands(); ++i)
    {
        const GCommandEntry& row = table[i];
        const ArrangeCommandRow& expected = kArrangeCommandRows[i];
        SCOPED_TRACE(std::string(expected.category) + " " + expected.name);
        EXPECT_STREQ(row.category, expected.category);
        EXPECT_STREQ(row.name, expected.name);
        EXPECT_EQ(row.flags, 0);
        const UKeyCode key = arrangeKeyOf(row);
        // An empty text means the row must carry no key. Such a row ends here, so that the empty
        // text is not handed to the key parser.
        if (!*expected.key)
        {
            EXPECT_TRUE(key.isEmpty());
            continue;
        }
        // Both sides are normalized first, so that two ways of storing the same key do not count
        // as a difference; what is compared is the key and not its spelling.
        EXPECT_EQ(key.normalized(), UKeyCode::fromString(expected.key).normalized());
        // The integer form is compared as well, so the match does not rest on the equality
        // operator of UKeyCode alone.
        EXPECT_EQ(key.normalized().toInt(), UKeyCode::fromString(expected.key).normalized().toInt());
    }
}

// Registered with the command manager of a fresh process: every key is bound
// to its command (no row loses its key to another), the doubled commands
// carry both keys, and the Command modifier shows as Ctrl.
int arrangeCommandsMisbound()
{
    GCommandManager& manager = GCommandManager::instance();
    // Changes the process-wide manager and is not taken back here, which is why this function is
    // called only in a child process.
    manager.registerCommands(ArrangeCommands::getTable(), ArrangeCommands::countCommands());
    int failures = 0;
    auto fail = [&failures](const ArrangeCommandRow& row, const char* what)
    {
        ++failures;
        std::fprintf(stderr, "%s %s: %s\n", row.category, row.name, what);
    };
    for (const ArrangeCommandRow& row : kArrangeCommandRows)
    {
        // The two lookups that follow still run when the command is missing, so one faulty row may
        // be counted more than once; the caller only asks whether the count is 0.
        if (!manager.findCommand(row.category, row.name)) fail(row, "no command");
        std::vector<GKeyCommand*> bindings;
        manager.findKeyCommands(row.category, row.name, bindings);
        // The expected number of keys is the number of rows with this category and name and a
        // non-empty key. Transport "Cycle" has three such rows and must show 3 bindings each time
        // the outer loop meets it, while "Mixdown" has one row without a key and must show 0.
        size_t expected = 0;
        for (const ArrangeCommandRow& other : kArrangeCommandRows)
            if (std::strcmp(other.category, row.category) == 0 && std::strcmp(other.name, row.name) == 0 &&
                *other.key)
                ++expected;
        if (bindings.size() != expected) fail(row, "wrong number of default keys");
        if (!*row.key) continue;
        // The way back, from key to command. If two rows claimed one key, this lookup could answer
        // with only one command, and the row of the other would fail.
        GKeyCommand* bound = manager.findKeyCommand(UKeyCode::fromString(row.key));
        if (!bound || !bound->isCommand(row.category, row.name)) fail(row, "its key is bound elsewhere");
    }
    GKeyCommand* newProject = manager.findKeyCommand(UKeyCode::fromString(u"Command+N"));
    // The stored form spells the modifier "Command", and the display form asked for with true must
    // spell it "Ctrl". The null check comes first, as getKey() is called on the result.
    if (!newProject || arrangeKeyText(newProject->getKey(), true) != u"Ctrl+N")
    {
        ++failures;
        std::fprintf(stderr, "Command does not show as Ctrl\n");
    }
    return failures;
}

TEST(ArrangeCommands, RegisteredEveryKeyReachesItsCommand)
{
    // The child starts the binary from the beginning, so its manager holds no commands that other
    // tests of this process registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Any number of failures becomes exit code 1; the details are on the child's stderr, which the
    // empty pattern does not judge.
    EXPECT_EXIT(std::exit(arrangeCommandsMisbound() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
