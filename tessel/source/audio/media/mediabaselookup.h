#pragma once
// The lookup records the track presets fall back on: the attributes of the
// record of a path, this layer's own answer while nobody answers
// IMediaSearch. The database itself (WzMedia::MediaBase) lives in the media
// layer above this one and answers through IMediaSearch
// (audio/media/imediasearch.h) once it is registered; then this table is not
// asked. The program adds no records here; the lower layers' tests fill it.

#include "base/object/ftypes.h"

#include <map>
#include <string>
#include <vector>

class FAttributes;

namespace WzMedia
{

class Filter;

class MediaBaseLookup
{
public:
    static MediaBaseLookup& instance();
    // The record's attributes (no reference added), or null without record.
    FAttributes* findByPath(const std::string& nativePath) const;
    // Takes over the caller's reference; null removes the record.
    void setRecord(const std::string& nativePath, FAttributes* attributes);
    void clear();
    // The paths of the records the filter (null: every one) keeps, in path
    // order: their texts and integers are what the filter reads.
    std::vector<std::string> query(Filter* filter) const;
    ~MediaBaseLookup();

private:
    std::map<std::string, FAttributes*> records;
};

} // namespace WzMedia
