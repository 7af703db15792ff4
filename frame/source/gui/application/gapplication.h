#pragma once
// The document application: the base of the product's application class. It
// keeps the open documents, executes the standard File and Edit commands
// through the command manager, owns the undo history the Edit menu reflects,
// the menus of recently used documents, the start-up action with the
// open-options dialog, the auto-save settings and the application's
// preferences (group "GApplication" of the defaults pool).
//
// Saving never truncates the old file first: the document is written to a
// temporary file beside the target, synced, and renamed over it only when
// every write and the close succeeded; otherwise the old file, the modified
// flag and the path stay and the user is told why.

#include "gui/application/uapplication.h"

#include <vector>

class CmContainer;
class CmObject;
class FFileType;
class GActionProcessorBase;
class GAction;
class GDocument;
class GPreferenceValue;
class UValue;
class GRecentDocumentPaths;
class UCommandMenuItem;

class GApplication : public UApplication
{
    CM_DECLARE_CLASS_IDENTITY(GApplication, UApplication)

    // The preference group of the application's own settings and its keys.
    static constexpr const char8* kGroup = "GApplication";
    static constexpr const char8* kAutoSaveStateKey = "Auto Save State";
    static constexpr const char8* kAutoSaveIntervalKey = "Auto Save Interval";
    static constexpr const char8* kAutoSaveFilesKey = "Auto Save Files";
    static constexpr const char8* kStartupActionKey = "Startup Action";
    static constexpr const char8* kUsageProfileKey = "Usage Profile";
    // The address of the usage-profiling web page the preferences link to.
    static constexpr const char8* kUsagePageKey = "Usage Profiling Page";

    // The start-up actions, as the preference "On Startup" lists them.
    static constexpr int32 kStartDoNothing = 0;
    static constexpr int32 kStartOpenLast = 1;
    static constexpr int32 kStartOpenTemplate = 2;
    static constexpr int32 kStartOpenDialog = 3;
    static constexpr int32 kStartTemplateDialog = 4;
    static constexpr int32 kStartOpenOptions = 5;

    // Tag of the File menu's Key Commands item (the base's tags end at 18).
    static constexpr int32 kKeyCommandsTag = 19;

    // The rows of the standard command table.
    static constexpr int32 kStandardCommandCount = 33;

    GApplication(int32 startMode = kNoPlatform, const char16* name = nullptr, uint8 option = 1);
    ~GApplication() override;

    // The running application when it is a document application.
    static GApplication* current();

    // ----- UApplication
    bool notify(FMessage& message) override;
    void startUp() override;
    UMenuBar* createMenuBar() override;
    bool openDocument(const FNPath& path, CmObject* context) override;
    bool canOpenDocument(const FNPath& path) override;
    // Each document's window is asked to close, as its close box would ask
    // (a changed document asks its save question); the first that refuses
    // keeps the program running, with the windows closed before it gone.
    bool canQuit() override;
    // The base's menu keys, then the command manager's key commands.
    bool handleMenuKey(const UKeyCode& key) override;
    // Unlinks the object from the recent menus, else from the command
    // manager's watched objects, else from the window manager.
    void forgetObject(CmObject* object);

    // ----- Documents
    virtual void onKnobModeChanged(int32 /*mode*/) {}
    virtual GDocument* newDocument(int32 /*flags*/) { return nullptr; }
    // Without a path the open dialog asks for one. Unless a second copy is
    // allowed, an open document on the same file answers instead.
    virtual GDocument* openDocumentFile(const FNPath* path, bool secondCopy);
    // To `path`, else to the document's path; false (and the user told) when
    // it could not be written, with the old file kept.
    virtual bool saveDocument(GDocument* document, const FNPath* path);
    virtual GDocument* getActiveDocument() { return nullptr; }
    // The types the open (save) dialog offers; the base adds getDocumentFileType.
    virtual bool getDocumentFileTypes(bool forOpening, CmContainer& list);
    virtual FFileType* getDocumentFileType();

    // Whether the user has something open: the start-up action and the
    // open-options dialog only act while nothing is. The base asks the
    // documents list; a product whose windows are not documents yet adds them.
    virtual bool hasOpenDocument() const { return !documents.empty(); }

    void addDocument(GDocument* document);
    void removeDocument(GDocument* document);
    int32 countDocuments() const { return static_cast<int32>(documents.size()); }
    GDocument* getDocument(int32 index) const;

