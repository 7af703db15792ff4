#include "gui/views/geditmodifierpool.h"

namespace
{

std::map<std::string, GEditModifiers>& groups()
{
    static std::map<std::string, GEditModifiers> pool;
    return pool;
}

const bool controlsRegistered = []
{
    GEditModifierPool::add("Controls").setModifiers("Reset to Default Value", 4);
    return true;
}();

} // namespace

int32 GEditModifiers::getModifiers(const char* action) const
{
    auto found = actions.find(action ? action : "");
    return found == actions.end() ? 0 : found->second;
}

void GEditModifiers::setModifiers(const char* action, int32 bits)
{
    if (action) actions[action] = bits;
}

GEditModifiers* GEditModifierPool::find(const char* group)
{
    auto found = groups().find(group ? group : "");
    return found == groups().end() ? nullptr : &found->second;
}

GEditModifiers& GEditModifierPool::add(const char* group)
{
    return groups()[group ? group : ""];
}
