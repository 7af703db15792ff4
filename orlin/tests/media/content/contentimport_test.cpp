// A content library's script brought into a media database of the test's
// own: what it may insert, what it may never touch, when it runs at all, the
// code page its lines are read in, and the bounds past which it is refused.

#include "media/content/contentimport.h"

#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/database/sqlitedatabase.h"
#include "platform/files/standardfolders.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using DatabaseTesting::cli;

constexpr const char* kImportLibraryId = "00112233445566778899AABBCCDDEEFF";

// What the import asked of the scan states.
class RecordingImportStates : public WzMedia::ContentImportStates
{
public:
    bool hasNoStoredStates() override { return noStoredStates; }
    void includeFolder(const std::string& url, bool forceScan) override
    {
        asked.push_back("include " + url + (forceScan ? " forced" : ""));
    }
    void markScanned(const std::string& url) override { asked.push_back("scanned " + url); }
    bool noStoredStates = false;
    std::vector<std::string> asked;
};

class ContentImportTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(temp.path.empty());
        top = std::filesystem::canonical(temp.path).string();
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, top));
        FNPath where = FNPath::fromNative(top + "/karnbox.db", FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        library.protocol = "qebsound";
        library.identifierText = kImportLibraryId;
        library.identifier.fromString(kImportLibraryId);
        library.edition = 1;
    }
    void TearDown() override
    {
        base.reset();
        StandardRegistry::TearDown();
    }
    void row(const std::string& url, const std::string& name = "x")
    {
        ASSERT_TRUE(base->getDatabase()->execute(
            ("INSERT INTO media (url, depth, FileName) VALUES ('" + url + "', 1, '" + name + "')").c_str()));
    }
    // Read by the command-line tool once the database's writer is idle.
    std::string dump(const std::string& sql)
    {
        EXPECT_TRUE(base->getWriter()->waitIdle(120000));
        return cli(top + "/karnbox.db", sql);
    }
    // Runs the import over the script's text (none: no script).
    void import(const std::string* script)
    {
        std::string bytes = script ? *script : std::string();
        auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
        WzMedia::importContentLibrary(library, *base, states, script ? stream : nullptr);
        stream->releaseRef();
    }
    std::string url() const { return library.url(); }

    QuivraTesting::TempFolder temp{"contentimport"};
    std::string top;
    QuivraTesting::ScopedStandardFolders folders;
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::ContentLibraryRef library;
    RecordingImportStates states;
};

