// A content library's database script of any text run into the process's
// media database, as the import runs it: afterwards the schema and every row
// outside the library's URL must be as they were, and a refused script must
// have added no row under it. The bounds are narrower than the program's, so
// that a script past them costs an input a fraction of a second.
#include "media/content/contentimport.h"

#include "media/database/mediabase.h"
#include "media/database/sqlitedatabase.h"

#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr const char* kImportFuzzUrl = "qebsound://00112233445566778899AABBCCDDEEFF";

// The schema and the rows outside the library, as text.
std::string libraryImportFuzzOutside(WzMedia::MediaBase& base)
{
    Sqlite::Connection connection(*base.getDatabase());
    sqlite3* handle = connection.getHandle();
    std::string all;
    for (const char* sql :
         {"SELECT type || name || ifnull(sql, '') FROM sqlite_master ORDER BY name",
          "SELECT id || '|' || ifnull(url, '') || '|' || ifnull(FileName, '') FROM media "
          "WHERE url IS NULL OR substr(url, 1, 43) <> 'qebsound://00112233445566778899AABBCCDDEEFF' "
          "ORDER BY id"})
    {
        sqlite3_stmt* statement = nullptr;
        if (handle && sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                all += text ? text : "";
                all += '\n';
            }
        sqlite3_finalize(statement);
        all += "--\n";
    }
    base.getDatabase()->close(connection);
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    WzMedia::MediaBase* base = WzMedia::MediaBase::instance();
    if (!base || !base->getDatabase() || size > 8192) return 0;
    static const bool seeded = [base]
    {
        return base->getDatabase()->execute("INSERT OR IGNORE INTO media (url, depth, FileName) VALUES "
                                            "('file:///music/take.wav', 2, 'take')");
    }();
    (void)seeded;
    static const bool bounded = []
    {
        WzMedia::setLibraryScriptBounds({20000, 200});
        return true;
    }();
    (void)bounded;
    const std::string before = libraryImportFuzzOutside(*base);
    auto* stream = new FMemoryStream;
    Fuzzing::fill(*stream, data, size);
    for (uint32 codePage : {65001u, 1252u})
    {
        stream->rewind();
        const int32 rows = WzMedia::countLibraryRows(*base, kImportFuzzUrl);
        const int32 answer = WzMedia::runLibraryScript(*base, kImportFuzzUrl, *stream, codePage);
        if (answer < 0 && WzMedia::countLibraryRows(*base, kImportFuzzUrl) != rows) std::abort();
        if (const std::string after = libraryImportFuzzOutside(*base); after != before)
        {
            std::fprintf(stderr, "before:\n%s\nafter:\n%s\n", before.c_str(), after.c_str());
            std::abort();
        }
    }
    stream->releaseRef();
    base->getDatabase()->execute("DELETE FROM media WHERE substr(url, 1, 43) = "
                                 "'qebsound://00112233445566778899AABBCCDDEEFF'");
    return 0;
}
