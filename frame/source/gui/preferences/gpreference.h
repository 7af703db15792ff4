#pragma once
// The preference base and the manager that keeps every preference of the
// program in one tree of folders, loads and saves them with the default
// settings, stores them into presets and steps switchable values by key
// command.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class FAttributes;
class FMessage;
class GTree;
class GTreeEntry;
class CmContainer;
class UView;
class URect;

class GPreference : public CmObject
{
    CM_DECLARE_CLASS(GPreference, CmObject)

    GPreference() = default;
    explicit GPreference(const char16* name);
    GPreference(const GPreference& other);
    GPreference& operator=(const GPreference&) = delete;
    ~GPreference() override = default;

    // Virtual operations in slot order; the base does what the comment says.
    virtual void setName(const char16* text);
    virtual const FString& getName() const { return name; }
    // Back to the kept default (the editor's "Defaults"); nothing.
    virtual void revert() {}
    // The edit state becomes the live setting; nothing.
    virtual void apply() {}
    // The view that edits the preference inside `frame`, made with its edit
    // state; the caller takes over its reference. None.
    virtual UView* createView(const URect& frame);
    // Drops the edit state and forgets the view; nothing.
    virtual void closeView() {}
    // True when shown as a section of its folder's page; false.
    virtual bool isSection() const { return false; }
    virtual void setSortKey(const char8* text);
    virtual const FString& getSortKey() const { return sortKey; }
    // Group and key of the default settings (value preferences also put the
    // current value there when the key is absent).
    virtual void setDefaultsLocation(const char8* group, const char8* key);
    // Group followed directly by key: the preference's key in a preset;
    // false when the key is empty.
    virtual bool getDefaultsPath(FString& out) const;
    // A key for presets only: the group is emptied, so nothing is kept in the
    // default settings.
    virtual void setDefaultsKey(const char8* key);
    // The live setting to and from the default settings; nothing.
    virtual void save() {}
    virtual void load() {}

    const FString& getDefaultsGroup() const { return defaultsGroup; }
    const FString& getDefaultsKey() const { return defaultsKey; }
    bool isInEditor() const { return inEditor != 0; }
    void setInEditor(bool state) { inEditor = state ? 1 : 0; }

protected:
    FString name;
    FString sortKey;
    FString defaultsGroup;
    FString defaultsKey;
    uint8 inEditor = 0;
};

class GPreferenceManager : public CmObject
{
    CM_DECLARE_CLASS(GPreferenceManager, CmObject)

    // The tree entry flag of the editor's "Store" column.
    static constexpr uint16 kMarked = 0x0004;
    static constexpr const char8* kCategory = "Preferences";
    // How long a key command's message stays on screen.
    static constexpr int32 kMessageMilliseconds = 2200;

    GPreferenceManager();
    GPreferenceManager(const GPreferenceManager& other);
    GPreferenceManager& operator=(const GPreferenceManager&) = delete;
    // Releases the tree and with it every preference.
    ~GPreferenceManager() override;

    // The process-wide manager, or null: users test it first and skip their
    // registrations without one. Not held.
    static GPreferenceManager* instance();
    static void setInstance(GPreferenceManager* manager);

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // "CanInterpret" and "Interpret" of actions of the category "Preferences".
    bool notify(FMessage& message) override;
    // Opens the preference editor on the tree, focused on the entry whose path
    // below the root is `focusName` (-1, the remembered entry, for null).
    // Runs the preference editor modally.
    virtual void openEditor(const char16* focusName);

    GTree* getTree() const { return tree; }
    GTreeEntry* getRootEntry() const;

    // `path` is an array of folder names ending with a null element; null or
    // empty names the root. Missing folders are made with `create`.
    GTreeEntry* findEntry(const char16* const* path, bool create);
    GPreference* findPreference(const char16* const* path);
    // Adds the preferences directly under the path's folder; true when the
    // container then holds any object.
    bool collectPreferences(const char16* const* path, CmContainer& container);
    // Takes over the caller's reference; on false the preference is already
    // released and must not be used.
    bool addPreference(GPreference* preference, const char16* const* path, const char8* sortKey = nullptr);

    void saveAll();
    void loadAll();
    // The settings pool's loader and saver hooks; nothing without a manager.
    static void loadAllHook();
    static void saveAllHook();

    // The focus index `openEditor` hands the editor: the count of folder rows
    // before the one whose path (below the root, joined by "-") equals the
    // name; -1 when none does or for no name.
    int32 findFocusIndex(const char16* focusName) const;
    // The editor's entry title: the entry's name, or its preference's name.
    static const char16* getEntryTitle(const GTreeEntry* entry);

    // A message from a translated format and its source text: each "%s" is
    // replaced by `argument`. A translation whose directives differ from the
    // source's is not used (it would read arguments that are not there).
    static Veltraxon::String formatMessage(const char16* translated, const char16* source, const char16* argument);

    bool isPresetsEnabled() const { return presetsEnabled != 0; }
    void setPresetsEnabled(bool state) { presetsEnabled = state ? 1 : 0; }
    bool isStoreMarkedOnly() const { return storeMarkedOnly != 0; }
    void setStoreMarkedOnly(bool state) { storeMarkedOnly = state ? 1 : 0; }
    bool isCommandsEnabled() const { return commandsEnabled != 0; }
    void setCommandsEnabled(bool state) { commandsEnabled = state ? 1 : 0; }

private:
    void addCommandFor(GPreference* preference, GTreeEntry* folder);
    bool interpret(FMessage& message);

    GTree* tree = nullptr;
    uint8 presetsEnabled = 0;
    uint8 storeMarkedOnly = 0;
    uint8 commandsEnabled = 0;
};
