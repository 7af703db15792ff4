#pragma once
// The window manager photographs the arrangement of the open windows and
// brings an arrangement back. A photograph is a window layout: one window
// state per open window that a registered factory claims (the factory's
// identifier and what it stored of the window), the front-to-back order of
// those windows, and the size of the work area when the layout was captured
// during a workspace operation (so that a smaller screen scales it).
//
// Layouts come in three lists: the workspaces of the open project (one of
// them active: what the user sees; switching first photographs the screen
// into the workspace being left, unless it is locked), the global layouts
// of the settings file "Window Layouts" (workspace presets), and the
// project's own layouts, used instead of the global ones while "use project
// layouts" is set.
//
// The feature is switched on by `enable`: until then the manager builds no
// workspace menu, registers no commands, ignores the menu and command
// messages and neither loads nor saves the settings file; projects still
// store and restore their workspaces through it, and factories register.
//
// Everything runs on the GUI thread.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"

#include <vector>

class CmContainer;
class FArchive;
class FAttributes;
class FMemoryStream;
class UMenu;
class UMenuItem;
class UWindow;
class UWindowFactory;
class UWindowLayout;

// What the application object answers when it binds menu entries to
// commands, so that an entry shows the command's key (the application
// framework's GApplication implements it).
class IMenuCommandBinder
{
public:
    virtual ~IMenuCommandBinder() = default;
    virtual void bindMenuCommand(UMenuItem* item, const char8* category, const char8* name) = 0;
};

class UWindowState : public CmObject
{
    CM_DECLARE_CLASS(UWindowState, CmObject)

    static constexpr int32 kMaxLegacyBytes = 0xFFFFF;

    explicit UWindowState(const char8* factoryID = nullptr);
    // The factory identifier and a copy of the state list.
    UWindowState(const UWindowState& other);
    UWindowState& operator=(const UWindowState&) = delete;
    ~UWindowState() override;

    // "Factory ID" and "State" (a copy of the list).
    bool storeAttributes(FAttributes& attributes) override;
    // The stored sub-list itself is kept, with a reference.
    bool restoreAttributes(FAttributes& attributes) override;
    // The older binary form: the factory identifier and the legacy bytes.
    bool readLegacy(FArchive& archive);

    // A fresh (or emptied) state list filled by the factory's storeWindow.
    bool capture(UWindowFactory* factory, UWindow* window, CmObject* context);
    // The window the registered factory of the identifier opens from the
    // list; null without one of either.
    UWindow* openWindow(CmObject* context);
    // Position and size from the list: false without a list, for a
    // minimized window, and without "Position".
    bool getRect(URect& rect, Veltraxon::String& factoryID) const;

    const Veltraxon::String& getFactoryID() const { return factoryID; }
    void setFactoryID(const char8* id);
    // No reference added; null when there is none.
    FAttributes* getState() const { return state; }
    // Takes over the caller's reference (null: no list).
    void setState(FAttributes* list);
    FMemoryStream* getLegacyData() const { return legacy; }

private:
    Veltraxon::String factoryID;
    FMemoryStream* legacy = nullptr;
    FAttributes* state = nullptr;
};

class UWindowLayout : public CmObject
{
    CM_DECLARE_CLASS(UWindowLayout, CmObject)

    // Flags.
    static constexpr uint16 kCaptured = 0x2;
    static constexpr uint16 kWorkspace = 0x4;
    static constexpr uint16 kLocked = 0x8;

    static constexpr int32 kMaxStates = 1000;
    static constexpr int32 kVersion = 5;

    UWindowLayout() = default;
    UWindowLayout(const char16* name, uint16 flags, int32 id = -1);
    UWindowLayout(const UWindowLayout& other);
    UWindowLayout& operator=(const UWindowLayout&) = delete;
    ~UWindowLayout() override;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Version 5; versions 4 and 3 are read too.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // Photographs the windows of the factories (panels, then document
    // windows, parents before children). Always true.
    bool capture(CmObject* context);
    // Restores the photograph; false (nothing changed) without one.
    bool apply(CmObject* context);
    // Restores one window that someone else opens from its state here;
    // true when the factory reopened that very window.
    bool restoreWindow(CmObject* context, UWindow* window);
    bool getWindowRect(int32 index, URect& rect, Veltraxon::String& factoryID) const;

