// The menu value as a host class: every request makes a new value with an
// empty menu of its own, and the caller receives its only reference.

#include "gui/menus/umenu.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"
#include "gui/guistubs/umenuvalue.h"

#include <new>

namespace
{

// Used for this registration only; the value does not answer it.
constexpr Veltraxon::FUID kMenuValueClassId = Veltraxon::FUID::fromHex("712A8053D7334FEEB1A35CBDC17D0532");

Veltraxon::FUnknown* newMenuValue()
{
    auto* menu = new (std::nothrow) UMenu;
    if (!menu) return nullptr;
    auto* value = new (std::nothrow) UMenuValue(menu, true);
    if (!value)
    {
        menu->releaseRef();
        return nullptr;
    }
    // Its value interface where the value has one, else the object itself.
    void* answer = nullptr;
    if (value->queryInterface(Veltraxon::kIValue2Iid, &answer) == Veltraxon::kResultOk && answer)
    {
        value->release();
        return static_cast<Veltraxon::FUnknown*>(answer);
    }
    return value;
}

const bool menuValueRegistered =
    (FHostClasses::addRegistrar([] { FHostClasses::registerClass(kMenuValueClassId, &newMenuValue); }), true);

} // namespace
