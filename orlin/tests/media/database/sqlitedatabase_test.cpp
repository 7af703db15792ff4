// The SQL layer against real files: null statements, transactions, waits on
// a lock an outside process holds, stale statements, interrupts, text and
// the connection count under threads, and the bounds a file from outside
// meets: an untrusted schema, the length limit and the time limits.

#include "media/database/sqlitedatabase.h"

#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

namespace
{

using DatabaseTesting::cli;

// Waits (with a deadline only a hung test reaches) until `ready` holds.
template <typename Condition>
bool sqliteTestWaitFor(Condition ready)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts the statements a connection issues.
int sqliteTestTrace(unsigned, void* context, void* statement, void*)
{
    auto* issued = static_cast<std::vector<std::string>*>(context);
    if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement)))
    {
        issued->push_back(sql);
        sqlite3_free(sql);
    }
    return 0;
}

class SqliteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        ASSERT_TRUE(database.execute("CREATE TABLE t (a INTEGER, s TEXT)"));
    }
    void TearDown() override { EXPECT_EQ(database.getOpenConnections(), 0); }

    static FNPath pathOf(const std::string& text)
    {
        return FNPath::fromNative(text, FPath::kFile);
    }

    QuivraTesting::TempFolder folder{"sqlite"};
    std::string file = folder.at("test.db");
    Sqlite::Database database{pathOf(file)};
};

