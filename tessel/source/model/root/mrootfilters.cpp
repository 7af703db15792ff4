/*
 * Serves walks over the event tree. The identifier check indexes a table's events when it is
 * built, notes those that a walk hands to accepts, and prune then drops the rest, so it must run
 * after the walk. The other two clear edit-solo marks and read a track's sort key.
 */
#include "model/root/mrootfilters.h"

#include "model/devices/channels/pmixerchannel.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"

MVerifyUIDFilter::MVerifyUIDFilter(const CmAssociationArray<int32, MEvent*>& table)
{
    for (int32 i = 0; i < table.count(); ++i)
        inTable.insert(table.at(i)->value);
}

bool MVerifyUIDFilter::accepts(MEvent* event)
{
    if (inTable.count(event)) found.insert(event);
    return false;
}

void MVerifyUIDFilter::prune(CmAssociationArray<int32, MEvent*>& table) const
{
    // Backwards, so that a removal does not shift pairs still to be checked.
    for (int32 i = table.count() - 1; i >= 0; --i)
        if (!found.count(table.at(i)->value)) table.removeAt(i);
}

int32 MResetEditSolo::visit(MEvent* track, MContext* /*context*/)
{
    MDataNode* node = track ? track->getChildNode() : nullptr;
    if (!node) return kSkip;
    node->clearNodeFlags(MDataNode::kNodeEditSolo);
    return kContinue;
}

MTrackSorter::MTrackSorter(MTrackEvent* track) : track(track)
{
    MTrack* data = track ? track->getTrack() : nullptr;
    // Without track data the key stays 0.
    if (!data) return;
    CmObject* channel = data->getChannel();
    if (channel && channel->isA("PMixerChannel"))
        key = static_cast<PMixerChannel*>(channel)->getOrder();
    else
        key = data->getOrderNumber();
}
