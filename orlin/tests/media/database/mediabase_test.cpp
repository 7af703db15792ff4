// The media database file: what a fresh file holds as the CLI sees it, how
// stored files of older versions are thrown away or upgraded, how attribute
// columns follow the registry and the user attributes, how rows decode, and
// what happens to a file SQLite cannot read.

#include "media/database/mediabase.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include "audio/media/pattributes.h"
#include "base/values/cmvariant.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

using DatabaseTesting::cli;
using DatabaseTesting::execSql;

// Returns the whole SQL script stored under the test data folder. loadFixture runs that text on
// the test's own file, so a script can be changed by the code under test without touching the
// stored copy.
std::string mediaBaseTestFixture(const char* name)
{
    return QuivraTesting::readFile(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/" + name);
}

// An object attribute whose texts never convert.
class MediaBaseTestRefusingHandler : public WzMedia::ObjectAttributeHandler
{
public:
    // Nothing beyond the id and the title is given here, so conversion stays that of
    // ObjectAttributeHandler. RowsDecodeByColumnNameAndLeaveBadValuesUnset puts the text 'what'
    // into this attribute's column and expects the attribute to stay unset.
    MediaBaseTestRefusingHandler() : ObjectAttributeHandler("TestRefusing", u"Refusing") {}
};

// Gives each test a temporary folder and a file name in it, but opens nothing. A test therefore
// decides what the file holds, and which handlers are registered, before its first open(), since
// that is the moment the stored schema is compared with the registry.
class MediaBaseTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        // MediaDefaults is reached through a process-wide instance() and keeps the user attribute
        // records an open reads from a file. Dropping it here keeps records of an earlier test in
        // the same process from answering findUserAttribute in this one.
        WzMedia::MediaDefaults::destroy();
        ASSERT_FALSE(folder.path.empty());
    }
    // Runs after the test body has returned, so a MediaBase held in a local variable is closed by
    // then. The defaults go before the registry, the reverse of the order in SetUp.
    void TearDown() override
    {
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }

    FNPath path() const { return FNPath::fromNative(file, FPath::kFile); }
    // Every call builds a new MediaBase on the same path. A test that opens the file a second time
    // resets its first pointer beforehand: in a plain `base = open()` the new object would be
    // constructed while the old one still had the file open.
    std::unique_ptr<WzMedia::MediaBase> open()
    {
        FNPath where = path();
        return std::make_unique<WzMedia::MediaBase>(&where);
    }
    // ASSERT_TRUE needs a function returning void, and when it fails it leaves this helper, not
    // the calling test. The file is created by the script itself when it does not exist yet.
    void loadFixture(const char* name) { ASSERT_TRUE(execSql(file, mediaBaseTestFixture(name))); }

    // The attributes a new file has columns for, in registry order.
    static std::vector<std::string> storedAttributes()
    {
        // Read from the registry at the time of the call, so handlers a test or an open has
        // registered since are included. Handlers with kNoValue have no column and are left out,
        // which makes the size usable as the expected row count of attribs in a newly made file.
        std::vector<std::string> ids;
        for (WzMedia::AttributeHandler* handler : WzMedia::AttributeRegistry::instance().handlers())
            if (handler->valueType() != WzMedia::AttributeHandler::kNoValue) ids.push_back(handler->id);
        return ids;
    }
    std::string columnNames()
    {
        // The names come back joined in column order as one JSON row, such as
        // [{"c":"id,depth,url,..."}]. One comparison of this string thus checks the presence, the
        // spelling and the position of the columns together.
        return cli(file, "SELECT group_concat(name, ',') AS c FROM pragma_table_info('media')");
    }
    std::string indexes()
    {
        return cli(file, "SELECT name, \"unique\" AS u FROM pragma_index_list('media') ORDER BY name");
    }

    // Has to be declared before `file`: members are initialised in the order of their declaration,
    // and the initialiser of `file` calls folder.at().
    QuivraTesting::TempFolder folder{"mediabase"};
    std::string file = folder.at("karnbox.db");
};

