#pragma once
// The plain reference several drawing benchmarks run beside the toolkit: a
// cairo image surface and one pango layout in "DejaVu Sans" at a pixel size,
// from the program's own font map, as the toolkit's text would be drawn
// without it.

#include "platform/fonts/fontlibrary.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace BenchPango
{

struct Canvas
{
    Canvas(int width, int height, int pixelSize)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr(cairo_create(surface))
    {
        auto* map = static_cast<PangoFontMap*>(Platform::FontLibrary::instance().getFontMap());
        context = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(context, 72);
        layout = pango_layout_new(context);
        description = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(description, pixelSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
    }
    ~Canvas()
    {
        pango_font_description_free(description);
        g_object_unref(layout);
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_surface_t* surface;
    cairo_t* cr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    PangoFontDescription* description = nullptr;
};

} // namespace BenchPango
