#pragma once
// The MIDI file export: its options dialog and the command that runs it.
//
// PMidiFileExportDialog shows the export options of the MIDI file setup, one
// switch per option (named as the preferences name it, "Export Inspector
// Patch" ... "Export includes Delay") and "Export Resolution", laid out by
// the skin's template "MidiFileExportDialog". The values start from the
// setup; OK writes them back, Cancel leaves the setup as it was.
//
// MMidiFileExportCommand interprets "File" / "Export MIDI File": a project
// without MIDI track gets the alert "This project contains no MIDI track!";
// otherwise the dialog runs, a file is chosen, and the project's root is
// written through MMidiFilter::exportToFile. The start-up record
// "MMidiFileExportCommand" registers the command and the interpreter.

#include "gui/dialogs/udialogcontroller.h"

class GAction;
class MRoot;

class PMidiFileExportDialog : public UDialogController
{
    CM_DECLARE_CLASS_IDENTITY(PMidiFileExportDialog, UDialogController)

    static constexpr const char8* kTemplate = "MidiFileExportDialog";
    static constexpr const char8* kResolutionName = "Export Resolution";
    static constexpr const char16* kTitle = u"Export MIDI File";

    // The values, filled from the MIDI file setup.
    PMidiFileExportDialog();

    // The options as the values hold them now.
    uint32 getExportFlags() const;
    int32 getResolution() const;
    // The values into the MIDI file setup (what OK does).
    void storeOptions() const;

    // Runs the dialog; true when it was confirmed, the options then stored.
    // Without the skin's template nothing runs and the answer is false.
    static bool run();
    static bool hasDialogTemplate();
};

class MMidiFileExportCommand : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiFileExportCommand, CmObject)

    static constexpr const char8* kCategory = "File";
    static constexpr const char8* kName = "Export MIDI File";
    static constexpr const char16* kNoMidiTrack = u"This project contains no MIDI track!";
    // The default folder the save dialog starts in and remembers.
    static constexpr const char* kFolderKey = "MIDI Files";

    MMidiFileExportCommand() = default;
    MMidiFileExportCommand(const MMidiFileExportCommand&) : CmObject() {}

    // "Interpret" and "CanInterpret" of the command.
    bool notify(FMessage& message) override;

    // Asked: 1 when the root has a MIDI track, else -1. Performed: -1 without
    // a MIDI track (after the alert), when the dialog is cancelled, when no
    // file is chosen or when the export fails; else 1.
    static int32 perform(MRoot* root, bool onlyAsk);
    static bool hasMidiTrack(MRoot* root);
    // The command and the interpreter; idempotent.
    static void install();
};
