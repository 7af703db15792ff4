/*
 * Implements the lines of the logical editor and the event reference their rules work on. A
 * condition or action owns up to two parameter values: constructors and setParameters hand them
 * over, copying clones them, and replacing or destroying them gives up the reference. The base
 * classes answer neutral defaults that a concrete line overrides, while the action constructors
 * fix target code and parameter ranges through build. leEventRef puts one set of getters and
 * setters over a message, a MIDI event or another event, bounding data and channel numbers before
 * they are written.
 */
#include "midi/logical/letokens.h"

#include "midi/logical/levalues.h"
#include "midi/logical/logicalsettings.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"

#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The class names matter beyond this list: title and the cell editors pass them to isA as strings,
// so a renamed class has to be changed there too, and the compiler will not point it out.
CM_IMPLEMENT_CLASS(leToken, CmObject, 0);
CM_IMPLEMENT_CLASS(leConditionTarget, leToken, 0);
CM_IMPLEMENT_CLASS(lePositionTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leValue1Target, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leValue2Target, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leValue3Target, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leChannelTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leLengthTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leFlagsTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leTypesTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leHistoryTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leNameTypeTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leVariableTypeTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leContainerTypeTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leMediaTypeTarget, leConditionTarget, 0);
CM_IMPLEMENT_CLASS(leActionBase, CmObject, 0);
CM_IMPLEMENT_CLASS(leActionTargetStart, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetValue1, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetValue2, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetValue3, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetChannel, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetLength, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetTypes, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetFlags, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetTrackOp, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetName, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetTrim, leActionBase, 0);
CM_IMPLEMENT_CLASS(leActionTargetColor, leActionBase, 0);

