/*
 * Builds, changes and paints reference-counted bitmaps, together with variants that load a
 * numbered picture, follow the skin, show an icon or forward to another bitmap. Pixel memory
 * appears lazily: getBits() leads to allocBits() or to a load, and even asking for a width can
 * trigger it. Changes go through an offscreen over the pixels or replace them outright, then set
 * `dirty`; draw() reaches drawImage(), which has createPlatformImage() convert the pixels again
 * only if that flag is set or no image is cached. The forwarding kinds hold a counted reference to
 * the bitmap or collection that does the work and answer zero, null or false without one.
 */
#include "gui/graphics/ubitmap.h"

#include "base/files/ffiletype.h"
#include "base/files/fpath.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"
#include "platform/desktop/mimetypes.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/imageio/imageio.h"
#include "platform/modules/resourcemap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{

// The bytes of a picture file for the image reader.
class FileByteSource : public Platform::ImageByteSource
{
public:
    // `length` stays -1 unless the seek to the end succeeds, so a file that opens but cannot be
    // measured also counts as not open.
    explicit FileByteSource(const std::string& path) : file(std::fopen(path.c_str(), "rb"))
    {
        if (file && std::fseek(file, 0, SEEK_END) == 0)
        {
            length = std::ftell(file);
            std::rewind(file);
        }
    }
    ~FileByteSource() override
    {
        if (file) std::fclose(file);
    }
    bool isOpen() const { return file && length >= 0; }
    int64_t getBytes(void* buffer, int64_t count) override
    {
        // Answers the number of bytes really read, which is less than `count` near the end of the
        // file and 0 for a count of zero or less.
        return file && count > 0 ? int64_t(std::fread(buffer, 1, size_t(count), file)) : 0;
    }
    bool skipBytes(int64_t count) override { return file && std::fseek(file, long(count), SEEK_CUR) == 0; }
    bool rewind() override { return file && std::fseek(file, 0, SEEK_SET) == 0; }
    int64_t bytesLeft() override
    {
        // -1 means the remainder is unknown, as opposed to 0 at the end. After 200 bytes of a
        // 1000-byte file have been read the answer is 800.
        if (!isOpen()) return -1;
        long at = std::ftell(file);
        return at < 0 ? -1 : length - at;
    }

private:
    std::FILE* file;
    long length = -1;
};

// The class name is checked before the static_cast, so a device of another kind gives null and
// drawImage() then paints nothing.
UPhysicalDrawDevice* physicalOf(UDrawDevice& device)
{
    return device.isA("UPhysicalDrawDevice") ? static_cast<UPhysicalDrawDevice*>(&device) : nullptr;
}

bool pixelsFit(const UPoint& size)
{
    return Platform::Image::fitsLimits(size.x, size.y);
}

} // namespace

// ---------------------------------------------------------------------------
// UBitmap

UBitmap::UBitmap() = default;

// No memory is taken here; the first getBits() allocates it at this size.
UBitmap::UBitmap(const UPoint& newSize) : size(newSize.x, newSize.y) {}

// The memory now belongs to the bitmap and is later given to std::free, so the caller must neither
// free it nor pass memory from `new`.
UBitmap::UBitmap(void* adopted) : bits(static_cast<uint8*>(adopted)) {}

// The size is asked through the virtual getters, so a source that loads late loads now, and one
// that forwards answers for its target. Calls on this object, such as allocBits(), still run
// UBitmap's own versions, because the derived part does not exist yet during this constructor.
UBitmap::UBitmap(const UBitmap& other) : CmObject(other), name(other.name)
{
    auto& source = const_cast<UBitmap&>(other);
    size = UPoint(source.getWidth(), source.getHeight());
    if (allocBits())
    {
        URect whole(0, 0, size.x, size.y);
        auto* offscreen = new UOffscreen(this);
        offscreen->drawBitmapRect(&source, whole, whole, kPlain);
        offscreen->release();
    }
    dirty = true;
    // The key colour is cloned because each bitmap deletes its own in the destructor.
    if (UColor* key = source.getKeyColor()) keyColor = new UColor(*key);
}

UBitmap::~UBitmap()
{
    image.reset();
    std::free(bits);
    delete keyColor;
}

// Gives up only this bitmap's share of the image. A caller still holding the pointer from
// createPlatformImage() keeps a valid surface.
void UBitmap::releaseImage()
{
    image.reset();
}

// The size is kept, so in a plain bitmap the next getBits() allocates fresh zeroed pixels of the
// same dimensions.
void UBitmap::freeBits()
{
    releaseImage();
    std::free(bits);
    bits = nullptr;
    delete keyColor;
    keyColor = nullptr;
    dirty = true;
    changed(1);
}

