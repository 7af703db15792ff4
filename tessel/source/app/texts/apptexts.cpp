/*
 * Defines the user-visible texts that the header declares, grouped by the controller that shows
 * them. Constants at namespace scope are local to their file by default; the extern declarations
 * in the included header give these their external linkage, so the include must stay and each new
 * text needs a line in both files. The English string serves as the translation key, so changing a
 * character here also means changing the key in the translation files.
 */
#include "app/texts/apptexts.h"

namespace AppTexts
{
const UTranslatedString initializing(u"Initializing %s...");
// The line break at the end belongs to the key.
const UTranslatedString couldNotLoadGuiResources(u"Could not load GUI Resources!\n");
const UTranslatedString loadingGuiResources(u"Loading GUI Resources ...");
const UTranslatedString copyingSettings(u"Copying settings from previous program version");
const UTranslatedString instrument(u"Instrument");
const UTranslatedString contentFolder(u"Quivra Content");
const UTranslatedString projectsFolder(u"Quivra Projects");
const UTranslatedString projects(u"Projects");
const UTranslatedString openProject(u"Open Project");
// The arrange controller has a text of the same name and wording in its own namespace; they are
// two objects, and editing one leaves the other as it was.
const UTranslatedString saveProject(u"Save Project");
const UTranslatedString projectName(u"Project Name");
const UTranslatedString projectExists(u"Project exists, new name needed");
const UTranslatedString demoCannotBeSaved(u"Demo projects can not be saved.");
const UTranslatedString untitled(u"Untitled");
const UTranslatedString closeProject(u"Close Project");
const UTranslatedString manageProjects(u"Manage Projects");
const UTranslatedString selectProjectFirst(u"Please select a project first");
const UTranslatedString renameProject(u"Rename Project");
const UTranslatedString openCannotBeRenamed(u"The Project is open and can not be renamed.");
const UTranslatedString openCannotBeDeleted(u"The Project is open and can not be deleted.");
const UTranslatedString moveToTrash(u"Do you want to move this project to Trash?");
// Tells of the failure and asks the next question in one text, split by a line break; a yes means
// deleting for good, not another try at the Trash.
const UTranslatedString
    trashFailed(u"Error: Project could not be moved to Trash.\nDo you want delete the project permanently?");
const UTranslatedString deleteFailed(u"Error: Project could not be deleted.");
const UTranslatedString deleted(u"Project successully deleted.");
const UTranslatedString demoProjects(u"Demo Projects");
const UTranslatedString packProject(u"Pack Project");
const UTranslatedString packFailed(u"Pack Project Failed!");
const UTranslatedString packInsideProject(u"The destination folder must not be inside the project folder!");
const UTranslatedString unpackProject(u"Unpack Project");
const UTranslatedString alreadyUnpacked(u"Project already unpacked");
const UTranslatedString unpackFailed(u"Unpack Project Failed!");
const UTranslatedString missingAudioFiles(
    u"Some audio files used in this project can not be located.\nPlease check the library paths.");
} // namespace AppTexts

namespace ArrangeTexts
{
// Takes one string, set between the quotation marks: a project called Demo gives: Do you want to
// save the project "Demo"? The text after it asks the same without a name and takes no argument.
const UTranslatedString saveNamedProject(u"Do you want to save the project \"%s\"?");
const UTranslatedString saveThisProject(u"Do you want to save this project?");
const UTranslatedString createNewProject(u"Do you want to create a new project?");
const UTranslatedString create(u"Create");
const UTranslatedString importMidi(u"Import MIDI");
const UTranslatedString exportMidiFile(u"Export MIDI File");
const UTranslatedString noMidiTrack(u"This project contains no MIDI track!");
const UTranslatedString noTracksWhileRecording(u"Can not add tracks while recording.");
const UTranslatedString audioTrackLimit(u"Can not add more tracks. The audio track count is at the limit.");
const UTranslatedString addTrack(u"Add Track");
const UTranslatedString removeSelectedTracks(u"Remove Selected Tracks");
// The single quotes are part of the key.
const UTranslatedString
    demoReadOnly(u"Demo projects are 'read only'. You can not record audio or save modifications.");
const UTranslatedString recordFormat(u"Rec: %s");
// Takes two integers, hours and then minutes; the minutes are padded to two digits, so 3 and 7
// give "Max: 3h 07min".
const UTranslatedString recordTimeLeft(u"Max: %dh %02dmin");
const UTranslatedString zoomFull(u"Zoom Full");
const UTranslatedString zoomPart(u"Zoom Part");
const UTranslatedString zoomLast(u"Zoom Last");
const UTranslatedString allContent(u"All Content");
const UTranslatedString userContent(u"User Content");
const UTranslatedString factoryContent(u"Factory Content");
// Written with an underscore, unlike the texts shown as sentences or menu entries.
const UTranslatedString operationManual(u"Operation_Manual");
const UTranslatedString projectMenu(u"Project");
const UTranslatedString newProject(u"New Project");
// The three dots make this a different key from the "Open Project" of the application's texts, so
// each needs its own translation.
const UTranslatedString openProjectEntry(u"Open Project...");
const UTranslatedString saveProject(u"Save Project");
const UTranslatedString saveAs(u"Save As...");
const UTranslatedString revert(u"Revert");
const UTranslatedString manageProjectsEntry(u"Manage Projects...");
const UTranslatedString recentProjects(u"Recent Projects");
const UTranslatedString exportAudio(u"Export Project as Audio File...");
const UTranslatedString exportMusicLibrary(u"Export Project to Music Library");
const UTranslatedString addTrackEntry(u"Add Track...");
const UTranslatedString resetInstruments(u"Reset Instruments");
// The entries from Undo to Split At Cursor are spelled like commands of the "Edit" category in the
// default command table. That table holds its own strings, so changing a text here does not rename
// the command.
const UTranslatedString editMenu(u"Edit");
const UTranslatedString undo(u"Undo");
const UTranslatedString redo(u"Redo");
const UTranslatedString historyEntry(u"History...");
const UTranslatedString cut(u"Cut");
const UTranslatedString copy(u"Copy");
const UTranslatedString paste(u"Paste");
const UTranslatedString deleteEntry(u"Delete");
const UTranslatedString selectAll(u"Select All");
const UTranslatedString selectNone(u"Select None");
const UTranslatedString duplicate(u"Duplicate");
const UTranslatedString splitAtCursor(u"Split At Cursor");
const UTranslatedString helpMenu(u"Help");
// Takes one string, as does the splash text "Initializing %s...".
const UTranslatedString about(u"About %s");
const UTranslatedString credits(u"Credits and Copyrights");
} // namespace ArrangeTexts

namespace SetupTexts
{
const UTranslatedString setProjectsFolder(u"Set Projects Directory");
const UTranslatedString setContentFolder(u"Set Content Directory");
// %s: the name of the driver chosen.
const UTranslatedString switchDriver(u"Do you want to switch the audio driver to %s?");
// The two answers to the driver question above, worded as actions in place of yes and no.
const UTranslatedString switchButton(u"Switch");
const UTranslatedString keepButton(u"Keep");
const UTranslatedString loadLastProject(u"Load Last Project");
const UTranslatedString createNewProject(u"Create New Project");
const UTranslatedString noOutput(u"No Output");
const UTranslatedString noDriver(u"No Driver");
} // namespace SetupTexts
