/*
 * Runs one plug-in component as a node of the audio graph, or copies input to output while it
 * holds none. A new block size or sample rate only marks the setup as stale; prepare and
 * setEnabled pass it on before the component is switched on. Requested speaker arrangements are
 * negotiated with the component, and the outcome shapes the pins, the stored channel counts and
 * the side-chain connections. Each process call renders the side chain, collects parameter
 * changes, binds and guards the engine's buffers, runs the component and guards its output.
 * Silence flags and change counts cross between callers as relaxed atomics, which order no other
 * data.
 */
#include "audio/plugins/qebopeffect.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/plugins/host/qebpluginstreamprefetcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/containers/cmarray.h"
#include "base/object/cmref.h"
#include "base/strings/vstring.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

CM_IMPLEMENT_CLASS(QebOpEffect, QebOperator, 1);

namespace
{

// One bit per channel: 2 channels give 3, 6 give 63. From 64 on all bits are set, because shifting
// a 64-bit value by 64 is undefined.
uint64 effectChannelMask(int32 channels) QUIVRA_NONBLOCKING
{
    if (channels <= 0) return 0;
    return channels >= 64 ? ~uint64(0) : (uint64(1) << channels) - 1;
}

// Copying the bytes avoids reading a float through an integer pointer, which the aliasing rules
// forbid.
uint32 bitsOf(float value) QUIVRA_NONBLOCKING
{
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// An exponent of all ones means infinity or NaN; an exponent of zero with a mantissa other than
// zero means a denormal.
constexpr uint32 kExponentBits = 0x7F800000u;
constexpr uint32 kMantissaBits = 0x007FFFFFu;

} // namespace

QebOpEffect::QebOpEffect(const char16* name) : QebOperator(name) {}

QebOpEffect::~QebOpEffect()
{
    // The side chains go first, while the bus list can still be told. That list is only borrowed,
    // so it must be alive here or have been taken away with setBusList(nullptr).
    removeSideChains();
    setAuxBus(nullptr);
    cmHoldInstead(component, static_cast<QebAudioComponent*>(nullptr));
    cmHoldInstead(deviceController, static_cast<QebEffectController*>(nullptr));
}

// ----- The plug-in -----

void QebOpEffect::setComponent(QebAudioComponent* newComponent)
{
    cmHoldInstead(component, newComponent);
    // The bus records; each block hands them the current channel buffers.
    if (component) component->prepareBuffers(nullptr, nullptr, nullptr, nullptr);
    countChannels();
    // The new component has seen neither rate nor block size, so the next prepare or
    // setEnabled(true) must set it up.
    needsSetup = true;
}

// The channel counts are read again once the base has connected the pins, since bindChannels
// relies on them. Without a component the connection alone decides the answer.
bool QebOpEffect::connectBuffers(ABufferPool* pool)
{
    if (!QebOperator::connectBuffers(pool)) return false;
    countChannels();
    return !component || component->prepareBuffers(nullptr, nullptr, nullptr, nullptr);
}

void QebOpEffect::setDeviceController(QebEffectController* controller)
{
    cmHoldInstead(deviceController, controller);
    // This asks the component held at this moment, so set the component before its controller.
    suspendable = component && component->isSuspendable();
}

// Does nothing while the setup is current, unless forced. The mark is cleared before the attempt,
// so a refused setup is not repeated with every block; setComponent or a new size or rate sets it
// again.
bool QebOpEffect::setupProcessing(bool force)
{
    if (!needsSetup && !force) return true;
    needsSetup = false;
    if (!component) return false;
    TGTransport* transport = TGTransport::getGlobal();
    // Either source is enough to choose offline processing: the kind of the device controller or
    // the global transport.
    const bool offline =
        (deviceController && deviceController->getDeviceKind() == 4) || (transport && transport->isOffline());
    // Until the engine has given a size and a rate, the component is set up with 1024 samples and
    // 44100 Hz.
    ProcessSetup setup{offline ? kOffline : kRealtime, kSample32, blockSize > 0 ? blockSize : 1024,
                       sampleRate > 0.0 ? sampleRate : 44100.0};
    const bool wasEnabled = enabled;
    // The component changes its setup only while inactive. It is switched directly, leaving
    // `enabled` alone, and comes back on even if the setup was refused.
    if (wasEnabled) component->setActive(false);
    const bool result = component->setupProcessing(setup);
    if (wasEnabled) component->setActive(true);
    block.sampleCount = setup.maxSamplesPerBlock;
    return result;
}

// ----- Graph operations -----

void QebOpEffect::setName(const String& name)
{
    // The side-chain node carries the effect's name, with the arrangement added unless it has two
    // speakers. An effect "Comp" with a one-speaker side chain called "Mono" names the node "Comp
    // [Mono]"; with two speakers it stays "Comp".
    QebOperator::setName(name);
    if (!auxBus) return;
    String nodeName(name);
    const ASpeakerArrangement* arrangement = auxBus->getOutputArrangement(0);
    const int32 channels = arrangement ? arrangement->getSpeakerCount() : 0;
    if (channels >= 1 && channels != 2)
    {
        nodeName.append(u" [");
        nodeName.append(arrangement->getName());
        nodeName.append(u"]");
    }
    auxBus->setName(nodeName);
}

void QebOpEffect::setBlockSize(int32 size, int32 divisor)
{
    // The comparison must come before the base class takes the new size, or a change would never
    // be seen. The component itself hears of it at the next setup.
    if (size != blockSize) needsSetup = true;
    QebOperator::setBlockSize(size, divisor);
}

void QebOpEffect::setSampleRate(double rate)
{
    if (rate != sampleRate) needsSetup = true;
    QebOperator::setSampleRate(rate);
}

// Switches an enabled effect off before activation and leaves a note for prepare to switch it on
// again. The note is needed because setEnabled(false) loses the fact that it was on.
void QebOpEffect::activate()
{
    if (reactivateOnActivation && enabled)
    {
        pendingActivation = true;
        setEnabled(false);
    }
    QebOperator::activate();
}

void QebOpEffect::prepare()
{
    QebOperator::prepare();
    // Setup comes before the pending switch-on, so the component becomes active with the current
    // rate and block size.
    setupProcessing(false);
    if (pendingActivation)
    {
        pendingActivation = false;
        setEnabled(true);
    }
}

// Going on, the setup is brought up to date first and the component is activated last; going off
// needs no setup.
void QebOpEffect::setEnabled(bool state)
{
    if (state) setupProcessing(false);
    QebOperator::setEnabled(state);
    if (component) component->setActive(state);
}

void QebOpEffect::setProcessFlags(int32 flags)
{
    processFlags = flags;
    QebOperator::setProcessFlags(flags);
    // Forced, because a change of flags does not mark the setup as stale.
    setupProcessing(true);
}

void QebOpEffect::reset()
{
    // Off and on again: the plug-in drops its tails and histories, and the
    // next block prepares its parameters afresh.
    ++restarts;
    // No real block has this position, so the next prepareBlock counts as a new one even if the
    // transport has not moved.
    preparedPosition.store(INT64_MIN, std::memory_order_relaxed);
    if (enabled && component)
    {
        // Only the component is toggled; `enabled` keeps its value, and an effect that is off
        // stays off.
        component->setActive(false);
        component->setActive(true);
    }
    QebOperator::reset();
}

void QebOpEffect::start()
{
    if (!enabled) return;
    QebOperator::start();
    if (component) component->setProcessing(true);
}

void QebOpEffect::stop()
{
    if (!enabled) return;
    QebOperator::stop();
    if (component) component->setProcessing(false);
}

namespace
{

// Copies of the arrangements of a container; other elements count as none.
void copyArrangements(CmArray* from, CmArray& to)
{
    // A null container adds nothing. A foreign element still takes its place with an empty
    // arrangement, so that index and bus number stay in step.
    for (int32 i = 0; from && i < from->count(); ++i)
    {
        CmObject* element = from->at(i);
        to.add(element && element->isA("ASpeakerArrangement")
                   ? new ASpeakerArrangement(*static_cast<ASpeakerArrangement*>(element))
                   : new ASpeakerArrangement);
    }
}

// Null stands for an index past the end or an element of another class. The result is lent by the
// list and ends with it.
ASpeakerArrangement* arrangementAt(CmArray& list, int32 index)
{
    CmObject* element = index < list.count() ? list.at(index) : nullptr;
    return element && element->isA("ASpeakerArrangement") ? static_cast<ASpeakerArrangement*>(element)
                                                          : nullptr;
}

} // namespace

// Offers the wanted arrangements to the component and settles for its own if it refuses. The
// answer is therefore true even when the component kept what it had, and false only while the
// arrangement is locked. Callers that need the outcome must read the pins afterwards.
bool QebOpEffect::setBusArrangements(CmArray* inputs, CmArray* outputs)
{
    if (arrangementLocked) return false;
    const bool wasEnabled = enabled;
    // The node stays off while pins, channel counts and connections change, and is switched on
    // again only at the end.
    if (wasEnabled) setEnabled(false);
    if (deviceController) deviceController->arrangementsRequested(inputs, outputs);
    arrangementChangePending = false;
    CmArray in, out;
    // The lists own their copies, so they can be emptied and refilled below without touching those
    // of the caller.
    in.ownership = out.ownership = 1;
    copyArrangements(inputs, in);
    copyArrangements(outputs, out);
    if (component)
    {
        setupProcessing(false);
        if (!component->setBusArrangements(&in, &out))
        {
            // After a refusal the wish is replaced by the component's present state, bus by bus.
            // If six speakers are asked of a component that holds to two, the lists then say two,
            // and the pins follow that.
            in.removeAll();
            out.removeAll();
            for (int32 bus = 0; bus < component->busCount(kAudio, kInput); ++bus)
            {
                auto* arrangement = new ASpeakerArrangement;
                component->inputArrangement(bus, *arrangement);
                in.add(arrangement);
            }
            for (int32 bus = 0; bus < component->busCount(kAudio, kOutput); ++bus)
            {
                auto* arrangement = new ASpeakerArrangement;
                component->outputArrangement(bus, *arrangement);
                out.add(arrangement);
            }
            component->setBusArrangements(&in, &out);
        }
    }
    applyArrangements(&in, &out);
    // Input bus 1 feeds the side-chain node, so the node takes over that arrangement. It is
    // touched only when the speakers differ.
    if (auto* node = static_cast<QebOpBus*>(auxBus))
        if (ASpeakerArrangement* side = arrangementAt(in, 1))
        {
            const ASpeakerArrangement* current = node->getOutputArrangement(0);
            if (!current || current->differsFrom(*side))
            {
                ASpeakerArrangement copy(*side);
                node->setArrangement(copy, copy);
            }
        }
    // Both calls depend on the steps above: the buses are activated by the channel counts of the
    // new pins, and the routing connects the speakers the side-chain node has now.
    activatePluginBuses();
    updateSideChainRouting();
    in.removeAll();
    out.removeAll();
    if (wasEnabled) setEnabled(true);
    return true;
}

bool QebOpEffect::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    // The base class is asked directly, because the override here reports an empty arrangement
    // while a change is pending.
    const ASpeakerArrangement* currentIn = QebOperator::getInputArrangement(0);
    const ASpeakerArrangement* currentOut = QebOperator::getOutputArrangement(0);
    if (!arrangementChangePending && currentIn && currentOut && currentIn->isSameAs(input) &&
        currentOut->isSameAs(output))
        return true;
    CmArray in, out;
    in.ownership = out.ownership = 1;
    // With no component to negotiate with, the request is only passed to the device controller,
    // and the answer is true.
    if (!component)
    {
        in.add(new ASpeakerArrangement(input));
        out.add(new ASpeakerArrangement(output));
        if (deviceController) deviceController->arrangementsRequested(&in, &out);
        in.removeAll();
        out.removeAll();
        return true;
    }
    // Every bus gets the same wish: two input buses and one output bus make two copies of `input`
    // and one of `output`. The minimum of 1 keeps an entry for a component without audio buses on
    // that side.
    const int32 inputs = std::max(component->busCount(kAudio, kInput), 1);
    const int32 outputs = std::max(component->busCount(kAudio, kOutput), 1);
    for (int32 bus = 0; bus < inputs; ++bus)
        in.add(new ASpeakerArrangement(input));
    for (int32 bus = 0; bus < outputs; ++bus)
        out.add(new ASpeakerArrangement(output));
    const bool result = setBusArrangements(&in, &out);
    // The node's name shows its arrangement, which may just have changed.
    if (auxBus) setName(getName());
    in.removeAll();
    out.removeAll();
    return result;
}