void* UBitmap::getBits()
{
    if (!bits) allocBits();
    return bits;
}

URect& UBitmap::getRect(URect& out)
{
    if (getBits())
        out = URect(0, 0, size.x, size.y);
    else
        out = URect(0, 0, 0, 0);
    return out;
}

// Asking for the width allocates or loads the pixels if there are none. If that fails the answer
// is 0 whatever `size` says: a bitmap made as 0 x 10 reports a height of 0 too.
int32 UBitmap::getWidth()
{
    if (!bits && !getBits()) return 0;
    return size.x;
}

int32 UBitmap::getHeight()
{
    if (!bits && !getBits()) return 0;
    return size.y;
}

int32 UBitmap::getDepth()
{
    // The call is made for its side effect of loading the content; the result does not influence
    // the depth.
    if (!bits) getBits();
    return 32;
}

void UBitmap::setKeyColor(const UColor& color)
{
    // An existing key object is overwritten in place, so a pointer obtained earlier from
    // getKeyColor() stays valid and shows the new colour. removeKeyColor() deletes the object and
    // leaves such a pointer dangling.
    if (keyColor)
        *keyColor = color;
    else
        keyColor = new UColor(color);
    dirty = true;
    changed(1);
}

void UBitmap::markDirty()
{
    // The flag has to be set before the message goes out, so that a dependent which redraws in
    // response gets a newly made image and not the cached one.
    dirty = true;
    changed(1);
}

void UBitmap::removeKeyColor()
{
    delete keyColor;
    keyColor = nullptr;
    dirty = true;
    changed(1);
}

bool UBitmap::allocBits()
{
    // An empty or oversized bitmap gets no memory: it stays without pixels
    // and draws its outline.
    if (!pixelsFit(size)) return false;
    // Earlier pixels are dropped, not carried over. The new memory is zeroed, which reads as fully
    // transparent black, and comes from calloc to match the std::free used throughout. A request
    // refused by the size test above leaves the old pixels in place.
    std::free(bits);
    bits = static_cast<uint8*>(std::calloc(size_t(size.x) * size_t(size.y), 4));
    dirty = true;
    return bits != nullptr;
}

bool UBitmap::drawBitmapInto(UBitmap* source, const URect& src, const URect& dst, int16 mode)
{
    auto* offscreen = new UOffscreen(this);
    offscreen->drawBitmapRect(source, src, dst, mode);
    // Marked after the drawing and before changed(1), so an image made by a dependent during the
    // message already contains the new pixels.
    dirty = true;
    changed(1);
    offscreen->release();
    return true;
}

bool UBitmap::markCopied(UBitmap*, const URect&, const URect&, int16)
{
    dirty = true;
    changed(1);
    return true;
}

void UBitmap::fill(const UColor& color)
{
    auto* offscreen = new UOffscreen(this);
    offscreen->setBrush(UBrush(color));
    URect r;
    // getRect() supplies the full area, or an empty rectangle if there are no pixels to fill.
    offscreen->fillRect(getRect(r));
    dirty = true;
    changed(1);
    offscreen->release();
}

UBitmap* UBitmap::copyRect(const URect& r)
{
    // getBits() also makes a lazily loaded source fetch its picture before anything is copied.
    if (r.isEmpty() || !getBits()) return nullptr;
    auto* copy = new UBitmap(UPoint(r.getWidth(), r.getHeight()));
    if (!copy->allocBits())
    {
        copy->release();
        return nullptr;
    }
    // The copied area moves to the origin: r = (10, 10, 30, 20) gives a 20 x 10 bitmap filled from
    // (0, 0). Mode 0 draws plainly, and the key is handed over afterwards as a separate colour
    // object.
    copy->drawBitmapInto(this, r, URect(0, 0, r.getWidth(), r.getHeight()), 0);
    if (keyColor) copy->setKeyColor(*keyColor);
    return copy;
}

bool UBitmap::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    // The disabled modes branch off before the pixel test, since drawDisabled() works on a
    // temporary copy of what this bitmap draws.
    if (mode == kDisabled || mode == kDisabledTint)
        return drawDisabled(device, src, dst, mode == kDisabledTint);
    if (!bits) getBits();
    // Without pixels the destination is outlined in black and the call still counts as drawn.
    if (!bits)
    {
        device.setPenColor(UColor::kBlack);
        device.drawRect(dst);
        return true;
    }
    return drawImage(device, src, dst, 255, mode);
}

bool UBitmap::pixelsChanged(const UPoint&)
{
    dirty = true;
    changed(1);
    return true;
}

