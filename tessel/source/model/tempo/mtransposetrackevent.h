#pragma once
// The transpose track: a global track of the project root holding transpose
// events, each a number of semitones in force from its position to the next
// event, and the bounding option (fold the combined transposition into
// -6..+7). The transpose player (mtransposeplayer.h) reads it; any edit of
// its events, reported by the event list's "UpdateDone", invalidates the
// prepared playback data of the transposed tracks.
//
// While active the track is the player's track. Activation, deactivation and
// destruction hand the player the track or take it back; the player lets go
// only of the track it holds, and does so before the track goes away.

#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackwalk.h"

class MCommandPreparer;

class MTransposeEvent : public MEvent
{
    CM_DECLARE_CLASS(MTransposeEvent, MEvent)

    // The flag every transpose event carries.
    static constexpr uint32 kTransposeEventFlag = 0x80;
    // The length of the last event.
    static constexpr double kLastLength = 16777215.0;

    MTransposeEvent() : MTransposeEvent(0) {}
    explicit MTransposeEvent(int16 transpose);
    MTransposeEvent(const MTransposeEvent& other);

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool isKindOf(const char8* kind) const override;

    void setStart(double value) override { position = value; }
    double getStart() const override { return position; }
    void setLength(double /*value*/) override {}
    // To the next event in the list; kLastLength for the last.
    double getLength() const override;

    int16 getTransposeValue() const { return transpose; }
    void setTransposeValue(int16 value) { transpose = value; }

private:
    double position = 0.0;
    int16 transpose = 0;
};

// The node of the events: in position order, filled through accessors only.
class MTransposeTrackNode : public MListNode
{
    CM_DECLARE_CLASS(MTransposeTrackNode, MListNode)

    explicit MTransposeTrackNode(const char16* name = nullptr) : MListNode(name) {}
    MTransposeTrackNode(const MTransposeTrackNode& other) = default;

    MAccessor* createAccessor(int32 mode) override;
    bool insertEvent(MEvent* /*event*/) override { return false; }
};

class MTransposeTrackAccessor : public MListAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MTransposeTrackAccessor, MListAccessor)

    MTransposeTrackAccessor(MTransposeTrackNode* node, int32 mode) : MListAccessor(node, mode) {}
    MTransposeTrackAccessor(const MTransposeTrackAccessor& other) = default;

    bool insert(MEvent* event) override { return MListAccessor::insert(event); }
};

class MTransposeTrackEvent : public MTrackEvent
{
    CM_DECLARE_CLASS(MTransposeTrackEvent, MTrackEvent)

    // The bounding flag in the track flag word, and the binary form's attribute.
    static constexpr uint32 kBoundingFlag = kTrackKindFlag;
    static constexpr uint32 kBoundingId = fourCharId("bnde");
    static constexpr const char8* kSettingsGroup = "Transpose Track";
    static constexpr const char8* kUseBoundingKey = "Use Bounding";

    // A track with an empty event list; bounding from the preference.
    MTransposeTrackEvent() : MTransposeTrackEvent(nullptr, nullptr) {}
    MTransposeTrackEvent(MRoot* root, const char16* name);
    MTransposeTrackEvent(const MTransposeTrackEvent& other);
    // Lets the player go of it, then writes the bounding flag back.
    ~MTransposeTrackEvent() override;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool notify(FMessage& message) override;
    bool isKindOf(const char8* kind) const override;
    MEditMethods* getEditMethods() const override;
    // A transpose track cannot be duplicated.
    MEvent* duplicate(int32 /*level*/) override { return nullptr; }
    bool isDuplicable() override { return false; }
    // Activation makes it the player's track, deactivation takes it back.
    bool refreshContent() override;
    bool invalidateContexts() override;

    bool isUsingBounding() const { return (getTrackFlags() & kBoundingFlag) != 0; }
    // Unless quiet, a change invalidates the transposed tracks.
    void setUseBounding(bool on, bool quiet);

    MTransposeTrackNode* getTransposeNode() const;

    // Sets the preference to 1 when it is missing (start-up does this).
    static void registerPreference();
};

// The value of one transpose event; consecutive changes of one event unite.
class MSetTransposeCommand : public MCommand
{
    CM_DECLARE_CLASS(MSetTransposeCommand, MCommand)

    MSetTransposeCommand() = default;
    MSetTransposeCommand(MTransposeEvent* event, MDataNode* node, int16 value)
        : event(event), node(node), value(value)
    {
    }
    MSetTransposeCommand(const MSetTransposeCommand& other) = default;

    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

private:
    MTransposeEvent* event = nullptr;
    MDataNode* node = nullptr;
    int16 value = 0;
};

// Visits the events of a root's contexts and prepares a root-key change for
// every part or clip without a key that is not transpose-locked.
class MAssignRootKeyAction : public MTraversalTask
{
public:
    MAssignRootKeyAction(MCommandPreparer& preparer, int16 rootKey) : preparer(preparer), rootKey(rootKey) {}
    int32 visit(MEvent* event, MContext* context) override;

private:
    MCommandPreparer& preparer;
    int16 rootKey;
};

// One undo step, "Set root key for unassigned events"; false when nothing
// was prepared.
bool assignRootKeyToUnassignedEvents(MRoot* root, int16 rootKey);
