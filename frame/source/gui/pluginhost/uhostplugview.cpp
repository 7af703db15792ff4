#include "gui/pluginhost/uhostplugview.h"

#include "base/object/fseam.h"
#include "base/object/iids.h"
#include "gui/commands/ukeycode.h"
#include "gui/views/uview.h"
#include "gui/windows/uchildwindow.h"

#include <utility>

using namespace Veltraxon;

const Veltraxon::FUID Veltraxon::IPlugView::iid = Veltraxon::kIPlugViewIid;

namespace
{
UHostPlugViewMaker gHostPlugViewMaker = nullptr;
}

QUIVRA_SEAM(setHostPlugViewMakerSeam, "setHostPlugViewMaker", "tessel_audio");

UHostPlugViewMaker setHostPlugViewMaker(UHostPlugViewMaker maker)
{
    setHostPlugViewMakerSeam.setInstalled(maker != nullptr);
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
    closeChildWindow();
    if (view) view->release();
    if (frame) frame->release();
}

tresult UHostPlugViewObsolete::queryInterface(const TUID iid, void** obj)
{
    if (obj && (iidEqual(iid, IPlugViewObsolete::iid.toTUID()) || iidEqual(iid, IPlugView2Obsolete::iid.toTUID())))
    {
        addRef();
        *obj = static_cast<IPlugView2Obsolete*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

UView* UHostPlugViewObsolete::takeHostedView()
{
    return std::exchange(view, nullptr);
}

void UHostPlugViewObsolete::closeChildWindow()
{
    UChildWindow* window = std::exchange(childWindow, nullptr);
    if (!window) return;
    if (view && view->getParent() == window)
    {
        window->removeView(view);
        view->release(); // the window's reference
    }
    window->close();
}

tresult UHostPlugViewObsolete::attachTo(void* parent)
{
    if (childWindow || !view) return 4;
    view->setAttachment(UView::kAttachAll);
    const URect& f = view->getFrameRect();
    childWindow = new UChildWindow(static_cast<uint64>(reinterpret_cast<uintptr_t>(parent)),
                                   Rect(f.left, f.top, f.right, f.bottom), 0, nullptr);
    view->addRef(); // the window's own
    childWindow->addView(view);
    childWindow->show();
    return kResultOk;
}

tresult UHostPlugViewObsolete::detach()
{
    if (!childWindow) return 4;
    closeChildWindow();
    return kResultOk;
}

tresult UHostPlugViewObsolete::onKeyDown(int32 character, int32 keyCode, int32 modifiers)
{
    if (!childWindow) return kResultFalse;
    // The old interface's character is a signed 8-bit value.
    const UKeyCode key(static_cast<char16>(static_cast<uint8>(character)), static_cast<uint8>(keyCode),
                       static_cast<uint8>(modifiers));
    return childWindow->onKeyDown(key) ? kResultOk : kResultFalse;
}

tresult UHostPlugViewObsolete::onKeyUp(int32 character, int32 keyCode, int32 modifiers)
{
    if (!childWindow) return kResultFalse;
    const UKeyCode key(static_cast<char16>(static_cast<uint8>(character)), static_cast<uint8>(keyCode),
                       static_cast<uint8>(modifiers));
    return childWindow->onKeyUp(key) ? kResultOk : kResultFalse;
}

tresult UHostPlugViewObsolete::getSize(Qeb::ViewRect* size)
{
    UView* measured = childWindow ? static_cast<UView*>(childWindow) : view;
    if (!measured) return 4;
    if (!size) return kInvalidArgument;
    const URect& f = measured->getFrameRect();
    *size = Qeb::ViewRect{0, 0, f.getWidth(), f.getHeight()};
    return kResultOk;
}

tresult UHostPlugViewObsolete::onSize(Qeb::ViewRect* newSize)
{
    if (!childWindow) return 4;
    if (!newSize) return kInvalidArgument;
    childWindow->setContentSize(newSize->getWidth(), newSize->getHeight());
    return kResultOk;
}

tresult UHostPlugViewObsolete::onFocus(uint8 state)
{
    if (!childWindow) return 4;
    if (state)
        childWindow->onFocusIn();
    else
        childWindow->onFocusOut();
    return kResultOk;
}

tresult UHostPlugViewObsolete::setPlugFrame(IPlugFrameObsolete* newFrame)
{
    if (newFrame) newFrame->addRef();
    if (frame) frame->release();
    frame = newFrame;
    return kResultOk;
}
