/*
 * Splits an optional "Add " from a command name and looks the rest up by exact, case-sensitive
 * comparison; on failure the direction is left untouched.
 */
#include "gui/commands/gnavigationname.h"

#include "gui/commands/ukeycode.h"

#include <cstring>

bool parseNavigationName(const char8* name, int32& direction, bool& add)
{
    add = false;
    if (!name) return false;
    static constexpr struct
    {
        const char8* name;
        int32 code;
        bool extends;
    } kNames[] = {
        {"Left", UKeyCode::kLeft, true}, {"Up", UKeyCode::kUp, true},     {"Right", UKeyCode::kRight, true},
        {"Down", UKeyCode::kDown, true}, {"Top", UKeyCode::kHome, false}, {"Bottom", UKeyCode::kEnd, false},
    };
    const bool adding = std::strncmp(name, "Add ", 4) == 0;
    const char8* rest = adding ? name + 4 : name;
    for (const auto& entry : kNames)
    {
        // "Add Left" passes with the rest "Left", while "Add Top" skips its entry here and ends as
        // false.
        if (adding && !entry.extends) continue;
        if (std::strcmp(rest, entry.name) != 0) continue;
        direction = entry.code;
        add = adding;
        return true;
    }
    return false;
}