namespace
{

// A line's own copy of a parameter value.
UValue* leTokenCloneValue(const UValue* value)
{
    if (!value) return nullptr;
    CmObject* copy = value->clone();
    // The cast below needs a UValue. A clone of another class is given back at once, and the
    // copied line then has no value for that parameter.
    if (copy && !copy->isA("UValue"))
    {
        copy->releaseRef();
        return nullptr;
    }
    return static_cast<UValue*>(copy);
}

// Takes the pointer by reference so that it is null afterwards, and a second release does nothing.
void leTokenRelease(UValue*& value)
{
    if (value) value->releaseRef();
    value = nullptr;
}

int32 leTokenWhole(double number)
{
    // Infinity gives 0 here, unlike in leScript::truncateSaturating, where it goes to the end of
    // the range. Finite numbers are clamped before the cast, so 5e9 becomes 2147483647.
    if (!std::isfinite(number)) return 0;
    return static_cast<int32>(std::clamp(number, -2147483648.0, 2147483647.0));
}

// Bounds to the seven bits of a MIDI data byte: 200 gives 127, -5 gives 0 and 64.9 gives 64.
int32 leTokenDataByte(double number)
{
    return std::clamp(leTokenWhole(number), 0, 127);
}

// The logical editor's own value classes: they keep their range and number
// in a stored preset, where a plain value would read back as 0.
UFloatValue* leTokenFloat(float maximum, double number)
{
    auto* value = new LeUFloatValue(0.0f, maximum);
    // The number passes through a float, which holds whole numbers exactly only up to 16777216;
    // larger positions may be rounded.
    value->setFloat(static_cast<float>(number));
    return value;
}

UIntValue* leTokenInt(int32 maximum, int32 number)
{
    auto* value = new LeUIntValue(0, maximum);
    value->setValue(number);
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// Logic tokens

bool leToken::print(Veltraxon::String& text, bool raw) const
{
    // The search reads the shared table, so it must be built first. A code missing from it appends
    // nothing and answers false.
    LogicalSettings::buildTables();
    const LogicalKeyword* found = LogicalSettings::find(LogicalSettings::getLogic(), LogicalSettings::kLogicCount, code);
    if (!found) return false;
    // The keyword is the form that readConditions matches when the text is read back; the other
    // text is the one for display.
    if (raw)
        text.append(found->keyword);
    else
        text.append(found->text);
    text.append(u" ");
    return true;
}

// ---------------------------------------------------------------------------
// Conditions

leConditionTarget::leConditionTarget() : leToken(100) {}

// The parameters are cloned so that two lines do not share a value: editing the copy leaves the
// original alone, and each destructor releases its own.
leConditionTarget::leConditionTarget(const leConditionTarget& other)
    : leToken(other), operatorCode(other.operatorCode), word(other.word), context(other.context),
      parameter1(leTokenCloneValue(other.parameter1)), parameter2(leTokenCloneValue(other.parameter2)),
      flag(other.flag)
{
}

leConditionTarget::~leConditionTarget()
{
    leTokenRelease(parameter1);
    leTokenRelease(parameter2);
}

bool leConditionTarget::print(Veltraxon::String& /*text*/, bool /*raw*/) const
{
    return false;
}

void leConditionTarget::title(Veltraxon::String& text) const
{
    // The target's display text, as the condition targets' table has it.
    static const struct
    {
        const char* name;
        int32 code;
    } kTargets[] = {{"lePositionTarget", 4000},   {"leLengthTarget", 4001},        {"leValue1Target", 4002},
                    {"leValue2Target", 4003},     {"leValue3Target", 4004},        {"leChannelTarget", 4005},
                    {"leTypesTarget", 4006},      {"leNameTypeTarget", 4007},      {"leFlagsTarget", 4008},
                    {"leHistoryTarget", 4009},    {"leMediaTypeTarget", 4010},     {"leContainerTypeTarget", 4011}};
    // Emptied first, so a class that is not in the table above, or a code that is not found,
    // leaves an empty title and not the caller's old text.
    text.assign(u"");
    for (const auto& target : kTargets)
        if (isA(target.name))
        {
            LogicalSettings::buildTables();
            if (const LogicalKeyword* found = LogicalSettings::find(LogicalSettings::getConditionTargets(),
                                                                    LogicalSettings::kConditionTargetCount,
                                                                    target.code))
                text.assign(found->text);
            return;
        }
}

bool leConditionTarget::evaluate(const leEventRef& /*event*/)
{
    return false;
}

// The list ends with kEndOfCodes even when it holds no operator, so a caller can read up to that
// mark.
void leConditionTarget::operators(std::vector<int32>& codes) const
{
    codes.clear();
    codes.push_back(kEndOfCodes);
}

// The default reads nothing. As readConditions gives up when parse answers false, a target that
// should be readable from a script needs its own parse.
bool leConditionTarget::parse(const char16* /*text*/)
{
    return false;
}

bool leConditionTarget::parameterText(int32 index, Veltraxon::String& text) const
{
    // An index other than 0 means the second parameter. Without a value the text keeps what it
    // held, and the answer is still true.
    const UValue* value = index == 0 ? parameter1 : parameter2;
    if (value) value->toString(text);
    return true;
}

void leConditionTarget::setContext(const uint8* block)
{
    // Copies the full size of the context, so the block must hold at least that many bytes. Null
    // keeps the present context.
    if (block) std::memcpy(context.data(), block, context.size());
}

// Takes over the caller's references without adding its own. The old values are released first, so
// passing one of them back in requires an extra reference on it. Null clears a parameter.
void leConditionTarget::setParameters(UValue* first, UValue* second)
{
    leTokenRelease(parameter1);
    leTokenRelease(parameter2);
    parameter1 = first;
    parameter2 = second;
}

// ---------------------------------------------------------------------------
// Actions

leActionBase::leActionBase(const leActionBase& other)
    : CmObject(other), preset(other.preset), flag(other.flag), target(other.target), operation(other.operation),
      parameter1(leTokenCloneValue(other.parameter1)), parameter2(leTokenCloneValue(other.parameter2))
{
}

leActionBase::~leActionBase()
{
    leTokenRelease(parameter1);
    leTokenRelease(parameter2);
}

bool leActionBase::print(Veltraxon::String& /*text*/, bool /*raw*/) const
{
    return false;
}

// Answers false with a list that holds only the end mark; an action with operations of its own
// overrides this.
bool leActionBase::operations(std::vector<int32>& codes) const
{
    codes.clear();
    codes.push_back(kEndOfCodes);
    return false;
}

bool leActionBase::parameterText(int32 index, Veltraxon::String& text) const
{
    const UValue* value = index == 0 ? parameter1 : parameter2;
    if (value) value->toString(text);
    return true;
}

void leActionBase::setParameters(UValue* first, UValue* second)
{
    leTokenRelease(parameter1);
    leTokenRelease(parameter2);
    parameter1 = first;
    parameter2 = second;
}

void leActionBase::build(CmObject* owner, int32 code, UValue* first, UValue* second)
{
    preset = owner;
    // A negative code leaves the operation as it was, so a caller can build a line without
    // choosing one.
    if (code >= 0) operation = code;
    setParameters(first, second);
}

leActionTargetStart::leActionTargetStart(CmObject* owner, int32 code, double first, double second)
    : leActionBase(4000)
{
    // Both parameters are floats here, so fractions of a position survive, where the value and
    // channel actions cut theirs to whole numbers.
    build(owner, code, leTokenFloat(2147483648.0f, first), leTokenFloat(2147483648.0f, second));
}

leActionTargetValue1::leActionTargetValue1(CmObject* owner, int32 code, double first, double second)
    : leActionBase(4002)
{
    build(owner, code, leTokenInt(127, leTokenWhole(first)), leTokenInt(127, leTokenWhole(second)));
}

leActionTargetValue2::leActionTargetValue2(CmObject* owner, int32 code, double first, double second)
    : leActionBase(4003)
{
    build(owner, code, leTokenInt(127, leTokenWhole(first)), leTokenInt(127, leTokenWhole(second)));
}

leActionTargetValue3::leActionTargetValue3(CmObject* owner, int32 code, double first, double second)
    : leActionBase(4004)
{
    build(owner, code, leTokenInt(127, leTokenWhole(first)), leTokenInt(127, leTokenWhole(second)));
}

leActionTargetChannel::leActionTargetChannel(CmObject* owner, int32 code, double first, double second)
    : leActionBase(4005)
{
    // Channels count from 0, so the sixteen MIDI channels run from 0 to 15, the same range
    // setChannel bounds to.
    build(owner, code, leTokenInt(15, leTokenWhole(first)), leTokenInt(15, leTokenWhole(second)));
}

leActionTargetLength::leActionTargetLength(CmObject* owner, int32 code, double first, double /*second*/)
    : leActionBase(4001)
{
    // The second number is not used; the parameter still exists and starts at 0.
    build(owner, code, leTokenInt(2147483647, leTokenWhole(first)), leTokenInt(2147483647, 0));
}

leActionTargetFlags::leActionTargetFlags(CmObject* owner, int32 code, int32 flags) : leActionBase(4008)
{
    build(owner, code, leTokenInt(2147483647, flags), leTokenInt(2147483647, 0));
}

leActionTargetTrim::leActionTargetTrim(CmObject* owner, int32 code, double first, double second)
    : leActionBase(4013)
{
    // The values are floats, but the numbers are made whole first: 12.7 is stored as 12.
    build(owner, code, leTokenFloat(127.0f, leTokenWhole(first)), leTokenFloat(127.0f, leTokenWhole(second)));
}

leActionTargetColor::leActionTargetColor(CmObject* owner, int32 /*code*/, double number) : leActionBase(4014)
{
    // The operation is fixed at 312 whatever code is given. The first parameter is a string value
    // created without a text, and the number goes into the second.
    build(owner, 312, new UStringValue(), leTokenFloat(127.0f, leTokenWhole(number)));
}

// ---------------------------------------------------------------------------
// The event reference

leEventRef leEventRef::ofMessage(PMidiEvent* message)
{
    // Each of the three makers fills in one kind of event and leaves the others alone. The getters
    // and setters test the kinds in different orders, which makes no difference as long as only
    // one is set.
    leEventRef ref;
    ref.message = message;
    return ref;
}

leEventRef leEventRef::ofMidiEvent(MMidiEvent* event)
{
    leEventRef ref;
    ref.midiEventTest = event;
    ref.midiEvent = event;
    return ref;
}

// Such an event answers only position and length; the getters for data, channel and status give 0
// for it.
leEventRef leEventRef::ofOther(MEvent* event)
{
    leEventRef ref;
    ref.otherEvent = event;
    return ref;
}

double leEventRef::getPosition() const
{
    if (message) return message->getTime();
    if (midiEvent) return midiEvent->getStart();
    if (otherEvent) return otherEvent->getStart();
    return 0.0;
}

double leEventRef::getLength() const
{
    if (message) return message->getLength();
    if (midiEvent) return midiEvent->getLength();
    if (otherEvent) return otherEvent->getLength();
    return 0.0;
}

double leEventRef::getValue1() const
{
    if (message) return message->getData1();
    if (midiEvent) return midiEvent->getData1();
    return 0.0;
}

double leEventRef::getValue2() const
{
    if (message) return message->getData2();
    if (midiEvent) return midiEvent->getData2();
    return 0.0;
}

double leEventRef::getValue3() const
{
    // A message keeps its third value in the fourth byte, after status and two data bytes, while a
    // MIDI event has a field for it. setData writes to the same places.
    if (message) return message->getFourthByte();
    if (midiEvent) return midiEvent->getData3();
    return 0.0;
}

double leEventRef::getChannel() const
{
    if (message) return message->getChannel();
    if (midiEvent) return midiEvent->getChannel();
    return 0.0;
}

double leEventRef::getStatus() const
{
    if (message) return message->getStatus();
    if (midiEvent) return midiEvent->getStatus();
    return 0.0;
}

// The answer tells the kinds apart and not success from failure: true for a changed message, false
// for a changed MIDI event. Another event is left as it is and also gives false.
bool leEventRef::setPosition(double position) const
{
    if (midiEvent)
    {
        midiEvent->setStart(position);
        return false;
    }
    if (message)
    {
        message->setTime(position);
        return true;
    }
    return false;
}

bool leEventRef::setLength(double length) const
{
    if (midiEvent)
    {
        midiEvent->setLength(length);
        return false;
    }
    if (message)
    {
        message->setLength(length);
        return true;
    }
    return false;
}

bool leEventRef::setData(int32 which, double value) const
{
    // Bounded before the kind is looked at, so the cast to uint8 below cannot wrap: 300 is written
    // as 127 and not as 44.
    const int32 byte = leTokenDataByte(value);
    if (midiEvent)
    {
        if (which == 1) midiEvent->setData1(static_cast<uint8>(byte));
        if (which == 2) midiEvent->setData2(static_cast<uint8>(byte));
        if (which == 3) midiEvent->setData3(static_cast<uint8>(byte));
        return false;
    }
    if (message)
    {
        if (which == 1) message->setData1(byte);
        if (which == 2) message->setData2(byte);
        if (which == 3) message->setFourthByte(byte);
        return true;
    }
    // Nothing was written when neither a MIDI event nor a message is set.
    return true;
}

bool leEventRef::setValue1(double value) const
{
    return setData(1, value);
}

bool leEventRef::setValue2(double value) const
{
    return setData(2, value);
}

bool leEventRef::setValue3(double value) const
{
    return setData(3, value);
}

bool leEventRef::setChannel(double channel) const
{
    const int32 bounded = std::clamp(leTokenWhole(channel), 0, 15);
    if (midiEvent)
    {
        midiEvent->setChannel(bounded);
        return false;
    }
    if (message)
    {
        // Status bytes from 0xF0 up are MIDI system messages, whose low four bits are part of the
        // message type and not a channel. Writing a channel there would turn one into a different
        // message, so it is left unchanged.
        if (message->getStatusByte() < 0xF0) message->setChannel(bounded);
        return true;
    }
    return true;
}

bool leEventRef::isNoteOff() const
{
    const int32 status = static_cast<int32>(getStatus());
    // MIDI also ends a note by a note-on with velocity 0, so 0x90 counts when the second value is
    // 0. The comparison is exact and needs a status without channel bits; 0x93 would not match.
    return status == 0x80 || (status == 0x90 && getValue2() == 0.0);
}

bool leEventRef::isTrackEvent() const
{
    // The cast gives both branches the same pointer type. A message is not considered, so a
    // reference to one answers false.
    const MEvent* event = midiEvent ? static_cast<const MEvent*>(midiEvent) : otherEvent;
    return event && event->isA("MTrackEvent");
}
