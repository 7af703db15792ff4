/*
 * Runs SQL through sqlitePrepare, sqliteStep and Connection::exec, which apply the busy wait and
 * the time limits; the classes on top add ownership and transaction state. A Query opens its
 * connection and prepares in its constructor, then expects begin, binds, steps, column reads and
 * finish, and its destructor finalizes before it closes. A Statement goes the same way on a
 * connection that its user opens and closes. Deadlines live in thread-local variables: SqliteCall
 * and TimeBudget set them, and the progress handler compares them with the clock while a statement
 * runs. Without a handle or statement, steps answer false and column reads give 0 or empty text.
 */
#include "media/database/sqlitedatabase.h"

#include "platform/text/textcodec.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Sqlite
{

namespace
{

// Milliseconds, shared by all threads and read again at each busy answer, so a change also reaches
// waits already under way.
std::atomic<int32> sqliteBusyLimit{30000};
std::atomic<int64> sqliteBusySleeps{0};
std::atomic<int64> sqliteSameThreadWrites{0};
// Milliseconds for one library call; zero or less sets no deadline.
std::atomic<int32> sqliteStatementLimit{3000};
std::atomic<int64> sqliteStatementsEnded{0};
// Read transactions the calling thread holds open on its queries.
thread_local int32 sqliteReadsHeld = 0;
// When the library call of the wrapper that runs on this thread must end,
// and when the innermost time budget of the thread runs out; nanoseconds on
// the steady clock, 0 for none.
thread_local int64 sqliteCallDeadline = 0;
thread_local int64 sqliteBudgetDeadline = 0;
// Calls the progress handler ended on this thread, and whether it ended the
// one running now.
thread_local int64 sqliteEndedHere = 0;
thread_local bool sqliteCallEnded = false;

// Virtual machine steps between two looks at the clock.
constexpr int kSqliteProgressSteps = 1000;

// The steady clock does not jump when the system time is set, so a deadline stays a true distance
// in time.
int64 sqliteNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The library calls this on the thread that runs the statement, so the thread-local deadlines are
// the right ones without any argument. Whichever deadline comes first counts: with the call's 3 s
// away and the budget's 1 s away, the statement ends at the first look after 1 s.
int sqliteProgress(void*)
{
    if (!sqliteCallDeadline && !sqliteBudgetDeadline) return 0;
    const int64 now = sqliteNow();
    if ((sqliteCallDeadline && now >= sqliteCallDeadline) || (sqliteBudgetDeadline && now >= sqliteBudgetDeadline))
    {
        // A nonzero answer ends the statement: the handler is not asked again
        // for it.
        sqliteCallEnded = true;
        ++sqliteEndedHere;
        ++sqliteStatementsEnded;
        return 1;
    }
    return 0;
}

// One library call of the wrapper: it ends once the statement time limit is
// over, and a call that was ended is reported with the start of its text.
class SqliteCall
{
public:
    // A call made inside another keeps the outer deadline, so nesting never extends the time. Each
    // retry of a busy loop builds a new SqliteCall and gets the full limit again; the time spent
    // waiting is bounded by sqliteMayWait.
    SqliteCall() : outer(sqliteCallDeadline)
    {
        const int32 limit = sqliteStatementLimit.load();
        // The limit is widened before it is multiplied: 3000 ms are 3,000,000,000 ns, more than an
        // int32 can hold.
        if (!outer && limit > 0) sqliteCallDeadline = sqliteNow() + int64(limit) * 1000000;
        sqliteCallEnded = false;
    }
    ~SqliteCall() { sqliteCallDeadline = outer; }
    SqliteCall(const SqliteCall&) = delete;
    SqliteCall& operator=(const SqliteCall&) = delete;

    int done(int code, sqlite3* db, const char* sql)
    {
        // SQLITE_INTERRUPT also comes from Connection::interrupt; sqliteCallEnded is set by the
        // progress handler alone, so only a call that ran out of time is reported.
        if (code == SQLITE_INTERRUPT && sqliteCallEnded)
        {
            const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
            std::fprintf(stderr, "Sqlite: a statement on %s ran out of time and was ended: %.120s\n",
                         file ? file : "?", sql ? sql : "");
        }
        return code;
    }

private:
    int64 outer;
};

// Extended result codes are not switched on here, so the library answers with primary codes and
// these two comparisons also cover the finer busy variants.
bool sqliteIsBusy(int code)
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void sqliteSleep()
{
    ++sqliteBusySleeps;
    sqlite3_sleep(1);
}

// Tells whether a busy wait that began at `start` may go on.
bool sqliteMayWait(std::chrono::steady_clock::time_point start)
{
    // With a limit of 0 the comparison fails at once, so the first busy answer is final.
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(sqliteBusyLimit.load());
}

// It only counts and reports; the write still goes ahead, and the busy limit ends its wait. The
// count of held reads is kept by Query::begin, Query::finish and the Query destructor.
void sqliteCheckWriteOnThread(const std::string& path)
{
#ifndef NDEBUG
    if (sqliteReadsHeld > 0)
    {
        ++sqliteSameThreadWrites;
        std::fprintf(stderr, "Sqlite: a write to %s begun while this thread holds a read of it\n", path.c_str());
    }
#else
    (void)path;
#endif
}

// The count rises only for a handle that is handed out, and Database::close lowers it only after a
// successful close, so the two stay in balance.
sqlite3* sqliteOpen(Database& database, std::atomic<int32>& lastResult, std::atomic<int32>& openCount)
{
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(database.getNativePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr);
    lastResult = code;
    if (code != SQLITE_OK)
    {
        // The library hands out a handle even when opening failed.
        if (db) sqlite3_close(db);
        return nullptr;
    }
    // These settings belong to the connection and are not stored in the file, so they are made
    // anew at every open, before any statement of a caller runs.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLengthLimit);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kLengthLimit);
    sqlite3_progress_handler(db, kSqliteProgressSteps, &sqliteProgress, nullptr);
    // Each page's cells are checked against the page as it is read: a cell
    // a hostile file places past its page is corruption, not a row.
    sqlite3_exec(db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    ++openCount;
    return db;
}

// A fresh connection reads the schema while preparing, so a prepare waits
// out a writer's batch (up to 2 s) under the same limit as steps do.
sqlite3_stmt* sqlitePrepare(sqlite3* db, const char* sql, int32& result)
{
    sqlite3_stmt* statement = nullptr;
    auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        SqliteCall call;
        // Only the first statement of the text is compiled, since no tail pointer is passed; a
        // text of several statements has to go through Connection::exec. An empty text gives
        // SQLITE_OK and a null statement.
        result = call.done(sqlite3_prepare_v2(db, sql ? sql : "", -1, &statement, nullptr), db, sql);
        if (!sqliteIsBusy(result) || !sqliteMayWait(start)) break;
        sqliteSleep();
    }
    if (result != SQLITE_OK && statement)
    {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return statement;
}

// Steps until a row, the end, or a failure; a statement the schema change
// of another connection made stale is reset and stepped again.
bool sqliteStep(sqlite3_stmt* statement, int32& result)
{
    if (!statement) return false;
    auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        {
            SqliteCall call;
            result = call.done(sqlite3_step(statement), sqlite3_db_handle(statement), sqlite3_sql(statement));
        }
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        if (sqliteIsBusy(result))
        {
            if (!sqliteMayWait(start)) return false;
            sqliteSleep();
            continue;
        }
        if (result == SQLITE_ERROR && sqlite3_expired(statement))
        {
            result = sqlite3_reset(statement);
            continue;
        }
        return false;
    }
}

void sqliteColumnText(sqlite3_stmt* statement, int32 column, Veltraxon::String& text)
{
    const unsigned char* bytes = statement ? sqlite3_column_text(statement, column) : nullptr;
    if (!bytes)
    {
        text.assign(u"");
        return;
    }
    std::u16string wide;
    // The byte count is asked for after the text: sqlite3_column_text may convert the value, and
    // the count must be that of the UTF-8 form.
    int count = sqlite3_column_bytes(statement, column);
    if (!Platform::decodeText(Platform::TextEncoding::Utf8, reinterpret_cast<const char*>(bytes),
                              static_cast<std::size_t>(count), wide))
        wide.clear();
    text.assign(wide.c_str());
}

// Parameter indexes start at 1, column indexes at 0. Text that cannot be encoded is bound as empty
// text, not as NULL.
int sqliteBindText(sqlite3_stmt* statement, int32 index, const Veltraxon::ConstString& text)
{
    std::string utf8;
    if (text.isWide())
    {
        const char16* units = text.text16();
        if (!Platform::encodeText(Platform::TextEncoding::Utf8, units, static_cast<std::size_t>(text.length()),
                                  utf8))
            utf8.clear();
    }
    else
    {
        // Narrow text here is the program's 8-bit form; it goes through the
        // wide form so that what is not ASCII arrives as UTF-8.
        Veltraxon::String wide(text);
        wide.toWideString();
        if (!Platform::encodeText(Platform::TextEncoding::Utf8, wide.text16(),
                                  static_cast<std::size_t>(wide.length()), utf8))
            utf8.clear();
    }
    // SQLITE_TRANSIENT makes the library take its own copy, needed because `utf8` is gone when
    // this function returns. The length -1 means the text ends at its first zero byte.
    return sqlite3_bind_text(statement, index, utf8.c_str(), -1, SQLITE_TRANSIENT);
}

} // namespace

// Database

Database::Database(const FNPath& path) : path(path)
{
    if (!path.toNative(nativePath)) nativePath.clear();
}

bool Database::close(Connection& connection)
{
    sqlite3* db = connection.handle.load();
    if (!db) return false;
    // The library refuses with SQLITE_BUSY while a statement of the connection is not finalized,
    // so statements have to go first. The count then stays, as the connection is still open.
    int code = sqlite3_close(db);
    // This field gets the codes of opening and closing only; a Query keeps the codes of its
    // statements itself.
    lastResult = code;
    if (code != SQLITE_OK) return false;
    --openConnections;
    return true;
}

bool Database::execute(const char* sql)
{
    Connection connection(*this);
    if (!connection.getHandle()) return false;
    bool result = false;
    if (connection.beginImmediate())
    {
        result = connection.exec(sql);
        // A commit that fails leaves nothing written: no success then.
        if (!connection.commit()) result = false;
    }
    // If the commit failed, closing rolls back what is still open.
    close(connection);
    return result;
}

// The comparison is case-sensitive: a table created as "Media" is not found under "media". The
// step's answer is taken before `transaction` ends the read, and `query` is destroyed last because
// it was declared first.
bool Database::tableExists(const char* name)
{
    Query query(*this, "select name from sqlite_master where type='table' and name=?", true);
    Transaction transaction(query);
    query.begin();
    query.bindText(1, Veltraxon::ConstString(name ? name : ""));
    return query.step();
}

// Connection

Connection::Connection(Database& database) : database(database)
{
    handle = sqliteOpen(database, database.lastResult, database.openConnections);
}

// Runs every statement in the text. A retry after a busy answer starts again at the first one, so
// a text of several statements is best run with the write lock already held, as beginImmediate
// provides.
bool Connection::exec(const char* sql)
{
    sqlite3* db = handle.load();
    if (!db) return false;
    auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        SqliteCall call;
        int code = call.done(sqlite3_exec(db, sql ? sql : "", nullptr, nullptr, nullptr), db, sql);
        if (code == SQLITE_OK) return true;
        if (!sqliteIsBusy(code) || !sqliteMayWait(start)) return false;
        sqliteSleep();
    }
}

