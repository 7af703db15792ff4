/*
 * Keeps an operator's pins, the links between its channels and those of other operators, and the
 * buffer tables that blocks read through. Changing a pin count or an arrangement cuts the links
 * concerned and drops their tables, so connectBuffers has to run again before processing. It makes
 * the absent tables, selects the current set and fills it by asking the peers. Links are made and
 * cut from either end through connect and disconnect, which also update the other end. Selecting a
 * buffer set only repoints the tables in use, and code that repoints them must then refresh the
 * pin 0 mirrors.
 */
#include "audio/engine/qeboperator.h"

#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"

#include <algorithm>
#include <cstring>

CM_IMPLEMENT_CLASS(QebOperator, QebProcessNode, 1);

namespace
{

// A flag array of n channels: n rounded down to a multiple of 4, plus 4, cleared.
std::unique_ptr<uint8[]> makeFlags(int32 channels)
{
    // Negative counts are taken as 0, so there is at least one group of 4 bytes even for a pin
    // without channels: 0 channels give 4 bytes, 3 give 4, 4 give 8 and 6 give 8.
    const size_t size = static_cast<size_t>((std::max(channels, 0) & ~3) + 4);
    auto flags = std::make_unique<uint8[]>(size);
    std::memset(flags.get(), 0, size);
    return flags;
}

} // namespace

QebConnectionArrangement::QebConnectionArrangement(const ASpeakerArrangement& from) : arrangement(from)
{
    for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
        connections.push_back(std::make_unique<QebSpeakerConnection>());
}

// Answers null for an index out of range, so the -1 that indexOf gives for an unknown speaker can
// be passed straight in, as connectionOf does.
QebSpeakerConnection* QebConnectionArrangement::connectionAt(int32 channel) const
{
    return channel >= 0 && channel < static_cast<int32>(connections.size())
               ? connections[static_cast<size_t>(channel)].get()
               : nullptr;
}

// Starts with one input and one output pin, both without channels until an arrangement is set. The
// tablesChanged calls made from here reach only this class's empty version, because a virtual call
// in a constructor does not go to a derived class.
QebOperator::QebOperator(const char16* nodeName) : QebProcessNode(nodeName)
{
    setInputCount(1);
    setOutputCount(1);
}

// Cuts the links on both sides while the pins still exist, so that no linked peer keeps a pointer
// to this operator after it is gone.
QebOperator::~QebOperator()
{
    releaseSide(in, true);
    releaseSide(out, false);
}

void QebOperator::setRoot(QebProcessNode* top)
{
    // The cast leaves root null when top is null or another kind of node. The silence and discard
    // buffers are then null too, and the time queries answer the latency alone.
    root = dynamic_cast<QebProcessRoot*>(top);
    QebProcessNode::setRoot(top);
}

void QebOperator::setSampleRate(double rate)
{
    // Taken before the base call, while sampleRate still holds the rate that the latency in
    // seconds belongs to. A latency of 0.01 s at 48000 is 480 samples, which becomes 0.005 s at
    // 96000. A rate of 0 or less sets the latency to 0, and the sample count is not kept for a
    // later rate.
    const double samples = latency * sampleRate;
    QebProcessNode::setSampleRate(rate);
    latency = rate > 0.0 ? samples / rate : 0.0;
}

void QebOperator::setIdleSkipping(bool on)
{
    idleSkipping = on;
    // Drops marks made earlier, so switching off takes effect at the next block; markBlock sets no
    // new ones while idleSkipping is false.
    idleSets = 0;
    stateEdited();
}

void QebOperator::applyBufferSetCount(int32 count)
{
    // Tables are released first when the count changes, because allocateBufferSets adds sets but
    // does not remove surplus ones. With an unchanged count the existing tables and their contents
    // stay.
    if (count != bufferSetCount) releaseBufferSets();
    QebProcessNode::applyBufferSetCount(count);
    allocateBufferSets();
    // Allocation does not touch the current pointers, which are null after a release, so they are
    // pointed at the first set here.
    resetBufferTables();
}

void QebOperator::selectBufferSet(int32 index) QUIVRA_NONBLOCKING
{
    QebProcessNode::selectBufferSet(index);
    selectAllTables();
}

