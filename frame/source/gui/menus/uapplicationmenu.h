#pragma once
// The application menu, built by the platform menu bar in place of a system
// application menu: the bar's first menu, titled with the application's name,
// holding "About <name>..." (tag 16, target the application) and a separator,
// to which the entries named "about item", "preferences item" and "quit
// item" move from the other top menus (an "about item" takes the place of the
// built About entry; Preferences follows the separator; Quit comes last,
// after a separator of its own). While the bar is modal the three are
// disabled.

class UMenuBar;
class UMenu;

class UApplicationMenu
{
public:
    // Builds the menu when the bar has none yet and moves the entries.
    static UMenu* build(UMenuBar& bar);
    // Enables or disables About, Preferences and Quit of the bar's menu.
    static void setStandardEnabled(UMenuBar& bar, bool on);
};
