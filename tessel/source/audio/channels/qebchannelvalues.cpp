/*
 * Converts between stored control positions, linear gains and the text shown for them, in both
 * directions. Typed text is parsed to a number, turned into a position and stored through one of
 * two helpers, setFloatAndUpdate or setIntegerAndUpdate, which send a single update; the quiet
 * gain setter used for mixer groups bypasses them. Fader conversions go through QebVolumeLaw,
 * while pan and input gain carry their own formulas here. Pan levels depend on a centre gain read
 * afresh at each use, from a source pointer shared by all pan values. The multichannel meter owns
 * counted references to its per-channel values and hands out further references to callers.
 */
#include "audio/channels/qebchannelvalues.h"

#include "audio/channels/qebvolumelaw.h"
#include "audio/mixer/qebmixerdevice.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"

#include <cmath>
#include <string>

CM_IMPLEMENT_CLASS(QEBVolumeValue, PMixerGroupdBValue, 1);
CM_IMPLEMENT_CLASS(QEBVolumeValue2, QEBVolumeValue, 1);
CM_IMPLEMENT_CLASS(QEBPanValue, UFloatValue, 1);
CM_IMPLEMENT_CLASS(QEBPanVolumeValue, UValue, 1);
CM_IMPLEMENT_CLASS(QEBInputGainValue, UFloatValue, 1);
CM_IMPLEMENT_CLASS(QebMeterFloatValue, UFloatValue, 1);

// constinit demands initialisation at compile time, so the id is ready even for code that runs
// while other static objects are still being constructed.
constinit const Veltraxon::FUID Veltraxon::IMeterValue::iid =
    Veltraxon::FUID::fromHex("ADA5A0040B7946FC8DC5C85D87B8D1AC");

using Veltraxon::String;