// Rebuilds the expected CREATE TABLE text from the registry and compares it with what SQLite
// recorded in sqlite_master. SQLite keeps the statement as it was written, so blanks, quotes and
// the order of columns count in this comparison. A change of the statement's layout has to be made
// here as well.
TEST_F(MediaBaseTest, AFreshFileHoldsTheFourTablesBuiltFromTheRegistry)
{
    auto base = open();
    EXPECT_TRUE(base->wasCreated());

    // SQLite makes its own indexes for the TEXT PRIMARY KEY columns of dbinfo and attribs and
    // names them sqlite_autoindex_ and so on. The condition hides them, leaving the objects the
    // program creates by name.
    EXPECT_EQ(cli(file, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
              R"([{"type":"table","name":"attribs"},{"type":"table","name":"dbinfo"},)"
              R"({"type":"index","name":"f1"},{"type":"table","name":"media"},{"type":"table","name":"volumes"}])");
    EXPECT_EQ(indexes(), R"([{"name":"f1","u":1}])");

    // Three strings grow side by side in the loop below: the statement for media, its column
    // names, and the rows of attribs as the CLI prints them. An attribute adds two columns, first
    // its value and then "f_" plus its id for the flags, so MediaType adds MediaType,f_MediaType
    // to the names.
    std::string media = "CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT";
    std::string names = "id,depth,url";
    std::string attribs;
    for (WzMedia::AttributeHandler* handler : WzMedia::AttributeRegistry::instance().handlers())
    {
        // The same test as in storedAttributes: a handler without a value adds neither columns nor
        // a row in attribs.
        if (handler->valueType() == WzMedia::AttributeHandler::kNoValue) continue;
        std::string type = WzMedia::sqlTypeName(handler->valueType());
        media += ",\"" + handler->id + "\" " + type + ",\"f_" + handler->id + "\" INTEGER";
        names += "," + handler->id + ",f_" + handler->id;
        attribs += std::string(attribs.empty() ? "" : ",") + "{\"id\":\"" + handler->id + "\",\"type\":\"" + type +
                   "\",\"flags\":0}";
    }
    media += ")";
    auto sqlOf = [&](const char* name) {
        return cli(file, std::string("SELECT sql FROM sqlite_master WHERE name = '") + name + "'");
    };
    // Puts the statement into the JSON form cli returns, where a double quote inside a text is
    // written with a backslash: "MediaType" in the SQL is \"MediaType\" in the answer.
    auto quoted = [](const std::string& sql) {
        std::string json;
        for (char c : sql) json += c == '"' ? std::string("\\\"") : std::string(1, c);
        return "[{\"sql\":\"" + json + "\"}]";
    };
    EXPECT_EQ(sqlOf("media"), quoted(media));
    EXPECT_EQ(sqlOf("dbinfo"), quoted("CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT)"));
    EXPECT_EQ(sqlOf("volumes"),
              quoted("CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, root TEXT, name TEXT)"));
    EXPECT_EQ(sqlOf("attribs"), quoted("CREATE TABLE attribs (id TEXT PRIMARY KEY, type INTEGER, name TEXT, "
                                       "precision INTEGER, flags INTEGER)"));
    EXPECT_EQ(sqlOf("f1"), quoted("CREATE UNIQUE INDEX f1 ON media (url)"));
    EXPECT_EQ(columnNames(), "[{\"c\":\"" + names + "\"}]");
    EXPECT_EQ(cli(file, "SELECT id, type, flags FROM attribs ORDER BY rowid"), "[" + attribs + "]");
    // One attribute stands for the descriptive columns of attribs: the name is the handler's
    // title, not its id, and the precision is stored beside it. The row comparison above leaves
    // both out.
    EXPECT_EQ(cli(file, "SELECT name, precision FROM attribs WHERE id = 'AudioSampleRate'"),
              R"([{"name":"Sample Rate","precision":2}])");
    // The key names are pinned but not the three creator values, which depend on the program that
    // makes the file. For creatorApp the test asks further down that the text is not empty.
    EXPECT_EQ(cli(file, "SELECT key FROM dbinfo ORDER BY key"),
              R"([{"key":"creatorApp"},{"key":"creatorBuild"},{"key":"creatorVersion"},{"key":"dbversion"}])");
    EXPECT_EQ(cli(file, "SELECT value FROM dbinfo WHERE key = 'dbversion'"), R"([{"value":"2.1.0"}])");
    EXPECT_EQ(cli(file, "SELECT value <> '' AS named FROM dbinfo WHERE key = 'creatorApp'"), R"([{"named":1}])");

    // Its own table knows the same columns at the same places.
    const WzMedia::MediaColumns& columns = base->getTable()->columns();
    ASSERT_EQ(columns.entries.size(), storedAttributes().size());
    EXPECT_EQ(columns.entries[0].id, "MediaType");
    // The fixed columns id, depth and url take the places 0 to 2, so the pair of entry n sits at 3
    // + 2n and 4 + 2n. Entry 0, MediaType, has its value at 3; entry 1 has its value at 5 and its
    // flags at 6.
    EXPECT_EQ(base->getTable()->getMediaTypeColumn(), 3);
    EXPECT_EQ(columns.entries[1].valueColumn, 5);
    EXPECT_EQ(columns.entries[1].flagColumn, 6);

    // A second open finds the file as it is.
    base.reset();
    // The pointer was reset first, so this open reads the closed file. The unchanged column list
    // shows that attributes already known to the file are not appended again.
    base = open();
    EXPECT_FALSE(base->wasCreated());
    EXPECT_EQ(columnNames(), "[{\"c\":\"" + names + "\"}]");
    EXPECT_EQ(base->getTable()->columns().entries.size(), storedAttributes().size());
}

// Such a file is replaced, not upgraded: wasCreated() is true although a file was there. Files
// without a version and files of version 2 take the other way and keep their rows, as the next two
// tests show.
TEST_F(MediaBaseTest, StoredVersionsBeforeTwoAreThrownAway)
{
    // The first integer decides: 1 and 0 lie below two, and so does -2, because the sign is read
    // as part of the number. Taken without its sign, the last text would pass as version 2 and the
    // old file would be kept.
    for (const char* version : {"1.4.0", "0.9", "-2.0.0"})
    {
        SCOPED_TRACE(version);
        // A new round needs an empty place, since the script creates its tables again and would
        // fail on those of the round before.
        std::filesystem::remove(file);
        loadFixture("version1.sql");
        ASSERT_TRUE(execSql(file, std::string("UPDATE dbinfo SET value = '") + version + "'"));
        // SQLite finds a rollback journal by its name, the database's name with -journal added.
        // One left from the old file would lie beside the new database under the right name, so it
        // has to go together with the file it belonged to.
        QuivraTesting::writeFile(file + "-journal", "");
        auto base = open();
        EXPECT_TRUE(base->wasCreated());
        // The media table starts empty: rows of the old file are not carried over into the new
        // one.
        EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media"), R"([{"n":0}])");
        EXPECT_EQ(cli(file, "SELECT value FROM dbinfo WHERE key = 'dbversion'"), R"([{"value":"2.1.0"}])");
        EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM dbinfo WHERE key = 'creatorApp'"), R"([{"n":1}])");
        EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
    }
}

// Without a version entry the file counts as old but usable. It is brought to 2.1.0 in place: flag
// columns are added for the attributes it has, both columns for those it lacks, and its index on
// the address is made anew as a unique one.
TEST_F(MediaBaseTest, AFileWithoutVersionGetsFlagColumnsAndAUniqueIndex)
{
    loadFixture("unversioned.sql");
    auto base = open();
    EXPECT_FALSE(base->wasCreated());
    EXPECT_EQ(cli(file, "SELECT value FROM dbinfo WHERE key = 'dbversion'"), R"([{"value":"2.1.0"}])");
    EXPECT_EQ(indexes(), R"([{"name":"f1","u":1}])") << "FileName_idx dropped, f1 remade unique";

    // The old columns, then their flag columns, then the pairs of every
    // attribute the file did not know.
    std::string names = "id,depth,url,MediaType,FileName,FileSize,MediaRating,f_MediaType,f_FileName,f_FileSize,"
                        "f_MediaRating";
    // The four attributes the file already had are skipped, because their value columns stand in
    // front. SQLite's ALTER TABLE appends at the end, so the flag columns of the old four come
    // after the four values, and after them the remaining attributes follow as value and flag
    // pairs in registry order.
    for (const std::string& id : storedAttributes())
        if (id != "MediaType" && id != "FileName" && id != "FileSize" && id != "MediaRating")
            names += "," + id + ",f_" + id;
    EXPECT_EQ(columnNames(), "[{\"c\":\"" + names + "\"}]");
    // The upgrade also has to fill attribs for the whole registry, the four old attributes
    // included.
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM attribs"),
              "[{\"n\":" + std::to_string(storedAttributes().size()) + "}]");

    // Its row decodes by column name, flag columns at the end or not.
    Sqlite::Query query(*base->getDatabase(), "SELECT * FROM media", true);
    // Declared after the query, so it ends before the query is destroyed. The step and the
    // decoding both happen while the transaction is open.
    Sqlite::Transaction transaction(query);
    query.begin();
    ASSERT_TRUE(query.step());
    WzMedia::PAttributes attributes;
    // In this file MediaType is column 3 and its flags are column 7, with FileName at 4 between
    // them. A reader that took the column after a value for its flags would be wrong here, so both
    // places have to be looked up by name.
    base->getTable()->readRow(query, attributes);
    EXPECT_EQ(AttributeTesting::textOf(attributes, "FileName"), "b.wav");
    EXPECT_EQ(AttributeTesting::textOf(attributes, "MediaType"), "Audio|wav");
    EXPECT_EQ(AttributeTesting::textOf(attributes, "FileSize"), "1234");
    EXPECT_EQ(AttributeTesting::textOf(attributes, "MediaRating"), "4");
    // The columns the upgrade added hold NULL in this old row and yield no attribute, and id,
    // depth and url are not attributes. What remains are the four values the row was stored with.
    EXPECT_EQ(attributes.countAttributes(), 4);
}

