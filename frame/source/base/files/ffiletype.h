#pragma once
// FFileType describes one kind of file: a display name, a four-character type
// code, an extension for DOS-style and one for Unix-style names, and two MIME
// types. The extension and MIME texts are kept in lower case so that matching
// can compare exactly; the name is kept as given.
//
// Two program-wide registries turn outside information into a file type: the
// list of known types (searched by extension, MIME type or type code through
// one probe type and `matches`) and the list of content detectors, functions
// that recognise a file by its first bytes. Both are filled at start-up by the
// code that owns each type (static objects that live for the whole run) and
// only read afterwards, so neither takes a lock nor owns what it lists.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class FFileType;
class FStream;

// How a file type crosses the path interface to plug-ins: plain bytes, texts
// in the system's 8-bit encoding, each cut to fit and zero-terminated.
struct FileTypeRecord
{
    uint32 macType;
    char extension[8];
    char name[64];
};

// Recognises a file by up to 1024 bytes from its start; null when it does not.
using FileTypeDetector = FFileType* (*)(const void* data, int32 size);

class FFileType : public CmObject
{
    CM_DECLARE_CLASS(FFileType, CmObject)

    // Every text may be null (empty). `macTypeText` is four characters whose low
    // bytes form the code, the first one the most significant.
    FFileType(const char16* name, const char16* macTypeText, const char16* dosType = nullptr,
              const char16* unixType = nullptr, const char16* mimeType = nullptr,
              const char16* mimeType2 = nullptr);
    // Only the code; every text empty.
    explicit FFileType(uint32 macType = 0);
    FFileType(const FFileType& other);
    FFileType& operator=(const FFileType& other);
    ~FFileType() override = default;

    const FString& getName() const { return name; }
    void setName(const Veltraxon::ConstString& text) { name = text; }
    uint32 getMacType() const { return macType; }
    void setMacType(uint32 type) { macType = type; }
    const FString& getDosType() const { return dosType; }
    const FString& getUnixType() const { return unixType; }
    const FString& getMimeType() const { return mimeType; }
    const FString& getMimeType2() const { return mimeType2; }
    void setDosType(const Veltraxon::ConstString& text);
    void setUnixType(const Veltraxon::ConstString& text);
    void setMimeTypes(const Veltraxon::ConstString& type, const Veltraxon::ConstString& type2);
    // Code 0 and every text, the name included, empty.
    void clear();
    // An extension, the MIME type or a code is present (the name and the
    // alternative MIME type do not count).
    bool isSet() const;

    // Shares an extension of the same style, the code or a MIME type (either
    // of the two on each side); empty texts and zero codes never match.
    bool matches(const FFileType& other) const;
    // Another FFileType (or derived) that matches.
    bool isEqual(const CmObject* other) const override;

    // Binary form: code, DOS extension, Unix extension, name; the MIME types
    // are neither written nor read.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // Keys "MacType", "DosType", "UnixType" and "Name", each only when set;
    // restoring takes the texts as stored (no lower-casing).
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    void toRecord(FileTypeRecord* record) const;
    void fromRecord(const FileTypeRecord* record);

    // The registry of known types: not owned, kept in registration order.
    static void registerFileType(FFileType* type);
    // The first registered type that matches the text taken as extension, MIME
    // type and type code alike; null when none does.
    static FFileType* findRegistered(const char16* text);
    static void addDetector(FileTypeDetector detector);
    // Reads at most 1024 bytes once from the stream's position and asks each
    // detector in turn; the stream is neither repositioned nor closed.
    static FFileType* detect(FStream* stream);

    static constexpr int32 kDetectSize = 1024;

private:
    uint32 macType = 0;
    FString dosType;
    FString unixType;
    FString mimeType;
    FString mimeType2;
    FString name;
};
