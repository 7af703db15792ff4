/*
 * Maps attributes to the column pairs that hold them in the SQLite table media, one column for the
 * value and one for its flags, with rows in attribs recording type, name and removal. A file is
 * prepared first, by createTables when it is new or checkSchema when it has the table; columns can
 * then be added, renamed or removed. The map is copied on write: a change copies the entries under
 * the lock, finds their positions among the column names last read from the file and publishes a
 * new state, while readers go on with the state they hold.
 */
#include "media/database/mediatable.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediabaseurl.h"
#include "media/database/sqlitedatabase.h"

#include "audio/media/pattributes.h"
#include "base/strings/variant.h"

#include <algorithm>
#include <cstring>

namespace WzMedia
{

namespace
{

// Bit 0 of attribs.flags. Removal only sets this bit: the columns and their data stay in the file,
// so the attribute can be taken up again later.
constexpr int64 kRemovedAttribute = 1;

std::string mediaTableFlagName(const std::string& id)
{
    return "f_" + id;
}

int32 mediaTableFloatPrecision(AttributeHandler* handler)
{
    // The isA check has to come before the cast, since not every real-valued handler need be a
    // FloatAttributeHandler. Others are stored with precision 0.
    if (handler->valueType() == AttributeHandler::kRealValue && handler->isA("WzMedia::FloatAttributeHandler"))
        return static_cast<FloatAttributeHandler*>(handler)->precision;
    return 0;
}

// The stored flags of an attribute; false when it has no row.
bool mediaTableStoredFlags(Sqlite::Database& database, const char* id, int64& flags)
{
    // Without a row, flags keeps the value the caller gave it; removeColumn relies on that and
    // starts from 0.
    Sqlite::Query query(database, "SELECT flags FROM attribs WHERE id=?", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    query.bindText(1, Veltraxon::ConstString(id));
    if (!query.step()) return false;
    flags = query.columnInt64(0);
    return true;
}

void mediaTableWriteFlags(Sqlite::Database& database, const char* id, int64 flags)
{
    Sqlite::Query update(database, "UPDATE attribs SET flags=? WHERE id=?", false);
    update.bindInt64(1, flags);
    update.bindText(2, Veltraxon::ConstString(id));
    update.execute();
}

// A row of attribs.
struct MediaTableAttribRow
{
    std::string id;
    std::string type;
    bool typeNull = true;
    std::u16string name;
    int32 precision = 0;
    int64 flags = 0;
};

// The reverse of sqlTypeName for the names kept in attribs.type. A NULL or unknown type gives 0,
// and the caller then makes no user attribute of the row.
uint16 mediaTableUserKind(const MediaTableAttribRow& row)
{
    if (row.typeNull) return 0;
    if (row.type == "TEXT") return UserAttribute::kText;
    if (row.type == "REAL") return UserAttribute::kNumber;
    if (row.type == "BOOL") return UserAttribute::kSwitch;
    if (row.type == "INTEGER") return UserAttribute::kInteger;
    return 0;
}

// One row of attribs into the column table: a registered attribute's own
// handler, else a user attribute made from the row.
void mediaTableTakeAttribRow(MediaTable& table, const MediaTableAttribRow& row, AttributeRegistry& registry,
                             MediaDefaults& defaults, std::vector<std::string>& formerlyIndexed)
{
    // addColumnEntry does not look for duplicates, so an id that already has an entry is turned
    // away here.
    if (row.id.empty() || table.hasColumn(row.id.c_str())) return;
    if (AttributeHandler* handler = registry.findHandler(row.id.c_str(), false))
    {
        // A registered attribute: its own handler, never a user one.
        if (handler->valueType() == AttributeHandler::kNoValue) return;
        table.addColumnEntry(handler, row.id.c_str());
        // Only collected here, because the query over attribs is still open; checkSchema drops the
        // "_idx" indexes once it has ended.
        if (handler->indexed) formerlyIndexed.push_back(row.id);
        return;
    }
    uint16 kind = mediaTableUserKind(row);
    if (kind == 0) return;
    UserAttribute* record = defaults.findUserAttribute(row.id.c_str());
    if (!record)
    {
        record = new UserAttribute(row.id.c_str(), row.name.c_str(), kind, static_cast<int16>(row.precision));
        defaults.addUserAttributeRecord(record);
    }
    // A removed user attribute keeps its record, marked as removed, but gets neither handler nor
    // entry. As it is not registered from here, addMissingColumns does not bring it back.
    if (row.flags & kRemovedAttribute)
    {
        record->removed = 1;
        return;
    }
    if (AttributeHandler* handler = MediaDefaults::createUserAttributeHandler(record))
    {
        registry.addHandler(handler);
        table.addColumnEntry(handler, row.id.c_str());
    }
}

} // namespace

// Used both as the declared column type and as the text in attribs.type, so a changed name would
// no longer be recognised by mediaTableUserKind in files already written. Objects are stored as
// text, which readRow parses back. A type without a value gives an empty string.
const char* sqlTypeName(int32 valueType)
{
    switch (valueType)
    {
    case AttributeHandler::kTextValue:
    case AttributeHandler::kObjectValue:
        return "TEXT";
    case AttributeHandler::kIntegerValue:
        return "INTEGER";
    case AttributeHandler::kYesNoValue:
        return "BOOL";
    case AttributeHandler::kRealValue:
        return "REAL";
    default:
        return "";
    }
}

const MediaColumn* MediaColumns::find(const char* id) const
{
    int32 index = indexOf(id);
    return index < 0 ? nullptr : &entries[static_cast<size_t>(index)];
}

int32 MediaColumns::indexOf(const char* id) const
{
    if (!id) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id) return static_cast<int32>(i);
    return -1;
}

// An empty state is published at once, so that there is a state to read before the first entry is
// added.
MediaTable::MediaTable()
{
    states.push_back(std::make_unique<MediaColumns>());
    current.store(states.back().get());
}

// Releases the one reference that each addColumnEntry took. Handlers of removed columns are held
// until now as well, because older states still point to them.
MediaTable::~MediaTable()
{
    for (AttributeHandler* handler : held) handler->releaseRef();
}

AttributeHandler* MediaTable::findColumn(const char* id) const
{
    const MediaColumn* found = columns().find(id);
    return found ? found->handler : nullptr;
}

std::string MediaTable::flagColumnName(const AttributeHandler* handler)
{
    return handler ? mediaTableFlagName(handler->id) : std::string();
}

int32 MediaTable::getMediaTypeColumn() const
{
    const MediaColumn* found = columns().find("MediaType");
    return found ? found->valueColumn : -1;
}

int32 MediaTable::getFileNameColumn() const
{
    const MediaColumn* found = columns().find("FileName");
    return found ? found->valueColumn : -1;
}

// Sets each entry's indexes into the file's column order, or -1 for a column the file lacks. In a
// table made by createTables, id, depth and url take 0 to 2, so the first attribute has its value
// at 3 and its flags at 4, the second 5 and 6. Reads physical, so the caller holds the lock.
std::vector<MediaColumn> MediaTable::positioned(std::vector<MediaColumn> entries) const
{
    for (MediaColumn& entry : entries)
    {
        auto at = [this](const std::string& name) {
            auto found = std::find(physical.begin(), physical.end(), name);
            return found == physical.end() ? -1 : static_cast<int32>(found - physical.begin());
        };
        entry.valueColumn = at(entry.id);
        entry.flagColumn = at(mediaTableFlagName(entry.id));
    }
    return entries;
}

// Call with the lock held. The state is complete before the release store makes it visible, and is
// not changed afterwards. Replaced states stay in the list until the table is destroyed, so a
// reader's reference to an older one remains valid without a lock; the cost is one kept copy per
// change.
void MediaTable::publish(std::vector<MediaColumn> entries)
{
    auto state = std::make_unique<MediaColumns>();
    state->entries = positioned(std::move(entries));
    current.store(state.get(), std::memory_order_release);
    states.push_back(std::move(state));
}

void MediaTable::addColumnEntry(AttributeHandler* handler, const char* id)
{
    if (!handler) return;
    std::lock_guard<std::mutex> guard(lock);
    handler->retain();
    held.push_back(handler);
    // Copying and publishing happen under one lock; otherwise two simultaneous changes could start
    // from the same entries and one would be lost.
    std::vector<MediaColumn> entries = columns().entries;
    MediaColumn entry;
    entry.handler = handler;
    entry.id = id ? id : handler->id;
    entries.push_back(entry);
    publish(std::move(entries));
}

// Reads the column names anew and publishes the same entries with fresh positions. Needed after
// every change to the columns of media, since positions are computed from this list and not from
// the file. The query runs before the lock is taken, which then covers only the exchange.
void MediaTable::resolve(Sqlite::Database& database)
{
    std::vector<std::string> names;
    {
        Sqlite::Query query(database, "PRAGMA table_info(media)", true);
        Sqlite::Transaction transaction(query);
        // Column 1 of table_info is the name; the rows come in table order, so an index in this
        // list is a column index of the table.
        query.begin();
        while (query.step()) names.emplace_back(query.columnText(1));
    }
    std::lock_guard<std::mutex> guard(lock);
    physical = std::move(names);
    publish(columns().entries);
}

void MediaTable::createTables(Sqlite::Database& database)
{
    std::string sql = "CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT";
    for (AttributeHandler* handler : AttributeRegistry::instance().handlers())
    {
        if (handler->valueType() == AttributeHandler::kNoValue) continue;
        // The table does not exist yet, so the entry is published with positions of -1; the
        // resolve below fills them in.
        addColumnEntry(handler, handler->getId());
        sql += "," + Sqlite::quoteIdentifier(handler->getId()) + " " + sqlTypeName(handler->valueType());
        sql += "," + Sqlite::quoteIdentifier(flagColumnName(handler).c_str()) + " INTEGER";
    }
    sql += ")";
    database.execute(sql.c_str());
    database.execute("CREATE UNIQUE INDEX f1 ON media (url)");
    // The type column is declared INTEGER but receives names such as "TEXT". SQLite's INTEGER
    // affinity leaves text that does not look like a number unchanged, so the names read back as
    // written.
    database.execute("CREATE TABLE attribs (id TEXT PRIMARY KEY, type INTEGER, name TEXT, precision INTEGER, flags "
                     "INTEGER)");
    resolve(database);
    for (const MediaColumn& entry : columns().entries) storeAttribute(database, entry.handler);
}

// Brings an existing file into line with the registered attributes. False means there is no media
// table, and nothing has been changed then. The order matters: entries come from attribs first,
// then missing columns are made, then indexes are replaced, and the positions are read last.
bool MediaTable::checkSchema(Sqlite::Database& database, int32 storedMajor, int32 storedMinor)
{
    if (!database.tableExists("media")) return false;

    // Columns are resolved against the file as it is, before it is changed.
    resolve(database);

    // Each row is taken as it is read: nothing here writes to the file.
    AttributeRegistry& registry = AttributeRegistry::instance();
    MediaDefaults& defaults = MediaDefaults::instance();
    // The inner scope ends the query and its transaction before the statements below alter the
    // table; SQLite refuses to drop an index while a read is still in progress on the connection.
    std::vector<std::string> formerlyIndexed;
    {
        Sqlite::Query query(database, "SELECT id, type, name, precision, flags FROM attribs", true);
        Sqlite::Transaction transaction(query);
        query.begin();
        while (query.step())
        {
            MediaTableAttribRow row;
            row.id = query.columnText(0);
            row.typeNull = query.isNull(1);
            row.type = query.columnText(1);
            Veltraxon::String name;
            query.columnText(2, name);
            row.name = name.text16();
            row.precision = query.columnInt(3);
            row.flags = query.columnInt64(4);
            mediaTableTakeAttribRow(*this, row, registry, defaults, formerlyIndexed);
        }
    }

    // Major version -1 marks a file whose entries all get a flag column here. The positions in the
    // entries are still those from the resolve at the top, so flagColumn stays -1 even after the
    // column was added; hence the test for -1 in the next loop.
    if (storedMajor == -1)
        for (const MediaColumn& entry : columns().entries) addFlagColumn(database, entry.handler);
    // An entry whose value column the file lacks would break every insert:
    // its columns are made.
    for (const MediaColumn& entry : columns().entries)
    {
        if (entry.valueColumn < 0)
            appendColumnPair(database, entry.handler, true);
        else if (entry.flagColumn < 0 && storedMajor != -1)
            addFlagColumn(database, entry.handler);
    }
    addMissingColumns(database);

    for (const std::string& id : formerlyIndexed)
        database.execute(("DROP INDEX " + Sqlite::quoteIdentifier((id + "_idx").c_str())).c_str());
    // An index has to be gone before another can be created under its name. A stored version of
    // 1.x or 2.0 loses its f1 here, while 2.1 keeps it.
    if (storedMajor < 2 || (storedMajor == 2 && storedMinor == 0)) database.execute("DROP INDEX f1");
    database.execute("DROP INDEX f2");
    database.execute("DROP INDEX f1f2");
    database.execute("DROP INDEX f1f3");
    database.execute("CREATE UNIQUE INDEX f1 ON media (url)");
    resolve(database);
    return true;
}

// SQLite appends the new column at the end of the table, so the positions of the existing ones
// stay right. Rows already present hold NULL in it.
void MediaTable::addFlagColumn(Sqlite::Database& database, AttributeHandler* handler)
{
    if (!handler) return;
    database.execute(("ALTER TABLE media ADD COLUMN " + Sqlite::quoteIdentifier(flagColumnName(handler).c_str()) +
                      " INTEGER")
                         .c_str());
}

// The result speaks for the value column alone, and is true when none was asked for.
bool MediaTable::appendColumnPair(Sqlite::Database& database, AttributeHandler* handler, bool withValue)
{
    bool done = true;
    if (withValue)
        done = database.execute(("ALTER TABLE media ADD COLUMN " + Sqlite::quoteIdentifier(handler->getId()) + " " +
                                 sqlTypeName(handler->valueType()))
                                    .c_str());
    addFlagColumn(database, handler);
    return done;
}

void MediaTable::storeAttribute(Sqlite::Database& database, AttributeHandler* handler, const char16* displayName)
{
    if (!handler) return;
    int64 flags = 0;
    if (mediaTableStoredFlags(database, handler->getId(), flags))
    {
        // Offering a removed attribute again clears just bit 0, so flags of 1 become 0. The row's
        // type, name and precision stay as stored, and displayName is not used.
        if (flags & kRemovedAttribute) mediaTableWriteFlags(database, handler->getId(), flags & ~kRemovedAttribute);
        return;
    }
    Sqlite::Query insert(database, "INSERT INTO attribs (id, type, name, precision, flags) VALUES (?,?,?,?,?)", false);
    insert.bindText(1, Veltraxon::ConstString(handler->getId()));
    insert.bindText(2, Veltraxon::ConstString(sqlTypeName(handler->valueType())));
    insert.bindText(3, Veltraxon::ConstString(displayName ? displayName : handler->getDisplayName()));
    insert.bindInt(4, mediaTableFloatPrecision(handler));
    insert.bindInt64(5, 0);
    insert.execute();
}

void MediaTable::renameAttribute(Sqlite::Database& database, AttributeHandler* handler, const char16* displayName)
{
    if (!handler || handler->id.empty()) return;
    {
        Sqlite::Query update(database, "UPDATE attribs SET name=? WHERE id=?", false);
        update.bindText(1, Veltraxon::ConstString(displayName ? displayName : handler->getDisplayName()));
        update.bindText(2, Veltraxon::ConstString(handler->getId()));
        update.execute();
    }
    changed(kColumnsChanged);
}

// Marks the attribute as removed in attribs and publishes a state without its entry; the columns
// remain in media. Without an entry of that id nothing is published or reported.
void MediaTable::removeColumn(Sqlite::Database& database, const char* id)
{
    if (!id) return;
    int64 flags = 0;
    mediaTableStoredFlags(database, id, flags);
    mediaTableWriteFlags(database, id, flags | kRemovedAttribute);
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<MediaColumn> entries = columns().entries;
        auto found = std::find_if(entries.begin(), entries.end(), [id](const MediaColumn& e) { return e.id == id; });
        if (found == entries.end()) return;
        entries.erase(found);
        publish(std::move(entries));
    }
    // Called after the lock's scope has ended, so that code reacting to the change can take the
    // lock itself.
    changed(kColumnsChanged);
}

