#pragma once
// The product's application object. It names the program and its settings
// folder and owns the program-wide singletons, which its constructor makes
// before any start-up record runs, in this order: the studio (every device
// of the program lives in it), the global transport, the project list, a
// worker thread and the icon dictionary. The initialisers then find the
// studio and add their devices to it: the audio driver manager, the
// transport device, the mixer device with its engine, the deck.
//
// The first start-up step reads the defaults pool, where the device setup
// lives. The second loads the studio's device list and starts its devices,
// so that the driver manager opens the device the setup names (the null
// device when it names none, or one that is gone) and the engine runs on
// it; it then opens the first project in its window.
//
// The destructor suspends the engine and tears the singletons down in the
// reverse of what leans on what: the defaults pool is closed, the studio
// stops its devices (the driver's thread, the engine's workers and the
// preload threads end with them) and goes, the worker thread stops, then
// the metronome goes, the MIDI outputs' sender thread ends, the transport
// goes and last the icon dictionary. The
// layers' terminators run after it, from the framework's part.
//
// run is the whole life of the program (see UApplication); quivraMain is the
// program entry around it.
//
// The program's settings folder is "Quivra 2" (makeApplicationName with the
// program's version). A new, empty one takes "Defaults.xml", "karnbox.db" and
// "ContentManager.xml" from the folder of the version before ("Quivra")
// beside it, once; a copy that fails is passed over in silence.
//
// The first step then loads the skin (the program's own, "skin.xml" in the
// Resources of its Contents folder, unless another is installed): without
// one the user is told "Could not load GUI Resources!", the program quits and
// the start counts as failed, so that nothing is stored at its end.
//
// The second step opens the first project: on the very first start (no "Was
// Running" in the group "Application") the "project" of the settings file
// "DefProject", found in the demo projects folder; else, with "Startup
// Option" 0, the project of "LastPath", which is cleared in that branch;
// nothing open then, a new project. openDocument and newDocument are where
// projects come from (ptesselapplication_projects.cpp); the first project's
// window opens once the framework's own start-up is done. With nothing open
// at the end the program quits.

#include "base/object/fuid.h"
#include "gui/application/gapplication.h"
#include "model/root/iproject.h"

#include <string>
#include <vector>

namespace Platform
{
class Display;
}

class CmArray;
class CmContainer;
class FFileType;
class GAction;
class PArrangement;
class PProjectManagement;
class UMenu;
class UWindow;
class FNPath;
class FWorkerThread;
class PStudio;
class TGTransport;
class UIconDict;

class PTesselApplication : public GApplication
{
    CM_DECLARE_CLASS_IDENTITY(PTesselApplication, GApplication)

