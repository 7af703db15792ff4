/*
 * Keeps one process-wide table from native path to attributes, owning one reference per record and
 * lending plain pointers to lookups.
 */
#include "audio/standins/pmediabase.h"

#include "base/archive/fattributes.h"

namespace WzMedia
{

MediaBase& MediaBase::instance()
{
    static MediaBase base;
    return base;
}

MediaBase::~MediaBase()
{
    clear();
}

FAttributes* MediaBase::findByPath(const std::string& nativePath) const
{
    const auto found = records.find(nativePath);
    return found == records.end() ? nullptr : found->second;
}

void MediaBase::setRecord(const std::string& nativePath, FAttributes* attributes)
{
    const auto found = records.find(nativePath);
    if (found != records.end())
    {
        // Handing in the object already stored works: the caller's own reference outlives this
        // release and becomes the table's.
        found->second->releaseRef();
        records.erase(found);
    }
    if (attributes) records[nativePath] = attributes;
}

void MediaBase::clear()
{
    for (auto& [path, attributes] : records)
        attributes->releaseRef();
    records.clear();
}

} // namespace WzMedia
