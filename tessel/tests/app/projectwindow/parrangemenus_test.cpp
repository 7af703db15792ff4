// The project window's key commands and menus: the 84 rows registered with
// the manager's lock lifted and set back, and the File, Project, Edit, Audio,
// Transport and Devices menus item by item, with the credits from the skin and the
// web links.

#include "app/projectwindow/parrangemenus.h"

#include "app/projectwindow/parrangeweblinks.h"
#include "app/texts/arrangecommands.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/furl.h"
#include "base/streams/fmemorystream.h"
#include "gui/application/gapplication.h"
#include "gui/application/uapplication.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fresourcenodes.h"
#include "gui/graphics/udibitmap.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/presets/gurlcollection.h"
#include "gui/skin/uiwizard.h"
#include "midi/logical/logicalsettings.h"
#include "platform/imageio/image.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/skintemplate.h"

#include "model/automation/pautomationcommandhandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Plain text of a string, for comparing with literals. The conversion changes the object it is
// called on, so it runs on a copy and the const argument stays as it was. A null text8() becomes
// "", because a std::string must not be built from a null pointer.
std::string menuText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return copy.text8() ? copy.text8() : "";
}

// What a menu shows: "-" for a separator, "title [category/name]" for a
// command entry, "title >" for a sub-menu.
std::vector<std::string> menuRows(const UMenu& menu)
{
    // One row goes in per item, separators included, so a row's index is also the item's index in
    // the menu. The tests below rely on this when they call getItem() with a position taken from
    // the rows.
    std::vector<std::string> rows;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        // A separator is settled first, so its title is never read.
        if (item->isSeparator())
        {
            rows.emplace_back("-");
            continue;
        }
        // The sub-menu test comes before the category test: an item that had both would show as
        // "title >" without its command. An item with neither keeps the bare title, as "Plain
        // Quivra" does in the credits menu.
        std::string row = menuText(item->getTitle());
        if (item->getSubMenu())
            row += " >";
        else if (!item->getCommandCategory().isEmpty())
            row += " [" + menuText(item->getCommandCategory()) + "/" + menuText(item->getCommandName()) + "]";
        rows.push_back(row);
    }
    return rows;
}

// Writes a links document that ArrangeWebLinks::loadLinks() can read, from pairs of name and
// title. The links share one address, since the rows compared here show the title and the name but
// not the address. It returns void because the ASSERT inside needs that; a failed assertion leaves
// this function, not the calling test.
void writeMenuLinks(FMemoryStream& stream, const std::vector<std::pair<const char16*, const char16*>>& links)
{
    auto* list = new FAttributes;
    for (const auto& [name, title] : links)
    {
        auto* url = new FUrl(u"https://example.org/page");
        // The name goes last in the constructor and becomes the command name in the menu, as in
        // "Urls/home"; the title is what the item shows.
        list->addListObject("Entries", new GUrlEntry(url, title, nullptr, name), true);
        url->releaseRef();
    }
    {
        // The inner block destroys the archive before the list is released and the stream is
        // rewound, so it no longer works on either of them.
        FXmlArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeDocument(ArrangeWebLinks::kListName, *list));
    }
    list->releaseRef();
    // Back to the first byte: a reader handed the stream as the write left it would begin at its
    // end.
    stream.rewind();
}