// Points both sides at the tables of currentBufferSet, then records in tablesSet which set that
// is, so that idle marks are kept per set.
void QebOperator::selectAllTables() QUIVRA_NONBLOCKING
{
    selectTables(in);
    selectTables(out);
    const bool known = currentBufferSet >= 0 && currentBufferSet < static_cast<int32>(in.sets.size()) &&
                       currentBufferSet < static_cast<int32>(out.sets.size());
    // The set counts as known only when both sides have it. Otherwise -1 turns off idle marking:
    // as an unsigned number it is above markBlock's limit of 31, and blockIsIdle masks it to bit
    // 31, which is never set because only sets 0 to 30 can be marked.
    tablesSet = known ? currentBufferSet : -1;
}

void QebOperator::selectTables(PinSide& side) QUIVRA_NONBLOCKING
{
    const bool known = currentBufferSet >= 0 && currentBufferSet < static_cast<int32>(side.sets.size());
    // Relies on each set having one entry per pin, which allocateBufferSets provides. For an
    // unknown set the pointers become null, and the buffer lookups by index then answer null
    // instead of reading a table of another set.
    for (size_t pin = 0; pin < side.current.size(); ++pin)
        side.current[pin] = known ? side.sets[static_cast<size_t>(currentBufferSet)][pin].get() : nullptr;
    mirrorFirstPin(side);
}

// Copies pin 0's table and flag pointers into the fields that the block lookups use. It must
// follow any change of those pointers, or lookups on pin 0 would go on using a table or flag array
// that may already be freed. The side is recognised by its address, so it has to be in or out
// itself, not a copy.
void QebOperator::mirrorFirstPin(const PinSide& side) QUIVRA_NONBLOCKING
{
    float** table = side.current.empty() ? nullptr : side.current[0];
    uint8* flags = side.flags.empty() ? nullptr : side.flags[0].get();
    if (&side == &in)
    {
        firstInputTable = table;
        firstInputFlags = flags;
    }
    else
    {
        firstOutputTable = table;
        firstOutputFlags = flags;
    }
}

void QebOperator::adoptName(CmObject*) {}

float* QebOperator::silenceBuffer() const
{
    return root ? root->getSilenceBuffer() : nullptr;
}

float* QebOperator::discardBuffer() const
{
    return root ? root->getDiscardBuffer() : nullptr;
}

// Fills the tables of the current set only, inputs before outputs, because outputs of pin 0 may
// take over the input buffers just found. An upstream operator should have been connected first:
// getOutputBuffer answers from its output table, which holds the discard buffer until its own
// connectBuffers has run.
bool QebOperator::connectBuffers(ABufferPool* pool)
{
    // Tables that a rebuilt pin gave up are made again here, outside the audio thread.
    allocateBufferSets();
    selectAllTables();

    float* const silence = silenceBuffer();
    float* const discard = discardBuffer();
    // Takes a buffer from the pool, or falls back on the discard buffer when there is no pool or
    // it gives none. Without a root that fallback is null.
    auto fresh = [&]() {
        float* buffer = pool ? pool->request(this) : nullptr;
        return buffer ? buffer : discard;
    };

    for (size_t pin = 0; pin < in.pins.size(); ++pin)
    {
        QebConnectionArrangement& arrangement = *in.pins[pin];
        for (int32 c = 0; c < arrangement.getChannelCount(); ++c)
        {
            // A channel without a peer keeps these defaults: flagged inactive and reading silence.
            uint8 active = 0;
            float* buffer = silence;
            const QebSpeakerConnection* connection = arrangement.connectionAt(c);
            if (connection && connection->peer)
            {
                const ASpeakerProperty speaker(connection->peerSpeaker);
                active = connection->peer->isOutputActive(connection->peerPin, speaker) ? 1 : 0;
                buffer = connection->peer->getOutputBuffer(connection->peerPin, speaker);
            }
            // The flags are stored per pin and not per set, so they are written even when no table
            // of the current set exists.
            in.flags[pin][c] = active;
            if (in.current[pin]) in.current[pin][c] = buffer;
        }
    }

    // Number of channels of pin 0 that can work in place. With 2 inputs and 6 outputs it is 2:
    // outputs 0 and 1 start from the input buffers, while 2 to 5 need one from the peer or from
    // fresh.
    const int32 inPlace = in.pins.empty() || out.pins.empty()
                              ? 0
                              : std::min(in.pins[0]->getChannelCount(), out.pins[0]->getChannelCount());
    for (size_t pin = 0; pin < out.pins.size(); ++pin)
    {
        QebConnectionArrangement& arrangement = *out.pins[pin];
        for (int32 c = 0; c < arrangement.getChannelCount(); ++c)
        {
            const bool sharesInput = pin == 0 && c < inPlace;
            uint8 used = 0;
            float* buffer = sharesInput ? inputBufferAt(0, c) : nullptr;
            const QebSpeakerConnection* connection = arrangement.connectionAt(c);
            if (connection && connection->peer)
            {
                const ASpeakerProperty speaker(connection->peerSpeaker);
                // Only the flag depends on whether the peer uses the channel; a buffer is assigned
                // either way, so a block can write an unused output.
                used = connection->peer->isInputUsed(connection->peerPin, speaker) ? 1 : 0;
                if (float* offered = connection->peer->getInputBuffer(connection->peerPin, speaker))
                    buffer = offered;
            }
            // Never write the silence buffer: an unconnected input gives way to
            // a buffer of the output's own.
            if (!buffer || buffer == silence) buffer = fresh();
            out.flags[pin][c] = used;
            if (out.current[pin]) out.current[pin][c] = buffer;
        }
    }
    tablesRenewed();
    return true;
}

