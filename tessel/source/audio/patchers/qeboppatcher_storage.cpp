// The patcher's routing table as the project keeps it, and the edits of the
// routing editor. Records name their peer by a stored identifier (the
// neighbouring patcher, the section operator, or anything else), never by
// reference.

#include "audio/patchers/qeboppatcher.h"
#include "audio/patchers/qeboppatcherrecords.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/cmref.h"
#include "base/streams/fstream.h"

#include <algorithm>

namespace
{

// A record counts as a bypass only when it points at arrangement index 0 of the peer and names the
// given speaker. A record from left to right, or one to a higher index, is no match, so the bypass
// queries and edits below leave it alone.
bool patcherRecordTo(const QebSpeakerConnection& record, const QebOperator* peer, int32 code)
{
    return record.peer == peer && record.peerPin == 0 &&
           ASpeakerProperty(code).isSameSpeaker(record.peerSpeaker);
}

// Looser than patcherRecordTo: any index and any speaker of the peer will do. A null peer answers
// false, so callers may pass a section operator that is not set.
bool patcherListHolds(const QebRoutingList* list, const QebOperator* peer)
{
    if (!list || !peer) return false;
    return std::any_of(list->begin(), list->end(), [&](const auto& record) { return record->peer == peer; });
}

int32 patcherCount(const ASpeakerArrangement* arrangement)
{
    return arrangement ? arrangement->getSpeakerCount() : 0;
}

// One stored list of records: the speaker, then (ID, index, peer speaker) per record.
FAttributes* storeRoutingList(const char8* speakerKey, const char8* recordKey, int32 speaker,
                              const QebRoutingList& list, const QebOperator* neighbour,
                              const QebOperator* section)
{
    // An entry is made even for an empty list. restoreAttributes compares the number of entries
    // with the number of speakers, so leaving out empty ones would make it refuse the whole table.
    auto* entry = new FAttributes;
    entry->setInt(speakerKey, speaker);
    for (const auto& record : list)
    {
        // A peer that is neither the neighbour nor the section operator keeps this code. Restoring
        // adds no record for it, so such a connection does not survive a store and restore.
        int32 id = QebOpPatcher::kPeerOther;
        if (neighbour && record->peer == neighbour)
            id = QebOpPatcher::kPeerNeighbour;
        else if (section && record->peer == section)
            id = QebOpPatcher::kPeerSection;
        auto* stored = new FAttributes;
        stored->setInt(QebOpPatcher::kIdKey, id);
        stored->setInt(QebOpPatcher::kIndexKey, record->peerPin);
        stored->setInt(QebOpPatcher::kSpeakerKey, record->peerSpeaker);
        entry->queueObject(recordKey, stored);
    }
    return entry;
}

int32 storedInt(const FAttributes& attributes, const char8* key, int32 fallback)
{
    // The result of getInt is ignored on purpose of the fallback: it stands whenever getInt leaves
    // the value untouched.
    int32 value = fallback;
    attributes.getInt(key, value);
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// Attribute form

bool QebOpPatcher::storeAttributes(FAttributes& attributes)
{
    // The table describes the junction in front of this patcher, so the first patcher of a chain
    // has nothing to store.
    if (!previous) return false;
    const ASpeakerArrangement& theirs = *previous->getOutputArrangement(0);
    // The loop stops at the shorter of arrangement and table, which keeps the index valid in both.
    // On this side the neighbour is this patcher; for the input lists further down it is the
    // previous one.
    for (int32 i = 0; i < theirs.getSpeakerCount() && i < static_cast<int32>(previous->outputLists.size());
         ++i)
        attributes.queueObject(
            kPrevOutputsKey,
            storeRoutingList(kPrevOutputSpeakerKey, kPrevOutputKey, theirs.getSpeaker(i)->getType(),
                             *previous->outputLists[static_cast<size_t>(i)], this, sectionOperator));
    const ASpeakerArrangement& own = *getInputArrangement(0);
    for (int32 i = 0; i < own.getSpeakerCount() && i < static_cast<int32>(inputLists.size()); ++i)
        attributes.queueObject(
            kInputsKey, storeRoutingList(kInputSpeakerKey, kInputKey, own.getSpeaker(i)->getType(),
                                         *inputLists[static_cast<size_t>(i)], previous, sectionOperator));
    return true;
}

bool QebOpPatcher::restoreAttributes(FAttributes& attributes)
{
    // The previous patcher and the section operator have to be set before the table is restored,
    // because the stored identifiers are resolved against them here.
    if (!previous) return false;
    const ASpeakerArrangement* theirs = previous->getOutputArrangement(0);
    const ASpeakerArrangement* own = getInputArrangement(0);
    // A table made for fewer speakers leaves the default routing in place.
    if (attributes.getListCount(kPrevOutputsKey) < patcherCount(theirs) ||
        attributes.getListCount(kInputsKey) < patcherCount(own))
        return true;

    // Adding a connection extends a list, so the old records on both sides go first. This comes
    // after the count check: with 6 stored entries and 8 speakers the method has already returned,
    // with success, and the present routing is untouched.
    clearJunction();
    attributes.rewindList(kPrevOutputsKey);
    while (CmRef<FAttributes> entry{attributes.nextObject(kPrevOutputsKey)})
    {
        const ASpeakerProperty speaker(storedInt(*entry.get(), kPrevOutputSpeakerKey, kNoSpeaker));
        entry->rewindList(kPrevOutputKey);
        while (CmRef<FAttributes> stored{entry->nextObject(kPrevOutputKey)})
        {
            const int32 id = storedInt(*stored.get(), kIdKey, kPeerOther);
            const int32 index = storedInt(*stored.get(), kIndexKey, 0);
            const ASpeakerProperty peerSpeaker(storedInt(*stored.get(), kSpeakerKey, kNoSpeaker));
            if (!patcherHasSpeaker(theirs, peerSpeaker.getType())) continue;
            // The identifier is turned back into an operator of the present chain. Codes other
            // than these two add nothing, and a section record is dropped while there is no
            // section operator.
            if (id == kPeerNeighbour)
                previous->addOutputConnection(speaker, this, index, peerSpeaker);
            else if (id == kPeerSection && sectionOperator)
                previous->addOutputConnection(speaker, sectionOperator, index, peerSpeaker);
        }
    }
    attributes.rewindList(kInputsKey);
    while (CmRef<FAttributes> entry{attributes.nextObject(kInputsKey)})
    {
        const ASpeakerProperty speaker(storedInt(*entry.get(), kInputSpeakerKey, kNoSpeaker));
        entry->rewindList(kInputKey);
        while (CmRef<FAttributes> stored{entry->nextObject(kInputKey)})
        {
            const int32 id = storedInt(*stored.get(), kIdKey, kPeerOther);
            const int32 index = storedInt(*stored.get(), kIndexKey, 0);
            const ASpeakerProperty peerSpeaker(storedInt(*stored.get(), kSpeakerKey, kNoSpeaker));
            if (!patcherHasSpeaker(own, peerSpeaker.getType())) continue;
            if (id == kPeerNeighbour)
                addInputConnection(speaker, previous, index, peerSpeaker);
            else if (id == kPeerSection && sectionOperator)
                addInputConnection(speaker, sectionOperator, index, peerSpeaker);
        }
    }
    // Only the records are replaced here; this method neither calls rebuildRouting nor tells the
    // routing owner.
    changed(1);
    return true;
}

// ---------------------------------------------------------------------------
// Binary form: a word, the chunk length, then the two sides as
// N x (speaker, M x (ID, peer speaker)). The counts come from the file, so
// every read stays inside the chunk.

bool QebOpPatcher::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // The leading word is read to get past it and is not used again.
    int32 word = 0;
    int32 length = 0;
    if (!stream || !stream->readInt32(word) || !stream->readInt32(length)) return false;
    const int64 start = stream->tell();
    if (start < 0) return false;
    // The length counts from behind the two header integers. A negative one is taken as 0, and the
    // 64-bit sum cannot overflow for a 32-bit length.
    const int64 end = start + std::max(length, 0);
    if (!previous || length < 1)
    {
        // Even when the table cannot be used, the stream is put behind the chunk, so whatever
        // reads next starts at the right place.
        stream->seek(end, 0);
        return false;
    }

    bool complete = true;
    auto read = [&](int32& value)
    {
        // Failure is sticky: after the first one no further read touches the stream. With end at
        // 148, a read at 144 still fits, since 144 + 4 is not beyond 148, while one at 145 fails.
        if (complete && (stream->tell() + 4 > end || !stream->readInt32(value))) complete = false;
        return complete;
    };
    // Reads one side of the junction. A count far too large for the chunk does no harm to the
    // loop, which ends at the first read that fails; a negative count runs no rounds.
    auto readSide = [&](bool outputs)
    {
        int32 count = 0;
        if (!read(count)) return;
        for (int32 i = 0; i < count && complete; ++i)
        {
            int32 code = 0;
            int32 records = 0;
            if (!read(code) || !read(records)) return;
            const ASpeakerProperty speaker(code);
            QebRoutingList* list =
                outputs ? previous->getOutputConnections(speaker) : getInputConnections(speaker);
            // Only lists of speakers named in the chunk are emptied, unlike in restoreAttributes,
            // which clears the whole junction first. If a speaker occurs twice, the later group
            // replaces the earlier.
            if (list) list->clear();
            for (int32 r = 0; r < records; ++r)
            {
                int32 id = 0;
                int32 peerCode = 0;
                if (!read(id) || !read(peerCode)) return;
                // Records of an unknown speaker are still read, pair by pair, because the next
                // speaker's data follows directly behind them.
                if (!list) continue;
                QebOperator* peer = id == kPeerNeighbour
                                        ? (outputs ? static_cast<QebOperator*>(this) : previous)
                                    : id == kPeerSection ? sectionOperator
                                                         : nullptr;
                if (!peer) continue;
                // This form stores no arrangement index, so each record is entered at index 0.
                if (outputs)
                    previous->addOutputConnection(speaker, peer, 0, ASpeakerProperty(peerCode));
                else
                    addInputConnection(speaker, peer, 0, ASpeakerProperty(peerCode));
            }
        }
    };
    // The previous patcher's outputs come first in the chunk. If that side fails, the second call
    // returns at its first read.
    readSide(true);
    readSide(false);
    // The position is set to the chunk's end whether data was left over or ran short. Records
    // entered before a failure stay in the table, hence the change notice even then.
    stream->seek(end, 0);
    changed(1);
    return complete && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Routing edits

void QebOpPatcher::announceRoutingChange()
{
    // The cast gives null without a parent or with one that is no routing owner; then only the
    // change notice goes out. The owner is told first.
    if (auto* owner = dynamic_cast<IQebRoutingOwner*>(getParent())) owner->routingChanged(this);
    changed(1);
}

// Looks at the input side alone. The edits keep both sides in step, and refreshBypass brings the
// input side back in line with the outputs after a slot move.
bool QebOpPatcher::isBypassed(const ASpeakerProperty& speaker) const
{
    const QebRoutingList* list = previous ? getInputConnections(speaker) : nullptr;
    return list && std::any_of(list->begin(), list->end(),
                               [&](const auto& record)
                               { return patcherRecordTo(*record, previous, speaker.getType()); });
}

// Both halves are needed: the previous patcher's output must feed the section operator and this
// input must be fed by it. The indices and speakers used on the operator itself do not matter.
bool QebOpPatcher::passesSection(const ASpeakerProperty& speaker) const
{
    return sectionOperator && previous &&
           patcherListHolds(previous->getOutputConnections(speaker), sectionOperator) &&
           patcherListHolds(getInputConnections(speaker), sectionOperator);
}

// Records to the section operator stay. As no notice is sent, the caller has to announce the
// change once its edit is complete.
void QebOpPatcher::removeBypass(const ASpeakerProperty& speaker)
{
    if (!previous) return;
    patcherRemoveRecords(previous->getOutputConnections(speaker), [&](const QebSpeakerConnection& record)
                         { return patcherRecordTo(record, this, speaker.getType()); });
    patcherRemoveRecords(getInputConnections(speaker), [&](const QebSpeakerConnection& record)
                         { return patcherRecordTo(record, previous, speaker.getType()); });
}

bool QebOpPatcher::toggleBypass(const ASpeakerProperty& speaker)
{
    // A bypass joins equal speakers, so the speaker has to exist on both sides of the junction.
    if (!previous || !patcherHasSpeaker(getInputArrangement(0), speaker.getType()) ||
        !patcherHasSpeaker(previous->getOutputArrangement(0), speaker.getType()))
        return false;
    if (isBypassed(speaker))
        removeBypass(speaker);
    else if (passesSection(speaker))
        return false;
    else
    {
        // The same connection is entered on both sides, at index 0 and with the same speaker,
        // which is the form patcherRecordTo recognises. A speaker that passes the section operator
        // never gets here, so its signal is not doubled by a bypass.
        previous->addOutputConnection(speaker, this, 0, speaker);
        addInputConnection(speaker, previous, 0, speaker);
    }
    announceRoutingChange();
    return true;
}

bool QebOpPatcher::isInputSlotFree(int32 index) const
{
    // Only a connection to the section operator occupies a slot; bypasses do not. An index out of
    // range and a missing section operator both count as free.
    if (!sectionOperator || index < 0 || index >= static_cast<int32>(inputLists.size())) return true;
    return !patcherListHolds(inputLists[static_cast<size_t>(index)].get(), sectionOperator);
}

bool QebOpPatcher::isOutputSlotFree(int32 index) const
{
    // Outputs feed the junction in front of the next patcher, so it is that patcher's section
    // operator which can occupy the slot.
    if (!next || !next->sectionOperator || index < 0 || index >= static_cast<int32>(outputLists.size()))
        return true;
    return !patcherListHolds(outputLists[static_cast<size_t>(index)].get(), next->sectionOperator);
}

void QebOpPatcher::removeBypassRecords()
{
    // Takes out every record from the previous patcher, but on the input side only. Its output
    // lists are kept as the source from which refreshBypass enters the bypasses again.
    if (!previous) return;
    for (auto& list : inputLists)
        patcherRemoveRecords(list.get(),
                             [&](const QebSpeakerConnection& record) { return record.peer == previous; });
}

void QebOpPatcher::moveInputSlot(int32 from, int32 to)
{
    const auto count = static_cast<int32>(inputLists.size());
    if (from < 0 || from >= count || to < 0 || to >= count) return;
    // Bypasses belong to a speaker, not to a slot. They are removed before the lists shift and
    // derived anew afterwards; otherwise they would travel to the wrong speaker.
    removeBypassRecords();
    // The lists shift while the arrangement stays. With lists A B C D, moving 3 to 0 gives: empty,
    // A, B, C. D's records are lost, so rotateInputsOnce checks first that the slot is free.
    // Inserting at the last index is valid even after the erase, as it is then the end.
    inputLists.erase(inputLists.begin() + from);
    inputLists.insert(inputLists.begin() + to, std::make_unique<QebRoutingList>());
    refreshBypass();
    announceRoutingChange();
}

void QebOpPatcher::moveOutputSlot(int32 from, int32 to)
{
    const auto count = static_cast<int32>(outputLists.size());
    if (!next || from < 0 || from >= count || to < 0 || to >= count) return;
    // The input side of the bypasses lives in the next patcher, which drops it here and rebuilds
    // it in refreshBypass once the output lists are final.
    next->removeBypassRecords();
    outputLists.erase(outputLists.begin() + from);
    outputLists.insert(outputLists.begin() + to, std::make_unique<QebRoutingList>());

    const ASpeakerArrangement& own = *getOutputArrangement(0);
    const ASpeakerArrangement* theirs = next->getInputArrangement(0);
    const ASpeakerProperty moved(*own.getSpeaker(to));
    // The emptied slot starts with a bypass for the speaker it now stands for, provided the next
    // patcher has that speaker.
    if (patcherHasSpeaker(theirs, moved.getType())) addOutputConnection(moved, next, 0, moved);

    // Bypass records follow their slot's speaker.
    for (int32 i = 0; i < own.getSpeakerCount() && i < count; ++i)
    {
        // After the shift a bypass still names its old speaker. Moving slot 2 to 0 in left, right,
        // centre puts the left list under right, so its bypass is renamed to right, or removed if
        // the next patcher has no right.
        const int32 code = own.getSpeaker(i)->getType();
        QebRoutingList& list = *outputLists[static_cast<size_t>(i)];
        patcherRemoveRecords(
            &list, [&](const QebSpeakerConnection& record)
            { return record.peer == next && record.peerPin == 0 && !patcherHasSpeaker(theirs, code); });
        for (auto& record : list)
            if (record->peer == next && record->peerPin == 0) record->peerSpeaker = code;
    }
    next->refreshBypass();
    announceRoutingChange();
}

void QebOpPatcher::refreshBypass()
{
    if (!previous) return;
    const ASpeakerArrangement& theirs = *previous->getOutputArrangement(0);
    const ASpeakerArrangement& own = *getInputArrangement(0);
    // First pass: the output side leads, and each bypass found there gets its input record unless
    // one exists, which prevents duplicates.
    for (int32 i = 0; i < theirs.getSpeakerCount() && i < static_cast<int32>(previous->outputLists.size());
         ++i)
    {
        const ASpeakerProperty speaker(*theirs.getSpeaker(i));
        if (!patcherHasSpeaker(&own, speaker.getType())) continue;
        for (const auto& record : *previous->outputLists[static_cast<size_t>(i)])
            if (patcherRecordTo(*record, this, speaker.getType()) && !isBypassed(speaker))
                addInputConnection(speaker, previous, 0, speaker);
    }
    // Second pass, after the first because that may have added bypasses: a speaker that already
    // passes the section operator loses its bypass on both sides.
    for (int32 i = 0; i < own.getSpeakerCount(); ++i)
    {
        const ASpeakerProperty speaker(*own.getSpeaker(i));
        if (isBypassed(speaker) && passesSection(speaker)) removeBypass(speaker);
    }
}

bool QebOpPatcher::rotateInputsOnce(bool forward)
{
    const auto last = static_cast<int32>(inputLists.size()) - 1;
    // Forward takes the last slot to the front, backward the first to the end. For four lists that
    // is 3 to 0 or 0 to 3.
    const int32 slot = forward ? last : 0;
    if (!isInputSlotFree(slot)) return false;
    moveInputSlot(slot, forward ? 0 : last);
    return true;
}

bool QebOpPatcher::rotateOutputsOnce(bool forward)
{
    const auto last = static_cast<int32>(outputLists.size()) - 1;
    const int32 slot = forward ? last : 0;
    if (!isOutputSlotFree(slot)) return false;
    moveOutputSlot(slot, forward ? 0 : last);
    return true;
}

bool QebOpPatcher::rotateRouting(int32 outputShift, int32 inputShift)
{
    // With fewer than two speakers on a side there is nothing to rotate.
    if (patcherCount(getInputArrangement(0)) < 2) return false;
    if (previous && patcherCount(previous->getOutputArrangement(0)) < 2) return false;

    bool moved = false;
    // The magnitude is formed in 64 bits because the lowest 32-bit value has no positive
    // counterpart.
    auto steps = [](int32 shift)
    { return shift < 0 ? -static_cast<int64>(shift) : static_cast<int64>(shift); };
    // Equal shifts turn both sides in lockstep: a step is taken only if both end slots are free,
    // so one side cannot run ahead of the other. Two zeros also come here and move nothing.
    if (previous && outputShift == inputShift)
    {
        const bool forward = inputShift > 0;
        const int32 outSlot = forward ? patcherCount(previous->getOutputArrangement(0)) - 1 : 0;
        const int32 inSlot = forward ? static_cast<int32>(inputLists.size()) - 1 : 0;
        for (int64 step = 0; step < steps(inputShift); ++step)
        {
            // A skipped step changes nothing, so every later one would be skipped too.
            if (!previous->isOutputSlotFree(outSlot) || !isInputSlotFree(inSlot)) break;
            previous->rotateOutputsOnce(forward);
            rotateInputsOnce(forward);
            moved = true;
        }
    }
    else if (previous && outputShift != 0)
    {
        // With different shifts only one side turns: (2, 0) moves the outputs forward twice, (2,
        // 1) does the same and leaves the inputs, and (0, -1) moves the inputs back once. Turning
        // stops at the first taken slot, and steps already made remain.
        for (int64 step = 0; step < steps(outputShift) && previous->rotateOutputsOnce(outputShift > 0);
             ++step)
            moved = true;
    }
    else
    {
        for (int64 step = 0; step < steps(inputShift) && rotateInputsOnce(inputShift > 0); ++step)
            moved = true;
    }
    return moved;
}

void QebOpPatcher::resetToDefaultRouting()
{
    if (!previous) return;
    // The owner is told after the reset, so it sees the finished table.
    resetJunction(false);
    announceRoutingChange();
}
