/*
 * Holds the default key commands of the project window as one constant table and gives it out as a
 * pointer and a count. The two functions belong together: the table has no end marker, so a reader
 * must stop after countCommands() entries. The entries carry only category, name and key; what a
 * command does is decided by whoever receives it under that category and name.
 */
#include "app/texts/arrangecommands.h"

#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"

#include <iterator>

namespace
{
// Modifiers: Command is Ctrl on this platform.
constexpr int32 kArrangeShift = UKeyCode::kShift;
// Modifiers are bits and are joined with |, as in Save As, which needs Command and Shift together.
constexpr int32 kArrangeCommand = UKeyCode::kCommand;

// Virtual keys of the table beyond those UKeyCode names.
constexpr int32 kArrangeInsert = 21;
// The keys on the number pad have codes of their own, apart from the characters: the pad's plus
// runs Forward, while the character '+' with Command adds a track.
constexpr int32 kArrangePad0 = 24;
constexpr int32 kArrangePadMultiply = 34;
constexpr int32 kArrangePadAdd = 35;
constexpr int32 kArrangePadSubtract = 37;
constexpr int32 kArrangePadDecimal = 38;
constexpr int32 kArrangePadDivide = 39;
// Used for Help, the one function key in the table.
constexpr int32 kArrangeF1 = 40;

// Each row gives category, command name, character, virtual key and modifiers; the last field is 0
// throughout. A row sets either the character or the virtual key, never both, and leaves both at 0
// for a command without a default key, such as Mixdown. Repeating category and name adds another
// key: Cycle has three rows, for the pad's divide key, '/' and '-'. No two rows share the same key
// with the same modifiers: S alone is Solo, with Command Save Project, with Command and Shift Save
// As. A new row should keep to that.
const GCommandEntry kArrangeCommandTable[] = {
    {"File", "New Project", u'N', 0, kArrangeCommand, 0},
    {"File", "Open Project", u'O', 0, kArrangeCommand, 0},
    {"File", "Save Project", u'S', 0, kArrangeCommand, 0},
    {"File", "Save As", u'S', 0, kArrangeCommand | kArrangeShift, 0},
    {"File", "Manage Projects", u'M', 0, kArrangeCommand | kArrangeShift, 0},
    {"File", "Help", 0, kArrangeF1, 0, 0},
    {"File", "Quit", u'Q', 0, kArrangeCommand, 0},
    {"File", "Mixdown", 0, 0, 0, 0},
    {"File", "Export to Music Library", 0, 0, 0, 0},
    {"File", "Import Audiofile", u'I', 0, kArrangeCommand, 0},

    {"Edit", "Undo", u'Z', 0, kArrangeCommand, 0},
    {"Edit", "Redo", u'Z', 0, kArrangeCommand | kArrangeShift, 0},
    {"Edit", "Cut", u'X', 0, kArrangeCommand, 0},
    {"Edit", "Copy", u'C', 0, kArrangeCommand, 0},
    {"Edit", "Paste", u'V', 0, kArrangeCommand, 0},
    {"Edit", "Delete", 0, UKeyCode::kBackspace, 0, 0},
    {"Edit", "Delete", 0, UKeyCode::kDelete, 0, 0},
    {"Edit", "Select All", u'A', 0, kArrangeCommand, 0},
    {"Edit", "Select None", u'A', 0, kArrangeCommand | kArrangeShift, 0},
    {"Edit", "Select in Loop", 0, 0, 0, 0},
    {"Edit", "Snap On/Off", u'J', 0, 0, 0},
    {"Edit", "Duplicate", u'D', 0, kArrangeCommand, 0},
    {"Edit", "Split At Cursor", u'T', 0, kArrangeCommand, 0},
    {"Edit", "Move to Cursor", u'L', 0, kArrangeCommand, 0},
    {"Edit", "Split Loop", 0, 0, 0, 0},
    {"Edit", "Snap Events", u'Q', 0, 0, 0},
    {"Edit", "Solo", u'S', 0, 0, 0},
    {"Edit", "Mute", u'M', 0, 0, 0},
    {"Edit", "Record Enable", u'R', 0, 0, 0},
    {"Edit", "Mute/Unmute Objects", u'M', 0, kArrangeCommand, 0},

    {"Project", "Add Track", 0, kArrangePadAdd, kArrangeCommand, 0},
    {"Project", "Add Track", u'+', 0, kArrangeCommand, 0},
    {"Project", "Remove Track", 0, UKeyCode::kBackspace, kArrangeCommand, 0},
    {"Project", "Remove Track", 0, UKeyCode::kDelete, kArrangeCommand, 0},
    {"Project", "Toggle Automation Mode", u'A', 0, 0, 0},
    {"Project", "Show/Hide Tuner", u'T', 0, 0, 0},
    {"Project", "Show/Hide Virtual Keyboard", u'K', 0, 0, 0},
    {"Project", "Show/Hide Track Icons", u'I', 0, 0, 0},
    {"Project", "Show/Hide Remote Setup", u'F', 0, 0, 0},
    {"Project", "Show Edit Zone", u'E', 0, 0, 0},
    {"Project", "Show Mixer", u'1', 0, 0, 0},
    {"Project", "Show Inspector", u'2', 0, 0, 0},
    {"Project", "Show Media", u'3', 0, 0, 0},
    {"Project", "Show Editor", u'4', 0, 0, 0},
    {"Project", "Show Playorder", u'5', 0, 0, 0},
    {"Project", "Show Configuration", u'6', 0, 0, 0},

    {"Navigate", "Left", 0, UKeyCode::kLeft, 0, 0},
    {"Navigate", "Right", 0, UKeyCode::kRight, 0, 0},
    {"Navigate", "Up", 0, UKeyCode::kUp, 0, 0},
    {"Navigate", "Down", 0, UKeyCode::kDown, 0, 0},
    {"Navigate", "Add Left", 0, UKeyCode::kLeft, kArrangeShift, 0},
    {"Navigate", "Add Right", 0, UKeyCode::kRight, kArrangeShift, 0},
    {"Navigate", "Add Up", 0, UKeyCode::kUp, kArrangeShift, 0},
    {"Navigate", "Add Down", 0, UKeyCode::kDown, kArrangeShift, 0},
    {"Navigate", "Bottom", 0, UKeyCode::kEnd, 0, 0},

    {"Zoom", "Zoom In", u'h', 0, 0, 0},
    {"Zoom", "Zoom Out", u'g', 0, 0, 0},
    {"Zoom", "Zoom Full", u'g', 0, kArrangeShift, 0},
    {"Zoom", "Zoom to Selection Horizontally", u'p', 0, kArrangeShift, 0},
    {"Zoom", "Zoom Last", u'h', 0, kArrangeShift, 0},
    {"Zoom", "Zoom Tracks Minimal", u'1', 0, kArrangeShift, 0},
    {"Zoom", "Zoom Tracks 1 Row", u'2', 0, kArrangeShift, 0},
    {"Zoom", "Zoom Tracks 2 Rows", u'3', 0, kArrangeShift, 0},
    {"Zoom", "Zoom Tracks 4 Rows", u'4', 0, kArrangeShift, 0},

    {"Transport", "Locators to Selection", u'P', 0, 0, 0},
    {"Transport", "Locate Selection", u'L', 0, 0, 0},
    {"Transport", "To Left Locator", 0, UKeyCode::kHome, 0, 0},
    {"Transport", "To Left Locator", u'.', 0, 0, 0},
    {"Transport", "Start", 0, UKeyCode::kEnter, 0, 0},
    {"Transport", "Stop", 0, kArrangePad0, 0, 0},
    {"Transport", "StartStop", 0, UKeyCode::kSpace, 0, 0},
    {"Transport", "Record", 0, kArrangePadMultiply, 0, 0},
    {"Transport", "Record", 0, kArrangeInsert, 0, 0},
    {"Transport", "Rewind", 0, kArrangePadSubtract, 0, 0},
    {"Transport", "Forward", 0, kArrangePadAdd, 0, 0},
    {"Transport", "Return to Zero", 0, kArrangePadDecimal, 0, 0},
    {"Transport", "Return to Zero", u',', 0, 0, 0},
    {"Transport", "Cycle", 0, kArrangePadDivide, 0, 0},
    {"Transport", "Cycle", u'/', 0, 0, 0},
    {"Transport", "Cycle", u'-', 0, 0, 0},
    {"Transport", "Metronome On", u'c', 0, 0, 0},
    {"Transport", "Locate Next Marker", u'n', 0, kArrangeShift, 0},
    {"Transport", "Locate Previous Marker", u'b', 0, kArrangeShift, 0},
    {"Transport", "One Button Record", u'R', 0, kArrangeCommand, 0},
    {"Transport", "One Button Record", 0, kArrangePadMultiply, kArrangeCommand, 0},
    // The MIDI functions' export of the selected part, without a default key:
    // the user gives it one in File > Key Commands....
    {"File", "Export MIDI Loop", 0, 0, 0, 0},
    // The project's pool window.
    {"Project", "Open Pool", u'P', 0, kArrangeCommand, 0},
};
} // namespace

// Points at the first entry of a constant array that lives as long as the program; the caller must
// neither free nor change it.
const GCommandEntry* ArrangeCommands::getTable()
{
    return kArrangeCommandTable;
}

// Counts rows and not distinct commands, so Cycle counts three times.
int32 ArrangeCommands::countCommands()
{
    // Taken from the array itself, so adding a row needs no change here; the cast turns the
    // unsigned size into the int32 the interface uses.
    return static_cast<int32>(std::size(kArrangeCommandTable));
}
