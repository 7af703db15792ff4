#pragma once
// MMidiEditController, the controller behind every MIDI editor window: it
// holds the note viewer, the editor's MIDI input helpers (step input and
// selection changer, shared between editors through "Editor Broadcast"),
// the event colour controller and the named values the tool bar binds to,
// answers the editor's MIDI actions and lane context menu, keeps the part's
// vertical scroll position on the part ('VeSc') and stores the editor's state
// in the window attributes and its defaults in the group "MMidiEditController".
// The controller lanes under the note area are stacked with splitters, each
// with its selector beside it; their layout is kept per track ('CoLa') and as
// the MIDI set-up's default. The key editors derive from it.
//
// GUI thread only.

#include "editors/controllers/meditunitcontroller.h"
#include "midi/trackservices/pmidistepinput.h"
#include "model/tracks/mtrackevent.h"

class FMessage;
class FViewNode;
class ITimeScaleQuantizer;
class MEvent;
class MMidiQuantize;
class PControllerLaneSetup;
class PMidiColorController;
class PMidiEditorQuantizeValue;
class PMidiNoteValue;
class PMidiViewer;
class PTimeScale;
class UMenu;
class UScrollView;
class UValue;
class UValueProxy;

class MMidiEditController : public MEditUnitController, public IMidiStepInputInformer
{
    CM_DECLARE_CLASS_IDENTITY(MMidiEditController, MEditUnitController)

    static constexpr const char8* kDefaultsGroup = "MMidiEditController";
    // The part's vertical scroll position.
    static constexpr uint32 kVerticalScrollId = fourCharId("VeSc");
    // The lanes on the track event (older projects: on the part).
    static constexpr uint32 kLaneSetupId = fourCharId("CoLa");
    // Layout of the lanes.
    static constexpr int32 kMinLaneRoom = 52;
    static constexpr int32 kMinLanePane = 50;
    static constexpr int32 kMinNoteArea = 100;
    // What a stored set-up may ask for: more lanes than one per controller
    // and kind, or heights beyond these, come from damaged data.
    static constexpr int32 kMaxLanes = 135;
    static constexpr int32 kMinLaneHeight = 8;
    static constexpr int32 kMaxLaneHeight = 4096;
    // State flags.
    static constexpr uint16 kLanesRestored = 0x1;
    static constexpr uint16 kInputCreated = 0x2;
    static constexpr uint16 kFixedLanes = 0x4;
    // Lane context menu items.
    static constexpr int32 kCreateLaneItem = 1001;
    static constexpr int32 kRemoveLaneItem = 1002;

    MMidiEditController();
    explicit MMidiEditController(const CmContainer& contexts);
    MMidiEditController(const MMidiEditController&) = delete;
    MMidiEditController& operator=(const MMidiEditController&) = delete;
    ~MMidiEditController() override;

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool notify(FMessage& message) override;
    using MEditUnitController::notify;
    UValue* findValue(const char8* name) override;
    void windowActivated(bool active) override;
    void setActive(bool state) override;
    void loadDefaultsHook() override;
    void saveDefaultsHook() override;
    // The lane controls: the skin's "ControllerLaneControls" right-aligned
    // in the corner left of the scroll bar; nothing in a fixed-lane layout.
    UView* createBottomLeftView(const Veltraxon::Rect& rect) override;
    // "setupMemory" (the lane memory button), "ControllerViewer" (a lane of
    // the description's own, with "setupWidth" its selector beside it),
    // "midiControls" and "combiPosDisplay"; the rest as the base builds them.
    UView* createViewFromNode(FViewNode* node) override;

    // ----- Added operations -----
    // ----- Lanes under the note area -----
    // Makes the lanes equal to the set-up; nothing when they already are.
    virtual void applyLaneSetup(PControllerLaneSetup& setup);
    // The current lanes top to bottom as a set-up (a new object, empty
    // without lanes); null without note viewer.
    virtual PControllerLaneSetup* captureLaneSetup();
    // The track's lanes, else an older project's part lanes, else the
    // default; quietly leaves redraw and the vertical scroll alone.
    virtual void restoreLanes(bool quiet);
    // The lanes become the default, and the track's when every part edited
    // belongs to one track.
    virtual void storeLanes();
    // The set-up's lanes, or one new lane, at the bottom.
    virtual void insertLanes(PControllerLaneSetup* setup);
    virtual void removeLane(CmObject* laneView);
    virtual int32 defaultLaneHeight() { return 80; }
    // The defaults group of the editor's zoom and switches.
    virtual const char8* defaultsGroup() const { return kDefaultsGroup; }
    // A lane for each kind of data the part holds and each controller used.
    void showUsedControllers();
    virtual bool isEditorKind(const char8* name);

