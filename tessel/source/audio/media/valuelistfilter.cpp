/*
 * Filters on one attribute by keeping a list of values and giving the compound base a condition
 * for each CmVariant among them. Values come in through addValue, singly or from
 * restoreAttributes, and addCondition reads attribId and op as they stand at that moment. Both
 * must therefore be set before the first value is added.
 */
#include "audio/media/valuelistfilter.h"

#include "base/archive/fattributes.h"
#include "base/values/cmvariant.h"

CM_IMPLEMENT_CLASS(WzMedia::ValueListFilter, WzMedia::CompoundFilter, 1);

namespace WzMedia
{

ValueListFilter::ValueListFilter(int32 combination) : CompoundFilter(combination), values(0, 10)
{
    values.ownership = 1;
}

ValueListFilter::ValueListFilter(const ValueListFilter& other)
    : CompoundFilter(other), attribId(other.attribId), op(other.op), values(0, 10)
{
    values.ownership = 1;
    for (int32 i = 0; i < other.values.count(); ++i)
        if (CmObject* each = other.values.at(i)) values.add(each->clone());
}

CmVariant* ValueListFilter::getValue(int32 index) const
{
    CmObject* each = index >= 0 && index < values.count() ? values.at(index) : nullptr;
    return each && each->isA("CmVariant") ? static_cast<CmVariant*>(each) : nullptr;
}

void ValueListFilter::addValue(CmObject* value)
{
    if (!value) return;
    value->retain();
    if (value->isA("CmVariant"))
    {
        // The filter outlives whatever lent the text.
        static_cast<CmVariant*>(value)->makeOwned();
        addCondition(*static_cast<CmVariant*>(value));
    }
    // The array owns its elements, so the reference taken above passes to it and goes back only
    // when the array refuses the value.
    if (!values.add(value)) value->releaseRef();
}

void ValueListFilter::addCondition(CmVariant& value)
{
    Variant lent;
    value.toVariant(lent);
    Veltraxon::String id(attribId);
    id.toMultiByte(65001);
    CompoundFilter::addCondition(id.text8() ? id.text8() : "", lent, op, false);
}

bool ValueListFilter::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("attribId", attribId);
    attributes.setInt64("op", op);
    attributes.storeObject("values", &values);
    return true;
}

bool ValueListFilter::restoreAttributes(FAttributes& attributes)
{
    attributes.getString("attribId", attribId);
    int64 stored = 0;
    op = attributes.getInt64("op", stored) ? static_cast<int32>(stored) : Condition::kEquals;
    // attribId and op are restored by now, as addCondition needs them. This temporary list
    // releases its elements when it goes; addValue retains those that are kept.
    CmArray read(0, 10);
    if (attributes.getSubAttributes("values")) attributes.restoreObject("values", &read);
    read.ownership = 1;
    values.removeAll();
    filters.removeAll();
    for (int32 i = 0; i < read.count(); ++i)
    {
        CmObject* each = read.at(i);
        if (each && each->isA("CmVariant")) addValue(each);
    }
    return true;
}

} // namespace WzMedia
