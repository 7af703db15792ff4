/*
 * Holds the logic of two editable values: the lock flags of an event, and a time span measured
 * from an event's start or end. The span is stored in the event's own time domain, and the display
 * domain comes in when fields are read or written. Reading turns the span into two tick positions
 * and takes their distance in bars, beats, sixteenths and ticks. Writing first looks for a span
 * that would be displayed as the entered fields, and otherwise counts the fields from the
 * reference point. Span calculations need both event and context; after detach they do nothing.
 */
#include "model/editing/meditvalues.h"

#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetracknode.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtempotracknode.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"

#include <cfloat>
#include <cmath>

namespace
{

const UTranslatedString lockValuePositionText(u"Position");
const UTranslatedString lockValueSizeText(u"Size");
const UTranslatedString lockValueOtherText(u"Other");

} // namespace

// Numeric flags (0x202), like the integer values the inspector shows.
MLockValue::MLockValue(bool allowUnlocked) : UValue(0x202), allowUnlocked(allowUnlocked) {}

void MLockValue::setValue(int32 value)
{
    // The value is bounded before it is compared, so an entry that is cut back to the present
    // value sends no change message.
    value = bound(value);
    if (value == lockFlags) return;
    lockFlags = value;
    changed(kChanged);
}

// Joins the names of the set bits in the fixed order position, size, other: position and other
// together read "Position + Other". No lock at all shows a dash rather than an empty text.
void MLockValue::toString(Veltraxon::String& out) const
{
    if (lockFlags == 0)
    {
        out.assign(u" - ");
        return;
    }
    out.assign(u"");
    const struct
    {
        int32 bit;
        const UTranslatedString& name;
    } kinds[] = {
        {kPosition, lockValuePositionText}, {kSize, lockValueSizeText}, {kOther, lockValueOtherText}};
    bool first = true;
    for (const auto& kind : kinds)
    {
        if (!(lockFlags & kind.bit)) continue;
        if (!first) out.append(u" + ");
        out.append(kind.name.getText());
        first = false;
    }
}

void MLockValue::fromString(const char16* text)
{
    int32 number = 0;
    // Entries are read as the number of the combined bits. Text that can't be read as one leaves
    // the locks as they are.
    if (UIntValue::readEntry(text, lockFlags, number)) editValue(number);
}

int32 MLockValue::lockBitsOf(const MEvent* event)
{
    if (!event) return 0;
    const uint32 locks = event->getFlags();
    // The value has its own bits, so the event's flags are translated one by one rather than
    // masked. Without an event the result is 0, which setFromEvent then shows as no lock.
    return ((locks & MEvent::kPositionLocked) ? kPosition : 0) | ((locks & MEvent::kSizeLocked) ? kSize : 0) |
           ((locks & MEvent::kLocked) ? kOther : 0);
}

void MLockValue::setFromEvent(const MEvent* event)
{
    setValue(lockBitsOf(event));
}

// ----- MRelativeTimeValue -----

namespace
{

// The node marks that say its events changed.
constexpr uint32 kNodeChangeMarks = MDataNode::kChangeStructure | MDataNode::kChangeContent;
// Ticks of a sixteenth note at the resolution of 480 to the quarter.
constexpr double kTicksPerSixteenth = 120.0;

// Conversions leave a tick position a hair off a whole tick; the bar grid
// counts in whole ticks.
double cleanTicks(double ticks)
{
    // Rounds to a millionth of a tick: 959.9999999 becomes 960, while a real fraction such as 0.5
    // is kept.
    return std::round(ticks * 1e6) / 1e6;
}

Veltraxon::ISignatureTrack* signatureOf(MContext* context)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    return root ? root->getSignatureTrack() : nullptr;
}

// A position as bars, beats, sixteenths and ticks (rounded to the nearest
// tick), with the signature in force there.
struct BarFields
{
    // The fields hold whole numbers but are doubles, so that differences can go negative and be
    // mixed with fractional ticks in the calculations below.
    double bars = 0.0;
    double beats = 0.0;
    double sixteenths = 0.0;
    double ticks = 0.0;
    int32 numerator = 4;
    int32 denominator = 4;
};

