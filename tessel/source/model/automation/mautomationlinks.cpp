// The device-model answers the automation node and its lanes ask for
// (mautomationlinks.h); the track, curve and recorder answers are in
// mautomationtracklinks.cpp.

#include "model/automation/mautomationlinks.h"

#include "model/devices/nodes/pdevicenode.h"

namespace AutomationLinks
{

int32 defaultAutomationTag(PDeviceNode* node)
{
    // With no node this gives -1, which callers read as no default tag, since they test for a tag
    // of 0 or more.
    return node ? node->getDefaultAutomationTag() : -1;
}

bool translateTag(PDeviceNode* node, int32 tag, int32& translated)
{
    // When there is no node, translated keeps whatever the caller put there, so the caller fills
    // it with the current tag before asking.
    return node && node->translateTag(tag, translated);
}

int32 lookupOldTag(PDeviceNode* device, int32 oldTag, int32& newTag, PDeviceNode*& subNode)
{
    // Both results are reset before the device is tested, so a caller without a device reads -1
    // and a null sub-node, not stale values.
    newTag = -1;
    subNode = nullptr;
    return device ? device->lookupOldTag(oldTag, newTag, subNode) : -1;
}

int32 countAutomatable(PDeviceNode* device)
{
    return device ? device->countParameters() : 0;
}

bool getAutomatable(PDeviceNode* device, int32 index, PDeviceNode*& node, int32& tag)
{
    // On a refused index, node and tag stay untouched.
    if (!device || index < 0 || index >= device->countParameters()) return false;
    node = device;
    tag = device->getParameterTag(index);
    return true;
}

void automationChanged(PDeviceNode* node, int32 tag)
{
    if (node) node->automationChanged(tag);
}

FString getParameterCategory(PDeviceNode* node, int32 tag)
{
    return node ? node->getParameterCategory(tag) : FString("");
}

void getLinkedTags(PDeviceNode* /*node*/, int32 /*tag*/, std::vector<int32>& tags)
{
    tags.clear();
}

} // namespace AutomationLinks
