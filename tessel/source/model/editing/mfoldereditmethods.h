#pragma once
// The edit methods of folders: one instance serves every folder track, a
// second one every folder summary track.
//
// Editing a summary range edits the events it covers, each through its own
// track's edit methods in its own context; events of locked tracks are left
// alone. Range and time edits on a folder run over every track inside, nested
// folders included. Copies of a folder range carry the folder's track
// structure as an MTransferFolder, and pasting one makes the tracks the
// target folder lacks. GUI thread only.

#include "model/editing/meditmethods.h"

#include <vector>

class MEditContext;
class MFolderMapChache;
class MFolderDataTrack;
class MFolderTrack;
class MTrackAction;

class MFolderEditMethods : public MEditMethods
{
public:
    // Bits of the mode of `setEventTime` on a summary range, beside kEditEnd.
    static constexpr int32 kRangeTakeLocked = 0x2;
    static constexpr int32 kRangeNoLimits = 0x4;
    static constexpr int32 kRangeKeepOverlaps = 0x10;

    static MFolderEditMethods& getFolderInstance();
    static MFolderEditMethods& getSummaryInstance();

    // Folder data events only.
    bool canAccept(CmObject* object, MContext* context) override;
    bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination,
                          int32 mode) override;
    bool removeEvent(MCommandPreparer* preparer, MContext* context, MEvent* event) override;
    // Mutes the covered events; the summary then only recounts its mutes.
    bool mute(MCommandPreparer* preparer, MContext* context, MEvent* event, bool muted) override;
    // Drags one edge of a summary range (the mode bits above): the covered
    // event that gives the range that edge moves by the same distance.
    bool setEventTime(int32 mode, MEvent* event, MContext* context, MCommandPreparer* preparer,
                      double time) override;
    // Range edits over the tracks of the folder. On an open folder they go
    // ahead only when the preparer's edit scope reaches inside (or, for
    // deleteRange, with force); insertTime never does.
    bool insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range,
                    bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    bool deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length,
                    bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    bool deleteRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                     bool testOnly, MAccessor* accessor, bool force) override;
    bool cropRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                   bool testOnly, MAccessor* accessor) override;
    bool trimEdge(MCommandPreparer* preparer, bool atStart, MEvent* event, MContext* context, double time,
                  bool testOnly) override;
    bool splitRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                    bool testOnly, bool selectedOnly, MAccessor* accessor) override;
    // Glues the covered events of the ranges track by track.
    bool glue(MCommandPreparer* preparer, CmContainer& events, MContext* context) override;
    // An MTransferFolder with one transfer per track of the folder; null for
    // a folder without tracks.
    MTransferTrack* createTransfer(MContext* context, double start, double length, int32 flags,
                                   int32 depthMode, MTransferGroupMap* groupMap) override;
    // Pastes an MTransferFolder track by track, making the missing tracks at
    // the end of the folder.
    bool insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                        const MTimeRangePair& range, int32 flags, int32 depthMode,
                        MTransferGroupMap* groupMap) override;
    bool hasEditableContent(MEvent* event) override;
    // Whether the summary range that covers the event is selected.
    bool isSelectedViaFolder(MEvent* owner, MEvent* event, MContext* context) override;

    // The folder ranges among the events copied one after the other through
    // the owner's edit methods, each later copy chained to the one before
    // with its distance; the first copy for the caller, null when none.
    static MTransferTrack* copyRanges(MEditMethods* owner, MContext* context, CmContainer& events, int32 flags,
                                      MTransferGroupMap* groupMap);

    // The tracks made by `mapTrackInto`, so that later calls of one edit
    // find them before their insertion has run.
    struct TrackMap
    {
        TrackMap() = default;
        TrackMap(const TrackMap&) = delete;
        TrackMap& operator=(const TrackMap&) = delete;
        ~TrackMap();
        std::vector<MFolderMapChache*> entries;
        bool changed = false;
    };
    // The track inside the target folder at the place the source track has
    // inside the summary's folder, made (through the preparer) where it is
    // missing: folders for the levels in between, a content-less copy of the
    // source track at the end. An edit context of it for the caller; null for
    // a source track outside that folder.
    static MEditContext* mapTrackInto(MFolderDataTrack* summaryTrack, MFolderTrack* targetFolder,
                                      MEvent* sourceTrack, MCommandPreparer* preparer, TrackMap& cache);

    // The folder a context of a folder or of its summary edits; null otherwise.
    static MFolderTrack* folderOf(MContext* context);
    // The context whose content is the folder's track list; not held.
    static MContext* folderContextOf(MContext* context);

private:
    bool runRangeAction(MCommandPreparer* preparer, MContext* context, MTrackAction& action, bool force,
                        bool refuseOpen);
};
