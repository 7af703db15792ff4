#pragma once
// PMidiControllerView, a controller lane: the strip under a MIDI editor's
// note grid that shows one kind of MIDI data of the edited parts as bars over
// the same time axis, and edits it. Kinds: 0 note velocities, 1 pitch bend,
// 2 aftertouch, 3 poly pressure of one pitch, 4 program changes, 5 system
// exclusive, 6 one controller. A controller, pressure or program event is a
// step that lasts until the next one of its kind; a velocity is a bar 4
// pixels wide; a system exclusive message is a flag with its first bytes.
//
// Every lane belongs to one note viewer (its master), whose parts of the
// current part's track it mirrors, and whose grid, snapping, colours and
// (outside a track row) selection it shares. Pencil strokes insert events
// along the mouse path and change the ones they pass over, curve shapes
// write their values, pasted events of another kind take the lane's; each
// gesture is one undoable "Edit Controller" action.
//
// MIDI input arrives on the input thread (the track calls onMidiEvent under
// its receiver lock): the value is kept in an atomic and a message posted to
// the lane, which shows it in its mouse value on the GUI thread. Everything
// else runs on the GUI thread.

#include "editors/midi/pmidiviewer.h"
#include "editors/viewer/meventviewer.h"
#include "midi/imidieventreceiver.h"

#include <atomic>
#include <vector>

class CmContainer;
class GTool;
class IMidiLaneMaster;
class MEvent;
class MEventFilter;
class MEventMacroFilter;
class MMidiEvent;
class MMidiTrack;
class UValue;

class PMidiControllerView : public MEventViewer, public IMidiEventReceiver, public IMidiViewerLane
{
    CM_DECLARE_CLASS_IDENTITY(PMidiControllerView, MEventViewer)

    enum LaneKind : int32
    {
        kVelocityLane = 0,
        kPitchBendLane = 1,
        kAfterTouchLane = 2,
        kPolyPressureLane = 3,
        kProgramLane = 4,
        kSysexLane = 5,
        kControllerLane = 6
    };
    // Width of a velocity bar and of a last step that has no room.
    static constexpr int32 kBarWidth = 4;
    static constexpr int32 kSysexWidth = 20;
    static constexpr int32 kMaxSysexBytes = 20;
    static constexpr const char16* kEditTitle = u"Edit Controller";

    // An empty velocity lane of the master's parts on the current part's
    // track; it adds itself to the master's lanes and registers with that
    // track's MIDI input.
    explicit PMidiControllerView(IMidiLaneMaster* master);
    PMidiControllerView(const PMidiControllerView&) = delete;
    PMidiControllerView& operator=(const PMidiControllerView&) = delete;
    ~PMidiControllerView() override;

    IMidiLaneMaster* getMaster() const { return master; }
    // ----- IMidiViewerLane -----
    MEditUnit* getLaneEditUnit() override { return this; }
    bool isLaneInUse() const override { return true; }
    int32 getLaneKind() const override { return kind; }
    void redrawLane() override { invalidate(); }
    void followViewerContexts(MContext* current) override;

    int32 getLaneNumber() const { return number; }
    // Nothing when both are unchanged. Leaving a kind other than velocity
    // empties the selection.
    void setLaneType(int32 newKind, int32 newNumber);
    // The value box of the lane selector; held.
    void setMouseValue(UValue* value);
    UValue* getMouseValue() const { return mouseValue; }
    bool isInTrackMode() const { return inTrackMode; }

    // ----- Values and geometry -----
    int32 pixelToValue(int32 y) const;
    int32 valueToPixel(int32 value) const;
    // The value range the colours and the value mapping use.
    int32 getValueRange() const;
    // The event's lane value (velocity, controller value, bend ...).
    static int32 laneValueOf(MEvent* event);
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
    bool acceptsEvent(CmObject* object) const;
    // Whether a select tool draws here: with "Controller Edit Auto Pen" it
    // does unless Option is held, without it only while Option is held.
    bool selectToolActsAsPen(GTool* tool);

