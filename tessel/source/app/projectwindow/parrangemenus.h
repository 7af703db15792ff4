#pragma once
// The project window's menu bar (File, Project, Edit, Audio, MIDI, Transport and Devices)
// and the registration of its key commands.
//
// Every item is a command item of the command manager (category, name,
// title); titles are translated. The manager's registration lock is lifted
// while the commands are registered and the menus built, and set back as it
// was afterwards: a manager that was unlocked stays unlocked, so that the
// commands of the subsystems starting later still register.
//
// File: "File"/"Help" ("help item"), "File"/"About" ("About <program>",
// "about item"), the credits sub-menu when the skin has its template, one
// item of the category "Urls" per web link, "File"/"Quit" ("quit item").
// Project ("projectmenu"): the seven project commands, then the
// application's recent projects. Edit ("editmenu", flag 0x80): Undo and
// Redo (tags 8 and 9, flag 0x40, disabled until the history enables them),
// the editing commands, track adding and removing, "Reset Instruments".
//
// The credits template holds one property per entry: the name is
// "<title>" or "<title>|<address>" ("APP_NAME" and "COPYRIGHT_YEAR" are
// replaced), the value a "|"-separated list of tags. An entry shows when
// its value is empty or one tag is a name the skin defines (or "MAC").
// With an address the item is a command of the credits category named by
// the address, with the skin's "bmMenuHasURLIcon".

#include "base/object/ftypes.h"

#include <string>

class GApplication;
class GCommandManager;
class GUrlCollection;
class UMenu;
class UMenuBar;

namespace ArrangeMenus
{
inline constexpr const char8* kCreditsTemplate = "Credits";
inline constexpr const char8* kCreditsCategory = "Credits";
inline constexpr const char8* kUrlIconBitmap = "bmMenuHasURLIcon";
inline constexpr const char8* kFileMenuName = "filemenu";
inline constexpr const char8* kProjectMenuName = "projectmenu";
inline constexpr const char8* kEditMenuName = "editmenu";
inline constexpr const char8* kAudioMenuName = "audiomenu";
inline constexpr const char8* kMediaMenuName = "mediamenu";
inline constexpr const char8* kMidiMenuName = "midimenu";
inline constexpr const char8* kTransportMenuName = "transportmenu";
// The registry category of the offline processes the Audio menu lists.
inline constexpr const char8* kProcessCategory = "Audio Process";
inline constexpr const char8* kHelpItemName = "help item";
inline constexpr const char8* kAboutItemName = "about item";
inline constexpr const char8* kQuitItemName = "quit item";
// The texts the credits names carry in place of the program's name and year.
inline constexpr const char16* kAppNameTag = u"APP_NAME";
inline constexpr const char16* kCopyrightYearTag = u"COPYRIGHT_YEAR";
inline constexpr const char16* kAppName = u"Quivra";
inline constexpr const char16* kCopyrightYear = u"2008";

// Lifts the registration lock of the manager for its life and sets the
// manager's lock back as it found it.
class RegistrationUnlock
{
public:
    explicit RegistrationUnlock(GCommandManager& manager);
    ~RegistrationUnlock();
    RegistrationUnlock(const RegistrationUnlock&) = delete;
    RegistrationUnlock& operator=(const RegistrationUnlock&) = delete;

private:
    GCommandManager& manager;
    bool wasLocked;
};

// The project window's 84 key commands, with the lock lifted; a command
// listed twice gets both keys.
void registerKeyCommands(GCommandManager& manager);

// The menus, each a new menu (the caller's reference). `applicationName`
// titles the About item; `links` (may be none) gives the link items. With
// `settings` the File menu also offers the application's Preferences (which
// the bar moves into the application menu) and Key Commands, which the
// program's windows otherwise reach through no menu.
UMenu* createFileMenu(const char16* applicationName, GUrlCollection* links, bool settings = false);
// The credits sub-menu from the skin's template; null without one.
UMenu* createCreditsMenu();
// Whether a credits entry with that tag list shows.
bool isCreditsEntryShown(const char8* tags);
// The UTF-8 text as 16-bit text with "APP_NAME" and "COPYRIGHT_YEAR" replaced.
std::u16string expandCreditsText(const char8* text);
// `recent` (may be none; the menu takes over the caller's reference) ends
// the menu under "Recent Projects".
UMenu* createProjectMenu(UMenu* recent);
UMenu* createEditMenu();
// The "Audio" commands of the selected audio events: "Open Fade Editors",
// then the audio edit methods' commands and the offline processes.
UMenu* createAudioMenu();
// "Media": the pool's actions on the whole pool, which enables them.
UMenu* createMediaMenu();
// "MIDI": "Quantize Setup", then the MIDI functions' commands in their
// order (MMidiEditFunctions::getMenuEntries), titled by their names.
UMenu* createMidiMenu();

// The commands that have neither a menu item of their own nor a default
// key, in the menu of their family (parrangemenus_families.cpp): the Edit menu's sub-menus of the
// event area's and the time editor's edits, selection, snap, ruler, track
// switches, nudges and navigation; the Transport menu of every transport
// command; the Audio menu's edit methods, hit points, realtime processing
// and one item per registered offline process.
void addEditFamilies(UMenu& edit);
UMenu* createTransportMenu();
void addAudioFamilies(UMenu& audio);

// File, Project, Edit, Audio, Media, MIDI, Transport and Devices (PDevicesMenu) for the
// application's window; the recent projects from the application. Null without an application.
UMenuBar* createMenuBar(GApplication* application);
} // namespace ArrangeMenus
