/*
 * Builds and stores actions: a category and name, texts, keyed objects and integers, and a list of
 * sub-actions. Keyed values sit in vectors searched from the front, and setting an existing key
 * overwrites its entry, so a key occurs once. References held by owned parameters and sub-actions
 * are dropped when the action is destroyed.
 */
#include "base/guistubs/gaction.h"

#include <cstring>

GAction::GAction(const char8* categoryText, const char8* nameText)
    : category(categoryText ? categoryText : ""), name(nameText ? nameText : "")
{
}

GAction::GAction(const GAction& other)
    : CmObject(other), category(other.category), name(other.name), title(other.title),
      description(other.description), undoable(other.undoable), fromKey(other.fromKey), target(other.target),
      parameters(other.parameters), integers(other.integers), subActions(other.subActions)
{
    // The vectors copied only pointers, so the copy shares its sub-actions and objects with the
    // source. Each retain here pairs with a release in the copy's destructor.
    for (Parameter& parameter : parameters)
        if (parameter.owned && parameter.object) parameter.object->retain();
    for (GAction* action : subActions)
        action->retain();
}

GAction::~GAction()
{
    for (Parameter& parameter : parameters)
        if (parameter.owned && parameter.object) parameter.object->releaseRef();
    for (GAction* action : subActions)
        action->releaseRef();
}

bool GAction::isAction(const char8* categoryText, const char8* nameText) const
{
    return categoryText && nameText && category == categoryText && name == nameText;
}

void GAction::setTitle(const char16* text)
{
    title.assign(text ? text : u"");
}

void GAction::setDescription(const char16* text)
{
    description.assign(text ? text : u"");
}

// With owned set, the caller's reference passes to the action, with no retain here; it is released
// at once when there is no key to file it under. Otherwise the object is only borrowed.
void GAction::setObject(const char8* key, CmObject* object, bool owned)
{
    if (!key)
    {
        if (owned && object) object->releaseRef();
        return;
    }
    for (Parameter& parameter : parameters)
        if (parameter.key == key)
        {
            if (parameter.owned && parameter.object && parameter.object != object)
                parameter.object->releaseRef();
            parameter.object = object;
            parameter.owned = owned;
            return;
        }
    parameters.push_back({key, object, owned});
}

// The returned pointer carries no new reference. Null means either an absent key or a stored null.
CmObject* GAction::getObject(const char8* key) const
{
    if (!key) return nullptr;
    for (const Parameter& parameter : parameters)
        if (parameter.key == key) return parameter.object;
    return nullptr;
}

bool GAction::removeObject(const char8* key)
{
    if (!key) return false;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        if (it->key == key)
        {
            if (it->owned && it->object) it->object->releaseRef();
            parameters.erase(it);
            return true;
        }
    return false;
}

// Takes over the caller's reference, as the destructor releases each sub-action without a retain
// here.
void GAction::addSubAction(GAction* action)
{
    if (action) subActions.push_back(action);
}

GAction* GAction::getSubAction(int32 index) const
{
    if (index < 0 || index >= countSubActions()) return nullptr;
    return subActions[static_cast<size_t>(index)];
}

void GAction::setInt(const char8* key, int64 value)
{
    if (!key) return;
    for (auto& entry : integers)
        if (entry.first == key)
        {
            entry.second = value;
            return;
        }
    integers.emplace_back(key, value);
}

// Leaves value untouched when the key is absent, so a caller can preset a fallback.
bool GAction::getInt(const char8* key, int64& value) const
{
    if (!key) return false;
    for (const auto& entry : integers)
        if (entry.first == key)
        {
            value = entry.second;
            return true;
        }
    return false;
}
