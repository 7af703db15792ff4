#include "base/settings/fdefaultpool.h"

using Veltraxon::String;

FDefaults::FDefaults(const char* name, int32 version) : name(name ? name : ""), version(version) {}

const FDefaults::Entry* FDefaults::find(const char* key) const
{
    if (!key) return nullptr;
    for (const Entry& entry : entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

FDefaults::Entry& FDefaults::findOrAdd(const char* key)
{
    if (const Entry* entry = find(key)) return const_cast<Entry&>(*entry);
    entries.push_back(Entry());
    entries.back().key.assign(key ? key : "");
    return entries.back();
}

int32 FDefaults::getInt(const char* key) const
{
    int32 value = 0;
    getInt(key, value);
    return value;
}

bool FDefaults::getInt(const char* key, int32& value) const
{
    const Entry* entry = find(key);
    if (!entry || entry->isText) return false;
    value = static_cast<int32>(entry->number);
    return true;
}

bool FDefaults::setInt(const char* key, int32 value)
{
    Entry& entry = findOrAdd(key);
    entry.isText = false;
    entry.text = String();
    entry.number = value;
    return true;
}

const char16* FDefaults::getWideString(const char* key) const
{
    const Entry* entry = find(key);
    if (!entry || !entry->isText) return nullptr;
    return entry->text.text16();
}

const char* FDefaults::getString8(const char* key) const
{
    const Entry* entry = find(key);
    if (!entry || !entry->isText) return nullptr;
    return entry->text.text8();
}

bool FDefaults::setString8(const char* key, const char* text)
{
    Entry& entry = findOrAdd(key);
    entry.isText = true;
    entry.number = 0;
    entry.text = String(text ? text : "");
    return true;
}

bool FDefaults::setWideString(const char* key, const char16* text)
{
    Entry& entry = findOrAdd(key);
    entry.isText = true;
    entry.number = 0;
    entry.text = String(text ? text : u"");
    return true;
}

// ---------------------------------------------------------------------------

FDefaultPool* FDefaultPool::instance()
{
    static FDefaultPool pool;
    return &pool;
}

FDefaultPool::~FDefaultPool()
{
    for (FDefaults* group : groups)
        group->release();
}

FDefaults* FDefaultPool::getDefaults(const char* name, int32 version, bool create)
{
    if (!name) return nullptr;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        if (groups[i]->getName() != name) continue;
        if (groups[i]->getVersion() == version) return groups[i];
        if (!create) return nullptr;
        // A group written by another version of its owner is not read back.
        groups[i]->release();
        groups[i] = new FDefaults(name, version);
        return groups[i];
    }
    if (!create) return nullptr;
    groups.push_back(new FDefaults(name, version));
    return groups.back();
}

void FDefaultPool::removeDefaults(const char* name, int32 version)
{
    if (!name) return;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        if (groups[i]->getName() == name && groups[i]->getVersion() == version)
        {
            groups[i]->release();
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

bool FDefaultPool::setInt(const char* group, const char* key, int32 value)
{
    FDefaults* defaults = getDefaults(group, 0, true);
    return defaults && defaults->setInt(key, value);
}

bool FDefaultPool::getInt(const char* group, const char* key, int32& value)
{
    FDefaults* defaults = getDefaults(group, 0, true);
    return defaults && defaults->getInt(key, value);
}
