#pragma once
// Small pixel fixtures of the bitmap tests: bitmaps filled from a list of
// straight 0xAARRGGBB values, and a canvas (a cleared device-independent
// bitmap with an offscreen over it) whose premultiplied pixels show what was
// drawn.

#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"

#include <initializer_list>

namespace BitmapTesting
{

// A plain bitmap of w x h whose pixels are `argb`, row by row.
inline UBitmap* plainBitmap(int32 w, int32 h, std::initializer_list<uint32> argb)
{
    auto* bitmap = new UBitmap(UPoint(w, h));
    bitmap->allocBits();
    auto* bytes = static_cast<uint8*>(bitmap->getBits());
    for (uint32 value : argb)
    {
        *bytes++ = uint8(value >> 24);
        *bytes++ = uint8(value >> 16);
        *bytes++ = uint8(value >> 8);
        *bytes++ = uint8(value);
    }
    bitmap->markDirty();
    return bitmap;
}

inline void setPixel(UDIBitmap& bitmap, int32 x, int32 y, uint32 argb)
{
    uint8* p = bitmap.getPixel(x, y);
    p[0] = uint8(argb >> 24);
    p[1] = uint8(argb >> 16);
    p[2] = uint8(argb >> 8);
    p[3] = uint8(argb);
    bitmap.pixelsModified();
}

inline uint32 pixelOf(const UDIBitmap& bitmap, int32 x, int32 y)
{
    const uint8* p = bitmap.getPixel(x, y);
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

// A cleared canvas to draw on; its pixels are read after `finish`.
class Canvas
{
public:
    Canvas(int32 w, int32 h) : bitmap(new UDIBitmap(UPoint(w, h), 32)), device(new UOffscreen(bitmap)) {}
    ~Canvas()
    {
        finish();
        bitmap->release();
    }
    UOffscreen& operator*() { return *device; }
    UOffscreen* operator->() { return device; }
    // Ends the offscreen: its pixels reach the bitmap.
    UDIBitmap& finish()
    {
        if (device) device->releaseRef();
        device = nullptr;
        return *bitmap;
    }
    uint32 at(int32 x, int32 y) { return pixelOf(finish(), x, y); }

private:
    UDIBitmap* bitmap;
    UOffscreen* device;
};

// Counts the change notices an object sends its dependents.
class NoticeCounter : public CmObject
{
public:
    explicit NoticeCounter(CmObject* watched) : watched(watched) { watched->addDependent(this); }
    ~NoticeCounter() override { watched->removeDependent(this); }
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++count;
    }
    int count = 0;

private:
    CmObject* watched;
};

} // namespace BitmapTesting
