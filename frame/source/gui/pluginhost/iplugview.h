#pragma once
// The plug-in view: what a plug-in gets back when the host builds a view of
// its description for it. This layer knows only its identifier; the plug-in
// asks the object for the editor interface of the same identifier, whose
// operations the editor host above declares.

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
