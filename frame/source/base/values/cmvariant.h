#pragma once
// CmVariant: the framework's tagged value as an object. It holds one integer,
// double, 8-bit or 16-bit text or framework object, converts between these,
// orders and compares across kinds, and trades values with the plain Variant
// of the plug-in interfaces.
//
// The type word's kind bits say what the value is; bit kOwned says the variant
// allocated the text (and frees it) or holds a reference to the object (and
// releases it). Without it, text and objects are borrowed and must outlive the
// variant or its next setter. Every setter clears first.

#include "base/object/cmobject.h"

class Variant;
class UValue;

namespace Veltraxon
{
class ConstString;
class String;
} // namespace Veltraxon

class CmVariant : public CmObject
{
    CM_DECLARE_CLASS(CmVariant, CmObject)

    enum Type : uint16
    {
        kEmpty = 0,
        kInteger = 1,
        kObject = 2,
        kFloat = 4,
        kString8 = 8,
        kString16 = 16,
        kOwned = 32,
    };
    static constexpr uint16 kKindMask = 0xFFDF;

    CmVariant() : type(kEmpty), intValue(0) {}
    CmVariant(int64 value) : type(kInteger), intValue(value) {}
    // Keeps plain int literals from being ambiguous between int64 and double.
    CmVariant(int32 value) : type(kInteger), intValue(value) {}
    CmVariant(double value) : type(kFloat), floatValue(value) {}
    // Texts given here are borrowed.
    CmVariant(const char8* text) : type(kString8), string8(text) {}
    CmVariant(const char16* text) : type(kString16), string16(text) {}
    // Borrows the string's own text in its present width.
    CmVariant(const Veltraxon::ConstString& string);
    CmVariant(const ::Variant& variant);
    CmVariant(const CmVariant& other);
    CmVariant& operator=(const CmVariant& other);
    ~CmVariant() override;

    // Frees an owned text, releases an owned object, and empties the variant.
    void clear();
    // A copy: texts into owned blocks, objects cloned (and owned).
    void assign(const CmVariant& other);
    // Borrowed non-null text (type exactly 8 or 16) becomes an owned copy.
    void makeOwned();
    // With `copy` a non-null text is copied and owned; else it is borrowed.
    void setString8(const char8* text, bool copy);
    void setString16(const char16* text, bool copy);
    // A framework object is referred to without a reference of its own; any
    // other interface is wrapped in an owned CmDelegatingUnknown.
    void setUnknown(Veltraxon::FUnknown* unknown);

    void fromVariant(const ::Variant& variant);
    // Lends this variant's text or object to `variant`: valid while this one is
    // unchanged.
    void toVariant(::Variant& variant) const;
    operator ::Variant() const;

    int64 getInt() const;
    double getFloat() const;
    // The object when it is one and its isA accepts `className`; no reference.
    CmObject* getObject(const char* className) const;
    // The text form; false (out unchanged) for empty variants, null objects and
    // objects without one.
    bool toString(Veltraxon::String& out) const;

    // -1, 0 or 1: texts of one width as texts (a null text as the empty one),
    // texts of mixed widths by their 16-bit forms, objects by their compare,
    // everything else by number. A text against a number compares by number
    // only when all of the text is one ("3", " 2.5", u"1,5"); any other text
    // orders after every number and equals none.
    int32 compareValue(const CmVariant& other) const;
    bool isEqualValue(const CmVariant& other) const;

    // Hands the value to a GUI value object (see ValueSetters).
    void assignTo(UValue& value) const;

    // The GUI value objects live above this layer, which cannot call them
    // directly: the value layer installs these setters at start-up. Until it
    // does, assignTo does nothing.
    struct ValueSetters
    {
        // True for a UFloatValue.
        bool (*isFloatValue)(UValue& value);
        void (*setValue)(UValue& value, int32 number);
        void (*setFloatValue)(UValue& value, float number);
        void (*setValueText)(UValue& value, const char16* text);
    };
    static void installValueSetters(const ValueSetters* setters);

    // "type", then "obj", "fValue", "str" or "lValue" by kind. The list refers
    // to this variant's object without owning it, so it must be written or
    // dropped while the variant still holds it.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Equal or ordered by value against other variants, else as root objects.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;

    uint16 getType() const { return type; }
    uint16 getKind() const { return static_cast<uint16>(type & kKindMask); }
    bool isOwned() const { return (type & kOwned) != 0; }
    bool isEmpty() const { return type == kEmpty; }
    // The raw text pointers; null for other kinds.
    const char8* getString8() const { return getKind() == kString8 ? string8 : nullptr; }
    const char16* getString16() const { return getKind() == kString16 ? string16 : nullptr; }

private:
    // The number a text stands for (see compareValue); false for any other
    // text and for every other kind.
    bool textNumber(double& value) const;

    uint16 type;
    union
    {
        int64 intValue;
        double floatValue;
        CmObject* object;
        const char8* string8;
        const char16* string16;
    };
};
