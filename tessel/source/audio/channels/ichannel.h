#pragma once
// The face a mixer channel shows to plug-in-side and driver-side code. The
// channel model grows its operations; the mixer device hands it out when it
// creates an input or output channel for such code.

#include "base/object/funknown.h"

namespace Veltraxon::Qeb
{

class IChannel : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IChannel() = default;
};

} // namespace Veltraxon::Qeb
