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
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass logicalPreset::classRecord(
    "logicalPreset", &CmObject::classRecord, []() -> CmObject* { return new logicalPreset; },
    sizeof(logicalPreset), 1);

namespace
{

int32 logicalFieldOf(const PMidiEvent& event, int32 target)
{
    switch (target)
    {
    case logicalPreset::kStatus:
        return event.getStatus();
    case logicalPreset::kChannel:
        return event.getChannel();
    case logicalPreset::kValue1:
        return event.getData1();
    case logicalPreset::kValue2:
        return event.getData2();
    default:
        return 0;
    }
}

} // namespace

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
}

namespace
{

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

logicalPreset::logicalPreset()
    : functionValue(new UIntValue(0, 6)),
      domainValue(new UIntValue(0, 2)),
      expertValue(new UValue),
      actions(logicalOwningList()),
      conditions(logicalOwningList()),
      thirdList(logicalOwningList())
{
    functionValue->setValue(kTransform);
    functionValue->addDependent(this);
    setUpLists();
}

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
      extraText(other.extraText)
{
    // The copied actions belong to this preset, which may outlive the source.
    CmIterator* each = actions->newIterator();
    while (CmObject* line = each->next())
        if (line->isA("leActionBase") && static_cast<leActionBase*>(line)->getPreset() == &other)
            static_cast<leActionBase*>(line)->setPreset(this);
    delete each;
    setCondition(other.conditionTarget.load(), other.conditionOp.load(), other.conditionValue1.load(),
                 other.conditionValue2.load());
    setAction(other.actionTarget.load(), other.actionOp.load(), other.actionValue.load());
    function.store(other.function.load());
    realTime.store(other.realTime.load());
    setReadiness(other.busy.load(), other.valid.load());
    processed.store(other.processed.load());
    historyTime.store(other.historyTime.load());
    historyCount.store(other.historyCount.load());
    functionValue->addDependent(this);
}

logicalPreset::~logicalPreset()
{
    functionValue->removeDependent(this);
    thirdList->release();
    conditions->release();
    actions->release();
    expertValue->release();
    domainValue->release();
    functionValue->release();
}

void logicalPreset::setFunction(int32 number)
{
    function.store(number, std::memory_order_relaxed);
    functionValue->setValue(number);
}

void logicalPreset::update(CmObject* sender, int32 code)
{
    if (sender == functionValue && code == 1) function.store(functionValue->getValue(), std::memory_order_relaxed);
    CmObject::update(sender, code);
}

void logicalPreset::setUpLists()
{
    setCondition(kNoTarget, kEqual, 0, 0);
    setAction(kNoTarget, kKeep, 0);
}

void logicalPreset::setCondition(int32 target, int32 op, int32 value1, int32 value2)
{
    conditionTarget.store(std::clamp(target, -1, 3), std::memory_order_relaxed);
    conditionOp.store(std::clamp(op, 0, 3), std::memory_order_relaxed);
    conditionValue1.store(value1, std::memory_order_relaxed);
    conditionValue2.store(value2, std::memory_order_relaxed);
}

void logicalPreset::setAction(int32 target, int32 op, int32 value)
{
    actionTarget.store(std::clamp(target, -1, 3), std::memory_order_relaxed);
    actionOp.store(std::clamp(op, 0, 4), std::memory_order_relaxed);
    actionValue.store(value, std::memory_order_relaxed);
}

void logicalPreset::setReadiness(uint8 busyByte, uint8 validByte)
{
    busy.store(busyByte, std::memory_order_relaxed);
    valid.store(validByte, std::memory_order_relaxed);
}

bool logicalPreset::isReady() const QUIVRA_NONBLOCKING
{
    return busy.load(std::memory_order_relaxed) == 0 && valid.load(std::memory_order_relaxed) != 0;
}

bool logicalPreset::isNoteOffContext(const EventContext& context)
{
    return context.noteOff;
}

bool logicalPreset::meetsCondition(int32 status, int32 channel, int32 value1, int32 value2) const QUIVRA_NONBLOCKING
{
    const int32 target = conditionTarget.load(std::memory_order_relaxed);
    if (target == kNoTarget) return true;
    const int32 field = target == kStatus ? status : target == kChannel ? channel : target == kValue1 ? value1 : value2;
    const int32 a = conditionValue1.load(std::memory_order_relaxed);
    const int32 b = conditionValue2.load(std::memory_order_relaxed);
    switch (conditionOp.load(std::memory_order_relaxed))
    {
    case kEqual:
        return field == a;
    case kUnequal:
        return field != a;
    case kInside:
        return field >= a && field <= b;
    default:
        return field < a || field > b;
    }
}

bool logicalPreset::evaluate(const EventContext& context) const QUIVRA_NONBLOCKING
{
    if (!context.event) return true;
    return meetsCondition(context.status, context.channel, context.note, logicalFieldOf(*context.event, kValue2));
}

int32 logicalPreset::applyAction(const EventContext& context) const QUIVRA_NONBLOCKING
{
    PMidiEvent* event = context.event;
    const int32 target = actionTarget.load(std::memory_order_relaxed);
    const int32 op = actionOp.load(std::memory_order_relaxed);
    if (!event || target == kNoTarget || op == kKeep) return 0;
    if (op == kDrop) return kDropResult;
    const int32 value = actionValue.load(std::memory_order_relaxed);
    const int32 field = logicalFieldOf(*event, target);
    int32 result = op == kAdd ? field + value : op == kSubtract ? field - value : value;
    switch (target)
    {
    case kStatus:
        result = std::clamp(result, 0x80, 0xE0) & 0xF0;
        event->setStatusByte(uint8(result | event->getChannel()));
        break;
    case kChannel:
        event->setChannel(std::clamp(result, 0, 15));
        break;
    case kValue1:
        event->setData1(std::clamp(result, 0, 127));
        break;
    default:
        event->setData2(std::clamp(result, 0, 127));
        break;
    }
    return 0;
}

void logicalPreset::addToHistory(const EventContext& /*context*/) QUIVRA_NONBLOCKING
{
    historyCount.fetch_add(1, std::memory_order_relaxed);
}

void logicalPreset::resetHistory()
{
    history.reset();
    historyCount.store(0, std::memory_order_relaxed);
    historyTime.store(0.0, std::memory_order_relaxed);
}

namespace
{

// A list's stored form: the growth step an array writes (10), then the
// container's form.
constexpr int32 kLogicalListStep = 10;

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
    const bool ok = stored->readBinary(archive) && archive.getError() == 0;
    CmLinkedList* lines = ok ? logicalOwningList() : nullptr;
    if (lines)
    {
        CmIterator* each = stored->newIterator();
        while (CmObject* line = each->next())
            if (line->isA(kind))
            {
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
    return stream->writeInt32(kStreamVersion) && stream->writeInt32(expertValue->getValue()) &&
           comment.writeBinary(archive) && logicalWriteList(archive, *actions) &&
           logicalWriteList(archive, *conditions) && extraText.writeBinary(archive) &&
           stream->writeInt32(functionValue->getValue()) && stream->writeInt32(domainValue->getValue()) &&
           stream->writeInt32(0) && stream->writeInt32(0) && stream->writeInt32(0) && stream->writeInt32(0);
}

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
    function.store(functionValue->getValue(), std::memory_order_relaxed);
    domainValue->setValue(storedDomain);
    CmIterator* each = actions->newIterator();
    while (CmObject* line = each->next()) static_cast<leActionBase*>(line)->setPreset(this);
    delete each;
    refresh();
    return true;
}

bool logicalPreset::savePreset(FMemoryStream& stream)
{
    stream.setByteOrder(0);
    FNewArchive archive(&stream, true);
    return savePreset(static_cast<FArchive&>(archive)) && archive.getError() == 0;
}

bool logicalPreset::loadPreset(FMemoryStream& stream)
{
    stream.setByteOrder(0);
    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    return loadPreset(static_cast<FArchive&>(archive)) && archive.getError() == 0;
}

bool logicalPreset::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    return stream->writeInt32u(kRecordTag) && stream->writeInt32u(kVersion) &&
           stream->writeInt32(conditionTarget.load()) && stream->writeInt32(conditionOp.load()) &&
           stream->writeInt32(conditionValue1.load()) && stream->writeInt32(conditionValue2.load()) &&
           stream->writeInt32(actionTarget.load()) && stream->writeInt32(actionOp.load()) &&
           stream->writeInt32(actionValue.load()) && stream->writeInt32(function.load()) &&
           stream->writeBool(realTime.load()) && stream->writeUInt8(busy.load()) &&
           stream->writeUInt8(valid.load());
}

bool logicalPreset::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    uint32 tag = 0;
    uint32 version = 0;
    if (!stream->readInt32u(tag) || !stream->readInt32u(version)) return false;
    if (tag != kRecordTag || (version >> 16) != 0x2001) return false;
    int32 n[8] = {};
    for (int32& each : n)
        if (!stream->readInt32(each)) return false;
    bool live = false;
    uint8 first = 0;
    uint8 second = 0;
    if (!stream->readBool(live) || !stream->readUInt8(first) || !stream->readUInt8(second)) return false;
    setCondition(n[0], n[1], n[2], n[3]);
    setAction(n[4], n[5], n[6]);
    setFunction(n[7]);
    realTime.store(live);
    setReadiness(first, second);
    return true;
}

