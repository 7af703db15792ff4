/*
 * Runs a filter over the lookup records. Each record is copied into a temporary media attribute
 * set, since that is what a filter reads, and the paths of the matches are collected. The map is
 * sorted by path, and so is the result.
 */
#include "audio/media/mediabaselookup.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/values/fattributevalue.h"

namespace WzMedia
{

namespace
{

// The record's texts and integers as media attributes; other entries (lists,
// objects) mean nothing to a filter.
void mediaBaseCopyRecord(FAttributes& record, PAttributes& into)
{
    for (int32 i = 0; i < record.countEntries(); ++i)
    {
        FStringIDAttribute* entry = record.entryAt(i);
        const char8* key = entry ? entry->getKey().text8() : nullptr;
        if (!key) continue;
        Veltraxon::String text;
        int64 number = 0;
        // Text is tried first; a number is taken only from an entry whose kind is integer.
        if (record.getString(key, text))
        {
            text.toWideString();
            // An empty text can have no buffer, so an empty literal stands in for the null
            // pointer.
            into.setAttribute(key, Variant(text.text16() ? text.text16() : u""), 0);
        }
        else if (entry->getKind() == FAttributeValue::kInteger && record.getInt64(key, number))
            into.setAttribute(key, Variant(number), 0);
    }
}

} // namespace

std::vector<std::string> MediaBaseLookup::query(Filter* filter) const
{
    std::vector<std::string> kept;
    for (const auto& [path, record] : records)
    {
        // A fresh set for each record keeps values of one from showing up in the next.
        auto* attributes = new PAttributes;
        mediaBaseCopyRecord(*record, *attributes);
        if (!filter || filter->matches(attributes)) kept.push_back(path);
        attributes->releaseRef();
    }
    return kept;
}

} // namespace WzMedia
