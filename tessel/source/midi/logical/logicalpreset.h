#pragma once
// logicalPreset, one program of the logical editor: its condition token
// list, its action list, a third list, the values the editor shows
// (function, domain, the bracket switch), the run context block, the
// history state that conditions on earlier events read, and the texts.
// The preset owns its three lists: a copy gets lists of its own holding
// clones of the source's lines, so either may be destroyed first.
//
// Until the logical editor core evaluates the lists, the preset runs its one
// plain condition and one plain action below, with a function (0 "Delete",
// 1 "Transform", 2 "Insert", 3 "Insert Exclusive", 4 "Copy", 5 "Extract",
// 6 "Select"), the real-time flag, the busy and valid bytes (not ready while
// busy or not valid), the count of processed events and a count of history
// entries. The Transformer reads those on the thread that delivers the
// events; they are atomic so the GUI thread can edit them meanwhile. Runs
// over the events of parts (the MIDI menu's "Logical Preset") and
// everything else are the GUI thread's.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "midi/pmidievent.h"
#include "model/devices/events/peventqueue.h"
#include "platform/threads/nonblocking.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

class CmLinkedList;
class FMemoryStream;
class MCommandPreparer;
class MContext;
class MDataNode;
class MEvent;
class MMidiEvent;
class UIntValue;
class UValue;
class leActionBase;
class leConditionTarget;
struct leEventRef;

class logicalPreset : public CmObject
{
    CM_DECLARE_CLASS(logicalPreset, CmObject)

    enum Function : int32
    {
        kDelete = 0,
        kTransform = 1,
        kInsert = 2,
        kInsertExclusive = 3,
        kCopy = 4,
        kExtract = 5,
        kSelect = 6,
    };
    // What a condition tests and an action changes.
    enum Target : int32
    {
        kNoTarget = -1,
        kStatus = 0,
        kChannel = 1,
        kValue1 = 2,
        kValue2 = 3,
    };
    enum ConditionOp : int32
    {
        kEqual = 0,
        kUnequal = 1,
        kInside = 2,
        kOutside = 3,
    };
    enum ActionOp : int32
    {
        kKeep = 0,
        kAdd = 1,
        kSubtract = 2,
        kSet = 3,
        kDrop = 4,
    };
    // Bit 2 of an action's result asks to drop the event.
    static constexpr int32 kDropResult = 4;
    static constexpr uint32 kRecordTag = 0x6C677072; // "lgpr"
    static constexpr uint32 kVersion = 0x20010801;

    // The event as it arrived.
    struct EventContext
    {
        PMidiEvent* event = nullptr;
        uint8 status = 0;
        bool noteOff = false;
        int32 note = 0;
        int32 channel = 0;
    };

    static constexpr int32 kContextSize = 72;
    static constexpr int32 kHistoryNotes = 128;

    // What conditions on earlier events compare with: two tables of 128
    // (the first starting at -1, the second at 0), six numbers (-1), the
    // last MIDI event (status 0, data bytes 255), two numbers (-1) and the
    // pending events, which the queue owns.
    struct HistoryState
    {
        HistoryState() { reset(); }
        HistoryState(const HistoryState& other) = default;
        HistoryState& operator=(const HistoryState&) = delete;

        void reset();

        std::array<int32, kHistoryNotes> first{};
        std::array<int32, kHistoryNotes> second{};
        std::array<int32, 6> numbers{};
        PMidiEvent event;
        std::array<int32, 2> last{};
        PEventQueue pending;
    };

    logicalPreset();
    // Copies every field; the three lists become lists of clones.
    logicalPreset(const logicalPreset& other);
    logicalPreset& operator=(const logicalPreset&) = delete;
    ~logicalPreset() override;

