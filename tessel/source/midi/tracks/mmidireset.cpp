/*
 * Collects the track events under the project's child node, then resets those whose track is a
 * MIDI track.
 */
#include "midi/tracks/mmidireset.h"

#include "base/containers/cmlinkedlist.h"
#include "midi/tracks/mmiditrack.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackwalk.h"

int32 resetMidi(MRoot* root, bool asking)
{
    MDataNode* tracks = root ? root->getChildNode() : nullptr;
    if (!tracks) return -1;
    // Asking ends before the walk, so a project without MIDI tracks also answers 1.
    if (asking) return 1;
    CmLinkedList found;
    // The list only borrows the track events it collects.
    found.ownership = 0;
    MTrackEventCollector collector(found);
    MTrackWalker::walk(collector, tracks);
    for (int32 i = 0; i < found.count(); ++i)
        if (auto* track = dynamic_cast<MTrackEvent*>(static_cast<CmObject*>(found.at(i))))
            if (auto* midi = dynamic_cast<MMidiTrack*>(track->getTrack())) midi->resetMidi();
    return 1;
}
