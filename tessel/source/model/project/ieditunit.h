#pragma once
// IEditUnit, the editing object of one track as the track list holds it: the
// track view in the normal edit state, the in-track editor in edit state 1.
// The entry of the track keeps one reference through this interface and lets
// the unit store and restore its own state beside the entry's. The event area
// reaches each row's event view only through it: contexts, steps,
// rectangles, hit tests and the selection change.
//
// The order of the operations is part of the interface; new ones go at the
// end. Every operation answers 0 (false, null, nothing) here, so a unit that
// is not a time view (the in-track editor's face, a test unit) implements
// only what it has; the track view answers all of them.

#include "base/object/funknown.h"

#include <vector>

class CmContainer;
class CmObject;
class FAttributes;
class FMessage;
class GSelection;
class MAccessor;
class MContext;
class MEvent;
class PTimeScale;
class TTime;
class UDragPack;
class URect;

namespace Veltraxon
{
struct Point;
struct Rect;

class IEditUnit : public FUnknown
{
public:
    // Retain and release are the FUnknown reference count (addRef, release).
    // The change first reaches what the unit's track keeps for it.
    virtual void update(CmObject* /*sender*/, int32 /*code*/) {}
    virtual bool notify(FMessage& /*message*/) { return false; }
    // The unit became (or stopped being) the entry's current one.
    virtual void activate(bool /*state*/) {}
    // The largest vertical value; -1 when unbounded.
    virtual int32 maxValue() { return -1; }
    // The lane at a vertical position of the view; false without lanes.
    virtual bool laneAt(int32 /*y*/, int32& /*lane*/) { return false; }
    virtual int32 reservedQuery1() { return 0; }
    // The "more" amount of a vertical move.
    virtual int32 pageSize() { return 0; }
    // Whether pitches show moved by the transposition they play with.
    virtual bool isTransposedDisplay() { return false; }
    // The semitones shown at a project time (in a context, or none).
    virtual int16 transposeAt(double /*seconds*/, MContext* /*context*/) { return 0; }
    virtual MContext* firstContext() { return nullptr; }
    // Every context, the first one first; no references added.
    virtual std::vector<MContext*> contextList() const { return {}; }
    // A new read accessor over the context's events (null: the first
    // context); the caller releases it. Null when the part makes none.
    virtual MAccessor* newEventIterator(int32 /*selector*/, MContext* /*context*/) { return nullptr; }
    virtual bool showsContext(MContext* /*context*/) { return false; }
    // Makes the context the active one (and scrolls to its part with
    // `scroll`); false when it is not the unit's or already the first.
    virtual bool activateContext(MContext* /*context*/, bool /*scroll*/) { return false; }
    // The context whose events the view edits.
    virtual MContext* currentContext() { return nullptr; }
    virtual bool setTimeScale(PTimeScale* /*scale*/) { return false; }
    virtual bool refreshTimeScale() { return false; }
    virtual bool snapTime(TTime& /*time*/, int32 /*y*/, CmObject* /*object*/, int32 /*mode*/)
    {
        return false;
    }
    // The nudge step in the time's own domain; false when the step is 0.
    virtual bool nudgeStep(TTime& /*step*/) { return false; }
    virtual bool endNudgeStep(TTime& /*step*/) { return false; }
    virtual int32 reservedQuery2() { return 0; }
    virtual bool eventAt(const Point& /*where*/, MEvent*& /*event*/, MContext*& /*context*/) { return false; }
    virtual bool collectEvents(const Rect& /*rect*/, CmContainer& /*out*/) { return false; }
    // The range selection's rectangle in the view; false without a range
    // of at least one row.
    virtual bool rangeSelectionRect(URect& /*rect*/) { return false; }
    virtual bool eventAtTime(MEvent*& /*event*/, MContext*& /*context*/, double /*seconds*/, int32 /*flags*/)
    {
        return false;
    }
    virtual bool eventRect(MEvent* /*event*/, MContext* /*context*/, URect& /*rect*/) { return false; }
    virtual void toolCommand(int32 /*a*/, int32 /*b*/) {}
    // Earliest start and latest end over all events of all contexts.
    virtual bool eventsSpan(TTime& /*start*/, TTime& /*end*/) { return false; }
    virtual bool beginSelectionChange(GSelection* /*selection*/) { return false; }
    virtual bool endSelectionChange(GSelection* /*selection*/) { return false; }
    virtual void setSelectionNoted(bool /*state*/) {}
    // The selection defaults to the view's current one.
    virtual bool selectionRect(GSelection* /*selection*/, URect& /*rect*/) { return false; }
    virtual bool selectionSpan(GSelection* /*selection*/, double& /*start*/, double& /*end*/)
    {
        return false;
    }
    // Scrolls the event into view; false when the unit does not.
    virtual bool showEvent(MEvent* /*event*/, bool /*flag*/) { return false; }
    virtual bool acceptsObject(const Point& /*where*/, CmObject* /*object*/) { return false; }
    // Whether the drag started in this unit's view.
    virtual bool takesDrag(UDragPack* /*pack*/) { return false; }
    virtual int32 reservedQuery3() { return 0; }
    virtual int32 reservedQuery4() { return 0; }
    virtual int32 reservedQuery5() { return 0; }
    virtual int32 reservedQuery6() { return 0; }
    virtual int32 dragEntered(const Point& /*where*/) { return 0; }
    virtual bool invalidate() { return false; }
    virtual bool toolQuery(int32 /*argument*/) { return false; }
    // The current tool picks the cursor for the point.
    virtual bool updateCursor(const Point& /*where*/) { return false; }
    virtual bool toolAndViewerMessage(int32 /*argument*/) { return false; }
    virtual bool timeViewPointQuery(const Point& /*where*/) { return false; }
    virtual int32 reservedQuery7() { return 0; }
    virtual int32 reservedQuery8() { return 0; }
    // Viewer flags 0x4000 and 0x8000.
    virtual void setFrontFlagA(bool /*state*/) {}
    virtual void setFrontFlagB(bool /*state*/) {}
    // Whether the event (null: any) keeps its lane in a vertical move.
    virtual bool refusesVerticalMove(MEvent* /*event*/) { return false; }
    virtual bool wantsSimpleFeedback(MEvent* /*event*/) { return false; }
    virtual bool lanesCountUpward() { return false; }
    virtual int32 reservedQuery9() { return 0; }
    // The track counts one lane more (lane mode 2).
    virtual bool showsExtraLane() { return false; }
    virtual int32 reservedQuery10() { return 0; }

    // The entry's state beside its own; nothing (false) here.
    virtual bool storeState(FAttributes& /*attributes*/) { return false; }
    virtual bool restoreState(FAttributes& /*attributes*/) { return false; }

    static const FUID iid;

protected:
    ~IEditUnit() = default;
};

} // namespace Veltraxon

using Veltraxon::IEditUnit;
