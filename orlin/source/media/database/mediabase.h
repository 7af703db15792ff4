#pragma once
// WzMedia::MediaBase: the media database, one SQLite file ("karnbox.db" in
// the settings folder, its rollback journal "karnbox.db-journal" beside it)
// with the tables dbinfo, volumes, media and attribs. Opening it creates a
// new file, or takes the stored one and brings its schema up to the
// attribute registry: versions 0 and 1 are thrown away, later ones upgraded,
// and a file SQLite cannot read (not a database, or corrupt) is moved aside
// as "karnbox.unreadable.db" and a new one made, so a damaged file never
// leaves an empty browser and dropped writes for good.
//
// Every statement runs on a connection of its own; one writer thread
// (mediabasewriter.h) does all writing of media rows. The lock guards only
// the observer list.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/threads/flock.h"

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
class IMedium;
class MediaBaseWriter;
class MediaTable;
class Volume;
class VolumesManager;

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

    Sqlite::Database* getDatabase() const { return database.get(); }
    MediaTable* getTable() const { return table; }
    // True when open made the tables in this run.
    bool wasCreated() const { return created; }

private:
    void releaseDatabase();
    // Moves an unreadable file (and its journal) aside; true when it did.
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
