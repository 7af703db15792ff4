/*
 * Numbers travel both ways here between one surface control and the value bound to it. Outbound,
 * update() hears a change and transmit() converts the value's position into the range of the
 * control map entry, with lastSent filtering repeats. Inbound, receive() reads the active bank's
 * entry, lets a mapping turn the number into a value, opens an edit and queues the object;
 * notify() then does the notifying set and later closes the edit once releaseTime has passed. Map
 * and bank entries are looked up by index at each use, so a table or bank switch takes effect
 * without rebinding.
 */
#include "remote/puniremotecontrol.h"

#include "audio/channels/qebchannelvalues.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "base/messages/fmessage.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/channels/pmixerchannel.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/ualphavalue.h"

#include <cmath>
#include <cstdlib>

CM_IMPLEMENT_CLASS(PUniRemoteControl, PRemoteControl, 1);

namespace
{

uint32 now32()
{
    return UController::getSystemTime32();
}

// (v - minimum) x maxValue / (maximum - minimum) in 64 bits, so that wide
// ranges and large maxima cannot overflow.
int32 scaledNumber(int64 v, int64 minimum, int64 maximum, uint32 maxValue)
{
    // A value with a single position has no span to divide by.
    if (maximum == minimum) return 0;
    // The division truncates: 500 in 0..1000 with a maxValue of 127 gives 63500 / 1000 = 63.
    const int64 result = (v - minimum) * int64(maxValue) / (maximum - minimum);
    return static_cast<int32>(std::clamp<int64>(result, INT32_MIN, INT32_MAX));
}

} // namespace

PUniRemoteControl::PUniRemoteControl(PUniRemote* owner, int32 controlIndex, const char8* text, UValue* newValue)
    : PRemoteControl(text), remote(owner), index(controlIndex)
{
    // Binding can already transmit through remote and index, so both have to be set in the
    // initialiser list.
    if (newValue) setValue(newValue);
    switchState = 0;
    pressTime = 0.0;
    lastReceived = -1;
}

PUniRemoteControl::~PUniRemoteControl()
{
    // The idle registration goes first, since the controller would otherwise keep calling a
    // destroyed object. The value is then released by hand, because setValue(nullptr) would also
    // call noteUnbound() and transmit().
    unregisterIdle();
    if (value)
    {
        value->removeDependent(this);
        value = nullptr;
    }
}

// Null without a remote, without a map, or when the index lies outside the table; callers test for
// it before reading the data.
PUniRemoteControlEntry* PUniRemoteControl::controlEntry() const
{
    PUniRemoteControlMap* map = remote ? remote->getControlMap() : nullptr;
    return map ? map->getEntry(index) : nullptr;
}

PUniDescription* PUniRemoteControl::bankEntry() const
{
    PUniRemoteBank* bank = remote ? remote->getActiveBank() : nullptr;
    return bank ? bank->getEntry(index, -1) : nullptr;
}

// With 0 each flag test fails, so a command entry or an empty slot reads as a plain control:
// scaled, not inverted, neither button nor toggle.
uint32 PUniRemoteControl::entryFlags() const
{
    PUniDescription* entry = bankEntry();
    if (!entry || entry->getKind() != PUniRemoteBankValueEntry::kKind) return 0;
    return static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress().flags;
}

void PUniRemoteControl::registerIdle()
{
    // The flag mirrors the registration, so repeated calls during a gesture add the client once
    // and unregisterIdle() removes it once.
    if (flags & kIdleRegistered) return;
    setFlag(kIdleRegistered, true);
    UController::instance().addIdleClient(this);
}

void PUniRemoteControl::unregisterIdle()
{
    if (!(flags & kIdleRegistered)) return;
    setFlag(kIdleRegistered, false);
    UController::instance().removeIdleClient(this);
}

void PUniRemoteControl::holdFor(uint32 milliseconds)
{
    // Each call replaces the deadline instead of adding to it: steps at 0 and 100 ms with a hold
    // of 150 ms leave the deadline at 250 ms.
    releaseTime = now32() + milliseconds;
    registerIdle();
}

