#pragma once
// A list of media that a filter keeps, and a menu value over it: the media
// browser's list builder answers the list, and a menu offers its media by
// name. Until the media database exists the list is made of the records its
// stand-in holds (`MediaBaseLookup::query`), whatever the location.

#include "audio/plugins/presets/wzmediastandins.h"
#include "base/object/cmobject.h"
#include "base/values/ustringlistvalue.h"

#include <string>
#include <vector>

namespace WzMedia
{

class MediaList : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MediaList, CmObject)
    CmObject* clone() const override { return new MediaList(*this); }

public:
    struct Entry
    {
        std::string path;    // native
        std::u16string name; // shown
    };

    MediaList() = default;
    MediaList(const MediaList&) = default;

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

// The media of the location that the filter keeps, in path order, each named
// by its record's "FileName" or else its leaf without extension. One
// reference for the caller.
MediaList* buildMediaList(const std::string& location, const MediaQuery& filter);

// A menu of the list's media by name: choosing an entry tells the listener;
// nothing is chosen at first.
class MediaMenuValue : public UStringListValue
{
    CM_DECLARE_CLASS_IDENTITY(MediaMenuValue, UStringListValue)
    CmObject* clone() const override { return new MediaMenuValue(*this); }

public:
    // Holds the list.
    explicit MediaMenuValue(MediaList* list);
    MediaMenuValue(const MediaMenuValue& other);
    MediaMenuValue& operator=(const MediaMenuValue&) = delete;
    ~MediaMenuValue() override;

    // The native path of the chosen medium; false while none is chosen.
    bool getSelectedPath(std::string& path) const;
    MediaList* getList() const { return list; }

private:
    void fill();

    MediaList* list;
};

} // namespace WzMedia
