#pragma once
// Where the user's content lives, as the layers below the media layer ask
// for it: the content folders and the user content folder. The media
// layer's content manager answers it and registers it with the host
// classes; without it (tests of the lower layers) nobody answers, and the
// callers have no folders of their own.

#include "base/object/funknown.h"

#include <string>
#include <vector>

namespace WzMedia
{

class IContentLocations : public Veltraxon::FUnknown
{
public:
    // Native paths, in the order their media are listed.
    virtual std::vector<std::string> getContentFolders() = 0;
    // A native path; empty while the user has chosen none.
    virtual std::string getUserContentFolder() = 0;

    static const Veltraxon::FUID iid;
    // The registered locations (no reference added), or null.
    static IContentLocations* find();

protected:
    ~IContentLocations() = default;
};

} // namespace WzMedia