void PUniRemoteControl::setValue(UValue* newValue)
{
    setFlag(kTimeValue, false);
    // A release still pending for the old value must not fire on the new one.
    unregisterIdle();
    // Forgetting the last number lets the new value's first one through even if it equals the old
    // value's.
    lastSent = -1;
    if (value)
    {
        value->removeDependent(this);
        // Reported only when a bound value is taken away with no successor, not when one value
        // replaces another.
        if (!newValue && remote) remote->noteUnbound();
    }
    value = newValue;
    if (value)
    {
        value->addDependent(this);
        // These two flags must be set before the update() call below, because transmit() chooses
        // between text and number by kTextValue.
        setFlag(kTextValue, value->isA("QebParamValue") || value->isA("UStringValue"));
        setFlag(kBooleanValue, value->getValueType() == 0);
        update(value, UValue::kChanged);
        position = positionOf(*value, range);
    }
    setFlag(kTouched, false);
    if (value && value->isA("TTimeValue")) setFlag(kTimeValue, true);
    // With nothing bound, transmit() only tells a text control to show no value; numeric controls
    // are set back by clearSurface().
    if (!value) transmit();
}

void PUniRemoteControl::update(CmObject* sender, int32 code)
{
    if (!value || sender != value) return;
    if (code == UValue::kChanged)
    {
        // The value's type is read again at each change, since mapAbsolute() and mapRelative()
        // rely on this flag to treat the value as a switch.
        setFlag(kBooleanValue, value->getValueType() == 0);
        transmit();
    }
    else if (code == UValue::kDestroyed)
    {
        // Clearing the pointer here is what makes the repeated null tests in receive() and
        // notify() meaningful: any call that reaches the value may end in this branch.
        value->removeDependent(this);
        value = nullptr;
    }
}

void PUniRemoteControl::transmit()
{
    PUniRemoteControlEntry* entry = controlEntry();
    if (!entry || !remote || !(entry->getData().flags & PUniRemoteControlEntry::kTransmit)) return;
    const UniControlData& data = entry->getData();
    if (!value)
    {
        if (data.status == PUniRemoteControlEntry::kText) remote->showValueText(entry, index, nullptr);
        return;
    }
    // Text goes out at every change, because lastSent holds a number and cannot tell two texts
    // apart.
    if (data.status == PUniRemoteControlEntry::kText && (flags & kTextValue))
    {
        remote->showValueText(entry, index, value);
        return;
    }
    // Stays 0 for a value without a span, and inversion is skipped for it as well.
    int32 n = 0;
    const int32 minimum = value->getIntMin();
    const int32 maximum = value->getIntMax();
    if (maximum != minimum)
    {
        // A proxy is looked through so that the type tests see the value behind it; the range
        // above still comes from the bound value.
        UValue* target = value;
        if (target->isA("UValueProxy"))
            if (UValue* forwarded = static_cast<UValueProxy*>(target)->getTarget()) target = forwarded;
        if (target->isA("QebMeterFloatValue"))
        {
            const double level = target->getFloatValue();
            // -100..100 dB is spread over the control's range. With a maxValue of 127, level 1.0
            // is 0 dB, shifted 100, sent as 63; level 0.1 is -20 dB, shifted 80, sent as 50. Level
            // 0 takes -1000 to avoid the logarithm of zero and ends at 0.
            const double decibels = level > 0.0 ? 20.0 * std::log10(level) : -1000.0;
            const double shifted = decibels < -100.0 ? 0.0 : decibels > 100.0 ? 200.0 : decibels + 100.0;
            n = static_cast<int32>(double(data.maxValue) * shifted / 200.0);
        }
        else if (target->isA("UFloatValue"))
            n = static_cast<int32>(double(data.maxValue) * double(target->getNormalized()));
        else
            n = scaledNumber(value->getIntValue(), minimum, maximum, data.maxValue);
        // With a maxValue of 127, 100 becomes 27.
        if (entryFlags() & PUniRemoteBankValueEntry::kInvert) n = int32(data.maxValue) - n;
    }
    if (n == lastSent)
    {
        // A control at its centre (a pan) is sent every time.
        const float normalized = value->getNormalized();
        if (!(normalized > 0.4999f && normalized < 0.5001f)) return;
    }
    // For a text control n serves only to detect a repeat; the shown text comes from the value.
    lastSent = n;
    if (data.status != PUniRemoteControlEntry::kText)
        remote->transmitControl(entry, index, n);
    else
        remote->showValueText(entry, index, value);
}

