// The condition targets: what each tests, the comparisons it offers, the
// parameter values it installs, and its script text.

#include "midi/logical/lescript.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "midi/values/pmidinotevalue.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/trackloophandler.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"

#include "base/object/fclass.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

// Tests events against script condition lines, each line being a comparison code plus two
// parameter objects. A constructor or setOperator stores the code and installs parameters that
// suit it, parse fills those from script text, print writes the line back, and evaluate answers
// for one event. The code has to be in place before parse runs, because for numeric lines it
// decides how many numbers are read. Most tests end in compareValues, where only a result of 1
// counts as true. What a line knows about the run, such as real time, edit context, locators and
// preset, comes from a leContext kept as bytes in its context block.
static_assert(std::is_trivially_copyable_v<leContext>);
// write copies sizeof(leContext) bytes into the block, so a field added to leContext that pushes
// it past kContextSize must stop the build rather than overrun the block.
static_assert(sizeof(leContext) <= leConditionTarget::kContextSize, "the context lives in the preset's block");

// Copies the bytes out instead of casting the pointer, so the block needs no particular alignment.
// A null block gives a default-built context.
leContext leContext::read(const uint8* block)
{
    leContext context;
    if (block) std::memcpy(&context, block, sizeof(context));
    return context;
}

// Overwrites the whole context. To change one field, read the context, alter the copy and write it
// back, as the history target does with matchCount.
void leContext::write(uint8* block) const
{
    if (block) std::memcpy(block, this, sizeof(*this));
}

