#include "base/files/ffiletype.h"

#include <vector>

using Veltraxon::ConstString;
using Veltraxon::String;

namespace
{

String lowerCopy(const char* text)
{
    String copy(text ? text : "");
    copy.toLower();
    return copy;
}

bool sameText(const String& a, const String& b)
{
    return !a.isEmpty() && a.firstDifference(b) < 0;
}

struct FileTypeList
{
    std::vector<FFileType*> types;
    ~FileTypeList()
    {
        for (FFileType* type : types)
            type->release();
    }
};

FileTypeList& fileTypes()
{
    static FileTypeList list;
    return list;
}

} // namespace

FFileType::FFileType(const char* name, uint32 macType, const char* dosExtension, const char* unixExtension,
                     const char* mimeType, const char* otherType)
    : name(lowerCopy(name)), macType(macType), dosExtension(lowerCopy(dosExtension)),
      unixExtension(lowerCopy(unixExtension)), mimeType(lowerCopy(mimeType)), otherType(lowerCopy(otherType))
{
}

bool FFileType::matches(const FFileType& other) const
{
    return sameText(dosExtension, other.dosExtension) || (macType != 0 && macType == other.macType) ||
           sameText(unixExtension, other.unixExtension) || sameText(mimeType, other.mimeType) ||
           sameText(otherType, other.otherType) || sameText(mimeType, other.otherType) ||
           sameText(otherType, other.mimeType);
}

bool FFileType::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    return other && other->isA("FFileType") && matches(*static_cast<const FFileType*>(other));
}

bool FFileType::matchesName(const ConstString& fileName) const
{
    int32 end = fileName.length();
    while (end > 0 && fileName.getChar16(end - 1) == u'/')
        --end;
    if (end == 0) return false;
    int32 dot = fileName.findPrev(end - 1, u'.');
    if (dot <= 0) return false;
    String extension;
    if (!fileName.extract(dot + 1, end - dot - 1, extension)) return false;
    extension.toLower();
    return sameText(extension, dosExtension) || sameText(extension, unixExtension);
}

bool FFileType::addFileType(const FFileType& type)
{
    for (FFileType* known : fileTypes().types)
        if (known->matches(type)) return false;
    fileTypes().types.push_back(static_cast<FFileType*>(type.clone()));
    return true;
}

int32 FFileType::countFileTypes()
{
    return static_cast<int32>(fileTypes().types.size());
}

const FFileType* FFileType::getFileType(int32 index)
{
    if (index < 0 || index >= countFileTypes()) return nullptr;
    return fileTypes().types[static_cast<size_t>(index)];
}
