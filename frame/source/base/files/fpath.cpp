#include "base/files/fpath.h"

#include "base/strings/utranslator.h"

using Veltraxon::ConstString;
using Veltraxon::kInvalidArgument;
using Veltraxon::kResultFalse;
using Veltraxon::kResultOk;
using Veltraxon::String;

QUIVRA_DEFINE_IID(Veltraxon::IPath, "0AF38EA140F24B14965BF97CA4FF94D1");
QUIVRA_DEFINE_IID(Veltraxon::IPath2, "ABB7F02DFB4C40CC818F7450366BE173");

CM_IMPLEMENT_CLASS(FPath, CmObject, 1);

namespace
{

bool endsWith(const ConstString& text, char16 c)
{
    return text.length() > 0 && text.getChar16(text.length() - 1) == c;
}

// The text of `text` from `index` on.
String tail(const ConstString& text, int32 index)
{
    return String(ConstString(text, index));
}

// The interface gives no size: a text is cut to the room every caller gives.
void copyOut(const ConstString& text, char16* buffer)
{
    text.copyTo16(buffer, FPath::kMaxPathUnits);
}

int16 interfaceKind(int32 kind)
{
    if (kind == FPath::kFolder || kind == FPath::kLink || kind == FPath::kPackage)
        return static_cast<int16>(kind);
    return FPath::kFile;
}

} // namespace

FPath::FPath(const char16* name, const char16* folderText, int16 kind) : kind(kind)
{
    this->name.assign(name ? name : u"");
    folderPath.assign(folderText ? folderText : u"");
}

FPath::FPath(const char16* name, const FPath& parent, int16 kind) : kind(kind)
{
    this->name.assign(name ? name : u"");
    folderPath = parent.folderPath;
    // An empty parent name (the root, say) adds no level: appending it would
    // leave a doubled separator.
    if (parent.isFolder() && !parent.name.isEmpty())
    {
        folderPath.append(parent.name);
        folderPath.append(kSeparator);
    }
}

FPath::FPath(const char16* fullText, int16 kind)
{
    setFullPath(fullText, kind);
}

FPath::FPath(const FPath& other)
    : CmObject(other), name(other.name), fileType(other.fileType), flags(other.flags), kind(other.kind),
      folderPath(other.folderPath)
{
}

FPath& FPath::operator=(const FPath& other)
{
    if (&other == this) return *this;
    name = other.name;
    fileType = other.fileType;
    flags = other.flags;
    kind = other.kind;
    folderPath = other.folderPath;
    return *this;
}

bool FPath::operator==(const FPath& other) const
{
    return name.firstDifference(other.name) < 0 && folderPath.firstDifference(other.folderPath) < 0;
}

tresult FPath::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPath2::iid) || Veltraxon::iidEqual(iid, Veltraxon::IPath::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPath2*>(&face);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool FPath::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    return other && other->isA("FPath") && *this == *static_cast<const FPath*>(other);
}

uint32 FPath::hash(uint32 tableSize) const
{
    if (tableSize == 0) return 0;
    uint32 h = 0;
    for (const FString* text : {&folderPath, &name})
        for (int32 i = 0; i < text->length(); ++i)
        {
            auto c = static_cast<uint32>(static_cast<int32>(static_cast<int16>(text->getChar16(i))));
            h = ((h << 6) + c) % tableSize;
        }
    return h;
}

bool FPath::readBinary(FArchive& /*archive*/)
{
    return false;
}

bool FPath::writeBinary(FArchive& /*archive*/)
{
    return false;
}

FFileType& FPath::getFileType()
{
    if (isFolder())
    {
        if (fileType.getName().isEmpty()) fileType.setName(UTranslatedString(u"Directory").getText());
    }
    else if (!fileType.isSet())
        determineFileType(true);
    return fileType;
}

