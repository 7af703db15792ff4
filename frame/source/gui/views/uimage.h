#pragma once
// Images: views that show a picture. An image keeps a list of bitmaps, one of
// them current; the kinds differ in how the current picture fills the view:
// at its own size from the top-left corner (UImage), stretched or fitted
// (UScaledImage), repeated (URepeatedImage), as a framed picture with or
// without its tiled centre (UTiledMarginImage, UTiledBorderImage), animated
// from a film strip (UAnimatedImage), or replaced by a picture file the user
// drops on it (UCustomImage). Skins make them through `create` from their
// "background-style" words. A bound value's integer picks the picture shown.
//
// The image holds one reference on every bitmap of its list, on its value
// and on what its kind keeps (animation, run value, scaler, custom path).

#include "gui/graphics/ubitmap.h"
#include "gui/views/uview.h"

#include <vector>

class FNPath;
class UAnimation;
class UDataPackage;
class UScaledBitmap;
class UValue;

class UImage : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UImage, UView)

    // Style bits; the words are a skin's "background-style" words.
    static constexpr int32 kScale = 0x1;
    static constexpr int32 kHorizontalRepeat = 0x2;
    static constexpr int32 kVerticalRepeat = 0x4;
    static constexpr int32 kAnimate = 0x8;
    static constexpr int32 kCustom = 0x10;
    static constexpr int32 kTiledMargin = 0x20;
    static constexpr int32 kTiledBorder = 0x40;
    static constexpr int32 kKeepAspect = 0x100;
    // A "background-style" word's bit; 0 for an unknown word.
    static int32 styleBitOf(const char* word);

    // A frame less than 1 wide (high) takes the bitmap's width (height).
    UImage(const URect& frame, UBitmap* bitmap);
    UImage();
    // `count` numbered pictures of the bundle from `firstResource` on, the
    // first current; the frame is kept as given.
    UImage(const URect& frame, int32 firstResource, int16 count, int32 resourceFile);
    UImage(const UImage& other);
    ~UImage() override;
    CmObject* clone() const override { return new UImage(*this); }

    // The kind the low byte of `style` selects (exact values only; anything
    // else is a plain image); null for a custom image without a bitmap.
    static UImage* create(const URect& frame, UBitmap* bitmap, int32 style, const URect& margins);

    bool drawBackground(const Veltraxon::Rect& area) override;
    void update(CmObject* sender, int32 message) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point&) override { return listener != nullptr; }
    // Takes a reference and listens to the value.
    virtual void setValue(UValue* value);

    bool addBitmap(UBitmap* bitmap);
    bool addResourceBitmap(int32 resource, int32 resourceFile);
    // Replaces the current picture; null shows nothing.
    bool setBitmap(UBitmap* bitmap);
    bool selectPicture(int16 index);
    UBitmap* getCurrent() const { return current; }
    int32 countPictures() const { return int32(pictures.size()); }
    // Not held.
    void setListener(CmObject* object) { listener = object; }
    CmObject* getListener() const { return listener; }
    int16 getDrawMode() const { return drawMode; }
    void setDrawMode(int16 mode) { drawMode = mode; }

protected:
    // The plain drawing: the picture at its own size from the top-left
    // corner, cut at the view's edges.
    bool drawPlain(const Veltraxon::Rect& area);
    bool tellListener(const char* name, const Veltraxon::Point& where);

    UBitmap* current = nullptr;
    std::vector<UBitmap*> pictures;
    CmObject* listener = nullptr;
    UValue* value = nullptr;
    int16 drawMode = UBitmap::kPlain;
};

class UScaledImage : public UImage
{
    CM_DECLARE_CLASS_IDENTITY(UScaledImage, UImage)

    UScaledImage(const URect& frame, UBitmap* bitmap, int32 flags) : UImage(frame, bitmap), flags(flags) {}
    UScaledImage(const UScaledImage& other) = default;
    CmObject* clone() const override { return new UScaledImage(*this); }

    bool drawBackground(const Veltraxon::Rect& area) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    int32 getFlags() const { return flags; }

private:
    int32 flags;
};

class URepeatedImage : public UImage
{
    CM_DECLARE_CLASS_IDENTITY(URepeatedImage, UImage)

    URepeatedImage(const URect& frame, UBitmap* bitmap, int32 flags) : UImage(frame, bitmap), flags(flags) {}
    URepeatedImage(const URepeatedImage& other) = default;
    CmObject* clone() const override { return new URepeatedImage(*this); }

    bool drawBackground(const Veltraxon::Rect& area) override;
    int32 getFlags() const { return flags; }

private:
    int32 flags;
};

class UTiledMarginImage : public UImage
{
    CM_DECLARE_CLASS_IDENTITY(UTiledMarginImage, UImage)

    // Margins whose four values add up to 0 become 18 a side.
    UTiledMarginImage(const URect& frame, UBitmap* bitmap, int32 style, const URect& margins);
    UTiledMarginImage(const UTiledMarginImage& other) = default;
    CmObject* clone() const override { return new UTiledMarginImage(*this); }

    bool drawBackground(const Veltraxon::Rect& area) override;
    URect& updateSizeRect(URect& out) override;
    const URect& getMargins() const { return margins; }

protected:
    URect margins;
    int32 style;
};

