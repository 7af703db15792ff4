#pragma once
// The key command editor's controller: made by the command manager on
// itself with the GUI description template "KeyCommands" and run as a modal
// dialog. It imports key command files and keeps the alternative key sets.
// The dialog runner and the set switcher are test seams; without a runner
// no dialog is shown yet (every run counts as cancelled).

#include "base/strings/vstring.h"
#include "gui/guistubs/fcontroller.h"

#include <functional>

class FAttributes;
class FFileType;
class FViewNode;
class GCommandManager;
class UStringList;
class UView;

class GCommandEditController : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(GCommandEditController, FController)

    // Shows the controller's dialog with the option bits and title; answers
    // when it closed.
    using DialogRunner =
        std::function<void(GCommandEditController& controller, int32 options, const char16* title)>;
    // Switches between the two key command sets; true when it switched.
    using SetSwitcher = std::function<bool()>;

    GCommandEditController(CmObject* owner, const char8* templateName);
    GCommandEditController(const GCommandEditController& other);
    GCommandEditController& operator=(const GCommandEditController&) = delete;
    ~GCommandEditController() override;

    CmObject* getOwner() const { return owner; }
    // The owner when it is a command manager (the manager opens the editor on
    // itself), else the global one.
    GCommandManager& getCommandManager() const;
    const Veltraxon::String& getTemplateName() const { return templateName; }

    void runDialog(int32 options, const char16* title);
    // Answers the runner installed before.
    static DialogRunner setDialogRunner(DialogRunner runner);

    // Offers the key and macro commands files in the open dialog ("Import
    // Key Commands") and reads the chosen one into the command manager. True
    // when it was restored from or read to its end; cancelled, unreadable or
    // refused (with its message): false.
    bool importKeyFile();
    // The two file types the import offers: "Key Commands File" (".key") and
    // "Macro Commands File" (".mac"), both 'TEXT'.
    static FFileType& keyCommandsFileType();
    static FFileType& macroCommandsFileType();

    // ----- Alternative key sets (see gkeycommandsets.h) -----
    // The dialog's views: the key field ("keyInput") and the list of set
    // names ("altKeySetList", held until the controller goes).
    UView* createView(const char8* name, FViewNode* node) override;
    UStringList* getAltKeySetList() const { return altKeySetList; }
    // The command manager's key commands, all of them; false when nothing
    // was stored.
    bool storeKeyCommands(FAttributes& attributes);
    void refreshAltKeySetList();
    // Asks for a name ("Name") and stores the key commands as that set; a
    // name that would leave the sets' folder counts as cancelled.
    bool storeAlternateSet();
    // The set named by the list's selected row: loaded into the manager, or
    // deleted after "Do you want to remove this key command set?".
    bool loadAlternateSet();
    bool deleteAlternateSet();
    // The action "Toggle Alternate Key Commands": loads the set at the
    // cursor into the global manager and moves the cursor on (wrapping); a
    // cursor past the last set starts again at the first. True once a set
    // file was found, also when it could not be read (the cursor stays then).
    static bool toggleAlternateKeySet();
    // Tests: answers in place of the sets while installed.
    static SetSwitcher setSetSwitcher(SetSwitcher switcher);
    // The transient message after a toggle, filled with the set's name.
    static constexpr int32 kSetLoadedMilliseconds = 1400;

private:
    Veltraxon::String selectedAltKeySet() const;

    CmObject* owner; // not held: the owner runs the dialog
    Veltraxon::String templateName;
    UStringList* altKeySetList = nullptr; // held
};
