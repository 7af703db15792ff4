#pragma once
// Repeating the selected events by dragging right from the selection's end:
// every selection width the pointer passes asks for one more copy, a rubber
// band shows the span the copies will fill and a text beside the pointer
// counts them; shift asks for shared copies. Nothing changes while the mouse
// moves: `finish` hands the viewer one "Repeat" action and the viewer makes
// the copies as one undoable edit.

#include "gui/editing/gmanipulator.h"

class MEvent;
class PRepeatStringFeedback;
class PTimeView;
class URubberBand;

class PRepeatEventManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PRepeatEventManipulator, GManipulator)

    PRepeatEventManipulator(PTimeView* viewer, const Veltraxon::Point& click, MEvent* event);
    // The count, the shared flag and the event; the copy's text follows the copy.
    PRepeatEventManipulator(const PRepeatEventManipulator& other);
    PRepeatEventManipulator& operator=(const PRepeatEventManipulator&) = delete;
    ~PRepeatEventManipulator() override = default;
    CmObject* clone() const override { return new PRepeatEventManipulator(*this); }

    // The drag; false when cancelled or when it could not start (no
    // context, no selection rectangle or span).
    bool track() override;
    // Sends "Edit"/"Repeat" with "RepeatCount" (and "SharedCopies" 1) when
    // at least one copy was asked for.
    bool finish() override;

    MEvent* getRepeatEvent() const { return repeatEvent; }
    int32 getRepeatCount() const { return repeatCount; }
    bool wantsSharedCopies() const { return sharedCopies; }
    // The band over the span the copies fill, while `track` runs; none
    // before and after.
    URubberBand* getBand() const { return band; }

    // The copies a pointer at column `x` asks for, for a selection spanning
    // the columns `left` to `right`: one as soon as the pointer passes the
    // end, one more every further selection width; none for a selection of
    // no width.
    static int32 countCopies(int32 x, int32 left, int32 right);

private:
    void addFeedback();

    MEvent* repeatEvent = nullptr; // not held
    int32 repeatCount = 0;
    bool sharedCopies = false;
    URubberBand* band = nullptr; // during track only
};

// "Repeat Count: %d", or "[Shared] Repeat Count: %d" while shift is held.
class PRepeatStringFeedback : public IStringFeedback
{
public:
    explicit PRepeatStringFeedback(PRepeatEventManipulator* manipulator) : manipulator(manipulator) {}
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

    PRepeatEventManipulator* getManipulator() const { return manipulator; }

private:
    PRepeatEventManipulator* manipulator = nullptr;
};
