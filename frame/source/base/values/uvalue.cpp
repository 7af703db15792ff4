/*
 * Implements the value base with its notices, edits, controller binding and text, and the bounded
 * integer and text values built on it. A change is stored by `setValue`, which calls `changed` for
 * the dependents. An edit goes through `editValue`, which stores the same way and then tells the
 * learn observer and the controller. An owner bound with `setFormatter` hears the change notices
 * themselves, so the edit path compares a notice counter to avoid telling it twice. The nested
 * face passes plug-in calls on to the value and shares its reference count.
 */
#include "base/values/uvalue.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/object/iids.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/ulearnobserver.h"
#include "base/values/uplugtarget.h"
#include "base/values/uyesnovalue.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

constinit const Veltraxon::FUID Veltraxon::IParameter::iid = Veltraxon::kIParameterIid;
constinit const Veltraxon::FUID Veltraxon::IValue::iid = Veltraxon::kIValueIid;
constinit const Veltraxon::FUID Veltraxon::IValue2::iid = Veltraxon::kIValue2Iid;

CM_IMPLEMENT_CLASS(UValue, CmObject, 1);
// The records create what archives restore by name: 0..1 at 0.
FClass UIntValue::classRecord(
    "UIntValue", &UValue::classRecord, []() -> CmObject* { return new UIntValue(0, 1); }, sizeof(UIntValue),
    1);
FClass UIntDefValue::classRecord(
    "UIntDefValue", &UIntValue::classRecord, []() -> CmObject* { return new UIntDefValue(0, 1, 0); },
    sizeof(UIntDefValue), 1);
CM_IMPLEMENT_CLASS(UStringValue, UValue, 1);

using Veltraxon::String;
using Veltraxon::tresult;

