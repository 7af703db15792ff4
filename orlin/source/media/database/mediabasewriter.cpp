/*
 * Applies queued changes to the media and volumes tables on one background thread with a
 * connection of its own. A work fixes its address and takes its references when it is made;
 * enqueue takes it over, and run calls its execute, which calls back into the writer's row methods
 * or into the table object. Ordinary works share transactions, while an exclusive work runs with
 * the writer's connection closed. Once a batch is committed, the works that asked for it are
 * reported to the owner. queueLock guards the queue and its flags, connectionLock the making and
 * closing of the connection.
 */
#include "media/database/mediabasewriter.h"

#include "media/attributes/attributehandler.h"
#include "media/database/mediabase.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/strings/variant.h"

#include <chrono>
#include <vector>

constinit const Veltraxon::FUID WzMedia::IDataBaseChangeItem::iid =
    Veltraxon::FUID::fromHex("31E6345508614211ACCBC70171443302");
constinit const Veltraxon::FUID WzMedia::IDataBaseObserver::iid =
    Veltraxon::FUID::fromHex("897C7778B2D94311B9B0C275F95E42DA");

namespace WzMedia
{

namespace
{

// The steady clock does not jump when the system time is set. The mask keeps 31 bits, so the value
// is never negative and starts again at 0 about every 24.8 days.
int32 writerMilliseconds()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<int32>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() & 0x7FFFFFFF);
}

// The medium's "FilePath" as a path object (a new reference), or null.
FPath* writerFilePath(IAttributes* attributes)
{
    Variant value;
    if (!attributes || attributes->getAttribute("FilePath", value) != 0) return nullptr;
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    CmObject* object = CmObject::castFromUnknown(value.object, "FPath");
    if (!object) return nullptr;
    // The caller gets a reference of its own; InsertWork gives it back in its destructor.
    object->retain();
    return static_cast<FPath*>(object);
}

// A clone, not a further reference, so a later change to the caller's path does not reach the
// queued work.
FPath* writerCopy(const FPath* path)
{
    return path ? static_cast<FPath*>(path->clone()) : nullptr;
}

// Characters (not bytes) of UTF-8 text, as substr counts them.
int32 writerCharacters(const std::string& utf8)
{
    // Bytes of the form 10xxxxxx continue a character and are skipped: "é" is two bytes but counts
    // as one.
    int32 count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The bounds of every address below the folder: after P + "/" and before
// P + "0", "0" being the character after "/".
void writerBindBelow(Sqlite::Statement& statement, int32 index, const std::string& folder)
{
    // Narrow text binds as the program's 8-bit text: UTF-8 goes wide first.
    for (const char* end : {"/", "0"})
    {
        Veltraxon::String bound;
        bound.fromUtf8((folder + end).c_str());
        bound.toWideString();
        statement.bindText(index++, bound);
    }
}

} // namespace

// Works

DataBaseWork::DataBaseWork(bool notify) : notify(notify), created(writerMilliseconds()) {}

DataBaseWork::DataBaseWork(const DataBaseWork& other)
    : IDataBaseChangeItem(), CmObject(other), notify(other.notify), created(other.created)
{
}