bool barFieldsOf(Veltraxon::ISignatureTrack* signature, double ticks, BarFields& out)
{
    // Adding a half before floor rounds to the nearest tick, with halves going up, for negative
    // positions too.
    Veltraxon::BarBeatPosition position;
    if (!signature->getBarInfo(std::floor(ticks + 0.5), position)) return false;
    // The small addition keeps a tick that lies just under a whole number from losing one. The
    // tick counts within the beat: 370 splits into sixteenth 3 and tick 10.
    const double tick = std::floor(position.tick + 1e-6);
    out.bars = double(position.bar);
    out.beats = double(position.beat);
    out.sixteenths = std::floor(tick / kTicksPerSixteenth);
    out.ticks = tick - out.sixteenths * kTicksPerSixteenth;
    out.numerator = position.numerator;
    out.denominator = position.denominator;
    return true;
}

// The distance from a to b (a <= b) as bars, beats, sixteenths and ticks:
// field by field, borrowing with the signature in force at a.
bool barDistance(Veltraxon::ISignatureTrack* signature, double a, double b, double out[4])
{
    BarFields low, high;
    if (!barFieldsOf(signature, a, low) || !barFieldsOf(signature, b, high)) return false;
    double ticks = high.ticks - low.ticks;
    double sixteenths = high.sixteenths - low.sixteenths;
    double beats = high.beats - low.beats;
    double bars = high.bars - low.bars;
    if (ticks < 0.0)
    {
        ticks += std::trunc(TTimeDomain::getTicksPerQuarter() * 0.25 + 0.5);
        sixteenths -= 1.0;
    }
    if (sixteenths < 0.0)
    {
        // A beat holds 4 sixteenths in x/4 and 2 in x/8. The check avoids a division by zero.
        if (low.denominator != 0) sixteenths += 16.0 / low.denominator;
        beats -= 1.0;
    }
    if (beats < 0.0)
    {
        beats += low.numerator;
        bars -= 1.0;
    }
    out[0] = bars;
    out[1] = beats;
    out[2] = sixteenths;
    out[3] = ticks;
    return true;
}

// The numerator and denominator of a bar.
void signatureOfBar(Veltraxon::ISignatureTrack* signature, double bar, int32& numerator, int32& denominator)
{
    Veltraxon::BarBeatPosition position;
    // Starts from 4/4 and takes over positive numbers alone. Callers divide by the denominator and
    // count beats down by the numerator, so neither may come out as zero.
    numerator = 4;
    denominator = 4;
    if (signature->getBarInfo(signature->barToPpq(int64(bar), 0, 0), position))
    {
        if (position.numerator > 0) numerator = position.numerator;
        if (position.denominator > 0) denominator = position.denominator;
    }
}

double sixteenthsPerBeat(int32 denominator)
{
    return denominator > 0 ? 16.0 / denominator : 4.0;
}