// The menus draw on state that outlives a test: the stored web links, the skin's templates and the
// command manager's categories. SetUp brings these to a known state and TearDown takes out what a
// test's menus added, so one test's links and credits do not show up in the next one's menus.
class ArrangeMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Links left by another test would add rows to the File menu, and the test of the short
        // menus counts on there being none.
        ArrangeWebLinks::releaseAll();
        // The program's skin of an earlier test has its credits: these
        // tests give their own or none.
        QuivraTesting::SkinTemplate::remove(ArrangeMenus::kCreditsTemplate);
        // The automation commands, as the program's start-up registers them
        // before it builds its menus; taken out again when they were not
        // there.
        automationBefore =
            GCommandManager::instance().findCategory(PAutomationCommandHandler::kCategory) != nullptr;
        // Registered after the look-up above; the other way round the category would already be
        // there and TearDown would never remove it.
        PAutomationCommandHandler::registerCommands();
        application = new GApplication(GApplication::kNoPlatform, u"Quivra");
    }
    void TearDown() override
    {
        // The tests release their menus and bars in their own bodies, so the application goes
        // after the menus built for it.
        delete application;
        ArrangeWebLinks::releaseAll();
        // Building the menus registers commands for the links under these categories, such as
        // "Urls/forum". The manager is shared by the whole program, so they would otherwise still
        // be there for later tests.
        for (const char* category : {ArrangeMenus::kCreditsCategory, ArrangeWebLinks::kUrlsCategory})
            GCommandManager::instance().removeCommands(category);
        // Removed only if SetUp brought them; a category that was there before is left for whoever
        // registered it.
        if (!automationBefore)
            GCommandManager::instance().removeCommands(PAutomationCommandHandler::kCategory);
    }
    // Owned by the fixture: made new for each test in SetUp, deleted in TearDown.
    GApplication* application = nullptr;
    // True when the automation category existed before this test's SetUp.
    bool automationBefore = false;
};

} // namespace

// Pins the table by position: the total and fifteen sample rows with their index. A row put in or
// taken out ahead of a sample shifts it and fails here, so the indices and the count must be
// changed along with the table.
TEST(ArrangeKeyCommands, TheTableHoldsTheRowsAsWritten)
{
    ASSERT_EQ(ArrangeCommands::countCommands(), 87);
    const GCommandEntry* table = ArrangeCommands::getTable();
    // The index into the table, then the entry's fields as they are written there, before they are
    // packed into a UKeyCode.
    struct Row
    {
        int32 index;
        const char8* category;
        const char8* name;
        char16 character;
        int32 virtualKey;
        int32 modifiers;
    };
    // The samples cover the kinds of row: a character key (0), a virtual key (5), no key (7), and
    // one command on two rows with two keys (30 and 31). Rows 55 and 59 share 'h' and rows 64 and
    // 86 share 'P'; their modifiers tell the keys apart.
    const Row rows[] = {
        {0, "File", "New Project", u'N', 0, 4},
        {3, "File", "Save As", u'S', 0, 5},
        {5, "File", "Help", 0, 40, 0},
        {7, "File", "Mixdown", 0, 0, 0},
        {9, "File", "Import Audiofile", u'I', 0, 4},
        {19, "Edit", "Select in Loop", 0, 0, 0},
        {20, "Edit", "Snap On/Off", u'J', 0, 0},
        {30, "Project", "Add Track", 0, 35, 4},
        {31, "Project", "Add Track", u'+', 0, 4},
        {55, "Zoom", "Zoom In", u'h', 0, 0},
        {59, "Zoom", "Zoom Last", u'h', 0, 1},
        {64, "Transport", "Locators to Selection", u'P', 0, 0},
        {80, "Transport", "Metronome On", u'c', 0, 0},
        {84, "Transport", "One Button Record", 0, 34, 4},
        {86, "Project", "Open Pool", u'P', 0, 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.index);
        const GCommandEntry& entry = table[row.index];
        EXPECT_STREQ(entry.category, row.category);
        EXPECT_STREQ(entry.name, row.name);
        EXPECT_EQ(entry.character, row.character);
        EXPECT_EQ(entry.virtualKey, row.virtualKey);
        EXPECT_EQ(entry.modifiers, row.modifiers);
        // The packed key: the virtual key in the high byte of the key word.
        const uint32 packed = UKeyCode(entry.character, static_cast<uint8>(entry.virtualKey),
                                       static_cast<uint8>(entry.modifiers))
                                  .toInt();
        // Bits 16 to 23 are cut out. For Help the virtual key 40 is 0x28, which sits in the packed
        // value as 0x280000; shifted by 16 it is 0x28 again, and the mask drops whatever lies
        // above.
        EXPECT_EQ((packed >> 16) & 0xFF, static_cast<uint32>(row.virtualKey));
    }
    // Rows 0 to 83 must have no flags. The loop stops before the last three rows, 84 to 86, so
    // their flags are left open.
    for (int32 i = 0; i < 84; ++i)
        EXPECT_EQ(table[i].flags, 0) << i;
}

