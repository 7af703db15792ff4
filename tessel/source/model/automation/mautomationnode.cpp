#include "model/automation/mautomationnode.h"

#include "model/editing/meditmethods.h"

CM_IMPLEMENT_CLASS(MAutomationNode, MTrackList, 1);
CM_IMPLEMENT_CLASS(MAutomationTrackEvent, MTrackEvent, 1);

MAutomationNode::MAutomationNode(const MAutomationNode& other)
    : MTrackList(other), stateWord(other.stateWord), lanesOpen(other.lanesOpen)
{
}

bool MAutomationNode::setLanesOpen(bool state)
{
    if (lanesOpen == state) return false;
    lanesOpen = state;
    changed(1);
    return true;
}

int32 MAutomationNode::countShownLanes(int32 /*option*/) const
{
    int32 shown = 0;
    for (int32 i = 0, n = count(); i < n; ++i)
    {
        MEvent* event = eventAt(i);
        if (event && event->isA("MAutomationTrackEvent") &&
            static_cast<MAutomationTrackEvent*>(event)->isLaneShown())
            ++shown;
    }
    return shown;
}

MAutomationTrackEvent* MAutomationNode::findOrCreateTrack(int32 /*parameterTag*/, const char8* parameterName)
{
    if (!parameterName || !*parameterName) return nullptr;
    for (int32 i = 0, n = count(); i < n; ++i)
    {
        MEvent* event = eventAt(i);
        if (!event || !event->isA("MAutomationTrackEvent")) continue;
        auto* track = static_cast<MAutomationTrackEvent*>(event);
        FString name;
        if (track->getParameterName(name) && name == parameterName) return track;
    }
    return nullptr;
}

bool MAutomationNode::adoptTrack(MTrackEvent* found)
{
    if (!found || !found->isAutomationTrack()) return false;
    auto* adopted = new MAutomationTrackEvent(found->getChildNode(), nullptr);
    if (found->isA("MAutomationTrackEvent"))
    {
        auto* source = static_cast<MAutomationTrackEvent*>(found);
        Veltraxon::String name;
        const bool named = source->getParameterName(name);
        adopted->setParameter(source->getParameterTag(), named ? name.text8() : nullptr);
        adopted->setTrackFlags(source->getTrackFlags(), true);
    }
    if (!insertEvent(adopted))
    {
        adopted->releaseRef();
        return false;
    }
    return true;
}

void MAutomationTrackEvent::setParameter(int32 tag, const char8* name)
{
    parameterTag = tag;
    parameterName = FString(name ? name : "");
}

bool MAutomationTrackEvent::getParameterName(Veltraxon::String& name) const
{
    if (parameterName.isEmpty()) return false;
    name = parameterName;
    return true;
}

MAutomationTrackEvent::MAutomationTrackEvent()
{
    setTrackFlags(kTrackNoLockEdit, true);
}

MAutomationTrackEvent::MAutomationTrackEvent(MDataNode* node, MTrack* track) : MTrackEvent(node, track)
{
    setTrackFlags(kTrackNoLockEdit, true);
}

MEditMethods* MAutomationTrackEvent::getEditMethods() const
{
    return &MAutomationTrackEditMethods::getInstance();
}