// The other end of a span that shows these fields from `from`: each of the
// ways the display can have borrowed is tried, and of the ends it shows the
// fields for, the nearest is taken. False when the fields are no display of
// any end (a count beyond a field's range).
bool shownSpanEnd(Veltraxon::ISignatureTrack* signature, double from, const double wanted[4], bool forward,
                  double& out)
{
    BarFields at;
    if (!barFieldsOf(signature, from, at)) return false;
    bool found = false;
    // The three bits of flags stand for a borrow at ticks, sixteenths and beats, which gives eight
    // ways in all. The right one isn't known beforehand, because the fields don't show which
    // borrows were made.
    for (int32 flags = 0; flags < 8; ++flags)
    {
        const double tickBorrow = flags & 1, sixteenthBorrow = (flags >> 1) & 1,
                     beatBorrow = (flags >> 2) & 1;
        double bar, beat, sixteenth, tick;
        int32 numerator = 4, denominator = 4;
        if (forward)
        {
            // `from` is the start: the borrows took its signature.
            bar = at.bars + wanted[0] + beatBorrow;
            beat = at.beats + wanted[1] - beatBorrow * at.numerator + sixteenthBorrow;
            sixteenth =
                at.sixteenths + wanted[2] - sixteenthBorrow * sixteenthsPerBeat(at.denominator) + tickBorrow;
            tick = at.ticks + wanted[3] - tickBorrow * kTicksPerSixteenth;
            signatureOfBar(signature, bar, numerator, denominator);
        }
        else
        {
            // `from` is the end: the borrows took the start's signature.
            bar = at.bars - wanted[0] - beatBorrow;
            // Going backward, the bar has to be worked out first, because the borrows were made
            // with the signature of the start, which is the end being looked for here.
            signatureOfBar(signature, bar, numerator, denominator);
            tick = at.ticks - wanted[3] + tickBorrow * kTicksPerSixteenth;
            sixteenth =
                at.sixteenths - wanted[2] - tickBorrow + sixteenthBorrow * sixteenthsPerBeat(denominator);
            beat = at.beats - wanted[1] - sixteenthBorrow + beatBorrow * numerator;
        }
        // A way that leaves a field outside its range is no real position. Passing it on would let
        // barToPpq name a place that has other fields.
        if (tick < 0.0 || tick >= kTicksPerSixteenth || sixteenth < 0.0 ||
            sixteenth >= sixteenthsPerBeat(denominator) || beat < 0.0 || beat >= numerator)
            continue;
        const double end =
            signature->barToPpq(int64(bar), static_cast<int32>(beat), sixteenth * kTicksPerSixteenth + tick);
        double shown[4];
        // The candidate is put through the display calculation again, since staying in range
        // doesn't prove that it reads back the same. barDistance wants the earlier position first,
        // hence the swap when going backward.
        if (!barDistance(signature, forward ? from : end, forward ? end : from, shown)) continue;
        if (shown[0] != wanted[0] || shown[1] != wanted[1] || shown[2] != wanted[2] || shown[3] != wanted[3])
            continue;
        // Nearest means the smallest end when going forward and the largest when going backward.
        if (!found || (forward ? end < out : end > out)) out = end;
        found = true;
    }
    return found;
}

// The reference point moved by a record's bars, beats, sixteenths and ticks,
// forwards or backwards, for entries no display shows (a count beyond its
// field's range): sixteenths carry into beats with the signature at the
// reference point, beats carry and borrow bar by bar, each bar with its own
// numerator.
bool barPositionAfter(Veltraxon::ISignatureTrack* signature, double from, const TTimeFields& fields,
                      bool forward, double& out)
{
    BarFields at;
    if (!barFieldsOf(signature, from, at)) return false;
    // The raw ticks are scaled to the 480 to the quarter that the sixteenth constant is based on.
    const double ticks = double(fields.getRaw(3)) * 480.0 / TTimeDomain::getTicksPerQuarter();
    const double sign = forward ? 1.0 : -1.0;
    double t = at.ticks + sign * ticks;
    double s = at.sixteenths + sign * double(fields.getRaw(2));
    double b = at.beats + sign * double(fields.getRaw(1));
    double r = at.bars + sign * double(fields.getRaw(0));
    if (forward)
    {
        const double perBeat = sixteenthsPerBeat(at.denominator);
        // Carries whole sixteenths out of the ticks: 250 ticks become 10 ticks and 2 sixteenths.
        double carry = std::floor(t / kTicksPerSixteenth);
        t -= carry * kTicksPerSixteenth;
        s += carry;
        carry = std::floor(s / perBeat);
        s -= carry * perBeat;
        b += carry;
        int32 barNumerator = 4, barDenominator = 4;
        signatureOfBar(signature, r, barNumerator, barDenominator);
        // In 4/4, beat 5 of bar 0 becomes beat 1 of bar 1. The signature is looked up again after
        // each bar because the next one may have another numerator, and the guard bounds the walk
        // for huge entries.
        for (int32 guard = 0; b >= barNumerator && guard < 100000; ++guard)
        {
            b -= barNumerator;
            r += 1.0;
            signatureOfBar(signature, r, barNumerator, barDenominator);
        }
    }
    else
    {
        if (t < 0.0)
        {
            // Borrows as many sixteenths as bring the ticks back to zero or above: -30 ticks
            // borrow one and become 90.
            const double borrow = std::ceil(-t / kTicksPerSixteenth);
            t += borrow * kTicksPerSixteenth;
            s -= borrow;
        }
        int32 numerator = 4, denominator = 4;
        if (s < 0.0)
        {
            // The sixteenths are borrowed from the beat before, so that beat's signature counts.
            // When there is no earlier beat in this bar, it lies in the previous bar.
            signatureOfBar(signature, b - 1.0 < 0.0 ? r - 1.0 : r, numerator, denominator);
            const double perBeat = sixteenthsPerBeat(denominator);
            const double borrow = std::ceil(-s / perBeat);
            s += borrow * perBeat;
            b -= borrow;
        }
        // Bar by bar, each with its own numerator; an absurd entry stops
        // borrowing instead of walking forever.
        for (int32 guard = 0; b < 0.0 && guard < 100000; ++guard)
        {
            r -= 1.0;
            signatureOfBar(signature, r, numerator, denominator);
            b += numerator;
        }
    }
    out = signature->barToPpq(int64(r), static_cast<int32>(b), s * kTicksPerSixteenth + t);
    return true;
}

} // namespace

