#pragma once
// The small filters the MIDI editors build their views on: one class of
// events, a controller or poly pressure of one number, the base of filters
// that test events of one part, and several filters joined by "or".
// Filters are plain objects owned by their creators; names and member
// filters are borrowed, never copied or owned.

#include "base/containers/cmtarray.h"
#include "model/events/meventfilter.h"

class MContext;

// The events of exactly one class, not of a derived one; the name must
// outlive the filter. Without a name nothing passes.
class MEventClassFilter : public MEventFilter
{
public:
    explicit MEventClassFilter(const char* className) : className(className) {}
    bool accepts(MEvent* event) override;

protected:
    const char* className;
};

// Controller events; of one controller number unless it is -1.
class MMidiControllerFilter : public MEventClassFilter
{
public:
    explicit MMidiControllerFilter(int32 number);
    bool accepts(MEvent* event) override;

private:
    int32 number;
};

// Poly pressure events; on one pitch unless it is -1.
class MMidiPolyPressureFilter : public MEventClassFilter
{
public:
    explicit MMidiPolyPressureFilter(int32 pitch);
    bool accepts(MEvent* event) override;

private:
    int32 number;
};

// Filters that test the events of one part: its user sets the context
// before it filters that part's events.
class MSelectEventFilter : public MEventFilter
{
public:
    MContext* context = nullptr;
};

// Passes what any member passes, asked in order; no members pass nothing
// (unlike MEventMacroFilter, which then passes everything).
class MEventMacroOrFilter : public MEventFilter
{
public:
    explicit MEventMacroOrFilter(MEventFilter* first = nullptr);
    bool accepts(MEvent* event) override;
    CmTArray<MEventFilter*>& getFilters() { return filters; }

private:
    CmTArray<MEventFilter*> filters;
};