// An open transaction is kept as it is: beginExclusive after begin answers true, but no second
// BEGIN is sent and the lock is not raised.
bool Connection::beginWith(const char* sql, bool writes)
{
    if (!inTransaction)
    {
        if (writes) sqliteCheckWriteOnThread(database.getNativePath());
        if (exec(sql)) inTransaction = true;
    }
    return inTransaction;
}

bool Connection::begin()
{
    return beginWith("BEGIN", false);
}

// Takes the write lock at the start, so the wait for another writer happens here and not halfway
// through the work.
bool Connection::beginImmediate()
{
    return beginWith("BEGIN IMMEDIATE", true);
}

bool Connection::beginExclusive()
{
    return beginWith("BEGIN EXCLUSIVE", true);
}

bool Connection::commit()
{
    // When COMMIT fails the flag stays set, so the caller can commit again or roll back.
    if (inTransaction && exec("COMMIT")) inTransaction = false;
    return !inTransaction;
}

bool Connection::rollback()
{
    sqlite3* db = handle.load();
    if (inTransaction && db)
    {
        exec("ROLLBACK");
        // The library may have rolled back on its own already (an ended or
        // failed write): what counts is whether one is still open.
        inTransaction = !sqlite3_get_autocommit(db);
    }
    return !inTransaction;
}