// Without both an event and a context, the value starts in the seconds domain. The event is
// retained whenever there is one, the context only on request.
MRelativeTimeValue::MRelativeTimeValue(MEvent* event, MContext* context, int32 referenceType,
                                       bool ownsContext)
    : TTimeValue(context && event ? TTimeDomain(context->getEventDomain(event)) : TTimeDomain::secondsDomain,
                 true),
      event(event), context(context), referenceType(referenceType), ownsContext(ownsContext && context)
{
    // Spans may be negative and are not limited to a project's length.
    minimum = -DBL_MAX;
    maximum = DBL_MAX;
    if (event) event->retain();
    // Tests the member rather than the parameter of the same name: the member is false when there
    // is no context, so a null context isn't retained.
    if (this->ownsContext) context->retain();
    setLength(true);
    if (referenceType == kOffset) setRaw(true);
    setDisplayOnly(true);
}

// The copy takes references of its own, because its destructor releases the event and, if owned,
// the context.
MRelativeTimeValue::MRelativeTimeValue(const MRelativeTimeValue& other)
    : TTimeValue(other), event(other.event), context(other.context), displayDomain(other.displayDomain),
      referenceType(other.referenceType), ownsContext(other.ownsContext)
{
    if (event) event->retain();
    if (ownsContext && context) context->retain();
}

MRelativeTimeValue::~MRelativeTimeValue()
{
    // Goes first so that the root no longer has this object among its dependents, and the context
    // is let go, before the event is released.
    detach();
    if (MEvent* held = event)
    {
        event = nullptr;
        held->releaseRef();
    }
}

void MRelativeTimeValue::setEventAndContext(MEvent* newEvent, MContext* newContext)
{
    // The new objects are retained before the old ones are released. If the same event or context
    // is handed in again, its count therefore can't drop to zero in between.
    if (newEvent) newEvent->retain();
    if (ownsContext && newContext) newContext->retain();
    const bool wasWatching = watching != nullptr;
    // Watching is stopped for the old context's root and taken up again below, once the context
    // has been replaced, so that it follows the new root.
    watchRoot(false);
    MEvent* oldEvent = event;
    MContext* oldContext = context;
    event = newEvent;
    context = newContext;
    if (ownsContext && oldContext) oldContext->releaseRef();
    if (oldEvent) oldEvent->releaseRef();
    // Just the domain is taken over from the new event. The number in time.value is neither
    // converted nor announced as changed.
    if (context && event) time.domain = context->getEventDomain(event);
    if (wasWatching) watchRoot(true);
}

// The span is given in the event's domain, not in the one displayed. Setting the same span again
// sends no message.
void MRelativeTimeValue::setSpan(double span)
{
    if (span == time.value) return;
    time.value = span;
    changed(kChanged);
}

