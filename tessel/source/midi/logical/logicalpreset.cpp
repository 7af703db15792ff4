/*
 * Holds a logical preset and runs it: a list of condition tokens decides whether an item matches,
 * a list of action lines changes it, and the function says what becomes of it. A run starts with
 * prepare or beginPart; process or processProjectItem then evaluates the item, applies the actions
 * and hands commands to the preparer, while selection is set on the event at once. Condition lines
 * learn of the run through the context block, which is read, changed, written back and handed out
 * by refresh. The same lists are edited as rows, read and printed as script text, and stored in a
 * versioned binary form. A preset runs only while validate has found its brackets in order and no
 * edit has set busy.
 */
#include "midi/logical/logicalpreset.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/values/uvalue.h"
#include "midi/logical/lescript.h"
#include "midi/logical/letokens.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "base/notify/falerthost.h"
#include "midi/logical/logicalsettings.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/events/mevent.h"
#include "transport/transport/tgtransport.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass logicalPreset::classRecord(
    "logicalPreset", &CmObject::classRecord, []() -> CmObject* { return new logicalPreset; },
    sizeof(logicalPreset), 1);

// -1 marks a controller or number not yet seen, while the key counts start from 0 because they are
// counted up and down. The data bytes 255 lie outside the MIDI data range 0..127, so no real
// message looks like the remembered one. Waiting note ends go together with the counts they would
// have lowered.
void logicalPreset::HistoryState::reset()
{
    first.fill(-1);
    second.fill(0);
    numbers.fill(-1);
    event.setStatusByte(0);
    event.setData1(255);
    event.setData2(255);
    last.fill(-1);
    pending.removeAll();
    wasReset = 1;
}

// Exchanges two histories without cloning them, which lets a live preset hand its history to its
// successor. The last event is exchanged field by field: status and two data bytes. The waiting
// note ends must travel with the key counts, or a count raised in one history would be lowered in
// the other.
void logicalPreset::HistoryState::swap(HistoryState& other)
{
    first.swap(other.first);
    second.swap(other.second);
    numbers.swap(other.numbers);
    const uint8 status = event.getStatusByte();
    const int32 data1 = event.getData1();
    const int32 data2 = event.getData2();
    event.setStatusByte(other.event.getStatusByte());
    event.setData1(other.event.getData1());
    event.setData2(other.event.getData2());
    other.event.setStatusByte(status);
    other.event.setData1(data1);
    other.event.setData2(data2);
    last.swap(other.last);
    pending.swap(other.pending);
    std::swap(wasReset, other.wasReset);
}

namespace
{

bool logicalIsLine(const CmObject* token)
{
    return token && token->isA("leConditionTarget");
}

// Answers 0 for null, for foreign objects and for lines. Lines are tokens with a code of their
// own, so without that test a line's code could be taken for a bracket or a joining word.
int32 logicalCodeOf(const CmObject* token)
{
    if (!token || !token->isA("leToken") || logicalIsLine(token)) return 0;
    return static_cast<const leToken*>(token)->getCode();
}

// The preset's lists own their entries: what is appended is given up to the list. An entry
// borrowed from another list needs its own reference first, as in logicalReadList.
CmLinkedList* logicalOwningList()
{
    auto* list = new CmLinkedList;
    list->ownership = 1;
    return list;
}

// A list of its own holding clones of the source's lines, in order.
CmLinkedList* logicalCloneList(const CmLinkedList& source)
{
    CmLinkedList* list = logicalOwningList();
    CmIterator* each = source.newIterator();
    while (CmObject* line = each->next())
        if (CmObject* copy = line->clone()) list->append(copy);
    delete each;
    return list;
}

} // namespace

// Adding zero changes nothing, so a fresh preset matches notes (144 is 0x90) and leaves them as
// they are until the user edits it.
const char16* const logicalPreset::kDefaultConditions = u"( Type is 144 ) ";
const char16* const logicalPreset::kDefaultActions = u"Value1 add 0.0";
const char16* const logicalPreset::kProjectConditions = u"( MediaType is Audio ) ";
const char16* const logicalPreset::kProjectActions = u"Position add 0.00.00.000 PPQ";

logicalPreset::logicalPreset()
    : functionValue(new UIntValue(0, 6)),
      domainValue(new UIntValue(0, 2)),
      expertValue(new UValue),
      actions(logicalOwningList()),
      conditions(logicalOwningList()),
      thirdList(logicalOwningList())
{
    functionValue->setValue(kTransform);
}

logicalPreset::logicalPreset(const char16* conditionText, const char16* actionText, int32 function, int32 domain)
    : logicalPreset()
{
    // Nonzero keeps stripBrackets from removing brackets, which the default texts contain.
    expertValue->setValue(1);
    setFunction(function);
    // The domain first: the readers offer the domain's targets.
    domainValue->setValue(domain);
    // The context is a raw block: read unpacks it, write packs it again, and fields not touched in
    // between keep their values. This has to happen before the texts are read, because
    // createCondition hands the block to the lines it makes.
    leContext run = leContext::read(context.data());
    run.projectMode = domainValue->getValue() == 1 ? 1 : 0;
    run.preset = this;
    run.write(context.data());
    // A text that cannot be read raises a message and leaves the list empty; construction goes on.
    if (conditionText && !readConditions(conditionText)) FAlertHost::showMessage(u"Script Error Select");
    if (actionText && !readActions(actionText)) FAlertHost::showMessage(u"Script Error Action");
    // readConditions does both itself on success; here they also cover a missing or failed text.
    // An empty list counts as valid.
    updateEventKindMask();
    validate();
}

// Values and lines are cloned, so editing either preset leaves the other alone. The preparer,
// source and target of a run are not taken over; a copy needs its own prepare call before it can
// add commands.
logicalPreset::logicalPreset(const logicalPreset& other)
    : CmObject(other),
      name(other.name),
      eventKindMask(other.eventKindMask),
      firstWord(other.firstWord),
      secondWord(other.secondWord),
      functionValue(new UIntValue(*other.functionValue)),
      domainValue(new UIntValue(*other.domainValue)),
      expertValue(new UValue(*other.expertValue)),
      comment(other.comment),
      actions(logicalCloneList(*other.actions)),
      conditions(logicalCloneList(*other.conditions)),
      contextWord(other.contextWord),
      context(other.context),
      thirdList(logicalCloneList(*other.thirdList)),
      eachDivisor(other.eachDivisor),
      history(other.history),
      extraText(other.extraText),
      valid(other.valid),
      busy(other.busy),
      matchCount(other.matchCount)
{
    // The copy's context names the copy: its conditions and actions read the
    // history and the "each" divisor of the preset that runs them.
    leContext run = leContext::read(context.data());
    if (run.preset == &other) run.preset = this;
    run.write(context.data());
    // Has to come last: it gives the cloned condition lines this context and the cloned action
    // lines this preset, so the lists and the context must already be in place.
    bindTokens();
}

// The list pointers may have changed since construction, in loadPreset or the script readers.
// Those dispose of the list they replace, so one release for each pointer is what remains owed.
logicalPreset::~logicalPreset()
{
    thirdList->release();
    conditions->release();
    actions->release();
    expertValue->release();
    domainValue->release();
    functionValue->release();
}

logicalPreset* logicalPreset::makeDefault(bool projectMode)
{
    if (projectMode) return new logicalPreset(kProjectConditions, kProjectActions, kTransform, 1);
    return new logicalPreset(kDefaultConditions, kDefaultActions, kTransform, 0);
}