// With a transaction already open, the commit here ends that one too, earlier work included. After
// a failed commit isInTransaction still answers true.
bool Connection::execInTransaction(const char* sql)
{
    if (!begin()) return false;
    bool result = exec(sql);
    commit();
    return result;
}

bool Connection::execImmediate(const char* sql)
{
    if (!beginImmediate()) return false;
    bool result = exec(sql);
    commit();
    return result;
}

bool Connection::execExclusive(const char* sql)
{
    if (!beginExclusive()) return false;
    bool result = exec(sql);
    commit();
    return result;
}

// The connection must stay open until this returns, so the calling thread has to be coordinated
// with the one that closes it.
void Connection::interrupt()
{
    if (sqlite3* db = handle.load()) sqlite3_interrupt(db);
}

// Statement

Statement::Statement(Connection& connection, const char* sql) : connection(connection)
{
    if (sqlite3* db = connection.getHandle())
    {
        int32 result = 0;
        // The code is dropped; isPrepared tells whether preparing worked.
        statement = sqlitePrepare(db, sql, result);
    }
}

void Statement::finalize()
{
    if (statement) sqlite3_finalize(statement);
    statement = nullptr;
}

// Bound values survive a reset. A statement that has been stepped must be reset before new values
// can be bound.
void Statement::reset()
{
    if (statement) sqlite3_reset(statement);
}

