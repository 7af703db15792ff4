#pragma once
// The least of the filter editors' base: an editor builds a filter of one
// class from its parameters and shows a given filter in them, and tells its
// dependents (the editor above it) with code 1 when a parameter changes.
// Sub-editors, configurations and the primary editors of the filter panel
// are not here yet: the filter edit controllers of "Media attributes 2/2"
// grow this class in place.

#include "gui/values/fcontroller.h"
#include "gui/values/uvaluecontainer.h"

#include <string>

namespace WzMedia
{

class Filter;

class FilterEditController : public FController
{
    CM_DECLARE_ABSTRACT_CLASS(WzMedia::FilterEditController, FController)

public:
    FilterEditController(const char* filterClassName, const char* name);
    // Starts with its own parameters; the subclass adds them again.
    FilterEditController(const FilterEditController& other);
    FilterEditController& operator=(const FilterEditController&) = delete;
    // Tells its dependents with code 2 that it goes.
    ~FilterEditController() override;

    // Shows the filter; false for a filter of another class.
    virtual bool setFilter(Filter* filter) = 0;
    // A new filter (the caller's reference), or null for no restriction.
    virtual Filter* createFilter() = 0;
    virtual void reset() = 0;

    UValue* findValue(const char8* path) override { return parameters.findValue(path); }
    // A parameter's change (code 1) is signalled on as code 1.
    void update(CmObject* sender, int32 code) override;

    std::string filterClassName;
    std::string name;
    UValueContainer parameters;
};

} // namespace WzMedia
