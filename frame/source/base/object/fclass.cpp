/*
 * Keeps a process-wide, name-sorted table of class records and makes objects from them by name.
 * Constructing a record adds it to the registry, which comes into being on first use;
 * createInstance looks a name up and calls that record's create function. Records and name strings
 * are held by pointer, so both must outlive the registry's use of them.
 */
#include "base/object/fclass.h"

#include "base/object/cmobject.h"

#include <cstring>
#include <iterator>
#include <map>

namespace
{

// Constant-initialised, so registrations from any static initialiser see it.
FClassRegistry* gClassRegistry = nullptr;

struct ByteLess
{
    // Without this the map would order the pointers by address, and a lookup with an equal string
    // stored elsewhere would miss.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

} // namespace

// Names compare byte-wise (strcmp order). Duplicate names are kept side by side.
struct FClassRegistry::Tree
{
    std::multimap<const char*, FClass*, ByteLess> records;
};

FClass::FClass(const char* name, FClass* parent, CreateFunction create, uint32 instanceSize, uint16 version)
    : name(name), persistentName(name), parent(parent), instanceSize(static_cast<uint16>(instanceSize)),
      version(version), create(create)
{
    FClassRegistry::instance()->add(this);
}

FClass::FClass(FClass& existing, const char* aliasName)
    : name(aliasName), persistentName(aliasName), parent(nullptr), instanceSize(0), version(0),
      create(existing.create)
{
    // Only the persistent name changes; the existing record stays registered under its first name,
    // so both names create the same class.
    existing.persistentName = aliasName;
    FClassRegistry::instance()->add(this);
}

bool FClass::nameEquals(const char* text) const
{
    return text && std::strcmp(text, name) == 0;
}

CmObject* FClass::createInstance() const
{
    return create ? create() : nullptr;
}

bool FClass::isA(const char* text) const
{
    if (!text) return false;
    for (const FClass* record = this; record; record = record->parent)
        if (std::strcmp(text, record->name) == 0) return true;
    return false;
}

FClassRegistry* FClassRegistry::instance()
{
    if (!gClassRegistry) new FClassRegistry; // stores itself in the global pointer
    return gClassRegistry;
}

FClassRegistry::FClassRegistry() : tree(new Tree)
{
    gClassRegistry = this;
}

FClassRegistry::~FClassRegistry()
{
    if (gClassRegistry == this) gClassRegistry = nullptr;
    delete tree;
}

FClass* FClassRegistry::find(const char* name) const
{
    if (!name) return nullptr;
    auto it = tree->records.lower_bound(name);
    // lower_bound stops at the first name not below the one sought: with A and C stored, B lands
    // on C and the comparison turns it into null. Among duplicates the earliest added wins.
    return (it == tree->records.end() || std::strcmp(it->first, name) != 0) ? nullptr : it->second;
}

CmObject* FClassRegistry::createInstance(const char* name) const
{
    FClass* record = find(name);
    return record ? record->createInstance() : nullptr;
}

void FClassRegistry::add(FClass* record)
{
    tree->records.emplace(record->getName(), record);
}

int32 FClassRegistry::count() const
{
    return static_cast<int32>(tree->records.size());
}

FClass* FClassRegistry::at(int32 index) const
{
    if (index < 0 || index >= count()) return nullptr;
    auto it = tree->records.begin();
    std::advance(it, index);
    return it->second;
}
