#pragma once
// The media database writer: the one thread ("mediabase writer") that
// writes media rows. Any thread hands it a work item and returns at once;
// the writer takes works in order, groups them into exclusive transactions
// committed at the latest 2 s after they began and whenever the queue runs
// empty, and after each batch tells the database observers which media
// changed. Works that change the schema (exclusive works) jump ahead of the
// ordinary ones still waiting, keeping their own order, and run with the
// writer's connection closed; the insert and update statements are then
// built again from the new columns.
//
// Folders are matched by exact prefix, with bound ranges
// (url > P || '/' AND url < P || '0', "0" following "/"): a pattern match
// would ignore case and read "_" and "%" in names as wildcards. The writer is
// stopped by setting stop, interrupting its connection and joining it; it is
// never cancelled, which would leave SQLite's locks in an unknown state.
// Works still queued then are released unexecuted.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/threads/fthread.h"

#include "media/database/mediabaseurl.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Sqlite
{
class Connection;
class Database;
class Statement;
} // namespace Sqlite

namespace WzMedia
{

class AttributeHandler;
class IAttributes;
class IMedium;
class MediaBase;
class MediaBaseWriter;
class MediaTable;
struct MediaColumns;

class IDataBaseChangeItem : public Veltraxon::FUnknown
{
public:
    enum ChangeKind : int32
    {
        kNoChange = 0,
        kRemoved = 1,
        kInserted = 2,
        kUpdated = 3,
        kMoved = 4,
    };
    virtual int32 getChangeKind() = 0;
    // No reference added; null when the work has none.
    virtual FPath* getPath() = 0;
    virtual FPath* getOldPath() = 0;
    virtual int32 getTime() = 0;
    virtual IMedium* getMedium() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IDataBaseChangeItem() = default;
};

// Told on the writer thread, outside every lock of the database; one that
// touches the user interface hands the news to the GUI thread itself.
class IDataBaseObserver : public Veltraxon::FUnknown
{
public:
    // The reported works of one batch (IDataBaseChangeItem objects); an
    // observer that keeps one references it.
    virtual void databaseChanged(const CmArray& changes) = 0;
    virtual void databaseClosed() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IDataBaseObserver() = default;
};

class DataBaseWork : public IDataBaseChangeItem, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::DataBaseWork, CmObject)

public:
    explicit DataBaseWork(bool notify);
    DataBaseWork(const DataBaseWork& other);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    virtual void execute(MediaBaseWriter& writer) = 0;
    // True when the work changes the schema.
    virtual bool isExclusive() const { return false; }

    int32 getChangeKind() override { return kNoChange; }
    FPath* getPath() override { return nullptr; }
    FPath* getOldPath() override { return nullptr; }
    int32 getTime() override { return created; }
    IMedium* getMedium() override { return nullptr; }

    bool notify;
    // Milliseconds, 31 bits: when it was queued, then when it was committed.
    int32 created;
    // Set when a later insert of the same address replaced it in the queue.
    std::atomic<bool> superseded{false};
};

class InsertWork : public DataBaseWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::InsertWork, DataBaseWork)
    CmObject* clone() const override { return new InsertWork(*this); }

public:
    // Holds the medium; the address is that of its "FilePath" (empty without).
    InsertWork(IMedium* medium, VolumesManager* volumes, bool notify);
    InsertWork(const InsertWork& other);
    ~InsertWork() override;

    void execute(MediaBaseWriter& writer) override;
    int32 getChangeKind() override { return kInserted; }
    FPath* getPath() override { return path; }
    IMedium* getMedium() override { return medium; }

    IAttributes* attributes() const;
    MediaBaseUrl url;

protected:
    IMedium* medium;
    FPath* path = nullptr; // the medium's "FilePath", held
};

class UpdateWork : public InsertWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::UpdateWork, InsertWork)
    CmObject* clone() const override { return new UpdateWork(*this); }

public:
    // Stores a copy of the medium's attributes as they are now: the GUI thread
    // may edit them again while the writer thread writes the row.
    UpdateWork(IMedium* medium, VolumesManager* volumes, bool notify);
    UpdateWork(const UpdateWork& other);
    ~UpdateWork() override;
    void execute(MediaBaseWriter& writer) override;
    int32 getChangeKind() override { return kUpdated; }

private:
    IAttributes* snapshot = nullptr;
};

class RemoveWork : public DataBaseWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::RemoveWork, DataBaseWork)
    CmObject* clone() const override { return new RemoveWork(*this); }

public:
    RemoveWork(const FPath* path, VolumesManager* volumes, bool notify);
    RemoveWork(const RemoveWork& other);
    ~RemoveWork() override;
    void execute(MediaBaseWriter& writer) override;
    int32 getChangeKind() override { return kRemoved; }
    FPath* getPath() override { return path; }

    MediaBaseUrl url;

private:
    FPath* path = nullptr; // a copy
};

class MoveWork : public DataBaseWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MoveWork, DataBaseWork)
    CmObject* clone() const override { return new MoveWork(*this); }

