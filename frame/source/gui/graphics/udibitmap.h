#pragma once
// A bitmap whose pixels the program owns and addresses byte by byte: one
// buffer of four-byte pixels, A, R, G, B with the colour premultiplied by
// alpha, rows a multiple of 64 bytes apart so that each starts aligned. The
// platform image the devices paint is converted from the buffer when needed
// and kept until the buffer changes. Besides the bitmap operations it offers
// the pixel work the toolkit needs: alpha, tinting, quarter and free
// rotation, aspect-keeping bilinear scaling and the box of the opaque pixels.
//
// Opacity -1 draws the way every bitmap draws; 0 to 255 is an alpha for the
// whole picture.

#include "gui/graphics/ubitmap.h"

class FFileType;
class FNPath;
class FPath;
class FStream;
class UView;

class UDIBitmap : public UBitmap
{
    CM_DECLARE_CLASS(UDIBitmap, UBitmap)

    UDIBitmap();
    // A cleared buffer of that size; `depth` below 32 marks the picture
    // opaque. A failed allocation leaves no pixels.
    UDIBitmap(const UPoint& size, int depth);
    UDIBitmap(const UDIBitmap& other);
    ~UDIBitmap() override;

    // Pictures through the graphic file handlers (udibitmapfiles.cpp). Each
    // reading constructor leaves the bitmap empty (1 x 1, no pixels) when no
    // handler serves the type or the picture does not read: callers test for
    // pixels. The path's file type picks the handler; a stream's type is
    // detected from its first bytes (the position is kept), else the
    // catch-all type's handler recognises the content. The path is retained
    // as the bitmap's source.
    UDIBitmap(FPath* path, int depth);
    UDIBitmap(FStream* stream, int depth);
    // A data resource of the application's bundle, read like a stream.
    UDIBitmap(int32 resourceId, int32 resourceFile, int depth);
    // Writes through the handler of the stream's file type, else BMP. With
    // `showOptions` the handler's options are asked first (a cancel answers
    // false without writing) and a failure shows the handler's error text.
    static bool save(UBitmap* bitmap, FStream* stream, bool showOptions, int32 userArg);
    // Writes to a temporary file beside `path` and renames it into place, so
    // a failed save never leaves half a picture.
    static bool saveToFile(UBitmap* bitmap, FPath* path, bool showOptions, int32 userArg);
    // The file dialogs with the readable or writable types; null when
    // cancelled. One reference for the caller. The save dialog remembers the
    // type of the last chosen path for the next one.
    // With `withPreview` the open dialog shows the picture the user selects.
    static FNPath* chooseOpenFile(const char16* title, bool withPreview = false);
    static FNPath* chooseSaveFile(const char16* title, CmObject* initial, CmObject* accessory);
    static int32 getSaveTypeIndex();
    static void setSaveTypeIndex(int32 index);

    // What saving and choosing pictures ask of the user. The dialogs and the
    // views that answer live floors above and install these when the library
    // loads: the options dialog (true to go on) and the alert of a failed
    // save (gui/dialogs), the open dialog's picture preview, one reference
    // for the caller (gui/views). Without them the options are taken as they
    // are, a failure is not shown and the open dialog has no preview.
    struct UserQuestions
    {
        bool (*askOptions)(UView* settings) = nullptr;
        void (*showError)(const char16* text) = nullptr;
    };
    static UserQuestions setUserQuestions(const UserQuestions& questions);
    // The preview is a view, handed on as the selector's accessory.
    using PreviewMaker = CmObject* (*)(const URect& frame);
    static PreviewMaker setPreviewMaker(PreviewMaker maker);

    // UBitmap. getBits answers the platform image (Platform::Surface*).
    void* getBits() override;
    URect& getRect(URect& out) override;
    int32 getWidth() override { return size.x; }
    int32 getHeight() override { return size.y; }
    int32 getDepth() override { return depth; }
    void setKeyColor(const UColor& color) override;
    void removeKeyColor() override;
    bool hasKeyColor() override { return keyColor != nullptr || opaque == false; }
    bool allocBits() override;
    bool drawBitmapInto(UBitmap* source, const URect& src, const URect& dst, int16 mode) override;
    bool markCopied(UBitmap* source, const URect& src, const URect& dst, int16 mode) override
    {
        return UBitmap::markCopied(source, src, dst, mode);
    }
    void fill(const UColor& color) override;
    UBitmap* copyRect(const URect& r) override;
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    std::shared_ptr<Platform::Surface> createPlatformImage() override;
    uint8* getPixelMemory(int32& rowBytes) override;
    std::unique_ptr<Platform::Image> createImage() override;
    bool setFromImage(Platform::Image& image) override;
    bool hasPixels() const override { return pixels != nullptr; }

    // Its own operation: the buffer made from a decoded picture (straight
    // A, R, G, B), premultiplied. False without a buffer.
    virtual bool setFromPlatformImage(const Platform::Image& image);
    // A straight copy of the buffer; null without pixels.
    std::unique_ptr<Platform::Image> createStraightImage() const;

    int32 getRowBytes() const;
    bool setDepth(int newDepth);
    int16 getOpacity() const { return opacity; }
    void setOpacity(int16 value) { opacity = value; }
    uint8* getPixels() const { return pixels; }
    uint8* getPixel(int32 x, int32 y) const
    {
        return pixels + size_t(y) * size_t(getRowBytes()) + size_t(x) * 4;
    }
    CmObject* getSource() const { return source; }
    // Takes a reference.
    void setSource(CmObject* object);

    void setAlpha(uint8 alpha);
    void premultiply();
    void unpremultiply();
    void colorize(const UColor& tint, int percent);
    void rotateLeftFrom(UDIBitmap* src);
    void rotateHalfFrom(UDIBitmap* src);
    void rotateRightFrom(UDIBitmap* src);
    void rotateFrom(UDIBitmap* src, float angle);
    void scaleFrom(UDIBitmap* src, bool smooth, URect* from);
    void getOpaqueBounds(URect& r, float threshold);

    // Marks the buffer changed: the image is made again, dependents hear 1.
    void pixelsModified();

private:
    void freePixels();
    static void scaleRect(UDIBitmap* dst, UDIBitmap* src, URect* from);

    int16 opacity = -1;
    uint8* pixels = nullptr;
    CmObject* source = nullptr;
    int32 depth = 32;
    bool opaque = false;
};

// Turns a dropped or chosen path into a picture: accepted when a graphic file
// handler serves the path's type.
#include "base/convert/uobjectfilter.h"

class PPathToUDIBitmapFilter : public UObjectFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PPathToUDIBitmapFilter, UObjectFilter)

    PPathToUDIBitmapFilter();
    PPathToUDIBitmapFilter(const PPathToUDIBitmapFilter& other) = default;

    // "jpg" in any case is taken as the registered "jpeg" type; "psd" (as
    // written) is refused.
    bool canConvert(CmObject* object) override;
    // A new picture (with or without pixels) for the caller.
    CmObject* convert(CmObject* object) override;
};
