#pragma once
// UConverter, the program's one registry of conversions between object classes
// (object filters) and between objects and files (file filters).
//
// Filters register at start-up, from the start-up code of the subsystem that
// owns them, and are asked in registration order: the first one that fits
// wins, and an object filter whose conversion yields nothing lets the next one
// try. Source classes are matched exactly (isTypeOf), so a filter for a class
// is not offered objects of classes derived from it; target classes, and the
// file types offered for export, follow the inheritance (isA).
//
// The lists hold the filters without references while the converter lives; a
// filter handed to it belongs to it and is released with it.
//
// No locking: filters are added during start-up on the main thread and the
// converter is used from the GUI thread.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"

class FFileType;
class FStream;
class UFileFilter;
class UObjectFilter;

class UConverter : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UConverter, CmObject)

    UConverter() = default;
    UConverter(const UConverter&) = delete;
    UConverter& operator=(const UConverter&) = delete;
    // Releases every registered filter.
    ~UConverter() override;

    // Two converters would release the filters twice.
    CmObject* clone() const override { return nullptr; }

    // The global converter, made on first use and destroyed at exit. Its
    // start-up record "UConverter" adds the text filter.
    static UConverter* instance();

    // Take over the caller's reference; null is ignored.
    void addObjectFilter(UObjectFilter* filter);
    void addFileFilter(UFileFilter* filter);

    // A new object of `targetClass` (or a class derived from it) made from
    // `object` by the first filter that yields one; one reference for the
    // caller. Null when no filter does.
    CmObject* convert(CmObject* object, const char8* targetClass);
    // The first filter `convert` would ask, without converting.
    UObjectFilter* findObjectFilter(CmObject* object, const char8* targetClass) const;
    bool canConvert(CmObject* object, const char8* targetClass) const;

    // The first file filter that accepts `object` (when given) and whose file
    // type matches `fileType` (when given); null when both are missing.
    UFileFilter* findFileFilter(CmObject* object, const FFileType* fileType) const;
    bool canExport(CmObject* object, const FFileType* fileType) const;
    // Writes the object through the filter found for it and the stream's type.
    bool exportObject(CmObject* object, FStream* stream);
    // A new list (ownership 1) of copies of the file types that the object can
    // be exported to, in filter order, each type once; null when there is none.
    CmLinkedList* getExportFileTypes(CmObject* object) const;

private:
    CmLinkedList objectFilters;
    CmLinkedList fileFilters;
};
