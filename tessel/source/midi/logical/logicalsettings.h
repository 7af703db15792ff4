#pragma once
// The logical editor's vocabulary: the five keyword tables (comparisons,
// logic, condition targets, actions, flags), each a list of records of an
// untranslated keyword, its code and its display text, and the one settings
// object "Logical Edit" whose named integers are the variables conditions and
// actions read and set.
//
// The tables are built once, by the start-up function "LogicalSettings", and
// their display texts translated at that moment; a table holds more records
// than its count lets a lookup find (the actions from "ConnectOut" on, the
// flags "locked" and "hidden"). Keywords are never translated: they are the
// words of the text form and of stored presets.

#include "base/strings/fstring.h"

#include <vector>

class FFileType;
class FMessage;
class FPresetList;
class UMenu;
class logicalPreset;

struct LogicalKeyword
{
    const char8* keyword = nullptr;
    int32 code = 0;
    // The translation of the display key, or the keyword itself.
    const char16* text = nullptr;
};

class LogicalSettings : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(LogicalSettings, CmObject)

    // The records each table holds and the counts a lookup searches.
    static constexpr int32 kComparisonCount = 24;
    static constexpr int32 kLogicCount = 6;
    static constexpr int32 kConditionTargetCount = 22;
    static constexpr int32 kActionRecords = 48;
    static constexpr int32 kActionCount = 43;
    static constexpr int32 kFlagRecords = 4;
    static constexpr int32 kFlagCount = 2;

    // A named integer of the settings object.
    class NameIntPair : public CmObject
    {
        CM_DECLARE_CLASS_NO_RECORD(NameIntPair, CmObject)

        NameIntPair() = default;
        NameIntPair(const char16* name, int32 value) : name(name ? name : u""), value(value) {}
        NameIntPair(const NameIntPair& other) = default;
        NameIntPair& operator=(const NameIntPair& other) = default;

        FString name;
        int32 value = 0;
    };

    explicit LogicalSettings(const char16* name);
    LogicalSettings(const LogicalSettings&) = delete;
    LogicalSettings& operator=(const LogicalSettings&) = delete;
    CmObject* clone() const override { return nullptr; }

    // The program's settings object "Logical Edit", made at program load.
    static LogicalSettings* instance();
    // Builds the five tables once (the start-up function does); later calls
    // change nothing.
    static void buildTables();
    static bool areTablesBuilt();
    // The tables with their records (null before they are built).
    static const LogicalKeyword* getComparisons();
    static const LogicalKeyword* getLogic();
    static const LogicalKeyword* getConditionTargets();
    static const LogicalKeyword* getActions();
    static const LogicalKeyword* getFlags();
    // The keyword (raw) or display text of a code, searching comparisons,
    // actions, flags, logic and condition targets in this order up to their
    // counts; the translation of "Not set" for a code that none holds.
    static void lookup(int32 code, bool raw, Veltraxon::String& text);
    // The record of a code in one table up to `count`, or null.
    static const LogicalKeyword* find(const LogicalKeyword* table, int32 count, int32 code);

    // The logical preset file types, ".log" and ".lpr".
    static const FFileType& getLogFileType();
    static const FFileType& getPresetFileType();

    const FString& getName() const { return name; }
    // Finds the named integer (case-sensitive) or adds it.
    void setVariable(const char16* variable, int32 value);
    // False when no integer of that name exists.
    bool getVariable(const char16* variable, int32& value) const;
    const std::vector<NameIntPair>& getVariables() const { return variables; }

    // The preset of the logical editor. With `create` a missing one is made
    // as the default of the MIDI mode ("( Type is 144 ) ", "Value1 add 0.0").
    // The settings own it; it stays until replaced or the process ends.
    logicalPreset* getCurrentPreset(bool create);
    // Takes over the caller's reference (null clears); the old one goes.
    void setCurrentPreset(logicalPreset* preset);
    // The current preset becomes the default of the mode.
    void setDefaultPreset(bool projectMode);
    // The suffix of the key a preset is stored under in attributes
    // ("LogPreset" and the character 0x40 + the index).
    int32 getKeyIndex() const { return keyIndex; }
    void setKeyIndex(int32 index) { keyIndex = index; }

    // What the logical editor window does for the MIDI menu; the editor
    // installs it. Without it no window opens and no stored preset applies.
    struct EditorHooks
    {
        // Opens (or brings to the front) the editor in its MIDI mode
        // ("Logical Edit"); a window of the project mode is replaced.
        void (*openMidiEditor)() = nullptr;
        // Applies the stored preset of that name to what the edit unit
        // offers; false when there is none of that name.
        bool (*applyStoredPreset)(const char16* name, CmObject* editUnit) = nullptr;
        // An open standalone editor window takes the stored preset (the data
        // of a preset list entry) in place of running it; false when no such
        // window is open.
        bool (*loadIntoOpenEditor)(CmObject* data) = nullptr;
    };
    static void setEditorHooks(const EditorHooks* hooks);
    static const EditorHooks* getEditorHooks();
    // Whether MIDI events are there for the editor to process, as the MIDI
    // menu last found.
    static void setMidiEventsAvailable(bool available);
    static bool areMidiEventsAvailable();

    // ----- Stored presets -----
    // Runs the preset stored in `data` (a preset list entry's memory stream)
    // once: it becomes the current preset while the command of its domain
    // ("MIDI" "Logical Preset", or "Edit" "Process Project Logical Editor")
    // runs, synchronously, and the current preset is put back after. False,
    // with nothing run, for other data or data that holds no preset.
    bool applyStoredPreset(CmObject* data);
    // The presets of a list and of all its sub-lists (0 without a list).
    static int32 countPresets(FPresetList* list);
    // The list holding the preset at `index` of the order countPresets counts
    // in (the list, then its sub-lists breadth first), with the preset's
    // index in it; null when out of range.
    static FPresetList* findPresetAt(FPresetList* list, int32 index, int32& indexInList);

