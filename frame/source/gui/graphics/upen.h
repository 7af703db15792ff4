#pragma once
// The drawing-state records a draw device holds: UPen (how lines are
// stroked), UBrush (how areas are filled) and UShadow (the drop shadow under
// what is drawn). They only hold, compare, copy and store their settings;
// the draw device gives them meaning (mode 2 draws nothing, a pen style
// other than 0 strokes dotted).

#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"

class UPen : public CmObject
{
    CM_DECLARE_CLASS(UPen, CmObject)

    int16 mode = 0;
    int16 style = 0;
    int32 width = 1;
    UColor color;
    float alpha = 1.0f;
    bool antialias = false;

    UPen() = default;
    explicit UPen(int standardIndex) : color(standardIndex) {}
    explicit UPen(const UColor& color) : color(color) {}
    UPen(const UPen& other) = default;
    UPen& operator=(const UPen& other) = default;

    const UColor& getColor() const { return color; }
    void setColor(const UColor& newColor) { color = newColor; }
    int32 getWidth() const { return width; }
    void setWidth(int32 newWidth) { width = newWidth; }

    // Colour (red, blue, green), mode and style as 16 bits, width as 32,
    // alpha as a float, antialias as a 16-bit flag.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
};

class UBrush : public CmObject
{
    CM_DECLARE_CLASS(UBrush, CmObject)

    int16 mode = 0;
    int16 style = 1; // stored as "Pattern"; 1 is a solid fill
    UColor color{UColor::kWhite};
    float alpha = 1.0f;
    bool antialias = false;

    UBrush() = default;
    explicit UBrush(int standardIndex) : color(standardIndex) {}
    explicit UBrush(const UColor& color) : color(color) {}
    // Black, solid, with the pattern (a reference is taken).
    explicit UBrush(CmObject* pattern);
    // Copies colour, mode, style and pattern, but starts opaque and without
    // antialiasing.
    UBrush(const UBrush& other);
    // Copies every field.
    UBrush& operator=(const UBrush& other);
    ~UBrush() override;

    // The pattern is not compared.
    bool operator==(const UBrush& other) const;
    bool operator!=(const UBrush& other) const { return !(*this == other); }

    UColor& getColor() { return color; }
    const UColor& getColor() const { return color; }
    void setColor(const UColor& newColor) { color = newColor; }
    CmObject* getPattern() const { return pattern; }
    // Keeps a reference to the new pattern (null allowed), releases the old.
    void setPattern(CmObject* newPattern);

    // "Color" (a sub-list), "Mode", "Pattern", "Alpha", "Antialias"; reading
    // takes the keys present. Both answer true.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Colour, mode, style, alpha, antialias; antialias is read only from
    // archives of version 2 and later.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    CmObject* pattern = nullptr;
};

class UShadow : public CmObject
{
    CM_DECLARE_CLASS(UShadow, CmObject)

    UShadow() { updatePlatformColor(); }
    explicit UShadow(const UPoint& offset) : offset(offset) { updatePlatformColor(); }
    UShadow(const UPoint& offset, const UColor& color, float blurFactor, float alpha);
    UShadow(const UShadow& other);
    // Offset, alpha and blur, then the other's colour through setColor.
    UShadow& operator=(const UShadow& other);

    bool operator==(const UShadow& other) const;
    bool operator!=(const UShadow& other) const { return !(*this == other); }

    const UPoint& getOffset() const { return offset; }
    void setOffset(const UPoint& newOffset) { offset = newOffset; }
    const UColor& getColor() const { return color; }
    // Remakes the platform colour with the current alpha.
    void setColor(const UColor& newColor);
    float getAlpha() const { return alpha; }
    void setAlpha(float newAlpha);
    float getBlurFactor() const { return blurFactor; }
    void setBlurFactor(float blur) { blurFactor = blur; }
    // The colour with its alpha, as the draw device hands it on; always
    // matches colour and alpha.
    const UPlatformColor& getPlatformColor() const { return platformColor; }

    // "Offset" and "Color" (sub-lists), "Alpha", "BlurFactor". True.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Offset (x, y as int32), colour, alpha and blur as floats.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    void updatePlatformColor() { platformColor = color.createCGColor(alpha); }

    UPoint offset{1, 1};
    UColor color;
    float alpha = 0.333f;
    float blurFactor = 0.0f;
    UPlatformColor platformColor;
};
