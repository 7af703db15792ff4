#pragma once
// A "KeyCommands" template for the tests of the editor's macro part: the
// program skin's named views and values, laid out with sizes as the
// description reads them (x, y, width, height). The template's size holds
// the macro part (100 high, at the bottom), which the end of the build takes
// out again.

namespace KeyCommandMacroSkin
{

inline constexpr int kPartHeight = 100;
inline constexpr const char* kAttributes = "size='0,0,520,400' buttons='cancel'";
inline constexpr const char* kBody =
    "<view name='commandTree' size='0,0,250,200'/>"
    "<view name='keyList' size='260,0,250,60'/>"
    "<button name='removeKeyCommand' title='Remove' size='260,65,70,20'/>"
    "<button name='resetCurrent' title='Reset' size='340,65,70,20'/>"
    "<view name='keyInput' size='260,95,140,20'/>"
    "<button name='assignKeyCommand' title='Assign' size='410,95,50,20'/>"
    "<button name='findCommandFromKey' title='Find' size='465,95,45,20'/>"
    "<text name='assignedCommand' size='260,120,250,20'/>"
    "<edit name='searchText' size='260,145,180,20'/>"
    "<button name='search' title='Search' size='445,145,65,20'/>"
    "<checkbox name='storageFilter' title='Storage Filter' size='260,170,140,20'/>"
    "<view name='altKeySetList' size='0,205,250,50'/>"
    "<button name='storeAlternateSet' title='Store' size='260,205,60,20'/>"
    "<button name='loadAlternateSet' title='Load' size='325,205,60,20'/>"
    "<button name='deleteAlternateSet' title='Delete' size='390,205,60,20'/>"
    "<button name='expandAll' title='Expand All' size='0,265,80,20'/>"
    "<button name='collapseAll' title='Collapse All' size='85,265,80,20'/>"
    "<button name='importKeyFile' title='Import' size='170,265,60,20'/>"
    "<button name='resetAll' title='Reset All' size='235,265,70,20'/>"
    "<button name='ok' title='OK' size='440,265,70,20'/>"
    "<variant condition='macroCommands'>"
    "<button name='showMacros' title='Show Macros' size='310,265,120,20'/>"
    "<view name='macroControls' size='0,295,510,100'>"
    "<view name='macroView' size='0,0,250,100'/>"
    "<button name='newMacro' title='New' size='260,0,60,20'/>"
    "<button name='deleteMacro' title='Delete' size='260,25,60,20'/>"
    "<button name='addToMacro' title='Add' size='260,50,60,20'/>"
    "</view>"
    "</variant>";

} // namespace KeyCommandMacroSkin
