/*
 * Wraps a view the host built so that it can travel as a plug-in editor, and shows it in a child
 * window when it is attached. attachTo creates that window, key, size and focus calls act on it,
 * and detach or the destructor closes it. Wrapper and window hold separate references to the view,
 * so after a detach the view is still there for the next attachTo.
 */
#include "audio/plugins/editor/uhostplugview.h"

#include "gui/commands/ukeycode.h"
#include "gui/windows/uchildwindow.h"

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

UHostPlugView::UHostPlugView(UView* view) : hostedView(view) {}

UHostPlugView::~UHostPlugView()
{
    // Runs while hostedView is still referenced, because closeChildWindow asks the view for its
    // parent.
    closeChildWindow();
    if (hostedView) hostedView->release();
    if (frame) frame->release();
}

tresult UHostPlugView::queryInterface(const TUID iid, void** obj)
{
    // The class has two IPlugView bases; the cast below picks the Qeb one, whose calls are
    // implemented here.
    if (obj && iidEqual(iid, Qeb::IPlugView::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<Qeb::IPlugView*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::IPlugView* UHostPlugView::make(UView* view)
{
    return static_cast<Veltraxon::IPlugView*>(new UHostPlugView(view));
}

UView* UHostPlugView::takeHostedView()
{
    UView* view = hostedView;
    hostedView = nullptr;
    return view;
}

void UHostPlugView::closeChildWindow()
{
    if (!childWindow) return;
    UChildWindow* window = childWindow;
    // Cleared before the window closes, so a nested call finds nothing left to close.
    childWindow = nullptr;
    // A view that has since moved to another parent stays where it is.
    if (hostedView && hostedView->getParent() == window)
    {
        window->removeView(hostedView);
        hostedView->release(); // the window's reference
    }
    window->close();
}

tresult UHostPlugView::attachTo(void* parent, const char8*)
{
    if (childWindow || !hostedView) return 4;
    hostedView->setAttachment(UView::kAttachAll);
    const URect& f = hostedView->getFrameRect();
    childWindow = new UChildWindow(static_cast<uint64>(reinterpret_cast<uintptr_t>(parent)),
                                   Rect(f.left, f.top, f.right, f.bottom), 0, nullptr);
    hostedView->addRef(); // the window's own
    childWindow->addView(hostedView);
    childWindow->show();
    return kResultOk;
}

tresult UHostPlugView::detach()
{
    if (!childWindow) return 4;
    closeChildWindow();
    return kResultOk;
}

tresult UHostPlugView::onKeyDown(int32 character, int32 keyCode, int32 modifiers)
{
    if (!childWindow) return kResultFalse;
    const UKeyCode key(static_cast<char16>(character), static_cast<uint8>(keyCode), static_cast<uint8>(modifiers));
    return childWindow->onKeyDown(key) ? kResultOk : kResultFalse;
}

tresult UHostPlugView::onKeyUp(int32 character, int32 keyCode, int32 modifiers)
{
    if (!childWindow) return kResultFalse;
    const UKeyCode key(static_cast<char16>(character), static_cast<uint8>(keyCode), static_cast<uint8>(modifiers));
    return childWindow->onKeyUp(key) ? kResultOk : kResultFalse;
}

tresult UHostPlugView::getSize(ViewRect* size)
{
    // The child window's size counts while attached, the view's own before that. A frame from
    // 10,20 to 210,120 is reported as 0,0,200,100.
    UView* measured = childWindow ? static_cast<UView*>(childWindow) : hostedView;
    if (!measured) return 4;
    if (!size) return kInvalidArgument;
    const URect& f = measured->getFrameRect();
    *size = ViewRect{0, 0, f.getWidth(), f.getHeight()};
    return kResultOk;
}

tresult UHostPlugView::onSize(ViewRect* newSize)
{
    if (!childWindow) return 4;
    if (!newSize) return kInvalidArgument;
    // Only width and height are used; the position in newSize is ignored.
    childWindow->setContentSize(newSize->getWidth(), newSize->getHeight());
    return kResultOk;
}

tresult UHostPlugView::onFocus(TBool state)
{
    if (!childWindow) return 4;
    if (state)
        childWindow->onFocusIn();
    else
        childWindow->onFocusOut();
    return kResultOk;
}

tresult UHostPlugView::setPlugFrame(IPlugFrame* newFrame)
{
    if (frame) frame->release();
    frame = newFrame;
    // Null is accepted and just drops the frame held so far.
    if (frame) frame->addRef();
    return kResultOk;
}
