#pragma once
// The application object: one exists; the program entry makes it (in
// practice the product's class) and calls run, which performs the start-up,
// runs the main loop and returns when the program ends.
//
// run: schemes, the splash, the first start-up step (initialize: the
// pre-initialisers), the initialisers, the menu bar, the window mover, then
// the main loop, which calls the second start-up step (startUp: the
// post-initialisers, the splash closed, then pending documents) before its
// first pass. The splash is up for as long as the start-up works and no
// longer: the run never waits for it. A first step or an initialiser that fails ends the
// run at once, and the start-up lists are dropped unrun, so no terminator
// runs either.
//
// The application is also what the component layer asks for the program's
// Contents folder, name and version (FApplicationHooks).

#include "base/components/fapplicationhooks.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/threads/fthread.h"
#include "gui/controller/iguiapplication.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class FNPath;
class FViewNode;
class IController;
class UKeyCode;
class UMenu;
class UMenuBar;
class UCommandMenuItem;
class UPlatformController;
class UWindowMover;
class UView;
class UIWizard;
class UApplication;

// The record of the GUI thread: it starts no thread but stands for the one
// that made the application, named "GUI", so that code asking for the
// current thread's record (FThread::getCurrent) gets one there too.
class FGUIThread : public Veltraxon::FThread
{
public:
    FGUIThread();
};

// The worker that makes the start-up skin choice off the GUI thread (named
// "FThread"): it only parses, into a wizard of its own, and sets the
// application's skin load state; the application joins it and installs what
// it parsed on the GUI thread.
class SkinLoadThread : public Veltraxon::FThread
{
public:
    explicit SkinLoadThread(UApplication& application);
    ~SkinLoadThread() override;
    int32 run() override;

    // After the join: the parsed skin's wizard and path (references passed
    // to the caller), null when the choice failed.
    UIWizard* takeWizard();
    FNPath* takePath();

private:
    UApplication& application;
    UIWizard* wizard = nullptr;
    FNPath* chosen = nullptr;
};

class UApplication : public CmObject, public FApplicationHooks, public IGuiApplication
{
    CM_DECLARE_CLASS_IDENTITY(UApplication, CmObject)

    // Tags of the default menus' items.
    static constexpr int32 kNewTag = 1;
    static constexpr int32 kOpenTag = 2;
    static constexpr int32 kCloseTag = 3;
    static constexpr int32 kSaveTag = 4;
    static constexpr int32 kSaveAsTag = 5;
    static constexpr int32 kRevertTag = 6;
    static constexpr int32 kQuitTag = 7;
    static constexpr int32 kUndoTag = 8;
    static constexpr int32 kRedoTag = 9;
    static constexpr int32 kCutTag = 10;
    static constexpr int32 kCopyTag = 11;
    static constexpr int32 kPasteTag = 12;
    static constexpr int32 kDeleteTag = 13;
    static constexpr int32 kSelectAllTag = 14;
    static constexpr int32 kSelectNoneTag = 15;
    static constexpr int32 kAboutTag = 16;
    // Preferences, which the application menu holds on this platform.
    static constexpr int32 kPreferencesTag = 18;
    // The Edit menu's flag, and the flag of Undo and Redo (disabled until an
    // editor enables them).
    static constexpr uint32 kEditMenuFlag = 0x80;
    static constexpr uint32 kUndoRedoFlag = 0x40;
    // The Delete key's virtual key.
    static constexpr uint8 kDeleteKey = 22;

    // No platform controller: an application object for tests and tools,
    // whose run returns at once.
    static constexpr int32 kNoPlatform = -1;