public:
    MoveWork(const FPath* oldPath, const FPath* newPath, VolumesManager* volumes, bool notify);
    MoveWork(const MoveWork& other);
    ~MoveWork() override;
    void execute(MediaBaseWriter& writer) override;
    int32 getChangeKind() override { return kMoved; }
    FPath* getPath() override { return newPath; }
    FPath* getOldPath() override { return oldPath; }

    MediaBaseUrl oldUrl, newUrl;

private:
    FPath* oldPath = nullptr;
    FPath* newPath = nullptr;
};

class AddVolumeWork : public DataBaseWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AddVolumeWork, DataBaseWork)
    CmObject* clone() const override { return new AddVolumeWork(*this); }

public:
    explicit AddVolumeWork(const Volume& volume) : DataBaseWork(false), volume(volume) {}
    void execute(MediaBaseWriter& writer) override;

    Volume volume; // a copy: the register's entry may be used meanwhile
};

class AddAttributeWork : public DataBaseWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AddAttributeWork, DataBaseWork)
    CmObject* clone() const override { return new AddAttributeWork(*this); }

public:
    explicit AddAttributeWork(AttributeHandler* handler);
    AddAttributeWork(const AddAttributeWork& other);
    ~AddAttributeWork() override;
    void execute(MediaBaseWriter& writer) override;
    bool isExclusive() const override { return true; }

private:
    AttributeHandler* handler;
    std::u16string displayName;
};

class RemoveAttributeWork : public DataBaseWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::RemoveAttributeWork, DataBaseWork)
    CmObject* clone() const override { return new RemoveAttributeWork(*this); }

public:
    explicit RemoveAttributeWork(const char* id) : DataBaseWork(false), id(id ? id : "") {}
    void execute(MediaBaseWriter& writer) override;
    bool isExclusive() const override { return true; }

private:
    std::string id;
};

class RenameAttributeWork : public DataBaseWork
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::RenameAttributeWork, DataBaseWork)
    CmObject* clone() const override { return new RenameAttributeWork(*this); }

public:
    explicit RenameAttributeWork(AttributeHandler* handler);
    RenameAttributeWork(const RenameAttributeWork& other);
    ~RenameAttributeWork() override;
    void execute(MediaBaseWriter& writer) override;
    bool isExclusive() const override { return true; }

private:
    AttributeHandler* handler;
    std::u16string displayName;
};

class MediaBaseWriter : public Veltraxon::FThread, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaBaseWriter, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kCommitMilliseconds = 2000;

    MediaBaseWriter(Sqlite::Database* database, MediaTable* table, MediaBase* owner);
    // Stops and joins the thread; queued works go unexecuted.
    ~MediaBaseWriter() override;
    MediaBaseWriter(const MediaBaseWriter&) = delete;
    MediaBaseWriter& operator=(const MediaBaseWriter&) = delete;

    // Takes over the caller's reference; starts the thread on the first call.
    void enqueue(DataBaseWork* work);
    int32 run() override;
    void update(CmObject*, int32) override {}
    using CmObject::update;

    // The statements of the works, on the writer's connection.
    void insertRow(const MediaBaseUrl& url, IAttributes* attributes);
    void updateRow(const MediaBaseUrl& url, IAttributes* attributes);
    void removeRows(const MediaBaseUrl& url);
    void moveRows(const MediaBaseUrl& from, const MediaBaseUrl& to, const FPath& newPath);
    void insertVolume(const Volume& volume);
    Sqlite::Database& getDatabase() { return *database; }
    MediaTable& getTable() { return *table; }

    // The writer's clock runs this far ahead (tests of the commit window).
    void advanceClock(int32 milliseconds) { clockOffset += milliseconds; }
    // True once the owner began to end the writer.
    bool isStopping() const { return stop.load(); }
    // Works queued and not yet taken.
    int32 countQueued();
    // Waits until every queued work ran and its batch was committed and
    // reported; false when that took longer than the milliseconds.
    bool waitIdle(int32 milliseconds);

private:
    void openConnection();
    void closeConnection();
    void createStatements();
    void releaseStatements();
    DataBaseWork* takeFirst();
    void waitForSignal();
    void batchDone();
    int64 now() const;
    void bindAttributes(Sqlite::Statement& statement, int32 index, IAttributes* attributes);

    MediaBase* owner;
    Sqlite::Database* database;
    MediaTable* table;
    std::mutex connectionLock; // the connection is interrupted from the destroying thread
    Sqlite::Connection* connection = nullptr;
    const MediaColumns* statementColumns = nullptr;
    std::unique_ptr<Sqlite::Statement> insertStatement, updateStatement, moveFirst, moveSecond, deleteOne,
        deleteBelow, volumeInsert;

    std::mutex queueLock; // guards the queue, the pending inserts and the signal
    std::condition_variable wake;
    std::condition_variable idleWake;
    bool signalled = false;
    bool working = false; // a batch is running
    std::deque<DataBaseWork*> queue; // one reference each
    int32 exclusiveAtFront = 0;
    std::unordered_map<std::string, InsertWork*> pendingInserts;
    std::atomic<bool> stop{false};
    std::atomic<int64> clockOffset{0};
    int64 deadline = 0;
};

} // namespace WzMedia
