/*
 * Keeps a float inside its range. The usual path is setFloat, which bounds, compares, stores and
 * notifies; editFloat wraps it and signals an edit, and steps, text entry, loading and resetting
 * end there. The integer operations convert on the way in and out. The transform class replaces
 * the normalized mapping but still stores the plain number. Both interface faces forward to the
 * value that contains them and share its reference count.
 */
#include "base/values/ufloatvalue.h"

#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/object/iids.h"
#include "base/streams/fstreamer.h"
#include "base/values/cmvariant.h"
#include "base/values/uformatedvalue.h"
#include "base/values/urationalvalue.h"

#include <cmath>
#include <cstdio>
#include <string>

// constinit fixes the ids before dynamic initialization runs, so start-up code can already compare
// against them.
constinit const Veltraxon::FUID Veltraxon::IFloatValue::iid = Veltraxon::kIFloatValueIid;
constinit const Veltraxon::FUID Veltraxon::IValueTransformTarget::iid = Veltraxon::kIValueTransformTargetIid;

CM_IMPLEMENT_CLASS(UFloatValue, UValue, 1);
CM_IMPLEMENT_CLASS(UFloatDefValue, UFloatValue, 1);
CM_IMPLEMENT_CLASS(UFloatTransformValue, UFloatDefValue, 1);

using Veltraxon::tresult;

