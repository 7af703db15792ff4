// The action targets: the operations each offers, the parameter values it
// installs, its script text, and what it changes. Every conversion
// saturates; a NaN or a division by 0 leaves the value as it was.

#include "midi/effects/base/pmidieffectrandom.h"
#include "midi/logical/lescript.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/logical/mfolderopencommand.h"
#include "base/controller/icontroller.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "midi/values/pmidinotevalue.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "base/time/cmdate.h"
#include "gui/colorsets/ucolorset.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmovecommand.h"
#include "model/project/pcolorcontroller.h"
#include "model/root/mroot.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "model/events/mevent.h"

#include "base/object/fclass.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using Veltraxon::String;

// Gives a copy of the run's state, read from the preset the line belongs to. An owner that is null
// or no logicalPreset gives a default context. Since it is a copy, a change reaches the preset
// when it is written back with `write`, as the Position action does with the item's position.
leContext leActionContext(const CmObject* owner)
{
    if (!owner || !owner->isA("logicalPreset")) return leContext{};
    return leContext::read(static_cast<const logicalPreset*>(owner)->getContext().data());
}

// Null counts as 0, so an operation can ask for a second parameter it does not have. A fraction
// survives in a UFloatValue; other classes answer with their whole number.
double leActionNumber(const UValue* value)
{
    if (!value) return 0.0;
    if (value->isA("UFloatValue")) return value->getFloatValue();
    return value->getValue();
}

UValue* leActionUInt(int32 minimum, int32 maximum)
{
    return new LeUIntValue(minimum, maximum);
}

UValue* leActionFloat(float minimum, float maximum)
{
    return new LeUFloatValue(minimum, maximum);
}

// Starts at 0 in the domain built from two null pointers, the tick domain the Position action
// works in when its context is musical or absent.
UValue* leActionMusicalTime(bool difference)
{
    const TTime musical(TTimeDomain(nullptr, nullptr), 0.0);
    if (difference) return new LeTTimeDiffValue(musical);
    return new LeTTimeValue(musical, false);
}

void leActionCodes(std::vector<int32>& codes, std::initializer_list<int32> list)
{
    codes.insert(codes.end(), list);
}

void leActionAppendWord(String& text, int32 code, bool raw)
{
    String word;
    LogicalSettings::lookup(code, raw, word);
    text.append(word);
}

// With `raw` set, a value prints as its plain number, except for the classes named in the
// condition, which have a text form of their own. A string value is appended as it stands in both
// modes, and a null value adds nothing.
void leActionAppendValue(String& text, const UValue* value, bool raw)
{
    if (!value) return;
    String form;
    if (raw && !value->isA("UFloatValue") && !value->isA("TTimeValueBase") && !value->isA("UStringValue") &&
        !value->isA("LeWordValue") && !value->isA("LeDomainTypeValue") && !value->isA("LeGenericOpValue"))
        form.printInt64(value->getValue());
    else if (value->isA("UStringValue"))
        form.assign(static_cast<const UStringValue*>(value)->getString());
    else
        value->toString(form);
    text.append(form);
}

// A blank, the target word, a blank and the operation word.
void leActionHead(String& text, int32 target, int32 operation, bool raw)
{
    text.append(u" ");
    leActionAppendWord(text, target, raw);
    text.append(u" ");
    leActionAppendWord(text, operation, raw);
}

// The shared arithmetic of the data values. False: leave the value.
bool leComputeValue(int32 operation, double cur, double low, double high, const UValue* first,
                    const UValue* second, const leEventRef& event, const leContext& run, double& result)
{
    // `result` is written on the way out with true, so a caller that gets false must not use it.
    // An operation the switch does not know leaves `r` at `cur`, which then counts as a normal
    // result.
    const double a = leActionNumber(first);
    const double b = leActionNumber(second);
    double r = cur;
    switch (operation)
    {
    case 300:
    case 307:
        r = cur * a;
        break;
    case 304:
        r = cur + a;
        break;
    case 306:
        r = cur - a;
        break;
    case 308:
        // Answers false before dividing, so the event keeps its value instead of getting an
        // infinity clamped to the top.
        if (a == 0.0) return false;
        r = cur / a;
        break;
    case 309:
    {
        // Rounds to the nearest multiple of `n`, with 0 taken as 1. For 61 and 12: 61 + 6 is 67,
        // less the remainder 7 gives 60. For 66 the sum is 72, which stays 72.
        double n = std::trunc(a);
        if (n == 0.0) n = 1.0;
        const double q = std::trunc(std::trunc(cur) + n / 2.0);
        r = q - std::fmod(q, n);
        break;
    }
    case 310:
    {
        // Over 32768 so the larger bound is the most a draw reaches.
        const double from = std::min(std::trunc(a), std::trunc(b));
        // The bounds may come in either order. For 10 and 20 the width is 11, so a draw of 16384
        // gives 10 + 5.5, and the caller cuts 15.5 to 15. The added 1 is what lets 20 come up as
        // often as the other numbers.
        r = from + PMidiEffectRandom::next15() * std::trunc(std::fabs(a - b) + 1.0) / 32768.0;
        break;
    }
    case 311:
    {
        const double lowEnd = std::min(a, b);
        const double highEnd = std::max(a, b);
        // Counts both ends: -5 to 5 is 11 steps. A draw of 0 adds -5, 16384 gives 16384 * 11 /
        // 32768 = 5 and so adds 0, and 32767 gives 10 and adds 5. The 64-bit width keeps the
        // product from overflowing.
        const int64 width = static_cast<int64>(std::trunc(highEnd + 1.0 - lowEnd));
        r = cur + std::trunc(lowEnd + static_cast<double>((PMidiEffectRandom::next15() * width) / 32768));
        break;
    }
    case 312:
        r = a;
        break;
    case 313:
    {
        // Mirrors `cur` around `a`: 50 around 60 becomes 70, and 70 becomes 50.
        const double d = std::trunc(std::fabs(cur - a));
        r = cur > a ? a - d : a + d;
        // A note is folded back by octaves instead of being clamped, so it keeps its pitch class:
        // 60 around 127 gives 194, which comes down six octaves to 122. A mirror result of 0 is
        // lifted to 12. For other events the centre 64 is a case of its own, 127 - `cur`, so that
        // 0 and 127 change places exactly; the plain mirror would turn 127 into 1.
        if (static_cast<int32>(event.getStatus()) == 0x90)
        {
            while (r > 127.0) r -= 12.0;
            while (r <= 0.0) r += 12.0;
        }
        else if (a == 64.0)
            r = 127.0 - cur;
        break;
    }
    case 314:
        // The note into the scale of parameter 2 above the root key of
        // parameter 1.
        if (second && second->isA("PMidiScaleValue"))
            r = const_cast<PMidiScaleValue*>(static_cast<const PMidiScaleValue*>(second))
                    ->mapNoteToScale(static_cast<int32>(std::trunc(cur)), static_cast<int32>(a));
        break;
    case 315:
        // Copies from the event as it is now, so an earlier action that changed value 1 shows
        // here.
        r = std::trunc(event.getValue1());
        break;
    case 316:
        r = std::trunc(event.getValue2());
        break;
    case 317:
    case 318:
    {
        // The event's position is relative to its context. The offset brings it to the scale the
        // two locators are compared on.
        const double offset = run.editContext ? run.editContext->getTimeOffset() : 0.0;
        const double position = event.getPosition() + offset;
        const double cs = run.leftLocator;
        const double ce = run.rightLocator;
        // Outside the locators the event stays as it is; both ends belong to the range. The test
        // for equal locators also keeps the next line from dividing by 0.
        if (cs == ce || position < cs || position > ce) return false;
        const double f = (position - cs) / (ce - cs);
        // 317 sets the value and 318 adds to it. With 317, a quarter of the way from 20 to 100
        // gives 20 + 80 * 0.25 = 40, and from 100 down to 20 gives 80. With 318, three quarters of
        // the way from -10 to 10 adds -10 + 15 = 5.
        if (operation == 317)
        {
            const double w = std::fabs(std::trunc(b - a));
            r = b > a ? a + w * f : a - w * f;
        }
        else
            r = cur + std::trunc(a + std::trunc(b - a) * f);
        break;
    }
    default:
        break;
    }
    // This must come before the clamp: comparisons with a NaN are false, so it would pass through
    // the clamp unchanged.
    if (std::isnan(r)) return false;
    result = std::clamp(r, low, high);
    return true;
}