    // `startMode` other than kNoPlatform starts the platform controller with
    // it (the product passes 1); `name` null takes the translated
    // "Application"; `option` is what startUp reads (the product passes 1).
    explicit UApplication(int32 startMode = kNoPlatform, const char16* name = nullptr, uint8 option = 1);
    // What the constructor was given.
    int32 getStartMode() const { return startMode; }
    UApplication(const UApplication&) = delete;
    UApplication& operator=(const UApplication&) = delete;
    // Destroys the framework's globals: the window mover, then the platform
    // controller (which runs the terminators), then drops what is left of
    // the start-up lists.
    ~UApplication() override;
    CmObject* clone() const override { return nullptr; }

    // Null while there is none.
    static UApplication* current();

    // The record of the thread that made the application.
    const FGUIThread* getGUIThread() const { return guiThread; }

    bool isStartFailed() const { return startFailed; }
    void setStartFailed(bool state) { startFailed = state; }
    uint8 getOption() const { return option; }

    virtual void run();
    virtual void startUp();
    // The first start-up step: the pre-initialisers. A derived step reports
    // a failure by setting start failed.
    virtual bool initialize();

    void setFlag(bool state) { flag = state; }
    bool getFlag() const { return flag; }
    void setIntSetting(int32 value) { intSetting = value; }
    int32 getIntSetting() const { return intSetting; }

    // A new bar (one reference): File and Edit with the framework's items
    // (command items that send "MenuSelect" with their tag to the
    // application), plus Preferences, which the application menu takes.
    virtual UMenuBar* createMenuBar();
    // Tags 1-7 the File menu's item, 8-15 the Edit menu's, 16 the application
    // menu's About; null for anything else or a missing menu.
    UCommandMenuItem* getMenuItem(int32 tag) const;
    UMenu* getFileMenu() const { return fileMenu; }
    UMenu* getEditMenu() const { return editMenu; }

    // False for a key without a character; else what the controller's bar
    // makes of it.
    bool handleMenuKey(const UKeyCode& key) override;
    // Tells the window manager that a menu went.
    static void menuDestroyed(UMenu* menu);

    // The scheme roles of the run: createSchemes, then, when it answered
    // true, updateColors and updateFonts on the application scheme, on the
    // dialog scheme when it is another, and on the system scheme when it is
    // neither. Answers what createSchemes answered.
    bool setUpSchemes();
    // The framework's default: one plain scheme as application, dialog and
    // system scheme, and the current one.
    virtual bool createSchemes();

    // Asked before the program quits; a refusal keeps it running.
    bool canQuit() override { return true; }

    // The name the application menu and the first window are titled with.
    Veltraxon::String getName() const override;
    void setName(const Veltraxon::String& text) { name = text; }
    const Veltraxon::String& getVersion() const { return version; }
    const Veltraxon::String& getBuild() const { return build; }
    void setVersion(const Veltraxon::String& first, const Veltraxon::String& second);
    // The name of the user's settings folder: the one set, else the
    // application name.
    static void getSettingsFolderName(Veltraxon::String& text);
    static void setSettingsFolderName(const Veltraxon::String& text);

    // The splash: a dialog the product shows; the base shows none (true) or
    // an alert with the name (false: the about box).
    virtual void showSplash(bool splash);
    // A window is closed, and the reference the application held dropped.
    virtual void closeSplash();
    CmObject* getSplash() const { return splash; }
    // Takes over a reference.
    void setSplash(CmObject* dialog);

    // Documents handed over by the system or the command line.
    bool openDocument(const FNPath& path, CmObject* context) override;
    // openDocument for each FNPath in the list; true when one opened.
    virtual bool openDocuments(const std::vector<CmObject*>& list);
    bool canOpenDocument(const FNPath& path) override;
    bool openDocumentNamed(const Veltraxon::String& text);

    // Seconds since 1970 times 1000 plus the milliseconds of the system
    // time, strictly increasing from call to call.
    static uint32 getUniqueTimeStamp();