    static constexpr const char16* kName = u"Quivra";
    // The program's version: its name and settings folder are "Quivra 2".
    static constexpr int32 kProgramVersion = 2;
    static constexpr int32 kInternalVersion = 300;
    // The preferences of the application object and their keys.
    static constexpr const char8* kApplicationGroup = "Application";
    static constexpr const char8* kShowTipsKey = "Show Tips";
    static constexpr const char8* kOldProjectPathsKey = "Old Project Paths";
    static constexpr const char8* kStartupOptionKey = "Startup Option";
    static constexpr const char8* kLastPathKey = "LastPath";
    static constexpr const char8* kWasRunningKey = "Was Running";
    static constexpr const char8* kProjectLocationIndexKey = "Project Location Index";
    // "Startup Option": the last project, or a new one.
    static constexpr int32 kStartLastProject = 0;
    static constexpr int32 kStartNewProject = 1;
    // The settings file naming the project of the very first start, and its key.
    static constexpr const char16* kDefaultProjectFile = u"DefProject";
    static constexpr const char8* kDefaultProjectRoot = "DefProject";
    static constexpr const char8* kDefaultProjectKey = "project";
    // The demo projects folder in the program's folder.
    static constexpr const char16* kDemoFolderName = u"Projects";
    // The presets folder in the program's folder, and the thumbnail folder
    // below the user's data folder.
    static constexpr const char* kPresetsFolderName = "Qeb3 Presets";
    static constexpr const char* kThumbnailFolder = "Veltraxon/Cache/Track Picture Thumbnails";
    // The installed content folders start-up looks for by name.
    static constexpr const char* kContentFolderName = "Quivra Content";
    // The service components start-up starts first, when registered.
    static constexpr Veltraxon::FUID kFirstServiceId{0x51564C53, 0x56430001, 0x8A11C0DE, 0x00000001};
    static constexpr Veltraxon::FUID kSecondServiceId{0x51564C53, 0x56430001, 0x8A11C0DE, 0x00000002};
    // The service components started (one reference each), in start order.
    const std::vector<CmObject*>& getServiceComponents() const { return serviceComponents; }
    // The skin folder name the skin manager prefers.
    static constexpr const char16* kSkinName = u"skin";
    // The rate the audio device is asked for at start-up; a driver that
    // refuses it keeps its own.
    static constexpr double kStartSampleRate = 44100.0;
    // The version texts and the build date the splash and the about box show.
    static constexpr const char16* kVersionText = u"Version 2.0.0";
    static constexpr const char16* kBuildText = u"449";
    static constexpr const char16* kBuildDate = u"Sep 17 2008";
    // The splash's picture ("bmp01000.png" in the Resources beside the
    // program, drawn at build time) and the tops of its two lines.
    static constexpr int32 kSplashPicture = 1000;
    static constexpr int32 kAboutPicture = 1001;
    static constexpr int32 kStatusLineTop = 225;
    static constexpr int32 kVersionLineTop = 245;

    PTesselApplication();
    ~PTesselApplication() override;
    CmObject* clone() const override { return nullptr; }