// Takes one number from the surface through filters, one mapping and the plain setter. A mapping
// that answers false has either rejected the number or already changed the value itself, so
// nothing more is done here.
void PUniRemoteControl::receive(int32 number)
{
    PUniRemoteControlEntry* entry = controlEntry();
    if (!entry || !remote || !(entry->getData().flags & PUniRemoteControlEntry::kReceive)) return;
    PUniDescription* bank = bankEntry();
    if (!bank) return;
    if (bank->getKind() == PUniRemoteBankCommandEntry::kKind)
    {
        auto* command = static_cast<PUniRemoteBankCommandEntry*>(bank);
        // A push button sends 0 on release; dropping it makes the command run once per press.
        if (number == 0 && (command->flags & PUniRemoteBankCommandEntry::kPushButton)) return;
        remote->performCommand(index, command);
        return;
    }
    if (bank->getKind() != PUniRemoteBankValueEntry::kKind || !value || !value->isEnabled()) return;
    const UniControlData& data = entry->getData();
    const uint32 f = static_cast<PUniRemoteBankValueEntry*>(bank)->getAddress().flags;
    // The remote may deal with the number itself, in which case no mapping runs and no edit is
    // opened.
    if ((f & PUniRemoteBankValueEntry::kIntercept) && remote->interceptValue(index, entry, bank, value)) return;

    int32 v = number;
    if (data.flags & PUniRemoteControlEntry::kRelative)
    {
        if (!mapRelative(v)) return;
    }
    else if (!(f & (PUniRemoteBankValueEntry::kPushButton | PUniRemoteBankValueEntry::kToggle)))
    {
        if (!mapAbsolute(v)) return;
        // Tested after mapAbsolute(), so catchValue() compares numbers in the value's own units.
        if ((data.flags & PUniRemoteControlEntry::kCatch) && remote->isCatchModeOn() && !catchValue(v)) return;
    }
    else if (!mapButton(v))
        return;
    if (!value) return;

    // Selection happens only on the first message of a gesture, before the edit opens, and only
    // for numbers above 0. A channel already selected is left alone.
    if ((f & PUniRemoteBankValueEntry::kAutoSelect) && v > 0 && !isEditing() && remote->isAutoSelectOn())
    {
        CmObject* owner = value->getOwner();
        if (owner && owner->isA("PMixerChannel"))
        {
            UValue* selected = static_cast<PDeviceNode*>(owner)->getParameterByTag(PDevice::kSelectionTag);
            if (selected && selected->getIntValue() == 0) selected->setValueAndUpdate(1);
        }
    }
    // Such an entry reports only touching: from 1 upwards the value counts as touched, below that
    // a release is queued, and its number is never set here.
    if (f & PUniRemoteBankValueEntry::kTouchOnly)
    {
        if (v < 1)
            remote->queueRelease(this);
        else
            setTouched(true);
        return;
    }
    // lastSent is preset to the number transmit() would work out. For an uninverted integer value
    // in 0..1000, an incoming 64 of 127 maps to 503, and 503 scales back to 63 in both places, so
    // the echo is dropped as a repeat.
    const int32 minimum = value->getIntMin();
    const int32 maximum = value->getIntMax();
    // What the change sends back is suppressed unless the control echoes.
    if (!(data.flags & PUniRemoteControlEntry::kEcho)) lastSent = scaledNumber(v, minimum, maximum, data.maxValue);
    if (!isEditing() && !(f & PUniRemoteBankValueEntry::kNotAutomated))
    {
        setTouched(true);
        registerIdle();
    }
    // Renewed by each message, also inside a running edit, so the hold counts from the last one.
    releaseTime = now32() + kReleaseMilliseconds;
    if (remote->acceptValue(value, index, v))
    {
        // After this call the pointer is tested again, as dependents may have unbound it. A
        // touched value without edit bracketing is not queued; the idle branch of notify() calls
        // its update() at release instead.
        value->setValue(v);
        if (value && (value->hasEditBracketing() || !(flags & kTouched))) remote->queueSend(this);
    }
}

