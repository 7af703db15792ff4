#pragma once
// Fixtures of the skinned-control tests: a port that records the drawing
// calls a control makes (bitmap pieces, fills, text) instead of drawing, and
// bitmaps whose pixels name where they come from.

#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"

#include <ostream>
#include <string>
#include <vector>

namespace BitmapControlTesting
{

struct Piece
{
    Veltraxon::Rect src;
    Veltraxon::Rect dst;
    bool operator==(const Piece& other) const { return src == other.src && dst == other.dst; }
};

inline std::string rectText(const Veltraxon::Rect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

inline std::ostream& operator<<(std::ostream& out, const Piece& p)
{
    return out << rectText(p.src) << " -> " << rectText(p.dst);
}

// Records instead of drawing: bitmap pieces (a whole bitmap drawn at a point
// becomes its rectangle at that point), fills and strings.
class RecordingPort : public UDrawPort
{
public:
    explicit RecordingPort(UView* view) : UDrawPort(view) {}

    void drawBitmapRect(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                        int32 mode) override
    {
        bitmaps.push_back(bitmap);
        modes.push_back(mode);
        pieces.push_back({src, dst});
    }
    void drawBitmap(::UBitmap* bitmap, const Veltraxon::Point& at, int32 mode) override
    {
        const Veltraxon::Rect whole(0, 0, bitmap->getWidth(), bitmap->getHeight());
        Veltraxon::Rect dst = whole;
        dst.offset(at.x, at.y);
        bitmaps.push_back(bitmap);
        modes.push_back(mode);
        pieces.push_back({whole, dst});
    }
    void fillRect(const Veltraxon::Rect& r) override
    {
        fills.push_back(r);
        fillColours.push_back(brush.color);
    }
    void setBrush(const UBrush& b) override { brush = b; }
    void setFont(const UFont& f) override { font = f; }
    void drawString(const char16* text, const Veltraxon::Rect& r, int32 align, int32) override
    {
        strings.push_back(Veltraxon::String(text));
        stringRects.push_back(r);
        stringColours.push_back(font.getColor());
        alignments.push_back(align);
    }
    void lineTo(const Veltraxon::Point&) override { ++lines; }

    std::vector<Piece> pieces;
    std::vector<::UBitmap*> bitmaps;
    std::vector<int32> modes;
    std::vector<Veltraxon::Rect> fills;
    std::vector<UColor> fillColours;
    std::vector<Veltraxon::String> strings;
    std::vector<Veltraxon::Rect> stringRects;
    std::vector<UColor> stringColours;
    std::vector<int32> alignments;
    int lines = 0;
    UBrush brush;
    UFont font;
};

// An opaque bitmap of one colour (0xRRGGBB).
inline UDIBitmap* solidBitmap(int32 width, int32 height, uint32 rgb)
{
    auto* b = new UDIBitmap(UPoint(width, height), 24);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
        {
            uint8* p = b->getPixel(x, y);
            p[0] = 255;
            p[1] = uint8(rgb >> 16);
            p[2] = uint8(rgb >> 8);
            p[3] = uint8(rgb);
        }
    b->pixelsModified();
    return b;
}

// Frames stacked from the top, frame i solid with red 8 * (i + 1), so that a
// pixel read names the frame drawn.
inline UDIBitmap* indexedStrip(int32 width, int32 frameHeight, int32 frames)
{
    auto* strip = new UDIBitmap(UPoint(width, frameHeight * frames), 24);
    for (int32 i = 0; i < frames; ++i)
        for (int32 y = 0; y < frameHeight; ++y)
            for (int32 x = 0; x < width; ++x)
            {
                uint8* p = strip->getPixel(x, frameHeight * i + y);
                p[0] = 255;
                p[1] = uint8(8 * (i + 1));
                p[2] = 0;
                p[3] = 0;
            }
    strip->pixelsModified();
    return strip;
}

inline int32 frameOfPixel(uint32 argb)
{
    return int32((argb >> 16) & 0xFF) / 8 - 1;
}

} // namespace BitmapControlTesting
