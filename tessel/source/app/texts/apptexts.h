#pragma once
// The user-visible texts of the application object, the arrange controller
// And the set-up controller. Each is a translation key as it stands (the
// Translation files look the English text up, spelling included), made once
// At program start and translated on first use.

#include "base/strings/utranslator.h"

// The application object, the project opener and the project manager.
namespace AppTexts
{
// Status line of the splash; %s is the program's name
extern const UTranslatedString initializing;
extern const UTranslatedString couldNotLoadGuiResources;
extern const UTranslatedString loadingGuiResources;
extern const UTranslatedString copyingSettings;
// Category of the built-in instrument plug-ins
extern const UTranslatedString instrument;
extern const UTranslatedString contentFolder;
// The default projects folder inside the documents folder
extern const UTranslatedString projectsFolder;
// The projects sub-folder
extern const UTranslatedString projects;
extern const UTranslatedString openProject;
extern const UTranslatedString saveProject;
// Prompt when saving or renaming
extern const UTranslatedString projectName;
extern const UTranslatedString projectExists;
extern const UTranslatedString demoCannotBeSaved;
// Name of a new project
extern const UTranslatedString untitled;
extern const UTranslatedString closeProject;
// Title of the project manager
extern const UTranslatedString manageProjects;
extern const UTranslatedString selectProjectFirst;
extern const UTranslatedString renameProject;
extern const UTranslatedString openCannotBeRenamed;
extern const UTranslatedString openCannotBeDeleted;
extern const UTranslatedString moveToTrash;
extern const UTranslatedString trashFailed;
extern const UTranslatedString deleteFailed;
extern const UTranslatedString deleted;
extern const UTranslatedString demoProjects;
extern const UTranslatedString packProject;
extern const UTranslatedString packFailed;
extern const UTranslatedString packInsideProject;
extern const UTranslatedString unpackProject;
extern const UTranslatedString alreadyUnpacked;
extern const UTranslatedString unpackFailed;
extern const UTranslatedString missingAudioFiles;
} // namespace AppTexts

// The arrange controller: its questions and its menus.
namespace ArrangeTexts
{
// %s is the project's name
extern const UTranslatedString saveNamedProject;
extern const UTranslatedString saveThisProject;
extern const UTranslatedString createNewProject;
// Button of that question
extern const UTranslatedString create;
extern const UTranslatedString importMidi;
extern const UTranslatedString exportMidiFile;
extern const UTranslatedString noMidiTrack;
extern const UTranslatedString noTracksWhileRecording;
extern const UTranslatedString audioTrackLimit;
// The add-track dialog and its action
extern const UTranslatedString addTrack;
extern const UTranslatedString removeSelectedTracks;
extern const UTranslatedString demoReadOnly;
// %s is the format text
extern const UTranslatedString recordFormat;
extern const UTranslatedString recordTimeLeft;
// Zoom menu
extern const UTranslatedString zoomFull;
extern const UTranslatedString zoomPart;
extern const UTranslatedString zoomLast;
// Media browser locations
extern const UTranslatedString allContent;
extern const UTranslatedString userContent;
extern const UTranslatedString factoryContent;
// The manual the help command opens
extern const UTranslatedString operationManual;
// Project menu
extern const UTranslatedString projectMenu;
extern const UTranslatedString newProject;
extern const UTranslatedString openProjectEntry;
extern const UTranslatedString saveProject;
extern const UTranslatedString saveAs;
extern const UTranslatedString revert;
extern const UTranslatedString manageProjectsEntry;
extern const UTranslatedString recentProjects;
extern const UTranslatedString exportAudio;
extern const UTranslatedString exportMusicLibrary;
extern const UTranslatedString addTrackEntry;
extern const UTranslatedString resetInstruments;
// Edit menu
extern const UTranslatedString editMenu;
extern const UTranslatedString undo;
extern const UTranslatedString redo;
extern const UTranslatedString historyEntry;
extern const UTranslatedString cut;
extern const UTranslatedString copy;
extern const UTranslatedString paste;
extern const UTranslatedString deleteEntry;
extern const UTranslatedString selectAll;
extern const UTranslatedString selectNone;
extern const UTranslatedString duplicate;
extern const UTranslatedString splitAtCursor;
// Help menu
extern const UTranslatedString helpMenu;
// %s is the program's name
extern const UTranslatedString about;
extern const UTranslatedString credits;
} // namespace ArrangeTexts

// The set-up controller.
namespace SetupTexts
{
extern const UTranslatedString setProjectsFolder;
extern const UTranslatedString setContentFolder;
// Buttons "Switch" and "Keep"
extern const UTranslatedString switchDriver;
extern const UTranslatedString switchButton;
extern const UTranslatedString keepButton;
// Start-up actions
extern const UTranslatedString loadLastProject;
extern const UTranslatedString createNewProject;
// Output bus choice without an output
extern const UTranslatedString noOutput;
extern const UTranslatedString noDriver;
// The rows of the record sample size list, shown as they stand.
inline constexpr const char16* kRecordSampleSizeRows[] = {u"16 Bit", u"24 Bit"};
} // namespace SetupTexts
