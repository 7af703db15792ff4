/*
 * Holds times as numeric values that can be shown, typed and stepped, along with values for a
 * length, a time format, a tempo and a time signature. Text goes through a TTimeFields record:
 * getFields applies the display offsets and splits the time, and setFields takes the offsets off
 * and ends in setTime, which clamps and notifies. A value that follows the transport is shown and
 * typed through a temporary value in the transport's domain, while its own time and limits stay in
 * its own domain. The format object and a proxy's target are each held by a reference and a
 * dependency that belong together.
 */
#include "transport/values/ttimevalue.h"

#include "base/archive/farchive.h"
#include "base/object/finitializer.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttransportdisplayhost.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace
{

int32 clampToInt32(double number)
{
    // NaN passes both range tests below, and casting it to an integer is undefined, so it is
    // caught first and reads as 0.
    if (std::isnan(number)) return 0;
    if (number <= -2147483648.0) return INT32_MIN;
    if (number >= 2147483647.0) return INT32_MAX;
    return static_cast<int32>(number);
}

TTime displayTimeOffset()
{
    TTransportDisplayHost* host = TTransportDisplayHost::get();
    return host ? host->getDisplayTimeOffset() : TTime();
}

int32 displayBarOffset()
{
    TTransportDisplayHost* host = TTransportDisplayHost::get();
    return host ? host->getDisplayBarOffset() : 0;
}

bool isTimecode(int32 type)
{
    // The user rate, type 11, does not count as time code here; getFields below names it
    // separately where it needs the same treatment.
    return (type >= 2 && type <= 7) || (type >= 12 && type <= 15);
}

bool isFilm(int32 type)
{
    return type == TTimeDomain::kFilm16mm || type == TTimeDomain::kFilm35mm;
}

// The display offset applies to linear times that are neither raw nor
// lengths, and not to feet and frames while they count from the project start.
bool takesTimeOffset(const TTimeDomain& domain, uint32 timeFlags)
{
    if (domain.isMusical() || (timeFlags & (TTimeValueBase::kRaw | TTimeValueBase::kLength))) return false;
    return !(isFilm(domain.getType()) &&
             (TTimeFormats::getTimeDisplayFlags() & TTimeFormats::kFeetFromProjectStart));
}

bool takesBarOffset(const TTimeDomain& domain, uint32 timeFlags)
{
    return domain.isMusical() && !(timeFlags & (TTimeValueBase::kRaw | TTimeValueBase::kLength));
}

// The transport's display domain; null without a transport.
bool transportDisplayDomain(TTimeDomain& domain)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    domain = transport->getTimeDomain();
    return true;
}

} // namespace

// ----- TTimeValueBase -----

TTimeValueBase::TTimeValueBase()
{
    setKind(kNumeric);
}

// The follow bit is masked out of the copied flags because it goes with a reference and a
// dependency of this very object, which only follow(true) sets up.
TTimeValueBase::TTimeValueBase(const TTimeValueBase& other)
    : UValue(other), timeFlags(other.timeFlags & ~kFollowTransport)
{
    if (other.isFollowTransport()) follow(true);
}

TTimeValueBase::~TTimeValueBase()
{
    follow(false);
}

void TTimeValueBase::setTimeFlag(uint32 bit, bool state)
{
    // The follow bit can be changed only through follow(); set here, it would claim a dependency
    // that was never registered.
    bit &= ~kFollowTransport;
    timeFlags = state ? (timeFlags | bit) : (timeFlags & ~bit);
}

void TTimeValueBase::setFollowTransport(bool state)
{
    if (state == isFollowTransport()) return;
    follow(state);
}