namespace
{

using Veltraxon::String;

// The number as the comparisons see it: three decimals, then whole.
int32 leConditionWhole(double number)
{
    // NaN has no integer value and converting it is undefined, so it counts as 0.
    if (std::isnan(number)) return 0;
    // Rounding to three decimals first absorbs small floating-point errors: 2.9996 becomes 3.0 and
    // then 3, while 2.9994 becomes 2.999 and then 2.
    return leScript::truncateSaturating(std::floor(number * 1000.0 + 0.5) / 1000.0);
}

// 221 marks a line built without a comparison and is replaced by the target's own default. Any
// other code passes through unchanged, even one the target does not offer.
int32 leConditionComparison(int32 code, int32 fallback)
{
    return code == 221 ? fallback : code;
}

// The range is given to the object before the number is set. The object is not freed here; callers
// hand it on through setParameters.
UValue* leUInt(int32 minimum, int32 maximum, double number)
{
    auto* value = new LeUIntValue(minimum, maximum);
    value->setValue(leScript::truncateSaturating(number));
    return value;
}

// For value types that bring their own range: Value needs a default constructor and a setValue
// that takes the whole number.
template <class Value>
UValue* leWordValue(double number)
{
    auto* value = new Value;
    value->setValue(leScript::truncateSaturating(number));
    return value;
}

// The event or, without one, the other object.
MEvent* leSubject(const leEventRef& event)
{
    // The result is null when the reference holds neither object, so callers test it before use.
    if (event.midiEvent) return event.midiEvent;
    return event.otherEvent;
}

// The trailing blank is appended whatever the lookup yields, which keeps the words of a printed
// line apart.
void leAppendKeyword(String& text, int32 code, bool raw)
{
    String word;
    LogicalSettings::lookup(code, raw, word);
    text.append(word);
    text.append(u" ");
}

// A blank, the target word, a blank, the comparison word and a blank.
void leConditionHead(String& text, int32 target, int32 comparison, bool raw)
{
    text.append(u" ");
    leAppendKeyword(text, target, raw);
    leAppendKeyword(text, comparison, raw);
}

// The raw form prints the stored integer, the other form the value's own text. A null value adds
// nothing.
void leAppendValue(String& text, const UValue* value, bool raw)
{
    if (!value) return;
    if (raw)
    {
        String number;
        number.printInt64(value->getValue());
        text.append(number);
        return;
    }
    String form;
    value->toString(form);
    text.append(form);
}

// The type is checked before the cast, so a parameter of another kind prints nothing instead of
// being read as a string.
void leAppendString(String& text, const UValue* value)
{
    if (value && value->isA("UStringValue")) text.append(static_cast<const UStringValue*>(value)->getString());
}

// Comparisons that are complete without a parameter: printing stops after the head for these, and
// the position target reads no numbers for them.
bool leNoParameter(int32 comparison)
{
    return comparison == 214 || (comparison >= 216 && comparison <= 220);
}

// Comparisons that use both parameters, as lower and upper bound. The others read and print at
// most the first one through the number helpers.
bool leRange(int32 comparison)
{
    return comparison >= 206 && comparison <= 209;
}

void leSetInt(UValue* value, double number)
{
    if (value) value->setValue(leScript::truncateSaturating(number));
}

void leSetFloat(UValue* value, double number)
{
    // NaN leaves the value as it was. The clamp keeps the number inside what a float can hold,
    // since converting a larger double to float is undefined.
    if (!value || std::isnan(number)) return;
    value->setFloatValue(static_cast<float>(std::clamp(number, -3.0e38, 3.0e38)), false);
}

// Reads "%lf %lf" or "%lf" (width-bounded for Value 2 and 3) into the two
// integer parameters; Value 1 takes the first number anywhere.
bool leParseNumbers(leConditionTarget& line, const char16* text, int32 width, bool anywhere, bool floats)
{
    if (!text) return false;
    const std::string bytes = leScript::toUtf8(text);
    double numbers[2] = {};
    int32 read = 0;
    // The range test comes first, so with a range comparison even Value 1 reads two numbers in
    // order instead of searching the text. With code 207 the text "10 20" fills both parameters;
    // with code 200 only the first is written.
    if (leRange(line.getOperator()))
        read = leScript::scanNumbers(bytes, 2, width, numbers);
    else if (anywhere)
        read = leScript::firstNumber(bytes, numbers[0]) ? 1 : 0;
    else
        read = leScript::scanNumbers(bytes, 1, width, numbers);
    // Only numbers actually read are stored, so a range line given one number keeps its old upper
    // bound.
    for (int32 i = 0; i < read; ++i)
    {
        UValue* value = i == 0 ? line.getParameter1() : line.getParameter2();
        if (floats)
            leSetFloat(value, numbers[i]);
        else
            leSetInt(value, numbers[i]);
    }
    // One number is enough for success, also for a range.
    return read > 0;
}

// A comparison with a single parameter still leaves a blank after the number; the second number
// follows only for ranges.
void lePrintNumbers(const leConditionTarget& line, int32 target, String& text, bool raw)
{
    const int32 comparison = line.getOperator();
    leConditionHead(text, target, comparison, raw);
    if (leNoParameter(comparison)) return;
    leAppendValue(text, line.getParameter1(), raw);
    text.append(u" ");
    if (leRange(comparison)) leAppendValue(text, line.getParameter2(), raw);
}

bool leContainsIgnoringCase(const String& haystack, const String& needle)
{
    const std::u16string hay(haystack.text16() ? haystack.text16() : u"");
    const std::u16string find(needle.text16() ? needle.text16() : u"");
    // Folds only A to Z. Accented and other non-ASCII letters must match exactly.
    auto lower = [](char16 c) -> char16 {
        if (c >= u'A' && c <= u'Z') return static_cast<char16>(c + 32);
        return c;
    };
    // An empty needle is found in any haystack that is not empty.
    return std::search(hay.begin(), hay.end(), find.begin(), find.end(),
                       [&](char16 a, char16 b) { return lower(a) == lower(b); }) != hay.end();
}

// Replaces whatever the list held and closes it with kEndOfCodes, the marker that the real-time
// branches also use alone for an empty list.
void leCodes(std::vector<int32>& codes, std::initializer_list<int32> list)
{
    codes.assign(list);
    codes.push_back(leConditionTarget::kEndOfCodes);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared by all targets

int32 leConditionTarget::compareValues(int32 code, double first, double second, double third)
{
    // The result is 1 for true, 0 for false and -1 when the code is unknown or the divisor is
    // zero. Callers must test for 1, because -1 would pass as true in a plain condition. The
    // 64-bit copies also keep the remainder below from overflowing for the smallest int32 divided
    // by -1.
    const int64 a = leConditionWhole(first);
    const int64 b = leConditionWhole(second);
    const int64 c = leConditionWhole(third);
    switch (code)
    {
    case 200:
        return a == b;
    case 201:
        return a != b;
    case 202:
        return a > b;
    case 203:
        return a >= b;
    case 204:
        return a < b;
    case 205:
        return a <= b;
    // Both codes take the lower bound in and leave the upper out: with 10 and 20, the value 10
    // matches and 20 does not. Bounds that are equal or reversed match nothing.
    case 206:
    case 207:
        return b <= a && a < c;
    // The exact opposite of the range above: with 10 and 20, the values 9 and 20 match and 10 does
    // not.
    case 208:
    case 209:
        return a < b || a >= c;
    // Compares remainders by 12, so 61 matches 1, 13 and 25.
    case 213:
        return a % 12 == b % 12;
    case 215:
        // A zero divisor would make the remainder undefined, so it is reported as undecided.
        // Otherwise multiples match: 6 and also 0 match a divisor of 3.
        if (b == 0) return -1;
        return a % b == 0;
    default:
        return -1;
    }
}

// Any index other than 1 reads the second parameter, and a missing parameter counts as 0.
int32 leConditionTarget::parameterInt(int32 which) const
{
    const UValue* value = which == 1 ? parameter1 : parameter2;
    return value ? value->getValue() : 0;
}

// ---------------------------------------------------------------------------
// Value 1, 2, 3, Channel, Length

namespace
{

// Value 1 takes note values for notes, controller numbers for controllers.
void leValue1Parameters(leConditionTarget& line, int32 kind, int32 code)
{
    if (kind == 1)
    {
        // Code 213 compares by remainder, so its first parameter is a key value rather than a full
        // note; the second stays a note value.
        if (code == 213)
            line.setParameters(new PMidiKeyValue(0), new PMidiNoteValue(0, 127));
        else
            line.setParameters(new PMidiNoteValue(0, 127), new PMidiNoteValue(0, 127));
    }
    else if (kind == 2)
        line.setParameters(new PControllerValue(0), new PControllerValue(0));
    else
        line.setParameters(leUInt(0, 127, 0), leUInt(0, 127, 0));
}

// Value 1 to 3 keep what was set when it still fits.
void leKeepValues(leConditionTarget& line, int32 first, int32 second)
{
    // Runs after the new objects are installed. A negative old number is skipped, which leaves the
    // fresh default in place.
    if (first >= 0 && line.getParameter1()) line.getParameter1()->setValue(first);
    if (second >= 0 && line.getParameter2()) line.getParameter2()->setValue(second);
}

} // namespace

// Writes the two constructors of a number target. Install is pasted into the constructor body, so
// its text refers to the parameters by the names first and second; renaming them here breaks every
// use below. The commas inside Install are harmless because they stand within the parentheses of
// setParameters.
#define LE_NUMBER_COMMON(Name, Target, Fallback, Install)                                                     \
    Name::Name() : Name(221, 0.0, 0.0) {}                                                                     \
    Name::Name(int32 comparison, double first, double second)                                                 \
    {                                                                                                         \
        setOperatorCode(leConditionComparison(comparison, Fallback));                                         \
        Install;                                                                                              \
    }

LE_NUMBER_COMMON(leValue1Target, 4002, 200, setParameters(leUInt(0, 127, first), leUInt(0, 127, second)))
LE_NUMBER_COMMON(leValue2Target, 4003, 200, setParameters(leUInt(0, 127, first), leUInt(0, 127, second)))
LE_NUMBER_COMMON(leValue3Target, 4004, 200, setParameters(leUInt(0, 127, first), leUInt(0, 127, second)))
LE_NUMBER_COMMON(leChannelTarget, 4005, 200,
                 setParameters(leWordValue<LEMidiChannelValue>(first), leWordValue<LEMidiChannelValue>(second)))
#undef LE_NUMBER_COMMON

leLengthTarget::leLengthTarget() : leLengthTarget(221, 0.0, 0.0) {}

// The default comparison is 202 against 0, so a default line matches lengths of 1 or more; a
// length of 0.9 is cut to 0 and fails.
leLengthTarget::leLengthTarget(int32 comparison, double first, double second)
{
    setOperatorCode(leConditionComparison(comparison, 202));
    auto* low = new LeUFloatValue(0.0f, 8388607.0f);
    auto* high = new LeUFloatValue(0.0f, 8388607.0f);
    leSetFloat(low, first);
    leSetFloat(high, second);
    setParameters(low, high);
}

bool leValue1Target::evaluate(const leEventRef& event)
{
    // The fraction is cut before compareValues can round it: 64.9996 counts as 64 here, where
    // rounding alone would give 65.
    return compareValues(getOperator(), std::trunc(event.getValue1()), parameterInt(1), parameterInt(2)) == 1;
}

bool leValue2Target::evaluate(const leEventRef& event)
{
    return compareValues(getOperator(), std::trunc(event.getValue2()), parameterInt(1), parameterInt(2)) == 1;
}

bool leValue3Target::evaluate(const leEventRef& event)
{
    return compareValues(getOperator(), std::trunc(event.getValue3()), parameterInt(1), parameterInt(2)) == 1;
}

bool leChannelTarget::evaluate(const leEventRef& event)
{
    return compareValues(getOperator(), std::trunc(event.getChannel()), parameterInt(1), parameterInt(2)) == 1;
}

bool leLengthTarget::evaluate(const leEventRef& event)
{
    // Lengths are not tested in real time; operators offers no comparison there either.
    if (getRunContext().realTime) return false;
    // Script-read lengths are floats until a comparison is chosen.
    auto number = [](const UValue* value) -> double {
        // The constructor installs float parameters and setOperator whole ones, so both kinds
        // arrive here. compareValues then drops the fraction, and a parameter of 2.5 compares as
        // 2.
        if (!value) return 0.0;
        if (value->isA("UFloatValue")) return value->getFloatValue();
        return value->getValue();
    };
    return compareValues(getOperator(), std::trunc(event.getLength()), number(getParameter1()),
                         number(getParameter2())) == 1;
}

// The only number target that offers 213. Codes 206 and 208 are not offered, though compareValues
// would treat them like 207 and 209.
void leValue1Target::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 201, 202, 203, 204, 205, 207, 209, 213});
}