// Value 1 to 3 and Channel: the number the item holds now.
double leCurrent(const leEventRef& event, int32 target)
{
    // These are the inputs for leComputeValue, read anew for each action, so several lines on the
    // same target build on each other's results.
    switch (target)
    {
    case 4002:
        return std::trunc(event.getValue1());
    case 4003:
        return std::trunc(event.getValue2());
    case 4004:
        return std::trunc(event.getValue3());
    default:
        return std::trunc(event.getChannel());
    }
}

// Tells whether the item carries MIDI data at all, either as a live message or as a stored MIDI
// event. Other items are refused by the data actions.
bool leHasData(const leEventRef& event)
{
    return event.message || event.midiEvent;
}

int32 leVariableValue(const UValue* name, int32 maximum)
{
    // Stays 0 when the parameter is no string or the settings do not exist yet, so the data value
    // is then set to 0 rather than kept.
    int32 value = 0;
    if (name && name->isA("UStringValue") && LogicalSettings::instance())
        LogicalSettings::instance()->getVariable(static_cast<const UStringValue*>(name)->getString().text16(), value);
    return std::clamp(value, 0, maximum);
}

// Answers 0 for an item without MIDI data and 1 otherwise, also when the arithmetic declined and
// nothing was written. The order is: current number, arithmetic, clamp, cut to a whole number, and
// then the setter of the target.
int32 leApplyData(leActionBase& line, const leEventRef& event, int32 maximum)
{
    if (!leHasData(event)) return 0;
    const int32 target = line.getTarget();
    double result = 0.0;
    if (line.getOperation() == 354)
        result = leVariableValue(line.getParameter1(), maximum);
    else
    {
        // Value 1 may pass 127 here because a pitch bend carries the excess into value 2 below.
        // For other events it is brought back to 0..127 when it is stored.
        const double high = target == 4002 ? 16129.0 : maximum;
        if (!leComputeValue(line.getOperation(), leCurrent(event, target), 0.0, high, line.getParameter1(),
                            line.getParameter2(), event, leActionContext(line.getPreset()), result))
            return 1;
    }
    const int32 r = leScript::truncateSaturating(result);
    switch (target)
    {
    case 4002:
        // The result is split into a low part of 7 bits and a carry. With value 2 at 64, a result
        // of 300 stores 300 % 128 = 44 in value 1 and 64 + 2 = 66 in value 2.
        if (static_cast<int32>(event.getStatus()) == 0xE0)
        {
            // A bend past the top stays at the top instead of wrapping.
            const int32 high = static_cast<int32>(event.getValue2()) + r / 128;
            // With value 2 at 127, a result of 130 would carry to 128, which does not fit into 7
            // bits, so both parts go to 127.
            if (high > 127)
            {
                event.setValue1(127);
                event.setValue2(127);
            }
            else
            {
                event.setValue1(r % 128);
                event.setValue2(high);
            }
        }
        else
            event.setValue1(std::clamp(r, 0, 127));
        break;
    case 4003:
        // No clamp is needed here or in the cases below: both ways of getting `result` have
        // already limited it to 0..`maximum`.
        event.setValue2(r);
        break;
    case 4004:
        event.setValue3(r);
        break;
    default:
        event.setChannel(r);
        break;
    }
    return 1;
}

std::string leActionBytes(const char16* text)
{
    return leScript::toUtf8(text);
}

// "%lf %lf" by the count into the parameters, floats or whole numbers.
int32 leParseCount(leActionBase& line, const char16* text, int32 count)
{
    // An operation without parameters accepts whatever text follows it, even none.
    if (count <= 0) return 1;
    if (!text) return 0;
    double numbers[2] = {};
    // Fewer numbers than asked for are accepted as long as there is one; a parameter without a
    // number keeps the value setOperation gave it.
    const int32 read = leScript::scanNumbers(leActionBytes(text), std::min(count, 2), 0, numbers);
    for (int32 i = 0; i < read; ++i)
    {
        UValue* value = i == 0 ? line.getParameter1() : line.getParameter2();
        // A NaN is skipped but still counts as read, so the line is accepted. The float branch
        // limits the number to 3.0e38 because a larger double may not fit into a float; the other
        // branch saturates.
        if (!value || std::isnan(numbers[i])) continue;
        if (value->isA("UFloatValue"))
            value->setFloatValue(static_cast<float>(std::clamp(numbers[i], -3.0e38, 3.0e38)), false);
        else
            value->setValue(leScript::truncateSaturating(numbers[i]));
    }
    return read > 0 ? 1 : 0;
}

// Works on the UTF-16 text while the callers test for a word on its UTF-8 bytes: the byte scan
// decides whether there is a word, and this supplies the text that is stored. Null, empty or blank
// text gives an empty string.
std::u16string leFirstWord16(const char16* text)
{
    const std::u16string_view view(text ? text : u"");
    const size_t start = view.find_first_not_of(u" \t\n\v\f\r");
    if (start == std::u16string_view::npos) return {};
    const size_t end = view.find_first_of(u" \t\n\v\f\r", start);
    return std::u16string(view.substr(start, end == std::u16string_view::npos ? view.size() - start : end - start));
}

void leSetString(UValue* value, const std::u16string& text)
{
    if (value && value->isA("UStringValue")) static_cast<UStringValue*>(value)->setString(text.c_str());
}

const UTranslatedString gLeEnterName(u"Enter Name");

} // namespace