ASpeakerArrangement* QebOpEffect::getInputArrangement(int32 pin) const
{
    // While a change is pending every pin reports the same empty arrangement. It is shared by all
    // effects and never freed, so callers must not alter it.
    if (arrangementChangePending)
    {
        static ASpeakerArrangement* empty = new ASpeakerArrangement;
        return empty;
    }
    return QebOperator::getInputArrangement(pin);
}

void QebOpEffect::applyArrangements(CmArray* inputs, CmArray* outputs)
{
    // Each side keeps at least one pin, even for an empty or null list. A missing entry sets an
    // empty arrangement on its pin.
    const int32 inCount = std::max(inputs ? inputs->count() : 0, 1);
    if (inCount != getInputCount()) setInputCount(inCount);
    for (int32 i = 0; inputs && i < inputs->count(); ++i)
    {
        ASpeakerArrangement* arrangement = arrangementAt(*inputs, i);
        setInputArrangement(i, arrangement ? *arrangement : ASpeakerArrangement());
    }
    const int32 outCount = std::max(outputs ? outputs->count() : 0, 1);
    if (outCount != getOutputCount()) setOutputCount(outCount);
    for (int32 i = 0; outputs && i < outputs->count(); ++i)
    {
        ASpeakerArrangement* arrangement = arrangementAt(*outputs, i);
        setOutputArrangement(i, arrangement ? *arrangement : ASpeakerArrangement());
    }
    // Must come last: the audio side uses the stored counts and does not ask the pins.
    countChannels();
}

