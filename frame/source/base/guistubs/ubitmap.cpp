/*
 * Implements a bitmap that exclusively owns one platform image, plus a registry of shared bitmaps
 * by name. Pixels enter by move and leave as copies, so no caller can alter them through a
 * returned image.
 */
#include "base/guistubs/ubitmap.h"

#include "platform/imageio/image.h"

#include <map>

UBitmap::UBitmap() = default;

UBitmap::UBitmap(const UBitmap& other)
    : CmObject(other), image(other.image ? std::make_unique<Platform::Image>(*other.image) : nullptr)
{
}

UBitmap::~UBitmap() = default;

std::unique_ptr<Platform::Image> UBitmap::createImage() const
{
    if (!hasPixels()) return nullptr;
    return std::make_unique<Platform::Image>(*image);
}

bool UBitmap::setFromImage(Platform::Image& source)
{
    if (source.isEmpty()) return false;
    // The new image is complete before the old one is replaced.
    auto taken = std::make_unique<Platform::Image>(std::move(source));
    // A moved-from image need not be empty, so it is cleared explicitly.
    source.clear();
    image = std::move(taken);
    return true;
}

int32 UBitmap::getWidth() const
{
    return hasPixels() ? image->getWidth() : 0;
}

int32 UBitmap::getHeight() const
{
    return hasPixels() ? image->getHeight() : 0;
}

bool UBitmap::hasPixels() const
{
    return image && !image->isEmpty();
}

UBitmap* UBitmap::getBitmap(const char* bitmapName)
{
    if (!bitmapName || !*bitmapName) return nullptr;
    static std::map<std::string, std::unique_ptr<UBitmap, void (*)(UBitmap*)>> named;
    auto found = named.find(bitmapName);
    if (found != named.end()) return found->second.get();
    auto* bitmap = new UBitmap;
    bitmap->name = bitmapName;
    // The map keeps the creation reference and gives it up through release() at exit, since the
    // object is reference counted. A second request for the same name returns the same pointer.
    named.emplace(bitmapName,
                  std::unique_ptr<UBitmap, void (*)(UBitmap*)>(bitmap, [](UBitmap* b) { b->release(); }));
    return bitmap;
}
