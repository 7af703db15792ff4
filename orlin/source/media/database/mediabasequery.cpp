// Reading the media database: searches in growing batches, distinct values,
// the children of a folder and the look-up of one path.
//
// Locations match by the exact address prefix (after P + "/", before P +
// "0"): LIKE would ignore the case of ASCII letters and read "_" and "%" in a
// folder name as wildcards. Filter values come from stored configurations and
// typed search text, so each is bound as a text parameter; column names are
// quoted.

#include "media/database/mediabase.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabaseurl.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"
#include "media/attributes/attributehandler.h"
#include "media/scanner/scanfilesysargs.h"

#include "audio/media/mediafilter.h"
#include "base/strings/utf8text.h"
#include "base/threads/fthread.h"
#include "base/values/cmvariant.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace WzMedia
{

namespace
{

std::u16string queryWideUtf8(const std::string& utf8)
{
    Veltraxon::String wide;
    wide.fromUtf8(utf8.c_str());
    wide.toWideString();
    const char16* chars = wide.text16();
    return chars ? std::u16string(chars) : std::u16string();
}

void queryBind(Sqlite::Query& query, int32& index, const std::u16string& text)
{
    query.bindText(index++, Veltraxon::ConstString(text.c_str()));
}

// The location part of a WHERE clause and what it binds, in order.
struct QueryLocations
{
    struct Bound
    {
        std::u16string lower, upper;
        int32 depth;
    };
    std::vector<Bound> bounds;
    bool recursive = true;

    void collect(const CmArray& locations, VolumesManager* volumes)
    {
        for (int32 i = 0; i < locations.count(); ++i)
        {
            CmObject* item = locations.at(i);
            if (!item || !item->isA("FPath")) continue;
            MediaBaseUrl url(*static_cast<FPath*>(item), volumes);
            std::string prefix = url.utf8();
            bounds.push_back({queryWideUtf8(prefix + "/"), queryWideUtf8(prefix + "0"), url.depth() + 1});
        }
    }
    void write(std::string& sql) const
    {
        if (bounds.empty())
        {
            sql += "0";
            return;
        }
        sql += "(";
        for (size_t i = 0; i < bounds.size(); ++i)
        {
            if (i > 0) sql += " OR ";
            sql += recursive ? "(url > ? AND url < ?)" : "(url > ? AND url < ? AND depth=?)";
        }
        sql += ")";
    }
    void bind(Sqlite::Query& query, int32& index) const
    {
        for (const Bound& bound : bounds)
        {
            queryBind(query, index, bound.lower);
            queryBind(query, index, bound.upper);
            if (!recursive) query.bindInt(index++, bound.depth);
        }
    }
};

bool queryStopped(IMediaReceiver* receiver)
{
    return receiver->isFinished() || receiver->isDone();
}

} // namespace

void formatValue(Veltraxon::String& out, const Variant& value)
{
    char buffer[64];
    switch (value.getKind())
    {
    case Variant::kInteger:
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value.intValue));
        out = Veltraxon::String(buffer);
        return;
    case Variant::kFloat:
    {
        const double number = value.floatValue;
        int32 decimals = 16;
        if (std::isfinite(number) && number != 0.0)
            decimals = 16 - static_cast<int32>(std::log10(std::fabs(number)));
        // Tiny and huge values would ask for hundreds of digits.
        decimals = std::max(0, std::min(decimals, 32));
        std::snprintf(buffer, sizeof buffer, "%.*lf", static_cast<int>(decimals), number);
        buffer[18] = 0;
        out = Veltraxon::String(buffer);
        return;
    }
    default:
    {
        Veltraxon::String text;
        if (!text.fromVariant(value)) text = Veltraxon::String("");
        out.take(text);
        return;
    }
    }
}

// Filter to SQL

