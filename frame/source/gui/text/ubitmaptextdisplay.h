#pragma once
// Text displays that draw their text with a bitmap font over the whole view,
// without frame, title or separate field, and the rotate display that renders
// the text into an image the size of the view, turned a quarter either way or
// upside down, for vertical captions. The rotate display renders only when
// its value changes (and on its first attachment); drawing copies the image.

#include "gui/text/utextdisplay.h"

class UBitmapFont;
class UDIBitmap;
class UDrawDevice;

class UBitmapTextDisplay : public UTextDisplay
{
    CM_DECLARE_CLASS(UBitmapTextDisplay, UTextDisplay)

    // Keeps a reference to the font. Without a value the display's own text
    // value receives `text`, so a caption shows it.
    UBitmapTextDisplay(const Veltraxon::Rect& frame, int32 style, UValue* value, UBitmapFont* font,
                       const char16* text, int32 fieldWidth);
    UBitmapTextDisplay();
    UBitmapTextDisplay(const UBitmapTextDisplay& other);
    ~UBitmapTextDisplay() override;

    bool draw(const Veltraxon::Rect& update) override;
    // The whole view: outside deferred drawing it is drawn again at once.
    bool redrawRect(const Veltraxon::Rect& r) override;
    // The text as the font measures it (several lines with 0x40) plus the
    // margins; the frame's left and top stay.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    URect& updateSizeRect(URect& out) override;

    // Fills (with an own brush), adds the unit and draws the text in `rect`.
    virtual void drawBitmapText(UDrawDevice& device, const Veltraxon::Rect& rect);
    // Cuts the middle of a text of 8 or more characters until it is narrower
    // than the rectangle in the bitmap font; false for shorter texts.
    virtual bool truncateText(Veltraxon::String& text, const Veltraxon::Rect& rect);
    // A new font (null allowed) is kept and told with changed(1).
    virtual void setBitmapFont(UBitmapFont* font);
    UBitmapFont* getBitmapFont() const { return bitmapFont; }

protected:
    // The text as drawn: the value's text and the unit after one blank.
    void getShownText(Veltraxon::String& out);

    UBitmapFont* bitmapFont = nullptr;
};

class UBitmapRotateTextDisplay : public UBitmapTextDisplay
{
    CM_DECLARE_CLASS(UBitmapRotateTextDisplay, UBitmapTextDisplay)

    // Turn bits; with several the first in this order wins.
    static constexpr int32 kTurnLeft = 0x8000;   // reads upward
    static constexpr int32 kTurnHalf = 0x10000;  // upside down
    static constexpr int32 kTurnRight = 0x20000; // reads downward
    static constexpr int32 kNoTurn = 0x40000;
    // The image blends with the constant alpha 255 instead of drawing in the
    // asked mode.
    static constexpr int32 kOpaqueImage = 0x80000;
    static constexpr int32 kTurnBits = kTurnLeft | kTurnHalf | kTurnRight | kNoTurn;

    UBitmapRotateTextDisplay(const Veltraxon::Rect& frame, int32 style, UValue* value, UBitmapFont* font,
                             const char16* text, int32 fieldWidth);
    UBitmapRotateTextDisplay();
    // The copy makes its own image when it is attached.
    UBitmapRotateTextDisplay(const UBitmapRotateTextDisplay& other);
    ~UBitmapRotateTextDisplay() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool draw(const Veltraxon::Rect& update) override;
    // Makes the image at the view's size of this moment, the first time.
    bool attached(UView* parent) override;

    // The image as last rendered; null before the first attachment.
    UDIBitmap* getRotatedImage() const { return rotatedImage; }

private:
    void renderImage();

    UDIBitmap* rotatedImage = nullptr;
};
