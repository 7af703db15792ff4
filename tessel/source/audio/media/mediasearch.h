#pragma once
// The media a filter keeps, as layers below the media database ask for
// them: plain paths and the names shown. The result list the media browser
// shows is the media layer's (WzMedia::MediaList); this is its light form for
// menus. A location of the browser's tree is answered by the browser's
// window-less query (IMediaLocationQuery); a native folder by the media
// database through IMediaSearch, below that folder, and a tree location the
// browser does not answer by the database everywhere; without either the
// lookup records (`MediaBaseLookup::query`) answer, below a native folder only
// what lies below it.

#include "base/object/cmobject.h"

#include <string>
#include <vector>

namespace WzMedia
{

class MediaSearchResult : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaSearchResult, CmObject)
    CmObject* clone() const override { return new MediaSearchResult(*this); }

public:
    struct Entry
    {
        std::string path;    // native
        std::u16string name; // shown
    };

    MediaSearchResult() = default;
    MediaSearchResult(const MediaSearchResult&) = default;

    void add(const std::string& path, const std::u16string& name) { entries.push_back({path, name}); }
    int32 count() const { return static_cast<int32>(entries.size()); }
    // Null outside the list.
    const Entry* at(int32 index) const;
    const std::string& getLocation() const { return location; }
    void setLocation(const std::string& text) { location = text; }

private:
    std::string location;
    std::vector<Entry> entries;
};

class Filter;

// The media of the location that the filter (not held; null: every one)
// keeps (by name from a tree location, else in path order), each named by
// its record's "FileName" or else its leaf without extension. One reference
// for the caller.
MediaSearchResult* searchMedia(const std::string& location, Filter* filter);

} // namespace WzMedia
