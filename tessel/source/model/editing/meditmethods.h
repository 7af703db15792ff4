#pragma once
// MEditMethods: how a container (a track, a part, the root) lets its events be
// edited. A context asks its owner event for its edit methods; they say which
// objects the container accepts and in which time domain its events live, and
// prepare the commands of an edit instead of changing the tree themselves.
//
// This is the strategy base with the default answers; each container kind
// keeps one instance of its own class that overrides what it does differently.
// Instances live for the whole run and are never deleted by their users.
//
// Times called global are seconds on the project timeline; local times are in
// the context's domain. A boolean answer tells whether something was prepared
// unless said otherwise. GUI thread only.

#include "base/object/ftypes.h"

class CmContainer;
class CmObject;
class GAction;
class MAccessor;
class MAutomationNode;
class MCommand;
class MCommandPreparer;
class MContext;
class MDataNode;
class MEvent;
class MMacroCommand;
class MRoot;
class MTimeRangePair;
class MTrackEvent;
class MTransferGroupMap;
class MTransferTrack;
class TTimeDomain;
namespace Veltraxon
{
class String;
}
struct MBarsRecord;

class MEditMethods
{
public:
    // The edit methods' program-wide option flag, which the application's
    // first start-up step sets; clear until then.
    static inline bool optionFlag = false;
    static void setOptionFlag(bool state) { optionFlag = state; }
    static bool hasOptionFlag() { return optionFlag; }

    // Bits of the mode of `setEventTime`.
    enum EventTimeMode : int32
    {
        kEditEnd = 0x1,
        kEditSize = 0x2,
        kEditStretch = 0x4,
        kEditAdjust = 0x8,
    };

    MEditMethods() = default;
    MEditMethods(const MEditMethods&) = delete;
    MEditMethods& operator=(const MEditMethods&) = delete;
    virtual ~MEditMethods() = default;

