#include "base/convert/uobjectfilter.h"

UObjectFilter::UObjectFilter(const char8* sourceClass, const char8* targetClass)
    : sourceClass(sourceClass ? sourceClass : ""), targetClass(targetClass ? targetClass : "")
{
}

const char8* UObjectFilter::getSourceClass() const
{
    return sourceClass.text8();
}

const char8* UObjectFilter::getTargetClass() const
{
    return targetClass.text8();
}

bool UObjectFilter::canConvert(CmObject* /*object*/)
{
    return false;
}

CmObject* UObjectFilter::convert(CmObject* /*object*/)
{
    return nullptr;
}
