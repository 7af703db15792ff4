#include "editors/timeview/meventimage.h"

#include "base/messages/fmessage.h"
#include "gui/graphics/ucolor.h"
#include "gui/views/utransparentwindow.h"

QUIVRA_DEFINE_IID(IEventImageMouseHook, "AB6EBE330DBD481DB3F781F9F569F98B");
CM_IMPLEMENT_CLASS(MEventImage, CmObject, 1);

uint32 MEventImage::eventImageOptions = 0;

void MEventImage::installStartupOptions() { eventImageOptions |= kStartupOptions; }

MEventImage::MEventImage() = default;

MEventImage::MEventImage(MTimeView* view) : view(view) {}

MEventImage::MEventImage(const MEventImage& other)
    : CmObject(other), overlay(other.overlay), view(other.view), hoverRect(other.hoverRect),
      mouseHook(other.mouseHook)
{
    if (overlay) overlay->retain();
    if (mouseHook) mouseHook->addRef();
}

MEventImage::~MEventImage()
{
    if (overlay) overlay->releaseRef();
    if (mouseHook) mouseHook->release();
}

void MEventImage::setMouseHook(IEventImageMouseHook* hook)
{
    if (hook == mouseHook) return;
    if (hook) hook->addRef();
    if (mouseHook) mouseHook->release();
    mouseHook = hook;
}

bool MEventImage::isHoverRect(const Veltraxon::Rect& rect) const
{
    return rect.left == hoverRect.left && rect.top == hoverRect.top && rect.right == hoverRect.right &&
           rect.bottom == hoverRect.bottom;
}