bool logicalPreset::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("conditionTarget", conditionTarget.load());
    attributes.setInt("conditionOp", conditionOp.load());
    attributes.setInt("conditionValue1", conditionValue1.load());
    attributes.setInt("conditionValue2", conditionValue2.load());
    attributes.setInt("actionTarget", actionTarget.load());
    attributes.setInt("actionOp", actionOp.load());
    attributes.setInt("actionValue", actionValue.load());
    attributes.setInt("function", function.load());
    attributes.setInt("realTime", realTime.load() ? 1 : 0);
    attributes.setInt("notReady", busy.load());
    attributes.setInt("ready", valid.load());
    return true;
}

bool logicalPreset::restoreAttributes(FAttributes& attributes)
{
    auto read = [&attributes](const char8* key, int32 fallback)
    {
        int32 number = fallback;
        attributes.getInt(key, number);
        return number;
    };
    setCondition(read("conditionTarget", conditionTarget.load()), read("conditionOp", conditionOp.load()),
                 read("conditionValue1", conditionValue1.load()),
                 read("conditionValue2", conditionValue2.load()));
    setAction(read("actionTarget", actionTarget.load()), read("actionOp", actionOp.load()),
              read("actionValue", actionValue.load()));
    setFunction(read("function", function.load()));
    realTime.store(read("realTime", realTime.load() ? 1 : 0) != 0);
    setReadiness(uint8(read("notReady", busy.load())), uint8(read("ready", valid.load())));
    return true;
}

