#pragma once
// The values behind the length-snap menus and boxes: an index 0 to 24 that
// is written into the length snap the value owns (0 the link entry, then the
// straight, triplet and dotted note values). Typing "T" or "." toggles
// triplet or dotted; a note value ("1" to "128") keeps the type. A copy
// shares the snap object of the value it was made from.

#include "base/values/uvalue.h"

class PMidiLengthSnap;

class PLengthSnapValue : public UIntValue
{
    CM_DECLARE_CLASS(PLengthSnapValue, UIntValue)

    PLengthSnapValue();
    PLengthSnapValue(const PLengthSnapValue& other);
    PLengthSnapValue& operator=(const PLengthSnapValue&) = delete;
    ~PLengthSnapValue() override;

    // The range stays 0 to 24.
    void setMin(int32 /*number*/) override {}
    void setMax(int32 /*number*/) override {}
    void setValue(int32 number) override;
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;

    // The text of the link entry.
    virtual const char16* getLinkText() const;

    // No reference added.
    PMidiLengthSnap* getSnap() const { return snap; }
    // Takes its own reference to the new snap and releases the old one.
    void setSnap(PMidiLengthSnap* newSnap);

private:
    PMidiLengthSnap* snap = nullptr;
};

class PDrumMapLengthSnapValue : public PLengthSnapValue
{
    CM_DECLARE_CLASS(PDrumMapLengthSnapValue, PLengthSnapValue)

    // Owns a drum-map length snap in place of the plain one.
    PDrumMapLengthSnapValue();
    PDrumMapLengthSnapValue(const PDrumMapLengthSnapValue& other) = default;

    const char16* getLinkText() const override;
};
