// A parameter's value as a MIDI message and back: building, recognising,
// applying, and the ways a value is sent (the change path, automation, an
// explicit re-transmission).
//
// The `sending` bit marks a change being handed on; it is set and cleared on
// its own, atomically, since the player thread sends automation while the GUI
// thread sends changes and applies echoes (which clear `transmit`).

#include "base/values/uvalue.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midideviceports.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/devices/pvariablearithmetic.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>

namespace Midi::Device
{

namespace
{

// The formula that is just the variable x marks the slot for the parameter's own value. One that
// merely contains it, such as x + 1, is not the mark and is evaluated like the others.
bool sendingIsX(const PVariableArithmetic* formula)
{
    if (!formula || !formula->isA("PVarVariable"))
        return false;
    const PVarVariable x{FString("x")};
    return formula->isEqual(&x);
}

} // namespace

// --- ParameterBase ---

void ParameterBase::refreshCachedValues()
{
    // Readers see no count while the cells change, then the new count.
    clearCachedValues();
    const std::vector<PVariableArithmetic*>& formulas = getFormulas();
    // With more formulas than cells the count stays cleared, and readers have to evaluate the
    // formulas themselves.
    if (formulas.size() > static_cast<size_t>(kCachedCells)) return;
    for (size_t i = 0; i < formulas.size(); ++i)
    {
        int32 number = -1;
        // Reset to -1 on failure, since evaluate may have written to the number before it gave up.
        if (!formulas[i] || !formulas[i]->evaluate(this, number)) number = -1;
        cachedValues[i].store(number, std::memory_order_relaxed);
    }
    // The release store comes after the relaxed writes to the cells, so a thread that loads the
    // new count with acquire also sees the numbers belonging to it.
    cachedCount.store(static_cast<int32>(formulas.size()), std::memory_order_release);
}

// Builds the message from the creator's template and fills its value slots from the formulas. The
// caller owns the result and must release it. A negative value stands for the current value of the
// bound object.
Midi::Message::IdentifiedInstance* ParameterBase::buildMessage(int32 value)
{
    Midi::Message::NamedCreator* creator = getCreator();
    if (!creator || !PArithmeticParser::instance())
        return nullptr;
    Midi::Message::IdentifiedInstance* message = creator->createInstance(true);
    if (!message)
        return nullptr;
    const std::vector<PVariableArithmetic*>& formulas = getFormulas();
    // Formulas and slots belong together by index. When their counts differ, nothing is filled in
    // and the message keeps the values it was created with.
    if (static_cast<int32>(formulas.size()) != creator->countValues())
        return message;
    bool failed = false;
    for (int32 i = 0; i < static_cast<int32>(formulas.size()) && !failed; ++i)
    {
        const PVariableArithmetic* formula = formulas[static_cast<size_t>(i)];
        if (!formula)
        {
            failed = true;
            break;
        }
        int32 number = 0;
        if (sendingIsX(formula))
        {
            number = value;
            if (number < 0)
            {
                UValue* bound = getValueObject();
                number = bound ? bound->getValue() : 0;
                // A switch has equal limits and is held as 0 or 1, while the message needs its
                // number: with both limits at 127, an on state of 1 becomes 127 and an off state
                // stays 0.
                if (number == 1 && getMin() == getMax())
                    number = getMax();
            }
        }
        else if (!getCachedValue(i, number) && !formula->evaluate(this, number))
            continue; // an unknown variable leaves the value as created
        const Midi::Message::Value* slot = creator->getValueAt(i);
        if (!slot)
            failed = true;
        else
            slot->setValue(*message, number);
    }
    // A half-filled message is not handed out; the reference taken at creation ends here.
    if (failed)
    {
        message->release();
        return nullptr;
    }
    return message;
}

bool ParameterBase::matchMessage(const Midi::Message::Instance& message, int32* valueOut)
{
    Midi::Message::NamedCreator* creator = getCreator();
    if (!creator || !PArithmeticParser::instance())
        return false;
    // A quick test of the first two bytes spares most foreign messages the search below. With mask
    // 0xF0 and value 0xB0, a status of 0xB3 passes, as 0xB3 & 0xF0 is 0xB0, while 0x93 gives 0x90
    // and is rejected.
    if (message.getSize() > 1 && creator->getTemplateSize() >= 2)
        for (uint32 i = 0; i < 2; ++i)
        {
            Midi::Message::TemplateByte pair;
            if (creator->getTemplateByte(i, pair) && (message.getByte(i) & pair.mask) != pair.value)
                return false;
        }
    Midi::Message::IdentifiedInstance* found = creator->findInstance(message, 0);
    if (!found)
        return false;
    const std::vector<PVariableArithmetic*>& formulas = getFormulas();
    // The reverse of buildMessage: every slot except the one for x must hold what its formula
    // gives, and the slot for x is read out. With formulas 2, 7 and x, a message holding 2, 7, 100
    // matches with value 100, and one holding 2, 8, 100 does not.
    bool matched = static_cast<int32>(formulas.size()) == creator->countValues();
    int32 marked = -1;
    for (int32 i = 0; matched && i < static_cast<int32>(formulas.size()); ++i)
    {
        const PVariableArithmetic* formula = formulas[static_cast<size_t>(i)];
        const Midi::Message::Value* slot = creator->getValueAt(i);
        if (!formula || !slot)
        {
            matched = false;
            break;
        }
        if (sendingIsX(formula))
        {
            marked = i;
            continue;
        }
        int32 expected = 0;
        int32 got = 0;
        if (!getCachedValue(i, expected) && !formula->evaluate(this, expected))
            matched = false;
        else if (!slot->getValue(*found, got) || got != expected)
            matched = false;
    }
    int32 value = 0;
    // Without an x among the formulas there is no value to read and so no match. The slot at
    // `marked` was found to exist in the loop.
    matched = matched && marked >= 0 && creator->getValueAt(marked)->getValue(*found, value);
    // The loop ends through the flag instead of returning, so that every path after findInstance
    // gets here and releases the instance.
    found->release();
    if (matched && valueOut)
        *valueOut = value;
    return matched;
}

void ParameterBase::applyMessage(const Midi::Message::Instance& message)
{
    int32 value = 0;
    if (!getNode() || !matchMessage(message, &value))
        return;
    // While this is clear, transmitCurrent sends nothing. Without it, a value taken from an echo
    // would be sent out again. Each way out below has to set it again.
    setFlag(kTransmit, false);
    const int32 minimum = getMin();
    const int32 maximum = getMax();
    // A value outside the range leaves the parameter alone: with limits 0 and 63, a received 100
    // is ignored.
    if (minimum != maximum && (value < minimum || value > maximum))
    {
        setFlag(kTransmit, true);
        return;
    }
    // Back from the message's number to the switch state: with both limits at 127, 127 turns it on
    // and any other number turns it off.
    if (minimum == maximum)
        value = value == minimum ? 1 : 0;
    UValue* bound = getValueObject();
    if (bound && bound->getValue() != value)
    {
        // The notice goes out now, while `transmit` is clear: a deferred one
        // would arrive after it is set again and send the value back out.
        const bool immediate = bound->isImmediateNotify();
        bound->setImmediateNotify(true);
        if (getNode()->isWriteEnabled())
            bound->setValueAndUpdate(value);
        else
            bound->setValue(value);
        bound->setImmediateNotify(immediate);
    }
    setFlag(kTransmit, true);
}

bool ParameterBase::transmitCurrent()
{
    UValue* bound = getValueObject();
    if (!bound)
        return false;
    if (getFlags() & kTransmit)
    {
        // A switch that is off is switched on; that change sends it.
        if (getMin() == getMax() && bound->getValue() == 0)
            bound->setValue(1);
        else
            sendValue(-1.0, -1);
    }
    // True says that the parameter has a value object, not that something was sent: with
    // `transmit` clear the call succeeds silently.
    return true;
}

void ParameterBase::sendNormalized(double time, float normalized)
{
    // A send or a value change is under way for this parameter. The value is put aside, replacing
    // one put aside earlier, and update sends it when its own change is done.
    if (getFlags() & kSending)
    {
        setDeferredValue(normalized);
        return;
    }
    const int32 minimum = getMin();
    const int32 maximum = getMax();
    int32 value = minimum;
    // The fraction is cut off: with limits 0 and 127, 0.5 gives 63.5 and sends 63, and 1.0 sends
    // 127. A switch sends its one number from 0.5 upwards and nothing below.
    if (minimum != maximum)
        value = minimum + static_cast<int32>(static_cast<float>(maximum - minimum) * normalized);
    else if (normalized < 0.5f)
        return;
    sendValue(time, value);
}

void ParameterBase::sendValue(double time, int32 value)
{
    NodeBase* holder = getNode();
    CmObject* target = holder ? holder->getOutput() : nullptr;
    if (!target || !target->isA("Midi::Device::Output"))
        return;
    Midi::Message::IdentifiedInstance* message = buildMessage(value);
    if (!message)
        return;
    auto* event = new Midi::Message::PIdentifiedStringEvent(message);
    // Without a transport the event gets no source, time or flags; Output::putEvent would not send
    // it then anyway.
    if (TGTransport::getGlobal())
    {
        event->setFlags(PEvent::kRunningTime);
        event->setSource(static_cast<FNode*>(holder));
        event->setTime(time);
        // A negative time means now. The flag makes the output send the event at once even while
        // it is queueing.
        if (time < 0.0)
            event->setFlags(PMidiEvent::kImmediate);
    }
    // Only the bit is set and, when it was clear, cleared again: the other
    // flags may change on another thread meanwhile.
    const bool wasSending = (getFlags() & kSending) != 0;
    setFlag(kSending, true);
    static_cast<Output*>(target)->putEvent(event);
    if (!wasSending)
        setFlag(kSending, false);
    // These are the references from creation. An event that waits in the queue lives on through
    // the one putEvent added.
    event->release();
    message->release();
}

void ParameterBase::update(CmObject* sender, int32 code)
{
    UValue* bound = getValueObject();
    TGTransport* transport = TGTransport::getGlobal();
    // Only a change of the bound value itself counts. The `sending` test stops notices that come
    // back while this parameter is sending.
    if (code != UValue::kChanged || !bound || sender != bound || !getNode() || !transport ||
        (getFlags() & kSending))
        return;
    // A negative number means that nothing was put aside, as normalized values start at 0.
    setDeferredValue(-1.0f);
    setFlag(kSending, true);
    getNode()->valueChanged(bound, transport->getCursorTime());
    setFlag(kSending, false);
    const float deferred = getDeferredValue();
    // Sent after the bit is cleared, since sendNormalized would otherwise put the value aside once
    // more. It goes out immediately, whatever time it came with.
    if (deferred >= 0.0f)
    {
        sendNormalized(-1.0, deferred);
        setDeferredValue(-1.0f);
    }
}

// --- NodeBase ---

bool NodeBase::acceptValueChange(UValue* value, double /*time*/)
{
    sendParameterValue(value);
    return true;
}

bool NodeBase::sendParameterValue(UValue* value)
{
    if (!value)
        return false;
    for (ParameterBase* parameter : parameters)
        if (parameter && parameter->getValueObject() == value)
            return parameter->transmitCurrent();
    return false;
}

void NodeBase::sendAutomationValue(double time, int32 tag, float normalized)
{
    if (ParameterBase* parameter = findParameterByTag(tag))
        parameter->sendNormalized(time, normalized);
}

void NodeBase::refreshParameters()
{
    for (ParameterBase* parameter : parameters)
        if (parameter)
            parameter->refreshCachedValues();
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->refreshParameters();
}

void NodeBase::collectMatchingParameters(const Midi::Message::Instance& message, std::vector<ParameterBase*>& out)
{
    const uint32 size = message.getSize();
    if (size == 0)
        return;
    const uint8 status = message.getByte(0);
    // A channel node takes channel messages of its own channel: 0xB3 suits a node on channel 3.
    // Other nodes take system messages, from 0xF0 upwards.
    bool taken = isChannelNode() ? status < 0xF0 && (status & 0x0F) == getChannel() : status >= 0xF0;
    const NodeFilter* filter = getFilter();
    if (!filter)
        taken = false;
    // Compares up to four bytes with the node's filter; a shorter message is judged by the bytes
    // it has.
    for (uint32 i = 0; taken && i < size && i < 4; ++i)
        taken = (message.getByte(i) & filter->mask[i]) == filter->value[i];
    if (taken)
        for (ParameterBase* parameter : parameters)
            if (parameter && std::find(out.begin(), out.end(), parameter) == out.end() &&
                parameter->matchMessage(message, nullptr))
                out.push_back(parameter);
    // A node that rejects the message closes its whole branch. The port root is the exception: a
    // channel message it does not take itself must still reach the channel nodes below it.
    if (!taken && !isPortRoot())
        return;
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->collectMatchingParameters(message, out);
}

// --- Presets ---

bool sendPresetMessages(NodeBase* target, const std::vector<Midi::Message::IdentifiedInstance*>& messages,
                        IMidiEventReceiver* receiver)
{
    if (!target || !Manager::getGlobal())
        return false;
    const int32 channel = target->getChannel();
    CmObject* output = target->getOutput();
    // The output is required even when a receiver is given and nothing will go through it.
    if (!output || !output->isA("Midi::Device::Output"))
        return false;
    for (Midi::Message::IdentifiedInstance* message : messages)
    {
        // The whole list is checked before anything is sent, so a missing message in the middle
        // does not leave half a preset at the device.
        if (!message)
            return false;
        if (channel >= 0)
            if (const Midi::Message::Value* slot = message->findValueByTag(Midi::Message::kChannelTag))
                slot->setValue(*message, channel);
    }
    for (Midi::Message::IdentifiedInstance* message : messages)
    {
        auto* event = new Midi::Message::PIdentifiedStringEvent(message);
        // Either the negative time or the flag takes the event past the output's queue, so a
        // preset is heard while the transport is stopped too.
        event->setTime(-1.0);
        event->setFlags(PMidiEvent::kImmediate);
        if (receiver)
        {
            // The receiver gets the single parts, with a context of 0. This way bypasses putEvent
            // and therefore leaves nothing for the echo.
            for (int32 i = 0; i < event->countEvents(); ++i)
                if (PEvent* part = event->getEventAt(i); part && part->isA("PMidiEvent"))
                    receiver->onMidiEvent(0, static_cast<PMidiEvent*>(part));
        }
        else
            static_cast<Output*>(output)->putEvent(event);
        event->release();
    }
    return true;
}

} // namespace Midi::Device