tresult DataBaseWork::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IDataBaseChangeItem::iid))
    {
        // The pointer handed out carries its own reference, which the receiver must release.
        addRef();
        *obj = static_cast<IDataBaseChangeItem*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

InsertWork::InsertWork(IMedium* medium, VolumesManager* volumes, bool notify) : DataBaseWork(notify), medium(medium)
{
    if (medium) medium->addRef();
    // Path and address are fixed here, on the thread that makes the work. A medium without a
    // "FilePath" leaves both empty.
    path = writerFilePath(attributes());
    if (path) url.fromPath(*path, volumes);
}

InsertWork::InsertWork(const InsertWork& other)
    : DataBaseWork(other), url(other.url), medium(other.medium), path(other.path)
{
    // Copies share the medium and the path; each copy takes its own references because each
    // destructor gives them back.
    if (medium) medium->addRef();
    if (path) path->retain();
}

InsertWork::~InsertWork()
{
    if (path) path->releaseRef();
    if (medium) medium->release();
}

IAttributes* InsertWork::attributes() const
{
    return medium ? medium->getInfo() : nullptr;
}

void InsertWork::execute(MediaBaseWriter& writer)
{
    // The attributes are read at execution, so the row gets the values the medium has by then, not
    // those it had when the work was queued. UpdateWork differs here.
    IAttributes* set = attributes();
    if (set && set->hasAttribute("FilePath")) writer.insertRow(url, set);
}

namespace
{

// Returns a new object that the caller must release. PAttributes is copied by its own copy
// constructor, any other set attribute by attribute.
IAttributes* snapshotOf(IAttributes* set)
{
    if (!set) return nullptr;
    if (auto* plain = dynamic_cast<PAttributes*>(set)) return new PAttributes(*plain);
    auto* copy = new PAttributes;
    copyAttributes(copy, set, true);
    return copy;
}

} // namespace

// The snapshot holds the values as they are when the work is made, so edits that follow do not
// change what this work writes. It relies on the base class being built first, because
// attributes() reads the medium stored there.
UpdateWork::UpdateWork(IMedium* medium, VolumesManager* volumes, bool notify)
    : InsertWork(medium, volumes, notify), snapshot(snapshotOf(attributes()))
{
}

UpdateWork::UpdateWork(const UpdateWork& other) : InsertWork(other), snapshot(other.snapshot)
{
    if (snapshot) snapshot->addRef();
}

UpdateWork::~UpdateWork()
{
    if (snapshot) snapshot->release();
}

void UpdateWork::execute(MediaBaseWriter& writer)
{
    if (snapshot && snapshot->hasAttribute("FilePath")) writer.updateRow(url, snapshot);
}

// The parameter hides the member of the same name, so the body names the member through this.
RemoveWork::RemoveWork(const FPath* path, VolumesManager* volumes, bool notify)
    : DataBaseWork(notify), path(writerCopy(path))
{
    if (this->path) url.fromPath(*this->path, volumes);
}

RemoveWork::RemoveWork(const RemoveWork& other) : DataBaseWork(other), url(other.url), path(writerCopy(other.path)) {}

RemoveWork::~RemoveWork()
{
    if (path) path->releaseRef();
}

void RemoveWork::execute(MediaBaseWriter& writer)
{
    // An empty address must not get through: its range would run from "/" to "0" and take in
    // addresses that start with "/".
    if (path && !url.isEmpty()) writer.removeRows(url);
}

MoveWork::MoveWork(const FPath* oldPath, const FPath* newPath, VolumesManager* volumes, bool notify)
    : DataBaseWork(notify), oldPath(writerCopy(oldPath)), newPath(writerCopy(newPath))
{
    if (this->oldPath) oldUrl.fromPath(*this->oldPath, volumes);
    if (this->newPath) newUrl.fromPath(*this->newPath, volumes);
}

MoveWork::MoveWork(const MoveWork& other)
    : DataBaseWork(other), oldUrl(other.oldUrl), newUrl(other.newUrl), oldPath(writerCopy(other.oldPath)),
      newPath(writerCopy(other.newPath))
{
}

MoveWork::~MoveWork()
{
    if (oldPath) oldPath->releaseRef();
    if (newPath) newPath->releaseRef();
}

void MoveWork::execute(MediaBaseWriter& writer)
{
    // Both addresses must be there. An empty old one would select foreign rows, as in RemoveWork,
    // and an empty new one would strip the moved rows of their volume.
    if (oldPath && newPath && !oldUrl.isEmpty() && !newUrl.isEmpty()) writer.moveRows(oldUrl, newUrl, *newPath);
}

void AddVolumeWork::execute(MediaBaseWriter& writer)
{
    writer.insertVolume(volume);
}

// The display name is read here and kept, so the writer's thread uses this text and does not ask
// the handler for it later. Without a handler, execute passes null for both.
AddAttributeWork::AddAttributeWork(AttributeHandler* handler) : DataBaseWork(false), handler(handler)
{
    if (!handler) return;
    handler->retain();
    displayName = handler->getDisplayName();
}

AddAttributeWork::AddAttributeWork(const AddAttributeWork& other)
    : DataBaseWork(other), handler(other.handler), displayName(other.displayName)
{
    if (handler) handler->retain();
}

AddAttributeWork::~AddAttributeWork()
{
    if (handler) handler->releaseRef();
}

void AddAttributeWork::execute(MediaBaseWriter& writer)
{
    writer.getTable().addColumn(writer.getDatabase(), handler, handler ? displayName.c_str() : nullptr);
}

void RemoveAttributeWork::execute(MediaBaseWriter& writer)
{
    // Works from the id text alone, so no handler has to be kept for it.
    writer.getTable().removeColumn(writer.getDatabase(), id.c_str());
}

// Takes the new name at creation, as AddAttributeWork does; a further rename needs a work of its
// own.
RenameAttributeWork::RenameAttributeWork(AttributeHandler* handler) : DataBaseWork(false), handler(handler)
{
    if (!handler) return;
    handler->retain();
    displayName = handler->getDisplayName();
}

RenameAttributeWork::RenameAttributeWork(const RenameAttributeWork& other)
    : DataBaseWork(other), handler(other.handler), displayName(other.displayName)
{
    if (handler) handler->retain();
}

RenameAttributeWork::~RenameAttributeWork()
{
    if (handler) handler->releaseRef();
}

void RenameAttributeWork::execute(MediaBaseWriter& writer)
{
    writer.getTable().renameAttribute(writer.getDatabase(), handler, handler ? displayName.c_str() : nullptr);
}

// The writer

MediaBaseWriter::MediaBaseWriter(Sqlite::Database* database, MediaTable* table, MediaBase* owner)
    : FThread("mediabase writer"), owner(owner), database(database), table(table)
{
    // Connection and statements can be made here without a race, since the thread starts only with
    // the first work queued. Without a database there is no connection, and the row methods do
    // nothing.
    if (database) openConnection();
    createStatements();
}

MediaBaseWriter::~MediaBaseWriter()
{
    // The order matters: the flag first, so the thread does not take further works, then the
    // interrupt, so a long statement ends early, then the wake and the join. Only after the join
    // may the statements and the connection go.
    stop = true;
    {
        std::lock_guard<std::mutex> guard(connectionLock);
        if (connection) connection->interrupt();
    }
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // Taking the lock between setting the flag and waking means that a thread about to sleep
        // either sees the flag or gets the wake.
        signalled = true;
    }
    wake.notify_all();
    join();
    releaseStatements();
    closeConnection();
    // Works still queued are released without being run. The pending map holds plain pointers to
    // works in the queue, so it is emptied with it.
    for (DataBaseWork* work : queue) work->releaseRef();
    queue.clear();
    pendingInserts.clear();
}

