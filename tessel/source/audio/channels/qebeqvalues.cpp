/*
 * Converts between the numbers an EQ band stores and the dB, Q, Hz and filter names a user reads
 * or types. Typed and stepped edits of gain and Q, and steps of the filter type, go through one
 * helper that sends a single update per edit. Frequencies pass through a pair of mapping functions
 * steered by one process-wide flag, so the same stored number can mean two different frequencies.
 * A filter type is an index into the row of codes for its band position, so the position must be
 * set before the index. Old presets are read band by band into dB, Hz and the engine's Q unit.
 */
#include "audio/channels/qebeqvalues.h"

#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "gui/menus/umenu.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

CM_IMPLEMENT_CLASS(QEBGainValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(QEBQValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(QEBFreqValue, UFloatDefValue, 1);
CM_IMPLEMENT_CLASS(QebEqTypeValue, UMenuValue, 1);
CM_IMPLEMENT_CLASS(QEBEqPreset, CmObject, 1);

using Veltraxon::String;

namespace
{

// The value base's set-and-update stores the base's own integer; this sets
// through the value's setValue and sends one update.
void setAndUpdate(UValue& value, int32 number)
{
    // Notification is off while the number is stored, or setValue could send a message of its own
    // besides the update below. A value whose notification was already off stays silent. The
    // update goes out even when the number did not change.
    const bool wasOn = value.isNotifyEnabled();
    value.enableNotify(false);
    value.setValue(number);
    value.enableNotify(wasOn);
    if (wasOn) value.update();
}

void setEqFloatAndUpdate(UFloatValue& value, double number)
{
    const bool wasOn = value.isNotifyEnabled();
    value.enableNotify(false);
    value.setFloat(static_cast<float>(number));
    value.enableNotify(wasOn);
    if (wasOn) value.update();
}

// Null text counts as 0, which fromString of the gain turns into 0 dB (16383).
double numberIn(const char16* text)
{
    double number = 0.0;
    if (text) String::scanFloat(text, number, true);
    return number;
}

// Read on the audio thread while automation plays.
std::atomic<bool> gCubeRoot{false};
// The float 1/3 widened: stored values depend on it.
constexpr double kThird = static_cast<double>(1.0f / 3.0f);

} // namespace

// ---------------------------------------------------------------------------
// Gain

void QEBGainValue::toString(String& out) const
{
    // Works in whole tenths of a dB, rounded to the nearest: 16383 gives 240 - 240 + 0.5, floored
    // to 0.
    const auto t = static_cast<int64>(std::floor(getValue() * 48.0 * 10.0 / kMax - 240.0 + 0.5));
    const int64 whole = t / 10;
    const int64 tenth = t % 10;
    // The sign is printed on its own because the whole part loses it between -1 and 0 dB: -5
    // tenths splits into 0 and -5 and must read "-0.5".
    out.printf("%s%lld.%01lld", t < 0 ? "-" : "", static_cast<long long>(whole < 0 ? -whole : whole),
               static_cast<long long>(tenth < 0 ? -tenth : tenth));
}

void QEBGainValue::fromString(const char16* text)
{
    // Truncates after scaling: "-12" gives 12 × 32766 / 48 = 8191.5, stored as 8191.
    setAndUpdate(*this, static_cast<int32>((numberIn(text) + 24.0) * kMax / 48.0));
}

void QEBGainValue::increment()
{
    setAndUpdate(*this, getValue() + 68);
}

void QEBGainValue::decrement()
{
    setAndUpdate(*this, getValue() - 68);
}

// ---------------------------------------------------------------------------
// Quality

void QEBQValue::toString(String& out) const
{
    static const UTranslatedString names[] = {UTranslatedString(u"H shelf"), UTranslatedString(u"L shelf"),
                                              UTranslatedString(u"H pass"), UTranslatedString(u"L pass")};
    // Codes 2 to 5 are the shelf and pass filters, in the order of the names above, so the code
    // less 2 is the index.
    if (filterCode >= 2 && filterCode <= 5)
    {
        out.assign(names[filterCode - 2].getText());
        return;
    }
    // The text runs from 0.0 to 12.0 and is not the factor getQFactor returns; fromString inverts
    // this scale, so the two must change together.
    out.printf("%.1f", getValue() * 36.0 / kMax / 3.0);
}

void QEBQValue::fromString(const char16* text)
{
    setAndUpdate(*this, static_cast<int32>(numberIn(text) * 3.0 / 36.0 * kMax));
}

void QEBQValue::increment()
{
    // 91 is about 0.033 on the displayed scale, so roughly three steps move the text by 0.1.
    setAndUpdate(*this, getValue() + 91);
}

void QEBQValue::decrement()
{
    setAndUpdate(*this, getValue() - 91);
}

// ---------------------------------------------------------------------------
// Frequency

QEBFreqValue::QEBFreqValue() : UFloatDefValue(20.0f, 20000.0f)
{
    setDigits(4);
    setDisplayOnly(true);
}

bool QEBFreqValue::isCubeRootMode()
{
    return gCubeRoot.load(std::memory_order_relaxed);
}

void QEBFreqValue::setCubeRootMode(bool on)
{
    // Only the flag changes. Numbers already stored are not converted: 10010 means 10010 Hz in
    // linear mode but 2517.5 Hz in cube-root mode, so frequencies have to be set again after a
    // switch.
    gCubeRoot.store(on, std::memory_order_relaxed);
}

double QEBFreqValue::storedOf(double hz)
{
    if (!gCubeRoot.load(std::memory_order_relaxed)) return hz;
    // Clamped first, because pow of a negative base with a fractional exponent is NaN. Linear mode
    // returns above without a clamp.
    hz = hz < 20.0 ? 20.0 : (hz > 20000.0 ? 20000.0 : hz);
    // Both ends map to themselves, so the stored range stays 20 to 20000 in either mode. 2517.5 Hz
    // is 0.125 of the span, its cube root 0.5, stored as 10010.
    return 20.0 + 19980.0 * std::pow((hz - 20.0) / 19980.0, kThird);
}

double QEBFreqValue::hzOf(double stored)
{
    if (!gCubeRoot.load(std::memory_order_relaxed)) return stored;
    const double n = (stored - 20.0) / 19980.0;
    return 20.0 + 19980.0 * n * n * n;
}

float QEBFreqValue::getHz() const
{
    return static_cast<float>(hzOf(getFloat()));
}

void QEBFreqValue::setHz(float hz)
{
    // The nearest stored float need not give `hz` back: of its neighbours,
    // one that does is taken, so a frequency read with getHz (a saved band)
    // is set again to the bit and the band sounds as it did.
    const float nearest = static_cast<float>(storedOf(hz));
    float stored = nearest;
    // Searches up to four floats to each side of the nearest one and stops at the first that reads
    // back as exactly hz. Linear mode matches at once.
    for (int32 step = 1; step <= 4 && static_cast<float>(hzOf(stored)) != hz; ++step)
    {
        float below = nearest, above = nearest;
        for (int32 i = 0; i < step; ++i)
        {
            below = std::nextafter(below, -std::numeric_limits<float>::infinity());
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
        }
        if (static_cast<float>(hzOf(below)) == hz)
            stored = below;
        else if (static_cast<float>(hzOf(above)) == hz)
            stored = above;
    }
    // Without an exact match the nearest float is kept.
    setFloat(static_cast<float>(hzOf(stored)) == hz ? stored : nearest);
}

void QEBFreqValue::setHzAndNotify(float hz)
{
    setHz(hz);
    if (CmObject* owner = getOwner()) owner->update(this, kChanged);
}

void QEBFreqValue::toString(String& out) const
{
    const float f = getHz();
    if (f > 9999.0f)
        out.printf("%d Hz", static_cast<int>(f + 0.5f));
    else
        out.printf("%5.1f Hz", static_cast<double>(f));
}

void QEBFreqValue::toShortString(String& out, int32 limit) const
{
    if (limit <= 8)
        out.printf("%d", static_cast<int>(getHz() + 0.5f));
    else
        toString(out);
}

void QEBFreqValue::fromString(const char16* input)
{
    std::u16string text = input ? input : u"";
    // The operator is the last character, so "100+" adds 100 Hz, "2*" doubles the frequency and
    // "50-" lowers it by 50 Hz.
    const char16 last = text.empty() ? 0 : text.back();
    for (char16& c : text)
        if (c == u',') c = u'.';
    const double d = numberIn(text.c_str());
    const double f = getHz();
    double result = d;
    if (last == u'+')
        result = f + d;
    else if (last == u'-')
        result = f - d;
    else if (last == u'*')
        result = f * d;
    else if (last == u'/')
        result = d == 0.0 ? f : f / d;
    if (std::isnan(result)) result = 20.0;
    // The arithmetic above is in Hz, so the result is mapped to the stored scale here.
    setEqFloatAndUpdate(*this, storedOf(result));
}

void QEBFreqValue::increment()
{
    // Steps on a logarithmic scale where 0 to 1 spans the three decades from 20 Hz to 20 kHz. Each
    // step multiplies by about 1.053 in either storage mode: 1000 Hz becomes about 1053 Hz.
    const double x = std::log10(getHz() / 20.0) / 3.0 + 0.0075;
    setHzAndNotify(static_cast<float>(20.0 * std::pow(10.0, 3.0 * x)));
}

void QEBFreqValue::decrement()
{
    const double x = std::log10(getHz() / 20.0) / 3.0 - 0.0075;
    setHzAndNotify(static_cast<float>(20.0 * std::pow(10.0, 3.0 * x)));
}

// ---------------------------------------------------------------------------
// Filter type

namespace
{

// One row per band position, indexed by the menu index and ended by -1. The codes up to 5 stand
// first in each row; buildMenu and bound rely on that.
constexpr int32 kCodes[3][9] = {
    {1, 3, 4, 6, 8, 12, 13, 14, -1},
    {1, 8, -1},
    {1, 2, 5, 7, 8, 9, 10, 11, -1},
};

UTranslatedString gFilterNames[15] = {
    UTranslatedString(u""),
    UTranslatedString(u"Parametric I"),
    UTranslatedString(u"High Shelf I"),
    UTranslatedString(u"Low Shelf I"),
    UTranslatedString(u"High Pass I"),
    UTranslatedString(u"Low Pass I"),
    UTranslatedString(u"High Pass II"),
    UTranslatedString(u"Low Pass II"),
    UTranslatedString(u"Parametric II"),
    UTranslatedString(u"High Shelf II"),
    UTranslatedString(u"High Shelf III"),
    UTranslatedString(u"High Shelf IV"),
    UTranslatedString(u"Low Shelf II"),
    UTranslatedString(u"Low Shelf III"),
    UTranslatedString(u"Low Shelf IV"),
};

int32 clampMode(int32 mode)
{
    // An unknown position becomes the middle band, which keeps the row index into kCodes valid.
    return mode < 0 ? 1 : (mode > 2 ? 1 : mode);
}

} // namespace

QebEqTypeValue::QebEqTypeValue() : UMenuValue(nullptr, false)
{
    setMode(kMiddleBand);
    setValueKind(3);
}

void QebEqTypeValue::setMode(int32 newMode)
{
    // Must precede the bound call below, which reads the mode. The current index is replaced by
    // the position's default, so a saved type has to be set after this call.
    mode = clampMode(newMode);
    if (mode == kMiddleBand)
    {
        maxIndex = 1;
        setValueKind(1);
        defaultIndex = 0;
    }
    else
    {
        // Counts all eight codes of the row, although bound lets only the first three be chosen.
        // Default index 1 is the low shelf in the low band and the high shelf in the high band.
        maxIndex = 7;
        setValueKind(3);
        defaultIndex = 1;
    }
    storeValue(bound(defaultIndex));
}

int32 QebEqTypeValue::filterCodeOf(int32 mode, int32 index)
{
    mode = clampMode(mode);
    if (index < 0) return kCodes[mode][0];
    // Walks to the index so that one beyond the row yields the last code before the -1: index 5 in
    // the middle band gives 8.
    for (int32 i = 0; i <= index; ++i)
        if (kCodes[mode][i] < 0) return kCodes[mode][i > 0 ? i - 1 : 0];
    return kCodes[mode][index];
}

int32 QebEqTypeValue::getFilterCode() const
{
    return filterCodeOf(mode, getValue());
}

const char16* QebEqTypeValue::filterName(int32 code)
{
    return code >= 1 && code <= 14 ? gFilterNames[code].getText() : u"";
}

int32 QebEqTypeValue::indexOfOldCode(int32 code)
{
    if (code == 1) return 0;
    if (code == 2 || code == 3) return 1;
    return 2;
}

int32 QebEqTypeValue::bound(int32 index) const
{
    if (index < 0) index = 0;
    const int32 offered = mode == kMiddleBand ? 0 : 2;
    return index > offered ? offered : index;
}

void QebEqTypeValue::setValue(int32 index)
{
    index = bound(index);
    // Setting the same index again, after bounding, sends no message.
    if (index == getValue()) return;
    storeValue(index);
    if (isNotifyEnabled()) notifyChanged();
}

void QebEqTypeValue::increment()
{
    setAndUpdate(*this, bound(getValue() + 1));
}

void QebEqTypeValue::decrement()
{
    setAndUpdate(*this, bound(getValue() - 1));
}

void QebEqTypeValue::toString(String& out) const
{
    out.assign(filterName(getFilterCode()));
}

void QebEqTypeValue::buildMenu()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    menu->removeAll();
    // Stops at the first code above 5 or at the end mark; the low band gets items for 1, 3 and 4.
    for (int32 i = 0; kCodes[mode][i] > 0 && kCodes[mode][i] <= 5; ++i)
        menu->addCommandItem(filterName(kCodes[mode][i]), i, nullptr);
}

// ---------------------------------------------------------------------------
// The older preset

bool QEBEqPreset::restoreAttributes(FAttributes& attributes)
{
    for (int32 b = 0; b < 4; ++b)
    {
        FAttributes* band = attributes.nextObject("Band");
        // A preset with fewer bands leaves the remaining ones at their current values, as does a
        // missing field within a band.
        if (!band) break;
        int32 number = 0;
        if (band->getInt("Enable", number)) enable[b] = number;
        if (band->getInt("Type", number)) type[b] = QebEqTypeValue::indexOfOldCode(number);
        if (band->getInt("Gain", number)) gain[b] = static_cast<float>(number / 32767.0 * 48.0 - 24.0);
        if (band->getInt("Freq", number)) freq[b] = static_cast<float>(number);
        // Maps 0..32767 to a factor of 0.33 to 36, then divides by 36, so the full value gives
        // 1.0.
        if (band->getInt("Q", number)) q[b] = static_cast<float>((number / 32767.0 * 35.67 + 0.33) / 36.0);
        band->releaseRef();
    }
    return true;
}

bool QEBEqPreset::storeAttributes(FAttributes& attributes)
{
    for (int32 b = 0; b < 4; ++b)
    {
        auto* band = new FAttributes;
        band->setInt("Enable", enable[b]);
        band->setInt("Type", type[b]);
        band->setFloat("Gain", gain[b]);
        band->setFloat("Freq", freq[b]);
        band->setFloat("Q", q[b]);
        // Entries carry no band number; their order alone tells the bands apart.
        attributes.queueObject("Band", band);
    }
    return true;
}
