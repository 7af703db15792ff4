/*
 * Stands in for a real drawing target: pen, brush, font and clip are plain state, and a recorded
 * call adds an entry to one of the public lists, lines, fills and polylines with the colour in
 * force at that moment. Tests run the drawing code on it and then read the lists, directly or
 * through the small queries at the end. Operations with an empty body, such as ovals, bitmaps and
 * paths, leave no trace. Nothing here empties the lists, so a second drawing on the same recorder
 * adds to the first.
 */
#pragma once
// A draw device for waveform tests: it draws nothing and records what the
// drawing asks of it, in port coordinates.

#include "gui/graphics/udrawdevice.h"

#include <sstream>
#include <string>
#include <vector>

namespace WaveformTesting
{

using Veltraxon::Point;
using Veltraxon::Rect;

// The ends stay in the order they were drawn, so a line drawn upwards has y1 greater than y2.
struct Line
{
    int32 x1, y1, x2, y2;
    UColor color;
};

struct Fill
{
    Rect rect;
    UColor color;
};

// Records what the drawing asks of the port, in port coordinates: lines with
// the pen colour they were drawn in, filled columns with their colour,
// polylines, marker squares and texts.
class WaveRecorder : public UDrawDevice
{
public:
    // The entry is made before the position moves, so lines chain: from (0,0), lineTo (5,5) and
    // lineTo (9,5) give 0,0,5,5 and 5,5,9,5.
    void lineTo(const Point& p) override { lines.push_back({at.x, at.y, p.x, p.y, pen.getColor()}), at = p; }
    void moveTo(const Point& p) override { at = p; }
    void moveBy(const Point& d) override { at = Point(at.x + d.x, at.y + d.y); }
    // `count` counts coordinates, four a segment, as the real devices take it.
    void drawLines(int32* c, int32 count) override
    {
        // Counts calls, even one with no segment in it.
        ++batches;
        // A group of fewer than four coordinates at the end is ignored: a count of 10 gives two
        // segments. The current position stays where it was.
        for (int32 i = 0; i + 3 < count; i += 4)
            lines.push_back({c[i], c[i + 1], c[i + 2], c[i + 3], pen.getColor()});
    }
    void eraseRect(const Rect&) override {}
    void drawRect(const Rect& r) override { squares.push_back(r); }
    void fillRect(const Rect& r) override { fills.push_back({r, brush.getColor()}); }
    void fillRoundRect(const Rect&, int32) override {}
    void invertRect(const Rect&) override {}
    void drawOval(const Rect&) override {}
    void fillOval(const Rect&) override {}
    void drawPolygon(const UPolygon&) override {}
    void fillPolygon(const UPolygon&) override {}
    void drawPolyline(const UPolygon& polygon) override
    {
        std::vector<Point> points;
        for (int32 i = 0; i < polygon.getVertexCount(); ++i)
            points.push_back(polygon.getVertex(i));
        polylines.push_back(points);
        // Kept in step with `polylines`: the same index gives the colour of that polyline.
        polylineColors.push_back(pen.getColor());
    }
    void setPen(const UPen& p) override { pen = p; }
    void setPenColor(int32 index) override { pen.setColor(UColor(index)); }
    UPen& getPen() override { return pen; }
    void setBrush(const UBrush& b) override { brush = b; }
    void setFillColor(int32 index) override { brush.setColor(UColor(index)); }
    UBrush& getBrush() override { return brush; }
    void setFont(const UFont& f) override { font = f; }
    UFont& getFont() override { return font; }
    // Text laid out in a rectangle is not recorded, only text set at a baseline.
    void drawString(const char16*, const Rect&, int32, int32) override {}
    void drawStringAt(const char16* text, const Point& baseline) override
    {
        std::string ascii;
        // Each unit is cut to one char, so only ASCII text comes back unchanged.
        for (const char16* c = text; *c; ++c)
            ascii += static_cast<char>(*c);
        texts.emplace_back(ascii, baseline);
    }
    void drawChar(char16, const Point&) override {}
    int32 getStringWidth(const char16* text) override
    {
        // A fixed 6 for each character, so "abc" is 18 wide and layouts do not depend on installed
        // fonts.
        return 6 * static_cast<int32>(std::char_traits<char16>::length(text));
    }
    void getStringRect(const char16*, Rect& out) override { out = Rect(); }
    void getFontMetrics(TextMetrics& out) override
    {
        out.ascent = 8;
        out.descent = 2;
        out.height = 10;
    }
    void drawBitmap(::UBitmap*, const Point&, int32) override {}
    void drawBitmapRect(::UBitmap*, const Rect&, const Rect&, int32) override {}
    void scrollRect(const Rect&, const Point&) override {}
    void drawBitmapAlpha(::UBitmap*, const Rect&, const Rect&, uint8, int32) override {}
    void strokePath(UDrawPath&, bool) override {}
    void fillPath(UDrawPath&, bool) override {}
    void setShadow(const UShadow*) override {}
    // Keeps the current rectangle for getClipRect() and the whole sequence in `clips`.
    void setClipRect(const Rect& r) override
    {
        clip = r;
        clips.push_back(r);
    }
    void applyPath(UDrawPath&) override {}
    void getClipRect(Rect& out) override { out = clip; }

    // The vertical lines at x (zero, one or more).
    std::vector<Line> columnAt(int32 x) const
    {
        // A line that is a single point counts as vertical here, while horizontal() leaves it out.
        std::vector<Line> found;
        for (const Line& line : lines)
            if (line.x1 == x && line.x2 == x) found.push_back(line);
        return found;
    }
    std::vector<Line> horizontal() const
    {
        std::vector<Line> found;
        for (const Line& line : lines)
            if (line.y1 == line.y2 && line.x1 != line.x2) found.push_back(line);
        return found;
    }
    // Everything drawn, as text: two recordings compare equal when they drew alike.
    std::string summary() const
    {
        // Takes the ends of lines, the vertex count of polylines, the top left corner of squares
        // and the left edge of fills, kind by kind. Colours, texts, clips and the order between
        // kinds do not enter, so a test about those has to read the lists. A line from (3,1) to
        // (3,9) reads "L3,1,3,9 ".
        std::ostringstream out;
        for (const Line& l : lines)
            out << "L" << l.x1 << "," << l.y1 << "," << l.x2 << "," << l.y2 << " ";
        for (const auto& p : polylines)
            out << "P" << p.size() << " ";
        for (const Rect& r : squares)
            out << "S" << r.left << "," << r.top << " ";
        for (const Fill& f : fills)
            out << "F" << f.rect.left << " ";
        return out.str();
    }

    std::vector<Line> lines;
    std::vector<Fill> fills;
    std::vector<std::vector<Point>> polylines;
    std::vector<UColor> polylineColors;
    std::vector<Rect> squares;
    std::vector<std::pair<std::string, Point>> texts;
    std::vector<Rect> clips;
    int32 batches = 0;
    UPen pen;
    UBrush brush;
    UFont font;
    // Wide enough that code asking for the clip before setting one finds practically no limit.
    Rect clip{-100000, -100000, 100000, 100000};
    Point at;
};

} // namespace WaveformTesting
