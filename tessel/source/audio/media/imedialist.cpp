/*
 * Defines the identifiers of the media list interfaces and the two ways to get at a list: making a
 * new one through the host classes, or asking an attribute set for it.
 */
#include "audio/media/imedialist.h"

#include "base/notify/fhostclasses.h"

namespace WzMedia
{

QUIVRA_DEFINE_IID(IMediaList, "5C3E9A17D24B4F08A6E1B7C90F2D4E63");
QUIVRA_DEFINE_IID(IMediaListObserver, "CDC2A649B131473799F3EBC818CBCF41");
QUIVRA_DEFINE_IID(IMediaResultList, "3F8D2B61A94E4C07B5D1E8A2C6F09D34");

IMediaList* createMediaResultList()
{
    Veltraxon::FUnknown* made = FHostClasses::getInstance(IMediaResultList::iid);
    if (!made) return nullptr;
    void* found = nullptr;
    const bool answers = made->queryInterface(IMediaList::iid, &found) == Veltraxon::kResultOk && found;
    // The reference from getInstance goes back either way; on success the one queryInterface added
    // is left for the caller.
    made->release();
    return answers ? static_cast<IMediaList*>(found) : nullptr;
}

IMediaList* mediaListOf(Veltraxon::FUnknown* attributes)
{
    void* found = nullptr;
    if (!attributes || attributes->queryInterface(IMediaList::iid, &found) != Veltraxon::kResultOk) return nullptr;
    return static_cast<IMediaList*>(found);
}

} // namespace WzMedia