void logicalPreset::setFunction(int32 number)
{
    functionValue->setValue(number);
}

int32 logicalPreset::getFunction() const
{
    return functionValue->getValue();
}

// The flag lives in the context alone, and refresh carries it to the condition lines. It also
// changes the order of history and evaluation in process, and takes positions and lengths out of
// the offered MIDI targets.
void logicalPreset::setRealTime(bool on)
{
    leContext run = leContext::read(context.data());
    run.realTime = on ? 1 : 0;
    run.preset = this;
    run.write(context.data());
    refresh();
}

bool logicalPreset::isRealTime() const
{
    return leContext::read(context.data()).realTime != 0;
}

void logicalPreset::resetHistory()
{
    history.reset();
}

// Records one item: the last event, the last controller and channel values, and how many notes are
// sounding on each key. The numbers array holds pitch bend at 0 and 1, aftertouch at 2, program at
// 3 and the last note's two values at 4 and 5.
void logicalPreset::updateHistory(const leEventRef& item)
{
    const int32 status = static_cast<int32>(item.getStatus());
    const int32 value1 = leScript::truncateSaturating(item.getValue1());
    const int32 value2 = leScript::truncateSaturating(item.getValue2());
    history.event.setStatusByte(static_cast<uint8>(status));
    history.event.setData1(value1 & 0xFF);
    history.event.setData2(value2 & 0xFF);
    // Guards the per-key arrays. A value outside 0..kHistoryNotes-1 gets slot 0 only as a harmless
    // index; key is then false and the slot is neither read nor written.
    const bool key = value1 >= 0 && value1 < kHistoryNotes;
    const auto slot = static_cast<size_t>(key ? value1 : 0);
    // Stops at 0, so a note end whose start was not seen does not push the count below zero and
    // hide a later note.
    auto lower = [this, key, slot]()
    {
        if (key && history.second[slot] > 0) --history.second[slot];
    };
    switch (status)
    {
    case 0x90:
        history.numbers[4] = value1;
        history.numbers[5] = value2;
        // A note that carries its length gets no separate note off later. One without a message,
        // such as a part's event, leaves only its numbers behind and does not touch the counts.
        if (item.getLength() > 0.0)
        {
            if (!item.message) return;
            if ((item.message->getFlags() & PMidiEvent::kImmediate) == 0)
            {
                // Its end comes later: the count falls when it is flushed.
                auto* end = new PMidiEvent(*item.message);
                // The end is queued at start plus length: a note at 10 with length 2 raises the
                // count now, and flushPendingNoteOffs lowers it once called with 12 or more.
                end->setTime(item.message->getTime() + item.message->getLength());
                history.pending.insertSorted(end);
                // The queue keeps its own reference, which flushPendingNoteOffs gives back after
                // taking the event out.
                end->releaseRef();
                if (key) ++history.second[slot];
                return;
            }
        }
        // By MIDI convention a note on with velocity 0 is a note off, so it lowers the count.
        if (value2 != 0)
        {
            if (key) ++history.second[slot];
        }
        else
            lower();
        return;
    case 0xB0:
        if (key) history.first[slot] = value2;
        return;
    case 0xC0:
        history.numbers[3] = value1;
        return;
    case 0xD0:
        history.numbers[2] = value1;
        return;
    case 0xE0:
        history.numbers[0] = value1;
        history.numbers[1] = value2;
        return;
    default:
        // Note off, 0x80, has no case of its own and is counted down here.
        lower();
        return;
    }
}

// Lowers the counts of notes whose queued end has been reached. The queue is sorted by time, so
// the loop can stop at the first later one; an end exactly at the given time is taken too.
void logicalPreset::flushPendingNoteOffs(double time)
{
    while (PEvent* first = history.pending.first())
    {
        if (first->getTime() > time) break;
        auto* end = static_cast<PMidiEvent*>(history.pending.removeFirst());
        const int32 key = end->getData1();
        if (key >= 0 && key < kHistoryNotes && history.second[static_cast<size_t>(key)] > 0)
            --history.second[static_cast<size_t>(key)];
        end->releaseRef();
    }
}

namespace
{

// A list's stored form: the growth step an array writes (10), then the
// container's form.
constexpr int32 kLogicalListStep = 10;

// logicalReadList reads the step number back before the list, so the two must change together; the
// reader does not use its value.
bool logicalWriteList(FArchive& archive, CmLinkedList& list)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(kLogicalListStep) && list.writeBinary(archive);
}

// A fresh owning list of the stored lines of class `kind`, or null when the
// list cannot be read.
CmLinkedList* logicalReadList(FArchive& archive, const char8* kind)
{
    FStream* stream = archive.getStream();
    int32 step = 0;
    if (!stream || !stream->readInt32(step)) return nullptr;
    auto* stored = new CmLinkedList;
    // An entry the archive refuses shows up as an archive error, so the list's own answer is not
    // enough.
    const bool ok = stored->readBinary(archive) && archive.getError() == 0;
    CmLinkedList* lines = ok ? logicalOwningList() : nullptr;
    if (lines)
    {
        CmIterator* each = stored->newIterator();
        // Entries of another class are dropped. That is what allows later code to cast action
        // entries to leActionBase without testing them.
        while (CmObject* line = each->next())
            if (line->isA(kind))
            {
                // The extra reference keeps the line alive when the temporary list is released
                // below.
                line->addRef();
                lines->append(line);
            }
        delete each;
    }
    stored->release();
    return lines;
}

} // namespace

bool logicalPreset::savePreset(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The order here is the file format and must match loadPreset field by field, down to the four
    // reserved zeros. && stops at the first failed write.
    return stream->writeInt32(kStreamVersion) && stream->writeInt32(expertValue->getValue()) &&
           comment.writeBinary(archive) && logicalWriteList(archive, *actions) &&
           logicalWriteList(archive, *conditions) && extraText.writeBinary(archive) &&
           stream->writeInt32(functionValue->getValue()) && stream->writeInt32(domainValue->getValue()) &&
           stream->writeInt32(0) && stream->writeInt32(0) && stream->writeInt32(0) && stream->writeInt32(0);
}

// Reads everything into locals and replaces the members only when the last field has arrived, so a
// damaged or cut-off stream leaves the preset as it was.
bool logicalPreset::loadPreset(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 first = 0;
    int32 expert = 0;
    if (!stream || !stream->readInt32(first) || !stream->readInt32(expert)) return false;
    FString commentText;
    if (!commentText.readBinary(archive)) return false;
    CmLinkedList* readActions = logicalReadList(archive, "leActionBase");
    if (!readActions) return false;
    CmLinkedList* readConditions = logicalReadList(archive, "leToken");
    FString extra;
    bool ok = readConditions && extra.readBinary(archive);
    // The first number has two meanings. From kStreamVersion up it is a version, and function and
    // domain follow the texts and lists; below that it is the function itself, the domain is 0 and
    // the stream ends with the extra text.
    int32 storedFunction = first;
    int32 storedDomain = 0;
    if (ok && first >= kStreamVersion)
    {
        int32 reserved = 0;
        ok = stream->readInt32(storedFunction) && stream->readInt32(storedDomain);
        for (int32 i = 0; ok && i < 4; ++i) ok = stream->readInt32(reserved);
    }
    if (!ok)
    {
        // Neither list belongs to the preset yet, so both are given back here; the condition list
        // may be null if its own reading failed.
        readActions->release();
        if (readConditions) readConditions->release();
        return false;
    }
    expertValue->setValue(expert);
    comment = commentText;
    extraText = extra;
    actions->release();
    actions = readActions;
    conditions->release();
    conditions = readConditions;
    // The values clamp what the file says.
    functionValue->setValue(storedFunction);
    domainValue->setValue(storedDomain);
    // The repair settles the parameter classes first; bindTokens then gives the loaded lines their
    // context and preset, which the stream does not hold, and the last two calls derive the kind
    // mask and the validity from the final tokens.
    repairParameters();
    bindTokens();
    updateEventKindMask();
    validate();
    return true;
}

