#pragma once
// The drawing library's objects behind the graphics layer's classes, for the
// other platform layers (fonts, display) only; the framework never includes
// this header.

#include "platform/graphics/graphicscontext.h"

#include <cairo.h>

namespace Platform
{

class NativeCanvas
{
public:
    explicit NativeCanvas(cairo_t* context) : context(context) {}
    cairo_t* get() const { return context; }

private:
    cairo_t* context;
};

inline cairo_surface_t* nativeSurface(const Surface& surface)
{
    return static_cast<cairo_surface_t*>(surface.getHandle());
}

// The 8-bit value of a component (see graphicscontext.h), as the drawing
// library's 0..1.
double deviceComponent(double component);

} // namespace Platform