namespace
{

// Truncated towards zero and clamped to 32 bits; not a number is 0.
int32 truncatedInt(float number)
{
    if (std::isnan(number)) return 0;
    if (number <= -2147483648.0f) return INT32_MIN;
    // 2147483647.0f rounds to 2147483648, so this test catches the first float past the range;
    // casting it would be undefined.
    if (number >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32>(number);
}

} // namespace

// ---------------------------------------------------------------------------
// UFloatValue

UFloatValue::UFloatValue(float minimum, float maximum)
    : UValue(kNumeric | kEnabledBit), number(minimum), minimum(minimum), maximum(maximum)
{
}

// floatFace is absent from the list, so its default initializer binds it to the new object. A face
// taken over from the other value would forward to that value.
UFloatValue::UFloatValue(const UFloatValue& other)
    : UValue(other), number(other.number), minimum(other.minimum), maximum(other.maximum),
      precision(other.precision)
{
}

// Not a number passes both comparisons unchanged, which is why setFloat turns it away before it
// gets here.
float UFloatValue::boundFloat(float candidate) const
{
    const float low = getFloatMin();
    const float high = getFloatMax();
    if (candidate < low) candidate = low;
    if (candidate > high) candidate = high;
    return candidate;
}

void UFloatValue::setFloat(float newNumber)
{
    if (std::isnan(newNumber)) return;
    newNumber = boundFloat(newNumber);
    // Compared after bounding: in a range of 0 to 1 with the value at 1, setting 5 becomes 1 again
    // and nobody is told.
    if (newNumber == number) return;
    number = newNumber;
    notifyChanged();
}

void UFloatValue::editFloat(float newNumber)
{
    // Read before the change, so that a notice sent by setFloat counts as sent since then.
    const uint32 before = noticesSent();
    setFloat(newNumber);
    signalEditSince(before);
}

int32 UFloatValue::getValue() const
{
    return truncatedInt(number);
}

int32 UFloatValue::getMin() const
{
    return truncatedInt(minimum);
}

int32 UFloatValue::getMax() const
{
    return truncatedInt(maximum);
}

void UFloatValue::setFloatValue(float newNumber, bool signal)
{
    const uint32 before = noticesSent();
    setFloat(newNumber);
    if (signal) signalEditSince(before);
}

void UFloatValue::setFloatMin(float newMinimum)
{
    if (std::isnan(newMinimum) || newMinimum == minimum) return;
    minimum = newMinimum;
    // The maximum has to move before setFloat runs. With a range of 0 to 1 and a new minimum of 5,
    // the old maximum would bound the value back to 1.
    if (newMinimum > maximum) maximum = newMinimum;
    // A value that must follow brings its own notice from setFloat; otherwise the changed limit is
    // told here.
    if (newMinimum > number)
        setFloat(newMinimum);
    else
        notifyChanged();
}

void UFloatValue::setFloatMax(float newMaximum)
{
    if (std::isnan(newMaximum) || newMaximum == maximum) return;
    maximum = newMaximum;
    if (number > newMaximum)
        setFloat(newMaximum);
    else
        notifyChanged();
}

void UFloatValue::setFloatRange(float newMinimum, float newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum < newMinimum ? newMinimum : newMaximum;
    // Stored directly, because setFloat would send a notice.
    if (number < minimum) number = minimum;
    if (number > maximum) number = maximum;
}

float UFloatValue::getNormalized() const
{
    if (maximum == minimum) return 0.0f;
    // The differences are taken in double: for a range from -3e38 to 3e38 the width would overflow
    // a float to infinity.
    return static_cast<float>((static_cast<double>(number) - minimum) /
                              (static_cast<double>(maximum) - minimum));
}

void UFloatValue::setNormalized(float normalized)
{
    // In a range of 20 to 20000, 0.5 gives 20 + 19980 * 0.5 = 10010. Positions outside 0 to 1 land
    // outside the range and are bounded by setFloat.
    setFloat(static_cast<float>(minimum + (static_cast<double>(maximum) - minimum) * normalized));
}

void UFloatValue::setNormalizedFloat(float normalized)
{
    // Not a number would slip through both clamping comparisons and, with a transform set, be
    // handed to toPlain.
    if (std::isnan(normalized)) return;
    setNormalized(normalized < 0.0f ? 0.0f : (normalized > 1.0f ? 1.0f : normalized));
}

namespace
{
double stepOf(int32 precision)
{
    // A precision of 2 steps by 0.01, the initial 4 by 0.0001.
    return precision <= 0 ? 1.0 : std::pow(10.0, -precision);
}
} // namespace

void UFloatValue::increment()
{
    editFloat(static_cast<float>(getFloat() + stepOf(precision)));
}

void UFloatValue::decrement()
{
    editFloat(static_cast<float>(getFloat() - stepOf(precision)));
}

void UFloatValue::copyValueFrom(const UValue& other)
{
    if (other.isA("UFloatValue"))
        editFloat(static_cast<const UFloatValue&>(other).getFloat());
    else if (other.isA("URationalValue"))
    {
        // In integers first: the quotient is truncated. In 64 bits, since
        // INT32_MIN / -1 does not fit.
        const auto& ratio = static_cast<const URationalValue&>(other);
        const int64 denominator = ratio.getDenominator();
        // 7 over 2 arrives as 3 and -7 over 2 as -3; a zero denominator gives 0 instead of
        // dividing. editFloat then bounds the result.
        editFloat(denominator ? static_cast<float>(ratio.getNumerator() / denominator) : 0.0f);
    }
    else
        editValue(other.getValue());
}

bool UFloatValue::resetToDefault()
{
    float standard = 0.0f;
    // False means that there is no default. A value already at its default reports success without
    // an edit.
    if (!getDefaultFloat(standard)) return false;
    if (getFloat() == standard) return true;
    // Asked once and kept, so that beginEdit and endEdit stay paired even if the answer changes
    // during the edit.
    const bool bracket = hasEditBracketing();
    if (bracket) beginEdit();
    editFloat(standard);
    if (bracket) endEdit();
    return true;
}

bool UFloatValue::getDefault(int32& out) const
{
    float standard = 0.0f;
    // Without a default, out is left untouched.
    if (!getDefaultFloat(standard)) return false;
    out = truncatedInt(standard);
    return true;
}

void UFloatValue::toString(Veltraxon::String& out) const
{
    UFormatedValue::formatFloat(out, getFloat(), precision);
}

void UFloatValue::fromString(const char16* text)
{
    if (!text) return;
    // 8-bit copy for the scan; what is not ASCII is no part of a number.
    std::string copy;
    for (const char16* c = text; *c; ++c)
        copy.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    // Only the last character selects the operation, so "-3" sets -3 while "3-" subtracts 3. With
    // the value at 2, "0,5+" is read as 0.5 and gives 2.5.
    const char last = copy.empty() ? 0 : copy.back();
    if (const size_t comma = copy.rfind(','); comma != std::string::npos) copy[comma] = '.';

    double read = 0.0;
    // The scan moves forward one character at a time until a number reads, so leading words are
    // skipped: "gain 12" gives 12. If none reads, the initial 0 stands.
    for (size_t start = 0; start < copy.size(); ++start)
        if (std::sscanf(copy.c_str() + start, "%lf", &read) == 1) break;
    const double current = getFloat();
    if (std::isnan(read)) read = current;

    double result = read;
    switch (last)
    {
    case '+':
        result = current + read;
        break;
    case '-':
        result = current - read;
        break;
    case '*':
        result = current * read;
        break;
    case '/':
        result = read == 0.0 ? current : current / read;
        break;
    default:
        break;
    }
    editFloat(static_cast<float>(result));
}

bool UFloatValue::save(Veltraxon::FStreamer& stream) const
{
    return stream.writeFloat(getFloat());
}

bool UFloatValue::load(Veltraxon::FStreamer& stream)
{
    float read = 0.0f;
    // A failed read returns before the edit, so the value keeps its number.
    if (!stream.readFloat(read)) return false;
    editFloat(read);
    return true;
}

bool UFloatValue::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("Value", getFloat());
    return true;
}

bool UFloatValue::restoreAttributes(FAttributes& attributes)
{
    double read = 0.0;
    // A missing "Value" leaves the number as it is and still counts as success.
    if (attributes.getFloat("Value", read)) editFloat(static_cast<float>(read));
    return true;
}

