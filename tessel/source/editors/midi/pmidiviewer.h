#pragma once
// PMidiViewer, the event viewer of the MIDI editors: it shows the notes of
// one or more MIDI parts over time and edits them through the event viewer's
// mouse, key and menu handling, adding what is particular to MIDI: notes
// only (other events belong to the controller lanes), values 0 to 127 with
// "Up More"/"Down More" an octave, the editor's insert length commands, note
// lengths snapped on the MIDI grid, the velocity face the velocity
// manipulator drives, and the link to the controller lanes of the same
// editor, whose selections are one with the viewer's.
//
// The value axis is left to the key edit viewer, which derives from it; this
// class answers no value at a y.
//
// GUI thread only.

#include "editors/midi/imidilanemaster.h"
#include "editors/midi/ivelocitymanipulation.h"
#include "editors/viewer/meventviewer.h"
#include "midi/filters/mmidieventselection.h"

#include <vector>

class FMessage;
class GAction;
class MContext;
class MEvent;
class MEventFilter;
class MGridQuantize;
class MMidiNote;
class MMidiQuantize;
class MMidiTrack;
class PMidiColorController;
class PTimeScale;
class UDragPack;
class UValue;

// What the viewer asks of a controller lane attached to it. A lane adds
// itself when it is made and removes itself before it goes.
class IMidiViewerLane
{
public:
    // The lane's own edit unit.
    virtual MEditUnit* getLaneEditUnit() = 0;
    // Lanes out of use keep their events out of the viewer's selection.
    virtual bool isLaneInUse() const = 0;
    // What the lane shows: 0 note velocity, 1 pitch bend, 2 aftertouch,
    // 3 poly pressure, 4 program change, 5 system exclusive, 6 controller.
    virtual int32 getLaneKind() const = 0;
    // Redraws the lane.
    virtual void redrawLane() = 0;
    // A phase of the viewer's selection change passed on (`didChange`
    // false: it will change); a lane that is passing one on itself is not
    // told again.
    virtual void laneSelectionPhase(GSelection* /*selection*/, bool /*didChange*/) {}
    virtual bool isLaneForwarding() const { return false; }
    // The viewer's current part changed to `current`: the lane shows the
    // parts of its track with the same one current.
    virtual void followViewerContexts(MContext* /*current*/) {}

protected:
    ~IMidiViewerLane() = default;
};

