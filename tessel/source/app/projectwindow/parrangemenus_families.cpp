// The menu items of the commands that have neither an item of their own nor
// a default key: each goes into the menu of its family, so that every command
// the program serves has a way in. The Edit menu takes the event area's and
// the time editor's edits in sub-menus, the Transport menu the transport's
// commands, the Audio menu the audio edit methods' and one item per offline
// process of the "Audio Process" registry. Titles are the commands' own.

#include "app/projectwindow/parrangemenus.h"

#include "base/components/fcomponentregistry.h"
#include "base/strings/utranslator.h"
#include "gui/menus/umenu.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace
{

// Titles of the sub-menus only. Their text is fetched with getText() when a menu is built, and no
// command is looked up by them, so a title can change without touching the category and name pairs
// below.
const UTranslatedString kFamilyFunctions(u"Functions");
const UTranslatedString kFamilyPaste(u"Paste Special");
const UTranslatedString kFamilyRange(u"Range");
const UTranslatedString kFamilySelect(u"Select");
const UTranslatedString kFamilySnap(u"Snap");
const UTranslatedString kFamilyRuler(u"Ruler");
const UTranslatedString kFamilyTracks(u"Tracks");
const UTranslatedString kFamilyNudge(u"Nudge");
const UTranslatedString kFamilyNavigate(u"Navigate");
const UTranslatedString kFamilyTransport(u"Transport");
const UTranslatedString kFamilyLocators(u"Locators");
const UTranslatedString kFamilyMarkers(u"Markers");
const UTranslatedString kFamilyCycleMarkers(u"Cycle Markers");
const UTranslatedString kFamilyArranger(u"Arranger");
const UTranslatedString kFamilyHitpoints(u"Hitpoints");
const UTranslatedString kFamilyRealtime(u"Realtime Processing");
const UTranslatedString kFamilyProcess(u"Process");

// A command by category and name; an empty name is a separator.
using FamilyItem = std::pair<const char8*, const char8*>;
// Only the empty name marks it; familyAdd never reads the category of such an entry. It can stand
// anywhere in a list, also as the first or last entry.
constexpr FamilyItem kFamilySeparator{"", ""};

// Appends the entries in list order behind whatever the menu already holds, so a menu can be
// filled by several calls, as the Transport menu is. The null third argument passes no title,
// which leaves the item with the command's.
void familyAdd(UMenu& menu, std::initializer_list<FamilyItem> items)
{
    // The name's first character is read to tell a separator from a command, so every entry needs
    // a string there: it may be empty but not null.
    for (const FamilyItem& item : items)
        if (!*item.second)
            menu.addCommandItem(UMenu::kSeparatorText, 0, nullptr);
        else
            menu.addCommand(item.first, item.second, nullptr);
}

// Every command of the list in the category, named by the printf form with
// 1 to 9 ("To Marker %d").
void familyAddNumbered(UMenu& menu, const char8* category, const char8* form)
{
    for (int32 number = 1; number <= 9; ++number)
    {
        // Room for 63 characters and the closing zero. The longest form used here, "Recall Cycle
        // Marker %d", gives 21 characters. snprintf would cut a longer one without overrunning the
        // array, but the cut name would then ask for a different command.
        char8 name[64];
        // The form is used as the format string itself, so it must hold exactly one %d and no
        // other conversion. The cast gives the variadic call the int that %d expects.
        std::snprintf(name, sizeof(name), form, int(number));
        menu.addCommand(category, name, nullptr);
    }
}

// Creates a sub-menu, fills it and appends it to the parent, so the order of the calls is the
// order of the sub-menus. The result lets the caller add more items afterwards, as the marker
// menus do; the callers never release it, since the creating reference goes to the parent with
// addItem.
UMenu* familySubMenu(UMenu& parent, const UTranslatedString& title, std::initializer_list<FamilyItem> items)
{
    auto* sub = new UMenu(title.getText());
    familyAdd(*sub, items);
    parent.addItem(sub);
    return sub;
}

} // namespace

