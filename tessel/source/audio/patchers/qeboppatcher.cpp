/*
 * Routes speakers from one patcher to the next, through an optional section operator and around
 * it. The routing is held as records, one list per speaker: the outputLists of the patcher in
 * front and the inputLists of this one together describe a junction. rebuildRouting turns these
 * records into live connections and adds splitters, mergers and a delay where a plain one-to-one
 * connection is not enough. process then runs those operators from flat lists. Edits to
 * arrangements or records take effect in the audio path once rebuildRouting has run. Peers and
 * neighbours are raw pointers, so links to an operator must be cut before it goes.
 */
#include "audio/patchers/qeboppatcher.h"
#include "audio/patchers/qeboppatcherrecords.h"

#include "audio/operators/qebopdelay.h"
#include "audio/operators/qebopmerger.h"
#include "audio/operators/qebopsplitter.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/cmref.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <limits>

CM_IMPLEMENT_CLASS(QebOpPatcher, QebOperator, 1);

namespace
{

// The code of the arrangement's own speaker that is the same speaker as `code`.
ASpeakerProperty ownSpeaker(const ASpeakerArrangement* arrangement, int32 code)
{
    // A null arrangement or a code it does not hold gives back the code that was asked for, so the
    // result can be used without a check.
    const int32 index = arrangement ? arrangement->findSpeaker(code) : -1;
    return ASpeakerProperty(index >= 0 ? arrangement->getSpeaker(index)->getType() : code);
}

} // namespace

QebOpPatcher::QebOpPatcher(const char16* patcherName) : QebOperator(patcherName) {}

QebOpPatcher::~QebOpPatcher()
{
    // The neighbours keep raw pointers to this patcher and its section: they
    // go, with the splitters this patcher ran for the junction in front.
    auto namesGone = [this](const QebSpeakerConnection& record)
    { return record.peer == this || (sectionOperator && record.peer == sectionOperator); };
    // Unlink only if the neighbour still points back; it may already have been joined to another
    // patcher. The lambda above reads sectionOperator when it is called, so both neighbours must
    // be cleaned before that member is set to null below, or records naming the section would stay
    // behind.
    if (next && next->previous == this)
    {
        for (auto& list : next->inputLists)
            patcherRemoveRecords(list.get(), namesGone);
        next->previous = nullptr;
    }
    if (previous && previous->next == this)
    {
        for (auto& list : previous->outputLists)
            patcherRemoveRecords(list.get(), namesGone);
        // These splitters belong to the previous patcher but were built by this one's
        // rebuildRouting, and their outputs lead into operators that are about to go.
        previous->dropSplitters();
        previous->next = nullptr;
    }

    QebOperator* section = sectionOperator;
    if (section)
    {
        // The section is detached and disconnected but not released: setSectionOperator takes no
        // reference of its own. Mergers, splitters and the delay are created here with new, so
        // dropOperator releases those.
        removeChild(section);
        sectionOperator = nullptr;
    }
    disconnectOperator(this);
    if (section) disconnectOperator(section);
    dropMergers();
    dropSplitters();
    dropInputDelay();
    chainEdited();
}

CmObject* QebOpPatcher::clone() const
{
    // The copy gets the name, the arrangements and the routing records. Neighbours, section and
    // the generated operators are not carried over, so its records describe a routing that has no
    // live connections yet.
    auto* copy = new QebOpPatcher;
    copy->setName(name);
    copyRoutingTo(*copy);
    return copy;
}

void QebOpPatcher::copyRoutingTo(QebOpPatcher& copy) const
{
    // The arrangements are set directly and not through applyArrangement, which would merge in
    // fixed speakers and touch neighbours. The tables copied below are indexed by speaker
    // position, so they must go with exactly these arrangements.
    copy.fixedArrangement.assign(fixedArrangement);
    if (const ASpeakerArrangement* input = getInputArrangement(0)) copy.setInputArrangement(0, *input);
    if (const ASpeakerArrangement* output = getOutputArrangement(0)) copy.setOutputArrangement(0, *output);
    auto copyTable = [](const RoutingTable& from, RoutingTable& to)
    {
        to.clear();
        for (const auto& list : from)
        {
            auto copied = std::make_unique<QebRoutingList>();
            // New records are made, but the peer pointers in them are the same raw pointers: the
            // copy names the operators the original is routed to.
            for (const auto& record : *list)
                patcherAppendRecord(*copied, record->peer, record->peerPin, record->peerSpeaker);
            to.push_back(std::move(copied));
        }
    };
    copyTable(inputLists, copy.inputLists);
    copyTable(outputLists, copy.outputLists);
}

// ---------------------------------------------------------------------------
// Node and operator behaviour

void QebOpPatcher::prepare()
{
    QebOperator::prepare();
    const int64 latencyNow = sectionOperator ? sectionOperator->getLatencySamples() : 0;
    // The bypass delay gets its length when it is created, so a new section latency needs a full
    // rebuild. If the latency goes from 0 to 64 samples, the rebuild puts a 64-sample delay into
    // the bypass; if it returns to 0, the rebuild leaves the delay out.
    if (latencyNow != sectionLatency)
    {
        sectionLatency = latencyNow;
        rebuildRouting();
    }
}