void Statement::bindText(int32 index, const Veltraxon::ConstString& text)
{
    if (statement) sqliteBindText(statement, index, text);
}

void Statement::bindInt(int32 index, int32 value)
{
    if (statement) sqlite3_bind_int(statement, index, value);
}

void Statement::bindInt64(int32 index, int64 value)
{
    if (statement) sqlite3_bind_int64(statement, index, value);
}

void Statement::bindDouble(int32 index, double value)
{
    if (statement) sqlite3_bind_double(statement, index, value);
}

void Statement::bindNull(int32 index)
{
    if (statement) sqlite3_bind_null(statement, index);
}

bool Statement::step()
{
    int32 result = 0;
    return sqliteStep(statement, result);
}

bool Statement::execute()
{
    if (statement && sqlite3_expired(statement)) sqlite3_reset(statement);
    step();
    reset();
    return true;
}

int64 Statement::columnInt64(int32 column)
{
    return statement ? sqlite3_column_int64(statement, column) : 0;
}

void Statement::columnText(int32 column, Veltraxon::String& text)
{
    sqliteColumnText(statement, column, text);
}

// Ask before reading the value: once a column read has converted it, the type the library reports
// is undefined.
bool Statement::isNull(int32 column)
{
    return !statement || sqlite3_column_type(statement, column) == SQLITE_NULL;
}

// Query

Query::Query(Database& database, const char* sql, bool deferred)
    : database(database), connection(database), deferred(deferred)
{
    // When opening failed, lastResult stays 0 here and the reason is in Database::getLastResult.
    if (sqlite3* db = connection.getHandle()) statement = sqlitePrepare(db, sql, lastResult);
}

// The statement goes before the connection, which could not be closed otherwise. A query that
// still holds a read must be destroyed on the thread that began it, because the count of reads is
// thread-local.
Query::~Query()
{
    if (statement) lastResult = sqlite3_finalize(statement);
    statement = nullptr;
    if (holdsRead) --sqliteReadsHeld;
    database.close(connection);
}

bool Query::begin()
{
    bool wasOpen = connection.inTransaction;
    bool open = deferred ? connection.begin() : connection.beginImmediate();
    // Counts one read per query however often begin is called; `holdsRead` remembers that this
    // query owes the decrement.
    if (open && !wasOpen && deferred && !holdsRead)
    {
        holdsRead = true;
        ++sqliteReadsHeld;
    }
    return open;
}

bool Query::step()
{
    return sqliteStep(statement, lastResult);
}

bool Query::execute()
{
    if (!begin()) return false;
    bool result = step();
    finish();
    return result;
}

bool Query::finish()
{
    // The reset comes first because a SELECT left on a row keeps its read lock even past COMMIT.
    // After a failed step sqlite3_reset answers that step's error, so lastResult still shows it;
    // after a row or the end it becomes SQLITE_OK.
    if (statement) lastResult = sqlite3_reset(statement);
    bool closed = connection.commit();
    if (closed && holdsRead)
    {
        holdsRead = false;
        --sqliteReadsHeld;
    }
    return closed;
}

void Query::reset()
{
    if (statement) lastResult = sqlite3_reset(statement);
}