// Extends the caller's menu instead of creating one: a separator, two direct items, then the
// sub-menus in the order of the calls. Nothing here checks for items already present, so a second
// call on the same menu would add everything again.
void ArrangeMenus::addEditFamilies(UMenu& menu)
{
    menu.addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    familyAdd(menu, {{"Edit", "Open"}, {"Edit", "Open Key Editor"}});
    // Each pair is the key the command is asked for by, so its spelling, capitals and slashes have
    // to match the command's. The separators only group the items.
    familySubMenu(menu, kFamilyFunctions,
                  {{"Edit", "Split Loop"},
                   {"Edit", "Glue"},
                   {"Edit", "Repeat"},
                   {"Edit", "Fill Loop"},
                   {"Edit", "Global Copy"},
                   {"Edit", "To Real Copy"},
                   kFamilySeparator,
                   {"Edit", "Move to Front"},
                   {"Edit", "Move to Back"},
                   kFamilySeparator,
                   {"Edit", "Mute Objects"},
                   {"Edit", "Unmute Objects"},
                   {"Edit", "Mute/Unmute Objects"},
                   {"Edit", "Group"},
                   {"Edit", "Ungroup"},
                   {"Edit", "Lock"},
                   {"Edit", "Unlock"}});
    familySubMenu(menu, kFamilyPaste,
                  {{"Edit", "Paste at Origin"},
                   {"Edit", "Paste Time"},
                   {"Edit", "Paste Time at Origin"},
                   {"Edit", "Paste by Name"}});
    familySubMenu(menu, kFamilyRange,
                  {{"Edit", "Split Range"},
                   {"Edit", "Crop Range"},
                   {"Edit", "Cut Time"},
                   {"Edit", "Delete Time"},
                   {"Edit", "Insert Silence"},
                   {"Edit", "Insert Bars"}});
    familySubMenu(menu, kFamilySelect,
                  {{"Edit", "Select in Loop"},
                   {"Edit", "Select All on Tracks"},
                   {"Edit", "Select Equal Vertical"},
                   {"Edit", "Invert Selection"},
                   kFamilySeparator,
                   {"Edit", "Select from Start to Cursor"},
                   {"Edit", "Select from Cursor to End"},
                   {"Edit", "Left Selection Side to Cursor"},
                   {"Edit", "Right Selection Side to Cursor"},
                   kFamilySeparator,
                   {"Edit", "Activate Next Part"},
                   {"Edit", "Activate Previous Part"}});
    // The short "Prev" in the last group is part of those command names, unlike "Activate Previous
    // Part" in the select list; making the two alike here would change the key.
    familySubMenu(menu, kFamilySnap,
                  {{"Edit", "Snap On/Off"},
                   {"Edit", "Snap Events"},
                   kFamilySeparator,
                   {"Edit", "Snap Type: Grid"},
                   {"Edit", "Snap Type: Grid Relative"},
                   {"Edit", "Snap Type: Events"},
                   {"Edit", "Snap Type: Shuffle"},
                   {"Edit", "Snap Type: Magnetic Cursor"},
                   {"Edit", "Snap Type: Grid + Cursor"},
                   {"Edit", "Snap Type: Events + Cursor"},
                   {"Edit", "Snap Type: Events + Grid + Cursor"},
                   kFamilySeparator,
                   {"Edit", "Select Next Snap Type"},
                   {"Edit", "Select Prev Snap Type"},
                   {"Edit", "Select Next Grid Type"},
                   {"Edit", "Select Prev Grid Type"}});
    familySubMenu(menu, kFamilyRuler,
                  {{"Edit", "Ruler Display Format"},
                   {"Edit", "Ruler Mode: Time Linear"},
                   {"Edit", "Ruler Mode: Bars+Beats Linear"},
                   kFamilySeparator,
                   {"Edit", "Autoscroll"}});
    // A sub-menu is not bound to one category: the last two entries come from "Project" while the
    // others come from "Edit", which works because every entry carries its own category.
    familySubMenu(menu, kFamilyTracks,
                  {{"Edit", "Solo"},
                   {"Edit", "Mute"},
                   {"Edit", "Record Enable"},
                   {"Edit", "Monitor"},
                   {"Edit", "Solo Defeat"},
                   {"Edit", "Lock/Unlock Track"},
                   {"Edit", "Lane Display Type"},
                   {"Edit", "Edit Channel Settings"},
                   kFamilySeparator,
                   {"Edit", "Deactivate All Solo"},
                   {"Edit", "Unmute All"},
                   kFamilySeparator,
                   {"Project", "Duplicate Tracks"},
                   {"Project", "Edit Inplace"}});
    // Names such as "Left" and "Up" occur here and in the next list too. The category tells them
    // apart, so ("Nudge", "Left") and ("Navigate", "Left") are two commands.
    familySubMenu(menu, kFamilyNudge,
                  {{"Nudge", "Left"},
                   {"Nudge", "Right"},
                   {"Nudge", "Start Left"},
                   {"Nudge", "Start Right"},
                   {"Nudge", "End Left"},
                   {"Nudge", "End Right"},
                   {"Nudge", "Up"},
                   {"Nudge", "Down"},
                   {"Nudge", "Up More"},
                   {"Nudge", "Down More"},
                   kFamilySeparator,
                   {"Nudge", "Loop Range Left"},
                   {"Nudge", "Loop Range Right"}});
    familySubMenu(menu, kFamilyNavigate,
                  {{"Navigate", "Left"},
                   {"Navigate", "Right"},
                   {"Navigate", "Up"},
                   {"Navigate", "Down"},
                   {"Navigate", "Add Left"},
                   {"Navigate", "Add Right"},
                   {"Navigate", "Add Up"},
                   {"Navigate", "Add Down"},
                   kFamilySeparator,
                   {"Navigate", "Top"},
                   {"Navigate", "Bottom"},
                   {"Navigate", "Toggle Selection"},
                   {"Navigate", "More"},
                   {"Navigate", "Less"}});
}