int32 FPath::findExtension(bool knownOnly) const
{
    int32 length = name.length();
    int32 dot = length > 0 ? name.findPrev(length - 1, u'.') : -1;
    if (dot <= 0) return -1;
    int32 start = dot + 1;
    if (knownOnly && fileType.isSet())
    {
        String extension = tail(name, start);
        for (const FString* known : {&fileType.getDosType(), &fileType.getUnixType()})
            if (!known->isEmpty() && extension.firstDifference(*known, true) < 0) return start;
        return -1;
    }
    // A space behind the dot says the dot is part of the name, not an extension.
    int32 space = name.findPrev(length - 1, u' ');
    return space >= start ? -1 : start;
}

void FPath::setHidden(bool hidden)
{
    flags = hidden ? static_cast<uint16>(flags | kHidden) : static_cast<uint16>(flags & ~kHidden);
}

void FPath::setName(const char16* text)
{
    name.assign(text ? text : u"");
}

const FString& FPath::getName() const
{
    return name;
}

bool FPath::getExtension(String& out) const
{
    int32 start = findExtension(true);
    if (start < 0) return false;
    out = tail(name, start);
    return true;
}

bool FPath::getBaseName(String& out, bool knownOnly) const
{
    out = name;
    int32 start = findExtension(knownOnly);
    if (start >= 1) out.remove(start - 1);
    return true;
}

bool FPath::makeUnique()
{
    return false;
}

void FPath::setFileType(const FFileType& type)
{
    fileType = type;
}

void FPath::appendExtension(bool /*replace*/) {}

void FPath::determineFileType(bool /*examineContent*/)
{
    String extension;
    if (getExtension(extension))
        extension.toLower();
    else
        extension.assign(u"???");
    fileType.setDosType(extension);
    fileType.setUnixType(extension);
}

bool FPath::isFile() const
{
    return kind == kFile;
}

bool FPath::isFolder() const
{
    return kind == kFolder;
}

bool FPath::isLink() const
{
    return kind == kLink;
}

bool FPath::isPackage() const
{
    return kind == kPackage;
}

bool FPath::isVisible() const
{
    return (flags & kHidden) == 0;
}

void FPath::descend(const char16* newName, int16 newKind)
{
    if (!endsWith(folderPath, kSeparator)) folderPath.append(kSeparator);
    if (!name.isEmpty())
    {
        folderPath.append(name);
        folderPath.append(kSeparator);
    }
    name.assign(newName ? newName : u"");
    kind = newKind;
}

bool FPath::ascend()
{
    kind = kFolder;
    if (isRootText(folderPath.text16()))
    {
        if (name.isEmpty()) return false;
        name = FString();
        if (endsWith(folderPath, kSeparator) && folderPath.getChar16(0) != kSeparator)
            folderPath.remove(folderPath.length() - 1, 1);
        return true;
    }
    if (folderPath.isEmpty()) return false;
    while (endsWith(folderPath, kSeparator))
        folderPath.remove(folderPath.length() - 1, 1);
    int32 slash = folderPath.isEmpty() ? -1 : folderPath.findPrev(folderPath.length() - 1, kSeparator);
    if (slash < 0) return false;
    name = tail(folderPath, slash + 1);
    folderPath.remove(slash + 1);
    return true;
}

bool FPath::isRoot() const
{
    String full(folderPath);
    full.append(name);
    return isRootText(full.text16());
}

bool FPath::isAbsolute() const
{
    return folderPath.isEmpty() || folderPath.getChar16(0) == kSeparator;
}

bool FPath::isDescendantOf(const FPath& folder) const
{
    if (!folder.isFolder()) return false;
    String folderText, pathText;
    if (!folder.getFullPath(folderText) || !getFullPath(pathText)) return false;
    int32 length = folderText.length();
    if (length == 0 || length > pathText.length()) return false;
    bool caseSensitive = isCaseSensitive();
    if (caseSensitive != folder.isCaseSensitive()) return false;
    if (pathText.compareAt(0, folderText, length, !caseSensitive) != 0) return false;
    // /a/b holds /a/b/c but not /a/bc: the match must end at a separator.
    return length == pathText.length() || endsWith(folderText, kSeparator) ||
           pathText.getChar16(length) == kSeparator;
}

const FString& FPath::getFolderPath() const
{
    return folderPath;
}

bool FPath::getFolderPath(String& out) const
{
    out = folderPath;
    return true;
}