namespace
{

constexpr const char16* kMinusInfinity = u"-\u221E";
// ln(10) / 20: dB to the natural exponent.
constexpr double kDbToExponent = 0.115129255;

// Notification is off during setFloat so that dependents get one message, sent after the number is
// in place. A caller that had already switched notification off gets none, and its setting is
// restored. The update goes out even when the number did not change.
void setFloatAndUpdate(UFloatValue& value, double number)
{
    const bool wasOn = value.isNotifyEnabled();
    value.enableNotify(false);
    value.setFloat(static_cast<float>(number));
    value.enableNotify(wasOn);
    if (wasOn) value.update();
}

// The value base's set-and-update stores the integer of the base alone; this
// one sets through the value's own setValue (a float value's float), then
// sends the update.
void setIntegerAndUpdate(UValue& value, int32 number)
{
    const bool wasOn = value.isNotifyEnabled();
    value.enableNotify(false);
    value.setValue(number);
    value.enableNotify(wasOn);
    if (wasOn) value.update();
}

void printDb(String& out, double db)
{
    out.printf("%.1f", db);
}

// Constructing a string from a null pointer is undefined, so null input becomes an empty text here
// and the parsers need no check of their own.
std::u16string asText(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// The first number of the text from `from` on; false when none parses.
bool firstNumber(const std::u16string& text, size_t from, double& value)
{
    // A start equal to the size is allowed: it points at the terminator, as when the text is just
    // "L" and the scan begins after the marker.
    if (from > text.size()) return false;
    return String::scanFloat(text.c_str() + from, value, true);
}

} // namespace

// ---------------------------------------------------------------------------
// QEBVolumeValue

QEBVolumeValue::QEBVolumeValue() : PMixerGroupdBValue(0.0f, static_cast<float>(kTop))
{
    // The default doubles as the 100 percent mark: toString and fromString both measure from
    // getDefault, so changing it also rescales the text.
    setDefault(static_cast<float>(kUnity));
}

// A copy is not yet linked by its owner's group.
QEBVolumeValue::QEBVolumeValue(const QEBVolumeValue& other) : PMixerGroupdBValue(other)
{
    setOption(2, false);
}

float QEBVolumeValue::getGain() const
{
    return static_cast<float>(QebVolumeLaw::positionToGain(getFloat()));
}

// Multiplies by the maximum alone, so the range has to begin at 0, as the constructor sets it.
float QEBVolumeValue::getGainAt(double normalized) const
{
    return static_cast<float>(QebVolumeLaw::positionToGain(getMaxFloat() * normalized));
}

void QEBVolumeValue::setPositionAndUpdate(double position)
{
    setFloatAndUpdate(*this, position);
}

// NaN is dropped before the conversion, so it can never become the stored position.
void QEBVolumeValue::setGain(double gain)
{
    if (std::isnan(gain)) return;
    setPositionAndUpdate(QebVolumeLaw::gainToPosition(gain, true));
}

void QEBVolumeValue::setGainQuietly(double gain)
{
    if (std::isnan(gain)) return;
    setFloat(static_cast<float>(QebVolumeLaw::gainToPosition(gain, true)));
}

double QEBVolumeValue::normalizedToDb(double normalized) const
{
    return QebVolumeLaw::gainToDb(QebVolumeLaw::positionToGain(getMaxFloat() * normalized));
}

double QEBVolumeValue::dbToNormalized(double db) const
{
    return QebVolumeLaw::gainToPosition(QebVolumeLaw::dbToGain(db), false) / getMaxFloat();
}

// Steps in dB rather than in positions, so the distance the fader travels varies along the law.
// Zero gain has no finite dB value to step from, hence the early return; the negated comparison
// catches NaN as well.
void QEBVolumeValue::increment()
{
    const double gain = getGain();
    if (!(gain > 0.0)) return;
    setGain(QebVolumeLaw::dbToGain(QebVolumeLaw::gainToDb(gain) + 1.0));
}

void QEBVolumeValue::decrement()
{
    const double gain = getGain();
    if (!(gain > 0.0)) return;
    setGain(QebVolumeLaw::dbToGain(QebVolumeLaw::gainToDb(gain) - 1.0));
}

// Two straight scales meet at the default: position 12928 gives 12928 / 25856 = 50, and the top
// gives 100 + 20 = 120. Adding 0.5 before the cast rounds to the nearest whole percent.
void QEBVolumeValue::toString(String& out) const
{
    const double v = getValue();
    const double u = getDefault();
    const double percent = u >= v ? v / u * 100.0 : 100.0 + (v - u) / (getMaxFloat() - u) * 20.0;
    out.printf("%d", static_cast<int>(percent + 0.5));
}

// Reverses the two scales of toString: 110 gives 25856 + 10 * 6911 / 20 = 29311.5, stored as
// 29311, which is shown as 110 again. Null text counts as 0 and takes the fader to the bottom.
void QEBVolumeValue::fromString(const char16* text)
{
    int64 n = 0;
    if (text) String::scanInt64(text, n, true);
    const double u = getDefault();
    const double position = n > 100 ? u + static_cast<double>(n - 100) * (getMaxFloat() - u) / 20.0
                                    : static_cast<double>(n) / 100.0 * u;
    setPositionAndUpdate(std::trunc(position));
}

// A fader at the bottom is recorded as -200 dB, which keeps the later sums and differences finite.
// getGroupDelta uses the same figure, so a fader that stays at the bottom reports a delta of 0.
void QEBVolumeValue::storeGroupReference()
{
    setGroupReference(getFloat() < 1e-10f ? -200.0 : QebVolumeLaw::gainToDb(getGain()));
}

// The delta is added to the stored reference and not to the present level, so repeated calls
// during one group move do not add up. storeGroupReference therefore has to run before the move
// begins.
void QEBVolumeValue::applyGroupDelta(double delta)
{
    setGainQuietly(QebVolumeLaw::dbToGain(getGroupReference() + delta));
}

double QEBVolumeValue::getGroupDelta() const
{
    if (getFloat() < 1e-10f) return -200.0 - getGroupReference();
    return QebVolumeLaw::gainToDb(getGain()) - getGroupReference();
}

// ---------------------------------------------------------------------------
// QEBVolumeValue2

float QEBVolumeValue2::getScaledGain() const
{
    const double g = QebVolumeLaw::positionToGain(getFloat());
    if (g > 1.0) return static_cast<float>(g * (maxGain - 1.0) + 2.0 - maxGain);
    return static_cast<float>(g);
}

// Solves the upper piece of getScaledGain for the law gain: with maxGain 4, 2.5 becomes (2.5 - 2 +
// 4) / 3 = 1.5. The two formulas must be changed together.
void QEBVolumeValue2::setScaledGain(double g)
{
    if (std::isnan(g)) return;
    // With maxGain 1 the upper half of the fader is flat at unity.
    if (g > 1.0 && maxGain != 1.0f) g = (g - 2.0 + maxGain) / (maxGain - 1.0);
    setPositionAndUpdate(QebVolumeLaw::gainToPosition(g, true));
}

void QEBVolumeValue2::toString(String& out) const
{
    // Tests the position, not the gain, and returns before a logarithm of zero could be taken.
    if (getFloat() < 5e-5f)
    {
        out.assign(kMinusInfinity);
        return;
    }
    printDb(out, 20.0 * std::log10(getScaledGain()));
}

void QEBVolumeValue2::fromString(const char16* text)
{
    double db = 0.0;
    if (!text || !String::scanFloat(text, db, true)) return;
    // The exponential equals 10^(dB / 20), so a typed 6 gives a gain of about 1.995.
    setScaledGain(std::exp(db * kDbToExponent));
}

// ---------------------------------------------------------------------------
// QEBPanValue

namespace
{

float mixerPanLaw()
{
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) return mixer->getPanLawGain();
    return 0.5f;
}

QEBPanValue::PanLawSource gPanLawSource = nullptr;

} // namespace

