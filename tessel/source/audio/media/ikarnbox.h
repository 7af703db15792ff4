#pragma once
// The media browser as the layers below the media layer reach it: the host
// classes answer a new browser controller for this identifier, and the
// caller hands it its configuration.

#include "base/object/funknown.h"

namespace WzMedia
{

class IKarnbox : public Veltraxon::FUnknown
{
public:
    // Anything but a MediaBrowserConfiguration is ignored.
    virtual void setConfiguration(Veltraxon::FUnknown* configuration) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IKarnbox() = default;
};

} // namespace WzMedia