    // ----- Commands and menus
    virtual UCommandMenuItem* addMenuCommand(UMenu* menu, const char8* category, const char8* name,
                                             const char16* title, int32 index);
    // Binds the item to the command (added when missing): hideable or not,
    // enabled state, and the command's last key with the character in upper
    // case.
    virtual void attachCommand(UCommandMenuItem* item, const char8* category, const char8* name);
    virtual UCommandMenuItem* bindMenuCommand(UMenu* menu, int32 tag, const char8* category, const char8* name);
    // The 33 rows into the command manager (skipped while it is locked).
    static void registerStandardCommands();
    // The Undo and Redo items from the effective action processor; in start
    // mode 1, those of each window with its own bar from its editor's.
    void updateEditMenus();
    // One bar's Undo and Redo items from the processor.
    static void updateEditMenuBar(UMenuBar* bar, GActionProcessorBase* processor);

    // ----- The undo history
    // The document's processor when one is set, else the global one.
    GActionProcessorBase* getActionProcessor() const;
    // Null goes back to the global processor; a change of the effective one
    // brings the Edit menus up to date.
    void setActionProcessor(GActionProcessorBase* processor);

    // ----- Recent documents
    static GRecentDocumentPaths* getRecentList();
    virtual UMenu* addRecentMenu(const char16* title);
    virtual bool addRecentDocument(const FNPath* path);
    virtual void updateRecentMenus(UMenu* menu);
    int32 countRecentMenus() const { return static_cast<int32>(recentMenus.size()); }
    // Runs the open-options dialog unless one exists.
    virtual void showOpenOptions();

    // ----- Settings
    bool isAutoSave() const { return autoSave; }
    void setAutoSave(bool on);
    int32 getAutoSaveInterval() const { return autoSaveInterval; }
    void setAutoSaveInterval(int32 milliseconds) { autoSaveInterval = milliseconds; }
    int32 getAutoSaveFiles() const { return autoSaveFiles; }
    void setAutoSaveFiles(int32 count) { autoSaveFiles = count; }
    int32 getStartupAction() const { return startupAction; }
    void setStartupAction(int32 action) { startupAction = action; }
    static void initAutoSaveDefaults(int32 state, int32 interval, int32 files);
    // The application's settings into the pool before it writes them.
    static void storeSettings();
    // Reads them back (missing keys leave the values as they are).
    void readSettings();
    // Preference entries for the global preference manager; see the mask
    // bits in gapplication_preferences.cpp.
    static void addPreferences(int32 mask);
    // The preferences' callback: direction 1 writes the setting, 0 reads it;
    // the value's tag names the setting.
    static void preferenceChanged(UValue* value, int32 direction);
    // The start-up hook's defaults ("Startup Action", "Usage Profile").
    static bool initializeDefaults();

    // ----- Usage profile: kept by the usage profile's own code, which
    // installs these; without it, counting does nothing.
    struct UsageProfileHooks
    {
        void (*count)(GApplication& application, const char* category, const char* action, int32 uses) = nullptr;
        void (*load)(GApplication& application) = nullptr;
        void (*save)(GApplication& application) = nullptr;
        void (*send)(GApplication& application) = nullptr;
    };
    static void setUsageProfileHooks(const UsageProfileHooks& hooks);
    virtual void countUsage(const char* category, const char* action, int32 uses);
    virtual void setUsageProfiling(bool on) { usageProfiling = on; }
    virtual bool isUsageProfiling() const { return usageProfiling; }
    void loadUsageProfile();
    void saveUsageProfile();
    void sendUsageProfile();
    // FApplicationHooks: one use of a feature.
    void usage(const char* category, const char* action) override { countUsage(category, action, 1); }

    // ----- Host object (kept for host code and derived classes)
    void setHostObject(CmObject* object);
    CmObject* getHostObject() const { return hostObject; }

    // Tests: the file dialogs and the Revert question answer through these.
    using PathChooser = FNPath* (*)(bool save, const char16* title, const FNPath* start);
    static void setPathChooser(PathChooser chooser);

protected:
    // One "Interpret" or "CanInterpret" of a standard command; answers 1, -1
    // or 0 when the command is not one of the table's.
    int32 interpretStandard(GAction& action, bool onlyAsk, bool& handled);
    void handleStartupAction(FMessage& message);
    // Posts "StartupAction" with the type (and path) to the application, one
    // delivery pass later.
    void postStartupAction(int32 type, const FNPath* path);

private:
    void updateIdleRegistration(bool wasOn);
    bool save(GDocument* document, bool newVersion, bool onlyAsk, int32& answer);
    int32 saveAs(bool onlyAsk);
    int32 revert(bool onlyAsk);

    std::vector<GDocument*> documents;
    std::vector<UMenu*> recentMenus;
    GActionProcessorBase* actionProcessor = nullptr;
    GActionProcessorBase* documentProcessor = nullptr;
    bool autoSave = false;
    int32 autoSaveInterval = 600000;
    int32 autoSaveFiles = 1;
    int32 startupAction = 0;
    bool usageProfiling = false;
    CmObject* hostObject = nullptr;
};