void TTimeValueBase::follow(bool state)
{
    if (state)
    {
        // The bit stays set even when there is no host to supply a format object. The value then
        // still takes the transport's domain, but no format object tells it about changes.
        timeFlags |= kFollowTransport;
        TTransportDisplayHost* host = TTransportDisplayHost::get();
        formatObject = host ? host->getDisplayFormatObject() : nullptr;
        if (formatObject)
        {
            // Held, so that a format object that goes without telling cannot
            // leave a dangling dependency behind.
            formatObject->retain();
            formatObject->addDependent(this);
        }
        return;
    }
    timeFlags &= ~kFollowTransport;
    if (CmObject* object = formatObject)
    {
        // The member is cleared before the two calls, so an update that arrives during them no
        // longer matches its sender.
        formatObject = nullptr;
        object->removeDependent(this);
        object->releaseRef();
    }
}

void TTimeValueBase::update(CmObject* sender, int32 code)
{
    // The null test is needed because formatObject may be null too, and a null sender would then
    // count as a match.
    if (!sender || sender != formatObject) return;
    if (code == 1)
        notifyChanged();
    else if (code == 2)
        follow(false);
}

uint16 TTimeValueBase::fieldFlags() const
{
    uint16 flags = 0;
    if (timeFlags & kLength) flags |= TTimeFields::kZeroBased;
    if (timeFlags & kCompact) flags |= TTimeFields::kHideLeading;
    if (timeFlags & kNoSubframes) flags |= TTimeFields::kHideSubframes;
    return flags;
}

void TTimeValueBase::toString(Veltraxon::String& out) const
{
    TTimeFields fields(getDomain().getType());
    getFields(fields);
    fields.writeText(out, isCompact());
}

void TTimeValueBase::fromString(const char16* text)
{
    TTimeFields fields(getDomain().getType());
    // The zero-based flag must fit this value during parsing, since it decides how numbers are
    // stored: a typed bar 2 becomes raw 1 in a position and raw 2 in a length.
    if (!fields.parseText(text, isLength() ? TTimeFields::kZeroBased : 0)) return;
    setFields(fields, true);
}

void TTimeValueBase::getDisplayString(Veltraxon::String& out)
{
    // toString reads the compact bit from the flags, so it is set for this one call. The whole
    // word is put back, which also preserves a compact bit that was set before.
    const uint32 before = timeFlags;
    timeFlags |= kCompact;
    toString(out);
    timeFlags = before;
}

// ----- TTimeValue -----

TTimeValue::TTimeValue(const TTime& source, bool bipolar) : time(source)
{
    if (bipolar) setTimeFlag(kBipolar, true);
    // The limits are kept in the value's own domain, so the maximum in seconds is converted here,
    // and setDomain converts both limits again.
    maximum = TTimeDomain::convert(TTimeDomain::secondsDomain, time.domain, kMaximumSeconds);
    minimum = bipolar ? -maximum : 0.0;
}

TTimeValue::TTimeValue(const TTimeDomain& domain, bool bipolar) : TTimeValue(TTime(domain, 0.0), bipolar) {}

TTimeValue::TTimeValue(const TTimeValue& other)
    : TTimeValueBase(other), time(other.time), minimum(other.minimum), maximum(other.maximum)
{
}

TTimeDomain TTimeValue::getDomain() const
{
    TTimeDomain display;
    if (isFollowTransport() && transportDisplayDomain(display)) return display;
    return time.domain;
}