tresult UFloatValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::kIFloatValueIid == queried)
    {
        // The reference is taken on the value itself. The face is a member without a count of its
        // own, so it lives exactly as long as its owner.
        addRef();
        *obj = static_cast<Veltraxon::IFloatValue*>(&floatFace);
        return Veltraxon::kResultOk;
    }
    return UValue::queryInterface(queried, obj);
}

tresult UFloatValue::FloatFace::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Answered by the owner, so a caller holding just the face can still reach the value's other
    // interfaces.
    return owner.queryInterface(iid, obj);
}

uint32 UFloatValue::FloatFace::addRef()
{
    return owner.addRef();
}

uint32 UFloatValue::FloatFace::release()
{
    return owner.release();
}

tresult UFloatValue::FloatFace::setPrecision(int32 digits)
{
    // Passed on as given, unlike setDigits: a negative count stays negative and selects the short
    // form.
    owner.setPrecision(digits);
    return Veltraxon::kResultOk;
}

int32 UFloatValue::FloatFace::getPrecision()
{
    return owner.getPrecision();
}

// ---------------------------------------------------------------------------
// UFloatTransformValue

UFloatTransformValue::UFloatTransformValue(Veltraxon::IValueTransform* transform)
    : UFloatDefValue(0.0f, 1.0f, 0.0f)
{
    // The member starts as null, so this first call has nothing to release. Inside a constructor
    // the call resolves to this class's own version, even when a derived class overrides it.
    setTransform(transform);
}

UFloatTransformValue::UFloatTransformValue(const UFloatTransformValue& other)
    : UFloatDefValue(other), transform(other.transform)
{
    // Each copy releases what it holds: it takes a reference of its own.
    if (transform) transform->addRef();
}

UFloatTransformValue::~UFloatTransformValue()
{
    // Gives back the held reference; with null, setTransform returns before it touches the range.
    setTransform(nullptr);
}

void UFloatTransformValue::setTransform(Veltraxon::IValueTransform* newTransform)
{
    // Taken before the old one is released: setting the same transform again could otherwise drop
    // its last reference and destroy it before it is stored.
    if (newTransform) newTransform->addRef();
    if (transform) transform->release();
    transform = newTransform;
    if (!transform) return;
    // The minimum goes first and may push the maximum up. From 0 to 1, a transform spanning 20 to
    // 20000 first makes both ends 20 and lifts the value to 20, then the maximum becomes 20000.
    setFloatMin(transform->toPlain(0.0f));
    setFloatMax(transform->toPlain(1.0f));
}

float UFloatTransformValue::getNormalized() const
{
    return transform ? transform->toNormalized(getFloat()) : UFloatDefValue::getNormalized();
}

void UFloatTransformValue::setNormalized(float normalized)
{
    // The transform's answer is a plain number, which setFloat still bounds to the range.
    if (transform)
        setFloat(transform->toPlain(normalized));
    else
        UFloatDefValue::setNormalized(normalized);
}

tresult UFloatTransformValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::kIValueTransformTargetIid == queried)
    {
        addRef();
        *obj = static_cast<Veltraxon::IValueTransformTarget*>(&targetFace);
        return Veltraxon::kResultOk;
    }
    return UFloatDefValue::queryInterface(queried, obj);
}

tresult UFloatTransformValue::TargetFace::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return owner.queryInterface(iid, obj);
}

uint32 UFloatTransformValue::TargetFace::addRef()
{
    return owner.addRef();
}

uint32 UFloatTransformValue::TargetFace::release()
{
    return owner.release();
}

Veltraxon::IValueTransform* UFloatTransformValue::TargetFace::getTransform()
{
    return owner.getTransform();
}

tresult UFloatTransformValue::TargetFace::setTransform(Veltraxon::IValueTransform* newTransform)
{
    owner.setTransform(newTransform);
    return Veltraxon::kResultOk;
}

// ---------------------------------------------------------------------------
// Variants

namespace
{

// The float entry casts without a check, so it may run only for values that the first entry
// accepts.
const CmVariant::ValueSetters kFloatAwareSetters = {
    [](UValue& value) { return value.isA("UFloatValue"); },
    [](UValue& value, int32 number) { value.setValue(number); },
    [](UValue& value, float number) { static_cast<UFloatValue&>(value).setFloat(number); },
    [](UValue& value, const char16* text) { value.fromString(text); },
};

} // namespace

void UFloatValue::installVariantSetters()
{
    // The table is handed over by address; its static storage keeps that pointer valid while the
    // program runs.
    CmVariant::installValueSetters(&kFloatAwareSetters);
}

namespace
{
// The values' start-up record: variants assign themselves to float values.
FInitializer variantSettersRecord(&UFloatValue::installVariantSetters, "UFloatValue");
} // namespace