    // ----- The preset's fields -----
    const FString& getName() const { return name; }
    void setName(const char16* text) { name.assign(text ? text : u""); }
    int32 getEventKindMask() const { return eventKindMask; }
    void setEventKindMask(int32 mask) { eventKindMask = mask; }
    // 0 "Delete" to 6 "Select"; the editor's face of the function.
    UIntValue* getFunctionValue() const { return functionValue; }
    // 0 MIDI events, 1 the project (the project logical editor).
    UIntValue* getDomainValue() const { return domainValue; }
    // The bracket switch: the editor shows the bracket columns.
    UValue* getExpertValue() const { return expertValue; }
    const FString& getComment() const { return comment; }
    void setComment(const char16* text) { comment.assign(text ? text : u""); }
    // The lines, owned: actions (`leActionBase`), the condition tokens
    // (`leToken`, conditions and brackets in reading order), and a third
    // list. Appending hands the caller's reference over.
    CmLinkedList& getActions() const { return *actions; }
    CmLinkedList& getConditions() const { return *conditions; }
    CmLinkedList& getThirdList() const { return *thirdList; }
    // ----- The condition and action lists as the editor shows them -----
    // A row is a condition line (`leConditionTarget`) of the token list with
    // the opening brackets straight before it, the closing brackets straight
    // after them, and the logic code (103 "AND", 104 "OR") that follows; 0
    // on the last row.
    struct ConditionRow
    {
        leConditionTarget* line = nullptr;
        int32 opening = 0;
        int32 closing = 0;
        int32 logic = 0;
    };
    static constexpr int32 kOpenBracket = 101;
    static constexpr int32 kCloseBracket = 102;
    static constexpr int32 kEndOfTargets = 4016;
    int32 countConditionRows() const;
    // An empty row (no line) past the last.
    ConditionRow getConditionRow(int32 row) const;
    // Where in the token list the row's line stands (code -1), or the first
    // of its opening (101) or closing (102) brackets; without brackets of
    // that code, where the first would go. -1 for no such row.
    int32 getTokenPosition(int32 row, int32 code) const;
    // The targets a line of this preset may have, ended by 4016: the MIDI
    // ones, or the project's when the editor value is 1.
    void getConditionTargetCodes(std::vector<int32>& codes) const;
    void getActionTargetCodes(std::vector<int32>& codes) const;
    // A fresh line of the target in the row's place; false for an unknown
    // target or no such row.
    bool replaceConditionLine(int32 row, int32 target);
    bool replaceActionLine(int32 row, int32 target);
    // A new condition of the target with the comparison and zero
    // parameters, holding the preset's context; null for a target no
    // condition has. The caller owns it.
    leConditionTarget* createCondition(int32 target, int32 comparison) const;
    // One with no comparison chosen (221) into the token list at the index
    // (past the end appends).
    bool insertCondition(int32 target, int32 index);
    // A new action of the target with the operation ("Generic" always
    // "Record"); null for a target no action has.
    leActionBase* createAction(int32 target, int32 operation);
    // The script text of the lists. A read fills a scratch list and takes it
    // only when the whole text was read, so a typo leaves the lines as they
    // were; an unbalanced list prints "Syntax Error".
    bool readConditions(const char16* text);
    bool readActions(const char16* text);
    void printConditions(Veltraxon::String& text, bool raw) const;
    void printActions(Veltraxon::String& text, bool raw) const;
    // Set while a bracket menu is open: the event path leaves the preset
    // alone meanwhile.
    void setBusy(bool state) { busy.store(state ? 1 : 0, std::memory_order_relaxed); }
    // After an edit: every condition line takes the run context again.
    void refresh();
    // Whether the event passes the condition lines (brackets, "AND" before
    // "OR", "NOT"); a preset without lines runs its plain condition. Non-zero
    // passes.
    int32 evaluateConditions(const leEventRef& event) const;

    // The run context copied into every condition; byte 0 is the mode flag.
    const std::array<uint8, kContextSize>& getContext() const { return context; }
    std::array<uint8, kContextSize>& getContext() { return context; }
    int32 getEachDivisor() const { return eachDivisor; }
    void setEachDivisor(int32 value) { eachDivisor = value; }
    const HistoryState& getHistory() const { return history; }
    HistoryState& getHistory() { return history; }
    const FString& getExtraText() const { return extraText; }
    void setExtraText(const char16* text) { extraText.assign(text ? text : u""); }
    bool isValid() const { return valid.load(std::memory_order_relaxed) != 0; }
    bool isBusy() const { return busy.load(std::memory_order_relaxed) != 0; }
    // The function value follows `setFunction`; a change made on the value
    // itself reaches the event path through here.
    void update(CmObject* sender, int32 code) override;

    // An empty condition (always true) and a keeping action.
    void setUpLists();
    void setCondition(int32 target, int32 op, int32 value1, int32 value2);
    void setAction(int32 target, int32 op, int32 value);
    void setFunction(int32 number);
    int32 getFunction() const { return function.load(std::memory_order_relaxed); }
    void setRealTime(bool on) { realTime.store(on, std::memory_order_relaxed); }
    bool isRealTime() const { return realTime.load(std::memory_order_relaxed); }
    // The busy byte, then the valid byte.
    void setReadiness(uint8 busyByte, uint8 validByte);
    bool isReady() const QUIVRA_NONBLOCKING;
    int32 countProcessed() const { return processed.load(std::memory_order_relaxed); }
    void countEvent() QUIVRA_NONBLOCKING { processed.fetch_add(1, std::memory_order_relaxed); }

