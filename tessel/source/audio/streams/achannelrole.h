#pragma once
// Channel roles: the speaker position one channel of a device port feeds or
// comes from. Ports keep a role each and store it under "Role" as its name;
// this is the table of roles with the two conversions.

#include "base/object/ftypes.h"

class AChannelRole
{
public:
    static constexpr int32 kUndefined = 0x7FFFFFFF;

    // The name of the role, or null for a value outside the table.
    static const char* getName(int32 role);
    // The first role whose name equals the text regardless of case: true and
    // `role` set; otherwise false with `role` unchanged.
    static bool fromName(const char* name, int32& role);
};