void leValue2Target::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 201, 202, 203, 204, 205, 207, 209});
}

void leValue3Target::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 201, 202, 203, 204, 205, 207, 209});
}

void leChannelTarget::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 201, 202, 203, 204, 205, 207, 209});
}

void leLengthTarget::operators(std::vector<int32>& codes) const
{
    if (getRunContext().realTime)
    {
        // In real time the list holds just the end marker, in step with evaluate, which is false
        // there.
        codes.assign(1, kEndOfCodes);
        return;
    }
    leCodes(codes, {200, 201, 202, 203, 204, 205, 207, 209});
}

// The old numbers are read first because leValue1Parameters replaces the objects that hold them. A
// line with 64 and 100 can thus move from 200 to 207 and offer both again to the new parameters.
void leValue1Target::setOperator(int32 kind, int32 code)
{
    const int32 first = parameterInt(1);
    const int32 second = parameterInt(2);
    setOperatorCode(code);
    leValue1Parameters(*this, kind, code);
    leKeepValues(*this, first, second);
}

void leValue2Target::setOperator(int32 /*kind*/, int32 code)
{
    // Read before setParameters swaps the objects; afterwards only the new zeros would be found.
    const int32 first = parameterInt(1);
    const int32 second = parameterInt(2);
    setOperatorCode(code);
    setParameters(leUInt(0, 127, 0), leUInt(0, 127, 0));
    leKeepValues(*this, first, second);
}

void leValue3Target::setOperator(int32 /*kind*/, int32 code)
{
    const int32 first = parameterInt(1);
    const int32 second = parameterInt(2);
    setOperatorCode(code);
    setParameters(leUInt(0, 127, 0), leUInt(0, 127, 0));
    leKeepValues(*this, first, second);
}

// Unlike Value 1 to 3, the channel line does not carry its numbers over; both start again from 0.
void leChannelTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    setParameters(leWordValue<LEMidiChannelValue>(0), leWordValue<LEMidiChannelValue>(0));
}

// Replaces the float parameters by whole numbers that start at 0, so a length read from a script
// is lost once a comparison is chosen. Both are marked display-only.
void leLengthTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    UValue* first = leUInt(0, 134217727, 0);
    UValue* second = leUInt(0, 134217727, 0);
    first->setDisplayOnly(true);
    second->setDisplayOnly(true);
    setParameters(first, second);
}

// With a single-parameter comparison the number may stand anywhere in the text, so a word before
// it does no harm.
bool leValue1Target::parse(const char16* text)
{
    return leParseNumbers(*this, text, 0, true, false);
}

// Each number is read from a field of at most eight characters, here and for Value 3.
bool leValue2Target::parse(const char16* text)
{
    return leParseNumbers(*this, text, 8, false, false);
}

bool leValue3Target::parse(const char16* text)
{
    return leParseNumbers(*this, text, 8, false, false);
}

