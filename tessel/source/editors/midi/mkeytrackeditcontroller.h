#pragma once
// MKeyTrackEditController, the key editor opened in place inside one MIDI
// track row. The track list holds it through its edit-unit face; it builds
// the editor's views (the note grid in a scroll view above a strip of the
// track's parts) and the row's header from "KeyTrackEditorControls", whose
// "LeftView" column takes a selector beside each controller lane. Lanes
// are lower here (52 pixels) and leave the note area at least 42. Its tool
// bar ("KeyTrackEditToolBar") opens over the editor in a pop-up that its
// "popupToolbar" switch toggles, one for all in-track editors.
//
// Its state (zoom, lanes, the active part) lives on the track under 'InPL'
// while the editor is closed; its defaults in a group of its own.
//
// GUI thread only.

#include "editors/midi/mkeyeditcontroller.h"
#include "editors/viewer/mtrackeditunit.h"

#include <memory>

class MActiveContextViewer;
class PMidiControllerSelectView;
class MEvent;
class MEventMacroOrFilter;
class MTimeView;
class PTimeScale;
class PTrackControls;
class UDragPack;
class UPopupWindow;
class UScale;
class UValue;
class UView;

class MKeyTrackEditController : public MKeyEditController, public MTrackEditUnit
{
    CM_DECLARE_CLASS_IDENTITY(MKeyTrackEditController, MKeyEditController)

    static constexpr const char8* kTrackDefaultsGroup = "MKeyTrackEditController";
    // The editor's attribute list on the track event.
    static constexpr uint32 kInPlaceStateId = fourCharId("InPL");
    static constexpr const char8* kActiveContextKey = "ActiveContextID";
    static constexpr int32 kTrackLaneHeight = 52;
    static constexpr int32 kMinTrackNoteArea = 42;
    static constexpr int32 kPartStripHeight = 15;
    // Lane separators: a new lane's, and the one joining the views around a
    // removed lane.
    static constexpr int32 kNewLaneSeparatorStyle = 0x1C1;
    static constexpr int32 kJoinedSeparatorStyle = 0x141;

    // Every context of the container in order (held); the controller hears
    // each of them.
    explicit MKeyTrackEditController(const CmContainer& contexts);
    MKeyTrackEditController(const MKeyTrackEditController&) = delete;
    MKeyTrackEditController& operator=(const MKeyTrackEditController&) = delete;
    ~MKeyTrackEditController() override;

    // ----- Added operations -----
    // The editor's root view: the note grid scrolled above the part strip.
    virtual UView* createEditorView();
    // The row's header from "KeyTrackEditorControls"; null when the skin
    // lacks it.
    virtual PTrackControls* createTrackControls();
    virtual int32 getMinNoteAreaHeight() { return kMinTrackNoteArea; }

    // ----- Replaced operations -----
    int32 defaultLaneHeight() override { return kTrackLaneHeight; }
    const char8* defaultsGroup() const override { return kTrackDefaultsGroup; }
    UValue* findValue(const char8* name) override;
    // "trackevent": the edited track's controller, asked for once and kept.
    CmObject* findSubController(const char8* name) override;
    UView* createViewFromNode(FViewNode* node) override;
    // "Open/Close Editor" on a selected track closes the editor.
    bool notify(FMessage& message) override;
    using MKeyEditController::notify;
    void update(CmObject* sender, int32 code) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool addContext(MEditContext* context) override;
    bool removeContext(MEditContext* context) override;
    // Opening: defaults, the state kept on the track, else one default lane;
    // closing: both kept again.
    void setActive(bool state) override;
    // Asks the track list to show the track's plain row again.
    void closeWindow() override;
    void insertLanes(PControllerLaneSetup* setup) override;
    // The views above take the lane's room; the lanes below stay.
    void removeLane(CmObject* laneView) override;

