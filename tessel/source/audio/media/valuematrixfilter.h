#pragma once
// The filter of the category search's row of value columns: each member is
// one column's value-list filter, and a medium must pass all of them. It is
// stored as a plain compound ("type", "filters") under its own class name,
// which tells the filter editors which editor shows it.

#include "audio/media/mediafilter.h"

namespace WzMedia
{

class ValueMatrixFilter : public CompoundFilter
{
    CM_DECLARE_CLASS(WzMedia::ValueMatrixFilter, CompoundFilter)

public:
    ValueMatrixFilter() : CompoundFilter(kAllOf) {}
    // The same type, sharing the members.
    ValueMatrixFilter(const ValueMatrixFilter& other) = default;
    ValueMatrixFilter& operator=(const ValueMatrixFilter&) = delete;
};

} // namespace WzMedia
