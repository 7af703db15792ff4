/*
 * Picks the deepest screen once, at construction, and publishes the object through a plain pointer
 * that holds no reference.
 */
#include "gui/graphics/ucolorspace.h"

#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"

namespace
{

UColorSpace* instance = nullptr;

} // namespace

UColorSpace::UColorSpace() : palette(new UPalette(256))
{
    instance = this;
    Platform::Display& display = UPlatformDisplay::get();
    // The first deepest screen wins.
    for (int32 i = 0; i < display.getScreenCount(); ++i)
    {
        int32 size = display.getScreen(i).bitsPerPixel;
        if (size <= depth) continue;
        depth = size;
        pixelFormat.pixelSize = int16(size);
        pixelFormat.pixelType = 16;
        pixelFormat.componentCount = 3;
        pixelFormat.componentSize = int16(size == 16 ? 5 : 8);
    }
    // A depth of 24 gives 16777216 colours; 1 << 32 would not fit an int32, so deeper screens
    // report -1.
    colorCount = depth <= 31 ? int32(1) << depth : -1;
}

UColorSpace::~UColorSpace()
{
    palette->release();
    if (instance == this) instance = nullptr;
}

UColorSpace* UColorSpace::getInstance()
{
    return instance;
}
