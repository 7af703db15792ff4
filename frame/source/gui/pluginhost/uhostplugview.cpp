#include "gui/pluginhost/uhostplugview.h"

#include "base/object/iids.h"
#include "gui/views/uview.h"

#include <utility>

const Veltraxon::FUID Veltraxon::IPlugView::iid = Veltraxon::kIPlugViewIid;

namespace
{
UHostPlugViewMaker gHostPlugViewMaker = nullptr;
}

UHostPlugViewMaker setHostPlugViewMaker(UHostPlugViewMaker maker)
{
    return std::exchange(gHostPlugViewMaker, maker);
}

Veltraxon::IPlugView* makeHostPlugView(UView* view)
{
    if (gHostPlugViewMaker) return gHostPlugViewMaker(view);
    if (view) view->release();
    return nullptr;
}

UHostPlugViewObsolete::UHostPlugViewObsolete(UView* view) : view(view) {}

UHostPlugViewObsolete::~UHostPlugViewObsolete()
{
    if (view) view->release();
}
