#include "base/convert/ufilefilter.h"

UFileFilter::UFileFilter(FStream* stream, const char8* className, const FFileType& fileType)
    : stream(stream), fileType(fileType), filterClassName(className ? className : "")
{
}

bool UFileFilter::importObject(CmObject* /*object*/)
{
    return false;
}

bool UFileFilter::canImport()
{
    return false;
}

bool UFileFilter::exportObject(CmObject* /*object*/)
{
    return false;
}

bool UFileFilter::canExport()
{
    return false;
}

bool UFileFilter::accepts(CmObject* object)
{
    return object && object->isTypeOf(getClassName());
}

const FFileType& UFileFilter::getFileType() const
{
    return fileType;
}

const char8* UFileFilter::getClassName() const
{
    return filterClassName.text8();
}

void UFileFilter::setStream(FStream* newStream)
{
    stream = newStream;
}
