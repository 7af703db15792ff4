#pragma once
// MOverlayTimeView, the container in which a track's event area shows the
// track's own view and one automation lane view on top of each other. The
// track list treats it as any other track view: it is a time view and the
// track's edit unit, and it hands the time-view operations to its front view
// (the override when set, else its last child when that is a time view), so
// that the view in front takes the clicks, the hit tests and the selection
// queries. It draws its children in list order: the view added last lies on
// top, whichever is in front.
//
// The children are track views that ask their nearest enclosing time view
// (this container) for the selection, the contexts of foreign events, the
// zoom, the snapper and the tool mode. The last four go straight on to the
// container's own parent time view. The selection and the contexts are asked
// of the front view as well; while the container waits for its front view's
// answer, the call that comes back from the child goes on to the parent, so
// the two never ask each other in a circle.

#include "editors/timeview/mtimeview.h"
#include "model/project/ieditunit.h"

class UDragPack;

class MOverlayTimeView : public MTimeView, public Veltraxon::IEditUnit
{
    CM_DECLARE_CLASS_IDENTITY(MOverlayTimeView, MTimeView)

    // The viewer flags the container sets on its front view.
    static constexpr uint32 kActive = PTimeView::kSelectionShown;
    static constexpr uint32 kFrontFlagA = 0x4000;
    static constexpr uint32 kFrontFlagB = 0x8000;

    explicit MOverlayTimeView(const Veltraxon::Rect& frame);
    MOverlayTimeView(const MOverlayTimeView&) = delete;
    MOverlayTimeView& operator=(const MOverlayTimeView&) = delete;
    ~MOverlayTimeView() override = default;
    // Copying a whole view is not offered.
    CmObject* clone() const override { return nullptr; }

    // No reference is taken; a view that is no longer a child is not used.
    void setFrontView(MTimeView* view) { frontOverride = view; }
    // The override while it is a child, else the last child when it is a
    // time view, else null.
    MTimeView* getFrontView() const;

    // View flag 0x20 of the front view and of the container.
    void setActive(bool state);
    void setFrontFlagA(bool state) override;
    void setFrontFlagB(bool state) override;
    // Whether the drag pack was started from the front view.
    bool isDragSource(UDragPack* pack) const;

    // ----- The root interface and IEditUnit -----
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return MTimeView::addRef(); }
    uint32 release() override { return MTimeView::release(); }
    // The front view's edit unit answers.
    void activate(bool state) override;
    bool storeState(FAttributes& attributes) override;
    bool restoreState(FAttributes& attributes) override;
    int32 maxValue() override;
    bool isTransposedDisplay() override;
    int16 transposeAt(double seconds, MContext* context) override;

    // ----- The view -----
    // Every child hears the notice, then the container as a time view.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    // The children only.
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    using MTimeView::drawBackground;
    // The pointer belongs to the front view, wherever its children lie.
    UView* findViewAt(const Veltraxon::Point& where, bool deep) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;

    // ----- Time scale and unit, on every child and the container -----
    bool setTimeScale(PTimeScale* scale) override;
    bool fitWidthToTimeScale() override;
    void setUnitController(GEditUnitController* unit) override;
    void rootChanged() override;

    // ----- Handed to the front view -----
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    CmObject* findObjectAt(const Veltraxon::Point& where) override;
    bool getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool findObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool getObjectRect(CmObject* object, URect& rect) override;
    bool getSelectionRect(GSelection* selection, URect& rect) override;
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
    bool findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context) override;
    bool getSelectionRange(GSelection* selection, double& start, double& end) override;
    bool getEventsTimeRange(TTime& start, TTime& end) override;
    bool findNearestSnapTime(double& result, double seconds, bool skipSelected) override;
    double snapSeconds(double seconds, int32 y, CmObject* object, int32 flags) override;
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;
    const UColor& getSelectionColor() override;
    void selectObjectsAt(int32 x) override;
    MContext* getContextAt(double seconds) override;
    bool showsTransposedPitches() const override;
    MTimeView* getTimeView() const override;
    MContext* getFirstContext() const override;
    void getContexts(std::vector<MContext*>& out) const override;

    // ----- Asked by the children as well (see above) -----
    GSelection* getSelection() override;
    MContext* contextOfEvent(MEvent* event) const override;
    double getContentZoom() override;
    int32 selectToolMode() override;
    PTimeSnapper* getSnapper() override;
    bool isSnapOn() override;

    // ----- The rest of the edit unit: the front view's unit answers, its
    // points and rectangles moved into the container's coordinates -----
    bool laneAt(int32 y, int32& lane) override;
    int32 pageSize() override;
    MContext* firstContext() override { return getFirstContext(); }
    std::vector<MContext*> contextList() const override;
    MAccessor* newEventIterator(int32 selector, MContext* context) override;
    bool showsContext(MContext* context) override;
    bool activateContext(MContext* context, bool scroll) override;
    using MTimeView::activateContext;
    MContext* currentContext() override;
    bool refreshTimeScale() override { return fitWidthToTimeScale(); }
    bool nudgeStep(TTime& step) override;
    bool endNudgeStep(TTime& step) override;
    bool eventAt(const Veltraxon::Point& where, MEvent*& event, MContext*& context) override;
    bool collectEvents(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool rangeSelectionRect(URect& rect) override;
    bool eventAtTime(MEvent*& event, MContext*& context, double seconds, int32 flags) override;
    bool eventRect(MEvent* event, MContext* context, URect& rect) override;
    bool eventsSpan(TTime& start, TTime& end) override;
    bool beginSelectionChange(GSelection* selection) override;
    bool endSelectionChange(GSelection* selection) override;
    using MTimeView::beginSelectionChange;
    using MTimeView::endSelectionChange;
    void setSelectionNoted(bool state) override;
    bool selectionRect(GSelection* selection, URect& rect) override;
    bool selectionSpan(GSelection* selection, double& start, double& end) override;
    bool showEvent(MEvent* event, bool flag) override;
    bool acceptsObject(const Veltraxon::Point& where, CmObject* object) override;
    bool takesDrag(UDragPack* pack) override { return isDragSource(pack); }
    // The whole container.
    bool invalidate() override { return UView::invalidate(); }
    bool updateCursor(const Veltraxon::Point& where) override;
    // Without a front view every vertical move is refused.
    bool refusesVerticalMove(MEvent* event) override;
    bool wantsSimpleFeedback(MEvent* event) override;
    bool lanesCountUpward() override;
    bool showsExtraLane() override;

private:
    // The front view, unless the call came back from it (selection and
    // contexts only).
    MTimeView* forwardTarget() const;
    // The nearest enclosing time view; null outside one.
    MTimeView* outerTimeView() const;
    Veltraxon::Point toFront(const Veltraxon::Point& where, MTimeView* front) const;
    Veltraxon::IEditUnit* frontUnit() const;

    MTimeView* frontOverride = nullptr;
    mutable int32 forwarding = 0;
    friend struct OverlayForwarding;
};
