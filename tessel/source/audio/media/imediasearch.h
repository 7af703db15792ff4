#pragma once
// What the layers below the media database ask of it: the stored attributes
// of one file, the files a filter keeps, and a fresh look at a file they
// replaced or deleted. The database of the media layer answers it and
// registers it with the host classes when it opens at start-up; without it
// (tests of the lower layers) nobody answers, and the callers fall back on
// their own lookup records.

#include "base/object/funknown.h"

#include <string>
#include <vector>

namespace WzMedia
{

class Filter;
class IAttributes;

class IMediaSearch : public Veltraxon::FUnknown
{
public:
    struct Found
    {
        std::string path;    // native
        std::u16string name; // the row's "FileName"; empty without one
    };

    // Fills the set from the file's row; false when there is none.
    virtual bool lookupPath(const std::string& nativePath, IAttributes& attributes) = 0;
    // Every stored medium the filter keeps (each one without a filter) below
    // the native folder, or everywhere when it is empty, in path order; false
    // when the database cannot be asked.
    virtual bool search(const std::string& folder, Filter* filter, std::vector<Found>& found) = 0;
    // An edit replaced or deleted the file at the native path: the database
    // reads its row anew, or drops it when the file is gone.
    virtual void updateFile(const std::string& nativePath) = 0;

    static const Veltraxon::FUID iid;
    // The registered search (no reference added), or null.
    static IMediaSearch* find();

protected:
    ~IMediaSearch() = default;
};

// The media browser's window-less query as the layers below it ask it: the
// media below a location of the browser's tree (node names from the root
// down, joined by "/", such as "Qeb Sound") that pass a filter. The media
// layer registers it with the host classes; without it nobody answers.
class IMediaLocationQuery : public Veltraxon::FUnknown
{
public:
    // Sorted by name, each with its row's "FileName"; none for a location
    // that names no folder. False when the database cannot be asked.
    virtual bool queryLocation(const std::u16string& locationPath, Filter* filter,
                               std::vector<IMediaSearch::Found>& found) = 0;

    static const Veltraxon::FUID iid;
    // The registered query (no reference added), or null.
    static IMediaLocationQuery* find();

protected:
    ~IMediaLocationQuery() = default;
};

} // namespace WzMedia