// Builds the whole menu and returns it unattached, with the creating reference passing to the
// caller. The parts appear in the order of the calls: the direct commands, the locator, marker,
// cycle marker and arranger sub-menus, then a last group of direct commands.
UMenu* ArrangeMenus::createTransportMenu()
{
    auto* menu = new UMenu(kFamilyTransport.getText());
    menu->setName(kTransportMenuName);
    // The list ends with a separator because familySubMenu adds none before its sub-menu; without
    // it the locators would follow straight on the synchronization setup item.
    familyAdd(*menu, {{"Transport", "StartStop"},
                      {"Transport", "Start"},
                      {"Transport", "Stop"},
                      {"Transport", "Restart"},
                      {"Transport", "Return to Start Position"},
                      kFamilySeparator,
                      {"Transport", "Record"},
                      {"Transport", "One Button Record"},
                      {"Transport", "Retrospective Record"},
                      {"Transport", "Start Record at Left Locator"},
                      kFamilySeparator,
                      {"Transport", "Rewind"},
                      {"Transport", "Forward"},
                      {"Transport", "Fast Rewind"},
                      {"Transport", "Fast Forward"},
                      {"Transport", "Return to Zero"},
                      {"Transport", "Goto End"},
                      {"Transport", "Step Bar"},
                      {"Transport", "Step Back Bar"},
                      {"Transport", "Nudge Up"},
                      {"Transport", "Nudge Down"},
                      {"Transport", "Nudge Frame Up"},
                      {"Transport", "Nudge Frame Down"},
                      kFamilySeparator,
                      {"Transport", "Cycle"},
                      {"Transport", "AutoPunch In"},
                      {"Transport", "AutoPunch Out"},
                      {"Transport", "Precount On"},
                      {"Transport", "Metronome On"},
                      {"Transport", "Metronome Setup"},
                      {"Transport", "Mastertrack On/Off"},
                      {"Transport", "Use External Sync"},
                      {"Transport", "Project Synchronization Setup"},
                      kFamilySeparator});
    familySubMenu(*menu, kFamilyLocators,
                  {{"Transport", "Locators to Selection"},
                   {"Transport", "Locate Selection"},
                   {"Transport", "Locate Selection End"},
                   {"Transport", "Loop Selection"},
                   kFamilySeparator,
                   {"Transport", "To Left Locator"},
                   {"Transport", "To Right Locator"},
                   {"Transport", "Set Left Locator"},
                   {"Transport", "Set Right Locator"},
                   {"Transport", "Input Left Locator"},
                   {"Transport", "Input Right Locator"}});
    // The separator at the end of this list divides the four commands from the numbered items that
    // follow. The finished sub-menu holds 4 commands, a separator, 9 items, a separator and 9
    // items, 24 entries in all.
    UMenu* markers = familySubMenu(*menu, kFamilyMarkers,
                                   {{"Transport", "Insert Marker"},
                                    {"Transport", "Locate Next Marker"},
                                    {"Transport", "Locate Previous Marker"},
                                    {"Transport", "Play to Next Marker"},
                                    kFamilySeparator});
    familyAddNumbered(*markers, "Transport", "To Marker %d");
    familyAdd(*markers, {kFamilySeparator});
    familyAddNumbered(*markers, "Transport", "Set Marker %d");
    UMenu* cycles = familySubMenu(*menu, kFamilyCycleMarkers, {{"Transport", "Insert Cycle Marker"}, kFamilySeparator});
    familyAddNumbered(*cycles, "Transport", "To Cycle Marker %d");
    familyAdd(*cycles, {kFamilySeparator});
    familyAddNumbered(*cycles, "Transport", "Recall Cycle Marker %d");
    // The play order's steps, carried out by the project's arranger track.
    familySubMenu(*menu, kFamilyArranger,
                  {{"Arranger", "Activate"},
                   kFamilySeparator,
                   {"Arranger", "Previous Chain Step"},
                   {"Arranger", "Next Chain Step"},
                   {"Arranger", "First Repeat"},
                   {"Arranger", "Last Repeat"}});
    // Opens with a separator to close off the sub-menus above, since they were appended without
    // one.
    familyAdd(*menu, {kFamilySeparator,
                      {"Transport", "Input Position"},
                      {"Transport", "Input Tempo"},
                      {"Transport", "Exchange Time Formats"},
                      {"Transport", "StartStop Preview"}});
    return menu;
}