void MediaBase::appendCondition(FilterText& out, const char* column, int32 op, const Variant& value)
{
    const std::string c = Sqlite::quoteIdentifier(column);
    if (op == Condition::kIsEmpty)
    {
        out.sql += c + " ISNULL";
        return;
    }
    Veltraxon::String text;
    formatValue(text, value);
    const std::u16string v = utf16Of(text);
    switch (op)
    {
    case Condition::kGreater:
        out.sql += c + " > ?";
        out.values.push_back(v);
        break;
    case Condition::kLess:
        out.sql += c + " < ?";
        out.values.push_back(v);
        break;
    case Condition::kGreaterOrEqual:
        out.sql += c + " >= ?";
        out.values.push_back(v);
        break;
    case Condition::kLessOrEqual:
        out.sql += "(" + c + " <= ? OR " + c + " LIKE ?)";
        out.values.push_back(v);
        out.values.push_back(v + u"%");
        break;
    case Condition::kContains:
        out.sql += c + " LIKE ?";
        out.values.push_back(u"%" + v + u"%");
        break;
    case Condition::kOmits:
        out.sql += "(" + c + " ISNULL OR " + c + " NOT LIKE ?)";
        out.values.push_back(u"%" + v + u"%");
        break;
    default:
        if (std::string(column) == "FileName")
        {
            if (FileNameAttributeHandler::isShowingExtensions())
            {
                out.sql += c + " LIKE ?";
                out.values.push_back(v);
            }
            else
            {
                // A name matches with any extension.
                out.sql += "(" + c + " LIKE ? OR " + c + " LIKE ?)";
                out.values.push_back(v);
                out.values.push_back(v + u".%");
            }
        }
        else
        {
            out.sql += c + "=?";
            out.values.push_back(v);
        }
        break;
    }
}

int32 MediaBase::appendFilterPart(const MediaColumns& columns, FilterText& out, Filter* filter)
{
    if (!filter) return -2;
    if (filter->isA("WzMedia::Condition"))
    {
        auto* condition = static_cast<Condition*>(filter);
        const std::string id = utf8Of(condition->attribId);
        if (condition->negate) out.sql += "NOT ";
        if (id == Condition::kAnyAttribute)
        {
            out.sql += "(";
            for (size_t i = 0; i < columns.entries.size(); ++i)
            {
                if (i > 0) out.sql += " OR ";
                appendCondition(out, columns.entries[i].id.c_str(), condition->op, condition->value);
            }
            // No columns at all: nothing can match.
            if (columns.entries.empty()) out.sql += "0";
            out.sql += ")";
        }
        else
        {
            if (!columns.find(id.c_str())) out.unknownColumn = true;
            appendCondition(out, id.c_str(), condition->op, condition->value);
        }
        return -1;
    }
    if (!filter->isA("WzMedia::CompoundFilter")) return -2;
    auto* compound = static_cast<CompoundFilter*>(filter);
    const int32 mode = compound->type == CompoundFilter::kAllOf ? 0 : 1;
    int32 written = 0;
    for (int32 i = 0; i < compound->countFilters(); ++i)
    {
        FilterText child;
        const int32 kind = appendFilterPart(columns, child, compound->getFilter(i));
        if (kind == -2) continue;
        if (written > 0) out.sql += mode == 0 ? " AND " : " OR ";
        if (kind == -1 || kind == mode)
            out.sql += child.sql;
        else
            out.sql += "(" + child.sql + ")";
        out.values.insert(out.values.end(), child.values.begin(), child.values.end());
        out.unknownColumn = out.unknownColumn || child.unknownColumn;
        ++written;
    }
    if (written == 0) return -2;
    return written == 1 ? -1 : mode;
}

bool MediaBase::appendFilter(const MediaColumns& columns, FilterText& out, Filter* filter)
{
    FilterText part;
    const int32 kind = appendFilterPart(columns, part, filter);
    if (kind == -2) return false;
    out.sql += kind == 1 ? "(" + part.sql + ")" : " " + part.sql;
    out.values.insert(out.values.end(), part.values.begin(), part.values.end());
    out.unknownColumn = out.unknownColumn || part.unknownColumn;
    return true;
}