// Registers the whole table in a locked and in an unlocked manager. The commands must arrive in
// both cases and the lock must end as it began: a registration that simply locked at the end would
// fail the second round.
TEST(ArrangeKeyCommands, RegistrationLiftsTheLockAndSetsItBackAsItWas)
{
    for (bool locked : {true, false})
    {
        SCOPED_TRACE(locked);
        // A manager of its own rather than the shared instance, so the count of keys below covers
        // this table alone. Its reference is given back at the end of the round.
        auto* manager = new GCommandManager;
        manager->setLocked(locked);
        ArrangeMenus::registerKeyCommands(*manager);
        EXPECT_EQ(manager->isLocked(), locked);
        const GCommandEntry* table = ArrangeCommands::getTable();
        int32 keyed = 0;
        for (int32 i = 0; i < ArrangeCommands::countCommands(); ++i)
        {
            const GCommandEntry& row = table[i];
            EXPECT_NE(manager->findCommand(row.category, row.name), nullptr)
                << row.category << " " << row.name;
            // A row counts once, whether it has a character or a virtual key. Two rows that give
            // one command different keys count as two, because the manager's figure is one of
            // bindings and not of commands.
            if (row.character || row.virtualKey) ++keyed;
        }
        // Every key of the table is bound (no row took another's key), and
        // the rows without a key registered their command alone.
        EXPECT_EQ(manager->countKeyCommands(), keyed);
        // The vector is used twice without being cleared. That works because the first query must
        // leave it empty, so the 3 found for Cycle are its own.
        std::vector<GKeyCommand*> bindings;
        manager->findKeyCommands("File", "Mixdown", bindings);
        EXPECT_TRUE(bindings.empty());
        manager->findKeyCommands("Transport", "Cycle", bindings);
        EXPECT_EQ(bindings.size(), 3u);
        // The look-up now goes from key to command: character 0 with virtual key 40 is row 5 of
        // the table.
        GKeyCommand* help = manager->findKeyCommand(UKeyCode(0, 40, 0));
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isCommand("File", "Help"));
        // The table holds a capital 'S' with modifiers 5 for this command. The look-up with a
        // small 's' must still find it, so letter case does not separate the two here.
        GKeyCommand* saveAs =
            manager->findKeyCommand(UKeyCode(u's', 0, UKeyCode::kShift | UKeyCode::kCommand));
        ASSERT_NE(saveAs, nullptr);
        EXPECT_TRUE(saveAs->isCommand("File", "Save As"));
        manager->releaseRef();
    }
}

