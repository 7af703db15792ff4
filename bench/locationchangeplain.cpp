/*
 * Times a folder look-up with nothing between it and SQLite, cairo and pango. The constructor uses
 * one known file to work out the two url bounds of its folder and keeps them in the state. Each
 * run then opens the database afresh, selects between those bounds, sorts the names and draws the
 * first page on the one canvas kept for all runs. Check ready() before run(), which does not test
 * the bounds itself.
 */
#include "locationchangeplain.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

struct LocationChangePlain::State
{
    State(int width, int height, int pixelSize) : canvas(width, height, pixelSize) {}
    std::string file;
    // Both bounds are exclusive and stay empty when no url matches the file.
    std::string low, high;
    int rowHeight = 16, page = 40;
    BenchPango::Canvas canvas;
};

LocationChangePlain::LocationChangePlain(const std::string& databaseFile, const std::string& oneFile,
                                         int width, int height, int rowHeight, int page)
    : state(std::make_unique<State>(width, height, 11))
{
    state->file = databaseFile;
    state->rowHeight = rowHeight;
    state->page = page;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        // The folder's url as the database keeps it, from one of its files.
        sqlite3_stmt* one = nullptr;
        // The leading % lets a native path match a url that ends with it, whatever prefix the url
        // carries.
        const std::string pattern = "%" + oneFile;
        sqlite3_prepare_v2(db, "SELECT url FROM media WHERE url LIKE ?", -1, &one, nullptr);
        sqlite3_bind_text(one, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(one) == SQLITE_ROW)
        {
            const std::string url = reinterpret_cast<const char*>(sqlite3_column_text(one, 0));
            state->low = url.substr(0, url.rfind('/') + 1);
            // '0' follows '/': every url below the folder lies between.
            state->high = state->low.substr(0, state->low.size() - 1) + "0";
        }
        sqlite3_finalize(one);
    }
    // Outside the if because SQLite usually hands back a handle even when opening fails; closing
    // null does nothing.
    sqlite3_close(db);
}

LocationChangePlain::~LocationChangePlain() = default;

bool LocationChangePlain::ready() const
{
    return !state->low.empty();
}

int LocationChangePlain::run()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(state->file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM media WHERE (url > ? AND url < ?) AND NOT \"MediaType\"=?", -1,
                       &select, nullptr);
    // SQLITE_STATIC makes no copy, so the bounds must stay unchanged until the statement is
    // finalized.
    sqlite3_bind_text(select, 1, state->low.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(select, 2, state->high.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(select, 3, "Folder", -1, SQLITE_STATIC);
    std::vector<std::string> rows;
    const int columns = sqlite3_column_count(select);
    int nameColumn = -1;
    for (int c = 0; c < columns; ++c)
        if (std::string(sqlite3_column_name(select, c)) == "FileName") nameColumn = c;
    while (sqlite3_step(select) == SQLITE_ROW)
    {
        // Every column read, as the browser reads its rows.
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(select, c));
        const unsigned char* name = nameColumn >= 0 ? sqlite3_column_text(select, nameColumn) : nullptr;
        // Copied at once, as SQLite's text pointer is valid only until the next step; a NULL name
        // still counts as a row.
        rows.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    // All names are sorted, since any row may belong on the first page.
    std::sort(rows.begin(), rows.end());
    cairo_t* cr = state->canvas.cr;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int row = 0; row < state->page && row < int(rows.size()); ++row)
    {
        cairo_move_to(cr, 2, row * state->rowHeight + 1);
        pango_layout_set_text(state->canvas.layout, rows[size_t(row)].c_str(), -1);
        pango_cairo_show_layout(cr, state->canvas.layout);
    }
    cairo_surface_flush(state->canvas.surface);
    return int(rows.size());
}