bool QebOpPatcher::process() QUIVRA_NONBLOCKING
{
    // The order follows the signal. Splitters feed both the section and the bypass, so they run
    // first; mergers sum the section's output with the delayed bypass, so they run last. The
    // splitters are owned by the previous patcher but run here, which means a patcher's own
    // splitters are run by its next one. Only the plain arrays kept by syncBlockLists are read.
    if (previous)
        for (int32 i = 0; i < previous->splitterItemCount; ++i)
            previous->splitterItems[i]->process();
    if (sectionOperator) sectionOperator->process();
    if (inputDelay) inputDelay->process();
    for (int32 i = 0; i < mergerItemCount; ++i)
        mergerItems[i]->process();
    return true;
}

// A step keeps its kind in the bits an operator's alignment leaves free.
static_assert(alignof(QebOperator) > QebOpPatcher::kStepKindMask);

void QebOpPatcher::setEnabled(bool state)
{
    QebOperator::setEnabled(state);
    chainEdited();
}

// The steps of `process` above, with the silence the walk hands on:
// `setInputSilent` reaches the section before anything runs and its output
// silence is taken after the mergers.
int32 QebOpPatcher::appendBlockSteps(BlockStep* steps, int32 count, int32 capacity,
                                     int32* silenceEnd) const QUIVRA_NONBLOCKING
{
    // Appends one step: the operator's address with the kind in its low bits. When the list is
    // full, count becomes -1 and stays there, so later pushes do nothing and the caller gets -1
    // instead of a shortened list.
    auto push = [&](const QebOperator* op, BlockStep kind)
    {
        if (count < 0) return;
        if (count >= capacity)
        {
            count = -1;
            return;
        }
        // An operator that marks its idle blocks is asked before it runs.
        if (op->marksIdleBlocks())
            kind = kind == kStepRun ? kStepIdleRun : kind;
        steps[count++] = reinterpret_cast<BlockStep>(op) | kind;
    };
    // When the block can't be spelled out as single steps, one step stands for the whole patcher.
    if (!hasPlainBlock())
    {
        push(this, kStepPatcher);
        return count;
    }
    // Example: an aware section with two splitters in front and one merger gives six steps:
    // silent-in for the section, both splitters, the section, the merger, then silent-out for the
    // section. The same section with no splitters and no tail needs just one step,
    // kStepSectionAll.
    const int32 split = previous ? previous->splitterItemCount : 0;
    const bool tail = inputDelay || mergerItemCount > 0;
    const bool aware = sectionOperator && sectionOperator->takesPartInSilence();
    if (aware && split > 0) push(sectionOperator, kStepSilentIn);
    for (int32 i = 0; i < split; ++i)
        push(previous->splitterItems[i], kStepRun);
    // Notes the index of the first section in the walk that takes no part in silence and stands
    // alone, with no splitters, delay or mergers. A value already set by an earlier patcher is
    // kept, and a null pointer means the caller does not ask.
    if (sectionOperator && !aware && split == 0 && !tail && count >= 0 && silenceEnd && *silenceEnd < 0)
        *silenceEnd = count;
    if (sectionOperator)
        push(sectionOperator, split > 0 || !aware ? kStepRun : tail ? kStepSection : kStepSectionAll);
    if (inputDelay) push(inputDelay, kStepRun);
    for (int32 i = 0; i < mergerItemCount; ++i)
        push(mergerItems[i], kStepRun);
    if (sectionOperator && (split > 0 || tail)) push(sectionOperator, kStepSilentOut);
    return count;
}

bool QebOpPatcher::connectBuffers(ABufferPool* pool)
{
    // A patcher connects the operators it owns. That includes its splitters, although the next
    // patcher runs them.
    if (sectionOperator) sectionOperator->connectBuffers(pool);
    if (inputDelay) inputDelay->connectBuffers(pool);
    for (QebOperator* merger : mergers)
        merger->connectBuffers(pool);
    for (QebOperator* splitter : splitters)
        splitter->connectBuffers(pool);
    return true;
}

void QebOpPatcher::selectBufferSet(int32 index) QUIVRA_NONBLOCKING
{
    // Goes straight to the node's version, since the patcher allocates no buffer sets that would
    // have to be switched.
    QebProcessNode::selectBufferSet(index);
}

void QebOpPatcher::markChanged()
{
    if (sectionOperator) sectionOperator->markChanged();
}

bool QebOpPatcher::takeChanged()
{
    return sectionOperator && sectionOperator->takeChanged();
}

bool QebOpPatcher::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    // A patcher has the same speakers on both sides, so the request becomes the union of the two,
    // input speakers first. Input {1, 2} with output {2, 3} gives {1, 2, 3}. The arguments are
    // left as they came.
    ASpeakerArrangement both(input);
    for (int32 i = 0; i < output.getSpeakerCount(); ++i)
    {
        const int32 code = output.getSpeaker(i)->getType();
        if (both.findSpeaker(code) < 0) both.addSpeaker(code);
    }
    return applyArrangement(both, true);
}