namespace
{

// The parameters `line` holds where they are of the classes `fresh` (a line
// of the same target, set up for the same comparison or operation)
// installed; a value of any other class becomes fresh's value holding the
// stored number. A missing one stays missing.
template <typename Line>
void logicalRepairLine(Line& line, Line& fresh)
{
    UValue* stored[2] = {line.getParameter1(), line.getParameter2()};
    UValue* wanted[2] = {fresh.getParameter1(), fresh.getParameter2()};
    bool replaced = false;
    for (int32 i = 0; i < 2; ++i)
    {
        // Classes are compared by exact name, so a value of a class derived from the wanted one is
        // replaced as well. A match, or a missing value on either side, keeps what is stored.
        if (!wanted[i] || !stored[i] || std::strcmp(stored[i]->className(), wanted[i]->className()) == 0)
        {
            wanted[i] = stored[i];
            continue;
        }
        // A number means nothing to a text value.
        if (!wanted[i]->isA("UStringValue")) wanted[i]->setValue(stored[i]->getValue());
        replaced = true;
    }
    // Without a replacement the line is left untouched, and its values keep their identity.
    if (!replaced) return;
    // setParameters takes over one reference for each value. Kept values are still held by the
    // line and new ones by the scratch line, so both kinds need one more before the call;
    // otherwise they would be released once too often.
    for (UValue* value : wanted)
        if (value) value->addRef();
    line.setParameters(wanted[0], wanted[1]);
}

} // namespace

void logicalPreset::repairParameters()
{
    // One pass over the condition lines: with true it visits just the Value 1 lines, with false
    // the others.
    auto repairConditions = [this](bool valueOne)
    {
        CmLinkedListIterator tokens(conditions);
        while (CmObject* object = tokens.next())
        {
            if (!object->isA("leConditionTarget") || object->isA("leValue1Target") != valueOne) continue;
            auto* line = static_cast<leConditionTarget*>(object);
            // The clone is scratch: setOperator installs the parameter classes its comparison
            // needs there, and the real line changes only if they differ from the stored ones.
            CmObject* copy = line->clone();
            if (!copy) continue;
            auto* fresh = static_cast<leConditionTarget*>(copy);
            fresh->setOperator(eventKindMask, line->getOperator());
            logicalRepairLine(*line, *fresh);
            copy->releaseRef();
        }
    };
    // Value 1 takes the note or controller values of the preset's kind,
    // which the repaired Type lines give.
    repairConditions(false);
    updateEventKindMask();
    repairConditions(true);
    CmLinkedListIterator stored(actions);
    while (CmObject* object = stored.next())
    {
        // Start and track operation lines have a repair of their own and skip the clone
        // comparison.
        if (object->isA("leActionTargetStart"))
        {
            static_cast<leActionTargetStart*>(object)->repairParameters();
            continue;
        }
        if (object->isA("leActionTargetTrackOp"))
        {
            static_cast<leActionTargetTrackOp*>(object)->repairParameters();
            continue;
        }
        auto* line = static_cast<leActionBase*>(object);
        CmObject* copy = line->clone();
        if (!copy) continue;
        auto* fresh = static_cast<leActionBase*>(copy);
        fresh->setOperation(eventKindMask, line->getOperation());
        logicalRepairLine(*line, *fresh);
        copy->releaseRef();
    }
}

bool logicalPreset::savePreset(FMemoryStream& stream)
{
    stream.setByteOrder(0);
    FNewArchive archive(&stream, true);
    return savePreset(static_cast<FArchive&>(archive)) && archive.getError() == 0;
}

bool logicalPreset::loadPreset(FMemoryStream& stream)
{
    // Both directions set the same byte order, so the stored bytes do not depend on the machine.
    // The stream is rewound because it may stand at its end after savePreset.
    stream.setByteOrder(0);
    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    return loadPreset(static_cast<FArchive&>(archive)) && archive.getError() == 0;
}

bool logicalPreset::writeBinary(FArchive& archive)
{
    return savePreset(archive);
}

bool logicalPreset::readBinary(FArchive& archive)
{
    return loadPreset(archive);
}

// The key ends in one character picked by the settings' key index: 0 gives "LogPreset@", 1 gives
// "LogPresetA". The mask keeps the low six bits, so 64 wraps round to '@' again. Storing and
// restoring meet only while the index is the same.
void logicalPreset::attributeKey(char8 (&key)[16])
{
    LogicalSettings* settings = LogicalSettings::instance();
    const int32 index = settings ? settings->getKeyIndex() : 0;
    std::snprintf(key, sizeof(key), "LogPreset%c", static_cast<char>(0x40 + (index & 0x3F)));
}

bool logicalPreset::storeAttributes(FAttributes& attributes)
{
    char8 key[16];
    attributeKey(key);
    auto* stream = new FMemoryStream;
    if (!savePreset(*stream))
    {
        stream->release();
        return false;
    }
    // The list owns the stream.
    return attributes.setObject(key, stream, 1);
}

bool logicalPreset::restoreAttributes(FAttributes& attributes)
{
    char8 key[16];
    attributeKey(key);
    // Another class under the key counts as no preset.
    CmObject* stored = attributes.getXmlObject(key, "FMemoryStream");
    // No stored preset is a normal case: the preset keeps its present content and the answer is
    // true.
    if (!stored) return true;
    loadPreset(*static_cast<FMemoryStream*>(stored));
    return true;
}

// ---------------------------------------------------------------------------
// Runs

void logicalPreset::prepare(MCommandPreparer* preparer, MDataNode* targetContainer, MContext* editContext,
                            MDataNode* destination, CmObject* /*auxiliary*/)
{
    // Starts a run. The pointers are kept without a reference here, so the caller has to keep
    // these objects alive until the last item has been processed. The match count and the history
    // begin anew.
    runPreparer = preparer;
    runSource = targetContainer;
    runContext = editContext;
    runTarget = destination;
    matchCount = 0;
    history.reset();
    leContext run = leContext::read(context.data());
    run.projectMode = domainValue->getValue() == 1 ? 1 : 0;
    run.matchCount = 0;
    run.preset = this;
    run.editContext = editContext;
    // Without a transport the locators keep the values they had in the context.
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        run.leftLocator = transport->getLeftLocator().seconds();
        run.rightLocator = transport->getRightLocator().seconds();
    }
    run.write(context.data());
    // Comes after the write, so that the condition lines get the new mode, count and locators. The
    // action lines are told of the new run separately.
    refresh();
    resetActions();
}

// Moves a run on to another container without starting over: the match count and the history go
// on, and the preparer and target stay, unlike in prepare.
void logicalPreset::setRunPlace(MDataNode* container, MContext* editContext)
{
    runSource = container;
    runContext = editContext;
    leContext run = leContext::read(context.data());
    run.editContext = editContext;
    run.matchCount = matchCount;
    run.write(context.data());
    refresh();
}