// Reading

bool MediaBase::search(ScanFileSysArgs& request)
{
    IMediaReceiver* receiver = request.receiver;
    if (!receiver) return true;
    receiver->beginWork();
    struct EndWork
    {
        IMediaReceiver* receiver;
        ~EndWork() { receiver->endWork(); }
    } endWork{receiver};

    if (!database || !table) return true;
    const MediaColumns& columns = table->columns();
    QueryLocations where;
    where.recursive = request.recursive;
    if (!request.everywhere) where.collect(request.locations, volumes);

    std::string sql = "SELECT * FROM media WHERE ";
    FilterText filter;
    const bool filtered = appendFilter(columns, filter, request.filter);
    if (!request.everywhere)
    {
        where.write(sql);
        if (filtered) sql += " AND" + filter.sql;
    }
    else
        sql += filtered ? filter.sql : " 1";

    // A condition on a missing column prepares to nothing: no rows.
    std::unique_ptr<Sqlite::Query> query;
    if (!filter.unknownColumn) query = std::make_unique<Sqlite::Query>(*database, sql.c_str(), true);
    if (!query || !query->isPrepared())
    {
        if (queryStopped(receiver)) return false;
        receiver->receive(new CmArray(0, 0));
        return false;
    }
    int32 index = 1;
    where.bind(*query, index);
    for (const std::u16string& value : filter.values) queryBind(*query, index, value);
    query->begin();
    Sqlite::Transaction transaction(*query);

    if (queryStopped(receiver)) return true;
    auto* hook = new QueryCancelAutoHook(*query, receiver);
    struct Unhook
    {
        QueryCancelAutoHook* hook;
        ~Unhook()
        {
            hook->unregister();
            hook->releaseRef();
        }
    } unhook{hook};

    const int32 limit = receiver->getBatchSize();
    int32 size = 1;
    int32 step = 1;
    for (;;)
    {
        auto* batch = new CmArray(size > 0 ? size : 1, size > 0 ? size : 10);
        batch->ownership = 1;
        int32 filled = 0;
        for (;;)
        {
            if (filled >= size && limit >= 0) break;
            if (queryStopped(receiver))
            {
                batch->releaseRef();
                return true;
            }
            if (!query->step())
            {
                if (queryStopped(receiver))
                    batch->releaseRef();
                else
                    receiver->receive(batch);
                return false;
            }
            FNPath* path = table->makeItemPath(*query, volumes);
            if (!path) continue;
            auto* medium = new DatabaseMedium;
            if (IAttributes* attributes = medium->getInfo()) MediaTable::readRow(*query, *attributes, columns);
            medium->setPath(path);
            path->releaseRef();
            batch->add(medium);
            ++filled;
        }
        if (size < limit)
        {
            size = std::min(9 * step, limit);
            step *= 10;
        }
        if (queryStopped(receiver))
        {
            batch->releaseRef();
            return true;
        }
        receiver->receive(batch);
        Veltraxon::FThread::sleep(2);
    }
}

