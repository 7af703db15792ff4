/*
 * Builds a small project in memory and holds it until the object is destroyed. The constructor
 * works from the top down, putting each event into a node that already exists, and then derives
 * three nested edit contexts. Callers reach the objects through the public raw pointers, which are
 * good only while the project lives.
 */
#pragma once
// A project for the MIDI editor lanes harness and its seeds: a root with one
// track holding a MIDI part with a note and controller 7, and an edit
// context of the part; the state's root element is "Window".

#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

namespace Fuzzing
{

class MidiEditorLanesProject
{
public:
    static constexpr const char8* kArchiveName = "WindowState";
    static constexpr const char8* kRootName = "Window";

    MidiEditorLanesProject() : root(new MRoot), tracks(new MTrackList(u"Tracks"))
    {
        root->setChildNode(tracks);
        tracks->setRoot(root);
        auto* parts = new MListNode(u"Parts");
        auto* data = new MTrack;
        track = new MTrackEvent(parts, data);
        parts->setRoot(root);
        // The constructor gives up its own references once the track has been built from both
        // objects; the destructor has no release for them.
        parts->releaseRef();
        data->releaseRef();
        insert(tracks, track);
        part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setStart(0.0);
        part->setLength(10.0);
        insert(track->getChildNode(), part);
        part->getChildNode()->setRoot(root);
        auto* note = new MMidiNote(60, 100);
        // Starts 1.0 and 2.0 both fall inside the part, which runs from 0.0 to 10.0.
        note->setStart(1.0);
        insert(part->getChildNode(), note);
        auto* controller = new MMidiController(7, 90);
        controller->setStart(2.0);
        insert(part->getChildNode(), controller);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
    }
    ~MidiEditorLanesProject()
    {
        // Contexts go first, innermost to outermost, since each was made from the one before and
        // refers to project objects.
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        tracks->releaseRef();
        root->releaseRef();
    }
    // A copy would release the same raw pointers a second time.
    MidiEditorLanesProject(const MidiEditorLanesProject&) = delete;
    MidiEditorLanesProject& operator=(const MidiEditorLanesProject&) = delete;

    MRoot* root;
    MTrackList* tracks;
    MTrackEvent* track = nullptr;
    MMidiPartEvent* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;

private:
    // Takes over the caller's reference: without a node or write accessor the event is released
    // here, so callers never release it after the call.
    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
        if (!accessor)
        {
            event->releaseRef();
            return;
        }
        accessor->insert(event);
        accessor->release();
    }
};

} // namespace Fuzzing