// Ties the tokens to this preset after they were cloned or loaded. The context is written before
// refresh, since refresh hands it to the condition lines.
void logicalPreset::bindTokens()
{
    leContext run = leContext::read(context.data());
    run.preset = this;
    run.write(context.data());
    refresh();
    CmLinkedListIterator each(actions);
    while (CmObject* line = each.next())
    {
        static_cast<leActionBase*>(line)->setPreset(this);
        if (line->isA("leActionTargetStart")) static_cast<leActionTargetStart*>(line)->watchUnit();
    }
}

void logicalPreset::updateConditionContexts()
{
    CmLinkedListIterator each(conditions);
    while (CmObject* token = each.next())
        if (logicalIsLine(token)) static_cast<leConditionTarget*>(token)->updateContext(context.data());
}

// Called before applyActions in both process methods, so that the context holds this item's
// length, position and match number while its actions run. It does not call refresh.
void logicalPreset::setItemContext(const leEventRef& item)
{
    leContext run = leContext::read(context.data());
    run.itemLength = item.getLength();
    run.itemPosition = item.getPosition();
    run.matchCount = matchCount;
    run.write(context.data());
}

int32 logicalPreset::evaluate(const leEventRef& item, int32 start, bool& result)
{
    return evaluateFrom(item, start, 0, result);
}

int32 logicalPreset::evaluateFrom(const leEventRef& item, int32 start, int32 /*depth*/, bool& result)
{
    // One walk with a stack in place of recursion: a group pushes what the
    // enclosing level had gathered. Groups deeper than kMaxDepth are skipped
    // whole and count as false (`validate` makes such a list invalid).
    struct Level
    {
        // What the enclosing level had when a bracket opened: its value so far, the word waiting
        // for the group, and whether a "not" stood before it.
        bool value;
        int32 pending;
        bool negate;
    };
    std::array<Level, kMaxDepth + 1> stack{};
    int32 depth = 0;
    int32 skipped = 0;
    bool value = false;
    // Neither And nor Or, so the first operand of a level simply becomes its value.
    int32 pending = kConditionToken;
    bool negate = false;
    // Joins one operand from left to right; And does not bind tighter than Or. "A or B and C" is
    // (A or B) and C: with A true and C false the result is false. A "not" is used up by the
    // operand it meets.
    auto combine = [&value, &pending, &negate](bool operand)
    {
        if (negate) operand = !operand;
        negate = false;
        if (pending == kOr)
            value = value || operand;
        else if (pending == kAnd)
            value = value && operand;
        else
            value = operand;
    };
    // Counts list positions, skipped tokens included, because start and the returned index refer
    // to the list itself.
    int32 index = 0;
    CmLinkedListIterator each(conditions);
    for (CmObject* token = each.next(); token; token = each.next(), ++index)
    {
        if (index < start) continue;
        const int32 code = token->isA("leToken") ? static_cast<leToken*>(token)->getCode() : 0;
        if (skipped > 0)
        {
            // Brackets inside a skipped group are counted so that the right ")" ends it; only then
            // does the whole group join its level as false.
            if (code == kOpenBracket && !logicalIsLine(token)) ++skipped;
            if (code == kCloseBracket && !logicalIsLine(token) && --skipped == 0) combine(false);
            continue;
        }
        if (logicalIsLine(token))
        {
            // The line is evaluated even when an earlier operand has already settled the result;
            // there is no short cut.
            combine(static_cast<leConditionTarget*>(token)->evaluate(item));
            continue;
        }
        switch (code)
        {
        case kOpenBracket:
            if (depth >= kMaxDepth)
            {
                skipped = 1;
                break;
            }
            // For "A and not ( B or C )" this saves A's value, the And and the negation, and the
            // group starts clean. At its end they come back and the group's value joins as a
            // single operand.
            stack[static_cast<size_t>(depth++)] = Level{value, pending, negate};
            value = false;
            pending = kConditionToken;
            negate = false;
            break;
        case kCloseBracket:
        {
            if (depth == 0)
            {
                // The group this walk began in ends here (at the top, a
                // surplus ")" ends the evaluation).
                result = value;
                return index + 1;
            }
            // Must be read before the outer level overwrites it. An empty group gives false.
            const bool inner = value;
            const Level& outer = stack[static_cast<size_t>(--depth)];
            value = outer.value;
            pending = outer.pending;
            negate = outer.negate;
            combine(inner);
            break;
        }
        case kAnd:
        case kOr:
            pending = code;
            break;
        case kNot:
            // Negates the operand that follows.
            negate = !negate;
            break;
        default:
            // A bare token ("?") is no operand.
            break;
        }
    }
    // Groups left open close at the end of the list.
    while (depth > 0)
    {
        // A skipped group still open at the end makes its enclosing level false.
        const bool inner = skipped > 0 ? false : value;
        skipped = 0;
        const Level& outer = stack[static_cast<size_t>(--depth)];
        value = outer.value;
        pending = outer.pending;
        negate = outer.negate;
        combine(inner);
    }
    if (skipped > 0) combine(false);
    // An empty list gives false: a preset without conditions matches nothing.
    result = value;
    return index;
}

bool logicalPreset::passes(const leEventRef& item)
{
    bool result = false;
    evaluate(item, 0, result);
    return result;
}

// Runs the action lines in list order and gathers their answers as bits. A line that answers with
// kDropResult ends the walk, so the lines after it do not see the item.
int32 logicalPreset::applyActions(const leEventRef& item)
{
    int32 result = 0;
    CmLinkedListIterator each(actions);
    while (CmObject* line = each.next())
    {
        const int32 answer = static_cast<leActionBase*>(line)->apply(item);
        result |= answer;
        if (answer & kDropResult) break;
    }
    return result;
}

namespace
{

// The document's object an item stands for: the part's event, else the
// other object.
MEvent* logicalSubjectOf(const leEventRef& item)
{
    return item.midiEventTest ? static_cast<MEvent*>(item.midiEventTest) : item.otherEvent;
}

// While these seven fields agree, commitChange adds no command, so an item the actions left alone
// does not turn up as an edit.
bool logicalSameMidi(MMidiEvent& a, MMidiEvent& b)
{
    return a.getStatus() == b.getStatus() && a.getChannel() == b.getChannel() && a.getData1() == b.getData1() &&
           a.getData2() == b.getData2() && a.getData3() == b.getData3() && a.getStart() == b.getStart() &&
           a.getLength() == b.getLength();
}

} // namespace

namespace
{

// An event of the kind `status` with the working copy's values, or null.
MMidiEvent* logicalEventOfKind(int32 status, MMidiEvent& from)
{
    const auto value1 = static_cast<uint8>(from.getData1());
    const auto value2 = static_cast<uint8>(from.getData2());
    MMidiEvent* made = nullptr;
    // The low four bits, the channel in a MIDI status byte, do not count. Only a note takes over
    // the length, and program change and aftertouch have no second value. For other kinds null is
    // returned and the callers go on with the event they have.
    switch (status & 0xF0)
    {
    case 0x90:
        made = new MMidiNote(value1, value2);
        made->setLength(from.getLength());
        break;
    case 0xA0:
        made = new MMidiPolyPressure(value1, value2);
        break;
    case 0xB0:
        made = new MMidiController(value1, value2);
        break;
    case 0xC0:
        made = new MMidiProgramChange(value1);
        break;
    case 0xD0:
        made = new MMidiAfterTouch(value1);
        break;
    case 0xE0:
        made = new MMidiPitchBend(value1, value2);
        break;
    default:
        return nullptr;
    }
    made->setStart(from.getStart());
    made->setChannel(from.getChannel());
    made->setData3(static_cast<uint8>(from.getData3()));
    made->setSelected(from.isSelected());
    return made;
}

} // namespace