TEST_F(ContentImportTest, TheScriptInsertsItsLibrarysRowsAndNothingElseChanges)
{
    row("file:///music/take.wav", "take");
    row("qebsound://OTHERLIBRARY/kept.wav", "kept");
    const std::string schema = "SELECT type, name, sql FROM sqlite_master ORDER BY name";
    const std::string others = "SELECT id, url, FileName FROM media ORDER BY id";
    const std::string schemaBefore = dump(schema);
    const std::string othersBefore = dump(others);
    const std::string u = url();
    const std::string script =
        "INSERT INTO media (url, depth, FileName) VALUES ('" + u +
        "/Kick.wav', 2, 'Kick');\n"
        "this is no statement\n"
        "INSERT INTO media (url, depth, FileName) VALUES ('file:///music/planted.wav', 1, 'planted');\n"
        "DROP TABLE attribs;\n"
        "ATTACH DATABASE '" +
        top +
        "/planted.db' AS planted;\n"
        "PRAGMA writable_schema = 1;\n"
        "DELETE FROM media;\n"
        "UPDATE media SET FileName = 'changed';\n"
        "INSERT INTO main.media (url, depth, FileName) VALUES ('" +
        u +
        "/main.wav', 2, 'main');\n"
        "CREATE TABLE planted (a);\n"
        "INSERT OR REPLACE INTO media (id, url, depth, FileName) VALUES (1, '" +
        u +
        "/Snare.wav', 2, 'Snare');\n"
        "INSERT INTO media (url, depth, FileName) VALUES ('" +
        u +
        "/Hat.wav', 2, 'Hat'); DROP TABLE media;\n"
        "BEGIN; COMMIT;\n";
    import(&script);

    EXPECT_EQ(dump(schema), schemaBefore) << "the schema stays";
    EXPECT_FALSE(std::filesystem::exists(top + "/planted.db")) << "no file attached";
    EXPECT_EQ(
        dump("SELECT url, FileName FROM media WHERE url NOT LIKE 'qebsound://" +
             std::string(kImportLibraryId) + "%' ORDER BY id"),
        R"([{"url":"file:///music/take.wav","FileName":"take"},{"url":"qebsound://OTHERLIBRARY/kept.wav","FileName":"kept"}])")
        << "every row outside the library as it was";
    EXPECT_EQ(dump("SELECT id, url, FileName FROM media WHERE id <= 2 ORDER BY id"), othersBefore);
    EXPECT_EQ(dump("SELECT FileName FROM media WHERE url LIKE 'qebsound://" + std::string(kImportLibraryId) +
                   "/%' ORDER BY FileName"),
              R"([{"FileName":"Hat"},{"FileName":"Kick"},{"FileName":"Snare"}])")
        << "the library's rows, each statement after a failed one still run";
    EXPECT_EQ(WzMedia::countLibraryRows(*base, u), 3);
    EXPECT_EQ(states.asked, (std::vector<std::string>{"scanned " + u}));
}

TEST_F(ContentImportTest, TheScriptRunsBelowTwoRowsAndAScanStandsInForWhatItDidNotGive)
{
    const std::string u = url();
    const std::string inserting =
        "INSERT INTO media (url, depth, FileName) VALUES ('" + u + "/New.wav', 2, 'New')\n";
    const std::string nothing = "SELECT 1\nINSERT INTO media (url, depth) VALUES ('file:///elsewhere', 1)\n";
    struct Case
    {
        const char* what;
        int rowsBefore;
        bool noStoredStates;
        const std::string* script;
        int rowsAfter;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"no row, no script", 0, false, nullptr, 0, {"include " + u + " forced"}},
        {"no row, a script that inserts nothing", 0, false, &nothing, 0, {"include " + u + " forced"}},
        {"one row: imported again", 1, false, &inserting, 2, {"scanned " + u}},
        {"two rows: in the database already", 2, false, &inserting, 2, {}},
        {"two rows, no stored states", 2, true, &inserting, 2, {"scanned " + u}},
    };
    for (const Case& each : cases)
    {
        ASSERT_TRUE(base->getDatabase()->execute("DELETE FROM media"));
        for (int i = 0; i < each.rowsBefore; ++i)
            row(u + "/Old " + std::to_string(i) + ".wav");
        states.asked.clear();
        states.noStoredStates = each.noStoredStates;
        import(each.script);
        EXPECT_EQ(WzMedia::countLibraryRows(*base, u), each.rowsAfter) << each.what;
        EXPECT_EQ(states.asked, each.asked) << each.what;
        EXPECT_EQ(dump("SELECT count(*) AS n FROM media WHERE url = 'file:///elsewhere'"), R"([{"n":0}])")
            << each.what;
    }
    // Other kinds are not imported.
    library.protocol = "file";
    states.asked.clear();
    import(&inserting);
    EXPECT_TRUE(states.asked.empty());
}

