#pragma once
// A file type record: a name and the marks that identify files of the type
// (Macintosh type code, DOS and Unix extensions, MIME type, a further type
// text). Texts are kept in lower case. The program keeps one list of the types
// it knows; the file layer's full file-type handling builds on these records.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class FFileType : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FFileType, CmObject)

    FFileType(const char* name = nullptr, uint32 macType = 0, const char* dosExtension = nullptr,
              const char* unixExtension = nullptr, const char* mimeType = nullptr,
              const char* otherType = nullptr);

    // Shares a non-empty extension, a non-zero Macintosh type, a non-empty
    // MIME or further type, or one's MIME type is the other's further type.
    bool matches(const FFileType& other) const;
    // Another file type that matches.
    bool isEqual(const CmObject* other) const override;
    // A file or folder name whose extension is one of this type's (ignoring case).
    bool matchesName(const Veltraxon::ConstString& fileName) const;

    const Veltraxon::String& getName() const { return name; }
    uint32 getMacType() const { return macType; }

    // The program's list of known types: a copy is kept; an equal type is not
    // added twice.
    static bool addFileType(const FFileType& type);
    static int32 countFileTypes();
    static const FFileType* getFileType(int32 index);

private:
    Veltraxon::String name;
    uint32 macType;
    Veltraxon::String dosExtension;
    Veltraxon::String unixExtension;
    Veltraxon::String mimeType;
    Veltraxon::String otherType;
};
