#include "base/notify/uhostlist.h"

#include "base/notify/fhostclasses.h"

#include <algorithm>

QUIVRA_DEFINE_IID(Veltraxon::IList, "8E8562D867F54576817561CFC2B134E3");

CM_IMPLEMENT_CLASS(UHostList, CmObject, 1);

UHostList::UHostList(const UHostList& other) : Veltraxon::IList(), CmObject(other), elements(other.elements)
{
    for (Veltraxon::FUnknown* element : elements)
        element->addRef();
}

UHostList::~UHostList()
{
    for (Veltraxon::FUnknown* element : elements)
        element->release();
}

tresult UHostList::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    if (Veltraxon::iidEqual(iid, Veltraxon::IList::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IList*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::FUnknown* UHostList::getAt(int32 index)
{
    if (index < 0 || index >= getCount()) return nullptr;
    return elements[static_cast<size_t>(index)];
}

void UHostList::add(Veltraxon::FUnknown* element)
{
    if (!element) return;
    element->addRef();
    elements.push_back(element);
}

uint32 UHostList::remove(Veltraxon::FUnknown* element)
{
    auto found = std::find(elements.begin(), elements.end(), element);
    if (!element || found == elements.end()) return 0;
    elements.erase(found);
    return element->release();
}

namespace
{

Veltraxon::FUnknown* newHostList()
{
    return static_cast<Veltraxon::IList*>(new UHostList);
}

void registerHostList()
{
    FHostClasses::registerClass(Veltraxon::IList::iid, newHostList);
}

struct HostListRegistration
{
    HostListRegistration() { FHostClasses::addRegistrar(registerHostList); }
} hostListRegistration;

} // namespace

Veltraxon::IList* UHostList::make()
{
    if (Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IList::iid))
    {
        void* found = nullptr;
        const bool answered =
            made->queryInterface(Veltraxon::IList::iid, &found) == Veltraxon::kResultOk && found;
        made->release();
        if (answered) return static_cast<Veltraxon::IList*>(found);
    }
    return new UHostList;
}