// The two queries follow the connections to the neighbours. They are asked
// while buffers are connected, on the GUI thread under suspension; the base
// declares them non-blocking for the operators that answer from fixed state.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

bool QebOpPatcher::isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    // The patcher is a pass-through: what goes into a speaker comes out at the same speaker. So an
    // input counts as used if whoever is connected to the matching output uses it. With several
    // patchers in a row the question travels on until another operator answers or a connection is
    // missing. Pins other than 0 answer false.
    const QebSpeakerConnection* connection = pin == 0 ? getOutputConnection(0, speaker) : nullptr;
    return connection && connection->peer &&
           connection->peer->isInputUsed(connection->peerPin, ASpeakerProperty(connection->peerSpeaker));
}

bool QebOpPatcher::isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    // The mirror of isInputUsed: the question goes backwards, to the source connected at the
    // input.
    const QebSpeakerConnection* connection = pin == 0 ? getInputConnection(0, speaker) : nullptr;
    return connection && connection->peer &&
           connection->peer->isOutputActive(connection->peerPin, ASpeakerProperty(connection->peerSpeaker));
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

float* QebOpPatcher::getInputBuffer(int32 pin, const ASpeakerProperty& speaker) const
{
    const QebSpeakerConnection* connection = pin == 0 ? getOutputConnection(0, speaker) : nullptr;
    // Null tells a writer that nobody takes this speaker. getOutputBuffer differs on purpose of
    // use: a reader with no source gets the shared silence and can read on without a check.
    if (!connection || !connection->peer) return nullptr;
    return connection->peer->getInputBuffer(connection->peerPin, ASpeakerProperty(connection->peerSpeaker));
}

float* QebOpPatcher::getOutputBuffer(int32 pin, const ASpeakerProperty& speaker) const
{
    const QebSpeakerConnection* connection = pin == 0 ? getInputConnection(0, speaker) : nullptr;
    if (!connection || !connection->peer) return silenceBuffer();
    return connection->peer->getOutputBuffer(connection->peerPin, ASpeakerProperty(connection->peerSpeaker));
}

int32 QebOpPatcher::auxBusCount() const
{
    return sectionOperator ? sectionOperator->auxBusCount() : 0;
}

QebOperator* QebOpPatcher::auxBusAt(int32 index) const
{
    return sectionOperator ? sectionOperator->auxBusAt(index) : nullptr;
}

int64 QebOpPatcher::getLatencySamples() const QUIVRA_NONBLOCKING
{
    // A disabled patcher routes around its section, so the section's latency must not count.
    return isEnabled() && sectionOperator ? sectionOperator->getLatencySamples() : 0;
}

// The patcher holds no audio of its own; getInputBuffer and getOutputBuffer hand out the buffers
// of connected peers. Hence there is nothing to allocate or reset here.
void QebOpPatcher::allocateBufferSets() {}

void QebOpPatcher::resetBufferTables() {}

// ---------------------------------------------------------------------------
// Arrangements and the routing table

void QebOpPatcher::effectiveArrangement(const ASpeakerArrangement& arrangement,
                                        ASpeakerArrangement& out) const
{
    // The requested speakers keep their order and missing fixed ones are added behind them.
    // Request {2} with fixed {1, 2} gives {2, 1}: a request can add speakers but can't take away a
    // fixed one.
    out.removeAll();
    for (const ASpeakerArrangement* part : {&arrangement, &fixedArrangement})
        for (int32 i = 0; i < part->getSpeakerCount(); ++i)
        {
            const int32 code = part->getSpeaker(i)->getType();
            if (out.findSpeaker(code) < 0) out.addSpeaker(code);
        }
}

void QebOpPatcher::remapTable(RoutingTable& table, const ASpeakerArrangement& from,
                              const ASpeakerArrangement& to)
{
    // List i belongs to speaker i, so lists must move when the speakers do. Going from {1, 2} to
    // {2, 3}, the list of 2 moves from place 1 to place 0, 3 gets an empty list, and the records
    // of 1 are dropped with the old table. A list that has already been moved out is null, and an
    // empty one takes its place.
    RoutingTable remapped;
    for (int32 i = 0; i < to.getSpeakerCount(); ++i)
    {
        const int32 old = from.findSpeaker(to.getSpeaker(i)->getType());
        if (old >= 0 && old < static_cast<int32>(table.size()) && table[static_cast<size_t>(old)])
            remapped.push_back(std::move(table[static_cast<size_t>(old)]));
        else
            remapped.push_back(std::make_unique<QebRoutingList>());
    }
    table = std::move(remapped);
}

