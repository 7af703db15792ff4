#pragma once
// The note viewer's pitch selections and the cycle filter. The pitch
// filters compare with the first selected note of their context's node
// (the reference note): "Select Same Pitch" passes that pitch, "Select Equal
// Pitch" its pitch class in every octave; no selected note, nothing passes.

#include "midi/filters/meventclassfilter.h"

class MMidiNote;

class MPitchEventsFilter : public MSelectEventFilter
{
public:
    // The context is the one whose node gives the reference note; the user
    // may set another for the events it then tests.
    explicit MPitchEventsFilter(MContext* referenceContext);

    MMidiNote* getReferenceNote() const { return referenceNote; }

protected:
    // The event is a note starting no earlier than the earliest start, and
    // there is a reference note.
    bool isCandidate(MEvent* event);

    MMidiNote* referenceNote = nullptr; // not counted
    double earliestStart = 0.0;
};

class MSamePitchEventsFilter : public MPitchEventsFilter
{
public:
    using MPitchEventsFilter::MPitchEventsFilter;
    bool accepts(MEvent* event) override;
};

class MEqualPitchEventsFilter : public MPitchEventsFilter
{
public:
    using MPitchEventsFilter::MPitchEventsFilter;
    bool accepts(MEvent* event) override;
};

// The events that overlap the cycle range by more than a touch at either
// end (within a microsecond).
class MLoopedEventsFilter : public MSelectEventFilter
{
public:
    bool accepts(MEvent* event) override;
};
