#pragma once
// WzMedia::MediaBase: the media database, one SQLite file ("karnbox.db" in
// the settings folder, its rollback journal "karnbox.db-journal" beside it)
// with the tables dbinfo, volumes, media and attribs. Opening it creates a
// new file, or takes the stored one and brings its schema up to the
// attribute registry: versions 0 and 1 are thrown away, later ones upgraded,
// and a file SQLite cannot read (not a database, or corrupt) is moved aside
// as "karnbox.unreadable.db" and a new one made, so a damaged file never
// leaves an empty browser and dropped writes for good. A file is data, never
// code: one whose schema holds what the program never makes (a trigger, a
// view in place of a table, a generated column, another table) or that the
// library's quick check finds damaged is moved aside the same way.
//
// Every statement runs on a connection of its own; one writer thread
// (mediabasewriter.h) does all writing of media rows. The lock guards only
// the observer list.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/strings/variant.h"
#include "base/threads/flock.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Sqlite
{
class Database;
}

namespace WzMedia
{

class AttributeHandler;
class DatabaseMedium;
class Filter;
class IAttributes;
class IMedium;
class MediaBaseWriter;
class MediaTable;
class ScanFileSysArgs;
struct MediaColumns;
class Volume;
class VolumesManager;

// The text a condition compares with: integers as "%lld", floats with
// 16 minus the integer part of their decimal logarithm as decimals (cut to 18
// characters), anything else in its plain text form.
void formatValue(Veltraxon::String& out, const Variant& value);

class MediaBase : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MediaBase, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kMajorVersion = 2;
    static constexpr int32 kMinorVersion = 1;
    static constexpr int32 kPatchVersion = 0;
    static constexpr const char16* kFileName = u"karnbox.db";

    // The process-wide database at the default path, made on first call;
    // null once the terminator "MediaBase" has released it.
    static MediaBase* instance();
    // The process-wide database when it has been made, without making it.
    static MediaBase* existingInstance();
    // The terminator's half; later instance() calls answer null.
    static void destroy();
    // The default path: "karnbox.db" in the settings folder.
    static FNPath defaultPath();

    // Opens the path (deleting its files first when asked); without a path
    // the default one.
    explicit MediaBase(const FNPath* path = nullptr, bool deleteFirst = false);
    ~MediaBase() override;
    MediaBase(const MediaBase&) = delete;
    MediaBase& operator=(const MediaBase&) = delete;

    // False only when this object has a database already.
    bool open(const FNPath& path);
    // Releases the database and removes the file and its journal.
    void deleteDatabase(const FNPath& path);
    // False when no version text is stored; major is -1 then.
    bool readVersion(int32& major, int32& minor, int32& patch);
    bool getInfo(const char* key, Veltraxon::String& value);
    void setInfo(const char* key, const Veltraxon::ConstString& value);
    // Column 0 of the first row; the output stays when there is none.
    void selectInt(const char* sql, int32& value);
    void selectText(const char* sql, Veltraxon::String& value);
    bool execute(const char* sql);

    // The file and its journal.
    static void collectFiles(const FNPath& path, std::vector<FNPath>& list);
    // The default files when this is the process-wide database.
    void collectOwnFiles(std::vector<FNPath>& list);

    // The volumes table. An id of 0 is none.
    int32 findVolumeId(const Volume& volume);
    int32 maxVolumeId();
    // A new volume read from the table (the caller's reference), or null.
    Volume* loadVolume(int32 id);
    // Writes the volume's row.
    void addVolume(const Volume& volume);
    // The volumes register of this database.
    VolumesManager* getVolumes() const { return volumes; }

    // Writes go to the writer thread; these return at once.
    void insert(IMedium* medium, bool notify);
    void update(IMedium* medium, bool notify);
    using CmObject::update;
    void remove(const FPath* path, bool notify);
    void move(const FPath* oldPath, const FPath* newPath, bool notify);
    // False, nothing queued, without a database.
    bool addAttribute(AttributeHandler* handler);
    bool removeAttribute(const char* id);
    bool renameAttribute(AttributeHandler* handler);
    MediaBaseWriter* getWriter() const { return writer; }

    // Observers answer IDataBaseObserver; they are not held.
    void addObserver(CmObject* observer);
    void removeObserver(CmObject* observer);
    // The writer's report of one batch, on its thread.
    void notifyObservers(const CmArray& changes);

    // Reading back (mediabasequery.cpp). Locations match by exact address
    // prefix; every filter value is bound, never written into the text.
    //
    // Runs a search into the request's receiver in growing batches; true
    // when there was nothing to search for or the receiver stopped it
    // before the rows ended, false when the rows ended.
    bool search(ScanFileSysArgs& request);
    // The distinct non-null values of a column below the locations, in SQL
    // order (CmVariant objects appended to `list`); true when the attribute
    // is no column or `cancel` stopped it.
    bool distinctValues(const char* attribId, const CmArray* locations, Filter* filter, bool recursive,
                        CmArray& list, const std::atomic<bool>* cancel, bool everywhere);
    // One MediaBaseFileInfo per stored direct child of the folder.
    int32 listChildren(const FPath& folder, CmArray& list);
    // Fills the set from the path's row; true when there is no row.
    bool lookup(const FPath& path, IAttributes& attributes);
    // A new medium read from the path's row (the caller's reference), or null.
    DatabaseMedium* findMedium(const FPath& path);

    // Filter to SQL: the text gets "?" for every value, appended in order to
    // `values`. A condition on a name the table lacks sets `unknownColumn`,
    // which makes the statement match nothing.
    struct FilterText
    {
        std::string sql;
        std::vector<std::u16string> values;
        bool unknownColumn = false;
    };
    static void appendCondition(FilterText& out, const char* column, int32 op, const Variant& value);
    // -2 nothing written, -1 one comparison, else the join mode written.
    static int32 appendFilterPart(const MediaColumns& columns, FilterText& out, Filter* filter);
    // " " + part, or "(" + part + ")" for an OR group; true when written.
    static bool appendFilter(const MediaColumns& columns, FilterText& out, Filter* filter);

    Sqlite::Database* getDatabase() const { return database.get(); }
    MediaTable* getTable() const { return table; }
    // True when open made the tables in this run.
    bool wasCreated() const { return created; }

private:
    void releaseDatabase();
    // Moves an unreadable or foreign file (and its journal) aside; true when
    // it did.
    bool moveAsideWhenUnreadable(const FNPath& path);

    std::unique_ptr<Sqlite::Database> database;
    MediaTable* table = nullptr;
    VolumesManager* volumes = nullptr;
    MediaBaseWriter* writer = nullptr;
    FLock lock;
    std::vector<CmObject*> observers; // not held
    bool created = false;
};

} // namespace WzMedia
