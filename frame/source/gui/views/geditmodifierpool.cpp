#include "gui/views/geditmodifierpool.h"

#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/geditmodifierpreference.h"

#include <atomic>
#include <vector>

CM_IMPLEMENT_CLASS(GEditModifiers, CmObject, 0);
CM_IMPLEMENT_CLASS(GEditModifierPool, CmObject, 0);

namespace
{

FStringIDAttribute* editModifierEntry(CmOrderedArray* array, int32 index)
{
    if (!array || index < 0 || index >= array->count()) return nullptr;
    return static_cast<FStringIDAttribute*>(array->at(index));
}

} // namespace

GEditModifiers::GEditModifiers(const char8* groupName) : name(groupName ? groupName : "") {}

GEditModifiers::GEditModifiers(const GEditModifiers& other) : CmObject(other), name(other.name)
{
    for (int32 i = 0, n = other.countActions(); i < n; ++i)
        addAction(other.getActionName(i), other.getModifiersAt(i));
}

bool GEditModifiers::addAction(const char8* action, int64 modifiers)
{
    if (!action) return false;
    return actions.setInt(action, modifiers);
}

int32 GEditModifiers::getModifiers(const char8* action) const
{
    if (!action) return 0;
    FStringIDAttribute* entry = actions.find(action);
    return entry ? static_cast<int32>(entry->getInt()) : 0;
}

int32 GEditModifiers::countActions() const
{
    return actions.getArray() ? actions.getArray()->count() : 0;
}

const char8* GEditModifiers::getActionName(int32 index) const
{
    FStringIDAttribute* entry = editModifierEntry(actions.getArray(), index);
    return entry ? entry->getKey().text8() : nullptr;
}

int32 GEditModifiers::getModifiersAt(int32 index) const
{
    FStringIDAttribute* entry = editModifierEntry(actions.getArray(), index);
    return entry ? static_cast<int32>(entry->getInt()) : 0;
}

bool GEditModifiers::setModifiersAt(int32 index, int64 modifiers)
{
    FStringIDAttribute* entry = editModifierEntry(actions.getArray(), index);
    if (!entry) return false;
    entry->setInt(modifiers);
    return true;
}

bool GEditModifiers::hasDuplicates() const
{
    const int32 n = countActions();
    for (int32 i = 0; i < n; ++i)
    {
        const int32 keys = getModifiersAt(i);
        if (keys == 0) continue;
        for (int32 j = i + 1; j < n; ++j)
            if (getModifiersAt(j) == keys) return true;
    }
    return false;
}

bool GEditModifiers::isHeld(const char8* action) const
{
    const int32 keys = getModifiers(action);
    return keys != 0 && keys == UController::instance().getModifiers();
}

bool GEditModifiers::storeAttributes(FAttributes& attributes)
{
    for (int32 i = 0, n = countActions(); i < n; ++i)
    {
        const int32 keys = getModifiersAt(i);
        const Veltraxon::String text = keys == 0 ? Veltraxon::String("none") : UKeyCode::getModifierText(keys);
        attributes.setString16(getActionName(i), text.text16());
    }
    return true;
}

bool GEditModifiers::restoreAttributes(FAttributes& attributes)
{
    const int32 n = countActions();
    std::vector<int32> kept;
    kept.reserve(static_cast<size_t>(n));
    for (int32 i = 0; i < n; ++i)
        kept.push_back(getModifiersAt(i));
    for (int32 i = 0; i < n; ++i)
    {
        Veltraxon::String text;
        if (attributes.getString(getActionName(i), text)) setModifiersAt(i, UKeyCode::parseModifierNames(text));
    }
    // One combination for two actions would make one of them unreachable:
    // the whole stored set is refused.
    if (hasDuplicates())
        for (int32 i = 0; i < n; ++i)
            setModifiersAt(i, kept[static_cast<size_t>(i)]);
    return true;
}

// ---------------------------------------------------------------------------

GEditModifierPool::GEditModifierPool() : groups(0, 10)
{
    groups.ownership = 1;
}

GEditModifierPool::GEditModifierPool(const GEditModifierPool& other) : CmObject(other), groups(0, 10)
{
    groups.ownership = 1;
    for (int32 i = 0, n = other.countGroups(); i < n; ++i)
        groups.add(other.getGroup(i)->clone());
}

GEditModifierPool& GEditModifierPool::global()
{
    // Lives to the end of the program: tools ask it from their destructors.
    static GEditModifierPool* pool = new GEditModifierPool;
    return *pool;
}

GEditModifiers* GEditModifierPool::findGroup(const char8* groupName) const
{
    if (!groupName) return nullptr;
    for (int32 i = 0, n = countGroups(); i < n; ++i)
        if (GEditModifiers* group = getGroup(i); group->getName() == groupName) return group;
    return nullptr;
}

bool GEditModifierPool::addGroup(GEditModifiers* group)
{
    return group && groups.add(group);
}

bool GEditModifierPool::storeAttributes(FAttributes& attributes)
{
    for (int32 i = 0, n = countGroups(); i < n; ++i)
    {
        GEditModifiers* group = getGroup(i);
        const Veltraxon::String& groupName = group->getName();
        attributes.storeObject(groupName.text8(), group);
    }
    return true;
}

bool GEditModifierPool::restoreAttributes(FAttributes& attributes)
{
    for (int32 i = 0, n = countGroups(); i < n; ++i)
    {
        GEditModifiers* group = getGroup(i);
        const Veltraxon::String& groupName = group->getName();
        if (attributes.getSubAttributes(groupName.text8())) attributes.restoreObject(groupName.text8(), group);
    }
    return true;
}

namespace
{
std::atomic<bool> gEditModifierPageEnabled{false};
const UTranslatedString kEditModifierPagePath(u"Editing");
} // namespace

void GEditModifierPool::setPageEnabled(bool state)
{
    gEditModifierPageEnabled.store(state);
}

bool GEditModifierPool::isPageEnabled()
{
    return gEditModifierPageEnabled.load();
}

bool GEditModifierPool::add(GEditModifiers* group)
{
    return global().registerGroup(group);
}

bool GEditModifierPool::registerGroup(GEditModifiers* group)
{
    const bool first = countGroups() == 0;
    if (!addGroup(group)) return false;
    if (first && isPageEnabled())
        if (GPreferenceManager* manager = GPreferenceManager::instance())
        {
            const char16* path[] = {kEditModifierPagePath.getText(), nullptr};
            manager->addPreference(new GEditModifierPreference, path);
        }
    return true;
}

int32 GEditModifierPool::getModifiers(const char8* groupName, const char8* action)
{
    GEditModifiers* group = find(groupName);
    return group ? group->getModifiers(action) : 0;
}

bool GEditModifierPool::isHeld(const char8* groupName, const char8* action)
{
    GEditModifiers* group = find(groupName);
    return group && group->isHeld(action);
}