    int32 getID() const { return id; }
    void setID(int32 value) { id = value; }
    const Veltraxon::String& getName() const { return name; }
    void setName(const Veltraxon::String& text) { name = text; }
    uint16 getFlags() const { return flags; }
    void setFlags(uint16 bits) { flags = bits; }
    void setFlag(uint16 bit, bool on) { flags = static_cast<uint16>(on ? (flags | bit) : (flags & ~bit)); }
    bool isLocked() const { return (flags & kLocked) != 0; }
    bool isCaptured() const { return (flags & kCaptured) != 0; }
    bool isWorkspace() const { return (flags & kWorkspace) != 0; }
    int32 getScreenWidth() const { return screenWidth; }
    int32 getScreenHeight() const { return screenHeight; }
    void setScreenSize(int32 width, int32 height)
    {
        screenWidth = width;
        screenHeight = height;
    }

    int32 countStates() const { return static_cast<int32>(states.size()); }
    UWindowState* getState(int32 index) const;
    // Takes over the caller's reference.
    void addState(UWindowState* state);
    const std::vector<int32>& getZOrder() const { return zOrder; }
    void addZOrder(int32 position) { zOrder.push_back(position); }

private:
    void removeStates();

    int32 id = -1;
    Veltraxon::String name;
    std::vector<UWindowState*> states;
    std::vector<int32> zOrder;
    uint16 flags = 0;
    int32 screenWidth = 0;
    int32 screenHeight = 0;
};