bool QebOpPatcher::applyArrangement(const ASpeakerArrangement& arrangement, bool propagate)
{
    // A copy, because the set calls below replace the arrangement it comes from, while remapTable
    // and connectDefaults still need the former state.
    const ASpeakerArrangement old(*getInputArrangement(0));
    if (old.isSameAs(arrangement)) return true;

    ASpeakerArrangement effective;
    effectiveArrangement(arrangement, effective);
    // Both tables must be remapped before the arrangements are replaced: the old speaker positions
    // are the key to the old lists.
    remapTable(inputLists, old, effective);
    remapTable(outputLists, *getOutputArrangement(0), effective);
    setInputArrangement(0, effective);
    setOutputArrangement(0, effective);

    // Records on both neighbours may still name a speaker this patcher has just lost. They are
    // removed from the previous patcher's outputs and the next one's inputs, so the two sides of a
    // junction stay in agreement.
    dropPreviousRecordsToGone();
    if (next)
        for (auto& list : next->inputLists)
            patcherRemoveRecords(list.get(),
                                 [&](const QebSpeakerConnection& record) {
                                     return record.peer == this && record.peerPin == 0 &&
                                            effective.findSpeaker(record.peerSpeaker) < 0;
                                 });

    if (propagate && next)
    {
        // Taken before the next patcher changes, so connectDefaults can tell whether either side
        // of that junction differs from before and leaves it alone if not. The nested call carries
        // the change on down the chain until a patcher already has the arrangement or has no next.
        const ASpeakerArrangement nextOld(*next->getInputArrangement(0));
        next->applyArrangement(effective, true);
        next->connectDefaults(old, nextOld, true);
        next->rebuildRouting();
        changed(1);
    }
    return true;
}

void QebOpPatcher::dropPreviousRecordsToGone()
{
    if (!previous) return;
    const ASpeakerArrangement& mine = *getInputArrangement(0);
    for (auto& list : previous->outputLists)
        patcherRemoveRecords(list.get(),
                             [&](const QebSpeakerConnection& record) {
                                 return record.peer == this && record.peerPin == 0 &&
                                        mine.findSpeaker(record.peerSpeaker) < 0;
                             });
}

void QebOpPatcher::clearJunction()
{
    // A junction is stored in two halves, and both are emptied together. Live connections stay as
    // they are until rebuildRouting.
    if (previous)
        for (auto& list : previous->outputLists)
            list->clear();
    for (auto& list : inputLists)
        list->clear();
}

void QebOpPatcher::resetJunction(bool throughSection)
{
    clearJunction();
    // Empty arrangements stand in for the former state, so the comparison in connectDefaults sees
    // a change whenever either side has speakers. With none on both sides there is nothing to
    // connect.
    connectDefaults(ASpeakerArrangement(), ASpeakerArrangement(), throughSection);
}

void QebOpPatcher::connectDefaults(const ASpeakerArrangement& previousOutput,
                                   const ASpeakerArrangement& input, bool throughSection)
{
    if (!previous) return;
    const ASpeakerArrangement* previousArrangement = previous->getOutputArrangement(0);
    const ASpeakerArrangement* ownArrangement = getInputArrangement(0);
    if (previousOutput.isSameAs(*previousArrangement) && input.isSameAs(*ownArrangement)) return;

    // Working copies: speakers are struck off as the section takes them, and what is left in
    // fromPrevious is offered to the bypass.
    ASpeakerArrangement fromPrevious(*previousArrangement);
    ASpeakerArrangement intoThis(*ownArrangement);
    clearJunction();

    if (sectionOperator)
    {
        // The section must settle its arrangement first, since the speakers it ends up with decide
        // what can be routed through it.
        if (throughSection) adaptSectionOperator();
        // The section's speakers that no record feeds or takes yet.
        ASpeakerArrangement sectionIn;
        ASpeakerArrangement sectionOut;
        if (const ASpeakerArrangement* in = sectionOperator->getInputArrangement(0)) sectionIn.assign(*in);
        if (const ASpeakerArrangement* out = sectionOperator->getOutputArrangement(0))
            sectionOut.assign(*out);
        for (auto& list : previous->outputLists)
            for (const auto& record : *list)
                if (record->peer == sectionOperator && record->peerPin == 0)
                    sectionIn.removeSpeaker(record->peerSpeaker);
        for (auto& list : inputLists)
            for (const auto& record : *list)
                if (record->peer == sectionOperator && record->peerPin == 0)
                    sectionOut.removeSpeaker(record->peerSpeaker);

        // Runs backwards because removeSpeakerAt moves up the speakers behind the removed one;
        // going forwards would skip some.
        for (int32 i = fromPrevious.getSpeakerCount() - 1; i >= 0; --i)
        {
            const ASpeakerProperty speaker(*fromPrevious.getSpeaker(i));
            if (!patcherHasSpeaker(&sectionIn, speaker.getType())) continue;
            previous->addOutputConnection(speaker, sectionOperator, 0,
                                          ownSpeaker(&sectionIn, speaker.getType()));
            fromPrevious.removeSpeakerAt(i);
        }
        // The same for the way out of the section, with the records held on this patcher's input
        // side.
        for (int32 i = intoThis.getSpeakerCount() - 1; i >= 0; --i)
        {
            const ASpeakerProperty speaker(*intoThis.getSpeaker(i));
            if (!patcherHasSpeaker(&sectionOut, speaker.getType())) continue;
            addInputConnection(speaker, sectionOperator, 0, ownSpeaker(&sectionOut, speaker.getType()));
            intoThis.removeSpeakerAt(i);
        }
    }

    // What neither side of the section took goes around it.
    for (int32 i = 0; i < fromPrevious.getSpeakerCount(); ++i)
    {
        const ASpeakerProperty speaker(*fromPrevious.getSpeaker(i));
        // The test uses the whole own arrangement. A speaker the section gives out but does not
        // take in therefore gets two sources, section and bypass, and rebuildRouting joins them in
        // a merger.
        if (!patcherHasSpeaker(ownArrangement, speaker.getType())) continue;
        const ASpeakerProperty mine = ownSpeaker(ownArrangement, speaker.getType());
        // A bypass is recorded on both sides. When connections are built, joinSource skips the
        // input record and joinDestination works from the output record, so the path is made once.
        previous->addOutputConnection(speaker, this, 0, mine);
        addInputConnection(mine, previous, 0, speaker);
    }
}

