/*
 * Builds and compares descriptions of file kinds, converts them to and from binary, attribute and
 * record forms, and looks them up by text or by content. The constructor and setters lower-case
 * extensions and MIME types on the way in, because the comparison behind every lookup is exact. A
 * text lookup wraps the text in a temporary type and runs it through `matches` against the
 * registered types; a content lookup reads one block and offers it to the detectors. The first hit
 * ends either search, so the order of registration decides between overlapping candidates.
 */
#include "base/files/ffiletype.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmtarray.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <cstring>

using Veltraxon::ConstString;
using Veltraxon::String;

CM_IMPLEMENT_CLASS(FFileType, CmObject, 1);

namespace
{

// Lists of plain pointers that live for the whole run; made on first use so
// that static types may register from any translation unit's initialisers.
CmTArray<FFileType*>& fileTypes()
{
    static CmTArray<FFileType*> list(0, 10);
    return list;
}

CmTArray<FileTypeDetector>& detectors()
{
    static CmTArray<FileTypeDetector> list(0, 10);
    return list;
}

void assignWide(FString& target, const char16* text)
{
    target.assign(text ? text : u"");
}

void assignLower(FString& target, const ConstString& text)
{
    target.assign(text);
    target.toLower();
}

// Two empty texts do not count as the same; otherwise any two types that both lack a MIME type
// would match. The comparison respects case, so it depends on the lower-casing done when the
// fields were set.
bool sameText(const String& a, const String& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.firstDifference(b) < 0;
}

// Shifts each character's low byte in from the right, so a short text ends in zero bytes: "AB"
// gives 0x41420000. Null and empty texts give 0, which `matches` treats as no code, and characters
// after the fourth are ignored.
uint32 codeFromText(const char16* text)
{
    if (!text) return 0;
    uint32 code = 0;
    bool ended = false;
    for (int32 i = 0; i < 4; ++i)
    {
        // Once the terminator has been seen the text is no longer read, so a text shorter than
        // four characters is not read past its end.
        char16 c = ended ? 0 : text[i];
        if (c == 0) ended = true;
        code = (code << 8) | (c & 0xFF);
    }
    return code;
}

// The text in code page 0, as many whole characters as fit in size - 1
// bytes, then a zero byte; the empty text when it has no 8-bit form.
void toRecordText(const FString& text, char* destination, int32 size)
{
    std::memset(destination, 0, static_cast<size_t>(size));
    String wide(text);
    String narrow(text);
    // The whole text is converted first as a test, so a text without an 8-bit form leaves the
    // field empty rather than holding its convertible beginning.
    if (!wide.toWideString() || !narrow.toMultiByte(0)) return;
    // Every character takes at least one byte, so no more than size - 1 fit;
    // fewer when the encoding needs two bytes for some.
    for (int32 count = std::min(wide.length(), size - 1); count > 0; --count)
    {
        String part(wide.text16(), count);
        if (String::wideStringToMultiByte(destination, part.text16(), size, 0) > 0) return;
        std::memset(destination, 0, static_cast<size_t>(size));
    }
}

void fromRecordText(FString& target, const char* text, size_t size)
{
    // The length is bounded by the field, so a record text that fills its field without a zero
    // byte is still read only up to the field's end.
    String narrow(text, static_cast<int32>(strnlen(text, size)));
    if (narrow.toWideString())
        target = narrow;
    else
        target = FString();
}

} // namespace

// The type code is packed from the text as given, while extensions and MIME types are lower-cased.
// Codes therefore respect case: "WAVE" gives 0x57415645 and "wave" gives 0x77617665, which do not
// match.
FFileType::FFileType(const char16* name, const char16* macTypeText, const char16* dosType,
                     const char16* unixType, const char16* mimeType, const char16* mimeType2)
    : macType(codeFromText(macTypeText))
{
    assignWide(this->name, name);
    assignLower(this->dosType, dosType ? dosType : u"");
    assignLower(this->unixType, unixType ? unixType : u"");
    assignLower(this->mimeType, mimeType ? mimeType : u"");
    assignLower(this->mimeType2, mimeType2 ? mimeType2 : u"");
}

FFileType::FFileType(uint32 macType) : macType(macType) {}

FFileType::FFileType(const FFileType& other)
    : CmObject(other), macType(other.macType), dosType(other.dosType), unixType(other.unixType),
      mimeType(other.mimeType), mimeType2(other.mimeType2), name(other.name)
{
}

FFileType& FFileType::operator=(const FFileType& other)
{
    if (&other == this) return *this;
    macType = other.macType;
    dosType = other.dosType;
    unixType = other.unixType;
    mimeType = other.mimeType;
    mimeType2 = other.mimeType2;
    name = other.name;
    return *this;
}

void FFileType::setDosType(const ConstString& text)
{
    assignLower(dosType, text);
}

void FFileType::setUnixType(const ConstString& text)
{
    assignLower(unixType, text);
}

void FFileType::setMimeTypes(const ConstString& type, const ConstString& type2)
{
    assignLower(mimeType, type);
    assignLower(mimeType2, type2);
}

void FFileType::clear()
{
    macType = 0;
    dosType = FString();
    unixType = FString();
    mimeType = FString();
    mimeType2 = FString();
    name = FString();
}

