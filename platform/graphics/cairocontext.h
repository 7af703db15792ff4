#pragma once
// The drawing context over a surface (see graphicscontext.h). The surface
// must outlive the context. Everything starts as the drawing library's
// defaults: identity transform, no clip, opaque black, width 1, antialiasing
// on, solid lines, no shadow.

#include "platform/graphics/graphicscontext.h"

#include <memory>

namespace Platform
{

class CairoContext : public GraphicsContext
{
public:
    explicit CairoContext(Surface& surface);
    ~CairoContext() override;
    CairoContext(const CairoContext&) = delete;
    CairoContext& operator=(const CairoContext&) = delete;

    // False when the surface was not valid or the context could not be made;
    // such a context ignores every call.
    bool isValid() const;

    void save() override;
    void restore() override;
    void synchronize() override;
    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    void clipToRect(double x, double y, double width, double height) override;
    void setFillColor(double red, double green, double blue, double alpha) override;
    void setStrokeColor(double red, double green, double blue, double alpha) override;
    void setLineWidth(double width) override;
    void setAntialias(bool on) override;
    void setLineDash(double phase, const double* lengths, int count) override;
    void setShadow(double dx, double dy, double blur, double red, double green, double blue,
                   double alpha) override;
    void clearShadow() override;
    void beginPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void addArc(double cx, double cy, double radius, double start, double end, bool clockwise) override;
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius) override;
    void addRect(double x, double y, double width, double height) override;
    void closePath() override;
    void fillPath() override;
    void strokePath() override;
    void fillRect(double x, double y, double width, double height) override;
    void strokeRect(double x, double y, double width, double height) override;
    void strokeLineSegments(const double* coordinates, int pointCount) override;
    void paint(const CanvasPainter& painter) override;
    void drawImage(const Surface& image, const PixelRect& source, double x, double y, double width,
                   double height, double alpha) override;
    Surface* getTarget() override { return target; }

private:
    Surface* target = nullptr;
    struct State;
    std::unique_ptr<State> state;
};

} // namespace Platform
