#pragma once
// PArrangeController, the controller of the project window: one window shows
// one project (a PArrangement). It owns what the window shows that is not a
// model object: the named values the skin binds to (lower-zone page,
// transport counters, file buttons, automation switches, tap tempo, pilot
// display), the project's track lists and the lower-zone pages and views the
// skin asks for by name. It follows the project (title, root key, tempo
// adoption, global tracks, GUI state) and switches to another project in
// place for "New Project", "Open Project" and "Set Project".
//
// The work is spread over four files: parrangecontroller.cpp (construction,
// the window, state, closing, idle, start-up), parrangecontroller_commands.cpp
// (messages, commands, key table, menus), parrangecontroller_views.cpp
// (values, pages and views by name, change handling) and
// parrangecontroller_tracks.cpp (adding and removing tracks, media into the
// event area).
//
// PArrangeEditorController is the editor controller of the window's main
// area: a main editor whose parent is the project window controller, and
// whose view hook builds the skin template "ProjectEditor".

#include "app/arrange/iarrangeviewowner.h"
#include "audio/deck/qebprojectwindowhook.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "model/events/mevent.h"

class CmContainer;
class CmObject;
class FAttributes;
class FPath;
class FDefaults;
class FMessage;
class FViewNode;
class GAction;
class MEditContext;
class MEvent;
class MRoot;
class MRootKeyAndTempoScanner;
class PArrangeController;
class PArrangement;
class PEditorView;
class PPlayOrderController;
class PPlayRangeValueDevice;
class PTesselApplication;
class PTimeEditController;
class PTrackInspectorView;
class PTrackList;
class PTrackListCollection;
class PTrackViewList;
class PVirtualKeyboardController;
class UMenuBar;
class UStringListValue;
class UStringValue;
class UValue;
class UValueContainer;
class UView;
class UWindow;
struct GCommandEntry;

namespace WzMedia
{
class MediaBrowserController;
}

class PArrangeEditorController : public MTimeEditController
{
    CM_DECLARE_CLASS_IDENTITY(PArrangeEditorController, MTimeEditController)

    PArrangeEditorController();
    PArrangeEditorController(const PArrangeEditorController&) = delete;
    PArrangeEditorController& operator=(const PArrangeEditorController&) = delete;
    ~PArrangeEditorController() override;
    CmObject* clone() const override { return nullptr; }

    // Everything goes to MTimeEditController.
    bool notify(FMessage& message) override;
    // The view tree of "ProjectEditor" with this controller, framed to
    // `rect`; null when the skin has no such template.
    UView* createMainView(const Veltraxon::Rect& rect) override;
};