bool MediaBase::distinctValues(const char* attribId, const CmArray* locations, Filter* filter, bool recursive,
                               CmArray& list, const std::atomic<bool>* cancel, bool everywhere)
{
    if (!database || !table || !attribId) return true;
    const MediaColumns& columns = table->columns();
    const MediaColumn* column = columns.find(attribId);
    if (!column || !column->handler) return true;
    const std::string id = Sqlite::quoteIdentifier(attribId);

    QueryLocations where;
    where.recursive = recursive;
    std::string sql = "SELECT DISTINCT " + id + " FROM media WHERE ";
    if (!everywhere)
    {
        if (locations) where.collect(*locations, volumes);
        where.write(sql);
        sql += " AND ";
    }
    sql += id + " NOTNULL";
    FilterText filterText;
    if (appendFilter(columns, filterText, filter)) sql += " AND" + filterText.sql;
    sql += " ORDER BY " + id;
    if (filterText.unknownColumn) return false;

    Sqlite::Query query(*database, sql.c_str(), true);
    if (!query.isPrepared()) return false;
    int32 index = 1;
    where.bind(query, index);
    for (const std::u16string& value : filterText.values) queryBind(query, index, value);
    query.begin();
    Sqlite::Transaction transaction(query);
    const int32 type = column->handler->valueType();
    for (;;)
    {
        if (cancel && cancel->load()) return true;
        if (!query.step()) return false;
        switch (type)
        {
        case AttributeHandler::kTextValue:
        case AttributeHandler::kObjectValue:
        {
            Veltraxon::String text;
            query.columnText(0, text);
            if (text.isEmpty()) break;
            text.toWideString();
            auto* value = new CmVariant(text.text16());
            value->makeOwned();
            list.add(value);
            break;
        }
        case AttributeHandler::kIntegerValue:
        case AttributeHandler::kYesNoValue:
            list.add(new CmVariant(query.columnInt64(0)));
            break;
        case AttributeHandler::kRealValue:
            list.add(new CmVariant(query.columnDouble(0)));
            break;
        default:
            break;
        }
    }
}

int32 MediaBase::listChildren(const FPath& folder, CmArray& list)
{
    if (!database) return 0;
    MediaBaseUrl url(folder, volumes);
    const std::string prefix = url.utf8();
    // A column the file lacks is asked as NULL: quoted, SQLite would take
    // the unknown name for a text and every row would carry it.
    auto column = [this](const char* id)
    { return table && table->columns().find(id) ? Sqlite::quoteIdentifier(id) : std::string("NULL"); };
    const std::string sql = "SELECT url, " + column("FileName") + ", " + column("MediaType") + ", " +
                            column("FileDModified") + " FROM media WHERE url > ? AND url < ? AND depth=?";
    Sqlite::Query query(*database, sql.c_str(), true);
    if (!query.isPrepared()) return 0;
    int32 index = 1;
    queryBind(query, index, queryWideUtf8(prefix + "/"));
    queryBind(query, index, queryWideUtf8(prefix + "0"));
    query.bindInt(index, url.depth() + 1);
    query.begin();
    Sqlite::Transaction transaction(query);
    while (query.step())
    {
        Veltraxon::String address, name, type;
        query.columnText(0, address);
        address.toWideString();
        query.columnText(1, name);
        query.columnText(2, type);
        const bool isFolder = !type.isEmpty() && utf16Of(type) == u"Folder";
        FNPath* path = MediaBaseUrl(address.text16()).toPath(isFolder, volumes);
        if (!path) continue;
        if (!query.isNull(1) && !name.isEmpty()) path->setName(name.text16());
        list.add(new MediaBaseFileInfo(path, query.columnInt64(3)));
    }
    return 0;
}

bool MediaBase::lookup(const FPath& path, IAttributes& attributes)
{
    if (!database || !table) return true;
    MediaBaseUrl url(path, volumes);
    Sqlite::Query query(*database, "SELECT * FROM media WHERE url=?", true);
    if (!query.isPrepared()) return true;
    query.bindText(1, url);
    query.begin();
    Sqlite::Transaction transaction(query);
    if (!query.step()) return true;
    table->readRow(query, attributes);
    return false;
}

DatabaseMedium* MediaBase::findMedium(const FPath& path)
{
    auto* medium = new DatabaseMedium;
    IAttributes* attributes = medium->getInfo();
    if (!attributes || lookup(path, *attributes))
    {
        medium->releaseRef();
        return nullptr;
    }
    auto* copy = static_cast<FPath*>(path.clone());
    medium->setPath(copy);
    copy->releaseRef();
    return medium;
}

} // namespace WzMedia
