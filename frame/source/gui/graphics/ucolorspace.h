#pragma once
// The one description of the screens per process: the depth of the deepest
// screen (its pixel size: the bits per pixel of its pixmap format, so an X
// screen of depth 24 stored in 32 bits counts as 32), the number of colours
// it shows (-1 for 32 bits), its pixel format and a 256-entry palette. The
// application controller makes it and releases it; tests make it the same
// way. Every colour of the toolkit is device RGB, so nothing else needs it
// on this platform.

#include "gui/graphics/upalette.h"

class UColorSpace : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UColorSpace, CmObject)

    struct PixelFormat
    {
        int16 pixelSize = 8;
        int16 pixelType = 0; // 0 indexed, 16 direct RGB
        int16 componentCount = 1;
        int16 componentSize = 8;
    };

    // Becomes the process-wide instance and reads the screens of the
    // platform display.
    UColorSpace();
    UColorSpace(const UColorSpace&) = delete;
    UColorSpace& operator=(const UColorSpace&) = delete;
    // Clears the process-wide pointer when it is this one.
    ~UColorSpace() override;
    CmObject* clone() const override { return nullptr; }

    static UColorSpace* getInstance();

    int32 getColorCount() const { return colorCount; }
    int32 getDepth() const { return depth; }
    const PixelFormat& getPixelFormat() const { return pixelFormat; }
    UPalette* getPalette() const { return palette; }
    // No effect on this platform.
    void releaseColor(uint32) {}
    using CmObject::update;
    void update() {}

private:
    UPalette* palette;
    int32 colorCount = 256;
    int32 depth = 8;
    PixelFormat pixelFormat;
};