QEBPanValue::QEBPanValue() : UFloatValue(0.0f, 32767.0f) {}

QUIVRA_OPTIONAL_SEAM(qEBPanValueSetPanLawSourceSeam, "QEBPanValue::setPanLawSource", "tessel_audio");

// The pointer is static and unguarded, so a new source affects every pan value at its next read;
// no update message is sent to them.
void QEBPanValue::setPanLawSource(PanLawSource source)
{
    qEBPanValueSetPanLawSourceSeam.setInstalled(source != nullptr);
    gPanLawSource = source;
}

float QEBPanValue::centreGain()
{
    return gPanLawSource ? gPanLawSource() : mixerPanLaw();
}

void QEBPanValue::getLevels(double& left, double& right) const
{
    const double c = centreGain();
    const double p = getFloat();
    double t = getNormalizedFloat();
    // Snapping gives exact results near the three marks: within 256 of 16384 counts as centre, and
    // the ends yield a level of exactly 0 on the far side. Only the computed levels snap; the
    // stored position stays as it was.
    if (p >= 16128.0 && p <= 16640.0)
        t = 0.5;
    else if (p < 256.0)
        t = 0.0;
    else if (p > 32256.0)
        t = 1.0;
    // Each half is linear, and both reach the centre gain c at t = 0.5. With c = 0.5 and t = 0.25,
    // left is 1 - 0.25 = 0.75 and right is 0.25.
    if (t < 0.5)
    {
        left = 1.0 + 2.0 * (c - 1.0) * t;
        right = 2.0 * c * t;
    }
    else
    {
        const double s = 1.0 - t;
        left = 2.0 * c * s;
        right = 1.0 + 2.0 * (c - 1.0) * s;
    }
}

void QEBPanValue::toString(String& out) const
{
    if (panMode != kBalance)
    {
        toShortString(out);
        return;
    }
    double left = 0.0;
    double right = 0.0;
    getLevels(left, right);
    constexpr double kDb = 8.68588924407959;
    // At a hard end one level is 0 and has no finite logarithm, so that side is written as minus
    // infinity. The temporary String lives until the whole statement ends, so its text pointer
    // stays valid during the outer printf.
    if (left < 1e-5)
        out.printf(u"-\u221E  %s", String().printf("%.1f", std::log(right) * kDb).text16());
    else if (right < 1e-5)
        out.printf(u"%s  -\u221E", String().printf("%.1f", std::log(left) * kDb).text16());
    else
    {
        // A level of -10 dB or lower takes one more character, so the gap between the numbers
        // shrinks from two spaces to one.
        const double l = std::log(left) * kDb;
        const double r = std::log(right) * kDb;
        if (l > -10.0 && r > -10.0)
            out.printf("%.1f  %.1f", l, r);
        else
            out.printf("%.1f %.1f", l, r);
    }
}

