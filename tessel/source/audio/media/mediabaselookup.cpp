/*
 * Keeps a table of attribute records by native path, holding one reference to each record. That
 * reference is given back when the record is replaced, removed or cleared, and at the latest when
 * the table is destroyed.
 */
#include "audio/media/mediabaselookup.h"

#include "base/archive/fattributes.h"

namespace WzMedia
{

MediaBaseLookup& MediaBaseLookup::instance()
{
    static MediaBaseLookup base;
    return base;
}

MediaBaseLookup::~MediaBaseLookup()
{
    clear();
}

FAttributes* MediaBaseLookup::findByPath(const std::string& nativePath) const
{
    const auto found = records.find(nativePath);
    return found == records.end() ? nullptr : found->second;
}

void MediaBaseLookup::setRecord(const std::string& nativePath, FAttributes* attributes)
{
    const auto found = records.find(nativePath);
    if (found != records.end())
    {
        found->second->releaseRef();
        records.erase(found);
    }
    // A null record is not entered, so findByPath() never meets a null entry from here.
    if (attributes) records[nativePath] = attributes;
}

void MediaBaseLookup::clear()
{
    for (auto& [path, attributes] : records)
        attributes->releaseRef();
    records.clear();
}

} // namespace WzMedia
