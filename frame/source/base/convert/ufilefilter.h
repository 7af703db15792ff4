#pragma once
// UFileFilter, the base of every filter that writes objects of one class into
// a stream of one file type and may read them back. Filters register with the
// converter (UConverter), which picks one by object and file type and hands it
// the stream before each export or import.

#include "base/files/ffiletype.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class FStream;

class UFileFilter : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UFileFilter, CmObject)

    // Copies the class name and the file type; the stream is not owned.
    UFileFilter(FStream* stream, const char8* className, const FFileType& fileType);
    UFileFilter(const UFileFilter& other) = default;
    UFileFilter& operator=(const UFileFilter& other) = default;
    ~UFileFilter() override = default;

    // Slots 26 to 33.
    // Fills a freshly created object from the stream.
    virtual bool importObject(CmObject* object);
    virtual bool canImport();
    // Writes the object to the stream.
    virtual bool exportObject(CmObject* object);
    virtual bool canExport();
    // The exact class test: an object of a derived class is not accepted.
    virtual bool accepts(CmObject* object);
    virtual const FFileType& getFileType() const;
    // 8-bit; "" for an empty name.
    virtual const char8* getClassName() const;
    virtual void setStream(FStream* stream);

    FStream* getStream() const { return stream; }

protected:
    FStream* stream;
    FFileType fileType;
    Veltraxon::String filterClassName;
};
