#pragma once
// The track commands: MInsertTrackCommand puts a track into a track list at
// an index, MRemoveTrackCommand takes one out (and remembers where it was),
// MMoveTrackCommand moves one to an index of the same or another track list.
// Each keeps the project's track numbering right; a track that enters the
// active project is connected to its device and channel, one that leaves it
// is disconnected first.
//
// Ownership follows the event commands: the insert command holds its track
// while it is outside the document, the remove command while it is removed;
// the move command holds nothing.

#include "model/commands/minsertcommand.h"


class MInsertTrackCommand : public MCommand
{
    CM_DECLARE_CLASS(MInsertTrackCommand, MCommand)

    enum InsertTrackFlags : uint16
    {
        kUniqueName = 0x8,
    };

    MInsertTrackCommand() : MInsertTrackCommand(nullptr, nullptr, 0) {}
    // Takes over the caller's reference of the track. The track goes in
    // front of the track at the index, or at the end when there is none.
    MInsertTrackCommand(MEvent* track, MDataNode* trackList, int32 index);
    MInsertTrackCommand(const MInsertTrackCommand& other) = default;
    ~MInsertTrackCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    MEvent* getTrack() const { return track.get(); }
    MDataNode* getTrackList() const { return trackList; }
    int32 getIndex() const { return index; }

private:
    MHeldEvent track;
    MDataNode* trackList;
    int32 index;
};

class MRemoveTrackCommand : public MCommand
{
    CM_DECLARE_CLASS(MRemoveTrackCommand, MCommand)

    MRemoveTrackCommand() : MRemoveTrackCommand(nullptr, nullptr) {}
    MRemoveTrackCommand(MEvent* track, MDataNode* trackList);
    MRemoveTrackCommand(const MRemoveTrackCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override;

    MEvent* getTrack() const { return track.get(); }
    MDataNode* getTrackList() const { return trackList; }
    // Where the track was when it was last removed; -1 before.
    int32 getIndex() const { return index; }

private:
    MHeldEvent track;
    MDataNode* trackList;
    int32 index = -1;
};

class MMoveTrackCommand : public MCommand
{
    CM_DECLARE_CLASS(MMoveTrackCommand, MCommand)

    MMoveTrackCommand() : MMoveTrackCommand(nullptr, nullptr, 0) {}
    MMoveTrackCommand(MEvent* track, MDataNode* trackList, int32 index);
    MMoveTrackCommand(const MMoveTrackCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    // Swaps the stored place with the track's current one, so it also undoes.
    void doIt() override;
    void undoIt() override { doIt(); }

    MEvent* getTrack() const { return track; }
    MDataNode* getTrackList() const { return trackList; }
    int32 getIndex() const { return index; }

private:
    MEvent* track;
    MDataNode* trackList;
    int32 index;
};