// Extends the caller's menu, without a separator in front, unlike addEditFamilies. All but the
// process sub-menu is fixed; that one is read from the registry during this call, so a process
// registered later does not show in a menu built before.
void ArrangeMenus::addAudioFamilies(UMenu& menu)
{
    familyAdd(menu, {{"Audio", "Bounce"},
                     {"Audio", "Freeze Edits"},
                     {"Audio", "To Origin"},
                     {"Audio", "Set Tempo From Event"},
                     kFamilySeparator,
                     {"Audio", "Disable/Enable Track"},
                     {"Audio", "Constrain Delay Compensation"}});
    familySubMenu(menu, kFamilyHitpoints,
                  {{"Hitpoints", "Divide Audio Events at Hitpoints"}, {"Hitpoints", "Remove Hitpoints"}});
    // The category "Audio Realtime Processing" is longer than the sub-menu's title "Realtime
    // Processing"; the two are independent, and only the category takes part in finding the
    // command.
    familySubMenu(menu, kFamilyRealtime,
                  {{"Audio Realtime Processing", "Create Warp Tabs from Hitpoints"},
                   {"Audio Realtime Processing", "Unstretch Audio"},
                   {"Audio Realtime Processing", "Quantize Audio"},
                   {"Audio Realtime Processing", "Freeze Timestretch and Transpose"}});
    // The offline processes: the edit methods run the one the command names
    // on the selected audio events.
    auto* processes = new UMenu(kFamilyProcess.getText());
    // There may be no registry; the count is then 0, the loop body never runs and the null pointer
    // is not used.
    FComponentRegistry* registry = FComponentRegistry::instance();
    const int32 count = registry ? registry->countComponents(kProcessCategory) : 0;
    // Items follow the registry's order, and the component's name serves as the command's name in
    // the category "Process". A component without a name is passed over, so three components with
    // one nameless give two items.
    for (int32 i = 0; i < count; ++i)
        if (const char8* name = registry->getComponentName(kProcessCategory, i))
            processes->addCommand("Process", name, nullptr);
    // Tests the items added, not the number of components, because every component might have been
    // nameless. An empty menu is not shown: it was never handed to a parent, so the reference from
    // new is dropped here.
    if (processes->getItemCount() > 0)
        menu.addItem(processes);
    else
        processes->releaseRef();
}
