#pragma once
// The base interface of plug-in components that run for a while once made:
// initialised with a context object (the host's, or one a service category
// names) and terminated before they are released.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IPluginBase : public FUnknown
{
public:
    // kResultOk when the component is ready; anything else means it is not
    // and must still be terminated.
    virtual tresult initialize(FUnknown* context) = 0;
    // kResultOk when the component let go of what it held; anything else
    // means it refuses to stop now.
    virtual tresult terminate() = 0;

    static const FUID iid;

protected:
    ~IPluginBase() = default;
};

} // namespace Veltraxon