// Shapes the pins after what the component reports, without requesting anything from it. The
// temporary lists own the arrangements; one that could not be read is released at once.
bool QebOpEffect::readPluginArrangements()
{
    if (!component) return false;
    CmArray in, out;
    in.ownership = out.ownership = 1;
    for (int32 bus = 0; bus < component->busCount(kAudio, kInput); ++bus)
    {
        auto* arrangement = new ASpeakerArrangement;
        if (component->inputArrangement(bus, *arrangement))
            in.add(arrangement);
        else
            arrangement->release();
    }
    for (int32 bus = 0; bus < component->busCount(kAudio, kOutput); ++bus)
    {
        auto* arrangement = new ASpeakerArrangement;
        if (component->outputArrangement(bus, *arrangement))
            out.add(arrangement);
        else
            arrangement->release();
    }
    applyArrangements(&in, &out);
    in.removeAll();
    out.removeAll();
    return true;
}

void QebOpEffect::activatePluginBuses()
{
    if (!component) return;
    int32 inputs = 0, outputs = 0;
    for (int32 pin = 0; pin < getInputCount(); ++pin)
        inputs += getInput(pin) ? getInput(pin)->getChannelCount() : 0;
    for (int32 pin = 0; pin < getOutputCount(); ++pin)
        outputs += getOutput(pin) ? getOutput(pin)->getChannelCount() : 0;
    // Only bus 0 of each direction is switched on here, and only if that side has channels at all.
    // Side-chain buses go through activateSideChainBus.
    if (inputs > 0) component->activateBus(kAudio, kInput, 0, true);
    if (outputs > 0) component->activateBus(kAudio, kOutput, 0, true);
}