// ---------------------------------------------------------------------------
// Runs over the events of parts

bool logicalPreset::meetsCondition(MEvent* event) const
{
    if (!event) return false;
    if (!event->isA("MMidiEvent")) return conditionTarget.load(std::memory_order_relaxed) == kNoTarget;
    auto* midi = static_cast<MMidiEvent*>(event);
    return meetsCondition(midi->getStatus(), midi->getChannel(), midi->getData1(), midi->getData2());
}

int32 logicalPreset::applyActionTo(MMidiEvent& event) const
{
    const int32 target = actionTarget.load(std::memory_order_relaxed);
    const int32 op = actionOp.load(std::memory_order_relaxed);
    if (target == kNoTarget || op == kKeep) return 0;
    if (op == kDrop) return kDropResult;
    const int32 value = actionValue.load(std::memory_order_relaxed);
    auto change = [op, value](int32 field) { return op == kAdd ? field + value : op == kSubtract ? field - value : value; };
    switch (target)
    {
    case kChannel:
        event.setChannel(std::clamp(change(event.getChannel()), 0, 15));
        break;
    case kValue1:
        event.setData1(uint8(std::clamp(change(event.getData1()), 0, 127)));
        break;
    case kValue2:
        event.setData2(uint8(std::clamp(change(event.getData2()), 0, 127)));
        break;
    default:
        // An event of a part keeps its kind: its class is its status.
        break;
    }
    return 0;
}

