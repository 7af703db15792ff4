#pragma once
// PFlatTransformer turns a time-ordered stream of engine events that may
// overlap (an audio track's events recorded over each other) into a stream of
// new events that never overlap: where two events overlap the one on top is
// kept and the other is cut around it. Each output event carries the data,
// offset and time range of the part of its input event that stays audible.
//
// Which event is on top: the larger userValue (set by the producer), and for
// equal values the one taken later from the source; the transformer numbers
// the events it takes in userWord1, from 0.
//
// The transformer reads ahead from the source only as far as it must: the
// queue holds the events taken and the pieces still to be processed, in time
// order, and `current` marks the last event read. Output events come in
// ascending time and never start before the end of the previous one. Derived
// transformers supply the kind of output event (`createOutputEvent`).

#include "model/devices/events/peventqueue.h"

class PFlatTransformer
{
public:
    // Answers the next input event in ascending start time, with a reference
    // for the caller, or null at the end.
    class EventSource
    {
    public:
        virtual PEvent* nextSourceEvent() = 0;

    protected:
        ~EventSource() = default;
    };

    static constexpr double kNoEnd = -3600000.0;

    // The source is not held.
    explicit PFlatTransformer(EventSource* source);
    PFlatTransformer(const PFlatTransformer&) = delete;
    PFlatTransformer& operator=(const PFlatTransformer&) = delete;
    // Resets.
    virtual ~PFlatTransformer();

    // The next output event with a reference for the caller; null when the
    // input is exhausted.
    virtual PEvent* nextFlatEvent();
    // Empties the queue, drops the read-ahead mark and starts the numbering and
    // the output afresh (the owner repositions the source).
    virtual void reset();
    // A new output event of the derived kind, with one reference.
    virtual PEvent* createOutputEvent() = 0;
    // The output event for a piece of `input`, before the piece's time,
    // offset, data and end are set; kinds that carry more than the base
    // copies start from a copy of the input. Defaults to createOutputEvent.
    virtual PEvent* createOutputFor(PEvent* /*input*/) { return createOutputEvent(); }

    // The bits of `compare`.
    static constexpr int32 kOverlap = 1;
    static constexpr int32 kSecondOnTop = 2;
    static constexpr int32 kFirstEndsLater = 4;
    // For `first` starting not after `second`: 0 when they do not overlap;
    // else kOverlap, plus kFirstEndsLater, plus kSecondOnTop when `second` has
    // precedence.
    static int32 compare(PEvent* first, PEvent* second);

protected:
    // Takes the first queued event (the queue's reference passes to the
    // caller), reading the next source event first when it was the last read.
    PEvent* take();
    // Reads from the source until the queue holds n events or the source ends.
    void readAhead(int32 n);
    // Puts a piece back in time order, after every source event that starts
    // before it has been read; the queue takes its own reference.
    void requeue(PEvent* event);

private:
    PEventQueue queue;
    PEvent* current = nullptr;
    EventSource* source;
    double lastEnd = kNoEnd;
    uint32 counter = 0;
};
