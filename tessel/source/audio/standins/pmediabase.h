#pragma once
// The media database as the track presets ask it: the attributes of the
// record of a path. No database exists yet, so the program has no records;
// tests fill the table. The "Media database" issues replace this under its
// name.

#include "base/object/ftypes.h"

#include <map>
#include <string>
#include <vector>

class FAttributes;

namespace WzMedia
{

struct MediaQuery;

class MediaBase
{
public:
    static MediaBase& instance();
    // The record's attributes (no reference added), or null without record.
    FAttributes* findByPath(const std::string& nativePath) const;
    // Takes over the caller's reference; null removes the record.
    void setRecord(const std::string& nativePath, FAttributes* attributes);
    void clear();
    // The paths of the records the filter keeps, in path order: their texts
    // and integers are what the filter reads.
    std::vector<std::string> query(const MediaQuery& filter) const;
    ~MediaBase();

private:
    std::map<std::string, FAttributes*> records;
};

} // namespace WzMedia