void logicalPreset::beginPart(MCommandPreparer* preparer, MDataNode* sourceNode, MContext* editContext,
                              MDataNode* targetNode)
{
    runPreparer = preparer;
    runSource = sourceNode;
    runContext = editContext;
    runTarget = targetNode;
    work = false;
    if (!isReady() || !sourceNode) return;
    const int32 function = getFunction();
    if (function < kDelete || function > kSelect) return;
    MAccessor* accessor = sourceNode->createAccessor(MAccessor::kRead);
    if (!accessor) return;
    const bool anyEvent = function == kInsertExclusive || function == kSelect;
    while (MEvent* event = accessor->next())
        if (anyEvent || meetsCondition(event))
        {
            work = true;
            break;
        }
    accessor->release();
}

int32 logicalPreset::processEvent(EventHolder& holder)
{
    MEvent* event = holder.event;
    if (!work || !event || !runSource) return 0;
    const int32 function = getFunction();
    const bool passes = meetsCondition(event);
    if (function == kSelect)
    {
        event->setSelected(passes);
        return 0;
    }
    if (!runPreparer) return 0;
    auto remove = [this, event]() { runPreparer->addCommand(new MRemoveCommand(event, runSource)); };
    if (!passes)
    {
        if (function == kInsertExclusive) remove();
        return 0;
    }
    MMidiEvent* copy = holder.copy;
    switch (function)
    {
    case kDelete:
        remove();
        return 0;
    case kTransform:
    case kInsert:
    case kInsertExclusive:
    {
        if (!copy) return 0;
        const int32 result = applyActionTo(*copy);
        if (result & kDropResult)
        {
            if (function != kInsert) remove();
            return result;
        }
        auto* midi = static_cast<MMidiEvent*>(event);
        if (function == kInsert)
            runPreparer->addCommand(new MInsertCommand(static_cast<MEvent*>(copy->clone()), runSource));
        else if (copy->getChannel() != midi->getChannel() || copy->getData1() != midi->getData1() ||
                 copy->getData2() != midi->getData2())
            runPreparer->addCommand(new MReplaceCommand(runSource, event, static_cast<MEvent*>(copy->clone())));
        return result;
    }
    case kCopy:
    case kExtract:
    {
        if (!runTarget) return 0;
        int32 result = copy ? applyActionTo(*copy) : 0;
        if (function == kExtract) remove();
        if (result & kDropResult) return result;
        CmObject* made = copy ? copy->clone() : event->clone();
        if (made) runPreparer->addCommand(new MInsertCommand(static_cast<MEvent*>(made), runTarget));
        return result;
    }
    default:
        return 0;
    }
}

logicalPreset::TrackMap& logicalPreset::getTrackMap()
{
    if (!trackMap) trackMap = std::make_unique<TrackMap>();
    return *trackMap;
}

// ---------------------------------------------------------------------------
// The lists as the editor shows them

namespace
{

bool logicalIsLine(const CmObject* token)
{
    return token && token->isA("leConditionTarget");
}

int32 logicalCodeOf(const CmObject* token)
{
    if (!token || !token->isA("leToken") || logicalIsLine(token)) return 0;
    return static_cast<const leToken*>(token)->getCode();
}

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
    for (int32 i = 0, seen = 0; i < count; ++i)
        if (logicalIsLine(tokens.at(i)) && seen++ == row) return i;
    return -1;
}

// Recursive descent over the token list: or := and {OR and}; and := unary
// {[AND] unary}; unary := NOT unary | "(" or ")" | line. A missing ")"
// closes at the end; a stray ")" ends the group it stands in.
class LogicalExpression
{
public:
    LogicalExpression(const CmLinkedList& tokens, const leEventRef& event) : event(event)
    {
        CmIterator* each = tokens.newIterator();
        while (CmObject* token = each->next()) list.push_back(token);
        delete each;
    }

    bool run()
    {
        bool result = parseOr();
        while (at < list.size())
        {
            ++at; // a stray ")"
            const bool more = parseOr();
            result = result && more;
        }
        return result;
    }

private:
    bool parseOr()
    {
        bool result = parseAnd();
        while (at < list.size() && logicalCodeOf(list[at]) == 104)
        {
            ++at;
            const bool right = parseAnd();
            result = result || right;
        }
        return result;
    }

