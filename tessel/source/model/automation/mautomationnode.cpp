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
