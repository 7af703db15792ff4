#pragma once
// The integer translation and scale from a draw port's coordinates to its
// device's: x' = x * scaleX + offsetX, y' = y * scaleY + offsetY.

#include "gui/graphics/urect.h"

#include <cassert>

class UTransform2D : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UTransform2D, CmObject)

    int32 offsetX = 0;
    int32 offsetY = 0;
    int32 scaleX = 1;
    int32 scaleY = 1;

    UTransform2D() = default;
    explicit UTransform2D(const UPoint& offset) : offsetX(offset.x), offsetY(offset.y) {}
    UTransform2D(const UTransform2D& other)
        : CmObject(other), offsetX(other.offsetX), offsetY(other.offsetY), scaleX(other.scaleX),
          scaleY(other.scaleY)
    {
    }
    UTransform2D& operator=(const UTransform2D& other)
    {
        offsetX = other.offsetX;
        offsetY = other.offsetY;
        scaleX = other.scaleX;
        scaleY = other.scaleY;
        return *this;
    }

    void reset() { *this = UTransform2D(); }
    void translate(const UPoint& d)
    {
        offsetX += d.x;
        offsetY += d.y;
    }
    void scale(const UPoint& f)
    {
        scaleX *= f.x;
        scaleY *= f.y;
    }

    // Port to device coordinates; a multiplication by 1 is skipped.
    void transform(Veltraxon::Point& p) const
    {
        p.x = (scaleX == 1 ? p.x : p.x * scaleX) + offsetX;
        p.y = (scaleY == 1 ? p.y : p.y * scaleY) + offsetY;
    }
    void transform(Veltraxon::Rect& r) const
    {
        r.left = (scaleX == 1 ? r.left : r.left * scaleX) + offsetX;
        r.right = (scaleX == 1 ? r.right : r.right * scaleX) + offsetX;
        r.top = (scaleY == 1 ? r.top : r.top * scaleY) + offsetY;
        r.bottom = (scaleY == 1 ? r.bottom : r.bottom * scaleY) + offsetY;
    }

    // Device back to port coordinates: the translation is subtracted, then
    // each edge divided by its axis's scale (truncating). A scale of 0 lies
    // outside the model; the division is then skipped rather than made.
    void inverseRect(Veltraxon::Rect& r) const
    {
        assert(scaleX != 0 && scaleY != 0);
        r.left -= offsetX;
        r.right -= offsetX;
        r.top -= offsetY;
        r.bottom -= offsetY;
        if (scaleX != 1 && scaleX != 0)
        {
            r.left /= scaleX;
            r.right /= scaleX;
        }
        if (scaleY != 1 && scaleY != 0)
        {
            r.top /= scaleY;
            r.bottom /= scaleY;
        }
    }
};