    // The settings migration, the defaults pool, the pre-initialisers and
    // the skin; false (and the start failed) without a skin.
    bool initialize() override;
    // Settings, devices, folders, the first project, the framework's second
    // step; quits when no project could be had.
    void startUp() override;
    // A new project in the user projects folder ("Untitled", or its first
    // free numbered variant when that holds anything), shown in its window
    // (at the end of the start-up for the first project). Null without a
    // projects folder or a window.
    GDocument* newDocument(int32 flags) override;
    // The project file at the path, read and shown; `setProject` when the
    // caller named the path: an active project window that takes "Set
    // Project" then shows it instead of a new window. A project open already
    // is answered as it is; a file that cannot be read gives one alert and
    // no document. The document belongs to its window.
    using GApplication::openDocument;
    virtual GDocument* openDocument(const FNPath& path, bool setProject);
    // The project file at the path read as openDocument reads it (the
    // missing files looked for, the path a recent one), whether or not a
    // project of that path is open, and shown nowhere: the caller holds the
    // reference. Null when it cannot be read.
    PArrangement* readProject(const FNPath& path);
    // The framework's open: with a path (the command line, the recent
    // menus) as openDocument with `setProject`; without one the file
    // selector asks for a project file. The second-copy request is refused.
    GDocument* openDocumentFile(const FNPath* path, bool secondCopy) override;
    // The project and the older project file types.
    bool getDocumentFileTypes(bool forOpening, CmContainer& list) override;
    FFileType* getDocumentFileType() override;
    GDocument* getActiveDocument() override;
    bool hasOpenDocument() const override;
    // Saves a project: an untitled one asks for its name and its working
    // folder takes it; `asNewVersion` asks for a new name in the project's
    // folder (suggesting the next number); a plain save replaces the file
    // only once the new one is complete. A demo project is refused with an
    // alert. False when nothing was saved.
    virtual bool saveDocument(GDocument* document, bool asNewVersion);
    // The framework's save to a path: projects through the project file.
    bool saveDocument(GDocument* document, const FNPath* path) override;
    // Save As: the file selector's target, never over an existing file.
    bool saveProjectAs(PArrangement& document);
    PProjectManagement& getProjectManagement();
    // Packs the project folder holding `projectFile` into one packed project
    // file in a folder the user chooses (never inside the project). The pack
    // is written beside its place under a temporary name and renamed when
    // complete; a failed or cancelled pack leaves none. False when no pack
    // was made.
    virtual bool packProject(const FNPath& projectFile);
    // The default path of the folder last packed into or unpacked from.
    static constexpr const char* kPackFolderKey = "PackFolder";
    // Unpacks a packed project the user chooses into a new folder of
    // `location` named like the pack. Never overwrites; a pack that would
    // write outside its folder or not fit the disk is refused; a failed or
    // cancelled unpack leaves no folder. False when nothing was unpacked.
    virtual bool unpackProject(const FNPath* location);
    // The program's folder (demo projects lie in it), or null.
    const FNPath* getProgramFolder();
    // The application's scheme as the current and application scheme, a
    // system scheme for the dialogs.
    bool createSchemes() override;
    // Quits the program when no project is open.
    virtual void quitIfIdle();
    // Recent-project menus: one item per recent project, titled with its
    // name without extension, keys '1', '2', ... in order; disabled when
    // empty. Null rebuilds every menu this application added.
    UMenu* addRecentMenu(const char16* title) override;
    void updateRecentMenus(UMenu* menu) override;
    // The framework's menus, with the recent projects below Open.
    UMenuBar* createMenuBar() override;
    // The "MIDI" menu with the functions of the MIDI edit methods.
    void addMidiMenu(UMenuBar* bar);
    // "OnCloseProjectWindow" remembers the project's path as "LastPath";
    // "GetFreezeParams" and "CreateAutomation" go to the active document
    // (-1 without one);
    // "AddTrack" (a track type, optionally the "Output" it plays to and its
    // "Name") is the "AddTrack" command of that type in the active project's
    // window (-1 without one);
    // "File"/"Manage Projects" is always available and runs the manage
    // form of the projects dialog; the rest as the framework answers it.
    bool notify(FMessage& message) override;
    bool addTrackFromMessage(FMessage& message);

    // The splash (once): the picture with the version line and, above it,
    // "Initializing Quivra...", the status line the start-up steps write to;
    // without the picture the name stands in a plain frame. The about box:
    // the program's name and the version, build and date in the about
    // dialog, dragged while the button is held, closed by a click.
    void showSplash(bool splash) override;

    // What the project list tells its listeners, through the application's
    // listener (a second interface of its own, registered from construction
    // to the end). A project that becomes active is prepared here: the input
    // buses, the effect channels, and the media its pool misses looked for in
    // its own "Audio" folder. The other notices do nothing.
    virtual void projectActivated(Veltraxon::IProject2* project);
    virtual void projectDeactivated(Veltraxon::IProject2*) {}
    virtual void projectAdded(Veltraxon::IProject2*) {}
    virtual void projectRemoved(Veltraxon::IProject2*) {}
    virtual tresult canCloseProject(Veltraxon::IProject2*) { return 0; }
    Veltraxon::IProjectNotification* getProjectListener() { return &projectListener; }
    // The mixer's input buses matched to the current driver device's
    // hardware inputs (also at start-up and when the driver changes).
    void rebuildInputBuses();
    // Every open project's audio tracks flattened anew: their segments'
    // fades lie in frames of the rate they were built at.
    void rebuildPlaylists();
    // The project's two effect channels.
    void setUpEffectChannels();

    // The first project window; null before startUp and after it closed.
    UWindow* getFirstWindow() const;

    // Whether the program shows its tips ("Show Tips"; the platform
    // controller has no such switch).
    bool getShowTips() const { return showTips; }
    void setShowTips(bool state) { showTips = state; }