void logicalPreset::commitChange(const leEventRef& item)
{
    const int32 type = pendingType;
    // Cleared before the tests below can leave, so the type chosen for one item cannot reach the
    // next.
    pendingType = 0;
    MMidiEvent* copy = item.midiEvent;
    MMidiEvent* event = item.midiEventTest;
    // Without a working copy apart from the event there is nothing to compare: the actions have
    // then changed the event itself.
    if (!runPreparer || !runSource || !copy || !event || copy == event) return;
    if (type != 0 && (type & 0xF0) != event->getStatus())
    {
        // A new kind: the event leaves and one of the new class comes.
        if (MMidiEvent* made = logicalEventOfKind(type, *copy))
        {
            // The selection is taken from the document's event and replaces the one
            // logicalEventOfKind took from the working copy.
            made->setSelected(event->isSelected());
            runPreparer->addCommand(new MRemoveCommand(event, runSource));
            runPreparer->addCommand(new MInsertCommand(made, runSource));
            return;
        }
    }
    if (logicalSameMidi(*copy, *event)) return;
    // The command gets a clone, since the working copy still belongs to the caller.
    runPreparer->addCommand(new MReplaceCommand(runSource, event, static_cast<MEvent*>(copy->clone())));
}

int32 logicalPreset::process(const leEventRef& item)
{
    // Project presets run through processProjectItem, so domain 1 does nothing here.
    if (!valid || busy || domainValue->getValue() == 1) return 0;
    // Cleared for every item, because a condition evaluated in passes may set it anew.
    eachDivisor = -1;
    pendingType = 0;
    // In real time the history takes a message in before the conditions look, so they see it; a
    // note off comes after, so its note still counts as sounding. Outside real time the conditions
    // see the history up to the previous item.
    const bool historyFirst = isRealTime() && !item.isNoteOff();
    if (historyFirst) updateHistory(item);
    const bool passed = passes(item);
    if (!historyFirst) updateHistory(item);
    if (passed) ++matchCount;
    // With a divisor of 3 the first and second match leave here and the third goes on.
    if (eachDivisor > 0 && matchCount % eachDivisor != 0) return 0;
    updateConditionContexts();

    MEvent* subject = logicalSubjectOf(item);
    const int32 function = getFunction();
    auto remove = [this, subject]()
    {
        if (runPreparer && runSource && subject) runPreparer->addCommand(new MRemoveCommand(subject, runSource));
    };
    // What Copy and Extract insert for the transformed working copy: an
    // event of the kind a Type action chose, else a clone of it.
    auto inserted = [this](MMidiEvent& from) -> MEvent*
    {
        const int32 type = pendingType;
        pendingType = 0;
        if (type != 0 && (type & 0xF0) != from.getStatus())
            if (MMidiEvent* made = logicalEventOfKind(type, from)) return made;
        return static_cast<MEvent*>(from.clone());
    };
    if (function == kSelect)
    {
        // Select works both ways: items that match are selected and the others are deselected,
        // directly on the event and without a command.
        if (subject) subject->setSelected(passed);
        return 0;
    }
    if (!passed)
    {
        // This function also acts on items that fail: they are removed, while the matching ones
        // are transformed below.
        if (function == kInsertExclusive) remove();
        return 0;
    }
    switch (function)
    {
    case kDelete:
        remove();
        return 0;
    case kTransform:
    case kInsert:
    case kInsertExclusive:
    {
        setItemContext(item);
        // The copy keeps the old values; the event itself is transformed.
        if (function == kInsert && item.midiEventTest && runPreparer && runSource && actions->count() > 0)
            runPreparer->addCommand(
                new MInsertCommand(static_cast<MEvent*>(item.midiEventTest->clone()), runSource));
        const int32 result = applyActions(item);
        // An item an action has dropped leaves no change behind; the caller learns of it from the
        // result.
        if (!(result & kDropResult)) commitChange(item);
        return result;
    }
    case kCopy:
    {
        if (!runPreparer || !runTarget || !subject) return 0;
        // Both event fields of this local reference point at the clone, so the actions change the
        // clone and the source event keeps its values.
        leEventRef copy = item;
        CmObject* made = nullptr;
        if (item.midiEvent && item.midiEvent != item.midiEventTest)
            made = item.midiEvent->clone();
        else
            made = subject->clone();
        if (!made) return 0;
        if (made->isA("MMidiEvent"))
        {
            copy.midiEventTest = static_cast<MMidiEvent*>(made);
            copy.midiEvent = static_cast<MMidiEvent*>(made);
            copy.otherEvent = nullptr;
        }
        else
            copy.otherEvent = static_cast<MEvent*>(made);
        setItemContext(copy);
        const int32 result = applyActions(copy);
        if (made->isA("MMidiEvent"))
        {
            // The inserted event is a second object, either of the kind a Type action chose or a
            // clone, so the first clone is released.
            MEvent* event = inserted(*static_cast<MMidiEvent*>(made));
            made->releaseRef();
            made = event;
        }
        runPreparer->addCommand(new MInsertCommand(static_cast<MEvent*>(made), runTarget));
        return result;
    }
    case kExtract:
    {
        if (!runPreparer || !runTarget || !subject) return 0;
        setItemContext(item);
        const int32 result = applyActions(item);
        // With a separate working copy the event is removed and the changed copy inserted in the
        // target. Without one the event has been changed itself and is moved as it is.
        if (item.midiEvent && item.midiEvent != item.midiEventTest)
        {
            // The transformed working copy goes over, the event leaves.
            remove();
            runPreparer->addCommand(new MInsertCommand(inserted(*item.midiEvent), runTarget));
        }
        else
            runPreparer->addCommand(new MMoveCommand(subject, runSource, runTarget, subject->getStart(), 0));
        return result;
    }
    default:
        return 0;
    }
}

int32 logicalPreset::processProjectItem(const leEventRef& item, std::vector<MEvent*>* selection)
{
    if (!valid || busy) return 0;
    const bool passed = passes(item);
    updateConditionContexts();
    MEvent* subject = logicalSubjectOf(item);
    const int32 function = getFunction();
    // Tracks take other paths than events: a matching track is added to the caller's selection
    // list instead of being flagged, and its removal goes through its own parent node instead of
    // the run's source.
    const bool track = subject && subject->isA("MTrackEvent");
    if (!passed)
    {
        if (function == kSelect && subject && !track) subject->setSelected(false);
        return 0;
    }
    ++matchCount;
    switch (function)
    {
    case kTransform:
    {
        setItemContext(item);
        const int32 result = applyActions(item);
        if (!(result & kDropResult)) commitChange(item);
        return result;
    }
    case kSelect:
        if (!subject) return 0;
        if (track)
        {
            if (selection) selection->push_back(subject);
        }
        else
            subject->setSelected(true);
        return 0;
    case kDelete:
        // The answer is kDropResult in each case of Delete, also when no command could be added.
        if (!subject || !runPreparer) return kDropResult;
        if (track)
        {
            if (MDataNode* node = subject->getParentNode())
                runPreparer->addCommand(new MRemoveTrackCommand(subject, node));
        }
        else if (runSource)
            runPreparer->addCommand(new MRemoveCommand(subject, runSource));
        return kDropResult;
    // The functions that insert, copy or extract have no effect on project items.
    default:
        return 0;
    }
}

