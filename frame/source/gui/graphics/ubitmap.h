#pragma once
// Pictures. A UBitmap owns 32-bit pixel memory (four bytes a pixel, A, R, G,
// B, rows packed from the top) and draws any rectangle of itself into any
// rectangle of a device, stretched, with a global alpha, a key colour drawn
// transparent and a greyed "disabled" look. The platform image a device
// paints is made from the pixels on demand and kept until they change
// (`dirty`), so drawing the same picture again costs no conversion. The image
// reads the colour bytes as straight alpha; drawing into a bitmap (through
// an offscreen over it) writes them premultiplied; for opaque pixels the two
// agree.
//
// Subclasses take their pixels elsewhere: a numbered picture of the bundle,
// the skin's bitmap of a name, an icon, another bitmap (the delegate), or a
// pixel buffer of their own (UDIBitmap). Every change of the pixels or of the
// key colour tells the bitmap's dependents with change message 1.
//
// Drawing modes: 3 treats white as the key when the bitmap has none; 5 and 8
// draw disabled (8 with the scheme's tint colour as the key when the bitmap
// has none); every other mode draws plainly.

#include "gui/description/uguidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"
#include "storage/resources/uresource.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform
{
class Image;
class Surface;
} // namespace Platform

class FPath;
class UDrawDevice;

class UBitmap : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmap, CmObject)

    static constexpr int16 kKeyWhite = 3;
    static constexpr int16 kDisabled = 5;
    static constexpr int16 kPlain = 4;
    static constexpr int16 kPrepared = 6;
    static constexpr int16 kDisabledTint = 8;

    UBitmap();
    explicit UBitmap(const UPoint& size);
    // Adopts pixel memory made with malloc; the size stays 0 x 0.
    explicit UBitmap(void* bits);
    // A copy with pixels of its own, drawn from `other` whatever its kind.
    UBitmap(const UBitmap& other);
    UBitmap& operator=(const UBitmap&) = delete;
    ~UBitmap() override;

    // Operations in slot order.
    virtual bool isValid() { return true; }
    // The content handle: the pixel memory (allocated first when there is
    // none); subclasses answer their own. Null without content.
    virtual void* getBits();
    // (0, 0, width, height); empty when there is no content.
    virtual URect& getRect(URect& out);
    virtual int32 getWidth();
    virtual int32 getHeight();
    virtual int32 getDepth();
    virtual void setKeyColor(const UColor& color);
    virtual void markDirty();
    virtual void removeKeyColor();
    virtual bool hasKeyColor() { return keyColor != nullptr; }
    virtual UColor* getKeyColor() { return keyColor; }
    virtual bool allocBits();
    // Draws `src` of `source` into `dst` of this bitmap's pixels.
    virtual bool drawBitmapInto(UBitmap* source, const URect& src, const URect& dst, int16 mode);
    // Copies nothing: the pixels were changed in place by the caller.
    virtual bool markCopied(UBitmap* source, const URect& src, const URect& dst, int16 mode);
    virtual void fill(const UColor& color);
    // A new bitmap (one reference, the caller's) with a copy of `r`; null
    // for an empty rectangle or a bitmap without pixels.
    virtual UBitmap* copyRect(const URect& r);
    virtual bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode);
    virtual bool pixelsChanged(const UPoint& where);
    // The cached platform image, made again when dirty; the caller shares it.
    // Null without pixels.
    virtual std::shared_ptr<Platform::Surface> createPlatformImage();

    // The pixel memory an offscreen over this bitmap draws into, with its
    // row bytes; null without pixels.
    virtual uint8* getPixelMemory(int32& rowBytes);
    // A straight A, R, G, B copy of the pixels for the image writer; null
    // without pixels.
    virtual std::unique_ptr<Platform::Image> createImage();
    // Takes the pixels of a decoded picture over (`image` is left empty);
    // false, the bitmap unchanged, for an empty image.
    virtual bool setFromImage(Platform::Image& image);
    // Whether the picture's pixels are in memory, wherever the kind keeps
    // them; asking loads and allocates nothing.
    virtual bool hasPixels() const { return bits != nullptr; }

    // Draws `src` of the bitmap into `dst` of a physical device at `alpha`;
    // nothing (but true) at alpha 0 or without a context.
    bool drawImage(UDrawDevice& device, const URect& src, const URect& dst, uint8 alpha, int16 mode);
    // The greyed drawing; false when no copy could be made.
    bool drawDisabled(UDrawDevice& device, const URect& src, const URect& dst, bool schemeColour);
    bool isDirty() const { return dirty; }

    // The shared skin bitmap of a name, kept until exit; null for a null or
    // empty name. No reference is added.
    static UBitmap* getBitmap(const char* name);

    // Covering an area with a bitmap (ubitmaptiling.cpp). Tiles are drawn at
    // the bitmap's size, the last one cut at the area's edge; pieces wholly
    // outside `clip` are skipped before any drawing call. A null bitmap draws
    // nothing.
    static void tileHorizontally(UDrawDevice& port, UBitmap* bitmap, const URect& area, const URect& clip);
    static void tileVertically(UDrawDevice& port, UBitmap* bitmap, const URect& area, const URect& clip);
    static void tileBoth(UDrawDevice& port, UBitmap* bitmap, const URect& area, const URect& clip);
    // Centred in the area; shrunk (with `alwaysScale` also enlarged) to fit,
    // keeping the aspect ratio.
    static void drawFitted(UDrawDevice& port, UBitmap* bitmap, const URect& area, bool alwaysScale);
    // A framed picture: the margins' corners at their size, the edges and
    // the centre repeated (the border without the centre; the bar is one
    // band of the bitmap's height with two caps).
    static void drawTiledFrame(UDrawDevice& port, const URect& area, const URect& clip, UBitmap* bitmap,
                               const URect& margins);
    static void drawTiledBorder(UDrawDevice& port, const URect& area, const URect& clip, UBitmap* bitmap,
                                const URect& margins);
    static void drawThreePartBar(UDrawDevice& port, const URect& area, const URect& clip, UBitmap* bitmap,
                                 const URect& margins);
    const std::string& getName() const { return name; }