    // ----- Operations, in dispatch order -----
    // Whether the container takes the object; the default takes nothing.
    virtual bool canAccept(CmObject* object, MContext* context);
    virtual bool canInsert(MContext* context, MEvent* event);
    // The domain of the event's own times: its child node's, else the context's.
    virtual const TTimeDomain& getEventDomain(MContext* context, MEvent* event);
    // The event moved to the global time, for the caller to insert; null for an
    // object that is no event.
    virtual MEvent* placeObject(MContext* context, CmObject* object, double time);
    // Appends a copy of every event of the source to the destination, which
    // then holds one reference of each for the caller. Mode 1 copies share
    // the events' child nodes, mode 2 shares only nodes used more than once
    // in the project, other modes copy everything. When one event cannot be
    // copied the destination is emptied (its copies released) and the
    // answer is false.
    virtual bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination,
                                  int32 mode);
    // A new event for the container; the default makes none.
    virtual MEvent* createEvent(MContext* context, bool flag);
    // A command of the container's own menu; 0 when not handled.
    virtual int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly);
    virtual bool removeEvent(MCommandPreparer* preparer, MContext* context, MEvent* event);
    virtual bool mute(MCommandPreparer* preparer, MContext* context, MEvent* event, bool muted);
    virtual bool dropOnEvent(MContext* context, MEvent* event, CmObject* dropped);
    virtual bool sizeStretched(MEvent* event, MContext* context, MMacroCommand* macro, double time,
                               bool atStart);
    // Moves or sizes the start or end (the mode bits above) to a global time;
    // false when the edge is already there.
    virtual bool setEventTime(int32 mode, MEvent* event, MContext* context, MCommandPreparer* preparer,
                              double time);

    // Range edits over [start, start + length) in global seconds. An accessor
    // handed in is released by the operation; without one a read accessor on
    // the context's node is used. In test-only mode nothing is prepared and
    // the answer tells whether the edit would change something. A bars
    // operation hands its record along (model/editing/mbarsrecord.h); tracks
    // that count no bars ignore it.
    virtual bool insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range,
                            bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 extra,
                            const MBarsRecord* bars = nullptr);
    virtual bool deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length,
                            bool testOnly, bool keepLocalDistance, MAccessor* accessor, int32 extra,
                            const MBarsRecord* bars = nullptr);
    virtual bool deleteRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                             bool testOnly, MAccessor* accessor, bool force);
    virtual bool insertEventsInRange(MCommandPreparer* preparer, MContext* context, double start,
                                     double length, CmContainer& events, int32 word1, int32 word2);
    virtual bool cropRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                           bool testOnly, MAccessor* accessor);
    // Moves one edge of the event to a global time that lies inside it.
    virtual bool trimEdge(MCommandPreparer* preparer, bool atStart, MEvent* event, MContext* context,
                          double time, bool testOnly);
    virtual bool splitRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                            bool testOnly, bool selectedOnly, MAccessor* accessor);
    // Joins the events (in time order) into one; those from the first that
    // cannot be joined stay.
    virtual bool glue(MCommandPreparer* preparer, CmContainer& events, MContext* context);
    virtual MCommand* createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                             bool& outOfRange);
    virtual bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey);
    virtual void applyClipToTrack(MTrackEvent* track, CmObject* clip);
    virtual bool canSplit(MEvent* event);

    // Range transfer. Bits of the flags of `createTransfer`:
    static constexpr int32 kTransferAllEvents = 0x1;
    static constexpr int32 kTransferWholeEventsOnly = 0x2;
    static constexpr int32 kTransferCutBySplitting = 0x4;
    static constexpr int32 kTransferNoTrackCopy = 0x8;
    // Bits of the flags of `insertTransfer`:
    static constexpr int32 kPasteInsertTime = 0x1;
    static constexpr int32 kPasteKeepPriorities = 0x4;
    static constexpr int32 kPasteSelect = 0x10;
    static constexpr int32 kPasteKeepOverlaps = 0x80;
    static constexpr int32 kPasteNoAutomation = 0x100;
    static constexpr int32 kPasteAutomationOnly = 0x800;
    // Only the selected destination tracks take a track of the matrix.
    static constexpr int32 kPasteSelectedOnly = 0x1000;
    // What the container holds in [start, start + length] as a new transfer
    // for the caller; null when nothing was copied.
    virtual MTransferTrack* createTransfer(MContext* context, double start, double length, int32 flags,
                                           int32 depthMode, MTransferGroupMap* groupMap);
    // Prepares the paste of a transfer track (or of a single event) at the
    // span; the transfer itself is not changed.
    virtual bool insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                                const MTimeRangePair& range, int32 flags, int32 depthMode,
                                MTransferGroupMap* groupMap);

    virtual bool reservedQuery();
    // Gives the event a copy of its child node of its own.
    virtual bool replaceChildNode(MCommandPreparer* preparer, MContext* context, MEvent* event);
    virtual bool hasEditableContent(MEvent* event);
    // Whether edits of the container remove what they overlap.
    virtual bool deleteOverlaps();
    // The event's length in the context's domain: the room it takes when the
    // events of `eventSet` (when given) are placed together.
    virtual double getLengthInContext(MContext* context, MEvent* event, const CmContainer* eventSet = nullptr);
    virtual bool isSelectedViaFolder(MEvent* owner, MEvent* event, MContext* context);

    // ----- Shared instance and preferences -----
    // The instance of every event that does not name another.
    static MEditMethods& getDefault();

    // The editor preferences bind these to their bytes; unbound they read
    // false and writes go nowhere.
    static void bindDeleteOverlaps(uint8* value);
    static void bindPartNameToTrack(uint8* value);
    static bool isPartNameToTrack();
    static void setPartNameToTrack(bool value);
    // Bound at start-up to a byte that is set, until the preference takes
    // over; gives the byte bound before, for a caller to put back.
    static uint8* bindAutomationFollowsEvents(uint8* value);
    static bool isAutomationFollowingEvents();
    static void setAutomationFollowsEvents(bool value);

    // A part whose content is used more than once and counts in another kind
    // of domain than the content of the context's track.
    static bool isSharedInOtherDomain(CmObject* object, MContext* context);