bool PUniRemoteControl::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        // The signed difference survives the wrap of the 32-bit clock: with now at 0xFFFFFFF0 and
        // a deadline of 0x10 it is -32, so the release is not yet due.
        if ((flags & kIdleRegistered) && static_cast<int32>(now32() - releaseTime) > 0)
        {
            unregisterIdle();
            if (!value) return false;
            if (!(flags & kTimeValue))
            {
                // Makes up for the notification that receive() did not queue for a value of this
                // kind.
                if (!value->hasEditBracketing()) value->update();
                setTouched(false);
                if (remote && value) remote->valueReleased(value, index, value->getIntValue());
            }
            else
            {
                setFlag(kTouched, false);
                // mapRelative() opens a time value's edit with beginEdit() directly, so it is
                // closed the same way.
                if (value->isEditing()) value->endEdit();
            }
        }
        return false;
    }
    if (message.isMessage("setvalue"))
    {
        if (!value) return false;
        // Read before the modifiers are applied, so whatever a handler does to the value, the
        // number that was received is the one set and reported.
        const int32 v = value->getIntValue();
        notifyModifiers();
        value->setValueAndUpdate(v);
        if (remote && value) remote->valueSent(value, index, v);
        return false;
    }
    if (message.isMessage("untouch"))
    {
        if (!value) return false;
        setTouched(false);
        if (remote && value) remote->valueReleased(value, index, value->getIntValue());
        return false;
    }
    return false;
}

// Offers the pressed modifier keys to the value's owner, for buttons and toggles that are not
// relative. queryInterface() hands over a reference, which release() gives back.
void PUniRemoteControl::notifyModifiers()
{
    if (!value) return;
    const uint32 f = entryFlags();
    if (!(f & (PUniRemoteBankValueEntry::kPushButton | PUniRemoteBankValueEntry::kToggle))) return;
    PUniRemoteControlEntry* entry = controlEntry();
    if (!entry || (entry->getData().flags & PUniRemoteControlEntry::kRelative)) return;
    CmObject* owner = value->getOwner();
    if (!owner) return;
    void* handler = nullptr;
    if (owner->queryInterface(IModifierHandler::iid, &handler) != Veltraxon::kResultOk || !handler) return;
    auto* modifiers = static_cast<IModifierHandler*>(handler);
    modifiers->applyModifiers(value, UController::instance().getModifiers());
    modifiers->release();
}

void PUniRemoteControl::clearSurface()
{
    if (value || !remote) return;
    PUniRemoteControlEntry* entry = controlEntry();
    if (!entry || !(entry->getData().flags & PUniRemoteControlEntry::kTransmit)) return;
    if (entry->getData().status == PUniRemoteControlEntry::kText)
    {
        remote->showText(entry, index, u"");
        return;
    }
    // lastSent doubles as the mark that the control is already at 0. setValue() resets it to -1,
    // so a clear after unbinding goes out once.
    if (lastSent == 0) return;
    lastSent = 0;
    PUniDescription* bank = bankEntry();
    if (bank && bank->getKind() != PUniRemoteBankCommandEntry::kKind) remote->transmitControl(entry, index, 0);
}

// ---------------------------------------------------------------------------
// Incoming mappings