// Takes the high byte of each 16-bit component, the form in which pixel bytes are compared: 0xFFFF
// becomes 255 and 0x8000 becomes 128.
void UBitmap::keyBytes(const UColor& color, uint8 rgb[3])
{
    rgb[0] = uint8(color.getRed() >> 8);
    rgb[1] = uint8(color.getGreen() >> 8);
    rgb[2] = uint8(color.getBlue() >> 8);
}

std::shared_ptr<Platform::Surface> UBitmap::createPlatformImage()
{
    if (image && !dirty) return image;
    releaseImage();
    // Cleared before the early returns. That loses nothing, because releaseImage() has just
    // emptied `image`, and an empty image makes the next call try again.
    dirty = false;
    if (!bits) return nullptr;
    auto made = std::make_shared<Platform::Surface>();
    if (!made->create(size.x, size.y)) return nullptr;
    uint8 key[3];
    if (keyColor) keyBytes(*keyColor, key);
    // The key is passed as bytes and worked into the surface here, which is why changing the key
    // has to set `dirty` just like changing a pixel.
    made->loadArgb(bits, size.x * 4, false, getDepth() != 32, keyColor ? key : nullptr);
    image = std::move(made);
    return image;
}

uint8* UBitmap::getPixelMemory(int32& rowBytes)
{
    rowBytes = 0;
    // Both tests are needed: a subclass may answer some other handle from getBits() while the
    // `bits` of this object are still null.
    if (!getBits() || !bits) return nullptr;
    rowBytes = size.x * 4;
    return bits;
}

std::unique_ptr<Platform::Image> UBitmap::createImage()
{
    int32 rowBytes = 0;
    uint8* memory = getPixelMemory(rowBytes);
    if (!memory) return nullptr;
    auto copy = std::make_unique<Platform::Image>();
    if (!copy->allocate(size.x, size.y)) return nullptr;
    // Copied row by row, so the target image is free to use a row length of its own.
    for (int32 y = 0; y < size.y; ++y)
        std::memcpy(copy->getRow(y), memory + size_t(y) * size_t(rowBytes), size_t(size.x) * 4);
    return copy;
}

bool UBitmap::setFromImage(Platform::Image& source)
{
    if (source.isEmpty()) return false;
    // The new pixels are complete before the old ones are freed, so a failed allocation leaves
    // both this bitmap and the source untouched. malloc is used because the memory becomes `bits`,
    // which is released with std::free. A key colour set earlier stays in force for the new
    // picture.
    auto* taken = static_cast<uint8*>(std::malloc(size_t(source.getRowBytes()) * size_t(source.getHeight())));
    if (!taken) return false;
    std::memcpy(taken, source.getData(), size_t(source.getRowBytes()) * size_t(source.getHeight()));
    releaseImage();
    std::free(bits);
    bits = taken;
    size = UPoint(source.getWidth(), source.getHeight());
    source.clear();
    dirty = true;
    changed(1);
    return true;
}

bool UBitmap::drawImage(UDrawDevice& device, const URect& src, const URect& dst, uint8 alpha, int16 mode)
{
    UPhysicalDrawDevice* physical = physicalOf(device);
    Platform::GraphicsContext* context = physical ? physical->getContext() : nullptr;
    // Having nothing to paint is reported as success, including for a device that is not a
    // physical one.
    if (alpha == 0 || !context || src.isEmpty() || dst.isEmpty()) return true;
    // Mode 3 keys out white for this one drawing; the key is set directly,
    // without telling anyone, and the image is made again both times.
    bool temporaryKey = mode == kKeyWhite && !keyColor;
    // A bitmap that already has a key keeps it in this mode; white is used only if `keyColor` is
    // null.
    if (temporaryKey)
    {
        keyColor = new UColor(UColor::kWhite);
        dirty = true;
    }
    if (std::shared_ptr<Platform::Surface> picture = createPlatformImage())
    {
        // Scales 0..255 to 0..1 (the factor is about 1/255): 255 gives 1.0 and 128 gives about
        // 0.5.
        double a = alpha * 0.003921569f;
        int32 width = getWidth(), height = getHeight();
        context->save();
        // Only the sizes are compared, so a rectangle as large as the bitmap but with a shifted
        // origin also comes here. Its offset is subtracted from the destination below and the clip
        // cuts off what sticks out.
        if (src.getWidth() == width && src.getHeight() == height)
        {
            // The whole image, scaled from the destination's top left and
            // clipped to it.
            float scaleX = float(dst.getWidth()) / float(src.getWidth());
            float scaleY = float(dst.getHeight()) / float(src.getHeight());
            // A 100 x 50 bitmap drawn into 200 x 50 has scaleX 2 and scaleY 1, so w is 200 and h
            // is 50. At scale 1 the integer size is used directly, without a float multiplication.
            double w = scaleX == 1.0f ? width : width * scaleX;
            double h = scaleY == 1.0f ? height : height * scaleY;
            context->clipToRect(dst.left, dst.top, dst.getWidth(), dst.getHeight());
            context->drawImage(*picture, Platform::PixelRect{0, 0, width, height}, dst.left - src.left,
                               dst.top - src.top, w, h, a);
        }
        else
            context->drawImage(*picture,
                               Platform::PixelRect{src.left, src.top, src.getWidth(), src.getHeight()},
                               dst.left, dst.top, dst.getWidth(), dst.getHeight(), a);
        context->restore();
    }
    if (temporaryKey)
    {
        delete keyColor;
        keyColor = nullptr;
        // The cached image was made with white keyed out; without this the next plain drawing
        // would reuse it.
        dirty = true;
    }
    return true;
}

