/*
 * Finds the registered content locations through the host classes. queryInterface adds a reference
 * that is given back at once, so callers must not release the pointer they get; it is null when
 * nothing is registered.
 */
#include "audio/media/icontentlocations.h"

#include "base/notify/fhostclasses.h"

constinit const Veltraxon::FUID WzMedia::IContentLocations::iid =
    Veltraxon::FUID::fromHex("6E30850A11224CBDADD1BD53ECA8C4FD");

namespace WzMedia
{

IContentLocations* IContentLocations::find()
{
    Veltraxon::FUnknown* registered = FHostClasses::getInstance(iid);
    void* face = nullptr;
    if (!registered || registered->queryInterface(iid, &face) != Veltraxon::kResultOk || !face)
        return nullptr;
    auto* locations = static_cast<IContentLocations*>(face);
    // The locations live as long as the process.
    locations->release();
    return locations;
}

} // namespace WzMedia