bool PUniRemoteControl::mapAbsolute(int32& v)
{
    // Time values take the incoming number unscaled.
    if (flags & kTimeValue) return true;
    PUniRemoteControlEntry* entry = controlEntry();
    if (!entry || !value) return true;
    const int64 maxValue = entry->getData().maxValue;
    const uint32 f = entryFlags();
    int64 n = v;
    if (n > maxValue) n = maxValue;
    if (f & PUniRemoteBankValueEntry::kInvert) n = maxValue - n;
    // The upper half counts as on: with a maxValue of 127, 64 becomes 127 and 63 becomes 0.
    // Inversion has already been applied, so an inverted switch is on in the lower half.
    if (flags & kBooleanValue) n = n > maxValue / 2 ? maxValue : 0;
    // A maximum of 0 (from a file) means no scaling, never a division by 0.
    if (!(f & PUniRemoteBankValueEntry::kNoScaling) && maxValue != 0)
    {
        // For a range of -100..100 and a maxValue of 127, 64 gives 64 * 200 / 127 - 100 = 0, while
        // 0 and 127 reach the two ends.
        const int64 minimum = value->getIntMin();
        const int64 maximum = value->getIntMax();
        n = n * (maximum - minimum) / maxValue + minimum;
    }
    v = static_cast<int32>(std::clamp<int64>(n, INT32_MIN, INT32_MAX));
    return true;
}

bool PUniRemoteControl::mapButton(int32& v)
{
    const uint32 f = entryFlags();
    const bool push = (f & PUniRemoteBankValueEntry::kPushButton) != 0;
    const bool toggle = (f & PUniRemoteBankValueEntry::kToggle) != 0;
    // The release of a plain push button is ignored; with the toggle flag as well, the smart
    // switch needs it to measure how long the button was held.
    if (v == 0 && push)
    {
        if (toggle) return smartSwitch(v);
        return false;
    }
    if (!toggle)
    {
        if (entryCode() == 7)
        {
            v = v == 0 ? value->getIntMin() : value->getIntMax();
            return true;
        }
        return mapAbsolute(v);
    }
    return smartSwitch(v);
}

void PUniRemoteControl::toggleTarget(int32& v)
{
    // Anything not at the minimum counts as on: in 0..127, 40 goes to 0 and 0 goes to 127.
    v = value->getIntValue() == value->getIntMin() ? value->getIntMax() : value->getIntMin();
}

// switchState is 0 at rest, 1 after a press that switched on, 2 once latched. With a delay of 250
// ms, a press at 10.0 s switches on; a release at 10.1 s latches, and the next press switches off.
// A release at 10.4 s instead switches off at once.
bool PUniRemoteControl::smartSwitch(int32& v)
{
    const double t = remote ? remote->getLastInputTime() : 0.0;
    const double delay = (remote ? remote->getSmartSwitchDelay() : 250) / 1000.0;
    if (v != 0)
    {
        if (switchState == 1)
        {
            toggleTarget(v);
            if (v == value->getIntMin()) switchState = 0;
            return true;
        }
        if (switchState == 0 || switchState == 2)
        {
            toggleTarget(v);
            if (v == value->getIntMax())
            {
                pressTime = t;
                switchState = 1;
            }
            else
                switchState = 0;
            return true;
        }
        return false;
    }
    if (switchState == 1 && t < pressTime + delay)
    {
        // A short press latches.
        switchState = 2;
        return false;
    }
    if (switchState == 1 || switchState == 2)
    {
        // If the value has left its maximum in the meantime there is nothing to switch off, and
        // false keeps it untouched.
        const bool wasOn = value->getIntValue() == value->getIntMax();
        if (wasOn) toggleTarget(v);
        switchState = 0;
        return wasOn;
    }
    return false;
}

// Answers true when the move from the previous number to this one passes or meets the value. With
// the value at 60, 40 and 50 are swallowed and 65 catches. The value is then 65, equal to the
// previous number, so following moves stay caught. A first or repeated number never catches.
bool PUniRemoteControl::catchValue(int32 v)
{
    const int32 c = value->getIntValue();
    const int32 p = lastReceived == -1 ? v : lastReceived;
    bool caught = false;
    if (v < p)
        caught = p >= c && c >= v;
    else if (v > p)
        caught = p <= c && c <= v;
    lastReceived = v;
    return caught;
}