// Builds the full bar once, with links loaded and an application given, and compares it menu by
// menu. Fixed lists are compared whole; where the rows depend on what else is registered, the test
// works out the expected rows or checks a part of them.
TEST_F(ArrangeMenusTest, TheBarHoldsFileProjectEditAudioMediaMidiTransportAndDevicesInOrder)
{
    FMemoryStream stream;
    // Before the bar is built, because the File menu takes its link rows from the stored list.
    // These two become items 4 and 5.
    writeMenuLinks(stream, {{u"home", u"Quivra on the Web"}, {u"forum", u"User Forum"}});
    ASSERT_TRUE(ArrangeWebLinks::loadLinks(&stream));
    // Locked on purpose: the build has to add commands such as "Urls/forum" in spite of the lock.
    // The targets checked further down show whether the items got theirs.
    GCommandManager::instance().setLocked(true);
    UMenuBar* bar = ArrangeMenus::createMenuBar(application);
    EXPECT_TRUE(GCommandManager::instance().isLocked()) << "the lock is set again after the build";
    // Unlocked before the ASSERTs that follow, which could end the test early and leave the shared
    // manager locked for the tests after it.
    GCommandManager::instance().setLocked(false);
    ASSERT_NE(bar, nullptr);
    // Fatal, as the positions 0 to 8 are read below without a further check.
    ASSERT_EQ(bar->countMenus(), 9);

    UMenu* file = bar->getMenuAt(0);
    EXPECT_EQ(menuText(file->getName()), "filemenu");
    EXPECT_EQ(menuText(file->getTitle()), "File");
    // Not const, because the tail varies and is added below. With the credits template removed in
    // SetUp, no credits row follows About.
    std::vector<std::string> fileRows = {"Help [File/Help]",
                                         "-",
                                         "About Quivra [File/About]",
                                         "-",
                                         "Quivra on the Web [Urls/home]",
                                         "User Forum [Urls/forum]",
                                         "-",
                                         "Import Audio File... [File/Import Audiofile]",
                                         "-",
                                         "Preferences... [File/Preferences]",
                                         "Key Commands... [File/Key Commands]"};
    // The switches the preferences registered so far as commands follow.
    if (GCommandCategory* switches = GCommandManager::instance().findCategory("Preferences"))
        for (GCommand* command : *switches)
            fileRows.push_back(menuText(command->getTitle()) + " [Preferences/" + menuText(command->getName()) +
                               "]");
    // Taken before the last two rows go in: the separator lands at the current size and Quit one
    // past it. With no switches there are eleven rows, so the separator is item 11 and Quit item
    // 12.
    const int32 quitRow = static_cast<int32>(fileRows.size()) + 1;
    fileRows.insert(fileRows.end(), {"-", "Quit [File/Quit]"});
    EXPECT_EQ(menuRows(*file), fileRows);
    EXPECT_EQ(menuText(file->getItem(0)->getName()), "help item");
    EXPECT_EQ(menuText(file->getItem(2)->getName()), "about item");
    EXPECT_EQ(menuText(file->getItem(9)->getName()), "preferences item") << "the application menu takes it";
    EXPECT_EQ(menuText(file->getItem(quitRow)->getName()), "quit item");
    // Built with the lock on, the items still have their commands.
    EXPECT_NE(file->getItem(4)->getTarget(), nullptr);
    // The link's name has become a command of the Urls category, which the fixture removes again.
    EXPECT_NE(GCommandManager::instance().findCommand("Urls", "forum"), nullptr);

    UMenu* project = bar->getMenuAt(1);
    EXPECT_EQ(menuText(project->getName()), "projectmenu");
    EXPECT_EQ(menuText(project->getTitle()), "Project");
    // The menu an item stands in and the category of its command are separate things: nine of
    // these rows run commands of File and one, Open Pool, a command of Project.
    const std::vector<std::string> projectRows = {
        "New Project [File/New Project]",
        "Open Project... [File/Open Project]",
        "Save Project [File/Save Project]",
        "Save As... [File/Save As]",
        "Revert [File/Revert]",
        "-",
        "Manage Projects... [File/Manage Projects]",
        "-",
        "Export Project as Audio File... [File/Mixdown]",
        "Export Project to Music Library [File/Export to Music Library]",
        "Export MIDI File... [File/Export MIDI File]",
        "-",
        "Open Pool [Project/Open Pool]",
        "-",
        "Recent Projects >",
        "-",
        "Automation >"};
    EXPECT_EQ(menuRows(*project), projectRows);
    // Every command of the automation category, in the table's order.
    UMenu* automation = project->getItem(project->getItemCount() - 1)->getSubMenu();
    ASSERT_NE(automation, nullptr);
    const std::vector<std::string> automationRows = menuRows(*automation);
    // Checked fatally first, since begin() + 3 on a shorter vector would be undefined.
    ASSERT_GE(automationRows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(automationRows.begin(), automationRows.begin() + 3),
              (std::vector<std::string>{"Open Panel [Automation/Open Panel]",
                                        "Show Automation [Automation/Show Automation]",
                                        "Hide Automation [Automation/Hide Automation]"}));
    GCommandCategory* category = GCommandManager::instance().findCategory("Automation");
    ASSERT_NE(category, nullptr);
    // The first three rows are compared by text and the rest by number alone, so a command added
    // to the category needs no change here as long as it gets its row.
    EXPECT_EQ(automationRows.size(), size_t(category->countCommands()));

    UMenu* edit = bar->getMenuAt(2);
    EXPECT_EQ(menuText(edit->getName()), "editmenu");
    EXPECT_TRUE(edit->hasFlag(0x80));
    const std::vector<std::string> editRows = {"Undo [Edit/Undo]",
                                               "Redo [Edit/Redo]",
                                               "History... [Edit/History]",
                                               "-",
                                               "Cut [Edit/Cut]",
                                               "Copy [Edit/Copy]",
                                               "Paste [Edit/Paste]",
                                               "Delete [Edit/Delete]",
                                               "Duplicate [Edit/Duplicate]",
                                               "Split At Cursor [Edit/Split At Cursor]",
                                               "-",
                                               "Select All [Edit/Select All]",
                                               "Select None [Edit/Select None]",
                                               "-",
                                               "Add Track... [Project/Add Track]",
                                               "Remove Selected Tracks [Project/Remove Track]",
                                               "-",
                                               "Reset Instruments [Project/Reset Midi]",
                                               // The commands of the family without an item of their own.
                                               "-",
                                               "Open [Edit/Open]",
                                               "Open Key Editor [Edit/Open Key Editor]",
                                               "Functions >",
                                               "Paste Special >",
                                               "Range >",
                                               "Select >",
                                               "Snap >",
                                               "Ruler >",
                                               "Tracks >",
                                               "Nudge >",
                                               "Navigate >"};
    EXPECT_EQ(menuRows(*edit), editRows);
    // The range edits, which the range tool's selection takes.
    const std::vector<std::string> rangeRows = {"Split Range [Edit/Split Range]",
                                                "Crop Range [Edit/Crop Range]",
                                                "Cut Time [Edit/Cut Time]",
                                                "Delete Time [Edit/Delete Time]",
                                                "Insert Silence [Edit/Insert Silence]",
                                                "Insert Bars [Edit/Insert Bars]"};
    // The position is looked up in the expected rows, so adding an item ahead of it needs no
    // change here. With the rows above it is 23. This holds while the menu matches editRows, which
    // was compared just before.
    const auto range = std::find(editRows.begin(), editRows.end(), "Range >") - editRows.begin();
    ASSERT_NE(edit->getItem(static_cast<int32>(range))->getSubMenu(), nullptr);
    EXPECT_EQ(menuRows(*edit->getItem(static_cast<int32>(range))->getSubMenu()), rangeRows);
    // Undo and Redo, the first two items, carry the tags 8 and 9 in that order and start out
    // disabled.
    for (int32 i = 0; i < 2; ++i)
    {
        UCommandMenuItem* item = edit->getItem(i);
        EXPECT_EQ(item->getTag(), 8 + i);
        EXPECT_TRUE(item->hasFlag(0x40));
        EXPECT_FALSE(item->isEnabled());
    }
    // Cut, for contrast: the menu as a whole is not disabled.
    EXPECT_TRUE(edit->getItem(4)->isEnabled());

    UMenu* audio = bar->getMenuAt(3);
    EXPECT_EQ(menuText(audio->getName()), "audiomenu");
    EXPECT_EQ(menuText(audio->getTitle()), "Audio");
    // A command name may contain a slash itself: in "Audio/Disable/Enable Track" the category ends
    // at the first one.
    std::vector<std::string> audioRows = {"Open Fade Editors [Audio/Open Fade Editors]",
                                          "Bounce [Audio/Bounce]",
                                          "Freeze Edits [Audio/Freeze Edits]",
                                          "To Origin [Audio/To Origin]",
                                          "Set Tempo From Event [Audio/Set Tempo From Event]",
                                          "-",
                                          "Disable/Enable Track [Audio/Disable/Enable Track]",
                                          "Constrain Delay Compensation [Audio/Constrain Delay Compensation]",
                                          "Hitpoints >",
                                          "Realtime Processing >"};
    // One item per offline process registered so far, in a sub-menu of its own.
    if (FComponentRegistry::instance()->countComponents("Audio Process") > 0) audioRows.push_back("Process >");
    EXPECT_EQ(menuRows(*audio), audioRows);

    // The pool's actions, which the pool enables, and the content
    // archives' next edition.
    UMenu* media = bar->getMenuAt(4);
    EXPECT_EQ(menuText(media->getName()), "mediamenu");
    EXPECT_EQ(menuText(media->getTitle()), "Media");
    // The last two literals have no comma between them and join into one row, so the menu has
    // twelve.
    EXPECT_EQ(menuRows(*media),
              (std::vector<std::string>{
                  "Check Files [Media/Check Files]", "Conform Files [Media/Conform Files]",
                  "Convert Files... [Media/Convert Files]", "Prepare Archive [Media/Prepare Archive]", "-",
                  "Export Pool... [Media/Export Pool]", "Import into Pool... [Media/Import into Pool]", "-",
                  "Remove Unused Media [Media/Remove Unused Media]", "Empty Trash [Media/Empty Trash]", "-",
                  "Update Content Archive from Folder... "
                  "[Media/Update Content Archive]"}));

    // The quantize panel heads the MIDI functions, which reach the edit
    // unit with the focus through the menu's interpreter.
    UMenu* midi = bar->getMenuAt(5);
    EXPECT_EQ(menuText(midi->getName()), "midimenu");
    EXPECT_EQ(menuText(midi->getTitle()), "MIDI");
    const std::vector<std::string> midiRows = menuRows(*midi);
    ASSERT_GE(midiRows.size(), 3u);
    EXPECT_EQ(midiRows[0], "Quantize Setup [MIDI/Quantize Setup]");
    EXPECT_EQ(midiRows[1], "-");
    EXPECT_EQ(midiRows[2], "Quantize [MIDI/Quantize]");
    // These need only be present; the rows around them may change without touching the test.
    for (const char* row : {"Auto Quantize [MIDI/Auto Quantize]", "Undo Quantize [MIDI/Undo Quantize]",
                            "Delete Notes [MIDI/Delete Notes]", "Transpose [MIDI/Transpose]",
                            "Dissolve Part [MIDI/Dissolve Part]", "Merge Midi [MIDI/Merge Midi]"})
        EXPECT_NE(std::find(midiRows.begin(), midiRows.end(), row), midiRows.end()) << row;
    // Built with the lock on, every item still has its command.
    for (int32 i = 0; i < midi->getItemCount(); ++i)
        if (!midi->getItem(i)->isSeparator() && !midi->getItem(i)->getSubMenu())
            EXPECT_NE(midi->getItem(i)->getTarget(), nullptr) << midiRows[size_t(i)];
    // The stored logical presets close the menu, filled by the MIDI editor's
    // preset menu.
    EXPECT_EQ(midiRows.back(), "Logical Presets >");
    // Found by its name rather than through the bar, then compared by address: the menu known to
    // the preset code must be the very object the bar shows, not another one with equal rows.
    LogPresetMenu* stored = LogPresetMenu::find(u"Process Logical Preset");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getMenu(), midi->getItem(midi->getItemCount() - 1)->getSubMenu());

    // Every transport command, the locators and markers in sub-menus.
    UMenu* transport = bar->getMenuAt(6);
    EXPECT_EQ(menuText(transport->getName()), "transportmenu");
    EXPECT_EQ(menuText(transport->getTitle()), "Transport");
    const std::vector<std::string> transportRows = menuRows(*transport);
    for (const char* row : {"Record [Transport/Record]", "Cycle [Transport/Cycle]",
                            "Metronome Setup [Transport/Metronome Setup]", "Locators >", "Markers >",
                            "Cycle Markers >", "Arranger >", "Input Position [Transport/Input Position]"})
        EXPECT_NE(std::find(transportRows.begin(), transportRows.end(), row), transportRows.end()) << row;
    // The play order's steps, which the arranger track carries out.
    UCommandMenuItem* arranger = transport->findItemByTitle(u"Arranger");
    ASSERT_NE(arranger, nullptr);
    ASSERT_NE(arranger->getSubMenu(), nullptr);
    EXPECT_EQ(menuRows(*arranger->getSubMenu()),
              (std::vector<std::string>{"Activate [Arranger/Activate]", "-",
                                        "Previous Chain Step [Arranger/Previous Chain Step]",
                                        "Next Chain Step [Arranger/Next Chain Step]",
                                        "First Repeat [Arranger/First Repeat]",
                                        "Last Repeat [Arranger/Last Repeat]"}));

    // The studio's device windows; without a studio "Show Panels", the
    // mixer's routing window and the device set-up alone.
    UMenu* devices = bar->getMenuAt(7);
    EXPECT_EQ(menuText(devices->getName()), "devicesmenu");
    EXPECT_EQ(menuText(devices->getTitle()), "Devices");
    EXPECT_EQ(menuRows(*devices),
              (std::vector<std::string>{"Show Panels [Devices/Show Panels]", "-", "Mixer [Devices/Mixer]",
                                        "Routing [Devices/Routing]",
                                        "Device Setup... [Devices/Setup]",
                                        "Add Remote... [Devices/Add Remote]",
                                        "MIDI Device Manager... [Devices/MIDI Device Manager]"}));

    // The framework's Window menu ends the bar, with its browser entry.
    UMenu* windows = bar->getMenuAt(8);
    // The same object by address: the menu the bar names as its windows menu is the one in last
    // place.
    EXPECT_EQ(windows, bar->getWindowsMenu());
    EXPECT_EQ(menuText(windows->getTitle()), "Window");
    // Turns true once an item with the browser tag has come up and stays so; the item's place in
    // the menu is left open.
    bool browser = false;
    for (int32 i = 0; i < windows->getItemCount(); ++i)
        browser = browser || windows->getItem(i)->getTag() == UWindowsMenu::kBrowserTag;
    EXPECT_TRUE(browser);
    // The bar is the one reference the test holds. The menus and items fetched from it were not
    // retained and must not be used after this.
    bar->releaseRef();
}