bool leChannelTarget::parse(const char16* text)
{
    return leParseNumbers(*this, text, 0, false, false);
}

// The only number line parsed as floats, so a fraction survives until evaluate compares it.
bool leLengthTarget::parse(const char16* text)
{
    return leParseNumbers(*this, text, 0, false, true);
}

bool leValue1Target::print(String& text, bool raw) const
{
    lePrintNumbers(*this, 4002, text, raw);
    return true;
}

bool leValue2Target::print(String& text, bool raw) const
{
    lePrintNumbers(*this, 4003, text, raw);
    return true;
}

bool leValue3Target::print(String& text, bool raw) const
{
    lePrintNumbers(*this, 4004, text, raw);
    return true;
}

bool leChannelTarget::print(String& text, bool raw) const
{
    lePrintNumbers(*this, 4005, text, raw);
    return true;
}

bool leLengthTarget::print(String& text, bool raw) const
{
    // Lengths are printed as their own text in both forms: they are numbers.
    const int32 comparison = getOperator();
    leConditionHead(text, 4001, comparison, raw);
    if (leNoParameter(comparison)) return true;
    String form;
    if (getParameter1()) getParameter1()->toString(form);
    text.append(form);
    text.append(u" ");
    if (leRange(comparison) && getParameter2())
    {
        // Emptied before reuse so that the first length cannot show up again in the second.
        form.assign(u"");
        getParameter2()->toString(form);
        text.append(form);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Position

lePositionTarget::lePositionTarget() : lePositionTarget(221, 0.0, 0.0) {}

lePositionTarget::lePositionTarget(int32 comparison, double first, double second)
{
    setOperatorCode(leConditionComparison(comparison, 200));
    // Parameters are times in the musical domain, the same unit evaluate converts event positions
    // to. The two numbers are cut to whole ticks when set.
    const TTime musical(TTimeDomain(nullptr, nullptr), 0.0);
    auto* low = new LeTTimeValue(musical, false);
    auto* high = new LeTTimeValue(musical, false);
    leSetInt(low, first);
    leSetInt(high, second);
    setParameters(low, high);
}

bool lePositionTarget::evaluate(const leEventRef& event)
{
    const leContext run = getRunContext();
    // Each comparison below needs the edit context to convert positions, so without one, or in
    // real time, the line is false.
    if (run.realTime || !run.editContext) return false;
    MContext* context = run.editContext;
    // An event's position is local to its context and must be converted before it can meet the
    // parameters or the cursor.
    double ticks = context->localToMusical(event.getPosition());
    const int32 comparison = getOperator();
    switch (comparison)
    {
    // Here 206 and 208 differ from 207 and 209: these two test the place within the bar, while the
    // other two fall to the default case and test the absolute position.
    case 206:
    case 208:
    {
        // The place inside its bar, from the project's signature track.
        MRoot* root = context->getRoot();
        Veltraxon::ISignatureTrack* signature = root ? root->getSignatureTrack() : nullptr;
        Veltraxon::BarBeatPosition bar{};
        // For example, tick 5000 in a bar that starts at 3840 becomes 1160, which lies inside a
        // range of 960 to 1920. If no bar information is found, the absolute position is compared.
        if (signature && signature->getBarInfo(ticks, bar)) ticks -= static_cast<double>(bar.barStart);
        return compareValues(comparison, ticks, parameterInt(1), parameterInt(2)) == 1;
    }
    case 216:
    case 217:
    {
        TGTransport* transport = TGTransport::getGlobal();
        // Without a transport both cursor comparisons are false, although they are otherwise
        // opposites.
        if (!transport) return false;
        const double cursor = transport->getPositionPpq();
        // Compared as doubles without rounding. An event exactly at the cursor counts as after it.
        return comparison == 216 ? ticks < cursor : ticks >= cursor;
    }
    case 218:
    {
        // The locators are seconds; the range is taken in global time.
        if (run.rightLocator <= run.leftLocator) return false;
        // An event at the left locator is inside, one at the right locator is not. Equal or
        // reversed locators were turned away above, so they match nothing.
        const double position = context->toGlobalTime(event.getPosition());
        return run.leftLocator <= position && position < run.rightLocator;
    }
    case 219:
    {
        MEvent* track = context->getTrack();
        // The type must be confirmed before the cast below, since the context's track is only
        // known as an MEvent.
        if (!track || !track->isA("MTrackEvent")) return false;
        TrackLoopHandler* loop = static_cast<MTrackEvent*>(track)->getLoopHandler();
        if (!loop) return false;
        const double start = loop->getLoopStart(nullptr);
        const double end = loop->getLoopEnd(nullptr);
        // An empty or reversed loop contains no event.
        if (end <= start) return false;
        const double position = context->toGlobalTime(event.getPosition());
        return start <= position && position < end;
    }
    case 220:
    {
        const double start = context->toGlobalTime(event.getPosition());
        // The length is added before the conversion because its duration in global time can depend
        // on where the event stands.
        const double end = context->toGlobalTime(event.getPosition() + event.getLength());
        // Both ends must lie within a thousandth of a second of the locators, since converted
        // times seldom agree exactly. With locators 2.0 and 4.0, an event from 2.0004 to 3.9995
        // matches, and one that ends at 4.002 does not.
        return std::fabs(start - run.leftLocator) < 0.001 && std::fabs(end - run.rightLocator) < 0.001;
    }
    default:
        return compareValues(comparison, ticks, parameterInt(1), parameterInt(2)) == 1;
    }
}

void lePositionTarget::operators(std::vector<int32>& codes) const
{
    if (getRunContext().realTime)
    {
        codes.assign(1, kEndOfCodes);
        return;
    }
    leCodes(codes, {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 216, 217, 218, 219, 220});
}

void lePositionTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    // Codes 206 and 208 take plain tick offsets within a bar, the others musical times. Numbers
    // from the previous comparison are not carried over, as the two kinds mean different things.
    if (code == 206 || code == 208)
        setParameters(leUInt(0, 32767, 0), leUInt(0, 32767, 0));
    else
    {
        const TTime musical(TTimeDomain(nullptr, nullptr), 0.0);
        setParameters(new LeTTimeValue(musical, false), new LeTTimeValue(musical, false));
    }
    // Called once the new parameters are installed, so whoever reacts to it finds the new objects.
    changed(1);
}

// Only null text fails. Comparisons without parameters succeed unread, and text without a number
// also succeeds and leaves the parameters as they were.
bool lePositionTarget::parse(const char16* text)
{
    if (!text) return false;
    const int32 comparison = getOperator();
    if (leNoParameter(comparison)) return true;
    const std::string bytes = leScript::toUtf8(text);
    double numbers[2] = {};
    const int32 read = leScript::scanNumbers(bytes, leRange(comparison) ? 2 : 1, 0, numbers);
    if (read >= 1) leSetInt(getParameter1(), numbers[0]);
    if (read >= 2) leSetInt(getParameter2(), numbers[1]);
    return true;
}

bool lePositionTarget::print(String& text, bool raw) const
{
    lePrintNumbers(*this, 4000, text, raw);
    return true;
}

// ---------------------------------------------------------------------------
// Property

leFlagsTarget::leFlagsTarget() : leFlagsTarget(221, 0.0, 0.0) {}

leFlagsTarget::leFlagsTarget(int32 comparison, double first, double second)
{
    // No comparison chosen stays so: a property line is never true by default.
    setOperatorCode(comparison);
    setParameters(leWordValue<LeFlagsValue>(first), leUInt(0, 127, second));
}

// Only parameter 1 matters: the value 1 asks for the selected state, any other value for the muted
// state. Without a subject both 211 and 212 are false, so "not set" is not assumed for a missing
// event.
bool leFlagsTarget::evaluate(const leEventRef& event)
{
    MEvent* subject = leSubject(event);
    if (!subject) return false;
    const bool state = parameterInt(1) == 1 ? subject->isSelected() : subject->isMuted();
    if (getOperator() == 211) return state;
    if (getOperator() == 212) return !state;
    return false;
}

void leFlagsTarget::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {211, 212});
}

void leFlagsTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    setParameters(leWordValue<LeFlagsValue>(0), leUInt(0, 2147483647, 0));
}

bool leFlagsTarget::parse(const char16* text)
{
    if (!text) return false;
    // The keyword tables must be built before getFlags is used; print does the same.
    LogicalSettings::buildTables();
    // The longest match wins, so a keyword that begins another one cannot hide it. A negative
    // result means none was found; the parameter then stays as it is and the line is still
    // accepted.
    const int32 code = leScript::longestKeyword(LogicalSettings::getFlags(), LogicalSettings::kFlagCount, text, 0);
    if (code >= 0) leSetInt(getParameter1(), code);
    return true;
}

bool leFlagsTarget::print(String& text, bool raw) const
{
    leConditionHead(text, 4008, getOperator(), raw);
    LogicalSettings::buildTables();
    // A value without a table entry prints only the head of the line.
    if (const LogicalKeyword* word =
            LogicalSettings::find(LogicalSettings::getFlags(), LogicalSettings::kFlagCount, parameterInt(1)))
    {
        if (raw)
            text.append(word->keyword);
        else
            text.append(word->text);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Type

leTypesTarget::leTypesTarget() : leTypesTarget(221, 0.0, 0.0) {}

leTypesTarget::leTypesTarget(int32 comparison, double first, double second)
{
    setOperatorCode(leConditionComparison(comparison, 200));
    setParameters(leWordValue<LeTypeValue>(first), leUInt(0, 255, second));
}

bool leTypesTarget::evaluate(const leEventRef& event)
{
    const int32 comparison = getOperator();
    // Code 214 accepts every event, whatever the parameter holds.
    if (comparison == 214) return true;
    const int32 code = parameterInt(1);
    // Codes below 128 cannot be status bytes. 112 to 114 pick a class by index, so 113 selects
    // MSmfEvent; other low codes clear the flag. From 128 up, the text and flag stay as parse left
    // them.
    if (code < 128)
    {
        static const char16* const kClasses[] = {u"MAudioEvent", u"MSmfEvent", u"MParamEvent"};
        if (code >= 112 && code <= 114)
        {
            text.assign(kClasses[code - 112]);
            secondFlag = 1;
        }
        else
            secondFlag = 0;
    }
    MEvent* subject = leSubject(event);
    // The class test: 200 asks for the class, 201 for its absence. A missing subject does not pass
    // as "another class"; it falls through to the false return below.
    if (secondFlag && subject && (comparison == 200 || comparison == 201))
    {
        const std::string name = leScript::toUtf8(text.text16());
        const bool match = subject->isA(name.c_str());
        return comparison == 200 ? match : !match;
    }
    if (code < 128 || (secondFlag && (comparison == 200 || comparison == 201))) return false;
    int32 status = static_cast<int32>(event.getStatus());
    // Note-off counts as note-on, so a line with 0x90 matches both. Since only the event's side is
    // mapped, a line with 0x80 never equals an event's status.
    if (status == 0x80) status = 0x90;
    if (compareValues(comparison, status, code, 0) != 1) return false;
    // In MIDI a note-on with velocity 0 means note-off. After a match such a message is rewritten
    // in place with its channel kept, for example 0x93 to 0x83, so evaluating can change the event
    // that later steps see.
    if (event.message && event.message->getStatus() == 0x90 && event.message->getData2() == 0)
        event.message->setStatusByte(static_cast<uint8>(0x80 | (event.message->getChannel() & 0x0F)));
    return true;
}

void leTypesTarget::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 201, 214});
}

void leTypesTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    setParameters(leWordValue<LeTypeValue>(0), leUInt(0, 2147483647, 0));
}

bool leTypesTarget::parse(const char16* text16)
{
    if (!text16) return false;
    const std::string bytes = leScript::toUtf8(text16);
    std::string word;
    // No word, or one beyond the limit, rejects the line before any member is touched.
    if (!leScript::scanWord(bytes, leScript::kWordBytes, word)) return false;
    int32 number = 0;
    const bool haveNumber = leScript::scanInteger(bytes, number);
    const FClassRegistry* registry = FClassRegistry::instance();
    // A word found in the class registry makes this a class test; otherwise the text is taken as a
    // status number or type name and goes into the parameter.
    secondFlag = registry && registry->find(word.c_str()) ? 1 : 0;
    text.assign(text16, static_cast<int32>(std::u16string_view(text16).find_first_of(u" \t\n\v\f\r")));
    if (!secondFlag && getParameter1())
    {
        // A status code (144) or a type name.
        if (haveNumber)
        {
            // The parameter is set by index, not by status, so the number is looked up first. A
            // number that matches none of the ten indices leaves the parameter unchanged.
            for (int32 index = 0; index < 10; ++index)
                if (LeTypeValue::statusOfIndex(index) == number) getParameter1()->setValue(index);
        }
        else
        {
            const std::u16string name(text16, std::min(std::u16string_view(text16).size(),
                                                       std::u16string_view(text16).find_first_of(u" \t\n\v\f\r")));
            getParameter1()->fromString(name.c_str());
        }
    }
    return haveNumber || secondFlag;
}

// The output is called out because text is the member that holds the class name, printed instead
// of the parameter while secondFlag is set.
bool leTypesTarget::print(String& out, bool raw) const
{
    leConditionHead(out, 4006, getOperator(), raw);
    if (secondFlag)
        out.append(text);
    else
        leAppendValue(out, getParameter1(), raw);
    return true;
}

// ---------------------------------------------------------------------------
// History

leHistoryTarget::leHistoryTarget() : leHistoryTarget(221, 0.0, 0.0) {}

leHistoryTarget::leHistoryTarget(int32 comparison, double first, double second)
{
    setOperatorCode(leConditionComparison(comparison, 200));
    setParameters(leWordValue<LeHistoryValue>(first), new LeAllroundValue(0, 255));
    leSetInt(getParameter2(), second);
}

// In real time the upper limit of parameter 1 is raised to 5, which opens the held-note choice in
// evaluate.
void leHistoryTarget::setContext(const uint8* block)
{
    const leContext next = leContext::read(block);
    if (next.realTime && getParameter1()) getParameter1()->setMax(5);
    leConditionTarget::setContext(block);
}

void leHistoryTarget::updateContext(const uint8* block)
{
    leContext next = leContext::read(block);
    if (next.realTime && getParameter1()) getParameter1()->setMax(5);
    // Keeps the count already reached, so a context refreshed during a run does not restart the
    // counting. The count in the incoming block is ignored.
    next.matchCount = getRunContext().matchCount;
    next.write(contextBlock().data());
}

bool leHistoryTarget::evaluate(const leEventRef& /*event*/)
{
    leContext run = getRunContext();
    const int32 comparison = getOperator();
    const int32 s = parameterInt(2);
    // Without a preset there is no history, and the choices that read it compare 0.
    const logicalPreset::HistoryState* history = run.preset ? &run.preset->getHistory() : nullptr;
    int32 a = 0;
    switch (parameterInt(1))
    {
    case 4:
        // For the counter, 215 only hands the divisor to the preset and lets the event through;
        // nothing is counted here.
        if (comparison == 215)
        {
            if (run.preset) run.preset->setEachDivisor(s);
            return true;
        }
        // Counts each evaluation, whether or not the comparison succeeds. With 200 and 3, the
        // first two calls are false, the third true and the fourth false again. run is a copy, so
        // the count must be written back to last until the next call.
        a = ++run.matchCount;
        run.write(contextBlock().data());
        break;
    case 5:
        // Gives the note number itself when its entry is set and 0 otherwise. With 200 and 60 the
        // line is true while second[60] is not 0. The bounds are checked before the index is used.
        a = history && s >= 0 && s < logicalPreset::kHistoryNotes && history->second[s] != 0 ? s : 0;
        break;
    case 3:
        // The low half of the status byte is the channel counted from 0, the high half the message
        // type: 0x93 gives 3 here and 0x90 in the next case.
        a = history ? history->event.getStatusByte() & 0x0F : 0;
        break;
    case 2:
        a = history ? history->event.getStatusByte() & 0xF0 : 0;
        break;
    case 1:
        a = history ? history->event.getData2() : 0;
        break;
    // Choice 0 and unknown choices read the first data byte.
    default:
        a = history ? history->event.getData1() : 0;
        break;
    }
    return compareValues(comparison, a, s, 0) == 1;
}

void leHistoryTarget::operators(std::vector<int32>& codes) const
{
    // Code 215 is offered only outside real time.
    if (getRunContext().realTime)
        leCodes(codes, {200, 201, 202, 203, 204, 205});
    else
        leCodes(codes, {200, 201, 202, 203, 204, 205, 215});
}

void leHistoryTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    // The new object needs the same limit that setContext applies, 5 in real time and 4 otherwise,
    // because it replaces the one adjusted there.
    auto* kind = new LeHistoryValue(0, getRunContext().realTime ? 5 : 4);
    setParameters(kind, new LeAllroundValue(0, 2147483647));
}

