#include "model/tracks/itracktemplatehook.h"

#include <algorithm>
#include <vector>

QUIVRA_DEFINE_IID(Veltraxon::ITrackTemplateService, "D2A22E66AE97419AA5BC373A57E15854");

namespace
{

std::vector<ITrackTemplateHook*>& hooks()
{
    static std::vector<ITrackTemplateHook*> list;
    return list;
}

} // namespace

void TrackTemplateHooks::add(ITrackTemplateHook* hook)
{
    if (hook && std::find(hooks().begin(), hooks().end(), hook) == hooks().end()) hooks().push_back(hook);
}

void TrackTemplateHooks::remove(ITrackTemplateHook* hook)
{
    hooks().erase(std::remove(hooks().begin(), hooks().end(), hook), hooks().end());
}

int32 TrackTemplateHooks::count()
{
    return static_cast<int32>(hooks().size());
}

ITrackTemplateHook* TrackTemplateHooks::at(int32 index)
{
    return index >= 0 && index < count() ? hooks()[static_cast<size_t>(index)] : nullptr;
}