// Draws the source area into a temporary 32-bit bitmap, greys and thins its pixels there, and
// paints the result into `dst`. This bitmap's own pixels and key are not altered.
bool UBitmap::drawDisabled(UDrawDevice& device, const URect& src, const URect& dst, bool schemeColour)
{
    int32 w = src.getWidth(), h = src.getHeight();
    auto* copy = new UDIBitmap(UPoint(w, h), 32);
    if (!copy->getPixels())
    {
        copy->release();
        return false;
    }
    copy->drawBitmapInto(this, src, URect(0, 0, w, h), kPlain);
    // The scheme's tint colour stands in when the bitmap has no key; the
    // scheme keeps none yet, so it is its starting white.
    bool hasKey = keyColor != nullptr || schemeColour;
    uint8 key[3] = {255, 255, 255};
    if (keyColor) keyBytes(*keyColor, key);
    bool deep = getDepth() == 32;
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
        {
            uint8* p = copy->getPixel(x, y);
            // Bytes 1 to 3 of a pixel are red, green and blue, so key[0] is compared with p[1]. A
            // match must be exact in all three; such a pixel gets alpha 0 and skips the greying.
            if (hasKey && p[1] == key[0] && p[2] == key[1] && p[3] == key[2])
            {
                p[0] = 0;
                continue;
            }
            // Dividing the sum by 11 instead of 3 gives a dark grey: opaque white becomes 765 / 11
            // = 69. With a key, or at another depth, the divisor is 33 and the same white becomes
            // 23.
            uint8 grey = uint8((p[1] + p[2] + p[3]) / (deep && !hasKey ? 11 : 33));
            // 171 / 512 is close to one third, so an alpha of 255 becomes 85. At other depths the
            // source alpha is ignored and 80 is used for every pixel that was not keyed out.
            p[0] = deep ? uint8((p[0] * 171) >> 9) : 80;
            p[1] = p[2] = p[3] = grey;
        }
    // Must follow the direct writes through getPixel() and precede the drawing, since those writes
    // alone notify nobody.
    copy->pixelsModified();
    copy->drawImage(device, URect(0, 0, w, h), dst, 255, kPrepared);
    copy->release();
    return true;
}

UBitmap* UBitmap::getBitmap(const char* bitmapName)
{
    if (!bitmapName || !*bitmapName) return nullptr;
    static std::map<std::string, std::unique_ptr<UBitmap, void (*)(UBitmap*)>> named;
    auto found = named.find(bitmapName);
    if (found != named.end()) return found->second.get();
    // An entry is made even if the skin has no bitmap of this name, so the result can be non-null
    // yet invalid. As the entry reloads with the skin, a pointer handed out earlier keeps working
    // after a skin change.
    auto* bitmap = new USkinBitmap(bitmapName);
    // The map takes over the reference that `new` created and gives it back through release() when
    // the static map is destroyed; callers who need the bitmap longer must retain it.
    named.emplace(bitmapName,
                  std::unique_ptr<UBitmap, void (*)(UBitmap*)>(bitmap, [](UBitmap* b) { b->release(); }));
    return bitmap;
}

// ---------------------------------------------------------------------------
// UBitmapResource

UBitmapResource::UBitmapResource(int32 resourceNumber, int32 resourceFile)
    : UResource(kPicture, resourceNumber, uint32(resourceFile))
{
}

