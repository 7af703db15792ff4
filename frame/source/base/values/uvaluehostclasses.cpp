// The value kinds as host classes, so that plug-in-side code can have the
// host make values: each creator answers the new value's IValue2 face with
// the caller's only reference.

#include "base/guistubs/ufloatvalue.h"
#include "base/guistubs/ustringlistvalue.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"
#include "base/values/uvalue.h"

#include <new>

namespace
{

// The value's face, taking over the creation reference.
Veltraxon::FUnknown* handOver(UValue* value)
{
    if (!value) return nullptr;
    Veltraxon::FUnknown* face = UValue::toInterface(value);
    value->releaseRef();
    return face;
}

Veltraxon::FUnknown* newPlainValue()
{
    return handOver(new (std::nothrow) UValue);
}

Veltraxon::FUnknown* newIntDefValue()
{
    auto* value = new (std::nothrow) UIntDefValue(0, 1, 0);
    if (value) value->setUnitSteps(true);
    return handOver(value);
}

Veltraxon::FUnknown* newFloatDefValue()
{
    auto* value = new (std::nothrow) UFloatDefValue(0.0f, 1.0f);
    if (value)
    {
        value->setDigits(4);
        value->setDefault(0.0f);
    }
    return handOver(value);
}

Veltraxon::FUnknown* newStringValue()
{
    return handOver(new (std::nothrow) UStringValue);
}

Veltraxon::FUnknown* newStringListValue()
{
    return handOver(new (std::nothrow) UStringListValue);
}

void registerValueClasses()
{
    FHostClasses::registerClass(Veltraxon::kUValueClassId.toTUID(), &newPlainValue);
    FHostClasses::registerClass(Veltraxon::kUIntDefValueClassId.toTUID(), &newIntDefValue);
    FHostClasses::registerClass(Veltraxon::kUFloatDefValueClassId.toTUID(), &newFloatDefValue);
    FHostClasses::registerClass(Veltraxon::kUStringValueClassId.toTUID(), &newStringValue);
    FHostClasses::registerClass(Veltraxon::kUStringListValueClassId.toTUID(), &newStringListValue);
}

const bool valueClassesRegistered = (FHostClasses::addRegistrar(&registerValueClasses), true);

} // namespace