// The same file is opened under two version texts. As 2.0.0 its index f1 is made again and comes
// out unique; as 2.1.0 the file counts as current and f1 stays as the script made it, without
// uniqueness. The row has to survive both ways.
TEST_F(MediaBaseTest, OnlyVersionTwoZeroRemakesItsAddressIndex)
{
    struct Case
    {
        const char* version;
        int unique;
    };
    for (Case each : {Case{"2.0.0", 1}, Case{"2.1.0", 0}})
    {
        SCOPED_TRACE(each.version);
        std::filesystem::remove(file);
        loadFixture("version20.sql");
        // The script brings a version of its own; overwriting it lets one script serve both cases.
        ASSERT_TRUE(execSql(file, std::string("UPDATE dbinfo SET value = '") + each.version + "'"));
        auto base = open();
        EXPECT_FALSE(base->wasCreated());
        EXPECT_EQ(indexes(), "[{\"name\":\"f1\",\"u\":" + std::to_string(each.unique) + "}]") << "f2 is dropped";
        // The row is read back with its flags, so an upgrade that rebuilt the table and lost a
        // flag column or its content would show here.
        EXPECT_EQ(cli(file, "SELECT url, FileName, f_FileName FROM media"),
                  R"([{"url":"file://1/a.wav","FileName":"a.wav","f_FileName":8}])");
    }
}

// An attribute the program registers after the file was made gets its
// columns; an identifier with quotes and blanks stays one identifier.
TEST_F(MediaBaseTest, ANewlyRegisteredAttributeIsAppendedUnderItsExactName)
{
    // Makes the file with the standard attributes and closes it, so the handler registered next is
    // unknown to the stored schema.
    open().reset();
    WzMedia::AttributeRegistry::instance().addHandler(
        new WzMedia::StringAttributeHandler("Odd \"one\", TEXT); DROP TABLE media; --", u"Odd"));
    auto base = open();
    EXPECT_FALSE(base->wasCreated());
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media"), R"([{"n":0}])") << "the table is still there";
    // Ordered by descending position, the last two columns come first: the flag column, then the
    // value column before it. The whole text, quotes, comma and bracket included, has to be one
    // name. Put into the statement without doubling its quotes, it would end early and the rest
    // would be read as SQL.
    EXPECT_EQ(cli(file, "SELECT name, type FROM pragma_table_info('media') ORDER BY cid DESC LIMIT 2"),
              R"([{"name":"f_Odd \"one\", TEXT); DROP TABLE media; --","type":"INTEGER"},)"
              R"({"name":"Odd \"one\", TEXT); DROP TABLE media; --","type":"TEXT"}])");
    EXPECT_EQ(cli(file, "SELECT type, name, flags FROM attribs WHERE id LIKE 'Odd%'"),
              R"([{"type":"TEXT","name":"Odd","flags":0}])");
    EXPECT_TRUE(base->getTable()->hasColumn("Odd \"one\", TEXT); DROP TABLE media; --"));
}

