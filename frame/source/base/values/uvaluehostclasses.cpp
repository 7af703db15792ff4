// The value kinds as host classes, so that plug-in-side code can have the
// host make values: each creator answers the new value's IValue2 face with
// the caller's only reference.

#include "base/values/uvaluehostclasses.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"

#include <new>

namespace
{

// The value's face, taking over the creation reference.
Veltraxon::FUnknown* handOver(UValue* value)
{
    // A failed nothrow allocation in a creator arrives here as null and leaves as null, so the
    // creators need no test of their own before this call.
    if (!value) return nullptr;
    Veltraxon::FUnknown* face = UValue::toInterface(value);
    // Must follow the fetch of the face: the count goes from 1 to 2 and back to 1. Released first,
    // the new value would lose its last reference before its face was taken.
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
    // Guarded because the nothrow allocation may have given null.
    if (value) value->setUnitSteps(true);
    return handOver(value);
}

Veltraxon::FUnknown* newFloatDefValue()
{
    auto* value = new (std::nothrow) UFloatDefValue(0.0f, 1.0f, 0.0f);
    if (value) value->setPrecision(4);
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

Veltraxon::FUnknown* newFloatTransformValue()
{
    return handOver(new (std::nothrow) UFloatTransformValue);
}

void registerValueClasses()
{
    FHostClasses::registerClass(Veltraxon::kUValueClassId.toTUID(), &newPlainValue);
    FHostClasses::registerClass(Veltraxon::kUIntDefValueClassId.toTUID(), &newIntDefValue);
    FHostClasses::registerClass(Veltraxon::kUFloatDefValueClassId.toTUID(), &newFloatDefValue);
    FHostClasses::registerClass(Veltraxon::kUStringValueClassId.toTUID(), &newStringValue);
    FHostClasses::registerClass(Veltraxon::kUStringListValueClassId.toTUID(), &newStringListValue);
    FHostClasses::registerClass(Veltraxon::kUFloatTransformValueClassId.toTUID(), &newFloatTransformValue);
}

// The comma expression calls addRegistrar during static initialisation and then yields true; the
// constant exists only to make that call happen.
const bool valueClassesRegistered = (FHostClasses::addRegistrar(&registerValueClasses), true);

} // namespace

Veltraxon::IStringList* newHostStringList()
{
    Veltraxon::FUnknown* face = FHostClasses::getInstance(Veltraxon::kUStringListValueClassId.toTUID());
    if (!face)
    {
        // Asked before start-up registered the host classes.
        FHostClasses::runRegistrars();
        // The second and last attempt; if the class still has no creator, the caller gets null.
        face = FHostClasses::getInstance(Veltraxon::kUStringListValueClassId.toTUID());
    }
    if (!face) return nullptr;
    void* list = nullptr;
    // A successful query gives the list face a reference of its own. The release below then drops
    // the creation reference, leaving one for the caller, or none if the query failed, which ends
    // the value.
    if (face->queryInterface(Veltraxon::kIStringListIid.toTUID(), &list) != Veltraxon::kResultOk)
        list = nullptr;
    face->release();
    return static_cast<Veltraxon::IStringList*>(list);
}

UStringListValue* hostStringListValue(Veltraxon::IStringList* list)
{
    // The static cast relies on the class name asked for matching the type cast to; null stays
    // null.
    return static_cast<UStringListValue*>(CmObject::castFromUnknown(list, "UStringListValue"));
}
