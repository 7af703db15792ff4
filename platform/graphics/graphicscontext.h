#pragma once
// A 2-D drawing context: what the framework's physical draw device sends its
// drawing to. It keeps a stack of graphics states (transform, clip, colours,
// line width and dash, antialiasing, shadow), builds paths of lines and arcs,
// and strokes and fills them. Two implementations: CairoContext draws into a
// surface; RecordingContext logs every call, so tests can see exactly what a
// device sent and when.
//
// Colour components are the values the caller computed, 0..1: a 16-bit
// channel x 1/65536. The drawing context paints the channel's 8-bit value,
// trunc(component x 256) at most 255, so every 8-bit value comes back
// exactly (handed over as they are, the library would paint most values
// above 0x80 one step lower, and white as 0xFE).
//
// Shadows are our own: with a shadow set, each drawing operation is rendered
// into a group whose alpha becomes a blurred mask, the shadow colour is
// painted through the mask at the offset, and then the group itself.

#include "platform/graphics/surface.h"

#include <string>

namespace Platform
{

// The drawing library's context, handed to text painters (other platform
// layers know what it is).
class NativeCanvas;

// Something that draws itself straight onto the native canvas: text from the
// fonts layer. `describe` names what it draws, for the recording context.
class CanvasPainter
{
public:
    virtual ~CanvasPainter() = default;
    virtual void paint(NativeCanvas& canvas) const = 0;
    virtual std::string describe() const = 0;
};

class GraphicsContext
{
public:
    virtual ~GraphicsContext() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    // Pushes pending drawing to the surface.
    virtual void synchronize() = 0;

    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    // Intersects the clip with the rectangle (user coordinates).
    virtual void clipToRect(double x, double y, double width, double height) = 0;

    virtual void setFillColor(double red, double green, double blue, double alpha) = 0;
    virtual void setStrokeColor(double red, double green, double blue, double alpha) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setAntialias(bool on) = 0;
    // A dash of `count` lengths starting at `phase`; count 0 draws solid.
    virtual void setLineDash(double phase, const double* lengths, int count) = 0;
    // Offset in pixels (y down), blur radius, colour. Applies to everything
    // drawn until cleared; saved and restored with the state.
    virtual void setShadow(double dx, double dy, double blur, double red, double green, double blue,
                           double alpha) = 0;
    virtual void clearShadow() = 0;

    virtual void beginPath() = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    // An arc around (cx, cy); angles in radians; clockwise as seen on screen
    // when `clockwise` is false (y grows downwards).
    virtual void addArc(double cx, double cy, double radius, double start, double end, bool clockwise) = 0;
    // The rounded corner from the current point towards (x1, y1) and on to
    // (x2, y2): a line to the first tangent point, then the arc of `radius`
    // that touches both lines. Without a current point it starts at (x1, y1).
    virtual void addArcToPoint(double x1, double y1, double x2, double y2, double radius) = 0;
    virtual void addRect(double x, double y, double width, double height) = 0;
    virtual void closePath() = 0;
    // Both consume the path.
    virtual void fillPath() = 0;
    virtual void strokePath() = 0;

    virtual void fillRect(double x, double y, double width, double height) = 0;
    virtual void strokeRect(double x, double y, double width, double height) = 0;
    // Strokes separate segments between pairs of points (x, y alternating,
    // `pointCount` points).
    virtual void strokeLineSegments(const double* coordinates, int pointCount) = 0;

    // Lets the painter draw on the native canvas in the current state.
    virtual void paint(const CanvasPainter& painter) = 0;

    // Paints the `source` rectangle of `image` stretched onto the rectangle
    // (x, y, width, height), clipped to it, each pixel taken from the nearest
    // source pixel (pictures stay sharp when enlarged), at `alpha` (0..1).
    virtual void drawImage(const Surface& image, const PixelRect& source, double x, double y, double width,
                           double height, double alpha) = 0;
    // The surface this context draws into, for reading pixels back; null
    // when it draws nowhere.
    virtual Surface* getTarget() { return nullptr; }
};

} // namespace Platform