// The count steers both print and parse, so the two must agree for a printed line to read back.
// Codes outside 300..354 have no parameters.
int32 leActionBase::parameterCount(int32 code) const
{
    switch (code)
    {
    case 310:
    case 311:
    case 314:
    case 317:
    case 318:
    case 329:
    case 330:
    case 351:
    case 352:
    case 353:
        return 2;
    case 315:
    case 316:
    case 325:
    case 345:
    case 346:
    case 355:
        return 0;
    default:
        return code >= 300 && code < 355 ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------
// Value 1, 2, 3 and Channel

namespace
{

// Installs the operation together with two fresh values whose class and range fit it. Whatever the
// old parameters held is lost, so numbers are parsed after this call, not before. setParameters
// takes over the reference a new value is made with; callers that hand back an existing value add
// one first.
void leDataOperation(leActionBase& line, int32 target, int32 kind, int32 code)
{
    line.setOperationCode(code);
    if (code == 354)
    {
        // Parameter 1 holds the variable's name, looked up when the action is applied, so a later
        // change of the variable takes effect without touching the line.
        line.setParameters(new UStringValue(gLeEnterName.getText()), leActionUInt(0, target == 4005 ? 15 : 127));
        return;
    }
    if (target == 4005)
    {
        // An amount to add or subtract is a plain number from 0 to 15, while a target or a random
        // bound is a channel and uses the channel value class.
        if (code == 304 || code == 306)
            line.setParameters(leActionUInt(0, 15), leActionUInt(0, 15));
        else
            line.setParameters(new LEMidiChannelValue(0, 15), new LEMidiChannelValue(0, 15));
        return;
    }
    // Factors are floats, so 1.5 is possible; offsets reach down to -100, so 311 and 318 can lower
    // a value as well as raise it. For value 1, `kind` picks how the number is shown for 310, 312
    // and 313: 1 as a note, 2 as a controller, otherwise as a plain number.
    if (code == 307 || code == 308)
        line.setParameters(leActionFloat(0.0f, 127.0f), leActionFloat(0.0f, 127.0f));
    else if (code == 311 || code == 318)
        line.setParameters(leActionUInt(-100, 127), leActionUInt(-100, 127));
    else if (target == 4002 && code == 314)
        line.setParameters(new PMidiKeyValue(0), new PMidiScaleValue(0));
    else if (target == 4002 && (code == 310 || code == 312 || code == 313) && kind == 1)
        line.setParameters(new PMidiNoteValue(0, 127), new PMidiNoteValue(0, 127));
    else if (target == 4002 && (code == 310 || code == 312 || code == 313) && kind == 2)
        line.setParameters(new PControllerValue(0), new PControllerValue(0));
    else
        line.setParameters(leActionUInt(0, 127), leActionUInt(0, 127));
}

void lePrintData(const leActionBase& line, String& text, bool raw)
{
    leActionHead(text, line.getTarget(), line.getOperation(), raw);
    text.append(u" ");
    // Asks the line itself, not the base table, because the Position line counts its unit as one
    // more parameter.
    const int32 count = line.parameterCount(line.getOperation());
    if (count >= 1)
    {
        leActionAppendValue(text, line.getParameter1(), raw);
        text.append(u" ");
    }
    if (count >= 2) leActionAppendValue(text, line.getParameter2(), raw);
}

int32 leParseData(leActionBase& line, const char16* text)
{
    // The variable's name is text, so it cannot go through the number scan. The word has to be
    // there: without it the line is rejected and the placeholder name stays.
    if (line.getOperation() == 354)
    {
        if (!text) return 0;
        std::string word;
        if (!leScript::scanWord(leActionBytes(text), leScript::kWordBytes, word)) return 0;
        leSetString(line.getParameter1(), leFirstWord16(text));
        return 1;
    }
    return leParseCount(line, text, line.parameterCount(line.getOperation()));
}

} // namespace

// The four data targets differ in the code they install for and in the largest value they store;
// the rest is shared. `operations` stays outside the macro because the targets offer different
// lists.
#define LE_DATA_ACTION(Name, Target, Maximum)                                                                 \
    bool Name::print(String& text, bool raw) const                                                            \
    {                                                                                                         \
        lePrintData(*this, text, raw);                                                                        \
        return true;                                                                                          \
    }                                                                                                         \
    int32 Name::apply(const leEventRef& event)                                                                \
    {                                                                                                         \
        return leApplyData(*this, event, Maximum);                                                            \
    }                                                                                                         \
    int32 Name::parse(const char16* text)                                                                     \
    {                                                                                                         \
        return leParseData(*this, text);                                                                      \
    }                                                                                                         \
    void Name::setOperation(int32 kind, int32 code)                                                           \
    {                                                                                                         \
        leDataOperation(*this, Target, kind, code);                                                           \
    }

// Channels are stored from 0, hence 15 as the largest, while the three data values use the 7-bit
// range of MIDI.
LE_DATA_ACTION(leActionTargetValue1, 4002, 127)
LE_DATA_ACTION(leActionTargetValue2, 4003, 127)
LE_DATA_ACTION(leActionTargetValue3, 4004, 127)
LE_DATA_ACTION(leActionTargetChannel, 4005, 15)
#undef LE_DATA_ACTION

bool leActionTargetValue1::operations(std::vector<int32>& codes) const
{
    codes.clear();
    leActionCodes(codes, {304, 306, 307, 308, 309, 310, 312, 311, 316});
    // The two ramps need an edit position between the locators, so they are offered for editing
    // but not in a real-time context. The end mark comes last, after this optional part.
    if (!leActionContext(preset).realTime) leActionCodes(codes, {317, 318});
    codes.push_back(kEndOfCodes);
    return true;
}

bool leActionTargetValue2::operations(std::vector<int32>& codes) const
{
    codes.clear();
    // Unlike value 1, this list has the mirror 313, and it copies from value 1 with 315 where
    // value 1 copies from value 2 with 316.
    leActionCodes(codes, {304, 306, 307, 308, 309, 310, 312, 311, 315, 313});
    if (!leActionContext(preset).realTime) leActionCodes(codes, {317, 318});
    codes.push_back(kEndOfCodes);
    return true;
}

bool leActionTargetValue3::operations(std::vector<int32>& codes) const
{
    codes.clear();
    leActionCodes(codes, {304, 306, 307, 308, 309, 310, 312, 311, 315, 313});
    if (!leActionContext(preset).realTime) leActionCodes(codes, {317, 318});
    codes.push_back(kEndOfCodes);
    return true;
}

bool leActionTargetChannel::operations(std::vector<int32>& codes) const
{
    // The list has no ramps, so it is the same in both contexts and the preset's state need not be
    // read.
    codes.assign({304, 306, 312, 310, kEndOfCodes});
    return true;
}

// ---------------------------------------------------------------------------
// Length

bool leActionTargetLength::operations(std::vector<int32>& codes) const
{
    codes.assign({304, 306, 307, 308, 309, 312, 310, kEndOfCodes});
    return true;
}

void leActionTargetLength::setOperation(int32 /*kind*/, int32 code)
{
    operation = code;
    // A factor stays within 0..100; the other operations take an amount of time and need the wide
    // range. Neither can be negative, so 304 lengthens and 306 shortens.
    if (code == 307 || code == 308)
        setParameters(leActionFloat(0.0f, 100.0f), leActionFloat(0.0f, 100.0f));
    else
        setParameters(leActionFloat(0.0f, 8388607.0f), leActionFloat(0.0f, 8388607.0f));
}

int32 leActionTargetLength::apply(const leEventRef& event)
{
    const leContext run = leActionContext(preset);
    // A live message has no length to change, and a track is not resized by this action. The
    // answer 0 tells the caller that the line did not act.
    if (run.realTime || event.isTrackEvent()) return 0;
    double a = leActionNumber(parameter1);
    double b = leActionNumber(parameter2);
    const double start = event.getPosition();
    double length = event.getLength();
    const bool musical = run.editContext && run.editContext->getDomain().isMusical();
    // The length is taken as the distance between two converted points, not converted by itself,
    // because the conversion works on positions. The way back below uses the same `start`, so an
    // unchanged length returns to where it was.
    if (musical)
        length = run.editContext->localToMusical(start + length) - run.editContext->localToMusical(start);
    else if (operation == 304 || operation == 306 || operation == 310)
    {
        // Milliseconds in a linear context.
        a /= 1000.0;
        // 307 and 308 do not come here because their parameter is a factor, not a time.
        b /= 1000.0;
    }
    double result = length;
    switch (operation)
    {
    case 304:
        result = length + a;
        break;
    case 306:
        result = length - a;
        break;
    case 307:
        result = length * a;
        break;
    case 308:
        // A divisor of 0 leaves `result` at the present length.
        if (a != 0.0) result = length / a;
        break;
    case 309:
    {
        // Rounds down, where the data values round to the nearest: a length of 500 with a step of
        // 120 becomes 480. A step that cuts to 0 leaves the length as it is.
        const double n = std::trunc(a);
        if (n != 0.0) result = std::trunc(length) - std::fmod(std::trunc(length), n);
        break;
    }
    case 310:
        result = std::min(std::trunc(a), std::trunc(b)) +
                 (std::fabs(a - b) + 1.0) * PMidiEffectRandom::next15() / 32768.0;
        break;
    case 312:
        result = a;
        break;
    default:
        break;
    }
    // Answers 1 without a change: the line applied to this item, but its result cannot be stored.
    if (!std::isfinite(result)) return 1;
    // Subtracting more than the length gives 0, not a negative length.
    result = std::max(result, 0.0);
    // Adds the new length to the start in musical time and converts the end point back, so the
    // local length fits the tempo at this place.
    if (musical)
        result = run.editContext->musicalToLocal(run.editContext->localToMusical(start) + result) - start;
    event.setLength(result);
    return 1;
}

int32 leActionTargetLength::parse(const char16* text)
{
    // Takes one number whatever the operation, to match print, which writes just the first
    // parameter.
    return leParseCount(*this, text, 1);
}

bool leActionTargetLength::print(String& text, bool raw) const
{
    leActionHead(text, 4001, operation, raw);
    text.append(u" ");
    if (parameterCount(operation) >= 1)
    {
        leActionAppendValue(text, parameter1, raw);
        text.append(u" ");
    }
    return true;
}

// ---------------------------------------------------------------------------
// Position: the lists and the text; moving is the run's.

int32 leActionTargetStart::parameterCount(int32 code) const
{
    // The four time operations hold a unit beside their amount, so 304 counts 1 + 1 = 2. The extra
    // one follows the operation now installed, not `code`.
    const int32 own = operation;
    return leActionBase::parameterCount(code) + (own == 303 || own == 304 || own == 306 || own == 312 ? 1 : 0);
}

bool leActionTargetStart::operations(std::vector<int32>& codes) const
{
    codes.assign({304, 306, 307, 308, 309, 311, 312, 325, kEndOfCodes});
    return true;
}

void leActionTargetStart::setOperation(int32 /*kind*/, int32 code)
{
    // The line leaves the old unit before setParameters replaces it; otherwise `watched` would
    // point to a value the line no longer holds. watchUnit at the end takes up the new one, if
    // there is one.
    if (watched) watched->removeDependent(this);
    watched = nullptr;
    operation = code;
    // An offset is a time difference and 312 a point in time, and both pair with a unit of 0..3.
    // The lower bound of a divisor is 1, which keeps 0 out of the field. 311 takes offsets from
    // -100 to 200.
    if (code == 303 || code == 304 || code == 306)
        setParameters(leActionMusicalTime(true), new LeDomainTypeValue(0, 3));
    else if (code == 312)
        setParameters(leActionMusicalTime(false), new LeDomainTypeValue(0, 3));
    else if (code == 307 || code == 308)
        setParameters(leActionFloat(code == 307 ? 0.0f : 1.0f, 100.0f), leActionUInt(0, 0));
    else if (code == 311)
        setParameters(leActionUInt(-100, 200), leActionUInt(-100, 200));
    else
        setParameters(leActionUInt(0, 134217727), leActionUInt(0, 134217727));
    watchUnit();
}

namespace
{

// A time in the working domain. Ticks count as they stand; a linear time
// becomes ticks at the project's tempo when the working domain is musical
// and `project` gives the project's musical domain.
double leActionTimeIn(const TTime& time, const TTimeDomain& working, const TTimeDomain* project)
{
    // Seconds cannot become ticks without a tempo, and the plain tick domain has none. The time is
    // therefore converted through the project's domain, and the number of ticks is used as it
    // stands.
    if (project && working.isMusical() && !time.domain.isMusical()) return TTime(*project, time).value;
    return TTime(working, time).value;
}

// The amount a parameter stands for in the working domain: a time value's
// time (a difference for a difference value), else its plain number.
double leActionAmountIn(const UValue* value, const TTimeDomain& working, const TTimeDomain* project)
{
    if (!value) return 0.0;
    // Both ends are converted and then subtracted, so an offset in seconds becomes the number of
    // ticks between its two ends.
    if (value->isA("TDiffTimeValue"))
    {
        auto* difference = static_cast<const TDiffTimeValue*>(value);
        return leActionTimeIn(difference->getEnd(), working, project) -
               leActionTimeIn(difference->getStart(), working, project);
    }
    if (value->isA("TTimeValue"))
        return leActionTimeIn(static_cast<const TTimeValue*>(value)->getTime(), working, project);
    // Reached by factors and by a plain amount installed for an unknown unit; the number counts
    // directly in the working domain.
    return leActionNumber(value);
}

} // namespace

leActionTargetStart::leActionTargetStart(const leActionTargetStart& other) : leActionBase(other), word(other.word)
{
    // Being registered on a unit belongs to one line, so the copy registers itself on the unit it
    // holds instead of taking over `watched` from `other`.
    watchUnit();
}

leActionTargetStart::~leActionTargetStart()
{
    // Without this the unit, if something else still holds it, would go on sending changes to a
    // destroyed line.
    if (watched) watched->removeDependent(this);
}

void leActionTargetStart::watchUnit()
{
    // The same unit is not registered twice. When the second parameter is no unit, as with 307 or
    // 311, `watched` ends up null and the line listens to nothing.
    if (watched == parameter2) return;
    if (watched) watched->removeDependent(this);
    watched = parameter2 && parameter2->isA("LeDomainTypeValue") ? parameter2 : nullptr;
    if (watched) watched->addDependent(this);
}

void leActionTargetStart::update(CmObject* sender, int32 message)
{
    // The unit is going away by itself, so the pointer is dropped without calling removeDependent
    // on it.
    if (sender && sender == watched && message == UValue::kDestroyed)
    {
        watched = nullptr;
        return;
    }
    // Reacts to the user picking another unit: the amount is replaced by a new value in that unit,
    // while the unit object stays the same. Other messages, and those from other senders, go to
    // the base.
    if (sender && sender == watched && message == UValue::kChanged && operation != 311)
    {
        // A new unit: the amount starts from 0 in the unit's domain.
        const bool difference = operation == 303 || operation == 304 || operation == 306;
        // Unit 0 keeps this tick domain, which is why its case below has nothing to do.
        TTimeDomain domain(nullptr, nullptr);
        TGTransport* transport = TGTransport::getGlobal();
        UValue* made = nullptr;
        switch (watched->getValue())
        {
        case 0:
            break;
        case 1:
            domain = TTimeDomain(TTimeDomain::kSeconds, 1.0);
            break;
        case 2:
            // The sample rate is read at the moment the unit changes; without a transport, 44100
            // stands in. Frames do the same with a rate of 25.
            domain = TTimeDomain(TTimeDomain::kSamples, transport ? transport->getSampleRate() : 44100.0);
            break;
        case 3:
            domain = TTimeDomain(transport ? transport->getFrameRateType() : TTimeDomain::kFrames25, 1.0);
            break;
        default:
            // A unit outside 0..3 has no domain, so it gets a plain number field in place of a
            // time.
            made = new LeUFloatValue(0.0f, 134217728.0f);
            break;
        }
        if (!made)
        {
            const TTime zero(domain, 0.0);
            if (difference)
                made = new LeTTimeDiffValue(zero);
            else
                made = new LeTTimeValue(zero, false);
        }
        UValue* unit = parameter2;
        // setParameters takes over a reference to what it is given and replaces what the line
        // held. The added reference keeps the unit alive while it is handed back to its own line.
        // `watched` stays valid because the object is the same.
        unit->addRef();
        setParameters(made, unit);
        return;
    }
    leActionBase::update(sender, message);
}

// Brings the parameters back to the classes the time operations rely on while keeping what fits.
// Other operations have nothing to repair. An amount of the wrong class is replaced by one in
// ticks that takes over its whole number.
void leActionTargetStart::repairParameters()
{
    const bool difference = operation == 303 || operation == 304 || operation == 306;
    if (!difference && operation != 312) return;
    UValue* unit = parameter2;
    // A fitting unit is kept and gets a reference for setParameters; a new one already comes with
    // its own. The amount below follows the same rule.
    if (unit && unit->isA("LeDomainTypeValue"))
        unit->addRef();
    else
        unit = new LeDomainTypeValue(0, 3);
    UValue* amount = parameter1;
    const char8* kind = difference ? "LeTTimeDiffValue" : "LeTTimeValue";
    if (amount && amount->isA(kind))
        amount->addRef();
    else
    {
        const int32 number = amount ? amount->getValue() : 0;
        amount = leActionMusicalTime(difference);
        amount->setValue(number);
    }
    // The order is the same as in setOperation: let go of the old unit, replace the parameters,
    // then watch. The pointer is cleared so that watchUnit registers again even if the unit is the
    // same object.
    if (watched) watched->removeDependent(this);
    watched = nullptr;
    setParameters(amount, unit);
    watchUnit();
}

// Computes the new start in the working domain, converts it back to the container's local time and
// stores it. Multiplying and dividing are the exception and stay local throughout. Depending on
// the preset's function, the position is then also noted in the context and turned into a command.
int32 leActionTargetStart::apply(const leEventRef& event)
{
    const leContext run = leActionContext(preset);
    if (run.realTime || event.isTrackEvent()) return 0;
    MContext* context = run.editContext;
    const double s0 = event.getPosition();
    const double e0 = s0 + event.getLength();
    // Musical amounts count at 480 ticks a quarter.
    constexpr double k = 1.0;
    const bool linear = context && !context->getDomain().isMusical();
    // Ticks need no tempo to stay ticks.
    const TTimeDomain working = linear ? context->getDomain() : TTimeDomain(nullptr, nullptr);
    double s = s0;
    double e = e0;
    // A linear context needs its offset added to get from local to project time, while
    // localToMusical does the whole step for a musical one. Without a context, start and end stay
    // local.
    if (context && linear)
    {
        s = s0 + context->getTimeOffset();
        e = e0 + context->getTimeOffset();
    }
    else if (context)
    {
        s = context->localToMusical(s0);
        e = context->localToMusical(e0);
    }
    const bool timed = operation == 303 || operation == 304 || operation == 306 || operation == 312;
    // Seconds in a musical context count at the project's tempo.
    const TTimeDomain* project = context && !linear ? &context->getDomain() : nullptr;
    // Time parameters are converted into the working domain; factors, steps and random bounds are
    // plain numbers.
    const double a = timed ? leActionAmountIn(parameter1, working, project) : leActionNumber(parameter1);
    double p = s;
    switch (operation)
    {
    case 303:
    case 304:
        p = s + a * k;
        break;
    case 306:
        p = s - a * k;
        break;
    case 307:
        // Scales the local start `s0`, not `s`, so the distance from the start of the container is
        // what grows. The conversion back is skipped for this case and the next one.
        p = a * s0;
        break;
    case 308:
        if (a == 0.0) return 1;
        p = s0 / a;
        break;
    case 309:
    {
        // Rounds down to the grid: a start at 1000 with a step of 480 goes to 1000 - 40 = 960. A
        // step of 0 leaves the event where it is.
        const double n = std::trunc(a);
        if (n == 0.0) return 1;
        p = s - std::fmod(std::trunc(s), n);
        break;
    }
    case 311:
    {
        const auto low = static_cast<int64>(std::trunc(a));
        const auto high = static_cast<int64>(std::trunc(leActionNumber(parameter2)));
        // Dividing by 32767 lets the largest draw reach the second bound: for -10 and 10, a draw
        // of 0 gives -10 and 32767 gives 20 - 10 = 10. Bounds in falling order work too, since the
        // difference is then negative. The product is taken in 64 bits.
        p = s + k * static_cast<double>(static_cast<int64>(PMidiEffectRandom::next15()) * (high - low) / 32767 + low);
        break;
    }
    case 312:
        p = a * k;
        break;
    case 325:
        // Moves the event to its own end, so it starts where it used to stop.
        p = e;
        break;
    default:
        return 1;
    }
    if (!std::isfinite(p)) return 1;
    // Undoes the step made before the switch, with the same offset or musical conversion. Without
    // a context there was no such step.
    if (operation != 307 && operation != 308 && context)
        p = linear ? p - context->getTimeOffset() : context->musicalToLocal(p);
    // Nothing moves before the start of its container.
    p = std::max(p, 0.0);
    event.setPosition(p);
    if (preset && preset->isA("logicalPreset"))
    {
        auto* owner = static_cast<logicalPreset*>(preset);
        // With Copy and Extract, the event's position changes but the context keeps the old one
        // and no move command is added.
        const int32 function = owner->getFunction();
        if (function != logicalPreset::kCopy && function != logicalPreset::kExtract)
        {
            // Reads the context again, changes one field and writes it back, so the other fields
            // keep what the preset holds now. Later readers then find the item at its new place.
            leContext next = leContext::read(owner->getContext().data());
            next.itemPosition = p;
            next.write(owner->getContext().data());
            // Another object moves through a command; a part's MIDI event is
            // the run's working copy, whose change the run commits.
            if (event.otherEvent && owner->getPreparer() && owner->getTargetContainer())
                owner->getPreparer()->addCommand(
                    new MMoveInsideCommand(event.otherEvent, owner->getTargetContainer(), p, 0, -1));
        }
    }
    return 1;
}

int32 leActionTargetStart::parse(const char16* text)
{
    // The smaller count leaves out the unit, which is not a number: 304 has 2 parameters but reads
    // 1 number, and 311 reads both of its bounds.
    return leParseCount(*this, text, std::min(parameterCount(operation), leActionBase::parameterCount(operation)));
}

bool leActionTargetStart::print(String& text, bool raw) const
{
    lePrintData(*this, text, raw);
    return true;
}

// ---------------------------------------------------------------------------
// Type

bool leActionTargetTypes::operations(std::vector<int32>& codes) const
{
    codes.assign({312, kEndOfCodes});
    return true;
}

void leActionTargetTypes::setOperation(int32 /*kind*/, int32 code)
{
    operation = code;
    setParameters(new LeTypeValue(0, 5), leActionUInt(0, 255));
}

int32 leActionTargetTypes::apply(const leEventRef& event)
{
    if (!parameter1) return 0;
    const int32 code = parameter1->getValue();
    // A part's event becomes an event of the new kind once the run has
    // applied every action to its working copy: the run makes it.
    if (!event.message)
    {
        // For a stored event the new kind is just noted in the preset. Items that are neither a
        // message nor such an event are refused, as is a line outside a preset.
        if (!event.midiEventTest || !preset || !preset->isA("logicalPreset")) return 0;
        static_cast<logicalPreset*>(preset)->setPendingType(code);
        return 1;
    }
    // A status byte has its top bit set, so a code below 0x80 cannot be one; the message then
    // stays as it is.
    if (code < 0x80 || code > 0xFF) return 1;
    const uint8 status = event.message->getStatusByte();
    // A channel message keeps its channel in the low four bits: code 0xB0 on status 0x93 gives
    // 0xB3. System messages from 0xF0 up have no channel, so if either side is one, the code is
    // stored whole.
    if (code < 0xF0 && status < 0xF0)
        event.message->setStatusByte(static_cast<uint8>((code & 0xF0) | (status & 0x0F)));
    else
        event.message->setStatusByte(static_cast<uint8>(code));
    return 1;
}

// Accepts an index, the name of a registered class, or both tests failing with the answer 0.
int32 leActionTargetTypes::parse(const char16* text16)
{
    if (!text16) return 0;
    const std::string bytes = leActionBytes(text16);
    int32 number = 0;
    const bool haveNumber = leScript::scanInteger(bytes, number);
    if (haveNumber && parameter1) parameter1->setValue(number);
    std::string word;
    if (!leScript::scanWord(bytes, leScript::kWordBytes, word)) return haveNumber ? 1 : 0;
    const std::u16string name = leFirstWord16(text16);
    text.assign(name.c_str());
    const FClassRegistry* registry = FClassRegistry::instance();
    // A word that names a class is remembered as text and printed back in place of the number. The
    // parameter is set to 0 so that no earlier type stays behind it. A word that is no class
    // clears `firstWord`, and the number counts again.
    firstWord = registry && registry->find(word.c_str()) ? 1 : 0;
    if (firstWord && parameter1) parameter1->setValue(0);
    return haveNumber || firstWord ? 1 : 0;
}

bool leActionTargetTypes::print(String& out, bool raw) const
{
    leActionHead(out, 4006, operation, raw);
    out.append(u" ");
    if (firstWord)
        out.append(text);
    else if (parameter1)
    {
        // The index: what the reader takes back.
        String number;
        // A stored line may hold another value class: its plain number then.
        number.printInt64(parameter1->isA("LeTypeValue") ? static_cast<const LeTypeValue*>(parameter1)->getIndex()
                                                         : parameter1->getValue());
        if (raw)
            out.append(number);
        else
            leActionAppendValue(out, parameter1, false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Property

bool leActionTargetFlags::operations(std::vector<int32>& codes) const
{
    codes.assign({323, 324, kEndOfCodes});
    return true;
}

void leActionTargetFlags::setOperation(int32 /*kind*/, int32 code)
{
    operation = code;
    setParameters(leActionUInt(0, 127), leActionUInt(0, 127));
}

int32 leActionTargetFlags::apply(const leEventRef& /*event*/)
{
    // Kept in presets; setting a property changes nothing yet.
    return 1;
}

int32 leActionTargetFlags::parse(const char16* text)
{
    if (!text) return 0;
    // The keyword tables must be built before they are searched; print makes the same call.
    LogicalSettings::buildTables();
    const std::u16string word = leFirstWord16(text);
    const int32 code = leScript::longestKeyword(LogicalSettings::getFlags(), LogicalSettings::kFlagCount, word.c_str(), 0);
    // An unknown word leaves the parameter alone, and the line is still accepted.
    if (code >= 0 && parameter1) parameter1->setValue(code);
    return 1;
}

bool leActionTargetFlags::print(String& text, bool raw) const
{
    leActionHead(text, 4008, operation, raw);
    text.append(u" ");
    LogicalSettings::buildTables();
    const int32 code = parameter1 ? parameter1->getValue() : 0;
    // A code without a keyword prints nothing after the operation. The raw form writes the keyword
    // that parse looks for, the other form the text for display.
    if (const LogicalKeyword* word = LogicalSettings::find(LogicalSettings::getFlags(), LogicalSettings::kFlagCount, code))
    {
        if (raw)
            text.append(word->keyword);
        else
            text.append(word->text);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Track operation: the lists and the text; the switches are the run's.

bool leActionTargetTrackOp::operations(std::vector<int32>& codes) const
{
    codes.assign({331, 332, 333, 334, 335, 337, 338, 339, 340, 341, 342, kEndOfCodes});
    return true;
}

void leActionTargetTrackOp::setOperation(int32 /*kind*/, int32 code)
{
    operation = code;
    // Most switches take a choice of 0..2, which apply reads as on, off and toggle. 345 and 346
    // are plain triggers with a single choice, and 343 and 344 take text.
    if (code == 343 || code == 344)
        setParameters(new UStringValue(), leActionUInt(0, 1));
    else if (code == 345 || code == 346)
        setParameters(new LeGenericOpValue(0, 0, code), leActionUInt(0, 1));
    else
        setParameters(new LeGenericOpValue(0, 2, code), leActionUInt(0, 1));
}

namespace
{

// The run's preparer and the node a command on the subject addresses: the
// subject's own, else the run's container.
MCommandPreparer* leRunPreparer(CmObject* owner)
{
    // Null when the line belongs to no preset or no run has set a preparer; callers then add no
    // command.
    return owner && owner->isA("logicalPreset") ? static_cast<logicalPreset*>(owner)->getPreparer() : nullptr;
}

MDataNode* leRunNode(CmObject* owner, MEvent* subject)
{
    // The subject's own parent comes first because a run may cover items from several containers.
    // The run's container serves a subject without a parent.
    if (MDataNode* node = subject ? subject->getParentNode() : nullptr) return node;
    return owner && owner->isA("logicalPreset") ? static_cast<logicalPreset*>(owner)->getTargetContainer() : nullptr;
}

} // namespace

// Rebuilds both parameters in the classes the installed operation needs and carries the number
// over. The 128 has no effect, since setOperation ignores its first argument.
void leActionTargetTrackOp::repairParameters()
{
    const int32 number = parameter1 ? parameter1->getValue() : 0;
    setOperation(128, operation);
    if (parameter1) parameter1->setValue(number);
}

int32 leActionTargetTrackOp::apply(const leEventRef& event)
{
    // A missing track or parameter gives 1, so the line counts as done without having changed
    // anything.
    MEvent* track = event.otherEvent ? event.otherEvent : event.midiEventTest;
    if (!track || !parameter1) return 1;
    const int32 mode = parameter1->getValue();
    if (operation == 331)
    {
        MCommandPreparer* preparer = leRunPreparer(preset);
        // Opening a folder goes through a command, unlike the switches below, so it needs the
        // run's preparer. For a track that is no folder nothing happens.
        if (preparer && track->isA("MFolderTrack"))
            preparer->addCommand(new MFolderOpenCommand(track, track->getChildNode(), static_cast<uint16>(mode)));
        return 1;
    }
    if (operation == 345 || operation == 346)
    {
        // A MIDI track sends at once, as its switches change at once: no
        // command.
        MMidiTrack* output = track->isA("MMidiTrackEvent") ? static_cast<MMidiTrackEvent*>(track)->getMidiTrack()
                                                           : nullptr;
        if (output && operation == 345) output->sendPatch();
        if (output && operation == 346) output->resetMidi();
        return 1;
    }
    // The track's switches, straight on its controller: no command.
    const bool midi = track->isA("MMidiTrackEvent");
    const char8* name = nullptr;
    switch (operation)
    {
    case 332:
        name = "recordEnable";
        break;
    case 333:
        name = "monitor";
        break;
    case 334:
        name = "solo";
        break;
    case 335:
        name = "mute";
        break;
    case 336:
        name = "locked";
        break;
    case 337:
        name = "readEnable";
        break;
    case 338:
        name = "writeEnable";
        break;
    case 339:
        name = "eqs:bypass";
        break;
    case 340:
        name = midi ? "insertsBypass" : "inserts:bypass";
        break;
    case 341:
        name = midi ? "sendsBypass" : "sends:bypass";
        break;
    case 342:
        name = "viewOrderType";
        break;
    default:
        return 1;
    }
    // The event hands out a reference of its controller.
    CmObject* controller = track->getController();
    UValue* value = nullptr;
    void* face = nullptr;
    if (controller && controller->isA("PTrackController") &&
        controller->queryInterface(IController::iid, &face) == Veltraxon::kResultOk && face)
    {
        // The interface is released at once, but `value` is still used afterwards; it is the
        // reference in `controller` that keeps its owner alive until then, so releaseRef comes
        // last.
        value = static_cast<IController*>(face)->getValue(name);
        static_cast<IController*>(face)->release();
    }
    if (value)
    {
        // Mode 0 switches on and 1 off, the reverse of the stored number; 2 turns the present
        // state round, where any number other than 0 counts as on.
        if (mode == 2)
            value->setValue(value->getValue() == 0 ? 1 : 0);
        else
            value->setValue(mode == 0 ? 1 : 0);
    }
    if (controller) controller->releaseRef();
    return 1;
}

int32 leActionTargetTrackOp::parse(const char16* text)
{
    if (!text) return 0;
    const std::u16string word = leFirstWord16(text);
    std::string bytes;
    // Text without a word is accepted and leaves the choice as setOperation made it, which suits
    // the triggers 345 and 346, printed without a parameter.
    if (!leScript::scanWord(leActionBytes(text), leScript::kWordBytes, bytes)) return 1;
    if (parameter1) parameter1->fromString(word.c_str());
    return 1;
}

bool leActionTargetTrackOp::print(String& text, bool raw) const
{
    leActionHead(text, 4012, operation, raw);
    text.append(u" ");
    if (parameterCount(operation) >= 1)
    {
        leActionAppendValue(text, parameter1, raw);
        text.append(u" ");
    }
    return true;
}

// ---------------------------------------------------------------------------
// Name

bool leActionTargetName::operations(std::vector<int32>& codes) const
{
    codes.assign({326, 327, 328, 329, 330, kEndOfCodes});
    return true;
}

void leActionTargetName::setOperation(int32 /*kind*/, int32 code)
{
    operation = code;
    // Replacing needs two texts, what to find and what to put there. For the others parameter 2 is
    // a number, which 329 uses as its first count.
    if (code == 330)
        setParameters(new UStringValue(), new UStringValue());
    else
        setParameters(new UStringValue(), leActionUInt(0, 1000));
}

FString leActionTargetName::makeName(const char16* current16, const char16* date16)
{
    const std::u16string current(current16 ? current16 : u"");
    const std::u16string date(date16 ? date16 : u"");
    std::u16string given;
    if (parameter1 && parameter1->isA("UStringValue"))
    {
        const char16* text = static_cast<const UStringValue*>(parameter1)->getString().text16();
        given = text ? text : u"";
    }
    // The word Date stands for today's date when text is added after or before the name. The other
    // operations take it literally.
    const bool isDate = given == u"Date";
    std::u16string result;
    switch (operation)
    {
    case 326:
        result = given;
        break;
    case 327:
        // The date is set off by a blank, given text is not: Bass with 2 becomes Bass2. A blank
        // the user wants must be part of the text.
        result = current + (isDate ? u" " + date : given);
        break;
    case 328:
        result = (isDate ? date + u" " : given) + current;
        break;
    case 329:
    {
        // The sum is taken in 64 bits, as both numbers may be large. With the counter at 0 and 5
        // as parameter 2, Take gives Take 5, and the next item gets Take 6.
        const int64 number = static_cast<int64>(counter) + (parameter2 ? parameter2->getValue() : 0);
        const std::string digits = std::to_string(number);
        result = given + u" " + std::u16string(digits.begin(), digits.end());
        // The counter stops at the largest 32-bit number instead of overflowing; later items then
        // share a number.
        if (counter < 2147483647) ++counter;
        break;
    }
    case 330:
    {
        std::u16string replacement;
        if (parameter2 && parameter2->isA("UStringValue"))
        {
            const char16* text = static_cast<const UStringValue*>(parameter2)->getString().text16();
            replacement = text ? text : u"";
        }
        result = current;
        // The name stays as it is when there is nothing to find or the search text is longer than
        // the name. The size test also protects the loop's unsigned start from wrapping below 0.
        if (given.empty() || given.size() > current.size()) break;
        // Folds the letters A to Z and no others, so accented letters must match exactly.
        auto lower = [](char16 c) -> char16 { return c >= u'A' && c <= u'Z' ? static_cast<char16>(c + 32) : c; };
        // Searches from the end, so the last match is replaced and earlier ones stay: in Take
        // take, replacing take with Solo gives Take Solo. The start is one past the last possible
        // place because the condition counts down before the first test.
        for (size_t at = current.size() - given.size() + 1; at-- > 0;)
        {
            bool same = true;
            for (size_t i = 0; i < given.size() && same; ++i) same = lower(current[at + i]) == lower(given[i]);
            if (same)
            {
                result = current.substr(0, at) + replacement + current.substr(at + given.size());
                break;
            }
        }
        break;
    }
    default:
        break;
    }
    FString name;
    name.assign(result.c_str());
    return name;
}


int32 leActionTargetName::apply(const leEventRef& event)
{
    // The name changes through a command: an audio event's description, any
    // other object's name.
    MEvent* subject = event.otherEvent ? event.otherEvent : event.midiEventTest;
    MCommandPreparer* preparer = leRunPreparer(preset);
    // Renaming needs both an object and a run to collect the command; a live message has neither,
    // so the line answers 0.
    if (!subject || !preparer) return 0;
    const bool audio = subject->isA("MAudioEvent");
    const char16* current = audio ? static_cast<MAudioEvent*>(subject)->getDescription()
                                  : static_cast<const MEvent*>(subject)->getName();
    CmDate today;
    today.setToday();
    String date;
    today.format(date, 0);
    // Called once per item, because with 329 a call also moves the counter on.
    const FString name = makeName(current ? current : u"", date.text16() ? date.text16() : u"");
    MDataNode* node = leRunNode(preset, subject);
    if (audio)
        preparer->addCommand(new MAEDescriptionCommand(static_cast<MAudioEvent*>(subject), node, name.text16()));
    else
        preparer->addCommand(new MRenameCommand(subject, name.text16(), node));
    return 1;
}

int32 leActionTargetName::parse(const char16* text)
{
    if (!text) return 0;
    std::string word;
    std::string rest;
    const std::string bytes = leActionBytes(text);
    // Without a readable word, empty text is accepted and leaves the parameters alone, while text
    // that does hold a word is refused.
    if (!leScript::scanWord(bytes, leScript::kNameWordBytes, word, &rest)) return leScript::hasWord(bytes) ? 0 : 1;
    leSetString(parameter1, leFirstWord16(text));
    if (parameterCount(operation) == 2)
    {
        if (operation == 330)
        {
            std::string second;
            if (leScript::scanWord(rest, leScript::kNameWordBytes, second))
            {
                const size_t skip = leFirstWord16(text).size();
                const std::u16string_view view(text);
                // Finds where the first word ends, leading blanks included: in two blanks, Bass
                // and Lead, the word starts at 2 and is 4 long, so the second word is looked for
                // from 6.
                const size_t from = view.find(leFirstWord16(text)) + skip;
                leSetString(parameter2, leFirstWord16(text + from));
            }
        }
        else if (parameter2)
        {
            // A missing number sets the first count to 0 and does not keep an older one.
            int32 number = 0;
            parameter2->setValue(leScript::scanInteger(rest, number) ? number : 0);
        }
    }
    return 1;
}

bool leActionTargetName::print(String& text, bool raw) const
{
    leActionHead(text, 4007, operation, raw);
    text.append(u" ");
    if (parameter1 && parameter1->isA("UStringValue"))
        text.append(static_cast<const UStringValue*>(parameter1)->getString());
    // True for 329 and 330, whose second parameter is a number or a text; leActionAppendValue
    // handles both.
    if (parameterCount(operation) == 2)
    {
        text.append(u" ");
        leActionAppendValue(text, parameter2, raw);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Trim and colour: the lists and the text; the commands are the run's.

bool leActionTargetTrim::operations(std::vector<int32>& codes) const
{
    codes.assign({307, 308, kEndOfCodes});
    return true;
}

void leActionTargetTrim::setOperation(int32 /*kind*/, int32 code)
{
    operation = code;
    auto* factor = new LeUFloatValue(-100.0f, 100.0f);
    // A factor of 1 leaves the level unchanged in both operations, so a new line does nothing
    // until it is edited.
    factor->setFloatValue(1.0f, false);
    setParameters(factor, leActionUInt(0, 127));
}

int32 leActionTargetTrim::apply(const leEventRef& event)
{
    // An automation point's level, scaled and kept within 0..1.
    if (!event.otherEvent || !event.otherEvent->isA("MParamEvent")) return 0;
    auto* point = static_cast<MParamEvent*>(event.otherEvent);
    const double f = leActionNumber(parameter1);
    MCommandPreparer* preparer = leRunPreparer(preset);
    // A factor of 0 is refused for both operations, so multiplying by 0 keeps the level instead of
    // silencing it.
    if (f == 0.0 || !std::isfinite(f) || !preparer) return 1;
    double level = point->getValue();
    if (operation == 307)
        level *= f;
    else if (operation == 308)
        level /= f;
    else
        return 1;
    // A level of 0.8 times 2 gives 1.6 and is stored as 1. A negative factor ends at 0.
    level = std::clamp(level, 0.0, 1.0);
    preparer->addCommand(new MParamValueCommand(point, leRunNode(preset, point), static_cast<float>(level)));
    return 1;
}

int32 leActionTargetTrim::parse(const char16* text)
{
    return leParseCount(*this, text, 1);
}

bool leActionTargetTrim::print(String& text, bool raw) const
{
    leActionHead(text, 4013, operation, raw);
    text.append(u" ");
    leActionAppendValue(text, parameter1, raw);
    text.append(u" ");
    return true;
}

bool leActionTargetColor::operations(std::vector<int32>& codes) const
{
    codes.assign({312, kEndOfCodes});
    return true;
}

void leActionTargetColor::setOperation(int32 /*kind*/, int32 /*code*/)
{
    // The target has this one operation, so the code passed in is not looked at.
    operation = 312;
    setParameters(new UStringValue(u"Color 1"), leActionUInt(0, 127));
}

int32 leActionTargetColor::apply(const leEventRef& event)
{
    // The colour of the project's event palette named by the parameter.
    MEvent* subject = event.otherEvent ? event.otherEvent : event.midiEventTest;
    MCommandPreparer* preparer = leRunPreparer(preset);
    const leContext run = leActionContext(preset);
    if (!subject || !preparer || !parameter1 || !parameter1->isA("UStringValue")) return 0;
    // The name is looked up when the action runs, so the same preset gives the colour of that name
    // in whichever project it is used. Without an edit context the lookup gets a null root. A
    // missing palette or an unknown name answers 0 and adds no command.
    UColorSet* colors =
        PColorController::instance().getEventColors(run.editContext ? run.editContext->getRoot() : nullptr);
    int32 index = -1;
    if (!colors ||
        !colors->findColorName(static_cast<const UStringValue*>(parameter1)->getString().text16(), index) ||
        index < 0)
        return 0;
    preparer->addCommand(new MColorCommand(subject, index, leRunNode(preset, subject)));
    return 1;
}

int32 leActionTargetColor::parse(const char16* text)
{
    if (!text) return 0;
    std::string word;
    // Without a word the colour name stays as it was, and the line is accepted all the same.
    if (leScript::scanWord(leActionBytes(text), leScript::kWordBytes, word)) leSetString(parameter1, leFirstWord16(text));
    return 1;
}

bool leActionTargetColor::print(String& text, bool raw) const
{
    leActionHead(text, 4014, operation, raw);
    text.append(u" ");
    if (parameter1 && parameter1->isA("UStringValue"))
        text.append(static_cast<const UStringValue*>(parameter1)->getString());
    text.append(u" ");
    return true;
}
