#pragma once
// UObjectFilter, the base of every conversion of an object of one class into a
// new object of another (a path into an audio file, a URL into a path ...).
// Filters register with the converter (UConverter), which asks them in order.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class UObjectFilter : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UObjectFilter, CmObject)

    UObjectFilter(const char8* sourceClass, const char8* targetClass);
    UObjectFilter(const UObjectFilter& other) = default;
    UObjectFilter& operator=(const UObjectFilter& other) = default;
    ~UObjectFilter() override = default;

    // Slots 26 to 29.
    // The class of the objects the filter accepts (exact class).
    virtual const char8* getSourceClass() const;
    // The class of the objects it produces.
    virtual const char8* getTargetClass() const;
    virtual bool canConvert(CmObject* object);
    // The new object with one reference for the caller, or null.
    virtual CmObject* convert(CmObject* object);

private:
    Veltraxon::String sourceClass;
    Veltraxon::String targetClass;
};