// Copying the UBitmap part asks `other` for its width and so makes it load first. `loadTried` is
// read after that, and the copy therefore does not search for the picture again.
UBitmapResource::UBitmapResource(const UBitmapResource& other)
    : UBitmap(other), UResource(other), loadTried(other.loadTried)
{
}

UBitmapResource::~UBitmapResource() = default;

void* UBitmapResource::getBits()
{
    if (bits || loadTried) return bits;
    // Set before the work starts. drawBitmapInto() below opens an offscreen over this same bitmap,
    // and any getBits() call made during the load has to return at once instead of starting
    // another load.
    loadTried = true;
    // A classic picture resource of the number stops the lookup.
    if (Platform::ResourceHandle* handle = getHandle())
    {
        releaseHandle(handle);
        return bits;
    }
    char leaf[32];
    // Number 128 gives the leaf name "bmp00128", to which the loop adds each extension until a
    // file is found.
    std::snprintf(leaf, sizeof leaf, "bmp%05d", int(id));
    std::string path;
    bool found = false;
    for (const char* extension : {"bmp", "png", "jpg", "pict"})
        if (Platform::resourcePath(Platform::mainBundle(), std::string(leaf) + "." + extension, "", path))
        {
            found = true;
            break;
        }
    if (!found) return bits;
    FileByteSource file(path);
    Platform::Image picture;
    if (!file.isOpen() || !Platform::readImage(file, picture)) return bits;
    // The decoded picture goes through a temporary bitmap and is drawn into memory allocated here,
    // so this object owns its pixels in the usual layout. The drawing also sends change message 1,
    // which means dependents can be notified from within a mere getBits().
    auto* loaded = new UDIBitmap;
    if (loaded->setFromPlatformImage(picture) && loaded->getPixels())
    {
        UBitmap::size = UPoint(loaded->getWidth(), loaded->getHeight());
        if (allocBits())
        {
            URect whole(0, 0, UBitmap::size.x, UBitmap::size.y);
            drawBitmapInto(loaded, whole, whole, kPlain);
        }
    }
    loaded->release();
    return bits;
}

bool UBitmapResource::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    getBits();
    return UBitmap::draw(device, src, dst, mode);
}

// ---------------------------------------------------------------------------
// USkinBitmap

USkinBitmap::USkinBitmap(const char* skinName)
{
    // The name must be in place before reload(), which looks the bitmap up by it. A null name is
    // stored as an empty string.
    name = skinName ? skinName : "";
    reload();
}

USkinBitmap::USkinBitmap(const USkinBitmap& other)
    : UBitmap(other), ISkinDependent(other), loaded(other.loaded)
{
    if (loaded) loaded->retain();
}

USkinBitmap::~USkinBitmap()
{
    if (loaded) loaded->release();
}

// The lookup returns a borrowed pointer, so a reference is taken here and given back at the next
// reload or in the destructor. Pointers obtained through getLoaded() may therefore become stale
// when the skin changes.
void USkinBitmap::reload()
{
    if (loaded) loaded->release();
    loaded = UGuiDescription::getBitmap(name.c_str());
    if (loaded) loaded->retain();
}

void* USkinBitmap::getBits()
{
    return loaded ? loaded->getBits() : nullptr;
}

URect& USkinBitmap::getRect(URect& out)
{
    if (loaded) return loaded->getRect(out);
    out = URect(0, 0, 0, 0);
    return out;
}

int32 USkinBitmap::getWidth()
{
    return loaded ? loaded->getWidth() : 0;
}

int32 USkinBitmap::getHeight()
{
    return loaded ? loaded->getHeight() : 0;
}

int32 USkinBitmap::getDepth()
{
    return loaded ? loaded->getDepth() : 0;
}

void USkinBitmap::setKeyColor(const UColor& color)
{
    // The key is set on the loaded bitmap itself, so everyone else who draws that bitmap sees the
    // change as well. The other modifying methods of this class work on it in the same way.
    if (loaded) loaded->setKeyColor(color);
}

void USkinBitmap::removeKeyColor()
{
    if (loaded) loaded->removeKeyColor();
}

bool USkinBitmap::hasKeyColor()
{
    return loaded && loaded->hasKeyColor();
}

UColor* USkinBitmap::getKeyColor()
{
    return loaded ? loaded->getKeyColor() : nullptr;
}

bool USkinBitmap::allocBits()
{
    return loaded && loaded->allocBits();
}

bool USkinBitmap::drawBitmapInto(UBitmap* source, const URect& src, const URect& dst, int16 mode)
{
    return loaded && loaded->drawBitmapInto(source, src, dst, mode);
}

bool USkinBitmap::markCopied(UBitmap* source, const URect& src, const URect& dst, int16 mode)
{
    return loaded && loaded->markCopied(source, src, dst, mode);
}

