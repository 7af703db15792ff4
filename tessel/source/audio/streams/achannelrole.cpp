/*
 * Turns channel role codes into names and back, both by a linear search of one constant table, so
 * the two directions agree. Codes must match exactly; names match whatever their ASCII case.
 */
#include "audio/streams/achannelrole.h"

namespace
{

struct Role
{
    int32 value;
    const char* name;
};

// Each code and each name occurs once, so the order of the entries does not affect either search.
constexpr Role kRoles[] = {
    {AChannelRole::kUndefined, "undefined"},
    {0, "mono"},
    {1, "left"},
    {2, "right"},
    {3, "center"},
    {4, "lfe"},
    {5, "left surround"},
    {6, "right surround"},
    {7, "left of center"},
    {8, "right of center"},
    {9, "center surround"},
    {10, "side left"},
    {11, "side right"},
    {12, "top middle"},
    {13, "top front left"},
    {14, "top front center"},
    {15, "top front right"},
    {16, "top rear left"},
    {17, "top rear center"},
    {18, "top rear right"},
    {19, "lfe2"},
};

// ASCII case folding, whatever the locale: role names are ASCII.
bool sameIgnoringCase(const char* a, const char* b)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    // Both strings must end together: "lfe" against "lfe2" stops with a terminator facing '2' and
    // is unequal.
    return *a == *b;
}

} // namespace

const char* AChannelRole::getName(int32 role)
{
    for (const Role& entry : kRoles)
        if (entry.value == role) return entry.name;
    return nullptr;
}

bool AChannelRole::fromName(const char* name, int32& role)
{
    if (!name) return false;
    for (const Role& entry : kRoles)
        if (sameIgnoringCase(entry.name, name))
        {
            role = entry.value;
            return true;
        }
    return false;
}
