/*
 * Draws and measures list rows with nothing but cairo and pango, as a reference to compare other
 * drawing code with. The constructors fix the titles and the row geometry; draw and measure then
 * reuse one canvas and its single layout, so each call replaces the layout's text.
 */
#include "treerowsplain.h"

#include "plainpango.h"

#include <string>
#include <utility>
#include <vector>

struct TreeRowsPlain::State
{
    State(int width, int height)
        : canvas(width, height, 12), icon(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16))
    {
    }
    // Frees only the icon, which is a raw cairo handle.
    ~State() { cairo_surface_destroy(icon); }
    BenchPango::Canvas canvas;
    cairo_surface_t* icon;
    std::vector<std::string> titles;
    int rowHeight = 16;
    int visible = 50;
};

TreeRowsPlain::TreeRowsPlain(int width, int height, int rows, int rowHeight, int visible)
    : state(std::make_unique<State>(width, height))
{
    state->rowHeight = rowHeight;
    state->visible = visible;
    for (int i = 0; i < rows; ++i)
        state->titles.push_back("Track " + std::to_string(i + 1) + " - Audio");
}

// Takes ready titles instead of numbered ones.
TreeRowsPlain::TreeRowsPlain(int width, int height, std::vector<std::string> titles, int rowHeight, int visible)
    : state(std::make_unique<State>(width, height))
{
    state->rowHeight = rowHeight;
    state->visible = visible;
    state->titles = std::move(titles);
}

// Defined here because destroying the state needs the complete State type.
TreeRowsPlain::~TreeRowsPlain() = default;

// The row position wraps after each page, so visible must not be 0.
void TreeRowsPlain::draw()
{
    cairo_t* cr = state->canvas.cr;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (size_t i = 0; i < state->titles.size(); ++i)
    {
        const int y = static_cast<int>(i % static_cast<size_t>(state->visible)) * state->rowHeight;
        // Replaces the current source, hence the text colour is set again for every row.
        cairo_set_source_surface(cr, state->icon, 2, y);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        pango_layout_set_text(state->canvas.layout, state->titles[i].c_str(), -1);
        cairo_move_to(cr, 22, y);
        pango_cairo_show_layout(cr, state->canvas.layout);
    }
    cairo_surface_flush(state->canvas.surface);
}

// Returns the widest title in pixels, or 0 without titles, and draws nothing.
int TreeRowsPlain::measure()
{
    int widest = 0;
    for (const std::string& title : state->titles)
    {
        int width = 0;
        int height = 0;
        pango_layout_set_text(state->canvas.layout, title.c_str(), -1);
        pango_layout_get_pixel_size(state->canvas.layout, &width, &height);
        if (width > widest) widest = width;
    }
    return widest;
}