class PMidiViewer : public MEventViewer,
                    public IVelocityManipulation,
                    public IMidiViewerUnits,
                    public IMidiLaneMaster
{
    CM_DECLARE_CLASS_IDENTITY(PMidiViewer, MEventViewer)

    // Viewer flags set at construction.
    static constexpr uint32 kMidiViewerFlags = 0x80A;
    // A selection change whose broadcast to the other editors is pending.
    static constexpr uint32 kSelectionBroadcastPending = 0x100;
    // The key editor inside a track row: the filter selections answer 2.
    static constexpr uint32 kInTrackSubView = 0x200000;

    // Lane kinds the viewer tells apart.
    static constexpr int32 kVelocityLane = 0;

    // The values a note row can take.
    static constexpr int32 kMaxPitch = 127;
    // "Up More" and "Down More" move notes by an octave.
    static constexpr int32 kOctaveStep = 12;

    // The contexts with which the edit unit starts, in their order (not held
    // beyond what the unit holds).
    PMidiViewer(const Veltraxon::Rect& frame, const CmContainer& contexts);
    PMidiViewer(const PMidiViewer&) = delete;
    PMidiViewer& operator=(const PMidiViewer&) = delete;
    ~PMidiViewer() override;

    // ----- Own operations, in slot order -----
    // The quantize of the first context's MIDI part, else the MIDI setup's
    // grid quantize; no reference added.
    CmObject* getGridQuantize() override;
    // The pitch value the key column shows; none here.
    virtual UValue* getPitchNoteValue() { return nullptr; }
    // Rows equal values here; views whose rows differ override both.
    virtual int32 valueToRow(int32 value) { return value; }
    virtual int32 rowToValue(int32 row) { return row; }
    virtual int32 getCenterRow() { return maxValue() / 2; }
    // Scrolls the enclosing scroll view vertically to the first part's notes:
    // unless `force`, nothing while a note is in view; else the densest
    // window of notes the view can show (the lowest of equals) is centred,
    // and an empty part centres the middle row. Needs a value axis.
    virtual void scrollToNotes(bool force);

    // ----- IVelocityManipulation -----
    int32 getVelocity(MEvent* event) override;
    void setVelocity(MEvent* event, int32 value) override;
    MCommand* createVelocityCommand(MEvent* event, MContext* context) override;
    void previewNote(MEvent* event, MContext* context) override;
    void velocitiesChanged() override;

    // ----- IMidiViewerUnits -----
    MEditUnit* getViewerEditUnit() const override { return const_cast<PMidiViewer*>(this); }
    void collectAttachedUnits(std::vector<MEditUnit*>& units) const override;

    // ----- Replaced operations of the event viewer -----
    bool notify(FMessage& message) override;
    using MEventViewer::notify;
    void update(CmObject* sender, int32 message) override;
    GSelection* createSelection() override;
    int32 maxValue() override { return kMaxPitch; }
    int32 bigValueStep() override { return kOctaveStep; }
    // Only notes move up and down here.
    bool isVerticalLocked(MEvent* event) override;
    // The length an end snaps to on the MIDI grid; -1 for none (no length
    // snap setting, or snapping off for a length above 0).
    double quantizeLength(double start, double length, int32 value) override;
    // The viewer hears the quantize of the first context's part, whichever
    // context that is.
    bool addContext(MContext* context) override;
    bool setCurrentContext(MContext* context) override;
    bool removeContext(MContext* context) override;
    // Iterations of the viewer see notes only.
    void accessorCreated(MAccessor* accessor, MContext* context) const override;

    // ----- Plain operations -----
    // The MIDI setup's "lengthSnap" value (held; null clears): its presence
    // switches on grid-snapped note lengths.
    void setLengthSnapSetting(UValue* setting);
    UValue* getLengthSnapSetting() const { return lengthSnapSetting; }
    // The editor's colour controller (held; null clears), which the note
    // image asks for colours.
    void setColorController(PMidiColorController* controller);
    PMidiColorController* getColorController() const override { return colorController; }
    // The note the last click, nudge or "Play Feedback" named (held), with
    // its context (held; null for the first context).
    void setFeedbackEvent(MMidiNote* note, MContext* context);
    MMidiNote* getFeedbackNote() const { return feedbackNote; }
    MContext* getFeedbackContext() const { return feedbackContext; }

    // ----- Note feedback -----
    // Makes notes audible while they are edited, on the track of the
    // context (the first context for null): `hold` plays a copy of the note
    // that sounds while the mouse is held (never longer than the MIDI
    // setup's "maxFeedbackTime"), else a short preview of its pitch, which a
    // preview of the same pitch does not strike again unless `retrigger`.
    // Off with a note-off or velocity-0 note ends that note; off without one
    // ends the preview.
    void playFeedback(bool on, MEvent* note, MContext* context, bool hold, bool retrigger) override;
    // Ends every held note (mouse-up, a drag leaving or dropped, a new
    // preview, destruction).
    void stopHeldFeedback() override;
    // The one short preview sounding in the program, or -1.
    static int32 getPreviewPitch();
    // A press on an event: a note becomes the feedback note (no context)
    // and sounds through playClickFeedback, any other event clears it. The
    // mouse-held flag is `held` while it runs.
    void eventClicked(MEvent* event, bool held);
    // With edit feedback on, the feedback note held; with Command and a
    // plain click, every note starting within 0.03 s of it (the chord).
    void playClickFeedback();
    // During a drag: the pitch under the point as a short preview at the
    // feedback note's channel and velocity; a drag that started here plays
    // nothing while the pointer stays on the pitch it started on.
    void playPitchAt(const Veltraxon::Point& where, UDragPack* pack);
    // The pitch under the mouse of the MIDI editor the viewer sits in (its
    // "mouseNoteValue"); null outside one.
    virtual UValue* getMouseNoteValue();
    // The pitch and the time under the mouse into the editor's displays.
    void updateHoverFeedback(const Veltraxon::Point& where);
    // The mouse is held on a note: held feedback stays held until stopped.
    void setMouseHeld(bool state) { mouseHeld = state; }
    // A length snapped on the grid from `start` (one grid step for 0); the
    // length itself without a length snap setting.
    double snapLength(double start, double length, int32 y) override;
    // While a selection change is passed on to the lanes.
    bool isForwardingSelection() const override { return (stateFlags & kForwardingSelection) != 0; }
    // What the viewer lets through of a velocity lane's notes; null: all.
    MEventFilter* getLaneEventFilter() const override { return nullptr; }

    bool isEditFeedbackOn() const override;
    int32 getInsertVelocity() const;
    // The MIDI channel of the track of the first context's part; -1 without.
    int32 getTrackChannel() override;
    // True with the view's own transposed flag or the program-wide one.
    bool isDisplayTransposed() const { return showsTransposedPitches(); }
    // Whether snapping applies: off while the grid quantize is unquantized.
    bool isSnapActive();
    // The step (in grid positions, a power of two) at which the grid
    // quantize's positions from `startTicks` lie at least 10 pixels apart
    // up to `endTicks`; false when none is accepted.
    bool findGridStep(double startTicks, double endTicks, int32& step);
    static bool findGridStep(PTimeScale* scale, MMidiQuantize* quantize, double startTicks, double endTicks,
                             int32& step);
    // The vertical grid of the note viewer and its lanes: on a linear ruler
    // (or without a musical grid quantize) the ruler's own grid at
    // `gridLevel`; on a musical one the quantize's positions bar by bar at
    // the step above, lines more than 9 pixels apart. The grid shows
    // whether or not snapping is active.
    static void drawMidiEditorGrid(UDrawPort& port, const Veltraxon::Rect& area, PTimeScale* scale,
                                   bool snapActive, CmObject* gridQuantize, int32 gridLevel);
    bool drawGrid(UDrawPort& port, const Veltraxon::Rect& rect) override;
    // On a musical ruler, the time snapped onto the bar's grid positions at
    // that step: mode 0 the nearer neighbour (the upper one on a tie), 1
    // the lower, 2 the upper. False when there is no bar around the time.
    bool snapTimeMode(TTime& time, int32 mode);
    // On a musical ruler the grid quantize's positions, else the ruler's.
    bool snapTimeToGrid(TTime& time, int32 mode) override;
    // With the grid quantize unquantized nothing snaps: a time before 0
    // becomes 0, any other stays (false).
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;

    // The controller lanes attached to the viewer (not held).
    void addLane(IMidiViewerLane* lane);
    void removeLane(IMidiViewerLane* lane);
    const std::vector<IMidiViewerLane*>& getLanes() const { return lanes; }

    // ----- IMidiLaneMaster -----
    MEventViewer* getLaneMasterViewer() override { return this; }
    void addControllerLane(PMidiControllerView* lane) override;
    void removeControllerLane(PMidiControllerView* lane) override;

    // ----- Selection -----
    // The selection's phases, passed on to the lanes; a change marks the
    // broadcast to the other editors, which the next idle pass sends.
    void selectionWillChange(GSelection* selection) override;
    void selectionChanged(GSelection* selection) override;
    // "Selection Changed" to the other editors, unless the change came from
    // one of them.
    void broadcastSelection();
    void idleUpdate() override;
    // The time span (seconds) of the selected notes; false without one.
    // With the extended note context a note reaches to the start of the
    // next note that outlasts it, or to its part's end.
    bool selectedNotesRange(double& start, double& end);
    // The lanes' events (velocity lanes aside) that start in [start, end)
    // join the selection; the others leave it unless `keepOthers`.
    void selectControllersInRange(double start, double end, bool keepOthers);

    bool isAutoSelectControllers() const { return (stateFlags & kAutoSelectControllers) != 0; }
    void setAutoSelectControllers(bool state);

    // The start-up registrations: the "Set Insert Length" commands and the
    // viewer's two editing preferences.
    static void registerCommands();
    static void registerPreferences();
    // The preferences' program-wide states.
    static bool isControllerEditAutoPen();
    static bool isNoteContextRangeAllowed();

    // With the select tool and the "Edit Velocity" keys on a note, the
    // velocity drag; the scrub and speaker tools play the part while the
    // button is held and answer none; else the event viewer's manipulators.
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    // The velocity cursor where a press would drag velocities.
    bool onMouseMove(const Veltraxon::Point& where) override;
    using MEventViewer::onMouseMove;
    bool onMouseUp(const Veltraxon::Point& where) override;
    // The pitch and hover time displays go off.
    bool onMouseLeave(const Veltraxon::Point& where) override;
    // Whether the drag started in this viewer, for the pitch preview.
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragLeave(const Veltraxon::Point& where, UDragPack* pack) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    // The nudged note becomes the feedback note and sounds.
    void moveSelectionVertically(int32 steps, const char16* title) override;

protected:
    // What sounds, on the context's MIDI track: a note through the track's
    // audition (a velocity-0 note ends that pitch), and the short preview of
    // a pitch and its end. Editors' tests listen here.
    virtual void playOnTrack(MMidiNote* note, MContext* context);
    virtual void previewOnTrack(int32 pitch, int32 velocity, int32 channel, bool on, MContext* context);

    // What the listening tools play: the first context's MIDI part on its
    // track, seen from the track's context.
    struct ListenTarget
    {
        MMidiTrack* track = nullptr;
        MContext* trackContext = nullptr;
        MEvent* part = nullptr;
    };
    // The track's scrub player: the part's events between two times (global
    // seconds) at a speed, and the end of every scrubbed note.
    virtual void scrubOnTrack(const ListenTarget& target, double from, double to, bool forward, double speed,
                              bool directionChanged);
    virtual void stopScrubOnTrack(const ListenTarget& target);

private:
    static constexpr uint32 kForwardingSelection = 0x1;
    static constexpr uint32 kAutoSelectControllers = 0x8;
    // The drag going on started in this viewer and has not left its pitch.
    static constexpr uint32 kDragFromHere = 0x4;

    static constexpr uint32 kChangeFromElsewhere = 0x2;
    // What a command handler answers for a command that is not its own.
    static constexpr int32 kNotMine = -1000;

    // Needs a MIDI part in a MIDI track as the first context.
    bool findListenTarget(ListenTarget& target);
    void scrubMouseDown(const Veltraxon::Point& where);
    void speakerMouseDown(const Veltraxon::Point& where);
    void showListenPosition(double seconds, bool moveTransport);
    void endListening(const ListenTarget& target, double last, bool locates);

    int32 interpretInsertLength(GAction& action, bool checkOnly);
    int32 interpretSelectCommand(GAction& action, bool checkOnly);
    // The editable contexts' events the filter passes join the selection.
    int32 selectByFilter(MEventFilter& filter);
    bool answerSelectionChanged(FMessage& message);
    // Whether one of the viewer's contexts shows a node of the list.
    bool sharesPartWith(CmContainer& contexts);
    int32 interpretSnapEvents(GAction& action, bool checkOnly);
    int32 answerPlayFeedback(FMessage& message);
    int32 answerSnapRange(FMessage& message);
    // Moves the dependency (and the reference) to the part quantize of the
    // first context.
    void attachQuantize();
    static MGridQuantize* partQuantizeOf(MContext* context);

    UValue* lengthSnapSetting = nullptr;
    PMidiColorController* colorController = nullptr;
    MGridQuantize* attachedQuantize = nullptr;
    std::vector<IMidiViewerLane*> lanes;
    uint32 stateFlags = 0;
    MMidiNote* feedbackNote = nullptr;
    MContext* feedbackContext = nullptr;
    // Copies of the notes sounding held while the mouse is down (held).
    std::vector<MMidiNote*> heldNotes;
    bool mouseHeld = false;
};
