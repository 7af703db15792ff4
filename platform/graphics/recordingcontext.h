#pragma once
// A drawing context that draws nothing and records every call with its
// arguments, in order: the test double through which tests see what a draw
// device sends (the colour components exactly as computed, each state change
// only when it happens).

#include "platform/graphics/graphicscontext.h"

#include <string>
#include <vector>

namespace Platform
{

class RecordingContext : public GraphicsContext
{
public:
    struct Call
    {
        std::string name; // the operation's name, e.g. "setFillColor"
        std::vector<double> arguments;
        std::string text; // what a painter draws
    };

    const std::vector<Call>& getCalls() const { return calls; }
    void clear() { calls.clear(); }
    // How often an operation was called.
    int count(const std::string& name) const;
    // The last call of that name; null when there was none.
    const Call* last(const std::string& name) const;
    // The names in order, separated by spaces.
    std::string names() const;

    void save() override { record("save", {}); }
    void restore() override { record("restore", {}); }
    void synchronize() override { record("synchronize", {}); }
    void translate(double dx, double dy) override { record("translate", {dx, dy}); }
    void scale(double sx, double sy) override { record("scale", {sx, sy}); }
    void clipToRect(double x, double y, double width, double height) override
    {
        record("clipToRect", {x, y, width, height});
    }
    void setFillColor(double red, double green, double blue, double alpha) override
    {
        record("setFillColor", {red, green, blue, alpha});
    }
    void setStrokeColor(double red, double green, double blue, double alpha) override
    {
        record("setStrokeColor", {red, green, blue, alpha});
    }
    void setLineWidth(double width) override { record("setLineWidth", {width}); }
    void setAntialias(bool on) override { record("setAntialias", {on ? 1.0 : 0.0}); }
    void setLineDash(double phase, const double* lengths, int count) override;
    void setShadow(double dx, double dy, double blur, double red, double green, double blue,
                   double alpha) override
    {
        record("setShadow", {dx, dy, blur, red, green, blue, alpha});
    }
    void clearShadow() override { record("clearShadow", {}); }
    void beginPath() override { record("beginPath", {}); }
    void moveTo(double x, double y) override { record("moveTo", {x, y}); }
    void lineTo(double x, double y) override { record("lineTo", {x, y}); }
    void addArc(double cx, double cy, double radius, double start, double end, bool clockwise) override
    {
        record("addArc", {cx, cy, radius, start, end, clockwise ? 1.0 : 0.0});
    }
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius) override
    {
        record("addArcToPoint", {x1, y1, x2, y2, radius});
    }
    void addRect(double x, double y, double width, double height) override
    {
        record("addRect", {x, y, width, height});
    }
    void closePath() override { record("closePath", {}); }
    void fillPath() override { record("fillPath", {}); }
    void strokePath() override { record("strokePath", {}); }
    void fillRect(double x, double y, double width, double height) override
    {
        record("fillRect", {x, y, width, height});
    }
    void strokeRect(double x, double y, double width, double height) override
    {
        record("strokeRect", {x, y, width, height});
    }
    void strokeLineSegments(const double* coordinates, int pointCount) override;
    void paint(const CanvasPainter& painter) override;
    // Records the source rectangle, the destination and the alpha.
    void drawImage(const Surface& image, const PixelRect& source, double x, double y, double width,
                   double height, double alpha) override;

private:
    void record(const char* name, std::vector<double> arguments, std::string text = {});
    std::vector<Call> calls;
};

} // namespace Platform