// Changes how the span is shown and leaves the span itself alone. While the value follows the
// transport, getDomain answers with the transport's domain instead.
void MRelativeTimeValue::setDisplayDomain(const TTimeDomain& domain)
{
    if (domain == displayDomain) return;
    displayDomain = domain;
    changed(kChanged);
}

void MRelativeTimeValue::setSpanAndUpdate(double span)
{
    setSpan(span);
    // The base is named because this class's own update with a sender and a code hides the one
    // without arguments. It is called even if the span stayed the same.
    UValue::update();
}

void MRelativeTimeValue::watchRoot(bool state)
{
    // No context counts the same as switching off. Comparing with the root already watched makes
    // repeated calls harmless and prevents registering twice with the same root.
    CmObject* root = state && context ? context->getRoot() : nullptr;
    if (root == watching) return;
    if (watching) watching->removeDependent(this);
    watching = root;
    if (watching) watching->addDependent(this);
}

void MRelativeTimeValue::detach()
{
    // The root is left before the context is released, since the context may be what leads to it.
    // A second call finds nothing to do, so the destructor can follow an earlier detach.
    watchRoot(false);
    MContext* held = context;
    context = nullptr;
    if (ownsContext && held) held->releaseRef();
}

double MRelativeTimeValue::referencePoint() const
{
    // The fade out is measured from the event's end, all other types from its start, in seconds.
    // Event and context must be present, which callers check beforehand.
    return referenceType == kFadeOut ? context->getEventEnd(event) : context->getEventStart(event);
}

int32 MRelativeTimeValue::getValue() const
{
    // Beyond the 32-bit range a conversion would be undefined.
    const double span = time.value;
    // NaN would fail both comparisons below and reach the cast, so it is answered with 0 first.
    // Values inside the range lose their fraction: -2.7 gives -2.
    if (std::isnan(span)) return 0;
    if (span <= -2147483648.0) return INT32_MIN;
    if (span >= 2147483647.0) return INT32_MAX;
    return static_cast<int32>(span);
}

TTimeDomain MRelativeTimeValue::getDomain() const
{
    // The global display format is the transport's display domain.
    if (isFollowTransport())
        if (TGTransport* transport = TGTransport::getGlobal()) return transport->getTimeDomain();
    return displayDomain;
}

bool MRelativeTimeValue::spanTicks(double& a, double& b) const
{
    const TTimeDomain& eventDomain = context->getEventDomain(event);
    const double reference = referencePoint();
    const double at = context->secondsToPpq(reference);
    const double value = time.value;
    // A length runs forward from the reference point, the other types run back from it. With the
    // reference at tick 960 and a musical value of 480, a length gives 960 to 1440 and the others
    // 480 to 960. A negative value gives a greater than b, which getFields turns into the sign.
    if (referenceType == kLength)
    {
        a = at;
        b = eventDomain.isMusical()
                ? a + value
                : context->secondsToPpq(reference +
                                        TTimeDomain::convert(eventDomain, TTimeDomain::secondsDomain, value));
    }
    else
    {
        b = at;
        a = eventDomain.isMusical()
                ? b - value
                : context->secondsToPpq(reference -
                                        TTimeDomain::convert(eventDomain, TTimeDomain::secondsDomain, value));
    }
    a = cleanTicks(a);
    b = cleanTicks(b);
    return true;
}