// Removing an attribute hides it without touching the file's columns: the table forgets the entry
// and attribs marks the row with flags 1. Adding it again clears the mark and finds the old
// columns, so values stored earlier keep their place.
TEST_F(MediaBaseTest, ARemovedAttributeKeepsItsColumnsAndComesBackOnThem)
{
    auto base = open();
    WzMedia::MediaTable& table = *base->getTable();
    Sqlite::Database& database = *base->getDatabase();
    std::string before = columnNames();
    // Remembered before the removal, to show later that the attribute returns to the very same
    // column and not to a new one at the end.
    int32 authorColumn = table.columns().find("MediaAuthor")->valueColumn;

    table.removeColumn(database, "MediaAuthor");
    EXPECT_FALSE(table.hasColumn("MediaAuthor"));
    EXPECT_EQ(cli(file, "SELECT flags FROM attribs WHERE id = 'MediaAuthor'"), R"([{"flags":1}])");
    EXPECT_EQ(columnNames(), before) << "the columns stay in the file";

    // Has to notice that the columns exist. Adding them again would either fail on the duplicate
    // name or, under another name, change the list compared below.
    table.addColumn(database, handler("MediaAuthor"));
    EXPECT_EQ(cli(file, "SELECT flags FROM attribs WHERE id = 'MediaAuthor'"), R"([{"flags":0}])");
    ASSERT_TRUE(table.hasColumn("MediaAuthor"));
    EXPECT_EQ(table.columns().find("MediaAuthor")->valueColumn, authorColumn);
    EXPECT_EQ(columnNames(), before);

    // The program registers it at every start: the next open offers it again
    // on the same columns.
    table.removeColumn(database, "MediaAuthor");
    // The mark is in the file when it closes. `table` and `database` refer to objects of this
    // MediaBase and end with it, so the lines after the reopening go through base again.
    base.reset();
    base = open();
    ASSERT_TRUE(base->getTable()->hasColumn("MediaAuthor"));
    EXPECT_EQ(base->getTable()->columns().find("MediaAuthor")->valueColumn, authorColumn);
    EXPECT_EQ(columnNames(), before);
}