// Works from the file outwards: the columns first, then the attribs row, then the entry. Between
// addColumnEntry and resolve a newly made column has position -1, which readRow skips. The lock is
// held only to look at physical, because addColumnEntry and resolve take the same non-recursive
// mutex.
void MediaTable::addColumn(Sqlite::Database& database, AttributeHandler* handler, const char16* displayName)
{
    if (!handler || handler->valueType() == AttributeHandler::kNoValue || hasColumn(handler->getId())) return;
    bool hasValueColumn, hasFlagColumn;
    {
        std::lock_guard<std::mutex> guard(lock);
        hasValueColumn = std::find(physical.begin(), physical.end(), handler->id) != physical.end();
        hasFlagColumn = std::find(physical.begin(), physical.end(), flagColumnName(handler)) != physical.end();
    }
    // A removed attribute offered again finds its columns in the file.
    if (!hasValueColumn)
        appendColumnPair(database, handler, true);
    else if (!hasFlagColumn)
        addFlagColumn(database, handler);
    storeAttribute(database, handler, displayName);
    addColumnEntry(handler, handler->getId());
    resolve(database);
    changed(kColumnsChanged);
}

void MediaTable::addMissingColumns(Sqlite::Database& database)
{
    // Collected before anything is added, as each addColumn publishes a new state. addColumn tests
    // the id again, so two handlers with one id produce a single column pair.
    std::vector<AttributeHandler*> missing;
    for (AttributeHandler* handler : AttributeRegistry::instance().handlers())
        if (handler->valueType() != AttributeHandler::kNoValue && !hasColumn(handler->getId()))
            missing.push_back(handler);
    for (AttributeHandler* handler : missing) addColumn(database, handler);
}

