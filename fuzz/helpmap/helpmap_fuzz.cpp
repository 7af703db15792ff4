// The help map ("help map.txt"): read into a fresh registry, every stored key
// and page within the item length, and a page opened for every key without
// starting anything (no book name leads nowhere: the bundle file is absent
// and the desktop's opener is a program that cannot be found).
#include "gui/help/uonlinehelp.h"
#include "platform/desktop/desktop.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    static const bool openerSet = (Platform::setDesktopOpener("/nonexistent/quivra-fuzz-opener"), true);
    (void)openerSet;
    UOnlineHelp help;
    const char* bytes = reinterpret_cast<const char*>(data);
    help.readHelpMap(bytes, size);
    // Reading again keeps the sections and starts the map afresh.
    const size_t sections = help.getSections().size();
    help.readHelpMap(bytes, size);
    if (help.getSections().size() < sections) std::abort();
    for (const std::string& section : help.getSections())
        if (section.size() > UOnlineHelp::kMaxItemLength) std::abort();
    if (help.countEntries() > size) std::abort();
    const std::string key(bytes, size < 40 ? size : 40);
    if (const std::string* page = help.findPage(key))
        if (page->size() > UOnlineHelp::kMaxItemLength + 16) std::abort();
    return 0;
}