// The short forms, to set against the full bar: no links, no credits and a null application.
TEST_F(ArrangeMenusTest, WithoutLinksOrApplicationTheMenusStayShort)
{
    EXPECT_EQ(ArrangeMenus::createMenuBar(nullptr), nullptr);
    UMenu* file = ArrangeMenus::createFileMenu(u"Quivra", nullptr);
    // The two separators in a row are expected: the link rows would stand between them, and
    // neither is dropped when there are no links. Without an application Preferences and Key
    // Commands are missing as well.
    const std::vector<std::string> rows = {"Help [File/Help]",
                                           "-",
                                           "About Quivra [File/About]",
                                           "-",
                                           "-",
                                           "Import Audio File... [File/Import Audiofile]",
                                           "-",
                                           "Quit [File/Quit]"};
    EXPECT_EQ(menuRows(*file), rows);
    file->releaseRef();
    UMenu* project = ArrangeMenus::createProjectMenu(nullptr);
    // The automation commands' sub-menu follows the pool's entry.
    EXPECT_EQ(project->getItemCount(), 15);
    EXPECT_EQ(menuRows(*project).back(), "Automation >");
    project->releaseRef();
}

// The credits come from a skin template whose property names read "title|address" and whose values
// are tags. Five entries go in and four must come out, with the program's texts put into their
// titles.
TEST_F(ArrangeMenusTest, CreditsShowTheEntriesTheSkinsTagsAllow)
{
    // A name defined in the wizard counts as a fitting tag, beside MAC, which needs no defining
    // here.
    UIWizard::instance()->defineName("CREDITSTESTVARIANT");
    // Covers an entry without an address, one where one of two tags fits, one where neither does,
    // one with blanks around its tag, and one with the bar but nothing after it. The object stays
    // in scope to the end, so the File menu built further down finds the template too.
    QuivraTesting::SkinTemplate credits(
        ArrangeMenus::kCreditsTemplate, "size='0,0,10,10'",
        "<property name='APP_NAME (c) COPYRIGHT_YEAR' value=''/>"
        "<property name='Shown for MAC|https://example.org/mac' value='WIN|MAC'/>"
        "<property name='Hidden' value='WIN|LINUXONLY'/>"
        "<property name='Shown for the variant|https://example.org/variant' value=' CREDITSTESTVARIANT '/>"
        "<property name='Plain APP_NAME|' value=''/>");
    // This declares the bitmap by name; the picture is made in memory and set on the node by hand.
    UIWizard::instance()->parseText(
        "<skin><resources><bitmap name='bmMenuHasURLIcon' path='bmMenuHasURLIcon.png'/></resources></skin>");
    UIDescription* description = UIWizard::instance()->peekDescription();
    FBitmapNode* node = description ? description->findBitmapNode(ArrangeMenus::kUrlIconBitmap) : nullptr;
    ASSERT_NE(node, nullptr);
    auto* icon = new UDIBitmap;
    Platform::Image picture;
    ASSERT_TRUE(picture.allocate(12, 12));
    ASSERT_TRUE(icon->setFromImage(picture));
    node->setBitmap(icon);
    // The node has the bitmap now, so the test gives up its own reference. From here on the
    // pointer serves just for comparing addresses.
    icon->release();

    UMenu* menu = ArrangeMenus::createCreditsMenu();
    // Right after the build and ahead of the ASSERT: the wizard is shared, and a test that ended
    // early would leave the name defined. The menu is already made, so its entries stay.
    UIWizard::instance()->undefineName("CREDITSTESTVARIANT");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuText(menu->getTitle()), "Credits and Copyrights");
    const std::vector<std::string> rows = {
        "Quivra (c) 2008", "Shown for MAC [Credits/https://example.org/mac]",
        "Shown for the variant [Credits/https://example.org/variant]", "Plain Quivra"};
    EXPECT_EQ(menuRows(*menu), rows);
    // An entry with a title alone has neither icon nor command; the two with an address have both.
    EXPECT_EQ(menu->getItem(0)->getIcon(), nullptr);
    EXPECT_EQ(menu->getItem(0)->getTarget(), nullptr);
    EXPECT_EQ(menu->getItem(1)->getIcon(), static_cast<CmObject*>(icon));
    EXPECT_EQ(menu->getItem(2)->getIcon(), static_cast<CmObject*>(icon));
    EXPECT_NE(menu->getItem(1)->getTarget(), nullptr);
    menu->releaseRef();

    // In the File menu after About.
    UMenu* file = ArrangeMenus::createFileMenu(u"Quivra", nullptr);
    // Rows 0 to 2 are Help, a separator and About, so the credits come next at 3.
    EXPECT_EQ(menuRows(*file)[3], "Credits and Copyrights >");
    file->releaseRef();
    // The bitmap was added through parseText() and not by a local object, so it is taken out by
    // name.
    QuivraTesting::SkinTemplate::remove("bmMenuHasURLIcon");
}

