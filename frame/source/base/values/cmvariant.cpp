/*
 * Holds one value of a changing kind (integer, float, 8-bit or 16-bit text, object) and converts,
 * compares and archives it. The type field joins the kind with the kOwned flag, and that flag
 * alone decides whether clear frees the text or releases the object. New values replace the old
 * one by way of clear, whether they come from a setter, assign, fromVariant or restoreAttributes.
 * Readers switch on getKind, which leaves the flag out. assignTo hands the value to a UValue
 * through a table of functions that must be installed first.
 */
#include "base/values/cmvariant.h"

#include "base/archive/fattributes.h"
#include "base/object/cmuid.h"
#include "base/object/fseam.h"
#include "base/strings/fstring.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/strings/wideliteralcache.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "platform/text/cformat.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

CM_IMPLEMENT_CLASS(CmVariant, CmObject, 1);

using Veltraxon::ConstString;
using Veltraxon::String;

namespace
{

// While this is null, assignTo leaves its target alone.
const CmVariant::ValueSetters* valueSetters = nullptr;

int32 sign(int64 value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

bool isText(uint16 kind)
{
    return kind == CmVariant::kString8 || kind == CmVariant::kString16;
}

// A text stands for a number only when all of it is one decimal number, with
// white space around it allowed ("3", " -2.5 ", "1e3"); a 16-bit text may
// use a decimal comma, as getFloat reads it. "Jazz", the empty text, "12 bars"
// and "inf" are no numbers.
template <typename Char>
bool numberOfText(const Char* text, bool comma, double& value)
{
    if (!text) return false;
    std::string number;
    for (const Char* c = text; *c; ++c)
    {
        const auto unit = static_cast<uint32>(static_cast<std::make_unsigned_t<Char>>(*c));
        if (unit > 0x7F) return false;
        number.push_back(static_cast<char>(unit));
    }
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (!number.empty() && space(number.back()))
        number.pop_back();
    std::size_t i = 0;
    while (i < number.size() && space(number[i]))
        ++i;
    // From here i walks the grammar: sign, digits, separator, digits, exponent. For the 16-bit
    // text "-2,5e3" it stands at 1 after the sign, at 3 after the comma and at 4 after the second
    // digits, and ends at 6, the full length, with the value -2500.
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    // The length of the run of digits from i, i moved past it.
    const auto run = [&]
    {
        const std::size_t start = i;
        while (i < number.size() && digit(number[i]))
            ++i;
        return i - start;
    };
    std::size_t digits = run();
    if (i < number.size() && (number[i] == '.' || (comma && number[i] == ',')))
    {
        number[i++] = '.';
        digits += run();
    }
    // Digits on either side will do: ".5" and "5." pass, a lone "." does not.
    if (digits == 0) return false;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E'))
    {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
        if (run() == 0) return false;
    }
    // A leftover character fails the text: "12 bars" stops with i at 2 of 7.
    return i == number.size() && Platform::scanDouble(number.c_str(), value);
}

// The caller rules out null and owns the result, which clear frees with delete[]; the extra
// element is the terminator.
char8* duplicate(const char8* text)
{
    std::size_t length = std::strlen(text);
    auto* copy = new char8[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

char16* duplicate(const char16* text)
{
    std::size_t length = std::char_traits<char16>::length(text);
    auto* copy = new char16[length + 1];
    std::memcpy(copy, text, (length + 1) * sizeof(char16));
    return copy;
}

// Truncation toward zero that stays defined for NaN and values out of range.
template <typename Integer>
Integer truncateTo(double value)
{
    if (std::isnan(value)) return 0;
    // The limits are handled before the cast, because casting a double outside the integer's range
    // is undefined in C++. For int32, 3e9 gives 2147483647, -3e9 gives -2147483648 and -2.7 gives
    // -2.
    if (value <= static_cast<double>(std::numeric_limits<Integer>::min()))
        return std::numeric_limits<Integer>::min();
    // max + 1 is a power of two and so exact as a double.
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max()) + 1.0)
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

} // namespace

// Borrows the characters without setting kOwned, so the string must outlive this variant unless
// makeOwned is called while it is still there.
CmVariant::CmVariant(const ConstString& string)
{
    if (string.isWide())
    {
        type = kString16;
        string16 = string.text16();
    }
    else
    {
        type = kString8;
        string8 = string.text8();
    }
}

CmVariant::CmVariant(const ::Variant& variant) : type(kEmpty), intValue(0)
{
    fromVariant(variant);
}

CmVariant::CmVariant(const CmVariant& other) : CmObject(other), type(kEmpty), intValue(0)
{
    assign(other);
}

CmVariant& CmVariant::operator=(const CmVariant& other)
{
    assign(other);
    return *this;
}

CmVariant::~CmVariant()
{
    clear();
}

void CmVariant::clear()
{
    // The members are read before the reset, because they share storage and writing intValue wipes
    // the pointers.
    const uint16 oldType = type;
    const char8* text8 = string8;
    const char16* text16 = string16;
    CmObject* held = object;
    type = kEmpty;
    intValue = 0;
    // The variant is empty before anything is freed, so code that runs while
    // an object goes away finds it consistent.
    if (!(oldType & kOwned)) return;
    switch (oldType & kKindMask)
    {
    case kString8:
        delete[] text8;
        break;
    case kString16:
        delete[] text16;
        break;
    case kObject:
        if (held) held->releaseRef();
        break;
    default:
        break;
    }
}

// Each setter builds the new value before clearing the old one, so a value
// may be set from text or an object this variant itself holds.
void CmVariant::assign(const CmVariant& other)
{
    if (&other == this) return;
    CmVariant copy;
    const uint16 kind = other.getKind();
    copy.type = kind;
    // Carries a float or a null pointer too, since the value members share one storage. Non-null
    // texts and objects are replaced below, so no pointer of the other variant is kept.
    copy.intValue = other.intValue;
    if (kind == kString8 && other.string8)
    {
        copy.string8 = duplicate(other.string8);
        copy.type |= kOwned;
    }
    else if (kind == kString16 && other.string16)
    {
        copy.string16 = duplicate(other.string16);
        copy.type |= kOwned;
    }
    else if (kind == kObject && other.object)
    {
        // A class that cannot be cloned leaves a null object.
        copy.object = other.object->clone();
        if (copy.object) copy.type |= kOwned;
    }
    clear();
    type = copy.type;
    intValue = copy.intValue;
    // Ownership has moved to this variant; without this reset the temporary's destructor would
    // free the same text or object.
    copy.type = kEmpty;
}

// Turns a borrowed text into a private copy. Comparing type with the bare kind skips texts already
// owned, so a second call changes nothing; objects and null texts stay as they are.
void CmVariant::makeOwned()
{
    if (type == kString8 && string8)
    {
        string8 = duplicate(string8);
        type |= kOwned;
    }
    else if (type == kString16 && string16)
    {
        string16 = duplicate(string16);
        type |= kOwned;
    }
}

// With copy false the pointer is only borrowed and must stay valid as long as the variant holds
// it. A null text is stored as null and not flagged as owned.
void CmVariant::setString8(const char8* text, bool copy)
{
    // Setting the text this variant owns keeps it, rather than freeing it first.
    if (text && text == string8 && type == (kString8 | kOwned)) return;
    const char8* value = (copy && text) ? duplicate(text) : text;
    clear();
    type = (copy && text) ? static_cast<uint16>(kString8 | kOwned) : static_cast<uint16>(kString8);
    string8 = value;
}

void CmVariant::setString16(const char16* text, bool copy)
{
    if (text && text == string16 && type == (kString16 | kOwned)) return;
    const char16* value = (copy && text) ? duplicate(text) : text;
    clear();
    type = (copy && text) ? static_cast<uint16>(kString16 | kOwned) : static_cast<uint16>(kString16);
    string16 = value;
}

void CmVariant::setUnknown(Veltraxon::FUnknown* unknown)
{
    CmObject* value = nullptr;
    bool owned = false;
    if (unknown)
    {
        // A CmObject is stored as it is and not flagged as owned, so clear will not release it and
        // its owner must keep it alive. Any other FUnknown gets a wrapper that this variant owns.
        value = CmObject::castFromUnknown(unknown, "CmObject");
        // Going on would release the reference held for this object and then store it without one.
        if (value && value == object && type == (kObject | kOwned)) return; // already held
        if (!value)
        {
            value = new CmDelegatingUnknown(unknown);
            owned = true;
        }
    }
    clear();
    type = owned ? static_cast<uint16>(kObject | kOwned) : static_cast<uint16>(kObject);
    object = value;
}

// Takes over a plain Variant: texts are copied, objects follow the rules of setUnknown, and an
// unlisted kind leaves this variant empty.
void CmVariant::fromVariant(const ::Variant& variant)
{
    switch (variant.getKind())
    {
    case ::Variant::kInteger:
    {
        int64 value = variant.intValue;
        clear();
        type = kInteger;
        intValue = value;
        break;
    }
    case ::Variant::kFloat:
    {
        double value = variant.floatValue;
        clear();
        type = kFloat;
        floatValue = value;
        break;
    }
    case ::Variant::kString8:
        setString8(variant.string8, true);
        break;
    case ::Variant::kObject:
        setUnknown(variant.object);
        break;
    case ::Variant::kString16:
        setString16(variant.string16, true);
        break;
    default:
        clear();
        break;
    }
}

// Lends the value out: texts and objects go over as bare pointers with no ownership flag, so the
// result is usable only while this variant keeps its value. An empty variant or a null object
// leaves the target just cleared.
void CmVariant::toVariant(::Variant& variant) const
{
    variant.clear();
    switch (getKind())
    {
    case kInteger:
        variant.type = ::Variant::kInteger;
        variant.intValue = intValue;
        break;
    case kObject:
        if (object)
        {
            variant.type = ::Variant::kObject;
            variant.object = object;
        }
        break;
    case kFloat:
        variant.type = ::Variant::kFloat;
        variant.floatValue = floatValue;
        break;
    case kString8:
        variant.type = ::Variant::kString8;
        variant.string8 = string8;
        break;
    case kString16:
        variant.type = ::Variant::kString16;
        variant.string16 = string16;
        break;
    default:
        break;
    }
}

CmVariant::operator ::Variant() const
{
    ::Variant variant;
    toVariant(variant);
    return variant;
}

// Converts without reporting failure: 12.9 gives 12, the 8-bit text "12 bars" gives 12 because
// reading stops at the first unfit character, and an empty variant, an object or an unreadable
// text gives 0.
int64 CmVariant::getInt() const
{
    int64 value = 0;
    switch (getKind())
    {
    case kInteger:
        return intValue;
    case kFloat:
        return truncateTo<int64>(floatValue);
    case kString8:
        // Read like sscanf's "%lld" from the first character, in any locale.
        if (string8 && Platform::scanInt64(string8, value)) return value;
        return 0;
    case kString16:
        if (string16 && ConstString::scanInt64(string16, value, true)) return value;
        return 0;
    default:
        return 0;
    }
}

double CmVariant::getFloat() const
{
    double value = 0.0;
    switch (getKind())
    {
    case kFloat:
        return floatValue;
    case kInteger:
        return static_cast<double>(intValue);
    case kString8:
        if (string8 && Platform::scanDouble(string8, value)) return value;
        return 0.0;
    case kString16:
        // Takes a decimal comma as well as a point.
        if (string16 && ConstString::scanFloat(string16, value, true)) return value;
        return 0.0;
    default:
        return 0.0;
    }
}

CmObject* CmVariant::getObject(const char* className) const
{
    if (getKind() != kObject || !object || !object->isA(className)) return nullptr;
    return object;
}

// Writes the value as text and answers whether it has one. Empty variants, null objects and
// objects other than CmString and CmTime answer false and leave out untouched.
bool CmVariant::toString(String& out) const
{
    switch (getKind())
    {
    case kString8:
        out.assign(string8);
        return true;
    case kString16:
        out.assign(string16);
        return true;
    case kInteger:
        out.printf(WIDE("%lld"), static_cast<long long>(intValue));
        return true;
    case kFloat:
        out.printf(WIDE("%.2lf"), floatValue);
        return true;
    case kObject:
        if (!object) return false;
        if (object->isA("CmString"))
        {
            out.assign(static_cast<const ConstString&>(*static_cast<CmString*>(object)));
            return true;
        }
        if (object->isA("CmTime"))
        {
            const auto& time = *static_cast<CmTime*>(object);
            String date;
            String clock;
            CmDate(time).format(date, 0);
            time.format(clock, false);
            out.assign(date);
            out.append(WIDE(" "));
            out.append(clock);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Tells whether a text is a number at all, where getFloat can only answer 0.0, so "0" and "Jazz"
// stay distinct. The comma counts for 16-bit texts only: "2,5" is 2.5 there and no number as an
// 8-bit text.
bool CmVariant::textNumber(double& value) const
{
    switch (getKind())
    {
    case kString8:
        return numberOfText(string8, false, value);
    case kString16:
        return numberOfText(string16, true, value);
    default:
        return false;
    }
}

// Orders in three ways: two texts by their characters, two non-null objects by their own compare,
// and everything else by value as doubles.
int32 CmVariant::compareValue(const CmVariant& other) const
{
    const uint16 kind = getKind();
    const uint16 otherKind = other.getKind();
    if (kind == otherKind)
    {
        // A null text is the empty one, as for equality.
        if (kind == kString8)
            return sign(std::strcmp(string8 ? string8 : "", other.string8 ? other.string8 : ""));
        if (kind == kString16)
            return sign(ConstString(string16 ? string16 : u"")
                            .compareAt(0, ConstString(other.string16 ? other.string16 : u"")));
        if (kind == kObject && object && other.object) return sign(object->compare(other.object));
    }
    else if (isText(kind) && isText(otherKind))
    {
        String text;
        String otherText;
        toString(text);
        other.toString(otherText);
        return sign(text.compareAt(0, otherText));
    }
    double value = getFloat();
    double otherValue = other.getFloat();
    const bool text = isText(kind);
    // True when exactly one side is a text; its getFloat result then gives way to the checked
    // number from textNumber. The 16-bit text "2,5" against the float 2.5 gives 0, "Jazz" against
    // 5 gives 1, and 5 against "Jazz" gives -1.
    if (text != isText(otherKind))
    {
        // A text that is no number orders after every number and equals none,
        // so that values of mixed kinds sort in one consistent order.
        double number = 0.0;
        if (!(text ? textNumber(number) : other.textNumber(number))) return text ? 1 : -1;
        (text ? value : otherValue) = number;
    }
    if (value == otherValue) return 0;
    return value > otherValue ? 1 : -1;
}

bool CmVariant::isEqualValue(const CmVariant& other) const
{
    const uint16 kind = getKind();
    const uint16 otherKind = other.getKind();
    // Empty equals nothing but empty, so the integer 0 is not equal to it although getFloat gives
    // 0.0 for both.
    if (otherKind == kEmpty) return kind == kEmpty;
    if (kind == kEmpty) return false;
    if (kind != otherKind)
    {
        if (isText(kind) && isText(otherKind))
        {
            String text;
            String otherText;
            toString(text);
            other.toString(otherText);
            return text.compareAt(0, otherText) == 0;
        }
        // Shares the rules of compareValue, so the text "3" equals the integer 3 and "Jazz" equals
        // no number.
        if (isText(kind) || isText(otherKind)) return compareValue(other) == 0;
        return getFloat() == other.getFloat();
    }
    switch (kind)
    {
    case kFloat:
        return floatValue == other.floatValue;
    case kString8:
        // A null text equals the empty one.
        return std::strcmp(string8 ? string8 : "", other.string8 ? other.string8 : "") == 0;
    case kString16:
        return ConstString(string16 ? string16 : u"")
                   .compareAt(0, ConstString(other.string16 ? other.string16 : u"")) == 0;
    case kObject:
        return object && other.object && object->isEqual(other.object);
    default:
        return intValue == other.intValue;
    }
}

QUIVRA_SEAM(cmVariantInstallValueSettersSeam, "CmVariant::installValueSetters", "frame_base");

// Keeps the pointer, not a copy, so the table must stay alive while installed; null takes it out
// again and turns assignTo off.
void CmVariant::installValueSetters(const ValueSetters* setters)
{
    cmVariantInstallValueSettersSeam.setInstalled(setters != nullptr);
    valueSetters = setters;
}

void CmVariant::assignTo(UValue& value) const
{
    const ValueSetters* setters = valueSetters;
    if (!setters) return;
    switch (getKind())
    {
    // The target decides the form: a float target takes the value as float, another takes it
    // truncated and held within int32, so 3e9 becomes 2147483647.
    case kFloat:
        if (setters->isFloatValue(value))
            setters->setFloatValue(value, static_cast<float>(floatValue));
        else
            setters->setValue(value, truncateTo<int32>(floatValue));
        break;
    case kInteger:
        setters->setValue(value, static_cast<int32>(intValue)); // the low 32 bits
        break;
    case kString8:
    {
        String text(string8);
        text.toWideString();
        setters->setValueText(value, text.text16());
        break;
    }
    case kString16:
        setters->setValueText(value, string16 ? string16 : u"");
        break;
    default:
    {
        String text;
        toString(text);
        setters->setValueText(value, text.text16());
        break;
    }
    }
}

bool CmVariant::storeAttributes(FAttributes& attributes)
{
    // Written with the kOwned flag still in it; restoreAttributes masks it out and decides
    // ownership anew.
    attributes.setInt64("type", type);
    switch (getKind())
    {
    case kObject:
        if (object) attributes.setObject("obj", object, 0);
        break;
    case kFloat:
        attributes.setFloat("fValue", floatValue);
        break;
    case kString8:
        attributes.setString("str", string8);
        break;
    case kString16:
        attributes.setString16("str", string16);
        break;
    default:
        attributes.setInt64("lValue", intValue);
        break;
    }
    return true;
}

bool CmVariant::restoreAttributes(FAttributes& attributes)
{
    // Clearing first means a missing "type" leaves the variant empty, not with its old value.
    clear();
    int64 stored = 0;
    if (!attributes.getInt64("type", stored)) return false;
    const uint16 kind = static_cast<uint16>(stored & kKindMask);
    switch (kind)
    {
    case kObject:
        object = attributes.getXmlObject("obj");
        // Takes the reference that clear gives back; kOwned is set only when there is an object to
        // release.
        if (object) object->retain();
        type = kObject;
        if (object) type |= kOwned;
        break;
    case kFloat:
    {
        double value = 0.0;
        attributes.getFloat("fValue", value);
        type = kFloat;
        floatValue = value;
        break;
    }
    case kString8:
        type = kString8;
        string8 = attributes.getString8Ptr("str");
        // The pointer comes from the attribute list, so the text is copied; makeOwned needs type
        // without the flag, as set just above.
        makeOwned();
        break;
    case kString16:
        type = kString16;
        string16 = attributes.getString16Ptr("str");
        makeOwned();
        break;
    default:
    {
        int64 value = 0;
        attributes.getInt64("lValue", value);
        type = kind;
        intValue = value;
        break;
    }
    }
    return true;
}

bool CmVariant::isEqual(const CmObject* other) const
{
    if (other && other->isA("CmVariant")) return isEqualValue(*static_cast<const CmVariant*>(other));
    return CmObject::isEqual(other);
}

int32 CmVariant::compare(const CmObject* other) const
{
    // Another variant is ordered by value, whatever kinds the two hold; any other object by the
    // root rule.
    if (other && other->isA("CmVariant")) return compareValue(*static_cast<const CmVariant*>(other));
    return CmObject::compare(other);
}