UBitmap* USkinBitmap::copyRect(const URect& r)
{
    return loaded ? loaded->copyRect(r) : nullptr;
}

bool USkinBitmap::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    // The mode is passed on untouched, so the disabled looks and the white key are handled by the
    // loaded bitmap.
    return loaded && loaded->draw(device, src, dst, mode);
}

bool USkinBitmap::pixelsChanged(const UPoint& where)
{
    return loaded && loaded->pixelsChanged(where);
}

uint8* USkinBitmap::getPixelMemory(int32& rowBytes)
{
    rowBytes = 0;
    return loaded ? loaded->getPixelMemory(rowBytes) : nullptr;
}

// ---------------------------------------------------------------------------
// UIconBitmap

namespace
{

// Counts attempts, not successes: each constructor that looks up an icon and each forFileType()
// call adds one, even if no picture is found. Copying an icon adds nothing.
int32 iconLookups = 0;

// The bundled picture of an icon name, one reference; null when none.
UBitmap* loadIconNamed(const std::string& name)
{
    std::string path = Platform::MimeTypes::iconFile(name);
    if (path.empty()) return nullptr;
    FileByteSource file(path);
    Platform::Image picture;
    if (!file.isOpen() || !Platform::readImage(file, picture)) return nullptr;
    auto* loaded = new UDIBitmap;
    // A picture that decodes but cannot be taken over is released here, so the caller sees the
    // same null as for a missing file.
    if (!loaded->setFromPlatformImage(picture))
    {
        loaded->release();
        return nullptr;
    }
    return loaded;
}

// An unknown code gives an empty name.
std::string iconNameOfType(uint32 type)
{
    switch (type)
    {
    case UIconBitmap::kFolder:
        return "folder";
    case UIconBitmap::kOpenFolder:
        return "folder-open";
    case UIconBitmap::kHardDisk:
        return "drive-harddisk";
    case UIconBitmap::kFloppy:
        return "drive-removable-media";
    case UIconBitmap::kCompactDisc:
        return "drive-optical";
    case UIconBitmap::kNetwork:
        return "network-server";
    default:
        return std::string();
    }
}

std::string iconNameOfPath(const FPath& file)
{
    // Folders are settled before the name is looked at, so a folder called "notes.txt" still gets
    // the folder icon.
    if (file.isFolder()) return "folder";
    Veltraxon::String name(file.getName());
    name.toMultiByte(65001);
    return Platform::MimeTypes::genericIcon(Platform::MimeTypes::typeOfName(name.text8()));
}

} // namespace

// Takes over the caller's reference without adding one; null is allowed. The picture's size is
// used only if no size was given: a 32 x 32 picture makes an unsized icon 32 x 32, while one
// requested at 16 x 16 stays 16 x 16.
void UIconBitmap::adopt(UBitmap* picture)
{
    icon = picture;
    if (icon && size.x == 0 && size.y == 0) UBitmap::size = UPoint(icon->getWidth(), icon->getHeight());
}

UIconBitmap::UIconBitmap(const FPath& file)
{
    ++iconLookups;
    adopt(loadIconNamed(iconNameOfPath(file)));
}

UIconBitmap::UIconBitmap(uint32 type)
{
    ++iconLookups;
    adopt(loadIconNamed(iconNameOfType(type)));
}

UIconBitmap::UIconBitmap(const UPoint& iconSize, const FPath& file) : UBitmap(iconSize)
{
    ++iconLookups;
    adopt(loadIconNamed(iconNameOfPath(file)));
}

UIconBitmap::UIconBitmap(const UPoint& iconSize, uint32 type) : UBitmap(iconSize)
{
    ++iconLookups;
    adopt(loadIconNamed(iconNameOfType(type)));
}

UIconBitmap* UIconBitmap::forFileType(const FFileType& type)
{
    ++iconLookups;
    Veltraxon::String mime(type.getMimeType());
    mime.toMultiByte(65001);
    std::string mimeType = mime.text8();
    if (mimeType.empty())
    {
        Veltraxon::String extension(type.getDosType());
        extension.toMultiByte(65001);
        if (std::strlen(extension.text8()) == 0) return nullptr;
        // The type lookup works on file names, so a dummy one is built around the extension: "pdf"
        // is looked up as "x.pdf".
        mimeType = Platform::MimeTypes::typeOfName(std::string("x.") + extension.text8());
    }
    UBitmap* picture = loadIconNamed(Platform::MimeTypes::genericIcon(mimeType));
    if (!picture) return nullptr;
    auto* bitmap = new UIconBitmap(UPoint(picture->getWidth(), picture->getHeight()));
    // The reference from loadIconNamed() moves straight into the new object, whose destructor
    // releases it. adopt() is not needed because the size was already passed to the constructor.
    bitmap->icon = picture;
    return bitmap;
}

