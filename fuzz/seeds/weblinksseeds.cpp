// Seeds of the web links harness: the links file as our writer makes it,
// with web, mail and file addresses, an entry without an address and names
// in two languages.
#include "seeds/seeds.h"

#include "app/projectwindow/parrangeweblinks.h"
#include "base/archive/fattributes.h"
#include "base/files/furl.h"
#include "base/streams/fmemorystream.h"
#include "gui/presets/gurlcollection.h"
#include "gui/translation/ulanguage.h"
#include "storage/xml/fxmlarchive.h"

#include <initializer_list>

namespace
{

// One entry of the links file to be made. A null address stands for an entry that has no URL
// object at all.
struct WebLinkSeedRow
{
    const char16* name;
    const char16* title;
    const char16* address;
    int32 language;
};

// Builds the entries in an attribute list, in row order, and has the archive write that list as an
// XML document into memory. The bytes returned are that document.
Seeds::Bytes webLinksDocument(std::initializer_list<WebLinkSeedRow> rows)
{
    auto* list = new FAttributes;
    for (const WebLinkSeedRow& row : rows)
    {
        // The row without an address reaches the entry as a null URL, not as a URL made from empty
        // text.
        FUrl* url = row.address ? new FUrl(row.address) : nullptr;
        list->addListObject("Entries", new GUrlEntry(url, row.title, nullptr, row.name, row.language), true);
        // Gives up the reference from new once the entry has been made; a row without an address
        // has none to give up.
        if (url) url->releaseRef();
    }
    FMemoryStream stream;
    {
        // The inner scope ends the archive before the stream's content is taken, so nothing it
        // still does on destruction comes too late.
        FXmlArchive archive(&stream, true);
        archive.writeDocument(ArrangeWebLinks::kListName, *list);
    }
    list->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(weblinks)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back(
        {"one", webLinksDocument({{u"home", u"Quivra on the Web", u"https://quivra.example.org/", 0}})});
    // Two rows share the name "home" and differ in title, address and language, so one name occurs
    // twice in the list.
    seeds.push_back(
        {"several",
         webLinksDocument({{u"home", u"Home", u"https://quivra.example.org/", 0},
                           {u"home", u"Startseite", u"https://quivra.example.org/de/", ULanguage::kGerman},
                           {u"mail", u"Write to us", u"mailto:team@quivra.example.org", 0},
                           {u"notes", u"Notes", u"file:///usr/share/applications/xterm.desktop", 0},
                           {u"none", u"No address", nullptr, 0},
                           {u"forum", u"Forum", u"http://quivra.example.org:8080/forum?topic=1&x=%20", 0}})});
    return seeds;
}
