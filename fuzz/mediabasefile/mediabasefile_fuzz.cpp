// The media database file as any program may have left it: the input is the
// file's bytes. Opening takes the file or moves it aside and makes a new one;
// either way the file in use then holds the program's own tables and indexes
// alone, reading its rows back ends, and nothing is written beside it but the
// file, its journal and the file moved aside.
#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediabase.h"
#include "media/database/sqlitedatabase.h"

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace
{

// Aborts unless every object of the file in use is one the program makes.
void mediaBaseFileFuzzCheckSchema(Sqlite::Database& database)
{
    static const std::set<std::string> tables = {"dbinfo", "volumes", "media", "attribs"};
    Sqlite::Query query(database, "SELECT type, tbl_name FROM sqlite_master", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    while (query.step())
    {
        const std::string type = query.columnText(0);
        if ((type != "table" && type != "index") || !tables.count(query.columnText(1))) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static Fuzzing::ScratchFolder scratch;
    if (scratch.path.empty() || size > 1 << 20) return 0;
    const std::string file = scratch.path + "/karnbox.db";
    std::error_code ignored;
    for (const char* leaf :
         {"karnbox.db", "karnbox.db-journal", "karnbox.unreadable.db", "karnbox.unreadable.db-journal"})
        std::filesystem::remove(scratch.path + "/" + leaf, ignored);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }

    // What the file adds to the registry and the user attributes goes again
    // after the input, so that every input starts from the same state.
    WzMedia::AttributeRegistry& registry = WzMedia::AttributeRegistry::instance();
    std::set<std::string> registered;
    for (WzMedia::AttributeHandler* handler : registry.handlers()) registered.insert(handler->id);
    {
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        auto* base = new WzMedia::MediaBase(&where);
        if (!base->getDatabase()) std::abort();
        mediaBaseFileFuzzCheckSchema(*base->getDatabase());
        for (const char* attribute : {"FileName", "MediaType", "MediaRating"})
        {
            CmArray values(0, 8);
            values.ownership = 1;
            base->distinctValues(attribute, nullptr, nullptr, true, values, nullptr, true);
        }
        CmArray children(0, 8);
        children.ownership = 1;
        base->listChildren(FNPath::fromNative("/", FPath::kFolder), children);
        base->releaseRef();
    }
    std::set<std::string> added;
    for (WzMedia::AttributeHandler* handler : registry.handlers())
        if (!registered.count(handler->id)) added.insert(handler->id);
    for (const std::string& id : added) registry.removeHandler(id.c_str());
    WzMedia::MediaDefaults::destroy();

    for (const auto& entry : std::filesystem::directory_iterator(scratch.path))
    {
        const std::string leaf = entry.path().filename().string();
        if (leaf.rfind("karnbox.", 0) != 0) std::abort();
    }
    return 0;
}
