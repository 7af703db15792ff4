#pragma once
// A "KeyCommands" template for the key command editor's tests: the same
// named views and values as the program's skin, in a smaller layout. The
// macro part is built only while the command manager's macros are on.

namespace KeyCommandEditorSkin
{

// The template's own attributes and its body, for QuivraTesting::SkinTemplate.
inline constexpr const char* kAttributes = "size='0,0,520,300' buttons='cancel'";
inline constexpr const char* kBody =
    "<view name='commandTree' size='0,0,250,200'/>"
    "<view name='keyList' size='260,0,510,60'/>"
    "<button name='removeKeyCommand' title='Remove' size='260,65,330,85'/>"
    "<button name='resetCurrent' title='Reset' size='340,65,410,85'/>"
    "<view name='keyInput' size='260,95,400,115'/>"
    "<button name='assignKeyCommand' title='Assign' size='410,95,460,115'/>"
    "<button name='findCommandFromKey' title='Find' size='465,95,510,115'/>"
    "<text name='assignedCommand' size='260,120,510,140'/>"
    "<edit name='searchText' size='260,145,440,165'/>"
    "<button name='search' title='Search' size='445,145,510,165'/>"
    "<checkbox name='storageFilter' title='Storage Filter' size='260,170,400,190'/>"
    "<view name='altKeySetList' size='0,205,250,255'/>"
    "<button name='storeAlternateSet' title='Store' size='260,205,320,225'/>"
    "<button name='loadAlternateSet' title='Load' size='325,205,385,225'/>"
    "<button name='deleteAlternateSet' title='Delete' size='390,205,450,225'/>"
    "<controller name='Preset'><view name='preset control' size='260,230,400,250'/></controller>"
    "<button name='expandAll' title='Expand All' size='0,265,80,285'/>"
    "<button name='collapseAll' title='Collapse All' size='85,265,165,285'/>"
    "<button name='importKeyFile' title='Import' size='170,265,230,285'/>"
    "<button name='resetAll' title='Reset All' size='235,265,305,285'/>"
    "<variant condition='macroCommands'>"
    "<button name='showMacros' title='Show Macros' size='310,265,390,285'/>"
    "<view name='macroControls' size='0,290,510,390'>"
    "<view name='macroView' size='0,0,250,100'/>"
    "<button name='newMacro' title='New' size='260,0,320,20'/>"
    "<button name='deleteMacro' title='Delete' size='260,25,320,45'/>"
    "<button name='addToMacro' title='Add' size='260,50,320,70'/>"
    "</view>"
    "</variant>"
    "<button name='ok' title='OK' size='440,265,510,285'/>";

} // namespace KeyCommandEditorSkin
