/*
 * Keeps URL collections in a map by name, fills the program's own list from a file at start-up,
 * and opens links through the desktop. A name given to openLink is resolved to an entry, the entry
 * to its address, and the address has to pass the scheme test in openAddress before the browser
 * object gets it. The map holds one reference per collection; storeList, releaseAll and the map's
 * destructor give them back.
 */
#include "app/projectwindow/parrangeweblinks.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/object/finitializer.h"
#include "base/strings/vstring.h"
#include "gui/controls/ghtmlbrowser.h"
#include "gui/presets/gurlcollection.h"

#include <map>
#include <string>

namespace
{

// The program's link list; each collection held once. A run whose shut-down
// records never ran (a test of the start-up records) still lets go of them.
struct WebLinkLists : std::map<std::string, GUrlCollection*>
{
    ~WebLinkLists()
    {
        for (auto& entry : *this) entry.second->releaseRef();
    }
};

WebLinkLists& webLinkLists()
{
    // Created on first use, so start-up records can store a list whatever the order in which the
    // static objects of the program are set up.
    static WebLinkLists lists;
    return lists;
}

// The links are read once at start-up; a missing file leaves the File menu
// without link items.
void webLinksStartUp()
{
    ArrangeWebLinks::loadProgramLinks();
}

const FInitializer gWebLinksStartUp(&webLinksStartUp, "ArrangeWebLinks");
const FTerminator gWebLinksShutdown(&ArrangeWebLinks::releaseAll, "ArrangeWebLinks");

// Only ASCII capitals change: 'H' is 72 and becomes 104, 'h'.
char16 webLinkLower(char16 c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16>(c + 32) : c;
}

// The scheme before the first ':' in lower case; empty when the text does
// not begin with one.
std::u16string webLinkScheme(const char16* text)
{
    std::u16string scheme;
    if (!text) return scheme;
    auto isLetter = [](char16 c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!isLetter(text[0])) return scheme;
    for (const char16* at = text; *at; ++at)
    {
        const char16 c = *at;
        if (c == u':') return scheme;
        // Any other character before the colon means no scheme: "help/page:1" stops at the slash
        // and gives an empty string, while "MailTo:x" gives "mailto".
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') break;
        scheme += webLinkLower(c);
    }
    return std::u16string();
}

bool webLinkAddress(const GUrlEntry& entry, Veltraxon::String& out)
{
    FUrl* url = entry.getUrl();
    return url && url->getFullPath(out) && !out.isEmpty();
}

} // namespace

bool ArrangeWebLinks::loadLinks(FStream* stream)
{
    if (!stream) return false;
    auto* links = new GUrlCollection;
    if (!links->loadFromStream(stream, kListName))
    {
        links->releaseRef();
        return false;
    }
    // The map takes over the reference from new, so links is not released on this path. A failed
    // read returns before this point and leaves the old list in place.
    storeList(kListName, links);
    return true;
}

bool ArrangeWebLinks::loadProgramLinks()
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    auto* path = new FNPath(kFileName, FNPath::kAppContentsFolder, FPath::kFile, kFolderName, false);
    int error = 0;
    bool read = false;
    if (FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error))
    {
        read = loadLinks(stream);
        files->closeFile(stream);
    }
    path->releaseRef();
    return read;
}

GUrlCollection* ArrangeWebLinks::findList(const char8* name)
{
    if (!name) return nullptr;
    auto found = webLinkLists().find(name);
    return found == webLinkLists().end() ? nullptr : found->second;
}

void ArrangeWebLinks::storeList(const char8* name, GUrlCollection* list)
{
    if (!name)
    {
        if (list) list->releaseRef();
        return;
    }
    auto& lists = webLinkLists();
    auto found = lists.find(name);
    if (found != lists.end())
    {
        GUrlCollection* before = found->second;
        if (list)
            found->second = list;
        else
            lists.erase(found);
        // Released last, when the map no longer points to it.
        before->releaseRef();
        return;
    }
    if (list) lists.emplace(name, list);
}

GUrlCollection* ArrangeWebLinks::getProgramLinks()
{
    return findList(kListName);
}

void ArrangeWebLinks::releaseAll()
{
    auto& lists = webLinkLists();
    for (auto& [name, list] : lists)
        list->releaseRef();
    // Emptied so that the map's destructor finds nothing to release a second time.
    lists.clear();
}

GUrlEntry* ArrangeWebLinks::findOpenableLink(const char16* name)
{
    GUrlCollection* links = getProgramLinks();
    if (!links || !name) return nullptr;
    for (int32 i = 0; i < links->count(); ++i)
    {
        GUrlEntry* entry = links->at(i);
        Veltraxon::String address;
        // An entry with the right name but no address is passed over, so a later one of the same
        // name can still match.
        if (entry && entry->getName() == name && webLinkAddress(*entry, address)) return entry;
    }
    return nullptr;
}

bool ArrangeWebLinks::isOpenableAddress(const char16* text)
{
    const std::u16string scheme = webLinkScheme(text);
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

bool ArrangeWebLinks::openAddress(const char16* text)
{
    if (!isOpenableAddress(text)) return false;
    return GHTMLBrowser::getInstance()->openURL(text);
}

bool ArrangeWebLinks::openLink(const char16* name)
{
    GUrlEntry* entry = findOpenableLink(name);
    Veltraxon::String address;
    if (!entry || !webLinkAddress(*entry, address)) return false;
    // The name alone does not decide: openAddress still refuses an address whose scheme is not one
    // of the three.
    return openAddress(address.text16());
}