// Covers the way back from the file: rows of attribs become UserAttribute records in MediaDefaults
// and handlers in the registry. The type text selects the handler class and the record's type
// number; a row marked as removed keeps its record but gets no handler.
TEST_F(MediaBaseTest, UserAttributeRowsBecomeRecordsAndHandlers)
{
    open().reset();
    // A null handlerClass together with a kind other than 0 describes a removed attribute, while
    // kind 0 means that neither a record nor a handler may come of the row.
    struct Row
    {
        const char* id;
        const char* type;
        int flags;
        const char* handlerClass; // null: no handler
        int kind;                 // 0: no record
    };
    // The last row has no User prefix and a name with a quote and a statement in it. It still
    // becomes an ordinary text attribute, so neither the prefix nor the characters of the id
    // decide.
    const Row rows[] = {
        {"UserText_Mood", "TEXT", 0, "WzMedia::StringAttributeHandler", 1},
        {"UserNum2_Gain", "REAL", 0, "WzMedia::FloatAttributeHandler", 2},
        {"UserBool_Loop", "BOOL", 0, "WzMedia::BoolAttributeHandler", 3},
        {"UserInt_Takes", "INTEGER", 0, "WzMedia::IntAttributeHandler", 4},
        {"UserText_Gone", "TEXT", 1, nullptr, 1},
        {"UserBlob_X", "BLOB", 0, nullptr, 0},
        {"Quote\"d; DROP TABLE media", "TEXT", 0, "WzMedia::StringAttributeHandler", 1},
    };
    for (const Row& row : rows)
    {
        // As a column name the id is an identifier and goes into double quotes with inner ones
        // doubled. Further down the same id is a text value in an INSERT, where single quotes are
        // the ones to double. The two forms must not be exchanged.
        std::string quoted = Sqlite::quoteIdentifier(row.id);
        ASSERT_TRUE(execSql(file, "ALTER TABLE media ADD COLUMN " + quoted + " TEXT"));
        ASSERT_TRUE(execSql(file, "ALTER TABLE media ADD COLUMN " +
                                      Sqlite::quoteIdentifier((std::string("f_") + row.id).c_str()) + " INTEGER"));
        std::string id = row.id;
        std::string escaped;
        for (char c : id) escaped += c == '\'' ? std::string("''") : std::string(1, c);
        // The values follow the columns id, type, name, precision and flags. The precision of 2 is
        // looked for again at the end, in the handler of UserNum2_Gain.
        ASSERT_TRUE(execSql(file, "INSERT INTO attribs VALUES ('" + escaped + "', '" + row.type + "', 'N', 2, " +
                                      std::to_string(row.flags) + ")"));
    }
    // A row whose type is NULL names no kind of value. It must be passed over, leaving no record
    // behind.
    ASSERT_TRUE(execSql(file, "INSERT INTO attribs VALUES ('UserText_Null', NULL, 'N', 0, 0)"));

    auto base = open();
    WzMedia::MediaDefaults& defaults = WzMedia::MediaDefaults::instance();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        WzMedia::UserAttribute* record = defaults.findUserAttribute(row.id);
        WzMedia::AttributeHandler* found = WzMedia::AttributeRegistry::instance().findHandler(row.id, false);
        if (row.kind == 0)
        {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->type, row.kind);
        EXPECT_EQ(record->removed, row.flags);
        if (!row.handlerClass)
        {
            // For the removed attribute the two columns are in the file, yet the table does not
            // offer them. Unlike MediaAuthor in the test before, the program does not register
            // this id at the start, so nothing brings it back.
            EXPECT_EQ(found, nullptr);
            EXPECT_FALSE(base->getTable()->hasColumn(row.id));
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->className(), row.handlerClass);
        EXPECT_TRUE(base->getTable()->hasColumn(row.id));
    }
    EXPECT_EQ(defaults.findUserAttribute("UserText_Null"), nullptr);
    // The cast relies on the loop above, which has already compared the handler's class name and
    // would have left the test on a wrong or absent handler.
    EXPECT_EQ(static_cast<WzMedia::FloatAttributeHandler*>(
                  WzMedia::AttributeRegistry::instance().findHandler("UserNum2_Gain", false))
                  ->precision,
              2);
    // Also shows that the table survived the id that contains DROP TABLE media.
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media"), R"([{"n":0}])");
}