// A script past its bounds (rows, time, a value longer than the database
// takes, a function whose one call no progress handler can end) is refused
// whole: nothing of it is kept, the refusal names the library, and the
// library is scanned as one whose script gave nothing.
TEST_F(ContentImportTest, AScriptPastItsBoundsIsRefusedWholeAndTheLibraryScanned)
{
    const std::string u = url();
    const std::string insert = "INSERT INTO media (url, depth, FileName) ";
    const std::string first = insert + "VALUES ('" + u + "/Kick.wav', 2, 'Kick')\n";
    const std::string doubling = insert + "SELECT url, depth, FileName FROM media\n";
    auto doubled = [&](int times) {
        std::string script = first;
        for (int i = 0; i < times; ++i) script += doubling;
        return script;
    };
    auto value = [&](const std::string& expression) {
        return first + insert + "VALUES ('" + u + "/Huge.wav', 2, " + expression + ")\n";
    };
    struct Case
    {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"doubles its rows 28 times", doubled(28)},
        {"a value of 900 MB from zeroblob", value("zeroblob(900000000)")},
        {"a value of 900 MB from randomblob", value("randomblob(900000000)")},
        {"a value of 900 MB from printf", value("printf('%.*c', 900000000, 'x')")},
        {"a trim over two values", value("trim('Kick', 'x')")},
        {"a count past its time",
         doubled(10) + insert + "SELECT '" + u + "/Count.wav', count(*), 'x' FROM media a, media b, media c\n"},
        {"a line of 16 MB", value("'" + std::string(size_t(16) << 20, 'x') + "'")},
    };
    library.name = u"Bl\u00e4ser Kit";
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(base->getDatabase()->execute("DELETE FROM media"));
        states.asked.clear();
        testing::internal::CaptureStderr();
        import(&each.script);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(WzMedia::countLibraryRows(*base, u), 0) << "nothing of it kept, its first row neither";
        EXPECT_EQ(states.asked, (std::vector<std::string>{"include " + u + " forced"}));
        EXPECT_NE(told.find("ContentManager: the database script of the library \"Bl\xC3\xA4ser Kit\" (" + u +
                            ") goes past its bounds"),
                  std::string::npos)
            << told;
    }
    // The connection it ran on is gone with everything it held: the next
    // script imports.
    states.asked.clear();
    import(&first);
    EXPECT_EQ(WzMedia::countLibraryRows(*base, u), 1);
    EXPECT_EQ(states.asked, (std::vector<std::string>{"scanned " + u}));
}

// The row cap counts every row the script makes, in one statement or many:
// at the cap the rows are kept, one past it nothing is.
TEST_F(ContentImportTest, TheRowCapHoldsAtItsCount)
{
    const WzMedia::LibraryScriptBounds saved = WzMedia::setLibraryScriptBounds({100, 600000});
    QuivraTesting::ScopeExit restore([&] { WzMedia::setLibraryScriptBounds(saved); });
    const std::string u = url();
    auto lines = [&](int count) {
        std::string script;
        for (int i = 0; i < count; ++i)
            script += "INSERT INTO media (url, depth, FileName) VALUES ('" + u + "/" + std::to_string(i) +
                      ".wav', 2, 'x')\n";
        return script;
    };
    auto doubled = [&](int times) {
        std::string script = "INSERT INTO media (url, depth, FileName) VALUES ('" + u + "/a.wav', 2, 'a')\n";
        for (int i = 0; i < times; ++i)
            script += "INSERT INTO media (url, depth, FileName) "
                      "SELECT url || '-' || hex(randomblob(8)), depth, FileName FROM media\n";
        return script;
    };
    struct Case
    {
        const char* what;
        std::string script;
        int32 answer;
        int32 rows;
    };
    const Case cases[] = {
        {"100 lines", lines(100), 100, 100},
        {"101 lines", lines(101), -1, 0},
        {"64 rows by doubling", doubled(6), 7, 64},
        {"128 rows by doubling", doubled(7), -1, 0},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(base->getDatabase()->execute("DELETE FROM media"));
        std::string bytes = each.script;
        auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
        EXPECT_EQ(WzMedia::runLibraryScript(*base, u, *stream, 65001), each.answer);
        stream->releaseRef();
        EXPECT_EQ(WzMedia::countLibraryRows(*base, u), each.rows);
    }
}