void QebOperator::markChanged() {}

bool QebOperator::takeChanged()
{
    return false;
}

bool QebOperator::setBusArrangements(CmArray* inputList, CmArray* outputList)
{
    // Checks the element's class before the static_cast. A null or empty list, a null element or
    // one of another class gives null.
    auto first = [](CmArray* list) -> ASpeakerArrangement* {
        if (!list || list->count() < 1) return nullptr;
        CmObject* element = list->at(0);
        return element && element->isA("ASpeakerArrangement") ? static_cast<ASpeakerArrangement*>(element)
                                                               : nullptr;
    };
    ASpeakerArrangement emptyInput;
    ASpeakerArrangement emptyOutput;
    ASpeakerArrangement* input = first(inputList);
    ASpeakerArrangement* output = first(outputList);
    return setArrangement(input ? *input : emptyInput, output ? *output : emptyOutput);
}

// The base class accepts no arrangement; operators that can adapt their pins override this.
bool QebOperator::setArrangement(ASpeakerArrangement&, ASpeakerArrangement&)
{
    return false;
}

// Points into the pin itself, so the pointer dies when the pin is rebuilt or the pin count is set.
// Change speakers through setInputArrangement, which keeps connections, flags and tables in step
// with the channels.
ASpeakerArrangement* QebOperator::getInputArrangement(int32 pin) const
{
    QebConnectionArrangement* arrangement = getInput(pin);
    return arrangement ? &arrangement->arrangement : nullptr;
}

ASpeakerArrangement* QebOperator::getOutputArrangement(int32 pin) const
{
    QebConnectionArrangement* arrangement = getOutput(pin);
    return arrangement ? &arrangement->arrangement : nullptr;
}

bool QebOperator::isInputUsed(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    return true;
}

