#pragma once
// A project for the track list harnesses and their seeds: a root with a plain
// track, a folder holding a track, and a track with a shown automation lane;
// each track has its identifier (1 to 5 in that order), so that stored
// "UID"s find them, and a collection with two lists (0 and -1) follows it.

#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

namespace Fuzzing
{

class TrackListProject
{
public:
    TrackListProject() : root(new MRoot), tracks(new MTrackList(u"Tracks")), lists(new PTrackListCollection)
    {
        root->setChildNode(tracks);
        tracks->setRoot(root);
        MTrackEvent* plain = addTrack(tracks);
        auto* folder = new MFolderTrack(root, u"Folder");
        insert(tracks, folder);
        folder->setExpanded(true, true);
        MTrackEvent* inner = addTrack(folder->getTrackList());
        MTrackEvent* automated = addTrack(tracks);
        auto* lanes = new MAutomationNode(u"Lanes");
        auto* lane = new MAutomationTrackEvent;
        lane->setLaneShown(true);
        insert(lanes, lane);
        automated->setAutomationNode(lanes);
        lanes->releaseRef();
        lanes->setExpanded(true);
        for (MEvent* event :
             {static_cast<MEvent*>(plain), static_cast<MEvent*>(folder), static_cast<MEvent*>(inner),
              static_cast<MEvent*>(automated), static_cast<MEvent*>(lane)})
            root->assignEventID(event);
        root->setTrackListCollection(lists);
        lists->addTrackList(new PTrackList(root, 0));
        lists->addTrackList(new PTrackList(root, -1));
    }
    ~TrackListProject()
    {
        root->setTrackListCollection(nullptr);
        lists->releaseRef();
        tracks->releaseRef();
        root->releaseRef();
    }
    TrackListProject(const TrackListProject&) = delete;
    TrackListProject& operator=(const TrackListProject&) = delete;

    MRoot* root;
    MTrackList* tracks;
    PTrackListCollection* lists;

private:
    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        if (accessor)
        {
            accessor->insert(event);
            accessor->release();
        }
        else
            event->releaseRef();
    }
    static MTrackEvent* addTrack(MDataNode* node)
    {
        auto* parts = new MListNode(u"Parts");
        auto* data = new MTrack;
        auto* track = new MTrackEvent(parts, data);
        parts->releaseRef();
        data->releaseRef();
        insert(node, track);
        return track;
    }
};

} // namespace Fuzzing