// Prepares a run for one part and finds out whether it is worth making: work tells processEvent if
// there is anything to do. The look stops at the first event that passes; a part where none passes
// is skipped.
void logicalPreset::beginPart(MCommandPreparer* preparer, MDataNode* sourceNode, MContext* editContext,
                              MDataNode* targetNode)
{
    prepare(preparer, sourceNode, editContext, targetNode);
    work = false;
    if (!valid || busy || !sourceNode) return;
    const int32 function = getFunction();
    // Relies on kDelete being the lowest and kSelect the highest function number.
    if (function < kDelete || function > kSelect) return;
    // These two also act on events that fail, so no look is needed.
    if (function == kInsertExclusive || function == kSelect)
    {
        work = true;
        return;
    }
    // A look without effects: the history and the counters start over below.
    MAccessor* accessor = sourceNode->createAccessor(MAccessor::kRead);
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        const leEventRef item = event->isA("MMidiEvent") ? leEventRef::ofMidiEvent(static_cast<MMidiEvent*>(event))
                                                         : leEventRef::ofOther(event);
        if (passes(item))
        {
            work = true;
            break;
        }
    }
    accessor->release();
    // Prepares again, since evaluating the events may have left traces in the preset and its
    // lines; the real run has to start from the same state as without the look.
    prepare(preparer, sourceNode, editContext, targetNode);
}

int32 logicalPreset::processEvent(EventHolder& holder)
{
    MEvent* event = holder.event;
    if (!work || !event || !runSource) return 0;
    leEventRef item;
    if (event->isA("MMidiEvent"))
    {
        item.midiEventTest = static_cast<MMidiEvent*>(event);
        // Without a copy in the holder the event plays both parts: the actions change it directly,
        // and commitChange adds nothing.
        item.midiEvent = holder.copy ? holder.copy : static_cast<MMidiEvent*>(event);
    }
    else
        item.otherEvent = event;
    return process(item);
}

// Created at the first call and kept, so later calls share one map. The caller gets a reference,
// not ownership.
logicalPreset::TrackMap& logicalPreset::getTrackMap()
{
    if (!trackMap) trackMap = std::make_unique<TrackMap>();
    return *trackMap;
}

// ---------------------------------------------------------------------------
// The lists as the editor shows them

namespace
{

// The caller owns the new line. Codes 4012 to 4014 exist for actions alone and give null here,
// like an unknown code.
leConditionTarget* logicalNewCondition(int32 target, int32 comparison = 221)
{
    switch (target)
    {
    case 4000:
        return new lePositionTarget(comparison, 0.0, 0.0);
    case 4001:
        return new leLengthTarget(comparison, 0.0, 0.0);
    case 4002:
        return new leValue1Target(comparison, 0.0, 0.0);
    case 4003:
        return new leValue2Target(comparison, 0.0, 0.0);
    case 4004:
        return new leValue3Target(comparison, 0.0, 0.0);
    case 4005:
        return new leChannelTarget(comparison, 0.0, 0.0);
    case 4006:
        return new leTypesTarget(comparison, 0.0, 0.0);
    case 4007:
        return new leNameTypeTarget(comparison, 0.0, 0.0);
    case 4008:
        return new leFlagsTarget(comparison, 0.0, 0.0);
    case 4009:
        return new leHistoryTarget(comparison, 0.0, 0.0);
    case 4010:
        return new leMediaTypeTarget(comparison, 0.0, 0.0);
    case 4011:
        return new leContainerTypeTarget(comparison, 0.0, 0.0);
    default:
        return nullptr;
    }
}

// The counterpart for actions: 4009 to 4011, which can be compared but not changed, give null.
leActionBase* logicalNewAction(int32 target)
{
    switch (target)
    {
    case 4000:
        return new leActionTargetStart;
    case 4001:
        return new leActionTargetLength;
    case 4002:
        return new leActionTargetValue1;
    case 4003:
        return new leActionTargetValue2;
    case 4004:
        return new leActionTargetValue3;
    case 4005:
        return new leActionTargetChannel;
    case 4006:
        return new leActionTargetTypes;
    case 4007:
        return new leActionTargetName;
    case 4008:
        return new leActionTargetFlags;
    case 4012:
        return new leActionTargetTrackOp;
    case 4013:
        return new leActionTargetTrim;
    case 4014:
        return new leActionTargetColor;
    default:
        return nullptr;
    }
}

// The token list's index of the row's line, -1 for none.
int32 logicalLineIndex(const CmLinkedList& tokens, int32 row)
{
    if (row < 0) return -1;
    const int32 count = tokens.count();
    // Rows count lines alone, while the list also holds brackets and words. In "( A and B )" row 0
    // is index 1 and row 1 is index 3. The counter moves only on a line, because && tests that
    // first.
    for (int32 i = 0, seen = 0; i < count; ++i)
        if (logicalIsLine(tokens.at(i)) && seen++ == row) return i;
    return -1;
}

} // namespace

int32 logicalPreset::countConditionRows() const
{
    int32 rows = 0;
    CmIterator* each = conditions->newIterator();
    while (CmObject* token = each->next())
        if (logicalIsLine(token)) ++rows;
    delete each;
    return rows;
}

// Gathers what the editor shows in one row. For "( A and B )" row 0 has one opening bracket and
// the And; row 1 has one closing bracket and no word. A row that does not exist gives the empty
// answer.
logicalPreset::ConditionRow logicalPreset::getConditionRow(int32 row) const
{
    ConditionRow answer;
    const int32 index = logicalLineIndex(*conditions, row);
    if (index < 0) return answer;
    answer.line = static_cast<leConditionTarget*>(conditions->at(index));
    // Only brackets directly in front of the line count; another token such as "not" ends the run.
    for (int32 i = index - 1; i >= 0 && logicalCodeOf(conditions->at(i)) == kOpenBracket; --i) ++answer.opening;
    const int32 count = conditions->count();
    int32 i = index + 1;
    for (; i < count && logicalCodeOf(conditions->at(i)) == kCloseBracket; ++i) ++answer.closing;
    // The logic code belongs to a row that a line follows.
    for (int32 j = i; j < count; ++j)
    {
        CmObject* token = conditions->at(j);
        if (logicalIsLine(token)) break;
        const int32 code = logicalCodeOf(token);
        if (code == 103 || code == 104)
        {
            // A word with no line after it is not reported, so a trailing And does not show on the
            // last row.
            for (int32 k = j + 1; k < count; ++k)
                if (logicalIsLine(conditions->at(k))) return answer.logic = code, answer;
            break;
        }
    }
    return answer;
}

// Gives the list position for a bracket at a row: an opening one goes in front of those already
// there, a closing one right behind the line. In "( ( A )" with A at index 2 these are 0 and 3;
// other codes give the line's own index. -1 means there is no such row.
int32 logicalPreset::getTokenPosition(int32 row, int32 code) const
{
    const int32 index = logicalLineIndex(*conditions, row);
    if (index < 0) return -1;
    if (code == kOpenBracket)
    {
        int32 first = index;
        while (first > 0 && logicalCodeOf(conditions->at(first - 1)) == kOpenBracket) --first;
        return first;
    }
    if (code == kCloseBracket) return index + 1;
    return index;
}

void logicalPreset::getConditionTargetCodes(std::vector<int32>& codes) const
{
    // Channel, type and history lines are for MIDI events; name, media type and container type are
    // for project items.
    static constexpr int32 kMidi[] = {4000, 4001, 4002, 4003, 4004, 4005, 4006, 4008, 4009};
    static constexpr int32 kProject[] = {4000, 4001, 4008, 4007, 4010, 4011};
    codes.clear();
    if (domainValue->getValue() == 1)
        codes.assign(std::begin(kProject), std::end(kProject));
    else
        codes.assign(std::begin(kMidi), std::end(kMidi));
    // Live input has no positions or lengths.
    if (domainValue->getValue() != 1 && isRealTime())
        codes.erase(std::remove_if(codes.begin(), codes.end(), [](int32 code) { return code == 4000 || code == 4001; }),
                    codes.end());
    // Closes the list after the filtering, so the end mark is the last entry in each domain.
    codes.push_back(kEndOfTargets);
}