    // ----- The edit-unit face -----
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return MKeyEditController::addRef(); }
    uint32 release() override { return MKeyEditController::release(); }
    void activate(bool state) override { setActive(state); }
    MContext* firstContext() override;
    std::vector<MContext*> contextList() const override;
    // The pitch at a vertical position of the editor root.
    bool laneAt(int32 y, int32& lane) override;
    // Every inner view takes the scale; true.
    bool setTimeScale(PTimeScale* scale) override;
    // The editor is refreshed and its root made as wide as the grid's time
    // scale, its left edge kept; false when the root stays as it was.
    bool refreshTimeScale() override;
    // The event under a point of the root, in a view of events (not the part strip).
    bool eventAt(const Veltraxon::Point& where, MEvent*& event, MContext*& context) override;
    // What the views of events hold in the rectangle of the root, each view
    // asked for the part of it that it shows.
    bool collectEvents(const Veltraxon::Rect& rect, CmContainer& out) override;
    bool eventRect(MEvent* event, MContext* context, URect& rect) override;
    // The span of the events of every view of events.
    bool eventsSpan(TTime& start, TTime& end) override;
    // Every view of events hears the selection change; true.
    bool beginSelectionChange(GSelection* selection) override;
    bool endSelectionChange(GSelection* selection) override;
    // Whether the drag started in one of the inner views.
    bool takesDrag(UDragPack* pack) override;
    // The union of what the views of events report for the selection, in
    // the root's coordinates; false when none reports any.
    bool selectionRect(GSelection* selection, URect& rect) override;
    // The grid's accessor, filtered by what any view of the row shows:
    // every inner view's accessor lends its filter to one or-filter of this
    // editor, emptied on each call (so release the accessor before asking
    // again). Null without the grid.
    MAccessor* newEventIterator(int32 selector, MContext* context) override;
    // The grid snaps the time at the root's vertical position.
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;
    // Whether the inner views' event images show the selection.
    void setSelectionNoted(bool state) override;
    // Whether the grid takes the object at the root's point.
    bool acceptsObject(const Veltraxon::Point& where, CmObject* object) override;


    bool invalidate() override;
    void setFrontFlagA(bool state) override;
    void setFrontFlagB(bool state) override;
    // Everything but a note keeps its lane.
    bool refusesVerticalMove(MEvent* event) override;
    bool wantsSimpleFeedback(MEvent* event) override;
    bool storeState(FAttributes& attributes) override { return storeAttributes(attributes); }
    bool restoreState(FAttributes& attributes) override { return restoreAttributes(attributes); }

    // ----- Plain operations -----
    // A new context in `out` for every part of the track that no context
    // edits yet, leaving out those the track keeps from editing; nothing
    // without a first context. A container that neither takes over nor adds
    // references leaves the made ones to the caller.
    void collectPartContexts(CmContainer& out);
    // The root's vertical position of a pitch; false without the note grid.
    bool yOfValue(int32 value, int32& y);
    // The name of the pitch at the root's vertical position, where the grid
    // shows it.
    bool getPitchName(int32 y, Veltraxon::String& text);
    // The event time nearest `seconds` among the views of events; false
    // when none has one.
    bool nearestEventTime(double& result, double seconds, bool skipSelected);
    // With the MIDI set-up's edit feedback on, the grid previews the pitch
    // at the root's point during a drag; true.
    bool playPitchAt(const Veltraxon::Point& where, UDragPack* drag);
    // The grid's feedback preview, and its held feedback notes, end; true.
    bool stopFeedbackNote();
    bool stopHeldFeedback();
    // The first inner view whose visible area holds the root's point snaps
    // it, and the point comes back in the root's coordinates; false when
    // none holds it.
    bool snapPoint(Veltraxon::Point& point, CmObject* object);
    // The union of what the views of events report for the object, in the
    // root's coordinates; false when none reports any.
    bool getObjectRect(CmObject* object, URect& rect);
    // A click on an event: the front viewer hears it, or, while the button
    // is held, the viewer under the pointer. False when no note viewer did.
    bool eventClicked(MEvent* event, bool mouseHeld);
    // Whether the grid grows the parts to the events edited in them (the
    // option it is made with); false without the grid.
    bool isInPlaceViewFlag() const;
    // The pointer over the row, at points of the editor root: the inner
    // view under it hears a move, an enter on the way in and a leave on the
    // way out, in its own coordinates.
    bool onMouseMove(const Veltraxon::Point& where);
    bool onMouseEnter(const Veltraxon::Point& where);
    bool onMouseLeave(const Veltraxon::Point& where);
    bool onMouseUp(const Veltraxon::Point& where);
    UView* getHoverView() const { return hoverView; }
    // Between the root's coordinates and an inner view's, through the
    // window's; false (the point as it was) without a root.
    bool convertToView(Veltraxon::Point& point, UView* view) const;
    bool convertFromView(Veltraxon::Point& point, UView* view) const;
    // The view that shows the event: the note grid for a note, else the
    // first lane of its kind; null for anything else.
    UView* findViewForEvent(CmObject* event) const;
    // Writes the editor's attributes under 'InPL' on the track.
    void storeInPlaceState();
    // Restores them; false when none were kept (the active part is then
    // chosen without an index).
    bool restoreInPlaceState();
    // The first selected part of the track, else the part at `index`,
    // becomes the current context; false when nothing changed.
    bool selectActiveContext(int64 index);
    // The track of the first context; null without one.
    MEvent* editedTrack() const;
    // The note grid (the MIDI editor's viewer and the edit unit's alike).
    using MMidiEditController::getViewer;
    UView* getEditorRoot() const { return editorRoot; }
    PTrackControls* getTrackControls() const { return trackControls; }
    MActiveContextViewer* getPartStrip() const { return partStrip; }
    UView* getLeftColumn() const { return leftColumn; }
    UScale* getVerticalZoom() const { return verticalZoom; }

private:
    // The attached view under a point of the root (deep); null over none.
    UView* innerViewAt(const Veltraxon::Point& where) const;
    // The attached views of events but the part strip.
    std::vector<MTimeView*> eventViews() const;
    template <typename RectIn>
    bool unitedRect(RectIn rectIn, URect& rect) const;
    // The track's parts in order.
    std::vector<MEvent*> trackParts() const;
    void setTimeViewFlag(uint32 bit, bool state);
    // The open in-track tool bar: this editor's (`own`) or another's.
    UPopupWindow* findToolbarPopup(bool& own);
    // "popupToolbar": opens the tool bar over the editor, or closes it.
    void toggleToolbar();
    void closeToolbar();
    UView* findLeftColumn();
    PMidiControllerSelectView* createTrackLane(const Veltraxon::Rect& rect, UView* leftAbove, UView* upper,
                                               bool first, int16 kind, int16 number);

    PKeyEditViewer* noteView = nullptr;
    UView* leftColumn = nullptr;
    UScale* verticalZoom = nullptr;
    PTrackControls* trackControls = nullptr;
    UView* editorRoot = nullptr;
    MActiveContextViewer* partStrip = nullptr;
    UValue* toolbarSwitch = nullptr;
    CmObject* trackController = nullptr;
    // The row's accessor filter; its members are borrowed from the views.
    std::unique_ptr<MEventMacroOrFilter> rowFilter;
    // Not held: forgotten with its lane or the root.
    UView* hoverView = nullptr;
};
