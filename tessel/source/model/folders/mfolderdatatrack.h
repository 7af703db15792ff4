#pragma once
// The summary of a closed folder: MFolderDataTrack is a track made for one
// folder from the folder's edit context; its child node holds one
// MFolderDataEvent per time range in which the tracks inside hold material.
// Overlapping or nearly coinciding material merges into one range, and each
// range remembers which events of which tracks it covers (its candidate
// list), so that editing the range edits those events.
//
// The summary is rebuilt when the folder's content changes; when only mutes
// changed, only the ranges' mute states are recounted. While something inside
// is being recorded, nothing is rebuilt: the summary listens to the
// transport's recording and rebuilds through a posted "Rebuild" once it ends.
// The summary is never stored and never copied. GUI thread only.

#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"

#include <vector>

class CmContainer;
class MContextCandidateList;
class MEditContext;
class MFolderDataTrack;
class MFolderRange;
class MFolderTrack;

class MFolderDataEvent : public MEvent
{
    CM_DECLARE_CLASS(MFolderDataEvent, MEvent)

    // Its summary track (not owned) and its candidate list (owned).
    static constexpr uint32 kParentId = fourCharId("Prnt");
    static constexpr uint32 kCandidatesId = fourCharId("SubL");

    MFolderDataEvent() = default;
    MFolderDataEvent(const MFolderDataEvent& other) = default;

    // Plain stores and reads, no clamping.
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    // Only the flag: a range is not a track of the track list.
    void setSelected(bool state) override { setFlag(kSelected, state); }
    // Not while the summary waits for a recording to end.
    bool isEditable() override;
    // The folder's name; "Folder" without summary track.
    const char16* getName() const override;
    // A range is named after its folder.
    void setName(const char16* /*name*/) override {}
    bool isFolderData() const override { return true; }

    MFolderDataTrack* getParentDataTrack() const;
    MContextCandidateList* getCandidateList() const;

    // The sum of the identity numbers of the covered events, wrapping.
    uint32 getSignature() const { return signature; }
    void setSignature(uint32 value) { signature = value; }

private:
    uint32 signature = 0;
    double start = 0.0;
    double length = 0.0;
};

class MFolderDataTrack : public MTrackEvent, public IRecord
{
    CM_DECLARE_CLASS(MFolderDataTrack, MTrackEvent)

    // The track kind flag: some track inside runs in musical time, so tempo
    // changes move the ranges.
    static constexpr uint32 kFolderHasMusicalContent = kTrackKindFlag;
    // An MRange to select after the next rebuild, set by pasting.
    static constexpr uint32 kSelectRangeId = fourCharId("Selc");
    // The message that rebuilds in full.
    static constexpr const char8* kRebuildMessage = "Rebuild";

    MFolderDataTrack();
    // The summary of the folder of the context; keeps the context.
    explicit MFolderDataTrack(MEditContext* folderContext);
    // Shares the folder context; the folder keeps naming the original.
    MFolderDataTrack(const MFolderDataTrack& other);
    ~MFolderDataTrack() override;

    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    // A summary is never copied.
    MEvent* duplicate(int32 /*level*/) override { return nullptr; }
    const char16* getName() const override;
    bool isLocked() const override;
    void setDomain(const TTimeDomain& /*domain*/) override {}
    MEditMethods* getEditMethods() const override;
    bool isFolderData() const override { return true; }
    bool isFolder() const override { return true; }
    MTrackEvent* getEnclosingFolder(bool outermost) override;
    int32 countSummaryEvents() const override;
    double getSummaryStart(int32 index) const override;
    double getSummaryLength(int32 index) const override;

    // Recording inside the folder: nothing on punch in; a punch out ends the
    // wait and posts "Rebuild".
    void punchIn(double time) override;
    void punchOut(double time) override;

    // Full: the ranges anew; else only the mute states of the ranges.
    void rebuild(bool full);
    MFolderTrack* getFolderTrack() const;
    MEditContext* getFolderContext() const { return folderContext; }

    // The range's candidate list, collected over its span when it has none;
    // null for an event of another summary.
    MContextCandidateList* getOrBuildCandidateList(MFolderDataEvent* event);
    // Every event in [from, to] of the context's node and the tracks below.
    static void collectEventsInRange(MEditContext* context, double from, double to,
                                     MContextCandidateList& list);
    // The tracks of the folder and the tracks directly inside each.
    void collectTracks(CmContainer& list);

private:
    using Ranges = std::vector<MFolderRange*>;
    void collectRanges(MEditContext* context, Ranges& ranges);
    static void mergeEvent(MEvent* event, MEditContext* context, double start, double end, Ranges& ranges);
    void recountMutes();
    void startListening();
    void stopListening();

    MEditContext* folderContext = nullptr;
    bool listening = false;
};