void logicalPreset::getActionTargetCodes(std::vector<int32>& codes) const
{
    static constexpr int32 kMidi[] = {4000, 4001, 4002, 4003, 4004, 4005, 4006, 4008};
    static constexpr int32 kProject[] = {4000, 4001, 4007, 4008, 4012, 4013, 4014};
    codes.clear();
    if (domainValue->getValue() == 1)
        codes.assign(std::begin(kProject), std::end(kProject));
    else
        codes.assign(std::begin(kMidi), std::end(kMidi));
    // Live input has no positions or lengths.
    if (domainValue->getValue() != 1 && isRealTime())
        codes.erase(std::remove_if(codes.begin(), codes.end(), [](int32 code) { return code == 4000 || code == 4001; }),
                    codes.end());
    codes.push_back(kEndOfTargets);
}

// Brackets and words round the row stay where they are, so the validity of the list does not
// change. An unknown target leaves the old line in place.
bool logicalPreset::replaceConditionLine(int32 row, int32 target)
{
    const int32 index = logicalLineIndex(*conditions, row);
    if (index < 0) return false;
    leConditionTarget* line = logicalNewCondition(target);
    if (!line) return false;
    line->setContext(context.data());
    return conditions->replaceAt(index, line);
}

bool logicalPreset::replaceActionLine(int32 row, int32 target)
{
    // Action lists hold no brackets or words, so a row is the list index itself.
    if (row < 0 || row >= actions->count()) return false;
    leActionBase* line = logicalNewAction(target);
    if (!line) return false;
    line->setPreset(this);
    return actions->replaceAt(row, line);
}

// Hands the present context to the condition lines. Code that changes the context must write it
// back first, or the lines get the old one.
void logicalPreset::refresh()
{
    CmIterator* each = conditions->newIterator();
    while (CmObject* token = each->next())
        if (logicalIsLine(token)) static_cast<leConditionTarget*>(token)->setContext(context.data());
    delete each;
}

// ---------------------------------------------------------------------------
// Lines by target, and the script text

leConditionTarget* logicalPreset::createCondition(int32 target, int32 comparison) const
{
    leConditionTarget* line = logicalNewCondition(target, comparison);
    // The caller owns the line, and null means an unknown target. In the Value 1 case the operator
    // is set once more with the kind mask, which installs the matching parameter class.
    if (!line) return nullptr;
    // Value 1 counts in notes or controllers when the Type lines say so.
    if (target == 4002) line->setOperator(eventKindMask, line->getOperator());
    line->setContext(context.data());
    return line;
}

bool logicalPreset::insertCondition(int32 target, int32 index)
{
    leConditionTarget* line = createCondition(target, 221);
    if (!line) return false;
    // An index outside the list means the end. If the list refuses the line, it is still ours and
    // is released.
    if (index < 0 || index > conditions->count()) index = conditions->count();
    if (conditions->insertAt(index, line)) return true;
    line->releaseRef();
    return false;
}

leActionBase* logicalPreset::createAction(int32 target, int32 operation)
{
    leActionBase* line = logicalNewAction(target);
    if (!line) return nullptr;
    line->setPreset(this);
    // Track operations start from code 332, which LeGenericOpValue names kRecord, whatever
    // operation was asked for.
    line->setOperation(target == 4012 ? 128 : 0, target == 4012 ? 332 : operation);
    return line;
}

bool logicalPreset::readConditions(const char16* text)
{
    // A scratch list: the preset keeps its lines when the text has a typo.
    CmLinkedList* scratch = logicalOwningList();
    const bool read = leScript::readConditions(
        text, *scratch, [this](int32 target, int32 comparison) { return createCondition(target, comparison); });
    // After the swap the scratch pointer holds the former lines, so the delete below disposes of
    // the old list on success and of the half-read one on failure.
    if (read) std::swap(conditions, scratch);
    delete scratch;
    if (read)
    {
        updateEventKindMask();
        validate();
    }
    return read;
}

bool logicalPreset::readActions(const char16* text)
{
    CmLinkedList* scratch = logicalOwningList();
    const bool read = leScript::readActions(
        text, *scratch, [this](int32 target, int32 operation) { return createAction(target, operation); });
    if (read) std::swap(actions, scratch);
    delete scratch;
    return read;
}

void logicalPreset::printConditions(Veltraxon::String& text, bool raw) const
{
    // A list with unmatched or too deeply nested brackets is not printed; the fixed message takes
    // its place.
    if (!isValid())
    {
        text.assign(u"Syntax Error");
        return;
    }
    leScript::printConditions(*conditions, text, raw);
}

void logicalPreset::printActions(Veltraxon::String& text, bool raw) const
{
    leScript::printActions(*actions, text, raw);
}

// ---------------------------------------------------------------------------
// Editing the lists

bool logicalPreset::validate()
{
    // Empty pairs go, again and again: "( ( ) )" leaves nothing.
    for (bool removed = true; removed;)
    {
        removed = false;
        const int32 count = conditions->count();
        for (int32 i = 0; i + 1 < count; ++i)
            if (logicalCodeOf(conditions->at(i)) == kOpenBracket &&
                logicalCodeOf(conditions->at(i + 1)) == kCloseBracket)
            {
                // The later entry goes first, so that index i still points at the opening bracket.
                // The search then starts over, because the positions behind it have moved.
                conditions->removeAt(i + 1);
                conditions->removeAt(i);
                removed = true;
                break;
            }
    }
    int32 opening = 0;
    int32 closing = 0;
    int32 depth = 0;
    int32 deepest = 0;
    CmLinkedListIterator each(conditions);
    while (CmObject* token = each.next())
    {
        const int32 code = logicalCodeOf(token);
        if (code == kOpenBracket)
        {
            ++opening;
            deepest = std::max(deepest, ++depth);
        }
        else if (code == kCloseBracket)
        {
            ++closing;
            --depth;
        }
    }
    // Balanced counts and a depth the evaluator's stack can hold are required. process and
    // processProjectItem do nothing while this is 0.
    valid = opening == closing && deepest <= kMaxDepth ? 1 : 0;
    return valid != 0;
}

// Condenses the Type lines to one kind: 1 for notes, 2 for controllers, 8 for codes up to 0x80,
// 128 for the rest. Notes together with controllers give 3, which is no single kind, so the mask
// becomes 128; no usable Type line gives 128 too. Only lines with operator 200 count.
void logicalPreset::updateEventKindMask()
{
    int32 bits = 0;
    CmLinkedListIterator each(conditions);
    while (CmObject* token = each.next())
    {
        if (!token->isA("leTypesTarget")) continue;
        auto* line = static_cast<leTypesTarget*>(token);
        if (line->getOperator() != 200 || !line->getParameter1()) continue;
        const int32 status = line->getParameter1()->getValue();
        if (status == 0x90)
            bits |= 1;
        else if (status == 0xB0)
            bits |= 2;
        else if (status > 0x80)
            bits |= 0x80;
        else
            bits |= 8;
    }
    eventKindMask = bits == 1 || bits == 2 || bits == 8 || bits == 0x80 ? bits : 128;
}

