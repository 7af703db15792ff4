// The web links file "urls.xml" as the program reads it at start-up, then
// shown as the File menu's link items and every link opened: an address that
// reaches the desktop must be a web or mail address.
#include "app/projectwindow/parrangemenus.h"
#include "app/projectwindow/parrangeweblinks.h"
#include "base/streams/fmemorystream.h"
#include "gui/controls/ulinkhelper.h"
#include "gui/menus/umenu.h"
#include "gui/presets/gurlcollection.h"
#include "support/startup.h"

#include <cstdlib>
#include <strings.h>

namespace
{

bool weblinksCheckOpened(const std::string& uri)
{
    for (const char* scheme : {"http:", "https:", "mailto:"})
        if (strncasecmp(uri.c_str(), scheme, std::strlen(scheme)) == 0) return true;
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    ULinkHelper::setOpener(&weblinksCheckOpened);
    FMemoryStream stream;
    stream.write(const_cast<uint8_t*>(data), static_cast<int32>(size));
    stream.rewind();
    if (ArrangeWebLinks::loadLinks(&stream))
        if (GUrlCollection* links = ArrangeWebLinks::getProgramLinks())
        {
            UMenu* menu = ArrangeMenus::createFileMenu(u"Quivra", links);
            menu->releaseRef();
            for (int32 i = 0; i < links->count(); ++i)
                if (GUrlEntry* link = links->at(i)) ArrangeWebLinks::openLink(link->getName().text16());
        }
    ArrangeWebLinks::releaseAll();
    return 0;
}