void Query::bindText(int32 index, const Veltraxon::ConstString& text)
{
    if (statement) lastResult = sqliteBindText(statement, index, text);
}

void Query::bindInt(int32 index, int32 value)
{
    if (statement) lastResult = sqlite3_bind_int(statement, index, value);
}

void Query::bindInt64(int32 index, int64 value)
{
    if (statement) lastResult = sqlite3_bind_int64(statement, index, value);
}

void Query::bindDouble(int32 index, double value)
{
    if (statement) lastResult = sqlite3_bind_double(statement, index, value);
}

void Query::bindNull(int32 index)
{
    if (statement) lastResult = sqlite3_bind_null(statement, index);
}

int32 Query::columnInt(int32 column)
{
    return statement ? sqlite3_column_int(statement, column) : 0;
}

int64 Query::columnInt64(int32 column)
{
    return statement ? sqlite3_column_int64(statement, column) : 0;
}

double Query::columnDouble(int32 column)
{
    return statement ? sqlite3_column_double(statement, column) : 0.0;
}

// The pointer belongs to the library and holds only until the next step, reset or finalize, or a
// conversion of the same column; copy the text to keep it longer.
const char* Query::columnText(int32 column)
{
    const unsigned char* bytes = statement ? sqlite3_column_text(statement, column) : nullptr;
    return bytes ? reinterpret_cast<const char*>(bytes) : "";
}

void Query::columnText(int32 column, Veltraxon::String& text)
{
    sqliteColumnText(statement, column, text);
}

bool Query::isNull(int32 column)
{
    return !statement || sqlite3_column_type(statement, column) == SQLITE_NULL;
}

int32 Query::columnCount()
{
    return statement ? sqlite3_column_count(statement) : 0;
}

// Escaping and limits

void escape(std::string& text)
{
    // %q adds no outer quotes: it's becomes it''s, and the caller writes the quotes around it.
    if (char* escaped = sqlite3_mprintf("%q", text.c_str()))
    {
        text = escaped;
        sqlite3_free(escaped);
    }
}

void escape(Veltraxon::String& text)
{
    std::string utf8;
    if (text.isWide())
    {
        if (!Platform::encodeText(Platform::TextEncoding::Utf8, text.text16(),
                                  static_cast<std::size_t>(text.length()), utf8))
            utf8.clear();
    }
    else
        utf8 = text.text8();
    escape(utf8);
    text.assign(utf8.c_str());
}

// For example a"b becomes "a""b", and null gives just the two quotes.
std::string quoteIdentifier(const char* identifier)
{
    std::string quoted = "\"";
    for (const char* c = identifier ? identifier : ""; *c; ++c)
    {
        if (*c == '"') quoted += '"';
        quoted += *c;
    }
    quoted += '"';
    return quoted;
}

int32 setBusyWaitLimit(int32 milliseconds)
{
    return sqliteBusyLimit.exchange(milliseconds);
}

// Applies to all threads from their next library call; a call already running keeps the deadline
// it started with.
int32 setStatementTimeLimit(int32 milliseconds)
{
    return sqliteStatementLimit.exchange(milliseconds);
}

int64 statementsEnded()
{
    return sqliteStatementsEnded.load();
}

// A negative time counts as 0, so statements end at the first look at the clock. With 50 ms left
// on the outer budget, an inner one of 200 ms also ends after 50. Budgets must be destroyed in
// reverse order on their own thread, since each puts back the deadline it found.
TimeBudget::TimeBudget(int32 milliseconds)
    : deadline(sqliteNow() + int64(std::max(milliseconds, 0)) * 1000000), outer(sqliteBudgetDeadline),
      endedBefore(sqliteEndedHere)
{
    // An inner budget never outlasts the one around it.
    if (outer && outer < deadline) deadline = outer;
    sqliteBudgetDeadline = deadline;
}

TimeBudget::~TimeBudget()
{
    sqliteBudgetDeadline = outer;
}

// Looks at the clock only; it can be true without any statement having been ended.
bool TimeBudget::isOver() const
{
    return sqliteNow() >= deadline;
}

// Also true for statements ended by the limit on a single call, since both deadlines feed the same
// count.
bool TimeBudget::endedStatements() const
{
    return sqliteEndedHere != endedBefore;
}

int64 busySleeps()
{
    return sqliteBusySleeps.load();
}

int64 sameThreadWriteReports()
{
    return sqliteSameThreadWrites.load();
}

} // namespace Sqlite
