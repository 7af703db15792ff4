#pragma once
// Variant: the plain tagged value of the plug-in interfaces. A 16-bit type and
// an 8-byte value; no virtual functions, so plug-ins share its layout.
//
// The type's kind bits say what the value holds (a 64-bit integer, a double,
// an 8-bit or 16-bit text, or an object); the owned bit says the text (a block
// from malloc) or the object (one reference) belongs to the variant, which
// frees it in `clear`. Copies never share a text with their source.
//
// The layout is shared with the script engine: the type word at offset 0,
// the value at offset 4, 12 bytes in all, so arrays of variants are packed.

#include "base/object/ftypes.h"

namespace Veltraxon
{
class FUnknown;
}

#pragma pack(push, 4)
class Variant
{
public:
    enum Type : uint16
    {
        kEmpty = 0,
        kInteger = 1,
        kFloat = 2,
        kString8 = 4,
        kObject = 8,
        kOwner = 16,
        kString16 = 32,
    };
    static constexpr uint16 kKindMask = 0xFFEF;

    Variant() : type(kEmpty), intValue(0) {}
    explicit Variant(int64 value) : type(kInteger), intValue(value) {}
    explicit Variant(double value) : type(kFloat), floatValue(value) {}
    // Texts and objects given here are borrowed: they must outlive the variant.
    explicit Variant(const char8* text) : type(kString8), string8(text) {}
    explicit Variant(const char16* text) : type(kString16), string16(text) {}
    explicit Variant(Veltraxon::FUnknown* value) : type(kObject), object(value) {}

    // Texts are duplicated and objects referenced; both are then owned.
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    ~Variant() { clear(); }

    // Frees an owned text, releases an owned object, and empties the variant.
    void clear();

    uint16 getKind() const { return static_cast<uint16>(type & kKindMask); }
    bool isOwner() const { return (type & kOwner) != 0; }

    uint16 type;
    union
    {
        int64 intValue;
        double floatValue;
        const char8* string8;
        const char16* string16;
        Veltraxon::FUnknown* object;
    };
};
#pragma pack(pop)
static_assert(sizeof(Variant) == 12, "variants cross the script boundary 12 bytes apart");
