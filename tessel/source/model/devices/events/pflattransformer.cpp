/*
 * Flattens by repeatedly taking the earliest queued event, comparing it with its successors and
 * settling each overlap by cutting one of the two. readAhead feeds the queue from the source, take
 * removes the front, and requeue returns what is left over from a cut, so nextFlatEvent meets the
 * pieces again as ordinary input. This works only while the queue stays sorted and no piece gets
 * ahead of an unread source event that starts earlier; take and requeue check `current` for that.
 */
#include "model/devices/events/pflattransformer.h"

PFlatTransformer::PFlatTransformer(EventSource* source) : source(source) {}

PFlatTransformer::~PFlatTransformer()
{
    reset();
}

void PFlatTransformer::reset()
{
    queue.removeAll();
    // The mark holds the reference that came from the source, apart from the queue's own, so
    // emptying the queue does not release it.
    if (current) current->releaseRef();
    current = nullptr;
    lastEnd = kNoEnd;
    counter = 0;
}

int32 PFlatTransformer::compare(PEvent* first, PEvent* second)
{
    // Events that merely touch do not overlap: 0 to 4 and 4 to 8 give 0.
    if (first->getEnd() <= second->getTime()) return 0;
    int32 result = kOverlap;
    if (first->getEnd() > second->getEnd()) result |= kFirstEndsLater;
    if (second->userValue > first->userValue ||
        (second->userValue == first->userValue && second->userWord1 >= first->userWord1))
        result |= kSecondOnTop;
    return result;
}

void PFlatTransformer::readAhead(int32 n)
{
    while (queue.count() < n && source)
    {
        PEvent* next = source->nextSourceEvent();
        if (current) current->releaseRef();
        current = next;
        if (!next) return;
        next->userWord1 = counter++;
        queue.insertSorted(next);
    }
}

PEvent* PFlatTransformer::take()
{
    PEvent* first = queue.first();
    if (!first) return nullptr;
    // The last event read leaves the queue: the next one must be there to be
    // compared with it.
    if (first == current) readAhead(queue.count() + 1);
    return static_cast<PEvent*>(queue.removeFirst());
}

void PFlatTransformer::requeue(PEvent* event)
{
    if (queue.count() == 0) readAhead(1);
    // Reads until the last source event starts no earlier than the piece, or until a read adds
    // nothing because the source has ended.
    while (current && event->getTime() > current->getTime())
    {
        const int32 before = queue.count();
        readAhead(before + 1);
        if (queue.count() == before) break;
    }
    queue.insertSorted(event);
}

PEvent* PFlatTransformer::nextFlatEvent()
{
    for (;;)
    {
        readAhead(2);
        PEvent* event = take();
        if (!event) return nullptr;

        double limit = event->getEnd();
        bool hidden = false;
        PEvent* other = queue.first();
        int32 kept = 2;
        while (other)
        {
            const int32 relation = compare(event, other);
            if (relation == 0) break;
            if (relation & kSecondOnTop)
            {
                // The other event covers the rest of this one from its start:
                // what lies beyond its end comes back as a piece.
                if (relation & kFirstEndsLater)
                {
                    // With this event at 0 to 10 under another at 4 to 6, the piece 6 to 10 is
                    // queued and 0 to 4 goes out now. Had the other started at 0, nothing would be
                    // left before it and the event would be dropped.
                    auto* rest = static_cast<PEvent*>(event->clone());
                    rest->trimStart(other->getEnd() - rest->getTime());
                    if (rest->getLength() > 0) requeue(rest);
                    rest->releaseRef();
                }
                if (event->getTime() < other->getTime())
                    limit = other->getTime();
                else
                    hidden = true;
                break;
            }
            // This event is on top: the other one is cut around it.
            readAhead(kept + 1);
            PEvent* following = static_cast<PEvent*>(other->getNext());
            if (relation & kFirstEndsLater)
                queue.unlink(other);
            else
            {
                other->retain();
                queue.unlink(other);
                // With this event at 0 to 10 and the other at 8 to 14, the cut is 2 and leaves 10
                // to 14.
                other->trimStart(event->getEnd() - other->getTime());
                if (other->getLength() > 0)
                {
                    requeue(other);
                    kept++;
                    const bool movedAhead = following && other->getTime() < following->getTime();
                    other->releaseRef();
                    // The piece now starts where this event ends, so the next compare gives 0 and
                    // ends the scan; the queue's reference keeps it alive after the release above.
                    if (movedAhead) continue;
                }
                else
                    other->releaseRef();
            }
            other = following;
        }

        if (hidden)
        {
            event->releaseRef();
            continue;
        }
        PEvent* output = nullptr;
        if (limit > lastEnd)
        {
            output = createOutputFor(event);
            output->setTime(event->getTime());
            output->setOffset(event->getOffset());
            output->setData(event->getData());
            output->setEnd(limit);
            if (output->getTime() < lastEnd) output->trimStart(lastEnd - output->getTime());
            lastEnd = limit;
        }
        event->releaseRef();
        if (output && output->getLength() > 0) return output;
        if (output) output->releaseRef();
    }
}