double TTimeValue::clamp(double value) const
{
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

void TTimeValue::getFields(TTimeFields& fields) const
{
    TTimeDomain display;
    if (isFollowTransport() && transportDisplayDomain(display))
    {
        // The temporary gets open limits so that nothing is clipped on the way. setTimeFlag never
        // sets the follow bit, so the nested getFields takes the path below and the recursion ends
        // after one step.
        TTimeValue shown(display, true);
        shown.minimum = -DBL_MAX;
        shown.maximum = DBL_MAX;
        shown.setTimeFlag(getTimeFlags() & kDisplayBits, true);
        shown.time.setTime(time);
        shown.getFields(fields);
        return;
    }
    TTime copy(time);
    // The time offset is added before the split and the bar offset to the finished bar field;
    // setFields undoes them in the reverse order.
    if (takesTimeOffset(copy.domain, getTimeFlags())) copy += displayTimeOffset();
    // The flags go in first because fromTime reads the zero-based one to choose between a length
    // and a position.
    fields.setFlags(fieldFlags());
    fields.fromTime(copy);
    const int32 type = copy.domain.getType();
    // The last field is zeroed and not merely left unwritten, so a caller that reads the fields or
    // passes them back to setFields does not meet a hidden remainder.
    if ((isTimecode(type) || type == TTimeDomain::kFilm35mm || type == TTimeDomain::kUserFrames) &&
        !(TTimeFormats::getTimeDisplayFlags() & TTimeFormats::kShowSubframes))
        fields.setRaw(fields.getLastField(), 0);
    if (takesBarOffset(copy.domain, getTimeFlags())) fields.addToField(0, displayBarOffset());
}

void TTimeValue::setFields(const TTimeFields& source, bool update)
{
    TTimeDomain display;
    if (isFollowTransport() && transportDisplayDomain(display))
    {
        TTimeValue shown(display, true);
        shown.minimum = -DBL_MAX;
        shown.maximum = DBL_MAX;
        shown.setTimeFlag(getTimeFlags() & kDisplayBits, true);
        shown.setFields(source, false);
        // Only here do this value's own limits apply: setTime converts the result into its domain
        // and clamps it.
        setTime(shown.time, update);
        return;
    }
    TTimeFields fields(source);
    // Only the sign comes from the source; the counting base is this value's own. Both have to be
    // in place before addToField, which uses them to step the bar.
    fields.setFlags(uint16(fieldFlags() | (source.getFlags() & TTimeFields::kNegative)));
    if (takesBarOffset(time.domain, getTimeFlags())) fields.addToField(0, -int64(displayBarOffset()));
    TTime result(time.domain, 0.0);
    fields.toTime(result);
    if (takesTimeOffset(result.domain, getTimeFlags())) result -= displayTimeOffset();
    setTime(result, update);
}

void TTimeValue::setTime(const TTime& newTime, bool update)
{
    const double value = clamp(newTime.convertTo(time.domain));
    // The comparison comes after the clamp: at a maximum of 10, a request for 12 changes nothing
    // and notifies only when an update is asked for.
    const bool differs = value != time.value;
    time.value = value;
    if (differs || update) notifyChanged();
}

void TTimeValue::setSeconds(double seconds, bool update)
{
    setTime(TTime(TTimeDomain::secondsDomain, seconds), update);
}

void TTimeValue::setMinTime(const TTime& limit)
{
    minimum = limit.convertTo(time.domain);
    if (maximum < minimum) maximum = minimum;
    // Listeners are told once on either path: a time below the new minimum differs after the
    // clamp, so setTime reports it itself.
    if (time.value < minimum)
        setTime(time);
    else
        notifyChanged();
}

void TTimeValue::setMaxTime(const TTime& limit)
{
    maximum = limit.convertTo(time.domain);
    if (minimum > maximum) minimum = maximum;
    if (time.value > maximum)
        setTime(time);
    else
        notifyChanged();
}

void TTimeValue::setDomain(const TTimeDomain& domain)
{
    if (isFollowTransport() || domain == time.domain) return;
    // The limits are converted before the time, because time.domain must still be the old domain
    // that both conversions start from.
    minimum = TTimeDomain::convert(time.domain, domain, minimum);
    maximum = TTimeDomain::convert(time.domain, domain, maximum);
    time.setDomain(domain);
    notifyChanged();
}

bool TTimeValue::setDomainFrom(const UValue* value)
{
    const auto* domainValue =
        value && value->isA("TTimeDomainValue") ? static_cast<const TTimeDomainValue*>(value) : nullptr;
    if (!domainValue) return false;
    setDomain(domainValue->getDomain());
    return true;
}

int32 TTimeValue::getValue() const
{
    return clampToInt32(time.value);
}

void TTimeValue::setValue(int32 number)
{
    // Compared with the full time and not with getValue(), so setting 2 on a time of 2.5 drops the
    // fraction and notifies.
    if (time.value == number) return;
    time.value = number;
    notifyChanged();
}

int32 TTimeValue::getMin() const
{
    return clampToInt32(minimum);
}

int32 TTimeValue::getMax() const
{
    return clampToInt32(maximum);
}

void TTimeValue::increment()
{
    // One quarter note for bars and beats, otherwise one unit of the domain, such as a second or a
    // sample. The forced update reports the step even when a limit holds the time in place.
    const double step = time.domain.isMusical() ? TTimeDomain::getTicksPerQuarter() : 1.0;
    setTime(TTime(time.domain, time.value + step), true);
}

void TTimeValue::decrement()
{
    const double step = time.domain.isMusical() ? TTimeDomain::getTicksPerQuarter() : 1.0;
    setTime(TTime(time.domain, time.value - step), true);
}

void TTimeValue::adoptLoadedDomain(const TTimeDomain& before)
{
    // A loaded time may bring another domain while the limits are still in the one used before
    // loading. They have to be converted, or clamp would compare numbers of different units.
    if (before != time.domain)
    {
        minimum = TTimeDomain::convert(before, time.domain, minimum);
        maximum = TTimeDomain::convert(before, time.domain, maximum);
    }
    notifyChanged();
}

bool TTimeValue::readBinary(FArchive& archive)
{
    const TTimeDomain before(time.domain);
    time.readBinary(archive);
    adoptLoadedDomain(before);
    return archive.getError() >= 0;
}

bool TTimeValue::writeBinary(FArchive& archive)
{
    return time.writeBinary(archive);
}

bool TTimeValue::storeAttributes(FAttributes& attributes)
{
    return time.storeAttributes(attributes);
}

bool TTimeValue::restoreAttributes(FAttributes& attributes)
{
    const TTimeDomain before(time.domain);
    const bool result = time.restoreAttributes(attributes);
    adoptLoadedDomain(before);
    return result;
}

// ----- TTime text -----

namespace
{
// A value over a time that neither limits nor follows anything.
class TUnboundTimeValue : public TTimeValue
{
public:
    explicit TUnboundTimeValue(const TTime& time) : TTimeValue(time, true)
    {
        // Set after the base constructor has worked out its own limits, so that a time beyond them
        // is not clamped when text is parsed.
        minimum = -DBL_MAX;
        maximum = DBL_MAX;
    }
};
} // namespace

void TTime::getText(Veltraxon::String& text) const
{
    TUnboundTimeValue(*this).toString(text);
}

void TTime::setFromText(const char16* text)
{
    // The copy starts from this time, so null or empty text, which fromString ignores, leaves the
    // value as it was.
    TUnboundTimeValue parsed(*this);
    parsed.fromString(text);
    value = parsed.getTime().value;
}

// ----- TTimeProxyValue -----

TTimeProxyValue::TTimeProxyValue(const TTimeProxyValue& other) : TTimeValue(other)
{
    // Goes through setTarget so that the copy takes its own reference and dependency, which its
    // destructor gives back.
    setTarget(other.target);
}

TTimeProxyValue::~TTimeProxyValue()
{
    setTarget(nullptr);
}

void TTimeProxyValue::setTarget(TTimeValue* newTarget)
{
    if (newTarget == target) return;
    if (target)
    {
        target->removeDependent(this);
        target->releaseRef();
    }
    target = newTarget;
    // Without a target the proxy keeps the last time and limits it took over.
    if (!target) return;
    target->retain();
    target->addDependent(this);
    takeFromTarget();
}

void TTimeProxyValue::takeFromTarget()
{
    TTime low;
    TTime high;
    target->getMinTime(low);
    target->getMaxTime(high);
    // The limits are taken over before the time, because clamp works with them on the way.
    minimum = low.convertTo(time.domain);
    maximum = high.convertTo(time.domain);
    if (maximum < minimum) maximum = minimum;
    time.value = clamp(target->getTime().convertTo(time.domain));
    // While this is set, didChange does not write the value back to the target it has just come
    // from.
    fromTarget = true;
    notifyChanged();
    fromTarget = false;
}

void TTimeProxyValue::update(CmObject* sender, int32 code)
{
    if (sender && sender == target)
    {
        if (code == UValue::kChanged)
            takeFromTarget();
        else if (code == 2)
        {
            // The target goes: its reference is no longer ours to give back.
            target->removeDependent(this);
            target = nullptr;
        }
        return;
    }
    // Other senders, such as the transport's format object, are left to the base class.
    TTimeValue::update(sender, code);
}

void TTimeProxyValue::didChange(int32 code)
{
    // Converting between two domains and back leaves small remainders, and without the margin of
    // 0.0001, measured in the proxy's domain, proxy and target could keep correcting each other.
    if (code == UValue::kChanged && target && !fromTarget &&
        std::fabs(target->getTime().convertTo(time.domain) - time.value) >= 0.0001)
        target->setTime(time, true);
    TTimeValue::didChange(code);
}

// ----- TDiffTimeValue -----

TDiffTimeValue::TDiffTimeValue()
{
    setTimeFlag(kLength, true);
}

TDiffTimeValue::TDiffTimeValue(const TTimeDomain& domain, double startValue, double endValue)
    : start(domain, startValue), end(domain, endValue)
{
    setTimeFlag(kLength, true);
}

TDiffTimeValue::TDiffTimeValue(const TTime& startTime, const TTime& endTime) : start(startTime), end(endTime)
{
    setTimeFlag(kLength, true);
}

void TDiffTimeValue::getTimes(TTime& startOut, TTime& endOut) const
{
    startOut.setTime(start);
    endOut.setTime(end);
}

void TDiffTimeValue::setDomain(const TTimeDomain& domain)
{
    if (domain == start.domain && domain == end.domain) return;
    start.setDomain(domain);
    end.setDomain(domain);
    notifyChanged();
}

void TDiffTimeValue::getFields(TTimeFields& fields) const
{
    const uint16 flags = uint16(fieldFlags() | TTimeFields::kZeroBased);
    if (!start.domain.isMusical())
    {
        fields.setFlags(flags);
        fields.fromTime(TTime(start.domain, end - start));
        return;
    }
    // Bars can differ in length, so a musical length is taken field by field between two positions
    // and not cut from a number of ticks. The earlier end is always subtracted from the later one,
    // and a swap only shows in the sign set at the end.
    const TTime later(start.domain, end);
    const bool swapped = later < start;
    const TTime& low = swapped ? later : start;
    const TTime& high = swapped ? start : later;
    TTimeFields a(0);
    TTimeFields b(0);
    a.fromTime(low);
    b.fromTime(high);
    auto bar = [](const TTimeFields& f) { return f.isNegative() ? -f.getRaw(0) : f.getRaw(0); };
    int64 ticks = b.getRaw(3) - a.getRaw(3);
    int64 sixteenths = b.getRaw(2) - a.getRaw(2);
    int64 beats = b.getRaw(1) - a.getRaw(1);
    int64 bars = bar(b) - bar(a);
    // Each negative field borrows from the one on its left, as in written subtraction. In 4/4,
    // from raw bar 0 beat 2 to bar 1 beat 0 the beats come to -2; adding 4 and taking one bar back
    // leaves 2 beats.
    if (ticks < 0)
    {
        ticks += 120;
        --sixteenths;
    }
    if (sixteenths < 0)
    {
        sixteenths += 4;
        --beats;
    }
    if (beats < 0)
    {
        // A borrowed bar is worth as many beats as the signature at the later end says; 4 is used
        // when there is no track or it gives no bar information.
        Veltraxon::BarBeatPosition position;
        int64 perBar = 4;
        if (Veltraxon::ISignatureTrack* signature = start.domain.getSignatureTrack())
            if (signature->getBarInfo(high.value, position) && position.numerator > 0)
                perBar = position.numerator;
        beats += perBar;
        --bars;
    }
    // setFormat may clear the fields and setFlags overwrites the sign, so both run before the
    // values and setNegative.
    fields.setFormat(0);
    fields.setFlags(flags);
    fields.setRaw(0, bars);
    fields.setRaw(1, beats);
    fields.setRaw(2, sixteenths);
    fields.setRaw(3, ticks);
    fields.setNegative(swapped && (bars || beats || sixteenths || ticks));
}

void TDiffTimeValue::setFields(const TTimeFields& fields, bool update)
{
    if (!start.domain.isMusical())
    {
        TTimeFields length(fields);
        // Start stays where it is and end moves. With the zero-based flag toTime applies the sign
        // to the whole length and not just to its days.
        length.setFlag(TTimeFields::kZeroBased, true);
        TTime amount(start.domain, 0.0);
        length.toTime(amount);
        end = TTime(start.domain, start.value + amount.value);
    }
    else
    {
        Veltraxon::ISignatureTrack* signature = start.domain.getSignatureTrack();
        Veltraxon::BarBeatPosition position;
        // Without a signature track or bar information nothing changes and nobody is notified.
        if (!signature || !signature->getBarInfo(start.value, position)) return;
        // The raw length is added to the start position and the excess carried upwards. In 4/4,
        // two beats from raw beat 3 of bar 2 come to beat 5, which exceeds 4 and becomes beat 1 of
        // bar 3.
        double ticks = double(fields.getRaw(2) * 120 + fields.getRaw(3)) + position.tick;
        int64 beat = fields.getRaw(1) + position.beat;
        int64 bar = fields.getRaw(0) + position.bar;
        if (ticks > 480.0)
        {
            ticks -= 480.0;
            ++beat;
        }
        if (position.numerator > 0 && beat > position.numerator)
        {
            beat -= position.numerator;
            ++bar;
        }
        end = TTime(start.domain, signature->barToPpq(bar, static_cast<int32>(beat), ticks));
    }
    // The parameter hides the method of the same name, hence the explicit this.
    if (update) this->update();
    notifyChanged();
}

void TDiffTimeValue::stepEnd(double direction)
{
    // Seconds step by one millisecond here, unlike the whole second of TTimeValue. Nothing holds
    // end behind start, so stepping down can turn the length negative.
    double step = 1.0;
    if (start.domain.isMusical())
        step = TTimeDomain::getTicksPerQuarter();
    else if (start.domain.getType() == TTimeDomain::kSeconds)
        step = 0.001;
    end = TTime(start.domain, end.convertTo(start.domain) + direction * step);
    update();
    notifyChanged();
}

void TDiffTimeValue::increment()
{
    stepEnd(1.0);
}

void TDiffTimeValue::decrement()
{
    stepEnd(-1.0);
}

// ----- TTimeDomainValue -----

TTimeDomainValue::TTimeDomainValue(int32 type, double rate) : domain(type, rate)
{
    setKind(kNumeric);
}

TTimeDomainValue::TTimeDomainValue(Veltraxon::ITempoTrack* tempoTrack,
                                   Veltraxon::ISignatureTrack* signatureTrack)
    : domain(tempoTrack, signatureTrack)
{
    setKind(kNumeric);
}

TTimeDomainValue::TTimeDomainValue(const TTimeDomain& source) : domain(source)
{
    setKind(kNumeric);
}

void TTimeDomainValue::setType(int32 type)
{
    TTimeDomain next;
    TGTransport* transport = TGTransport::getGlobal();
    // Samples are the one type that needs a real rate; 44100 is used when no transport can supply
    // it.
    if (type == TTimeDomain::kSamples)
        next.setType(type, transport ? transport->getSampleRate() : 44100.0);
    else if (type == TTimeDomain::kMusical)
    {
        // Without a transport there are no tracks to be musical with.
        if (!transport) return;
        next = transport->getMusicalDomain();
    }
    else
        next.setType(type, 1.0);
    // Two musical domains may agree in type and period and still differ, so they are compared as a
    // whole too before the change is dismissed.
    if (next.getType() == domain.getType() && next.getPeriod() == domain.getPeriod() &&
        (!next.isMusical() || next == domain))
        return;
    domain = next;
    notifyChanged();
}

int32 TTimeDomainValue::getValue() const
{
    // Types 0 to 7 are their own index, and index 8 means samples, not type 8, which is 16 mm
    // film. Film, the user rate and the other types above 10 have no index of their own and read
    // as 1.
    const int32 type = domain.getType();
    if (type >= 0 && type <= 7) return type;
    if (type == TTimeDomain::kSamples) return 8;
    return 1;
}

void TTimeDomainValue::setValue(int32 index)
{
    if (index < 0 || index > 8) return;
    setType(index == 8 ? TTimeDomain::kSamples : index);
}

void TTimeDomainValue::toString(Veltraxon::String& out) const
{
    out.assign(TTimeFormats::getFormatName(getDomain().getType()));
}

void TTimeDomainValue::fromString(const char16* text)
{
    if (!text) return;
    // The text must equal a name as it is displayed now, including the number in the user rate;
    // text that matches none changes nothing.
    for (int32 type = 0; type <= 15; ++type)
        if (Veltraxon::ConstString(TTimeFormats::getFormatName(type)) == text)
        {
            setType(type);
            return;
        }
}

// ----- TTimeFormatValue -----

TTimeDomain TTimeFormatValue::getDomain() const
{
    TGTransport* transport = TGTransport::getGlobal();
    // For time code the stored type only says that it is time code. The rate is looked up on each
    // call, so a change of the transport's frame rate is followed without storing anything here.
    if (transport && isTimecode(domain.getType())) return TTimeDomain(transport->getFrameRateType(), 1.0);
    return domain;
}

int32 TTimeFormatValue::getValue() const
{
    // Four choices cover all types: what is neither musical, time code nor samples, film for
    // instance, reads as 1, seconds.
    const int32 type = domain.getType();
    if (type == TTimeDomain::kMusical) return 0;
    if (isTimecode(type)) return 2;
    if (type == TTimeDomain::kSamples) return 3;
    return 1;
}

void TTimeFormatValue::setValue(int32 index)
{
    switch (index)
    {
    case 0:
        setType(TTimeDomain::kMusical);
        break;
    case 1:
        setType(TTimeDomain::kSeconds);
        break;
    case 2:
    {
        TGTransport* transport = TGTransport::getGlobal();
        setType(transport ? transport->getFrameRateType() : TTimeDomain::kFrames25);
        break;
    }
    case 3:
        setType(TTimeDomain::kSamples);
        break;
    default:
        break;
    }
}

void TTimeFormatValue::toString(Veltraxon::String& out) const
{
    out.assign(TTimeFormats::getFormatShortName(domain.getType()));
}

// ----- TTempoValue and TSignatureValue -----

TTempoValue::TTempoValue() : UFloatValue(1.0f, 300.0f)
{
    setKind(kNumeric);
    setFloat(120.0f);
    setDigits(2);
}

TSignatureValue::TSignatureValue()
{
    setKind(kNumeric);
    setRational(4, 4);
}

void TSignatureValue::normalize(int32& numerator, int32& denominator) const
{
    // The result is always 2, 4 or 8. A step of one lands between them, and the denominator still
    // stored tells its direction: from 2, 3 becomes 4; from 4, 3 becomes 2 and 5 becomes 8; from
    // 8, 7 becomes 4. This works only while the old denominator is still in place.
    const int32 current = getDenominator();
    if (denominator <= 1)
        denominator = 2;
    else if (denominator > 8)
        denominator = 8;
    else if (denominator == 3)
        denominator = current == 2 ? 4 : 2;
    else if (denominator > 4 && denominator < 8)
        denominator = current == 4 ? 8 : 4;
    if (numerator < 1) numerator = 1;
    if (numerator > 9) numerator = 9;
}

// The display preference is filed once the preference manager exists.
static FInitializer timeValueInitializer(TTimeFormats::registerPreference, "TTimeValue");
