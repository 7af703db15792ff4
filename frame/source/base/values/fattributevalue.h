#pragma once
// FAttributeValue is one typed datum of an attribute list: a 64-bit integer, a
// double, 8-bit or 16-bit text, a framework object, a plug-in interface or an
// opaque pointer, with explicit bits for who frees what. Every attribute list
// of the program holds these and leaves holding, releasing, converting and
// binary persistence of each value to this class.
//
// The flags word carries the kind (one of 1, 2, 4, 8, 256, 512), ownership
// (16 shared or borrowed, 32 owned), width (1024) and two entry flags (64, 128)
// that survive every change of value and every copy. Owned text lives in a
// CmString; borrowed text is the caller's pointer, which must outlive the value.
//
// FStringIDAttribute and FIntIDAttribute add a key, a text or an unsigned
// 32-bit code, by which they compare and order in keyed lists.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class FAttributeValue : public CmObject
{
    CM_DECLARE_CLASS(FAttributeValue, CmObject)

    enum Flags : uint16
    {
        kInteger = 1,
        kObject = 2,
        kFloat = 4,
        kText = 8,
        kShared = 16, // object or interface: a reference is held; text: borrowed
        kOwned = 32,  // object or interface: the caller's reference was taken over
        kEntryFlag1 = 64,
        kEntryFlag2 = 128,
        kInterface = 256,
        kPointer = 512,
        kWide = 1024,

        kKindMask = 0x30F,
        kOwnershipMask = kShared | kOwned,
        kEntryMask = kEntryFlag1 | kEntryFlag2,
    };

    // Kind none, value 0; entry argument bit 1 gives flag 64, bit 2 flag 128.
    explicit FAttributeValue(int32 entryArgument = 0);
    FAttributeValue(const FAttributeValue& other);
    FAttributeValue& operator=(const FAttributeValue&) = delete;
    ~FAttributeValue() override;

    void setInt(int64 value);
    void setFloat(double value);
    // Ownership bits 0, kShared (retained here) or kOwned (reference taken over).
    // Storing the object already held changes nothing.
    void setObject(CmObject* object, uint16 ownership);
    void setUnknown(Veltraxon::FUnknown* unknown, uint16 ownership);
    // Copied into an owned CmString unless borrowed.
    void setString8(const char8* text, bool borrow);
    void setString16(const char16* text, bool borrow);
    void setPointer(void* pointer);

    // Frees the content and zeroes the value; the flags stay as they are.
    void clear();
    // Borrowed text becomes an owned copy; anything else stays.
    void makeOwned();

    // Text in the asked width: of text values (borrowed text of the other width
    // is made owned first) and of CmString objects; null otherwise.
    const char8* getString8();
    const char16* getString();
    // The number of its own kind, else the text parsed; 0 when there is none.
    // Integers and floats are not converted into one another.
    int64 getInt();
    double getFloat();
    void* getPointer() const;
    bool isWideText() const;

    uint16 getFlags() const { return flags; }
    uint16 getKind() const { return flags & kKindMask; }
    // The object of an object value, the interface of an interface value; null
    // for other kinds. No reference added.
    CmObject* getObject() const;
    Veltraxon::FUnknown* getUnknown() const;

    // Flags, then the value by kind. Borrowed text, opaque pointers and values
    // without kind cannot be written (false after the flags).
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

protected:
    union Value
    {
        int64 integer;
        double number;
        CmObject* object;
        Veltraxon::FUnknown* unknown;
        CmString* string;
        const void* text;
        void* pointer;
    };

    // The new kind and ownership bits beside the entry flags.
    void setFlags(uint16 bits) { flags = static_cast<uint16>((flags & kEntryMask) | bits); }
    bool isKind(uint16 kind) const { return (flags & kKindMask) == kind; }
    bool holdsOwnedText() const { return isKind(kText) && !(flags & kShared); }
    bool holdsBorrowedText() const { return isKind(kText) && (flags & kShared); }
    void storeText(const void* text, bool wide, bool borrow);

    Value value;
    uint16 flags;
};

class FStringIDAttribute : public FAttributeValue
{
    CM_DECLARE_CLASS(FStringIDAttribute, FAttributeValue)

    explicit FStringIDAttribute(const char8* key = nullptr, int32 entryArgument = 0);
    FStringIDAttribute(const FStringIDAttribute& other) = default;
    ~FStringIDAttribute() override = default;

    // By key: exact, case-sensitive, whole text.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    // The key record first, then the value.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    const FString& getKey() const { return key; }

protected:
    FString key;
};

class FIntIDAttribute : public FAttributeValue
{
    CM_DECLARE_CLASS(FIntIDAttribute, FAttributeValue)

    explicit FIntIDAttribute(uint32 id = 0, int32 entryArgument = 0);
    FIntIDAttribute(const FIntIDAttribute& other) = default;
    ~FIntIDAttribute() override = default;

    // By id, ordered as unsigned numbers.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    // The id first, then the value.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    uint32 getId() const { return id; }

protected:
    uint32 id;
};