int64 QebOpEffect::getLatencySamples() const QUIVRA_NONBLOCKING
{
    return latency.load(std::memory_order_relaxed);
}

int64 QebOpEffect::getTailSamples() const QUIVRA_NONBLOCKING
{
    return tail.load(std::memory_order_relaxed);
}

// ----- Silence -----

void QebOpEffect::markInputSilent(int32 bus) QUIVRA_NONBLOCKING
{
    // The word has one bit for each of 32 buses, so bus 1 adds the value 2. Marks add up until
    // process has used and cleared them.
    if (bus >= 0 && bus < 32) pendingInputSilence.fetch_or(1u << bus, std::memory_order_relaxed);
}

bool QebOpEffect::isOutputSilent(int32 bus) const QUIVRA_NONBLOCKING
{
    return bus >= 0 && bus < 32 && (outputSilence.load(std::memory_order_relaxed) & (1u << bus));
}

void QebOpEffect::setInputSilenceFlags(uint64 flags) QUIVRA_NONBLOCKING
{
    inputSilence.store(flags, std::memory_order_relaxed);
}

uint64 QebOpEffect::getOutputSilenceFlags() const QUIVRA_NONBLOCKING
{
    // The component reports silence per bus, so a silent bus 0 is spread over its channels: two
    // channels give 3. Without a component the flags are those processPlugin passed through, one
    // bit per channel.
    if (component) return isOutputSilent(0) ? effectChannelMask(getMainOutputChannels()) : 0;
    return passSilence.load(std::memory_order_relaxed);
}

void QebOpEffect::setInputSilent(bool silent) QUIVRA_NONBLOCKING
{
    setInputSilenceFlags(silent ? effectChannelMask(getMainInputChannels()) : 0);
    // The same fact is kept twice, per channel for the plain copy and per bus for the component.
    // Passing false clears the first only; the bus mark lasts until process or a flush resets it.
    if (silent) markInputSilent(0);
}

bool QebOpEffect::isOutputSilent() const QUIVRA_NONBLOCKING
{
    const uint64 mask = effectChannelMask(getMainOutputChannels());
    // Every main channel must be silent. With no channels the mask is 0 and the output counts as
    // silent.
    return (getOutputSilenceFlags() & mask) == mask;
}

// ----- Side chains -----

void QebOpEffect::setAuxBus(QebOperator* bus)
{
    cmHoldInstead(auxBus, bus);
}

