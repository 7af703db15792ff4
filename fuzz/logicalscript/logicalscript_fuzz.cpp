// The script text of the logical editor's lists, as typed into the expert
// field or kept in presets. The first byte chooses the reader (even: the
// condition list, odd: the action list); the rest is UTF-16 in little-endian
// pairs. A read must end without over-reading; one that fails leaves the
// preset's lines as they were, and the lines read print without fault.
#include "base/strings/vstring.h"
#include "midi/logical/logicalpreset.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include "base/containers/cmlinkedlist.h"

#include <cstdlib>
#include <string>

namespace
{

void logicalScriptCheck(bool holds)
{
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1 || size > 1 << 14) return 0;
    std::u16string text;
    for (size_t at = 1; at + 1 < size; at += 2)
        text.push_back(static_cast<char16>(data[at] | (data[at + 1] << 8)));
    // The readers take a terminated text: the first zero ends it.
    logicalPreset* preset = new logicalPreset;
    const bool conditions = (data[0] & 1) == 0;
    if (conditions)
        logicalScriptCheck(preset->readConditions(u"( Value1 >= 60 )"));
    else
        logicalScriptCheck(preset->readActions(u"Value1 swap2"));
    const int32 before = conditions ? preset->getConditions().count() : preset->getActions().count();
    const bool read = conditions ? preset->readConditions(text.c_str()) : preset->readActions(text.c_str());
    const int32 after = conditions ? preset->getConditions().count() : preset->getActions().count();
    if (!read) logicalScriptCheck(after == before);
    Veltraxon::String printed;
    if (conditions)
    {
        preset->printConditions(printed, true);
        preset->printConditions(printed, false);
    }
    else
    {
        preset->printActions(printed, true);
        preset->printActions(printed, false);
    }
    preset->releaseRef();
    return 0;
}