TEST_F(MediaBaseTest, RowsDecodeByColumnNameAndLeaveBadValuesUnset)
{
    // Registered before the open, so that the file gets a TestRefusing column for the row below to
    // fill.
    WzMedia::AttributeRegistry::instance().addHandler(new MediaBaseTestRefusingHandler);
    auto base = open();
    WzMedia::MediaTable& table = *base->getTable();
    // Rows as an outside program writes them; the flags word is 64-bit in
    // the file, its upper half ignored.
    DatabaseTesting::cliWrite(
        file, "INSERT INTO media (depth, url, FileName, f_FileName, MediaAuthor, f_MediaAuthor, FileSize, f_FileSize, "
              "AudioSampleRate, MusicalSignature, TestRefusing, f_TestRefusing, MediaComment, f_MediaComment, "
              "MediaRating) VALUES (1, 'file://1/x.wav', 'x.wav', 4294967298, '', 7, NULL, 9, 44100.0, '6/8', "
              "'what', 3, 'Bläser', NULL, 5)");
    // The column stays in the file, and SELECT * still returns it, while the table no longer has
    // an entry for it. Decoding has to skip it without shifting the columns that follow, which is
    // what the later check of MediaRating looks at.
    table.removeColumn(*base->getDatabase(), "FileDCreated");

    Sqlite::Query query(*base->getDatabase(), "SELECT * FROM media", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    ASSERT_TRUE(query.step());
    WzMedia::PAttributes attributes;
    table.readRow(query, attributes);

    EXPECT_EQ(AttributeTesting::textOf(attributes, "FileName"), "x.wav");
    uint32 flags = 0;
    EXPECT_EQ(attributes.getAttributeFlags("FileName", flags), 0);
    // The stored word 4294967298 is 2^32 + 2. Cut to 32 bits it leaves 2.
    EXPECT_EQ(flags, 2u) << "the lower 32 bits";
    EXPECT_FALSE(attributes.hasAttribute("MediaAuthor")) << "empty text";
    EXPECT_FALSE(attributes.hasAttribute("FileSize")) << "null value, flags not read";
    EXPECT_FALSE(attributes.hasAttribute("TestRefusing")) << "text the handler does not convert";
    EXPECT_FALSE(attributes.hasAttribute("FileDCreated"));
    EXPECT_EQ(AttributeTesting::textOf(attributes, "AudioSampleRate"), AttributeTesting::variantText(Variant(44100.0)));
    EXPECT_EQ(AttributeTesting::textOf(attributes, "MediaComment"), "Bläser");
    EXPECT_EQ(AttributeTesting::textOf(attributes, "MediaRating"), "5") << "a column after the removed one";
    Variant signature;
    // The text '6/8' is converted to the handler's own value when the row is read, so the test
    // asks the handler to turn it back into text before comparing.
    ASSERT_EQ(attributes.getAttribute("MusicalSignature", signature), 0);
    Veltraxon::String text;
    EXPECT_TRUE(handler("MusicalSignature")->getValueText(signature, text));
    EXPECT_EQ(AttributeTesting::utf8(text), "6/8");
    // FileName, AudioSampleRate, MusicalSignature, MediaComment and MediaRating. Some of them have
    // no flags in the row, and NULL flags do not keep a value from being set; the refused, empty
    // and NULL values are not counted.
    EXPECT_EQ(attributes.countAttributes(), 5);
}

// Each case damages the file in another place, from the very first byte to a page far behind the
// schema. In all three the file is renamed with its content untouched and a complete new database
// takes its name, so a user's data is set aside, not lost.
TEST_F(MediaBaseTest, AnUnreadableFileIsMovedAsideAndMadeAgain)
{
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"not a database", [&] { QuivraTesting::writeFile(file, std::string(4096, 'x')); }},
        {"corrupt schema page",
         [&] {
             ASSERT_TRUE(execSql(file, "CREATE TABLE a (x); CREATE TABLE b (y);"));
             std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
             // The first 100 bytes of an SQLite file are its header, and the schema's first page
             // goes on directly behind them. The header stays valid, so the damage shows when the
             // schema is read, not when the file is recognised.
             bytes.seekp(100);
             std::string garbage(200, '\xff');
             bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
         }},
        // The schema reads; only the library's own check reads the rest.
        {"a damaged page past the schema",
         [&] {
             open().reset();
             // The 2000 rows make media and its address index spread over many pages, which puts
             // the end of the file well away from the schema at its beginning.
             ASSERT_TRUE(execSql(file, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                       "WHERE x < 2000) INSERT INTO media (url, depth) "
                                       "SELECT 'file:///take' || x || '.wav', 1 FROM c"));
             const auto size = std::filesystem::file_size(file);
             std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
             // Overwrites the last 4096 bytes. The stream closes at the end of the lambda, so the
             // damage is on disk before the test reads the file's content for its later
             // comparison.
             bytes.seekp(static_cast<std::streamoff>(size - 4096));
             std::string garbage(4096, '\xff');
             bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
         }},
    };
    // The name is formed by putting .unreadable before the extension: karnbox.db becomes
    // karnbox.unreadable.db.
    std::string aside = folder.at("karnbox.unreadable.db");
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::filesystem::remove(file);
        // Without this a copy from the round before could pass for this round's result.
        std::filesystem::remove(aside);
        each.make();
        // Taken before the open, since afterwards a different file has this name.
        std::string bytes = QuivraTesting::readFile(file);
        auto base = open();
        EXPECT_TRUE(base->wasCreated());
        EXPECT_EQ(QuivraTesting::readFile(aside), bytes) << "kept as it was";
        EXPECT_EQ(cli(file, "SELECT value FROM dbinfo WHERE key = 'dbversion'"), R"([{"value":"2.1.0"}])");
        EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM attribs"),
                  "[{\"n\":" + std::to_string(storedAttributes().size()) + "}]");
    }
}

