// Seeds of the plug-in view harness: a plug-in description with controls,
// a bitmap read back through the plug-in's files and a sub-view, one whose
// template name fills all 128 bytes, one that reports a smaller size than
// its text, and one that is no description.
#include "seeds/seeds.h"

#include <cstring>

namespace
{

Seeds::Bytes plugViewSeed(uint32_t reported, const char* templateName, const std::string& text, bool fillName)
{
    Seeds::Bytes bytes(4 + 128, 0);
    std::memcpy(bytes.data(), &reported, 4);
    if (fillName)
        std::memset(bytes.data() + 4, 'T', 128);
    else
        std::memcpy(bytes.data() + 4, templateName, std::strlen(templateName));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

const char* const kPlugViewSeedText =
    "<skin><resources><bitmap name=\"face\" path=\"face.png\"/></resources><templates>"
    "<template name=\"Editor\" size=\"0,0,200,100\"><switch name=\"Bypass\" title=\"Go\" style=\"push\" "
    "size=\"0,0,80,20\"/><switch name=\"Mode\" style=\"onoff\" bitmap=\"face\" size=\"100,0,130,20\"/>"
    "<row><knob name=\"Gain\"/><text name=\"Name\" displaywidth=\"40\"/></row><view name=\"Sub\" "
    "size=\"0,40,200,60\"/></template></templates></skin>";

} // namespace

QUIVRA_SEEDS(plugview)
{
    return {
        {"editor", plugViewSeed(0, "Editor", kPlugViewSeedText, false)},
        {"long-name", plugViewSeed(0, "", kPlugViewSeedText, true)},
        {"short-size", plugViewSeed(40, "Editor", kPlugViewSeedText, false)},
        {"not-a-description", plugViewSeed(0, "Editor", "\x89PNG\r\n\x1a\n not a skin", false)},
    };
}
