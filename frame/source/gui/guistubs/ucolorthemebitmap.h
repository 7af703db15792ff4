#pragma once
// A bitmap that follows the colour theme of a group, standing in until colour
// sets and themes exist: it keeps the picture and the group's name and draws
// the picture as it is.

#include "gui/graphics/ubitmap.h"

#include <string>

class UColorThemeBitmap : public UDelegatedBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UColorThemeBitmap, UDelegatedBitmap)

    // Takes a reference to `bitmap`.
    UColorThemeBitmap(UBitmap* bitmap, const char* group)
        : UDelegatedBitmap(bitmap), group(group ? group : "")
    {
    }
    UColorThemeBitmap(const UColorThemeBitmap& other) = default;

    const std::string& getGroup() const { return group; }

private:
    std::string group;
};