bool FFileType::isSet() const
{
    return !dosType.isEmpty() || !unixType.isEmpty() || !mimeType.isEmpty() || macType != 0;
}

// One shared feature is enough, so matching does not carry over: A may match B by extension and B
// match C by MIME type while A and C share nothing.
bool FFileType::matches(const FFileType& other) const
{
    // A DOS extension is never compared with a Unix one: the two styles may
    // name different kinds of file with the same letters.
    return sameText(dosType, other.dosType) || (macType != 0 && macType == other.macType) ||
           sameText(unixType, other.unixType) || sameText(mimeType, other.mimeType) ||
           sameText(mimeType2, other.mimeType2) || sameText(mimeType, other.mimeType2) ||
           sameText(mimeType2, other.mimeType);
}

// Equality means matching here, not identical contents. Two types with no extension, MIME type or
// code are equal only when they are the same object.
bool FFileType::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    return other && other->isA("FFileType") && matches(*static_cast<const FFileType*>(other));
}

// The fields carry no tags here, so they must be read in exactly the order `writeBinary` writes
// them. Without a stream the object stays unchanged and the answer is still true.
bool FFileType::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return true;
    int32 code = 0;
    if (stream->readInt32(code)) macType = static_cast<uint32>(code);
    dosType.readBinary(archive);
    unixType.readBinary(archive);
    name.readBinary(archive);
    return true;
}

bool FFileType::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return true;
    stream->writeInt32(static_cast<int32>(macType));
    dosType.writeBinary(archive);
    unixType.writeBinary(archive);
    name.writeBinary(archive);
    return true;
}

bool FFileType::storeAttributes(FAttributes& attributes)
{
    if (macType != 0) attributes.setInt("MacType", macType);
    if (!dosType.isEmpty()) attributes.setStringObject("DosType", dosType);
    if (!unixType.isEmpty()) attributes.setStringObject("UnixType", unixType);
    if (!name.isEmpty()) attributes.setStringObject("Name", name);
    return true;
}

// A missing key leaves its field as it was, so restoring into a used object mixes old and stored
// values; calling `clear` first avoids that.
bool FFileType::restoreAttributes(FAttributes& attributes)
{
    uint32 code = 0;
    if (attributes.getInt("MacType", code)) macType = code;
    struct Text
    {
        const char* key;
        // A reference, so the loop below writes the member itself although each `Text` is copied.
        FString& field;
    };
    for (Text text : {Text{"DosType", dosType}, Text{"UnixType", unixType}, Text{"Name", name}})
    {
        String value;
        if (!attributes.getString(text.key, value)) continue;
        value.toWideString();
        text.field = value;
    }
    return true;
}

void FFileType::toRecord(FileTypeRecord* record) const
{
    if (!record) return;
    record->macType = macType;
    toRecordText(dosType, record->extension, static_cast<int32>(sizeof(record->extension)));
    toRecordText(name, record->name, static_cast<int32>(sizeof(record->name)));
}

void FFileType::fromRecord(const FileTypeRecord* record)
{
    if (!record) return;
    macType = record->macType;
    fromRecordText(dosType, record->extension, sizeof(record->extension));
    // The record's extension may arrive in any case; lower-casing it restores the form that
    // `matches` compares.
    dosType.toLower();
    fromRecordText(name, record->name, sizeof(record->name));
    // The record has no room for these, so they are emptied; left in place, they could still match
    // the kind of file described before.
    unixType = FString();
    mimeType = FString();
    mimeType2 = FString();
}

void FFileType::registerFileType(FFileType* type)
{
    fileTypes().add(type);
}

FFileType* FFileType::findRegistered(const char16* text)
{
    // The same text fills every searchable field, so "WAV" finds a type by extension "wav" in any
    // case, but by code only with the exact letters. A leading dot is not removed. Null or empty
    // text yields a probe that matches nothing.
    const FFileType probe(u"", text, text, text, text, nullptr);
    CmTArray<FFileType*>& list = fileTypes();
    for (int32 i = 0; i < list.count(); ++i)
    {
        FFileType** type = list.at(i);
        if (type && *type && (*type)->matches(probe)) return *type;
    }
    return nullptr;
}

void FFileType::addDetector(FileTypeDetector detector)
{
    detectors().add(detector);
}

FFileType* FFileType::detect(FStream* stream)
{
    if (!stream) return nullptr;
    // The buffer lives only for this call, so a detector must not keep the data pointer.
    uint8 buffer[kDetectSize] = {};
    int64 read = stream->readRaw(buffer, kDetectSize);
    if (read <= 0) return nullptr;
    // Detectors must respect the size: a 300-byte file gives 300, and the bytes after that are
    // zero filling, not file content.
    int32 size = static_cast<int32>(read < kDetectSize ? read : kDetectSize);
    CmTArray<FileTypeDetector>& list = detectors();
    for (int32 i = 0; i < list.count(); ++i)
    {
        FileTypeDetector* detector = list.at(i);
        if (!detector || !*detector) continue;
        if (FFileType* type = (*detector)(buffer, size)) return type;
    }
    return nullptr;
}