// The two rules seen in the credits menu, which entries show and how their text is filled in,
// tested directly without a skin.
TEST(ArrangeCredits, TheTagsDecideAndTheNamesTakeTheProgramsTexts)
{
    struct Case
    {
        const char8* tags;
        bool shown;
    };
    // No tags at all means shown. Otherwise one fitting tag between the bars is enough: "WIN|MAC"
    // passes through MAC. Blanks around a tag are ignored but letter case counts, so " MAC " is
    // shown and "mac" is not. A lone "|" differs from empty text: it is a list in which nothing
    // fits.
    const Case cases[] = {{nullptr, true},   {"", true},     {"MAC", true},
                          {"WIN|MAC", true}, {"WIN", false}, {"WIN|LINUX", false},
                          {"mac", false},    {"|", false},   {" MAC ", true}};
    // The message swaps a null pointer for a text, as null must not be streamed as a C string.
    for (const Case& c : cases)
        EXPECT_EQ(ArrangeMenus::isCreditsEntryShown(c.tags), c.shown) << (c.tags ? c.tags : "(none)");
    // Both occurrences of the name are replaced, not just the first.
    EXPECT_EQ(ArrangeMenus::expandCreditsText("APP_NAME and APP_NAME, COPYRIGHT_YEAR"),
              u"Quivra and Quivra, 2008");
    // The input is read as UTF-8: the two bytes C3 A9 come out as the single character U+00E9.
    EXPECT_EQ(ArrangeMenus::expandCreditsText("Caf\xc3\xa9"), u"Caf\u00e9");
    EXPECT_EQ(ArrangeMenus::expandCreditsText(nullptr), u"");
}
