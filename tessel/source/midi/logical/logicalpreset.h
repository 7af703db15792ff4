#pragma once
// logicalPreset, one program of the logical editor: its condition token
// list (conditions, brackets and the words AND, OR, NOT in reading order),
// its action list, a third list, the values the editor shows (function,
// domain, the bracket switch), the run context block, the history state that
// conditions on earlier events read, and the texts. The preset owns its three
// lists: a copy gets lists of its own holding clones of the source's lines,
// so either may be destroyed first.
//
// The condition list is evaluated left to right with no precedence
// (A AND B OR C is (A AND B) OR C); a bracket group is one operand. Brackets
// nest at most 64 deep: `validate` marks a deeper list invalid, and the
// evaluation never recurses further. A run hands every item to `process`,
// which applies the function (0 "Delete", 1 "Transform", 2 "Insert",
// 3 "Insert Exclusive", 4 "Copy", 5 "Extract", 6 "Select") and gathers the
// commands of the edit in the preparer given to `prepare`.
//
// The preset has no lock and is the GUI thread's. Live input never reads a
// preset the editor changes: it runs a published copy (LogicalLivePreset).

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
    // Bit 2 (the value 2) of an action's or a run's answer: the item is gone
    // (dropped from live input, or removed), so the caller stops with it.
    static constexpr int32 kDropResult = 2;
    // The deepest bracket nesting a valid list has.
    static constexpr int32 kMaxDepth = 64;

    static constexpr int32 kContextSize = 72;
    static constexpr int32 kHistoryNotes = 128;

    // What conditions on earlier events compare with: the last value of each
    // controller (-1 unseen), the sounding notes of each key, six numbers
    // (pitch bend low and high, aftertouch, program, last note, last
    // velocity; -1 unseen), the last item (status 0, data bytes 255 after a
    // reset), the selected status and controller (-1), the note-offs queued
    // for raw note-ons with a length, and the reset byte.
    struct HistoryState
    {
        HistoryState() { reset(); }
        HistoryState(const HistoryState& other) = default;
        HistoryState& operator=(const HistoryState&) = delete;

        void reset();
        // Exchanges everything with `other`; no event is copied.
        void swap(HistoryState& other);

        std::array<int32, kHistoryNotes> first{};
        std::array<int32, kHistoryNotes> second{};
        std::array<int32, 6> numbers{};
        PMidiEvent event;
        std::array<int32, 2> last{};
        PEventQueue pending;
        uint8 wasReset = 0;
    };

    // Empty lists, Transform, the MIDI domain, the bracket switch on, valid.
    logicalPreset();
    // Reads both script texts (either may be null) into the lists; a text
    // that cannot be read shows the alert "Script Error Select" or "Script
    // Error Action" and leaves that list as it was. Then the event kind mask
    // and the validity are brought up to date.
    logicalPreset(const char16* conditionText, const char16* actionText, int32 function, int32 domain);
    // Copies every field; the three lists become lists of clones.
    logicalPreset(const logicalPreset& other);
    logicalPreset& operator=(const logicalPreset&) = delete;
    ~logicalPreset() override;

    // The editor's default preset: "( Type is 144 ) " / "Value1 add 0.0",
    // Transform; in project mode "( MediaType is Audio ) " / "Position add
    // 0.00.00.000 PPQ". The caller owns it.
    static logicalPreset* makeDefault(bool projectMode);
    static const char16* const kDefaultConditions;
    static const char16* const kDefaultActions;
    static const char16* const kProjectConditions;
    static const char16* const kProjectActions;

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
    static constexpr int32 kConditionToken = 100;
    static constexpr int32 kOpenBracket = 101;
    static constexpr int32 kCloseBracket = 102;
    static constexpr int32 kAnd = 103;
    static constexpr int32 kOr = 104;
    static constexpr int32 kNot = 105;
    static constexpr int32 kEndOfTargets = 4016;
    int32 countConditionRows() const;
    // An empty row (no line) past the last.
    ConditionRow getConditionRow(int32 row) const;
    // Where in the token list the row's line stands (code -1), or the first
    // of its opening (101) or closing (102) brackets; without brackets of
    // that code, where the first would go. -1 for no such row.
    int32 getTokenPosition(int32 row, int32 code) const;
    // The targets a line of this preset may have, ended by 4016: the MIDI
    // ones (without Position and Length under real time), or the project's
    // when the domain is 1.
    void getConditionTargetCodes(std::vector<int32>& codes) const;
    void getActionTargetCodes(std::vector<int32>& codes) const;
    // A fresh line of the target in the row's place; false for an unknown
    // target or no such row.
    bool replaceConditionLine(int32 row, int32 target);
    bool replaceActionLine(int32 row, int32 target);
    // A new condition of the target with no comparison chosen (221) after
    // the row's condition, joined by AND (first in an empty list); false for
    // a target no condition has.
    bool addConditionRow(int32 target, int32 afterRow);
    // Removes the row's condition with the AND or OR that joined it; with
    // `clearAll` the list ends empty.
    bool deleteConditionRow(int32 row, bool clearAll);
    // "(", a Type condition "is" Note (not in the project domain), ")".
    void resetConditions();
    // Without the bracket switch every bracket goes.
    void stripBrackets();
    // The extra text is neither empty nor the translated "Not set".
    bool hasExtraText() const;
    // Every action's run state starts over.
    void resetActions();
    // A filter from up to eight of the MIDI events: into an empty list a
    // bracketed group per event joined by OR, else the events' values into
    // the first condition of each kind. Announces the change.
    void conditionsFromEvents(const std::vector<MEvent*>& events);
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
    // were; an unbalanced list prints "Syntax Error". A condition read brings
    // the event kind mask and the validity up to date.
    bool readConditions(const char16* text);
    bool readActions(const char16* text);
    void printConditions(Veltraxon::String& text, bool raw) const;
    void printActions(Veltraxon::String& text, bool raw) const;
    // Set while a row is inserted or deleted or a bracket menu is open: runs
    // leave the preset alone meanwhile.
    void setBusy(bool state) { busy = state ? 1 : 0; }
    // After an edit: every condition line takes the run context again.
    void refresh();
    // After a read: the context to every condition, every action owned here.
    void bindTokens();
    // Removes "(" ")" pairs with nothing between; valid when the brackets
    // balance in number and nest at most 64 deep.
    bool validate();
    // 1 notes, 2 controllers, 8 class types, 128 mixed or none, from the
    // Type conditions "is".
    void updateEventKindMask();

    // The run context copied into every condition.
    const std::array<uint8, kContextSize>& getContext() const { return context; }
    std::array<uint8, kContextSize>& getContext() { return context; }
    int32 getEachDivisor() const { return eachDivisor; }
    void setEachDivisor(int32 value) { eachDivisor = value; }
    const HistoryState& getHistory() const { return history; }
    HistoryState& getHistory() { return history; }
    const FString& getExtraText() const { return extraText; }
    void setExtraText(const char16* text) { extraText.assign(text ? text : u""); }
    bool isValid() const { return valid != 0; }
    bool isBusy() const { return busy != 0; }

    void setFunction(int32 number);
    int32 getFunction() const;
    // Live input: items are raw messages without positions or lengths.
    void setRealTime(bool on);
    bool isRealTime() const;

    // ----- Runs -----
    // Before a run: the preparer that gathers the commands, the container
    // the items live in, the edit context, the container copies and
    // extracted items go to. The match count and the history start over, the
    // cycle locators are read, and every condition takes the context.
    void prepare(MCommandPreparer* preparer, MDataNode* targetContainer, MContext* editContext,
                 MDataNode* destination, CmObject* auxiliary = nullptr);
    // A run over several containers (the project's tracks, parts and
    // events): where the items that follow live and their edit context; the
    // run's counters go on.
    void setRunPlace(MDataNode* container, MContext* editContext);
    MCommandPreparer* getPreparer() const { return runPreparer; }
    MDataNode* getTargetContainer() const { return runSource; }
    MDataNode* getDestination() const { return runTarget; }
    int32 getMatchCount() const { return matchCount; }
    // For runners of their own (live input): one more item passed.
    void countMatch() { ++matchCount; }
    // One item of the MIDI domain through the filter and the function. An
    // item of a part is its working copy (`midiEvent`) beside the document's
    // event (`midiEventTest`): the actions change the copy and the change
    // reaches the document through the commands. Answers the actions' bits;
    // kDropResult: the item is gone. Nothing for an invalid or busy preset
    // or one of the project domain.
    int32 process(const leEventRef& item);
    // The project domain's twin: tracks that Select takes go to `selection`.
    int32 processProjectItem(const leEventRef& item, std::vector<MEvent*>* selection);
    // Evaluates the tokens from `start` up to the ")" that closes the group
    // (or the end); answers the index after it.
    int32 evaluate(const leEventRef& item, int32 start, bool& result);
    // The whole list; an empty list is false.
    bool passes(const leEventRef& item);
    // The actions in list order; stops after one that answers kDropResult.
    int32 applyActions(const leEventRef& item);
    // The Type action on a part's event: the status of the kind the event
    // becomes (0x90 note, 0xA0 poly pressure, 0xB0 controller, 0xC0 program
    // change, 0xD0 aftertouch, 0xE0 pitch bend) once the item's actions are
    // done. Another status makes no event and leaves the event as it is.
    void setPendingType(int32 status) { pendingType = status; }
    // The history record of one item, and the end of queued note-offs.
    void updateHistory(const leEventRef& item);
    void flushPendingNoteOffs(double time);
    void resetHistory();

    // ----- Runs over the events of parts (the MIDI menu's driver) -----
    // One event handed to a run: the event, and for a MIDI event a working
    // copy that the actions change (the caller's; no reference is taken).
    struct EventHolder
    {
        MEvent* event = nullptr;
        MMidiEvent* copy = nullptr;
    };
    // The new track made for each source track by Copy and Extract.
    using TrackMap = std::map<MEvent*, MEvent*>;

    // Prepares the run over one part (see `prepare`) and sets the has-work
    // flag: the preset is valid and not busy, and an event of the source
    // passes the filter (any event under Insert Exclusive and Select, which
    // also change the ones that do not).
    void beginPart(MCommandPreparer* preparer, MDataNode* sourceNode, MContext* editContext,
                   MDataNode* targetNode);
    bool hasWork() const { return work; }
    // `process` on one event of the part.
    int32 processEvent(EventHolder& holder);
    // Made on demand, owned by the preset until released.
    TrackMap& getTrackMap();
    bool hasTrackMap() const { return trackMap != nullptr; }
    void releaseTrackMap() { trackMap.reset(); }

    // The stored form of presets (".lpr" files, preset list entries,
    // documents): 16384, the bracket switch, the comment, the actions, the
    // condition tokens, the extra text, the function, the domain and four
    // words 0. A first word below 16384 is the older form: it is the
    // function, the fields up to the extra text follow and the domain is
    // MIDI. A read that fails leaves the preset as it was; lines of a class
    // the list does not hold are dropped.
    static constexpr int32 kStreamVersion = 16384;
    bool savePreset(FArchive& archive);
    bool loadPreset(FArchive& archive);
    // The same, through a binary archive over a memory stream set to
    // little-endian (the bytes of an ".lpr" file); the stream is read from
    // its start.
    bool savePreset(FMemoryStream& stream);
    bool loadPreset(FMemoryStream& stream);

    // The stored form.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // The stored form as a little-endian memory stream under "LogPreset"
    // and the character 0x40 + the settings' key index; a key that holds no
    // memory stream leaves the preset as it was.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    static void attributeKey(char8 (&key)[16]);

private:
    FString name;
    int32 eventKindMask = 128;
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
    uint8 valid = 1;
    uint8 busy = 0;
    int32 matchCount = 0;
    // Set by the Type action while one item runs.
    int32 pendingType = 0;

    // The run in progress; not copied.
    MCommandPreparer* runPreparer = nullptr;
    MDataNode* runSource = nullptr;
    MContext* runContext = nullptr;
    MDataNode* runTarget = nullptr;
    bool work = false;
    std::unique_ptr<TrackMap> trackMap;

    // After a read: every line's parameters of the classes its target
    // installs, holding the numbers read.
    void repairParameters();
    int32 evaluateFrom(const leEventRef& item, int32 start, int32 depth, bool& result);
    // The item's run values into the context block before its actions.
    void setItemContext(const leEventRef& item);
    void updateConditionContexts();
    // Commands for a transformed working copy of a part's event.
    void commitChange(const leEventRef& item);
};
