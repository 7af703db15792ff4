// A filter tree as stored configurations and typed searches may make one:
// conditions on any column, on every column ("*") or on a name of the
// input's own, any operator code, values of every kind with any text; all
// of it nested in compounds of either mode. The tree becomes the WHERE
// clause of a count over the media table, which must prepare (or fail) and
// run without changing the schema.
#include "media/database/mediabase.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"

#include "audio/media/mediafilter.h"
#include "base/strings/vstring.h"
#include "support/startup.h"

#include <cstring>
#include <string>

namespace
{

struct FilterFuzzInput
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int nodes = 0;

    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text()
    {
        size_t length = byte() % 32;
        length = std::min(length, size - std::min(at, size));
        std::string out(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return out;
    }
};

WzMedia::Filter* filterFuzzNode(FilterFuzzInput& in, const WzMedia::MediaColumns& columns, int depth)
{
    if (in.at >= in.size || ++in.nodes > 64) return nullptr;
    const uint8_t kind = in.byte() % 4;
    if ((kind == 1 || kind == 2) && depth < 8)
    {
        auto* compound = new WzMedia::CompoundFilter(kind == 1 ? WzMedia::CompoundFilter::kAnyOf : in.byte());
        const int children = in.byte() % 5;
        for (int i = 0; i < children; ++i) compound->addFilter(filterFuzzNode(in, columns, depth + 1));
        return compound;
    }
    if (kind == 3) return new WzMedia::TypeFilter;
    std::string id;
    const uint8_t which = in.byte();
    if (which < 200 && !columns.entries.empty())
        id = columns.entries[which % columns.entries.size()].id;
    else if (which < 230)
        id = "*";
    else
        id = in.text();
    int32 op = static_cast<int8_t>(in.byte());
    const bool negate = in.byte() & 1;
    std::string text;
    Variant value;
    switch (in.byte() % 4)
    {
    case 0:
    {
        int64 number = 0;
        for (int i = 0; i < 8; ++i) number = (number << 8) | in.byte();
        value = Variant(number);
        break;
    }
    case 1:
    {
        uint64 bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | in.byte();
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        value = Variant(number);
        break;
    }
    case 2:
        text = in.text();
        value = Variant(text.c_str());
        break;
    default:
        break;
    }
    // The constructor copies the value.
    return new WzMedia::Condition(id.c_str(), value, op, negate);
}

std::string filterFuzzSchema(Sqlite::Database& database)
{
    Sqlite::Query query(database, "SELECT group_concat(sql, ';') FROM sqlite_master", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    std::string schema;
    if (query.step()) schema = query.columnText(0);
    return schema;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    WzMedia::MediaBase* base = WzMedia::MediaBase::instance();
    if (!base || !base->getDatabase() || size > 4096) return 0;
    const WzMedia::MediaColumns& columns = base->getTable()->columns();
    FilterFuzzInput in{data, size};
    WzMedia::Filter* filter = filterFuzzNode(in, columns, 0);
    WzMedia::MediaBase::FilterText text;
    const bool written = WzMedia::MediaBase::appendFilter(columns, text, filter);
    if (filter) filter->releaseRef();
    if (!written) return 0;

    static const std::string schema = filterFuzzSchema(*base->getDatabase());
    {
        const std::string sql = "SELECT count(*) FROM media WHERE" + text.sql;
        Sqlite::Query query(*base->getDatabase(), sql.c_str(), true);
        int32 index = 1;
        for (const std::u16string& value : text.values)
            query.bindText(index++, Veltraxon::ConstString(value.c_str()));
        Sqlite::Transaction transaction(query);
        query.begin();
        query.step();
    }
    if (filterFuzzSchema(*base->getDatabase()) != schema) __builtin_trap();
    return 0;
}
