#pragma once
// PAutomationCommandHandler carries out the commands of the category
// "Automation" (menus, key commands, remotes): most act on the automation of
// the active project's tracks, the others switch settings of the recorder.
// It answers "CanInterpret" (may the command run now: 1 yes, -1 no) and
// "Interpret" (run it: 1, or -1 without an active project); 0 for another
// category or an unknown name, -1 for a message without "Action".

#include "base/object/cmobject.h"

#include <vector>

class GAction;
class MAutomationNode;
class MAutomationTrackEvent;
class UValue;

class PAutomationCommandHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PAutomationCommandHandler, CmObject)

    static constexpr const char8* kCategory = "Automation";

    PAutomationCommandHandler() = default;
    CmObject* clone() const override { return nullptr; }

    // The one handler, registered with the command manager at start-up.
    static PAutomationCommandHandler& instance();
    // Puts the category's commands into the key command table, without
    // keys, once; the start-up does it.
    static void registerCommands();

    bool notify(FMessage& message) override;
    // The answer of the protocol above.
    int32 handleCommand(FMessage& message);
    int32 canInterpret(const GAction& action);
    int32 interpret(const GAction& action);

    // The next mode of the per-track cycle -1, 0, 1, 2, 257, -1.
    static int32 nextNodeMode(int32 mode);

    // ----- The "Automation Panel" window -----
    // 1 while the panel's window is open; its window factory keeps it.
    UValue& getPanelOpenState();
    // What "Open Panel" runs; the panel's window factory installs it at
    // start-up. Answers the one installed before.
    using PanelOpener = void (*)();
    static PanelOpener setPanelOpener(PanelOpener opener);

private:
    // The automation nodes of the active project's tracks; with `selected`
    // only those of selected tracks.
    std::vector<MAutomationNode*> nodes(bool selected) const;
    // Lanes that hold points: every lane of a selected track, the selected
    // shown lanes of others; with `all` every lane of the project.
    std::vector<MAutomationTrackEvent*> lanesInQuestion(bool all) const;
    bool pointsInRange(double left, double right) const;
    // Removes the points of the lanes within [left, right] (seconds) as one step.
    int32 removePoints(const std::vector<MAutomationTrackEvent*>& lanes, double left, double right,
                       const char16* title);
    int32 deletePoints(const std::vector<MAutomationTrackEvent*>& lanes, const char16* title);
    int32 deleteInRange(const char16* title);
    int32 fillGaps(int32 mode, const char16* title);
    void toggleEnable(bool reading, bool selected);
    // Over every mixer channel: any switch on, all go off; else all on.
    void toggleAllChannels(bool reading);
    void showUsed(bool selected);
};
