// A row of the media table as any program may have written it: the input is
// a list of column values (a kind byte, then an integer, a real, or a
// length-prefixed text or blob of any bytes), one per column of the table,
// NULL where it runs out. The row is decoded into an attribute set and its
// path made, as every reader of the database does.
#include "media/database/mediabase.h"
#include "media/database/mediabaseurl.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"

#include "audio/media/pattributes.h"
#include "support/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

std::string mediaRowFuzzHex(const uint8_t* data, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < count; ++i)
    {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

// One column's SQL: a literal made from the input, never its text itself.
std::string mediaRowFuzzValue(const uint8_t* data, size_t size, size_t& at)
{
    if (at >= size) return "NULL";
    const uint8_t kind = data[at++] % 5;
    auto take = [&](size_t count) {
        count = std::min(count, size - at);
        const uint8_t* start = data + at;
        at += count;
        return std::string(reinterpret_cast<const char*>(start), count);
    };
    switch (kind)
    {
    case 1:
    {
        std::string bytes = take(8);
        int64_t value = 0;
        std::memcpy(&value, bytes.data(), bytes.size());
        return std::to_string(value);
    }
    case 2:
    {
        std::string bytes = take(8);
        double value = 0;
        std::memcpy(&value, bytes.data(), bytes.size());
        if (!std::isfinite(value)) return "NULL";
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }
    case 3:
    case 4:
    {
        size_t length = at < size ? data[at++] : 0;
        std::string bytes = take(length);
        std::string hex = "X'" + mediaRowFuzzHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) + "'";
        return kind == 3 ? "CAST(" + hex + " AS TEXT)" : hex;
    }
    default:
        return "NULL";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    WzMedia::MediaBase* base = WzMedia::MediaBase::instance();
    if (!base || !base->getDatabase() || size > 4096) return 0;
    const WzMedia::MediaColumns& columns = base->getTable()->columns();
    int32 count = 3;
    for (const WzMedia::MediaColumn& entry : columns.entries)
        count = std::max(count, std::max(entry.valueColumn, entry.flagColumn) + 1);
    std::string sql = "SELECT ";
    size_t at = 0;
    for (int32 c = 0; c < count; ++c) sql += (c ? "," : "") + mediaRowFuzzValue(data, size, at);

    Sqlite::Query query(*base->getDatabase(), sql.c_str(), true);
    Sqlite::Transaction transaction(query);
    query.begin();
    if (!query.step()) return 0;
    auto* attributes = new WzMedia::PAttributes;
    WzMedia::MediaTable::readRow(query, *attributes, columns);
    for (int32 i = 0; i < attributes->countAttributes(); ++i)
    {
        uint32 flags = 0;
        Variant value;
        attributes->getAttributeAt(i, flags, &value);
    }
    attributes->release();
    if (FNPath* path = base->getTable()->makeItemPath(query, base->getVolumes())) path->release();
    return 0;
}
