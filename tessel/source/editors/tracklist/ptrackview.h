#pragma once
// PTrackView, the event-area view of one track: an event time view bound to
// the track's MTrackEvent and, in the normal edit state, the track's edit
// unit as its list entry holds it. The per-type track views (audio, MIDI,
// automation, transpose, play order, devices) derive from it.
//
// Inside the event area a track view is a sub-view: it borrows the area's
// selection, content zoom and tool mode, and the area answers for events the
// view's own contexts do not hold. Every event takes the full row less its
// last pixel.
//
// The view does not hold its track: the entry that owns the view holds it.

#include "editors/timeview/mtimeview.h"
#include "model/project/ieditunit.h"

#include <vector>

class CmContainer;
class MTrackEvent;
class UDragPack;

class PTrackView : public MTimeView, public Veltraxon::IEditUnit
{
    CM_DECLARE_ABSTRACT_CLASS(PTrackView, MTimeView)

    // The frame a new track view gets before the event area lays it out.
    static constexpr int32 kInitialWidth = 2000;
    static constexpr int32 kInitialHeight = 25;
    // Flag of the enclosing event area's word that markTrackViewList sets.
    static constexpr uint32 kTrackViewListMark = 0x100;

    // No track, no context.
    PTrackView();
    // The view of `track` over `context` (the track's edit context, or null);
    // the view shows its selection.
    PTrackView(MTrackEvent* track, MContext* context);
    PTrackView(const PTrackView&) = delete;
    PTrackView& operator=(const PTrackView&) = delete;
    ~PTrackView() override;
    // Copying a whole view is not offered.
    CmObject* clone() const override { return nullptr; }

    MTrackEvent* getTrack() const { return track; }
    // Whether the row's track is locked; no row or no track: not locked.
    static bool isLockedRow(const PTrackView* view);
    // The events of one of the view's contexts, in the node's order.
    std::vector<MEvent*> eventsIn(MContext* context);

    // The nearest enclosing event area of a track list; null outside one.
    UView* findTrackViewList() const;
    // Sets kTrackViewListMark on that area's flag word; false without one.
    bool markTrackViewList();
    // Whether the track, or a folder that holds it, is in the container.
    static bool isTrackInside(MTrackEvent* track, const CmContainer& container);

    // ----- The root interface and the edit unit -----
    // CmObject's answers, and IEditUnit with a reference.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return MTimeView::addRef(); }
    uint32 release() override { return MTimeView::release(); }
    // A track view keeps no state of its own.
    void activate(bool /*state*/) override {}
    bool storeState(FAttributes& /*attributes*/) override { return false; }
    bool restoreState(FAttributes& /*attributes*/) override { return false; }
    // What the event area asks of a track's time view.
    int32 maxValue() override { return -1; }
    bool isTransposedDisplay() override { return showsTransposedPitches(); }
    int16 transposeAt(double seconds, MContext* context) override;

    // ----- Replaced operations of the time view -----
    // The track's controller hears the notice first.
    void update(CmObject* sender, int32 code) override;
    // The view's event image only; false without one.
    bool onMouseMove(const Veltraxon::Point& where) override;
    // The enclosing event view's selection; null without one.
    GSelection* getSelection() override;
    // The event area the row lies in (the row takes its selection from it),
    // so the MIDI functions work on the selected parts rather than on the
    // row's own context, the track.
    CmObject* getEnclosingViewer() const override;
    // The span of the selected events of the first context, over the whole
    // row height; empty and false when the selection holds none.
    bool getSelectionRect(GSelection* selection, URect& rect) override;
    // Inside an enclosing time view whose range selection covers the rect
    // (and, when the range holds rows, this view's row): the rect in this
    // view's coordinates over the whole row.
    bool getRangeRect(URect& rect) override;
    // The first context when it holds the event's node, else the enclosing
    // event view's answer.
    MContext* contextOfEvent(MEvent* event) const override;
    void drawBackground(UDrawPort& port, const Veltraxon::Rect& rect) override;
    using MTimeView::drawBackground;
    void drawOverlay(UDrawPort& port, const Veltraxon::Rect& rect) override;
    double getContentZoom() override;
    // The full row less its last pixel, between the event's start and end.
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
    // With exactly one selected object: the earliest start and latest end of
    // the selected events of the first context; else MTimeView's answer.
    bool getSelectionRange(GSelection* selection, double& start, double& end) override;
    // The earliest start and latest end over the events of every context.
    bool getEventsTimeRange(TTime& start, TTime& end) override;
    int32 selectToolMode() override;