protected:
    // Frees the image, the pixels and the key colour; then dirty and
    // changed(1).
    void freeBits();
    void setDirty() { dirty = true; }
    // The key colour's 8-bit red, green and blue.
    static void keyBytes(const UColor& color, uint8 rgb[3]);
    void releaseImage();

    UPoint size;
    UColor* keyColor = nullptr;
    uint8* bits = nullptr;
    std::shared_ptr<Platform::Surface> image;
    bool dirty = true;
    std::string name;
};

// A bitmap whose pixel memory is given to it; it never allocates any.
class UBitmapFile : public UBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapFile, UBitmap)

    UBitmapFile() = default;
    UBitmapFile(const UBitmapFile&) = default;
    void* getBits() override { return bits; }
};

// A numbered picture of the application bundle: "bmp%05d" with the
// extensions bmp, png, jpg and pict, in that order, loaded once at the first
// need; a failed load is not tried again.
class UBitmapResource : public UBitmap, public UResource
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapResource, UBitmap)

    UBitmapResource(int32 resourceNumber, int32 resourceFile);
    UBitmapResource(const UBitmapResource& other);
    ~UBitmapResource() override;

    void* getBits() override;
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    bool wasLoadTried() const { return loadTried; }

private:
    bool loadTried = false;
};

// The bitmap of a name in the current skin, fetched again at every skin
// change. Without one it is empty: 0 x 0, invalid, drawing nothing.
class USkinBitmap : public UBitmap, public ISkinDependent
{
    CM_DECLARE_CLASS_NO_RECORD(USkinBitmap, UBitmap)

    explicit USkinBitmap(const char* name);
    USkinBitmap(const USkinBitmap& other);
    ~USkinBitmap() override;

    bool isValid() override { return loaded != nullptr; }
    void* getBits() override;
    URect& getRect(URect& out) override;
    int32 getWidth() override;
    int32 getHeight() override;
    int32 getDepth() override;
    void setKeyColor(const UColor& color) override;
    void removeKeyColor() override;
    bool hasKeyColor() override;
    UColor* getKeyColor() override;
    bool allocBits() override;
    bool drawBitmapInto(UBitmap* source, const URect& src, const URect& dst, int16 mode) override;
    bool markCopied(UBitmap* source, const URect& src, const URect& dst, int16 mode) override;
    UBitmap* copyRect(const URect& r) override;
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    bool pixelsChanged(const UPoint& where) override;
    uint8* getPixelMemory(int32& rowBytes) override;
    bool hasPixels() const override { return loaded && loaded->hasPixels(); }

    virtual UBitmap* getLoaded() { return loaded; }
    virtual void reload();

    void skinChanged() override { reload(); }

private:
    UBitmap* loaded = nullptr;
};

// A picture of the bundled icon set: a file's icon by its MIME type (from
// the desktop's MIME database), a folder's, or that of a four-character type
// ('fldr', 'ofld', and the volumes 'hdsk', 'flpy', 'cddr', 'netw'). Without
// an icon it draws as a plain bitmap of its size (nothing shows).
class FFileType;