void MRelativeTimeValue::getFields(TTimeFields& fields) const
{
    if (!event || !context) return;
    const TTimeDomain display = getDomain();
    // Format and flags are set before the checks that may return early, so the record is at least
    // marked for the right display.
    fields.setFormat(display.getType());
    fields.setFlags(uint16(fieldFlags() | TTimeFields::kZeroBased));
    Veltraxon::ISignatureTrack* signature = signatureOf(context);
    Veltraxon::BarBeatPosition probe;
    // A signature track that can't answer for tick 0 is treated as if there were none, since the
    // bar calculations depend on it.
    if (!signature || !signature->getBarInfo(0.0, probe)) return;
    const TTimeDomain& eventDomain = context->getEventDomain(event);

    if (display.isMusical())
    {
        double a = 0.0, b = 0.0;
        spanTicks(a, b);
        const bool negative = a > b;
        // barDistance works with ordered positions, so the sign is set aside and handed to the
        // record separately.
        if (negative) std::swap(a, b);
        double span[4];
        if (!barDistance(signature, a, b, span)) return;
        const double bars = span[0], beats = span[1], sixteenths = span[2], ticks = span[3];
        fields.setFormat(TTimeDomain::kMusical);
        fields.setRaw(0, int64(bars));
        fields.setRaw(1, int64(beats));
        fields.setRaw(2, int64(sixteenths));
        fields.setRaw(3, int64(ticks));
        // A negative span of less than half a tick can come out as all zeros. It is then shown
        // without a sign, so there is no minus zero.
        fields.setNegative(negative && (bars != 0.0 || beats != 0.0 || sixteenths != 0.0 || ticks != 0.0));
        return;
    }

    double seconds = 0.0;
    if (eventDomain.isMusical())
    {
        const double reference = referencePoint();
        const double at = context->secondsToPpq(reference);
        // Ticks have no fixed length in seconds, so the span's far end is converted at its real
        // position. A length of 480 ticks shows as 0.5 seconds at 120 beats per minute and as 1
        // second at 60.
        seconds = referenceType == kLength ? context->ppqToSeconds(at + time.value) - reference
                                           : reference - context->ppqToSeconds(at - time.value);
    }
    else
        seconds = TTimeDomain::convert(eventDomain, TTimeDomain::secondsDomain, time.value);
    fields.fromTime(TTime(display, TTime(TTimeDomain::secondsDomain, seconds)));
}

void MRelativeTimeValue::setFields(const TTimeFields& fields, bool updateNow)
{
    if (!event || !context) return;
    Veltraxon::ISignatureTrack* signature = signatureOf(context);
    Veltraxon::BarBeatPosition probe;
    if (!signature || !signature->getBarInfo(0.0, probe)) return;
    const TTimeDomain display = getDomain();
    const TTimeDomain& eventDomain = context->getEventDomain(event);
    const double reference = referencePoint();
    // Cleaned in the same way as in spanTicks, so that reading and writing start from the same
    // tick.
    const double at = cleanTicks(context->secondsToPpq(reference));
    double span = 0.0;

    if (display.isMusical())
    {
        bool forward = !fields.isNegative();
        // Spans other than lengths run back from the reference point, so a positive entry there
        // looks for an earlier end and a negative one for a later end.
        if (referenceType != kLength) forward = !forward;
        const double wanted[4] = {double(fields.getRaw(0)), double(fields.getRaw(1)),
                                  double(fields.getRaw(2)),
                                  double(fields.getRaw(3)) * 480.0 / TTimeDomain::getTicksPerQuarter()};
        double end = 0.0;
        // What the display shows reads back to its span; other entries carry
        // and borrow field by field.
        if (!shownSpanEnd(signature, at, wanted, forward, end) &&
            !barPositionAfter(signature, at, fields, forward, end))
            return;
        // The difference is taken so that the span has the sign spanTicks expects. For a type
        // other than length, with the reference at 1920 and the end at 1440, the span is 480.
        if (eventDomain.isMusical())
            span = referenceType == kLength ? end - at : at - end;
        else
        {
            const double seconds = referenceType == kLength ? context->ppqToSeconds(end) - reference
                                                            : reference - context->ppqToSeconds(end);
            span = TTimeDomain::convert(TTimeDomain::secondsDomain, eventDomain, seconds);
        }
    }
    else
    {
        // Works on a copy because the record is const. The zero-based flag makes the fields read
        // as a duration, in the way getFields wrote them.
        TTimeFields length(fields);
        length.setFlag(TTimeFields::kZeroBased, true);
        TTime shown(display, 0.0);
        length.toTime(shown);
        const double seconds = shown.seconds();
        if (eventDomain.isMusical())
            span = referenceType == kLength ? context->secondsToPpq(reference + seconds) - at
                                            : at - context->secondsToPpq(reference - seconds);
        else
            span = TTimeDomain::convert(TTimeDomain::secondsDomain, eventDomain, seconds);
    }
    if (updateNow)
        setSpanAndUpdate(span);
    else
        setSpan(span);
}

