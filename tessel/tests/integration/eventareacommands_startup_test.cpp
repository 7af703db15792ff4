// After the program's start-up records ran, every command the event area
// carries out is a program command, so that the user can give it a key in
// the key commands; those without a default key get none, and those the
// project window binds keep their keys.

#include "base/object/finitializer.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

struct Named
{
    const char* category;
    const char* name;
};

// The event area's command table, as its handler spells the names.
const Named kEventAreaTable[] = {
    {"Transport", "Locators to Selection"},
    {"Edit", "Solo"},
    {"Edit", "Solo Defeat"},
    {"Edit", "Mute"},
    {"Edit", "Record Enable"},
    {"Edit", "Open Device Panel"},
    {"Edit", "Monitor"},
    {"Edit", "Edit Channel Settings"},
    {"Edit", "Edit QEB Instrument"},
    {"Edit", "Lock/Unlock Track"},
    {"Edit", "Lane Display Type"},
    {"Edit", "Select All"},
    {"Edit", "Open"},
    {"Edit", "Select None"},
    {"Edit", "Select in Loop"},
    {"Edit", "Select All on Tracks"},
    {"Edit", "Select Equal Vertical"},
    {"Edit", "Invert Selection"},
    {"Edit", "Paste"},
    {"Edit", "Paste Time"},
    {"Edit", "Paste at Origin"},
    {"Edit", "Paste Time at Origin"},
    {"Edit", "Paste by Name"},
    {"Edit", "Split"},
    {"Edit", "Glue"},
    {"Edit", "Insert"},
    {"Edit", "Mute Objects"},
    {"Edit", "Unmute Objects"},
    {"Edit", "Mute/Unmute Objects"},
    {"Edit", "Group"},
    {"Edit", "Ungroup"},
    {"Edit", "Lock"},
    {"Edit", "Unlock"},
    {"Edit", "Split At Cursor"},
    {"Edit", "Split Loop"},
    {"Edit", "Fill Loop"},
    {"Edit", "Delete Time"},
    {"Edit", "Insert Silence"},
    {"Edit", "Insert Bars"},
    {"Edit", "Global Copy"},
    {"Edit", "Activate Next Part"},
    {"Edit", "Activate Previous Part"},
    {"Edit", "Move"},
    {"Edit", "Duplicate"},
    {"Edit", "Delete"},
    {"Edit", "Cut"},
    {"Edit", "Cut Time"},
    {"Edit", "Copy"},
    {"Edit", "Repeat"},
    {"Edit", "Split Range"},
    {"Edit", "Crop Range"},
    {"Edit", "Move to Cursor"},
    {"Edit", "Size"},
    {"Edit", "Delete Later"},
    {"Edit", "To Real Copy"},
    {"Edit", "Move to Front"},
    {"Edit", "Move to Back"},
    {"Edit", "Snap Events"},
    {"Edit", "Select from Start to Cursor"},
    {"Edit", "Select from Cursor to End"},
    {"Color", "Apply"},
    {"Nudge", "Left"},
    {"Nudge", "Right"},
    {"Project", "Duplicate Tracks"},
    {"Project", "Edit Inplace"},
};

int countNamed(GCommandManager& commands, const char* category, const char* name)
{
    GCommandCategory* found = commands.findCategory(category);
    int count = 0;
    if (found)
        for (GCommand* command : *found)
            if (command->getName().text8() && std::strcmp(command->getName().text8(), name) == 0) ++count;
    return count;
}

} // namespace

TEST(EventAreaCommandsStartUp, EveryCommandOfTheEventAreaIsKnownAndOnlyTheProjectWindowsKeysAreBound)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    FPostInitializer::runAll();
    GCommandManager& commands = GCommandManager::instance();
    // A second registration (an editor's start-up run again) adds nothing.
    PTrackViewList::registerCommands();
    for (const Named& command : kEventAreaTable)
    {
        SCOPED_TRACE(std::string(command.category) + "/" + command.name);
        EXPECT_NE(commands.findCommand(command.category, command.name), nullptr)
            << "no key can be given to it";
        EXPECT_EQ(countNamed(commands, command.category, command.name), 1) << "listed more than once";
    }

    // Commands no menu or key table names come without a key.
    for (const char* name :
         {"Group", "Ungroup", "Crop Range", "Fill Loop", "Repeat", "Insert", "Split Range", "Move to Front"})
    {
        std::vector<GKeyCommand*> keys;
        commands.findKeyCommands("Edit", name, keys);
        EXPECT_TRUE(keys.empty()) << name << " got a key";
    }
    // Those the project window binds keep their keys, and fire what they did.
    struct Bound
    {
        const char* category;
        const char* name;
        UKeyCode key;
    };
    const Bound bound[] = {
        {"Edit", "Copy", UKeyCode(u'c', 0, UKeyCode::kCommand)},
        {"Edit", "Select All", UKeyCode(u'a', 0, UKeyCode::kCommand)},
        {"Transport", "Locators to Selection", UKeyCode(u'p', 0, 0)},
    };
    for (const Bound& each : bound)
    {
        SCOPED_TRACE(each.name);
        GKeyCommand* binding = commands.findKeyCommand(each.key);
        ASSERT_NE(binding, nullptr);
        EXPECT_TRUE(binding->isCommand(each.category, each.name));
    }
}
