/*
 * Leads from a file name to its MIME type, from the type to an icon name and from that to a PNG
 * path. The two lookups share one Database, which the first of them fills from disk; setting
 * another folder replaces it whole, so the next lookup reads again. The icon folder is kept apart
 * and checked on disk at each call.
 */
#include "platform/desktop/mimetypes.h"

#include <sys/stat.h>

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace Platform
{

namespace MimeTypes
{

namespace
{

struct Glob
{
    int weight;
    std::string type;
    std::string pattern;
    bool caseSensitive;
};

struct Database
{
    std::string folder = "/usr/share/mime";
    bool read = false;
    std::vector<Glob> globs;
    std::map<std::string, std::string> icons;
};

Database& database()
{
    static Database db;
    return db;
}

std::string& iconFolder()
{
    static std::string folder = QUIVRA_ICON_FOLDER;
    return folder;
}

std::string lower(std::string text)
{
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 names pass as they
    // are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

void readDatabase(Database& db)
{
    if (db.read) return;
    // Set before the files are opened, so a missing or unreadable folder is not tried again at
    // each lookup.
    db.read = true;
    std::ifstream globs(db.folder + "/globs2");
    std::string line;
    while (std::getline(globs, line))
    {
        if (line.empty() || line[0] == '#') continue;
        // weight:type:pattern[:flags]
        size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        // In "50:text/x-c:*.c:cs" the colons stand at 2, 11 and 15, which gives weight 50, type
        // "text/x-c", pattern "*.c" and the case-sensitive flag.
        size_t c = line.find(':', b + 1);
        Glob glob;
        // atoi's overflow is undefined; a weight out of range counts as the bound.
        const long weight = std::strtol(line.substr(0, a).c_str(), nullptr, 10);
        glob.weight = static_cast<int>(std::clamp(weight, 0L, 100L));
        glob.type = line.substr(a + 1, b - a - 1);
        glob.pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
        glob.caseSensitive = c != std::string::npos && line.find("cs", c) != std::string::npos;
        if (!glob.type.empty() && !glob.pattern.empty()) db.globs.push_back(glob);
    }
    std::ifstream icons(db.folder + "/generic-icons");
    while (std::getline(icons, line))
    {
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) db.icons[line.substr(0, colon)] = line.substr(colon + 1);
    }
}

} // namespace

void setDatabaseFolder(const std::string& folder)
{
    Database& db = database();
    db = Database();
    db.folder = folder.empty() ? "/usr/share/mime" : folder;
}

std::string typeOfName(const std::string& name)
{
    Database& db = database();
    readDatabase(db);
    const Glob* best = nullptr;
    const std::string lowered = lower(name);
    for (const Glob& glob : db.globs)
    {
        bool match = glob.caseSensitive ? fnmatch(glob.pattern.c_str(), name.c_str(), 0) == 0
                                        : fnmatch(lower(glob.pattern).c_str(), lowered.c_str(), 0) == 0;
        if (!match) continue;
        // At equal weight "*.tar.gz" (8 characters) beats "*.gz" (4); on a full tie the entry read
        // first stays.
        if (!best || glob.weight > best->weight ||
            (glob.weight == best->weight && glob.pattern.size() > best->pattern.size()))
            best = &glob;
    }
    return best ? best->type : std::string();
}

std::string genericIcon(const std::string& mimeType)
{
    if (mimeType.empty()) return std::string();
    if (mimeType == "inode/directory") return "folder";
    Database& db = database();
    readDatabase(db);
    auto found = db.icons.find(mimeType);
    if (found != db.icons.end()) return found->second;
    size_t slash = mimeType.find('/');
    // "text/plain" becomes "text-x-generic"; a type without a slash is used whole, since substr
    // takes npos as the full length.
    return mimeType.substr(0, slash) + "-x-generic";
}

std::string iconFile(const std::string& iconName)
{
    // A slash or a leading dot could lead out of the icon folder.
    if (iconName.empty() || iconName.find('/') != std::string::npos || iconName[0] == '.')
        return std::string();
    std::string path = iconFolder() + "/" + iconName + ".png";
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

void setIconFolder(const std::string& folder)
{
    iconFolder() = folder.empty() ? QUIVRA_ICON_FOLDER : folder;
}

} // namespace MimeTypes

} // namespace Platform
