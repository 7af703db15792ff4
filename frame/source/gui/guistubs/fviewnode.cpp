/*
 * Stores the description of one view element and finds its text attributes by a linear,
 * case-sensitive search.
 */
#include "gui/guistubs/fviewnode.h"

FViewNode::FViewNode(int32 kind, const char8* name, const char8* className, const URect& rect, int32 style)
    : kind(kind), name(name ? name : ""), viewClass(className ? className : ""), rect(rect), style(style)
{
}

void FViewNode::setAttribute(const char8* key, const char8* text)
{
    if (!key) return;
    for (auto& attribute : attributes)
        if (attribute.first == key)
        {
            // Null text is kept as an empty string, so getAttribute still tells it from a missing
            // key.
            attribute.second = text ? text : "";
            return;
        }
    attributes.emplace_back(key, text ? text : "");
}

// The returned pointer lasts only until the attributes next change.
const char8* FViewNode::getAttribute(const char8* key) const
{
    if (!key) return nullptr;
    for (const auto& attribute : attributes)
        if (attribute.first == key) return attribute.second.c_str();
    return nullptr;
}
