#include "base/convert/uconverter.h"

#include "base/streams/fstream.h"
#include "base/files/ffiletype.h"
#include "base/convert/ufilefilter.h"
#include "base/convert/uobjectfilter.h"
#include "base/convert/utextfilter.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"

namespace
{

void addTextFilter()
{
    UConverter::instance()->addFileFilter(new UTextFilter(nullptr));
}

FInitializer textFilterRecord(&addTextFilter, "UConverter");

// The file type of a stream's contents. The streams do not carry one yet, so
// an export goes to the first filter that accepts the object.
const FFileType* streamFileType(FStream* /*stream*/)
{
    return nullptr;
}

template <class Function>
void forEachElement(const CmLinkedList& list, Function function)
{
    CmIterator* iterator = list.newIterator();
    while (!iterator->done())
        if (!function(iterator->next())) break;
    delete iterator;
}

} // namespace

UConverter::~UConverter()
{
    objectFilters.ownership = 1;
    fileFilters.ownership = 1;
}

UConverter* UConverter::instance()
{
    static UConverter converter;
    return &converter;
}

void UConverter::addObjectFilter(UObjectFilter* filter)
{
    if (filter) objectFilters.append(filter);
}

void UConverter::addFileFilter(UFileFilter* filter)
{
    if (filter) fileFilters.append(filter);
}

namespace
{

// Steps 1 to 3 of a conversion: exact source class, a registered target class
// that is (or derives from) the asked one, and the filter's own consent.
bool filterFits(UObjectFilter* filter, CmObject* object, const char8* targetClass)
{
    if (!object->isTypeOf(filter->getSourceClass())) return false;
    const FClass* record = FClassRegistry::instance()->find(filter->getTargetClass());
    if (!record || !record->isA(targetClass)) return false;
    return filter->canConvert(object);
}

} // namespace

CmObject* UConverter::convert(CmObject* object, const char8* targetClass)
{
    if (!object || !targetClass) return nullptr;
    CmObject* result = nullptr;
    forEachElement(objectFilters,
                   [&](CmObject* element)
                   {
                       auto* filter = static_cast<UObjectFilter*>(element);
                       if (filterFits(filter, object, targetClass)) result = filter->convert(object);
                       return result == nullptr;
                   });
    return result;
}

UObjectFilter* UConverter::findObjectFilter(CmObject* object, const char8* targetClass) const
{
    if (!object || !targetClass) return nullptr;
    UObjectFilter* found = nullptr;
    forEachElement(objectFilters,
                   [&](CmObject* element)
                   {
                       auto* filter = static_cast<UObjectFilter*>(element);
                       if (filterFits(filter, object, targetClass)) found = filter;
                       return found == nullptr;
                   });
    return found;
}

bool UConverter::canConvert(CmObject* object, const char8* targetClass) const
{
    return findObjectFilter(object, targetClass) != nullptr;
}

UFileFilter* UConverter::findFileFilter(CmObject* object, const FFileType* fileType) const
{
    if (!object && !fileType) return nullptr;
    UFileFilter* found = nullptr;
    forEachElement(fileFilters,
                   [&](CmObject* element)
                   {
                       auto* filter = static_cast<UFileFilter*>(element);
                       if ((!object || filter->accepts(object)) &&
                           (!fileType || filter->getFileType().matches(*fileType)))
                           found = filter;
                       return found == nullptr;
                   });
    return found;
}

bool UConverter::canExport(CmObject* object, const FFileType* fileType) const
{
    UFileFilter* filter = findFileFilter(object, fileType);
    return filter && filter->canExport();
}

bool UConverter::exportObject(CmObject* object, FStream* stream)
{
    if (!stream) return false;
    UFileFilter* filter = findFileFilter(object, streamFileType(stream));
    if (!filter || !filter->canExport()) return false;
    filter->setStream(stream);
    return filter->exportObject(object);
}

CmLinkedList* UConverter::getExportFileTypes(CmObject* object) const
{
    if (!object) return nullptr;
    auto* types = new CmLinkedList;
    types->ownership = 1;
    forEachElement(fileFilters,
                   [&](CmObject* element)
                   {
                       auto* filter = static_cast<UFileFilter*>(element);
                       if (!filter->canExport() || !object->isA(filter->getClassName())) return true;
                       const FFileType& type = filter->getFileType();
                       bool listed = false;
                       forEachElement(*types,
                                      [&](CmObject* known)
                                      {
                                          listed = static_cast<FFileType*>(known)->matches(type);
                                          return !listed;
                                      });
                       if (!listed) types->append(type.clone());
                       return true;
                   });
    if (types->isEmpty())
    {
        types->releaseRef();
        return nullptr;
    }
    return types;
}
