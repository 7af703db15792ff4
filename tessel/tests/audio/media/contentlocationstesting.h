#pragma once
// Content locations a test sets, for the layers below the content manager:
// registered with the host classes on first use. The host classes keep the
// first registration, so all tests of a program share these.

#include "audio/media/icontentlocations.h"
#include "base/notify/fhostclasses.h"

#include <string>
#include <vector>

namespace ContentLocationsTesting
{

class Locations : public WzMedia::IContentLocations
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (!obj) return Veltraxon::kInvalidArgument;
        *obj = Veltraxon::iidEqual(iid, WzMedia::IContentLocations::iid) ? this : nullptr;
        return *obj ? Veltraxon::kResultOk : Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    std::vector<std::string> getContentFolders() override { return contentFolders; }
    std::string getUserContentFolder() override { return userContentFolder; }

    std::vector<std::string> contentFolders;
    std::string userContentFolder;
};

inline Locations& locations()
{
    static Locations set;
    static const bool registered = FHostClasses::registerClass(WzMedia::IContentLocations::iid,
                                                               []() -> Veltraxon::FUnknown* { return &set; });
    (void)registered;
    return set;
}

} // namespace ContentLocationsTesting