protected:
    // The "Delete Overlaps" preference as it stands.
    static bool isDeleteOverlapsPreferred();
    // True when an owner track of the context says the event is selected
    // through it.
    static bool isSelectedThroughOwner(MEvent* event, MContext* context);
};

// The kinds. Each keeps one instance for the whole run.

// What the MIDI layer does for the MIDI kinds: the model cannot see MIDI
// events and parts, so the MIDI library installs the functions of the MIDI
// menu at start-up ("MMidiEditMethods") and both kinds hand these calls on.
class MMidiEditOperations
{
public:
    virtual ~MMidiEditOperations() = default;
    // The dispatch of the "MIDI" menu (and a few "File" and "Edit" entries).
    virtual int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) = 0;
    // Sizes a MIDI part and scales its events in time.
    virtual bool sizeStretched(MEvent* event, MContext* context, MMacroCommand* macro, double time,
                               bool atStart) = 0;
    // A new MIDI part for a track's context; null for any other context.
    virtual MEvent* createEvent(MContext* context, bool flag) = 0;
    // The transposition command of a MIDI part; null for any other event.
    virtual MCommand* createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                             bool& outOfRange) = 0;
    virtual bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey) = 0;
    // A new part for a range of MIDI events dropped on a track; null when the
    // MIDI layer leaves the object to the base.
    virtual MEvent* placeObject(MContext* context, CmObject* object, double time) = 0;
};

// Common to the containers of MIDI data; has no instance of its own.
class MMidiEditMethods : public MEditMethods
{
public:
    // Handed on to the installed operations; without them the base answers.
    int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) override;
    bool sizeStretched(MEvent* event, MContext* context, MMacroCommand* macro, double time,
                       bool atStart) override;
    MEvent* createEvent(MContext* context, bool flag) override;
    MCommand* createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones, bool& outOfRange) override;
    bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey) override;

    // The operations live for the whole run; the previous ones are answered.
    static MMidiEditOperations* setOperations(MMidiEditOperations* operations);
    static MMidiEditOperations* getOperations();
};

// The notes and other MIDI events inside a part.
class MMidiPartEditMethods : public MMidiEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* context) override;
    bool deleteOverlaps() override { return false; }
    static MMidiPartEditMethods& getInstance();
};

// The parts on a MIDI or instrument track.
class MMidiTrackEditMethods : public MMidiEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* context) override;
    // A range of MIDI events becomes a part (through the operations);
    // nothing is dropped through a part's context.
    MEvent* placeObject(MContext* context, CmObject* object, double time) override;
    static MMidiTrackEditMethods& getInstance();
};

// What the audio layer does for the audio kind: the model cannot see audio
// events and clips, so the audio library installs its operations at start-up
// ("MAudioEditOperations") and the kind hands these calls on to them.
class MAudioEditOperations
{
public:
    virtual ~MAudioEditOperations() = default;
    virtual int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) = 0;
    virtual MCommand* createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                             bool& outOfRange) = 0;
    virtual bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey) = 0;
    // A new audio event from a dropped clip or region of a clip.
    virtual MEvent* placeObject(MContext* context, CmObject* object, double time) = 0;
    // Copies that keep their crossfades and play clips of the target's pool.
    virtual bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination, int32 mode) = 0;
    // A clip dropped on an event replaces the event's clip.
    virtual bool dropOnEvent(MContext* context, MEvent* event, CmObject* dropped) = 0;
    // The event's clip becomes a copy of its own.
    virtual bool replaceChildNode(MCommandPreparer* preparer, MContext* context, MEvent* event) = 0;
    // An event without a clip counts frames of the project's rate; null: the base answers.
    virtual const TTimeDomain* getEventDomain(MContext* context, MEvent* event) = 0;
    // The base test, and the clip's media must be there.
    virtual bool hasEditableContent(MEvent* event) = 0;
    // What the audio track constructor accepts (a path, a clip, a region of
    // one, an audio event or part, or what converts to a path of a clip).
    virtual bool canAccept(CmObject* object, MContext* context) = 0;
    // An audio track is handed the media attributes of the clip's file.
    virtual void applyClipToTrack(MTrackEvent* track, CmObject* clip) = 0;
    // False: the base length holds.
    virtual bool getLengthInContext(MContext* context, MEvent* event, const CmContainer* eventSet,
                                    double& length) = 0;
};

