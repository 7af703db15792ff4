#pragma once
// Sizing events live: while the border of an event is dragged, the event (and
// up to 20 more) really changes through size commands performed outside the
// undo history, so every view shows the result as it will be. When the
// button goes up every event gets its values from before the drag back; the
// one edit that stays is the viewer's, made from the "Size" action that
// `finish` hands over. The project root carries the live-edit mark while the
// drag runs, so the feedback text reads the events' live values.

#include "base/containers/cmlinkedlist.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselectmanipulator.h"

#include <vector>

class MContext;
class MEvent;
class PTimeView;

// What sizing must give back to one event.
struct PEventContextAssoc
{
    MEvent* event = nullptr;     // not held
    MContext* context = nullptr; // not held
    double start = 0.0;
    double offset = 0.0;
    double length = 0.0;
    int32 priority = 0;
    // The dragged border's distance from the reference time.
    double delta = 0.0;

    void capture();
    // Start, offset, length and priority back, the node told before and after.
    void restore();
};

class PSizeEventManipulator : public GSizeManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PSizeEventManipulator, GSizeManipulator)

    // `sizeFlags` bits of this class.
    static constexpr uint32 kContentsStay = 2;
    static constexpr uint32 kClipToLimit = 4;
    // The priority that lays the dragged events above all others.
    static constexpr int32 kTopPriority = 2147483647;

    // `context` null: the viewer's context of the event.
    PSizeEventManipulator(PTimeView* viewer, const Veltraxon::Point& click, uint32 baseFlags, const URect& oldRect,
                          const URect& limit, MEvent* event, bool contentsStay, MContext* context);
    PSizeEventManipulator(const PSizeEventManipulator& other) = default;
    PSizeEventManipulator& operator=(const PSizeEventManipulator&) = delete;
    ~PSizeEventManipulator() override = default;
    CmObject* clone() const override { return new PSizeEventManipulator(*this); }

    // The drag; false when cancelled or when it could not start.
    bool track() override;
    void getNewRect(URect& rect) override { rect = feedbackRect; }

    // Sized along with the main event, and by the final action too.
    void addEvent(MEvent* event);
    // Told after every live step that it changed.
    void addFollower(MEvent* event);
    bool containsEvent(MEvent* event) const;

    // The base's setters, kept here as well for the live drag.
    void setOffset(const Veltraxon::Point& point)
    {
        pointerOffset = point;
        GSizeManipulator::setOffset(point);
    }
    void setCommonLimit(const Veltraxon::Rect& rect)
    {
        commonLimit = rect;
        GSizeManipulator::setCommonLimit(rect);
    }

    uint32 getEventSizeFlags() const { return eventSizeFlags; }
    void setEventSizeFlags(uint32 bits) { eventSizeFlags = bits; }
    double getReferenceTime() const { return referenceTime; }
    int32 getLiveLimit() const { return liveLimit; }
    int32 countSizedEvents() const { return static_cast<int32>(sizedEvents.size()); }
    const PEventContextAssoc& getSizedEvent(int32 index) const { return sizedEvents[static_cast<size_t>(index)]; }
    int32 countFollowers() const { return static_cast<int32>(followers.size()); }

private:
    PTimeView* timeView() const;
    bool startBorder() const { return (getSizeFlags() & kLeft) != 0; }
    // The dragged border of the event in global seconds, or in quarter notes.
    double borderOf(MEvent* event, MContext* context, bool musical) const;
    void appendEvent(MEvent* event, bool musical);
    void sizeLive(int32 live, double seconds, bool common, bool musical);

    UPoint pointerOffset;
    URect commonLimit;
    uint32 eventSizeFlags = 0;
    URect feedbackRect;
    std::vector<MEvent*> followers; // not held
    std::vector<PEventContextAssoc> sizedEvents;
    double referenceTime = 0.0;
    int32 liveLimit = 20;
};

// The text beside the pointer while a border is dragged: the border's time
// and the length it gives, "%s (Length: %s)", in the ruler's format.
class PSizingStringFeedback : public IStringFeedback
{
public:
    PSizingStringFeedback(MEvent* event, bool startBorder) : event(event), startBorder(startBorder) {}
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

private:
    MEvent* event = nullptr;
    bool startBorder = false;
    MContext* context = nullptr;
};