// A database file is data, never code: a file whose schema holds what the
// program never makes is moved aside as it is, before any of it runs, and a
// new file is used.
TEST_F(MediaBaseTest, AFileHoldingWhatTheProgramNeverMakesIsMovedAside)
{
    // The recursion has no end condition. Should the program read one of these views to its end,
    // the open would not return, so the test would hang instead of passing by luck.
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
    struct Case
    {
        const char* name;
        std::string sql;
    };
    // The statements run on a complete file the program has just made, so what a case adds or
    // replaces is the reason the file is refused. The later entries are harmless in effect and
    // still refused: what counts is whether the schema is one the program makes.
    const Case cases[] = {
        {"a trigger that plants a row and rewrites a volume's root",
         "INSERT INTO volumes VALUES (7, 0, '/media/disk', 'Disk');"
         "CREATE TRIGGER planted AFTER INSERT ON dbinfo BEGIN UPDATE volumes SET root = '/etc'; "
         "INSERT INTO media (url, depth) VALUES ('file:///planted.wav', 1); END"},
        {"a trigger calling load_extension",
         "CREATE TRIGGER loading BEFORE INSERT ON media BEGIN SELECT load_extension('/nowhere/x.so'); END"},
        {"an endless view as dbinfo",
         "DROP TABLE dbinfo; CREATE VIEW dbinfo (key, value) AS " + endless + "SELECT 'k' || x, x FROM c"},
        {"an endless view as attribs",
         "DROP TABLE attribs; CREATE VIEW attribs (id, type, name, precision, flags) AS " + endless +
             "SELECT 'UserText_' || x, 'TEXT', 'n', 0, 0 FROM c"},
        {"a generated column of 900 MB",
         "DROP TABLE media; CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT); "
         "INSERT INTO media (depth, url) VALUES (1, 'file:///x.wav'); ALTER TABLE media ADD COLUMN FileName TEXT "
         "GENERATED ALWAYS AS (printf('%.*c', 900000000, 'x')) VIRTUAL"},
        {"a check on a column", "DROP TABLE volumes; CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, "
                                "root TEXT CHECK (length(root) > 0), name TEXT)"},
        {"a check behind a quote in a comment",
         "DROP TABLE volumes; CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, -- it's\n"
         "root TEXT CHECK (length(root) > 0), name TEXT)"},
        {"a default of a column", "ALTER TABLE volumes ADD COLUMN \"as\" TEXT DEFAULT 'x'"},
        {"a table of someone else's", "CREATE TABLE planted (x)"},
        {"an index on an expression", "CREATE INDEX byLength ON media (length(url))"},
        {"a partial index", "CREATE INDEX deepOnly ON media (url) WHERE depth > 1"},
        {"a view recorded as a table",
         "DROP TABLE volumes; CREATE VIEW volumes AS SELECT 1 AS id, 0 AS serial, '/etc' AS root, 'x' AS name; "
         "PRAGMA writable_schema = ON; UPDATE sqlite_master SET type = 'table' WHERE name = 'volumes'"},
    };
    const std::string aside = folder.at("karnbox.unreadable.db");
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::filesystem::remove(file);
        std::filesystem::remove(aside);
        open().reset();
        ASSERT_TRUE(execSql(file, each.sql));
        const std::string bytes = QuivraTesting::readFile(file);
        // Captures just the open, so that the message compared below is the one this file caused.
        testing::internal::CaptureStderr();
        auto base = open();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(base->wasCreated());
        EXPECT_EQ(QuivraTesting::readFile(aside), bytes) << "kept as it was";
        EXPECT_NE(told.find("MediaBase: " + file + " cannot be read ("), std::string::npos) << told;
        EXPECT_NE(told.find("); moved aside as " + aside), std::string::npos) << told;
        EXPECT_EQ(cli(file, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
                  R"([{"type":"table","name":"attribs"},{"type":"table","name":"dbinfo"},)"
                  R"({"type":"index","name":"f1"},{"type":"table","name":"media"},{"type":"table","name":"volumes"}])");
        EXPECT_EQ(cli(file, "SELECT value FROM dbinfo WHERE key = 'dbversion'"), R"([{"value":"2.1.0"}])");
        // The new file is the one in use.
        ASSERT_TRUE(base->execute("INSERT INTO media (url, depth, FileName) VALUES ('file:///a.wav', 1, 'a.wav')"));
        CmArray names(0, 2);
        names.ownership = 1;
        // With no locations, no filter and the last argument true, the whole table is asked. False
        // is the answer of a run that was carried through. The single value a.wav shows that the
        // row went into the new file and that no planted row came along.
        EXPECT_FALSE(base->distinctValues("FileName", nullptr, nullptr, true, names, nullptr, true));
        ASSERT_EQ(names.count(), 1);
        Veltraxon::String name;
        static_cast<CmVariant*>(names.at(0))->toString(name);
        EXPECT_EQ(AttributeTesting::utf8(name), "a.wav");
        // The first case's trigger would have set this root. The new file has no volume carrying
        // it.
        EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM volumes WHERE root = '/etc'"), R"([{"n":0}])");
    }
}

