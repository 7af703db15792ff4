#pragma once
// A display of the transport position (a control surface's read-out, a time
// view's ruler) that the transport device tells of every new position.

#include "base/object/funknown.h"

namespace Veltraxon
{

class ITransportDisplay : public FUnknown
{
public:
    // The shown position, in seconds.
    virtual void setPosition(double seconds) = 0;

    static const FUID iid;

protected:
    ~ITransportDisplay() = default;
};

} // namespace Veltraxon
