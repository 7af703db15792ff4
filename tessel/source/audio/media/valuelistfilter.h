#pragma once
// The filter of one value column of the category search: a condition per
// selected value of one attribute, each with the same operator; the
// compound's type says whether any or all of them must hold. Only the
// attribute, the operator and the values are stored; the conditions are
// made again from them.

#include "audio/media/mediafilter.h"

class CmVariant;

namespace WzMedia
{

class ValueListFilter : public CompoundFilter
{
    CM_DECLARE_CLASS(WzMedia::ValueListFilter, CompoundFilter)

public:
    // Made by name it lets any of its values pass.
    explicit ValueListFilter(int32 combination = kAnyOf);
    // The conditions shared, copies of the values.
    ValueListFilter(const ValueListFilter& other);
    ValueListFilter& operator=(const ValueListFilter&) = delete;

    // Takes one reference of the value (its borrowed text is copied into
    // it first) and adds its condition; null does nothing.
    void addValue(CmObject* value);
    int32 countValues() const { return values.count(); }
    // Borrowed; null outside.
    CmVariant* getValue(int32 index) const;

    // "attribId", "op" and "values".
    bool storeAttributes(FAttributes& attributes) override;
    // Reads the three (a missing "op" is 0) and makes the conditions again;
    // stored elements that are not values are passed over.
    bool restoreAttributes(FAttributes& attributes) override;

    Veltraxon::String attribId;
    int32 op = Condition::kEquals;
    CmArray values; // CmVariant, owned, in selection order

private:
    void addCondition(CmVariant& value);
};

} // namespace WzMedia
