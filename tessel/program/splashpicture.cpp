// Draws the program's splash picture at build time: the name over a night-blue
// field with a band of level bars, and a light strip below, where the splash
// writes its status and version lines (tops 225 and 245, 12-point grey).
// Usage: quivra_splash_picture OUTPUT.png

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace
{

constexpr int kWidth = 480;
constexpr int kHeight = 280;
constexpr double kStripTop = 214.0;
constexpr double kPi = 3.14159265358979323846;

void drawField(cairo_t* cr)
{
    // The gradient runs corner to corner, so the colour changes diagonally across the field.
    cairo_pattern_t* field = cairo_pattern_create_linear(0, 0, kWidth, kStripTop);
    cairo_pattern_add_color_stop_rgb(field, 0.0, 0.07, 0.08, 0.20);
    cairo_pattern_add_color_stop_rgb(field, 1.0, 0.05, 0.30, 0.38);
    cairo_rectangle(cr, 0, 0, kWidth, kStripTop);
    cairo_set_source(cr, field);
    cairo_fill(cr);
    // The context holds its own reference to a pattern set as source, so dropping this one leaves
    // nothing leaked or dangling.
    cairo_pattern_destroy(field);
}

// Bars that rise and fall like a spectrum, fixed by their formula.
void drawBars(cairo_t* cr)
{
    const int count = 40;
    // 480 / 40 gives 12 pixels per bar: 8 drawn, with 2 left free on either side.
    const double step = double(kWidth) / count;
    cairo_pattern_t* tint = cairo_pattern_create_linear(0, 0, kWidth, 0);
    cairo_pattern_add_color_stop_rgba(tint, 0.0, 0.30, 0.85, 0.95, 0.55);
    cairo_pattern_add_color_stop_rgba(tint, 1.0, 0.85, 0.40, 0.90, 0.55);
    for (int i = 0; i < count; ++i)
    {
        const double t = double(i) / count;
        const double level = 0.35 + 0.30 * std::sin(t * 2 * kPi * 1.5) + 0.20 * std::sin(t * 2 * kPi * 4.3 + 1.0) +
                             0.10 * std::sin(t * 2 * kPi * 9.1 + 2.0);
        // The sines can pull the level down to -0.25, so the floor of 6 keeps each bar visible and
        // its height positive. At the other end 0.95 gives 76 pixels, a top no higher than y =
        // 128, below the baselines of both texts. The first bar has level 0.61 and is about 49
        // pixels high.
        const double height = std::fmax(6.0, level * 80.0);
        cairo_rectangle(cr, i * step + 2, kStripTop - 10 - height, step - 4, height);
    }
    cairo_set_source(cr, tint);
    // The bars were gathered into one path and are filled together, with the tint spread over the
    // picture's width rather than over each bar.
    cairo_fill(cr);
    cairo_pattern_destroy(tint);

    // One thin wave across the bars.
    cairo_set_line_width(cr, 2.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    // The end is included: 480 is a multiple of 4, so the line reaches the right edge after two
    // full waves between y = 149 and 181.
    for (int x = 0; x <= kWidth; x += 4)
    {
        const double y = 165 + 16 * std::sin(x / double(kWidth) * 2 * kPi * 2.0);
        if (x == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

void drawName(cairo_t* cr)
{
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 60);
    // The shadow goes first, 2 pixels right and down, so that the white name covers most of it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_move_to(cr, 30, 92);
    cairo_show_text(cr, "Quivra");
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 28, 90);
    cairo_show_text(cr, "Quivra");
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 15);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_move_to(cr, 32, 116);
    cairo_show_text(cr, "music production");
}

void drawStrip(cairo_t* cr)
{
    cairo_rectangle(cr, 0, kStripTop, kWidth, kHeight - kStripTop);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.97);
    cairo_fill(cr);
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, 0, kWidth, 0);
    cairo_pattern_add_color_stop_rgb(edge, 0.0, 0.30, 0.85, 0.95);
    cairo_pattern_add_color_stop_rgb(edge, 1.0, 0.85, 0.40, 0.90);
    // Drawn after the light fill, which would otherwise hide these 3 pixels at the strip's top.
    cairo_rectangle(cr, 0, kStripTop, kWidth, 3);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    cairo_pattern_destroy(edge);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // The format has no alpha: translucent colours blend into what is already drawn, so the field
    // must come first.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    drawField(cr);
    drawBars(cr);
    drawName(cr);
    drawStrip(cr);
    cairo_destroy(cr);
    // Cairo reports a failed surface creation through an error object, not null; drawing on it
    // does nothing, and the error arrives here as the status.
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
    {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
