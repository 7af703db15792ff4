#pragma once
// What the description makes of its resource elements beyond the graphics
// layer's own classes: the outline of a window-shape area, given by the
// pixels of a bitmap that are not its mask colour. The lookups and loading
// themselves are UIDescription's (uiresources.cpp).

#include "gui/graphics/ucolor.h"
#include "gui/windows/uwindowshape.h"

class UBitmap;

class UBitmapMaskShape : public UWindowShapeBase
{
public:
    // Takes a reference to the bitmap and a copy of the colour.
    UBitmapMaskShape(UBitmap* bitmap, const UColor& mask);

    // The outline is not handed to the platform window on this system.
    void apply(UWindow*) override {}
    void update(UWindow*) override {}

    UBitmap* getBitmap() const { return bitmap; }
    const UColor& getMaskColor() const { return mask; }

protected:
    ~UBitmapMaskShape() override;

private:
    UBitmap* bitmap;
    UColor mask;
};
