// Inspector key command names, as users' key command files bring them: the
// section of "Toggle <section> Section" and the section and identifier of
// "Open <section> ID <identifier>". Whatever is found must put the name
// together again exactly.
#include "base/strings/vstring.h"
#include "editors/info/pinspectorcommandshandler.h"
#include "editors/info/pinspectorinfoview.h"
#include "support/text.h"

#include <cstdlib>
#include <string>

namespace
{

std::string inspectorFuzzText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = Fuzzing::text8(data, size);
    // The names are C texts: what follows a zero byte is not part of them.
    const std::string text(name.c_str());
    Veltraxon::String section, identifier;
    if (PInspectorInfoView::sectionOfToggle(text.c_str(), section))
    {
        const std::string found = inspectorFuzzText(section);
        if (found.empty() || "Toggle " + found + " Section" != text) std::abort();
    }
    if (PInspectorCommandsHandler::parseOpenCommand(text.c_str(), section, identifier))
    {
        const std::string title = inspectorFuzzText(section);
        const std::string id = inspectorFuzzText(identifier);
        if (title.empty() || id.empty() || "Open " + title + " ID " + id != text) std::abort();
        if (id.find(" ID") != std::string::npos) std::abort();
    }
    return 0;
}