QebOperator* QebOpEffect::sideChainNode(int32 index) const
{
    return index >= 0 && index < allSideChainCount() ? sideChains[static_cast<size_t>(index)] : nullptr;
}

// Builds the nodes anew, so it may be called again after the component's buses changed. Bus 0 is
// the main input and is skipped, as are buses not declared auxiliary.
int32 QebOpEffect::createSideChains()
{
    removeSideChains();
    if (!component) return 0;
    const int32 buses = component->busCount(kAudio, kInput);
    for (int32 bus = 1; bus < buses; ++bus)
    {
        BusInfo info;
        std::memset(&info, 0, sizeof(info));
        if (!component->busInfo(kAudio, kInput, bus, info) || info.busType != kAux) continue;
        auto* node = new QebOpBus(u"SideChain", QebOpBus::kSideChain);
        // Side-chain inputs sort after the ordinary buses.
        if (node->getBusId() < 4000000) node->setBusId(node->getBusId() + 4000000);
        ASpeakerArrangement arrangement;
        component->inputArrangement(bus, arrangement);
        node->setArrangement(arrangement, arrangement);
        node->setEnabled(sideChainEnabled);
        addChild(node);
        // The list keeps the reference the node was created with; removeSideChains gives it back.
        // The first node also becomes the aux bus that process renders.
        sideChains.push_back(node);
        if (!auxBus) setAuxBus(node);
        if (busList) busList->addBus(node);
    }
    if (!sideChains.empty())
    {
        // Renaming the effect to its own name passes that name on to the new aux node. The bus
        // list is notified once, after all nodes are in.
        setName(getName());
        if (busList) busList->changed(0);
    }
    return allSideChainCount();
}

void QebOpEffect::removeSideChains()
{
    for (QebOpBus* node : sideChains)
    {
        // Connections are cut before the node leaves the graph, so no pin still reads from it. Pin
        // 0, the main input, stays connected.
        for (int32 pin = 1; pin < getInputCount(); ++pin)
            disconnectAllInputs(pin);
        removeChild(node);
        if (busList) busList->removeBus(node);
        node->release();
    }
    // This test must precede the clear, after which it would never hold.
    if (busList && !sideChains.empty()) busList->changed(0);
    sideChains.clear();
    setAuxBus(nullptr);
}

void QebOpEffect::setBusList(QebMixerBusList* list)
{
    if (list == busList) return;
    // Moves the existing nodes from the old list to the new one; null takes them out of any list.
    // The list is not held by reference.
    for (QebOpBus* node : sideChains)
    {
        if (busList) busList->removeBus(node);
        if (list) list->addBus(node);
    }
    if (!sideChains.empty())
    {
        if (busList) busList->changed(0);
        if (list) list->changed(0);
    }
    busList = list;
}

bool QebOpEffect::activateSideChainBus(int32 index, bool state)
{
    // Side chain 0 is input bus 1, since bus 0 is the main input. An index past the component's
    // buses answers false.
    if (!component || index + 1 >= component->busCount(kAudio, kInput)) return false;
    return component->activateBus(kAudio, kInput, index + 1, state);
}

bool QebOpEffect::setSideChainEnabled(bool state)
{
    if (state == sideChainEnabled) return sideChainEnabled;
    // The switch is set inside the loop, so it turns on only if there is a node to switch. Asking
    // for true without side chains answers false.
    sideChainEnabled = false;
    for (int32 i = 0; i < allSideChainCount(); ++i)
    {
        activateSideChainBus(i, state);
        sideChains[static_cast<size_t>(i)]->setEnabled(state);
        sideChainEnabled = state;
    }
    updateSideChainRouting();
    return sideChainEnabled;
}

// Cuts every connection from pin 1 up and builds them again from the present nodes, so it can be
// repeated after any change without doubling connections.
void QebOpEffect::updateSideChainRouting()
{
    for (int32 pin = 1; pin < getInputCount(); ++pin)
        disconnectAllInputs(pin);
    if (!sideChainEnabled) return;
    for (int32 i = 0; i < allSideChainCount() && i + 1 < getInputCount(); ++i)
    {
        QebOpBus* node = sideChains[static_cast<size_t>(i)];
        const ASpeakerArrangement* arrangement = node->getOutputArrangement(0);
        // Each speaker is connected to the same speaker of the pin. A node without an arrangement
        // connects nothing.
        for (int32 c = 0; arrangement && c < arrangement->getSpeakerCount(); ++c)
        {
            const ASpeakerProperty speaker(arrangement->getSpeaker(c)->getType());
            connectInput(i + 1, speaker, node, 0, speaker);
        }
    }
}