private:
    FString name;
    logicalPreset* currentPreset = nullptr;
    int32 keyIndex = 0;
    std::vector<NameIntPair> variables;
};

// A menu of logical presets, by its name and its preset category; the
// logical editor fills it.
class LogPresetMenu : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(LogPresetMenu, CmObject)

    LogPresetMenu(const char16* name, const char16* category);
    LogPresetMenu(const LogPresetMenu&) = delete;
    LogPresetMenu& operator=(const LogPresetMenu&) = delete;
    ~LogPresetMenu() override;
    CmObject* clone() const override { return nullptr; }

    const FString& getName() const { return name; }
    const FString& getCategory() const { return category; }
    // The menu of that name made at program load, or null.
    static LogPresetMenu* find(const char16* name);

    // Set by the MIDI functions when their logical editor entries can run;
    // "MenuCanSelect" answers it.
    bool isEnabled() const { return enabled; }
    void setEnabled(bool state) { enabled = state; }
    // "MenuSelect" runs the stored preset whose index (countPresets' order)
    // is the message's "Tag"; "MenuCanSelect" answers `enabled`.
    bool notify(FMessage& message) override;
    // The first stored preset of that name in the list `category`: an open
    // standalone editor loads it, else it runs once. False without a match.
    bool applyPresetByName(const char16* presetName);
    bool applyPresetAt(int32 index);

    // The menu this object fills (held until replaced; null lets it go),
    // rebuilt at once.
    void setMenu(UMenu* menu);
    UMenu* getMenu() const { return menu; }
    // Rebuilds the menu from the list `category`: one item per preset, its
    // index in countPresets' order as "Tag" and this object as target, a
    // sub-list as a sub-menu. Nothing without a menu.
    void update(CmObject* sender, int32 message) override;
    // The command manager gets a command of the category `name` for every
    // stored preset that has none; answers how many were added.
    int32 registerPresetCommands();
    // Removes the commands of the category `name` that no stored preset is
    // named after; answers how many went.
    int32 removeStalePresetCommands();
    // After the presets were loaded or changed: the commands and the menus
    // of both editors follow the lists.
    static void refreshAll();

private:
    FString name;
    FString category;
    bool enabled = false;
    UMenu* menu = nullptr;
};