void MediaBaseWriter::openConnection()
{
    std::lock_guard<std::mutex> guard(connectionLock);
    if (!connection && database) connection = new Sqlite::Connection(*database);
}

void MediaBaseWriter::closeConnection()
{
    std::lock_guard<std::mutex> guard(connectionLock);
    if (!connection) return;
    // Close and delete share one hold of the lock, so the destructor's interrupt cannot meet a
    // connection that is half gone.
    if (connection->getHandle()) database->close(*connection);
    delete connection;
    connection = nullptr;
}

void MediaBaseWriter::createStatements()
{
    releaseStatements();
    if (!connection || !table) return;
    // The statements and this list belong together: the bind methods walk the list to find the
    // parameter numbers, so both are renewed and dropped at the same time.
    statementColumns = &table->columns();
    std::string insert = "INSERT OR IGNORE INTO media (url, depth";
    std::string values = ") VALUES (?,?";
    std::string update = "UPDATE OR IGNORE media SET ";
    bool first = true;
    for (const MediaColumn& entry : statementColumns->entries)
    {
        // Each attribute has two columns, its value and its flags under "f_" and the id. With
        // Tempo as the only attribute, quotes left out, the insert reads (url,
        // depth,Tempo,f_Tempo) VALUES (?,?,?,?) and the update SET Tempo=?,f_Tempo=? WHERE url=?.
        std::string value = Sqlite::quoteIdentifier(entry.id.c_str());
        std::string flags = Sqlite::quoteIdentifier(("f_" + entry.id).c_str());
        insert += "," + value + "," + flags;
        values += ",?,?";
        update += (first ? "" : ",") + value + "=?," + flags + "=?";
        first = false;
    }
    update += " WHERE url=?";
    Sqlite::Connection& on = *connection;
    insertStatement = std::make_unique<Sqlite::Statement>(on, (insert + values + ")").c_str());
    updateStatement = std::make_unique<Sqlite::Statement>(on, update.c_str());
    // A move takes two statements: this one for the item itself, which also gets a new file name,
    // and the next for what lies below it, where only the front of the address changes.
    moveFirst = std::make_unique<Sqlite::Statement>(
        on, "UPDATE OR IGNORE media SET url=?, depth=?, \"FileName\"=? WHERE url=?");
    moveSecond = std::make_unique<Sqlite::Statement>(
        on, "UPDATE OR IGNORE media SET url=? || substr(url, ?), depth=depth+? WHERE url > ? AND url < ?");
    deleteOne = std::make_unique<Sqlite::Statement>(on, "DELETE FROM media WHERE url=?");
    deleteBelow = std::make_unique<Sqlite::Statement>(on, "DELETE FROM media WHERE url > ? AND url < ?");
    volumeInsert =
        std::make_unique<Sqlite::Statement>(on, "INSERT INTO volumes (id, serial, root, name) VALUES (?,?,?,?)");
}