    // The demo projects folder ("Projects" in the program's folder), made
    // on first request and kept.
    const FNPath& getDemoFolder();
    // The old project locations, restored from and stored to "Old Project
    // Paths" (the list owns its paths).
    CmArray& getOldProjectPaths() { return *oldProjectPaths; }

    // The version's settings folder beside `current` into `source` when it
    // exists; true when the three settings files were looked for there.
    static bool findPreviousSettings(const std::string& current, std::string& source);
    // The first step's copy of the previous version's settings, when the
    // settings folder is new and empty.
    void migrateSettings();

private:
    class ProjectListener final : public Veltraxon::IProjectNotification
    {
    public:
        explicit ProjectListener(PTesselApplication& owner) : owner(owner) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        // The application counts for it.
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        void projectActivated(Veltraxon::IProject2* project) override { owner.projectActivated(project); }
        void projectDeactivated(Veltraxon::IProject2* project) override { owner.projectDeactivated(project); }
        void projectAdded(Veltraxon::IProject2* project) override { owner.projectAdded(project); }
        void projectRemoved(Veltraxon::IProject2* project) override { owner.projectRemoved(project); }
        tresult canCloseProject(Veltraxon::IProject2* project) override
        {
            return owner.canCloseProject(project);
        }

    private:
        PTesselApplication& owner;
    };

    // The document's window shown and its project made the active one
    // ("Initialization Complete" then); takes over the caller's reference.
    // False without a window, or when the user closed it meanwhile.
    bool showProject(PArrangement* document);
    // Shown at once, or after the framework's start-up while it runs; null
    // when it could not be shown or its window was closed meanwhile.
    GDocument* presentProject(PArrangement* document);
    void showStartProjects();
    // The user projects folder loses its empty sub-folders.
    void pruneProjectsFolder();
    void closeProjectWindows();
    bool writeProject(PArrangement& document, const FNPath& target, bool replace);
    void projectSaved(PArrangement& document, const FNPath& file);
    bool saveUntitled(PArrangement& document);
    // "File" "Save", "Save New Version" and "Save As" for the active project.
    int32 interpretProjectCommand(GAction& action, bool onlyAsk, bool& handled);
    void loadSkin();
    void startFolders();
    GDocument* openStartProject();
    void storeApplicationSettings();
    // "LastPath" from the closing project's path; cleared for one that has
    // none (untitled).
    void rememberLastProject(CmObject* project);
    void makeSingletons();
    // This product's values of the program-wide switches other parts own.
    static void setProgramSwitches();
    // The edit tools' and displays' defaults of the first start-up step.
    static void setDisplayDefaults();
    void startDevices();
    void startServiceComponents();
    void releaseSingletons();

    std::vector<CmObject*> serviceComponents;

    UWindow* firstWindow = nullptr;
    PProjectManagement* management = nullptr;
    FNPath* programFolder = nullptr;
    bool starting = false;
    std::vector<PArrangement*> startProjects;
    std::vector<UMenu*> recentProjectMenus;
    PStudio* studio = nullptr;
    TGTransport* transport = nullptr;
    FWorkerThread* worker = nullptr;
    UIconDict* iconDict = nullptr;
    FNPath* demoFolder = nullptr;
    CmArray* oldProjectPaths = nullptr;
    bool showTips = true;
    ProjectListener projectListener{*this};
    bool listening = false;
};

// The application's name for a version: the product's name below version 2,
// else the name and the version ("Quivra 2"); a null name is "Quivra".
void makeApplicationName(Veltraxon::String& text, int32 version, const char16* name);

// The program: blocks the termination signals, connects the display (the X
// server of DISPLAY, or `display` when given: tests pass a headless one), runs
// the application and ends it. Answers the exit status: 0, or 1 when the
// display cannot be opened or the start failed.
int quivraMain(int argc, char** argv, Platform::Display* display = nullptr);