class UWindowManager : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(UWindowManager, CmObject)

    // Flags.
    static constexpr uint16 kApplying = 0x1;
    static constexpr uint16 kModified = 0x2;
    static constexpr uint16 kWorkspaceOperation = 0x4;
    static constexpr uint16 kMenusEnabled = 0x8;
    static constexpr uint16 kUseLayoutIDs = 0x10;
    static constexpr uint16 kUseProjectLayouts = 0x20;
    static constexpr uint16 kAutoInstantiate = 0x40;

    // Menu tags.
    static constexpr int32 kNewLayoutTag = 2;
    static constexpr int32 kOrganizeTag = 3;
    static constexpr int32 kFirstLayoutTag = 4;
    static constexpr int32 kRecaptureTag = 1024;
    static constexpr int32 kNewWorkspaceTag = 1025;
    static constexpr int32 kFirstWorkspaceTag = 1026;
    static constexpr int32 kMoreTag = 2046;
    static constexpr int32 kLockTag = 2048;
    static constexpr int32 kMenuWorkspaces = 9;

    static constexpr const char16* kSettingsFile = u"Window Layouts";
    static constexpr const char8* kSettingsObject = "Layouts";

    UWindowManager();
    UWindowManager(const UWindowManager&) = delete;
    UWindowManager& operator=(const UWindowManager&) = delete;
    ~UWindowManager() override;
    CmObject* clone() const override { return nullptr; }

    // The manager, made on first use; destroyed with the framework's globals.
    static UWindowManager* instance();
    // Null while none exists.
    static UWindowManager* peekInstance();
    static void destroyInstance();

    // Switches the feature on once: commands registered, the manager among
    // the command manager's handlers.
    static void enable();
    static bool isEnabled();
    // Tests only: back to not enabled (the commands stay registered).
    static void resetEnabledForTesting();

    bool isModified() const { return (flags & kModified) != 0; }
    void clearModified() { setFlag(kModified, false); }
    void setModified() { setFlag(kModified, true); }
    bool isWorkspaceOperation() const { return (flags & kWorkspaceOperation) != 0; }
    void setWorkspaceOperation(bool state) { setFlag(kWorkspaceOperation, state); }
    uint16 getFlags() const { return flags; }
    // While a layout is applied windows shown do not activate themselves.
    static void setApplyingLayout(bool state);
    static bool isApplyingLayout();

    void enableMenus();
    void disableMenus();
    bool areMenusEnabled() const { return (flags & kMenusEnabled) != 0; }
    void setUseLayoutIDs(bool state);
    bool usesLayoutIDs() const { return (flags & kUseLayoutIDs) != 0; }
    // Also forgets the current layout.
    void setUseProjectLayouts(bool state);
    bool usesProjectLayouts() const { return (flags & kUseProjectLayouts) != 0; }
    // Not a modification.
    void setAutoInstantiate(bool state) { setFlag(kAutoInstantiate, state); }
    bool autoInstantiates() const { return (flags & kAutoInstantiate) != 0; }

    // ----- Factories (pointer identity; the list holds a reference) -----
    void addFactory(UWindowFactory* factory);
    bool removeFactory(UWindowFactory* factory);
    // The first with that identifier; factories without one are skipped.
    UWindowFactory* findFactory(const char8* id) const;
    UWindowFactory* findFactoryForWindow(UWindow* window) const;
    int32 countFactories() const { return static_cast<int32>(factories.size()); }
    // In registration order; null past the end.
    UWindowFactory* getFactory(int32 index) const
    {
        return index >= 0 && index < countFactories() ? factories[size_t(index)] : nullptr;
    }

    // ----- Workspaces (positions from 0) -----
    int32 countWorkspaces() const { return static_cast<int32>(workspaces.size()); }
    int32 getActiveWorkspaceIndex() const;
    UWindowLayout* getWorkspace(int32 index) const;
    Veltraxon::String getWorkspaceName(int32 index) const;
    int32 getWorkspaceID(int32 index) const;
    void setWorkspaceName(int32 index, const Veltraxon::String& text);
    void setWorkspaceID(int32 index, int32 newID);
    // The new position, -1 when the name dialog was cancelled.
    int32 newWorkspace(bool askName);
    bool activateWorkspace(int32 index);
    bool toggleWorkspaceLock(int32 index);
    // Refuses the active workspace.
    bool removeWorkspace(int32 index);
    bool workspaceToLayout(int32 index);
    bool layoutToWorkspace(int32 index);

    // ----- Layouts of the current list -----
    int32 countLayouts() const { return static_cast<int32>(currentList().size()); }
    UWindowLayout* getLayout(int32 index) const;
    Veltraxon::String getLayoutName(int32 index) const;
    int32 getLayoutID(int32 index) const;
    void setLayoutName(int32 index, const Veltraxon::String& text);
    void setLayoutID(int32 index, int32 newID);
    bool toggleLayoutLock(int32 index);
    int32 getCurrentLayoutIndex() const;
    bool isCurrentLayout(int32 index) const;
    void setCurrentLayout(UWindowLayout* layout);
    int32 newLayout(bool askName);
    bool recaptureLayout();
    bool restoreLayout(int32 index);
    bool removeLayout(int32 index);
    int32 findIndexByID(int32 id, bool inWorkspaces) const;

    // The global layouts (the settings file's) and the project's.
    int32 countGlobalLayouts() const { return static_cast<int32>(globals.size()); }
    UWindowLayout* getGlobalLayout(int32 index) const;
    // Takes over the caller's reference.
    void addGlobalLayout(UWindowLayout* layout);
    int32 countProjectLayouts() const { return static_cast<int32>(projectLayouts.size()); }
    UWindowLayout* getProjectLayout(int32 index) const;

    // ----- Capturing and applying -----
    // A new layout (one reference for the caller) captured as a workspace
    // operation, so that the screen size is recorded.
    UWindowLayout* captureLayout(CmObject* context);
    bool applyLayout(CmObject* context, CmObject* object);
    // True when the layout restored this very window; otherwise the window
    // is shown and brought to the front.
    bool showWindow(UWindow* window, CmObject* context, CmObject* layout);
    CmObject* getContext() const { return context; }
    // Not held: the project's root while a project is open.
    void setContext(CmObject* object) { context = object; }

    // ----- Menus -----
    // A new "Workspaces" menu, kept in the list until it goes; null until
    // the manager is enabled.
    static UMenu* createWorkspacesMenu();
    // A menu that goes leaves the list.
    static void menuDestroyed(UMenu* menu);
    int32 countMenus() const { return static_cast<int32>(menus.size()); }
    void buildWorkspaceMenu(UMenu* menu);
    void updateMenus();
    // The window menu's title: "Window" and the active workspace's number.
    Veltraxon::String getWindowMenuTitle() const;

    // "MenuSelect" and "Interpret"; -1 for everything until enabled.
    bool notify(FMessage& message) override;
    // The same with the answer as it is (1, 0 or -1).
    int32 handleMessage(FMessage& message);

    // ----- Persistence -----
    // The settings file's object: the global layouts and three switches.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The project's GUI state.
    bool storeWorkspaces(FAttributes& attributes);
    bool restoreWorkspaces(FAttributes& attributes);
    // `list` (of layouts) may be null: then auto instantiation or "Main".
    void resetWorkspaces(CmContainer* list);
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // The layout a legacy project kept under 'WLay' (one reference for the
    // caller), or null.
    static UWindowLayout* readLayout(FArchive& archive);
    static bool readLayoutList(FArchive& archive, std::vector<UWindowLayout*>& list);
    static bool writeLayoutList(FArchive& archive, const std::vector<UWindowLayout*>& list);
    // The settings hooks: read and write "Window Layouts" once enabled.
    static void loadSettings();
    static void saveSettings();

    // ----- Organizer and name dialog (installed by the dialog layer) -----
    using OrganizerOpener = void (*)();
    // Runs the name dialog for the layout; true when confirmed.
    using NameAsker = bool (*)(UWindowLayout* layout, const char16* title);
    static void setOrganizerOpener(OrganizerOpener opener);
    static void setNameAsker(NameAsker asker);
    static void openOrganizer();
    static bool askName(UWindowLayout* layout, const char16* title);

    // While a layout restores one window (restoreWindow): what apply reuses.
    UWindowLayout* getRestoringLayout() const { return restoringLayout; }

    // The number in a command's or name's text: the first run of digits at
    // or after `from`; -1 when there is none or it does not fit 31 bits.
    static int32 findNumber(const Veltraxon::String& text, int32 from);

