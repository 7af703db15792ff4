#pragma once
// The plain reference of the media browser benchmark: the SELECT the
// browser's look-up runs for one folder, stepped directly through SQLite,
// the names sorted and the first page drawn with plain pango into a cairo
// image surface. In a file of its own: glib names a type GTree too.

#include <memory>
#include <string>

class LocationChangePlain
{
public:
    // The folder's rows are those whose url starts like the url of `oneFile`
    // (a native path the database holds) up to its last "/".
    LocationChangePlain(const std::string& databaseFile, const std::string& oneFile, int width, int height,
                        int rowHeight, int page);
    ~LocationChangePlain();
    LocationChangePlain(const LocationChangePlain&) = delete;
    LocationChangePlain& operator=(const LocationChangePlain&) = delete;

    // Whether the database holds the file named.
    bool ready() const;
    // How many rows the SELECT gave.
    int run();

private:
    struct State;
    std::unique_ptr<State> state;
};