bool logicalPreset::addConditionRow(int32 target, int32 afterRow)
{
    leConditionTarget* line = createCondition(target, 221);
    if (!line) return false;
    // Keeps the process methods out while the list is half changed; cleared after validate has
    // judged the result.
    busy = 1;
    if (countConditionRows() == 0)
        conditions->insertAt(0, line);
    else
    {
        int32 index = logicalLineIndex(*conditions, afterRow);
        // A row that does not exist means after the last one.
        if (index < 0) index = logicalLineIndex(*conditions, countConditionRows() - 1);
        // The word goes in behind the row and the line behind the word, both in front of closing
        // brackets: "( A )" becomes "( A and B )".
        conditions->insertAt(index + 1, new leToken(kAnd));
        conditions->insertAt(index + 2, line);
    }
    validate();
    busy = 0;
    return true;
}

bool logicalPreset::deleteConditionRow(int32 row, bool clearAll)
{
    const int32 index = logicalLineIndex(*conditions, row);
    if (index < 0 && !clearAll) return false;
    busy = 1;
    if (index >= 0)
    {
        // Asked before the removal, since the row count falls with it.
        const bool last = row == countConditionRows() - 1;
        conditions->removeAt(index);
        // The word after the removed line now stands at its index. Deleting B from "A and B and C"
        // leaves "A and and C", and taking the one at the index gives "A and C".
        const int32 next = logicalCodeOf(index < conditions->count() ? conditions->at(index) : nullptr);
        if (next == kAnd || next == kOr)
            conditions->removeAt(index);
        else if (last && row > 0)
        {
            // The word that joined the removed row follows the new last one.
            const int32 before = logicalLineIndex(*conditions, row - 1);
            // Deleting the last row of "A and B" leaves "A and"; the search starts behind the new
            // last line, steps over brackets and removes that word.
            for (int32 i = before + 1; before >= 0 && i < conditions->count(); ++i)
            {
                const int32 code = logicalCodeOf(conditions->at(i));
                if (code == kAnd || code == kOr)
                {
                    conditions->removeAt(i);
                    break;
                }
                if (logicalIsLine(conditions->at(i))) break;
            }
        }
        validate();
    }
    if (clearAll) conditions->removeAll();
    validate();
    busy = 0;
    return true;
}

void logicalPreset::resetConditions()
{
    conditions->removeAll();
    conditions->append(new leToken(kOpenBracket));
    // A MIDI preset starts with one bracketed Type line. For a project preset the pair stays empty
    // and validate takes it out, which leaves an empty list.
    if (domainValue->getValue() != 1)
    {
        auto* type = new leTypesTarget(200, 0.0, 0.0);
        type->setContext(context.data());
        conditions->append(type);
    }
    conditions->append(new leToken(kCloseBracket));
    updateEventKindMask();
    validate();
}

// Does nothing while the expert value is set. Removing brackets can change the meaning, because
// the evaluation runs from left to right: "A and ( B or C )" turns into (A and B) or C.
void logicalPreset::stripBrackets()
{
    if (expertValue->getValue() != 0) return;
    // Runs backwards, so a removal does not move the entries still to be visited.
    for (int32 i = conditions->count() - 1; i >= 0; --i)
    {
        const int32 code = logicalCodeOf(conditions->at(i));
        if (code == kOpenBracket || code == kCloseBracket) conditions->removeAt(i);
    }
    validate();
}

bool logicalPreset::hasExtraText() const
{
    if (extraText.isEmpty()) return false;
    Veltraxon::String notSet;
    // The settings supply the text that stands for "not set"; an extra text equal to it counts as
    // none.
    LogicalSettings::lookup(-1, false, notSet);
    return std::u16string(extraText.text16()) != std::u16string(notSet.text16());
}

void logicalPreset::resetActions()
{
    CmLinkedListIterator each(actions);
    while (CmObject* line = each.next()) static_cast<leActionBase*>(line)->beginRun();
}

void logicalPreset::conditionsFromEvents(const std::vector<MEvent*>& events)
{
    const bool several = events.size() > 1;
    // An empty list is built from the events; a filled one keeps its structure, and the first
    // event only supplies new numbers.
    if (conditions->count() == 0)
    {
        conditions->append(new leToken(kOpenBracket));
        bool first = true;
        for (size_t i = 0; i < events.size(); ++i)
        {
            MEvent* event = events[i];
            if (!event || !event->isA("MMidiEvent")) continue;
            // The limit counts places in the given vector, skipped non-MIDI entries included:
            // events after the eighth are ignored.
            if (i + 1 > 8) break;
            auto* midi = static_cast<MMidiEvent*>(event);
            if (!first) conditions->append(new leToken(kOr));
            first = false;
            // Two notes give "( ( Type and Value1 ) or ( Type and Value1 ) )"; a single event
            // needs no inner pair. If no entry was a MIDI event, the empty outer pair is removed
            // by validate.
            if (several) conditions->append(new leToken(kOpenBracket));
            const int32 status = midi->getStatus();
            // Turns a status byte into the index of the type list: 0x90 gives 0, and 0xB0 gives 3
            // - 1 = 2.
            auto* type = new leTypesTarget(200, double(((status & 0x7F) >> 4) - 1), 0.0);
            type->setContext(context.data());
            conditions->append(type);
            if (status == 0x90 || status == 0xA0 || status == 0xB0)
            {
                conditions->append(new leToken(kAnd));
                auto* value = new leValue1Target(200, double(midi->getData1()), 0.0);
                value->setContext(context.data());
                conditions->append(value);
            }
            if (several) conditions->append(new leToken(kCloseBracket));
        }
        conditions->append(new leToken(kCloseBracket));
        updateEventKindMask();
    }
    else
    {
        MEvent* event = events.empty() ? nullptr : events.front();
        auto* midi = event && event->isA("MMidiEvent") ? static_cast<MMidiEvent*>(event) : nullptr;
        // One mark for each kind of line: the first line of a kind takes the event's number, and
        // later ones of that kind keep theirs.
        bool done[12] = {};
        CmLinkedListIterator each(conditions);
        while (CmObject* token = each.next())
        {
            if (!midi || !logicalIsLine(token)) continue;
            auto* line = static_cast<leConditionTarget*>(token);
            UValue* value = line->getParameter1();
            if (!value) continue;
            int32 kind = -1;
            int32 number = 0;
            if (token->isA("leValue1Target"))
            {
                kind = 0;
                // Operator 213 compares within the octave, so the key is reduced to 0..11: key 64
                // gives 4.
                number = line->getOperator() == 213 ? midi->getData1() % 12 : midi->getData1();
            }
            else if (token->isA("leValue2Target"))
                kind = 1, number = midi->getData2();
            else if (token->isA("leValue3Target"))
                kind = 2, number = midi->getData3();
            else if (token->isA("leChannelTarget"))
                kind = 3, number = midi->getChannel();
            else if (token->isA("leLengthTarget"))
                kind = 4, number = leScript::truncateSaturating(midi->getLength());
            else if (token->isA("leTypesTarget"))
                kind = 5, number = ((midi->getStatus() & 0x7F) >> 4) - 1;
            if (kind < 0 || done[kind]) continue;
            done[kind] = true;
            // A length may sit in a float value, which is set through its own setter; the number
            // has already been cut to a whole one.
            if (kind == 4 && value->isA("UFloatValue"))
                value->setFloatValue(static_cast<float>(number), false);
            else
                value->setValue(number);
        }
    }
    validate();
    // Told last, when the tokens and the validity agree again.
    changed(1);
}