namespace
{

// Borrowed, and null while nobody listens. The release store in `setLearnObserver` pairs with the
// acquire loads, so a thread that sees the pointer also sees the observer set up.
std::atomic<ULearnObserver*> learnObserver{nullptr};

// A double as a 32-bit integer, truncated towards zero and clamped; false for
// not a number, which a value never takes.
bool toInt32(double number, int32& out)
{
    // The limits are tested before the cast, because casting a double outside the 32-bit range is
    // undefined. 3e9 gives 2147483647. On false `out` keeps what it held.
    if (std::isnan(number)) return false;
    if (number <= static_cast<double>(INT32_MIN))
        out = INT32_MIN;
    else if (number >= static_cast<double>(INT32_MAX))
        out = INT32_MAX;
    else
        out = static_cast<int32>(number);
    return true;
}

int32 clampToInt32(int64 number)
{
    return static_cast<int32>(number < INT32_MIN ? INT32_MIN : (number > INT32_MAX ? INT32_MAX : number));
}

const char16* valueTranslated(const char16* text)
{
    return UTranslator::global()->translate(text);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

UValue::UValue() : flags(kPlain | kEnabledBit) {}

UValue::UValue(uint32 initialFlags) : flags(initialFlags) {}

UValue::UValue(const UValue& other) : CmObject(other), flags(other.flags), tag(other.tag)
{
    if (other.ownerHearsChanges)
    {
        // An owner of the earlier contract knows only the value it bound.
        flags &= ~kControllerOwned;
        return;
    }
    controller = other.controller;
    // Both values now own the controller and both destructors release it, so the copy needs a
    // reference of its own.
    if (controller && (flags & kControllerOwned)) controller->retain();
}

UValue::~UValue()
{
    // The controller is detached before it is released, so code run by the release or by the
    // destroy notice no longer finds it here.
    CmObject* owned = (flags & kControllerOwned) ? controller : nullptr;
    controller = nullptr;
    ownerHearsChanges = false;
    if (owned) owned->releaseRef();
    if (FDependencies* dependencies = FDependencies::instance())
    {
        // A queued notice must not reach a value that is gone.
        dependencies->cancelDeferred(this);
        // Sent straight to the dependencies and not through `changed`, so it goes out even when
        // the value's notices are off.
        dependencies->changed(this, kDestroyed);
        dependencies->removeDependent(this, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Root operations

Veltraxon::tresult UValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    // One face answers all three ids. The reference is taken on the value, since the face keeps no
    // count.
    if (Veltraxon::kIValue2Iid == queried || Veltraxon::kIValueIid == queried ||
        Veltraxon::kIParameterIid == queried)
    {
        addRef();
        *obj = static_cast<Veltraxon::IValue2*>(&face);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

void UValue::changed(int32 code)
{
    // A suppressed notice is not counted either; `signalEditSince` relies on the count meaning
    // that a notice was really sent or queued.
    if (flags & kNotifyOff) return;
    ++noticeCount;
    if (flags & kImmediate)
        CmObject::changed(code);
    else
        CmObject::deferChanged(code);
}

void UValue::didChange(int32 code)
{
    // Passes on the code it gets, so an owner bound with `setFormatter` hears more than plain
    // changes. Other controllers are told by the edit path instead.
    if (ownerHearsChanges && controller) controller->update(this, code);
}

bool UValue::storeAttributes(FAttributes& attributes)
{
    attributes.setInt64("Value", getValue());
    attributes.setInt64("Min", getMin());
    attributes.setInt64("Max", getMax());
    return true;
}

// An attribute that is not there leaves its part unchanged. Were the value set first, a stored 50
// would be cut to 1 in a newly created 0..1 value.
bool UValue::restoreAttributes(FAttributes& attributes)
{
    // The range first, so the value is clamped into the restored one.
    int64 number = 0;
    if (attributes.getInt64("Min", number)) setMin(clampToInt32(number));
    if (attributes.getInt64("Max", number)) setMax(clampToInt32(number));
    if (attributes.getInt64("Value", number)) setValue(clampToInt32(number));
    return true;
}

bool UValue::save(Veltraxon::FStreamer& stream) const
{
    return stream.writeInt32(getValue());
}

bool UValue::load(Veltraxon::FStreamer& stream)
{
    int32 number = 0;
    if (!stream.readInt32(number)) return false;
    // A load is a change and not an edit, so the learn observer is not told.
    setValue(number);
    return true;
}

// ---------------------------------------------------------------------------
// Controller

void UValue::setController(CmObject* newController, int32 newTag, bool owned)
{
    // Noted before the flag is overwritten and released last, when the new binding is complete.
    // With `owned` the value takes over the caller's reference; none is added here.
    CmObject* old = (flags & kControllerOwned) ? controller : nullptr;
    const bool nowOwned = owned && newController;
    controller = newController;
    tag = newTag;
    ownerHearsChanges = false;
    setFlag(kControllerOwned, nowOwned);
    // The one reference held stays when the same controller is handed in again.
    if (old && !(old == newController && nowOwned)) old->releaseRef();
}

void UValue::setFormatter(CmObject* owner, int32 newTag, bool owned)
{
    setController(owner, newTag, owned);
    // Must follow `setController`, which clears it.
    ownerHearsChanges = owner != nullptr;
}

void UValue::setPlugController(Veltraxon::IPlugController* plugController, int32 newTag)
{
    if (!plugController)
    {
        setController(nullptr, newTag, true);
        return;
    }
    auto* target = new UPlugTarget(plugController);
    // Asked here just to learn whether gesture messages are worth sending. The reference goes back
    // at once, because the adapter asks again for each gesture.
    void* edit = nullptr;
    if (plugController->queryInterface(Veltraxon::IPlugEditNotify::iid, &edit) == Veltraxon::kResultOk &&
        edit)
    {
        setFlag(kEditMessages, true);
        static_cast<Veltraxon::IPlugEditNotify*>(edit)->release();
    }
    // The new adapter's first reference passes to the value, which releases it when another
    // controller is bound or the value dies.
    setController(target, newTag, true);
}

// ---------------------------------------------------------------------------
// The plain on/off storage

void UValue::setValue(int32 value)
{
    // Whatever is not zero counts as on: 5 is stored as on and reads back as 1.
    const bool on = value != 0;
    if (on == ((flags & kStateBit) != 0)) return;
    setFlag(kStateBit, on);
    changed(kChanged);
}

int32 UValue::getValue() const
{
    return (flags & kStateBit) ? 1 : 0;
}

// The upper limit is applied last, so it wins when max lies below min: -1 in the range 0..-1
// becomes 0, then -1. A list whose last entry was removed depends on this.
int32 UValue::bound(int32 value) const
{
    const int32 low = getMin();
    const int32 high = getMax();
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

// Worked out in double precision, because the span of a full 32-bit range does not fit in an
// int32. A range of one number gives 0 and avoids dividing by zero.
float UValue::getNormalized() const
{
    const double low = getMin();
    const double high = getMax();
    if (high == low) return 0.0f;
    return static_cast<float>((getValue() - low) / (high - low));
}

void UValue::setNormalized(float normalized)
{
    const double low = getMin();
    int32 number = 0;
    // Not a number leaves the value alone. The product is truncated: in 0..10 the position 0.59
    // gives 5.
    if (!toInt32(low + std::trunc((getMax() - low) * static_cast<double>(normalized)), number)) return;
    setValue(number);
}

void UValue::setEnabled(bool state)
{
    if (state == isEnabled()) return;
    setFlag(kEnabledBit, state);
    changed(kChanged);
}

void UValue::decrement()
{
    const int32 value = getValue();
    // Stepping in 64 bits avoids overflow at the lowest integer. At min nothing is stored and no
    // edit is signalled.
    if (value != getMin()) editValue(clampToInt32(static_cast<int64>(value) - 1));
}

void UValue::increment()
{
    const int32 value = getValue();
    if (value != getMax()) editValue(clampToInt32(static_cast<int64>(value) + 1));
}

void UValue::copyValueFrom(const UValue& other)
{
    editValue(other.getValue());
}

bool UValue::resetToDefault()
{
    int32 standard = 0;
    if (!getDefault(standard)) return false;
    // Already at the default: that is a success, but neither a gesture nor an edit is sent. False
    // is kept for values without a default.
    if (getValue() == standard) return true;
    const bool bracket = hasEditBracketing();
    if (bracket) beginEdit();
    editValue(standard);
    if (bracket) endEdit();
    return true;
}

// ---------------------------------------------------------------------------
// Edits

void UValue::tellLearnObserver(UValue* value)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // clears the observer in between.
    if (ULearnObserver* observer = learnObserver.load(std::memory_order_acquire))
        observer->valueTouched(value);
}

void UValue::tellController()
{
    if (!controller) return;
    // An owner that hears changes is reached through a notice, which the notify switch can hold
    // back. A plain controller is called directly and at once, whatever that switch says.
    if (ownerHearsChanges)
        changed(kChanged);
    else
        controller->update(this, kChanged);
}

// Signals even when the edit left the value as it was.
void UValue::signalEdit()
{
    tellLearnObserver(this);
    tellController();
}

// Differs from `signalEdit` when a plain controller is bound: there the dependents get no notice,
// here they get one besides the controller's call.
void UValue::update()
{
    tellLearnObserver(this);
    changed(kChanged); // reaches an owner bound with setFormatter too
    if (controller && !ownerHearsChanges) controller->update(this, kChanged);
}

// `before` is the notice count read ahead of the store. If it was 7 and is now 8, the change
// already went to the owner and the learn observer alone is told. If it is still 7, nothing was
// sent, and the full signal follows so that the owner learns of the edit.
void UValue::signalEditSince(uint32 before)
{
    // An owner that hears changes has heard this one already.
    if (ownerHearsChanges && controller && noticeCount != before)
        tellLearnObserver(this);
    else
        signalEdit();
}

void UValue::editValue(int32 value)
{
    const uint32 before = noticeCount;
    setValue(value);
    signalEditSince(before);
}

// The callers make sure that a controller is bound. The answer tells whether it was a plug-in
// adapter.
bool UValue::sendEditMessage(const char8* name)
{
    CmObject* target = controller;
    const bool plugTarget = target->isA("UPlugTarget");
    auto* message = new FMessage(name);
    message->setObject("Value", this, 0);
    // Held across the call, because the handler may bind another controller and so drop the last
    // reference to this one.
    target->retain();
    target->notify(*message);
    target->releaseRef();
    message->releaseRef();
    return plugTarget;
}

void UValue::beginEdit()
{
    // Set before anyone is told, so listeners that ask already see the gesture as open.
    setFlag(kEditing, true);
    tellLearnObserver(this);
    bool toPlugTarget = false;
    if ((flags & kEditMessages) && controller) toPlugTarget = sendEditMessage("BeginEdit");
    // A plug-in controller counts the gesture itself.
    if (hasEditBracketing() && !toPlugTarget) signalEdit();
}

void UValue::endEdit()
{
    setFlag(kEditing, false);
    tellLearnObserver(this);
    bool toPlugTarget = false;
    if ((flags & kEditMessages) && controller) toPlugTarget = sendEditMessage("EndEdit");
    // The first flag asks for a closing signal in any case, even when a plug-in adapter has just
    // received the message.
    if ((flags & kAlwaysSignalAtEnd) || (hasEditBracketing() && !toPlugTarget)) signalEdit();
}

void UValue::setEditing(bool state)
{
    if (state)
        beginEdit();
    else
        endEdit();
}

void UValue::setIntValue(int32 value, bool signal)
{
    if (signal)
        editValue(value);
    else
        setValue(value);
}

void UValue::setNormalizedValue(float normalized, bool signal)
{
    // Taken here because `setNormalized` stores without signalling. With `signal` false the
    // dependents still hear of the change.
    const uint32 before = noticeCount;
    setNormalized(normalized);
    if (signal) signalEditSince(before);
}

void UValue::setFloatValue(float value, bool signal)
{
    int32 number = 0;
    // Not a number is dropped without a store or a signal.
    if (toInt32(std::trunc(static_cast<double>(value)), number)) setIntValue(number, signal);
}

void UValue::setFloatMin(float value)
{
    int32 number = 0;
    if (toInt32(value, number)) setMin(number);
}

void UValue::setFloatMax(float value)
{
    int32 number = 0;
    if (toInt32(value, number)) setMax(number);
}

bool UValue::setDefaultValue(float value)
{
    int32 number = 0;
    if (!toInt32(static_cast<double>(value) + 0.5, number)) return false;
    return setDefault(number);
}

bool UValue::getDefaultValue(float& out) const
{
    int32 number = 0;
    if (!getDefault(number)) return false;
    out = static_cast<float>(number);
    return true;
}

bool UValue::getState(int32 selector) const
{
    switch (selector)
    {
    case 1:
        return hasEditBracketing();
    case 2:
        return (flags & kState2) != 0;
    case 4:
        return (flags & kState4) != 0;
    default:
        return false;
    }
}

void UValue::setState(int32 selector, bool state)
{
    // Other selectors are ignored, so state 4 can be read through `getState` but not set here.
    if (selector == 1) setEditBracketing(state);
    if (selector == 2) setFlag(kState2, state);
}

// ---------------------------------------------------------------------------
// Text

void UValue::toString(String& out) const
{
    out.assign(valueTranslated((flags & kStateBit) ? u"On" : u"Off"));
}

void UYesNoValue::toString(String& out) const
{
    out.assign(valueTranslated(getValue() ? u"Yes" : u"No"));
}

// Borrows the value itself: stores the number, writes the text with the virtual `toString`, then
// puts the old value back. Notices stay off meanwhile, so dependents do not hear of the detour.
// The number is bounded like a normal store, so asking a 0..10 integer for 50 gives the text of
// 10.
void UValue::valueToString(int32 value, String& out)
{
    const bool wasOn = isNotifyEnabled();
    if (wasOn) enableNotify(false);
    const int32 kept = getValue();
    setValue(value);
    toString(out);
    setValue(kept);
    // Turned on again after the old value is back, and just when they were on before, so a
    // caller's own switch is respected.
    if (wasOn) enableNotify(true);
}

void UValue::normalizedToString(float normalized, String& out)
{
    const bool wasOn = isNotifyEnabled();
    if (wasOn) enableNotify(false);
    const float kept = getNormalized();
    setNormalized(normalized);
    toString(out);
    setNormalized(kept);
    if (wasOn) enableNotify(true);
}

void UValue::fromString(const char16* text)
{
    if (!text) return;
    // The match is exact and against the translated word; other text switches the value off. The
    // edit is signalled even if the state stays the same.
    editValue(std::u16string_view(text) == std::u16string_view(valueTranslated(u"On")) ? 1 : 0);
}

void UValue::getText(char16* text) const
{
    if (!text) return;
    // The caller's buffer must hold 128 characters, the closing zero included; longer text is cut.
    int32 size = 128;
    getTextBuffer(text, &size);
}

void UValue::getTextBuffer(char16* buffer, int32* size) const
{
    if (!size) return;
    String text;
    toString(text);
    text.toWideString();
    const int32 length = text.length();
    // Without a buffer the call reports the room needed: 4 for "abc". With a buffer of 3 the same
    // text is cut to "ab" and a zero, and `size` is left as it was.
    if (!buffer)
    {
        *size = length + 1;
        return;
    }
    if (*size <= 0) return;
    const int32 count = length < *size - 1 ? length : *size - 1;
    const char16* source = text.text16();
    for (int32 i = 0; i < count; ++i)
        buffer[i] = source[i];
    buffer[count] = 0;
}

void UValue::setText(const char16* text, bool notifyController)
{
    if (!text) return;
    if (notifyController)
    {
        fromString(text);
        return;
    }
    // With the pointer taken out, the edit signal finds no controller to call. The learn observer
    // and the dependents are still told.
    CmObject* kept = controller;
    controller = nullptr;
    fromString(text);
    controller = kept;
}

// ---------------------------------------------------------------------------
// Plug-in face and learn observer

Veltraxon::FUnknown* UValue::toInterface(UValue* value)
{
    if (!value) return nullptr;
    // A wrapper from the host classes goes first. Otherwise the value's own face is returned with
    // a reference added, which the caller has to release.
    if (Veltraxon::FUnknown* wrapper = FHostClasses::wrapObject(value)) return wrapper;
    value->addRef();
    return &value->face;
}

// Empty but while remote-control learning waits for a touched value.
QUIVRA_OPTIONAL_SEAM(uValueSetLearnObserverSeam, "UValue::setLearnObserver", "frame_base");

void UValue::setLearnObserver(ULearnObserver* observer)
{
    uValueSetLearnObserverSeam.setInstalled(observer != nullptr);
    learnObserver.store(observer, std::memory_order_release);
}

ULearnObserver* UValue::getLearnObserver()
{
    return learnObserver.load(std::memory_order_acquire);
}

// Queries and counting go to the owning value, so a plug-in that holds the face keeps the whole
// value alive.
tresult UValue::Face::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return owner.queryInterface(iid, obj);
}

uint32 UValue::Face::addRef()
{
    return owner.addRef();
}

uint32 UValue::Face::release()
{
    return owner.release();
}

tresult UValue::Face::getText(char16* text)
{
    // The value itself ignores null text silently; the face reports it to the plug-in.
    if (!text) return Veltraxon::kInvalidArgument;
    owner.getText(text);
    return Veltraxon::kResultOk;
}

tresult UValue::Face::fromString(const char16* text)
{
    if (!text) return Veltraxon::kInvalidArgument;
    owner.fromString(text);
    return Veltraxon::kResultOk;
}

int32 UValue::Face::getIntValue()
{
    return owner.getIntValue();
}

tresult UValue::Face::editValue(int32 value)
{
    // A plug-in's call counts as an edit: the learn observer and the controller hear it as they
    // would a user's.
    owner.editValue(value);
    return Veltraxon::kResultOk;
}

int32 UValue::Face::getIntMin()
{
    return owner.getIntMin();
}

int32 UValue::Face::getIntMax()
{
    return owner.getIntMax();
}

tresult UValue::Face::setPlugController(Veltraxon::IPlugController* controller, int32 tag)
{
    // Null is accepted and unbinds the controller.
    owner.setPlugController(controller, tag);
    return Veltraxon::kResultOk;
}

int32 UValue::Face::getValueType()
{
    return owner.getValueType();
}

int32 UValue::Face::getTag()
{
    return owner.getTag();
}

tresult UValue::Face::setNotifyEnabled(bool state)
{
    owner.setNotifyEnabled(state);
    return Veltraxon::kResultOk;
}

tresult UValue::Face::setEnabled(bool state)
{
    owner.setEnabled(state);
    return Veltraxon::kResultOk;
}

bool UValue::Face::isEnabled()
{
    return owner.isEnabled();
}

tresult UValue::Face::setEditing(bool state)
{
    owner.setEditing(state);
    return Veltraxon::kResultOk;
}

bool UValue::Face::getEditing()
{
    return owner.getEditing();
}

tresult UValue::Face::getTextBuffer(char16* buffer, int32* size)
{
    // A null buffer is let through, since that is how the needed size is asked for.
    if (!size) return Veltraxon::kInvalidArgument;
    owner.getTextBuffer(buffer, size);
    return Veltraxon::kResultOk;
}

tresult UValue::Face::setText(const char16* text, bool notifyController)
{
    if (!text) return Veltraxon::kInvalidArgument;
    owner.setText(text, notifyController);
    return Veltraxon::kResultOk;
}

tresult UValue::Face::setIntValue(int32 value, bool signal)
{
    owner.setIntValue(value, signal);
    return Veltraxon::kResultOk;
}

tresult UValue::Face::setIntMin(int32 value)
{
    owner.setIntMin(value);
    return Veltraxon::kResultOk;
}

tresult UValue::Face::setIntMax(int32 value)
{
    owner.setIntMax(value);
    return Veltraxon::kResultOk;
}

float UValue::Face::getFloatValue()
{
    return owner.getFloatValue();
}

tresult UValue::Face::setFloatValue(float value, bool signal)
{
    owner.setFloatValue(value, signal);
    return Veltraxon::kResultOk;
}

float UValue::Face::getFloatMin()
{
    return owner.getFloatMin();
}

float UValue::Face::getFloatMax()
{
    return owner.getFloatMax();
}

tresult UValue::Face::setFloatMin(float value)
{
    owner.setFloatMin(value);
    return Veltraxon::kResultOk;
}

tresult UValue::Face::setFloatMax(float value)
{
    owner.setFloatMax(value);
    return Veltraxon::kResultOk;
}

float UValue::Face::getNormalized()
{
    return owner.getNormalized();
}

tresult UValue::Face::setNormalizedValue(float value, bool signal)
{
    owner.setNormalizedValue(value, signal);
    return Veltraxon::kResultOk;
}

Veltraxon::FUnknown* UValue::Face::getController()
{
    return owner.getController();
}

bool UValue::Face::resetToDefault()
{
    return owner.resetToDefault();
}

bool UValue::Face::setDefaultValue(float value)
{
    return owner.setDefaultValue(value);
}

bool UValue::Face::getDefaultValue(float& value)
{
    return owner.getDefaultValue(value);
}

bool UValue::Face::getState(int32 selector)
{
    return owner.getState(selector);
}

tresult UValue::Face::setState(int32 selector, bool state)
{
    owner.setState(selector, state);
    return Veltraxon::kResultOk;
}

// ---------------------------------------------------------------------------
// Integer values

UIntValue::UIntValue(int32 minimum, int32 maximum)
    : UValue(kNumeric | kEnabledBit), value(minimum), minimum(minimum), maximum(maximum)
{
}

void UIntValue::setValue(int32 number)
{
    // Bounded before the comparison, so setting 50 on a 0..10 value that stands at 10 sends no
    // notice.
    number = bound(number);
    if (number == value) return;
    value = number;
    changed(kChanged);
}

void UIntValue::setMin(int32 number)
{
    if (number == minimum) return;
    minimum = number;
    // Max moves first because `setValue` bounds by it: with 0..10 at 3, a min of 20 gives 20..20
    // at 20. Either `setValue` or the other branch sends the notice, so dependents hear once.
    if (number > maximum) maximum = number;
    if (number > value)
        setValue(number);
    else
        changed(kChanged);
}

// Min is not moved along, so max can end up below it and the value then follows max. This is how a
// list emptied by `removeAt` comes to stand at -1.
void UIntValue::setMax(int32 number)
{
    if (number == maximum) return;
    maximum = number;
    if (number < value)
        setValue(number);
    else
        changed(kChanged);
}

void UIntValue::setRange(int32 newMinimum, int32 newMaximum)
{
    // Stored directly and without a notice, even if the value is moved. A max below min is raised
    // to it: 5 and 2 give 5..5.
    minimum = newMinimum;
    maximum = newMaximum < newMinimum ? newMinimum : newMaximum;
    value = bound(value);
}

void UIntValue::setNormalized(float normalized)
{
    const double low = minimum;
    int32 number = 0;
    // Rounds to the nearest step where the base truncates: in 0..10 the position 0.59 gives 5.9,
    // then 6.4, then 6.
    if (!toInt32(low + std::trunc((maximum - low) * static_cast<double>(normalized) + 0.5), number)) return;
    setValue(number);
}

void UIntValue::toString(String& out) const
{
    out.assign("");
    out.printInt64(getValue());
}

void UIntValue::fromString(const char16* text)
{
    int32 next = 0;
    if (readEntry(text, getValue(), next)) editValue(next);
}

// Reads a typed number whose last character may be an operator on the current value. With 10
// current, "5+" gives 15, "5-" gives 5, "3*" gives 30 and "4/" gives 2 (2.5 truncated). A sign in
// front belongs to the number, so "-5" is minus five. Empty text gives 0, and so does text with
// neither number nor operator. False is answered for null alone.
bool UIntValue::readEntry(const char16* text, int32 currentValue, int32& out)
{
    if (!text) return false;
    // 8-bit copy for the scan; what is not ASCII is no part of a number.
    std::string copy;
    for (const char16* c = text; *c; ++c)
        copy.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    if (copy.empty())
    {
        out = 0;
        return true;
    }
    const char last = copy.back();
    if (const size_t comma = copy.rfind(','); comma != std::string::npos) copy[comma] = '.';

    double number = 0.0;
    // Trying each position in turn skips words in front of the number: "about 12" reads 12.
    for (size_t start = 0; start < copy.size(); ++start)
        if (std::sscanf(copy.c_str() + start, "%lf", &number) == 1) break;

    // In double precision, so no text can overflow the arithmetic; the
    // result is clamped to 32 bits, then bounded by setValue.
    const double current = currentValue;
    double result = std::trunc(number);
    switch (last)
    {
    case '+':
        result = current + std::trunc(number);
        break;
    case '-':
        result = current - std::trunc(number);
        break;
    case '*':
        result = std::trunc(current * number);
        break;
    case '/':
        // Dividing by zero keeps the current value.
        result = number == 0.0 ? current : std::trunc(current / number);
        break;
    default:
        break;
    }
    // Set beforehand, because `toInt32` writes nothing when the result is not a number, as with
    // the text "nan".
    out = currentValue;
    toInt32(result, out);
    return true;
}

// ---------------------------------------------------------------------------
// Text values

void UStringValue::setString(const char16* newText)
{
    setString(Veltraxon::ConstString(newText ? newText : u""));
}

void UStringValue::setString(const Veltraxon::ConstString& newText)
{
    // Made wide first, so the comparison and the stored text use the same form. An equal text is
    // neither stored nor told.
    String wide(newText);
    wide.toWideString();
    if (text == wide.text16()) return;
    text = wide;
    changed(kChanged);
}

void UStringValue::setCString(const char8* newText)
{
    setString(Veltraxon::ConstString(newText ? newText : ""));
}

void UStringValue::fromString(const char16* newText)
{
    if (!newText) return;
    // As in `editValue`: the count tells whether the store sent a notice, and the edit is
    // signalled even for the same text.
    const uint32 before = noticesSent();
    setString(newText);
    signalEditSince(before);
}

void UStringValue::copyValueFrom(const UValue& other)
{
    // Values of other classes are ignored; their integer is not turned into text.
    if (!other.isA("UStringValue")) return;
    const char16* copied = static_cast<const UStringValue&>(other).text.text16();
    fromString(copied ? copied : u"");
}

bool UStringValue::save(Veltraxon::FStreamer& stream) const
{
    return FString::writeString(stream, text);
}

bool UStringValue::load(Veltraxon::FStreamer& stream)
{
    String read;
    const bool complete = FString::readFromStreamer(read, stream, true);
    read.toWideString();
    // Whatever was read is stored and told, even when the read failed part way; the result reports
    // that. No comparison is made, so the same text is told too.
    text = read;
    signalEdit();
    changed(kChanged);
    return complete;
}

bool UStringValue::storeAttributes(FAttributes& attributes)
{
    return attributes.setWideString("String", text.text16() ? text.text16() : u"");
}

bool UStringValue::restoreAttributes(FAttributes& attributes)
{
    String read;
    const bool found = attributes.getString("String", read);
    if (found)
    {
        read.toWideString();
        text = read;
    }
    // Sent even when no text was found and the old one stays. Unlike `load`, restoring signals no
    // edit.
    changed(kChanged);
    return found;
}
