/*
 * Implements reference-counted window shapes. The complex shape keeps its areas as child views of
 * one container; apply gives that container the window's frame, and the areas follow through their
 * attachments.
 */
#include "gui/windows/uwindowshape.h"

#include "gui/views/uwindow.h"

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IWindowShape, "4F0C7A3E91D24B58A6E2C3B1D7F08A65");

tresult UWindowShapeBase::queryInterface(const TUID iid, void** obj)
{
    if (FUnknown::iid == iid || IWindowShape::iid == iid)
    {
        // The caller receives its own reference and must release it.
        addRef();
        *obj = static_cast<IWindowShape*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 UWindowShapeBase::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 UWindowShapeBase::release()
{
    // The count is kept in a local because the member is gone after the delete. It starts at 1, so
    // the creator's release can be the last.
    const int32 count = refCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

void UWindowShape::apply(UWindow* window)
{
    // The outline is the window's own rectangle: nothing to change.
    if (window) (void)window->getPlatformWindow();
}

UShapeArea::UShapeArea(const Rect& frame, IWindowShape* shape) : UView(frame), shape(shape) {}

UShapeArea::~UShapeArea()
{
    if (shape) shape->release();
}

UComplexWindowShape::UComplexWindowShape() : areaView(new UView(Rect(0, 0, 100, 100))) {}

UComplexWindowShape::~UComplexWindowShape()
{
    areaView->release();
}

void UComplexWindowShape::apply(UWindow* window)
{
    if (!window) return;
    areaView->setFrameRect(window->getFrameRect(), true);
}

void UComplexWindowShape::addArea(IWindowShape* shape, uint16 attachment, const Point* offset)
{
    auto* area = new UShapeArea(Rect(), shape);
    areaView->addView(area);
    URect r = area->getFrameRect();
    const int32 width = areaView->getWidth();
    const int32 height = areaView->getHeight();
    // In a container 100 wide, an area whose right edge is 0 moves by 100; an offset of -20 then
    // brings it to 80.
    if (attachment & UView::kAttachRight) r.offset(width - r.right, 0);
    if (attachment & UView::kAttachBottom) r.offset(0, height - r.bottom);
    if (offset) r.offset(offset->x, offset->y);
    area->setFrameRect(r, true);
    // Set after the placement, so later size changes of the container start from the final
    // position.
    area->setAttachment(attachment);
}
