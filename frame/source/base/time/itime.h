#pragma once
// The plug-in facing time interface: a point in local time.

#include "base/object/funknown.h"

namespace Veltraxon
{

class ITime : public FUnknown
{
public:
    // Local hour, daylight saving time applied.
    virtual tresult getHour(int32& hour) = 0;
    virtual tresult getMinute(int32& minute) = 0;
    virtual tresult getSecond(int32& second) = 0;
    virtual tresult setToNow() = 0;
    // Sets the host date object `date` to the local day of this time; 2 and
    // nothing changed when `date` is not one.
    virtual tresult getDate(FUnknown* date) = 0;

    static const FUID iid;

protected:
    ~ITime() = default;
};

} // namespace Veltraxon