// Both parameters come from the same text: the value type reads its word from it, and the first
// integer found becomes the number. Without an integer the number is set to 0 and the line is
// rejected.
bool leHistoryTarget::parse(const char16* text)
{
    if (!text) return false;
    if (getParameter1()) getParameter1()->fromString(text);
    int64 number = 0;
    const bool found = leScript::firstInteger(leScript::toUtf8(text), number);
    leSetInt(getParameter2(), found ? static_cast<double>(number) : 0.0);
    return found;
}

bool leHistoryTarget::print(String& text, bool raw) const
{
    leConditionHead(text, 4009, getOperator(), raw);
    String form;
    if (getParameter1()) getParameter1()->toString(form);
    text.append(form);
    text.append(u" ");
    // The number is printed raw in both forms, and the choice before it as text in both, so raw
    // affects only the head.
    leAppendValue(text, getParameter2(), true);
    return true;
}

// ---------------------------------------------------------------------------
// Media Type, Container Type

leMediaTypeTarget::leMediaTypeTarget() : leMediaTypeTarget(221, 0.0, 0.0) {}

leMediaTypeTarget::leMediaTypeTarget(int32 comparison, double first, double second)
{
    setOperatorCode(leConditionComparison(comparison, 200));
    setParameters(leWordValue<LeMediaTypeValue>(first), leUInt(0, 255, second));
}

bool leMediaTypeTarget::evaluate(const leEventRef& event)
{
    const int32 comparison = getOperator();
    if (comparison == 214) return true;
    MEvent* subject = leSubject(event);
    if (!subject) return false;
    // One matching class is enough; the lists name the events, tracks and parts of a medium
    // together.
    auto any = [subject](std::initializer_list<const char8*> names) {
        for (const char8* name : names)
            if (subject->isA(name)) return true;
        return false;
    };
    bool match = false;
    switch (parameterInt(1))
    {
    case 0:
        match = any({"MAudioEvent", "MAudioTrackEvent", "MAudioPartEvent"});
        break;
    case 1:
        match = any({"MMidiEvent", "MMidiTrackEvent", "MMidiPartEvent"});
        break;
    case 2:
        match = any({"MParamEvent", "MAutomationTrackEvent", "MDeviceTrackEvent"});
        break;
    // The last three groups nest: a play range event matches 3, 4 and 5, a transpose event 3 and
    // 4, a marker event only 3.
    case 3:
        match = any({"MMarkerEvent", "MMarkerTrackEvent", "MTransposeEvent", "MTransposeTrackEvent",
                     "MPlayRangeEvent", "MPlayRangeTrackEvent"});
        break;
    case 4:
        match = any({"MTransposeEvent", "MTransposeTrackEvent", "MPlayRangeEvent", "MPlayRangeTrackEvent"});
        break;
    case 5:
        match = any({"MPlayRangeEvent", "MPlayRangeTrackEvent"});
        break;
    default:
        return false;
    }
    // Only 200 can succeed here; 214 was answered at the top, and other codes give false.
    return match && comparison == 200;
}

void leMediaTypeTarget::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 214});
}

void leMediaTypeTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    setParameters(leWordValue<LeMediaTypeValue>(0), leUInt(0, 2147483647, 0));
}

namespace
{

bool leParseWordValue(UValue* value, const char16* text)
{
    if (!text) return false;
    std::string word;
    const std::string bytes = leScript::toUtf8(text);
    // No word reads nothing; a word past the limit is an error.
    if (!leScript::scanWord(bytes, leScript::kWordBytes, word)) return !leScript::hasWord(bytes);
    const std::u16string_view view(text);
    // The word is cut again from the UTF-16 text because fromString takes that form, while
    // scanWord works on UTF-8. In "  Audio x" it starts at 2 and ends at 7, five characters. The
    // successful scan above ensures that a start exists.
    const size_t start = view.find_first_not_of(u" \t\n\v\f\r");
    const size_t end = view.find_first_of(u" \t\n\v\f\r", start);
    const std::u16string name(view.substr(start, end == std::u16string_view::npos ? view.size() - start : end - start));
    if (value) value->fromString(name.c_str());
    return true;
}

// raw affects only the head; the value is written as its text in both forms, which is what
// leParseWordValue reads.
void lePrintWordValue(String& text, int32 target, int32 comparison, const UValue* value, bool raw)
{
    leConditionHead(text, target, comparison, raw);
    String form;
    if (value) value->toString(form);
    text.append(form);
}

} // namespace

bool leMediaTypeTarget::parse(const char16* text)
{
    return leParseWordValue(getParameter1(), text);
}

bool leMediaTypeTarget::print(String& text, bool raw) const
{
    lePrintWordValue(text, 4010, getOperator(), getParameter1(), raw);
    return true;
}

leContainerTypeTarget::leContainerTypeTarget() : leContainerTypeTarget(221, 0.0, 0.0) {}

leContainerTypeTarget::leContainerTypeTarget(int32 comparison, double first, double second)
{
    setOperatorCode(leConditionComparison(comparison, 200));
    setParameters(leWordValue<LeContainerTypeValue>(first), leUInt(0, 255, second));
}

// Code 214 needs no subject. After that the code is not looked at again, and the chosen kind alone
// decides.
bool leContainerTypeTarget::evaluate(const leEventRef& event)
{
    if (getOperator() == 214) return true;
    MEvent* subject = leSubject(event);
    if (!subject) return false;
    switch (parameterInt(1))
    {
    case 0:
        return subject->isA("MFolderTrack") || subject->isA("MFolderTrackEvent");
    case 1:
        return subject->isA("MTrackEvent");
    case 2:
        return subject->isA("MPartEvent");
    // The remainder: whatever is neither a track event, a part event nor a folder track event.
    case 3:
        return !subject->isA("MTrackEvent") && !subject->isA("MPartEvent") && !subject->isA("MFolderTrackEvent");
    default:
        return false;
    }
}

void leContainerTypeTarget::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 214});
}

void leContainerTypeTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    setParameters(leWordValue<LeContainerTypeValue>(0), leUInt(0, 1, 0));
}

bool leContainerTypeTarget::parse(const char16* text)
{
    return leParseWordValue(getParameter1(), text);
}

bool leContainerTypeTarget::print(String& text, bool raw) const
{
    lePrintWordValue(text, 4011, getOperator(), getParameter1(), raw);
    return true;
}

// ---------------------------------------------------------------------------
// Name, Variable

namespace
{

// Splits a line into a name and, if asked, a number: "Foo 12" gives Foo and 12. The name ends at
// the first white space. Blank text succeeds without touching either, so callers must preset the
// number; null text and an overlong word fail.
bool leParseName(leConditionTarget& line, const char16* text, int32* number)
{
    if (!text) return false;
    const std::string bytes = leScript::toUtf8(text);
    std::string word;
    std::string rest;
    if (!leScript::scanWord(bytes, leScript::kWordBytes, word, &rest)) return !leScript::hasWord(bytes);
    const std::u16string_view view(text);
    const size_t start = view.find_first_not_of(u" \t\n\v\f\r");
    const size_t end = view.find_first_of(u" \t\n\v\f\r", start);
    const std::u16string name(view.substr(start, end == std::u16string_view::npos ? view.size() - start : end - start));
    if (line.getParameter1() && line.getParameter1()->isA("UStringValue"))
        static_cast<UStringValue*>(line.getParameter1())->setString(name.c_str());
    if (number)
    {
        // Scans only what follows the name, so digits within the name are not taken for the
        // number. A missing number becomes 0.
        int32 value = 0;
        *number = leScript::scanInteger(rest, value) ? value : 0;
    }
    return true;
}

} // namespace

leNameTypeTarget::leNameTypeTarget() : leNameTypeTarget(221, 0.0, 0.0) {}

// The first number is ignored because parameter 1 is a string here; the name arrives through
// parse.
leNameTypeTarget::leNameTypeTarget(int32 comparison, double /*first*/, double second)
{
    setOperatorCode(leConditionComparison(comparison, 200));
    setParameters(new UStringValue(), leUInt(0, 255, second));
}

bool leNameTypeTarget::evaluate(const leEventRef& event)
{
    MEvent* subject = leSubject(event);
    if (!subject) return false;
    String name(subject->getName() ? subject->getName() : u"");
    // An event without a name borrows that of its context's owner. If that is missing too, the
    // line is false for every comparison.
    if (name.isEmpty())
    {
        const MContext* context = getRunContext().editContext;
        if (context && context->getOwner() && context->getOwner()->getName())
            name.assign(context->getOwner()->getName());
    }
    if (name.isEmpty()) return false;
    const UValue* parameter = getParameter1();
    if (!parameter || !parameter->isA("UStringValue")) return false;
    const String& wanted = static_cast<const UStringValue*>(parameter)->getString();
    // 200 wants the whole name with the same case, 210 a part of it in any ASCII case. For "Piano
    // Left" and the wanted name "piano", 210 is true and 200 false.
    if (getOperator() == 200) return name == wanted.text16();
    if (getOperator() == 210) return leContainsIgnoringCase(name, wanted);
    return false;
}

void leNameTypeTarget::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 210});
}

// Installs a new string object, so a name entered earlier is dropped and parse has to follow, not
// precede, this call.
void leNameTypeTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    setParameters(new UStringValue(), leUInt(0, 1, 0));
}

bool leNameTypeTarget::parse(const char16* text)
{
    return leParseName(*this, text, nullptr);
}

bool leNameTypeTarget::print(String& text, bool raw) const
{
    leConditionHead(text, 4007, getOperator(), raw);
    leAppendString(text, getParameter1());
    return true;
}

leVariableTypeTarget::leVariableTypeTarget() : leVariableTypeTarget(221, 0.0, 0.0) {}

leVariableTypeTarget::leVariableTypeTarget(int32 comparison, double /*first*/, double second)
{
    setOperatorCode(leConditionComparison(comparison, 200));
    setParameters(new UStringValue(), leUInt(0, 255, second));
}

// Looks at no event: the variable named by parameter 1 is fetched from the shared settings and
// compared with parameter 2. An unknown variable makes the line false, even for "not equal".
bool leVariableTypeTarget::evaluate(const leEventRef& /*event*/)
{
    const UValue* parameter = getParameter1();
    if (!parameter || !parameter->isA("UStringValue")) return false;
    int32 value = 0;
    const LogicalSettings* settings = LogicalSettings::instance();
    if (!settings || !settings->getVariable(static_cast<const UStringValue*>(parameter)->getString().text16(), value))
        return false;
    return compareValues(getOperator(), value, parameterInt(2), 0) == 1;
}

void leVariableTypeTarget::operators(std::vector<int32>& codes) const
{
    leCodes(codes, {200, 201, 202, 203, 204, 205});
}

void leVariableTypeTarget::setOperator(int32 /*kind*/, int32 code)
{
    setOperatorCode(code);
    setParameters(new UStringValue(), leUInt(0, 127, 0));
}

bool leVariableTypeTarget::parse(const char16* text)
{
    // Starts at 0 because leParseName leaves it alone for blank text. A name without a number is
    // thus compared with 0.
    int32 number = 0;
    if (!leParseName(*this, text, &number)) return false;
    leSetInt(getParameter2(), number);
    return true;
}

bool leVariableTypeTarget::print(String& text, bool raw) const
{
    leConditionHead(text, 4015, getOperator(), raw);
    leAppendString(text, getParameter1());
    // The blank separates name and number, which is how leParseName tells them apart when the line
    // is read again.
    text.append(u" ");
    leAppendValue(text, getParameter2(), raw);
    text.append(u" ");
    return true;
}