void QEBPanValue::toShortString(String& out) const
{
    // Rounds to whole steps from -100 to 100 around the middle: position 8192 gives -50 and prints
    // "L50" in left-right mode. Position 16384 lies a trace above the exact middle and still
    // rounds to 0, hence "C".
    const double r = getNormalizedFloat() - 0.5;
    const long q = std::lround(200.0 * r);
    if (q == 0)
    {
        out.assign("C");
        return;
    }
    if (panMode == kLeftRight)
    {
        if (q <= -100)
            out.assign("L");
        else if (q >= 100)
            out.assign("R");
        else if (q < 0)
            out.printf("L%ld", -q);
        else
            out.printf("R%ld", q);
    }
    else if (panMode == kFrontRear)
    {
        if (q < 0)
            out.printf("F %ld", -q);
        else
            out.printf("R %ld ", q);
    }
    else if (q < 0)
        out.printf("T %ld", -q);
    else
        out.printf("B %ld ", q);
}

void QEBPanValue::fromString(const char16* input)
{
    std::u16string text = asText(input);
    const double range = static_cast<double>(getMaxFloat()) - getMinFloat();
    bool leftSide = false;
    double d = 0.0;
    if (text.find_first_of(u"Cc") == std::u16string::npos)
    {
        // Decimal commas become points before scanning, so both spellings parse alike.
        for (char16& ch : text)
            if (ch == u',') ch = u'.';
        size_t marker = text.find_first_of(u"Ll");
        if (marker == std::u16string::npos) marker = text.find(u'-');
        leftSide = marker != std::u16string::npos;
        // A side without a number means fully to that side: in left-right mode a bare "L" gives d
        // = 100 and position 0.
        if (!firstNumber(text, leftSide ? marker + 1 : 0, d)) d = 100.0;
    }
    double position = 0.0;
    if (panMode != kBalance)
    {
        // In left-right mode "L50" gives 32767 * 50 / 200 = 8191.75, which prints as "L50" again.
        d = d < 0.0 ? 0.0 : (d > 100.0 ? 100.0 : d);
        position = leftSide ? range * (100.0 - d) / 200.0 : range * (d / 100.0 + 1.0) / 2.0;
    }
    else
    {
        const double c = centreGain();
        double t = 0.0;
        if (d < -100.0)
            t = leftSide ? 1.0 : 0.0;
        else if (d > 0.0)
            t = leftSide ? 0.0 : 1.0;
        else
        {
            const double g = std::exp(d * 0.115129254758358);
            // Solves the getLevels formulas for t, choosing the half of the travel by comparing g
            // with the centre gain. With c = 0.5, "L-12" gives g of about 0.251, below c, so t is
            // about 0.749, where getLevels returns that same left level.
            if (leftSide)
                t = g <= c ? 1.0 - g / (2.0 * c) : (c != 1.0 ? (g - 1.0) / (2.0 * (c - 1.0)) : 0.0);
            else
                t = g <= c ? g / (2.0 * c) : (c != 1.0 ? 1.0 + (1.0 - g) / (2.0 * (c - 1.0)) : 1.0);
        }
        position = getMinFloat() + t * range;
    }
    setFloatAndUpdate(*this, position);
}

// ---------------------------------------------------------------------------
// QEBPanVolumeValue

void QEBPanVolumeValue::setValue(int32 number)
{
    if (primary) primary->setValue(number);
}

int32 QEBPanVolumeValue::getValue() const
{
    return primary ? primary->getValue() : 0;
}

int32 QEBPanVolumeValue::getMin() const
{
    return primary ? primary->getMin() : 0;
}

int32 QEBPanVolumeValue::getMax() const
{
    return primary ? primary->getMax() : 0;
}

void QEBPanVolumeValue::increment()
{
    if (primary) setIntegerAndUpdate(*primary, primary->getValue() + 256);
}

void QEBPanVolumeValue::decrement()
{
    if (primary) setIntegerAndUpdate(*primary, primary->getValue() - 256);
}

void QEBPanVolumeValue::setValueAndUpdate(int32 number)
{
    if (primary) setIntegerAndUpdate(*primary, number);
}

// Acts on the very flag that setIntegerAndUpdate consults, so switching it off also silences the
// stepping and setting methods here. The secondary's flag is left alone.
void QEBPanVolumeValue::enableNotify(bool state)
{
    if (primary) primary->enableNotify(state);
}

void QEBPanVolumeValue::beginEdit()
{
    if (primary) primary->beginEdit();
}

void QEBPanVolumeValue::endEdit()
{
    if (primary) primary->endEdit();
}