void MediaBaseWriter::releaseStatements()
{
    insertStatement.reset();
    updateStatement.reset();
    moveFirst.reset();
    moveSecond.reset();
    deleteOne.reset();
    deleteBelow.reset();
    volumeInsert.reset();
    statementColumns = nullptr;
}

// Keeps the full 64 bits, unlike writerMilliseconds, so comparing with the commit deadline is not
// upset by a wrap.
int64 MediaBaseWriter::now() const
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count() + clockOffset.load();
}

// Takes over the caller's reference; the thread releases the work after its batch, or the
// destructor does if it never ran.
void MediaBaseWriter::enqueue(DataBaseWork* work)
{
    if (!work) return;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (work->isExclusive())
        {
            // Ahead of every ordinary work, behind the exclusive ones queued
            // before it.
            queue.insert(queue.begin() + exclusiveAtFront, work);
            ++exclusiveAtFront;
        }
        else
        {
            // An UpdateWork is an InsertWork too, so it has to be excluded by name.
            if (work->isA("WzMedia::InsertWork") && !work->isA("WzMedia::UpdateWork"))
            {
                // A pending insert of the same file is replaced; pending
                // updates stay, the first executed insert wins anyway.
                auto* insert = static_cast<InsertWork*>(work);
                if (!insert->url.isEmpty())
                {
                    std::string key = insert->url.utf8();
                    auto found = pendingInserts.find(key);
                    // The older insert keeps its place in the queue and is only marked; takeFirst
                    // drops it when its turn comes.
                    if (found != pendingInserts.end()) found->second->superseded = true;
                    pendingInserts[key] = insert;
                }
            }
            queue.push_back(work);
        }
        signalled = true;
    }
    // The thread starts with the first work, so a writer that gets none never runs one.
    if (!isStarted())
    {
        setPriority(0);
        start();
    }
    wake.notify_all();
}

bool MediaBaseWriter::waitIdle(int32 milliseconds)
{
    std::unique_lock<std::mutex> guard(queueLock);
    // An empty queue is not enough: the last works may still be running or uncommitted, which
    // working covers, or a signal may not have been taken up yet. A stop also ends the wait with
    // true; a timeout gives false.
    return idleWake.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [this] { return (queue.empty() && !working && !signalled) || stop.load(); });
}

int32 MediaBaseWriter::countQueued()
{
    std::lock_guard<std::mutex> guard(queueLock);
    // Includes replaced inserts that still wait to be dropped.
    return static_cast<int32>(queue.size());
}

DataBaseWork* MediaBaseWriter::takeFirst()
{
    std::lock_guard<std::mutex> guard(queueLock);
    while (!queue.empty())
    {
        DataBaseWork* work = queue.front();
        queue.pop_front();
        // Exclusive works stand together at the front, so while the counter is above 0 the work
        // just taken is one of them.
        if (exclusiveAtFront > 0) --exclusiveAtFront;
        if (work->isA("WzMedia::InsertWork") && !work->isA("WzMedia::UpdateWork"))
        {
            auto found = pendingInserts.find(static_cast<InsertWork*>(work)->url.utf8());
            // The entry may already belong to a newer insert of the same file, so it goes only if
            // it names this work. Left in place, it would point to a work that is released after
            // its batch.
            if (found != pendingInserts.end() && found->second == work) pendingInserts.erase(found);
        }
        if (!work->superseded) return work;
        work->releaseRef();
    }
    return nullptr;
}

