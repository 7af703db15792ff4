#pragma once
// MGroupEvent, the part whose child node is a track list. The project root is
// one; it keeps the project's virtual groups (named sets of events that lie in
// different places) and gives all of its tracks one length at a time.
//
// Virtual groups are kept in the binary form but never restored from it: the
// groups a file holds are read past and dropped, and their members lose the
// group mark again.

#include "base/containers/cmdlinkedlist.h"
#include "model/events/mpartevent.h"

class CmContainer;
class MVirtualGroupEvent;

class MGroupEvent : public MPartEvent
{
    CM_DECLARE_CLASS(MGroupEvent, MPartEvent)

    // No child node, no virtual groups.
    MGroupEvent();
    // A new track list with the name as child node.
    explicit MGroupEvent(const char16* name);
    // Shares the track list; the copy refers to the same virtual groups'
    // member lists through copies of the group events.
    MGroupEvent(const MGroupEvent& other);
    ~MGroupEvent() override;

    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // The tracks (inside folders too) get the length as well, and the editing
    // contexts that show this group or a track are refreshed.
    void setLength(double value) override;

    // ----- Own virtual operations -----
    // Adds the group's tracks to the list, from the first event of the track
    // list up to the first that is no track; with `descend` the tracks inside
    // tracks too, with `automation` each track's automation tracks.
    virtual void collectTracks(CmContainer& list, bool descend, bool automation);
    // Whether destroyed events are being purged; the root answers.
    virtual bool isPurging() const { return false; }
    // Whether nodes are being removed; the root answers.
    virtual bool isRemovingNodes() const { return false; }

    // ----- Virtual groups -----
    // A new group with the name, appended to the list (which owns it); it gets
    // this event as root when this event is a project root. No reference for
    // the caller.
    MVirtualGroupEvent* createVirtualGroup(const char16* name);
    // Takes the caller's reference. False when the group is in the list
    // already; else its members get the group mark.
    bool addVirtualGroup(MVirtualGroupEvent* group);
    // Unlinks the group and clears the members' mark; the reference goes to the
    // caller. False when the group is not in the list.
    bool removeVirtualGroup(MVirtualGroupEvent* group);
    // The first group, in list order, whose members include the event.
    MVirtualGroupEvent* findVirtualGroupOf(MEvent* event) const;
    bool hasVirtualGroup(const MVirtualGroupEvent* group) const;
    const CmIDLinkedList& getVirtualGroups() const { return virtualGroups; }

private:
    // Older files: automation tracks found directly in the track list become
    // device tracks that hold them in their automation node.
    void convertAutomationTracks(FArchive& archive);
    void adoptGroup(MVirtualGroupEvent* group);
    static void collectFrom(MDataNode* node, CmContainer& list, bool descend, bool automation);

    CmIDLinkedList virtualGroups;
};