class UIconBitmap : public UBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UIconBitmap, UBitmap)

    static constexpr uint32 kFolder = 0x666C6472;      // 'fldr'
    static constexpr uint32 kOpenFolder = 0x6F666C64;  // 'ofld'
    static constexpr uint32 kHardDisk = 0x6864736B;    // 'hdsk'
    static constexpr uint32 kFloppy = 0x666C7079;      // 'flpy'
    static constexpr uint32 kCompactDisc = 0x63646472; // 'cddr'
    static constexpr uint32 kNetwork = 0x6E657477;     // 'netw'

    // The icon of a file type (its MIME type, else its extension); null when
    // the set has none. One reference for the caller.
    static UIconBitmap* forFileType(const FFileType& type);
    // Every icon lookup made so far.
    static int32 countLookups();

    // The icon of a file, or of a four-character type code.
    explicit UIconBitmap(const FPath& file);
    explicit UIconBitmap(uint32 type);
    UIconBitmap(const UPoint& size, const FPath& file);
    UIconBitmap(const UPoint& size, uint32 type);
    UIconBitmap(const UIconBitmap& other);
    ~UIconBitmap() override;

    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    bool hasIcon() const { return icon != nullptr; }
    bool isValid() override { return icon != nullptr; }
    bool hasPixels() const override { return icon ? icon->hasPixels() : UBitmap::hasPixels(); }

private:
    explicit UIconBitmap(const UPoint& size) : UBitmap(size) {}
    void adopt(UBitmap* picture);
    UBitmap* icon = nullptr; // the icon's picture, one reference
};

// A bitmap that hands its picture on to another one.
class UDelegatedBitmap : public UBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UDelegatedBitmap, UBitmap)

    explicit UDelegatedBitmap(UBitmap* delegate = nullptr);
    UDelegatedBitmap(const UDelegatedBitmap& other);
    ~UDelegatedBitmap() override;

    void setDelegate(UBitmap* bitmap);
    UBitmap* getDelegate() const { return delegate; }

    void* getBits() override;
    URect& getRect(URect& out) override;
    int32 getWidth() override;
    int32 getHeight() override;
    int32 getDepth() override;
    void setKeyColor(const UColor& color) override;
    void removeKeyColor() override;
    bool hasKeyColor() override;
    UColor* getKeyColor() override;
    bool allocBits() override { return true; }
    bool drawBitmapInto(UBitmap* source, const URect& src, const URect& dst, int16 mode) override;
    bool markCopied(UBitmap* source, const URect& src, const URect& dst, int16 mode) override;
    UBitmap* copyRect(const URect& r) override;
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    bool pixelsChanged(const UPoint&) override { return false; }
    uint8* getPixelMemory(int32& rowBytes) override;
    bool hasPixels() const override { return delegate && delegate->hasPixels(); }

protected:
    UBitmap* delegate = nullptr;
};

// Several bitmaps with one current; it holds a reference to each.
class UBitmapCollection : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapCollection, CmObject)

    UBitmapCollection() = default;
    // Takes a reference to `first`, which becomes current.
    explicit UBitmapCollection(UBitmap* first);
    // Resource bitmaps of a zero-terminated list of numbers.
    UBitmapCollection(const int32* resourceNumbers, int32 resourceFile);
    // `count` resource bitmaps from `firstNumber` on.
    UBitmapCollection(int32 firstNumber, int32 count, int32 resourceFile);
    UBitmapCollection(const UBitmapCollection& other);
    UBitmapCollection& operator=(const UBitmapCollection&) = delete;
    ~UBitmapCollection() override;

    // Operations in slot order.
    virtual bool isValid() { return true; }
    // Takes a reference.
    virtual bool add(UBitmap* bitmap);
    virtual bool addResource(int32 number, int32 resourceFile);
    // An index outside the list leaves none current; always true.
    virtual bool select(int32 index);
    virtual int32 count();
    virtual UBitmap* getCurrent();
    virtual UBitmap* at(int32 index);

private:
    void adopt(UBitmap* bitmap); // takes the caller's reference over
    std::vector<UBitmap*> bitmaps;
    UBitmap* current = nullptr;
};

// The collection of a name in the current skin, fetched again at every skin
// change. The name is not copied.
class USkinBitmapCollection : public UBitmapCollection, public ISkinDependent
{
    CM_DECLARE_CLASS_NO_RECORD(USkinBitmapCollection, UBitmapCollection)

    explicit USkinBitmapCollection(const char* name);
    USkinBitmapCollection(const USkinBitmapCollection& other);
    ~USkinBitmapCollection() override;

    bool isValid() override { return loaded != nullptr; }
    bool add(UBitmap* bitmap) override;
    bool addResource(int32 number, int32 resourceFile) override;
    bool select(int32 index) override;
    int32 count() override;
    UBitmap* getCurrent() override;
    UBitmap* at(int32 index) override;

    virtual void reload();
    void skinChanged() override { reload(); }

private:
    UBitmapCollection* loaded = nullptr;
    const char* name;
};
