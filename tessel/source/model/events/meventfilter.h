#pragma once
// MEventFilter: the one question an accessor or a search asks of a filter,
// for one event at a time. Filters belong to their creator; accessors and
// searches only borrow them.

class MEvent;

class MEventFilter
{
public:
    virtual ~MEventFilter() = default;

    // True when the event passes the filter.
    virtual bool accepts(MEvent* event) = 0;
};
