#pragma once
// The one way to the SQLite library. Every query opens and closes a library
// connection of its own, so readers on different threads never share a
// handle and the library's file locks arbitrate between them; the database
// writer instead holds one connection and re-runs prepared statements on it.
//
// Busy and locked answers are waited out in 1 ms sleeps, in a prepare (which
// reads the schema) as in a step, but only for a limited time (30 s by
// default, far beyond the writer's 2 s batches): an outside program holding
// the file, or a read this very thread keeps open while it writes, would
// otherwise freeze the caller for ever. A wait that runs out fails as any
// other failed statement does (false, the code kept). Debug builds report a
// write begun while the same thread holds a read, the one wait that can
// never end.
//
// Connections open the file read-write (created when missing) in defensive
// mode, with extension loading, the full-text tokenizer hook and attached
// databases off. Values are always bound; text crosses as UTF-8.
//
// A database file is data, never code: the schema is not trusted (what the
// file's own views and triggers name runs only when the library counts it
// harmless), no value, row or statement is longer than kLengthLimit, a
// page's cells are checked against the page as it is read, and a progress
// handler ends any statement past its time. Each library call the
// wrapper makes may take the statement time limit (3 s by default); a
// TimeBudget bounds all statements its thread runs while it lives, direct
// library calls on the handle included. An ended call fails with
// SQLITE_INTERRUPT, is counted, and the wrapper reports it on stderr.

#include "base/files/fnpath.h"
#include "base/strings/vstring.h"

#include <atomic>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Sqlite
{

// Far above anything the program stores (paths of a few KiB, names,
// comments), far below what would hold a caller up.
constexpr int32 kLengthLimit = 1 << 20;

class Database
{
public:
    explicit Database(const FNPath& path);
    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // False without a handle or when the library refuses to close it.
    bool close(class Connection& connection);
    // The text in an immediate transaction on a connection of its own; true
    // when it ran and was committed (a failed run is still committed).
    bool execute(const char* sql);
    bool tableExists(const char* name);

    const FNPath& getPath() const { return path; }
    // The POSIX text of the path, as the library opens it.
    const std::string& getNativePath() const { return nativePath; }
    int32 getLastResult() const { return lastResult.load(); }
    int32 getOpenConnections() const { return openConnections.load(); }

private:
    friend class Connection;
    FNPath path;
    std::string nativePath;
    std::atomic<int32> lastResult{0};
    std::atomic<int32> openConnections{0};
};

class Connection
{
public:
    // Opens the file; on failure the handle stays null.
    explicit Connection(Database& database);
    // Closing is the user's (Database::close), so the counts stay right.
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool exec(const char* sql);
    // Each issues its BEGIN only when no transaction is open; the answer is
    // whether one is open.
    bool begin();
    bool beginImmediate();
    bool beginExclusive();
    // True when no transaction is open afterwards.
    bool commit();
    bool rollback();
    // The begin, the text, then COMMIT; the answer of the text.
    bool execInTransaction(const char* sql);
    bool execImmediate(const char* sql);
    bool execExclusive(const char* sql);
    // Ends a running statement of this connection; callable from any thread.
    void interrupt();

    sqlite3* getHandle() const { return handle.load(); }
    bool isInTransaction() const { return inTransaction; }

private:
    friend class Database;
    friend class Query;
    bool beginWith(const char* sql, bool writes);

    Database& database;
    std::atomic<sqlite3*> handle{nullptr};
    bool inTransaction = false;
};

// A statement that borrows a connection and stays on the connection's thread.
class Statement
{
public:
    Statement(Connection& connection, const char* sql);
    ~Statement() { finalize(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void finalize();
    void reset();
    void bindText(int32 index, const Veltraxon::ConstString& text);
    void bindInt(int32 index, int32 value);
    void bindInt64(int32 index, int64 value);
    void bindDouble(int32 index, double value);
    void bindNull(int32 index);
    bool step();
    // One step, then a reset; always true.
    bool execute();
    int64 columnInt64(int32 column);
    void columnText(int32 column, Veltraxon::String& text);
    bool isNull(int32 column);

    bool isPrepared() const { return statement != nullptr; }
    Connection& getConnection() { return connection; }

private:
    Connection& connection;
    sqlite3_stmt* statement = nullptr;
};

class Query
{
public:
    // Opens a connection of its own and prepares the text on it. A deferred
    // query's transactions begin with BEGIN, others with BEGIN IMMEDIATE.
    Query(Database& database, const char* sql, bool deferred);
    // Finalizes, then closes the connection.
    virtual ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool begin();
    // True when a row is there.
    bool step();
    // The transaction the flag selects when none is open, one step, COMMIT:
    // the answer of the step, so a statement without rows answers false.
    bool execute();
    // Resets and commits; true when no transaction is open afterwards.
    bool finish();

    void reset();
    void bindText(int32 index, const Veltraxon::ConstString& text);
    void bindInt(int32 index, int32 value);
    void bindInt64(int32 index, int64 value);
    void bindDouble(int32 index, double value);
    void bindNull(int32 index);

    int32 columnInt(int32 column);
    int64 columnInt64(int32 column);
    double columnDouble(int32 column);
    // The library's bytes; "" without a statement.
    const char* columnText(int32 column);
    void columnText(int32 column, Veltraxon::String& text);
    bool isNull(int32 column);
    int32 columnCount();

    bool isPrepared() const { return statement != nullptr; }
    int32 getLastResult() const { return lastResult; }
    Connection& getConnection() { return connection; }
    // Ends a running step from another thread.
    void interrupt() { connection.interrupt(); }

private:
    Database& database;
    Connection connection;
    sqlite3_stmt* statement = nullptr;
    int32 lastResult = 0;
    bool deferred;
    bool holdsRead = false;
};

// Ends the query's transaction (reset and commit) when the scope is left.
class Transaction
{
public:
    explicit Transaction(Query& query) : query(&query) {}
    virtual ~Transaction() { query->finish(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Query* query;
};

// Single quotes doubled; wide text becomes UTF-8 (8-bit) on the way.
void escape(Veltraxon::String& text);
// The same for plain UTF-8 text.
void escape(std::string& text);
// An identifier in double quotes, inner quotes doubled, so any stored name
// is one identifier in a statement.
std::string quoteIdentifier(const char* identifier);

// Ends every statement the calling thread runs while the scope lives once
// its time is up; an inner budget never outlasts an outer one.
class TimeBudget
{
public:
    explicit TimeBudget(int32 milliseconds);
    ~TimeBudget();
    TimeBudget(const TimeBudget&) = delete;
    TimeBudget& operator=(const TimeBudget&) = delete;

    bool isOver() const;
    // True when a statement of this thread was ended since the scope began.
    bool endedStatements() const;

private:
    int64 deadline;
    int64 outer;
    int64 endedBefore;
};

// How long one library call of the wrapper may run (0: no limit); answers
// the old limit.
int32 setStatementTimeLimit(int32 milliseconds);
// The statements ended for their time by every thread so far.
int64 statementsEnded();

// How long busy and locked answers are waited out; answers the old limit.
int32 setBusyWaitLimit(int32 milliseconds);
// The 1 ms sleeps taken by every thread so far.
int64 busySleeps();
// The writes begun while the same thread held a read (counted in debug
// builds only).
int64 sameThreadWriteReports();

} // namespace Sqlite
