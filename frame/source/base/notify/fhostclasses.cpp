#include "base/notify/fhostclasses.h"

#include <cstring>
#include <vector>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IHostClasses, "EEC8968380DB43369177273E138A763B");

namespace
{

// Owns its entries; made on first use and released at exit.
template <class Entry>
struct EntryList
{
    std::vector<Entry*> entries;
    ~EntryList()
    {
        for (Entry* entry : entries)
            entry->release();
    }
};

EntryList<FHostClassEntry>& hostClasses()
{
    static EntryList<FHostClassEntry> list;
    return list;
}

EntryList<FWrapperEntry>& wrappers()
{
    static EntryList<FWrapperEntry> list;
    return list;
}

// Constant-initialised, so registrars may be added from any static initialiser.
constinit std::vector<FHostClasses::Registrar>* gRegistrars = nullptr;

} // namespace

FHostClassEntry::FHostClassEntry(const TUID identifier, Getter getter)
    : identifier(identifier), getter(getter)
{
}

bool FHostClassEntry::isEqual(const CmObject* other) const
{
    if (other && other->isTypeOf("FHostClassEntry"))
        return static_cast<const FHostClassEntry*>(other)->identifier == identifier;
    return other == this;
}

tresult FHostClasses::createInstance(const TUID iid, void** obj)
{
    if (!obj) return kResultFalse;
    for (FHostClassEntry* entry : hostClasses().entries)
    {
        if (entry->getIdentifier() == iid)
        {
            *obj = entry->getGetter() ? entry->getGetter()() : nullptr;
            return kResultOk;
        }
    }
    *obj = nullptr;
    return kResultFalse;
}

void FHostClasses::addRegistrar(Registrar registrar)
{
    if (!registrar) return;
    if (!gRegistrars) gRegistrars = new std::vector<Registrar>;
    gRegistrars->push_back(registrar);
}

void FHostClasses::runRegistrars()
{
    // Taken off first: registrars added while these run start a new list.
    std::vector<Registrar>* list = gRegistrars;
    gRegistrars = nullptr;
    if (!list) return;
    for (Registrar registrar : *list)
        registrar();
    delete list;
}

void FHostClasses::discardRegistrars()
{
    delete gRegistrars;
    gRegistrars = nullptr;
}

bool FHostClasses::registerClass(const TUID identifier, Getter getter)
{
    if (!identifier) return false;
    hostClasses().entries.push_back(new FHostClassEntry(identifier, getter));
    return true;
}

FUnknown* FHostClasses::getInstance(const TUID identifier)
{
    if (!identifier) return nullptr;
    for (FHostClassEntry* entry : hostClasses().entries)
        if (entry->getIdentifier() == identifier) return entry->getGetter() ? entry->getGetter()() : nullptr;
    return nullptr;
}

void FHostClasses::registerWrapper(const char* className, Wrapper wrapper)
{
    if (!className) return;
    wrappers().entries.push_back(new FWrapperEntry(className, wrapper));
}

FUnknown* FHostClasses::wrapObject(CmObject* object)
{
    if (!object) return nullptr;
    for (const FClass* record = object->classInfo(); record; record = record->getParent())
    {
        const char* name = record->getName();
        if (!name) continue;
        for (FWrapperEntry* entry : wrappers().entries)
            if (std::strcmp(entry->getClassName(), name) == 0)
                return entry->getWrapper() ? entry->getWrapper()(object) : nullptr;
    }
    return nullptr;
}
