#pragma once
// A small project for the folder tests: a root whose track list holds plain
// tracks and folders, tracks that hold timed parts, and the edit context of a
// folder as a view of it would make one.

#include "model/contexts/mcontext.h"
#include "model/folders/mfolderdatatrack.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtracklist.h"
#include "support/modeltesting.h"

namespace FolderTesting
{

struct Project
{
    Project() : root(new ModelTesting::TestRoot), tracks(new MTrackList(u"Tracks"))
    {
        root->setChildNode(tracks);
        tracks->setRoot(root);
    }
    ~Project()
    {
        tracks->releaseRef();
        root->releaseRef();
    }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    MFolderTrack* addFolder(MDataNode* into, const char16* name = u"Folder")
    {
        auto* folder = new MFolderTrack(root, name);
        ModelTesting::Tree::insert(into ? into : tracks, folder);
        return folder;
    }
    MTrackEvent* addTrack(MDataNode* into)
    {
        auto* parts = new MListNode(u"Parts");
        auto* data = new MTrack;
        auto* track = new MTrackEvent(parts, data);
        parts->releaseRef();
        data->releaseRef();
        ModelTesting::Tree::insert(into ? into : tracks, track);
        return track;
    }
    static ModelTesting::TimedEvent* addPart(MTrackEvent* track, double start, double end)
    {
        auto* part = new ModelTesting::TimedEvent(start, end - start);
        ModelTesting::Tree::insert(track->getChildNode(), part);
        return part;
    }
    // With one reference for the caller.
    MEditContext* folderContext(MFolderTrack* folder)
    {
        auto* top = new MEditContext(root);
        auto* context = new MEditContext(*top, folder);
        top->releaseRef();
        return context;
    }

    ModelTesting::TestRoot* root;
    MTrackList* tracks;
};

} // namespace FolderTesting