TEST_F(SqliteTest, TableExistsAndBrokenStatementsAreHarmless)
{
    EXPECT_TRUE(database.tableExists("t"));
    EXPECT_FALSE(database.tableExists("media"));
    EXPECT_FALSE(database.tableExists("t' or '1'='1"));

    Sqlite::Query broken(database, "SELEC nothing FROM t", true);
    EXPECT_FALSE(broken.isPrepared());
    broken.bindText(1, Veltraxon::ConstString("x"));
    broken.bindInt(1, 1);
    broken.bindInt64(1, 1);
    broken.bindDouble(1, 1.0);
    broken.bindNull(1);
    EXPECT_FALSE(broken.step());
    EXPECT_STREQ(broken.columnText(0), "");
    Veltraxon::String text(u"kept");
    broken.columnText(0, text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(broken.isNull(0));
    EXPECT_EQ(broken.columnInt64(0), 0);
    EXPECT_FALSE(broken.execute());

    Sqlite::Connection connection(database);
    Sqlite::Statement statement(connection, "INSERT INTO nowhere VALUES (?)");
    EXPECT_FALSE(statement.isPrepared());
    statement.bindInt64(1, 3);
    EXPECT_FALSE(statement.step());
    EXPECT_TRUE(statement.isNull(0));
    EXPECT_TRUE(database.close(connection));
}

TEST_F(SqliteTest, ExecuteOfAnInsertAnswersFalseButWritesAndCommits)
{
    {
        Sqlite::Query insert(database, "INSERT INTO t (a, s) VALUES (?, ?)", false);
        insert.bindInt(1, 7);
        insert.bindText(2, Veltraxon::ConstString("seven"));
        EXPECT_FALSE(insert.execute());
        EXPECT_FALSE(insert.getConnection().isInTransaction());
    }
    EXPECT_EQ(cli(file, "SELECT a, s FROM t"), R"([{"a":7,"s":"seven"}])");
    // Nothing holds the file: another connection writes at once.
    Sqlite::Connection other(database);
    EXPECT_TRUE(other.execExclusive("DELETE FROM t"));
    EXPECT_TRUE(database.close(other));
}

TEST_F(SqliteTest, TransactionsAreIssuedOnceAndCommitWithoutOneIssuesNothing)
{
    Sqlite::Connection connection(database);
    std::vector<std::string> issued;
    sqlite3_trace_v2(connection.getHandle(), SQLITE_TRACE_STMT, sqliteTestTrace, &issued);

    EXPECT_TRUE(connection.commit());
    EXPECT_TRUE(issued.empty());
    EXPECT_TRUE(connection.begin());
    EXPECT_TRUE(connection.beginImmediate());
    EXPECT_TRUE(connection.begin());
    EXPECT_EQ(issued, std::vector<std::string>{"BEGIN"});
    EXPECT_TRUE(connection.commit());
    EXPECT_FALSE(connection.isInTransaction());
    EXPECT_EQ(issued, (std::vector<std::string>{"BEGIN", "COMMIT"}));

    issued.clear();
    EXPECT_TRUE(connection.execImmediate("INSERT INTO t (a) VALUES (1)"));
    EXPECT_EQ(issued, (std::vector<std::string>{"BEGIN IMMEDIATE", "INSERT INTO t (a) VALUES (1)", "COMMIT"}));
    EXPECT_FALSE(connection.isInTransaction());
    EXPECT_TRUE(database.close(connection));
    EXPECT_FALSE(database.close(connection)) << "a closed handle is not closed twice";
}

// Step and exec wait while an outside process holds the file, and go on
// once it lets go.
TEST_F(SqliteTest, StepAndExecWaitOutAnOutsideLock)
{
    ASSERT_TRUE(database.execute("INSERT INTO t (a) VALUES (5)"));
    {
        Sqlite::Query read(database, "SELECT a FROM t", true);
        ASSERT_TRUE(read.isPrepared());
        DatabaseTesting::LockHolder holder(file);
        ASSERT_TRUE(holder.locked);
        int64 before = Sqlite::busySleeps();
        auto stepped = std::async(std::launch::async, [&] { return read.step(); });
        ASSERT_TRUE(sqliteTestWaitFor([&] { return Sqlite::busySleeps() > before + 2; }));
        EXPECT_EQ(stepped.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        holder.release();
        EXPECT_TRUE(stepped.get());
        EXPECT_EQ(read.columnInt(0), 5);
    }
    Sqlite::Connection connection(database);
    {
        DatabaseTesting::LockHolder holder(file);
        int64 before = Sqlite::busySleeps();
        auto executed = std::async(std::launch::async, [&] { return connection.exec("DELETE FROM t"); });
        ASSERT_TRUE(sqliteTestWaitFor([&] { return Sqlite::busySleeps() > before + 2; }));
        holder.release();
        EXPECT_TRUE(executed.get());
    }
    EXPECT_TRUE(database.close(connection));
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM t"), R"([{"n":0}])");
}

// A fresh connection reads the schema while it prepares, so a prepare waits
// as a step does: through a writer's exclusive transaction held past the
// thousand 1 ms sleeps after which it once gave up (the media writer holds
// its batches for up to 2 s).
TEST_F(SqliteTest, PrepareWaitsOutAWriterHoldingTheFilePastAThousandSleeps)
{
    ASSERT_TRUE(database.execute("INSERT INTO t (a) VALUES (9)"));
    Sqlite::Connection writer(database);
    ASSERT_TRUE(writer.beginExclusive());
    const int64 before = Sqlite::busySleeps();
    std::atomic<bool> done{false};
    auto read = std::async(std::launch::async, [&] {
        Sqlite::Query query(database, "SELECT a FROM t", true);
        const int32 value = query.isPrepared() && query.step() ? query.columnInt(0) : -1;
        done = true;
        return value;
    });
    // Each sleep lasts at least 1 ms: the writer holds the file for more
    // than 1.1 s, unless the read gave up first.
    ASSERT_TRUE(sqliteTestWaitFor([&] { return done || Sqlite::busySleeps() - before > 1100; }));
    EXPECT_FALSE(done) << "the read ended while the writer still held the file";
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(read.get(), 9) << "prepared and read once the writer committed";
    EXPECT_TRUE(database.close(writer));
}

// A lock that is never let go fails the statement once the limit is over,
// instead of freezing the caller.
TEST_F(SqliteTest, AWaitBeyondTheLimitFails)
{
    ASSERT_TRUE(database.execute("INSERT INTO t (a) VALUES (1)"));
    Sqlite::Query read(database, "SELECT a FROM t", true);
    Sqlite::Connection connection(database);
    int32 saved = Sqlite::setBusyWaitLimit(100);
    {
        DatabaseTesting::LockHolder holder(file);
        EXPECT_FALSE(read.step());
        EXPECT_EQ(read.getLastResult(), SQLITE_BUSY);
        Sqlite::Query late(database, "SELECT a FROM t", true);
        EXPECT_FALSE(late.isPrepared()) << "a prepare gives up as a step does";
        EXPECT_EQ(late.getLastResult(), SQLITE_BUSY);
        EXPECT_FALSE(late.step());
        EXPECT_FALSE(connection.exec("DELETE FROM t"));
        EXPECT_FALSE(database.execute("DELETE FROM t"));
        EXPECT_TRUE(holder.locked) << "the outside lock is still held";
    }
    Sqlite::setBusyWaitLimit(saved);
    EXPECT_TRUE(database.close(connection));
    read.reset();
    EXPECT_TRUE(read.step()) << "the same query reads once the lock is gone";
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM t"), R"([{"n":1}])");
}

#ifndef NDEBUG
// A write while this thread holds a read can never commit: it is reported,
// and the write answers false rather than success.
TEST_F(SqliteTest, AWriteUnderTheSameThreadsReadIsReportedAndFails)
{
    ASSERT_TRUE(database.execute("INSERT INTO t (a) VALUES (1)"));
    int32 saved = Sqlite::setBusyWaitLimit(100);
    int64 before = Sqlite::sameThreadWriteReports();
    {
        Sqlite::Query read(database, "SELECT a FROM t", true);
        Sqlite::Transaction transaction(read);
        read.begin();
        ASSERT_TRUE(read.step());
        EXPECT_FALSE(database.execute("INSERT INTO t (a) VALUES (2)"));
    }
    EXPECT_EQ(Sqlite::sameThreadWriteReports(), before + 1);
    // Without the read the same write goes through unreported.
    EXPECT_TRUE(database.execute("INSERT INTO t (a) VALUES (3)"));
    EXPECT_EQ(Sqlite::sameThreadWriteReports(), before + 1);
    Sqlite::setBusyWaitLimit(saved);
    EXPECT_EQ(cli(file, "SELECT a FROM t ORDER BY a"), R"([{"a":1},{"a":3}])");
}
#endif

TEST_F(SqliteTest, AStatementMadeStaleByAnotherConnectionRunsAgain)
{
    ASSERT_TRUE(database.execute("INSERT INTO t (a) VALUES (4)"));
    {
        Sqlite::Query read(database, "SELECT * FROM t", true);
        ASSERT_TRUE(read.isPrepared());
        ASSERT_TRUE(database.execute("ALTER TABLE t ADD COLUMN extra TEXT"));
        Sqlite::Transaction transaction(read);
        read.begin();
        ASSERT_TRUE(read.step());
        EXPECT_EQ(read.columnInt(0), 4);
        EXPECT_EQ(read.columnCount(), 3) << "the statement follows the new schema";
    }
    Sqlite::Connection connection(database);
    Sqlite::Statement insert(connection, "INSERT INTO t (a, extra) VALUES (?, 'x')");
    ASSERT_TRUE(insert.isPrepared());
    ASSERT_TRUE(database.execute("ALTER TABLE t ADD COLUMN more TEXT"));
    insert.reset();
    insert.bindInt64(1, 8);
    EXPECT_TRUE(insert.execute());
    insert.finalize();
    EXPECT_TRUE(database.close(connection));
    EXPECT_EQ(cli(file, "SELECT a, extra, more FROM t WHERE a = 8"), R"([{"a":8,"extra":"x","more":null}])");
}

TEST_F(SqliteTest, InterruptFromAnotherThreadEndsARunningStep)
{
    Sqlite::Query endless(database,
                          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c",
                          true);
    ASSERT_TRUE(endless.isPrepared());
    auto stepped = std::async(std::launch::async, [&] { return endless.step(); });
    // The interrupt only holds while a statement runs: repeat it until the
    // step ends.
    ASSERT_TRUE(sqliteTestWaitFor([&] {
        endless.interrupt();
        return stepped.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_FALSE(stepped.get());
    EXPECT_EQ(endless.getLastResult(), SQLITE_INTERRUPT);
}

// A statement that counts to 10^8: it runs for many seconds on any machine,
// far past the limits the tests set, and ends by itself when nothing ends it.
constexpr const char* kSqliteTestLongCount =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000000) SELECT count(*) FROM c";

// Puts the statement time limit back when the test ends.
class SqliteTestStatementLimit
{
public:
    explicit SqliteTestStatementLimit(int32 milliseconds) : saved(Sqlite::setStatementTimeLimit(milliseconds)) {}
    ~SqliteTestStatementLimit() { Sqlite::setStatementTimeLimit(saved); }
    SqliteTestStatementLimit(const SqliteTestStatementLimit&) = delete;
    SqliteTestStatementLimit& operator=(const SqliteTestStatementLimit&) = delete;

private:
    int32 saved;
};

// What a file's own views and triggers name runs only when the library
// counts it harmless: a view over a pragma is refused, the same pragma asked
// directly answers.
TEST_F(SqliteTest, TheFilesSchemaIsNotTrusted)
{
    ASSERT_TRUE(DatabaseTesting::execSql(file, "CREATE VIEW v AS SELECT count(*) AS n FROM pragma_table_info('t')"));
    Sqlite::Query throughView(database, "SELECT n FROM v", true);
    EXPECT_FALSE(throughView.isPrepared());
    EXPECT_EQ(throughView.getLastResult(), SQLITE_ERROR);
    Sqlite::Query direct(database, "SELECT count(*) FROM pragma_table_info('t')", true);
    Sqlite::Transaction transaction(direct);
    direct.begin();
    ASSERT_TRUE(direct.step());
    EXPECT_EQ(direct.columnInt(0), 2);
}

// A page whose first cell the file places past the page's end: read as a
// corrupt file, never as a row of what lies beyond.
TEST_F(SqliteTest, ACellPastItsPageIsCorruptionNotARow)
{
    ASSERT_TRUE(database.execute("INSERT INTO t (a, s) VALUES (1, 'one'), (2, 'two'), (3, 'three')"));
    ASSERT_EQ(cli(file, "SELECT rootpage FROM sqlite_master WHERE name = 't'"), R"([{"rootpage":2}])");
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    constexpr size_t kPage = 4096;
    ASSERT_EQ(bytes.size(), 2 * kPage);
    ASSERT_EQ(static_cast<unsigned char>(bytes[16]) * 256 + static_cast<unsigned char>(bytes[17]),
              int(kPage));
    // The table's leaf page: its cell pointer array follows the 8-byte
    // header; the first pointer's high byte moves the cell out of the page.
    ASSERT_EQ(bytes[kPage], 0x0D) << "a table leaf";
    bytes[kPage + 8] = 0x10;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    Sqlite::Query query(database, "SELECT a, s FROM t ORDER BY a", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    std::vector<int32> read;
    while (query.step())
        read.push_back(query.columnInt(0));
    EXPECT_EQ(query.getLastResult(), SQLITE_CORRUPT);
    EXPECT_EQ(read, std::vector<int32>{});
}

// No value, row or statement longer than the limit: made by a function,
// bound by the program or written into the text; one byte less passes.
TEST_F(SqliteTest, ValuesPastTheLengthLimitAreRefused)
{
    const std::string limit = std::to_string(Sqlite::kLengthLimit);
    const std::string past = std::to_string(Sqlite::kLengthLimit + 1);
    const std::string half = std::to_string(Sqlite::kLengthLimit / 2);
    struct Case
    {
        std::string sql;
        bool passes;
    };
    const Case cases[] = {
        {"SELECT length(zeroblob(" + limit + "))", true},
        {"SELECT length(zeroblob(" + past + "))", false},
        {"SELECT length(zeroblob(900000000))", false},
        {"SELECT length(randomblob(900000000))", false},
        {"SELECT length(printf('%.*c', " + limit + ", 'x'))", true},
        {"SELECT length(printf('%s%s', hex(zeroblob(" + half + ")), 'x'))", false},
        {"SELECT length(hex(zeroblob(" + half + ")) || 'x')", false},
        {"SELECT length('" + std::string(size_t(Sqlite::kLengthLimit), 'x') + "')", false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.sql.substr(0, 60));
        Sqlite::Query query(database, each.sql.c_str(), true);
        Sqlite::Transaction transaction(query);
        query.begin();
        EXPECT_EQ(query.step(), each.passes);
        if (!each.passes) EXPECT_EQ(query.getLastResult(), SQLITE_TOOBIG);
    }
    {
        Sqlite::Query insert(database, "INSERT INTO t (a, s) VALUES (1, ?)", false);
        insert.bindText(1, Veltraxon::ConstString(std::string(size_t(Sqlite::kLengthLimit) + 1, 'x').c_str()));
        EXPECT_EQ(insert.getLastResult(), SQLITE_TOOBIG);
        insert.execute();
    }
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM t WHERE s IS NOT NULL"), R"([{"n":0}])") << "nothing stored";
}

// Each call of the wrapper ends once the limit is over; the caller sees a
// failed statement, the ending is counted and told, and the next call on the
// same connection has its own time.
TEST_F(SqliteTest, ACallPastTheStatementLimitIsEndedAndReported)
{
    SqliteTestStatementLimit limit(50);
    const int64 before = Sqlite::statementsEnded();
    testing::internal::CaptureStderr();
    bool stepped;
    int32 result;
    {
        Sqlite::Query query(database, kSqliteTestLongCount, true);
        ASSERT_TRUE(query.isPrepared());
        Sqlite::Transaction transaction(query);
        query.begin();
        stepped = query.step();
        result = query.getLastResult();
    }
    Sqlite::Connection connection(database);
    const bool executed = connection.exec(kSqliteTestLongCount);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(stepped);
    EXPECT_EQ(result, SQLITE_INTERRUPT);
    EXPECT_FALSE(executed);
    EXPECT_EQ(Sqlite::statementsEnded(), before + 2);
    EXPECT_NE(told.find("Sqlite: a statement on "), std::string::npos) << told;
    EXPECT_NE(told.find("test.db ran out of time and was ended: WITH RECURSIVE"), std::string::npos) << told;
    EXPECT_TRUE(connection.exec("INSERT INTO t (a) VALUES (1)")) << "the next call runs";
    EXPECT_TRUE(database.close(connection));
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM t"), R"([{"n":1}])");
}

// A budget bounds every statement of its thread, calls on the bare handle
// too, and an inner budget never outlasts the outer one; once the scope is
// left, statements run again.
TEST_F(SqliteTest, ATimeBudgetEndsEveryStatementOfItsThread)
{
    SqliteTestStatementLimit none(0);
    Sqlite::Connection connection(database);
    sqlite3* handle = connection.getHandle();
    ASSERT_NE(handle, nullptr);
    {
        Sqlite::TimeBudget outer(50);
        EXPECT_FALSE(outer.endedStatements());
        Sqlite::TimeBudget inner(600000);
        EXPECT_EQ(sqlite3_exec(handle, kSqliteTestLongCount, nullptr, nullptr, nullptr), SQLITE_INTERRUPT);
        EXPECT_TRUE(inner.endedStatements());
        EXPECT_TRUE(outer.endedStatements());
        EXPECT_TRUE(inner.isOver()) << "ended at the outer budget's time";
    }
    {
        Sqlite::TimeBudget later(600000);
        EXPECT_EQ(sqlite3_exec(handle, "SELECT count(*) FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_FALSE(later.endedStatements());
    }
    EXPECT_TRUE(connection.exec("SELECT count(*) FROM t")) << "no budget: the statement runs";
    EXPECT_TRUE(database.close(connection));
}

TEST(SqliteEscapeTest, QuotesAreDoubledAndIdentifiersQuoted)
{
    Veltraxon::String wide(u"O'Brien");
    Sqlite::escape(wide);
    EXPECT_STREQ(wide.text8(), "O''Brien");
    std::string narrow = "it's 'x'";
    Sqlite::escape(narrow);
    EXPECT_EQ(narrow, "it''s ''x''");
    Veltraxon::String umlaut(u"Bläser's");
    Sqlite::escape(umlaut);
    EXPECT_EQ(std::string(static_cast<const char*>(umlaut.rawText())), "Bl\xc3\xa4ser''s");

    EXPECT_EQ(Sqlite::quoteIdentifier("FileName"), "\"FileName\"");
    EXPECT_EQ(Sqlite::quoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(Sqlite::quoteIdentifier("select"), "\"select\"");
}

TEST_F(SqliteTest, TextCrossesAsUtf8BothWays)
{
    {
        Sqlite::Query insert(database, "INSERT INTO t (a, s) VALUES (1, ?)", false);
        insert.bindText(1, Veltraxon::ConstString(u"Bläser"));
        insert.execute();
    }
    EXPECT_EQ(cli(file, "SELECT s, hex(s) AS h FROM t"), "[{\"s\":\"Bl\xc3\xa4ser\",\"h\":\"426CC3A4736572\"}]");
    Sqlite::Query read(database, "SELECT s FROM t", true);
    Sqlite::Transaction transaction(read);
    read.begin();
    ASSERT_TRUE(read.step());
    Veltraxon::String text;
    read.columnText(0, text);
    EXPECT_EQ(std::u16string(text.text16()), u"Bläser");
}

TEST_F(SqliteTest, TheConnectionCountReturnsToZeroUnderThreads)
{
    ASSERT_TRUE(database.execute("INSERT INTO t (a) VALUES (1)"));
    std::atomic<int> rows{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1250; ++i)
            {
                Sqlite::Query read(database, "SELECT a FROM t", true);
                Sqlite::Transaction transaction(read);
                read.begin();
                if (read.step()) ++rows;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(rows.load(), 10000);
    EXPECT_EQ(database.getOpenConnections(), 0);
}

} // namespace