    // ----- Added operations, in slot order -----
    // The lane at a vertical position; -1 when the track shows no lanes.
    virtual int32 laneAt(int32 y);
    // Whether the drag pack was started from this view.
    virtual bool isDragSource(UDragPack* pack) const;
    virtual bool isSingleLane() const { return !showsLanes(); }
    virtual bool isLaneMode() const { return showsLanes(); }
    // The name of the lane at a vertical position, for the drag label; none
    // here.
    virtual bool getLaneText(int32 /*y*/, Veltraxon::String& /*text*/) { return false; }

    // ----- The rest of the edit unit, as a row of the event area asks it -----
    // Lanes: the track's highest lane in use plus 2 in lane mode 2, else
    // plus 1; each lane is the view's height divided by that count, never
    // less than one pixel.
    bool showsLanes() const;
    int32 countLanes() const;
    int32 laneHeight() const;
    bool notify(FMessage& message) override;
    using MTimeView::notify;
    bool laneAt(int32 y, int32& lane) override;
    int32 pageSize() override { return 1; }
    MContext* firstContext() override { return getFirstContext(); }
    std::vector<MContext*> contextList() const override;
    MAccessor* newEventIterator(int32 selector, MContext* context) override;
    bool showsContext(MContext* context) override;
    bool activateContext(MContext* context, bool scroll) override;
    using MTimeView::activateContext;
    MContext* currentContext() override { return getFirstContext(); }
    bool setTimeScale(PTimeScale* scale) override { return MTimeView::setTimeScale(scale); }
    bool refreshTimeScale() override { return fitWidthToTimeScale(); }
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;
    bool nudgeStep(TTime& step) override;
    bool endNudgeStep(TTime& step) override { return nudgeStep(step); }
    bool eventAt(const Veltraxon::Point& where, MEvent*& event, MContext*& context) override;
    bool collectEvents(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool rangeSelectionRect(URect& rect) override;
    bool eventAtTime(MEvent*& event, MContext*& context, double seconds, int32 flags) override;
    bool eventRect(MEvent* event, MContext* context, URect& rect) override;
    bool eventsSpan(TTime& start, TTime& end) override { return getEventsTimeRange(start, end); }
    bool beginSelectionChange(GSelection* selection) override;
    bool endSelectionChange(GSelection* selection) override;
    using MTimeView::beginSelectionChange;
    using MTimeView::endSelectionChange;
    void setSelectionNoted(bool state) override { setViewerFlag(kSelectionShown, state); }
    bool selectionRect(GSelection* selection, URect& rect) override
    {
        return getSelectionRect(selection, rect);
    }
    bool selectionSpan(GSelection* selection, double& start, double& end) override;
    bool acceptsObject(const Veltraxon::Point& where, CmObject* object) override;
    bool takesDrag(UDragPack* pack) override { return isDragSource(pack); }
    bool invalidate() override { return UView::invalidate(); }
    bool updateCursor(const Veltraxon::Point& where) override;
    void setFrontFlagA(bool state) override { setViewerFlag(0x4000, state); }
    void setFrontFlagB(bool state) override { setViewerFlag(0x8000, state); }
    bool refusesVerticalMove(MEvent* /*event*/) override { return !showsLanes(); }
    bool showsExtraLane() override;

protected:
    // The nearest enclosing event time view (the event area), whether or not
    // the view is flagged as a sub-view; null outside one.
    MTimeView* enclosingEventView() const;

private:
    MTrackEvent* track = nullptr;
};