void QebOpPatcher::addInputConnection(const ASpeakerProperty& speaker, QebOperator* peer,
                                      int32 arrangementIndex, const ASpeakerProperty& peerSpeaker)
{
    // A speaker outside the arrangement has no list, and the request is dropped silently. Only a
    // record is added; the live connection comes with rebuildRouting.
    if (QebRoutingList* list = getInputConnections(speaker))
        patcherAppendRecord(*list, peer, arrangementIndex, peerSpeaker.getType());
}

void QebOpPatcher::addOutputConnection(const ASpeakerProperty& speaker, QebOperator* peer,
                                       int32 arrangementIndex, const ASpeakerProperty& peerSpeaker)
{
    if (QebRoutingList* list = getOutputConnections(speaker))
        patcherAppendRecord(*list, peer, arrangementIndex, peerSpeaker.getType());
}

QebRoutingList* QebOpPatcher::getInputConnections(const ASpeakerProperty& speaker) const
{
    // The second bound covers a table with fewer lists than the arrangement has speakers; such a
    // speaker counts as having no list.
    const int32 index = getInputArrangement(0)->findSpeaker(speaker.getType());
    return index >= 0 && index < static_cast<int32>(inputLists.size())
               ? inputLists[static_cast<size_t>(index)].get()
               : nullptr;
}

QebRoutingList* QebOpPatcher::getOutputConnections(const ASpeakerProperty& speaker) const
{
    const int32 index = getOutputArrangement(0)->findSpeaker(speaker.getType());
    return index >= 0 && index < static_cast<int32>(outputLists.size())
               ? outputLists[static_cast<size_t>(index)].get()
               : nullptr;
}

bool QebOpPatcher::setSectionOperator(QebOperator* op, bool adoptArrangement, bool resetToDefaults)
{
    // A section sits between two patchers. Without one in front nothing is changed.
    if (!previous) return adoptArrangement;
    if (sectionOperator)
    {
        removeChild(sectionOperator);
        sectionOperator = nullptr;
        // The records still name the old section and must go. If a new operator follows with
        // defaults, the reset below does this once the new section is in place, so it is left out
        // here.
        if (!op || !resetToDefaults) resetJunction(true);
    }
    // Cleared before any new arrangement is applied, or the old section's speakers would be merged
    // back in by effectiveArrangement.
    fixedArrangement.removeAll();
    if (adoptArrangement)
    {
        if (op)
            if (const ASpeakerArrangement* output = op->getOutputArrangement(0))
            {
                // The section's output speakers become fixed, so later requests from the chain
                // can't remove them. With a section output of {1, 2} and {2, 3} in front, the
                // patcher gets {1, 2, 3}, of which 1 and 2 are fixed.
                fixedArrangement.assign(*output);
                fixedArrangement.sortSpeakers();
            }
        // The section's speakers first, then what the chain in front adds.
        ASpeakerArrangement wanted(fixedArrangement);
        const ASpeakerArrangement& theirs = *previous->getOutputArrangement(0);
        for (int32 i = 0; i < theirs.getSpeakerCount(); ++i)
            if (wanted.findSpeaker(theirs.getSpeaker(i)->getType()) < 0)
                wanted.addSpeaker(theirs.getSpeaker(i)->getType());
        applyArrangement(wanted, true);
    }
    if (op)
    {
        // Set before the junction is reset, because connectDefaults and adaptSectionOperator read
        // the member.
        sectionOperator = op;
        addChild(op);
        // Defaults replace all records of the junction. Otherwise the records stay, and only those
        // are removed that the section can't serve after adapting.
        if (resetToDefaults)
            resetJunction(true);
        else
            adaptSectionOperator();
    }
    rebuildRouting();
    chainEdited();
    changed(1);
    return true;
}

QebOperator* QebOpPatcher::getSectionOperator() const
{
    return sectionOperator;
}

