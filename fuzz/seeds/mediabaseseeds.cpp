// Seeds of the media database harnesses: the rows and addresses the
// database's tests use, a folder row and a file row with flags beyond 32
// bits, text that is no UTF-8, and the addresses that give no path.
#include "seeds/seeds.h"

#include "media/database/mediabase.h"

#include "base/files/fnpath.h"
#include "support/fuzzing.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// Builds the seeds of four media database harnesses: table rows, whole database files, addresses
// and filter trees. Rows are chained together cell by cell with this type, each cell led by a byte
// for its kind. Database files are made on disk by the program's own class, altered through SQLite
// and read back, one after another under the same name in a scratch folder. Addresses are a folder
// flag followed by text, and filter trees are written out as plain bytes.
struct MediaBaseSeedRow
{
    // The cells encoded so far, in column order; every method appends one cell and returns the
    // row, so the order of calls is the order of columns.
    Seeds::Bytes bytes;
    // A null cell is its kind byte alone, with no value after it.
    MediaBaseSeedRow& null()
    {
        bytes.push_back(0);
        return *this;
    }
    // Nine bytes: the kind, then the value in the machine's own byte order. On a little-endian
    // machine 2 becomes 01 02 and seven zeros.
    MediaBaseSeedRow& integer(int64_t value)
    {
        bytes.push_back(1);
        uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    MediaBaseSeedRow& real(double value)
    {
        bytes.push_back(2);
        uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    // The length has one byte, so a text may have at most 255 bytes. "Loops" becomes 03 05 and its
    // five letters. Another kind can be given, as the odd row does with 4.
    MediaBaseSeedRow& text(const std::string& value, uint8_t kind = 3)
    {
        bytes.push_back(kind);
        bytes.push_back(static_cast<uint8_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
};

Seeds::Bytes mediaBaseSeedFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return Seeds::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's own file, then changed by SQL as another program would.
Seeds::Bytes mediaBaseSeedDatabase(const std::string& folder, const char* sql)
{
    const std::string file = folder + "/karnbox.db";
    std::error_code ignored;
    // Every variant uses this one path, so the file of the variant before has to go first, or its
    // triggers and views would carry over. The error code keeps a failure from throwing.
    std::filesystem::remove(file, ignored);
    {
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        auto* base = new WzMedia::MediaBase(&where);
        base->execute("INSERT INTO media (url, depth, MediaType, FileName) VALUES "
                      "('file://1/Users/Loops', 2, 'Folder', 'Loops'), "
                      "('file://1/Users/Loops/b.wav', 3, 'Audio|wav', 'b.wav')");
        // The program's own database object is let go before SQLite opens the same file below.
        base->releaseRef();
    }
    if (sql)
    {
        sqlite3* db = nullptr;
        // The result is not looked at: if a statement fails, SQLite stops there, and the file
        // becomes a seed with what was done up to then. Closing is also right after a failed open,
        // which may still hand back a handle.
        if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    return mediaBaseSeedFile(file);
}

// The text follows the flag without a length or an end mark, so an empty address is a single byte.
Seeds::Bytes mediaBaseSeedAddress(bool folder, const std::string& text)
{
    Seeds::Bytes bytes{static_cast<uint8_t>(folder ? 1 : 0)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

} // namespace

// Columns: id, depth, url, then value and flags of MediaType, FileName,
// FileType, FileDCreated, ... in registry order.
QUIVRA_SEEDS(mediabaserow)
{
    std::vector<Seeds::Seed> seeds;
    MediaBaseSeedRow folder;
    // Read against the columns: id 1, depth 2, the url, MediaType "Folder" with null flags,
    // FileName "Loops" with flags 0. The row ends there, leaving the later columns out.
    folder.integer(1).integer(2).text("file://1/Users/Loops").text("Folder").null().text("Loops").integer(0);
    seeds.push_back({"folder", folder.bytes});
    MediaBaseSeedRow file;
    file.integer(2).integer(3).text("file://1/Users/Loops/b.wav").text("Audio|wav").integer(8);
    // 4294967298 is 2^32 + 2, so flags cut to 32 bits would come back as 2.
    file.text("Renamed.wav").integer(4294967298LL).null().null().integer(1230000000).integer(6);
    file.integer(1230000001).null().integer(1234).null().integer(24).null().real(44100.0).null();
    seeds.push_back({"file", file.bytes});
    MediaBaseSeedRow odd;
    // FF FE can never occur in UTF-8, and C3 needs a continuation byte where a bracket follows.
    // The depth and the first flags are negative.
    odd.integer(3).integer(-1).text("file://zz/x").text("\xff\xfe", 4).integer(-1).text("\xc3(").integer(1);
    // The last cell puts text into FileDCreated, where the file row has a number.
    odd.text("").integer(7).text("Bl\xc3\xa4ser");
    seeds.push_back({"odd", odd.bytes});
    seeds.push_back({"empty", {}});
    return seeds;
}

// The program's own database file, and the hostile ones a file may be: a
// trigger that writes, one that loads a library, endless views in place of
// tables, a generated column of 900 MB, a check and another table.
QUIVRA_SEEDS(mediabasefile)
{
    Fuzzing::ScratchFolder scratch;
    // The recursion has no end condition, so a view built on it yields 1, 2, 3 and on without end;
    // a reader has to stop by itself.
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
    // The view takes the table's name and columns, so a query on dbinfo still works and gets k1
    // with 1, k2 with 2 and so on.
    const std::string dbinfo = "DROP TABLE dbinfo; CREATE VIEW dbinfo (key, value) AS " + endless +
                               "SELECT 'k' || x, x FROM c";
    const std::string attribs = "DROP TABLE attribs; CREATE VIEW attribs (id, type, name, precision, flags) AS " +
                                endless + "SELECT 'UserText_' || x, 'TEXT', 'n', 0, 0 FROM c";
    // The entries point into the two strings above, which therefore have to live as long as this
    // array. A null statement leaves the program's file as it was made.
    const struct
    {
        const char* name;
        const char* sql;
    } variants[] = {
        {"own", nullptr},
        {"trigger",
         "CREATE TRIGGER planted AFTER INSERT ON dbinfo BEGIN UPDATE volumes SET root = '/etc'; "
         "INSERT INTO media (url, depth) VALUES ('file:///planted.wav', 1); END"},
        {"loadextension",
         "CREATE TRIGGER loading BEFORE INSERT ON media BEGIN SELECT load_extension('/nowhere/x.so'); END"},
        {"viewdbinfo", dbinfo.c_str()},
        {"viewattribs", attribs.c_str()},
        {"generated", "ALTER TABLE media ADD COLUMN Huge TEXT GENERATED ALWAYS AS "
                      "(printf('%.*c', 900000000, 'x')) VIRTUAL"},
        {"check", "DROP TABLE volumes; CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, "
                  "root TEXT CHECK (length(root) > 0), name TEXT)"},
        {"othertable", "CREATE TABLE planted (x)"},
        {"userattribute", "ALTER TABLE media ADD COLUMN UserText_Mood TEXT; "
                          "ALTER TABLE media ADD COLUMN f_UserText_Mood INTEGER; "
                          "INSERT INTO attribs VALUES ('UserText_Mood', 'TEXT', 'Mood', 0, 0)"},
    };
    std::vector<Seeds::Seed> seeds;
    // Without a scratch folder there are no seeds; an empty path would put the database at the
    // root of the file system.
    if (scratch.path.empty()) return seeds;
    for (const auto& variant : variants)
        seeds.push_back({variant.name, mediaBaseSeedDatabase(scratch.path, variant.sql)});
    return seeds;
}

// Thirteen file addresses become file0 to file12, the last of them empty, and one folder address
// follows. Beside plain paths there are a bare volume, a volume that is no number, an upper case
// scheme, another scheme and a relative path.
QUIVRA_SEEDS(mediabaseurl)
{
    std::vector<Seeds::Seed> seeds;
    const char* files[] = {"file://1/Users/a/b.wav", "file://2/Drums/k.aif", "file://3/loops/a.wav",
                           "file://1/Bl\xc3\xa4ser/s/2.wav", "file://1", "file://1/", "file:///x", "file://zz/x",
                           "file://63/x", "FILE://1/x", "relative/x", "qebsound://pack/a.wav", ""};
    int index = 0;
    for (const char* text : files) seeds.push_back({"file" + std::to_string(index++), mediaBaseSeedAddress(false, text)});
    seeds.push_back({"folder", mediaBaseSeedAddress(true, "file://1/Users/Loops")});
    return seeds;
}

// Filter trees: one condition per operator, "*", an unknown name, a quote
// and a LIKE wildcard in values, and nested compounds of both modes.
QUIVRA_SEEDS(mediafiltersql)
{
    std::vector<Seeds::Seed> seeds;
    // Nine seeds that differ in the third byte alone, the operator; the text Pop stands after its
    // length 3.
    for (uint8_t op = 0; op < 9; ++op)
        seeds.push_back({"operator" + std::to_string(op), {0, 5, op, 0, 2, 3, 'P', 'o', 'p'}});
    seeds.push_back({"everycolumn", {0, 210, 5, 0, 2, 5, 's', 'n', 'a', 'r', 'e'}});
    seeds.push_back({"unknownname", {0, 240, 4, 'N', 'o', 'n', 'e', 6, 1, 2, 1, 'x'}});
    // The nine bytes of the value hold a quote, a closing bracket, SQL words and a percent sign,
    // which have to stay part of the value when the filter becomes SQL.
    seeds.push_back({"quote", {0, 1, 0, 0, 2, 9, 'x', '\'', ')', ' ', 'O', 'R', ' ', '1', '%'}});
    seeds.push_back({"number", {0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120}});
    seeds.push_back({"nested", {2, 0, 3, 0, 1, 0, 0, 2, 1, 'a', 1, 2, 0, 2, 0, 0, 2, 1, 'b', 0, 3, 7, 1, 3, 3, 0}});
    return seeds;
}
