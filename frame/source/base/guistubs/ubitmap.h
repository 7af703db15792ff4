#pragma once
// The part of bitmaps that the image file handler uses; it stands in until the
// GUI layer exists. A bitmap keeps one platform image (32-bit A,R,G,B pixels),
// hands out copies of it and takes a decoded image over. Bitmaps a skin names
// ("bmAudioTrack") are found by name; until skins exist each name answers a
// shared bitmap of that name without pixels.

#include "base/object/cmobject.h"

#include <memory>
#include <string>

namespace Platform
{
class Image;
}

class UBitmap : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmap, CmObject)

    UBitmap();
    UBitmap(const UBitmap& other);
    UBitmap& operator=(const UBitmap& other) = delete;
    ~UBitmap() override;

    // Virtual operations in slot order.
    // A platform image of the bitmap for the caller to keep; null when the
    // bitmap has no pixels.
    virtual std::unique_ptr<Platform::Image> createImage() const;
    // Takes the pixels of `image` over (leaving it empty); false, with the
    // bitmap unchanged, for an empty image.
    virtual bool setFromImage(Platform::Image& image);

    // 0 while the bitmap has no pixels.
    int32 getWidth() const;
    int32 getHeight() const;
    bool hasPixels() const;

    // The shared bitmap of a name, kept until exit; null for a null or empty
    // name. No reference is added.
    static UBitmap* getBitmap(const char* name);
    const std::string& getName() const { return name; }

private:
    std::unique_ptr<Platform::Image> image;
    std::string name;
};