    bool parseAnd()
    {
        bool result = parseUnary();
        while (at < list.size())
        {
            const int32 code = logicalCodeOf(list[at]);
            if (code == 104 || code == logicalPreset::kCloseBracket) break;
            if (code == 103 || code == 100) ++at;
            if (at >= list.size()) break;
            const bool right = parseUnary();
            result = result && right;
        }
        return result;
    }

    bool parseUnary()
    {
        if (at >= list.size()) return true;
        CmObject* token = list[at++];
        if (logicalIsLine(token)) return static_cast<leConditionTarget*>(token)->evaluate(event);
        switch (logicalCodeOf(token))
        {
        case 105:
            return !parseUnary();
        case logicalPreset::kOpenBracket:
        {
            const bool inner = parseOr();
            if (at < list.size() && logicalCodeOf(list[at]) == logicalPreset::kCloseBracket) ++at;
            return inner;
        }
        default:
            // Another logic token where an operand belongs counts as true.
            return true;
        }
    }

    std::vector<CmObject*> list;
    const leEventRef& event;
    size_t at = 0;
};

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

logicalPreset::ConditionRow logicalPreset::getConditionRow(int32 row) const
{
    ConditionRow answer;
    const int32 index = logicalLineIndex(*conditions, row);
    if (index < 0) return answer;
    answer.line = static_cast<leConditionTarget*>(conditions->at(index));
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
            for (int32 k = j + 1; k < count; ++k)
                if (logicalIsLine(conditions->at(k))) return answer.logic = code, answer;
            break;
        }
    }
    return answer;
}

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
    static constexpr int32 kMidi[] = {4000, 4001, 4002, 4003, 4004, 4005, 4006, 4008, 4009};
    static constexpr int32 kProject[] = {4000, 4001, 4008, 4007, 4010, 4011};
    codes.clear();
    if (domainValue->getValue() == 1)
        codes.assign(std::begin(kProject), std::end(kProject));
    else
        codes.assign(std::begin(kMidi), std::end(kMidi));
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
    codes.push_back(kEndOfTargets);
}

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
    if (row < 0 || row >= actions->count()) return false;
    leActionBase* line = logicalNewAction(target);
    if (!line) return false;
    line->setPreset(this);
    return actions->replaceAt(row, line);
}

void logicalPreset::refresh()
{
    CmIterator* each = conditions->newIterator();
    while (CmObject* token = each->next())
        if (logicalIsLine(token)) static_cast<leConditionTarget*>(token)->setContext(context.data());
    delete each;
}

int32 logicalPreset::evaluateConditions(const leEventRef& event) const
{
    if (countConditionRows() == 0)
    {
        if (event.midiEvent)
            return meetsCondition(event.midiEvent->getStatus(), event.midiEvent->getChannel(),
                                  event.midiEvent->getData1(), event.midiEvent->getData2())
                       ? 1
                       : 0;
        if (event.message)
            return meetsCondition(event.message->getStatus(), event.message->getChannel(),
                                  event.message->getData1(), event.message->getData2())
                       ? 1
                       : 0;
        return conditionTarget.load(std::memory_order_relaxed) == kNoTarget ? 1 : 0;
    }
    return LogicalExpression(*conditions, event).run() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Lines by target, and the script text

leConditionTarget* logicalPreset::createCondition(int32 target, int32 comparison) const
{
    leConditionTarget* line = logicalNewCondition(target, comparison);
    if (line) line->setContext(context.data());
    return line;
}

bool logicalPreset::insertCondition(int32 target, int32 index)
{
    leConditionTarget* line = createCondition(target, 221);
    if (!line) return false;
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
    line->setOperation(target == 4012 ? 128 : 0, target == 4012 ? 332 : operation);
    return line;
}

bool logicalPreset::readConditions(const char16* text)
{
    // A scratch list: the preset keeps its lines when the text has a typo.
    CmLinkedList* scratch = logicalOwningList();
    const bool read = leScript::readConditions(
        text, *scratch, [this](int32 target, int32 comparison) { return createCondition(target, comparison); });
    if (read) std::swap(conditions, scratch);
    delete scratch;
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