void MRelativeTimeValue::step(double direction)
{
    if (!event || !context) return;
    const TTimeDomain display = getDomain();
    const TTimeDomain& eventDomain = context->getEventDomain(event);
    const double reference = referencePoint();
    const double at = context->secondsToPpq(reference);
    // A step is a span at the reference point, taken from its own domain
    // into the event's.
    auto spanInEventDomain = [&](const TTime& amount)
    {
        const bool fromMusical = amount.domain.isMusical();
        // Amounts of the same kind need no tempo: musical ones are used as they are, others are
        // converted directly. Mixed kinds are measured from the reference point, so the same step
        // may differ in size with the tempo there.
        if (fromMusical == eventDomain.isMusical())
            return fromMusical ? amount.value : amount.convertTo(eventDomain);
        if (fromMusical)
            return TTimeDomain::convert(TTimeDomain::secondsDomain, eventDomain,
                                        context->ppqToSeconds(at + amount.value) - reference);
        return context->secondsToPpq(reference + amount.seconds()) - at;
    };
    // The default step is a quarter note in a musical display, otherwise one unit of the display
    // domain. It remains in force if no editor answers below.
    double amount =
        spanInEventDomain(TTime(display, display.isMusical() ? TTimeDomain::getTicksPerQuarter() : 1.0));

    // The front editor's snap grid, when it has one.
    UWindow* front = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
    if (CmObject* controller = front ? front->getController() : nullptr)
    {
        FMessage message("GetSnapRange");
        message.setInt("RelTimeType", referenceType);
        auto* result = new TTime(display, 0.0);
        message.setObject("Result", result, 1);
        // The answer comes in the display domain and is taken over only when the controller
        // reports success; otherwise the default amount stands.
        if (GCommandManager::ask(controller, message) > 0) amount = spanInEventDomain(*result);
    }
    // Nothing is limited here, so stepping down may carry the span below zero: from 240 with an
    // amount of 480 it becomes -240.
    setSpanAndUpdate(time.value + direction * amount);
}

void MRelativeTimeValue::increment()
{
    step(1.0);
}

void MRelativeTimeValue::decrement()
{
    step(-1.0);
}

void MRelativeTimeValue::update(CmObject* sender, int32 code)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    // Messages from anything but the context's root belong to the base class, and so do all
    // messages once the context is gone.
    if (!root || sender != static_cast<CmObject*>(root))
    {
        TTimeValue::update(sender, code);
        return;
    }
    MDataNode* node = context->getContentNode();
    const bool nodeChanged = node && (node->getFlags() & kNodeChangeMarks) != 0;
    // Applies to a borrowed context alone; an owned one is kept even when its node has become
    // empty.
    if (!ownsContext && nodeChanged && node->count() == 0)
    {
        // The part emptied: the context goes, silently.
        detach();
        return;
    }
    // With neither the display nor the event in musical time, the shown span doesn't depend on
    // tempo or signatures, so changes at the root need no refresh.
    if (!getDomain().isMusical() && !context->getEventDomain(event).isMusical()) return;
    bool tracksChanged = false;
    if (MSignatureTrackEvent* signature = root->getSignatureTrackEvent())
        if (MDataNode* events = signature->getSignatureNode()) tracksChanged = events->getFlags() != 0;
    if (MTempoTrackEvent* tempo = root->getTempoTrackEvent())
        if (MDataNode* events = tempo->getTempoNode())
            tracksChanged = tracksChanged || events->getFlags() != 0;
    // The causes are gathered first, so that one round of changes sends a single message, even if
    // node, signature and tempo changed together.
    if (nodeChanged || tracksChanged) changed(kChanged);
}
