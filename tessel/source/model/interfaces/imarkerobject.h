#pragma once
// The plug-in face of a marker: its identifier and its kind. Slot order is
// fixed: functions are only ever appended in a new interface.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMarkerObject : public FUnknown
{
public:
    virtual int32 getID() = 0;
    // 2 for point and range markers.
    virtual int32 getMarkerKind() = 0;

    static const FUID iid;

protected:
    ~IMarkerObject() = default;
};

} // namespace Veltraxon