int32 UIconBitmap::countLookups()
{
    return iconLookups;
}

// Both objects share one icon picture, each with its own reference.
UIconBitmap::UIconBitmap(const UIconBitmap& other) : UBitmap(other), icon(other.icon)
{
    if (icon) icon->retain();
}

UIconBitmap::~UIconBitmap()
{
    if (icon) icon->release();
}

bool UIconBitmap::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    // A plain bitmap with a usable size allocates zeroed, transparent pixels here and so leaves no
    // visible mark.
    if (!icon) return UBitmap::draw(device, src, dst, mode);
    if (mode == kDisabled || mode == kDisabledTint)
        return drawDisabled(device, src, dst, mode == kDisabledTint);
    URect target = src;
    if (src.getWidth() > dst.getWidth() || src.getHeight() > dst.getHeight())
    {
        // Shrunk by the tighter of the two directions, from the top left.
        float scale = std::min(float(dst.getWidth()) / float(src.getWidth()),
                               float(dst.getHeight()) / float(src.getHeight()));
        target = URect(dst.left, dst.top, dst.left + int32(dst.getWidth() * scale),
                       dst.top + int32(dst.getHeight() * scale));
    }
    target.center(dst);
    URect whole;
    // `src` has only supplied a size up to this point; its position does not select a part, and
    // the whole icon picture is drawn into the target.
    return icon->draw(device, icon->getRect(whole), target, mode);
}

// ---------------------------------------------------------------------------
// UDelegatedBitmap

UDelegatedBitmap::UDelegatedBitmap(UBitmap* bitmap) : delegate(bitmap)
{
    if (delegate) delegate->retain();
}

UDelegatedBitmap::UDelegatedBitmap(const UDelegatedBitmap& other) : UBitmap(other), delegate(other.delegate)
{
    if (delegate) delegate->retain();
}

UDelegatedBitmap::~UDelegatedBitmap()
{
    if (delegate) delegate->release();
}

void UDelegatedBitmap::setDelegate(UBitmap* bitmap)
{
    // Retaining first matters if the same bitmap is set again: releasing first could destroy it
    // when this object holds the last reference. Null simply detaches the delegate.
    if (bitmap) bitmap->retain();
    if (delegate) delegate->release();
    delegate = bitmap;
}

void* UDelegatedBitmap::getBits()
{
    return delegate ? delegate->getBits() : nullptr;
}

URect& UDelegatedBitmap::getRect(URect& out)
{
    if (delegate) return delegate->getRect(out);
    out = URect(0, 0, 0, 0);
    return out;
}

int32 UDelegatedBitmap::getWidth()
{
    return delegate ? delegate->getWidth() : 0;
}

int32 UDelegatedBitmap::getHeight()
{
    return delegate ? delegate->getHeight() : 0;
}

int32 UDelegatedBitmap::getDepth()
{
    return delegate ? delegate->getDepth() : 0;
}

void UDelegatedBitmap::setKeyColor(const UColor& color)
{
    // Changes the delegate itself, so the new key also shows wherever that bitmap is drawn
    // directly.
    if (delegate) delegate->setKeyColor(color);
}

void UDelegatedBitmap::removeKeyColor()
{
    if (delegate) delegate->removeKeyColor();
}

bool UDelegatedBitmap::hasKeyColor()
{
    return delegate && delegate->hasKeyColor();
}

UColor* UDelegatedBitmap::getKeyColor()
{
    return delegate ? delegate->getKeyColor() : nullptr;
}

bool UDelegatedBitmap::drawBitmapInto(UBitmap* source, const URect& src, const URect& dst, int16 mode)
{
    return delegate && delegate->drawBitmapInto(source, src, dst, mode);
}

bool UDelegatedBitmap::markCopied(UBitmap* source, const URect& src, const URect& dst, int16 mode)
{
    return delegate && delegate->markCopied(source, src, dst, mode);
}

UBitmap* UDelegatedBitmap::copyRect(const URect& r)
{
    return delegate ? delegate->copyRect(r) : nullptr;
}

bool UDelegatedBitmap::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    return delegate && delegate->draw(device, src, dst, mode);
}

uint8* UDelegatedBitmap::getPixelMemory(int32& rowBytes)
{
    rowBytes = 0;
    return delegate ? delegate->getPixelMemory(rowBytes) : nullptr;
}