// The audio events on an audio track.
class MAudioEditMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* context) override;
    MTransferTrack* createTransfer(MContext* context, double start, double length, int32 flags,
                                   int32 depthMode, MTransferGroupMap* groupMap) override;
    // Handed on to the installed operations; without them the base answers.
    int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) override;
    MCommand* createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones, bool& outOfRange) override;
    bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey) override;
    MEvent* placeObject(MContext* context, CmObject* object, double time) override;
    bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination, int32 mode) override;
    bool dropOnEvent(MContext* context, MEvent* event, CmObject* dropped) override;
    bool replaceChildNode(MCommandPreparer* preparer, MContext* context, MEvent* event) override;
    const TTimeDomain& getEventDomain(MContext* context, MEvent* event) override;
    bool hasEditableContent(MEvent* event) override;
    void applyClipToTrack(MTrackEvent* track, CmObject* clip) override;
    double getLengthInContext(MContext* context, MEvent* event, const CmContainer* eventSet = nullptr) override;
    static MAudioEditMethods& getInstance();

    // The operations live for the whole run; the previous ones are answered.
    static MAudioEditOperations* setOperations(MAudioEditOperations* operations);
    static MAudioEditOperations* getOperations();
};

// The points of an automation lane; the range edits keep its curve continuous
// at the borders (see model/automation/mautomationeditmethods.cpp).
class MAutomationTrackEditMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* context) override;
    bool insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    bool deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    // The erase with fill mode 1 when forced, else 0.
    bool deleteRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                     bool testOnly, MAccessor* accessor, bool force) override;
    // The replace of the range by the events, skipped when word1 is set.
    bool insertEventsInRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                             CmContainer& events, int32 word1, int32 word2) override;
    // Points are not split.
    bool splitRange(MCommandPreparer* preparer, MContext* context, double start, double length, bool testOnly,
                    bool selectedOnly, MAccessor* accessor) override;
    // The copy holds the curve's values at both borders.
    MTransferTrack* createTransfer(MContext* context, double start, double length, int32 flags,
                                   int32 depthMode, MTransferGroupMap* groupMap) override;
    bool insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                        const MTimeRangePair& range, int32 flags, int32 depthMode,
                        MTransferGroupMap* groupMap) override;
    bool deleteOverlaps() override { return false; }

    // Erases the points of the range. Fill modes: 2 the end value, 3 the
    // start value, others hold both sides (0 also honours virgin territories);
    // with 0 an end beyond 1e35 erases every point.
    bool eraseRange(MCommandPreparer* preparer, MContext* context, double start, double length, bool testOnly,
                    MAccessor* accessor, int32 fillMode);
    // Puts the source's points (local times) in place of the range's, their
    // references taken for the commands; the source keeps the rest.
    bool replaceRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                      CmContainer* source, bool skip, MAccessor* accessor);
    // The automation of a track follows its events moved by offset.
    bool moveAutomationWithEvents(MCommandPreparer* preparer, MContext* parentContext, MAutomationNode* node,
                                  double start, double end, double offset);
    // One spike clean-up per point list and preparer.
    static void postRemoveSpikes(MCommandPreparer* preparer, MDataNode* pointList);

    static MAutomationTrackEditMethods& getInstance();
};

class MTempoTrackEditMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* context) override;
    MTransferTrack* createTransfer(MContext* context, double start, double length, int32 flags,
                                   int32 depthMode, MTransferGroupMap* groupMap) override;
    bool insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                        const MTimeRangePair& range, int32 flags, int32 depthMode,
                        MTransferGroupMap* groupMap) override;
    // Range edits that keep the tempo continuous (the signatures on their
    // bar lines) across the edit; see model/tempo/mtempoeditmethods.cpp.
    bool insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    bool deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    // "Process Tempo" answers 5; the dialog is opened by its caller.
    int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) override;
    bool deleteOverlaps() override { return false; }
    static MTempoTrackEditMethods& getInstance();
};

class MSignatureTrackEditMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* context) override;
    MTransferTrack* createTransfer(MContext* context, double start, double length, int32 flags,
                                   int32 depthMode, MTransferGroupMap* groupMap) override;
    bool insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                        const MTimeRangePair& range, int32 flags, int32 depthMode,
                        MTransferGroupMap* groupMap) override;
    // Range edits that keep the tempo continuous (the signatures on their
    // bar lines) across the edit; see model/tempo/mtempoeditmethods.cpp.
    bool insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    bool deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    bool deleteRange(MCommandPreparer* preparer, MContext* context, double start, double length,
                     bool testOnly, MAccessor* accessor, bool force) override;
    // "Insert Bars" from an edit unit (MEditUnit): checking answers 1 when
    // the unit is available, else 5; performing runs the Process Bars dialog
    // on the unit's project and answers 5.
    int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) override;
    bool deleteOverlaps() override { return false; }
    static MSignatureTrackEditMethods& getInstance();
};

class MTransposeTrackEditMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext* context) override;
    // A default transpose event (see model/tempo/mtransposetrackevent.cpp).
    MEvent* createEvent(MContext* context, bool flag) override;
    static MTransposeTrackEditMethods& getInstance();
};

class MPlayRangeTrackEditMethods : public MEditMethods
{
public:
    // How many colours the project's colour set holds; 0 without one.
    using ColorCountLookup = int32 (*)(MRoot* root);

    bool canAccept(CmObject* object, MContext* context) override;
    // A new play range, made by class name: named by nextFreeName, coloured
    // by nextColorIndex ('Farb', only when there is a colour).
    MEvent* createEvent(MContext* context, bool flag) override;
    // Ranges from the span's start on move later; a range across the start
    // grows. A position-locked range to move, or a locked range to grow,
    // stops the walk (false).
    bool insertTime(MCommandPreparer* preparer, MContext* context, const MTimeRangePair& range, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    // Ranges after the span move earlier, ranges inside it go, ranges across
    // its edges keep what lies outside it.
    bool deleteTime(MCommandPreparer* preparer, MContext* context, double start, double length, bool testOnly,
                    bool keepLocalDistance, MAccessor* accessor, int32 extra,
                    const MBarsRecord* bars = nullptr) override;
    bool insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                        const MTimeRangePair& range, int32 flags, int32 depthMode,
                        MTransferGroupMap* groupMap) override;
    bool canSplit(MEvent* event) override;
    bool deleteOverlaps() override { return false; }
    static MPlayRangeTrackEditMethods& getInstance();

    // The first capital letter no one-letter range of the node is named
    // (letters outside A to Z count as A or Z); "Z" when all are taken.
    static void nextFreeName(const MDataNode* node, Veltraxon::String& name);
    // (ranges + 9) modulo the colours; -1 without colours.
    static int32 nextColorIndex(int32 ranges, int32 colors);
    static void setColorCountLookup(ColorCountLookup lookup);
};

// Handles project commands that the track views leave open. Interpreters
// register at start-up and are deleted together at shut-down.
class MProjectActionInterpreter
{
public:
    virtual ~MProjectActionInterpreter() = default;
    // 0 when not handled.
    virtual int32 interpret(CmObject* editUnit, GAction* command, bool checkOnly) = 0;

    // Appends to the registry, which takes the interpreter over.
    static void registerInterpreter(MProjectActionInterpreter* interpreter);
    // The first non-zero answer in registration order; 0 when none answers.
    static int32 interpretAll(CmObject* editUnit, GAction* command, bool checkOnly);
    // Deletes every registered interpreter; true.
    static bool deleteAll();
    static int32 countInterpreters();
    // Whether the interpreter is in the registry now (it is not touched).
    static bool isRegistered(const MProjectActionInterpreter* interpreter);
};