// ----- Processing -----

void QebOpEffect::prepareBlock(int64 position) QUIVRA_NONBLOCKING
{
    // The exchange lets exactly one caller through for a position, even when several arrive at
    // once; the others see the position already stored. A repeated position therefore counts once
    // until reset.
    if (preparedPosition.exchange(position, std::memory_order_relaxed) == position) return;
    prepared.fetch_add(1, std::memory_order_relaxed);
}

void QebOpEffect::addAntiDenormal(float* samples, int32 count) QUIVRA_NONBLOCKING
{
    // Eight at a time from a table of alternating offsets, which the compiler
    // adds as whole vectors; the sign by index branched on every sample.
    constexpr int32 kLanes = 8;
    constexpr float kOffsets[kLanes] = {kAntiDenormal, -kAntiDenormal, kAntiDenormal, -kAntiDenormal,
                                        kAntiDenormal, -kAntiDenormal, kAntiDenormal, -kAntiDenormal};
    int32 i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int32 j = 0; j < kLanes; ++j)
            samples[i + j] += kOffsets[j];
    // The rest starts at a multiple of eight, so even and odd keep their signs. With 10 samples, 0
    // to 7 use the table and 8 and 9 get plus and minus.
    for (; i < count; ++i)
        samples[i] += (i & 1) ? -kAntiDenormal : kAntiDenormal;
}

void QebOpEffect::blockRange(double& start, double& length) const QUIVRA_NONBLOCKING
{
    // Start and length are in seconds: position 96000 at 48000 Hz without an offset starts at 2.0,
    // and 480 samples last 0.01. Without a rate the length is 0 and the start is the bare offset.
    const double perSample = sampleRate > 0.0 ? 1.0 / sampleRate : 0.0;
    const int64 position = root ? root->getPosition() : 0;
    start = static_cast<double>(position) * perSample + timeOffset();
    length = static_cast<double>(blockSize) * perSample;
}

// Sizes the vectors while the graph is being built, so that bindChannels only reads them and
// allocates nothing during a block.
void QebOpEffect::countChannels()
{
    inputChannels.assign(static_cast<size_t>(getInputCount()), 0);
    for (int32 pin = 0; pin < getInputCount(); ++pin)
        inputChannels[static_cast<size_t>(pin)] = getInput(pin) ? getInput(pin)->getChannelCount() : 0;
    outputChannels.assign(static_cast<size_t>(getOutputCount()), 0);
    for (int32 pin = 0; pin < getOutputCount(); ++pin)
        outputChannels[static_cast<size_t>(pin)] = getOutput(pin) ? getOutput(pin)->getChannelCount() : 0;
}

void QebOpEffect::bindChannels() QUIVRA_NONBLOCKING
{
    // The engine switches buffer sets between blocks: hand the current ones.
    ProcessData& data = const_cast<ProcessData&>(component->getProcessData());
    const auto inputs = static_cast<int32>(inputChannels.size());
    const auto outputs = static_cast<int32>(outputChannels.size());
    // The component's channels may outnumber those of the pins, and the surplus gets null. A bus
    // of two channels on a pin with one receives one buffer and one null.
    for (int32 bus = 0; bus < data.numInputs; ++bus)
        for (int32 c = 0; c < data.inputs[bus].numChannels; ++c)
            data.inputs[bus].channelBuffers32[c] =
                bus < inputs && c < inputChannels[static_cast<size_t>(bus)] ? inputBufferAt(bus, c) : nullptr;
    for (int32 bus = 0; bus < data.numOutputs; ++bus)
        for (int32 c = 0; c < data.outputs[bus].numChannels; ++c)
            data.outputs[bus].channelBuffers32[c] =
                bus < outputs && c < outputChannels[static_cast<size_t>(bus)] ? outputBufferAt(bus, c)
                                                                              : nullptr;
}

void QebOpEffect::guardInputChannel(float* samples, int32 count) QUIVRA_NONBLOCKING
{
    // Only the last sample is tested, which keeps the check cheap. A channel ending in exact zero
    // gets a tiny alternating offset, since feedback decaying towards zero would otherwise reach
    // denormals, which many processors compute slowly.
    if (samples && count > 0 && samples[count - 1] == 0.0f) addAntiDenormal(samples, count);
}

