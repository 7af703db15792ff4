// The event viewer's rows of the shared command table (commandsnapshot.h):
// every command of the viewer's tables, asked first (nothing may change) and
// then run, with its answer and the undo step it adds. The fixture's editor
// shows parts A (10..20 s, current) and B (30..40 s): A1 11..13 s, A2
// 14..16 s, B1 32..34 s; both cursors at 15 s; locators 0..4 s.

#include "tessel/tests/editors/commandsnapshot.h"

namespace
{

using CommandSnapshot::Given;
using CommandSnapshot::Row;

void repeatOnce(GAction& action)
{
    action.setInt("RepeatCount", 1);
}

void whereAtThirteenSeconds(GAction& action)
{
    // 10 pixels a second from 0 s.
    action.setObject("Where", new UPoint(130, 25), true);
}

const Row kViewerCommandRows[] = {
    // For every selection.
    {"Edit", "Paste", Given::kEvents, -1, -1, nullptr},
    {"Edit", "Paste Time", Given::kNothing, -1, -1, nullptr},
    {"Edit", "Size", Given::kEvents, -1, 0, nullptr},
    {"Edit", "Select All", Given::kNothing, 1, 1, nullptr},
    {"Edit", "Select All", Given::kRange, 1, 1, nullptr},
    {"Edit", "Select None", Given::kNothing, 0, 0, nullptr},
    {"Edit", "Select None", Given::kEvents, 1, 2, nullptr},
    {"Edit", "Select in Loop", Given::kEvents, 0, 1, nullptr},
    {"Edit", "Select in Loop", Given::kRange, 1, 1, nullptr},
    {"Edit", "Select Equal Vertical", Given::kEvents, 1, 1, nullptr},
    {"Edit", "Select Equal Vertical", Given::kNothing, -1, -1, nullptr},
    {"Edit", "Invert Selection", Given::kEvents, 1, 1, nullptr},
    {"Edit", "Loop Selection", Given::kEvents, 1, 1, nullptr},
    {"Edit", "Loop Selection", Given::kNothing, 0, 0, nullptr},
    {"Edit", "Locate Selection", Given::kAllEvents, 1, 1, nullptr},
    {"Edit", "Mute Objects", Given::kEvents, 1, 1, "Mute Events"},
    // Nothing to unmute: not offered; run, it changes nothing.
    {"Edit", "Unmute Objects", Given::kEvents, 0, 1, nullptr},
    {"Edit", "Mute/Unmute Objects", Given::kAllEvents, 1, 1, "Mute Events"},
    // Without a "Track List" there is nowhere to copy to.
    {"Edit", "Copy To Tracks", Given::kEvents, 1, 1, nullptr},
    {"Edit", "Lock", Given::kEvents, 0, 0, nullptr},
    {"Edit", "Unlock", Given::kEvents, 0, 0, nullptr},
    {"Edit", "Split At Cursor", Given::kNothing, 1, 2, "Split at Cursor"},
    {"Edit", "Split Loop", Given::kEvents, -1, 0, nullptr},
    // The selected notes lie on different rows: nothing to join.
    {"Edit", "Glue", Given::kAllEvents, 1, 1, nullptr},
    {"Edit", "Open", Given::kEvents, -1, -1, nullptr},
    {"Edit", "Split", Given::kEvents, -1, 0, nullptr},
    {"Edit", "Repeat", Given::kEvents, 1, 1, "Repeat", &repeatOnce},
    // A range selection.
    {"Edit", "Delete", Given::kRange, 1, 1, "Delete"},
    {"Edit", "Delete", Given::kEmptyRange, 0, 0, nullptr},
    {"Edit", "Crop Range", Given::kRange, 1, 1, "Crop"},
    {"Edit", "InsertSilence", Given::kRange, 1, 1, "Insert Silence"},
    {"Edit", "Delete Time", Given::kRange, 1, 1, "Delete Time"},
    {"Edit", "Cut Time", Given::kRange, 1, 1, "Cut Time"},
    {"Edit", "Split Range", Given::kRange, 1, 1, "Split Range"},
    {"Edit", "Cut", Given::kRange, 1, 1, "Cut"},
    {"Edit", "Copy", Given::kRange, 1, 1, nullptr},
    {"Edit", "Duplicate", Given::kRange, 1, 1, "Repeat"},
    // An event selection.
    {"Edit", "Duplicate", Given::kEvents, 1, 1, "Repeat"},
    {"Edit", "Move to Cursor", Given::kEvents, 1, 1, "Move to Cursor"},
    {"Edit", "Delete", Given::kEvents, 1, 1, "Delete"},
    {"Edit", "Delete", Given::kNothing, 0, 0, nullptr},
    {"Edit", "Delete Later", Given::kEvents, 1, -1, nullptr},
    {"Edit", "Delete Later", Given::kNothing, 1, 1, "Delete", &whereAtThirteenSeconds},
    {"Edit", "Cut", Given::kEvents, 1, 1, "Delete"},
    {"Edit", "Copy", Given::kEvents, 1, 1, nullptr},
    {"Edit", "Move to Front", Given::kEvents, 0, 0, nullptr},
    {"Edit", "Move to Back", Given::kEvents, 0, 0, nullptr},
    // Nudges are off in this viewer.
    {"Nudge", "Left", Given::kEvents, 0, 0, nullptr},
    {"Navigate", "Right", Given::kEvents, 1, 1, nullptr},
    {"Navigate", "Up", Given::kEvents, 1, 1, "Move Vertical"},
    {"Navigate", "Add Top", Given::kEvents, -1, -1, nullptr},
    {"Color", "Apply", Given::kEvents, 1, 1, nullptr},
    {"Color", "Setup Changed", Given::kNothing, 1, 1, nullptr},
    // Play commands around the selection.
    {"Transport", "Play Selection Range", Given::kNothing, 0, 0, nullptr},
    {"Transport", "Play Selection Range", Given::kEvents, 1, 1, nullptr},
    {"Transport", "Preroll to Selection Start", Given::kRange, 1, 1, nullptr},
};

const CommandSnapshot::Table kViewerCommandTable("event viewer", kViewerCommandRows,
                                                 std::size(kViewerCommandRows));

} // namespace