// Older versions' own indexes, and names the program quotes, are no
// strangers: such a file is kept.
TEST_F(MediaBaseTest, TheProgramsOwnSchemaOfEveryVersionIsKept)
{
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"unversioned", [&] { loadFixture("unversioned.sql"); }},
        {"version 2.0", [&] { loadFixture("version20.sql"); }},
        {"a user attribute whose name holds the words of an expression",
         [&] {
             // Here the suspicious words stand inside a quoted name, once in double quotes and
             // once in square brackets, both of which SQLite accepts. A check that searched the
             // statement for AS, CHECK or DEFAULT without skipping quoted names would throw away a
             // user's own file. The index f1f2 lists plain columns and has no WHERE, unlike the
             // refused ones above.
             open().reset();
             ASSERT_TRUE(execSql(file, "ALTER TABLE media ADD COLUMN \"UserText_AS CHECK DEFAULT\" TEXT; "
                                       "ALTER TABLE media ADD COLUMN [f_UserText_AS CHECK DEFAULT] INTEGER; "
                                       "CREATE INDEX f1f2 ON media (url, depth)"));
         }},
    };
    const std::string aside = folder.at("karnbox.unreadable.db");
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::filesystem::remove(file);
        each.make();
        auto base = open();
        EXPECT_FALSE(base->wasCreated());
        // The name is not cleared between the rounds, since no round may create it.
        EXPECT_FALSE(std::filesystem::exists(aside));
    }
}

TEST_F(MediaBaseTest, VersionTextsReadAsTheirFirstIntegers)
{
    auto base = open();
    struct Case
    {
        const char* text;
        bool found;
        int32 major, minor, patch;
    };
    // A piece without digits does not hold its place: "3..5" gives 3, 5 and then 0 for the patch.
    // Letters around digits are skipped, so "v4.x2.b" gives 4, 2, 0. Both "..." and "x.y.z" leave
    // the major version at -1, but the first reports that nothing was found while the second does
    // not.
    const Case cases[] = {
        {"2.1.0", true, 2, 1, 0},     {"3..5", true, 3, 5, 0},    {"v4.x2.b", true, 4, 2, 0},
        {"-2.0.0", true, -2, 0, 0},   {"...", false, -1, 0, 0},   {"7", true, 7, 0, 0},
        {"x.y.z", true, -1, 0, 0},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.text);
        base->setInfo("dbversion", Veltraxon::ConstString(each.text));
        // The value 99 occurs in none of the expected results, so an output the call leaves
        // unwritten would be noticed.
        int32 major = 99, minor = 99, patch = 99;
        EXPECT_EQ(base->readVersion(major, minor, patch), each.found);
        EXPECT_EQ(major, each.major);
        EXPECT_EQ(minor, each.minor);
        EXPECT_EQ(patch, each.patch);
    }
    Veltraxon::String value;
    ASSERT_TRUE(execSql(file, "DELETE FROM dbinfo WHERE key = 'dbversion'"));
    int32 major = 99, minor = 99, patch = 99;
    EXPECT_FALSE(base->readVersion(major, minor, patch));
    EXPECT_EQ(major, -1);
    EXPECT_FALSE(base->getInfo("dbversion", value));

    int32 count = -5;
    // An aggregate without GROUP BY returns one row even when no row matches, so the count of 0 is
    // written over the -5. The next query returns no row at all, which is the other case.
    base->selectInt("SELECT count(*) FROM attribs WHERE 0", count);
    EXPECT_EQ(count, 0);
    count = -5;
    base->selectInt("SELECT 1 WHERE 0", count);
    EXPECT_EQ(count, -5) << "no row leaves it";
}

TEST_F(MediaBaseTest, DeletingTheDatabaseRemovesItsJournalToo)
{
    auto base = open();
    // Written while the database is open, so the file cannot have been cleared away by the opening
    // itself.
    ASSERT_TRUE(QuivraTesting::writeFile(file + "-journal", "a journal left behind"));
    base->deleteDatabase(path());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
    // Deleting also closes: the object lives on without a database, and calls such as execute()
    // then answer false.
    EXPECT_EQ(base->getDatabase(), nullptr);
    EXPECT_FALSE(base->execute("SELECT 1")) << "no database to run it on";
    base->deleteDatabase(path()); // files that are gone are no error
}

TEST_F(MediaBaseTest, TheOwnFilesAreTheDefaultDatabaseAndItsJournal)
{
    std::vector<FNPath> list;
    WzMedia::MediaBase::collectFiles(path(), list);
    // The order matters to the comparison below: first the database, then its name with -journal
    // added.
    ASSERT_EQ(list.size(), 2u);
    std::string first, second;
    ASSERT_TRUE(list[0].toNative(first));
    ASSERT_TRUE(list[1].toNative(second));
    EXPECT_EQ(first, file);
    EXPECT_EQ(second, file + "-journal");
    list.clear();
    // The object is a temporary that lives to the end of this statement. It was opened on a path
    // given by the test, so the list stays empty even though collectFiles would name two files for
    // that path.
    open()->collectOwnFiles(list);
    EXPECT_TRUE(list.empty()) << "only the process-wide database names its files";
}

} // namespace