// The query must deliver the columns of media in table order, and the snapshot must describe that
// same order, since values are fetched by position.
void MediaTable::readRow(Sqlite::Query& query, IAttributes& attributes, const MediaColumns& snapshot)
{
    int32 count = query.columnCount();
    for (const MediaColumn& entry : snapshot.entries)
    {
        int32 c = entry.valueColumn;
        // Passes over columns missing from the file and those beyond the end of the query's
        // result. A NULL value leaves the attribute unset and its flags unread, whereas an empty
        // text or an object that fails to parse leaves the value unset but still applies the
        // flags.
        if (c < 0 || c >= count || query.isNull(c)) continue;
        const char* id = entry.id.c_str();
        switch (entry.handler->valueType())
        {
        case AttributeHandler::kTextValue:
        {
            Veltraxon::String text;
            query.columnText(c, text);
            if (!text.isEmpty()) attributes.setAttribute(id, Variant(text.text16()), 0);
            break;
        }
        case AttributeHandler::kIntegerValue:
        case AttributeHandler::kYesNoValue:
            attributes.setAttribute(id, Variant(query.columnInt64(c)), 0);
            break;
        case AttributeHandler::kRealValue:
            attributes.setAttribute(id, Variant(query.columnDouble(c)), 0);
            break;
        case AttributeHandler::kObjectValue:
        {
            Veltraxon::String text;
            query.columnText(c, text);
            if (text.isEmpty() || !entry.handler->isA("WzMedia::ObjectAttributeHandler")) break;
            Variant value;
            if (!static_cast<ObjectAttributeHandler*>(entry.handler)->parseValue(text.text16(), value)) break;
            // The set takes over a reference of its own; the variant keeps its.
            if (value.getKind() == Variant::kObject && value.object) value.object->addRef();
            attributes.setAttribute(id, value, 0);
            break;
        }
        default:
            break;
        }
        if (entry.flagColumn >= 0 && entry.flagColumn < count)
            attributes.setAttributeFlags(id, static_cast<uint32>(query.columnInt64(entry.flagColumn) & 0xFFFFFFFF));
    }
}

FNPath* MediaTable::makeItemPath(Sqlite::Query& query, VolumesManager* volumes) const
{
    Veltraxon::String text;
    // Column 2 is url, after id and depth, as createTables lays the table out.
    query.columnText(2, text);
    MediaBaseUrl url(text.text16());
    Veltraxon::String type;
    int32 typeColumn = getMediaTypeColumn();
    if (typeColumn >= 0) query.columnText(typeColumn, type);
    // The kind of path comes from the MediaType text; without that column, or with an empty value,
    // the item is treated as a file.
    bool folder = !type.isEmpty() && std::u16string(type.text16()) == u"Folder";
    FNPath* path = url.toPath(folder, volumes);
    if (!path) return nullptr;
    int32 nameColumn = getFileNameColumn();
    Veltraxon::String name;
    if (nameColumn >= 0) query.columnText(nameColumn, name);
    // A stored FileName takes precedence over the name derived from the url; an empty one leaves
    // the path as it is.
    if (!name.isEmpty()) path->setName(name.text16());
    return path;
}

} // namespace WzMedia
