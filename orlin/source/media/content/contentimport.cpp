#include "media/content/contentimport.h"

#include "media/database/mediabase.h"
#include "media/database/mediabaseurl.h"
#include "media/database/sqlitedatabase.h"
#include "media/scanner/scanstates.h"

#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"

#include "platform/text/textcodec.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace WzMedia
{

namespace
{

constexpr uint32 kImportUtf8CodePage = 65001;
constexpr uint32 kImportLatin1CodePage = 1252;

// One row of the code-page table: a library of the maker whose script is not
// in its kind's default code page (none is known here), or a kind's default
// (no identifier, edition -1). Searched in order; the last row of the
// library's kind seen before a row of its own decides.
struct ContentCodePageRow
{
    const char* protocol;
    const char* identifier; // 32 hexadecimal digits, or null
    int32 edition;
    uint32 codePage;
};

constexpr ContentCodePageRow kContentCodePages[] = {
    {"qebsound", nullptr, -1, kImportUtf8CodePage},
    {"tonvale", nullptr, -1, kImportLatin1CodePage},
};

// What the running script has made, and what it went past.
struct ContentScriptBounds
{
    sqlite3* handle;
    int64 made = 0;
    int64 most;
    bool tooMany = false;
    bool slowFunction = false;
};

// The functions a script may call: those whose one call takes time in
// proportion to the values it is given, which the length limit bounds.
// Others (formats with a width of their own, patterns, searches and trims
// over two values) can keep one call running for minutes where the progress
// handler cannot end it.
bool contentScriptFunctionAllowed(const char* name)
{
    static const char* const kAllowed[] = {
        "abs", "avg", "char", "coalesce", "count", "date", "datetime", "group_concat", "hex", "ifnull", "iif",
        "julianday", "length", "likelihood", "likely", "lower", "max", "min", "nullif", "quote", "random",
        "randomblob", "round", "strftime", "substr", "substring", "sum", "time", "total", "typeof", "unicode",
        "unixepoch", "unlikely", "upper", "zeroblob",
    };
    for (const char* allowed : kAllowed)
        if (name && strcasecmp(name, allowed) == 0) return true;
    return false;
}

// What a library's script may do: insert into the scratch table "media" of
// the temporary schema (which unqualified names find first), read what the
// insert needs, and call the functions above.
int contentScriptAuthorizer(void* context, int action, const char* first, const char* second, const char* schema,
                            const char*)
{
    switch (action)
    {
    case SQLITE_INSERT:
        return first && schema && std::strcmp(first, "media") == 0 && std::strcmp(schema, "temp") == 0
                   ? SQLITE_OK
                   : SQLITE_DENY;
    case SQLITE_READ:
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (contentScriptFunctionAllowed(second)) return SQLITE_OK;
        static_cast<ContentScriptBounds*>(context)->slowFunction = true;
        return SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// Runs one of the import's own statements (no script text in it).
bool contentImportExec(sqlite3* handle, const char* sql, const std::string* bound = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    bool done = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK && statement;
    if (done && bound) sqlite3_bind_text(statement, 1, bound->c_str(), -1, SQLITE_TRANSIENT);
    int result = SQLITE_DONE;
    // A pragma answers with a row.
    while (done && (result = sqlite3_step(statement)) == SQLITE_ROW)
    {
    }
    done = done && result == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
}

// The media table's columns but its key, quoted and joined by commas.
std::string contentImportColumns(sqlite3* handle)
{
    std::string columns;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT name FROM pragma_table_info('media', 'main')", -1, &statement,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (!name || std::strcmp(name, "id") == 0) continue;
            if (!columns.empty()) columns += ",";
            columns += Sqlite::quoteIdentifier(name);
        }
    sqlite3_finalize(statement);
    return columns;
}

const char* kRowsUnderUrl = "SELECT count(*) FROM media WHERE substr(url, 1, length(?1)) = ?1";

// What a script may take: far more rows and time than a library's script of
// its own media needs, far less than would hold the start-up up. The scratch
// table lives in the temporary file, whose pages are bounded too.
std::atomic<int32> contentScriptMostRows{1000000};
std::atomic<int32> contentScriptMilliseconds{2000};
constexpr int32 kContentScratchPages = 131072;

// Counts the rows the script makes in the scratch table and ends the
// statement that makes one too many.
void contentScriptRowMade(void* context, int operation, const char* schema, const char*, sqlite3_int64)
{
    auto* bounds = static_cast<ContentScriptBounds*>(context);
    if (operation != SQLITE_INSERT || !schema || std::strcmp(schema, "temp") != 0) return;
    if (++bounds->made > bounds->most && !bounds->tooMany)
    {
        bounds->tooMany = true;
        sqlite3_interrupt(bounds->handle);
    }
}

// A statement that failed for the script's bounds (its time, the scratch
// size, a value too long, memory) rather than for what it says.
bool contentScriptPastBounds(int result)
{
    return result == SQLITE_INTERRUPT || result == SQLITE_FULL || result == SQLITE_TOOBIG || result == SQLITE_NOMEM;
}

// UTF-8 from outside for a message: control characters (C1 ones included)
// become '?', so the text cannot steer a terminal.
std::string contentImportPrintable(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size() && i < 200; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1)
        {
            shown += '?';
            i += c1 ? 1 : 0;
        }
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

// Reads one line of a script as the stream's line reader does (the run of
// CR and LF bytes behind it passed over), but never more than the longest
// statement the library takes: a longer line is read no further and answers
// kScriptLineTooLong.
enum ContentScriptLine
{
    kScriptLineRead,
    kScriptLineEnd,
    kScriptLineTooLong,
};

ContentScriptLine contentScriptReadLine(FStream& script, std::string& line)
{
    line.clear();
    int8 byte = 0;
    if (!script.readInt8(byte)) return kScriptLineEnd;
    while (byte != 13 && byte != 10)
    {
        if (line.size() >= size_t(Sqlite::kLengthLimit)) return kScriptLineTooLong;
        line += static_cast<char>(byte);
        if (!script.readInt8(byte)) return kScriptLineRead;
    }
    int64 next = script.tell();
    while (script.readInt8(byte) && (byte == 13 || byte == 10))
        next = script.tell();
    script.seek(next, 0);
    return kScriptLineRead;
}

} // namespace

uint32 contentScriptCodePage(const ContentLibraryRef& library)
{
    uint32 codePage = 0;
    for (const ContentCodePageRow& row : kContentCodePages)
    {
        if (library.protocol != row.protocol) continue;
        codePage = row.codePage;
        Veltraxon::FUID listed;
        if (row.identifier && listed.fromString(row.identifier) && listed == library.identifier &&
            row.edition == library.edition)
            break;
    }
    return codePage;
}

int32 countLibraryRows(MediaBase& base, const std::string& url)
{
    Sqlite::Database* database = base.getDatabase();
    if (!database) return 0;
    Sqlite::Query query(*database, kRowsUnderUrl, true);
    if (!query.isPrepared()) return 0;
    Veltraxon::String text;
    text.fromUtf8(url.c_str());
    query.bindText(1, text);
    const int32 count = query.step() ? query.columnInt(0) : 0;
    query.finish();
    return count;
}

int32 runLibraryScript(MediaBase& base, const std::string& url, FStream& script, uint32 codePage)
{
    Sqlite::Database* database = base.getDatabase();
    if (!database) return 0;
    Sqlite::Connection connection(*database);
    sqlite3* handle = connection.getHandle();
    int32 succeeded = 0;
    bool refused = false;
    const std::string columns = handle ? contentImportColumns(handle) : std::string();
    // The script fills a scratch table of the media table's columns; only
    // its rows under the library's URL reach the media table, so nothing the
    // script does touches another row, the schema or another file.
    const std::string scratchPages = "PRAGMA temp.max_page_count = " + std::to_string(kContentScratchPages);
    if (!columns.empty() && contentImportExec(handle, scratchPages.c_str()) && connection.beginImmediate() &&
        contentImportExec(handle, "CREATE TEMP TABLE media AS SELECT * FROM main.media WHERE 0"))
    {
        ContentScriptBounds bounds{handle, 0, contentScriptMostRows.load()};
        {
            Sqlite::TimeBudget budget(contentScriptMilliseconds.load());
            sqlite3_update_hook(handle, &contentScriptRowMade, &bounds);
            sqlite3_set_authorizer(handle, &contentScriptAuthorizer, &bounds);
            std::string statement;
            while (!refused)
            {
                const ContentScriptLine read = contentScriptReadLine(script, statement);
                if (read == kScriptLineEnd) break;
                // Lines that never reach the library count against the time
                // too; a line longer than any statement is not read whole.
                if (read == kScriptLineTooLong || budget.isOver())
                {
                    refused = true;
                    break;
                }
                if (statement.empty()) continue;
                // A line that does not convert runs with its bytes unchanged.
                Veltraxon::String text(statement.c_str());
                if (codePage != kImportUtf8CodePage && text.toWideString(codePage) &&
                    text.toMultiByte(kImportUtf8CodePage) && text.text8())
                    statement = text.text8();
                // One statement a line: what follows the first is never run.
                sqlite3_stmt* prepared = nullptr;
                int result = sqlite3_prepare_v2(handle, statement.c_str(), -1, &prepared, nullptr);
                if (result == SQLITE_OK && prepared)
                {
                    while ((result = sqlite3_step(prepared)) == SQLITE_ROW)
                    {
                    }
                    if (result == SQLITE_DONE) ++succeeded;
                }
                sqlite3_finalize(prepared);
                if (contentScriptPastBounds(result) || bounds.tooMany || bounds.slowFunction) refused = true;
            }
            sqlite3_set_authorizer(handle, nullptr, nullptr);
            // An ended or failed write may have rolled the whole transaction
            // back, the scratch table with it.
            if (sqlite3_get_autocommit(handle)) refused = true;
            if (!refused)
            {
                const std::string copy = "INSERT OR IGNORE INTO main.media (" + columns + ") SELECT " + columns +
                                         " FROM temp.media WHERE url IS NOT NULL AND substr(url, 1, length(?1)) = ?1";
                if (!contentImportExec(handle, copy.c_str(), &url)) refused = budget.endedStatements();
            }
            sqlite3_update_hook(handle, nullptr, nullptr);
        }
        if (refused)
            connection.rollback();
        else
        {
            contentImportExec(handle, "DROP TABLE temp.media");
            connection.commit();
        }
    }
    database->close(connection);
    return refused ? -1 : succeeded;
}

LibraryScriptBounds setLibraryScriptBounds(const LibraryScriptBounds& bounds)
{
    return {contentScriptMostRows.exchange(bounds.rows), contentScriptMilliseconds.exchange(bounds.milliseconds)};
}

bool ScanStatesForImport::hasNoStoredStates()
{
    return states.hasNoStoredStates();
}

void ScanStatesForImport::includeFolder(const std::string& url, bool forceScan)
{
    states.includeFolder(url, forceScan);
}

void ScanStatesForImport::markScanned(const std::string& url)
{
    states.setPathState(url, 2, true, false);
}

void importContentLibrary(const ContentLibraryRef& library, MediaBase& base, ContentImportStates& states,
                          FStream* script)
{
    if (library.protocol != "qebsound" && library.protocol != "tonvale") return;
    const std::string url = library.url();
    if (countLibraryRows(base, url) >= 2)
    {
        if (states.hasNoStoredStates()) states.markScanned(url);
        return;
    }
    if (!script)
    {
        states.includeFolder(url, true);
        return;
    }
    if (runLibraryScript(base, url, *script, contentScriptCodePage(library)) < 0)
    {
        // Told, never hidden; the library is then scanned as one that gave
        // nothing, and the start goes on.
        std::string name;
        if (!Platform::encodeText(Platform::TextEncoding::Utf8, library.name.data(), library.name.size(), name))
            name.clear();
        std::fprintf(stderr,
                     "ContentManager: the database script of the library \"%s\" (%s) goes past its bounds "
                     "(time, rows or value length); it is refused and the library scanned instead\n",
                     contentImportPrintable(name).c_str(), contentImportPrintable(url).c_str());
    }
    if (countLibraryRows(base, url) < 1)
    {
        states.includeFolder(url, true);
        return;
    }
    if (VolumesManager* volumes = base.getVolumes())
        volumes->getVolume(FNPath::fromNative(url, FPath::kFolder), true);
    states.markScanned(url);
}

} // namespace WzMedia