void QebOpPatcher::adaptSectionOperator()
{
    if (!previous || !sectionOperator) return;
    const ASpeakerArrangement* previousArrangement = previous->getOutputArrangement(0);
    const ASpeakerArrangement* ownArrangement = getInputArrangement(0);
    const ASpeakerArrangement* sectionIn = sectionOperator->getInputArrangement(0);
    const ASpeakerArrangement* sectionOut = sectionOperator->getOutputArrangement(0);
    if (sectionIn && sectionOut && sectionIn->isSameAs(*previousArrangement) &&
        sectionOut->isSameAs(*ownArrangement))
        return;

    // setArrangement takes its arguments by non-const reference, so the section gets copies and
    // the patchers' own arrangements can't be altered by it. It may also settle on something else,
    // which is why the arrangements are fetched again afterwards.
    ASpeakerArrangement input(*previousArrangement);
    ASpeakerArrangement output(*ownArrangement);
    sectionOperator->setArrangement(input, output);

    // Against what the section operator really took.
    sectionIn = sectionOperator->getInputArrangement(0);
    sectionOut = sectionOperator->getOutputArrangement(0);
    QebOperator* section = sectionOperator;
    // Both halves are pruned: records into speakers the section does not take, and records from
    // speakers it does not give. Bypass records name a patcher as their peer and are not touched.
    for (auto& list : previous->outputLists)
        patcherRemoveRecords(list.get(),
                             [&](const QebSpeakerConnection& record)
                             {
                                 return record.peer == section && record.peerPin == 0 &&
                                        !patcherHasSpeaker(sectionIn, record.peerSpeaker);
                             });
    for (auto& list : inputLists)
        patcherRemoveRecords(list.get(),
                             [&](const QebSpeakerConnection& record)
                             {
                                 return record.peer == section && record.peerPin == 0 &&
                                        !patcherHasSpeaker(sectionOut, record.peerSpeaker);
                             });
}

void QebOpPatcher::setPrevious(QebOpPatcher* patcher)
{
    // Sets this side of the link only; the neighbour's pointer back needs its own call.
    previous = patcher;
    chainEdited();
}

void QebOpPatcher::setNext(QebOpPatcher* patcher)
{
    next = patcher;
    chainEdited();
}

void QebOpPatcher::resetRouting()
{
    QebOperator* section = sectionOperator;
    if (section)
    {
        removeChild(section);
        sectionOperator = nullptr;
    }
    fixedArrangement.removeAll();
    // Both neighbours are let go before the empty arrangement is applied, so it neither spreads
    // down the chain nor prunes their records. The fixed speakers were cleared above for a like
    // reason: they would be merged into the empty arrangement.
    previous = nullptr;
    next = nullptr;
    applyArrangement(ASpeakerArrangement(), true);
    disconnectOperator(this);
    if (section) disconnectOperator(section);
    dropMergers();
    dropSplitters();
    dropInputDelay();
    setEnabled(true);
    chainEdited();
}

// ---------------------------------------------------------------------------
// Rebuilding the operator connections

void QebOpPatcher::rebuildRouting()
{
    // The input side: what reaches this patcher from the section operator.
    for (int32 pin = 0; pin < getInputCount(); ++pin)
        disconnectAllInputs(pin);
    // Cuts the section on both sides, so its outputs are joined again in the first half and its
    // inputs in the second.
    if (sectionOperator) disconnectOperator(sectionOperator);
    dropMergers();
    dropInputDelay();

    // The input side is built first because resolveBypass looks at what already feeds a speaker:
    // with the section connected there, it knows to put a merger in between.
    const ASpeakerArrangement& own = *getInputArrangement(0);
    if (isEnabled())
        for (int32 i = 0; i < own.getSpeakerCount() && i < static_cast<int32>(inputLists.size()); ++i)
        {
            const ASpeakerProperty speaker(*own.getSpeaker(i));
            for (const auto& record : *inputLists[static_cast<size_t>(i)])
            {
                // A record whose peer has gone or no longer has that speaker is passed over, not
                // deleted, so it can take effect again if a later rebuild finds the speaker.
                if (!record->peer || !patcherHasSpeaker(record->peer->getOutputArrangement(record->peerPin),
                                                        record->peerSpeaker))
                    continue;
                joinSource(speaker, {record->peer, record->peerPin, record->peerSpeaker});
            }
        }

    // The first patcher of a chain has no junction in front and is done here.
    if (!previous) return;

    // The output side of the previous patcher: into the section and around it.
    for (int32 pin = 0; pin < previous->getOutputCount(); ++pin)
        previous->disconnectAllOutputs(pin);
    previous->dropSplitters();

    // Splitters are collected here so that joinDestination can tell one made in this run from a
    // splitter that is an ordinary peer. The previous patcher takes the list over at the end, and
    // its flat block list is then refreshed.
    std::vector<QebOperator*> madeSplitters;
    const ASpeakerArrangement& theirs = *previous->getOutputArrangement(0);
    for (int32 i = 0; i < theirs.getSpeakerCount(); ++i)
    {
        const ASpeakerProperty speaker(*theirs.getSpeaker(i));
        if (!isEnabled())
        {
            // A disabled patcher takes the previous outputs straight, speaker by speaker.
            if (patcherHasSpeaker(&own, speaker.getType()))
                previous->connectOutput(0, speaker, this, 0, ownSpeaker(&own, speaker.getType()));
            continue;
        }
        // A speaker without a list in the table has no records to follow.
        if (i >= static_cast<int32>(previous->outputLists.size())) continue;
        for (const auto& record : *previous->outputLists[static_cast<size_t>(i)])
        {
            if (!record->peer ||
                !patcherHasSpeaker(record->peer->getInputArrangement(record->peerPin), record->peerSpeaker))
                continue;
            joinDestination(previous, speaker, {record->peer, record->peerPin, record->peerSpeaker},
                            madeSplitters);
        }
    }
    previous->splitters = std::move(madeSplitters);
    previous->syncBlockLists();
}