    // ----- Drawing -----
    // In a track row a line along the top parts the lane from the row above.
    bool draw(const Veltraxon::Rect& update) override;
    using MEventViewer::draw;
    void drawEvents(UDrawPort& port, const Veltraxon::Rect& rect) override;
    void drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                   const URect& updateRect, const URect& visibleRect) override;

    // ----- Parts and tracks -----
    // Only parts of the master's current part's track.
    bool addContext(MContext* context) override;
    bool setCurrentContext(MContext* context) override;
    // A part the lane does not show is activated through the note viewer.
    bool activateContext(MContext* context, bool scrollIntoView, bool updateNow) override;
    // The lane's parts become the master's on that track again.
    void syncContexts();
    // Iterations see the lane's kind only.
    void accessorCreated(MAccessor* accessor, MContext* context) const override;
    MMidiTrack* getMidiTrack() const { return track; }

    // ----- Mouse -----
    bool onMouseMove(const Veltraxon::Point& where) override;
    using MEventViewer::onMouseMove;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    void updateHoverDisplay(const Veltraxon::Point& where);
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    void directManipulate(GManipulator* manipulator, const Veltraxon::Point& where) override;
    // The master's grid, drawn as the note viewer draws it.
    bool drawGrid(UDrawPort& port, const Veltraxon::Rect& rect) override;
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;
    // "CurveManipulation" writes the shape; "Select..." answer 2; "Open"
    // is taken; "Quantize" is left to others.
    bool notify(FMessage& message) override;
    using MEventViewer::notify;
    // "Select All" takes the lane's kind only.
    bool selectAll(bool all) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;

    // ----- MIDI input (input thread) -----
    int32 onMidiEvent(std::intptr_t source, PMidiEvent* event) override;

    // ----- Editing -----
    // One step of a pencil stroke: phase 1 press, 2 move, 3 release.
    bool drawControllerStroke(const Veltraxon::Point& point, int32 phase);
    bool drawVelocityStroke(const Veltraxon::Point& point, int32 phase);
    struct Hit
    {
        MEvent* event;
        MContext* context;
    };
    // The events whose hit areas meet x1..x2, selected ones winning at one
    // start; with Shift only selected ones.
    void findHitEvents(int32 x1, int32 x2, std::vector<Hit>& result);
    void getHitRight(MEvent* event, MContext* context, int32& left, int32& right);
    // A curve tool shape ("Edit"/"CurveManipulation"): 1 done, -1 without a
    // curve manipulator.
    int32 applyCurve(GAction* action);
    // Pasted events of one other kind become the lane's: false when the
    // default paste applies (empty, mixed, the lane's own kind, velocity or
    // system exclusive). The output takes one reference of each new event.
    bool convertTransferredEvents(const std::vector<MEvent*>& events, std::vector<MEvent*>& output) const;
    // Events pasted or dropped into the lane: converted to its kind where
    // convertTransferredEvents does, else copied as anywhere.
    bool copyEvents(MEditMethods* methods, const CmContainer& source, CmContainer& destination,
                    int32 mode) const override;
    using MEventViewer::copyEvents;
    // A new event of the lane's kind at the local position; null for the
    // velocity lane and kinds outside 0..6.
    MMidiEvent* createLaneEvent(double position, int32 value) const;

private:
    static constexpr const char8* kLaneValueMessage = "Lane Value";

    MEventFilter* makeLaneFilter() const;
    MContext* partAtTime(double seconds);
    double partEndSeconds(MContext* context);
    void attachTrack(MMidiTrack* newTrack);
    MMidiTrack* trackOf(MContext* context) const;
    int32 centreValue() const;
    bool isPitchOrCentred() const;
    void showValue(int32 value);

    IMidiLaneMaster* master;
    UValue* mouseValue = nullptr;
    int32 kind = kVelocityLane;
    int32 number = 0;
    MEventFilter* laneFilter = nullptr;
    MEventMacroFilter* iteratorFilter = nullptr;
    MMidiTrack* track = nullptr;
    bool inTrackMode = false;
    // What the MIDI input thread reads: the lane (kind << 16 | number), the
    // track, its channel and whether there is a part and a mouse value,
    // written on the GUI thread; and the value it computed, read by the
    // posted message.
    std::atomic<int32> inputLane{0};
    std::atomic<MMidiTrack*> inputTrack{nullptr};
    std::atomic<int32> inputChannel{-1};
    std::atomic<bool> hasFirstPart{false};
    std::atomic<bool> hasMouseValue{false};
    std::atomic<int32> incomingValue{-1};
};
