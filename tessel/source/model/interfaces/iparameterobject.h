#pragma once
// The plug-in face of an automation point: its normalised value, read and
// set. Slot order is fixed: functions are only ever appended in a new
// interface.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IParameterObject : public FUnknown
{
public:
    virtual float getValue() = 0;
    // With an edit that collects commands (and a context of the point's
    // node) the change becomes an undoable command; otherwise it is made at
    // once. 0 done, 2 without a usable context.
    virtual int32 setValue(FUnknown* context, float value, FUnknown* edit) = 0;

    static const FUID iid;

protected:
    ~IParameterObject() = default;
};

} // namespace Veltraxon
