#pragma once
// A project for the editor layout harness and its seeds: a root with two
// tracks, the first holding parts "A" and "B" with a part "N" inside "A",
// the second (locked) holding part "X"; an edit context for the root, each
// track and part "A", and a part "G" that was removed after it got its
// identifier. Identifiers 1 to 7 in the order A, B, N, X, the two tracks,
// G.

#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mpartevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

namespace Fuzzing
{

class EditorLayoutProject
{
public:
    static constexpr int32 kA = 1, kB = 2, kN = 3, kX = 4, kFirstTrack = 5, kLockedTrack = 6, kRemoved = 7;

    EditorLayoutProject() : root(new MRoot), tracks(new MTrackList(u"Tracks"))
    {
        root->setChildNode(tracks);
        tracks->setRoot(root);
        MTrackEvent* first = addTrack();
        MTrackEvent* locked = addTrack();
        locked->setLockFlag(MEvent::kLocked, true);
        MPartEvent* a = addPart(first->getChildNode());
        MPartEvent* b = addPart(first->getChildNode());
        MPartEvent* n = addPart(a->getChildNode());
        MPartEvent* x = addPart(locked->getChildNode());
        removed = addPart(first->getChildNode());
        for (MEvent* event : {static_cast<MEvent*>(a), static_cast<MEvent*>(b), static_cast<MEvent*>(n),
                              static_cast<MEvent*>(x), static_cast<MEvent*>(first),
                              static_cast<MEvent*>(locked), static_cast<MEvent*>(removed)})
            root->assignEventID(event);
        removed->retain();
        MAccessor* accessor = first->getChildNode()->createAccessor(MAccessor::kWrite);
        if (accessor)
        {
            accessor->remove(removed);
            accessor->release();
        }
        rootContext = new MEditContext(root);
        firstContext = new MEditContext(*rootContext, first);
        lockedContext = new MEditContext(*rootContext, locked);
        partContext = new MEditContext(*firstContext, a);
    }
    ~EditorLayoutProject()
    {
        partContext->releaseRef();
        lockedContext->releaseRef();
        firstContext->releaseRef();
        rootContext->releaseRef();
        removed->releaseRef();
        tracks->releaseRef();
        root->releaseRef();
    }
    EditorLayoutProject(const EditorLayoutProject&) = delete;
    EditorLayoutProject& operator=(const EditorLayoutProject&) = delete;

    MRoot* root;
    MTrackList* tracks;
    MPartEvent* removed = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* firstContext = nullptr;
    MEditContext* lockedContext = nullptr;
    MEditContext* partContext = nullptr;

private:
    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
        if (accessor)
        {
            accessor->insert(event);
            accessor->release();
        }
        else
            event->releaseRef();
    }
    MTrackEvent* addTrack()
    {
        auto* parts = new MListNode(u"Parts");
        auto* data = new MTrack;
        auto* track = new MTrackEvent(parts, data);
        parts->setRoot(root);
        parts->releaseRef();
        data->releaseRef();
        insert(tracks, track);
        return track;
    }
    MPartEvent* addPart(MDataNode* node)
    {
        auto* content = new MListNode(u"Content");
        content->setRoot(root);
        auto* part = new MPartEvent;
        part->setChildNode(content);
        content->releaseRef();
        insert(node, part);
        return part;
    }
};

} // namespace Fuzzing
