/*
 * Opens the SQLite file of the media database, decides whether it can be kept, and is the way in
 * for reads and changes. Opening first probes an existing file and moves a damaged or foreign one
 * aside, then checks the version, makes missing tables and starts the writer last. Lookups query
 * the database directly, while changes to media, volumes and attributes are queued as work for the
 * writer. One lock guards the process's instance and another the observer list; observers are
 * called with neither the list's lock held nor the list itself in use.
 */
#include "media/database/mediabase.h"

#include "media/database/mediabaseurl.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"

#include "base/components/fapplicationhooks.h"
#include "base/object/finitializer.h"
#include "gui/application/uapplication.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace WzMedia
{

namespace
{

// Guards the two variables below. It is not recursive, so code that holds it must not reach
// instance, existingInstance or collectOwnFiles on the same thread.
std::mutex mediaBaseInstanceLock;
MediaBase* mediaBaseInstance = nullptr;
// Once set, instance returns null instead of making a second database during shutdown.
bool mediaBaseTerminated = false;

// Empty when the path has no native form; moveAsideWhenUnreadable takes that as no file to
// examine.
std::string mediaBaseNative(const FNPath& path)
{
    std::string native;
    if (!path.toNative(native)) native.clear();
    return native;
}

// The first integer of a piece of the version text (a sign before its first
// digit included); false when it has none.
bool mediaBaseParseInteger(const std::string& piece, int32& value)
{
    // For "v-12b" the first digit is at index 2 and the character before it is '-', so the result
    // is -12.
    size_t digit = 0;
    while (digit < piece.size() && !std::isdigit(static_cast<unsigned char>(piece[digit]))) ++digit;
    if (digit == piece.size()) return false;
    bool negative = digit > 0 && piece[digit - 1] == '-';
    int64 number = 0;
    for (size_t i = digit; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); ++i)
    {
        number = number * 10 + (piece[i] - '0');
        // Tested after each digit, so the 64-bit number never grows past ten times the 32-bit
        // limit plus nine and cannot overflow. On failure the caller's value stays as it was.
        if (number > 0x7FFFFFFF) return false;
    }
    value = static_cast<int32>(negative ? -number : number);
    return true;
}

// "<folder>/<stem>.unreadable<extension>".
std::string mediaBaseAsideName(const std::string& native)
{
    size_t slash = native.rfind('/');
    size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = native.rfind('.');
    // A dot counts only inside the file name and not as its first character. "/a/media.db" becomes
    // "/a/media.unreadable.db", while "/a.b/media" and "/a/.media" get the suffix at the end.
    if (dot == std::string::npos || dot <= leaf) return native + ".unreadable";
    return native.substr(0, dot) + ".unreadable" + native.substr(dot);
}

// The tables the program makes; nothing else belongs in the file.
constexpr const char* kMediaBaseTables[] = {"dbinfo", "volumes", "media", "attribs"};
// Far more schema objects, attribute rows and volumes than any version of
// the program made: what holds more is someone else's file.
constexpr int32 kMediaBaseMostObjects = 1000;
constexpr int32 kMediaBaseMostRows = 10000;
// The integrity check reads the whole file; on a large one that takes longer
// than start-up may wait, and a check cut short keeps the file.
constexpr int32 kMediaBaseCheckMilliseconds = 1000;

// The comparison is exact, including upper and lower case.
bool mediaBaseIsOwnTable(const std::string& name)
{
    for (const char* table : kMediaBaseTables)
        if (name == table) return true;
    return false;
}

// A text shorter than the start compares as different, so an empty text never matches.
bool mediaBaseStartsWith(const std::string& text, const char* start)
{
    return text.compare(0, std::strlen(start), start) == 0;
}

// True when a table's text, outside its quoted names, holds none of the words
// that bring expressions into a table (checks, defaults, generated columns,
// a table made from a query, references): the program's tables have none,
// and a constraint's expression would run on every write.
bool mediaBaseIsPlainTableText(const std::string& sql)
{
    // Compared with whole words in upper case: "check" is found, but a column called "checked" or
    // "as_of" is not.
    static const char* const kExpressionWords[] = {"CHECK", "DEFAULT", "AS", "GENERATED", "REFERENCES"};
    for (size_t i = 0; i < sql.size();)
    {
        const char c = sql[i];
        // Comments are passed over as the library does, so that a quote in
        // one cannot hide the words behind it.
        if (sql.compare(i, 2, "--") == 0)
        {
            // The scan resumes at the line break, which is then skipped like any other separator.
            // A comment that never ends leaves nothing more to look at.
            i = sql.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (sql.compare(i, 2, "/*") == 0)
        {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
            continue;
        }
        // Quoted names are skipped whole, so a column written as "default" in quotes is no
        // finding. The closing character also tells which quoting is in force.
        const char close = c == '"' ? '"' : c == '\'' ? '\'' : c == '`' ? '`' : c == '[' ? ']' : 0;
        if (close)
        {
            for (++i; i < sql.size(); ++i)
            {
                if (sql[i] != close) continue;
                // A doubled closing quote stands for itself inside.
                if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close)
                {
                    // In "a""b" the two middle quotes are one character of the name, and the scan
                    // goes on to the last quote.
                    ++i;
                    continue;
                }
                break;
            }
            // Steps over the closing quote. If the quote was never closed, the index ends up past
            // the text and the outer loop stops.
            ++i;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
        {
            ++i;
            continue;
        }
        // Digits and underscores belong to the word, so it is gathered to its full length before
        // it is compared.
        std::string word;
        for (; i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_'); ++i)
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
        for (const char* expression : kExpressionWords)
            if (word == expression) return false;
    }
    return true;
}

// A name from the file for a message: printable ASCII, shortened.
std::string mediaBasePrintable(const std::string& text)
{
    std::string shown;
    // Bytes from 0x80 up fail the test whether char is signed or not: as negative values they are
    // below 0x20, as positive ones above 0x7E. Each becomes one question mark.
    for (char c : text.substr(0, 60)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    return shown;
}

// What in the file's schema the program never made ("" when nothing): its
// four tables as plain tables without generated columns, plain indexes on
// them, and no view, trigger or other table. The library reads the type of
// an object from its text, so the text is checked, not only the type column.
std::string mediaBaseForeignSchema(Sqlite::Database& probe)
{
    int32 code = SQLITE_OK;
    {
        // The last column counts what makes an object more than plain. For a table these are
        // hidden or generated columns and columns with a default; for an index, key columns that
        // are expressions (cid -2) and a partial condition. Zero means plain.
        Sqlite::Query query(probe,
                            "SELECT m.type, m.name, m.tbl_name, m.sql, CASE m.type "
                            "WHEN 'table' THEN (SELECT count(*) FROM pragma_table_xinfo(m.name) "
                            "WHERE hidden <> 0 OR dflt_value IS NOT NULL) "
                            "WHEN 'index' THEN (SELECT count(*) FROM pragma_index_xinfo(m.name) WHERE cid = -2) + "
                            "(SELECT count(*) FROM pragma_index_list(m.tbl_name) AS l WHERE l.name = m.name AND "
                            "l.partial) ELSE 0 END FROM sqlite_master AS m",
                            true);
        Sqlite::Transaction transaction(query);
        query.begin();
        int32 objects = 0;
        while (query.step())
        {
            const std::string type = query.columnText(0);
            const std::string name = query.columnText(1);
            const std::string table = query.columnText(2);
            const std::string sql = query.columnText(3);
            const bool plain = query.columnInt(4) == 0;
            // The 1000th object still passes and the 1001st ends the scan, so a file with a huge
            // schema is not read to its end.
            if (++objects > kMediaBaseMostObjects) return "more objects than the program makes";
            if (type == "table")
            {
                // The start of the text matters as much as the name: a virtual table's text begins
                // with "CREATE VIRTUAL TABLE" and is refused even under one of the four names.
                if (!mediaBaseIsOwnTable(name) || !mediaBaseStartsWith(sql, "CREATE TABLE "))
                    return "the table " + mediaBasePrintable(name);
                if (!plain || !mediaBaseIsPlainTableText(sql))
                    return "an expression in the table " + mediaBasePrintable(name);
            }
            else if (type == "index")
            {
                // Indexes that SQLite makes itself for a primary key or unique column have no
                // text, so they are known by their name prefix instead.
                const bool own = query.isNull(3) ? mediaBaseStartsWith(name, "sqlite_autoindex_")
                                                 : mediaBaseStartsWith(sql, "CREATE INDEX ") ||
                                                       mediaBaseStartsWith(sql, "CREATE UNIQUE INDEX ");
                if (!own || !plain || !mediaBaseIsOwnTable(table)) return "the index " + mediaBasePrintable(name);
            }
            else
                return "the " + mediaBasePrintable(type) + " " + mediaBasePrintable(name);
        }
        code = query.getLastResult();
    }
    // Rows are counted only when the schema was read to its end; any other result goes to the
    // judgement at the bottom.
    if (code == SQLITE_DONE)
    {
        // The inner limits stop each count early, so a large table costs no full scan. The one
        // parameter is used in all three places.
        Sqlite::Query query(probe,
                            "SELECT (SELECT count(*) FROM (SELECT 1 FROM attribs LIMIT ?1)) + "
                            "(SELECT count(*) FROM (SELECT 1 FROM volumes LIMIT ?1)) + "
                            "(SELECT count(*) FROM (SELECT 1 FROM dbinfo LIMIT ?1))",
                            true);
        // A table that is missing is no finding: open makes it.
        if (!query.isPrepared()) return "";
        Sqlite::Transaction transaction(query);
        query.begin();
        // One more than the allowed number, so that going over it shows: 10001 rows in one table
        // count as 10001 and are refused, while exactly 10000 over the three tables together pass.
        query.bindInt(1, kMediaBaseMostRows + 1);
        if (query.step()) return query.columnInt(0) > kMediaBaseMostRows ? "more rows than the program makes" : "";
        code = query.getLastResult();
    }
    // Out of time, or a value too long: a file of the program's own never
    // does that; a busy or failing disk is no finding.
    const bool refused = code == SQLITE_INTERRUPT || code == SQLITE_TOOBIG || code == SQLITE_CORRUPT ||
                         code == SQLITE_NOTADB || code == SQLITE_ERROR;
    return refused ? "its schema cannot be read through" : "";
}

// True when the library's own check finds the file damaged.
bool mediaBaseFailsQuickCheck(Sqlite::Database& probe)
{
    Sqlite::TimeBudget budget(kMediaBaseCheckMilliseconds);
    Sqlite::Query query(probe, "PRAGMA quick_check(1)", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    // A healthy file answers with the single row "ok"; any other text describes damage.
    if (query.step()) return std::strcmp(query.columnText(0), "ok") != 0;
    // Without a row only the two codes that speak of the file itself count as damage. An
    // interrupted check or a busy file gives false and the file stays.
    return query.getLastResult() == SQLITE_CORRUPT || query.getLastResult() == SQLITE_NOTADB;
}

void mediaBaseApplicationTexts(Veltraxon::String& name, Veltraxon::String& version, Veltraxon::String& appBuild)
{
    if (UApplication* application = UApplication::current())
    {
        application->getApplicationName(name);
        version = application->getVersion();
        appBuild = application->getBuild();
    }
    // Covers both a missing application object and one without a name; version and build are then
    // left as they are.
    if (name.isEmpty()) FApplicationHooks::getFileName(name);
}

} // namespace

MediaBase* MediaBase::instance()
{
    // The constructor runs under this lock, so two threads asking at once get the same instance
    // and the second waits until the file is open.
    std::lock_guard<std::mutex> guard(mediaBaseInstanceLock);
    if (!mediaBaseInstance && !mediaBaseTerminated) mediaBaseInstance = new MediaBase();
    return mediaBaseInstance;
}

// Never makes an instance: the result is null before the first call of instance and again after
// destroy.
MediaBase* MediaBase::existingInstance()
{
    std::lock_guard<std::mutex> guard(mediaBaseInstanceLock);
    return mediaBaseInstance;
}

void MediaBase::destroy()
{
    MediaBase* going;
    {
        // The pointer is taken out under the lock but released outside it. The destructor calls
        // observers, and one that asks for the instance then gets null instead of waiting for a
        // lock its own thread holds.
        std::lock_guard<std::mutex> guard(mediaBaseInstanceLock);
        going = mediaBaseInstance;
        mediaBaseInstance = nullptr;
        mediaBaseTerminated = true;
    }
    if (going) going->releaseRef();
}

FNPath MediaBase::defaultPath()
{
    return FNPath(kFileName, FNPath::kSettingsFolder, FPath::kFile, nullptr, true);
}

// The second argument counts only together with a path; the default file is never deleted first.
MediaBase::MediaBase(const FNPath* path, bool deleteFirst)
{
    if (path)
    {
        if (deleteFirst) deleteDatabase(*path);
        open(*path);
    }
    else
        open(defaultPath());
}

MediaBase::~MediaBase()
{
    std::vector<CmObject*> told;
    {
        FGuard guard(lock);
        // The list is emptied under the lock and told without it, so an observer may call
        // removeObserver from databaseClosed; it simply finds nothing.
        told.swap(observers);
    }
    for (CmObject* observer : told)
    {
        void* face = nullptr;
        if (observer->queryInterface(IDataBaseObserver::iid, &face) == Veltraxon::kResultOk && face)
        {
            static_cast<IDataBaseObserver*>(face)->databaseClosed();
            static_cast<IDataBaseObserver*>(face)->release();
        }
    }
    // Comes after the notifications, so the database is still open while observers are told that
    // it closes.
    releaseDatabase();
}

void MediaBase::releaseDatabase()
{
    // The writer first: it is joined before anything it uses goes.
    if (writer) writer->releaseRef();
    writer = nullptr;
    // Volumes, table and database follow only now because the writer was given pointers to them.
    // Each pointer is cleared, so a second call does nothing.
    if (volumes) volumes->releaseRef();
    volumes = nullptr;
    if (table) table->releaseRef();
    table = nullptr;
    database.reset();
}

// True only when a file was really renamed, which tells open to treat the path as new. A missing
// file gives false.
bool MediaBase::moveAsideWhenUnreadable(const FNPath& path)
{
    std::string native = mediaBaseNative(path);
    std::error_code error;
    if (native.empty() || !std::filesystem::is_regular_file(native, error)) return false;
    std::string why;
    {
        // The block closes the probe before the file is renamed.
        Sqlite::Database probe(path);
        int32 code = SQLITE_OK;
        {
            // SQLite does not read a file when it opens it, so a first query is needed to learn
            // whether this is a database.
            Sqlite::Query query(probe, "SELECT count(*) FROM sqlite_master", true);
            Sqlite::Transaction transaction(query);
            if (query.isPrepared())
            {
                query.begin();
                query.step();
            }
            code = query.getLastResult();
        }
        // Other codes, such as a busy file, say nothing about the content: the schema is not
        // examined then, and only the quick check can still find damage.
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            why = "not a database, or damaged";
        else if (code == SQLITE_ROW || code == SQLITE_OK || code == SQLITE_DONE)
            why = mediaBaseForeignSchema(probe);
        if (why.empty() && mediaBaseFailsQuickCheck(probe)) why = "damaged";
    }
    if (why.empty()) return false;
    std::string aside = mediaBaseAsideName(native);
    std::filesystem::rename(native, aside, error);
    if (error) return false;
    // A journal left beside it belongs to the old file, never to a new one.
    if (std::filesystem::exists(native + "-journal", error))
        std::filesystem::rename(native + "-journal", aside + "-journal", error);
    std::fprintf(stderr, "MediaBase: %s cannot be read (%s); moved aside as %s\n", native.c_str(), why.c_str(),
                 aside.c_str());
    return true;
}

bool MediaBase::open(const FNPath& path)
{
    // A second open is refused, as it would replace the objects the running writer uses.
    if (database) return false;
    bool unreadable = moveAsideWhenUnreadable(path);
    database = std::make_unique<Sqlite::Database>(path);
    table = new MediaTable;
    volumes = new VolumesManager(*this);
    created = false;

    // A major of -1 stands for no version found, either because the text is missing or because its
    // first piece has no number.
    int32 major = -1, minor = 0, patch = 0;
    if (!unreadable) readVersion(major, minor, patch);
    if (unreadable)
        created = true;
    else if (major > 1 || major == -1)
        created = !table->checkSchema(*database, major, minor);
    else
    {
        // Closes the database before deleting it. The table and volumes objects stay in use, as
        // the one gets the database with each call and the other refers to this object.
        deleteDatabase(path);
        database = std::make_unique<Sqlite::Database>(path);
        created = true;
    }

    if (created)
    {
        {
            // Must precede the setInfo calls, which write into this table.
            Sqlite::Query create(*database, "CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT)", false);
            create.execute();
        }
        Veltraxon::String name, version, appBuild;
        mediaBaseApplicationTexts(name, version, appBuild);
        setInfo("creatorApp", name);
        setInfo("creatorVersion", version);
        setInfo("creatorBuild", appBuild);
        table->createTables(*database);
        database->execute("CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, root TEXT, name TEXT)");
    }
    char text[40];
    // Three integers of at most 11 characters, two dots and the final zero make 36, so the text
    // always fits.
    std::snprintf(text, sizeof text, "%d.%d.%d", static_cast<int>(kMajorVersion), static_cast<int>(kMinorVersion),
                  static_cast<int>(kPatchVersion));
    // Written at each open, and only after readVersion and checkSchema have used the old value,
    // which it replaces.
    setInfo("dbversion", Veltraxon::ConstString(text));
    volumes->load();
    // Until the writer exists, insert, update and the other change methods queue nothing, so no
    // work can run before the tables are made and the volumes loaded.
    writer = new MediaBaseWriter(database.get(), table, this);
    return true;
}

void MediaBase::deleteDatabase(const FNPath& path)
{
    // The writer holds a plain pointer to the database, so it has to go before the database is
    // closed, and the file is closed before it is removed.
    if (writer) writer->releaseRef();
    writer = nullptr;
    database.reset();
    std::vector<FNPath> files;
    collectFiles(path, files);
    for (const FNPath& file : files)
    {
        std::error_code error;
        // Errors are ignored, as the journal usually does not exist.
        std::filesystem::remove(mediaBaseNative(file), error);
    }
}

bool MediaBase::readVersion(int32& major, int32& minor, int32& patch)
{
    major = -1;
    minor = 0;
    patch = 0;
    Veltraxon::String text;
    if (!getInfo("dbversion", text)) return false;
    std::vector<std::string> pieces;
    std::string current;
    for (const char* c = text.text8(); *c; ++c)
    {
        if (*c == '.')
        {
            // Empty pieces are dropped, so "2..7" yields two pieces and the 7 becomes the minor
            // number.
            if (!current.empty()) pieces.push_back(current);
            current.clear();
        }
        else
            current += *c;
    }
    if (!current.empty()) pieces.push_back(current);
    if (pieces.empty()) return false;
    int32* fields[] = {&major, &minor, &patch};
    // "2.1.7" sets 2, 1 and 7. A piece without a number leaves its field at the default, and
    // pieces after the third are ignored.
    for (size_t i = 0; i < pieces.size() && i < 3; ++i) mediaBaseParseInteger(pieces[i], *fields[i]);
    return true;
}

bool MediaBase::getInfo(const char* key, Veltraxon::String& value)
{
    value.assign(u"");
    if (!database) return false;
    Sqlite::Query query(*database, "SELECT value FROM dbinfo WHERE key=?", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    query.bindText(1, Veltraxon::ConstString(key ? key : ""));
    if (query.step()) query.columnText(0, value);
    // A key stored with an empty text is reported like a missing one.
    return !value.isEmpty();
}

void MediaBase::setInfo(const char* key, const Veltraxon::ConstString& value)
{
    if (!database) return;
    // The key is the table's primary key, so a second write replaces the row and there is one
    // value per key.
    Sqlite::Query query(*database, "INSERT OR REPLACE INTO dbinfo (key, value) values (?,?)", false);
    query.bindText(1, Veltraxon::ConstString(key ? key : ""));
    query.bindText(2, value);
    query.execute();
}

// Without a database or a row the value stays untouched, so callers set their default beforehand,
// as maxVolumeId does with 0.
void MediaBase::selectInt(const char* sql, int32& value)
{
    if (!database) return;
    Sqlite::Query query(*database, sql, true);
    Sqlite::Transaction transaction(query);
    query.begin();
    if (query.step()) value = query.columnInt(0);
}

void MediaBase::selectText(const char* sql, Veltraxon::String& value)
{
    if (!database) return;
    Sqlite::Query query(*database, sql, true);
    Sqlite::Transaction transaction(query);
    query.begin();
    if (query.step()) query.columnText(0, value);
}

bool MediaBase::execute(const char* sql)
{
    return database && database->execute(sql);
}

// Appends both names whether or not the files exist, and leaves earlier entries in the list alone.
void MediaBase::collectFiles(const FNPath& path, std::vector<FNPath>& list)
{
    list.push_back(path);
    std::string native = mediaBaseNative(path);
    list.push_back(FNPath::fromNative(native + "-journal", FPath::kFile));
}

// A database opened on some other path adds nothing; only the process's instance reports the
// default file.
void MediaBase::collectOwnFiles(std::vector<FNPath>& list)
{
    bool own;
    {
        std::lock_guard<std::mutex> guard(mediaBaseInstanceLock);
        own = this == mediaBaseInstance;
    }
    if (own) collectFiles(defaultPath(), list);
}

int32 MediaBase::findVolumeId(const Volume& volume)
{
    if (!database) return 0;
    // A serial of 0 means that none is known, and the volume is then looked up by its root text.
    // The result 0 means no such volume.
    bool bySerial = volume.serial != 0;
    Sqlite::Query query(*database,
                        bySerial ? "SELECT id FROM volumes WHERE serial=?" : "SELECT id FROM volumes WHERE root=?", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    if (bySerial)
        query.bindInt(1, volume.serial);
    else
        query.bindText(1, Veltraxon::ConstString(volume.rootText().c_str()));
    return query.step() ? query.columnInt(0) : 0;
}

int32 MediaBase::maxVolumeId()
{
    int32 highest = 0;
    // On an empty table MAX gives one row holding NULL, which SQLite reads as the integer 0.
    selectInt("SELECT MAX(id) FROM volumes", highest);
    return highest;
}

Volume* MediaBase::loadVolume(int32 id)
{
    if (!database) return nullptr;
    Sqlite::Query query(*database, "SELECT serial, root, name FROM volumes WHERE id=?", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    query.bindInt(1, id);
    if (!query.step()) return nullptr;
    // A new object for each call, handed to the caller; null when the id has no row.
    auto* volume = new Volume(FNPath::fromNative(query.columnText(1), FPath::kFile));
    volume->id = id;
    volume->serial = query.columnInt(0);
    Veltraxon::String name;
    query.columnText(2, name);
    volume->name = name.text16();
    return volume;
}

// This and the four methods below only queue work, so a query made right after them may still see
// the old rows. Without a writer the change is dropped silently.
void MediaBase::addVolume(const Volume& volume)
{
    if (writer) writer->enqueue(new AddVolumeWork(volume));
}

void MediaBase::insert(IMedium* medium, bool notify)
{
    if (writer) writer->enqueue(new InsertWork(medium, volumes, notify));
}

void MediaBase::update(IMedium* medium, bool notify)
{
    if (writer) writer->enqueue(new UpdateWork(medium, volumes, notify));
}

void MediaBase::remove(const FPath* path, bool notify)
{
    if (writer) writer->enqueue(new RemoveWork(path, volumes, notify));
}

void MediaBase::move(const FPath* oldPath, const FPath* newPath, bool notify)
{
    if (writer) writer->enqueue(new MoveWork(oldPath, newPath, volumes, notify));
}

// True means that the work was queued, not that the column exists yet; the same holds for the two
// methods below.
bool MediaBase::addAttribute(AttributeHandler* handler)
{
    if (!writer || !table || !database) return false;
    writer->enqueue(new AddAttributeWork(handler));
    return true;
}

bool MediaBase::removeAttribute(const char* id)
{
    if (!writer || !table || !database) return false;
    writer->enqueue(new RemoveAttributeWork(id));
    return true;
}

bool MediaBase::renameAttribute(AttributeHandler* handler)
{
    if (!writer || !table || !database) return false;
    writer->enqueue(new RenameAttributeWork(handler));
    return true;
}

void MediaBase::notifyObservers(const CmArray& changes)
{
    std::vector<CmObject*> copy;
    {
        FGuard guard(lock);
        copy = observers;
        // The extra reference keeps an observer alive if it is removed while others are being
        // told. Calls are made without the lock, so observers may add or remove themselves; one
        // removed during the round is still told of this change.
        for (CmObject* observer : copy) observer->retain();
    }
    for (CmObject* observer : copy)
    {
        void* face = nullptr;
        // An observer without the interface is passed over, and the reference the query gives is
        // returned after the call.
        if (observer->queryInterface(IDataBaseObserver::iid, &face) == Veltraxon::kResultOk && face)
        {
            static_cast<IDataBaseObserver*>(face)->databaseChanged(changes);
            static_cast<IDataBaseObserver*>(face)->release();
        }
        observer->releaseRef();
    }
}

void MediaBase::addObserver(CmObject* observer)
{
    if (!observer) return;
    FGuard guard(lock);
    // The list holds no reference, so an observer has to remove itself before it goes. One added
    // twice is told twice.
    observers.push_back(observer);
}

void MediaBase::removeObserver(CmObject* observer)
{
    FGuard guard(lock);
    auto found = std::find(observers.begin(), observers.end(), observer);
    // Removes one entry only, so an observer added twice needs two calls; an unknown one changes
    // nothing.
    if (found != observers.end()) observers.erase(found);
}

namespace
{
// The program opens the database at start-up, once the attribute registry
// its columns follow is filled; a database that cannot be opened leaves the
// browser empty but never stops the start.
void mediaBaseStart()
{
    MediaBase::instance();
}
FInitializer mediaBaseInitializer(&mediaBaseStart, "MediaBase", "AttributeHandler");
FTerminator mediaBaseTerminator(&MediaBase::destroy, "MediaBase");
} // namespace

} // namespace WzMedia