    // "MenuSelect" 7 (Quit: asks the controller to quit; the main loop's
    // negotiation asks canQuit), 16 (About) and 18 (Preferences), handled; "MenuCanSelect" 7,
    // 16 and 18 handled; "AppStartedTwice" opens its "CommandLine" without
    // quotes.
    bool notify(FMessage& message) override;
    int32 getAboutCount() const { return aboutCount; }

    // FApplicationHooks.
    void showStartStatus(const char16* text) override;
    bool getApplicationPath(Veltraxon::String& folder) override;
    bool getApplicationName(Veltraxon::String& text) override;
    bool getApplicationVersion(Veltraxon::String& text) override;

    // How run reads the buttons and modifiers held now, once the splash is
    // up; null: the controller's state as the events left it.
    using InputReader = void (*)();
    static void setInputReader(InputReader reader);
    // Tests only: the time stamp and the settings folder name back to their
    // start.
    static void resetForTesting();

private:
    FGUIThread* guiThread = nullptr;
    UApplication* previous = nullptr;
    bool flag = false;
    bool startFailed = false;
    uint8 option = 1;
    int32 startMode = kNoPlatform;
    int32 intSetting = -1;
    int32 aboutCount = 0;
    Veltraxon::String name;
    Veltraxon::String version{"Uninitialized"};
    Veltraxon::String build;
    UMenu* fileMenu = nullptr;
    UMenu* editMenu = nullptr;
    CmObject* splash = nullptr;
    UPlatformController* platform = nullptr;
    UWindowMover* windowMover = nullptr;
    FApplicationHooks* previousHooks = nullptr;
    IGuiApplication* previousGuiApplication = nullptr;

public:
    // View building
    // The control factory the view builder asks for a "control" element
    // whose class no control-class record makes. The framework makes none;
    // a program with controls of its own overrides it.
    UView* createControl(FViewNode* node, IController* controller) override;
    CmObject* getCommandTarget() override { return this; }

    // Skin selection and alerts
    //
    // The skin is chosen at start-up: the remembered skin ("LastSkinfile" in
    // the group "UApplication") when the skin manager still knows it, else
    // the manager's default skin, else its first one; each is tried once. A
    // background choice only parses, into a wizard of its own: the GUI thread
    // installs the description, tells the skin dependents and stores the
    // choice once the thread is joined.
public:
    static constexpr const char8* kSkinGroup = "UApplication";
    static constexpr const char8* kLastSkinKey = "LastSkinfile";
    // The skin load state: none started, running, succeeded, failed.
    static constexpr int32 kSkinLoadNone = -2;
    static constexpr int32 kSkinLoadRunning = 1;
    static constexpr int32 kSkinLoadDone = 0;
    static constexpr int32 kSkinLoadFailed = -1;

    // One skin into the application wizard; with `showErrors` every failure
    // shows its alert. Remembered when shouldRememberSkin answers true.
    bool loadSkin(FNPath* path, bool showErrors);
    // The start-up choice (see above).
    bool loadLastSkin(bool showErrors);
    virtual bool shouldRememberSkin() { return true; }
    // Starts the choice on a thread of its own (errors not shown).
    void startSkinLoadThread();
    // Joins the thread and installs what it parsed; false (and the quit
    // asked) when it failed. True when no thread was started.
    bool finishSkinLoad();
    // Waits while the thread runs, looking every 100 ms; a shown splash is
    // kept drawn meanwhile (its pending events are handled).
    void waitForSkinLoad();
    int32 getSkinLoadState() const { return skinLoadState.load(); }

private:
    using SkinAttempt = std::function<bool(FNPath* path)>;
    bool chooseSkin(const SkinAttempt& attempt);
    // The checks before a parse: the file, the skin manager's validation.
    bool checkSkin(FNPath* path, bool showErrors);
    // After a parse, on the GUI thread: resources, dependents, memory.
    bool installSkin(FNPath* path);

    friend class SkinLoadThread;
    std::atomic<int32> skinLoadState{kSkinLoadNone};
    SkinLoadThread* skinThread = nullptr;
};