bool QebOperator::isOutputActive(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING
{
    return true;
}

// Null means that no buffer is offered, so the upstream operator works in place or takes one of
// its own in connectBuffers.
float* QebOperator::getInputBuffer(int32, const ASpeakerProperty&) const
{
    return nullptr;
}

// An invalid pin, a pin without a table or an unknown speaker gives the silence buffer, so a
// downstream input reads silence. The result is null only if there is no root or the table entry
// itself is null.
float* QebOperator::getOutputBuffer(int32 pin, const ASpeakerProperty& speaker) const
{
    if (pin < 0 || pin >= getOutputCount() || !out.current[static_cast<size_t>(pin)])
        return root ? root->getSilenceBuffer() : nullptr;
    const int32 channel = out.pins[static_cast<size_t>(pin)]->indexOf(speaker);
    if (channel < 0) return root ? root->getSilenceBuffer() : nullptr;
    return out.current[static_cast<size_t>(pin)][channel];
}

int32 QebOperator::auxBusCount() const
{
    return 0;
}

QebOperator* QebOperator::auxBusAt(int32) const
{
    return nullptr;
}

int64 QebOperator::getLatencySamples() const QUIVRA_NONBLOCKING
{
    return 0;
}

int64 QebOperator::getTailSamples() const QUIVRA_NONBLOCKING
{
    return 0;
}

void QebOperator::applyDelayCompensation(QebCompensationContext& context)
{
    // Turns samples into seconds: 480 samples at 48000 give 0.01 s.
    latency = static_cast<double>(context.latency) * inverseSampleRate;
    // The same context object is handed on by reference, so a change that one child's override
    // makes is seen by the children after it. Children that are not operators are passed over,
    // together with what lies below them.
    for (QebProcessNode* child : children)
        if (auto* op = dynamic_cast<QebOperator*>(child)) op->applyDelayCompensation(context);
}

void QebOperator::setInputSilent(bool) QUIVRA_NONBLOCKING {}

bool QebOperator::isOutputSilent() const QUIVRA_NONBLOCKING
{
    return false;
}

void QebOperator::setSpare(bool state)
{
    spare = state;
    for (QebProcessNode* child : children)
        if (auto* op = dynamic_cast<QebOperator*>(child)) op->setSpare(state);
}

bool QebOperator::isSpare() const
{
    return spare;
}

// True for an operator without operator children. Otherwise one false answer anywhere among the
// operators below is enough to make the result false, and the search stops there.
bool QebOperator::reservedQuery() const
{
    for (QebProcessNode* child : children)
        if (auto* op = dynamic_cast<QebOperator*>(child); op && !op->reservedQuery()) return false;
    return true;
}

// Frees the tables of all sets but leaves pins, links and flags as they are. The current pointers
// and mirrors are cleared along with them, since they point into the freed tables.
void QebOperator::releaseBufferSets()
{
    for (PinSide* side : {&in, &out})
    {
        side->sets.clear();
        std::fill(side->current.begin(), side->current.end(), nullptr);
        mirrorFirstPin(*side);
    }
    tablesSet = -1;
    tablesRenewed();
}

// Adds only what is absent, so it can be called repeatedly: tables that exist keep their contents.
// It leaves the current pointers alone, so a call to selectAllTables or resetBufferTables has to
// follow before new tables are used.
void QebOperator::allocateBufferSets()
{
    // There is at least one set, even for a count of 0.
    const int32 sets = std::max(bufferSetCount, 1);
    for (bool input : {true, false})
    {
        PinSide& side = input ? in : out;
        float* const fill = input ? silenceBuffer() : discardBuffer();
        // Growing the outer vector moves the inner ones, but the tables stay where they are on the
        // heap, so current pointers to them remain valid.
        if (static_cast<int32>(side.sets.size()) < sets) side.sets.resize(static_cast<size_t>(sets));
        for (auto& set : side.sets)
        {
            set.resize(side.pins.size());
            for (size_t pin = 0; pin < side.pins.size(); ++pin)
            {
                const int32 channels = side.pins[pin]->getChannelCount();
                if (set[pin] || channels < 1) continue;
                set[pin] = std::make_unique<float*[]>(static_cast<size_t>(channels));
                // Until connectBuffers assigns real buffers, inputs read silence and outputs write
                // to the discard buffer.
                std::fill(set[pin].get(), set[pin].get() + channels, fill);
            }
        }
    }
    tablesRenewed();
}

// Does not change currentBufferSet, so the next selectAllTables goes back to the selected set.
void QebOperator::resetBufferTables()
{
    for (PinSide* side : {&in, &out})
    {
        for (size_t pin = 0; pin < side->current.size(); ++pin)
            side->current[pin] = side->sets.empty() ? nullptr : side->sets[0][pin].get();
        mirrorFirstPin(*side);
    }
    // The first set's tables, whatever set is selected.
    tablesSet = in.sets.empty() || out.sets.empty() ? -1 : 0;
    tablesRenewed();
}

void QebOperator::setInputArrangement(int32 pin, const ASpeakerArrangement& arrangement)
{
    rebuildPin(in, pin, arrangement, true);
    tablesRenewed();
}

void QebOperator::setOutputArrangement(int32 pin, const ASpeakerArrangement& arrangement)
{
    rebuildPin(out, pin, arrangement, false);
    tablesRenewed();
}

// Replaces one pin by a new one with the given speakers and ignores an invalid pin number. The
// arrangement must not be the pin's own, because that object is destroyed here and the parameter
// is still read afterwards; growPin passes a copy. The pin has no tables until they are allocated
// again.
void QebOperator::rebuildPin(PinSide& side, int32 pin, const ASpeakerArrangement& arrangement, bool input)
{
    if (pin < 0 || pin >= static_cast<int32>(side.pins.size())) return;
    const auto index = static_cast<size_t>(pin);
    QebConnectionArrangement& old = *side.pins[index];
    // Done while the old pin is still in place, because disconnect finds each link through it by
    // speaker.
    for (int32 c = 0; c < old.getChannelCount(); ++c)
        disconnect(input, pin, *old.arrangement.getSpeaker(c));
    // These tables have the old channel count as their length, so they are dropped in every set,
    // not just the selected one.
    for (auto& set : side.sets)
        if (index < set.size()) set[index].reset();
    side.current[index] = nullptr;
    side.pins[index] = std::make_unique<QebConnectionArrangement>(arrangement);
    side.flags[index] = makeFlags(arrangement.getSpeakerCount());
    mirrorFirstPin(side);
    // The main channel counts follow pin 0 only.
    if (pin == 0) (input ? mainInputChannels : mainOutputChannels) = arrangement.getSpeakerCount();
}

// Empties one side completely. The links are cut before the pins are cleared, since the peers can
// be found only through them.
void QebOperator::releaseSide(PinSide& side, bool input)
{
    for (size_t pin = 0; pin < side.pins.size(); ++pin)
    {
        QebConnectionArrangement& arrangement = *side.pins[pin];
        for (int32 c = 0; c < arrangement.getChannelCount(); ++c)
            disconnect(input, static_cast<int32>(pin), *arrangement.arrangement.getSpeaker(c));
    }
    side.pins.clear();
    side.flags.clear();
    side.current.clear();
    side.sets.clear();
    mirrorFirstPin(side);
}

// Does not keep existing pins, even when the count stays the same or grows: links and arrangements
// go, and each new pin starts without channels. A negative count gives no pins. Set the count
// first, then the arrangements, then connect.
void QebOperator::resizeSide(PinSide& side, int32 count)
{
    const bool input = &side == &in;
    releaseSide(side, input);
    count = std::max(count, 0);
    for (int32 pin = 0; pin < count; ++pin)
    {
        side.pins.push_back(std::make_unique<QebConnectionArrangement>());
        side.flags.push_back(makeFlags(0));
        side.current.push_back(nullptr);
    }
    mirrorFirstPin(side);
    (input ? mainInputChannels : mainOutputChannels) = 0;
    // The side's tables went with its old pins.
    tablesSet = -1;
    tablesRenewed();
}

void QebOperator::setInputCount(int32 count)
{
    resizeSide(in, count);
}

void QebOperator::setOutputCount(int32 count)
{
    resizeSide(out, count);
}

QebConnectionArrangement* QebOperator::getInput(int32 pin) const
{
    return pin >= 0 && pin < getInputCount() ? in.pins[static_cast<size_t>(pin)].get() : nullptr;
}

QebConnectionArrangement* QebOperator::getOutput(int32 pin) const
{
    return pin >= 0 && pin < getOutputCount() ? out.pins[static_cast<size_t>(pin)].get() : nullptr;
}

// Common lookup for both sides; null for an invalid pin or a speaker the pin does not have, which
// connect and disconnect take as nothing to do.
QebSpeakerConnection* QebOperator::connectionOf(bool input, int32 pin, const ASpeakerProperty& speaker) const
{
    QebConnectionArrangement* arrangement = input ? getInput(pin) : getOutput(pin);
    return arrangement ? arrangement->connectionOf(speaker) : nullptr;
}

QebSpeakerConnection* QebOperator::getInputConnection(int32 pin, const ASpeakerProperty& speaker) const
{
    return connectionOf(true, pin, speaker);
}

QebSpeakerConnection* QebOperator::getOutputConnection(int32 pin, const ASpeakerProperty& speaker) const
{
    return connectionOf(false, pin, speaker);
}

void QebOperator::disconnect(bool input, int32 pin, const ASpeakerProperty& speaker)
{
    QebSpeakerConnection* connection = connectionOf(input, pin, speaker);
    if (!connection || !connection->peer) return;
    // Copied out because the fields are reset next, and the peer's end can be found only through
    // them.
    QebOperator* peer = connection->peer;
    const int32 peerPin = connection->peerPin;
    const ASpeakerProperty peerSpeaker(connection->peerSpeaker);
    connection->peer = nullptr;
    connection->peerPin = 0;
    connection->peerSpeaker = ASpeakerProperty::kUndefined;
    // The peer's end goes too, when it still names this channel.
    QebSpeakerConnection* other = peer->connectionOf(!input, peerPin, peerSpeaker);
    // The link is cut only if operator, pin and speaker all match, so an end that now belongs to
    // another channel is left alone.
    if (other && other->peer == this && other->peerPin == pin && speaker.isSameSpeaker(other->peerSpeaker))
    {
        other->peer = nullptr;
        other->peerPin = 0;
        other->peerSpeaker = ASpeakerProperty::kUndefined;
    }
}

// Links one channel from this end and then has the peer do the same. When A's output is joined to
// B's input, A parts from its old peer, stores B and calls B; B parts from its own old peer,
// stores A and calls A again, which finds its end already matching and returns. A null peer only
// disconnects. Both channels must exist beforehand, since no speaker is added here.
void QebOperator::connect(bool input, int32 pin, const ASpeakerProperty& speaker, QebOperator* peer,
                          int32 peerPin, const ASpeakerProperty& peerSpeaker)
{
    QebSpeakerConnection* connection = connectionOf(input, pin, speaker);
    if (!connection) return;
    // Besides ending the recursion, this leaves a link that is asked for twice untouched.
    if (connection->peer == peer && connection->peerPin == peerPin && peerSpeaker.isSameSpeaker(connection->peerSpeaker))
        return;
    disconnect(input, pin, speaker);
    if (!peer) return;
    connection->peer = peer;
    connection->peerPin = peerPin;
    connection->peerSpeaker = peerSpeaker.getType();
    // The peer finds its own end matching once it has set it, which ends the recursion.
    peer->connect(!input, peerPin, peerSpeaker, this, pin, speaker);
}

void QebOperator::connectOutput(int32 pin, const ASpeakerProperty& speaker, QebOperator* target, int32 targetPin,
                                const ASpeakerProperty& targetSpeaker)
{
    connect(false, pin, speaker, target, targetPin, targetSpeaker);
}

void QebOperator::connectInput(int32 pin, const ASpeakerProperty& speaker, QebOperator* source, int32 sourcePin,
                               const ASpeakerProperty& sourceSpeaker)
{
    connect(true, pin, speaker, source, sourcePin, sourceSpeaker);
}

void QebOperator::disconnectOutput(int32 pin, const ASpeakerProperty& speaker)
{
    disconnect(false, pin, speaker);
}

void QebOperator::disconnectInput(int32 pin, const ASpeakerProperty& speaker)
{
    disconnect(true, pin, speaker);
}

// Cuts the links but keeps the channels and their tables. An invalid pin is ignored.
void QebOperator::disconnectAllInputs(int32 pin)
{
    if (QebConnectionArrangement* arrangement = getInput(pin))
        for (int32 c = 0; c < arrangement->getChannelCount(); ++c)
            disconnect(true, pin, *arrangement->arrangement.getSpeaker(c));
}

void QebOperator::disconnectAllOutputs(int32 pin)
{
    if (QebConnectionArrangement* arrangement = getOutput(pin))
        for (int32 c = 0; c < arrangement->getChannelCount(); ++c)
            disconnect(false, pin, *arrangement->arrangement.getSpeaker(c));
}

ASpeakerProperty QebOperator::updateInputPin(int32 pin)
{
    return growPin(pin, true);
}

ASpeakerProperty QebOperator::updateOutputPin(int32 pin)
{
    return growPin(pin, false);
}

// Adds a channel by rebuilding the pin with one more speaker and then restoring the links. An
// invalid pin changes nothing and gives an undefined speaker.
ASpeakerProperty QebOperator::growPin(int32 pin, bool input)
{
    QebConnectionArrangement* current = input ? getInput(pin) : getOutput(pin);
    if (!current) return ASpeakerProperty(ASpeakerProperty::kUndefined);

    // One step beyond the largest speaker by magnitude, the first of equal ones winning.
    int32 next = 0;
    const ASpeakerArrangement& arrangement = current->arrangement;
    if (arrangement.getSpeakerCount() > 0)
    {
        int32 largest = arrangement.getSpeaker(0)->getType();
        for (int32 i = 1; i < arrangement.getSpeakerCount(); ++i)
        {
            const int32 type = arrangement.getSpeaker(i)->getType();
            if (ASpeakerProperty::magnitude(type) > ASpeakerProperty::magnitude(largest)) largest = type;
        }
        // The sign is kept: a largest code of 5 gives 6, and -5 gives -6. A largest code of 0
        // gives 2, while a pin without speakers leaves next at 0.
        next = largest > 0 ? largest + 1 : largest < 0 ? largest - 1 : 2;
    }

    struct Saved
    {
        QebOperator* peer;
        int32 peerPin;
        int32 peerSpeaker;
    };
    // Links are saved by value, because rebuilding the pin cuts them at both ends and destroys the
    // connection objects.
    std::vector<Saved> saved;
    for (int32 c = 0; c < current->getChannelCount(); ++c)
    {
        const QebSpeakerConnection* connection = current->connectionAt(c);
        saved.push_back({connection->peer, connection->peerPin, connection->peerSpeaker});
    }

    // A copy is needed, as the arrangement it is made from is destroyed with the old pin.
    ASpeakerArrangement grown(arrangement);
    grown.addSpeakerIfAbsent(next);
    if (input)
        setInputArrangement(pin, grown);
    else
        setOutputArrangement(pin, grown);

    // Looked up again, since current and arrangement refer to the pin that has just been replaced.
    QebConnectionArrangement* rebuilt = input ? getInput(pin) : getOutput(pin);
    // Restores links by channel index, which relies on the earlier speakers keeping their places
    // in the grown arrangement. Each connect also sets the peer's end again.
    for (size_t c = 0; c < saved.size(); ++c)
        if (saved[c].peer)
            connect(input, pin, *rebuilt->arrangement.getSpeaker(static_cast<int32>(c)), saved[c].peer,
                    saved[c].peerPin, ASpeakerProperty(saved[c].peerSpeaker));
    return ASpeakerProperty(next);
}

// Asks the peer at the time of the call, whereas isOutputUsedAt reads the flag that connectBuffers
// stored.
bool QebOperator::isOutputConsumed(int32 pin, const ASpeakerProperty& speaker) const
{
    const QebSpeakerConnection* connection = getOutputConnection(pin, speaker);
    return connection && connection->peer &&
           connection->peer->isInputUsed(connection->peerPin, ASpeakerProperty(connection->peerSpeaker));
}

bool QebOperator::hasOutputPeer(int32 pin, const ASpeakerProperty& speaker) const
{
    const QebSpeakerConnection* connection = getOutputConnection(pin, speaker);
    return connection && connection->peer;
}

// The input counterpart of isOutputConsumed: a linked channel is still not live if its peer
// reports the output inactive.
bool QebOperator::isInputLive(int32 pin, const ASpeakerProperty& speaker) const
{
    const QebSpeakerConnection* connection = getInputConnection(pin, speaker);
    return connection && connection->peer &&
           connection->peer->isOutputActive(connection->peerPin, ASpeakerProperty(connection->peerSpeaker));
}

bool QebOperator::hasInputPeer(int32 pin, const ASpeakerProperty& speaker) const
{
    const QebSpeakerConnection* connection = getInputConnection(pin, speaker);
    return connection && connection->peer;
}

// Climbs through enclosing operators to the first node that is not one. If that node is not a unit
// the answer is null, even if a unit lies further up.
QebProcessUnit* QebOperator::findUnit() const
{
    QebProcessNode* node = parent;
    while (node && node->isA("QebOperator"))
        node = node->getParent();
    return node && node->isA("QebProcessUnit") ? static_cast<QebProcessUnit*>(node) : nullptr;
}

double QebOperator::getTime() const
{
    return latency + (root ? static_cast<double>(root->getPosition()) * inverseSampleRate : 0.0);
}

// Differs from getTime only in reading the root's getCurrentPosition.
double QebOperator::getTimeNow() const
{
    return latency + (root ? static_cast<double>(root->getCurrentPosition()) * inverseSampleRate : 0.0);
}