class UTiledBorderImage : public UTiledMarginImage
{
    CM_DECLARE_CLASS_IDENTITY(UTiledBorderImage, UTiledMarginImage)

    UTiledBorderImage(const URect& frame, UBitmap* bitmap, int32 style, const URect& margins)
        : UTiledMarginImage(frame, bitmap, style, margins)
    {
    }
    UTiledBorderImage(const UTiledBorderImage& other) = default;
    CmObject* clone() const override { return new UTiledBorderImage(*this); }

    bool drawBackground(const Veltraxon::Rect& area) override;
};

class UAnimatedImage : public UImage
{
    CM_DECLARE_CLASS_IDENTITY(UAnimatedImage, UImage)

    static constexpr int32 kStartWhenShown = 1;

    // A film strip gets a film-strip animation whose repeat field is the low
    // 4 bits of `repeat`; any other bitmap none. Takes a reference to the
    // run value.
    UAnimatedImage(const URect& frame, UBitmap* bitmap, int32 flags, UValue* runValue, int32 repeat);
    UAnimatedImage(const UAnimatedImage& other);
    ~UAnimatedImage() override;
    CmObject* clone() const override { return new UAnimatedImage(*this); }

    bool drawBackground(const Veltraxon::Rect& area) override;
    void update(CmObject* sender, int32 message) override;
    bool notify(FMessage& message) override;
    bool show() override;
    bool hide() override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    UAnimation* getAnimation() const { return animation; }
    void setAnimation(UAnimation* running);
    void setRunValue(UValue* run);
    void setStartWhenShown(bool state)
    {
        flags = state ? (flags | kStartWhenShown) : (flags & ~kStartWhenShown);
    }
    void stopAnimation();

private:
    UAnimation* animation = nullptr;
    int32 flags;
    UValue* runValue = nullptr;
    bool listening = false;
};

// A copy of a bitmap at a requested size, made once per size change.
class UScaledBitmap : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UScaledBitmap, CmObject)

    UScaledBitmap(UBitmap* source, const UPoint& size);
    UScaledBitmap(const UScaledBitmap& other);
    ~UScaledBitmap() override;
    CmObject* clone() const override { return new UScaledBitmap(*this); }

    // The source itself at its own size, else a copy of that size.
    void setSize(const UPoint& size);
    void setBitmap(UBitmap* source);
    UBitmap* getSource() const { return source; }
    UBitmap* getScaled() const { return scaled; }

private:
    UBitmap* source;
    UBitmap* scaled = nullptr;
    UPoint size;
};

// An image the user can give another picture by dropping a picture file on
// it. Style bit 0 scales the picture to the view. The chosen file is kept in
// the defaults pool under the image's name (key "Path") while the image is
// not attached, and read again when it is; a skin reset gives the skin's
// picture back.
#include "gui/description/uguidescription.h"

class UCustomImage : public UImage, public ISkinDependent
{
    CM_DECLARE_CLASS_IDENTITY(UCustomImage, UImage)

    UCustomImage(const URect& frame, UBitmap* bitmap, int32 style, const char16* name);
    UCustomImage(const UCustomImage& other);
    ~UCustomImage() override;
    CmObject* clone() const override { return new UCustomImage(*this); }

    bool drawBackground(const Veltraxon::Rect& area) override;
    // A drag over a part that another view covers is not for the image.
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    bool attached(UView* parent) override;
    // Whether the deepest view under the mouse is another view than an image
    // or a frame.
    bool isCoveredAtMouse();
    bool removed(UView* parent) override;

    void skinChanged() override {}
    void skinReset() override { resetToDefault(); }
    // The defaults group of the image's file: given, or "UCustomImage" once
    // attached.
    const Veltraxon::String& getName() const { return name; }

    // Reads the file at depth 24; false (nothing changed) when it has no
    // pixels.
    bool loadImageFile(FNPath* path);
    // The picture file of a drag: its first item when that is a path of a
    // readable picture type; one reference for the caller, null otherwise.
    static FNPath* getDroppedImagePath(UDataPackage* package);
    // The picture the skin gave back, the custom path forgotten.
    virtual void resetToDefault();

    UScaledBitmap* getScaler() const { return scaler; }
    FNPath* getCustomPath() const { return customPath; }

private:
    Veltraxon::String name;
    int32 style;
    FNPath* customPath = nullptr;
    UScaledBitmap* scaler;
};

// The preview pane of the picture open dialog: a scaled image that shows the
// picture of the path the user selects.
class UImagePreview : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UImagePreview, UView)

    explicit UImagePreview(const URect& frame);
    UImagePreview(const UImagePreview&) = delete;

    // "FileSelector": -1 without "Type", else 1 (a "NewSelectedPath" with a
    // path shows its picture); other messages 0. The answer of `notify` is
    // whether it was handled; `answer` keeps the code.
    int32 handleSelectorMessage(FMessage& message);
    bool notify(FMessage& message) override { return handleSelectorMessage(message) != 0; }
    UScaledImage* getImage() const { return image; }

private:
    UScaledImage* image;
};
