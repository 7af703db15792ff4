// Sends, channel outputs and the listen taps of a channel unit: where the
// splitters branch the signal off to other buses, and the list of output
// patchers the scheduler reads.
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "model/devices/channels/psolomanager.h"

#include <algorithm>

namespace
{

// The old section operator of `patcher` stops; `op` takes its place and runs.
void crouteSwapSection(QebOpOutputPatcher* patcher, QebOperator* op)
{
    if (QebOperator* old = patcher->getSectionOperator()) old->setEnabled(false);
    patcher->setSectionOperator(op, false, true);
    if (op) op->setEnabled(true);
}

bool crouteLinksSolo(const QebOpBus* bus)
{
    if (!bus) return false;
    const int32 kind = bus->getBusKind();
    return kind == QebOpBus::kGroup || kind == QebOpBus::kEffectReturn || kind == QebOpBus::kOutputChannel;
}

int32 crouteLastSend(const QebOpChannelSplitter* splitter)
{
    return splitter->getSendCount() - 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Slot messages

bool QebProcessChannel::routingMessage(ASlot* slot, int32 message)
{
    if (!slot || !slot->isA("ASendSlot")) return false;
    auto* send = static_cast<ASendSlot*>(slot);
    const bool output = outputs && send->getFolder() == outputs;
    switch (message)
    {
    case ASlot::kRoutingRebuilt:
        output ? assignOutput(send) : assignSend(send);
        return true;
    case ASlot::kOperatorChanged:
        output ? outputDestinationChanged(send) : sendDestinationChanged(send);
        return true;
    case ASlot::kPrePostSwitched:
        moveSendPrePost(send);
        return true;
    case ASlot::kSwitchedOn:
    case ASlot::kSwitchedOff:
        output ? enableOutput(send, message == ASlot::kSwitchedOn)
               : enableSend(send, message == ASlot::kSwitchedOn);
        return true;
    case ASlot::kLevelChanged:
        updateSendGain(send);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Sends

int32 QebProcessChannel::sendIndex(const ASlot* slot) const
{
    if (!slot) return -1;
    if (sends && slot->getFolder() == sends) return sends->indexOf(slot);
    if (foldbacks && slot->getFolder() == foldbacks)
    {
        const int32 index = foldbacks->indexOf(slot);
        return index < 0 ? -1 : (sends ? sends->countSlots() : 0) + index;
    }
    return -1;
}

ASendSlot* QebProcessChannel::sendSlotAt(int32 index) const
{
    if (index < 0) return nullptr;
    const int32 sendCount = sends ? sends->countSlots() : 0;
    ASlot* slot = index < sendCount ? sends->slotAt(index)
                                    : (foldbacks ? foldbacks->slotAt(index - sendCount) : nullptr);
    return slot && slot->isA("ASendSlot") ? static_cast<ASendSlot*>(slot) : nullptr;
}

QebOpChannelSplitter* QebProcessChannel::selectedSplitter(const ASendSlot* slot) const
{
    if (slot->isPreFader()) return preSplitter;
    return postSplitter;
}

void QebProcessChannel::moveSendToSelectedSplitter(ASendSlot* slot, int32 index)
{
    QebOpChannelSplitter* selected = selectedSplitter(slot);
    QebOpChannelSplitter* other =
        selected == preSplitter ? static_cast<QebOpChannelSplitter*>(postSplitter) : preSplitter;
    if (!selected->sendOutputPatcher(index) && other->sendOutputPatcher(index))
        other->moveSend(index, selected);
}

void QebProcessChannel::assignSend(ASendSlot* slot)
{
    const int32 index = sendIndex(slot);
    if (index < 0) return;
    // Routing edits stop the whole root, not only this unit: splitter outputs
    // are read by other units through their buses.
    QebRootSuspension suspension(getRoot());
    const bool active = slot->isActive();
    // The partners of the bus the send fed until now, also when the send is
    // off: a link left behind would keep this channel audible beside a bus
    // it no longer feeds.
    linkSendTargetChannels(slot, false);

    QebOpOutputPatcher* patcher = slot->getOutputPatcher();
    QebOpBus* bus = slot->getTargetBus();
    if (patcher)
    {
        if (QebOperator* old = patcher->getSectionOperator()) old->setEnabled(false);
        QebOpChannelSplitter* selected = selectedSplitter(slot);
        moveSendToSelectedSplitter(slot, index);
        selected->setSend(index, patcher, bus);
        selected->setSendGain(index, slot->getLevel());
        selected->setSendOn(index, active);
    }

    collectDestinations();
    if (patcher && bus)
    {
        crouteSwapSection(patcher, slot->getOperator());
        patcher->setLevelAutomation(slot);
        slot->setUnit(this);
    }
    else
    {
        if (patcher) patcher->setLevelAutomation(nullptr);
        if (slot->getUnit() == this) slot->setUnit(nullptr);
    }
    collectEffectDestinations();
    updateBuffers();
    requestReorder();
    if (active) linkSendTargetChannels(slot, true);
    // Another send of this channel into the old bus still makes its readers partners.
    for (int32 i = 0; i < preSplitter->getSendCount(); ++i)
        if (ASendSlot* other = sendSlotAt(i); other && other != slot && other->isActive())
            linkSendTargetChannels(other, true);
}

void QebProcessChannel::linkSendTargetChannels(ASendSlot* slot, bool link)
{
    // A foldback goes to the performers, not into the mix: no partners.
    if (!slot || !channel || (foldbacks && slot->getFolder() == foldbacks)) return;
    QebOpOutputPatcher* patcher = slot->getOutputPatcher();
    QebOpBus* bus = patcher ? patcher->getOutputBus() : nullptr;
    QebProcessRoot* root = getRoot();
    if (!crouteLinksSolo(bus) || !root) return;
    for (int32 i = 0; i < root->getChildCount(); ++i)
    {
        auto* other = dynamic_cast<QebProcessChannel*>(root->getChild(i));
        if (!other || other == this || !other->getChannel()) continue;
        QebOpBus* input = other->getSourceBus();
        if (!input || !input->containsBus(bus)) continue;
        // The send feeds the other channel.
        if (link)
            other->getChannel()->addInput(channel);
        else
            other->getChannel()->removeInput(channel);
    }
}

void QebProcessChannel::sendDestinationChanged(ASendSlot* slot)
{
    QebOpOutputPatcher* patcher = slot ? slot->getOutputPatcher() : nullptr;
    if (patcher && sendIndex(slot) >= 0) swapDestinationOperator(patcher, slot->getOperator());
}

void QebProcessChannel::swapDestinationOperator(QebOpOutputPatcher* patcher, QebOperator* op)
{
    const int64 before = getLatencyTo(patcher);
    runChange(
        [&]
        {
            crouteSwapSection(patcher, op);
            collectEffectDestinations();
        });
    if (getLatencyTo(patcher) != before) requestReorder();
}

void QebProcessChannel::moveSendPrePost(ASendSlot* slot)
{
    const int32 index = sendIndex(slot);
    if (index < 0) return;
    QebOpOutputPatcher* patcher = slot->getOutputPatcher();
    const int64 before = patcher ? getLatencyTo(patcher) : 0;
    // The send leaves one splitter's outputs for the other's, and the
    // destinations change: a block of this unit that is only waiting still
    // reads them, and the bus reads the splitters. Only a root suspension
    // keeps every thread out.
    QebRootSuspension suspension(getRoot());
    if (!isStopped()) stop();
    moveSendToSelectedSplitter(slot, index);
    collectDestinations();
    collectEffectDestinations();
    updateBuffers();
    if (patcher && getLatencyTo(patcher) != before) requestReorder();
}

void QebProcessChannel::setSendGain(int32 index, float gain)
{
    if (ASendSlot* slot = sendSlotAt(index)) selectedSplitter(slot)->setSendGain(index, gain);
}

void QebProcessChannel::updateSendGain(ASendSlot* slot)
{
    const int32 index = sendIndex(slot);
    if (index >= 0) setSendGain(index, slot->getLevel());
}

void QebProcessChannel::enableSend(int32 index, bool on)
{
    if (ASendSlot* slot = sendSlotAt(index)) selectedSplitter(slot)->setSendOn(index, on);
}

void QebProcessChannel::enableSend(ASendSlot* slot, bool on)
{
    const int32 index = sendIndex(slot);
    if (index >= 0) selectedSplitter(slot)->setSendOn(index, on);
}

QebOpBus* QebProcessChannel::sendTargetBus(int32 index) const
{
    if (QebOpBus* bus = preSplitter->sendTargetBus(index)) return bus;
    return postSplitter->sendTargetBus(index);
}

QebOpBus* QebProcessChannel::foldbackTargetBus(int32 index) const
{
    if (index < 0) return nullptr;
    return sendTargetBus((sends ? sends->countSlots() : 0) + index);
}

// ---------------------------------------------------------------------------
// Channel outputs

void QebProcessChannel::assignOutput(ASendSlot* slot)
{
    const int32 index = slot && outputs && slot->getFolder() == outputs ? outputs->indexOf(slot) : -1;
    QebOpOutputPatcher* patcher = index >= 0 ? slot->getOutputPatcher() : nullptr;
    if (!patcher) return;
    QebRootSuspension suspension(getRoot());
    if (QebOperator* old = patcher->getSectionOperator()) old->setEnabled(false);
    QebOpBus* bus = slot->getTargetBus();
    outputSplitter->setSend(index, patcher, bus);
    outputSplitter->setSendOn(index, slot->isActive());
    collectDestinations();
    if (bus)
    {
        crouteSwapSection(patcher, slot->getOperator());
        slot->setUnit(this);
    }
    else if (slot->getUnit() == this)
    {
        slot->setUnit(nullptr);
    }
    collectEffectDestinations();
    updateBuffers();
    requestReorder();
}

void QebProcessChannel::outputDestinationChanged(ASendSlot* slot)
{
    QebOpOutputPatcher* patcher =
        slot && outputs && slot->getFolder() == outputs ? slot->getOutputPatcher() : nullptr;
    if (patcher) swapDestinationOperator(patcher, slot->getOperator());
}

void QebProcessChannel::enableOutput(int32 index, bool on)
{
    ASlot* slot = outputs ? outputs->slotAt(index) : nullptr;
    // The output splitter's last send is the post listen tap, never an output.
    if (slot && slot->isA("ASendSlot")) outputSplitter->setSendOn(index, on);
}

void QebProcessChannel::enableOutput(ASendSlot* slot, bool on)
{
    if (slot && outputs && slot->getFolder() == outputs) enableOutput(outputs->indexOf(slot), on);
}

// ---------------------------------------------------------------------------
// Listen

void QebProcessChannel::connectListenBus(QebOpBus* bus)
{
    if (!hasListen) return;
    QebRootSuspension suspension(getRoot());
    for (QebOpOutputPatcher* patcher : {preListenPatcher, postListenPatcher})
        if (QebOperator* old = patcher->getSectionOperator()) old->setEnabled(false);
    inputSplitter->setSend(crouteLastSend(inputSplitter), preListenPatcher, bus);
    outputSplitter->setSend(crouteLastSend(outputSplitter), postListenPatcher, bus);
    if (bus)
    {
        crouteSwapSection(preListenPatcher, preListenOperator);
        crouteSwapSection(postListenPatcher, postListenOperator);
    }
    collectDestinations();
    collectEffectDestinations();
    updateBuffers();
    requestReorder();
}

void QebProcessChannel::setListenBus(QebOpBus* bus)
{
    connectListenBus(bus);
}

void QebProcessChannel::setListenOperators(QebOperator* pre, QebOperator* post)
{
    if (!hasListen) return;
    preListenOperator = pre;
    postListenOperator = post;
    const int64 preBefore = getLatencyTo(preListenPatcher);
    const int64 postBefore = getLatencyTo(postListenPatcher);
    runChange(
        [&]
        {
            crouteSwapSection(preListenPatcher, pre);
            crouteSwapSection(postListenPatcher, post);
            collectEffectDestinations();
        });
    if (getLatencyTo(preListenPatcher) != preBefore || getLatencyTo(postListenPatcher) != postBefore)
        requestReorder();
}

void QebProcessChannel::setListenPreFader(bool on)
{
    // A frozen channel has no live input to listen to.
    const bool wanted = on && !frozen;
    if (wanted == listenPreFader) return;
    listenPreFader = wanted;
    if (!hasListen) return;
    const int32 pre = crouteLastSend(inputSplitter);
    const int32 post = crouteLastSend(outputSplitter);
    if (wanted)
    {
        inputSplitter->setSendOn(pre, outputSplitter->isSendOn(post));
        outputSplitter->setSendOn(post, false);
    }
    else
    {
        outputSplitter->setSendOn(post, inputSplitter->isSendOn(pre));
        inputSplitter->setSendOn(pre, false);
    }
}

void QebProcessChannel::enableListen(bool on)
{
    if (!hasListen) return;
    inputSplitter->setSendOn(crouteLastSend(inputSplitter), on && listenPreFader);
    outputSplitter->setSendOn(crouteLastSend(outputSplitter), on && !listenPreFader);
}

QebOpBus* QebProcessChannel::listenTargetBus() const
{
    return postListenPatcher ? postListenPatcher->getOutputBus() : nullptr;
}

// ---------------------------------------------------------------------------
// Destinations

void QebProcessChannel::collectDestinations()
{
    destinations.clear();
    auto add = [this](QebOpOutputPatcher* patcher)
    {
        if (patcher && patcher->getOutputBus() &&
            std::find(destinations.begin(), destinations.end(), patcher) == destinations.end())
            destinations.push_back(patcher);
    };
    add(mainOutputPatcher);
    for (int32 i = 0; i < preSplitter->getSendCount(); ++i)
    {
        add(preSplitter->sendOutputPatcher(i));
        add(postSplitter->sendOutputPatcher(i));
    }
    for (int32 i = 0; i < outputSplitter->getSendCount(); ++i)
        add(outputSplitter->sendOutputPatcher(i));
    if (hasListen)
    {
        add(preListenPatcher);
        add(postListenPatcher);
    }
    // Borrowed buffers serve the main output's bus alone, which takes each
    // block at once; a further reader needs them to last until it comes.
    if (borrowsBuffers() && (destinations.size() != 1 || destinations[0] != mainOutputPatcher))
        lendBuffersFrom(nullptr);
}

void QebProcessChannel::collectEffectDestinations()
{
    effectDestinations.clear();
    for (QebOpOutputPatcher* destination : destinations)
        if (QebOperator* op = destination->getSectionOperator(); op && op->isA("QebOpEffect"))
            effectDestinations.push_back(op);
}