    // ----- IMidiStepInputInformer -----
    MEditContext* getEditContext() override { return currentContext(); }
    TTime getCursorTime() override;
    void setCursorTime(const TTime& time) override;
    void stepInputChanged(bool active) override;
    MMidiQuantize* getStepGrid() override;
    bool stepSnapIsOne() override;

    // ----- Plain operations -----
    // The controller listens to the viewer while set.
    void setViewer(PMidiViewer* newViewer);
    PMidiViewer* getViewer() const { return viewer; }
    // The viewer's first context, else the unit's.
    MEditContext* currentContext() const;
    uint16 getStateFlags() const { return stateFlags; }
    void setStateFlag(uint16 bit, bool on) { stateFlags = on ? stateFlags | bit : stateFlags & ~bit; }
    bool isFixedLaneLayout() const { return (stateFlags & kFixedLanes) != 0; }
    PMidiStepInput* getStepInput() const { return stepInput; }
    PMidiSelectionChanger* getSelectionChanger() const { return selectionChanger; }
    PMidiColorController* getColorController() const { return colorController; }
    // Stores / restores the viewer's vertical scroll position on the first
    // context's part; restore answers whether one was stored.
    void storeVerticalScroll();
    bool restoreVerticalScroll();

    // The start-up function "MMidiEditController": the group's keys, only
    // where they are absent.
    static void startUp();

    // The quantizer an editor's time scale snaps with, over the MIDI setup's
    // current quantize; the application makes it, as the wrapper is its own.
    using QuantizerMaker = ITimeScaleQuantizer* (*)(MMidiQuantize* quantize);
    using QuantizerDisposer = void (*)(ITimeScaleQuantizer* quantizer);
    static void setQuantizerMaker(QuantizerMaker maker, QuantizerDisposer disposer);
    ITimeScaleQuantizer* getQuantizer() const { return quantizer; }
    UView* getPositionDisplay() const { return positionDisplay; }

private:
    void construct();
    int32 interpretAction(FMessage& message);
    int32 toggleInput(UValue* value);
    bool fillContextMenu(FMessage& message);
    int32 takeOverBroadcast(FMessage& message);
    // Hands the MIDI input to the step input or the selection changer.
    void switchInput(bool active, bool unit);
    UScrollView* viewerScrollView() const;
    // One lane below `paneAbove`; answers the lane's scroll view.
    UScrollView* createLane(const Veltraxon::Rect& rect, UView* content, UView* sideSeparator, UView* paneAbove,
                            bool firstBelowNotes, UView* keyColumn, int16 kind, int16 number);
    UView* createFixedLane(FViewNode* node);
    // The track event every edited part belongs to, else null.
    MEvent* commonTrackEvent() const;
    // The lane whose scroll view holds the context menu's point vertically.
    CmObject* laneAtMenuPoint() const;
    // The lane views a description names ("setupMemory", "ControllerViewer");
    // null for others.
    UView* createLaneViewFromNode(FViewNode& node);
    // Once, before the window opens: the time scale snaps with the MIDI
    // quantize.
    void installQuantizer();
    // The proxies follow the current context's track controller.
    void retargetProxies();
    int32 answerSelectionChangerActivate(FMessage& message);
    // Switches the selection changer on the current context (the step input
    // off) or off, for the active unit only; 0 when this unit does not act.
    int32 applySelectionChanger(bool on);
    // The controller hears the changer's "active" value while it holds it.
    void watchSelectionChanger(bool on);
    // Follows the project window's part selection while editors are linked.
    int32 answerSelectionChanged(FMessage& message);

    PMidiViewer* viewer = nullptr;
    PMidiSelectionChanger* selectionChanger = nullptr;
    PMidiStepInput* stepInput = nullptr;
    PMidiColorController* colorController = nullptr;
    UValue* autoSelectValue = nullptr;
    PMidiEditorQuantizeValue* quantizeMenuValue = nullptr;
    PMidiNoteValue* mouseNoteValue = nullptr;
    UValueProxy* panelsProxy = nullptr;
    UValueProxy* synthProxy = nullptr;
    ITimeScaleQuantizer* quantizer = nullptr;
    // The scale the quantizer serves (held), so that it is taken back.
    PTimeScale* quantizedScale = nullptr;
    // Not owned: the view tree holds it.
    UView* positionDisplay = nullptr;
    uint16 stateFlags = 0;
    // Where the last lane context menu opened, window coordinates.
    static Veltraxon::Point menuPoint;
};
