#pragma once
// The modifier keys assigned to editing actions, standing in for the editing
// layer's pool until it exists: named groups of (action, modifier bits) that
// the user may reassign. The group "Controls" with "Reset to Default Value"
// (command key, 4) is there from start-up.

#include "base/object/ftypes.h"

#include <map>
#include <string>

class GEditModifiers
{
public:
    // The bits assigned to the action; 0 for an action the group lacks.
    int32 getModifiers(const char* action) const;
    // Adds the action with its default, or reassigns it.
    void setModifiers(const char* action, int32 bits);

private:
    std::map<std::string, int32> actions;
};

class GEditModifierPool
{
public:
    // The group; null when none of that name exists.
    static GEditModifiers* find(const char* group);
    // The group, made when missing.
    static GEditModifiers& add(const char* group);
};