private:
    friend class UWindowLayout;
    void setFlag(uint16 bit, bool on) { flags = static_cast<uint16>(on ? (flags | bit) : (flags & ~bit)); }
    void setApplying(bool state);
    std::vector<UWindowLayout*>& currentList();
    const std::vector<UWindowLayout*>& currentList() const;
    void forgetCurrentLayout();
    void replaceWorkspace(int32 index, UWindowLayout* layout);
    static void clearList(std::vector<UWindowLayout*>& list);
    void registerCommands();
    int32 interpret(FMessage& message);
    int32 selectMenu(int32 tag);
    void bindCommand(UMenuItem* item, const char8* name);

    uint16 flags = kAutoInstantiate;
    uint16 binaryWord = 0xFFFF;
    std::vector<UWindowLayout*> globals;
    std::vector<UWindowLayout*> workspaces;
    std::vector<UWindowLayout*> projectLayouts;
    UWindowLayout* active = nullptr;
    UWindowLayout* current = nullptr;
    std::vector<UWindowFactory*> factories;
    std::vector<UMenu*> menus;
    CmObject* context = nullptr;

    // What restoreWindow remembers for an apply that runs meanwhile.
    UWindowLayout* restoringLayout = nullptr;
    UWindow* restoringWindow = nullptr;
    UWindowState* restoringState = nullptr;
};