QebOperator* QebOpPatcher::makeMerger(const Endpoint& first, const ASpeakerProperty& target)
{
    // The merger is put between an existing source and the target speaker: the old source goes to
    // its input 0, its output to the target, and input 1 is left for the caller to connect.
    auto* merger = new QebOpMerger(kMergerName);
    addChild(merger);
    const ASpeakerArrangement& inputs = *merger->getInputArrangement(0);
    const ASpeakerProperty output(*merger->getOutputArrangement(0)->getSpeaker(0));
    // The target has to be free before the merger's output can take it. The old source is passed
    // in as an Endpoint copy, so it outlives this disconnect.
    disconnectInput(0, target);
    merger->connectInput(0, *inputs.getSpeaker(0), first.op, first.pin, ASpeakerProperty(first.speaker));
    merger->connectOutput(0, output, this, 0, target);
    mergers.push_back(merger);
    syncBlockLists();
    return merger;
}

bool QebOpPatcher::isOwnMerger(const QebOperator* op) const
{
    return std::find(mergers.begin(), mergers.end(), op) != mergers.end();
}

void QebOpPatcher::joinSource(const ASpeakerProperty& speaker, const Endpoint& source)
{
    // Bypasses are joined from the previous patcher's side.
    if (source.op->isA("QebOpPatcher")) return;
    const QebSpeakerConnection* current = getInputConnection(0, speaker);
    if (!current) return;
    const ASpeakerProperty sourceSpeaker(source.speaker);
    // Sources are joined one at a time. The first is connected directly; the second replaces it
    // with a merger that takes both; a third gets a further channel on that merger from
    // updateInputPin. So a speaker with one source costs no extra operator.
    if (!current->peer)
    {
        connectInput(0, speaker, source.op, source.pin, sourceSpeaker);
        return;
    }
    if (isOwnMerger(current->peer))
    {
        QebOperator* merger = current->peer;
        const ASpeakerProperty channel = merger->updateInputPin(0);
        merger->connectInput(0, channel, source.op, source.pin, sourceSpeaker);
        return;
    }
    QebOperator* merger = makeMerger({current->peer, current->peerPin, current->peerSpeaker}, speaker);
    merger->connectInput(0, *merger->getInputArrangement(0)->getSpeaker(1), source.op, source.pin,
                         sourceSpeaker);
}

void QebOpPatcher::joinDestination(QebOpPatcher* owner, const ASpeakerProperty& speaker,
                                   const Endpoint& destination, std::vector<QebOperator*>& madeSplitters)
{
    // A destination that is a patcher is a bypass, and its real end may be a merger or the delay.
    // If the patcher can't take the speaker, nothing is connected.
    Endpoint target = destination;
    if (destination.op->isA("QebOpPatcher") &&
        !static_cast<QebOpPatcher*>(destination.op)
             ->resolveBypass(ASpeakerProperty(destination.speaker), target))
        return;

    const QebSpeakerConnection* current = owner->getOutputConnection(0, speaker);
    if (!current) return;
    const ASpeakerProperty targetSpeaker(target.speaker);
    // The mirror of joinSource: the first destination is connected directly, the second brings in
    // a splitter that feeds both, and further ones add channels to it.
    if (!current->peer)
    {
        owner->connectOutput(0, speaker, target.op, target.pin, targetSpeaker);
        return;
    }
    if (std::find(madeSplitters.begin(), madeSplitters.end(), current->peer) != madeSplitters.end())
    {
        QebOperator* splitter = current->peer;
        const ASpeakerProperty channel = splitter->updateOutputPin(0);
        splitter->connectOutput(0, channel, target.op, target.pin, targetSpeaker);
        return;
    }

    // Copied before disconnectOutput, which clears the connection that current points to.
    const Endpoint old{current->peer, current->peerPin, current->peerSpeaker};
    auto* splitter = new QebOpSplitter(kSplitterName);
    owner->addChild(splitter);
    owner->disconnectOutput(0, speaker);
    const ASpeakerArrangement& outputs = *splitter->getOutputArrangement(0);
    splitter->connectOutput(0, *outputs.getSpeaker(0), old.op, old.pin, ASpeakerProperty(old.speaker));
    splitter->connectOutput(0, *outputs.getSpeaker(1), target.op, target.pin, targetSpeaker);
    splitter->connectInput(0, *splitter->getInputArrangement(0)->getSpeaker(0), owner, 0, speaker);
    madeSplitters.push_back(splitter);
}