void QebOpEffect::guardOutputChannel(float* samples, int32 count) QUIVRA_NONBLOCKING
{
    if (!samples || count <= 0) return;
    // The last sample speaks for the whole block. NaN or infinity there silences the channel, so
    // that it does not spread through the mix; a denormal such as 1e-40 gets the offset. An exact
    // 0 or a normal value such as 1.0 leaves the samples unchanged.
    const uint32 bits = bitsOf(samples[count - 1]);
    if ((bits & kExponentBits) == kExponentBits)
        std::fill(samples, samples + count, 0.0f);
    else if ((bits & kExponentBits) == 0 && (bits & kMantissaBits) != 0)
        addAntiDenormal(samples, count);
}

// Reads the pointers bindChannels has set for this block and so must follow it. Unbound channels
// are null, which guardInputChannel ignores.
void QebOpEffect::guardInputs() QUIVRA_NONBLOCKING
{
    const ProcessData& data = component->getProcessData();
    for (int32 bus = 0; bus < data.numInputs; ++bus)
        for (int32 c = 0; c < data.inputs[bus].numChannels; ++c)
        {
            float* samples = data.inputs[bus].channelBuffers32[c];
            // The shared silence buffer stays silent for every other reader.
            if (root && samples == root->getSilenceBuffer()) continue;
            guardInputChannel(samples, block.sampleCount);
        }
}

void QebOpEffect::guardOutputs() QUIVRA_NONBLOCKING
{
    const ProcessData& data = component->getProcessData();
    for (int32 bus = 0; bus < data.numOutputs; ++bus)
        for (int32 c = 0; c < data.outputs[bus].numChannels; ++c)
        {
            float* samples = data.outputs[bus].channelBuffers32[c];
            // The discard buffer takes output nobody reads and may be shared, so it is left alone.
            if (root && samples == root->getDiscardBuffer()) continue;
            guardOutputChannel(samples, block.sampleCount);
        }
}

bool QebOpEffect::processOffline(float** inputs, float** outputs, int32 sampleCount,
                                 QebProcessContext* offlineContext, double time) QUIVRA_NONBLOCKING
{
    if (!component) return false;
    int32 inputCount = 0, outputCount = 0;
    // The channels of all buses lie one after another in the caller's arrays: a stereo main input
    // with a mono side chain needs three pointers. The guard below works in place and can alter
    // the caller's input.
    for (int32 channels : inputChannels)
        inputCount += channels;
    for (int32 channels : outputChannels)
        outputCount += channels;
    for (int32 c = 0; inputs && c < inputCount; ++c)
        guardInputChannel(inputs[c], sampleCount);
    QebSimpleBlock simple;
    simple.inputChannels = inputCount;
    simple.inputs = inputs;
    simple.outputChannels = outputCount;
    simple.outputs = outputs;
    simple.sampleCount = sampleCount;
    simple.context = offlineContext;
    if (deviceController)
    {
        QebEffectBlock changes;
        // Only the two change lists are carried over to the simple block; whatever else the
        // controller supplies is dropped.
        deviceController->supplyChanges(-1.0, -1.0, changes);
        simple.inputChanges = changes.inputChanges;
        simple.outputChanges = changes.outputChanges;
    }
    const bool result = component->processSimple(simple);
    for (int32 c = 0; outputs && c < outputCount; ++c)
        guardOutputChannel(outputs[c], sampleCount);
    if (deviceController)
        deviceController->blockProcessed(
            offlineContext ? static_cast<double>(offlineContext->projectTimeSamples) : 0.0,
            offlineContext ? offlineContext->systemTime : 0, time);
    return result;
}

bool QebOpEffect::processBlock(float** inputs, float** outputs, int32 frames, QebProcessContext* offlineContext)
{
    // An empty block is a success and reaches neither component nor controller.
    if (frames <= 0) return true;
    if (component) return processOffline(inputs, outputs, frames, offlineContext, 0.0);
    // processOffline guards its own buffers, so this path without a component guards the main
    // channels itself.
    for (int32 c = 0; inputs && c < getMainInputChannels(); ++c)
        guardInputChannel(inputs[c], frames);
    const bool result = processOfflineBlock(inputs, outputs, frames);
    for (int32 c = 0; outputs && c < getMainOutputChannels(); ++c)
        guardOutputChannel(outputs[c], frames);
    return result;
}

bool QebOpEffect::processOfflineBlock(float** inputs, float** outputs, int32 frames)
{
    const int32 ins = getMainInputChannels();
    for (int32 c = 0; outputs && c < getMainOutputChannels(); ++c)
    {
        if (!outputs[c]) continue;
        // Outputs beyond the input channels repeat channel 0, so mono input fills both sides of a
        // stereo output. Without a source the output is zeroed.
        const float* source = inputs && ins > 0 ? inputs[c < ins ? c : 0] : nullptr;
        for (int32 i = 0; i < frames; ++i)
            outputs[c][i] = source ? source[i] : 0.0f;
    }
    return true;
}