void MediaBaseWriter::waitForSignal()
{
    std::unique_lock<std::mutex> guard(queueLock);
    wake.wait(guard, [this] { return signalled || stop.load(); });
    // The signal is cleared and working set under one hold of the lock, so waitIdle sees no gap in
    // which the writer looks idle. A signal that comes during the batch stays set and causes one
    // more round.
    signalled = false;
    working = true;
}

void MediaBaseWriter::batchDone()
{
    {
        std::lock_guard<std::mutex> guard(queueLock);
        working = false;
    }
    idleWake.notify_all();
}

int32 MediaBaseWriter::run()
{
    bool skipWait = false;
    while (!stop)
    {
        if (!skipWait)
            waitForSignal();
        else
        {
            // batchDone cleared the flag at the end of the failed round, and waitForSignal, which
            // would set it again, is left out here.
            std::lock_guard<std::mutex> guard(queueLock);
            working = true;
        }
        skipWait = false;
        if (stop) break;
        std::vector<DataBaseWork*> processed;
        CmArray report;
        report.ownership = 2;
        try
        {
            while (!stop)
            {
                DataBaseWork* work = takeFirst();
                if (!work) break;
                // The reference is kept until the end of the round, because the commit time and
                // the report still need the work.
                processed.push_back(work);
                if (work->notify) report.add(work);
                if (work->isExclusive())
                {
                    // Earlier changes are committed before the connection closes, and the
                    // statements go before the connection they were prepared on. Making them anew
                    // afterwards also picks up columns that the work added or removed.
                    if (connection) connection->commit();
                    releaseStatements();
                    closeConnection();
                    work->execute(*this);
                    openConnection();
                    createStatements();
                }
                else
                {
                    // The first ordinary work opens a transaction and sets its deadline; those
                    // that follow join it. The first work that ends at or after the deadline
                    // commits, and the next ordinary one opens a new transaction.
                    if (connection && !connection->isInTransaction())
                    {
                        connection->beginExclusive();
                        deadline = now() + kCommitMilliseconds;
                    }
                    work->execute(*this);
                    if (connection && connection->isInTransaction() && now() >= deadline) connection->commit();
                }
            }
            // The queue is empty or a stop was asked for: what is still open is committed without
            // waiting for the deadline.
            if (connection) connection->commit();
            // A change dates from its commit: a result list made before it
            // read the database without the row and must take the notice,
            // one made after it read the row (a list skips older notices).
            const int32 committed = writerMilliseconds();
            for (DataBaseWork* work : processed)
                work->created = committed;
            // Sent after the commit, so an observer that reads the database finds the changes
            // there. Nothing is sent once the writer is stopping.
            if (report.count() > 0 && !stop && owner) owner->notifyObservers(report);
        }
        catch (...)
        {
            // The thread goes on with the next work at once; the batch's
            // report is not sent.
            if (!connection)
            {
                // No connection means that the failure came while an exclusive work had it closed;
                // the other branch covers a connection that is there without its statements.
                openConnection();
                createStatements();
            }
            else if (!insertStatement)
                createStatements();
            connection->commit();
            // The signal for this round is already used up, so works left in the queue would
            // otherwise lie there until the next enqueue.
            skipWait = true;
        }
        // The report is emptied before the works lose the references held for this round.
        report.removeAll();
        for (DataBaseWork* work : processed) work->releaseRef();
        batchDone();
    }
    // A stop seen right after the wait leaves working set; this clears it and wakes callers of
    // waitIdle.
    batchDone();
    return 0;
}

