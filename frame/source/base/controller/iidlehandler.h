#pragma once
// What another module registers with the controller to be called from every
// idle pass. The call runs under the controller's idle lock (recursive): a
// handler may add or remove handlers, but must never wait there on another
// thread, which may be waiting for that lock itself.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IIdleHandler : public FUnknown
{
public:
    virtual void onIdle() = 0;

    static const FUID iid;

protected:
    ~IIdleHandler() = default;
};

} // namespace Veltraxon
