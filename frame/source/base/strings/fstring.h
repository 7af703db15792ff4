#pragma once
// FString, the framework's everyday string, and CmString, the string as a root
// object (it lives in containers, compares, hashes, archives and is created by
// class name).
//
// The binary text record is shared by every archive of the program, so its
// form binds stored data: a signed 32-bit byte count (in the streamer's byte
// order) and the bytes. 8-bit text is written with its terminator (count
// length + 1); 16-bit text as UTF-8, a zero byte and then the UTF-8 byte-order
// mark EF BB BF, which is what tells a reader to widen the text again; an empty
// string is the count 0 alone. Readers accept the mark at either end and skip
// records above 50,000 bytes.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class CmContainer;
namespace Veltraxon
{
class FStreamer;
}

class FString : public Veltraxon::String
{
public:
    using Veltraxon::String::String;
    FString() = default;
    FString(const FString& other) = default;
    FString(FString&& other) noexcept = default;
    FString& operator=(const FString& other) = default;
    FString& operator=(FString&& other) noexcept = default;
    ~FString() override = default;

    // The shared empty (16-bit) string, for code that must answer a string
    // where it has none.
    static const FString& emptyString();

    // The record of this string; false, nothing written, when 16-bit text does
    // not convert to UTF-8 or the stream is missing.
    bool writeBinary(Veltraxon::FStreamer& stream) const;
    bool writeBinary(FArchive& archive) const;
    // Reads one record with the terminator flag set (see readFromStreamer).
    bool readBinary(Veltraxon::FStreamer& stream);
    bool readBinary(FArchive& archive);

    // The record of any string (8-bit text as is, 16-bit text as marked UTF-8).
    static bool writeString(Veltraxon::FStreamer& stream, const Veltraxon::ConstString& string);
    // A count and the bytes: with `terminator` and length >= 1 the count is
    // length + 1 and a zero byte follows the text. A negative length measures
    // the text. True when the count and all bytes were written.
    static bool writeToStreamer(Veltraxon::FStreamer& stream, const char8* text, int32 length,
                                bool terminator);
    // Reads one record into `string`. A count that cannot be read or is above
    // 50,000 is skipped (false, string unchanged); a short read answers false
    // and leaves the string empty; marked text that is not UTF-8 answers false
    // and keeps the 8-bit bytes.
    static bool readFromStreamer(Veltraxon::String& string, Veltraxon::FStreamer& stream, bool terminator);

    static constexpr int32 kMaxRecordSize = 50000;
};

class CmString : public CmObject, public FString
{
    CM_DECLARE_CLASS(CmString, CmObject)

    CmString() = default;
    CmString(const char8* text, int32 count = -1, bool isTerminated = true);
    CmString(const char16* text, int32 count = -1, bool isTerminated = true);
    CmString(const Veltraxon::ConstString& other, int32 count = -1);
    explicit CmString(const ::Variant& variant);
    CmString(const CmString& other);
    CmString& operator=(const CmString& other);
    ~CmString() override = default;

    // Other CmStrings compare by exact text; other objects as root objects.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    // ((h * 64 + c) mod 2^32) mod tableSize over the characters taken as signed.
    uint32 hash(uint32 tableSize) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The text under the key "s", in its width.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // The hash of a zero-terminated text; 0 for none.
    static uint32 hash(const char8* text, uint32 tableSize);
    static uint32 hash(const char16* text, uint32 tableSize);

    // Sets the container to own its elements, then adds a CmString for each
    // non-empty part of the text between separators (trimmed of white space
    // when `trim`). Answers the container's count.
    static int32 split(const char16* text, CmContainer& container, char16 separator, bool trim);
    static int32 split(const char8* text, CmContainer& container, char8 separator, bool trim);
};
