#pragma once
// Stand-in for the editor of the category search's value columns, until the
// value matrix and its filter are built: the primary editors make it for
// their value matrix member, and it edits nothing yet (no view, no filter).

#include "media/filters/filtereditcontroller.h"

namespace WzMedia
{

class ValueMatrixFilterController : public FilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::ValueMatrixFilterController, FilterEditController)

public:
    ValueMatrixFilterController() : FilterEditController("WzMedia::ValueMatrixFilter") {}
    bool setFilter(Filter* /*filter*/) override { return false; }
    Filter* createFilter() override { return nullptr; }
};

} // namespace WzMedia