    bool evaluate(const EventContext& context) const QUIVRA_NONBLOCKING;
    // The action on the context's event; bit 2 of the result asks to drop it.
    int32 applyAction(const EventContext& context) const QUIVRA_NONBLOCKING;
    void addToHistory(const EventContext& context) QUIVRA_NONBLOCKING;
    static bool isNoteOffContext(const EventContext& context);
    // The history state back to its initial values.
    void resetHistory();
    void setHistoryTime(double time) QUIVRA_NONBLOCKING
    {
        historyTime.store(time, std::memory_order_relaxed);
    }
    int32 countHistory() const { return historyCount.load(std::memory_order_relaxed); }
    double getHistoryTime() const { return historyTime.load(std::memory_order_relaxed); }

    // ----- Runs over the events of parts (GUI thread) -----
    // One event handed to a run: the event, and for a MIDI event a working
    // copy that the action changes (the caller's; no reference is taken).
    struct EventHolder
    {
        MEvent* event = nullptr;
        MMidiEvent* copy = nullptr;
    };
    // The new track made for each source track by Copy and Extract.
    using TrackMap = std::map<MEvent*, MEvent*>;

    // Prepares the run over one part: the preparer that collects the
    // commands, the part's node, its context and, for Copy and Extract, the
    // node of the new part. Sets the has-work flag: the preset is ready and
    // an event of the source meets the condition (under Insert Exclusive,
    // any event, since the others leave).
    void beginPart(MCommandPreparer* preparer, MDataNode* sourceNode, MContext* editContext,
                   MDataNode* targetNode);
    bool hasWork() const { return work; }
    // The function on one event of the part: commands into the preparer
    // (Select changes the selection at once). Answers what the action
    // answered; bit 2: the event leaves.
    int32 processEvent(EventHolder& holder);
    // Made on demand, owned by the preset until released.
    TrackMap& getTrackMap();
    bool hasTrackMap() const { return trackMap != nullptr; }
    void releaseTrackMap() { trackMap.reset(); }

    // The stored form of presets (".lpr" files, preset list entries):
    // 16384, the bracket switch, the comment, the actions, the condition
    // tokens, the extra text, the function, the domain and four words 0.
    // A first word below 16384 is the older form: it is the function, the
    // fields up to the extra text follow and the domain is MIDI. A read that
    // fails leaves the preset as it was; lines of a class the list does not
    // hold are dropped.
    static constexpr int32 kStreamVersion = 16384;
    bool savePreset(FArchive& archive);
    bool loadPreset(FArchive& archive);
    // The same, through a binary archive over a memory stream set to
    // little-endian (the bytes of an ".lpr" file); the stream is read from
    // its start.
    bool savePreset(FMemoryStream& stream);
    bool loadPreset(FMemoryStream& stream);

    // "lgpr", version, condition (4), action (3), function, real time, the
    // busy and valid bytes: the plain pair the Transformer effect stores.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    FString name;
    int32 eventKindMask = 0;
    int32 firstWord = 0;
    int32 secondWord = 0;
    UIntValue* functionValue;
    UIntValue* domainValue;
    UValue* expertValue;
    FString comment;
    CmLinkedList* actions;
    CmLinkedList* conditions;
    int32 contextWord = 0;
    std::array<uint8, kContextSize> context{};
    CmLinkedList* thirdList;
    int32 eachDivisor = -1;
    HistoryState history;
    FString extraText;

    // The run in progress; not copied.
    MCommandPreparer* runPreparer = nullptr;
    MDataNode* runSource = nullptr;
    MContext* runContext = nullptr;
    MDataNode* runTarget = nullptr;
    bool work = false;
    std::unique_ptr<TrackMap> trackMap;

    bool meetsCondition(int32 status, int32 channel, int32 value1, int32 value2) const QUIVRA_NONBLOCKING;
    bool meetsCondition(MEvent* event) const;
    // The action on a MIDI event of a part: its channel and data values.
    int32 applyActionTo(MMidiEvent& event) const;

    std::atomic<int32> conditionTarget{kNoTarget};
    std::atomic<int32> conditionOp{kEqual};
    std::atomic<int32> conditionValue1{0};
    std::atomic<int32> conditionValue2{0};
    std::atomic<int32> actionTarget{kNoTarget};
    std::atomic<int32> actionOp{kKeep};
    std::atomic<int32> actionValue{0};
    std::atomic<int32> function{kTransform};
    std::atomic<bool> realTime{false};
    std::atomic<uint8> valid{1};
    std::atomic<uint8> busy{0};
    std::atomic<int32> processed{0};
    std::atomic<double> historyTime{0.0};
    std::atomic<int32> historyCount{0};
};