bool QebOpPatcher::resolveBypass(const ASpeakerProperty& speaker, Endpoint& resolved)
{
    const ASpeakerArrangement* own = getInputArrangement(0);
    // Returns false when there is no way around: no patcher in front, or this patcher lacks the
    // speaker.
    if (!previous || !patcherHasSpeaker(own, speaker.getType())) return false;
    const ASpeakerProperty mine = ownSpeaker(own, speaker.getType());

    // The bypass waits for the section operator's latency.
    const int64 latencyNow = getLatencySamples();
    ASpeakerProperty delayChannel;
    // One delay serves the bypassed speakers of this patcher, a channel for each. With a latency
    // of 64 samples and two such speakers, the first call creates a 64-sample delay and uses its
    // channel -1, and the second gets a new channel from updatePins.
    if (latencyNow > 0)
    {
        if (!inputDelay)
        {
            ASpeakerArrangement one;
            one.addSpeaker(-1);
            const auto samples =
                static_cast<int32>(std::min<int64>(latencyNow, std::numeric_limits<int32>::max()));
            // The latency is 64 bits wide and the delay length 32, so it was limited to 2147483647
            // above; a plain cast could turn a larger value negative.
            inputDelay = new QebOpDelay(kInputDelayName, one, samples, blockSize);
            addChild(inputDelay);
            chainEdited();
            delayChannel = ASpeakerProperty(-1);
        }
        else
            delayChannel = static_cast<QebOpDelay*>(inputDelay)->updatePins();
    }

    // Where the bypass ends: the delay's channel when it has one, else `direct`.
    auto through = [&](const Endpoint& direct)
    {
        // Without latency the bypass ends at the direct endpoint. Otherwise the delay's output is
        // connected to it here, and the caller is given the delay's input on the same channel to
        // connect the source to.
        if (!inputDelay || latencyNow <= 0)
        {
            resolved = direct;
            return;
        }
        inputDelay->connectOutput(0, delayChannel, direct.op, direct.pin, ASpeakerProperty(direct.speaker));
        resolved = {inputDelay, 0, delayChannel.getType()};
    };

    // Three cases: the speaker already has a merger and the bypass gets a new channel on it; it
    // has a single source, which moves to input 0 of a new merger while the bypass takes input 1;
    // or it is free and the bypass goes straight in.
    const QebSpeakerConnection* current = getInputConnection(0, mine);
    if (current && current->peer && isOwnMerger(current->peer))
    {
        QebOperator* merger = current->peer;
        through({merger, 0, merger->updateInputPin(0).getType()});
    }
    else if (current && current->peer)
    {
        QebOperator* merger = makeMerger({current->peer, current->peerPin, current->peerSpeaker}, mine);
        through({merger, 0, merger->getInputArrangement(0)->getSpeaker(1)->getType()});
    }
    else
        through({this, 0, mine.getType()});
    return true;
}

// ---------------------------------------------------------------------------
// Owned operators

void QebOpPatcher::disconnectOperator(QebOperator* op)
{
    for (int32 pin = 0; pin < op->getInputCount(); ++pin)
        op->disconnectAllInputs(pin);
    for (int32 pin = 0; pin < op->getOutputCount(); ++pin)
        op->disconnectAllOutputs(pin);
}

void QebOpPatcher::dropOperator(QebOperator* op)
{
    if (!op) return;
    // The order matters: connections are cut and the parent lets go while the operator still
    // exists. The release may destroy it, so the pointer must not be used afterwards.
    disconnectOperator(op);
    if (QebProcessNode* owner = op->getParent()) owner->removeChild(op);
    op->releaseRef();
}

void QebOpPatcher::dropMergers()
{
    // The list is emptied and the block list refreshed before anything is released, so process has
    // no pointer to an operator that is being dropped.
    std::vector<QebOperator*> dropped;
    dropped.swap(mergers);
    syncBlockLists();
    for (QebOperator* merger : dropped)
        dropOperator(merger);
}

void QebOpPatcher::dropSplitters()
{
    std::vector<QebOperator*> dropped;
    dropped.swap(splitters);
    syncBlockLists();
    for (QebOperator* splitter : dropped)
        dropOperator(splitter);
}

void QebOpPatcher::dropInputDelay()
{
    // The same order as for the mergers: the member is cleared first, then the operator is
    // released. A missing delay is fine, as dropOperator ignores null.
    QebOperator* dropped = inputDelay;
    inputDelay = nullptr;
    chainEdited();
    dropOperator(dropped);
}

void QebOpPatcher::syncBlockLists()
{
    // Mirrors the vectors as plain pointers and counts for process and appendBlockSteps. Adding to
    // a vector can move its storage, so this must be called after any change to mergers or
    // splitters, or the pointers would be stale.
    mergerItems = mergers.data();
    mergerItemCount = static_cast<int32>(mergers.size());
    splitterItems = splitters.data();
    splitterItemCount = static_cast<int32>(splitters.size());
    chainEdited();
}

QebOperator* QebOpPatcher::getMerger(int32 index) const
{
    // An index out of range gives null.
    return index >= 0 && index < getMergerCount() ? mergers[static_cast<size_t>(index)] : nullptr;
}

QebOperator* QebOpPatcher::getSplitter(int32 index) const
{
    return index >= 0 && index < getSplitterCount() ? splitters[static_cast<size_t>(index)] : nullptr;
}
