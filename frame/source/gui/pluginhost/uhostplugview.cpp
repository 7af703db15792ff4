#include "gui/pluginhost/uhostplugview.h"

#include "base/object/iids.h"
#include "gui/views/uview.h"

const Veltraxon::FUID Veltraxon::IPlugView::iid = Veltraxon::kIPlugViewIid;

UHostPlugView::UHostPlugView(UView* view) : view(view) {}

UHostPlugView::~UHostPlugView()
{
    if (view) view->release();
}

tresult UHostPlugView::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IPlugView::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPlugView*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

UHostPlugViewObsolete::UHostPlugViewObsolete(UView* view) : view(view) {}

UHostPlugViewObsolete::~UHostPlugViewObsolete()
{
    if (view) view->release();
}