class PArrangeController : public MEditUnitController,
                           public IArrangeViewOwner,
                           public IProjectWindowController
{
    CM_DECLARE_CLASS_IDENTITY(PArrangeController, MEditUnitController)

    // ----- Value tags (what each named value reports when it changes) -----
    static constexpr int32 kMultiZoneSelectTag = 8000;    // "multiZoneSelect" 0..5
    static constexpr int32 kPlayTag = 8001;               // "play"
    static constexpr int32 kBarCountTag = 8002;           // "barCount"
    static constexpr int32 kBeatCountTag = 8003;          // "beatCount"
    static constexpr int32 kMinuteCountTag = 8004;        // "minuteCount"
    static constexpr int32 kSecondCountTag = 8005;        // "secondCount"
    static constexpr int32 kNewFileTag = 8006;            // "newFile"
    static constexpr int32 kOpenFileTag = 8007;           // "openFile"
    static constexpr int32 kSaveFileTag = 8008;           // "saveFile"
    static constexpr int32 kAddTrackTag = 8009;           // "addTrack"
    static constexpr int32 kShowAutomationTag = 8010;     // "showAutomation"
    static constexpr int32 kZoomCommandsTag = 8011;       // "zoomCommands"
    static constexpr int32 kEditAutomationTag = 8012;     // "editAutomation"
    static constexpr int32 kShowTransposeTrackTag = 8013; // "showTransposeTrack"
    static constexpr int32 kShowPlayorderTrackTag = 8014; // "showPlayorderTrack"
    static constexpr int32 kRootKeyTag = 8015;            // "rootkey"
    static constexpr int32 kShowGlobalTracksTag = 8016;   // "showGlobalTracks"
    static constexpr int32 kShowEditZoneTag = 8017;       // "showEditZone"
    static constexpr int32 kShowImagesTag = 8018;         // "showImages"
    static constexpr int32 kPilotDisplayModeTag = 8019;   // "pilotDisplayMode" 0..3
    static constexpr int32 kPilotDisplayTunerTag = 8020;  // "pilotDisplayTuner"
    static constexpr int32 kPilotDisplayKeyboardTag = 8021; // "pilotDisplayKeyboard"
    static constexpr int32 kPilotDisplayLogoTag = 8022;   // "pilotDisplayLogo"
    static constexpr int32 kTapTempoTag = 8023;           // "tapTempo"
    static constexpr int32 kTapTempoActivateTag = 8024;   // "tapTempoActivate"

    // Lower-zone pages ("multiZoneSelect").
    static constexpr int32 kMixerPage = 0;
    static constexpr int32 kInspectorPage = 1;
    static constexpr int32 kMediaPage = 2;
    static constexpr int32 kEditorPage = 3;
    static constexpr int32 kPlayOrderPage = 4;
    static constexpr int32 kConfigurationPage = 5;

    // Pilot display modes ("pilotDisplayMode").
    static constexpr int32 kPilotNone = 0;
    static constexpr int32 kPilotTuner = 1;
    static constexpr int32 kPilotKeyboard = 2;
    static constexpr int32 kPilotLogo = 3;

    // Track-list numbers of the collection.
    static constexpr int32 kMainTrackList = 0;
    static constexpr int32 kAutomationTrackList = 1;
    static constexpr int32 kGlobalTrackList = 2;

    // The transport device's values the controller follows.
    static constexpr int32 kTransportRunTag = 4015;
    static constexpr int32 kTransportMusicalPositionTag = 4023;
    static constexpr int32 kTransportTimePositionTag = 4102;

    // Attributes of the root or a track.
    static constexpr uint32 kGuiStateId = fourCharId("GuiS");
    static constexpr uint32 kFixedHeightId = fourCharId("FixH");
    static constexpr uint32 kTrackListId = fourCharId("TLID");
    static constexpr uint32 kTrackHiddenId = fourCharId("THid");

    // Names the controller stores and reads.
    static constexpr const char8* kDefaultsGroup = "ArrangeControllerDef";
    static constexpr int32 kDefaultsIndex = 0;
    static constexpr const char8* kWindowTag = "projectwindow";
    static constexpr const char8* kFactoryClass = "PArrangement";
    static constexpr const char8* kFactoryContext = "ProjectWindow";
    static constexpr const char8* kLinksName = "VeltraxonOnTheWeb";

    // The number of rows of the key table.
    static constexpr int32 kKeyCommandCount = 87;

    // Base construction with the context; the document is the project the
    // context belongs to (the controller depends on it and holds it). Takes
    // over no reference of `context`.
    explicit PArrangeController(MEditContext* context);
    PArrangeController(const PArrangeController&) = delete;
    PArrangeController& operator=(const PArrangeController&) = delete;
    ~PArrangeController() override;
    CmObject* clone() const override { return nullptr; }

    // ----- Skin questions (parrangecontroller_views.cpp) -----
    // The value of a name: the special names first, then the play-range
    // device, the track mixer device, the transport device, and last the
    // controller's own values.
    UValue* findValue(const char8* name) override;
    // The controller of a lower-zone page by name.
    CmObject* findSubController(const char8* name) override;
    // The views built by name; anything else goes to the base.
    UView* createView(const char8* name, FViewNode* node) override;
    // The time scale spans the project, from its start to its end.
    bool getContentStart(TTime& time) override;
    bool getContentEnd(TTime& time) override;
    // Changes of the project, its root, the root-key holder, the audio
    // device, the transport device values and the controller's own values;
    // as the active project window's controller, the mixer device's change
    // of its channels (the mixer page follows them).
    void update(CmObject* subject, int32 code) override;
    using MEditUnitController::update;
    // Makes the controller of the root's project window the one the audio
    // engine tells of mixer changes (none when the root has no window).
    static void followActiveProject(MRoot* root);
    // The GUI state a save writes beside the project: what the window showing
    // `root` stores (the pads and the global tracks' visibility); null when no
    // window shows it. The caller releases it.
    static FAttributes* storeGuiStateOf(MRoot* root);

    // ----- Messages and commands (parrangecontroller_commands.cpp) -----
    // Answers through GCommandManager::answer: 1 handled (available), -1 not
    // available, 0 not handled, 2 handled and passed on.
    bool notify(FMessage& message) override;
    using MEditUnitController::notify;
    // The command part of notify: `asking` for "CanInterpret". Sets `handled`
    // when the answer is the controller's own; otherwise the base answers.
    int32 interpretCommand(GAction& action, FMessage& message, bool asking, bool& handled);
    // The menu bar of File, Project and Edit menus; null without an
    // application object. One reference for the caller.
    UMenuBar* createMenuBar();
    // The key table, 84 rows in order, and its registration with the
    // command manager (lock lifted and set again).
    static const GCommandEntry* getKeyCommands(int32& count);
    static void registerKeyCommands();

    // ----- Tracks (parrangecontroller_tracks.cpp) -----
    // "Project"/"Add Track", "AddTrack"/"Default" and "AddTrack"/"From Track
    // Presets" (with the list "Tracks"): 1 added (or available), -1 not.
    // "AddTrack" with the name of a registered track class (the header
    // column's items) adds one track of that class without the dialog.
    int32 addTracks(GAction& action, bool asking);
    // "Project"/"Remove Track": the selected tracks of one folder.
    int32 removeSelectedTracks(bool asking);
    // The input transformer's window of the first selected MIDI track.
    int32 openInputTransformer(bool asking);
    // The objects of the list into the event area as "Edit"/"Insert".
    void insertMedia(CmContainer& objects, bool selectedTrack);
    // The add-track dialog the window runs (PAddTrackController's by
    // default); answers the runner installed before. Tests play the user.
    using AddTrackDialogRunner = bool (*)(FPath*& preset, bool& emptyTrack);
    static AddTrackDialogRunner setAddTrackDialogRunner(AddTrackDialogRunner runner);

    // ----- GUI state, window state, closing (parrangecontroller.cpp) -----
    // "PlayOrderSettings" (only with a play-order controller), "Transpose
    // Track Visible", "Playorder Track Visible".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Window state in the defaults group "ArrangeControllerDef".
    void storeWindowState();
    void restoreWindowState();
    bool getWindowStateKey(Veltraxon::String& name, int32& number) override;
    bool getWindowTag(Veltraxon::String& tag) override;
    // The file name of the project file, else the root's name.
    bool getTitle(Veltraxon::String& title) override;
    // The window takes the title again.
    void refreshTitle();
    // 200 by 100.
    bool getSizeLimits(int32& height, int32& width) override;
    // The save question (see parrangecontroller.cpp).
    bool canClose() override;
    // Takes the main time editor controller (not held); a PTimeEditController
    // gets the project's undo history and a new snapper.
    void setTimeEditController(PTimeEditController* controller);
    PTimeEditController* getTimeEditController() const { return timeEditController; }
    // Switches the window to another project, with the window's drawing held.
    void setProject(PArrangement* newDocument);
    // "File"/"Revert": asked first, the project closed without saving and its
    // file read again in its place. False when refused, cancelled or not read.
    bool revertProject(PTesselApplication* application);
    // "Initialization Complete": the automation display, the GUI state from
    // the root, the global tracks; counted.
    void initializationComplete();
    // The main event area takes the keyboard focus (a project was shown).
    void focusEventArea();
    int32 countInitializations() const { return initializations; }
    // When the root holds 'GuiS' as an attribute list: restoreAttributes on
    // it, and 'GuiS' is removed from the root.
    void takeGuiStateFromRoot();
    // The demo alert when the project's file lies inside the program's folder.
    void checkDemoProject();
    // The unsaved-project clean-up: previews stopped; a never-saved project's
    // recording folder removed (only below its own working folder, which lies
    // below a project location).
    void cleanUpUnsavedProject();
    // The pool's question about the files recorded or created since the last
    // save, and their deletion.
    void askToDeleteNewFiles();
    // Walks the root's tracks with the scanner; false without a root.
    bool scanRootKeyAndTempo(MRootKeyAndTempoScanner& scanner) const;
    // One idle pass (the "Idle" message).
    void onIdle();
    // "ActivateProject": the project list makes this project the active one.
    void activateProject();

    // ----- Change helpers (parrangecontroller_views.cpp) -----
    // Automation mode 3/2/0 from "editAutomation"/"showAutomation" to every
    // list; the automation track of the first main channel made on demand.
    void updateAutomationDisplay();
    // Transpose and play-order tracks, list 2 and "showGlobalTracks".
    void updateGlobalTracks();
    // Whether a change of the root may bring new material to scan: no bulk
    // edit, root not locked, project list not busy, a tempo track, and the
    // track list's structure or content changed.
    bool mayScanRootKeyAndTempo();
    // The root key and tempo rules (scan, global root key, tempo adoption).
    void takeRootKeyAndTempo();
    // The "showImages" widths on every UAlignView of the window.
    void applyImageWidths();
    // The "projectSettings" text from the audio device.
    void refreshProjectSettings();
    // The editor view's update step (IArrangeViewOwner).
    void updateEditorView(bool removeEditors, bool showEditor) override;
    void editorViewGone(PEditorView* view) override;
    void inspectorViewGone(PTrackInspectorView* view) override;
    MEvent* getInspectedTrack() override;

    // ----- Access -----
    PArrangement* getDocument() const { return document; }
    MRoot* getRoot() override;
    MEditContext* getEditContext() const { return editContext; }
    PTrackListCollection* getTrackListCollection() const { return trackLists; }
    UValueContainer* getValues() const { return values; }
    // The list of that number from the collection, or null.
    PTrackList* getTrackList(int32 number) const;
    // The first of the controller's views that is a PTrackViewList showing
    // the list of that number, or null.
    PTrackViewList* getTrackViewList(int32 number);
    // A value of the controller's own container by name (no other source).
    UValue* getOwnValue(const char8* name) const;
    // The project's play-order track (an "MPlayRangeTrackEvent" of the
    // root's track list); null when it has none.
    MEvent* findPlayOrderTrack() const;
    bool getAdoptsTempo() const { return adoptTempo != 0; }
    void setAdoptsTempo(bool state) { adoptTempo = state ? 1 : 0; }
    PPlayRangeValueDevice* getPlayRangeDevice() const { return playRangeDevice; }
    PEditorView* getEditorView() const { return editorView; }
    PTrackInspectorView* getInspectorView() const { return inspectorView; }
    PPlayOrderController* getPlayOrderController() const { return playOrderController; }
    PVirtualKeyboardController* getVirtualKeyboardController() const { return virtualKeyboard; }
    WzMedia::MediaBrowserController* getMediaBrowserController() const { return mediaBrowser; }
    UWindow* getWindow() override;
    // Whether the project's file lies inside the program's own folder.
    bool isDemoProject() const;
    // Whether the project has changes to save (document, changed bit, studio
    // devices of the active project, the root's own state).
    bool isProjectModified() const;

    // The project window controller of a project window; null for any other.
    static PArrangeController* fromWindow(UWindow* window);
    // The window for a project document: null for any other object.
    static CmObject* createProjectWindow(CmObject* object, CmObject* argument);
    // What the start-up runs once (key table, factory, defaults, channel
    // page values; the web links have a start-up record of their own,
    // ArrangeWebLinks).
    static void startUp();

protected:
    // Members, in declaration order.
    PArrangement* document = nullptr;             // held; the controller depends on it
    MRoot* followedRoot = nullptr;                // the document's; the controller depends on it
    PTrackListCollection* trackLists = nullptr;   // held; hung on the root while shown
    UValueContainer* values = nullptr;            // held
    UValue* quantizeMenu = nullptr;               // held; made on the first "quantMenu"
    UStringValue* projectSettings = nullptr;      // held; made on the first "projectSettings"
    uint8 adoptTempo = 0;                         // 1 while the project holds no event
    PPlayRangeValueDevice* playRangeDevice = nullptr; // held
    PEditorView* editorView = nullptr;            // not held (the view tree owns it)
    PTrackInspectorView* inspectorView = nullptr; // not held
    UView* mixerPage = nullptr;                   // held
    UStringListValue* zoomCommands = nullptr;     // held; made on the first "zoomCommands"
    PPlayOrderController* playOrderController = nullptr; // held
    PVirtualKeyboardController* virtualKeyboard = nullptr; // held
    WzMedia::MediaBrowserController* mediaBrowser = nullptr; // held
    CmObject* mediaBrowserConfiguration = nullptr; // held with the media browser controller

    // Beside them, what the operations need.
    MEditContext* editContext = nullptr;          // held
    PTimeEditController* timeEditController = nullptr; // not held
    UWindow* window = nullptr;                    // not held: the window owns the controller
    CmObject* urlOpener = nullptr;                // held; made on the first link opened
    int32 initializations = 0;
    bool dependsOnAudioDevice = false;
    bool cleanedUp = false;
};

// The factory the start-up registers for ("PArrangement", "ProjectWindow").
CmObject* createProjectWindow(CmObject* object, CmObject* argument);
