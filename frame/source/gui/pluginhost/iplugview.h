#pragma once
// The plug-in view: what a plug-in gets back when the host builds a view of
// its description for it. Only its identifier is fixed so far; the editor
// host adds its operations.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IPlugView : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IPlugView() = default;
};

} // namespace Veltraxon