bool PUniRemoteControl::mapRelative(int32& v)
{
    PUniRemoteControlEntry* entry = controlEntry();
    if (!entry || !value) return false;
    const uint32 f = entryFlags();
    const int64 maxValue = entry->getData().maxValue;
    // Seven-bit two's complement: 127 becomes -1 and 65 becomes -63, while 1..64 stay positive.
    if ((v & 0x7F) > 64) v = (v & 0x7F) - 128;
    if (f & PUniRemoteBankValueEntry::kInvert) v = -v;
    // Tested after inversion, so only steps in the entry's upward direction act as a press.
    if ((f & PUniRemoteBankValueEntry::kPushButton) && v < 1) return false;
    const int32 minimum = value->getIntMin();
    const int32 maximum = value->getIntMax();
    const int32 current = value->getIntValue();
    if ((flags & kBooleanValue) && (f & PUniRemoteBankValueEntry::kToggle))
    {
        // Any movement flips the switch, whatever its direction or size.
        v = current <= minimum ? maximum : minimum;
        return true;
    }
    if ((flags & kBooleanValue) && entryCode() == 7)
    {
        if (v == 0) return false;
        v = v < 0 ? minimum : maximum;
        return true;
    }
    const bool automated = !(f & PUniRemoteBankValueEntry::kNotAutomated);
    if ((flags & kTimeValue) && value->isA("TTimeValue"))
    {
        auto* timeValue = static_cast<TTimeValue*>(value);
        TTime time = timeValue->getTime();
        if (time.domain.isMusical())
        {
            int32 numerator = 4;
            int32 denominator = 4;
            TGTransport* transport = TGTransport::getGlobal();
            if (!transport || !transport->getSignatureAt(static_cast<int32>(time.value), numerator, denominator))
                denominator = 4;
            // One message moves by one beat of the signature at that position, however large v is:
            // 480 for a denominator of 4, 240 for 8. Without a signature 4 is assumed.
            const double beat = denominator != 0 ? 1920.0 / denominator : 480.0;
            if (v >= 1)
                time.value += beat;
            else if (v < 0)
                time.value -= beat;
        }
        else
            time.value += v;
        if (!value->isEditing() && automated) value->beginEdit();
        timeValue->setTime(time, true);
        if (automated) holdFor(kStepReleaseMilliseconds);
        return false;
    }
    if (value->isA("UAlphaValue"))
    {
        auto* wrapping = static_cast<UAlphaValue*>(value);
        // The step is scaled to the span: v = 2 over 0..1000 with a maxValue of 127 gives 15. When
        // that truncates to 0, as for v = 1 over 0..10, the raw step is used so that the control
        // still moves.
        int64 s = maxValue != 0 ? std::llabs(int64(v) * (int64(maximum) - minimum) / maxValue) : 0;
        if (s == 0) s = std::llabs(int64(v));
        const auto step = static_cast<int32>(std::min<int64>(s, INT32_MAX));
        // A single step goes round to the other end exactly.
        if (step == 1)
        {
            if (v >= 1)
                wrapping->increment();
            else
                wrapping->decrement();
        }
        else if (v >= 1)
            wrapping->incrementBy(step);
        else
            wrapping->decrementBy(step);
        if (automated) holdFor(kStepReleaseMilliseconds);
        return false;
    }
    if (f & PUniRemoteBankValueEntry::kNoScaling)
    {
        v = current + v;
        return true;
    }
    const int64 r = int64(maximum) - minimum + 1;
    const int64 n = maxValue + 1;
    // A range wider than the control's is crossed in larger steps: 1001 positions against 128 give
    // 7, so v = 3 moves by 21. Narrower ranges move one position per step.
    const int64 s = r < n ? 1 : static_cast<int64>(static_cast<float>(r) / static_cast<float>(n));
    int64 target = current + s * v;
    if (entryCode() == 4 && (r - s) / 2 <= target && target <= (r + s) / 2) target = r / 2 - 1;
    v = value->bound(static_cast<int32>(std::clamp<int64>(target, INT32_MIN, INT32_MAX)));
    return true;
}
