#pragma once
// WzMedia::MediaTable: which attribute lives in which columns of the media
// table. The `media` table holds id, depth and url, then a value column and a
// flag column ("f_" + id) per database attribute; the column set only grows
// during a run (a removed attribute keeps its columns in the file).
//
// Readers on any thread decode rows while the writer thread appends columns,
// so the column list is published as an immutable snapshot behind an atomic
// pointer: a query takes one snapshot for its whole run, and a change
// publishes a new one. Old snapshots stay until the table goes (schema
// changes are a handful a run). Each entry knows the physical positions of
// its two columns in "SELECT *", read from the file, so rows decode by column
// name even after an attribute before them was removed, or when an old file
// got its flag columns appended at the end.
//
// Every identifier is quoted in the statements it builds: user attribute
// names come from the file, and a blank, a keyword or a quote in one must not
// change what a statement does.

#include "base/object/cmobject.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FNPath;

namespace Sqlite
{
class Database;
class Query;
} // namespace Sqlite

namespace WzMedia
{

class AttributeHandler;
class IAttributes;
class VolumesManager;

// The SQL type name of a handler's value type; "" for one not stored.
const char* sqlTypeName(int32 valueType);

struct MediaColumn
{
    AttributeHandler* handler = nullptr; // held by the table
    std::string id;
    // Positions in "SELECT * FROM media"; -1 when the file lacks the column.
    int32 valueColumn = -1;
    int32 flagColumn = -1;
};

// One published state of the columns; never changed once published.
struct MediaColumns
{
    std::vector<MediaColumn> entries;
    // The entry of the id, or null.
    const MediaColumn* find(const char* id) const;
    int32 indexOf(const char* id) const;
};

class MediaTable : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaTable, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kColumnsChanged = 1;

    MediaTable();
    ~MediaTable() override;
    MediaTable(const MediaTable&) = delete;
    MediaTable& operator=(const MediaTable&) = delete;

    // The current snapshot; valid while the table lives.
    const MediaColumns& columns() const { return *current.load(std::memory_order_acquire); }

    // The four tables of a new file, the media columns in registry order.
    void createTables(Sqlite::Database& database);
    // Takes the columns of an existing file and brings it up to date; false
    // only when it has no media table.
    bool checkSchema(Sqlite::Database& database, int32 storedMajor, int32 storedMinor);

    // Appends an entry; its positions are found in the file's columns.
    void addColumnEntry(AttributeHandler* handler, const char* id);
    int32 columnIndex(const char* id) const { return columns().indexOf(id); }
    bool hasColumn(const char* id) const { return columns().find(id) != nullptr; }
    AttributeHandler* findColumn(const char* id) const;
    static std::string flagColumnName(const AttributeHandler* handler);
    // The "SELECT *" position of MediaType's value, -1 without it.
    int32 getMediaTypeColumn() const;
    int32 getFileNameColumn() const;

    // Schema work of the writer thread (run with its connection closed).
    // `displayName`, when given, is the name the work took when it was queued:
    // the GUI thread may rename the handler meanwhile.
    void addColumn(Sqlite::Database& database, AttributeHandler* handler, const char16* displayName = nullptr);
    void addFlagColumn(Sqlite::Database& database, AttributeHandler* handler);
    void storeAttribute(Sqlite::Database& database, AttributeHandler* handler, const char16* displayName = nullptr);
    void renameAttribute(Sqlite::Database& database, AttributeHandler* handler, const char16* displayName = nullptr);
    void removeColumn(Sqlite::Database& database, const char* id);
    void addMissingColumns(Sqlite::Database& database);

    // Decodes the current row of a "SELECT * FROM media" query.
    void readRow(Sqlite::Query& query, IAttributes& attributes) const { readRow(query, attributes, columns()); }
    static void readRow(Sqlite::Query& query, IAttributes& attributes, const MediaColumns& snapshot);
    // The path of the current row of such a query: a folder path for a
    // "Folder" row, its leaf the FileName column when that holds a text; a
    // new reference, or null when the address gives no path.
    FNPath* makeItemPath(Sqlite::Query& query, VolumesManager* volumes = nullptr) const;

private:
    // Re-reads the file's column names and publishes the entries with their
    // positions.
    void resolve(Sqlite::Database& database);
    void publish(std::vector<MediaColumn> entries);
    // Under the lock: a copy of the entries with positions from the names.
    std::vector<MediaColumn> positioned(std::vector<MediaColumn> entries) const;
    bool appendColumnPair(Sqlite::Database& database, AttributeHandler* handler, bool withValue);

    std::atomic<const MediaColumns*> current;
    mutable std::mutex lock;                           // guards what follows
    std::vector<std::unique_ptr<MediaColumns>> states; // every snapshot published
    std::vector<AttributeHandler*> held;               // one reference each
    std::vector<std::string> physical;                 // the media table's column names
};

} // namespace WzMedia