void FPath::setFolderPath(const char16* text)
{
    folderPath.assign(text ? text : u"");
    if (!endsWith(folderPath, kSeparator)) folderPath.append(kSeparator);
}

bool FPath::getFullPath(String& out) const
{
    if (!getFolderPath(out)) return false;
    out.append(name);
    return true;
}

bool FPath::setFullPath(const char16* text, int16 newKind)
{
    kind = newKind;
    folderPath.assign(text ? text : u"");
    if (isRootText(text))
    {
        kind = kFolder;
        return true;
    }
    if (folderPath.isEmpty()) return true;
    if (endsWith(folderPath, kSeparator)) folderPath.remove(folderPath.length() - 1, 1);
    int32 slash = folderPath.isEmpty() ? -1 : folderPath.findPrev(folderPath.length() - 1, kSeparator);
    if (slash < 0) return true;
    name = tail(folderPath, slash + 1);
    while (name.getChar16(0) == kSeparator)
        name.remove(0, 1);
    folderPath.remove(slash + 1);
    return true;
}

bool FPath::isCaseSensitive() const
{
    return true;
}

bool FPath::isRootText(const char16* text) const
{
    return text && text[0] == kSeparator && text[1] == 0;
}

// The interface face ---------------------------------------------------------------

tresult FPath::Face::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return owner.queryInterface(iid, obj);
}

uint32 FPath::Face::addRef()
{
    return owner.addRef();
}

uint32 FPath::Face::release()
{
    return owner.release();
}

tresult FPath::Face::getPath(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    String text;
    owner.getFullPath(text);
    copyOut(text, buffer);
    return kResultOk;
}

tresult FPath::Face::setPath(const char16* text, int32 kind)
{
    owner.setFullPath(text, interfaceKind(kind));
    return kResultOk;
}

tresult FPath::Face::setName(const char16* name)
{
    owner.setName(name);
    return kResultOk;
}

tresult FPath::Face::getName(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    copyOut(owner.getName(), buffer);
    return kResultOk;
}

tresult FPath::Face::getFolder(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    String text;
    owner.getFolderPath(text);
    copyOut(text, buffer);
    return kResultOk;
}

tresult FPath::Face::getKind(int32* kind)
{
    if (!kind) return kInvalidArgument;
    if (owner.isFile())
        *kind = kFile;
    else if (owner.isFolder())
        *kind = kFolder;
    else if (owner.isLink())
        *kind = kLink;
    else if (owner.isPackage())
        *kind = kPackage;
    return kResultOk;
}

tresult FPath::Face::descend(const char16* name, int32 kind)
{
    owner.descend(name, interfaceKind(kind));
    return kResultOk;
}

tresult FPath::Face::ascend()
{
    owner.ascend();
    return kResultOk;
}

tresult FPath::Face::getFileType(FileTypeRecord* record)
{
    if (!record) return kInvalidArgument;
    owner.getFileType().toRecord(record);
    return kResultOk;
}

tresult FPath::Face::setFileType(const FileTypeRecord* record)
{
    if (!record) return kInvalidArgument;
    FFileType type;
    type.fromRecord(record);
    owner.setFileType(type);
    return kResultOk;
}

tresult FPath::Face::makeUnique()
{
    owner.makeUnique();
    return kResultOk;
}

tresult FPath::Face::clone(Veltraxon::IPath2** path)
{
    if (!path) return kInvalidArgument;
    CmObject* copy = owner.clone();
    *path = copy && copy->isA("FPath") ? static_cast<FPath*>(copy)->getInterface() : nullptr;
    if (copy && !*path) copy->release();
    return kResultOk;
}

tresult FPath::Face::appendExtension(bool replace)
{
    owner.appendExtension(replace);
    return kResultOk;
}

tresult FPath::Face::getExtension(char16* buffer)
{
    String extension;
    if (!buffer || !owner.getExtension(extension) || extension.length() >= 32) return kResultFalse;
    copyOut(extension, buffer);
    return kResultOk;
}

tresult FPath::Face::getBaseName(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    String base;
    owner.getBaseName(base, false);
    copyOut(base, buffer);
    return kResultOk;
}