bool QebOpEffect::process() QUIVRA_NONBLOCKING
{
    prepareBlock(root ? root->getPosition() : 0);
    if (sideChainEnabled && auxBus)
    {
        auto* node = static_cast<QebOpBus*>(auxBus);
        // The node is rendered first, and its signal is looked at only if that worked. Anything
        // not above 1e-10 becomes true zeros and is marked silent on input bus 1, so buffer and
        // flag agree.
        if (!node->process() || !node->hasSignalAbove(1e-10f))
        {
            node->clearOutputs();
            markInputSilent(1);
        }
    }
    if (!component)
    {
        processPlugin();
        return true;
    }
    // Read before the changes are collected: one that arrives during the block leaves the counts
    // different, and flushParameterChanges will still see it.
    consumedGeneration = changeGeneration.load(std::memory_order_relaxed);
    block.sampleCount = blockSize;
    const double blockTime = timeOffset();
    // The context is derived from the prefetcher's template, moved on by this node's time offset.
    // Without a prefetcher the last context stays in use.
    if (root && root->getPrefetcher())
        QebContextSource::advance(root->getPrefetcher()->getContextSource().getTemplate(), context,
                                  blockTime);
    block.context = &context;
    if (deviceController)
    {
        double start = 0.0, length = 0.0;
        blockRange(start, length);
        deviceController->supplyBlock(start, length, block);
    }
    // The order matters: the guards work on the buffers just bound, and input must be guarded
    // before the component reads it.
    bindChannels();
    guardInputs();
    // Taken only now, so that the mark set for the side chain above is included.
    block.inputSilence = pendingInputSilence.load(std::memory_order_relaxed);
    component->processBlock(block);
    outputSilence.store(block.outputSilence, std::memory_order_relaxed);
    guardOutputs();
    if (deviceController)
        deviceController->blockProcessed(static_cast<double>(context.projectTimeSamples), context.systemTime,
                                         blockTime);
    // Marks hold for one block; a source that stays silent must mark its bus again.
    pendingInputSilence.store(0, std::memory_order_relaxed);
    return true;
}

// Delivers parameter changes without audio. It acts only if the change count has moved since the
// last block or flush.
void QebOpEffect::flushParameterChanges() QUIVRA_NONBLOCKING
{
    if (!component) return;
    const uint32 generation = changeGeneration.load(std::memory_order_relaxed);
    if (generation != consumedGeneration)
    {
        consumedGeneration = generation;
        QebEffectBlock flush;
        flush.sampleCount = blockSize;
        // The operator's own record stays valid after the call.
        if (root && root->getPrefetcher())
            QebContextSource::advance(root->getPrefetcher()->getContextSource().getTemplate(), context, 0.0);
        flush.context = &context;
        if (deviceController)
        {
            double start = 0.0, length = 0.0;
            blockRange(start, length);
            deviceController->supplyChanges(start, length, flush);
        }
        // Only the input changes are delivered: output changes and events are taken out, and every
        // input bus is declared silent.
        flush.outputChanges = nullptr;
        flush.inputEvents = nullptr;
        flush.outputEvents = nullptr;
        flush.inputSilence = ~0u;
        component->processParametersOnly(flush);
        // No audio was made, so every output bus counts as silent, and marks waiting for a block
        // are dropped.
        outputSilence.store(~0u, std::memory_order_relaxed);
        pendingInputSilence.store(0, std::memory_order_relaxed);
    }
    // Stepping back makes the next call find a difference, so a component that must not be
    // suspended keeps being called. With a change count of 7 this leaves 6, and the next flush
    // runs even without a new change.
    if (!suspendable) --consumedGeneration;
}

void QebOpEffect::processPlugin()
{
    const int32 inputs = getMainInputChannels();
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
    {
        float* target = outputBufferAt(0, c);
        // Outputs beyond the inputs repeat input channel 0; an effect without inputs writes zeros.
        const float* source = inputs > 0 ? inputBufferAt(0, c < inputs ? c : 0) : nullptr;
        // Nobody reads the discard buffer, and threads sharing a block must
        // not write one buffer at once.
        if (!target || (root && target == root->getDiscardBuffer())) continue;
        for (int32 i = 0; i < blockSize; ++i)
            target[i] = source ? source[i] : 0.0f;
    }
    // A plain copy is as silent as its input, so the input's channel flags become those
    // getOutputSilenceFlags reports.
    passSilence.store(inputSilence.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
