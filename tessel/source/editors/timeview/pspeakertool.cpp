/*
 * Marks both listening tools as able to size edges, and tells from class name and mode whether a
 * tool scrubs.
 */
#include "editors/timeview/pspeakertool.h"

#include <string_view>

namespace
{

// The event images size edges for tools with this flag.
constexpr uint32 kSpeakerToolSizes = 0x1;

} // namespace

PScrubTool::PScrubTool(GViewer* viewer) : GTool(viewer)
{
    flags |= kSpeakerToolSizes;
}

PSpeakerTool::PSpeakerTool(GViewer* viewer, int32 mode) : GTool(viewer), mode(mode)
{
    flags |= kSpeakerToolSizes;
}

bool isScrubTool(const GTool* tool)
{
    if (!tool) return false;
    const std::string_view name = tool->className();
    if (name == "PScrubTool") return true;
    // The name is tested first, so the cast is reached only for a speaker tool.
    return name == "PSpeakerTool" && static_cast<const PSpeakerTool*>(tool)->getMode() == 1;
}