// A line is read only as far as the longest statement the database takes:
// one of that length runs, a longer one is refused after one byte more,
// however long it goes on, and the script with it.
TEST_F(ContentImportTest, AScriptLineIsReadNoFurtherThanTheLongestStatement)
{
    const std::string u = url();
    const std::string first = "INSERT INTO media (url, depth, FileName) VALUES ('" + u + "/a.wav', 2, 'a')\n";
    const std::string last = "INSERT INTO media (url, depth, FileName) VALUES ('" + u + "/c.wav', 2, 'c')\n";
    // A statement padded by a comment to `length` bytes.
    auto padded = [&](size_t length) {
        std::string line = "INSERT INTO media (url, depth, FileName) VALUES ('" + u + "/b.wav', 2, 'b') --";
        line.resize(length, 'x');
        return line + "\n";
    };
    const size_t limit = size_t(Sqlite::kLengthLimit);
    struct Case
    {
        const char* what;
        size_t length;
        int32 answer;
        int32 rows;
    };
    const Case cases[] = {
        {"as long as the limit", limit, 3, 3},
        {"a byte longer", limit + 1, -1, 0},
        {"16 MB", size_t(16) << 20, -1, 0},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(base->getDatabase()->execute("DELETE FROM media"));
        std::string bytes = first + padded(each.length) + last;
        auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
        EXPECT_EQ(WzMedia::runLibraryScript(*base, u, *stream, 65001), each.answer);
        if (each.answer < 0) EXPECT_EQ(stream->tell(), int64(first.size() + limit + 1)) << "read no further";
        stream->releaseRef();
        EXPECT_EQ(WzMedia::countLibraryRows(*base, u), each.rows);
    }
    // Lines end at CR or LF, runs of them and empty lines passed over; the
    // last line needs no end.
    ASSERT_TRUE(base->getDatabase()->execute("DELETE FROM media"));
    std::string ends = "\r\n" + first.substr(0, first.size() - 1) + "\r\n\r\n" + padded(200) + "\r" +
                       last.substr(0, last.size() - 1);
    auto* stream = new FMemoryStream(ends.data(), static_cast<int32>(ends.size()));
    EXPECT_EQ(WzMedia::runLibraryScript(*base, u, *stream, 65001), 3);
    stream->releaseRef();
    EXPECT_EQ(WzMedia::countLibraryRows(*base, u), 3);
}

TEST_F(ContentImportTest, TheUrlCountsOnlyItsOwnRows)
{
    for (const char* each : {"qebsound://A_B/one.wav", "qebsound://AxB/two.wav", "qebsound://A%B/three.wav",
                             "qebsound://a_b/four.wav"})
        row(each);
    EXPECT_EQ(WzMedia::countLibraryRows(*base, "qebsound://A_B"), 1);
    EXPECT_EQ(WzMedia::countLibraryRows(*base, "qebsound://A%B"), 1);
    EXPECT_EQ(WzMedia::countLibraryRows(*base, "qebsound://A"), 3);
    EXPECT_EQ(WzMedia::countLibraryRows(*base, "qebsound://none"), 0);
    EXPECT_EQ(WzMedia::countLibraryRows(*base, "qebsound://it's"), 0) << "a quote is text too";
}

TEST_F(ContentImportTest, EachKindReadsItsScriptInItsCodePage)
{
    struct Case
    {
        const char* protocol;
        uint32 codePage;
        std::string nameBytes;
        const char* stored;
    };
    const Case cases[] = {
        {"qebsound", 65001, "Gr\xC3\xBCn", "Gr\xC3\xBCn"},
        {"tonvale", 1252, "Gr\xFCn", "Gr\xC3\xBCn"},
    };
    for (const Case& each : cases)
    {
        ASSERT_TRUE(base->getDatabase()->execute("DELETE FROM media"));
        library.protocol = each.protocol;
        EXPECT_EQ(WzMedia::contentScriptCodePage(library), each.codePage) << each.protocol;
        const std::string script = "INSERT INTO media (url, depth, FileName) VALUES ('" + url() +
                                   "/a.wav', 2, '" + each.nameBytes + "')\n";
        import(&script);
        EXPECT_EQ(dump("SELECT FileName FROM media"),
                  std::string(R"([{"FileName":")") + each.stored + R"("}])")
            << each.protocol;
    }
    library.protocol = "file";
    EXPECT_EQ(WzMedia::contentScriptCodePage(library), 0u);
    library.protocol = "qebsound";
    library.edition = 7;
    EXPECT_EQ(WzMedia::contentScriptCodePage(library), 65001u) << "any edition of an unlisted library";
}

} // namespace
