#pragma once
// The solo mode that the next solo request takes: 1 normal, 2 exclusive,
// 3 solo defeat. Slot order is fixed: functions are only ever appended in a
// new interface.

#include "base/object/funknown.h"

namespace Veltraxon
{

class ISoloModeHandler : public FUnknown
{
public:
    virtual void setMode(int32 mode) = 0;
    virtual int32 getMode() = 0;

    static const FUID iid;

protected:
    ~ISoloModeHandler() = default;
};

} // namespace Veltraxon
