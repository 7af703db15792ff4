/*
 * Bitmap calls on the device are appended to its `calls` in the order they arrive, and a
 * RecordingBitmap asked to draw itself adds to the same list, so a test sees one sequence
 * whichever way the code under test draws. Copies into a RecordingBitmap go to that bitmap's own
 * `copies`. The remaining drawing methods are empty, and the comparison and print functions let
 * GoogleTest check and show the recorded entries.
 */
#pragma once
// A draw device that draws nothing and records the bitmap drawing it is
// asked for, and a bitmap that records what it is asked to draw: tests of
// tiling, film strips and animations read which piece went where.

#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawdevice.h"

#include <ostream>
#include <vector>

namespace BitmapTesting
{

// One recorded request. The bitmap is held as a bare pointer, without a reference, and serves to
// tell which bitmap was meant.
struct DrawCall
{
    UBitmap* bitmap;
    Veltraxon::Rect src;
    Veltraxon::Rect dst;
    int32 mode;
    int32 alpha; // -1 unless drawn with an alpha
};

class RecordingDevice : public UDrawDevice
{
public:
    void lineTo(const Veltraxon::Point&) override {}
    void moveTo(const Veltraxon::Point&) override {}
    void moveBy(const Veltraxon::Point&) override {}
    void drawLines(int32*, int32) override {}
    void eraseRect(const Veltraxon::Rect&) override {}
    void drawRect(const Veltraxon::Rect&) override {}
    void fillRect(const Veltraxon::Rect&) override {}
    void fillRoundRect(const Veltraxon::Rect&, int32) override {}
    void invertRect(const Veltraxon::Rect&) override {}
    void drawOval(const Veltraxon::Rect&) override {}
    void fillOval(const Veltraxon::Rect&) override {}
    void drawPolygon(const UPolygon&) override {}
    void fillPolygon(const UPolygon&) override {}
    void drawPolyline(const UPolygon&) override {}
    void setPen(const UPen&) override {}
    void setPenColor(int32) override {}
    // Returns a default pen that `setPen` does not change; brush and font work the same way.
    UPen& getPen() override { return pen; }
    void setBrush(const UBrush&) override {}
    void setFillColor(int32) override {}
    UBrush& getBrush() override { return brush; }
    void setFont(const UFont&) override {}
    UFont& getFont() override { return font; }
    void drawString(const char16*, const Veltraxon::Rect&, int32, int32) override {}
    void drawStringAt(const char16*, const Veltraxon::Point&) override {}
    void drawChar(char16, const Veltraxon::Point&) override {}
    int32 getStringWidth(const char16*) override { return 0; }
    void getStringRect(const char16*, Veltraxon::Rect& out) override { out = Veltraxon::Rect(); }
    void getFontMetrics(TextMetrics&) override {}
    void drawBitmap(::UBitmap* bitmap, const Veltraxon::Point& at, int32 mode) override
    {
        // A null bitmap is recorded with a size of 0 x 0 instead of being dereferenced.
        int32 w = bitmap ? bitmap->getWidth() : 0, h = bitmap ? bitmap->getHeight() : 0;
        // Drawing at a point is recorded as the whole bitmap, unscaled: a 30 x 10 bitmap has the
        // source 0,0,30,10.
        calls.push_back({bitmap, Veltraxon::Rect(0, 0, w, h), Veltraxon::Rect(at, w, h), mode, -1});
    }
    void drawBitmapRect(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                        int32 mode) override
    {
        calls.push_back({bitmap, src, dst, mode, -1});
    }
    void scrollRect(const Veltraxon::Rect&, const Veltraxon::Point&) override {}
    void drawBitmapAlpha(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                         uint8 alpha, int32 mode) override
    {
        // The alpha is 0 to 255 here, so even a fully opaque call stays distinct from the -1 of
        // the other methods.
        calls.push_back({bitmap, src, dst, mode, alpha});
    }
    void strokePath(UDrawPath&, bool) override {}
    void fillPath(UDrawPath&, bool) override {}
    void setShadow(const UShadow*) override {}
    // Replaces the clip without intersecting it with the old one.
    void setClipRect(const Veltraxon::Rect& r) override { clip = r; }
    void applyPath(UDrawPath&) override {}
    void getClipRect(Veltraxon::Rect& out) override { out = clip; }

    std::vector<DrawCall> calls;

private:
    UPen pen;
    UBrush brush;
    UFont font;
    // Starts far larger than the test pictures, so code that skips pieces outside the clip still
    // draws them all.
    Veltraxon::Rect clip{-100000, -100000, 100000, 100000};
};

// A bitmap of a given size without pixels whose own drawing is recorded into
// the device it is asked to draw on (when that is a RecordingDevice).
class RecordingBitmap : public UBitmap
{
public:
    RecordingBitmap(int32 w, int32 h) : UBitmap(UPoint(w, h)) {}
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override
    {
        // On another kind of device nothing is recorded, yet the call still reports success.
        if (auto* recorder = dynamic_cast<RecordingDevice*>(&device))
            recorder->calls.push_back({this, src, dst, mode, -1});
        return true;
    }
    bool drawBitmapInto(UBitmap* from, const URect& src, const URect& dst, int16 mode) override
    {
        // Here the entry's bitmap is the source, while this object is the target; in `draw` the
        // entry names this object itself.
        copies.push_back({from, src, dst, mode, -1});
        return true;
    }
    std::vector<DrawCall> copies;
};

// Bitmaps are compared by address, so two bitmaps of equal size are different. GoogleTest finds
// this operator and `PrintTo` because they share DrawCall's namespace.
inline bool operator==(const DrawCall& a, const DrawCall& b)
{
    return a.bitmap == b.bitmap && a.src == b.src && a.dst == b.dst && a.mode == b.mode && a.alpha == b.alpha;
}

} // namespace BitmapTesting

namespace BitmapTesting
{
// The bitmap is not printed, so entries that differ in nothing else look alike in a failure
// message.
inline void PrintTo(const DrawCall& c, std::ostream* os)
{
    *os << "{src " << c.src.left << "," << c.src.top << "," << c.src.right << "," << c.src.bottom << " dst "
        << c.dst.left << "," << c.dst.top << "," << c.dst.right << "," << c.dst.bottom << " mode " << c.mode
        << " alpha " << c.alpha << "}";
}
} // namespace BitmapTesting
