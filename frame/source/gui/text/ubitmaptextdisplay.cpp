#include "gui/text/ubitmaptextdisplay.h"

#include "base/values/uvalue.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uscreen.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

CM_IMPLEMENT_CLASS(UBitmapTextDisplay, UTextDisplay, 0);
CM_IMPLEMENT_CLASS(UBitmapRotateTextDisplay, UBitmapTextDisplay, 0);

UBitmapTextDisplay::UBitmapTextDisplay(const Rect& frame, int32 style, UValue* value, UBitmapFont* font,
                                       const char16* text, int32 fieldWidth)
    : UTextDisplay(frame, style, value, text, fieldWidth), bitmapFont(font)
{
    if (bitmapFont) bitmapFont->retain();
    if (!value)
        if (auto* own = dynamic_cast<UStringValue*>(getValue())) own->setString(text);
    URect size;
    updateSizeRect(size);
}

UBitmapTextDisplay::UBitmapTextDisplay() = default;

UBitmapTextDisplay::UBitmapTextDisplay(const UBitmapTextDisplay& other)
    : UTextDisplay(other), bitmapFont(other.bitmapFont)
{
    if (bitmapFont) bitmapFont->retain();
}

UBitmapTextDisplay::~UBitmapTextDisplay()
{
    if (bitmapFont) bitmapFont->release();
}

void UBitmapTextDisplay::getShownText(Veltraxon::String& out)
{
    getText(out);
    out.toWideString();
    UValue* value = getValue();
    const bool hidden = value && !value->isEnabled() && (style & kHideDisabled);
    if (!hidden && !unitText.isEmpty())
    {
        Veltraxon::String unit(unitText);
        unit.toWideString();
        std::u16string joined(out.text16() ? out.text16() : u"");
        joined += u' ';
        joined += unit.text16();
        out.assign(joined.c_str());
    }
}

void UBitmapTextDisplay::drawBitmapText(UDrawDevice& device, const Rect& rect)
{
    if (ownLook & 0x1)
    {
        device.setBrush(fillBrush);
        device.fillRect(rect);
    }
    if (!bitmapFont) return;
    Veltraxon::String text;
    getShownText(text);
    if (style & kTruncate) truncateText(text, rect);
    text.toWideString();
    bitmapFont->drawText(text.text16(), device, rect, alignment, 4, 4);
}

bool UBitmapTextDisplay::truncateText(Veltraxon::String& text, const Rect& rect)
{
    text.toWideString();
    const int32 n = text.length();
    if (n < 8 || !bitmapFont) return false;
    const int32 width = rect.right - rect.left;
    if (bitmapFont->getStringWidth(text.text16()) <= width) return true;
    const std::u16string s(text.text16(), size_t(n));
    const int32 half = n / 2;
    for (int32 d = 2; d <= half; ++d)
    {
        std::u16string attempt = s.substr(0, size_t(half - d)) + u"..." + s.substr(size_t(half + d));
        if (bitmapFont->getStringWidth(attempt.c_str()) < width)
        {
            text.assign(attempt.c_str());
            return true;
        }
    }
    return true;
}

bool UBitmapTextDisplay::draw(const Rect&)
{
    UDrawPort port(this);
    drawBitmapText(port, Rect(0, 0, getWidth(), getHeight()));
    return true;
}

bool UBitmapTextDisplay::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing())
    {
        invalidRect(r);
        return true;
    }
    invalidate();
    if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

URect& UBitmapTextDisplay::updateSizeRect(URect& out)
{
    contentRect = URect(0, 0, frame.getWidth(), frame.getHeight());
    out = contentRect;
    return out;
}

void UBitmapTextDisplay::sizeToFit(int32 horizontalMargin, int32 verticalMargin)
{
    if (!bitmapFont) return;
    Veltraxon::String text;
    getShownText(text);
    text.toWideString();
    Rect r = frame;
    bitmapFont->measureText(text.text16(), r, alignment);
    r.right += horizontalMargin;
    r.bottom += verticalMargin;
    setFrameRect(r, true);
}

void UBitmapTextDisplay::setBitmapFont(UBitmapFont* font)
{
    if (font == bitmapFont) return;
    if (bitmapFont) bitmapFont->release();
    bitmapFont = font;
    if (bitmapFont) bitmapFont->retain();
    changed(1);
}

// ------------------------------------------------------------ rotate display

UBitmapRotateTextDisplay::UBitmapRotateTextDisplay(const Rect& frame, int32 style, UValue* value,
                                                   UBitmapFont* font, const char16* text, int32 fieldWidth)
    : UBitmapTextDisplay(frame, style, value, font, text, fieldWidth)
{
}

UBitmapRotateTextDisplay::UBitmapRotateTextDisplay() = default;

UBitmapRotateTextDisplay::UBitmapRotateTextDisplay(const UBitmapRotateTextDisplay& other)
    : UBitmapTextDisplay(other)
{
}

UBitmapRotateTextDisplay::~UBitmapRotateTextDisplay()
{
    if (rotatedImage) rotatedImage->release();
}

bool UBitmapRotateTextDisplay::attached(UView* parent)
{
    if (!rotatedImage)
    {
        rotatedImage = new UDIBitmap(UPoint(getWidth(), getHeight()), 32);
        rotatedImage->setOpacity(int16((style & kOpaqueImage) ? 255 : -1));
        renderImage();
    }
    return UBitmapTextDisplay::attached(parent);
}

void UBitmapRotateTextDisplay::renderImage()
{
    if (!rotatedImage || !rotatedImage->getPixels()) return;
    const bool quarter = (style & kTurnLeft) || (!(style & kTurnHalf) && (style & kTurnRight));
    const int32 w = quarter ? getHeight() : getWidth();
    const int32 h = quarter ? getWidth() : getHeight();
    if (w < 1 || h < 1) return;
    auto* unturned = new UDIBitmap(UPoint(w, h), 32);
    unturned->setOpacity(rotatedImage->getOpacity());
    if (unturned->getPixels())
    {
        {
            auto* device = new UOffscreen(unturned);
            drawBitmapText(*device, Rect(0, 0, w, h));
            device->releaseRef(); // its pixels reach the image
        }
        if (style & kTurnLeft)
            rotatedImage->rotateLeftFrom(unturned);
        else if (style & kTurnHalf)
            rotatedImage->rotateHalfFrom(unturned);
        else if (style & kTurnRight)
            rotatedImage->rotateRightFrom(unturned);
        else if (style & kNoTurn)
            // A copy rather than a blend: a render never shows the one before.
            for (int32 y = 0; y < h && y < rotatedImage->getHeight(); ++y)
                for (int32 x = 0; x < w && x < rotatedImage->getWidth(); ++x)
                    std::copy(unturned->getPixel(x, y), unturned->getPixel(x, y) + 4,
                              rotatedImage->getPixel(x, y));
        rotatedImage->pixelsModified();
    }
    unturned->release();
}

void UBitmapRotateTextDisplay::update(CmObject* sender, int32 message)
{
    if (sender == getValue() && message == 1) renderImage();
    UBitmapTextDisplay::update(sender, message);
}

bool UBitmapRotateTextDisplay::draw(const Rect&)
{
    if (!rotatedImage) return true;
    UDrawPort port(this);
    port.drawBitmap(rotatedImage, Point(0, 0), 4);
    return true;
}