// ---------------------------------------------------------------------------
// UBitmapCollection

UBitmapCollection::UBitmapCollection(UBitmap* first)
{
    // A null first bitmap leaves an empty collection with nothing current.
    if (first)
    {
        add(first);
        current = first;
    }
}

UBitmapCollection::UBitmapCollection(const int32* resourceNumbers, int32 resourceFile)
{
    // The list {128, 129, 0} creates two bitmaps and a null list none, so 0 cannot be used as a
    // resource number here. The pictures themselves are not read yet; each loads at its first
    // getBits().
    for (const int32* number = resourceNumbers; number && *number; ++number)
        adopt(new UBitmapResource(*number, resourceFile));
    current = bitmaps.empty() ? nullptr : bitmaps.front();
}

UBitmapCollection::UBitmapCollection(int32 firstNumber, int32 number, int32 resourceFile)
{
    // firstNumber 200 with number 3 creates 200, 201 and 202; a count of zero or less leaves the
    // collection empty.
    for (int32 i = 0; i < number; ++i)
        adopt(new UBitmapResource(firstNumber + i, resourceFile));
    current = bitmaps.empty() ? nullptr : bitmaps.front();
}

// The copy shares the bitmaps and does not duplicate them, so it needs a reference of its own to
// each entry. `current` carries no extra reference and relies on the one held by the list.
UBitmapCollection::UBitmapCollection(const UBitmapCollection& other)
    : CmObject(other), bitmaps(other.bitmaps), current(other.current)
{
    for (UBitmap* bitmap : bitmaps)
        bitmap->retain();
}

UBitmapCollection::~UBitmapCollection()
{
    for (UBitmap* bitmap : bitmaps)
        bitmap->release();
}

void UBitmapCollection::adopt(UBitmap* bitmap)
{
    bitmaps.push_back(bitmap);
}

// The new entry does not become current, even in an empty collection; select() has to be called
// for that. Adding the same bitmap twice stores two entries with two references, matching the two
// releases in the destructor.
bool UBitmapCollection::add(UBitmap* bitmap)
{
    if (!bitmap) return false;
    bitmap->retain();
    adopt(bitmap);
    return true;
}

bool UBitmapCollection::addResource(int32 number, int32 resourceFile)
{
    // The reference from `new` passes to the list, so no retain is made here.
    adopt(new UBitmapResource(number, resourceFile));
    return true;
}

bool UBitmapCollection::select(int32 index)
{
    current = at(index);
    return true;
}

int32 UBitmapCollection::count()
{
    return int32(bitmaps.size());
}

UBitmap* UBitmapCollection::getCurrent()
{
    return current;
}

UBitmap* UBitmapCollection::at(int32 index)
{
    // The range test makes a negative or too large index answer null, a result select() stores as
    // it is.
    return index >= 0 && index < count() ? bitmaps[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------------------
// USkinBitmapCollection

USkinBitmapCollection::USkinBitmapCollection(const char* skinName) : name(skinName)
{
    // The name is read again at every later reload, so the string passed in must outlive this
    // object and its copies.
    reload();
}

USkinBitmapCollection::USkinBitmapCollection(const USkinBitmapCollection& other)
    : UBitmapCollection(other), ISkinDependent(other), loaded(other.loaded), name(other.name)
{
    if (loaded) loaded->retain();
}

USkinBitmapCollection::~USkinBitmapCollection()
{
    if (loaded) loaded->release();
}

void USkinBitmapCollection::reload()
{
    if (loaded) loaded->release();
    // The collection found is only borrowed until the retain below. If the new skin lacks the
    // name, `loaded` becomes null and the methods here answer false, 0 or null.
    loaded = UGuiDescription::getCollection(name);
    if (loaded) loaded->retain();
}

bool USkinBitmapCollection::add(UBitmap* bitmap)
{
    return loaded && loaded->add(bitmap);
}

bool USkinBitmapCollection::addResource(int32 number, int32 resourceFile)
{
    return loaded && loaded->addResource(number, resourceFile);
}

bool USkinBitmapCollection::select(int32 index)
{
    // The selection is kept in the skin's collection, so it is shared by everyone using that
    // collection. It answers false if none is loaded.
    return loaded && loaded->select(index);
}

int32 USkinBitmapCollection::count()
{
    return loaded ? loaded->count() : 0;
}

UBitmap* USkinBitmapCollection::getCurrent()
{
    return loaded ? loaded->getCurrent() : nullptr;
}

UBitmap* USkinBitmapCollection::at(int32 index)
{
    return loaded ? loaded->at(index) : nullptr;
}
