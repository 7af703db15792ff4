/*
 * Passes value changes on to an editor's dependents and announces its destruction.
 */
#include "media/standins/filtereditcontroller.h"

#include "base/values/uvalue.h"

CM_IMPLEMENT_ABSTRACT_CLASS(WzMedia::FilterEditController, CmObject, 1);

namespace WzMedia
{

// Null arguments become empty strings, as std::string cannot be built from null.
FilterEditController::FilterEditController(const char* filterClassName, const char* name)
    : filterClassName(filterClassName ? filterClassName : ""), name(name ? name : "")
{
}

FilterEditController::FilterEditController(const FilterEditController& other)
    : FController(other), filterClassName(other.filterClassName), name(other.name)
{
}

FilterEditController::~FilterEditController()
{
    // The subclass part is already destroyed, so dependents must not call the pure virtuals in
    // response.
    changed(2);
}

void FilterEditController::update(CmObject* sender, int32 code)
{
    if (code == UValue::kChanged && sender && sender->isA("UValue")) changed(1);
}

} // namespace WzMedia