bool QEBPanVolumeValue::isEditing() const
{
    return primary ? primary->isEditing() : false;
}

namespace
{

// 0 to 198 over the value's range.
long jointPercent(const UValue& value)
{
    return static_cast<long>(std::floor(2.0 * value.getNormalized() * 99.0));
}

} // namespace

void QEBPanVolumeValue::toString(String& out) const
{
    out.assign("");
    if (!primary) return;
    if (!secondary)
    {
        primary->toString(out);
        return;
    }
    // The 0 to 198 scale has two middle steps, 99 and 100, and both read "C". Position 8192 falls
    // on step 49 and prints "L51"; the ends print "L100" and "R99".
    const long a = jointPercent(*primary);
    const long b = jointPercent(*secondary);
    String first;
    String second;
    if (a == 99 || a == 100)
        first.assign("C");
    else if (a < 99)
        first.printf("L%ld", 100 - a);
    else
        first.printf("R%ld", a - 99);
    if (b == 99 || b == 100)
        second.assign("C");
    else if (b < 99)
        second.printf("F %ld", 100 - b);
    else
        second.printf("R %ld ", b - 99);
    out.printf("%s %s", first.text8(), second.text8());
}

void QEBPanVolumeValue::fromString(const char16* input)
{
    if (!primary) return;
    if (!secondary)
    {
        primary->fromString(input);
        return;
    }
    std::u16string text = asText(input);
    for (char16& ch : text)
        if (ch == u',') ch = u'.';
    // Each target looks for its own letter and scans from just behind it. "L51 F 20" sets the
    // primary to 32767 * 50 / 200 = 8191 and the secondary to 32767 * 81 / 200 = 13270, which
    // toString shows as the same text. The 101 matches the offset of the scale in jointPercent.
    auto apply = [&text](UValue& value, const char16* nearSide, const char16* farSide)
    {
        size_t marker = text.find_first_of(nearSide);
        const bool near = marker != std::u16string::npos;
        if (!near) marker = text.find_first_of(farSide);
        double d = 0.0;
        if (!firstNumber(text, marker == std::u16string::npos ? 0 : marker + 1, d)) d = 100.0;
        d = d < 0.0 ? 0.0 : (d > 100.0 ? 100.0 : d);
        const double range = static_cast<double>(value.getMax()) - value.getMin();
        const double number = near ? range * (101.0 - d) / 200.0 : range * (d / 100.0 + 1.0) / 2.0;
        setIntegerAndUpdate(value, static_cast<int32>(number));
    };
    apply(*primary, u"Ll", u"Rr");
    apply(*secondary, u"Ff", u"Rr");
}

// ---------------------------------------------------------------------------
// QEBInputGainValue

QEBInputGainValue::QEBInputGainValue() : UFloatValue(0.0f, 32767.0f)
{
    setDisplayOnly(true);
}

// The law is 256^(2n - 1): 1 in the middle and 256 at the top. Just above the bottom it approaches
// 1/256, so position 0 is singled out to give true silence.
float QEBInputGainValue::getGain() const
{
    if (getFloat() == 0.0f) return 0.0f;
    return static_cast<float>(std::pow(256.0, 2.0 * getNormalizedFloat() - 1.0));
}

void QEBInputGainValue::setGain(double gain)
{
    if (std::isnan(gain)) return;
    // The inverse of getGain: 16 is 256^0.5, so n = (0.5 + 1) / 2 = 0.75. Gains below 1/256, zero
    // and negative ones included, go to the bottom and never reach the logarithm.
    const double n = gain < 0.00390625 ? 0.0 : (std::log(gain) / std::log(256.0) + 1.0) * 0.5;
    setFloatAndUpdate(*this, n * getMaxFloat());
}

void QEBInputGainValue::step(double db)
{
    setGain(QebVolumeLaw::dbToGain(QebVolumeLaw::gainToDb(getGain()) + db));
}

void QEBInputGainValue::increment()
{
    // Shift is read from the controller at the moment of the call, so it also affects steps that
    // do not come from the mouse or keyboard.
    step((UController::instance().getModifiers() & UController::kShift) ? 0.1 : 1.0);
}

void QEBInputGainValue::decrement()
{
    step((UController::instance().getModifiers() & UController::kShift) ? -0.1 : -1.0);
}

