#include "audio/media/imedialist.h"

namespace WzMedia
{

QUIVRA_DEFINE_IID(IMediaList, "5C3E9A17D24B4F08A6E1B7C90F2D4E63");
QUIVRA_DEFINE_IID(IMediaListObserver, "CDC2A649B131473799F3EBC818CBCF41");

IMediaList* mediaListOf(Veltraxon::FUnknown* attributes)
{
    void* found = nullptr;
    if (!attributes || attributes->queryInterface(IMediaList::iid, &found) != Veltraxon::kResultOk) return nullptr;
    return static_cast<IMediaList*>(found);
}

} // namespace WzMedia
