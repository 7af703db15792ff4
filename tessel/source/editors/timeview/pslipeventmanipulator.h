#pragma once
// Slipping the contents of events inside their borders: the drag changes
// each event's content offset, so the material moves while the event stays.
// The offsets change live, outside the undo history, each event held within
// its own permitted range; at the release every event gets its offset and
// priority back and one undoable command ("Slip Event", a macro for several
// events) carries the net change. The project root carries the live-edit
// mark while the drag runs.

#include "gui/editing/gmanipulator.h"

class MCommand;
class MContext;
class MEvent;
class PSlipStringFeedback;
class PTimeView;

// One slipped event and what it had before the drag.
struct PSlipEventAssoc
{
    MEvent* event = nullptr;     // null: the record is not usable
    MContext* context = nullptr; // not held
    double offset = 0.0;         // in the event's own unit
    double offsetSeconds = 0.0;
    double minSeconds = 0.0;
    double maxSeconds = 0.0;
    int32 priority = 0;

    // The priority that lays the slipped events above all others.
    static constexpr int32 kTopPriority = 2147483647;

    // Fills the record and raises the event's priority; empties the record
    // when the event cannot slip (no context, a refused or empty range).
    void init();
    // The offset `delta` seconds from where it was, held within the range.
    void apply(double delta);
    // The offset and priority back; the command for the net change, or null
    // when the offset ended where it began.
    MCommand* makeCommand();
};

class PSlipEventManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PSlipEventManipulator, GManipulator)

    PSlipEventManipulator(PTimeView* viewer, const Veltraxon::Point& click, MEvent* event);
    // The event; the copy's text reads the copy's event.
    PSlipEventManipulator(const PSlipEventManipulator& other);
    PSlipEventManipulator& operator=(const PSlipEventManipulator&) = delete;
    ~PSlipEventManipulator() override = default;
    CmObject* clone() const override { return new PSlipEventManipulator(*this); }

    // The drag and the final command; false only when the clicked event
    // cannot slip (nothing happens then).
    bool track() override;

    MEvent* getSlipEvent() const { return slipEvent; }

private:
    MEvent* slipEvent = nullptr; // not held
};

// The clicked event's offset beside the pointer, in the ruler's format.
class PSlipStringFeedback : public IStringFeedback
{
public:
    explicit PSlipStringFeedback(MEvent* event) : event(event) {}
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

    MEvent* getEvent() const { return event; }

private:
    MEvent* event = nullptr;
    MContext* context = nullptr; // looked up on first use
};