void QEBInputGainValue::toString(String& out) const
{
    if (getFloat() < 5e-5f)
    {
        out.assign(kMinusInfinity);
        return;
    }
    printDb(out, 20.0 * std::log10(getGain()));
}

void QEBInputGainValue::fromString(const char16* text)
{
    double db = 0.0;
    if (!text || !String::scanFloat(text, db, true)) return;
    setGain(std::exp(db * kDbToExponent));
}

// ---------------------------------------------------------------------------
// QebMeterFloatValue

void QebMeterFloatValue::toString(String& out) const
{
    // Here the stored float is the amplitude itself, so the limit lies near -86 dB; 0.5 prints as
    // -6.0.
    if (getFloat() < 5e-5f)
    {
        out.assign(kMinusInfinity);
        return;
    }
    printDb(out, 20.0 * std::log10(getFloat()));
}

// ---------------------------------------------------------------------------
// QebChannelMeterValue

QebChannelMeterValue::~QebChannelMeterValue()
{
    // Each non-null slot owns one reference, and slots may be null because setChannelValues
    // accepts null.
    for (QebMeterFloatValue* value : meters)
        if (value) value->releaseRef();
    for (QebMeterFloatValue* value : maxima)
        if (value) value->releaseRef();
}

Veltraxon::tresult QebChannelMeterValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IMeterValue::iid))
    {
        // The caller receives a reference and must release it. The cast is needed because the
        // interface is a second base class: its address differs from the object's own, and a void
        // pointer would lose that adjustment.
        addRef();
        *obj = static_cast<Veltraxon::IMeterValue*>(this);
        return Veltraxon::kResultOk;
    }
    return UValue::queryInterface(queried, obj);
}

bool QebChannelMeterValue::resize(std::vector<QebMeterFloatValue*>& list, size_t count, int32 tag)
{
    bool moved = false;
    while (list.size() < count)
    {
        // No retain follows, since the reference that comes with creation becomes the list's own.
        auto* value = new QebMeterFloatValue;
        value->setFloatRange(0.0f, static_cast<float>(QebVolumeLaw::getMeterMaximum()));
        value->setFormatter(nullptr, tag, false);
        list.push_back(value);
        moved = true;
    }
    // Shrinking drops channels from the end, so the lower ones keep their value objects and
    // whoever depends on those is undisturbed.
    while (list.size() > count)
    {
        if (list.back()) list.back()->releaseRef();
        list.pop_back();
        moved = true;
    }
    return moved;
}

void QebChannelMeterValue::setChannelCount(int32 count)
{
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Both results are stored first: joining the two calls directly with || would skip the second
    // list whenever the first had changed. The lists must stay equally long, because the channel
    // count is taken from meters alone.
    const bool meterMoved = resize(meters, n, kMeterTag);
    const bool maxMoved = resize(maxima, n, kMeterMaxTag);
    if (meterMoved || maxMoved) notifyChanged();
}

void QebChannelMeterValue::place(std::vector<QebMeterFloatValue*>& list, int32 channel,
                                 QebMeterFloatValue* value)
{
    if (channel < 0) return;
    // Retaining before the old entry is released matters when the same object is put back into its
    // slot, which could otherwise be destroyed in between.
    if (value) value->retain();
    // Appending leaves no gap: channel 5 on a list of two lands at index 2.
    if (static_cast<size_t>(channel) >= list.size())
    {
        list.push_back(value);
        return;
    }
    if (list[static_cast<size_t>(channel)]) list[static_cast<size_t>(channel)]->releaseRef();
    list[static_cast<size_t>(channel)] = value;
}

void QebChannelMeterValue::setChannelValues(int32 channel, QebMeterFloatValue* meter,
                                            QebMeterFloatValue* meterMax)
{
    // Unlike setChannelCount, this sends no change signal, even when the lists grow.
    place(meters, channel, meter);
    place(maxima, channel, meterMax);
}

UValue* QebChannelMeterValue::entry(const std::vector<QebMeterFloatValue*>& list, int32 channel)
{
    if (channel < 0 || static_cast<size_t>(channel) >= list.size()) return nullptr;
    QebMeterFloatValue* value = list[static_cast<size_t>(channel)];
    // The extra reference keeps the value alive for the caller even if the list drops it later;
    // the caller has to release it.
    if (value) value->retain();
    return value;
}
