#pragma once
// The project-wide MIDI actions and the MIDI editors. MMidiActionInterpreter
// answers the "MIDI" actions that are not about one part ("Merge Midi",
// "Freeze Track Params") and the "Edit" actions that open MIDI editors; it is
// registered with the project's action interpreters at start-up.
//
// MMidiEditorContructor (spelled so) is the registry of the MIDI editors: one
// instance for the run, made by the first editor that registers. Once a
// second editor registers, the preference that chooses the default one
// ("MIDI Default Editor") is added to the preferences.

#include "midi/functions/mmidieditorlist.h"
#include "model/editing/meditmethods.h"

#include "gui/preferences/gpreferencevalue.h"

class FAttributes;
class FString;
class UStringListValue;

class MMidiActionInterpreter : public MProjectActionInterpreter
{
public:
    int32 interpret(CmObject* editUnit, GAction* action, bool checkOnly) override;
    // Start-up: registers one interpreter.
    static bool install();

    // Opens MIDI editors for the parts the unit means (the "Edit" actions):
    // -1 without unit, time view or selection, 0 for an unknown editor.
    static int32 openMidiEditors(CmObject* editUnit, GAction* action, bool checkOnly);
    // "Merge Midi": -1 when the locators span no usable range, 0 without a
    // MIDI track or when the options are cancelled, else 1.
    static int32 mergeMidiInLoop(CmObject* editUnit, GAction* action, bool checkOnly);
    // "Freeze Track Params": 0 without a MIDI track, else 1.
    static int32 freezeMidiModifiers(CmObject* editUnit, GAction* action, bool checkOnly);
};

class MMidiEditorContructor : public MMidiEditorList
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiEditorContructor, MMidiEditorList)

    MMidiEditorContructor() = default;
    MMidiEditorContructor(const MMidiEditorContructor& other) = default;

    // The registry; null until an editor registered.
    static MMidiEditorContructor* getInstance();
    // Registers an editor (not held) under its name: made default with
    // makeDefault or when it is the first.
    static void registerEditor(CmObject* editorConstructor, const char8* name, bool makeDefault);
    // The editor of that name, or null (also without registry).
    static CmObject* findRegistered(const FString& name);
    // Tests: forgets every editor.
    static void resetForTesting();
};

// Chooses the MIDI editor that "Open" uses.
class GMidiEditorPreference : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(GMidiEditorPreference, GPreference)

    GMidiEditorPreference();
    GMidiEditorPreference(const GMidiEditorPreference& other);
    ~GMidiEditorPreference() override;

    // The choice: one entry per editor, starting on the default editor; made
    // once (the control binds to it).
    UStringListValue* createChoice();
    UStringListValue* getChoice() const { return choice; }
    // An option menu 160 wide on the choice.
    UView* createView(const URect& frame) override;
    void apply() override;
    // The choice goes back to the current editor.
    void revert() override;
    // "Default Editor" in group "MIDI" of the preference pool.
    void save() override;
    void load() override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

private:
    UStringListValue* choice = nullptr;
};