// index is the first parameter of the first attribute, and each attribute takes two. From 3, as in
// insertRow, the first uses 3 and 4, the second 5 and 6. A skipped attribute still has to bind
// both, or it would keep values from the previous row.
void MediaBaseWriter::bindAttributes(Sqlite::Statement& statement, int32 index, IAttributes* attributes)
{
    if (!statementColumns) return;
    for (const MediaColumn& entry : statementColumns->entries)
    {
        Variant value;
        bool bound = true;
        if (!attributes || attributes->getAttribute(entry.id.c_str(), value) != 0)
            bound = false;
        else
            switch (value.getKind())
            {
            case Variant::kInteger:
                statement.bindInt64(index, value.intValue);
                break;
            case Variant::kFloat:
                statement.bindDouble(index, value.floatValue);
                break;
            case Variant::kString8:
                // A null string pointer is stored as empty text, not as NULL.
                statement.bindText(index, Veltraxon::ConstString(value.string8 ? value.string8 : ""));
                break;
            case Variant::kString16:
                statement.bindText(index, Veltraxon::ConstString(value.string16 ? value.string16 : u""));
                break;
            case Variant::kObject:
            {
                // Objects are stored as the text their handler makes of them. With another kind of
                // handler, both value and flags become NULL.
                if (!entry.handler->isA("WzMedia::ObjectAttributeHandler"))
                {
                    bound = false;
                    break;
                }
                Veltraxon::String text;
                if (entry.handler->getValueText(value, text))
                    statement.bindText(index, text);
                else
                    statement.bindNull(index);
                break;
            }
            default:
                bound = false;
                break;
            }
        if (!bound)
        {
            statement.bindNull(index);
            statement.bindNull(index + 1);
        }
        else
        {
            // Bindings outlive a reset: a set without flags must not keep the
            // previous row's.
            uint32 flags = 0;
            if (attributes->getAttributeFlags(entry.id.c_str(), flags) == 0)
                statement.bindInt64(index + 1, static_cast<int64>(flags));
            else
                statement.bindNull(index + 1);
        }
        index += 2;
    }
}

void MediaBaseWriter::insertRow(const MediaBaseUrl& url, IAttributes* attributes)
{
    if (!insertStatement || !insertStatement->isPrepared()) return;
    insertStatement->reset();
    insertStatement->bindText(1, url);
    // The depth is worked out from the address each time, so the two columns agree.
    insertStatement->bindInt(2, url.depth());
    bindAttributes(*insertStatement, 3, attributes);
    insertStatement->execute();
}

void MediaBaseWriter::updateRow(const MediaBaseUrl& url, IAttributes* attributes)
{
    if (!updateStatement || !updateStatement->isPrepared() || !statementColumns) return;
    updateStatement->reset();
    bindAttributes(*updateStatement, 1, attributes);
    // The address comes after the pairs of all attributes: with three attributes they take 1 to 6
    // and the address is parameter 7. The statement changes an existing row only; a file without
    // one does not get one here.
    updateStatement->bindText(1 + 2 * static_cast<int32>(statementColumns->entries.size()), url);
    updateStatement->execute();
}

void MediaBaseWriter::removeRows(const MediaBaseUrl& url)
{
    if (!deleteOne || !deleteBelow) return;
    // The item itself and the rows below it need separate statements, because the range starts
    // behind the "/" that follows the address. For a plain file the second finds nothing.
    deleteOne->reset();
    deleteOne->bindText(1, url);
    deleteOne->execute();
    deleteBelow->reset();
    writerBindBelow(*deleteBelow, 1, url.utf8());
    deleteBelow->execute();
}

void MediaBaseWriter::moveRows(const MediaBaseUrl& from, const MediaBaseUrl& to, const FPath& newPath)
{
    if (!moveFirst || !moveSecond) return;
    moveFirst->reset();
    moveFirst->bindText(1, to);
    moveFirst->bindInt(2, to.depth());
    moveFirst->bindText(3, newPath.getName());
    moveFirst->bindText(4, from);
    moveFirst->execute();

    std::string old = from.utf8();
    moveSecond->reset();
    moveSecond->bindText(1, to);
    // substr counts from 1: the tail kept starts with the "/" after the
    // old folder.
    moveSecond->bindInt(2, writerCharacters(old) + 1);
    moveSecond->bindInt(3, to.depth() - from.depth());
    writerBindBelow(*moveSecond, 4, old);
    moveSecond->execute();
}

void MediaBaseWriter::insertVolume(const Volume& volume)
{
    // The id was given out by the register, not by the database, so the row fits addresses that
    // already carry it.
    if (!volumeInsert) return;
    volumeInsert->reset();
    volumeInsert->bindInt(1, volume.id);
    volumeInsert->bindInt(2, volume.serial);
    volumeInsert->bindText(3, Veltraxon::ConstString(volume.rootText().c_str()));
    volumeInsert->bindText(4, Veltraxon::ConstString(volume.name.c_str()));
    volumeInsert->execute();
}

} // namespace WzMedia
